// The audio displays of the debug overlay: the channel display (one row per playing source of
// the audio engine's pool with its buffers, gain and play position, and a box per queued buffer)
// and the sync-group display (the selected group's queue and one line per member).
#pragma once

#include <cstdint>

// Colours of the display: the text outline, the buffer boxes and the play-position marker.
constexpr uint32_t kAudioDebugOutline = 0x0ff00000u;
constexpr uint32_t kAudioDebugBox = 0x80404040u;
constexpr uint32_t kAudioDebugMarker = 0xff0000ffu;
constexpr float kAudioDebugTop = 100;

// Draws the rows; the overlay calls it between its draw set-up and undoing while its audio bit
// is set.
void Audio_DebugDraw();

// Colours of the sync-group display: text outline; member lines by their state.
constexpr uint32_t kSyncDebugOutline = 0xff000000u;
constexpr uint32_t kSyncDebugSilent = 0xff0000ffu;
constexpr uint32_t kSyncDebugHeard = 0xff00ff00u;
constexpr uint32_t kSyncDebugInitial = 0xff00ffffu;
constexpr uint32_t kSyncDebugPaused = 0xffff0000u;
constexpr uint32_t kSyncDebugStopped = 0xffff00ffu;

// Draws the group the overlay has selected (audio_sync_group_debug), while its bit is set.
void Audio_SyncGroupDebugDraw();
