// The legacy sound list, its chunk readers, loading by kind and extension, the playback glue
// between sounds, slots and the music player, and the sound_* built-ins.
#include "engine/audio/legacy_sound.h"

#include <bit>
#include <optional>
#include <vector>

#include "engine/audio/sound_hardware.h"
#include "engine/core/console.h"
#include "engine/core/data_image.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/value.h"
#include "engine/world/command_line.h"
#include "engine/world/game_options.h"

namespace {

// Constants ------------------------------------------------------------------
constexpr size_t kSoundEntrySize = 36;

// Module state ---------------------------------------------------------------
std::vector<std::unique_ptr<CSound>> g_sounds;  // an entry may be empty
// Indexed like g_sounds. An entry is absent after Sound_Delete, and it is also absent for a zero
// offset in the SOND chunk.
std::vector<std::optional<std::string>> g_names;
// The file name of the sound that started the music, while it is the music.
std::optional<std::string> g_playingMusic;

// Audio is off when the settings disable it.
bool NoAudio() { return !Settings().audioEnabled; }
bool EngineSelected() { return Options().Flag(kOptionNewAudioEngine); }

// Case-sensitive: "song.MP3" does not end with ".mp3", so it is played from its slot and not by
// the music player.
bool EndsWith(const std::string& s, const char* suffix) {
  const std::string_view end(suffix);
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The name part of a path (after its last separator) and its extension (from the last dot on).
std::string NamePart(const std::string& path) {
  // Either separator counts, so "music\\a.mp3" and "music/a.mp3" both give "a.mp3".
  const size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}
// The extension comes from the name part, so a dot in a folder does not count: "a.b/c" gives ""
// and "x.tar.gz" gives ".gz".
std::string ExtensionPart(const std::string& path) {
  const std::string name = NamePart(path);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// The hardware sound of a slot, or null.
HardwareSound* SlotSound(int slot) {
  // Null both for a slot number Sound_Slot does not know and for an unused slot.
  HardwareSoundSlot* s = Sound_Slot(slot);
  return s && s->used ? s->sound.get() : nullptr;
}

// A new slot for a sound image; its hardware sound unless the slot is music (or the load fails).
int LoadIntoSlot(const uint8_t* image, uint32_t length, int kind, bool musicGetsNoBuffer) {
  // A slot is always taken, even without a back end or when the load fails; its sound is then left
  // empty.
  const int slot = Sound_NewSlot(kind);
  HardwareSoundSlot* s = Sound_Slot(slot);
  SoundHardware* hardware = Sound_Hardware();
  // musicGetsNoBuffer is true only for wave data from the chunk. A background slot of that kind
  // gets no hardware sound, while a background sound loaded from a file does.
  if (hardware && !(musicGetsNoBuffer && s->kind == kSoundKindBackground)) {
    std::unique_ptr<HardwareSound> sound = hardware->Load(image, length);
    // A failed load stores null here, which SlotSound and the playback glue then see as a slot
    // without sound.
    Sound_Slot(slot)->sound = std::move(sound);
  }
  return slot;
}

}  // namespace

// CSound -----------------------------------------------------------------------------------------

void CSound::Clear() {
  *this = CSound{};
  // Every field returns to its default, then kind -1 marks the record as cleared; Load returns -1
  // for such a record.
  kind = -1;
}

bool CSound::LoadFromFile(const char* file, int newKind, bool newPreload) {
  Clear();
  // Looked for where the stream reads it from: the save area first, then the program's side.
  PlatformServices& platform = PlatformService();
  // A null or missing file returns false and leaves the record cleared, with kind -1.
  if (!file || !(platform.LoadSave_SaveFileExists(file) || platform.LoadSave_FileExists(file))) return false;
  extension = ExtensionPart(file);
  fileName = NamePart(file);
  stream = std::make_unique<MemoryStream>();
  // The whole file is kept in memory; Load later hands this buffer to the back end.
  stream->LoadFromFile(file);
  kind = newKind;
  preload = newPreload;
  // A preloaded sound takes a slot at once, even if the back end has not started; that slot then
  // has no hardware sound.
  if (preload) Load();
  return true;
}

// Each call takes a new slot and overwrites slot. GetSoundId calls it only while slot is negative.
int CSound::Load() {
  if (kind < 0) return -1;
  // Only non-normal kinds take this path, and starts_with also matches ".mp3x". A normal-kind .mp3
  // is loaded as bytes like any other sound.
  if (kind > 0 && extension.starts_with(".mp3")) {
    slot = Sound_NewSlot(kind);  // music plays by name and needs no buffer
    return slot;
  }
  // A multimedia sound gets a background slot with no hardware sound.
  if (kind == kSoundKindMultimedia) {
    slot = Sound_NewSlot(kSoundKindBackground);
  } else if (waveData) {
    // Chunk data is used before the file stream.
    slot = LoadIntoSlot(waveData, waveSize, kind, true);
  } else if (stream && stream->GetSize() > 0) {
    slot = LoadIntoSlot(stream->GetBuffer(), uint32_t(stream->GetSize()), kind, false);
  } else {
    // With no bytes at all, slot keeps its old value (-1 when never loaded) and no volume is set.
    return slot;
  }
  // The effects and the pan have no effect here; the volume does.
  Sound_SetVolume(slot, float(volume), 0);
  return slot;
}

int CSound::GetSoundId() {
  if (slot < 0) Load();
  return slot;
}

// Chunk readers ----------------------------------------------------------------------------------

bool Sound_Init(const ChunkView& chunk) {
  // Reads a count, then count 4-byte offsets of sound entries in the image.
  RunnerConsole.Output("Sound_Init()\n");
  ImageCursor in = chunk.Cursor();
  const uint32_t count = in.U32();
  // The whole offset table must fit in the chunk before anything is cleared.
  if (!in.Ok() || !in.Fits(count, 4)) return GameData_ChunkError(chunk, "its sound count does not fit in the chunk");
  // The previous list and the remembered music name are dropped before resizing, so no old entry
  // survives.
  Sound_ClearAll();
  g_sounds.resize(count);
  g_names.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = in.U32();
    // A zero offset leaves both the sound and its name empty at that index.
    if (entry == 0) continue;
    // Each entry is nine 4-byte fields (36 bytes), read through a cursor bounded to them.
    ImageCursor at(chunk.image, entry, size_t(entry) + kSoundEntrySize);
    auto sound = std::make_unique<CSound>();
    sound->Clear();
    const char* name = at.Text();
    sound->kind = at.S32();
    const char* extension = at.Text();
    const char* fileName = at.Text();
    sound->effects = at.S32();
    // The stored bits are read as a float, then widened to the double fields.
    sound->volume = std::bit_cast<float>(at.U32());
    sound->pan = std::bit_cast<float>(at.U32());
    sound->preload = at.U32() != 0;
    sound->audioIndex = at.S32();
    // One bad entry empties the whole list, so a partly read list is never kept.
    if (!at.Ok()) {
      Sound_ClearAll();
      return GameData_ChunkError(chunk, "a sound entry lies outside the data");
    }
    // A null text becomes an empty string.
    sound->extension = extension ? extension : "";
    sound->fileName = fileName ? fileName : "";
    g_names[i] = name ? name : "";
    g_sounds[i] = std::move(sound);
  }
  return true;
}

// Attaches bytes to the sounds that Sound_Init already read, so that chunk must come first.
bool Wave_Init(const ChunkView& chunk) {
  RunnerConsole.Output("Wave_Init()\n");
  ImageCursor in = chunk.Cursor();
  const uint32_t count = in.U32();
  if (!in.Ok() || !in.Fits(count, 4)) return GameData_ChunkError(chunk, "its audio count does not fit in the chunk");
  std::vector<uint32_t> entries(count);
  // All offsets are checked before any sound is touched, so a bad entry leaves every sound as it
  // was.
  for (uint32_t& entry : entries) {
    entry = in.U32();
    uint32_t size = 0;
    // A nonzero entry holds a 4-byte size followed by that many bytes, and all of them must lie
    // inside the image.
    if (entry != 0 && (!chunk.image.ReadU32(entry, &size) || !chunk.image.Contains(size_t(entry) + 4, size)))
      return GameData_ChunkError(chunk, "an audio entry lies outside the data");
  }
  for (auto& sound : g_sounds) {
    if (!sound) continue;
    // Every sound loses its old wave data, so a sound without a valid audio index ends up with
    // none.
    sound->waveData = nullptr;
    sound->waveSize = 0;
    // A negative index or one past the count gives no data.
    if (sound->audioIndex < 0 || uint32_t(sound->audioIndex) >= count) continue;
    const uint32_t entry = entries[size_t(sound->audioIndex)];
    if (entry == 0) continue;
    chunk.image.ReadU32(entry, &sound->waveSize);
    // The pointer points into the chunk image and is not a copy, so it is only good while that
    // image lives.
    sound->waveData = chunk.image.Data() + entry + 4;
  }
  return true;
}

void Sound_ClearAll() {
  g_sounds.clear();
  g_names.clear();
  g_playingMusic.reset();
}

// Always true. It runs after the back end has started (see the registration step).
bool Sound_Prepare() {
  for (auto& sound : g_sounds)
    if (sound && sound->preload) sound->Load();
  return true;
}

void Sound_Free() { Sound_ClearAll(); }

// The list ---------------------------------------------------------------------------------------

int Sound_Count() { return int(g_sounds.size()); }
// False for an index out of range and for a deleted or never-filled entry.
bool Sound_Exists(int index) { return index >= 0 && index < Sound_Count() && g_sounds[size_t(index)]; }
CSound* Sound_Data(int index) { return Sound_Exists(index) ? g_sounds[size_t(index)].get() : nullptr; }

const char* Sound_GetName(int index) {
  // "<undefined>" for a missing sound and for a sound whose name is absent.
  if (!Sound_Exists(index) || !g_names[size_t(index)]) return "<undefined>";
  return g_names[size_t(index)]->c_str();
}

// A linear, exact and case-sensitive search that returns the first match; absent names are
// skipped.
int Sound_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_names.size(); ++i)
    if (g_names[i] && *g_names[i] == name) return int(i);
  return -1;
}

