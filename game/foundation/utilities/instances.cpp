// Loops over the instances of whole objects (destroying, user events, a script per instance), the
// modal pause that deactivates the world, and finding instances: the nearest over several
// objects, the nearest living one, an instance's place among its object's instances.
#include <cmath>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(instance_nearest);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(instance_deactivate_all);
GAME_BUILTIN(instance_activate_object);
GAME_BUILTIN(event_user);
GAME_BUILTIN(script_exists);
GAME_BUILTIN(object_get_name);
GAME_BUILTIN(show_message);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN(point_distance);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(object_index);

constexpr double kNoone = -4;

double Real(const GameValue& v) { return Value_ToReal(&*v); }

// instance_number of the object, taken again by every loop before each pass.
GameValue Count(CInstance* self, CInstance* other, const GameValue& object) {
  return CallBuiltin(self, other, builtin_instance_number, {object});
}

}  // namespace

GAME_SCRIPT(destroy_objects) {
  trace.Line(1);
  for (int i = 0; i < argc; ++i)
    WithLoop(self, other, Target(*args[i]), [&] { CallBuiltin(self, other, builtin_instance_destroy); });
  return result;
}

GAME_SCRIPT(event_user_object) {
  const GameValue event = Argument(argc, args, 1);
  trace.Line(1);
  WithLoop(self, other, Target(Argument(argc, args, 0)), [&] { CallBuiltin(self, other, builtin_event_user, {event}); });
  return result;
}

// The script runs as the caller, not as the instance: it gets (i, instance). A callback that
// destroys instances of the object shortens the loop, as the count is taken before every pass.
GAME_SCRIPT(foreach) {
  const GameValue object = Argument(argc, args, 0);
  const GameValue script = Argument(argc, args, 1);
  trace.Line(1);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {object}))) return result;
  trace.Line(2);
  if (!Truth(CallBuiltin(self, other, builtin_script_exists, {script}))) {
    const std::string name = String(CallBuiltin(self, other, builtin_object_get_name, {object}));
    CallBuiltin(self, other, builtin_show_message, {("[foreach] Error. Scrript does not exists. Type: " + name).c_str()});
    return result;
  }
  trace.Line(3);
  for (int i = 0; Compare(GameValue(i), Count(self, other, object)) < 0; ++i) {
    const GameValue instance = CallBuiltin(self, other, builtin_instance_find, {object, i});
    CallScript(self, other, Target(script), {i, instance});
  }
  return result;
}

GAME_SCRIPT(instance_deactivate_all_ext) {
  const GameValue keepCaller = Argument(argc, args, 0);
  trace.Line(1);
  if (argc > 1 && std::trunc(Number(*Global(var::debug))) > 0)
    CallBuiltin(self, other, builtin_show_debug_message, {("[instance_deactivate_all] " + String(*args[1])).c_str()});
  trace.Line(2);
  CallBuiltin(self, other, builtin_instance_deactivate_all, {keepCaller});
  return result;
}

GAME_SCRIPT(instance_activate_object_list) {
  trace.Line(1);
  for (int i = 0; i < argc; ++i) CallBuiltin(self, other, builtin_instance_activate_object, {GameValue::CopyOf(*args[i])});
  return result;
}

// Measured from the point it is given (the caller's own position would make the point arguments
// meaningless); instances at 10000 pixels or more are never chosen, and the first found wins a tie.
GAME_SCRIPT(instance_nearest_alive) {
  const double px = Real(Argument(argc, args, 0)), py = Real(Argument(argc, args, 1));
  const GameValue object = Argument(argc, args, 2);
  trace.Line(1);
  GameValue best(10000), nearest(kNoone);
  trace.Line(2);
  for (int i = 0; Compare(GameValue(i), Count(self, other, object)) < 0; ++i) {
    const GameValue instance = CallBuiltin(self, other, builtin_instance_find, {object, i});
    const int32_t id = Target(instance);
    const double dx = px - Real(BuiltinOf(id, builtin_x)), dy = py - Real(BuiltinOf(id, builtin_y));
    const GameValue d(std::sqrt(dx * dx + dy * dy));
    trace.Line(3);
    if (Compare(best, d) > 0 && CompareConstant(SlotOf(id, var::hp), 0) > 0) {
      best = d;
      nearest = instance;
    }
  }
  trace.Line(4);
  result.Assign(&*nearest);
  return result;
}

GAME_SCRIPT(instance_find_index_local) {
  const GameValue instance = Argument(argc, args, 0);
  trace.Line(1);
  const GameValue object = BuiltinOf(Target(instance), builtin_object_index);
  trace.Line(2);
  // An instance that no longer exists has no object to count in.
  if (!object->Is(ValueKind::Real)) {
    result.SetReal(-1);
    return result;
  }
  const GameValue n = Count(self, other, object);
  for (int i = 0; Compare(GameValue(i), n) < 0; ++i) {
    if (Compare(CallBuiltin(self, other, builtin_instance_find, {object, i}), instance) == 0) {
      result.SetReal(i);
      return result;
    }
  }
  trace.Line(3);
  result.SetReal(-1);
  return result;
}

// On equal distances the object given earlier wins.
GAME_SCRIPT(find_nearest_instance) {
  const GameValue px = Argument(argc, args, 0), py = Argument(argc, args, 1);
  trace.Line(1);
  GameValue nearest(kNoone), best(0);
  trace.Line(2);
  for (int i = 2; i < argc; ++i) {
    const GameValue object = GameValue::CopyOf(*args[i]);
    if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {object}))) continue;
    const GameValue instance = CallBuiltin(self, other, builtin_instance_nearest, {px, py, object});
    const int32_t id = Target(instance);
    const GameValue d = CallBuiltin(self, other, builtin_point_distance, {px, py, BuiltinOf(id, builtin_x), BuiltinOf(id, builtin_y)});
    if (CompareConstant(nearest, kNoone) == 0 || Compare(d, best) < 0) {
      nearest = instance;
      best = d;
    }
  }
  trace.Line(3);
  result.Assign(&*nearest);
  return result;
}
