// The effect objects as their creators make them on the test map: debris slowing to a stamp in its
// layer (the rest speed compared within the runtime's tolerance), each child's random values drawn
// in its order, a casing without a sprite and a map without a controller, the flare's and the
// spray's fading, the flash's and the bouncing part's lifetimes, and the dying zombie's parts and
// blood left lying on the floor.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game_handlers.h"
#include "tests/game/effects_test_support.h"

namespace effect_objects_test {

namespace {

using namespace effects_test;

struct Flight {
  std::vector<double> moved;  // pixels moved in each step it lived through
  int stampedIn = 0;          // the step in which it was gone
};

// Steps until the instance is gone (at most maxSteps), noting how far it moved in each step.
Flight Fly(GameHarness& h, CInstance* piece, int maxSteps) {
  Flight f;
  const double id = piece->id;
  double x = piece->x, y = piece->y;
  for (int step = 1; step <= maxSteps; ++step) {
    h.Step();
    if (!Exists(h, id)) {
      f.stampedIn = step;
      break;
    }
    f.moved.push_back(std::hypot(piece->x - x, piece->y - y));
    x = piece->x, y = piece->y;
  }
  return f;
}

TEST(EffectObjectsTest, DebrisSlowsByItsDecelerationAndIsStampedInTheStepItsSpeedFallsBelowOneTenth) {
  struct Case {
    const char* name;
    int object;
    double speed, deceleration, direction;  // as the creator or the test leaves them
    std::vector<double> moved;              // pixels per step until the stamp
    int stampedIn;
    int layer;
    double alpha;
  };
  const Case cases[] = {
      {"glass shard", res::obj_glass_shard_effect, 8, 1.2, 0, {6.8, 5.6, 4.4, 3.2, 2.0, 0.8}, 7, 2, 0.4},
      {"casing", res::obj_casing_effect, 4.2, 0.4, 45, {3.8, 3.4, 3.0, 2.6, 2.2, 1.8, 1.4, 1.0, 0.6, 0.2}, 11, 0, 1},
      // 0.6 - 0.5 is 0.1 within the tolerance: not at rest yet, so one more step.
      {"reaches exactly 0.1", res::obj_zombie_parts_effect, 0.6, 0.5, 180, {0.1}, 2, 0, 0.6},
      {"below 0.1 when made", res::obj_blood_effect, 0.05, 0.2, 0, {}, 1, 0, 0.7},
      // A drop turned by its creator flies the new way; its stamp keeps the angle of its Create.
      {"turned blood drop", res::obj_blood_effect, 0.9, 0.2, 90, {0.7, 0.5, 0.3, 0.1}, 5, 0, 0.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameHarness game;
    const int code = game.Run([&](GameHarness& h) {
      ASSERT_TRUE(h.GotoRoom(res::r_map_test));
      CInstance* controller = Controller(h);
      CInstance* piece = h.Create(c.object, 640, 500);
      ASSERT_TRUE(piece);
      const double angle = Get(h, piece, "image_angle");
      if (c.object == res::obj_blood_effect || c.object == res::obj_zombie_parts_effect) {
        EXPECT_EQ(angle, Get(h, piece, "direction")) << "the angle follows the first direction";
      }
      if (c.object == res::obj_casing_effect) Set(h, piece, "sprite_index", res::spr_casing_effect_bullet);
      const double sprite = Get(h, piece, "sprite_index");
      Set(h, piece, "direction", c.direction);
      Set(h, piece, "speed", c.speed);
      h.SetVar(piece, var::deceleration, c.deceleration);
      const Flight f = Fly(h, piece, 50);
      EXPECT_EQ(f.stampedIn, c.stampedIn);
      ASSERT_EQ(f.moved.size(), c.moved.size());
      double dx = 0, dy = 0;
      for (size_t i = 0; i < c.moved.size(); ++i) {
        EXPECT_NEAR(f.moved[i], c.moved[i], 1e-4) << "step " << i + 1;
        dx += c.moved[i] * std::cos(c.direction * M_PI / 180), dy -= c.moved[i] * std::sin(c.direction * M_PI / 180);
      }
      const std::vector<Stamp> rows = Rows(h, controller, c.layer);
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].sprite, sprite);
      EXPECT_NEAR(rows[0].alpha, c.alpha, 1e-6);
      EXPECT_NEAR(rows[0].x, 640 + dx, 1e-3);
      EXPECT_NEAR(rows[0].y, 500 + dy, 1e-3);
      EXPECT_NEAR(rows[0].angle, angle, 1e-4);
      for (int other = 0; other < 3; ++other) {
        if (other == c.layer) continue;
        EXPECT_TRUE(Rows(h, controller, other).empty()) << "layer " << other;
      }
    });
    EXPECT_EQ(code, 0) << game.Console();
  }
}

// What a child's Create sets, from the random draws made in its order.
struct Made {
  double alpha, direction, angle, speed, deceleration, layer, sprite;
};

TEST(EffectObjectsTest, EachChildDrawsItsRandomValuesInItsOwnOrder) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    auto random = [&](double n) { return Real(Builtin(h, "random", {n})); };
    auto irandom = [&](double n) { return Real(Builtin(h, "irandom", {n})); };
    const int parts[] = {res::spr_zombie_part1, res::spr_zombie_part2, res::spr_zombie_part3, res::spr_zombie_part4};
    const int glass[] = {res::spr_glass_effect_1, res::spr_glass_effect_2, res::spr_glass_effect_3};
    const int blood[] = {res::spr_blood_effect_1, res::spr_blood_effect_2, res::spr_blood_effect_3, res::spr_blood_effect_4,
                         res::spr_blood_effect_5, res::spr_blood_effect_6, res::spr_blood_effect_7};
    struct Case {
      const char* name;
      int object;
      std::function<Made()> replay;  // the same draws, made again from the same seed
    };
    const Case cases[] = {
        {"body part", res::obj_zombie_parts_effect,
         [&] {
           const double d = random(360), s = 3 + random(3), dec = 0.5 + random(0.8);
           return Made{0.6, d, d, s, dec, 0, double(parts[int(irandom(3))])};
         }},
        {"glass shard", res::obj_glass_shard_effect,
         [&] {
           const double a = random(360), s = 6 + random(3), dec = 1 + random(0.5);
           return Made{0.4, 0, a, s, dec, 2, double(glass[int(irandom(2))])};
         }},
        {"blood drop", res::obj_blood_effect,
         [&] {
           const double d = random(360), s = random(1);
           return Made{0.7, d, d, s, 0.2, 0, double(blood[int(irandom(6))])};
         }},
        {"casing", res::obj_casing_effect,
         [&] {
           const double a = random(360), s = 4 + random(1);
           return Made{1, 0, a, s, 0.4, 0, -1};
         }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      for (double seed : {7.0, 12345.0}) {
        Builtin(h, "random_set_seed", {seed});
        CInstance* piece = h.Create(c.object, 300, 600);
        ASSERT_TRUE(piece);
        const Made got{Get(h, piece, "image_alpha"), Get(h, piece, "direction"), Get(h, piece, "image_angle"),
                       Get(h, piece, "speed"), Real(h.Var(piece, var::deceleration)), Real(h.Var(piece, var::layer_id)),
                       Get(h, piece, "sprite_index")};
        Builtin(h, "random_set_seed", {seed});
        const Made want = c.replay();
        EXPECT_NEAR(got.alpha, want.alpha, 1e-6);
        EXPECT_NEAR(got.direction, want.direction, 1e-4);
        EXPECT_NEAR(got.angle, want.angle, 1e-4);
        EXPECT_NEAR(got.speed, want.speed, 1e-6);  // kept in single precision
        EXPECT_NEAR(got.deceleration, want.deceleration, 1e-9);
        EXPECT_EQ(got.layer, want.layer);
        EXPECT_EQ(got.sprite, want.sprite);
        Builtin(h, "instance_destroy", {}, piece);
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(EffectObjectsTest, DebrisThatCannotBeStampedLogsOneLineAndIsGoneAllTheSame) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // A casing whose shooter gave it no sprite (in a map with its interface controller, whose cursor
    // the map's doors ask for).
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    if (h.Instances(res::obj_interface_controller).empty()) h.Create(res::obj_interface_controller, 44, 0);
    CInstance* casing = h.Create(res::obj_casing_effect, 500, 500);
    ConsoleMark mark(h);
    EXPECT_GT(Fly(h, casing, 50).stampedIn, 0);
    EXPECT_EQ(mark.Since(), "[FAILED] Effect Add > Effect does not have a sprite index.\n");
    for (int layer = 0; layer < 3; ++layer) EXPECT_TRUE(Rows(h, Controller(h), layer).empty());

    // A map without a controller: every piece that settles says so.
    ASSERT_TRUE(h.GotoRoom(res::room_intro));
    std::vector<CInstance*> pieces = {h.Create(res::obj_blood_effect, 100, 100), h.Create(res::obj_blood_effect, 120, 100)};
    for (CInstance* p : pieces) Set(h, p, "speed", 0);
    const ConsoleMark none(h);
    h.Step();
    EXPECT_EQ(none.Since(), "[FAILED] Effect Add > Controller does not exist.\n[FAILED] Effect Add > Controller does not exist.\n");
    EXPECT_TRUE(h.Instances(res::abs_effect).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(EffectObjectsTest, TheFlareFadesByFrameAndTheFlashAndTheBouncingPartEndOnTime) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    WithoutMissionEnd(h);  // the map has no squad of its own here: it would be lost
    // The flare: alpha 1 - frame / 5 by the frame its step sees. Made between two steps, it shows
    // frames 1 to 3 (the frame advances before the step); the fourth advance ends the animation.
    CInstance* flare = h.Create(res::obj_gun_flare_effect, 600, 600);
    const double flareId = flare->id;
    std::vector<double> alphas;
    int steps = 0;
    while (steps < 10 && Exists(h, flareId)) {
      h.Step();
      ++steps;
      if (!Exists(h, flareId)) break;
      alphas.push_back(Get(h, flare, "image_alpha"));
      EXPECT_NEAR(alphas.back(), 1 - Get(h, flare, "image_index") / 5, 1e-6);
    }
    ASSERT_EQ(alphas.size(), 3u);
    EXPECT_NEAR(alphas[0], 0.8, 1e-6);
    EXPECT_NEAR(alphas[1], 0.6, 1e-6);
    EXPECT_NEAR(alphas[2], 0.4, 1e-6);
    EXPECT_EQ(steps, 4);

    // The flash: room_speed x 0.2 = 6 steps.
    CInstance* flash = h.Create(res::obj_gun_flash_effect, 600, 600);
    const double flashId = flash->id;
    h.Step(5);
    EXPECT_TRUE(Exists(h, flashId));
    h.Step();
    EXPECT_FALSE(Exists(h, flashId));

    // The bouncing part made still: it spins 10, 9.5, ... 0.5 degrees, never moves, and its life
    // of 5 runs out in its 251st step.
    CInstance* part = h.Create(res::obj_zombie_part, 640, 600);
    const double partId = part->id;
    h.SetVar(part, var::rot, 10);
    const double angle = Get(h, part, "image_angle");
    h.Step(30);
    EXPECT_NEAR(Get(h, part, "image_angle"), angle + 105, 1e-9);
    EXPECT_EQ(part->x, 640);
    EXPECT_EQ(part->y, 600);
    h.Step(220);
    ASSERT_TRUE(Exists(h, partId));
    EXPECT_NEAR(Real(h.Var(part, var::al)), 0, 1e-9);
    h.Step();
    EXPECT_FALSE(Exists(h, partId));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(EffectObjectsTest, TheSprayFadesInFifthsAsItsAlarmRunsDown) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    constexpr int x0 = 640, y0 = 560;
    CInstance* spray = h.Create(res::obj_blood_spray, x0, y0);
    const double id = spray->id;
    Set(h, spray, "direction", 0);
    // Held at the frame its Create chose, so that the corner's fill is known.
    Set(h, spray, "image_speed", 0);
    const int frame = int(Get(h, spray, "image_index"));
    EXPECT_GE(frame, 0);
    EXPECT_LT(frame, 8);
    // The root of the jet (the probe) is plain in every frame; the sprite is 64 x 64, centred.
    const res::Probe& root = res::probe::spr_blood_spray;
    const uint32_t fill = ProbePixel(root, frame) & 0xFFFFFF;
    // Each step its Draw event is run once more into a black surface: the root shows its colour
    // at the alpha it was drawn with.
    const GameValue surface = Builtin(h, "surface_create", {720, 620});
    for (int step = 1; step <= 4; ++step) {
      h.Step();
      ASSERT_TRUE(Exists(h, id));
      ASSERT_EQ(spray->x, x0 + 2 * step);
      const double alpha = spray->GetAlarm(0) / 5.0;
      EXPECT_EQ(alpha, (5 - step) / 5.0);
      uint32_t seen = 0;
      h.OnGameThread([&] {
        BuiltinHere("surface_set_target", {surface});
        BuiltinHere("draw_clear", {0});
        Object_obj_blood_spray_Draw_0(spray, spray);
        BuiltinHere("surface_reset_target");
        seen = uint32_t(Real(BuiltinHere("surface_getpixel", {surface, x0 + 2 * step + root.x - 32, y0 + root.y - 32})));
      });
      for (int shift : {0, 8, 16}) {
        // surface_getpixel gives blue-green-red; the fill here is red-green-blue.
        const double want = alpha * double(fill >> (16 - shift) & 0xFF);
        EXPECT_NEAR(double(seen >> shift & 0xFF), want, 2.0) << "step " << step << ", channel " << shift;
      }
    }
    h.Step();
    EXPECT_FALSE(Exists(h, id));
    Builtin(h, "surface_free", {surface});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A zombie dies as its Destroy makes its debris: 2 to 4 body parts, then 2 to 4 blood drops, at
// its place. They fly apart, come to rest and stay on the floor as stamps of layer 0.
TEST(EffectObjectsTest, AKilledZombiesPartsAndBloodSettleAsLastingStamps) {
  // The frames stay undrawn: the layer is drawn by the test itself, into a surface of its own.
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    WithoutMissionEnd(h);  // the map has no squad of its own here: it would be lost
    CInstance* controller = Controller(h);
    constexpr double x = 800, y = 500;
    const int partsCount = 2 + int(Real(Builtin(h, "irandom", {2})));
    for (int i = 0; i < partsCount; ++i) h.Create(res::obj_zombie_parts_effect, x, y);
    const int bloodCount = 2 + int(Real(Builtin(h, "irandom", {2})));
    for (int i = 0; i < bloodCount; ++i) h.Create(res::obj_blood_effect, x, y);
    ASSERT_TRUE(h.RunUntil([&] { return h.Instances(res::abs_effect).empty(); }, 30));
    const std::vector<Stamp> rows = Rows(h, controller, 0);
    ASSERT_EQ(int(rows.size()), partsCount + bloodCount);
    // The debris sprites; the first four are the body parts.
    const std::vector<int> debris = {res::spr_zombie_part1,   res::spr_zombie_part2,   res::spr_zombie_part3,
                                     res::spr_zombie_part4,   res::spr_blood_effect_1, res::spr_blood_effect_2,
                                     res::spr_blood_effect_3, res::spr_blood_effect_4, res::spr_blood_effect_5,
                                     res::spr_blood_effect_6, res::spr_blood_effect_7};
    auto kind = [&](double sprite) {
      for (size_t k = 0; k < debris.size(); ++k)
        if (debris[k] == sprite) return int(k);
      return -1;
    };
    int parts = 0;
    for (const Stamp& r : rows) {
      ASSERT_GE(kind(r.sprite), 0) << r.sprite;
      const bool part = kind(r.sprite) < 4;
      parts += part;
      EXPECT_NEAR(r.alpha, part ? 0.6 : 0.7, 1e-6);
      // Parts fly at most 6 pixels a step slowing by at least 0.5; drops less than 1 by 0.2.
      EXPECT_LT(std::hypot(r.x - x, r.y - y), part ? 40 : 2.5) << "within its flight";
    }
    EXPECT_EQ(parts, partsCount);
    h.Step(300);  // long after: still there, each where it came to rest
    const std::vector<Stamp> later = Rows(h, controller, 0);
    ASSERT_EQ(later.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(later[i].x, rows[i].x);
      EXPECT_EQ(later[i].y, rows[i].y);
    }
    // The newest stamp is drawn on top, wherever it lies and however it is turned: the layer
    // drawn into a black surface shows something else at its centre once it is taken out.
    const Stamp top = rows.back();
    h.DrawFramesFromNow();
    const GameValue surface = Builtin(h, "surface_create", {1280, 750});
    auto centre = [&] {
      uint32_t pixel = 0;
      h.OnGameThread([&] {
        BuiltinHere("surface_set_target", {surface});
        BuiltinHere("draw_clear", {0});
        CallScript(controller, controller, res::effect_layer_draw, {double(controller->id), 0});
        BuiltinHere("surface_reset_target");
        pixel = uint32_t(Real(BuiltinHere("surface_getpixel", {surface, double(std::lround(top.x)), double(std::lround(top.y))})));
      });
      return pixel;
    };
    const uint32_t seen = centre();
    EXPECT_NE(seen, 0u) << "drawn";
    for (int column : {var::effects_sprite, var::effects_alpha, var::effects_x, var::effects_y, var::effects_angle})
      Builtin(h, "ds_list_delete", {ListOf(h, controller, column, 0), double(rows.size() - 1)});
    EXPECT_NE(centre(), seen);
    Builtin(h, "surface_free", {surface});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

namespace {

// A loose object (as the stool will be: a child of abs_effect_collider with a sprite) overlapping
// a wall is pushed one pixel a step away from the wall's origin until it is clear, then stays.
TEST(EffectObjectsTest, ALooseObjectIsPushedOutOfAWallOnePixelAStep) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    // The map's north wall runs east from (44, 264), one cell high. A 20 x 20 centred object
    // just west of its end, at the height of its origin, overlaps it by 3 pixels (x 27 to 46).
    CInstance* loose = h.Create(res::abs_effect_collider, 37, 264);
    Set(h, loose, "sprite_index", res::spr_stool);
    auto overlapping = [&] { return Real(Builtin(h, "place_meeting", {loose->x, loose->y, res::abs_collider}, loose)) > 0.5; };
    ASSERT_TRUE(overlapping());
    std::vector<double> xs;
    for (int step = 0; step < 8; ++step) {
      h.Step();
      xs.push_back(loose->x);
      EXPECT_EQ(loose->y, 264);
    }
    EXPECT_FALSE(overlapping());
    EXPECT_EQ(xs, (std::vector<double>{36, 35, 34, 34, 34, 34, 34, 34})) << "a pixel a step, then clear";

    // The window pane beside a window: a little fainter than placed.
    CInstance* pane = h.Create(res::obj_window_effect, 300, 300);
    EXPECT_NEAR(Get(h, pane, "image_alpha"), 0.9, 1e-6);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace effect_objects_test
