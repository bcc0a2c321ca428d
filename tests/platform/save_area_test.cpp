// The save area: its root, both path translations, the whitelists and the whole-file routines,
// with the current directory, the XDG folders and the game's name pinned to a scratch folder.
#include "engine/platform/save_area.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/seams/platform_services.h"
#include "engine/platform/dialogs.h"
#include "engine/world/command_line.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"
#include "tests/platform/save_area_fixture.h"

namespace fs = std::filesystem;

namespace {

class SaveAreaTest : public ::testing::Test {
 protected:
  void Enter(const std::string& folder) { area_.Enter(folder); }
  std::string Root() const { return area_.Root(); }
  std::string Prog() const { return area_.Prog(); }

  ScratchSaveArea area_;
  const std::string& top_ = area_.Top();
  EnvVar& dataHome_ = area_.dataHome_;
  EnvVar& configHome_ = area_.configHome_;
};

// Names are written relative to the scratch folder with "@" standing for it, so that the table
// reads as the layout above.
std::string Expand(const std::string& text, const std::string& top) {
  std::string out;
  for (char c : text) out += c == '@' ? top : std::string(1, c);
  return out;
}

struct TranslationCase {
  const char* what;
  const char* cwd;     // folder under the scratch folder ("" for the scratch folder itself)
  const char* name;    // the name the game hands over
  const char* read;    // expected read translation ("" refused)
  const char* write;   // expected write translation ("" refused)
};

TEST_F(SaveAreaTest, TranslationTable) {
  const TranslationCase cases[] = {
      {"relative name beside the program", "prog", "x.ini", "@/prog/x.ini", "@/data/holdout-test/x.ini"},
      {"dot and dot-dot resolved", "prog", "./sub/../x.ini", "@/prog/x.ini", "@/data/holdout-test/x.ini"},
      {"backslashes are separators", "prog", "sub\\deeper\\x.ini", "@/prog/sub/deeper/x.ini",
       "@/data/holdout-test/sub/deeper/x.ini"},
      {"absolute path under the current directory", "prog", "@/prog/a/b.txt", "@/prog/a/b.txt",
       "@/data/holdout-test/a/b.txt"},
      {"the current directory itself is the root", "prog", "@/prog", "@/prog/", "@/data/holdout-test/"},
      {"under the current directory, not the program folder", "work", "w.txt", "@/prog/w.txt",
       "@/data/holdout-test/w.txt"},
      {"the program folder from elsewhere", "work", "@/prog/z.txt", "@/prog/z.txt", "@/data/holdout-test/z.txt"},
      {"inside the save area", "prog", "@/data/holdout-test/s.dat", "", "@/data/holdout-test/s.dat"},
      {"inside the save area from a home-folder current directory", "", "@/data/holdout-test/s.dat",
       "@/prog/data/holdout-test/s.dat", "@/data/holdout-test/s.dat"},
      {"climbing out of the program folder", "prog", "../outside.txt", "", ""},
      {"elsewhere", "prog", "/etc/passwd", "", ""},
      {"a sibling folder that shares the name's start", "prog", "@/prog2/y.txt", "", ""},
      {"dot-dot above the root stays at the root", "prog", "/../../etc/hosts", "", ""},
      {"empty name", "prog", "", "", ""},
  };
  for (const TranslationCase& c : cases) {
    SCOPED_TRACE(c.what);
    Enter(c.cwd);
    const std::string name = Expand(c.name, top_);
    EXPECT_EQ(LoadSave_TranslateReadPath(name.c_str()), Expand(c.read, top_));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(LoadSave_TranslateWritePath(name.c_str()), Expand(c.write, top_));
    const std::string log = ::testing::internal::GetCapturedStdout();
    // Only a refused write says anything (the root's own line aside).
    const bool refused = c.write[0] == '\0' && name[0] != '\0';
    EXPECT_EQ(log.find("Error! not allowing save with filename") != std::string::npos, refused) << log;
    EXPECT_EQ(log.find("Warning!"), std::string::npos);
  }
  EXPECT_EQ(LoadSave_TranslateReadPath(nullptr), "");
  EXPECT_EQ(LoadSave_TranslateWritePath(nullptr), "");
}

TEST_F(SaveAreaTest, RefusedWriteNamesTheFullPath) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(LoadSave_TranslateWritePath("../elsewhere/./f.txt"), "");
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Error! not allowing save with filename '" + top_ +
                                                           "/elsewhere/f.txt'\n"),
            std::string::npos);
}

