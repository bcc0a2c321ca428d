// What the zombies' tests share: a zombie made and held where it stands (no plan, no walk), the
// ids a list holds, the hints and achievements asked for, and the debug switch.
#pragma once

#include <vector>

#include "tests/game/survivor_test_support.h"

namespace zombie_test {

using namespace survivor_test;

// Open ground east of the squad's room on r_map_test, clear of the killer zones.
constexpr double kX = 858, kY = 154;

// The entries of a ds_list as reals, read in one turn of the game's thread (a wave's queue holds
// tens of thousands).
inline std::vector<double> ListOf(GameHarness& h, const GameValue& list) {
  std::vector<double> out;
  h.OnGameThread([&] {
    const double n = Real(BuiltinHere("ds_list_size", {list}));
    for (double i = 0; i < n; ++i) out.push_back(Real(BuiltinHere("ds_list_find_value", {list, i})));
  });
  return out;
}

// The kinds the spawn queue holds: the objects a wave or the pad asks for.
constexpr double kZombie = 137, kArmor = 138, kFat = 139, kMutation = 140, kRusher = 141;

// The spawn queue's entries, and the queue set to the given ones.
inline std::vector<double> Queue(GameHarness& h) { return ListOf(h, h.Global(var::spawn_list)); }

inline void SetQueue(GameHarness& h, const std::vector<double>& entries) {
  const GameValue queue = h.Global(var::spawn_list);
  h.OnGameThread([&] {
    BuiltinHere("ds_list_clear", {queue});
    for (double e : entries) BuiltinHere("ds_list_add", {queue, e});
  });
}

// The ids of an object's live instances, in the engine's order (instance_find: the destroyed ones
// are gone at once).
inline std::vector<double> Ids(GameHarness& h, int object) {
  std::vector<double> out;
  h.OnGameThread([&] {
    const double n = Real(BuiltinHere("instance_number", {object}));
    for (double i = 0; i < n; ++i) out.push_back(Real(BuiltinHere("instance_find", {object, i})));
  });
  return out;
}

// The instance of an id.
inline CInstance* InstanceOf(GameHarness& h, double id, int object) {
  for (CInstance* i : h.Instances(object))
    if (i->id == id) return i;
  return nullptr;
}

inline bool ListExists(GameHarness& h, const GameValue& list) { return Real(Builtin(h, "ds_exists", {list, 2})) > 0.5; }

// A zombie of the object at (x, y) that stands where it is: no plan waiting and nothing to walk.
inline CInstance* StandingZombie(GameHarness& h, int object, double x, double y) {
  CInstance* z = h.Create(object, x, y);
  if (!z) return z;
  h.SetVar(z, var::new_target, 0);
  h.SetVar(z, var::can_move, 0);
  h.SetVar(z, var::target, -4);
  return z;
}

// The tutorial hints asked for while it lives.
class HintLog {
 public:
  HintLog() : standIn_("rwl_Script_tutorial_event", &Record) { hints().clear(); }
  static std::vector<int>& hints() {
    static std::vector<int> asked;
    return asked;
  }

 private:
  static Value& Record(CInstance*, CInstance*, Value& result, int argc, Value** args) {
    if (argc > 0) hints().push_back(int(Value_ToReal(args[0])));
    return result;
  }
  HandlerStandIn standIn_;
};

// The stored count of an achievement.
inline double Achievement(GameHarness& h, int n) { return Real(h.Call(res::achievement, {double(n)})); }

}  // namespace zombie_test
