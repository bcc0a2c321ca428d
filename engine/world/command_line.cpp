// The command line tokenizer and switches.
#include "engine/world/command_line.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/physics_services.h"
#include "engine/online/net_socket.h"

namespace {

// Splits command line text into tokens, keeps a capped list of them for the game to read back, and
// turns switches into fields of one shared settings object. Text goes through ReadToken into a
// single static buffer, is copied from there into a token vector, and ParseCommandLineTokens then
// fills the parameter list and applies the switches. Tokens that are already split enter at that
// last step. Settings, buffer and list are module-wide state without locking, so each parse
// replaces the previous parameter list unless the text is null.
RunnerSettings g_settings;
char g_token[kTokenBufferSize];
std::vector<std::string> g_parameters;

// Zero is excluded, so loops that skip separators stop at the terminator. The unsigned parameter
// keeps bytes above 127 from counting as negative; they are ordinary token characters.
bool IsSeparator(unsigned char c) { return c >= 1 && c <= 32; }

// The text of a "rwplayer:" or "rwplayer://" token, without a final "/".
std::string LaunchArgumentsOf(const char* token) {
  const char* rest = token + std::strlen("rwplayer:");
  if (std::strncmp(rest, "//", 2) == 0) rest += 2;
  std::string text = rest;
  if (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}


// Reads one token into the token buffer; returns where it ended. Adds nothing to the list.
// found tells whether a token (possibly an empty quoted one) was read.
size_t ReadToken(size_t pos, const char* text, bool* found) {
  g_token[0] = 0;
  *found = false;
  if (!text || text[pos] == 0) return pos;
  while (IsSeparator(static_cast<unsigned char>(text[pos]))) ++pos;
  // Only separators were left, so found stays false; this is how callers tell trailing blanks from
  // an empty quoted token.
  if (text[pos] == 0) return pos;
  *found = true;

  size_t length = 0;
  bool quoted = false;
  for (; text[pos] != 0; ++pos) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    // Quotes are dropped and only toggle the mode, even in mid-token: a"b c"d reads as the one
    // token ab cd. An unclosed quote runs to the end of the text.
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsSeparator(c)) break;
    // Characters past 4095 are dropped, but the scan goes on to the token's real end, so the rest
    // is not read as another token.
    if (length < kTokenBufferSize - 1) g_token[length++] = static_cast<char>(c);
  }
  g_token[length] = 0;
  return pos;
}

// Entries past the first 100 are dropped here, while ApplySwitches still sees the whole token
// list.
void AddParameter(const std::string& token) {
  if (static_cast<int>(g_parameters.size()) < kMaxParameters)
    g_parameters.push_back(token.substr(0, kTokenBufferSize - 1));
}

// Fields not listed here keep their values from an earlier parse. The overlay flags become 0, not
// the 2 a fresh RunnerSettings starts with.
void ResetPerRunSettings() {
  RunnerSettings& s = g_settings;
  s.extensionsEnabled = true;
  s.recordInput = false;
  s.playbackInput = false;
  s.codeExecutionEnabled = true;
  s.audioEnabled = true;
  s.windowedOnly = false;
  s.debugOverlayFlags = 0;
}

