// The mod tree panel: where each item's mods lie around the anchor, the hit rectangle of each slot
// (bounds included) and the report of an unknown slot; the pictures drawn for locked, unlocked and
// hovered mods; what an interactive panel publishes (the mod id and its price) and a
// non-interactive one never does; the hit test's first mod against the drawing's last.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/survivor_test_support.h"

namespace mod_tree_test {

namespace {

using namespace survivor_test;

constexpr double kWhite = 16777215, kRed = 255, kYellow = 65535;

// Every mod locked but the ids given.
void Unlock(GameHarness& h, CInstance* s, const std::vector<int>& ids) {
  std::vector<double> locks(41, 1);
  for (int id : ids) locks[size_t(id)] = 0;
  h.SetVar(s, var::mod_locked, Array2D({locks}));
}

// One mod picture as drawn: frame, position, colour and alpha of spr_mods.
struct Picture {
  double frame, x, y, colour, alpha;
  bool operator==(const Picture&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Picture& p) {
  return out << "{" << p.frame << ", " << p.x << ", " << p.y << ", " << p.colour << ", " << p.alpha << "}";
}
std::vector<Picture> Pictures(const game_test::DrawLog& log) {
  std::vector<Picture> drawn;
  for (const game_test::DrawCall& c : log.Calls("draw_sprite_ext")) {
    EXPECT_EQ(c.Number(0), res::spr_mods);
    EXPECT_EQ(c.Number(4), 1);
    EXPECT_EQ(c.Number(5), 1);
    EXPECT_EQ(c.Number(6), 0);
    drawn.push_back({c.Number(1), c.Number(2), c.Number(3), c.Number(7), c.Number(8)});
  }
  return drawn;
}

TEST(ModTreeTest, PositionsByKindAndLevelAndTheSlotsRectangles) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    // Weapons: the anchor plus each marker's offset, with its slot, in list order.
    EXPECT_EQ(Reals(h.Call(res::mod_get_position, {100, 200, 0, 1, 1})),
              (std::vector<double>{77, 207, 3, 95, 177, 12, 59, 194, 6}));
    EXPECT_EQ(Reals(h.Call(res::mod_get_position, {10.5, -4, 0, 0, 0})), (std::vector<double>{25.5, 10, 8}));
    EXPECT_EQ(Reals(h.Call(res::mod_get_position, {0, 0, 0, 2, 2})), (std::vector<double>{-4, -25, 7, -31, 6, 9, -51, 14, 5}));
    // Armor, kit and antidote: one mod, by level (truncated).
    const double offsets[3][3][2] = {{{-2, -50}, {0, -42}, {-3, -41}}, {{5, 23}, {28, 22}, {14, 22}}, {{8, 0}, {0, 0}, {0, 0}}};
    for (int kind = 1; kind <= 3; ++kind)
      for (int level = 0; level < 3; ++level)
        EXPECT_EQ(Reals(h.Call(res::mod_get_position, {50, 60, kind, level + 0.7})),
                  (std::vector<double>{50 + offsets[kind - 1][level][0], 60 + offsets[kind - 1][level][1]}))
            << kind << " " << level;
    EXPECT_EQ(Real(h.Call(res::mod_get_position, {50, 60, 4, 0})), 0);

    const std::vector<std::vector<double>> areas = {
        {-24, -23, 25, 15}, {-23, -29, 24, 19}, {-26, -28, 29, 20}, {-14, -6, 18, 8},  {-18, -24, 16, 21},
        {-5, -13, 7, 17},   {-14, -4, 18, 6},   {-23, -7, 26, 11},  {-17, -12, 20, 13}, {-11, -6, 16, 9},
        {-16, -8, 20, 9},   {-8, -13, 14, 12},  {-19, -8, 21, 13},  {-24, -10, 25, 11}, {-10, -13, 16, 14}};
    for (int slot = 0; slot < 15; ++slot) EXPECT_EQ(Reals(h.Call(res::mod_get_area, {slot + 0.9})), areas[size_t(slot)]) << slot;

