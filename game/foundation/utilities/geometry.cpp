// Numbers of the game logic: hit tests against tables of rectangles, scaling, membership, angles
// turned the short way round, line intersections, angles wrapped into one turn and the distance
// from the caller to a point.
#include <cmath>

#include "game/foundation/game_support.h"
#include "engine/core/value_operators.h"

namespace {

GAME_BUILTIN(array_height_2d);
GAME_BUILTIN(point_in_rectangle);
GAME_BUILTIN(median);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kTolerance = 1e-10;
// Past this many turns the wrap is one remainder instead of a turn at a time: the loops would
// take too long or, for an infinite angle, never end.
constexpr double kLongestWrap = 360.0 * 4096;

double Real(const GameValue& v) { return Value_ToReal(&*v); }

// The signed turn from a to b in [-180, 180); a half turn either way gives -180. A difference
// that is not a real turns by nothing.
double ShortTurn(const Value& a, const Value& b) {
  GameValue diff;
  Value_Subtract(&*diff, &b, &a);
  const double d = diff->Is(ValueKind::Real) ? diff->real : 0;
  return Mod(Mod(d, 360) + 540, 360) - 180;
}

// a + step, as the script's + makes it.
Value& AddTo(Value& result, const Value& a, double step) {
  GameValue sum;
  Value_AddReal(&*sum, &a, step);
  result.Assign(&*sum);
  return result;
}

}  // namespace

// The first row whose rectangle holds the point wins; a row stored right-to-left holds nothing.
GAME_SCRIPT(area_is_contains) {
  const GameValue areas = Argument(argc, args, 0);
  const GameValue px = Argument(argc, args, 1), py = Argument(argc, args, 2);
  trace.Line(1);
  const GameValue n = CallBuiltin(self, other, builtin_array_height_2d, {areas});
  trace.Line(2);
  for (int i = 0; Compare(GameValue(i), n) < 0; ++i) {
    if (Truth(CallBuiltin(self, other, builtin_point_in_rectangle,
                          {px, py, Element(areas, i, 0), Element(areas, i, 1), Element(areas, i, 2), Element(areas, i, 3)}))) {
      result.SetReal(i);
      return result;
    }
  }
  trace.Line(3);
  result.SetReal(-1);
  return result;
}

// In exactly this order; a from of 0 gives an infinite or not-a-number result, no error.
GAME_SCRIPT(convert_range) {
  const double from = Real(Argument(argc, args, 0)), to = Real(Argument(argc, args, 1));
  const double value = Real(Argument(argc, args, 2));
  trace.Line(1);
  const double pct = (100 / from) * value;
  result.SetReal((to * pct) / 100);
  return result;
}

GAME_SCRIPT(is_one_of) {
  trace.Line(1);
  for (int i = 1; i < argc; ++i) {
    if (Compare(*args[i], *args[0]) == 0) {
      result.SetReal(1);
      return result;
    }
  }
  result.SetReal(0);
  return result;
}

// Not wrapped: the result may lie below 0 or at 360 and above.
GAME_SCRIPT(angle_lerp) {
  const GameValue a = Argument(argc, args, 0), b = Argument(argc, args, 1);
  const double t = Real(Argument(argc, args, 2));
  trace.Line(1);
  const double d = ShortTurn(*a, *b);
  trace.Line(2);
  return AddTo(result, *a, d * t);
}

// The turn is clamped into [-|limit|, |limit|] whatever the sign of limit.
GAME_SCRIPT(angle_lerp_limit) {
  const GameValue a = Argument(argc, args, 0), b = Argument(argc, args, 1);
  const double t = Real(Argument(argc, args, 2));
  const GameValue limit = Argument(argc, args, 3);
  trace.Line(1);
  const double d = ShortTurn(*a, *b);
  trace.Line(2);
  const GameValue minusLimit(-Real(limit));
  const double step = Real(CallBuiltin(self, other, builtin_median, {t * d, minusLimit, limit}));
  trace.Line(3);
  return AddTo(result, *a, step);
}

// The parameter t along the first line (x1, y1)-(x2, y2); with the segment flag both segments
// must hold the point. 0 when there is no intersection.
GAME_SCRIPT(lines_intersect) {
  double v[8];
  for (int i = 0; i < 8; ++i) v[i] = Real(Argument(argc, args, i));
  const bool segment = Truth(Argument(argc, args, 8));
  trace.Line(1);
  const double ax = v[2] - v[0], ay = v[3] - v[1];
  const double bx = v[6] - v[4], by = v[7] - v[5];
  const double cx = v[0] - v[4], cy = v[1] - v[5];
  const double den = by * ax - bx * ay;
  result.SetReal(0);
  trace.Line(2);
  if (std::fabs(den) <= kTolerance) return result;
  const double t = (bx * cy - by * cx) / den;
  trace.Line(3);
  if (segment) {
    const double u = (ax * cy - ay * cx) / den;
    if (t < -kTolerance || t - 1 > kTolerance || u < -kTolerance || u - 1 > kTolerance) return result;
  }
  result.SetReal(t);
  return result;
}

// Into [-1e-10, 360 - 1e-10): 360 itself becomes 0.
GAME_SCRIPT(in360) {
  double angle = Real(Argument(argc, args, 0));
  trace.Line(1);
  if (std::fabs(angle) >= kLongestWrap) angle = std::fmod(angle, 360.0);
  while (angle - 360 >= -kTolerance) angle -= 360;
  trace.Line(2);
  while (angle < -kTolerance) angle += 360;
  result.SetReal(angle);
  return result;
}

GAME_SCRIPT(dist_to_point) {
  const double px = Real(Argument(argc, args, 0)), py = Real(Argument(argc, args, 1));
  trace.Line(1);
  const double dx = Real(GetBuiltin(self, builtin_x)) - px, dy = Real(GetBuiltin(self, builtin_y)) - py;
  result.SetReal(std::sqrt(dx * dx + dy * dy));
  return result;
}
