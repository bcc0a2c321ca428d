// SHA-1 and MD5 message digests, each as its RFC describes it.
#include "engine/core/digest.h"

#include <cstring>

namespace {

// Rotates x left by n bits. n must lie in 1..31, because a shift by 32 is undefined. Every caller
// here passes 1, 5, 30 or an MD5 shift between 4 and 23.
constexpr uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Reads four bytes most significant first, which is how SHA-1 takes its message words: bytes 01 02
// 03 04 give 0x01020304.
uint32_t LoadBigEndian(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Reads four bytes least significant first, which is how MD5 takes its message words: bytes 01 02
// 03 04 give 0x04030201.
uint32_t LoadLittleEndian(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The inverse of LoadLittleEndian. MD5 uses it to store the bit count and the digest words.
void StoreLittleEndian(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// ---- SHA-1 ----

void SHA1_ProcessBlock(SHA1Context* c) {
  constexpr uint32_t kK[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
  uint32_t w[80];
  // Only called with a full 64-byte block. Its 16 big-endian words are expanded into 80 schedule
  // words, each later word being the XOR of four earlier ones rotated by 1.
  for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian(c->block + 4 * t);
  for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

  // cc holds the third working word, since c already names the context.
  uint32_t a = c->hash[0], b = c->hash[1], cc = c->hash[2], d = c->hash[3], e = c->hash[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    // Steps 0-19 use b to choose bits from c or d, steps 20-39 and 60-79 take the parity of b, c
    // and d, and steps 40-59 take their majority. kK[t / 20] picks the constant for each group of
    // 20.
    if (t < 20) f = (b & cc) | (~b & d);
    else if (t < 40 || t >= 60) f = b ^ cc ^ d;
    else f = (b & cc) | (b & d) | (cc & d);
    const uint32_t temp = RotateLeft(a, 5) + f + e + w[t] + kK[t / 20];
    e = d;
    d = cc;
    cc = RotateLeft(b, 30);
    b = a;
    a = temp;
  }
  // Adding the working words back into the hash words chains this block onto every earlier one.
  c->hash[0] += a;
  c->hash[1] += b;
  c->hash[2] += cc;
  c->hash[3] += d;
  c->hash[4] += e;
  // Resetting the fill count lets SHA1_Input and SHA1_PadMessage fill the next block from byte 0.
  c->blockIndex = 0;
}

// Appends 0x80, zeros up to 56 bytes modulo 64 and the 64-bit big-endian bit length.
void SHA1_PadMessage(SHA1Context* c) {
  c->block[c->blockIndex++] = 0x80;
  // The 8-byte length needs bytes 56-63. When the marker leaves more than 56 bytes filled, this
  // block is zero-filled and compressed, and the length goes into a fresh block. Example: 60
  // message bytes make blockIndex 61, so a second block of 56 zeros plus the length follows.
  if (c->blockIndex > 56) {
    while (c->blockIndex < 64) c->block[c->blockIndex++] = 0;
    SHA1_ProcessBlock(c);
  }
  while (c->blockIndex < 56) c->block[c->blockIndex++] = 0;
  for (int i = 0; i < 4; ++i) {
    // The high word goes into bytes 56-59 and the low word into bytes 60-63, each most significant
    // byte first.
    c->block[56 + i] = static_cast<uint8_t>(c->lengthHigh >> (24 - 8 * i));
    c->block[60 + i] = static_cast<uint8_t>(c->lengthLow >> (24 - 8 * i));
  }
  SHA1_ProcessBlock(c);
}

// ---- MD5 ----

constexpr uint32_t kMd5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kMd5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Compresses one 64-byte block into the four state words in 64 steps: four rounds of 16, each with
// its own mixing function, word order and shift amounts.
void MD5_Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
      case 0: f = (b & c) | (~b & d); k = i; break;
      // Rounds 1, 2 and 3 step through the words by 5, 3 and 7 modulo 16. At i = 16 round 1 reads
      // word 81 & 15 = 1, at i = 32 round 2 reads word 101 & 15 = 5, and at i = 48 round 3 reads
      // word 336 & 15 = 0.
      case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) & 15; break;
      case 2: f = b ^ c ^ d; k = (3 * i + 5) & 15; break;
      default: f = c ^ (b | ~d); k = (7 * i) & 15; break;
    }
    const uint32_t sum = a + f + x[k] + kMd5Sine[i];
    a = d;
    d = c;
    c = b;
    // i & 3 cycles through the round's four shift amounts.
    b = b + RotateLeft(sum, kMd5Shift[round][i & 3]);
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

// Must run before the first SHA1_Input. Setting computed and corrupted to false is what lets a
// context that has finished, or gone corrupt, take input again.
void SHA1_Reset(SHA1Context* c) {
  c->hash[0] = 0x67452301u;
  c->hash[1] = 0xEFCDAB89u;
  c->hash[2] = 0x98BADCFEu;
  c->hash[3] = 0x10325476u;
  c->hash[4] = 0xC3D2E1F0u;
  c->lengthLow = 0;
  c->lengthHigh = 0;
  c->blockIndex = 0;
  std::memset(c->block, 0, sizeof c->block);
  c->computed = false;
  c->corrupted = false;
}

void SHA1_Input(SHA1Context* c, const void* bytes, uint32_t count) {
  // Empty input changes nothing, even on a finished or corrupted context.
  if (count == 0) return;
  if (!bytes || c->computed || c->corrupted) {
    c->corrupted = true;
    return;
  }
  const auto* p = static_cast<const uint8_t*>(bytes);
  // Each byte adds 8 bits. The low word wraps to 0 every 2^29 bytes and then carries into the high
  // word.
  for (uint32_t i = 0; i < count && !c->corrupted; ++i) {
    c->block[c->blockIndex++] = p[i];
    c->lengthLow += 8;
    if (c->lengthLow == 0 && ++c->lengthHigh == 0) c->corrupted = true;  // over 2^64 - 1 bits
    // A full block is compressed at once, so blockIndex stays below 64 between calls and the 0x80
    // marker always fits.
    if (c->blockIndex == 64) SHA1_ProcessBlock(c);
  }
}

bool SHA1_Result(SHA1Context* c) {
  if (c->corrupted) return false;
  // Padding happens only once. Later calls return true with the same hash words.
  if (!c->computed) {
    SHA1_PadMessage(c);
    // The message is no longer needed once the digest is in the hash words.
    std::memset(c->block, 0, sizeof c->block);
    c->lengthLow = 0;
    c->lengthHigh = 0;
    c->computed = true;
  }
  return true;
}

void MD5_Init(MD5Context* c) {
  c->count[0] = 0;
  c->count[1] = 0;
  c->state[0] = 0x67452301u;
  c->state[1] = 0xefcdab89u;
  c->state[2] = 0x98badcfeu;
  c->state[3] = 0x10325476u;
  std::memset(c->buffer, 0, sizeof c->buffer);
  std::memset(c->digest, 0, sizeof c->digest);
}

void MD5_Update(MD5Context* c, const void* bytes, uint32_t count) {
  if (count == 0 || !bytes) return;
  const auto* p = static_cast<const uint8_t*>(bytes);
  // The number of bytes already waiting in buffer: the bit count divided by 8, modulo 64.
  uint32_t index = (c->count[0] >> 3) & 0x3F;
  // The 64-bit bit count, carried across the two words.
  const uint32_t bitsLow = count << 3;
  c->count[0] += bitsLow;
  // A low word smaller than what was just added has wrapped, so one is carried. count >> 29 adds
  // the bits of count << 3 that did not fit in 32. Example: 0x20000000 bytes give a bitsLow of 0
  // and add 1 to count[1].
  if (c->count[0] < bitsLow) ++c->count[1];
  c->count[1] += count >> 29;

  const uint32_t partLength = 64 - index;
  uint32_t i = 0;
  // The buffer is completed and compressed first, then whole blocks go straight from the input.
  // Example: with index 10 and count 200, 54 bytes fill the buffer, blocks at 54 and 118 are
  // compressed, and the last 18 bytes are buffered.
  if (count >= partLength) {
    std::memcpy(c->buffer + index, p, partLength);
    MD5_Transform(c->state, c->buffer);
    for (i = partLength; i + 63 < count; i += 64) MD5_Transform(c->state, p + i);
    index = 0;
  }
  std::memcpy(c->buffer + index, p + i, count - i);
}

void MD5_Final(MD5Context* c) {
  uint8_t bits[8];
  // The count is captured before padding, because MD5_Update adds the padding bytes to it.
  StoreLittleEndian(bits, c->count[0]);
  StoreLittleEndian(bits + 4, c->count[1]);
  const uint32_t index = (c->count[0] >> 3) & 0x3F;
  // Brings the buffered length to 56 modulo 64, always padding at least one byte. Index 50 pads 6
  // bytes, index 56 pads 64, and index 60 pads 60 bytes into the next block.
  const uint32_t padLength = index < 56 ? 56 - index : 120 - index;
  static constexpr uint8_t kPadding[64] = {0x80};
  MD5_Update(c, kPadding, padLength);
  MD5_Update(c, bits, 8);
  for (int i = 0; i < 4; ++i) StoreLittleEndian(c->digest + 4 * i, c->state[i]);
}

// Keeps the low 32 bits as a signed value: 0x100000005 gives 5 and 0xFFFFFFFF gives -1.
int32_t FilePosToInt(int64_t position) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(position) & 0xFFFFFFFFu));
}
