// Audio's side of the service interface that the world model and the resources call, and its
// start-up wiring: the chunk readers, the built-ins and the "Sound_Prepare() \n" step.
#include <cstring>

#include "engine/audio/audio_builtins.h"
#include "engine/audio/audio_data.h"
#include "engine/audio/audio_debug.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/legacy_sound.h"
#include "engine/audio/mci_music.h"
#include "engine/audio/sound_hardware.h"
#include "engine/core/builtin_registrars.h"
#include "engine/core/seams/audio_services.h"
#include "engine/world/game_data.h"
#include "engine/world/game_options.h"

namespace {

// Adapts the service interface to the audio functions: the caller reaches this object through
// AudioServiceSlot(), and nearly every method passes its arguments straight to a global function,
// usually of the same name. The global calls carry a leading "::" because an unqualified name
// would find the member itself and recurse. The object holds no state, so the sound list, voices
// and music state stay with the functions it calls. Calls by index look up the CSound first and do
// nothing, or return false, when there is none. Audio_RegisterServices installs the object and
// adds the start-up step that opens the hardware before the preloaded sounds load.
class AudioServicesImpl final : public AudioServices {
 public:
  // Not the global Sound_Init, which is the legacy system's chunk reader and takes a ChunkView.
  void Sound_Init() override { Sound_OpenDeviceAhead(); }
  void Sound_Tick() override { ::Sound_Tick(); }
  void Sound_StopLegacyBackend() override { Sound_End(); }
  void Sound_Free() override { ::Sound_Free(); }
  void Audio_PrepareGroups() override { ::Audio_PrepareGroups(); }
  int Sound_Find(const char* name) override { return ::Sound_Find(name); }
  int Audio_Find(const char* name) override { return Audio_FindByName(name); }
  int Sound_Count() override { return ::Sound_Count(); }
  // The existence check comes first so that an empty index yields null rather than whatever name
  // the list would give.
  const char* Sound_NameAt(int index) override { return ::Sound_Exists(index) ? ::Sound_GetName(index) : nullptr; }
  int Audio_AssetCount() override { return Audio_GetAssetCount(); }
  const char* Audio_AssetNameAt(int index) override {
    // An absent asset's name reads "<undefined>", which no asset can be named.
    const char* name = Audio_GetAssetName(index);
    return std::strcmp(name, "<undefined>") != 0 ? name : nullptr;
  }
  // Goes to the audio engine's voices, not to the legacy ::Sound_StopAll of the same name.
  void Sound_StopAll() override { Audio_StopAll(true); }
  void Audio_DebugDraw() override { ::Audio_DebugDraw(); }
  void Audio_SyncGroupDebugDraw() override { ::Audio_SyncGroupDebugDraw(); }

  bool Audio_EngineSelected() override { return Options().Flag(kOptionNewAudioEngine); }
  bool Audio_Exists(int id) override { return ::Audio_Exists(id); }
  const char* Audio_GetName(int id) override { return ::Audio_GetName(id); }
  bool Sound_Exists(int index) override { return ::Sound_Exists(index); }
  const char* Sound_GetName(int index) override { return ::Sound_GetName(index); }
  CSound* Sound_Data(int index) override { return ::Sound_Data(index); }
  // On false, neither output is written, so the caller must test the result before reading them.
  bool Sound_GetKindAndPreload(int index, int* kind, bool* preload) override {
    const CSound* sound = ::Sound_Data(index);
    if (!sound) return false;
    *kind = sound->kind;
    *preload = sound->preload;
    return true;
  }
  int Sound_Add(const char* file, int kind, bool preload) override { return ::Sound_Add(file, kind, preload); }
  bool Sound_Replace(int index, const char* file, int kind, bool preload) override {
    return ::Sound_Replace(index, file, kind, preload);
  }
  bool Sound_Delete(int index) override { return ::Sound_Delete(index); }
  void CSound_Load(CSound* sound) override {
    if (sound) sound->Load();
  }
  // Only the slot number is forgotten; the next GetSoundId loads the sound again into a new slot.
  void CSound_FreeHardware(CSound* sound) override {
    if (sound) sound->FreeHardware();
  }
  int Audio_PlaySimpleSound(int sound, float priority, bool loop) override {
    return ::Audio_PlaySimpleSound(sound, priority, loop ? 1 : 0);
  }
  void Audio_StopSound(int id) override { ::Audio_StopSound(id); }
  bool Audio_IsPlaying(int id) override { return ::Audio_IsPlaying(id); }
  // GetSoundId loads the sound on first use, so playing by index may load it. The file name goes
  // along with the slot because ::Sound_Play sends music names such as "theme.mp3" to the music
  // player instead.
  void Sound_PlayByIndex(int index, bool loop) override {
    if (CSound* sound = ::Sound_Data(index)) ::Sound_Play(sound->fileName.c_str(), sound->GetSoundId(), loop);
  }
  void Sound_StopByIndex(int index) override {
    if (CSound* sound = ::Sound_Data(index)) ::Sound_Stop(sound->fileName.c_str(), sound->GetSoundId());
  }
  // Also goes through GetSoundId, so even this query can load a sound that has no slot yet.
  bool Sound_IsPlayingByIndex(int index) override {
    CSound* sound = ::Sound_Data(index);
    return sound && ::Sound_IsPlaying(sound->fileName.c_str(), sound->GetSoundId());
  }
  void CD_Play(int first, int last) override { ::CD_Play(first, last); }
  void CD_Stop() override { ::CD_Stop(); }
  void CD_Pause() override { ::CD_Pause(); }
  void CD_Resume() override { ::CD_Resume(); }
  bool CD_Present() override { return ::CD_Present(); }
  bool CD_IsPlaying() override { return ::CD_IsPlaying(); }
};

}  // namespace

void Audio_RegisterServices() {
  // Static because the slot is given its address, so the object must outlive this call.
  static AudioServicesImpl services;
  AudioServiceSlot().Set(&services);
  Audio_RegisterChunkReaders();
  Runner_AddBuiltinRegistrar("Sound", RegisterSoundFunctions);
  // The back end opens the device, the audio engine starts on it, and the legacy sounds marked
  // for preloading load (a game with the audio engine has none).
  GameData_SetPrepareStep(PrepareStep::Sounds, [] {
    // Must run before Sound_Prepare, which loads sounds into slots of the back end started here.
    Sound_StartHardware();
    return Sound_Prepare();
  });
}
