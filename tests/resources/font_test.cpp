// Fonts: the FONT chunk read back from the datapack writer, lookups with the substitute glyph,
// damaged chunks, the table operations, and the one-line draws on the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/core/console.h"
#include "engine/render/colour.h"
#include "engine/render/quads.h"
#include "tests/render/font_fixture.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace font_fixture;

// Reads and writes go through memcpy, so an unaligned offset in the byte image is no problem; the
// words are in the machine's byte order.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void PutU32(std::vector<uint8_t>* b, size_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }

// Font_Init empties the font table before and after each test. Console output goes to a file in a
// temporary directory named per process, which Console() reads back to check messages.
class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Font_Init();
    dir_ = std::filesystem::temp_directory_path() / ("font_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    Console_Settings().debugOutputFile = (dir_ / "console.txt").string();
  }
  void TearDown() override {
    Font_Init();
    Console_Reset();
    std::filesystem::remove_all(dir_);
  }
  std::string Console() const {
    std::ifstream in(dir_ / "console.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::filesystem::path dir_;
};

TEST_F(FontTest, ReadsEntriesGlyphsAndCodeTable) {
  FontImage image = BuildImage();
  ASSERT_TRUE(Font_Load(image.chunk));
  ASSERT_EQ(Font_Number(), 2);
  EXPECT_STREQ(Font_Name(0), "fnt_text");
  EXPECT_EQ(Font_Find("fnt_big"), 1);
  // Font_Find matches names case for case.
  EXPECT_EQ(Font_Find("FNT_BIG"), -1);
  EXPECT_STREQ(Font_Name(2), "<undefined>");
  EXPECT_STREQ(Font_Name(-1), "<undefined>");

  CFontRW* f = Font_Get(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetFontName(), "Fixture Sans");
  EXPECT_EQ(f->GetSize(), 12);
  EXPECT_TRUE(f->GetBold());
  EXPECT_FALSE(f->GetItalic());
  EXPECT_EQ(f->GetFirst(), 32);
  EXPECT_EQ(f->GetLast(), 128);
  EXPECT_EQ(f->charset, 1);
  EXPECT_EQ(f->antialias, 3);  // the stored byte is the level + 1
  EXPECT_EQ(f->textureWidth, 200);
  EXPECT_EQ(f->textureHeight, 60);
  EXPECT_EQ(f->TextHeight(), 13);  // the tallest glyph
  // There is one glyph for each character the fixture builds without the substitute.
  EXPECT_EQ(f->glyphs.size(), Characters(false).size());
  EXPECT_EQ(f->entry->sourceX, 16);
  EXPECT_EQ(f->GetTexture(), GR_Texture_EntryHandle(f->entry));
  // Zero bytes leave the character set and antialiasing as they were.
  EXPECT_EQ(Font_Get(1)->charset, 0);
  EXPECT_EQ(Font_Get(1)->antialias, 0);
  EXPECT_FLOAT_EQ(Font_Get(1)->xScale, 2);

  EXPECT_EQ(Font_CodeTable()[65], 65);
  // A code with no entry of its own maps to 63, the code of '?'.
  EXPECT_EQ(Font_CodeTable()[200], 63);
}

TEST_F(FontTest, LookupFallsBackToTheSubstituteGlyph) {
  FontImage image = BuildImage();
  ASSERT_TRUE(Font_Load(image.chunk));
  CFontRW* plain = Font_Get(0);
  CFontRW* withBox = Font_Get(1);
  const uint16_t text[] = {'a', 0x20AC, 'b', 0};  // the euro sign is in neither font
  EXPECT_EQ(plain->FindGlyph('q')->character, 'q');
  EXPECT_EQ(plain->FindGlyph(0x20AC), nullptr);
  EXPECT_EQ(plain->TextWidth(text), Width("ab"));
  EXPECT_EQ(withBox->FindGlyph(0x20AC)->character, kFontSubstitute);
  // The font that has the substitute glyph draws it for the euro sign and adds its advance of 5;
  // the other font skips the character.
  EXPECT_EQ(withBox->TextWidth(text), Width("ab") + 5);
  const uint16_t empty[] = {0};
  EXPECT_EQ(plain->TextWidth(empty), 0);
  EXPECT_EQ(plain->TextWidth(nullptr), 0);
  EXPECT_EQ(plain->GetCharShift('M'), 9);
  // The plain font has no substitute glyph, so its shift is 0.
  EXPECT_EQ(plain->GetCharShift(kFontSubstitute), 0);
  // The count stops at the terminating 0: three characters.
  EXPECT_EQ(WideStringLength(text), 3);
}

// Every damage is refused with the chunk's message, and the fonts loaded before stay.
TEST_F(FontTest, DamagedChunksAreRefusedWithAMessage) {
  const FontImage good = BuildImage();
  const size_t body = good.chunk.bodyOffset;
  const uint32_t entry = U32At(good.bytes, body + 4);
  // The word 44 bytes into the first entry is the offset of its first glyph, which the kerning
  // case damages.
  const uint32_t glyph = U32At(good.bytes, entry + 44);
  const uint32_t size = uint32_t(good.bytes.size());
  struct Damage {
    const char* what;
    size_t at;
    uint32_t value;
    uint32_t length;  // 0: the chunk's own
  };
  const Damage damages[] = {
      {"too short for the code table", 0, 0, 100},
      {"count past the chunk", body, 0x10000000u, 0},
      {"entry outside the data", body + 4, size - 8, 0},
      {"name outside the data", entry, size + 100, 0},
      {"page entry outside the data", entry + 28, size - 10, 0},
      {"glyph count past the data", entry + 40, 0x40000000u, 0},
      {"glyph outside the data", entry + 44, size - 6, 0},
      {"kerning pairs past the data", glyph + 12, 0xFFFF0000u, 0},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Each round first loads a good image, so the refused load must leave those two fonts as they
    // were.
    FontImage fine = BuildImage();
    ASSERT_TRUE(Font_Load(fine.chunk));
    FontImage bad = good;
    // The chunk is pointed at the copy's own bytes, so the damage written into bad.bytes is what
    // Font_Load reads.
    bad.chunk.image = DataImage(bad.bytes.data(), bad.bytes.size());
    // A length of 100 cuts the chunk short; every other damage overwrites one word.
    if (d.length) bad.chunk.length = d.length;
    else PutU32(&bad.bytes, d.at, d.value);
    EXPECT_FALSE(Font_Load(bad.chunk));
    EXPECT_NE(Console().find("Chunk FONT is damaged"), std::string::npos);
    EXPECT_EQ(Font_Number(), 2);
    // 6 is the fixture's advance for 'a', so the old font's glyphs are still there.
    EXPECT_EQ(Font_Get(0)->GetCharShift('a'), 6);
  }
}

TEST_F(FontTest, DeleteEmptiesTheSlotAndAddsGrowTheTable) {
  FontImage image = BuildImage();
  ASSERT_TRUE(Font_Load(image.chunk));
  EXPECT_TRUE(Font_Delete(0));
  EXPECT_FALSE(Font_Delete(0));
  EXPECT_FALSE(Font_Exists(0));
  EXPECT_STREQ(Font_Name(0), "<undefined>");
  EXPECT_EQ(Font_Find("fnt_text"), -1);
  EXPECT_FALSE(Font_Delete(7));
  // A font file that is not there still makes a font, with no glyphs.
  const int added = Font_Add("no_such_font.ttf", 12, false, false, 32, 127);
  // The new font goes after the two loaded ones, even though slot 0 is now empty, and its name is
  // made from its index.
  EXPECT_EQ(added, 2);
  EXPECT_STREQ(Font_Name(added), "__newfont2");
  EXPECT_EQ(Font_Get(added)->TextWidth(std::vector<uint16_t>{'a', 0}.data()), 0);
  EXPECT_FALSE(Font_Replace(9, "x.ttf", 12, false, false, 32, 127));
  // A replace keeps the font's name and takes the new style: bold here. An index with no font
  // fails.
  EXPECT_TRUE(Font_Replace(added, "y.ttf", 10, true, false, 32, 127));
  EXPECT_STREQ(Font_Name(added), "__newfont2");
  EXPECT_TRUE(Font_Get(added)->GetBold());
}

// --- Drawing ---------------------------------------------------------------------------------

struct GV {
  // The layout must match the device's vertex bytes (three position floats, a colour word, two
  // texture floats), since Drawn cuts lastVertices into sizeof(GV) pieces.
  float x, y, z;
  uint32_t colour;
  float u, v;
};

class FontDrawTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    Font_Init();
    // The texture coordinates the draw tests expect are divided by this page's 256 x 128.
    page_ = GR_Texture_CreateEmpty(256, 128, false);
    image_ = BuildImage();
    LoadFonts(&image_, page_);
  }
  void TearDown() override {
    CornerIdEnabled = false;
    Font_Init();
    RecordingDeviceTest::TearDown();
  }
  std::vector<GV> Drawn() {
    // Flushing sends the batched quads to the device, and clearing the recorded vertices means the
    // next call sees only its own draw.
    GR_Batch_Flush();
    std::vector<GV> out(device_->lastVertices.size() / sizeof(GV));
    if (!out.empty()) std::memcpy(out.data(), device_->lastVertices.data(), device_->lastVertices.size());
    device_->lastVertices.clear();
    return out;
  }
  int page_ = -1;
  FontImage image_;
};

