// The light sources and the darkness: each kind's defaults (which run the plain light's Create and
// which keep their placement scale), the flicker's bounds, the blinking light's alarms and its
// restart after a stall and its debug text, the flash's fading; and the darkness read back from
// the frame and the light surface on the test map (lit round its lamps, black elsewhere; a light
// switched off and on, gun flashes and flares, the darkness colour of the other maps, a lost
// surface made again, one that cannot be made), a glow falling off smoothly to the dark with a
// unit's bar undarkened over it, and the tutorial car carrying its head lights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "tests/game/draw_log.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/grid_test_support.h"

namespace lights_test {

namespace {

using namespace effects_test;

constexpr double kWhite = 16777215;
constexpr double kWarm = 255 + 245 * 256 + 222 * 65536;

struct Rgb {
  int r, g, b;
};

// How far under the sprite's own colour a glow's peak may come out: the light map is kept at a
// quarter of the room's resolution and stretched back with interpolation.
constexpr int kPeakTolerance = 8;
// A gun flash's glow, a third of a lamp's size, spans a few texels of the map: its peak comes out
// further under (the whole glow is still white at 0.8, as the edges' tests show).
constexpr int kSmallPeakTolerance = 28;


Rgb Colour(uint32_t argb) { return Rgb{int(argb >> 16 & 255), int(argb >> 8 & 255), int(argb & 255)}; }

// A shade of grey: white light at some alpha over black.
void ExpectGrey(uint32_t argb, const std::string& what) {
  const Rgb got = Colour(argb);
  EXPECT_TRUE(got.r == got.g && got.g == got.b) << what << ": " << got.r << ", " << got.g << ", " << got.b;
}

// The frame pixel of a room point (the harness reads it through view 0).
uint32_t RoomPixel(GameHarness& h, CInstance*, double x, double y) { return h.Pixel(int(std::lround(x)), int(std::lround(y))); }

void ExpectNear(uint32_t argb, Rgb want, const std::string& what, int tolerance = 3) {
  const Rgb got = Colour(argb);
  EXPECT_LE(std::abs(got.r - want.r), tolerance) << what << ": red " << got.r << " not " << want.r;
  EXPECT_LE(std::abs(got.g - want.g), tolerance) << what << ": green " << got.g << " not " << want.g;
  EXPECT_LE(std::abs(got.b - want.b), tolerance) << what << ": blue " << got.b << " not " << want.b;
}

CInstance* Only(GameHarness& h, int object) {
  const auto all = h.Instances(object);
  return all.size() == 1 ? all[0] : nullptr;
}

// The room drawn plain white under the darkness, so the frame shows the light surface itself.
void WhiteScene(GameHarness& h, CInstance* any) {
  Set(h, any, "background_colour", kWhite);
  Set(h, any, "background_showcolour", 1);
}

TEST(LightsTest, EachKindSetsItsDefaultsAndOnlyTheShakingLightRunsThePlainLightsCreate) {
  struct Case {
    const char* name;
    int object;
    int sprite;
    double colour, alpha, scale, nodraw;
    bool named;  // name "" set: the plain light's Create ran
  };
  const Case cases[] = {
      {"plain", res::obj_light, res::spr_light, kWarm, 0.8, 1.2, 0, true},
      {"shaking", res::obj_light_shaking, res::spr_light, kWhite, -1, 1.2, 0, true},
      {"static", res::obj_light_static, res::spr_light_screen, kWhite, -1, 0.6, 0, false},
      {"blinking", res::obj_light_off, res::spr_light_small, kWhite, -1, 1, 1, false},
      {"sliced", res::obj_light_sliced, res::spr_light_sliced, kWhite, 0.8, 1, 0, false},
      {"small", res::obj_light_small, res::spr_light_small, kWhite, 0.8, 1, 0, false},
      {"flash", res::obj_flash_effect, res::spr_light, 249 + 230 * 256 + 188 * 65536, 1, 0.3, 0, false},
  };
  GameHarness game;
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      CInstance* light = h.Create(c.object, 600, 200);
      ASSERT_TRUE(light);
      EXPECT_EQ(Get(h, light, "sprite_index"), c.sprite);
      EXPECT_EQ(Real(h.Var(light, var::colour)), c.colour);
      if (c.alpha >= 0) {
        EXPECT_FLOAT_EQ(Get(h, light, "image_alpha"), c.alpha);
      }
      EXPECT_FLOAT_EQ(Get(h, light, "image_xscale"), c.scale);
      EXPECT_FLOAT_EQ(Get(h, light, "image_yscale"), c.scale);
      EXPECT_EQ(Real(h.Var(light, var::nodraw)), c.nodraw);
      const GameValue name = h.Var(light, var::name);
      EXPECT_EQ(name->Is(ValueKind::String), c.named);
      if (c.named) {
        EXPECT_EQ(Text(name), "");
      }
      Builtin(h, "instance_destroy", {}, light);
    }
    CInstance* shaking = h.Create(res::obj_light_shaking, 600, 200);
    EXPECT_EQ(Real(h.Var(shaking, var::alpha)), 1);
    EXPECT_EQ(Real(h.Var(shaking, var::alpha_k)), 0.4);
    // The placed blinking light keeps its placement scale 6 x 7.
    CInstance* placed = nullptr;
    for (CInstance* l : h.Instances(res::obj_light_off))
      if (l->id == 100338) placed = l;
    ASSERT_TRUE(placed);
    EXPECT_EQ(Get(h, placed, "image_xscale"), 6);
    EXPECT_EQ(Get(h, placed, "image_yscale"), 7);
    // None draws itself: the plain, static and flash lights are invisible, the others draw nothing.
    for (int object : {res::obj_light, res::obj_light_static, res::obj_flash_effect}) {
      CInstance* light = h.Create(object, 600, 200);
      EXPECT_EQ(Get(h, light, "visible"), 0) << object;
    }
  });
  EXPECT_EQ(code, 0);
}

