// Furniture and foreground decor: pieces that hold the frame their room chose (the blocking ones
// are colliders), a table that now and then smokes, a vent whose fan turns and a hovering
// helicopter whose rotor turns over the count of people still to be rescued.
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(random);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(point_distance);
GAME_BUILTIN(point_direction);
GAME_BUILTIN(lengthdir_x);
GAME_BUILTIN(lengthdir_y);
GAME_BUILTIN(draw_self);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(texture_set_interpolation);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(string);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(image_xscale);
GAME_BUILTIN_VAR(image_yscale);
GAME_BUILTIN_VAR(image_blend);
GAME_BUILTIN_VAR(image_alpha);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kWhite = 16777215;
constexpr double kSmokingFrame = 2;
constexpr double kSmokeChance = 0.7;  // random(1) above this: the table smokes
constexpr double kFanX = -125, kFanY = 2;
constexpr double kFanStep = -15;
constexpr double kRotorStep = 28;
constexpr double kBladeGhostAlpha = 0.3;
constexpr double kCounterColour = 128;  // dark red
constexpr double kCounterX = 760, kCounterY = 10;
constexpr double kAlignLeft = 0, kAlignTop = 0;

void Freeze(CInstance* self) { SetBuiltin(self, builtin_image_speed, 0); }

// The collider's Create (not blocking-exempt), then the frame held.
void ColliderFrozen(CInstance* self, CInstance* other) {
  CallBuiltin(self, other, builtin_event_inherited);
  Freeze(self);
}

}  // namespace

GAME_EVENT(obj_table, Create_0) {
  trace.Line(1);
  ColliderFrozen(self, other);
}

// A table on its third frame, not turned sideways, smokes three times in ten.
GAME_EVENT(obj_table, Other_4) {
  trace.Line(1);
  if (CompareConstant(GetBuiltin(self, builtin_image_index), kSmokingFrame) != 0) return;
  const GameValue angle = GetBuiltin(self, builtin_image_angle);
  if (CompareConstant(angle, 90) == 0 || CompareConstant(angle, 270) == 0) return;
  if (CompareConstant(CallBuiltin(self, other, builtin_random, {1}), kSmokeChance) <= 0) return;
  trace.Line(2);
  CallBuiltin(self, other, builtin_instance_create,
              {Number(GetBuiltin(self, builtin_x)) + 35, Number(GetBuiltin(self, builtin_y)) + 30, res::obj_part_smoke_small});
}

GAME_EVENT(obj_medical_table, Create_0) {
  trace.Line(1);
  ColliderFrozen(self, other);
}

GAME_EVENT(obj_medical_table_small, Create_0) {
  trace.Line(1);
  ColliderFrozen(self, other);
}

GAME_EVENT(obj_decor_small, Create_0) {
  trace.Line(1);
  ColliderFrozen(self, other);
}

GAME_EVENT(obj_couch, Create_0) {
  trace.Line(1);
  Freeze(self);
}

GAME_EVENT(obj_office_chair, Create_0) {
  trace.Line(1);
  Freeze(self);
}

GAME_EVENT(obj_stool, Create_0) {
  trace.Line(1);
  Freeze(self);
  SetBuiltin(self, builtin_image_index, 0);
}

GAME_EVENT(obj_fg_vent, Create_0) {
  trace.Line(1);
  Slot(self, var::angle) = 0;
  Slot(self, var::angle_step) = kFanStep;
  Freeze(self);
  Slot(self, var::dist) = CallBuiltin(self, other, builtin_point_distance, {0, 0, kFanX, kFanY});
  Slot(self, var::dir) = CallBuiltin(self, other, builtin_point_direction, {0, 0, kFanX, kFanY});
}

// The vent, then its fan 125 pixels to its left in its own frame, smoothed, turned a step on.
GAME_EVENT(obj_fg_vent, Draw_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_self);
  const GameValue dist = GameValue::CopyOf(*Slot(self, var::dist));
  const double d = Number(*Slot(self, var::dir)) + Number(GetBuiltin(self, builtin_image_angle));
  CallBuiltin(self, other, builtin_texture_set_interpolation, {1});
  CallBuiltin(self, other, builtin_draw_sprite_ext,
              {res::spr_vent, 0, Number(GetBuiltin(self, builtin_x)) + Number(CallBuiltin(self, other, builtin_lengthdir_x, {dist, d})),
               Number(GetBuiltin(self, builtin_y)) + Number(CallBuiltin(self, other, builtin_lengthdir_y, {dist, d})),
               GetBuiltin(self, builtin_image_xscale), GetBuiltin(self, builtin_image_yscale),
               GameValue::CopyOf(*Slot(self, var::angle)), GetBuiltin(self, builtin_image_blend),
               GetBuiltin(self, builtin_image_alpha)});
  CallBuiltin(self, other, builtin_texture_set_interpolation, {0});
  Slot(self, var::angle) = Number(*Slot(self, var::angle)) + Number(*Slot(self, var::angle_step));
}

GAME_EVENT(obj_fg_hlicopter, Create_0) {
  trace.Line(1);
  Slot(self, var::angle) = 0;
  Freeze(self);
  trace.Line(2);
  CallScript(self, other, res::play_sound, {res::snd_heli, 1});
}

// The body, four faint blades half way between four solid ones, the rotor turned on.
GAME_EVENT(obj_fg_hlicopter, Draw_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_self);
  const double angle = Number(*Slot(self, var::angle));
  const GameValue x = GetBuiltin(self, builtin_x), y = GetBuiltin(self, builtin_y);
  for (int i = 0; i < 4; ++i)
    CallBuiltin(self, other, builtin_draw_sprite_ext,
                {res::spr_helicopter_top, 0, x, y, 1, 1, angle + 45 + 90 * i, kWhite, kBladeGhostAlpha});
  for (int i = 0; i < 4; ++i)
    CallBuiltin(self, other, builtin_draw_sprite_ext, {res::spr_helicopter_top, 0, x, y, 1, 1, angle + 90 * i, kWhite, 1});
  Slot(self, var::angle) = angle - kRotorStep;
}

// The people still to be rescued, over the map. Nothing to count without a spawner, or while it
// has not set its counts.
GAME_EVENT(obj_fg_hlicopter, Draw_73) {
  trace.Line(1);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_npc_spawner}))) return;
  const int32_t spawner = Target(CallBuiltin(self, other, builtin_instance_find, {res::obj_npc_spawner, 0}));
  const GameValue total = SlotOf(spawner, var::number_total), spawned = SlotOf(spawner, var::spawned);
  if (!HoldsNumber(total) || !HoldsNumber(spawned)) return;
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_set_colour, {kCounterColour});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_horror_24});
  CallBuiltin(self, other, builtin_draw_set_halign, {kAlignLeft});
  CallBuiltin(self, other, builtin_draw_set_valign, {kAlignTop});
  const GameValue left = CallBuiltin(self, other, builtin_string, {Number(total) - Number(spawned)});
  CallBuiltin(self, other, builtin_draw_text, {kCounterX, kCounterY, GameValue(("LEFT: " + String(left)).c_str())});
}
