// The audio engine's chunk readers (SOND, AUDO, AGRP) and the audio groups: their files, the
// load thread that prepares a group's sounds, and the per-frame state changes.
#include "engine/audio/audio_data.h"

#include <AL/al.h>

#include <bit>
#include <cstdio>
#include <cstring>

#include "engine/audio/audio_engine.h"
#include "engine/audio/legacy_sound.h"
#include "engine/core/console.h"
#include "engine/core/data_image.h"
#include "engine/core/memory_manager.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/world/game_options.h"

namespace {

// Constants ------------------------------------------------------------------
constexpr size_t kSoundEntrySize = 36;
// The file's first 16 bytes are four 4-byte fields, and AudioGroup_LoadFile checks "AUDO" at byte
// 8 and reads the chunk size at byte 12.
constexpr size_t kGroupFileHeader = 16;  // form tag, form size, "AUDO", chunk size
// The async event kind posted when a group finishes loading.
constexpr int kAsyncAudioGroupLoaded = 72;
// Indexed by int(group.state), so its order has to follow the numeric values of AudioGroupState.
constexpr const char* kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

// Module state ---------------------------------------------------------------
std::vector<std::unique_ptr<AudioGroup>> g_groups;

// Helpers --------------------------------------------------------------------

bool EngineSelected() { return Options().Flag(kOptionNewAudioEngine); }

void LogState(const AudioGroup& group) {
  // For example, "Audio group 3 -> Loading...".
  RunnerConsole.Output("Audio group %d -> %s\n", group.index, kStateNames[int(group.state)]);
}

// The three kind flags of a SOND flag word.
void SetKind(AudioSound* sound, int32_t flags) {
  // Flags 1 to 100 mark a sound streamed from file, and also compressed. 102 marks it compressed
  // only, and 103 marks it decompress-on-load only, with compressed left false. Any other value,
  // such as 0 or 101, sets none of the three.
  sound->streamedFromFile = flags >= 1 && flags <= 100;
  sound->compressed = sound->streamedFromFile || flags == 102;
  sound->decompressOnLoad = flags == 103;
}

// Reads one 36-byte SOND entry into a new record and its name; false when it leaves the image.
bool AudioSound_Read(const ChunkView& chunk, uint32_t offset, std::unique_ptr<AudioSound>* out, std::string* name) {
  // The cursor is bounded to this one entry, so no read can run past its 36 bytes.
  ImageCursor in(chunk.image, offset, size_t(offset) + kSoundEntrySize);
  if (!in.Fits(1, kSoundEntrySize)) return false;
  const char* nameText = in.Text();
  const int32_t flags = in.S32();
  in.Skip(4);  // extension
  const char* fileName = in.Text();
  in.Skip(4);  // effects
  // The volume's bits are reinterpreted as a float, not converted from an integer.
  const float volume = std::bit_cast<float>(in.U32());
  in.Skip(4);  // pan: every sound starts at pitch 1
  const int32_t group = in.S32();
  const int32_t audioIndex = in.S32();
  // A single Ok check after all reads; no record is built unless every field was read inside the
  // entry.
  if (!in.Ok()) return false;
  auto sound = std::make_unique<AudioSound>();
  if (fileName) sound->fileName = fileName;
  sound->gain = volume;
  sound->audioIndex = audioIndex;
  // 0 means no buffer yet. AudioGroup_Tick deletes only buffers above 0 and then marks the sound
  // with -1.
  sound->alBuffer = 0;
  sound->group = group;
  SetKind(sound.get(), flags);
  *name = nameText ? nameText : "";
  *out = std::move(sound);
  return true;
}

// Checks an AUDO table: every entry it names lies inside the file. The entry count, or -1.
int64_t CheckAudioTable(const DataImage& file, size_t bodyOffset, size_t bodyLength) {
  // The table is a count followed by that many 4-byte entry offsets. An entry of 0 is skipped. Any
  // other entry needs a readable size at its offset and that many bytes after it: an entry at 100
  // with size 20 needs bytes 104 to 123 inside the file.
  ImageCursor in(file, bodyOffset, bodyOffset + bodyLength);
  const uint32_t count = in.U32();
  if (!in.Ok() || !in.Fits(count, 4)) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = in.U32();
    uint32_t size = 0;
    if (entry != 0 && (!file.ReadU32(entry, &size) || !file.Contains(size_t(entry) + 4, size))) return -1;
  }
  return in.Ok() ? int64_t(count) : -1;
}

