// The mission HUD the interface controller draws each frame, call by call against the layout:
// the status bars of zombies, squad members, strangers and non-player characters in that order
// (fills unrounded but for the work bar, the poisoned frame for survivors and strangers only, no
// fill where the full value is 0), the selected survivor's ring and hotkey number, infection
// countdowns, work times by target, the strip, the resource grid and its amounts, and the HUD
// pointer; and the strip as the frame shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/game/draw_text_form.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace hud_test {

namespace {

using namespace survivor_test;
using game_test::Describe;
using game_test::TextState;

constexpr double kWhite = 16777215;
constexpr double kX0 = -291, kY0 = 43;  // the strip's corner on the test map (its view shows it from y 43)

std::string Sprite(double sprite, double frame, double x, double y) { return Describe("draw_sprite", {sprite, frame, x, y}); }
std::string Part(double frame, double width, double x, double y) {
  return Describe("draw_sprite_part", {res::spr_bar, frame, 0, 0, width, 6, x, y});
}
// A unit's bar on its row: the empty bar, and the fill when given.
void Bar(std::vector<std::string>& want, double x, double y, double row, double frame = -1, double width = 0) {
  want.push_back(Sprite(res::spr_bar, 0, x - 19, y + row));
  if (frame >= 0) want.push_back(Part(frame, width, x - 14, y + row));
}
void Countdown(std::vector<std::string>& want, double x, double y, const std::string& seconds) {
  want.push_back(Sprite(res::spr_buff_infection, 0, x, y - 54));
  want.push_back(Describe("draw_text", {x + 18, y - 50, seconds}, TextState(res::font_ocr16, 0, 1, 188 + 138 * 256 + 4 * 65536)));
}

CInstance* Unit(GameHarness& h, int object, double x, double y, double hp, int fullSlot, double full) {
  CInstance* u = h.Create(object, x, y);
  EXPECT_TRUE(u) << object;
  h.SetVar(u, var::hp, hp);
  h.SetVar(u, fullSlot, full);
  return u;
}

// Everything the controller drew before its strip.
std::vector<std::string> BeforeStrip(const std::vector<std::string>& drawn) {
  std::vector<std::string> before;
  for (const std::string& d : drawn) {
    if (d == Sprite(res::spr_hud_main, -1, kX0, kY0)) return before;
    before.push_back(d);
  }
  ADD_FAILURE() << "no strip";
  return before;
}

// The test map emptied of every actor, stepped once: its interface controller (none when the
// room could not be entered).
CInstance* EmptyMap(GameHarness& h, bool withoutMissionEnd) {
  if (!h.GotoRoom(res::r_map_test)) return nullptr;
  if (withoutMissionEnd) game_test::WithoutMissionEnd(h);
  for (int object : {res::abs_zombie, res::abs_survivor, res::abs_npc, res::obj_soldier_encounter}) Clear(h, object);
  h.Step();
  return Interface(h);
}

TEST(HudTest, BarsRingCountdownsAndWorkInTheirPasses) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // The actors hold still: their own steps would move, heal and pose them.
    HandlerStandIn survivors("rwl_Object_abs_survivor_Step_0", [](CInstance*, CInstance*) {});
    ASSERT_TRUE(survivors.Found());
    CInstance* ui = EmptyMap(h, false);
    ASSERT_TRUE(ui);

    CInstance* z1 = Unit(h, res::obj_zombie, 700, 150, 50, var::hp_, 100);
    CInstance* z2 = Unit(h, res::obj_zombie, 800, 150, 10, var::hp_, 0);
    CInstance* z3 = Unit(h, res::obj_zombie, 900, 150, 80, var::hp_, 100);
    CInstance* z4 = Unit(h, res::obj_zombie, 1000, 150, 100, var::hp_, 100);
    for (CInstance* z : {z1, z2, z3, z4}) HoldStill(h, z);
    h.Step();  // a zombie takes its statistics in its first step
    for (const auto& [z, hp, full] : {std::tuple{z1, 50, 100}, std::tuple{z2, 10, 0}, std::tuple{z3, 80, 100}}) {
      h.SetVar(z, var::hp, hp);
      h.SetVar(z, var::hp_, full);
    }
    // Armor mends a zombie's health at once: only the one at full health keeps it.
    h.SetVar(z1, var::armor, 0);
    h.SetVar(z2, var::armor, 0);
    h.SetVar(z3, var::armor, -5);
    h.SetVar(z4, var::armor, 100);
    h.SetVar(z3, var::is_poisoned, 1);  // zombies never show the poisoned fill

