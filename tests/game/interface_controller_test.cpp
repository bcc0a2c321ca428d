// The mission interface's controller on the test map: the view it moves, the highlights' fade,
// the hover state by what lies near the centre of the cell under the mouse, the digit keys, the
// clicks on the HUD and the map, the pause toggle and the debug keys, and the three freezes with
// the instances each puts to sleep and wakes again.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/game/effects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace interface_controller_test {

namespace {

using namespace survivor_test;
using effects_test::Get;
using effects_test::Set;

constexpr double kNoone = -4;
constexpr int kOtherEvents = 7, kKeyPressEvents = 9;

bool Active(GameHarness& h, CInstance* i) { return Real(Builtin(h, "instance_exists", {double(i->id)})) > 0.5; }

void Place(GameHarness& h, CInstance* i, double x, double y) {
  h.OnGameThread([&] { i->SetPosition(float(x), float(y)); });
}

struct Hover {
  double type, target, x, y;
};
Hover HoverState(GameHarness& h, CInstance* ui) {
  return {Real(h.Var(ui, var::cursor_type)), Real(h.Var(ui, var::cursor_target)), Real(h.Var(ui, var::cursor_x)),
          Real(h.Var(ui, var::cursor_y))};
}

// The centre of the 44-pixel cell holding a room point.
double Centre(double v) { return std::floor(v / 44) * 44 + 22; }

TEST(InterfaceControllerTest, TheViewMovesForTheStripAndHighlightsFadeEveryBeginStep) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    ASSERT_EQ(h.Instances(res::obj_interface_controller).size(), 1u);
    CInstance* ui = Interface(h);
    EXPECT_EQ(Get(h, nullptr, "view_xview", 0), -291);
    EXPECT_EQ(ui->x, -291);
    EXPECT_EQ(ui->y, 43) << "the view's corner";
    EXPECT_EQ(Reals(h.Var(ui, var::cursor_image)),
              (std::vector<double>{res::spr_cursor_default, res::spr_cursor_select, res::spr_cursor_move, res::spr_cursor_attack}));
    EXPECT_EQ(Real(h.Var(ui, var::resource_effect_speed)), 0.05);
    EXPECT_EQ(Text(h.Var(ui, var::enc_window_result_text)), "");
    EXPECT_EQ(Reals(h.Var(ui, var::resource)), (std::vector<double>{20, 0, 0, 0, 0, 0}));

    // A highlight reads 0.95 after one begin step and 0 after twenty, never below; an upgrade menu
    // stops the hover state but not the fade.
    h.Call(res::interface_add_resource, {3, 1});
    h.Step();
    EXPECT_DOUBLE_EQ(Reals(h.Var(ui, var::resource_alpha))[3], 0.95);
    CInstance* session = h.Instances(res::obj_session_survival).at(0);
    h.SetVar(session, var::upgrade_menu, 2);
    h.SetVar(ui, var::cursor_type, 3);
    const double frame = Real(h.Var(ui, var::cursor_index));
    h.Step(18);
    EXPECT_NEAR(Reals(h.Var(ui, var::resource_alpha))[3], 0.05, 1e-9);
    EXPECT_EQ(Real(h.Var(ui, var::cursor_type)), 3);
    EXPECT_EQ(Real(h.Var(ui, var::cursor_index)), frame);
    h.Step();
    EXPECT_NEAR(Reals(h.Var(ui, var::resource_alpha))[3], 0, 1e-9);
    h.Step(3);
    EXPECT_EQ(Reals(h.Var(ui, var::resource_alpha)), (std::vector<double>(6, 0)));
    h.SetVar(session, var::upgrade_menu, 0);
    h.Step();
    EXPECT_EQ(Real(h.Var(ui, var::cursor_index)), frame + 0.5);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(InterfaceControllerTest, TheHoverStateByWhatLiesNearTheCellCentre) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* ui = Interface(h);
    CInstance* wall = nullptr;
    for (CInstance* w : h.Instances(res::obj_wall))
      if (w->x == 44 && w->y == 264) wall = w;  // the office's north wall starts at cell (1, 6)
    ASSERT_NE(wall, nullptr);
    CInstance* soldier = h.Create(res::obj_soldier, 814, 66);
    CInstance* medic = h.Create(res::obj_medic, 814, 110);
    CInstance* zombie = h.Create(res::obj_zombie, 100, 700);
    CInstance* npc = h.Create(res::abs_npc, 100, 700);
    CInstance* stranger = h.Create(res::obj_soldier_encounter, 100, 700);
    CInstance* barrel = h.Create(res::abs_explodable, 946, 550);
    CInstance* crate = h.Create(res::obj_ammo_crate, 946, 638);
    CInstance* skip = h.Create(res::obj_tutorial_button_skip, 100, 700);
    Set(h, skip, "sprite_index", res::spr_empty);  // 32 x 32 from its origin
    for (CInstance* mover : {zombie, npc, stranger}) h.SetVar(mover, var::can_move, 0);

