// What the world model and the resources ask of the two sound engines. Implemented by
// engine/audio/ (audio_registration.cpp), which registers it at start-up.
#pragma once

#include "engine/core/seams/service_slot.h"

struct CSound;

struct AudioServices {
  virtual ~AudioServices() = default;

  virtual void Sound_Init() {}
  // Once per frame, before the step: the legacy back end, then the audio engine.
  virtual void Sound_Tick() {}
  virtual void Sound_StopLegacyBackend() {}
  virtual void Sound_Free() {}
  // After the modules are prepared: the audio groups.
  virtual void Audio_PrepareGroups() {}
  // Sounds by name (case-sensitive): the legacy system's and the audio engine's; -1 when absent.
  virtual int Sound_Find(const char* /*name*/) { return -1; }
  virtual int Audio_Find(const char* /*name*/) { return -1; }
  // Table sizes and the name of an existing sound or audio asset by index (null when none).
  virtual int Sound_Count() { return 0; }
  virtual const char* Sound_NameAt(int /*index*/) { return nullptr; }
  virtual int Audio_AssetCount() { return 0; }
  virtual const char* Audio_AssetNameAt(int /*index*/) { return nullptr; }
  // Game end: every playing voice stops.
  virtual void Sound_StopAll() {}
  // The debug overlay's audio channel display, drawn inside the overlay's drawing.
  virtual void Audio_DebugDraw() {}
  // The sync-group display of the selected group, likewise.
  virtual void Audio_SyncGroupDebugDraw() {}

  // For the sound resource built-ins, which choose between the audio engine's assets and the
  // legacy sounds by the engine flag of the game's options.
  virtual bool Audio_EngineSelected() { return false; }
  // An asset index in range or a playing voice id; false with "-noaudio".
  virtual bool Audio_Exists(int /*id*/) { return false; }
  virtual const char* Audio_GetName(int /*id*/) { return "<undefined>"; }
  virtual bool Sound_Exists(int /*index*/) { return false; }
  virtual const char* Sound_GetName(int /*index*/) { return "<undefined>"; }
  // The legacy sound (its kind and preload flag are read), or null.
  virtual CSound* Sound_Data(int /*index*/) { return nullptr; }
  // The legacy sound's kind and preload flag; false when the index holds no sound.
  virtual bool Sound_GetKindAndPreload(int /*index*/, int* /*kind*/, bool* /*preload*/) { return false; }
  // A legacy sound from a file, appended to the list: its index, or -1.
  virtual int Sound_Add(const char* /*file*/, int /*kind*/, bool /*preload*/) { return -1; }
  virtual bool Sound_Replace(int /*index*/, const char* /*file*/, int /*kind*/, bool /*preload*/) { return false; }
  virtual bool Sound_Delete(int /*index*/) { return false; }
  // Loads a legacy sound into the back end again, and forgets its hardware sound.
  virtual void CSound_Load(CSound* /*sound*/) {}
  virtual void CSound_FreeHardware(CSound* /*sound*/) {}

  // What the sound actions ask: the audio engine's simple play (a voice id, -1 without sound),
  // stop and playing test, and a legacy sound played, stopped and tested by its index.
  virtual int Audio_PlaySimpleSound(int /*sound*/, float /*priority*/, bool /*loop*/) { return -1; }
  virtual void Audio_StopSound(int /*id*/) {}
  virtual bool Audio_IsPlaying(int /*id*/) { return false; }
  virtual void Sound_PlayByIndex(int /*index*/, bool /*loop*/) {}
  virtual void Sound_StopByIndex(int /*index*/) {}
  virtual bool Sound_IsPlayingByIndex(int /*index*/) { return false; }
  // CD audio: tracks first to last; without a drive nothing plays and no disc is present.
  virtual void CD_Play(int /*first*/, int /*last*/) {}
  virtual void CD_Stop() {}
  virtual void CD_Pause() {}
  virtual void CD_Resume() {}
  virtual bool CD_Present() { return false; }
  virtual bool CD_IsPlaying() { return false; }
};

inline ServiceSlot<AudioServices>& AudioServiceSlot() {
  static ServiceSlot<AudioServices> slot;
  return slot;
}
inline AudioServices& AudioService() { return AudioServiceSlot().Get(); }

// Registers the audio engine's services, chunk readers and start-up step (the program calls it
// before the runner starts).
void Audio_RegisterServices();
