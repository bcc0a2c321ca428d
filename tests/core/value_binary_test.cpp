// The binary form of values: round trips through a byte buffer, and clean failure on short or
// corrupt input.
#include <cstring>
#include <vector>

#include "engine/core/seams/data_services.h"
#include "tests/core/value_test_support.h"

namespace {

// A growing little-endian byte buffer with the typed items the binary form uses, standing in
// for the data structures' buffers.
struct FakeBuffer {
  std::vector<uint8_t> bytes;
  size_t position = 0;
  size_t alignment = 1;

  // Rounds position up to the next multiple of alignment, which must be at least 1: position 5
  // with alignment 8 gives (5 + 7) / 8 * 8 = 8, and alignment 1 leaves it unchanged.
  void Align() { position = (position + alignment - 1) / alignment * alignment; }
  void Put(const void* data, size_t n) {
    // Grows the vector only when the write runs past its end; bytes skipped over by Align come out
    // of resize as zeros.
    if (bytes.size() < position + n) bytes.resize(position + n);
    std::memcpy(bytes.data() + position, data, n);
    position += n;
  }
  bool Take(void* data, size_t n) {
    // A short read fails without moving position, which is how a cut buffer turns into -1 from
    // Buffer_Read.
    if (position + n > bytes.size()) return false;
    std::memcpy(data, bytes.data() + position, n);
    position += n;
    return true;
  }
  // The handle is just this object's address; Of casts it back, so the two casts must stay paired.
  IBuffer* Handle() { return reinterpret_cast<IBuffer*>(this); }
};

FakeBuffer* Of(IBuffer* b) { return reinterpret_cast<FakeBuffer*>(b); }

struct FakeBufferServices : DataServices {
  int Buffer_Write(IBuffer* buffer, int type, const Value* item) override {
    FakeBuffer* b = Of(buffer);
    // Every item is aligned before it is written, so with alignment 8 a 4-byte S32 is followed by
    // 4 bytes of padding before the next item.
    b->Align();
    switch (type) {
      case kBufferTypeS32: {
        // The real is converted toward zero to a 32-bit integer, so 2.9 would be stored as 2.
        const int32_t v = static_cast<int32_t>(item->real);
        b->Put(&v, 4);
        return 0;
      }
      case kBufferTypeF64:
        b->Put(&item->real, 8);
        return 0;
      case kBufferTypeString: {
        const char* text = Value_GetStringText(item);
        // A string value without text cannot be written in this form and reports -1.
        if (!text) return -1;
        // The terminating zero is written too; Buffer_Read uses it to find where the text ends.
        b->Put(text, std::strlen(text) + 1);
        return 0;
      }
      case kBufferTypeU64:
        b->Put(&item->i64, 8);
        return 0;
      default:
        return -1;
    }
  }
  int Buffer_Read(IBuffer* buffer, int type, Value* out) override {
    FakeBuffer* b = Of(buffer);
    // Reads align the same way writes do, so a stream written with some alignment must be read
    // back with the same alignment.
    b->Align();
    *out = Value::MakeReal(-3);
    switch (type) {
      case kBufferTypeS32: {
        int32_t v = 0;
        if (!b->Take(&v, 4)) return -1;
        *out = Value::MakeReal(v);
        return 0;
      }
      case kBufferTypeF64: {
        double v = 0;
        if (!b->Take(&v, 8)) return -1;
        *out = Value::MakeReal(v);
        return 0;
      }
      case kBufferTypeString: {
        // Looks for the terminating zero only in the bytes still unread; when position is at or
        // past the end, it skips the search and the read fails.
        const void* zero = b->position < b->bytes.size()
                               ? std::memchr(b->bytes.data() + b->position, 0, b->bytes.size() - b->position)
                               : nullptr;
        if (!zero) return -1;
        const char* text = reinterpret_cast<const char*>(b->bytes.data() + b->position);
        *out = Value::MakeUndefined();
        Value_SetString(out, text);
        // Skips past the text and its zero, matching the strlen + 1 bytes that Buffer_Write put
        // down.
        b->position += std::strlen(text) + 1;
        return 0;
      }
      default:
        return -1;
    }
  }
};

class ValueBinaryTest : public ValueTest {
 protected:
  void SetUp() override {
    ValueTest::SetUp();
    // Installs the fake so the value code reaches these buffers; TearDown clears the slot, because
    // services_ dies with the fixture.
    DataServiceSlot().Set(&services_);
  }
  void TearDown() override {
    DataServiceSlot().Set(nullptr);
    ValueTest::TearDown();
  }

