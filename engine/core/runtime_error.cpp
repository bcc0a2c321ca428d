// Runtime errors: the error report with the trace stack, the error dialog, the error flags and
// the end of the run.
#include "engine/core/runtime_error.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/core/console.h"
#include "engine/core/seams/debugger_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/value.h"

namespace {

// Turns a formatted error message into either a caught error or a reported one that ends the run.
// RuntimeError and VMRuntimeError both go through Raise: with CatchErrors set it stores the text,
// sets ErrorPending and returns, otherwise ReportError builds the report and ShowError displays
// and logs it. A fatal error sets ErrorAborting, which stays set until RuntimeError_Reset and
// silences later reports. Control can therefore come back to the code that raised the error, which
// has to be ready to go on from there.
constexpr size_t kMessageSize = 1024;
constexpr size_t kReportMessageSize = 32768;
constexpr int kEventShader = -1;
constexpr int kEventTimelineMoment = 100000;
constexpr int kRoomRequestAbort = -400;
constexpr const char* kNumberSignLine =
    "############################################################################################\n";
constexpr const char* kMinusSignLine =
    "--------------------------------------------------------------------------------------------\n";

// Module state ---------------------------------------------------------------
std::string g_lastCaught;
int g_caughtCount = 0;
// Null until an interpreter registers itself; reports then carry no line about the running code.
InterpretedCodeQuery g_interpreted = nullptr;
// The dialog's record: the text it shows and whether Ignore is offered.
struct DialogRecord {
  std::string text;
  bool mayIgnore = false;
} g_dialog;

// Steps 1 to 4 of every runtime error; returns when the error was caught or the run is chained.
void Raise(int exitCode, void (*stop)(void*), void* context, const char* format, va_list args) {
  // Longer messages are cut to 1023 characters.
  char message[kMessageSize];
  std::vsnprintf(message, sizeof message, format, args);
  // A caught error is neither shown nor logged. The stop callback runs on this path alone, after
  // the pending flag and the text are in place, so it can read both.
  if (CatchErrors) {
    ErrorPending = true;
    g_lastCaught = message;
    ++g_caughtCount;
    if (stop) stop(context);
    return;
  }
  ReportError(message, true);
  // A chained run ends its game but keeps the process, so Raise returns here too instead of
  // exiting.
  if (ChainedRun) {
    WorldService().Game_End();
    return;
  }
  WorldService().FreeBeforeExit();
  std::exit(exitCode);
}

bool StartsWith(const char* text, const char* prefix, size_t n) { return std::strncmp(text, prefix, n) == 0; }

// The decimal number that ends a name ("rwl_Object_obj_a_Step_2" gives 2); -1 when none.
int TrailingNumber(const char* name) {
  // Walks back over the digits at the end and stops at the start of the name at the latest:
  // "Step_12" gives 12, "Step" and an empty name give -1.
  const char* end = name + std::strlen(name);
  const char* p = end;
  while (p > name && p[-1] >= '0' && p[-1] <= '9') --p;
  return p == end ? -1 : std::atoi(p);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The first vsnprintf only measures and uses up its argument list, so it gets a copy and the
  // second pass reads the original. A negative result leaves an empty string.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  va_end(args);
  return out;
}

}  // namespace

bool CatchErrors = false;
bool ErrorPending = false;
bool ErrorAborting = false;
bool ErrorSeen = false;
bool ShowErrorDialogs = true;
bool AbortOnAllErrors = false;
bool ChainedRun = false;
RefString* LastErrorText = nullptr;
StackTraceRecord* TraceStackHead = nullptr;
const char* RuntimeErrorBuiltinName = "";

// Goes to the record's own predecessor whatever stands on top, so popping an outer record also
// drops those pushed after it.
void StackTraceRecord::Pop(StackTraceRecord* record) { TraceStackHead = record->previous; }

void RuntimeError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Raise(kRuntimeErrorExitCode, nullptr, nullptr, format, args);
  va_end(args);
}

void VMRuntimeError(void (*stop)(void*), void* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Raise(kInterpreterErrorExitCode, stop, context, format, args);
  va_end(args);
}

std::string ErrorReport_Build(const char* message, bool fatal) {
  WorldServices& world = WorldService();
  const char* prefix = fatal ? "FATAL " : "";

  // The world's count starts at 0 and is shown from 1. A number at the end of an interpreted
  // object event's name replaces it as it stands: "rwl_Object_obj_a_Step_2" reports action 2, not
  // 3.
  int action = world.CurrentActionNumber() + 1;
  InterpretedCodeInfo code{};
  const bool interpreted = g_interpreted && g_interpreted(&code);
  if (interpreted && code.hasDebugInfo && code.name && StartsWith(code.name, "rwl_Object_", 10)) {
    const int number = TrailingNumber(code.name);
    if (number >= 0) action = number;
  }

  // Composed apart from the report, which appends it after the closing number-sign line.
  TErrStreamConsole trace;
  trace.Output("%s", kMinusSignLine);
  for (const StackTraceRecord* r = TraceStackHead; r; r = r->previous) {
    // A negative line means that none is known, so only the name is printed.
    if (r->line < 0)
      trace.Output("called from - %s\n", r->name ? r->name : "");
    else
      trace.Output("called from - %s (line %d)\n", r->name ? r->name : "", r->line);
  }

  const int type = world.CurrentEventType();
  const int sub = world.CurrentEventNumber();
  std::string text;
  if (type == kEventShader) {
    text = Format("%s%s\n\n\n%s\n",
                  world.CurrentShaderIsFragment() ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                                  : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                  world.CurrentShaderName(), message);
  } else if (type == kEventTimelineMoment) {
    text = Format("%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix, action, sub,
                  world.TimeLine_GetName(world.CurrentEventObject()), message);
  } else {
    // The event description lives in a buffer that the object name may reuse: copy it first.
    const std::string event = world.Event_Describe(type, sub);
    text = Format("%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix, action, event.c_str(),
                  world.Object_GetName(world.CurrentEventObject()), message);
  }
  // The cut comes before the framing, code line and trace are added, so a very long message can't
  // push them out of the report.
  if (text.size() > kReportMessageSize - 1) text.resize(kReportMessageSize - 1);

  TErrStreamConsole report;
  report.Output("%s", kNumberSignLine);
  report.Output("%s\n", text.c_str());
  if (interpreted) {
    if (code.hasDebugInfo)
      report.Output(" at %s (line %d) - %s\n", code.name ? code.name : "", code.line, code.sourceLine ? code.sourceLine : "");
    else
      report.Output("at %s\n", code.name ? code.name : "");
  }
  report.Output("%s", kNumberSignLine);
  report.Output("%s", trace.Text());
  return report.Text();
}

