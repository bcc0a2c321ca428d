// libFuzzer target: any bytes as the body of a finished image request, delivered to the sprite and
// background completions exactly as a download would be: the first byte gives the frame count
// (signed) and the options, the second the HTTP status (200 when even), the rest is the body.
// The images are cut into strips and given textures without a device. Nothing may crash, leak or
// read outside the body. With FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus and ends.
#include <cstdint>
#include <vector>

#include "engine/core/seams/online_services.h"
#include "engine/render/textures.h"
#include "engine/resources/background.h"
#include "engine/resources/sprite.h"
#include "tests/fuzz/fuzz_setup.h"
#include "tests/resources/image_encoders.h"

namespace {

// Answers every GET at once with the body under test, as the request list would deliver it.
struct Body {
  const uint8_t* data = nullptr;
  size_t size = 0;
  int32_t status = 200;
};
Body g_body;

class ImmediateHttp final : public OnlineServices {
 public:
  bool HTTP_Get(const char* url, int, HTTP_REQ_CONTEXT::ResultCallback result, HTTP_REQ_CONTEXT::CleanupCallback cleanup,
                void* userData) override {
    // An exact-size block, so that a read past the body is seen.
    HTTP_REQ_CONTEXT record(url, int32_t(g_body.size), result, cleanup, userData);
    if (g_body.size) std::copy(g_body.data, g_body.data + g_body.size, record.data);
    record.dataLength = int32_t(g_body.size);
    record.httpStatus = g_body.status;
    int32_t map = -1;
    result(&record, userData, &map);
    cleanup(&record);
    return true;
  }
};

std::vector<std::vector<uint8_t>> Seeds() {
  using namespace test_images;
  std::vector<std::vector<uint8_t>> seeds;
  PngForm png;
  png.width = 6, png.height = 2;
  png.rows.assign(6 * 2 * 4, 0x7F);
  std::vector<uint8_t> s = {3, 0};
  const std::vector<uint8_t> encoded = EncodePng(png);
  s.insert(s.end(), encoded.begin(), encoded.end());
  seeds.push_back(s);
  std::vector<uint8_t> samples(8 * 4 * 3, 90);
  s = {uint8_t(0x80 | 2), 0};
  const std::vector<uint8_t> jpeg = EncodeJpeg(8, 4, 3, JCS_RGB, samples);
  s.insert(s.end(), jpeg.begin(), jpeg.end());
  seeds.push_back(s);
  GifForm gif;
  gif.screenWidth = gif.width = 4, gif.screenHeight = gif.height = 1;
  gif.globalTable = {{1, 1, 1}, {2, 2, 2}};
  gif.indices = {0, 1, 1, 0};
  s = {uint8_t(-4), 0};
  const std::vector<uint8_t> g = EncodeGif(gif);
  s.insert(s.end(), g.begin(), g.end());
  seeds.push_back(s);
  return seeds;
}

ImmediateHttp g_http;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Setup("runtime_image", Seeds);
  OnlineServiceSlot().Set(&g_http);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t frames = int8_t(data[0]) % 16;
  const bool removeBack = (data[0] & 0x10) != 0, smooth = (data[0] & 0x20) != 0;
  g_body = Body{data + 2, size - 2, (data[1] & 1) ? 404 : 200};
  Sprite_Init();
  Background_Init();
  Sprite_Add("http://fuzz.test/image", frames, true, removeBack, smooth, false, 0, 0);
  Background_Add("http://fuzz.test/image", removeBack, smooth, true);
  Sprite_Free();
  Background_Free();
  GR_Texture_Reset();
  return 0;
}
