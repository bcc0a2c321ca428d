// Sync groups: the group records in COggAudio's slot table, their threads, the lockstep decoding
// and mixing, and the built-ins' operations.
#include "engine/audio/sync_group.h"

#include <AL/al.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/audio/audio_data.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/ogg_memory.h"
#include "engine/core/console.h"

namespace {

// Bits of a member's command, joined with |: a looping sound that starts at an offset gets 1 | 2 |
// 16 = 19. Add sets them under the lock, and the thread copies and clears them in its next pass.
constexpr uint8_t kCommandStart = 1;
constexpr uint8_t kCommandLoop = 2;
constexpr uint8_t kCommandOffset = 16;
// Target length of one thread pass: a pass that took 5 ms sleeps 11 ms, one that took 16 ms or
// more does not sleep.
constexpr int kPassMilliseconds = 16;
// A line that would bring the pending text to this many characters or more is dropped whole, so
// the text stays bounded until Shutdown prints it.
constexpr size_t kMessageLimit = 2048;
constexpr size_t kMessageLine = 256;
constexpr int kDefaultRate = 44100;

// Atomic because it is set on one thread and read on the groups' threads; null means that nothing
// is called.
std::atomic<SyncGroupMixHook> g_mixHook{nullptr};

// Taken from the steady clock, so that setting the system time cannot stretch or shorten a pass.
int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Samples per channel in one half of the mix.
int64_t HalfSamples(int channels) { return kOggStreamBufferBytes / (2 * std::max(channels, 1)); }

// Anything but one channel counts as stereo; Add has already refused sounds with more than two.
ALenum FormatOf(int channels) { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

// The sound's channels and rate, read from its stream header when not yet known.
void KnownFormat(AudioSound* sound) {
  // A rate of 0 marks a header not read yet. If it is still 0 afterwards, Add refuses the sound.
  if (sound->sampleRate == 0) OggAudio().ReadStreamInfo(sound);
}

}  // namespace

void SyncGroup_SetMixHook(SyncGroupMixHook hook) { g_mixHook.store(hook); }

// Adds to what the half already holds, so the caller clears the half before the first member is
// mixed in.
void OggSyncGroup_MixInto(int16_t* half, const int16_t* decoded, int bytes, float oldGain, float newGain) {
  const int n = bytes / 2;
  for (int i = 0; i < n; ++i) {
    // With n = 4 and a move from 0 to 1 the gains are 0, 0.25, 0.5 and 0.75. The new gain itself
    // is reached at the first sample of the next half, which starts from it, so there is no step
    // between halves.
    const float gain = float(i) / float(n) * (newGain - oldGain) + oldGain;
    const float v = gain * float(decoded[i]) + float(half[i]);
    // The float is clamped first because converting one outside int's range is undefined. A sum of
    // 30000 + 10000 ends as 32767 instead of wrapping to a negative sample.
    const int t = std::clamp(int(std::clamp(v, -65536.0f, 65536.0f)), -32767, 32767);
    half[i] = int16_t(t);
  }
}

// The group -------------------------------------------------------------------------------------

void OggSyncGroup::Log(const char* format, ...) {
  char line[kMessageLine];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The mutex is not recursive, so Log must not be called with the group's lock held. Formatting
  // is done before taking it, which keeps the game thread's wait short.
  std::lock_guard<std::mutex> guard(lock);
  if (messages.size() + std::strlen(line) < kMessageLimit) messages += line;
}

// The thread starts last, since it uses the arrays, the source and the buffers made here from its
// first pass. The member records are not moved or added to while it runs, which lets it keep plain
// pointers to them outside the lock.
bool OggSyncGroup::Create(int group, int capacity, bool looping) {
  index = group;
  loop = looping;
  syncMode = true;
  members.clear();
  for (int i = 0; i < capacity; ++i) {
    auto member = std::make_unique<SOggChannel>(nullptr);
    member->sourceIndex = -1;
    alGenBuffers(2, member->buffers);
    member->buffersMade = Audio_CheckError("SOggChannel alGenBuffers") == 0;
    // Two halves for each member as well; DecodeMember switches between them with the member's own
    // half index.
    member->decode.assign(size_t(2 * kOggStreamBufferBytes), 0);
    members.push_back(std::move(member));
  }
  soundIds.assign(size_t(capacity), -1);
  publishedGains.assign(size_t(capacity), 0.0f);
  gains_.assign(size_t(capacity), 0.0f);
  mix.assign(size_t(kSyncGroupMixBytes / 2), 0);
  alGenSources(1, &source);
  // Silent until StartMixing has queued the first two halves and raises the gain to 1.
  alSourcef(source, AL_GAIN, 0);
  alGenBuffers(2, buffers);
  half = 0;
  snapshot.assign(size_t(capacity), 0);
  quit = false;
  if (!thread.Start(ThreadMain, this)) {
    RunnerConsole.Output("Error %d creating ogg thread\n", thread.Error());
    return false;
  }
  // Set only once the thread exists, because Shutdown joins the thread only when this is true.
  running = true;
  return true;
}

int OggSyncGroup::Add(AudioSound* sound, int soundId, bool looping, float startSeconds, int mask) {
  std::lock_guard<std::mutex> guard(lock);
  if (memberCount >= int(members.size())) {
    RunnerConsole.Output("Too many sounds added to sync group, not adding this one.\n");
    return -1;
  }
  // Members share one format: a block of another layout or rate would mix as noise.
  KnownFormat(sound);
  const int channels = sound->channels, rate = sound->sampleRate;
  int wantChannels = channels, wantRate = rate;
  if (memberCount > 0) {
    // When member 0's sound can no longer be found, the wanted format stays the new sound's own,
    // and only the general limits below apply.
    if (AudioSound* first = Audio_FindSound(soundIds[0])) {
      KnownFormat(first);
      wantChannels = first->channels;
      wantRate = first->sampleRate;
    }
  }
  if (rate <= 0 || channels < 1 || channels > 2 || channels != wantChannels || rate != wantRate) {
    RunnerConsole.Output("Sync group %d: sound %d has %d channels at %d Hz, the group plays %d channels at %d Hz; "
                         "not adding it.\n",
                         index, soundId, channels, rate, wantChannels, wantRate);
    return -1;
  }
  // The index is taken after the checks, so a refused sound leaves no gap among the members. A
  // member added while the group plays is not mixed until the next start, which takes the new
  // count.
  const int m = memberCount++;
  SOggChannel* c = members[size_t(m)].get();
  c->command = looping ? kCommandStart | kCommandLoop : kCommandStart;
  if (startSeconds > 0) {
    c->command |= kCommandOffset;
    c->startOffsetSeconds = startSeconds;
  } else {
    c->startOffsetSeconds = 0;
  }
  // The source goes into pending and not into origin, which belongs to the thread and may be in
  // use by an open stream.
  c->pendingSound = sound;
  c->pending.fromFile = sound->streamedFromFile;
  c->pending.path = sound->resolvedPath;
  c->pending.memory = OggMemorySource{sound->compressedData, sound->compressedSize, 0};
  c->listenerMask = mask;
  c->active = true;
  c->buffersConsumed = 0;
  soundIds[size_t(m)] = soundId;
  publishedGains[size_t(m)] = sound->gain;
  return m;
}

void OggSyncGroup::PublishGains() {
  std::lock_guard<std::mutex> guard(lock);
  for (int i = 0; i < memberCount; ++i) {
    const AudioSound* sound = Audio_FindSound(soundIds[size_t(i)]);
    // A sound that is gone gets gain 0, which is below the silent limit, so the thread stops
    // decoding its member.
    publishedGains[size_t(i)] = sound ? sound->gain : 0.0f;
  }
}

void OggSyncGroup::RequestStart() {
  // Called before the guard below, because PublishGains takes the same non-recursive lock.
  PublishGains();
  std::lock_guard<std::mutex> guard(lock);
  if (memberCount == 0) return;
  startRequest = true;
  // Set at the request, not when the source starts, so the group reports playing at once. A start
  // on an empty group changes nothing.
  playing = true;
}

void OggSyncGroup::RequestStop() {
  std::lock_guard<std::mutex> guard(lock);
  // The source itself stops in the thread's next pass, while the playing flag drops here at once.
  stopRequest = true;
  playing = false;
}

void OggSyncGroup::RequestPause() {
  std::lock_guard<std::mutex> guard(lock);
  // The playing flag stays as it is: a paused group still counts as playing.
  pauseRequest = true;
}

void OggSyncGroup::RequestResume() {
  std::lock_guard<std::mutex> guard(lock);
  resumeRequest = true;
}

// Example at 44100 Hz stereo: one 64 KB buffer taken back is 16384 samples, and with an offset of
// 5666 the position is 22050 / 44100 = 0.5 seconds.
double OggSyncGroup::TrackPosition() {
  int rate = kDefaultRate;
  int first = -1;
  {
    // Held only to read the id; the lookup and a possible header read run without blocking the
    // thread.
    std::lock_guard<std::mutex> guard(lock);
    if (memberCount > 0) first = soundIds[0];
  }
  if (AudioSound* sound = first >= 0 ? Audio_FindSound(first) : nullptr) {
    KnownFormat(sound);
    if (sound->sampleRate > 0) rate = sound->sampleRate;
  }
  // The buffers taken back and the offset are read together: the thread unqueues under the lock.
  std::lock_guard<std::mutex> guard(lock);
  ALint offset = 0;
  // OpenAL counts this offset from the start of the queue, including played buffers not yet
  // unqueued. Taking one back lowers it by the amount samplesUnqueued gains, so the sum does not
  // jump.
  alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
  return double(samplesUnqueued.load() + offset) / double(rate);
}

void OggSyncGroup::MarkInactive(SOggChannel* member) {
  // Takes the lock itself, so callers must not hold it.
  std::lock_guard<std::mutex> guard(lock);
  member->active = false;
}

void OggSyncGroup::CloseMember(SOggChannel* member) {
  // ov_clear also closes the FILE that ov_open took over, so no fclose follows. The flag makes a
  // second close harmless.
  if (member->fileOpen) ov_clear(&member->file);
  member->fileOpen = false;
  member->state = kIdle;
  member->buffersConsumed = 0;
}

// The source must be stopped first: OpenAL gives back only processed buffers, and on a stopped
// source all queued ones count as processed. With counted, what is taken back is added to the
// samples played.
void OggSyncGroup::UnqueueAll(bool counted, int channels) {
  std::lock_guard<std::mutex> guard(lock);
  ALint queued = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  for (ALint i = 0; i < queued; ++i) {
    ALuint buffer;
    alSourceUnqueueBuffers(source, 1, &buffer);
  }
  if (counted) samplesUnqueued += int64_t(queued) * HalfSamples(channels);
}

void OggSyncGroup::Hand(const int16_t* samples, int64_t firstSample) {
  // The pointer is loaded once, so it cannot turn null between the test and the call.
  if (SyncGroupMixHook hook = g_mixHook.load()) hook(index, samples, kOggStreamBufferBytes, firstSample);
}

// Fills one half from the member's present position and mixes it into the group's current half. It
// returns the bytes decoded; on 0 the callers close the member and mark it inactive.
int OggSyncGroup::DecodeMember(SOggChannel* member, float gain, bool looping) {
  char* target = member->decode.data() + size_t(member->half) * kOggStreamBufferBytes;
  int filled = 0;
  bool readSinceRewind = true;
  while (filled < kOggStreamBufferBytes) {
    int bitstream = 0;
    // ov_read may return far less than asked for, hence the loop until the half is full or the
    // stream ends.
    const long n = ov_read(&member->file, target + filled, kOggStreamBufferBytes - filled, &bitstream);
    if (n < 0) {
      Log("ov_read error: %d\n", int(n));
      member->half ^= 1;
      return 0;
    }
    if (n == 0) {
      // A stream with no samples at all would rewind for ever.
      if (!looping || !readSinceRewind) break;
      // The rewind happens inside the half, so a loop has no gap, and a sound shorter than a half
      // can repeat several times within it.
      if (const int r = ov_raw_seek(&member->file, 0)) {
        Log("ov_raw_seek error %d\n", r);
        break;
      }
      readSinceRewind = false;
      continue;
    }
    filled += int(n);
    readSinceRewind = true;
  }
  // Whole samples only: the mix is 16-bit.
  filled &= ~1;
  // A stream that ends early mixes only what it has; the rest of the half keeps the other members'
  // sound or silence.
  if (filled > 0) {
    OggSyncGroup_MixInto(mix.data() + size_t(half) * (kOggStreamBufferBytes / 2),
                         reinterpret_cast<const int16_t*>(target), filled, member->lastMixGain, gain);
    member->lastMixGain = gain;
  }
  member->half ^= 1;
  return filled;
}

void OggSyncGroup::OpenMembers(int count) {
  int wantChannels = 0;
  long wantRate = 0;
  for (int i = 0; i < count; ++i) {
    SOggChannel* m = members[size_t(i)].get();
    // Closes the stream left from an earlier start, since each start opens the members anew.
    CloseMember(m);
    // Starting from the present gain makes the first half play at a steady level instead of fading
    // from an old value.
    m->lastMixGain = gains_[size_t(i)];
    m->origin = m->pending;
    int result;
    if (m->origin.fromFile) {
      FILE* f = std::fopen(m->origin.path.c_str(), "rb");
      if (!f) {
        Log("Could not open Ogg file %s\n", m->origin.path.c_str());
        MarkInactive(m);
        continue;
      }
      result = ov_open(f, &m->file, nullptr, 0);
      if (result != 0) {
        // When ov_open fails, the FILE still belongs to the caller; after success vorbisfile owns
        // it.
        std::fclose(f);
        Log("ov_open error %d\n", result);
      }
    } else {
      m->origin.memory.readPosition = 0;
      result = ov_open_callbacks(&m->origin.memory, &m->file, nullptr, 0, OggMemCallbacks);
      if (result != 0) Log("ov_open_callbacks error %d\n", result);
    }
    if (result != 0) {
      MarkInactive(m);
      continue;
    }
    m->fileOpen = true;
    m->state = kPlayingLooped;
    if (const vorbis_info* info = ov_info(&m->file, -1)) {
      m->channels = info->channels;
      m->rate = info->rate;
    }
    m->buffersConsumed = 0;
    const ogg_int64_t total = ov_pcm_total(&m->file, -1);
    {
      std::lock_guard<std::mutex> guard(lock);  // the overlay reads it
      // With an unknown length, INT64_MAX keeps the end test in FillMembers from firing and makes
      // the modulo there return the group position unchanged.
      m->totalSamples = total > 0 ? total : INT64_MAX;
    }
    // The file may have changed since it was added: a stream of another format is left out.
    if (wantChannels == 0) {
      // The first member that opens sets the format for the rest, even if it is not member 0.
      wantChannels = m->channels;
      wantRate = m->rate;
    } else if (m->channels != wantChannels || m->rate != wantRate) {
      Log("Sync group member %d has %d channels at %ld Hz, not %d at %ld\n", i, m->channels, m->rate, wantChannels,
          wantRate);
      CloseMember(m);
      MarkInactive(m);
      continue;
    }
    {
      std::lock_guard<std::mutex> guard(lock);
      m->active = true;
    }
    // A silent member stays open and active; FillMembers seeks it to the group's position once its
    // gain rises.
    if (gains_[size_t(i)] < kSyncGroupSilentGain) continue;
    if (DecodeMember(m, gains_[size_t(i)], loop) == 0) {
      CloseMember(m);
      MarkInactive(m);
    }
  }
}

// Decodes the half that begins at samplesQueued, so that count and the half index must be set
// before the call.
void OggSyncGroup::FillMembers(int count) {
  const int64_t queued = samplesQueued.load();
  for (int i = 0; i < count; ++i) {
    SOggChannel* m = members[size_t(i)].get();
    if (!m->fileOpen || gains_[size_t(i)] < kSyncGroupSilentGain) continue;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (!m->active) continue;
    }
    // A group that does not loop ends each member at its own end instead of wrapping it.
    if (!loop && queued >= m->totalSamples) {
      m->state = kFinished;
      CloseMember(m);
      MarkInactive(m);
      continue;
    }
    // Example with a member of 100000 samples in stereo: at 98304 it decodes its last 1696 samples
    // and then 14688 from its start. The next half begins at 114688, and 114688 % 100000 is again
    // 14688.
    const int64_t target = queued % m->totalSamples;
    ++m->buffersConsumed;
    // A member decoded without a break is already in place and needs no seek. One that was silent
    // for a while is not, and this brings it back in step.
    if (ov_pcm_tell(&m->file) != target) ov_pcm_seek(&m->file, target);
    if (DecodeMember(m, gains_[size_t(i)], loop) == 0) {
      m->state = kFinished;
      CloseMember(m);
      MarkInactive(m);
    }
  }
}

