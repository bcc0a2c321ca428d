// Whether a character sees a target within a range: a sight ray in 10-pixel segments from the
// viewer to the target. When asked to, the viewer says why it cannot ("Out of range!", "I cannot
// see him") in a speech bubble.
#include <cmath>

#include "game/grid/raycast/line_of_sight.h"

#include "engine/core/math_builtins.h"
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/grid/grid_support.h"

namespace {

using grid::LiveById;

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(point_distance);
GAME_BUILTIN(point_direction);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

using grid::kNoone;

constexpr double kSightStep = 10;
constexpr double kOutOfRange = 47;  // popup text "Out of range!"
constexpr double kCannotSee = 68;   // popup text "I cannot see him"

void Say(CInstance* self, CInstance* other, const GameValue& viewer, double text) {
  CallScript(self, other, res::bubble_create, {viewer, 0, -20, text, 2});
}

// A place as the built-ins take it: a float, a non-finite one as 0.
float Place(float v) { return std::isfinite(v) ? v : 0.0f; }

// The rest of a sight check once the places, the distance and (within range) the direction are
// known: out of range, or the ray stopped by a blocker, is -1.
double Seen(CInstance* self, CInstance* other, const GameValue& viewer, const GameValue& vx, const GameValue& vy,
            const GameValue& distance, const GameValue& direction, const GameValue& range, const GameValue& bubble) {
  if (Compare(distance, range) >= 0) {
    if (Truth(bubble)) Say(self, other, viewer, kOutOfRange);
    return -1;
  }
  const GameValue blocked =
      CallScript(self, other, res::collision_raycast, {vx, vy, direction, kSightStep, distance, res::collision_view_blocker});
  if (CompareConstant(blocked, kNoone) == 0) return Number(distance);
  if (Truth(bubble)) Say(self, other, viewer, kCannotSee);
  return -1;
}

}  // namespace

bool grid::NamesLiveById(const Value& v) {
  return v.Is(ValueKind::Real) && v.real >= kFirstInstanceId && v.real < 2147483647.0 && v.real == std::trunc(v.real);
}

const CInstance* grid::LiveById(const GameValue& v) {
  if (!NamesLiveById(*v)) return nullptr;
  const CInstance* instance = Instance_Lookup(int32_t(v->real));
  return instance && instance->Live() ? instance : nullptr;
}

double grid::SightDistance(CInstance* self, CInstance* other, const GameValue& viewer, const GameValue& target,
                           const GameValue& range, const GameValue& bubble) {
  const CInstance* v = LiveById(viewer);
  const CInstance* t = v ? LiveById(target) : nullptr;
  if (v && t) return SightDistanceBetween(self, other, v, t, viewer, range, bubble);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {viewer})) ||
      !Truth(CallBuiltin(self, other, builtin_instance_exists, {target})))
    return -1;
  const GameValue vx = BuiltinOf(Target(viewer), builtin_x), vy = BuiltinOf(Target(viewer), builtin_y);
  const GameValue tx = BuiltinOf(Target(target), builtin_x), ty = BuiltinOf(Target(target), builtin_y);
  const GameValue distance = CallBuiltin(self, other, builtin_point_distance, {vx, vy, tx, ty});
  GameValue direction;
  if (Compare(distance, range) < 0) direction = CallBuiltin(self, other, builtin_point_direction, {vx, vy, tx, ty});
  return Seen(self, other, viewer, vx, vy, distance, direction, range, bubble);
}

double grid::SightDistanceBetween(CInstance* self, CInstance* other, const CInstance* v, const CInstance* t,
                                  const GameValue& viewer, const GameValue& range, const GameValue& bubble) {
  // Their places read from them, as instance_exists, x and y read them, and the distance and
  // direction worked out as point_distance and point_direction do.
  const Value distance = Value::MakeReal(double(Math_PointDistance(Place(v->x), Place(v->y), Place(t->x), Place(t->y))));
  if (Compare(distance, *range) >= 0) {
    if (Truth(bubble)) Say(self, other, viewer, kOutOfRange);
    return -1;
  }
  const GameValue direction = double(Math_PointDirection(Place(v->x), Place(v->y), Place(t->x), Place(t->y)));
  return Seen(self, other, viewer, double(v->x), double(v->y), distance.real, direction, range, bubble);
}

namespace {

double Sees(CInstance* self, CInstance* other, int argc, Value** args) {
  return grid::SightDistance(self, other, Argument(argc, args, 0), Argument(argc, args, 1), Argument(argc, args, 2),
                             Argument(argc, args, 3));
}

}  // namespace

// (viewer, target, range, bubble flag): a target seen becomes the caller's zombie_target.
GAME_SCRIPT(zombie_check_viewable_auto) {
  const GameValue target = Argument(argc, args, 1);
  trace.Line(1);
  if (Sees(self, other, argc, args) >= 0) Slot(self, var::zombie_target) = target;
  return result;
}

// (viewer, target, range, bubble flag) -> the distance to a target seen within range, else -1.
GAME_SCRIPT(zombie_check_viewable_manual) {
  trace.Line(1);
  result.SetReal(Sees(self, other, argc, args));
  return result;
}
