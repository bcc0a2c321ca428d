// The run's temporary folder.
#include "engine/platform/temp_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/platform/file_system.h"

namespace {

// Names are drawn from 0 to 100000; give up after this many taken names in a row.
constexpr int kMaxAttempts = 1000;

// Module state: the folder of this run.
std::string g_tempDirectory;

std::string Base() {
  const char* variable = std::getenv("TMPDIR");
  std::string base = variable && variable[0] == '/' ? variable : P_tmpdir;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

bool TempDirectory_Make(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

void TempDirectory_Init() {
  // A run that ends through exit (a fatal error, a missing game) skips the shutdown: the folder
  // goes then too.
  static const bool removedAtExit = (std::atexit(TempDirectory_Delete), true);
  (void)removedAtExit;
  g_tempDirectory.clear();
  const std::string base = Base();
  std::random_device entropy;
  std::uniform_int_distribution<int> draw(0, 100000);
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "/rw_ttt_%d", draw(entropy));
    const std::string path = base + name;
    // mkdir both tests and creates: a folder someone else made (or planted) is never taken.
    if (TempDirectory_Make(path)) {
      g_tempDirectory = path;
      return;
    }
    if (errno != EEXIST) return;
  }
}

void TempDirectory_Delete() {
  if (!g_tempDirectory.empty()) DeleteDirectoryRecursive(g_tempDirectory.c_str());
  g_tempDirectory.clear();
}

const std::string& GetTempDirectory() { return g_tempDirectory; }
