// The helpers the zombies' code shares (see zombie_support.h).
#include "game/zombies/zombie_support.h"

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(object_is_ancestor);
GAME_BUILTIN(choose);
GAME_BUILTIN(random);
GAME_BUILTIN(irandom);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(room_speed);

}  // namespace

namespace zombies {

// Noone is ruled out by comparing with kNoone before anything else, so it answers false without a
// call to instance_exists; for any other value, the built-in's answer is turned into a bool by
// Truth.
bool Exists(CInstance* self, CInstance* other, const GameValue& instance) {
  return CompareConstant(instance, kNoone) != 0 && Truth(CallBuiltin(self, other, builtin_instance_exists, {instance}));
}

bool Descends(CInstance* self, CInstance* other, const GameValue& object, int parent) {
  // Asks object_is_ancestor through the calling instance, so an object that is parent itself is
  // not counted here.
  return Truth(CallBuiltin(self, other, builtin_object_is_ancestor, {object, parent}));
}

bool IsOrDescends(CInstance* self, CInstance* other, const GameValue& object, int parent) {
  // An exact match with parent answers true at once, and only other objects go on to the ancestry
  // call. This is how the parent itself counts, which Descends alone would not allow.
  return CompareConstant(object, parent) == 0 || Descends(self, other, object, parent);
}

// Each getter reads a built-in variable of the given instance and turns it into a double with
// Number, so callers compare plain numbers with resource indexes.
double X(CInstance* self) { return Number(GetBuiltin(self, builtin_x)); }
double Y(CInstance* self) { return Number(GetBuiltin(self, builtin_y)); }
double ObjectIndex(CInstance* self) { return Number(GetBuiltin(self, builtin_object_index)); }
double RoomSpeed(CInstance* self) { return Number(GetBuiltin(self, builtin_room_speed)); }

// The call returns whatever instance_create answers, with no check on it, so the caller gets that
// value back as it is.
GameValue Create(CInstance* self, CInstance* other, double x, double y, int object) {
  return CallBuiltin(self, other, builtin_instance_create, {x, y, object});
}

GameValue Choose(CInstance* self, CInstance* other, std::initializer_list<GameValue> values) {
  return CallBuiltin(self, other, builtin_choose, values);
}

// Both pass n to the built-in unchanged and convert the answer with Number. Any clamping or
// rounding of n is left to the game's own random and irandom.
double Random(CInstance* self, CInstance* other, double n) { return Number(CallBuiltin(self, other, builtin_random, {n})); }
double IRandom(CInstance* self, CInstance* other, double n) { return Number(CallBuiltin(self, other, builtin_irandom, {n})); }

}  // namespace zombies
