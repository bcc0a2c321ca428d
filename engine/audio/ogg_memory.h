// Ogg Vorbis read from memory: the four callbacks through which the decoder reads a sound's
// compressed bytes, and the whole-sound decode into one OpenAL buffer.
#pragma once

#include <tremor/ivorbisfile.h>

#include <cstdint>

struct AudioSound;

// What the memory callbacks read: a copy of the current sound's compressed data pointer and size
// (the decode threads never follow the sound record itself), and the read position.
struct OggMemorySource {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t readPosition = 0;
};

size_t OggMemRead(void* destination, size_t size, size_t count, void* source);
int OggMemSeek(void* source, ogg_int64_t offset, int whence);
int OggMemClose(void* source);
long OggMemTell(void* source);
// The four callbacks in the order the decoder takes them.
extern const ov_callbacks OggMemCallbacks;

// Decodes the sound's whole compressed data into a new OpenAL buffer; 0 when nothing was made.
unsigned DecompressOgg(const AudioSound* sound);
