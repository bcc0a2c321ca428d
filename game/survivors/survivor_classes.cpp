// The three squad classes: each runs the survivor's Create and then sets its own values. The
// soldier carries a weapon in hand and maybe light armor; the medic and the engineer each own an
// aura that follows them and goes with them.
#include "game/survivors/survivor_support.h"

namespace {

using survivors::Own;

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(choose);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(alarm);

constexpr int kSelfHealAlarm = 7;

// A new aura of the object at the owner's position, its parent the owner.
GameValue CreateAura(CInstance* self, CInstance* other, int object) {
  const GameValue aura =
      CallBuiltin(self, other, builtin_instance_create, {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), object});
  SetSlotOf(Target(aura), var::parent, GetBuiltin(self, builtin_id));
  return aura;
}

// The owner's Destroy: the survivor's, then its aura goes too.
void DestroyWithAura(CInstance* self, CInstance* other, StackTraceScope& trace, int auraSlot) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  WithLoop(self, other, Target(Own(self, auraSlot)), [&] { CallBuiltin(self, other, builtin_instance_destroy); });
}

}  // namespace

GAME_EVENT(obj_soldier, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::equip_current) = 1;
  Slot(self, var::equip_primary) = 0;
  Slot(self, var::equip_special_type) = -1;
  trace.Line(3);
  Slot(self, var::equip_armor) = 1;
  Slot(self, var::equip_armor_type) = CallBuiltin(self, other, builtin_choose, {-1, -1, 0});
  Slot(self, var::equip_armor_durability) = CallScript(self, other, res::armor_get_durability, {Own(self, var::equip_armor_type)});
  if (CompareConstant(Own(self, var::equip_armor_type), -1) != 0)
    CallScript(self, other, res::armor_is_locked, {GetBuiltin(self, builtin_id), Own(self, var::equip_armor_type), 0});
  trace.Line(4);
  Slot(self, var::name) = "The Survivor";
  Slot(self, var::my_class) = 1;
}

GAME_EVENT(obj_medic, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::effect_heal_aura) = CreateAura(self, other, res::obj_heal_aura);
  survivors::SetAlarmSeconds(self, builtin_alarm, builtin_room_speed, kSelfHealAlarm, 1);
  trace.Line(3);
  Slot(self, var::equip_current) = 0;
  for (int slot : {var::equip_primary_type, var::equip_secondary_type, var::equip_special_type, var::equip_armor_type})
    Slot(self, slot) = -1;
  trace.Line(4);
  Slot(self, var::name) = "The Doctor";
  Slot(self, var::my_class) = 3;
  Slot(self, var::pop_med_showed) = 0;
}

GAME_EVENT(obj_medic, Destroy_0) { DestroyWithAura(self, other, trace, var::effect_heal_aura); }

GAME_EVENT(obj_engineer, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::equip_current) = 0;
  Slot(self, var::name) = "The Builder";
  Slot(self, var::my_class) = 2;
  trace.Line(3);
  Slot(self, var::turrets_builded) = 0;
  Slot(self, var::turrets_max) = 1;
  Slot(self, var::mines_builded) = 0;
  Slot(self, var::mines_max) = 3;
  trace.Line(4);
  Slot(self, var::aura) = CreateAura(self, other, res::obj_engineer_aura);
}

GAME_EVENT(obj_engineer, Destroy_0) { DestroyWithAura(self, other, trace, var::aura); }
