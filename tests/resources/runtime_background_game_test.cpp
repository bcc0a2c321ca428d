// Backgrounds made while a game runs, through the game's built-in calls: files and URLs, a
// trimmed data-file background duplicated from its texture page, colours, saving, assignment and
// the reports for missing backgrounds; and sprites and backgrounds made from a surface.
#include "engine/render/read_back.h"
#include "engine/render/surfaces.h"
#include "engine/render/textures.h"
#include "engine/resources/bitmap32.h"
#include "tests/render/png_read.h"
#include "tests/resources/resource_game_fixture.h"

namespace resource_game {
namespace {

// Reads a saved PNG and packs each pixel's bytes (R, G, B, A) into a 0xAARRGGBB word, the layout
// PagePixel uses, so saved pixels compare directly with the page. If the file is missing or is not
// RGBA it returns an empty vector and leaves w and h unchanged, so the callers' size asserts catch
// a file that was never written.
std::vector<uint32_t> ReadWords(const std::string& path, int* w, int* h) {
  PngImage png;
  if (!ReadPng(path, &png) || png.colourType != PNG_COLOR_TYPE_RGB_ALPHA) return {};
  *w = int(png.width);
  *h = int(png.height);
  std::vector<uint32_t> words;
  // The bound i + 3 stops short of a trailing partial pixel instead of reading past the buffer.
  for (size_t i = 0; i + 3 < png.pixels.size(); i += 4)
    words.push_back(uint32_t(png.pixels[i + 3]) << 24 | uint32_t(png.pixels[i]) << 16 |
                    uint32_t(png.pixels[i + 1]) << 8 | png.pixels[i + 2]);
  return words;
}

// Each test starts with two files on the program's side: a decodable 20 x 4 opaque PNG and 40
// bytes that are no image at all.
class RuntimeBackgroundGameTest : public ResourceGameTest {
 protected:
  void SetUp() override {
    ResourceGameTest::SetUp();
    // Pixel (x, y) is red x * 10, green 0, blue y; for example, (19, 3) gives 0xFFBE0003.
    wide_ = Png(20, 4, [](int x, int y) { return 0xFF000000u | uint32_t(x * 10) << 16 | uint32_t(y); });
    WriteProgramFile("wide.png", wide_);
    WriteProgramFile("noise.png", std::vector<uint8_t>(40, 0x33));
  }
  // Reports and console lines of one call, cleared before it.
  std::string Reported(const std::function<void()>& call) {
    // Clears the last report first, so the returned text comes from this call alone and an empty
    // string means the call reported nothing.
    if (LastErrorText) LastErrorText->Release();
    LastErrorText = nullptr;
    call();
    return LastError();
  }
  std::vector<uint8_t> wide_;
};

TEST_F(RuntimeBackgroundGameTest, FilesColoursDuplicatesAndSaves) {
  // The start values differ from the expected results, so a result that was never written fails
  // its check.
  double added = -1, missing = 0, noise = -1, copy = -1, colour = -1, gradient = -1, shared = -1;
  std::vector<std::string> reports;
  Run([&](CInstance* self) {
    // Background 0 is the data file's, so the first added background takes slot 1; the missing
    // file answers -1 without taking a slot, which leaves slot 2 for the undecodable one.
    added = Number(self, "background_add", {S("wide.png"), R(0), R(0)});
    missing = Number(self, "background_add", {S("missing.png"), R(0), R(0)});
    noise = Number(self, "background_add", {S("noise.png"), R(0), R(0)});
    copy = Number(self, "background_duplicate", {R(kBgData)});
    Call(self, "background_save", {R(copy), S("copy.png")});
    // The saved red.png must hold 3 x 2 = 6 pixels that are all 0xFFFF0000, so this colour
    // argument's low byte is read as red.
    colour = Number(self, "background_create_colour", {R(3), R(2), R(0x0000FF)});
    Call(self, "background_save", {R(colour), S("red.png")});
    // The last argument is the preload flag; the test checks that it is false afterwards.
    gradient = Number(self, "background_create_gradient", {R(8), R(4), R(0), R(0xFFFFFF), R(0), R(0)});
    shared = Number(self, "background_create_color", {R(1), R(1), R(0)});
    // After the assign, the runtime background points at the data file's page entry and has no
    // pixels of its own, so the save at the end writes no file.
    Call(self, "background_assign", {R(shared), R(kBgData)});
    // Background 99 does not exist; the five calls that follow are collected in the same order as
    // the want list below.
    reports.push_back(Reported([&] { Call(self, "background_assign", {R(shared), R(99)}); }));
    reports.push_back(Reported([&] {
      EXPECT_EQ(Number(self, "background_replace", {R(99), S("wide.png"), R(0), R(0)}), 0);
    }));
    reports.push_back(Reported([&] { EXPECT_EQ(Number(self, "background_delete", {R(99)}), 0); }));
    reports.push_back(Reported([&] { EXPECT_EQ(Number(self, "background_duplicate", {R(99)}), -1); }));
    reports.push_back(Reported([&] { Call(self, "background_save", {R(99), S("none.png")}); }));
    // The copy owns pixels but kBgData is still page-backed, so this call only prints "Both
    // bitmaps need to be duplicated first".
    Call(self, "background_set_alpha_from_background", {R(copy), R(kBgData)});
    Call(self, "background_save", {R(shared), S("shared.png")});
    // This replace also empties the background at slot 1, as the width check after the run shows.
    EXPECT_EQ(Number(self, "background_replace", {R(added), S("noise.png"), R(0), R(0)}), 1)
        << "a file that is there answers true even when it does not decode";
  });
  EXPECT_EQ(added, 1);
  EXPECT_EQ(missing, -1);
  EXPECT_EQ(noise, 2) << "a file that does not decode still gives a new, empty background";
  EXPECT_EQ(Background_Get(2)->width, 0);
  EXPECT_NE(Output().find("Failed to decode background data in noise.png\n"), std::string::npos);
  EXPECT_EQ(Background_Get(int32_t(added))->width, 0) << "the replacement emptied it";

  // The duplicate keeps the full size while its image is the trimmed rectangle; the save writes
  // that image at its own size.
  const CBackground* dup = Background_Get(int32_t(copy));
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->width, kBgW);
  EXPECT_EQ(dup->height, kBgH);
  // A null entry means the duplicate holds its own pixels and no longer uses the texture page.
  EXPECT_EQ(dup->entry, nullptr);
  int w = 0, h = 0;
  std::vector<uint32_t> pixels = ReadWords(SavedFile("copy.png"), &w, &h);
  ASSERT_EQ(w, kBgSrcW) << Output();
  ASSERT_EQ(h, kBgSrcH);
  for (int y = 0; y < kBgSrcH; ++y)
    for (int x = 0; x < kBgSrcW; ++x) ASSERT_EQ(pixels[size_t(y * w + x)], PagePixel(8 + x, y)) << x << "," << y;
  pixels = ReadWords(SavedFile("red.png"), &w, &h);
  ASSERT_EQ(pixels.size(), 6u);
  EXPECT_EQ(pixels[5], 0xFFFF0000u);
  EXPECT_EQ(Background_Get(int32_t(gradient))->width, 8);
  EXPECT_FALSE(Background_Get(int32_t(gradient))->preload) << "the sixth argument";
  // An assigned data-file background shares its page entry and keeps no pixels of its own.
  EXPECT_EQ(Background_Get(int32_t(shared))->entry, Background_Get(kBgData)->entry);
  EXPECT_EQ(SavedFile("shared.png"), "");
  const std::string out = Output();
  EXPECT_NE(out.find("background_save() failed - no bitmap data available\n"), std::string::npos);
  EXPECT_NE(out.find("Both bitmaps need to be duplicated first\n"), std::string::npos);
  const char* const want[] = {"Error assigning a background.", "Trying to replace non-existing background.",
                              "Trying to delete non-existing background.",
                              "Trying to duplicate non-existing background.",
                              "Trying to save non-existing background bitmap."};
  ASSERT_EQ(reports.size(), std::size(want));
  for (size_t i = 0; i < reports.size(); ++i) EXPECT_NE(reports[i].find(want[i]), std::string::npos) << reports[i];
}

// The scenario runs for 3 frames so the fetched responses can reach the asynchronous phase and the
// image-loaded event.
TEST_F(RuntimeBackgroundGameTest, UrlBackgroundsArriveLaterAndRefusedOnesGiveTheirSlotBack) {
  double refused = 0, fetched = -1, widthBefore = -1;
  const std::vector<uint8_t> wide = wide_;
  Run(
      [&](CInstance* self) {
        // The fields are refuse, status and body; a refused GET makes background_add answer -1.
        online_.next = FakeResponse{true, 0, {}};
        refused = Number(self, "background_add", {S("http://example.test/no.png"), R(0), R(0)});
        online_.next = FakeResponse{false, 200, wide};
        fetched = Number(self, "background_add", {S("https://example.test/bg.png"), R(0), R(0)});
        // The width is still 0 here because the pixels arrive only when the request is delivered
        // later; after the run it is 20.
        widthBefore = Number(self, "background_get_width", {R(fetched)});
        // The body is only a GIF signature, so the fetch succeeds but decoding fails. The event
        // still reports status 0 with HTTP status 200 for id 0.
        online_.next = FakeResponse{false, 200, {'G', 'I', 'F', '8', '9', 'a'}};
        EXPECT_EQ(Number(self, "background_replace", {R(kBgData), S("http://example.test/bad.gif"), R(0), R(0)}), 0);
      },
      3);
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(fetched, 1) << "the refused request's slot was given back";
  EXPECT_EQ(widthBefore, 0);
  EXPECT_EQ(Background_Get(1)->width, 20);
  EXPECT_EQ(g_imageEvents, (std::vector<std::string>{"1 0 200 https://example.test/bg.png",
                                                     "0 0 200 http://example.test/bad.gif"}));
  EXPECT_NE(Output().find("Failed to decode data in Sprite_Add http://example.test/bad.gif\n"), std::string::npos);
}

// Every pixel of the 8 x 8 surface is opaque with blue set to y * 8 + x, so a bitmap's first word
// shows which surface pixel it was copied from.
TEST_F(RuntimeBackgroundGameTest, SurfacesGiveSpritesAndBackgroundsTheirPixels) {
  double sprite = -1, emptySprite = -1, background = -1, emptyBackground = -1, frames = -1;
  double screenSprite = -1, screenBackground = -1;
  Run([&](CInstance* self) {
    const int surface = GR_Surface_Create(8, 8, -1);
    std::vector<uint32_t> fill(64);
    for (int i = 0; i < 64; ++i) fill[size_t(i)] = 0xFF000000u | uint32_t(i);
    GRTexture_WritePixels(fill.data(), GR_Texture_GetObject(GR_Surface_GetTexture(surface)), 0, 0, 8, 8);
    // The arguments give a rectangle (2, 1, 4, 3), remove-back and smooth both 0, and origin (1,
    // 2); the first word is therefore surface pixel (2, 1), which is 10.
    sprite = Number(self, "sprite_create_from_surface", {R(surface), R(2), R(1), R(4), R(3), R(0), R(0), R(1), R(2)});
    // No surface has this number; the call still creates a sprite, at the next index, with no
    // frames.
    emptySprite = Number(self, "sprite_create_from_surface", {R(surface + 50), R(0), R(0), R(4), R(4), R(0), R(0), R(0), R(0)});
    // The whole 8 x 8 surface is appended as a second frame, which is scaled down to the sprite's
    // 4 x 3.
    Call(self, "sprite_add_from_surface", {R(sprite), R(surface), R(0), R(0), R(8), R(8), R(0), R(0)});
    frames = Number(self, "sprite_get_number", {R(sprite)});
    background = Number(self, "background_create_from_surface", {R(surface), R(0), R(0), R(8), R(8), R(0), R(0)});
    emptyBackground = Number(self, "background_create_from_surface", {R(surface + 50), R(0), R(0), R(8), R(8), R(0), R(0)});
    // With the surface as the target, the screen grabs read it.
    if (GR_Surface_SetTarget(0, surface)) {
      // The grab's rectangle is (1, 2, 3, 2), so its first word is target pixel (1, 2), which is 2
      // * 8 + 1 = 17.
      screenSprite = Number(self, "sprite_create_from_screen", {R(1), R(2), R(3), R(2), R(0), R(0), R(0), R(0)});
      // From (6, 6), only 2 columns and 2 rows of the 8 x 8 target exist, so the 5 x 5 that is
      // asked for gives a 2 x 2 background.
      screenBackground = Number(self, "background_create_from_screen", {R(6), R(6), R(5), R(5), R(0), R(0)});
      GR_Surface_ResetTarget();
    }
  });
  const CSprite* s = Sprite_Get(int32_t(sprite));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 4);
  EXPECT_EQ(s->height, 3);
  EXPECT_EQ(s->xOrigin, 1);
  EXPECT_EQ(s->yOrigin, 2);
  EXPECT_FALSE(s->preload) << "sprites from surfaces are not preloaded";
  EXPECT_EQ(frames, 2) << "the appended 8 x 8 frame is scaled to 4 x 3";
  EXPECT_EQ(s->bitmaps[1]->GetWidth(), 4);
  EXPECT_EQ(s->bitmaps[0]->GetBits()[0], 0xFF000000u | (1 * 8 + 2)) << "pixel (2, 1) of the surface";
  EXPECT_EQ(emptySprite, sprite + 1) << "a missing surface still adds an empty sprite";
  EXPECT_EQ(Sprite_Get(int32_t(emptySprite))->frameCount, 0);
  EXPECT_EQ(Background_Get(int32_t(background))->width, 8);
  EXPECT_TRUE(Background_Get(int32_t(background))->preload) << "backgrounds from surfaces are";
  EXPECT_EQ(emptyBackground, background + 1);
  EXPECT_EQ(Background_Get(int32_t(emptyBackground))->width, 0);
  const CSprite* grabbed = Sprite_Get(int32_t(screenSprite));
  ASSERT_NE(grabbed, nullptr);
  EXPECT_EQ(grabbed->width, 3);
  EXPECT_EQ(grabbed->height, 2);
  EXPECT_TRUE(grabbed->preload) << "sprites from the screen are preloaded";
  ASSERT_EQ(grabbed->bitmaps.size(), 1u);
  EXPECT_EQ(grabbed->bitmaps[0]->GetBits()[0], 0xFF000000u | (2 * 8 + 1)) << "pixel (1, 2) of the target";
  // The rectangle is cut to the target: 2 x 2 of the 5 x 5 asked from (6, 6).
  const CBackground* cut = Background_Get(int32_t(screenBackground));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->width, 2);
  EXPECT_EQ(cut->height, 2);
  EXPECT_FALSE(cut->preload) << "backgrounds from the screen are not";
}

}  // namespace
}  // namespace resource_game
