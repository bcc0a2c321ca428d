// Byte buffers: the typed stream with alignment and the five kinds, random access, the range
// services (copies, fill, resize, base64, digests against Python's hashlib, files) and the id
// table, with the degenerate sizes that must never hang.
#include "engine/data/buffer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/runtime_error.h"
#include "tests/core/reference_inputs.h"
#include "tests/core/value_test_support.h"

namespace {

class BufferTest : public ValueTest {
 protected:
  void TearDown() override {
    Buffer_FreeAll();
    ValueTest::TearDown();
  }
  static Value R(double v) { return Value::MakeReal(v); }
  static std::vector<uint8_t> Bytes(const IBuffer& b) { return std::vector<uint8_t>(b.data, b.data + b.size); }
  // Reads one item and gives its real (or -1000 when the read failed).
  static double ReadReal(IBuffer& b, int type) {
    Value v = Value::MakeUndefined();
    const int32_t r = b.Read(type, &v);
    return r == 0 && v.Is(ValueKind::Real) ? v.real : -1000;
  }
  static std::string ReadText(IBuffer& b, int type) {
    Value v = Value::MakeUndefined();
    b.Read(type, &v);
    std::string t = Value_GetStringText(&v) ? Value_GetStringText(&v) : "<none>";
    if (v.NeedsRelease()) Value_Free(&v);
    return t;
  }
  static void WriteText(IBuffer& b, int type, const char* text) {
    Value v = Value::MakeUndefined();
    Value_MakeString(&v, text);
    EXPECT_EQ(b.Write(type, &v), 0);
    Value_Free(&v);
  }
  static std::string StringResult(Value& v) {
    std::string t = Value_GetStringText(&v) ? Value_GetStringText(&v) : "<none>";
    if (v.NeedsRelease()) Value_Free(&v);
    v = Value::MakeUndefined();
    return t;
  }
};

// The stream step by step as the format describes it: a byte vector, the position rounded to the
// alignment, wrap buffers moving byte by byte, grow buffers doubling, fast buffers taking single
// unsigned bytes. The buffer's own stream (with its quick path for whole, aligned numbers) must
// agree with it on every result, every byte, the position, the wrap offset, the used size and the
// size.
struct StreamModel {
  std::vector<uint8_t> bytes;
  int64_t position = 0, used = 0;
  int32_t alignment = 1, wrap = 0, kind = buffer_fixed;
  int64_t Size() const { return int64_t(bytes.size()); }

  static int64_t Trunc32(double v) { return v > -2147483649.0 && v < 2147483648.0 ? int64_t(v) : INT32_MIN; }
  static int64_t Trunc64(double v) {
    return v >= -9223372036854775808.0 && v < 9223372036854775808.0 ? int64_t(v) : INT64_MIN;
  }
  // The item's bytes, little-endian; empty when the code cannot be written.
  static std::vector<uint8_t> Encode(int32_t type, const Value& v) {
    uint64_t bits = 0;
    int n = 0;
    switch (type) {
      case buffer_u8: case buffer_s8: bits = uint64_t(Trunc32(v.real)); n = 1; break;
      case buffer_u16: case buffer_s16: bits = uint64_t(Trunc32(v.real)); n = 2; break;
      case buffer_u32: bits = uint64_t(Trunc64(v.real)); n = 4; break;
      case buffer_s32: bits = uint64_t(Trunc32(v.real)); n = 4; break;
      case buffer_f32: bits = std::bit_cast<uint32_t>(float(v.real)); n = 4; break;
      case buffer_f64: bits = std::bit_cast<uint64_t>(v.real); n = 8; break;
      case buffer_bool: bits = v.real > 0.5 ? 1 : 0; n = 1; break;
      case buffer_u64: bits = uint64_t(v.i64); n = 8; break;
      default: return {};
    }
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) out.push_back(uint8_t(bits >> (8 * i)));
    return out;
  }
  static int32_t Width(int32_t type) {
    switch (type) {
      case buffer_u8: case buffer_s8: case buffer_bool: return 1;
      case buffer_u16: case buffer_s16: case buffer_f16: return 2;
      case buffer_u32: case buffer_s32: case buffer_f32: return 4;
      case buffer_f64: case buffer_u64: return 8;
      default: return 0;
    }
  }
  void RoundAndWrap() {
    position = (position + wrap + alignment - 1) / alignment * alignment - wrap;
    while (kind == buffer_wrap && !bytes.empty() && position >= Size()) {
      wrap = int32_t((wrap + Size()) % alignment);
      position -= Size();
    }
  }
  void Step() {
    if (++position == Size()) {
      position = 0;
      wrap = int32_t((wrap + Size()) % alignment);
    }
  }
  int32_t Write(int32_t type, const Value& v) {
    if (kind == buffer_fast) {
      if (type != buffer_u8) return kBufferFastWrongType;
      if (position >= Size()) return kBufferNoRoom;
      bytes[size_t(position++)] = Encode(type, v)[0];
      return 0;
    }
    RoundAndWrap();
    if (kind == buffer_wrap && bytes.empty()) return kBufferNoRoom;
    if (position >= Size() && kind != buffer_grow) return kBufferNoRoom;
    const std::vector<uint8_t> item = Encode(type, v);
    if (item.empty()) return kBufferTypeNotUsable;
    const int64_t end = position + int64_t(item.size());
    if (end > Size()) {
      if (kind == buffer_grow) {
        int64_t grown = bytes.empty() ? 1 : Size();
        while (grown < end) grown *= 2;
        bytes.resize(size_t(grown), 0);
      } else if (kind != buffer_wrap) {
        return kBufferNoRoom;
      }
    }
    for (uint8_t b : item) {
      if (kind == buffer_wrap) {
        bytes[size_t(position)] = b;
        Step();
      } else {
        bytes[size_t(position++)] = b;
      }
    }
    used = std::min(std::max(used, position), Size());
    return 0;
  }
  // The result, and the value's payload bits (a real's double, or the 8 bytes of code 12).
  std::pair<int32_t, uint64_t> Read(int32_t type) {
    const auto real = [](double d) { return std::bit_cast<uint64_t>(d); };
    if (kind == buffer_fast) {
      if (type != buffer_u8) return {kBufferFastWrongType, real(0)};
      if (position >= Size()) return {kBufferNoRoom, real(0)};
      return {0, real(bytes[size_t(position++)])};
    }
    RoundAndWrap();
    if (kind == buffer_wrap && bytes.empty()) return {kBufferTypeNotUsable, real(kBufferReadPastEnd)};
    if (position >= Size()) return {kBufferTypeNotUsable, real(kBufferReadPastEnd)};
    const int32_t n = Width(type);
    if (position + n > Size() && kind != buffer_wrap) return {kBufferTypeNotUsable, real(kBufferReadPastEnd)};
    uint64_t bits = 0;
    for (int i = 0; i < n; ++i) {
      bits |= uint64_t(bytes[size_t(position)]) << (8 * i);
      if (kind == buffer_wrap) Step();
      else ++position;
    }
    switch (type) {
      case buffer_u8: return {0, real(double(uint8_t(bits)))};
      case buffer_s8: return {0, real(double(int8_t(bits)))};
      case buffer_u16: return {0, real(double(uint16_t(bits)))};
      case buffer_s16: return {0, real(double(int16_t(bits)))};
      case buffer_u32: return {0, real(double(uint32_t(bits)))};
      case buffer_s32: return {0, real(double(int32_t(bits)))};
      case buffer_f32: return {0, real(double(std::bit_cast<float>(uint32_t(bits))))};
      case buffer_f64: return {0, bits};
      case buffer_bool: return {0, real(double(uint8_t(bits)))};
      case buffer_u64: return {0, bits};
      default: return {kBufferTypeNotUsable, real(0)};
    }
  }
  // A resize as the buffer's: the bytes kept up to the new size and zeros after them; a position
  // past the new end goes back to the start.
  void Resize(int64_t n) {
    n = std::max<int64_t>(n, 0);
    bytes.resize(size_t(n), 0);
    if (position >= n) {
      position = 0;
      wrap = 0;
    }
    used = std::min(std::max(position, used), n);
  }
};

