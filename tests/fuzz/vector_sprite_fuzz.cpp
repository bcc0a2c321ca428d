// libFuzzer target: any bytes as a vector sprite block, as a ".qxs" file gives it: read, its
// textures made on a recording device, and every frame drawn with and without anti-aliasing and
// tiled. Nothing may crash, leak or read outside the data. With FUZZ_WRITE_SEEDS=<folder> it
// writes a seed corpus of the test blocks and ends.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/data_image.h"
#include "engine/core/seams/resource_services.h"
#include "engine/render/batch.h"
#include "engine/render/graphics_builtins.h"
#include "engine/render/graphics_device.h"
#include "engine/resources/sprite.h"
#include "engine/resources/vector_sprite.h"
#include "tests/fuzz/fuzz_setup.h"
#include "tests/render/recording_device.h"
#include "tests/resources/vector_blocks.h"

namespace {

std::vector<DeviceCall> g_calls;

std::vector<std::vector<uint8_t>> Seeds() {
  using namespace vector_blocks;
  datapack::vector::Block masked = RedSquare();
  masked.maskWidth = masked.maskHeight = 10;
  masked.maskRuns = {datapack::vector::MaskRuns(std::vector<uint8_t>(100, 1))};
  datapack::vector::Block v4 = RedSquare();
  v4.version = 4;
  return {datapack::vector::Write(RedSquare()),        datapack::vector::Write(GradientSquare(0)),
          datapack::vector::Write(GradientSquare(1)),  datapack::vector::Write(BitmapSquare()),
          datapack::vector::Write(ClippedSquares()),   datapack::vector::Write(masked),
          datapack::vector::Write(v4)};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Setup("vector", Seeds);
  GR_D3D_AttachDevice(std::make_unique<RecordingDevice>(&g_calls));
  Resources_RegisterServices();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_calls.clear();
  std::vector<uint8_t> bytes(data, data + size);
  const DataImage image(bytes.data(), bytes.size());
  CSprite sprite;
  sprite.kind = kSpriteVector;
  std::string error;
  if (sprite.LoadVector(image, 0, bytes.size(), 2, 3, &error)) {
    sprite.CreateVectorTextures();
    for (const bool aa : {false, true}) {
      GR_DrawingSwitches().vectorSpriteAAEnabled = aa;
      for (int32_t f = 0; f < std::min(sprite.frameCount, 4); ++f)
        sprite.DrawVector(f, 2, 3, 10, 10, aa ? -1.5f : 1.0f, 2.0f, aa ? 30.0f : 0.0f, 0xFFFFFF, 1);
    }
    sprite.DrawVectorTiled(0, 1, 1, 0.5f, 0.5f, 0, 0, 64, 64, 0xFFFFFF, 1);
    GR_Batch_Flush();
    sprite.CollidePoint(SpritePlacement{}, 1, 1);
  }
  return 0;
}
