// The full-screen effect behind an upgrade overlay: the overlay stops the engine's own drawing of
// the frame and draws it itself once a frame, vignetted with a little noise, now and then with a
// blurred copy jumping sideways and sliding back, the bottom quarter plain on top; then the speech
// bubbles and the cursor, which hold back their own drawing while the effect runs. The state lives
// in the calling overlay's variables.
#include <algorithm>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(application_surface_draw_enable);
GAME_BUILTIN(shader_get_uniform);
GAME_BUILTIN(shader_is_compiled);
GAME_BUILTIN(shader_set);
GAME_BUILTIN(shader_set_uniform_f);
GAME_BUILTIN(shader_reset);
GAME_BUILTIN(window_get_fullscreen);
GAME_BUILTIN(window_get_width);
GAME_BUILTIN(window_get_height);
GAME_BUILTIN(display_get_width);
GAME_BUILTIN(display_get_height);
GAME_BUILTIN(surface_get_width);
GAME_BUILTIN(surface_get_height);
GAME_BUILTIN(draw_surface_ext);
GAME_BUILTIN(draw_surface_part_ext);
GAME_BUILTIN(random);
GAME_BUILTIN(random_range);
GAME_BUILTIN(choose);
GAME_BUILTIN(event_user);
GAME_BUILTIN_VAR(application_surface);
GAME_BUILTIN_VAR(view_wview);
GAME_BUILTIN_VAR(view_hview);

constexpr double kWhite = 16777215;
constexpr double kVignetteAlpha = 0.7;
constexpr double kMaxShiftStep = 10;  // pixels a frame the displacement may collapse by at most
constexpr double kBottomQuarter = 0.75;

double View0(CInstance* self, const VariableReference& variable) {
  GameValue v;
  Variable_GetValue(self, variable.id, 0, &*v);
  return Number(v);
}

bool Debugging() { return Number(*Global(var::debug)) > 0.5; }

bool Compiled(CInstance* self, CInstance* other, int shader) {
  return Truth(CallBuiltin(self, other, builtin_shader_is_compiled, {shader}));
}

double Random(CInstance* self, CInstance* other, double n) { return Number(CallBuiltin(self, other, builtin_random, {n})); }

// The application surface over the whole window at (x, 0), scaled alike in both directions.
void DrawFrame(CInstance* self, CInstance* other, const GameValue& surface, double x, double scale, double alpha) {
  CallBuiltin(self, other, builtin_draw_surface_ext, {surface, x, 0, scale, scale, 0, kWhite, alpha});
}

}  // namespace

GAME_SCRIPT(effect_old_initialize) {
  trace.Line(1);
  Global(var::fullscreen_effect) = 1;
  CallBuiltin(self, other, builtin_application_surface_draw_enable, {0});
  trace.Line(2);
  Slot(self, var::uni_resolution_hoz) =
      CallBuiltin(self, other, builtin_shader_get_uniform, {res::shd_gaussian_horizontal, "resolution"});
  Slot(self, var::uni_blur_amount_hoz) =
      CallBuiltin(self, other, builtin_shader_get_uniform, {res::shd_gaussian_horizontal, "blur_amount"});
  Slot(self, var::var_resolution_x) = View0(self, builtin_view_wview);
  Slot(self, var::var_resolution_y) = View0(self, builtin_view_hview);
  Slot(self, var::var_blur_amount) = 1;
  Slot(self, var::uni_settings) = CallBuiltin(self, other, builtin_shader_get_uniform, {res::shd_vignette_noise, "u_settings"});
  Slot(self, var::uni_vignette_colour) =
      CallBuiltin(self, other, builtin_shader_get_uniform, {res::shd_vignette_noise, "u_vignette_colour"});
  trace.Line(3);
  Slot(self, var::shift) = 0;
  Slot(self, var::side) = 1;
  Slot(self, var::shift_step) = 1;
  Slot(self, var::shift_step_delta) = 1;
  return result;
}