// Random steps on a buffer and its model: writes and reads of every number code (and of the half
// float and an unknown code), seeks to the edges and, when asked, resizes around the current size.
// After each step every result, byte, position, wrap offset, used size and size must agree.
class StreamRun {
 public:
  StreamRun(IBuffer& buffer, StreamModel& model, std::mt19937& random) : buffer_(buffer), model_(model), random_(random) {}
  int Pick(int n) { return int(random_() % unsigned(n)); }
  // Steps until done or a mismatch; the count of whole, aligned numbers written (those the buffer
  // may take in line).
  int Steps(int count, bool resizes, const std::string& trace) {
    static const double nan = std::nan("");
    static const double values[] = {0,     -1,          1,           2147483647.0, -2147483648.0, 2147483648.0,
                                    -2147483649.0, 4294967295.0, 4294967296.0, 1e300, -1e300,  nan,
                                    0.5,   0.6,         -0.5,        255.9,        -128.7,        65535,
                                    65536, 3.4028235e38, 1e39,       -0.0,         123456789.123, HUGE_VAL,
                                    -HUGE_VAL, 2147483647.9, -2147483648.9, 9.3e18, -9.3e18,   1.8446744073709552e19};
    int quick = 0;
    for (int op = 0; op < count; ++op) {
      SCOPED_TRACE(trace + " op " + std::to_string(op));
      // Every code that holds a number, the half float and one past the table.
      const int32_t codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14};
      const int32_t type = codes[Pick(int(std::size(codes)))];
      const int what = Pick(resizes ? 11 : 10);
      if (what < 5) {
        Value v = Value::MakeReal(values[Pick(int(std::size(values)))]);
        if (type == buffer_u64) v.i64 = int64_t(random_()) << 32 | random_();
        const int64_t before = buffer_.Position();
        EXPECT_EQ(buffer_.Write(type, &v), model_.Write(type, v)) << type;
        quick += buffer_.Position() == before + StreamModel::Width(type) && before % model_.alignment == 0;
      } else if (what < 9) {
        // The result may hold a string beforehand, which the read releases.
        Value out = Pick(4) == 0 ? ValueTest_Str("before") : Value::MakeReal(99);
        const int32_t result = buffer_.Read(type, &out);
        const auto [want, bits] = model_.Read(type);
        EXPECT_EQ(result, want) << type;
        EXPECT_TRUE(out.Is(ValueKind::Real)) << type;
        EXPECT_EQ(type == buffer_u64 && result == 0 ? uint64_t(out.i64) : std::bit_cast<uint64_t>(out.real), bits)
            << type;
      } else if (what < 10) {
        // Seeks to the edges: the start, the end, around them, and a step back over the start.
        const int64_t to = int64_t(Pick(int(model_.Size()) + 3)) - (model_.kind == buffer_wrap ? 1 : 0);
        buffer_.Seek(0, std::max<int64_t>(to, 0));
        model_.position = std::max<int64_t>(to, 0);
        model_.wrap = 0;
      } else {
        // Shrinks to nothing or below the position, keeps the size, grows past it.
        const int64_t to = std::max<int64_t>(model_.Size() + Pick(9) - 5, -1);
        const int64_t used = buffer_.Resize(to);
        model_.Resize(to);
        EXPECT_EQ(used, model_.used);
      }
      EXPECT_EQ(buffer_.Position(), model_.position);
      EXPECT_EQ(buffer_.wrapOffset, model_.wrap);
      EXPECT_EQ(buffer_.UsedSize(), model_.used);
      EXPECT_EQ(buffer_.size, model_.Size());
      EXPECT_EQ(Bytes(), model_.bytes);
      if (::testing::Test::HasFailure()) break;
    }
    return quick;
  }

 private:
  static Value ValueTest_Str(const char* text) {
    Value v = Value::MakeUndefined();
    Value_SetString(&v, text);
    return v;
  }
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(buffer_.data, buffer_.data + buffer_.size); }
  IBuffer& buffer_;
  StreamModel& model_;
  std::mt19937& random_;
};

// A buffer of a kind made as the id table makes it (through the base class, as the built-ins
// reach every kind), with its model.
std::unique_ptr<IBuffer> MakeBuffer(int32_t kind, int32_t alignment, int32_t size, StreamModel* model) {
  model->bytes.assign(size_t(size), 0);
  model->used = size;
  model->alignment = 1;
  while (model->alignment < (alignment & 511)) model->alignment <<= 1;
  model->kind = kind;
  if (kind == buffer_fast) return std::make_unique<Buffer_Fast>(size, kind, alignment);
  return std::make_unique<Buffer_Standard>(size, kind, alignment);
}

// Rounds of random streams on buffers of every kind, small size and alignment, each checked step
// by step against the model (with resizes when asked); answers how often the quick path was taken.
int RandomRounds(std::mt19937& random, int rounds, int steps, bool resizes) {
  const auto pick = [&](int n) { return int(random() % unsigned(n)); };
  int quick = 0;
  for (int round = 0; round < rounds && !::testing::Test::HasFailure(); ++round) {
    const int32_t kinds[] = {buffer_fixed, buffer_grow, buffer_wrap, buffer_vbuffer, buffer_fast};
    const int32_t kind = kinds[pick(5)];
    const int32_t alignment = 1 << pick(4);
    const int32_t size = pick(14) + (kind == buffer_wrap ? 1 : 0);
    StreamModel model;
    std::unique_ptr<IBuffer> buffer = MakeBuffer(kind, alignment, size, &model);
    quick += StreamRun(*buffer, model, random)
                 .Steps(steps, resizes, "round " + std::to_string(round) + " kind " + std::to_string(kind) +
                                            " align " + std::to_string(alignment) + " size " + std::to_string(size));
  }
  return quick;
}

TEST_F(BufferTest, TheStreamMatchesAStepByStepModel) {
  std::mt19937 random(20240607);
  EXPECT_GT(RandomRounds(random, 500, 60, false), 1000);  // the common case was taken often, at every edge the rounds reached
}

// The quick path follows every change of size: resizes that shrink a buffer under its position or
// to nothing and grow it again, on every kind, and buffers over borrowed memory.
TEST_F(BufferTest, TheStreamMatchesTheModelThroughResizesAndBorrowedMemory) {
  std::mt19937 random(20261215);
  int quick = RandomRounds(random, 300, 80, true);
  // A fixed buffer over borrowed memory, of every small size, with the same resizes.
  for (int32_t size = 0; size < 14 && !HasFailure(); ++size) {
    std::vector<uint8_t> memory(size_t(size) + 1, 0);
    const int32_t id = WrapMemoryInBuffer(memory.data(), size, false);
    StreamModel model;
    model.bytes.assign(size_t(size), 0);
    model.used = size;
    quick += StreamRun(*GetBufferById(id), model, random).Steps(80, true, "borrowed size " + std::to_string(size));
    DeleteBufferById(id);
  }
  EXPECT_GT(quick, 1000);
}

