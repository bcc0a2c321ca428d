// The graphics built-ins on the real device headless: screen_save and screen_save_part files read
// back with libpng, surface pixels after clears, blends and draws, and the pixel under a point of
// the current target.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/render/display.h"
#include "engine/render/graphics_builtins.h"
#include "engine/render/surfaces.h"
#include "tests/render/png_read.h"
#include "tests/render/render_test_support.h"

namespace fs = std::filesystem;

namespace {

// Fixture for running the graphics built-ins by name on the headless device. SetUp rebuilds the
// function table with only the graphics built-ins and resets surfaces. TearDown flushes pending
// draws before it resets the surfaces, then restores blend mode, alpha and colour, so no global
// draw state leaks into the next test.
class GraphicsPixelTest : public HeadlessDeviceTest {
 protected:
  void SetUp() override {
    HeadlessDeviceTest::SetUp();
    // Errors are cleared and their dialogs turned off, so a failing built-in records its error
    // instead of showing a dialog.
    RuntimeError_Reset();
    ShowErrorDialogs = false;
    // The table is freed before registering, so Function_Find sees only the graphics built-ins
    // registered here.
    Function_Free();
    RegisterGraphicsFunctions();
    GR_Surface_Reset();
    // The folder name carries the process id, so runs in separate processes write to separate
    // folders.
    dir_ = fs::temp_directory_path() / ("graphics_pixel_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Any batched draw still pending is sent while its surfaces exist, before they are reset.
    GR_Batch_Flush();
    GR_Surface_Reset();
    GR_SetBlendMode(0);
    GR_Draw_SetAlpha(1.0f);
    GR_Draw_SetColour(0);
    Function_Free();
    fs::remove_all(dir_);
    RuntimeError_Reset();
    ShowErrorDialogs = true;
    HeadlessDeviceTest::TearDown();
  }
  // Calls a built-in by name the way the engine does, with an array of pointers into the local
  // copy of args that stays alive until the call returns. The result starts undefined.
  static Value Call(const char* name, std::vector<Value> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    std::vector<Value*> pointers;
    for (Value& v : args) pointers.push_back(&v);
    Value result = Value::MakeUndefined();
    Function_CallByIndex(nullptr, nullptr, result, int(args.size()), id, pointers.data());
    return result;
  }
  // Each number becomes a real Value, and only the real part of the result is returned, so this
  // suits built-ins that take and give numbers.
  static double Real(const char* name, std::initializer_list<double> numbers) {
    std::vector<Value> args;
    for (double n : numbers) args.push_back(Value::MakeReal(n));
    return Call(name, args).real;
  }
  // A built-in whose first argument is a file name (after an optional number).
  void Save(const char* name, const std::string& file, std::vector<double> before, std::vector<double> after) {
    // Arguments go in the order before, file name, after; for example surface_save(surface, path)
    // passes the surface in before.
    std::vector<Value> args;
    for (double n : before) args.push_back(Value::MakeReal(n));
    Value text;
    Value_MakeString(&text, file.c_str());
    args.push_back(text);
    for (double n : after) args.push_back(Value::MakeReal(n));
    Call(name, args);
    // The string Value is freed only after the built-in has returned.
    Value_Free(&text);
  }
  // RGBA bytes of a PNG pixel as one word 0xAABBGGRR.
  static uint32_t PngPixel(const PngImage& image, int x, int y) {
    // Pixel (x, y) starts at byte (y * width + x) * 4; in the 40-wide part saved below, (4, 6) is
    // at (6 * 40 + 4) * 4 = 976.
    const uint8_t* p = image.pixels.data() + (size_t(y) * image.width + size_t(x)) * 4;
    // Byte 0, red, ends up lowest, so an opaque pure red PNG pixel reads 0xFF0000FF.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  fs::path dir_;
};

TEST_F(GraphicsPixelTest, ScreenSaveHoldsExactlyTheRectanglesDrawn) {
  // The half alpha clear still saves as alpha 0xFF, which the loop below checks on every
  // background pixel.
  Real("draw_clear_alpha", {0x000000, 0.5});  // screen saves are opaque whatever the target holds
  Real("draw_set_colour", {0x0000FF});
  Real("draw_rectangle", {4, 6, 19, 15, 0});
  Real("draw_set_colour", {0x00FF00});
  Real("draw_rectangle", {30, 20, 40, 44, 0});
  const std::string path = (dir_ / "screen.png").string();
  Save("screen_save", path, {}, {});
  PngImage image;
  ASSERT_TRUE(ReadPng(path, &image));
  ASSERT_EQ(image.width, png_uint_32(kTestWidth));
  ASSERT_EQ(image.height, png_uint_32(kTestHeight));
  for (int y = 0; y < kTestHeight; ++y)
    for (int x = 0; x < kTestWidth; ++x) {
      // draw_rectangle fills from (x1, y1) to (x2, y2) inclusive.
      uint32_t expected = 0xFF000000u;
      // Engine colour 0x0000FF has red in its low byte, so in the PNG it is the red byte and the
      // word is 0xFF0000FF.
      if (x >= 4 && x <= 19 && y >= 6 && y <= 15) expected = 0xFF0000FFu;
      if (x >= 30 && x <= 40 && y >= 20 && y <= 44) expected = 0xFF00FF00u;
      ASSERT_EQ(PngPixel(image, x, y), expected) << x << "," << y;
    }

  // A part reaching past the top-left corner is cut to the screen.
  const std::string part = (dir_ / "part.png").string();
  // The part spans -10 to 40 on each axis; cut at 0, it keeps 40 x 40, and its origin is the
  // screen's, so the part's (4, 6) is the rectangle's first pixel.
  Save("screen_save_part", part, {}, {-10, -10, 50, 50});
  ASSERT_TRUE(ReadPng(part, &image));
  EXPECT_EQ(image.width, 40u);
  EXPECT_EQ(image.height, 40u);
  EXPECT_EQ(PngPixel(image, 4, 6), 0xFF0000FFu);
  // One column left of the rectangle is background.
  EXPECT_EQ(PngPixel(image, 3, 6), 0xFF000000u);
  // The test expects a part starting at x 70 to lie wholly off the screen, so that no file is
  // created.
  Save("screen_save_part", (dir_ / "none.png").string(), {}, {70, 0, 10, 10});
  EXPECT_FALSE(fs::exists(dir_ / "none.png"));
}

TEST_F(GraphicsPixelTest, SurfacePixelsAfterClearsBlendsAndDraws) {
  const double surface = Real("surface_create", {32, 16});
  ASSERT_GE(surface, 0);
  ASSERT_EQ(Real("surface_set_target", {surface}), 1);
  Real("draw_clear_alpha", {0x102030, 0.5});
  // A 0.5 alpha clear is expected to store alpha 0x7F. surface_getpixel_ext puts the alpha in the
  // top byte above the colour, and surface_getpixel drops it.
  EXPECT_EQ(Real("surface_getpixel_ext", {surface, 3, 3}), double(0x7F102030u));
  EXPECT_EQ(Real("surface_getpixel", {surface, 3, 3}), double(0x102030));

  // Additive blending adds the colour to what is there.
  Real("draw_set_blend_mode", {1});
  Real("draw_set_colour", {0x010101});
  Real("draw_rectangle", {0, 0, 7, 7, 0});
  Real("draw_set_blend_mode", {0});
  // Additive blending adds per byte: 0x102030 + 0x010101 = 0x112131 inside the 0..7 square. (9, 2)
  // lies outside it and keeps the clear colour.
  EXPECT_EQ(Real("surface_getpixel", {surface, 2, 2}), double(0x112131));
  EXPECT_EQ(Real("surface_getpixel", {surface, 9, 2}), double(0x102030));

  // A texture drawn through a primitive: the surface reads back its texels.
  const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};  // B, G, R, A words
  const int texture = GR_Texture_CreateFromPixels(2, 2, reinterpret_cast<const uint8_t*>(texels), sizeof texels);
  // With interpolation off, each screen pixel takes one texel whole, so the corners below read
  // exact texel colours instead of blends.
  GR_Texture_SetInterpolation(false);
  Real("draw_set_colour", {0xFFFFFF});
  Real("draw_primitive_begin_texture", {4, double(texture)});
  // Six vertices form two triangles over x 16..32, y 0..16, with u and v running 0..1. Each texel
  // of the 2 x 2 texture then covers 8 x 8 pixels, so (17, 1) is the top-left texel, (25, 1) the
  // top-right and (31, 15) the bottom-right.
  for (auto [x, y, u, v] : {std::array<double, 4>{16, 0, 0, 0}, {32, 0, 1, 0}, {32, 16, 1, 1}, {16, 0, 0, 0},
                            {32, 16, 1, 1}, {16, 16, 0, 1}})
    Real("draw_vertex_texture", {x, y, u, v});
  Real("draw_primitive_end", {});
  ASSERT_EQ(Real("surface_reset_target", {}), 1);
  EXPECT_EQ(Real("surface_getpixel_ext", {surface, 17, 1}), double(0xFFFF0000u));  // blue texel
  EXPECT_EQ(Real("surface_getpixel_ext", {surface, 31, 15}), double(0xFFFFFFFFu));
  EXPECT_EQ(Real("surface_getpixel", {surface, 25, 1}), double(0x00FF00));

  // surface_save keeps the surface's own alpha.
  const std::string path = (dir_ / "surface.png").string();
  Save("surface_save", path, {surface}, {});
  PngImage image;
  ASSERT_TRUE(ReadPng(path, &image));
  EXPECT_EQ(image.width, 32u);
  // (12, 12) lies left of the textured half, so it keeps the half-alpha clear, with alpha 0x7F
  // unchanged in the file.
  EXPECT_EQ(PngPixel(image, 12, 12), 0x7F102030u);
  EXPECT_EQ(PngPixel(image, 17, 1), 0xFFFF0000u);
  GR_Texture_Free(texture);
}

TEST_F(GraphicsPixelTest, PartsAndPixelsAtTheEndsOf32BitsAreCutToWhatExists) {
  // The largest and smallest 32-bit signed integers, used as coordinates and sizes.
  constexpr double kMax = 2147483647, kMin = -2147483648.0;
  const double surface = Real("surface_create", {32, 16});
  ASSERT_GE(surface, 0);
  ASSERT_EQ(Real("surface_set_target", {surface}), 1);
  // The surface is cleared to 0x102030 and the screen to 0x0000FF, both opaque, so the corner
  // pixel of a saved part shows which of the two was read.
  Real("draw_clear_alpha", {0x102030, 1});
  ASSERT_EQ(Real("surface_reset_target", {}), 1);
  Real("draw_clear_alpha", {0x0000FF, 1});

  // Each saved part: the file's size, or 0 x 0 when nothing may be written.
  struct Case {
    const char* builtin;
    std::vector<double> before, after;
    png_uint_32 width, height;
  } cases[] = {
      {"screen_save_part", {}, {10, 0, kMax, 10}, png_uint_32(kTestWidth - 10), 10},
      {"screen_save_part", {}, {kMax, 0, 10, 10}, 0, 0},
      {"screen_save_part", {}, {kMin, kMin, kMax, kMax}, 0, 0},
      {"screen_save_part", {}, {0, 0, kMax, kMax}, png_uint_32(kTestWidth), png_uint_32(kTestHeight)},
      {"surface_save_part", {surface}, {0, 0, kMax, kMax}, 32, 16},
      {"surface_save_part", {surface}, {30, 14, 100, 100}, 2, 2},
      {"surface_save_part", {surface}, {kMin, 4, kMax, 3}, 0, 0},
      {"surface_save_part", {surface}, {-5, -2, 10, 10}, 5, 8},  // a negative start narrows the part
      {"surface_save_part", {surface}, {kMax, kMax, kMax, kMax}, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path file = dir_ / ("part" + std::to_string(n++) + ".png");
    // Labels any failure with the built-in and the numbered file it wrote.
    SCOPED_TRACE(c.builtin + (" " + file.filename().string()));
    Save(c.builtin, file.string(), c.before, c.after);
    if (c.width == 0) {
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    PngImage image;
    ASSERT_TRUE(ReadPng(file.string(), &image));
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    // The bottom-right pixel comes from the screen when no surface argument is given, and from the
    // surface otherwise.
    EXPECT_EQ(PngPixel(image, int(c.width) - 1, int(c.height) - 1),
              c.before.empty() ? 0xFF0000FFu : 0xFF102030u);
  }

  // Reads past the surface are expected to give 0, while reads before it start from column and row
  // 0.
  EXPECT_EQ(Real("surface_getpixel", {surface, kMax, kMax}), 0);
  EXPECT_EQ(Real("surface_getpixel_ext", {surface, 31, kMax}), 0);
  EXPECT_EQ(Real("surface_getpixel", {surface, kMin, kMin}), double(0x102030));  // read from 0

  // Copies: the part is cut to both surfaces however far its numbers reach.
  const double target = Real("surface_create", {32, 16});
  ASSERT_GE(target, 0);
  ASSERT_EQ(Real("surface_set_target", {target}), 1);
  Real("draw_clear_alpha", {0, 0});
  ASSERT_EQ(Real("surface_reset_target", {}), 1);
  // Width kMax is cut to the 32 columns both surfaces have and height 4 copies rows 0..3, so row 4
  // keeps the target's cleared 0.
  Real("surface_copy_part", {target, 0, 0, surface, 0, 0, kMax, 4});
  EXPECT_EQ(Real("surface_getpixel", {target, 31, 3}), double(0x102030));
  EXPECT_EQ(Real("surface_getpixel", {target, 31, 4}), 0);
  // These three copies start past an end of the target or of the source. The bottom-right pixel
  // staying 0 shows that none of them wrote there.
  Real("surface_copy_part", {target, kMax, 0, surface, kMin, 0, 10, 10});
  Real("surface_copy_part", {target, kMin, 0, surface, 4, 0, 10, 10});
  Real("surface_copy_part", {target, 2, 2, surface, kMax, kMax, kMax, kMax});
  EXPECT_EQ(Real("surface_getpixel", {target, 31, 15}), 0);
}

TEST_F(GraphicsPixelTest, DrawGetpixelReadsTheTargetUnderTheNearestPixel) {
  Real("draw_clear", {0x000000});
  Real("draw_set_colour", {0x0000FF});
  Real("draw_rectangle", {4, 6, 19, 15, 0});
  Real("draw_set_colour", {0x00FF00});
  Real("draw_rectangle", {0, 20, 1, 21, 0});
  // Room points round to the nearest pixel; alpha on top of blue, green, red. The clear is
  // opaque. A point left of the target reads from its first column (the read starts at 0); one
  // past its right edge reads nothing.
  const struct {
    double x, y;
    uint32_t ext;
  } kCases[] = {{4, 6, 0xFF0000FFu},       {3.6, 5.6, 0xFF0000FFu}, {3.4, 6, 0xFF000000u}, {19.4, 15.4, 0xFF0000FFu},
                {19.6, 15, 0xFF000000u}, {-5, 20, 0xFF00FF00u},    {-5, 2, 0xFF000000u}, {70, 2, 0u}};
  for (const auto& c : kCases) {
    EXPECT_EQ(Real("draw_getpixel_ext", {c.x, c.y}), double(c.ext)) << c.x << "," << c.y;
    // draw_getpixel gives the same colour without its alpha byte.
    EXPECT_EQ(Real("draw_getpixel", {c.x, c.y}), double(c.ext & 0xFFFFFFu)) << c.x << "," << c.y;
  }
  // With a surface as the target, its own pixels and alpha.
  const double surface = Real("surface_create", {16, 16});
  ASSERT_EQ(Real("surface_set_target", {surface}), 1);
  Real("draw_clear_alpha", {0x102030, 0.5});
  Real("draw_set_colour", {0x00FF00});
  Real("draw_rectangle", {2, 2, 3, 3, 0});
  // (1, 1) shows the half-alpha clear and (3, 2) falls inside the square at 2..3, both read from
  // the surface while it is the target.
  EXPECT_EQ(Real("draw_getpixel_ext", {1, 1}), double(0x7F102030u));
  EXPECT_EQ(Real("draw_getpixel_ext", {3, 2}), double(0xFF00FF00u));
  ASSERT_EQ(Real("surface_reset_target", {}), 1);
  // After the reset, the black screen is read at the same point.
  EXPECT_EQ(Real("draw_getpixel", {3, 2}), 0.0) << "the screen again";
}

TEST_F(GraphicsPixelTest, VisibleRectsComeAsOneRowOfEightRealsPerDisplay) {
  // Fractional inputs check that the bounds pass through without rounding.
  Value a[4] = {Value::MakeReal(-10.5), Value::MakeReal(100.25), Value::MakeReal(50.75), Value::MakeReal(2000)};
  Value rects = Call("window_get_visible_rects", {a[0], a[1], a[2], a[3]});
  ASSERT_TRUE(rects.Is(ValueKind::Array));
  ASSERT_EQ(rects.arr->rowCount, 1);
  const ArrayRow& row = rects.arr->rows[0];
  const size_t displays = Display().displays.size();
  ASSERT_GE(displays, 1u);
  // The result is one array row with eight reals for each display, in display order.
  ASSERT_EQ(size_t(row.length), 8 * displays);
  std::vector<double> got;
  for (int i = 0; i < row.length; ++i) got.push_back(row.values[i].real);
  // The row is compared value by value with what GR_Display_VisibleRects computes for the same
  // bounds.
  const std::vector<std::array<double, 8>> want = GR_Display_VisibleRects(-10.5, 100.25, 50.75, 2000);
  for (size_t d = 0; d < displays; ++d)
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(got[d * 8 + k], want[d][k]) << d << "," << k;
  EXPECT_EQ(got[1], 100.25) << "the first display holds the fractional top";
  // The returned array is freed.
  Value_Free(&rects);
}

}  // namespace
