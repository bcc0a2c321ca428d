// The game's table of short bubble texts (one row per text number: text in capitals, box width,
// frame style, font, icon), kept in the persistent data object; the scripts that fill and read it.
#include <string>
#include <vector>

#include "game/foundation/game_support.h"

namespace {

// Builds and reads the bubble text table kept in obj_data's user_data_popups two-dimensional
// array. tutorial_define_texts walks kRows and hands each row to tutorial_add_text, which writes
// its five cells through data_popups: column 0 the upper-cased text, then width, frame, font and
// icon. data_popups is the one path into the array, reading or writing depending on the argument
// count, and it refuses the call when obj_data is missing or an index is out of range.
// tutorial_get_popup_data reads a row back as a new array, and tutorial_show_popup draws one such
// row as a bubble.
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(show_message);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN(string_upper);
GAME_BUILTIN(array_height_2d);
GAME_BUILTIN(median);

// Which sprite array, if any, a row stores in its icon cell; kNoIcon stores 0.
enum Icon { kNoIcon, kCursorIcons, kCursorDouble };

// n is the table row, not the position in kRows: because row 5 is skipped, positions and numbers
// differ from row 6 on.
struct Row {
  int n;
  const char* text;
  int width, frame, font;
  Icon icon;
};

// Row 5 has never had a text. Rows 63-70 are the remarks that characters, the map objects and
// the builders show: the bubbles ask for them by number.
constexpr Row kRows[] = {
    {0, "FIND SOME WOOD PLANKS AND BARRICADE WINDOW", 250, 0, 1, kNoIcon},
    {1, "WHY? BECAUSE THEY SAID ON TV IT'S A ZOMBIE OUTBREAK! THAT'S WHY!", 300, 0, 0, kNoIcon},
    {2, "MOVE WOUNDED SOLDIER IN DOCTOR'S AURA", 300, 0, 1, kNoIcon},
    {3, "EACH CHARACTER HOLDS 5 GENERAL SKILLS AND 2 CLASS SKILLS", 250, 0, 1, kNoIcon},
    {4, "Press on portrait to enter skilldex", 300, 0, 1, kNoIcon},
    {6, "Here you can invest skillpoints into skills", 300, 0, 1, kNoIcon},
    {7, "COLLECTED RESOURCES BY A CHARACTER ARE USED BY ALL CHARACTERS FROM TEAM", 300, 0, 1, kNoIcon},
    {8, "WARNING!#MAX LEVEL IS 25", 300, 0, 1, kNoIcon},
    {9, "LOOT WOOD AND BARRICADE ALL WINDOWS!", 300, 0, 1, kNoIcon},
    {10, "EACH OBJECT DROPS RANDOM RESOURCE BUT CAN ONLY DROP SOMETHING SIMILAR TO HIS PROP.#EXAMPLE:#WOOD DESK HAVE HIGH CHANCE OF DROPING WOOD BUT ALSO SMALL CHANCE THAT YOU FIND BULLETS IN DRAWERS", 350, 0, 0, kNoIcon},
    {11, "YOU CAN CRAFT TIER 1 RIFFLE NOW", 200, 0, 1, kNoIcon},
    {12, "CLICK ONCE TO CRAFT AND ONE MORE TO EQUIP", 300, 0, 1, kNoIcon},
    {13, "TO CRAFT YOU NEED RESOURCES BUT ALSO YOU NEED TO HAVE IT UNLOCKED BY FINDING SCHEMATICS", 300, 0, 1, kNoIcon},
    {14, "BUILD A TURRET WITH ENGINEER TO PROVIDE COVER WHILE ESCAPING", 300, 0, 1, kNoIcon},
    {15, "TO BUILD A TURRET SELECT ENGINEER AND RIGHT MOUSE CLICK", 300, 0, 1, kNoIcon},
    {16, "MOVE ALL SURVIVORS IN CAR", 300, 0, 1, kNoIcon},
    {17, "FAST !!!", 150, 0, 2, kNoIcon},
    {18, "I MUST BARRICADE WINDOWS!", 130, 2, 1, kNoIcon},
    {19, "I think I hear something!...", 200, 1, 1, kNoIcon},
    {20, "I ALREADY SEARCHED THAT", 180, 2, 1, kNoIcon},
    {21, "I NEED WOOD TO BARRICADE", 180, 2, 1, kNoIcon},
    {22, "DO YOU HAVE ANTIBIOTICS IN YOUR HOUSE?", 200, 2, 1, kNoIcon},
    {23, "I'M OK NOW.#THANK YOU!", 150, 1, 1, kNoIcon},
    {24, "I need more antibiotics", 150, 2, 1, kNoIcon},
    {25, "I CAN GO AND CRAFT NOW", 150, 2, 1, kNoIcon},
    {26, "BARRICADES WON'T HOLD MUCH MORE", 230, 2, 1, kNoIcon},
    {27, "WE NEED 50 COMPONENTS", 200, 2, 1, kNoIcon},
    {28, "I THINK WE CAN CRAFT SOMETHING IN BASEMENT BUT WE NEED COMPONENTS", 200, 2, 0, kNoIcon},
    {29, "WE ALSO NEED SOME BULLETS", 150, 2, 1, kNoIcon},
    {30, "ANYONE HERE NEEDS HELP?", 150, 2, 1, kNoIcon},
    {31, "GET IN THE CAR!", 150, 1, 2, kNoIcon},
    {32, "Click LMB on the soldier for select him ", 250, 0, 1, kCursorIcons},
    {33, "If you want to live then you need ammo. Click LMB on the back side of the car for collect resources", 300, 0, 1, kCursorIcons},
    {34, "Use keys 1-6 for quick select a survivor. Now press '2' for select the engineer", 300, 0, 1, kNoIcon},
    {35, "Move cursor to empty place, press RMB and select 'Turret' and engineer will build it", 300, 0, 1, kCursorDouble},
    {36, "Medic use antibiotics for heal. Go and collect antibiotics from ambulance", 300, 0, 1, kNoIcon},
    {37, "For craft and repair you need components. collect it from ambulance cabin then you can repair your car", 300, 0, 1, kNoIcon},
    {38, "Repair your car and escape!", 300, 0, 1, kNoIcon},
    {39, "we need a plan first", 160, 1, 2, kNoIcon},
    {40, "coming soon", 130, 1, 2, kNoIcon},
    {41, "guys, try to stay away from this creeps", 250, 1, 2, kNoIcon},
    {42, "Completed!#We are sent the message", 180, 2, 1, kNoIcon},
    {43, "Completed!#Doors unlocked!", 180, 2, 1, kNoIcon},
    {44, "We need unlock doors!", 180, 2, 1, kNoIcon},
    {45, "We have made the vaccine!", 180, 2, 1, kNoIcon},
    {46, "Only medic can use it!", 150, 1, 1, kNoIcon},
    {47, "Out of range!", 120, 1, 2, kNoIcon},
    {48, "Oh my god!", 100, 1, 2, kNoIcon},
    {49, "There's too many of them", 170, 1, 1, kNoIcon},
    {50, "Only engineer can do it!", 180, 1, 1, kNoIcon},
    {51, "Oh! We were given three more days", 200, 1, 1, kNoIcon},
    {52, "Not available in the demo", 200, 1, 1, kNoIcon},
    {53, "We're fixed car! Now we need full map for search safe route out of the city", 300, 1, 1, kNoIcon},
    {54, "Me must open gate for leave", 200, 1, 1, kNoIcon},
    {55, "We have found the cause!", 180, 2, 1, kNoIcon},
    {56, "I'm bleeding", 180, 2, 1, kNoIcon},
    {57, "HELP!", 100, 2, 2, kNoIcon},
    {58, "I got bitten!", 180, 2, 1, kNoIcon},
    {59, "Out of bullets!", 130, 2, 2, kNoIcon},
    {60, "Out of meds!", 120, 2, 2, kNoIcon},
    {61, "The path is blocked", 140, 2, 1, kNoIcon},
    {62, "I don't feel so good", 150, 2, 1, kNoIcon},
    {63, "Medic!!!", 150, 2, 1, kNoIcon},
    {64, "They try to get in", 150, 2, 1, kNoIcon},
    {65, "Out of wood", 150, 2, 1, kNoIcon},
    {66, "I think I hear something!..", 150, 2, 1, kNoIcon},
    {67, "Out of components", 150, 2, 1, kNoIcon},
    {68, "I cannot see him", 150, 2, 1, kNoIcon},
    {69, "Done!", 150, 2, 1, kNoIcon},
    {70, "I can't build more", 150, 2, 1, kNoIcon},
};

// Cells per row: text, width, frame, font and icon, in that column order.
constexpr int kColumns = 5;

// Shows the error message on every call made while obj_data is absent, so each refused read or
// write gives one message.
bool DataExists(CInstance* self, CInstance* other) {
  if (Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_data}))) return true;
  CallBuiltin(self, other, builtin_show_message, {"[error] obj_data not found"});
  return false;
}

