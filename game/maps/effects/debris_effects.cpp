// Debris that flies off, slows down and, once nearly still, is stamped into an effect layer and
// destroyed: body parts and blood of a dying zombie, glass of a breaking window, blood of a hit
// and spent casings. The creator may turn a piece (direction) or give it its sprite after Create;
// each child draws its random values in a fixed order, so a seeded run lays the same debris.
#include "engine/core/value_operators.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(random);
GAME_BUILTIN(irandom);
GAME_BUILTIN(max);
GAME_BUILTIN_VAR(speed);
GAME_BUILTIN_VAR(direction);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(image_alpha);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

// Below this speed a piece counts as at rest.
constexpr double kRestSpeed = 0.1;

GameValue Random(CInstance* self, CInstance* other, double n) { return CallBuiltin(self, other, builtin_random, {n}); }

// One of the sprites by an irandom draw over their number.
GameValue OneOf(CInstance* self, CInstance* other, std::initializer_list<int> sprites) {
  const int64_t k = int64_t(Number(CallBuiltin(self, other, builtin_irandom, {int(sprites.size()) - 1})));
  return k >= 0 && k < int64_t(sprites.size()) ? GameValue(sprites.begin()[k]) : GameValue(-1);
}

}  // namespace

GAME_EVENT(abs_effect, Create_0) {
  trace.Line(1);
  Slot(self, var::layer_id) = 0;
  Slot(self, var::deceleration) = 1;
}

GAME_EVENT(abs_effect, Step_0) {
  trace.Line(1);
  GameValue slower;
  const GameValue speed = GetBuiltin(self, builtin_speed);
  const GameValue deceleration = GameValue::CopyOf(*Slot(self, var::deceleration));
  Value_Subtract(&*slower, &*speed, &*deceleration);
  SetBuiltin(self, builtin_speed, CallBuiltin(self, other, builtin_max, {slower, 0}));
}

// The engine has moved the piece; at rest it leaves its stamp (or a logged line where that fails)
// and goes either way.
GAME_EVENT(abs_effect, Step_2) {
  trace.Line(1);
  if (CompareConstant(GetBuiltin(self, builtin_speed), kRestSpeed) >= 0) return;
  trace.Line(2);
  CallScript(self, other, res::effect_layer_add_effect,
             {res::obj_effects_controller, GameValue::CopyOf(*Slot(self, var::layer_id)), GetBuiltin(self, builtin_sprite_index),
              GetBuiltin(self, builtin_image_alpha), GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y),
              GetBuiltin(self, builtin_image_angle)});
  trace.Line(3);
  CallBuiltin(self, other, builtin_instance_destroy);
}

GAME_EVENT(obj_zombie_parts_effect, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  SetBuiltin(self, builtin_image_alpha, 0.6);
  SetBuiltin(self, builtin_direction, Random(self, other, 360));
  SetBuiltin(self, builtin_image_angle, GetBuiltin(self, builtin_direction));
  SetBuiltin(self, builtin_speed, 3 + Number(Random(self, other, 3)));
  Slot(self, var::deceleration) = 0.5 + Number(Random(self, other, 0.8));
  Slot(self, var::layer_id) = 0;
  trace.Line(3);
  SetBuiltin(self, builtin_sprite_index,
             OneOf(self, other, {res::spr_zombie_part1, res::spr_zombie_part2, res::spr_zombie_part3, res::spr_zombie_part4}));
}

// Glass lies on layer 2, under everything else that settles; its creator gives the direction.
GAME_EVENT(obj_glass_shard_effect, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::layer_id) = 2;
  SetBuiltin(self, builtin_image_angle, Random(self, other, 360));
  SetBuiltin(self, builtin_image_alpha, 0.4);
  SetBuiltin(self, builtin_speed, 6 + Number(Random(self, other, 3)));
  Slot(self, var::deceleration) = 1 + Number(Random(self, other, 0.5));
  trace.Line(3);
  SetBuiltin(self, builtin_sprite_index, OneOf(self, other, {res::spr_glass_effect_1, res::spr_glass_effect_2, res::spr_glass_effect_3}));
}

// The angle is fixed here: a creator that turns the drop afterwards changes its flight, not its
// stamp.
GAME_EVENT(obj_blood_effect, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  SetBuiltin(self, builtin_image_alpha, 0.7);
  SetBuiltin(self, builtin_direction, Random(self, other, 360));
  SetBuiltin(self, builtin_image_angle, GetBuiltin(self, builtin_direction));
  SetBuiltin(self, builtin_speed, Random(self, other, 1));
  Slot(self, var::deceleration) = 0.2;
  Slot(self, var::layer_id) = 0;
  trace.Line(3);
  SetBuiltin(self, builtin_sprite_index,
             OneOf(self, other, {res::spr_blood_effect_1, res::spr_blood_effect_2, res::spr_blood_effect_3, res::spr_blood_effect_4,
                                 res::spr_blood_effect_5, res::spr_blood_effect_6, res::spr_blood_effect_7}));
}

// The shooter gives the direction and the sprite.
GAME_EVENT(obj_casing_effect, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  SetBuiltin(self, builtin_image_alpha, 1);
  SetBuiltin(self, builtin_image_angle, Random(self, other, 360));
  SetBuiltin(self, builtin_speed, 4 + Number(Random(self, other, 1)));
  Slot(self, var::deceleration) = 0.4;
}
