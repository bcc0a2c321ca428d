// Running other programs and opening documents and addresses through one launcher.
#include "engine/platform/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/core/console.h"
#include "engine/core/runtime_error.h"
#include "engine/world/runner.h"

extern char** environ;

namespace {

constexpr auto kWaitPumpInterval = std::chrono::milliseconds(50);

// Module state: the test seam.
ProcessRecorder g_recorder;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The path of an executable the shell would run for the name: the name itself (against the
// folder) when it holds a "/" or is an executable in the folder, else the first executable of
// that name on PATH. Empty when there is none.
std::string FindExecutable(const std::string& name, const std::string& folder) {
  if (name.empty()) return std::string();
  const std::string inFolder = name[0] == '/' || folder.empty() ? name : folder + "/" + name;
  if (name.find('/') != std::string::npos) return IsExecutableFile(inFolder) ? name : std::string();
  if (IsExecutableFile(inFolder)) return "./" + name;  // spawnp would not look in the folder
  const char* path = std::getenv("PATH");
  if (!path) return std::string();
  const std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : std::string(".");
    if (IsExecutableFile(dir + "/" + name)) return name;
    start = end + 1;
  }
  return std::string();
}

void WaitPumping(pid_t child) {
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(child, &status, WNOHANG);
    if (r == child || (r < 0 && errno != EINTR)) return;
    ProcessMessages();
    std::this_thread::sleep_for(kWaitPumpInterval);
  }
}

// A child nobody waits for is collected as soon as it ends, so it never lingers as a zombie.
void ReapInBackground(pid_t child) {
  std::thread([child] {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

bool Spawn(const ProcessLaunch& launch) {
  if (launch.argv.empty() || launch.argv[0].empty()) return false;
  std::vector<char*> argv;
  argv.reserve(launch.argv.size() + 1);
  for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The child gets the standard streams and nothing else of ours.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!launch.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.folder.c_str());
  pid_t child = -1;
  const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  if (launch.wait) WaitPumping(child);
  else ReapInBackground(child);
  return true;
}

}  // namespace

bool Process_Launch(const ProcessLaunch& launch) {
  if (g_recorder) return g_recorder(launch);
  return Spawn(launch);
}

void Process_SetRecorder(ProcessRecorder recorder) { g_recorder = std::move(recorder); }

std::vector<std::string> Process_SplitArguments(const char* text) {
  std::vector<std::string> out;
  if (!text) return out;
  const char* p = text;
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (!*p) return out;
    std::string argument;
    bool quoted = false;
    while (*p && (quoted || !IsBlank(*p))) {
      if (*p == '\\') {
        size_t backslashes = 0;
        while (*p == '\\') {
          ++backslashes;
          ++p;
        }
        if (*p == '"') {
          argument.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            argument += '"';
            ++p;
          }
        } else {
          argument.append(backslashes, '\\');
        }
      } else if (*p == '"') {
        ++p;
        if (quoted && *p == '"') {  // "" inside quotes: one literal quote
          argument += '"';
          ++p;
        } else {
          quoted = !quoted;
        }
      } else {
        argument += *p++;
      }
    }
    out.push_back(std::move(argument));
  }
}

bool ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait) {
  if (!program || !*program) return false;
  ProcessLaunch launch;
  launch.argv.push_back(program);
  for (std::string& a : Process_SplitArguments(arguments)) launch.argv.push_back(std::move(a));
  launch.folder = folder ? folder : "";
  launch.wait = wait;
  return Process_Launch(launch);
}

bool ExecuteShell(const char* program, const char* arguments, const char* folder) {
  if (!program || !*program) return false;
  ProcessLaunch launch;
  launch.folder = folder ? folder : "";
  const std::string executable = FindExecutable(program, launch.folder);
  if (!executable.empty()) {
    launch.argv.push_back(executable);
    for (std::string& a : Process_SplitArguments(arguments)) launch.argv.push_back(std::move(a));
  } else {
    launch.argv = {"xdg-open", program};
  }
  return Process_Launch(launch);
}

std::string OpenURL_Normalise(const char* address) {
  std::string s = address ? address : "";
  for (char& c : s)
    if (c == '\\') c = '/';
  size_t at = 0;
  while ((at = s.find("//", at)) != std::string::npos) {
    if (at > 0 && s[at - 1] == ':') {
      ++at;  // "//" after a scheme's colon stays
      continue;
    }
    s.erase(at, 1);  // look again at the same place: a run shrinks to one
  }
  return s;
}

int OpenURL(const char* address) {
  ProcessLaunch launch;
  launch.argv = {"xdg-open", OpenURL_Normalise(address)};
  if (Process_Launch(launch)) return 0;
  RunnerConsole.Output("OpenURL: ShellExecute failed.");
  ReportError("Could not launch openUrl", false);
  return 1;
}
