// Byte buffers: blocks of memory addressed by id and read and written as a typed stream with
// alignment, in five kinds that decide what happens at the end of the block, with whole-range
// services (files, base64, digests, copy, fill, surface pixels) and the buffer id table.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "engine/core/value.h"

// What a stream access does at the end of the block.
enum BufferKind : int32_t {
  buffer_fixed = 0,
  buffer_grow = 1,
  buffer_wrap = 2,
  buffer_fast = 3,
  buffer_vbuffer = 4,
};

// The type code of every typed access.
enum BufferDataType : int32_t {
  buffer_u8 = 1,
  buffer_s8 = 2,
  buffer_u16 = 3,
  buffer_s16 = 4,
  buffer_u32 = 5,
  buffer_s32 = 6,
  buffer_f16 = 7,
  buffer_f32 = 8,
  buffer_f64 = 9,
  buffer_bool = 10,
  buffer_string = 11,
  buffer_u64 = 12,
  buffer_text = 13,
};

// Bytes per item of a type code: 0 for the text types and unknown codes.
int32_t BufferTypeSize(int32_t type);
// A number truncated toward zero to 32 bits; NaN and numbers outside the range give INT32_MIN.
inline int32_t Buffer_TruncateToInt32(double v) {
#if defined(__x86_64__)
  // The processor's truncation gives exactly this, INT32_MIN included, in one instruction: every
  // number written to a buffer passes here.
  return _mm_cvttsd_si32(_mm_set_sd(v));
#else
  return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : INT32_MIN;
#endif
}
// The same to 64 bits (INT64_MIN for NaN and numbers outside the range).
inline int64_t Buffer_TruncateToInt64(double v) {
#if defined(__x86_64__)
  return _mm_cvttsd_si64(_mm_set_sd(v));
#else
  return v >= -9223372036854775808.0 && v < 9223372036854775808.0 ? static_cast<int64_t>(v) : INT64_MIN;
#endif
}

// Numbers in the stream, stored in the host's byte order, which is the format's.
static_assert(std::endian::native == std::endian::little, "buffer items are little-endian");

// Bytes of the codes that hold a number: 0 for the half float (never written or converted), the
// text types and unknown codes.
inline constexpr int8_t kBufferNumberBytes[] = {0, 1, 1, 2, 2, 4, 4, 0, 4, 8, 1, 0, 8, 0};
inline int32_t Buffer_NumberBytes(int32_t type) {
  return uint32_t(type) < sizeof kBufferNumberBytes ? kBufferNumberBytes[type] : 0;
}

// A type code known when compiling, so that each number's width and conversions are constants.
template <int32_t Type>
using BufferCode = std::integral_constant<int32_t, Type>;

// The number codes 1 .. 12 as they are, every other code as 0. The dispatch below switches on
// this instead of the code itself, so that it stays one jump through a table even where the
// compiler knows the code lies in a narrow range (a switch on the code then becomes a chain of
// compares); a caller's loop over one code is then compiled as one loop per code, the jump paid
// once.
inline constexpr uint8_t kBufferNumberCodes[16] = {0, 1, 2, 3, 4, 5, 6, 0, 8, 9, 10, 0, 12, 0, 0, 0};

// Calls f with the BufferCode of a number code, or with BufferCode<0> for every other code: one
// branch on the code for the whole access.
template <class F>
[[gnu::always_inline]] inline decltype(auto) Buffer_WithNumberCode(int32_t type, F&& f) {
  switch (uint32_t(type) < 16 ? kBufferNumberCodes[type] : 0) {
    case buffer_u8: return f(BufferCode<buffer_u8>());
    case buffer_s8: return f(BufferCode<buffer_s8>());
    case buffer_u16: return f(BufferCode<buffer_u16>());
    case buffer_s16: return f(BufferCode<buffer_s16>());
    case buffer_u32: return f(BufferCode<buffer_u32>());
    case buffer_s32: return f(BufferCode<buffer_s32>());
    case buffer_f32: return f(BufferCode<buffer_f32>());
    case buffer_f64: return f(BufferCode<buffer_f64>());
    case buffer_bool: return f(BufferCode<buffer_bool>());
    case buffer_u64: return f(BufferCode<buffer_u64>());
    default: return f(BufferCode<0>());
  }
}

