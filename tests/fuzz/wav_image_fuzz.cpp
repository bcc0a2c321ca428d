// libFuzzer target: any bytes as the WAV image of a sound, through the check that decides whether
// the image goes to ALUT and, when it passes, through ALUT's reader into an OpenAL buffer, as
// both sound systems load their sounds (OpenAL's null device; no sound card needed). Nothing may
// crash or read outside the image. With FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus and ends.
#include <AL/al.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/audio/sound_hardware.h"
#include "tests/audio/sound_files.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  using namespace audio_test;
  std::vector<uint8_t> withList = MakeWav(Sine(64, 8000, 440), 8000, 1);
  // A LIST chunk between the format and the samples.
  const uint8_t list[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
  withList.insert(withList.begin() + 36, list, list + sizeof list);
  withList[4] = uint8_t(withList[4] + sizeof list);
  std::vector<uint8_t> eightBit = MakeWav(Sine(32, 11025, 300, 2), 11025, 2);
  eightBit[34] = 8;  // bits per sample
  return {MakeWav(Sine(100, 22050, 440), 22050, 1), withList, eightBit};
}

SoundHardware g_hardware;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Setup("wav", Seeds);
  setenv("ALSOFT_DRIVERS", "null", 1);
  g_hardware.Init();
  if (!g_hardware.initialised) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the image is seen.
  const std::vector<uint8_t> image(data, data + size);
  if (std::unique_ptr<HardwareSound> sound = g_hardware.Load(image.data(), uint32_t(image.size()))) {
    alDeleteSources(kHardwareSourcesPerSound, sound->sources.data());
    alDeleteBuffers(1, &sound->buffer);
  }
  alGetError();
  return 0;
}
