// The audio channel display: every playing source of the pool, one overlay row each, drawn with
// the debug overlay's outlined text and rectangles.
#include "engine/audio/audio_debug.h"

#include <AL/al.h>

#include "engine/audio/audio_engine.h"
#include "engine/render/debug_overlay.h"

namespace {

// Reads one integer property of a source; a failed query leaves the preset 0, so the row shows 0
// rather than garbage.
ALint SourceInt(ALuint source, ALenum what) {
  ALint v = 0;
  alGetSourcei(source, what, &v);
  return v;
}

ALint BufferInt(ALuint buffer, ALenum what) {
  ALint v = 0;
  alGetBufferi(buffer, what, &v);
  return v;
}

void Field(float x, float y, const char* format, int value) {
  DebugOverlay_PrintOutlined(x, y, kAudioDebugOutline, 0xFFFFFFFFu, format, value);
}

}  // namespace

// Skips every source that is not playing. Each row shows the source name, its current buffer,
// processed and queued buffer counts, the gain scaled by 65536 (gain 0.5 prints 32768) and the
// sample offset in hex.
void Audio_DebugDraw() {
  if (!Audio_IsActive()) return;
  const float row = DebugOverlay().lineHeight;
  // Column widths come from runs of 'M' of the column's length. Each field then advances x by the
  // width of the column it sits in.
  const float w3 = float(DebugOverlay_TextWidth("MMM", 3)), w5 = float(DebugOverlay_TextWidth("MMMMM", 5));
  const float w8 = float(DebugOverlay_TextWidth("MMMMMMMM", 8));
  float y = kAudioDebugTop;
  for (const unsigned source : Audio().sources) {
    if (SourceInt(source, AL_SOURCE_STATE) != AL_PLAYING) continue;
    const ALint buffer = SourceInt(source, AL_BUFFER), queued = SourceInt(source, AL_BUFFERS_QUEUED);
    const ALint offset = SourceInt(source, AL_SAMPLE_OFFSET);
    ALfloat gain = 0;
    alGetSourcef(source, AL_GAIN, &gain);
    float x = 10;
    Field(x, y, "%d", int(source));
    Field(x += w8, y, "%d", buffer);
    Field(x += w8, y, "%d", SourceInt(source, AL_BUFFERS_PROCESSED));
    Field(x += w3, y, "%d", queued);
    Field(x += w3, y, "%d", int(gain * 65536));
    Field(x += w5, y, "%08x", offset);
    x += w8;
    for (int i = 0; i < queued; ++i) {
      // Queued buffers get 100-wide boxes spaced 105 apart, each labelled with its queue index.
      const float left = x + 105.0f * float(i);
      DebugOverlay_DrawRect(left, y, 100, row, kAudioDebugBox);
      Field(left + 40, y, "%d", i);
    }
    // Where the source plays in its buffer, as a share of the first box.
    const ALint size = buffer > 0 ? BufferInt(ALuint(buffer), AL_SIZE) : 0;
    if (queued > 0 && size > 0) {
      // The sample offset counts frames, so it is turned into bytes. For example, offset 1000 in
      // 16-bit stereo is 1000 × 2 × 2 = 4000 bytes; with a 8000-byte buffer the marker lands at x
      // + 50.
      const float bytes = float(offset) * float(BufferInt(ALuint(buffer), AL_BITS) / 8) *
                          float(BufferInt(ALuint(buffer), AL_CHANNELS));
      DebugOverlay_DrawRect(x + bytes * 100 / float(size), y, 1, row, kAudioDebugMarker);
    }
    y += row;
  }
}
