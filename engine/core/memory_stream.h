// The engine's growable byte stream: little-endian reads and writes, hexadecimal text forms,
// whole-file loading and inflating of length-prefixed zlib blocks.
#pragma once

#include <cstdint>
#include <memory>

class MemoryStream {
 public:
  // A stream of size bytes, all zero (no buffer for size 0 or less).
  explicit MemoryStream(int32_t size = 0);
  ~MemoryStream();
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  void SetPosition(int32_t position) { position_ = position; }
  int64_t GetPosition() const { return position_; }
  // Bytes the buffer holds; after writes this is the capacity, beyond the written bytes.
  int64_t GetSize() const { return size_; }
  uint8_t* GetBuffer() const { return buffer_; }
  // True while the buffer is borrowed from another stream.
  bool IsShared() const { return shared_; }

  // Copies up to n bytes from the position and advances past them; 0 when nothing remains.
  int32_t ReadBytes(void* destination, int32_t n);
  int32_t Read(void* destination, int32_t n) { return ReadBytes(destination, n); }
  // Origin 0 start, 1 current position, 2 end; any other origin leaves the position.
  int64_t Seek(int32_t offset, int16_t origin);
  // Writes n bytes at the position, growing to twice the size (or just enough); the count
  // written, 0 when nothing could be written.
  int32_t WriteBytes(const void* source, int32_t n);
  void WriteInteger(int32_t value);
  void WriteReal(double value);
  // A 32-bit byte length, then the bytes without terminator (null counts as empty).
  void WriteString(const char* text);
  // 0 (and the position kept) when the whole field is not there.
  int32_t ReadInteger();
  double ReadReal();
  // A 32-bit length and that many bytes as a new memory-manager text, or null for length 0.
  char* ReadString();
  // The bytes before the position as upper-case hex in a new memory-manager text (null when the
  // position is 0 or less); returns the number of bytes converted.
  int32_t ConvertToHex(char** out);
  // Replaces the content with the bytes of a hex text of either case; position 0.
  void ConvertFromHex(const char* text);
  // Takes n bytes from the source's position: shared (no copy) or appended at this position.
  // n = 0 appends the source's whole content.
  int64_t CopyFrom(MemoryStream& source, int64_t n, bool share);
  // Replaces the content with the named file (save area first, then the program's side) from
  // byte skip on; an empty stream when it cannot be read. The position is kept.
  void LoadFromFile(const char* name, int32_t skip = 0);
  // Releases an owned buffer (size 0, the position kept); a shared stream is left as it is.
  void FreeBuffer();
  // Unscrambles n bytes from start (n <= 0: up to the end) with the tables of the seed.
  void Descramble(uint32_t seed, int32_t start, int32_t n);
  // Inflates the length-prefixed zlib block at the position into a new stream at position 0;
  // null when the block is missing, truncated or corrupt.
  std::unique_ptr<MemoryStream> ZDecompressStream();

 private:
  // Lets go of the buffer, freeing it when owned: size 0, not shared.
  void Release();
  // Makes the buffer hold newSize bytes, keeping the content and clearing what is new.
  bool Resize(int64_t newSize);
  // Grows by the write rule when fewer than n bytes remain after the position.
  bool EnsureRoom(int32_t n);

  bool shared_ = false;
  int64_t size_ = 0;
  int64_t position_ = 0;
  uint8_t* buffer_ = nullptr;
};

// Inflates the zlib stream at the source's position into the destination; the zlib status
// (0 at the end of the compressed stream, negative on failure).
int ZInflateStream(MemoryStream& source, MemoryStream& destination);

// The byte permutation of a scramble seed and its inverse.
void Scramble_BuildTables(uint32_t seed, uint8_t forward[256], uint8_t inverse[256]);
