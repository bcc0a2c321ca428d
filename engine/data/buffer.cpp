// Byte buffers: the typed stream, the range services and the buffer id table.
#include "engine/data/buffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/base64.h"
#include "engine/core/console.h"
#include "engine/core/digest.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/text.h"

namespace {

// Module state: the id table owns the buffers in it; a null slot is free.
std::vector<IBuffer*> g_buffers;

// The stream sets its results many times per access: release only what needs it.
inline void PutReal(Value* out, double v) {
  // The assignment that follows overwrites the value without releasing it, so a string still held
  // in out has to be freed first or its count would leak.
  if (!out->Is(ValueKind::Real) && out->NeedsRelease()) Value_Free(out);
  *out = Value::MakeReal(v);
}

// An encoded item: at most 8 bytes inline, texts by pointer.
struct Encoded {
  uint8_t bytes[8];
  // Points into the text of the value that was encoded and is not owned here, so an item must be
  // used up while that value still holds its text.
  const uint8_t* text = nullptr;
  int32_t length = 0;
  const uint8_t* Bytes() const { return text ? text : bytes; }
};

// Encodes a value by the type table; false for the half float, unknown codes and a text type
// whose value has no text.
bool Encode(int32_t type, const Value* value, Encoded* out) {
  // Number types come out of Buffer_NumberBytes with a size above 0. Whatever gives 0 falls
  // through to the two text types or is refused.
  if (const int32_t n = Buffer_NumberBytes(type)) {
    Buffer_StoreNumber(type, value, out->bytes);
    out->length = n;
    return true;
  }
  if (type != buffer_string && type != buffer_text) return false;
  const char* text = value ? Value_GetStringText(value) : nullptr;
  if (!text) return false;
  out->text = reinterpret_cast<const uint8_t*>(text);
  // A buffer_string carries its closing zero into the buffer and a buffer_text does not: "abc"
  // gives 4 bytes for the first and 3 for the second. An empty buffer_text is therefore a valid
  // item of length 0.
  out->length = static_cast<int32_t>(std::strlen(text)) + (type == buffer_string ? 1 : 0);
  return true;
}

// Converts the bytes of a numeric type into out; false for codes without a number form.
bool Decode(int32_t type, const uint8_t* in, Value* out) {
  // This test must come before the load, since out is left untouched when the result is false.
  // ReadStream and Peek rely on that to keep the 0 they put there first.
  if (Buffer_NumberBytes(type) == 0) return false;
  Buffer_LoadNumber(type, in, out);
  return true;
}

// Copies of the item sizes with the size known to the compiler (no library call per item).
inline void CopyItem(uint8_t* to, const uint8_t* from, int32_t n) {
  switch (n) {
    case 1: *to = *from; break;
    case 2: std::memcpy(to, from, 2); break;
    case 4: std::memcpy(to, from, 4); break;
    case 8: std::memcpy(to, from, 8); break;
    // Texts land here, and so does the size 0 of an unknown type code, which copies nothing.
    default: std::memcpy(to, from, static_cast<size_t>(n)); break;
  }
}

// x reduced into 0 .. n - 1 (n > 0), for negative x too.
int64_t Modulo(int64_t x, int64_t n) {
  // The C++ remainder takes the sign of x: -3 % 8 is -3, which the next line turns into 5.
  const int64_t r = x % n;
  return r < 0 ? r + n : r;
}

// Moves the position by whole laps of the block into 0 .. size - 1, the wrap offset following the
// bytes wrapped round (laps may be negative: each lap back takes size off the wrap offset).
void WrapByLaps(int64_t p, int64_t size, int32_t alignment, int64_t* position, int32_t* wrapOffset) {
  int64_t laps = p / size;
  // Division rounds toward zero, so a negative p with a remainder needs one lap more. With p = -1
  // and size 10, laps goes from 0 to -1 and the position becomes 9.
  if (p % size < 0) --laps;
  *position = p - laps * size;
  // The lap count and the size are both reduced by the alignment before they are multiplied, which
  // keeps the product small for a huge lap count. With size 10 and alignment 4, one lap adds 2 to
  // the wrap offset.
  const int64_t turn = Modulo(Modulo(laps, alignment) * (size % alignment), alignment);
  *wrapOffset = static_cast<int32_t>(Modulo(*wrapOffset + turn, alignment));
}

// Moves forward by at most alignment - 1 bytes, which is why the callers allocate alignment bytes
// more than the size. The alignment must be a power of two for the mask to work: address 0x1003
// with alignment 16 gives 0x1010.
uint8_t* AlignedStart(uint8_t* raw, int32_t alignment) {
  const auto address = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
  return raw + (((address + mask) & ~mask) - address);
}

// Rounds up to a power of two, as the masks in AlignedStart and AlignedPosition require: 3 gives
// 4, 300 gives 512, and 0 gives 1. Only the low nine bits count, so a request of 512 also gives 1.
int32_t AlignmentFor(int32_t requested) {
  const int32_t wanted = requested & 511;
  int32_t alignment = 1;
  while (alignment < wanted) alignment <<= 1;
  return alignment;
}

// The text holds 40 digits and a closing zero, so n may be at most 20, the length of a SHA1
// digest. A longer digest needs a larger array.
void SetHexString(Value* out, const uint8_t* digest, int n) {
  char text[41];
  for (int i = 0; i < n; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  Value_SetString(out, text);
}

// Steps after the source and the growth are settled: the copy into dst, whole or in pieces.
// owner, when given, follows the used size.
int32_t CopyPrepared(uint8_t* dst, int32_t dstLength, const uint8_t* src, int32_t srcLength, int32_t srcOffset,
                     int32_t size, int32_t dstOffset, bool wrapDestination, bool wrapSource, IBuffer* owner) {
  // The result is the destination offset behind the last byte copied, or -1 when there is no room
  // at all. A whole copy that ends at the end of the block returns dstLength, while the copy in
  // pieces returns 0 there.
  if (dstLength <= 0) return -1;
  if (wrapDestination) {
    dstOffset = static_cast<int32_t>(Modulo(dstOffset, dstLength));
  } else {
    dstOffset = std::max(dstOffset, 0);
    if (dstOffset >= dstLength) return -1;
    // Without wrapping, the tail that does not fit is dropped and the copy still succeeds: a
    // length of 10, an offset of 8 and a size of 5 copy 2 bytes.
    size = std::min(size, dstLength - dstOffset);
  }
  const bool destinationWraps = wrapDestination && int64_t(dstOffset) + size > dstLength;
  if (!destinationWraps && !wrapSource) {
    // Source and destination can be the same buffer, with ranges that overlap, so this must stay
    // memmove and not memcpy.
    std::memmove(dst + dstOffset, src + srcOffset, static_cast<size_t>(size));
    dstOffset += size;
    if (owner) owner->NoteUsed(dstOffset);
    return dstOffset;
  }
  int32_t left = size;
  while (left > 0) {
    // A piece ends where either block ends, whichever comes first. Writing 5 bytes at offset 8 of
    // a 10-byte destination takes a piece of 2, then one of 3 at offset 0, and returns 3.
    const int32_t piece = std::min({left, dstLength - dstOffset, srcLength - srcOffset});
    if (piece <= 0) break;
    std::memmove(dst + dstOffset, src + srcOffset, static_cast<size_t>(piece));
    // Reported before the offset wraps, because the end of the piece is what counts as used. After
    // the wrap it would be a small number again.
    if (owner) owner->NoteUsed(int64_t(dstOffset) + piece);
    dstOffset = static_cast<int32_t>((int64_t(dstOffset) + piece) % dstLength);
    srcOffset = static_cast<int32_t>((int64_t(srcOffset) + piece) % srcLength);
    left -= piece;
  }
  return dstOffset;
}

// Source rules shared by both copies: the size and the source offset settled; false when the
// block is empty. *wrapSource stays set only when the source really runs over its end.
bool PrepareSource(int32_t blockLength, int32_t* sourceOffset, int32_t* size, bool* wrapSource) {
  if (blockLength <= 0) return false;
  // A negative size asks for the whole block. This must be settled before the tests below, which
  // add the size to the offset.
  if (*size < 0) *size = blockLength;
  if (*wrapSource) {
    *sourceOffset = static_cast<int32_t>(Modulo(*sourceOffset, blockLength));
    // Clearing the flag lets CopyPrepared take its single memmove when the range fits. In a
    // 10-byte block, offset 4 with size 6 fits, and offset 4 with size 7 keeps the flag.
    if (int64_t(*sourceOffset) + *size <= blockLength) *wrapSource = false;
  } else {
    *sourceOffset = std::clamp(*sourceOffset, 0, blockLength - 1);
    *size = std::min(*size, blockLength - *sourceOffset);
  }
  return true;
}

// The position as a number while a step of the stream works on it, put back (the in-line window
// settled once) on every way out of the step.
class StreamPosition {
 public:
  // While this object lives, at is the real position and the buffer's own one is out of date. Code
  // that reads or moves the buffer's position in between has to run through Around.
  explicit StreamPosition(IBuffer& buffer) : buffer_(buffer), at(buffer.Position()) {}
  // Runs on error returns too, so a step that fails after aligning the position leaves the buffer
  // at the aligned position.
  ~StreamPosition() { buffer_.SetPosition(at); }
  // A copy would write its own old position back when it is destroyed and undo the step.
  StreamPosition(const StreamPosition&) = delete;
  StreamPosition& operator=(const StreamPosition&) = delete;
  // Runs f, which works on the buffer's own position, with this one put back before it and taken
  // again after it.
  template <class F>
  void Around(F f) {
    // Both directions are needed: f must start from the current position, and whatever f makes of
    // it, such as the reset to 0 in Resize, must not be overwritten by the old number.
    buffer_.SetPosition(at);
    f();
    at = buffer_.Position();
  }

 private:
  IBuffer& buffer_;

 public:
  int64_t at;
};

}  // namespace


// Text types and unknown codes give 0, which Peek uses to refuse them and ReadStream to copy
// nothing. The half float has a size here although Encode refuses it.
int32_t BufferTypeSize(int32_t type) {
  switch (type) {
    case buffer_u8:
    case buffer_s8:
    case buffer_bool:
      return 1;
    case buffer_u16:
    case buffer_s16:
    case buffer_f16:
      return 2;
    case buffer_u32:
    case buffer_s32:
    case buffer_f32:
      return 4;
    case buffer_f64:
    case buffer_u64:
      return 8;
    default:
      return 0;
  }
}

// Construction ----------------------------------------------------------------------------------

IBuffer::IBuffer(int32_t size_, int32_t kind_, int32_t alignment_) {
  // A negative size becomes an empty buffer rather than an error.
  size = std::max(size_, 0);
  kind = kind_;
  streamInLine = kind != buffer_wrap;
  alignment = AlignmentFor(alignment_);
  rawSize = size + alignment;  // in 64 bits: no overflow even at the largest 32-bit size
  rawBlock = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(rawSize), true));
  // data is where the buffer's bytes start, while rawBlock is kept because only the address the
  // allocator gave can be freed.
  data = AlignedStart(rawBlock, alignment);
  // A new buffer counts as fully used. SettleInLine takes the write ends from this, so it has to
  // be set before that call, as do data and size.
  usedSize = size;
  SettleInLine();
  SetPosition(0);
}

