// TBitmap, BitmapLoader and CBitmap32: BMP reading with its checks, blocks, conversions and the
// pixel operations.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/memory_stream.h"
#include "engine/resources/bitmap.h"
#include "engine/resources/bitmap32.h"

namespace {

// Packs alpha, red, green and blue into one word, alpha in the top byte, the same form as the
// pixel words the tests compare.
constexpr uint32_t Word(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// Writes the value little-endian, the byte order of the BMP header fields.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// A BMP file: 14-byte file header, 40-byte info header, palette, rows bottom-up as given.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, uint16_t bits, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& rows) {
  // 54 bytes is the 14-byte file header plus the 40-byte info header. The fields filled are the
  // file size at 2, the pixel data offset at 10, the info header size at 14, width at 18, height
  // at 22, planes at 26 and the bit count at 28; compression stays 0.
  std::vector<uint8_t> file(54, 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 2, uint32_t(54 + palette.size() + rows.size()));
  Put32(file, 10, uint32_t(54 + palette.size()));
  Put32(file, 14, 40);
  Put32(file, 18, uint32_t(width));
  Put32(file, 22, uint32_t(height));
  file[26] = 1;
  file[28] = uint8_t(bits);
  file.insert(file.end(), palette.begin(), palette.end());
  file.insert(file.end(), rows.begin(), rows.end());
  return file;
}

bool Load(TBitmap* bitmap, const std::vector<uint8_t>& file) {
  MemoryStream stream(int32_t(file.size()));
  // Writing is skipped for an empty file, and the stream is rewound to 0 so that the load reads
  // from the first byte.
  if (!file.empty()) stream.WriteBytes(file.data(), int32_t(file.size()));
  stream.SetPosition(0);
  return bitmap->LoadFromStream(&stream);
}

std::vector<uint32_t> Pixels(const CBitmap32& b) {
  // An invalid bitmap gives an empty vector, so comparing it with an expected list fails instead
  // of reading through a null pointer.
  if (!b.IsValid()) return {};
  return std::vector<uint32_t>(b.GetBits(), b.GetBits() + size_t(b.GetWidth()) * size_t(b.GetHeight()));
}

// A bitmap from pixel words through the loader, alpha kept.
CBitmap32 FromWords(const std::vector<uint32_t>& words, int32_t width, int32_t height) {
  std::unique_ptr<BitmapLoader> loader = CreateBitmapLoader(words.data(), width, height);
  std::unique_ptr<TBitmap> bitmap = loader->GetBitmap(0);
  // The fourth flag set to true is the one that keeps each word's alpha; with it false, alpha
  // comes out as 255.
  return CBitmap32(bitmap.get(), false, false, true);
}

TEST(TBitmapFiles, TwentyFourBitAndPaletteFilesReadTopRowFirst) {
  TBitmap rgb;
  // 2 x 2, bottom row stored first: bottom (1,2,3)(4,5,6), top (7,8,9)(10,11,12).
  ASSERT_TRUE(Load(&rgb, Bmp(2, 2, 24, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})));
  EXPECT_EQ(rgb.GetFormat(), 6);
  // The stride is width times 3 bytes: 2 x 3 = 6.
  EXPECT_EQ(rgb.Stride(), 6);
  CBitmap32 fromRgb(&rgb, false, false, false);
  // The output starts with the top row, and each pixel's stored bytes are blue, green, red: stored
  // (7, 8, 9) becomes Word(255, 9, 8, 7).
  EXPECT_EQ(Pixels(fromRgb),
            (std::vector<uint32_t>{Word(255, 9, 8, 7), Word(255, 12, 11, 10), Word(255, 3, 2, 1), Word(255, 6, 5, 4)}));

  TBitmap indexed;
  // Two palette entries (blue, green, red, reserved); the index 7 lies past them.
  ASSERT_TRUE(Load(&indexed, Bmp(3, 1, 8, {10, 20, 30, 0, 40, 50, 60, 0}, {1, 0, 7})));
  EXPECT_EQ(indexed.GetFormat(), 7);
  CBitmap32 fromIndexed(&indexed, false, false, true);
  // Index 1 takes the second palette entry (40, 50, 60 read as blue, green, red), index 0 the
  // first, and index 7, past the two entries, gives opaque black.
  EXPECT_EQ(Pixels(fromIndexed), (std::vector<uint32_t>{Word(255, 60, 50, 40), Word(255, 30, 20, 10), Word(255, 0, 0, 0)}));
}

