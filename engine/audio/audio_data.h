// The audio engine's data: the SOND, AUDO and AGRP chunk readers and the audio groups, whose
// sounds live in "audiogroup%d.dat" beside the game and are loaded on a worker thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/world/game_data.h"
#include "engine/world/thread.h"

struct AudioSound;

enum class AudioGroupState : int { Unloaded = 0, Loading = 1, Loaded = 2, Unloading = 3 };

struct AudioGroup {
  AudioGroupState state = AudioGroupState::Unloaded;
  int index = 0;
  int soundCount = 0;
  int soundsPlaced = 0;
  int soundsPrepared = 0;
  int progress = 0;  // guarded by progressLock while loading
  std::vector<uint8_t> fileData;
  std::string name;
  std::unique_ptr<Thread> loadThread;
  std::mutex progressLock;
  std::vector<AudioSound*> sounds;  // borrowed, in asset order
};

// Chunk readers (registered for SOND, AUDO and AGRP); without the engine's option flag SOND and
// AUDO go to the legacy sound system's readers and AGRP is skipped.
bool Audio_Load(const ChunkView& chunk);
bool Audio_LoadAudioChunk(const ChunkView& chunk);
bool AudioGroup_Load(const ChunkView& chunk);
void Audio_RegisterChunkReaders();

// Binds the audio data entries of the assets of a group to the AUDO body at bodyOffset of the
// file bytes [file, file + fileSize); false (after a message) when the table leaves the file.
bool Audio_WAVs(const uint8_t* file, size_t fileSize, size_t bodyOffset, size_t bodyLength, int group);

void Audio_PrepareGroups();
void AudioGroup_Tick();
bool AudioGroup_LoadFile(int group);
bool AudioGroup_Unload(int group);
bool AudioGroup_IsLoaded(int group);
double AudioGroup_Progress(int group);
const char* AudioGroup_GetName(int group);
bool AudioGroup_HasGroups();
int AudioGroup_Count();
AudioGroup* AudioGroup_Get(int group);
void Audio_StopGroup(int group);
void Audio_SetGroupGain(int group, float gain, int milliseconds);
// Waits for every load thread and frees the groups.
void AudioGroup_DestroyAll();
