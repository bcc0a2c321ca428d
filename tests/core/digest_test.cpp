// SHA-1 and MD5 against Python's hashlib on the shared input table.
#include "engine/core/digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/core/reference_inputs.h"

namespace {

// The text forms the digest users produce: "%08x" per hash word, "%02x" per digest byte.
std::string Sha1Text(const SHA1Context& c) {
  std::string s;
  char part[9];
  for (uint32_t word : c.hash) {
    std::snprintf(part, sizeof part, "%08x", word);
    s += part;
  }
  return s;
}

std::string Md5Text(const MD5Context& c) {
  std::string s;
  char part[3];
  for (uint8_t byte : c.digest) {
    std::snprintf(part, sizeof part, "%02x", byte);
    s += part;
  }
  return s;
}

std::string Sha1Of(const std::string& bytes, size_t piece) {
  SHA1Context c;
  SHA1_Reset(&c);
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t n = std::min(piece, bytes.size() - at);
    SHA1_Input(&c, bytes.data() + at, static_cast<uint32_t>(n));
  }
  EXPECT_TRUE(SHA1_Result(&c));
  return Sha1Text(c);
}

std::string Md5Of(const std::string& bytes, size_t piece) {
  MD5Context c;
  MD5_Init(&c);
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t n = std::min(piece, bytes.size() - at);
    MD5_Update(&c, bytes.data() + at, static_cast<uint32_t>(n));
  }
  MD5_Final(&c);
  return Md5Text(c);
}

TEST(Digest, AgreesWithReferencesWholeAndInPieces) {
  // Pieces of 1, 63 and 1000 bytes cross the 64-byte block boundary at every offset class.
  for (const reference::Input& in : reference::Inputs()) {
    SCOPED_TRACE(in.name);
    const size_t whole = in.bytes.empty() ? 1 : in.bytes.size();
    EXPECT_EQ(Sha1Of(in.bytes, whole), in.sha1);
    EXPECT_EQ(Md5Of(in.bytes, whole), in.md5);
    if (in.bytes.size() > 200000) continue;  // byte-at-a-time over a megabyte adds nothing
    for (size_t piece : {size_t{1}, size_t{63}, size_t{1000}}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(Sha1Of(in.bytes, piece), in.sha1);
      EXPECT_EQ(Md5Of(in.bytes, piece), in.md5);
    }
  }
}

TEST(Digest, Sha1InputAfterResultCorruptsTheContext) {
  SHA1Context c;
  SHA1_Reset(&c);
  SHA1_Input(&c, "abc", 3);
  ASSERT_TRUE(SHA1_Result(&c));
  // A second result does not pad again.
  ASSERT_TRUE(SHA1_Result(&c));
  EXPECT_EQ(Sha1Text(c), "a9993e364706816aba3e25717850c26c9cd0d89d");

  SHA1_Input(&c, "d", 1);
  EXPECT_TRUE(c.corrupted);
  EXPECT_FALSE(SHA1_Result(&c));

  // Reset makes the context usable again; empty input is no misuse.
  SHA1_Reset(&c);
  SHA1_Input(&c, nullptr, 0);
  EXPECT_TRUE(SHA1_Result(&c));
  EXPECT_EQ(Sha1Text(c), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Digest, Sha1MessageLengthOverflowCorrupts) {
  SHA1Context c;
  SHA1_Reset(&c);
  // One byte short of the 2^64-bit limit: the next byte wraps the length.
  c.lengthLow = 0xFFFFFFF8u;
  c.lengthHigh = 0xFFFFFFFFu;
  SHA1_Input(&c, "a", 1);
  EXPECT_TRUE(c.corrupted);
  EXPECT_FALSE(SHA1_Result(&c));
}

TEST(Digest, FilePosToIntKeepsTheLowWord) {
  EXPECT_EQ(FilePosToInt(12345), 12345);
  EXPECT_EQ(FilePosToInt(0x100000005LL), 5);
  EXPECT_EQ(FilePosToInt(0xFFFFFFFFLL), -1);
}

}  // namespace
