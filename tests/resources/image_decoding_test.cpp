// The PNG, JPEG and GIF decoders against files written by the libraries' encoders, and against
// truncated and corrupted files, which must end cleanly.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/seams/resource_services.h"
#include "engine/resources/image_decoding.h"
#include "tests/resources/image_encoders.h"

namespace {

using namespace test_images;

constexpr uint32_t PixelWord(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

std::vector<uint32_t> PngPixels(const std::vector<uint8_t>& file, int* width, int* height) {
  // The pixel block belongs to the decoder until FreePNG, so it is copied out first. A failed
  // decode gives an empty vector.
  uint32_t* words = DecodePNG(file.data(), file.size(), width, height, false);
  std::vector<uint32_t> pixels;
  if (words) pixels.assign(words, words + size_t(*width) * size_t(*height));
  FreePNG();
  return pixels;
}

struct PngCase {
  const char* name;
  PngForm form;
  std::vector<uint32_t> expected;
};

// Other tests pick cases by position: 0 is the palette with transparency, 1 the opaque palette, 8
// the interlaced 9 x 9 image. A case added before them moves them.
std::vector<PngCase> PngCases() {
  std::vector<PngCase> cases;
  {
    PngForm s;  // 8-bit palette with transparency entries: they become alpha
    s.width = 3, s.height = 1, s.bitDepth = 8, s.colourType = PNG_COLOR_TYPE_PALETTE;
    s.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // Only two entries have transparency values, so the third entry, blue, stays at alpha 255.
    s.transparency = {0, 128};
    s.rows = {0, 1, 2};
    cases.push_back({"palette_trns", s, {PixelWord(0, 255, 0, 0), PixelWord(128, 0, 255, 0), PixelWord(255, 0, 0, 255)}});
  }
  {
    PngForm s;  // 8-bit palette without transparency: opaque
    s.width = 2, s.height = 1, s.bitDepth = 8, s.colourType = PNG_COLOR_TYPE_PALETTE;
    s.palette = {{10, 20, 30}, {40, 50, 60}};
    s.rows = {1, 0};
    cases.push_back({"palette_opaque", s, {PixelWord(255, 40, 50, 60), PixelWord(255, 10, 20, 30)}});
  }
  {
    PngForm s;  // 4-bit palette without transparency: still alpha 255, not 15
    s.width = 2, s.height = 1, s.bitDepth = 4, s.colourType = PNG_COLOR_TYPE_PALETTE;
    s.palette = {{1, 2, 3}, {4, 5, 6}};
    // The first pixel is the high nibble, 1; the second is the low nibble, 0.
    s.rows = {0x10};
    cases.push_back({"palette_4bit", s, {PixelWord(255, 4, 5, 6), PixelWord(255, 1, 2, 3)}});
  }
  {
    PngForm s;  // 1-bit grey expands to 0 and 255
    s.width = 3, s.height = 2, s.bitDepth = 1, s.colourType = PNG_COLOR_TYPE_GRAY;
    // 0xA0 is 1010 0000 and 0x40 is 0100 0000; each row uses its first three bits.
    s.rows = {0xA0, 0x40};  // 1 0 1 / 0 1 0
    const uint32_t w = PixelWord(255, 255, 255, 255), b = PixelWord(255, 0, 0, 0);
    cases.push_back({"grey_1bit", s, {w, b, w, b, w, b}});
  }
  {
    PngForm s;  // 16-bit RGBA keeps the high bytes
    s.width = 2, s.height = 1, s.bitDepth = 16, s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    // Samples are big-endian, so each pixel keeps the first byte of each pair. Pixel 0 is R
    // 0x1200, G 0x34FF, B 0x5680, A 0xFFFF, giving 0x12, 0x34, 0x56, 0xFF.
    s.rows = {0x12, 0x00, 0x34, 0xFF, 0x56, 0x80, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0x7F, 0x00};
    cases.push_back({"rgba_16bit", s, {PixelWord(0xFF, 0x12, 0x34, 0x56), PixelWord(0x7F, 0, 0, 0xFF)}});
  }
  {
    PngForm s;  // 16-bit grey
    s.width = 1, s.height = 2, s.bitDepth = 16, s.colourType = PNG_COLOR_TYPE_GRAY;
    s.rows = {0xAB, 0xCD, 0x01, 0x02};
    cases.push_back({"grey_16bit", s, {PixelWord(255, 0xAB, 0xAB, 0xAB), PixelWord(255, 1, 1, 1)}});
  }
  {
    PngForm s;  // grey with alpha
    s.width = 2, s.height = 1, s.bitDepth = 8, s.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    s.rows = {0x40, 0x80, 0xFF, 0x00};
    cases.push_back({"grey_alpha", s, {PixelWord(0x80, 0x40, 0x40, 0x40), PixelWord(0, 0xFF, 0xFF, 0xFF)}});
  }
  {
    PngForm s;  // RGB with a transparent key colour
    s.width = 2, s.height = 1, s.bitDepth = 8, s.colourType = PNG_COLOR_TYPE_RGB;
    s.rows = {1, 2, 3, 4, 5, 6};
    s.hasKey = true;
    s.key.red = 4, s.key.green = 5, s.key.blue = 6;
    // The pixel that matches the key gets alpha 0 but keeps its colour.
    cases.push_back({"rgb_key", s, {PixelWord(255, 1, 2, 3), PixelWord(0, 4, 5, 6)}});
  }
  {
    // Adam7 works in 8 x 8 blocks, so 9 x 9 leaves every pass with a partial column or row.
    PngForm s;  // interlaced RGB, larger than one Adam7 block
    s.width = 9, s.height = 9, s.bitDepth = 8, s.colourType = PNG_COLOR_TYPE_RGB;
    std::vector<uint32_t> expected;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x) {
        s.rows.insert(s.rows.end(), {uint8_t(x * 20), uint8_t(y * 20), uint8_t(x + y)});
        expected.push_back(PixelWord(255, uint32_t(x * 20), uint32_t(y * 20), uint32_t(x + y)));
      }
    s.interlaced = true;
    cases.push_back({"rgb_interlaced", s, expected});
  }
  return cases;
}

TEST(PngDecoding, EveryKindEndsFourBytesAPixelAsWritten) {
  for (const PngCase& c : PngCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = EncodePng(c.form);
    ASSERT_FALSE(file.empty());
    int w = 0, h = 0;
    EXPECT_EQ(PngPixels(file, &w, &h), c.expected);
    EXPECT_EQ(w, c.form.width);
    EXPECT_EQ(h, c.form.height);
    int hw = 0, hh = 0;
    // GetPNGSize reads only the header, yet must report the same size as the full decode.
    EXPECT_TRUE(GetPNGSize(file.data(), file.size(), &hw, &hh, false));
    EXPECT_EQ(hw, c.form.width);
    EXPECT_EQ(hh, c.form.height);
  }
}

TEST(PngDecoding, EachCallDecodesItsOwnDataAndTheHeaderReaderLeavesTheImageAlone) {
  const std::vector<PngCase> cases = PngCases();
  const std::vector<uint8_t> a = EncodePng(cases[0].form), b = EncodePng(cases[1].form);
  int w = 0, h = 0;
  ASSERT_NE(DecodePNG(a.data(), a.size(), &w, &h, false), nullptr);
  // No FreePNG in between: the second call must not answer with the first image.
  uint32_t* second = DecodePNG(b.data(), b.size(), &w, &h, false);
  ASSERT_NE(second, nullptr);
  int sw = 0, sh = 0;
  // The header read between the decodes must leave the second decode's block unchanged.
  EXPECT_TRUE(GetPNGSize(a.data(), a.size(), &sw, &sh, false));
  EXPECT_EQ(std::vector<uint32_t>(second, second + 2), cases[1].expected);
  EXPECT_EQ(w, 2);
  FreePNG();
  // The second FreePNG has nothing left to free and must return quietly.
  FreePNG();  // nothing left to free
}

TEST(PngDecoding, FailuresGiveMinusOneAndTheConsoleTexts) {
  const std::string notPng = "GIF89a not a png";
  int w = 0, h = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(DecodePNG(reinterpret_cast<const uint8_t*>(notPng.data()), notPng.size(), &w, &h, false), nullptr);
  // Both messages are printed with no line break between them.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not a PNGReadPNG :: a PNG error occured");
  // A failed decode sets both sizes to -1.
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);