void OggSyncGroup::StartMixing(int count, ALenum* format, long* rate, int* channels) {
  alSourceStop(source);
  // Uses the channel count of the previous run, as the new one is known only after OpenMembers.
  UnqueueAll(false, *channels);
  std::fill(mix.begin(), mix.end(), int16_t(0));
  samplesQueued = 0;
  samplesUnqueued = 0;
  half = 0;
  OpenMembers(count);
  const SOggChannel* first = members[0].get();
  *channels = first->channels == 1 ? 1 : 2;
  *format = FormatOf(*channels);
  *rate = first->rate > 0 ? first->rate : kDefaultRate;
  const int64_t h = HalfSamples(*channels);
  Hand(mix.data(), 0);
  alBufferData(buffers[0], *format, mix.data(), kOggStreamBufferBytes, ALsizei(*rate));
  // Both the half index and the queued count move on before FillMembers, which takes the place to
  // mix into from the one and the position to decode from the other.
  half = 1;
  samplesQueued += h;
  samplesPlayedBase = samplesQueued.load();
  FillMembers(count);
  int16_t* second = mix.data() + kOggStreamBufferBytes / 2;
  Hand(second, h);
  alBufferData(buffers[1], *format, second, kOggStreamBufferBytes, ALsizei(*rate));
  samplesQueued += h;
  alSourceQueueBuffers(source, 2, buffers);
  samplesPlayedBase = samplesQueued.load();
  alSourcePlay(source);
  // The members' gains are already in the mixed samples, so the source plays at full level.
  alSourcef(source, AL_GAIN, 1);
  // The first buffer to come back is buffers[0], filled from half 0. OpenAL copied its samples, so
  // that half can be overwritten while the other buffer plays.
  half = 0;
}

