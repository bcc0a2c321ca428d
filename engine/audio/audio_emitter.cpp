// The listener, the emitters, listener masks and the distance model of the audio engine.
#include "engine/audio/audio_emitter.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cmath>

#include "engine/audio/audio_engine.h"
#include "engine/core/console.h"
#include "engine/core/seams/data_services.h"

namespace {

// Constants ------------------------------------------------------------------
constexpr size_t kEmitterGrowth = 8;
// Indexed by the model number given to Audio_SetFalloffModel: 0 is no attenuation, 1 and 2
// inverse, 3 and 4 linear, 5 and 6 exponent, each odd-even pair unclamped then clamped.
constexpr ALenum kDistanceModels[] = {
    AL_NONE,
    AL_INVERSE_DISTANCE,
    AL_INVERSE_DISTANCE_CLAMPED,
    AL_LINEAR_DISTANCE,
    AL_LINEAR_DISTANCE_CLAMPED,
    AL_EXPONENT_DISTANCE,
    AL_EXPONENT_DISTANCE_CLAMPED,
};

// Module state ---------------------------------------------------------------
AudioEmitterState g_state;

// Helpers --------------------------------------------------------------------

AudioListener* ListenerZero(int listener) { return listener == 0 ? g_state.listener.get() : nullptr; }

// A new emitter copies the global listener mask in force when its slot is first filled, not the
// mask at the time it is later reused.
std::unique_ptr<AudioEmitter> NewEmitter() {
  auto emitter = std::make_unique<AudioEmitter>();
  emitter->listenerMask = g_state.listenerMask;
  return emitter;
}

// Gives 0 for a voice whose source index lies outside the current pool. Every caller treats 0 as
// "no source" and skips the AL call.
ALuint SourceOf(const AudioVoice* voice) {
  const AudioEngine& engine = Audio();
  const int i = voice->sourceIndex;
  return i >= 0 && i < engine.ChannelCount() ? engine.sources[size_t(i)] : 0;
}

// Voices of the emitter that are still sounding and not being stopped.
template <class F>
void ForLiveVoices(AudioEmitter* emitter, F f) {
  // Soft-stopping voices (nonzero countdown) are left out, so they keep the zero gain and pitch
  // that the stop gave them.
  for (AudioVoice* voice : emitter->voices)
    if (voice && voice->active && voice->stopCountdown == 0 && SourceOf(voice) != 0) f(voice);
}

// Rejects NaN and negatives; zero is accepted.
bool Usable(float value) { return !std::isnan(value) && value >= 0; }

}  // namespace

AudioEmitterState& AudioEmitters() { return g_state; }
void AudioEmitter_Reset() { g_state = AudioEmitterState{}; }

// Listener ---------------------------------------------------------------------------------------

void AudioListener::Apply() const {
  // Without a current context nothing is sent. Each property is checked on its own so the message
  // names the one that failed.
  if (!alcGetCurrentContext()) return;
  alListener3f(AL_POSITION, x, y, z);
  if (const ALenum e = alGetError()) RunnerConsole.Output("Error setting listener position %d\n", e);
  alListener3f(AL_VELOCITY, vx, vy, vz);
  if (const ALenum e = alGetError()) RunnerConsole.Output("Error setting listener velocity %d\n", e);
  alListenerfv(AL_ORIENTATION, orientation.data());
  if (const ALenum e = alGetError()) RunnerConsole.Output("Error setting listener orientation %d\n", e);
}

// Only stores the value; Apply, called from Audio_Tick, hands it to OpenAL on the next tick. Any
// listener other than 0 is ignored.
void Audio_SetListenerPosition(int listener, float x, float y, float z) {
  if (AudioListener* l = ListenerZero(listener)) {
    l->x = x;
    l->y = y;
    l->z = z;
  }
}

void Audio_SetListenerVelocity(int listener, float vx, float vy, float vz) {
  if (AudioListener* l = ListenerZero(listener)) {
    l->vx = vx;
    l->vy = vy;
    l->vz = vz;
  }
}

void Audio_SetListenerOrientation(int listener, float lookX, float lookY, float lookZ, float upX, float upY,
                                  float upZ) {
  if (AudioListener* l = ListenerZero(listener)) l->orientation = {lookX, lookY, lookZ, upX, upY, upZ};
}

int Audio_GetListenerData(int listener) {
  const AudioListener* l = ListenerZero(listener);
  if (!l) return -1;
  const float* o = l->orientation.data();
  // The count argument matches the twelve key groups that follow. Each key is followed by its
  // number and then a null string slot, as every value here is numeric.
  return DataService().CreateDsMap(12, "x", double(l->x), nullptr, "y", double(l->y), nullptr, "z", double(l->z), nullptr,
                                   "vx", double(l->vx), nullptr, "vy", double(l->vy), nullptr, "vz", double(l->vz),
                                   nullptr, "lookat_x", double(o[0]), nullptr, "lookat_y", double(o[1]), nullptr,
                                   "lookat_z", double(o[2]), nullptr, "up_x", double(o[3]), nullptr, "up_y",
                                   double(o[4]), nullptr, "up_z", double(o[5]), nullptr);
}

