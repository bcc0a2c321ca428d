// Functions of external libraries through the external_* built-ins, against a shared library the
// test build makes: reals, texts and mixed kinds, sixteen arguments, the definition errors and
// their texts, calls that must not reach the library, freeing, the "-ext" switch, the refusal of a
// library in the save area, and the Steam flag that leaves the rows out.
#include "engine/platform/external_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/platform_services.h"
#include "engine/platform/dialogs.h"
#include "engine/world/command_line.h"
#include "engine/world/misc_builtins.h"
#include "tests/core/builtin_test_support.h"
#include "tests/platform/save_area_fixture.h"

namespace {

const char* const kLibrary = HOLDOUT_TEST_EXTERNAL_LIB;

class ExternalLibraryTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    Platform_RegisterServices();
    Settings_Reset();
    Function_Free();
    RegisterMiscFunctions();
    ExternalFunction_FreeAll();
  }
  void TearDown() override {
    ExternalFunction_FreeAll();
    Settings_Reset();
    BuiltinTest::TearDown();
  }

  // A value for each argument: texts for const char*, reals for numbers.
  struct Arg {
    template <class N, std::enable_if_t<std::is_arithmetic_v<N>, int> = 0>
    Arg(N n) : value(Value::MakeReal(double(n))) {}
    Arg(const char* s) : value(Value::MakeUndefined()) { Value_SetString(&value, s); }
    Value value;
  };
  static Value CallWith(const char* name, std::vector<Arg> args) {
    std::vector<Value*> pointers;
    for (Arg& a : args) pointers.push_back(&a.value);
    Value result = Call(name, pointers);
    for (Arg& a : args) Release(a.value);
    return result;
  }
  static double RealOf(const char* name, std::vector<Arg> args) {
    Value r = CallWith(name, std::move(args));
    EXPECT_TRUE(r.Is(ValueKind::Real)) << name;
    const double v = r.Is(ValueKind::Real) ? r.real : -12345;
    Release(r);
    return v;
  }
  static std::string TextOf(const char* name, std::vector<Arg> args) {
    Value r = CallWith(name, std::move(args));
    EXPECT_TRUE(r.Is(ValueKind::String)) << name;
    std::string text = Value_GetStringText(&r) ? Value_GetStringText(&r) : "<no text>";
    Release(r);
    return text;
  }
  static double Calls() {
    const double id = RealOf("external_define0", {kLibrary, "ext_calls", 0});
    return RealOf("external_call0", {id});
  }

  ScratchSaveArea area_;
};

TEST_F(ExternalLibraryTest, RealsTextsAndMixedKindsReachTheLibrary) {
  const double add = RealOf("external_define", {kLibrary, "ext_add", 0, 0, 2, 0, 0});
  ASSERT_GE(add, 0);
  EXPECT_EQ(RealOf("external_call", {add, 3, 4.5}), 7.5);
  EXPECT_EQ(RealOf("external_call2", {add, -1, 1}), 0);

  const double none = RealOf("external_define0", {kLibrary, "ext_none", 0});
  EXPECT_EQ(RealOf("external_call0", {none}), 42);

  const double greet = RealOf("external_define1", {kLibrary, "ext_greet", 1, 1});
  EXPECT_EQ(TextOf("external_call1", {greet, "bob"}), "hello bob");
  // The result is a copy: the library's buffer changes with the next call.
  Value first = CallWith("external_call1", {greet, "ann"});
  EXPECT_EQ(TextOf("external_call1", {greet, "zed"}), "hello zed");
  EXPECT_STREQ(Value_GetStringText(&first), "hello ann");
  Release(first);

  // Arguments pass by their defined kinds: a number for a text argument passes no text.
  EXPECT_EQ(TextOf("external_call1", {greet, 5}), "hello (null)");

  const double mix = RealOf("external_define4", {kLibrary, "ext_mix", 0, 1, 0, 1, 0});
  EXPECT_EQ(RealOf("external_call4", {mix, 2, "ab", 3, "xyz"}), 2233);
  // Kinds of external_define4 are rounded halves to even: 0.5 is real, 1.5 is 2 (real too).
  const double mixRounded = RealOf("external_define4", {kLibrary, "ext_mix", 0.4, 0.6, 0.5, 1.4, 0});
  EXPECT_EQ(RealOf("external_call4", {mixRounded, 2, "ab", 3, "xyz"}), 2233);

  std::vector<Arg> define16 = {kLibrary, "ext_weigh16", 0, 0, 16};
  for (int i = 0; i < 16; ++i) define16.emplace_back(0);
  const double weigh16 = RealOf("external_define", define16);
  std::vector<Arg> call16 = {weigh16};
  for (int i = 1; i <= 16; ++i) call16.emplace_back(i);
  EXPECT_EQ(RealOf("external_call", call16), 1496);  // the sum of i * i

  const double weigh5 = RealOf("external_define5", {kLibrary, "ext_weigh5", 0});
  EXPECT_EQ(RealOf("external_call5", {weigh5, 1, 1, 1, 1, 2}), 20);

  const double nullText = RealOf("external_define0", {kLibrary, "ext_null_text", 1});
  Value r = CallWith("external_call0", {nullText});
  EXPECT_TRUE(r.Is(ValueKind::String));
  Release(r);
}