TEST_F(SaveAreaTest, Whitelists) {
  // Exact entries: ASCII letters without case; the path passes silently.
  SaveWhitelist_Add(Whitelist::Save, "/elsewhere/Pick.sav", false);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(LoadSave_TranslateWritePath("/elsewhere/pick.SAV"), "/elsewhere/pick.SAV");
  EXPECT_EQ(::testing::internal::GetCapturedStdout().find("Error!"), std::string::npos);
  EXPECT_EQ(LoadSave_TranslateReadPath("/elsewhere/Pick.sav"), "") << "the save list does not open";

  // Prefix entries: exact case, and only up to a separator.
  SaveWhitelist_Add(Whitelist::Save, "/work/Item", true);
  EXPECT_TRUE(Whitelist_Match(Whitelist::Save, "/work/Item/a.dat"));
  EXPECT_TRUE(Whitelist_Match(Whitelist::Save, "/work/Item"));
  EXPECT_FALSE(Whitelist_Match(Whitelist::Save, "/work/Item2"));
  EXPECT_FALSE(Whitelist_Match(Whitelist::Save, "/work/item/a.dat"));
  EXPECT_TRUE(SaveWhitelist_ContainsPrefix(Whitelist::Save, "/work/Item/x"));
  EXPECT_FALSE(SaveWhitelist_ContainsPrefix(Whitelist::Save, "/elsewhere/Pick.sav")) << "an exact entry";
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadSave_TranslateWritePath("/work/Item2"), "");
  EXPECT_EQ(LoadSave_TranslateWritePath("/work/Item/sub/../a.dat"), "/work/Item/a.dat");
  testing::internal::GetCapturedStdout();

  // A whitelisted name that lands in the save area anyway says where it went.
  SaveWhitelist_Add(Whitelist::Save, (top_ + "/prog/picked.sav").c_str(), false);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(LoadSave_TranslateWritePath("picked.sav"), Root() + "picked.sav");
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Warning! Save location - redirected to: '" + Root() +
                                                           "picked.sav'\n"),
            std::string::npos);

  // The open list lets a picked file be read where it lies.
  SaveWhitelist_Add(Whitelist::Open, "/elsewhere/Open.txt", false);
  EXPECT_EQ(LoadSave_TranslateReadPath("/elsewhere/open.txt"), "/elsewhere/open.txt");
}

TEST_F(SaveAreaTest, LongPathsAreRefused) {
  const std::string longName(kSavePathCapacity, 'a');
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(LoadSave_TranslateWritePath(longName.c_str()), "");
  EXPECT_EQ(LoadSave_TranslateReadPath(longName.c_str()), "");
  // A short name whose translation would not fit the caller's capacity.
  const std::string name(100, 'b');
  EXPECT_EQ(LoadSave_TranslateWritePath(name.c_str(), Root().size() + 100), "");
  EXPECT_EQ(LoadSave_TranslateWritePath(name.c_str(), Root().size() + 101), Root() + name);
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(LoadSave_WriteFile(longName.c_str(), "x", 1));
}

