// The effect layers of the test map's controller: stamps kept in order, the oldest fading out once
// a layer passes its maximum (each leaving in the step its own alpha reaches 0, the row moving
// into its place faded in the same pass), bad calls refused with one console line, layer 0 drawn
// over layer 2, and the lists freed once when the controller goes or its room ends.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/game/effects_test_support.h"

namespace effect_layers_test {

namespace {

using namespace effects_test;

// A caller with a sprite, standing where nothing else is drawn.
CInstance* Caller(GameHarness& h) { return h.Create(res::obj_window_effect, 900, 640); }

GameValue Add(GameHarness& h, CInstance* caller, double controller, double layer, double sprite, double alpha, double x,
              double y, double angle = 0) {
  return h.Call(res::effect_layer_add_effect, {controller, layer, sprite, alpha, x, y, angle}, caller);
}

struct FadeCase {
  const char* name;
  int layer;
  std::vector<double> oldest;  // alphas of the first rows; every later row is stamped at 1
  int total;                   // rows stamped before the first step
  double fading;               // effects_to_delete after stamping
  std::map<int, int> sizeAfter;  // step -> rows left
  struct Row {
    int step, row;
    double alpha;
  };
  std::vector<Row> alphas;
};

TEST(EffectLayersTest, TheOldestRowsPastTheMaximumFadeAndLeaveInTheStepTheirAlphaReachesZero) {
  const std::vector<FadeCase> cases = {
      {"one past the maximum", 0, {1}, 101, 1, {{19, 101}, {20, 100}}, {{19, 0, 0.05}}},
      {"alpha 0.6 leaves after 12", 2, {0.6}, 101, 1, {{11, 101}, {12, 100}}, {{11, 0, 0.05}}},
      // Five over a full layer at once; the 0.3 row leaves mid-run and the next row, moved into its
      // place, is faded in the same pass.
      {"five past it at once",
       1,
       {1, 0.6, 0.3, 1, 0.6},
       105,
       5,
       {{5, 105}, {6, 104}, {11, 104}, {12, 102}, {19, 102}, {20, 100}},
       {{5, 2, 0.05}, {6, 2, 0.7}, {6, 3, 0.3}, {12, 1, 0.4}, {19, 0, 0.05}}},
  };
  for (const FadeCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameHarness game;
    const int code = game.Run([&](GameHarness& h) {
      ASSERT_TRUE(h.GotoRoom(res::r_map_test));
      CInstance* controller = Controller(h);
      ASSERT_TRUE(controller);
      CInstance* caller = Caller(h);
      for (int i = 0; i < c.total; ++i)
        Add(h, caller, controller->id, c.layer, res::spr_blood_effect_1, i < int(c.oldest.size()) ? c.oldest[i] : 1, i, 0);
      EXPECT_EQ(Fading(h, controller, c.layer), c.fading);
      const int last = c.sizeAfter.rbegin()->first;
      for (int step = 1; step <= last; ++step) {
        h.Step();
        const std::vector<Stamp> rows = Rows(h, controller, c.layer);
        if (auto size = c.sizeAfter.find(step); size != c.sizeAfter.end()) {
          EXPECT_EQ(int(rows.size()), size->second) << "after step " << step;
        }
        for (const FadeCase::Row& r : c.alphas) {
          if (r.step != step) continue;
          EXPECT_NEAR(rows.at(r.row).alpha, r.alpha, 1e-9) << "row " << r.row << " after step " << step;
        }
      }
      // What is left: the newest 100 at the alpha they were stamped with, in order, none fading.
      const std::vector<Stamp> rows = Rows(h, controller, c.layer);
      ASSERT_EQ(rows.size(), 100u);
      EXPECT_EQ(Fading(h, controller, c.layer), 0);
      for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].alpha, 1) << i;
        EXPECT_EQ(rows[i].x, double(c.total - 100 + int(i))) << i;
      }
      for (int other = 0; other < 3; ++other) {
        if (other == c.layer) continue;
        EXPECT_TRUE(Rows(h, controller, other).empty());
      }
    });
    EXPECT_EQ(code, 0) << game.Console();
  }
}