    struct Case {
      const char* what;
      std::function<void()> arrange;
      int mx, my;
      double type;
      CInstance* target;
      CInstance* snap;  // the character the cursor stands on, if any
    };
    h.SetVar(stranger, var::is_friendly, 1);
    // The stand-in stranger lacks what a squad member's search for enemies reads of a hostile one:
    // the squad sleeps while a hostile stranger is about.
    const auto squadSleeps = [&] { Builtin(h, "instance_deactivate_object", {res::abs_survivor}); };
    const auto away = [&] {
      Builtin(h, "instance_activate_object", {res::abs_survivor});
      h.SetVar(stranger, var::is_friendly, 1);
      for (CInstance* i : {zombie, npc, stranger, skip}) Place(h, i, 100, 700);
      Select(h, soldier);
      h.SetVar(crate, var::disabled, 0);
    };
    const std::vector<Case> cases = {
        {"the strip", away, -100, 300, 0, nullptr, nullptr},
        {"open ground", away, 900, 300, 2, nullptr, nullptr},
        {"a wall", away, 52, 272, 0, wall, nullptr},
        {"a survivor", away, 820, 70, 1, soldier, soldier},
        {"a zombie 18 pixels from the centre, the mouse at the cell's far corner",
         [&] { away(), Place(h, zombie, 858 + 18, 242); }, 837, 221, 3, zombie, zombie},
        {"a zombie 18.5 pixels away", [&] { away(), Place(h, zombie, 858 + 18.5, 242); }, 837, 221, 2, nullptr, nullptr},
        {"a non-player character is never a target", [&] { away(), Place(h, npc, 858, 242); }, 858, 242, 2, nullptr, nullptr},
        {"a friendly stranger", [&] { away(), Place(h, stranger, 858, 242), h.SetVar(stranger, var::is_friendly, 1); },
         858, 242, 0, stranger, stranger},
        {"a hostile stranger",
         [&] { away(), squadSleeps(), Place(h, stranger, 858, 242), h.SetVar(stranger, var::is_friendly, 0); },
         858, 242, 3, stranger, stranger},
        {"a barrel with a soldier selected", away, 946, 550, 3, barrel, nullptr},
        {"a barrel with a medic selected", [&] { away(), Select(h, medic); }, 946, 550, 0, barrel, nullptr},
        {"a crate", away, 946, 638, 1, crate, nullptr},
        {"a disabled crate", [&] { away(), h.SetVar(crate, var::disabled, 1); }, 946, 638, 2, crate, nullptr},
        {"the skip button over a zombie", [&] { away(), Place(h, zombie, 858, 242), Place(h, skip, 840, 230); },
         858, 242, 0, nullptr, zombie},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      c.arrange();
      const auto [mx, my] = h.MoveMouse(c.mx, c.my);
      ASSERT_EQ(Centre(mx), Centre(c.mx)) << mx;
      ASSERT_EQ(Centre(my), Centre(c.my)) << my;
      const double sx = c.snap ? c.snap->x : mx, sy = c.snap ? c.snap->y : my;
      h.Step();
      const Hover hover = HoverState(h, ui);
      EXPECT_EQ(hover.type, c.type);
      EXPECT_EQ(hover.target, c.target ? c.target->id : kNoone);
      EXPECT_EQ(hover.x, sx);
      EXPECT_EQ(hover.y, sy);
    }

