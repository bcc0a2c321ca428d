// A survivor draws its body, and over a level-up its white flash: ten blinks of a white silhouette
// under the fading body. The silhouette comes from the white shader where it compiled, else from
// two 128-pixel surfaces: the first cut out by the sprite's alpha, the second white with the
// cut-out's inverse as its alpha. In debug mode the magazine's rounds are written over its head.
#include <cmath>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/survivors/survivor_combat.h"

namespace {

using survivors::Own;

GAME_BUILTIN(shader_set);
GAME_BUILTIN(shader_reset);
GAME_BUILTIN(draw_self);
GAME_BUILTIN(surface_exists);
GAME_BUILTIN(surface_set_target);
GAME_BUILTIN(surface_reset_target);
GAME_BUILTIN(draw_clear);
GAME_BUILTIN(draw_set_colour_write_enable);
GAME_BUILTIN(draw_set_blend_mode);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(draw_surface);
GAME_BUILTIN(sprite_exists);
GAME_BUILTIN(event_user);
GAME_BUILTIN(event_inherited);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_text);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_xscale);
GAME_BUILTIN_VAR(image_yscale);
GAME_BUILTIN_VAR(image_angle);

constexpr double kWhite = 16777215;
constexpr double kHalf = 64;  // half a silhouette surface: the sprite's origin within it
constexpr int kBlendNormal = 0, kBlendSubtract = 3;

bool SurfaceExists(CInstance* self, CInstance* other, int slot) {
  return Truth(CallBuiltin(self, other, builtin_surface_exists, {Own(self, slot)}));
}

void WriteChannels(CInstance* self, CInstance* other, bool colour, bool alpha) {
  CallBuiltin(self, other, builtin_draw_set_colour_write_enable, {colour ? 1 : 0, colour ? 1 : 0, colour ? 1 : 0, alpha ? 1 : 0});
}

// The sprite's frame at (x, y) with the survivor's scale and angle, white, at alpha.
void DrawFrame(CInstance* self, CInstance* other, const GameValue& x, const GameValue& y, const GameValue& alpha) {
  CallBuiltin(self, other, builtin_draw_sprite_ext,
              {GetBuiltin(self, builtin_sprite_index), GetBuiltin(self, builtin_image_index), x, y,
               GetBuiltin(self, builtin_image_xscale), GetBuiltin(self, builtin_image_yscale),
               GetBuiltin(self, builtin_image_angle), kWhite, alpha});
}

// The silhouette without a shader; false when the surfaces could not be made.
bool SurfaceSilhouette(CInstance* self, CInstance* other) {
  if (!SurfaceExists(self, other, var::shader_surface) || !SurfaceExists(self, other, var::shader_surface_white))
    CallBuiltin(self, other, builtin_event_user, {2});
  if (!SurfaceExists(self, other, var::shader_surface) || !SurfaceExists(self, other, var::shader_surface_white))
    return false;
  const GameValue cut = Own(self, var::shader_surface), white = Own(self, var::shader_surface_white);
  // The cut-out: opaque white but where the sprite covers it.
  CallBuiltin(self, other, builtin_surface_set_target, {cut});
  CallBuiltin(self, other, builtin_draw_clear, {kWhite});
  WriteChannels(self, other, false, true);
  CallBuiltin(self, other, builtin_draw_set_blend_mode, {kBlendSubtract});
  DrawFrame(self, other, kHalf, kHalf, 1);
  CallBuiltin(self, other, builtin_surface_reset_target);
  // White, opaque only where the cut-out is clear.
  CallBuiltin(self, other, builtin_surface_set_target, {white});
  WriteChannels(self, other, true, false);
  CallBuiltin(self, other, builtin_draw_clear, {kWhite});
  WriteChannels(self, other, false, true);
  CallBuiltin(self, other, builtin_draw_surface, {cut, 0, 0});
  CallBuiltin(self, other, builtin_surface_reset_target);
  WriteChannels(self, other, true, true);
  CallBuiltin(self, other, builtin_draw_set_blend_mode, {kBlendNormal});
  CallBuiltin(self, other, builtin_draw_surface,
              {white, Number(GetBuiltin(self, builtin_x)) - kHalf, Number(GetBuiltin(self, builtin_y)) - kHalf});
  return true;
}

}  // namespace

namespace survivors {

void DrawFigure(CInstance* self, CInstance* other) {
  if (std::trunc(Number(Own(self, var::flash))) > 0 && CompareConstant(Own(self, var::flash_alpha), 1) != 0) {
    if (Truth(Own(self, var::shader))) {
      CallBuiltin(self, other, builtin_shader_set, {res::sh_white});
      CallBuiltin(self, other, builtin_draw_self);
      CallBuiltin(self, other, builtin_shader_reset);
    } else if (!SurfaceSilhouette(self, other)) {
      CallBuiltin(self, other, builtin_draw_self);
    }
  }
  if (Truth(CallBuiltin(self, other, builtin_sprite_exists, {GetBuiltin(self, builtin_sprite_index)})))
    DrawFrame(self, other, GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y),
              1 - Number(Own(self, var::flash_alpha)));
  if (!Truth(Own(self, var::flash))) return;
  double alpha = Number(Own(self, var::flash_alpha)) + Number(Own(self, var::flash_alpha_step));
  alpha = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
  Slot(self, var::flash_alpha) = alpha;
  if (CompareConstant(Own(self, var::flash_alpha), 1) == 0) Slot(self, var::flash_alpha_step) = -Number(Own(self, var::flash_alpha_step));
  if (CompareConstant(Own(self, var::flash_alpha), 0) == 0) {
    Slot(self, var::flash_times) = Number(Own(self, var::flash_times)) + 1;
    if (CompareConstant(Own(self, var::flash_times), Number(Own(self, var::flash_times_max))) < 0) {
      Slot(self, var::flash_alpha_step) = -Number(Own(self, var::flash_alpha_step));
    } else {
      Slot(self, var::flash) = 0;
      Slot(self, var::flash_times) = 0;
    }
  }
}

}  // namespace survivors

GAME_EVENT(abs_survivor, Draw_0) {
  trace.Line(1);
  survivors::DrawFigure(self, other);
}

// The mover's own end drawing, then in debug mode the rounds in the magazine in hand.
GAME_EVENT(abs_survivor, Draw_73) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  if (!(Number(*Global(var::debug)) > 0.5)) return;
  CallBuiltin(self, other, builtin_draw_set_colour, {kWhite});
  CallBuiltin(self, other, builtin_draw_set_font, {res::font_ocr12});
  CallBuiltin(self, other, builtin_draw_set_halign, {1});
  CallBuiltin(self, other, builtin_draw_set_valign, {2});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  const GameValue ammo = CallScript(self, other, res::survivor_get_ammo, {GetBuiltin(self, builtin_id)});
  CallBuiltin(self, other, builtin_draw_text,
              {GetBuiltin(self, builtin_x), Number(GetBuiltin(self, builtin_y)) - 30, ("ammo: " + String(ammo)).c_str()});
}
