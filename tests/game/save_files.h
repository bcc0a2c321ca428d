// The game's files in the save area as the tests see them: where they are, their bytes, and the
// entries of a secure store file by section and key.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/game/game_harness.h"
#include "tests/game/test_paths.h"

namespace game_test {

// The folder the game reads and writes its files in: where the start-up saved its options. Without
// them the test fails here, and the answer is a folder inside the save area that does not exist,
// so that nothing is read or written anywhere else (the working folder is the program's own).
inline std::filesystem::path SaveFolder(GameHarness& h) {
  std::error_code ec;
  for (auto f = std::filesystem::recursive_directory_iterator(h.SaveArea(), ec);
       !ec && f != std::filesystem::recursive_directory_iterator(); f.increment(ec))
    if (f->path().filename() == "game_options.ini") return f->path().parent_path();
  ADD_FAILURE() << "no game_options.ini in the save area " << h.SaveArea() << ": the game did not start there";
  return h.SaveArea() / "no-save-folder";
}

inline bool Exists(GameHarness& h, const std::string& name) { return std::filesystem::exists(SaveFolder(h) / name); }

// A file's bytes; nothing when it is missing.
inline std::optional<std::string> Bytes(GameHarness& h, const std::string& name) {
  std::ifstream in(SaveFolder(h) / name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(GameHarness& h, const std::string& name, const std::string& bytes) {
  std::ofstream(SaveFolder(h) / name, std::ios::binary) << bytes;
}

// The names of the files in the save folder.
inline std::set<std::string> Files(GameHarness& h) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto f = std::filesystem::directory_iterator(SaveFolder(h), ec);
       !ec && f != std::filesystem::directory_iterator(); f.increment(ec))
    names.insert(f->path().filename().string());
  return names;
}

// Every file but the options, so that a case starts from a clean save area.
inline void ClearRunFiles(GameHarness& h) {
  for (const std::string& name : Files(h))
    if (name != "game_options.ini") std::filesystem::remove_all(SaveFolder(h) / name);
}

// The "[section]key" entries of a secure store file: numbers as their text with two decimals
// (whole ones without), texts quoted.
inline std::map<std::string, std::string> Entries(GameHarness& h, const std::string& name) {
  std::map<std::string, std::string> out;
  const auto read = h.ReadSecureIni(name);
  if (!read) return out;
  for (const auto& [key, value] : *read) {
    if (value->Is(ValueKind::Real)) {
      std::ostringstream text;
      const double v = value->real;
      if (v == double(int64_t(v))) {
        text << int64_t(v);
      } else {
        text.precision(2);
        text << std::fixed << v;
      }
      out[key] = text.str();
    } else {
      const char* text = Value_GetStringText(&*value);
      out[key] = "\"" + std::string(text ? text : "") + "\"";
    }
  }
  return out;
}

// The entries of one section, by key.
inline std::map<std::string, std::string> Section(const std::map<std::string, std::string>& entries, const std::string& section) {
  std::map<std::string, std::string> out;
  const std::string prefix = "[" + section + "]";
  for (const auto& [key, value] : entries)
    if (key.compare(0, prefix.size(), prefix) == 0) out[key.substr(prefix.size())] = value;
  return out;
}

// An entry of a secure store file as the independent reader decodes it: 'n' with a number, or 's'
// with a text.
struct DecodedEntry {
  char kind;
  std::string text;
  double number = 0;
  bool operator==(const DecodedEntry& o) const {
    return kind == o.kind && (kind == 's' ? text == o.text : number == o.number);
  }
};
using DecodedEntries = std::map<std::string, DecodedEntry>;

// The entries of a secure store file decoded apart from the runner (tests/game/decode_secure_ini.py);
// nothing when the file is missing or cannot be decoded.
inline DecodedEntries Decode(const std::filesystem::path& file) {
  DecodedEntries entries;
  const std::string command =
      "python3 " + game_test::SourceDir() + "/tests/game/decode_secure_ini.py '" + file.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return entries;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string l(line);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    const size_t a = l.find('\t'), b = l.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    DecodedEntry e{l[a + 1], l.substr(b + 1)};
    if (e.kind == 'n') e.number = std::stod(e.text);
    entries[l.substr(0, a)] = e;
  }
  pclose(pipe);
  return entries;
}

// A file of the save area by name, wherever the runner keeps it; empty when there is none.
inline std::filesystem::path Saved(GameHarness& h, const std::string& name) {
  for (const auto& f : std::filesystem::recursive_directory_iterator(h.SaveArea()))
    if (f.path().filename() == name) return f.path();
  return {};
}

}  // namespace game_test
