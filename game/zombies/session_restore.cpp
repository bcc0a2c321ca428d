// The mission controller's room start: it turns the placed room into the mission the player chose
// or left. It measures the walls (route planning reads the box), makes the mission-end watcher,
// places the squad (the survival squad from "survival.ini", the tutorial's fixed squad, or the
// campaign's saved squad with its fixed fallback) and, on campaign maps, restores the campaign's
// state and the map's own: loot, doors and windows, the waves and the objectives, then the
// selection and the unlocked door groups.
//
// Saved entries of a kind belong to the room's instances of that family by place, the stored
// object name checking the match.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(asset_get_index);
GAME_BUILTIN(ds_list_create);
GAME_BUILTIN(ds_list_destroy);
GAME_BUILTIN(ds_list_find_value);
GAME_BUILTIN(ds_list_size);
GAME_BUILTIN(file_exists);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(object_get_name);
GAME_BUILTIN(object_is_ancestor);
GAME_BUILTIN(room_get_name);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(bbox_left);
GAME_BUILTIN_VAR(bbox_top);
GAME_BUILTIN_VAR(bbox_right);
GAME_BUILTIN_VAR(bbox_bottom);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr const char* kSurvivalFile = "survival.ini";
constexpr const char* kStateFile = "game_state.ini";
// The most saved entries of a kind that a map's file is read for.
constexpr int kMostEntries = 100;
// The most members a survival squad has: the places of the easiest difficulty.
constexpr double kMostMembers = 6;
constexpr double kBullets = 0, kShells = 1;
// The objectives in the task table's order, by their key in "endings".
const char* const kEndings[] = {"vaccine", "escape_city", "find_cure", "medic", "find_cause", "engineer"};
// The objects whose progress a map's file keeps.
const int kObjectives[] = {res::obj_int_doctor, res::obj_int_engineer, res::obj_int_chemical_plant,
                           res::obj_int_computer_vaccine, res::obj_car_workshop_repair};

void Log(CInstance* self, CInstance* other, const std::string& line) {
  CallBuiltin(self, other, builtin_show_debug_message, {line.c_str()});
}

bool Exists(CInstance* self, CInstance* other, const GameValue& what) {
  return Truth(CallBuiltin(self, other, builtin_instance_exists, {what}));
}

GameValue RoomIs(CInstance* self) { return GetBuiltin(self, builtin_room); }
bool InRoom(CInstance* self, int room) { return CompareConstant(RoomIs(self), room) == 0; }

GameValue ReadReal(CInstance* self, CInstance* other, const std::string& section, const std::string& key, const GameValue& fallback) {
  return CallScript(self, other, res::ini_read_real_secure, {section.c_str(), key.c_str(), fallback});
}
GameValue ReadText(CInstance* self, CInstance* other, const std::string& section, const std::string& key) {
  return CallScript(self, other, res::ini_read_string_secure, {section.c_str(), key.c_str(), ""});
}
bool HasKey(CInstance* self, CInstance* other, const std::string& section, const std::string& key) {
  return Truth(CallScript(self, other, res::ini_key_exists_secure, {section.c_str(), key.c_str()}));
}

GameValue ObjectName(CInstance* self, CInstance* other, int32_t instance) {
  return CallBuiltin(self, other, builtin_object_get_name, {BuiltinOf(instance, builtin_object_index)});
}

// The box around every wall, [0, 0, 0, 0] without walls; the first wall sets all four.
void MeasureWalls(CInstance* self, CInstance* other) {
  GameValue bounds[4] = {0, 0, 0, 0};
  const VariableReference* edges[4] = {&builtin_bbox_left, &builtin_bbox_top, &builtin_bbox_right, &builtin_bbox_bottom};
  const double walls = Number(CallBuiltin(self, other, builtin_instance_number, {res::obj_wall}));
  for (double i = 0; i < walls; ++i) {
    const GameValue wall = CallBuiltin(self, other, builtin_instance_find, {res::obj_wall, i});
    for (int e = 0; e < 4; ++e) {
      const GameValue edge = BuiltinOf(Target(wall), *edges[e]);
      const int wanted = e < 2 ? -1 : 1;  // left and top shrink, right and bottom grow
      if (i == 0 || Compare(edge, bounds[e]) == wanted) bounds[e] = edge;
    }
  }
  GameValue box;
  for (int e = 0; e < 4; ++e) VariableRef(&*box).SetElement(e, bounds[e]);
  Slot(self, var::map_bounds) = box;
}

