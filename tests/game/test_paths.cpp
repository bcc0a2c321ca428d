/*
 * Returns the source tree and game program locations, each read from a build-time macro.
 */
#include "test_paths.h"

namespace game_test {

const std::string& SourceDir() {
  // A function-local static, built on the first call and returned as the same reference
  // afterwards.
  static const std::string dir = HOLDOUT_SOURCE_DIR;
  return dir;
}

const std::string& GameProgram() {
  static const std::string program = HOLDOUT_GAME_PROGRAM;
  return program;
}

}  // namespace game_test
