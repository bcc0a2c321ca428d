// The whole program reading objects and scripts: preparation as start-up prints it, and damaged
// or unbound data refused with a reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/world/game_data_program.h"
#include "tools/datapack/datapack.h"

namespace fs = std::filesystem;

namespace {

// Runs the whole program on game files written into a temporary folder and reads what it prints.
// Run writes the bytes as game.win and passes it with -game; the run ends once the main-loop line
// appears. Game assembles a header, optional scripts and objects with datapack. The tests check
// the preparation listing and that damaged or uncompiled data stops the program with its message
// before the main loop.
constexpr const char* kRunning = "Entering main loop.";

class WorldProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("world_program_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program on a game; the run ends once it reaches the main loop.
  int Run(const std::vector<uint8_t>& bytes, std::string* out) {
    const std::string path = (dir_ / "game.win").string();
    EXPECT_TRUE(datapack::WriteFile(path, bytes));
    // A run that reaches kRunning is stopped and reports kStopped; any other exit returns the
    // program's own code.
    return RunUntil(HoldoutBinary(), {"-game", path}, kRunning, out);
  }

  static std::vector<uint8_t> Game(const std::vector<datapack::Object>& objects,
                                   const std::vector<datapack::Script>* scripts = nullptr) {
    datapack::GameDataWriter out;
    datapack::Header h;
    h.gameName = "worldtest";
    h.roomOrder = {0};
    datapack::WriteHeader(out, h);
    if (scripts) datapack::WriteScripts(out, *scripts);
    datapack::WriteObjects(out, objects);
    return out.Build();
  }

  fs::path dir_;
};

std::vector<datapack::Object> TwoObjects() {
  // Three slots with the middle one absent, and oZombie's parent is oWall at index 0.
  std::vector<datapack::Object> objects(3);
  objects[0].name = "oWall";
  objects[1].present = false;
  objects[2].name = "oZombie";
  objects[2].parent = 0;
  return objects;
}

TEST_F(WorldProgramTest, StartUpReadsAndPreparesTheObjects) {
  std::string out;
  EXPECT_EQ(Run(Game(TwoObjects()), &out), kStopped) << out;
  // Preparation counts all 3 slots but lists only the present objects 0 and 2.
  EXPECT_NE(out.find("Object_Prepare() \nPreparing 3 objects:\n\tObjects 0: oWall\n\tObjects 2: oZombie\n"),
            std::string::npos)
      << out;
}

TEST_F(WorldProgramTest, DamagedObjectsAreRefused) {
  std::vector<uint8_t> bytes = Game(TwoObjects());
  // The offset of object 2's entry points past the end of the data.
  for (size_t at = 8; at + 8 <= bytes.size();) {
    // Chunks start at offset 8, each with a 4-byte tag and a little-endian 32-bit length, so the
    // next chunk begins at at + 8 + length.
    const uint32_t length = uint32_t(bytes[at + 4]) | uint32_t(bytes[at + 5]) << 8 | uint32_t(bytes[at + 6]) << 16 |
                            uint32_t(bytes[at + 7]) << 24;
    if (std::equal(bytes.begin() + long(at), bytes.begin() + long(at) + 4, "OBJT")) {
      // The OBJT body starts with the count, followed by one offset per object. Object 2's offset
      // sits 12 bytes into the body, and setting its top byte to 0x7F pushes it past the end of
      // the data.
      bytes[at + 8 + 12 + 3] = 0x7F;
      break;
    }
    at += 8 + length;
  }
  std::string out;
  // The load fails with exit code 1, and the main-loop line never appears.
  EXPECT_EQ(Run(bytes, &out), 1) << out;
  EXPECT_NE(out.find("Chunk OBJT is damaged: object 2 or one of its events lies outside the data"), std::string::npos)
      << out;
  EXPECT_EQ(out.find(kRunning), std::string::npos);
}

TEST_F(WorldProgramTest, AScriptWithoutCodeStopsThePreparation) {
  std::vector<datapack::Script> scripts(1);
  scripts[0].name = "scr_orphan";
  // The script has source text only; the game carries no compiled code for it.
  scripts[0].sourceText = "return 1;";
  std::string out;
  // Only the printed lines are checked here, not the exit code.
  Run(Game(TwoObjects(), &scripts), &out);
  EXPECT_NE(out.find("COMPILATION ERROR in Script: scr_orphan"), std::string::npos) << out;
  EXPECT_NE(out.find("Failed to compile the scripts."), std::string::npos) << out;
  EXPECT_EQ(out.find(kRunning), std::string::npos);
}

}  // namespace