// Stores a value's number by a number code at to.
template <int32_t Type>
inline void Buffer_StoreNumberAs(const Value* value, uint8_t* to) {
  const double number = value ? value->real : 0.0;
  const auto put = [to](auto v) { std::memcpy(to, &v, sizeof v); };
  if constexpr (Type == buffer_u8 || Type == buffer_s8) put(static_cast<uint8_t>(Buffer_TruncateToInt32(number)));
  if constexpr (Type == buffer_u16 || Type == buffer_s16) put(static_cast<uint16_t>(Buffer_TruncateToInt32(number)));
  if constexpr (Type == buffer_u32) put(static_cast<uint32_t>(static_cast<uint64_t>(Buffer_TruncateToInt64(number))));
  if constexpr (Type == buffer_s32) put(Buffer_TruncateToInt32(number));
  if constexpr (Type == buffer_f32) put(static_cast<float>(number));
  if constexpr (Type == buffer_f64) put(number);
  if constexpr (Type == buffer_bool) put(static_cast<uint8_t>(number > 0.5 ? 1 : 0));
  if constexpr (Type == buffer_u64) put(value ? static_cast<uint64_t>(value->i64) : uint64_t(0));
}

// A value's second word, its flags and kind together: 0 for a plain real (flags 0), the common
// result of a read, which then needs nothing released and no kind written.
inline uint64_t Buffer_ValueTag(const Value* v) {
  uint64_t tag;
  std::memcpy(&tag, reinterpret_cast<const char*>(v) + offsetof(Value, flags), sizeof tag);
  return tag;
}
// A value's first word as it lies, whatever it holds.
inline double Buffer_ValuePayload(const Value* v) {
  double payload;
  std::memcpy(&payload, v, sizeof payload);
  return payload;
}
// Releases what a result holds and makes it a plain real. In place: an array keeps the address of
// the value that owns it.
void Buffer_ReleaseResult(Value* out);

// The number at from by a number code, as a real's payload (code 12: the 8 bytes as they lie).
template <int32_t Type>
inline double Buffer_NumberAt(const uint8_t* from) {
  const auto get = [from](auto v) {
    std::memcpy(&v, from, sizeof v);
    return v;
  };
  double v = 0;
  if constexpr (Type == buffer_u8 || Type == buffer_bool) v = get(uint8_t());
  if constexpr (Type == buffer_s8) v = get(int8_t());
  if constexpr (Type == buffer_u16) v = get(uint16_t());
  if constexpr (Type == buffer_s16) v = get(int16_t());
  if constexpr (Type == buffer_u32) v = get(uint32_t());
  if constexpr (Type == buffer_s32) v = get(int32_t());
  if constexpr (Type == buffer_f32) v = get(float());
  if constexpr (Type == buffer_f64) v = get(double());
  if constexpr (Type == buffer_u64) v = std::bit_cast<double>(get(int64_t()));
  return v;
}

// The same for a code known only when running (Buffer_NumberBytes > 0).
inline void Buffer_StoreNumber(int32_t type, const Value* value, uint8_t* to) {
  Buffer_WithNumberCode(type, [&](auto code) { Buffer_StoreNumberAs<code.value>(value, to); });
}
// The number into out, which becomes a plain real.
inline void Buffer_LoadNumber(int32_t type, const uint8_t* from, Value* out) {
  const double v = Buffer_WithNumberCode(type, [&](auto code) { return Buffer_NumberAt<code.value>(from); });
  if (Buffer_ValueTag(out) != 0) Buffer_ReleaseResult(out);
  out->real = v;
}