// The squad's start points of the chosen map entry, in instance order.
class StartPoints {
 public:
  StartPoints(CInstance* self, CInstance* other) : self_(self), other_(other) {
    list_ = CallBuiltin(self, other, builtin_ds_list_create);
    CallScript(self, other, res::spawn_find_type, {list_, GameValue::CopyOf(*Global(var::spawn_position))});
    count_ = Number(CallBuiltin(self, other, builtin_ds_list_size, {list_}));
  }
  ~StartPoints() { CallBuiltin(self_, other_, builtin_ds_list_destroy, {list_}); }
  StartPoints(const StartPoints&) = delete;
  StartPoints& operator=(const StartPoints&) = delete;

  // Point i; with fewer points than members they are taken again from the first. Noone without
  // any point.
  int32_t Point(double i) const {
    if (count_ < 1) return -4;
    return Target(CallBuiltin(self_, other_, builtin_ds_list_find_value, {list_, std::fmod(i, count_)}));
  }

 private:
  CInstance* self_;
  CInstance* other_;
  GameValue list_;
  double count_ = 0;
};

// A member of a class at a start point, set up as member `index` of its class; noone (and a
// console line) without a point to stand on.
int32_t Member(CInstance* self, CInstance* other, int32_t point, int object, int setUp, double index) {
  if (point < 0) {
    Log(self, other, "[session_survival] No spawn point to place the squad at");
    return -4;
  }
  const int32_t member =
      Target(CallBuiltin(self, other, builtin_instance_create, {BuiltinOf(point, builtin_x), BuiltinOf(point, builtin_y), object}));
  CallScript(self, other, setUp, {member, index});
  return member;
}

// The survival squad the builder saved, or the default squad of two soldiers, an engineer and a
// medic.
void SurvivalSquad(CInstance* self, CInstance* other, const StartPoints& points, double size) {
  if (size > kMostMembers) {
    Log(self, other, "[session_survival] The squad file lists " + String(GameValue(size)) + " members; the first " +
                         String(GameValue(kMostMembers)) + " are made");
    size = kMostMembers;
  }
  double soldiers = 0, medics = 0, engineers = 0;
  for (double i = 0; i < size; ++i) {
    CallScript(self, other, res::ini_open_secure, {kSurvivalFile});
    const GameValue code = ReadReal(self, other, "squad", "unit" + String(GameValue(i)), 100);
    CallScript(self, other, res::ini_close_secure);
    const int32_t point = points.Point(i);
    if (CompareConstant(code, 300) >= 0)
      Member(self, other, point, res::obj_engineer, res::squad_init_engineer, engineers++);
    else if (CompareConstant(code, 200) >= 0)
      Member(self, other, point, res::obj_medic, res::squad_init_medic, medics++);
    else
      Member(self, other, point, res::obj_soldier, res::squad_init_soldier, soldiers++);
  }
  if (size > 0) return;
  Member(self, other, points.Point(0), res::obj_soldier, res::squad_init_soldier, 0);
  Member(self, other, points.Point(1), res::obj_soldier, res::squad_init_soldier, 1);
  Member(self, other, points.Point(2), res::obj_engineer, res::squad_init_engineer, 0);
  Member(self, other, points.Point(3), res::obj_medic, res::squad_init_medic, 0);
}

// A fixed member's weapon in its primary slot, unlocked and in hand.
void ArmPrimary(int32_t member, double weaponClass) {
  SetSlotOf(member, var::equip_primary_type, weaponClass);
  SetSlotOf(member, var::equip_primary, 0);
  SetSlotOf(member, var::equip_current, 1);
  SetSlotOf(member, var::weapon_locked, 0, int32_t(weaponClass) * kArrayRowStride);
}

// The fixed squads: a shotgun soldier first, then the tutorial's engineer and medic, or the
// campaign's pistol soldier on the room's second start point of any entry (the first when alone).
// None takes orders until enabled.
void FixedSquad(CInstance* self, CInstance* other, const StartPoints& points) {
  const int32_t first = Member(self, other, points.Point(0), res::obj_soldier, res::squad_init_soldier, 0);
  if (first >= 0) {
    ArmPrimary(first, 3);
    SetSlotOf(first, var::disabled, 1);
    CallScript(self, other, res::interface_add_resource, {kShells, 4});
    CallScript(self, other, res::weapon_apply_avatar, {first});
  }
  if (InRoom(self, res::r_map_tutorial)) {
    const int32_t engineer = Member(self, other, points.Point(2), res::obj_engineer, res::squad_init_engineer, 0);
    if (engineer >= 0) {
      SetSlotOf(engineer, var::equip_secondary, 0);
      SetSlotOf(engineer, var::equip_current, 2);
      SetSlotOf(engineer, var::disabled, 1);
      CallScript(self, other, res::weapon_apply_avatar, {engineer});
    }
    const int32_t medic = Member(self, other, points.Point(3), res::obj_medic, res::squad_init_medic, 0);
    if (medic >= 0) {
      SetSlotOf(medic, var::antidot_locked, 0, 6);
      SetSlotOf(medic, var::equip_secondary, 6);
      SetSlotOf(medic, var::equip_current, 2);
      SetSlotOf(medic, var::disabled, 1);
      CallScript(self, other, res::weapon_apply_avatar, {medic});
    }
    return;
  }
  const bool alone = Number(CallBuiltin(self, other, builtin_instance_number, {res::obj_soldier_spawn})) < 2;
  const int32_t point = Target(CallBuiltin(self, other, builtin_instance_find, {res::obj_soldier_spawn, alone ? 0 : 1}));
  const int32_t second = Member(self, other, point, res::obj_soldier, res::squad_init_soldier, 1);
  if (second < 0) return;
  ArmPrimary(second, 1);
  SetSlotOf(second, var::disabled, 1);
  CallScript(self, other, res::interface_add_resource, {kBullets, 6});
  CallScript(self, other, res::weapon_apply_avatar, {second});
}

