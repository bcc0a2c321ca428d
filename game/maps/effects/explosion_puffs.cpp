// An explosion as a cluster of fireballs scattered round the blast point, each with its own size,
// playing its animation once (sometimes with a puff of smoke) and then gone.
#include <cstdint>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(event_user);
GAME_BUILTIN(effect_create_above);
GAME_BUILTIN(random);
GAME_BUILTIN(random_range);
GAME_BUILTIN(irandom_range);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(image_xscale);
GAME_BUILTIN_VAR(image_yscale);
GAME_BUILTIN_VAR(visible);
GAME_BUILTIN_VAR(alarm);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kSmoke = 4;              // ef_smoke
constexpr double kSmokeColour = 4210752;  // red, green and blue 64
constexpr double kSmokeReach = 25;        // pixels from its fireball, on each axis
constexpr double kSmokeChance = 0.7;      // a smoke puff when random(1) passes this

// A count as a whole number of puffs: truncated toward zero, nothing for NaN or less than one.
int64_t Puffs(const GameValue& count) {
  const double n = Number(count);
  if (!(n >= 1)) return 0;
  return n >= 9.2e18 ? INT64_MAX : int64_t(n);
}

}  // namespace

// (x, y, count, image speed, minimum scale, maximum scale, spread, minimum delay, maximum delay).
// Every puff is shown as it is made; its alarm only shows it again later (another chance of
// smoke). A delay range that gives -1 leaves no alarm running and the puff is shown all the same.
GAME_SCRIPT(pt_create_explosion) {
  const GameValue bx = Argument(argc, args, 0), by = Argument(argc, args, 1), speed = Argument(argc, args, 3);
  const GameValue scaleLow = Argument(argc, args, 4), scaleHigh = Argument(argc, args, 5);
  const GameValue spread = Argument(argc, args, 6), delayLow = Argument(argc, args, 7), delayHigh = Argument(argc, args, 8);
  trace.Line(1);
  const GameValue reach = -Number(spread);
  for (int64_t n = Puffs(Argument(argc, args, 2)); n > 0; --n) {
    trace.Line(2);
    const double px = Number(bx) + Number(CallBuiltin(self, other, builtin_irandom_range, {reach, spread}));
    const double py = Number(by) + Number(CallBuiltin(self, other, builtin_irandom_range, {reach, spread}));
    const GameValue scale = CallBuiltin(self, other, builtin_random_range, {scaleLow, scaleHigh});
    trace.Line(3);
    const GameValue puff = CallBuiltin(self, other, builtin_instance_create, {px, py, res::obj_pt_explosion});
    CInstance* made = Instance_Lookup(Target(puff));
    if (!made) continue;
    Slot(made, var::spd) = speed;
    SetBuiltin(made, builtin_image_xscale, scale);
    SetBuiltin(made, builtin_image_yscale, scale);
    trace.Line(4);
    Value delay = *CallBuiltin(self, other, builtin_irandom_range, {delayLow, delayHigh});
    Variable_SetValue(made, builtin_alarm.id, 0, &delay);
    trace.Line(5);
    CallScript(self, other, res::event_user_object, {puff, 0});
  }
  return result;
}

// Hidden and frozen until it is shown.
GAME_EVENT(obj_pt_explosion, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_speed, 0);
  SetBuiltin(self, builtin_visible, 0);
}

GAME_EVENT(obj_pt_explosion, Other_10) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_speed, GameValue::CopyOf(*Slot(self, var::spd)));
  SetBuiltin(self, builtin_visible, 1);
  trace.Line(2);
  if (CompareConstant(CallBuiltin(self, other, builtin_random, {1}), kSmokeChance) <= 0) return;
  const double sx = Number(GetBuiltin(self, builtin_x)) + Number(CallBuiltin(self, other, builtin_irandom_range, {-kSmokeReach, kSmokeReach}));
  const double sy = Number(GetBuiltin(self, builtin_y)) + Number(CallBuiltin(self, other, builtin_irandom_range, {-kSmokeReach, kSmokeReach}));
  const GameValue size = CallBuiltin(self, other, builtin_random_range, {1.5, 3});
  CallBuiltin(self, other, builtin_effect_create_above, {kSmoke, sx, sy, size, kSmokeColour});
}

GAME_EVENT(obj_pt_explosion, Alarm_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_user, {0});
}

GAME_EVENT(obj_pt_explosion, Other_7) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_instance_destroy);
}