// The largest buffer: its block, alignment included, stays a 32-bit length, as the services that
// hand a buffer's bytes to files, sounds and packets take them. Larger sizes are refused.
constexpr int64_t kBufferMaxSize = 2147483647 - 512;
// Seeks keep the position within 0 .. 2^53, where the script's reals still count every byte.
constexpr int64_t kBufferMaxPosition = int64_t(1) << 53;

// Stream results besides 0 (done).
constexpr int32_t kBufferTypeNotUsable = -1;
constexpr int32_t kBufferNoRoom = -2;
constexpr int32_t kBufferFastWrongType = -4;
// The value a read past the end gives.
constexpr double kBufferReadPastEnd = -3;

class IBuffer {
 protected:
  // The in-line window, first in the object and together, so that an access touches the cursor
  // and one window beside it. On kinds that come in line the cursor is the address of the position
  // rounded up to the alignment, where the next item starts, so that no access rounds it; the
  // position itself is then the tail when the cursor is less than the alignment past it (an item
  // narrower than the alignment ended there), else the cursor (a wider item ended there, or
  // nothing rounded). On the other kinds the cursor is the position and the tail 0.
  // By width (1, 2, 4, 8 bytes) the window holds the addresses up to which an item may be read or
  // written in line and the cursor's step over one (the width rounded up to the alignment). Both
  // ends are 0 (nothing in line) on kinds that never come in line and for the widths 4 and 8 when
  // narrower than the alignment (those take a short step out of line); the widths 1 and 2 come in
  // line at every alignment, paying the step and the tail. The read end is the block's end; the
  // write end is no further than the used size, so that a write within it need not touch the used
  // size. SettleInLine makes them from the fields; in line the cursor only moves on.
  struct InLineEnds {
    uintptr_t read = 0;
    uintptr_t write = 0;
    uintptr_t step = 0;
  };
  uintptr_t cursor = 0;
  uintptr_t tail = 0;
  InLineEnds inLine[4];
  // The block's end for numbers written out of line without the stream (WriteAside): 0 on kinds
  // that never come in line.
  uintptr_t asideEnd = 0;