TEST(LightsTest, FlickerStaysWithinItsBoundsAndAShakingLightWithoutDepthIsSteadyAtItsClampedAlpha) {
  GameHarness game;
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    WithoutMissionEnd(h);  // the map has no squad of its own here: it would be lost
    CInstance* shaking = h.Create(res::obj_light_shaking, 600, 200);
    CInstance* flickering = h.Create(res::obj_light_static, 600, 200);
    CInstance* blinking = h.Create(res::obj_light_off, 600, 200);
    CInstance* steadyHigh = h.Create(res::obj_light_shaking, 600, 200);
    h.SetVar(steadyHigh, var::alpha, 1.5);
    h.SetVar(steadyHigh, var::alpha_k, 0);
    CInstance* steadyLow = h.Create(res::obj_light_shaking, 600, 200);
    h.SetVar(steadyLow, var::alpha, 0.3);
    h.SetVar(steadyLow, var::alpha_k, 0);
    CInstance* deep = h.Create(res::obj_light_shaking, 600, 200);
    h.SetVar(deep, var::alpha_k, 3);  // 1 - up to 3: clamped at 0 two thirds of the time
    for (CInstance* light : {shaking, flickering, blinking}) {
      std::set<double> seen;
      for (int step = 0; step < 40; ++step) {
        h.Step();
        const double a = Get(h, light, "image_alpha");
        EXPECT_GE(a, 0.6);
        EXPECT_LE(a, 1.0);
        seen.insert(a);
      }
      EXPECT_GT(seen.size(), 30u) << "a fresh value every step";
    }
    EXPECT_EQ(Get(h, steadyHigh, "image_alpha"), 1);
    EXPECT_FLOAT_EQ(Get(h, steadyLow, "image_alpha"), 0.3);
    int zeros = 0;
    for (int step = 0; step < 60; ++step) {
      h.Step();
      const double a = Get(h, deep, "image_alpha");
      EXPECT_GE(a, 0);
      EXPECT_LE(a, 1);
      zeros += a == 0;
    }
    EXPECT_GT(zeros, 20);
  });
  EXPECT_EQ(code, 0);
}

