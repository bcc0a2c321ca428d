// Sprites made while a game runs, at the edges of what they can hold, through the game's own
// built-in calls: frame counts past the image's width, images larger than a texture, the
// textures scripts see for run-time frames, sprite fonts over frames when the data file has no
// code table of its own, and fonts over a skeletal sprite's frame count.
#include <gmock/gmock.h>

#include <fstream>

#include "engine/render/textures.h"
#include "engine/resources/bitmap32.h"
#include "engine/resources/font.h"
#include "tests/resources/resource_game_fixture.h"

namespace resource_game {
namespace {

// Pixel (x, y) of the test images: a colour of its own in every column.
uint32_t ColumnPixel(int x, int) { return 0xFF000000u | uint32_t(x % 251) << 16 | uint32_t(x / 251 % 256) << 8 | 0x40u; }

std::vector<double> Reals(Value v) {
  std::vector<double> out;
  if (v.Is(ValueKind::Array) && v.arr && v.arr->rowCount > 0)
    for (int32_t i = 0; i < v.arr->rows[0].length; ++i) out.push_back(v.arr->rows[0].values[i].real);
  if (v.NeedsRelease()) Value_Free(&v);
  return out;
}

using RuntimeSpriteLimitsGameTest = ResourceGameTest;

TEST_F(RuntimeSpriteLimitsGameTest, AFrameIsAtLeastOneColumnWide) {
  WriteProgramFile("tiny.png", Png(4, 4, ColumnPixel));
  WriteProgramFile("row.png", Png(96, 2, ColumnPixel));
  struct Case {
    const char* file;
    int frames;
    int wantFrames, wantWidth;
    const char* line;  // the console line, or null for none
  } cases[] = {
      {"tiny.png", 100000, 4, 1, "CSprite::LoadStrip :: 100000 frames asked of an image 4 pixels wide, 4 made\n"},
      {"tiny.png", 5, 4, 1, "CSprite::LoadStrip :: 5 frames asked of an image 4 pixels wide, 4 made\n"},
      {"tiny.png", 4, 4, 1, nullptr},
      {"row.png", 96, 96, 1, nullptr},
      {"row.png", 2147483647, 96, 1, "CSprite::LoadStrip :: 2147483647 frames asked of an image 96 pixels wide, 96 made\n"},
  };
  std::vector<std::string> seen;
  int wrongFrames = 0;
  Run([&](CInstance* self) {
    for (const Case& c : cases) {
      const double id = Number(self, "sprite_add", {S(c.file), R(c.frames), R(0), R(0), R(0), R(0)});
      seen.push_back(std::to_string(int(Number(self, "sprite_get_number", {R(id)}))) + " x " +
                     std::to_string(int(Number(self, "sprite_get_width", {R(id)}))));
      // Every frame is its own column of the image, with a texture of its own.
      const CSprite* s = Sprite_Get(int32_t(id));
      for (int k = 0; k < s->frameCount; ++k)
        wrongFrames += s->bitmaps[size_t(k)]->GetBits()[0] != ColumnPixel(k, 0) ||
                       !GR_Texture_Exists(s->textures[size_t(k)]);
    }
  });
  const std::string printed = Output();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(seen[i], std::to_string(c.wantFrames) + " x " + std::to_string(c.wantWidth)) << c.file << " " << c.frames;
    if (c.line) {
      EXPECT_NE(printed.find(c.line), std::string::npos) << c.line;
    }
  }
  EXPECT_EQ(printed.find("frames asked of an image 96 pixels wide, 96 made\n"),
            printed.rfind("frames asked of an image 96 pixels wide, 96 made\n"));
  EXPECT_EQ(wrongFrames, 0);
}

TEST_F(RuntimeSpriteLimitsGameTest, AFrameLargerThanATextureIsRefusedWithAPlaceholder) {
  struct Case {
    int width, height, frames;
    int wantWidth, wantHeight;
    bool refused;
  } cases[] = {
      {10000, 2, 1, 8192, 2, true},   // the texture would end at 8192 columns
      {32768, 1, 1, 8192, 1, true},   // a page entry's width would read as negative
      {2, 8193, 1, 2, 8192, true},
      {8192, 2, 1, 8192, 2, false},
      {16000, 1, 2, 8000, 1, false},  // a strip whose frames fit
      {600, 9000, 1, 600, 8192, true},  // tall, under the pixel cap: refused before the passes
  };
  for (const Case& c : cases)
    WriteProgramFile(std::to_string(c.width) + "x" + std::to_string(c.height) + ".png", Png(c.width, c.height, ColumnPixel));
  std::vector<std::string> seen;
  Run([&](CInstance* self) {
    for (const Case& c : cases) {
      const std::string file = std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
      // Background removal and smoothing are asked for: a refused frame gets its placeholder
      // before either pass would run over the image.
      const double id = Number(self, "sprite_add", {S(file), R(c.frames), R(1), R(1), R(0), R(0)});
      const CSprite* s = Sprite_Get(int32_t(id));
      ASSERT_NE(s, nullptr) << file;
      const CBitmap32& frame = *s->bitmaps.back();
      const uint32_t last = frame.GetBits()[size_t(frame.GetWidth()) * size_t(frame.GetHeight()) - 1];
      const GRTexture* texture = GR_Texture_GetObject(s->textures.back());
      seen.push_back(std::to_string(s->frameCount) + " " + std::to_string(s->width) + "x" + std::to_string(s->height) +
                     (last == 0xFFFF0000u ? " red" : " image") +
                     (texture && texture->Width() >= s->width && texture->Height() >= s->height ? " fits" : " cut"));
    }
  });
  const std::string line = "Error creating sprite: image width or height exceeds maximum texture size of 8192\n";
  const std::string printed = Output();
  size_t refusals = 0;
  for (size_t at = printed.find(line); at != std::string::npos; at = printed.find(line, at + 1)) ++refusals;
  std::vector<std::string> want;
  size_t wantRefusals = 0;
  for (const Case& c : cases) {
    want.push_back(std::to_string(c.frames) + " " + std::to_string(c.wantWidth) + "x" + std::to_string(c.wantHeight) +
                   (c.refused ? " red" : " image") + " fits");
    wantRefusals += c.refused;
  }
  EXPECT_EQ(seen, want) << printed;
  EXPECT_EQ(refusals, wantRefusals);
}

// Scripts see a run-time frame's own texture: the image's share of a texture rounded up to a
// power of two, and UVs over the whole texture; made on demand the texture is the image's size.
TEST_F(RuntimeSpriteLimitsGameTest, RunTimeFramesAreWholeTexturesToScripts) {
  WriteProgramFile("wide.png", Png(600, 300, ColumnPixel));
  struct Seen {
    double exists = 0, width = 0, height = 0;
    std::vector<double> uvs;
  } seen[2];
  Run([&](CInstance* self) {
    for (const bool onDemand : {false, true}) {
      GR_Texture_SetCreateOnDemand(onDemand);
      const double id = Number(self, "sprite_add", {S("wide.png"), R(1), R(0), R(0), R(0), R(0)});
      const Value texture = Call(self, "sprite_get_texture", {R(id), R(0)});
      Seen& s = seen[onDemand];
      s.exists = Number(self, "texture_exists", {texture});
      s.width = Number(self, "texture_get_width", {texture});
      s.height = Number(self, "texture_get_height", {texture});
      s.uvs = Reals(Call(self, "sprite_get_uvs", {R(id), R(0)}));
    }
    GR_Texture_SetCreateOnDemand(false);
  });
  for (const bool onDemand : {false, true}) {
    SCOPED_TRACE(onDemand ? "on demand" : "made at once");
    const Seen& s = seen[onDemand];
    EXPECT_EQ(s.exists, 1);
    EXPECT_EQ(s.width, onDemand ? 1.0 : 0.5859375);   // 600 / 1024
    EXPECT_EQ(s.height, onDemand ? 1.0 : 0.5859375);  // 300 / 512
    EXPECT_EQ(s.uvs, (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
  }
}

// A game without a FONT chunk maps the codes 0 to 127 to themselves and the rest to "?".
TEST_F(RuntimeSpriteLimitsGameTest, SpriteFontsWithoutACodeTableOfTheData) {
  WriteProgramFile("glyphs.png", Png(24, 10, ColumnPixel));  // three frames 8 pixels wide
  double abc = -1, question = -1, font = -1;
  Run([&](CInstance* self) {
    const double glyphs = Number(self, "sprite_add", {S("glyphs.png"), R(3), R(0), R(0), R(0), R(0)});
    font = Number(self, "font_add_sprite", {R(glyphs), R(65), R(0), R(2)});
    Call(self, "draw_set_font", {R(font)});
    abc = Number(self, "string_width", {S("ABC")});
    const double high = Number(self, "font_add_sprite", {R(glyphs), R(200), R(0), R(2)});
    Call(self, "draw_set_font", {R(high)});
    question = Number(self, "string_width", {S("?")});
  });
  ASSERT_GE(font, 0);
  EXPECT_EQ(abc, 30);       // three glyphs of 8 + 2
  EXPECT_EQ(question, 10);  // codes 200 to 202 are all "?"
  EXPECT_EQ(Font_CodeTable()[65], 65);
  EXPECT_EQ(Font_CodeTable()[128], '?');
}

// A skeletal sprite counts 2^31 - 1 frames; a font over it takes only the frames the code table
// can name.
TEST_F(RuntimeSpriteLimitsGameTest, AFontOverASkeletalSpriteTakesTheFramesTheCodesName) {
  double font = -1, replaced = -1;
  Run([&](CInstance* self) {
    font = Number(self, "font_add_sprite", {R(kSprSkeleton), R(65), R(0), R(0)});
    replaced = Number(self, "font_replace_sprite", {R(font), R(kSprSkeleton), R(-2147483647), R(0), R(0)});
  });
  ASSERT_GE(font, 0);
  EXPECT_EQ(replaced, 1);
  const CFontRW* f = Font_Get(int(font));
  ASSERT_NE(f, nullptr);
  // Codes from -2147483647 on reach no character within the frames a glyph can name, but the
  // font keeps its space.
  EXPECT_EQ(f->glyphs.size(), 1u);
  Font_Init();
  const CSprite* skeleton = Sprite_Get(kSprSkeleton);
  ASSERT_EQ(skeleton->frameCount, kSkeletalFrameCount);
  const int added = Font_AddSprite(kSprSkeleton, 65, false, 0);
  // 65 to 255 through the code table, and a space of its own.
  EXPECT_EQ(Font_Get(added)->glyphs.size(), 256u - 65u + 1u);
}

// A fatal error ends the process at once: whatever the game made (instances, sprites with their
// textures, a TrueType font with its glyph cache) is freed before the statics that hold it are
// destroyed, so no destructor reaches a table already gone.
TEST_F(RuntimeSpriteLimitsGameTest, AFatalErrorEndsTheProcessWithoutReachingFreedTables) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::ifstream sans("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  WriteProgramFile("sans.ttf", std::vector<uint8_t>(std::istreambuf_iterator<char>(sans), {}));
  WriteProgramFile("tiny.png", Png(4, 4, ColumnPixel));
  EXPECT_EXIT(Run([&](CInstance* self) {
                const double font = Number(self, "font_add", {S("sans.ttf"), R(12), R(0), R(0), R(32), R(127)});
                Call(self, "draw_set_font", {R(font)});
                Number(self, "string_width", {S("glyphs in the cache")});
                Number(self, "sprite_add", {S("tiny.png"), R(2), R(0), R(0), R(0), R(0)});
                Call(self, "instance_create", {R(10), R(10), R(1)});
                RuntimeError("the game cannot go on");
              }),
              ::testing::ExitedWithCode(kRuntimeErrorExitCode), ::testing::Not(::testing::HasSubstr("Sanitizer")));
}

}  // namespace
}  // namespace resource_game
