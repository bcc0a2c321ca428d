// The campaign, map and squad files written when a map is left: "game_state.ini" (resources, the
// map section, the day and the objectives), the room's own file (its object records and the wave
// state) and "survivors.ini", each from an empty store, so that what no longer exists on the map
// disappears from its file. The two loaders here are the pieces of the mission start's restore
// that belong to these sections.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"
#include "game/foundation/persistence/store_writes.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(object_get_name);
GAME_BUILTIN(room_get_name);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN(sprite_get_name);
GAME_BUILTIN_VAR(alarm);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

// The squad resources in index order, with the amounts a file without them starts the squad with.
const struct {
  // Key in the "resources" section. The entry's place in the array is also the resource index
  // handed to interface_get_resource and interface_set_resource.
  const char* key;
  // Default passed to the loader's read; for example, a file without "shell" starts the squad with
  // 4.
  double start;
} kResources[] = {{"bullet", 6}, {"shell", 4}, {"rocket", 0}, {"health", 0}, {"wood", 0}, {"components", 0}};
// The campaign objectives in index order.
const char* const kEndings[] = {"vaccine", "escape_city", "find_cure", "medic", "find_cause", "engineer", "hospital_light"};
constexpr double kCell = 44;

void Log(CInstance* self, CInstance* other, const char* line) { CallBuiltin(self, other, builtin_show_debug_message, {line}); }

// Reads the "spawn" section of whatever store is open at the time; nothing here opens one, so the
// caller must have opened the room's file first.
GameValue ReadReal(CInstance* self, CInstance* other, const char* key, double fallback) {
  return CallScript(self, other, res::ini_read_real_secure, {"spawn", key, fallback});
}

// The current room's name serves twice: as the "map" entries' value and, with ".ini" added, as the
// name of the room's own file.
GameValue RoomName(CInstance* self, CInstance* other) {
  return CallBuiltin(self, other, builtin_room_get_name, {GetBuiltin(self, builtin_room)});
}

// Alarm 0 of an instance, or of the first instance of an object.
GameValue AlarmOf(int32_t target) {
  GameValue out;
  // Writes element 0 of the target's alarm into out's value.
  Variable_GetValueOfTarget(target, builtin_alarm.id, 0, &*out);
  return out;
}

void SetAlarm(CInstance* self, const GameValue& steps) {
  // steps is const, so its value is copied to get the writable pointer that Variable_SetValue
  // takes.
  Value copy = *steps;
  Variable_SetValue(self, builtin_alarm.id, 0, &copy);
}

// The centre of the 44-pixel cell holding a coordinate.
double CellCentre(const GameValue& coordinate) { return Div(std::trunc(Number(coordinate)), kCell) * kCell + kCell / 2; }

GameValue SpriteName(CInstance* self, CInstance* other, const GameValue& sprite) {
  return CallBuiltin(self, other, builtin_sprite_get_name, {sprite});
}

}  // namespace

// Writes three files in turn: game_state.ini, the room's own file and survivors.ini. Each store is
// closed before the next opens, since only one secure store can be open at a time. The notebook,
// menu and encounter rooms return before anything is written.
GAME_SCRIPT(game_state_save) {
  trace.Line(1);
  const int room = int(Number(GetBuiltin(self, builtin_room)));
  if (room == res::r_map_notebook || room == res::r_menu || room == res::r_encounters) return result;
  trace.Line(2);
  Log(self, other, "save game state");
  trace.Line(3);
  // The file starts afresh, but the base's once-per-campaign bonus must stay given.
  CallScript(self, other, res::ini_open_secure, {"game_state.ini"});
  // Read before the erase below, which drops this store's map without writing it back.
  const GameValue bonus = CallScript(self, other, res::ini_read_real_secure, {"game", "map_bonus", 0});
  // The open store's map is freed without a write; the old file stays until the close below
  // replaces it.
  CallScript(self, other, res::ini_open_with_erase, {"game_state.ini"});
  // Only a true bonus is written; a false one is left out, and the reader's default of 0 gives the
  // same result.
  if (Truth(bonus)) StoreReal(self, other, "game", "map_bonus", 1);
  CallScript(self, other, res::state_resources_save);
  CallScript(self, other, res::state_map_save);
  StoreReal(self, other, "game", "day", GameValue::CopyOf(*Global(var::day)));
  // Each objective is stored under its index's name; for example, task with index 1 is written as
  // "escape_city".
  for (size_t i = 0; i < std::size(kEndings); ++i)
    StoreReal(self, other, "endings", kEndings[i], CallScript(self, other, res::task, {int(i)}));
  CallScript(self, other, res::ini_close_secure);
  trace.Line(4);
  Log(self, other, "save room state");
  trace.Line(5);
  // For example, a room named r_nmap_bar gives "r_nmap_bar.ini", one of the names the save slot
  // copies.
  const std::string file = String(RoomName(self, other)) + ".ini";
  CallScript(self, other, res::ini_open_with_erase, {file.c_str()});
  CallScript(self, other, res::state_room_save);
  CallScript(self, other, res::state_spawn_controller_save);
  CallScript(self, other, res::ini_close_secure);
  trace.Line(6);
  Log(self, other, "save survivors state");
  trace.Line(7);
  CallScript(self, other, res::ini_open_with_erase, {"survivors.ini"});
  CallScript(self, other, res::state_survivors_save);
  CallScript(self, other, res::ini_close_secure);
  return result;
}

