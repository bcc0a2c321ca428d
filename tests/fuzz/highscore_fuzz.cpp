// libFuzzer target: any bytes as a "hiscore.dat" parsed over the table, which is then written
// out again and read back. Nothing may crash, leak or read outside the data. With
// FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus and ends.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/platform/highscore.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  Highscore_Reset();
  Highscore_Add("Alice", 70);
  Highscore_Add("Bobo", 60);
  Highscore_Add("", 50);
  return {Highscore_Serialise()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup("highscore_", Seeds), true);
  (void)ready;
  Highscore_Reset();
  Highscore_Parse(data, size);
  const std::vector<uint8_t> written = Highscore_Serialise();
  std::vector<int32_t> values;
  for (int place = 1; place <= kHighscorePlaces; ++place) values.push_back(Highscore_GetValue(place));
  Highscore_Parse(written.data(), written.size());
  for (int place = 1; place <= kHighscorePlaces; ++place)
    if (Highscore_GetValue(place) != values[size_t(place - 1)]) std::abort();  // a written table reads back
  return 0;
}
