// Archive extraction: an archive made here with libzip (a folder, two files, entries that would
// leave the destination), the files it writes, its console lines and its entry count.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/world/commands.h"

namespace fs = std::filesystem;

namespace {

// Tests Command_ZipUnzip against archives built on the spot with libzip. Each test gets its own
// temporary folder holding an "out" destination; MakeArchive writes test.zip there and Read
// returns a file's bytes. The tests check the returned entry count, the files written under the
// destination and the lines printed to stdout.
class UnzipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs and separate tests out of each other's
    // folders. remove_all clears anything left from an earlier run.
    dir_ = fs::temp_directory_path() / ("unzip_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes an archive of the entries (a name ending in '/' is a folder).
  std::string MakeArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string path = (dir_ / "test.zip").string();
    int error = 0;
    // ZIP_TRUNCATE replaces any test.zip already in the folder.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& [name, text] : entries) {
      // Names must not be empty, since back() reads the last character.
      if (name.back() == '/') {
        EXPECT_GE(zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8), 0) << name;
        continue;
      }
      // With freep 0, libzip does not own the buffer and reads it when zip_close writes the
      // archive. text must stay valid until then, and it does because entries outlives this call.
      zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
      EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    // Nothing is written to disk until zip_close succeeds.
    EXPECT_EQ(zip_close(archive), 0);
    return path;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

TEST_F(UnzipTest, WritesEveryFileBelowTheFolderAndCountsEveryEntry) {
  const std::string archive = MakeArchive({{"maps/", ""}, {"a.txt", "first file"}, {"maps/b.dat", "second"}});
  const std::string out = (dir_ / "out").string();
  // The count of 3 includes the folder entry "maps/", not just the two files.
  EXPECT_EQ(Command_ZipUnzip(archive.c_str(), out.c_str()), 3);
  EXPECT_EQ(Read(dir_ / "out" / "a.txt"), "first file");
  EXPECT_EQ(Read(dir_ / "out" / "maps" / "b.dat"), "second");
}

TEST_F(UnzipTest, EntriesThatWouldLeaveTheFolderAreSkipped) {
  const std::string archive = MakeArchive({{"../evil.txt", "outside"},
                                           {"maps/../../evil2.txt", "outside"},
                                           {"/tmp/abs.txt", "absolute"},
                                           {"..", "dots"},
                                           {"ok..txt", "kept"},
                                           {"inner/..hidden", "kept too"}});
  const std::string out = (dir_ / "out").string();
  testing::internal::CaptureStdout();
  // The count of 6 covers every entry, including the ones refused as outside the destination.
  EXPECT_EQ(Command_ZipUnzip(archive.c_str(), out.c_str()), 6);
  const std::string console = testing::internal::GetCapturedStdout();
  // An escaping entry would land in dir_, one level above out, so that is where its absence is
  // checked.
  EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "evil2.txt"));
  // Names that only contain "..", or start a component with it, are still written.
  EXPECT_EQ(Read(dir_ / "out" / "ok..txt"), "kept");
  EXPECT_EQ(Read(dir_ / "out" / "inner" / "..hidden"), "kept too");
  for (const char* name : {"../evil.txt", "maps/../../evil2.txt", "/tmp/abs.txt"})
    EXPECT_NE(console.find(std::string("UNZIP: Skipping entry outside the destination folder: ") + name),
              std::string::npos)
        << name;
}

TEST_F(UnzipTest, AnArchiveThatDoesNotOpenGivesZero) {
  const std::string missing = (dir_ / "missing.zip").string();
  testing::internal::CaptureStdout();
  // A missing file and a file that is not an archive both give 0 and print the same "Unable to
  // open" line.
  EXPECT_EQ(Command_ZipUnzip(missing.c_str(), dir_.c_str()), 0);
  std::ofstream(dir_ / "junk.zip") << "not an archive";
  const std::string junk = (dir_ / "junk.zip").string();
  EXPECT_EQ(Command_ZipUnzip(junk.c_str(), dir_.c_str()), 0);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("Unable to open " + missing + " for decompression"), std::string::npos);
  EXPECT_NE(console.find("Unable to open " + junk + " for decompression"), std::string::npos);
}

}  // namespace
