// Text on the real device headless: a data-file font's glyph texel for texel, the default font's
// glyph from the overlay image, the corner colours of the coloured form, and the display text
// that draw_text shows for values other than strings.
#include <cstring>

#include "engine/core/function_table.h"
#include "engine/core/seams/resource_services.h"
#include "engine/render/builtin_images.h"
#include "engine/render/debug_overlay.h"
#include "engine/render/graphics_builtins.h"
#include "engine/render/text.h"
#include "tests/render/font_fixture.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace font_fixture;

// Reads pixel (x, y) from a row-major read-back of the test target, kTestWidth pixels per row; the
// size_t casts keep the index product out of int range.
uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kTestWidth + size_t(x)]; }
// Shift 16 gives red, 8 green and 0 blue, the layout the Argb values here use.
int Channel(uint32_t pixel, int shift) { return int(pixel >> shift & 0xFF); }

// Texel (x, y) of the glyph page.
uint32_t Texel(int x, int y) { return Argb(255, uint32_t(x * 5 % 256), uint32_t(y * 3 % 256), 0x40); }

// Each test draws with a font whose page texels encode their own coordinates, so every drawn pixel
// can be traced back to the texel it came from.
class TextPixelTest : public HeadlessDeviceTest {
 protected:
  void SetUp() override {
    HeadlessDeviceTest::SetUp();
    Resources_RegisterServices();
    GR_Texture_SetEmbeddedTable(BuiltinImages_Table(), BuiltinImages_Size());
    Font_Init();
    // Point sampling makes each screen pixel equal one texel exactly, which the exact per-pixel
    // comparison of the data-file glyph needs.
    GR_Texture_SetInterpolation(false);
    std::vector<uint32_t> texels(256 * 128);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 256; ++x) texels[size_t(y) * 256 + size_t(x)] = Texel(x, y);
    // The byte count passed is 256 x 128 x 4 = 131072.
    page_ = GR_Texture_CreateFromPixels(256, 128, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4);
    image_ = BuildImage();
    LoadFonts(&image_, page_);
  }
  void TearDown() override {
    // Queued draws are sent before the text state, the fonts and the page they may use are torn
    // down.
    GR_Batch_Flush();
    GR_Text_Reset();
    Font_Init();
    GR_Texture_Free(page_);
    ResourceServiceSlot().Set(nullptr);
    HeadlessDeviceTest::TearDown();
  }
  // What draw_text leaves on a cleared target for one argument value.
  static std::vector<uint32_t> DrawnText(Value text) {
    GR_Clear(0xFF000000u, 1.0f, 0, 7);
    int32_t id = -1;
    // Succeeds only once the graphics functions are registered;
    // DrawTextShowsANumberAsItsDisplayText registers them before calling this.
    EXPECT_TRUE(Function_Find("draw_text", &id));
    Value args[3] = {Value::MakeReal(4), Value::MakeReal(10), text};
    Value* pointers[3] = {&args[0], &args[1], &args[2]};
    Value result = Value::MakeUndefined();
    Function_CallByIndex(nullptr, nullptr, result, 3, id, pointers);
    // The argument is owned here, so a string made by Text() is released after the call.
    if (text.NeedsRelease()) Value_Free(&text);
    return ReadTarget();
  }
  int page_ = -1;
  FontImage image_;
};

TEST_F(TextPixelTest, DataFileGlyphMatchesItsTexels) {
  GR_Text_SetFont(0);
  GR_Draw_SetColour(0xFFFFFF);
  GR_Text_Draw(10, 10, "M", -1, -1);
  const std::vector<uint32_t> p = ReadTarget();
  const FontGlyph* m = Font_Get(0)->FindGlyph('M');
  // The loop covers the glyph box plus a one-pixel border; inside, screen pixel (11 + dx, 10 + dy)
  // must show texel (16 + m->x + dx, 32 + m->y + dy) and everything else stays cleared black.
  for (int y = 9; y <= 10 + m->height; ++y)
    for (int x = 10; x <= 11 + m->width; ++x) {
      const bool inside = x >= 11 && x < 11 + m->width && y >= 10 && y < 10 + m->height;
      ASSERT_EQ(At(p, x, y), inside ? Texel(16 + m->x + x - 11, 32 + m->y + y - 10) : 0xFF000000u) << x << "," << y;
    }
}

