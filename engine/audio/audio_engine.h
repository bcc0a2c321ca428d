// The audio engine: one table of sounds (assets, buffer sounds, play queues, streams) in one id
// space, a fixed pool of OpenAL sources with one voice per busy source, play requests under a
// priority rule, fades, stops, pauses, pitch, lengths, track positions and the per-frame tick.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AudioEmitter;
struct SoundHardware;

// The id space shared by sounds and voices.
constexpr int kAudioBufferSoundBase = 100000;
constexpr int kAudioQueueBase = 200000;
constexpr int kAudioStreamBase = 300000;
constexpr int kAudioVoiceBase = 400000;
constexpr int kAudioFirstVoiceId = 400001;
constexpr int kAudioDefaultVoiceLimit = 127;
constexpr float kAudioNonPositionalMaxDistance = 100000;
// The priority a soft stop gives a voice, so that it is the first to be stolen.
constexpr float kAudioSoftStopPriority = -1000000000.0f;

// One sound of any kind.
struct AudioSound {
  std::optional<std::string> fileName;
  float gain = 1;
  float pitch = 1;
  // The sound's audio data entry: its bytes (a WAV or an Ogg file image), checked against the
  // file that holds them when bound; null until bound.
  const uint8_t* audioData = nullptr;
  uint32_t audioDataSize = 0;
  int sourceBuffer = -1;
  int audioIndex = 0;
  int alBuffer = -1;  // -1 fresh; 0 none; else the OpenAL buffer holding the whole sound
  float gainStep = 0;
  int gainFramesLeft = 0;
  bool streamedFromFile = false;
  bool compressed = false;
  bool decompressOnLoad = false;
  const uint8_t* compressedData = nullptr;
  uint32_t compressedSize = 0;
  std::string resolvedPath;  // empty: not resolved
  float length = -1;
  int sampleRate = 0;
  int channels = 1;
  int64_t totalSamples = 0;
  float startPosition = 0;
  int group = 0;
  bool isPlayQueue = false;
  // Buffer sounds: the byte buffer their samples came from. Play queues: the sample format and
  // channel layout of what they queue.
  int byteBuffer = -1;
  int queueFormat = 0;
  int queueChannels = 0;

  bool Streamed() const { return streamedFromFile || compressed; }
};

// One playing instance, bound to the OpenAL source of its position in the voice list.
struct AudioVoice {
  bool loop = false;
  bool active = false;
  int stopCountdown = 0;  // 1 soft stop asked; 2 hard stop issued; back to 0 a frame later
  bool streamed = false;
  bool stopPending = false;
  int sourceIndex = -1;
  int voiceId = 0;
  int soundId = 0;
  float priority = 1;
  float pitch = 1;
  float gain = 1;
  float gainStep = 0;
  int gainFramesLeft = 0;
  int syncGroup = -1;
  int listenerMask = 1;
  AudioEmitter* emitter = nullptr;
};

// Module state.
struct AudioEngine {
  bool active = false;
  std::vector<unsigned> sources;  // OpenAL source names; the channel count is their number
  int voiceLimit = kAudioDefaultVoiceLimit;
  std::vector<std::unique_ptr<AudioVoice>> voices;
  std::vector<std::unique_ptr<AudioSound>> assets;  // a slot may be empty
  std::vector<std::optional<std::string>> assetNames;
  std::vector<std::unique_ptr<AudioSound>> bufferSounds;
  std::vector<std::unique_ptr<AudioSound>> playQueues;
  std::vector<std::unique_ptr<AudioSound>> streams;
  int nextVoiceId = kAudioFirstVoiceId;

  int ChannelCount() const { return static_cast<int>(sources.size()); }
};
AudioEngine& Audio();
// Forgets every table without calling OpenAL (tests; the engine must be shut down first).
void Audio_Reset();

// "-noaudio" was given.
bool Audio_NoAudio();
// The engine runs: selected by the game's options, not switched off, and a device is open.
bool Audio_IsActive();

// Start-up and shutdown --------------------------------------------------------------------------
void Audio_Init(SoundHardware* hardware);
void Audio_CreateSources(int n);
void Audio_Shutdown();
void Audio_Tick();
void Audio_SetChannelCount(int n);

// Play: a voice id, -1 when nothing could play, 0 for an unknown sound (see each).
int Audio_PlaySimpleSound(int sound, float priority, double loop);
int Audio_PlaySoundAt(int sound, float x, float y, float z, float falloffReference, float falloffMaximum,
                      float falloffFactor, double loop, float priority);
int Audio_PlaySound(int emitter, int sound, double loop, float priority);

// Control by sound id or voice id.
void Audio_StopSound(int id);
void Audio_StopAll(bool hard);
void Audio_StopVoice(AudioVoice* voice, bool hard);
void Audio_PauseSound(int id);
void Audio_ResumeSound(int id);
void Audio_PauseAll();
void Audio_ResumeAll();
void Audio_SoundGain(int id, float gain, int milliseconds);
void Audio_SoundPitch(int id, float pitch);
void Audio_SetTrackPos(int id, float seconds);
float Audio_GetTrackPos(int id);
float Audio_SoundLength(int id);

// Queries.
bool Audio_Exists(int id);
bool Audio_IsPlaying(int id);
bool Audio_IsPaused(int id);
int Audio_GetType(int id);
float Audio_GetGain(int id);
float Audio_GetPitch(int id);
const char* Audio_GetName(int id);
int Audio_FindByName(const char* name);
int Audio_GetAssetCount();
const char* Audio_GetAssetName(int index);

// Used by the other parts of the engine.
AudioSound* Audio_FindSound(int id);
AudioVoice* Audio_FindVoice(int id);
AudioVoice* Audio_FindQueueVoice(int queueId);
AudioVoice* Audio_AllocVoice(int soundId, float priority);
bool Audio_StartVoice(AudioSound* sound, AudioVoice* voice);
void Audio_ReleaseVoice(AudioVoice* voice);
void Audio_PrepareSound(AudioSound* sound, int group);
// True when the voice is active and sounding (streamed, or its source playing or paused).
bool Audio_VoiceIsPlaying(const AudioVoice* voice);
// The OpenAL source a voice plays on (0: none), and a voice given to a sound as its play.
unsigned Audio_SourceOf(const AudioVoice* voice);
void Audio_BindVoice(AudioVoice* voice, int soundId, double loop, float priority);

// The pending OpenAL error (0 when none), logged with the label.
int Audio_CheckError(const char* label);
// Fade frames for a time in milliseconds at the current room's speed (30 without a room).
int Audio_FadeFrames(int milliseconds);
// ALUT's memory reader does not stop at the end of the image it is given: a WAV image goes to it
// only when every chunk ALUT walks to reach the samples lies inside the image.
bool Audio_WaveImageFits(const uint8_t* data, uint32_t size);
// Hard-stops every voice, stops the streams and empties the voice list and the sources.
void Audio_FreeSourcesAndVoices();
