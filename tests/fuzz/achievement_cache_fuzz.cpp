// libFuzzer target: any bytes as an achievement cache file. The records read are written out
// again and must read back the same, and never cover more bytes than the data holds. Nothing may
// crash, leak or read outside the data. With FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus
// and ends.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/platform/achievement_cache.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  const std::vector<AchievementRecord> records = {
      {1, "ach_first", 42}, {2, "score_board", 0x41480000}, {3, "", -1}, {9, "odd kind", 7}};
  std::vector<uint8_t> whole = AchievementCache_Serialise(records);
  std::vector<uint8_t> cut(whole.begin(), whole.end() - 2);
  return {whole, cut, {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup("achievement_cache_", Seeds), true);
  (void)ready;
  const std::vector<AchievementRecord> records = AchievementCache_Parse(data, size);
  const std::vector<uint8_t> written = AchievementCache_Serialise(records);
  if (written.size() > size) std::abort();  // whole records only
  const std::vector<AchievementRecord> again = AchievementCache_Parse(written.data(), written.size());
  if (again.size() != records.size()) std::abort();
  for (size_t i = 0; i < again.size(); ++i)
    if (again[i].kind != records[i].kind || again[i].text != records[i].text || again[i].value != records[i].value)
      std::abort();
  return 0;
}