TEST_F(TextPixelTest, DefaultFontGlyphComesFromTheOverlayImage) {
  GR_Text_SetFont(-1);
  GR_Draw_SetColour(0xFFFFFF);
  GR_Text_Draw(20, 20, "A", -1, -1);
  const std::vector<uint32_t> p = ReadTarget();
  ASSERT_NE(DebugOverlay().texture, nullptr);
  // The glyph image decoded from the built-in table, as the reference.
  const unsigned char* table = BuiltinImages_Table();
  uint32_t size, offset;
  // Built-in table entries are 8 bytes each after a 4-byte count: size, then offset.
  std::memcpy(&size, table + 4 + 8 * kBuiltinOverlayGlyphs, 4);
  std::memcpy(&offset, table + 8 + 8 * kBuiltinOverlayGlyphs, 4);
  std::vector<uint32_t> image;
  int w = 0, h = 0;
  ASSERT_TRUE(ResourceService().Image_Decode(table + offset, size, &image, &w, &h));
  ASSERT_EQ(w, 256);
  // Four bytes per character starting at the space: x and y in the 256-wide image, then width and
  // height.
  const unsigned char* a = BuiltinImages_GlyphTable() + 4 * ('A' - 32);
  int lit = 0;
  for (int y = 0; y < a[3]; ++y)
    for (int x = 0; x < a[2]; ++x) {
      const uint32_t alpha = image[size_t(a[1] + y) * 256 + size_t(a[0] + x)] >> 24;
      const int red = Channel(At(p, 20 + x, 20 + y), 16);
      // White text on black puts the glyph's alpha into the red channel, allowed to differ by 2.
      ASSERT_NEAR(red, int(alpha), 2) << x << "," << y;
      lit += red > 128;
    }
  EXPECT_GT(lit, 10);
  // One pixel past the glyph's width is untouched.
  EXPECT_EQ(At(p, 20 + a[2] + 1, 25), 0xFF000000u);
}

TEST_F(TextPixelTest, ColouredFormShowsItsCornerColours) {
  const std::vector<uint32_t> white(256 * 128, 0xFFFFFFFFu);
  // A plain white page leaves the vertex corner colours as the only colour source.
  const int plain = GR_Texture_CreateFromPixels(256, 128, reinterpret_cast<const uint8_t*>(white.data()), 256 * 128 * 4);
  Font_Get(0)->entry->texturePage = int16_t(plain);
  GR_Text_SetFont(0);
  // Blue-green-red: red, green, blue, white at top-left, top-right, bottom-right, bottom-left.
  GR_Text_DrawColour(10, 10, "M", -1, -1, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 1);
  const std::vector<uint32_t> p = ReadTarget();
  const FontGlyph* m = Font_Get(0)->FindGlyph('M');
  // The first and last pixels of the glyph box in each direction are its four corners.
  const int x0 = 11, y0 = 10, x1 = 11 + m->width - 1, y1 = 10 + m->height - 1;
  auto dominant = [&](int x, int y, int shift) {
    const uint32_t c = At(p, x, y);
    for (int s : {0, 8, 16}) {
      if (s == shift) EXPECT_GT(Channel(c, s), 180) << x << "," << y;
      else EXPECT_LT(Channel(c, s), 90) << x << "," << y;
    }
  };
  dominant(x0, y0, 16);  // red
  dominant(x1, y0, 8);   // green
  dominant(x1, y1, 0);   // blue
  // The bottom-left corner is white, so every channel is high.
  for (int s : {0, 8, 16}) EXPECT_GT(Channel(At(p, x0, y1), s), 180);
  GR_Batch_Flush();
  GR_Texture_Free(plain);
}

Value Text(const char* s) {
  Value v = Value::MakeUndefined();
  Value_SetString(&v, s);
  return v;
}

TEST_F(TextPixelTest, DrawTextShowsANumberAsItsDisplayText) {
  // The function table is rebuilt so that draw_text resolves to the graphics builtin.
  Function_Free();
  RegisterGraphicsFunctions();
  GR_Text_SetFont(-1);
  GR_Draw_SetColour(0xFFFFFF);
  const std::vector<uint32_t> blank(size_t(kTestWidth) * kTestHeight, 0xFF000000u);
  // Integral reals without decimals, other reals with two.
  const std::pair<double, const char*> kCases[] = {{3.14159, "3.14"}, {12, "12"}, {-0.5, "-0.50"}};
  for (const auto& [number, shown] : kCases) {
    const std::vector<uint32_t> drawn = DrawnText(Value::MakeReal(number));
    EXPECT_NE(drawn, blank) << shown;
    EXPECT_EQ(drawn, DrawnText(Text(shown))) << shown;
  }
  // The full-precision string draws differently, so the match above comes from the two-decimal
  // display text and not from the number being ignored.
  EXPECT_NE(DrawnText(Value::MakeReal(3.14159)), DrawnText(Text("3.14159")));
  // The table is emptied again so later tests start without these functions.
  Function_Free();
}

}  // namespace
