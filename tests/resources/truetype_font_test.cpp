// TrueType fonts on DejaVu Sans: glyph metrics and kerning against FreeType read directly, the
// page-size rule, the glyph cache under more distinct characters per frame than it has cells, a
// bitmap larger than its cell, and files that are missing or cut short.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "engine/core/console.h"
#include "engine/render/debug_overlay.h"
#include "engine/resources/font.h"
#include "engine/resources/truetype_font.h"
#include "tests/render/render_test_support.h"

namespace {

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

int Ceil64(FT_Pos v) { return int((v + 63) >> 6); }

struct TV {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

class TrueTypeTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    Font_Init();
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
    dir_ = std::filesystem::temp_directory_path() / ("truetype_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    Console_Settings().outputFile = (dir_ / "out.txt").string();
  }
  void TearDown() override {
    Font_Init();
    FT_Done_FreeType(library_);
    Console_Reset();
    std::filesystem::remove_all(dir_);
    RecordingDeviceTest::TearDown();
  }
  std::string Printed() const {
    std::ifstream in(dir_ / "out.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  FT_Face Face(int size) {
    FT_Face face = nullptr;
    EXPECT_EQ(FT_New_Face(library_, kSans, 0, &face), 0);
    FT_Set_Char_Size(face, 0, size * 64, 0, 0);
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    return face;
  }
  FT_Library library_ = nullptr;
  std::filesystem::path dir_;
};

TEST_F(TrueTypeTest, GlyphMetricsFollowFreeType) {
  const int index = Font_Add(kSans, 16, false, true, -5, 400);
  CFontRW* font = Font_Get(index);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetFirst(), 0);
  EXPECT_EQ(font->GetLast(), 255);
  EXPECT_TRUE(font->GetItalic());
  EXPECT_EQ(font->antialias, 3);
  EXPECT_EQ(font->GetFontName(), kSans);
  FT_Face face = Face(16);
  EXPECT_EQ(font->TextHeight(), Ceil64(face->size->metrics.height));
  size_t mapped = 0;
  FT_UInt gi = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0; c = FT_Get_Next_Char(face, c, &gi)) mapped += c <= 0xFFFF;
  EXPECT_EQ(font->glyphs.size(), mapped + 1);  // and the space in front
  for (uint16_t c : {uint16_t('A'), uint16_t('g'), uint16_t('W'), uint16_t(0xE9), uint16_t(0x25AF)}) {
    SCOPED_TRACE(c);
    ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT), 0);
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    const FontGlyph* g = font->FindGlyph(c);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->width, Ceil64(m.width));
    EXPECT_EQ(g->height, Ceil64(m.height + face->size->metrics.ascender - m.horiBearingY));
    EXPECT_EQ(g->shift, Ceil64(m.horiAdvance));
    EXPECT_EQ(g->offset, Ceil64(m.horiBearingX));
  }
  // Kerning pairs, when the face has them: "A" before "V".
  if (FT_HAS_KERNING(face)) {
    FT_Vector k{};
    FT_Get_Kerning(face, FT_Get_Char_Index(face, 'A'), FT_Get_Char_Index(face, 'V'), FT_KERNING_DEFAULT, &k);
    const FontGlyph* v = font->FindGlyph('V');
    const auto* pairs = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(v) + sizeof(FontGlyph));
    bool found = k.x == 0;
    for (int p = 0; p < v->kerningCount; ++p)
      if (pairs[2 * p] == 'A') found = int16_t(pairs[2 * p + 1]) == Ceil64(k.x);
    EXPECT_TRUE(found);
  }
  FT_Done_Face(face);
  // The advance is the shift alone; a character the face lacks measures its substitute.
  const uint16_t text[] = {'A', 'V', 0xE000, 0};
  EXPECT_EQ(font->TextWidth(text),
            font->GetCharShift('A') + font->GetCharShift('V') + font->FindGlyph(kFontSubstitute)->shift);
}

