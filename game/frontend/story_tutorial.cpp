// The tutorial map's story: eleven steps (0-10), each set up by User 0 (bubbles, arrows, the
// survivor it is about made selectable) and checked by User 3 against the actions the tutorial
// hooks post. A step's set-up runs once; a post for another step, or one that comes while the
// current step is complete and the next is not yet set up, is ignored.
#include <cmath>
#include <string>

#include "game/foundation/game_support.h"
#include "game/frontend/tutorial_story.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(irandom);
GAME_BUILTIN(event_user);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(room_speed);

constexpr double kNoone = -4;
constexpr int kSteps = 30;
// The object index the second arrow of step 0 hangs on: the debug object that stands at (32, 32)
// from the first room on.
constexpr double kFirstObject = 0;
constexpr double kDown = 270, kRight = 0, kLeft = 180;
constexpr double kStays = -1;
// Resources the checks wait for.
constexpr double kBullets = 0, kShells = 1, kAntibiotics = 3, kComponents = 5;

GameValue Own(CInstance* self, int slot) { return GameValue::CopyOf(*Slot(self, slot)); }

GameValue TupleAt(CInstance* self, int i) { return Element(Own(self, var::tuple), i); }

bool StepDone(CInstance* self, int n) { return Truth(Element(Own(self, var::finished_steps), n)); }
void MarkStep(CInstance* self, int n) { Slot(self, var::finished_steps).SetElement(n, 1); }

double RoomSpeed(CInstance* self) { return Number(GetBuiltin(self, builtin_room_speed)); }

GameValue First(CInstance* self, CInstance* other, int object) {
  return CallBuiltin(self, other, builtin_instance_find, {object, 0});
}
bool Exists(CInstance* self, CInstance* other, int object) {
  return Truth(CallBuiltin(self, other, builtin_instance_exists, {object}));
}

// The first survivor of a class may be selected from now on.
void Enable(CInstance* self, CInstance* other, int survivorClass) {
  const GameValue survivor = First(self, other, survivorClass);
  if (CompareConstant(survivor, kNoone) != 0) SetSlotOf(Target(survivor), var::disabled, 0);
}

void Bubble(CInstance* self, CInstance* other, const GameValue& target, double dx, double dy, double row, double seconds) {
  CallScript(self, other, res::bubble_create, {target, dx, dy, row, seconds});
}
void Arrow(CInstance* self, CInstance* other, const GameValue& anchor, double dx, double dy, double angle) {
  CallScript(self, other, res::arrow_create, {anchor, dx, dy, angle});
}
void Arrow(CInstance* self, CInstance* other, const GameValue& anchor, double dx, double dy, double angle, double seconds) {
  CallScript(self, other, res::arrow_create, {anchor, dx, dy, angle, seconds});
}

void SetUpAgain(CInstance* self, CInstance* other) { CallBuiltin(self, other, builtin_event_user, {0}); }

// The arrows go at once, the bubbles fade out.
void Clear(CInstance* self, CInstance* other) {
  CallScript(self, other, res::destroy_objects, {res::obj_tutorial_arrow});
  CallScript(self, other, res::bubble_destroy);
}

void Finished(CInstance* self, CInstance* other, int n) {
  CallBuiltin(self, other, builtin_show_debug_message, {("tutorial step finished: " + std::to_string(n)).c_str()});
}

// Step n is complete: its flag, the wait for the next set-up, the next step.
void Complete(CInstance* self, CInstance* other, int n) {
  MarkStep(self, n);
  Slot(self, var::current_step_finished) = 1;
  Slot(self, var::current_step) = Number(Own(self, var::current_step)) + 1;
  Finished(self, other, n);
}

// Steps 4 and 5 are about a part of the ambulance; when that part is gone the step is passed over
// (answered true), whether or not it was set up before.
bool SetUpAmbulanceStep(CInstance* self, CInstance* other, int n, int part, double bubbleDx, double bubbleDy, double row,
                        double arrowDy) {
  if (!Exists(self, other, part)) {
    Enable(self, other, res::obj_medic);
    Slot(self, var::current_step_finished) = 1;
    Slot(self, var::current_step) = n + 1;
    return true;
  }
  if (StepDone(self, n)) return false;
  MarkStep(self, n);
  if (n == 4) Enable(self, other, res::obj_medic);
  Bubble(self, other, part, bubbleDx, bubbleDy, row, kStays);
  Slot(self, var::current_step_finished) = 0;
  Arrow(self, other, part, 0, arrowDy, kDown);
  return false;
}

}  // namespace