TEST(TBitmapFiles, DamagedFilesReadNothing) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"not_bm", {'B', 'X', 0, 0}});
  cases.push_back({"header_only_part", {'B', 'M', 0, 0, 0, 0}});
  cases.push_back({"rows_missing", Bmp(4, 4, 24, {}, {1, 2, 3})});
  std::vector<uint8_t> offset = Bmp(1, 1, 24, {}, {1, 2, 3});
  // A data offset far past the end of the file.
  Put32(offset, 10, 0x7FFFFFF0);
  cases.push_back({"data_offset_past_end", offset});
  std::vector<uint8_t> small = Bmp(1, 1, 24, {}, {1, 2, 3});
  // A data offset of 4 points inside the headers themselves.
  Put32(small, 10, 4);
  cases.push_back({"data_offset_inside_header", small});
  cases.push_back({"negative_height", Bmp(1, -1, 24, {}, {1, 2, 3})});
  // The declared size needs far more row bytes than the four that are given.
  cases.push_back({"huge", Bmp(100000, 100000, 32, {}, {1, 2, 3, 4})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bitmap;
    EXPECT_FALSE(Load(&bitmap, c.file));
    // A refused file leaves no pixel block behind.
    EXPECT_EQ(bitmap.Block(), nullptr);
  }
}

TEST(TBitmapBlocks, LockLoaderCopyAndFormats) {
  TBitmap bitmap;
  bitmap.SetFormat(6);
  bitmap.SetWidth(3);
  bitmap.SetHeight(2);
  uint8_t* row = nullptr;
  int32_t stride = 0;
  // Lock returns the start of the data and puts row 1 in row: one stride past the start. The
  // stride is 3 pixels x 3 bytes = 9, and the block size is the two rows of 9 bytes plus 52 bytes
  // more.
  uint8_t* data = bitmap.Lock(1, &row, &stride);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(stride, 9);
  EXPECT_EQ(row, data + 9);
  EXPECT_EQ(bitmap.BlockSize(), 9u * 2 + 52);
  row[0] = 0x11, row[1] = 0x22, row[2] = 0x33;
  TBitmap copy;
  copy.CopyFrom(&bitmap);
  EXPECT_EQ(copy.GetFormat(), 6);
  CBitmap32 converted(&copy, false, false, false);
  // The blue, green and red bytes written at row 1, pixel 0, come out as pixel 3, the first pixel
  // of the second output row.
  EXPECT_EQ(Pixels(converted)[3], Word(255, 0x33, 0x22, 0x11));

  const std::vector<uint32_t> words = {Word(1, 2, 3, 4), Word(5, 6, 7, 8)};
  std::unique_ptr<BitmapLoader> loader = CreateBitmapLoader(words.data(), 2, 1);
  EXPECT_FALSE(loader->IsMultiFrame());
  EXPECT_EQ(loader->GetCount(), 1);
  // Only frame 0 exists, so asking for frame 1 gives null.
  EXPECT_EQ(loader->GetBitmap(1), nullptr);
  std::unique_ptr<TBitmap> frame = loader->GetBitmap(0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetFormat(), 7);
  EXPECT_EQ(frame->GetWidth(), 2);
  EXPECT_EQ(Pixels(CBitmap32(frame.get(), false, false, true)), words);
  // Without the alpha flag, the first word's alpha 1 becomes 255 and its colour bytes 2, 3, 4
  // stay.
  EXPECT_EQ(Pixels(CBitmap32(frame.get(), false, false, false))[0], Word(255, 2, 3, 4));

  EXPECT_EQ(FormatFromBitCount(15), 4);
  EXPECT_EQ(FormatFromBitCount(32), 7);
  // A bit count of 2 maps to format 7, the same as 32.
  EXPECT_EQ(FormatFromBitCount(2), 7);
  TBitmap fourBit;  // files of formats other than 24 and 32 bits give invalid bitmaps
  // A 4-bit file has a palette of 16 entries x 4 bytes = 64 bytes, and its 4 pixels fit in 2
  // bytes.
  ASSERT_TRUE(Load(&fourBit, Bmp(4, 1, 4, std::vector<uint8_t>(64, 0), {0x12, 0x34})));
  EXPECT_EQ(fourBit.GetFormat(), 2);
  EXPECT_FALSE(CBitmap32(&fourBit, false, false, false).IsValid());
  EXPECT_FALSE(CBitmap32(&fourBit, false, false, true).IsValid());
}

