// What the campaign hub's tests share: the sprites drawn (with their frames, places and sizes),
// random draws answered from a script, the encounter screen entered from the menu with a campaign
// written by the test, and squad records made by the test.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/game/save_files.h"

namespace encounter_test {

using game_test::Str;
using game_test::Text;

inline double Real(const GameValue& v) { return Value_ToReal(&*v); }

// One sprite as it was drawn: the call, the sprite, the frame and the rest of the arguments.
struct DrawnSprite {
  std::string call;
  int sprite;
  double frame;
  std::vector<double> rest;  // the call's arguments after the frame
};

// The sprites drawn through draw_sprite, draw_sprite_ext, draw_sprite_part and
// draw_sprite_stretched while it lives, each drawn as well.
class SpriteLog {
 public:
  SpriteLog() {
    Drawn().clear();
    for (Hook& hook : Hooks()) {
      int32_t index = -1;
      if (!Function_Find(hook.name, &index)) continue;
      const BuiltinFunction* entry = nullptr;
      int32_t count = 0, flag = 0;
      Function_GetInfo(index, &entry, &hook.original, &count, &flag);
      Function_Replace(hook.name, hook.recorder);
    }
  }
  ~SpriteLog() {
    for (Hook& hook : Hooks())
      if (hook.original) Function_Replace(hook.name, hook.original);
  }
  SpriteLog(const SpriteLog&) = delete;
  SpriteLog& operator=(const SpriteLog&) = delete;

  void Clear() { Drawn().clear(); }
  const std::vector<DrawnSprite>& Sprites() const { return Drawn(); }
  // The drawings of one sprite.
  std::vector<DrawnSprite> Of(int sprite) const {
    std::vector<DrawnSprite> found;
    for (const DrawnSprite& d : Drawn())
      if (d.sprite == sprite) found.push_back(d);
    return found;
  }

 private:
  struct Hook {
    const char* name;
    BuiltinHandler recorder;
    BuiltinHandler original = nullptr;
  };
  static std::vector<DrawnSprite>& Drawn() {
    static std::vector<DrawnSprite> drawn;
    return drawn;
  }
  static std::vector<Hook>& Hooks() {
    static std::vector<Hook> hooks = {{"draw_sprite", &Plain},
                                      {"draw_sprite_ext", &Extended},
                                      {"draw_sprite_part", &Part},
                                      {"draw_sprite_stretched", &Stretched}};
    return hooks;
  }
  static void Note(const char* call, int argc, Value* args) {
    if (argc < 2) return;
    DrawnSprite d{call, int(Value_ToReal(&args[0])), Value_ToReal(&args[1]), {}};
    for (int i = 2; i < argc; ++i) d.rest.push_back(Value_ToReal(&args[i]));
    Drawn().push_back(d);
  }
  static void Call(int hook, const char* call, Value& result, CInstance* self, CInstance* other, int argc, Value* args) {
    Note(call, argc, args);
    Hooks()[hook].original(result, self, other, argc, args);
  }
  static void Plain(Value& r, CInstance* s, CInstance* o, int argc, Value* args) { Call(0, "draw_sprite", r, s, o, argc, args); }
  static void Extended(Value& r, CInstance* s, CInstance* o, int argc, Value* args) { Call(1, "draw_sprite_ext", r, s, o, argc, args); }
  static void Part(Value& r, CInstance* s, CInstance* o, int argc, Value* args) { Call(2, "draw_sprite_part", r, s, o, argc, args); }
  static void Stretched(Value& r, CInstance* s, CInstance* o, int argc, Value* args) {
    Call(3, "draw_sprite_stretched", r, s, o, argc, args);
  }
};

// random and irandom_range answered from queues while it lives; an empty queue lets the game's
// own generator answer.
class ScriptedRandom {
 public:
  ScriptedRandom() {
    Reals().clear();
    Wholes().clear();
    Hook("random", &random_, &Random);
    Hook("irandom_range", &irandomRange_, &IrandomRange);
  }
  ~ScriptedRandom() {
    if (random_) Function_Replace("random", random_);
    if (irandomRange_) Function_Replace("irandom_range", irandomRange_);
  }
  ScriptedRandom(const ScriptedRandom&) = delete;
  ScriptedRandom& operator=(const ScriptedRandom&) = delete;

  void Reals(std::initializer_list<double> values) { Reals().insert(Reals().end(), values); }
  void Wholes(std::initializer_list<double> values) { Wholes().insert(Wholes().end(), values); }
  // What was not drawn.
  size_t Left() const { return Reals().size() + Wholes().size(); }
  void Clear() {
    Reals().clear();
    Wholes().clear();
  }