// Negative numbers and numbers past the end are both outside the table.
bool InGroupTable(int group) { return group >= 0 && size_t(group) < g_groups.size(); }

// Forgets the group's bytes in its sounds (before the group's file data goes).
void UnbindGroupSounds(AudioGroup* group) {
  // Only the data pointers and sizes are cleared; any OpenAL buffer number in the sound is left as
  // it is.
  for (AudioSound* sound : group->sounds) {
    sound->audioData = nullptr;
    sound->audioDataSize = 0;
    sound->compressedData = nullptr;
    sound->compressedSize = 0;
  }
}

// Any active voice playing a sound of the group.
bool Audio_GroupInUse(int group) {
  // AudioGroup_Tick calls this to hold back an unload while any active voice still plays one of
  // the group's sounds.
  for (auto& voice : Audio().voices) {
    if (!voice->active) continue;
    const AudioSound* sound = Audio_FindSound(voice->soundId);
    if (sound && sound->group == group) return true;
  }
  return false;
}

// Runs in two passes. The first adds each sound to its group's soundCount, and the second reserves
// exactly that many slots and appends the sounds. A sound whose group number is out of range, or
// whose group slot is empty, joins no group.
void AudioGroup_AssignSounds() {
  if (!AudioGroup_HasGroups()) return;
  auto& assets = Audio().assets;
  for (auto& sound : assets)
    if (sound && InGroupTable(sound->group) && g_groups[size_t(sound->group)]) ++g_groups[size_t(sound->group)]->soundCount;
  for (auto& sound : assets) {
    if (!sound || !InGroupTable(sound->group) || !g_groups[size_t(sound->group)]) continue;
    AudioGroup* group = g_groups[size_t(sound->group)].get();
    if (group->sounds.empty()) group->sounds.reserve(size_t(group->soundCount));
    if (group->soundsPlaced < group->soundCount) {
      group->sounds.push_back(sound.get());
      ++group->soundsPlaced;
    }
  }
}

uint32_t AudioGroup_ThreadMain(Thread* self) {
  // Runs on the group's load thread and prepares every asset whose group equals this group's
  // index.
  auto* group = static_cast<AudioGroup*>(self->Data());
  for (auto& sound : Audio().assets) {
    if (!sound || sound->group != group->index) continue;
    Audio_PrepareSound(sound.get(), group->index);
    // progress is also read by AudioGroup_Progress on the calling thread, so both counters change
    // only under the lock. With 4 of 8 sounds prepared, progress is 50. soundCount is above 0 here
    // because AudioGroup_LoadFile refuses a group with none.
    std::lock_guard<std::mutex> lock(group->progressLock);
    ++group->soundsPrepared;
    group->progress = group->soundsPrepared * 100 / group->soundCount;
  }
  return 0;
}

// Reads a file by the save-area read rules: the save area first, the game's side second.
bool ReadGameFile(const char* name, std::vector<uint8_t>* out) {
  PlatformServices& platform = PlatformService();
  int32_t size = 0;
  // The save area wins when a file of that name exists there; otherwise the game's bundled copy is
  // read.
  void* block = platform.LoadSave_SaveFileExists(name) ? platform.LoadSave_ReadSaveFile(name, &size)
                                                        : platform.LoadSave_ReadBundleFile(name, &size);
  // A null block means the read failed, and the caller gets false.
  if (!block) return false;
  const auto* bytes = static_cast<const uint8_t*>(block);
  out->assign(bytes, bytes + size);
  // The bytes are copied out first, so the block can be freed before returning.
  MemoryManager::Free(block);
  return true;
}

