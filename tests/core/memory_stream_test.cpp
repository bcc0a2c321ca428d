// Memory streams: little-endian fields, growth, clean failure past the end, hex text forms,
// sharing, file loading, descrambling and inflating of zlib blocks.
#include "engine/core/memory_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/crc32.h"
#include "engine/core/memory_manager.h"
#include "engine/core/seams/platform_services.h"
#include "tests/core/reference_inputs.h"

namespace {

// Copies every byte the stream reports through GetSize, which can be its capacity rather than what
// was written (see the two-block test below). A stream with no buffer yet gives an empty vector
// instead of reading through a null pointer.
std::vector<uint8_t> Content(const MemoryStream& s) {
  const uint8_t* p = s.GetBuffer();
  return p ? std::vector<uint8_t>(p, p + s.GetSize()) : std::vector<uint8_t>{};
}

// Each value is cut to its low 8 bits, so expected bytes such as 0xFE can be written as plain
// ints.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> v;
  for (int x : values) v.push_back(static_cast<uint8_t>(x));
  return v;
}

// Writes at the current position and leaves it at the end of the new bytes, so callers must
// SetPosition(0) before reading back.
void Fill(MemoryStream& s, const std::vector<uint8_t>& bytes) {
  s.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Takes ownership of text handed out by the stream, copies it and frees it through the memory
// manager. A null result becomes "(none)", so a missing string fails the comparison with a
// readable message instead of constructing std::string from null.
std::string TextOf(char* text) {
  std::string s = text ? text : "(none)";
  MemoryManager::Free(text);
  return s;
}

// Each write grows the buffer: 4 bytes for the first integer, then doubling to 8 and to 16 for the
// real.
TEST(MemoryStream, WritesLittleEndianFieldsAndReadsThemBack) {
  MemoryStream s;
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_EQ(s.GetBuffer(), nullptr);
  s.WriteInteger(1);
  EXPECT_EQ(Content(s), Bytes({1, 0, 0, 0}));
  s.WriteInteger(-2);
  EXPECT_EQ(s.GetSize(), 8);
  EXPECT_EQ(Content(s), Bytes({1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
  s.WriteReal(1.5);  // 0x3FF8000000000000
  EXPECT_EQ(s.GetSize(), 16);
  EXPECT_EQ(Content(s), Bytes({1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
  s.WriteString("h\xc3\xa9!");  // the byte length, not the character count
  s.WriteString(nullptr);
  s.WriteString("");
  // The 4-byte string costs its 4-byte length plus 4 bytes of text. The null and empty strings
  // cost only a 4-byte length each: 16 + 8 + 4 + 4 = 32.
  EXPECT_EQ(s.GetPosition(), 16 + 4 + 4 + 4 + 4);
  EXPECT_EQ(s.GetSize(), 32);  // doubled from 16, then enough room for the rest

  s.SetPosition(0);
  EXPECT_EQ(s.ReadInteger(), 1);
  EXPECT_EQ(s.ReadInteger(), -2);
  EXPECT_EQ(s.ReadReal(), 1.5);
  EXPECT_EQ(TextOf(s.ReadString()), "h\xc3\xa9!");
  // Null and empty strings read back alike as null, so a reader cannot tell them apart.
  EXPECT_EQ(s.ReadString(), nullptr);
  EXPECT_EQ(s.ReadString(), nullptr);
  EXPECT_EQ(s.GetPosition(), 32);
}

// The constructor's count gives that many zero bytes, with size 10 and position 0.
TEST(MemoryStream, GrowthDoublesOrTakesJustEnough) {
  MemoryStream s(10);
  EXPECT_EQ(Content(s), std::vector<uint8_t>(10, 0));
  s.SetPosition(8);
  const uint8_t four[4] = {1, 2, 3, 4};
  // Position 8 plus 4 bytes needs 12, more than 10, so the capacity doubles to 20.
  EXPECT_EQ(s.WriteBytes(four, 4), 4);
  EXPECT_EQ(s.GetSize(), 20);
  std::vector<uint8_t> big(100, 7);
  EXPECT_EQ(s.WriteBytes(big.data(), 100), 100);
  EXPECT_EQ(s.GetSize(), 112);  // doubling (40) is not enough: position + n
  EXPECT_EQ(s.GetPosition(), 112);
  // The grown part beyond what was written stays zero, and earlier bytes are kept.
  EXPECT_EQ(Content(s)[8], 1);
  EXPECT_EQ(Content(s)[0], 0);
  // A null source, a zero count or a negative count each write nothing and leave the position at
  // 112.
  EXPECT_EQ(s.WriteBytes(nullptr, 4), 0);
  EXPECT_EQ(s.WriteBytes(four, 0), 0);
  EXPECT_EQ(s.WriteBytes(four, -1), 0);
  EXPECT_EQ(s.GetPosition(), 112);
}

// Fixed-size fields are all or nothing: a read that would run past the size returns 0 and leaves
// the position unmoved. ReadBytes, by contrast, returns whatever part is present.
TEST(MemoryStream, ReadsPastTheEndFailCleanly) {
  MemoryStream s;
  Fill(s, Bytes({1, 2, 3, 4, 5, 6}));
  uint8_t out[16] = {};

  s.SetPosition(6);  // at the end
  EXPECT_EQ(s.ReadInteger(), 0);
  EXPECT_EQ(s.ReadReal(), 0.0);
  EXPECT_EQ(s.ReadBytes(out, 4), 0);
  EXPECT_EQ(s.GetPosition(), 6);

  s.SetPosition(4);  // two bytes left: too few for either field
  EXPECT_EQ(s.ReadInteger(), 0);
  EXPECT_EQ(s.GetPosition(), 4);
  // Six bytes are two short of the eight a real needs, so the read fails even from the start.
  s.SetPosition(0);
  EXPECT_EQ(s.ReadReal(), 0.0);
  EXPECT_EQ(s.GetPosition(), 0);

  s.SetPosition(3);  // ReadBytes gives what is there
  EXPECT_EQ(s.ReadBytes(out, 16), 3);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), Bytes({4, 5, 6}));
  EXPECT_EQ(s.GetPosition(), 6);
  EXPECT_EQ(s.ReadBytes(nullptr, 4), 0);

  s.SetPosition(100);  // beyond the end
  EXPECT_EQ(s.ReadInteger(), 0);
  EXPECT_EQ(s.ReadBytes(out, 4), 0);
  EXPECT_EQ(s.ReadString(), nullptr);

  // A position before the start reads nothing and writes nothing.
  s.Seek(-3, 0);
  EXPECT_EQ(s.ReadInteger(), 0);
  EXPECT_EQ(s.ReadBytes(out, 4), 0);
  EXPECT_EQ(s.WriteBytes(out, 4), 0);
  s.WriteInteger(9);
  s.WriteReal(9.0);
  // The failed writes did not move the position, and the content is unchanged.
  EXPECT_EQ(s.GetPosition(), -3);
  EXPECT_EQ(Content(s), Bytes({1, 2, 3, 4, 5, 6}));
}

// A declared string length is clipped to the bytes that actually follow. A negative length, or
// fewer than 4 bytes for the length itself, gives no string.
TEST(MemoryStream, ReadStringCopesWithCorruptLengths) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* expected;  // null: no text
  };
  const Case cases[] = {
      {"length past the data", Bytes({10, 0, 0, 0, 'a', 'b'}), "ab"},
      {"huge length", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'x'}), "x"},
      {"negative length", Bytes({0xFE, 0xFF, 0xFF, 0xFF, 'x'}), nullptr},
      {"length cut short", Bytes({3, 0}), nullptr},
      {"no data", Bytes({}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream s;
    Fill(s, c.bytes);
    s.SetPosition(0);
    char* text = s.ReadString();
    if (c.expected) {
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, c.expected);
      // The allocation follows the clipped length, not the declared one. For the huge-length case
      // the 5-byte input bounds the block, instead of 0x7FFFFFFF bytes.
      EXPECT_LE(MemoryManager::BlockSize(text), c.bytes.size());
    } else {
      EXPECT_EQ(text, nullptr);
    }
    // Also reached with null in the no-text cases.
    MemoryManager::Free(text);
  }
}

// Origin 0 counts from the start, 1 from the current position and 2 from the size. Any other
// origin leaves the position as it was.
TEST(MemoryStream, SeekOrigins) {
  MemoryStream s(10);
  s.SetPosition(3);
  // From the end: 10 - 4 = 6. Then 6 + 2 = 8 from the current position, and 1 from the start.
  EXPECT_EQ(s.Seek(-4, 2), 6);
  EXPECT_EQ(s.Seek(2, 1), 8);
  EXPECT_EQ(s.Seek(1, 0), 1);
  EXPECT_EQ(s.Seek(5, 3), 1);
  EXPECT_EQ(s.Seek(20, 2), 30);  // no bounds are enforced
  EXPECT_EQ(s.GetPosition(), 30);
}

// ConvertToHex returns the number of bytes converted and hands back two uppercase digits per byte.
TEST(MemoryStream, HexTextForms) {
  MemoryStream s;
  char* text = nullptr;
  // With nothing to convert, no text is allocated and the pointer stays null.
  EXPECT_EQ(s.ConvertToHex(&text), 0);
  EXPECT_EQ(text, nullptr);

  Fill(s, Bytes({0x0A, 0xFF}));
  EXPECT_EQ(s.GetSize(), 2);
  EXPECT_EQ(s.ConvertToHex(&text), 2);
  EXPECT_EQ(TextOf(text), "0AFF");

  // Only the bytes before the position count, whatever the capacity.
  s.WriteInteger(0x01020304);
  // Position 2 plus 4 needs 6 bytes. Doubling 2 gives only 4, so the size becomes exactly 6.
  EXPECT_EQ(s.GetSize(), 6);
  s.SetPosition(1);
  EXPECT_EQ(s.ConvertToHex(&text), 1);
  EXPECT_EQ(TextOf(text), "0A");
  // A position moved past the data converts only the data.
  s.SetPosition(50);
  // The position is clipped to the size of 6. The integer shows in little-endian order as
  // 04030201.
  EXPECT_EQ(s.ConvertToHex(&text), 6);
  EXPECT_EQ(TextOf(text), "0AFF04030201");

  MemoryStream r;
  // ConvertFromHex replaces the content and rewinds to 0, whatever the position was. Lowercase
  // digits are accepted.
  r.SetPosition(3);
  r.ConvertFromHex("0aff");
  EXPECT_EQ(r.GetSize(), 2);
  EXPECT_EQ(r.GetPosition(), 0);
  EXPECT_EQ(Content(r), Bytes({0x0A, 0xFF}));
  // Empty or null text leaves the previous content in place rather than clearing it.
  r.ConvertFromHex("");  // nothing
  r.ConvertFromHex(nullptr);
  EXPECT_EQ(Content(r), Bytes({0x0A, 0xFF}));

  struct Case {
    const char* text;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"DeadBEEF", Bytes({0xDE, 0xAD, 0xBE, 0xEF})},
      {"ABC", Bytes({0xAB})},     // an odd last character is no pair
      {"0Azz", Bytes({0x0A})},    // only well-formed pairs are counted
      {"zz", Bytes({})},
      {"00ff00", Bytes({0x00, 0xFF, 0x00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each conversion replaces the whole previous content. The size matches only the new bytes, so
    // "zz" leaves a stream of size 0.
    r.ConvertFromHex(c.text);
    EXPECT_EQ(r.GetSize(), static_cast<int64_t>(c.expected.size()));
    EXPECT_EQ(Content(r), c.expected);
  }

  // The long reference survives the round trip.
  const std::string& bytes = reference::Inputs()[8].bytes;
  MemoryStream w;
  w.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  // The reference bytes go out as hex and back in. The CRC check below compares the result with
  // the reference's known checksum.
  EXPECT_EQ(w.ConvertToHex(&text), static_cast<int32_t>(bytes.size()));
  MemoryStream back;
  back.ConvertFromHex(text);
  MemoryManager::Free(text);
  EXPECT_EQ(CRC32_Buffer(back.GetBuffer(), static_cast<int32_t>(back.GetSize())), reference::Inputs()[8].crc);
}

// Sharing makes the view point into the source's buffer without copying. Appending copies the
// bytes into the destination's own buffer. In both cases the source's position advances past what
// was taken.
TEST(MemoryStream, CopyFromSharesOrAppends) {
  MemoryStream source;
  Fill(source, Bytes({1, 2, 3, 4, 5, 6, 7, 8}));

  source.SetPosition(2);
  {
    MemoryStream view;
    view.WriteInteger(99);  // an owned buffer that sharing must release
    // The source is at 2, so the view covers source bytes 2 to 4. Its position sits at its own
    // end, 3, and the source moves on to 5.
    EXPECT_EQ(view.CopyFrom(source, 3, true), 3);
    EXPECT_TRUE(view.IsShared());
    EXPECT_EQ(view.GetBuffer(), source.GetBuffer() + 2);
    EXPECT_EQ(view.GetSize(), 3);
    EXPECT_EQ(view.GetPosition(), 3);
    EXPECT_EQ(source.GetPosition(), 5);
    view.FreeBuffer();  // leaves a borrowed buffer alone
    EXPECT_EQ(view.GetSize(), 3);
  }  // destroying the view leaves the source's bytes alone
  EXPECT_EQ(Content(source), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));

  // A view never reaches past the source's data.
  MemoryStream view;
  // From position 5 only three bytes remain, so the count of 100 is clipped to 3 and the source
  // ends at 8.
  EXPECT_EQ(view.CopyFrom(source, 100, true), 3);
  EXPECT_EQ(Content(view), Bytes({6, 7, 8}));
  EXPECT_EQ(source.GetPosition(), 8);
  // Growing a view first takes a private copy: the source stays as it was.
  view.WriteInteger(-1);
  EXPECT_FALSE(view.IsShared());
  EXPECT_EQ(Content(view), Bytes({6, 7, 8, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Content(source), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));

  MemoryStream copy;
  source.SetPosition(6);
  // From position 6 two bytes remain. They land at copy positions 0 and 1.
  EXPECT_EQ(copy.CopyFrom(source, 5, false), 2);
  EXPECT_EQ(source.GetPosition(), 8);
  EXPECT_EQ(copy.CopyFrom(source, 5, false), 0);  // nothing left
  // A count of 0 copies all 8 source bytes from offset 0, appended at copy position 2, which ends
  // at 10.
  EXPECT_EQ(copy.CopyFrom(source, 0, false), 8);  // 0: the whole source, from its start
  EXPECT_EQ(source.GetPosition(), 8);
  EXPECT_EQ(copy.GetPosition(), 10);
  EXPECT_EQ(std::vector<uint8_t>(copy.GetBuffer(), copy.GetBuffer() + 10),
            Bytes({7, 8, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(copy.CopyFrom(copy, 0, false), 0);  // not from itself
}

// A shared view that is rewritten must not write into the source, so the conversion gives it its
// own buffer first.
TEST(MemoryStream, ConvertFromHexOnAViewTakesItsOwnBuffer) {
  MemoryStream source;
  Fill(source, Bytes({1, 2, 3, 4}));
  source.SetPosition(0);
  MemoryStream view;
  view.CopyFrom(source, 4, true);
  view.ConvertFromHex("AABBCCDDEE");
  EXPECT_FALSE(view.IsShared());
  EXPECT_EQ(Content(view), Bytes({0xAA, 0xBB, 0xCC, 0xDD, 0xEE}));
  EXPECT_EQ(Content(source), Bytes({1, 2, 3, 4}));
}

// Each test gets a fresh 10-byte file of the digits 0 to 9 in the temporary directory.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "memory_stream_test.bin";
    FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("0123456789", 1, 10, f);
    std::fclose(f);
  }
  // Clearing the service slot matters because a test may install a platform object that lives on
  // its own stack. Left in place, it would outlive the test and reach later tests.
  void TearDown() override {
    std::remove(path_.c_str());
    PlatformServiceSlot().Set(nullptr);
  }
  std::string path_;
};

// Loading replaces the content but keeps the position.
TEST_F(FileTest, LoadFromFileReadsTheWholeFileAfterSkip) {
  MemoryStream s;
  s.WriteInteger(5);
  EXPECT_EQ(s.GetPosition(), 4);
  s.LoadFromFile(path_.c_str(), 0);
  EXPECT_EQ(s.GetSize(), 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetBuffer()), 10), "0123456789");
  EXPECT_EQ(s.GetPosition(), 4);  // kept
  // Bytes 4 to 7 are the characters '4' to '7' (0x34 to 0x37), read as a little-endian integer.
  EXPECT_EQ(s.ReadInteger(), 0x37363534);

  // A skip of 7 drops the first seven bytes of the file, leaving '7', '8' and '9'.
  s.LoadFromFile(path_.c_str(), 7);
  EXPECT_EQ(Content(s), Bytes({'7', '8', '9'}));

  // Skipping the whole file, more than the file, or a negative amount empties the stream and
  // releases its buffer.
  for (int32_t skip : {10, 11, -1}) {
    s.LoadFromFile(path_.c_str(), skip);
    EXPECT_EQ(s.GetSize(), 0) << skip;
    EXPECT_EQ(s.GetBuffer(), nullptr);
  }
  // A missing file or a null name also empties the stream, discarding the integer just written.
  s.WriteInteger(1);
  s.LoadFromFile((path_ + ".missing").c_str(), 0);
  EXPECT_EQ(s.GetSize(), 0);
  s.LoadFromFile(nullptr, 0);
  EXPECT_EQ(s.GetSize(), 0);
}

TEST_F(FileTest, LoadFromFilePrefersTheSaveArea) {
  // Only the name "saved.txt" exists in this save area. Reading it returns 5 bytes in a
  // memory-manager block and reports the size through the out parameter.
  struct SaveArea : PlatformServices {
    bool LoadSave_SaveFileExists(const char* name) override { return std::strcmp(name, "saved.txt") == 0; }
    void* LoadSave_ReadSaveFile(const char*, int32_t* size) override {
      *size = 5;
      void* block = MEM_ALLOC(5, false);
      std::memcpy(block, "saved", 5);
      return block;
    }
  } saveArea;
  PlatformServiceSlot().Set(&saveArea);
  MemoryStream s;
  s.LoadFromFile("saved.txt", 0);
  EXPECT_EQ(Content(s), Bytes({'s', 'a', 'v', 'e', 'd'}));
  // A name the save area lacks falls back to the file system, and the skip of 8 still applies.
  s.LoadFromFile(path_.c_str(), 8);  // not in the save area: the program's side
  EXPECT_EQ(Content(s), Bytes({'8', '9'}));
}

// The forward and inverse tables from one seed undo each other. Descramble must map each scrambled
// byte back through that seed's inverse, and only within the requested range.
TEST(MemoryStream, DescrambleInvertsTheSeedsPermutation) {
  uint8_t forward[256], inverse[256], other[256], otherInverse[256];
  Scramble_BuildTables(0x1234ABCDu, forward, inverse);
  Scramble_BuildTables(0x1234ABCEu, other, otherInverse);
  bool seen[256] = {};
  int moved = 0;
  for (int i = 0; i < 256; ++i) {
    seen[forward[i]] = true;
    EXPECT_EQ(inverse[forward[i]], i);
    if (forward[i] != i) ++moved;
  }
  for (bool b : seen) EXPECT_TRUE(b);  // a permutation
  // More than half of the 256 values move, and a seed one apart yields a different table.
  EXPECT_GT(moved, 128);
  EXPECT_NE(std::memcmp(forward, other, 256), 0);

  const std::string& plain = reference::Inputs()[4].bytes;  // every byte value, twice
  MemoryStream s;
  for (char c : plain) {
    // Each plain byte is scrambled through the forward table, one byte at a time.
    const uint8_t b = forward[static_cast<uint8_t>(c)];
    s.WriteBytes(&b, 1);
  }
  ASSERT_EQ(s.GetSize(), 512);
  std::vector<uint8_t> before = Content(s);
  s.Descramble(0x1234ABCDu, 10, 20);  // only bytes 10 to 29
  std::vector<uint8_t> after = Content(s);
  for (size_t i = 0; i < 512; ++i) {
    // Inside bytes 10 to 29 the plain byte must be back. Everywhere else the scrambled byte must
    // be untouched.
    const uint8_t expected = (i >= 10 && i < 30) ? static_cast<uint8_t>(plain[i]) : before[i];
    ASSERT_EQ(after[i], expected) << i;
  }
  s.Descramble(0x1234ABCDu, 30, 0);  // n <= 0: up to the end
  s.Descramble(0x1234ABCDu, 0, 10);
  // After the three ranges 10 to 29, 30 to the end and 0 to 9, every byte is plain again.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetBuffer()), 512), plain);
  s.Descramble(0x1234ABCDu, 512, 10);  // past the end: nothing
  s.Descramble(0x1234ABCDu, -1, 10);
  s.Descramble(0x1234ABCDu, 500, 1000);  // clipped at the end
  // Only the first 500 bytes are compared, because the clipped call descrambled the already-plain
  // bytes 500 to 511 a second time.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetBuffer()), 500), plain.substr(0, 500));
}

// A 32-bit length and then the bytes of one zlib block.
void WriteBlock(MemoryStream& s, const std::vector<uint8_t>& zlibBytes, int32_t declaredLength) {
  // The declared length is written as given, so tests can make it disagree with the bytes that
  // follow.
  s.WriteInteger(declaredLength);
  Fill(s, zlibBytes);
}

void WriteBlock(MemoryStream& s, const std::vector<uint8_t>& zlibBytes) {
  WriteBlock(s, zlibBytes, static_cast<int32_t>(zlibBytes.size()));
}

// The buffer starts at zlib's worst-case bound and is then cut to the length compress2 reports.
std::vector<uint8_t> Compress(const std::string& bytes) {
  uLongf length = compressBound(bytes.size());
  std::vector<uint8_t> out(length);
  EXPECT_EQ(compress2(out.data(), &length, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 6), Z_OK);
  out.resize(length);
  return out;
}

// zlib.compress(b"hello") from Python.
const std::vector<uint8_t> kHello = {0x78, 0x9c, 0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x07, 0x00, 0x06, 0x2c, 0x02, 0x15};

// ZDecompressStream reads a 4-byte length and inflates that many following bytes into a new
// stream. It leaves the source just past the block.
TEST(ZDecompressStream, InflatesALengthPrefixedBlock) {
  MemoryStream s;
  WriteBlock(s, kHello);
  s.WriteInteger(77);  // whatever follows the block stays for the next read
  s.SetPosition(0);
  std::unique_ptr<MemoryStream> out = s.ZDecompressStream();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetPosition(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out->GetBuffer()), 5), "hello");
  // The output's size may exceed the inflated 5 bytes, so only the first 5 are compared.
  EXPECT_GE(out->GetSize(), 5);
  // 4 length bytes plus the 13 block bytes: the source stands at 17.
  EXPECT_EQ(s.GetPosition(), 4 + static_cast<int64_t>(kHello.size()));
  EXPECT_EQ(s.ReadInteger(), 77);

  // A length that claims more than the stream holds takes what is there.
  MemoryStream over;
  // The length of 40 is clipped to the 13 bytes present, and those bytes hold a whole stream.
  WriteBlock(over, kHello, 40);
  over.SetPosition(0);
  out = over.ZDecompressStream();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out->GetBuffer()), 5), "hello");
}

