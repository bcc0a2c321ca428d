// The cars: three wrecks the squad repairs cycle by cycle (the objective check acts once one is
// done), the tutorial car that takes the squad aboard and drives off the top of the map over the
// zombies in its way, and the workshop's repaired car, which only has something to say.
#include <algorithm>

#include "game/maps/interactive.h"

namespace {

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_nearest);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(sprite_get_yoffset);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(yprevious);
GAME_BUILTIN_VAR(vspeed);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(alarm);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(current_time);

using namespace maps;

constexpr double kCycleSteps = 120;  // four seconds at a map's 30 steps a second
constexpr double kCycles = 40, kTutorialCycles = 20;
constexpr double kRepairBarWidth = 82;
constexpr double kCarFixed = 53, kOpenGate = 54;  // the workshop car's two lines
constexpr int kEscapeCity = 1;                     // the objective the workshop car serves
constexpr double kMostBlood = 3;

// Create of a repair object, after the interactive base's: a cycle is four seconds of work and the
// survivor goes on with the next. The tutorial map's own wrecks need only 20 cycles.
void RepairCreate(CInstance* self, CInstance* other, bool shortInTutorial) {
  CallBuiltin(self, other, builtin_event_inherited);
  const bool tutorial = CompareConstant(GetBuiltin(self, builtin_room), res::r_map_tutorial) == 0;
  Slot(self, var::quest_progress) = 0;
  Slot(self, var::QUEST_TOTAL) = shortInTutorial && tutorial ? kTutorialCycles : kCycles;
  Slot(self, var::interaction_length) = kCycleSteps;
  Slot(self, var::auto_repeat) = 1;
}

// Under the cursor: the highlight, the repair bar with its label and, where the repair is the way
// out, the arrow pointing down at the car (a frame every 100 milliseconds).
void RepairOverlay(CInstance* self, CInstance* other, bool arrow) {
  if (!Hovered(self, other)) return;
  const double x = X(self), y = Y(self);
  DrawPlain(self, other, GetBuiltin(self, builtin_sprite_index), 1, x, y, Angle(self));
  DrawBar(self, other, res::spr_car_bar,
          BarWidth(Own(self, var::quest_progress), Own(self, var::QUEST_TOTAL), kRepairBarWidth), x - 38, y - 46);
  DrawFrame(self, other, res::spr_car_text, 0, x - 38, y - 45);
  if (!arrow) return;
  const double frame = Mod(Div(Number(GetBuiltin(self, builtin_current_time)), 100), 4);
  DrawPlain(self, other, res::spr_notify_hover, frame, x, y - 55, 270);
}

// Create of a drivable car, after the base action's: empty, standing, clean.
void DrivableCreate(CInstance* self, CInstance* other) {
  CallBuiltin(self, other, builtin_event_inherited);
  Slot(self, var::survivors_number) = 0;
  Slot(self, var::go) = 0;
  Slot(self, var::blood_mode) = -1;
}

}  // namespace

GAME_EVENT(obj_car_quest, Create_0) {
  trace.Line(1);
  RepairCreate(self, other, false);
}

GAME_EVENT(obj_car_tutorial_head, Create_0) {
  trace.Line(1);
  RepairCreate(self, other, true);
}

GAME_EVENT(obj_car_workshop_repair, Create_0) {
  trace.Line(1);
  RepairCreate(self, other, true);
}

GAME_EVENT(obj_car_quest, Other_10) {
  trace.Line(1);
  QuestCycle(self);
}

GAME_EVENT(obj_car_tutorial_head, Other_10) {
  trace.Line(1);
  QuestCycle(self);
}

GAME_EVENT(obj_car_workshop_repair, Other_10) {
  trace.Line(1);
  QuestCycle(self);
}

GAME_EVENT(obj_car_quest, Draw_73) {
  trace.Line(1);
  RepairOverlay(self, other, true);
}

GAME_EVENT(obj_car_tutorial_head, Draw_73) {
  trace.Line(1);
  RepairOverlay(self, other, true);
}

GAME_EVENT(obj_car_workshop_repair, Draw_73) {
  trace.Line(1);
  RepairOverlay(self, other, false);
}