TEST_F(SaveAreaTest, RootFollowsTheEnvironmentAndTheHeader) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(GetSaveAreaPrefix(), Root());
  EXPECT_EQ(GetSaveAreaPrefix(), Root());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "SavePrePend = " + Root() + "\n") << "computed once";

  struct Case {
    const char* what;
    uint32_t flags;
    const char* dataHome;  // null: unset
    const char* configHome;
    const char* gameName;
    const char* root;
  } cases[] = {
      {"configuration folder by the header flag", 0x2000, "@/data", "@/config", "holdout-test",
       "@/config/holdout-test/"},
      {"default under the home folder", 0, nullptr, nullptr, "holdout-test", "@/.local/share/holdout-test/"},
      {"default configuration folder", 0x2000, nullptr, nullptr, "g", "@/.config/g/"},
      {"a relative XDG folder is ignored", 0, "rel/data", nullptr, "g", "@/.local/share/g/"},
      {"no name, no root", 0, "@/data", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveArea_Reset();
    Header().infoFlags = c.flags;
    Header().gameName = c.gameName;
    if (c.dataHome) dataHome_.Set(Expand(c.dataHome, top_));
    else dataHome_.Unset();
    if (c.configHome) configHome_.Set(Expand(c.configHome, top_));
    else configHome_.Unset();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(GetSaveAreaPrefix(), Expand(c.root, top_));
    ::testing::internal::GetCapturedStdout();
  }

  // Without a root nothing outside the current directory may be written, and names under it
  // stay relative.
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(LoadSave_TranslateWritePath("/etc/hosts"), "");
  EXPECT_EQ(LoadSave_TranslateWritePath("x.ini"), "x.ini");
  ::testing::internal::GetCapturedStdout();

  // A relaunch may name the next game's root outright.
  SaveArea_SetNames("/given/root/", "");
  EXPECT_EQ(GetSaveAreaPrefix(), "/given/root/");
}