// Every single access at the edges of small buffers, against the model: each kind, alignment and
// size 0 .. 7, every start from 0 to past the end (aligned or not, so also size - 4 and size - 8),
// every code including those outside the table (a code must never be taken for another one), a
// missing value, and results that hold a flagged real, a string or an undefined value before.
TEST_F(BufferTest, EverySingleAccessAtTheEdgesOfSmallBuffersMatchesTheModel) {
  // The text codes, which read texts, have tests of their own.
  const int32_t codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 15, 0, -1, 16, 17, 22, 28, 262, INT32_MIN};
  const int32_t kinds[] = {buffer_fixed, buffer_grow, buffer_wrap, buffer_vbuffer, buffer_fast};
  int inLine = 0;
  for (int32_t kind : kinds) {
    for (int32_t alignment : {1, 2, 4, 8}) {
      for (int32_t size = 0; size < 8; ++size) {
        for (int32_t start = 0; start <= size + 1; ++start) {
          for (int32_t type : codes) {
            for (int result = 0; result < 4 && !HasFailure(); ++result) {
              SCOPED_TRACE("kind " + std::to_string(kind) + " align " + std::to_string(alignment) + " size " +
                           std::to_string(size) + " start " + std::to_string(start) + " type " +
                           std::to_string(type) + " result " + std::to_string(result));
              StreamModel model;
              std::unique_ptr<IBuffer> buffer = MakeBuffer(kind, alignment, size, &model);
              for (int32_t i = 0; i < size; ++i) buffer->data[i] = model.bytes[size_t(i)] = uint8_t(0x91 + 37 * i);
              buffer->Seek(0, start);
              model.position = start;
              // A write: of -2 (the u64 code: its own 8 bytes), or of no value at all, as 0.
              Value item = R(-2);
              if (type == buffer_u64) item.i64 = int64_t(0x8877665544332211);
              const bool none = result == 3;
              if (none) item = R(0);
              EXPECT_EQ(buffer->Write(type, none ? nullptr : &item), model.Write(type, item));
              EXPECT_EQ(buffer->Position(), model.position);
              EXPECT_EQ(buffer->UsedSize(), model.used);
              EXPECT_EQ(buffer->wrapOffset, model.wrap);
              EXPECT_EQ(Bytes(*buffer), model.bytes);
              // A read from the same start, into a result holding something else beforehand.
              buffer->Seek(0, start);
              model.position = start;
              model.wrap = 0;
              Value out = R(99);
              if (result == 1) out.flags = 8;
              if (result == 2) out = Str("before");
              if (result == 3) out = Value::MakeUndefined();
              const int64_t before = buffer->Position();
              const int32_t read = buffer->Read(type, &out);
              const auto [want, bits] = model.Read(type);
              EXPECT_EQ(read, want);
              EXPECT_TRUE(out.Is(ValueKind::Real));
              EXPECT_EQ(out.flags, 0u);
              EXPECT_EQ(type == buffer_u64 && read == 0 ? uint64_t(out.i64) : std::bit_cast<uint64_t>(out.real), bits);
              EXPECT_EQ(buffer->Position(), model.position);
              EXPECT_EQ(buffer->wrapOffset, model.wrap);
              inLine += read == 0 && before % alignment == 0 && buffer->Position() == before + BufferTypeSize(type);
              if (out.NeedsRelease()) Value_Free(&out);
            }
          }
        }
      }
    }
  }
  EXPECT_GT(inLine, 1000);
}

