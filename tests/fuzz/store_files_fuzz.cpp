// libFuzzer target: any bytes as the store stand-in's statistics, leaderboards and settings
// files, a workshop item's metadata and the subscribed list. What a reader takes is written out again and must read back to the same text. Nothing
// may crash, leak or read outside the data. With FUZZ_WRITE_SEEDS=<folder> it writes a seed
// corpus and ends.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/host/store/store_files.h"
#include "engine/host/store/store_workshop.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<std::vector<uint8_t>> Seeds() {
  return {
      Bytes("store-stats\t1\na\tACH_WIN\t1\t1700000000\ni\tkills\t-7\nf\tacc\t2.5\nr\trate\t10\t5\n"),
      Bytes("store-leaderboards\t1\nb\tscores\t2\t1\ne\t1001\t1\tAnn \\\"q\\\\ \\x01\t900\t0\t5,-6\n"
            "b\tbig\t1\t3\ne\t7\t0\t\t1\t9\t\n"),
      Bytes("store-item\t1\ntitle\tBridge\ndescription\ttwo\\nlines\ntags\tmaps,hard\nvisibility\t2\napp\t480\n"
            "owner\t76561197960265729\ncreated\t5\ncontent\t1\n"),
      Bytes("store-subscribed\t1\n5\t0\n6\t1700000000\n"),
      Bytes("store-settings\t1\npersona\tCaptain \\\\ Q\nlanguage\tgerman\nlanguages\tgerman,english\n"),
  };
}

template <typename Data>
void RoundTrip(const uint8_t* data, size_t size, bool (*read)(const char*, size_t, Data*, std::string*),
               std::string (*write)(const Data&)) {
  Data taken;
  std::string error;
  if (!read(reinterpret_cast<const char*>(data), size, &taken, &error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return;
  }
  const std::string written = write(taken);
  Data again;
  if (!read(written.data(), written.size(), &again, &error) || write(again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup("store_files_", Seeds), true);
  (void)ready;
  RoundTrip(data, size, StoreFiles_ReadStats, StoreFiles_WriteStats);
  RoundTrip(data, size, StoreFiles_ReadLeaderboards, StoreFiles_WriteLeaderboards);
  RoundTrip(data, size, StoreFiles_ReadSettings, StoreFiles_WriteSettings);
  RoundTrip(data, size, StoreWorkshop_ReadItem, StoreWorkshop_WriteItem);
  RoundTrip(data, size, StoreWorkshop_ReadSubscribed, StoreWorkshop_WriteSubscribed);
  return 0;
}
