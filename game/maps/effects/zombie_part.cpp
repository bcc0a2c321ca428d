// A body part that bounces off walls and doors, spins down and fades: opaque while its life (al)
// is above 1, fading over its last 50 steps and gone in its 251st.
#include "game/foundation/game_support.h"

namespace {

// These builtins are looked up by name once; the events below call or read them through these
// handles.
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(irandom);
GAME_BUILTIN(action_bounce);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(speed);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kWhite = 16777215;
constexpr int kSprites[] = {res::spr_zombie_part1, res::spr_zombie_part2, res::spr_zombie_part3, res::spr_zombie_part4};

// Reads one of the instance's own game variables as a number, for arithmetic on its slots.
double Var(CInstance* self, int slot) { return Number(*Slot(self, slot)); }

}  // namespace

GAME_EVENT(obj_zombie_part, Create_0) {
  trace.Line(1);
  // irandom(3) gives a whole number from 0 to 3, one index into kSprites.
  Slot(self, var::i) = CallBuiltin(self, other, builtin_irandom, {3});
  Slot(self, var::al) = 5;
  Slot(self, var::rot) = CallBuiltin(self, other, builtin_irandom, {10});
  trace.Line(2);
  // The index is range-checked before use, so a value outside 0..3 sets sprite_index to -1 instead
  // of reading past the array.
  const int64_t k = int64_t(Var(self, var::i));
  SetBuiltin(self, builtin_sprite_index, k >= 0 && k < 4 ? kSprites[k] : -1);
}

GAME_EVENT(obj_zombie_part, Step_0) {
  trace.Line(1);
  // Speed drops by 0.5 a step and is clamped at 0, since the subtraction can overshoot: 1.2 goes
  // to 0.7, 0.2, then -0.3, which the next test sets to 0.
  if (CompareConstant(GetBuiltin(self, builtin_speed), 0) > 0)
    SetBuiltin(self, builtin_speed, Number(GetBuiltin(self, builtin_speed)) - 0.5);
  if (CompareConstant(GetBuiltin(self, builtin_speed), 0) < 0) SetBuiltin(self, builtin_speed, 0);
  trace.Line(2);
  // The spin slows by 0.5 a step while rot is positive. A start of 10 adds 10, 9.5, … 0.5, which
  // is 105 degrees over 20 steps, and then rot sits at 0 and the angle stays.
  if (CompareConstant(*Slot(self, var::rot), 0) > 0) {
    SetBuiltin(self, builtin_image_angle, Number(GetBuiltin(self, builtin_image_angle)) + Var(self, var::rot));
    Slot(self, var::rot) = Var(self, var::rot) - 0.5;
  }
  trace.Line(3);
  // al runs from 5 down by 0.02 a step, and the same value is the drawing alpha below.
  Slot(self, var::al) = Var(self, var::al) - 0.02;
  if (CompareConstant(*Slot(self, var::al), 0) < 0) CallBuiltin(self, other, builtin_instance_destroy);
}

GAME_EVENT(obj_zombie_part, Collision_obj_wall) {
  trace.Line(1);
  // Walls and doors both bounce the part with the same arguments, so either obstacle turns it back
  // alike.
  CallBuiltin(self, other, builtin_action_bounce, {1, 0});
}

GAME_EVENT(obj_zombie_part, Collision_obj_door) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_action_bounce, {1, 0});
}

// The engine clamps the alpha: the part shows opaque until al falls below 1.
GAME_EVENT(obj_zombie_part, Draw_0) {
  trace.Line(1);
  // The sprite is drawn at scale 1 and untinted, with its own angle and with al as the alpha.
  CallBuiltin(self, other, builtin_draw_sprite_ext,
              {GetBuiltin(self, builtin_sprite_index), GetBuiltin(self, builtin_image_index), GetBuiltin(self, builtin_x),
               GetBuiltin(self, builtin_y), 1, 1, GetBuiltin(self, builtin_image_angle), kWhite,
               GameValue::CopyOf(*Slot(self, var::al))});
}
