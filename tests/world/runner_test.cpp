// The runner's lifecycle: unflattening, the start-up and shutdown order, relaunch and the exit
// codes of failed start-ups.
#include "engine/world/runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/audio_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/seams/particle_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/world/command_line.h"
#include "engine/world/main_loop.h"
#include "tests/world/game_data_program.h"

namespace fs = std::filesystem;

namespace {

// One log shared by every fake service below, so entries from different services can be compared
// by position. SetUp empties it, but a relaunch inside one run keeps appending, so the same entry
// may then appear twice.
std::vector<std::string> g_calls;

// Logs the graphics calls and lets a test choose how start-up fails: deviceWorks and throwOnWindow
// must be set before RunWith, since the calls that read them happen during the run.
struct RunnerRender : RenderServices {
  void GR_Texture_SetEmbeddedTable() override { g_calls.push_back("embedded textures"); }
  void GR_Draw_ResetCirclePrecision() override { g_calls.push_back("circle precision"); }
  void GR_Window_InitViewRects() override { g_calls.push_back("view rects"); }
  bool GR_Window_Create(int w, int h) override {
    // Throws before logging, so a failed creation leaves no window entry behind.
    if (throwOnWindow) throw std::runtime_error("no window today");
    g_calls.push_back("window " + std::to_string(w) + "x" + std::to_string(h));
    return true;
  }
  bool GR_D3D_Init(int, int, unsigned) override {
    // Logged before the result is returned, so a refused device still shows up in the order; the
    // failed-device test depends on that.
    g_calls.push_back("device");
    return deviceWorks;
  }
  bool GR_Window_Exists() override { return true; }
  void GR_Texture_Shutdown() override { g_calls.push_back("textures freed"); }
  void GR_Shutdown() override { g_calls.push_back("graphics freed"); }
  void GR_Window_Destroy() override { g_calls.push_back("window destroyed"); }
  bool deviceWorks = true;
  bool throwOnWindow = false;
};
struct RecordingPlatform : PlatformServices {
  void TempFolder_Init() override { g_calls.push_back("temp folder"); }
  void HighScore_Init() override { g_calls.push_back("high scores"); }
  void IO_Init() override { g_calls.push_back("input"); }
  void PlatformServices_Free() override { g_calls.push_back("platform freed"); }
  void HighScore_Save() override { g_calls.push_back("high scores saved"); }
  void ShowMessageBox(const char* text, const char*) override { g_calls.push_back(std::string("message: ") + text); }
  int ShowErrorDialog(const char* text, bool mayIgnore) override {
    // A fixed label replaces the text, which may carry more than the reported message. Tests can
    // then count exact matches, and an unrelated error is logged as "other" instead of being
    // miscounted.
    g_calls.push_back(std::string("error dialog: ") + (std::strstr(text, "a passing error") ? "report" : "other"));
    return mayIgnore ? 0 : 1;
  }
};
struct RecordingAudio : AudioServices {
  void Sound_Init() override { g_calls.push_back("sound"); }
  void Sound_Free() override { g_calls.push_back("sound freed"); }
};
struct RunnerPhysics : ParticleServices {
  void Particle_Init() override { g_calls.push_back("particles"); }
  void Particle_Free() override { g_calls.push_back("particles freed"); }
};
struct RecordingResources : ResourceServices {
  void Path_Init() override { g_calls.push_back("paths"); }
  void Sprite_Free() override { g_calls.push_back("sprites freed"); }
};
struct RecordingOnline : OnlineServices {
  void Network_Shutdown() override { g_calls.push_back("network freed"); }
};

int g_framesUntilEnd = 0;
// Counts down from the 3 that SetUp stores: the calls leave 2, 1 and 0, and the third one ends the
// game. Nothing refills the counter on a relaunch, so the second game's first call reaches -1 and
// ends that game at once; this is why the test is <= 0 and not == 0.
void EndAfterFrames() {
  if (--g_framesUntilEnd <= 0) Game_End();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  // Binary mode keeps the bytes exactly as given. Streaming a std::string writes its full size, so
  // the NUL bytes of a container header are kept too.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The smallest container that loads: "FORM" and a length of 0.
std::string EmptyContainer() { return std::string("FORM\0\0\0\0", 8); }

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name gives each test its own folder, even when several test processes
    // run at the same time.
    dir_ = fs::temp_directory_path() / ("runner_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // Must be read before the switch to dir_, because TearDown returns here. Tests rely on the
    // switch when they pass bare names such as "game.win".
    oldCwd_ = fs::current_path();
    fs::current_path(dir_);
    Settings_Reset();
    g_calls.clear();
    // The slots receive addresses of fixture members, which die with the fixture, so TearDown has
    // to clear each slot set here.
    RenderServiceSlot().Set(&render_);
    PlatformServiceSlot().Set(&platform_);
    AudioServiceSlot().Set(&audio_);
    ParticleServiceSlot().Set(&physics_);
    ResourceServiceSlot().Set(&resources_);
    OnlineServiceSlot().Set(&online_);
    g_framesUntilEnd = 3;
    MainLoop_SetFrameHook(EndAfterFrames);
    Console_Settings().silenceStdout = true;
  }
  void TearDown() override {
    MainLoop_SetFrameHook(nullptr);
    RenderServiceSlot().Set(nullptr);
    PlatformServiceSlot().Set(nullptr);
    AudioServiceSlot().Set(nullptr);
    ParticleServiceSlot().Set(nullptr);
    ResourceServiceSlot().Set(nullptr);
    OnlineServiceSlot().Set(nullptr);
    Settings_Reset();
    // Leave the folder before deleting it; otherwise the process would be left in a removed
    // directory and the next test's fs::current_path() would fail.
    fs::current_path(oldCwd_);
    fs::remove_all(dir_);
  }

  // Takes args by value so that argv points into writable strings owned by this call, which stay
  // alive until RunnerMain returns. The first element stands for the program name, so switches
  // start at the second.
  int RunWith(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return RunnerMain(static_cast<int>(argv.size()), argv.data(), nullptr);
  }

  // Finds the first occurrence only, so after a relaunch it describes the first game. A missing
  // call is recorded as a failure without stopping the test, and the returned size sorts after
  // every real index.
  static size_t IndexOf(const std::string& call) {
    for (size_t i = 0; i < g_calls.size(); ++i)
      if (g_calls[i] == call) return i;
    ADD_FAILURE() << "no call " << call;
    return g_calls.size();
  }

  fs::path dir_, oldCwd_;
  // GoogleTest builds a new fixture for each test, so a switch flipped in one test is back at its
  // default in the next.
  RunnerRender render_;
  RecordingPlatform platform_;
  RecordingAudio audio_;
  RunnerPhysics physics_;
  RecordingResources resources_;
  RecordingOnline online_;
};

TEST_F(RunnerTest, StartsAndShutsDownModulesInOrder) {
  WriteFile(dir_ / "game.win", EmptyContainer());
  EXPECT_EQ(RunWith({"holdout", "-game", "game.win"}), 0);

  // Only neighbours within each list are compared. That fixes the whole order by transitivity,
  // while other logged calls may still fall in between.
  const std::vector<std::string> init = {"embedded textures", "temp folder", "circle precision", "view rects",
                                         "particles", "sound", "paths", "high scores", "window 800x480",
                                         "device", "input"};
  const std::vector<std::string> shutdown = {"platform freed", "network freed",  "high scores saved",
                                             "particles freed", "sprites freed", "textures freed",
                                             "sound freed",    "graphics freed",
                                             "window destroyed"};
  for (const auto* order : {&init, &shutdown})
    for (size_t i = 1; i < order->size(); ++i)
      EXPECT_LT(IndexOf((*order)[i - 1]), IndexOf((*order)[i])) << (*order)[i - 1] << " before " << (*order)[i];
  // Joins the two lists: the last start-up step comes before the first shutdown step.
  EXPECT_LT(IndexOf("input"), IndexOf("platform freed"));
  EXPECT_EQ(Settings().gameFile, "");  // forgotten at the end of the run
  EXPECT_EQ(Function_Count(), 0);      // registered again by the next run, never twice
}

// A single RunnerMain call plays both games, the second taken from -exit once the first has ended.
TEST_F(RunnerTest, RelaunchesIntoTheExitTarget) {
  WriteFile(dir_ / "first.win", EmptyContainer());
  WriteFile(dir_ / "second.win", EmptyContainer());
  EXPECT_EQ(RunWith({"holdout", "-game", "first.win", "-exit", "second.win", "-debugoutput", "log.txt"}), 0);
  std::ifstream in(dir_ / "log.txt");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The games are passed as bare names, yet the log is expected to hold their full paths.
  const size_t first = log.find("RunnerLoadGame: " + (dir_ / "first.win").string());
  const size_t second = log.find("RunnerLoadGame: " + (dir_ / "second.win").string());
  // These must be fatal checks: npos is the largest size_t, so a missing second entry would
  // otherwise pass the comparison below.
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_LT(first, second);
  // Two devices and two destroyed windows show that the relaunch goes through start-up and
  // shutdown again instead of reusing the first window.
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "device"), 2);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "window destroyed"), 2);
}

