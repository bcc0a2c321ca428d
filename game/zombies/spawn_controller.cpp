// The map's wave controller. The player's first press starts the first wave's countdown; each time
// the wave timer runs out a wave is planned (so many zombies of each kind by the wave number, a
// random factor and the map's own rules) onto the end of the spawn queue and the timer rearmed.
// Every step the queue is released at the entry points free that step, in a random order, while
// fewer than the cap of zombies live. An open upgrade overlay or a disabled controller holds the
// timer. On the two survival maps with waves the merchant's offer comes late in each wave.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/zombies/spawn_queue.h"
#include "game/zombies/zombie_support.h"

namespace {

using namespace zombies;

GAME_BUILTIN(ds_list_size);
GAME_BUILTIN(ds_list_shuffle);
GAME_BUILTIN(ds_list_find_value);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(random_range);
GAME_BUILTIN(irandom_range);
GAME_BUILTIN(event_user);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN_VAR(room);

constexpr double kWhite = 16777215, kBlack = 0;
// The first wave comes this many seconds after the first press.
constexpr double kFirstWaveSeconds = 45;
// The announcement of a wave on a quiet map: "I think I hear something!..", 20 pixels over the
// speaker for 2 seconds.
constexpr double kHearSomething = 66, kBubbleDy = -20, kBubbleSeconds = 2;
// A wave number read back from a saved map can be anything: a plan queues no more of a kind than
// this, which no map could ever release anyway.
constexpr double kMostOfAKind = 10000;

// Rooms with rules of their own.
bool InRoom(CInstance* self, int room) { return CompareConstant(GetBuiltin(self, builtin_room), room) == 0; }
bool Escort(CInstance* self) { return InRoom(self, res::r_nmap_escort) || InRoom(self, res::r_nmap_helicopter); }

// Counts of a wave: common, armored, fat, fast and mutation, as the queue takes them.
struct Wave {
  double common = 0, armored = 0, fat = 0, fast = 0, mutation = 0;
};

// The weights of the wave number (truncated); the tutorial's second and third waves are lighter.
// Any other number, negative ones too, takes the heaviest weights.
Wave BaseWeights(CInstance* self, double wave) {
  const bool tutorial = InRoom(self, res::r_map_tutorial);
  const double w = std::trunc(wave);
  if (w == 0) return {4, 0, 0, 0, 0};
  if (w == 1) return tutorial ? Wave{4, 1, 0, 0, 0} : Wave{10, 1, 0, 0, 0};
  if (w == 2) return tutorial ? Wave{5, 1, 1, 0, 0} : Wave{10, 1, 1, 0, 0};
  if (w == 3) return {10, 1, 1, 2, 0};
  return {8, 2, 2, 3, 0};
}

// The wave timer's next run, in steps.
double NextWaveSteps(CInstance* self, CInstance* other) {
  const double speed = RoomSpeed(self);
  if (InRoom(self, res::r_map_tutorial))
    return speed * Number(CallBuiltin(self, other, builtin_random_range, {60, 120}));
  if (Escort(self)) {
    // A large squad is pressed harder.
    const double most = Number(CallBuiltin(self, other, builtin_instance_number, {res::abs_survivor})) >= 5 ? 15 * 0.75 : 15;
    return Number(CallBuiltin(self, other, builtin_irandom_range, {std::trunc(2 * speed), std::trunc(speed * most)}));
  }
  return speed * Number(CallBuiltin(self, other, builtin_random_range, {40, 80}));
}

}  // namespace

GAME_EVENT(obj_spawn_controller, Create_0) {
  trace.Line(1);
  Slot(self, var::wave) = -1;
  Slot(self, var::disabled) = 0;
  trace.Line(2);
  // The tutorial sends its zombies itself.
  if (InRoom(self, res::r_map_tutorial)) Slot(self, var::disabled) = 1;
  trace.Line(3);
  // The escorts are under way at once.
  if (Escort(self)) {
    Slot(self, var::wave) = 0;
    SetAlarm(self, 0, RoomSpeed(self));
  }
  trace.Line(4);
  SpawnQueue_Prepare(self, other);
}

GAME_EVENT(obj_spawn_controller, Other_4) {
  trace.Line(1);
  SpawnQueue_MakeOwnList(self, other);
}

GAME_EVENT(obj_spawn_controller, Other_5) {
  trace.Line(1);
  SpawnQueue_FreeOwnList(self, other);
}

// The first press anywhere starts the first wave's countdown; later ones change nothing.
GAME_EVENT(obj_spawn_controller, Mouse_53) {
  trace.Line(1);
  if (CompareConstant(*Slot(self, var::wave), 0) >= 0) return;
  SetAlarm(self, 0, RoomSpeed(self) * kFirstWaveSeconds);
  Slot(self, var::wave) = 0;
}