TEST_F(TrueTypeTest, PageSizeRule) {
  const struct {
    int lineHeight, maxAdvance, page;
  } cases[] = {
      {15, 15, 512},      // B = 361
      {110, 110, 512},    // B = 12996: 262144 / B = 20
      {115, 110, 1024},   // B = 13566: 19 fit; 1024 x 1024 holds 77
      {240, 240, 2048},   // B = 59536: 1024 x 1024 holds 17
      {1000, 1000, 8192}, // B = 1008016
  };
  for (const auto& c : cases) EXPECT_EQ(TrueType_PageSize(c.lineHeight, c.maxAdvance), c.page) << c.lineHeight;
  CFontRW* small = Font_Get(Font_Add(kSans, 12, false, false, 32, 127));
  EXPECT_EQ(small->cache->pageWidth, 512);
  EXPECT_EQ(GR_Texture_GetSlot(small->ownTexture)->width, 512);
  CFontRW* large = Font_Get(Font_Add(kSans, 120, false, false, 32, 127));
  EXPECT_GE(large->cache->pageWidth, 1024);
  const GlyphCache& c = *large->cache;
  EXPECT_EQ(c.cellCount, ((c.pageWidth - 4) / (c.cellWidth + 2)) * ((c.pageHeight - 4) / (c.cellHeight + 2)));
}

// More distinct characters in one frame than cells: cells are reused oldest first, and the batch
// is flushed before a cell used this frame is drawn over, so no draw mixes two glyphs in a cell.
TEST_F(TrueTypeTest, CellsReusedWithinAFrameFlushFirst) {
  CFontRW* font = Font_Get(Font_Add(kSans, 200, false, false, 32, 127));
  ASSERT_NE(font, nullptr);
  const int cells = font->cache->cellCount;
  ASSERT_GT(cells, 2);
  std::vector<uint16_t> text;
  for (int i = 0; i < cells + cells / 2 + 3; ++i) text.push_back(uint16_t('A' + i % 58));
  std::set<uint16_t> distinct(text.begin(), text.end());
  ASSERT_GT(int(distinct.size()), cells);
  text.push_back(0);
  device_->keepAllVertices = true;
  font->DrawText(0, 0, text.data(), 0xFFFFFF, 1);
  GR_Batch_Flush();
  ASSERT_GE(device_->drawnVertices.size(), 2u);
  size_t quads = 0;
  for (const std::vector<uint8_t>& draw : device_->drawnVertices) {
    std::map<std::pair<float, float>, uint16_t> cellToChar;
    const TV* v = reinterpret_cast<const TV*>(draw.data());
    for (size_t q = 0; q < draw.size() / sizeof(TV) / 6; ++q, ++quads) {
      const uint16_t c = text[quads];
      const auto key = std::make_pair(v[6 * q].u, v[6 * q].v);
      auto [it, added] = cellToChar.emplace(key, c);
      EXPECT_TRUE(added || it->second == c) << "cell reused inside one draw";
    }
  }
  EXPECT_EQ(quads, text.size() - 1);
  // Each glyph placed last still owns its cell.
  for (size_t i = 0; i < font->cells.size(); ++i)
    if (font->cells[i] && font->cells[i]->glyph == font->glyphs[i]) {
      EXPECT_EQ(font->glyphs[i]->x, font->cells[i]->x);
    }
}

// A glyph whose bitmap is larger than its cell writes nothing outside that cell.
TEST_F(TrueTypeTest, OversizedBitmapIsCutToItsCell) {
  CFontRW* font = Font_Get(Font_Add(kSans, 10, false, false, 32, 127));
  FT_Face face = Face(10);
  const GlyphCache& cache = *font->cache;
  // Find a glyph that is taller or wider than a cell, or reaches above the line.
  FontGlyph* big = nullptr;
  for (FontGlyph* g : font->glyphs) {
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, g->character), FT_LOAD_RENDER)) continue;
    const int top = Ceil64(face->size->metrics.ascender - face->glyph->metrics.horiBearingY);
    if (int(face->glyph->bitmap.rows) + top > cache.cellHeight || int(face->glyph->bitmap.width) > cache.cellWidth ||
        top < 0) {
      big = g;
      break;
    }
  }
  FT_Done_Face(face);
  ASSERT_NE(big, nullptr);
  ASSERT_NE(font->FindGlyph(big->character), nullptr);  // placed now
  GRTexture* page = GR_Texture_GetObject(font->ownTexture);
  const int x0 = big->x, y0 = big->y;
  for (int y = 0; y < cache.pageHeight; ++y)
    for (int x = 0; x < cache.pageWidth; ++x) {
      const bool inside = x >= x0 && x < x0 + cache.cellWidth && y >= y0 && y < y0 + cache.cellHeight;
      if (!inside) {
        ASSERT_EQ(page->systemPixels[size_t(y) * size_t(cache.pageWidth) + size_t(x)], 0x00FFFFFFu) << x << "," << y;
      }
    }
}

