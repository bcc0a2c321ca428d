#pragma once
// Where the tests find the source tree and the built game. Only test_paths.cpp is compiled with
// these locations, so every other test source compiles the same in any checkout (and caches so).
#include <string>

namespace game_test {

const std::string& SourceDir();
const std::string& GameProgram();

}  // namespace game_test
