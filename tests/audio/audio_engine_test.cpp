// The engine core on the null device: ids, voice allocation and stealing, stop timing, fades,
// pitch, the gain product, lengths, track positions, pause, channel count, "-noaudio" and the
// back end's start and end.
#include <cmath>

#include "tests/audio/audio_test_support.h"
#include "tests/world/game_data_program.h"
#include "tools/datapack/datapack.h"

using audio_test::SourceFloat;
using audio_test::SourceInt;

namespace {

TEST_F(AudioTest, IdsResolveInTheirRangesAndVoiceIdsCountUpFrom400001) {
  const int a = AddWav();
  const int b = AddWav();
  EXPECT_EQ(Audio_FindSound(a), Audio().assets[0].get());
  EXPECT_EQ(Audio_FindSound(b), Audio().assets[1].get());
  // The asset id equal to the count finds nothing; no buffer sound, queue or stream exists.
  for (int id : {2, -1, 100000, 200000, 300000, 400000, 400001})
    EXPECT_EQ(Audio_FindSound(id), nullptr) << id;

  const int first = Audio_PlaySimpleSound(a, 1, 0);
  const int second = Audio_PlaySoundAt(b, 1, 2, 3, 100, 1000, 1, 0, 1);
  EXPECT_EQ(first, 400001);
  EXPECT_EQ(second, 400002);
  Audio_StopAll(true);
  // Ids are never reused, even on a voice record that is.
  EXPECT_EQ(Audio_PlaySimpleSound(a, 1, 0), 400003);
  EXPECT_EQ(Audio().voices.size(), 2u);

  struct NameCase {
    int id;
    const char* name;
  };
  for (const NameCase& c : {NameCase{a, "sound0"}, NameCase{400003, "sound0"}, NameCase{2, "<undefined>"},
                            NameCase{400001, "<undefined>"}, NameCase{-1, "<undefined>"}})
    EXPECT_STREQ(Audio_GetName(c.id), c.name) << c.id;
  EXPECT_EQ(Audio_FindByName("sound1"), 1);
  EXPECT_EQ(Audio_FindByName("Sound1"), -1);
}

TEST_F(AudioTest, UnknownSoundsAreLoggedAndAnsweredPerOperation) {
  const int emitter = Audio_CreateEmitter();
  EXPECT_EQ(Audio_PlaySimpleSound(7, 1, 0), 0);
  EXPECT_EQ(Audio_PlaySoundAt(7, 0, 0, 0, 1, 1, 1, 0, 1), 0);
  EXPECT_EQ(Audio_PlaySound(emitter, 7, 0, 1), 0);
  EXPECT_EQ(CountPrinted("Error: no sound exists for soundid 7\n"), 3u) << Console();
  // Queries of nothing give their empty values.
  EXPECT_FALSE(Audio_Exists(7));
  EXPECT_FALSE(Audio_IsPlaying(7));
  EXPECT_EQ(Audio_GetType(7), -1);
  EXPECT_EQ(Audio_GetGain(7), 0);
  EXPECT_EQ(Audio_GetPitch(7), 1);
  EXPECT_EQ(Audio_SoundLength(7), -1);
  EXPECT_EQ(Audio_GetTrackPos(400099), 0);
}

TEST_F(AudioTest, AFullPoolIsStolenOnlyByAHigherPriorityAndTheFirstOfTheLowestLoses) {
  const int sound = AddWav();
  std::vector<int> voices;
  for (int i = 0; i < 128; ++i) voices.push_back(Audio_PlaySimpleSound(sound, i == 40 || i == 90 ? 3 : 5, 1));
  ASSERT_EQ(Audio().voices.size(), 128u);
  for (int id : voices) ASSERT_TRUE(Audio_IsPlaying(id));

  EXPECT_EQ(Audio_PlaySimpleSound(sound, 3, 1), -1);  // nothing below 3
  const int stolen = Audio_PlaySimpleSound(sound, 6, 1);
  ASSERT_GT(stolen, 0);
  EXPECT_EQ(VoiceRecord(stolen)->sourceIndex, 40);  // the first of the two at priority 3
  EXPECT_FALSE(Audio_IsPlaying(voices[40]));
  const int next = Audio_PlaySimpleSound(sound, 6, 1);
  EXPECT_EQ(VoiceRecord(next)->sourceIndex, 90);

  // A soft-stopped voice is stolen before anything else, even by the lowest priority.
  Audio_StopSound(voices[7]);
  const int taken = Audio_PlaySimpleSound(sound, -5, 1);
  ASSERT_GT(taken, 0);
  EXPECT_EQ(VoiceRecord(taken)->sourceIndex, 7);
}

TEST_F(AudioTest, FinishedAndInactiveVoicesAreReusedBeforeNewRecords) {
  const int shortSound = AddWav(64);
  const int longSound = AddWav();
  const int a = Audio_PlaySimpleSound(shortSound, 1, 0);
  Audio_PlaySimpleSound(longSound, 1, 1);
  ASSERT_TRUE(TickUntil([&] { return !Audio_IsPlaying(a); }));
  // The stopped source's voice still counts as active until it is taken again.
  EXPECT_TRUE(Audio().voices[0]->active);
  const int c = Audio_PlaySimpleSound(longSound, 1, 0);
  EXPECT_EQ(VoiceRecord(c)->sourceIndex, 0);
  EXPECT_EQ(Audio().voices.size(), 2u);
}

TEST_F(AudioTest, ASoftStopMutesAtOnceAndStopsOnTheNextFrame) {
  const int sound = AddWav();
  const int voice = Audio_PlaySimpleSound(sound, 1, 1);
  const ALuint source = SourceOf(voice);
  Audio_StopSound(voice);
  EXPECT_EQ(SourceFloat(source, AL_GAIN), 0.0f);
  EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
  // The id is gone for every id-based operation at once.
  EXPECT_EQ(Audio_FindVoice(voice), nullptr);
  EXPECT_FALSE(Audio_IsPlaying(voice));
  EXPECT_FALSE(Audio_Exists(voice));
  Ticks(1);
  EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_FALSE(Audio().voices[0]->active);

  // A sound id stops all of its voices; a hard stop of everything releases at once.
  const int x = Audio_PlaySimpleSound(sound, 1, 1);
  const int y = Audio_PlaySimpleSound(sound, 1, 1);
  Audio_StopSound(sound);
  EXPECT_FALSE(Audio_IsPlaying(x) || Audio_IsPlaying(y));
  const int z = Audio_PlaySimpleSound(sound, 1, 1);
  Audio_StopAll(true);
  EXPECT_EQ(SourceInt(SourceOf(z), AL_SOURCE_STATE), AL_STOPPED);
  for (auto& v : Audio().voices) EXPECT_FALSE(v->active);
}

TEST_F(AudioTest, FadesRunOverFramesOfTheRoomSpeed) {
  struct FadeCase {
    int roomSpeed;  // 0: no room
    int milliseconds;
    int frames;
  };
  const int sound = AddWav();
  for (const FadeCase& c : {FadeCase{0, 1000, 30}, FadeCase{60, 1000, 62}, FadeCase{30, 10, 1}, FadeCase{2000, 5, 5}}) {
    CRoom room;
    room.speed = c.roomSpeed;
    Room_SetCurrent(c.roomSpeed ? &room : nullptr);
    EXPECT_EQ(Audio_FadeFrames(c.milliseconds), c.frames) << c.roomSpeed;
    const int voice = Audio_PlaySimpleSound(sound, 1, 1);
    Audio_SoundGain(voice, 0, c.milliseconds);
    Ticks(c.frames - 1);
    EXPECT_GT(Audio_GetGain(voice), 0.0f) << c.roomSpeed;
    Ticks(1);
    EXPECT_NEAR(Audio_GetGain(voice), 0.0f, 1e-6) << c.roomSpeed;
    EXPECT_NEAR(SourceFloat(SourceOf(voice), AL_GAIN), 0.0f, 1e-6);
    Audio_StopAll(true);
    Room_SetCurrent(nullptr);
  }
}

TEST_F(AudioTest, SoundFadesClampAndReachTheVoicesThroughTheGainProduct) {
  const int sound = AddWav(22050, 0.5f);
  const int voice = Audio_PlaySimpleSound(sound, 1, 1);
  EXPECT_FLOAT_EQ(SourceFloat(SourceOf(voice), AL_GAIN), 0.5f);
  Audio_SoundGain(sound, 2, 100);  // 3 frames at 30 steps a second, clamped at 1
  Ticks(3);
  EXPECT_FLOAT_EQ(Audio_GetGain(sound), 1.0f);
  EXPECT_FLOAT_EQ(SourceFloat(SourceOf(voice), AL_GAIN), 1.0f);
  // Immediate changes: the voice's gain times the sound's.
  Audio_SoundGain(voice, 0.25f, 0);
  EXPECT_FLOAT_EQ(SourceFloat(SourceOf(voice), AL_GAIN), 0.25f);
  Audio_SoundGain(sound, 0.5f, 0);
  EXPECT_FLOAT_EQ(SourceFloat(SourceOf(voice), AL_GAIN), 0.125f);
  // A zero-length change to the current gain changes nothing (an OpenAL value set aside stays).
  alSourcef(SourceOf(voice), AL_GAIN, 0.9f);
  Audio_SoundGain(voice, 0.25f, 0);
  EXPECT_FLOAT_EQ(SourceFloat(SourceOf(voice), AL_GAIN), 0.9f);
}

TEST_F(AudioTest, PitchIsClampedAndAppliedPerVoiceOrPerSound) {
  struct PitchCase {
    float asked;
    float kept;
  };
  const int sound = AddWav();
  const int voice = Audio_PlaySimpleSound(sound, 1, 1);
  for (const PitchCase& c : {PitchCase{0, 0.0039f}, PitchCase{-3, 0.0039f}, PitchCase{1000, 256}, PitchCase{2, 2}}) {
    Audio_SoundPitch(voice, c.asked);
    EXPECT_FLOAT_EQ(Audio_GetPitch(voice), c.kept) << c.asked;
    EXPECT_FLOAT_EQ(SourceFloat(SourceOf(voice), AL_PITCH), std::min(c.kept, 256.0f)) << c.asked;
  }
  Audio_SoundPitch(sound, 1.5f);
  EXPECT_FLOAT_EQ(Audio_GetPitch(sound), 1.5f);
  EXPECT_FLOAT_EQ(SourceFloat(SourceOf(voice), AL_PITCH), 1.5f);
  // A new play starts at the sound's pitch and reports its own voice pitch of 1.
  const int other = Audio_PlaySimpleSound(sound, 1, 1);
  EXPECT_FLOAT_EQ(SourceFloat(SourceOf(other), AL_PITCH), 1.5f);
  EXPECT_FLOAT_EQ(Audio_GetPitch(other), 1.0f);
}

TEST_F(AudioTest, LengthsComeFromTheBufferAndTrackPositionsFromTheSource) {
  struct LengthCase {
    int frames, rate, channels;
    float seconds;
  };
  for (const LengthCase& c : {LengthCase{22050, 22050, 1, 1.0f}, LengthCase{11025, 44100, 2, 0.25f},
                              LengthCase{8000, 8000, 2, 1.0f}}) {
    const int id = AddAsset(audio_test::MakeWav(audio_test::Sine(c.frames, c.rate, 440, c.channels), c.rate, c.channels));
    EXPECT_FLOAT_EQ(Audio_SoundLength(id), c.seconds) << c.frames;
  }
  const int sound = 0;
  // The start position only moves below the length; new plays begin there.
  Audio_SetTrackPos(sound, 0.5f);
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(sound), 0.5f);
  Audio_SetTrackPos(sound, 1.0f);
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(sound), 0.5f);
  const int voice = Audio_PlaySimpleSound(sound, 1, 1);
  EXPECT_FLOAT_EQ(Audio_SoundLength(voice), 1.0f);
  EXPECT_GE(Audio_GetTrackPos(voice), 0.5f);
  Audio_SetTrackPos(voice, 0.25f);
  EXPECT_NEAR(Audio_GetTrackPos(voice), 0.25f, 0.1f);
  Audio_SetTrackPos(voice, -4);
  EXPECT_NEAR(Audio_GetTrackPos(voice), 0.0f, 0.1f);
}