// Allocates nothing. WrapMemoryInBuffer uses it and then fills in the block, the sizes and the
// ownership itself.
IBuffer::IBuffer() = default;

IBuffer::~IBuffer() {
  // Memory wrapped without ownership stays with its owner. A Resize replaces it by a block of the
  // buffer's own and sets the flag.
  if (ownsMemory) MemoryManager::Free(rawBlock);
  if (scratch.NeedsRelease()) Value_Free(&scratch);
}

// Only ever raises the used size, and never beyond the block, so callers may pass an end that runs
// over it. SetUsedSize is the one that can lower it.
void IBuffer::NoteUsed(int64_t end) { SetUsedSize(std::min(std::max(usedSize, end), size)); }

void IBuffer::SetUsedSize(int64_t bytes) {
  usedSize = std::clamp<int64_t>(bytes, 0, size);
  SettleInLine();
}

void IBuffer::SetPositionInLine(int64_t at) {
  // Only wrap buffers have a wrap offset, and they never come in line: the block starts aligned,
  // so rounding the address rounds the position.
  tail = uintptr_t(data) + uint64_t(at);
  // The cursor runs ahead to the next aligned address while tail keeps the exact one. At position
  // 5 with alignment 4, tail is data + 5 and cursor is data + 8.
  cursor = uintptr_t(data) + uint64_t(AlignedPosition(at));
  // The write ends follow the used size again (a write may have raised it for one width only).
  SettleInLine();
}

