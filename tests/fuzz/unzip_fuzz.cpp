// libFuzzer target: any bytes as an archive extracted by zip_unzip's command into a folder of
// its own. Nothing may crash, leak, or write anywhere but below that folder. With
// FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus and ends.
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/world/commands.h"
#include "tests/fuzz/fuzz_setup.h"
#include "tools/datapack/datapack.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Root() {
  static const fs::path root = fs::temp_directory_path() / ("unzip_fuzz_" + std::to_string(::getpid()));
  return root;
}

// An archive with a folder, two files and an entry that climbs out of the folder.
std::vector<std::vector<uint8_t>> Seeds() {
  fs::create_directories(Root());
  const std::string path = (Root() / "seed.zip").string();
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) std::abort();
  static const char kText[] = "some text";
  zip_dir_add(archive, "maps/", ZIP_FL_ENC_UTF_8);
  for (const char* name : {"a.txt", "maps/b.txt", "../c.txt"})
    zip_file_add(archive, name, zip_source_buffer(archive, kText, sizeof kText - 1, 0), ZIP_FL_ENC_UTF_8);
  if (zip_close(archive) != 0) std::abort();
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) std::abort();
  fs::remove_all(Root());
  return {bytes};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup("unzip_", Seeds), true);
  (void)ready;
  const fs::path out = Root() / "out";
  fs::remove_all(Root());
  fs::create_directories(out);
  const std::string archive = (Root() / "in.zip").string();
  datapack::WriteFile(archive, std::vector<uint8_t>(data, data + size));
  Command_ZipUnzip(archive.c_str(), out.c_str());
  // Only the archive and the destination folder may lie in the root.
  for (const fs::directory_entry& entry : fs::directory_iterator(Root()))
    if (entry.path() != out && entry.path() != fs::path(archive)) std::abort();
  return 0;
}
