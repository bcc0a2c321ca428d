// The audio channel display: every playing source of the pool, one overlay row each, drawn with
// the debug overlay's outlined text and rectangles.
#include "engine/audio/audio_debug.h"

#include <AL/al.h>

#include <mutex>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/audio/ogg_channel.h"
#include "engine/audio/ogg_stream.h"
#include "engine/audio/sync_group.h"
#include "engine/render/debug_overlay.h"

namespace {

// v starts at 0 because a failing OpenAL query leaves its output untouched: an invalid source then
// reads as 0 instead of an indeterminate value.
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

// The format must consume exactly one int, as "%d" and "%08x" do.
void Field(float x, float y, const char* format, int value) {
  DebugOverlay_PrintOutlined(x, y, kAudioDebugOutline, 0xFFFFFFFFu, format, value);
}

}  // namespace

void Audio_DebugDraw() {
  if (!Audio_IsActive()) return;
  const float row = DebugOverlay().lineHeight;
  // Columns are measured in the overlay's own font, as the width of 3, 5 or 8 letters M, so they
  // follow a change of font.
  const float w3 = float(DebugOverlay_TextWidth("MMM", 3)), w5 = float(DebugOverlay_TextWidth("MMMMM", 5));
  const float w8 = float(DebugOverlay_TextWidth("MMMMMMMM", 8));
  float y = kAudioDebugTop;
  for (const unsigned source : Audio().sources) {
    // A skipped source does not advance y, so the rows stay packed and a source may change rows
    // from frame to frame.
    if (SourceInt(source, AL_SOURCE_STATE) != AL_PLAYING) continue;
    const ALint buffer = SourceInt(source, AL_BUFFER), queued = SourceInt(source, AL_BUFFERS_QUEUED);
    const ALint offset = SourceInt(source, AL_SAMPLE_OFFSET);
    ALfloat gain = 0;
    alGetSourcef(source, AL_GAIN, &gain);
    float x = 10;
    Field(x, y, "%d", int(source));
    // Each += steps over the column just printed, so the width added belongs to the previous
    // field.
    Field(x += w8, y, "%d", buffer);
    Field(x += w8, y, "%d", SourceInt(source, AL_BUFFERS_PROCESSED));
    Field(x += w3, y, "%d", queued);
    // Gain is shown as an integer scaled by 65536: 1.0 prints 65536 and 0.5 prints 32768.
    Field(x += w3, y, "%d", int(gain * 65536));
    Field(x += w5, y, "%08x", offset);
    x += w8;
    for (int i = 0; i < queued; ++i) {
      // Boxes are 100 wide with a gap of 5, so the third one (i = 2) starts at x + 210.
      const float left = x + 105.0f * float(i);
      DebugOverlay_DrawRect(left, y, 100, row, kAudioDebugBox);
      Field(left + 40, y, "%d", i);
    }
    // Where the source plays in its buffer, as a share of the first box.
    const ALint size = buffer > 0 ? BufferInt(ALuint(buffer), AL_SIZE) : 0;
    // Buffer 0 means none is attached and gives size 0; the test also keeps the division below
    // from dividing by zero.
    if (queued > 0 && size > 0) {
      // The offset counts sample frames, while AL_SIZE is in bytes. For 16-bit stereo, offset
      // 11025 is 11025 * 2 * 2 = 44100 bytes; in a buffer of 176400 bytes the marker lands at 25
      // of 100.
      const float bytes = float(offset) * float(BufferInt(ALuint(buffer), AL_BITS) / 8) *
                          float(BufferInt(ALuint(buffer), AL_CHANNELS));
      DebugOverlay_DrawRect(x + bytes * 100 / float(size), y, 1, row, kAudioDebugMarker);
    }
    y += row;
  }
}

void Audio_SyncGroupDebugDraw() {
  if (Audio_IsActive()) OggAudio().SyncGroupDebugDraw();
}

void COggAudio::SyncGroupDebugDraw() {
  OggSyncGroup* group = SyncGroup(debugSyncGroup_);
  if (!group) return;
  const float h = DebugOverlay().lineHeight;
  struct Member {
    int soundId;
    int64_t total;
  };
  std::vector<Member> members;
  {
    // Ids and lengths are copied under the lock, and the drawing and ReadStreamInfo below work on
    // the copy, so whoever else needs the lock does not wait for them.
    std::lock_guard<std::mutex> guard(group->lock);
    for (int i = 0; i < group->memberCount; ++i)
      members.push_back({group->soundIds[size_t(i)], group->members[size_t(i)]->totalSamples});
  }
  DebugOverlay_PrintOutlined(10, kAudioDebugTop, kSyncDebugOutline, 0xFFFFFFFFu, "Audio Sync Debug %d, %d channels, %d fails",
                             group->index, int(members.size()), group->refillFailures.load());
  float y = kAudioDebugTop + 2 * h;
  const ALint queued = SourceInt(group->source, AL_BUFFERS_QUEUED);
  const ALint state = SourceInt(group->source, AL_SOURCE_STATE);
  AudioSound* first = members.empty() ? nullptr : Audio_FindSound(members[0].soundId);
  const int firstChannels = first ? first->channels : 1;
  for (int i = 0; i < queued; ++i) DebugOverlay_DrawRect(10 + 105.0f * float(i), y, 100, h, kAudioDebugBox);
  if (queued > 0) {
    // Here the share is taken of 65536 bytes at 2 bytes per sample: offset 16384 puts the marker
    // at 50 for a mono first member and at 100 for stereo.
    const float at = float(SourceInt(group->source, AL_SAMPLE_OFFSET)) * 100 * 2 * float(firstChannels) / 65536;
    DebugOverlay_DrawRect(10 + at, y, 1, h, kAudioDebugMarker);
  }
  DebugOverlay_PrintOutlined(10, y, kSyncDebugOutline, 0xFFFFFFFFu, "%d buffers queued", int(queued));
  y += 2 * h;
  const bool open = state == AL_PLAYING || state == AL_PAUSED || state == AL_STOPPED;
  const int64_t samplesQueued = group->samplesQueued.load();
  for (size_t i = 0; i < members.size(); ++i) {
    AudioSound* sound = Audio_FindSound(members[i].soundId);
    int rate = 44100;
    if (sound) {
      // A rate of 0 makes the display read the stream's details itself. It may still be 0
      // afterwards, hence the second test and the fallback of 44100.
      if (sound->sampleRate == 0) ReadStreamInfo(sound);
      if (sound->sampleRate > 0) rate = sound->sampleRate;
    }
    uint32_t colour = !sound || sound->gain <= kSyncGroupSilentGain ? kSyncDebugSilent : kSyncDebugHeard;
    // The state colours override the gain colour, so silent and heard show only while the source
    // plays.
    if (state == AL_INITIAL) colour = kSyncDebugInitial;
    if (state == AL_PAUSED) colour = kSyncDebugPaused;
    if (state == AL_STOPPED) colour = kSyncDebugStopped;
    const int64_t total = members[i].total;
    const char* name = sound && sound->fileName ? sound->fileName->c_str() : "NULL";
    // The last number is the position within the member's loop: 250000 samples queued with a
    // length of 100000 gives 50000. A length of 0 prints 0 and avoids a modulo by zero.
    DebugOverlay_PrintOutlined(10, y, kSyncDebugOutline, colour, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)",
                               int(i), name, (long long)(open ? total : 0), sound ? sound->channels : 1, rate,
                               (long long)total, (long long)(total > 0 ? samplesQueued % total : 0));
    y += h;
  }
}