TEST_F(FontDrawTest, PlainGlyphQuadsFollowTheirRectanglesAndAdvances) {
  CFontRW* f = Font_Get(0);
  const FontGlyph* m = f->FindGlyph('M');
  const uint16_t text[] = {'a', ' ', 'M', 0};
  f->DrawText(10, 20, text, 0x0000FF, 0.5f);  // red
  const std::vector<GV> v = Drawn();
  // Three glyphs x 6 vertices each = 18.
  ASSERT_EQ(v.size(), 18u);  // the space has a glyph too
  EXPECT_EQ(v[0].x, 10);
  EXPECT_EQ(v[0].y, 20);
  EXPECT_EQ(v[2].x, 15);  // width 5
  EXPECT_EQ(v[2].y, 32);
  // 0x0000FF is red with red in the low byte; alpha 0.5 becomes 0x7F in the top byte.
  EXPECT_EQ(v[0].colour, 0x7FFF0000u);
  // 'M' after 6 + 4, offset 1; its texels at the entry's source plus the glyph's place.
  EXPECT_EQ(v[12].x, 21);
  EXPECT_FLOAT_EQ(v[12].u, float(16 + m->x) / 256);
  EXPECT_FLOAT_EQ(v[12].v, float(32 + m->y) / 128);
  EXPECT_FLOAT_EQ(v[14].u, float(16 + m->x + m->width) / 256);
  EXPECT_FLOAT_EQ(v[14].y, 33);
}

