// Streamed Ogg playback: four stream managers, each with a decode thread that services its
// channels (one per OpenAL source: source s belongs to manager s % 4, channel s / 4) every
// 16 ms through two alternating 64 KB buffers; the game thread only posts commands to channels
// and reads their flags. Also the streams made at run time from a file name.
#pragma once

#include <cstdint>
#include <vector>

struct AudioSound;
class SOggChannel;
class OggStreamManager;
class OggSyncGroup;

// Bytes in one of a channel's two buffers.
constexpr int kOggStreamBufferBytes = 65536;
constexpr int kOggManagerCount = 4;

class COggAudio {
 public:
  ~COggAudio();
  // Records the counts for n sources and makes the (not yet started) managers.
  void CreateManagers(int managers, int sources);
  // Starts a sound on the channel of source s, or adds it to sync group g (soundId names it
  // there); the channel or member index, or -1 when it cannot play.
  int PlaySound(int source, AudioSound* sound, bool loop, float startSeconds, int listenerMask, int syncGroup,
                int soundId = -1);
  void Stop(int source);
  void Seek(int source, float seconds);
  void Pause(int source);
  void Resume(int source);
  // The channel of source s (sync group -1) while its manager runs; null otherwise.
  SOggChannel* FindChannel(int source, int syncGroup);
  // Where the channel of source s stands: buffers played since its start or seek, and the
  // offset that start or seek began at. False when there is no such channel.
  bool ChannelPosition(int source, int* buffersConsumed, float* startSeconds);
  // Prints the managers' messages and releases the voices whose channel has stopped.
  void ReleaseFinished();
  void ReadStreamInfo(AudioSound* sound);
  // Stops every channel, ends the threads and frees the managers.
  void Shutdown();
  int ManagerCount() const { return managerCount_; }
  bool ManagerRunning(int manager) const;
  int ChannelsPerManager() const { return channelCount_; }

  // Sync groups: a table of slots (8, growing by 8, the first empty one reused).
  int AddSyncGroup(bool loop);
  // The group in slot g, or null for a slot outside the table or empty.
  OggSyncGroup* SyncGroup(int g);
  void DestroySyncGroup(int g);
  int SyncGroupSlots() const { return int(syncGroups_.size()); }
  void SetDebugSyncGroup(int g) { debugSyncGroup_ = g; }
  int DebugSyncGroup() const { return debugSyncGroup_; }
  // The sync-group overlay of the selected group (audio_debug.cpp).
  void SyncGroupDebugDraw();

 private:
  OggStreamManager* Manager(int source, int* channel);
  void PauseOrResume(int source, bool pause);
  OggStreamManager* managers_[kOggManagerCount] = {};
  int managerCount_ = 0;
  int channelCount_ = 0;  // per manager
  int sourceCount_ = 0;
  std::vector<OggSyncGroup*> syncGroups_;
  int debugSyncGroup_ = -1;
};
COggAudio& OggAudio();

// The path a file-streamed sound plays from, looked up by the save-area read rules the first
// time; false when the file is not there.
bool Audio_ResolveStreamPath(AudioSound* sound);
// Reads rate, channels, total samples and length from the sound's stream header.
void Audio_ReadStreamInfo(AudioSound* sound);
// Streams made from a file name at run time (ids 300000 + slot).
int Audio_CreateStream(const char* fileName);
int Audio_DestroyStream(int id);
