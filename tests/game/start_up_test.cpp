// The game's first rooms: the start-up room's creation code sets the run's defaults before the
// first step, the menu rooms set the language and clear the hint flags on every visit, and
// "-headless" ends the program right after the first room's creation code, its window carrying
// the game's icon. Also the harness's script calls, secure ini reading and frame read-back.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "engine/core/function_table.h"
#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "engine/core/seams/world_services.h"
#include "engine/render/read_back.h"
#include "engine/render/surfaces.h"
#include "engine/render/textures.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/draw_log.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/game/test_paths.h"

extern char** environ;

namespace start_up_test {

namespace {

using game_test::BuiltinHere;

double Real(const GameValue& v) { return Value_ToReal(&*v); }

std::string Text(const Value& v) {
  const char* text = Value_GetStringText(&v);
  return text ? text : "";
}

// The 14 hint flags, or fewer when the global is no array of them.
std::vector<double> Hints() {
  std::vector<double> flags;
  Value whole = *Global(var::tutorial_state);
  for (int i = 0; i < 14; ++i) {
    GameValue element;
    if (!Value_GetArrayElement(&*element, &whole, i)) break;
    flags.push_back(Real(element));
  }
  return flags;
}

TEST(StartUpTest, TheFirstRoomsCreationCodeSetsTheRunsDefaultsBeforeTheFirstStep) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    EXPECT_EQ(h.Steps(), 1);
    EXPECT_EQ(h.Room(), res::room_intro);
    const struct {
      int slot;
      double value;
    } defaults[] = {{var::change_encounters_music, 1}, {var::day, 30},          {var::mouse_over, 0},
                    {var::interface_nocursors, 0},     {var::map_debug_state, -1}, {var::new_encounter_type, 3},
                    {var::tut_levelup_id, -4}, {var::targets_police_doors_unlocked, 0},
                    {var::targets_hospital_doors_unlocked, 0}, {var::targets_vaccine, 0}};
    for (const auto& d : defaults) {
      const GameValue v = h.Global(d.slot);
      EXPECT_TRUE(v->Is(ValueKind::Real)) << d.slot;
      EXPECT_EQ(v->real, d.value) << d.slot;
    }
    // randomize ran, taking the harness's fixed seed; the language waits for a menu room.
    EXPECT_EQ(Random_GetSeed(), 12345);
    EXPECT_FALSE(h.Global(var::lng)->Is(ValueKind::String));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(StartUpTest, EachVisitToAMenuRoomSetsTheLanguageAndClearsTheHintsButKeepsTheRunsValues) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    for (const int room : {res::r_menu, res::r_menu_new_game, res::r_menu}) {
      Global(var::lng) = "xx";
      Global(var::tutorial_state).SetElement(3, 1);
      Global(var::tutorial_state).SetElement(13, 1);
      Global(var::day) = 12;
      WorldService().SetRoomRequest(room);
      ASSERT_TRUE(h.RunUntil([&] { return h.Room() == room; }, 5)) << room;
      EXPECT_EQ(Text(*h.Global(var::lng)), "en") << room;
      EXPECT_EQ(Hints(), std::vector<double>(14, 0.0)) << room;
      EXPECT_EQ(h.Global(var::day)->real, 12) << room;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(StartUpTest, CallRunsAScriptWithItsResultAndLeavesNoArgumentsBehind) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Global(var::tutorial_state).SetElement(0, 1);
    const GameValue result = h.Call(res::tutorial_initialize, {GameValue(5), GameValue("unused")});
    EXPECT_TRUE(result->Is(ValueKind::Real));
    EXPECT_EQ(result->real, 0);
    EXPECT_EQ(Hints(), std::vector<double>(14, 0.0));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(StartUpTest, ReadSecureIniGivesTheEntriesWithTheirKindsOrNothing) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    h.OnGameThread([] {
      const GameValue map = BuiltinHere("ds_map_create", {});
      BuiltinHere("ds_map_add", {map, GameValue("[main]music_volume"), GameValue(0.5)});
      BuiltinHere("ds_map_add", {map, GameValue("[main]name"), GameValue("west")});
      EXPECT_EQ(Real(BuiltinHere("ds_map_secure_save", {map, GameValue("store.ini")})), 0);
    });
    const auto entries = h.ReadSecureIni("store.ini");
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_TRUE(entries->at("[main]music_volume")->Is(ValueKind::Real));
    EXPECT_EQ(entries->at("[main]music_volume")->real, 0.5);
    EXPECT_EQ(Text(*entries->at("[main]name")), "west");

    EXPECT_FALSE(h.ReadSecureIni("missing.ini").has_value());
    // A file that is not this machine's.
    bool written = false;
    for (const auto& f : std::filesystem::recursive_directory_iterator(h.SaveArea()))
      if (f.path().filename() == "store.ini") {
        std::ofstream(f.path().parent_path() / "other.ini") << std::string(80, '0') << "e30=";
        written = true;
      }
    ASSERT_TRUE(written);
    EXPECT_FALSE(h.ReadSecureIni("other.ini").has_value());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A red block drawn on the application surface now, in room (and frame) coordinates.
void DrawRedBlock() {
  BuiltinHere("surface_set_target", {GameValue(AppSurface().id)});
  BuiltinHere("draw_set_colour", {GameValue(255)});
  BuiltinHere("draw_set_alpha", {GameValue(1)});  // the logo leaves its own alpha set
  BuiltinHere("draw_rectangle", {GameValue(10), GameValue(20), GameValue(29), GameValue(39), GameValue(0)});
  BuiltinHere("surface_reset_target", {});
}

TEST(StartUpTest, PixelAndSaveFrameReadTheFrameTopRowFirst) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const std::filesystem::path png = std::filesystem::temp_directory_path() / ("holdout-frame-" + std::to_string(getpid()) + ".png");
  const int code = game.Run([&](GameHarness& h) {
    // A red block near the top left corner of the room's frame just drawn.
    h.OnGameThread([] {
      ASSERT_TRUE(AppSurface().inUse);
      DrawRedBlock();
    });
    EXPECT_EQ(h.Pixel(15, 25), 0xFFFF0000u);
    const uint32_t below = h.Pixel(15, 688 - 25);
    EXPECT_NE(below & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(h.Pixel(-1, 5), 0u);
    EXPECT_EQ(h.Pixel(5, 5000), 0u);
    ASSERT_TRUE(h.SaveFrame(png));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    EXPECT_EQ(image.width, 1280u);
    EXPECT_EQ(image.height, 688u);
    auto at = [&](int x, int y) {
      const uint8_t* p = &rgba[(size_t(y) * image.width + size_t(x)) * 4];
      return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(at(15, 25), 0xFFFF0000u);
    EXPECT_EQ(at(15, 688 - 25), below);
  });
  std::filesystem::remove(png);
  EXPECT_EQ(code, 0) << game.Console();
}

// Without drawn frames the game draws as always but nothing reaches the pixels, and every way a
// test or the game reads pixels fails the test, naming the reader, and still answers.
TEST(StartUpTest, WithoutDrawnFramesTheDrawingRunsAndEachPixelReadFails) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    {
      game_test::DrawLog log;
      h.Step();
      EXPECT_FALSE(log.All().empty()) << "the room's drawing still runs";
    }
    // Read straight from the device, past the harness: the block never reached the surface.
    uint32_t read = 0;
    h.OnGameThread([&] {
      ASSERT_TRUE(AppSurface().inUse);
      DrawRedBlock();
      uint32_t* pixel = GR_Texture_ReadPixels(GR_Texture_GetObject(GR_Surface_GetTexture(AppSurface().id)), 15, 25, 1, 1);
      ASSERT_NE(pixel, nullptr);
      read = *pixel;
      MemoryManager::Free(pixel);
    });
    EXPECT_NE(read, 0xFFFF0000u);

    const double surface = AppSurface().id;
    int w = 0, hgt = 0;
    const struct {
      const char* reader;
      std::function<void()> read;
    } reads[] = {
        {"Pixel reads", [&] { EXPECT_EQ(h.Pixel(15, 25), 0u); }},
        {"WindowBlock reads", [&] { EXPECT_EQ(h.WindowPixel(15, 25), 0u); }},
        {"WindowBlock reads", [&] { EXPECT_TRUE(h.WindowBlock(0, 0, 4, 4, &w, &hgt).empty()); }},
        {"SaveFrame reads", [&] { EXPECT_FALSE(h.SaveFrame(h.SaveArea() / "frame.png")); }},
        {"surface_getpixel reads", [&] { game_test::Builtin(h, "surface_getpixel", {surface, 15, 25}); }},
        {"surface_getpixel_ext reads", [&] { game_test::Builtin(h, "surface_getpixel_ext", {surface, 15, 25}); }},
        {"draw_getpixel reads", [&] { game_test::Builtin(h, "draw_getpixel", {15, 25}); }},
        {"surface_save reads", [&] { game_test::Builtin(h, "surface_save", {surface, game_test::Str((h.SaveArea() / "s.png").string())}); }},
    };
    for (const auto& r : reads) {
      SCOPED_TRACE(r.reader);
      EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(r.read(), r.reader);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// "-headless" is the program's own start-up check: the real program, in a process of its own,
// ends with 0 once the first room's creation code has run (the game would run on otherwise).
TEST(StartUpTest, HeadlessEndsTheProgramWithZeroAfterTheFirstRoomsCreationCode) {
  char pattern[] = "/tmp/holdout-headless-XXXXXX";
  const std::filesystem::path home = mkdtemp(pattern);
  const std::string log = (home / "console.txt").string();
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  std::vector<std::string> args = {game_test::GameProgram(), "-headless", "-debugoutput", log};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "still running after 90 s";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream in(log);
  const std::string console((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(home);
  ASSERT_TRUE(WIFEXITED(status)) << console;
  EXPECT_EQ(WEXITSTATUS(status), 0) << console;
  // The real program hands its window the game's badge (the harness sets it on its own).
  EXPECT_NE(console.find("Window icon: 64 x 64\n"), std::string::npos) << console;
}

}  // namespace

}  // namespace start_up_test
