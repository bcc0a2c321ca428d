// The top-ten table drawn on the real device headless, in a small font whose glyphs are solid
// blocks of their own colours, read back pixel for pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/platform/highscore.h"
#include "engine/render/text.h"
#include "engine/resources/font.h"
#include "tests/render/font_fixture.h"
#include "tests/render/render_test_support.h"

namespace {

// Glyphs 2 x 3 pixels with an advance of 3, each a solid block at (4 k, 0) of the page.
const std::string kCharacters = "-0123456789abcdefghij";
// Glyph k covers columns 4k and 4k + 1 of rows 0 to 2 on the page, so neighbouring glyphs never
// touch, and a pen step of 3 leaves one empty column between drawn letters.
constexpr int kGlyphWidth = 2, kGlyphHeight = 3, kAdvance = 3;
// Each index gets its own colour: red rises and green falls by 10 per step and blue by 1. With 21
// characters, k = 0 gives (40, 250, 0x80) and k = 20 gives (240, 50, 0x94), all within a byte and
// no two alike.
uint32_t GlyphColour(size_t k) { return Argb(255, uint32_t(40 + 10 * k), uint32_t(250 - 10 * k), uint32_t(0x80 + k)); }

// Builds a data pack with one texture page and one font whose glyph k sits at x = 4k, matching the
// texels SetUp paints, then looks up the FONT chunk in the built bytes before returning them.
font_fixture::FontImage BlockFont() {
  datapack::GameDataWriter out;
  datapack::WriteHeader(out, datapack::Header{});
  datapack::TexturePage page;
  page.fields = {0, 0, 256, 128, 0, 0, 256, 128, 256, 128};
  // The font refers to the single page through the label written for it.
  const std::vector<datapack::Label> entries = datapack::WriteTexturePages(out, {page});
  datapack::Font font;
  font.name = "fnt_blocks";
  font.pageEntry = entries[0];
  for (size_t k = 0; k < kCharacters.size(); ++k) {
    datapack::FontGlyph g;
    // Glyph order follows kCharacters, so the k used for the texels, the font and Put always
    // agree.
    g.character = uint16_t(kCharacters[k]);
    g.x = int16_t(4 * k);
    g.width = kGlyphWidth;
    g.height = kGlyphHeight;
    g.shift = kAdvance;
    font.glyphs.push_back(g);
  }
  datapack::WriteFonts(out, {font});
  font_fixture::FontImage image;
  image.bytes = out.Build();
  font_fixture::FindChunk(&image, "FONT");
  return image;
}

class HighscoreDrawTest : public HeadlessDeviceTest {
 protected:
  void SetUp() override {
    HeadlessDeviceTest::SetUp();
    Render_RegisterServices();
    Resources_RegisterServices();
    Font_Init();
    Highscore_Reset();
    // With filtering off, each drawn pixel takes one texel's colour unchanged, which the
    // pixel-for-pixel comparison needs.
    GR_Texture_SetInterpolation(false);
    std::vector<uint32_t> texels(256 * 128, 0);
    // Paints the same rectangles the font declares: for k = 2 (the character '1'), the texels at
    // columns 8 and 9 of rows 0 to 2.
    for (size_t k = 0; k < kCharacters.size(); ++k)
      for (int y = 0; y < kGlyphHeight; ++y)
        for (int x = 0; x < kGlyphWidth; ++x) texels[size_t(y) * 256 + 4 * k + size_t(x)] = GlyphColour(k);
    // The length is in bytes, four per texel.
    page_ = GR_Texture_CreateFromPixels(256, 128, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4);
    image_ = BlockFont();
    font_fixture::LoadFonts(&image_, page_);
    GR_Text_SetFont(0);
    GR_Draw_SetColour(0xFFFFFF);
  }
  // Pending draws are flushed first, while the font and page they use still exist. The service
  // slots are emptied last so no later test finds these services.
  void TearDown() override {
    GR_Batch_Flush();
    GR_Text_Reset();
    Font_Init();
    Highscore_Reset();
    GR_Texture_Free(page_);
    ResourceServiceSlot().Set(nullptr);
    RenderServiceSlot().Set(nullptr);
    HeadlessDeviceTest::TearDown();
  }
  int page_ = -1;
  font_fixture::FontImage image_;
};

// Writes text's blocks into the expected image with the pen at (x, y).
void Put(std::vector<uint32_t>* want, int x, int y, const std::string& text) {
  // For "ab" at x = 2, 'a' (k = 11) fills columns 2 and 3 and 'b' (k = 12) fills columns 5 and 6.
  // An empty name puts nothing and leaves its row blank.
  for (char c : text) {
    const size_t k = kCharacters.find(c);
    for (int v = 0; v < kGlyphHeight; ++v)
      for (int u = 0; u < kGlyphWidth; ++u) (*want)[size_t(y + v) * kTestWidth + size_t(x + u)] = GlyphColour(k);
    x += kAdvance;
  }
}

TEST_F(HighscoreDrawTest, NamesAndScoresLandInTheirColumnsAndRows) {
  const std::vector<std::pair<std::string, int>> places = {
      {"abc", 12345}, {"d", 907}, {"ee", 88}, {"fgh", 61}, {"i", 5},
      {"jj", 0},      {"a", -3},  {"", -40},  {"bcd", -512}, {"hij", -9999}};
  for (size_t i = 0; i < places.size(); ++i)
    Highscore_Set(int(i) + 1, places[i].first.c_str(), places[i].second);
  // y2 - y1 = 41: the step is 4 (not 4.1), so the tenth row starts at 3 + 36.
  Highscore_Draw(2, 3, 61, 44);
  // Every pixel that no glyph covers is expected to stay opaque black.
  std::vector<uint32_t> want(size_t(kTestWidth) * kTestHeight, 0xFF000000u);
  for (size_t i = 0; i < places.size(); ++i) {
    const int y = 3 + 4 * int(i);
    Put(&want, 2, y, places[i].first);
    const std::string value = std::to_string(places[i].second);
    // Values end at x2 = 61. "12345" has five characters, so its pen starts at 61 - 15 = 46 and
    // its last block fills columns 58 and 59. "-40" starts at 52.
    Put(&want, 61 - kAdvance * int(value.size()), y, value);
  }
  const std::vector<uint32_t> got = ReadTarget();
  // Compares every pixel of the target. ASSERT_EQ stops at the first mismatch and prints its x and
  // y.
  for (int y = 0; y < kTestHeight; ++y)
    for (int x = 0; x < kTestWidth; ++x)
      ASSERT_EQ(got[size_t(y) * kTestWidth + size_t(x)], want[size_t(y) * kTestWidth + size_t(x)]) << x << "," << y;
}

}  // namespace