void Buffer_ReleaseResult(Value* out) {
  if (out->NeedsRelease()) Value_Free(out);
  *out = Value::MakeReal(0);
}

int32_t IBuffer::WriteStreamOf(int32_t type, double payload, uint64_t tag) {
  Value value;
  // The payload and the tag are copied as raw bits, not converted, so the eight bytes of each
  // reach the value unchanged whatever kind they stand for. WriteAside rebuilds its value in the
  // same way.
  std::memcpy(&value, &payload, sizeof payload);
  std::memcpy(reinterpret_cast<char*>(&value) + offsetof(Value, flags), &tag, sizeof tag);
  return WriteStream(type, &value);
}

void IBuffer::SettleInLine() {
  // Only wrap buffers have a wrap offset, and they never come in line.
  const bool inLineKind = streamInLine && kind != buffer_wrap;
  const uintptr_t blockEnd = uintptr_t(data) + uint64_t(size);
  // With an end of 0, WriteAside finds every item too long and hands it to WriteStreamOf.
  asideEnd = inLineKind ? blockEnd : 0;
  // A buffer that leaves the in-line form goes back to a cursor that alone holds the exact
  // position. The position is taken while tail is still set, and only then is tail cleared.
  if (!inLineKind && tail != 0) {
    cursor = uintptr_t(data) + uint64_t(Position());
    tail = 0;
  }
  const uintptr_t usedEnd = uintptr_t(data) + uint64_t(usedSize);
  for (int i = 0; i < 4; ++i) {
    const int32_t width = 1 << i;
    InLineEnds& ends = inLine[i];
    // The distance from one aligned item to the next. With alignment 4, items of 1, 2 and 4 bytes
    // step by 4, and items of 8 bytes step by 8.
    ends.step = uintptr_t(std::max(width, alignment));
    // Items of 4 or 8 bytes that are narrower than the alignment get no window. With alignment 8
    // the width 4 is shut, while 1, 2 and 8 stay open.
    if (inLineKind && (width <= 2 || width >= alignment)) {
      // Reads may go to the end of the block, but writes stop at the used size, since a write
      // beyond it also has to raise that size.
      ends.read = blockEnd;
      ends.write = usedEnd;
    } else {
      ends.read = ends.write = 0;
    }
  }
}

// Past the used size, within the block: the cursor is aligned and the item ends short of the next
// aligned address.
template <int32_t Type>
int32_t IBuffer::WriteAside(double payload, uint64_t tag) {
  constexpr int32_t width = kBufferNumberBytes[Type];
  const uintptr_t at = cursor;
  const uintptr_t end = at + width;
  // Tested before anything changes, so the full path starts from an untouched buffer and can grow
  // it or report the missing room.
  if (end > asideEnd) return WriteStreamOf(Type, payload, tag);
  Value value;
  std::memcpy(&value, &payload, sizeof payload);
  std::memcpy(reinterpret_cast<char*>(&value) + offsetof(Value, flags), &tag, sizeof tag);
  Buffer_StoreNumberAs<Type>(&value, reinterpret_cast<uint8_t*>(at));
  // The write ends in the window are not settled here and stay at the old used size. They are then
  // too low, never too high, until the next SettleInLine.
  usedSize = std::max(usedSize, int64_t(end - uintptr_t(data)));
  // The index is the power of two of the width: 4 bytes use entry 2 and 8 bytes entry 3. An f32 at
  // position 0 with alignment 8 leaves cursor at 8 and tail at 4.
  cursor = at + inLine[std::countr_zero(unsigned(width))].step;
  tail = end;
  return 0;
}

// One for each number code of 4 or 8 bytes.
#define HOLDOUT_BUFFER_ASIDE(code)                                     \
  template int32_t IBuffer::WriteAside<code>(double, uint64_t);
// The body of WriteAside stands in this source file, so callers elsewhere can link only to the
// forms listed here. A further code of 4 or 8 bytes needs its own line.
HOLDOUT_BUFFER_ASIDE(buffer_u32)
HOLDOUT_BUFFER_ASIDE(buffer_s32)
HOLDOUT_BUFFER_ASIDE(buffer_f32)
HOLDOUT_BUFFER_ASIDE(buffer_f64)
HOLDOUT_BUFFER_ASIDE(buffer_u64)
#undef HOLDOUT_BUFFER_ASIDE


int64_t IBuffer::AlignedPosition(int64_t at) const {
  // Alignment 1 leaves each position as it is, whatever the wrap offset.
  if (alignment == 1) return at;
  // The alignment is a power of two: rounding down is a mask, not a division.
  const int64_t mask = alignment - 1;
  // Alignment is counted along the endless stream, not within the block, so the wrap offset is
  // added before rounding and taken off afterwards. With alignment 4, position 5 becomes 8 at wrap
  // offset 0 and 6 at wrap offset 2.
  return ((at + wrapOffset + mask) & ~mask) - wrapOffset;
}

// Rounding up can carry a position past the end: in a 10-byte wrap buffer 12 becomes 2. The wrap
// offset moves too, so this must not be called just to look at a position.
int64_t IBuffer::WrappedPosition(int64_t at) {
  if (kind != buffer_wrap || size <= 0 || at < size) return at;
  WrapByLaps(at, size, alignment, &at, &wrapOffset);
  return at;
}

// Stream ----------------------------------------------------------------------------------------

