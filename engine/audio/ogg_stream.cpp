// Streamed Ogg playback: stream managers with their decode threads and channels, the stream
// header query and the streams made from a file name.
#include "engine/audio/ogg_stream.h"

#include <AL/al.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/audio/ogg_channel.h"
#include "engine/audio/ogg_memory.h"
#include "engine/audio/sync_group.h"
#include "engine/core/console.h"
#include "engine/core/seams/platform_services.h"
#include "engine/world/thread.h"

namespace {

// Constants ------------------------------------------------------------------
constexpr uint8_t kCommandStart = 1;
// The bits of a command combine: a looped start from an offset is 1 | 2 | 16 = 19. A command is a
// single byte per channel, so what is posted between two passes of the thread merges or replaces,
// and is not queued.
constexpr uint8_t kCommandLoop = 2;
constexpr uint8_t kCommandStartPaused = 4;
constexpr uint8_t kCommandStop = 8;
constexpr uint8_t kCommandOffset = 16;
constexpr int kPassMilliseconds = 16;
// Log drops a line that would bring the unread text to this size: with 2000 characters held, a
// line of 47 still fits and one of 48 is lost. This bounds the text when the game thread does not
// collect it.
constexpr size_t kMessageLimit = 2048;
constexpr size_t kMessageLine = 256;

// The steady clock does not jump when the system time is set, so the difference of two readings is
// a true duration.
int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The translated read path of a game file: the save area's copy when there is one, else the
// program's side.
std::string TranslateReadPath(const std::string& name) {
  PlatformServices& platform = PlatformService();
  if (platform.LoadSave_SaveFileExists(name.c_str())) return platform.LoadSave_TranslateWritePath(name);
  return platform.LoadSave_TranslateReadPath(name);
}

// Opens a stream from a file; the FILE is the decoder's once it opened (ov_clear closes it).
int OpenFile(const std::string& path, OggVorbis_File* file, bool* couldNotOpen) {
  FILE* f = std::fopen(path.c_str(), "rb");
  *couldNotOpen = f == nullptr;
  // The decoder has negative results of its own, so couldNotOpen, not the -1, tells the caller
  // that the file itself was the trouble.
  if (!f) return -1;
  const int result = ov_open(f, file, nullptr, 0);
  // After a failed ov_open the FILE still belongs to the caller, so it is closed here. After
  // success only ov_clear may close it.
  if (result != 0) std::fclose(f);
  return result;
}

}  // namespace

// Channels ---------------------------------------------------------------------------------------

void SOggChannel::MarkInactive() {
  std::lock_guard<std::mutex> guard(manager_->lock);
  active = false;
}

// Sets the count when reset is true, else adds to it. A full buffer is 65536 bytes, so each one
// counted stands for 16384 stereo 16-bit frames, about 0.37 seconds at 44100 Hz. It takes the
// manager's lock, which is not recursive, so it must not be called with that lock held.
void SOggChannel::CountConsumed(int value, bool reset) {
  std::lock_guard<std::mutex> guard(manager_->lock);
  buffersConsumed = reset ? value : buffersConsumed + value;
}

// Opens the stream that origin describes. On failure fileOpen stays false, so that no later
// ov_clear runs on a decoder that was never set up.
bool SOggChannel::Open() {
  if (origin.fromFile) {
    bool couldNotOpen = false;
    const int result = OpenFile(origin.path, &file, &couldNotOpen);
    if (couldNotOpen) manager_->Log("Could not open Ogg file %s\n", origin.path.c_str());
    if (result != 0 && !couldNotOpen) manager_->Log("ov_open error %d\n", result);
    fileOpen = result == 0;
    return fileOpen;
  }
  origin.memory.readPosition = 0;
  // The decoder keeps this pointer and passes it to the callbacks on each read, so origin must
  // stay in place for as long as the stream is open.
  const int result = ov_open_callbacks(&origin.memory, &file, nullptr, 0, OggMemCallbacks);
  if (result != 0) manager_->Log("ov_open_callbacks error %d\n", result);
  fileOpen = result == 0;
  return fileOpen;
}