// A write follows the used size from wherever it stands: below the item, inside it, at its end
// and past it, on every kind, alignment and small size, from every start, for each width; used
// sizes set outside 0 .. size are taken to the nearer end, and a write then follows the stream's
// rules as well. The bytes, position and used size must be the model's after each write.
TEST_F(BufferTest, WritesFollowTheUsedSizeFromWhereverItStands) {
  const int32_t codes[] = {buffer_u8, buffer_s16, buffer_s32, buffer_f64};
  const int32_t kinds[] = {buffer_fixed, buffer_grow, buffer_wrap, buffer_vbuffer, buffer_fast};
  int inLine = 0;
  for (int32_t kind : kinds) {
    for (int32_t alignment : {1, 4, 8}) {
      for (int32_t size = 0; size < 10; ++size) {
        std::vector<int64_t> useds = {-1, INT64_MIN, size + 1, INT64_MAX};
        for (int32_t u = 0; u <= size; ++u) useds.push_back(u);
        for (int64_t used : useds) {
          for (int32_t start = 0; start <= size + 1; ++start) {
            for (int32_t type : codes) {
              if (HasFailure()) return;
              SCOPED_TRACE("kind " + std::to_string(kind) + " align " + std::to_string(alignment) + " size " +
                           std::to_string(size) + " used " + std::to_string(used) + " start " +
                           std::to_string(start) + " type " + std::to_string(type));
              StreamModel model;
              std::unique_ptr<IBuffer> buffer = MakeBuffer(kind, alignment, size, &model);
              buffer->SetUsedSize(used);
              model.used = std::clamp<int64_t>(used, 0, size);
              EXPECT_EQ(buffer->UsedSize(), model.used);
              buffer->Seek(0, start);
              model.position = start;
              const Value item = R(-2);
              // Twice: the second write starts where the first left the used size.
              for (int write = 0; write < 2; ++write) {
                const int64_t before = buffer->UsedSize();
                EXPECT_EQ(buffer->Write(type, &item), model.Write(type, item));
                EXPECT_EQ(buffer->Position(), model.position);
                EXPECT_EQ(buffer->UsedSize(), model.used);
                EXPECT_EQ(buffer->size, model.Size());
                EXPECT_EQ(Bytes(*buffer), model.bytes);
                inLine += buffer->UsedSize() > before && buffer->size == size;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(inLine, 500);  // writes past the used size within the block were many
}

// Scripted runs across the edges where an item stops being taken in line and the stream takes
// over: the block's exact end, growth (and a resize that moves the block), wrapping, alignment
// padding between narrow and wide items, seeks and positions set from outside to unaligned
// places, writes crossing a used size below them in several widths, alignments wider than any
// item, the vertex and fast kinds and borrowed memory. Every step must agree with the model.
TEST_F(BufferTest, ScriptedRunsAcrossTheInLineEdgesMatchTheModel) {
  // w: write the code n; r: read the code n; s: seek to n; p: set the position to n (as the
  // built-ins that copy into a buffer do); u: set the used size to n; z: resize to n.
  struct Op {
    char what;
    int32_t n;
  };
  struct Case {
    const char* name;
    int32_t kind, alignment, size;
    bool borrowed;
    std::vector<Op> ops;
  };
  const Case cases[] = {
      {"exact end of a fixed block",
       buffer_fixed, 4, 12, false,
       {{'w', buffer_s32}, {'w', buffer_s32}, {'w', buffer_s32}, {'w', buffer_s32}, {'w', buffer_u8}, {'s', 0},
        {'r', buffer_s32}, {'r', buffer_s32}, {'r', buffer_s32}, {'r', buffer_s32}, {'r', buffer_u8}}},
      {"every width up to a byte short of the end",
       buffer_fixed, 1, 15, false,
       {{'w', buffer_f64}, {'w', buffer_f64}, {'w', buffer_u32}, {'w', buffer_u16}, {'w', buffer_u8},
        {'w', buffer_u8}, {'s', 0}, {'r', buffer_f64}, {'r', buffer_u32}, {'r', buffer_u16}, {'r', buffer_u8},
        {'r', buffer_u8}, {'s', 11}, {'r', buffer_u64}, {'r', buffer_s32}}},
      {"growth from within the used size past the block",
       buffer_grow, 1, 6, false,
       {{'w', buffer_s32}, {'w', buffer_s32}, {'w', buffer_s32}, {'w', buffer_s32}, {'w', buffer_u8},
        {'w', buffer_u8}, {'w', buffer_u8}, {'s', 0}, {'r', buffer_s32}, {'r', buffer_s32}, {'r', buffer_s32},
        {'r', buffer_s32}, {'r', buffer_u8}, {'r', buffer_u8}, {'r', buffer_u8}, {'r', buffer_u8}}},
      {"a shrink under the position and a resize that moves the block",
       buffer_grow, 8, 16, false,
       {{'w', buffer_f64}, {'z', 4}, {'w', buffer_s32}, {'w', buffer_s32}, {'z', 64}, {'w', buffer_f64},
        {'w', buffer_f64}, {'w', buffer_f64}, {'s', 0}, {'r', buffer_s32}, {'r', buffer_s32}, {'r', buffer_f64},
        {'r', buffer_f64}, {'r', buffer_f64}, {'z', 0}, {'w', buffer_u8}, {'r', buffer_u8}}},
      {"wrapping round the end",
       buffer_wrap, 2, 6, false,
       {{'w', buffer_s32}, {'w', buffer_s32}, {'w', buffer_s32}, {'w', buffer_u8}, {'w', buffer_s32}, {'s', 0},
        {'r', buffer_s32}, {'r', buffer_s32}, {'r', buffer_u8}, {'r', buffer_s32}}},
      {"padding between narrow and wide items",
       buffer_fixed, 4, 40, false,
       {{'w', buffer_u8}, {'w', buffer_s32}, {'w', buffer_u16}, {'w', buffer_f64}, {'w', buffer_bool},
        {'w', buffer_f32}, {'w', buffer_s16}, {'w', buffer_u8}, {'w', buffer_u64}, {'w', buffer_s8}, {'s', 0},
        {'r', buffer_u8}, {'r', buffer_s32}, {'r', buffer_u16}, {'r', buffer_f64}, {'r', buffer_bool},
        {'r', buffer_f32}, {'r', buffer_s16}, {'r', buffer_u8}, {'r', buffer_u64}, {'r', buffer_s8}}},
      {"bytes and half words in a buffer aligned to 2",
       buffer_grow, 2, 6, false,
       {{'w', buffer_u8}, {'w', buffer_s16}, {'w', buffer_u8}, {'w', buffer_bool}, {'w', buffer_s16}, {'s', 0},
        {'r', buffer_u8}, {'r', buffer_s16}, {'r', buffer_u8}, {'r', buffer_bool}, {'r', buffer_s16}}},
      {"unaligned seeks and positions set from outside",
       buffer_fixed, 4, 24, false,
       {{'s', 1}, {'w', buffer_s32}, {'s', 2}, {'r', buffer_s32}, {'p', 6}, {'w', buffer_u16}, {'p', 9},
        {'r', buffer_f64}, {'p', 13}, {'w', buffer_s32}, {'s', 20}, {'w', buffer_s32}, {'w', buffer_s32},
        {'p', 3}, {'w', buffer_f64}, {'r', buffer_f64}, {'p', 30}, {'r', buffer_u8}, {'w', buffer_u8}}},
      {"writes of several widths across a used size below them",
       buffer_fixed, 1, 24, false,
       {{'u', 3}, {'w', buffer_s32}, {'w', buffer_u8}, {'w', buffer_s32}, {'w', buffer_u16}, {'s', 0},
        {'w', buffer_f64}, {'w', buffer_f64}, {'w', buffer_u8}, {'s', 2}, {'w', buffer_u8}, {'u', 0}, {'s', 0},
        {'w', buffer_u16}, {'w', buffer_s32}, {'w', buffer_u8}, {'w', buffer_f64}, {'w', buffer_u16}}},
      {"an alignment wider than every item",
       buffer_fixed, 16, 48, false,
       {{'w', buffer_u8}, {'w', buffer_f64}, {'w', buffer_s32}, {'w', buffer_u8}, {'s', 0}, {'r', buffer_u8},
        {'r', buffer_f64}, {'r', buffer_s32}, {'r', buffer_u8}}},
      {"four-byte items in a buffer aligned to 8",
       buffer_fixed, 8, 24, false,
       {{'w', buffer_s32}, {'w', buffer_s32}, {'w', buffer_f64}, {'w', buffer_s32}, {'s', 0}, {'r', buffer_s32},
        {'r', buffer_s32}, {'r', buffer_f64}, {'r', buffer_s32}}},
      {"bytes and half words at alignment 4 up to the block's last byte after padding",
       buffer_fixed, 4, 13, false,
       {{'w', buffer_u8}, {'w', buffer_u16}, {'w', buffer_s8}, {'w', buffer_bool}, {'w', buffer_u8},
        {'w', buffer_s16}, {'s', 0}, {'r', buffer_u8}, {'r', buffer_u16}, {'r', buffer_s8}, {'r', buffer_bool},
        {'r', buffer_u8}, {'r', buffer_s16}, {'s', 11}, {'r', buffer_u8}, {'r', buffer_u8}}},
      {"narrow and wide items at alignment 8 and positions just short of it",
       buffer_fixed, 8, 42, false,
       {{'w', buffer_u8}, {'w', buffer_f64}, {'w', buffer_s16}, {'w', buffer_s32}, {'p', 7}, {'w', buffer_u16},
        {'p', 15}, {'r', buffer_u8}, {'p', 31}, {'w', buffer_u8}, {'w', buffer_u16}, {'w', buffer_u8}, {'s', 0},
        {'r', buffer_u8}, {'r', buffer_f64}, {'r', buffer_s16}, {'r', buffer_s32}, {'r', buffer_u16},
        {'s', 39}, {'r', buffer_s32}, {'r', buffer_u16}}},
      {"bytes, half words and words at alignment 16 to the end of the block",
       buffer_grow, 16, 34, false,
       {{'w', buffer_u8}, {'w', buffer_s16}, {'w', buffer_u16}, {'s', 0}, {'r', buffer_u8}, {'r', buffer_s16},
        {'r', buffer_u16}, {'r', buffer_u8}, {'p', 1}, {'w', buffer_s32}, {'w', buffer_f32}, {'w', buffer_u8},
        {'s', 0}, {'r', buffer_s32}, {'r', buffer_f32}, {'r', buffer_u8}}},
      {"four-byte items at alignment 8 to the block's exact end",
       buffer_fixed, 8, 20, false,
       {{'w', buffer_s32}, {'w', buffer_u32}, {'w', buffer_f32}, {'w', buffer_s32}, {'s', 0}, {'r', buffer_s32},
        {'r', buffer_u32}, {'r', buffer_f32}, {'r', buffer_s32}, {'p', 17}, {'r', buffer_u8}}},
      {"narrow items at alignment 8 across a used size below them",
       buffer_fixed, 8, 40, false,
       {{'u', 6}, {'w', buffer_s32}, {'w', buffer_s32}, {'w', buffer_u8}, {'w', buffer_s32}, {'w', buffer_u16},
        {'s', 0}, {'u', 1}, {'w', buffer_u8}, {'w', buffer_u16}, {'w', buffer_u8}, {'w', buffer_s32},
        {'s', 0}, {'r', buffer_u8}, {'r', buffer_u16}, {'r', buffer_u8}, {'r', buffer_s32}, {'r', buffer_u16}}},
      {"the vertex kind",
       buffer_vbuffer, 4, 16, false,
       {{'w', buffer_f32}, {'w', buffer_f32}, {'w', buffer_f32}, {'w', buffer_f32}, {'w', buffer_f32}, {'s', 0},
        {'r', buffer_f32}, {'r', buffer_f32}, {'r', buffer_f32}, {'r', buffer_f32}, {'r', buffer_f32}}},
      {"the fast kind",
       buffer_fast, 1, 3, false,
       {{'w', buffer_u8}, {'w', buffer_u8}, {'w', buffer_u8}, {'w', buffer_u8}, {'w', buffer_s32}, {'s', 0},
        {'r', buffer_u8}, {'r', buffer_u8}, {'r', buffer_u8}, {'r', buffer_u8}, {'r', buffer_s32}}},
      {"borrowed memory",
       buffer_fixed, 1, 7, true,
       {{'w', buffer_s32}, {'w', buffer_s32}, {'w', buffer_u16}, {'w', buffer_u8}, {'w', buffer_u8}, {'s', 0},
        {'r', buffer_s32}, {'r', buffer_u16}, {'r', buffer_u8}, {'r', buffer_u8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamModel model;
    std::unique_ptr<IBuffer> owned;
    std::vector<uint8_t> memory(size_t(c.size), 0);
    IBuffer* buffer = nullptr;
    if (c.borrowed) {
      buffer = GetBufferById(WrapMemoryInBuffer(memory.data(), c.size, false));
      model.bytes = memory;
      model.used = c.size;
    } else {
      owned = MakeBuffer(c.kind, c.alignment, c.size, &model);
      buffer = owned.get();
    }
    // Each case stops at its first wrong step, and the next case still runs.
    const testing::TestResult* results = testing::UnitTest::GetInstance()->current_test_info()->result();
    const int failuresBefore = results->total_part_count();
    for (size_t i = 0; i < c.ops.size() && results->total_part_count() == failuresBefore; ++i) {
      const Op op = c.ops[i];
      SCOPED_TRACE("step " + std::to_string(i) + " " + op.what + std::to_string(op.n));
      if (op.what == 'w') {
        Value v = R(-1000.0 + 77.0 * double(i));
        if (op.n == buffer_u64) v.i64 = int64_t(0x0102030405060708) * int64_t(i + 1);
        EXPECT_EQ(buffer->Write(op.n, &v), model.Write(op.n, v));
      } else if (op.what == 'r') {
        Value out = R(99);
        const int32_t result = buffer->Read(op.n, &out);
        const auto [want, bits] = model.Read(op.n);
        EXPECT_EQ(result, want);
        EXPECT_EQ(op.n == buffer_u64 && result == 0 ? uint64_t(out.i64) : std::bit_cast<uint64_t>(out.real), bits);
      } else if (op.what == 's') {
        buffer->Seek(0, op.n);
        model.position = op.n;
        model.wrap = 0;
      } else if (op.what == 'p') {
        buffer->SetPosition(op.n);
        model.position = op.n;
      } else if (op.what == 'u') {
        buffer->SetUsedSize(op.n);
        model.used = op.n;
      } else {
        EXPECT_EQ(buffer->Resize(op.n), (model.Resize(op.n), model.used));
      }
      EXPECT_EQ(buffer->Position(), model.position);
      EXPECT_EQ(buffer->UsedSize(), model.used);
      EXPECT_EQ(buffer->wrapOffset, model.wrap);
      EXPECT_EQ(Bytes(*buffer), model.bytes);
    }
  }
}

// A read puts its number where the result was, releasing what the result held there and then:
// a string shared with another value loses one count, an array the result owned loses its owner
// (another value holding it must then copy it before writing), whether the read is taken in line,
// runs past the end or is refused.
TEST_F(BufferTest, AReadReleasesWhatItsResultHeldInPlace) {
  struct Case {
    const char* name;
    int32_t kind, size, start, type, result;
    double number;
  } cases[] = {
      {"in line", buffer_fixed, 8, 4, buffer_s32, 0, double(0x100f0e0d)},
      {"in line, last byte", buffer_grow, 8, 7, buffer_u8, 0, 16},
      {"past the end", buffer_fixed, 8, 6, buffer_s32, kBufferTypeNotUsable, kBufferReadPastEnd},
      {"unknown code", buffer_fixed, 8, 0, 22, kBufferTypeNotUsable, 0},
      {"wrapping", buffer_wrap, 6, 5, buffer_u16, 0, double(0x090e)},
      {"fast", buffer_fast, 8, 1, buffer_u8, 0, 10},
  };
  for (const Case& c : cases) {
    for (bool array : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (array ? " array" : " string"));
      StreamModel model;
      std::unique_ptr<IBuffer> buffer = MakeBuffer(c.kind, 1, c.size, &model);
      for (int32_t i = 0; i < c.size; ++i) buffer->data[i] = uint8_t(9 + i);
      buffer->Seek(0, c.start);
      Value out = Value::MakeUndefined();
      if (array) {
        Value element = R(5);
        Value_SetArrayElement(&out, &element, 0);
      } else {
        out = Str("held");
      }
      Value other = Value::MakeUndefined();
      other.Assign(&out);
      ASSERT_EQ(out.Kind(), array ? ValueKind::Array : ValueKind::String);
      EXPECT_EQ(buffer->Read(c.type, &out), c.result);
      EXPECT_TRUE(out.Is(ValueKind::Real));
      EXPECT_EQ(out.flags, 0u);
      EXPECT_EQ(out.real, c.number);
      if (array) {
        EXPECT_EQ(other.arr->refCount, 1);
        EXPECT_EQ(other.arr->owner, nullptr) << "the array keeps a released value as its owner";
      } else {
        EXPECT_EQ(other.str->refCount, 1);
        EXPECT_EQ(Text(other), "held");
      }
      Value_Free(&other);
    }
  }
}

TEST_F(BufferTest, AlignmentIsAPowerOfTwoBelow512) {
  const std::pair<int32_t, int32_t> cases[] = {{1, 1}, {3, 4}, {4, 4}, {5, 8}, {600, 128}, {512, 1}, {1024, 1}, {0, 1}};
  for (const auto& [requested, alignment] : cases) {
    Buffer_Standard b(8, buffer_fixed, requested);
    EXPECT_EQ(b.alignment, alignment) << requested;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % uintptr_t(alignment), 0u) << requested;
    EXPECT_EQ(b.UsedSize(), 8);
  }
}

TEST_F(BufferTest, StreamAlignmentGrowthAndTheFixedEnd) {
  // A grow buffer of 10 with alignment 4: u8 at 0, s32 at 4, s32 at 8 grows it to 20.
  Buffer_Standard grow(10, buffer_grow, 4);
  Value one = R(1);
  Value big = R(-2);
  EXPECT_EQ(grow.Write(buffer_u8, &one), 0);
  EXPECT_EQ(grow.Write(buffer_s32, &big), 0);
  EXPECT_EQ(grow.Position(), 8);
  EXPECT_EQ(grow.Write(buffer_s32, &big), 0);
  EXPECT_EQ(grow.size, 20);
  EXPECT_EQ(grow.Position(), 12);
  EXPECT_EQ(grow.data[4], 0xfe);
  EXPECT_EQ(grow.data[8], 0xfe);

  // A fixed buffer of 4 at position 2 with alignment 4: the rounded position stays.
  Buffer_Standard fixed(4, buffer_fixed, 4);
  fixed.SetPosition(2);
  EXPECT_EQ(fixed.Write(buffer_u8, &one), kBufferNoRoom);
  EXPECT_EQ(fixed.Position(), 4);

  // Reads at the end give -3 with -1; a half float moves by 2 and fails.
  Buffer_Standard small(4, buffer_fixed, 1);
  Value out = Value::MakeUndefined();
  EXPECT_EQ(small.Read(buffer_f16, &out), kBufferTypeNotUsable);
  EXPECT_EQ(out.real, 0);
  EXPECT_EQ(small.Position(), 2);
  EXPECT_EQ(small.Read(buffer_u32, &out), kBufferTypeNotUsable);
  EXPECT_EQ(out.real, kBufferReadPastEnd);
  Value half = R(1);
  EXPECT_EQ(small.Write(buffer_f16, &half), kBufferTypeNotUsable);
  EXPECT_EQ(small.Write(99, &half), kBufferTypeNotUsable);
}

TEST_F(BufferTest, WrapBufferKeepsAlignmentAcrossLaps) {
  Buffer_Standard wrap(10, buffer_wrap, 4);
  for (double v : {0x11111111, 0x22222222, 0x33333333}) {
    Value item = R(v);
    EXPECT_EQ(wrap.Write(buffer_u32, &item), 0);
  }
  EXPECT_EQ((std::vector<uint8_t>{wrap.data[8], wrap.data[9], wrap.data[0], wrap.data[1]}),
            (std::vector<uint8_t>{0x33, 0x33, 0x33, 0x33}));
  EXPECT_EQ(wrap.Position(), 2);
  EXPECT_EQ(wrap.wrapOffset, 2);
  Value next = R(0x44444444);
  EXPECT_EQ(wrap.Write(buffer_u32, &next), 0);
  EXPECT_EQ(wrap.data[2], 0x44);
  EXPECT_EQ(wrap.Position(), 6);

  // Reading runs over the end the same way.
  wrap.Seek(0, 8);
  EXPECT_EQ(ReadReal(wrap, buffer_u32), double(0x33333333));
  EXPECT_EQ(wrap.Position(), 2);

  // A relative seek back over the start.
  Buffer_Standard seek(10, buffer_wrap, 4);
  seek.SetPosition(1);
  EXPECT_EQ(seek.Seek(1, -3), 8);
  EXPECT_EQ(seek.wrapOffset, 2);
  EXPECT_EQ(seek.Seek(2, 3), 7);
  EXPECT_EQ(seek.wrapOffset, 0);
  EXPECT_EQ(seek.Seek(7, 3), 7) << "an unknown base keeps the position";
  Buffer_Standard fixed(10, buffer_fixed, 1);
  EXPECT_EQ(fixed.Seek(1, -30), 0);
  EXPECT_EQ(fixed.Seek(0, 25), 25) << "past the end is allowed; reads there fail";
  EXPECT_EQ(ReadReal(fixed, buffer_u8), -1000);
}

// A relative seek on a wrap buffer lands where stepping lap by lap lands, position and wrap offset
// both, however far it goes: offsets differing by whole laps of size x alignment are the same
// seek, so each far one is checked against a near one stepped through.
TEST_F(BufferTest, FarWrapSeeksLandWhereStepsWould) {
  // Relative seek by laps of the size, as the stream's rules step it.
  const auto stepped = [](int64_t size, int32_t alignment, int64_t position, int32_t wrap, int64_t offset) {
    int64_t p = position + offset;
    while (p < 0) {
      wrap = int32_t((wrap + alignment - size % alignment) % alignment);
      p += size;
    }
    while (p >= size) {
      wrap = int32_t((wrap + size) % alignment);
      p -= size;
    }
    return std::pair<int64_t, int32_t>{p, wrap};
  };
  struct Case {
    int32_t size, alignment;
    int64_t position;
    int32_t wrap;
    int64_t offset;
  };
  const Case cases[] = {
      {1, 1, 0, 0, 2147483648LL},          {1, 1, 0, 0, -2147483648LL},
      {3, 4, 1, 3, 2147483648LL},          {3, 4, 2, 1, -2147483648LL},
      {10, 4, 1, 0, -3},                    {10, 4, 7, 2, 2147483647LL},
      {7, 8, 6, 5, -2147483647LL},          {7, 8, 0, 0, int64_t(1) << 62},
      {7, 8, 3, 0, -(int64_t(1) << 62)},    {1000, 256, 999, 200, 4000000000000LL},
      {5, 2, 4, 1, INT64_MAX},              {5, 2, 4, 1, INT64_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + "/" + std::to_string(c.alignment) + " by " + std::to_string(c.offset));
    Buffer_Standard b(c.size, buffer_wrap, c.alignment);
    ASSERT_EQ(b.alignment, c.alignment);
    b.SetPosition(c.position);
    b.wrapOffset = c.wrap;
    // Offsets past 2^62 are held there first.
    const int64_t limit = int64_t(1) << 62;
    const int64_t offset = std::clamp(c.offset, -limit, limit);
    const int64_t period = int64_t(c.size) * c.alignment;
    const auto [p, wrap] = stepped(c.size, c.alignment, c.position, c.wrap, offset % period);
    EXPECT_EQ(b.Seek(1, c.offset), p);
    EXPECT_EQ(b.Position(), p);
    EXPECT_EQ(b.wrapOffset, wrap);
  }
}

TEST_F(BufferTest, TypeTable) {
  struct Case {
    int type;
    double value;
    std::vector<uint8_t> bytes;
    double readBack;
  } cases[] = {
      {buffer_u8, 300, {0x2c}, 44},
      {buffer_s8, -1, {0xff}, -1},
      {buffer_u16, 65537, {0x01, 0x00}, 1},
      {buffer_s16, -2.9, {0xfe, 0xff}, -2},
      {buffer_u32, -1, {0xff, 0xff, 0xff, 0xff}, 4294967295.0},
      {buffer_u32, 4294967296.0 + 7, {7, 0, 0, 0}, 7},
      {buffer_s32, 3e10, {0, 0, 0, 0x80}, -2147483648.0},
      {buffer_s32, std::nan(""), {0, 0, 0, 0x80}, -2147483648.0},
      {buffer_f32, 0.1, {0xcd, 0xcc, 0xcc, 0x3d}, double(0.1f)},
      {buffer_f64, 5, {0, 0, 0, 0, 0, 0, 0x14, 0x40}, 5},
      {buffer_bool, 0.6, {1}, 1},
      {buffer_bool, 0.5, {0}, 0},
      {buffer_u64, 5, {0, 0, 0, 0, 0, 0, 0x14, 0x40}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Buffer_Standard b(8, buffer_fixed, 1);
    Value v = R(c.value);
    ASSERT_EQ(b.Write(c.type, &v), 0);
    EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + c.bytes.size()), c.bytes);
    EXPECT_EQ(b.Position(), int32_t(c.bytes.size()));
    EXPECT_EQ(BufferTypeSize(c.type), int32_t(c.bytes.size()));
    b.Seek(0, 0);
    EXPECT_EQ(ReadReal(b, c.type), c.readBack);
    if (c.type != buffer_u64) {
      Value peeked = Value::MakeUndefined();
      b.Peek(0, c.type, &peeked);
      EXPECT_EQ(peeked.real, c.readBack);
    }
  }
  EXPECT_EQ(BufferTypeSize(buffer_string), 0);
  EXPECT_EQ(BufferTypeSize(buffer_text), 0);
  EXPECT_EQ(BufferTypeSize(0), 0);
}

TEST_F(BufferTest, TextsEndAtTheUsedSize) {
  Buffer_Standard b(8, buffer_grow, 1);
  b.SetUsedSize(0);
  WriteText(b, buffer_text, "ab");
  WriteText(b, buffer_string, "cd");
  EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + 5), (std::vector<uint8_t>{0x61, 0x62, 0x63, 0x64, 0}));
  EXPECT_EQ(b.UsedSize(), 5);
  b.Seek(0, 0);
  EXPECT_EQ(ReadText(b, buffer_string), "abcd");
  EXPECT_EQ(b.Position(), 5);
  // Without a terminator before the used size the text stops there.
  Value x = R('x');
  b.Poke(5, buffer_u8, &x);
  EXPECT_EQ(ReadText(b, buffer_text), "x");
  // A text type needs a text.
  Value number = R(5);
  EXPECT_EQ(b.Write(buffer_text, &number), kBufferTypeNotUsable);

  // The string helpers; a null text is written as "\x04".
  Buffer_Standard s(16, buffer_fixed, 1);
  EXPECT_EQ(s.WriteString("hi"), 0);
  EXPECT_EQ(s.WriteString(nullptr), 0);
  s.Seek(0, 0);
  char* first = s.ReadStringCopy();
  char* second = s.ReadStringCopy();
  EXPECT_STREQ(first, "hi");
  EXPECT_STREQ(second, "\x04");
  MemoryManager::Free(first);
  MemoryManager::Free(second);
  s.Seek(0, 16);
  EXPECT_EQ(s.ReadStringCopy(), nullptr);
}

TEST_F(BufferTest, PeekAndPokeIgnoreThePosition) {
  Buffer_Standard b(6, buffer_fixed, 4);
  b.SetUsedSize(0);
  Value v = R(0x0201);
  b.Poke(4, buffer_u16, &v);
  EXPECT_EQ(b.Position(), 0);
  EXPECT_EQ(b.UsedSize(), 6);
  b.Poke(5, buffer_u16, &v);  // would run past the end
  EXPECT_EQ(b.data[5], 0x02);
  b.Poke(-1, buffer_u8, &v);
  b.Poke(0, buffer_u64, &v);
  EXPECT_EQ(b.data[0], 0);
  Value out = Value::MakeUndefined();
  b.Peek(5, buffer_u16, &out);
  EXPECT_EQ(out.real, 0);
  // A wrap buffer peeks and pokes across its end.
  Buffer_Standard wrap(4, buffer_wrap, 1);
  Value w = R(0x0a0b0c0d);
  wrap.Poke(6, buffer_u32, &w);
  EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{0x0b, 0x0a, 0x0d, 0x0c}));
  wrap.Peek(10, buffer_u32, &out);
  EXPECT_EQ(out.real, double(0x0a0b0c0d));
}

TEST_F(BufferTest, FastBuffersTakeBytesOnly) {
  Buffer_Fast fast(2, buffer_fast, 8);
  Value v = R(257);
  Value out = Value::MakeUndefined();
  EXPECT_EQ(fast.Write(buffer_u16, &v), kBufferFastWrongType);
  EXPECT_EQ(fast.Write(buffer_u8, &v), 0);
  EXPECT_EQ(fast.Write(buffer_u8, &v), 0);
  EXPECT_EQ(fast.Write(buffer_u8, &v), kBufferNoRoom);
  fast.Seek(0, 0);
  EXPECT_EQ(fast.Read(buffer_u8, &out), 0);
  EXPECT_EQ(out.real, 1);
  EXPECT_EQ(fast.Read(buffer_s8, &out), kBufferFastWrongType);
  fast.Poke(1, buffer_u8, &v);
  fast.Peek(1, buffer_u16, &out);
  EXPECT_EQ(out.real, 0);
  fast.Peek(1, buffer_u8, &out);
  EXPECT_EQ(out.real, 1);
}

TEST_F(BufferTest, RawCopiesAtThePosition) {
  Buffer_Standard fixed(10, buffer_fixed, 1);
  uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  fixed.SetPosition(6);
  EXPECT_EQ(fixed.ReadData(bytes, 1, 8), 4);
  EXPECT_EQ(fixed.Position(), 10);
  EXPECT_EQ(fixed.ReadData(bytes, 1, 8), 0);
  fixed.SetPosition(7);
  EXPECT_EQ(fixed.WriteData(bytes, 2, 4), 3);
  EXPECT_EQ(fixed.Position(), 10);

  const uint8_t source[7] = {2, 3, 4, 5, 6, 7, 8};
  Buffer_Standard wrap(5, buffer_wrap, 1);
  wrap.SetPosition(3);
  EXPECT_EQ(wrap.WriteData(source, 1, 7), 7);
  EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{4, 5, 6, 7, 8}));
  EXPECT_EQ(wrap.Position(), 0);
  uint8_t back[6] = {};
  wrap.SetPosition(4);
  EXPECT_EQ(wrap.ReadData(back, 3, 2), 6);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 6), (std::vector<uint8_t>{8, 4, 5, 6, 7, 8}));

  Buffer_Standard grow(2, buffer_grow, 1);
  grow.SetPosition(4);
  EXPECT_EQ(grow.WriteData(bytes, 1, 3), 3);
  EXPECT_EQ(grow.size, 7) << "grows to exactly what is needed";
  EXPECT_EQ(grow.WriteData(nullptr, 1, 3), 0);
  EXPECT_EQ(grow.WriteData(bytes, -1, 3), 0);
}

