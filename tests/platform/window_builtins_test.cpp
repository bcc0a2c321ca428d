// The platform's rows of the miscellaneous built-ins: priority choices, and the clipboard and
// caption rows without a window (nothing to read, nothing written, no crash).
#include "engine/platform/window_builtins.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/function_table.h"
#include "engine/world/command_line.h"
#include "engine/world/misc_builtins.h"
#include "tests/core/builtin_test_support.h"

namespace {

class WindowBuiltinsTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    Settings_Reset();
    Window_RegisterBuiltins();
    Function_Free();
    RegisterMiscFunctions();
  }
  void TearDown() override {
    Misc_SetPlatformHandlers(MiscPlatformHandlers{});
    BuiltinTest::TearDown();
  }
};

TEST_F(WindowBuiltinsTest, PriorityChoices) {
  struct Case {
    int32_t priority;
    int processNice, threadNice;
  };
  const Case cases[] = {{1, -5, -1}, {2, -10, -5}, {3, -20, -20}, {-1, 0, 1}, {-2, 0, 2}, {-3, 19, 0}, {0, 0, 0}, {7, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.priority);
    const WindowPriority p = Window_PriorityFor(c.priority);
    EXPECT_EQ(p.processNice, c.processNice);
    EXPECT_EQ(p.threadNice, c.threadNice);
  }
  // Lowering the priority needs no privilege: -2.6 rounds to -3, the idle class, in a child so
  // that the test process keeps its own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Value priority = Value::MakeReal(-2.6);
    Call("set_program_priority", {&priority});
    _exit(getpriority(PRIO_PROCESS, 0) == 19 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(WindowBuiltinsTest, ClipboardAndCaptionWithoutAWindow) {
  EXPECT_EQ(Real("clipboard_has_text", {}), 0);
  Value text = Call("clipboard_get_text", {});
  ASSERT_TRUE(text.Is(ValueKind::String));
  EXPECT_STREQ(Value_GetStringText(&text), "");
  Release(text);
  Value number = Value::MakeReal(3);
  Value r = Call("clipboard_set_text", {&number});
  ASSERT_TRUE(r.Is(ValueKind::Real));
  EXPECT_EQ(r.real, 0);
  Value title = Value::MakeUndefined();
  Value_SetString(&title, "caption");
  Call("set_application_title", {&title});
  Release(title);
  Value handle = Call("window_handle", {});
  EXPECT_TRUE(handle.Is(ValueKind::Pointer));
}

}  // namespace
