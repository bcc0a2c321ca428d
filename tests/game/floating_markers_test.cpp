// Markers over the map: a floating icon with its amount rises, drifts, fades and is gone after 34
// frames, its text drawn unless its kind is an icon alone; the popup marker follows its owner,
// stays opaque for four seconds at any room speed, fades over 34 steps and stops where its owner
// went away.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/game/effects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace floating_markers_test {

namespace {

using namespace survivor_test;

constexpr double kX = 990, kY = 418;  // a cell centre on open ground east of the squad's room (strangers stand on centres)

bool Exists(GameHarness& h, double id) { return Real(Builtin(h, "instance_exists", {id})) > 0.5; }

// How many pixels of a block of the last frame are nearly white.
int WhitePixels(GameHarness& h, int x, int y, int width, int height) {
  int n = 0;
  for (int i = 0; i < width; ++i)
    for (int j = 0; j < height; ++j) {
      const uint32_t p = h.Pixel(x + i, y + j);
      n += (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) > 200;
    }
  return n;
}

// The only marker there is.
CInstance* OnlyFly(GameHarness& h) {
  const std::vector<CInstance*> flies = h.Instances(res::obj_fly);
  return flies.size() == 1 ? flies[0] : nullptr;
}

// new_fly takes the place, kind and amount, and the prefix when one is given.
TEST(FloatingMarkersTest, MadeWithItsKindAmountAndPrefix) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    const struct Case {
      std::vector<GameValue> arguments;
      std::string prefix;
    } cases[] = {
        {{kX, kY, 3, 25}, "+"},
        {{kX, kY, 3, 25, Str("")}, ""},
        {{kX, kY, 3, Str("MAX"), Str("-")}, "-"},
    };
    for (const Case& c : cases) {
      h.Call(res::new_fly, c.arguments);
      CInstance* fly = OnlyFly(h);
      ASSERT_TRUE(fly);
      EXPECT_EQ(fly->x, kX);
      EXPECT_EQ(fly->y, kY);
      EXPECT_EQ(Real(h.Var(fly, var::type)), 3);
      EXPECT_EQ(String(h.Var(fly, var::points)), String(c.arguments[3]));
      EXPECT_EQ(Text(h.Var(fly, var::prefix)), c.prefix);
      EXPECT_EQ(Real(h.Var(fly, var::al)), 1);
      const double dx = Real(h.Var(fly, var::dx));
      EXPECT_GE(dx, -0.5);
      EXPECT_LT(dx, 0.5);
      Clear(h, res::obj_fly);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A marker rises a pixel a step with its drift, loses 0.03 of alpha at each frame before it is
// drawn, and is destroyed in its 34th frame, whatever its kind.
TEST(FloatingMarkersTest, RisesFadesAndIsGoneAfter34Frames) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    for (double kind : {0.0, 14.0}) {
      SCOPED_TRACE(kind);
      h.Call(res::new_fly, {kX, kY, kind, 7});
      CInstance* fly = OnlyFly(h);
      ASSERT_TRUE(fly);
      const double id = fly->id, dx = Real(h.Var(fly, var::dx));
      for (int frame = 1; frame <= 33; ++frame) {
        h.Step();
        ASSERT_TRUE(Exists(h, id)) << frame;
        EXPECT_NEAR(fly->y, kY - frame, 1e-4);
        EXPECT_NEAR(fly->x, kX + frame * dx, 1e-3);
        EXPECT_NEAR(Real(h.Var(fly, var::al)), 1 - 0.03 * frame, 1e-9);
      }
      h.Step();
      EXPECT_FALSE(Exists(h, id));
      h.Step();
      EXPECT_TRUE(h.Instances(res::obj_fly).empty());
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Its amount is written in white ending 38 pixels right of the icon's origin, after its prefix;
// kinds 11 to 14 show the icon alone. The icon is drawn at the marker's alpha.
TEST(FloatingMarkersTest, TheAmountBesideTheIconUnlessAnIconAlone) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    // Far enough left that the text and the space past it lie on screen: the view ends at x 988.
    const double kX = 900;
    for (double kind : {0.0, 5.0, 10.0, 11.0, 12.0, 13.0, 14.0}) {
      SCOPED_TRACE(kind);
      h.Call(res::new_fly, {kX, kY, kind, 888});
      CInstance* fly = OnlyFly(h);
      ASSERT_TRUE(fly);
      h.OnGameThread([&] { Slot(fly, var::dx) = 0; });
      h.Step();
      // Between the icon's right edge (17 right of its origin) and the text's end.
      const int text = WhitePixels(h, int(kX) + 18, int(kY) - 1 - 8, 20, 16);
      if (kind >= 11) {
        EXPECT_EQ(text, 0);
      } else {
        EXPECT_GT(text, 10);
      }
      EXPECT_EQ(WhitePixels(h, int(kX) + 39, int(kY) - 1 - 8, 8, 16), 0) << "nothing past the text's end";
      Clear(h, res::obj_fly);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A popup marker 20 pixels above its owner, following it; opaque for 4 x room_speed steps, then
// 34 steps of fading; drawn in Draw End at its alpha, in the frame its creator chose.
TEST(FloatingMarkersTest, APopupFollowsItsOwnerThenFades) {
  // Only the frame read is drawn: the marker lies over the map at full alpha, whatever the frames
  // before drew.
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // Two cells west of the usual ground, so that the whole marker lies inside the view.
    constexpr double kPopX = kX - 132;
    ASSERT_TRUE(EnterTestMap(h));
    for (double speed : {30.0, 60.0}) {
      SCOPED_TRACE(speed);
      effects_test::Set(h, nullptr, "room_speed", speed);
      CInstance* owner = h.Create(res::obj_soldier_encounter, kPopX, kY);
      h.Call(res::new_pop, {2, double(owner->id)});
      const std::vector<CInstance*> pops = h.Instances(res::obj_popup);
      ASSERT_EQ(pops.size(), 1u);
      CInstance* pop = pops[0];
      const double id = pop->id;
      EXPECT_EQ(pop->x, kPopX);
      EXPECT_EQ(pop->y, kY - 20);
      const int opaque = int(4 * speed);
      for (int step = 1; step <= opaque; ++step) {
        effects_test::Set(h, owner, "x", kPopX + step / 10.0);
        if (step == opaque) h.DrawFramesFromNow();
        h.Step();
        ASSERT_EQ(Real(h.Var(pop, var::al)), 1) << step;
      }
      EXPECT_NEAR(pop->x, kPopX + opaque / 10.0, 1e-4) << "it follows";
      EXPECT_EQ(pop->y, kY - 20);
      // Drawn over the map at full alpha, frame 2 of six: its badge at the art's probe.
      const res::Probe& badge = res::probe::spr_popup;
      EXPECT_EQ(h.Pixel(int(pop->x) - 223 + badge.x, int(pop->y) - 112 + badge.y), game_test::ProbePixel(badge, 2));
      h.DiscardFramesFromNow();
      for (int step = 1; step <= 33; ++step) {
        h.Step();
        ASSERT_TRUE(Exists(h, id)) << step;
        EXPECT_NEAR(Real(h.Var(pop, var::al)), 1 - 0.03 * step, 1e-9);
      }
      h.Step();
      EXPECT_FALSE(Exists(h, id)) << "gone in step 4 x room_speed + 34";
      Clear(h, res::obj_soldier_encounter);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// An owner gone before the first End Step: the marker stays where it was made and fades at once,
// gone in its 34th step; gone half-way through the fade: it stops there and fades on. Markers over
// one owner are independent.
TEST(FloatingMarkersTest, APopupWhoseOwnerIsGone) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* owner = h.Create(res::obj_soldier_encounter, kX, kY);
    h.Call(res::new_pop, {1, double(owner->id)});
    Builtin(h, "instance_destroy", {}, owner);
    CInstance* pop = h.Instances(res::obj_popup).at(0);
    const double id = pop->id;
    for (int step = 1; step <= 33; ++step) {
      h.Step();
      ASSERT_TRUE(Exists(h, id)) << step;
      EXPECT_NEAR(Real(h.Var(pop, var::al)), 1 - 0.03 * step, 1e-9);
      EXPECT_EQ(pop->x, kX);
      EXPECT_EQ(pop->y, kY - 20);
    }
    h.Step();
    EXPECT_FALSE(Exists(h, id));

    // Two markers over one owner, the second made later; the owner goes half-way through the
    // first one's fade.
    owner = h.Create(res::obj_soldier_encounter, kX, kY);
    h.Call(res::new_pop, {1, double(owner->id)});
    CInstance* first = h.Instances(res::obj_popup).at(0);
    h.Step(30);
    h.Call(res::new_pop, {3, double(owner->id)});
    std::vector<CInstance*> both = h.Instances(res::obj_popup);
    ASSERT_EQ(both.size(), 2u);
    CInstance* second = both[0] == first ? both[1] : both[0];
    const double firstId = first->id, secondId = second->id;
    h.Step(120 - 30 + 17);  // the first is 17 steps into its fade
    EXPECT_NEAR(Real(h.Var(first, var::al)), 1 - 0.03 * 17, 1e-9);
    EXPECT_EQ(Real(h.Var(second, var::al)), 1);
    effects_test::Set(h, owner, "x", kX + 50);
    Builtin(h, "instance_destroy", {}, owner);
    h.Step();
    EXPECT_EQ(first->x, kX) << "it stops where it was";
    EXPECT_NEAR(Real(h.Var(first, var::al)), 1 - 0.03 * 18, 1e-9) << "and fades on";
    EXPECT_NEAR(Real(h.Var(second, var::al)), 0.97, 1e-9) << "the second starts fading";
    h.Step(15);
    EXPECT_TRUE(Exists(h, firstId));
    h.Step();
    EXPECT_FALSE(Exists(h, firstId)) << "34 steps of fading in all";
    h.Step(17);
    EXPECT_FALSE(Exists(h, secondId));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace floating_markers_test