void TutorialStory_Reset(CInstance* self, CInstance* other) {
  CallScript(self, other, res::interface_set_resource, {kShells, 4});
  SetBuiltin(self, builtin_sprite_index, -1);
  Slot(self, var::current_step) = 0;
  Slot(self, var::current_step_finished) = 0;
  Slot(self, var::tuple) = -1;
  for (int i = 0; i < kSteps; ++i) Slot(self, var::finished_steps).SetElement(i, 0);
}

void TutorialStory_HoldAlarms(CInstance* self, CInstance* /*other*/) {
  if (std::trunc(Number(*Global(var::fullscreen_effect))) <= 0) return;
  for (int n : {0, 1})
    if (Alarm(self, n) != -1) SetAlarm(self, n, Alarm(self, n) + 1);
}

void TutorialStory_ZombieWave(CInstance* self, CInstance* other) {
  CallScript(self, other, res::zombie_spawn, {4, 0, 0, 0, 0});
  const double regularWaves = RoomSpeed(self) * 80;
  WithLoop(self, other, res::obj_spawn_controller, [&] {
    Slot(self, var::disabled) = 0;
    SetAlarm(self, 0, regularWaves);
    Slot(self, var::wave) = 0;
  });
  Slot(self, var::check_zombies_number) = 1;
}

GAME_EVENT(obj_story_tutorial, Create_0) {
  trace.Line(1);
  TutorialStory_Reset(self, other);
  trace.Line(2);
  Slot(self, var::check_zombies_number) = 0;
}

GAME_EVENT(obj_story_tutorial, Other_4) {
  trace.Line(1);
  SetUpAgain(self, other);
}

GAME_EVENT(obj_story_tutorial, Alarm_0) {
  trace.Line(1);
  SetUpAgain(self, other);
}

GAME_EVENT(obj_story_tutorial, Alarm_1) {
  trace.Line(1);
  TutorialStory_ZombieWave(self, other);
  trace.Line(2);
  Bubble(self, other, First(self, other, res::obj_soldier), 20, -20, 41, 3);
}

// The wave timer of step 6: the player took too long to open the skills.
GAME_EVENT(obj_story_tutorial, Alarm_2) {
  trace.Line(1);
  SetAlarm(self, 1, 1);
}

// The timers stand still under an upgrade overlay; the end of the first wave sets up step 9.
GAME_EVENT(obj_story_tutorial, Step_0) {
  trace.Line(1);
  TutorialStory_HoldAlarms(self, other);
  trace.Line(2);
  if (std::trunc(Number(Own(self, var::check_zombies_number))) > 0 &&
      CompareConstant(CallBuiltin(self, other, builtin_instance_number, {res::abs_zombie}), 0) == 0) {
    Slot(self, var::check_zombies_number) = 0;
    Slot(self, var::current_step) = 9;
    SetUpAgain(self, other);
  }
}

