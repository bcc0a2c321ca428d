// The special zombies (armored, fat, mutation, rusher: a kind, sprites, a target rule and a hint
// of their own; the fat one and the mutation regrow health), the zone that removes zombies, and
// how every zombie is drawn, with its target choice shown while debugging.
#include "game/zombies/zombie_support.h"

namespace {

using namespace zombies;

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(median);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(draw_line);
GAME_BUILTIN(draw_circle_colour);
GAME_BUILTIN(object_get_name);
GAME_BUILTIN(point_direction);
GAME_BUILTIN(lengthdir_x);
GAME_BUILTIN(lengthdir_y);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_angle);

constexpr double kArmored = 8, kFat = 5, kFast = 6;
constexpr int kRegrowthAlarm = 6;
constexpr double kRegrowthSeconds = 5;
constexpr double kWhite = 16777215, kYellow = 65535, kRed = 255;
constexpr double kDebugRadius = 50, kLineHalfGap = 9, kLabelOffset = 25;

struct Variant {
  double kind;
  const int* sprites;  // stand, walk, attack; null: those of the kind
  bool ownTargets;
  double hint;
};
constexpr int kFatSprites[] = {res::spr_zomb_fat_stand, res::spr_zomb_fat_walk, res::spr_zomb_fat_attack};
constexpr int kMutationSprites[] = {res::spr_zomb_mutation_stand, res::spr_zomb_mutation_walk, res::spr_zomb_mutation_attack};

// A variant is made as a common zombie, then takes its own kind, sprites, targets and hint.
void CreateVariant(CInstance* self, CInstance* other, const Variant& v) {
  CallBuiltin(self, other, builtin_event_inherited);
  Slot(self, var::class_) = v.kind;
  CallScript(self, other, res::init_zombie);
  if (v.sprites) {
    Slot(self, var::spr_stand) = v.sprites[0];
    Slot(self, var::spr_walk) = v.sprites[1];
    Slot(self, var::spr_att) = v.sprites[2];
  }
  if (v.ownTargets) CallScript(self, other, res::zombie_define_targets);
  CallScript(self, other, res::tutorial_event, {v.hint});
}

// The common step, then a few points of health back every five seconds while hurt.
void Regrow(CInstance* self, CInstance* other) {
  CallBuiltin(self, other, builtin_event_inherited);
  if (!Exists(self, other, GetBuiltin(self, builtin_id))) return;  // it died in that step
  const GameValue hp = Own(self, var::hp), full = Own(self, var::hp_), add = Own(self, var::hp_add);
  if (Compare(hp, full) < 0 && CompareConstant(add, 0) != 0 && Alarm(self, kRegrowthAlarm) < 0) {
    Slot(self, var::hp) = CallBuiltin(self, other, builtin_median, {0, full, Number(hp) + Number(add)});
    SetAlarm(self, kRegrowthAlarm, RoomSpeed(self) * kRegrowthSeconds);
    CallScript(self, other, res::new_fly, {X(self), Y(self) - 25, 0, add});
  }
}

}  // namespace

GAME_EVENT(obj_zombie_armor, Create_0) {
  trace.Line(1);
  CreateVariant(self, other, {kArmored, nullptr, false, 2});
}

GAME_EVENT(obj_fatboy, Create_0) {
  trace.Line(1);
  CreateVariant(self, other, {kFat, kFatSprites, true, 4});
}

GAME_EVENT(obj_zombie_mutation, Create_0) {
  trace.Line(1);
  CreateVariant(self, other, {kFat, kMutationSprites, true, 11});
}

GAME_EVENT(obj_rusher, Create_0) {
  trace.Line(1);
  CreateVariant(self, other, {kFast, nullptr, true, 3});
}

GAME_EVENT(obj_fatboy, Step_0) {
  trace.Line(1);
  Regrow(self, other);
}

GAME_EVENT(obj_zombie_mutation, Step_0) {
  trace.Line(1);
  Regrow(self, other);
}

// A zombie that walks into the zone is removed; its death earns no kill.
GAME_EVENT(obj_zombie_killer, Collision_abs_zombie) {
  trace.Line(1);
  WithLoop(self, other, Target(GetBuiltin(other, builtin_id)), [&] {
    Slot(self, var::zone_removed) = 1;
    CallBuiltin(self, other, builtin_instance_destroy);
  });
}

GAME_EVENT(obj_zombie, Draw_0) {
  trace.Line(1);
  if (ObjectIndex(self) == res::obj_zombie_armor && CompareConstant(Own(self, var::zombie_extra_attack), 0) > 0 &&
      CompareConstant(GetBuiltin(self, builtin_sprite_index), res::spr_zombie_armor_burst) != 0)
    SetBuiltin(self, builtin_sprite_index, res::spr_zombie_armor_burst);
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_sprite_ext,
              {GetBuiltin(self, builtin_sprite_index), GetBuiltin(self, builtin_image_index), X(self), Y(self), 1, 1,
               GetBuiltin(self, builtin_image_angle), kWhite, 1});
  trace.Line(3);
  if (!grid::Debugging()) return;
  const GameValue target = Own(self, var::target);
  if (Exists(self, other, target)) {
    const int32_t t = Target(target);
    const double tx = Number(BuiltinOf(t, builtin_x)), ty = Number(BuiltinOf(t, builtin_y));
    CallBuiltin(self, other, builtin_draw_set_colour, {kYellow});
    CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_arial_7b});
    CallBuiltin(self, other, builtin_draw_text,
                {X(self) + kLabelOffset, Y(self),
                 CallBuiltin(self, other, builtin_object_get_name, {BuiltinOf(t, builtin_object_index)})});
    const GameValue d = Number(CallBuiltin(self, other, builtin_point_direction, {X(self), Y(self), tx, ty})) + 90;
    const double ox = Number(CallBuiltin(self, other, builtin_lengthdir_x, {kLineHalfGap, d}));
    const double oy = Number(CallBuiltin(self, other, builtin_lengthdir_y, {kLineHalfGap, d}));
    for (const double side : {-1.0, 1.0})
      CallBuiltin(self, other, builtin_draw_line,
                  {X(self) + side * ox, Y(self) + side * oy, tx + side * ox, ty + side * oy});
  }
  trace.Line(4);
  CallBuiltin(self, other, builtin_draw_circle_colour, {X(self), Y(self), kDebugRadius, kRed, kRed, 1});
}
