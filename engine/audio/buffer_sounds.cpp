// Buffer sounds, play queues and recording over OpenAL: the sound tables of the audio engine,
// OpenAL buffers filled from byte buffers, queued on one source, and OpenAL Soft's own capture.
#include "engine/audio/buffer_sounds.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_emitter.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/console.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/data/buffer.h"

namespace {

// Turns script byte buffers into OpenAL buffers and captured samples into new byte buffers. A
// buffer sound is one filled OpenAL buffer held in the engine's bufferSounds table; a play queue
// is a record of format, rate and channels whose buffer sounds are queued on the source of a
// single voice. Audio_UpdatePlayQueues collects the buffers that the source has finished with,
// frees their sounds and posts an event for each. Recording keeps its own state:
// Audio_GetRecorderCount must list the devices before Audio_StartRecording can open one, and
// Audio_DeliverRecordings then copies out what has gathered. Slots are emptied rather than erased,
// so the ids of the others stay valid.
constexpr int kAsyncAudioRecording = 73;
constexpr int kAsyncAudioPlayback = 74;
constexpr int kSlotGrowth = 16;
constexpr int kQueuePriority = 10;

// One open capture device. The handle is a raw pointer with no destructor to close it, so
// Audio_StopRecording or BufferSounds_Reset must close it before the record goes.
struct AudioRecorder {
  int sampleRate = kRecordingRate;
  int format = AL_FORMAT_MONO16;
  std::string deviceName;
  bool recording = false;
  ALCdevice* device = nullptr;
};

// Module state: the recorders (slot = recorder index) and the capture devices last listed.
struct RecordingState {
  // An entry may be null: a stopped recorder leaves its slot free for the next start.
  std::vector<std::unique_ptr<AudioRecorder>> recorders;
  // Device indexes passed to the functions below are positions in this list, so they mean what the
  // last Audio_GetRecorderCount found.
  std::vector<std::string> devices;
};
RecordingState g_recording;

// kAudio3D falls through to the mono formats, since OpenAL positions only mono buffers in space.
// Any format other than kAudioFormatU8 is taken as 16-bit, so callers check with ValidFormat
// first.
ALenum AlFormat(int format, int channels) {
  const bool stereo = channels == kAudioStereo;
  if (format == kAudioFormatU8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
  return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

bool ValidChannels(int channels) { return channels == kAudioMono || channels == kAudioStereo || channels == kAudio3D; }
bool ValidFormat(int format) { return format == kAudioFormatU8 || format == kAudioFormatS16; }
// Out-of-range rates are adjusted rather than refused: 96000 becomes 48000 and 0 becomes 1000.
int ClampRate(int rate) { return std::clamp(rate, 1000, 48000); }

// The first empty slot of a sound table, growing it by `growth` when there is none.
size_t FreeSlot(std::vector<std::unique_ptr<AudioSound>>& table, int growth) {
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i]) return i;
  // The new entries are null and the first of them is returned: a full table of 16 with a growth
  // of 16 becomes 32 long and gives slot 16. The growth must be at least 1, or the returned slot
  // would lie outside the table.
  const size_t first = table.size();
  table.resize(first + size_t(growth));
  return first;
}

// The sound at id's slot of a table whose ids start at base; null when out of range or empty.
AudioSound* Slot(std::vector<std::unique_ptr<AudioSound>>& table, int id, int base) {
  // Subtracts in 64 bits so that a very negative id from a script cannot overflow. An id of -1, as
  // a failed creation returns, gives a negative slot and so null.
  const int64_t slot = int64_t(id) - base;
  return slot >= 0 && slot < int64_t(table.size()) ? table[size_t(slot)].get() : nullptr;
}

// Each map entry is a key, a number and a string pointer, which is null here because the values
// are all numbers.
void PostPlayback(int queueId, int bufferId, bool shutdown) {
  const int map = DataService().CreateDsMap(3, "queue_id", double(queueId), nullptr, "buffer_id", double(bufferId),
                                            nullptr, "queue_shutdown", shutdown ? 1.0 : 0.0, nullptr);
  OnlineService().AsyncEvent_PostMap(map, kAsyncAudioPlayback);
}

// Unqueues the source's processed buffers, freeing each one's buffer sound and reporting it.
void CollectProcessed(AudioVoice* voice, int queueId, bool shutdown) {
  const ALuint source = Audio_SourceOf(voice);
  if (source == 0) return;
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  std::vector<std::unique_ptr<AudioSound>>& sounds = Audio().bufferSounds;
  // The count was read once, so buffers that finish during the loop wait for the next collection.
  for (ALint i = 0; i < processed; ++i) {
    ALuint buffer = 0;
    // Unqueuing comes before freeing because OpenAL refuses to delete a buffer that is still
    // attached to a source.
    alSourceUnqueueBuffers(source, 1, &buffer);
    int bufferId = -1;
    // OpenAL hands back only its own buffer name, so the table is searched for the sound that owns
    // it. If none does, bufferId stays -1.
    for (size_t slot = 0; slot < sounds.size(); ++slot)
      if (sounds[slot] && sounds[slot]->alBuffer == int(buffer)) {
        // Read before the free, which destroys the record. This is the script's byte buffer id,
        // not the buffer sound's id.
        bufferId = sounds[slot]->byteBuffer;
        Audio_FreeBufferSound(kAudioBufferSoundBase + int(slot));
        break;
      }
    // Only voices whose sound id lies in the play queue range post the event; for others the
    // buffers are just collected.
    if (voice->soundId >= kAudioQueueBase && voice->soundId < kAudioStreamBase)
      PostPlayback(queueId, bufferId, shutdown);
  }
}

}  // namespace