  // Writes v, reads it back from the start into back (the caller's to release).
  static void RoundTrip(const Value& v, Value* back, size_t alignment = 1) {
    FakeBuffer b;
    b.alignment = alignment;
    EXPECT_TRUE(Value_WriteToBuffer(&v, b.Handle()));
    // Records where the write stopped so the read can be checked to consume exactly that many
    // bytes.
    const size_t written = b.position;
    b.position = 0;
    *back = Value::MakeUnset();
    EXPECT_TRUE(Value_ReadFromBuffer(back, b.Handle()));
    // A read that stops short of or runs past the written end would leave the next value in a
    // stream out of step.
    EXPECT_EQ(b.position, written);
  }
  static Value RoundTrip(const Value& v) {
    Value back;
    RoundTrip(v, &back);
    return back;
  }

  static void Set(Value* array, int32_t index, const Value& item) {
    // Value_SetArrayElement takes a non-const source, so a local copy of the item is passed.
    Value copy = item;
    Value_SetArrayElement(array, &copy, index);
  }

  // A nested array: row 0 [1.5, "two", [[7]]], row 1 empty, row 2 [undefined, an array
  // without rows].
  static Value Sample() {
    Value inner = Value::MakeUndefined();
    Set(&inner, 0, Value::MakeReal(7));
    Value noRows = Value::MakeUndefined();
    // An array value with a record but no rows, unlike a bare array kind without a record.
    noRows.kind = uint32_t(ValueKind::Array);
    noRows.arr = RefArray_New(&noRows);

    Value outer = Value::MakeUndefined();
    Set(&outer, 0, Value::MakeReal(1.5));
    Value two = Str("two");
    // The string and the inner array go in directly rather than through Set, so each gains a
    // reference from outer.
    Value_SetArrayElement(&outer, &two, 1);
    Value_SetArrayElement(&outer, &inner, 2);
    // Index 2 * kArrayRowStride is row 2, column 0; row 1 is never written and so keeps length 0.
    Set(&outer, 2 * kArrayRowStride, Value::MakeUndefined());
    Value_SetArrayElement(&outer, &noRows, 2 * kArrayRowStride + 1);
    // Drops the locals' references, so outer is left as the only holder of its nested parts.
    for (Value* v : {&two, &inner, &noRows}) v->SetUndefined();
    return outer;
  }

  FakeBufferServices services_;
};

}  // namespace

TEST_F(ValueBinaryTest, ScalarsRoundTrip) {
  // Includes -0.0 and the smallest subnormal, which only a bitwise compare can tell apart from 0.
  for (double d : {0.0, -0.0, 1.5, -1e300, 5e-324}) {
    const Value back = RoundTrip(Value::MakeReal(d));
    EXPECT_EQ(back.kind, 0u);
    // memcmp rather than EXPECT_EQ, because -0.0 == 0.0 would pass even if the sign were lost.
    EXPECT_EQ(std::memcmp(&back.real, &d, 8), 0);
  }
  Value s = Str("h\xC3\xA9llo");
  Value back = RoundTrip(s);
  EXPECT_EQ(Text(back), "h\xC3\xA9llo");
  // The read makes a fresh string record with one reference instead of sharing the written one.
  EXPECT_NE(back.str, s.str);
  EXPECT_EQ(back.str->refCount, 1);
  back.SetUndefined();
  s.SetUndefined();

  // A string without text travels as the one-byte text 0x04.
  Value none = Value::MakeUndefined();
  // A String kind whose record pointer is left null, so the value has no text at all.
  none.kind = uint32_t(ValueKind::String);
  back = RoundTrip(none);
  EXPECT_EQ(Text(back), "\x04");
  back.SetUndefined();
}

