// SHA-1 (RFC 3174) and MD5 (RFC 1321) message digests, used by the digest built-ins, byte buffers,
// secure map files and the network layer.
#pragma once

#include <cstdint>

// The RFC 3174 context; after SHA1_Result the digest is hash[0] .. hash[4] (H0 .. H4).
struct SHA1Context {
  uint32_t hash[5];
  uint32_t lengthLow;   // message length in bits, low word
  uint32_t lengthHigh;  // and high word
  int32_t blockIndex;   // bytes filled in block
  uint8_t block[64];
  bool computed;
  bool corrupted;
};

void SHA1_Reset(SHA1Context* context);
// Adds count bytes. Input after the result, or past 2^64 - 1 bits, marks the context corrupted.
void SHA1_Input(SHA1Context* context, const void* bytes, uint32_t count);
// Pads once and finishes; false for a corrupted context.
bool SHA1_Result(SHA1Context* context);

struct MD5Context {
  uint32_t count[2];  // bit count, low word first
  uint32_t state[4];
  uint8_t buffer[64];
  uint8_t digest[16];  // filled by MD5_Final
};

void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const void* bytes, uint32_t count);
// Pads, appends the bit count and stores the 16-byte digest in context->digest.
void MD5_Final(MD5Context* context);

// The low 32 bits of a 64-bit file position (the file digests take a file's size this way).
int32_t FilePosToInt(int64_t position);
