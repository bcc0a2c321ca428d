// The sound back end over ALUT: device and context at start, error checks per frame, shutdown;
// the legacy sounds' buffers, sources, fades and slot table, and the music glue.
#include "engine/core/profiler.h"
#include "engine/audio/sound_hardware.h"

#include <AL/alut.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>

#include "engine/audio/audio_engine.h"
#include "engine/audio/mci_music.h"
#include "engine/core/console.h"
#include "engine/host/music/mci.h"
#include "engine/world/command_line.h"

namespace {

// Module state ---------------------------------------------------------------
std::unique_ptr<SoundHardware> g_hardware;
std::vector<HardwareSoundSlot> g_slots;

bool NoAudio() { return !Settings().audioEnabled; }

void FreeHardwareSound(HardwareSound* sound) {
  alSourceStopv(kHardwareSourcesPerSound, sound->sources.data());
  alDeleteSources(kHardwareSourcesPerSound, sound->sources.data());
  alDeleteBuffers(1, &sound->buffer);
}

// The slots' sources and buffers go with the device.
void FreeSlots() {
  for (HardwareSoundSlot& slot : g_slots)
    if (slot.sound) FreeHardwareSound(slot.sound.get());
  g_slots.clear();
}

// ALUT's start on a thread of its own; its result is read once the thread has been joined.
struct AheadOpening {
  std::thread thread;
  bool opened = false;
  std::string error;
  // A process that ends before the device was taken waits for the thread rather than abort.
  ~AheadOpening() {
    if (thread.joinable()) thread.join();
  }
};
std::unique_ptr<AheadOpening> g_ahead;

// Opens the device (ALUT's device and current context); the error text when it cannot.
bool OpenDevice(std::string* error) {
  std::lock_guard<std::mutex> lock(Alut_Lock());
  const bool opened = alutInit(nullptr, nullptr) == AL_TRUE;
  if (!opened) *error = alutGetErrorString(alutGetError());
  return opened;
}

// Waits for the device opened ahead and hands over its result; false when none was started.
bool TakeAheadOpening(bool* opened, std::string* error) {
  if (!g_ahead) return false;
  const std::unique_ptr<AheadOpening> ahead = std::move(g_ahead);
  ahead->thread.join();
  *opened = ahead->opened;
  *error = ahead->error;
  return true;
}

// Closes a device opened ahead that no back end took.
void CloseAheadOpening() {
  bool opened = false;
  std::string error;
  if (!TakeAheadOpening(&opened, &error) || !opened) return;
  std::lock_guard<std::mutex> lock(Alut_Lock());
  alutExit();
}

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
  bool opened = false;
  std::string error;
  if (!TakeAheadOpening(&opened, &error)) opened = OpenDevice(&error);
  if (!opened) RunnerConsole.Output("ALUT Error : %s\n", error.c_str());
  // Without a device the game runs silent: the audio engine sees no back end and stays off.
  initialised = opened;
  if (opened) CheckError();
}

void SoundHardware::Quit() {
  if (NoAudio() || !initialised) return;
  Audio_Shutdown();
  // The music plays on a source of the context: it stops, and every music device closes, before
  // the context goes.
  MP3_Stop();
  Mci_CloseAll();
  Music().alias = 0;
  FreeSlots();
  std::lock_guard<std::mutex> lock(Alut_Lock());
  alutExit();
  initialised = false;
}

void SoundHardware::Tick() {
  // Without a device there is no context whose errors could be read.
  if (NoAudio() || !initialised) return;
  Audio_CheckError("SoundHardware::Tick");
  for (HardwareSoundSlot& slot : g_slots) {
    HardwareSound* sound = slot.used ? slot.sound.get() : nullptr;
    if (!sound || sound->stepsLeft <= 0) continue;
    sound->volume = std::clamp(sound->volume + sound->volumeStep, 0.0f, 1.0f);
    --sound->stepsLeft;
    for (ALuint source : sound->sources) {
      ALint state = 0;
      alGetSourcei(source, AL_SOURCE_STATE, &state);
      if (state == AL_PLAYING) alSourcef(source, AL_GAIN, sound->volume * masterVolume);
    }
  }
  MusicState& music = Music();
  if (music.stepsLeft > 0) {
    --music.stepsLeft;
    music.volume += music.volumeStep;  // the player takes any volume; it is not limited here
    MP3_SetVolume(music.volume);
  }
}