// Event 72 {"type": "audiogroup_load", "group_id": g}, once per completed load.
void PostGroupLoaded(int g) {
  const int map = DataService().CreateDsMap(2, "type", 0.0, "audiogroup_load", "group_id", double(g), nullptr);
  // The map's number is posted to the async event queue as event kind 72.
  OnlineService().AsyncEvent_PostMap(map, kAsyncAudioGroupLoaded);
}

// Registered as the SOND reset step. Destroying the groups joins any load thread before the assets
// those threads walk are cleared.
void ResetTables() {
  Sound_ClearAll();
  AudioGroup_DestroyAll();
  Audio().assets.clear();
  Audio().assetNames.clear();
}

}  // namespace

// Chunk readers ----------------------------------------------------------------------------------

bool Audio_Load(const ChunkView& chunk) {
  // Without the new audio engine option, the legacy reader takes the whole chunk.
  if (!EngineSelected()) return Sound_Init(chunk);
  RunnerConsole.Output("Audio_Load()\n");
  ImageCursor in = chunk.Cursor();
  const uint32_t count = in.U32();
  if (!in.Ok() || !in.Fits(count, 4)) return GameData_ChunkError(chunk, "its sound count does not fit in the chunk");
  AudioEngine& engine = Audio();
  engine.assets.clear();
  // Every slot starts empty, and an entry of 0 leaves its sound null and its name nullopt.
  engine.assets.resize(count);
  engine.assetNames.assign(count, std::nullopt);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = in.U32();
    if (entry == 0) continue;
    std::string name;
    // One bad entry fails the whole chunk; the sounds read before it stay in the table.
    if (!AudioSound_Read(chunk, entry, &engine.assets[i], &name))
      return GameData_ChunkError(chunk, "a sound entry lies outside the data");
    engine.assetNames[i] = std::move(name);
  }
  return true;
}

bool Audio_WAVs(const uint8_t* file, size_t fileSize, size_t bodyOffset, size_t bodyLength, int group) {
  RunnerConsole.Output("Audio_WAVs()\n");
  // DataImage takes a mutable pointer, but this function only reads through it.
  const DataImage image(const_cast<uint8_t*>(file), fileSize);
  // The whole table is checked first, so every offset followed below already lies inside the file.
  const int64_t count = CheckAudioTable(image, bodyOffset, bodyLength);
  if (count < 0) return false;
  const bool grouped = AudioGroup_HasGroups();
  for (auto& sound : Audio().assets) {
    if (!sound) continue;
    // With no groups, every sound is forced into group 0, so the main AUDO chunk binds them all.
    if (!grouped) sound->group = 0;
    if (sound->group != group) continue;
    // Each sound of the group loses its old data before binding. A sound whose audioIndex falls
    // outside the table, or whose entry is 0, stays with null data.
    sound->audioData = nullptr;
    sound->audioDataSize = 0;
    if (sound->audioIndex < 0 || sound->audioIndex >= count) continue;
    uint32_t entry = 0, size = 0;
    // Entry i sits after the 4-byte count, so audioIndex 2 reads at bodyOffset + 12.
    image.ReadU32(bodyOffset + 4 + 4 * size_t(sound->audioIndex), &entry);
    if (entry == 0 || !image.ReadU32(entry, &size)) continue;
    // The sound points into the caller's bytes, just past the 4-byte size. Those bytes must
    // outlive the binding.
    sound->audioData = file + entry + 4;
    sound->audioDataSize = size;
  }
  return true;
}

bool Audio_LoadAudioChunk(const ChunkView& chunk) {
  if (!EngineSelected()) return Wave_Init(chunk);
  // The main data file's AUDO chunk always binds group 0.
  if (!Audio_WAVs(chunk.image.Data(), chunk.image.Size(), chunk.bodyOffset, chunk.length, 0))
    return GameData_ChunkError(chunk, "an audio entry lies outside the data");
  return true;
}