TEST(ZDecompressStream, InflatesLargeBlocksAcrossManyChunks) {
  // Python's zlib.compress(b"holdout " * 5000 + bytes(range(256)) * 40, 9): 50240 bytes, which
  // come out in several 16384-byte pieces.
  const std::vector<uint8_t> kRepetitive = {
      0x78, 0xda, 0xed, 0xcf, 0x63, 0x9b, 0x10, 0x06, 0x00, 0x00, 0xe0, 0x6c,
      0x63, 0xb9, 0xae, 0x96, 0xd7, 0x96, 0x6d, 0x6f, 0xd9, 0x5c, 0xbe, 0xd5,
      0x55, 0x57, 0x17, 0x2e, 0xdb, 0x76, 0xcb, 0xda, 0xb2, 0xb1, 0xb4, 0x65,
      0x73, 0xd9, 0xb6, 0x6d, 0xd7, 0xef, 0xe8, 0x79, 0xde, 0x4f, 0xef, 0xe7,
      0x37, 0x28, 0x24, 0x38, 0x30, 0xa4, 0x53, 0x68, 0x40, 0x10, 0x49, 0x92,
      0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92,
      0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92,
      0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92,
      0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92,
      0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0xc9, 0x80, 0x30, 0x61, 0xc3,
      0x85, 0x8f, 0x10, 0x31, 0x52, 0xe4, 0x28, 0x51, 0xa3, 0x45, 0x8f, 0x11,
      0x33, 0x56, 0xec, 0x38, 0x71, 0xe3, 0xc5, 0x4f, 0x90, 0xf0, 0x87, 0x44,
      0x89, 0x93, 0x24, 0x4d, 0x96, 0x3c, 0x45, 0xca, 0x54, 0x01, 0xa9, 0xd3,
      0xfc, 0x98, 0x36, 0x5d, 0xfa, 0x0c, 0x19, 0x33, 0x65, 0xfe, 0x29, 0xcb,
      0xcf, 0xbf, 0x64, 0xcd, 0x96, 0x3d, 0x47, 0xce, 0x5c, 0xb9, 0xf3, 0xe4,
      0xcd, 0x97, 0xbf, 0x40, 0xc1, 0x42, 0x85, 0x8b, 0x14, 0x2d, 0x56, 0xbc,
      0x44, 0xc9, 0x52, 0xa5, 0xcb, 0x94, 0xfd, 0xf5, 0xb7, 0x72, 0xe5, 0x2b,
      0x54, 0xac, 0x54, 0xb9, 0x4a, 0xd5, 0x6a, 0xd5, 0x6b, 0xd4, 0xac, 0x55,
      0xbb, 0x4e, 0xdd, 0x7a, 0xf5, 0x7f, 0x6f, 0xd0, 0xb0, 0x51, 0xe3, 0x26,
      0x4d, 0x9b, 0x05, 0xfe, 0xd1, 0xbc, 0x45, 0x50, 0xcb, 0x56, 0xad, 0x83,
      0xdb, 0xb4, 0x0d, 0x69, 0xd7, 0xbe, 0x43, 0xc7, 0xd0, 0x4e, 0x9d, 0xbb,
      0x74, 0xed, 0xd6, 0xbd, 0x47, 0xcf, 0x5e, 0xbd, 0xfb, 0xf4, 0xed, 0xd7,
      0x7f, 0xc0, 0xc0, 0x41, 0x83, 0x87, 0x0c, 0x1d, 0x36, 0x7c, 0xc4, 0xc8,
      0x51, 0xa3, 0xc7, 0x8c, 0x1d, 0x37, 0x7e, 0xc2, 0xc4, 0x3f, 0x27, 0x4d,
      0x9e, 0x32, 0x75, 0xda, 0xf4, 0x19, 0x33, 0x67, 0xcd, 0x9e, 0xf3, 0xd7,
      0xdf, 0x73, 0xe7, 0xcd, 0x5f, 0xb0, 0x70, 0xd1, 0xe2, 0x25, 0x4b, 0x97,
      0x2d, 0x5f, 0xb1, 0x72, 0xd5, 0xea, 0x35, 0xff, 0xac, 0x5d, 0xb7, 0x7e,
      0xc3, 0xc6, 0x7f, 0xff, 0xdb, 0xb4, 0x79, 0xcb, 0xd6, 0x6d, 0xdb, 0x77,
      0xec, 0xdc, 0xb5, 0x7b, 0xcf, 0xde, 0x7d, 0xfb, 0x0f, 0x1c, 0x3c, 0x74,
      0xf8, 0xff, 0x23, 0x47, 0x8f, 0x1d, 0x3f, 0x71, 0xf2, 0xd4, 0xe9, 0x33,
      0x67, 0xcf, 0x9d, 0xbf, 0x70, 0xf1, 0xd2, 0xe5, 0x2b, 0x57, 0xaf, 0x5d,
      0xbf, 0x71, 0xf3, 0xd6, 0xed, 0x3b, 0x77, 0xef, 0xdd, 0x7f, 0xf0, 0xf0,
      0xd1, 0xe3, 0x27, 0x4f, 0x9f, 0x3d, 0x7f, 0xf1, 0xf2, 0xd5, 0xeb, 0x37,
      0x6f, 0xdf, 0xbd, 0xff, 0xf0, 0xf1, 0xd3, 0xe7, 0x2f, 0x5f, 0xfd, 0xfd,
      0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd,
      0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd,
      0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd,
      0xbf, 0xc7, 0xff, 0x37, 0xe4, 0x1b, 0xe6, 0x29,
  };
  MemoryStream s;
  WriteBlock(s, kRepetitive);
  s.SetPosition(0);
  std::unique_ptr<MemoryStream> out = s.ZDecompressStream();
  ASSERT_NE(out, nullptr);
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += "holdout ";
  for (int k = 0; k < 40; ++k)
    for (int i = 0; i < 256; ++i) expected.push_back(static_cast<char>(i));
  ASSERT_GE(out->GetSize(), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out->GetBuffer()), expected.size()), expected);
  // The CRC gives a second check of the inflated bytes against a fixed value.
  EXPECT_EQ(CRC32_Buffer(out->GetBuffer(), static_cast<int32_t>(expected.size())), 0xf9d37c16u);

  // A block whose compressed bytes span many input pieces as well; two blocks back to back.
  const std::string& million = reference::Inputs()[9].bytes;
  const std::string& pattern = reference::Inputs()[8].bytes;
  MemoryStream two;
  WriteBlock(two, Compress(pattern));
  WriteBlock(two, Compress(million));
  const int64_t written = two.GetPosition();  // the size is the capacity, beyond this
  two.SetPosition(0);
  // Each call consumes exactly one block, so the second call starts where the first left off.
  for (const std::string* original : {&pattern, &million}) {
    std::unique_ptr<MemoryStream> block = two.ZDecompressStream();
    ASSERT_NE(block, nullptr);
    ASSERT_GE(block->GetSize(), static_cast<int64_t>(original->size()));
    EXPECT_EQ(std::memcmp(block->GetBuffer(), original->data(), original->size()), 0);
  }
  // After both blocks the source has reached the end of what was written, not its larger size.
  EXPECT_EQ(two.GetPosition(), written);
}

