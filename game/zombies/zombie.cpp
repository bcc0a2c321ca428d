// A zombie's life: the Create events that give it its kind, statistics, targets and timers, the
// growl, blood-drop and bleeding timers, and its death (parts, blood, a death sound, the kill
// achievements and, now and then, a crawler that rises where it fell). The crawler is a weak
// zombie of its own whose death leaves neither.
#include <algorithm>

#include "game/zombies/zombie_support.h"

namespace {

using namespace zombies;

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(irandom_range);
GAME_BUILTIN_VAR(id);

constexpr double kCrawlerChance = 0.13;  // per step of difficulty
constexpr int kGrowlAlarm = 1, kBloodAlarm = 2, kBleedAlarm = 7;
constexpr double kBleedMarker = 10;

// Parts and blood (two to four of each) and a death sound.
void DeathEffects(CInstance* self, CInstance* other) {
  for (const int effect : {res::obj_zombie_parts_effect, res::obj_blood_effect}) {
    const double count = IRandom(self, other, 2) + 2;
    for (double i = 0; i < count; ++i) Create(self, other, X(self), Y(self), effect);
  }
  CallScript(self, other, res::play_sound,
             {Choose(self, other, {res::snd_zombie_dead_1, res::snd_zombie_dead_2, res::snd_zombie_dead_3})});
}

}  // namespace

GAME_EVENT(abs_zombie, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::target) = kNoone;
  Slot(self, var::entry_point) = res::obj_window;
  Slot(self, var::armor) = 0;
  Slot(self, var::is_poisoned) = 0;
  Slot(self, var::is_bleeding) = 0;
  Slot(self, var::is_slowdown) = 0;
  // The mover's walk reads the stun timer: a zombie starts unstunned; no killer zone has it yet.
  Slot(self, var::is_stun) = 0;
  Slot(self, var::zone_removed) = 0;
  Slot(self, var::att_sound) = Choose(self, other, {res::snd_zombie_attack_1, res::snd_zombie_attack_2,
                                                     res::snd_zombie_attack_3, res::snd_zombie_attack_4});
  trace.Line(3);
  Slot(self, var::class_) = CallBuiltin(self, other, builtin_irandom_range, {1, 4});
  trace.Line(4);
  CallScript(self, other, res::init_zombie);
}

GAME_EVENT(obj_zombie, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  CallScript(self, other, res::zombie_define_targets);
  Slot(self, var::new_target) = 1;
  trace.Line(3);
  SetAlarm(self, kGrowlAlarm, RoomSpeed(self) * (Random(self, other, 30) + 15));
  SetAlarm(self, kBloodAlarm, RoomSpeed(self) * (Random(self, other, 20) + 10));
}

GAME_EVENT(obj_crawler, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::hp) = Random(self, other, 10) + 10;
}

// Every zombie but the crawler: its death effects and the kill achievements (none for a zombie a
// killer zone removed), then the mover's own grids, lists and route are freed.
GAME_EVENT(abs_zombie, Destroy_0) {
  trace.Line(1);
  DeathEffects(self, other);
  trace.Line(2);
  if (!Truth(Own(self, var::zone_removed)))
    for (const double achievement : {3, 4, 5}) CallScript(self, other, res::ach_get, {achievement});
  trace.Line(3);
  CallBuiltin(self, other, builtin_event_inherited);
}

GAME_EVENT(obj_zombie, Destroy_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  const double difficulty = Number(*Global(var::difficulty));
  if (Random(self, other, 1) < kCrawlerChance * difficulty) {
    const int32_t crawler = Target(Create(self, other, X(self), Y(self), res::obj_crawler));
    SetSlotOf(crawler, var::spr_stand, res::spr_zombie_crawl_1_stand);
    SetSlotOf(crawler, var::spr_walk, res::spr_zombie_crawl_1_walk);
    SetSlotOf(crawler, var::spr_att, res::spr_zombie_crawl_1_attack);
  }
}

// The crawler's death: effects and sound only; then the mover's own Destroy.
GAME_EVENT(obj_crawler, Destroy_0) {
  trace.Line(1);
  DeathEffects(self, other);
  trace.Line(2);
  Object_abs_mover_Destroy_0(self, other);
}

GAME_EVENT(obj_zombie, Alarm_1) {
  trace.Line(1);
  CallScript(self, other, res::play_sound, {Choose(self, other, {res::snd_zomb1, res::snd_zomb2, res::snd_zomb3})});
  trace.Line(2);
  CallScript(self, other, res::new_pop, {IRandom(self, other, 3) + 1, GetBuiltin(self, builtin_id)});
  trace.Line(3);
  SetAlarm(self, kGrowlAlarm, RoomSpeed(self) * (Random(self, other, 60) + 30));
}

GAME_EVENT(obj_zombie, Alarm_2) {
  trace.Line(1);
  Create(self, other, X(self), Y(self), res::obj_blood_effect);
  SetAlarm(self, kBloodAlarm, RoomSpeed(self) * (Random(self, other, 20) + 10));
}

GAME_EVENT(obj_crawler, Alarm_2) {
  trace.Line(1);
  Create(self, other, X(self), Y(self), res::obj_blood_effect);
  SetAlarm(self, kBloodAlarm, Random(self, other, 5));
}

// Bleeding: a point of health every two seconds while it lasts (the step keeps it running).
GAME_EVENT(obj_zombie, Alarm_7) {
  trace.Line(1);
  SetAlarm(self, kBleedAlarm, RoomSpeed(self) * 2);
  trace.Line(2);
  CallScript(self, other, res::new_fly, {X(self), Y(self) - 25, kBleedMarker, 1, "-"});
  trace.Line(3);
  Slot(self, var::hp) = std::max(0.0, Number(Own(self, var::hp)) - 1);
}