// Each call makes a new four-element array through array_create (the sprite, then the three
// numbers as they stand), so no two rows share an icon array.
GameValue IconValue(CInstance* self, CInstance* other, Icon icon) {
  switch (icon) {
    case kCursorIcons: return CallScript(self, other, res::array_create, {res::spr_tutorial_cursor_icons, 0, 28, 0});
    case kCursorDouble: return CallScript(self, other, res::array_create, {res::spr_tutorial_cursor_double, 0, 0, 0});
    case kNoIcon: break;
  }
  // Reached for kNoIcon and for any value outside the enum.
  return GameValue(0);
}

}  // namespace

// Rows are written in kRows order, five data_popups calls each; without obj_data that is 70 rows
// times 5, or 350 error messages.
GAME_SCRIPT(tutorial_define_texts) {
  trace.Line(1);
  for (const Row& row : kRows)
    CallScript(self, other, res::tutorial_add_text, {row.n, row.text, row.width, row.frame, row.font, IconValue(self, other, row.icon)});
  return result;
}

// (n, text, width, frame, font, icon): row n, its text in capitals.
GAME_SCRIPT(tutorial_add_text) {
  // n is passed on unchecked; data_popups does the range check for each cell.
  const GameValue n = Argument(argc, args, 0);
  trace.Line(1);
  // string_upper makes mixed-case rows such as 4 and 32 to 38 come out in capitals in the table.
  CallScript(self, other, res::data_popups, {n, 0, CallBuiltin(self, other, builtin_string_upper, {Argument(argc, args, 1)})});
  trace.Line(2);
  // Column c takes argument c + 1: width into 1, frame into 2, font into 3, icon into 4.
  for (int column = 1; column < kColumns; ++column)
    CallScript(self, other, res::data_popups, {n, column, Argument(argc, args, column + 1)});
  return result;
}

