// Every node's action script, run by the encounter screen with the chosen node's id: a day is
// spent and saved first, then the node either leads into its map or is resolved at once (a
// payment, a recruit, healing, a save, a random find or an ambush) and its outcome shown in the
// result window. Also the window's call, its icon-pair lists and objective progress from a node.
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(random);
GAME_BUILTIN(irandom_range);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kTolerance = 1e-10;
constexpr int kMostRecords = 6;
enum Resource { kBullets = 0, kShells = 1, kRockets = 2, kAntibiotics = 3, kWood = 4, kComponents = 5 };
// Icon frames of the result window beside the resources' own (0 to 5, in resource order).
constexpr int kSoldierIcon = 6, kMedicIcon = 7, kEngineerIcon = 8, kEscapeIcon = 9, kVaccineIcon = 10, kSaveIcon = 12,
              kHealedIcon = 13, kHurtIcon = 14;
constexpr int kEscapeTask = 1, kCureTask = 2;

// The nodes that lead into a map, with the transition card shown on the way (-1: none).
struct Trip {
  int node, room, card;
};
constexpr Trip kTrips[] = {{0, res::r_nmap_hospital, 2}, {1, res::r_nmap_police, 3},  {2, res::r_nmap_vaccine, 7},
                           {3, res::r_nmap_shelter, 6},  {4, res::r_nmap_workshop, 4}, {5, res::r_nmap_plant, 5},
                           {6, res::r_nmap_bar, 8},      {8, res::r_nmap_helicopter, 8}, {9, res::r_nmap_craft, -1},
                           {25, res::r_nmap_junkyard, 16}};

// The join nodes: the class, its price in antibiotics and the texts of the outcome.
struct Join {
  int node, object, cost, icon;
  const char *joined, *need, *refused;
};
constexpr Join kJoins[] = {
    {11, res::obj_medic, 25, kMedicIcon, "Medic joined you", "Need 25#Antibiotics",
     "You heard something near in the dark. Doctor too. He got scared and run away"},
    {12, res::obj_soldier, 75, kSoldierIcon, "Soldier joined you", "Need 75#Antibiotics",
     "You heard something near in the dark. Soldier too. He got scared and run away"},
    {13, res::obj_engineer, 50, kEngineerIcon, "Engineer joined you", "Need 50#Antibiotics",
     "You heard something near in the dark. Engineer too. He got scared and run away"}};

// One row of a random outcome: below the bound it adds the resources (or escape progress) and
// shows the text with its icon pairs.
struct Find {
  double below;  // 1 for the row that takes the rest
  int resource;  // -1: escape progress instead
  double amount;
  int resource2;  // a second resource, or -1
  double amount2;
  const char* text;
};
constexpr double kSixth = 0.166666666666667, kThird = 0.333333333333333, kTwoThirds = 0.666666666666667,
                 kFiveSixths = 0.833333333333333;
const char* const kEscapeInfo = "You found some info about safe escape from the city";
const std::vector<Find> kLoot = {{kSixth, kBullets, 50, -1, 0, "You found 50 bullets"},
                                 {kThird, kShells, 25, -1, 0, "You found 25 ammo"},
                                 {0.5, kRockets, 5, -1, 0, "You found 5 rockets"},
                                 {kTwoThirds, kAntibiotics, 50, -1, 0, "You found 50 antibiotics"},
                                 {kFiveSixths, kWood, 100, -1, 0, "You found 100 wood"},
                                 {1, kComponents, 50, -1, 0, "You found 50 components"}};
const std::vector<Find> kAmbulance = {{0.1, kAntibiotics, 100, -1, 0, "You found 100 antibiotics"},
                                      {0.9, kAntibiotics, 25, -1, 0, "You found 25 antibiotics"},
                                      {1, -1, 10, -1, 0, kEscapeInfo}};
const std::vector<Find> kMilitaryTruck = {{0.35, kBullets, 50, -1, 0, "You found some ammo"},
                                          {0.6, kShells, 25, -1, 0, "You found some ammo"},
                                          {0.75, kRockets, 5, -1, 0, "You found some ammo"},
                                          {1, -1, 10, -1, 0, kEscapeInfo}};