int Sound_Add(const char* file, int kind, bool preload) {
  // The name is the file path exactly as given, not its name part.
  g_names.emplace_back(file ? file : "");
  g_sounds.push_back(std::make_unique<CSound>());
  // The entry stays even when the load fails. The list then grows by a cleared record (kind -1),
  // and the call returns -1.
  return g_sounds.back()->LoadFromFile(file, kind, preload) ? Sound_Count() - 1 : -1;
}

bool Sound_Replace(int index, const char* file, int kind, bool preload) {
  // Any index in range is accepted, including a deleted one. The name is not changed, so a deleted
  // index keeps an absent name.
  if (index < 0 || index >= Sound_Count()) return false;
  g_sounds[size_t(index)] = std::make_unique<CSound>();
  return g_sounds[size_t(index)]->LoadFromFile(file, kind, preload);
}

// Leaves a hole, so the indices of the other sounds do not shift.
bool Sound_Delete(int index) {
  if (!Sound_Exists(index)) return false;
  g_sounds[size_t(index)].reset();
  g_names[size_t(index)].reset();
  return true;
}

// Playback glue ----------------------------------------------------------------------------------

void Sound_Play(const char* fileName, int slot, bool loop) {
  SoundHardware* hardware = Sound_Hardware();
  if (NoAudio() || !hardware) return;
  const std::string name = fileName ? fileName : "";
  // The music name is remembered so that Sound_Stop and Sound_IsPlaying can tell music from slot
  // sounds.
  if (EndsWith(name, ".mp3")) {
    hardware->PlayMP3(name.c_str(), loop);
    g_playingMusic = name;
  } else if (EndsWith(name, ".mid") || EndsWith(name, ".midi")) {
    hardware->PlayMIDI(name.c_str(), loop);
    g_playingMusic = name;
  } else {
    // SlotSound may be null for an unloaded or bufferless slot, and it is passed as is.
    hardware->Play(SlotSound(slot), loop);
  }
}

