// Sprite fonts: glyphs made from a data-file sprite's frames (through the code table, from codes
// or from a UTF-8 text), proportional and monospaced advances with their separation, the table's
// answers for a missing sprite, and the frames' pixels read back from the real device.
#include <array>

#include "engine/core/seams/render_services.h"
#include "engine/render/text.h"
#include "engine/resources/font.h"
#include "tests/render/render_test_support.h"
#include "tests/resources/image_encoders.h"
#include "tests/resources/resource_data_fixture.h"

namespace {

// FontTexel (x, y) of the page: red 16x, green 16y, blue 0x80, opaque.
uint32_t FontTexel(int x, int y) { return Argb(255, uint32_t(16 * x), uint32_t(16 * y), 0x80); }

std::vector<uint8_t> FontPagePng() {
  test_images::PngForm form;
  form.width = form.height = 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) form.rows.insert(form.rows.end(), {uint8_t(16 * x), uint8_t(16 * y), 0x80, 255});
  return test_images::EncodePng(form);
}

// The frames of the 6 x 4 sprite: where each comes from on the page and where it sits in the
// sprite's box (target x and width; the frame's bounds for a proportional font).
struct Frame {
  int16_t sourceX, sourceY, targetX, width;
};
constexpr std::array<Frame, 10> kFrames = {{{0, 0, 1, 3},
                                            {4, 0, 2, 2},
                                            {8, 0, 0, 6},
                                            {0, 4, 0, 1},
                                            {2, 4, 5, 1},
                                            {4, 4, 1, 4},
                                            {0, 8, 3, 2},
                                            {4, 8, 0, 5},
                                            {0, 12, 2, 3},
                                            {8, 12, 1, 1}}};
constexpr int kSpriteWidth = 6, kSpriteHeight = 4;

// Code table of the data file: each code maps to 1000 more, so that its use shows.
std::array<uint16_t, 256> GlyphCodeTable() {
  std::array<uint16_t, 256> codes{};
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = uint16_t(1000 + i);
  return codes;
}

class SpriteFontTest : public ResourceDataTestOn<HeadlessDeviceTest> {
 protected:
  void SetUp() override {
    ResourceDataTestOn<HeadlessDeviceTest>::SetUp();
    Render_RegisterServices();
    GR_Texture_SetInterpolation(false);
    Transforms().transformChanged = true;
    ASSERT_TRUE(Load(Game([](datapack::GameDataWriter& out) {
      datapack::ChunkWriter& sprt = out.AddChunk("SPRT");
      std::vector<datapack::TexturePage> entries;
      for (const Frame& f : kFrames) {
        datapack::TexturePage e;
        e.fields = {f.sourceX, f.sourceY, f.width, kSpriteHeight, f.targetX, 0,
                    f.width,   kSpriteHeight, kSpriteWidth, kSpriteHeight};
        entries.push_back(e);
      }
      const std::vector<datapack::Label> labels = datapack::WriteTexturePages(out, entries);
      datapack::WriteTextures(out, {{0, FontPagePng()}});
      datapack::Sprite s;
      s.name = "spr_glyphs";
      s.width = kSpriteWidth;
      s.height = kSpriteHeight;
      s.frames = labels;
      datapack::WriteSprites(sprt, {s});
      datapack::WriteFonts(out, {}, GlyphCodeTable());
    })));
    ASSERT_TRUE(Sprite_Exists(0));
    GR_Draw_SetColour(0xFFFFFF);
  }
  void TearDown() override {
    GR_Batch_Flush();
    GR_Text_Reset();
    Font_Init();
    for (int id : GameData().textureIds) GR_Texture_Free(id);
    RenderServiceSlot().Set(nullptr);
    ResourceDataTestOn<HeadlessDeviceTest>::TearDown();
  }

  // Frame f of the sprite drawn with its box's left edge at x and top at y, every texel
  // scale pixels wide.
  struct Blit {
    int frame, x, y, scale = 1;
  };
  // The target shows exactly the blits on black.
  static void ExpectFrames(const std::vector<Blit>& blits, const char* what) {
    std::vector<uint32_t> want(size_t(kTestWidth) * kTestHeight, 0xFF000000u);
    for (const Blit& b : blits) {
      const Frame& f = kFrames[size_t(b.frame)];
      for (int v = 0; v < kSpriteHeight; ++v)
        for (int u = 0; u < f.width; ++u)
          for (int k = 0; k < b.scale; ++k)
            want[size_t(b.y + v) * kTestWidth + size_t(b.x + (f.targetX + u) * b.scale + k)] =
                FontTexel(f.sourceX + u, f.sourceY + v);
    }
    const std::vector<uint32_t> got = ReadTarget();
    for (int y = 0; y < kTestHeight; ++y)
      for (int x = 0; x < kTestWidth; ++x)
        ASSERT_EQ(got[size_t(y) * kTestWidth + size_t(x)], want[size_t(y) * kTestWidth + size_t(x)])
            << what << " at " << x << "," << y;
  }
};

