// Buffer sounds, play queues and recording: the argument rules and texts, lengths from formats
// and rates, the byte buffer kept in use, samples that come out of a loopback device as they went
// in, queued buffers reported in playing order and at the queue's end, and the recording built-ins
// on a machine whose OpenAL has no capture device (the null back end).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <cstring>

#include "engine/audio/buffer_sounds.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/data/buffer.h"
#include "tests/audio/audio_test_support.h"

void DataStructures_Reset();

namespace buffer_sounds_test {
namespace {

// What was posted: "event key=value ..." with the map's numbers.
struct PostedMaps final : OnlineServices {
  void AsyncEvent_PostMap(int map, int sub) override {
    std::string line = std::to_string(sub);
    for (const char* key : {"queue_id", "buffer_id", "queue_shutdown", "channel_index", "data_len"}) {
      Value v = Value::MakeUndefined();
      if (DataService().DsMapFindValue(map, key, &v)) line += std::string(" ") + key + "=" + std::to_string(int64_t(v.real));
    }
    posted.push_back(line);
  }
  std::vector<std::string> posted;
};

// A byte buffer holding the bytes; its id.
int32_t BufferOf(const std::vector<uint8_t>& bytes) {
  const int32_t id = CreateBuffer(int64_t(bytes.size()) + 16, 1, 1);
  IBuffer* b = GetBufferById(id);
  std::memcpy(b->data, bytes.data(), bytes.size());
  b->SetUsedSize(int64_t(bytes.size()));
  return id;
}
std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out(samples.size() * 2);
  std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

template <class Base>
class WithMaps : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    Data_RegisterServices();
    OnlineServiceSlot().Set(&maps_);
    ShowErrorDialogs = false;
  }
  void TearDown() override {
    Base::TearDown();
    OnlineServiceSlot().Set(nullptr);
    Buffer_FreeAll();
    DataStructures_Reset();
    DataServiceSlot().Set(nullptr);
    ErrorAborting = false;
  }
  static std::string LastError() { return LastErrorText ? LastErrorText->text : ""; }
  PostedMaps maps_;
};
using BufferSoundTest = WithMaps<AudioTest>;
using BufferSoundLoopbackTest = WithMaps<LoopbackAudioTest>;

TEST_F(BufferSoundTest, ArgumentsAreCheckedInOrderWithTheirTexts) {
  const int32_t buffer = BufferOf(std::vector<uint8_t>(1000, 0x80));
  const int32_t empty = CreateBuffer(64, 1, 1);
  GetBufferById(empty)->SetUsedSize(0);
  struct Case {
    int buffer, format, rate, offset, length, channels;
    int result;  // 1: a sound
    const char* text;
  } cases[] = {
      {buffer, 2, 8000, 0, 0, 0, -1, "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)"},
      {9999, 1, 8000, 0, 0, 0, -1, "audio_create_buffer_sound: Invalid buffer id: 9999"},
      {empty, 1, 8000, 0, 0, 0, -1, "is empty"},
      {buffer, 1, 8000, 0, 0, 3, -1, "channels should be audio_mono, audio_stereo, or audio_3d"},
      {buffer, 1, 8000, 100, 901, 0, -1, "not enough data in buffer to create sound with offset 100 length 901"},
      {buffer, 1, 8000, 0, INT32_MAX, 0, -1, "not enough data"},
      {buffer, 1, 8000, 100, 0, 0, 1, ""},
      {buffer, 1, 8000, -50, 1000, 2, 1, ""},
  };
  for (const Case& c : cases) {
    const int id = Audio_CreateBufferSound(c.buffer, c.format, c.rate, c.offset, c.length, c.channels);
    if (c.result == 1) {
      EXPECT_GE(id, kAudioBufferSoundBase) << c.offset;
    } else {
      EXPECT_EQ(id, -1) << c.text;
      EXPECT_TRUE(Printed(c.text) || LastError().find(c.text) != std::string::npos) << c.text << "\n" << Console();
    }
  }
  // Offset 100 with length 0: the 900 bytes up to the end, at 8000 Hz of 8-bit mono.
  EXPECT_NEAR(Audio_SoundLength(kAudioBufferSoundBase), 900.0 / 8000, 1e-6);
  // Every buffer sound keeps its buffer in use; freeing gives it back.
  EXPECT_EQ(GetBufferById(buffer)->inUseCount, 2);
  EXPECT_EQ(Audio_FreeBufferSound(kAudioBufferSoundBase), 1);
  EXPECT_EQ(Audio_FreeBufferSound(kAudioBufferSoundBase), 0);
  EXPECT_EQ(Audio_FreeBufferSound(kAudioBufferSoundBase + 99), 0);
  EXPECT_EQ(GetBufferById(buffer)->inUseCount, 1);
  // The freed slot is taken first again.
  EXPECT_EQ(Audio_CreateBufferSound(buffer, 1, 8000, 0, 0, 0), kAudioBufferSoundBase);
}