GAME_SCRIPT(effect_old_draw) {
  trace.Line(1);
  const bool blurOn = Compiled(self, other, res::shd_gaussian_horizontal) && !Debugging();
  const GameValue surface = GetBuiltin(self, builtin_application_surface);
  const double width = Number(CallBuiltin(self, other, builtin_surface_get_width, {surface}));
  const double height = Number(CallBuiltin(self, other, builtin_surface_get_height, {surface}));
  double sx = 0, sy = 0;
  if (Truth(CallBuiltin(self, other, builtin_window_get_fullscreen))) {
    sx = Number(CallBuiltin(self, other, builtin_display_get_width)) / width;
    sy = Number(CallBuiltin(self, other, builtin_display_get_height)) / height;
  } else {
    sx = Number(CallBuiltin(self, other, builtin_window_get_width)) / width;
    sy = Number(CallBuiltin(self, other, builtin_window_get_height)) / height;
  }
  const double scale = std::min(sx, sy);

  // The glitch: the blurred copy displaced; without the blur the plain frame stands in for it.
  trace.Line(2);
  const double shift = Number(*Slot(self, var::shift));
  const double shiftedX = shift * Number(*Slot(self, var::side));
  bool frameDrawn = false;
  if (shift != 0 && blurOn) {
    CallBuiltin(self, other, builtin_shader_set, {res::shd_gaussian_horizontal});
    CallBuiltin(self, other, builtin_shader_set_uniform_f,
                {GameValue::CopyOf(*Slot(self, var::uni_resolution_hoz)), GameValue::CopyOf(*Slot(self, var::var_resolution_x)),
                 GameValue::CopyOf(*Slot(self, var::var_resolution_y))});
    CallBuiltin(self, other, builtin_shader_set_uniform_f,
                {GameValue::CopyOf(*Slot(self, var::uni_blur_amount_hoz)), GameValue::CopyOf(*Slot(self, var::var_blur_amount))});
    DrawFrame(self, other, surface, shiftedX, scale, 1);
    CallBuiltin(self, other, builtin_shader_reset);
    frameDrawn = true;
  } else if (!blurOn) {
    DrawFrame(self, other, surface, shiftedX, scale, 1);
    frameDrawn = true;
  }

  // The displacement collapses ever faster; a new one starts rarely, grows or ends at random.
  if (blurOn) {
    trace.Line(3);
    Slot(self, var::shift) = std::max(0.0, shift - Number(*Slot(self, var::shift_step)));
    Slot(self, var::shift_step) =
        std::min(kMaxShiftStep, Number(*Slot(self, var::shift_step)) + Number(*Slot(self, var::shift_step_delta)));
    if (Number(*Slot(self, var::shift)) == 0 && Random(self, other, 1) > 0.9999) {
      Slot(self, var::shift) = Random(self, other, 40);
      Slot(self, var::shift_step) = 0;
      Slot(self, var::shift_step_delta) = CallBuiltin(self, other, builtin_random_range, {0.01, 1});
      Slot(self, var::side) = CallBuiltin(self, other, builtin_choose, {1, -1});
    }
    if (Random(self, other, 1) > 0.99) Slot(self, var::shift) = Number(*Slot(self, var::shift)) + Random(self, other, 15);
    if (Random(self, other, 1) > 0.95) Slot(self, var::shift) = 0;
  }

  // The vignette over the whole frame, then its bottom quarter again, plain.
  trace.Line(4);
  if (Compiled(self, other, res::shd_vignette_noise) && !Debugging()) {
    CallBuiltin(self, other, builtin_shader_set, {res::shd_vignette_noise});
    CallBuiltin(self, other, builtin_shader_set_uniform_f, {GameValue::CopyOf(*Slot(self, var::uni_settings)), 1.2, 1.9, 0.06, 1});
    CallBuiltin(self, other, builtin_shader_set_uniform_f, {GameValue::CopyOf(*Slot(self, var::uni_vignette_colour)), 245, 223, 201});
    DrawFrame(self, other, surface, 0, scale, kVignetteAlpha);
    CallBuiltin(self, other, builtin_shader_reset);
    CallBuiltin(self, other, builtin_draw_surface_part_ext,
                {surface, 0, kBottomQuarter * height, width, (1 - kBottomQuarter) * height, 0, kBottomQuarter * height * scale,
                 scale, scale, kWhite, 1});
  } else if (!frameDrawn) {
    // The blur is there but idle and the vignette is not: no pass would show the map at all.
    DrawFrame(self, other, surface, 0, scale, 1);
  }

  // The bubbles and the cursor, which do not draw themselves meanwhile.
  trace.Line(5);
  WithLoop(self, other, res::obj_bubble, [&] { CallBuiltin(self, other, builtin_event_user, {1}); });
  WithLoop(self, other, res::obj_cursor_display, [&] { CallBuiltin(self, other, builtin_event_user, {0}); });
  return result;
}

GAME_SCRIPT(effect_old_finish) {
  trace.Line(1);
  Global(var::fullscreen_effect) = 0;
  CallBuiltin(self, other, builtin_application_surface_draw_enable, {1});
  return result;
}
