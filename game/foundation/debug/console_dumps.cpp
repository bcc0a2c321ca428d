// Console dumps for debugging the wave search and route planning: arrays and grids one line per
// row with a symbol per cell, one-dimensional arrays between braces, and a path's points.
#include <string>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(array_height_2d);
GAME_BUILTIN(array_length_2d);
GAME_BUILTIN(array_length_1d);
GAME_BUILTIN(ds_grid_width);
GAME_BUILTIN(ds_grid_height);
GAME_BUILTIN(ds_grid_get);
GAME_BUILTIN(path_get_number);
GAME_BUILTIN(path_get_point_x);
GAME_BUILTIN(path_get_point_y);
GAME_BUILTIN(chr);
GAME_BUILTIN(show_debug_message);

// The wave map's cell codes, tested in this order: free, blocked, wall, window, door, survivor,
// loot crate.
struct Symbol {
  double value;
  const char* text;
};
constexpr Symbol kSymbols[] = {{0, "."}, {-1, "X"}, {-2, "W"}, {-3, "#"}, {-4, "D"}, {-5, "@"}, {-6, "*"}};

void Print(CInstance* self, CInstance* other, const std::string& line) {
  CallBuiltin(self, other, builtin_show_debug_message, {line.c_str()});
}

// Below 10 the value's text (wave numbers, fractions with two decimals); from 10 on a letter, 10
// giving a.
std::string Digit(CInstance* self, CInstance* other, const GameValue& v) {
  if (Compare(v, GameValue(10)) < 0) return String(v);
  return String(CallBuiltin(self, other, builtin_chr, {Value_ToReal(&*v) + 87}));
}

// One console line per row of a table: the row count, the column count of a row and the symbol
// of a cell come from the caller.
template <class Columns, class Cell>
void PrintRows(CInstance* self, CInstance* other, StackTraceScope& trace, const GameValue& rows, Columns columns, Cell cell) {
  for (int r = 0; Compare(GameValue(r), rows) < 0; ++r) {
    trace.Line(2);
    std::string line;
    const GameValue n = columns(r);
    for (int c = 0; Compare(GameValue(c), n) < 0; ++c) line += cell(r, c);
    trace.Line(3);
    Print(self, other, line);
  }
}

}  // namespace

GAME_SCRIPT(array_print) {
  const GameValue a = Argument(argc, args, 0);
  trace.Line(1);
  PrintRows(
      self, other, trace, CallBuiltin(self, other, builtin_array_height_2d, {a}),
      [&](int r) { return CallBuiltin(self, other, builtin_array_length_2d, {a, r}); },
      [&](int r, int c) {
        const GameValue v = Element(a, r, c);
        for (const Symbol& s : kSymbols)
          if (Compare(v, GameValue(s.value)) == 0) return std::string(s.text);
        return Digit(self, other, v);
      });
  return result;
}

// "{ 1,2,3 }": a blank inside each brace, none after the commas.
GAME_SCRIPT(array_print_1d) {
  const GameValue a = Argument(argc, args, 0);
  trace.Line(1);
  std::string line = "{ ";
  const GameValue length = CallBuiltin(self, other, builtin_array_length_1d, {a});
  for (int i = 0; Compare(GameValue(i), length) < 0; ++i) {
    line += String(Element(a, i));
    if (Compare(GameValue(i), GameValue(Value_ToReal(&*length) - 1)) < 0) line += ",";
  }
  line += " }";
  trace.Line(2);
  Print(self, other, line);
  return result;
}

// Unlike array_print, negative values have no symbols here.
GAME_SCRIPT(ds_grid_print) {
  const GameValue g = Argument(argc, args, 0);
  trace.Line(1);
  const GameValue w = CallBuiltin(self, other, builtin_ds_grid_width, {g});
  PrintRows(
      self, other, trace, CallBuiltin(self, other, builtin_ds_grid_height, {g}), [&](int) { return w; },
      [&](int y, int x) {
        const GameValue v = CallBuiltin(self, other, builtin_ds_grid_get, {g, x, y});
        return Compare(v, GameValue(0)) == 0 ? std::string(".") : Digit(self, other, v);
      });
  return result;
}

GAME_SCRIPT(show_debug_path) {
  const GameValue p = Argument(argc, args, 0);
  trace.Line(1);
  const GameValue n = CallBuiltin(self, other, builtin_path_get_number, {p});
  Print(self, other, "Path length: " + String(n));
  for (int i = 0; Compare(GameValue(i), n) < 0; ++i) {
    trace.Line(2);
    const GameValue x = CallBuiltin(self, other, builtin_path_get_point_x, {p, i});
    const GameValue y = CallBuiltin(self, other, builtin_path_get_point_y, {p, i});
    Print(self, other, "  Point " + String(GameValue(i)) + ": " + String(x) + ", " + String(y));
  }
  return result;
}