// Decodes up to one full buffer into the current half and hands it to OpenAL. Returns the bytes
// decoded; 0 means the end of the stream or a read error, and then the buffer keeps its old
// contents and must not be queued. The half changes on every path out.
int SOggChannel::FillBuffer(ALuint buffer, bool loop) {
  char* target = decode.data() + size_t(half) * kOggStreamBufferBytes;
  int filled = 0;
  // Starts true because the previous call may have stopped exactly at the stream's end: the first
  // empty read must then still be allowed to rewind.
  bool readSinceRewind = true;
  while (filled < kOggStreamBufferBytes) {
    int bitstream = 0;
    // One call may give far fewer bytes than asked for, hence the loop until the half is full or
    // the data ends.
    const long n = ov_read(&file, target + filled, kOggStreamBufferBytes - filled, &bitstream);
    if (n < 0) {
      manager_->Log("ov_read error: %d\n", int(n));
      half ^= 1;
      return 0;
    }
    if (n == 0) {
      // A stream with no samples at all would rewind for ever.
      if (!loop || !readSinceRewind) break;
      // Rewinding inside the fill makes the loop seamless. A looped stream of 20000 bytes fills a
      // buffer with three whole passes and 5536 bytes of a fourth, and the next buffer goes on
      // from there.
      if (const int r = ov_raw_seek(&file, 0)) {
        manager_->Log("ov_raw_seek error %d\n", r);
        break;
      }
      readSinceRewind = false;
      continue;
    }
    filled += int(n);
    readSinceRewind = true;
  }
  // OpenAL copies the samples during this call, so the half can be written again while the buffer
  // is still playing.
  if (filled > 0) alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, target, filled, ALsizei(rate));
  half ^= 1;
  return filled;
}

// The source must be stopped first: OpenAL only lets go of processed buffers, and stopping a
// source marks its whole queue as processed.
void SOggChannel::UnqueueAll() {
  ALint queued = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  for (ALint i = 0; i < queued; ++i) {
    ALuint buffer;
    alSourceUnqueueBuffers(source, 1, &buffer);
  }
}

// Runs on the decode thread, after Pass has stopped whatever the channel played before. If the
// stream cannot be opened the state stays kIdle and the channel goes inactive, which lets
// ReleaseFinished release the voice.
void SOggChannel::Start(bool loop, int milliseconds) {
  if (!Open()) {
    EndStart(false);
    MarkInactive();
    return;
  }
  state = loop ? kPlayingLooped : kPlayingOnce;
  if (const vorbis_info* info = ov_info(&file, -1)) {
    channels = info->channels;
    rate = info->rate;
  }
  CountConsumed(0, true);
  alSourcei(source, AL_BUFFER, 0);
  if (const ALenum e = alGetError()) manager_->Log("AL Error %x detaching buffer", unsigned(e));
  // Looping is done by rewinding the stream in FillBuffer. With AL_LOOPING set, the source would
  // repeat its queue and never report a buffer as processed, so Refill would get nothing to fill.
  alSourcei(source, AL_LOOPING, AL_FALSE);
  if (const ALenum e = alGetError()) manager_->Log("AL Error %x set looping to false", unsigned(e));
  // Tremor takes the time in whole milliseconds. The seek comes before the first fill, so that
  // both buffers already hold data from the offset.
  if (milliseconds > 0) ov_time_seek(&file, milliseconds);
  if (FillAndPlay(loop)) EndStart(true);
}

bool SOggChannel::FillAndPlay(bool loop) {
  half = 0;
  // On failure the helpers run one after the other without the lock held, since EndStart,
  // StopAndUnqueue and MarkInactive each take it themselves.
  if (FillBuffer(buffers[0], loop) <= 0) {
    EndStart(false);
    StopAndUnqueue();
    MarkInactive();
    return false;
  }
  // A stream shorter than one buffer leaves the second empty, and only the first is queued. The
  // state is not changed here: the next Refill that finds a processed buffer gets no more data and
  // sets kFinished.
  const bool second = FillBuffer(buffers[1], loop) > 0;
  alSourceQueueBuffers(source, second ? 2 : 1, buffers);
  alSourcePlay(source);
  return true;
}

