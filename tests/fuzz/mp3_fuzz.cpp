// libFuzzer target: any bytes as the MP3 file of the music device, opened and decoded to the end
// as the device's feeder reads it (once straight through, then repeating past the end). Nothing
// may crash or read outside the file. With FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus of
// MP3 files made by lame and ends.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/host/music/mci_device.h"
#include "tests/audio/sound_files.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  using namespace audio_test;
  return {MakeMp3(MakeWav(Sine(4000, 22050, 440), 22050, 1)), MakeMp3(MakeWav(Sine(3000, 44100, 880, 2), 44100, 2))};
}

std::string g_path;
// Enough for every seed; a file that decodes for longer is cut here.
constexpr int kReadsPerPass = 64;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Setup("mp3", Seeds);
  char pattern[] = "/tmp/holdout-fuzz-mp3-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_path = std::string(pattern) + "/input.mp3";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  datapack::WriteFile(g_path, std::vector<uint8_t>(data, data + size));
  uint32_t error = 0;
  if (std::unique_ptr<MpegStream> stream = MpegStream::Open(g_path, &error)) {
    std::vector<unsigned char> pcm(16384);
    for (bool repeat : {false, true})
      for (int i = 0; i < kReadsPerPass && stream->Read(pcm.data(), pcm.size(), repeat) > 0; ++i) {
      }
    stream->Rewind();
  }
  unlink(g_path.c_str());
  return 0;
}