void Sound_Stop(const char* fileName, int slot) {
  SoundHardware* hardware = Sound_Hardware();
  if (NoAudio() || !hardware) return;
  // Only the remembered music name is matched. Any other sound with the same file name stops the
  // music instead of its slot.
  if (g_playingMusic && fileName && *g_playingMusic == fileName) {
    hardware->StopMusic();
    g_playingMusic.reset();
  } else {
    hardware->Stop(SlotSound(slot));
  }
}

bool Sound_IsPlaying(const char* fileName, int slot) {
  SoundHardware* hardware = Sound_Hardware();
  if (NoAudio() || !hardware) return false;
  // For music the back end's PlayingMP3 is asked, for MIDI as well as MP3.
  if (g_playingMusic && fileName && *g_playingMusic == fileName) return hardware->PlayingMP3();
  return hardware->Playing(SlotSound(slot));
}

void Sound_StopAll() {
  SoundHardware* hardware = Sound_Hardware();
  if (NoAudio() || !hardware) return;
  // Every slot is stopped, then the music. g_playingMusic is kept.
  for (int slot = 0; slot < Sound_SlotCount(); ++slot) hardware->Stop(SlotSound(slot));
  hardware->StopMusic();
}

void Sound_SetVolume(int slot, float volume, int milliseconds) {
  SoundHardware* hardware = Sound_Hardware();
  const HardwareSoundSlot* s = Sound_Slot(slot);
  if (NoAudio() || !hardware || !s || !s->used) return;
  // A background slot passes a null sound to the back end. Other slots are skipped when they hold
  // no sound.
  if (s->kind == kSoundKindBackground) {
    hardware->SetVolume(nullptr, volume, milliseconds);
  } else if (s->sound) {
    hardware->SetVolume(s->sound.get(), volume, milliseconds);
  }
}