TEST_F(BufferSoundTest, LengthsFollowFormatChannelsAndTheClampedRate) {
  const int32_t bytes16000 = BufferOf(std::vector<uint8_t>(16000, 0x80));
  const int32_t bytes32000 = BufferOf(std::vector<uint8_t>(32000, 0));
  struct Case {
    int buffer, format, rate, channels;
    double seconds;
  } cases[] = {
      {bytes16000, kAudioFormatU8, 8000, kAudioStereo, 1.0},
      {bytes32000, kAudioFormatS16, 16000, kAudioMono, 1.0},
      {bytes32000, kAudioFormatS16, 16000, kAudio3D, 1.0},
      {bytes16000, kAudioFormatU8, 500, kAudioMono, 16000.0 / 1000},     // 500 Hz counts as 1000
      {bytes32000, kAudioFormatS16, 96000, kAudioStereo, 8000.0 / 48000},  // 96000 Hz counts as 48000
  };
  for (const Case& c : cases) {
    const int id = Audio_CreateBufferSound(c.buffer, c.format, c.rate, 0, 0, c.channels);
    ASSERT_GE(id, 0);
    EXPECT_NEAR(Audio_SoundLength(id), c.seconds, 1e-5) << c.rate;
  }
  // Play queues check their own arguments, channels first.
  EXPECT_EQ(Audio_CreatePlayQueue(2, 8000, 7), -1);
  EXPECT_NE(LastError().find("audio_create_play_queue: channels should be"), std::string::npos);
  EXPECT_EQ(Audio_CreatePlayQueue(2, 8000, 0), -1);
  EXPECT_NE(LastError().find("audio_create_play_queue: unsupported format"), std::string::npos);
  EXPECT_EQ(Audio_CreatePlayQueue(kAudioFormatS16, 8000, 0), kAudioQueueBase);
  EXPECT_TRUE(Printed("create queue 200000"));
  EXPECT_EQ(Audio_QueueBufferSound(kAudioQueueBase + 5, bytes32000, 0, 0), -1);
  EXPECT_TRUE(Printed("audio_queue_buffer_sound : Invalid queue id: 200005"));
  EXPECT_EQ(Audio_QueueBufferSound(kAudioQueueBase, 4444, 0, 0), -1);
  EXPECT_TRUE(Printed("audio_queue_buffer_sound : Invalid buffer sound id: -1"));
}

TEST_F(BufferSoundTest, RecordingOnAMachineWithoutCaptureDevices) {
  const int count = Audio_GetRecorderCount();
  ASSERT_GE(count, 0);
  EXPECT_EQ(Audio_GetRecorderInfo(count), -1);
  EXPECT_TRUE(Printed("audio_get_recorder_info: device " + std::to_string(count) + " no longer attached"));
  EXPECT_EQ(Audio_GetRecorderInfo(-1), -1);
  EXPECT_TRUE(Printed("audio_get_recorder_info: device -1 not available"));
  EXPECT_EQ(Audio_StartRecording(count), -1);
  EXPECT_TRUE(Printed("audio_start_recording: device " + std::to_string(count) + " not available"));
  EXPECT_EQ(Audio_StartRecording(count + 1), -1);
  EXPECT_TRUE(Printed("out of range"));
  EXPECT_EQ(Audio_StopRecording(0), -1);
  EXPECT_TRUE(Printed("audio_stop_recording : recorder 0 is not currently recording"));
  Audio_DeliverRecordings();
  EXPECT_TRUE(maps_.posted.empty());
}