    // An unknown slot: {0, 0, 0, 0}, the console every time, the message once per text.
    game_test::MessageRecorder messages;
    const ConsoleMark mark(h);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Reals(h.Call(res::mod_get_area, {15})), std::vector<double>(4, 0));
    h.Call(res::mod_get_area, {-1});
    EXPECT_EQ(Count(mark.Since(), "[mod_get_area] Error. Unknown mod: 15"), 3u);
    EXPECT_EQ(Count(mark.Since(), "[mod_get_area] Error. Unknown mod: -1"), 1u);
    EXPECT_EQ(messages.Messages(), (std::vector<std::string>{"[mod_get_area] Error. Unknown mod: 15",
                                                            "[mod_get_area] Error. Unknown mod: -1"}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The pistol of level 1 has three mods: slot 3 (id 2) at (-23, 7), slot 12 (id 1) at (-5, -23)
// and slot 6 (id 3) at (-41, -6) from the anchor. The rectangles of the last two share the point
// (-24, -10) from the anchor.
TEST(ModTreeTest, LockedFadedUnlockedWhiteHoverLightsAndPublishes) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* s = h.Create(res::obj_soldier, 374, 374);
    CInstance* craft = h.Create(res::obj_craft_controller, 0, 0);
    ASSERT_TRUE(s && craft);
    EXPECT_EQ(Real(h.Var(craft, var::metal_required)), 0);
    const double id = s->id;
    const auto [mx, my] = h.MoveMouse(500, 300);
    h.Step();
    ASSERT_EQ(Mouse(h), (std::pair<double, double>(mx, my)));
    const auto price = [&](double mod) {
      const GameValue type = h.Call(res::get_price_type_by_unique_id, {mod});
      return Real(h.Call(res::price_get, {Element(type, 0), Element(type, 1)}));
    };
    ASSERT_GT(price(3), 0);
    ASSERT_NE(price(3), price(1));
    game_test::DrawLog log;

    // Anchored so that the pointer lies on the shared point; only id 3 bought.
    const double ax = mx + 24, ay = my + 10;
    Unlock(h, s, {3});
    h.SetGlobal(var::mod_mouse_over, 99);
    h.Call(res::mod_draw, {id, ax, ay, 0, 1, 1, 0});
    EXPECT_EQ(Pictures(log), (std::vector<Picture>{{6, ax - 23, ay + 7, kWhite, 0.5},
                                                   {24, ax - 5, ay - 23, kWhite, 0.5},
                                                   {13, ax - 41, ay - 6, kWhite, 1}}))
        << "not interactive: no highlight";
    EXPECT_EQ(Real(h.Global(var::mod_mouse_over)), 99);
    EXPECT_EQ(Real(h.Var(craft, var::metal_required)), 0);

    for (const std::vector<GameValue>& interactive : {std::vector<GameValue>{}, std::vector<GameValue>{0.9 + 0.2}}) {
      log.Clear();
      std::vector<GameValue> arguments = {id, ax, ay, 0, 1, 1};
      arguments.insert(arguments.end(), interactive.begin(), interactive.end());
      h.Call(res::mod_draw, arguments);
      // The locked mod under the pointer shows its bought picture, still faded; the bought one
      // turns red; the last hovered is published.
      EXPECT_EQ(Pictures(log), (std::vector<Picture>{{6, ax - 23, ay + 7, kWhite, 0.5},
                                                     {25, ax - 5, ay - 23, kWhite, 0.5},
                                                     {13, ax - 41, ay - 6, kRed, 1}}));
      EXPECT_EQ(Real(h.Global(var::mod_mouse_over)), 3);
      EXPECT_EQ(Real(h.Var(craft, var::metal_required)), price(3));
      h.SetGlobal(var::mod_mouse_over, 99);
      h.SetVar(craft, var::metal_required, 0);
    }
    // The class is needed for a weapon: without it nothing is found.
    log.Clear();
    h.Call(res::mod_draw, {id, ax, ay, 0, 1});
    EXPECT_TRUE(Pictures(log).empty());
    // The hit test answers the first mod of the list; off every rectangle -1.
    EXPECT_EQ(Real(h.Call(res::mod_meeting, {id, ax, ay, 0, 1, 1})), 1);
    EXPECT_EQ(Real(h.Call(res::mod_meeting, {id, ax + 100, ay, 0, 1, 1})), -1);
    EXPECT_EQ(Real(h.Call(res::mod_meeting, {id, ax, ay, 0, 1})), -1);
    EXPECT_EQ(Real(h.Var(craft, var::metal_required)), 0) << "the hit test publishes nothing";

    // The armor mod of level 2 sits at (-3, -41) and reacts from (-29, -69) to (26, -21), bounds
    // included: slot 2, frames 4 and 5. Kits show frames 6 and 7, antidotes 8 and 9.
    const struct Case {
      double kind, level, dx, dy, frame, mod;
    } cases[] = {
        {1, 2, -29, -69, 4, 34}, {1, 2, 26, -21, 4, 34}, {1, 2, -30, -69, 4, -1}, {1, 2, 26, -20, 4, -1},
        {1, 0, -2 - 24, -50 - 23, 0, 32}, {2, 1, 28 - 14, 22 - 6, 6, 39}, {2, 0, 5 + 18, 23 + 8, 6, 38},
        {2, 2, 14 + 19, 22, 6, -1}, {3, 0, 8 - 18, 21, 8, 35}, {3, 2, 16, -24, 8, 37}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.kind << " " << c.level << " " << c.dx << " " << c.dy);
      const double cx = mx - c.dx, cy = my - c.dy;  // the anchor that puts the pointer there
      const auto positions = Reals(h.Call(res::mod_get_position, {cx, cy, c.kind, c.level}));
      for (bool bought : {false, true}) {
        if (bought && c.mod < 0) continue;  // off the mod: its id is not at hand
        Unlock(h, s, bought ? std::vector<int>{int(c.mod)} : std::vector<int>{});
        log.Clear();
        h.Call(res::mod_draw, {id, cx, cy, c.kind, c.level});
        const bool hover = c.mod >= 0;
        const Picture want{c.frame + (bought || hover ? 1 : 0), positions[0], positions[1],
                           bought && hover ? kRed : kWhite, bought ? 1.0 : 0.5};
        EXPECT_EQ(Pictures(log), std::vector<Picture>{want}) << bought;
        EXPECT_EQ(Real(h.Global(var::mod_mouse_over)), hover ? c.mod : 99);
        EXPECT_EQ(Real(h.Var(craft, var::metal_required)), hover ? price(c.mod) : 0);
        EXPECT_EQ(Real(h.Call(res::mod_meeting, {id, cx, cy, c.kind, c.level})), hover ? c.mod : -1);
        h.SetGlobal(var::mod_mouse_over, 99);
        h.SetVar(craft, var::metal_required, 0);
      }
    }

    // A survivor that is gone has every mod drawn as bought; with no crafting controller the
    // price goes nowhere.
    Builtin(h, "instance_destroy", {}, craft);
    log.Clear();
    h.Call(res::mod_draw, {-4, ax, ay, 0, 1, 1, 0});
    EXPECT_EQ(Pictures(log), (std::vector<Picture>{{7, ax - 23, ay + 7, kWhite, 1},
                                                   {25, ax - 5, ay - 23, kWhite, 1},
                                                   {13, ax - 41, ay - 6, kWhite, 1}}));

    // Debugging: each mod's rectangle outlined in yellow, its id written over it in black on white.
    h.SetGlobal(var::debug, 1);
    log.Clear();
    Unlock(h, s, {});
    h.Call(res::mod_draw, {id, ax, ay, 0, 1, 1, 0});
    const std::vector<game_test::DrawCall> outlines = log.Calls("draw_rectangle_colour");
    ASSERT_EQ(outlines.size(), 3u);
    std::vector<double> first;
    for (size_t i = 0; i < 9; ++i) first.push_back(outlines[0].Number(i));
    EXPECT_EQ(first, (std::vector<double>{ax - 23 - 14, ay + 7 - 6, ax - 23 + 18, ay + 7 + 8, kYellow, kYellow, kYellow,
                                          kYellow, 1}));
    const std::vector<game_test::DrawCall> texts = log.Calls("draw_text");
    ASSERT_EQ(texts.size(), 15u);
    EXPECT_EQ(texts[4].Number(0), ax - 23);
    EXPECT_EQ(texts[4].Number(1), ay + 7);
    EXPECT_EQ(texts[4].Number(2), 2);
    EXPECT_EQ(texts[4].colour, 0u);
    EXPECT_EQ(texts[0].colour, uint32_t(kWhite));
    EXPECT_EQ(texts[14].Number(2), 3);
    h.SetGlobal(var::debug, 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace mod_tree_test