// Ends the time in which PauseOrResume leaves its wish in pauseOnStart. The pause and the clearing
// of starting happen under one lock, so a pause or resume comes either before both or after both.
void SOggChannel::EndStart(bool played) {
  std::lock_guard<std::mutex> guard(manager_->lock);
  // A voice paused before its stream started starts paused.
  if (played && pauseOnStart) alSourcePause(source);
  starting = false;
  pauseOnStart = false;
}

// Moves an open stream: stops the source, empties its queue, seeks the decoder and fills both
// buffers afresh, as the queued ones hold sound from the old position. An idle channel has no open
// stream and ignores the call.
void SOggChannel::Seek(int milliseconds) {
  if (state == kIdle) return;
  {
    // Stopped under the lock, so that a pause or resume meanwhile is noted, not lost.
    std::lock_guard<std::mutex> guard(manager_->lock);
    ALint sourceState = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &sourceState);
    starting = true;
    // A paused source is stopped like a playing one, so the pause is noted here and EndStart puts
    // it back after the new buffers are queued.
    pauseOnStart = sourceState == AL_PAUSED;
    alSourceStop(source);
  }
  UnqueueAll();
  CountConsumed(0, true);
  ov_time_seek(&file, milliseconds);
  // A finished stream sought back has data again.
  if (state == kFinished) state = kPlayingOnce;
  if (!FillAndPlay(state == kPlayingLooped)) return;
  alSourcei(source, AL_SAMPLE_OFFSET, 0);
  EndStart(true);
}

// Refills the buffers that have played out and notices the end. At the end of an unlooped stream
// the first empty fill sets kFinished while the other buffer may still be sounding, so the channel
// closes only once the source has stopped too.
void SOggChannel::Refill(bool loop) {
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  for (ALint i = 0; i < processed; ++i) {
    ALuint buffer;
    alSourceUnqueueBuffers(source, 1, &buffer);
    CountConsumed(1, false);
    if (FillBuffer(buffer, loop) > 0)
      alSourceQueueBuffers(source, 1, &buffer);
    else
      state = kFinished;
  }
  ALint sourceState = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &sourceState);
  if (sourceState != AL_STOPPED) return;
  if (state == kFinished) {
    StopAndUnqueue();
    MarkInactive();
  } else {
    // A source stops by itself when its queue runs out, for example when a pass came late. Buffers
    // queued afterwards do not restart it, so it must be played again.
    alSourcePlay(source);  // it ran dry before the end
  }
}

// The order matters: stop, so that the queue can be emptied, then close the decoder, which also
// closes the file of a file stream. The active flag is left to the caller. A second call finds
// kIdle and does nothing.
void SOggChannel::StopAndUnqueue() {
  if (state == kIdle) return;
  alSourceStop(source);
  UnqueueAll();
  if (fileOpen) ov_clear(&file);
  fileOpen = false;
  state = kIdle;
  CountConsumed(0, true);
}

// Managers ---------------------------------------------------------------------------------------

void OggStreamManager::Log(const char* format, ...) {
  char line[kMessageLine];
  va_list args;
  va_start(args, format);
  // A longer message is cut to 255 characters and stays terminated. The text is formatted before
  // the lock is taken, and the lock must not already be held by the caller.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> guard(lock);
  if (messages.size() + std::char_traits<char>::length(line) < kMessageLimit) messages += line;
}

// Builds the channels and then starts the thread. The thread walks the channel list without the
// lock, so the list must be complete before the start and unchanged until the join.
bool OggStreamManager::Create(int manager, int stride, int count) {
  const AudioEngine& engine = Audio();
  index = manager;
  channels.clear();
  for (int i = 0; i < count; ++i) {
    auto channel = std::make_unique<SOggChannel>(this);
    // Manager 1 with a stride of 4 gets sources 1, 5, 9 and so on. A channel whose index is past
    // the engine's channels keeps source 0 and no buffers, and Pass skips it.
    channel->sourceIndex = manager + stride * i;
    if (channel->sourceIndex < engine.ChannelCount()) {
      channel->source = engine.sources[size_t(channel->sourceIndex)];
      Audio_CheckError("SOggChannel before alGenBuffers");
      alGenBuffers(2, channel->buffers);
      channel->buffersMade = Audio_CheckError("SOggChannel alGenBuffers") == 0;
      channel->decode.assign(size_t(2 * kOggStreamBufferBytes), 0);
    }
    channels.push_back(std::move(channel));
  }
  snapshot.assign(channels.size(), 0);
  quit = false;
  messages.clear();
  if (!thread.Start(DecodeThread, this)) {
    RunnerConsole.Output("Error %d creating ogg thread\n", thread.Error());
    FreeChannels();
    return false;
  }
  running = true;
  return true;
}