// The campaign's resources, days left and objectives.
void CampaignState(CInstance* self, CInstance* other) {
  CallScript(self, other, res::ini_open_secure, {kStateFile});
  CallScript(self, other, res::state_resources_load);
  const double difficulty = std::trunc(Number(*Global(var::difficulty)));
  const double days = difficulty == 1 ? 40 : difficulty == 3 ? 20 : 30;
  Global(var::day) = ReadReal(self, other, "game", "day", days);
  if (InRoom(self, res::r_map_base)) Global(var::day) = Number(*Global(var::day)) - 1;
  for (size_t k = 0; k < std::size(kEndings); ++k)
    CallScript(self, other, res::task, {int(k), ReadReal(self, other, "endings", kEndings[k], 0)});
  CallScript(self, other, res::ini_close_secure);
}

// Whether an instance is (still) a container: a wreck that an emptied container turned into stays
// in the containers' lists until the end of the event.
bool IsContainer(CInstance* self, CInstance* other, int32_t instance) {
  const GameValue object = BuiltinOf(instance, builtin_object_index);
  return CompareConstant(object, res::abs_scavangable) == 0 ||
         Truth(CallBuiltin(self, other, builtin_object_is_ancestor, {object, res::abs_scavangable}));
}

// The stock left in each container still standing. The containers are listed before the loop, so
// that one destroyed on the way does not shift the later entries onto the wrong containers.
void RestoreLoot(CInstance* self, CInstance* other) {
  std::vector<int32_t> containers;
  const double n = Number(CallBuiltin(self, other, builtin_instance_number, {res::abs_scavangable}));
  for (double i = 0; i < n; ++i) {
    const int32_t container = Target(CallBuiltin(self, other, builtin_instance_find, {res::abs_scavangable, i}));
    if (IsContainer(self, other, container)) containers.push_back(container);
  }
  for (int i = 0; i < kMostEntries; ++i) {
    const std::string key = "obj_" + std::to_string(i);
    if (!HasKey(self, other, "scavangable", key + "_name")) break;
    if (!Exists(self, other, res::abs_scavangable)) break;
    if (size_t(i) >= containers.size()) continue;
    const int32_t container = containers[size_t(i)];
    const GameValue name = ReadText(self, other, "scavangable", key + "_name");
    const GameValue value = ReadReal(self, other, "scavangable", key + "_value", 0);
    const bool stock = HoldsNumber(value);
    if (stock && Compare(ObjectName(self, other, container), name) == 0 && CompareConstant(value, 0) != 0)
      SetSlotOf(container, var::interactions_remaining, value);
    else if (stock && CompareConstant(value, 0) == 0)
      CallScript(self, other, res::destroy_objects, {container});
    else
      Log(self, other, "Loading error. Incorrect object");
  }
}

// A door's or window's variable from its record; a record without the key leaves the value alone.
void RestoreField(CInstance* self, CInstance* other, const std::string& section, const char* key, int32_t door, int slot) {
  SetSlotOf(door, slot, ReadReal(self, other, section, key, SlotOf(door, slot)));
}

// Doors and windows (a window is a door too) in one sequence.
void RestoreDoors(CInstance* self, CInstance* other) {
  for (int i = 0; i < kMostEntries; ++i) {
    const std::string section = "door_" + std::to_string(i);
    if (!HasKey(self, other, section, "name")) break;
    const int32_t door = Target(CallBuiltin(self, other, builtin_instance_find, {res::obj_door, i}));
    if (door < 0) continue;
    const GameValue name = ReadText(self, other, section, "name");
    if (Compare(ObjectName(self, other, door), name) != 0) continue;
    const std::string kind = String(name);
    if (kind == "obj_door") {
      RestoreField(self, other, section, "type", door, var::type);
      RestoreField(self, other, section, "ignore", door, var::ignore);
    } else if (kind == "obj_window") {
      RestoreField(self, other, section, "barricaded", door, var::is_barricaded);
      RestoreField(self, other, section, "hp", door, var::hp);
      RestoreField(self, other, section, "not_breaked", door, var::not_breaked);
      RestoreField(self, other, section, "hit_points", door, var::hit_points);
      Log(self, other, "hp: " + String(SlotOf(door, var::hp)));
    }
  }
}

