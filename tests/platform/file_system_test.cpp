// The file-system built-ins over both places: tests and reads look in the save area first and on
// the program's side second, changes stay inside the save area and never follow a link out; the
// registration order of the whole file family; name pieces; searches; archives.
#include "engine/platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/render/png_writer.h"
#include "engine/platform/dialogs.h"
#include "engine/core/seams/platform_services.h"
#include "engine/platform/process.h"
#include "engine/platform/save_area.h"
#include "engine/world/command_line.h"
#include "tests/platform/platform_builtin_test.h"
#include "tests/platform/save_area_fixture.h"

namespace {

namespace fs = std::filesystem;

// A missing or unreadable file gives an empty string, not an error, so comparing the result with
// non-empty text also proves that the file exists.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
// Creates missing parent folders first, so a test can name a nested path directly. An existing
// file is replaced. The stream is a temporary, so the bytes are flushed and the file closed before
// the next statement runs.
void WriteWholeFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Pins the index of each built-in, not just its presence: a name added in the middle shifts all
// the later ones and fails here. The table is emptied first so that the indexes start at 0.
TEST(FileFamilyRegistration, SeventyTwoNamesInTheirOrder) {
  Function_Free();
  RegisterFileFunctions();
  const char* expected[] = {
      "file_bin_open", "file_bin_rewrite", "file_bin_close", "file_bin_position", "file_bin_size", "file_bin_seek",
      "file_bin_read_byte", "file_bin_write_byte", "file_text_open_from_string", "file_text_open_read",
      "file_text_open_write", "file_text_open_append", "file_text_close", "file_text_read_string",
      "file_text_read_real", "file_text_readln", "file_text_eof", "file_text_eoln", "file_text_write_string",
      "file_text_write_real", "file_text_writeln", "file_open_read", "file_open_write", "file_open_append",
      "file_close", "file_read_string", "file_read_real", "file_readln", "file_eof", "file_write_string",
      "file_write_real", "file_writeln", "file_exists", "file_delete", "file_rename", "file_copy",
      "directory_exists", "directory_create", "directory_destroy", "file_find_first", "file_find_next",
      "file_find_close", "file_attributes", "filename_name", "filename_path", "filename_dir", "filename_drive",
      "filename_ext", "filename_change_ext", "execute_program", "execute_shell", "parameter_count",
      "parameter_string", "environment_get_variable", "ini_open_from_string", "ini_open", "ini_close",
      "ini_read_string", "ini_read_real", "ini_write_string", "ini_write_real", "ini_key_exists",
      "ini_section_exists", "ini_key_delete", "ini_section_delete", "http_post_string", "http_get",
      "http_get_file", "http_request", "json_encode", "json_decode", "zip_unzip"};
  // Stops the test on a wrong count, because the loop below reads rows 0 to 71 by index.
  ASSERT_EQ(Function_Count(), 72);
  for (int32_t i = 0; i < 72; ++i) {
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t argc = 0, flag = 0;
    Function_GetInfo(i, &entry, &handler, &argc, &flag);
    int32_t found = -1;
    // The lookup by name must lead back to the same index the list gives, so order and name search
    // are checked together. Starting from -1 keeps an untouched result from passing as index 0.
    ASSERT_TRUE(Function_Find(expected[i], &found)) << expected[i];
    EXPECT_EQ(found, i) << expected[i];
    EXPECT_EQ(flag, 0) << expected[i];
  }
  // The function table outlives a single test, so it is emptied again for whichever test runs
  // next.
  Function_Free();
}

TEST(FileNamePieces, BothSeparators) {
  struct Case {
    const char* path;
    const char* name;
    const char* dir;
    const char* drive;
    const char* ext;
  };
  // The name starts after the last separator of either kind, and the folder loses that separator,
  // so "/root.txt" has an empty folder. The extension runs from the last dot of the name alone:
  // "c.tar.gz" gives ".gz", "a.b\c" gives nothing, and ".hidden" is all extension.
  const Case cases[] = {
      {"dir\\x.ini", "x.ini", "dir", "", ".ini"},
      {"a/b/c.tar.gz", "c.tar.gz", "a/b", "", ".gz"},
      {"C:\\games\\save.dat", "save.dat", "C:\\games", "C:", ".dat"},
      {"plain", "plain", "", "", ""},
      {"/root.txt", "root.txt", "", "", ".txt"},
      {"a.b\\c", "c", "a.b", "", ""},
      {"x/.hidden", ".hidden", "x", "", ".hidden"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(File_ExtractName(c.path), c.name) << c.path;
    EXPECT_EQ(File_ExtractDirectory(c.path), c.dir) << c.path;
    EXPECT_EQ(File_ExtractDrive(c.path), c.drive) << c.path;
    EXPECT_EQ(File_ExtractExtension(c.path), c.ext) << c.path;
  }
  struct Change {
    const char* path;
    const char* ext;
    const char* result;
  };
  // With a dot present, everything from the last dot on is replaced by the new text as given, so
  // "x.old" with "new" becomes "xnew". Without one, a dot is added unless the new text brings its
  // own or is empty. The last dot may belong to a folder: "a.b\c" becomes "a.txt".
  const Change changes[] = {
      {"x.old", "new", "xnew"},  {"x.old", ".new", "x.new"}, {"x", "new", "x.new"},
      {"x", ".new", "x.new"},    {"x", "", "x"},             {"a.b\\c", ".txt", "a.txt"},
  };
  for (const Change& c : changes) EXPECT_EQ(File_ChangeExtension(c.path, c.ext), c.result) << c.path;
}

// Gives each test its own scratch folders, filled through plain file calls and not through the
// built-ins, so the starting state does not depend on the code being tested.
class FileSystemTest : public PlatformBuiltinTest {
 protected:
  void SetUp() override {
    PlatformBuiltinTest::SetUp();
    RegisterFileFunctions();
    // Both paths end in a separator. The tests append file names to them directly, and the folder
    // checks cut off the last character.
    root_ = area_.Root();
    prog_ = area_.Prog();
    // The program's side: shared.txt and progonly.txt; the save area: its own shared.txt and
    // saveonly.sav; both have a .sav file and a folder.
    WriteWholeFile(prog_ + "shared.txt", "program copy");
    WriteWholeFile(prog_ + "progonly.txt", "program only");
    WriteWholeFile(prog_ + "level.SAV", "program save");
    WriteWholeFile(prog_ + "progdir/inner.txt", "x");
    // The two copies of a shared name hold different text, so a read shows which side answered.
    WriteWholeFile(root_ + "shared.txt", "save copy");
    WriteWholeFile(root_ + "saveonly.sav", "save only");
    WriteWholeFile(root_ + "level.SAV", "saved level");
    WriteWholeFile(root_ + "savedir/inner.txt", "y");
    // This folder lies outside the save area. Tests aim links at it and then check that its
    // content is unchanged.
    WriteWholeFile(area_.Top() + "/work/outside.txt", "outside");
  }
  // A search stays active between built-in calls, so one left open by a failed test is dropped
  // before the next test starts.
  void TearDown() override {
    FileFind_Reset();
    PlatformBuiltinTest::TearDown();
  }
  // The names a search lists, in order.
  static std::vector<std::string> Find(const char* mask, double attributes) {
    // file_find_next takes no arguments and continues the search that file_find_first began; an
    // empty name marks the end. Closing afterwards leaves no search active, which a later check
    // relies on.
    std::vector<std::string> names;
    for (std::string n = Do("file_find_first", {S(mask), N(attributes)}); !n.empty(); n = Do("file_find_next"))
      names.push_back(n);
    Do("file_find_close");
    return names;
  }

  ScratchSaveArea area_;
  std::string root_, prog_;
};

// The two existence calls do not overlap: a folder is no file ("savedir" gives 0), and a file is
// no folder ("shared.txt" gives 0).
TEST_F(FileSystemTest, ExistenceLooksInBothPlaces) {
  const struct {
    const char* name;
    const char* exists;
  } cases[] = {{"shared.txt", "1"}, {"progonly.txt", "1"}, {"saveonly.sav", "1"}, {"missing.txt", "0"},
               {"savedir", "0"},    {"savedir/inner.txt", "1"}};
  for (const auto& c : cases) EXPECT_EQ(Do("file_exists", {S(c.name)}), c.exists) << c.name;
  EXPECT_EQ(Do("directory_exists", {S("savedir")}), "1");
  EXPECT_EQ(Do("directory_exists", {S("progdir")}), "1");
  EXPECT_EQ(Do("directory_exists", {S("shared.txt")}), "0");
}

TEST_F(FileSystemTest, ChangesHappenOnlyInTheSaveArea) {
  // The program's side never changes, and a refusal answers 0 as a failure does.
  EXPECT_EQ(Do("file_delete", {S("progonly.txt")}), "0");
  EXPECT_EQ(Do("file_rename", {S("progonly.txt"), S("moved.txt")}), "0");
  EXPECT_EQ(Do("file_delete", {S("missing.txt")}), "0");
  EXPECT_EQ(Do("file_rename", {S("missing.txt"), S("moved.txt")}), "0");
  // A number where a name belongs is answered with 0 as well, in either argument of a rename.
  EXPECT_EQ(Do("file_delete", {N(3)}), "0");
  EXPECT_EQ(Do("file_rename", {S("saveonly.sav"), N(3)}), "0");
  // The answers alone would not show a change made before the refusal, so the disk is checked too.
  EXPECT_EQ(ReadWholeFile(prog_ + "progonly.txt"), "program only");
  EXPECT_FALSE(fs::exists(root_ + "moved.txt"));

  EXPECT_EQ(Do("file_delete", {S("shared.txt")}), "1");  // the save area's copy only
  EXPECT_FALSE(fs::exists(root_ + "shared.txt"));
  EXPECT_EQ(ReadWholeFile(prog_ + "shared.txt"), "program copy");
  // After a successful delete the name can still exist, because the program's copy is now the one
  // found.
  EXPECT_EQ(Do("file_exists", {S("shared.txt")}), "1");

  EXPECT_EQ(Do("file_rename", {S("saveonly.sav"), S("renamed.sav")}), "1");
  EXPECT_EQ(ReadWholeFile(root_ + "renamed.sav"), "save only");
  // A rename does not create the target's folder, unlike the copies below, which make "copies" on
  // the way.
  EXPECT_EQ(Do("file_rename", {S("renamed.sav"), S("nofolder/x.sav")}), "0");

  // Copies read the save area first, then the program's side, and write into the save area.
  EXPECT_EQ(Do("file_copy", {S("level.SAV"), S("copies/a.sav")}), "0");
  // file_copy answers 0 for success and -1 for failure, while delete and rename answer 1 and 0.
  // The text shows that the save area's level.SAV was the source, though the program's side has
  // one too.
  EXPECT_EQ(ReadWholeFile(root_ + "copies/a.sav"), "saved level");
  EXPECT_EQ(Do("file_copy", {S("progonly.txt"), S("copies/b.txt")}), "0");
  EXPECT_EQ(ReadWholeFile(root_ + "copies/b.txt"), "program only");
  std::string console;
  EXPECT_EQ(DoLogged(&console, "file_copy", {S("missing.txt"), S("c.txt")}), "-1");
  EXPECT_EQ(console, "Unable to open source file missing.txt\n");

  // Both levels are created by one call, and only on the save area's side.
  EXPECT_EQ(Do("directory_create", {S("made/deeper")}), "1");
  EXPECT_TRUE(fs::is_directory(root_ + "made/deeper"));
  EXPECT_FALSE(fs::exists(prog_ + "made"));
  EXPECT_EQ(Do("directory_create", {S("made")}), "1");  // it exists
  EXPECT_EQ(Do("directory_create", {S(".")}), "1");     // the save area itself
}

TEST_F(FileSystemTest, DirectoryDestroyKeepsTheSaveAreaAndWhatLinksLeadTo) {
  // Each of these names leads to the save area itself or above it; "savedir/.." does so only once
  // the path is resolved, so comparing the raw text would not catch it. The file read at the end
  // of each round shows that the root was not emptied.
  for (const char* name : {".", "", "./", "..", "savedir/.."}) {
    std::string console;
    EXPECT_EQ(DoLogged(&console, "directory_destroy", {S(name)}), "0") << name;
    EXPECT_NE(console.find("directory_destroy"), std::string::npos) << name;
    EXPECT_EQ(ReadWholeFile(root_ + "saveonly.sav"), "save only") << name;
  }
  // A link inside the folder is removed, never followed.
  fs::create_directory_symlink(area_.Top() + "/work", root_ + "savedir/link");
  EXPECT_EQ(Do("directory_destroy", {S("savedir")}), "1");
  EXPECT_FALSE(fs::exists(root_ + "savedir"));
  EXPECT_EQ(ReadWholeFile(area_.Top() + "/work/outside.txt"), "outside");
  // A link that is itself the named folder is not deleted through.
  fs::create_directory_symlink(area_.Top() + "/work", root_ + "linked");
  // The answer is left open here; what counts is that the file behind the link survives.
  Do("directory_destroy", {S("linked")});
  EXPECT_EQ(ReadWholeFile(area_.Top() + "/work/outside.txt"), "outside");
  // The folder exists only on the program's side, so for this call it is the same as a missing
  // one.
  EXPECT_EQ(Do("directory_destroy", {S("progdir")}), "0");
  EXPECT_EQ(Do("directory_destroy", {S("missing")}), "0");
  EXPECT_TRUE(fs::exists(prog_ + "progdir/inner.txt"));
}

TEST_F(FileSystemTest, NoChangeThroughALinkLeadingOut) {
  fs::create_directory_symlink(area_.Top() + "/work", root_ + "out");
  EXPECT_EQ(Do("file_exists", {S("out/outside.txt")}), "1");  // reading is the save area's rule
  // The name was visible to file_exists a moment ago, so these refusals come from the link and not
  // from a file that was not found.
  EXPECT_EQ(Do("file_delete", {S("out/outside.txt")}), "0");
  EXPECT_EQ(Do("file_rename", {S("out/outside.txt"), S("stolen.txt")}), "0");
  EXPECT_EQ(Do("file_copy", {S("saveonly.sav"), S("out/planted.txt")}), "-1");
  // The source of a copy is held to the stricter rule too: a file that can be seen through the
  // link still cannot be copied in.
  EXPECT_EQ(Do("file_copy", {S("out/outside.txt"), S("copied.txt")}), "-1");
  EXPECT_EQ(Do("directory_create", {S("out/made")}), "0");
  EXPECT_EQ(ReadWholeFile(area_.Top() + "/work/outside.txt"), "outside");
  EXPECT_FALSE(fs::exists(area_.Top() + "/work/planted.txt"));
  EXPECT_FALSE(fs::exists(area_.Top() + "/work/made"));
  EXPECT_TRUE(Find("out/*", 0).empty());
  // A file copied onto a link replaces nothing behind it.
  fs::create_symlink(area_.Top() + "/work/outside.txt", root_ + "alias.txt");
  // Here the link is the last piece of the path and not a folder on the way, so checking the
  // parent folders alone would not be enough.
  EXPECT_EQ(Do("file_copy", {S("saveonly.sav"), S("alias.txt")}), "-1");
  EXPECT_EQ(ReadWholeFile(area_.Top() + "/work/outside.txt"), "outside");
}

// A link planted inside a folder the game writes into leads nowhere: unzip, text and binary files,
// ini documents and the whole-file writer all refuse a path whose folders leave the save area.
TEST_F(FileSystemTest, NoWriteThroughALinkInsideTheTarget) {
  // Unzip and the image writer reach the save area through the platform's services, as they do
  // in the runner.
  struct Services {
    // Registration is tied to an object so that the service slot is cleared even when an ASSERT
    // leaves the test early.
    Services() { Platform_RegisterServices(); }
    ~Services() { PlatformServiceSlot().Set(nullptr); }
  } services;
  // The archive lies on the program's side, so unzipping "pack.zip" also covers reading from the
  // second place.
  const std::string zip = prog_ + "pack.zip";
  WriteWholeFile(area_.Top() + "/work/mkzip.py",
           "import zipfile,sys\n"
           "z=zipfile.ZipFile(sys.argv[1],'w')\n"
           "z.writestr('out/planted.txt','planted')\n"
           "z.writestr('out/deeper/planted.txt','planted')\n"
           "z.writestr('kept.txt','kept')\n"
           "z.close()\n");
  ASSERT_EQ(std::system(("python3 " + area_.Top() + "/work/mkzip.py " + zip).c_str()), 0);
  // The link must be in place before unzipping, under the very folder name the archive uses, so
  // that the entries under "out/" run into it.
  fs::create_directories(root_ + "unpacked");
  fs::create_directory_symlink(area_.Top() + "/work", root_ + "unpacked/out");
  std::string console;
  // The answer counts the archive's entries, not the files written: two of the three are refused
  // and it is still 3.
  EXPECT_EQ(DoLogged(&console, "zip_unzip", {S("pack.zip"), S("unpacked")}), "3");
  EXPECT_NE(console.find("Error! not allowing save with filename"), std::string::npos) << console;
  EXPECT_EQ(ReadWholeFile(root_ + "unpacked/kept.txt"), "kept");

  EXPECT_EQ(DoLogged(&console, "file_text_open_write", {S("unpacked/out/t.txt")}), "-1");
  EXPECT_EQ(DoLogged(&console, "file_text_open_append", {S("unpacked/out/outside.txt")}), "-1");
  EXPECT_EQ(DoLogged(&console, "file_bin_open", {S("unpacked/out/b.bin"), N(1)}), "-1");
  // The folder "deeper" does not exist behind the link; the listing further down would show it if
  // the open had created it before refusing.
  EXPECT_EQ(DoLogged(&console, "file_bin_open", {S("unpacked/out/deeper/b.bin"), N(2)}), "-1");
  // Opening succeeds because a file that is not there is an empty document. The refusal shows only
  // when ini_close tries to write the changed document.
  Do("ini_open", {S("unpacked/out/cfg.ini")});
  Do("ini_write_string", {S("s"), S("k"), S("v")});
  DoLogged(&console, "ini_close");
  EXPECT_NE(console.find("Error writing ini file"), std::string::npos) << console;
  // The writer is tried with a relative name and with the full path, and both must be refused.
  EXPECT_FALSE(LoadSave_WriteFile("unpacked/out/direct.txt", "x", 1));
  EXPECT_FALSE(LoadSave_WriteFile((root_ + "unpacked/out/direct.txt").c_str(), "x", 1));
  // The older text files refuse at the open, before any folder is made.
  ForgetReport();
  // The refusal is read from the error report, which is why the earlier report is cleared first.
  DoLogged(&console, "file_open_write", {S("unpacked/out/legacy/l.txt")});
  EXPECT_TRUE(Reported("Error opening file for writing.")) << LastReport();
  Do("file_close");
  // Images (screen, surface, sprite and background saves) go through the same writer.
  const uint8_t pixel[4] = {1, 2, 3, 4};
  EXPECT_FALSE(write_png_file("unpacked/out/shot/s.png", pixel, 1, 1));
  // The same call with a path that stays inside succeeds, so the failure above is due to the link
  // and not to the image or the services.
  EXPECT_TRUE(write_png_file("unpacked/shot.png", pixel, 1, 1));
  EXPECT_TRUE(fs::exists(root_ + "unpacked/shot.png"));

  // Outside, only what was there before.
  std::vector<std::string> outside;
  // The walk lists folders as well as files, so even an empty "legacy", "shot" or "deeper" left
  // behind would show up.
  for (const auto& entry : fs::recursive_directory_iterator(area_.Top() + "/work"))
    outside.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before the comparison.
  std::sort(outside.begin(), outside.end());
  EXPECT_EQ(outside, (std::vector<std::string>{"mkzip.py", "outside.txt"}));
  EXPECT_EQ(ReadWholeFile(area_.Top() + "/work/outside.txt"), "outside");
  // The same names inside the save area write as ever.
  fs::remove(root_ + "unpacked/out");
  // With the link gone, unzipping makes "out" a real folder. The answer is 3 as before, so only
  // the files show the difference.
  EXPECT_EQ(Do("zip_unzip", {S("pack.zip"), S("unpacked")}), "3");
  EXPECT_EQ(ReadWholeFile(root_ + "unpacked/out/deeper/planted.txt"), "planted");
  EXPECT_TRUE(LoadSave_WriteFile("unpacked/out/direct.txt", "x", 1));
  EXPECT_EQ(ReadWholeFile(root_ + "unpacked/out/direct.txt"), "x");
}

TEST_F(FileSystemTest, SearchesListBothPlacesOnceSaveAreaFirst) {
  // The mixed-case ending checks that "*.sav" matches without regard to case.
  WriteWholeFile(root_ + "other.SaV", "z");
  ::chmod((root_ + "saveonly.sav").c_str(), 0444);
  struct Case {
    const char* mask;
    double attributes;
    std::vector<std::string> names;
  };
  // A name found in both places is listed once: "*.txt" gives shared.txt from the save area, then
  // only progonly.txt from the program's side. With 0, read-only files are listed but folders are
  // not; fa_readonly narrows the list to read-only files, and fa_directory lets folders in.
  const Case cases[] = {
      {"*.sav", 0, {"level.SAV", "other.SaV", "saveonly.sav"}},
      {"*.sav", fa_readonly, {"saveonly.sav"}},
      {"*.txt", 0, {"shared.txt", "progonly.txt"}},
      {"*dir", fa_directory, {"savedir", "progdir"}},
      {"*dir", 0, {}},
      {"*.*", 0, {"level.SAV", "other.SaV", "saveonly.sav", "shared.txt", "progonly.txt"}},
      {"savedir/*", 0, {"inner.txt"}},
      {"nothing*", 0, {}},
  };
  // Whole lists are compared, so a wrong order or a repeated name fails as well.
  for (const Case& c : cases) EXPECT_EQ(Find(c.mask, c.attributes), c.names) << c.mask;
  // "*.*" also matches names without a dot; folders come with fa_directory; never "." or "..".
  WriteWholeFile(root_ + "README", "r");
  const std::vector<std::string> all = Find("*.*", fa_directory);
  EXPECT_NE(std::find(all.begin(), all.end(), "README"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "savedir"), all.end());
  EXPECT_EQ(std::find(all.begin(), all.end(), "."), all.end());
  EXPECT_EQ(std::find(all.begin(), all.end(), ".."), all.end());
  EXPECT_EQ(Do("file_find_next"), "");  // no search is active
  ::chmod((root_ + "saveonly.sav").c_str(), 0644);
}

TEST_F(FileSystemTest, AttributesAndFolderPieces) {
  ::chmod((root_ + "saveonly.sav").c_str(), 0444);
  // The attributes are bits joined into one number. An ordinary writable file still has fa_archive
  // set, so 0 is left to mean that nothing was found.
  EXPECT_EQ(Do("file_attributes", {S("saveonly.sav"), N(0)}), std::to_string(fa_readonly | fa_archive));
  EXPECT_EQ(Do("file_attributes", {S("progonly.txt"), N(0)}), std::to_string(fa_archive));
  EXPECT_EQ(Do("file_attributes", {S("missing"), N(0)}), "0");
  ::chmod((root_ + "saveonly.sav").c_str(), 0644);

  // A null field stands for a folder known only at run time. A bare name is answered with the
  // place where the file was found, or with an empty string if neither place has it; a name with a
  // folder part is simply cut, whether or not the file exists.
  const struct {
    const char* name;
    const char* path;
    const char* dir;
  } cases[] = {
      {"saveonly.sav", nullptr, nullptr},  // the save area's root
      {"progonly.txt", nullptr, nullptr},  // the program's folder
      {"dir\\x.ini", "dir\\", "dir"},
      {"a/b/c.txt", "a/b/", "a/b"},
      {"missing.txt", "", ""},
  };
  for (const auto& c : cases) {
    const std::string path = c.path ? c.path : (std::string(c.name) == "saveonly.sav" ? root_ : prog_);
    // The folder form is the path form without its last separator.
    const std::string dir = c.dir ? c.dir : path.substr(0, path.size() - 1);
    EXPECT_EQ(Do("filename_path", {S(c.name)}), path) << c.name;
    EXPECT_EQ(Do("filename_dir", {S(c.name)}), dir) << c.name;
  }
  // filename_name answers a number with an empty string, while the two calls below raise an error
  // that names the built-in.
  EXPECT_EQ(Do("filename_name", {N(3)}), "");
  Do("filename_path", {N(3)});
  EXPECT_NE(LastError().find("null string passed to filename_path"), std::string::npos);
  Do("filename_dir", {N(3)});
  EXPECT_NE(LastError().find("null string passed to filename_dir"), std::string::npos);
}

TEST_F(FileSystemTest, ParametersEnvironmentAndPrograms) {
  Parameters_Clear();
  // The quotes keep "my game.win" together as one parameter, at index 2 after "holdout" and
  // "-game".
  ParseCommandLine("holdout -game \"my game.win\" extra");
  const int32_t count = parameter_count();
  ASSERT_GE(count, 3);
  EXPECT_EQ(Do("parameter_count"), std::to_string(count));
  EXPECT_EQ(Do("parameter_string", {N(2)}), "my game.win");
  // Valid indexes run from 0 to count - 1; on either side of that range the answer is an empty
  // string.
  EXPECT_EQ(Do("parameter_string", {N(-1)}), "");
  EXPECT_EQ(Do("parameter_string", {N(count)}), "");
  Parameters_Clear();

  setenv("HOLDOUT_TEST_VARIABLE", "värde 1", 1);
  EXPECT_EQ(Do("environment_get_variable", {S("HOLDOUT_TEST_VARIABLE")}), "värde 1");
  unsetenv("HOLDOUT_TEST_VARIABLE");
  EXPECT_EQ(Do("environment_get_variable", {S("HOLDOUT_TEST_VARIABLE")}), "");

  std::vector<ProcessLaunch> launches;
  bool answer = true;
  // The lambda holds references to the two locals, so changing "answer" later changes the result
  // of the next launches. It must be taken out before the test returns and those locals end.
  Process_SetRecorder([&](const ProcessLaunch& l) {
    launches.push_back(l);
    return answer;
  });
  EXPECT_EQ(Do("execute_program", {S("tool"), S("a \"b c\""), N(1)}), "0");
  EXPECT_EQ(Do("execute_shell", {S("notes.txt"), S("")}), "0");
  answer = false;
  std::string console;
  EXPECT_EQ(DoLogged(&console, "execute_program", {S("tool"), S(""), N(0)}), "-1");
  EXPECT_EQ(console, "Cannot execute tool\n");
  EXPECT_EQ(DoLogged(&console, "execute_shell", {S("tool"), S("")}), "-1");
  // The text equals one line again and not two, so DoLogged replaces the string and does not
  // append to it.
  EXPECT_EQ(console, "Cannot execute tool\n");
  Process_SetRecorder(nullptr);
  // The two launches answered with false are recorded too. The count must be right before the
  // entries are read by index.
  ASSERT_EQ(launches.size(), 4u);
  // The single argument string is split at spaces outside quotes, and the quotes are removed: a "b
  // c" becomes two arguments. The last number of the call, 1 here, sets "wait".
  EXPECT_EQ(launches[0].argv, (std::vector<std::string>{"tool", "a", "b c"}));
  EXPECT_TRUE(launches[0].wait);
  EXPECT_EQ(launches[0].folder, fs::current_path().string());
  // execute_shell does not start the document itself but hands it to xdg-open, the desktop's
  // opener.
  EXPECT_EQ(launches[1].argv, (std::vector<std::string>{"xdg-open", "notes.txt"}));
}

TEST_F(FileSystemTest, UnzipKeepsEntriesInsideAndSkipsLinks) {
  // Made by Python's zipfile: a plain entry, a nested one, one climbing out and a link entry.
  const std::string zip = prog_ + "pack.zip";
  // The link entry is marked as a link by its external attributes, and its stored text is the path
  // the link would lead to.
  const std::string script =
      "import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1],'w')\n"
      "z.writestr('a.txt','alpha')\n"
      "z.writestr('sub/b.txt','beta')\n"
      "z.writestr('../escape.txt','no')\n"
      "i=zipfile.ZipInfo('link')\n"
      "i.create_system=3\n"
      "i.external_attr=(0o120777<<16)\n"
      "z.writestr(i,'/etc/passwd')\n"
      "z.close()\n";
  WriteWholeFile(area_.Top() + "/work/mkzip.py", script);
  ASSERT_EQ(std::system(("python3 " + area_.Top() + "/work/mkzip.py " + zip).c_str()), 0);
  ::testing::internal::CaptureStdout();
  // All four entries count, though only a.txt and sub/b.txt are written.
  EXPECT_EQ(Do("zip_unzip", {S("pack.zip"), S("unpacked")}), "4");
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(ReadWholeFile(root_ + "unpacked/a.txt"), "alpha");
  EXPECT_EQ(ReadWholeFile(root_ + "unpacked/sub/b.txt"), "beta");
  // Seen from "unpacked", "../escape.txt" would land in the save area's root, so that is where the
  // test looks.
  EXPECT_FALSE(fs::exists(root_ + "escape.txt"));
  EXPECT_FALSE(fs::exists(root_ + "unpacked/link"));
  // fs::exists follows links and would call a dangling one missing, so the link itself is looked
  // for separately.
  EXPECT_FALSE(fs::is_symlink(root_ + "unpacked/link"));
  EXPECT_EQ(Do("zip_unzip", {S("missing.zip"), S("unpacked")}), "0");
  // The root is a valid target for unzipping, although directory_destroy refuses the same name.
  EXPECT_EQ(Do("zip_unzip", {S("pack.zip"), S(".")}), "4");  // into the save area's root
  EXPECT_EQ(ReadWholeFile(root_ + "a.txt"), "alpha");
}

}  // namespace