TEST_F(BufferTest, ResizeKeepsBytesAndResetsThePosition) {
  Buffer_Standard b(8, buffer_wrap, 4);
  for (int i = 0; i < 8; ++i) b.data[i] = uint8_t(i + 1);
  b.SetPosition(6);
  b.wrapOffset = 2;
  EXPECT_EQ(b.Resize(4), 4);
  EXPECT_EQ(b.Position(), 0);
  EXPECT_EQ(b.wrapOffset, 0);
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(b.Resize(6), 4);
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0}));
  EXPECT_EQ(b.Resize(-5), 0) << "a negative size counts as 0";
  EXPECT_EQ(b.size, 0);
}

TEST_F(BufferTest, DegenerateSizesNeverHang) {
  // A wrap buffer without bytes, and one shrunk to nothing by a negative resize.
  Buffer_Standard empty(0, buffer_wrap, 4);
  Buffer_Standard shrunk(16, buffer_wrap, 8);
  shrunk.Resize(-1);
  for (IBuffer* b : {static_cast<IBuffer*>(&empty), static_cast<IBuffer*>(&shrunk)}) {
    Value v = R(3);
    Value out = Value::MakeUndefined();
    EXPECT_EQ(b->Write(buffer_u32, &v), kBufferNoRoom);
    EXPECT_EQ(b->Read(buffer_u32, &out), kBufferTypeNotUsable);
    EXPECT_EQ(b->Read(buffer_string, &out), kBufferTypeNotUsable);
    EXPECT_EQ(b->Seek(1, -7), 0);
    EXPECT_EQ(b->Seek(1, 9), 9);
    b->Peek(3, buffer_u8, &out);
    b->Poke(3, buffer_u8, &v);
    b->Fill(0, -1, buffer_u8, &v, -1, true);
    b->MD5(&out, 0, -1);
    EXPECT_FALSE(out.Is(ValueKind::String));
    b->SHA1(&out, 5, 7);
    EXPECT_EQ(StringResult(out), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    uint8_t bytes[4] = {};
    EXPECT_EQ(b->WriteData(bytes, 1, 4), 0);
    EXPECT_EQ(b->ReadData(bytes, 1, 4), 0);
    Buffer_Standard source(4, buffer_wrap, 1);
    source.Copy(0, -1, b, 2);
    EXPECT_EQ(b->size, 6) << "an empty destination grows";
    b->Resize(0);
  }
  // The empty constructor: a grow buffer of size 0 grows from 1.
  Buffer_Standard loader;
  Value v = R(1);
  EXPECT_EQ(loader.Write(buffer_u32, &v), 0);
  EXPECT_EQ(loader.size, 4);
}

TEST_F(BufferTest, CopiesWrapAndGrowByKind) {
  Buffer_Standard source(6, buffer_wrap, 1);
  for (int i = 0; i < 6; ++i) source.data[i] = uint8_t(10 + i);

  // A wrapping source read from 4 for 4 bytes into a fixed destination.
  Buffer_Standard fixed(5, buffer_fixed, 1);
  fixed.SetUsedSize(0);
  source.Copy(4, 4, &fixed, 1);
  EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 14, 15, 10, 11}));
  EXPECT_EQ(fixed.UsedSize(), 5);
  // A destination offset past a fixed buffer copies nothing; a long copy is cut at its end.
  source.Copy(0, 6, &fixed, 5);
  source.Copy(0, 6, &fixed, 3);
  EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 14, 15, 10, 11}));

  // A wrapping destination.
  Buffer_Standard ring(4, buffer_wrap, 1);
  source.Copy(0, 3, &ring, 6);
  EXPECT_EQ(Bytes(ring), (std::vector<uint8_t>{12, 0, 10, 11}));

  // A growing destination grows to exactly what is needed.
  Buffer_Standard grow(1, buffer_grow, 1);
  source.Copy(1, 2, &grow, 5);
  EXPECT_EQ(grow.size, 7);
  EXPECT_EQ(grow.data[5], 11);

  // Into itself: a grow buffer copies from what it held before growing.
  grow.Copy(5, 2, &grow, 7);
  EXPECT_EQ(grow.size, 9);
  EXPECT_EQ(grow.data[7], 11);
  EXPECT_EQ(grow.data[8], 12);

  // The plain-block form.
  uint8_t from[3] = {1, 2, 3};
  uint8_t to[4] = {};
  EXPECT_EQ(CopyMemoryWrapped(to, 4, from, 3, 1, 3, 3, true, true), 2);
  EXPECT_EQ(std::vector<uint8_t>(to, to + 4), (std::vector<uint8_t>{3, 1, 0, 2}));
  EXPECT_EQ(CopyMemoryWrapped(nullptr, 4, from, 3, 0, 1, 0, false, false), -1);
  EXPECT_EQ(CopyMemoryWrapped(to, 0, from, 3, 0, 1, 0, false, false), -1);
  EXPECT_EQ(CopyMemoryToBuffer(&fixed, from, 0, 0, 1, 0, false, false, false), -1);
}

