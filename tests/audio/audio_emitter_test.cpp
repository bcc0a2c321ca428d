// The listener, emitters, masks and distance models on the null device.
#include <cmath>
#include <limits>

#include "tests/audio/audio_test_support.h"

using audio_test::SourceFloat;

namespace {

// Reads one float property of the OpenAL listener. The tests use it for AL_GAIN after master gain
// changes.
ALfloat ListenerFloat(ALenum what) {
  ALfloat v = 0;
  alGetListenerf(what, &v);
  return v;
}

TEST_F(AudioTest, NewEmittersHaveTheDefaultsAndFreedOnesComeBackAsTheyWere) {
  // Set before creation, so the new emitter is expected to take mask 5 from the listener mask.
  Audio_SetListenerMask(5);
  const int e = Audio_CreateEmitter();
  ASSERT_EQ(e, 0);
  const AudioEmitter* emitter = Audio_GetEmitter(e);
  EXPECT_FLOAT_EQ(emitter->falloffReference, 100);
  EXPECT_FLOAT_EQ(emitter->falloffMaximum, 100000);
  EXPECT_FLOAT_EQ(emitter->falloffFactor, 1);
  EXPECT_FLOAT_EQ(Audio_GetEmitterGain(e), 1);
  EXPECT_FLOAT_EQ(Audio_GetEmitterPitch(e), 1);
  EXPECT_EQ(Audio_GetEmitterMask(e), 5);

  Audio_SetEmitterPosition(e, 1, 2, 3);
  Audio_SetEmitterGain(e, 0.5f);
  Audio_SetEmitterFalloff(e, 10, 20, 2);
  Audio_FreeEmitter(e);
  EXPECT_FALSE(Audio_EmitterExists(e));
  // Setters still reach a freed emitter's record; the next create hands the slot out again as it is.
  Audio_SetEmitterVelocity(e, 4, 5, 6);
  // The freed slot is handed out again with its old values, including the velocity set after the
  // free. The pointer taken before the free still sees falloffReference 10, so the record did not
  // move.
  EXPECT_EQ(Audio_CreateEmitter(), e);
  EXPECT_EQ(Audio_GetEmitterPosition(e), (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(Audio_GetEmitterVelocity(e), (std::array<float, 3>{4, 5, 6}));
  EXPECT_FLOAT_EQ(Audio_GetEmitterGain(e), 0.5f);
  EXPECT_FLOAT_EQ(emitter->falloffReference, 10);

  // The table grows by eight slots at a time.
  for (int i = 1; i < 9; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
  EXPECT_EQ(AudioEmitters().emitters.size(), 16u);
}

TEST_F(AudioTest, InvalidEmittersAnswerTheirDefaults) {
  // Index 0 and 8 are invalid here, since no emitter exists yet. Setters are ignored, and getters
  // answer position zero, gain 0, pitch 1 and mask 1.
  for (int index : {-1, 0, 8, 1000}) {
    Audio_SetEmitterPosition(index, 1, 1, 1);
    EXPECT_FALSE(Audio_EmitterExists(index));
    EXPECT_EQ(Audio_GetEmitterPosition(index), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(Audio_GetEmitterGain(index), 0);
    EXPECT_EQ(Audio_GetEmitterPitch(index), 1);
    EXPECT_EQ(Audio_GetEmitterMask(index), 1);
  }
  // Playing on an emitter that does not exist, or was freed, answers -1. The freed case prints the
  // inactive-emitter message.
  EXPECT_EQ(Audio_PlaySound(0, AddWav(), 0, 1), -1);
  Audio_CreateEmitter();
  Audio_FreeEmitter(0);
  EXPECT_EQ(Audio_PlaySound(0, 0, 0, 1), -1);
  EXPECT_TRUE(Printed("Audio_PlaySound Attempting to play sound on inactive emitter 0\n")) << Console();
}

TEST_F(AudioTest, EmitterGainAndPitchReachTheirVoices) {
  const int sound = AddWav();
  const int e = Audio_CreateEmitter();
  Audio_SoundPitch(sound, 1.5f);
  const int voice = Audio_PlaySound(e, sound, 1, 1);
  const ALuint source = SourceOf(voice);
  EXPECT_FLOAT_EQ(SourceFloat(source, AL_PITCH), 1.5f);
  Audio_SetEmitterPitch(e, 2);
  // The source pitch is the sound pitch times the emitter pitch: 1.5 × 2 = 3.0, and back to 1 × 2
  // = 2.0 when the sound's pitch returns to 1.
  EXPECT_FLOAT_EQ(SourceFloat(source, AL_PITCH), 3.0f);  // at once
  Audio_SoundPitch(sound, 1);
  EXPECT_FLOAT_EQ(SourceFloat(source, AL_PITCH), 2.0f);
  // Negative and NaN values are ignored by both setters, leaving pitch 2 and gain 1.
  for (float ignored : {-1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    Audio_SetEmitterPitch(e, ignored);
    Audio_SetEmitterGain(e, ignored);
  }
  EXPECT_FLOAT_EQ(Audio_GetEmitterPitch(e), 2);
  EXPECT_FLOAT_EQ(Audio_GetEmitterGain(e), 1);

  // Gain 0 mutes from the next frame through the product voice x sound x emitter.
  Audio_SetEmitterGain(e, 0);
  // Unlike the pitch change, the emitter's gain reaches the source only on the next tick.
  EXPECT_FLOAT_EQ(SourceFloat(source, AL_GAIN), 1.0f);
  Ticks(1);
  EXPECT_FLOAT_EQ(SourceFloat(source, AL_GAIN), 0.0f);
  Audio_SetEmitterGain(e, 0.5f);
  Audio_SoundGain(sound, 0.5f, 0);
  Audio_SoundGain(voice, 0.5f, 0);
  // With voice, sound and emitter each at 0.5, the source gain is 0.5 × 0.5 × 0.5 = 0.125. It is
  // already applied after the sound gain calls, without a tick.
  EXPECT_FLOAT_EQ(SourceFloat(source, AL_GAIN), 0.125f);
}

TEST_F(AudioTest, TheTickMovesEmitterVoicesAndDetachesTheOnesThatStopped) {
  const int longSound = AddWav();
  const int shortSound = AddWav(32);
  const int e = Audio_CreateEmitter();
  Audio_SetEmitterMask(e, 6);
  Audio_SetEmitterFalloff(e, 5, 50, 0.5f);
  const int voice = Audio_PlaySound(e, longSound, 1, 1);
  const int brief = Audio_PlaySound(e, shortSound, 0, 1);
  const ALuint source = SourceOf(voice);
  EXPECT_FLOAT_EQ(SourceFloat(source, AL_REFERENCE_DISTANCE), 5);
  EXPECT_FLOAT_EQ(SourceFloat(source, AL_MAX_DISTANCE), 50);
  // The emitter's mask 6 is copied to its voices and can then be changed per voice.
  EXPECT_EQ(Audio_GetVoiceMask(voice), 6);
  Audio_SetVoiceMask(voice, 2);
  EXPECT_EQ(Audio_GetVoiceMask(voice), 2);
  // Id 5 is not a voice, so the default mask 1 comes back.
  EXPECT_EQ(Audio_GetVoiceMask(5), 1);  // sound ids are not voices

  Audio_SetEmitterPosition(e, 7, 8, 9);
  Audio_SetEmitterFalloff(e, 1, 2, 3);  // applied to the sounding voices at once
  EXPECT_FLOAT_EQ(SourceFloat(source, AL_ROLLOFF_FACTOR), 3);
  // The tick copies the emitter position 7, 8, 9 to its voices' sources while it runs until the
  // short sound ends.
  ASSERT_TRUE(TickUntil([&] { return !Audio_IsPlaying(brief); }));
  ALfloat position[3];
  alGetSourcefv(source, AL_POSITION, position);
  EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{7, 8, 9}));
  // The voice whose source stopped by itself left the emitter and counts as inactive.
  const AudioEmitter* emitter = Audio_GetEmitter(e);
  // Exactly one emitter voice slot is cleared: the one for the short sound, which stopped by
  // itself.
  EXPECT_EQ(std::count(emitter->voices.begin(), emitter->voices.end(), nullptr), 1);
  EXPECT_FALSE(VoiceRecord(brief)->active);
  EXPECT_EQ(VoiceRecord(brief)->emitter, nullptr);

  // Freeing the emitter soft-stops what it still plays.
  Audio_FreeEmitter(e);
  // The voice stops counting as playing at once, but its source reaches AL_STOPPED only after a
  // tick.
  EXPECT_FALSE(Audio_IsPlaying(voice));
  Ticks(1);
  EXPECT_EQ(audio_test::SourceInt(source, AL_SOURCE_STATE), AL_STOPPED);
}

TEST_F(AudioTest, TheListenerIsIndexZeroAndTheMasterGainIsNeverNegative) {
  Audio_SetListenerPosition(0, 1, 2, 3);
  // Index 1 is not a listener, so the position 9, 9, 9 and the gain 0.9 given for it never reach
  // OpenAL.
  Audio_SetListenerPosition(1, 9, 9, 9);
  Audio_SetListenerVelocity(0, 4, 5, 6);
  Audio_SetListenerOrientation(0, 0, 0, -1, 0, 1, 0);
  Ticks(1);
  ALfloat p[3], o[6];
  alGetListenerfv(AL_POSITION, p);
  alGetListenerfv(AL_ORIENTATION, o);
  EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(std::vector<float>(o, o + 6), (std::vector<float>{0, 0, -1, 0, 1, 0}));

  // A negative master gain is stored and applied as 0.
  Audio_SetMasterGain(0, -1);
  EXPECT_EQ(Audio_GetMasterGain(0), 0);
  EXPECT_EQ(ListenerFloat(AL_GAIN), 0);
  Audio_SetMasterGain(0, 0.5f);
  Audio_SetMasterGain(1, 0.9f);
  EXPECT_FLOAT_EQ(ListenerFloat(AL_GAIN), 0.5f);
  EXPECT_EQ(Audio_GetMasterGain(1), 0);
  EXPECT_EQ(Audio_GetListenerCount(), 1);
  EXPECT_EQ(Audio_GetListenerData(1), -1);
  EXPECT_EQ(Audio_GetListenerInfo(1), -1);
  EXPECT_EQ(Audio_GetListenerMask(), 1);
}

TEST_F(AudioTest, FalloffModelsMapToOpenALDistanceModels) {
  // Falloff models 0 to 6 select these OpenAL distance models in this order.
  const ALenum expected[] = {AL_NONE,
                             AL_INVERSE_DISTANCE,
                             AL_INVERSE_DISTANCE_CLAMPED,
                             AL_LINEAR_DISTANCE,
                             AL_LINEAR_DISTANCE_CLAMPED,
                             AL_EXPONENT_DISTANCE,
                             AL_EXPONENT_DISTANCE_CLAMPED};
  EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE);  // set by the start
  for (int model = 0; model < 7; ++model) {
    Audio_SetFalloffModel(model);
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), expected[model]) << model;
  }
  // Out-of-range models print the unknown-model message, once each, and leave the last valid model
  // in place.
  Audio_SetFalloffModel(7);
  Audio_SetFalloffModel(-1);
  EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_EXPONENT_DISTANCE_CLAMPED);
  EXPECT_EQ(CountPrinted("Attempting to set audio falloff to unknown model\n"), 2u);
}

