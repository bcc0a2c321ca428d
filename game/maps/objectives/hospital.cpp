// The save points (computers that write the player's save slot) and the hospital's dark ward: the
// darkness over it, the light switch its door runs, and the healing station that waits in the dark
// with the ward's medical crates until the lights come on.
#include "game/maps/interactive.h"

namespace {

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(median);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_rectangle);

using namespace maps;

constexpr double kBlack = 0;
constexpr double kWardWidth = 363, kWardHeight = 236;
constexpr double kFade = -0.1;      // the darkness is gone ten frames after the lights come on
constexpr int kHospitalLight = 6;   // the objective the light switch sets
constexpr double kSaveIcon = 1, kHealIcon = 5;
constexpr int kInfectionAlarm = 1, kBleedingAlarm = 2;
constexpr double kCuredPoison = 11, kCuredInfection = 12, kCuredBleeding = 13;

// The instances of the hospital's encounter map that the lights bring into use: its three ceiling
// lights in the order they are switched on, then the healing station and the three medical crates.
constexpr int32_t kWardLights[] = {101360, 101362, 101361};
constexpr int32_t kWardStation = 101357;
constexpr int32_t kWardCrates[] = {101283, 101282, 101284};

bool Exists(CInstance* self, CInstance* other, const GameValue& what) {
  return Truth(CallBuiltin(self, other, builtin_instance_exists, {what}));
}

// The survivor a base action was handed (tuple[1]); noone while the action holds no tuple.
GameValue Worker(CInstance* self) {
  const GameValue tuple = GameValue::CopyOf(*Slot(self, var::tuple));
  if (!(*tuple).Is(ValueKind::Array)) return GameValue(kNoone);
  return Element(tuple, 1);
}

// Sets slot to value on the instance with that id; an instance that is gone is skipped.
void SetOnInstance(CInstance* self, CInstance* other, int32_t id, int slot, double value) {
  if (Exists(self, other, id)) SetSlotOf(id, slot, value);
}

// The ward's lights shine, and the station and the crates can be used.
void LightWard(CInstance* self, CInstance* other) {
  for (const int32_t light : kWardLights) SetOnInstance(self, other, light, var::nodraw, 0);
  SetOnInstance(self, other, kWardStation, var::disabled, 0);
  for (const int32_t crate : kWardCrates) SetOnInstance(self, other, crate, var::disabled, 0);
}

// A save point's work: the survivor it was handed says it is done and the game is saved.
void SavePointUse(CInstance* self, CInstance* other) {
  const GameValue survivor = Worker(self);
  if (!Exists(self, other, survivor)) return;
  CallScript(self, other, res::user_save_game, {survivor});
}

// Under the cursor: the highlight, then the save icon over it.
void SavePointOverlay(CInstance* self, CInstance* other, double dx, double dy) {
  if (!Hovered(self, other)) return;
  CallBuiltin(self, other, builtin_event_inherited);
  DrawPlain(self, other, res::s_int_icons, kSaveIcon, X(self) + dx, Y(self) + dy, 0);
}

// One ailment cured on the survivor running this: its flag cleared, its tick stopped (alarm -1
// for none), and its floating icon.
void Cure(CInstance* self, CInstance* other, int flag, int alarm, double icon) {
  if (!Truth(*Slot(self, flag))) return;
  Slot(self, var::pop_med_showed) = 0;
  Slot(self, flag) = 0;
  if (alarm >= 0) SetAlarm(self, alarm, -1);
  CallScript(self, other, res::new_fly, {X(self), Y(self) - 30, icon, 0});
}

}  // namespace

#define SAVE_POINT_EVENTS(object, iconDx, iconDy) \
  GAME_EVENT(object, Other_10) {                  \
    trace.Line(1);                                \
    SavePointUse(self, other);                    \
  }                                               \
  GAME_EVENT(object, Draw_73) {                   \
    trace.Line(1);                                \
    SavePointOverlay(self, other, iconDx, iconDy);  \
  }

