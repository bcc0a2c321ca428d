// The audio engine over OpenAL: sound and voice tables, voice allocation and stealing, the three
// play operations, stops, pauses, gain fades, pitch, lengths, track positions and the tick.
#include "engine/audio/audio_engine.h"
#include "engine/audio/buffer_sounds.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/audio_data.h"
#include "engine/audio/audio_emitter.h"
#include "engine/audio/ogg_memory.h"
#include "engine/audio/ogg_stream.h"
#include "engine/audio/sound_hardware.h"
#include "engine/core/console.h"
#include "engine/world/command_line.h"
#include "engine/world/game_options.h"
#include "engine/world/room.h"

namespace {

// Constants ------------------------------------------------------------------
constexpr float kMinPitch = 0.0039f;
// Audio_SoundPitch clamps every request to this range before it is stored or sent, so the pitch it
// passes on stays above zero.
constexpr float kMaxPitch = 256.0f;
constexpr int kNoSoundResult = 0;

// Module state ---------------------------------------------------------------
AudioEngine g_engine;

// Helpers --------------------------------------------------------------------

bool IsVoiceId(int id) { return id >= kAudioVoiceBase; }
// Queue ids run from 200000 to 299999. A voice keeps the sound id of its last play, so this test
// also tells whether an idle voice last served a queue.
bool IsQueueId(int id) { return id >= kAudioQueueBase && id < kAudioStreamBase; }

ALuint SourceOf(const AudioVoice* voice) {
  // A voice's place in the voice list is also its place in the source list. An index outside the
  // pool gives 0, which OpenAL does not use as a source name, so 0 can mean "no source".
  const int i = voice->sourceIndex;
  return i >= 0 && i < g_engine.ChannelCount() ? g_engine.sources[size_t(i)] : 0;
}
bool HasSource(const AudioVoice* voice) { return SourceOf(voice) != 0; }

ALint SourceState(const AudioVoice* voice) {
  // A voice without a source reads as AL_INITIAL, so it counts as neither playing nor paused.
  ALint state = AL_INITIAL;
  if (HasSource(voice)) alGetSourcei(SourceOf(voice), AL_SOURCE_STATE, &state);
  return state;
}

// Ids come from the game: the slot is the id less its range's base, taken in 64 bits so that an
// id near the bottom of the 32-bit range cannot overflow on the way.
AudioSound* SlotOf(std::vector<std::unique_ptr<AudioSound>>& table, int id, int base) {
  // For example, id 200003 with base 200000 gives slot 3, while id 5 gives a negative slot and so
  // null. A slot inside the table may still hold null.
  const int64_t slot = int64_t(id) - base;
  return slot >= 0 && uint64_t(slot) < table.size() ? table[size_t(slot)].get() : nullptr;
}

bool InSoftStop(const AudioVoice* voice) { return voice->stopCountdown != 0; }

// Voice gain x sound gain x emitter gain: what a voice's source plays at.
float GainProduct(const AudioVoice* voice) {
  // A voice whose sound record is gone plays as if the sound gain were 1. Voice 0.5, sound 0.8 and
  // emitter 0.5 give 0.2.
  const AudioSound* sound = Audio_NoAudio() ? nullptr : Audio_FindSound(voice->soundId);
  float gain = voice->gain * (sound ? sound->gain : 1.0f);
  if (voice->emitter) gain *= voice->emitter->gain;
  return gain;
}

void ApplyVoiceGain(AudioVoice* voice) {
  // A voice in a soft stop has been muted on its source and waits for the hard stop. Writing the
  // product here would make it audible again.
  if (voice->active && !InSoftStop(voice) && HasSource(voice)) alSourcef(SourceOf(voice), AL_GAIN, GainProduct(voice));
}

// One step of a running fade, clamped to 0 .. 1.
void AdvanceFade(float* gain, float step, int* framesLeft) {
  // The count, not the gain, ends a fade: from 0.2 with step 0.1 and 3 frames left it reaches 0.5
  // on the third call and then stays there.
  if (*framesLeft <= 0) return;
  *gain = std::clamp(*gain + step, 0.0f, 1.0f);
  --*framesLeft;
}

// Starts a fade to a gain, or sets it at once; true when it changed at once. The gain is not
// clamped here: the fade clamps as it runs.
bool SetGainOrFade(float* gain, float* step, int* framesLeft, float target, int milliseconds) {
  if (milliseconds != 0) {
    // Audio_FadeFrames gives at least 1, so the division below is defined. At room speed 30, a
    // fade from 0 to 1 over 1000 ms takes 30 frames with a step of about 0.033.
    const int frames = Audio_FadeFrames(milliseconds);
    *step = (target - *gain) / float(frames);
    *framesLeft = frames;
    // Nothing is sent to the source yet: the tick moves the gain and applies it frame by frame.
    return false;
  }
  // An equal target is ignored only when no fade is running. With one running, the code below must
  // still cancel it, or the gain would drift away from the target.
  if (target == *gain && *framesLeft == 0) return false;
  *gain = target;
  *step = 0;
  *framesLeft = 0;
  return true;
}

// Calls f on every active voice of a sound, or on the voice of a voice id.
template <class F>
void ForVoicesOf(int id, F f) {
  // The two paths differ: a voice id finds nothing once that voice is in a soft stop, while a
  // sound id also reaches its soft-stopping voices, so f has to cope with those.
  if (IsVoiceId(id)) {
    if (AudioVoice* voice = Audio_FindVoice(id)) f(voice);
    return;
  }
  for (auto& voice : g_engine.voices)
    if (voice->active && voice->soundId == id) f(voice.get());
}

void PauseVoice(AudioVoice* voice) {
  if (!voice->active || !Audio_FindSound(voice->soundId)) return;
  // A streamed voice is paused through the Ogg code that feeds its channel. A buffered one is
  // paused directly on its source, and only while it plays.
  if (voice->streamed) {
    OggAudio().Pause(voice->sourceIndex);
  } else if (SourceState(voice) == AL_PLAYING) {
    alSourcePause(SourceOf(voice));
    if (const ALenum e = alGetError()) RunnerConsole.Output("Error pausing sound %d error code %d\n", voice->soundId, e);
  }
}

void ResumeVoice(AudioVoice* voice) {
  if (!voice->active || !Audio_FindSound(voice->soundId)) return;
  if (voice->streamed) {
    OggAudio().Resume(voice->sourceIndex);
  } else if (SourceState(voice) == AL_PAUSED) {
    alSourcePlay(SourceOf(voice));
    if (const ALenum e = alGetError()) RunnerConsole.Output("Error resuming sound %d error code %d\n", voice->soundId, e);
  }
}

void FreeSoundTable(std::vector<std::unique_ptr<AudioSound>>& table) {
  // Sources must have let go of these buffers first, since OpenAL refuses to delete a buffer still
  // attached to a source. The test for a positive value skips both -1 (fresh) and 0 (none).
  for (auto& sound : table)
    if (sound && sound->alBuffer > 0 && alIsBuffer(ALuint(sound->alBuffer))) {
      const ALuint buffer = ALuint(sound->alBuffer);
      alDeleteBuffers(1, &buffer);
    }
  table.clear();
}

// The common start of the three play operations: the sound's record, or null after the answer
// for the caller has been put in *result.
AudioSound* PlayableSound(int soundId, int notLoadedResult, int* result) {
  *result = -1;
  // Here the caller's answer is the -1 set above. An unknown sound answers 0, and an unloaded
  // group answers whatever the play operation passed in.
  if (Audio_NoAudio() || !g_engine.active) return nullptr;
  AudioSound* sound = Audio_FindSound(soundId);
  if (!sound) {
    RunnerConsole.Output("Error: no sound exists for soundid %d\n", soundId);
    *result = kNoSoundResult;
    return nullptr;
  }
  if (!AudioGroup_IsLoaded(sound->group)) {
    RunnerConsole.Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
    *result = notLoadedResult;
    return nullptr;
  }
  return sound;
}

// A fresh voice id on an allocated voice, with the settings every play gives it.
void BindVoice(AudioVoice* voice, int soundId, double loop, float priority) {
  // Each binding takes a new id, so an id kept from an earlier play on a reused voice no longer
  // matches it.
  voice->voiceId = g_engine.nextVoiceId++;
  voice->soundId = soundId;
  voice->loop = loop > 0;
  voice->priority = priority;
  // Gain, pitch and fade are reset because the voice may be reused and would otherwise carry the
  // settings of its previous play into this one.
  voice->gain = 1;
  voice->pitch = 1;
  voice->gainStep = 0;
  voice->gainFramesLeft = 0;
}

// Built from single bytes, so neither the alignment of the pointer nor the byte order of the
// machine matters. The bytes 10 01 00 00 (hex) give 272.
uint32_t LittleU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void SetSourcePlace(ALuint source, float x, float y, float z, float vx, float vy, float vz) {
  alSource3f(source, AL_POSITION, x, y, z);
  alSource3f(source, AL_VELOCITY, vx, vy, vz);
}

}  // namespace

