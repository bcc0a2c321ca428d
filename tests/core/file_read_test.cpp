// Whole-file reads: what is read, and every kind of path that is not a readable file failing
// with a reason instead of an exception, for the helper and the readers built on it.
#include "engine/core/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/ini_document.h"
#include "engine/core/memory_manager.h"
#include "engine/core/seams/platform_services.h"

namespace fs = std::filesystem;

namespace {

// Each test process gets its own directory under the system temp path, named by its pid and
// removed in TearDown.
class FileReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("file_read_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The permission test leaves "locked" with no rights, so owner rights come back before
    // removal. The error_code form keeps a missing file from throwing.
    fs::permissions(dir_ / "locked", fs::perms::owner_all, ec);
    fs::remove_all(dir_);
  }
  // The temporary ofstream is destroyed at the end of the statement, so the file is complete and
  // closed before its path is returned.
  std::string Write(const char* name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Folder(const char* name) {
    fs::create_directories(dir_ / name);
    return (dir_ / name).string();
  }

  fs::path dir_;
};

TEST_F(FileReadTest, ReadsRegularFilesWhole) {
  // The length is passed explicitly because the literal holds a zero byte; the 0xff and newline
  // bytes check that the read is binary.
  const std::string bytes("FORM\0\x01\xff\n", 8);
  // Prefilled output shows a read replaces what was there, and the untouched reason shows success
  // leaves it alone.
  std::vector<uint8_t> out = {9, 9};
  std::string why = "untouched";
  ASSERT_TRUE(File_ReadWhole(Write("data.bin", bytes), &out, &why));
  EXPECT_EQ(std::string(out.begin(), out.end()), bytes);
  EXPECT_EQ(why, "untouched");
  ASSERT_TRUE(File_ReadWhole(Write("empty", ""), &out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(File_IsReadable(Write("present", "x")));
}

TEST_F(FileReadTest, WhatIsNotAReadableFileFailsWithAReason) {
  struct Case {
    std::string path;
    size_t limit;
    const char* reason;
  };
  const Case cases[] = {
      {(dir_ / "missing").string(), kFileReadLimit, "does not exist"},
      {(dir_ / "missing" / "below").string(), kFileReadLimit, "does not exist"},
      {Folder("folder"), kFileReadLimit, "is a directory"},
      {dir_.string() + "/.", kFileReadLimit, "is a directory"},
      {"/dev/null", kFileReadLimit, "is not a regular file"},
      {Write("big", "12345"), 4, "is too large (5 bytes)"},
  };
  // Every failure empties the output and sets the exact reason. File_IsReadable is checked only
  // with the default limit, because "big" fails only through the limit of 4 bytes.
  for (const Case& c : cases) {
    std::vector<uint8_t> out = {1, 2, 3};
    std::string why;
    EXPECT_FALSE(File_ReadWhole(c.path, &out, &why, c.limit)) << c.path;
    EXPECT_TRUE(out.empty()) << c.path;
    EXPECT_EQ(why, c.reason) << c.path;
    if (c.limit == kFileReadLimit) {
      EXPECT_FALSE(File_IsReadable(c.path)) << c.path;
    }
  }
}

TEST_F(FileReadTest, AFileWithoutReadPermissionFails) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop the super-user";
  const std::string path = Write("locked", "secret");
  fs::permissions(path, fs::perms::none);
  std::vector<uint8_t> out;
  std::string why;
  EXPECT_FALSE(File_ReadWhole(path, &out, &why));
  // rfind at 0 tests only that the reason starts with "cannot be opened"; the rest is not fixed by
  // this test.
  EXPECT_EQ(why.rfind("cannot be opened", 0), 0u) << why;
  EXPECT_FALSE(File_IsReadable(path));
}

TEST_F(FileReadTest, StorageIsAskedForOnlyWhenTheFileCanBeRead) {
  int calls = 0;
  // The allocator counts its calls through the context pointer. The directory is refused before
  // any storage is asked for, and the size drops from 1 to 0.
  const FileReadAllocate count = [](size_t n, void* context) -> uint8_t* {
    ++*static_cast<int*>(context);
    return n ? static_cast<uint8_t*>(MEM_ALLOC(n, false)) : nullptr;
  };
  size_t size = 1;
  EXPECT_FALSE(File_ReadWholeInto(Folder("folder"), count, &calls, &size));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(size, 0u);
}

// The readers that take whole files treat a directory as a file that is not there.
TEST_F(FileReadTest, ReadersTreatADirectoryAsAMissingFile) {
  IniFile ini;
  EXPECT_FALSE(ini.Load(Folder("options.ini")));
  ASSERT_TRUE(ini.Load(Write("good.ini", "[A]\nb=1\n")));
  EXPECT_EQ(ini.ReadInt("A", "b", 0), 1);

  PlatformServices platform;
  EXPECT_FALSE(platform.Bundle_FileExists(Folder("data.win")));
  int32_t size = -1;
  // A directory gives nullptr and a size of 0. A regular file gives a MEM_ALLOC block of its
  // bytes, which the caller frees with MemoryManager::Free.
  EXPECT_EQ(platform.LoadSave_ReadBundleFile(Folder("data.win").c_str(), &size), nullptr);
  EXPECT_EQ(size, 0);
  void* block = platform.LoadSave_ReadBundleFile(Write("save.dat", "abc").c_str(), &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(std::string(static_cast<const char*>(block), 3), "abc");
  MemoryManager::Free(block);
}

}  // namespace