TEST_F(ExternalLibraryTest, DefinitionErrorsReportTheirTexts) {
  struct Case {
    const char* what;
    std::vector<Arg> args;
    const char* message;
    bool resultIsMinusOne;  // else the result stays as the caller set it
  };
  std::vector<Arg> seventeen = {kLibrary, "ext_add", 0, 0, 17};
  for (int i = 0; i < 17; ++i) seventeen.emplace_back(0);
  std::vector<Arg> fiveWithText = {kLibrary, "ext_weigh5", 0, 0, 5, 0, 0, 1, 0, 0};
  const std::vector<Case> cases = {
      {"fewer than five arguments", {kLibrary, "ext_add", 0, 0}, "Wrong number of arguments to external_define()", false},
      {"count unlike the kinds given", {kLibrary, "ext_add", 0, 0, 2, 0}, "Wrong number of arguments to external_define()",
       false},
      {"seventeen arguments", seventeen, "DLL functions can have at most 16 arguments", false},
      // Counts no call could ever give: refused by the count check, with nothing made for them.
      {"a count of 2^31 - 1", {kLibrary, "ext_add", 0, 0, 2147483647}, "Wrong number of arguments to external_define()",
       false},
      {"a count of -2^31", {kLibrary, "ext_add", 0, 0, -2147483648.0}, "Wrong number of arguments to external_define()",
       false},
      {"a count of -1", {kLibrary, "ext_add", 0, 0, -1, 0}, "Wrong number of arguments to external_define()", false},
      {"a huge count", {kLibrary, "ext_add", 0, 0, 1e300}, "Wrong number of arguments to external_define()", false},
      {"a text among five", fiveWithText, "DLL functions with more than 4 arguments cannot have string arguments", false},
      {"no such export", {kLibrary, "ext_missing", 0, 0, 0}, "Error defining an external function.", true},
      {"no such library", {"/nonexistent/libnothing.so", "f", 0, 0, 0}, "Error defining an external function.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (LastErrorText) LastErrorText->Release();
    LastErrorText = nullptr;
    Value r = CallWith("external_define", c.args);
    EXPECT_EQ(LastReport().find(c.message) != std::string::npos, true) << LastReport();
    if (c.resultIsMinusOne) {
      ASSERT_TRUE(r.Is(ValueKind::Real));
      EXPECT_EQ(r.real, -1);
    } else {
      EXPECT_TRUE(r.Is(ValueKind::Undefined));
    }
    Release(r);
  }
  EXPECT_EQ(Extension_DefinedCount(), 0);
}

TEST_F(ExternalLibraryTest, CallsThatMustNotReachTheLibraryGiveZero) {
  const double add = RealOf("external_define2", {kLibrary, "ext_add", 0, 0, 0});
  ASSERT_GE(add, 0);
  const double before = Calls();
  EXPECT_EQ(RealOf("external_call", {add, 1}), 0);         // one argument too few
  EXPECT_EQ(RealOf("external_call", {add, 1, 2, 3}), 0);   // one too many
  EXPECT_EQ(RealOf("external_call", {add + 50, 1, 2}), 0);  // no such definition
  EXPECT_EQ(RealOf("external_call", {-1, 1, 2}), 0);
  std::vector<Arg> many = {add};
  for (int i = 0; i < 20; ++i) many.emplace_back(1);
  EXPECT_EQ(RealOf("external_call", many), 0);

  Settings().extensionsEnabled = false;  // "-ext"
  EXPECT_EQ(RealOf("external_call2", {add, 1, 2}), 0);
  Settings().extensionsEnabled = true;
  EXPECT_EQ(Calls(), before);
  EXPECT_EQ(RealOf("external_call2", {add, 1, 2}), 3);
}

TEST_F(ExternalLibraryTest, FreeingByPathStopsCallsUntilDefinedAgain) {
  const double add = RealOf("external_define2", {kLibrary, "ext_add", 0, 0, 0});
  const double none = RealOf("external_define0", {kLibrary, "ext_none", 0});
  EXPECT_EQ(RealOf("external_call0", {none}), 42);
  // A name that is not the resolved path frees nothing.
  CallWith("external_free", {"libsomething.so"});
  EXPECT_EQ(RealOf("external_call0", {none}), 42);
  CallWith("external_free", {kLibrary});
  EXPECT_EQ(RealOf("external_call0", {none}), 0);
  EXPECT_EQ(RealOf("external_call2", {add, 1, 2}), 0);
  const double again = RealOf("external_define0", {kLibrary, "ext_none", 0});
  EXPECT_EQ(RealOf("external_call0", {again}), 42);
}

// The platform's shutdown empties the definitions: their indices call nothing afterwards.
TEST_F(ExternalLibraryTest, ShutdownEmptiesTheDefinitions) {
  const double none = RealOf("external_define0", {kLibrary, "ext_none", 0});
  const double add = RealOf("external_define2", {kLibrary, "ext_add", 0, 0, 0});
  ASSERT_EQ(Extension_DefinedCount(), 2);
  PlatformService().PlatformServices_Free();
  EXPECT_EQ(Extension_DefinedCount(), 0);
  EXPECT_EQ(RealOf("external_call0", {none}), 0);
  EXPECT_EQ(RealOf("external_call2", {add, 1, 2}), 0);
}

TEST_F(ExternalLibraryTest, ALibraryInTheSaveAreaIsNeverLoaded) {
  std::filesystem::create_directories(area_.Root());
  const std::string planted = area_.Root() + "planted.so";
  std::filesystem::copy_file(kLibrary, planted);
  Value r = CallWith("external_define", {planted.c_str(), "ext_none", 0, 0, 0});
  ASSERT_TRUE(r.Is(ValueKind::Real));
  EXPECT_EQ(r.real, -1);
  EXPECT_EQ(Extension_DefinedCount(), 0);
  // The same library on the program's side loads.
  const std::string beside = area_.Prog() + "beside.so";
  std::filesystem::copy_file(kLibrary, beside);
  EXPECT_GE(RealOf("external_define", {"beside.so", "ext_none", 0, 0, 0}), 0);
}

TEST_F(ExternalLibraryTest, TheSteamFlagLeavesTheExternalRowsOut) {
  for (bool steam : {false, true}) {
    Function_Free();
    Settings().steam = steam;
    RegisterMiscFunctions();
    int32_t id = -1;
    EXPECT_EQ(Function_Find("external_define", &id), !steam);
    EXPECT_EQ(Function_Find("external_call8", &id), !steam);
    EXPECT_TRUE(Function_Find("show_debug_message", &id));
    EXPECT_TRUE(Function_Find("clipboard_get_text", &id));
  }
}

}  // namespace
