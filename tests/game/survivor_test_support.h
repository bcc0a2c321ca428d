// What the squad members' tests share beyond the grid's helpers: a statistic of a survivor's
// weapon map (read and written), clearing an object's instances, counting bubbles of a text, the
// interface's cursor as the tests set it, and stand-ins that record the sounds played and answer
// chosen weapon modifiers.
#pragma once

#include <string>
#include <vector>

#include "tests/game/grid_test_support.h"

namespace survivor_test {

using namespace grid_test;

// The number the survivor's weapon-info map holds under key.
inline double WeaponStat(GameHarness& h, CInstance* survivor, const char* key) {
  return Real(Builtin(h, "ds_map_find_value", {h.Var(survivor, var::weapon_info), Str(key)}));
}
inline void SetWeaponStat(GameHarness& h, CInstance* survivor, const char* key, double value) {
  Builtin(h, "ds_map_replace", {h.Var(survivor, var::weapon_info), Str(key), value});
}

// Destroys every instance of an object (the lists drop them after the next step).
inline void Clear(GameHarness& h, int object) {
  for (CInstance* i : h.Instances(object)) Builtin(h, "instance_destroy", {}, i);
}

// The speech bubbles showing a text row.
inline int Bubbles(GameHarness& h, double text) {
  int n = 0;
  for (CInstance* b : h.Instances(res::obj_bubble)) n += BubbleRow(h, b) == text;
  return n;
}

// The mission interface's controller, made when the room has none, with the cursor over target at
// (x, y) showing kind.
inline CInstance* Interface(GameHarness& h) {
  std::vector<CInstance*> found = h.Instances(res::obj_interface_controller);
  return found.empty() ? h.Create(res::obj_interface_controller, 0, 0) : found[0];
}
inline void SetCursor(GameHarness& h, double kind, double target, double x, double y) {
  CInstance* ui = Interface(h);
  h.SetVar(ui, var::cursor_type, kind);
  h.SetVar(ui, var::cursor_target, target);
  h.SetVar(ui, var::cursor_x, x);
  h.SetVar(ui, var::cursor_y, y);
}
// While it lives the hover state stays as the test sets it: the controller's begin step, which
// would work it out from the mouse, stands aside (and with it the highlights' fade). Take it
// before entering the map: an event's handler is looked up once, when it first runs.
class HeldCursor {
 public:
  HeldCursor() : standIn_("rwl_Object_obj_interface_controller_Step_1", [](CInstance*, CInstance*) {}) {}
  bool Found() const { return standIn_.Found(); }

 private:
  HandlerStandIn standIn_;
};
inline void Select(GameHarness& h, CInstance* survivor) { h.SetVar(Interface(h), var::soldier_selected, double(survivor->id)); }
inline double Resource(GameHarness& h, int index) { return Real(h.Call(res::interface_get_resource, {double(index)})); }
inline void SetResource(GameHarness& h, int index, double amount) { h.Call(res::interface_set_resource, {double(index), amount}); }

// The sounds the game asked to play while it lives (the sound script stands aside).
class SoundLog {
 public:
  SoundLog() : standIn_("rwl_Script_play_sound", &Record) { played().clear(); }
  static std::vector<int>& played() {
    static std::vector<int> sounds;
    return sounds;
  }
  // How many of the sounds played since the last Clear were this one.
  static int Count(int sound) {
    int n = 0;
    for (int s : played()) n += s == sound;
    return n;
  }

 private:
  static Value& Record(CInstance*, CInstance*, Value& result, int argc, Value** args) {
    if (argc > 0) played().push_back(int(Value_ToReal(args[0])));
    return result;
  }
  HandlerStandIn standIn_;
};

// The weapon modifiers every survivor gets while it lives: extra pellets, accuracy, critical
// chance, fire interval, damage, range, piercing, poison, stun, extra rocket.
class Modifiers {
 public:
  explicit Modifiers(std::vector<double> values) : standIn_("rwl_Script_mod_extra", &Answer) { current() = std::move(values); }
  static std::vector<double>& current() {
    static std::vector<double> values;
    return values;
  }

 private:
  static Value& Answer(CInstance*, CInstance*, Value& result, int, Value**) {
    GameValue array;
    for (size_t i = 0; i < current().size(); ++i) VariableRef(&*array).SetElement(int32_t(i), current()[i]);
    result.Assign(&*array);
    return result;
  }
  HandlerStandIn standIn_;
};
inline const std::vector<double> kBaseModifiers = {0, 1, 0, 1, 1, 1, 0, 0, 0, 0};

}  // namespace survivor_test
