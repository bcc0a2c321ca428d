// libFuzzer target: any bytes as texture data ("RAW " pixels or an image file) made into a texture
// at once or on demand and then bound, and as a built-in image table. Nothing may crash, leak or
// read outside the data. With FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus and ends.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/seams/resource_services.h"
#include "engine/render/graphics_device.h"
#include "engine/render/render_targets.h"
#include "engine/render/textures.h"
#include "tests/fuzz/fuzz_setup.h"
#include "tests/render/recording_device.h"

namespace {

std::vector<DeviceCall> g_calls;

std::vector<uint8_t> Raw(uint32_t width, uint32_t height, uint32_t format, size_t pixelBytes) {
  std::vector<uint8_t> out = {0, 'R', 'A', 'W', ' '};
  for (uint32_t v : {width, height, format})
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  for (size_t i = 0; i < pixelBytes; ++i) out.push_back(uint8_t(i * 7));
  return out;
}

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds = {Raw(2, 2, 0, 16), Raw(3, 1, 1, 6), Raw(1, 1, 2, 4)};
  std::vector<uint8_t> onDemand = Raw(5, 3, 0, 60);
  onDemand[0] = 1;
  seeds.push_back(onDemand);
  // A table of one "RAW " image.
  std::vector<uint8_t> table = {2, 1, 0, 0, 0, 20, 0, 0, 0, 12, 0, 0, 0};
  const std::vector<uint8_t> image = Raw(1, 1, 0, 4);
  table.insert(table.end(), image.begin() + 1, image.end());
  seeds.push_back(table);
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Setup("texture", Seeds);
  GR_D3D_AttachDevice(std::make_unique<RecordingDevice>(&g_calls));
  Resources_RegisterServices();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // An exact-size copy, so that a read past the end is seen.
  const std::vector<uint8_t> bytes(data + 1, data + size);
  const uint8_t* file = bytes.empty() ? nullptr : bytes.data();
  g_calls.clear();
  if (data[0] % 3 == 2) {
    GR_Texture_SetEmbeddedTable(file, bytes.size());
    for (int n = 0; n < 3; ++n) GRTexture_Free(GR_Texture_CreateFromEmbedded(n));
    GR_Texture_SetEmbeddedTable(nullptr, 0);
  } else {
    GR_Texture_SetCreateOnDemand(data[0] % 3 == 1);
    const int id = GR_Texture_CreateFromImageData(file, bytes.size(), 0);
    GR_SetStageTexture(0, GR_Texture_GetObject(id));
    GR_Texture_Free(id);
  }
  GR_Texture_Reset();
  return 0;
}
