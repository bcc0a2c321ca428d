// The helicopter map's civilian spawner: it sends ten civilians one by one through free entry
// markers (trying again each second while none is free), and once all are sent and none is left
// on the map the squad leaves the map.
#include <cmath>

#include "game/zombies/zombie_support.h"

namespace {

using namespace zombies;

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(random_range);
GAME_BUILTIN(irandom_range);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(alarm);

// number counts down from this as civilians are sent, while number_total keeps the starting count
// and spawned counts up, so spawned plus number stays 10.
constexpr double kCivilians = 10;
constexpr double kFirstSeconds = 1, kFirstSecondsMax = 10;
constexpr double kRetrySeconds = 1;
// Later gaps are whole steps: at a room speed of 30, irandom_range picks between 150 and 750
// steps, where the first send uses a real range of 30 to 300.
constexpr double kGapSeconds = 5, kGapSecondsMax = 25;
constexpr int kSendAlarm = 0;

}  // namespace

GAME_EVENT(obj_npc_spawner, Create_0) {
  trace.Line(1);
  Slot(self, var::number) = kCivilians;
  Slot(self, var::number_total) = Own(self, var::number);
  Slot(self, var::spawned) = 0;
  Slot(self, var::finished) = 0;
  trace.Line(2);
  const double speed = RoomSpeed(self);
  SetAlarm(self, kSendAlarm,
           Number(CallBuiltin(self, other, builtin_random_range, {speed * kFirstSeconds, speed * kFirstSecondsMax})));
}

GAME_EVENT(obj_npc_spawner, Alarm_0) {
  trace.Line(1);
  const GameValue place = CallScript(self, other, res::enc_find_empty_place, {res::obj_enc_spawn_position});
  // No free entry marker: try again in a second, counting nothing, so no civilian is lost.
  if (CompareConstant(place, kNoone) == 0) {
    SetAlarm(self, kSendAlarm, RoomSpeed(self) * kRetrySeconds);
    return;
  }
  trace.Line(2);
  const int32_t p = Target(place);
  Create(self, other, Number(BuiltinOf(p, builtin_x)), Number(BuiltinOf(p, builtin_y)), res::abs_npc);
  Slot(self, var::spawned) = Number(Own(self, var::spawned)) + 1;
  Slot(self, var::number) = Number(Own(self, var::number)) - 1;
  trace.Line(3);
  // After the tenth send number reaches 0, no further alarm is set, and finished lets the step
  // event start watching.
  if (CompareConstant(Own(self, var::number), 0) > 0) {
    const double speed = RoomSpeed(self);
    SetAlarm(self, kSendAlarm,
             Number(CallBuiltin(self, other, builtin_irandom_range,
                                {std::trunc(speed * kGapSeconds), std::trunc(speed * kGapSecondsMax)})));
  } else {
    Slot(self, var::finished) = 1;
  }
}

GAME_EVENT(obj_npc_spawner, Step_0) {
  trace.Line(1);
  // Leaving waits until every sent civilian has reached the target or died; destroying the spawner
  // keeps leave_room from running twice.
  if (std::trunc(Number(Own(self, var::finished))) >= 1 &&
      !Truth(CallBuiltin(self, other, builtin_instance_exists, {res::abs_npc}))) {
    CallScript(self, other, res::leave_room);
    CallBuiltin(self, other, builtin_instance_destroy);
  }
}
