// The skills screen over the base map: the buttons' places, icons, labels and ticks; the points
// line in its pieces; raising a skill up to level 5 and down to no points left; the description
// beside the pointer; the digit keys that rebuild the sheet; and the screen without a survivor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/crafting_test_support.h"
#include "tests/game/draw_text_form.h"

namespace skills_screen_test {

namespace {

using namespace crafting_test;
using game_test::Describe;
using game_test::TextState;

const char* const kLabels[12] = {"health",   "speed",     "hand combat", "looting",  "barricading", "resistance",
                                 "ACCURACY", "CRITICALS", "FIXING",      "BUILDING", "REGEN",       "CRITICAL"};

// The button of a skill (null when there is none or more than one).
CInstance* Button(GameHarness& h, double skill) {
  CInstance* found = nullptr;
  for (CInstance* b : h.Instances(res::obj_skilldex_button))
    if (Real(h.Var(b, var::skill)) == skill) {
      if (found) return nullptr;
      found = b;
    }
  return found;
}

// A survivor of the level with the skill levels given, and the skills menu open for it.
CInstance* SheetFor(GameHarness& h, int object, double level, const std::vector<double>& general,
                    const std::vector<double>& bonus) {
  return OpenFor(
      h, object,
      [&](CInstance* s) {
        h.SetVar(s, var::level, level);
        std::vector<double> b(12, 0);
        for (size_t i = 0; i < bonus.size(); ++i) b[6 + i] = bonus[i];
        h.SetVar(s, var::attribute, Array2D({general}));
        h.SetVar(s, var::attribute_bonus, Array2D({b}));
      },
      3);
}

void ClickOn(GameHarness& h, CInstance* button) {
  h.MoveMouse(int(button->x + 17), int(button->y + 17));
  h.Step();
  h.Click();
  h.Step();
}

double Level(GameHarness& h, CInstance* s, int slot, int index) { return Real(Element(h.Var(s, slot), index)); }

// Six general buttons in a zigzag and the soldier's two class buttons beside them, each with its
// icon, label and as many lit ticks as its level; the points line reads S, kill, P, oints and the
// number, each piece placed by the width of the pieces before it.
TEST(SkillsScreenTest, ButtonsAndThePointsLine) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    CInstance* s = SheetFor(h, res::obj_soldier, 20, {0, 1, 2, 3, 4, 5}, {2, 0});
    ASSERT_TRUE(s);
    h.Step();
    CInstance* controller = Only(h, res::obj_skilldex_controller);
    ASSERT_TRUE(controller);
    const double x = controller->x, y = controller->y;
    ASSERT_EQ(ViewCorner(h), (std::pair<double, double>(x, y)));
    const struct {
      double skill, dx, dy, bonus, level;
    } buttons[] = {{0, 271, 162, 0, 0}, {1, 306, 201, 0, 1}, {2, 271, 240, 0, 2}, {3, 306, 279, 0, 3},
                   {4, 271, 318, 0, 4}, {5, 306, 357, 0, 5}, {6, 651, 162, 1, 2}, {7, 686, 201, 1, 0}};
    ASSERT_EQ(h.Instances(res::obj_skilldex_button).size(), 8u);
    h.MoveMouse(int(x + 5), int(y + 5));
    game_test::DrawLog log;
    h.Step();
    for (const auto& b : buttons) {
      SCOPED_TRACE(b.skill);
      CInstance* button = Button(h, b.skill);
      ASSERT_TRUE(button);
      EXPECT_EQ(button->x, x + b.dx);
      EXPECT_EQ(button->y, y + b.dy);
      EXPECT_EQ(Real(h.Var(button, var::is_bonus_skill)), b.bonus);
      const std::vector<game_test::DrawCall> texts = log.Calls("draw_text", button);
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].Text(2), kLabels[int(b.skill)]);
      EXPECT_EQ(texts[0].Number(0), button->x + 37);
      EXPECT_EQ(texts[0].Number(1), button->y + 8);
      EXPECT_EQ(texts[0].font, res::fnt_avenger_14);
      const std::vector<game_test::DrawCall> sprites = log.Calls("draw_sprite", button);
      ASSERT_EQ(sprites.size(), 6u);
      EXPECT_EQ(sprites[0].Number(1), 2 * b.skill);
      for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(sprites[size_t(k) + 1].Number(0), res::spr_skilldex_level_tick);
        EXPECT_EQ(sprites[size_t(k) + 1].Number(1), k < b.level ? 1 : 0) << k;
        EXPECT_EQ(sprites[size_t(k) + 1].Number(2), button->x + 37 + 21 * k);
        EXPECT_EQ(sprites[size_t(k) + 1].Number(3), button->y + 20);
      }
    }
    // Level 20, 15 + 2 spent: 2 points.
    const auto width = [&](int font, const char* text) {
      Builtin(h, "draw_set_font", {font});
      return Real(Builtin(h, "string_width", {Str(text)}));
    };
    const double w1 = width(res::fnt_avenger_24, "S"), w2 = w1 + width(res::fnt_avenger_14, "kill "),
                 w3 = w2 + width(res::fnt_avenger_24, "P"), w4 = w3 + width(res::fnt_avenger_14, "oints:");
    ASSERT_GT(width(res::fnt_avenger_14, "oints:"), width(res::fnt_avenger_14, "oints"));
    std::vector<std::string> line;
    for (const std::string& d : game_test::Drawn(log, controller))
      if (d.rfind("draw_text", 0) == 0 || d.rfind("draw_background", 0) == 0) line.push_back(d);
    EXPECT_EQ(line, (std::vector<std::string>{
                        Describe("draw_background", {res::bg_skilldex, x, y}),
                        Describe("draw_text", {x + 436, y + 455, "S"}, TextState(res::fnt_avenger_24, 0, 1, kGrey)),
                        Describe("draw_text", {x + 436 + w1, y + 455, "kill "}, TextState(res::fnt_avenger_14, 0, 1, kGrey)),
                        Describe("draw_text", {x + 436 + w2, y + 455, "P"}, TextState(res::fnt_avenger_24, 0, 1, kGrey)),
                        Describe("draw_text", {x + 436 + w3, y + 455, "oints"}, TextState(res::fnt_avenger_14, 0, 1, kGrey)),
                        Describe("draw_text", {x + 436 + w4, y + 455, " 2"}, TextState(res::fnt_avenger_24, 0, 1, kGrey))}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A press raises a skill by one while it is below 5 and points are left; a class button raises
// its class skill only; the description follows the pointer while a button is hovered.
TEST(SkillsScreenTest, PressesRaiseSkillsWhilePointsLast) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    // Level 9 with 5 spent: 3 points.
    CInstance* s = SheetFor(h, res::obj_medic, 9, {0, 0, 5, 0, 0, 0}, {});
    ASSERT_TRUE(s);
    EXPECT_EQ(Real(h.Call(res::survivor_remaining_skill_points, {double(s->id)})), 3);
    ClickOn(h, Button(h, 2));
    EXPECT_EQ(Level(h, s, var::attribute, 2), 5) << "already at the top";
    ClickOn(h, Button(h, 10));
    EXPECT_EQ(Level(h, s, var::attribute_bonus, 10), 1);
    EXPECT_EQ(Level(h, s, var::attribute, 10), 0);
    ClickOn(h, Button(h, 0));
    ClickOn(h, Button(h, 0));
    EXPECT_EQ(Level(h, s, var::attribute, 0), 2);
    EXPECT_EQ(Real(h.Call(res::survivor_remaining_skill_points, {double(s->id)})), 0);
    ClickOn(h, Button(h, 0));
    ClickOn(h, Button(h, 11));
    EXPECT_EQ(Level(h, s, var::attribute, 0), 2) << "no points left";
    EXPECT_EQ(Level(h, s, var::attribute_bonus, 11), 0);

    // The description of the hovered button, 90 right of and 76 above the pointer.
    CInstance* regen = Button(h, 10);
    h.MoveMouse(int(regen->x + 10), int(regen->y + 12));
    h.Step();
    game_test::DrawLog log;
    h.Step();
    const double mx = Real(Builtin(h, "device_mouse_x_to_gui", {0})), my = Real(Builtin(h, "device_mouse_y_to_gui", {0}));
    EXPECT_EQ(Real(h.Var(regen, var::hover)), 1);
    const std::vector<game_test::DrawCall> texts = log.Calls("draw_text_ext", regen);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(game_test::Drawn(log, regen).back(),
              Describe("draw_text_ext", {mx + 90, my - 76, "Increase HP regeneration power", -1, 250},
                       TextState(res::fnt_avenger_14, 1, 1, 0)));
    EXPECT_EQ(log.Calls("draw_sprite", regen).back().Number(0), res::spr_rollover_background);
    EXPECT_EQ(log.Calls("draw_sprite", regen).back().Number(2), mx + 90);
    EXPECT_EQ(log.Calls("draw_sprite", regen).back().Number(3), my - 76);
    EXPECT_EQ(log.Calls("draw_sprite", regen).front().Number(1), 21) << "the lit icon";
    for (CInstance* b : h.Instances(res::obj_skilldex_button))
      if (b != regen) {
        EXPECT_TRUE(log.Calls("draw_text_ext", b).empty());
      }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Digit 2 rebuilds the sheet for the second survivor; a digit past the squad does nothing; of two
// digits at once the higher survivor wins. Without a survivor the buttons draw no ticks and a
// press raises nothing, and the controller draws only its backdrop.
TEST(SkillsScreenTest, DigitKeysAndNoSurvivor) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    CInstance* s = SheetFor(h, res::obj_soldier, 10, {0, 0, 0, 0, 0, 0}, {});
    ASSERT_TRUE(s);
    h.Create(res::obj_engineer, kX, kY + 88);
    h.Create(res::obj_medic, kX, kY + 176);
    h.Step();
    const std::vector<CInstance*> squad = h.Instances(res::abs_survivor);
    ASSERT_EQ(squad.size(), 3u);
    CInstance* session = h.Instances(res::obj_session_survival)[0];
    const auto controllerId = [&] {
      CInstance* c = Only(h, res::obj_skilldex_controller);
      return c ? c->id : -1;
    };
    const int first = controllerId();
    ASSERT_NE(first, -1);
    h.Key(50);
    h.Step();
    EXPECT_EQ(Real(h.Var(session, var::upgrade_target)), squad[1]->id);
    EXPECT_NE(controllerId(), first);
    EXPECT_EQ(h.Instances(res::obj_skilldex_button).size(), 8u);
    const int second = controllerId();
    h.Key(53);
    h.Step();
    EXPECT_EQ(controllerId(), second);
    EXPECT_EQ(Real(h.Var(session, var::upgrade_target)), squad[1]->id);
    h.KeyDown(49);
    h.KeyDown(51);
    h.Step();
    h.KeyUp(49);
    h.KeyUp(51);
    h.Step();
    EXPECT_EQ(Real(h.Var(session, var::upgrade_target)), squad[2]->id);
    ASSERT_TRUE(Only(h, res::obj_skilldex_controller));

    // No survivor.
    h.SetVar(session, var::upgrade_target, -4);
    CInstance* button = Button(h, 0);
    ASSERT_TRUE(button);
    game_test::DrawLog log;
    h.Step();
    EXPECT_EQ(log.Calls("draw_sprite", button).size(), 1u) << "the icon, no ticks";
    EXPECT_EQ(log.Calls("draw_text", Only(h, res::obj_skilldex_controller)).size(), 0u);
    EXPECT_EQ(log.Calls("draw_background", Only(h, res::obj_skilldex_controller)).size(), 1u);
    ClickOn(h, button);
    for (CInstance* who : squad) EXPECT_EQ(Level(h, who, var::attribute, 0), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace skills_screen_test