TEST(CBitmap32Forms, SolidSubRectangleAndCopy) {
  // A width of 0 and a height of -3 still give a 1 x 1 bitmap. The colour 0x112233 is read with
  // red in the low byte, so it comes out as Word(255, 0x33, 0x22, 0x11).
  const CBitmap32 solid(0, -3, 0x112233);
  EXPECT_EQ(solid.GetWidth(), 1);
  EXPECT_EQ(solid.GetHeight(), 1);
  EXPECT_EQ(Pixels(solid), std::vector<uint32_t>{Word(255, 0x33, 0x22, 0x11)});

  const CBitmap32 source = FromWords({1, 2, 3, 4, 5, 6}, 3, 2);
  // The 2 x 2 rectangle at x 1 of the 3 x 2 source takes columns 1 and 2 of both rows. A rectangle
  // that runs past the right edge, starts at a negative x, or is cut from an invalid source is
  // invalid.
  EXPECT_EQ(Pixels(CBitmap32(source, 1, 0, 2, 2)), (std::vector<uint32_t>{2, 3, 5, 6}));
  EXPECT_FALSE(CBitmap32(source, 2, 0, 2, 1).IsValid());
  EXPECT_FALSE(CBitmap32(source, -1, 0, 1, 1).IsValid());
  EXPECT_FALSE(CBitmap32(CBitmap32(), 0, 0, 0, 0).IsValid());
  const CBitmap32 copy(source);
  EXPECT_EQ(Pixels(copy), Pixels(source));
  // 6 pixels x 4 bytes = 24.
  EXPECT_EQ(copy.GetByteSize(), 24u);
}

TEST(CBitmap32Operations, RemoveBackgroundFillsAndSmooths) {
  const uint32_t key = Word(255, 9, 9, 9), red = Word(255, 255, 0, 0);
  // The key colour inside the image goes transparent too; transparent pixels take the left, then
  // right, then upper, then lower opaque neighbour's colour.
  CBitmap32 b = FromWords({key, red, key, key, key, key}, 3, 2);
  b.RemoveBackground();
  // Traced from the expected values: pixel 0 takes its right neighbour, red, with alpha 0, and
  // pixel 2 its left one, red. Pixel 4 has transparent pixels left and right, so it takes red from
  // above. Pixels 3 and 5 have no opaque neighbour at all, so they keep 9, 9, 9 with alpha 0.
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{0x00FF0000, red, 0x00FF0000, 0x090909, 0x00FF0000, 0x090909}));

  // A transparent pixel takes 32 from each pixel of its 3 x 3 block: the corner pixel next to three
  // transparent ones loses 96.
  const uint32_t t = 0x00000000, o = Word(255, 1, 1, 1);
  CBitmap32 s = FromWords({t, t, o, t, o, o, o, o, o}, 3, 3);
  s.SmoothEdges();
  const std::vector<uint32_t> p = Pixels(s);
  // Pixel 4 has the transparent pixels 0, 1 and 3 in its block and loses 3 x 32. Pixel 2 has only
  // pixel 1 and loses 32. Pixel 8's block is all opaque.
  EXPECT_EQ(p[4] >> 24, 255u - 96);
  EXPECT_EQ(p[2] >> 24, 255u - 32);
  EXPECT_EQ(p[8] >> 24, 255u);

  // The constructor's flags: smooth only after remove-back.
  const std::vector<uint32_t> words = {red, key, key, key};
  std::unique_ptr<BitmapLoader> loader = CreateBitmapLoader(words.data(), 2, 2);
  std::unique_ptr<TBitmap> frame = loader->GetBitmap(0);
  // With the first flag false, the smooth flag does nothing. With both set, red pixel 0 has its
  // three key-coloured neighbours made transparent and loses 96.
  EXPECT_EQ(Pixels(CBitmap32(frame.get(), false, true, true)), words);
  EXPECT_EQ(Pixels(CBitmap32(frame.get(), true, true, true))[0] >> 24, 255u - 96);
}

