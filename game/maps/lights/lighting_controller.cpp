// The darkness of a mission map: one light surface over 1024 x 1024 room pixels, rebuilt every End
// Step (cleared to the darkness colour, every lit light and gun flash added onto it, the room's
// wall overlays on top) and multiplied over everything drawn before the controller (depth -75).
// The surface's pixel (0, 0) is the room point (view_xview + 291, view_yview): the map right of
// the interface strip. The tutorial map and the helicopter map add fixed light overlays, and the
// tutorial car carries its head lights along.
#include <string>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(make_colour_rgb);
GAME_BUILTIN(event_user);
GAME_BUILTIN(surface_exists);
GAME_BUILTIN(surface_create);
GAME_BUILTIN(surface_free);
GAME_BUILTIN(surface_set_target);
GAME_BUILTIN(surface_reset_target);
GAME_BUILTIN(draw_clear);
GAME_BUILTIN(draw_clear_alpha);
GAME_BUILTIN(draw_set_blend_mode);
GAME_BUILTIN(draw_set_blend_mode_ext);
GAME_BUILTIN(draw_set_colour_write_enable);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(draw_background_ext);
GAME_BUILTIN(draw_background);
GAME_BUILTIN(draw_surface_ext);
GAME_BUILTIN(texture_set_interpolation);
GAME_BUILTIN(d3d_transform_set_scaling);
GAME_BUILTIN(d3d_transform_set_identity);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_find);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(view_xview);
GAME_BUILTIN_VAR(view_yview);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_xscale);
GAME_BUILTIN_VAR(image_yscale);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(image_alpha);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(ystart);

// Light is smooth (soft glows, soft wall masks), so its map is kept at a quarter of the room's
// resolution each way, a sixteenth of the pixels to fill: drawn into it scaled down (each texel
// the glows' value at its centre) and stretched back over the room with interpolation, it looks
// the same within a few levels (a gun flash's small peak a little lower).
constexpr double kLightScale = 4;
constexpr double kSurfaceSize = 1024 / kLightScale;
constexpr double kStripWidth = 291;  // the interface strip left of the map
constexpr double kWhite = 16777215;
constexpr double kBlack = 0;
// The blend constants are the values each blend call below expects, so the same number can stand
// for different factors in different calls.
constexpr double kBmNormal = 0, kBmAdd = 1;
constexpr double kBmZero = 1, kBmDestColour = 9;
constexpr double kLightOff = 0.5;  // nodraw above this: the light is off
constexpr double kFlareScale = 0.4, kFlashScale = 0.3, kGunLightAlpha = 0.8;
constexpr double kWallMaskAlpha = 0.9, kWallHighlightAlpha = 0.2;
constexpr double kOverlayAlpha = 0.1;
// Only obj_light instances whose name is exactly this string move with the tutorial car.
const char kCarHeadLight[] = "car head light";

// Reads index 0 of the view variable, the first view, as a number.
double View(CInstance* self, const VariableReference& variable) {
  GameValue v;
  Variable_GetValue(self, variable.id, 0, &*v);
  return Number(v);
}

bool InRoom(CInstance* self, int room) { return CompareConstant(GetBuiltin(self, builtin_room), room) == 0; }

// light_buffer holds -1 until a surface is made, and this test is what every event checks before
// using the stored id.
bool SurfaceExists(CInstance* self, CInstance* other) {
  return Truth(CallBuiltin(self, other, builtin_surface_exists, {GameValue::CopyOf(*Slot(self, var::light_buffer))}));
}

// The wall mask and highlight of the rooms that have them, -1 elsewhere.
struct WallOverlay {
  int room, mask, highlight;
};
// Only rooms listed here get a wall mask and highlight. Each entry whose room matches is drawn in
// turn.
const WallOverlay kWallOverlays[] = {
    {res::r_map_repair, res::bg_wall_mask_soft_black, res::bg_wall_white},
    {res::r_map_survivor, res::bg_wall2_mask_soft_black, res::bg_wall2_white},
    {res::r_map_test, res::bg_wall3_mask_soft_black, res::bg_wall3_white},
};

// The fixed overlays of the tutorial map's layout, in room coordinates.
void DrawSpriteAt(CInstance* self, CInstance* other, double x, double y) {
  CallBuiltin(self, other, builtin_draw_sprite_ext, {res::spr_light_transparent_1, 0, x, y, 1, 1, 0, kWhite, kOverlayAlpha});
}