TEST(EffectLayersTest, BadCallsLogOneLineReturnZeroAndChangeNothing) {
  enum Script { kAdd, kManage, kDraw };
  enum ControllerArg { kOwn, kNoone, kGone, kObject };
  struct Case {
    const char* name;
    Script script;
    ControllerArg controller;
    double layer;
    bool callerHasSprite;
    const char* line;  // the console line, or null for a call that is accepted
  };
  const Case cases[] = {
      {"add below layer 0", kAdd, kOwn, -1, true, "[FAILED] Effect Add > Layer does not exist.\n"},
      {"add above layer 2", kAdd, kOwn, 3, true, "[FAILED] Effect Add > Layer does not exist.\n"},
      {"fade layer 3", kManage, kOwn, 3, true, "[FAILED] Effect Add > Layer does not exist.\n"},
      {"draw layer -1", kDraw, kOwn, -1, true, "[FAILED] Effect Add > Layer does not exist.\n"},
      {"add to noone", kAdd, kNoone, 0, true, "[FAILED] Effect Add > Controller does not exist.\n"},
      {"fade a destroyed instance", kManage, kGone, 0, true, "[FAILED] Effect Add > Controller does not exist.\n"},
      {"draw a destroyed instance", kDraw, kGone, 1, true, "[FAILED] Effect Add > Controller does not exist.\n"},
      {"the controller is checked first", kAdd, kNoone, 7, false, "[FAILED] Effect Add > Controller does not exist.\n"},
      {"a caller without a sprite", kAdd, kOwn, 0, false, "[FAILED] Effect Add > Effect does not have a sprite index.\n"},
      {"the layer before the sprite", kAdd, kOwn, 5, false, "[FAILED] Effect Add > Layer does not exist.\n"},
      // Within the runtime's tolerance a layer is still 2; the object index names the controller.
      {"a layer a hair above 2", kAdd, kOwn, 2.00000000001, true, nullptr},
      {"the controller by its object", kAdd, kObject, 1, true, nullptr},
  };
  GameHarness game;
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* controller = Controller(h);
    ASSERT_TRUE(controller);
    CInstance* withSprite = Caller(h);
    CInstance* gone = h.Create(res::obj_window_effect, 0, 0);
    const double goneId = gone->id;
    Builtin(h, "instance_destroy", {}, gone);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Spriteless: a muzzle flash, made afresh (it ends itself after a few steps).
      CInstance* caller = c.callerHasSprite ? withSprite : h.Create(res::obj_gun_flash_effect, 900, 600);
      const double target = c.controller == kOwn ? controller->id : c.controller == kNoone ? -4
                            : c.controller == kGone ? goneId : double(res::obj_effects_controller);
      size_t before[3];
      for (int l = 0; l < 3; ++l) before[l] = Rows(h, controller, l).size();
      const ConsoleMark mark(h);
      GameValue result;
      if (c.script == kAdd) result = Add(h, caller, target, c.layer, res::spr_blood_effect_2, 1, 5, 5);
      if (c.script == kManage) result = h.Call(res::effect_layer_manage, {target, c.layer, 0.05}, caller);
      if (c.script == kDraw) result = h.Call(res::effect_layer_draw, {target, c.layer}, caller);
      if (c.line) {
        EXPECT_EQ(mark.Since(), c.line);
        EXPECT_TRUE(result->Is(ValueKind::Real) && result->real == 0);
        for (int l = 0; l < 3; ++l) EXPECT_EQ(Rows(h, controller, l).size(), before[l]) << "layer " << l;
      } else {
        EXPECT_EQ(mark.Since(), "");
        const int layer = int(c.layer);
        ASSERT_EQ(Rows(h, controller, layer).size(), before[layer] + 1);
        EXPECT_EQ(Rows(h, controller, layer).back().sprite, res::spr_blood_effect_2);
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(EffectLayersTest, LayerZeroIsDrawnOverLayersOneAndTwoWhateverTheOrderOfStamping) {
  // The layers are drawn from their lists in every frame: only the frames read are drawn.
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    WithoutMissionEnd(h);  // the map has no squad of its own here: it would be lost
    effects_test::WithoutDarkness(h);
    CInstance* controller = Controller(h);
    ASSERT_TRUE(controller);
    CInstance* caller = Caller(h);
    // 16 x 16 centred sprites, each plain at its middle (its probe): stamped on one point, the
    // three show layer 0's; a part and glass on another show the part's (layer 1 over 2).
    constexpr double x = 700, y = 600, x2 = 760;
    const res::Probe &blood = res::probe::spr_blood_effect_1, &part = res::probe::spr_zombie_part1,
                     &glass = res::probe::spr_glass_effect_1;
    ASSERT_EQ(blood.x, 8);
    ASSERT_EQ(part.x, 8);
    ASSERT_EQ(glass.x, 8);
    Add(h, caller, controller->id, 0, res::spr_blood_effect_1, 1, x, y);
    Add(h, caller, controller->id, 1, res::spr_zombie_part1, 1, x, y);
    Add(h, caller, controller->id, 2, res::spr_glass_effect_1, 1, x, y);
    Add(h, caller, controller->id, 1, res::spr_zombie_part1, 1, x2, y);
    Add(h, caller, controller->id, 2, res::spr_glass_effect_1, 1, x2, y);
    Add(h, caller, controller->id, 2, res::spr_glass_effect_1, 1, x2 + 40, y);
    h.StepToDrawnFrame();
    EXPECT_EQ(h.Pixel(int(x), int(y)), ProbePixel(blood));
    EXPECT_EQ(h.Pixel(int(x2), int(y)), ProbePixel(part));
    EXPECT_EQ(h.Pixel(int(x2) + 40, int(y)), ProbePixel(glass));
    // The stamps stay: many steps later (no layer past its maximum) the picture is the same.
    h.StepToDrawnFrame(200);
    EXPECT_EQ(h.Pixel(int(x), int(y)), ProbePixel(blood));
    EXPECT_EQ(h.Pixel(int(x2), int(y)), ProbePixel(part));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The fifteen lists of a controller, layer by layer in column order.
std::vector<double> Lists(GameHarness& h, CInstance* controller) {
  std::vector<double> ids;
  for (int layer = 0; layer < 3; ++layer)
    for (int column : {var::effects_sprite, var::effects_alpha, var::effects_x, var::effects_y, var::effects_angle})
      ids.push_back(ListOf(h, controller, column, layer));
  return ids;
}

bool ListExists(GameHarness& h, double id) { return Real(Builtin(h, "ds_exists", {id, 2})) > 0.5; }  // 2: a list

TEST(EffectLayersTest, TheListsAreFreedOnceWhenTheControllerIsDestroyedOrItsRoomEnds) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* controller = Controller(h);
    ASSERT_TRUE(controller);
    const std::vector<double> lists = Lists(h, controller);
    ASSERT_EQ(lists.size(), 15u);
    for (double id : lists) EXPECT_TRUE(ListExists(h, id)) << id;

    // Destroyed: every list freed and forgotten. A list made afterwards may take a freed id; a
    // second call of the destroy script leaves it alone.
    Builtin(h, "instance_destroy", {}, controller);
    for (double id : lists) EXPECT_FALSE(ListExists(h, id)) << id;
    const GameValue newcomer = Builtin(h, "ds_list_create");
    h.OnGameThread([&] { CallScript(controller, controller, res::effect_layers_destroy); });
    EXPECT_TRUE(ListExists(h, Real(newcomer)));
    Builtin(h, "ds_list_destroy", {newcomer});

    // A visit to the map and away again leaves no list behind.
    ASSERT_TRUE(h.GotoRoom(res::room_intro));
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* again = Controller(h);
    ASSERT_TRUE(again);
    const std::vector<double> second = Lists(h, again);
    ASSERT_TRUE(h.GotoRoom(res::room_intro));
    for (double id : second) EXPECT_FALSE(ListExists(h, id)) << id;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace effect_layers_test
