// Which map objects only one class may use: the chemical plant and the workshop's car want an
// engineer, the vaccine computer a medic. Anyone else is told so, gets no order, and the object is
// left free.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(object_index);

constexpr double kOnlyEngineer = 50;  // "Only engineer can do it!"
constexpr double kOnlyMedic = 46;     // "Only medic can use it!"
constexpr double kSeconds = 3;
constexpr double kNoone = -4;

struct Restriction {
  int room, object, allowed;
  double text;
};
constexpr Restriction kRestrictions[] = {
    {res::r_nmap_plant, res::obj_int_chemical_plant, res::obj_engineer, kOnlyEngineer},
    {res::r_nmap_workshop, res::obj_car_workshop_repair, res::obj_engineer, kOnlyEngineer},
    {res::r_nmap_vaccine, res::obj_int_computer_vaccine, res::obj_medic, kOnlyMedic},
};

}  // namespace

// (survivor, target) -> 1 when the survivor may use the target here; 0 after the refusal bubble.
GAME_SCRIPT(tasks_check_action) {
  const GameValue survivor = Argument(argc, args, 0), target = Argument(argc, args, 1);
  trace.Line(1);
  result.SetReal(1);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {target}))) return result;
  const GameValue room = GetBuiltin(self, builtin_room);
  const GameValue object = BuiltinOf(Target(target), builtin_object_index);
  const GameValue who = BuiltinOf(Target(survivor), builtin_object_index);
  for (const Restriction& r : kRestrictions) {
    if (CompareConstant(room, r.room) != 0 || CompareConstant(object, r.object) != 0) continue;
    if (CompareConstant(who, r.allowed) == 0) return result;
    trace.Line(2);
    CallScript(self, other, res::bubble_create, {survivor, 0, -20, r.text, kSeconds});
    SetSlotOf(Target(target), var::interaction_target, kNoone);
    result.SetReal(0);
    return result;
  }
  return result;
}
