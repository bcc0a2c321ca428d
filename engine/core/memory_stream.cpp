// Growable byte streams over memory-manager blocks, with the zlib inflater of compressed blocks.
#include "engine/core/memory_stream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/core/seams/platform_services.h"

static_assert(sizeof(MemoryStream) == 32, "shared flag, 64-bit size, 64-bit position, buffer");

namespace {

constexpr int32_t kInflateChunk = 16384;
constexpr int kScrambleSwaps = 10000;
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Works for both cases of a hex digit; other characters give a value but never read outside.
uint8_t HexValue(char c) {
  const auto u = static_cast<uint8_t>(c);
  return static_cast<uint8_t>((u & 0x0F) + ((u & 0x40) ? 9 : 0));
}

// Sizes and positions behave as 32-bit numbers, wrapping as such.
int64_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

void StoreLittleEndian(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t LoadLittleEndian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

voidpf InflateAlloc(voidpf, uInt items, uInt size) {
  return MEM_ALLOC(static_cast<size_t>(items) * size, true);
}

void InflateFree(voidpf, voidpf address) { MemoryManager::Free(address); }

}  // namespace

MemoryStream::MemoryStream(int32_t size) {
  if (size > 0) {
    buffer_ = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(size), true));
    size_ = size;
  }
}

MemoryStream::~MemoryStream() { Release(); }

void MemoryStream::FreeBuffer() {
  if (!shared_) Release();
}

void MemoryStream::Release() {
  if (!shared_) MemoryManager::Free(buffer_);
  // A borrowed buffer is simply let go, so that the stream can own its next one.
  shared_ = false;
  buffer_ = nullptr;
  size_ = 0;
}

bool MemoryStream::Resize(int64_t newSize) {
  if (newSize < 0 || newSize > INT32_MAX) return false;
  const int64_t oldSize = size_;
  if (shared_ || !buffer_) {
    // A borrowed buffer is never grown in place: the stream takes its own copy first.
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(newSize), true));
    if (buffer_ && block) std::memcpy(block, buffer_, static_cast<size_t>(std::min(oldSize, newSize)));
    buffer_ = block;
    shared_ = false;
  } else {
    buffer_ = static_cast<uint8_t*>(MEM_REALLOC(buffer_, static_cast<size_t>(newSize)));
    // The block may have been large enough already and hold older bytes past the size.
    if (newSize > oldSize) std::memset(buffer_ + oldSize, 0, static_cast<size_t>(newSize - oldSize));
  }
  size_ = newSize;
  return true;
}

bool MemoryStream::EnsureRoom(int32_t n) {
  if (position_ < 0) return false;
  const int64_t needed = position_ + n;
  if (needed <= size_) return true;
  if (needed > INT32_MAX) return false;
  // Doubling stops at the largest size a 32-bit count can hold.
  return Resize(std::min<int64_t>(std::max(2 * size_, needed), INT32_MAX));
}

int32_t MemoryStream::ReadBytes(void* destination, int32_t n) {
  if (!destination || n <= 0 || position_ < 0 || position_ >= size_) return 0;
  const auto count = static_cast<int32_t>(std::min<int64_t>(n, size_ - position_));
  std::memcpy(destination, buffer_ + position_, static_cast<size_t>(count));
  position_ += count;
  return count;
}

int64_t MemoryStream::Seek(int32_t offset, int16_t origin) {
  switch (origin) {
    case 0: position_ = offset; break;
    case 1: position_ = Wrap32(position_ + offset); break;
    case 2: position_ = Wrap32(size_ + offset); break;
    default: break;
  }
  return position_;
}

int32_t MemoryStream::WriteBytes(const void* source, int32_t n) {
  if (!source || n <= 0 || !EnsureRoom(n)) return 0;
  std::memmove(buffer_ + position_, source, static_cast<size_t>(n));
  position_ += n;
  return n;
}

void MemoryStream::WriteInteger(int32_t value) {
  if (!EnsureRoom(4)) return;
  StoreLittleEndian(buffer_ + position_, static_cast<uint32_t>(value), 4);
  position_ += 4;
}

