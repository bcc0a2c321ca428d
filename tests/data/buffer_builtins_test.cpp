// The buffer_* built-ins: their registration, the common frame and every message, whole-buffer
// files, hashes and base64 through the game's calls, and surfaces and vertex buffers through a
// test double of the rendering services.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/seams/render_services.h"
#include "engine/data/buffer.h"
#include "engine/data/buffer_async.h"
#include "engine/data/buffer_builtins.h"
#include "tests/data/ds_test_support.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh folder from mkdtemp and has it removed afterwards. TearDown also resets
// async state and frees every buffer, so buffer ids and queued requests do not leak into the next
// test.
class BufferBuiltinTest : public DsTest {
 protected:
  void SetUp() override {
    DsTest::SetUp();
    RegisterBufferFunctions();
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the path of the folder it
    // created.
    char pattern[] = "/tmp/holdout-bufferbuiltins-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    BufferAsync_Reset();
    Buffer_FreeAll();
    // The error_code overload keeps a failed removal from throwing inside TearDown.
    std::error_code ec;
    fs::remove_all(folder_, ec);
    DsTest::TearDown();
  }
  static Value S(const char* text) { return Str(text); }
  std::string Path(const char* name) const { return folder_ + "/" + name; }
  // Goes through buffer_create, the script path, so a refused create comes back as -1.
  static int32_t NewBuffer(int size, int kind, int alignment = 1) {
    return int32_t(Num("buffer_create", {R(size), R(kind), R(alignment)}));
  }
  std::string folder_;
};

TEST_F(BufferBuiltinTest, RegisteredInOrderWithTheirCounts) {
  const std::pair<const char*, int> rows[] = {
      {"buffer_create", 3}, {"buffer_delete", 1}, {"buffer_write", 3}, {"buffer_read", 2},
      {"buffer_poke", 4}, {"buffer_peek", 3}, {"buffer_seek", 3}, {"buffer_save", 2},
      {"buffer_save_ext", 4}, {"buffer_load", 1}, {"buffer_load_ext", 3}, {"buffer_load_partial", 5},
      {"buffer_save_async", 4}, {"buffer_load_async", 4}, {"buffer_async_group_begin", 1},
      {"buffer_async_group_end", 0}, {"buffer_async_group_option", 2}, {"buffer_copy", 5},
      {"buffer_fill", 5}, {"buffer_get_size", 1}, {"buffer_tell", 1}, {"buffer_resize", 2},
      {"buffer_md5", 3}, {"buffer_sha1", 3}, {"buffer_base64_encode", 3}, {"buffer_base64_decode", 1},
      {"buffer_base64_decode_ext", 3}, {"buffer_sizeof", 1}, {"buffer_get_address", 1},
      {"buffer_get_surface", 5}, {"buffer_set_surface", 5}, {"buffer_create_from_vertex_buffer", 3},
      {"buffer_create_from_vertex_buffer_ext", 5}, {"buffer_copy_from_vertex_buffer", 5},
  };
  // The rows must be registered back to back from buffer_create's index. A function inserted or
  // moved between them shifts every later index and fails the check.
  const int32_t first = IndexOf("buffer_create");
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(IndexOf(rows[i].first), first + int32_t(i)) << rows[i].first;
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    // count and flag start at values Function_GetInfo should overwrite, -2 and -1, so a field left
    // unwritten shows up as a mismatch.
    int32_t count = -2, flag = -1;
    Function_GetInfo(first + int32_t(i), &entry, &handler, &count, &flag);
    EXPECT_EQ(count, rows[i].second) << rows[i].first;
    EXPECT_EQ(flag, 0) << rows[i].first;
  }
  // Guards the table itself: a row dropped from it would otherwise go unchecked.
  EXPECT_EQ(std::size(rows), 34u);
}

