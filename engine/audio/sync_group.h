// Sync groups: several Ogg sounds played in lockstep as one piece. A thread per group decodes
// every member at the group's sample position (modulo the member's own length, so a member faded
// out and in again keeps its place), mixes them into one 16-bit stream and feeds it through two
// alternating 64 KB halves to a source of the group's own. The game thread only posts requests
// and member commands under the group's lock and reads the atomic flags and counters.
#pragma once

#include <AL/al.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/ogg_channel.h"
#include "engine/audio/ogg_stream.h"
#include "engine/world/thread.h"

struct AudioSound;

constexpr int kSyncGroupSlotGrowth = 8;
constexpr int kSyncGroupMixBytes = 2 * kOggStreamBufferBytes;
// Members quieter than this cost no decoding.
constexpr float kSyncGroupSilentGain = 0.01f;

// Called on the group's thread with every half it has mixed (a refilled half once it is queued
// on the group's source): the group, the half's samples, its byte count and the group sample it
// starts at (tests).
using SyncGroupMixHook = void (*)(int group, const int16_t* half, int bytes, int64_t firstSample);
void SyncGroup_SetMixHook(SyncGroupMixHook hook);

class OggSyncGroup {
 public:
  // Guards the requests, the member commands, pending sounds, gains and active flags, the
  // member count and the message text.
  std::mutex lock;  // "OggMutex"
  std::string messages;
  bool quit = false;
  bool running = false;
  std::vector<std::unique_ptr<SOggChannel>> members;  // capacity records, made at creation
  int memberCount = 0;
  int index = 0;
  // Per channel of the mix. The base and the queued count follow the group's own bookkeeping;
  // the unqueued count is what has been played out of buffers already taken back.
  std::atomic<int64_t> samplesPlayedBase{0};
  std::atomic<int64_t> samplesQueued{0};
  std::atomic<int64_t> samplesUnqueued{0};
  std::atomic<int> refillFailures{0};
  std::vector<uint8_t> snapshot;
  Thread thread;
  bool syncMode = true;
  bool stopRequest = false, startRequest = false, pauseRequest = false, resumeRequest = false;
  bool loop = false;
  std::atomic<bool> playing{false};
  std::vector<int16_t> mix;  // two halves of kOggStreamBufferBytes
  int half = 0;
  ALuint source = 0;
  ALuint buffers[2] = {0, 0};
  // The members' sound ids and their sounds' gains as the game thread last published them
  // (under the lock); the thread works from its own copy of the gains.
  std::vector<int> soundIds;
  std::vector<float> publishedGains;

  // Makes the members, the mix buffer, the source and its buffers and starts the thread.
  bool Create(int group, int capacity, bool looping);
  // The member index, or -1 (with its console line) when the group is full or the sound's
  // format differs from member 0's.
  int Add(AudioSound* sound, int soundId, bool looping, float startSeconds, int mask);
  void RequestStart();
  void RequestStop();
  void RequestPause();
  void RequestResume();
  // Copies every member's sound gain for the thread (game thread).
  void PublishGains();
  // Seconds played: samples in the buffers played out plus the source's offset, at member 0's rate.
  double TrackPosition();
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Ends the thread, prints the pending messages and frees the OpenAL names.
  void Shutdown();

 private:
  static uint32_t ThreadMain(Thread* self);
  void StartMixing(int count, ALenum* format, long* rate, int* channels);
  void OpenMembers(int count);
  void FillMembers(int count);
  int DecodeMember(SOggChannel* member, float gain, bool looping);
  void CloseMember(SOggChannel* member);
  void UnqueueAll(bool counted, int channels);
  void MarkInactive(SOggChannel* member);
  void Hand(const int16_t* samples, int64_t firstSample);
  std::vector<float> gains_;  // the thread's copy
  int mixCount_ = 0;          // members being mixed (0: none, until the next start)
};

// Mixes n = bytes / 2 decoded samples into the half with a gain moving from oldGain to newGain
// across them, clamped to -32767 .. 32767.
void OggSyncGroup_MixInto(int16_t* half, const int16_t* decoded, int bytes, float oldGain, float newGain);

// What the built-ins call (g is a slot of COggAudio's sync-group table).
int Audio_CreateSyncGroup(bool loop);
void Audio_DestroySyncGroup(int g);
int Audio_PlayInSyncGroup(int g, int soundId);
void Audio_StartSyncGroup(int g);
void Audio_StopSyncGroup(int g);
void Audio_PauseSyncGroup(int g);
void Audio_ResumeSyncGroup(int g);
bool Audio_SyncGroupIsPlaying(int g);
double Audio_SyncGroupGetTrackPos(int g);
// Selects the group the sync-group overlay shows (-1: none).
void Audio_SyncGroupDebug(int g);