// Copies a stretch of a byte buffer into a new OpenAL buffer and returns its sound id, or -1.
// Every refusal returns before a slot, an OpenAL name or a use count is taken, so a refused call
// has nothing to undo.
int Audio_CreateBufferSound(int bufferId, int format, int sampleRate, int offset, int length, int channels) {
  if (!ValidFormat(format)) {
    ReportError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  IBuffer* buffer = GetBufferById(bufferId);
  if (!buffer) {
    RunnerConsole.Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
    return -1;
  }
  if (buffer->UsedSize() == 0) {
    RunnerConsole.Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
    return -1;
  }
  sampleRate = ClampRate(sampleRate);
  if (!ValidChannels(channels)) {
    ReportError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
    return -1;
  }
  if (offset < 0) offset = 0;
  // In 64 bits: offset and length come from script code.
  const int64_t used = std::min(buffer->UsedSize(), buffer->size);
  // With 1000 bytes used, offset 200 and length 900 reach 1100 and are refused, while length 800
  // just fits.
  if (length < 0 || int64_t(offset) + length > used) {
    RunnerConsole.Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                         offset, length);
    return -1;
  }
  // A length of 0 means the rest of the buffer: with 1000 bytes used and offset 200, that is 800
  // bytes. An offset exactly at the end leaves 0 and is refused by the next line, as is a size
  // that would not fit OpenAL's 32-bit count.
  const int64_t bytes = length == 0 ? used - offset : length;
  if (bytes <= 0 || bytes > INT32_MAX) return -1;

  std::vector<std::unique_ptr<AudioSound>>& table = Audio().bufferSounds;
  const size_t slot = FreeSlot(table, kSlotGrowth);
  auto sound = std::make_unique<AudioSound>();
  ALuint alBuffer = 0;
  alGenBuffers(1, &alBuffer);
  Audio_CheckError("Audio_CreateBufferSound(1)");
  alBufferData(alBuffer, AlFormat(format, channels), buffer->data + offset, ALsizei(bytes), sampleRate);
  Audio_CheckError("Audio_CreateBufferSound(2)");
  sound->alBuffer = int(alBuffer);
  sound->channels = channels == kAudioStereo ? 2 : 1;
  sound->sampleRate = sampleRate;
  const int bytesPerSample = format == kAudioFormatU8 ? 1 : 2;
  // Length in seconds: 176400 bytes of 16-bit stereo at 44100 are 176400 / 4 / 44100 = 1 second.
  // The product below cannot be zero, because the rate is at least 1000.
  sound->length = float(double(bytes) / double(bytesPerSample * sound->channels) / double(sampleRate));
  sound->byteBuffer = bufferId;
  // Marks the byte buffer as in use until Audio_FreeBufferSound takes the count back down.
  ++buffer->inUseCount;
  table[slot] = std::move(sound);
  return kAudioBufferSoundBase + int(slot);
}

