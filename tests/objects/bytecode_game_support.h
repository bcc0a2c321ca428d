// The objects suites' game runs: listings assembled with the datapack command into a game whose
// header switches the script-object runtime on (or not), played by the bare runner until its
// main loop; the lines the room's code printed between two markers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/world/game_data_program.h"

namespace bytecode_game {

// Writes the listings, packs them into a game with flag 0x8000 and plays it until its main loop
// (the room's creation code runs before it); the exit code and everything printed.
struct Played {
  int code = 0;
  std::string out;
};

inline Played Play(const std::string& room, const std::map<std::string, std::string>& scripts = {}, uint32_t flags = 0x8000) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("objects_game_" + std::to_string(::getpid()) + "_" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& text) {
    const std::string path = (dir / name).string();
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
  };
  std::vector<std::string> args = {(dir / "game.win").string(), "-flags", std::to_string(flags)};
  for (const auto& [name, text] : scripts) {
    args.push_back("-script");
    args.push_back(name);
    args.push_back(write(name + ".asm", text));
  }
  args.push_back("-code");
  args.push_back(write("room.asm", room));
  Played p;
  const std::string tool = std::string(HOLDOUT_TEST_BINARY_DIR) + "/tools/datapack/datapack";
  if (RunUntil(tool, args, "", &p.out) != 0) {
    p.code = -100;
    return p;
  }
  p.out.clear();
  p.code = RunUntil(HoldoutBinary(), {"-game", (dir / "game.win").string()}, "Entering main loop.", &p.out);
  std::filesystem::remove_all(dir);
  return p;
}

// The lines the game printed with show_debug_message between the two markers it prints.
inline std::vector<std::string> Shown(const std::string& out) {
  std::vector<std::string> lines;
  const size_t begin = out.find("<<\n"), end = out.find("\n>>");
  if (begin == std::string::npos || end == std::string::npos || end < begin) return {"<markers missing>"};
  size_t at = begin + 3;
  while (at <= end) {
    const size_t nl = out.find('\n', at);
    lines.push_back(out.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

// Listing helpers: print a text, print the Value on top of the stack.
inline std::string Say(const std::string& text) {
  return "push.s \"" + text + "\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n";
}
inline const std::string kShowTop = "call.i show_debug_message 1\npopz.v\n";
inline const std::string kBegin = Say("<<");
inline const std::string kEnd = Say(">>");

}  // namespace bytecode_game