void Audio_SetMasterGain(int listener, float gain) {
  if (!Audio_IsActive()) return;
  AudioListener* l = ListenerZero(listener);
  if (!l) return;
  // Negative gains are stored as 0. Unlike position and velocity, the gain goes to OpenAL at once.
  // While the engine is off the stored value is left unchanged.
  l->gain = gain < 0 ? 0 : gain;
  alListenerf(AL_GAIN, l->gain);
}

float Audio_GetMasterGain(int listener) {
  const AudioListener* l = ListenerZero(listener);
  return l ? l->gain : 0;
}

int Audio_GetListenerCount() { return 1; }

int Audio_GetListenerInfo(int index) {
  if (index != 0) return -1;
  // With index fixed at 0 the mask is 1 << 0 = 1.
  return DataService().CreateDsMap(3, "name", 0.0, "default", "mask", double(1 << index), nullptr, "index",
                                   double(index), nullptr);
}

int Audio_GetListenerMask() { return g_state.listenerMask; }
void Audio_SetListenerMask(int mask) { g_state.listenerMask = mask; }

// Emitters ---------------------------------------------------------------------------------------

void AudioEmitter::Join(AudioVoice* voice) {
  // The voice takes the emitter's mask, replacing what it had. The first empty or inactive slot is
  // reused before the list grows.
  voice->emitter = this;
  voice->listenerMask = listenerMask;
  for (AudioVoice*& slot : voices)
    if (!slot || !slot->active) {
      slot = voice;
      return;
    }
  voices.push_back(voice);
}

void AudioEmitter::Leave(AudioVoice* voice) {
  // Clears every slot holding the voice, so a voice listed twice is fully removed.
  for (AudioVoice*& slot : voices)
    if (slot == voice) slot = nullptr;
  voice->emitter = nullptr;
}

AudioEmitter* Audio_GetEmitter(int index) {
  // Unlike Audio_EmitterExists, this also returns emitters that were freed (inactive) and needs
  // the engine on.
  if (!Audio_IsActive() || index < 0 || size_t(index) >= g_state.emitters.size()) return nullptr;
  return g_state.emitters[size_t(index)].get();
}

int Audio_CreateEmitter() {
  if (!Audio_IsActive()) return -1;
  auto& table = g_state.emitters;
  size_t chosen = table.size();
  // Fills empty slots lazily with fresh emitters and picks the first inactive one. For example,
  // with 8 slots all active the table grows to 16, index 8 is returned and slots 9 to 15 stay null
  // until a later scan.
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i]) table[i] = NewEmitter();
    if (!table[i]->active) {
      chosen = i;
      break;
    }
  }
  if (chosen == table.size()) {
    table.resize(table.size() + kEmitterGrowth);
    table[chosen] = NewEmitter();
  }
  table[chosen]->active = true;
  return int(chosen);
}

void Audio_FreeEmitter(int index) {
  AudioEmitter* emitter = Audio_GetEmitter(index);
  if (!emitter) return;
  // Soft-stops each live voice by its voice id. The voices stay in the list until the tick's
  // emitter pass finds them no longer sounding and detaches them.
  ForLiveVoices(emitter, [](AudioVoice* voice) { Audio_StopSound(voice->voiceId); });
  emitter->active = false;
}

bool Audio_EmitterExists(int index) {
  const auto& table = g_state.emitters;
  return index >= 0 && size_t(index) < table.size() && table[size_t(index)] && table[size_t(index)]->active;
}

void Audio_SetEmitterPosition(int index, float x, float y, float z) {
  if (AudioEmitter* e = Audio_GetEmitter(index)) {
    e->x = x;
    e->y = y;
    e->z = z;
  }
}

void Audio_SetEmitterVelocity(int index, float vx, float vy, float vz) {
  if (AudioEmitter* e = Audio_GetEmitter(index)) {
    e->vx = vx;
    e->vy = vy;
    e->vz = vz;
  }
}

std::array<float, 3> Audio_GetEmitterPosition(int index) {
  const AudioEmitter* e = Audio_GetEmitter(index);
  return e ? std::array<float, 3>{e->x, e->y, e->z} : std::array<float, 3>{0, 0, 0};
}

std::array<float, 3> Audio_GetEmitterVelocity(int index) {
  const AudioEmitter* e = Audio_GetEmitter(index);
  return e ? std::array<float, 3>{e->vx, e->vy, e->vz} : std::array<float, 3>{0, 0, 0};
}