TEST_F(ValueBinaryTest, OtherKindsKeepOnlyTheirKindWord) {
  int x = 0;
  const Value cases[] = {Value::MakePointer(&x), Value::MakeInt32(99), Value::MakeInt64(5),
                         Value::MakeUndefined(), Value::MakeBool(true)};
  for (const Value& v : cases) {
    const Value back = RoundTrip(v);
    EXPECT_EQ(back.kind, v.kind);
    // None of these kinds carry a payload or flags through the binary form.
    EXPECT_EQ(back.i64, 0);
    EXPECT_EQ(back.flags, 0u);
  }
  // The whole kind word is stored; a real with a top byte keeps no payload.
  Value tagged = Value::MakeReal(3);
  tagged.kind = 0x02000000u;
  FakeBuffer b;
  EXPECT_TRUE(Value_WriteToBuffer(&tagged, b.Handle()));
  // Only the 4-byte kind word was written, with no 8-byte real after it.
  EXPECT_EQ(b.bytes.size(), 4u);
}

TEST_F(ValueBinaryTest, ArraysRoundTripWithTheirRowLengths) {
  // Alignment 8 puts padding between items, so both the writer and the reader have to skip it in
  // the same places.
  for (size_t alignment : {size_t(1), size_t(8)}) {
    SCOPED_TRACE(alignment);
    Value outer = Sample();
    Value back;
    RoundTrip(outer, &back, alignment);
    ASSERT_TRUE(back.Is(ValueKind::Array));
    // The record read back names back itself as its owner, with a single reference.
    EXPECT_EQ(back.arr->owner, &back);
    EXPECT_EQ(back.arr->refCount, 1);
    ASSERT_EQ(back.arr->rowCount, 3);
    EXPECT_EQ(back.arr->rows[0].length, 3);
    EXPECT_EQ(back.arr->rows[1].length, 0);
    EXPECT_EQ(back.arr->rows[2].length, 2);
    const Value& inner = back.arr->rows[0].values[2];
    ASSERT_TRUE(inner.Is(ValueKind::Array));
    EXPECT_EQ(inner.arr->owner, &inner);
    ASSERT_EQ(inner.arr->rowCount, 1);
    const Value& noRows = back.arr->rows[2].values[1];
    ASSERT_TRUE(noRows.Is(ValueKind::Array));
    EXPECT_EQ(noRows.arr->rowCount, 0);
    EXPECT_EQ(Display(back), Display(outer));
    // Each row is followed by ", ", so an empty row shows as "{  }" and the whole text ends in ",
    // }".
    EXPECT_EQ(Display(back), "{ { 1.50,two,{ { 7 },  } }, {  }, { undefined,{  } },  }");
    back.SetUndefined();
    outer.SetUndefined();
  }
  // An array value without a record reads back as an array without rows, and the stream
  // stays in step for the value after it.
  Value noRecord = Value::MakeUndefined();
  noRecord.kind = uint32_t(ValueKind::Array);
  FakeBuffer b;
  const Value after = Value::MakeReal(42);
  ASSERT_TRUE(Value_WriteToBuffer(&noRecord, b.Handle()));
  ASSERT_TRUE(Value_WriteToBuffer(&after, b.Handle()));
  b.position = 0;
  // Both targets start Unset so it can be seen that each read fills its own value.
  Value first = Value::MakeUnset(), second = Value::MakeUnset();
  EXPECT_TRUE(Value_ReadFromBuffer(&first, b.Handle()));
  EXPECT_TRUE(Value_ReadFromBuffer(&second, b.Handle()));
  ASSERT_TRUE(first.Is(ValueKind::Array));
  EXPECT_EQ(first.arr->rowCount, 0);
  EXPECT_EQ(second.real, 42.0);
  first.SetUndefined();
}