bool AudioGroup_Load(const ChunkView& chunk) {
  if (!EngineSelected()) return true;
  RunnerConsole.Output("AudioGroup_Load()\n");
  ImageCursor in = chunk.Cursor();
  const uint32_t count = in.U32();
  if (!in.Ok() || !in.Fits(count, 4)) return GameData_ChunkError(chunk, "its group count does not fit in the chunk");
  // Any earlier groups go first; joining their threads happens inside AudioGroup_DestroyAll.
  AudioGroup_DestroyAll();
  for (uint32_t i = 0; i < count; ++i) {
    auto group = std::make_unique<AudioGroup>();
    // The group's number is its position in the chunk, and g_groups keeps the same order.
    group->index = int(i);
    const uint32_t entry = in.U32();
    if (entry != 0) {
      // The name cursor covers only the 4 bytes at the entry.
      ImageCursor at(chunk.image, entry, size_t(entry) + 4);
      const char* name = at.Text();
      if (!at.Ok()) return GameData_ChunkError(chunk, "a group's name lies outside the data");
      group->name = name ? name : "";
    }
    g_groups.push_back(std::move(group));
  }
  return true;
}

void Audio_RegisterChunkReaders() {
  // Only SOND carries a reset step, ResetTables.
  GameData_RegisterChunkReader("SOND", Audio_Load, ResetTables);
  GameData_RegisterChunkReader("AUDO", Audio_LoadAudioChunk);
  GameData_RegisterChunkReader("AGRP", AudioGroup_Load);
}

// Groups -----------------------------------------------------------------------------------------

void Audio_PrepareGroups() {
  // Sounds are placed in their groups before any is prepared. Every asset is then prepared with 0,
  // whatever its group.
  if (!Audio_IsActive()) return;
  AudioGroup_AssignSounds();
  for (auto& sound : Audio().assets)
    if (sound) Audio_PrepareSound(sound.get(), 0);
}

bool AudioGroup_HasGroups() { return !g_groups.empty(); }
int AudioGroup_Count() { return int(g_groups.size()); }
AudioGroup* AudioGroup_Get(int group) { return InGroupTable(group) ? g_groups[size_t(group)].get() : nullptr; }

bool AudioGroup_LoadFile(int g) {
  // Group 0 is never loaded from a file.
  if (g <= 0 || !InGroupTable(g)) return false;
  AudioGroup* group = g_groups[size_t(g)].get();
  if (!group || group->soundCount <= 0 || group->state != AudioGroupState::Unloaded) return false;
  char name[128];
  // For example, group 3 reads "audiogroup3.dat".
  std::snprintf(name, sizeof name, "audiogroup%d.dat", g);
  std::vector<uint8_t> data;
  if (!ReadGameFile(name, &data)) {
    RunnerConsole.Output("Failed to load %s\n", name);
    return false;
  }
  const DataImage image(data.data(), data.size());
  uint32_t chunkSize = 0;
  const bool audioChunk = data.size() >= kGroupFileHeader && std::memcmp(data.data() + 8, "AUDO", 4) == 0 &&
                          image.ReadU32(12, &chunkSize) && chunkSize != 0;
  // The chunk and the table it holds must lie inside the file before any sound points into it.
  if (!audioChunk || !image.Contains(kGroupFileHeader, chunkSize) ||
      !Audio_WAVs(data.data(), data.size(), kGroupFileHeader, chunkSize, g)) {
    RunnerConsole.Output("Format error loading %s\n", name);
    return false;
  }
  group->fileData = std::move(data);  // a vector's move keeps its bytes where the sounds point
  // The state changes only after the file has passed every check, so any failure above leaves the
  // group Unloaded.
  group->state = AudioGroupState::Loading;
  LogState(*group);
  {
    // The thread from an earlier load has finished, since the state was Unloaded, but progress is
    // still reset under the lock it uses.
    std::lock_guard<std::mutex> lock(group->progressLock);
    group->soundsPrepared = 0;
    group->progress = 0;
  }
  // One Thread object per group is kept and reused for later loads.
  if (!group->loadThread) group->loadThread = std::make_unique<Thread>();
  if (!group->loadThread->Start(AudioGroup_ThreadMain, group)) {
    // Nothing was prepared: the group is not loaded, whatever the next tick would think.
    UnbindGroupSounds(group);
    group->fileData.clear();
    group->state = AudioGroupState::Unloaded;
    LogState(*group);
    return false;
  }
  return true;
}

