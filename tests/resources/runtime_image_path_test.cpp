// Images loaded into sprites at run time take a short path (decoded straight into the words a
// frame keeps, converted in place): it must give the pixels of the long one, in which the
// decoded words are wrapped in a bitmap loader, copied into a bitmap, converted by its flags and
// cut into frames. Checked over image kinds, load options and strips, frames and textures.
#include <functional>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/render/read_back.h"
#include "engine/render/textures.h"
#include "engine/resources/bitmap.h"
#include "engine/resources/bitmap32.h"
#include "engine/resources/image_decoding.h"
#include "engine/resources/sprite.h"
#include "tests/render/render_test_support.h"
#include "tests/resources/image_encoders.h"

namespace {

// A picture with everything the conversions look at: alpha of every kind, the bottom-left colour
// repeated inside (removed with the background) and edges for the smoothing to soften.
uint32_t Picture(int x, int y) {
  if ((x + y) % 7 == 0) return 0xFF204060u;  // the bottom-left pixel's colour
  const uint32_t alpha = x % 5 == 0 ? 0u : x % 5 == 1 ? 0x80u : 0xFFu;
  return alpha << 24 | uint32_t(x * 9 % 256) << 16 | uint32_t(y * 13 % 256) << 8 | uint32_t((x ^ y) & 0xFF);
}

constexpr int kW = 30, kH = 8;  // (0, 7): 7 % 7 == 0, the bottom-left pixel has that colour

std::vector<uint8_t> RgbaPng() {
  test_images::PngForm form;
  form.width = kW;
  form.height = kH;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t p = Picture(x, y);
      form.rows.insert(form.rows.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    }
  return test_images::EncodePng(form);
}

std::vector<uint8_t> PalettePng() {
  test_images::PngForm form;
  form.width = kW;
  form.height = kH;
  form.colourType = PNG_COLOR_TYPE_PALETTE;
  form.palette = {{10, 20, 30}, {200, 100, 50}, {0, 255, 0}, {90, 90, 90}};
  form.transparency = {255, 0, 128};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) form.rows.push_back(uint8_t((x * 3 + y) % 4));
  return test_images::EncodePng(form);
}

std::vector<uint8_t> Grey16Png() {
  test_images::PngForm form;
  form.width = kW;
  form.height = kH;
  form.colourType = PNG_COLOR_TYPE_GRAY;
  form.bitDepth = 16;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) form.rows.insert(form.rows.end(), {uint8_t(x * 8), uint8_t(y)});
  return test_images::EncodePng(form);
}

std::vector<uint8_t> Jpeg() {
  std::vector<uint8_t> samples;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) samples.insert(samples.end(), {uint8_t(x * 8), uint8_t(y * 30), uint8_t(x ^ y)});
  return test_images::EncodeJpeg(kW, kH, 3, JCS_RGB, samples);
}

std::vector<uint8_t> Gif() {
  test_images::GifForm form;
  form.screenWidth = form.width = kW;
  form.screenHeight = form.height = kH;
  form.globalTable = {{255, 0, 0}, {0, 0, 255}, {20, 40, 60}, {7, 8, 9}};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) form.indices.push_back(uint8_t((x + 2 * y) % 4));
  return test_images::EncodeGif(form);
}

// The long path: the decoder's words through a bitmap loader, the by-choice conversion of the
// whole image, and frames cut from it.
std::vector<std::vector<uint32_t>> LongPath(const std::vector<uint8_t>& file, int frames, bool removeBack,
                                            bool smooth, bool keepAlpha) {
  int w = 0, h = 0;
  std::vector<uint32_t> words;
  if (uint32_t* p = DecodeJPEG(file.data(), file.size(), &w, &h)) {
    words.assign(p, p + size_t(w) * size_t(h));
    MemoryManager::Free(p);
  } else if (uint32_t* g = DecodeGIF(file.data(), file.size(), &w, &h)) {
    words.assign(g, g + size_t(w) * size_t(h));
    MemoryManager::Free(g);
  } else if (const uint32_t* q = DecodePNG(file.data(), file.size(), &w, &h, false)) {
    words.assign(q, q + size_t(w) * size_t(h));
    FreePNG();
  }
  std::unique_ptr<BitmapLoader> loader = CreateBitmapLoader(words.data(), w, h);
  std::unique_ptr<TBitmap> image = loader->GetBitmap(0);
  const CBitmap32 whole(image.get(), keepAlpha ? false : removeBack, keepAlpha ? false : smooth, keepAlpha);
  std::vector<std::vector<uint32_t>> out;
  const int fw = w / frames;
  for (int k = 0; k < frames; ++k) {
    const CBitmap32 frame(whole, k * fw, 0, fw, h);
    out.emplace_back(frame.GetBits(), frame.GetBits() + size_t(fw) * size_t(h));
  }
  return out;
}

