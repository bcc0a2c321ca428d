// The campaign's encounter nodes: every place, fight and event the encounter screen can offer, with
// the visits it waits before it is offered, the wait after it was chosen, its action script, its
// kind (0 a place to search, 1 a fight or rescue, 2 an event) and its card's title and text.
#include <iterator>

#include "game/foundation/game_support.h"

namespace {

struct Node {
  int delay, reofferDelay, kind;
  const char* title;
  const char* text;
};

// In node id order, 0 to 25; "rotters" are the zombies.
constexpr Node kNodes[] = {
    {5, 2, 0, "Search Hospital",
     "You found yourself near the hospital building, do you want to investigate it? You may find some antibiotics and "
     "medical equipment"},
    {5, 2, 0, "Search Police Station",
     "You are near police station building, do you want to search the building? You may find some ammunition"},
    {10, 2, 0, "Search Tec Lab",
     "You are near the Tec Lab building, they have advance research equipment. If there is a place where to start "
     "looking for a vaccine this is it!"},
    {5, 2, 0, "Search Shelter", "You see an abandon shelter by other survivors. Do you want to investigate it?"},
    {10, 2, 0, "Search WorkShop", "You see a car inside the workshop. It's a bit battered, but may still start..."},
    {10, 2, 0, "Search Chemical Plant",
     "This place if full of chemicals, exposer to virus greater. Proceed with caution."},
    {5, 5, 1, "Attack the Raiders",
     "You see a band of raiders who barricaded themself in a bar. Do you wish to attack them and try to steal their "
     "loot?"},
    {100, 5, 1, "Help me!", "You see a lonley survivor being chased from rotters. Do you want to help him out?"},
    {10, 5, 1, "Help us!",
     "You see a helicopter landing and a group of survivors heading for it but in their way the rotters cut them off. "
     "Do you want to help them?"},
    {5, 5, 2, "Craft", "You see a crafting table near by, do you wish to use it and craft better equipment?"},
    {5, 5, 2, "Computer Terminal", "You see a working computer terminal near by, use it to save game"},
    {5, 5, 2, "Medic join team",
     "You encounter a wounded medic, if you use 25 antibiotics you can heal him and he will join your team"},
    {5, 5, 2, "Soldier join team",
     "You encounter a wounded soldier, if you use 75 antibiotics you can heal him and he will join your team"},
    {5, 5, 2, "Engineer join team",
     "You encounter a wounded engineer, if you use 50 antibiotics you can heal him and he will join your team"},
    {5, 5, 2, "Heal Squad", "You encounter a doctor, he agrees to heal your survivors for 100 pistol bullets"},
    {100, 5, 2, "Trade", "A trader runs towards you \"Hey man I got something for you, if you have something for me\""},
    {0, 5, 2, "Suicide", "You don't see a way out of city and commit suicide. GAME OVER."},
    {0, 5, 2, "Loot", "You see a dead body, do you want to loot it?"},
    {0, 5, 2, "Ambulance", "You see an deserted ambulance, do you want to loot it?"},
    {0, 5, 2, "Military truck", "You see a military truck, do you want to loot it?"},
    {0, 5, 2, "Fire Truck", "You see an abandoned fire truck, do you want to loot it?"},
    {0, 5, 2, "Check the noises", "You hear some strange noises in the back, investigate?"},
    {0, 5, 2, "Open Briefcase",
     "You see a dead body next to a brief case market \"blood samples\", do you investigate?"},
    {0, 5, 2, "Chase", "You see a small girl running towards the next street, do you investigate?"},
    {0, 5, 2, "Supply Crate", "You see a supply crate, do you try to loot?"},
    {5, 3, 0, "Search Junkyard",
     "You can find alot of scrap metal in this place, let's just hope you can survive long enough to collect it"},
};

// The fields of a node row in the table.
enum Field { kDelay = 0, kReofferDelay = 1, kActionScript = 2, kTitle = 3, kText = 4, kKind = 5, kNodeCount = 6 };

}  // namespace

GAME_SCRIPT(encn_define) {
  trace.Line(1);
  for (int id = 0; id < int(std::size(kNodes)); ++id) {
    const Node& n = kNodes[id];
    CallScript(self, other, res::encn_add, {id, n.delay, n.reofferDelay, res::enca_general, n.kind, n.title, n.text});
  }
  trace.Line(2);
  CallScript(self, other, res::all_data, {kNodeCount, 0, int(std::size(kNodes))});
  return result;
}

// (node, delay, reoffer_delay, action_script, kind, title, text): the kind comes before the title,
// and the cells are written in that order too.
GAME_SCRIPT(encn_add) {
  const GameValue node = Argument(argc, args, 0);
  trace.Line(1);
  const int fields[] = {kDelay, kReofferDelay, kActionScript, kKind, kTitle, kText};
  for (int i = 0; i < int(std::size(fields)); ++i)
    CallScript(self, other, res::all_data, {fields[i], node, Argument(argc, args, i + 1)});
  return result;
}
