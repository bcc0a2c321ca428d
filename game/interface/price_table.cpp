// The price table: the base prices of everything the squad crafts or unlocks, one constant ini
// text read at the start of a mission into the interface controller's `prices`, a quarter of a
// cell (rounded) being the price paid; and the lookups that turn an item or a mod into its cell.
#include <cmath>
#include <iterator>
#include <string>

#include "game/combat/catalogue/catalogue_support.h"

namespace {

using catalogue::Answer;
using catalogue::NewArray;

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(ini_open_from_string);
GAME_BUILTIN(ini_read_real);
GAME_BUILTIN(ini_close);

constexpr char kModsIni[] =
    "[pistol]\r\n0=30\r\n1=60\r\n2=90\r\n"
    "[shothun]\r\n0=60\r\n1=120\r\n2=180\r\n"
    "[riffle]\r\n0=50\r\n1=100\r\n2=150\r\n"
    "[rpg]\r\n0=100\r\n1=200\r\n2=300\r\n"
    "[melee]\r\n0=20\r\n1=40\r\n2=60\r\n"
    "[armor]\r\n0=100\r\n1=200\r\n2=300\r\n"
    "[medkit]\r\n0=80\r\n1=160\r\n2=240\r\n"
    "[ckit]\r\n0=100\r\n1=200\r\n2=300\r\n"
    "[mods]\r\n0=50\r\n1=150\r\n2=100\r\n3=10\r\n4=30\r\n5=40\r\n6=15\r\n7=35\r\n8=30\r\n9=20\r\n10=20\r\n"
    "11=30\r\n12=30\r\n13=35\r\n14=40\r\n"
    "[med_1]\r\n0=100\r\n1=50\r\n2=150\r\n"
    "[med_2]\r\n0=150\r\n1=250\r\n2=200\r\n"
    "[engineer]\r\n0=50\r\n1=100\r\n"
    "[support]\r\n0=120\r\n1=120\r\n2=120\r\n";
static_assert(sizeof(kModsIni) - 1 == 454, "the price text is 454 bytes");

// The rows filled level by level, in the order they are read; the engineer's row has no level 2.
constexpr struct {
  int row;
  const char* section;
} kLevelRows[] = {{0, "pistol"}, {1, "shothun"}, {2, "riffle"}, {3, "rpg"},    {4, "melee"},
                  {5, "med_1"},  {6, "med_2"},   {7, "ckit"},   {8, "medkit"}, {9, "armor"},
                  {12, "support"}};
constexpr int kLevels = 3;
constexpr int kEngineerRow = 10, kEngineerLevels = 2;
constexpr int kModsRow = 11, kModSlots = 15;
constexpr int kRows = 13;
constexpr double kPriceFactor = 0.25;

// How many columns of a row hold a price.
int FilledColumns(int row) {
  if (row == kEngineerRow) return kEngineerLevels;
  if (row == kModsRow) return kModSlots;
  return row >= 0 && row < kRows ? kLevels : 0;
}

// A number truncated toward zero, or -1 for anything outside a small table's range.
int Truncated(const GameValue& v) {
  const double d = std::trunc(Number(v));
  return d >= -1 && d <= 1000 ? int(d) : -1;
}

// The mod price slot of each mod id 0-40.
constexpr int kModSlotById[] = {9,  12, 3,  6,  12, 9,  9,  3,  7,  3,  14, 13, 3,  14, 12, 6,  12, 5,  7,  5, 9,
                                9,  10, 7,  9,  10, 11, 8,  11, 8,  11, 8,  0,  1,  2,  4,  4,  4,  3,  3,  3};
static_assert(std::size(kModSlotById) == 41);

}  // namespace

GAME_SCRIPT(ini_mods) {
  trace.Line(1);
  return Answer(result, GameValue(kModsIni));
}

// Fills the table of every controller there is; a mission without one has no prices.
GAME_SCRIPT(price_init) {
  trace.Line(1);
  WithLoop(self, other, res::obj_interface_controller, [&] {
    CallBuiltin(self, other, builtin_ini_open_from_string, {CallScript(self, other, res::ini_mods)});
    trace.Line(2);
    for (int level = 0; level < kLevels; ++level) {
      const GameValue key = std::to_string(level).c_str();
      for (const auto& r : kLevelRows)
        Slot(self, var::prices).SetElement(r.row * kArrayRowStride + level,
                                           CallBuiltin(self, other, builtin_ini_read_real, {r.section, key, -1}));
      if (level < kEngineerLevels)
        Slot(self, var::prices).SetElement(kEngineerRow * kArrayRowStride + level,
                                           CallBuiltin(self, other, builtin_ini_read_real, {"engineer", key, -1}));
    }
    trace.Line(3);
    for (int slot = 0; slot < kModSlots; ++slot)
      Slot(self, var::prices).SetElement(kModsRow * kArrayRowStride + slot,
                                         CallBuiltin(self, other, builtin_ini_read_real,
                                                     {"mods", std::to_string(slot).c_str(), -1}));
    trace.Line(4);
    CallBuiltin(self, other, builtin_ini_close);
  });
  return result;
}

// (row, level) -> a quarter of the cell, rounded with halves to the even neighbour. Without a
// controller, or for a cell the table does not fill, the price is 0.
GAME_SCRIPT(price_get) {
  trace.Line(1);
  result.SetReal(0);
  const int row = Truncated(Argument(argc, args, 0)), level = Truncated(Argument(argc, args, 1));
  if (level < 0 || level >= FilledColumns(row)) return result;
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_interface_controller}))) return result;
  trace.Line(2);
  const GameValue cell = Element(SlotOf(res::obj_interface_controller, var::prices), row, level);
  result.SetReal(catalogue::Rounded(self, other, Number(cell) * kPriceFactor));
  return result;
}

// (kind, index) -> the price row of a weapon class (kind 0), armor (1), kit (3) or antidote (4);
// -1 for anything else.
GAME_SCRIPT(get_type_by_id) {
  trace.Line(1);
  const int kind = Truncated(Argument(argc, args, 0)), index = Truncated(Argument(argc, args, 1));
  int row = -1;
  switch (kind) {
    case 0: {
      constexpr int kByClass[] = {4, 0, 2, 1, 3};  // melee, pistol, rifle, shotgun, rocket launcher
      if (index >= 0 && index < 5) row = kByClass[index];
      break;
    }
    case 1:
      row = 9;
      break;
    case 3:
      row = index >= 0 && index <= 2 ? 7 : index >= 3 && index <= 5 ? 12 : index >= 6 && index <= 7 ? 10 : -1;
      break;
    case 4:
      row = index >= 0 && index <= 2 ? 5 : index >= 3 && index <= 5 ? 6 : index >= 6 && index <= 8 ? 8 : -1;
      break;
    default:
      break;
  }
  result.SetReal(row);
  return result;
}

// (mod id) -> {11, the mod's price slot}; an id outside 0 to 40 has no slot (-1).
GAME_SCRIPT(get_price_type_by_unique_id) {
  trace.Line(1);
  const int id = Truncated(Argument(argc, args, 0));
  const int slot = id >= 0 && id < int(std::size(kModSlotById)) ? kModSlotById[id] : -1;
  return Answer(result, NewArray({kModsRow, slot}));
}