// The current step's set-up.
GAME_EVENT(obj_story_tutorial, Other_10) {
  trace.Line(1);
  const double step = Number(Own(self, var::current_step));
  if (step != std::trunc(step) || step < 0 || step > 10) return;
  const int n = int(step);
  if (n == 4) {
    trace.Line(2);
    // Without the ambulance's back, step 5 follows at once.
    if (SetUpAmbulanceStep(self, other, 4, res::obj_car_ambulance_back, -334, -43, 36, -45)) SetUpAgain(self, other);
    return;
  }
  if (n == 5) {
    trace.Line(3);
    // Without its cabin the story waits at step 6 for a level-up.
    SetUpAmbulanceStep(self, other, 5, res::obj_car_ambulance_head, -336, -19, 37, -35);
    return;
  }
  if (StepDone(self, n)) return;
  if ((n == 6 || n == 7) && CompareConstant(TupleAt(self, 0), n) != 0) return;
  trace.Line(4);
  MarkStep(self, n);
  switch (n) {
    case 0:
      Enable(self, other, res::obj_soldier);
      Bubble(self, other, res::obj_soldier, 40, -47, 32, kStays);
      Slot(self, var::current_step_finished) = 0;
      Arrow(self, other, res::obj_soldier, 0, -50, kDown);
      Arrow(self, other, kFirstObject, -287, 286, kDown);
      break;
    case 1:
      Bubble(self, other, res::obj_car_tutorial_back, 40, -40, 33, kStays);
      Slot(self, var::current_step_finished) = 0;
      Arrow(self, other, res::obj_car_tutorial_back, -33, -7, kRight);
      break;
    case 2:
      Enable(self, other, res::obj_engineer);
      Bubble(self, other, res::obj_engineer, 40, -40, 34, kStays);
      Slot(self, var::current_step_finished) = 0;
      Arrow(self, other, res::obj_engineer, 0, -40, kDown);
      break;
    case 3:
      Bubble(self, other, kNoone, 383, 325, 35, kStays);
      Slot(self, var::current_step_finished) = 0;
      Arrow(self, other, kNoone, 332, 342, kDown);
      break;
    case 6: {
      // The survivor who rose a level is the one whose portrait the bubble points to.
      const GameValue survivor = TupleAt(self, 1);
      Global(var::tut_levelup_id) = survivor;
      SetSlotOf(res::obj_interface_controller, var::soldier_selected, survivor);
      Bubble(self, other, kNoone, -282, 220, 4, 20);
      Slot(self, var::current_step_finished) = 0;
      Arrow(self, other, kNoone, -161, 176, kLeft);
      SetAlarm(self, 2, RoomSpeed(self) * 20);
      break;
    }
    case 7:
      Bubble(self, other, kNoone, 0, 0, 6, 5);
      Bubble(self, other, kNoone, 350, 0, 3, 10);
      Slot(self, var::current_step_finished) = 0;
      SetAlarm(self, 2, -1);
      break;
    case 8:
      Bubble(self, other, First(self, other, res::obj_engineer), 20, -20, 19, 3);
      Slot(self, var::current_step_finished) = 1;
      SetAlarm(self, 1, RoomSpeed(self) * 2);
      break;
    case 9:
      Arrow(self, other, kNoone, 585, 297, kLeft, 5);
      Bubble(self, other, kNoone, 585, 315, 38, 5);
      break;
    case 10: {
      Arrow(self, other, First(self, other, res::obj_car_tutorial), 0, -60, kDown, kStays);
      const double survivors = Number(CallBuiltin(self, other, builtin_instance_number, {res::abs_survivor}));
      const GameValue k = CallBuiltin(self, other, builtin_irandom, {survivors - 1});
      const GameValue speaker = CallBuiltin(self, other, builtin_instance_find, {res::abs_survivor, k});
      Bubble(self, other, speaker, 20, -20, 31, 3);
      break;
    }
    default:
      break;
  }
}

// The current step's check against the posted action (tuple: code, data).
GAME_EVENT(obj_story_tutorial, Other_13) {
  trace.Line(1);
  if (CompareConstant(Own(self, var::current_step_finished), 0.5) > 0) return;
  const GameValue step = Own(self, var::current_step);
  if (Compare(TupleAt(self, 0), step) != 0) return;
  const GameValue data = TupleAt(self, 1);
  trace.Line(2);
  switch (int(Number(step))) {
    case 0:
      if (Compare(data, First(self, other, res::obj_soldier)) != 0) return;
      Complete(self, other, 0);
      CallScript(self, other, res::destroy_objects, {res::obj_tutorial_arrow});
      WithLoop(self, other, res::obj_bubble, [&] { Slot(self, var::destroy) = 1; });
      SetUpAgain(self, other);
      break;
    case 1:
      if (CompareConstant(data, kBullets) != 0 && CompareConstant(data, kShells) != 0) return;
      Clear(self, other);
      Complete(self, other, 1);
      SetUpAgain(self, other);
      break;
    case 2:
      if (Compare(data, First(self, other, res::obj_engineer)) != 0) return;
      Clear(self, other);
      Complete(self, other, 2);
      SetUpAgain(self, other);
      break;
    case 3:
      Complete(self, other, 3);
      Clear(self, other);
      SetAlarm(self, 0, RoomSpeed(self) * 3);
      Enable(self, other, res::obj_medic);
      break;
    case 4:
      if (CompareConstant(data, kAntibiotics) != 0) return;
      Complete(self, other, 4);
      Clear(self, other);
      SetAlarm(self, 0, RoomSpeed(self) * 3);
      break;
    case 5:
      if (CompareConstant(data, kComponents) != 0) return;
      Complete(self, other, 5);
      Clear(self, other);
      break;
    case 6:
      Slot(self, var::current_step_finished) = 1;
      Slot(self, var::current_step) = 7;
      CallScript(self, other, res::destroy_objects, {res::obj_tutorial_arrow, res::obj_bubble});
      Finished(self, other, 6);
      break;
    case 7:
      Slot(self, var::current_step_finished) = 1;
      Slot(self, var::current_step) = 8;
      SetAlarm(self, 0, RoomSpeed(self) * 5);
      Finished(self, other, 7);
      break;
    default:
      break;
  }
}

GAME_EVENT(obj_story_tutorial, Other_5) {
  trace.Line(1);
  CallScript(self, other, res::destroy_objects, {res::obj_particles});
}
