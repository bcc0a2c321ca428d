// Runtime errors raised by game code and built-ins: the error report (message, the event it
// happened in, the trace stack of running compiled functions), the error dialog, the error flags
// and the end of the run. While errors are being caught only a flag is raised.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

struct RefString;

// Exit codes of a run ended by an error of compiled code and of the interpreter.
constexpr int kRuntimeErrorExitCode = 1;
constexpr int kInterpreterErrorExitCode = -1;

// Formats the message (at most 1023 bytes) and reports it as fatal. Returns only in a chained
// run (after asking for the end of the game) or while errors are being caught.
void RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The interpreter's variant: while catching, stop(context) makes the running code stop; an
// uncaught error ends the process with kInterpreterErrorExitCode.
void VMRuntimeError(void (*stop)(void* context), void* context, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Builds the report of message and hands it to ShowError (unless the run is already aborting).
void ReportError(const char* message, bool fatal);
// The report text ReportError would show for message (the event, the trace stack).
std::string ErrorReport_Build(const char* message, bool fatal);
// Shows a report: the dialog (not headless, dialogs on), the output console, the error flags;
// a fatal one ends the game through the room request -400.
void ShowError(const char* text, bool fatal);
// Runs the error dialog over text; true when the user chose Abort.
bool ErrorDialog_Run(const char* text, bool mayIgnore);
// The text as the dialog's edit control shows it: a rule line first, every line break (a CR or
// LF and one more directly after it) as CR LF, tabs as seven blanks.
std::string ErrorDialog_Text(const char* text);

// Error state.
extern bool CatchErrors;       // errors are caught (the debugger evaluating an expression)
extern bool ErrorPending;      // an error was raised while catching
extern bool ErrorAborting;     // a fatal report was shown; no further report is shown
extern bool ErrorSeen;         // error_occurred
extern bool ShowErrorDialogs;  // cleared by "-noerrors"
extern bool AbortOnAllErrors;  // every report is fatal (game option)
extern bool ChainedRun;        // started by another game with an exit target
extern RefString* LastErrorText;  // error_last; null before the first report

// The trace stack: every compiled function keeps a record in its frame while it runs.
struct StackTraceRecord {
  StackTraceRecord* previous;
  const char* name;
  int32_t line;  // negative when there is none

  static void Pop(StackTraceRecord* record);
};
extern StackTraceRecord* TraceStackHead;

// Pushes a record on construction, pops it on every exit.
class StackTraceScope {
 public:
  explicit StackTraceScope(const char* name) : record_{TraceStackHead, name, -1} { TraceStackHead = &record_; }
  ~StackTraceScope() { StackTraceRecord::Pop(&record_); }
  StackTraceScope(const StackTraceScope&) = delete;
  StackTraceScope& operator=(const StackTraceScope&) = delete;
  // The source line of the statement about to run.
  void Line(int32_t line) { record_.line = line; }

 private:
  StackTraceRecord record_;
};

// What the interpreter says about the code it runs, for the report; false when none runs.
struct InterpretedCodeInfo {
  const char* name;
  int32_t line;
  const char* sourceLine;
  bool hasDebugInfo;
};
using InterpretedCodeQuery = bool (*)(InterpretedCodeInfo* out);
void RuntimeError_SetInterpretedCodeQuery(InterpretedCodeQuery query);

// The message of the last error raised while catching ("" when none), and how many were raised.
const char* RuntimeError_LastCaught();
int RuntimeError_CaughtCount();
// Replaces the message of the last error raised while catching (a caller that adds where it
// happened).
void RuntimeError_ReplaceLastCaught(const char* text);

// The name of the built-in being called, for the argument and conversion messages; the built-in
// table keeps it current (in line: every call sets it). Never null ("" outside any built-in).
extern const char* RuntimeErrorBuiltinName;
inline const char* RuntimeError_BuiltinName() { return RuntimeErrorBuiltinName; }
inline void RuntimeError_SetBuiltinName(const char* name) { RuntimeErrorBuiltinName = name ? name : ""; }

// Test hook: every flag and record back to its start state.
void RuntimeError_Reset();