TEST_F(SpriteFontTest, GlyphsTakeTheFramesAdvancesAndTheWidestForTheSpace) {
  struct Case {
    bool proportional;
    int separation;
  };
  for (const Case c : {Case{true, 0}, Case{true, 3}, Case{false, 0}, Case{false, -2}}) {
    SCOPED_TRACE(testing::Message() << "proportional " << c.proportional << " separation " << c.separation);
    const int index = Font_AddSprite(0, 65, c.proportional, c.separation);
    ASSERT_GE(index, 0);
    EXPECT_STREQ(Font_Name(index), ("__newfont" + std::to_string(index)).c_str());
    CFontRW* font = Font_Get(index);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->glyphs.size(), 11u);
    int widest = 0;
    for (int j = 0; j < 10; ++j) {
      // Through the code table: frame j is the character the table gives for 65 + j.
      const FontGlyph* g = font->FindGlyph(1000 + 65 + j);
      ASSERT_NE(g, nullptr) << j;
      EXPECT_EQ(g->character, 1065 + j);
      EXPECT_EQ(g->width, j);  // the frame
      EXPECT_EQ(g->height, kSpriteHeight);
      const Frame& f = kFrames[size_t(j)];
      EXPECT_EQ(g->shift, c.separation + (c.proportional ? f.width : kSpriteWidth)) << j;
      EXPECT_EQ(g->offset, c.proportional ? -f.targetX : 0) << j;
      widest = std::max<int>(widest, g->shift);
    }
    EXPECT_EQ(font->GetCharShift(' '), widest);
    EXPECT_EQ(font->FindGlyph('A'), nullptr);
    EXPECT_EQ(font->TextHeight(), kSpriteHeight);
    EXPECT_EQ(font->GetFirst(), 32);
    EXPECT_EQ(font->GetLast(), 32 + 11);
    EXPECT_EQ(font->sprite, 0);
    const uint16_t text[] = {1065, ' ', 1067, 0};
    EXPECT_EQ(font->TextWidth(text), font->GetCharShift(1065) + widest + font->GetCharShift(1067));
  }
}

TEST_F(SpriteFontTest, CharactersFromCodesTextsAndTheTableEdges) {
  // The replace form takes the codes themselves, keeps the slot's name and deletes the old font.
  const int index = Font_AddSprite(0, 65, true, 0);
  ASSERT_TRUE(Font_ReplaceSprite(index, 0, 200, false, 1));
  CFontRW* font = Font_Get(index);
  EXPECT_EQ(font->FindGlyph(203)->width, 3);
  EXPECT_EQ(font->FindGlyph(1065), nullptr);
  EXPECT_EQ(font->GetFirst(), 32);
  EXPECT_STREQ(Font_Name(index), ("__newfont" + std::to_string(index)).c_str());

  // A text: one character a frame, characters past the last frame dropped; a space of its own is
  // a glyph of its frame (not drawn) and no other is added.
  const int ext = Font_AddSpriteExt(0, "x \xE2\x98\x83yzabcdefghij", true, 0);
  font = Font_Get(ext);
  ASSERT_EQ(font->glyphs.size(), 10u);
  EXPECT_EQ(font->FindGlyph(0x2603)->width, 2);
  EXPECT_EQ(font->GetCharShift(' '), kFrames[1].width);
  EXPECT_EQ(font->FindGlyph('e')->width, 9);
  EXPECT_EQ(font->FindGlyph('f'), nullptr);
  EXPECT_EQ(font->GetFirst(), ' ');
  ASSERT_TRUE(Font_ReplaceSpriteExt(ext, 0, "Q", false, 0));
  EXPECT_EQ(Font_Get(ext)->glyphs.size(), 2u);
  EXPECT_EQ(Font_Get(ext)->GetFirst(), ' ');
  EXPECT_EQ(Font_Get(ext)->GetLast(), ' ' + 2);

  // The code table has 256 entries: frames whose index falls outside it get no character, and
  // the others keep their own frames.
  font = Font_Get(Font_AddSprite(0, 250, true, 0));
  ASSERT_EQ(font->glyphs.size(), 7u);  // 250 to 255 and the space
  EXPECT_EQ(font->FindGlyph(1255)->width, 5);
  font = Font_Get(Font_AddSprite(0, -3, true, 0));
  ASSERT_EQ(font->glyphs.size(), 8u);
  EXPECT_EQ(font->FindGlyph(1000)->width, 3);
  EXPECT_EQ(font->FindGlyph(1006)->width, 9);
  // Codes beyond 16 bits cannot be characters.
  ASSERT_TRUE(Font_ReplaceSprite(index, 0, 65530, true, 0));
  EXPECT_EQ(Font_Get(index)->glyphs.size(), 7u);
  EXPECT_EQ(Font_Get(index)->FindGlyph(65535)->width, 5);
}