TEST_F(BufferBuiltinTest, FrameMessages) {
  const int32_t fixed = NewBuffer(4, buffer_fixed);
  const int32_t gone = NewBuffer(4, buffer_fixed);
  Do("buffer_delete", {R(gone)});
  // A bool and an int32 value, used to see which non-real kinds each built-in accepts.
  Value boolean = Value::MakeBool(true);
  Value int32 = Value::MakeInt32(3);
  struct Case {
    const char* name;
    std::vector<Value> args;
    const char* report;  // "" when none
    double result;
  };
  std::vector<Case> cases;
  cases.push_back({"buffer_create", {R(0), R(1), R(1)}, "buffer_create: Illegal size", -1});
  cases.push_back({"buffer_create", {R(16), R(1), R(2000)}, "buffer_create: Illegal alignment size", -1});
  cases.push_back({"buffer_create", {R(16), R(1), R(0)}, "buffer_create: Illegal alignment size", -1});
  cases.push_back({"buffer_create", {R(16), R(1)}, "buffer_create: Illegal argument count", -1});
  cases.push_back({"buffer_create", {S("16"), R(1), R(1)}, "buffer_create: Illegal argument type", -1});
  cases.push_back({"buffer_write", {R(fixed), R(11), R(5)}, "Wrong rwl type for buffer type", -1});
  cases.push_back({"buffer_write", {R(fixed), R(6), S("x")}, "Wrong rwl type for buffer type", -1});
  cases.push_back({"buffer_write", {R(fixed), R(6), int32}, "Wrong rwl type for buffer type", -1});
  // Type 13 returns -1 with no report, unlike type 11, which reports a wrong type.
  cases.push_back({"buffer_write", {R(fixed), R(13), R(5)}, "", -1});
  // A bool value is accepted for type 1 and the write returns 0.
  cases.push_back({"buffer_write", {R(fixed), R(1), boolean}, "", 0});
  cases.push_back({"buffer_write", {R(gone), R(1), R(1)}, "Illegal Buffer Index", -1});
  cases.push_back({"buffer_write", {R(fixed), R(1)}, "Illegal argument count", -1});
  cases.push_back({"buffer_read", {R(fixed), boolean}, "Illegal argument type", 0});
  cases.push_back({"buffer_poke", {R(fixed), R(0), R(1), S("x")}, "Illegal argument type", 0});
  // Deleting an id that never existed, or one already deleted, is silent and returns 0.
  cases.push_back({"buffer_delete", {R(77)}, "", 0});
  cases.push_back({"buffer_delete", {R(gone)}, "", 0});
  cases.push_back({"buffer_copy", {R(fixed), R(0), R(1), R(fixed), R(0)}, "Source and Destination buffers can't be the same", 0});
  cases.push_back({"buffer_copy", {R(fixed), R(0), R(1), R(gone), R(0)}, "Illegal Source Buffer Index", 0});
  cases.push_back({"buffer_copy", {R(gone), R(0), R(1), R(fixed), R(0)}, "Illegal Source Buffer Index", 0});
  // Type 11 sizes as 0 and type 12 as 8; an unknown type 99 gives 0 without a report.
  cases.push_back({"buffer_sizeof", {R(11)}, "", 0});
  cases.push_back({"buffer_sizeof", {R(12)}, "", 8});
  cases.push_back({"buffer_sizeof", {R(99)}, "", 0});
  cases.push_back({"buffer_tell", {R(gone)}, "Illegal Buffer Index", -1});
  cases.push_back({"buffer_get_size", {R(fixed)}, "", 4});
  // Base 0 counts from the start, so offset 3 returns the new position, 3.
  cases.push_back({"buffer_seek", {R(fixed), R(0), R(3)}, "", 3});
  cases.push_back({"buffer_load", {R(1)}, "Illegal argument type", -1});
  cases.push_back({"buffer_load", {S("a"), S("b")}, "Illegal argument count", -1});
  cases.push_back({"buffer_base64_decode", {R(5)}, "Illegal argument type", -1});
  cases.push_back({"buffer_save", {R(fixed), R(5)}, "Illegal argument type", 0});
  // Each case starts with ErrorSeen cleared and no error text, so the checks see only this call's
  // report. The earlier flag is ORed back afterwards so it is not lost.
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.report);
    const bool before = ErrorSeen;
    ErrorSeen = false;
    // The previous error text is released before its pointer is dropped.
    if (LastErrorText) LastErrorText->Release();
    LastErrorText = nullptr;
    std::vector<Value*> ptrs;
    for (Value& v : c.args) ptrs.push_back(&v);
    Value result = Call(c.name, ptrs);
    EXPECT_EQ(ErrorSeen, c.report[0] != '\0');
    if (c.report[0]) {
      EXPECT_NE(LastReport().find(c.report), std::string::npos) << LastReport();
    }
    // Every case returns a real, error or not.
    ASSERT_TRUE(result.Is(ValueKind::Real));
    EXPECT_EQ(result.real, c.result);
    for (Value& v : c.args) Release(v);
    // Keeps any error seen before the loop set.
    ErrorSeen = before || ErrorSeen;
  }
  // The pointer result of buffer_get_address, with its own messages.
  Value address = Ds("buffer_get_address", {R(fixed)});
  EXPECT_TRUE(address.Is(ValueKind::Pointer));
  EXPECT_EQ(address.ptr, GetBufferById(fixed)->data);
  EXPECT_EQ(Reports("buffer_get_address", {R(gone)}), 1);
  EXPECT_TRUE(Reported("buffer_get_address: Illegal Buffer Index"));
  // An unknown buffer still gives a Pointer value, but a null one.
  Value none = Ds("buffer_get_address", {R(gone)});
  EXPECT_TRUE(none.Is(ValueKind::Pointer));
  EXPECT_EQ(none.ptr, nullptr);
}