GAME_SCRIPT(state_resources_save) {
  trace.Line(1);
  // Writes into the store its caller has open; inside game_state_save that is game_state.ini.
  for (size_t i = 0; i < std::size(kResources); ++i)
    StoreReal(self, other, "resources", kResources[i].key, CallScript(self, other, res::interface_get_resource, {int(i)}));
  return result;
}

GAME_SCRIPT(state_resources_load) {
  trace.Line(1);
  for (size_t i = 0; i < std::size(kResources); ++i) {
    const GameValue amount =
        CallScript(self, other, res::ini_read_real_secure, {"resources", kResources[i].key, kResources[i].start});
    CallScript(self, other, res::interface_set_resource, {int(i), amount});
  }
  return result;
}

GAME_SCRIPT(state_map_save) {
  trace.Line(1);
  StoreText(self, other, "map", "current_map", RoomName(self, other));
  // The selected survivor by its place among the survivors, so that the restore can find it among
  // the map's new instances.
  trace.Line(2);
  const GameValue selected = CallScript(self, other, res::interface_soldier_selected);
  trace.Line(3);
  // Stays -1 when no abs_survivor instance has the selected id.
  double index = -1;
  // The instance count is asked for again on every pass. The stored index is the survivor's place
  // in instance_find order, not its id, since ids change when the map is made again.
  for (int i = 0; Compare(GameValue(i), CallBuiltin(self, other, builtin_instance_number, {res::abs_survivor})) < 0; ++i) {
    const GameValue survivor = CallBuiltin(self, other, builtin_instance_find, {res::abs_survivor, i});
    if (Compare(BuiltinOf(Target(survivor), builtin_id), selected) == 0) {
      index = i;
      break;
    }
  }
  trace.Line(4);
  StoreReal(self, other, "map", "selected_survivor", index);
  StoreReal(self, other, "map", "doors_police_unlocked", GameValue::CopyOf(*Global(var::targets_police_doors_unlocked)));
  StoreReal(self, other, "map", "doors_hospital_unlocked", GameValue::CopyOf(*Global(var::targets_hospital_doors_unlocked)));
  return result;
}

GAME_SCRIPT(state_room_save) {
  trace.Line(1);
  StoreText(self, other, "map", "room", RoomName(self, other));
  trace.Line(2);
  CallScript(self, other, res::foreach, {res::abs_scavangable, res::ls_save_scavanable});
  CallScript(self, other, res::scavangable_emptied_save);
  CallScript(self, other, res::foreach, {res::obj_door, res::ls_save_door});
  CallScript(self, other, res::foreach, {res::abs_interactive, res::ls_save_interactive});
  return result;
}

