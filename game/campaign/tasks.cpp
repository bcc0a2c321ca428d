// The campaign's objectives: the progress table taskslist (ids 0 to 6: the vaccine made, escape the
// city %, find a cure %, the doctor freed, find the cause %, the engineer freed, the hospital light),
// the three map flags reset with it, and the check that turns a finished objective object of the
// current map into its effects.
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(instance_nearest);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(median);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(alarm);

constexpr double kTolerance = 1e-10;

// The objectives, by id.
enum Objective { kVaccine = 0, kEscapeCity = 1, kFindCure = 2, kMedic = 3, kFindCause = 4, kEngineer = 5, kLight = 6 };

// An objective id as the table takes it: truncated; -1 for one the table cannot hold (negative, or
// past the array's row, where a store would have to grow the table without bound).
int32_t ObjectiveIndex(const GameValue& id) {
  const double d = std::trunc(Number(id));
  return d >= 0 && d < kArrayRowStride ? int32_t(d) : -1;
}

double Progress(CInstance* self, CInstance* other, int id) { return Number(CallScript(self, other, res::task, {id})); }

// The bubble texts of the objective rules.
constexpr double kSentMessage = 42, kDoorsUnlocked = 43, kVaccineMade = 45, kCauseFound = 55;

// An objective object is finished once its progress has reached its total. Both must be numbers: a
// save point has neither, and two unset values would compare as reached.
bool Finished(CInstance* instance) {
  const GameValue progress = GameValue::CopyOf(*Slot(instance, var::quest_progress));
  const GameValue total = GameValue::CopyOf(*Slot(instance, var::QUEST_TOTAL));
  if (!IsNumber(*progress) || !IsNumber(*total)) return false;
  return !(Number(progress) < Number(total) - kTolerance);
}

// Bubble n for the given seconds over the survivor nearest to the calling objective object.
void BubbleOverNearest(CInstance* self, CInstance* other, double n, double seconds) {
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::abs_survivor}))) return;
  const GameValue survivor = CallBuiltin(self, other, builtin_instance_nearest,
                                         {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), res::abs_survivor});
  CallScript(self, other, res::bubble_create, {survivor, 0, -20, n, seconds});
}

// Runs the effects on every finished instance of the object, each destroyed afterwards.
template <class Effects>
void CompleteFinished(CInstance*& self, CInstance*& other, int object, Effects effects) {
  WithLoop(self, other, object, [&] {
    if (!Finished(self)) return;
    effects();
    CallBuiltin(self, other, builtin_instance_destroy);
  });
}

}  // namespace

GAME_SCRIPT(tasks_initialize) {
  trace.Line(1);
  Global(var::targets_hospital_doors_unlocked) = 0;
  Global(var::targets_police_doors_unlocked) = 0;
  Global(var::targets_vaccine) = 0;
  trace.Line(2);
  for (const int id : {kVaccine, kEscapeCity, kFindCure, kFindCause, kMedic, kEngineer, kLight})
    CallScript(self, other, res::task, {id, 0});
  return result;
}

// (id) gives the objective's progress (0 for one never stored); (id, value) stores the value. An id
// the table cannot hold reads 0, and a store to it is refused with a console line.
GAME_SCRIPT(task) {
  trace.Line(1);
  const int32_t id = ObjectiveIndex(Argument(argc, args, 0));
  if (argc > 1) {
    if (id < 0) {
      CallBuiltin(self, other, builtin_show_debug_message,
                  {("[task] no objective " + String(Argument(argc, args, 0))).c_str()});
      return result;
    }
    Global(var::taskslist).SetElement(id, Argument(argc, args, 1));
    return result;
  }
  trace.Line(2);
  if (id < 0) {
    result.SetReal(0);
    return result;
  }
  result.Assign(&*Element(GameValue::CopyOf(*Global(var::taskslist)), id));
  return result;
}

// (id, amount): the progress plus the amount, kept within 0 to 100. A goal (escape, cure, cause)
// standing at 100 asks for its achievement, again on every later addition.
GAME_SCRIPT(task_add) {
  const GameValue id = Argument(argc, args, 0);
  trace.Line(1);
  const int32_t index = ObjectiveIndex(id);
  const GameValue value =
      CallBuiltin(self, other, builtin_median, {0, 100, Progress(self, other, index) + Number(Argument(argc, args, 1))});
  CallScript(self, other, res::task, {id, value});
  trace.Line(2);
  if (Number(value) - 100 < -kTolerance) return result;
  const int achievement = index == kFindCause ? 1 : index == kFindCure ? 0 : index == kEscapeCity ? 2 : -1;
  if (achievement >= 0) CallScript(self, other, res::ach_get, {achievement});
  return result;
}

