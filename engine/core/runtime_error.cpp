// Runtime errors: format, report on the output console, then end the run.
#include "engine/core/runtime_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/console.h"
#include "engine/world/world_services.h"

namespace {

constexpr size_t kMessageSize = 1024;

std::string g_lastCaught;
int g_caughtCount = 0;
const char* g_builtinName = "";

}  // namespace

bool CatchErrors = false;
bool ErrorPending = false;

void RuntimeError(const char* format, ...) {
  char message[kMessageSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);

  if (CatchErrors) {
    ErrorPending = true;
    g_lastCaught = message;
    ++g_caughtCount;
    return;
  }

  OutputConsole.Output("ERROR!!! :: %s\n", message);
  if (WorldService().ChainedRun()) {
    WorldService().Game_End();
    return;
  }
  std::exit(1);
}

const char* RuntimeError_LastCaught() { return g_lastCaught.c_str(); }
int RuntimeError_CaughtCount() { return g_caughtCount; }

const char* RuntimeError_BuiltinName() { return g_builtinName; }
void RuntimeError_SetBuiltinName(const char* name) { g_builtinName = name ? name : ""; }

void RuntimeError_Reset() {
  CatchErrors = false;
  ErrorPending = false;
  g_lastCaught.clear();
  g_caughtCount = 0;
  g_builtinName = "";
}
