// The sound back end that every game starts: it opens the OpenAL device and context through
// ALUT at the "Sound_Prepare() \n" step, on which the audio engine then builds, checks for
// errors once per frame and closes everything at exit.
#pragma once

#include <mutex>

// ALUT keeps one error state for the whole process; every ALUT call and the read of its error
// that follows happen under this lock (the game thread and audio-group load threads both load).
std::mutex& Alut_Lock();

struct SoundHardware {
  float masterVolume = 1;
  bool initialised = false;

  // Opens the default device and makes its context current; without it audio stays off.
  void Init();
  // Shuts the audio engine down and closes the device.
  void Quit();
  // Logs a pending OpenAL error once per frame.
  void Tick();
  // Prints a pending OpenAL error and a pending ALUT error.
  static void CheckError();
};

// The back end, or null before Sound_StartHardware (and after Sound_End).
SoundHardware* Sound_Hardware();
// The "Sound_Prepare() \n" step: makes the back end, starts it and starts the audio engine on it.
void Sound_StartHardware();
// Once per frame before the step: the back end's tick, then the audio engine's.
void Sound_Tick();
// At exit: the back end quits (the audio engine shuts down, the device closes).
void Sound_End();
// Drops the back end without closing anything (tests).
void SoundHardware_Reset();