const std::vector<Find> kFireTruck = {{0.4, kWood, 50, -1, 0, "You found 50 wood"},
                                      {0.8, kComponents, 50, -1, 0, "You found 50 components"},
                                      {0.95, kComponents, 50, kWood, 50, "You found 50 wood and 50 components"},
                                      {1, -1, 10, -1, 0, kEscapeInfo}};

// A resource bundle: each row found with an even chance, in this order, the amount drawn from its range.
struct BundleRow {
  int resource;
  double low, high;
};
constexpr BundleRow kNoisesBundle[] = {{kWood, 10, 50},        {kBullets, 10, 50},    {kShells, 10, 25},
                                       {kRockets, 3, 10},      {kAntibiotics, 10, 50}, {kComponents, 10, 50}};
constexpr BundleRow kCrateBundle[] = {{kWood, 10, 60},        {kBullets, 10, 60},    {kShells, 10, 30},
                                      {kRockets, 1, 3},       {kAntibiotics, 10, 60}, {kComponents, 10, 60}};

// r below the bound, within the runtime's tolerance.
bool Below(double r, double bound) { return bound - r > kTolerance; }

double Random(CInstance* self, CInstance* other) { return Number(CallBuiltin(self, other, builtin_random, {1})); }

double Have(CInstance* self, CInstance* other, int resource) {
  return Number(CallScript(self, other, res::encn_get_resources, {resource}));
}

void Add(CInstance* self, CInstance* other, int resource, double amount) {
  CallScript(self, other, res::encn_add_resources, {resource, amount});
}

double Count(CInstance* self, CInstance* other, int object) {
  return Number(CallScript(self, other, res::encn_survivors_number, {object}));
}

// The window with the text and the icon pairs given as (frame, label) in order.
void Show(CInstance* self, CInstance* other, const char* text, const std::vector<GameValue>& pairs) {
  CallScript(self, other, res::encn_show_result_window, {text, CallScript(self, other, res::enclist, pairs)});
}

std::string Plus(double amount) { return "+" + String(GameValue(amount)); }

// Every squad record, in instance order.
std::vector<int32_t> Records(CInstance* self, CInstance* other) {
  std::vector<int32_t> records;
  for (int i = 0; Compare(GameValue(i), CallBuiltin(self, other, builtin_instance_number, {res::obj_enc_survivor_info})) < 0; ++i)
    records.push_back(Target(CallBuiltin(self, other, builtin_instance_find, {res::obj_enc_survivor_info, i})));
  return records;
}

// Each record loses d (10 to 40) but keeps f (5 to 20) where it had that much: an ambush hurts
// and never heals, and a record at 0 stays at 0.
void Ambush(CInstance* self, CInstance* other) {
  for (const int32_t r : Records(self, other)) {
    const GameValue hp = SlotOf(r, var::hp);
    const double d = Number(CallBuiltin(self, other, builtin_irandom_range, {10, 40}));
    const double f = Number(CallBuiltin(self, other, builtin_irandom_range, {5, 20}));
    if (!HoldsNumber(hp)) continue;
    SetSlotOf(r, var::hp, std::max(Number(hp) - d, std::min(Number(hp), f)));
  }
}

// Passes over the rows until something was found; the pairs of what was found.
std::vector<GameValue> Bundle(CInstance* self, CInstance* other, const BundleRow* rows, size_t count) {
  std::vector<GameValue> pairs;
  while (pairs.empty()) {
    for (size_t i = 0; i < count; ++i) {
      if (!Below(Random(self, other), 0.5)) continue;
      const double q = Number(CallBuiltin(self, other, builtin_irandom_range, {rows[i].low, rows[i].high}));
      Add(self, other, rows[i].resource, q);
      pairs.emplace_back(rows[i].resource);
      pairs.emplace_back(Plus(q).c_str());
    }
  }
  return pairs;
}

