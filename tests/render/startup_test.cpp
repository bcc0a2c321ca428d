// The program's start-up with and without a graphics device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/world/game_data_program.h"
#include "tools/datapack/datapack.h"

namespace fs = std::filesystem;

namespace {

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("render_startup_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    datapack::GameDataWriter out;
    datapack::Header header;
    header.gameName = "startup";
    header.windowWidth = 96;
    header.windowHeight = 64;
    header.roomOrder = {0};
    datapack::WriteHeader(out, header);
    game_ = (dir_ / "game.win").string();
    ASSERT_TRUE(datapack::WriteFile(game_, out.Build()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program with a video driver; the child inherits the variable.
  int Run(const char* driver, std::string* out) {
    const char* previous = std::getenv("SDL_VIDEODRIVER");
    const std::string saved = previous ? previous : "";
    setenv("SDL_VIDEODRIVER", driver, 1);
    const int code = RunUntil(HoldoutBinary(), {"-game", game_}, "Entering main loop.", out);
    if (previous)
      setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else
      unsetenv("SDL_VIDEODRIVER");
    return code;
  }

  fs::path dir_;
  std::string game_;
};

TEST_F(StartupTest, HeadlessStartUpMakesTheWindowAndTheDevice) {
  std::string out;
  EXPECT_EQ(Run("offscreen", &out), kStopped) << out;
  for (const char* line : {"Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, Hardware vertex processing\n",
                           "Graphics initialisation end...\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// SDL's dummy driver has no OpenGL: there is no device, and start-up must fail loudly.
TEST_F(StartupTest, NoGraphicsDeviceFailsWithAMessage) {
  std::string out;
  const int code = Run("dummy", &out);
  EXPECT_NE(code, 0) << out;
  EXPECT_NE(code, kStopped) << out;
  EXPECT_NE(out.find("Failed to create mainwindow"), std::string::npos) << out;
  EXPECT_EQ(out.find("Entering main loop."), std::string::npos) << out;
}

}  // namespace