TEST_F(RunnerTest, FailedDeviceFailsTheRun) {
  WriteFile(dir_ / "game.win", EmptyContainer());
  render_.deviceWorks = false;
  EXPECT_EQ(RunWith({"holdout", "-game", "game.win"}), 1);
  // Even a failed start has to destroy the window, which was created before the device was asked
  // for.
  EXPECT_LT(IndexOf("device"), IndexOf("window destroyed"));
}

TEST_F(RunnerTest, BrokenContainerFailsTheRun) {
  // The explicit 12 keeps the NUL bytes. Read low byte first, the header promises 16 bytes of
  // content, but only the four of "GEN8" follow.
  WriteFile(dir_ / "bad.win", std::string("FORM\x10\0\0\0GEN8", 12));
  EXPECT_EQ(RunWith({"holdout", "-game", "bad.win"}), 1);
}

// Directories named like the optional files beside the game count as absent files.
TEST_F(RunnerTest, DirectoriesNamedLikeOptionalFilesAreSkipped) {
  WriteFile(dir_ / "game.win", EmptyContainer());
  // A plain existence check would accept these directories as files, so the run must tell the two
  // apart.
  for (const char* name : {"options.ini", "game.qxdebug", "splash.png"}) fs::create_directories(dir_ / name);
  EXPECT_EQ(RunWith({"holdout", "-game", "game.win", "-debugoutput", "log.txt"}), 0);
  std::ifstream in(dir_ / "log.txt");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("!!!!No INI File " + (dir_ / "options.ini").string()), std::string::npos) << log;
  EXPECT_NE(log.find("IFF wad found"), std::string::npos) << log;
  EXPECT_LT(IndexOf("input"), IndexOf("window destroyed"));
}

