// Turrets and light towers: statistics by building level from a constant ini text; a firing cycle
// that, once the turret is complete and the squad has bullets, keeps the nearest visible zombie or
// hostile stranger as its target and fires one bullet a shot (one squad bullet spent) when the
// barrel points within 10 degrees of it; between alarms the turret turns toward its target.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "game/combat/build/build_support.h"

namespace {

using namespace build;

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(event_user);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(ini_open_from_string);
GAME_BUILTIN(ini_read_real);
GAME_BUILTIN(ini_close);
GAME_BUILTIN(point_distance);
GAME_BUILTIN(point_direction);
GAME_BUILTIN(angle_difference);
GAME_BUILTIN(lengthdir_x);
GAME_BUILTIN(lengthdir_y);
GAME_BUILTIN(random);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(image_xscale);
GAME_BUILTIN_VAR(image_yscale);
GAME_BUILTIN_VAR(image_blend);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(direction);
GAME_BUILTIN_VAR(room_speed);

// The statistics of each building level.
constexpr char kTurretTable[] =
    "[level_0]\r\nbuilding_time=300\r\ndamage=11\r\nrange=300\r\nturn_speed=12\r\nfire_speed=20\r\nhp=50\r\n"
    "[level_1]\r\nbuilding_time=350\r\ndamage=18\r\nrange=350\r\nturn_speed=15\r\nfire_speed=18\r\nhp=100\r\n"
    "[level_2]\r\nbuilding_time=400\r\ndamage=25\r\nrange=400\r\nturn_speed=18\r\nfire_speed=16\r\nhp=200\r\n";

constexpr double kWhite = 16777215, kBlack = 0;
constexpr double kDamageFactor = 1.25;
constexpr double kBarrel = 90;       // the sprites point up: the barrel is image_angle + 90
constexpr double kAim = 10;          // degrees off the target within which it fires
constexpr double kTurnFactor = 0.3;  // the share of the turn taken in a step, up to turn_speed
constexpr double kBulletLife = 4;
constexpr double kSingleMuzzle = 21, kTwinMuzzle = 23, kTwinSpread = 39;
constexpr double kCasingSpread = 90;
constexpr double kBullets = 0;       // the squad resource a shot spends
constexpr double kPaceRoomSpeed = 30;  // fire_speed counts steps of a room of this speed

double Num(CInstance* self, int slot) { return Number(Own(self, slot)); }

double X(CInstance* self) { return Number(GetBuiltin(self, builtin_x)); }
double Y(CInstance* self) { return Number(GetBuiltin(self, builtin_y)); }

// Hit points that are a number and nothing left: a blast brought it down.
bool Wrecked(CInstance* self) {
  const GameValue hp = Own(self, var::hp);
  return HoldsNumber(hp) && CompareConstant(hp, 0) <= 0;
}

// The distance to a target in range and in sight, else -1.
double Sighted(CInstance* self, CInstance* other, const GameValue& target) {
  return Number(CallScript(self, other, res::zombie_check_viewable_manual,
                           {GetBuiltin(self, builtin_id), target, Own(self, var::range), 0}));
}

// The muzzle flashes of a shot; the bullet leaves from the last of them.
void Shoot(CInstance* self, CInstance* other, double barrel) {
  const double x = X(self), y = Y(self);
  const GameValue angle = GetBuiltin(self, builtin_image_angle);
  auto muzzle = [&](double length, double direction) {
    return std::pair{x + Number(CallBuiltin(self, other, builtin_lengthdir_x, {length, direction})),
                     y + Number(CallBuiltin(self, other, builtin_lengthdir_y, {length, direction}))};
  };
  std::vector<std::pair<double, double>> points;
  if (CompareConstant(Own(self, var::level), 0) == 0) {
    points = {muzzle(kSingleMuzzle, barrel)};
  } else {
    points = {muzzle(kTwinMuzzle, barrel + kTwinSpread), muzzle(kTwinMuzzle, barrel - kTwinSpread)};
  }
  for (const auto& [px, py] : points) {
    const GameValue flare = CallBuiltin(self, other, builtin_instance_create, {px, py, res::obj_gun_flare_effect});
    SetBuiltinOf(Target(flare), builtin_image_angle, angle);
  }
  // The bullet flies where the barrel points; the rest of it as a bullet's Create leaves it, no
  // owner among them, so a turret's kill pays no one.
  const GameValue bullet =
      CallBuiltin(self, other, builtin_instance_create, {points.back().first, points.back().second, res::obj_bullet});
  const int32_t b = Target(bullet);
  SetSlotOf(b, var::damage, Own(self, var::damage));
  SetSlotOf(b, var::life, kBulletLife);
  SetSlotOf(b, var::range, Own(self, var::range));
  SetBuiltinOf(b, builtin_image_angle, barrel);
  CallScript(self, other, res::play_sound, {res::snd_pistol_fire});
  const GameValue casing = CallBuiltin(self, other, builtin_instance_create, {x, y, res::obj_casing_effect});
  SetBuiltinOf(Target(casing), builtin_direction,
               Number(angle) + Number(CallBuiltin(self, other, builtin_random, {kCasingSpread})) - kCasingSpread / 2);
  SetBuiltinOf(Target(casing), builtin_sprite_index, res::spr_casing_effect_bullet);
  CallScript(self, other, res::interface_subtract_resource, {kBullets, 1});
}

// Offers every instance of an object that qualifies as a target: nearer than the best so far.
void Consider(CInstance* self, CInstance* other, int object, double* best, bool skipFriendly) {
  const double count = Number(CallBuiltin(self, other, builtin_instance_number, {object}));
  for (double i = 0; i < count; ++i) {
    const GameValue candidate = CallBuiltin(self, other, builtin_instance_find, {object, i});
    if (skipFriendly && Set(SlotOf(Target(candidate), var::is_friendly))) continue;
    const double d = Sighted(self, other, candidate);
    if (d >= 0 && (*best < 0 || d < *best)) {
      *best = d;
      Slot(self, var::zombie_target) = candidate;
    }
  }
}

}  // namespace