unsigned Audio_SourceOf(const AudioVoice* voice) { return SourceOf(voice); }
void Audio_BindVoice(AudioVoice* voice, int soundId, double loop, float priority) {
  BindVoice(voice, soundId, loop, priority);
}

// ALUT's memory reader does not stop at the end of the image it is given: a WAV image goes to it
// only when every chunk ALUT walks to reach the samples lies inside the image.
bool Audio_WaveImageFits(const uint8_t* data, uint32_t size) {
  // The first 12 bytes are the RIFF tag, a size and the WAVE tag. The size stored there is not
  // used: the walk below relies on the real image size alone.
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return false;
  bool format = false;
  // The offset never passes size, because each length is checked before it is added, so the
  // unsigned subtraction cannot wrap. Fewer than 8 bytes left cannot hold another chunk header.
  for (uint32_t at = 12; size - at >= 8;) {
    const uint32_t length = LittleU32(data + at + 4);
    const uint32_t body = at + 8;
    // Written as a subtraction because body + length could wrap for a huge length. With size 100
    // and a chunk at 12, body is 20, so a length of 80 fits and 81 is refused.
    if (length > size - body) return false;
    if (std::memcmp(data + at, "fmt ", 4) == 0) {
      if (length < 16) return false;
      format = true;
    } else if (std::memcmp(data + at, "data", 4) == 0) {
      // The samples end the walk, and they count only if a format chunk came before them. Chunks
      // of other kinds are stepped over.
      return format;
    }
    // A chunk with body 20 and length 5 ends at 25, and the pad byte moves the next header to 26.
    at = body + length;
    // As ALUT does, a chunk of odd length is followed by a pad byte unless the image ends there.
    if ((length & 1) != 0 && at < size) ++at;
  }
  return false;
}

AudioEngine& Audio() { return g_engine; }

void Audio_Reset() {
  g_engine = AudioEngine{};
  AudioEmitter_Reset();
}

bool Audio_NoAudio() { return !Settings().audioEnabled; }
bool Audio_IsActive() { return g_engine.active && !Audio_NoAudio(); }

int Audio_CheckError(const char* label) {
  // alGetError also clears the error it returns, so a call here both reports a failure and gives
  // the next check a clean start.
  const ALenum error = alGetError();
  if (error == AL_NO_ERROR) return 0;
  if (label)
    RunnerConsole.Output("OpenAL error: %d (%s)\n", error, label);
  else
    RunnerConsole.Output("OpenAL error: %d\n", error);
  return error;
}

