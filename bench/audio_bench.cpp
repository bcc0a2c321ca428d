// Audio benchmarks on OpenAL's null device: DecompressOgg of ten seconds of stereo against a
// bare ov_read loop over the same bytes, a sync-group member's block (decoded and mixed with a
// gain ramp) against decoding the block alone, and the per-frame tick of 128 looping voices on 32
// emitters against the OpenAL calls the tick cannot do without (gain, state and position per
// voice).
#include <AL/al.h>
#include <AL/alut.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/audio/audio_emitter.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/ogg_memory.h"
#include "engine/audio/sound_hardware.h"
#include "engine/audio/sync_group.h"
#include "engine/world/game_options.h"
#include "tests/audio/sound_files.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 10;
constexpr int kVoices = 128;
constexpr int kEmitters = 32;

std::vector<uint8_t> StereoWav(int frames) {
  return audio_test::MakeWav(audio_test::Sine(frames, kRate, 440, 2), kRate, 2);
}

const std::vector<uint8_t>& TheOgg() {
  static const std::vector<uint8_t> ogg = audio_test::MakeOgg(StereoWav(kRate * kSeconds));
  return ogg;
}

// The engine running on the null device, started once.
SoundHardware& Hardware() {
  static SoundHardware* hardware = [] {
    setenv("ALSOFT_DRIVERS", "null", 0);
    Options().flags[kOptionNewAudioEngine] = true;
    auto* h = new SoundHardware();
    h->Init();
    Audio_Init(h);
    return h;
  }();
  return *hardware;
}

void BM_DecompressOgg(benchmark::State& state) {
  Hardware();
  AudioSound sound;
  sound.compressedData = TheOgg().data();
  sound.compressedSize = uint32_t(TheOgg().size());
  for (auto _ : state) {
    ALuint buffer = DecompressOgg(&sound);
    if (buffer == 0) state.SkipWithError("no buffer");
    alDeleteBuffers(1, &buffer);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kRate * kSeconds * 4);
}

// The decoder alone: the same bytes through the same callbacks into one block, nothing else.
void BM_BareOvRead(benchmark::State& state) {
  std::vector<char> block(size_t(kRate) * kSeconds * 4 + 65536);
  for (auto _ : state) {
    OggMemorySource source{TheOgg().data(), uint32_t(TheOgg().size()), 0};
    OggVorbis_File file;
    if (ov_open_callbacks(&source, &file, nullptr, 0, OggMemCallbacks) != 0) state.SkipWithError("no stream");
    size_t done = 0;
    int bitstream = 0;
    for (long n; (n = ov_read(&file, block.data() + done, int(block.size() - done), &bitstream)) > 0;) done += size_t(n);
    benchmark::DoNotOptimize(done);
    ov_clear(&file);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kRate * kSeconds * 4);
}

// One 64 KB block of the stream into block, rewinding at its end, as a group member decodes.
void DecodeBlock(OggVorbis_File* file, char* block) {
  int done = 0, bitstream = 0;
  while (done < 65536) {
    const long n = ov_read(file, block + done, 65536 - done, &bitstream);
    if (n <= 0) {
      ov_raw_seek(file, 0);
      continue;
    }
    done += int(n);
  }
}

template <bool kMix>
void SyncMemberBlock(benchmark::State& state) {
  OggMemorySource source{TheOgg().data(), uint32_t(TheOgg().size()), 0};
  OggVorbis_File file;
  if (ov_open_callbacks(&source, &file, nullptr, 0, OggMemCallbacks) != 0) state.SkipWithError("no stream");
  std::vector<char> block(65536);
  std::vector<int16_t> half(32768, 0);
  for (auto _ : state) {
    DecodeBlock(&file, block.data());
    if (kMix) OggSyncGroup_MixInto(half.data(), reinterpret_cast<const int16_t*>(block.data()), 65536, 0.25f, 0.75f);
    benchmark::DoNotOptimize(half.data());
    benchmark::DoNotOptimize(block.data());
  }
  ov_clear(&file);
  state.SetBytesProcessed(int64_t(state.iterations()) * 65536);
}
void BM_SyncMemberBlock(benchmark::State& state) { SyncMemberBlock<true>(state); }
void BM_DecodeBlockOnly(benchmark::State& state) { SyncMemberBlock<false>(state); }

std::vector<uint8_t>& TickWav() {
  static std::vector<uint8_t> wav = StereoWav(kRate);
  return wav;
}

// 128 looping voices, four on each of 32 emitters.
void StartVoices() {
  static bool started = false;
  if (started) return;
  started = true;
  Hardware();
  auto sound = std::make_unique<AudioSound>();
  sound->audioData = TickWav().data();
  sound->audioDataSize = uint32_t(TickWav().size());
  sound->alBuffer = 0;
  Audio_PrepareSound(sound.get(), 0);
  Audio().assets.push_back(std::move(sound));
  Audio().assetNames.emplace_back("tone");
  for (int e = 0; e < kEmitters; ++e) {
    const int emitter = Audio_CreateEmitter();
    Audio_SetEmitterPosition(emitter, float(e), 0, 0);
    for (int v = 0; v < kVoices / kEmitters; ++v) Audio_PlaySound(emitter, 0, 1, 1);
  }
}

void BM_AudioTick(benchmark::State& state) {
  StartVoices();
  for (auto _ : state) Audio_Tick();
  state.SetItemsProcessed(int64_t(state.iterations()) * kVoices);
}

// What the tick must at least ask of OpenAL per voice: its gain, its state and its position.
void BM_AnchorSourceCalls(benchmark::State& state) {
  StartVoices();
  const std::vector<unsigned>& sources = Audio().sources;
  for (auto _ : state) {
    for (int i = 0; i < kVoices; ++i) alSourcef(sources[size_t(i)], AL_GAIN, 1.0f);
    for (int i = 0; i < kVoices; ++i) {
      ALint s = 0;
      alGetSourcei(sources[size_t(i)], AL_SOURCE_STATE, &s);
      benchmark::DoNotOptimize(s);
      alSource3f(sources[size_t(i)], AL_POSITION, float(i % kEmitters), 0, 0);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kVoices);
}

BENCHMARK(BM_DecompressOgg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOvRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncMemberBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeBlockOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnchorSourceCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (TheOgg().empty()) {
    std::fprintf(stderr, "audio_bench: oggenc could not make the test file\n");
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("DecompressOgg / bare ov_read: %.2fx\n", reporter.Ratio("BM_DecompressOgg", "BM_BareOvRead"));
  std::printf("sync-group member block (decode + ramped mix) / decode alone: %.2fx\n",
              reporter.Ratio("BM_SyncMemberBlock", "BM_DecodeBlockOnly"));
  std::printf("Audio_Tick of 128 voices / their OpenAL calls: %.2fx\n",
              reporter.Ratio("BM_AudioTick", "BM_AnchorSourceCalls"));
  Hardware().Quit();
  benchmark::Shutdown();
  return 0;
}