TEST_F(BufferBuiltinTest, StreamThroughTheGamesCalls) {
  const int32_t b = NewBuffer(4, buffer_fixed);
  // 513 is 0x0201. The peek of byte 0 returns 1, the low byte, so u16 is stored low byte first and
  // the position moves to 2.
  EXPECT_EQ(Num("buffer_write", {R(b), R(buffer_u16), R(513)}), 0);
  EXPECT_EQ(Num("buffer_tell", {R(b)}), 2);
  EXPECT_EQ(Num("buffer_peek", {R(b), R(0), R(buffer_u8)}), 1);
  // A poke writes at a given offset and leaves the position alone.
  Do("buffer_poke", {R(b), R(3), R(buffer_u8), R(9)});
  Do("buffer_seek", {R(b), R(0), R(0)});
  EXPECT_EQ(Num("buffer_read", {R(b), R(buffer_u16)}), 513);
  // Reading f16 from bytes 2 and 3 raises no report and brings the position to 4, the end.
  EXPECT_EQ(Reports("buffer_read", {R(b), R(buffer_f16)}), 0);
  EXPECT_EQ(Num("buffer_tell", {R(b)}), 4);
  // At the end of a fixed buffer a read reports once and returns 0.
  EXPECT_EQ(Reports("buffer_read", {R(b), R(buffer_u8)}), 1);
  EXPECT_TRUE(Reported("Attempting to read from outside the buffer, returning 0"));
  EXPECT_EQ(Num("buffer_read", {R(b), R(buffer_u8)}), 0);
  // Fills 2 bytes from offset 0 with the u8 value 7.
  Do("buffer_fill", {R(b), R(0), R(buffer_u8), R(7), R(2)});
  EXPECT_EQ(Num("buffer_peek", {R(b), R(1), R(buffer_u8)}), 7);
  Do("buffer_resize", {R(b), R(8)});
  EXPECT_EQ(Num("buffer_get_size", {R(b)}), 8);
  // Base 2 counts back from the end: 8 - 1 = 7.
  EXPECT_EQ(Num("buffer_seek", {R(b), R(2), R(1)}), 7);

  // A buffer held by a pending load cannot be deleted.
  GetBufferById(b)->inUseCount = 1;
  EXPECT_EQ(Reports("buffer_delete", {R(b)}), 1);
  EXPECT_TRUE(Reported("Cannot delete buffer, it's in use"));
  EXPECT_NE(GetBufferById(b), nullptr);
  GetBufferById(b)->inUseCount = 0;
  Do("buffer_delete", {R(b)});
  EXPECT_EQ(GetBufferById(b), nullptr);
}

