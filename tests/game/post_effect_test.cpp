// The full-screen effect behind the upgrade overlays, driven by a test overlay that calls its three
// scripts: the frame as drawn (read back from a surface it is drawn into) with both shaders, each
// failing, and under debug; the glitch's random draws in order and its bounds; the scale for other
// windows; the bubbles' and cursor's events; the engine's own drawing off and back at once; and the
// vignette's top row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/function_table.h"
#include "tests/game/draw_log.h"
#include "tests/game/effects_test_support.h"

namespace post_effect_test {

namespace {

using namespace effects_test;

constexpr double kGrey = 128 + 128 * 256 + 128 * 65536;

// A built-in replaced by a test's own for as long as this lives.
class Replaced {
 public:
  Replaced(const char* name, BuiltinHandler fake) : name_(name) {
    int32_t index = -1;
    if (Function_Find(name, &index)) {
      const BuiltinFunction* entry = nullptr;
      int32_t count = 0, flag = 0;
      Function_GetInfo(index, &entry, &original_, &count, &flag);
    }
    Function_Replace(name, fake);
  }
  ~Replaced() {
    if (original_) Function_Replace(name_, original_);
  }
  Replaced(const Replaced&) = delete;
  Replaced& operator=(const Replaced&) = delete;
  BuiltinHandler Original() const { return original_; }

