// The sound back end over ALUT: device and context at start, error checks per frame, shutdown.
#include "engine/audio/sound_hardware.h"

#include <AL/al.h>
#include <AL/alut.h>

#include <memory>

#include "engine/audio/audio_engine.h"
#include "engine/core/console.h"
#include "engine/world/command_line.h"

namespace {

// Module state ---------------------------------------------------------------
std::unique_ptr<SoundHardware> g_hardware;

bool NoAudio() { return !Settings().audioEnabled; }

}  // namespace

std::mutex& Alut_Lock() {
  static std::mutex lock;
  return lock;
}

void SoundHardware::CheckError() {
  const ALenum al = alGetError();
  if (al != AL_NO_ERROR) RunnerConsole.Output("AL Error : %08x(%d)\n", unsigned(al), int(al));
  std::lock_guard<std::mutex> lock(Alut_Lock());
  const ALenum alut = alutGetError();
  if (alut != ALUT_ERROR_NO_ERROR) RunnerConsole.Output("ALUT Error : %s\n", alutGetErrorString(alut));
}

void SoundHardware::Init() {
  if (NoAudio()) return;
  bool opened;
  {
    std::lock_guard<std::mutex> lock(Alut_Lock());
    opened = alutInit(nullptr, nullptr) == AL_TRUE;
    if (!opened) RunnerConsole.Output("ALUT Error : %s\n", alutGetErrorString(alutGetError()));
  }
  // Without a device the game runs silent: the audio engine sees no back end and stays off.
  initialised = opened;
  if (opened) CheckError();
}

void SoundHardware::Quit() {
  if (NoAudio() || !initialised) return;
  Audio_Shutdown();
  std::lock_guard<std::mutex> lock(Alut_Lock());
  alutExit();
  initialised = false;
}

void SoundHardware::Tick() {
  // Without a device there is no context whose errors could be read.
  if (NoAudio() || !initialised) return;
  Audio_CheckError("SoundHardware::Tick");
}

SoundHardware* Sound_Hardware() { return g_hardware.get(); }

void Sound_StartHardware() {
  g_hardware = std::make_unique<SoundHardware>();
  g_hardware->Init();
  Audio_Init(g_hardware.get());
}

void Sound_Tick() {
  if (NoAudio()) return;
  if (g_hardware) g_hardware->Tick();
  Audio_Tick();
}

void Sound_End() {
  if (!g_hardware) return;
  g_hardware->Quit();
  g_hardware.reset();
}

void SoundHardware_Reset() { g_hardware.reset(); }