 public:
  // A buffer of size zeroed bytes; the alignment becomes the smallest power of two that is at
  // least (alignment AND 511), and at least 1.
  IBuffer(int32_t size, int32_t kind, int32_t alignment);
  // No storage: size 0, alignment 1, buffer_grow.
  IBuffer();
  virtual ~IBuffer();
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  // Stream: 0, or kBufferTypeNotUsable / kBufferNoRoom (kBufferFastWrongType for fast buffers).
  // The common case, a number that fits in the block of a buffer whose stream neither wraps nor
  // is the fast kind's, is taken here, in line: one compare of the item's end against the window
  // kept for its width (see InLineEnds), the cursor already at the aligned address. Numbers of 4
  // or 8 bytes narrower than the alignment take a short step beside it (the byte window says
  // whether they fit), and out of line (WriteAside) when written past the used size. The rest,
  // and every text, go to the kind's stream, which gives the same result for those cases too.
  // The buffer's fields are read and written again for every item (a call into the stream may
  // change them), so the window holds addresses: nothing but the cursor and one end is read.
  // Always in line, as callers that make several accesses would otherwise call one copy of the
  // whole dispatch.
  // A write hands the stream a copy of the value (WriteStreamOf), so that a caller's value whose
  // address goes nowhere else may stay in registers. A read's result is released in place (an
  // array it owns knows its address).
  [[gnu::always_inline]] int32_t Write(int32_t type, const Value* value) {
    if (value == nullptr) [[unlikely]]
      return WriteStream(type, value);
    return Buffer_WithNumberCode(type, [&](auto code) {
      constexpr int32_t width = kBufferNumberBytes[code.value];
      if constexpr (width == 0) {
        return WriteStreamOf(type, Buffer_ValuePayload(value), Buffer_ValueTag(value));
      } else {
        InLineEnds& ends = inLine[std::countr_zero(unsigned(width))];
        const uintptr_t at = cursor;
        const uintptr_t end = at + width;
        // Mostly within what was written before: one compare covers the block's end, the used
        // size, the alignment and the kinds that never come in line.
        if (end > ends.write) [[unlikely]] {
          if constexpr (width >= 4) {
            // Narrower than the alignment, within what was written: the byte window's end says
            // so, and the cursor takes this width's step.
            if (end <= inLine[0].write) {
              cursor = at + ends.step;
              tail = end;
              Buffer_StoreNumberAs<code.value>(value, reinterpret_cast<uint8_t*>(at));
              return 0;
            }
          }
          if (end > ends.read) {
            // Bytes and half words are in line wherever they fit in the block: the rest is the
            // stream's. Wider numbers may still fit past the used size.
            if constexpr (width >= 4) {
              return WriteAside<code.value>(Buffer_ValuePayload(value), Buffer_ValueTag(value));
            } else {
              return WriteStreamOf(type, Buffer_ValuePayload(value), Buffer_ValueTag(value));
            }
          }
          // Past the used size, within the block: only this width's end follows it (the others
          // are then short of it, which sends them here too; the cursor only moves on in line
          // and never stops short of the used size, so each write that comes here still ends
          // past it).
          usedSize = int64_t(end - uintptr_t(data));
          ends.write = end;
        }
        MoveInLine<width>(at, end, ends);
        Buffer_StoreNumberAs<code.value>(value, reinterpret_cast<uint8_t*>(at));
        return 0;
      }
    });
  }
  [[gnu::always_inline]] int32_t Read(int32_t type, Value* out) {
    return Buffer_WithNumberCode(type, [&](auto code) {
      constexpr int32_t width = kBufferNumberBytes[code.value];
      if constexpr (width == 0) {
        return ReadStream(type, out);
      } else {
        const InLineEnds& ends = inLine[std::countr_zero(unsigned(width))];
        const uintptr_t at = cursor;
        const uintptr_t end = at + width;
        if (end > ends.read) [[unlikely]] {
          if constexpr (width >= 4) {
            if (end <= inLine[0].read) {
              cursor = at + ends.step;
              tail = end;
              const double v = Buffer_NumberAt<code.value>(reinterpret_cast<const uint8_t*>(at));
              if (Buffer_ValueTag(out) != 0) [[unlikely]]
                Buffer_ReleaseResult(out);
              out->real = v;
              return 0;
            }
          }
          // Past the block's end, or a kind that never comes in line.
          return ReadStream(type, out);
        }
        MoveInLine<width>(at, end, ends);
        const double v = Buffer_NumberAt<code.value>(reinterpret_cast<const uint8_t*>(at));
        // Mostly a plain real already: then only the number is stored.
        if (Buffer_ValueTag(out) != 0) [[unlikely]]
          Buffer_ReleaseResult(out);
        out->real = v;
        return 0;
      }
    });
  }
  // base 0 from the start, 1 relative, 2 back from the end; the new position.
  virtual int64_t Seek(int32_t base, int64_t offset);
  // Typed access at an absolute offset, without the position or the alignment.
  virtual void Peek(int32_t offset, int32_t type, Value* out);
  virtual void Poke(int32_t offset, int32_t type, const Value* value);