// This is called from Draw for the tutorial and helicopter rooms. The car light backgrounds are
// drawn only in the tutorial, and the upper one moves up with the car: a carOffset of 100 puts it
// at y = -130.
void DrawLayoutOverlays(CInstance* self, CInstance* other, bool tutorial, double carOffset) {
  if (tutorial) {
    CallBuiltin(self, other, builtin_draw_background_ext,
                {res::bg_car_light_transparent, 358, -30 - carOffset, 1, 1, 0, kWhite, kOverlayAlpha});
    CallBuiltin(self, other, builtin_draw_background_ext, {res::bg_car_light_transparent, 358, 190, 1, 1, 0, kWhite, kOverlayAlpha});
  }
  DrawSpriteAt(self, other, 414, 344);
  DrawSpriteAt(self, other, 414, 591);
  DrawSpriteAt(self, other, 596, 591);
  DrawSpriteAt(self, other, 596, 322);
  // The lamp over the entrance shows while the first blinking light is lit, or when there is none.
  const GameValue first = CallBuiltin(self, other, builtin_instance_find, {res::obj_light_off, 0});
  // instance_find gives no instance when there are no blinking lights, so the entrance lamp is
  // then always drawn.
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {first})) ||
      CompareConstant(SlotOf(Target(first), var::nodraw), kLightOff) <= 0)
    DrawSpriteAt(self, other, 414, 70);
  // The top-layer lights background closes the set of overlays.
  CallBuiltin(self, other, builtin_draw_background, {res::bg_top_layer_lights, 65, 1});
}

}  // namespace

GAME_EVENT(obj_lighting_controller, Create_0) {
  trace.Line(1);
  // This colour fills the surface wherever no light falls, so it is how dark the map gets.
  Slot(self, var::ambient_colour) = CallBuiltin(self, other, builtin_make_colour_rgb, {17, 17, 25});
  Slot(self, var::light_buffer) = -1;
  // User event 0 makes the surface.
  CallBuiltin(self, other, builtin_event_user, {0});
}

GAME_EVENT(obj_lighting_controller, Other_10) {
  trace.Line(1);
  // A surface is created only when none exists, so repeated calls never make a second one.
  if (!SurfaceExists(self, other))
    Slot(self, var::light_buffer) = CallBuiltin(self, other, builtin_surface_create, {kSurfaceSize, kSurfaceSize});
}

GAME_EVENT(obj_lighting_controller, Other_11) {
  trace.Line(1);
  if (SurfaceExists(self, other))
    CallBuiltin(self, other, builtin_surface_free, {GameValue::CopyOf(*Slot(self, var::light_buffer))});
  Slot(self, var::light_buffer) = -1;  // never the id of a later owner's surface
}

GAME_EVENT(obj_lighting_controller, Destroy_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_user, {1});
}

// A room that ends runs no Destroy: the light surface goes with the room all the same.
GAME_EVENT(obj_lighting_controller, Other_5) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_user, {1});
}

