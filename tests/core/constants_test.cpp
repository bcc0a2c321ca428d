// Named constants: the built-in table, case-insensitive lookup with the newest entry winning,
// resolution through the resource finders first, declared names and the Steam exception.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/constants.h"
#include "engine/core/seams/audio_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/seams/world_services.h"
#include "value_test_support.h"

namespace {

// obj_zombie also exists as a sprite, and c_red also as a built-in constant, so the two finders'
// order and their precedence over constants can be checked.
struct NamedWorld : WorldServices {
  int Object_Find(const char* name) override { return std::string(name) == "obj_zombie" ? 3 : -1; }
  int Script_Find(const char* name) override { return std::string(name) == "c_red" ? 12 : -1; }
};
struct NamedResources : ResourceServices {
  int Sprite_Find(const char* name) override {
    const std::string n = name;
    return n == "obj_zombie" ? 8 : n == "spr_player" ? 5 : -1;
  }
};
// RegisterOSConstants adds os_linux, the "+ 1" in every count, and counts its calls.
struct RecordingPlatform : PlatformServices {
  std::vector<std::string> boxes;
  int osConstantCalls = 0;
  void ShowMessageBox(const char* text, const char*) override { boxes.push_back(text); }
  void RegisterOSConstants() override {
    ++osConstantCalls;
    Constant_AddReal("os_linux", 6);
  }
};

class ConstantsTest : public ValueTest {
 protected:
  // The platform is installed before the table is freed.
  void SetUp() override {
    ValueTest::SetUp();
    PlatformServiceSlot().Set(&platform_);
    Constant_Free();
  }
  void TearDown() override {
    Constant_Free();
    PlatformServiceSlot().Set(nullptr);
    WorldServiceSlot().Set(nullptr);
    ResourceServiceSlot().Set(nullptr);
    ValueTest::TearDown();
  }
  // Gives -12345 for a missing or non-real constant, so a failed lookup shows as a mismatch
  // instead of a null dereference.
  static double Found(const char* name) {
    const Value* v = Constant_Find(name);
    EXPECT_NE(v, nullptr) << name;
    return v && v->Is(ValueKind::Real) ? v->real : -12345;
  }