void MemoryStream::WriteReal(double value) {
  if (!EnsureRoom(8)) return;
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  StoreLittleEndian(buffer_ + position_, bits, 8);
  position_ += 8;
}

void MemoryStream::WriteString(const char* text) {
  const size_t length = text ? std::strlen(text) : 0;
  const auto n = static_cast<int32_t>(std::min<size_t>(length, INT32_MAX));
  WriteInteger(n);
  WriteBytes(text, n);
}

int32_t MemoryStream::ReadInteger() {
  // A field cut short by the end of the data fails like one at the end: nothing is read.
  if (position_ < 0 || position_ + 4 > size_) return 0;
  const auto v = static_cast<uint32_t>(LoadLittleEndian(buffer_ + position_, 4));
  position_ += 4;
  return static_cast<int32_t>(v);
}

double MemoryStream::ReadReal() {
  if (position_ < 0 || position_ + 8 > size_) return 0.0;
  const uint64_t bits = LoadLittleEndian(buffer_ + position_, 8);
  position_ += 8;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

char* MemoryStream::ReadString() {
  // A length field cut short by the end counts as 0.
  const int32_t length = ReadInteger();
  if (length <= 0) return nullptr;
  // A length beyond the data cannot be filled anyway; the block is sized to what is there so
  // that a corrupt length never asks for gigabytes.
  const int64_t remaining = position_ >= 0 ? std::max<int64_t>(0, size_ - position_) : 0;
  const auto n = static_cast<int32_t>(std::min<int64_t>(length, remaining));
  auto* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(n) + 1, true));
  ReadBytes(text, n);
  return text;
}

int32_t MemoryStream::ConvertToHex(char** out) {
  if (position_ <= 0) {
    *out = nullptr;
    return static_cast<int32_t>(position_);
  }
  // A position moved past the data converts only the bytes that exist.
  const auto count = static_cast<int32_t>(std::min(position_, size_));
  auto* text = static_cast<char*>(MEM_ALLOC(2 * static_cast<size_t>(count) + 1, false));
  for (int32_t i = 0; i < count; ++i) {
    text[2 * i] = kHexDigits[buffer_[i] >> 4];
    text[2 * i + 1] = kHexDigits[buffer_[i] & 0x0F];
  }
  text[2 * count] = '\0';
  *out = text;
  return count;
}

void MemoryStream::ConvertFromHex(const char* text) {
  if (!text || !*text) return;
  const size_t length = std::strlen(text);
  int64_t count = 0;
  for (size_t i = 0; i + 1 < length; i += 2)
    if (IsHexDigit(text[i]) && IsHexDigit(text[i + 1])) ++count;
  // The content is replaced, so nothing of the old bytes needs keeping.
  size_ = 0;
  if (!Resize(count)) return;
  position_ = 0;
  for (int64_t k = 0; k < count; ++k)
    buffer_[k] = static_cast<uint8_t>(16 * HexValue(text[2 * k]) + HexValue(text[2 * k + 1]));
}

int64_t MemoryStream::CopyFrom(MemoryStream& source, int64_t n, bool share) {
  if (&source == this) return 0;
  const int64_t available = (source.position_ >= 0 && source.position_ < source.size_)
                                ? source.size_ - source.position_
                                : 0;
  if (n != 0 && share) {
    // Never more than the source holds: the view must not reach past its buffer.
    const int64_t m = std::clamp<int64_t>(n, 0, available);
    Release();
    shared_ = true;
    buffer_ = m > 0 ? source.buffer_ + source.position_ : nullptr;
    size_ = m;
    position_ = m;
    source.position_ += m;
    return m;
  }
  if (n != 0) {
    const int64_t m = std::clamp<int64_t>(n, 0, std::min<int64_t>(available, INT32_MAX));
    if (m == 0) return 0;
    const int32_t written = WriteBytes(source.buffer_ + source.position_, static_cast<int32_t>(m));
    source.position_ += m;
    return written;
  }
  source.position_ = 0;
  const int32_t written = WriteBytes(source.buffer_, static_cast<int32_t>(source.size_));
  source.position_ = source.size_;
  return written;
}

