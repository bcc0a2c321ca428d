// Raw samples traded with the game through byte buffers: buffer sounds (a stretch of a buffer as
// a playable sound, 100000 + slot), play queues (buffer sounds queued on one voice, 200000 + slot,
// each finished buffer reported as event 74) and recording (captured samples handed over in new
// buffers as event 73). The tick collects finished queue buffers and delivers recordings.
#pragma once

#include <cstdint>

struct AudioVoice;

// Sample formats (byte-buffer types) and channel layouts.
constexpr int kAudioFormatU8 = 1;
constexpr int kAudioFormatS16 = 4;
constexpr int kAudioMono = 0, kAudioStereo = 1, kAudio3D = 2;
// Recording: one format and rate, and the capture buffer's size in samples.
constexpr int kRecordingRate = 16000;
constexpr int kRecordingBufferSamples = 32000;

int Audio_CreateBufferSound(int bufferId, int format, int sampleRate, int offset, int length, int channels);
int Audio_FreeBufferSound(int id);
int Audio_CreatePlayQueue(int format, int sampleRate, int channels);
int Audio_QueueBufferSound(int queueId, int bufferId, int offset, int length);
int Audio_FreePlayQueue(int queueId);
// The queue's finished buffers: each freed and reported (event 74, shutdown 1 or 0).
void Audio_UpdatePlayQueue(AudioVoice* voice, int queueId, bool shutdown);
// Every playing queue's collection (the tick).
void Audio_UpdatePlayQueues();

int Audio_GetRecorderCount();
int Audio_GetRecorderInfo(int device);
int Audio_StartRecording(int device);
int Audio_StopRecording(int recorder);
// Hands every recorder's samples of more than a tenth of a second to the game (the tick).
void Audio_DeliverRecordings();

// Closes the recorders and forgets the device list (shutdown, tests).
void BufferSounds_Reset();
