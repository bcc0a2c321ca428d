// Sync groups on a loopback device (their buffers are used up only as the test renders): every
// mixed half checked against the members decoded apart by oggdec, gains, wrapping, the capacity,
// the format rule and the position.
#include <cstring>
#include <mutex>

#include "engine/audio/sync_group.h"
#include "tests/audio/audio_test_support.h"

namespace {

struct MixedHalf {
  int group;
  int64_t first;
  std::vector<int16_t> samples;
};
std::mutex g_halvesLock;
std::vector<MixedHalf> g_halves;

void RecordHalf(int group, const int16_t* half, int bytes, int64_t first) {
  std::lock_guard<std::mutex> guard(g_halvesLock);
  g_halves.push_back({group, first, std::vector<int16_t>(half, half + bytes / 2)});
}

// The samples of a WAV image (its data chunk).
std::vector<int16_t> WavSamples(const std::vector<uint8_t>& wav) {
  for (size_t at = 12; at + 8 <= wav.size();) {
    const uint32_t size = uint32_t(wav[at + 4]) | uint32_t(wav[at + 5]) << 8 | uint32_t(wav[at + 6]) << 16 |
                          uint32_t(wav[at + 7]) << 24;
    if (std::memcmp(&wav[at], "data", 4) == 0) {
      std::vector<int16_t> out;
      for (size_t i = at + 8; i + 1 < wav.size() && i + 1 < at + 8 + size; i += 2)
        out.push_back(int16_t(uint16_t(wav[i] | wav[i + 1] << 8)));
      return out;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

struct Member {
  std::vector<uint8_t> ogg;
  std::vector<int16_t> decoded;  // by oggdec
};

Member MakeMember(int frames, double frequency, double amplitude, int channels = 1) {
  Member m;
  m.ogg = audio_test::MakeOgg(
      audio_test::MakeWav(audio_test::Sine(frames, 44100, frequency, channels, amplitude), 44100, channels));
  m.decoded = WavSamples(audio_test::Encoded(m.ogg, {"oggdec", "-Q", "-o", "OUT", "IN"}));
  return m;
}

// What a half starting at group sample `first` should hold: each member's block from its own
// position (wrapping at its end), ramped from `from` to `to` gain, summed, truncated and clamped.
struct Part {
  const Member* member;
  float from, to;
};
std::vector<int16_t> Expected(const std::vector<Part>& parts, int64_t first, size_t n) {
  std::vector<int16_t> half(n, 0);
  for (const Part& p : parts) {
    std::vector<int16_t> block(n);
    const size_t len = p.member->decoded.size();
    for (size_t i = 0; i < n; ++i) block[i] = p.member->decoded[size_t((first + int64_t(i)) % int64_t(len))];
    OggSyncGroup_MixInto(half.data(), block.data(), int(n * 2), p.from, p.to);
  }
  return half;
}

// Largest difference between two halves.
int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  int most = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) most = std::max(most, std::abs(a[i] - b[i]));
  return a.size() == b.size() ? most : 1 << 20;
}

constexpr int64_t kMonoHalf = 32768;

class SyncGroupTest : public LoopbackAudioTest {
 protected:
  void SetUp() override {
    LoopbackAudioTest::SetUp();
    {
      std::lock_guard<std::mutex> guard(g_halvesLock);
      g_halves.clear();
    }
    SyncGroup_SetMixHook(RecordHalf);
  }
  void TearDown() override {
    Audio_Shutdown();
    SyncGroup_SetMixHook(nullptr);
    LoopbackAudioTest::TearDown();
  }
  static size_t HalfCount() {
    std::lock_guard<std::mutex> guard(g_halvesLock);
    return g_halves.size();
  }
  static MixedHalf HalfAt(size_t i) {
    std::lock_guard<std::mutex> guard(g_halvesLock);
    return g_halves[i];
  }
  // Waits (without ticking) until the group's thread has mixed n halves.
  static bool WaitForHalves(size_t n, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (HalfCount() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Waits until the group's thread has queued its first two halves and played its source.
  static bool WaitPlaying(int g) {
    if (!WaitForHalves(2)) return false;
    const ALuint source = OggAudio().SyncGroup(g)->source;
    for (int i = 0; i < 2500; ++i) {
      if (audio_test::SourceInt(source, AL_SOURCE_STATE) == AL_PLAYING) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Plays one half out of the group's queue, so that its thread mixes the next.
  void PlayOneHalf() { Render(int(kMonoHalf) + 256); }
  int Add(const Member& m, float gain = 1) {
    const int id = AddAsset(m.ogg, 102);
    Audio().assets[size_t(id)]->gain = gain;
    return id;
  }
};

TEST_F(SyncGroupTest, HalvesAreTheMembersSummedAndEachWrapsAtItsOwnEnd) {
  // Loud enough that the sum clamps where they are in phase.
  const Member a = MakeMember(30000, 441, 0.9), b = MakeMember(50000, 441, 0.9);
  ASSERT_FALSE(a.decoded.empty() || b.decoded.empty()) << "oggenc or oggdec failed";
  const int sa = Add(a), sb = Add(b, 0.5f);
  const int g = Audio_CreateSyncGroup(true);
  ASSERT_EQ(Audio_PlayInSyncGroup(g, sa), 0);
  ASSERT_EQ(Audio_PlayInSyncGroup(g, sb), 1);
  Audio_StartSyncGroup(g);
  EXPECT_TRUE(Audio_SyncGroupIsPlaying(g));
  ASSERT_TRUE(WaitPlaying(g));
  PlayOneHalf();
  ASSERT_TRUE(WaitForHalves(3));
  PlayOneHalf();
  ASSERT_TRUE(WaitForHalves(4));
  bool clamped = false;
  for (size_t k = 0; k < 4; ++k) {
    const MixedHalf h = HalfAt(k);
    EXPECT_EQ(h.group, g);
    EXPECT_EQ(h.first, int64_t(k) * kMonoHalf);
    const auto want = Expected({{&a, 1, 1}, {&b, 0.5f, 0.5f}}, h.first, size_t(kMonoHalf));
    EXPECT_LE(MaxDifference(h.samples, want), 3) << "half " << k;
    for (int16_t s : h.samples) clamped |= s == 32767 || s == -32767;
  }
  EXPECT_TRUE(clamped);
  EXPECT_EQ(OggAudio().SyncGroup(g)->refillFailures.load(), 0);
}

TEST_F(SyncGroupTest, AQuietMemberIsSkippedAndRejoinsAtTheGroupPosition) {
  const Member a = MakeMember(100000, 300, 0.4), b = MakeMember(45000, 700, 0.4);
  ASSERT_FALSE(a.decoded.empty() || b.decoded.empty());
  const int sa = Add(a), sb = Add(b, 0.005f);
  const int g = Audio_CreateSyncGroup(true);
  Audio_PlayInSyncGroup(g, sa);
  Audio_PlayInSyncGroup(g, sb);
  Audio_StartSyncGroup(g);
  ASSERT_TRUE(WaitPlaying(g));
  for (size_t k = 0; k < 2; ++k) {
    const MixedHalf h = HalfAt(k);
    EXPECT_LE(MaxDifference(h.samples, Expected({{&a, 1, 1}}, h.first, size_t(kMonoHalf))), 2) << k;
  }
  // Louder from the next frame: it comes in where the group is, ramping up from the gain it was
  // opened at across its first block.
  Audio().assets[size_t(sb)]->gain = 1;
  Audio_Tick();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  PlayOneHalf();
  ASSERT_TRUE(WaitForHalves(3));
  const MixedHalf h = HalfAt(2);
  ASSERT_EQ(h.first, 2 * kMonoHalf);
  EXPECT_LE(MaxDifference(h.samples, Expected({{&a, 1, 1}, {&b, 0.005f, 1}}, h.first, size_t(kMonoHalf))), 3);
}

TEST_F(SyncGroupTest, PositionCountsWhatHasBeenPlayed) {
  const Member a = MakeMember(200000, 440, 0.3);
  const int sa = Add(a);
  EXPECT_EQ(Audio_SyncGroupGetTrackPos(0), -1);
  const int g = Audio_CreateSyncGroup(false);
  Audio_PlayInSyncGroup(g, sa);
  Audio_StartSyncGroup(g);
  ASSERT_TRUE(WaitPlaying(g));
  // Two halves are queued but nothing has been heard yet.
  EXPECT_NEAR(Audio_SyncGroupGetTrackPos(g), 0, 0.01);
  Render(20000);
  EXPECT_NEAR(Audio_SyncGroupGetTrackPos(g), 20000.0 / 44100, 0.01);
  Render(20000);  // past the first half: the group takes it back and mixes the third
  ASSERT_TRUE(WaitForHalves(3));
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_NEAR(Audio_SyncGroupGetTrackPos(g), 40000.0 / 44100, 0.01);
  EXPECT_EQ(OggAudio().SyncGroup(g)->samplesQueued.load(), 3 * kMonoHalf);
}

TEST_F(SyncGroupTest, RequestsAndADrySourceRestarted) {
  const Member a = MakeMember(20000, 440, 0.3);
  const int g = Audio_CreateSyncGroup(true);
  Audio_PlayInSyncGroup(g, Add(a));
  Audio_StartSyncGroup(g);
  ASSERT_TRUE(WaitPlaying(g));
  OggSyncGroup* group = OggAudio().SyncGroup(g);
  const ALuint source = group->source;
  const auto reaches = [&](auto done) {
    for (int i = 0; i < 2500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  // Both halves played before the thread could refill: it refills, plays again and counts it.
  Render(int(3 * kMonoHalf));
  ASSERT_TRUE(reaches([&] { return group->refillFailures.load() == 1; }));
  ASSERT_TRUE(reaches([&] { return audio_test::SourceInt(source, AL_SOURCE_STATE) == AL_PLAYING; }));
  EXPECT_EQ(audio_test::SourceInt(source, AL_BUFFERS_QUEUED), 2);
  Audio_PauseSyncGroup(g);
  EXPECT_TRUE(reaches([&] { return audio_test::SourceInt(source, AL_SOURCE_STATE) == AL_PAUSED; }));
  Audio_ResumeSyncGroup(g);
  EXPECT_TRUE(reaches([&] { return audio_test::SourceInt(source, AL_SOURCE_STATE) == AL_PLAYING; }));
  Audio_StopSyncGroup(g);
  EXPECT_FALSE(Audio_SyncGroupIsPlaying(g));
  ASSERT_TRUE(reaches([&] { return audio_test::SourceInt(source, AL_SOURCE_STATE) == AL_STOPPED; }));
  EXPECT_TRUE(reaches([&] { return audio_test::SourceInt(source, AL_BUFFERS_QUEUED) == 0; }));
  // Stopped: nothing more is mixed, and the source is not restarted.
  const size_t mixed = HalfCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(HalfCount(), mixed);
  EXPECT_EQ(group->refillFailures.load(), 1);
}

TEST_F(SyncGroupTest, MembersUpToTheCapacityOfOneFormat) {
  const Member mono = MakeMember(4000, 440, 0.3), stereo = MakeMember(4000, 440, 0.3, 2);
  const int sm = Add(mono), ss = Add(stereo);
  const int g = Audio_CreateSyncGroup(true);
  ASSERT_EQ(OggAudio().ChannelsPerManager(), 32);  // 128 sources
  Audio_StartSyncGroup(g);  // no members: nothing starts
  EXPECT_FALSE(Audio_SyncGroupIsPlaying(g));
  EXPECT_EQ(Audio_PlayInSyncGroup(g, sm), 0);
  EXPECT_EQ(Audio_PlayInSyncGroup(g, ss), -1);
  EXPECT_TRUE(Printed("Sync group 0: sound " + std::to_string(ss) + " has 2 channels at 44100 Hz")) << Console();
  for (int i = 1; i < 32; ++i) EXPECT_EQ(Audio_PlayInSyncGroup(g, sm), i);
  EXPECT_EQ(Audio_PlayInSyncGroup(g, sm), -1);
  EXPECT_TRUE(Printed("Too many sounds added to sync group, not adding this one.\n"));
  // The slot table: the first empty slot is reused, and it grows past 8.
  for (int i = 1; i < 9; ++i) EXPECT_EQ(Audio_CreateSyncGroup(false), i);
  EXPECT_EQ(OggAudio().SyncGroupSlots(), 16);
  Audio_DestroySyncGroup(3);
  EXPECT_EQ(OggAudio().SyncGroup(3), nullptr);
  EXPECT_EQ(Audio_CreateSyncGroup(false), 3);
  for (int bad : {-1, 16, 1 << 30}) {
    EXPECT_EQ(Audio_SyncGroupGetTrackPos(bad), -1);
    EXPECT_EQ(Audio_PlayInSyncGroup(bad, sm), -1);
    Audio_StartSyncGroup(bad);
    Audio_DestroySyncGroup(bad);
  }
}

TEST_F(SyncGroupTest, MessagesAreKeptAndPrintedAtDestroy) {
  const int g = Audio_CreateSyncGroup(false);
  OggSyncGroup* group = OggAudio().SyncGroup(g);
  ASSERT_NE(group, nullptr);
  const std::string line(400, 'x');
  for (int i = 0; i < 20; ++i) group->Log("%s\n", line.c_str());
  // Each message keeps at most 255 bytes (the newline is cut off), and the text stays below 2048.
  EXPECT_EQ(group->messages, std::string(8 * 255, 'x'));
  Audio_DestroySyncGroup(g);
  EXPECT_TRUE(Printed(std::string(200, 'x')));
}

}  // namespace
