// The miscellaneous built-ins on the test game: their registration order, events performed on
// the caller (parent chain, the object's own dispatch, inherited handlers, the nesting limit),
// debug messages on the output console, the overlay bit, alarms and variables by name.
#include "engine/world/misc_builtins.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/variable_access.h"
#include "engine/world/command_line.h"
#include "tests/world/world_model_fixture.h"

namespace {

class MiscBuiltinsTest : public WorldModelTest {
 protected:
  // Frees the function table before registering with empty platform handlers, so registration
  // starts from an empty table. Console output goes to a file under the test directory so Output()
  // can read back what the debug built-ins wrote.
  void SetUp() override {
    WorldModelTest::SetUp();
    Function_Free();
    Misc_SetPlatformHandlers(MiscPlatformHandlers{});
    RegisterMiscFunctions();
    Console_Settings().outputFile = (dir_ / "output.txt").string();
  }
  // Releases and clears the last error text so the next test's LastReport() starts empty rather
  // than seeing this test's report.
  void TearDown() override {
    Variable_Reset();
    Function_Free();
    if (LastErrorText) LastErrorText->Release();
    LastErrorText = nullptr;
    WorldModelTest::TearDown();
  }

  // Lets one brace list mix numbers, C strings and ready Values as arguments. The enable_if limits
  // the template to arithmetic types, so a string literal picks the const char* constructor and
  // becomes a string Value instead of converting to a number.
  struct Arg {
    template <class N, std::enable_if_t<std::is_arithmetic_v<N>, int> = 0>
    Arg(N n) : value(Value::MakeReal(double(n))) {}
    Arg(const char* s) : value(Value::MakeUndefined()) { Value_SetString(&value, s); }
    Arg(const Value& v) : value(v) {}
    Value value;
  };
  // Calls a built-in as self; the caller releases the result.
  static Value CallAs(CInstance* self, const char* name, std::vector<Arg> args) {
    // If the name is not registered, the expectation fails and the call goes out with id -1.
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    std::vector<Value*> pointers;
    for (Arg& a : args) pointers.push_back(&a.value);
    // The result starts as a real -777. Whatever the built-in leaves in it is handed back
    // unchanged, and the caller owns it.
    Value result = Value::MakeReal(-777);
    Function_CallByIndex(self, self, result, int(pointers.size()), id, pointers.data());
    // The argument vector owns its Values, so any string arguments are freed here once the call
    // has returned.
    for (Arg& a : args)
      if (a.value.NeedsRelease()) Value_Free(&a.value);
    return result;
  }
  // Any result that is not a real maps to -12345, so a comparison against a number fails visibly.
  // A string result is released before returning.
  static double RealAs(CInstance* self, const char* name, std::vector<Arg> args) {
    Value r = CallAs(self, name, std::move(args));
    const double v = r.Is(ValueKind::Real) ? r.real : -12345;
    if (r.NeedsRelease()) Value_Free(&r);
    return v;
  }
  // Reads the whole console output file as one string, newlines included.
  std::string Output() const {
    std::ifstream in(dir_ / "output.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Returns an empty string when no error was recorded or the record has no text, so find() on it
  // simply misses.
  static std::string LastReport() { return LastErrorText && LastErrorText->text ? LastErrorText->text : ""; }
};

// A handler that does nothing, used only to fill the platform slots so that their built-ins are
// registered.
void Dummy(Value&, CInstance*, CInstance*, int, Value*) {}

TEST_F(MiscBuiltinsTest, RegistersInItsOrder) {
  MiscPlatformHandlers platform;
  // Every platform slot is filled here, so the entries that depend on a handler (window_handle,
  // clipboard_*, and so on) all appear in the list below.
  platform.windowHandle = platform.windowDevice = platform.setProgramPriority = platform.setApplicationTitle = Dummy;
  platform.clipboardHasText = platform.clipboardSetText = platform.clipboardGetText = Dummy;
  Misc_SetPlatformHandlers(platform);
  Function_Free();
  RegisterMiscFunctions();
  std::string names;
  // Walks only the first 53 entries. Each is written as name, argument count (-1 for variable) and
  // a star when its flag is non-zero.
  for (int32_t i = 0; i < 53; ++i) {
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t count = 0, flag = 0;
    Function_GetInfo(i, &entry, &handler, &count, &flag);
    names += std::string(entry->name) + " " + std::to_string(count) + (flag ? "*" : "") + ", ";
  }
  EXPECT_EQ(names,
            "event_inherited 0, event_perform 2, event_user 1, event_perform_object 3, external_define -1*, "
            "external_call -1*, external_free 1*, external_define0 3*, external_call0 1*, external_define1 4*, "
            "external_call1 2*, external_define2 5*, external_call2 3*, external_define3 6*, external_call3 4*, "
            "external_define4 7*, external_call4 5*, external_define5 3*, external_call5 6*, external_define6 3*, "
            "external_call6 7*, external_define7 3*, external_call7 8*, external_define8 3*, external_call8 9*, "
            "window_handle 0, window_device 0, show_debug_message 1, show_debug_overlay 1, "
            "set_program_priority 1, set_application_title 1, alarm_set 2, alarm_get 1, "
            "variable_global_exists 1, variable_global_get 1, variable_global_array_get 2, "
            "variable_global_array2_get 3, variable_global_set 2, variable_global_array_set 3, "
            "variable_global_array2_set 4, variable_local_exists 1, variable_local_get 1, "
            "variable_local_array_get 2, variable_local_array2_get 3, variable_local_set 2, "
            "variable_local_array_set 3, variable_local_array2_set 4, clipboard_has_text 0, clipboard_set_text 1, "
            "clipboard_get_text 0, date_current_datetime 0, date_current_date 0, date_current_time 0, ");
  // The table holds 99 entries in all, and date_get_timezone takes the last index, 98.
  EXPECT_EQ(Function_Count(), 99);
  int32_t id = -1;
  EXPECT_TRUE(Function_Find("date_get_timezone", &id));
  EXPECT_EQ(id, 98);
  // Restores empty handlers so the Dummy handlers do not leak into later tests.
  Misc_SetPlatformHandlers(MiscPlatformHandlers{});
}

TEST_F(MiscBuiltinsTest, EventsRunOnTheCallerThroughTheDispatcher) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* child = Make(kChild);
  CInstance* other = Make(kOther);
  const std::string childId = std::to_string(child->id), otherId = std::to_string(other->id);

  // The child has no step handler: its parent's runs.
  CallAs(child, "event_perform", {kEventStep, 0});
  // Another object's handler on this instance.
  CallAs(other, "event_perform_object", {int(kParent), kEventStep, 0});
  // Inherited: the running event's object's parent.
  Event_Current() = CurrentEvent{kGrandchild, kEventStep, 0};
  CallAs(child, "event_inherited", {});  // the grandchild's parent (the child) has none of its own
  Event_Current() = CurrentEvent{kChild, kEventStep, 0};
  CallAs(child, "event_inherited", {});
  Event_Current() = CurrentEvent{kOther, kEventStep, 0};
  CallAs(other, "event_inherited", {});  // no parent: nothing
  // Clears the running event so later dispatches in this test do not resolve inherited handlers
  // against a stale event.
  Event_Current() = CurrentEvent{};
  EXPECT_EQ(log, (std::vector<std::string>{
                     "parent_step self=" + childId + " other=" + childId + " object=0 type=3 number=0",
                     "parent_step self=" + otherId + " other=" + otherId + " object=0 type=3 number=0",
                     "parent_step self=" + childId + " other=" + childId + " object=0 type=3 number=0",
                     "parent_step self=" + childId + " other=" + childId + " object=0 type=3 number=0",
                 }));

  // User event 0 is Other 10, whose handler performs itself again: the nesting limit stops it.
  CallAs(other, "event_user", {0});
  // The self-performing user event ran exactly kMaxEventDepth times before the limit stopped it.
  EXPECT_EQ(recursionRuns, kMaxEventDepth);
  // Hitting the limit is reported through the last error text, not by a crash or a thrown
  // exception.
  EXPECT_NE(LastReport().find("PerformEvent recursion depth failure"), std::string::npos);
}

// Every message ends with one newline. The empty string gives an empty line, an embedded newline
// and %s pass through unformatted, and the real 0.25 prints as 0.25. The direct ShowDebugMessage
// call writes the same way as the built-in.
TEST_F(MiscBuiltinsTest, DebugMessagesAreOneLineEach) {
  ASSERT_TRUE(BuildAndLoad());
  CallAs(nullptr, "show_debug_message", {5});
  CallAs(nullptr, "show_debug_message", {""});
  CallAs(nullptr, "show_debug_message", {"two\nlines %s"});
  CallAs(nullptr, "show_debug_message", {0.25});
  Arg direct("direct");
  ShowDebugMessage(&direct.value);
  Value_Free(&direct.value);
  EXPECT_EQ(Output(), "5\n\ntwo\nlines %s\n0.25\ndirect\n");
}

TEST_F(MiscBuiltinsTest, OverlaySwitchSetsAndClearsItsBit) {
  // Starting from 0x10, turning the overlay on gives 0x12 and turning it off gives 0x10 again.
  // Only bit 0x2 changes, and the other bits are kept.
  Settings().debugOverlayFlags = 0x10;
  CallAs(nullptr, "show_debug_overlay", {1});
  EXPECT_EQ(Settings().debugOverlayFlags, 0x12u);
  CallAs(nullptr, "show_debug_overlay", {0});
  EXPECT_EQ(Settings().debugOverlayFlags, 0x10u);
}

TEST_F(MiscBuiltinsTest, AlarmsOfTheCaller) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* self = Make(kOther);
  CallAs(self, "alarm_set", {3, 40});
  CallAs(self, "alarm_set", {12, 5});
  // Out-of-range indices 12 and -1 write nothing. The loop at the end checks that each element is
  // still -1 except alarm 3, so -1 is not taken to mean element 0 here.
  CallAs(self, "alarm_set", {-1, 5});
  EXPECT_EQ(RealAs(self, "alarm_get", {3}), 40);
  // Alarm 0 reads -1 because it was never set, and an out-of-range alarm_get also answers -1.
  EXPECT_EQ(RealAs(self, "alarm_get", {0}), -1);
  EXPECT_EQ(RealAs(self, "alarm_get", {12}), -1);
  EXPECT_EQ(RealAs(self, "alarm_get", {-1}), -1);
  for (int32_t a : self->alarm) EXPECT_TRUE(a == -1 || a == 40);
}

TEST_F(MiscBuiltinsTest, VariablesByName) {
  ASSERT_TRUE(BuildAndLoad());
  // The global object must exist before the variable_global_* built-ins can create and read names.
  Variable_CreateGlobalObject(1, kTestInstanceVariables);
  CInstance* self = Make(kOther);
  // Names never seen before get slots of their own, globally and on the instance.
  EXPECT_EQ(RealAs(nullptr, "variable_global_exists", {"g_fresh"}), 0);
  CallAs(nullptr, "variable_global_set", {"g_fresh", 12});
  EXPECT_EQ(RealAs(nullptr, "variable_global_exists", {"g_fresh"}), 1);
  EXPECT_EQ(RealAs(nullptr, "variable_global_get", {"g_fresh"}), 12);

  CallAs(nullptr, "variable_global_array_set", {"g_row", 4, 9});
  EXPECT_EQ(RealAs(nullptr, "variable_global_array_get", {"g_row", 4}), 9);
  CallAs(nullptr, "variable_global_array2_set", {"g_grid", 2, 3, 7});
  EXPECT_EQ(RealAs(nullptr, "variable_global_array2_get", {"g_grid", 2, 3}), 7);

  CallAs(self, "variable_local_set", {"hp", 30});
  CallAs(self, "variable_local_array_set", {"bag", 1, "rope"});
  EXPECT_EQ(RealAs(self, "variable_local_exists", {"hp"}), 1);
  EXPECT_EQ(RealAs(self, "variable_local_exists", {"mp"}), 0);
  EXPECT_EQ(RealAs(self, "variable_local_get", {"hp"}), 30);
  Value bag = CallAs(self, "variable_local_array_get", {"bag", 1});
  ASSERT_TRUE(bag.Is(ValueKind::String));
  EXPECT_STREQ(Value_GetStringText(&bag), "rope");
  Value_Free(&bag);
  CallAs(self, "variable_local_array2_set", {"cells", 1, 2, 5});
  EXPECT_EQ(RealAs(self, "variable_local_array2_get", {"cells", 1, 2}), 5);
  // Built-in variables by name.
  CallAs(self, "variable_local_set", {"x", 64});
  // variable_local_set reaches a built-in variable by its name and writes the instance field
  // directly.
  EXPECT_EQ(self->x, 64);

  // Index limits: the error, and the result left as it was.
  struct Case {
    const char* name;
    std::vector<double> indices;
  };
  // Each case puts an index of 32000 or more in one dimension: 32000 in either position of a 2D
  // read, or 40000 for a local read.
  const Case cases[] = {
      {"variable_global_array_get", {32000}},
      {"variable_global_array2_get", {1, 32000}},
      {"variable_global_array2_get", {32000, 0}},
      {"variable_local_array_get", {40000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The error is cleared before each case so that find() only sees this call's report.
    if (LastErrorText) LastErrorText->Release();
    LastErrorText = nullptr;
    // Every case passes the name g_row, including the local read. The index check must reject the
    // call whether or not that name exists on the instance.
    std::vector<Arg> args = {"g_row"};
    for (double i : c.indices) args.emplace_back(i);
    Value r = CallAs(self, c.name, args);
    EXPECT_NE(LastReport().find("Array index >= 32000"), std::string::npos);
    // The result stays as the call handed it over.
    EXPECT_TRUE(r.Is(ValueKind::Undefined));
  }
  if (LastErrorText) LastErrorText->Release();
  LastErrorText = nullptr;
  // Writing at index 32000 reports the same error as reading.
  CallAs(nullptr, "variable_global_array_set", {"g_row", 32000, 1});
  EXPECT_NE(LastReport().find("Array index >= 32000"), std::string::npos);
}

}  // namespace
