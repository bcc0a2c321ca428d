// Positional sound: the one listener (position, velocity, orientation, master gain), the emitters
// that voices play on, listener masks and the distance model.
#pragma once

#include <array>
#include <memory>
#include <vector>

struct AudioVoice;

struct AudioListener {
  float x = 0, y = 0, z = 0;
  float vx = 0, vy = 0, vz = 0;
  // Look-at x, y, z then up x, y, z, as AL_ORIENTATION takes them.
  std::array<float, 6> orientation{0, 0, 1, 0, 1, 0};
  float gain = 1;

  // Hands position, velocity and orientation to OpenAL (once per frame).
  void Apply() const;
};

struct AudioEmitter {
  float x = 0, y = 0, z = 0;
  float vx = 0, vy = 0, vz = 0;
  bool active = false;
  float falloffReference = 100;
  float falloffMaximum = 100000;
  float falloffFactor = 1;
  float gain = 1;
  float pitch = 1;
  int listenerMask = 1;
  std::vector<AudioVoice*> voices;  // borrowed; a slot may be empty

  void Join(AudioVoice* voice);
  void Leave(AudioVoice* voice);
};

// Module state.
struct AudioEmitterState {
  std::unique_ptr<AudioListener> listener;  // made by Audio_Init while the engine runs
  int listenerMask = 1;
  std::vector<std::unique_ptr<AudioEmitter>> emitters;  // grows by 8 slots, never shrinks
};
AudioEmitterState& AudioEmitters();
void AudioEmitter_Reset();

// The listener (index 0 only; every other index is ignored).
void Audio_SetListenerPosition(int listener, float x, float y, float z);
void Audio_SetListenerVelocity(int listener, float vx, float vy, float vz);
void Audio_SetListenerOrientation(int listener, float lookX, float lookY, float lookZ, float upX, float upY,
                                  float upZ);
// New maps (-1 for another index).
int Audio_GetListenerData(int listener);
int Audio_GetListenerInfo(int index);
void Audio_SetMasterGain(int listener, float gain);
float Audio_GetMasterGain(int listener);
int Audio_GetListenerCount();
int Audio_GetListenerMask();
void Audio_SetListenerMask(int mask);

// Emitters.
int Audio_CreateEmitter();
void Audio_FreeEmitter(int index);
bool Audio_EmitterExists(int index);
// The emitter of a valid index (engine on, in range, slot used), active or not; else null.
AudioEmitter* Audio_GetEmitter(int index);
void Audio_SetEmitterPosition(int index, float x, float y, float z);
void Audio_SetEmitterVelocity(int index, float vx, float vy, float vz);
std::array<float, 3> Audio_GetEmitterPosition(int index);
std::array<float, 3> Audio_GetEmitterVelocity(int index);
void Audio_SetEmitterGain(int index, float gain);
float Audio_GetEmitterGain(int index);
void Audio_SetEmitterPitch(int index, float pitch);
float Audio_GetEmitterPitch(int index);
void Audio_SetEmitterFalloff(int index, float reference, float maximum, float factor);
int Audio_GetEmitterMask(int index);
void Audio_SetEmitterMask(int index, int mask);
int Audio_GetVoiceMask(int voiceId);
void Audio_SetVoiceMask(int voiceId, int mask);

// Falloff models 0 to 6.
void Audio_SetFalloffModel(int model);

// The tick's emitter pass: positions to the sounding voices, the others detached.
void AudioEmitter_UpdateAll();
// Empties every emitter's voice list (engine shutdown, channel-count change).
void AudioEmitter_ClearVoices();