GAME_SCRIPT(state_spawn_controller_save) {
  trace.Line(1);
  // A room without a spawn controller writes no "spawn" section, and its loader then takes the
  // defaults.
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_spawn_controller}))) return result;
  trace.Line(2);
  StoreReal(self, other, "spawn", "wave", SlotOf(res::obj_spawn_controller, var::wave));
  StoreReal(self, other, "spawn", "disabled", SlotOf(res::obj_spawn_controller, var::disabled));
  // Only the number of zombies is kept; the loader uses it just to tell whether a wave was under
  // way.
  StoreReal(self, other, "spawn", "zombies_number", CallBuiltin(self, other, builtin_instance_number, {res::abs_zombie}));
  StoreReal(self, other, "spawn", "alarm_0", AlarmOf(res::obj_spawn_controller));
  return result;
}

// Zombies are not restored: a map left during a wave plans that wave again on the next step.
GAME_SCRIPT(state_spawn_controller_load) {
  trace.Line(1);
  WithLoop(self, other, res::obj_spawn_controller, [&] {
    Slot(self, var::wave) = ReadReal(self, other, "wave", -1);
    Slot(self, var::disabled) = ReadReal(self, other, "disabled", 0);
    SetAlarm(self, ReadReal(self, other, "alarm_0", -1));
    // With zombies alive at save, the wave steps back one but not below 0, and alarm 0 fires on
    // the next step. For example, wave 3 saved with 5 zombies loads as wave 2, and a missing wave
    // (-1) becomes 0.
    if (CompareConstant(ReadReal(self, other, "zombies_number", 0), 0) > 0) {
      Slot(self, var::wave) = std::max(0.0, Number(*Slot(self, var::wave)) - 1);
      SetAlarm(self, 1);
    }
  });
  return result;
}

GAME_SCRIPT(state_zombies_save) {
  trace.Line(1);
  // Each section is "zombie_" plus the zombie's instance_find index, so the numbers skip any
  // zombie that is gone or dead.
  for (int i = 0; Compare(GameValue(i), CallBuiltin(self, other, builtin_instance_number, {res::abs_zombie})) < 0; ++i) {
    const int32_t zombie = Target(CallBuiltin(self, other, builtin_instance_find, {res::abs_zombie, i}));
    if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {zombie}))) continue;
    // A zombie at 0 hp or less is not written.
    if (CompareConstant(SlotOf(zombie, var::hp), 0) <= 0) continue;
    const std::string s = "zombie_" + std::to_string(i);
    StoreReal(self, other, s, "hp", SlotOf(zombie, var::hp));
    StoreReal(self, other, s, "armor", SlotOf(zombie, var::armor));
    // Positions are snapped to the centre of their 44-pixel cell rather than stored exactly.
    StoreReal(self, other, s, "x", CellCentre(BuiltinOf(zombie, builtin_x)));
    StoreReal(self, other, s, "y", CellCentre(BuiltinOf(zombie, builtin_y)));
    StoreReal(self, other, s, "direction", BuiltinOf(zombie, builtin_image_angle));
    StoreText(self, other, s, "type", CallBuiltin(self, other, builtin_object_get_name, {BuiltinOf(zombie, builtin_object_index)}));
    StoreText(self, other, s, "sprite_stand", SpriteName(self, other, SlotOf(zombie, var::spr_stand)));
    StoreText(self, other, s, "sprite_walk", SpriteName(self, other, SlotOf(zombie, var::spr_walk)));
    StoreText(self, other, s, "sprite_attack", SpriteName(self, other, SlotOf(zombie, var::spr_att)));
    const GameValue special = SlotOf(zombie, var::spr_special);
    // A special sprite of -1 is stored as an empty text instead of a sprite name.
    StoreText(self, other, s, "sprite_special", CompareConstant(special, -1) == 0 ? GameValue("") : SpriteName(self, other, special));
    StoreReal(self, other, s, "slowdown", SlotOf(zombie, var::is_slowdown));
    StoreReal(self, other, s, "bleeding", SlotOf(zombie, var::is_bleeding));
  }
  return result;
}

GAME_SCRIPT(state_write) {
  trace.Line(1);
  // Any value is turned into its text first, so a number passes the string writer's kind check and
  // is stored as a string entry rather than dropped.
  const std::string text = String(Argument(argc, args, 2));
  CallScript(self, other, res::ini_write_string_secure, {Argument(argc, args, 0), Argument(argc, args, 1), text.c_str()});
  return result;
}