// Each pass takes the requests and gains under the lock, carries out start and stop, refills the
// buffers played out, then handles pause and resume and sleeps for the rest of the pass. Decoding
// runs outside the lock, so the game thread does not wait for it.
uint32_t OggSyncGroup::ThreadMain(Thread* self) {
  auto* g = static_cast<OggSyncGroup*>(self->Data());
  ALenum format = AL_FORMAT_MONO16;
  long rate = kDefaultRate;
  int channels = 1;
  for (;;) {
    const int64_t started = NowMicros();
    bool start, stop, pause, resume, quitting;
    int count;
    {
      std::lock_guard<std::mutex> guard(g->lock);
      start = g->startRequest;
      stop = g->stopRequest;
      pause = g->pauseRequest;
      resume = g->resumeRequest;
      // Cleared under the same lock as the read, so a request posted later waits for the next
      // pass. Several of one kind posted between two passes count as one.
      g->startRequest = g->stopRequest = g->pauseRequest = g->resumeRequest = false;
      quitting = g->quit;
      count = g->memberCount;
      for (int i = 0; i < count; ++i) {
        SOggChannel* c = g->members[size_t(i)].get();
        g->snapshot[size_t(i)] = c->command;
        if (c->command & kCommandStart) c->origin = c->pending;
        c->startOffsetMs = int(c->startOffsetSeconds * 1000);
        c->command = 0;
        g->gains_[size_t(i)] = g->publishedGains[size_t(i)];
      }
    }
    if (quitting) {
      alSourceStop(g->source);
      for (auto& m : g->members) {
        g->CloseMember(m.get());
        g->MarkInactive(m.get());
      }
      return 0;
    }
    ALint state = 0;
    alGetSourcei(g->source, AL_SOURCE_STATE, &state);
    if (start && count > 0) {
      // Fixes how many members are mixed until the next start or stop.
      g->mixCount_ = count;
      g->StartMixing(count, &format, &rate, &channels);
      alGetSourcei(g->source, AL_SOURCE_STATE, &state);
    }
    if (stop) {
      alSourceStop(g->source);
      g->UnqueueAll(false, channels);
      // Zero tells a requested stop from a source that ran out of buffers, which the dry test
      // below depends on.
      g->mixCount_ = 0;
      alGetSourcei(g->source, AL_SOURCE_STATE, &state);
    }
    // OpenAL stops a source whose queue has played out. Members still being mixed mean that nobody
    // asked for the stop, so the buffers are refilled and the source is started again.
    const bool dry = g->mixCount_ > 0 && state == AL_STOPPED;
    if (state == AL_PLAYING || dry) {
      ALint processed = 0;
      alGetSourcei(g->source, AL_BUFFERS_PROCESSED, &processed);
      const int64_t h = HalfSamples(channels);
      for (ALint i = 0; i < processed; ++i) {
        ALuint buffer;
        {
          std::lock_guard<std::mutex> guard(g->lock);
          alSourceUnqueueBuffers(g->source, 1, &buffer);
          g->samplesUnqueued += h;
        }
        // Holds the count as it will be after this half. samplesQueued keeps the old value until
        // the buffer is filled, because FillMembers reads it as the position to decode.
        g->samplesPlayedBase = g->samplesQueued.load() + h;
        int16_t* target = g->mix.data() + size_t(g->half) * (kOggStreamBufferBytes / 2);
        // Members are added onto the half, so the old samples must go first or they would sound
        // again.
        std::fill(target, target + kOggStreamBufferBytes / 2, int16_t(0));
        g->FillMembers(g->mixCount_);
        const int64_t first = g->samplesQueued.load();
        alBufferData(buffer, format, target, kOggStreamBufferBytes, ALsizei(rate));
        g->samplesQueued = g->samplesPlayedBase.load();
        g->half ^= 1;
        alSourceQueueBuffers(g->source, 1, &buffer);
        // Handed on once queued, so that whoever waits for a half finds it in the source's queue.
        g->Hand(target, first);
      }
      if (dry && processed > 0) {
        // Queueing buffers does not restart a stopped source. The counter records how often the
        // thread fell behind.
        alSourcePlay(g->source);
        ++g->refillFailures;
      }
    }
    // The state was read again after a start in this pass, so a pause posted together with the
    // start takes effect at once.
    if (pause && state == AL_PLAYING) alSourcePause(g->source);
    if (resume && state == AL_PAUSED) alSourcePlay(g->source);
    const int64_t elapsedMs = (NowMicros() - started) / 1000;
    if (elapsedMs < kPassMilliseconds) Thread_Sleep(uint32_t(kPassMilliseconds - elapsedMs));
  }
}

