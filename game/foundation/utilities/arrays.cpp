// Arrays built from arguments and grown in place, texts joined from values, and tuples handed to
// another instance together with one of its user events.
#include <string>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(array_length_1d);
GAME_BUILTIN(array_set);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(event_user);

}  // namespace

// No arguments give undefined, not an empty array.
GAME_SCRIPT(array_create) {
  trace.Line(1);
  GameValue made;
  for (int i = 0; i < argc; ++i) Value_SetArrayElement(&*made, args[i], i);
  trace.Line(2);
  result.Assign(&*made);
  return result;
}

// The last value goes first, so the shared array grows once to its final length; every variable
// that refers to it sees the new elements.
GAME_SCRIPT(array_add) {
  const GameValue array = Argument(argc, args, 0);
  trace.Line(1);
  const double start = Value_ToReal(&*CallBuiltin(self, other, builtin_array_length_1d, {array})) - 1;
  trace.Line(2);
  for (int i = argc - 1; i >= 1; --i) CallBuiltin(self, other, builtin_array_set, {array, start + i, GameValue::CopyOf(*args[i])});
  return result;
}

GAME_SCRIPT(string_build) {
  trace.Line(1);
  std::string text;
  for (int i = 0; i < argc; ++i) text += String(*args[i]);
  trace.Line(2);
  Value_SetString(&result, text.c_str());
  return result;
}

// The values reach the target's tuple before its user event runs; elements past them keep what
// earlier calls wrote.
GAME_SCRIPT(tuple_new) {
  const GameValue target = Argument(argc, args, 0);
  const GameValue event = Argument(argc, args, 1);
  trace.Line(1);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {target}))) return result;
  trace.Line(2);
  for (int i = 2; i < argc; ++i) SetSlotOf(Target(target), var::tuple, GameValue::CopyOf(*args[i]), i - 2);
  trace.Line(3);
  WithLoop(self, other, Target(target), [&] { CallBuiltin(self, other, builtin_event_user, {event}); });
  return result;
}