int32_t IBuffer::WriteStream(int32_t type, const Value* value) {
  // The order of the checks decides the result: missing room is reported before an unusable type.
  // A refused write may still leave the position aligned.
  StreamPosition step(*this);
  int64_t& position = step.at;
  position = AlignedPosition(position);
  // A wrap buffer without bytes has nowhere to put anything.
  if (kind == buffer_wrap && size <= 0) return kBufferNoRoom;
  position = WrappedPosition(position);
  // A growing buffer may stand beyond its end, for instance after a seek, and gets its room
  // further down.
  if (position >= size && kind != buffer_grow) return kBufferNoRoom;
  Encoded item;
  if (type == buffer_f16 || !Encode(type, value, &item)) return kBufferTypeNotUsable;
  // Computed in 64 bits, so a long text near the largest size cannot overflow before the limit is
  // checked.
  const int64_t end = position + item.length;
  if (end > size) {
    if (kind == buffer_grow) {
      // A position no buffer can reach: nothing is written and nothing grows.
      if (end > kBufferMaxSize) return kBufferNoRoom;
      // Doubling keeps a run of small writes from reallocating each time: size 16 with an end of
      // 40 grows to 64. Starting from 1 lets an empty buffer double at all.
      int64_t grown = size > 0 ? size : 1;
      while (grown < end) grown *= 2;
      // Resize replaces the block and works from the buffer's own position, hence Around. The item
      // is not affected, since its bytes lie outside the buffer.
      step.Around([&] { Resize(std::min(grown, kBufferMaxSize)); });
    } else if (kind != buffer_wrap) {
      return kBufferNoRoom;
    }
  }
  const uint8_t* bytes = item.Bytes();
  if (kind == buffer_wrap) {
    // Goes byte by byte because an item may cross the end of the block. An item longer than the
    // block overwrites its own beginning.
    for (int32_t i = 0; i < item.length; ++i) {
      data[position] = bytes[i];
      if (++position == size) {
        position = 0;
        // Every pass over the end shifts the alignment grid by the size: with size 10 and
        // alignment 4 the offset goes 0, 2, 0.
        wrapOffset = static_cast<int32_t>(Modulo(wrapOffset + size, alignment));
      }
    }
  } else {
    CopyItem(data + position, bytes, item.length);
    position += item.length;
  }
  // The window settles with the position, on the way out.
  usedSize = std::clamp<int64_t>(std::max(usedSize, position), 0, size);
  return 0;
}

int32_t IBuffer::ReadStream(int32_t type, Value* out) {
  // Each way out below leaves a defined number in out, even when the type turns out to be
  // unusable.
  PutReal(out, 0);
  StreamPosition step(*this);
  int64_t& position = step.at;
  position = AlignedPosition(position);
  if (kind == buffer_wrap && size <= 0) {
    PutReal(out, kBufferReadPastEnd);
    return kBufferTypeNotUsable;
  }
  position = WrappedPosition(position);
  if (position >= size || position < 0) {
    PutReal(out, kBufferReadPastEnd);
    return kBufferTypeNotUsable;
  }
  // Texts are not read cyclically. Both types stop at a zero byte or at the used size, even on a
  // wrap buffer.
  if (type == buffer_string || type == buffer_text) {
    int64_t end = position;
    while (end < usedSize && data[end] != 0) ++end;
    const int32_t length = static_cast<int32_t>(std::max<int64_t>(end - position, 0));
    RefString* text = new RefString(length);
    if (length > 0) std::memcpy(text->text, data + position, static_cast<size_t>(length));
    text->text[length] = '\0';
    Value_SetStringShared(out, text);
    text->Release();  // the value holds the only count now
    // The closing zero is stepped over as well: "abc" read at 0 leaves the position at 4. On a
    // wrap buffer this may reach the size, which the next access wraps.
    position += length + 1;
    return 0;
  }
  // An unknown code gives 0, so it passes the range check, moves nothing and fails in Decode at
  // the end.
  const int32_t n = BufferTypeSize(type);
  if (position + n > size && kind != buffer_wrap) {
    PutReal(out, kBufferReadPastEnd);
    return kBufferTypeNotUsable;
  }
  uint8_t bytes[8] = {};
  if (kind == buffer_wrap) {
    for (int32_t i = 0; i < n; ++i) {
      bytes[i] = data[position];
      if (++position == size) {
        position = 0;
        wrapOffset = static_cast<int32_t>(Modulo(wrapOffset + size, alignment));
      }
    }
  } else {
    CopyItem(bytes, data + position, n);
    position += n;
  }
  // The position has moved by now, so a type that has a size but no number form skips its bytes
  // before it reports failure.
  return Decode(type, bytes, out) ? 0 : kBufferTypeNotUsable;
}

int64_t IBuffer::Seek(int32_t base, int64_t offset) {
  int64_t position = Position();
  switch (base) {
    case 0:
      // The target may lie beyond the size. Nothing grows here: a later write decides whether that
      // position can be used.
      position = std::clamp<int64_t>(offset, 0, kBufferMaxPosition);
      wrapOffset = 0;
      break;
    case 1: {
      // Both terms within 2^62: the sum cannot overflow.
      const int64_t p = position + std::clamp<int64_t>(offset, -(int64_t(1) << 62), int64_t(1) << 62);
      if (kind == buffer_wrap && size > 0) {
        // Whole laps at once: stepping by the size would take 2^31 turns on a one-byte buffer.
        WrapByLaps(p, size, alignment, &position, &wrapOffset);
      } else {
        position = std::clamp<int64_t>(p, 0, kBufferMaxPosition);
      }
      break;
    }
    case 2:
      // The offset counts back from the end: 10 in a buffer of 100 bytes gives 90. Negative
      // offsets stay at the end and large ones stop at 0.
      position = size - std::clamp<int64_t>(offset, 0, size);
      wrapOffset = 0;
      break;
    default:
      break;
  }
  SetPosition(position);
  // Returns the position as asked for, without rounding it to the alignment. The stream rounds
  // when it reads or writes.
  return position;
}

// Works on an absolute offset and leaves the stream position and the alignment out of it. When
// nothing can be read, out holds 0.
void IBuffer::Peek(int32_t offset, int32_t type, Value* out) {
  PutReal(out, 0);
  if (offset < 0 || size <= 0) return;
  const int32_t n = BufferTypeSize(type);
  if (kind == buffer_wrap) {
    // Only the start is wrapped here, and the loop below wraps each byte. With size 10, offset 18
    // reads from 8, and a 4-byte item takes bytes 8, 9, 0 and 1.
    offset = static_cast<int32_t>(offset % size);
  } else if (offset > size - n) {
    return;
  }
  if (type == buffer_f16 || n == 0) return;
  uint8_t bytes[8];
  for (int32_t i = 0; i < n; ++i) bytes[i] = data[(int64_t(offset) + i) % size];
  if (type != buffer_u64) Decode(type, bytes, out);
}

