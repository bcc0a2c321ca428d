// The command line: the tokenizer, the parameter list that the game reads back, and every
// switch with the setting it changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Settings taken from the command line (and, where they say so, options.ini and the data file).
struct RunnerSettings {
  // Reset by every parse
  bool extensionsEnabled = true;
  bool recordInput = false;
  bool playbackInput = false;
  bool codeExecutionEnabled = true;
  bool audioEnabled = true;
  bool windowedOnly = false;
  uint32_t debugOverlayFlags = 2;  // the debug overlay's flag word

  // Kept across runs of one process unless a switch changes them
  bool trace = false;
  std::string gameFile;
  bool exitTargetGiven = false;
  std::string exitTarget;
  std::string directory;
  std::string recordFile;
  bool steam = false;
  bool softwareDevice = false;
  bool manualClear = false;
  bool autoWorkaround = true;
  bool networkDebug = false;
  bool output = false;
  std::string outputFile;
  bool debugOutput = false;
  std::string debugOutputFile;
  bool headless = false;
  std::string profileDumpFile;
  int32_t profileDumpSeconds = 0;
  std::string launchArguments;
  int32_t sleepMargin = 10;
  bool sleepMarginGiven = false;
  bool singleVertexBuffer = true;
  bool noVertexBuffer = false;
  bool vertexBufferMethodGiven = false;
  bool compressTextures = false;
  bool alternateSync = false;
};

RunnerSettings& Settings();
// Back to the defaults of a new process (tests).
void Settings_Reset();

constexpr int kMaxParameters = 100;
constexpr int kTokenBufferSize = 4096;

// Reads the next token of text from pos into the token buffer, keeps a copy in the parameter
// list and returns where the token ended.
size_t NextArgument(size_t pos, const char* text);
const char* CommandLine_Token();

// Splits a command line text into its tokens, exactly as NextArgument reads them.
std::vector<std::string> CommandLine_Tokenize(const char* text);
void ParseCommandLine(const char* text);
// The same over tokens that are already split (the program's argv): each is one token.
void ParseCommandLineTokens(const std::vector<std::string>& tokens);

int32_t parameter_count();
// Entry n of the parameter list; false when n is out of range.
bool parameter_string(int32_t n, std::string* out);
void Parameters_Clear();