TEST_F(ValueBinaryTest, EveryTruncationFailsCleanly) {
  Value outer = Sample();
  FakeBuffer full;
  ASSERT_TRUE(Value_WriteToBuffer(&outer, full.Handle()));
  outer.SetUndefined();
  // Every prefix shorter than the full stream is tried, from the empty buffer up to one byte
  // short.
  for (size_t cut = 0; cut < full.bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    FakeBuffer b;
    b.bytes.assign(full.bytes.begin(), full.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    Value v = Value::MakeUnset();
    EXPECT_FALSE(Value_ReadFromBuffer(&v, b.Handle()));
    // A failed read must leave its target Undefined with a zero payload, not the fake's -3 and not
    // a partly built array.
    EXPECT_EQ(v.kind, uint32_t(ValueKind::Undefined));
    EXPECT_EQ(v.i64, 0);
  }
}

TEST_F(ValueBinaryTest, CorruptFormsFailCleanly) {
  // Packs 32-bit words with no alignment and rewinds, giving a hand-made stream to read.
  auto words = [](std::initializer_list<int32_t> list) {
    FakeBuffer b;
    for (int32_t w : list) b.Put(&w, 4);
    b.position = 0;
    return b;
  };
  struct Case {
    const char* what;
    FakeBuffer buffer;
  };
  std::vector<Case> cases;
  // Every case starts with the word 2, which in these streams is the array kind word, followed by
  // the row count and then row lengths.
  cases.push_back({"negative row count", words({2, -1})});
  cases.push_back({"negative row length", words({2, 1, -4})});
  // The counts claim far more than the few words that follow, so the read has to fail when the
  // data runs out.
  cases.push_back({"huge row count, little data", words({2, 0x7fffffff, 1, 0, 0})});
  cases.push_back({"huge row length, little data", words({2, 1, 0x7fffffff, 7, 7})});
  {
    // Arrays nested past the limit.
    std::vector<int32_t> deep;
    // kValueMaxNesting + 1 levels, each an array word, one row and a row length of one, whose
    // single element is the next level.
    for (int i = 0; i <= kValueMaxNesting; ++i) deep.insert(deep.end(), {2, 1, 1});
    FakeBuffer b;
    for (int32_t w : deep) b.Put(&w, 4);
    b.position = 0;
    cases.push_back({"nesting too deep", b});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Value v = Value::MakeUnset();
    EXPECT_FALSE(Value_ReadFromBuffer(&v, c.buffer.Handle()));
    EXPECT_EQ(v.kind, uint32_t(ValueKind::Undefined));
  }

  // A kind word with only top bits set reads back as that word with nothing held.
  FakeBuffer odd = words({0x01000002});
  Value v = Value::MakeUnset();
  EXPECT_TRUE(Value_ReadFromBuffer(&v, odd.Handle()));
  EXPECT_EQ(v.kind, 0x01000002u);
  // Nothing is held, so the Value_Free below has nothing to release.
  EXPECT_EQ(v.arr, nullptr);
  Value_Free(&v);
}

TEST_F(ValueBinaryTest, NestingAtTheLimitStillReads) {
  Value v = Value::MakeUndefined();
  Value* at = &v;
  // Each call turns the current value into an array and returns its element 0, giving
  // kValueMaxNesting - 1 arrays with a real at the bottom.
  for (int i = 1; i < kValueMaxNesting; ++i) at = Value_ArrayElementForWrite(at, 0);
  at->SetReal(1);
  Value back = RoundTrip(v);
  EXPECT_TRUE(back.Is(ValueKind::Array));
  back.SetUndefined();
  v.SetUndefined();
}

TEST_F(ValueBinaryTest, AnArrayInsideItselfIsRefused) {
  Value a = Value::MakeUndefined();
  Set(&a, 1, Value::MakeReal(1));
  // Puts the array into its own element 0, so writing it out would never end.
  Value_SetArrayElement(&a, &a, 0);
  FakeBuffer b;
  EXPECT_FALSE(Value_WriteToBuffer(&a, b.Handle()));
  // Breaks the cycle so a can be released at the end.
  Value_ArrayElementForWrite(&a, 0)->SetReal(0);
  a.SetUndefined();
}

TEST_F(ValueBinaryTest, WithoutBuffersEveryAccessFails) {
  // Clears the slot SetUp installed; TearDown clears it again, which does no harm.
  DataServiceSlot().Set(nullptr);
  FakeBuffer b;
  const Value r = Value::MakeReal(1);
  EXPECT_FALSE(Value_WriteToBuffer(&r, b.Handle()));
  Value v = Value::MakeUnset();
  EXPECT_FALSE(Value_ReadFromBuffer(&v, b.Handle()));
  // Even without services, the failed read resets its target to Undefined.
  EXPECT_EQ(v.kind, uint32_t(ValueKind::Undefined));
}

TEST_F(ValueBinaryTest, WriteInt64PutsHighAndLowWords) {
  FakeBuffer b;
  EXPECT_TRUE(IBuffer_WriteInt64(b.Handle(), 0x89abcdefu, 0x01234567u));
  // These are the little-endian bytes of the 64-bit value 0x0123456789abcdef, so the first
  // argument lands in the low half.
  const std::vector<uint8_t> expected = {0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01};
  EXPECT_EQ(b.bytes, expected);
}