bool AudioGroup_Unload(int g) {
  // Group 0 cannot be unloaded, and negative numbers fail the table check.
  if (g == 0 || !InGroupTable(g)) return false;
  AudioGroup* group = g_groups[size_t(g)].get();
  if (!group || group->state != AudioGroupState::Loaded) return false;
  group->state = AudioGroupState::Unloading;
  LogState(*group);
  // Stopping the group's voices now lets AudioGroup_Tick find the group unused and free it.
  Audio_StopGroup(g);
  return true;
}

bool AudioGroup_IsLoaded(int g) {
  // Group 0 counts as always loaded, even when no groups exist.
  if (g == 0) return true;
  const AudioGroup* group = AudioGroup_Get(g);
  return group && group->state == AudioGroupState::Loaded;
}

double AudioGroup_Progress(int g) {
  // Group 0 always reports 100. Unloaded, Unloading and unknown groups report 0.
  if (g == 0) return 100;
  AudioGroup* group = AudioGroup_Get(g);
  if (!group) return 0;
  if (group->state == AudioGroupState::Loaded) return 100;
  if (group->state == AudioGroupState::Loading && group->loadThread) {
    std::lock_guard<std::mutex> lock(group->progressLock);
    return group->progress;
  }
  return 0;
}

const char* AudioGroup_GetName(int g) {
  const AudioGroup* group = AudioGroup_Get(g);
  // An unknown group gets the fixed name "<undefined>".
  return group ? group->name.c_str() : "<undefined>";
}

void AudioGroup_Tick() {
  // Starts at 1 because group 0 never changes state.
  for (size_t g = 1; g < g_groups.size(); ++g) {
    AudioGroup* group = g_groups[g].get();
    if (!group) continue;
    if (group->state == AudioGroupState::Unloading) {
      // The group stays Unloading until no active voice plays its sounds, so buffers are not
      // deleted under a playing voice.
      if (Audio_GroupInUse(int(g))) continue;
      for (AudioSound* sound : group->sounds) {
        // Only a number above 0 that OpenAL still knows as a buffer is deleted.
        if (sound->alBuffer > 0 && alIsBuffer(ALuint(sound->alBuffer))) {
          const ALuint buffer = ALuint(sound->alBuffer);
          alDeleteBuffers(1, &buffer);
        }
        sound->alBuffer = -1;
      }
      // Pointers are cleared before fileData is released, so no sound points into freed bytes.
      UnbindGroupSounds(group);
      group->fileData.clear();
      // shrink_to_fit asks the vector to give back its storage, not just empty it.
      group->fileData.shrink_to_fit();
      group->state = AudioGroupState::Unloaded;
      LogState(*group);
    } else if (group->state == AudioGroupState::Loading && group->loadThread && !group->loadThread->Running()) {
      group->state = AudioGroupState::Loaded;
      LogState(*group);
      PostGroupLoaded(int(g));
    }
  }
}

void Audio_StopGroup(int g) {
  // Does nothing while the audio system is inactive.
  if (!Audio_IsActive()) return;
  for (auto& voice : Audio().voices) {
    if (!voice->active) continue;
    const AudioSound* sound = Audio_FindSound(voice->soundId);
    if (sound && sound->group == g) Audio_StopVoice(voice.get(), false);
  }
}

void Audio_SetGroupGain(int g, float gain, int milliseconds) {
  auto& assets = Audio().assets;
  for (size_t i = 0; i < assets.size(); ++i)
    if (assets[i] && assets[i]->group == g) Audio_SoundGain(int(i), gain, milliseconds);
}

void AudioGroup_DestroyAll() {
  for (auto& group : g_groups)
    if (group && group->loadThread) group->loadThread->Join();
  g_groups.clear();
}