TEST_F(SaveAreaTest, DataFileDirectoryFollowsTheGameFile) {
  EXPECT_EQ(GetDataFileDirectory(), Prog());
  GameData().path = top_ + "/work/other.win";
  SaveArea_SetNames("", "");
  EXPECT_EQ(GetDataFileDirectory(), top_ + "/work/");
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST_F(SaveAreaTest, WholeFiles) {
  // Written into the save area with its folders, read back by the reading convention.
  const char text[] = "hello";
  ASSERT_TRUE(LoadSave_WriteFile("saves/one.txt", text, 5));
  EXPECT_TRUE(fs::is_regular_file(Root() + "saves/one.txt"));
  EXPECT_TRUE(LoadSave_SaveFileExists("saves/one.txt"));
  EXPECT_FALSE(LoadSave_FileExists("saves/one.txt"));
  int32_t size = -1;
  void* block = LoadSave_ReadSaveFile("saves/one.txt", &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(block), static_cast<size_t>(size)), "hello");
  MemoryManager::Free(block);

  // Replacing a file leaves only the new bytes and no temporary files beside it.
  ASSERT_TRUE(LoadSave_WriteFile("saves/one.txt", "xy", 2));
  EXPECT_EQ(fs::file_size(Root() + "saves/one.txt"), 2u);
  EXPECT_EQ(FilesIn(Root() + "saves"), std::vector<std::string>{"one.txt"});

  // An empty file reads as a 1-byte block of size 0.
  ASSERT_TRUE(LoadSave_WriteFile("empty.bin", nullptr, 0));
  block = LoadSave_ReadSaveFile("empty.bin", &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(MemoryManager::BlockSize(block), 1u);
  MemoryManager::Free(block);

  // The program's side.
  std::ofstream(Prog() + "shipped.txt") << "abc";
  EXPECT_TRUE(LoadSave_FileExists("shipped.txt"));
  EXPECT_FALSE(LoadSave_SaveFileExists("shipped.txt"));
  block = LoadSave_ReadBundleFile("shipped.txt", &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 3);
  MemoryManager::Free(block);

  // Failures: a refused name, a folder where the file should be (nothing left behind), a
  // missing file, a folder read as a file.
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(LoadSave_WriteFile("/etc/holdout-never", "x", 1));
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(Directory_Create((Root() + "taken").c_str()));
  EXPECT_FALSE(LoadSave_WriteFile("taken", "x", 1));
  EXPECT_EQ(FilesIn(Root()).size(), 3u);  // saves, empty.bin, taken
  EXPECT_EQ(LoadSave_ReadSaveFile("missing.txt", &size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(LoadSave_FileExistsRaw(Root().c_str()));
  EXPECT_EQ(LoadSave_ReadFile(Root().c_str(), &size), nullptr);

  // Delete through the write translation.
  EXPECT_TRUE(File_DeleteUTF8("saves/one.txt"));
  EXPECT_FALSE(File_DeleteUTF8("saves/one.txt"));
  EXPECT_FALSE(LoadSave_SaveFileExists("saves/one.txt"));
}

// A rewrite of the same bytes leaves the file itself in place (same inode: no new file was
// renamed over it); any change of content or length, or a link where the file was, replaces it.
TEST_F(SaveAreaTest, RewritingTheSameBytesLeavesTheFileInPlace) {
  struct Case {
    const char* what;
    std::string before;  // the file's bytes before the write
    bool link;           // the target is a link to a file holding `before`
    std::string written;
    bool kept;
  };
  const std::string big(100000, 'q');  // longer than one comparison block
  std::string bigChangedAtEnd = big;
  bigChangedAtEnd.back() = 'r';
  const Case cases[] = {
      {"same short text", "level=3\n", false, "level=3\n", true},
      {"same empty file", "", false, "", true},
      {"same long file", big, false, big, true},
      {"one byte changed", "level=3\n", false, "level=4\n", false},
      {"last byte of a long file changed", big, false, bigChangedAtEnd, false},
      {"longer", "level=3\n", false, "level=3\nmore\n", false},
      {"a prefix of the old bytes", "level=3\n", false, "level", false},
      {"emptied", "level=3\n", false, "", false},
      {"a link to a file with the same bytes", "level=3\n", true, "level=3\n", false},
  };
  auto inode = [](const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : ino_t(0);
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "same" + std::to_string(n++) + ".ini";
    const std::string path = Root() + name;
    fs::create_directories(Root());
    if (c.link) {
      std::ofstream(path + ".real", std::ios::binary) << c.before;
      fs::create_symlink(path + ".real", path);
    } else {
      std::ofstream(path, std::ios::binary) << c.before;
    }
    const ino_t before = inode(path);
    ASSERT_NE(before, ino_t(0)) << c.what;
    ASSERT_TRUE(LoadSave_WriteFile(name.c_str(), c.written.data(), int32_t(c.written.size()))) << c.what;
    EXPECT_EQ(inode(path) == before, c.kept) << c.what;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << c.what;
    std::ifstream in(path, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, c.written) << c.what;
  }
}

TEST_F(SaveAreaTest, DirectoryCreate) {
  const std::string deep = top_ + "/work/A/B/C/";
  EXPECT_TRUE(Directory_Create(deep.c_str()));
  EXPECT_TRUE(fs::is_directory(top_ + "/work/A/B/C"));
  EXPECT_TRUE(Directory_Create(deep.c_str())) << "an existing folder";
  std::ofstream(top_ + "/work/file") << "x";
  EXPECT_FALSE(Directory_Create((top_ + "/work/file").c_str()));
  EXPECT_FALSE(Directory_Create((top_ + "/work/file/below").c_str()));
  EXPECT_FALSE(Directory_Create("bare"));
  EXPECT_FALSE(Directory_Create(""));
  EXPECT_FALSE(Directory_Create(nullptr));
  EXPECT_TRUE(Directory_Create("/"));
  EXPECT_FALSE(File_CreatePathDirectories("nofolder.txt"));
  EXPECT_TRUE(File_CreatePathDirectories((top_ + "/work/E/F/file.txt").c_str()));
  EXPECT_TRUE(fs::is_directory(top_ + "/work/E/F"));
}

TEST_F(SaveAreaTest, GameFileMissingBesideTheProgramIsReadFromTheSaveArea) {
  Platform_RegisterServices();
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(LoadSave_WriteFile("saved.win", "FORM\0\0\0\0", 8));
  Settings().gameFile = top_ + "/prog/saved.win";
  RunnerLoadGame();
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(GameData().path, Root() + "saved.win");
  EXPECT_EQ(GameData().bytes.size(), 8u);
  EXPECT_NE(log.find("RunnerLoadGame() - " + Root() + "saved.win\n"), std::string::npos) << log;
  PlatformServiceSlot().Set(nullptr);
  Settings().gameFile.clear();
  GameData_Reset();
}

}  // namespace