TEST(LightsTest, TheBlinkingLightsAlarmsKeepTheirRangesAndAStalledCycleRestarts) {
  GameHarness game;
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    WithoutMissionEnd(h);  // the map has no squad of its own here: it would be lost
    CInstance* light = h.Create(res::obj_light_off, 600, 200);
    const double first = Get(h, light, "alarm", 0);
    EXPECT_EQ(std::fmod(first, 30), 0) << first;
    EXPECT_GE(first, 300);
    EXPECT_LE(first, 600);
    EXPECT_LT(Get(h, light, "alarm", 1), 0);
    int shortSpells = 0, longSpells = 0;
    for (int cycle = 0; cycle < 40; ++cycle) {
      // Switched on: for 2 to 60 steps.
      Set(h, light, "alarm", 1, 0);
      h.Step();
      EXPECT_EQ(Real(h.Var(light, var::nodraw)), 0);
      const double on = Get(h, light, "alarm", 1);
      EXPECT_GE(on, 2);
      EXPECT_LE(on, 60);
      EXPECT_EQ(on, std::round(on));
      // Switched off: 1 to 15 steps, or 15 to 40 whole seconds.
      Set(h, light, "alarm", 1, 1);
      h.Step();
      EXPECT_EQ(Real(h.Var(light, var::nodraw)), 1);
      const double off = Get(h, light, "alarm", 0);
      if (off <= 15) {
        ++shortSpells;
        EXPECT_GE(off, 1);
        EXPECT_EQ(off, std::round(off));
      } else {
        ++longSpells;
        EXPECT_EQ(std::fmod(off, 30), 0) << off;
        EXPECT_GE(off, 450);
        EXPECT_LE(off, 1200);
      }
    }
    EXPECT_GT(shortSpells, 5);
    EXPECT_GT(longSpells, 5);
    // Both alarms stopped: the next step sets alarm 0 to 1, the one after switches it on.
    Set(h, light, "alarm", -1, 0);
    Set(h, light, "alarm", -1, 1);
    h.Step();
    EXPECT_EQ(Get(h, light, "alarm", 0), 1);
    h.Step();
    EXPECT_EQ(Real(h.Var(light, var::nodraw)), 0);
    // A plain light switched off by code stays off.
    CInstance* plain = h.Create(res::obj_light, 600, 200);
    h.SetVar(plain, var::nodraw, 1);
    h.Step(40);
    EXPECT_EQ(Real(h.Var(plain, var::nodraw)), 1);
    // Debug keys: numpad 7 holds it off, numpad 8 on; without debug they do nothing.
    Set(h, light, "alarm", 1000, 0);
    Set(h, light, "alarm", 1000, 1);
    h.SetVar(light, var::nodraw, 0);
    h.KeyDown(103);
    h.Step();
    EXPECT_EQ(Real(h.Var(light, var::nodraw)), 0) << "debug off";
    h.SetGlobal(var::debug, 1);
    h.Step();
    EXPECT_EQ(Real(h.Var(light, var::nodraw)), 1);
    h.KeyUp(103);
    h.KeyDown(104);
    h.Step();
    EXPECT_EQ(Real(h.Var(light, var::nodraw)), 0);
    h.KeyUp(104);
    h.SetGlobal(var::debug, 0);
  });
  EXPECT_EQ(code, 0);
}