// Posts a start; nothing is opened or decoded on the calling thread. The command is assigned, not
// merged, so it replaces a stop or seek the thread has not taken yet.
void OggStreamManager::Play(int channel, const AudioSound* sound, bool loop, float startSeconds, int mask) {
  SOggChannel* c = channels[size_t(channel)].get();
  std::lock_guard<std::mutex> guard(lock);
  c->command = loop ? kCommandStart | kCommandLoop : kCommandStart;
  if (startSeconds > 0) {
    c->command |= kCommandOffset;
    c->startOffsetSeconds = startSeconds;
  } else {
    c->startOffsetSeconds = 0;
  }
  c->listenerMask = mask;
  c->pendingSound = sound;
  c->pending.fromFile = sound->streamedFromFile;
  c->pending.path = sound->resolvedPath;
  c->pending.memory = OggMemorySource{sound->compressedData, sound->compressedSize, 0};
  // Set at once rather than when the thread starts the stream: ReleaseFinished would otherwise see
  // an inactive channel and release the voice before it was heard.
  c->active = true;
  c->buffersConsumed = 0;
}

// Replaces a start that is still waiting, so that stream is never opened. The channel stays active
// until the thread has carried out the stop.
void OggStreamManager::Stop(int channel) {
  std::lock_guard<std::mutex> guard(lock);
  channels[size_t(channel)]->command = kCommandStop;
}

void OggStreamManager::Seek(int channel, float seconds) {
  SOggChannel* c = channels[size_t(channel)].get();
  std::lock_guard<std::mutex> guard(lock);
  // Merged into the command, so a seek posted right after Play only changes the offset at which
  // that start begins.
  c->command |= kCommandOffset;
  c->startOffsetSeconds = seconds;
}

// Each round takes all commands under one short lock and carries them out after letting go, so
// posting does not wait for decoding. A round that took 5 ms sleeps 11 ms; one of 16 ms or more
// goes on at once.
uint32_t OggStreamManager::DecodeThread(Thread* self) {
  auto* manager = static_cast<OggStreamManager*>(self->Data());
  for (;;) {
    const int64_t started = NowMicros();
    bool quitting;
    {
      std::lock_guard<std::mutex> guard(manager->lock);
      quitting = manager->quit;
      for (size_t i = 0; i < manager->channels.size(); ++i) {
        SOggChannel* c = manager->channels[i].get();
        manager->snapshot[i] = c->command;
        if (c->command & kCommandStart) {
          // A copy, because Play may overwrite pending as soon as the lock is free. Pass stops the
          // old stream before it decodes anything from the new origin.
          c->origin = c->pending;
          c->starting = true;
          c->pauseOnStart = (c->command & kCommandStartPaused) != 0;
        }
        // Cut to whole milliseconds, so 1.5 seconds becomes 1500. It is worked out for every
        // channel, but Pass uses it only when the command has kCommandOffset.
        c->startOffsetMs = int(c->startOffsetSeconds * 1000);
        c->command = 0;
      }
    }
    if (quitting) {
      manager->StopAll();
      return 0;
    }
    manager->Pass();
    const int64_t elapsedMs = (NowMicros() - started) / 1000;
    if (elapsedMs < kPassMilliseconds) Thread_Sleep(uint32_t(kPassMilliseconds - elapsedMs));
  }
}

