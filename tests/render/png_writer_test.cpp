// PNG files written by write_png_file, read back with libpng.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/render/png_writer.h"
#include "tests/render/png_read.h"
#include "tests/render/render_test_support.h"

namespace fs = std::filesystem;

namespace {

// Each test writes under its own folder, named by process id and test name, which is removed in
// TearDown.
class PngWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("png_writer_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(PngWriterTest, OnePixelRedWithHalfAlpha) {
  const std::string path = (dir_ / "one.png").string();
  // Bytes are red, green, blue and alpha. They come back unchanged from an 8-bit, non-interlaced
  // RGBA file.
  const uint8_t pixel[4] = {0xFF, 0x00, 0x00, 0x80};
  ASSERT_TRUE(write_png_file(path.c_str(), pixel, 1, 1));
  PngImage image;
  ASSERT_TRUE(ReadPng(path, &image));
  EXPECT_EQ(image.width, 1u);
  EXPECT_EQ(image.height, 1u);
  EXPECT_EQ(image.bitDepth, 8);
  EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
  EXPECT_EQ(image.interlace, PNG_INTERLACE_NONE);
  EXPECT_EQ(image.pixels, std::vector<uint8_t>(pixel, pixel + 4));
}

TEST_F(PngWriterTest, RowsStayInOrderAndMissingFoldersAreMade) {
  constexpr int w = 5, h = 3;
  std::vector<uint8_t> pixels(w * h * 4);
  // i * 7 + 3, kept to its low byte, gives a pattern in which swapped or shifted rows would show.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + 3);
  // Neither a nor b exists yet; the writer is expected to create them.
  const std::string path = (dir_ / "a" / "b" / "strip.png").string();
  ASSERT_TRUE(write_png_file(path.c_str(), pixels.data(), w, h));
  PngImage image;
  ASSERT_TRUE(ReadPng(path, &image));
  EXPECT_EQ(image.width, png_uint_32(w));
  EXPECT_EQ(image.height, png_uint_32(h));
  EXPECT_EQ(image.pixels, pixels);
}

TEST_F(PngWriterTest, FailuresReturnFalse) {
  const uint8_t pixel[4] = {1, 2, 3, 4};
  // A file that cannot be opened fails silently.
  EXPECT_FALSE(write_png_file("/proc/no-such-folder/x.png", pixel, 1, 1));
  // A null path and null pixels both fail.
  EXPECT_FALSE(write_png_file(nullptr, pixel, 1, 1));
  EXPECT_FALSE(write_png_file((dir_ / "null.png").string().c_str(), nullptr, 1, 1));

  // libpng refuses a zero width while the header is written; the stage's message is printed.
  Console_Reset();
  const std::string log = (dir_ / "console.txt").string();
  // Console output goes only to the log file, so the test can read exactly what the writer
  // printed.
  Console_Settings().silenceStdout = true;
  Console_Settings().outputFile = log;
  // A zero width fails at the header stage, after the file is opened.
  EXPECT_FALSE(write_png_file((dir_ / "empty.png").string().c_str(), pixel, 0, 1));
  Console_Reset();
  std::string text;
  if (FILE* f = std::fopen(log.c_str(), "rb")) {
    char buffer[512];
    // Up to 512 bytes of the log are read, which is enough for the single expected line.
    text.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
    std::fclose(f);
  }
  EXPECT_EQ(text, "[write_png_file] Error during writing header\n");
}

// What the device drew, read back and written as the screen save writes it.
using ScreenSaveTest = HeadlessDeviceTest;

TEST_F(ScreenSaveTest, DrawnPixelsSurviveTheRoundTrip) {
  DrawRectangle(4, 2, 12, 6, Argb(255, 0x12, 0x34, 0x56));
  std::vector<uint32_t> bgra = ReadTarget();
  // Read-back words hold A, R, G, B from the top byte down; the writer takes R, G, B, A bytes.
  std::vector<uint8_t> rgba;
  // Each word is split into R, G, B, A bytes: red is bits 16..23, green bits 8..15, blue the low
  // byte and alpha the top byte.
  for (uint32_t p : bgra) rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
  // The folder is not created here; the writer makes missing folders.
  const fs::path dir = fs::temp_directory_path() / ("screen_save_" + std::to_string(::getpid()));
  const std::string path = (dir / "screen.png").string();
  ASSERT_TRUE(write_png_file(path.c_str(), rgba.data(), kTestWidth, kTestHeight));
  PngImage image;
  ASSERT_TRUE(ReadPng(path, &image));
  // The folder is removed right after the read, before any assertion can stop the test.
  fs::remove_all(dir);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &image.pixels[(size_t(y) * kTestWidth + size_t(x)) * 4];
    return std::vector<uint8_t>(p, p + 4);
  };
  // The rectangle covers x 4..11 and y 2..5, so (11, 5) is inside while (12, 5) and (4, 1) show
  // the opaque black background.
  EXPECT_EQ(pixel(4, 2), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0xFF}));
  EXPECT_EQ(pixel(11, 5), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0xFF}));
  EXPECT_EQ(pixel(12, 5), (std::vector<uint8_t>{0, 0, 0, 0xFF}));
  EXPECT_EQ(pixel(4, 1), (std::vector<uint8_t>{0, 0, 0, 0xFF}));
}

}  // namespace
