// The sound sources' text: blocks that each describe one sound ("effect snd_x", "voice snd_y",
// "score snd_z" at the start of a line), each followed by indented lines of a key and its
// arguments. Comments run from '#' to the end of the line; "quoted words" are one argument.
// Numbers are checked against the range the caller states, so no source drives an allocation or
// a loop past a stated cap.
#pragma once

#include <string>
#include <vector>

#include "tools/gamedata/manifest.h"

namespace gamedata {

struct SoundLine {
  Where where;
  std::string key;
  std::vector<std::string> args;

  // The argument at i as a number in [lowest, highest]; refused (ManifestError) when missing, not a
  // number, not finite or out of range.
  double Number(size_t i, double lowest, double highest) const;
  // The argument at i as a whole number in [lowest, highest].
  int Whole(size_t i, int lowest, int highest) const;
  // The argument at i, refused when missing.
  const std::string& Text(size_t i) const;
  // Refuses a line with more than count arguments.
  void AtMost(size_t count) const;
  [[noreturn]] void Refuse(const std::string& message) const;
};

struct SoundBlock {
  Where where;
  std::string kind;  // "effect", "voice" or "score"
  std::string name;
  std::vector<SoundLine> lines;
};

// The blocks of one source file, in order; refuses a line outside a block, a block without a
// name and a text of more than kMaxSoundTextBytes.
inline constexpr size_t kMaxSoundTextBytes = 1 << 20;
std::vector<SoundBlock> ReadSoundBlocks(const std::string& file, const std::string& text);

}  // namespace gamedata