GAME_EVENT(obj_car_tutorial, Create_0) {
  trace.Line(1);
  DrivableCreate(self, other);
  trace.Line(2);
  SetBuiltin(self, builtin_x, 550);
  SetBuiltin(self, builtin_y, 337);
}

// A survivor boards (tuple[1]): it leaves the map without a death and without the squad mourning
// it. With the last one aboard the car drives off and the tutorial's pointers and bubbles go.
GAME_EVENT(obj_car_tutorial, Other_10) {
  trace.Line(1);
  const GameValue survivor = Element(GameValue::CopyOf(*Slot(self, var::tuple)), 1);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {survivor}))) return;
  Slot(self, var::survivors_number) = Own(self, var::survivors_number) + 1;
  SetSlotOf(Target(survivor), var::pure_destroy, 1);
  CallScript(self, other, res::destroy_objects, {survivor});
  trace.Line(2);
  if (Truth(CallBuiltin(self, other, builtin_instance_exists, {res::abs_survivor}))) return;
  Slot(self, var::go) = 1;
  CallScript(self, other, res::destroy_objects, {res::obj_tutorial_arrow, res::obj_bubble});
}

// Driving off: faster every step, without a limit.
GAME_EVENT(obj_car_tutorial, Step_0) {
  trace.Line(1);
  if (!Truth(*Slot(self, var::go))) return;
  SetBuiltin(self, builtin_vspeed, Number(GetBuiltin(self, builtin_vspeed)) - 0.1);
}

// A zombie that was above the car's front edge is run over, moving or not; the car gets bloodier
// with each of the first four.
GAME_EVENT(obj_car_tutorial, Collision_abs_zombie) {
  trace.Line(1);
  const double front = Number(GetBuiltin(self, builtin_yprevious)) -
                       Number(CallBuiltin(self, other, builtin_sprite_get_yoffset, {GetBuiltin(self, builtin_sprite_index)}));
  if (Compare(GetBuiltin(other, builtin_yprevious), GameValue(front)) >= 0) return;
  trace.Line(2);
  CallBuiltin(other, self, builtin_instance_destroy);
  Slot(self, var::blood_mode) = std::min(Own(self, var::blood_mode) + 1, kMostBlood);
}

// Off the map: a second later the escape sequence starts.
GAME_EVENT(obj_car_tutorial, Other_0) {
  trace.Line(1);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_gameover}))) return;
  SetBuiltinOf(res::obj_gameover, builtin_alarm, GetBuiltin(self, builtin_room_speed), 1);
}

GAME_EVENT(obj_car_tutorial, Draw_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  if (!Truth(*Slot(self, var::go)) || CompareConstant(*Slot(self, var::blood_mode), -1) == 0) return;
  DrawFrame(self, other, GetBuiltin(self, builtin_sprite_index), Own(self, var::blood_mode) + 2, X(self), Y(self));
}

GAME_EVENT(obj_car_workshop, Create_0) {
  trace.Line(1);
  DrivableCreate(self, other);
}

// Used (or just repaired): the survivor nearest to the car says whether the way out is open yet.
GAME_EVENT(obj_car_workshop, Other_10) {
  trace.Line(1);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::abs_survivor}))) return;
  const GameValue survivor = CallBuiltin(self, other, builtin_instance_nearest,
                                         {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), res::abs_survivor});
  trace.Line(2);
  const bool escaped = CompareConstant(CallScript(self, other, res::task, {kEscapeCity}), 100) >= 0;
  CallScript(self, other, res::bubble_create,
             {survivor, 20, -20, escaped ? kOpenGate : kCarFixed, escaped ? 3 : 4});
}

// Always its plain look: the car is never highlighted.
GAME_EVENT(obj_car_workshop, Draw_0) {
  trace.Line(1);
  DrawFrame(self, other, GetBuiltin(self, builtin_sprite_index), 0, X(self), Y(self));
}

// Nothing at the end of the draw either: the base's highlight is not for this car.
GAME_EVENT(obj_car_workshop, Draw_73) { trace.Line(1); }
