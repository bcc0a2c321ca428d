// The whole program loading game data files written with datapack: what it prints, and the exit
// code with which it refuses damaged data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/world/game_data_program.h"
#include "tools/datapack/datapack.h"

namespace fs = std::filesystem;

namespace {

// Passed to RunUntil as the line to wait for; the refusal cases check that it never shows up in
// the output.
constexpr const char* kRunning = "Entering main loop.";

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep concurrent runs and separate tests out of each
    // other's folders; TearDown removes the whole tree.
    dir_ = fs::temp_directory_path() / ("game_data_program_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // EXPECT_TRUE records a failed write but lets the test go on, and the path is returned either
  // way.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(datapack::WriteFile(path, bytes));
    return path;
  }
  // Runs the built program with the given arguments and returns its exit code. Tests compare that
  // code with kStopped when the load works and with 1 when the program refuses the data.
  int Run(const std::vector<std::string>& args, std::string* out) { return RunUntil(HoldoutBinary(), args, kRunning, out); }

  fs::path dir_;
};

// The smallest game these tests need: a header naming the first room, options with one constant,
// and a four-byte SPRT chunk. The optional extra tag goes before SPRT, so an unknown chunk sits
// inside the container rather than at its end.
std::vector<uint8_t> Game(const std::string& extraTag = "") {
  datapack::GameDataWriter out;
  datapack::Header h;
  h.gameName = "loadtest";
  h.windowWidth = 320;
  h.windowHeight = 200;
  h.roomOrder = {0};
  datapack::WriteHeader(out, h);
  datapack::Options o;
  o.constants = {{"VersionMajor", "2"}};
  datapack::WriteOptions(out, o);
  if (!extraTag.empty()) datapack::WriteRaw(out, extraTag, {1, 2, 3, 4});
  datapack::WriteRaw(out, "SPRT", {0, 0, 0, 0});
  return out.Build();
}

TEST_F(ProgramTest, LoadsAGameAndReadsTheFilesBesideIt) {
  // The ".win" extension matters: the debug file written below as game.qxdebug is found from this
  // name.
  const std::string game = Write("game.win", Game());
  { std::ofstream(dir_ / "options.ini") << "[Windows]\nSleepMargin=2\n[DEFAULT]\nTrace=0\n"; }
  datapack::DebugInfo debug;
  debug.dbgi = {7, 8};
  Write("game.qxdebug", datapack::BuildDebugInfo(debug));

  std::string out;
  EXPECT_EQ(Run({"-game", game}, &out), kStopped) << out;
  for (const std::string& line :
       {"RunnerLoadGame: " + game, "Checking if INIFile " + (dir_ / "options.ini").string() + " Exists",
        std::string("Process Chunk: DBGI   12\n"), "Loaded File " + game + "(", std::string("IFF wad found\n"),
        std::string("Get Header Information\n"), std::string("Process Chunk: GEN8   "),
        std::string("Process Chunk: OPTN   72\n"), std::string("Process Chunk: SPRT   4\n"),
        std::string("Process Chunk: STRG   "), std::string("Finished PrepareGame() \n")})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  // options.ini was written above, so the missing-file report must not appear.
  EXPECT_EQ(out.find("!!!!No INI File"), std::string::npos);
  EXPECT_EQ(out.find("unknown Chunk"), std::string::npos);
}

TEST_F(ProgramTest, MissingOptionsIniIsReported) {
  // Nothing writes options.ini into this test's folder.
  const std::string game = Write("game", Game());  // no extension: no debug file is looked for
  std::string out;
  EXPECT_EQ(Run({"-game", game}, &out), kStopped) << out;
  EXPECT_NE(out.find("!!!!No INI File " + (dir_ / "options.ini").string()), std::string::npos) << out;
}

// A "data.win" beside the program that is a directory is no game: the program says it found none.
TEST_F(ProgramTest, ADataFolderBesideTheProgramIsNoGame) {
  // A directory takes the name where a game file would be, and the program is copied into the same
  // folder so that it looks beside itself.
  fs::create_directories(dir_ / "bin" / "data.win");
  const fs::path program = dir_ / "bin" / "holdout";
  fs::copy_file(HoldoutBinary(), program);
  std::string out;
  EXPECT_EQ(RunUntil(program.string(), {}, kRunning, &out), 1) << out;
  EXPECT_NE(out.find("Unable to find game!!: \n"), std::string::npos) << out;
}

// A dot in a folder's name is no extension: a game file without one has no debug file.
TEST_F(ProgramTest, DebugFileNameComesFromTheFileNameOnly) {
  // The game lies in dir_/v1.0/game. Cutting the whole path at its last dot would give dir_/v1,
  // plus ".qxdebug" gives dir_/v1.qxdebug, which is exactly where the decoy below is written.
  fs::create_directories(dir_ / "v1.0");
  const std::string game = Write("v1.0/game", Game());
  datapack::DebugInfo debug;
  debug.dbgi = {7, 8};
  Write("v1.qxdebug", datapack::BuildDebugInfo(debug));
  std::string out;
  EXPECT_EQ(Run({"-game", game}, &out), kStopped) << out;
  EXPECT_EQ(out.find("Process Chunk: DBGI"), std::string::npos) << out;
}

TEST_F(ProgramTest, DamagedDataIsRefusedWithExitCodeOne) {
  const std::vector<uint8_t> good = Game();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> b = good;
    // The container's length field starts at byte 4; flipping one bit there makes it disagree with
    // the real size.
    b[4] ^= 1;
    cases.push_back({"length field", b, "its length field says"});
  }
  {
    std::vector<uint8_t> b = good;
    // Bytes 8 to 11 are the header chunk's tag, so its length starts at 8 + 4. Setting its first
    // and last bytes makes the length far larger than the data.
    b[8 + 4] = 0xFF;  // the header chunk's length
    b[8 + 7] = 0x7F;
    cases.push_back({"chunk past the end", b, "runs past the end of the data"});
  }
  {
    std::vector<uint8_t> b = good;
    // The container header and the chunk header take 8 bytes each, so this is offset 0x28 within
    // GEN8's body.
    b[8 + 8 + 0x28] = 0xFF;  // the game name's offset
    b[8 + 8 + 0x2B] = 0xFF;
    cases.push_back({"text offset past the end", b, "Chunk GEN8 is damaged"});
  }
  cases.push_back({"unknown chunk", Game("ZZZZ"), "unknown Chunk ZZZZ:"});
  // Five bytes cannot even hold a container header.
  cases.push_back({"not a container", {'h', 'e', 'l', 'l', 'o'}, "too short to be a container"});
  // Each case overwrites the same bad.win, so cases do not depend on one another's files.
  for (const Case& c : cases) {
    const std::string game = Write("bad.win", c.bytes);
    std::string out;
    EXPECT_EQ(Run({"-game", game}, &out), 1) << c.name << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.name << "\n" << out;
    EXPECT_NE(out.find("Failed to load the game\n"), std::string::npos) << c.name << "\n" << out;
    // The run must stop before its main loop.
    EXPECT_EQ(out.find(kRunning), std::string::npos) << c.name;
  }
}

TEST_F(ProgramTest, HeadlessRefusalStillSaysWhy) {
  std::vector<uint8_t> b = Game();
  // A different bit than the case above, under -headless: the reason is still printed.
  b[4] ^= 2;
  const std::string game = Write("bad.win", b);
  std::string out;
  EXPECT_EQ(Run({"-game", game, "-headless"}, &out), 1) << out;
  EXPECT_NE(out.find("its length field says"), std::string::npos) << out;
}

}  // namespace