void OggSyncGroup::Shutdown() {
  if (running) {
    {
      std::lock_guard<std::mutex> guard(lock);
      quit = true;
    }
    // Joined with the lock released, since the thread needs it to see quit. The source, buffers
    // and members are freed only after this, when nothing uses them any more.
    thread.Join();
    running = false;
  }
  // Printed through "%s" because the text can hold file names, whose percent signs would otherwise
  // be read as formats.
  if (!messages.empty()) RunnerConsole.Output("%s", messages.c_str());
  messages.clear();
  if (source) {
    alSourceStop(source);
    // Detaches the queued buffers; OpenAL refuses to delete a buffer that is still attached to a
    // source.
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    source = 0;
  }
  alDeleteBuffers(2, buffers);
  for (auto& m : members) {
    if (m->fileOpen) ov_clear(&m->file);
    if (m->buffersMade) alDeleteBuffers(2, m->buffers);
  }
  members.clear();
  memberCount = 0;
}

// The engine's table ------------------------------------------------------------------------------

int COggAudio::AddSyncGroup(bool loop) {
  // The first empty slot is used again, so an index can come back after its group is destroyed.
  // With 8 slots all taken, the table grows to 16 and the new group gets slot 8.
  size_t slot = 0;
  while (slot < syncGroups_.size() && syncGroups_[slot]) ++slot;
  if (slot == syncGroups_.size()) syncGroups_.resize(syncGroups_.size() + kSyncGroupSlotGrowth, nullptr);
  auto* group = new OggSyncGroup();
  syncGroups_[slot] = group;
  group->Create(int(slot), channelCount_, loop);
  return int(slot);
}

