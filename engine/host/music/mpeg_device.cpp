// The "mpegvideo" device: an MP3 file decoded with libmpg123 into 16-bit samples and streamed
// through a few queued buffers to an OpenAL source of its own by a feeder thread, as long as it
// plays; "repeat" starts the file again at its end.
#include <AL/al.h>
#include <AL/alc.h>
#include <mpg123.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/host/music/mci.h"
#include "engine/host/music/mci_device.h"

namespace {

constexpr int kBufferCount = 4;
constexpr size_t kBufferBytes = 16384;
constexpr auto kFeedPause = std::chrono::milliseconds(10);

class MpegDevice final : public MciDevice {
 public:
  explicit MpegDevice(std::unique_ptr<MpegStream> stream) : stream_(std::move(stream)) {}
  ~MpegDevice() override;
  bool CreateSource();
  uint32_t Execute(const MciCommand& command, std::string* answer) override;

 private:
  void Play(bool repeat);
  // Ends the feeder and empties the source; the stream keeps its place.
  void Halt();
  void Feed();
  // Decodes into one buffer and queues it; false at the end of the file (without repeat).
  bool QueueOne(ALuint buffer);

  std::unique_ptr<MpegStream> stream_;
  ALuint source_ = 0;
  std::array<ALuint, kBufferCount> buffers_{};
  std::vector<unsigned char> pcm_ = std::vector<unsigned char>(kBufferBytes);

  std::mutex lock_;  // the stream, the source and the flags below, between caller and feeder
  std::thread feeder_;
  std::atomic<bool> feeding_{false};  // the feeder runs: the device plays (or is paused)
  bool repeat_ = false;
  bool paused_ = false;
};

MpegDevice::~MpegDevice() {
  Halt();
  if (source_) {
    alDeleteSources(1, &source_);
    alDeleteBuffers(kBufferCount, buffers_.data());
  }
}

bool MpegDevice::CreateSource() {
  alGetError();
  alGenSources(1, &source_);
  if (alGetError() != AL_NO_ERROR) {
    source_ = 0;
    return false;
  }
  alGenBuffers(kBufferCount, buffers_.data());
  if (alGetError() != AL_NO_ERROR) {
    alDeleteSources(1, &source_);
    source_ = 0;
    return false;
  }
  alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);  // music has no place in the world
  return true;
}

bool MpegDevice::QueueOne(ALuint buffer) {
  const size_t done = stream_->Read(pcm_.data(), pcm_.size(), repeat_);
  if (done == 0) return false;
  alBufferData(buffer, stream_->Channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm_.data(), ALsizei(done),
               ALsizei(stream_->Rate()));
  alSourceQueueBuffers(source_, 1, &buffer);
  return true;
}

void MpegDevice::Feed() {
  std::vector<ALuint> spare(buffers_.begin(), buffers_.end());
  bool ended = false;
  while (feeding_) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      ALint processed = 0;
      alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
      while (processed-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(source_, 1, &b);
        spare.push_back(b);
      }
      while (!ended && !spare.empty()) {
        if (!QueueOne(spare.back())) {
          ended = true;
          break;
        }
        spare.pop_back();
      }
      ALint state = 0, queued = 0;
      alGetSourcei(source_, AL_SOURCE_STATE, &state);
      alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
      if (state != AL_PLAYING && !paused_) {
        if (queued > 0) {
          alSourcePlay(source_);  // the start, or a restart after the feeder fell behind
        } else if (ended) {
          feeding_ = false;  // played to its end: the device is stopped
          break;
        }
      }
    }
    std::this_thread::sleep_for(kFeedPause);
  }
}

void MpegDevice::Play(bool repeat) {
  Halt();
  std::lock_guard<std::mutex> guard(lock_);
  repeat_ = repeat;
  paused_ = false;
  feeding_ = true;
  feeder_ = std::thread([this] { Feed(); });
}

void MpegDevice::Halt() {
  feeding_ = false;
  if (feeder_.joinable()) feeder_.join();
  std::lock_guard<std::mutex> guard(lock_);
  paused_ = false;
  if (!source_) return;
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, 0);  // unqueues every buffer
}