 private:
  static std::deque<double>& Reals() {
    static std::deque<double> values;
    return values;
  }
  static std::deque<double>& Wholes() {
    static std::deque<double> values;
    return values;
  }
  static void Hook(const char* name, BuiltinHandler* original, BuiltinHandler recorder) {
    int32_t index = -1;
    if (!Function_Find(name, &index)) return;
    const BuiltinFunction* entry = nullptr;
    int32_t count = 0, flag = 0;
    Function_GetInfo(index, &entry, original, &count, &flag);
    Function_Replace(name, recorder);
  }
  static void Answer(std::deque<double>& queue, BuiltinHandler original, Value& result, CInstance* self, CInstance* other, int argc,
                     Value* args) {
    if (queue.empty()) {
      original(result, self, other, argc, args);
      return;
    }
    result = Value::MakeReal(queue.front());
    queue.pop_front();
  }
  static void Random(Value& r, CInstance* s, CInstance* o, int argc, Value* args) { Answer(Reals(), random_, r, s, o, argc, args); }
  static void IrandomRange(Value& r, CInstance* s, CInstance* o, int argc, Value* args) {
    Answer(Wholes(), irandomRange_, r, s, o, argc, args);
  }
  static inline BuiltinHandler random_ = nullptr, irandomRange_ = nullptr;
};

// One squad record as a test writes it to "survivors.ini".
struct UnitEntry {
  std::string name;
  double tag;
};

// Writes "game_state.ini" (resources, day and the objectives given) and "survivors.ini" (one
// section per entry, name, tag and the extra keys) through the game's own store.
inline void WriteCampaign(GameHarness& h, const std::vector<double>& resources, double day, const std::vector<double>& tasks,
                          const std::vector<UnitEntry>& units,
                          const std::map<std::string, GameHarness::IniValue>& extraSquadKeys = {}) {
  const char* const resourceKeys[] = {"bullet", "shell", "rocket", "health", "wood", "components"};
  const char* const endingKeys[] = {"vaccine", "escape_city", "find_cure", "medic", "find_cause", "engineer", "hospital_light"};
  h.Call(res::ini_open_with_erase, {Str("game_state.ini")});
  for (size_t i = 0; i < resources.size() && i < 6; ++i)
    h.Call(res::ini_write_real_secure, {Str("resources"), Str(resourceKeys[i]), resources[i]});
  h.Call(res::ini_write_real_secure, {Str("game"), Str("day"), day});
  for (size_t i = 0; i < tasks.size() && i < 7; ++i) h.Call(res::ini_write_real_secure, {Str("endings"), Str(endingKeys[i]), tasks[i]});
  h.Call(res::ini_close_secure);
  h.Call(res::ini_open_with_erase, {Str("survivors.ini")});
  for (size_t n = 0; n < units.size(); ++n) {
    const std::string section = "unit_" + std::to_string(n);
    h.Call(res::ini_write_string_secure, {Str(section), Str("name"), Str(units[n].name)});
    h.Call(res::ini_write_real_secure, {Str(section), Str("tag_number"), units[n].tag});
    h.Call(res::ini_write_real_secure, {Str(section), Str("level"), 1});
    h.Call(res::ini_write_real_secure, {Str(section), Str("experience"), 0});
  }
  for (const auto& [key, value] : extraSquadKeys) {
    // "unit_n/key"
    const size_t slash = key.find('/');
    if (std::holds_alternative<double>(value))
      h.Call(res::ini_write_real_secure, {Str(key.substr(0, slash)), Str(key.substr(slash + 1)), std::get<double>(value)});
    else
      h.Call(res::ini_write_string_secure, {Str(key.substr(0, slash)), Str(key.substr(slash + 1)), Str(std::get<std::string>(value))});
  }
  h.Call(res::ini_close_secure);
}

// From the start-up room to the main menu, where the node table is made.
inline bool ReachMenu(GameHarness& h) {
  h.Click(640, 344);
  return h.RunUntil([&] { return h.Room() == res::r_menu; }, 5);
}

// Enters the encounter screen afresh (from the menu, so that its Create runs again) and gives it.
inline CInstance* EnterEncounters(GameHarness& h) {
  if (h.Room() == res::r_encounters && !h.GotoRoom(res::r_menu)) return nullptr;
  if (!h.GotoRoom(res::r_encounters)) return nullptr;
  h.Step();
  const std::vector<CInstance*> screens = h.Instances(res::obj_encounters);
  return screens.size() == 1 ? screens[0] : nullptr;
}

// The offer of the screen: its three entries, -1 for an undefined one.
inline std::vector<double> Offer(GameHarness& h, CInstance* screen) {
  std::vector<double> ids;
  GameValue list = h.Var(screen, var::list);
  for (int i = 0; i < 3; ++i) {
    GameValue v;
    const bool got = Value_GetArrayElement(&*v, &*list, i) && (v->Is(ValueKind::Real) || v->Is(ValueKind::Int32));
    ids.push_back(got ? Value_ToReal(&*v) : -1);
  }
  return ids;
}

}  // namespace encounter_test
