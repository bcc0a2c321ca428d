// Text layout and drawing over a data-file font of known advances: the line split (breaks, '#',
// wrapping), measuring, alignment, the default font, and the draws on the recording device.
#include <cstring>
#include <string>

#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/render/builtin_images.h"
#include "engine/render/text.h"
#include "tests/render/font_fixture.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace font_fixture;

struct TV {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

class TextTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    page_ = StartText(&image_);
  }
  void TearDown() override {
    EndText();
    RecordingDeviceTest::TearDown();
  }
  static std::vector<std::string> Lines(const char* text, int width) {
    TStringList list;
    GR_Text_SplitLines(text, width, &list);
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) {
      std::string line;
      for (const uint16_t* c = list.Line(i); *c; ++c) line += char(*c);
      out.push_back(line);
    }
    return out;
  }
  std::vector<TV> Drawn() {
    GR_Batch_Flush();
    std::vector<TV> out(device_->lastVertices.size() / sizeof(TV));
    if (!out.empty()) std::memcpy(out.data(), device_->lastVertices.data(), device_->lastVertices.size());
    device_->lastVertices.clear();
    return out;
  }
  int page_ = -1;
  FontImage image_;
};

using L = std::vector<std::string>;

TEST_F(TextTest, SplitLinesTable) {
  struct Case {
    const char* text;
    int width;
    L lines;
  };
  const Case cases[] = {
      // Breaks without wrapping
      {"a#b", -1, {"a", "b"}},
      {"a\\#b", -1, {"a#b"}},
      {"a\r\nb", -1, {"a", "b"}},
      {"a\n\rb", -1, {"a", "b"}},
      {"a\rb", -1, {"a", "b"}},
      {"a\nb", -1, {"a", "b"}},
      {"a\r\rb", -1, {"a", "", "b"}},
      {"a\r\n", -1, {"a", ""}},  // a pair at the end leaves its empty line
      {"a\r", -1, {"a"}},
      {"   ", -1, {"   "}},
      {"", -1, {}},
      // Wrapping: only a carriage return breaks by itself
      {"a\nb", 1000, {"a\nb"}},
      {"a\rb", 1000, {"a", "b"}},
      {"a#b", 1000, {"a", "b"}},
      {"hello world", Width("hello wor"), {"hello", "world"}},
      {"hello world", Width("hello"), {"hello", "world"}},
      {"abcdefgh", Width("abc"), {"abc", "def", "gh"}},  // an over-long word is split
      {"ab   cd", Width("ab "), {"ab", "  cd"}},         // later spaces start the next line
      {"  abcdef", Width("abc"), {" abc", "def"}},
      {"   ", 100, {}},
      {"hello", 0, {}},
      {"ab cd", Width("a") - 1, {}},  // not even the first character fits
      // Advances differ: "cd" is 14 > 13 while "de" is exactly 13 and stays together.
      {"ab\rcdefgh\rij", Width("ab"), {"ab", "c", "de", "f", "gh", "i", "j"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" at " + std::to_string(c.width));
    EXPECT_EQ(Lines(c.text, c.width), c.lines);
  }
  // A null text leaves the list alone.
  TStringList list;
  GR_Text_SplitLines("x", -1, &list);
  GR_Text_SplitLines(nullptr, -1, &list);
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(TextTest, MeasuresWidestLineAndHeights) {
  EXPECT_EQ(GR_Text_Width("ab#abc", -1), Width("abc"));
  EXPECT_EQ(GR_Text_Width(nullptr, -1), 0);
  EXPECT_EQ(GR_Text_Width("hello world", Width("hello wor")), Width("hello"));
  const int h = Font_Get(0)->TextHeight();
  EXPECT_EQ(GR_Text_Height("a#b#c", -1, -1), 3 * h);
  EXPECT_EQ(GR_Text_Height("a#b#c", 20, -1), h + 40);
  EXPECT_EQ(GR_Text_Height("", -1, -1), 0);
  EXPECT_EQ(GR_Text_Height(nullptr, -1, -1), 0);
}

TEST_F(TextTest, AlignmentPlacesLines) {
  GR_Text_SetHAlign(3);
  EXPECT_EQ(GR_TextState().hAlign, 0);
  GR_Text_SetVAlign(2);
  EXPECT_EQ(GR_TextState().vAlign, 2);
  GR_Text_SetVAlign(-1);
  EXPECT_EQ(GR_TextState().vAlign, 0);

  // "ab" is 13 wide: centred it moves by -(13 / 2) = -6, right-aligned by -13.
  GR_Text_SetHAlign(1);
  GR_Text_Draw(100, 50, "ab", -1, -1);
  std::vector<TV> v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].x, 94);
  GR_Text_SetHAlign(2);
  GR_Text_Draw(100, 50, "ab", -1, -1);
  EXPECT_EQ(Drawn()[0].x, 87);

  // Middle: three lines of separation 15 start at y - 22.
  GR_Text_SetHAlign(0);
  GR_Text_SetVAlign(1);
  GR_Text_Draw(0, 100, "a#b#c", 15, -1);
  v = Drawn();
  ASSERT_EQ(v.size(), 18u);
  EXPECT_EQ(v[0].y, 78);
  EXPECT_EQ(v[6].y, 93);
  GR_Text_SetVAlign(2);
  GR_Text_Draw(0, 100, "a#b#c", 15, -1);
  EXPECT_EQ(Drawn()[0].y, 55);

  // Transformed and centred: the offset turns with the line.
  GR_Text_SetVAlign(0);
  GR_Text_SetHAlign(1);
  GR_Text_DrawTransformed(100, 100, "ab", -1, -1, 2, 2, 90);
  v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_NEAR(v[0].x, 100, 1e-3);
  EXPECT_NEAR(v[0].y, 113, 1e-3);  // -(13 x 2 / 2) along the turned line
}

