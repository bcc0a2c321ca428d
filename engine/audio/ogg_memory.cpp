// Ogg Vorbis from memory: the decoder's read, seek, close and tell over a sound's bytes, and the
// decode of a whole sound into one OpenAL buffer.
#include "engine/audio/ogg_memory.h"

#include <AL/al.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/audio/audio_engine.h"
#include "engine/core/console.h"

namespace {

OggMemorySource* Source(void* p) { return static_cast<OggMemorySource*>(p); }
// A source with no data pointer counts as holding no bytes whatever its size says, so reads return
// 0 and any seek past position 0 fails.
uint32_t DataSize(const OggMemorySource* s) { return s->data ? s->size : 0; }

// Sounds without a file name log an empty name.
const char* NameOf(const AudioSound* sound) { return sound->fileName ? sound->fileName->c_str() : ""; }

}  // namespace

const ov_callbacks OggMemCallbacks = {OggMemRead, OggMemSeek, OggMemClose, OggMemTell};

// Copies up to size*count bytes from the read position and returns the number of bytes copied; it
// returns 0 at the end of the data or when size is 0.
size_t OggMemRead(void* destination, size_t size, size_t count, void* source) {
  OggMemorySource* s = Source(source);
  const uint32_t dataSize = DataSize(s);
  if (s->readPosition >= dataSize || size == 0) return 0;
  // A product that would wrap is clamped to SIZE_MAX, and the copy is then bounded by the bytes
  // left: with 100 bytes, position 90 and a request of 64, n is 10.
  const size_t wanted = count > SIZE_MAX / size ? SIZE_MAX : size * count;
  const size_t n = std::min(wanted, size_t(dataSize - s->readPosition));
  std::memcpy(destination, s->data + s->readPosition, n);
  s->readPosition += uint32_t(n);
  return n;
}

int OggMemSeek(void* source, ogg_int64_t offset, int whence) {
  OggMemorySource* s = Source(source);
  const uint32_t dataSize = DataSize(s);
  // Only the low 32 bits of the offset are kept, so a negative offset wraps in unsigned
  // arithmetic. SEEK_END with -10 on 100 bytes gives 100 + 0xFFFFFFF6, which wraps to 90.
  const uint32_t low = uint32_t(uint64_t(offset));
  uint32_t position;
  switch (whence) {
    case SEEK_SET: position = low; break;
    case SEEK_CUR: position = s->readPosition + low; break;
    case SEEK_END: position = dataSize + low; break;
    default: return -1;
  }
  // A position past the end leaves the reader at the end and reports failure to the decoder.
  if (position > dataSize) {
    s->readPosition = dataSize;
    return -1;
  }
  s->readPosition = position;
  return 0;
}

// Closing frees nothing; the bytes stay with the sound.
int OggMemClose(void*) { return 0; }

long OggMemTell(void* source) { return long(Source(source)->readPosition); }

unsigned DecompressOgg(const AudioSound* sound) {
  if (!sound || !sound->compressedData || sound->compressedSize == 0) return 0;
  RunnerConsole.Output("Decoding ogg %s ...\n", NameOf(sound));
  OggMemorySource source{sound->compressedData, sound->compressedSize, 0};
  OggVorbis_File file;
  const int opened = ov_open_callbacks(&source, &file, nullptr, 0, OggMemCallbacks);
  if (opened != 0) {
    RunnerConsole.Output("Error %d opening ogg stream for %s\n", opened, NameOf(sound));
    return 0;
  }
  const vorbis_info* info = ov_info(&file, -1);
  const int channels = info ? info->channels : 0;
  const long rate = info ? info->rate : 0;
  const ALenum format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  const int64_t frameBytes = channels == 1 ? 2 : 4;
  const ogg_int64_t total = ov_pcm_total(&file, -1);
  // A damaged header can claim a negative total or one no OpenAL buffer can hold.
  const int64_t expected = total >= 0 && total <= INT_MAX / frameBytes ? total * frameBytes : -1;
  // At least one byte is allocated so that a stream with zero samples still gets a non-null block.
  // A stereo total of 44100 samples gives 176400 bytes.
  char* block = expected >= 0 ? static_cast<char*>(std::malloc(size_t(std::max<int64_t>(expected, 1)))) : nullptr;
  if (!block || rate <= 0 || rate > INT_MAX) {
    RunnerConsole.Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                         static_cast<long long>(expected >= 0 ? expected : int64_t(total) * frameBytes), NameOf(sound));
    std::free(block);
    ov_clear(&file);
    return 0;
  }
  int64_t decoded = 0;
  // ov_read may return fewer bytes than asked, so it is called until the block is full; 0 means
  // end of stream and a negative value an error, and both end the loop early.
  while (decoded < expected) {
    int bitstream = 0;
    const long n = ov_read(&file, block + decoded, int(expected - decoded), &bitstream);
    if (n < 1) {
      if (n < 0) RunnerConsole.Output("ov_read error: %d\n", int(n));
      break;
    }
    decoded += n;
  }
  // A short decode is only logged; the buffer is made from the bytes that were decoded.
  if (decoded != expected)
    RunnerConsole.Output("Ogg unexpected decompressed size: %d (expected: %d)\n", int(decoded), int(expected));
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, format, block, ALsizei(decoded), ALsizei(rate));
  Audio_CheckError("DecompressOgg: alBufferData");
  std::free(block);
  ov_clear(&file);
  return buffer;
}