void Audio_SetEmitterGain(int index, float gain) {
  AudioEmitter* e = Audio_GetEmitter(index);
  // No AL call here: Audio_Tick multiplies the emitter gain into every voice's source gain on each
  // tick.
  if (e && Usable(gain)) e->gain = gain;
}

float Audio_GetEmitterGain(int index) {
  const AudioEmitter* e = Audio_GetEmitter(index);
  return e ? e->gain : 0;
}

void Audio_SetEmitterPitch(int index, float pitch) {
  AudioEmitter* e = Audio_GetEmitter(index);
  if (!e || !Usable(pitch)) return;
  e->pitch = pitch;
  // Sounding voices get the sound's pitch times the new emitter pitch at once. Sounds no longer
  // found are skipped.
  ForLiveVoices(e, [pitch](AudioVoice* voice) {
    if (const AudioSound* sound = Audio_FindSound(voice->soundId))
      alSourcef(SourceOf(voice), AL_PITCH, sound->pitch * pitch);
  });
}

float Audio_GetEmitterPitch(int index) {
  const AudioEmitter* e = Audio_GetEmitter(index);
  return e ? e->pitch : 1;
}

void Audio_SetEmitterFalloff(int index, float reference, float maximum, float factor) {
  AudioEmitter* e = Audio_GetEmitter(index);
  if (!e) return;
  e->falloffReference = reference;
  e->falloffMaximum = maximum;
  e->falloffFactor = factor;
  // Values are not checked. They reach every playing voice that has a source now, and later plays
  // on this emitter through Audio_PlaySound.
  for (AudioVoice* voice : e->voices) {
    if (!voice || !Audio_VoiceIsPlaying(voice) || SourceOf(voice) == 0) continue;
    const ALuint source = SourceOf(voice);
    alSourcef(source, AL_MAX_DISTANCE, maximum);
    alSourcef(source, AL_REFERENCE_DISTANCE, reference);
    alSourcef(source, AL_ROLLOFF_FACTOR, factor);
    if (alGetError() != AL_NO_ERROR) RunnerConsole.Output("Error updating emitter\n");
  }
}

int Audio_GetEmitterMask(int index) {
  const AudioEmitter* e = Audio_GetEmitter(index);
  // A missing emitter reports 1, the default mask.
  return e ? e->listenerMask : 1;
}

void Audio_SetEmitterMask(int index, int mask) {
  if (AudioEmitter* e = Audio_GetEmitter(index)) e->listenerMask = mask;
}

int Audio_GetVoiceMask(int voiceId) {
  // Ids below the voice range are never voices. A missing or soft-stopping voice reports mask 1.
  const AudioVoice* voice = voiceId >= kAudioVoiceBase ? Audio_FindVoice(voiceId) : nullptr;
  return voice ? voice->listenerMask : 1;
}

void Audio_SetVoiceMask(int voiceId, int mask) {
  if (AudioVoice* voice = voiceId >= kAudioVoiceBase ? Audio_FindVoice(voiceId) : nullptr) voice->listenerMask = mask;
}

void Audio_SetFalloffModel(int model) {
  if (Audio_NoAudio()) return;
  // Only indexes 0 to 6 of kDistanceModels are accepted; anything else is reported and leaves the
  // model unchanged.
  if (model < 0 || size_t(model) >= std::size(kDistanceModels)) {
    RunnerConsole.Output("Attempting to set audio falloff to unknown model\n");
    return;
  }
  alDistanceModel(kDistanceModels[model]);
}

// The tick ---------------------------------------------------------------------------------------

void AudioEmitter_UpdateAll() {
  // The per-tick pass copies emitter position and velocity to every voice still playing or paused.
  // Any other voice is marked inactive, cleared of stop state and removed from its slot, which is
  // how finished voices leave emitters.
  for (auto& owned : g_state.emitters) {
    AudioEmitter* emitter = owned.get();
    if (!emitter || !emitter->active) continue;
    for (AudioVoice*& slot : emitter->voices) {
      AudioVoice* voice = slot;
      if (!voice) continue;
      if (Audio_VoiceIsPlaying(voice)) {
        const ALuint source = SourceOf(voice);
        alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
        alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
        if (alGetError() != AL_NO_ERROR) RunnerConsole.Output("Error updating emitter\n");
        continue;
      }
      voice->active = false;
      voice->stopCountdown = 0;
      voice->stopPending = false;
      voice->emitter = nullptr;
      slot = nullptr;
    }
  }
}

void AudioEmitter_ClearVoices() {
  // Unlinks each voice before the list is emptied, so no voice keeps a pointer to an emitter that
  // no longer lists it.
  for (auto& emitter : g_state.emitters)
    if (emitter) {
      for (AudioVoice* voice : emitter->voices)
        if (voice) voice->emitter = nullptr;
      emitter->voices.clear();
    }
}
