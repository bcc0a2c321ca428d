// The mine: once complete it waits for a zombie within its range, then blasts two seconds later,
// hurting every zombie within twice its range by distance (nothing else), and is gone. While it
// counts down its warning light pulses every 8 steps.
#include <cmath>

#include "game/combat/build/build_support.h"

namespace {

using namespace build;

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(point_distance);
GAME_BUILTIN(point_direction);
GAME_BUILTIN(lerp);
GAME_BUILTIN(ceil);
GAME_BUILTIN(random);
GAME_BUILTIN(random_range);
GAME_BUILTIN(irandom_range);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_circle);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(direction);
GAME_BUILTIN_VAR(room_speed);

constexpr double kDamage = 140, kRange = 55, kDelaySeconds = 2;
constexpr double kBlastReach = 2;     // the blast reaches this many times the trigger range
constexpr double kBloodPerDamage = 50;
constexpr double kBloodSpread = 30;
constexpr double kWhite = 16777215, kRed = 255, kBlack = 0;
constexpr double kArmed = 3, kLight = 6;  // frame offsets past the building level
constexpr double kPulse = 8;              // steps of one pulse of the warning light

double X(CInstance* self) { return Number(GetBuiltin(self, builtin_x)); }
double Y(CInstance* self) { return Number(GetBuiltin(self, builtin_y)); }

// Visits every zombie that exists, with its distance from the mine.
template <class Visit>
void EachZombie(CInstance* self, CInstance* other, Visit visit) {
  const double count = Number(CallBuiltin(self, other, builtin_instance_number, {res::abs_zombie}));
  for (double i = 0; i < count; ++i) {
    const GameValue z = CallBuiltin(self, other, builtin_instance_find, {res::abs_zombie, i});
    if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {z}))) continue;
    const GameValue zx = BuiltinOf(Target(z), builtin_x), zy = BuiltinOf(Target(z), builtin_y);
    visit(z, CallBuiltin(self, other, builtin_point_distance, {X(self), Y(self), zx, zy}), zx, zy);
  }
}

void DrawFrame(CInstance* self, CInstance* other, double frame, double alpha) {
  CallBuiltin(self, other, builtin_draw_sprite_ext,
              {GetBuiltin(self, builtin_sprite_index), frame, GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), 1, 1, 0,
               kWhite, alpha});
}

}  // namespace

GAME_EVENT(obj_mine, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::damage) = kDamage;
  Slot(self, var::range) = kRange;
  Slot(self, var::timer) = Number(GetBuiltin(self, builtin_room_speed)) * kDelaySeconds;
  AlignToCell(self, other);
}

// Armed and idle: a zombie within range starts the countdown; nothing changes it afterwards.
GAME_EVENT(obj_mine, Step_0) {
  trace.Line(1);
  if (Whole(Own(self, var::is_built)) <= 0 || Alarm(self, 0) >= 0) return;
  trace.Line(2);
  bool near = false;
  EachZombie(self, other, [&](const GameValue&, const GameValue& d, const GameValue&, const GameValue&) {
    near = near || Compare(d, Own(self, var::range)) <= 0;
  });
  if (near) SetAlarm(self, 0, Number(Own(self, var::timer)));
}

// The blast: every zombie within twice the range loses hit points falling off with distance.
GAME_EVENT(obj_mine, Alarm_0) {
  trace.Line(1);
  const double reach = kBlastReach * Number(Own(self, var::range));
  EachZombie(self, other, [&](const GameValue& z, const GameValue& d, const GameValue& zx, const GameValue& zy) {
    if (CompareConstant(d, reach) > 0) return;
    const double dmg = Number(CallBuiltin(self, other, builtin_lerp, {Own(self, var::damage), 0, Number(d) / reach}));
    const GameValue hp = SlotOf(Target(z), var::hp);
    if (HoldsNumber(hp)) SetSlotOf(Target(z), var::hp, Number(hp) - dmg);
    const double splashes = Number(CallBuiltin(self, other, builtin_ceil, {dmg / kBloodPerDamage}));
    const double away = Number(CallBuiltin(self, other, builtin_point_direction, {X(self), Y(self), zx, zy}));
    for (double n = 0; n < splashes; ++n) {
      const GameValue blood = CallBuiltin(self, other, builtin_instance_create, {zx, zy, res::obj_blood_effect});
      SetBuiltinOf(Target(blood), builtin_direction,
                   away + Number(CallBuiltin(self, other, builtin_random, {kBloodSpread})) - kBloodSpread / 2);
    }
  });
  trace.Line(2);
  CallScript(self, other, res::play_sound, {res::snd_rpg_explode_box, 0});
  trace.Line(3);
  CallScript(self, other, res::pt_create_explosion,
             {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), CallBuiltin(self, other, builtin_irandom_range, {2, 4}),
              CallBuiltin(self, other, builtin_random_range, {0.4, 0.6}), 0.5, 1.5, 20, 0, 10});
  trace.Line(4);
  CallBuiltin(self, other, builtin_instance_destroy);
}

// Armed: the mine, and its warning light pulsing while it counts down. Unfinished: a pale mine
// with its trigger circle.
GAME_EVENT(obj_mine, Draw_0) {
  trace.Line(1);
  const double level = Number(Own(self, var::level));
  if (Set(Own(self, var::is_built))) {
    DrawFrame(self, other, level + kArmed, 1);
    const double left = Alarm(self, 0);
    if (left > 0) {
      const double e = std::fmod(left, kPulse);
      DrawFrame(self, other, level + kLight, e < kPulse / 2 ? e * 0.25 : 1 - (e - kPulse / 2) * 0.25);
    }
    return;
  }
  trace.Line(2);
  DrawFrame(self, other, level, 0.25);
  CallBuiltin(self, other, builtin_draw_set_alpha, {0.25});
  CallBuiltin(self, other, builtin_draw_set_colour, {kRed});
  CallBuiltin(self, other, builtin_draw_circle, {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), Own(self, var::range), 1});
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
}