 private:
  const char* name_;
  BuiltinHandler original_ = nullptr;
};

// shader_is_compiled answering false for the shaders set here, as for a device that refused them.
std::set<int> g_failedShaders;
BuiltinHandler g_shaderIsCompiled = nullptr;
void FakeShaderIsCompiled(Value& result, CInstance* self, CInstance* other, int argc, Value* args) {
  if (argc > 0 && g_failedShaders.count(int(Value_ToReal(&args[0])))) {
    result = Value::MakeReal(0);
    return;
  }
  g_shaderIsCompiled(result, self, other, argc, args);
}

struct Rgb {
  int r, g, b;
};

// A pixel of a surface (surface_getpixel gives blue-green-red).
Rgb SurfacePixel(GameHarness& h, const GameValue& surface, int x, int y) {
  const uint32_t bgr = uint32_t(Real(Builtin(h, "surface_getpixel", {surface, x, y})));
  return Rgb{int(bgr & 255), int(bgr >> 8 & 255), int(bgr >> 16 & 255)};
}

void ExpectNear(Rgb got, Rgb want, const std::string& what, int tolerance = 5) {
  EXPECT_LE(std::abs(got.r - want.r), tolerance) << what << ": red " << got.r << " not " << want.r;
  EXPECT_LE(std::abs(got.g - want.g), tolerance) << what << ": green " << got.g << " not " << want.g;
  EXPECT_LE(std::abs(got.b - want.b), tolerance) << what << ": blue " << got.b << " not " << want.b;
}

// An empty room drawn plain grey, and the overlay that runs the effect, started: an object whose
// events do nothing (a screen controller would run the effect by itself).
CInstance* GreyRoomWithOverlay(GameHarness& h) {
  if (!h.GotoRoom(res::rm_gameover)) return nullptr;
  CInstance* overlay = h.Create(res::obj_tutor_test_msg, 0, 0);
  Set(h, overlay, "background_visible", 0, 0);
  Set(h, overlay, "background_colour", kGrey);
  Set(h, overlay, "background_showcolour", 1);
  h.Step();
  h.Call(res::effect_old_initialize, {}, overlay);
  return overlay;
}

// One frame of the effect drawn by the overlay into a surface of the window's size, cleared black
// first as the window is under the overlay.
GameValue DrawInto(GameHarness& h, CInstance* overlay) {
  GameValue target;
  h.OnGameThread([&] {
    target = BuiltinHere("surface_create", {BuiltinHere("window_get_width"), BuiltinHere("window_get_height")});
    BuiltinHere("surface_set_target", {target});
    BuiltinHere("draw_clear_alpha", {0, 1});
    CallScript(overlay, overlay, res::effect_old_draw, {});
    BuiltinHere("surface_reset_target");
  });
  return target;
}

// Where the frame lands in the window: the application surface scaled by the smaller of the
// window's two ratios to it (the harness's window is narrower than the surface).
struct Geometry {
  double scale, width, height;  // the frame as drawn
  int CentreX() const { return int(width / 2); }
  int CentreY() const { return int(height / 2); }
  double StripTop() const { return 0.75 * height; }
};
Geometry FrameGeometry(GameHarness& h, CInstance* overlay) {
  const double surface = Get(h, overlay, "application_surface");
  const double w = Real(Builtin(h, "surface_get_width", {surface})), hh = Real(Builtin(h, "surface_get_height", {surface}));
  const double scale = std::min(Real(Builtin(h, "window_get_width")) / w, Real(Builtin(h, "window_get_height")) / hh);
  return Geometry{scale, w * scale, hh * scale};
}

// The frame's points probed: the centre, the top-left corner, low in the bottom quarter.
struct Probes {
  Rgb centre, corner, bottom;
};
Probes Probe(GameHarness& h, const Geometry& g, const GameValue& target) {
  Probes p{SurfacePixel(h, target, g.CentreX(), g.CentreY()), SurfacePixel(h, target, 2, 2),
           SurfacePixel(h, target, g.CentreX(), int(g.height * 0.9))};
  Builtin(h, "surface_free", {target});
  return p;
}

TEST(PostEffectTest, TheFrameIsVignettedWithItsBottomQuarterPlainAndFailingShadersLeaveItPlain) {
  // Grey 128 through the vignette at the centre: 128 x (245, 223, 201) / 255 x 1.2, at alpha 0.7
  // over black; the corners fall to black; the bottom quarter is the frame itself.
  const Rgb vignetted{103, 94, 85}, grey{128, 128, 128}, black{0, 0, 0};
  const Rgb underPlain{103 + 38, 94 + 38, 85 + 38};  // the vignette over the plain frame
  struct Case {
    const char* what;
    std::set<int> failed;
    bool debug;
    Rgb centre, corner, bottom;
  } cases[] = {
      {"both shaders", {}, false, vignetted, black, grey},
      {"no blur: the plain frame under the vignette", {res::shd_gaussian_horizontal}, false, underPlain, Rgb{38, 38, 38}, grey},
      {"no vignette: the frame drawn plainly", {res::shd_vignette_noise}, false, grey, grey, grey},
      {"neither", {res::shd_gaussian_horizontal, res::shd_vignette_noise}, false, grey, grey, grey},
      {"debug", {}, true, grey, grey, grey},
  };
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([&](GameHarness& h) {
    Replaced compiled("shader_is_compiled", FakeShaderIsCompiled);
    g_shaderIsCompiled = compiled.Original();
    CInstance* overlay = GreyRoomWithOverlay(h);
    ASSERT_TRUE(overlay);
    const Geometry g = FrameGeometry(h, overlay);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      g_failedShaders = c.failed;
      h.SetGlobal(var::debug, c.debug ? 1 : 0);
      h.SetVar(overlay, var::shift, 0);
      const Probes p = Probe(h, g, DrawInto(h, overlay));
      ExpectNear(p.centre, c.centre, "centre");
      ExpectNear(p.corner, c.corner, "corner");
      ExpectNear(p.bottom, c.bottom, "bottom quarter", 1);
    }
    g_failedShaders.clear();
    h.SetGlobal(var::debug, 0);
    // The plain strip starts at three quarters of the frame's height.
    h.SetVar(overlay, var::shift, 0);
    const GameValue target = DrawInto(h, overlay);
    EXPECT_LT(SurfacePixel(h, target, g.CentreX(), int(g.StripTop()) - 2).r, 110) << "last vignetted rows";
    ExpectNear(SurfacePixel(h, target, g.CentreX(), int(g.StripTop()) + 2), grey, "first plain rows", 1);
    ExpectNear(SurfacePixel(h, target, g.CentreX(), int(g.height) + 3), black, "below the frame", 0);
    Builtin(h, "surface_free", {target});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(PostEffectTest, AGlitchShowsTheBlurredCopyDisplacedUnderTheVignetteAndDebugFreezesIt) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([&](GameHarness& h) {
    CInstance* overlay = GreyRoomWithOverlay(h);
    ASSERT_TRUE(overlay);
    const Geometry g = FrameGeometry(h, overlay);
    // Displaced 20 pixels to one side: the blurred grey (0.98 of it) shows at 30 % under the centre
    // and at the edge it still covers; the edge it left keeps only the vignette's dark.
    for (int side : {1, -1}) {
      SCOPED_TRACE(side);
      h.SetVar(overlay, var::shift, 20);
      h.SetVar(overlay, var::side, side);
      const GameValue target = DrawInto(h, overlay);
      ExpectNear(SurfacePixel(h, target, g.CentreX(), g.CentreY()), Rgb{103 + 38, 94 + 38, 85 + 38}, "centre over the copy");
      const Rgb left = SurfacePixel(h, target, 5, g.CentreY()), right = SurfacePixel(h, target, int(g.width) - 6, g.CentreY());
      // The two edges are vignetted alike; only the one the copy still covers has its 30 %.
      const int covered = side > 0 ? right.r : left.r, uncovered = side > 0 ? left.r : right.r;
      EXPECT_NEAR(covered - uncovered, 37, 8) << "edges " << left.r << " " << right.r;
      Builtin(h, "surface_free", {target});
    }
    // Under debug the frame is drawn plainly where the glitch left it, and the glitch stays.
    h.SetGlobal(var::debug, 1);
    h.SetVar(overlay, var::shift, 5);
    h.SetVar(overlay, var::side, 1);
    for (int frame = 0; frame < 30; ++frame) Builtin(h, "surface_free", {DrawInto(h, overlay)});
    EXPECT_EQ(Real(h.Var(overlay, var::shift)), 5);
    const GameValue target = DrawInto(h, overlay);
    ExpectNear(SurfacePixel(h, target, 2, g.CentreY()), Rgb{0, 0, 0}, "left of the frozen shift", 1);
    ExpectNear(SurfacePixel(h, target, 7, g.CentreY()), Rgb{128, 128, 128}, "the frame", 1);
    Builtin(h, "surface_free", {target});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// random, random_range and choose answering from a script, each call noted.
std::vector<std::string> g_draws;
std::deque<double> g_answers;
double NextAnswer() {
  if (g_answers.empty()) return 0;
  const double a = g_answers.front();
  g_answers.pop_front();
  return a;
}
std::string Call(const char* name, int argc, Value* args) {
  std::string text = name;
  for (int i = 0; i < argc; ++i) {
    char number[32];
    std::snprintf(number, sizeof number, " %g", Value_ToReal(&args[i]));
    text += number;
  }
  return text;
}
void FakeRandom(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  g_draws.push_back(Call("random", argc, args));
  result = Value::MakeReal(NextAnswer());
}
void FakeRandomRange(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  g_draws.push_back(Call("random_range", argc, args));
  result = Value::MakeReal(NextAnswer());
}
void FakeChoose(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  g_draws.push_back(Call("choose", argc, args));
  result = Value::MakeReal(NextAnswer());
}

TEST(PostEffectTest, TheGlitchDrawsItsRandomNumbersInOrderAndKeepsItsBounds) {
  GameHarness game;
  const int code = game.Run([&](GameHarness& h) {
    CInstance* overlay = GreyRoomWithOverlay(h);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(Real(h.Global(var::fullscreen_effect)), 1);
    EXPECT_EQ(Real(h.Var(overlay, var::var_resolution_x)), Get(h, overlay, "view_wview", 0));
    EXPECT_EQ(Real(h.Var(overlay, var::var_blur_amount)), 1);
    EXPECT_GE(Real(h.Var(overlay, var::uni_settings)), 0);
    EXPECT_GE(Real(h.Var(overlay, var::uni_resolution_hoz)), 0);
    const int start[] = {var::shift, var::side, var::shift_step, var::shift_step_delta};
    const double startValues[] = {0, 1, 1, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Real(h.Var(overlay, start[i])), startValues[i]) << i;

    Replaced random("random", FakeRandom), range("random_range", FakeRandomRange), choose("choose", FakeChoose);
    struct Frame {
      const char* what;
      double shift, step, delta;
      std::deque<double> answers;
      std::vector<std::string> draws;
      double shiftAfter, stepAfter, deltaAfter, sideAfter;
    } frames[] = {
        {"a glitch starts, grows and goes on", 0, 1, 1, {0.99995, 30, 0.5, -1, 0.995, 4, 0.5},
         {"random 1", "random 40", "random_range 0.01 1", "choose 1 -1", "random 1", "random 15", "random 1"}, 34, 0, 0.5, -1},
        {"a running glitch ends at once", 34, 0, 0.5, {0.1, 0.96}, {"random 1", "random 1"}, 0, 0.5, 0.5, -1},
        {"no glitch starts", 0, 1, 1, {0.9999, 0.99, 0.95}, {"random 1", "random 1", "random 1"}, 0, 2, 1, -1},
        {"the step grows to 10 at most", 100, 9.5, 1, {0, 0}, {"random 1", "random 1"}, 90.5, 10, 1, -1},
        {"the shift stops at 0", 3, 10, 1, {0, 0, 0}, {"random 1", "random 1", "random 1"}, 0, 10, 1, -1},
    };
    for (Frame& f : frames) {
      SCOPED_TRACE(f.what);
      h.SetVar(overlay, var::shift, f.shift);
      h.SetVar(overlay, var::shift_step, f.step);
      h.SetVar(overlay, var::shift_step_delta, f.delta);
      g_draws.clear();
      g_answers = f.answers;
      Builtin(h, "surface_free", {DrawInto(h, overlay)});
      EXPECT_EQ(g_draws, f.draws);
      EXPECT_DOUBLE_EQ(Real(h.Var(overlay, var::shift)), f.shiftAfter);
      EXPECT_DOUBLE_EQ(Real(h.Var(overlay, var::shift_step)), f.stepAfter);
      EXPECT_DOUBLE_EQ(Real(h.Var(overlay, var::shift_step_delta)), f.deltaAfter);
      EXPECT_EQ(Real(h.Var(overlay, var::side)), f.sideAfter);
    }
    // Without the blur nothing is drawn at random and the glitch never changes.
    Replaced compiled("shader_is_compiled", FakeShaderIsCompiled);
    g_shaderIsCompiled = compiled.Original();
    g_failedShaders = {res::shd_gaussian_horizontal};
    h.SetVar(overlay, var::shift, 7);
    g_draws.clear();
    g_answers = {0.99995, 30, 0.5, -1, 0.995, 4, 0.99};
    Builtin(h, "surface_free", {DrawInto(h, overlay)});
    EXPECT_TRUE(g_draws.empty());
    EXPECT_EQ(Real(h.Var(overlay, var::shift)), 7);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The window's size and mode as the test sets them.
double g_windowWidth = 0, g_windowHeight = 0, g_displayWidth = 0, g_displayHeight = 0;
bool g_fullscreen = false;
void FakeWindowWidth(Value& r, CInstance*, CInstance*, int, Value*) { r = Value::MakeReal(g_windowWidth); }
void FakeWindowHeight(Value& r, CInstance*, CInstance*, int, Value*) { r = Value::MakeReal(g_windowHeight); }
void FakeDisplayWidth(Value& r, CInstance*, CInstance*, int, Value*) { r = Value::MakeReal(g_displayWidth); }
void FakeDisplayHeight(Value& r, CInstance*, CInstance*, int, Value*) { r = Value::MakeReal(g_displayHeight); }
void FakeFullscreen(Value& r, CInstance*, CInstance*, int, Value*) { r = Value::MakeReal(g_fullscreen ? 1 : 0); }

// The user events performed, by whom.
std::vector<std::pair<double, int>> g_userEvents;
BuiltinHandler g_eventUser = nullptr;
void FakeEventUser(Value& result, CInstance* self, CInstance* other, int argc, Value* args) {
  g_userEvents.emplace_back(self ? self->id : -4, argc > 0 ? int(Value_ToReal(&args[0])) : -1);
  g_eventUser(result, self, other, argc, args);
}

TEST(PostEffectTest, TheFrameKeepsItsProportionsAndTheBubblesThenTheCursorAreDrawnOverIt) {
  GameHarness game;
  const int code = game.Run([&](GameHarness& h) {
    CInstance* overlay = GreyRoomWithOverlay(h);
    ASSERT_TRUE(overlay);
    const double surface = Get(h, overlay, "application_surface");
    const double w = Real(Builtin(h, "surface_get_width", {surface})), hh = Real(Builtin(h, "surface_get_height", {surface}));
    Replaced ww("window_get_width", FakeWindowWidth), wh("window_get_height", FakeWindowHeight),
        dw("display_get_width", FakeDisplayWidth), dh("display_get_height", FakeDisplayHeight),
        fs("window_get_fullscreen", FakeFullscreen);
    struct Case {
      const char* what;
      bool fullscreen;
      double windowW, windowH, displayW, displayH, scale;
    } cases[] = {
        {"the surface's own size", false, w, hh, 5000, 5000, 1},
        {"wider", false, w * 1.5, hh, 5000, 5000, 1},
        {"narrower", false, w / 2, hh, 5000, 5000, 0.5},
        {"taller and wider", false, w * 3, hh * 2, 10, 10, 2},
        {"full screen: the display", true, 10, 10, w * 1.25, hh * 1.5, 1.25},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      g_fullscreen = c.fullscreen;
      g_windowWidth = c.windowW, g_windowHeight = c.windowH, g_displayWidth = c.displayW, g_displayHeight = c.displayH;
      h.SetVar(overlay, var::shift, 0);
      game_test::DrawLog log;
      Builtin(h, "surface_free", {DrawInto(h, overlay)});
      const auto whole = log.Calls("draw_surface_ext");
      ASSERT_EQ(whole.size(), 1u);
      EXPECT_EQ(whole[0].Number(1), 0);
      EXPECT_EQ(whole[0].Number(3), c.scale);
      EXPECT_EQ(whole[0].Number(4), c.scale);
      EXPECT_DOUBLE_EQ(whole[0].Number(7), 0.7);
      const auto strip = log.Calls("draw_surface_part_ext");
      ASSERT_EQ(strip.size(), 1u);
      const std::vector<double> args = {strip[0].Number(1), strip[0].Number(2), strip[0].Number(3), strip[0].Number(4),
                                        strip[0].Number(5), strip[0].Number(6), strip[0].Number(7), strip[0].Number(8),
                                        strip[0].Number(10)};
      EXPECT_EQ(args, (std::vector<double>{0, 0.75 * hh, w, 0.25 * hh, 0, 0.75 * hh * c.scale, c.scale, c.scale, 1}));
    }

    // The bubbles' user event 1, then the cursor's user event 0, each on every instance.
    CInstance* bubbleA = h.Create(res::obj_bubble, 100, 100);
    CInstance* cursor = h.Create(res::obj_cursor_display, 0, 0);
    CInstance* bubbleB = h.Create(res::obj_bubble, 200, 100);
    ASSERT_TRUE(bubbleA && bubbleB && cursor);
    Replaced user("event_user", FakeEventUser);
    g_eventUser = user.Original();
    g_userEvents.clear();
    Builtin(h, "surface_free", {DrawInto(h, overlay)});
    ASSERT_EQ(g_userEvents.size(), 3u);
    const std::set<double> bubbles = {g_userEvents[0].first, g_userEvents[1].first};
    EXPECT_EQ(bubbles, (std::set<double>{double(bubbleA->id), double(bubbleB->id)}));
    EXPECT_EQ(g_userEvents[0].second, 1);
    EXPECT_EQ(g_userEvents[1].second, 1);
    EXPECT_EQ(g_userEvents[2], (std::pair<double, int>{double(cursor->id), 0}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(PostEffectTest, TheEngineStopsShowingTheFrameWhileTheEffectRunsAndShowsItAgainAtOnce) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([&](GameHarness& h) {
    CInstance* overlay = GreyRoomWithOverlay(h);
    ASSERT_TRUE(overlay);
    h.Step();
    // Nothing draws the frame to the window now but the overlay, which this test does not run.
    EXPECT_NE(h.WindowPixel(640, 344) & 0xFFFFFF, 0x808080u);
    h.Call(res::effect_old_finish, {}, overlay);
    EXPECT_EQ(Real(h.Global(var::fullscreen_effect)), 0);
    h.Step();
    EXPECT_EQ(h.WindowPixel(640, 344) & 0xFFFFFF, 0x808080u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The vignette's noise divides by the texture's v, which is 0 along the top edge: that row must
// still come out as the vignette, not as whatever a division by zero makes of it.
TEST(PostEffectTest, TheVignettesTopRowIsShadedLikeTheRest) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::rm_gameover));
    const GameValue white = Builtin(h, "surface_create", {64, 64});
    const GameValue target = Builtin(h, "surface_create", {64, 64});
    h.OnGameThread([&] {
      BuiltinHere("surface_set_target", {white});
      BuiltinHere("draw_clear_alpha", {16777215, 1});
      BuiltinHere("surface_reset_target");
      BuiltinHere("surface_set_target", {target});
      BuiltinHere("draw_clear_alpha", {0, 1});
      BuiltinHere("shader_set", {res::shd_vignette_noise});
      BuiltinHere("shader_set_uniform_f",
                  {BuiltinHere("shader_get_uniform", {res::shd_vignette_noise, "u_settings"}), 1.2, 1.9, 0.06, 1});
      BuiltinHere("shader_set_uniform_f",
                  {BuiltinHere("shader_get_uniform", {res::shd_vignette_noise, "u_vignette_colour"}), 255, 255, 255});
      // A quad whose every corner samples v = 0 (u 0.5): distance 0.5 from the centre, 0.25 of white.
      BuiltinHere("draw_primitive_begin_texture", {5, BuiltinHere("surface_get_texture", {white})});
      for (const auto& [x, y] : {std::pair{0, 0}, std::pair{64, 0}, std::pair{0, 64}, std::pair{64, 64}})
        BuiltinHere("draw_vertex_texture_colour", {x, y, 0.5, 0, 16777215, 1});
      BuiltinHere("draw_primitive_end");
      BuiltinHere("shader_reset");
      BuiltinHere("surface_reset_target");
    });
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{32, 32}, std::pair{60, 60}}) {
      const Rgb p = SurfacePixel(h, target, x, y);
      ExpectNear(p, Rgb{64, 64, 64}, "shaded at v = 0", 9);
    }
    Builtin(h, "surface_free", {white});
    Builtin(h, "surface_free", {target});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace post_effect_test