int Audio_FadeFrames(int milliseconds) {
  const CRoom* room = Room_GetCurrent();
  const int speed = room && room->speed > 0 ? room->speed : 30;
  // Both divisions drop the remainder: speed 60 gives 16 ms a frame, so 500 ms become 31 frames.
  // The lower bounds keep a speed above 1000 from dividing by zero and a very short time from
  // giving no frames.
  const int frameLength = std::max(1, 1000 / speed);
  return std::max(1, milliseconds / frameLength);
}

// Start-up and shutdown --------------------------------------------------------------------------

void Audio_Init(SoundHardware* hardware) {
  if (Audio_NoAudio()) {
    g_engine.active = false;
    return;
  }
  // Without an open device the game runs silent rather than calling into no context.
  g_engine.active = Options().Flag(kOptionNewAudioEngine) && hardware && hardware->initialised;
  if (!g_engine.active) return;
  AudioEmitterState& positional = AudioEmitters();
  if (!positional.listener) positional.listener = std::make_unique<AudioListener>();
  g_engine.voiceLimit = kAudioDefaultVoiceLimit;
  // This asks for 128 sources, one above the default limit. Audio_CreateSources then replaces
  // voiceLimit with the number it really got.
  Audio_CreateSources(g_engine.voiceLimit + 1);
  alDistanceModel(AL_INVERSE_DISTANCE);
  alListener3f(AL_POSITION, 0, 0, 0);
  // OpenAL takes the facing direction first and the up direction second: here the listener faces
  // +z with +y up.
  const ALfloat orientation[6] = {0, 0, 1, 0, 1, 0};
  alListenerfv(AL_ORIENTATION, orientation);
  Audio_CheckError("Audio_Init");
}

void Audio_CreateSources(int n) {
  // An error left by earlier calls must not read as this one's.
  Audio_CheckError("Audio_CreateSources");
  // This forgets the names without deleting the sources, so existing ones must be freed first, as
  // Audio_SetChannelCount does.
  g_engine.sources.clear();
  // One source at a time: a device that has fewer than asked for leaves the game with as many as
  // it gives rather than none, and a huge count stops at the device's limit instead of sizing a
  // name array for it first.
  for (int i = 0; i < n; ++i) {
    ALuint source = 0;
    alGenSources(1, &source);
    if (const ALenum error = alGetError()) {
      RunnerConsole.Output("Error creating audio sources %d\n", error);
      break;
    }
    g_engine.sources.push_back(source);
  }
  // The Ogg code gets the final source count, because streams are addressed by the voice's source
  // index.
  OggAudio().CreateManagers(kOggManagerCount, g_engine.ChannelCount());
  // With the limit equal to the source count, every voice added to the list has a source at its
  // own index.
  g_engine.voiceLimit = g_engine.ChannelCount();
  Audio_CheckError("Audio_CreateSources");
}

void Audio_FreeSourcesAndVoices() {
  // Buffered voices are stopped and released at once. Streamed ones are only asked to stop, so the
  // Ogg code is shut down next, before their sources are deleted.
  Audio_StopAll(true);
  OggAudio().Shutdown();
  AudioEmitter_ClearVoices();
  // Detaching the buffers lets the sound tables delete them later. The voice list is emptied last,
  // since the steps before it still work on voices.
  for (ALuint source : g_engine.sources) alSourcei(source, AL_BUFFER, 0);
  if (!g_engine.sources.empty()) alDeleteSources(ALsizei(g_engine.sources.size()), g_engine.sources.data());
  g_engine.sources.clear();
  g_engine.voices.clear();
}

void Audio_Shutdown() {
  if (!g_engine.active) return;
  // Load threads create buffers: they end before anything they touch is freed.
  AudioGroup_DestroyAll();
  BufferSounds_Reset();
  // This has to come before the sound tables are freed, while the buffers may still be attached to
  // sources.
  Audio_FreeSourcesAndVoices();
  FreeSoundTable(g_engine.assets);
  FreeSoundTable(g_engine.bufferSounds);
  FreeSoundTable(g_engine.playQueues);
  FreeSoundTable(g_engine.streams);
  // The fresh state is inactive, so a second shutdown returns at once. Voice numbering starts over
  // as well.
  g_engine = AudioEngine{};
  AudioEmitter_Reset();
}

void Audio_SetChannelCount(int n) {
  if (!Audio_IsActive()) return;
  n = std::max(n, 2);
  // Asking for the present count leaves running sounds alone. Any other count ends them all,
  // because the voices are destroyed with their sources; sound records and their buffers stay.
  if (n == g_engine.ChannelCount()) return;
  RunnerConsole.Output("Audio setting channel count to %d\n", n);
  Audio_FreeSourcesAndVoices();
  Audio_CreateSources(n);
}

