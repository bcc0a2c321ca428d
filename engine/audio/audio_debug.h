// The audio channel display of the debug overlay: one row per playing source of the audio
// engine's pool with its buffers, gain and play position, and a box per queued buffer.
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
