// What the command interpreter hands to a device: one parsed command, and the two device types.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A command after its device name: the verb and the words that follow the device, keywords in
// lower case ("wait" and "notify" taken out).
struct MciCommand {
  std::string verb;
  std::vector<std::string> words;

  // True when the words from position at on are exactly the given keywords.
  bool WordsAre(size_t at, std::initializer_list<const char*> keywords) const;
};

class MciDevice {
 public:
  virtual ~MciDevice() = default;
  // Runs every verb but open and close; the answer is empty unless the verb gives one.
  virtual uint32_t Execute(const MciCommand& command, std::string* answer) = 0;
};

// "open \"path\" type mpegvideo": the file must exist and hold MPEG audio that the decoder reads;
// an OpenAL context must be current. Null with the error code otherwise.
std::unique_ptr<MciDevice> MpegDevice_Open(const std::string& path, uint32_t* error);
// "open cdaudio": the first CD-ROM drive, or a drive without a disc when none opens.
std::unique_ptr<MciDevice> CdDevice_Open();

// A whole non-negative decimal number; false for anything else.
bool Mci_ParseNumber(const std::string& text, int64_t* value);
