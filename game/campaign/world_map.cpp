// The world map, r_map_notebook: a city on a notebook page with five buildings, three of them
// choosable and marked by a blinking alert, and a start button that shows the squad's faces and
// goes to the chosen building's mission through its transition card. With no days left the room
// gives way to the game-over room.
#include <cmath>
#include <string>

#include "game/foundation/game_support.h"
#include "game/foundation/persistence/survivor_records.h"

namespace {

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(point_in_rectangle);
GAME_BUILTIN(room_goto);
GAME_BUILTIN(file_exists);
GAME_BUILTIN(asset_get_index);
GAME_BUILTIN(is_array);
GAME_BUILTIN(array_height_2d);
GAME_BUILTIN(draw_self);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(mouse_x);
GAME_BUILTIN_VAR(mouse_y);
GAME_BUILTIN_VAR(bbox_left);
GAME_BUILTIN_VAR(bbox_top);
GAME_BUILTIN_VAR(bbox_right);
GAME_BUILTIN_VAR(bbox_bottom);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(room_speed);

constexpr double kTolerance = 1e-10;
constexpr int kMostFaces = 6;
// The map number base_start_map takes for each choosable building.
constexpr double kHospital = 0, kJunkyard = 1, kPolice = 2;

// Each building's Create: the parent's, then the map it leads to.
void BuildingOf(CInstance* self, CInstance* other, double type) {
  CallBuiltin(self, other, builtin_event_inherited);
  Slot(self, var::type) = type;
}

// The face sprite and class counter of a squad member's class (the counters' order: soldier,
// medic, engineer); -1 for a name of no survivor class.
int FaceClass(const GameValue& object, int* sprite) {
  if (CompareConstant(object, res::obj_engineer) == 0) return *sprite = res::spr_face_eng, 2;
  if (CompareConstant(object, res::obj_medic) == 0) return *sprite = res::spr_face_med, 1;
  if (CompareConstant(object, res::obj_soldier) == 0) return *sprite = res::spr_face, 0;
  return -1;
}

}  // namespace

GAME_ROOM(r_map_notebook) {
  trace.Line(1);
  if (Number(*Global(var::day)) <= kTolerance) CallBuiltin(self, other, builtin_room_goto, {res::rm_gameover});
}

GAME_EVENT(obj_nb_building, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_speed, 0);
  Slot(self, var::disabled) = 1;
  Slot(self, var::selected) = 0;
  Slot(self, var::spawn_index) = 0;
}

GAME_EVENT(obj_nb_police, Create_0) {
  trace.Line(1);
  BuildingOf(self, other, kPolice);
}

GAME_EVENT(obj_nb_junkyard, Create_0) {
  trace.Line(1);
  BuildingOf(self, other, kJunkyard);
}

GAME_EVENT(obj_nb_hospital, Create_0) {
  trace.Line(1);
  BuildingOf(self, other, kHospital);
  Slot(self, var::spawn_index) = 0;
}

// A choosable building is marked.
GAME_EVENT(obj_nb_building, Other_4) {
  trace.Line(1);
  if (Number(*Slot(self, var::disabled)) > 0.5) return;
  CallBuiltin(self, other, builtin_instance_create, {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), res::obj_nb_alert});
}

// Every building hears every press; the one under the mouse becomes the only one selected.
GAME_EVENT(obj_nb_building, Mouse_53) {
  trace.Line(1);
  if (Number(*Slot(self, var::disabled)) > 0.5) return;
  if (!Truth(CallBuiltin(self, other, builtin_point_in_rectangle,
                         {GetBuiltin(self, builtin_mouse_x), GetBuiltin(self, builtin_mouse_y), GetBuiltin(self, builtin_bbox_left),
                          GetBuiltin(self, builtin_bbox_top), GetBuiltin(self, builtin_bbox_right), GetBuiltin(self, builtin_bbox_bottom)})))
    return;
  trace.Line(2);
  SetSlotOf(res::obj_nb_building, var::selected, 0);
  SetBuiltinOf(res::obj_nb_building, builtin_image_index, 0);
  Slot(self, var::selected) = 1;
  SetBuiltin(self, builtin_image_index, 1);
  trace.Line(3);
  CallScript(self, other, res::play_sound, {res::snd_anvil, 0, "s-4"});
  Global(var::spawn_position) = GameValue::CopyOf(*Slot(self, var::spawn_index));
}

