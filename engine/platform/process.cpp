// Running other programs and opening documents and addresses through one launcher.
#include "engine/platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// The first executable of that name in the folders of PATH, as a path; empty when there is none.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path || name.empty()) return std::string();
  const std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : std::string(".");
    if (IsExecutableFile(dir + "/" + name)) return dir + "/" + name;
    start = end + 1;
  }
  return std::string();
}

// The path of an executable the shell would run for the name: the name itself (against the
// folder) when it holds a "/" or is an executable in the folder, else the first executable of
// that name on PATH. Empty when there is none.
std::string FindExecutable(const std::string& name, const std::string& folder) {
  if (name.empty()) return std::string();
  const std::string inFolder = name[0] == '/' || folder.empty() ? name : folder + "/" + name;
  if (name.find('/') != std::string::npos) return IsExecutableFile(inFolder) ? name : std::string();
  if (IsExecutableFile(inFolder)) return "./" + name;  // spawnp would not look in the folder
  return FindOnPath(name).empty() ? std::string() : name;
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

// Starts the child; its standard output goes to outputFd when that is not -1. The child gets the
// standard streams and nothing else of ours.
bool StartChild(const ProcessLaunch& launch, int outputFd, pid_t* child) {
  if (launch.argv.empty() || launch.argv[0].empty()) return false;
  std::vector<char*> argv;
  argv.reserve(launch.argv.size() + 1);
  for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (outputFd >= 0) posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!launch.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.folder.c_str());
  const int error = posix_spawnp(child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0;
}

bool Spawn(const ProcessLaunch& launch) {
  pid_t child = -1;
  if (!StartChild(launch, -1, &child)) return false;
  if (launch.wait) WaitPumping(child);
  else ReapInBackground(child);
  return true;
}

// Appends what the pipe holds now to output (past limit it is read and dropped); false at its end.
bool Drain(int fd, std::string* output, size_t limit) {
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      const size_t room = limit > output->size() ? limit - output->size() : 0;
      output->append(block, std::min(size_t(n), room));
      continue;
    }
    if (n == 0) return false;
    return errno == EINTR || errno == EAGAIN;
  }
}

}  // namespace

bool Process_Launch(const ProcessLaunch& launch) {
  if (g_recorder) return g_recorder(launch);
  return Spawn(launch);
}

void Process_SetRecorder(ProcessRecorder recorder) { g_recorder = std::move(recorder); }

bool Process_Run(const ProcessLaunch& launch, std::string* output, size_t limit, int* exitStatus) {
  output->clear();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t child = -1;
  const bool started = StartChild(launch, fds[1], &child);
  ::close(fds[1]);
  if (!started) {
    ::close(fds[0]);
    return false;
  }
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  // Read while it runs (a full pipe would stop it), pumping the window between reads.
  bool open = true;
  int status = 0;
  for (;;) {
    if (open) open = Drain(fds[0], output, limit);
    const pid_t r = ::waitpid(child, &status, WNOHANG);
    if (r == child || (r < 0 && errno != EINTR)) break;
    ProcessMessages();
    pollfd wait{fds[0], POLLIN, 0};
    ::poll(open ? &wait : nullptr, open ? 1 : 0, int(kWaitPumpInterval.count()));
  }
  // What it wrote just before its end (a grandchild holding the pipe open is not waited for).
  if (open) {
    pollfd rest{fds[0], POLLIN, 0};
    while (::poll(&rest, 1, 0) > 0 && Drain(fds[0], output, limit)) {
    }
  }
  ::close(fds[0]);
  *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

std::string Process_FindOnPath(const std::string& name) {
  return name.find('/') == std::string::npos ? FindOnPath(name) : std::string();
}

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
