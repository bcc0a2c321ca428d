// The records a map's own file keeps of the objects whose state changes in play: what is left in
// each loot container, each door's type and open flag and each window's barricade and damage, and
// how far each quest object has got. Containers and doors are keyed by their place in the
// instance order, which the restore matches against the map's fresh instances by object name.
#include <algorithm>
#include <iterator>
#include <string>

#include "game/foundation/game_support.h"
#include "game/foundation/persistence/store_writes.h"

namespace {

GAME_BUILTIN(object_get_name);
GAME_BUILTIN(sprite_get_name);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(sprite_index);

constexpr int kQuestSlots = 100;
const int kQuestObjects[] = {res::obj_int_computer_vaccine, res::obj_int_chemical_plant, res::obj_int_doctor,
                             res::obj_int_engineer, res::obj_car_workshop_repair};

GameValue ObjectName(CInstance* self, CInstance* other, int32_t instance) {
  return CallBuiltin(self, other, builtin_object_get_name, {BuiltinOf(instance, builtin_object_index)});
}

}  // namespace

GAME_SCRIPT(ls_save_scavanable) {
  const std::string i = String(Argument(argc, args, 0));
  const int32_t container = Target(Argument(argc, args, 1));
  trace.Line(1);
  StoreReal(self, other, "scavangable", "obj_" + i + "_value", SlotOf(container, var::interactions_remaining));
  trace.Line(2);
  StoreText(self, other, "scavangable", "obj_" + i + "_name", ObjectName(self, other, container));
  return result;
}

GAME_SCRIPT(ls_save_door) {
  const std::string section = "door_" + String(Argument(argc, args, 0));
  const int32_t door = Target(Argument(argc, args, 1));
  trace.Line(1);
  StoreText(self, other, section, "name", ObjectName(self, other, door));
  StoreText(self, other, section, "sprite", CallBuiltin(self, other, builtin_sprite_get_name, {BuiltinOf(door, builtin_sprite_index)}));
  StoreReal(self, other, section, "image", BuiltinOf(door, builtin_image_index));
  // The exact object decides: a door, or a window (or anything else under the door).
  trace.Line(2);
  if (Target(BuiltinOf(door, builtin_object_index)) == res::obj_door) {
    StoreReal(self, other, section, "type", SlotOf(door, var::type));
    StoreReal(self, other, section, "ignore", SlotOf(door, var::ignore));
    return result;
  }
  trace.Line(3);
  StoreReal(self, other, section, "barricaded", SlotOf(door, var::is_barricaded));
  StoreReal(self, other, section, "hp", SlotOf(door, var::hp));
  StoreReal(self, other, section, "hit_points", SlotOf(door, var::hit_points));
  StoreReal(self, other, section, "not_breaked", SlotOf(door, var::not_breaked));
  StoreText(self, other, section, "hover", CallBuiltin(self, other, builtin_sprite_get_name, {SlotOf(door, var::sprite_hover)}));
  return result;
}

// Quest objects take the first free record number, whatever their place among the instances.
GAME_SCRIPT(ls_save_interactive) {
  const int32_t instance = Target(Argument(argc, args, 1));
  trace.Line(1);
  const int32_t object = Target(BuiltinOf(instance, builtin_object_index));
  if (std::find(std::begin(kQuestObjects), std::end(kQuestObjects), object) == std::end(kQuestObjects)) return result;
  trace.Line(2);
  for (int j = 0; j < kQuestSlots; ++j) {
    const std::string section = "interactive_" + std::to_string(j);
    if (Truth(CallScript(self, other, res::ini_key_exists_secure, {section.c_str(), "name"}))) continue;
    StoreText(self, other, section, "name", ObjectName(self, other, instance));
    StoreReal(self, other, section, "progress", SlotOf(instance, var::quest_progress));
    StoreReal(self, other, section, "image", BuiltinOf(instance, builtin_image_index));
    break;
  }
  return result;
}
