// A Python program the test starts (the system's interpreter when there is one: a version
// manager's shim costs a third of a second a start) that prints the port it listens on as its
// first line: a server on 127.0.0.1 for the HTTP tests.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

// Its process and, through port, the number of its first line (0 when none came in 5 s).
inline pid_t StartPythonServer(const char* script, const std::vector<std::string>& args, int* port) {
  *port = 0;
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    std::vector<std::string> argv{"python3", "-u", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    execvp(python, pointers.data());
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c;
  pollfd p{out[0], POLLIN, 0};
  while (poll(&p, 1, 5000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  *port = std::atoi(line.c_str());
  return pid;
}