void IBuffer::Poke(int32_t offset, int32_t type, const Value* value) {
  if (offset < 0 || size <= 0) return;
  Encoded item;
  // Encoding comes before the range check because the length of a text is known only afterwards.
  if (type == buffer_f16 || type == buffer_u64 || !Encode(type, value, &item)) return;
  if (kind == buffer_wrap) {
    offset = static_cast<int32_t>(offset % size);
  } else if (offset > size - item.length) {
    return;
  }
  // An item that crosses the end of a wrap buffer reports an end past the size, which NoteUsed
  // cuts to the whole block: offset 8 with 4 bytes in a block of 10 gives 10.
  NoteUsed(int64_t(offset) + item.length);
  const uint8_t* bytes = item.Bytes();
  for (int32_t i = 0; i < item.length; ++i) data[(int64_t(offset) + i) % size] = bytes[i];
}

// The size must be above 0, which both callers check, because the position is taken modulo it.
// With size 10, position 8 and n = 5, 2 bytes move at 8 and 3 at 0, and the position ends at 3.
void IBuffer::TransferWrapped(uint8_t* outside, int32_t n, bool write) {
  StreamPosition step(*this);
  int64_t& position = step.at;
  position = Modulo(position, size);
  while (n > 0) {
    const int32_t piece = static_cast<int32_t>(std::min<int64_t>(n, size - position));
    if (write) {
      std::memcpy(data + position, outside, static_cast<size_t>(piece));
      NoteUsed(int64_t(position) + piece);
    } else {
      std::memcpy(outside, data + position, static_cast<size_t>(piece));
    }
    outside += piece;
    n -= piece;
    position = (position + piece) % size;
  }
}

int32_t IBuffer::WriteData(const void* source, int32_t elementSize, int32_t count) {
  // Multiplied in 64 bits, so a large count is refused below rather than wrapping to a small
  // length. The result of the call is in bytes, not in elements, and no alignment is applied.
  const int64_t wanted = int64_t(elementSize) * count;
  if (!source || wanted <= 0 || wanted > std::numeric_limits<int32_t>::max()) return 0;
  int32_t n = static_cast<int32_t>(wanted);
  const auto* bytes = static_cast<const uint8_t*>(source);
  StreamPosition step(*this);
  int64_t& position = step.at;
  if (kind == buffer_grow) {
    position = std::max<int64_t>(position, 0);
    if (position + n > kBufferMaxSize) return 0;
    // Grows to exactly the bytes needed, unlike WriteStream, which doubles. Many small blocks
    // written this way reallocate each time.
    if (size < position + n) step.Around([&] { Resize(position + n); });
  } else {
    if (size <= 0) return 0;
    if (kind == buffer_wrap) {
      // TransferWrapped keeps a StreamPosition of its own. Without Around the outer one would put
      // the old position back on return. The const_cast holds because the source is only read when
      // write is true.
      step.Around([&] { TransferWrapped(const_cast<uint8_t*>(bytes), n, true); });
      return n;
    }
    position = std::max<int64_t>(position, 0);
    if (position >= size) return 0;
    // What does not fit is cut off, and the return value tells how much was written.
    n = static_cast<int32_t>(std::min<int64_t>(n, size - position));
  }
  std::memcpy(data + position, bytes, static_cast<size_t>(n));
  position += n;
  usedSize = std::clamp<int64_t>(std::max(usedSize, position), 0, size);
  return n;
}

int32_t IBuffer::ReadData(void* destination, int32_t elementSize, int32_t count) {
  const int64_t wanted = int64_t(elementSize) * count;
  if (!destination || wanted <= 0 || wanted > std::numeric_limits<int32_t>::max()) return 0;
  int32_t n = static_cast<int32_t>(wanted);
  auto* bytes = static_cast<uint8_t*>(destination);
  // Handled before a StreamPosition exists, since TransferWrapped makes its own and two live ones
  // would overwrite each other's result.
  if (kind == buffer_wrap) {
    if (size <= 0) return 0;
    TransferWrapped(bytes, n, false);
    return n;
  }
  StreamPosition step(*this);
  int64_t& position = step.at;
  position = std::max<int64_t>(position, 0);
  if (position >= size) return 0;
  // The limit is the size of the block, not the used size.
  n = static_cast<int32_t>(std::min<int64_t>(n, size - position));
  std::memcpy(bytes, data + position, static_cast<size_t>(n));
  position += n;
  return n;
}

int32_t IBuffer::WriteString(const char* text) {
  // A null text is written as a string of one byte of value 4, which keeps it apart from an empty
  // string.
  Value_SetString(&scratch, text ? text : "\x04");
  const int32_t result = Write(buffer_string, &scratch);
  scratch.SetReal(0);
  return result;
}

char* IBuffer::ReadStringCopy() {
  char* copy = nullptr;
  // Null means that the read failed. The text is duplicated before scratch is reset, so the copy
  // does not depend on it.
  if (Read(buffer_string, &scratch) == 0 && scratch.Is(ValueKind::String))
    copy = StringDuplicate(Value_GetStringText(&scratch));
  scratch.SetReal(0);
  return copy;
}

// Range services --------------------------------------------------------------------------------

int64_t IBuffer::Resize(int64_t newSize) {
  newSize = std::max<int64_t>(newSize, 0);
  if (newSize > kBufferMaxSize) {
    RunnerConsole.Output("A buffer of %lld bytes refused: a buffer holds at most %lld\n",
                         static_cast<long long>(newSize), static_cast<long long>(kBufferMaxSize));
    return usedSize;
  }
  // The cursor is an address inside the old block, so the position has to be taken as a number
  // before data changes.
  int64_t position = Position();
  const int64_t newRawSize = newSize + alignment;
  auto* newRaw = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(newRawSize), true));
  uint8_t* newData = AlignedStart(newRaw, alignment);
  // Copies from data and not from rawBlock, because the gap in front of the aligned start can
  // differ between the two blocks. Pointers into the old block end with this call.
  if (data && size > 0) std::memcpy(newData, data, static_cast<size_t>(std::min(size, newSize)));
  if (ownsMemory) MemoryManager::Free(rawBlock);
  rawBlock = newRaw;
  rawSize = newRawSize;
  data = newData;
  size = newSize;
  // From here the block is the buffer's own, even if it wrapped foreign memory before.
  ownsMemory = true;
  // A position at or past the new end starts over: shrinking to 20 bytes moves position 20 to 0
  // and keeps 19.
  if (position >= newSize) {
    position = 0;
    wrapOffset = 0;
  }
  usedSize = std::clamp<int64_t>(std::max(position, usedSize), 0, newSize);
  // The position moves with the block; the window settles here for every kind (the size changed).
  SettleInLine();
  SetPosition(position);
  return usedSize;
}

