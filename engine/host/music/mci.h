// A multimedia command-string interface: commands such as "open \"x.mp3\" type mpegvideo alias m",
// "play m repeat" or "status cdaudio mode" go in, an error code and an answer text come out. Two
// device types answer: "mpegvideo" (MP3 files decoded with libmpg123 and played on an OpenAL
// source of their own, in the current OpenAL context) and "cdaudio" (the Linux CD-ROM drive,
// which answers as a drive without a disc when none opens).
#pragma once

#include <cstdint>
#include <string>

// Error codes; 0 is success.
enum MciError : uint32_t {
  kMciNoError = 0,
  kMciUnrecognizedCommand = 261,
  kMciHardware = 262,
  kMciUnknownDevice = 263,
  kMciMissingParameter = 265,
  kMciUnrecognizedKeyword = 259,
  kMciBadInteger = 270,
  kMciFileNotFound = 275,
  kMciDuplicateAlias = 289,
  kMciInvalidFile = 296,
  kMciNoMedia = 344,
};

// Sends one command. The answer (possibly empty) is copied into answer, cut to answerSize - 1
// bytes and terminated, when answer is not null and answerSize > 0. Returns the error code.
uint32_t Mci_SendString(const char* command, char* answer, uint32_t answerSize);
// The text of an error code, cut to size - 1 bytes; false (and an empty text) for an unknown code.
bool Mci_GetErrorString(uint32_t error, char* text, uint32_t size);

// What executes the commands. Tests put a recording one in place of the real devices.
struct MciBackend {
  virtual ~MciBackend() = default;
  virtual uint32_t Send(const std::string& command, std::string* answer) = 0;
};
// Null puts the real devices back.
void Mci_SetBackend(MciBackend* backend);
// Closes every device the real back end holds open (program end, tests).
void Mci_CloseAll();