// "-noerrors" holds only until the game data is loaded, whose defaults turn the dialogs on again.
TEST_F(RunnerTest, NoErrorsEndsWithTheLoad) {
  WriteFile(dir_ / "game.win", EmptyContainer());
  // Replaces the hook from SetUp. With the counter at 3, the first call reports the error and the
  // third ends the game, so the report comes while the game is running, after the load.
  MainLoop_SetFrameHook([] {
    if (--g_framesUntilEnd == 2) ReportError("a passing error", false);
    if (g_framesUntilEnd <= 0) Game_End();
  });
  EXPECT_EQ(RunWith({"holdout", "-noerrors", "-game", "game.win"}), 0);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "error dialog: report"), 1);
  EXPECT_TRUE(ShowErrorDialogs);
}

TEST_F(RunnerTest, AnExceptionIsReportedAndFailsTheRun) {
  WriteFile(dir_ / "game.win", EmptyContainer());
  render_.throwOnWindow = true;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunWith({"holdout", "-game", "game.win"}), 1);
  // GetCapturedStderr also ends the capture, so it can be called only once per CaptureStderr.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Unexpected error: no window today"), std::string::npos);
  // Has to run inside the test body, while the fakes are still installed; TearDown empties the
  // slots.
  Shutdown();  // what the process would have left to its end
}

