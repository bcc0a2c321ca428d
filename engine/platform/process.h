// Running other programs and opening documents and web addresses. Every start goes through one
// launcher: posix_spawnp with an argument vector, never a shell, so no text the game passes is
// ever read as shell syntax. Children are waited for or reaped.
#pragma once

#include <functional>
#include <string>
#include <vector>

// What one start asks for: the argument vector (argv[0] is the program, searched on PATH when it
// holds no "/"), the folder it runs in (empty: the current directory) and whether the caller
// waits for the end.
struct ProcessLaunch {
  std::vector<std::string> argv;
  std::string folder;
  bool wait = false;
};

// Starts the program. With wait it returns once the child has ended, pumping the window messages
// every 50 ms meanwhile; without, the child is reaped in the background when it ends. False when
// the program could not be started (not found, not executable, no such folder).
bool Process_Launch(const ProcessLaunch& launch);

// Runs the program to its end with its standard output read into output (at most limit bytes
// kept), pumping the window messages meanwhile. False when it could not be started; otherwise
// its exit status (-1 when a signal ended it).
bool Process_Run(const ProcessLaunch& launch, std::string* output, size_t limit, int* exitStatus);

// The path of an executable the shell would run for a name without a "/": the first one of that
// name on PATH; empty when there is none.
std::string Process_FindOnPath(const std::string& name);

// Splits an argument text the way Windows programs split their command line: blanks and tabs
// separate arguments, double quotes group, "" inside quotes is one quote, and backslashes are
// literal except before a quote (2n backslashes and a quote: n backslashes and a grouping quote;
// 2n + 1: n backslashes and a literal quote).
std::vector<std::string> Process_SplitArguments(const char* text);

// execute_program: the program with its argument text split as above, in folder; waits when
// asked. False when it could not be started.
bool ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait);
// execute_shell: an executable file (the path, or the name found on PATH) runs with its
// arguments; anything else (a document, an address) is handed to xdg-open as one argument.
bool ExecuteShell(const char* program, const char* arguments, const char* folder);

// The address as it is opened: backslashes become slashes and runs of slashes shrink to one,
// except that "//" right after a ":" stays (so ":///" becomes "://").
std::string OpenURL_Normalise(const char* address);
// Opens the normalised address with xdg-open (the address one argument). 0 on success; on
// failure logs "OpenURL: ShellExecute failed.", reports "Could not launch openUrl" and gives 1.
int OpenURL(const char* address);

// Test seam: while a recorder is set, launches are handed to it instead of being spawned, and
// its answer is the launch's success.
using ProcessRecorder = std::function<bool(const ProcessLaunch&)>;
void Process_SetRecorder(ProcessRecorder recorder);
