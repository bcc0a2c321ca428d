// The screen snapshot command on the real device: the window's pixels written as a PNG file and
// read back with libpng; an empty name is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/runtime_error.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/value.h"
#include "engine/world/commands.h"
#include "tests/render/png_read.h"
#include "tests/render/render_test_support.h"

namespace fs = std::filesystem;

namespace {

class SaveScreenTest : public HeadlessDeviceTest {
 protected:
  void SetUp() override {
    HeadlessDeviceTest::SetUp();
    Render_RegisterServices();
    RuntimeError_Reset();
    ShowErrorDialogs = false;
    // The process id in the directory name keeps test processes running at the same time from
    // sharing files.
    dir_ = fs::temp_directory_path() / ("save_screen_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    // Unhooks the render services registered in SetUp, so later tests start without them.
    RenderServiceSlot().Set(nullptr);
    RuntimeError_Reset();
    HeadlessDeviceTest::TearDown();
  }
  fs::path dir_;
};

TEST_F(SaveScreenTest, TheWindowIsWrittenRedFirst) {
  // The colour's low byte lands first in the file: 0xFF336699 is read back as the bytes 99 66 33
  // FF, red, green, blue, alpha.
  GR_Clear(0xFF336699u, 1.0f, 0, 1);
  // A different top-left pixel shows the rows are not turned over.
  GR_SetViewport(0, 0, 1, 1);
  GR_Clear(0xFF102030u, 1.0f, 0, 1);
  // The full viewport comes back before the snapshot, so the 1x1 clear above touches only the
  // top-left pixel.
  GR_SetViewport(0, 0, kTestWidth, kTestHeight);
  const std::string path = (dir_ / "shot.png").string();
  Command_SaveScreen(path.c_str());
  PngImage image;
  ASSERT_TRUE(ReadPng(path, &image));
  ASSERT_EQ(image.width, png_uint_32(kTestWidth));
  ASSERT_EQ(image.height, png_uint_32(kTestHeight));
  ASSERT_EQ(image.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
  const uint8_t* first = image.pixels.data();
  // The first four bytes are the top-left pixel of the first row, cleared to 0xFF102030.
  EXPECT_EQ((std::vector<int>{first[0], first[1], first[2], first[3]}), (std::vector<int>{0x30, 0x20, 0x10, 0xFF}));
  const uint8_t* last = image.pixels.data() + image.pixels.size() - 4;
  EXPECT_EQ((std::vector<int>{last[0], last[1], last[2], last[3]}), (std::vector<int>{0x99, 0x66, 0x33, 0xFF}));
}

TEST_F(SaveScreenTest, AnEmptyNameIsRefused) {
  Command_SaveScreen("");
  // A null name takes the same refusal as an empty one; the error is recorded without aborting.
  Command_SaveScreen(nullptr);
  ASSERT_NE(LastErrorText, nullptr);
  EXPECT_NE(std::string(LastErrorText->text).find("Trying to save screen to empty image file name."),
            std::string::npos);
  EXPECT_FALSE(ErrorAborting);
  // An empty directory shows that neither call wrote a file.
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