  std::vector<uint8_t> file = EncodePng(PngCases()[8].form);
  file.resize(file.size() / 2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(DecodePNG(file.data(), file.size(), &w, &h, false), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ReadPNG :: a PNG error occured");
  EXPECT_EQ(w, -1);
  testing::internal::CaptureStdout();
  // 20 bytes hold the 8-byte signature but only part of the header chunk.
  EXPECT_FALSE(GetPNGSize(file.data(), 20, &w, &h, false));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ReadPNG :: a PNG error occured");
  EXPECT_EQ(h, -1);
}

// A PNG whose header declares another size (its check sum mended, so only the size is wrong).
std::vector<uint8_t> PngDeclaring(uint32_t width, uint32_t height) {
  PngForm s;
  s.width = 1, s.height = 1, s.colourType = PNG_COLOR_TYPE_GRAY;
  s.rows = {0};
  std::vector<uint8_t> file = EncodePng(s);
  // Width and height are big-endian at 16 and 20, after the signature, the chunk length and the
  // type.
  for (int i = 0; i < 4; ++i) {
    file[16 + size_t(i)] = uint8_t(width >> (24 - 8 * i));
    file[20 + size_t(i)] = uint8_t(height >> (24 - 8 * i));
  }
  // The header's CRC covers the 4 type bytes and the 13 data bytes from offset 12, and it is
  // stored at 29, right after them.
  const uLong crc = crc32(crc32(0, nullptr, 0), file.data() + 12, 17);
  for (int i = 0; i < 4; ++i) file[29 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
  return file;
}

TEST(PngDecoding, AHugeDeclaredSizeIsRefusedBeforeAnythingIsAllocated) {
  // Only the null result is checked; the decoder's console text is captured and dropped.
  const std::vector<uint8_t> file = PngDeclaring(0x7FFF7FFF, 0x7FFF7FFF);
  int w = 0, h = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(DecodePNG(file.data(), file.size(), &w, &h, false), nullptr);
  testing::internal::GetCapturedStdout();
}

// Keeps every band a row decode hands over; stops at Begin or at band stopAt when asked.
struct BandRecorder : ImageRowSink {
  // width and height stay -1 until Begin runs.
  int width = -1, height = -1;
  bool refuseBegin = false;
  int stopAt = -1;
  std::vector<std::pair<int, int>> bands;  // first row, row count
  std::vector<uint32_t> pixels;
  bool Begin(int w, int h) override {
    width = w, height = h;
    return !refuseBegin;
  }
  bool Rows(int first, int count, const uint32_t* words) override {
    bands.emplace_back(first, count);
    // Each band adds width x count words, so that the sum of all bands can be compared with the
    // whole decode.
    pixels.insert(pixels.end(), words, words + size_t(width) * size_t(count));
    // Returning false for the band with index stopAt asks the decoder to stop there.
    return int(bands.size()) - 1 != stopAt;
  }
};

// An RGBA image whose every pixel differs, so that a band out of place shows.
PngForm Numbered(int width, int height, bool interlaced) {
  PngForm s;
  s.width = width, s.height = height, s.interlaced = interlaced;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) s.rows.insert(s.rows.end(), {uint8_t(x * 37), uint8_t(y), uint8_t(y >> 8), uint8_t(255 - x)});
  return s;
}

TEST(PngDecoding, RowBandsGiveTheWholeImagesPixelsInOrder) {
  struct Case {
    const char* name;
    PngForm form;
    std::vector<std::pair<int, int>> bands;
  };
  // Plain images come in bands of kPNGBandRows rows, with the rest in a last, shorter band: 2b +
  // 22 rows give b, b, 22. Interlaced images come as one band of all their rows.
  const int b = kPNGBandRows;
  const std::vector<Case> cases = {
      {"one short band", PngCases()[0].form, {{0, 1}}},
      {"exactly one band", Numbered(3, b, false), {{0, b}}},
      {"bands and a partial one", Numbered(5, 2 * b + 22, false), {{0, b}, {b, b}, {2 * b, 22}}},
      {"interlaced, small", PngCases()[8].form, {{0, 9}}},
      {"interlaced, in one band", Numbered(4, b + 30, true), {{0, b + 30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = EncodePng(c.form);
    std::vector<uint32_t> whole;
    int w = 0, h = 0;
    // The whole-image decode is the reference that the bands must add up to.
    ASSERT_TRUE(DecodeImageFile(file.data(), file.size(), &whole, &w, &h));
    BandRecorder sink;
    EXPECT_TRUE(DecodePNGRows(file.data(), file.size(), &sink));
    EXPECT_EQ(sink.width, w);
    EXPECT_EQ(sink.height, h);
    EXPECT_EQ(sink.bands, c.bands);
    EXPECT_EQ(sink.pixels, whole);
  }

  // A sink that stops ends the decode there; a damaged file fails after the bands it gave, with
  // the decoder's console line.
  const std::vector<uint8_t> file = EncodePng(Numbered(5, 3 * b, false));
  BandRecorder refusing;
  refusing.refuseBegin = true;
  EXPECT_FALSE(DecodePNGRows(file.data(), file.size(), &refusing));
  EXPECT_TRUE(refusing.bands.empty());
  BandRecorder stopping;
  stopping.stopAt = 1;
  // The sink refuses band 1, so two bands are recorded and the decode reports failure.
  EXPECT_FALSE(DecodePNGRows(file.data(), file.size(), &stopping));
  EXPECT_EQ(stopping.bands.size(), 2u);
  const std::vector<uint8_t> cut(file.begin(), file.begin() + long(file.size() / 2));
  BandRecorder damaged;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(DecodePNGRows(cut.data(), cut.size(), &damaged));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ReadPNG :: a PNG error occured");
  // The cut file gives fewer pixels than the 5 x 3b of the whole image.
  EXPECT_LT(damaged.pixels.size(), size_t(5 * 3 * b));
}

// Decoder blocks are freed with MemoryManager::Free; a null block gives an empty vector.
std::vector<uint32_t> TakeBlock(uint32_t* words, int w, int h) {
  std::vector<uint32_t> pixels;
  if (words) pixels.assign(words, words + size_t(w) * size_t(h));
  MemoryManager::Free(words);
  return pixels;
}

// Each of the four bytes, alpha included, may differ by at most the tolerance, which leaves room
// for JPEG's rounding.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

struct JpegCase {
  const char* name;
  int components;
  J_COLOR_SPACE space;
  std::vector<uint8_t> sample;  // one pixel's components; the whole image is that colour
  uint32_t expected;
  bool progressive;
};

TEST(JpegDecoding, GreyRgbAndFourComponentFilesGiveTheirColours) {
  const JpegCase cases[] = {
      {"grey", 1, JCS_GRAYSCALE, {0x80}, PixelWord(255, 0x80, 0x80, 0x80), false},
      {"rgb", 3, JCS_RGB, {200, 100, 50}, PixelWord(255, 200, 100, 50), false},
      {"rgb_progressive", 3, JCS_RGB, {10, 220, 130}, PixelWord(255, 10, 220, 130), true},
      {"four_components", 4, JCS_CMYK, {30, 60, 90, 120}, PixelWord(120, 30, 60, 90), false},
  };
  for (const JpegCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = 16, h = 8;
    std::vector<uint8_t> samples;
    for (int i = 0; i < w * h; ++i) samples.insert(samples.end(), c.sample.begin(), c.sample.end());
    const std::vector<uint8_t> file = EncodeJpeg(w, h, c.components, c.space, samples, c.progressive);
    int ow = 0, oh = 0;
    const std::vector<uint32_t> pixels = TakeBlock(DecodeJPEG(file.data(), file.size(), &ow, &oh), w, h);
    ASSERT_EQ(pixels.size(), size_t(w * h));
    EXPECT_EQ(ow, w);
    EXPECT_EQ(oh, h);
    for (uint32_t p : pixels) ASSERT_TRUE(Near(p, c.expected, 2)) << std::hex << p << " " << c.expected;
    if (c.components == 1) {
      // A grey file must give equal red and blue.
      EXPECT_EQ(pixels[0] & 0xFF, (pixels[0] >> 16) & 0xFF);
    }
  }
}

TEST(JpegDecoding, TruncatedFilesGiveAPictureOrNullAndCorruptOnesNull) {
  std::vector<uint8_t> samples;
  for (int i = 0; i < 32 * 32; ++i) samples.insert(samples.end(), {uint8_t(i), uint8_t(i * 3), uint8_t(i * 7)});
  for (bool progressive : {false, true}) {
    const std::vector<uint8_t> file = EncodeJpeg(32, 32, 3, JCS_RGB, samples, progressive);
    // Every 7th cut length is tried. A cut may decode or not, but any picture it gives must have
    // the full 32 x 32 size; the sizes start at -5 so that a written size shows.
    for (size_t cut = 0; cut < file.size(); cut += 7) {
      int w = -5, h = -5;
      uint32_t* words = DecodeJPEG(file.data(), cut, &w, &h);
      if (words) {
        EXPECT_EQ(w, 32);
        EXPECT_EQ(h, 32);
      }
      MemoryManager::Free(words);
    }
    // The whole header but only part of the image: the picture is there, its end grey.
    int w = 0, h = 0;
    uint32_t* words = DecodeJPEG(file.data(), file.size() * 3 / 4, &w, &h);
    EXPECT_NE(words, nullptr);
    MemoryManager::Free(words);
  }
  std::vector<uint8_t> corrupt = EncodeJpeg(32, 32, 3, JCS_RGB, samples);
  for (size_t i = 0; i + 8 < corrupt.size(); ++i) {
    // After the 0xFF 0xC0 frame marker come 2 length bytes, 1 precision byte, 2 height bytes and 2
    // width bytes, so zeroing i + 7 and i + 8 gives a width of 0.
    if (corrupt[i] == 0xFF && corrupt[i + 1] == 0xC0) {  // a frame of width 0
      corrupt[i + 7] = corrupt[i + 8] = 0;
      break;
    }
  }
  int w = 0, h = 0;
  EXPECT_EQ(DecodeJPEG(corrupt.data(), corrupt.size(), &w, &h), nullptr);
  // A start marker followed directly by an end marker, with no frame between.
  const uint8_t tablesOnly[] = {0xFF, 0xD8, 0xFF, 0xD9};
  EXPECT_EQ(DecodeJPEG(tablesOnly, sizeof tablesOnly, &w, &h), nullptr);
}

GifForm SmallGif() {
  // A 3 x 2 image filling its screen, with a four-colour global table.
  GifForm s;
  s.screenWidth = 3, s.screenHeight = 2;
  s.globalTable = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
  s.width = 3, s.height = 2;
  s.indices = {0, 1, 2, 3, 2, 1};
  return s;
}

TEST(GifDecoding, FirstImageWithAndWithoutTransparency) {
  struct Case {
    const char* name;
    GifForm form;
    std::vector<uint32_t> expected;
  };
  const uint32_t r = PixelWord(255, 255, 0, 0), g = PixelWord(255, 0, 255, 0), b = PixelWord(255, 0, 0, 255),
                 grey = PixelWord(255, 9, 9, 9);
  std::vector<Case> cases;
  cases.push_back({"opaque", SmallGif(), {r, g, b, grey, b, g}});
  GifForm transparent = SmallGif();
  transparent.transparent = 1;
  // With index 1 transparent, the green pixels keep their colour but get alpha 0.
  cases.push_back({"transparent", transparent, {r, g & 0xFFFFFF, b, grey, b, g & 0xFFFFFF}});
  GifForm noBit = SmallGif();
  noBit.transparent = 1;
  // When the transparency bit is not set, the transparent index is ignored.
  noBit.transparencyBit = false;
  cases.push_back({"control_block_without_bit", noBit, {r, g, b, grey, b, g}});
  GifForm localOnly = SmallGif();
  localOnly.localTable = localOnly.globalTable;
  localOnly.globalTable.clear();
  cases.push_back({"local_table_only", localOnly, {r, g, b, grey, b, g}});
  GifForm placed;  // a 2 x 1 image at (1, 1) of a 3 x 3 screen: the rest transparent
  placed.screenWidth = 3, placed.screenHeight = 3;
  placed.globalTable = {{1, 1, 1}, {2, 2, 2}};
  placed.localTable = {{50, 60, 70}, {80, 90, 100}};
  placed.left = 1, placed.top = 1, placed.width = 2, placed.height = 1;
  placed.indices = {1, 0};
  // Screen pixels outside the image are 0. The 2 x 1 image at (1, 1) fills pixels 4 and 5 from the
  // local table.
  cases.push_back({"small_first_image", placed, {0, 0, 0, 0, PixelWord(255, 80, 90, 100), PixelWord(255, 50, 60, 70), 0, 0, 0}});
  GifForm interlaced;
  interlaced.screenWidth = 1, interlaced.screenHeight = 10;
  interlaced.globalTable = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7},
                            {8, 8, 8}, {9, 9, 9}, {10, 10, 10}, {11, 11, 11}, {12, 12, 12}, {13, 13, 13},
                            {14, 14, 14}, {15, 15, 15}};
  // With 16 entries, the indices 0 to 9 all fit; the interlaced rows must come back top to bottom.
  interlaced.width = 1, interlaced.height = 10, interlaced.interlaced = true;
  std::vector<uint32_t> rows;
  for (uint8_t y = 0; y < 10; ++y) {
    interlaced.indices.push_back(y);
    rows.push_back(PixelWord(255, y, y, y));
  }
  cases.push_back({"interlaced", interlaced, rows});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = EncodeGif(c.form);
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels =
        TakeBlock(DecodeGIF(file.data(), file.size(), &w, &h), c.form.screenWidth, c.form.screenHeight);
    EXPECT_EQ(pixels, c.expected);
    EXPECT_EQ(w, c.form.screenWidth);
    EXPECT_EQ(h, c.form.screenHeight);
  }
}

TEST(GifDecoding, IndicesPastTheTableReadNoFurther) {
  // The encoder masks indices to its table, so the table is cut to two entries afterwards: the
  // screen descriptor's size bits say 2, and the last two entries are taken out.
  std::vector<uint8_t> file = EncodeGif(SmallGif());
  // Byte 10 is the screen descriptor's packed byte, whose low three bits n give 2^(n+1) entries: 1
  // means 4 entries, and 0 means 2.
  ASSERT_EQ(file[10] & 7, 1);
  file[10] = uint8_t(file[10] & ~7);
  // The table starts at 13 with 3 bytes per entry, so bytes 19 to 24 are entries 2 and 3.
  file.erase(file.begin() + 13 + 6, file.begin() + 13 + 12);
  int w = 0, h = 0;
  const std::vector<uint32_t> pixels = TakeBlock(DecodeGIF(file.data(), file.size(), &w, &h), 3, 2);
  const uint32_t r = PixelWord(255, 255, 0, 0), g = PixelWord(255, 0, 255, 0);
  // Indices 2 and 3, now past the two-entry table, give 0.
  EXPECT_EQ(pixels, (std::vector<uint32_t>{r, g, 0, 0, 0, g}));
}

TEST(ImageDecoding, DamagedFilesOfEveryKindEndCleanly) {
  std::vector<std::vector<uint8_t>> files;
  for (const PngCase& c : PngCases()) files.push_back(EncodePng(c.form));
  std::vector<uint8_t> samples(24 * 24 * 3, 77);
  files.push_back(EncodeJpeg(24, 24, 3, JCS_RGB, samples, true));
  files.push_back(EncodeGif(SmallGif()));
  // The fixed seed makes the damage the same on every run.
  uint32_t seed = 12345;
  for (const std::vector<uint8_t>& file : files) {
    // Every prefix length is tried, from 0 up to the whole file.
    for (size_t cut = 0; cut <= file.size(); ++cut) {
      std::vector<uint32_t> pixels;
      int w = 0, h = 0;
      // An exact-size copy, so that ASan sees any read past the end.
      std::vector<uint8_t> part(file.begin(), file.begin() + long(cut));
      // The decoders' messages are captured only to keep them off the output; the test checks only
      // that a success has w x h pixels.
      testing::internal::CaptureStdout();
      if (DecodeImageFile(part.data(), part.size(), &pixels, &w, &h)) {
        EXPECT_EQ(pixels.size(), size_t(w) * size_t(h));
      }
      testing::internal::GetCapturedStdout();
    }
    for (int round = 0; round < 200; ++round) {
      std::vector<uint8_t> damaged = file;
      for (int flips = 0; flips < 3; ++flips) {
        seed = seed * 1103515245 + 12345;
        // The | 1 makes each XOR value nonzero, so each flip changes the byte it hits.
        damaged[(seed >> 8) % damaged.size()] ^= uint8_t(seed >> 20 | 1);
      }
      std::vector<uint32_t> pixels;
      int w = 0, h = 0;
      testing::internal::CaptureStdout();
      if (DecodeImageFile(damaged.data(), damaged.size(), &pixels, &w, &h)) {
        EXPECT_EQ(pixels.size(), size_t(w) * size_t(h));
      }
      testing::internal::GetCapturedStdout();
    }
  }
}

// Every decoder refuses, with one console line and before allocating the image, a declared size
// past 32768 on a side or 8192 x 8192 pixels; sizes up to the caps decode.
TEST(ImageDecoding, DeclaredSizesPastTheCapsAreRefusedWithALine) {
  // Registering makes ResourceService() usable; the slot is cleared again at the end.
  Resources_RegisterServices();
  // A GIF: the logical screen is the declared size, the one image in it a single pixel.
  auto gif = [](int w, int h) {
    GifForm form;
    form.screenWidth = w, form.screenHeight = h;
    form.globalTable = {{1, 2, 3}, {4, 5, 6}};
    form.width = form.height = 1;
    form.indices = {1};
    return EncodeGif(form);
  };
  // A grey JPEG of a few pixels whose frame header then declares the size.
  auto jpeg = [](int w, int h) {
    std::vector<uint8_t> file = EncodeJpeg(8, 8, 1, JCS_GRAYSCALE, std::vector<uint8_t>(64, 100));
    for (size_t i = 2; i + 9 < file.size(); ++i)
      if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
        // In the frame header, the height comes at i + 5 and i + 6 and the width at i + 7 and i +
        // 8, big-endian, for both the 0xC0 and the 0xC2 frame.
        file[i + 5] = uint8_t(h >> 8), file[i + 6] = uint8_t(h);
        file[i + 7] = uint8_t(w >> 8), file[i + 8] = uint8_t(w);
        break;
      }
    return file;
  };
  // A BMP of 24 or 1 bits a pixel with every row present (rows of width x 3 or width / 8 bytes).
  auto bmp = [](int w, int h, int bits) {
    // The file header gives the data offset 54 at 10, then the info header size 40. Width and
    // height are written as three little-endian bytes and a zero, then 1 plane and the bit count.
    std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
    for (int v : {w, h}) file.insert(file.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 0});
    file.insert(file.end(), {1, 0, uint8_t(bits), 0});
    file.resize(54, 0);
    file.resize(54 + (bits == 24 ? size_t(w) * 3 : size_t(w / 8)) * size_t(h), 0x55);
    return file;
  };
  const struct {
    const char* kind;
    std::vector<uint8_t> file;
    int width, height;
    bool decoded;
  } cases[] = {
      {"png", EncodePng([] {
         PngForm s;
         // A real image exactly at the side cap, which must decode.
         s.width = 32768, s.height = 1, s.colourType = PNG_COLOR_TYPE_GRAY;
         s.rows.assign(32768, 7);
         return s;
       }()),
       32768, 1, true},
      {"png", PngDeclaring(32769, 1), 32769, 1, false},
      {"png", PngDeclaring(8193, 8193), 8193, 8193, false},
      {"gif", gif(32768, 1), 32768, 1, true},
      {"gif", gif(1, 32769), 1, 32769, false},
      {"gif", gif(8193, 8193), 8193, 8193, false},
      {"jpeg", jpeg(32768, 8), 32768, 8, true},
      {"jpeg", jpeg(32769, 8), 32769, 8, false},
      {"jpeg", jpeg(8193, 8193), 8193, 8193, false},
      {"bmp", bmp(32768, 2, 24), 32768, 2, true},
      {"bmp", bmp(32769, 1, 24), 32769, 1, false},
      {"bmp", bmp(8200, 8193, 1), 8200, 8193, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ResourceService().Image_Decode(c.file.data(), c.file.size(), &pixels, &w, &h), c.decoded);
    const std::string log = testing::internal::GetCapturedStdout();
    if (c.decoded) {
      EXPECT_EQ(w, c.width);
      EXPECT_EQ(h, c.height);
      // A decoded image must print no refusal line.
      EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find("Image of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                         " pixels refused: the most is 32768 on a side and 67108864 pixels\n"),
                std::string::npos)
          << log;
    }
  }
  // Clearing the slot leaves no registered service behind for other tests.
  ResourceServiceSlot().Set(nullptr);
}