void Audio_Tick() {
  if (!Audio_IsActive()) return;
  AudioGroup_Tick();
  if (const AudioListener* listener = AudioEmitters().listener.get()) listener->Apply();
  Audio_CheckError("Audio_Tick Start");
  OggAudio().ReleaseFinished();

  // Sound fades move before the voices are visited, so the gain products computed below use this
  // frame's values.
  for (auto* table : {&g_engine.assets, &g_engine.bufferSounds, &g_engine.playQueues})
    for (auto& sound : *table)
      if (sound) AdvanceFade(&sound->gain, sound->gainStep, &sound->gainFramesLeft);

  for (auto& owned : g_engine.voices) {
    AudioVoice* voice = owned.get();
    if (!voice->active) continue;
    // A soft stop sets the count to 1. The next tick makes it 2 and issues the hard stop, which
    // releases a buffered voice and clears the count. A streamed voice that is still active goes
    // to 3 one tick later and is set back to 0, with its stop still pending.
    if (voice->stopCountdown != 0) {
      ++voice->stopCountdown;
      if (voice->stopCountdown == 2)
        Audio_StopVoice(voice, true);
      else if (voice->stopCountdown > 2)
        voice->stopCountdown = 0;
      continue;
    }
    AdvanceFade(&voice->gain, voice->gainStep, &voice->gainFramesLeft);
    // The product is sent on every tick, even without a fade on the voice, so changes to the
    // sound's or emitter's gain also reach the source.
    if (HasSource(voice)) alSourcef(SourceOf(voice), AL_GAIN, GainProduct(voice));
  }

  AudioEmitter_UpdateAll();
  Audio_DeliverRecordings();
  Audio_UpdatePlayQueues();
  Audio_CheckError("Audio_Tick End");
}

// Lookups ----------------------------------------------------------------------------------------

AudioSound* Audio_FindSound(int id) {
  // Asset ids are plain indexes into the table. An empty asset slot answers null without looking
  // further; other ids are tried against the remaining ranges.
  if (id >= 0 && size_t(id) < g_engine.assets.size()) return g_engine.assets[size_t(id)].get();
  if (AudioSound* s = SlotOf(g_engine.bufferSounds, id, kAudioBufferSoundBase)) return s;
  if (AudioSound* s = SlotOf(g_engine.playQueues, id, kAudioQueueBase)) return s;
  return SlotOf(g_engine.streams, id, kAudioStreamBase);
}

AudioVoice* Audio_FindVoice(int id) {
  // A voice in a soft stop is passed over, so from the moment a script stops it, its id no longer
  // takes gain, pitch or position changes.
  for (auto& voice : g_engine.voices)
    if (voice->voiceId == id && voice->active && voice->stopCountdown == 0) return voice.get();
  return nullptr;
}

AudioVoice* Audio_FindQueueVoice(int queueId) {
  // Unlike Audio_FindVoice, this does not ask for an active voice, so a queue keeps the voice it
  // was bound to even while that voice is idle.
  for (auto& voice : g_engine.voices)
    if (voice->soundId == queueId && voice->stopCountdown == 0) return voice.get();
  return nullptr;
}

bool Audio_VoiceIsPlaying(const AudioVoice* voice) {
  // A streamed voice told to stop stays active until its decode thread has stopped the channel,
  // which takes as long as that thread takes to run: it no longer counts as playing, so a script
  // that restarts a track it finds silent does not depend on the thread's timing.
  if (!voice->active || voice->stopPending) return false;
  // The source is not asked for a streamed voice: active and not told to stop is enough.
  if (voice->streamed) return true;
  const ALint state = SourceState(voice);
  return state == AL_PLAYING || state == AL_PAUSED;
}

// Voices -----------------------------------------------------------------------------------------

AudioVoice* Audio_AllocVoice(int soundId, float priority) {
  // Voices are tried in this order: the one already bound to the queue, the first reusable one, a
  // new one while the limit allows, then one of lower priority. The caller still has to bind and
  // start the result, and null means that no voice could be had.
  if (Audio_NoAudio()) return nullptr;
  const AudioSound* sound = Audio_FindSound(soundId);
  const bool streamed = sound && sound->Streamed();
  if (sound && sound->isPlayQueue)
    if (AudioVoice* bound = Audio_FindQueueVoice(soundId)) return bound;

  for (auto& owned : g_engine.voices) {
    AudioVoice* voice = owned.get();
    // A voice whose source still holds queue buffers is passed over even when inactive, since
    // those buffers belong to the queue and not to the next sound.
    if (IsQueueId(voice->soundId) && HasSource(voice)) {
      ALint queued = 0;
      alGetSourcei(SourceOf(voice), AL_BUFFERS_QUEUED, &queued);
      if (queued > 0) continue;
    }
    if (!voice->active) return voice;
    if (!voice->streamed) {
      const ALint state = SourceState(voice);
      // A buffered sound that ran to its end leaves its voice marked active. That is noticed here,
      // and the release detaches the old buffer and emitter before reuse.
      if (state == AL_STOPPED || state == AL_INITIAL) {
        Audio_ReleaseVoice(voice);
        return voice;
      }
    } else if (voice->stopPending && streamed && voice->stopCountdown == 0) {
      if (voice->emitter) voice->emitter->Leave(voice);
      return voice;
    }
  }

  if (int(g_engine.voices.size()) < g_engine.voiceLimit) {
    auto voice = std::make_unique<AudioVoice>();
    // The index is fixed at creation, so voices must not be reordered or removed one by one; the
    // list is only ever emptied as a whole.
    voice->sourceIndex = int(g_engine.voices.size());
    voice->listenerMask = AudioEmitters().listenerMask;
    g_engine.voices.push_back(std::move(voice));
    return g_engine.voices.back().get();
  }

  // Steal the lowest priority below the new one; the first of equals wins.
  AudioVoice* candidate = nullptr;
  for (auto& owned : g_engine.voices) {
    AudioVoice* voice = owned.get();
    // A hard stop of a streamed voice only asks the decode thread, so its source is not free on
    // return. A buffered sound therefore cannot steal it.
    if (voice->streamed && !streamed) continue;
    // Equal priority is not enough. With voices at 1, 0.5 and 0.5, a request at 0.8 takes the
    // first 0.5, and a request at 0.5 gets nothing.
    if (voice->priority >= priority) continue;
    if (!candidate || voice->priority < candidate->priority) candidate = voice;
  }
  if (candidate) Audio_StopVoice(candidate, true);
  return candidate;
}