void FindOne(CInstance* self, CInstance* other, const std::vector<Find>& rows) {
  const double r = Random(self, other);
  for (const Find& row : rows) {
    if (row.below < 1 && !Below(r, row.below)) continue;
    if (row.resource < 0) {
      CallScript(self, other, res::encn_add_progress, {kEscapeTask, row.amount});
      Show(self, other, row.text, {kEscapeIcon, "+10%"});
      return;
    }
    Add(self, other, row.resource, row.amount);
    if (row.resource2 < 0) {
      Show(self, other, row.text, {row.resource, Plus(row.amount).c_str()});
      return;
    }
    // Two finds are listed wood first.
    Add(self, other, row.resource2, row.amount2);
    Show(self, other, row.text, {row.resource2, Plus(row.amount2).c_str(), row.resource, Plus(row.amount).c_str()});
    return;
  }
}

bool ClassMayJoin(CInstance* self, CInstance* other, int object) {
  const double medics = Count(self, other, res::obj_medic), engineers = Count(self, other, res::obj_engineer);
  if (object == res::obj_soldier) return Count(self, other, res::obj_soldier) < 4 - kTolerance;
  if (object == res::obj_medic) return std::fabs(medics) <= kTolerance || (medics < 2 - kTolerance && engineers >= 1 - kTolerance);
  return std::fabs(engineers) <= kTolerance || (engineers < 2 - kTolerance && medics >= 1 - kTolerance);
}

void JoinNode(CInstance* self, CInstance* other, const Join& join) {
  const double records = Number(CallBuiltin(self, other, builtin_instance_number, {res::obj_enc_survivor_info}));
  const bool paid = Have(self, other, kAntibiotics) - join.cost >= -kTolerance;
  if (records <= kMostRecords - 1 + kTolerance && ClassMayJoin(self, other, join.object) && paid) {
    CallScript(self, other, res::encn_subtract_resources, {kAntibiotics, join.cost});
    CallScript(self, other, res::encn_add_new_member, {join.object});
    Show(self, other, join.joined, {join.icon, "Joined", kAntibiotics, ("-" + std::to_string(join.cost)).c_str()});
  } else if (!paid) {
    Show(self, other, "No enough resources", {kAntibiotics, join.need});
  } else {
    Show(self, other, join.refused, {join.icon, ""});
  }
}

void HealNode(CInstance* self, CInstance* other) {
  if (Have(self, other, kBullets) - 100 < -kTolerance) {
    Show(self, other, "No enough resources", {kBullets, "Need 100#Bullets"});
    return;
  }
  CallScript(self, other, res::encn_subtract_resources, {kBullets, 100});
  for (const int32_t r : Records(self, other)) {
    SetSlotOf(r, var::hp, SlotOf(r, var::max_hit_points));
    for (const int flag : {var::is_poisoned, var::is_bleeding, var::is_infection}) SetSlotOf(r, flag, 0);
  }
  Show(self, other, "Success", {kHealedIcon, "HP"});
}