TEST_F(FontDrawTest, ScaledRotatedAndCornerMarkedForms) {
  CFontRW* big = Font_Get(1);
  const uint16_t text[] = {'a', 'b', 0};
  big->DrawText(0, 0, text, 0xFFFFFF, 1);  // the font's own scale 2
  std::vector<GV> v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  // Width 5 x 2 = 10 and height 12 x 2 = 24.
  EXPECT_EQ(v[2].x, 10);
  EXPECT_EQ(v[2].y, 24);
  EXPECT_EQ(v[6].x, 12);  // pen moved by 6 x 2

  big->DrawTextTransformed(100, 100, text, 1, 1, 90, 0xFFFFFF, 1);
  v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  // 90 degrees: the line runs up the screen, the glyph's height to the right.
  EXPECT_NEAR(v[1].x, 100, 1e-3);
  EXPECT_NEAR(v[1].y, 95, 1e-3);
  EXPECT_NEAR(v[2].x, 112, 1e-3);
  EXPECT_NEAR(v[6].y, 94, 1e-3);

  CornerIdEnabled = true;
  big->DrawText(0, 0, text, 0xFFFFFF, 1);
  v = Drawn();
  // Bits 0 and 16 of the colour mark the corner: vertex 0 has neither, vertex 1 bit 0, vertex 2
  // bit 16, and vertex 4 both.
  EXPECT_EQ(v[0].colour & 0x10001u, 0u);
  EXPECT_EQ(v[1].colour & 0x10001u, 1u);
  EXPECT_EQ(v[2].colour & 0x10001u, 0x10000u);
  EXPECT_EQ(v[4].colour & 0x10001u, 0x10001u);
}

TEST_F(FontDrawTest, ColourFormsMergeAlongTheLine) {
  CFontRW* f = Font_Get(0);
  const uint16_t text[] = {'a', 'b', 0};  // advances 6 and 7
  const uint32_t colours[4] = {0x000000, 0x0000FF, 0xFF0000, 0x00FF00};
  f->DrawTextColour(0, 0, text, colours, 1);
  const std::vector<GV> v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  // The colours are given with red in the low byte. The line is 6 + 7 = 13 wide, so a vertex at x
  // 6 merges the first two colours at 6/13.
  EXPECT_EQ(v[0].colour, 0xFF000000u);                          // top-left of the line: colour 1
  EXPECT_EQ(v[7].colour & 0xFFFFFF, GR_ColourWithAlpha(GR_MergeColour(0, 0xFF, 1.0f), 1) & 0xFFFFFF);
  EXPECT_EQ(v[1].colour, GR_ColourWithAlpha(GR_MergeColour(0, 0xFF, 6.0f / 13), 1));  // along the top
  EXPECT_EQ(v[2].colour, GR_ColourWithAlpha(GR_MergeColour(0x00FF00, 0xFF0000, 6.0f / 13), 1));
  EXPECT_NE(v[1].colour, v[0].colour);
}

}  // namespace