GAME_EVENT(obj_nb_alert, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_speed, 5 / Number(GetBuiltin(self, builtin_room_speed)));
}

// The squad's faces, one row per member in file order: the face of its class and its number
// within the class from 1. The column ends at the first section without a name, or at one whose
// name is no survivor class or whose tag its class does not have.
GAME_EVENT(obj_nb_start_button, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_speed, 0);
  Slot(self, var::mouse_over) = 0;
  Slot(self, var::survivor_face) = 0;
  trace.Line(2);
  if (!Truth(CallBuiltin(self, other, builtin_file_exists, {"survivors.ini"}))) return;
  CallScript(self, other, res::ini_open_secure, {"survivors.ini"});
  int counters[3] = {0, 0, 0};
  GameValue faces(0);
  for (int i = 0; i < kMostFaces; ++i) {
    trace.Line(3);
    const GameValue section(("unit_" + String(GameValue(i))).c_str());
    if (!Truth(CallScript(self, other, res::ini_key_exists_secure, {section, "name"}))) break;
    const GameValue name = CallScript(self, other, res::ini_read_string_secure, {section, "name", ""});
    const GameValue object = name->Is(ValueKind::String) ? CallBuiltin(self, other, builtin_asset_get_index, {name}) : GameValue(-1);
    int sprite = -1;
    const int c = FaceClass(object, &sprite);
    if (c < 0 || !SurvivorRecord_TagFits(object, SurvivorRecord_ReadNumber(self, other, section, "tag_number", -1))) break;
    ++counters[c];
    Value face = Value::MakeReal(sprite), frame = Value::MakeReal(counters[c]);
    Value_SetArrayElement(&*faces, &face, int32_t(i * kArrayRowStride));
    Value_SetArrayElement(&*faces, &frame, int32_t(i * kArrayRowStride + 1));
  }
  Slot(self, var::survivor_face) = faces;
  trace.Line(4);
  CallScript(self, other, res::ini_close_secure);
}

GAME_EVENT(obj_nb_start_button, Mouse_10) {
  trace.Line(1);
  Slot(self, var::mouse_over) = 1;
}

GAME_EVENT(obj_nb_start_button, Mouse_11) {
  trace.Line(1);
  Slot(self, var::mouse_over) = 0;
}

GAME_EVENT(obj_nb_start_button, Step_2) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_index, GameValue::CopyOf(*Slot(self, var::mouse_over)));
}

// The mission of the selected building, if one is.
GAME_EVENT(obj_nb_start_button, Mouse_4) {
  trace.Line(1);
  Slot(self, var::selected_map) = -1;
  CallScript(self, other, res::play_sound, {res::snd_select});
  trace.Line(2);
  for (int i = 0; Compare(GameValue(i), CallBuiltin(self, other, builtin_instance_number, {res::obj_nb_building})) < 0; ++i) {
    const int32_t b = Target(CallBuiltin(self, other, builtin_instance_find, {res::obj_nb_building, i}));
    if (Number(SlotOf(b, var::selected)) > 0.5) Slot(self, var::selected_map) = SlotOf(b, var::type);
  }
  trace.Line(3);
  if (CompareConstant(*Slot(self, var::selected_map), -1) != 0)
    CallScript(self, other, res::base_start_map, {GameValue::CopyOf(*Slot(self, var::selected_map))});
}

GAME_EVENT(obj_nb_start_button, Draw_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_self);
  const GameValue faces = GameValue::CopyOf(*Slot(self, var::survivor_face));
  if (!Truth(CallBuiltin(self, other, builtin_is_array, {faces}))) return;
  trace.Line(2);
  const double x = Number(GetBuiltin(self, builtin_x)), y = Number(GetBuiltin(self, builtin_y));
  for (int i = 0; Compare(GameValue(i), CallBuiltin(self, other, builtin_array_height_2d, {faces})) < 0; ++i)
    CallBuiltin(self, other, builtin_draw_sprite, {Element(faces, i, 0), Element(faces, i, 1), x - 66, y - 225 + 34 * i});
}
