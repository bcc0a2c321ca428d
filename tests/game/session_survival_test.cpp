// The mission controller on the test map: the upgrade overlay's request, opening over a frozen map
// and closing; the squad's cry when it loses someone (after a blast or not); the silence at room end;
// and the mission-end watcher's win.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/effects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace session_survival_test {

namespace {

using namespace survivor_test;
using effects_test::Get;

constexpr double kX = 1000, kY = 400;  // open ground east of the squad's room

bool Exists(GameHarness& h, double id) { return Real(Builtin(h, "instance_exists", {id})) > 0.5; }
bool Active(GameHarness& h, CInstance* i) { return Exists(h, i->id); }

CInstance* Session(GameHarness& h) {
  const std::vector<CInstance*> found = h.Instances(res::obj_session_survival);
  return found.empty() ? nullptr : found[0];
}

// The survivors the map's room start placed make way for the test's own.
void ClearSquad(GameHarness& h) {
  Clear(h, res::abs_survivor);
  h.Step();
}

// Whether a tutorial hint has been asked for (the hint flags of the tutorial state).
bool HintShown(GameHarness& h, int hint) { return Real(Element(h.Global(var::tutorial_state), hint)) > 0.5; }

// A request opens its menu five steps later over a frozen map (the squad, the interface and the
// mission controller stay awake) at view 0's corner; closing takes the overlay down, forgets the
// request and wakes the map. Each class asks for its own hint, whose window opens. A request for
// no menu freezes nothing and is dropped.
TEST(SessionSurvivalTest, TheUpgradeOverlayOpensOverAFrozenMapAndCloses) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    CInstance* ui = Interface(h);
    CInstance* session = Session(h);
    ASSERT_NE(session, nullptr);
    // A mission controller made after the interface controller fills its price table.
    h.SetVar(ui, var::prices, 0);
    CInstance* second = h.Create(res::obj_session_survival, 0, 0);
    EXPECT_GT(Reals(h.Var(ui, var::prices)).size(), 0u);
    Builtin(h, "instance_destroy", {}, second);
    ClearSquad(h);
    ASSERT_FALSE(h.Instances(res::obj_door).empty());
    CInstance* door = h.Instances(res::obj_door)[0];
    const struct Case {
      int object;
      double menu;
      int controller;  // -1: no menu
      int hint;
    } cases[] = {{res::obj_medic, 2, res::obj_inventory_controller, 6},
                 {res::obj_soldier, 1, res::obj_craft_controller, 5},
                 {res::obj_engineer, 3, res::obj_skilldex_controller, 7},
                 {res::obj_soldier, 4, -1, 5},
                 {res::obj_medic, 0, -1, 6}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.menu);
      h.SetGlobal(var::tutorial_state, 0);
      CInstance* s = h.Create(c.object, kX, kY);
      h.Call(res::upgrade_initiate, {double(s->id), c.menu});
      EXPECT_EQ(Get(h, session, "alarm", 0), 5);
      EXPECT_TRUE(HintShown(h, c.hint));
      for (int other : {5, 6, 7}) EXPECT_EQ(HintShown(h, other), other == c.hint) << other;
      // The hint's window, closed at once so that the request goes on.
      const std::vector<CInstance*> windows = h.Instances(res::obj_popup_window);
      ASSERT_EQ(windows.size(), 1u);
      EXPECT_EQ(Real(h.Var(windows[0], var::type)), c.hint);
      Builtin(h, "instance_destroy", {}, windows[0]);
      h.Step(4);
      EXPECT_TRUE(Active(h, door)) << "the map runs on while the request waits";
      EXPECT_TRUE(h.Instances(res::abs_upgrade_overlay_object).empty());
      h.Step();
      if (c.controller < 0) {
        EXPECT_TRUE(Active(h, door)) << "no menu: nothing freezes";
        EXPECT_EQ(Real(h.Var(session, var::upgrade_menu)), 0);
        EXPECT_EQ(Real(h.Var(session, var::upgrade_target)), -4);
        EXPECT_EQ(Real(h.Call(res::upgrade_is_active)), 0);
      } else {
        EXPECT_FALSE(Active(h, door));
        EXPECT_TRUE(Active(h, s));
        EXPECT_TRUE(Active(h, ui));
        EXPECT_TRUE(Active(h, session));
        // The menu's controller, the survivor's paper doll and the row of navigators.
        const std::vector<CInstance*> overlay = h.Instances(c.controller);
        ASSERT_EQ(overlay.size(), 1u);
        EXPECT_EQ(h.Instances(res::obj_survivor_display).size(), 1u);
        EXPECT_EQ(h.Instances(res::obj_navigator_return).size(), 1u);
        EXPECT_EQ(overlay[0]->x, Get(h, session, "view_xview", 0));
        EXPECT_EQ(overlay[0]->y, Get(h, session, "view_yview", 0));
        EXPECT_EQ(Real(h.Call(res::upgrade_is_active)), 1);
        h.Call(res::upgrade_close);
        h.Step();
        EXPECT_EQ(Real(h.Var(session, var::upgrade_menu)), 0);
        EXPECT_EQ(Real(h.Var(session, var::upgrade_target)), -4);
        EXPECT_TRUE(h.Instances(res::abs_upgrade_overlay_object).empty());
        EXPECT_TRUE(Active(h, door));
      }
      Builtin(h, "instance_destroy", {}, s);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A fallen survivor makes a random one of those left speak: "Oh my god!" with one of three voices
// when an explosion counted more survivors than are left, else "There's too many of them". The
// explosion's count serves one reaction; the last survivor falling makes no one speak.
TEST(SessionSurvivalTest, TheSquadReactsToALoss) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    Interface(h);
    CInstance* session = Session(h);
    ASSERT_NE(session, nullptr);
    ClearSquad(h);
    SoundLog sounds;
    // The two texts of a loss (a survivor with no weapon in hand has bubbles of its own).
    const auto cries = [&] { return Bubbles(h, 48) + Bubbles(h, 49); };
    const auto voices = [] {
      return SoundLog::Count(res::snd_npc_oh_my_god_1) + SoundLog::Count(res::snd_npc_oh_my_god_2) +
             SoundLog::Count(res::snd_npc_oh_my_god_3);
    };
    const auto still = [&](double x) {
      CInstance* s = h.Create(res::obj_soldier, x, kY);
      h.SetVar(s, var::equip_current, 0);
      h.SetVar(s, var::equip_armor_type, -1);
      h.SetVar(s, var::hp, 300);
      return s;
    };