TEST(LightsTest, AFlashFadesByFifteenthsAndIsGoneInItsFifteenthStep) {
  GameHarness game;
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* flash = h.Create(res::obj_flash_effect, 600, 200);
    const double id = flash->id;
    for (int step = 1; step < 15; ++step) {
      h.Step();
      ASSERT_TRUE(Exists(h, id)) << step;
      EXPECT_FLOAT_EQ(Get(h, flash, "image_alpha"), (15.0 - step) / 15) << step;
    }
    h.Step();
    EXPECT_FALSE(Exists(h, id));
  });
  EXPECT_EQ(code, 0);
}

TEST(LightingTest, TheTestMapIsBlackButRoundItsLampsAndLightsFollowTheirSwitches) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(grid_test::EnterTestMap(h));  // no squad: nothing but the map's own objects is drawn
    CInstance* controller = Only(h, res::obj_lighting_controller);
    ASSERT_TRUE(controller);
    EXPECT_EQ(Get(h, controller, "depth"), -75);
    EXPECT_EQ(Real(h.Var(controller, var::ambient_colour)), 17 + 17 * 256 + 25 * 65536);
    WhiteScene(h, controller);
    // The lamp at (352, 550), on bare floor, measured alone: the map's other lights off.
    CInstance* lampInstance = nullptr;
    for (CInstance* l : h.Instances(res::obj_light)) {
      if (l->x == 352 && l->y == 550) lampInstance = l;
      else h.SetVar(l, var::nodraw, 1);
    }
    ASSERT_TRUE(lampInstance);
    Set(h, Only(h, res::obj_light_off), "alarm", 100000, 0);  // the blinking light stays off
    h.Step(2);
    // The lamp: the warm tint at alpha 0.8 over black (its peak a few levels under it: the light map
    // is kept at a quarter of the room's resolution and stretched with interpolation).
    const Rgb lamp{204, 196, 178};
    ExpectNear(RoomPixel(h, controller, 352, 550), lamp, "lamp", kPeakTolerance);
    ExpectNear(RoomPixel(h, controller, 900, 100), Rgb{0, 0, 0}, "far from every lamp");
    // Its glow fades outward: dimmer 60 pixels off, dark past its radius (1.2 x 128).
    const Rgb off60 = Colour(RoomPixel(h, controller, 412, 550));
    EXPECT_LT(off60.r, lamp.r - 20);
    EXPECT_GT(off60.r, 5);
    ExpectNear(RoomPixel(h, controller, 352 + 160, 550), Rgb{0, 0, 0}, "past the lamp's reach");
    // The surface itself at the lamp's surface point (it covers 1024 room pixels each way), and its
    // alpha as cleared.
    const double vx = Get(h, controller, "view_xview", 0);
    const GameValue buffer = h.Var(controller, var::light_buffer);
    const double scale = 1024 / Real(Builtin(h, "surface_get_width", {buffer}));
    EXPECT_EQ(Real(Builtin(h, "surface_get_height", {buffer})), Real(Builtin(h, "surface_get_width", {buffer})));
    const double sx = std::floor((352 - (vx + 291)) / scale), sy = std::floor((550 - Get(h, controller, "view_yview", 0)) / scale);
    ExpectNear(uint32_t(Real(Builtin(h, "surface_getpixel", {buffer, sx, sy}))), Rgb{178, 196, 204}, "surface (BGR)", kPeakTolerance);
    // Off, then on again.
    h.SetVar(lampInstance, var::nodraw, 1);
    h.Step();
    ExpectNear(RoomPixel(h, controller, 352, 550), Rgb{0, 0, 0}, "lamp off");
    h.SetVar(lampInstance, var::nodraw, 0);
    h.Step();
    ExpectNear(RoomPixel(h, controller, 352, 550), lamp, "lamp on again", kPeakTolerance);
    // Two lights on one spot add up to at most white.
    CInstance* extra = h.Create(res::obj_light, 352, 550);
    h.Step();
    ExpectNear(RoomPixel(h, controller, 352, 550), Rgb{255, 255, 255}, "two lights");
    Builtin(h, "instance_destroy", {}, extra);
    // A gun flash lights the dark at 0.8 in white.
    h.Create(res::obj_gun_flash_effect, 900, 100);
    h.Step();
    ExpectNear(RoomPixel(h, controller, 900, 100), Rgb{204, 204, 204}, "gun flash", kSmallPeakTolerance);
    ExpectGrey(RoomPixel(h, controller, 900, 100), "gun flash");
    // A lost surface is made again in the next End Step.
    Builtin(h, "surface_free", {h.Var(controller, var::light_buffer)});
    h.Step();
    EXPECT_TRUE(Truth(Builtin(h, "surface_exists", {h.Var(controller, var::light_buffer)})));
    ExpectNear(RoomPixel(h, controller, 352, 550), lamp, "after the surface was made again", kPeakTolerance);
    // Destroying the controller frees its surface and leaves the map undarkened.
    const GameValue last = h.Var(controller, var::light_buffer);
    Builtin(h, "instance_destroy", {}, controller);
    h.Step();
    EXPECT_FALSE(Truth(Builtin(h, "surface_exists", {last})));
  });
  EXPECT_EQ(code, 0);
}

