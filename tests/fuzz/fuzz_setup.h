// What every libFuzzer target does at start: with FUZZ_WRITE_SEEDS=<folder> it writes its seed
// corpus there and ends; otherwise the console's lines, which are not what is tested, go to
// /dev/null.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/datapack/datapack.h"

inline void Fuzz_Setup(const char* seedPrefix, std::vector<std::vector<uint8_t>> (*seeds)()) {
  if (const char* dir = std::getenv("FUZZ_WRITE_SEEDS")) {
    int n = 0;
    for (const std::vector<uint8_t>& seed : seeds())
      datapack::WriteFile(std::string(dir) + "/" + seedPrefix + std::to_string(n++), seed);
    std::exit(0);
  }
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}
