// Experience, levels and skill points. The experience needed to leave level L is
// 100 L + 5 L^2; experience stops one point short of leaving level 21, so a survivor holds at
// most 20 skill points, one per level above the first. A level-up marks the survivor, shows the
// new level over it, starts its white flash and tells the tutorial.
#include <cmath>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(min);
GAME_BUILTIN(irandom);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kTopLevel = 21;
// The floating marker's kind that shows a new level.
constexpr double kLevelUpMarker = 9;
// The experience of each award kind: a kill, a loot, a finished interaction, a crafted item.
constexpr double kAwards[] = {12.5, 2.5, 7.5, 17.5};
constexpr int kSkills = 6;

// Within the runtime's margin.
constexpr double kMargin = 1e-10;

double Need(double level) { return 100 * level + 5 * level * level; }

// The level of an experience: one past the last level whose need it reaches (0 for a negative
// experience). Counting levels up one by one from 0 gives the same; the count starts from the
// root of the need's quadratic instead, so that a huge experience answers at once.
double LevelOf(double e) {
  if (!(Need(0) <= e + kMargin)) return 0;  // a negative experience, or no number
  double level = std::floor((std::sqrt(10000 + 20 * e) - 100) / 10) + 1;
  // The root may be off by one either way in floating point; a few exact steps settle it.
  for (int i = 0; i < 4 && level > 1 && !(Need(level - 1) <= e + kMargin); ++i) level -= 1;
  for (int i = 0; i < 4 && Need(level) <= e + kMargin; ++i) level += 1;
  return level;
}

}  // namespace

// (L): the experience at which level L + 1 begins.
GAME_SCRIPT(level_get_experience) {
  trace.Line(1);
  result.SetReal(Need(Number(Argument(argc, args, 0))));
  return result;
}

// (experience): the level it gives.
GAME_SCRIPT(survivor_get_level) {
  trace.Line(1);
  result.SetReal(LevelOf(Number(Argument(argc, args, 0))));
  return result;
}

// (survivor, amount): several levels gained at once make one level-up, to the last of them.
GAME_SCRIPT(survivor_add_experience) {
  const int32_t s = Target(Argument(argc, args, 0));
  trace.Line(1);
  SetSlotOf(s, var::experience, Number(SlotOf(s, var::experience)) + Number(Argument(argc, args, 1)));
  trace.Line(2);
  SetSlotOf(s, var::experience, CallBuiltin(self, other, builtin_min, {SlotOf(s, var::experience), Need(kTopLevel) - 1}));
  trace.Line(3);
  const GameValue level = CallScript(self, other, res::survivor_get_level, {SlotOf(s, var::experience)});
  trace.Line(4);
  if (Compare(level, SlotOf(s, var::level)) <= 0) return result;
  SetSlotOf(s, var::level, level);
  SetSlotOf(s, var::level_up_alert, 1);
  trace.Line(5);
  const double flyX = Number(BuiltinOf(s, builtin_x)) + Number(CallBuiltin(self, other, builtin_irandom, {40})) - 20;
  CallScript(self, other, res::new_fly, {flyX, Number(BuiltinOf(s, builtin_y)) - 30, kLevelUpMarker, level});
  trace.Line(6);
  SetSlotOf(s, var::flash_alpha, 1);
  SetSlotOf(s, var::flash, 1);
  trace.Line(7);
  CallScript(self, other, res::e_level_up, {s});
  return result;
}

// (survivor, kind): the award of the kind; a kill also says so on the console.
GAME_SCRIPT(survivor_gain_experience) {
  const GameValue survivor = Argument(argc, args, 0), kind = Argument(argc, args, 1);
  trace.Line(1);
  for (size_t k = 0; k < std::size(kAwards); ++k) {
    if (CompareConstant(kind, double(k)) != 0) continue;
    CallScript(self, other, res::survivor_add_experience, {survivor, kAwards[k]});
    if (k == 0) CallBuiltin(self, other, builtin_show_debug_message, {"Gained experience"});
  }
  return result;
}

// (survivor): the general skills [0..5] of `attribute` and the class skills [6..11] of
// `attribute_bonus`.
GAME_SCRIPT(survivor_skill_points_spent) {
  const int32_t s = Target(Argument(argc, args, 0));
  trace.Line(1);
  const GameValue general = SlotOf(s, var::attribute), classSkills = SlotOf(s, var::attribute_bonus);
  double spent = 0;
  for (int i = 0; i < kSkills; ++i) spent += Number(Element(general, i)) + Number(Element(classSkills, kSkills + i));
  result.SetReal(spent);
  return result;
}

// (survivor): what the levels gave less what was spent; negative when more was spent.
GAME_SCRIPT(survivor_remaining_skill_points) {
  const GameValue survivor = Argument(argc, args, 0);
  trace.Line(1);
  const GameValue spent = CallScript(self, other, res::survivor_skill_points_spent, {survivor});
  result.SetReal(Number(SlotOf(Target(survivor), var::level)) - 1 - Number(spent));
  return result;
}

// Nothing calls it.
GAME_SCRIPT(make_lvl) {
  trace.Line(1);
  result.SetReal(1);
  return result;
}
