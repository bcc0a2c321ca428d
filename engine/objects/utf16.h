// UTF-16 views of the engine's UTF-8 texts: a code-point cursor, the UTF-16 string kept beside
// every String wrapper, code-unit reads, literal matching, two text builders, and the Unicode
// properties (general category, simple case maps) of a code point.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/value.h"

// A cursor over a UTF-8 text that never reads past its end: a sequence cut short by the end
// gives the bytes it has and stops there.
struct Utf8Cursor {
  const char* start = nullptr;
  const char* position = nullptr;
  int32_t length = 0;

  static void Init(Utf8Cursor* cursor, const char* text);
  // The next code point, 0 at the end.
  static uint32_t Next(Utf8Cursor* cursor);
  bool AtEnd() const { return position >= start + length; }
};

class C_UTF16String : public COwnedObject {
 public:
  explicit C_UTF16String(const char* utf8);
  ~C_UTF16String() override;
  C_UTF16String(const C_UTF16String&) = delete;
  C_UTF16String& operator=(const C_UTF16String&) = delete;

  // The units [start, start + count) as a new string in result (the range clipped to the string).
  void ToUtf8(Value* result, int32_t start, int32_t count) const;
  // The first index at or after from where needle's units match, or -1.
  int32_t IndexOf(const C_UTF16String& needle, int32_t from) const;

  uint16_t* units = nullptr;
  int32_t count = 0;
};

// Appends the UTF-8 bytes of a code point (RFC 3629: one to four bytes).
void JS_AppendUtf8(std::vector<char>* out, uint32_t codePoint);

// The UTF-16 code unit at index of a UTF-8 string value, 0 beyond the end.
uint16_t JS_CodeUnitAt(const Value* string, int64_t index);
// Where text matches literal at position: a new record {end position, 0} (freed with delete[]),
// or null.
int32_t* JS_MatchLiteralAt(const char* text, int32_t position, const char* literal);

// A growable text that grows by half its size.
struct GrowableText {
  char* data = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;

  // Room for n more bytes at the end (and a zero); null past the 2 GB a text may hold.
  char* Reserve(int32_t n);
  void Append(const char* text);
  void Free();
};

// A text built by appending, in a 32768-byte block that grows (doubling) when an append would
// not fit.
struct FixedText {
  static constexpr int32_t kStartSize = 32768;
  char* data = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;

  void Init();
  // Bytes appended including the terminating zero.
  int32_t Append(const char* text);
  int32_t AppendChar(char c);
  void Free();
};

// The Unicode properties the runtime reads of a code point.
struct UnicodeCharInfo {
  uint16_t category;   // 0 Cn, 1 Lu, 2 Ll, ... 29 Co
  int32_t upperCase;   // -1 for none
  int32_t lowerCase;
};
UnicodeCharInfo Unicode_GetCharInfo(uint32_t codePoint);