void MemoryStream::LoadFromFile(const char* name, int32_t skip) {
  Release();
  if (!name) return;
  PlatformServices& platform = PlatformService();
  int32_t length = 0;
  void* file = nullptr;
  if (platform.LoadSave_SaveFileExists(name)) file = platform.LoadSave_ReadSaveFile(name, &length);
  else if (platform.LoadSave_FileExists(name)) file = platform.LoadSave_ReadBundleFile(name, &length);
  if (!file) return;
  if (skip >= 0 && skip < length) {
    size_ = length - skip;
    buffer_ = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(size_), true));
    std::memcpy(buffer_, static_cast<const uint8_t*>(file) + skip, static_cast<size_t>(size_));
  }
  MemoryManager::Free(file);
}

void MemoryStream::Descramble(uint32_t seed, int32_t start, int32_t n) {
  if (start < 0 || start >= size_) return;
  const int64_t end = n <= 0 ? size_ : std::min<int64_t>(size_, int64_t{start} + n);
  uint8_t forward[256], inverse[256];
  Scramble_BuildTables(seed, forward, inverse);
  for (int64_t i = start; i < end; ++i) buffer_[i] = inverse[buffer_[i]];
}

std::unique_ptr<MemoryStream> MemoryStream::ZDecompressStream() {
  const int32_t length = ReadInteger();
  RunnerConsole.Output("ZDecompressStream %d\n", length);
  if (length <= 0) return nullptr;
  MemoryStream view;
  view.CopyFrom(*this, length, true);
  view.SetPosition(0);
  auto out = std::make_unique<MemoryStream>();
  if (ZInflateStream(view, *out) != Z_OK) return nullptr;
  RunnerConsole.Output("Done ZDecompressStream\n");
  out->SetPosition(0);
  return out;
}

int ZInflateStream(MemoryStream& source, MemoryStream& destination) {
  z_stream zs{};
  zs.zalloc = InflateAlloc;
  zs.zfree = InflateFree;
  int status = inflateInit(&zs);
  if (status != Z_OK) return status;

  auto in = std::make_unique<uint8_t[]>(kInflateChunk);
  auto out = std::make_unique<uint8_t[]>(kInflateChunk);
  int result = Z_DATA_ERROR;  // the source ending before the compressed stream does
  bool finished = false;
  while (!finished) {
    const int32_t got = source.ReadBytes(in.get(), kInflateChunk);
    if (got == 0) break;
    zs.next_in = in.get();
    zs.avail_in = static_cast<uInt>(got);
    do {
      zs.next_out = out.get();
      zs.avail_out = kInflateChunk;
      status = inflate(&zs, Z_NO_FLUSH);
      if (status == Z_NEED_DICT || status == Z_STREAM_ERROR) status = Z_DATA_ERROR;
      if (status == Z_DATA_ERROR || status == Z_MEM_ERROR) {
        result = status;
        finished = true;
        break;
      }
      const auto produced = static_cast<int32_t>(kInflateChunk - zs.avail_out);
      if (produced > 0 && destination.WriteBytes(out.get(), produced) != produced) {
        result = Z_ERRNO;
        finished = true;
        break;
      }
      if (status == Z_STREAM_END) {
        result = Z_OK;
        finished = true;
        break;
      }
    } while (zs.avail_out == 0);
  }
  inflateEnd(&zs);
  return result;
}

void Scramble_BuildTables(uint32_t seed, uint8_t forward[256], uint8_t inverse[256]) {
  for (int i = 0; i < 256; ++i) forward[i] = static_cast<uint8_t>(i);
  // Neighbouring swaps at positions stepping through the table by a seed-derived odd stride.
  const uint32_t step = ((seed % 127u) << 1) + 1u;
  uint32_t at = (seed >> 8) & 0xFFu;
  for (int k = 0; k < kScrambleSwaps; ++k) {
    at = (at + step) & 0xFFu;
    std::swap(forward[at], forward[(at + 1) & 0xFFu]);
  }
  for (int i = 0; i < 256; ++i) inverse[forward[i]] = static_cast<uint8_t>(i);
}
