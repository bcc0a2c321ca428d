/*
 * Splits a sound source into blocks of keyed lines and gives their readers checked access to the
 * arguments. ReadSoundBlocks cuts the text into lines and Words cuts each line into words; the
 * meaning of keys is left to the reader of each kind of block. Every refusal is a ManifestError
 * carrying the place, which is why each SoundLine keeps its own Where.
 */
#include "tools/gamedata/sound_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gamedata {

namespace {

// Counting '\r' as a blank lets files with CRLF line ends read the same.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The line's words: blanks separate them, a quoted run is one word, '#' ends the line.
std::vector<std::string> Words(const std::string& line, const Where& where) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (Blank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw ManifestError(where, "a quote that is not closed");
      // The quotes are dropped and a '#' between them is kept; "" gives an empty word.
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    const size_t from = i;
    while (i < line.size() && !Blank(line[i]) && line[i] != '#') ++i;
    words.push_back(line.substr(from, i - from));
  }
  return words;
}

std::string Compact(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

void SoundLine::Refuse(const std::string& message) const { throw ManifestError(where, key + ": " + message); }

const std::string& SoundLine::Text(size_t i) const {
  if (i >= args.size()) Refuse("needs " + std::to_string(i + 1) + " argument(s)");
  return args[i];
}

double SoundLine::Number(size_t i, double lowest, double highest) const {
  const std::string& text = Text(i);
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The end test refuses trailing text such as "0.5s". strtod accepts "nan" and "inf", and a NaN
  // would pass the range test below, as its comparisons are false.
  if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v))
    Refuse("\"" + text + "\" is not a number");
  if (v < lowest || v > highest)
    Refuse("\"" + text + "\" is outside " + Compact(lowest) + " to " + Compact(highest));
  return v;
}

int SoundLine::Whole(size_t i, int lowest, int highest) const {
  const double v = Number(i, lowest, highest);
  if (v != std::floor(v)) Refuse("\"" + args[i] + "\" is not a whole number");
  // The range was checked as a double, so the cast cannot overflow; "3.0" passes as 3.
  return int(v);
}

void SoundLine::AtMost(size_t count) const {
  if (args.size() > count) Refuse("takes at most " + std::to_string(count) + " argument(s)");
}

std::vector<SoundBlock> ReadSoundBlocks(const std::string& file, const std::string& text) {
  if (text.size() > kMaxSoundTextBytes) throw ManifestError(Where{file, 0}, "is larger than 1 MiB");
  std::vector<SoundBlock> blocks;
  size_t at = 0;
  int number = 0;
  // With <=, a text ending in a newline gets one last empty line, which is skipped; at then passes
  // the size and the loop ends.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const Where where{file, ++number};
    std::vector<std::string> words = Words(line, where);
    if (words.empty()) continue;
    // A line with words is not empty, so line[0] exists. An unindented comment has no words and
    // was skipped above.
    if (!Blank(line[0])) {
      if (words[0] != "effect" && words[0] != "voice" && words[0] != "score")
        throw ManifestError(where, "a block starts with effect, voice or score, not \"" + words[0] + "\"");
      if (words.size() != 2) throw ManifestError(where, words[0] + " takes one sound name");
      blocks.push_back(SoundBlock{where, words[0], words[1], {}});
      continue;
    }
    if (blocks.empty()) throw ManifestError(where, "an indented line before any block");
    SoundLine l{where, words[0], {}};
    l.args.assign(words.begin() + 1, words.end());
    blocks.back().lines.push_back(std::move(l));
  }
  return blocks;
}

}  // namespace gamedata
