// The objects that move the campaign's objectives: computers to hack, the vaccine table and
// computer, the chemical plant and the trapped doctor and engineer. A survivor works at one cycle
// after cycle; the objective check completes it once its progress reaches its total. An object
// whose objective is already done stays away when its map is entered again, and the test map's
// debug terminal clears the map of zombies.
#include "game/maps/interactive.h"

namespace {

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_speed);

using namespace maps;

constexpr double kCycleSteps = 120;  // four seconds at a map's 30 steps a second
constexpr double kBarWidth = 82;
constexpr double kMostOfAClass = 1, kFullSquad = 6;

// The objectives that keep a finished object away (task ids).
constexpr int kVaccineMade = 0, kMedicFreed = 3, kCauseFound = 4, kEngineerFreed = 5;

enum class LeftOut { Never, VaccineFlag, Objective };
enum class IconAt { None, BeforeBar, AfterLabel };

// How each objective object is made and drawn: its total, when it is left out at creation (the
// flag or objective above 0.5) and whether it then goes on with its Create, and where its icon,
// bar and label go relative to (x, y).
struct Objective {
  int object;
  double total;
  LeftOut leftOut;
  int objective;      // the task id tested when leftOut is Objective
  bool goesOn;        // a left-out instance still finishes its Create (it is gone at the end)
  IconAt iconAt;
  double icon, iconDx, iconDy;
  double barDx, barDy;
  int label;
};

constexpr Objective kObjectives[] = {
    {res::obj_int_computer, 40, LeftOut::Never, 0, false, IconAt::None, 0, 0, 0, -38, -46, res::spr_car_text},
    {res::obj_int_computer_3, 40, LeftOut::Never, 0, false, IconAt::None, 0, 0, 0, -38, -46, res::spr_car_text},
    {res::obj_int_vaccine_table, 40, LeftOut::VaccineFlag, 0, false, IconAt::None, 0, 0, 0, -38, -46, res::spr_car_text},
    {res::obj_int_computer_vaccine, 60, LeftOut::Objective, kVaccineMade, false, IconAt::BeforeBar, 4, 27, -71, -16, -52,
     res::spr_car_text_empty},
    {res::obj_int_chemical_plant, 60, LeftOut::Objective, kCauseFound, false, IconAt::BeforeBar, 3, 0, -72, -38, -46,
     res::spr_car_text_empty},
    {res::obj_int_doctor, 60, LeftOut::Objective, kMedicFreed, true, IconAt::AfterLabel, 6, 0, -42, -38, -26,
     res::spr_car_text_empty},
    {res::obj_int_engineer, 60, LeftOut::Objective, kEngineerFreed, true, IconAt::AfterLabel, 6, 0, -42, -38, -26,
     res::spr_car_text_empty},
};

const Objective& Of(int object) {
  for (const Objective& o : kObjectives)
    if (o.object == object) return o;
  return kObjectives[0];
}

bool IsLeftOut(CInstance* self, CInstance* other, const Objective& o) {
  switch (o.leftOut) {
    case LeftOut::Never:
      return false;
    case LeftOut::VaccineFlag:
      return Truth(*Global(var::targets_vaccine));
    case LeftOut::Objective:
      return Truth(CallScript(self, other, res::task, {o.objective}));
  }
  return false;
}

// The interactive base's Create, then the object's left-out test, then its cycles.
void ObjectiveCreate(CInstance* self, CInstance* other, int object) {
  const Objective& o = Of(object);
  CallBuiltin(self, other, builtin_event_inherited);
  if (IsLeftOut(self, other, o)) {
    CallBuiltin(self, other, builtin_instance_destroy);
    if (!o.goesOn) return;
  }
  Slot(self, var::QUEST_TOTAL) = o.total;
  Slot(self, var::quest_progress) = 0;
  Slot(self, var::interaction_length) = kCycleSteps;
  Slot(self, var::auto_repeat) = 1;
}

// Under the cursor: the highlighted object, its icon, the progress bar and its label.
void ObjectiveOverlay(CInstance* self, CInstance* other, int object) {
  if (!Hovered(self, other)) return;
  const Objective& o = Of(object);
  const double x = X(self), y = Y(self);
  DrawPlain(self, other, GetBuiltin(self, builtin_sprite_index), 1, x, y, Angle(self));
  if (o.iconAt == IconAt::BeforeBar) DrawPlain(self, other, res::s_int_icons, o.icon, x + o.iconDx, y + o.iconDy, 0);
  DrawBar(self, other, res::spr_car_bar, BarWidth(Own(self, var::quest_progress), Own(self, var::QUEST_TOTAL), kBarWidth),
          x + o.barDx, y + o.barDy);
  DrawFrame(self, other, o.label, 0, x + o.barDx, y + o.barDy + 1);
  if (o.iconAt == IconAt::AfterLabel) DrawPlain(self, other, res::s_int_icons, o.icon, x + o.iconDx, y + o.iconDy, 0);
}

// A trapped survivor stays away from a squad that already has more than one of its class or no
// room left for one more.
void StayAwayFromFullSquad(CInstance* self, CInstance* other, int survivorClass) {
  const double sameClass = Number(CallBuiltin(self, other, builtin_instance_number, {survivorClass}));
  const double squad = Number(CallBuiltin(self, other, builtin_instance_number, {res::abs_survivor}));
  if (sameClass > kMostOfAClass || squad >= kFullSquad) CallBuiltin(self, other, builtin_instance_destroy);
}

}  // namespace

#define OBJECTIVE_EVENTS(object)              \
  GAME_EVENT(object, Create_0) {              \
    trace.Line(1);                            \
    ObjectiveCreate(self, other, res::object);  \
  }                                           \
  GAME_EVENT(object, Other_10) {              \
    trace.Line(1);                            \
    QuestCycle(self);                         \
  }                                           \
  GAME_EVENT(object, Draw_73) {               \
    trace.Line(1);                            \
    ObjectiveOverlay(self, other, res::object); \
  }

OBJECTIVE_EVENTS(obj_int_computer)
OBJECTIVE_EVENTS(obj_int_computer_3)
OBJECTIVE_EVENTS(obj_int_vaccine_table)
OBJECTIVE_EVENTS(obj_int_computer_vaccine)
OBJECTIVE_EVENTS(obj_int_chemical_plant)
OBJECTIVE_EVENTS(obj_int_doctor)
OBJECTIVE_EVENTS(obj_int_engineer)

GAME_EVENT(obj_int_doctor, Other_4) {
  trace.Line(1);
  StayAwayFromFullSquad(self, other, res::obj_medic);
}

GAME_EVENT(obj_int_engineer, Other_4) {
  trace.Line(1);
  StayAwayFromFullSquad(self, other, res::obj_engineer);
}

GAME_EVENT(obj_table_terminal, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  SetBuiltin(self, builtin_image_speed, 0);
}

GAME_EVENT(obj_table_terminal, Other_10) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_show_debug_message, {"destroy all zombies"});
  trace.Line(2);
  WithLoop(self, other, res::abs_zombie, [&] { CallBuiltin(self, other, builtin_instance_destroy); });
}
