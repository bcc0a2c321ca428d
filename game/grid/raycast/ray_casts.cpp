// Rays for sight and bullets: a ray is marched in short segments, and a blocker script says for
// each segment what stops it there. Walls and closed doors leave a hit marker at the segment's
// start; bullets also meet characters and explosives.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/math_builtins.h"
#include "engine/world/instance.h"
#include "engine/world/object.h"
#include "game/grid/grid_support.h"

namespace {

GAME_BUILTIN(script_execute);
GAME_BUILTIN(lengthdir_x);
GAME_BUILTIN(lengthdir_y);
GAME_BUILTIN(collision_line);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(object_is_ancestor);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(object_index);

using grid::kNoone;
using grid::Own;

// Every caller marches a few hundred segments; a ray of more is refused rather than walked.
constexpr double kMaxSegments = 100000;

bool IsNoone(const GameValue& v) { return CompareConstant(v, kNoone) == 0; }

// lengthdir_x (or _y) of a length and a direction: for two plain reals worked out here as the
// built-in works it out (each argument as a float, a non-finite one as 0), else the built-in.
double Lengthdir(CInstance* self, CInstance* other, const GameValue& length, const GameValue& direction, bool vertical) {
  double d = 0;
  if (grid::LengthdirOfReals(length, direction, vertical, &d)) return d;
  return Number(CallBuiltin(self, other, vertical ? builtin_lengthdir_y : builtin_lengthdir_x, {length, direction}));
}

// The blocker's answer for one segment. The sight blocker, the one a sight test marches with
// hundreds of times a step, is called through the script table directly; any other value goes
// through script_execute, which also answers for values that name no script.
GameValue Blocker(CInstance* self, CInstance* other, const GameValue& blocker, const GameValue& x, const GameValue& y,
                  const GameValue& direction, const GameValue& step) {
  if (blocker->Is(ValueKind::Real) && blocker->real == double(res::collision_view_blocker))
    return CallScript(self, other, res::collision_view_blocker, {x, y, direction, step});
  return CallBuiltin(self, other, builtin_script_execute, {blocker, x, y, direction, step});
}

// The walls and doors near a sight ray, gathered once for the ray: a segment that lies inside the
// ray's box (widened by a margin) and whose box comes near none of them meets no wall and no door,
// so the sight blocker answers noone for it without asking each wall and door. Within the margin,
// the blocker asks as before. Without a gathering (another ray, an instance with a skeleton, whose
// box is only made when asked) every segment is asked as before. The test is the ray's box and
// not its line, so it holds however the ray's direction rounds.
struct Box {
  double left, top, right, bottom;
};
constexpr double kNear = 2;  // pixels: well past a float's rounding of the places and the boxes' edges
struct SightSieve {
  Box ray{};
  std::vector<Box> near;
};
const SightSieve* g_sieve = nullptr;

bool Overlap(const Box& a, const Box& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

Box Around(double x1, double y1, double x2, double y2, double margin) {
  return Box{std::min(x1, x2) - margin, std::min(y1, y2) - margin, std::max(x1, x2) + margin, std::max(y1, y2) + margin};
}

// The walls and doors whose boxes come near the ray's box; false when one has a skeleton.
bool Gather(SightSieve& sieve, double x, double y, double direction, double step, double length) {
  const double reach = std::max(std::abs(length), step) + step;
  const double r = direction * M_PI / 180;
  sieve.ray = Around(x, y, x + reach * std::cos(r), y - reach * std::sin(r), step + kNear);
  for (const int object : {res::obj_wall, res::obj_door}) {
    const CObject* o = Object_Lookup(object);
    if (!o) continue;
    for (CInstance* i : o->instancesRecursive) {
      if (i->skeleton) return false;
      // The box as the collision test makes it before reading it.
      if (i->bbox_dirty) i->ComputeBoundingBox();
      const Box b{double(i->bbox_left), double(i->bbox_top), double(i->bbox_right) + 1, double(i->bbox_bottom) + 1};
      if (Overlap(b, sieve.ray)) sieve.near.push_back(b);
    }
  }
  return true;
}

// True when the sieve shows the segment meets no wall and no door.
bool ClearBySieve(const Box& segment) {
  if (!g_sieve || segment.left < g_sieve->ray.left || segment.right > g_sieve->ray.right ||
      segment.top < g_sieve->ray.top || segment.bottom > g_sieve->ray.bottom)
    return false;
  for (const Box& b : g_sieve->near)
    if (Overlap(b, segment)) return false;
  return true;
}

// Walks the segments of a ray: for d = 0, step, 2 step ... below length, the segment of length
// step that starts at the smaller of d and length - step (so the last one ends exactly at length),
// handed to the blocker. visit(result) is told every result that is not noone and answers whether
// the march stops. False when the ray was refused.
template <class Visit>
bool March(CInstance* self, CInstance* other, const char* script, int argc, Value** args, Visit visit) {
  const GameValue x = Argument(argc, args, 0), y = Argument(argc, args, 1), direction = Argument(argc, args, 2);
  const GameValue step = Argument(argc, args, 3), length = Argument(argc, args, 4), blocker = Argument(argc, args, 5);
  const double s = Number(step), l = Number(length);
  // A step that is not positive, or one far too small for the length, would never end the march.
  if (!(s > 0) || l / s > kMaxSegments) {
    CallBuiltin(self, other, builtin_show_debug_message,
                {(std::string("[") + script + "] Refused: a ray of " + String(length) + " pixels in steps of " + String(step)).c_str()});
    return false;
  }
  // A sight ray gathers the walls and doors near it, for its segments' blocker.
  SightSieve sieve;
  const SightSieve* const outer = g_sieve;
  const bool sight = blocker->Is(ValueKind::Real) && blocker->real == double(res::collision_view_blocker);
  g_sieve = sight && std::isfinite(Number(x)) && std::isfinite(Number(y)) && std::isfinite(Number(direction)) &&
                    std::isfinite(l) && Gather(sieve, Number(x), Number(y), Number(direction), s, l)
                ? &sieve
                : nullptr;
  struct Restore {
    const SightSieve* outer;
    ~Restore() { g_sieve = outer; }
  } restore{outer};
  for (double d = 0; Compare(GameValue(d), length) < 0; d += s) {
    const double at = std::min(d, l - s);
    const GameValue sx = Number(x) + Lengthdir(self, other, at, direction, false);
    const GameValue sy = Number(y) + Lengthdir(self, other, at, direction, true);
    const GameValue met = Blocker(self, other, blocker, sx, sy, direction, step);
    if (IsNoone(met)) continue;
    // What a hit runs (the marker's creation) is not the sieve's to know: the rest asks as before.
    g_sieve = nullptr;
    if (visit(met)) break;
  }
  return true;
}

// The segment a blocker tests: from (x, y), length pixels along direction.
struct Segment {
  GameValue x1, y1, x2, y2;
};
Segment SegmentOf(CInstance* self, CInstance* other, int argc, Value** args) {
  const GameValue x = Argument(argc, args, 0), y = Argument(argc, args, 1);
  const GameValue direction = Argument(argc, args, 2), length = Argument(argc, args, 3);
  return Segment{x, y, Number(x) + Lengthdir(self, other, length, direction, false),
                 Number(y) + Lengthdir(self, other, length, direction, true)};
}

// The instance of object (or the one instance) whose box the segment meets, the caller left out.
GameValue Meets(CInstance* self, CInstance* other, const Segment& s, const GameValue& object) {
  return CallBuiltin(self, other, builtin_collision_line, {s.x1, s.y1, s.x2, s.y2, object, 0, 1});
}

GameValue ObjectOf(const GameValue& instance) { return BuiltinOf(Target(instance), builtin_object_index); }

bool Descends(CInstance* self, CInstance* other, const GameValue& instance, int parent) {
  return Truth(CallBuiltin(self, other, builtin_object_is_ancestor, {ObjectOf(instance), parent}));
}

// A door that blocks: not a window, and not open.
bool IsClosedDoor(const GameValue& door) {
  return CompareConstant(ObjectOf(door), res::obj_window) != 0 && !Truth(SlotOf(Target(door), var::ignore));
}

// Whether a wall or a closed door stands on the segment. The door test reports one door or window
// of those the segment meets; when that one lets the ray through, the closed doors are asked one
// by one, so a window or an open door beside a closed one never lets a ray past it.
bool Stops(CInstance* self, CInstance* other, const Segment& s) {
  if (!IsNoone(Meets(self, other, s, res::obj_wall))) return true;
  const GameValue door = Meets(self, other, s, res::obj_door);
  if (IsNoone(door)) return false;
  if (IsClosedDoor(door)) return true;
  CInstance* const caller = self;
  bool closed = false;
  WithLoop(self, other, res::obj_door, [&] {
    const GameValue id = GetBuiltin(self, builtin_id);
    if (!closed && IsClosedDoor(id)) closed = !IsNoone(Meets(caller, caller, s, id));
  });
  return closed;
}

// The hit marker at the segment's start, which the ray reports in place of the wall or door.
GameValue Marker(CInstance* self, CInstance* other, const Segment& s) {
  return CallBuiltin(self, other, builtin_instance_create, {s.x1, s.y1, res::obj_hit_point});
}

// A bullet meeting any character (or only those that are no survivors) and explosives. Bullets
// fly past the shooter and the civilians (instances of abs_npc itself).
GameValue AnyBlocker(CInstance* self, CInstance* other, int argc, Value** args, bool passSurvivors) {
  const Segment s = SegmentOf(self, other, argc, args);
  if (Stops(self, other, s)) return Marker(self, other, s);
  const GameValue character = Meets(self, other, s, res::abs_mover);
  if (!IsNoone(character) && Compare(character, Own(self, var::owner)) != 0 &&
      CompareConstant(ObjectOf(character), res::abs_npc) != 0 &&
      !(passSurvivors && Descends(self, other, character, res::abs_survivor))) {
    // A hostile soldier's bullet passes through the hostile soldiers.
    const bool hostileFire = CompareConstant(Own(self, var::bullet_parent), 1) == 0 &&
                             CompareConstant(ObjectOf(character), res::obj_soldier_encounter) == 0 &&
                             !Truth(SlotOf(Target(character), var::is_friendly));
    if (!hostileFire) return character;
  }
  return Meets(self, other, s, res::abs_explodable);
}

}  // namespace

// (x, y, direction, step, length, blocker) -> the first blocker result that is not noone, or noone.
GAME_SCRIPT(collision_raycast) {
  trace.Line(1);
  GameValue first = kNoone;
  March(self, other, "collision_raycast", argc, args, [&](const GameValue& met) {
    first = met;
    return true;
  });
  result.Assign(&*first);
  return result;
}

// (x, y, direction, step, length, blocker, count) -> the blocker results in marching order, up to
// count of them (all of them when count never comes down to exactly 0); [noone] without any.
GAME_SCRIPT(collision_raycast_multiply) {
  trace.Line(1);
  GameValue hits;
  int32_t n = 0;
  double count = Number(Argument(argc, args, 6));
  March(self, other, "collision_raycast_multiply", argc, args, [&](const GameValue& met) {
    Value element = *met;
    Value_SetArrayElement(&*hits, &element, n++);
    count = count - 1;
    return CompareConstant(GameValue(count), 0) == 0;
  });
  trace.Line(2);
  if (n == 0) {
    Value none = Value::MakeReal(kNoone);
    Value_SetArrayElement(&*hits, &none, 0);
  }
  result.Assign(&*hits);
  return result;
}

// Sight: walls and closed doors block; characters never do.
GAME_SCRIPT(collision_view_blocker) {
  trace.Line(1);
  // Most segments of a sight ray lie far from every wall and door: told from the segment's start
  // and length alone, before its end is worked out.
  bool reals = argc >= 4;
  for (int k = 0; reals && k < 4; ++k) reals = args[k]->Is(ValueKind::Real) && std::isfinite(args[k]->real);
  if (reals) {
    const double x = float(args[0]->real), y = float(args[1]->real), reach = std::abs(args[3]->real) + kNear;
    if (ClearBySieve(Around(x, y, x, y, reach))) {
      result.Assign(&*GameValue(kNoone));
      return result;
    }
  }
  const Segment s = SegmentOf(self, other, argc, args);
  const bool clear = ClearBySieve(Around(float(Number(s.x1)), float(Number(s.y1)), float(Number(s.x2)),
                                         float(Number(s.y2)), kNear));
  result.Assign(&*(!clear && Stops(self, other, s) ? Marker(self, other, s) : GameValue(kNoone)));
  return result;
}

// Bullets against zombies: walls and closed doors, then the first zombie on the segment.
GAME_SCRIPT(collision_bullet_blocker) {
  trace.Line(1);
  const Segment s = SegmentOf(self, other, argc, args);
  result.Assign(&*(Stops(self, other, s) ? Marker(self, other, s) : Meets(self, other, s, res::abs_zombie)));
  return result;
}

// Bullets against every character but the shooter and the civilians, and explosives.
GAME_SCRIPT(collision_bullet_blocker_any) {
  trace.Line(1);
  result.Assign(&*AnyBlocker(self, other, argc, args, false));
  return result;
}

// The same, passing through the survivors.
GAME_SCRIPT(collision_bullet_blocker_any_except_survivor) {
  trace.Line(1);
  result.Assign(&*AnyBlocker(self, other, argc, args, true));
  return result;
}
