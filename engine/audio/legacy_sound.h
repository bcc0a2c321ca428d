// The legacy sound system of games whose options leave the audio engine off: the list of sound
// resources (CSound) read from the SOND and AUDO chunks or added from files, each loaded on first
// use into a slot of the sound back end; music sounds (.mp3, .mid, .midi) played by file name
// through the music player; and the sound_* built-ins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/memory_stream.h"
#include "engine/world/game_data.h"

// Kinds of a sound.
constexpr int kSoundKindNormal = 0, kSoundKindBackground = 1, kSoundKind3D = 2, kSoundKindMultimedia = 3;

struct CSound {
  int32_t kind = kSoundKindNormal;  // -1 when cleared
  std::string extension;            // with its dot, as ".wav"
  std::string fileName;             // without a folder; music plays by this name
  std::unique_ptr<MemoryStream> stream;  // the whole file, for sounds added at run time
  bool preload = true;
  int32_t effects = 0;
  double volume = 1;
  double pan = 0;
  int32_t slot = -1;
  // The sound's bytes in the AUDO chunk (checked to lie inside the data), or null.
  const uint8_t* waveData = nullptr;
  uint32_t waveSize = 0;
  int32_t audioIndex = 0;

  void Clear();
  // Clears the record, then reads a file into it; false when the file does not exist.
  bool LoadFromFile(const char* file, int kind, bool preload);
  // Loads the sound into a new slot by its kind and extension; the slot, or -1.
  int Load();
  // The slot, loading the sound on first use.
  int GetSoundId();
  // Forgets the slot; the next use loads the sound again.
  void FreeHardware() { slot = -1; }
};

// Chunk readers, used instead of the audio engine's when the engine is off. Offsets are checked:
// false (after a message) when an entry lies outside the data.
bool Sound_Init(const ChunkView& chunk);
bool Wave_Init(const ChunkView& chunk);
// Empties the list (before a new game's chunks are read).
void Sound_ClearAll();
// Loads every sound marked for preloading (after the back end has started).
bool Sound_Prepare();
// Deletes every sound.
void Sound_Free();

// The list.
int Sound_Count();
bool Sound_Exists(int index);
const char* Sound_GetName(int index);
int Sound_Find(const char* name);
CSound* Sound_Data(int index);
int Sound_Add(const char* file, int kind, bool preload);
bool Sound_Replace(int index, const char* file, int kind, bool preload);
bool Sound_Delete(int index);

// Playback glue (all do nothing with "-noaudio"): names ending in ".mp3", ".mid" or ".midi" go to
// the music player, every other sound plays its slot.
void Sound_Play(const char* fileName, int slot, bool loop);
void Sound_Stop(const char* fileName, int slot);
bool Sound_IsPlaying(const char* fileName, int slot);
void Sound_StopAll();
void Sound_SetVolume(int slot, float volume, int milliseconds);
void Sound_SetMasterVolume(float volume);

// Adds the 23 sound_* built-ins to the built-in table, in their fixed order.
void LegacySound_RegisterBuiltins();