    // A barrel kills one of three: one of the two left cries out, with a voice.
    still(kX + 40);
    CInstance* a = still(kX + 200);
    CInstance* b = still(kX - 200);
    Builtin(h, "instance_destroy", {}, h.Create(res::abs_explodable, kX, kY));
    ASSERT_TRUE(h.RunUntil([&] { return cries() > 0; }, 31));
    EXPECT_EQ(h.Instances(res::abs_survivor).size(), 2u);
    ASSERT_EQ(Bubbles(h, 48), 1);
    CInstance* bubble = nullptr;
    for (CInstance* i : h.Instances(res::obj_bubble))
      if (BubbleRow(h, i) == 48) bubble = i;
    const double owner = Real(h.Var(bubble, var::parent));
    EXPECT_TRUE(owner == a->id || owner == b->id);
    EXPECT_EQ(Real(h.Var(bubble, var::deltax)), 20);
    EXPECT_EQ(Real(h.Var(bubble, var::deltay)), -20);
    EXPECT_EQ(voices(), 1);
    EXPECT_EQ(Real(h.Var(session, var::survivors_number)), -1) << "the count served its reaction";
    Clear(h, res::obj_bubble);
    h.Step();

    // Then a zombie's victim: "There's too many of them" a few steps after the death, no voice.
    h.SetVar(a, var::hp, 0);
    ASSERT_TRUE(h.RunUntil([&] { return cries() > 0; }, 4));
    EXPECT_EQ(Bubbles(h, 49), 1);
    EXPECT_EQ(Bubbles(h, 48), 0);
    EXPECT_EQ(voices(), 1);
    Clear(h, res::obj_bubble);
    h.Step();

    // The count against the survivors left, and a voice already playing.
    CInstance* c = still(kX + 200);
    const struct Case {
      double counted;
      bool playing;
      double text;
      int voices;
    } cases[] = {{3, false, 48, 1}, {2, false, 49, 0}, {1, false, 49, 0}, {-1, false, 49, 0}, {0, false, 49, 0},
                 {3, true, 48, 0}};
    for (const Case& k : cases) {
      SCOPED_TRACE(k.counted);
      const int before = voices();
      HandlerStandIn playing("rwl_Script_is_playing", k.playing ? +[](CInstance*, CInstance*, Value& r, int, Value**) -> Value& {
        r.SetReal(1);
        return r;
      }
                                                               : +[](CInstance*, CInstance*, Value& r, int, Value**) -> Value& {
                                                                   r.SetReal(0);
                                                                   return r;
                                                                 });
      h.SetVar(session, var::survivors_number, k.counted);
      h.OnGameThread([&] { session->SetAlarm(1, 1); });
      h.Step();
      EXPECT_EQ(Bubbles(h, k.text), 1);
      EXPECT_EQ(cries(), 1);
      EXPECT_EQ(voices() - before, k.voices);
      EXPECT_EQ(Real(h.Var(session, var::survivors_number)), -1);
      Clear(h, res::obj_bubble);
      h.Step();
    }