using RuntimeImagePathTest = RecordingDeviceTest;

TEST_F(RuntimeImagePathTest, TheShortPathGivesTheLongPathsPixels) {
  const struct {
    const char* kind;
    std::vector<uint8_t> file;
    bool (CSprite::*load)(const uint8_t*, size_t, const SpriteLoadOptions&);
  } images[] = {
      {"RGBA PNG", RgbaPng(), &CSprite::LoadPNG},       {"palette PNG", PalettePng(), &CSprite::LoadPNG},
      {"16-bit grey PNG", Grey16Png(), &CSprite::LoadPNG}, {"JPEG", Jpeg(), &CSprite::LoadJPEG},
      {"GIF", Gif(), &CSprite::LoadGIF},
  };
  const struct {
    bool removeBack, smooth, keepAlpha;
  } options[] = {{false, false, true}, {false, false, false}, {true, false, false}, {true, true, false}};
  for (const auto& image : images)
    for (const auto& o : options)
      for (int frames : {1, 3, 7}) {
        SCOPED_TRACE(testing::Message() << image.kind << " remove " << o.removeBack << " smooth " << o.smooth
                                        << " keep alpha " << o.keepAlpha << " frames " << frames);
        SpriteLoadOptions options;
        options.frames = frames;
        options.removeBack = o.removeBack;
        options.smooth = o.smooth;
        options.keepAlpha = o.keepAlpha;
        CSprite sprite;
        ASSERT_TRUE((sprite.*image.load)(image.file.data(), image.file.size(), options));
        const std::vector<std::vector<uint32_t>> want =
            LongPath(image.file, frames, o.removeBack, o.smooth, o.keepAlpha);
        ASSERT_EQ(sprite.frameCount, frames);
        ASSERT_EQ(sprite.bitmaps.size(), want.size());
        ASSERT_EQ(sprite.textures.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
          const CBitmap32& frame = *sprite.bitmaps[k];
          ASSERT_EQ(frame.GetWidth(), kW / frames);
          ASSERT_EQ(frame.GetHeight(), kH);
          EXPECT_EQ(std::vector<uint32_t>(frame.GetBits(), frame.GetBits() + want[k].size()), want[k]) << k;
          // The frame's texture holds the frame's pixels.
          uint32_t* texels = GR_Texture_ReadPixels(GR_Texture_GetObject(sprite.textures[k]), 0, 0, frame.GetWidth(), kH);
          ASSERT_NE(texels, nullptr);
          EXPECT_EQ(std::vector<uint32_t>(texels, texels + want[k].size()), want[k]) << k;
          MemoryManager::Free(texels);
        }
      }
}

// Pixel words taken over by a bitmap are treated as a 32-bit bitmap of them is, by each flag.
TEST_F(RuntimeImagePathTest, WordsTakenOverConvertAsA32BitBitmap) {
  std::vector<uint32_t> words;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) words.push_back(Picture(x, y));
  for (const bool keepAlpha : {true, false})
    for (const bool removeBack : {false, true})
      for (const bool smooth : {false, true}) {
        SCOPED_TRACE(testing::Message() << "keep alpha " << keepAlpha << " remove " << removeBack << " smooth " << smooth);
        std::unique_ptr<TBitmap> image = CreateBitmapLoader(words.data(), kW, kH)->GetBitmap(0);
        const CBitmap32 want(image.get(), removeBack, smooth, keepAlpha);
        std::vector<uint32_t> copy = words;
        const CBitmap32 taken(std::move(copy), kW, kH, removeBack, smooth, keepAlpha);
        ASSERT_TRUE(taken.IsValid());
        EXPECT_EQ(std::vector<uint32_t>(taken.GetBits(), taken.GetBits() + words.size()),
                  std::vector<uint32_t>(want.GetBits(), want.GetBits() + words.size()));
      }
  // Words that do not make the size make no bitmap.
  EXPECT_FALSE(CBitmap32(std::vector<uint32_t>(5), 2, 2, false, false, true).IsValid());
  EXPECT_FALSE(CBitmap32(std::vector<uint32_t>(), -1, 0, false, false, true).IsValid());
}

}  // namespace
