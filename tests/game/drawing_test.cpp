// The drawing scripts read back from the frame: a nine-slice of a sprite made here whose every
// pixel carries its own coordinates, in each of its four cases and with given borders; outlined
// text leaving the text colour set; the alpha channel switched off and on.
#include <gtest/gtest.h>

#include <png.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/surfaces.h"
#include "game_index.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"

namespace drawing_test {

namespace {

using game_test::Builtin;
using game_test::BuiltinHere;
using game_test::Str;

constexpr int kSize = 60;  // the test sprite is kSize x kSize
constexpr int kX = 100, kY = 100;  // where every case draws

// Source pixel (x, y) is red 4x + 2, green 4y + 2, blue 128, opaque.
std::filesystem::path WriteCoordinateSprite(const std::filesystem::path& folder) {
  std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      uint8_t* p = &rgba[(size_t(y) * kSize + size_t(x)) * 4];
      p[0] = uint8_t(4 * x + 2), p[1] = uint8_t(4 * y + 2), p[2] = 128, p[3] = 255;
    }
  const std::filesystem::path file = folder / "coordinates.png";
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSize;
  image.height = kSize;
  image.format = PNG_FORMAT_RGBA;
  EXPECT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr));
  png_image_free(&image);
  return file;
}

// The source pixel a frame pixel came from, or (-1, -1) where nothing of the sprite is.
struct Source {
  int x, y;
};
Source SourceOf(uint32_t pixel) {
  if ((pixel & 0xFF) != 128) return {-1, -1};
  return {int(((pixel >> 16) & 0xFF) / 4), int(((pixel >> 8) & 0xFF) / 4)};
}

// The nine-slice's mapping, written from its description: along one axis, the source coordinate
// shown at target offset t (from the rectangle's start) for borders a and b of a sprite of size s
// in a rectangle of size w. The middle band stretches; a rectangle no larger shrinks the whole.
double Along(double t, double s, double w, double a, double b) {
  if (w <= s) return (t + 0.5) * s / w;
  if (t < a) return t + 0.5;
  if (t >= w - b) return s - b + (t - (w - b)) + 0.5;
  return a + (t - a + 0.5) * (s - a - b) / (w - a - b);
}