    CInstance* window = h.Instances(res::obj_window).at(0);
    CInstance* turret = h.Create(res::obj_turret, 1000, 600);
    CInstance* crate = h.Create(res::obj_ammo_crate, 1000, 500);
    ASSERT_TRUE(turret && crate);
    for (CInstance* t : {window, turret, crate}) h.SetVar(t, var::interaction_length, 120);

    CInstance* s0 = Unit(h, res::obj_soldier, 450, 300, 60, var::my_hp, 120);
    CInstance* s1 = Unit(h, res::obj_medic, 450, 400, 50, var::my_hp, 100);
    CInstance* s2 = Unit(h, res::obj_engineer, 550, 300, 0, var::my_hp, 100);
    CInstance* s3 = Unit(h, res::obj_soldier, 550, 400, 40, var::my_hp, 0);
    CInstance* s4 = Unit(h, res::obj_soldier, 650, 400, 40, var::my_hp, 80);
    // A stranger works out its own full health (100) every step.
    CInstance* stranger = Unit(h, res::obj_soldier_encounter, 800, 300, 50, var::my_hp, 100);
    CInstance* npc = Unit(h, res::abs_npc, 900, 300, 20, var::max_hit_points, 40);
    ASSERT_TRUE(s0 && s1 && s2 && s3 && s4 && stranger && npc);
    HoldStill(h, stranger);
    HoldStill(h, npc);
    for (CInstance* s : {s0, s1, s2, s3, s4}) {
      h.SetVar(s, var::is_poisoned, 0);
      h.SetVar(s, var::is_infection, 0);
      h.SetVar(s, var::interaction_target, -4);
      h.SetVar(s, var::equip_armor_type, -1);
    }
    Select(h, s0);
    h.SetVar(s0, var::is_poisoned, 1);
    h.SetVar(s0, var::equip_armor_type, 0);
    h.SetVar(s0, var::equip_armor_durability, 10);
    h.SetVar(s0, var::is_infection, 1);
    effects_test::Set(h, s0, "alarm", 60, 1);
    h.SetVar(s1, var::equip_armor_type, 1);  // a medic shows no armor bar
    h.SetVar(s1, var::is_infection, 1);
    effects_test::Set(h, s1, "alarm", -1, 1);
    h.SetVar(stranger, var::is_poisoned, 1);
    h.SetVar(stranger, var::equip_armor_type, 2);
    h.SetVar(stranger, var::equip_armor_durability, 5);
    h.SetVar(stranger, var::is_infection, 1);
    effects_test::Set(h, stranger, "alarm", 95, 1);
    // Work: the medic at the window (carpentry 2), the engineer at the turret (building 10: no
    // time at all), a soldier at the crate (looting 1 and the looting bonus), a soldier at the
    // turret (no engineer's skill).
    const auto atWork = [&](CInstance* s, CInstance* target, double progress) {
      h.SetVar(s, var::interaction_target, double(target->id));
      h.SetVar(s, var::interaction_progress, progress);
      effects_test::Set(h, s, "sprite_index", Real(h.Var(s, var::avatar_work)));
    };
    atWork(s1, window, 10);
    h.SetVar(s1, var::attribute, Array2D({{0, 0, 0, 0, 2}}));
    atWork(s2, turret, 50);
    GameValue bonus = Array2D({std::vector<double>(12, 0)});
    h.OnGameThread([&] { VariableRef(&*bonus).SetElement(9, 10); });
    h.SetVar(s2, var::attribute_bonus, bonus);
    atWork(s3, crate, 5);
    h.SetVar(s3, var::attribute, Array2D({{0, 0, 0, 1, 0}}));
    h.SetVar(s3, var::bonus_looting, 1);
    atWork(s4, turret, 3);
    h.SetVar(s4, var::attribute_bonus, bonus);

    effects_test::Set(h, nullptr, "room_speed", 30);
    game_test::DrawLog log;
    h.Step();
    ASSERT_EQ(h.Instances(res::abs_survivor), (std::vector<CInstance*>{s0, s1, s2, s3, s4}));

