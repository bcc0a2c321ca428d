// Music files and CD audio through the multimedia command strings: one music file at a time
// under the alias "MediaFile<n>", the CD operations over the "cdaudio" device, and the cd_* and
// MCI_command built-ins. Errors of the music commands are printed and otherwise ignored.
#pragma once

#include <string>

// The music player's state, shared with the legacy sound system (which keeps the fade).
struct MusicState {
  int alias = 0;            // 0: no music file open
  std::string currentFile;  // empty when none
  float volume = 1;
  float volumeStep = 0;
  int stepsLeft = 0;
};
MusicState& Music();
void Music_Reset();

// A command longer than this is refused rather than cut.
constexpr size_t kMusicCommandCapacity = 1024;

void MP3_Play(const char* file, bool loop);
void MP3_SetVolume(float volume);
bool MP3_IsActive();
bool MP3_IsPlaying();
void MP3_Stop();

void CD_Init();
bool CD_Present();
int CD_Number();
bool CD_IsPlaying();
bool CD_IsPaused();
int CD_Track();
int CD_Length();
int CD_TrackLength(int track);
int CD_Position();
int CD_TrackPosition();
void CD_Play(int first, int last);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int milliseconds);
void CD_SetTrackPosition(int milliseconds);
void CD_OpenDoor();
void CD_CloseDoor();

// Adds the 18 cd_* built-ins and MCI_command to the built-in table, in their fixed order.
void Music_RegisterBuiltins();
