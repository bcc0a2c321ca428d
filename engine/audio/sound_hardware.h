// The sound back end that every game starts: it opens the OpenAL device and context through
// ALUT at the "Sound_Prepare() \n" step, on which the audio engine then builds, checks for
// errors once per frame and closes everything at exit. For games without the audio engine it
// also plays the legacy sounds: one buffer and four sources per loaded sound, taken in turn, with
// volume fades in frames, a master volume, and music files handed to the music player.
#pragma once

#include <AL/al.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// ALUT keeps one error state for the whole process; every ALUT call and the read of its error
// that follows happen under this lock (the game thread and audio-group load threads both load).
std::mutex& Alut_Lock();

constexpr int kHardwareSourcesPerSound = 4;

// One loaded legacy sound.
struct HardwareSound {
  ALuint buffer = 0;
  std::array<ALuint, kHardwareSourcesPerSound> sources{};
  int nextSource = 0;
  float volume = 1;
  float volumeStep = 0;
  int stepsLeft = 0;
};

// A slot of the slot table; kind 1 marks music, whose volume is the music player's.
struct HardwareSoundSlot {
  bool used = false;
  int kind = 0;
  std::unique_ptr<HardwareSound> sound;
};

struct SoundHardware {
  float masterVolume = 1;
  bool initialised = false;

  // Opens the default device and makes its context current; without it audio stays off.
  void Init();
  // Shuts the audio engine and the music down, frees the legacy sounds and closes the device.
  void Quit();
  // Logs a pending OpenAL error, then runs one frame of the legacy fades and the music fade.
  void Tick();
  // Prints a pending OpenAL error and a pending ALUT error.
  static void CheckError();

  // A sound from a file image in a format ALUT reads (WAV); null after an error line.
  std::unique_ptr<HardwareSound> Load(const uint8_t* image, uint32_t length);
  // Plays on the next of the sound's four sources (the oldest when all four sound).
  void Play(HardwareSound* sound, bool loop);
  void Stop(HardwareSound* sound);
  bool Playing(const HardwareSound* sound) const;
  // A fade of a sound (or of the music, for null) to volume over time milliseconds, in frames.
  void SetVolume(HardwareSound* sound, float volume, int milliseconds);
  void SetMasterVolume(float volume) { masterVolume = volume; }

  // Music files, one at a time, by name.
  void PlayMP3(const char* file, bool loop);
  // A MIDI sound plays the MP3 file of its name.
  void PlayMIDI(const char* file, bool loop);
  void StopMusic();
  bool PlayingMP3();
};

// The back end, or null before Sound_StartHardware (and after Sound_End).
SoundHardware* Sound_Hardware();
// At start-up, before the window: starts opening the device on a thread of its own, so that the
// back end's start (a tenth of a second here, most of it clearing its buffers) runs beside the
// window's and the graphics device's creation. Sound_StartHardware takes the device it opened;
// Sound_End closes one nobody took. Nothing happens without audio or with a back end open.
void Sound_OpenDeviceAhead();
// The "Sound_Prepare() \n" step: makes the back end, starts it (on the device opened ahead when
// there is one) and starts the audio engine on it.
void Sound_StartHardware();
// Once per frame before the step: the back end's tick, then the audio engine's.
void Sound_Tick();
// At exit: the back end quits (the audio engine shuts down, the device closes).
void Sound_End();
// Drops the back end without closing anything (tests).
void SoundHardware_Reset();

// The slot table: a new slot of the kind (kind 3 is stored as 1), the first unused one or a new
// one at the end; slots are never released. Sound_Slot is null for an index outside the table.
int Sound_NewSlot(int kind);
HardwareSoundSlot* Sound_Slot(int slot);
int Sound_SlotCount();