void ReportError(const char* message, bool fatal) {
  const std::string report = ErrorReport_Build(message ? message : "", fatal);
  // Errors raised while the run is already ending are not shown, so the shutdown can't open one
  // dialog after another.
  if (!ErrorAborting) ShowError(report.c_str(), fatal);
}

void ShowError(const char* text, bool fatal) {
  if (ErrorAborting) return;
  // Raised to fatal before the dialog opens, so Ignore is not offered.
  if (AbortOnAllErrors) fatal = true;
  if (!WorldService().Headless()) {
    RenderService().GR_D3D_LeaveFullscreen();
    if (ShowErrorDialogs) {
      if (fatal) {
        ErrorDialog_Run(text, false);
      } else if (ErrorDialog_Run(text, true)) {
        fatal = true;
      }
    }
  }
  PlatformService().IO_Clear();
  // The global holds one reference; the former text is released before its pointer is overwritten.
  if (LastErrorText) LastErrorText->Release();
  LastErrorText = new RefString(text);
  if (!CatchErrors) OutputConsole.Output("ERROR!!! :: %s\n", text);
  ErrorSeen = true;
  if (fatal) {
    // Set only after this error has been shown and logged, since ShowError returns at its top once
    // the flag is on. The room request and the quit message just ask for the end; the function
    // itself returns.
    ErrorAborting = true;
    WorldService().SetRoomRequest(kRoomRequestAbort);
    WorldService().PostQuitToMainWindow();
  }
}

// Normalises line breaks for the dialog: "a\nb" and "a\r\nb" both come out with one "\r\n". A tab
// becomes seven spaces, and null text gives the ruled line alone.
std::string ErrorDialog_Text(const char* text) {
  std::string out = "\r\n" + std::string(43, '_') + "\r\n";
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '\r' || *p == '\n') {
      out += "\r\n";
      if (p[1] == '\r' || p[1] == '\n') ++p;  // the second character of the same break
    } else if (*p == '\t') {
      out += "       ";
    } else {
      out += *p;
    }
  }
  return out;
}

bool ErrorDialog_Run(const char* text, bool mayIgnore) {
  RenderService().GR_D3D_LeaveFullscreen();
  g_dialog.text = ErrorDialog_Text(text);
  g_dialog.mayIgnore = mayIgnore;
  DebuggerServices& online = DebuggerService();
  // A connected debugger takes the place of the dialog. The text is held in g_dialog during the
  // wait and withdrawn afterwards; false lets a non-fatal error continue.
  if (online.Debug_IsConnected()) {
    online.Debug_SetPendingError(g_dialog.text.c_str());
    online.Debug_WaitWhilePaused();
    online.Debug_SetPendingError(nullptr);
    return false;
  }
  // Let the window settle (leaving full screen) before the modal dialog takes over.
  for (int i = 0; i < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    WorldService().ProcessMessages();
  }
  // Only the answer 1 counts as ending the run.
  return PlatformService().ShowErrorDialog(g_dialog.text.c_str(), mayIgnore) == 1;
}

void RuntimeError_SetInterpretedCodeQuery(InterpretedCodeQuery query) { g_interpreted = query; }

const char* RuntimeError_LastCaught() { return g_lastCaught.c_str(); }
int RuntimeError_CaughtCount() { return g_caughtCount; }
// Changes the text alone; the count of caught errors stays.
void RuntimeError_ReplaceLastCaught(const char* text) { g_lastCaught = text ? text : ""; }

void RuntimeError_Reset() {
  CatchErrors = false;
  ErrorPending = false;
  ErrorAborting = false;
  ErrorSeen = false;
  ShowErrorDialogs = true;
  AbortOnAllErrors = false;
  ChainedRun = false;
  if (LastErrorText) LastErrorText->Release();
  LastErrorText = nullptr;
  // The trace records are only forgotten, not freed, whereas LastErrorText is owned here and
  // released first.
  TraceStackHead = nullptr;
  g_interpreted = nullptr;
  g_dialog = DialogRecord{};
  g_lastCaught.clear();
  g_caughtCount = 0;
  RuntimeErrorBuiltinName = "";
}
