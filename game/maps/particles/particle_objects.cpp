// Ambient particles: thin smoke rising from a point on a map and the red fog along the bottom of
// the campaign and menu screens. Each owns a particle system, a type and an emitter, and advances
// and draws the system itself while it is visible, with the alpha channel's writes off so that
// the particles never change the alpha of the surface they are drawn on.
#include <cmath>

#include "game/foundation/game_support.h"
#include "game/foundation/utilities/encounter_backdrop.h"

namespace {

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(event_user);
GAME_BUILTIN(draw_set_colour_write_enable);
GAME_BUILTIN(part_system_create);
GAME_BUILTIN(part_system_destroy);
GAME_BUILTIN(part_system_update);
GAME_BUILTIN(part_system_drawit);
GAME_BUILTIN(part_system_automatic_update);
GAME_BUILTIN(part_system_automatic_draw);
GAME_BUILTIN(part_type_create);
GAME_BUILTIN(part_type_destroy);
GAME_BUILTIN(part_type_shape);
GAME_BUILTIN(part_type_sprite);
GAME_BUILTIN(part_type_size);
GAME_BUILTIN(part_type_scale);
GAME_BUILTIN(part_type_colour1);
GAME_BUILTIN(part_type_alpha2);
GAME_BUILTIN(part_type_alpha3);
GAME_BUILTIN(part_type_speed);
GAME_BUILTIN(part_type_direction);
GAME_BUILTIN(part_type_gravity);
GAME_BUILTIN(part_type_orientation);
GAME_BUILTIN(part_type_blend);
GAME_BUILTIN(part_type_life);
GAME_BUILTIN(part_emitter_create);
GAME_BUILTIN(part_emitter_destroy_all);
GAME_BUILTIN(part_emitter_region);
GAME_BUILTIN(part_emitter_stream);
GAME_BUILTIN(surface_create);
GAME_BUILTIN(surface_exists);
GAME_BUILTIN(surface_free);
GAME_BUILTIN(surface_set_target);
GAME_BUILTIN(surface_reset_target);
GAME_BUILTIN(draw_clear_alpha);
GAME_BUILTIN(draw_surface_ext);
GAME_BUILTIN(draw_set_blend_mode);
GAME_BUILTIN(texture_set_interpolation);
GAME_BUILTIN(d3d_transform_set_scaling);
GAME_BUILTIN(d3d_transform_add_translation);
GAME_BUILTIN(d3d_transform_set_identity);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);

constexpr double kShapeSmoke = 12;  // pt_shape_smoke
constexpr double kRectangle = 0;    // ps_shape_rectangle
constexpr double kLinear = 0;       // ps_distr_linear
constexpr double kRed = 255;

// A kind's look: a built-in shape, or a sprite (not animated, not stretched, not random).
struct Look {
  double shape;
  int sprite;  // -1: the shape
};

// A kind's particle type, in the order the settings are made.
struct Kind {
  Look look;
  double size[4];
  bool red;          // one colour, pure red; else the engine's default
  int alphaStages;   // 2 or 3
  double alpha[3];
  double speed[4];
  double direction[4];
  double gravity[2];
  double orientation[5];
  bool additive;
  double life[2];
  double perStep;    // particles streamed per step
};

constexpr Kind kSmokeMedian{{kShapeSmoke, -1}, {0.1, 0.5, 0.01, 0}, false, 3, {0, 0.1, 0}, {0, 0.02, 0, 0},
                            {60, 80, -0.1, 0.21}, {0.02, 90}, {0, 359, 1, 0, 1}, false, {1, 200}, 1};
constexpr Kind kSmokeMedianTransparent{{kShapeSmoke, -1}, {0.1, 0.5, 0.01, 0}, false, 3, {0, 0.05, 0}, {0, 0.02, 0, 0},
                                       {60, 80, -0.1, 0.21}, {0.02, 90}, {0, 359, 1, 0, 1}, false, {1, 200}, 1};
constexpr Kind kSmokeSmall{{0, res::spr_p_smoke}, {0.01, 0.1, 0, 0}, false, 2, {0, 0.08, 0}, {0.001, 0.005, 0.01, 0},
                           {80, 100, 0.1, 0.21}, {0, 270}, {0, 0, 0, 0, 1}, true, {10, 80}, 5};
constexpr Kind kRedFog{{kShapeSmoke, -1}, {1, 3, 0, 0}, true, 3, {0, 0.1, 0}, {0.05, 0.5, 0, 0},
                       {0, 359, 0, 0}, {0.02, 0}, {0, 359, 0, 0, 1}, true, {60, 120}, 5};

// The emitter's region: a point, or a band along the room's bottom edge.
struct Region {
  double xmin, xmax, ymin, ymax;
};

GameValue Mine(CInstance* self, int slot) { return GameValue::CopyOf(*Slot(self, slot)); }