TEST_F(SpriteFontTest, AMissingSpriteMakesNoFont) {
  const int index = Font_AddSprite(0, 65, true, 0);
  CFontRW* kept = Font_Get(index);
  const int count = Font_Number();
  EXPECT_EQ(Font_AddSprite(7, 65, true, 0), -1);
  EXPECT_EQ(Font_AddSprite(-1, 65, true, 0), -1);
  EXPECT_EQ(Font_AddSpriteExt(7, "abc", true, 0), -1);
  EXPECT_EQ(Font_Number(), count);
  EXPECT_FALSE(Font_ReplaceSprite(index, 7, 65, true, 0));
  EXPECT_FALSE(Font_ReplaceSpriteExt(index, 7, "abc", true, 0));
  EXPECT_EQ(Font_Get(index), kept);
  EXPECT_FALSE(Font_ReplaceSprite(count, 0, 65, true, 0));
  EXPECT_FALSE(Font_ReplaceSpriteExt(-1, 0, "abc", true, 0));

  // A font whose sprite has gone draws nothing but still measures.
  const int ext = Font_AddSpriteExt(0, "abc", true, 0);
  GR_Text_SetFont(ext);
  ASSERT_TRUE(Sprite_Delete(0));
  GR_Text_Draw(10, 10, "abc", -1, -1);
  GR_Text_DrawColour(10, 20, "abc", -1, -1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
  ExpectFrames({}, "deleted sprite");
  EXPECT_EQ(GR_Text_Width("abc", -1), kFrames[0].width + kFrames[1].width + kFrames[2].width);
}

TEST_F(SpriteFontTest, GlyphsDrawTheirFramesAtThePen) {
  const int proportional = Font_AddSpriteExt(0, "abc", true, 1);
  const int monospaced = Font_AddSpriteExt(0, "abc", false, 1);
  const uint32_t white[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  // Advances: proportional 4, 3, 7 and the space 7; monospaced 7 each. A frame is drawn with its
  // box at pen - its left bound (proportional), so its first texel lands on the pen.
  struct Case {
    const char* what;
    int font;
    const char* text;
    int form;  // 0 plain, 1 coloured, 2 transformed at scale 2 (the offset stays unscaled)
    std::vector<Blit> frames;
  };
  const Case cases[] = {
      {"proportional", proportional, "abc", 0, {{0, 9, 20}, {1, 12, 20}, {2, 17, 20}}},
      {"space", proportional, "a c", 0, {{0, 9, 20}, {2, 21, 20}}},
      {"monospaced", monospaced, "abc", 0, {{0, 10, 20}, {1, 17, 20}, {2, 24, 20}}},
      {"coloured", proportional, "a c", 1, {{0, 9, 20}, {2, 21, 20}}},
      {"transformed", proportional, "ab", 2, {{0, 9, 20, 2}, {1, 16, 20, 2}}},
  };
  for (const Case& c : cases) {
    GR_Clear(0xFF000000u, 1.0f, 0, 7);
    GR_Text_SetFont(c.font);
    if (c.form == 0) GR_Text_Draw(10, 20, c.text, -1, -1);
    if (c.form == 1) GR_Text_DrawColour(10, 20, c.text, -1, -1, white[0], white[1], white[2], white[3], 1);
    if (c.form == 2) GR_Text_DrawTransformed(10, 20, c.text, -1, -1, 2, 1, 0);
    ExpectFrames(c.frames, c.what);
  }
}

TEST_F(SpriteFontTest, ColouredFormsBlendAlongTheLine) {
  // "a c" from black at the left to white at the right: W = 4 + 7 + 7. The plain coloured form
  // counts the space in the blend (c starts at 11 / W), the transformed one does not (4 / W).
  GR_Text_SetFont(Font_AddSpriteExt(0, "abc", true, 1));
  struct Case {
    bool transformed;
    float start;
  };
  for (const Case c : {Case{false, 11.0f / 18}, Case{true, 4.0f / 18}}) {
    GR_Clear(0xFF000000u, 1.0f, 0, 7);
    if (c.transformed) GR_Text_DrawTransformedColour(10, 20, "a c", -1, -1, 1, 1, 0, 0, 0xFFFFFF, 0xFFFFFF, 0, 1);
    else GR_Text_DrawColour(10, 20, "a c", -1, -1, 0, 0xFFFFFF, 0xFFFFFF, 0, 1);
    const std::vector<uint32_t> p = ReadTarget();
    // The first column of c (texel blue 0x80) half a pixel into its six-pixel quad.
    const float shade = c.start + (1 - c.start) * (0.5f / 6);
    const int blue = int(p[size_t(21) * kTestWidth + 21] & 0xFF);
    EXPECT_NEAR(blue, 128 * shade, 6) << "transformed " << c.transformed;
  }
}

}  // namespace
