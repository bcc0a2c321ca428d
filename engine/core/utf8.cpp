// UTF-8 text routines. Continuation bytes are taken as they come (their top two bits dropped),
// but no routine steps over a terminating zero.
#include "engine/core/utf8.h"

namespace {

uint8_t Byte(const char* p) { return static_cast<uint8_t>(*p); }

// The character at pos without moving (0 at the end of a text).
uint16_t PeekChar(const char* pos) { return Utf8_DecodeChar(pos); }

// Lower-cases as the C library does in the C locale: only A to Z change.
uint16_t LowerAscii(uint16_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint16_t>(c + ('a' - 'A')) : c; }

}  // namespace

// The lead byte alone picks the length: top bit clear is one byte, bit 0x20 clear is two bytes,
// anything else three bytes with only its low four bits kept. For example, C3 A9 gives (0x03 << 6)
// | 0x29 = 0xE9.
uint16_t Utf8_DecodeChar(const char*& pos) {
  const uint8_t lead = Byte(pos);
  if ((lead & 0x80) == 0) {
    // At the terminating zero pos stays put, so repeated calls keep returning 0 and the callers'
    // loops on *text end there.
    if (lead != 0) ++pos;
    return lead;
  }
  if ((lead & 0x20) == 0) {
    const uint8_t second = Byte(pos + 1);
    if (second == 0) {
      pos += 1;
      return static_cast<uint16_t>((lead & 0x1F) << 6);
    }
    pos += 2;
    return static_cast<uint16_t>(((lead & 0x1F) << 6) | (second & 0x3F));
  }
  const uint8_t second = Byte(pos + 1);
  if (second == 0) {
    pos += 1;
    return static_cast<uint16_t>((lead & 0x0F) << 12);
  }
  const uint8_t third = Byte(pos + 2);
  if (third == 0) {
    pos += 2;
    return static_cast<uint16_t>(((lead & 0x0F) << 12) | ((second & 0x3F) << 6));
  }
  pos += 3;
  return static_cast<uint16_t>(((lead & 0x0F) << 12) | ((second & 0x3F) << 6) | (third & 0x3F));
}

// Values from 0x800 up take three bytes; for example, 0x20AC is written as E2 82 AC.
void Utf8_EncodeChar(char*& pos, uint16_t c) {
  auto put = [&pos](unsigned v) { *pos++ = static_cast<char>(static_cast<uint8_t>(v)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | ((c >> 6) & 0x1F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xE0 | ((c >> 12) & 0x0F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

int32_t Utf8_Length(const char* text) {
  if (!text) return 0;
  int32_t count = 0;
  while (*text != 0) {
    Utf8_DecodeChar(text);
    ++count;
  }
  return count;
}

// Case is ignored only in deciding equality. The returned difference uses the characters as they
// are, so "a" against "B" gives 97 - 66 = 31, a positive result, although "a" sorts before "b".
int32_t Utf8_CompareNoCase(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  while (*a != 0 && *b != 0) {
    const char* nextA = a;
    const char* nextB = b;
    const uint16_t ca = Utf8_DecodeChar(nextA);
    const uint16_t cb = Utf8_DecodeChar(nextB);
    if (LowerAscii(ca) != LowerAscii(cb)) return int32_t(ca) - int32_t(cb);
    a = nextA;
    b = nextB;
  }
  // One text has ended here and PeekChar gives 0 for it, so the longer text compares greater.
  return int32_t(PeekChar(a)) - int32_t(PeekChar(b));
}

// n counts characters, not bytes; n of zero or less gives 0 at once.
int32_t Utf8_CompareN(const char* a, const char* b, int32_t n) {
  if (!a) a = "";
  if (!b) b = "";
  for (int32_t i = 0; i < n; ++i) {
    if (*a == 0 || *b == 0) return int32_t(PeekChar(a)) - int32_t(PeekChar(b));
    const uint16_t ca = Utf8_DecodeChar(a);
    const uint16_t cb = Utf8_DecodeChar(b);
    if (ca != cb) return int32_t(ca) - int32_t(cb);
  }
  return 0;
}

// The search steps one character at a time, so matches are found only at character boundaries. An
// empty or null pattern has length 0 and matches at the first position of a non-empty text.
const char* Utf8_FindText(const char* text, const char* pattern) {
  if (!text) return nullptr;
  const int32_t length = Utf8_Length(pattern);
  while (*text != 0) {
    if (Utf8_CompareN(text, pattern, length) == 0) return text;
    Utf8_DecodeChar(text);
  }
  return nullptr;
}