// A kind's user event 0: the type, then its emitter over the region (fixed from now on), streaming,
// and the system left to the instance to advance and draw.
void Build(CInstance* self, CInstance* other, const Kind& k, const Region& r) {
  Slot(self, var::particle) = CallBuiltin(self, other, builtin_part_type_create);
  const GameValue type = Mine(self, var::particle);
  if (k.look.sprite >= 0)
    CallBuiltin(self, other, builtin_part_type_sprite, {type, k.look.sprite, 0, 0, 0});
  else
    CallBuiltin(self, other, builtin_part_type_shape, {type, k.look.shape});
  CallBuiltin(self, other, builtin_part_type_size, {type, k.size[0], k.size[1], k.size[2], k.size[3]});
  CallBuiltin(self, other, builtin_part_type_scale, {type, 1, 1});
  if (k.red) CallBuiltin(self, other, builtin_part_type_colour1, {type, kRed});
  if (k.alphaStages == 3)
    CallBuiltin(self, other, builtin_part_type_alpha3, {type, k.alpha[0], k.alpha[1], k.alpha[2]});
  else
    CallBuiltin(self, other, builtin_part_type_alpha2, {type, k.alpha[0], k.alpha[1]});
  CallBuiltin(self, other, builtin_part_type_speed, {type, k.speed[0], k.speed[1], k.speed[2], k.speed[3]});
  CallBuiltin(self, other, builtin_part_type_direction, {type, k.direction[0], k.direction[1], k.direction[2], k.direction[3]});
  CallBuiltin(self, other, builtin_part_type_gravity, {type, k.gravity[0], k.gravity[1]});
  CallBuiltin(self, other, builtin_part_type_orientation,
              {type, k.orientation[0], k.orientation[1], k.orientation[2], k.orientation[3], k.orientation[4]});
  CallBuiltin(self, other, builtin_part_type_blend, {type, k.additive ? 1 : 0});
  CallBuiltin(self, other, builtin_part_type_life, {type, k.life[0], k.life[1]});

  const GameValue system = Mine(self, var::psystem);
  Slot(self, var::pemitter) = CallBuiltin(self, other, builtin_part_emitter_create, {system});
  const GameValue emitter = Mine(self, var::pemitter);
  CallBuiltin(self, other, builtin_part_emitter_region, {system, emitter, r.xmin, r.xmax, r.ymin, r.ymax, kRectangle, kLinear});
  CallBuiltin(self, other, builtin_part_emitter_stream, {system, emitter, type, k.perStep});
  CallBuiltin(self, other, builtin_part_system_automatic_draw, {system, 0});
  CallBuiltin(self, other, builtin_part_system_automatic_update, {system, 0});
}

// A smoke streams from the point where the instance stands when it is made.
void BuildSmoke(CInstance* self, CInstance* other, const Kind& k) {
  CallBuiltin(self, other, builtin_event_inherited);
  const double px = Number(GetBuiltin(self, builtin_x)), py = Number(GetBuiltin(self, builtin_y));
  Build(self, other, k, Region{px, px, py, py});
}

// One advance and one drawing of the system.
void Advance(CInstance* self, CInstance* other) {
  const GameValue system = Mine(self, var::psystem);
  CallBuiltin(self, other, builtin_part_system_update, {system});
  CallBuiltin(self, other, builtin_part_system_drawit, {system});
}

}  // namespace

GAME_EVENT(obj_particles, Create_0) {
  trace.Line(1);
  Slot(self, var::psystem) = CallBuiltin(self, other, builtin_part_system_create);
  trace.Line(2);
  CallBuiltin(self, other, builtin_event_user, {0});
  trace.Line(3);
  Slot(self, var::is_visible) = 1;
}

// The particles live, move and show only while the instance draws them.
GAME_EVENT(obj_particles, Draw_0) {
  trace.Line(1);
  if (!Truth(*Slot(self, var::is_visible))) return;
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_set_colour_write_enable, {1, 1, 1, 0});
  Advance(self, other);
  CallBuiltin(self, other, builtin_draw_set_colour_write_enable, {1, 1, 1, 1});
}

GAME_EVENT(obj_particles, Destroy_0) {
  trace.Line(1);
  const GameValue system = Mine(self, var::psystem);
  CallBuiltin(self, other, builtin_part_emitter_destroy_all, {system});
  CallBuiltin(self, other, builtin_part_type_destroy, {Mine(self, var::particle)});
  CallBuiltin(self, other, builtin_part_system_destroy, {system});
}

GAME_EVENT(obj_part_smoke_median, Other_10) {
  trace.Line(1);
  BuildSmoke(self, other, kSmokeMedian);
}

GAME_EVENT(obj_part_smoke_median_transparent, Other_10) {
  trace.Line(1);
  BuildSmoke(self, other, kSmokeMedianTransparent);
}