TEST(LightingTest, OtherMapsDarkenToTheirDarknessColourAndMapsWithoutAControllerStayBright) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([&](GameHarness& h) {
    // The base without its lighting controller and its lights; the probes stand in its bare north-east, away from
    // its floor, furniture, counter and hints.
    ASSERT_TRUE(h.GotoRoom(res::r_map_base));
    for (int placed : {res::obj_lighting_controller, res::obj_light})
      for (CInstance* i : h.Instances(placed)) Builtin(h, "instance_destroy", {}, i);
    CInstance* any = h.Create(res::obj_light, -500, -500);
    WhiteScene(h, any);
    h.Step(2);
    ExpectNear(RoomPixel(h, any, 900, 120), Rgb{255, 255, 255}, "no controller");
    // The visible kinds draw nothing of their own (their white glow would show on a black room).
    Set(h, any, "background_colour", 0);
    for (int object : {res::obj_light_shaking, res::obj_light_off, res::obj_light_sliced, res::obj_light_small}) {
      CInstance* light = h.Create(object, 900, 120);
      h.Step();
      ExpectNear(RoomPixel(h, any, 902, 122), Rgb{0, 0, 0}, "a visible light drawn by the engine");
      Builtin(h, "instance_destroy", {}, light);
    }
    // What the engine would draw for them: a light kind without a Draw of its own, made visible.
    CInstance* shown = h.Create(res::obj_light_static, 900, 120);
    Set(h, shown, "visible", 1);
    h.Step();
    EXPECT_GT(Colour(RoomPixel(h, any, 902, 122)).r, 100) << "the engine's own drawing of a light";
    Builtin(h, "instance_destroy", {}, shown);
    WhiteScene(h, any);
    CInstance* controller = h.Create(res::obj_lighting_controller, 0, 0);
    h.Step(2);
    ExpectNear(RoomPixel(h, any, 900, 120), Rgb{17, 17, 25}, "darkness colour");
    h.SetVar(controller, var::ambient_colour, 40 + 50 * 256 + 60 * 65536);
    h.Step();
    ExpectNear(RoomPixel(h, any, 900, 120), Rgb{40, 50, 60}, "a changed darkness colour");
  });
  EXPECT_EQ(code, 0);
}

TEST(LightingTest, TheTutorialCarCarriesOnlyThePlainLightsTaggedAsItsHeadLights) {
  GameHarness game;
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_tutorial));
    CInstance* controller = h.Create(res::obj_lighting_controller, 0, 0);
    CInstance* head = h.Create(res::obj_light, 500, 300);
    h.SetVar(head, var::name, Str("car head light"));
    CInstance* child = h.Create(res::obj_light_small, 520, 300);
    h.SetVar(child, var::name, Str("car head light"));
    CInstance* untagged = h.Create(res::obj_light, 540, 300);
    h.Step();
    EXPECT_EQ(head->y, 300) << "no car: offset 0";
    CInstance* car = h.Create(res::obj_car_tutorial, 500, 400);
    ASSERT_TRUE(car);
    Set(h, car, "y", 380);
    h.Step();
    EXPECT_EQ(head->y, 280);
    EXPECT_EQ(child->y, 300);
    EXPECT_EQ(untagged->y, 300);
    Set(h, car, "y", 430);
    h.Step();
    EXPECT_EQ(head->y, 330);
    (void)controller;
  });
  EXPECT_EQ(code, 0);
}

