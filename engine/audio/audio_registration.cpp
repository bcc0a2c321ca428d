// Audio's side of the service interface that the world model calls, and its start-up wiring:
// the chunk readers, the built-ins and the "Sound_Prepare() \n" step.
#include "engine/audio/audio_builtins.h"
#include "engine/audio/audio_data.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/audio_services.h"
#include "engine/audio/sound_hardware.h"
#include "engine/world/game_data.h"
#include "engine/world/runner.h"

namespace {

class AudioServicesImpl final : public AudioServices {
 public:
  void Sound_Tick() override { ::Sound_Tick(); }
  void Sound_StopLegacyBackend() override { Sound_End(); }
  void Audio_PrepareGroups() override { ::Audio_PrepareGroups(); }
  int Audio_Find(const char* name) override { return Audio_FindByName(name); }
  void Sound_StopAll() override { Audio_StopAll(true); }
};

}  // namespace

void Audio_RegisterServices() {
  static AudioServicesImpl services;
  AudioServiceSlot().Set(&services);
  Audio_RegisterChunkReaders();
  Runner_AddBuiltinRegistrar("Sound", RegisterSoundFunctions);
  // The back end opens the device and the audio engine starts on it; the legacy sounds that
  // would be preloaded here are not read by this engine.
  GameData_SetPrepareStep(PrepareStep::Sounds, [] {
    Sound_StartHardware();
    return true;
  });
}
