// The channels of the stream managers: each decodes one stream into two alternating OpenAL
// buffers queued on its source, driven by its manager's decode thread (or, in tests, directly).
#pragma once

#include <AL/al.h>
#include <tremor/ivorbisfile.h>

#include <cstdint>
#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/ogg_memory.h"
#include "engine/world/thread.h"

struct AudioSound;
class OggStreamManager;

enum ChannelState : int { kIdle = 0, kPlayingOnce = 1, kPlayingLooped = 2, kFinished = 3 };

// One channel: the stream it decodes into two alternating OpenAL buffers queued on its source.
class SOggChannel {
 public:
  explicit SOggChannel(OggStreamManager* manager) : manager_(manager) {}

  OggVorbis_File file{};
  bool fileOpen = false;
  int channels = 1;
  long rate = 0;
  std::vector<char> decode;  // two halves of kOggStreamBufferBytes
  int half = 0;
  ALuint buffers[2] = {0, 0};
  bool buffersMade = false;
  ALuint source = 0;
  int sourceIndex = -1;
  int state = kIdle;

  // Where the stream comes from: copied from the pending play when the thread takes a start.
  struct Origin {
    bool fromFile = false;
    std::string path;
    OggMemorySource memory;
  };
  Origin origin;

  // Guarded by the manager's lock.
  bool active = false;
  uint8_t command = 0;
  const AudioSound* pendingSound = nullptr;
  // What the thread needs of the pending sound, copied when the play is posted: the record may
  // go before the thread runs.
  Origin pending;
  int listenerMask = 1;
  // The thread took a start and has not played the source yet; a pause meanwhile is kept here.
  bool starting = false;
  bool pauseOnStart = false;
  int buffersConsumed = 0;
  int startOffsetMs = 0;
  float startOffsetSeconds = 0;
  // Sync-group members: the gain the last block was mixed at (ramps start there) and the
  // stream's length in samples.
  float lastMixGain = 1;
  int64_t totalSamples = INT64_MAX;

  void Start(bool loop, int milliseconds);
  void Seek(int milliseconds);
  void Refill(bool loop);
  void StopAndUnqueue();

 private:
  bool Open();
  int FillBuffer(ALuint buffer, bool loop);
  // Fills both buffers from the stream's position, queues them and plays; false (the channel
  // stopped and inactive) when nothing could be decoded.
  bool FillAndPlay(bool loop);
  void UnqueueAll();
  void MarkInactive();
  void EndStart(bool played);
  void CountConsumed(int value, bool reset);
  OggStreamManager* manager_;
};

// Four per engine: channels of source s belong to manager s % 4, channel s / 4.
class OggStreamManager {
 public:
  std::mutex lock;  // "OggMutex"
  bool quit = false;
  bool running = false;
  std::string messages;
  std::vector<std::unique_ptr<SOggChannel>> channels;
  std::vector<uint8_t> snapshot;
  int index = 0;
  Thread thread;

  bool Create(int manager, int stride, int count);
  void Play(int channel, const AudioSound* sound, bool loop, float startSeconds, int mask);
  void Stop(int channel);
  void Seek(int channel, float seconds);
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Shutdown();

 private:
  static uint32_t DecodeThread(Thread* self);
  void Pass();
  void StopAll();
  void FreeChannels();
};

