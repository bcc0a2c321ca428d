// The debug object in the compiled build: the switches it creates in the first room, the keys
// that still act (F1, F3, F4, F6, F7, the nudges and F12) and those that stay inert because debug
// mode cannot be switched on.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/platform/dialogs.h"
#include "engine/world/command_line.h"
#include "engine/world/instance.h"
#include "engine/world/motion_builtins.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/game/save_files.h"

namespace debug_object_test {

namespace {

using game_test::Count;

using game_test::Text;

constexpr int kShift = 16, kLeft = 37, kUp = 38, kRight = 39, kDown = 40;
constexpr int kF1 = 112, kF2 = 113, kF3 = 114, kF4 = 115, kF5 = 116, kF6 = 117, kF7 = 118, kF10 = 121, kF12 = 123;
constexpr uint32_t kFrameRateOverlay = 2;



CInstance* Debug(GameHarness& h) {
  const auto found = h.Instances(res::obj_debug);
  return found.size() == 1 ? found[0] : nullptr;
}

TEST(DebugObjectTest, TheFirstRoomMakesTheSwitchesAndTheToggleKeysFlipThem) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* debug = Debug(h);
    ASSERT_NE(debug, nullptr);
    EXPECT_TRUE(debug->persistent);
    const struct {
      int slot;
      double value;
    } globals[] = {{var::debug, 0},         {var::debug_show_grid, 1}, {var::show_names, 0},
                   {var::show_objects_list, 0}, {var::show_mp_grid, 0},    {var::_delta_dx, 0},
                   {var::_delta_dy, 0}};
    for (const auto& g : globals) {
      EXPECT_TRUE(h.Global(g.slot)->Is(ValueKind::Real)) << g.slot;
      EXPECT_EQ(h.Global(g.slot)->real, g.value) << g.slot;
    }
    EXPECT_EQ(h.Var(debug, var::debug_overlay)->real, 1);
    EXPECT_EQ(Text(h.Var(debug, var::hint)),
              "F1-debug overlay; F3-grid; F4-names; F5-cheat; F6-objects list; F7-mp grid; Num1-Num5-Pathfinding "
              "Mode; F10-Save game");

    // Each toggle flips its switch to 0 or 1, whatever it held.
    const struct {
      int key, slot;
    } toggles[] = {{kF3, var::debug_show_grid}, {kF4, var::show_names}, {kF6, var::show_objects_list}, {kF7, var::show_mp_grid}};
    for (const auto& t : toggles) {
      SCOPED_TRACE(t.key);
      h.SetGlobal(t.slot, 0.7);
      h.Key(t.key);
      h.Step();
      EXPECT_EQ(h.Global(t.slot)->real, 0);
      h.Key(t.key);
      h.Step();
      EXPECT_EQ(h.Global(t.slot)->real, 1);
      h.SetGlobal(t.slot, -3);
      h.Key(t.key);
      h.Step();
      EXPECT_EQ(h.Global(t.slot)->real, 1);
    }

    // F1 with debug mode off flips its switch and hides the engine's overlay either way.
    h.OnGameThread([] { Settings().debugOverlayFlags |= kFrameRateOverlay; });
    for (const double expected : {0.0, 1.0}) {
      h.Key(kF1);
      h.Step();
      EXPECT_EQ(h.Var(Debug(h), var::debug_overlay)->real, expected);
      h.OnGameThread([] { EXPECT_EQ(Settings().debugOverlayFlags & kFrameRateOverlay, 0u); });
      h.OnGameThread([] { Settings().debugOverlayFlags |= kFrameRateOverlay; });
    }

    // F2 does nothing in this build: debug mode stays off and the overlay stays as it was; the
    // step never sets the window caption.
    for (int i = 0; i < 3; ++i) {
      h.Key(kF2);
      h.Step();
      EXPECT_EQ(h.Global(var::debug)->real, 0);
    }
    h.OnGameThread([] { EXPECT_NE(Settings().debugOverlayFlags & kFrameRateOverlay, 0u); });
    const std::string caption = Text(game_test::Builtin(h, "window_get_caption"));
    EXPECT_EQ(caption.find("F1-debug overlay"), std::string::npos) << caption;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(DebugObjectTest, TheArrowKeysNudgeTheCountersAndF12PrintsOrClearsThem) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // Without Shift one unit per press, however long the key is held.
    h.KeyDown(kRight);
    h.Step(10);
    h.KeyUp(kRight);
    h.Step();
    EXPECT_EQ(h.Global(var::_delta_dx)->real, 1);
    // With Shift one unit per step while held.
    h.KeyDown(kShift);
    h.KeyDown(kRight);
    h.Step(30);
    h.KeyUp(kRight);
    h.KeyDown(kUp);
    h.Step(4);
    h.KeyUp(kUp);
    h.KeyUp(kShift);
    h.Step();
    EXPECT_EQ(h.Global(var::_delta_dx)->real, 31);
    EXPECT_EQ(h.Global(var::_delta_dy)->real, -4);
    EXPECT_EQ(h.Call(res::get_dx)->real, 31);
    EXPECT_EQ(h.Call(res::get_dy)->real, -4);