TEST_F(AudioTest, APausedVoiceStillCountsAsPlaying) {
  const int sound = AddWav();
  const int a = Audio_PlaySimpleSound(sound, 1, 1);
  const int b = Audio_PlaySimpleSound(sound, 1, 1);
  Audio_PauseSound(a);
  EXPECT_EQ(SourceInt(SourceOf(a), AL_SOURCE_STATE), AL_PAUSED);
  EXPECT_TRUE(Audio_IsPlaying(a));
  EXPECT_TRUE(Audio_IsPaused(a));
  EXPECT_FALSE(Audio_IsPaused(b));
  EXPECT_TRUE(Audio_IsPaused(sound));
  Audio_ResumeSound(a);
  EXPECT_FALSE(Audio_IsPaused(a));
  Audio_PauseAll();
  EXPECT_TRUE(Audio_IsPaused(a) && Audio_IsPaused(b));
  Audio_ResumeAll();
  EXPECT_EQ(SourceInt(SourceOf(b), AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(AudioTest, ChannelCountRebuildsTheSourcesOnlyWhenItChanges) {
  const int sound = AddWav();
  Audio_PlaySimpleSound(sound, 1, 1);
  EXPECT_EQ(Audio().ChannelCount(), 128);
  Audio_SetChannelCount(1);
  EXPECT_EQ(Audio().ChannelCount(), 2);
  EXPECT_TRUE(Audio().voices.empty());
  Audio_SetChannelCount(2);
  EXPECT_EQ(CountPrinted("Audio setting channel count to"), 1u);
  Audio_PlaySimpleSound(sound, 1, 1);
  Audio_PlaySimpleSound(sound, 1, 1);
  EXPECT_EQ(Audio_PlaySimpleSound(sound, 1, 1), -1);
}

// A channel count past what the device has keeps every source the device gives (and says so once),
// so sounds still play; a huge count stops at the device's limit at once instead of making a name
// array for all of it first.
TEST_F(AudioTest, AChannelCountPastTheDeviceKeepsEverySourceItGives) {
  const int sound = AddWav(22050 * 4);
  int limit = 0;
  for (int asked : {257, 100000000, INT32_MAX, 257}) {
    SCOPED_TRACE(asked);
    const auto start = std::chrono::steady_clock::now();
    Audio_SetChannelCount(asked);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    const int count = Audio().ChannelCount();
    EXPECT_GE(count, 128);  // at least what start-up made
    EXPECT_LT(count, 257);
    if (limit == 0) limit = count;
    EXPECT_EQ(count, limit);
    // The device has nothing left to give.
    ALuint extra = 0;
    alGenSources(1, &extra);
    EXPECT_NE(alGetError(), AL_NO_ERROR);
    // Sounds play on the sources kept, one voice per source.
    const int first = Audio_PlaySimpleSound(sound, 1, 1);
    ASSERT_GT(first, 0);
    EXPECT_TRUE(Audio_IsPlaying(first));
    for (int i = 1; i < count; ++i) ASSERT_GT(Audio_PlaySimpleSound(sound, 1, 1), 0) << i;
    EXPECT_EQ(Audio_PlaySimpleSound(sound, 1, 1), -1);  // every source is busy
    Audio_StopAll(true);
  }
  EXPECT_EQ(CountPrinted("Error creating audio sources"), 4u);
}

TEST_F(AudioTest, ADamagedWaveGivesNoBufferAndItsPlaysDoNotSound) {
  std::vector<uint8_t> wav = audio_test::MakeWav(audio_test::Sine(100, 8000, 440), 8000, 1);
  std::vector<uint8_t> cut(wav.begin(), wav.begin() + 30);
  std::vector<uint8_t> wrongTag = wav;
  wrongTag[0] = 'X';
  for (auto* bytes : {&cut, &wrongTag}) {
    const int id = AddAsset(*bytes);
    EXPECT_EQ(Audio().assets[size_t(id)]->alBuffer, 0);
    const int voice = Audio_PlaySimpleSound(id, 1, 0);
    EXPECT_GT(voice, 0);
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_EQ(Audio_SoundLength(id), -1);
  }
}

// A chunk of odd length is followed by a pad byte: a "data" chunk right after it, without the
// pad, is not where ALUT looks, and what ALUT would read there lies past the image.
TEST_F(AudioTest, OddChunksArePaddedAsTheWaveReaderPadsThem) {
  const std::vector<uint8_t> wav = audio_test::MakeWav(audio_test::Sine(100, 8000, 440), 8000, 1);
  // The format chunk given a length (zeros after its fields), then the samples' chunk, whole or
  // declared empty and ending the image.
  auto withFormatLength = [&](uint8_t length, bool pad, bool samples) {
    std::vector<uint8_t> image(wav.begin(), wav.begin() + 36);  // up to the end of the format
    image[16] = length;
    image.resize(20 + size_t(length), 0);
    if (pad) image.push_back(0);
    if (samples) image.insert(image.end(), wav.begin() + 36, wav.end());
    else image.insert(image.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
    return image;
  };
  const struct {
    std::vector<uint8_t> image;
    bool loads;
  } cases[] = {
      {withFormatLength(17, true, true), true},
      {withFormatLength(17, false, true), false},
      {withFormatLength(23, false, true), false},
      {withFormatLength(23, false, false), false},
  };
  for (const auto& c : cases) {
    const int id = AddAsset(c.image);
    EXPECT_EQ(Audio().assets[size_t(id)]->alBuffer > 0, c.loads) << c.image.size();
  }
}

// Engines that do not run ----------------------------------------------------------------------

class AudioOffTest : public AudioTest {
 protected:
  void SetUp() override {
    startHardware_ = false;
    AudioTest::SetUp();
  }
};

TEST_F(AudioOffTest, NoAudioAndAnUnselectedEngineAnswerEverythingEmpty) {
  for (bool noAudio : {true, false}) {
    Settings().audioEnabled = !noAudio;
    Options().flags[kOptionNewAudioEngine] = noAudio;  // either switch alone keeps it off
    Sound_StartHardware();
    EXPECT_FALSE(Audio_IsActive());
    EXPECT_EQ(Sound_Hardware()->initialised, !noAudio);
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 0), -1);
    EXPECT_EQ(Audio_PlaySoundAt(0, 0, 0, 0, 1, 1, 1, 0, 1), -1);
    EXPECT_EQ(Audio_PlaySound(0, 0, 0, 1), -1);
    EXPECT_EQ(Audio_CreateEmitter(), -1);
    EXPECT_EQ(Audio_SoundLength(0), -1);
    EXPECT_STREQ(Audio_GetName(0), "<undefined>");
    EXPECT_EQ(Audio_GetListenerData(0), -1);
    Sound_Tick();
    Sound_End();
  }
  EXPECT_FALSE(Printed("OpenAL error")) << Console();
}

TEST_F(AudioOffTest, ADeviceOpenedAheadIsTakenByTheBackEndOrClosedAtTheEnd) {
  // Taken: the back end and the engine start on it.
  Sound_OpenDeviceAhead();
  Sound_StartHardware();
  EXPECT_TRUE(Sound_Hardware()->initialised);
  EXPECT_TRUE(Audio_IsActive());
  EXPECT_NE(alcGetCurrentContext(), nullptr);
  Sound_End();
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  // Not taken (the game never reached its sounds): the end closes it, so that a later start
  // opens a device of its own.
  Sound_OpenDeviceAhead();
  Sound_End();
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  Sound_StartHardware();
  EXPECT_TRUE(Sound_Hardware()->initialised);
  EXPECT_TRUE(Audio_IsActive());
  Sound_End();
  EXPECT_FALSE(Printed("ALUT Error")) << Console();
}

TEST_F(AudioOffTest, ADeviceThatCannotOpenLeavesTheGameSilentAndRunning) {
  // ALUT started already: its own start fails the way a missing device makes it fail.
  ASSERT_TRUE(alutInitWithoutContext(nullptr, nullptr));
  Sound_StartHardware();
  EXPECT_FALSE(Sound_Hardware()->initialised);
  EXPECT_FALSE(Audio_IsActive());
  EXPECT_TRUE(Printed("ALUT Error : ")) << Console();
  EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 0), -1);
  Sound_Tick();
  Sound_End();
  alutExit();

  // The program itself, with a driver list that names no device, prepares its game and runs.
  datapack::GameDataWriter out;
  datapack::Header header;
  header.roomOrder = {0};
  datapack::WriteHeader(out, header);
  datapack::Options options;
  options.flags = 1u << kOptionNewAudioEngine;
  datapack::WriteOptions(out, options);
  datapack::Sound sound;
  sound.name = "snd";
  datapack::WriteSounds(out, {sound});
  datapack::WriteAudio(out, {{true, audio_test::MakeWav(audio_test::Sine(100, 8000, 440), 8000, 1)}});
  datapack::Room room;
  room.name = "rm";
  datapack::WriteRooms(out, {room});
  audio_test::WriteFile(dir_ / "game.win", out.Build());
  setenv("ALSOFT_DRIVERS", "nothing-here", 1);
  std::string output;
  const int code = RunUntil(HoldoutBinary(), {"-game", (dir_ / "game.win").string()}, "Finished PrepareGame() \n", &output);
  setenv("ALSOFT_DRIVERS", "null", 1);
  EXPECT_EQ(code, kStopped) << output;
  EXPECT_NE(output.find("ALUT Error : There was an error opening the ALC device"), std::string::npos) << output;
  EXPECT_NE(output.find("Audio_Load()"), std::string::npos) << output;
}

}  // namespace
