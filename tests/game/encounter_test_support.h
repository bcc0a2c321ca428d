// What the campaign hub's tests share: the sprites drawn (with their frames, places and sizes),
// random draws answered from a script, the encounter screen entered from the menu with a campaign
// written by the test, and squad records made by the test.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/draw_log.h"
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
// draw_sprite_stretched while it lives, from the draw-call log.
class SpriteLog {
 public:
  void Clear() { log_.Clear(); }
  std::vector<DrawnSprite> Sprites() const {
    std::vector<DrawnSprite> sprites;
    for (const game_test::DrawCall& c : log_.All()) {
      if (c.function.rfind("draw_sprite", 0) != 0 || c.args.size() < 2) continue;
      DrawnSprite d{c.function, int(c.Number(0)), c.Number(1), {}};
      for (size_t i = 2; i < c.args.size(); ++i) d.rest.push_back(c.Number(i));
      sprites.push_back(d);
    }
    return sprites;
  }
  // The drawings of one sprite.
  std::vector<DrawnSprite> Of(int sprite) const {
    std::vector<DrawnSprite> found;
    for (const DrawnSprite& d : Sprites())
      if (d.sprite == sprite) found.push_back(d);
    return found;
  }

 private:
  game_test::DrawLog log_;
};

// random and irandom_range answered from queues while it lives; an empty queue lets the game's
// own generator answer.
class ScriptedRandom {
 public:
  ScriptedRandom() { Clear(); }
  ScriptedRandom(const ScriptedRandom&) = delete;
  ScriptedRandom& operator=(const ScriptedRandom&) = delete;

  void Reals(std::initializer_list<double> values) { Queue(0).insert(Queue(0).end(), values); }
  void Wholes(std::initializer_list<double> values) { Queue(1).insert(Queue(1).end(), values); }
  // What was not drawn.
  size_t Left() const { return Queue(0).size() + Queue(1).size(); }
  void Clear() {
    Queue(0).clear();
    Queue(1).clear();
  }

 private:
  static std::deque<double>& Queue(int hook) {
    static std::deque<double> queues[2];
    return queues[hook];
  }
  static std::vector<game_test::BuiltinHook>& Hooks() {
    static std::vector<game_test::BuiltinHook> hooks = {{"random", &Answer<0>}, {"irandom_range", &Answer<1>}};
    return hooks;
  }
  template <int kHook>
  static void Answer(Value& result, CInstance* self, CInstance* other, int argc, Value* args) {
    std::deque<double>& queue = Queue(kHook);
    if (queue.empty()) {
      Hooks()[kHook].original(result, self, other, argc, args);
      return;
    }
    result = Value::MakeReal(queue.front());
    queue.pop_front();
  }
  game_test::BuiltinHooks hooks_{Hooks()};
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
