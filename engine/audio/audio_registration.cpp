// Audio's side of the service interface that the world model and the resources call, and its
// start-up wiring: the chunk readers, the built-ins and the "Sound_Prepare() \n" step.
#include "engine/audio/audio_builtins.h"
#include "engine/audio/audio_data.h"
#include "engine/audio/audio_debug.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/audio_services.h"
#include "engine/audio/legacy_sound.h"
#include "engine/audio/sound_hardware.h"
#include "engine/world/game_data.h"
#include "engine/world/game_options.h"
#include "engine/world/runner.h"

namespace {

class AudioServicesImpl final : public AudioServices {
 public:
  void Sound_Tick() override { ::Sound_Tick(); }
  void Sound_StopLegacyBackend() override { Sound_End(); }
  void Sound_Free() override { ::Sound_Free(); }
  void Audio_PrepareGroups() override { ::Audio_PrepareGroups(); }
  int Sound_Find(const char* name) override { return ::Sound_Find(name); }
  int Audio_Find(const char* name) override { return Audio_FindByName(name); }
  void Sound_StopAll() override { Audio_StopAll(true); }
  void Audio_DebugDraw() override { ::Audio_DebugDraw(); }

  bool Audio_EngineSelected() override { return Options().Flag(kOptionNewAudioEngine); }
  bool Audio_Exists(int id) override { return ::Audio_Exists(id); }
  const char* Audio_GetName(int id) override { return ::Audio_GetName(id); }
  bool Sound_Exists(int index) override { return ::Sound_Exists(index); }
  const char* Sound_GetName(int index) override { return ::Sound_GetName(index); }
  CSound* Sound_Data(int index) override { return ::Sound_Data(index); }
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
  void CSound_FreeHardware(CSound* sound) override {
    if (sound) sound->FreeHardware();
  }
};

}  // namespace

void Audio_RegisterServices() {
  static AudioServicesImpl services;
  AudioServiceSlot().Set(&services);
  Audio_RegisterChunkReaders();
  Runner_AddBuiltinRegistrar("Sound", RegisterSoundFunctions);
  // The back end opens the device, the audio engine starts on it, and the legacy sounds marked
  // for preloading load (a game with the audio engine has none).
  GameData_SetPrepareStep(PrepareStep::Sounds, [] {
    Sound_StartHardware();
    return Sound_Prepare();
  });
}