GAME_EVENT(obj_lighting_controller, Step_2) {
  trace.Line(1);
  if (!SurfaceExists(self, other)) CallBuiltin(self, other, builtin_event_user, {0});
  // A surface that could not be made is not targeted: no rebuild until one exists.
  if (!SurfaceExists(self, other)) return;
  trace.Line(2);
  const GameValue buffer = GameValue::CopyOf(*Slot(self, var::light_buffer));
  const double left = View(self, builtin_view_xview) + kStripWidth, top = View(self, builtin_view_yview);
  CallBuiltin(self, other, builtin_surface_set_target, {buffer});
  if (InRoom(self, res::r_map_test))
    CallBuiltin(self, other, builtin_draw_clear_alpha, {kBlack, 1});
  else
    CallBuiltin(self, other, builtin_draw_clear, {GameValue::CopyOf(*Slot(self, var::ambient_colour))});
  trace.Line(3);
  CallBuiltin(self, other, builtin_d3d_transform_set_scaling, {1 / kLightScale, 1 / kLightScale, 1});
  CallBuiltin(self, other, builtin_draw_set_blend_mode, {kBmAdd});
  WithLoop(self, other, res::obj_light, [&] {
    if (CompareConstant(*Slot(self, var::nodraw), kLightOff) > 0) return;
    CallBuiltin(self, other, builtin_draw_sprite_ext,
                {GetBuiltin(self, builtin_sprite_index), GetBuiltin(self, builtin_image_index),
                 Number(GetBuiltin(self, builtin_x)) - left, Number(GetBuiltin(self, builtin_y)) - top,
                 GetBuiltin(self, builtin_image_xscale), GetBuiltin(self, builtin_image_yscale),
                 GetBuiltin(self, builtin_image_angle), GameValue::CopyOf(*Slot(self, var::colour)),
                 GetBuiltin(self, builtin_image_alpha)});
  });
  trace.Line(4);
  const auto gunLight = [&](int object, double scale) {
    WithLoop(self, other, object, [&] {
      CallBuiltin(self, other, builtin_draw_sprite_ext,
                  {res::spr_light, 0, Number(GetBuiltin(self, builtin_x)) - left, Number(GetBuiltin(self, builtin_y)) - top,
                   scale, scale, 0, kWhite, kGunLightAlpha});
    });
  };
  gunLight(res::obj_gun_flare_effect, kFlareScale);
  gunLight(res::obj_gun_flash_effect, kFlashScale);
  trace.Line(5);
  CallBuiltin(self, other, builtin_draw_set_blend_mode, {kBmNormal});
  CallBuiltin(self, other, builtin_draw_set_colour_write_enable, {1, 1, 1, 0});
  if (InRoom(self, res::r_map_tutorial) || InRoom(self, res::r_nmap_helicopter)) {
    CallBuiltin(self, other, builtin_draw_background_ext, {res::bg_tutorial_map_shadows, -292, 0, 1, 1, 0, kWhite, 1});
  } else {
    for (const WallOverlay& w : kWallOverlays) {
      if (!InRoom(self, w.room)) continue;
      CallBuiltin(self, other, builtin_draw_background_ext, {w.mask, 0, -top, 1, 1, 0, kWhite, kWallMaskAlpha});
      CallBuiltin(self, other, builtin_draw_set_blend_mode, {kBmAdd});
      CallBuiltin(self, other, builtin_draw_background_ext, {w.highlight, 0, -top, 1, 1, 0, kWhite, kWallHighlightAlpha});
      CallBuiltin(self, other, builtin_draw_set_blend_mode, {kBmNormal});
    }
  }
  trace.Line(6);
  CallBuiltin(self, other, builtin_d3d_transform_set_identity);
  CallBuiltin(self, other, builtin_draw_set_colour_write_enable, {1, 1, 1, 1});
  CallBuiltin(self, other, builtin_surface_reset_target);
}

GAME_EVENT(obj_lighting_controller, Draw_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_blend_mode_ext, {kBmDestColour, kBmZero});
  if (SurfaceExists(self, other)) {
    CallBuiltin(self, other, builtin_texture_set_interpolation, {1});
    CallBuiltin(self, other, builtin_draw_surface_ext,
                {GameValue::CopyOf(*Slot(self, var::light_buffer)), View(self, builtin_view_xview) + kStripWidth,
                 View(self, builtin_view_yview), kLightScale, kLightScale, 0, kWhite, 1});
    CallBuiltin(self, other, builtin_texture_set_interpolation, {0});
  }
  CallBuiltin(self, other, builtin_draw_set_blend_mode, {kBmNormal});
  trace.Line(2);
  const bool tutorial = InRoom(self, res::r_map_tutorial);
  if (!tutorial && !InRoom(self, res::r_nmap_helicopter)) return;
  CallBuiltin(self, other, builtin_draw_set_colour_write_enable, {1, 1, 1, 0});
  double carOffset = 0;
  if (tutorial && Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_car_tutorial}))) {
    trace.Line(3);
    const int32_t car = Target(CallBuiltin(self, other, builtin_instance_find, {res::obj_car_tutorial, 0}));
    carOffset = Number(BuiltinOf(car, builtin_ystart)) - Number(BuiltinOf(car, builtin_y));
    // The head lights (plain lights tagged so, not the other kinds) move with the car.
    WithLoop(self, other, res::obj_light, [&] {
      if (CompareConstant(GetBuiltin(self, builtin_object_index), res::obj_light) != 0) return;
      const Value& name = *Slot(self, var::name);
      if (!name.Is(ValueKind::String) || String(name) != kCarHeadLight) return;
      SetBuiltin(self, builtin_y, Number(GetBuiltin(self, builtin_ystart)) - carOffset);
    });
  }
  trace.Line(4);
  DrawLayoutOverlays(self, other, tutorial, carOffset);
  CallBuiltin(self, other, builtin_draw_set_colour_write_enable, {1, 1, 1, 1});
}