// Capture from a file. OpenAL reads its driver list once per process, so the recording runs in a
// child process of this suite: playback on the null back end, capture on the ALSA back end over a
// configuration of the test's own whose default PCM is ALSA's file plugin reading the samples
// written here, on its null device. That device reports a huge sample count at once, which the
// delivery must not size its buffers by.
int16_t FileSample(size_t i) { return int16_t(int(i * 37 % 60001) - 30000); }
constexpr size_t kFileSamples = 40000;

TEST_F(BufferSoundTest, DISABLED_CaptureChildDeliversTheFilesSamples) {
  ASSERT_NE(std::getenv("ALSA_CONFIG_PATH"), nullptr) << "run by RecordingFromAFileComesOutInOrder";
  const int count = Audio_GetRecorderCount();
  ASSERT_GE(count, 1);
  const int info = Audio_GetRecorderInfo(0);
  ASSERT_GE(info, 0);
  const int recorder = Audio_StartRecording(0);
  ASSERT_EQ(recorder, 0) << Console();
  std::vector<int16_t> captured;
  size_t events = 0;
  for (int frame = 0; frame < 200 && captured.size() < kFileSamples; ++frame) {
    Audio_Tick();
    for (; events < maps_.posted.size(); ++events) {
      const std::string& line = maps_.posted[events];
      ASSERT_EQ(line.rfind("73 ", 0), 0u) << line;
      const size_t at = line.find("buffer_id=");
      ASSERT_NE(at, std::string::npos) << line;
      const int32_t id = int32_t(std::stol(line.substr(at + 10)));
      const IBuffer* b = GetBufferById(id);
      ASSERT_NE(b, nullptr) << line;
      const size_t len = size_t(std::stol(line.substr(line.find("data_len=") + 9)));
      EXPECT_NE(line.find("channel_index=0"), std::string::npos) << line;
      EXPECT_GT(len, 0u);
      EXPECT_LE(len, size_t(2 * kRecordingBufferSamples)) << line;
      EXPECT_EQ(size_t(b->UsedSize()), len);
      const auto* samples = reinterpret_cast<const int16_t*>(b->data);
      captured.insert(captured.end(), samples, samples + len / 2);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(captured.size(), kFileSamples);
  size_t wrong = 0;
  for (size_t i = 0; i < kFileSamples; ++i) wrong += captured[i] != FileSample(i);
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(Audio_StopRecording(recorder), 0);
  EXPECT_EQ(Audio_StopRecording(recorder), -1);
  const size_t posted = maps_.posted.size();
  Audio_Tick();
  EXPECT_EQ(maps_.posted.size(), posted);  // nothing more from a closed recorder
  DataService().DsMapDestroy(info);
}

TEST_F(BufferSoundTest, RecordingFromAFileComesOutInOrder) {
  const auto raw = dir_ / "in.raw";
  std::vector<int16_t> samples(kFileSamples);
  for (size_t i = 0; i < kFileSamples; ++i) samples[i] = FileSample(i);
  audio_test::WriteFile(raw, Bytes(samples));
  const auto conf = dir_ / "asound.conf";
  std::ofstream(conf) << "pcm.!default {\n  type file\n  slave.pcm \"silent\"\n  file \"/dev/null\"\n  infile \""
                      << raw.string() << "\"\n  format \"raw\"\n}\npcm.silent {\n  type null\n}\n";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ALSOFT_DRIVERS=", 15) != 0 && std::strncmp(*e, "ALSA_CONFIG_PATH=", 17) != 0) env.push_back(*e);
  env.push_back("ALSOFT_DRIVERS=null,alsa");
  env.push_back("ALSA_CONFIG_PATH=" + conf.string());
  std::vector<std::string> args = {"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                   "--gtest_filter=BufferSoundTest.DISABLED_CaptureChildDeliversTheFilesSamples"};
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string out = (dir_ / "child.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  const auto text = audio_test::ReadFile(out);
  const std::string report(text.begin(), text.end());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
  EXPECT_NE(report.find("[  PASSED  ] 1 test"), std::string::npos) << report;
}

double Rms(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += double(v) * v;
  return std::sqrt(sum / double(s.size()));
}
int Crossings(const std::vector<float>& s) {
  int n = 0;
  for (size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
  return n;
}

TEST_F(BufferSoundLoopbackTest, ABufferSoundSoundsAsItsSamples) {
  const std::vector<int16_t> sine = audio_test::Sine(kLoopbackMixRate, kLoopbackMixRate, 441);
  const int32_t buffer = BufferOf(Bytes(sine));
  const int id = Audio_CreateBufferSound(buffer, kAudioFormatS16, kLoopbackMixRate, 0, 0, kAudioMono);
  ASSERT_GE(id, 0);
  ASSERT_GE(Audio_PlaySimpleSound(id, 1, 1), 0);
  Render(2048);
  const std::vector<float> out = Render(kLoopbackMixRate / 2);
  EXPECT_NEAR(Rms(out), 0.5 / std::sqrt(2.0), 0.03);
  EXPECT_NEAR(Crossings(out), 441, 3);
}

TEST_F(BufferSoundLoopbackTest, QueuedBuffersAreReportedInPlayingOrderAndAtTheQueuesEnd) {
  const int queue = Audio_CreatePlayQueue(kAudioFormatS16, kLoopbackMixRate, kAudioMono);
  ASSERT_EQ(queue, kAudioQueueBase);
  // Five buffers of a tenth of a second each.
  std::vector<int32_t> buffers;
  for (int k = 0; k < 5; ++k)
    buffers.push_back(BufferOf(Bytes(audio_test::Sine(kLoopbackMixRate / 10, kLoopbackMixRate, 220 * (k + 1)))));
  int voice = -1;
  for (int32_t b : buffers) {
    const int v = Audio_QueueBufferSound(queue, b, 0, 0);
    ASSERT_GE(v, 0);
    if (voice < 0) voice = v;
    EXPECT_EQ(v, voice);  // one voice for the queue
  }
  EXPECT_TRUE(maps_.posted.empty());  // queueing does not start playing
  // Playing the queue takes its voice (under a new play id); played again while it sounds, -1.
  EXPECT_GT(Audio_PlaySimpleSound(queue, 1, 0), voice);
  EXPECT_EQ(Audio_PlaySimpleSound(queue, 1, 0), -1);
  // Three buffers' worth of playing, then the tick collects them.
  Render(kLoopbackMixRate * 3 / 10 + 64);
  Sound_Tick();
  const auto report = [&](int k, int shutdown) {
    return "74 queue_id=" + std::to_string(queue) + " buffer_id=" + std::to_string(buffers[size_t(k)]) +
           " queue_shutdown=" + std::to_string(shutdown);
  };
  EXPECT_EQ(maps_.posted, (std::vector<std::string>{report(0, 0), report(1, 0), report(2, 0)}));
  // The played buffers are free again; the queue's are still held.
  EXPECT_EQ(GetBufferById(buffers[0])->inUseCount, 0);
  EXPECT_EQ(GetBufferById(buffers[4])->inUseCount, 1);
  // Freeing the queue reports what was still on it.
  maps_.posted.clear();
  EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
  EXPECT_EQ(maps_.posted, (std::vector<std::string>{report(3, 1), report(4, 1)}));
  EXPECT_EQ(GetBufferById(buffers[4])->inUseCount, 0);
  EXPECT_EQ(Audio_FreePlayQueue(queue), 0);
}

}  // namespace
}  // namespace buffer_sounds_test
