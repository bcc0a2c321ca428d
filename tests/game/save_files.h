// The game's files in the save area as the tests see them: where they are, their bytes, and the
// entries of a secure store file by section and key.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "tests/game/game_harness.h"

namespace game_test {

// The folder the game reads and writes its files in: where the start-up saved its options.
inline std::filesystem::path SaveFolder(GameHarness& h) {
  for (const auto& f : std::filesystem::recursive_directory_iterator(h.SaveArea()))
    if (f.path().filename() == "game_options.ini") return f.path().parent_path();
  return {};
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
  for (const auto& f : std::filesystem::directory_iterator(SaveFolder(h))) names.insert(f.path().filename().string());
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

}  // namespace game_test