// The statistics table: one section per building level.
GAME_SCRIPT(ini_turrets) {
  trace.Line(1);
  result.Assign(&*GameValue(kTurretTable));
  return result;
}

GAME_EVENT(abs_turret, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::zombie_target) = kNoone;
  Slot(self, var::owner) = kNoone;
  SetAlarm(self, 0, 1);
  AlignToCell(self, other);
}

// The firing cycle, running from the first step whether the turret is complete or not.
GAME_EVENT(abs_turret, Alarm_0) {
  trace.Line(1);
  if (Wrecked(self)) {
    CallBuiltin(self, other, builtin_instance_destroy);
    return;
  }
  trace.Line(2);
  if (Whole(Own(self, var::is_built)) > 0 &&
      CompareConstant(CallScript(self, other, res::interface_get_resource, {kBullets}), 0) > 0) {
    const GameValue held = Own(self, var::zombie_target);
    if (IsNoone(held) || Sighted(self, other, held) < 0) CallBuiltin(self, other, builtin_event_user, {1});
    trace.Line(3);
    const GameValue target = Own(self, var::zombie_target);
    if (Exists(self, other, target)) {
      const GameValue tx = BuiltinOf(Target(target), builtin_x), ty = BuiltinOf(Target(target), builtin_y);
      const GameValue at = CallBuiltin(self, other, builtin_point_distance, {X(self), Y(self), tx, ty});
      if (Compare(at, Own(self, var::range)) <= 0) {
        const GameValue toward = CallBuiltin(self, other, builtin_point_direction, {X(self), Y(self), tx, ty});
        const double barrel = Number(GetBuiltin(self, builtin_image_angle)) + kBarrel;
        const double off = std::fabs(Number(CallBuiltin(self, other, builtin_angle_difference, {barrel, toward})));
        if (CompareConstant(GameValue(off), kAim) < 0) {
          trace.Line(4);
          Shoot(self, other, barrel);
        }
      }
    }
  }
  trace.Line(5);
  SetAlarm(self, 0, Number(GetBuiltin(self, builtin_room_speed)) / kPaceRoomSpeed * Num(self, var::fire_speed));
}

// Turning toward the target, by a share of the way and at most turn_speed degrees.
GAME_EVENT(abs_turret, Step_0) {
  trace.Line(1);
  if (Wrecked(self)) {
    CallBuiltin(self, other, builtin_instance_destroy);
    return;
  }
  trace.Line(2);
  const GameValue target = Own(self, var::zombie_target);
  if (!Exists(self, other, target)) return;
  const GameValue toward = CallBuiltin(self, other, builtin_point_direction,
                                       {X(self), Y(self), BuiltinOf(Target(target), builtin_x), BuiltinOf(Target(target), builtin_y)});
  SetBuiltin(self, builtin_image_angle,
             CallScript(self, other, res::angle_lerp_limit,
                        {GetBuiltin(self, builtin_image_angle), Number(toward) - kBarrel, kTurnFactor, Own(self, var::turn_speed)}));
}