TEST_F(BufferTest, FillByAlignmentAndStride) {
  // Alignment 1, a u32 element, the whole buffer: offsets 0-7, then no whole element fits.
  Buffer_Standard b(10, buffer_fixed, 1);
  std::memset(b.data, 0xee, 10);
  Value seven = R(7);
  b.Fill(0, -1, buffer_u32, &seven, -1, true);
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{7, 0, 0, 0, 7, 0, 0, 0, 0xee, 0xee}));

  // Alignment 4 from offset 2 with zero gaps: bytes 2 and 3 are zeroed, elements at 4 and 8.
  Buffer_Standard a(12, buffer_fixed, 4);
  std::memset(a.data, 0xee, 12);
  Value one = R(1);
  a.Fill(2, -1, buffer_u8, &one, -1, true);
  EXPECT_EQ(Bytes(a), (std::vector<uint8_t>{0xee, 0xee, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  // The same without zeroing leaves the gaps.
  std::memset(a.data, 0xee, 12);
  a.Fill(0, 8, buffer_u8, &one, -1, false);
  EXPECT_EQ(Bytes(a), (std::vector<uint8_t>{1, 0xee, 0xee, 0xee, 1, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee}));

  // Stride mode, an element cut to the stride; a wrap buffer runs over its end.
  Buffer_Standard w(6, buffer_wrap, 1);
  Value word = R(0x0201);
  w.Fill(4, 6, buffer_u16, &word, 3, true);
  EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{0, 1, 2, 0, 1, 2}));
  // Nothing for an unusable type or an offset outside a fixed buffer; the position never moves.
  b.Fill(0, -1, buffer_u64, &seven, -1, true);
  b.Fill(10, -1, buffer_u8, &seven, -1, true);
  EXPECT_EQ(b.data[9], 0xee);
  EXPECT_EQ(b.Position(), 0);
  Value empty = Value::MakeUndefined();
  Value_MakeString(&empty, "");
  b.Fill(0, -1, buffer_text, &empty, -1, true);  // an element of no bytes fills nothing
  Value_Free(&empty);
}