void Sound_SetMasterVolume(float volume) {
  if (SoundHardware* hardware = Sound_Hardware(); hardware && !NoAudio()) hardware->SetMasterVolume(volume);
}

// Built-ins --------------------------------------------------------------------------------------

namespace {

// The common built-in signature. Only the result and the argument array are used.
#define SOUND_BUILTIN(name) void name(Value& r, CInstance*, CInstance*, int, [[maybe_unused]] Value* a)

// The legacy built-ins run only without the audio engine and with audio on.
bool Runs() { return !EngineSelected() && !NoAudio(); }

// The sound of the first argument; null after "Sound does not exist.".
CSound* SoundArg(Value* a) {
  // GetArgInt32 picks the index; an index with no sound reports the error without aborting.
  CSound* sound = Sound_Data(GetArgInt32(a, 0));
  if (!sound) ReportError("Sound does not exist.", false);
  return sound;
}

void PlayBuiltin(Value& r, Value* a, bool loop) {
  // When the built-ins do not run, r is left untouched.
  if (!Runs()) return;
  r = Value::MakeReal(0);
  CSound* sound = SoundArg(a);
  if (!sound) return;
  const int slot = sound->GetSoundId();
  Sound_Play(sound->fileName.c_str(), slot, loop);
  // The stored volume is applied after playing, over 1 ms.
  Sound_SetVolume(slot, float(sound->volume), 1);
}

SOUND_BUILTIN(F_SoundPlay) { PlayBuiltin(r, a, false); }
SOUND_BUILTIN(F_SoundLoop) { PlayBuiltin(r, a, true); }
SOUND_BUILTIN(F_SoundStop) {
  if (!Runs()) return;
  r = Value::MakeReal(0);
  if (CSound* sound = SoundArg(a)) Sound_Stop(sound->fileName.c_str(), sound->GetSoundId());
}
SOUND_BUILTIN(F_SoundStopAll) {
  if (!Runs()) return;
  r = Value::MakeReal(0);
  Sound_StopAll();
}
SOUND_BUILTIN(F_SoundIsPlaying) {
  if (!Runs()) return;
  // Unlike the other built-ins, a missing sound gives 0 and reports no error.
  CSound* sound = Sound_Data(GetArgInt32(a, 0));
  r = Value::MakeReal(sound && Sound_IsPlaying(sound->fileName.c_str(), sound->GetSoundId()) ? 1 : 0);
}
SOUND_BUILTIN(F_SoundVolume) {
  if (!Runs()) return;
  r = Value::MakeReal(0);
  CSound* sound = SoundArg(a);
  if (!sound) return;
  // The volume is the argument's number as it stands; any other kind goes through the getter.
  sound->volume = a[1].Is(ValueKind::Real) ? a[1].real : GetArgReal(a, 1);
  Sound_SetVolume(sound->GetSoundId(), float(sound->volume), 1);
}
SOUND_BUILTIN(F_SoundFade) {
  if (!Runs()) return;
  r = Value::MakeReal(0);
  CSound* sound = SoundArg(a);
  if (!sound) return;
  // The fade target is not stored in sound->volume, so the next play restores the old volume.
  const float volume = float(GetArgReal(a, 1));
  const int milliseconds = GetArgInt32(a, 2);
  Sound_SetVolume(sound->GetSoundId(), volume, milliseconds);
}
// Built-ins that only load their sound: pan, effects, three-dimensional settings.
SOUND_BUILTIN(F_SoundLoadOnly) {
  if (!Runs()) return;
  r = Value::MakeReal(0);
  // Loading happens through GetSoundId; the other arguments are ignored.
  if (CSound* sound = SoundArg(a)) sound->GetSoundId();
}
SOUND_BUILTIN(F_SoundNoEffect) {
  if (Runs()) r = Value::MakeReal(0);
}
SOUND_BUILTIN(F_SoundGlobalVolume) {
  if (!Runs()) return;
  r = Value::MakeReal(0);
  Sound_SetMasterVolume(float(GetArgReal(a, 0)));
}

#undef SOUND_BUILTIN

// flag is passed on to Function_Add; here it is true only for the effect and 3D entries.
struct LegacyBuiltin {
  const char* name;
  BuiltinHandler handler;
  int32_t argumentCount;
  bool flag;
};
// Registration follows this order.
constexpr LegacyBuiltin kBuiltins[] = {
    {"sound_play", F_SoundPlay, 1, false},
    {"sound_loop", F_SoundLoop, 1, false},
    {"sound_stop", F_SoundStop, 1, false},
    {"sound_stop_all", F_SoundStopAll, 0, false},
    {"sound_isplaying", F_SoundIsPlaying, 1, false},
    {"sound_volume", F_SoundVolume, 2, false},
    {"sound_fade", F_SoundFade, 3, false},
    {"sound_pan", F_SoundLoadOnly, 2, false},
    {"sound_background_tempo", F_SoundNoEffect, 1, false},
    {"sound_global_volume", F_SoundGlobalVolume, 1, false},
    {"sound_set_search_directory", F_SoundNoEffect, 1, false},
    {"sound_effect_set", F_SoundLoadOnly, 2, true},
    {"sound_effect_chorus", F_SoundLoadOnly, 8, true},
    {"sound_effect_compressor", F_SoundLoadOnly, 7, true},
    {"sound_effect_echo", F_SoundLoadOnly, 6, true},
    {"sound_effect_flanger", F_SoundLoadOnly, 8, true},
    {"sound_effect_gargle", F_SoundLoadOnly, 3, true},
    {"sound_effect_equalizer", F_SoundLoadOnly, 4, true},
    {"sound_effect_reverb", F_SoundLoadOnly, 5, true},
    {"sound_3d_set_sound_position", F_SoundLoadOnly, 4, true},
    {"sound_3d_set_sound_velocity", F_SoundLoadOnly, 4, true},
    {"sound_3d_set_sound_distance", F_SoundLoadOnly, 3, true},
    {"sound_3d_set_sound_cone", F_SoundLoadOnly, 7, true},
};

}  // namespace

void LegacySound_RegisterBuiltins() {
  for (const LegacyBuiltin& b : kBuiltins) Function_Add(b.name, b.handler, b.argumentCount, b.flag);
}
