// Instruction counts of a benchmark's workloads, which unlike times do not change with the load
// of the machine: the program starts itself again under callgrind with --instructions, runs each
// workload there between a reset and a dump of callgrind's counters, and the first copy reads the
// dumps back. Without valgrind (or in a sanitized build, which valgrind cannot run) there are no
// counts.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>) && !defined(HOLDOUT_SANITIZED)
#include <valgrind/callgrind.h>
#define HOLDOUT_CALLGRIND 1
#else
#define HOLDOUT_CALLGRIND 0
#endif

extern char** environ;

namespace instruction_counts {

constexpr const char* kFlag = "--instructions";

// True in the copy started under callgrind: the caller runs its workloads through Measure and
// returns from main.
inline bool Counting(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], kFlag) == 0) return true;
  return false;
}

// Runs work between a reset and a dump of the counters named name (in the counting copy).
template <class Work>
void Measure(const char* name, Work work) {
#if HOLDOUT_CALLGRIND
  CALLGRIND_ZERO_STATS;
  work();
  CALLGRIND_DUMP_STATS_AT(name);
#else
  (void)name;
  work();
#endif
}

// Starts this program under callgrind and gives the instructions of each named dump; empty when
// that could not be done.
inline std::map<std::string, uint64_t> Collect() {
  std::map<std::string, uint64_t> counts;
#if HOLDOUT_CALLGRIND
  char pattern[] = "/tmp/holdout-callgrind-XXXXXX";
  if (!mkdtemp(pattern)) return counts;
  const std::filesystem::path folder = pattern;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {"valgrind", "--tool=callgrind", "--quiet",
                                   "--callgrind-out-file=" + (folder / "out").string(), self, kFlag};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  if (posix_spawnp(&pid, "valgrind", nullptr, nullptr, argv.data(), environ) == 0 && waitpid(pid, &status, 0) == pid &&
      WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(entry.path());
      std::string line, name;
      uint64_t total = 0;
      const std::string trigger = "desc: Trigger: Client Request: ";
      while (std::getline(in, line)) {
        if (line.rfind(trigger, 0) == 0) name = line.substr(trigger.size());
        if (line.rfind("summary: ", 0) == 0) total = std::strtoull(line.c_str() + 9, nullptr, 10);
      }
      if (!name.empty() && total > 0) counts[name] = total;
    }
  }
  std::filesystem::remove_all(folder);
#endif
  return counts;
}

// Prints the instructions per item of the workloads named engine and anchor (each ran over items
// items) and their ratio, as a note under a benchmark's ratio; nothing when either was not
// counted.
inline void PrintPerItem(const std::map<std::string, uint64_t>& counts, const char* item, const char* engine,
                         const char* anchor, int items) {
  if (!counts.count(engine) || !counts.count(anchor)) return;
  const double e = double(counts.at(engine)), a = double(counts.at(anchor));
  std::printf("  callgrind, instructions per %s: %s %.1f, %s %.1f (%.2fx)\n", item, engine, e / items, anchor,
              a / items, e / a);
}

}  // namespace instruction_counts