// Applies every switch of the token list; a switch's argument is the token after it.
void ApplySwitches(const std::vector<std::string>& tokens) {
  RunnerSettings& s = g_settings;
  size_t i = 0;
  // Takes the next token whatever it looks like, so "-game -trace" names a file "-trace" and sets
  // no trace. With no token left it returns an empty string and moves i to the end, which finishes
  // the loop.
  auto argument = [&]() -> std::string { return i + 1 < tokens.size() ? tokens[++i] : (i = tokens.size(), std::string()); };
  for (; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    if (token == "-debug") {
      // Order matters: "-debug -game x" sets the flags, "-game x -debug" does not. A gameFile kept
      // from an earlier parse also blocks it.
      if (s.gameFile.empty()) {
        s.debugOverlayFlags = 2;
        PhysicsService().Physics_SetAssertHandler();
      }
    } else if (token == "-trace") {
      s.trace = true;
    } else if (token == "-ext") {
      s.extensionsEnabled = false;
    } else if (token == "-noerrors") {
      ShowErrorDialogs = false;  // until the game data is loaded
    } else if (token == "-oldexec") {
      s.codeExecutionEnabled = false;
    } else if (token == "-noaudio") {
      s.audioEnabled = false;
    } else if (token == "-inawindow") {
      s.windowedOnly = true;
    } else if (token == "-game") {
      s.gameFile = argument();
    } else if (token == "-exit") {
      s.exitTarget = argument();
      s.exitTargetGiven = true;
    } else if (token == "-dir") {
      s.directory = argument();
    } else if (token == "-record") {
      s.recordInput = true;
      s.recordFile = argument();
    } else if (token == "-steam") {
      s.steam = true;
    } else if (token == "-software") {
      s.softwareDevice = true;
    } else if (token == "-intel") {
      s.manualClear = true;
    } else if (token == "-audiodebug") {
      s.debugOverlayFlags |= 0x10;
    } else if (token == "-networkdebug") {
      s.networkDebug = true;
      Network_Settings().hexDump = true;
    } else if (token == "-vanillaGFX") {
      s.autoWorkaround = false;
    } else if (token == "-playback") {
      s.playbackInput = true;
      s.recordFile = argument();
    } else if (token == "-output") {
      s.output = true;
      s.outputFile = argument();
    } else if (token == "-debugoutput") {
      s.debugOutput = true;
      s.debugOutputFile = argument();
    } else if (token == "-headless") {
      s.headless = true;
    } else if (token == "-profiledump") {
      s.profileDumpFile = argument();
      // The file name and the seconds are taken in two separate statements, which fixes their
      // order. Missing or non-numeric seconds give 0.
      s.profileDumpSeconds = std::atoi(argument().c_str());
    } else if (token.rfind("rwplayer:", 0) == 0) {
      s.launchArguments = LaunchArgumentsOf(token.c_str());
    } else if (token == "-sleepmargin") {
      s.sleepMargin = std::atoi(argument().c_str());
      s.sleepMarginGiven = true;
    } else if (token == "-multivb") {
      s.singleVertexBuffer = false;
      s.vertexBufferMethodGiven = true;
    } else if (token == "-novb") {
      s.noVertexBuffer = true;
      s.vertexBufferMethodGiven = true;
    } else if (token == "-compresstextures") {
      s.compressTextures = true;
    } else if (token == "-manualvsync") {
      s.alternateSync = true;
    }
  }

  // The consoles and the allocator read their part of the settings directly.
  ConsoleSettings& console = Console_Settings();
  // Runs after the loop so the final values are handed over, whatever the switch order; an empty
  // file name stands for no output.
  console.silenceStdout = s.headless;
  console.outputFile = s.output ? s.outputFile : std::string();
  console.debugOutputFile = s.debugOutput ? s.debugOutputFile : std::string();
  MemoryManager_SetHeadless(s.headless);
}

}  // namespace

RunnerSettings& Settings() { return g_settings; }

void Settings_Reset() {
  g_settings = RunnerSettings{};
  Console_Reset();
  MemoryManager_SetHeadless(false);
  g_parameters.clear();
  g_token[0] = 0;
}

// Points at the static buffer, so the text changes with the next token read; copy it to keep it.
const char* CommandLine_Token() { return g_token; }

size_t NextArgument(size_t pos, const char* text) {
  bool found;
  const size_t end = ReadToken(pos, text, &found);
  if (found) AddParameter(g_token);
  return end;
}

std::vector<std::string> CommandLine_Tokenize(const char* text) {
  std::vector<std::string> tokens;
  if (!text) return tokens;
  size_t pos = 0;
  while (text[pos] != 0) {
    bool found;
    pos = ReadToken(pos, text, &found);
    if (!found) break;
    tokens.emplace_back(g_token);
  }
  return tokens;
}

// Null text resets the per-run settings but leaves the parameter list alone; empty text clears the
// list too.
void ParseCommandLine(const char* text) {
  ResetPerRunSettings();
  if (!text) return;
  g_parameters.clear();
  if (text[0] == 0) return;
  ParseCommandLineTokens(CommandLine_Tokenize(text));
}

void ParseCommandLineTokens(const std::vector<std::string>& tokens) {
  ResetPerRunSettings();
  g_parameters.clear();
  for (const std::string& token : tokens) AddParameter(token);
  ApplySwitches(tokens);
}

int32_t parameter_count() { return static_cast<int32_t>(g_parameters.size()); }

// On false, out is left untouched.
bool parameter_string(int32_t n, std::string* out) {
  if (n < 0 || n >= parameter_count()) return false;
  *out = g_parameters[static_cast<size_t>(n)];
  return true;
}

void Parameters_Clear() { g_parameters.clear(); }
