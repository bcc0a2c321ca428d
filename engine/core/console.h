// The consoles: printf-like output to standard output, the remote debugger and the log files
// named on the command line, and the growing text stream in which error reports are assembled.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

struct tagIConsole {
  virtual ~tagIConsole() = default;
  virtual bool Query(int a, int b) = 0;
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole : public tagIConsole {
 public:
  explicit constexpr TConsole(bool debugOutput) : debugOutput_(debugOutput) {}
  bool Query(int, int) override { return true; }
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  void OutputV(const char* format, va_list args);
  bool IsDebugOutput() const { return debugOutput_; }

 private:
  bool debugOutput_;
};

class TErrStreamConsole : public tagIConsole {
 public:
  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

  bool Query(int, int) override { return true; }
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  const char* Text() const { return text_; }
  int32_t Capacity() const { return capacity_; }

 private:
  int32_t capacity_;
  char* text_;
};

// The runner's own log (debug-output flag set) and the game-visible messages.
extern TConsole RunnerConsole;
extern TConsole OutputConsole;

// Console settings taken from the command line.
struct ConsoleSettings {
  bool silenceStdout = false;  // "-headless"
  std::string outputFile;      // "-output"
  std::string debugOutputFile; // "-debugoutput"
};
ConsoleSettings& Console_Settings();
void Console_Reset();