// The result is a new block that the caller has to free through MemoryManager, as Save and
// Base64Encode do.
uint8_t* IBuffer::ExtractRange(int32_t offset, int32_t count, int32_t* length) {
  const auto total = static_cast<int32_t>(size);  // every size is a 32-bit length
  offset = std::max(offset, 0);
  // An offset past the end falls back to the last byte: offset 15 in 10 bytes becomes 9, so at
  // most 1 byte is returned.
  if (offset >= total) offset = std::max(total - 1, 0);
  if (count < 0) count = total;
  count = std::clamp(count, 0, std::max(total - offset, 0));
  // At least one byte is allocated, so an empty range still gives a block to free, with length 0.
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(std::max(count, 1)), true));
  if (count > 0) std::memcpy(block, data + offset, static_cast<size_t>(count));
  *length = count;
  return block;
}

bool IBuffer::Save(const char* path, int32_t offset, int32_t count) {
  int32_t length = 0;
  uint8_t* block = ExtractRange(offset, count, &length);
  // The file service is not called for a null path, yet the block is freed on both outcomes.
  const bool written = path && PlatformService().LoadSave_WriteFile(path, block, length);
  MemoryManager::Free(block);
  return written;
}

bool IBuffer::Load(const char* path, int32_t sourceOffset, int32_t count, int32_t destinationOffset) {
  // Web addresses are not loaded here and give false before the platform is asked.
  if (!path || std::strncmp(path, "http://", 7) == 0 || std::strncmp(path, "https://", 8) == 0) return false;
  PlatformServices& platform = PlatformService();
  int32_t length = 0;
  void* block = nullptr;
  // The save area comes first, so a saved file hides a bundled one of the same name.
  if (platform.LoadSave_SaveFileExists(path)) block = platform.LoadSave_ReadSaveFile(path, &length);
  else if (platform.LoadSave_FileExists(path)) block = platform.LoadSave_ReadBundleFile(path, &length);
  if (!block) return false;
  CopyFromMemory(block, length, sourceOffset, count, destinationOffset);
  MemoryManager::Free(block);
  return true;
}

bool IBuffer::CopyFromMemory(const void* block, int32_t blockLength, int32_t sourceOffset, int32_t count,
                             int32_t destinationOffset) {
  if (!block) return false;
  // A buffer of size 0 may grow whatever its kind, since otherwise it could take nothing in.
  CopyMemoryToBuffer(this, block, blockLength, sourceOffset, count, destinationOffset,
                     kind == buffer_grow || size == 0, kind == buffer_wrap, false);
  return true;
}

void IBuffer::Base64Encode(Value* out, int32_t offset, int32_t count) {
  int32_t length = 0;
  uint8_t* block = ExtractRange(offset, count, &length);
  // Every started group of 3 bytes gives 4 characters, plus the closing zero: 10 bytes need 4 * 4
  // + 1 = 17.
  std::vector<char> text(4 * ((static_cast<size_t>(length) + 2) / 3) + 1);
  Base64_Encode(block, length, text.data());
  MemoryManager::Free(block);
  Value_SetString(out, text.data());
}

bool IBuffer::Base64Decode(const char* text, int32_t destinationOffset, int32_t count) {
  if (!text) return false;
  // An upper bound for the decoded bytes: 16 characters decode to at most 12 and get 16. It is
  // computed in 64 bits and checked before it is narrowed.
  const int64_t capacity = 3 * int64_t(std::strlen(text)) / 4 + 4;
  if (capacity > std::numeric_limits<int32_t>::max()) return false;
  std::vector<uint8_t> block(static_cast<size_t>(capacity), 0);
  Base64_Decode(text, static_cast<int32_t>(capacity), block.data(), false);
  return CopyFromMemory(block.data(), static_cast<int32_t>(capacity), 0, count, destinationOffset);
}

namespace {

// The bytes a digest covers: on a wrap buffer, count bytes from the offset taken cyclically;
// on others the clamped range. Hands them to feed in at most two runs per lap.
template <class Feed>
void ForEachRangeRun(const IBuffer& b, int32_t offset, int32_t count, Feed feed) {
  if (b.size <= 0) return;
  if (count < 0) count = b.size;
  if (b.kind == buffer_wrap) {
    int64_t at = Modulo(offset, b.size);
    int64_t left = count;
    while (left > 0) {
      // The first run goes to the end of the block and later ones start at 0. With size 10, offset
      // 8 and count 15, the runs are 2, 10 and 3 bytes.
      const int64_t run = std::min<int64_t>(left, b.size - at);
      feed(b.data + at, static_cast<uint32_t>(run));
      left -= run;
      at = 0;
    }
    return;
  }
  offset = static_cast<int32_t>(std::clamp<int64_t>(offset, 0, b.size - 1));
  count = static_cast<int32_t>(std::min<int64_t>(count, b.size - offset));
  if (count > 0) feed(b.data + offset, static_cast<uint32_t>(count));
}

}  // namespace

void IBuffer::MD5(Value* out, int32_t offset, int32_t count) {
  // An empty buffer leaves out as it was, while SHA1 gives the digest of no bytes in that case.
  if (size == 0) return;
  MD5Context context;
  MD5_Init(&context);
  ForEachRangeRun(*this, offset, count, [&](const uint8_t* p, uint32_t n) { MD5_Update(&context, p, n); });
  MD5_Final(&context);
  SetHexString(out, context.digest, 16);
}

void IBuffer::SHA1(Value* out, int32_t offset, int32_t count) {
  SHA1Context context;
  SHA1_Reset(&context);
  ForEachRangeRun(*this, offset, count, [&](const uint8_t* p, uint32_t n) { SHA1_Input(&context, p, n); });
  SHA1_Result(&context);
  // The hash comes as five 32-bit words and is written highest byte first: 0x12345678 becomes 12
  // 34 56 78, whatever the byte order of the machine.
  uint8_t digest[20];
  for (int word = 0; word < 5; ++word)
    for (int i = 0; i < 4; ++i) digest[4 * word + i] = static_cast<uint8_t>(context.hash[word] >> (24 - 8 * i));
  SetHexString(out, digest, 20);
}