// surface_create failing, as when the device cannot make a target.
void FailedSurfaceCreate(Value& result, CInstance*, CInstance*, int, Value*) { result = Value::MakeReal(-1); }

// A gun flare lights a wider spot than a gun flash (0.4 of the glow against 0.3), both at 0.8. A
// surface that could not be made is neither drawn into nor multiplied: the map shows undarkened
// until a surface can be made again.
TEST(LightingTest, FlaresLightWiderThanFlashesAndAMissingSurfaceLeavesTheMapUndarkened) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* controller = Only(h, res::obj_lighting_controller);
    ASSERT_TRUE(controller);
    WhiteScene(h, controller);
    // (west of the spawn pad, which is drawn over the darkness)
    CInstance* flare = h.Create(res::obj_gun_flare_effect, 60, 100);
    CInstance* flash = h.Create(res::obj_gun_flash_effect, 900, 100);
    Set(h, flare, "visible", 0);
    Set(h, flare, "image_speed", 0);
    h.Step();
    ExpectNear(RoomPixel(h, controller, 60, 100), Rgb{204, 204, 204}, "flare", kSmallPeakTolerance);
    ExpectNear(RoomPixel(h, controller, 900, 100), Rgb{204, 204, 204}, "flash", kSmallPeakTolerance);
    ExpectGrey(RoomPixel(h, controller, 60, 100), "flare");
    EXPECT_GT(Colour(RoomPixel(h, controller, 90, 100)).r, 25) << "30 pixels off the flare";
    EXPECT_LT(Colour(RoomPixel(h, controller, 930, 100)).r, 15) << "30 pixels off the flash";
    Builtin(h, "instance_destroy", {}, flare);
    Builtin(h, "instance_destroy", {}, flash);

    {
      int32_t index = -1;
      ASSERT_TRUE(Function_Find("surface_create", &index));
      const BuiltinFunction* entry = nullptr;
      BuiltinHandler original = nullptr;
      int32_t count = 0, flag = 0;
      Function_GetInfo(index, &entry, &original, &count, &flag);
      Function_Replace("surface_create", FailedSurfaceCreate);
      Builtin(h, "surface_free", {h.Var(controller, var::light_buffer)});
      h.Step(2);
      EXPECT_EQ(Real(h.Var(controller, var::light_buffer)), -1);
      ExpectNear(RoomPixel(h, controller, 900, 100), Rgb{255, 255, 255}, "no surface: no darkness");
      Function_Replace("surface_create", original);
    }
    h.Step();
    EXPECT_TRUE(Truth(Builtin(h, "surface_exists", {h.Var(controller, var::light_buffer)})));
    ExpectNear(RoomPixel(h, controller, 900, 100), Rgb{0, 0, 0}, "a surface again: dark");
    EXPECT_EQ(h.Console().find("ERROR"), std::string::npos) << h.Console();
  });
  EXPECT_EQ(code, 0);
}

