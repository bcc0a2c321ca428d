// The generated fonts: each name's face and size, glyph advances and coverage against FreeType's
// own answers for the same face, sheets whose glyphs never overlap, and the real image's FONT
// chunk read back by the runner's reader.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <string>
#include <vector>

#include "tests/gamedata/real_image_fixture.h"
#include "tools/gamedata/fonts.h"

namespace {

using gamedata::FontFace;

TEST(FontsTest, EachNameGetsItsFaceAndSize) {
  struct Case {
    const char* name;
    bool known;
    const char* file;
    int size;
    bool bold, slanted;
  } cases[] = {
      {"fnt_avenger_14", true, "DejaVuSans-Bold.ttf", 14, true, false},
      {"fnt_tutor_avenger_11", true, "DejaVuSans-Bold.ttf", 11, true, false},
      {"fnt_arial_7b", true, "DejaVuSans-Bold.ttf", 7, true, false},
      {"fnt_horror_32_digits", true, "DejaVuSerif-Bold.ttf", 32, true, false},
      {"font_ocr12", true, "DejaVuSansMono.ttf", 12, false, false},
      {"font_ocr_8", true, "DejaVuSansMono.ttf", 8, false, false},
      {"fnt_courier_16b", true, "DejaVuSansMono-Bold.ttf", 16, true, false},
      {"font_op_10", true, "DejaVuSans.ttf", 10, false, false},
      {"fnt_calibri_8", true, "DejaVuSans.ttf", 8, false, false},
      {"fnt_italic", true, "DejaVuSans.ttf", 14, false, true},
      {"fnt_comic_12", false, "", 0, false, false},  // no face for it
      {"font_ocr", false, "", 0, false, false},      // no size in the name
      {"font_op_0", false, "", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontFace face;
    ASSERT_EQ(gamedata::FontFaceOf(c.name, &face), c.known);
    if (!c.known) continue;
    EXPECT_EQ(face.file, c.file);
    EXPECT_EQ(face.size, c.size);
    EXPECT_EQ(face.bold, c.bold);
    EXPECT_EQ(face.slanted, c.slanted);
  }
}

// FreeType's own answers for one character of a face at a size set as the runtime sets it.
struct Reference {
  int advance = 0;  // whole pixels, rounded up
  int left = 0;
  long coverage = 0;  // the sum of the rendered glyph's alpha
};

class FreeTypeFace {
 public:
  explicit FreeTypeFace(const FontFace& face) : slanted_(face.slanted) {
    FT_Init_FreeType(&library_);
    FT_New_Face(library_, (gamedata::FontFolder() + "/" + face.file).c_str(), 0, &face_);
    FT_Set_Char_Size(face_, 0, FT_F26Dot6(face.size) * 64, 0, 0);
  }
  ~FreeTypeFace() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  bool Open() const { return face_ != nullptr; }
  Reference Of(int character) const {
    Reference r;
    const FT_UInt index = FT_Get_Char_Index(face_, FT_ULong(character));
    FT_Fixed advance = 0;  // 16.16
    FT_Get_Advance(face_, index, FT_LOAD_DEFAULT, &advance);
    r.advance = int((advance + 0xFFFF) >> 16);
    FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT);
    if (slanted_) FT_GlyphSlot_Oblique(face_->glyph);
    FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL);
    const FT_Bitmap& b = face_->glyph->bitmap;
    r.left = face_->glyph->bitmap_left;
    for (unsigned y = 0; y < b.rows; ++y)
      for (unsigned x = 0; x < b.width; ++x) r.coverage += b.buffer[int(y) * b.pitch + int(x)];
    return r;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  bool slanted_;
};

TEST(FontsTest, GlyphAdvancesAndCoverageMatchFreeTypeForEveryFontOfTheGame) {
  const gamedata::Manifest m = gamedata::LoadManifest(HOLDOUT_SOURCE_DIR "/game/data");
  int fonts = 0;
  for (const gamedata::Font& font : m.fonts) {
    if (font.name.empty()) continue;
    ++fonts;
    SCOPED_TRACE(font.name);
    FontFace face;
    ASSERT_TRUE(gamedata::FontFaceOf(font.name, &face));
    const gamedata::FontSheet sheet = gamedata::RasteriseFont(face);
    const FreeTypeFace reference(face);
    ASSERT_TRUE(reference.Open());
    EXPECT_EQ(sheet.size, face.size);
    EXPECT_EQ(sheet.displayName, face.file.rfind("DejaVuSerif", 0) == 0 ? "DejaVu Serif"
                                 : face.file.rfind("DejaVuSansMono", 0) == 0 ? "DejaVu Sans Mono"
                                                                             : "DejaVu Sans");
    // Every printable character, in order (DejaVu has no glyph for 127).
    ASSERT_EQ(sheet.glyphs.size(), 95u);
    for (size_t i = 0; i < sheet.glyphs.size(); ++i) {
      const datapack::FontGlyph& g = sheet.glyphs[i];
      ASSERT_EQ(g.character, 32 + i);
      SCOPED_TRACE(std::string(1, char(g.character)));
      const Reference r = reference.Of(g.character);
      EXPECT_EQ(g.shift, r.advance);
      EXPECT_EQ(g.offset, r.left);
      // The glyph's rectangle lies on the sheet and holds all of its coverage (a glyph rising
      // above the line's top is cut there, which no printable DejaVu glyph does at these sizes).
      ASSERT_GE(g.x, 0);
      ASSERT_GE(g.y, 0);
      ASSERT_LE(g.x + g.width, sheet.sheet.width);
      ASSERT_LE(g.y + g.height, sheet.sheet.height);
      long coverage = 0;
      for (int y = g.y; y < g.y + g.height; ++y)
        for (int x = g.x; x < g.x + g.width; ++x) coverage += sheet.sheet.At(x, y)[3];
      EXPECT_EQ(coverage, r.coverage);
    }
    // No two glyphs share a pixel, and nothing is drawn outside the glyphs' rectangles.
    long outside = 0, total = 0;
    std::vector<int> owner(size_t(sheet.sheet.width) * size_t(sheet.sheet.height), -1);
    for (size_t i = 0; i < sheet.glyphs.size(); ++i) {
      const datapack::FontGlyph& g = sheet.glyphs[i];
      for (int y = g.y; y < g.y + g.height; ++y)
        for (int x = g.x; x < g.x + g.width; ++x) {
          int& o = owner[size_t(y) * size_t(sheet.sheet.width) + size_t(x)];
          EXPECT_EQ(o, -1) << "glyphs " << o << " and " << i << " overlap";
          o = int(i);
        }
    }
    for (int y = 0; y < sheet.sheet.height; ++y)
      for (int x = 0; x < sheet.sheet.width; ++x) {
        const uint8_t alpha = sheet.sheet.At(x, y)[3];
        total += alpha;
        if (owner[size_t(y) * size_t(sheet.sheet.width) + size_t(x)] < 0) outside += alpha;
      }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(total, 0);
  }
  EXPECT_EQ(fonts, 19);  // every font the game names
}

// The ink's mean column, counted from the pen, in the first and the last inked row of a glyph.
std::pair<double, double> TopAndFootColumns(const gamedata::FontSheet& s, int character) {
  const datapack::FontGlyph& g = s.glyphs[size_t(character - 32)];
  std::vector<double> means;
  for (int y = g.y; y < g.y + g.height; ++y) {
    double sum = 0, weighted = 0;
    for (int x = g.x; x < g.x + g.width; ++x) {
      sum += s.sheet.At(x, y)[3];
      weighted += s.sheet.At(x, y)[3] * double(x - g.x + g.offset);
    }
    if (sum > 0) means.push_back(weighted / sum);
  }
  return means.empty() ? std::pair(0.0, 0.0) : std::pair(means.front(), means.back());
}

TEST(FontsTest, TheSlantedFaceLeansRightAndKeepsItsAdvances) {
  FontFace upright{"DejaVuSans.ttf", 14, false, false}, slanted;
  ASSERT_TRUE(gamedata::FontFaceOf("fnt_italic", &slanted));
  const gamedata::FontSheet a = gamedata::RasteriseFont(upright), b = gamedata::RasteriseFont(slanted);
  // 'l' is one upright stroke: slanted, the top of its ink lies further right than its foot.
  const auto [uprightTop, uprightFoot] = TopAndFootColumns(a, 'l');
  const auto [slantedTop, slantedFoot] = TopAndFootColumns(b, 'l');
  EXPECT_NEAR(uprightTop, uprightFoot, 0.5);
  EXPECT_GT(slantedTop - slantedFoot, 2.0);
  ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
  for (size_t i = 0; i < a.glyphs.size(); ++i) EXPECT_EQ(a.glyphs[i].shift, b.glyphs[i].shift);
}

TEST_F(RealImageTest, EveryFontIsReadAtItsIndexOnItsOwnPageEntry) {
  const std::vector<gamedata::Font>& fonts = Manifest().fonts;
  ASSERT_EQ(Font_Number(), 22);
  const std::pair<int, const char*> pinned[] = {{0, "fnt_horror_10"}, {5, "font_ocr12"}, {6, "font_ocr16"},
                                               {13, "fnt_avenger_14"}, {14, "fnt_avenger_20"}, {15, "fnt_avenger_24"},
                                               {20, "fnt_tutor_avenger_11"}};
  for (const auto& [index, name] : pinned) EXPECT_STREQ(Font_Name(index), name);
  std::vector<const void*> entries;
  for (size_t i = 0; i < fonts.size(); ++i) {
    SCOPED_TRACE(i);
    CFontRW* font = Font_Get(int(i));
    if (fonts[i].name.empty()) {
      EXPECT_EQ(font, nullptr);
      continue;
    }
    ASSERT_NE(font, nullptr);
    FontFace face;
    ASSERT_TRUE(gamedata::FontFaceOf(fonts[i].name, &face));
    const gamedata::FontSheet sheet = gamedata::RasteriseFont(face);
    EXPECT_EQ(font->size, face.size);
    EXPECT_EQ(font->bold, face.bold);
    EXPECT_EQ(font->italic, face.slanted);
    EXPECT_EQ(font->displayName, sheet.displayName);
    EXPECT_EQ(font->first, 32);
    EXPECT_EQ(font->last, 127);
    EXPECT_EQ(font->xScale, 1);
    // Its own entry, as large as its sheet.
    ASSERT_NE(font->entry, nullptr);
    EXPECT_EQ(std::find(entries.begin(), entries.end(), font->entry), entries.end());
    entries.push_back(font->entry);
    EXPECT_EQ(font->textureWidth, sheet.sheet.width);
    EXPECT_EQ(font->textureHeight, sheet.sheet.height);
    // Widths measure with the generated advances; a line is as tall as the tallest glyph.
    const std::u16string text = u"Holdout 42!";
    int width = 0, tallest = 0;
    for (char16_t c : text) width += sheet.glyphs[size_t(c - 32)].shift;
    for (const auto& g : sheet.glyphs) tallest = std::max(tallest, int(g.height));
    std::vector<uint16_t> wide(text.begin(), text.end());
    wide.push_back(0);
    EXPECT_EQ(font->TextWidth(wide.data()), width);
    EXPECT_EQ(font->TextHeight(), tallest);
    EXPECT_GE(tallest, face.size);
    const FontGlyph* a = font->FindGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->shift, sheet.glyphs['A' - 32].shift);
    EXPECT_EQ(a->x, sheet.glyphs['A' - 32].x);
    EXPECT_EQ(font->FindGlyph(127), nullptr);
  }
}

}  // namespace