void Audio_ReleaseVoice(AudioVoice* voice) {
  // A queue's buffers still on the source are reported as shut down before it lets go of them.
  if (IsQueueId(voice->soundId) && HasSource(voice)) Audio_UpdatePlayQueue(voice, voice->soundId, true);
  // The voice and sound ids stay as they were, so lookups must rely on the active flag to tell a
  // released voice from a live one.
  voice->active = false;
  voice->stopCountdown = 0;
  voice->stopPending = false;
  if (voice->emitter) voice->emitter->Leave(voice);
  // OpenAL accepts a buffer change only on a source that is not playing or paused, so the voice
  // must have ended or been stopped before this.
  if (HasSource(voice)) alSourcei(SourceOf(voice), AL_BUFFER, 0);
}

bool Audio_StartVoice(AudioSound* sound, AudioVoice* voice) {
  if (Audio_NoAudio() || !sound || !HasSource(voice)) return false;
  const ALuint source = SourceOf(voice);
  bool started = false;
  // The buffers of a play queue are already on its source, so it is simply started, with no
  // buffer, loop flag or start position set here.
  if (sound->isPlayQueue) {
    alSourcePlay(source);
    started = true;
  } else if (sound->Streamed()) {
    // A file path is resolved on the first play and kept. Audio_PrepareSound clears it, which
    // makes the next play resolve it again.
    if (sound->streamedFromFile && sound->resolvedPath.empty()) Audio_ResolveStreamPath(sound);
    started = OggAudio().PlaySound(voice->sourceIndex, sound, voice->loop, sound->startPosition, voice->listenerMask,
                                   -1) != -1;
  } else if (sound->alBuffer > 0) {
    alSourcei(source, AL_BUFFER, sound->alBuffer);
    if (alGetError() != AL_NO_ERROR) RunnerConsole.Output("Error setting sample buffer\n");
    alSourcei(source, AL_LOOPING, voice->loop ? AL_TRUE : AL_FALSE);
    if (sound->startPosition > 0) {
      // The offset is set before the source starts, so playback begins there instead of jumping
      // after a moment of the opening.
      alSourcef(source, AL_SEC_OFFSET, sound->startPosition);
      Audio_CheckError("set track position offset failed");
    }
    alSourcePlay(source);
    started = true;
  }
  if (started) {
    // The flags change only after a start. In particular, this clears the pending stop left on a
    // streamed voice that is being reused.
    voice->stopPending = false;
    voice->streamed = sound->Streamed();
    voice->active = true;
  }
  return started;
}

void Audio_StopVoice(AudioVoice* voice, bool hard) {
  if (Audio_NoAudio() || !voice) return;
  // An inactive voice has nothing to stop, except one last used by a queue: its source may still
  // hold buffers that the release has to report.
  if (!voice->active && !IsQueueId(voice->soundId)) return;
  if (!hard) {
    // A repeated soft stop must not set the count back to 1, which would put off the hard stop.
    if (voice->stopCountdown != 0) return;
    voice->stopCountdown = 1;
    voice->gain = 0;
    voice->priority = kAudioSoftStopPriority;
    // The source is muted at once and keeps running until the tick issues the hard stop.
    if (HasSource(voice)) alSourcef(SourceOf(voice), AL_GAIN, 0);
    return;
  }
  voice->stopPending = true;
  if (voice->streamed) {
    // The decode thread stops the channel; the tick releases the voice once it has.
    OggAudio().Stop(voice->sourceIndex);
    return;
  }
  if (HasSource(voice)) {
    // The source is stopped first because the release below detaches its buffer, which fails on a
    // playing source.
    alSourceStop(SourceOf(voice));
    if (const ALenum e = alGetError())
      RunnerConsole.Output("Error stopping sound %d error code %d\n", voice->soundId, e);
  }
  Audio_ReleaseVoice(voice);
}

// Preparing sounds -------------------------------------------------------------------------------

void Audio_PrepareSound(AudioSound* sound, int group) {
  if (Audio_NoAudio() || !sound || !sound->audioData) return;
  // Without groups every sound moves to group 0 and is prepared. With groups, only the sounds of
  // the requested group go on.
  if (!AudioGroup_HasGroups())
    sound->group = 0;
  else if (sound->group != group)
    return;
  if (sound->streamedFromFile) {
    sound->resolvedPath.clear();
    return;
  }
  // The compressed fields point at the same bytes as audioData, so that data must outlive them. A
  // sound marked for decompression is decoded into one buffer now; otherwise the bytes are decoded
  // while streaming.
  if (sound->decompressOnLoad || sound->compressed) {
    sound->compressedData = sound->audioData;
    sound->compressedSize = sound->audioDataSize;
    if (sound->decompressOnLoad) sound->alBuffer = int(DecompressOgg(sound));
    return;
  }
  if (!Audio_WaveImageFits(sound->audioData, sound->audioDataSize)) {
    sound->alBuffer = 0;
    return;
  }
  ALuint buffer;
  ALenum alutError;
  {
    // ALUT keeps one error state for the whole process. Creating the buffer and reading the error
    // under one lock keeps another loading thread from taking or replacing it.
    std::lock_guard<std::mutex> lock(Alut_Lock());
    buffer = alutCreateBufferFromFileImage(sound->audioData, ALsizei(sound->audioDataSize));
    alutError = alutGetError();
  }
  const ALenum alError = alGetError();
  if (alutError != ALUT_ERROR_NO_ERROR || alError != AL_NO_ERROR || buffer == 0) {
    // A buffer may exist although an error was reported; it is deleted so that it does not leak.
    // The sound then has buffer 0, which Audio_StartVoice will not play.
    if (buffer != 0 && alIsBuffer(buffer)) alDeleteBuffers(1, &buffer);
    sound->alBuffer = 0;
    return;
  }
  sound->alBuffer = int(buffer);
}

