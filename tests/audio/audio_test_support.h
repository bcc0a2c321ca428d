// Shared by the audio tests: the engine started on OpenAL's null device (or on a loopback device
// whose mixed samples a test reads), and sounds added to the asset table as the readers would.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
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
#include "tests/audio/sound_files.h"

namespace audio_test {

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

constexpr int kLoopbackMixRate = 44100;

// The engine on a loopback device: nothing plays until the test renders samples, so play
// positions stand still between renders.
class LoopbackAudioTest : public AudioTest {
 protected:
  void SetUp() override {
    startHardware_ = false;
    AudioTest::SetUp();
    ASSERT_TRUE(alutInitWithoutContext(nullptr, nullptr));
    ASSERT_TRUE(alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"));
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ASSERT_TRUE(open && render_);
    loopback_ = open(nullptr);
    ASSERT_NE(loopback_, nullptr);
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, kLoopbackMixRate, 0};
    context_ = alcCreateContext(loopback_, attributes);
    ASSERT_NE(context_, nullptr);
    alcMakeContextCurrent(context_);
    hardware_.initialised = true;
    Audio_Init(&hardware_);
    ASSERT_TRUE(Audio_IsActive());
  }
  void TearDown() override {
    Audio_Shutdown();
    alcMakeContextCurrent(nullptr);
    if (context_) alcDestroyContext(context_);
    if (loopback_) alcCloseDevice(loopback_);
    alutExit();
    AudioTest::TearDown();
  }

  std::vector<float> Render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames));
    render_(loopback_, out.data(), frames);
    return out;
  }

  SoundHardware hardware_;
  LPALCRENDERSAMPLESSOFT render_ = nullptr;
  ALCdevice* loopback_ = nullptr;
  ALCcontext* context_ = nullptr;
};
