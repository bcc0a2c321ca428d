// What the crafting screen's tests share: the base map without its squad, a survivor prepared by
// the test and the crafting menu opened for it; the pointer put on a point of a list; a press
// there; and a log of the sounds asked for with their tags.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/game/effects_test_support.h"
#include "tests/game/map_objects_test_support.h"
#include "tests/game/upgrade_test_support.h"

namespace crafting_test {

using namespace upgrade_test;

constexpr double kComponents = 5, kWood = 4, kAntibiotics = 3;
constexpr double kWhite = 16777215, kRed = 255, kGrey = 8421504;

// The base map, its squad taken away and the hints marked seen.
inline bool EnterBase(GameHarness& h) {
  if (!map_objects_test::EnterMap(h, res::r_map_base)) return false;
  game_test::MarkHintsSeen(h);
  Clear(h, res::abs_survivor);
  h.Step();
  return true;
}

// A survivor of the class, prepared by the test before the screen is built for it, then the menu
// opened (the crafting one unless told). Every resource starts at 0.
inline CInstance* OpenFor(GameHarness& h, int object, const std::function<void(CInstance*)>& prepare = {}, double menu = 1) {
  CInstance* s = h.Create(object, kX, kY);
  if (!s) return nullptr;
  for (int r = 0; r < 6; ++r) SetResource(h, r, 0);
  if (prepare) prepare(s);
  Open(h, s, menu);
  return s;
}

// The view's corner, where the overlay stands.
inline std::pair<double, double> ViewCorner(GameHarness& h) {
  CInstance* session = h.Instances(res::obj_session_survival)[0];
  return {effects_test::Get(h, session, "view_xview", 0), effects_test::Get(h, session, "view_yview", 0)};
}

// The pointer on (dx, dy) from the instance, or the nearest room point the window shows; the
// step after sees it. Gives the offset reached.
inline std::pair<double, double> Point(GameHarness& h, CInstance* at, double dx, double dy) {
  const auto reached = h.MoveMouse(int(at->x + dx), int(at->y + dy));
  h.Step();
  return {reached.first - at->x, reached.second - at->y};
}

// A left press where the pointer is, seen by the next step's draw-end pass.
inline void Press(GameHarness& h) {
  h.Click();
  h.Step();
}

// The anvil and select sounds asked for while it lives, with the tag each gave (the sound script
// stands aside).
class TaggedSounds {
 public:
  TaggedSounds() : standIn_("rwl_Script_play_sound", &Record) { played().clear(); }
  struct Played {
    double sound;
    std::string tag;
    bool operator==(const Played&) const = default;
  };
  static std::vector<Played>& played() {
    static std::vector<Played> sounds;
    return sounds;
  }
  bool Found() const { return standIn_.Found(); }

 private:
  // Only the screens' own sounds: the squad's reloads and steps are no concern here.
  static Value& Record(CInstance*, CInstance*, Value& result, int argc, Value** args) {
    const double sound = argc > 0 ? Value_ToReal(args[0]) : -1;
    if (sound != res::snd_anvil && sound != res::snd_select) return result;
    played().push_back({argc > 0 ? Value_ToReal(args[0]) : -1, argc > 2 ? Text(GameValue::CopyOf(*args[2])) : ""});
    return result;
  }
  game_test::HandlerStandIn standIn_;
};

inline std::ostream& operator<<(std::ostream& out, const TaggedSounds::Played& p) {
  return out << "{" << p.sound << ", \"" << p.tag << "\"}";
}

// A lock of the survivor's tables, set through its catalogue script.
inline void SetLock(GameHarness& h, int script, CInstance* s, std::vector<GameValue> place, double locked) {
  std::vector<GameValue> args = {double(s->id)};
  args.insert(args.end(), place.begin(), place.end());
  args.push_back(locked);
  h.Call(script, args);
}

// The price the catalogue gives a mod, in components.
inline double ModPrice(GameHarness& h, double mod) {
  const GameValue t = h.Call(res::get_price_type_by_unique_id, {mod});
  return Real(h.Call(res::price_get, {Element(t, 0), Element(t, 1)}));
}

}  // namespace crafting_test