  RecordingPlatform platform_;
};

TEST_F(ConstantsTest, BuiltinTableIsCompleteThenThePlatformAddsItsOwn) {
  Constant_InitBuiltins(false);
  // 414 built-ins plus os_linux from the platform.
  EXPECT_EQ(Constant_Count(), 414 + 1);
  EXPECT_EQ(platform_.osConstantCalls, 1);
  struct Case {
    const char* name;
    double value;
  };
  const Case cases[] = {{"self", -1},           {"noone", -4},          {"local", -7},
                        {"pi", 3.1415927410125732}, {"c_orange", 4235519}, {"c_silver", 12632256},
                        {"bm_src_alpha_sat", 11}, {"vk_left", 37},       {"vk_ralt", 165},
                        {"gp_axisrv", 32788},   {"ev_step", 3},          {"ev_gui", 64},
                        {"ev_user15", 25},      {"dll_stdcall", 1},      {"cr_size_all", -22},
                        {"phy_joint_angle", 8}, {"audio_3d", 2},         {"ugc_match_ControllerBindings", 11},
                        {"timezone_utc", 1},    {"os_linux", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Found(c.name), c.value);
  }
  EXPECT_EQ(Constant_Find("no_such_constant"), nullptr);
  EXPECT_EQ(Constant_Find(""), nullptr);
}

TEST_F(ConstantsTest, SteamFlagLeavesOutTheCallingConventions) {
  Constant_InitBuiltins(true);
  // With the Steam flag, dll_cdecl and dll_stdcall are left out: 414 - 2 + os_linux = 413.
  EXPECT_EQ(Constant_Count(), 414 - 2 + 1);
  EXPECT_EQ(Constant_Find("dll_cdecl"), nullptr);
  EXPECT_EQ(Constant_Find("dll_stdcall"), nullptr);
  EXPECT_EQ(Found("ty_string"), 1);  // the neighbours stay
  EXPECT_EQ(Found("fa_readonly"), 1);
}

TEST_F(ConstantsTest, AFlagSwitchedOnLaterDropsOnlyTheBuiltinConventions) {
  Constant_InitBuiltins(false);
  Constant_AddReal("dll_cdecl", 5);  // a game's own constant of that name stays
  Constant_DropSteamExcluded();
  // 414 built-ins + os_linux + the game's dll_cdecl = 416; dropping the two built-in conventions
  // leaves 414.
  EXPECT_EQ(Constant_Count(), 414 - 2 + 2);
  EXPECT_EQ(Found("dll_cdecl"), 5);
  EXPECT_EQ(Constant_Find("dll_stdcall"), nullptr);
  EXPECT_EQ(Found("ty_string"), 1);
  EXPECT_EQ(Found("fa_readonly"), 1);
  EXPECT_EQ(Found("os_linux"), 6);
  // A second drop finds nothing to remove and leaves the count unchanged.
  Constant_DropSteamExcluded();  // nothing more to drop
  EXPECT_EQ(Constant_Count(), 414 - 2 + 2);
}

TEST_F(ConstantsTest, FindIgnoresAsciiCaseAndTheNewestEntryWins) {
  Constant_InitBuiltins(false);
  EXPECT_EQ(Found("VK_LEFT"), 37);
  EXPECT_EQ(Found("Fa_Center"), 1);
  // Added after the built-in c_red, so it wins under either case.
  Constant_AddReal("c_red", 7);
  EXPECT_EQ(Found("c_red"), 7);
  EXPECT_EQ(Found("C_RED"), 7);
  Value text = Value::MakeUndefined();
  Value_SetString(&text, "words");
  Constant_Add("greeting", &text);
  Value_Free(&text);  // the table holds its own reference
  const Value* stored = Constant_Find("GREETING");
  ASSERT_NE(stored, nullptr);
  EXPECT_STREQ(Value_GetStringText(stored), "words");
}

// Resolve tries the world and resource finders first, then the constant table with exact case; on
// a miss it returns false and leaves the real -1, releasing the string that out held.
TEST_F(ConstantsTest, ResolveAsksResourcesFirstThenConstantsWithExactCase) {
  NamedWorld world;
  NamedResources resources;
  WorldServiceSlot().Set(&world);
  ResourceServiceSlot().Set(&resources);
  Constant_InitBuiltins(false);

  struct Case {
    const char* name;
    bool found;
    double value;
  };
  const Case cases[] = {
      {"obj_zombie", true, 3},  // objects are asked before sprites
      {"spr_player", true, 5},
      {"c_red", true, 12},      // a script of the same name wins over the constant
      {"vk_left", true, 37},
      {"VK_LEFT", false, -1},   // the constant search is case-sensitive here
      {"nothing", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value out = Value::MakeUndefined();
    Value_SetString(&out, "held");  // released when out is overwritten
    EXPECT_EQ(Constant_Resolve(c.name, &out), c.found);
    ASSERT_TRUE(out.Is(ValueKind::Real));
    EXPECT_EQ(out.real, c.value);
  }
}

TEST_F(ConstantsTest, DeclaredConstantsAreTrimmedAndCheckedInOrder) {
  EXPECT_TRUE(Constant_IsValidName("_a9"));
  EXPECT_TRUE(Constant_IsValidName("MAP_OFFSET"));
  // The name must begin with a letter or an underscore and may not hold blanks, dashes or bytes
  // above 0x7F; this check does no trimming.
  for (const char* bad : {"", "9lives", "a-b", "a b", "\xC3\xA9t\xC3\xA9"}) EXPECT_FALSE(Constant_IsValidName(bad)) << bad;

  // Blanks, tabs and the control byte are trimmed, leaving "spaced"; a value text that is not a
  // number stores 0.
  EXPECT_TRUE(Code_Constant_Prepare({{"MAP_OFFSET", "6"}, {" \t spaced\x01 ", "x"}}));
  EXPECT_EQ(Found("MAP_OFFSET"), 6);
  EXPECT_EQ(Found("spaced"), 0);  // a value text that is not a number gives 0
  EXPECT_TRUE(platform_.boxes.empty());

  // Prepare stops at the first invalid name: " 2nd " trims to "2nd", which starts with a digit, so
  // one box is shown, first stays and third is never added.
  EXPECT_FALSE(Code_Constant_Prepare({{"first", "1"}, {" 2nd ", "2"}, {"third", "3"}}));
  ASSERT_EQ(platform_.boxes.size(), 1u);
  EXPECT_EQ(platform_.boxes[0], "Constant name 2nd  is not valid.");
  EXPECT_NE(Constant_Find("first"), nullptr);  // those before the failure stay
  EXPECT_EQ(Constant_Find("third"), nullptr);

  // Bytes 0x80 to 0xFF at either end are trimmed like blanks.
  EXPECT_TRUE(Constant_Define("\xC3name\xA9", "1.5"));
  EXPECT_EQ(Found("name"), 1.5);
}

// Add takes its own reference (count 2); Free gives it back (count 1) and empties the table,
// built-ins included.
TEST_F(ConstantsTest, FreeReleasesEverything) {
  Constant_InitBuiltins(false);
  Value text = Value::MakeUndefined();
  Value_SetString(&text, "kept");
  Constant_Add("s", &text);
  EXPECT_EQ(text.str->refCount, 2);
  Constant_Free();
  EXPECT_EQ(text.str->refCount, 1);
  EXPECT_EQ(Constant_Count(), 0);
  EXPECT_EQ(Constant_Find("self"), nullptr);
  Value_Free(&text);
}

}  // namespace
