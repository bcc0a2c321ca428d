// The top-ten table: ten named scores, highest first, kept in "hiscore.dat" in the save area
// (loaded when the built-ins are registered, written at shutdown when it changed), its built-ins
// and the display settings they store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/platform/builtin_list.h"

constexpr int kHighscorePlaces = 10;
// A stored name longer than this ends loading: the place and those after it keep what they had.
constexpr uint32_t kHighscoreMaxNameBytes = 256;
constexpr const char* kHighscoreFileName = "hiscore.dat";

// What the window built-ins store; nothing on this platform reads them.
struct HighscoreSettings {
  int32_t background = -1;
  bool border = true;
  int32_t colors[3] = {0x00F0FBFF, 0x000000FF, 0};
  std::string fontName = "DejaVu Serif";
  int32_t fontSize = 12;
  std::string caption = "Top Ten Players";
  std::string emptyPlace = "<nobody>";
  std::string closeHint = "press <Escape> to close";
};
HighscoreSettings& Highscore_Settings();

// Every place := (the empty-place text, 0).
void Highscore_Init();
// Reads "hiscore.dat" through the write translation; a missing or damaged file keeps the places
// it does not reach. The changed flag is cleared in every case.
void Highscore_Load();
// Writes the table to "hiscore.dat" when it changed since the last load or save; a failed write
// keeps the old file. The changed flag is cleared in every case.
void Highscore_Save();

// Places are 1 to 10; other places are ignored (reads give 0 and no name).
void Highscore_Set(int place, const char* name, int32_t value);
int32_t Highscore_GetValue(int place);
// The name at the place; null for none.
const char* Highscore_GetName(int place);
// Inserts below every value not lower than value; the tenth falls off. Nothing (not even the
// changed flag) when value is not above the tenth place's.
void Highscore_Add(const char* name, int32_t value);
// Every place := (the current empty-place text, 0); the changed flag is left as it was.
void Highscore_Clear();
bool Highscore_Changed();
// Draws the ten places between y1 and y2 (each (y2 - y1) / 10 below the one before, whole
// pixels): the name at x1, the value ending at x2, through the text drawing.
void Highscore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The file's bytes for the current table, and the parse of such bytes into it (the same rules
// as loading).
std::vector<uint8_t> Highscore_Serialise();
void Highscore_Parse(const uint8_t* data, size_t size);

// The table's built-ins by name (the interaction registrar adds them in its order), and the
// registrar of the "HighScore" category, which loads the file. highscore_add_current adds the
// game's score (the built-in variable "score") as "DEFAULT".
std::span<const NamedBuiltin> Highscore_Builtins();
void RegisterHighscoreCategory();

// Test hook: default settings, the places as at start-up, no change.
void Highscore_Reset();