TEST_F(RunnerTest, UnflattensOnlyNamesThatStayInsideTheFolder) {
  // Each '@' stands for a folder separator: this name becomes a/b/c.png, and the folders are
  // created on the way.
  WriteFile("a@b@c.png", "png");
  // Would turn into ../escape.txt, outside the working folder, so it keeps its flat name.
  WriteFile("..@escape.txt", "x");
  // A leading '@' would give the absolute path /etc/abs.txt.
  WriteFile("@etc@abs.txt", "x");
  WriteFile("ro@file.txt", "x");
  // Read-only files are left alone, although ro/file.txt would stay inside the folder. The same
  // goes for the name with a leading dot below.
  chmod("ro@file.txt", 0444);
  WriteFile(".hidden@file", "x");
  WriteFile("plain.txt", "x");

  UnflattenWorkingFiles();
  EXPECT_TRUE(fs::exists("a/b/c.png"));
  EXPECT_FALSE(fs::exists("a@b@c.png"));
  EXPECT_TRUE(fs::exists("..@escape.txt"));
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape.txt"));
  EXPECT_TRUE(fs::exists("@etc@abs.txt"));
  EXPECT_TRUE(fs::exists("ro@file.txt"));
  EXPECT_TRUE(fs::exists(".hidden@file"));
  EXPECT_TRUE(fs::exists("plain.txt"));
}

TEST(SplashFit, KeepsTheImageAspect) {
  const SplashRect wide = Splash_FitToWindow(2000, 500, 1024, 768);
  // Worked through: the image aspect is 2000/500 = 4 and the window's is 4/3, a ratio of 1/3. The
  // margin is (1 - 1/3) / 2 = 1/3, so left is 1/3 and right 2/3 while top stays 0.
  const float m = (1 - (1024.0f / 768.0f) / 4.0f) / 2;
  EXPECT_FLOAT_EQ(wide.left, m);
  EXPECT_FLOAT_EQ(wide.right, 1 - m);
  EXPECT_FLOAT_EQ(wide.top, 0);
  const SplashRect tall = Splash_FitToWindow(500, 1000, 1000, 500);
  // Here the aspects are 0.5 and 2, a ratio of 0.25, so the margin moves to the top: (1 - 0.25) /
  // 2 = 0.375.
  EXPECT_FLOAT_EQ(tall.top, (1 - 0.5f / 2.0f) / 2);
  EXPECT_FLOAT_EQ(tall.left, 0);
  // Equal aspects give a ratio of 1 and no margin, so the rectangle reaches 1 on both axes.
  const SplashRect same = Splash_FitToWindow(1024, 768, 1024, 768);
  EXPECT_FLOAT_EQ(same.right, 1);
  EXPECT_FLOAT_EQ(same.bottom, 1);
}

// Runs the program with an argument vector (no shell) to its end and collects what it prints.
int RunProgram(const std::vector<std::string>& args, std::string* output) {
  return RunUntil(HoldoutBinary(), args, "", output);
}

TEST(Program, NoGameIsReportedWithExitCodeOne) {
  // Messages are matched as substrings. The "." case expects the full working path, so the name is
  // made absolute before it is reported, and an existing directory does not count as a game.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-headless"}, "Unable to find game!!: "},
      {{"-game", "/nonexistent/game.win"}, "Unable to find game!!: /nonexistent/game.win"},
      {{"-game", "/nonexistent/game.win", "-headless"}, "Unable to find game!!: /nonexistent/game.win"},
      {{"-game", "."}, "Unable to find game!!: " + fs::current_path().string()},
      {{"-game", "/"}, "Unable to find game!!: /"},
  };
  for (const auto& [args, message] : cases) {
    std::string out;
    EXPECT_EQ(RunProgram(args, &out), 1) << args[0];
    EXPECT_NE(out.find(message), std::string::npos) << args[0] << "\n" << out;
  }
}

TEST(Program, BadCommandLinesDoNotCrash) {
  // Stray quotes, switches without their value and an unknown switch. Unlike the lists for
  // RunWith, these start with the first switch, not the program name.
  const std::vector<std::string> cases[] = {
      {"\"-game"}, {"-game"}, {"-sleepmargin"}, {"-profiledump"}, {"-no-such-switch", "-game", "\""}, {"-headless", "-game"}};
  for (const std::vector<std::string>& args : cases) {
    std::string out;
    EXPECT_EQ(RunProgram(args, &out), 1) << args[0] << "\n" << out;
    // Exit code 1 alone could come from another failure; the message shows that parsing finished
    // and the search for a game was reached.
    EXPECT_NE(out.find("Unable to find game!!"), std::string::npos) << out;
  }
}

}  // namespace