// Completed: whole again, and it says so.
GAME_EVENT(abs_turret, Other_10) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::hp) = Own(self, var::max_hit_points);
  CallScript(self, other, res::play_sound, {res::snd_voice_ready});
}

// The nearest target in range and in sight: zombies first, then hostile strangers; on equal
// distance the first met.
GAME_EVENT(abs_turret, Other_11) {
  trace.Line(1);
  Slot(self, var::zombie_target) = kNoone;
  double best = -1;
  Consider(self, other, res::abs_zombie, &best, false);
  trace.Line(2);
  Consider(self, other, res::obj_soldier_encounter, &best, true);
}

// The statistics of the turret's building level.
GAME_EVENT(abs_turret, Other_12) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_ini_open_from_string, {CallScript(self, other, res::ini_turrets)});
  const std::string section = "level_" + String(Own(self, var::level));
  auto read = [&](const char* key, double fallback) {
    return CallBuiltin(self, other, builtin_ini_read_real, {section.c_str(), key, fallback});
  };
  trace.Line(2);
  Slot(self, var::interaction_length) = read("building_time", 10000);
  Slot(self, var::damage) = Number(read("damage", 0)) * kDamageFactor;
  Slot(self, var::turn_speed) = read("turn_speed", 0.1);
  Slot(self, var::range) = read("range", 100);
  Slot(self, var::fire_speed) = read("fire_speed", 20);
  Slot(self, var::hp) = read("hp", 1);
  Slot(self, var::max_hit_points) = Own(self, var::hp);
  trace.Line(3);
  CallBuiltin(self, other, builtin_ini_close);
}

GAME_EVENT(obj_turret, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::target) = kNoone;
  Slot(self, var::level) = 0;
  Slot(self, var::is_extra_turret) = 0;
}

// Complete: the base, the head's shadow and the head, turned; unfinished: a pale head.
GAME_EVENT(obj_turret, Draw_0) {
  trace.Line(1);
  const GameValue sprite = GetBuiltin(self, builtin_sprite_index);
  const double level = Num(self, var::level);
  const GameValue x = GetBuiltin(self, builtin_x), y = GetBuiltin(self, builtin_y);
  if (!Set(Own(self, var::is_built))) {
    CallBuiltin(self, other, builtin_draw_sprite_ext, {sprite, level * 3, x, y, 1, 1, 0, kWhite, 0.25});
    return;
  }
  trace.Line(2);
  const GameValue xs = GetBuiltin(self, builtin_image_xscale), ys = GetBuiltin(self, builtin_image_yscale);
  const GameValue angle = GetBuiltin(self, builtin_image_angle);
  CallBuiltin(self, other, builtin_draw_sprite_ext, {res::spr_turret_base, 0, x, y, xs, ys, angle, GetBuiltin(self, builtin_image_blend), 1});
  CallBuiltin(self, other, builtin_draw_sprite_ext, {sprite, level * 3 + 1, Number(x) + 3, Number(y) + 3, xs, ys, angle, kBlack, 0.2});
  CallBuiltin(self, other, builtin_draw_sprite_ext, {sprite, level * 3 + 1, x, y, xs, ys, angle, kWhite, 1});
}

// A light tower has its statistics from its creation, at the first building level: no build
// button loads them for it, and its firing cycle reads them.
GAME_EVENT(obj_light_tower, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::target) = kNoone;
  Slot(self, var::level) = 0;
  CallBuiltin(self, other, builtin_event_user, {2});
}

GAME_EVENT(obj_light_tower, Step_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
}

// Complete: the tower and its lamp turned toward the target; unfinished: a pale tower.
GAME_EVENT(obj_light_tower, Draw_0) {
  trace.Line(1);
  const GameValue sprite = GetBuiltin(self, builtin_sprite_index);
  const GameValue x = GetBuiltin(self, builtin_x), y = GetBuiltin(self, builtin_y);
  if (!Set(Own(self, var::is_built))) {
    CallBuiltin(self, other, builtin_draw_sprite_ext, {sprite, 0, x, y, 1, 1, 0, kWhite, 0.25});
    return;
  }
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_sprite_ext, {sprite, 1, x, y, 1, 1, 0, kWhite, 1});
  CallBuiltin(self, other, builtin_draw_sprite_ext, {sprite, 2, x, y, 1, 1, GetBuiltin(self, builtin_image_angle), kWhite, 1});
}