// The darkness as a player sees it on the test map (black but round its lamps): a lamp's glow falls
// off smoothly from its peak to the dark, with no step or seam, and a zombie's health bar in the
// dark shows over the darkness as it shows with no darkness at all.
TEST(LightingTest, GlowsFallOffSmoothlyToTheDarkAndBarsShowUndarkenedOverIt) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    WithoutMissionEnd(h);
    for (int object : {res::abs_zombie, res::abs_survivor, res::abs_npc, res::obj_soldier_encounter})
      for (CInstance* i : h.Instances(object)) Builtin(h, "instance_destroy", {}, i);
    CInstance* controller = Only(h, res::obj_lighting_controller);
    ASSERT_TRUE(controller);
    WhiteScene(h, controller);
    CInstance* lamp = nullptr;
    for (CInstance* l : h.Instances(res::obj_light)) {
      if (l->x == 352 && l->y == 550) lamp = l;
      else h.SetVar(l, var::nodraw, 1);
    }
    ASSERT_TRUE(lamp);
    Set(h, Only(h, res::obj_light_off), "alarm", 100000, 0);
    h.Step(2);
    // Along the floor east of the lamp: from its peak down to black, never rising, in steps of a
    // few levels (a light map stretched without interpolation shows as bands of 4 pixels).
    int last = Colour(RoomPixel(h, controller, 352, 550)).r, steepest = 0;
    EXPECT_GT(last, 190);
    for (int d = 1; d <= 170; ++d) {
      const int here = Colour(RoomPixel(h, controller, 352 + d, 550)).r;
      EXPECT_LE(here, last + 1) << d << " pixels east of the lamp";
      steepest = std::max(steepest, last - here);
      last = here;
    }
    EXPECT_LE(steepest, 4);
    EXPECT_EQ(last, 0);

    // A zombie in the dark, with half its health: its bar over it is drawn after the darkness.
    Set(h, controller, "background_colour", 0);
    CInstance* zombie = h.Create(res::obj_zombie, 900, 160);
    ASSERT_TRUE(zombie);
    grid_test::HoldStill(h, zombie);
    h.Step();
    h.SetVar(zombie, var::hp, 50);
    h.SetVar(zombie, var::hp_, 100);
    h.SetVar(zombie, var::armor, 0);
    h.Step();
    const auto bar = [&] {
      std::vector<uint32_t> pixels;
      for (int y = -34; y <= -26; ++y)
        for (int x = -21; x <= 21; ++x) pixels.push_back(RoomPixel(h, controller, zombie->x + x, zombie->y + y) & 0xFFFFFF);
      return pixels;
    };
    const std::vector<uint32_t> dark = bar();
    int lit = 0;
    for (uint32_t p : dark) lit += Colour(p).r > 100;
    EXPECT_GT(lit, 20) << "the bar shows in the dark";
    ExpectNear(RoomPixel(h, controller, zombie->x + 40, zombie->y), Rgb{0, 0, 0}, "the dark beside the zombie");
    Builtin(h, "instance_destroy", {}, controller);
    h.Step();
    EXPECT_EQ(bar(), dark) << "the bar as it shows with no darkness";
  });
  EXPECT_EQ(code, 0);
}

// With debug on, each blinking light writes its two alarms at the top left of the screen.
TEST(LightsTest, TheBlinkingLightShowsItsAlarmsOnlyWithDebugOn) {
  GameHarness game;
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_base));
    CInstance* light = h.Create(res::obj_light_off, 500, 300);
    Set(h, light, "alarm", 40, 0);
    Set(h, light, "alarm", -1, 1);
    game_test::DrawLog log;
    h.Step();
    EXPECT_TRUE(log.Calls("draw_text", light).empty()) << "debug off";
    h.SetGlobal(var::debug, 1);
    Set(h, light, "alarm", 40, 0);
    log.Clear();
    h.Step();
    const auto texts = log.Calls("draw_text", light);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Number(0), 10);
    EXPECT_EQ(texts[0].Number(1), 10);
    EXPECT_EQ(texts[0].Text(2), "39#-1");
    EXPECT_EQ(texts[0].colour, 65535u);
    EXPECT_EQ(texts[0].font, res::font_ocr16);
    EXPECT_EQ(texts[0].halign, 0);
    EXPECT_EQ(texts[0].valign, 0);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace

}  // namespace lights_test