// Plans the next wave onto the queue and rearms the timer.
GAME_EVENT(obj_spawn_controller, Alarm_0) {
  trace.Line(1);
  Slot(self, var::need_notification) = Truth(CallBuiltin(self, other, builtin_instance_exists, {res::abs_zombie})) ? 0 : 1;
  trace.Line(2);
  const double wave = Number(*Slot(self, var::wave));
  Wave plan = BaseWeights(self, wave);
  trace.Line(3);
  // Every fifth wave brings mutations, more as the waves go on.
  if (CompareConstant(GameValue(Mod(wave, 5)), 4) == 0) plan.mutation = Div(wave, 4);
  trace.Line(4);
  const double factor = Random(self, other, 0.5) * wave + 1;
  trace.Line(5);
  if (InRoom(self, res::r_nmap_junkyard)) {
    plan = {wave * 0.7 * 4, 0, 0, wave * 0.6 * 2, 0};
    Slot(self, var::wave) = wave + 1;
  } else if (InRoom(self, res::r_nmap_shelter)) {
    plan = {Random(self, other, 1) - 0.9 > 1e-10 ? 1.0 : 0.0, 0, 0, 0, 0};
    Slot(self, var::wave) = 0;
  } else if (Escort(self)) {
    plan = {1, 0, 0, Number(Choose(self, other, {0, 0, 0, 1})), 0};
    // The escorted characters set the pace.
    if (Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_npc_spawner})))
      Slot(self, var::wave) = Number(SlotOf(res::obj_npc_spawner, var::spawned)) * 0.5;
  } else {
    Slot(self, var::wave) = wave + 1;
  }
  trace.Line(6);
  // Without entry points nothing could ever leave the queue.
  if (Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_zombie_spawn}))) {
    const auto count = [](double n) { return std::min(n, kMostOfAKind); };
    SpawnQueue_Append(self, other, res::obj_zombie, count(std::floor(factor * plan.common)));
    SpawnQueue_Append(self, other, res::obj_zombie_armor, count(std::floor(factor * plan.armored)));
    SpawnQueue_Append(self, other, res::obj_fatboy, count(std::floor(factor * plan.fat)));
    SpawnQueue_Append(self, other, res::obj_rusher, count(std::floor(factor * plan.fast)));
    SpawnQueue_Append(self, other, res::obj_zombie_mutation, count(std::trunc(plan.mutation)));
  }
  trace.Line(7);
  SetAlarm(self, 0, NextWaveSteps(self, other));
  trace.Line(8);
  // The merchant comes in the last quarter of the wave.
  if (InRoom(self, res::r_map_repair) || InRoom(self, res::r_map_survivor)) {
    const double quarter = Div(Alarm(self, 0), 4);
    SetAlarm(self, 1, Number(CallBuiltin(self, other, builtin_irandom_range, {3 * quarter, 4 * quarter})));
  }
  trace.Line(9);
  if (CompareConstant(*Slot(self, var::need_notification), 1) >= 0) {
    const double survivors = Number(CallBuiltin(self, other, builtin_instance_number, {res::abs_survivor}));
    const GameValue speaker =
        CallBuiltin(self, other, builtin_instance_find, {res::abs_survivor, IRandom(self, other, survivors - 1)});
    if (Exists(self, other, speaker))
      CallScript(self, other, res::bubble_create, {speaker, 0, kBubbleDy, kHearSomething, kBubbleSeconds});
  }
}

// Holds the running timer while the overlay is open or the controller disabled; otherwise lets the
// queue's front into the map at the free entry points, in a random order, up to the cap.
GAME_EVENT(obj_spawn_controller, Step_0) {
  trace.Line(1);
  if (Alarm(self, 0) >= 0 &&
      (Truth(CallScript(self, other, res::upgrade_is_active)) || std::trunc(Number(*Slot(self, var::disabled))) >= 1)) {
    SetAlarm(self, 0, Alarm(self, 0) + 1);
    return;
  }
  trace.Line(2);
  if (SpawnQueue_Empty(self, other)) return;
  trace.Line(3);
  const GameValue points = SpawnQueue_FreePoints(self, other);
  CallBuiltin(self, other, builtin_ds_list_shuffle, {points});
  trace.Line(4);
  for (double i = 0; i < Number(CallBuiltin(self, other, builtin_ds_list_size, {points})); ++i) {
    if (SpawnQueue_Zombies(self, other) >= kZombieCap) break;
    if (!SpawnQueue_ReleaseAt(self, other, CallBuiltin(self, other, builtin_ds_list_find_value, {points, i}))) break;
  }
}

// The merchant's offer, from the interface.
GAME_EVENT(obj_spawn_controller, Alarm_1) {
  trace.Line(1);
  WithLoop(self, other, res::obj_interface_controller, [&] { CallBuiltin(self, other, builtin_event_user, {0}); });
}

GAME_EVENT(obj_spawn_controller, Draw_75) {
  trace.Line(1);
  if (!grid::Debugging()) return;
  CallBuiltin(self, other, builtin_draw_set_colour, {kWhite});
  CallBuiltin(self, other, builtin_draw_set_font, {res::font_ocr16});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_set_halign, {0});
  CallBuiltin(self, other, builtin_draw_set_valign, {0});
  trace.Line(2);
  const std::string text = "spawn list: " + String(GameValue(SpawnQueue_Size(self, other))) +
                           "#next wave: " + String(GameValue(Alarm(self, 0))) + "#zombies: " +
                           String(GameValue(SpawnQueue_Zombies(self, other)));
  trace.Line(3);
  CallScript(self, other, res::draw_text_outline, {10, 30, text.c_str(), kBlack, kWhite});
}