void IBuffer::Copy(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset) {
  if (!destination) return;
  const bool mayGrow = destination->kind == buffer_grow || destination->size == 0;
  // A copy within one buffer that cannot grow needs no snapshot, since its block stays where it
  // is.
  if (destination == this && mayGrow) {
    // Growing the destination moves the source's bytes: copy from a snapshot.
    std::vector<uint8_t> snapshot(data, data + size);
    CopyMemoryToBuffer(destination, snapshot.data(), size, sourceOffset, count, destinationOffset, true,
                       kind == buffer_wrap, kind == buffer_wrap);
    return;
  }
  CopyMemoryToBuffer(destination, data, size, sourceOffset, count, destinationOffset, mayGrow,
                     destination->kind == buffer_wrap, kind == buffer_wrap);
}

void IBuffer::Fill(int32_t offset, int32_t count, int32_t type, const Value* value, int32_t stride, bool zeroGaps) {
  if (size <= 0) return;
  Encoded item;
  if (type == buffer_f16 || type == buffer_u64 || !Encode(type, value, &item) || item.length <= 0) return;
  if (count < 0) count = size;
  if (kind == buffer_wrap) {
    offset = static_cast<int32_t>(Modulo(offset, size));
  } else {
    if (offset < 0 || offset >= size) return;
    count = static_cast<int32_t>(std::min<int64_t>(count, size - offset));
  }
  const bool strideMode = stride > 0;
  // With a stride, an item longer than the stride is cut so that it cannot run into the next one.
  const int32_t length = strideMode ? std::min(item.length, stride) : item.length;
  const uint8_t* bytes = item.Bytes();
  const int64_t end = int64_t(offset) + count;

  // This local hides the member of the same name, so the stream position is not touched. It counts
  // on past the size on a wrap buffer and is reduced only when a byte is stored.
  int64_t cursor = offset;
  int64_t elementStart = offset;
  int64_t filled = 0;
  // Without a stride, an unaligned offset begins with a gap up to the next aligned place instead
  // of an item.
  bool writeElement = length <= count && (strideMode || offset % alignment == 0);
  while (filled < count) {
    if (writeElement) {
      for (int32_t i = 0; i < length; ++i) data[(cursor + i) % size] = bytes[i];
      cursor += length;
      filled += length;
      NoteUsed(cursor);
    }
    // With a stride, the next item starts stride bytes after the last one, otherwise at the next
    // multiple of the alignment. Filling 10 bytes with a u8 at alignment 4 puts items at 0, 4 and
    // 8 with gaps between.
    const int64_t boundary = strideMode ? elementStart + stride : cursor + Modulo(-cursor, alignment);
    const int64_t gap = std::max<int64_t>(std::min(boundary, end) - cursor, 0);
    if (gap > 0) {
      // Gaps that are not zeroed keep their old bytes but still count as filled and as used.
      if (zeroGaps)
        for (int64_t i = 0; i < gap; ++i) data[(cursor + i) % size] = 0;
      cursor += gap;
      filled += gap;
      NoteUsed(cursor);
    }
    elementStart = cursor;
    writeElement = filled + length <= count;
    // Without this the loop would never end once the rest is too short for an item and no gap is
    // left. A u32 over 10 bytes at alignment 1 fills 8 and leaves 2 alone.
    if (gap == 0 && !writeElement) break;
  }
}

void IBuffer::GetSurface(int32_t surface, int32_t /*mode*/, int32_t offset, int32_t rowPadding) {
  RenderServices& render = RenderService();
  if (!render.GR_Surface_Exists(surface)) return;
  const int64_t w = render.GR_Surface_GetWidth(surface);
  const int64_t h = render.GR_Surface_GetHeight(surface);
  if (w <= 0 || h <= 0 || offset < 0) return;
  const int64_t row = w * 4;
  const int64_t pitch = row + rowPadding;
  // The last row needs no padding after it: a 2 by 3 surface with padding 8 has rows of 8 and a
  // pitch of 16, and needs 2 * 16 + 8 = 40 bytes. Negative padding is refused.
  if (pitch < row || offset + (h - 1) * pitch + row > size) return;
  // The pixels arrive without gaps between rows, so they pass through a temporary block and are
  // spread out by the pitch. A failed read leaves the buffer unchanged.
  std::vector<uint8_t> pixels(static_cast<size_t>(row * h));
  if (!render.GR_Surface_ReadPixels(surface, pixels.data())) return;
  for (int64_t r = 0; r < h; ++r)
    std::memcpy(data + offset + r * pitch, pixels.data() + r * row, static_cast<size_t>(row));
  NoteUsed(offset + (h - 1) * pitch + row);
}

void IBuffer::SetSurface(int32_t surface, int32_t offset, int32_t /*rowPadding*/) {
  RenderServices& render = RenderService();
  if (!render.GR_Surface_Exists(surface)) return;
  const int64_t w = render.GR_Surface_GetWidth(surface);
  const int64_t h = render.GR_Surface_GetHeight(surface);
  // The rows are taken as packed, 4 bytes per pixel: a 2 by 3 surface needs 24 bytes from the
  // offset.
  if (w <= 0 || h <= 0 || offset < 0 || offset + w * h * 4 > size) return;
  render.GR_Surface_WritePixels(surface, data + offset);
}

// Buffer_Fast -----------------------------------------------------------------------------------

// The window stays shut on this kind: the cursor is moved here alone.
int32_t Buffer_Fast::Write(int32_t type, const Value* value) {
  if (type != buffer_u8) return kBufferFastWrongType;
  // This kind neither wraps nor grows, so a write at the end fails and leaves the position where
  // it is.
  if (cursor >= uintptr_t(data) + uint64_t(size)) return kBufferNoRoom;
  *reinterpret_cast<uint8_t*>(cursor++) = static_cast<uint8_t>(Buffer_TruncateToInt32(value ? value->real : 0.0));
  return 0;
}

