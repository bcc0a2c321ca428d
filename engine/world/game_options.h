// The option chunk (OPTN): the game's option flags, a few numbers, the window colour, the
// display-mode choice and the named constants that the game data defines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ChunkView;

// Options by number; option n is bit n of the newer layout's flags word. The unnamed ones are kept
// in their places but read by nothing in this runner.
enum OptionFlag : int {
  kOptionFullScreen = 0,
  kOptionNewAudioEngine = 2,
  kOptionShowCursor = 4,
  kOptionSetDisplayMode = 7,
  kOptionAltEnterFullScreen = 9,
  kOptionPauseWhileInactive = 15,
  kOptionFatalErrors = 21,
  kOptionUnsetVariableErrors = 22,
  kOptionCount = 26
};

struct OptionConstant {
  std::string name;  // an offset of 0 in the chunk gives an empty text
  std::string value;
};

struct GameOptions {
  std::array<bool, kOptionCount> flags{};
  int32_t scale = 100;
  uint32_t windowColour = 0xFFFFFF;
  int32_t colourDepthChoice = 0;
  int32_t resolutionChoice = 0;
  int32_t frequencyChoice = 0;
  int32_t number24 = 0;
  int32_t number28 = 0;
  uint32_t textOffset = 0;
  int32_t zeroOrOne = 255;
  std::vector<OptionConstant> constants;
  int32_t versionMajor = 0;
  int32_t versionMinor = 0;

  bool Flag(int option) const { return flags[size_t(option)]; }
};

GameOptions& Options();
// Back to the state of a new process (tests): also the options that Options_SetDefaults keeps.
void Options_Reset();

// Resets every option that a new chunk walk starts from.
void Options_SetDefaults();
// Reads either layout. False when the newer layout's version word is not 2 (the chunk is refused
// and nothing changes), or when the chunk is damaged (too short for its layout or constants, or a
// text offset outside the data); damage is reported and *damaged set.
bool Option_Load(const ChunkView& chunk, bool* damaged = nullptr);
// The chunk reader: a refused layout leaves the defaults and the load goes on; damage fails it.
bool Option_LoadChunk(const ChunkView& chunk);