    // What each unit held when it was drawn (survivors stand on their cell's centre, zombies keep
    // their own health and armor up to date).
    const auto at = [&](CInstance* u) { return std::pair{double(u->x), double(u->y)}; };
    const auto value = [&](CInstance* u, int slot) { return Real(h.Var(u, slot)); };
    std::vector<std::string> want;
    for (CInstance* z : {z1, z2, z3, z4}) {
      const auto [x, y] = at(z);
      const double hp = value(z, var::hp), full = value(z, var::hp_), armor = value(z, var::armor);
      Bar(want, x, y, -32, hp > 0 && full > 0 ? 2 : -1, 29 * hp / full);
      if (armor > 0) Bar(want, x, y, -25, 1, armor / 200 * 29);
    }
    ASSERT_EQ(value(z1, var::hp), 50);
    ASSERT_EQ(value(z2, var::hp_), 0);
    ASSERT_GT(value(z4, var::armor), 0);
    // The selected soldier: ring, its number, then poisoned health, armor and infection (alarm 1
    // at 59 after the step: 59 div 30 + 1).
    const auto [x0, y0] = at(s0);
    want.push_back(Sprite(res::spr_selector, -1, x0, y0));
    want.push_back(Describe("draw_text", {x0 - 20, y0 - 13, "1"}, TextState(res::font_ocr_8, 1, 1, 255 + 215 * 256 + 121 * 65536)));
    Bar(want, x0, y0, -32, 4, 29 * 60.0 / 120);
    Bar(want, x0, y0, -25, 1, 29 * 10 / Real(h.Call(res::armor_get_durability, {0})));
    ASSERT_EQ(effects_test::Get(h, s0, "alarm", 1), 59);
    Countdown(want, x0, y0, "2");
    const auto [x1, y1] = at(s1);
    Bar(want, x1, y1, -32, 2, 29 * 50.0 / 100);
    Countdown(want, x1, y1, "1");
    Bar(want, x1, y1, -39, 3, std::floor(29 * 10 / (120 * (1 - 0.1 * 2))));
    const auto [x2, y2] = at(s2);
    Bar(want, x2, y2, -32);
    Bar(want, x2, y2, -39);  // no time: the empty bar alone
    const auto [x3, y3] = at(s3);
    Bar(want, x3, y3, -32);
    Bar(want, x3, y3, -39, 3, std::floor(29 * 5 / (120 * (1 - 0.1) * 0.75)));
    const auto [x4, y4] = at(s4);
    Bar(want, x4, y4, -32, 2, 29 * 40.0 / 80);
    Bar(want, x4, y4, -39);  // 29 x 3 / 120 is under a whole pixel: the empty bar alone
    const auto [xs, ys] = at(stranger);
    Bar(want, xs, ys, -32, 4, 29 * 50.0 / 100);
    Bar(want, xs, ys, -25, 1, 29 * 5 / Real(h.Call(res::armor_get_durability, {2})));
    Countdown(want, xs, ys, "4");
    const auto [xn, yn] = at(npc);
    Bar(want, xn, yn, -32, 2, 29 * 20.0 / 40);
    EXPECT_EQ(BeforeStrip(game_test::Drawn(log, ui)), want);

    // The ring is drawn at alpha 0.8 and its number too; what follows at 1, in black.
    const std::vector<game_test::DrawCall> calls = log.Of(ui);
    size_t ring = 0;
    while (ring < calls.size() && calls[ring].Number(0) != res::spr_selector) ++ring;
    ASSERT_LT(ring + 2, calls.size());
    EXPECT_NEAR(calls[ring].alpha, 0.8, 1e-6);
    EXPECT_NEAR(calls[ring + 1].alpha, 0.8, 1e-6);
    EXPECT_EQ(calls[ring + 2].alpha, 1);