// Carries out the snapshot's commands and keeps running streams fed, all on the decode thread. The
// snapshot is used instead of command, which the game thread may be changing meanwhile.
void OggStreamManager::Pass() {
  for (size_t i = 0; i < channels.size(); ++i) {
    SOggChannel* c = channels[i].get();
    const uint8_t command = snapshot[i];
    if (command == 0 && c->state == kIdle) continue;
    if (c->source == 0 || !c->buffersMade) continue;
    const bool start = (command & kCommandStart) != 0;
    // A start also stops first: Start opens into the same decoder object and queue, which must be
    // closed and empty by then.
    if (start || command == kCommandStop) {
      c->StopAndUnqueue();
      if (command == kCommandStop) {
        std::lock_guard<std::mutex> guard(lock);
        c->active = false;
      }
    }
    if (start) {
      c->Start((command & kCommandLoop) != 0, (command & kCommandOffset) ? c->startOffsetMs : 0);
    } else if (command != kCommandStop && (command & kCommandOffset)) {
      c->Seek(c->startOffsetMs);
    }
    // The state is read again because the steps above may have ended the stream or opened a new
    // one.
    if (c->state != kIdle) c->Refill(c->state == kPlayingLooped);
  }
}

// Called by the decode thread as its last act, so the streams are closed on the thread that
// decoded them.
void OggStreamManager::StopAll() {
  for (auto& c : channels) {
    if (c->state == kIdle) continue;
    c->StopAndUnqueue();
    std::lock_guard<std::mutex> guard(lock);
    c->active = false;
  }
}

void OggStreamManager::FreeChannels() {
  for (auto& c : channels) {
    if (c->fileOpen) ov_clear(&c->file);
    if (c->buffersMade) alDeleteBuffers(2, c->buffers);
  }
  channels.clear();
  snapshot.clear();
}

void OggStreamManager::Shutdown() {
  if (!running) return;
  {
    std::lock_guard<std::mutex> guard(lock);
    quit = true;
  }
  // The lock is free again here, since the thread needs it to see quit. Only after the join may
  // the channels and their buffers be freed.
  thread.Join();
  running = false;
  FreeChannels();
}

// The engine's side ------------------------------------------------------------------------------

COggAudio::~COggAudio() { Shutdown(); }

COggAudio& OggAudio() {
  static COggAudio audio;
  return audio;
}

void COggAudio::CreateManagers(int managers, int sources) {
  Shutdown();
  managerCount_ = std::min(managers, kOggManagerCount);
  sourceCount_ = sources;
  // Rounded up: 10 sources give (10 + 3) / 4 = 3 channels for each manager, though managers 2 and
  // 3 then have only two real sources.
  channelCount_ = (sources + kOggManagerCount - 1) / kOggManagerCount;
  for (int m = 0; m < managerCount_; ++m) managers_[m] = new OggStreamManager();
}

bool COggAudio::ManagerRunning(int manager) const {
  return manager >= 0 && manager < managerCount_ && managers_[manager] && managers_[manager]->running;
}

OggStreamManager* COggAudio::Manager(int source, int* channel) {
  if (source < 0 || source >= sourceCount_ || managerCount_ == 0) return nullptr;
  // With fewer managers than kOggManagerCount some remainders have no manager, which the null
  // check below covers. Source 9 maps to manager 1, channel 2.
  OggStreamManager* manager = managers_[source % kOggManagerCount];
  *channel = source / kOggManagerCount;
  return manager && manager->running && *channel < int(manager->channels.size()) ? manager : nullptr;
}

int COggAudio::PlaySound(int source, AudioSound* sound, bool loop, float startSeconds, int listenerMask, int syncGroup,
                         int soundId) {
  if (sound->streamedFromFile && sound->resolvedPath.empty()) {
    RunnerConsole.Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                         sound->fileName ? sound->fileName->c_str() : "");
    return -1;
  }
  if (syncGroup != -1) {
    // A sync group plays the sound itself, so the source number is not used and the result is what
    // the group's Add returns.
    OggSyncGroup* group = SyncGroup(syncGroup);
    return group ? group->Add(sound, soundId, loop, startSeconds, listenerMask) : -1;
  }
  if (source < 0 || source >= sourceCount_ || managerCount_ == 0) return -1;
  OggStreamManager* manager = managers_[source % kOggManagerCount];
  if (!manager) return -1;
  // A manager starts the first time one of its channels plays, and is tried again after a failure.
  if (!manager->running && !manager->Create(source % kOggManagerCount, kOggManagerCount, channelCount_)) return -1;
  const int channel = source / kOggManagerCount;
  if (channel >= int(manager->channels.size())) return -1;
  manager->Play(channel, sound, loop, startSeconds, listenerMask);
  return channel;
}