    // The mouse exactly at room x 0 is over the strip.
    const auto [x0, y0] = h.MoveMouse(0, 300);
    ASSERT_EQ(x0, 0);
    h.Step();
    EXPECT_EQ(HoverState(h, ui).type, 0);
    EXPECT_EQ(HoverState(h, ui).target, kNoone);
    EXPECT_EQ(HoverState(h, ui).y, y0);

    // Under an upgrade menu the hover state keeps its values wherever the mouse goes.
    h.SetVar(h.Instances(res::obj_session_survival).at(0), var::upgrade_menu, 1);
    h.MoveMouse(820, 70);
    h.Step();
    EXPECT_EQ(HoverState(h, ui).type, 0);
    EXPECT_EQ(HoverState(h, ui).x, 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The strip stands at the view's corner: on the test map the view shows the room from y 43.
constexpr int kTop = 43;

// Survivors numbered in the instance order of the squad.
std::vector<CInstance*> Squad(GameHarness& h, int n) {
  const double cells[][2] = {{814, 66}, {858, 66}, {902, 66}, {946, 66}};
  for (int i = 0; i < n; ++i) h.Create(i == 2 ? res::obj_medic : res::obj_soldier, cells[i][0], cells[i][1]);
  return h.Instances(res::abs_survivor);
}

TEST(InterfaceControllerTest, DigitKeysAndClicksSelectOpenMenusAndSwitchWeapons) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    game_test::MarkHintsSeen(h);  // no hint window freezes the map
    CInstance* ui = Interface(h);
    CInstance* session = h.Instances(res::obj_session_survival).at(0);
    const std::vector<CInstance*> squad = Squad(h, 4);
    ASSERT_EQ(squad.size(), 4u);
    const auto selected = [&] { return Real(h.Var(ui, var::soldier_selected)); };

    // Digit key 1 with a disabled first survivor selects nobody; 2 selects the second; two keys in
    // one step leave the later survivor selected.
    h.SetVar(squad[0], var::disabled, 1);
    h.Key('1');
    h.Step();
    EXPECT_EQ(selected(), kNoone);
    h.Key('2');
    h.Step();
    EXPECT_EQ(selected(), squad[1]->id);
    h.Key('4');
    h.Key('3');
    h.Step();
    EXPECT_EQ(selected(), squad[3]->id);

    // The squad list: entry 3 is the first cell of the second row; a disabled entry is not taken;
    // on the border between the first two entries the second wins.
    const struct {
      int x, y;
      bool firstDisabled;
      double selects;
    } clicks[] = {{-270, kTop + 390, true, double(squad[3]->id)}, {-50, kTop + 330, true, double(squad[2]->id)},
                  {-270, kTop + 330, true, double(squad[2]->id)}, {-186, kTop + 330, false, double(squad[1]->id)},
                  {-188, kTop + 330, false, double(squad[0]->id)}};
    for (const auto& c : clicks) {
      h.SetVar(squad[0], var::disabled, c.firstDisabled ? 1 : 0);
      const auto at = h.MoveMouse(c.x, c.y);
      ASSERT_EQ(at, std::make_pair(c.x, c.y));
      h.Click();
      h.Step();
      EXPECT_EQ(selected(), c.selects) << c.x << ", " << c.y;
    }
    // On the map: a disabled survivor is not taken, an enabled one is.
    h.SetVar(squad[0], var::disabled, 1);
    Select(h, squad[1]);
    for (CInstance* target : {squad[0], squad[2]}) {
      h.MoveMouse(int(target->x), int(target->y));
      h.Click();
      h.Step();
      EXPECT_EQ(selected(), target == squad[0] ? double(squad[1]->id) : double(squad[2]->id));
    }
    // The portrait: skills for a pending level-up, then the inventory; the tutorial's survivor
    // first when it has one.
    const auto portrait = [&] {
      h.MoveMouse(-200, kTop + 170);
      h.Click();
      h.Step();
      const std::vector<double> menu = {Real(h.Var(session, var::upgrade_target)), Real(h.Var(session, var::upgrade_menu))};
      h.SetVar(session, var::upgrade_menu, 0);
      return menu;
    };
    h.SetVar(squad[2], var::level_up_alert, 1);
    EXPECT_EQ(portrait(), (std::vector<double>{double(squad[2]->id), 3}));
    EXPECT_EQ(Real(h.Var(squad[2], var::level_up_alert)), 0);
    EXPECT_EQ(portrait(), (std::vector<double>{double(squad[2]->id), 2}));
    h.SetGlobal(var::tut_levelup_id, double(squad[3]->id));
    EXPECT_EQ(portrait(), (std::vector<double>{double(squad[3]->id), 2}));
    EXPECT_EQ(selected(), squad[3]->id);
    EXPECT_EQ(Real(h.Global(var::tut_levelup_id)), kNoone);
    // Under an upgrade menu a click does nothing at all.
    h.SetVar(session, var::upgrade_menu, 2);
    h.MoveMouse(-50, kTop + 330);
    h.Click();
    h.Step();
    EXPECT_EQ(selected(), squad[3]->id);
    h.SetVar(session, var::upgrade_menu, 0);

    // The weapon slots: each takes its weapon in hand and its poses; an empty slot does nothing.
    CInstance* s = nullptr;
    for (CInstance* i : squad)
      if (i != squad[0] && i->object_index == res::obj_soldier) s = i;
    ASSERT_NE(s, nullptr);
    Select(h, s);
    h.SetVar(s, var::equip_primary_type, 2);
    h.SetVar(s, var::equip_primary, 0);
    h.SetVar(s, var::equip_secondary_type, 1);
    h.SetVar(s, var::equip_secondary, 0);
    h.SetVar(s, var::equip_current, 2);
    const auto slot = [&](int x) {
      h.MoveMouse(x, kTop + 150);
      h.Click();
      h.Step();
      return std::make_pair(Real(h.Var(s, var::equip_current)), Real(h.Var(s, var::avatar_stand)));
    };
    const auto primary = slot(-100);
    EXPECT_EQ(primary.first, 1);
    const auto secondary = slot(-50);
    EXPECT_EQ(secondary.first, 2);
    EXPECT_NE(primary.second, secondary.second) << "the poses follow the weapon in hand";
    h.SetVar(s, var::equip_primary, -1);
    EXPECT_EQ(slot(-100), secondary);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(InterfaceControllerTest, KeysPauseResumeAndRequestEncounters) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* ui = Interface(h);
    const auto pauses = [&] { return h.Instances(res::obj_pause).size(); };
    // Space twice within two steps starts the pause once; Space again ends it.
    h.Key(' ');
    h.Step();
    EXPECT_EQ(ui->GetAlarm(0), 2);
    EXPECT_EQ(Real(h.Global(var::interface_nocursors)), 1);
    h.Key(' ');
    h.Step(3);
    EXPECT_EQ(pauses(), 1u);
    h.Key(27);  // Escape acts as Space
    h.Step(2);
    EXPECT_EQ(pauses(), 0u);

    // The '0' keys need debug mode; the request is dropped while one is pending or paused.
    for (const int key : {int('0'), 96}) {
      h.Key(key);
      h.Step();
      EXPECT_EQ(ui->GetAlarm(1), -1) << key;
    }
    h.SetGlobal(var::debug, 1);
    h.Key(96);
    h.Step();
    EXPECT_EQ(ui->GetAlarm(1), 2);
    h.Step();
    Builtin(h, "event_perform", {kOtherEvents, 10}, ui);
    EXPECT_EQ(ui->GetAlarm(1), 1) << "a pending request is not renewed";
    ASSERT_TRUE(h.RunUntil([&] { return !h.Instances(res::obj_window_encounters).empty(); }, 3));
    // Escape with the window open does nothing.
    h.Key(27);
    h.Step(3);
    EXPECT_EQ(pauses(), 0u);
    for (CInstance* w : h.Instances(res::obj_window_encounters)) Builtin(h, "instance_destroy", {}, w);
    h.Step();
    ASSERT_TRUE(Active(h, ui));
    h.Key(' ');
    h.Step(3);
    ASSERT_EQ(pauses(), 1u);
    Builtin(h, "event_perform", {kOtherEvents, 10}, ui);
    EXPECT_EQ(ui->GetAlarm(1), -1) << "no encounter during a pause";
    h.Key(' ');
    h.Step();
    h.SetGlobal(var::debug, 0);

    // Page Up draws a merchant offer only in debug mode.
    static int offers;
    offers = 0;
    HandlerStandIn merchant("rwl_Script_enc_get_merchant_offer", [](CInstance*, CInstance*, Value& result, int, Value**) -> Value& {
      ++offers;
      return result;
    });
    Builtin(h, "event_perform", {kKeyPressEvents, 33}, ui);
    EXPECT_EQ(offers, 0);
    h.SetGlobal(var::debug, 1);
    Builtin(h, "event_perform", {kKeyPressEvents, 33}, ui);
    EXPECT_EQ(offers, 1);
    h.SetGlobal(var::debug, 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The controller sleeps inside the alarm that opens an encounter dialog; once the dialog is
// closed (by Escape) the next request for an encounter, made in the step right after, or by the
// spawn controller's alarm in that step, is served: nothing is left pending.
TEST(InterfaceControllerTest, AnEncounterRequestedRightAfterADialogClosesIsServed) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* ui = Interface(h);
    const auto windows = [&] { return h.Instances(res::obj_window_encounters).size(); };
    for (bool bySpawner : {false, true}) {
      SCOPED_TRACE(bySpawner ? "the spawn controller's alarm" : "a request between steps");
      Builtin(h, "event_perform", {kOtherEvents, 10}, ui);
      ASSERT_TRUE(h.RunUntil([&] { return windows() == 1; }, 3));
      ASSERT_FALSE(Active(h, ui));
      h.Key(27);
      h.Step();
      ASSERT_EQ(windows(), 0u);
      ASSERT_TRUE(Active(h, ui));
      EXPECT_EQ(ui->GetAlarm(1), -1) << "nothing pending once the dialog is gone";
      if (bySpawner) {
        CInstance* spawner = h.Create(res::obj_spawn_controller, 0, 0);
        ASSERT_TRUE(spawner);
        Set(h, spawner, "alarm", 1, 1);
      } else {
        Builtin(h, "event_perform", {kOtherEvents, 10}, ui);
        EXPECT_EQ(ui->GetAlarm(1), 2);
      }
      EXPECT_TRUE(h.RunUntil([&] { return windows() == 1; }, 4));
      for (CInstance* w : h.Instances(res::obj_window_encounters)) Builtin(h, "instance_destroy", {}, w);
      h.Step(2);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(InterfaceControllerTest, FreezesPutTheirOwnInstancesToSleepAndWakeExactlyThose) {
  // Drawn only from the frame read to the pause's photograph of it.
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    effects_test::WithoutDarkness(h);
    CInstance* ui = Interface(h);
    CInstance* awake = h.Create(res::obj_soldier, 814, 66);
    CInstance* asleep = h.Create(res::obj_soldier, 858, 66);  // held by some other freeze
    CInstance* picture = h.Create(res::abs_explodable, 850, 400);
    Builtin(h, "instance_deactivate_object", {double(asleep->id)});
    h.MoveMouse(900, 400);
    h.Step();
    h.DrawFramesFromNow();
    h.Step();
    const res::Probe& drum = res::probe::spr_explodable;  // the barrel's art note, on its drum
    const uint32_t corner = h.Pixel(850 - 18 + drum.x, 400 - 17 + drum.y);
    EXPECT_EQ(corner, game_test::ProbePixel(drum));

    // The pause: everything but the controller (and the debug object) sleeps under the screen,
    // which keeps a photograph of the view.
    h.SetGlobal(var::debug, 1);
    const size_t mark = h.Console().size();
    h.Key(' ');
    ASSERT_TRUE(h.RunUntil([&] { return !h.Instances(res::obj_pause).empty(); }, 4));
    h.SetGlobal(var::debug, 0);
    EXPECT_NE(ConsoleSince(h, mark).find("[instance_deactivate_all] deact 2\n"), std::string::npos);
    CInstance* pause = h.Instances(res::obj_pause).at(0);
    EXPECT_TRUE(Active(h, ui));
    EXPECT_FALSE(Active(h, awake));
    EXPECT_FALSE(Active(h, picture));
    EXPECT_TRUE(Real(Builtin(h, "instance_exists", {res::obj_debug})) > 0.5);
    EXPECT_EQ(Real(h.Var(pause, var::over)), 0);
    EXPECT_EQ(Real(h.Global(var::interface_nocursors)), 0);
    EXPECT_EQ(Real(h.Var(ui, var::ist)), pause->id);
    const GameValue sur = h.Var(pause, var::sur);
    EXPECT_EQ(Real(Builtin(h, "surface_get_width", {sur})), 1280);
    EXPECT_EQ(Real(Builtin(h, "surface_get_height", {sur})), 688);
    const double bgr = Real(Builtin(h, "surface_getpixel", {sur, 850 - 18 + drum.x + 291, 400 - 17 + drum.y - kTop}));  // in view pixels
    EXPECT_EQ(0xFF000000u | (uint32_t(bgr) >> 16 & 0xFF) | (uint32_t(bgr) & 0xFF00) | (uint32_t(bgr) & 0xFF) << 16, corner);
    h.DiscardFramesFromNow();
    // The end wakes what the pause put to sleep, not what another freeze holds.
    h.Key(' ');
    h.Step();
    EXPECT_TRUE(h.Instances(res::obj_pause).empty());
    EXPECT_TRUE(Active(h, awake));
    EXPECT_TRUE(Active(h, picture));
    EXPECT_FALSE(Active(h, asleep));

    // Encounters over seeded runs: the kind drawn, the controller asleep with the rest while the
    // window is open, the offer handed over; the window's end wakes exactly what slept.
    const auto encounter = [&] {
      Builtin(h, "event_perform", {kOtherEvents, 10}, ui);
      EXPECT_TRUE(h.RunUntil([&] { return !h.Instances(res::obj_window_encounters).empty(); }, 3));
      CInstance* w = h.Instances(res::obj_window_encounters).at(0);
      EXPECT_FALSE(Active(h, ui));
      EXPECT_FALSE(Active(h, awake));
      EXPECT_EQ(Real(Builtin(h, "instance_number", {res::abs_survivor})), 0);
      const double kind = Real(h.Var(w, var::type));
      const GameValue offer = h.Var(w, var::offer);
      EXPECT_EQ(offer->arr, h.Global(var::merchant_offer)->arr);
      EXPECT_EQ(offer->arr, h.Var(w, var::over)->arr);
      EXPECT_EQ(Real(h.Call(res::interface_get_resource, {0})), 0) << "the scripts find no controller";
      Builtin(h, "instance_destroy", {}, w);
      h.Step();
      EXPECT_TRUE(Active(h, ui));
      EXPECT_TRUE(Active(h, awake));
      EXPECT_FALSE(Active(h, asleep));
      return kind;
    };
    std::set<double> kinds;
    CInstance* stranger = h.Create(res::obj_soldier_encounter, 100, 700);
    h.SetVar(stranger, var::can_move, 0);
    h.SetVar(stranger, var::is_friendly, 1);  // a hostile stand-in stranger is no fit enemy for the squad
    for (int run = 0; run < 24; ++run) kinds.insert(encounter());
    EXPECT_EQ(kinds.count(3), 0u) << "no raiders while a stranger is on the map";
    EXPECT_GE(kinds.size(), 3u);
    Builtin(h, "instance_destroy", {}, stranger);
    for (int i = 0; i < 6; ++i) h.Call(res::interface_set_resource, {double(i), 0});
    kinds.clear();
    for (int run = 0; run < 24; ++run) kinds.insert(encounter());
    EXPECT_EQ(kinds.count(4), 0u) << "no merchant for a squad holding nothing";
    EXPECT_GE(kinds.size(), 3u);

    // A result message: its own window without an offer.
    h.SetVar(ui, var::enc_window_result_text, Str("Raiders left"));
    Set(h, ui, "alarm", 4, 2);
    ASSERT_TRUE(h.RunUntil([&] { return !h.Instances(res::obj_window_encounters).empty(); }, 5));
    CInstance* w = h.Instances(res::obj_window_encounters).at(0);
    EXPECT_EQ(Real(h.Var(w, var::type)), -1);
    EXPECT_EQ(Real(h.Var(w, var::state)), 1);
    EXPECT_EQ(Text(h.Var(w, var::result_text)), "Raiders left");
    EXPECT_EQ(Real(h.Var(w, var::over)), -1);  // no offers: the window's own default
    EXPECT_FALSE(Active(h, ui));
    Builtin(h, "instance_destroy", {}, w);
    h.Step();
    EXPECT_TRUE(Active(h, ui));
    EXPECT_FALSE(Active(h, asleep));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace interface_controller_test