// The bytes of a font file with fields of its tables replaced (big-endian 16-bit values at an
// offset into the named table).
std::vector<uint8_t> Patched(const char* path, const std::vector<std::tuple<const char*, size_t, int>>& fields) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto u16 = [&](size_t at) { return size_t(bytes[at]) << 8 | bytes[at + 1]; };
  const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  for (const auto& [tag, offset, value] : fields)
    for (size_t t = 0; t < u16(4); ++t) {
      const size_t record = 12 + 16 * t;
      if (std::memcmp(&bytes[record], tag, 4) != 0) continue;
      const size_t at = u32(record + 8) + offset;
      bytes[at] = uint8_t(uint16_t(value) >> 8);
      bytes[at + 1] = uint8_t(value);
    }
  return bytes;
}

// The cache is one texture: a face whose cells do not fit in the largest page a texture can be
// is refused with a line, and one whose rule asks for a larger page gets the largest.
TEST_F(TrueTypeTest, FacesAreHeldToTheLargestTexture) {
  // An em of 16 units whose lines are 65535 units high: 4096 pixels a line at size 1.
  const std::string tall = (dir_ / "tall.ttf").string();
  const std::vector<uint8_t> bytes = Patched(kSans, {{"head", 18, 16}, {"hhea", 4, 32767}, {"hhea", 6, -32768}});
  std::ofstream(tall, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  struct Case {
    std::string file;
    int size;
    bool refused;
  } cases[] = {
      {kSans, 20000, true},
      {tall, 12, true},
      {tall, 1, false},  // a line of 4096 pixels: one row of cells on the largest page
      {kSans, 2000, false},  // the rule alone would ask for a 16384-pixel page
      {kSans, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " at " + std::to_string(c.size));
    const int count = Font_Number();
    const int index = Font_Add(c.file.c_str(), c.size, false, false, 32, 127);
    const std::string line = "FreeType :: font " + c.file + " of size " + std::to_string(c.size) + " needs glyph cells";
    if (c.refused) {
      EXPECT_EQ(index, -1);
      EXPECT_EQ(Font_Number(), count);
      EXPECT_NE(Printed().find(line), std::string::npos) << Printed();
      continue;
    }
    ASSERT_GE(index, 0);
    EXPECT_EQ(Printed().find(line), std::string::npos);
    CFontRW* font = Font_Get(index);
    const GlyphCache& cache = *font->cache;
    EXPECT_LE(cache.pageWidth, GR_GetMaxTextureSize());
    const GRTexture* page = GR_Texture_GetObject(font->ownTexture);
    ASSERT_NE(page, nullptr);
    EXPECT_GE(page->Width(), cache.pageWidth);
    EXPECT_GE(page->Height(), cache.pageHeight);
    ASSERT_GT(cache.cellCount, 0);
    for (const GlyphCell* cell = cache.head; cell; cell = cell->next) {
      EXPECT_LE(cell->x + cache.cellWidth, cache.pageWidth);
      EXPECT_LE(cell->y + cache.cellHeight, cache.pageHeight);
    }
    // Every cell can be filled.
    const uint16_t text[] = {'A', 'g', 'W', 0x25AF, 0};
    EXPECT_GT(font->TextWidth(text), 0);
  }
}

TEST_F(TrueTypeTest, MissingOrCutFilesPrintTheirLineAndMeasureNothing) {
  const uint16_t text[] = {'A', 'b', 0};
  CFontRW* missing = Font_Get(Font_Add("no/such/font.ttf", 12, false, false, 32, 127));
  EXPECT_NE(Printed().find("FreeType :: unable to find font file no/such/font.ttf\n"), std::string::npos);
  EXPECT_EQ(missing->TextWidth(text), 0);
  EXPECT_TRUE(missing->glyphs.empty());
  missing->DrawText(0, 0, text, 0xFFFFFF, 1);  // draws nothing

  std::ifstream in(kSans, std::ios::binary);
  std::vector<char> bytes(2000);
  in.read(bytes.data(), std::streamsize(bytes.size()));
  const std::string cut = (dir_ / "cut.ttf").string();
  std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  CFontRW* broken = Font_Get(Font_Add(cut.c_str(), 12, false, false, 32, 127));
  EXPECT_NE(Printed().find(":: Unable to open font file " + cut + "\n"), std::string::npos);
  EXPECT_NE(Printed().find("FreeType :: error = "), std::string::npos);
  EXPECT_EQ(broken->TextWidth(text), 0);
  GR_Batch_Flush();
  EXPECT_TRUE(Calls(DeviceCall::Draw).empty());
}

}  // namespace
