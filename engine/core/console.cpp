// The consoles: every message goes to standard output (unless silenced), to the remote debugger
// when it is connected, and to its log file, opened and closed once per message.
#include "engine/core/console.h"

#include <cstdio>

#include "engine/core/memory_manager.h"
#include "engine/core/seams/debugger_services.h"

namespace {

// Sizes the stack buffer in OutputV, terminator included, so the debugger and the log files get at
// most 4095 characters of a message. Standard output is formatted directly and has no such limit.
constexpr size_t kConsoleMessageSize = 4096;
constexpr size_t kStreamMessageSize = 16384;
constexpr int32_t kStreamInitialCapacity = 102400;

ConsoleSettings g_settings;

}  // namespace

TConsole RunnerConsole(true);
TConsole OutputConsole(false);

ConsoleSettings& Console_Settings() { return g_settings; }
void Console_Reset() { g_settings = ConsoleSettings{}; }

void TConsole::Output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  OutputV(format, args);
  va_end(args);
}

void TConsole::OutputV(const char* format, va_list args) {
  if (!format) return;
  // The arguments are walked twice, by vprintf and then by vsnprintf. A va_list cannot be reused
  // after the first walk, so printing works on a copy.
  va_list forPrint;
  va_copy(forPrint, args);
  if (!g_settings.silenceStdout) std::vprintf(format, forPrint);
  va_end(forPrint);

  char message[kConsoleMessageSize];
  std::vsnprintf(message, sizeof message, format, args);

  if (DebuggerService().Debug_IsConnected()) DebuggerService().Debug_AppendOutput(message);

  const std::string& file = debugOutput_ ? g_settings.debugOutputFile : g_settings.outputFile;
  if (!file.empty()) {
    // Append mode creates a missing file and keeps earlier messages. A file that cannot be opened
    // is skipped silently.
    if (FILE* f = std::fopen(file.c_str(), "a+")) {
      std::fputs(message, f);
      std::fclose(f);
    }
  }
  std::fflush(stdout);
}

TErrStreamConsole::TErrStreamConsole()
    : capacity_(kStreamInitialCapacity),
      text_(static_cast<char*>(MemoryManager::Alloc(kStreamInitialCapacity, "VM_Exec", 167, true))) {}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager::Free(text_); }

void TErrStreamConsole::Output(const char* format, ...) {
  if (!format) return;
  char message[kStreamMessageSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);

  const int32_t added = static_cast<int32_t>(std::char_traits<char>::length(message));
  const int32_t used = static_cast<int32_t>(std::char_traits<char>::length(text_));
  // With 102000 characters used and 500 added, 102502 reaches the capacity of 102400, so the
  // buffer grows to 500 + 102400 + 1024 = 103924.
  if (added + used + 2 >= capacity_) {
    capacity_ = added + capacity_ + 1024;
    text_ = static_cast<char*>(MemoryManager::ReAlloc(text_, static_cast<size_t>(capacity_), "VM_Exec", 182));
  }
  // Writing starts on the old terminator, and the extra character copied is the new one.
  std::char_traits<char>::copy(text_ + used, message, static_cast<size_t>(added) + 1);
}