  // Range services: a negative size means the whole buffer (or block).
  virtual bool Save(const char* path, int32_t offset, int32_t size);
  virtual bool Load(const char* path, int32_t sourceOffset, int32_t size, int32_t destinationOffset);
  virtual void Base64Encode(Value* out, int32_t offset, int32_t size);
  virtual bool Base64Decode(const char* text, int32_t destinationOffset, int32_t size);
  virtual void MD5(Value* out, int32_t offset, int32_t size);
  virtual void SHA1(Value* out, int32_t offset, int32_t size);
  // The used size afterwards. A negative size counts as 0; a size past kBufferMaxSize is refused
  // (a console line) and changes nothing.
  virtual int64_t Resize(int64_t newSize);
  virtual void Copy(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset);
  virtual void Fill(int32_t offset, int32_t size, int32_t type, const Value* value, int32_t stride, bool zeroGaps);
  // Surface pixels through the rendering services (nothing when the surface does not exist).
  virtual void GetSurface(int32_t surface, int32_t mode, int32_t offset, int32_t rowPadding);
  virtual void SetSurface(int32_t surface, int32_t offset, int32_t rowPadding);

  // Raw copies at the position; bytes copied.
  int32_t WriteData(const void* source, int32_t elementSize, int32_t count);
  int32_t ReadData(void* destination, int32_t elementSize, int32_t count);
  // A text as a string item (null: the text "\x04"); and a new copy of the next string item
  // (StringDuplicate; null when none was read).
  int32_t WriteString(const char* text);
  char* ReadStringCopy();
  // CopyMemoryToBuffer into this buffer (growing a grow or empty buffer, wrapping the
  // destination of a wrap buffer); false only for a null block.
  bool CopyFromMemory(const void* block, int32_t blockLength, int32_t sourceOffset, int32_t size,
                      int32_t destinationOffset);
  // A new zeroed memory-manager block holding the range; its length in *length.
  uint8_t* ExtractRange(int32_t offset, int32_t size, int32_t* length);
  uint8_t* GetData() { return data; }

  // Sizes and positions are 64-bit so that no sum of a position, an item and the alignment can
  // overflow, whatever a script seeks to.
  uint8_t* rawBlock = nullptr;  // as allocated or borrowed
  int64_t rawSize = 0;          // size + alignment
  uint8_t* data = nullptr;      // first aligned address in the raw block
  int64_t size = 0;
  int32_t alignment = 1;
  int32_t kind = buffer_grow;
  int32_t wrapOffset = 0;   // bytes wrapped round, modulo the alignment
  int32_t inUseCount = 0;   // pending loads and buffer sounds; blocks buffer_delete
  Value scratch = Value::MakeReal(0);
  bool ownsMemory = true;

  // The stream position, 0 .. kBufferMaxPosition (where Seek and the stream keep it). Set through
  // here only: the in-line window follows it.
  int64_t Position() const {
    if (!streamInLine) return int64_t(cursor - uintptr_t(data));
    return int64_t((cursor - tail < uintptr_t(alignment) ? tail : cursor) - uintptr_t(data));
  }
  void SetPosition(int64_t at) {
    // Kinds that never come in line keep their window shut and their tail 0: their stream moves
    // the position on every access, and settling each time would cost it.
    if (!streamInLine) {
      cursor = uintptr_t(data) + uint64_t(at);
      return;
    }
    SetPositionInLine(at);
  }
  // The high-water mark of written bytes, 0 .. size (a size set outside that is taken to the
  // nearer end). Set through here only: the in-line window follows it.
  int64_t UsedSize() const { return usedSize; }
  void SetUsedSize(int64_t bytes);
  // The used size after bytes up to end were touched.
  void NoteUsed(int64_t end);
  // Takes a new size, kind or alignment into the in-line window; every change to them ends here.
  // The block itself (data) changes in this module only, the position moving with it.
  void SettleInLine();

