// The game's built-ins for sound. Each audio_* handler reads its arguments with the runtime's
// getters, calls one operation of the audio engine and stores its value as a real (booleans as
// 1 or 0, listener masks as unsigned 32-bit values, names as new strings). With "-noaudio" they
// return at once and leave the result as the caller had it.
#pragma once

// Adds the sound built-ins to the built-in table in their fixed order: the legacy sound_*, the
// cd_* and MCI_command, then the audio_* rows.
void RegisterSoundFunctions();