// Play -------------------------------------------------------------------------------------------

int Audio_PlaySimpleSound(int soundId, float priority, double loop) {
  int result;
  // An unloaded group answers -1 here, while the other two play operations answer 0.
  AudioSound* sound = PlayableSound(soundId, -1, &result);
  if (!sound) return result;
  AudioVoice* voice = Audio_AllocVoice(soundId, priority);
  if (!voice) return -1;
  // A play queue already sounding keeps its voice as it is.
  if (sound->isPlayQueue && SourceState(voice) == AL_PLAYING) return -1;
  BindVoice(voice, soundId, loop, priority);
  if (const ALenum e = alGetError()) RunnerConsole.Output("Error before playing sample %d\n", e);
  const ALuint source = SourceOf(voice);
  // Relative to the listener and at the origin, the source sits on the listener itself, so moving
  // the listener does not change how it sounds.
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcef(source, AL_MAX_DISTANCE, kAudioNonPositionalMaxDistance);
  // The sound's gain is the full product here, because binding set the voice gain to 1 and there
  // is no emitter.
  alSourcef(source, AL_GAIN, sound->gain);
  alSourcef(source, AL_PITCH, sound->pitch);
  SetSourcePlace(source, 0, 0, 0, 0, 0, 0);
  voice->listenerMask = AudioEmitters().listenerMask;
  Audio_StartVoice(sound, voice);
  if (const ALenum e = alGetError()) RunnerConsole.Output("Error playing simple sound %d\n", e);
  return voice->voiceId;
}

int Audio_PlaySoundAt(int soundId, float x, float y, float z, float falloffReference, float falloffMaximum,
                      float falloffFactor, double loop, float priority) {
  int result;
  AudioSound* sound = PlayableSound(soundId, kNoSoundResult, &result);
  if (!sound) return result;
  AudioVoice* voice = Audio_AllocVoice(soundId, priority);
  if (!voice) return -1;
  BindVoice(voice, soundId, loop, priority);
  if (alGetError() != AL_NO_ERROR) RunnerConsole.Output("Error prior to playing sample\n");
  const ALuint source = SourceOf(voice);
  // Every play sets this flag, since the source may last have been used by a listener-relative
  // sound.
  alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
  alSourcef(source, AL_GAIN, sound->gain);
  alSourcef(source, AL_PITCH, sound->pitch);
  if (alGetError() != AL_NO_ERROR) RunnerConsole.Output("Error setting sample buffer\n");
  alSourcef(source, AL_MAX_DISTANCE, falloffMaximum);
  if (alGetError() != AL_NO_ERROR) RunnerConsole.Output("Error playing sample\n");
  alSourcef(source, AL_REFERENCE_DISTANCE, falloffReference);
  alSourcef(source, AL_ROLLOFF_FACTOR, falloffFactor);
  // The velocity is zeroed too, or a reused source would keep the motion of an earlier emitter.
  SetSourcePlace(source, x, y, z, 0, 0, 0);
  if (alGetError() != AL_NO_ERROR) RunnerConsole.Output("Error updating sample position\n");
  Audio_StartVoice(sound, voice);
  return voice->voiceId;
}

int Audio_PlaySound(int emitterIndex, int soundId, double loop, float priority) {
  if (Audio_NoAudio() || !g_engine.active) return -1;
  if (const ALenum e = alGetError()) RunnerConsole.Output("Error prior to playing sample 2 %d\n", e);
  const AudioEmitterState& positional = AudioEmitters();
  // Emitter problems answer -1 before the sound is looked up, so an unknown sound on a bad emitter
  // gives -1 and not 0.
  if (emitterIndex < 0 || size_t(emitterIndex) >= positional.emitters.size()) return -1;
  AudioEmitter* emitter = positional.emitters[size_t(emitterIndex)].get();
  if (!emitter || !emitter->active) {
    RunnerConsole.Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterIndex);
    return -1;
  }
  int result;
  AudioSound* sound = PlayableSound(soundId, kNoSoundResult, &result);
  if (!sound) return result;
  AudioVoice* voice = Audio_AllocVoice(soundId, priority);
  if (!voice) return -1;
  BindVoice(voice, soundId, loop, priority);
  // Joining has to follow the allocation, which may first take the voice out of the emitter of its
  // previous play.
  emitter->Join(voice);
  if (const ALenum e = alGetError()) RunnerConsole.Output("Error prior to playing sample %d\n", e);
  const ALuint source = SourceOf(voice);
  alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
  alSourcef(source, AL_MAX_DISTANCE, emitter->falloffMaximum);
  alSourcef(source, AL_REFERENCE_DISTANCE, emitter->falloffReference);
  alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
  // This is the product the tick will compute while the voice gain is 1, so the level does not
  // jump on the first frame: sound 0.5 and emitter 0.5 start at 0.25.
  alSourcef(source, AL_GAIN, sound->gain * emitter->gain);
  alSourcef(source, AL_PITCH, emitter->pitch * sound->pitch);
  SetSourcePlace(source, emitter->x, emitter->y, emitter->z, emitter->vx, emitter->vy, emitter->vz);
  Audio_StartVoice(sound, voice);
  if (const ALenum e = alGetError()) RunnerConsole.Output("Error playing sample %d\n", e);
  return voice->voiceId;
}

// Control ----------------------------------------------------------------------------------------

void Audio_StopSound(int id) {
  if (!Audio_IsActive()) return;
  if (IsVoiceId(id)) {
    // The lookup may give null, which Audio_StopVoice accepts. The stop is soft: mute now, hard
    // stop on the next tick.
    Audio_StopVoice(Audio_FindVoice(id), false);
    return;
  }
  for (auto& voice : g_engine.voices)
    if (voice->active && voice->soundId == id && !voice->stopPending) Audio_StopVoice(voice.get(), false);
}

