// What the item catalogue's scripts share: how they take an item number, and the arrays they
// answer (prices among them) built anew on every call.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "game/foundation/game_support.h"

namespace catalogue {

// An item number as the catalogue takes it: the fraction dropped; -1 outside 0 to count - 1 (and
// for anything that is no number within range).
int32_t Whole(const GameValue& v, int32_t count);
// The number from 0 to count - 1 that v equals within the comparison tolerance; -1 for none.
int32_t Matching(const GameValue& v, int32_t count);
// An item's icon: its sprite and frame.
struct Icon {
  int sprite;
  double frame;
};
// A new [sprite, frame] pair of item n of the table; [-1, 0] for no item (n below 0).
GameValue IconPair(const Icon* icons, int32_t n);
// The script's answer: result takes the value.
Value& Answer(Value& result, const GameValue& value);
// A new one-dimensional array of the values.
GameValue NewArray(std::initializer_list<GameValue> values);
// A price: each base value times the factor, rounded by the runtime's round (halves to the even
// neighbour), in a new array.
GameValue Price(CInstance* self, CInstance* other, std::initializer_list<double> bases, double factor);
// A catalogue question asked with a bad number, from code that runs every frame: the text goes to
// the console every time and in front of the player once per text in a run.
void ReportError(CInstance* self, CInstance* other, const std::string& text);
// One value rounded by the runtime's round.
double Rounded(CInstance* self, CInstance* other, double value);

}  // namespace catalogue
