// libFuzzer target: any bytes as a streamed Ogg sound, from a file and from memory, played by a
// stream channel as its manager's thread plays it: started (looping or not, at an offset), read
// to its end one buffer at a time, sought and read again, and its header read for the stream's
// length. OpenAL's null device; no sound card needed. Nothing may crash or read outside the bytes.
// With FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus of Ogg files made by oggenc and ends.
#include <AL/al.h>
#include <AL/alut.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/audio/ogg_channel.h"
#include "engine/audio/ogg_stream.h"
#include "tests/audio/sound_files.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

// Byte 0 picks the source (bit 0: file), looping (bit 1) and the offsets (bits 2-7); the rest
// is the Ogg file.
std::vector<std::vector<uint8_t>> Seeds() {
  using namespace audio_test;
  std::vector<std::vector<uint8_t>> seeds;
  const std::vector<uint8_t> mono = MakeOgg(MakeWav(Sine(30000, 22050, 440), 22050, 1));
  const std::vector<uint8_t> stereo = MakeOgg(MakeWav(Sine(8000, 44100, 660, 2), 44100, 2));
  for (uint8_t control : {0x00, 0x03, 0x55}) {
    std::vector<uint8_t> seed{control};
    seed.insert(seed.end(), mono.begin(), mono.end());
    seeds.push_back(seed);
  }
  std::vector<uint8_t> seed{0x02};
  seed.insert(seed.end(), stereo.begin(), stereo.end());
  seeds.push_back(seed);
  return seeds;
}

// A looping stream of a few samples makes a new buffer on every refill: the walk stops here.
constexpr int kRefills = 64;

std::string g_path;
ALuint g_source = 0;

// Stopping the source marks its queued buffers processed, so each refill decodes the next ones
// at once instead of after they have played.
void ReadToTheEnd(SOggChannel& channel, bool loop) {
  for (int i = 0; i < kRefills && channel.state != kIdle; ++i) {
    alSourceStop(channel.source);
    channel.Refill(loop);
  }
}

}  // namespace

// Tremor loses a few bytes of its own when some damaged headers make the open fail (OV_EREAD), and
// ov_clear after the failure does not free them: those leaks are the library's. Whatever the
// channel opens it clears (fileOpen pairs ov_open with ov_clear), which the end of each run checks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisidec.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Setup("ogg_stream", Seeds);
  setenv("ALSOFT_DRIVERS", "null", 1);
  if (alutInit(nullptr, nullptr) != AL_TRUE) std::abort();
  alGenSources(1, &g_source);
  char pattern[] = "/tmp/holdout-fuzz-ogg-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_path = std::string(pattern) + "/input.ogg";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  // An exact-size copy, so that a read past the end is seen.
  const std::vector<uint8_t> bytes(data + 1, data + size);
  const bool fromFile = (control & 1) != 0, loop = (control & 2) != 0;
  if (fromFile) datapack::WriteFile(g_path, bytes);

  OggStreamManager manager;  // never started: the channel is driven here
  SOggChannel channel(&manager);
  channel.source = g_source;
  alGenBuffers(2, channel.buffers);
  channel.buffersMade = true;
  channel.decode.assign(size_t(2 * kOggStreamBufferBytes), 0);
  channel.origin.fromFile = fromFile;
  channel.origin.path = g_path;
  channel.origin.memory = OggMemorySource{bytes.data(), uint32_t(bytes.size()), 0};
  channel.Start(loop, (control >> 2) * 97);
  ReadToTheEnd(channel, loop);
  channel.Seek((control >> 4) * 401);
  ReadToTheEnd(channel, loop);
  channel.StopAndUnqueue();
  if (channel.fileOpen) std::abort();
  alDeleteBuffers(2, channel.buffers);

  AudioSound sound;
  sound.streamedFromFile = fromFile;
  sound.resolvedPath = g_path;
  sound.compressedData = bytes.data();
  sound.compressedSize = uint32_t(bytes.size());
  Audio_ReadStreamInfo(&sound);
  if (fromFile) unlink(g_path.c_str());
  alGetError();
  return 0;
}