TEST_F(BufferTest, Base64AndDigestsMatchPython) {
  for (const reference::Input& input : reference::Inputs()) {
    SCOPED_TRACE(input.name);
    const auto n = int32_t(input.bytes.size());
    Buffer_Standard b(n, buffer_fixed, 1);
    if (n > 0) std::memcpy(b.data, input.bytes.data(), input.bytes.size());
    Value out = Value::MakeUndefined();
    b.SHA1(&out, 0, -1);
    EXPECT_EQ(StringResult(out), input.sha1);
    if (n > 0) {
      b.MD5(&out, 0, -1);
      EXPECT_EQ(StringResult(out), input.md5);
      b.Base64Encode(&out, 0, -1);
      const std::string text = StringResult(out);
      if (input.base64) EXPECT_EQ(text, input.base64);
      else EXPECT_EQ(text.size(), input.base64Length);
    }
  }
  // Ranges: clamped on ordinary buffers, cyclic on wrap buffers (hashlib over the same bytes).
  Buffer_Standard ten(10, buffer_wrap, 1);
  Buffer_Standard fixed(10, buffer_fixed, 1);
  for (int i = 0; i < 10; ++i) ten.data[i] = fixed.data[i] = uint8_t(i);
  Value out = Value::MakeUndefined();
  ten.MD5(&out, -13, 15);
  EXPECT_EQ(StringResult(out), "519046765ba676ca6357207f46890c83");
  ten.SHA1(&out, 7, 15);
  EXPECT_EQ(StringResult(out), "73ee651b956a92f86074004c378d04dd9a5425f2");
  fixed.MD5(&out, -5, 100);
  EXPECT_EQ(StringResult(out), "c56bd5480f6e5413cb62a0ad9666613a");
  fixed.MD5(&out, 3, 100);
  EXPECT_EQ(StringResult(out), "aa87fdcaf893bbb0f3a81bff626334cc");
  fixed.Base64Encode(&out, 2, 5);
  EXPECT_EQ(StringResult(out), "AgMEBQY=");

  // Decoding into an empty buffer: the decoded bytes and zeros up to 3/4 of the length + 4.
  Buffer_Standard decoded;
  EXPECT_TRUE(decoded.Base64Decode("QUJD", 0, -1));
  EXPECT_EQ(Bytes(decoded), (std::vector<uint8_t>{0x41, 0x42, 0x43, 0, 0, 0, 0}));
  EXPECT_FALSE(decoded.Base64Decode(nullptr, 0, -1));
}

