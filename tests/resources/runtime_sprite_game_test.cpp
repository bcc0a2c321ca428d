// Sprites made while a game runs, through the game's own built-in calls: image files of each
// format cut into strips, damaged and missing files giving their slot back, duplicates of a
// data-file sprite read back from its texture page, merges, alpha from another sprite, frames
// saved as PNG files and read back with libpng, images fetched from URLs arriving with the
// image-loaded event, and the flags each argument form of the loading built-ins hands on.
#include <cstdio>
#include <cstring>

#include "engine/render/read_back.h"
#include "engine/render/surfaces.h"
#include "engine/render/textures.h"
#include "engine/resources/bitmap32.h"
#include "tests/render/png_read.h"
#include "tests/resources/resource_game_fixture.h"

namespace resource_game {
namespace {

// A 96 x 32 strip: column band k (32 pixels wide) is a colour of its own; the last column of
// the image is white. Pixel words 0xAARRGGBB.
uint32_t StripPixel(int x, int y) {
  if (x == 95) return 0xFFFFFFFFu;
  static const uint32_t kBands[3] = {0xFFC00000u, 0xFF00C000u, 0xFF0000C0u};
  return kBands[x / 32] | uint32_t(y);
}

// The RGBA bytes of a PNG written by the game, as pixel words 0xAARRGGBB.
std::vector<uint32_t> ReadSpriteWords(const std::string& path, int* w, int* h) {
  PngImage png;
  if (!ReadPng(path, &png) || png.colourType != PNG_COLOR_TYPE_RGB_ALPHA) return {};
  *w = int(png.width);
  *h = int(png.height);
  std::vector<uint32_t> words;
  for (size_t i = 0; i + 3 < png.pixels.size(); i += 4)
    words.push_back(uint32_t(png.pixels[i + 3]) << 24 | uint32_t(png.pixels[i]) << 16 |
                    uint32_t(png.pixels[i + 1]) << 8 | png.pixels[i + 2]);
  return words;
}

std::vector<uint8_t> JpegBytes(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> samples;
  for (int i = 0; i < w * h; ++i) samples.insert(samples.end(), {r, g, b});
  return test_images::EncodeJpeg(w, h, 3, JCS_RGB, samples);
}

std::vector<uint8_t> GifBytes() {
  test_images::GifForm form;
  form.screenWidth = form.width = 4;
  form.screenHeight = form.height = 2;
  form.globalTable = {{255, 0, 0}, {0, 0, 255}};
  form.indices = {0, 0, 1, 1, 0, 0, 1, 1};
  return test_images::EncodeGif(form);
}

class RuntimeSpriteGameTest : public ResourceGameTest {
 protected:
  void SetUp() override {
    ResourceGameTest::SetUp();
    strip_ = Png(96, 32, StripPixel);
    WriteProgramFile("strip.png", strip_);
    WriteProgramFile("photo.png", JpegBytes(8, 6, 0, 200, 0));  // JPEG bytes under a PNG name
    WriteProgramFile("anim.gif", GifBytes());
    WriteProgramFile("cut.png", std::vector<uint8_t>(strip_.begin(), strip_.begin() + long(strip_.size() / 2)));
    WriteProgramFile("noise.png", std::vector<uint8_t>(64, 0x5A));
    WriteProgramFile("shape.qxs", std::vector<uint8_t>(32, 1));
  }
  std::vector<uint8_t> strip_;
};

TEST_F(RuntimeSpriteGameTest, FilesOfEachFormatAreCutIntoStripsAndFailuresGiveTheirSlotBack) {
  struct Case {
    const char* file;
    int frames;
    int wantFrames, wantWidth, wantHeight;  // wantFrames 0: the load fails
  } cases[] = {
      {"strip.png", 3, 3, 32, 32}, {"strip.png", 5, 5, 19, 32}, {"strip.png", 0, 1, 96, 32},
      {"strip.png", -2, 1, 96, 32}, {"photo.png", 1, 1, 8, 6},  {"anim.gif", 2, 2, 2, 2},
      {"cut.png", 1, 0, 0, 0},      {"noise.png", 1, 0, 0, 0},  {"missing.png", 1, 0, 0, 0},
      {"shape.qxs", 1, 0, 0, 0},  // vector files are not read yet: the slot goes back
  };
  std::vector<std::string> seen;
  Run([&](CInstance* self) {
    for (const Case& c : cases) {
      const double id = Number(self, "sprite_add", {S(c.file), R(c.frames), R(0), R(0), R(0), R(0)});
      std::string line = std::string(c.file) + " " + std::to_string(c.frames) + ": ";
      if (id >= 0)
        line += Text(self, "sprite_get_name", {R(id)}) + " " +
                std::to_string(int(Number(self, "sprite_get_number", {R(id)}))) + " " +
                std::to_string(int(Number(self, "sprite_get_width", {R(id)}))) + "x" +
                std::to_string(int(Number(self, "sprite_get_height", {R(id)})));
      else
        line += "-1";
      seen.push_back(line);
    }
  });
  std::vector<std::string> want;
  int next = kSprCount;  // failures give their slot back: the next success takes that index
  for (const Case& c : cases) {
    std::string line = std::string(c.file) + " " + std::to_string(c.frames) + ": ";
    if (c.wantFrames == 0) {
      line += "-1";
    } else {
      line += "__newsprite" + std::to_string(next) + " " + std::to_string(c.wantFrames) + " " +
              std::to_string(c.wantWidth) + "x" + std::to_string(c.wantHeight);
      ++next;
    }
    want.push_back(line);
  }
  EXPECT_EQ(seen, want) << Output();
  EXPECT_EQ(Sprite_Number(), next);
}

TEST_F(RuntimeSpriteGameTest, FramesKeepTheirPixelsOptionsAndColoursWhenSaved) {
  double id = -1, replaced = -1, replacedMissing = -1;
  Run([&](CInstance* self) {
    id = Number(self, "sprite_add", {S("strip.png"), R(3), R(0), R(0), R(4), R(5)});
    Call(self, "sprite_save", {R(id), R(1), S("frame1.png")});
    Call(self, "sprite_save_strip", {R(id), S("whole.png")});
    replaced = Number(self, "sprite_replace", {R(id), S("photo.png"), R(1), R(0), R(0), R(0), R(0)});
    replacedMissing = Number(self, "sprite_replace", {R(kSprCount + 5), S("photo.png"), R(1), R(0), R(0), R(0), R(0)});
  });
  ASSERT_EQ(id, kSprCount);
  int w = 0, h = 0;
  std::vector<uint32_t> frame = ReadSpriteWords(SavedFile("frame1.png"), &w, &h);
  ASSERT_EQ(w, 32) << Output();
  ASSERT_EQ(h, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(frame[size_t(y * 32 + x)], StripPixel(32 + x, y)) << x << "," << y;
  std::vector<uint32_t> whole = ReadSpriteWords(SavedFile("whole.png"), &w, &h);
  ASSERT_EQ(w, 96);
  for (int x : {0, 31, 64, 94}) EXPECT_EQ(whole[size_t(5 * 96 + x)], StripPixel(x, 5)) << x;
  // The replacement loads with precise and preload set; a missing index answers -1.
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(replacedMissing, -1);
  const CSprite* s = Sprite_Get(int32_t(id));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 8);
  EXPECT_TRUE(s->precise);
  EXPECT_TRUE(s->preload);
  EXPECT_EQ(s->textures.size(), 1u);
  EXPECT_TRUE(s->ownsPageEntries);
}

TEST_F(RuntimeSpriteGameTest, ADeletedSpritesTexturesNoLongerResolve) {
  int64_t handle = -1;
  bool resolvedBefore = false, resolvedAfter = true;
  double deleted = -1;
  Run([&](CInstance* self) {
    const double id = Number(self, "sprite_add", {S("strip.png"), R(2), R(0), R(0), R(0), R(0)});
    handle = Sprite_Get(int32_t(id))->GetTexture(1);
    TextureHandle out;
    resolvedBefore = GR_Texture_ResolveHandle(handle, &out);
    deleted = Number(self, "sprite_delete", {R(id)});
    resolvedAfter = GR_Texture_ResolveHandle(handle, &out);
  });
  EXPECT_TRUE(resolvedBefore);
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(resolvedAfter) << "the frame's texture went with its sprite";
}

TEST_F(RuntimeSpriteGameTest, ADuplicatedDataSpriteReadsItsFrameBackFromThePage) {
  double copy = -1, assigned = -1;
  Run([&](CInstance* self) {
    copy = Number(self, "sprite_duplicate", {R(kSprData)});
    Call(self, "sprite_save", {R(copy), R(0), S("copy.png")});
    Call(self, "sprite_save", {R(kSprData), R(0), S("never.png")});
    assigned = Number(self, "sprite_add", {S("anim.gif"), R(1), R(0), R(0), R(0), R(0)});
    Call(self, "sprite_assign", {R(assigned), R(kSprData)});
  });
  int w = 0, h = 0;
  std::vector<uint32_t> pixels = ReadSpriteWords(SavedFile("copy.png"), &w, &h);
  ASSERT_EQ(w, kFrameW) << Output();
  ASSERT_EQ(h, kFrameH);
  for (int y = 0; y < kFrameH; ++y)
    for (int x = 0; x < kFrameW; ++x) {
      const bool inside = x >= kTrimX && x < kTrimX + 8 && y >= kTrimY && y < kTrimY + 8;
      ASSERT_EQ(pixels[size_t(y * kFrameW + x)], inside ? PagePixel(x - kTrimX, y - kTrimY) : 0u) << x << "," << y;
    }
  const CSprite* dup = Sprite_Get(int32_t(copy));
  ASSERT_NE(dup, nullptr);
  EXPECT_FALSE(dup->hasMasks) << "masks are rebuilt from frame images, never copied";
  EXPECT_TRUE(dup->ownsPageEntries);
  EXPECT_EQ(SavedFile("never.png"), "");
  EXPECT_NE(Output().find("sprite_save() failed - no bitmap data available\n"), std::string::npos);
  // An assigned data-file sprite shares the data file's page entries and owns none.
  const CSprite* shared = Sprite_Get(int32_t(assigned));
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(shared->UsesDataPageEntries());
  ASSERT_EQ(shared->pageEntries.size(), 1u);
  EXPECT_EQ(shared->pageEntries[0], Sprite_Get(kSprData)->pageEntries[0]);
  EXPECT_TRUE(shared->bitmaps.empty());
}

TEST_F(RuntimeSpriteGameTest, MergeAndAlphaNeedFrameImagesAndResizeOrMaskThem) {
  double copy = -1, strip = -1, grey = -1;
  std::vector<std::string> errors;
  Run([&](CInstance* self) {
    copy = Number(self, "sprite_duplicate", {R(kSprData)});
    strip = Number(self, "sprite_add", {S("strip.png"), R(3), R(0), R(0), R(0), R(0)});
    Call(self, "sprite_merge", {R(copy), R(strip)});
    const auto report = [&](const char* name, double a, double b) {
      if (LastErrorText) LastErrorText->Release();
      LastErrorText = nullptr;
      Call(self, name, {R(a), R(b)});
      errors.push_back(LastError());
    };
    report("sprite_merge", kSprData, strip);
    report("sprite_merge", strip, kSprData);
    report("sprite_set_alpha_from_sprite", kSprData, strip);
    report("sprite_set_alpha_from_sprite", strip, kSprData);
    report("sprite_merge", strip, 99);
    report("sprite_merge", kSprVector, strip);
    report("sprite_assign", strip, kSprSkeleton);
    WriteProgramFile("grey.png", Png(2, 2, [](int x, int) { return x == 0 ? 0xFF303030u : 0xFFFFFFFFu; }));
    grey = Number(self, "sprite_add", {S("grey.png"), R(1), R(0), R(0), R(0), R(0)});
    Call(self, "sprite_set_alpha_from_sprite", {R(strip), R(grey)});
  });
  const CSprite* merged = Sprite_Get(int32_t(copy));
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->frameCount, 4);
  ASSERT_EQ(merged->bitmaps.size(), 4u);
  for (const auto& frame : merged->bitmaps) {
    EXPECT_EQ(frame->GetWidth(), kFrameW);
    EXPECT_EQ(frame->GetHeight(), kFrameH);
  }
  EXPECT_EQ(merged->textures.size(), 4u);
  const char* const want[] = {
      "sprite_merge() requires the destination sprite to have been duplicated",
      "sprite_merge() requires the source sprite to have been duplicated",
      "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated",
      "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated",
      "Cannot merge to or from non-existing sprite",
      "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite",
      "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite",
  };
  ASSERT_EQ(errors.size(), std::size(want));
  for (size_t i = 0; i < errors.size(); ++i) EXPECT_NE(errors[i].find(want[i]), std::string::npos) << errors[i];
  EXPECT_EQ(Sprite_Get(int32_t(strip))->frameCount, 3) << "a refused merge changes nothing";
  // The one grey frame gives every frame its alpha: (0x30 * 3) / 3 in the left column, the
  // frame's own 255 where the source is white; the rest keeps its alpha.
  const CSprite* masked = Sprite_Get(int32_t(strip));
  for (int k = 0; k < 3; ++k) {
    const uint32_t* bits = masked->bitmaps[size_t(k)]->GetBits();
    EXPECT_EQ(bits[0] >> 24, 0x30u) << k;
    EXPECT_EQ(bits[1] >> 24, 0xFFu) << k;
    EXPECT_EQ(bits[2] >> 24, 0xFFu) << k;
    EXPECT_EQ(bits[32] >> 24, 0x30u) << k;
  }
}

TEST_F(RuntimeSpriteGameTest, UrlImagesArriveWithTheImageLoadedEvent) {
  std::vector<double> ids;
  std::vector<double> frames;
  g_onImageLoaded = [&](CInstance* self) { frames.push_back(Number(self, "sprite_get_number", {R(kSprCount)})); };
  const std::vector<uint8_t> strip = strip_;
  Run(
      [&](CInstance* self) {
        online_.next = FakeResponse{true, 0, {}};
        ids.push_back(Number(self, "sprite_add", {S("https://example.test/refused.png"), R(1), R(0), R(0), R(0), R(0)}));
        online_.next = FakeResponse{false, 200, strip};
        ids.push_back(Number(self, "sprite_add", {S("http://example.test/a.png"), R(3), R(0), R(0), R(0), R(0)}));
        online_.next = FakeResponse{false, 404, {'n', 'o'}};
        ids.push_back(Number(self, "sprite_add", {S("http://example.test/b.png"), R(1), R(0), R(0), R(0), R(0)}));
        online_.next = FakeResponse{false, 200, {}};
        ids.push_back(Number(self, "sprite_add", {S("http://example.test/c.png"), R(1), R(0), R(0), R(0), R(0)}));
        online_.next = FakeResponse{false, 200, {0x89, 'P', 'N', 'G', 1, 2, 3}};
        ids.push_back(Number(self, "sprite_add", {S("http://example.test/d.png"), R(1), R(0), R(0), R(0), R(0)}));
        // A replacement by URL answers false although the image is on its way.
        online_.next = FakeResponse{false, 200, strip};
        ids.push_back(Number(self, "sprite_replace", {R(kSprCount + 2), S("https://example.test/e.png"), R(2), R(0),
                                                      R(0), R(0), R(0)}));
        // Nothing has arrived yet: the new slots are empty.
        for (size_t i = 1; i < 5; ++i) frames.push_back(Number(self, "sprite_get_number", {R(ids[i])}));
      },
      3);
  const int base = kSprCount;
  EXPECT_EQ(ids, (std::vector<double>{-1, base, base + 1, base + 2, base + 3, 0})) << "the refused request gave its slot back";
  EXPECT_EQ(g_imageEvents, (std::vector<std::string>{
                               std::to_string(base) + " 0 200 http://example.test/a.png",
                               std::to_string(base + 1) + " 0 404 http://example.test/b.png",
                               std::to_string(base + 2) + " -1 200 http://example.test/c.png",
                               std::to_string(base + 3) + " 0 200 http://example.test/d.png",
                               std::to_string(base + 2) + " 0 200 https://example.test/e.png",
                           }))
      << Output();
  // Before delivery the new slots are empty; the first image is there by its own event.
  ASSERT_EQ(frames.size(), 4u + 5u);
  EXPECT_EQ(std::vector<double>(frames.begin(), frames.begin() + 4), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(frames[4], 3);
  EXPECT_EQ(Sprite_Get(base)->width, 32);
  EXPECT_EQ(Sprite_Get(base + 1)->frameCount, 0) << "a 404 leaves the sprite empty";
  EXPECT_EQ(Sprite_Get(base + 2)->frameCount, 2) << "the replacement arrived";
  EXPECT_STREQ(Sprite_Name(base + 2), ("__newsprite" + std::to_string(base + 2)).c_str());
  EXPECT_EQ(Sprite_Get(base + 3)->frameCount, 0);
  EXPECT_NE(Output().find("Failed to decode data in Sprite_Add http://example.test/d.png\n"), std::string::npos);
}

// An 8 x 8 image whose bottom-left pixel (0, 7) has the colour that background removal clears;
// (7, 0) has that colour too and (1, 1) is half transparent.
constexpr uint32_t kKeyColour = 0xFF102030u, kHalfAlpha = 0x80445566u;
uint32_t KeyedPixel(int x, int y) {
  if ((x == 0 && y == 7) || (x == 7 && y == 0)) return kKeyColour;
  if (x == 1 && y == 1) return kHalfAlpha;
  return 0xFF000080u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8;
}

TEST_F(RuntimeSpriteGameTest, EachArgumentFormHandsOnItsOwnFlags) {
  WriteProgramFile("keyed.png", Png(8, 8, KeyedPixel));
  // A row's arguments are the numbers before the file name, the file name (when there is one)
  // and the numbers after it. "replace" rows change the sprite made first and answer 1/0/-1;
  // the others answer the new sprite's index.
  struct Row {
    const char* name;
    std::vector<double> before;
    const char* file;
    std::vector<double> after;
    bool replace;
    const char* want;  // precise, transparent, preload, origin, alpha of (7, 0) and of (1, 1)
  };
  // How a sprite came out; "none" when the call named no sprite.
  const auto describe = [](double result, const CSprite* s) {
    char text[160];
    if (!s || s->bitmaps.empty() || s->width != 8 || s->height != 8)
      return std::to_string(int(result)) + " none";
    const uint32_t* bits = s->bitmaps[0]->GetBits();
    std::snprintf(text, sizeof text, "precise %d transparent %d preload %d origin %d,%d alpha %02X %02X", s->precise,
                  s->transparent, s->preload, s->xOrigin, s->yOrigin, bits[7] >> 24, bits[9] >> 24);
    return std::string(text);
  };
  std::vector<std::string> seen, want;
  Run([&](CInstance* self) {
    const int surface = GR_Surface_Create(8, 8, -1);
    std::vector<uint32_t> fill;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) fill.push_back(KeyedPixel(x, y));
    GRTexture_WritePixels(fill.data(), GR_Texture_GetObject(GR_Surface_GetTexture(surface)), 0, 0, 8, 8);
    const double sf = surface;
    const std::vector<Row> rows = {
        // sprite_add (file, frames, removeback, smooth, x, y): precise 0; the image's alpha stays
        // unless the background is removed.
        {"sprite_add", {}, "keyed.png", {1, 0, 0, 3, 4}, false, "precise 0 transparent 0 preload 1 origin 3,4 alpha FF 80"},
        {"sprite_add", {}, "keyed.png", {1, 1, 0, 3, 4}, false, "precise 0 transparent 1 preload 1 origin 3,4 alpha 00 FF"},
        // ... and its older form (file, frames, precise, transparent, smooth, preload, x, y).
        // Its flags count above 0 as ints: 0.7 sets none.
        {"sprite_add", {}, "keyed.png", {1, 1, 0.7, 0, 0, 5, 6}, false,
         "precise 1 transparent 0 preload 1 origin 5,6 alpha FF 80"},
        {"sprite_add", {}, "keyed.png", {1, 0.7, 1, 0, 0, 5, 6}, false,
         "precise 0 transparent 1 preload 1 origin 5,6 alpha 00 FF"},
        // sprite_replace (ind, file, frames, removeback, smooth, x, y): precise 1.
        {"sprite_replace", {}, "keyed.png", {1, 0, 0, 1, 1}, true, "precise 1 transparent 0 preload 1 origin 1,1 alpha FF 80"},
        // ... its older form (ind, file, frames, precise, transparent, smooth, preload, x, y).
        {"sprite_replace", {}, "keyed.png", {1, 0, 1, 0, 0, 2, 3}, true,
         "precise 0 transparent 1 preload 1 origin 2,3 alpha 00 FF"},
        // ... and any other count answers -1 and leaves the sprite as it was.
        {"sprite_replace", {}, "keyed.png", {1, 1, 0, 0, 0, 7}, true, "-1 precise 0 transparent 1 preload 1 origin 2,3 alpha 00 FF"},
        {"sprite_replace", {}, "keyed.png", {1, 0, 0, 1}, true, "-1 precise 0 transparent 1 preload 1 origin 2,3 alpha 00 FF"},
        // sprite_create_from_surface (id, x, y, w, h, removeback, smooth, x, y): precise 1, not
        // preloaded, alpha kept without background removal.
        {"sprite_create_from_surface", {sf, 0, 0, 8, 8, 0, 0, 1, 2}, nullptr, {}, false,
         "precise 1 transparent 0 preload 0 origin 1,2 alpha FF 80"},
        {"sprite_create_from_surface", {sf, 0, 0, 8, 8, 1, 0, 1, 2}, nullptr, {}, false,
         "precise 1 transparent 1 preload 0 origin 1,2 alpha 00 FF"},
        // ... its older form (id, x, y, w, h, precise, transparent, smooth, preload, x, y) keeps the
        // alpha even when the background goes.
        {"sprite_create_from_surface", {sf, 0, 0, 8, 8, 0, 1, 0, 1, 4, 4}, nullptr, {}, false,
         "precise 0 transparent 1 preload 1 origin 4,4 alpha 00 80"},
        // sprite_create_from_screen (x, y, w, h, removeback, smooth, x, y): precise 1, preloaded.
        {"sprite_create_from_screen", {0, 0, 8, 8, 0, 0, 2, 2}, nullptr, {}, false,
         "precise 1 transparent 0 preload 1 origin 2,2 alpha FF 80"},
        // ... its older form (x, y, w, h, precise, transparent, smooth, preload, x, y) drops the
        // alpha.
        {"sprite_create_from_screen", {0, 0, 8, 8, 0, 0, 0, 0, 3, 3}, nullptr, {}, false,
         "precise 0 transparent 0 preload 0 origin 3,3 alpha FF FF"},
        {"sprite_create_from_screen", {0, 0, 8, 8, 0, 1, 0, 1, 3, 3}, nullptr, {}, false,
         "precise 0 transparent 1 preload 1 origin 3,3 alpha 00 FF"},
    };
    double first = -1;
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface));  // the screen grabs read the target
    for (const Row& row : rows) {
      std::vector<Value> args;
      if (row.replace) args.push_back(R(first));
      for (double n : row.before) args.push_back(R(n));
      if (row.file) args.push_back(S(row.file));
      for (double n : row.after) args.push_back(R(n));
      const std::string call = std::string(row.name) + " " + std::to_string(args.size()) + ": ";
      const double result = Number(self, row.name, std::move(args));
      if (first < 0) first = result;
      const double id = row.replace ? first : result;
      std::string line = describe(result, Sprite_Get(int32_t(id)));
      if (row.replace) line = (result == 1 ? "" : std::to_string(int(result)) + " ") + line;
      seen.push_back(call + line);
      want.push_back(call + row.want);
    }
    GR_Surface_ResetTarget();
  });
  EXPECT_EQ(seen, want) << Output();
}