void COggAudio::Stop(int source) {
  int channel;
  if (OggStreamManager* manager = Manager(source, &channel)) manager->Stop(channel);
}

void COggAudio::Seek(int source, float seconds) {
  int channel;
  if (OggStreamManager* manager = Manager(source, &channel)) manager->Seek(channel, seconds);
}

void COggAudio::Pause(int source) { PauseOrResume(source, true); }
void COggAudio::Resume(int source) { PauseOrResume(source, false); }

void COggAudio::PauseOrResume(int source, bool pause) {
  int channel;
  OggStreamManager* manager = Manager(source, &channel);
  if (!manager) return;
  const ALuint name = Audio().sources[size_t(source)];
  // The state is read under the lock, so that a start the thread is making cannot slip between
  // the read and the note taken for it.
  std::lock_guard<std::mutex> guard(manager->lock);
  SOggChannel* c = manager->channels[size_t(channel)].get();
  ALint state = 0;
  alGetSourcei(name, AL_SOURCE_STATE, &state);
  if (state == (pause ? AL_PLAYING : AL_PAUSED)) {
    if (pause) alSourcePause(name); else alSourcePlay(name);
  } else if (state != (pause ? AL_PAUSED : AL_PLAYING)) {
    // A start still waiting is asked about first, as it will replace the one being made. Its pause
    // travels in the command, while a start already taken gets its pause in pauseOnStart.
    if (c->command & kCommandStart) {
      c->command = pause ? uint8_t(c->command | kCommandStartPaused) : uint8_t(c->command & ~kCommandStartPaused);
    } else if (c->starting) {
      c->pauseOnStart = pause;
    }
  }
}

// The pointer is valid only until the manager shuts down, and the fields marked as guarded still
// need the manager's lock.
SOggChannel* COggAudio::FindChannel(int source, int syncGroup) {
  if (syncGroup != -1) return nullptr;
  int channel;
  OggStreamManager* manager = Manager(source, &channel);
  return manager ? manager->channels[size_t(channel)].get() : nullptr;
}

bool COggAudio::ChannelPosition(int source, int* buffersConsumed, float* startSeconds) {
  int channel;
  OggStreamManager* manager = Manager(source, &channel);
  if (!manager) return false;
  std::lock_guard<std::mutex> guard(manager->lock);
  const SOggChannel* c = manager->channels[size_t(channel)].get();
  *buffersConsumed = c->buffersConsumed;
  *startSeconds = c->startOffsetSeconds;
  return true;
}

void COggAudio::ReleaseFinished() {
  // The groups' threads mix at the gains the sounds had at the last frame.
  for (OggSyncGroup* group : syncGroups_)
    if (group) group->PublishGains();
  auto& voices = Audio().voices;
  for (int m = 0; m < managerCount_; ++m) {
    OggStreamManager* manager = managers_[m];
    if (!manager || !manager->running) continue;
    std::string messages;
    {
      std::lock_guard<std::mutex> guard(manager->lock);
      // The swap keeps the lock short: printing happens after it, and the thread can go on logging
      // into an empty string.
      messages.swap(manager->messages);
    }
    if (!messages.empty()) RunnerConsole.Output("(%d): %s", m, messages.c_str());
    for (auto& channel : manager->channels) {
      // Source indices grow along the list, so once one is past the voices the rest are too.
      if (channel->sourceIndex >= int(voices.size())) break;
      AudioVoice* voice = voices[size_t(channel->sourceIndex)].get();
      if (!voice->active || !voice->streamed) continue;
      bool active;
      {
        std::lock_guard<std::mutex> guard(manager->lock);
        active = channel->active;
      }
      if (!active) Audio_ReleaseVoice(voice);
    }
  }
}

void COggAudio::ReadStreamInfo(AudioSound* sound) {
  if (sound->streamedFromFile && sound->resolvedPath.empty()) Audio_ResolveStreamPath(sound);
  Audio_ReadStreamInfo(sound);
}

