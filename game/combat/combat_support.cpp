// What the bullet and the explosions share.
#include "game/combat/combat_support.h"

namespace combat {

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(object_is_ancestor);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(object_index);

}  // namespace

// Reads the builtin object_index variable of the instance that the value targets.
GameValue ObjectOf(const GameValue& instance) { return BuiltinOf(Target(instance), builtin_object_index); }

bool Descends(CInstance* self, CInstance* other, const GameValue& object, int parent) {
  return Truth(CallBuiltin(self, other, builtin_object_is_ancestor, {object, parent}));
}

bool Exists(CInstance* self, CInstance* other, const GameValue& instance) {
  // Noone is tested first, so it never reaches instance_exists and yields false.
  return !IsNoone(instance) && Truth(CallBuiltin(self, other, builtin_instance_exists, {instance}));
}

void Say(CInstance* self, CInstance* other, const std::string& line) {
  // The line goes to the builtin as a C string, which lives as long as the caller's string.
  CallBuiltin(self, other, builtin_show_debug_message, {line.c_str()});
}

}  // namespace combat