// Null both for an index outside the table and for an empty slot, so callers need just one test.
OggSyncGroup* COggAudio::SyncGroup(int g) {
  return g >= 0 && g < int(syncGroups_.size()) ? syncGroups_[size_t(g)] : nullptr;
}

void COggAudio::DestroySyncGroup(int g) {
  OggSyncGroup* group = SyncGroup(g);
  if (!group) return;
  // Must come before the delete, as it ends the thread that works on the group.
  group->Shutdown();
  delete group;
  syncGroups_[size_t(g)] = nullptr;
}

// The built-ins' operations ----------------------------------------------------------------------

int Audio_CreateSyncGroup(bool loop) {
  if (!Audio_IsActive()) return -1;
  const int g = OggAudio().AddSyncGroup(loop);
  Audio_CheckError("Audio_CreateSyncGroup");
  return g;
}

void Audio_DestroySyncGroup(int g) { OggAudio().DestroySyncGroup(g); }

int Audio_PlayInSyncGroup(int g, int soundId) {
  if (Audio_NoAudio() || !Audio_IsActive()) return -1;
  AudioSound* sound = Audio_FindSound(soundId);
  if (!sound) {
    RunnerConsole.Output("Error: no sound exists for soundid %d\n", soundId);
    return -1;
  }
  // Members are decoded from Ogg streams, so a sound that is not streamed has nothing the group
  // could read.
  if (!sound->Streamed()) {
    RunnerConsole.Output("Error: cannot play uncompressed sounds in a sync group\n");
    return -1;
  }
  if (!AudioGroup_IsLoaded(sound->group)) {
    RunnerConsole.Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
    return -1;
  }
  // The path has to be known before the sound is handed on, because Add copies it for the thread
  // to open.
  if (sound->streamedFromFile && sound->resolvedPath.empty()) Audio_ResolveStreamPath(sound);
  return OggAudio().PlaySound(-1, sound, false, 0, 1, g, soundId);
}

void Audio_StartSyncGroup(int g) {
  if (OggSyncGroup* group = OggAudio().SyncGroup(g)) group->RequestStart();
}
void Audio_StopSyncGroup(int g) {
  if (OggSyncGroup* group = OggAudio().SyncGroup(g)) group->RequestStop();
}
void Audio_PauseSyncGroup(int g) {
  if (OggSyncGroup* group = OggAudio().SyncGroup(g)) group->RequestPause();
}
void Audio_ResumeSyncGroup(int g) {
  if (OggSyncGroup* group = OggAudio().SyncGroup(g)) group->RequestResume();
}

bool Audio_SyncGroupIsPlaying(int g) {
  if (Audio_NoAudio() || !Audio_IsActive()) return false;
  OggSyncGroup* group = OggAudio().SyncGroup(g);
  return group && group->playing.load();
}

double Audio_SyncGroupGetTrackPos(int g) {
  OggSyncGroup* group = OggAudio().SyncGroup(g);
  // -1 marks a group that does not exist; 0 is a valid position.
  return group ? group->TrackPosition() : -1.0;
}

void Audio_SyncGroupDebug(int g) { OggAudio().SetDebugSyncGroup(g); }
