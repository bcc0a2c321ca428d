// libFuzzer target: any bytes as an image file through the PNG, JPEG, GIF and BMP decoders (the
// first byte picks one; the PNG header reader and the recognition by first bytes run too).
// Nothing may crash, leak or read outside the data. With FUZZ_WRITE_SEEDS=<folder> it writes a
// seed corpus of small images and ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/memory_stream.h"
#include "engine/resources/bitmap.h"
#include "engine/resources/bitmap32.h"
#include "engine/resources/image_decoding.h"
#include "tests/resources/image_encoders.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

std::vector<uint8_t> Tagged(uint8_t kind, std::vector<uint8_t> file) {
  file.insert(file.begin(), kind);
  return file;
}

std::vector<std::vector<uint8_t>> Seeds() {
  using namespace test_images;
  std::vector<std::vector<uint8_t>> seeds;
  PngForm palette;
  palette.width = 3, palette.height = 2, palette.bitDepth = 4, palette.colourType = PNG_COLOR_TYPE_PALETTE;
  palette.palette = {{1, 2, 3}, {4, 5, 6}};
  palette.transparency = {7};
  palette.rows = {0x01, 0x00, 0x10, 0x00};
  seeds.push_back(Tagged(0, EncodePng(palette)));
  PngForm interlaced;
  interlaced.width = 9, interlaced.height = 9, interlaced.bitDepth = 16, interlaced.colourType = PNG_COLOR_TYPE_GRAY;
  interlaced.interlaced = true;
  interlaced.rows.assign(9 * 9 * 2, 0x55);
  seeds.push_back(Tagged(0, EncodePng(interlaced)));
  std::vector<uint8_t> samples(16 * 16 * 3, 90);
  seeds.push_back(Tagged(1, EncodeJpeg(16, 16, 3, JCS_RGB, samples, true)));
  std::vector<uint8_t> cmyk(8 * 8 * 4, 40);
  seeds.push_back(Tagged(1, EncodeJpeg(8, 8, 4, JCS_CMYK, cmyk)));
  GifForm gif;
  gif.screenWidth = 4, gif.screenHeight = 4;
  gif.globalTable = {{1, 1, 1}, {2, 2, 2}};
  gif.left = 1, gif.top = 1, gif.width = 2, gif.height = 2;
  gif.transparent = 1;
  gif.indices = {0, 1, 1, 0};
  seeds.push_back(Tagged(2, EncodeGif(gif)));
  std::vector<uint8_t> bmp(54, 0);
  bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54 + 8, bmp[14] = 40, bmp[18] = 2, bmp[22] = 2, bmp[26] = 1, bmp[28] = 8;
  bmp.insert(bmp.end(), {1, 2, 3, 0, 4, 5, 6, 0, 0, 1, 1, 0});
  seeds.push_back(Tagged(3, bmp));
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Setup("image", Seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // An exact-size copy, so that a read past the end is seen.
  const std::vector<uint8_t> file(data + 1, data + size);
  int w = 0, h = 0;
  switch (data[0] % 4) {
    case 0:
      GetPNGSize(file.data(), file.size(), &w, &h, false);
      DecodePNG(file.data(), file.size(), &w, &h, false);
      FreePNG();
      break;
    case 1: MemoryManager::Free(DecodeJPEG(file.data(), file.size(), &w, &h)); break;
    case 2: MemoryManager::Free(DecodeGIF(file.data(), file.size(), &w, &h)); break;
    default: {
      MemoryStream stream{int32_t(file.size())};
      if (!file.empty()) stream.WriteBytes(file.data(), int32_t(file.size()));
      stream.SetPosition(0);
      TBitmap bitmap;
      if (bitmap.LoadFromStream(&stream)) {
        CBitmap32 converted(&bitmap, true, true, false);
        TBitmap copy;
        copy.CopyFrom(&bitmap);
      }
      break;
    }
  }
  std::vector<uint32_t> pixels;
  DecodeImageFile(file.data(), file.size(), &pixels, &w, &h);
  return 0;
}