int32_t Buffer_Fast::Read(int32_t type, Value* out) {
  PutReal(out, 0);
  if (type != buffer_u8) return kBufferFastWrongType;
  // A read at the end reports the same code as a write without room, and out keeps its 0.
  if (cursor >= uintptr_t(data) + uint64_t(size)) return kBufferNoRoom;
  PutReal(out, *reinterpret_cast<const uint8_t*>(cursor++));
  return 0;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, Value* out) {
  PutReal(out, 0);
  if (type == buffer_u8 && offset >= 0 && offset < size) PutReal(out, data[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const Value* value) {
  if (type != buffer_u8 || offset < 0 || offset >= size) return;
  // A missing value stores 0, and larger numbers keep only their low byte: 300 stores 44.
  data[offset] = static_cast<uint8_t>(Buffer_TruncateToInt32(value ? value->real : 0.0));
  NoteUsed(int64_t(offset) + 1);
}

// Copies between blocks -------------------------------------------------------------------------

int32_t CopyMemoryToBuffer(IBuffer* buffer, const void* block, int32_t blockLength, int32_t sourceOffset, int32_t count,
                           int32_t destinationOffset, bool mayGrow, bool wrapDestination, bool wrapSource) {
  // block must not lie inside a buffer that is allowed to grow, because Resize frees the old bytes
  // before the copy. IBuffer::Copy takes a snapshot for that case.
  if (!buffer || !block || !PrepareSource(blockLength, &sourceOffset, &count, &wrapSource)) return -1;
  if (mayGrow) {
    destinationOffset = std::max(destinationOffset, 0);
    const int64_t needed = int64_t(destinationOffset) + count;
    if (needed > kBufferMaxSize) return -1;
    if (buffer->size < needed) buffer->Resize(static_cast<int32_t>(needed));
    // Nothing to copy still succeeds, and the buffer has already grown to the offset. CopyPrepared
    // would return -1 for an offset right at the end.
    if (count == 0) return destinationOffset;
  }
  return CopyPrepared(buffer->data, buffer->size, static_cast<const uint8_t*>(block), blockLength, sourceOffset,
                      count, destinationOffset, wrapDestination && !mayGrow, wrapSource, buffer);
}

int32_t CopyMemoryWrapped(void* destination, int32_t destinationLength, const void* source, int32_t sourceLength,
                          int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool wrapDestination,
                          bool wrapSource) {
  // Works on plain memory, so nothing can grow and no used size is kept.
  if (!destination || destinationLength <= 0 || !source) return -1;
  if (!PrepareSource(sourceLength, &sourceOffset, &count, &wrapSource)) return -1;
  return CopyPrepared(static_cast<uint8_t*>(destination), destinationLength, static_cast<const uint8_t*>(source),
                      sourceLength, sourceOffset, count, destinationOffset, wrapDestination, wrapSource, nullptr);
}

// The id table ----------------------------------------------------------------------------------

int32_t AllocBufferId() {
  // Hands out the lowest free slot but does not mark it as taken. The caller must fill it before
  // the next call, or the same id comes out again.
  for (size_t i = 0; i < g_buffers.size(); ++i)
    if (!g_buffers[i]) return static_cast<int32_t>(i);
  const size_t old = g_buffers.size();
  // The table starts with 32 slots and then doubles. The first new slot has the old length as its
  // index, which is the id returned.
  g_buffers.resize(old == 0 ? 32 : old * 2, nullptr);
  return static_cast<int32_t>(old);
}

int32_t Buffer_AddToTable(IBuffer* buffer) {
  const int32_t id = AllocBufferId();
  // From here the table owns the buffer, and DeleteBufferById or Buffer_FreeAll deletes it.
  g_buffers[static_cast<size_t>(id)] = buffer;
  return id;
}

int32_t CreateBuffer(int64_t size, int32_t kind, int32_t alignment) {
  if (kind < buffer_fixed || kind > buffer_vbuffer) {
    RuntimeError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
    return -1;
  }
  // Checked on the 64-bit size, before the narrowing below could turn a huge request into a small
  // one.
  if (size > kBufferMaxSize) {
    RunnerConsole.Output("A buffer of %lld bytes refused: a buffer holds at most %lld\n",
                         static_cast<long long>(size), static_cast<long long>(kBufferMaxSize));
    return -1;
  }
  const auto bytes = static_cast<int32_t>(std::max<int64_t>(size, 0));
  if (kind == buffer_fast) return Buffer_AddToTable(new Buffer_Fast(bytes, kind, alignment));
  return Buffer_AddToTable(new Buffer_Standard(bytes, kind, alignment));
}

int32_t WrapMemoryInBuffer(void* memory, int32_t size, bool owns) {
  auto* buffer = new Buffer_Standard();
  buffer->kind = buffer_fixed;
  buffer->rawBlock = static_cast<uint8_t*>(memory);
  // The memory is used in place, without a copy and without moving the start to an aligned
  // address.
  buffer->data = buffer->rawBlock;
  buffer->size = buffer->rawSize = memory ? std::max(size, 0) : 0;
  // With owns set, the destructor frees the block through MemoryManager, so the memory must come
  // from there.
  buffer->ownsMemory = owns;
  buffer->SetPosition(0);
  // Comes last because it settles the window from the block, size and position set above.
  buffer->SetUsedSize(buffer->size);
  return Buffer_AddToTable(buffer);
}

IBuffer* GetBufferById(int32_t id) {
  // The cast to size_t is reached only for ids of 0 and more. A free slot also gives null, so
  // callers need just one test.
  if (id < 0 || static_cast<size_t>(id) >= g_buffers.size()) return nullptr;
  return g_buffers[static_cast<size_t>(id)];
}

void DeleteBufferById(int32_t id) {
  IBuffer* buffer = GetBufferById(id);
  if (!buffer) return;
  // The slot is free for the next buffer at once, so an id kept after this call may later name a
  // different buffer.
  g_buffers[static_cast<size_t>(id)] = nullptr;
  delete buffer;
}

// Counts free slots too: it is the bound for walking the ids, not the number of live buffers.
int32_t BufferTable_SlotCount() { return static_cast<int32_t>(g_buffers.size()); }

void Buffer_FreeAll() {
  for (IBuffer*& buffer : g_buffers) {
    // Free slots hold null, which delete accepts.
    delete buffer;
    buffer = nullptr;
  }
  g_buffers.clear();
  // Gives the table's own memory back as well, so the next buffer starts again with 32 slots and
  // id 0.
  g_buffers.shrink_to_fit();
}