TEST_F(AudioTest, PlaysSetTheirSourcesAsTheirKindSays) {
  const int sound = AddWav(22050, 0.5f);
  const int e = Audio_CreateEmitter();
  Audio_SetEmitterPosition(e, 3, 4, 5);
  Audio_SetEmitterGain(e, 0.5f);
  const int simple = Audio_PlaySimpleSound(sound, 1, 0);
  // Arguments after the position set reference distance 15, maximum distance 150 and falloff
  // factor 2, as the max distance check shows.
  const int at = Audio_PlaySoundAt(sound, 10, 20, 30, 15, 150, 2, 0, 1);
  const int on = Audio_PlaySound(e, sound, 0, 1);
  struct Expect {
    int voice;
    ALint relative;
    float maxDistance, gain, x;
  };
  // A simple play is listener-relative with the default maximum of 100000. A positioned play is
  // placed at its x of 10 with its own maximum. An emitter play sits at the emitter's x of 3 and
  // multiplies the sound's gain of 0.5 by the emitter's 0.5, giving 0.25.
  for (const Expect& c : {Expect{simple, AL_TRUE, 100000, 0.5f, 0}, Expect{at, AL_FALSE, 150, 0.5f, 10},
                          Expect{on, AL_FALSE, 100000, 0.25f, 3}}) {
    const ALuint source = SourceOf(c.voice);
    EXPECT_EQ(audio_test::SourceInt(source, AL_SOURCE_RELATIVE), c.relative) << c.voice;
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_MAX_DISTANCE), c.maxDistance) << c.voice;
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_GAIN), c.gain) << c.voice;
    ALfloat p[3];
    alGetSourcefv(source, AL_POSITION, p);
    EXPECT_FLOAT_EQ(p[0], c.x) << c.voice;
  }
}

}  // namespace