// Returns 1 when a sound was freed and 0 for an unknown id, so a second free of the same id does
// nothing.
int Audio_FreeBufferSound(int id) {
  std::vector<std::unique_ptr<AudioSound>>& table = Audio().bufferSounds;
  AudioSound* sound = Slot(table, id, kAudioBufferSoundBase);
  if (!sound) return 0;
  // Voices playing the sound are stopped first so that their sources let go of the OpenAL buffer
  // before it is deleted. A queue's voice carries the queue's id instead, so freeing one of its
  // buffers does not stop it.
  for (auto& voice : Audio().voices)
    if (voice->active && voice->soundId == id) Audio_StopVoice(voice.get(), true);
  // The byte buffer is looked up again by id because it may have been deleted since the sound was
  // made.
  if (IBuffer* buffer = GetBufferById(sound->byteBuffer))
    if (buffer->inUseCount > 0) --buffer->inUseCount;
  if (sound->alBuffer > 0) {
    ALuint name = ALuint(sound->alBuffer);
    alDeleteBuffers(1, &name);
  }
  table[size_t(id - kAudioBufferSoundBase)].reset();
  return 1;
}

// Makes only the record; no voice or source is taken until the first buffer is queued.
int Audio_CreatePlayQueue(int format, int sampleRate, int channels) {
  if (!ValidChannels(channels)) {
    ReportError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
    return -1;
  }
  sampleRate = ClampRate(sampleRate);
  if (!ValidFormat(format)) {
    ReportError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  std::vector<std::unique_ptr<AudioSound>>& table = Audio().playQueues;
  const size_t slot = FreeSlot(table, 1);
  auto queue = std::make_unique<AudioSound>();
  queue->sampleRate = sampleRate;
  queue->queueFormat = format;
  // The requested layout is kept here for creating the buffer sounds later; the record's own
  // channels field is fixed at 1, as the queue has no samples itself.
  queue->queueChannels = channels;
  queue->isPlayQueue = true;
  queue->alBuffer = 0;
  queue->channels = 1;
  queue->length = 0;
  table[slot] = std::move(queue);
  const int id = kAudioQueueBase + int(slot);
  RunnerConsole.Output("create queue %d\n", id);
  return id;
}

int Audio_QueueBufferSound(int queueId, int bufferId, int offset, int length) {
  if (Audio_NoAudio() || !Audio_IsActive()) return -1;
  AudioSound* queue = Slot(Audio().playQueues, queueId, kAudioQueueBase);
  if (!queue) {
    RunnerConsole.Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
    return -1;
  }
  // The queue's own format, rate and layout are used each time, because OpenAL requires all
  // buffers queued on one source to share a format.
  const int soundId =
      Audio_CreateBufferSound(bufferId, queue->queueFormat, queue->sampleRate, offset, length, queue->queueChannels);
  // A failed creation gives -1, which Slot turns into null, so one test covers both.
  AudioSound* sound = Slot(Audio().bufferSounds, soundId, kAudioBufferSoundBase);
  if (!sound) {
    RunnerConsole.Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
    return -1;
  }
  // The first buffer takes a voice and sets up its source; later ones find that voice and join the
  // end of its queue.
  AudioVoice* voice = Audio_FindQueueVoice(queueId);
  if (!voice) {
    voice = Audio_AllocVoice(queueId, kQueuePriority);
    if (!voice) return -1;
    Audio_BindVoice(voice, queueId, 0, kQueuePriority);
    voice->active = true;
    voice->listenerMask = AudioEmitters().listenerMask;
    const ALuint source = Audio_SourceOf(voice);
    alSourcef(source, AL_MAX_DISTANCE, kAudioNonPositionalMaxDistance);
    alSourcef(source, AL_GAIN, queue->gain);
    alSourcef(source, AL_PITCH, queue->pitch);
    // Relative to the listener and placed at the origin, the source is heard the same wherever the
    // listener moves.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
  }
  const ALuint source = Audio_SourceOf(voice);
  if (sound->alBuffer > 0 && source != 0) {
    ALuint buffer = ALuint(sound->alBuffer);
    alSourceQueueBuffers(source, 1, &buffer);
    if (alGetError() != AL_NO_ERROR) RunnerConsole.Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
    // A looping source never counts its buffers as processed, so CollectProcessed would find
    // nothing to free or report.
    alSourcei(source, AL_LOOPING, AL_FALSE);
  }
  if (alGetError() != AL_NO_ERROR) RunnerConsole.Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
  // The voice's id, which stays the same for further buffers while that voice lives; the buffer
  // sound's id is not returned.
  return voice->voiceId;
}

void Audio_UpdatePlayQueue(AudioVoice* voice, int queueId, bool shutdown) {
  if (!voice) return;
  CollectProcessed(voice, queueId, shutdown);
}

void Audio_UpdatePlayQueues() {
  for (auto& voice : Audio().voices)
    if (voice->active && voice->soundId >= kAudioQueueBase && voice->soundId < kAudioStreamBase)
      Audio_UpdatePlayQueue(voice.get(), voice->soundId, false);
}

// Ends a queue early: each buffer still queued is reported with queue_shutdown 1 and its sound
// freed, then the voice and the record go.
int Audio_FreePlayQueue(int queueId) {
  AudioSound* queue = Slot(Audio().playQueues, queueId, kAudioQueueBase);
  if (!queue) return 0;
  if (AudioVoice* voice = Audio_FindQueueVoice(queueId)) {
    const ALuint source = Audio_SourceOf(voice);
    if (source != 0) {
      // Playing and stopping marks every queued buffer processed.
      alSourcePlay(source);
      // Stopping a source that has not yet played has no effect in OpenAL, which is why it is
      // started first.
      alSourceStop(source);
    }
    // Must come before the voice is stopped, since collecting reads the voice's source and sound
    // id.
    CollectProcessed(voice, queueId, true);
    Audio_StopVoice(voice, true);
  }
  Audio().playQueues[size_t(queueId - kAudioQueueBase)].reset();
  return 1;
}

// Recording --------------------------------------------------------------------------------------

int Audio_GetRecorderCount() {
  g_recording.devices.clear();
  // OpenAL returns the names back to back, each ended by a zero byte, with an empty name closing
  // the list. For "Mic" and "Line" the pointer moves on by 4, then by 5, and stops there.
  const ALCchar* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  while (names && *names) {
    g_recording.devices.emplace_back(names);
    names += std::strlen(names) + 1;
  }
  return int(g_recording.devices.size());
}

// Describes a device from the last listing in a new map and returns the map's id. Before any
// listing the count is 0, so each index gives -1.
int Audio_GetRecorderInfo(int i) {
  const int count = int(g_recording.devices.size());
  if (i < 0 || i > count) {
    RunnerConsole.Output("audio_get_recorder_info: device %d not available\n", i);
    return -1;
  }
  if (i == count) {
    RunnerConsole.Output("audio_get_recorder_info: device %d no longer attached\n", i);
    return -1;
  }
  const int map = DataService().CreateDsMap(0);
  DataService().DsMapAddString(map, "name", g_recording.devices[size_t(i)].c_str());
  DataService().DsMapAddReal(map, "index", i);
  DataService().DsMapAddReal(map, "data_format", kAudioFormatS16);
  DataService().DsMapAddReal(map, "sample_rate", kRecordingRate);
  DataService().DsMapAddReal(map, "channels", kAudioMono);
  return map;
}

int Audio_StartRecording(int i) {
  const int count = int(g_recording.devices.size());
  if (i < 0 || i > count) {
    RunnerConsole.Output("audio_start_recording: device %d out of range\n", i);
    return -1;
  }
  if (i == count) {
    RunnerConsole.Output("audio_start_recording: device %d not available\n", i);
    return -1;
  }
  const std::string& name = g_recording.devices[size_t(i)];
  std::vector<std::unique_ptr<AudioRecorder>>& recorders = g_recording.recorders;
  int slot = -1;
  // Matched by name, not index, because a new listing may put the same device at another position.
  for (size_t r = 0; r < recorders.size(); ++r)
    if (recorders[r] && recorders[r]->deviceName == name) slot = int(r);
  if (slot >= 0 && recorders[size_t(slot)]->recording) {
    RunnerConsole.Output("audio_start_recording: device %d already recording\n", i);
    return -1;
  }
  if (slot < 0) {
    for (size_t r = 0; r < recorders.size() && slot < 0; ++r)
      if (!recorders[r]) slot = int(r);
    if (slot < 0) {
      slot = int(recorders.size());
      recorders.emplace_back();
    }
    // The capture buffer holds 32000 samples at 16000 a second, so 2 seconds may gather between
    // deliveries.
    ALCdevice* device = alcCaptureOpenDevice(name.c_str(), kRecordingRate, AL_FORMAT_MONO16, kRecordingBufferSamples);
    Audio_CheckError("alcCaptureOpenDevice");
    if (!device) {
      // The slot is left null rather than removed, ready for the next attempt.
      recorders[size_t(slot)].reset();
      RunnerConsole.Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
      return -1;
    }
    // The record is made only once the device is open, so a filled slot has a device handle.
    auto recorder = std::make_unique<AudioRecorder>();
    recorder->deviceName = name;
    recorder->device = device;
    recorders[size_t(slot)] = std::move(recorder);
  }
  AudioRecorder* recorder = recorders[size_t(slot)].get();
  alcCaptureStart(recorder->device);
  Audio_CheckError("alcCaptureStart");
  recorder->recording = true;
  // The recorder's slot, not the device index: this is what Audio_StopRecording takes and what the
  // event reports as channel_index.
  return slot;
}

int Audio_StopRecording(int r) {
  std::vector<std::unique_ptr<AudioRecorder>>& recorders = g_recording.recorders;
  if (r < 0 || size_t(r) >= recorders.size() || !recorders[size_t(r)] || !recorders[size_t(r)]->recording) {
    RunnerConsole.Output("audio_stop_recording : recorder %d is not currently recording\n", r);
    return -1;
  }
  AudioRecorder* recorder = recorders[size_t(r)].get();
  // Samples gathered since the last delivery are not read out here, so they are lost when the
  // device closes.
  alcCaptureStop(recorder->device);
  alcCaptureCloseDevice(recorder->device);
  recorders[size_t(r)].reset();
  return 0;
}

void Audio_DeliverRecordings() {
  std::vector<std::unique_ptr<AudioRecorder>>& recorders = g_recording.recorders;
  for (size_t r = 0; r < recorders.size(); ++r) {
    AudioRecorder* recorder = recorders[r].get();
    if (!recorder || !recorder->recording) continue;
    ALCint waiting = 0;
    alcGetIntegerv(recorder->device, ALC_CAPTURE_SAMPLES, 1, &waiting);
    // Small amounts wait for a later tick: at 16000 a second, 1600 samples are exactly 0.1 and
    // stay, while 1601 are delivered.
    if (double(waiting) / double(recorder->sampleRate) <= 0.1) continue;
    // Never more than the capture buffer holds, whatever the device reports.
    const int n = std::min<int>(waiting, kRecordingBufferSamples);
    // Two bytes for each 16-bit mono sample, so 1601 samples take 3202 bytes.
    const int32_t id = CreateBuffer(int64_t(n) * 2, 3, 0);
    IBuffer* buffer = GetBufferById(id);
    // The samples have not been read yet, so they stay in the device for the next call to try
    // again.
    if (!buffer) continue;
    alcCaptureSamples(recorder->device, buffer->data, n);
    // The samples are written straight into the data, so the used size must be set by hand; with
    // 0, Audio_CreateBufferSound would refuse the buffer as empty.
    buffer->SetUsedSize(std::min<int64_t>(int64_t(n) * 2, buffer->size));
    const int map = DataService().CreateDsMap(3, "buffer_id", double(id), nullptr, "channel_index", double(r), nullptr,
                                              "data_len", double(n) * 2, nullptr);
    OnlineService().AsyncEvent_PostMap(map, kAsyncAudioRecording);
  }
}

void BufferSounds_Reset() {
  for (auto& recorder : g_recording.recorders)
    if (recorder && recorder->device) {
      if (recorder->recording) alcCaptureStop(recorder->device);
      alcCaptureCloseDevice(recorder->device);
    }
  // Drops the records and the device list together, so the loop above must already have closed
  // each handle.
  g_recording = RecordingState{};
}
