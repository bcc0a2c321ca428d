// The tag numbers still free in a class: soldiers have tags 0 to 3, medics and engineers 0 and 1;
// a tag is taken by a survivor of the room, or by an encounter record standing for one. A tag
// outside the class's numbers takes none of them.
#include <vector>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN_VAR(object_index);

// The tags of the class: none for an object that is no squad class.
std::vector<double> Candidates(const GameValue& classObject) {
  if (CompareConstant(classObject, res::obj_soldier) == 0) return {0, 1, 2, 3};
  if (CompareConstant(classObject, res::obj_medic) == 0 || CompareConstant(classObject, res::obj_engineer) == 0) return {0, 1};
  return {};
}

// The class's candidates less the tag_number of every instance of `holders` whose class (its
// object, or the variable `classSlot`) is the class: an array ascending, or the real 0 when none
// is left.
Value& FreeTags(CInstance* self, CInstance* other, Value& result, const GameValue& classObject, int holders,
                int classSlot) {
  std::vector<double> free = Candidates(classObject);
  const GameValue count = CallBuiltin(self, other, builtin_instance_number, {holders});
  for (int i = 0; Compare(GameValue(i), count) < 0; ++i) {
    const int32_t holder = Target(CallBuiltin(self, other, builtin_instance_find, {holders, i}));
    const GameValue itsClass = classSlot < 0 ? BuiltinOf(holder, builtin_object_index) : SlotOf(holder, classSlot);
    if (Compare(itsClass, classObject) != 0) continue;
    const GameValue tag = SlotOf(holder, var::tag_number);
    std::erase_if(free, [&](double t) { return CompareConstant(tag, t) == 0; });
  }
  if (free.empty()) {
    result.SetReal(0);
    return result;
  }
  GameValue tags;
  for (size_t k = 0; k < free.size(); ++k) {
    Value t = Value::MakeReal(free[k]);
    Value_SetArrayElement(&*tags, &t, int32_t(k));
  }
  result.Assign(&*tags);
  return result;
}

}  // namespace

// (class object): over the live survivors of the room.
GAME_SCRIPT(survivors_get_available_tags) {
  trace.Line(1);
  return FreeTags(self, other, result, Argument(argc, args, 0), res::abs_survivor, -1);
}

// (class object): over the encounter screen's survivor records, by the class each stands for.
GAME_SCRIPT(encn_get_available_tags) {
  trace.Line(1);
  return FreeTags(self, other, result, Argument(argc, args, 0), res::obj_enc_survivor_info, var::type);
}
