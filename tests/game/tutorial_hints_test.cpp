// The in-game hints: which map shows which hint (every hint on the survival maps, only its own
// opening hint on the tutorial map and the base), once per visit to a menu room; the flags stored
// beside the options; a hint asked for while a window is open waits for a later request; and the
// store the flags are written with sets aside a store that is open around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/grid_test_support.h"
#include "tests/game/save_files.h"

namespace tutorial_hints_test {

namespace {

using namespace grid_test;
using game_test::Decode;
using game_test::DecodedEntries;
using game_test::Saved;

constexpr int kHints = 14;
constexpr double kX = 1000, kY = 400;  // open ground of the test map, away from its killer zones

std::vector<double> Flags(GameHarness& h) {
  std::vector<double> flags;
  for (int i = 0; i < kHints; ++i) flags.push_back(Real(Element(h.Global(var::tutorial_state), i)));
  return flags;
}
std::vector<double> Only(int hint) {
  std::vector<double> flags(kHints, 0);
  if (hint >= 0) flags[hint] = 1;
  return flags;
}
void ClearFlags(GameHarness& h) { h.SetGlobal(var::tutorial_state, Array2D({std::vector<double>(kHints, 0)})); }

std::vector<CInstance*> Windows(GameHarness& h) { return h.Instances(res::obj_popup_window); }
void CloseWindows(GameHarness& h) {
  for (CInstance* w : Windows(h)) Builtin(h, "instance_destroy", {}, w);
  h.Step();
}

// The hint flags of the options file, as 14 numbers (-1 where a key is missing), and whether the
// options' own section is there beside them.
std::vector<double> StoredFlags(const DecodedEntries& entries) {
  std::vector<double> flags;
  for (int i = 0; i < kHints; ++i) {
    const auto found = entries.find("[tutorial]hint_" + std::to_string(i));
    flags.push_back(found == entries.end() || found->second.kind != 'n' ? -1 : found->second.number);
  }
  return flags;
}
bool HoldsOptions(const DecodedEntries& entries) {
  for (const char* key : {"[main]full_screen", "[main]sfx_volume", "[main]music_volume"})
    if (!entries.count(key)) return false;
  return true;
}
size_t HintKeys(const DecodedEntries& entries) {
  size_t n = 0;
  for (const auto& [key, value] : entries) n += key.rfind("[tutorial]", 0) == 0;
  return n;
}

// Every hint asked for in each room, from clear flags: the survival maps show each one, the
// tutorial map only "BEGIN" (12), the base only "BASE" (13), a menu room none. A hint shown opens
// its window with the data given and sets only its own flag; asked again, it opens nothing.
// Numbers outside the hints do nothing.
TEST(TutorialHintsTest, EachRoomShowsItsHintsOncePerMenuVisit) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct {
      int room;
      int only;  // -1: every hint; -2: none
    } rooms[] = {{res::r_map_survivor, -1}, {res::r_map_repair, -1}, {res::r_map_test, -1},
                 {res::r_map_tutorial, 12}, {res::r_map_base, 13},   {res::r_menu, -2}};
    for (const auto& r : rooms) {
      SCOPED_TRACE(r.room);
      ASSERT_TRUE(EnterWithoutSquad(h, r.room));
      CloseWindows(h);
      for (int hint = 0; hint < kHints; ++hint) {
        SCOPED_TRACE(hint);
        ClearFlags(h);
        h.Call(res::tutorial_event, {hint, 40 + hint});
        const bool shown = r.only == -1 || r.only == hint;
        const std::vector<CInstance*> windows = Windows(h);
        ASSERT_EQ(windows.size(), shown ? 1u : 0u);
        EXPECT_EQ(Flags(h), Only(shown ? hint : -1));
        if (!shown) continue;
        EXPECT_EQ(Real(h.Var(windows[0], var::type)), hint);
        EXPECT_EQ(Real(h.Var(windows[0], var::data)), 40 + hint);
        CloseWindows(h);
        h.Call(res::tutorial_event, {hint});
        EXPECT_TRUE(Windows(h).empty()) << "shown once until the next menu visit";
      }
    }

    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_test));
    CloseWindows(h);
    ClearFlags(h);
    for (const GameValue& n : {GameValue(-1), GameValue(14), GameValue(1e300), GameValue("hint")}) {
      h.Call(res::tutorial_event, {n});
      EXPECT_TRUE(Windows(h).empty());
    }
    EXPECT_EQ(Flags(h), Only(-1));
    // Without data the window's data is left undefined.
    h.Call(res::tutorial_event, {2});
    ASSERT_EQ(Windows(h).size(), 1u);
    EXPECT_TRUE(h.Var(Windows(h)[0], var::data)->Is(ValueKind::Undefined));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Two fast zombies made in one step open one window; the file then holds the fourteen flags