// Every step of a mission, by the mission-end watcher: the finished objective objects of the current
// room give their progress, flags, recruits and bubbles and go. In a room without rules of its own a
// finished quest car starts the caller's escape (its alarm 1), and the car stays.
GAME_SCRIPT(tasks_check) {
  trace.Line(1);
  const int32_t room = Target(GetBuiltin(self, builtin_room));
  switch (room) {
    case res::r_map_tutorial: {
      trace.Line(2);
      if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_car_tutorial_head}))) break;
      bool finished = false;
      WithLoop(self, other, Target(CallBuiltin(self, other, builtin_instance_find, {res::obj_car_tutorial_head, 0})),
               [&] { finished = Finished(self); });
      if (!finished) break;
      CallScript(self, other, res::destroy_objects,
                 {res::obj_car_tutorial_back, res::obj_car_tutorial_head, res::obj_car_tutorial_back_simple});
      CallBuiltin(self, other, builtin_instance_create, {550, 337, res::obj_car_tutorial});
      SetSlotOf(res::obj_story_tutorial, var::current_step, 10);
      CallScript(self, other, res::tuple_new, {res::obj_story_tutorial, 0, 10, -1});
      break;
    }
    case res::r_map_hospital_hall:
      trace.Line(3);
      CompleteFinished(self, other, res::obj_int_computer_2, [&] {
        Global(var::targets_hospital_doors_unlocked) = 1;
        BubbleOverNearest(self, other, kDoorsUnlocked, 3);
      });
      break;
    case res::r_map_hospital_vaccine:
      trace.Line(4);
      CompleteFinished(self, other, res::obj_int_vaccine_table, [&] {
        Global(var::targets_vaccine) = 1;
        BubbleOverNearest(self, other, kVaccineMade, 5);
      });
      break;
    case res::r_map_police_1:
      trace.Line(5);
      CompleteFinished(self, other, res::obj_int_computer_3, [&] {
        Global(var::targets_police_doors_unlocked) = 1;
        BubbleOverNearest(self, other, kDoorsUnlocked, 3);
      });
      break;
    case res::r_map_police_2:
      trace.Line(6);
      CompleteFinished(self, other, res::obj_int_computer, [&] { BubbleOverNearest(self, other, kSentMessage, 3); });
      break;
    case res::r_nmap_hospital:
      trace.Line(7);
      CompleteFinished(self, other, res::obj_int_doctor, [&] {
        CallScript(self, other, res::task, {kMedic, 1});
        CallScript(self, other, res::action_create_new_survivor,
                   {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), res::obj_medic});
      });
      break;
    case res::r_nmap_plant:
      trace.Line(8);
      CompleteFinished(self, other, res::obj_int_engineer, [&] {
        CallScript(self, other, res::task, {kEngineer, 1});
        CallScript(self, other, res::action_create_new_survivor,
                   {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), res::obj_engineer});
      });
      trace.Line(9);
      CompleteFinished(self, other, res::obj_int_chemical_plant, [&] {
        CallScript(self, other, res::task_add, {kFindCause, 100});
        BubbleOverNearest(self, other, kCauseFound, 5);
      });
      break;
    case res::r_nmap_workshop:
      trace.Line(10);
      CompleteFinished(self, other, res::obj_car_workshop_repair, [&] {
        const GameValue car = CallBuiltin(self, other, builtin_instance_create,
                                          {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), res::obj_car_workshop});
        CallScript(self, other, res::task_add, {kEscapeCity, 80});
        // The repaired car says what it says when used: whether the way out is open yet.
        CallScript(self, other, res::event_user_object, {car, 0});
      });
      break;
    case res::r_nmap_vaccine:
      trace.Line(11);
      CompleteFinished(self, other, res::obj_int_computer_vaccine, [&] {
        CallScript(self, other, res::task, {kVaccine, 1});
        CallScript(self, other, res::task_add, {kFindCure, 80});
        BubbleOverNearest(self, other, kVaccineMade, 5);
      });
      break;
    default: {
      trace.Line(12);
      CInstance* const caller = self;
      WithLoop(self, other, res::obj_car_quest, [&] {
        if (!Finished(self) || !caller) return;
        Value steps = Value::MakeReal(90);
        Variable_SetValue(caller, builtin_alarm.id, 1, &steps);
      });
      break;
    }
  }
  return result;
}
