// The mixed samples themselves, rendered on a loopback device: the amplitude follows the gain,
// the frequency follows the pitch, and a looping stream has no gap where it rewinds.
#include <algorithm>
#include <cmath>

#include "tests/audio/audio_test_support.h"

namespace {

class LoopbackTest : public LoopbackAudioTest {
 protected:
  static double Rms(const std::vector<float>& s) {
    double sum = 0;
    for (float v : s) sum += double(v) * v;
    return std::sqrt(sum / double(s.size()));
  }
  static int Crossings(const std::vector<float>& s) {
    int n = 0;
    for (size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
    return n;
  }
  int LoopingTone(double frequency) {
    return AddAsset(
        audio_test::MakeWav(audio_test::Sine(kLoopbackMixRate, kLoopbackMixRate, frequency), kLoopbackMixRate, 1));
  }
};

TEST_F(LoopbackTest, TheAmplitudeFollowsTheGain) {
  const int voice = Audio_PlaySimpleSound(LoopingTone(440), 1, 1);
  Render(2048);  // past the start's gain ramp
  const double full = Rms(Render(8192));
  EXPECT_NEAR(full, 0.5 / std::sqrt(2.0), 0.03);
  struct GainCase {
    float voiceGain, masterGain;
    double ratio;
  };
  for (const GainCase& c : {GainCase{0.5f, 1, 0.5}, GainCase{0.5f, 0.5f, 0.25}, GainCase{1, 1, 1}, GainCase{0, 1, 0}}) {
    Audio_SoundGain(voice, c.voiceGain, 0);
    Audio_SetMasterGain(0, c.masterGain);
    Render(2048);
    EXPECT_NEAR(Rms(Render(8192)) / full, c.ratio, 0.02) << c.voiceGain << " " << c.masterGain;
  }
}

TEST_F(LoopbackTest, TheFrequencyFollowsThePitch) {
  const int sound = LoopingTone(441);
  const int voice = Audio_PlaySimpleSound(sound, 1, 1);
  Render(2048);
  const int base = Crossings(Render(kLoopbackMixRate / 2));
  EXPECT_NEAR(base, 441, 3);  // two crossings a cycle, half a second
  for (float pitch : {2.0f, 0.5f}) {
    Audio_SoundPitch(voice, pitch);
    Render(2048);
    EXPECT_NEAR(double(Crossings(Render(kLoopbackMixRate / 2))) / base, pitch, 0.02) << pitch;
  }
  // The sound's own pitch reaches a new play too.
  Audio_StopAll(true);
  Audio_SoundPitch(sound, 1.5f);
  Audio_PlaySimpleSound(sound, 1, 1);
  Render(2048);
  EXPECT_NEAR(double(Crossings(Render(kLoopbackMixRate / 2))) / base, 1.5, 0.02);
}

TEST_F(LoopbackTest, ALoopingStreamHasNoGapWhereItRewinds) {
  // A third of a second, so that two seconds of mixing pass its end six times.
  const int stream = AddAsset(audio_test::CachedOgg(kLoopbackMixRate / 3, kLoopbackMixRate, 441, 1), 102);
  const int voice = Audio_PlaySimpleSound(stream, 1, 1);
  ASSERT_TRUE(TickUntil([&] { return audio_test::SourceInt(SourceOf(voice), AL_SOURCE_STATE) == AL_PLAYING; }))
      << Console();
  std::vector<float> mixed;
  for (int block = 0; block < 2 * kLoopbackMixRate / 1024; ++block) {
    const std::vector<float> part = Render(1024);
    mixed.insert(mixed.end(), part.begin(), part.end());
    // Time for the decode thread to refill what the mix used.
    Sound_Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  EXPECT_TRUE(Audio_IsPlaying(voice));
  // Skip the start's ramp; a 441 Hz sine at half scale is near zero for a sample or two at a time.
  int longestQuiet = 0, quiet = 0;
  for (size_t i = 2048; i < mixed.size(); ++i) {
    quiet = std::fabs(mixed[i]) < 0.02f ? quiet + 1 : 0;
    longestQuiet = std::max(longestQuiet, quiet);
  }
  EXPECT_LT(longestQuiet, 8);
  EXPECT_NEAR(Rms(std::vector<float>(mixed.begin() + 2048, mixed.end())), 0.5 / std::sqrt(2.0), 0.05);
}

}  // namespace