GAME_EVENT(obj_part_smoke_small, Other_10) {
  trace.Line(1);
  BuildSmoke(self, other, kSmokeSmall);
}

// The fog's emitter covers the room's width and 100 pixels beyond each side, in a band from 46
// pixels above to 50 below the bottom edge.
GAME_EVENT(obj_part_red_fog, Other_10) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  Slot(self, var::fog_surface) = -1;  // made when first drawn
  const double w = Number(GetBuiltin(self, builtin_room_width)), h = Number(GetBuiltin(self, builtin_room_height));
  Build(self, other, kRedFog, Region{-100, w + 100, h - 46, h + 50});
}

namespace {

// The fog is drawn at a twenty-fifth of the pixels: its particles are soft blobs 64 to 192 pixels
// across, so a surface at 1 / 5 of the room's resolution, added onto the room with interpolation,
// looks the same (within a few steps of red where the fog is thick) at a fraction of the fill.
// The surface covers the band where fog can show: the emitter's 46 pixels, a particle's drift
// over its life (0.5 a step for 120 steps) and a turned particle's half diagonal (96 x 1.42),
// rounded up.
constexpr double kFogScale = 5;
constexpr double kFogBand = 260;
constexpr double kBlack = 0, kWhite = 16777215;
constexpr double kBmNormal = 0, kBmAdd = 1;

bool FogSurface(CInstance* self, CInstance* other) {
  if (Truth(CallBuiltin(self, other, builtin_surface_exists, {Mine(self, var::fog_surface)}))) return true;
  const double w = Number(GetBuiltin(self, builtin_room_width));
  Slot(self, var::fog_surface) = CallBuiltin(self, other, builtin_surface_create, {std::ceil(w / kFogScale), kFogBand / kFogScale});
  return Truth(CallBuiltin(self, other, builtin_surface_exists, {Mine(self, var::fog_surface)}));
}

}  // namespace

// The fog advances two steps a frame and is drawn after each, before the instances draw: into its
// surface (cleared to black, opaque; the particles add their red without touching the alpha), which
// is then added onto the room with the alpha left alone, where nothing opaque will hide it.
// Without a surface it draws as it is.
GAME_EVENT(obj_part_red_fog, Draw_72) {
  trace.Line(1);
  if (!Truth(*Slot(self, var::is_visible))) return;
  trace.Line(2);
  if (!FogSurface(self, other)) {
    CallScript(self, other, res::alpha_disable);
    Advance(self, other);
    Advance(self, other);
    CallScript(self, other, res::alpha_enable);
    return;
  }
  const double h = Number(GetBuiltin(self, builtin_room_height));
  const GameValue surface = Mine(self, var::fog_surface);
  CallBuiltin(self, other, builtin_surface_set_target, {surface});
  CallBuiltin(self, other, builtin_draw_clear_alpha, {kBlack, 1});
  CallBuiltin(self, other, builtin_d3d_transform_set_scaling, {1 / kFogScale, 1 / kFogScale, 1});
  CallBuiltin(self, other, builtin_d3d_transform_add_translation, {0, -(h - kFogBand) / kFogScale, 0});
  CallScript(self, other, res::alpha_disable);
  Advance(self, other);
  Advance(self, other);
  CallBuiltin(self, other, builtin_d3d_transform_set_identity);
  CallBuiltin(self, other, builtin_surface_reset_target);
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_set_blend_mode, {kBmAdd});
  CallBuiltin(self, other, builtin_texture_set_interpolation, {1});
  // Where the encounter screen's interface picture is opaque the fog would never show.
  const std::vector<encounter_backdrop::Box> hidden = encounter_backdrop::BoardCover(self);
  if (hidden.empty())
    CallBuiltin(self, other, builtin_draw_surface_ext, {surface, 0, h - kFogBand, kFogScale, kFogScale, 0, kWhite, 1});
  else
    encounter_backdrop::DrawSurfaceAround(self, other, surface, 0, h - kFogBand, kFogScale, kFogScale, hidden);
  CallBuiltin(self, other, builtin_texture_set_interpolation, {0});
  CallBuiltin(self, other, builtin_draw_set_blend_mode, {kBmNormal});
  CallScript(self, other, res::alpha_enable);
}

GAME_EVENT(obj_part_red_fog, Destroy_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  if (Truth(CallBuiltin(self, other, builtin_surface_exists, {Mine(self, var::fog_surface)})))
    CallBuiltin(self, other, builtin_surface_free, {Mine(self, var::fog_surface)});
}

// Its own Draw does nothing: the family's Draw would advance the fog a third time each frame. (A
// handler without code would not stand in the family's way.)
GAME_EVENT(obj_part_red_fog, Draw_0) { trace.Line(1); }