TEST(ImageDecoding, TheTextureSeamDecodesByFirstBytesAndBmpFiles) {
  Resources_RegisterServices();
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  const std::vector<uint8_t> gif = EncodeGif(SmallGif());
  ASSERT_TRUE(ResourceService().Image_Decode(gif.data(), gif.size(), &pixels, &w, &h));
  // The first pixel takes palette index 0, red.
  EXPECT_EQ(pixels[0], PixelWord(255, 255, 0, 0));
  const std::vector<uint8_t> png = EncodePng(PngCases()[0].form);
  ASSERT_TRUE(ResourceService().GetPNGSize(png.data(), png.size(), &w, &h));
  EXPECT_EQ(w, 3);
  // A 2 x 1 24-bit BMP.
  std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                              1, 0, 24, 0};
  bmp.resize(54, 0);
  bmp.insert(bmp.end(), {1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(ResourceService().Image_Decode(bmp.data(), bmp.size(), &pixels, &w, &h));
  // Each pixel's bytes are blue, green, red: 1, 2, 3 becomes Word(255, 3, 2, 1).
  EXPECT_EQ(pixels, (std::vector<uint32_t>{PixelWord(255, 3, 2, 1), PixelWord(255, 6, 5, 4)}));
  const uint8_t junk[] = {1, 2, 3};
  EXPECT_FALSE(ResourceService().Image_Decode(junk, sizeof junk, &pixels, &w, &h));
  // A failed decode leaves the pixel vector empty.
  EXPECT_TRUE(pixels.empty());
  ResourceServiceSlot().Set(nullptr);
}

}  // namespace