std::unique_ptr<HardwareSound> SoundHardware::Load(const uint8_t* image, uint32_t length) {
  if (NoAudio() || !initialised) return nullptr;
  ALuint buffer = 0;
  ALenum alutError;
  {
    std::lock_guard<std::mutex> lock(Alut_Lock());
    alutGetError();
    if (Audio_WaveImageFits(image, length)) {
      buffer = alutCreateBufferFromFileImage(image, ALsizei(length));
      alutError = alutGetError();
    } else {
      // ALUT's reader would run past the end of a damaged image: it is refused with the error
      // ALUT gives such data.
      alutError = length >= 4 && std::equal(image, image + 4, "RIFF") ? ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA
                                                                      : ALUT_ERROR_UNSUPPORTED_FILE_TYPE;
    }
    if (alutError != ALUT_ERROR_NO_ERROR) {
      RunnerConsole.Output("ALUT error on load %08x(%d) : %s\n", unsigned(alutError), int(alutError),
                           alutGetErrorString(alutError));
      return nullptr;
    }
  }
  const ALenum alError = alGetError();
  if (alError != AL_NO_ERROR || buffer == 0) {
    RunnerConsole.Output("AL error on load %08x(%d)\n", unsigned(alError), int(alError));
    if (buffer != 0 && alIsBuffer(buffer)) alDeleteBuffers(1, &buffer);
    return nullptr;
  }
  auto sound = std::make_unique<HardwareSound>();
  sound->buffer = buffer;
  alGenSources(kHardwareSourcesPerSound, sound->sources.data());
  if (alGetError() != AL_NO_ERROR) {
    RunnerConsole.Output("AL Error : no sources for a sound\n");
    alDeleteBuffers(1, &buffer);
    return nullptr;
  }
  for (ALuint source : sound->sources) alSourcei(source, AL_BUFFER, ALint(buffer));
  CheckError();
  return sound;
}

void SoundHardware::Play(HardwareSound* sound, bool loop) {
  if (NoAudio() || !initialised || !sound) return;
  const ALuint source = sound->sources[size_t(sound->nextSource)];
  sound->nextSource = (sound->nextSource + 1) % kHardwareSourcesPerSound;
  alSourcef(source, AL_GAIN, sound->volume * masterVolume);
  alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourcePlay(source);
  CheckError();
}

void SoundHardware::Stop(HardwareSound* sound) {
  if (NoAudio() || !initialised || !sound) return;
  alSourceStopv(kHardwareSourcesPerSound, sound->sources.data());
  CheckError();
}

bool SoundHardware::Playing(const HardwareSound* sound) const {
  if (NoAudio() || !initialised || !sound) return false;
  return std::any_of(sound->sources.begin(), sound->sources.end(), [](ALuint source) {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  });
}

void SoundHardware::SetVolume(HardwareSound* sound, float volume, int milliseconds) {
  if (NoAudio()) return;
  const int steps = Audio_FadeFrames(milliseconds);
  if (sound) {
    sound->volumeStep = (volume - sound->volume) / float(steps);
    sound->stepsLeft = steps;
  } else {
    MusicState& music = Music();
    music.volumeStep = (volume - music.volume) / float(steps);
    music.stepsLeft = steps;
  }
}

void SoundHardware::PlayMP3(const char* file, bool loop) {
  if (NoAudio()) return;
  if (!Music().currentFile.empty()) StopMusic();
  Music().currentFile = file;
  MP3_Play(file, loop);
}

void SoundHardware::PlayMIDI(const char* file, bool loop) {
  if (NoAudio()) return;
  std::string name = file;
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.replace(dot + 1, std::string::npos, "mp3");
  if (!Music().currentFile.empty()) StopMusic();
  Music().currentFile = name;
  MP3_Play(name.c_str(), loop);
}

void SoundHardware::StopMusic() {
  if (NoAudio()) return;
  Music().currentFile.clear();
  MP3_Stop();
}

bool SoundHardware::PlayingMP3() { return !NoAudio() && MP3_IsPlaying(); }

SoundHardware* Sound_Hardware() { return g_hardware.get(); }

void Sound_OpenDeviceAhead() {
  if (NoAudio() || g_ahead || (g_hardware && g_hardware->initialised)) return;
  auto ahead = std::make_unique<AheadOpening>();
  AheadOpening* result = ahead.get();
  try {
    ahead->thread = std::thread([result] { result->opened = OpenDevice(&result->error); });
  } catch (const std::system_error&) {
    return;  // no thread to spare: the device opens in its step as before
  }
  g_ahead = std::move(ahead);
}

void Sound_StartHardware() {
  // A back end still open (a game started again) lets its legacy sounds go while its context
  // is current.
  if (g_hardware && g_hardware->initialised) FreeSlots();
  g_hardware = std::make_unique<SoundHardware>();
  g_slots.clear();
  g_hardware->Init();
  Audio_Init(g_hardware.get());
}

void Sound_Tick() {
  if (NoAudio()) return;
  const ProfileScope section(kProfileEngine, kProfSoundTick);
  if (g_hardware) g_hardware->Tick();
  Audio_Tick();
}

void Sound_End() {
  CloseAheadOpening();
  if (!g_hardware) return;
  g_hardware->Quit();
  g_hardware.reset();
}

void SoundHardware_Reset() {
  CloseAheadOpening();
  g_hardware.reset();
  g_slots.clear();
}

int Sound_NewSlot(int kind) {
  auto unused = std::find_if(g_slots.begin(), g_slots.end(), [](const HardwareSoundSlot& s) { return !s.used; });
  if (unused == g_slots.end()) unused = g_slots.insert(g_slots.end(), HardwareSoundSlot{});
  unused->used = true;
  unused->kind = kind == 3 ? 1 : kind;
  unused->sound.reset();
  return int(unused - g_slots.begin());
}

HardwareSoundSlot* Sound_Slot(int slot) {
  return slot >= 0 && size_t(slot) < g_slots.size() ? &g_slots[size_t(slot)] : nullptr;
}

int Sound_SlotCount() { return int(g_slots.size()); }