void Audio_StopAll(bool hard) {
  // Stopping does not remove voices from the list, so the loop stays valid even for hard stops.
  for (auto& voice : g_engine.voices) Audio_StopVoice(voice.get(), hard);
}

void Audio_PauseSound(int id) {
  if (Audio_IsActive()) ForVoicesOf(id, PauseVoice);
}
void Audio_ResumeSound(int id) {
  if (Audio_IsActive()) ForVoicesOf(id, ResumeVoice);
}
void Audio_PauseAll() {
  if (!Audio_IsActive()) return;
  for (auto& voice : g_engine.voices) PauseVoice(voice.get());
}
void Audio_ResumeAll() {
  if (!Audio_IsActive()) return;
  for (auto& voice : g_engine.voices) ResumeVoice(voice.get());
}

void Audio_SoundGain(int id, float gain, int milliseconds) {
  if (!Audio_IsActive()) return;
  if (IsVoiceId(id)) {
    AudioVoice* voice = Audio_FindVoice(id);
    if (voice && SetGainOrFade(&voice->gain, &voice->gainStep, &voice->gainFramesLeft, gain, milliseconds))
      ApplyVoiceGain(voice);
    return;
  }
  // A gain set by sound id stays on the record and applies to later plays, whereas a voice's own
  // gain is lost when the voice is bound again.
  AudioSound* sound = Audio_FindSound(id);
  if (sound && SetGainOrFade(&sound->gain, &sound->gainStep, &sound->gainFramesLeft, gain, milliseconds))
    ForVoicesOf(id, ApplyVoiceGain);
}

void Audio_SoundPitch(int id, float pitch) {
  if (!Audio_IsActive()) return;
  // Clamped before it is stored, so Audio_GetPitch reports the value in use and not the one asked
  // for.
  pitch = std::clamp(pitch, kMinPitch, kMaxPitch);
  if (IsVoiceId(id)) {
    AudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return;
    voice->pitch = pitch;
    if (HasSource(voice)) alSourcef(SourceOf(voice), AL_PITCH, pitch);
    return;
  }
  AudioSound* sound = Audio_FindSound(id);
  if (!sound) return;
  sound->pitch = pitch;
  // Running voices follow the new pitch at once, scaled by their emitter: pitch 2 on an emitter
  // with pitch 0.5 gives 1.
  ForVoicesOf(id, [pitch](AudioVoice* voice) {
    if (InSoftStop(voice) || !HasSource(voice)) return;
    alSourcef(SourceOf(voice), AL_PITCH, pitch * (voice->emitter ? voice->emitter->pitch : 1.0f));
  });
}

float Audio_SoundLength(int id) {
  if (!Audio_IsActive()) return -1;
  AudioSound* sound = nullptr;
  if (IsVoiceId(id)) {
    if (const AudioVoice* voice = Audio_FindVoice(id)) sound = Audio_FindSound(voice->soundId);
  } else {
    sound = Audio_FindSound(id);
  }
  if (!sound) return -1;
  // A negative length means "not known yet". The result is kept on the record, so later calls do
  // no work, and a failed read leaves it negative to be tried again.
  if (sound->length < 0) {
    if (sound->Streamed()) {
      OggAudio().ReadStreamInfo(sound);
    } else if (sound->alBuffer > 0) {
      ALint size = 0, bits = 0, channels = 0, frequency = 0;
      const ALuint buffer = ALuint(sound->alBuffer);
      alGetBufferi(buffer, AL_SIZE, &size);
      alGetBufferi(buffer, AL_BITS, &bits);
      alGetBufferi(buffer, AL_CHANNELS, &channels);
      alGetBufferi(buffer, AL_FREQUENCY, &frequency);
      if (alGetError() != AL_NO_ERROR) return -1;
      const unsigned bytesPerSample = unsigned(bits) / 8;
      // Guards the divisions below: fewer than 8 bits would make the bytes per sample zero.
      if (channels <= 0 || bytesPerSample == 0 || frequency <= 0) return -1;
      // Bytes over channels over bytes per sample gives frames: 176400 bytes of 16-bit stereo are
      // 44100 frames, which is 1 second at 44100 Hz.
      sound->length = float(unsigned(size) / unsigned(channels) / bytesPerSample) / float(frequency);
    }
  }
  return sound->length;
}