void COggAudio::Shutdown() {
  for (int g = 0; g < int(syncGroups_.size()); ++g) DestroySyncGroup(g);
  syncGroups_.clear();
  debugSyncGroup_ = -1;
  // Goes through all slots, not just managerCount_, and empties each one. A second call therefore
  // finds nothing to do, and CreateManagers can begin with this one.
  for (int m = 0; m < kOggManagerCount; ++m) {
    if (managers_[m]) managers_[m]->Shutdown();
    delete managers_[m];
    managers_[m] = nullptr;
  }
  managerCount_ = 0;
  channelCount_ = 0;
  sourceCount_ = 0;
}

// Stream headers and streams ---------------------------------------------------------------------

bool Audio_ResolveStreamPath(AudioSound* sound) {
  if (!sound->fileName) return false;
  const std::string path = TranslateReadPath(*sound->fileName);
  if (!PlatformService().LoadSave_FileExists(sound->fileName->c_str())) return false;
  sound->resolvedPath = path;
  return true;
}

void Audio_ReadStreamInfo(AudioSound* sound) {
  if (sound->streamedFromFile && sound->resolvedPath.empty()) {
    const std::string name = sound->fileName.value_or("");
    if (!Audio_ResolveStreamPath(sound)) {
      RunnerConsole.Output("can't find file for %s at %s\n", name.c_str(), TranslateReadPath(name).c_str());
      return;
    }
  }
  OggVorbis_File file;
  OggMemorySource memory{sound->compressedData, sound->compressedSize, 0};
  bool couldNotOpen = false;
  const int opened = sound->streamedFromFile ? OpenFile(sound->resolvedPath, &file, &couldNotOpen)
                                             : ov_open_callbacks(&memory, &file, nullptr, 0, OggMemCallbacks);
  if (opened != 0) return;
  const vorbis_info* info = ov_info(&file, -1);
  const ogg_int64_t total = ov_pcm_total(&file, -1);
  if (info && info->rate > 0) {
    sound->sampleRate = int(info->rate);
    sound->channels = info->channels;
    sound->totalSamples = total;
    // 441000 samples at 44100 Hz give 10 seconds. When the decoder cannot tell the total, the
    // length is 0.
    sound->length = total == OV_EINVAL ? 0.0f : float(double(total) / double(info->rate));
  }
  ov_clear(&file);
}

// Only checks that the file exists and reserves a slot; the stream is not opened, so channels and
// length hold starting values. The first empty slot is reused: with slots 0 and 2 taken the new
// stream gets slot 1, and a destroyed stream's id can come back.
int Audio_CreateStream(const char* fileName) {
  if (!Audio_IsActive() || !fileName) return -1;
  PlatformServices& platform = PlatformService();
  std::string path;
  if (platform.LoadSave_SaveFileExists(fileName)) {
    path = platform.LoadSave_TranslateWritePath(fileName);
  } else if (platform.LoadSave_FileExists(fileName)) {
    path = TranslateReadPath(fileName);
  } else {
    RunnerConsole.Output("audio_create_stream : could not file file '%s'\n", fileName);
    return -1;
  }
  auto& streams = Audio().streams;
  size_t slot = 0;
  while (slot < streams.size() && streams[slot]) ++slot;
  if (slot == streams.size()) streams.emplace_back();
  auto sound = std::make_unique<AudioSound>();
  sound->fileName = path;
  // Already translated, so playing the stream needs no further lookup.
  sound->resolvedPath = path;
  sound->streamedFromFile = true;
  sound->compressed = true;
  sound->alBuffer = 0;
  sound->channels = 1;
  sound->length = 0;
  streams[slot] = std::move(sound);
  const int id = kAudioStreamBase + int(slot);
  RunnerConsole.Output("create stream %d\n", id);
  return id;
}

int Audio_DestroyStream(int id) {
  if (id < kAudioStreamBase || id >= kAudioVoiceBase) {
    RunnerConsole.Output("audio_destroy_stream : Invalid stream id: %d\n", id);
    return -1;
  }
  // The voices playing the stream are stopped before its record is freed. An id in range whose
  // slot is empty returns -1 without a message.
  auto& streams = Audio().streams;
  const size_t slot = size_t(id - kAudioStreamBase);
  if (slot >= streams.size() || !streams[slot]) return -1;
  for (auto& voice : Audio().voices)
    if (voice->soundId == id) Audio_StopVoice(voice.get(), true);
  streams[slot].reset();
  return 1;
}