// (row, column) reads a cell of the table, (row, column, value) writes it.
GAME_SCRIPT(data_popups) {
  trace.Line(1);
  // Returns the empty result both for a read and for a write when obj_data is missing.
  if (!DataExists(self, other)) return result;
  const double row = Number(Argument(argc, args, 0)), column = Number(Argument(argc, args, 1));
  // The cell's place in the two-dimensional array: rows and columns stay below the array's row
  // stride, so a script's number can neither wrap the place nor reach into another row.
  if (!(row >= 0 && row < kArrayRowStride && column >= 0 && column < kArrayRowStride)) {
    // The message echoes the arguments as they were given, before any conversion to numbers.
    CallBuiltin(self, other, builtin_show_debug_message,
                {("[data_popups] no cell " + String(Argument(argc, args, 0)) + ", " + String(Argument(argc, args, 1))).c_str()});
    return result;
  }
  // Flat place of the cell, e.g. row 18, column 1 gives 18 * kArrayRowStride + 1; fractions are
  // cut by the int32_t conversions.
  const int32_t place = int32_t(row) * kArrayRowStride + int32_t(column);
  trace.Line(2);
  // Any third argument makes the call a write, whatever follows it; a copy of the value is stored
  // and nothing is returned.
  if (argc >= 3) {
    SetSlotOf(res::obj_data, var::user_data_popups, GameValue::CopyOf(*args[2]), place);
    return result;
  }
  trace.Line(3);
  // A read goes by row and column separately rather than by the flat place, and returns the cell's
  // value.
  result.Assign(&*Element(SlotOf(res::obj_data, var::user_data_popups), int32_t(row), int32_t(column)));
  return result;
}

// Number of rows in the table; after tutorial_define_texts the highest row written is 70, with row
// 5 empty.
GAME_SCRIPT(data_popups_size) {
  trace.Line(1);
  // With obj_data missing the result stays empty and the error message is shown.
  if (!DataExists(self, other)) return result;
  result.Assign(&*CallBuiltin(self, other, builtin_array_height_2d, {SlotOf(res::obj_data, var::user_data_popups)}));
  return result;
}

// A new array of row n's five cells.
GAME_SCRIPT(tutorial_get_popup_data) {
  // n is forwarded unchecked; an out-of-range n yields five refused reads, each with its debug
  // message.
  const GameValue n = Argument(argc, args, 0);
  trace.Line(1);
  std::vector<GameValue> cells;
  // Five separate reads, columns 0 to 4, in table order.
  for (int column = 0; column < kColumns; ++column) cells.push_back(CallScript(self, other, res::data_popups, {n, column}));
  result.Assign(&*CallScript(self, other, res::array_create, cells));
  return result;
}

// Draws text 18 as a bubble in the middle of the screen; nothing in the game calls it.
GAME_SCRIPT(tutorial_show_popup) {
  trace.Line(1);
  // last is the highest row index, one less than the table's row count.
  const GameValue last = Number(CallScript(self, other, res::data_popups_size)) - 1;
  // median clamps 18 into 0..last: with rows up to 70 it stays 18, but with only 10 rows (last 9)
  // it gives 9.
  const GameValue n = CallBuiltin(self, other, builtin_median, {0, 18, last});
  trace.Line(2);
  const GameValue row = CallScript(self, other, res::tutorial_get_popup_data, {n});
  trace.Line(3);
  // The cells go to bubble_draw as text, width, cell 3 (font), cell 2 (frame), then 1 and the
  // icon, so cells 2 and 3 are passed in the reverse of their stored order.
  CallScript(self, other, res::bubble_draw,
             {450, 300, Element(row, 0), Element(row, 1), Element(row, 3), Element(row, 2), 1, Element(row, 4)});
  return result;
}