void Audio_SetTrackPos(int id, float seconds) {
  if (!Audio_IsActive()) return;
  seconds = std::max(seconds, 0.0f);
  if (IsVoiceId(id)) {
    AudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return;
    // The source of a stream holds just the buffers queued at the moment, so the seek has to go
    // through the decoder.
    if (voice->streamed) {
      OggAudio().Seek(voice->sourceIndex, seconds);
    } else if (Audio_VoiceIsPlaying(voice)) {
      alSourcef(SourceOf(voice), AL_SEC_OFFSET, seconds);
      Audio_CheckError("Set track position failed");
    }
    return;
  }
  // A sound id sets where later plays begin and does not move running voices. A position at or
  // past the end is ignored, and so is any position while the length cannot be read, since -1 is
  // below every allowed value.
  AudioSound* sound = Audio_FindSound(id);
  if (!sound) return;
  if (sound->isPlayQueue) {
    RunnerConsole.Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  // The length is read when not known yet, so that a start position can be set before any play.
  if (seconds < Audio_SoundLength(id)) sound->startPosition = seconds;
}

float Audio_GetTrackPos(int id) {
  if (!Audio_IsActive()) return 0;
  AudioVoice* voice;
  if (IsVoiceId(id)) {
    voice = Audio_FindVoice(id);
  } else {
    const AudioSound* sound = Audio_FindSound(id);
    if (!sound) return 0;
    // For sounds other than queues this is the stored start position, not the progress of a
    // running voice; that needs the voice id.
    if (!sound->isPlayQueue) return sound->startPosition;
    voice = Audio_FindQueueVoice(id);
  }
  if (!voice) return 0;
  AudioSound* sound = Audio_FindSound(voice->soundId);
  if (!sound || !HasSource(voice)) return 0;
  const ALuint source = SourceOf(voice);
  if (!voice->streamed) {
    ALfloat offset = 0;
    alGetSourcef(source, AL_SEC_OFFSET, &offset);
    return offset;
  }
  if (voice->stopPending) return 0;
  // The sample rate turns the count into seconds below, so it is read first if nothing has filled
  // it in yet.
  if (sound->sampleRate == 0) OggAudio().ReadStreamInfo(sound);
  ALint sampleOffset = 0;
  // This offset counts from the first buffer still on the source, so the buffers already consumed
  // are added to it below.
  alGetSourcei(source, AL_SAMPLE_OFFSET, &sampleOffset);
  Audio_CheckError("Audio_GetTrackPos");
  int consumed = 0;
  float startSeconds = 0;
  if (!OggAudio().ChannelPosition(voice->sourceIndex, &consumed, &startSeconds) || sound->sampleRate <= 0) return 0;
  // Samples take 2 bytes per channel: a stereo buffer of 4096 bytes would hold 1024 frames.
  const int framesPerBuffer = kOggStreamBufferBytes / (2 * std::max(sound->channels, 1));
  // With 1024 frames a buffer, 10 consumed buffers and an offset of 512 make 10752 frames, about
  // 0.244 s at 44100 Hz, plus the start time. The sum is done in double because a float cannot
  // hold every whole number above 16777216.
  float position = float(double(consumed) * framesPerBuffer + sampleOffset) / float(sound->sampleRate) + startSeconds;
  // Past the end, a looping voice wraps and others stay at the end: with length 10, position 23
  // reads as 3 or as 10.
  if (sound->length > 0 && position > sound->length)
    position = voice->loop ? std::fmod(position, sound->length) : sound->length;
  return position;
}

// Queries ----------------------------------------------------------------------------------------

bool Audio_Exists(int id) {
  if (Audio_NoAudio()) return false;
  if (IsVoiceId(id)) {
    const AudioVoice* voice = Audio_FindVoice(id);
    // A voice id exists only while its voice plays or is paused; for sound ids a filled asset slot
    // is enough.
    return voice && Audio_VoiceIsPlaying(voice);
  }
  return id >= 0 && size_t(id) < g_engine.assets.size() && g_engine.assets[size_t(id)];
}

bool Audio_IsPlaying(int id) {
  if (!Audio_IsActive()) return false;
  bool playing = false;
  // A paused voice counts as playing, so this and Audio_IsPaused can both be true for the same id.
  ForVoicesOf(id, [&playing](AudioVoice* voice) { playing = playing || Audio_VoiceIsPlaying(voice); });
  return playing;
}

bool Audio_IsPaused(int id) {
  if (!Audio_IsActive()) return false;
  bool paused = false;
  ForVoicesOf(id, [&paused](AudioVoice* voice) { paused = paused || SourceState(voice) == AL_PAUSED; });
  return paused;
}

int Audio_GetType(int id) {
  if (Audio_NoAudio()) return -1;
  const AudioSound* sound = Audio_FindSound(id);
  if (!sound) return -1;
  // A compressed sound streamed from memory answers 0: only streaming from a file counts as 1.
  return sound->streamedFromFile ? 1 : 0;
}

// A field of the voice (voice ids) or of the sound (sound ids); absent when neither exists or the
// engine is off.
template <class Field>
float VoiceOrSoundField(int id, float absent, Field field) {
  if (!g_engine.active) return absent;
  if (IsVoiceId(id)) {
    const AudioVoice* voice = Audio_FindVoice(id);
    return voice ? field(*voice) : absent;
  }
  const AudioSound* sound = Audio_FindSound(id);
  return sound ? field(*sound) : absent;
}

float Audio_GetGain(int id) {
  // This is the record's own gain, not the product heard. During a fade it is the value reached so
  // far.
  return VoiceOrSoundField(id, 0.0f, [](const auto& record) { return record.gain; });
}

float Audio_GetPitch(int id) {
  return VoiceOrSoundField(id, 1.0f, [](const auto& record) { return record.pitch; });
}

const char* Audio_GetName(int id) {
  if (!g_engine.active) return "<undefined>";
  if (IsVoiceId(id)) {
    const AudioVoice* voice = Audio_FindVoice(id);
    // When the voice is not found, -1 falls outside the name table and yields "<undefined>", as do
    // the ids of buffer sounds, queues and streams that lie past its end.
    id = voice ? voice->soundId : -1;
  }
  return Audio_GetAssetName(id);
}

int Audio_FindByName(const char* name) {
  if (!name) return -1;
  // The match is exact, including case, and the first of equal names wins. Empty slots are skipped
  // but still count in the index returned.
  for (size_t i = 0; i < g_engine.assetNames.size(); ++i)
    if (g_engine.assetNames[i] && *g_engine.assetNames[i] == name) return int(i);
  return -1;
}

int Audio_GetAssetCount() { return int(g_engine.assetNames.size()); }

const char* Audio_GetAssetName(int index) {
  if (index < 0 || size_t(index) >= g_engine.assetNames.size() || !g_engine.assetNames[size_t(index)])
    return "<undefined>";
  // The pointer leads into the name table itself, so it must not be kept once the table changes or
  // is reset.
  return g_engine.assetNames[size_t(index)]->c_str();
}