// Sizes and positions from scripts are hostile: a position no buffer reaches is refused without
// a byte written or a byte grown, sizes past the largest buffer are refused with a console line
// and the buffer kept as it was, and relative seeks on wrap buffers take whole laps at once.
TEST_F(BufferBuiltinTest, PositionsAndSizesPastAnyBufferAreRefused) {
  // The runner's log into a file for this test only.
  struct LogToFile {
    // Restores the console settings when the test ends, including an early return from a failed
    // assertion.
    ConsoleSettings saved = Console_Settings();
    ~LogToFile() { Console_Settings() = saved; }
  } restore;
  // The console log goes to a file so the refusal lines can be counted below.
  Console_Settings().debugOutputFile = Path("console.txt");
  Console_Settings().silenceStdout = true;
  const auto console = [&] {
    std::ifstream in(Path("console.txt"));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // NaN is used below both as a seek offset and as a size.
  const double nan = std::nan("");
  struct Write {
    int kind, alignment;
    double seekBase, seekOffset;
    double tellAfterSeek, writeResult, tellAfterWrite;
  };
  // A seek of 1e300 from the start is clamped to top.
  const double top = double(kBufferMaxPosition);
  // The seek bases are 0 from the start, 1 relative and 2 from the end. Negative and NaN positions
  // end at 0, where the write succeeds and returns 0. Unreachable positions return kBufferNoRoom,
  // and tellAfterWrite records where the position stands afterwards.
  const Write writes[] = {
      // 2^31 - 1 rounds up to 2^31 under alignment 4: nothing lands 2 GiB before the data.
      {buffer_grow, 4, 0, 2147483647.0, 2147483647.0, kBufferNoRoom, 2147483648.0},
      {buffer_grow, 1, 0, 2147483647.0, 2147483647.0, kBufferNoRoom, 2147483647.0},
      {buffer_grow, 8, 0, double(kBufferMaxSize), double(kBufferMaxSize), kBufferNoRoom, double(kBufferMaxSize) + 1},
      {buffer_grow, 1, 0, 1e300, top, kBufferNoRoom, top},
      {buffer_grow, 1, 0, -2147483648.0, 0, 0, 1},
      {buffer_grow, 1, 0, nan, 0, 0, 1},
      {buffer_grow, 4, 1, 4294967296.0, 4294967296.0, kBufferNoRoom, 4294967296.0},
      {buffer_grow, 4, 1, -1e300, 0, 0, 1},
      {buffer_fixed, 4, 0, 2147483647.0, 2147483647.0, kBufferNoRoom, 2147483648.0},
      {buffer_vbuffer, 2, 1, 2147483648.0, 2147483648.0, kBufferNoRoom, 2147483648.0},
      {buffer_fixed, 1, 2, 2147483647.0, 0, 0, 1},  // back from the end stops at the start
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(std::to_string(w.kind) + " align " + std::to_string(w.alignment) + " seek " +
                 std::to_string(w.seekOffset));
    // Each row gets its own fresh 16-byte buffer, deleted at the end of the row.
    const int32_t b = NewBuffer(16, w.kind, w.alignment);
    EXPECT_EQ(Num("buffer_seek", {R(b), R(w.seekBase), R(w.seekOffset)}), w.tellAfterSeek);
    EXPECT_EQ(Num("buffer_write", {R(b), R(buffer_u8), R(7)}), w.writeResult);
    EXPECT_EQ(Num("buffer_tell", {R(b)}), w.tellAfterWrite);
    // The size stays 16 in every row, so a grow buffer does not grow toward an unreachable
    // position.
    EXPECT_EQ(Num("buffer_get_size", {R(b)}), 16);
    const IBuffer* buffer = GetBufferById(b);
    // A successful write always lands at position 0, giving exactly one 7 among the 16 bytes; a
    // refused write leaves none.
    EXPECT_EQ(std::count(buffer->data, buffer->data + 16, 7), w.writeResult == 0 ? 1 : 0);
    Do("buffer_delete", {R(b)});
  }

  // Sizes: refused past the largest buffer, with a line saying so.
  const int32_t slots = BufferTable_SlotCount();
  for (double size : {2147483647.0, double(kBufferMaxSize) + 1, 4294967296.0, 1e300}) {
    SCOPED_TRACE(size);
    // Each oversized create returns -1 and writes a "bytes refused" line to the console log.
    EXPECT_EQ(Num("buffer_create", {R(size), R(buffer_grow), R(1)}), -1);
  }
  // Negative and NaN sizes go through the error report instead of the console line.
  EXPECT_EQ(Reports("buffer_create", {R(-2147483648.0), R(buffer_grow), R(1)}), 1);
  EXPECT_TRUE(Reported("buffer_create: Illegal size"));
  EXPECT_EQ(Reports("buffer_create", {R(nan), R(buffer_grow), R(1)}), 1);
  // The refused creates left no buffer in any slot.
  for (int32_t id = 0; id < BufferTable_SlotCount(); ++id) EXPECT_EQ(GetBufferById(id), nullptr) << id;
  EXPECT_EQ(BufferTable_SlotCount(), slots);
  // Alignment 511 is accepted, below the 2000 that buffer_create refuses.
  const int32_t kept = NewBuffer(8, buffer_grow, 512 - 1);
  Do("buffer_poke", {R(kept), R(3), R(buffer_u8), R(9)});
  for (double size : {2147483647.0, double(kBufferMaxSize) + 1, 1e12}) {
    SCOPED_TRACE(size);
    // Each oversized resize leaves the size at 8 and the poked byte at 9.
    Do("buffer_resize", {R(kept), R(size)});
    EXPECT_EQ(Num("buffer_get_size", {R(kept)}), 8);
    EXPECT_EQ(Num("buffer_peek", {R(kept), R(3), R(buffer_u8)}), 9);
  }
  const std::string lines = console();
  size_t refusals = 0;
  for (size_t at = lines.find("bytes refused"); at != std::string::npos; at = lines.find("bytes refused", at + 1))
    ++refusals;
  // Seven lines: four from the oversized creates and three from the oversized resizes.
  EXPECT_EQ(refusals, 7u) << lines;
  // Raw writes at an unreachable position write nothing either.
  GetBufferById(kept)->Seek(0, 2147483647);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(GetBufferById(kept)->WriteData(bytes, 1, 4), 0);
  EXPECT_EQ(Num("buffer_get_size", {R(kept)}), 8);

  // Relative seeks of 2^31 on a one-byte wrap buffer land at once.
  const int32_t ring = NewBuffer(1, buffer_wrap, 1);
  // The two-second bound fails if huge relative seeks step around the buffer one lap at a time.
  const auto start = std::chrono::steady_clock::now();
  for (double offset : {2147483648.0, -2147483648.0, 2147483647.0, 1e15, -1e300, 1e300}) {
    // Base 1 is relative; every offset, 1e300 and -1e300 included, lands at 0.
    EXPECT_EQ(Num("buffer_seek", {R(ring), R(1), R(offset)}), 0) << offset;
    EXPECT_EQ(Num("buffer_write", {R(ring), R(buffer_u8), R(5)}), 0) << offset;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(BufferBuiltinTest, WholeBufferFilesHashesAndBase64) {
  // A 100-byte fixed buffer holding 'a', 'b', 'c' at the start.
  const int32_t b = NewBuffer(100, buffer_fixed);
  for (int i = 0; i < 3; ++i) Do("buffer_write", {R(b), R(buffer_u8), R('a' + i)});
  Do("buffer_save", {R(b), S(Path("whole.bin").c_str())});
  EXPECT_EQ(fs::file_size(Path("whole.bin")), 100u) << "the size, not the used size";
  // Offset 1 and size 2 save "bc".
  Do("buffer_save_ext", {R(b), S(Path("part.bin").c_str()), R(1), R(2)});
  EXPECT_EQ(fs::file_size(Path("part.bin")), 2u);

  // buffer_load makes a new grow buffer with alignment 1 and the file's size, 2 bytes here.
  const int32_t loaded = int32_t(Num("buffer_load", {S(Path("part.bin").c_str())}));
  ASSERT_GE(loaded, 0);
  IBuffer* l = GetBufferById(loaded);
  EXPECT_EQ(l->kind, buffer_grow);
  EXPECT_EQ(l->alignment, 1);
  EXPECT_EQ(l->size, 2);
  EXPECT_EQ(l->data[0], 'b');
  // Loading the 2 bytes at offset 3 grows the buffer to 3 + 2 = 5.
  Do("buffer_load_ext", {R(loaded), S(Path("part.bin").c_str()), R(3)});
  EXPECT_EQ(l->size, 5);
  // Byte 2 of whole.bin, 'c', is read into offset 0 of the buffer.
  Do("buffer_load_partial", {R(loaded), S(Path("whole.bin").c_str()), R(2), R(1), R(0)});
  EXPECT_EQ(l->data[0], 'c');

  // An empty file gives a buffer of size 0 rather than a failure.
  std::ofstream(Path("empty.bin")).close();
  const int32_t empty = int32_t(Num("buffer_load", {S(Path("empty.bin").c_str())}));
  ASSERT_GE(empty, 0);
  EXPECT_EQ(GetBufferById(empty)->size, 0);
  // A missing file reports once and returns -1.
  EXPECT_EQ(Reports("buffer_load", {S(Path("missing.bin").c_str())}), 1);
  EXPECT_TRUE(Reported("Cannot load buffer file"));
  EXPECT_EQ(Num("buffer_load", {S(Path("missing.bin").c_str())}), -1);

  // Lowercase hex digests of the three bytes "abc".
  EXPECT_EQ(Txt("buffer_md5", {R(b), R(0), R(3)}), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Txt("buffer_sha1", {R(b), R(0), R(3)}), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Txt("buffer_base64_encode", {R(b), R(0), R(3)}), "YWJj");
  // An unknown buffer gives a String value with no text.
  Value noText = Ds("buffer_md5", {R(99), R(0), R(3)});
  EXPECT_TRUE(noText.Is(ValueKind::String));
  EXPECT_EQ(Value_GetStringText(&noText), nullptr);

  const int32_t decoded = int32_t(Num("buffer_base64_decode", {S("YWJj")}));
  ASSERT_GE(decoded, 0);
  // The new buffer's size is 7, and the decoded bytes are at its start.
  EXPECT_EQ(GetBufferById(decoded)->size, 7);
  EXPECT_EQ(GetBufferById(decoded)->data[2], 'c');
  // Decodes into the existing buffer b at offset 1, overwriting bytes 1 and 2.
  Do("buffer_base64_decode_ext", {R(b), S("eHk="), R(1)});
  EXPECT_EQ(GetBufferById(b)->data[1], 'x');
  EXPECT_EQ(GetBufferById(b)->data[2], 'y');
}

// Rendering as the buffer built-ins see it: surface 7 (3 x 2 pixels) and vertex buffers 1
// (four 8-byte vertices), 2 (frozen) and 3 (no vertices).
class FakeRender : public RenderServices {
 public:
  // Pixel bytes run 100 to 123 and vertex bytes 0 to 31, so each copied byte shows where it came
  // from.
  FakeRender() {
    for (int i = 0; i < 24; ++i) pixels[size_t(i)] = uint8_t(100 + i);
    for (int i = 0; i < 32; ++i) vertices[size_t(i)] = uint8_t(i);
  }
  bool GR_Surface_Exists(int id) override { return id == 7; }
  int GR_Surface_GetWidth(int id) override { return id == 7 ? 3 : 0; }
  int GR_Surface_GetHeight(int id) override { return id == 7 ? 2 : 0; }
  // Copies all 24 bytes: 3 × 2 pixels at 4 bytes each.
  bool GR_Surface_ReadPixels(int id, unsigned char* out) override {
    if (id != 7) return false;
    std::memcpy(out, pixels.data(), pixels.size());
    return true;
  }
  bool GR_Surface_WritePixels(int id, const unsigned char* in) override {
    if (id != 7) return false;
    std::memcpy(pixels.data(), in, pixels.size());
    return true;
  }
  // Ids 1 to 3 share the same bytes and an 8-byte stride. Id 2 is frozen and id 3 reports 0
  // vertices.
  bool VertexBuffer_Get(int id, VertexBufferView* out) override {
    if (id < 1 || id > 3) return false;
    *out = VertexBufferView{vertices.data(), id == 3 ? 0 : 4, 8, id == 2};
    return true;
  }
  std::vector<uint8_t> pixels = std::vector<uint8_t>(24);
  std::vector<uint8_t> vertices = std::vector<uint8_t>(32);
};

TEST_F(BufferBuiltinTest, SurfacesThroughTheRenderingServices) {
  FakeRender render;
  RenderServiceSlot().Set(&render);
  const int32_t b = NewBuffer(64, buffer_fixed);
  // Rows of 12 bytes at offset 4 with 8 bytes of padding between them.
  Do("buffer_get_surface", {R(b), R(7), R(0), R(4), R(8)});
  IBuffer* buffer = GetBufferById(b);
  EXPECT_EQ(buffer->data[4], 100);
  EXPECT_EQ(buffer->data[15], 111);
  EXPECT_EQ(buffer->data[16], 0);
  EXPECT_EQ(buffer->data[24], 112);
  EXPECT_EQ(buffer->data[35], 123);
  // A negative padding or offset would put rows before the buffer: nothing is read or written.
  const std::vector<uint8_t> before(buffer->data, buffer->data + buffer->size);
  // Both calls are refused: a negative padding and a negative offset.
  Do("buffer_get_surface", {R(b), R(7), R(0), R(40), R(-30)});
  Do("buffer_get_surface", {R(b), R(7), R(0), R(-4), R(0)});
  EXPECT_EQ(std::vector<uint8_t>(buffer->data, buffer->data + buffer->size), before);
  const std::vector<uint8_t> pixelsBefore = render.pixels;
  Do("buffer_set_surface", {R(b), R(7), R(0), R(-4), R(0)});
  EXPECT_EQ(render.pixels, pixelsBefore);
  // Rows that would not fit are not read at all.
  const int32_t small = NewBuffer(20, buffer_fixed);
  Do("buffer_get_surface", {R(small), R(7), R(0), R(0), R(0)});
  EXPECT_EQ(GetBufferById(small)->data[0], 0);

  // Set reads packed rows from the offset.
  for (int i = 0; i < 24; ++i) buffer->data[16 + i] = uint8_t(i);
  // Padding 99 is ignored: bytes 16 to 39 go to the surface in order, so pixel byte 0 gets 0 and
  // byte 23 gets 23.
  Do("buffer_set_surface", {R(b), R(7), R(0), R(16), R(99)});
  EXPECT_EQ(render.pixels[0], 0);
  EXPECT_EQ(render.pixels[23], 23);

  // Surface 8 does not exist in the double.
  EXPECT_EQ(Reports("buffer_get_surface", {R(b), R(8), R(0), R(0), R(0)}), 1);
  EXPECT_TRUE(Reported("Error in buffer_get_surface(): surface does not exist"));
  EXPECT_EQ(Reports("buffer_set_surface", {R(99), R(7), R(0), R(0), R(0)}), 1);
  EXPECT_TRUE(Reported("Error in buffer_set_surface(): Illegal Buffer Index"));
  EXPECT_EQ(Reports("buffer_set_surface", {R(b), R(7), R(0), R(0)}), 1);
  EXPECT_TRUE(Reported("Error in buffer_set_surface(): Illegal argument count"));
  EXPECT_EQ(Reports("buffer_get_surface", {R(b), S("7"), R(0), R(0), R(0)}), 1);
  EXPECT_TRUE(Reported("Error in buffer_get_surface(): Illegal argument type"));
  // A failed surface call returns -1.
  EXPECT_EQ(Num("buffer_get_surface", {R(b), R(7), R(0), R(0), R(0)}), -1);
  RenderServiceSlot().Set(nullptr);

  // Without a rendering layer no surface exists.
  EXPECT_EQ(Reports("buffer_get_surface", {R(b), R(7), R(0), R(0), R(0)}), 1);
}

TEST_F(BufferBuiltinTest, VertexBuffersThroughTheRenderingServices) {
  FakeRender render;
  RenderServiceSlot().Set(&render);
  // Four 8-byte vertices give 32 bytes; the last byte is 31.
  const int32_t whole = int32_t(Num("buffer_create_from_vertex_buffer", {R(1), R(buffer_grow), R(1)}));
  ASSERT_GE(whole, 0);
  EXPECT_EQ(GetBufferById(whole)->size, 32);
  EXPECT_EQ(GetBufferById(whole)->data[31], 31);
  // Start vertex 1 with a count of 10 is cut to the 3 vertices left, 24 bytes, starting with
  // vertex 1's first byte, 8.
  const int32_t ranged = int32_t(Num("buffer_create_from_vertex_buffer_ext", {R(1), R(buffer_fixed), R(1), R(1), R(10)}));
  ASSERT_GE(ranged, 0);
  EXPECT_EQ(GetBufferById(ranged)->size, 24) << "the count is cut to the vertices after the start";
  EXPECT_EQ(GetBufferById(ranged)->data[0], 8);

  const int32_t destination = NewBuffer(4, buffer_grow);
  // Vertex 2 (bytes 16 to 23) is copied to offset 2, growing the 4-byte grow buffer to 2 + 8 = 10.
  Do("buffer_copy_from_vertex_buffer", {R(1), R(2), R(1), R(destination), R(2)});
  EXPECT_EQ(GetBufferById(destination)->size, 10);
  EXPECT_EQ(GetBufferById(destination)->data[2], 16);

  struct Case {
    const char* name;
    std::vector<double> args;
    const char* report;
  } cases[] = {
      {"buffer_create_from_vertex_buffer", {9, 1, 1}, "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
      {"buffer_create_from_vertex_buffer", {2, 1, 1}, "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
      {"buffer_create_from_vertex_buffer", {3, 1, 1}, "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
      {"buffer_create_from_vertex_buffer", {1, 1, 0}, "buffer_create_from_vertex_buffer: Illegal alignment size"},
      {"buffer_create_from_vertex_buffer", {1, 1}, "buffer_create_from_vertex_buffer: Illegal argument count"},
      {"buffer_create_from_vertex_buffer_ext", {1, 1, 1, 0, 0}, "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
      {"buffer_create_from_vertex_buffer_ext", {1, 1, 1, 4, 1}, "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
      {"buffer_create_from_vertex_buffer_ext", {2, 1, 1, 0, 1}, "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer."},
      {"buffer_copy_from_vertex_buffer", {9, 0, 1, 0, 0}, "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
      {"buffer_copy_from_vertex_buffer", {2, 0, 1, 0, 0}, "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."},
      {"buffer_copy_from_vertex_buffer", {3, 0, 1, 0, 0}, "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."},
      {"buffer_copy_from_vertex_buffer", {1, 0, 0, 0, 0}, "buffer_copy_from_vertex_buffer: Specified number of verts invalid."},
      {"buffer_copy_from_vertex_buffer", {1, -1, 1, 0, 0}, "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
      {"buffer_copy_from_vertex_buffer", {1, 0, 1, 99, 0}, "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
  };
  // Each case must raise an error whose report contains its message; the result is released.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    std::vector<Value> values;
    for (double a : c.args) values.push_back(R(a));
    std::vector<Value*> ptrs;
    for (Value& v : values) ptrs.push_back(&v);
    ErrorSeen = false;
    Value result = Call(c.name, ptrs);
    EXPECT_TRUE(ErrorSeen);
    EXPECT_EQ(LastReport().find(c.report) != std::string::npos, true) << LastReport();
    Release(result);
  }
  // The slot is cleared before the local double goes out of scope.
  RenderServiceSlot().Set(nullptr);
}

}  // namespace