    // The second member shows "2" when selected, whatever its class.
    Select(h, s1);
    log.Clear();
    h.Step();
    const std::vector<std::string> second = BeforeStrip(game_test::Drawn(log, ui));
    size_t found = 0;
    while (found < second.size() && second[found] != Sprite(res::spr_selector, -1, x1, y1)) ++found;
    ASSERT_LT(found + 1, second.size());
    EXPECT_EQ(second[found + 1],
              Describe("draw_text", {x1 - 20, y1 - 13, "2"}, TextState(res::font_ocr_8, 1, 1, 255 + 215 * 256 + 121 * 65536)));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A unit's bars stand where its x and y variables put them, whatever its place: over many
// places, fractional ones among them, each empty health bar at (x - 19, y - 32) as the built-in
// variables read them.
TEST(HudTest, BarsStandWhereTheUnitsVariablesPutThem) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* ui = EmptyMap(h, true);
    ASSERT_TRUE(ui);
    std::vector<CInstance*> zombies;
    for (int k = 0; k < 12; ++k) {
      CInstance* z = h.Create(res::obj_zombie, 600 + 50 * k, 150);
      ASSERT_TRUE(z);
      HoldStill(h, z);
      zombies.push_back(z);
    }
    h.Step();
    const double places[][2] = {{600.25, 150.5}, {651.1, 149.9}, {700.3333, 151.0625}, {749.99, 160.01},
                                {800, 150},      {850.7, 148.2}, {901.123, 150.875},  {950.5, 199.4},
                                {1000.01, 120.3}, {1049.6, 130.7}, {1100.9, 140.1},   {1150.45, 155.55}};
    for (size_t k = 0; k < zombies.size(); ++k) {
      effects_test::Set(h, zombies[k], "x", places[k][0]);
      effects_test::Set(h, zombies[k], "y", places[k][1]);
      h.SetVar(zombies[k], var::armor, 0);  // the health bar alone
    }
    game_test::DrawLog log;
    h.Step();
    std::vector<std::pair<double, double>> empties, want;
    for (const game_test::DrawCall& c : log.Of(ui))
      if (c.function == "draw_sprite" && c.Number(0) == res::spr_bar && c.Number(1) == 0) empties.push_back({c.Number(2), c.Number(3)});
    for (CInstance* z : zombies)
      want.push_back({effects_test::Get(h, z, "x") - 19, effects_test::Get(h, z, "y") - 32});
    EXPECT_EQ(empties, want);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A member at work from its first step: the empty work bar at once, its fill only from the first
// whole pixel on (a part of no width draws nothing), and no refused draw on the console.
TEST(HudTest, TheWorkBarFillsFromItsFirstWholePixel) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* ui = EmptyMap(h, true);
    ASSERT_TRUE(ui);
    constexpr double kLength = 120;  // four steps of work before the fill is a pixel wide
    CInstance* crate = h.Create(res::obj_ammo_crate, 990, 550);
    CInstance* medic = h.Create(res::obj_medic, 946, 550);
    ASSERT_TRUE(crate && medic);
    h.SetVar(crate, var::interaction_length, kLength);
    h.SetVar(medic, var::attribute, Array2D({{0, 0, 0, 0, 0}}));
    h.SetVar(medic, var::bonus_looting, 0);
    h.SetVar(medic, var::interaction_target, double(crate->id));
    game_test::DrawLog log;
    const size_t mark = h.Console().size();
    std::vector<double> seen;  // the progress each drawn step of work showed
    for (int step = 0; step < 300 && seen.size() < 8; ++step) {
      log.Clear();
      h.Step();
      if (effects_test::Get(h, medic, "sprite_index", 0) != Real(h.Var(medic, var::avatar_work))) continue;
      const double progress = Real(h.Var(medic, var::interaction_progress));
      SCOPED_TRACE(progress);
      seen.push_back(progress);
      const double row = medic->y - 39;
      std::vector<double> empties, fills;
      for (const game_test::DrawCall& c : log.Of(ui)) {
        if (c.function == "draw_sprite" && c.Number(0) == res::spr_bar && c.Number(1) == 0 && c.Number(3) == row)
          empties.push_back(c.Number(2));
        if (c.function == "draw_sprite_part" && c.Number(0) == res::spr_bar && c.Number(1) == 3) fills.push_back(c.Number(4));
      }
      EXPECT_EQ(empties, std::vector<double>{medic->x - 19});
      const double width = std::floor(29 * progress / kLength);
      EXPECT_EQ(fills, width >= 1 ? std::vector<double>{width} : std::vector<double>{});
    }
    EXPECT_EQ(seen, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ConsoleSince(h, mark).find("Error attempting"), std::string::npos) << ConsoleSince(h, mark);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The grid column by column: an icon, its highlight at the resource's alpha and the amount, or the
// locked icon for none; thousands as "K" with a half-way quotient going up. Then the HUD pointer
// over the strip, everywhere while the build menu is open (under the map cursor over the map),
// pressed while the button is held.
TEST(HudTest, ResourceGridAmountsAndThePointer) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* ui = EmptyMap(h, false);
    ASSERT_TRUE(ui);
    game_test::DrawLog log;
    const struct Frame {
      std::vector<double> amounts;
      std::vector<std::string> texts;  // "" for the locked icon
    } frames[] = {{{999, 0, 1000, 1499, 1500, -3}, {"999", "", "1K", "1K", "2K", ""}},
                  {{2499, 3500, 1, 12345, 500.5, 1e6}, {"2K", "4K", "1", "12K", "500.50", "1000K"}},
                  // Half-way quotients whose even neighbour lies below.
                  {{2500, 4500, 10500, 2500.4, 999.5, 1e6 + 500}, {"3K", "5K", "11K", "3K", "999.50", "1001K"}}};
    const auto [mx, my] = h.MoveMouse(-100, 300);
    for (const Frame& f : frames) {
      h.SetVar(ui, var::resource, Array2D({f.amounts}));
      // The begin step fades each highlight by 0.05 before the frame is drawn.
      h.SetVar(ui, var::resource_alpha, Array2D({{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}}));
      log.Clear();
      h.Step();
      const std::vector<std::string> drawn = game_test::Drawn(log, ui);
      size_t at = 0;
      while (at < drawn.size() && drawn[at] != Sprite(res::spr_hud_main, -1, kX0, kY0)) ++at;
      ASSERT_LT(at, drawn.size());
      std::vector<std::string> want;
      for (int k = 0; k < 6; ++k) {
        const double x = kX0 + 12 + 129 * (k / 3), y = kY0 + 479 + 64 * (k % 3);
        if (f.texts[size_t(k)].empty()) {
          want.push_back(Sprite(res::spr_resource_icon_locked, k, x, y));
          continue;
        }
        want.push_back(Sprite(res::spr_resource_icon, k, x, y));
        want.push_back(Describe("draw_sprite_ext", {res::spr_resource_icon_highlight, k, x, y, 1, 1, 0, kWhite, 0.1 * (k + 1) - 0.05}));
        want.push_back(Describe("draw_text", {x + 97, y + 34, f.texts[size_t(k)]}, TextState(res::font_ocr_28, 1, 1, kWhite)));
      }
      ASSERT_GE(drawn.size(), at + 1 + want.size());
      EXPECT_EQ(std::vector<std::string>(drawn.begin() + long(at) + 1, drawn.begin() + long(at + 1 + want.size())), want);
      EXPECT_EQ(drawn.back(), Sprite(res::spr_cursor, 0, mx, my)) << "over the strip";
    }
    // Over the map no HUD pointer, unless the build menu is open; the held button presses it.
    const auto [px, py] = h.MoveMouse(500, 300);
    log.Clear();
    h.Step();
    EXPECT_NE(game_test::Drawn(log, ui).back(), Sprite(res::spr_cursor, 0, px, py));
    // The menu stays open while its owner exists (any instance will do here); its two buttons are
    // drawn again, each in its frame, under the pointer.
    CInstance* toolkit = h.Create(res::obj_build_toolkit, 600, 400);
    ASSERT_TRUE(toolkit);
    h.SetVar(toolkit, var::owner, double(ui->id));
    Builtin(h, "event_user", {1}, toolkit);
    ASSERT_EQ(h.Instances(res::obj_build_button).size(), 2u);
    h.ButtonDown();
    log.Clear();
    h.Step();
    // The buttons, the HUD pointer, then the map cursor the controller draws over everything.
    const std::vector<std::string> drawn = game_test::Drawn(log, ui);
    ASSERT_GE(drawn.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(drawn.end() - 4, drawn.end() - 1),
              (std::vector<std::string>{Sprite(res::spr_turret_icon, 0, 583, 400), Sprite(res::spr_mine_icon, 0, 617, 400),
                                        Sprite(res::spr_cursor, 1, px, py)}));
    const double mapCursor = Real(Element(h.Var(ui, var::cursor_image), int64_t(Real(h.Var(ui, var::cursor_type)))));
    EXPECT_EQ(drawn.back().rfind("draw_sprite(" + game_test::NumberText(mapCursor) + ",", 0), 0u) << drawn.back();
    h.ButtonUp();
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Seen: the strip as the frame shows it, its plain corner in spr_hud_main's fill; the frame is
// kept as a picture of the HUD.
TEST(HudTest, TheStripShowsOnTheLeftOfTheMap) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    effects_test::WithoutDarkness(h);
    // A squad of three, the soldier selected, and a zombie, for the picture.
    CInstance* soldier = h.Create(res::obj_soldier, 374, 374);
    ASSERT_TRUE(soldier && h.Create(res::obj_medic, 462, 418) && h.Create(res::obj_engineer, 374, 506));
    Select(h, soldier);
    CInstance* zombie = h.Create(res::obj_zombie, 800, 400);
    ASSERT_TRUE(zombie);
    HoldStill(h, zombie);
    h.MoveMouse(600, 300);
    h.Step(2);
    const res::Probe& strip = res::probe::spr_hud_main;
    EXPECT_EQ(h.Pixel(int(kX0) + strip.x, int(kY0) + strip.y), game_test::ProbePixel(strip));
    // Into the harness's own temporary folder: no test writes beside the program.
    EXPECT_TRUE(h.SaveFrame(h.SaveArea().parent_path() / "hud_strip.png"));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace hud_test
