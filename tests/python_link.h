// A Python program the test starts on pipes of its own and drives one command line at a time, its
// answers coming back a line each; shared by the suites whose peer is written in Python.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

class PythonLink {
 public:
  PythonLink(const char* script, const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    std::vector<std::string> argv{"python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    // The system's interpreter when there is one: a version manager's shim costs a third of a
    // second a start.
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execvp(python, pointers.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~PythonLink() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  PythonLink(const PythonLink&) = delete;
  PythonLink& operator=(const PythonLink&) = delete;

  // Hands the program a command line; false when the line was not written whole.
  bool Send(const std::string& command) {
    const std::string line = command + "\n";
    return write(to_, line.data(), line.size()) == ssize_t(line.size());
  }
  // The next answer line, running wait between looks (the engine's side keeps working meanwhile);
  // gone when the program closed its side, "timeout" after 10 s.
  std::string Receive(const std::function<void()>& wait, const char* gone) {
    for (int i = 0; i < 10000; ++i) {
      const size_t newline = pending_.find('\n');
      if (newline != std::string::npos) {
        std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        return line;
      }
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, 1) > 0) {
        char chunk[65536];
        const ssize_t n = read(from_, chunk, sizeof chunk);
        if (n <= 0) return gone;
        pending_.append(chunk, size_t(n));
        continue;
      }
      if (wait) wait();
    }
    return "timeout";
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string pending_;
};