// Clears the frame, draws the sprite with the script's arguments and gives the pixels read back
// at the given offsets from (kX, kY). The read-back of the frame may lag behind the last drawing
// for a moment, so each drawing also marks a pixel with a colour of its own, and the pixels are
// read once the mark is there.
std::vector<uint32_t> DrawAndRead(GameHarness& h, const std::vector<GameValue>& arguments, const std::vector<Source>& at) {
  static int drawing = 0;
  const uint32_t mark = uint32_t(++drawing) * 0x10101u & 0xFFFFFFu;  // blue-green-red
  h.OnGameThread([&] {
    BuiltinHere("surface_set_target", {GameValue(AppSurface().id)});
    BuiltinHere("draw_clear", {0});
    BuiltinHere("draw_set_alpha", {1});
    BuiltinHere("draw_set_colour", {double(mark)});
    BuiltinHere("draw_point", {0, 0});
    CallScript(nullptr, nullptr, res::draw_sprite_stretched_9, arguments);
    BuiltinHere("surface_reset_target");
  });
  const uint32_t shown = 0xFF000000u | (mark & 0xFF) << 16 | (mark & 0xFF00) | (mark >> 16 & 0xFF);
  for (int tries = 0; tries < 200 && h.Pixel(0, 0) != shown; ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(h.Pixel(0, 0), shown);
  std::vector<uint32_t> pixels;
  for (const Source& p : at) pixels.push_back(h.Pixel(kX + p.x, kY + p.y));
  return pixels;
}

TEST(DrawingTest, TheNineSliceKeepsItsBordersAndStretchesItsMiddleInEachCase) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    // In the game's own save folder, where the runner finds a plain file name.
    const std::filesystem::path folder = h.SaveArea() / "holdout";
    std::filesystem::create_directories(folder);
    const std::filesystem::path png = WriteCoordinateSprite(folder);
    const GameValue sprite = Builtin(h, "sprite_add", {Str(png.filename().string()), 1, 0, 0, 0, 0});
    ASSERT_GE(sprite->real, 0);
    Builtin(h, "texture_set_interpolation", {0});
    // A sprite added at run time gets its texture when it is first drawn: draw it once before
    // the frames that are read.
    DrawAndRead(h, {sprite, 0, kX, kY, kSize, kSize, 1}, {{0, 0}});
    struct Case {
      const char* what;
      double w, h;
      std::vector<double> borders;  // arguments 7 to 10 when given
      double L, T, R, B;            // the borders the drawing must show
    } cases[] = {
        {"taller only: three bands stretched down", 40, 150, {}, 20, 20, 20, 20},
        {"wider only: three bands stretched across", 170, 50, {}, 20, 20, 20, 20},
        {"both: nine pieces with a third as borders", 180, 120, {}, 20, 20, 20, 20},
        {"borders given, right and bottom unlike", 180, 120, {36, 10, 10, 18}, 36, 10, 10, 18},
        {"left and top only: right and bottom follow", 150, 130, {8, 12}, 8, 12, 8, 12},
        {"zero and negative borders take the defaults", 180, 120, {0, -3, 0, -1}, 20, 20, 20, 20},
        {"no larger than the sprite: shrunk whole", 40, 40, {}, 20, 20, 20, 20},
    };
    for (const Case& c : cases) {
      std::vector<GameValue> arguments = {sprite, 0, kX, kY, c.w, c.h, 1};
      for (double b : c.borders) arguments.push_back(b);
      // Pixels at the start, inside and at the end of each band, across and down. (The whole
      // sprite shrunk is one quad through the renderer's own stretch, which leaves its very first
      // pixel out; the scripts' pieces start at their first pixel.)
      const double start = c.w <= kSize && c.h <= kSize ? 1 : 0;
      auto offsets = [&](double size, double first, double last) {
        return std::vector<double>{start, first - 1, first, std::floor(size / 2), size - last - 1, size - last, size - 1};
      };
      const std::vector<double> xs = offsets(c.w, c.L, c.R), ys = offsets(c.h, c.T, c.B);
      std::vector<Source> at;
      for (double y : ys)
        for (double x : xs) at.push_back({int(x), int(y)});
      const std::vector<uint32_t> pixels = DrawAndRead(h, arguments, at);
      for (size_t i = 0; i < at.size(); ++i) {
        const Source got = SourceOf(pixels[i]);
        const double ex = Along(at[i].x, kSize, c.w, c.L, c.R), ey = Along(at[i].y, kSize, c.h, c.T, c.B);
        // Unscaled pieces show their pixels exactly; stretched ones within a pixel of the mapping.
        const bool stretchedX = c.w <= kSize || (at[i].x >= c.L && at[i].x < c.w - c.R);
        const bool stretchedY = c.h <= kSize || (at[i].y >= c.T && at[i].y < c.h - c.B);
        EXPECT_NEAR(got.x, ex, stretchedX ? 1.0 : 0.5) << c.what << " at " << at[i].x << "," << at[i].y;
        EXPECT_NEAR(got.y, ey, stretchedY ? 1.0 : 0.5) << c.what << " at " << at[i].x << "," << at[i].y;
      }
      // Nothing outside the rectangle.
      EXPECT_EQ(SourceOf(h.Pixel(kX + int(c.w), kY)).x, -1) << c.what;
      EXPECT_EQ(SourceOf(h.Pixel(kX, kY + int(c.h))).x, -1) << c.what;
    }

    // Borders that leave no middle band across: the corners and the left and right edges are
    // drawn, the top and bottom edges and the centre are left out.
    const std::vector<uint32_t> pixels = DrawAndRead(h, {sprite, 0, kX, kY, 180, 120, 1, 30, 0, 30, 0}, {{5, 5}, {90, 5}, {5, 60}, {90, 60}, {175, 60}});
    EXPECT_EQ(SourceOf(pixels[0]).x, 5);
    EXPECT_EQ(SourceOf(pixels[1]).x, -1);
    EXPECT_EQ(SourceOf(pixels[2]).x, 5);
    EXPECT_EQ(SourceOf(pixels[3]).x, -1);
    EXPECT_EQ(SourceOf(pixels[4]).x, 55);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(DrawingTest, OutlinedTextLeavesTheTextColourAndTheAlphaPairSwitchesOnlyTheAlphaChannel) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    h.OnGameThread([&] {
      BuiltinHere("draw_set_colour", {255});
      CallScript(nullptr, nullptr, res::draw_text_outline, {10, 10, Str("x"), 0, 16777215});
    });
    EXPECT_EQ(Builtin(h, "draw_get_colour")->real, 16777215);

    // Drawn between the pair, a shape changes the colour but not the target's alpha.
    const GameValue surface = Builtin(h, "surface_create", {8, 8});
    h.OnGameThread([&] {
      BuiltinHere("surface_set_target", {surface});
      BuiltinHere("draw_clear_alpha", {0, 0.25});
      BuiltinHere("draw_set_alpha", {1});
      BuiltinHere("draw_set_colour", {255});
      CallScript(nullptr, nullptr, res::alpha_disable);
      BuiltinHere("draw_rectangle", {0, 0, 3, 7, 0});
      CallScript(nullptr, nullptr, res::alpha_enable);
      BuiltinHere("draw_rectangle", {4, 0, 7, 7, 0});
      BuiltinHere("surface_reset_target");
    });
    const double kept = Builtin(h, "surface_getpixel_ext", {surface, 1, 1})->real;
    const double written = Builtin(h, "surface_getpixel_ext", {surface, 6, 1})->real;
    EXPECT_EQ(uint32_t(kept) & 0xFFFFFFu, 0x0000FFu);  // red, as blue-green-red
    EXPECT_NEAR(double(uint32_t(kept) >> 24), 0.25 * 255, 1.0);
    EXPECT_EQ(uint32_t(written), 0xFF0000FFu);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace drawing_test
