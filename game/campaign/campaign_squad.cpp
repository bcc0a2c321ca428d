// The campaign's resources and squad between missions, on the encounter screen: the six amounts
// (bullets, shells, rockets, antibiotics, wood, components) in the screen's `resources`, read from
// its first instance and written into every one, and one obj_enc_survivor_info record per member.
#include <cmath>
#include <string>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(is_array);
GAME_BUILTIN(object_get_name);
GAME_BUILTIN(choose);
GAME_BUILTIN(show_debug_message);

constexpr int kResourceCount = 6;
constexpr double kNone = -1;

// A resource index as the scripts take it (truncated), or -1 with a console line for one that names
// none of the six.
int Resource(CInstance* self, CInstance* other, const char* script, const GameValue& index) {
  const double d = std::trunc(Number(index));
  if (d >= 0 && d < kResourceCount) return int(d);
  CallBuiltin(self, other, builtin_show_debug_message,
              {(std::string("[") + script + "] no resource " + String(index)).c_str()});
  return -1;
}

// resources[index] plus sign times the amount, when both are numbers; anything else stays as it is.
void Change(CInstance* self, CInstance* other, const char* script, int argc, Value** args, double sign) {
  const int index = Resource(self, other, script, Argument(argc, args, 0));
  if (index < 0) return;
  const GameValue have = Element(SlotOf(res::obj_encounters, var::resources), index);
  const GameValue amount = Argument(argc, args, 1);
  if (!IsNumber(*have) || !IsNumber(*amount)) return;
  SetSlotOf(res::obj_encounters, var::resources, Number(have) + sign * Number(amount), index);
}

}  // namespace

// (index): the amount of resource index.
GAME_SCRIPT(encn_get_resources) {
  trace.Line(1);
  const int index = Resource(self, other, "encn_get_resources", Argument(argc, args, 0));
  if (index < 0) {
    result.SetReal(0);
    return result;
  }
  result.Assign(&*Element(SlotOf(res::obj_encounters, var::resources), index));
  return result;
}

// (index, amount). No bounds: the callers check what they take.
GAME_SCRIPT(encn_add_resources) {
  trace.Line(1);
  Change(self, other, "encn_add_resources", argc, args, 1);
  return result;
}

GAME_SCRIPT(encn_subtract_resources) {
  trace.Line(1);
  Change(self, other, "encn_subtract_resources", argc, args, -1);
  return result;
}

// (class object): how many squad records stand for that class; survivors in a room do not count.
GAME_SCRIPT(encn_survivors_number) {
  const GameValue classObject = Argument(argc, args, 0);
  trace.Line(1);
  const GameValue count = CallBuiltin(self, other, builtin_instance_number, {res::obj_enc_survivor_info});
  double n = 0;
  for (int i = 0; Compare(GameValue(i), count) < 0; ++i) {
    const int32_t record = Target(CallBuiltin(self, other, builtin_instance_find, {res::obj_enc_survivor_info, i}));
    if (Compare(SlotOf(record, var::type), classObject) == 0) ++n;
  }
  result.SetReal(n);
  return result;
}

// (class object): a new record of the class with its first free tag, its start and kit, then the
// campaign saved. Without a free tag nothing is made or saved.
GAME_SCRIPT(encn_add_new_member) {
  const GameValue classObject = Argument(argc, args, 0);
  trace.Line(1);
  const GameValue tags = CallScript(self, other, res::encn_get_available_tags, {classObject});
  if (!Truth(CallBuiltin(self, other, builtin_is_array, {tags}))) {
    CallBuiltin(self, other, builtin_show_debug_message,
                {("Can't add new survivor: " + String(CallBuiltin(self, other, builtin_object_get_name, {classObject}))).c_str()});
    return result;
  }
  trace.Line(2);
  const GameValue record = CallBuiltin(self, other, builtin_instance_create, {0, 0, res::obj_enc_survivor_info});
  const int32_t r = Target(record);
  const GameValue tag = Element(tags, 0);
  SetSlotOf(r, var::type, classObject);
  // The poses are chosen by the class a record stands for.
  SetSlotOf(r, var::survivor_object, classObject);
  SetSlotOf(r, var::tag_number, tag);
  trace.Line(3);
  CallScript(self, other, res::event_user_object, {record, 0});
  trace.Line(4);
  if (CompareConstant(classObject, res::obj_engineer) == 0) {
    CallScript(self, other, res::squad_init_engineer, {record, tag});
    SetSlotOf(r, var::equip_primary, kNone);
    SetSlotOf(r, var::equip_current, 0);
  } else if (CompareConstant(classObject, res::obj_medic) == 0) {
    CallScript(self, other, res::squad_init_medic, {record, tag});
    SetSlotOf(r, var::equip_primary, kNone);
    SetSlotOf(r, var::equip_current, 0);
    for (const int slot : {var::equip_primary_type, var::equip_secondary_type, var::equip_special_type, var::equip_armor_type})
      SetSlotOf(r, slot, kNone);
  } else if (CompareConstant(classObject, res::obj_soldier) == 0) {
    CallScript(self, other, res::squad_init_soldier, {record, tag});
    SetSlotOf(r, var::equip_primary, 0);
    const GameValue type = CallBuiltin(self, other, builtin_choose, {0, 1, 3});
    SetSlotOf(r, var::equip_primary_type, type);
    SetSlotOf(r, var::equip_current, 1);
    // The weapon it holds is unlocked at level 0.
    SetSlotOf(r, var::weapon_locked, 0, int32_t(Number(type)) * kArrayRowStride);
  }
  trace.Line(5);
  CallScript(self, other, res::weapon_apply_avatar, {record});
  CallScript(self, other, res::encn_state_save);
  return result;
}
