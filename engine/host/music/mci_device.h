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

struct mpg123_handle_struct;

// MPEG audio read from a file as 16-bit samples, the form the "mpegvideo" device plays.
class MpegStream {
 public:
  // The file must exist and hold MPEG audio of one or two channels that the decoder reads;
  // null with the error code otherwise.
  static std::unique_ptr<MpegStream> Open(const std::string& path, uint32_t* error);
  ~MpegStream();
  MpegStream(const MpegStream&) = delete;
  MpegStream& operator=(const MpegStream&) = delete;
  // Decodes up to size bytes of samples into out; 0 at the end (after starting once more from
  // the beginning with repeat, in case that gives nothing either) or on a damaged frame.
  size_t Read(unsigned char* out, size_t size, bool repeat);
  // Back to the first sample; false when the decoder cannot go there.
  bool Rewind();
  long Rate() const { return rate_; }
  int Channels() const { return channels_; }

 private:
  MpegStream(mpg123_handle_struct* decoder, long rate, int channels)
      : decoder_(decoder), rate_(rate), channels_(channels) {}
  mpg123_handle_struct* decoder_;
  long rate_;
  int channels_;
};

// "open \"path\" type mpegvideo": the file must exist and hold MPEG audio that the decoder reads;
// an OpenAL context must be current. Null with the error code otherwise.
std::unique_ptr<MciDevice> MpegDevice_Open(const std::string& path, uint32_t* error);
// "open cdaudio": the first CD-ROM drive, or a drive without a disc when none opens.
std::unique_ptr<MciDevice> CdDevice_Open();

// A whole non-negative decimal number; false for anything else.
bool Mci_ParseNumber(const std::string& text, int64_t* value);