TEST(CBitmap32Operations, AlphaResizeBoundsAndTBitmap) {
  CBitmap32 b = FromWords({Word(200, 1, 2, 3), Word(10, 1, 2, 3)}, 2, 1);
  const CBitmap32 mask = FromWords({Word(0, 90, 90, 90), Word(0, 255, 255, 255), 0}, 3, 1);
  b.SetAlphaFrom(mask);
  // Pixel 0 gets alpha 90 from the mask's first pixel, 90 against its own 200; pixel 1 keeps its
  // 10 against the mask's 255. The mask's third pixel lies outside the 2 x 1 bitmap.
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{Word(90, 1, 2, 3), Word(10, 1, 2, 3)}));

  CBitmap32 r = FromWords({1, 2, 3, 4}, 2, 2);
  r.Resize(2, 2);
  EXPECT_EQ(Pixels(r), (std::vector<uint32_t>{1, 2, 3, 4}));
  r.Resize(4, 1);
  // Resizing 2 x 2 to 4 x 1 takes the first row, 1 and 2, and repeats each pixel across two
  // columns.
  EXPECT_EQ(Pixels(r), (std::vector<uint32_t>{1, 1, 2, 2}));
  EXPECT_EQ(r.GetByteSize(), 16u);

  // In this 4 x 3 bitmap, only pixel (1, 1), with alpha 1, and pixel (0, 2), with alpha 255, are
  // not fully transparent. Both count, giving the inclusive bounds left 0, top 1, right 1, bottom
  // 2.
  const CBitmap32 bounds = FromWords({0, 0, 0, 0, 0, Word(1, 0, 0, 0), 0, 0, Word(255, 0, 0, 0), 0, 0, 0}, 4, 3);
  OpaqueBounds* ob = bounds.GetOpaqueBounds();
  EXPECT_EQ(ob->left, 0);
  EXPECT_EQ(ob->top, 1);
  EXPECT_EQ(ob->right, 1);
  EXPECT_EQ(ob->bottom, 2);
  MemoryManager::Free(ob);
  // With no opaque pixel, the bounds come back with left 1 past right 0.
  OpaqueBounds* none = FromWords({0, 0}, 2, 1).GetOpaqueBounds();
  EXPECT_EQ(none->left, 1);
  EXPECT_EQ(none->right, 0);
  MemoryManager::Free(none);
  // Even an invalid bitmap gives an allocated result, all zeros, and each result is freed by the
  // caller with MemoryManager::Free.
  OpaqueBounds* invalid = CBitmap32().GetOpaqueBounds();
  EXPECT_EQ(invalid->left + invalid->top + invalid->right + invalid->bottom, 0);
  MemoryManager::Free(invalid);

  std::unique_ptr<TBitmap> out = FromWords({Word(4, 1, 2, 3)}, 1, 1).ToTBitmap();
  int32_t stride = 0;
  // A null row pointer is accepted. The word with alpha 4 and red, green, blue 1, 2, 3 comes out
  // in the bytes red, green, blue, alpha.
  const uint8_t* bytes = out->Lock(0, nullptr, &stride);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(CBitmap32().ToTBitmap(), nullptr);
}

TEST(CBitmap32Operations, Gradients) {
  const uint32_t black = 0x000000, white = 0xFFFFFF;
  auto grey = [](uint32_t v) { return Word(255, v, v, v); };
  CBitmap32 g;
  // Colours are given with red in the low byte. Over 4 pixels, the steps are 255 x 0/4, 1/4, 2/4
  // and 3/4: 0, 64, 128, 191.
  g.CreateGradient(4, 1, black, white, 0);  // t = x / 4
  EXPECT_EQ(Pixels(g), (std::vector<uint32_t>{grey(0), grey(64), grey(128), grey(191)}));
  g.CreateGradient(1, 2, 0x0000FF, 0xFF0000, 1);  // red to blue, t = y / 2
  // Row 1 is halfway: 255 x 0.5 = 127.5, which comes out as 128 in both red and blue.
  EXPECT_EQ(Pixels(g), (std::vector<uint32_t>{Word(255, 255, 0, 0), Word(255, 128, 0, 128)}));
  // A 0 x 0 request gives a 1 x 1 bitmap holding the start colour, white.
  g.CreateGradient(0, 0, white, black, 4);
  EXPECT_EQ(g.GetWidth(), 1);
  EXPECT_EQ(Pixels(g), std::vector<uint32_t>{grey(255)});
  g.CreateGradient(4, 4, black, white, 2);  // rectangle: t = distance to the edge / 2
  EXPECT_EQ(Pixels(g)[0], grey(0));
  // Pixel 5 is at (1, 1), one pixel from the edge: 255 x 1/2 gives 128.
  EXPECT_EQ(Pixels(g)[5], grey(128));
  g.CreateGradient(5, 5, black, white, 3);  // ellipse: the centre takes the last ring
  EXPECT_EQ(Pixels(g)[0], grey(0));
  EXPECT_EQ(Pixels(g)[12], grey(102));
  g.CreateGradient(2, 2, white, white, 9);
  // Kind 9 fills every pixel with black, even though both colours are white.
  EXPECT_EQ(Pixels(g), std::vector<uint32_t>(4, grey(0)));
}

}  // namespace
