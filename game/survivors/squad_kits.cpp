// What a squad member is handed when the mission sets it up: its number within its class and the
// face, body and pose sprites of the class (a soldier's then follow the weapon in its hand); the
// squad builder's count of a class; and the hazard suit's immunity to bites' afflictions.
#include "game/survivors/survivor_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(ds_exists);
GAME_BUILTIN(ds_list_size);
GAME_BUILTIN(ds_list_find_value);
GAME_BUILTIN_VAR(object_index);

constexpr double kListType = 2;
constexpr double kHazardSuit = 3;

// (survivor, number): the number, then the class's sprites.
void Kit(int argc, Value** args, const survivors::ClassSprites& sprites) {
  const int32_t s = Target(Argument(argc, args, 0));
  SetSlotOf(s, var::tag_number, Argument(argc, args, 1));
  survivors::SetClassSprites(s, sprites);
}

// Whether self is an engineer in the hazard suit.
bool InHazardSuit(CInstance* self) {
  return CompareConstant(GetBuiltin(self, builtin_object_index), res::obj_engineer) == 0 &&
         CompareConstant(survivors::Own(self, var::equip_armor_type), kHazardSuit) == 0;
}

}  // namespace

GAME_SCRIPT(squad_init_soldier) {
  trace.Line(1);
  Kit(argc, args, survivors::kSoldierSprites);
  trace.Line(2);
  CallScript(self, other, res::weapon_apply_avatar, {Argument(argc, args, 0)});
  return result;
}

GAME_SCRIPT(squad_init_medic) {
  trace.Line(1);
  Kit(argc, args, survivors::kMedicSprites);
  return result;
}

GAME_SCRIPT(squad_init_engineer) {
  trace.Line(1);
  Kit(argc, args, survivors::kEngineerSprites);
  return result;
}

// (class code): how many of the squad builder's entries are that code; 0 without a builder or
// its list.
GAME_SCRIPT(team_check_count) {
  const GameValue code = Argument(argc, args, 0);
  trace.Line(1);
  double count = 0;
  if (Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_squad_builder}))) {
    const GameValue squad = SlotOf(res::obj_squad_builder, var::squad);
    trace.Line(2);
    if (Truth(CallBuiltin(self, other, builtin_ds_exists, {squad, kListType}))) {
      const GameValue size = CallBuiltin(self, other, builtin_ds_list_size, {squad});
      for (int i = 0; Compare(GameValue(i), size) < 0; ++i)
        if (Compare(CallBuiltin(self, other, builtin_ds_list_find_value, {squad, i}), code) == 0) count += 1;
    }
  }
  result.SetReal(count);
  return result;
}

// The three immunities are one test: only an engineer in the hazard suit, to all three at once.
GAME_SCRIPT(imun_to_bleed) {
  trace.Line(1);
  result.SetReal(InHazardSuit(self) ? 1 : 0);
  return result;
}

GAME_SCRIPT(imun_to_infection) {
  trace.Line(1);
  result.SetReal(InHazardSuit(self) ? 1 : 0);
  return result;
}

GAME_SCRIPT(imun_to_poison) {
  trace.Line(1);
  result.SetReal(InHazardSuit(self) ? 1 : 0);
  return result;
}