void Resolve(CInstance* self, CInstance* other, int node) {
  for (const Trip& trip : kTrips)
    if (trip.node == node) {
      CallScript(self, other, res::room_change, {trip.room, trip.card});
      return;
    }
  for (const Join& join : kJoins)
    if (join.node == node) {
      JoinNode(self, other, join);
      return;
    }
  switch (node) {
    case 10:
      CallScript(self, other, res::user_save_game);
      Show(self, other, "Game saved", {kSaveIcon, "Save"});
      return;
    case 14:
      HealNode(self, other);
      return;
    case 16:
      CallScript(self, other, res::clear_all_files);
      CallScript(self, other, res::room_change, {res::r_menu, 9});
      return;
    case 17:
      FindOne(self, other, kLoot);
      return;
    case 18:
      FindOne(self, other, kAmbulance);
      return;
    case 19:
      FindOne(self, other, kMilitaryTruck);
      return;
    case 20:
      FindOne(self, other, kFireTruck);
      return;
    case 21:
      if (Below(Random(self, other), 0.8)) {
        Show(self, other, "You found some resources", Bundle(self, other, kNoisesBundle, std::size(kNoisesBundle)));
      } else {
        Ambush(self, other);
        Show(self, other, "You are ambushed by zombies", {kHurtIcon, "HP Loss"});
      }
      return;
    case 22:
      CallScript(self, other, res::encn_add_progress, {kCureTask, 10});
      if (Below(Random(self, other), 0.9)) {
        Show(self, other, "You got some materials for vaccine", {kVaccineIcon, "+10%"});
      } else {
        Ambush(self, other);
        Show(self, other, "You got some materials for vaccine, but briefcase owner reanimated and attacked you",
             {kVaccineIcon, "+10%", kHurtIcon, "HP Loss"});
      }
      return;
    case 23:
      if (Below(Random(self, other), 0.5)) {
        Add(self, other, kWood, 100);
        Show(self, other, "You saved her from a zombie and she gives you 100 wood", {kWood, "+100"});
      } else {
        Ambush(self, other);
        Show(self, other, "She was a zombie and ambush you", {kHurtIcon, "HP Loss"});
      }
      return;
    case 24:
      if (Below(Random(self, other), 0.5)) {
        Show(self, other, "You found some resources", Bundle(self, other, kCrateBundle, std::size(kCrateBundle)));
      } else {
        Ambush(self, other);
        Show(self, other, "You are ambushed by raides", {kHurtIcon, "HP Loss"});
      }
      return;
    default:
      return;  // the never offered nodes and ids without an outcome only spend the day
  }
}

}  // namespace

// (node): 1 in every case.
GAME_SCRIPT(enca_general) {
  const GameValue node = Argument(argc, args, 0);
  trace.Line(1);
  CallScript(self, other, res::ini_open_secure, {"game_state.ini"});
  Global(var::day) = Number(*Global(var::day)) - 1;
  CallScript(self, other, res::ini_write_real_secure, {"game", "day", GameValue::CopyOf(*Global(var::day))});
  CallScript(self, other, res::ini_close_secure);
  trace.Line(2);
  CallBuiltin(self, other, builtin_show_debug_message, {("Selected: " + String(node)).c_str()});
  trace.Line(3);
  const double id = Number(node);
  if (HoldsNumber(node) && id == std::trunc(id) && id >= 0 && id <= 25) Resolve(self, other, int(id));
  result.SetReal(1);
  return result;
}

// (text [, icons]): the result window at the caller's place.
GAME_SCRIPT(encn_show_result_window) {
  trace.Line(1);
  const GameValue window = CallBuiltin(self, other, builtin_instance_create,
                                       {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), res::obj_window_encounters_simple});
  trace.Line(2);
  SetSlotOf(Target(window), var::result_text, Argument(argc, args, 0));
  SetSlotOf(Target(window), var::iconlist, argc > 1 ? Argument(argc, args, 1) : GameValue(0));
  return result;
}

// (values ...): a new array of them, an odd count padded with "" to whole pairs.
GAME_SCRIPT(enclist) {
  trace.Line(1);
  GameValue list;
  int n = 0;
  for (; n < argc; ++n) {
    GameValue v = Argument(argc, args, n);
    Value_SetArrayElement(&*list, &*v, n);
  }
  if (n % 2 == 1) {
    GameValue pad("");
    Value_SetArrayElement(&*list, &*pad, n);
  }
  result.Assign(&*list);
  return result;
}

// (task, amount): the progress raised, at most to 100, and its achievement asked for.
GAME_SCRIPT(encn_add_progress) {
  const GameValue task = Argument(argc, args, 0);
  trace.Line(1);
  const double progress = Number(CallScript(self, other, res::task, {task})) + Number(Argument(argc, args, 1));
  CallScript(self, other, res::task, {task, std::min(progress, 100.0)});
  trace.Line(2);
  CallScript(self, other, res::task_add, {task, 0});
  return result;
}
