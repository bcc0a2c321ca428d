// The game's sounds as the running game holds them: every effect became an OpenAL buffer through
// the runner's WAV loader, every loop is an Ogg stream at 22050 Hz of at least eight seconds (the
// helicopter's rotor exactly eight), and a loop started looping is still playing after more than
// one pass.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/audio/audio_engine.h"
#include "engine/audio/ogg_stream.h"
#include "game_index.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"

namespace game_sounds_test {

TEST(GameSoundsTest, EffectsAreLoadedAndLoopsAreStreamsOfWholeSeconds) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_FALSE(Audio_NoAudio());
    EXPECT_EQ(Audio_GetAssetCount(), res::kSoundSlots);
    int effects = 0, loops = 0;
    for (int i = 0; i < Audio_GetAssetCount(); ++i) {
      AudioSound* sound = Audio().assets[size_t(i)].get();
      if (!sound) continue;
      SCOPED_TRACE(Audio_GetAssetName(i));
      if (!sound->compressed) {
        EXPECT_GT(sound->alBuffer, 0);  // the WAV image was taken
        ++effects;
        continue;
      }
      Audio_ReadStreamInfo(sound);
      EXPECT_EQ(sound->sampleRate, 22050);
      EXPECT_EQ(sound->channels, 1);
      EXPECT_GE(sound->totalSamples, 8 * 22050);
      EXPECT_FLOAT_EQ(sound->length, float(sound->totalSamples) / 22050.0f);
      if (i == res::snd_heli) {
        EXPECT_EQ(sound->totalSamples, 8 * 22050);
      }
      ++loops;
    }
    EXPECT_EQ(loops, 10);  // the eight music tracks, snd_ending and snd_heli
    EXPECT_EQ(effects, 54);

    // The helicopter started twice, looping and once, in the main menu once its music has started
    // (entering a room with music stops every sound). The voices play in real time on their own
    // threads: the single voice ends when its stream has played, however long that takes on a
    // busy machine (within a bound of real time), and the looping one plays on past the end of
    // the sound (more buffers than the whole sound fills) and keeps playing.
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 5000));
    h.Step(5);
    const int looping = Audio_PlaySimpleSound(res::snd_heli, 50, 1);
    const int once = Audio_PlaySimpleSound(res::snd_heli, 50, 0);
    ASSERT_GE(looping, 0);
    ASSERT_GE(once, 0);
    auto buffersPlayed = [](int voiceId) {
      int played = -1;
      float start = 0;
      for (const auto& voice : Audio().voices)
        if (voice->voiceId == voiceId) OggAudio().ChannelPosition(voice->sourceIndex, &played, &start);
      return played;
    };
    const int wholeSound = (8 * 22050 * 2 + kOggStreamBufferBytes - 1) / kOggStreamBufferBytes;
    EXPECT_TRUE(game_test::RunUntilWithin(h, [&] { return !Audio_IsPlaying(once); }, std::chrono::seconds(120)));
    EXPECT_TRUE(
        game_test::RunUntilWithin(h, [&] { return buffersPlayed(looping) > wholeSound; }, std::chrono::seconds(120)));
    EXPECT_GT(buffersPlayed(looping), wholeSound);
    EXPECT_TRUE(Audio_IsPlaying(looping));
    Audio_StopSound(looping);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace game_sounds_test