TEST(ZDecompressStream, CorruptOrTruncatedInputGivesNone) {
  // Bytes that do not compress, so that the block is far longer than one input piece.
  std::string noise(100000, '\0');
  // A 32-bit xorshift sequence fills the buffer with bytes deflate cannot shrink. The assertion
  // below makes sure the compressed block is over 60000 bytes.
  uint32_t x = 2463534242u;
  for (char& c : noise) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  const std::vector<uint8_t> big = Compress(noise);
  ASSERT_GT(big.size(), 60000u);
  std::vector<uint8_t> flipped = kHello;
  // Flipping a byte inside the deflate data corrupts the compressed stream.
  flipped[4] ^= 0x55;
  std::vector<uint8_t> badChecksum = kHello;
  // The last byte belongs to zlib's Adler-32 trailer, so only the checksum check can catch this
  // change.
  badChecksum.back() ^= 1;
  // A stream that asks for a preset dictionary.
  std::vector<uint8_t> withDictionary;
  {
    // deflate with a preset dictionary marks the stream as needing that dictionary, which the
    // inflater is not given.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 6), Z_OK);
    const char dict[] = "hello world";
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dict), sizeof dict - 1);
    uint8_t buf[64];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>("hello"));
    z.avail_in = 5;
    z.next_out = buf;
    z.avail_out = sizeof buf;
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    withDictionary.assign(buf, buf + (sizeof buf - z.avail_out));
    deflateEnd(&z);
  }

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t declared;
  };
  // The zero and negative lengths are followed by a valid block yet must still give nothing. The
  // declared length, not the bytes, decides.
  const std::vector<Case> cases = {
      {"declared length past cut data", std::vector<uint8_t>(kHello.begin(), kHello.begin() + 8), 40},
      {"block cut short", kHello, 8},
      {"large block cut short", std::vector<uint8_t>(big.begin(), big.begin() + 30000), 30000},
      {"corrupt byte", flipped, static_cast<int32_t>(flipped.size())},
      {"bad checksum", badChecksum, static_cast<int32_t>(badChecksum.size())},
      {"not zlib", Bytes({'h', 'e', 'l', 'l', 'o', 0, 0, 0}), 8},
      {"preset dictionary", withDictionary, static_cast<int32_t>(withDictionary.size())},
      {"zero length", kHello, 0},
      {"negative length", kHello, -5},
  };
  // Counting blocks before and after shows that every failure path released the inflater's
  // allocations and the partial output streams.
  const int32_t blocks0 = MemoryManager::BlockCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream s;
    WriteBlock(s, c.bytes, c.declared);
    s.SetPosition(0);
    EXPECT_EQ(s.ZDecompressStream(), nullptr);
  }
  EXPECT_EQ(MemoryManager::BlockCount(), blocks0);  // the inflater's blocks and streams are freed

  // An empty stream has no length field to read.
  MemoryStream empty;
  EXPECT_EQ(empty.ZDecompressStream(), nullptr);
  MemoryStream lengthOnly;
  // A length of 13 with no block bytes after it gives no stream.
  lengthOnly.WriteInteger(13);
  lengthOnly.SetPosition(0);
  EXPECT_EQ(lengthOnly.ZDecompressStream(), nullptr);
}

}  // namespace
