// The civilians of the escort maps: each walks on its own to the map's target marker and leaves
// quietly on touching it, or dies in blood when the zombies bring its health to nothing. It
// animates only while it moves and carries a marker icon over its head. The survivor-based
// civilian keeps the survivor's record with a civilian's health and ignores the right button.
#include "game/zombies/zombie_support.h"

namespace {

using namespace zombies;

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(event_user);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN(draw_self);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(xprevious);
GAME_BUILTIN_VAR(yprevious);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(image_angle);

constexpr double kVelocity = 0.5;
constexpr double kLife = 100;
constexpr double kWalkAnimation = 0.5;
constexpr double kTurnFactor = 0.22, kTurnLimit = 15;
constexpr double kIconRise = 50;
constexpr double kWhite = 16777215;

}  // namespace

GAME_EVENT(abs_npc, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  SetBuiltin(self, builtin_sprite_index, Choose(self, other, {res::spr_npc_1, res::spr_npc_2, res::spr_npc_3}));
  trace.Line(3);
  Slot(self, var::velocity) = kVelocity;
  trace.Line(4);
  if (Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_encounters_target}))) {
    Slot(self, var::new_target_x) = BuiltinOf(res::obj_encounters_target, builtin_x);
    Slot(self, var::new_target_y) = BuiltinOf(res::obj_encounters_target, builtin_y);
    trace.Line(5);
    CallBuiltin(self, other, builtin_event_user, {5});
  } else {
    // A room without the marker gives the civilian nowhere to go: it stays where it came in.
    CallBuiltin(self, other, builtin_show_debug_message, {"[abs_npc] No obj_encounters_target in the room: the NPC stands"});
    Slot(self, var::new_target_x) = X(self);
    Slot(self, var::new_target_y) = Y(self);
  }
  trace.Line(6);
  SetBuiltin(self, builtin_image_angle, 90);
  Slot(self, var::angle) = 0;
  Slot(self, var::pure_destroy) = 0;
  Slot(self, var::hp) = kLife;
  Slot(self, var::max_hit_points) = Own(self, var::hp);
}

GAME_EVENT(abs_npc, Step_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  if (CompareConstant(Own(self, var::hp), 0) <= 0) CallBuiltin(self, other, builtin_instance_destroy);
}

GAME_EVENT(abs_npc, Collision_obj_encounters_target) {
  trace.Line(1);
  Slot(self, var::pure_destroy) = 1;
  CallBuiltin(self, other, builtin_instance_destroy);
}

// Death leaves a body, two to four parts and two to four blood stains; the mover's own clean-up
// comes last in either ending.
GAME_EVENT(abs_npc, Destroy_0) {
  trace.Line(1);
  if (!Truth(Own(self, var::pure_destroy))) {
    Create(self, other, X(self), Y(self), res::obj_death_effect);
    for (const int effect : {res::obj_zombie_parts_effect, res::obj_blood_effect}) {
      const double count = 2 + IRandom(self, other, 2);
      for (double i = 0; i < count; ++i) Create(self, other, X(self), Y(self), effect);
    }
  }
  trace.Line(2);
  CallBuiltin(self, other, builtin_event_inherited);
}

GAME_EVENT(abs_npc, Draw_0) {
  trace.Line(1);
  const bool moved = Compare(GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_xprevious)) != 0 ||
                     Compare(GetBuiltin(self, builtin_y), GetBuiltin(self, builtin_yprevious)) != 0;
  SetBuiltin(self, builtin_image_speed, moved ? kWalkAnimation : 0);
  trace.Line(2);
  SetBuiltin(self, builtin_image_angle,
             CallScript(self, other, res::angle_lerp_limit,
                        {GetBuiltin(self, builtin_image_angle), Number(Own(self, var::angle)) + 90, kTurnFactor, kTurnLimit}));
  trace.Line(3);
  if (CompareConstant(GetBuiltin(self, builtin_sprite_index), -1) != 0) CallBuiltin(self, other, builtin_draw_self);
}

GAME_EVENT(abs_npc, Draw_73) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_sprite_ext, {res::s_int_icons, 0, X(self), Y(self) - kIconRise, 1, 1, 0, kWhite, 1});
}

GAME_EVENT(__obj_npc, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::hp) = kLife;
  Slot(self, var::max_hit_points) = kLife;
}