SAVE_POINT_EVENTS(obj_int_computer_2, 0, -50)
SAVE_POINT_EVENTS(obj_int_computer_police, 0, -50)
SAVE_POINT_EVENTS(obj_int_vaccine_computer_save, 11, -55)

// The survivor handed over is cured of poison, bleeding and infection, in that order, and healed
// to full.
GAME_EVENT(obj_hospital_healing, Other_10) {
  trace.Line(1);
  const GameValue survivor = Worker(self);
  if (!Exists(self, other, survivor)) return;
  trace.Line(2);
  WithLoop(self, other, Target(survivor), [&] {
    Cure(self, other, var::is_poisoned, -1, kCuredPoison);
    Cure(self, other, var::is_bleeding, kBleedingAlarm, kCuredBleeding);
    Cure(self, other, var::is_infection, kInfectionAlarm, kCuredInfection);
    Slot(self, var::hp) = GameValue::CopyOf(*Slot(self, var::max_hit_points));
  });
}

// Hidden while disabled (in the dark).
GAME_EVENT(obj_hospital_healing, Draw_0) {
  trace.Line(1);
  if (Truth(*Slot(self, var::disabled))) return;
  CallBuiltin(self, other, builtin_event_inherited);
}

GAME_EVENT(obj_hospital_healing, Draw_73) {
  trace.Line(1);
  if (Truth(*Slot(self, var::disabled))) return;
  trace.Line(2);
  if (Hovered(self, other)) DrawPlain(self, other, res::s_int_icons, kHealIcon, X(self), Y(self) - 60, 0);
  CallBuiltin(self, other, builtin_event_inherited);
}

GAME_EVENT(obj_hospital_dark, Create_0) {
  trace.Line(1);
  Slot(self, var::alpha) = 1;
  Slot(self, var::alpha_step) = 0;
}

// A ward lit on an earlier visit starts lit.
GAME_EVENT(obj_hospital_dark, Other_4) {
  trace.Line(1);
  if (Truth(CallScript(self, other, res::task, {kHospitalLight}))) CallBuiltin(self, other, builtin_instance_destroy);
}

// The darkness over the ward, fading by its step each frame; gone once a fade reaches 0.
GAME_EVENT(obj_hospital_dark, Draw_73) {
  trace.Line(1);
  const double x = X(self), y = Y(self);
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  CallBuiltin(self, other, builtin_draw_set_alpha, {GameValue::CopyOf(*Slot(self, var::alpha))});
  CallBuiltin(self, other, builtin_draw_rectangle, {x, y, x + kWardWidth, y + kWardHeight, 0});
  trace.Line(2);
  const double step = Own(self, var::alpha_step);
  Slot(self, var::alpha) = CallBuiltin(self, other, builtin_median, {0, 1, Own(self, var::alpha) + step});
  if (CompareConstant(*Slot(self, var::alpha), 0) == 0 && step < 0) CallBuiltin(self, other, builtin_instance_destroy);
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
}

GAME_EVENT(obj_hospital_dark, Destroy_0) {
  trace.Line(1);
  LightWard(self, other);
}

// (door): the hospital light is on from now on. While the ward is still dark the door gives up its
// action (so this runs once), the darkness fades and the ward comes into use.
GAME_SCRIPT(action_hospital_light_on) {
  const GameValue door = Argument(argc, args, 0);
  trace.Line(1);
  CallScript(self, other, res::task, {kHospitalLight, 1});
  trace.Line(2);
  if (!Exists(self, other, res::obj_hospital_dark)) return result;
  trace.Line(3);
  if (Exists(self, other, door)) SetSlotOf(Target(door), var::special_action, -1);
  SetSlotOf(res::obj_hospital_dark, var::alpha_step, kFade);
  trace.Line(4);
  LightWard(self, other);
  return result;
}