TEST_F(RuntimeSpriteGameTest, AlphaLoadsKeepTheImagesAlpha) {
  WriteProgramFile("keyed.png", Png(8, 8, KeyedPixel));
  // alpha of (7, 0) (the bottom-left colour) and of (1, 1) (half transparent), "none" when the
  // load made no image.
  const auto alphas = [](const CBitmap32* b) {
    if (!b || b->GetWidth() != 8) return std::string("none");
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X", b->GetBits()[7] >> 24, b->GetBits()[9] >> 24);
    return std::string(text);
  };
  std::vector<std::string> seen;
  Run([&](CInstance*) {
    // Sprites keep the image's alpha as it is, the bottom-left colour included.
    const int32_t sprite = Sprite_AddAlpha("keyed.png", 1, true, false, 2, 3);
    ASSERT_GE(sprite, 0);
    const CSprite* s = Sprite_Get(sprite);
    seen.push_back("sprite " + alphas(s->bitmaps[0].get()) + " transparent " + std::to_string(s->transparent) +
                   " origin " + std::to_string(s->xOrigin) + "," + std::to_string(s->yOrigin));
    seen.push_back("sprite missing " + std::to_string(Sprite_AddAlpha("nothing.png", 1, true, false, 0, 0)));
    seen.push_back("sprite again " + std::to_string(Sprite_AddAlpha("keyed.png", 1, true, false, 0, 0) - sprite));
    const int32_t other = Sprite_Add("strip.png", 3, false, false, false, false, 0, 0);
    const bool replaced = Sprite_ReplaceAlpha(other, "keyed.png", 1, false, false, 1, 1);
    seen.push_back("sprite replaced " + std::to_string(replaced) + " " + alphas(Sprite_Get(other)->bitmaps[0].get()) +
                   " frames " + std::to_string(Sprite_Get(other)->frameCount));
    seen.push_back("sprite replaced outside " +
                   std::to_string(Sprite_ReplaceAlpha(Sprite_Number(), "keyed.png", 1, false, false, 1, 1)));
    // Backgrounds keep it too, and lose the bottom-left colour as well.
    const int32_t background = Background_AddAlpha("keyed.png", true);
    ASSERT_GE(background, 0);
    seen.push_back("background " + alphas(Background_Get(background)->bitmap.get()));
    seen.push_back("background missing " + std::to_string(Background_AddAlpha("nothing.png", true)));
    const bool backgroundReplaced = Background_ReplaceAlpha(kBgData, "keyed.png", true);
    seen.push_back("background replaced " + std::to_string(backgroundReplaced) + " " +
                   alphas(Background_Get(kBgData)->bitmap.get()));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"sprite FF 80 transparent 1 origin 2,3", "sprite missing -1",
                                            "sprite again 1", "sprite replaced 1 FF 80 frames 1",
                                            "sprite replaced outside 0", "background 00 80",
                                            "background missing -1", "background replaced 1 00 80"}))
      << Output();
}

}  // namespace
}  // namespace resource_game