// beside the options, each hint shown since the menu at 1. A return to the menu clears the flags,
// so the hint comes again, and the next store writes the flags as they are now.
TEST(TutorialHintsTest, TheFlagsAreStoredBesideTheOptionsAndStartAgainAtTheMenu) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_menu));
    ASSERT_TRUE(EnterTestMap(h));
    CloseWindows(h);
    ASSERT_EQ(Flags(h), Only(-1));
    const std::filesystem::path file = Saved(h, "game_options.ini");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(HintKeys(Decode(file)), 0u);

    ASSERT_NE(h.Create(res::obj_rusher, kX, kY), nullptr);
    ASSERT_NE(h.Create(res::obj_rusher, kX + 60, kY), nullptr);
    ASSERT_EQ(Windows(h).size(), 1u);
    EXPECT_EQ(Real(h.Var(Windows(h)[0], var::type)), 3);
    EXPECT_EQ(Flags(h), Only(3));
    DecodedEntries stored = Decode(file);
    EXPECT_TRUE(HoldsOptions(stored));
    EXPECT_EQ(HintKeys(stored), size_t(kHints));
    EXPECT_EQ(StoredFlags(stored), Only(3));

    CloseWindows(h);
    h.Create(res::obj_rusher, kX, kY + 60);
    EXPECT_TRUE(Windows(h).empty());
    h.Create(res::obj_fatboy, kX + 60, kY + 60);
    ASSERT_EQ(Windows(h).size(), 1u);
    EXPECT_EQ(Real(h.Var(Windows(h)[0], var::type)), 4);
    std::vector<double> both = Only(3);
    both[4] = 1;
    EXPECT_EQ(StoredFlags(Decode(file)), both);

    CloseWindows(h);
    ASSERT_TRUE(h.GotoRoom(res::r_menu));
    EXPECT_EQ(Flags(h), Only(-1));
    EXPECT_EQ(StoredFlags(Decode(file)), both) << "the menu clears the flags, not the file";
    ASSERT_TRUE(EnterTestMap(h));
    CloseWindows(h);
    h.Create(res::obj_rusher, kX, kY);
    ASSERT_EQ(Windows(h).size(), 1u);
    stored = Decode(file);
    EXPECT_TRUE(HoldsOptions(stored));
    EXPECT_EQ(StoredFlags(stored), Only(3));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A hint asked for while a window is open keeps its flag clear and stores nothing, and shows when
// asked again once the window has gone.
TEST(TutorialHintsTest, AHintAskedForUnderAnOpenWindowComesLater) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CloseWindows(h);
    ClearFlags(h);
    h.Call(res::popup_create, {1, 0});
    ASSERT_EQ(Windows(h).size(), 1u);
    const std::filesystem::path file = Saved(h, "game_options.ini");
    const DecodedEntries before = file.empty() ? DecodedEntries{} : Decode(file);

    h.Create(res::obj_rusher, kX, kY);
    ASSERT_EQ(Windows(h).size(), 1u);
    EXPECT_EQ(Real(h.Var(Windows(h)[0], var::type)), 1);
    EXPECT_EQ(Flags(h), Only(-1));
    EXPECT_EQ(Saved(h, "game_options.ini").empty() ? DecodedEntries{} : Decode(Saved(h, "game_options.ini")), before);

    CloseWindows(h);
    h.Create(res::obj_rusher, kX, kY + 60);
    ASSERT_EQ(Windows(h).size(), 1u);
    EXPECT_EQ(Real(h.Var(Windows(h)[0], var::type)), 3);
    EXPECT_EQ(StoredFlags(Decode(Saved(h, "game_options.ini"))), Only(3));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A zombie made while another store is open (as a map's restore does) stores the flags in the
// options file and leaves the open store as it was: it goes on taking writes and closes into its
// own file, without the hints.
TEST(TutorialHintsTest, StoringTheFlagsSetsAsideAStoreThatIsOpen) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CloseWindows(h);
    ClearFlags(h);
    h.Call(res::ini_open_secure, {"game_state.ini"});
    h.Call(res::ini_write_real_secure, {"state", "before", 1});
    h.Create(res::obj_fatboy, kX, kY);
    ASSERT_EQ(Windows(h).size(), 1u);
    EXPECT_EQ(game_test::Text(h.Global(var::ini_name)), "game_state.ini");
    h.Call(res::ini_write_real_secure, {"state", "after", 2});
    h.Call(res::ini_close_secure);

    const DecodedEntries state = Decode(Saved(h, "game_state.ini"));
    ASSERT_EQ(state.size(), 2u);
    EXPECT_EQ(state.at("[state]before").number, 1);
    EXPECT_EQ(state.at("[state]after").number, 2);
    const DecodedEntries options = Decode(Saved(h, "game_options.ini"));
    EXPECT_TRUE(HoldsOptions(options));
    EXPECT_EQ(StoredFlags(options), Only(4));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace tutorial_hints_test