TEST_F(TextTest, DrawColourAndAlphaReachTheFont) {
  GR_Draw_SetColour(GR_MakeColour(255, 0, 0));
  GR_Draw_SetAlpha(0.5f);
  GR_Text_Draw(0, 0, "a", -1, -1);
  std::vector<TV> v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].colour, 0x7FFF0000u);
  // The coloured form takes its own corners and alpha.
  GR_Text_DrawColour(0, 0, "a#a", -1, -1, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 1);
  v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].colour, 0xFF0000FFu);
  EXPECT_EQ(v[6].y, float(Font_Get(0)->TextHeight()));
  GR_Text_Reset();
  EXPECT_EQ(Primitives().draw.colour, 0xFF000000u);
  EXPECT_EQ(GR_TextState().currentFont, -1);
}

TEST_F(TextTest, OtherAreasDrawAndMeasureThroughTheRenderServices) {
  // The high-score table and other areas below rendering reach text only through the services.
  Render_RegisterServices();
  EXPECT_EQ(RenderService().GR_Text_Width("hello world", -1, Width("hello wor")), Width("hello"));
  EXPECT_EQ(RenderService().GR_Text_Width("ab#abc", 20, -1), Width("abc"));
  RenderService().GR_Text_Draw(5, 7, "ab#c", -1, -1);
  const std::vector<TV> viaServices = Drawn();
  GR_Text_Draw(5, 7, "ab#c", -1, -1);
  const std::vector<TV> direct = Drawn();
  ASSERT_EQ(viaServices.size(), 18u);
  ASSERT_EQ(direct.size(), viaServices.size());
  for (size_t i = 0; i < direct.size(); ++i) {
    EXPECT_EQ(viaServices[i].x, direct[i].x) << i;
    EXPECT_EQ(viaServices[i].y, direct[i].y) << i;
    EXPECT_EQ(viaServices[i].u, direct[i].u) << i;
  }
  RenderServiceSlot().Set(nullptr);
}

TEST_F(TextTest, MissingFontsFallBackToTheDefaultFont) {
  GR_Text_SetFont(42);
  EXPECT_EQ(GR_TextState().currentFont, -1);
  ASSERT_NE(GR_TextState().defaultFont, nullptr);
  // The default font's advances are the overlay glyph table's widths: "!" 7, "0" 11, "A" 11.
  EXPECT_EQ(GR_Text_Width("!0A", -1), 29);
  EXPECT_EQ(GR_Text_Height("x", -1, -1), 15);
  GR_Text_SetFont(1);
  EXPECT_EQ(GR_Text_Width("ab", -1), 13);  // advances are not scaled
  // Deleting the font in use falls back too.
  Font_Delete(1);
  EXPECT_EQ(GR_Text_Width("!0A", -1), 29);
}

}  // namespace
