// The program's start-up with and without a graphics device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include <filesystem>
#include <string>

#include "tests/world/game_data_program.h"
#include "tools/datapack/datapack.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary directory, named by process id and test name. It holds a
// minimal game: a 96 × 64 window and one room.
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

  // Runs the program with extra environment variables, which the child inherits.
  int Run(const std::vector<std::pair<std::string, std::string>>& env, std::string* out) {
    std::vector<std::pair<std::string, const char*>> saved;
    for (const auto& [name, value] : env) {
      const char* previous = std::getenv(name.c_str());
      saved.emplace_back(name, previous ? strdup(previous) : nullptr);
      setenv(name.c_str(), value.c_str(), 1);
    }
    const int code = RunUntil(HoldoutBinary(), {"-game", game_}, "Entering main loop.", out);
    for (auto& [name, previous] : saved) {
      if (previous)
        setenv(name.c_str(), previous, 1);
      else
        unsetenv(name.c_str());
      std::free(const_cast<char*>(previous));
    }
    return code;
  }

  fs::path dir_;
  std::string game_;
};

TEST_F(StartupTest, HeadlessStartUpMakesTheWindowAndTheDevice) {
  std::string out;
  // The offscreen driver gives a window and an OpenGL context without a display.
  EXPECT_EQ(Run({{"SDL_VIDEODRIVER", "offscreen"}}, &out), kStopped) << out;
  for (const char* line : {"Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, Hardware vertex processing\n",
                           "Graphics initialisation end...\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// Without a graphics device start-up fails loudly: SDL's dummy driver has no OpenGL at all (no
// window), and an OpenGL older than 3.3 gives a window but no device.
TEST_F(StartupTest, NoGraphicsDeviceFailsWithAMessage) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    const char* message;
  } cases[] = {
      {{{"SDL_VIDEODRIVER", "dummy"}}, "Failed to create mainwindow"},
      {{{"SDL_VIDEODRIVER", "offscreen"}, {"MESA_GL_VERSION_OVERRIDE", "3.0"}},
       "Failed to create Direct3D Device. Please check that your drivers are up-to-date."},
  };
  for (const Case& c : cases) {
    // Labels any failure in this iteration with its case's message.
    SCOPED_TRACE(c.message);
    std::string out;
    const int code = Run(c.env, &out);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // Neither failure may get as far as the main loop.
    EXPECT_EQ(out.find("Entering main loop."), std::string::npos) << out;
  }
}

}  // namespace
