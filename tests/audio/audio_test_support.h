// Shared by the audio tests: the engine started on OpenAL's null device (or on a loopback device
// whose mixed samples a test reads), WAV images written here, Ogg files made by oggenc in a child
// process (the encoder's library and the decoder's export the same names), and sounds added to
// the asset table as the readers would.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_data.h"
#include "engine/audio/audio_emitter.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/ogg_stream.h"
#include "engine/audio/sound_hardware.h"
#include "engine/core/console.h"
#include "engine/world/command_line.h"
#include "engine/world/game_options.h"
#include "engine/world/room.h"

extern char** environ;

namespace audio_test {

inline void PutU16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A 16-bit PCM WAV image of interleaved samples.
inline std::vector<uint8_t> MakeWav(const std::vector<int16_t>& samples, int rate, int channels) {
  std::vector<uint8_t> b;
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  PutU32(b, 36 + dataBytes);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutU32(b, 16);
  PutU16(b, 1);
  PutU16(b, uint16_t(channels));
  PutU32(b, uint32_t(rate));
  PutU32(b, uint32_t(rate * channels * 2));
  PutU16(b, uint16_t(channels * 2));
  PutU16(b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  PutU32(b, dataBytes);
  for (int16_t s : samples) PutU16(b, uint16_t(s));
  return b;
}

// frames sample frames of a sine at frequency (the same in every channel).
inline std::vector<int16_t> Sine(int frames, int rate, double frequency, int channels = 1, double amplitude = 0.5) {
  std::vector<int16_t> out;
  for (int i = 0; i < frames; ++i) {
    const auto v = int16_t(std::lround(amplitude * 32767 * std::sin(2 * M_PI * frequency * i / rate)));
    for (int c = 0; c < channels; ++c) out.push_back(v);
  }
  return out;
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An Ogg Vorbis file of the WAV, made by oggenc in its own process; empty when that failed.
inline std::vector<uint8_t> MakeOgg(const std::vector<uint8_t>& wav) {
  const auto dir = std::filesystem::temp_directory_path() / ("audio_ogg_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  static int serial = 0;
  const std::string in = (dir / ("in" + std::to_string(serial) + ".wav")).string();
  const std::string out = (dir / ("out" + std::to_string(serial++) + ".ogg")).string();
  WriteFile(in, wav);
  std::vector<std::string> args = {"oggenc", "-Q", "-o", out, in};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "oggenc", nullptr, nullptr, argv.data(), environ) != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<uint8_t> bytes = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ReadFile(out) : std::vector<uint8_t>{};
  std::filesystem::remove_all(dir);
  return bytes;
}

// The same Ogg for the same request within one run (encoding takes a while).
inline const std::vector<uint8_t>& CachedOgg(int frames, int rate, double frequency, int channels) {
  static std::map<std::tuple<int, int, double, int>, std::vector<uint8_t>> cache;
  auto key = std::make_tuple(frames, rate, frequency, channels);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, MakeOgg(MakeWav(Sine(frames, rate, frequency, channels), rate, channels))).first;
  return it->second;
}

inline ALint SourceInt(ALuint source, ALenum what) {
  ALint v = 0;
  alGetSourcei(source, what, &v);
  return v;
}
inline ALfloat SourceFloat(ALuint source, ALenum what) {
  ALfloat v = 0;
  alGetSourcef(source, what, &v);
  return v;
}

}  // namespace audio_test

// The engine on OpenAL's null device, as the "Sound_Prepare() \n" step starts it, with the
// console captured in a file.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("audio_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    Settings_Reset();
    Options_Reset();
    Options().flags[kOptionNewAudioEngine] = true;
    Console_Reset();
    Console_Settings().silenceStdout = true;
    Console_Settings().debugOutputFile = (dir_ / "console.txt").string();
    Audio_Reset();
    AudioGroup_DestroyAll();
    Room_SetCurrent(nullptr);
    if (startHardware_) {
      Sound_StartHardware();
      ASSERT_TRUE(Audio_IsActive()) << Console();
    }
  }
  void TearDown() override {
    Sound_End();
    Audio_Reset();
    AudioGroup_DestroyAll();
    Room_SetCurrent(nullptr);
    Console_Reset();
    Options_Reset();
    Settings_Reset();
    std::filesystem::remove_all(dir_);
  }

  std::string Console() const {
    std::ifstream in(dir_ / "console.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Printed(const std::string& text) const { return Console().find(text) != std::string::npos; }
  size_t CountPrinted(const std::string& text) const {
    const std::string all = Console();
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }

  // Adds an asset whose audio data entry is the given bytes (kept by the fixture) and prepares it
  // as the game's preparation does; its id.
  int AddAsset(std::vector<uint8_t> bytes, int flags = 0, const std::string& name = "", float gain = 1) {
    auto& data = data_.emplace_back(std::make_unique<std::vector<uint8_t>>(std::move(bytes)));
    auto sound = std::make_unique<AudioSound>();
    sound->gain = gain;
    sound->alBuffer = 0;
    sound->streamedFromFile = flags >= 1 && flags <= 100;
    sound->compressed = sound->streamedFromFile || flags == 102;
    sound->decompressOnLoad = flags == 103;
    sound->fileName = name.empty() ? "sound" + std::to_string(Audio().assets.size()) : name;
    sound->audioData = data->data();
    sound->audioDataSize = uint32_t(data->size());
    AudioSound* raw = sound.get();
    Audio().assets.push_back(std::move(sound));
    Audio().assetNames.push_back(*raw->fileName);
    Audio_PrepareSound(raw, 0);
    return int(Audio().assets.size()) - 1;
  }
  // A mono sine WAV asset: frames samples at 22050 Hz.
  int AddWav(int frames = 22050, float gain = 1) {
    return AddAsset(audio_test::MakeWav(audio_test::Sine(frames, 22050, 440), 22050, 1), 0, "", gain);
  }

  static ALuint SourceOf(int voiceId) {
    for (auto& v : Audio().voices)
      if (v->voiceId == voiceId) return Audio().sources[size_t(v->sourceIndex)];
    return 0;
  }
  static AudioVoice* VoiceRecord(int voiceId) {
    for (auto& v : Audio().voices)
      if (v->voiceId == voiceId) return v.get();
    return nullptr;
  }
  // Runs frames of the sound tick.
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) Sound_Tick();
  }
  // Ticks (about one per 16 ms) until done() holds or seconds pass; whether it held.
  template <class F>
  static bool TickUntil(F done, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      Sound_Tick();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return false;
  }

  bool startHardware_ = true;
  std::filesystem::path dir_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> data_;
};
