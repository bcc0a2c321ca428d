// Ogg Vorbis: the memory callbacks, whole-sound decoding and streamed playback on the null
// device (from memory, from a file, and streams made at run time).
#include <climits>

#include "engine/audio/ogg_memory.h"
#include "tests/audio/audio_test_support.h"

using audio_test::CachedOgg;
using audio_test::SourceInt;

namespace {

ALint BufferInt(ALuint buffer, ALenum what) {
  ALint v = 0;
  alGetBufferi(buffer, what, &v);
  return v;
}

// The CRC of an Ogg page (polynomial 0x04c11db7, no reflection), with its own CRC field zeroed.
uint32_t OggPageCrc(const uint8_t* page, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = (i >= 22 && i < 26) ? 0 : page[i];
    crc ^= uint32_t(byte) << 24;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  return crc;
}

// Rewrites the granule position of the last page (and its CRC): the total the stream claims.
std::vector<uint8_t> WithLastGranule(std::vector<uint8_t> ogg, int64_t granule) {
  size_t last = 0;
  for (size_t at = 0; at + 27 <= ogg.size(); ++at)
    if (std::memcmp(&ogg[at], "OggS", 4) == 0) last = at;
  for (int i = 0; i < 8; ++i) ogg[last + 6 + size_t(i)] = uint8_t(uint64_t(granule) >> (8 * i));
  const size_t segments = ogg[last + 26];
  size_t size = 27 + segments;
  for (size_t i = 0; i < segments; ++i) size += ogg[last + 27 + i];
  const uint32_t crc = OggPageCrc(&ogg[last], size);
  for (int i = 0; i < 4; ++i) ogg[last + 22 + size_t(i)] = uint8_t(crc >> (8 * i));
  return ogg;
}

class OggTest : public AudioTest {
 protected:
  // A sound record over Ogg bytes, as preparation leaves a compressed sound.
  AudioSound* CompressedSound(const std::vector<uint8_t>& ogg) {
    const int id = AddAsset(ogg, 102);
    return Audio().assets[size_t(id)].get();
  }
};

TEST_F(OggTest, MemorySeeksStayInsideTheData) {
  std::vector<uint8_t> bytes(100, 7);
  AudioSound sound;
  sound.compressedData = bytes.data();
  sound.compressedSize = 100;
  OggMemorySource source{sound.compressedData, sound.compressedSize, 0};
  struct SeekCase {
    int64_t from;
    int64_t offset;
    int whence;
    int result;
    long position;
  };
  const SeekCase cases[] = {
      {0, 40, SEEK_SET, 0, 40},   {40, 10, SEEK_CUR, 0, 50},    {50, 0, SEEK_END, 0, 100},
      {0, 100, SEEK_SET, 0, 100}, {0, 101, SEEK_SET, -1, 100},  {50, -60, SEEK_CUR, -1, 100},
      {20, -5, SEEK_END, 0, 95},  {20, 5, 7, -1, 20},           {0, (int64_t(1) << 32) + 3, SEEK_SET, 0, 3},
  };
  for (const SeekCase& c : cases) {
    source.readPosition = uint32_t(c.from);
    EXPECT_EQ(OggMemSeek(&source, c.offset, c.whence), c.result) << c.offset;
    EXPECT_EQ(OggMemTell(&source), c.position) << c.offset;
  }
  source.readPosition = 90;
  uint8_t out[64];
  EXPECT_EQ(OggMemRead(out, 1, 64, &source), 10u);
  EXPECT_EQ(OggMemRead(out, 1, 64, &source), 0u);
  EXPECT_EQ(OggMemClose(&source), 0);
}

TEST_F(OggTest, DecodingGivesOneBufferOfTwoBytesPerSamplePerChannel) {
  struct DecodeCase {
    int frames, rate, channels;
    ALenum format;
  };
  for (const DecodeCase& c : {DecodeCase{8000, 8000, 1, AL_FORMAT_MONO16}, DecodeCase{11025, 22050, 2, AL_FORMAT_STEREO16}}) {
    const std::vector<uint8_t>& ogg = CachedOgg(c.frames, c.rate, 440, c.channels);
    ASSERT_FALSE(ogg.empty()) << "oggenc";
    const int id = AddAsset(ogg, 103);
    const AudioSound* sound = Audio().assets[size_t(id)].get();
    ASSERT_GT(sound->alBuffer, 0) << Console();
    EXPECT_EQ(BufferInt(ALuint(sound->alBuffer), AL_SIZE), c.frames * 2 * c.channels);
    EXPECT_EQ(BufferInt(ALuint(sound->alBuffer), AL_FREQUENCY), c.rate);
    EXPECT_EQ(BufferInt(ALuint(sound->alBuffer), AL_CHANNELS), c.channels);
    EXPECT_FLOAT_EQ(Audio_SoundLength(id), float(c.frames) / float(c.rate));
    // Decoded sounds play from their buffer, not through a stream.
    const int voice = Audio_PlaySimpleSound(id, 1, 0);
    EXPECT_TRUE(Audio_IsPlaying(voice));
    EXPECT_FALSE(VoiceRecord(voice)->streamed);
  }
  EXPECT_TRUE(Printed("Decoding ogg sound0 ...\n")) << Console();
}

TEST_F(OggTest, DamagedOggsGiveNoBufferOrThePartThatDecodes) {
  // Five seconds: several audio pages, so that a cut leaves some of them whole.
  const std::vector<uint8_t>& ogg = CachedOgg(220500, 44100, 440, 1);
  ASSERT_FALSE(ogg.empty());
  // Not an Ogg file at all.
  AudioSound* garbage = CompressedSound(std::vector<uint8_t>(500, 0x41));
  EXPECT_EQ(DecompressOgg(garbage), 0u);
  EXPECT_TRUE(Printed("opening ogg stream for sound0\n")) << Console();
  // Truncated: the samples of the whole pages before the cut.
  AudioSound* truncated = CompressedSound(std::vector<uint8_t>(ogg.begin(), ogg.begin() + long(ogg.size() * 2 / 3)));
  const ALuint part = DecompressOgg(truncated);
  ASSERT_GT(part, 0u);
  EXPECT_GT(BufferInt(part, AL_SIZE), 0);
  EXPECT_LT(BufferInt(part, AL_SIZE), 220500 * 2);
  alDeleteBuffers(1, &part);
  // A stream that claims a second more than it holds: the samples it has, and a note.
  const ALuint shortOfClaim = DecompressOgg(CompressedSound(WithLastGranule(ogg, 220500 + 44100)));
  EXPECT_TRUE(Printed("(expected: 529200)\n")) << Console();
  ASSERT_GT(shortOfClaim, 0u);
  EXPECT_GE(BufferInt(shortOfClaim, AL_SIZE), 220500 * 2);
  EXPECT_LT(BufferInt(shortOfClaim, AL_SIZE), 529200);
  alDeleteBuffers(1, &shortOfClaim);
  // A total too large for any buffer is refused before anything is allocated.
  AudioSound* huge = CompressedSound(WithLastGranule(ogg, int64_t(1) << 40));
  EXPECT_EQ(DecompressOgg(huge), 0u);
  EXPECT_TRUE(Printed("ERROR: failed to allocate buffer of")) << Console();
  // Nothing to decode.
  AudioSound empty;
  EXPECT_EQ(DecompressOgg(&empty), 0u);
}

// Streams --------------------------------------------------------------------------------------

TEST_F(OggTest, AStreamedSoundPlaysOnTheManagerOfItsSourceAndIsReleasedAtItsEnd) {
  const int wav = AddWav();
  const int stream = AddAsset(CachedOgg(4410, 44100, 440, 1), 102);  // a tenth of a second
  for (int i = 0; i < 5; ++i) Audio_PlaySimpleSound(wav, 1, 1);
  const int voice = Audio_PlaySimpleSound(stream, 1, 0);
  ASSERT_EQ(VoiceRecord(voice)->sourceIndex, 5);
  EXPECT_TRUE(VoiceRecord(voice)->streamed);
  EXPECT_TRUE(Audio_IsPlaying(voice));
  // Source 5 belongs to manager 1; only that manager's thread was started.
  for (int m = 0; m < 4; ++m) EXPECT_EQ(OggAudio().ManagerRunning(m), m == 1) << m;
  ASSERT_TRUE(TickUntil([&] { return SourceInt(SourceOf(voice), AL_SOURCE_STATE) == AL_PLAYING; })) << Console();
  ASSERT_TRUE(TickUntil([&] { return !Audio_IsPlaying(voice); })) << Console();
  EXPECT_FALSE(VoiceRecord(voice)->active);
}

TEST_F(OggTest, AStoppedStreamStaysActiveUntilItsChannelHasStopped) {
  const int stream = AddAsset(CachedOgg(44100, 44100, 440, 2), 102);
  const int voice = Audio_PlaySimpleSound(stream, 1, 1);
  ASSERT_TRUE(TickUntil([&] { return SourceInt(SourceOf(voice), AL_SOURCE_STATE) == AL_PLAYING; }));
  Audio_StopSound(voice);
  Ticks(1);  // the hard stop is posted to the channel
  AudioVoice* record = VoiceRecord(voice);
  EXPECT_TRUE(record->active);
  EXPECT_TRUE(record->stopPending);
  // Stopped all the same, whenever the decode thread gets to the channel.
  EXPECT_FALSE(Audio_IsPlaying(voice));
  EXPECT_FALSE(Audio_IsPlaying(stream));
  Ticks(2);
  if (record->active) {
    EXPECT_FALSE(Audio_IsPlaying(voice) || Audio_IsPlaying(stream));
  }
  ASSERT_TRUE(TickUntil([&] { return !record->active; }));
  EXPECT_EQ(SourceInt(SourceOf(voice), AL_SOURCE_STATE), AL_STOPPED);
  // A stop is not a failure: nothing was logged by the threads.
  EXPECT_FALSE(Printed("error")) << Console();
}

TEST_F(OggTest, ALoopingStreamKeepsPlayingPastItsEndAndReportsItsPositionModuloTheLength) {
  const int stream = AddAsset(CachedOgg(2205, 22050, 440, 1), 102);  // 0.1 s
  const int voice = Audio_PlaySimpleSound(stream, 1, 1);
  ASSERT_TRUE(TickUntil([&] { return SourceInt(SourceOf(voice), AL_SOURCE_STATE) == AL_PLAYING; }));
  EXPECT_FALSE(TickUntil([&] { return !Audio_IsPlaying(voice); }, 0.5));
  EXPECT_NEAR(Audio_SoundLength(stream), 0.1f, 1e-4);
  const float position = Audio_GetTrackPos(voice);
  EXPECT_GE(position, 0.0f);
  EXPECT_LE(position, 0.1f);
}

TEST_F(OggTest, FileStreamsResolveTheirFileAndMissingFilesDoNotStart) {
  const std::string path = (dir_ / "music.ogg").string();
  audio_test::WriteFile(path, CachedOgg(8000, 8000, 440, 1));
  const int fromFile = AddAsset({1}, 1, path);
  EXPECT_EQ(Audio_GetType(fromFile), 1);
  EXPECT_EQ(Audio_GetType(AddWav()), 0);
  const int voice = Audio_PlaySimpleSound(fromFile, 1, 0);
  EXPECT_EQ(Audio().assets[size_t(fromFile)]->resolvedPath, path);
  ASSERT_TRUE(TickUntil([&] { return SourceInt(SourceOf(voice), AL_SOURCE_STATE) == AL_PLAYING; })) << Console();
  EXPECT_FLOAT_EQ(Audio_SoundLength(fromFile), 1.0f);

  const int missing = AddAsset({1}, 1, (dir_ / "nothing.ogg").string());
  const int silent = Audio_PlaySimpleSound(missing, 1, 0);
  EXPECT_GT(silent, 0);
  EXPECT_FALSE(Audio_IsPlaying(silent));
  EXPECT_TRUE(Printed("COggAudio::PlaySound- could not find audio file for sound " + (dir_ / "nothing.ogg").string()))
      << Console();
}

TEST_F(OggTest, StreamsAreMadeInFreeSlotsAndDestroyedWithTheirVoices) {
  const std::string path = (dir_ / "voice.ogg").string();
  audio_test::WriteFile(path, CachedOgg(44100, 44100, 440, 1));
  const int a = Audio_CreateStream(path.c_str());
  const int b = Audio_CreateStream(path.c_str());
  EXPECT_EQ(a, 300000);
  EXPECT_EQ(b, 300001);
  EXPECT_TRUE(Printed("create stream 300001\n"));
  EXPECT_EQ(Audio_CreateStream((dir_ / "none.ogg").c_str()), -1);
  EXPECT_TRUE(Printed("audio_create_stream : could not file file '")) << Console();
  // The length is 0 until the header is read by the first track-position query of a voice.
  EXPECT_EQ(Audio().streams[0]->length, 0);
  const int voice = Audio_PlaySimpleSound(a, 1, 1);
  ASSERT_TRUE(TickUntil([&] { return SourceInt(SourceOf(voice), AL_SOURCE_STATE) == AL_PLAYING; }));
  Audio_GetTrackPos(voice);
  EXPECT_FLOAT_EQ(Audio_SoundLength(a), 1.0f);

  EXPECT_EQ(Audio_DestroyStream(a), 1);
  EXPECT_EQ(Audio_DestroyStream(a), -1);
  EXPECT_EQ(Audio_DestroyStream(12), -1);
  EXPECT_TRUE(Printed("audio_destroy_stream : Invalid stream id: 12\n"));
  ASSERT_TRUE(TickUntil([&] { return !VoiceRecord(voice)->active; }));
  EXPECT_EQ(Audio_CreateStream(path.c_str()), 300000);
}

TEST_F(OggTest, APausedStreamStaysPausedWhenStartedOrSought) {
  const int stream = AddAsset(CachedOgg(44100, 44100, 440, 1), 102);
  // Paused before the decode thread took the start: it starts paused.
  const int voice = Audio_PlaySimpleSound(stream, 1, 1);
  Audio_PauseSound(voice);
  ASSERT_TRUE(TickUntil([&] { return SourceInt(SourceOf(voice), AL_SOURCE_STATE) == AL_PAUSED; }, 2)) << Console();
  EXPECT_FALSE(TickUntil([&] { return SourceInt(SourceOf(voice), AL_SOURCE_STATE) != AL_PAUSED; }, 0.2));
  // A seek keeps it paused at the new position (the thread takes it within a pass or two).
  Audio_SetTrackPos(voice, 0.5f);
  EXPECT_FALSE(TickUntil([] { return false; }, 0.1));
  EXPECT_FALSE(TickUntil([&] { return SourceInt(SourceOf(voice), AL_SOURCE_STATE) != AL_PAUSED; }, 0.2));
  int consumed = -1;
  float start = 0;
  ASSERT_TRUE(OggAudio().ChannelPosition(VoiceRecord(voice)->sourceIndex, &consumed, &start));
  EXPECT_EQ(start, 0.5f);
  EXPECT_EQ(consumed, 0);
  EXPECT_NEAR(Audio_GetTrackPos(voice), 0.5f, 0.01f);
  Audio_ResumeSound(voice);
  EXPECT_EQ(SourceInt(SourceOf(voice), AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(OggTest, AStreamedSoundMayStealAStreamedVoiceAndAPlainOneMayNot) {
  Audio_SetChannelCount(2);
  const int stream = AddAsset(CachedOgg(44100, 44100, 440, 1), 102);
  const int plain = AddWav();
  Audio_PlaySimpleSound(stream, 1, 1);
  Audio_PlaySimpleSound(stream, 1, 1);
  EXPECT_EQ(Audio_PlaySimpleSound(plain, 9, 1), -1);
  const int stolen = Audio_PlaySimpleSound(stream, 9, 1);
  EXPECT_GT(stolen, 0);
  EXPECT_EQ(VoiceRecord(stolen)->sourceIndex, 0);
}

}  // namespace