    // Shift+F12 clears them; three Left presses and one Down, then F12, print them.
    h.KeyDown(kShift);
    h.Key(kF12);
    h.Step();
    h.KeyUp(kShift);
    h.Step();
    EXPECT_EQ(h.Global(var::_delta_dx)->real, 0);
    EXPECT_EQ(h.Global(var::_delta_dy)->real, 0);
    for (const int key : {kLeft, kLeft, kLeft, kDown}) {
      h.Key(key);
      h.Step();
    }
    const size_t before = h.Console().size();
    h.Key(kF12);
    h.Step();
    const std::string said = h.Console().substr(before);
    EXPECT_EQ(Count(said, "sx=-3, sy=1\n"), 1u) << said;
    EXPECT_EQ(Count(said, "sx="), 1u) << said;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(DebugObjectTest, TheCheatAndTheSaveKeyNeedDebugModeWhichThisBuildNeverHas) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const game_test::MessageRecorder shown;
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_bar));
    game_test::ClearRunFiles(h);
    // The bar's own controller holds the campaign's stock: the test's controller alone decides.
    for (CInstance* placed : h.Instances(res::obj_interface_controller)) game_test::Builtin(h, "instance_destroy", {}, placed);
    CInstance* controller = h.Create(res::obj_interface_controller, 0, 0);
    ASSERT_NE(controller, nullptr);
    // F5 and F10 as the player would press them: nothing shown, changed or saved.
    for (const int key : {kF5, kF10}) {
      h.Key(key);
      h.Step();
    }
    EXPECT_TRUE(shown.Messages().empty());
    EXPECT_EQ(game_test::Files(h), std::set<std::string>{"game_options.ini"});
    EXPECT_EQ(h.Call(res::interface_get_resource, {0})->real, 20);

    // With debug mode set by hand: every resource exactly 1000, also one that was above.
    h.SetGlobal(var::debug, 1);
    h.Call(res::interface_set_resource, {3, 5000});
    h.Key(kF5);
    h.Step();
    EXPECT_EQ(shown.Messages(), std::vector<std::string>{"Cheats!"});
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h.Call(res::interface_get_resource, {i})->real, 1000) << i;
    // The save key shows its message and writes the map's state.
    h.Key(kF10);
    h.Step();
    EXPECT_EQ(shown.Messages().back(), "Saving");
    EXPECT_TRUE(game_test::Exists(h, "r_nmap_bar.ini"));
    // Outside a mission the cheat's six sets only say there is no interface.
    ASSERT_TRUE(h.GotoRoom(res::r_ending));
    const size_t before = h.Console().size();
    h.Call(res::cheat_on);
    const std::string said = h.Console().substr(before);
    EXPECT_EQ(Count(said, "[FAILED] Interface > Cannot set resource, an interface controller cannot be found.\n"), 6u);
    h.SetGlobal(var::debug, 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The outline drawing's texts, in order.
std::vector<std::string> g_outlined;
Value& RecordOutline(CInstance*, CInstance*, Value& result, int argc, Value** args) {
  if (argc >= 3) g_outlined.push_back(Text(GameValue::CopyOf(*args[2])));
  return result;
}

TEST(DebugObjectTest, F6ListsEveryLiveInstanceAtTheNextDrawAndTheSpawnKeysNeedDebugMode) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    game_test::HandlerStandIn outline("rwl_Script_draw_text_outline", RecordOutline);
    ASSERT_TRUE(outline.Found());
    ASSERT_TRUE(h.GotoRoom(res::r_ending));
    // The room without its card.
    h.Call(res::destroy_objects, {res::obj_transition_screen});
    h.Step();
    g_outlined.clear();
    h.Step();
    EXPECT_TRUE(g_outlined.empty());
    h.Key(kF6);
    h.Step();
    ASSERT_EQ(g_outlined.size(), 1u);
    EXPECT_EQ(g_outlined[0], "obj_debug#");
    EXPECT_EQ(Text(h.Var(Debug(h), var::txt)), "obj_debug#");
    // Instances made and removed show at the next draw, in instance order.
    CInstance* first = h.Create(res::obj_music, 0, 0);
    h.Create(res::obj_spawn_controller, 0, 0);
    g_outlined.clear();
    h.Step();
    ASSERT_EQ(g_outlined.size(), 1u);
    EXPECT_EQ(g_outlined[0], "obj_debug#obj_music#obj_spawn_controller#");
    h.OnGameThread([&] { Instance_Destroy(first); });
    g_outlined.clear();
    h.Step();
    ASSERT_EQ(g_outlined.size(), 1u);
    EXPECT_EQ(g_outlined[0], "obj_debug#obj_spawn_controller#");
    h.Key(kF6);
    h.Step();
    g_outlined.clear();
    h.Step();
    EXPECT_TRUE(g_outlined.empty());

    // S, A and F spawn nothing in this build; with debug mode set by hand they spawn at the
    // pointer.
    const struct {
      int key, object;
    } spawns[] = {{83, res::obj_zombie}, {65, res::obj_zombie_armor}, {70, res::obj_fatboy}};
    for (const auto& s : spawns) {
      h.Key(s.key);
      h.Step();
      EXPECT_TRUE(h.Instances(s.object).empty()) << s.key;
    }
    h.SetGlobal(var::debug, 1);
    h.MouseMove(300, 200);
    h.Step();
    const auto [mouseX, mouseY] = game_test::Mouse(h);
    for (const auto& s : spawns) {
      h.Key(s.key);
      h.Step();
      std::vector<CInstance*> made;
      for (CInstance* i : h.Instances(s.object))
        if (i->object_index == s.object) made.push_back(i);
      ASSERT_EQ(made.size(), 1u) << s.key;
      EXPECT_EQ(made[0]->x, mouseX);
      EXPECT_EQ(made[0]->y, mouseY);
    }
    h.SetGlobal(var::debug, 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace debug_object_test