// The objective objects' progress; a record may name only one of them.
void RestoreObjectives(CInstance* self, CInstance* other) {
  bool any = false;
  for (int object : kObjectives) any = any || Exists(self, other, object);
  if (!any) return;
  for (int i = 0; i < kMostEntries; ++i) {
    const std::string section = "interactive_" + std::to_string(i);
    if (!HasKey(self, other, section, "name")) break;
    const GameValue name = ReadText(self, other, section, "name");
    const int32_t object = name->Is(ValueKind::String) ? Target(CallBuiltin(self, other, builtin_asset_get_index, {name})) : -1;
    if (std::find(std::begin(kObjectives), std::end(kObjectives), object) == std::end(kObjectives)) {
      Log(self, other, "[session_survival] Not an objective: " + String(name));
      continue;
    }
    if (!Exists(self, other, object)) continue;
    const GameValue progress = ReadReal(self, other, section, "progress", 0);
    const GameValue image = ReadReal(self, other, section, "image", 0);
    SetSlotOf(object, var::quest_progress, progress);
    SetBuiltinOf(object, builtin_image_index, image);
  }
}

// The map's own file, written when the map was last left: emptied containers first, then the
// stocks, doors and windows, the waves and the objectives.
void MapState(CInstance* self, CInstance* other) {
  const std::string file = String(CallBuiltin(self, other, builtin_room_get_name, {RoomIs(self)})) + ".ini";
  if (!Truth(CallBuiltin(self, other, builtin_file_exists, {file.c_str()}))) return;
  CallScript(self, other, res::ini_open_secure, {file.c_str()});
  CallScript(self, other, res::scavangable_emptied_load);
  RestoreLoot(self, other);
  RestoreDoors(self, other);
  CallScript(self, other, res::state_spawn_controller_load);
  RestoreObjectives(self, other);
  CallScript(self, other, res::ini_close_secure);
}

// The selected survivor by its place among the survivors, and the unlocked door groups.
void SelectionAndDoorGroups(CInstance* self, CInstance* other) {
  CallScript(self, other, res::ini_open_secure, {kStateFile});
  const GameValue s = ReadReal(self, other, "map", "selected_survivor", -1);
  if (CompareConstant(s, -1) != 0 && Exists(self, other, res::obj_interface_controller) &&
      Compare(CallBuiltin(self, other, builtin_instance_number, {res::abs_survivor}), s) > 0)
    SetSlotOf(res::obj_interface_controller, var::soldier_selected,
              CallBuiltin(self, other, builtin_instance_find, {res::abs_survivor, s}));
  Global(var::targets_police_doors_unlocked) = ReadReal(self, other, "map", "doors_police_unlocked", 0);
  Global(var::targets_hospital_doors_unlocked) = ReadReal(self, other, "map", "doors_hospital_unlocked", 0);
  CallScript(self, other, res::ini_close_secure);
}

}  // namespace

GAME_EVENT(obj_session_survival, Other_4) {
  trace.Line(1);
  MeasureWalls(self, other);
  trace.Line(2);
  CallScript(self, other, res::ini_open_secure, {kSurvivalFile});
  const double size = Number(ReadReal(self, other, "squad", "size", 0));
  CallScript(self, other, res::ini_close_secure);
  trace.Line(3);
  {
    const StartPoints points(self, other);
    trace.Line(4);
    CallBuiltin(self, other, builtin_instance_create, {0, 0, res::obj_gameover});
    if (InRoom(self, res::r_map_survivor) || InRoom(self, res::r_map_repair) || InRoom(self, res::r_map_test)) {
      trace.Line(5);
      SurvivalSquad(self, other, points, size);
      return;
    }
    trace.Line(6);
    if (Truth(CallBuiltin(self, other, builtin_file_exists, {"survivors.ini"})) && !InRoom(self, res::r_map_tutorial))
      CallScript(self, other, res::state_survivors_load);
    else
      FixedSquad(self, other, points);
  }
  trace.Line(7);
  if (InRoom(self, res::r_map_tutorial)) return;
  WithLoop(self, other, res::abs_survivor, [&] { Slot(self, var::disabled) = 0; });
  trace.Line(8);
  CampaignState(self, other);
  trace.Line(9);
  MapState(self, other);
  trace.Line(10);
  SelectionAndDoorGroups(self, other);
}