    // The last survivors fall: no one is left to speak.
    Builtin(h, "instance_destroy", {}, c);
    h.SetVar(b, var::hp, 0);
    h.Step(5);
    EXPECT_TRUE(h.Instances(res::abs_survivor).empty());
    EXPECT_EQ(cries(), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Leaving the map stops the music (the controller's label in the debug line) and the helicopter.
// The mission-end watcher's alarm 1 wins the mission: the win screen, or from the tutorial the
// campaign's first room with the run's files gone.
TEST(SessionSurvivalTest, RoomEndAndTheWin) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    ASSERT_EQ(h.Instances(res::obj_gameover).size(), 1u) << "the room start made the watcher";
    EXPECT_EQ(h.Instances(res::obj_gameover)[0]->x, 0);
    h.SetGlobal(var::debug, 1);
    Builtin(h, "audio_play_sound", {res::snd_heli, 1, 1});
    EXPECT_EQ(Real(Builtin(h, "audio_is_playing", {res::snd_heli})), 1);
    const ConsoleMark mark(h);
    CInstance* watcher = h.Instances(res::obj_gameover)[0];
    h.OnGameThread([&] { watcher->SetAlarm(1, 1); });
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::rm_win; }, 3));
    h.Step();
    EXPECT_EQ(Count(mark.Since(), "stop_music_all: m2"), 1u);
    EXPECT_EQ(Real(Builtin(h, "audio_is_playing", {res::snd_heli})), 0);
    h.SetGlobal(var::debug, 0);

    ASSERT_TRUE(h.GotoRoom(res::r_map_tutorial));

    MakeTextTable(h);
    for (const char* file : {"game_state.ini", "survivors.ini"}) {
      h.Call(res::ini_open_secure, {Str(file)});
      h.Call(res::ini_write_real_secure, {Str("game"), Str("day"), 3});
      h.Call(res::ini_close_secure);
      EXPECT_TRUE(h.ReadSecureIni(file).has_value());
    }
    watcher = h.Create(res::obj_gameover, 0, 0);
    h.OnGameThread([&] { watcher->SetAlarm(1, 1); });
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_nmap_craft; }, 3));
    const auto state = h.ReadSecureIni("game_state.ini");  // the rewards credited to the next run only
    EXPECT_TRUE(!state || state->count("[game]day") == 0);
    EXPECT_FALSE(h.ReadSecureIni("survivors.ini").has_value());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

namespace {

// The first room leaves no spawn queue and the first group of start points chosen; the survival
// maps place their controllers, the squad's start points (group 0) and the zombies' entry points,
// which are not drawn.
TEST(SessionSurvivalTest, TheMapsPlaceTheirControllersAndPoints) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    EXPECT_EQ(Real(h.Global(var::spawn_list)), -1);
    EXPECT_EQ(Real(h.Global(var::spawn_position)), 0);
    const struct Case {
      int room;
      size_t starts, entries, spawnControllers;
    } cases[] = {{res::r_map_test, 6, 14, 0}, {res::r_map_repair, 6, 22, 1}, {res::r_map_base, 6, 0, 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.room);
      ASSERT_TRUE(h.GotoRoom(c.room));
      MakeTextTable(h);
      EXPECT_EQ(h.Instances(res::obj_session_survival).size(), 1u);
      EXPECT_EQ(h.Instances(res::obj_movement_controller).size(), 1u);
      EXPECT_EQ(h.Instances(res::obj_interface_controller).size(), 1u);
      EXPECT_EQ(h.Instances(res::obj_spawn_controller).size(), c.spawnControllers);
      const std::vector<CInstance*> starts = h.Instances(res::obj_soldier_spawn);
      EXPECT_EQ(starts.size(), c.starts);
      for (CInstance* s : starts) EXPECT_EQ(Real(h.Var(s, var::type_index)), 0);
      const std::vector<CInstance*> entries = h.Instances(res::obj_zombie_spawn);
      EXPECT_EQ(entries.size(), c.entries);
      for (CInstance* e : entries) EXPECT_EQ(effects_test::Get(h, e, "visible"), 0);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace session_survival_test
