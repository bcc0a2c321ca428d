// Runs the built program as a user would (an argument vector, no shell) and collects what it
// prints. A game that loads runs until it is stopped, so a run can end as soon as a given line
// has been printed: the program is then stopped and the result is kStopped.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

constexpr int kStopped = -2;

// The bare runner: engine tests run their own data files with "-game".
inline std::string HoldoutBinary() {
  const char* dir = std::getenv("HOLDOUT_BINARY_DIR");
  return std::string(dir ? dir : HOLDOUT_TEST_BINARY_DIR) + "/app/holdout_runner";
}

// Runs program with args; returns its exit code, kStopped when stopAt was printed (the program is
// then ended), or -1 when it crashed or ran past the time limit.
inline int RunUntil(const std::string& program, const std::vector<std::string>& args, const std::string& stopAt,
                    std::string* output, int seconds = 60) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool stopped = false, late = false;
  char buffer[4096];
  for (;;) {
    if (!stopAt.empty() && output->find(stopAt) != std::string::npos) {
      kill(pid, SIGKILL);
      stopped = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      late = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output->append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (stopped) return kStopped;
  if (late) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
