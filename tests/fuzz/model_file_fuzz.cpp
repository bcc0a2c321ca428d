// libFuzzer target: any bytes as a 3-D model file. A text that reads is written out again and
// must read back to as many records of the same kinds. Nothing may crash, leak or read outside
// the data. With FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus and ends.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/model.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<ModelRecord> records;
  for (int kind = 0; kind < kModelKinds; ++kind) {
    ModelRecord r;
    r.kind = kind;
    for (int i = 0; i < 10; ++i) r.values[i] = float(kind + i) * 0.5f;
    records.push_back(r);
  }
  const std::string text = Model_FormatFile(records);
  const std::string small = "100\n1\n2 1 2 3 0 0 0 0 0 0 0\n";
  return {std::vector<uint8_t>(text.begin(), text.end()), std::vector<uint8_t>(small.begin(), small.end())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup("model_", Seeds), true);
  (void)ready;
  std::vector<ModelRecord> records;
  std::string why;
  if (!Model_ParseFile(reinterpret_cast<const char*>(data), size, &records, &why)) return 0;
  const std::string text = Model_FormatFile(records);
  std::vector<ModelRecord> again;
  if (!Model_ParseFile(text.data(), text.size(), &again, &why) || again.size() != records.size()) std::abort();
  for (size_t i = 0; i < records.size(); ++i)
    if (again[i].kind != records[i].kind) std::abort();
  return 0;
}