TEST_F(BufferTest, SaveAndLoadRanges) {
  char pattern[] = "/tmp/holdout-buffer-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  Buffer_Standard b(6, buffer_fixed, 1);
  for (int i = 0; i < 6; ++i) b.data[i] = uint8_t('a' + i);
  ASSERT_TRUE(b.Save((folder + "/whole.bin").c_str(), 0, -1));
  ASSERT_TRUE(b.Save((folder + "/part.bin").c_str(), 2, 3));
  std::ifstream whole(folder + "/whole.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(whole), {}), "abcdef");
  std::ifstream part(folder + "/part.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(part), {}), "cde");

  // A partial load into a fixed buffer; a grow buffer takes the whole file.
  Buffer_Standard target(4, buffer_fixed, 1);
  EXPECT_TRUE(target.Load((folder + "/whole.bin").c_str(), 1, 2, 1));
  EXPECT_EQ(Bytes(target), (std::vector<uint8_t>{0, 'b', 'c', 0}));
  Buffer_Standard loader;
  EXPECT_TRUE(loader.Load((folder + "/whole.bin").c_str(), 0, -1, 0));
  EXPECT_EQ(loader.size, 6);
  EXPECT_FALSE(loader.Load((folder + "/missing.bin").c_str(), 0, -1, 0));
  EXPECT_FALSE(loader.Load("http://example.invalid/x", 0, -1, 0));
  EXPECT_FALSE(loader.Load("https://example.invalid/x", 0, -1, 0));
  std::filesystem::remove_all(folder);
}

TEST_F(BufferTest, IdTable) {
  EXPECT_EQ(GetBufferById(0), nullptr);
  const int32_t a = CreateBuffer(4, buffer_fixed, 1);
  const int32_t b = CreateBuffer(4, buffer_fast, 1);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(BufferTable_SlotCount(), 32);
  EXPECT_NE(dynamic_cast<Buffer_Fast*>(GetBufferById(b)), nullptr);
  DeleteBufferById(a);
  EXPECT_EQ(GetBufferById(a), nullptr);
  EXPECT_EQ(CreateBuffer(1, buffer_grow, 1), a) << "a freed id is handed out again";
  DeleteBufferById(-1);
  DeleteBufferById(1000);
  for (int i = 0; i < 40; ++i) CreateBuffer(1, buffer_fixed, 1);
  EXPECT_EQ(BufferTable_SlotCount(), 64);
  EXPECT_EQ(GetBufferById(-1), nullptr);
  EXPECT_EQ(GetBufferById(64), nullptr);

  // Borrowed memory is not freed with the buffer unless it was handed over.
  uint8_t borrowed[3] = {1, 2, 3};
  const int32_t w = WrapMemoryInBuffer(borrowed, 3, false);
  EXPECT_EQ(GetBufferById(w)->data, borrowed);
  EXPECT_EQ(GetBufferById(w)->kind, buffer_fixed);
  DeleteBufferById(w);
  auto* owned = static_cast<uint8_t*>(MEM_ALLOC(5, true));
  WrapMemoryInBuffer(owned, 5, true);  // freed by the table's teardown

  // Unknown kinds are a runtime error (caught here).
  for (int kind : {5, -1}) {
    EXPECT_EQ(CreateBuffer(4, kind, 1), -1);
    EXPECT_STREQ(RuntimeError_LastCaught(),
                 "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
  }
}

}  // namespace