uint32_t MpegDevice::Execute(const MciCommand& c, std::string* answer) {
  if (c.verb == "play") {
    if (!c.words.empty() && !c.WordsAre(0, {"repeat"})) return kMciUnrecognizedKeyword;
    Play(!c.words.empty());
    return kMciNoError;
  }
  if (c.verb == "stop") {
    Halt();
    return kMciNoError;
  }
  if (c.verb == "pause" || c.verb == "resume") {
    std::lock_guard<std::mutex> guard(lock_);
    if (!feeding_) return kMciNoError;
    paused_ = c.verb == "pause";
    if (paused_) alSourcePause(source_); else alSourcePlay(source_);
    return kMciNoError;
  }
  if (c.verb == "seek") {
    if (!c.WordsAre(0, {"to", "start"})) return kMciUnrecognizedKeyword;
    Halt();
    std::lock_guard<std::mutex> guard(lock_);
    return stream_->Rewind() ? kMciNoError : kMciHardware;
  }
  if (c.verb == "set") {
    // Positions are always milliseconds and every seek is exact.
    if (c.WordsAre(0, {"time", "format", "milliseconds"}) || c.WordsAre(0, {"time", "format", "ms"}) ||
        c.WordsAre(0, {"seek", "exactly", "on"}) || c.WordsAre(0, {"seek", "exactly", "off"}))
      return kMciNoError;
    return kMciUnrecognizedKeyword;
  }
  if (c.verb == "setaudio") {
    int64_t volume = 0;
    if (c.words.size() != 3 || c.words[0] != "volume" || c.words[1] != "to") return kMciUnrecognizedKeyword;
    if (!Mci_ParseNumber(c.words[2], &volume)) return kMciBadInteger;
    std::lock_guard<std::mutex> guard(lock_);
    alSourcef(source_, AL_GAIN, float(std::min<int64_t>(volume, 1000)) / 1000.0f);
    return kMciNoError;
  }
  if (c.verb == "status") {
    if (!c.WordsAre(0, {"mode"})) return kMciUnrecognizedKeyword;
    std::lock_guard<std::mutex> guard(lock_);
    *answer = !feeding_ ? "stopped" : paused_ ? "paused" : "playing";
    return kMciNoError;
  }
  return kMciUnrecognizedCommand;
}

}  // namespace

MpegStream::~MpegStream() {
  mpg123_close(decoder_);
  mpg123_delete(decoder_);
}

std::unique_ptr<MpegStream> MpegStream::Open(const std::string& path, uint32_t* error) {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = kMciFileNotFound;
    return nullptr;
  }
  mpg123_handle* decoder = mpg123_new(nullptr, nullptr);
  if (!decoder) {
    *error = kMciHardware;
    return nullptr;
  }
  // Only real MPEG audio: no guessing at frames in bytes that are something else.
  mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_param(decoder, MPG123_RESYNC_LIMIT, 0, 0);
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_open(decoder, path.c_str()) != MPG123_OK ||
      mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK || channels < 1 || channels > 2 ||
      mpg123_format_none(decoder) != MPG123_OK ||
      mpg123_format(decoder, rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK) {
    mpg123_close(decoder);
    mpg123_delete(decoder);
    *error = kMciInvalidFile;
    return nullptr;
  }
  return std::unique_ptr<MpegStream>(new MpegStream(decoder, rate, channels));
}

size_t MpegStream::Read(unsigned char* out, size_t size, bool repeat) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    size_t done = 0;
    const int status = mpg123_read(decoder_, out, size, &done);
    if (done > 0) return done;
    if (status == MPG123_NEW_FORMAT) continue;  // the format is fixed at open; read again
    if (status != MPG123_DONE && status != MPG123_OK) return 0;
    if (!repeat || !Rewind()) return 0;
  }
  return 0;
}

bool MpegStream::Rewind() { return mpg123_seek(decoder_, 0, SEEK_SET) >= 0; }

std::unique_ptr<MciDevice> MpegDevice_Open(const std::string& path, uint32_t* error) {
  // A missing file is reported as such before the missing context.
  struct stat info {};
  if (!alcGetCurrentContext()) {
    *error = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? kMciHardware : kMciFileNotFound;
    return nullptr;
  }
  std::unique_ptr<MpegStream> stream = MpegStream::Open(path, error);
  if (!stream) return nullptr;
  auto device = std::make_unique<MpegDevice>(std::move(stream));
  if (!device->CreateSource()) {
    *error = kMciHardware;
    return nullptr;
  }
  return device;
}