 protected:
  // The stream of this kind: every access, with alignment, wrapping, growth and texts.
  virtual int32_t WriteStream(int32_t type, const Value* value);
  virtual int32_t ReadStream(int32_t type, Value* out);
  // WriteStream of the value made of those two words (out of line).
  int32_t WriteStreamOf(int32_t type, double payload, uint64_t tag);
  // SetPosition on kinds that come in line: the cursor rounded, the tail and the window settled.
  void SetPositionInLine(int64_t at);
  // A number of 4 or 8 bytes narrower than the alignment written past the used size (one function
  // per number code): at the cursor when it fits in the block of a kind that comes in line, else
  // through the stream.
  template <int32_t Type>
  int32_t WriteAside(double payload, uint64_t tag);
  // The cursor past an item from at to end taken in line: the widths 4 and 8 come in line only
  // when at least as wide as the alignment and end aligned; the narrower ones step on to the next
  // aligned address, the tail keeping where the item ended.
  template <int32_t Width>
  [[gnu::always_inline]] void MoveInLine(uintptr_t at, uintptr_t end, const InLineEnds& ends) {
    if constexpr (Width >= 4) {
      (void)at, (void)ends;
      cursor = end;
    } else {
      cursor = at + ends.step;
      tail = end;
    }
  }
  // Whether the common case may be taken in line: not on wrap buffers nor on kinds whose stream
  // has rules of its own for every access.
  bool streamInLine = true;
  int64_t usedSize = 0;

  // The position rounded up to the alignment (counting the bytes wrapped round), and a wrap
  // buffer's position brought back into its block.
  int64_t AlignedPosition(int64_t at) const;
  int64_t WrappedPosition(int64_t at);
  // Moves n bytes between the position and outside, running on from offset 0 at the end; the
  // position ends after them. Writes follow the used size.
  void TransferWrapped(uint8_t* outside, int32_t n, bool write);
};

class Buffer_Standard : public IBuffer {
 public:
  using IBuffer::IBuffer;
};

// Unsigned bytes only, no alignment, no wrap and no used size in its stream.
class Buffer_Fast : public IBuffer {
 public:
  Buffer_Fast(int32_t size, int32_t kind, int32_t alignment) : IBuffer(size, kind, alignment) {
    streamInLine = false;
    SettleInLine();
    SetPosition(0);
  }
  int32_t Write(int32_t type, const Value* value);
  int32_t Read(int32_t type, Value* out);
  void Peek(int32_t offset, int32_t type, Value* out) override;
  void Poke(int32_t offset, int32_t type, const Value* value) override;

 protected:
  int32_t WriteStream(int32_t type, const Value* value) override { return Write(type, value); }
  int32_t ReadStream(int32_t type, Value* out) override { return Read(type, out); }
};

// The id table (the table owns its buffers) ------------------------------------------------
int32_t AllocBufferId();
// Raises the unknown-kind runtime error (and creates nothing, -1) for a kind outside 0 .. 4; a
// size past kBufferMaxSize is refused with a console line (-1).
int32_t CreateBuffer(int64_t size, int32_t kind, int32_t alignment);
// A fixed buffer over memory (owned when owns is true).
int32_t WrapMemoryInBuffer(void* memory, int32_t size, bool owns);
// Puts a buffer made elsewhere into a new id; the table owns it from then on.
int32_t Buffer_AddToTable(IBuffer* buffer);
IBuffer* GetBufferById(int32_t id);
// Destroys the buffer of a live id and frees the slot; anything else does nothing.
void DeleteBufferById(int32_t id);
int32_t BufferTable_SlotCount();
// Destroys every buffer and empties the table (shutdown and tests).
void Buffer_FreeAll();

// Copies size bytes of a block into a buffer (see buffer.cpp); the destination offset just past
// the last byte copied, or -1.
int32_t CopyMemoryToBuffer(IBuffer* buffer, const void* block, int32_t blockLength, int32_t sourceOffset, int32_t size,
                           int32_t destinationOffset, bool mayGrow, bool wrapDestination, bool wrapSource);
// The same between two plain blocks (no growth).
int32_t CopyMemoryWrapped(void* destination, int32_t destinationLength, const void* source, int32_t sourceLength,
                          int32_t sourceOffset, int32_t size, int32_t destinationOffset, bool wrapDestination,
                          bool wrapSource);
