// UTF-16 strings and character classes.
#include "engine/objects/utf16.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/memory_manager.h"

// Converts between UTF-8 and UTF-16 and provides the text builders and character lookups that go
// with it. Utf8Cursor decodes code points, ForEachUnit turns them into UTF-16 units, and both
// C_UTF16String and JS_CodeUnitAt read text through that path; JS_AppendUtf8 carries units back to
// bytes. GrowableText and FixedText each own one heap block that moves when it grows, so a pointer
// into it holds only until the next append or reserve, and Free must be called to give it back.
void JS_AppendUtf8(std::vector<char>* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(char(cp));
  } else if (cp < 0x800) {
    out->push_back(char(0xC0 | (cp >> 6)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(char(0xE0 | (cp >> 12)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (cp >> 18)));
    out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  }
}

namespace {

// Calls unit(u) for each UTF-16 unit of the text.
template <class F>
void ForEachUnit(const char* text, F unit) {
  Utf8Cursor c;
  Utf8Cursor::Init(&c, text);
  while (!c.AtEnd()) {
    const uint32_t cp = Utf8Cursor::Next(&c);
    if (cp > 0xFFFF) {
      // Code points above 0xFFFF become a surrogate pair. For 0x1F600, subtracting 0x10000 leaves
      // 0xF600, whose upper bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
      if (!unit(uint16_t((((cp - 0x10000) >> 10) & 0x3FF) | 0xD800))) return;
      if (!unit(uint16_t((cp & 0x3FF) | 0xDC00))) return;
    } else if (!unit(uint16_t(cp))) {
      return;
    }
  }
}

}  // namespace

void Utf8Cursor::Init(Utf8Cursor* cursor, const char* text) {
  cursor->start = cursor->position = text ? text : "";
  cursor->length = int32_t(std::strlen(cursor->start));
}

uint32_t Utf8Cursor::Next(Utf8Cursor* cursor) {
  const auto* p = reinterpret_cast<const uint8_t*>(cursor->position);
  const auto* end = reinterpret_cast<const uint8_t*>(cursor->start + cursor->length);
  if (p >= end) return 0;
  const uint8_t lead = *p;
  int extra = 0;
  uint32_t cp = lead;
  // The tests run from the highest lead downward, since each lower bound also admits the longer
  // forms. The bytes E2 82 AC start with 0x02 and take two more bytes, giving 0x82 and then
  // 0x20AC.
  if (lead >= 0xF0) extra = 3, cp = lead & 0x07;
  else if (lead >= 0xE0) extra = 2, cp = lead & 0x0F;
  else if (lead >= 0xC0) extra = 1, cp = lead & 0x1F;
  ++p;
  // The text ends where it ends, whatever the lead byte promised.
  for (int i = 0; i < extra && p < end; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
  cursor->position = reinterpret_cast<const char*>(p);
  return cp;
}

C_UTF16String::C_UTF16String(const char* utf8) {
  int64_t n = 0;
  // The first pass only counts, so the block can be allocated at its exact size; the second must
  // walk the same text to fill it. The comma expression returns true to keep the walk going.
  ForEachUnit(utf8, [&](uint16_t) { return ++n, true; });
  count = int32_t(n);
  // An empty text still gets room for one unit.
  units = static_cast<uint16_t*>(MEM_ALLOC(sizeof(uint16_t) * size_t(count > 0 ? count : 1), true));
  int32_t i = 0;
  ForEachUnit(utf8, [&](uint16_t u) { return units[i++] = u, true; });
}

C_UTF16String::~C_UTF16String() { MemoryManager::Free(units); }

void C_UTF16String::ToUtf8(Value* result, int32_t start, int32_t n) const {
  if (start < 0) start = 0;
  if (start > count) start = count;
  if (n < 0) n = 0;
  // Comparing with count - start avoids adding start and n, which could overflow. With count 5,
  // start 3 and n 10, two units remain.
  if (n > count - start) n = count - start;
  std::vector<char> out;
  // Three bytes per unit is enough: a single unit needs at most three, and a pair needs four for
  // its two units.
  out.reserve(size_t(n) * 3 + 1);
  for (int32_t i = start; i < start + n; ++i) {
    const uint32_t u = units[i];
    // A pair is joined only when both halves lie inside the range. If the range cuts it, the lone
    // half is written as a three-byte sequence of its own.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < start + n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      JS_AppendUtf8(&out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      JS_AppendUtf8(&out, u);
    }
  }
  Value_SetStringBytes(result, out.data(), out.size());
}

int32_t C_UTF16String::IndexOf(const C_UTF16String& needle, int32_t from) const {
  if (from < 0) from = 0;
  // An empty needle matches at once, at from or at the end if from lies beyond it: with count 5,
  // from 9 gives 5.
  if (needle.count == 0) return std::min(from, count);
  if (from >= count) return -1;
  // The 64-bit index keeps i + needle.count from overflowing.
  for (int64_t i = from; i + needle.count <= count; ++i)
    if (std::memcmp(units + i, needle.units, sizeof(uint16_t) * size_t(needle.count)) == 0) return int32_t(i);
  return -1;
}

uint16_t JS_CodeUnitAt(const Value* string, int64_t index) {
  const char* text = string && string->Is(ValueKind::String) ? Value_GetStringText(string) : nullptr;
  if (!text || index < 0) return 0;
  int64_t at = 0;
  uint16_t found = 0;
  ForEachUnit(text, [&](uint16_t u) {
    // Every lookup decodes from the start of the text, so its cost grows with the index; returning
    // false stops the walk once the unit is found.
    if (at++ == index) {
      found = u;
      return false;
    }
    return true;
  });
  return found;
}

int32_t* JS_MatchLiteralAt(const char* text, int32_t position, const char* literal) {
  if (!text || !literal || position < 0) return nullptr;
  const size_t length = std::strlen(text), n = std::strlen(literal);
  if (length < size_t(position) + n) return nullptr;
  if (std::memcmp(text + position, literal, n) != 0) return nullptr;
  return new int32_t[2]{position + int32_t(n), 0};
}

char* GrowableText::Reserve(int32_t n) {
  if (n < 0) return nullptr;
  // One byte is held back for the terminating zero. From capacity 9 and length 5, a request for 6
  // finds only 3 free and grows the block to 13. The length is not changed here: whoever writes
  // through the pointer must advance it.
  if (int64_t(capacity) - length - 1 < n) {
    int64_t grown = (capacity == 0 ? int64_t(n) : int64_t(capacity)) * 3 / 2;
    if (grown < int64_t(n) + length + 1) grown = (int64_t(n) + length) * 3 / 2 + 1;
    if (grown > INT32_MAX) return nullptr;
    auto* block = static_cast<char*>(MEM_ALLOC(size_t(grown), true));
    if (data) std::memcpy(block, data, size_t(capacity));
    MemoryManager::Free(data);
    data = block;
    capacity = int32_t(grown);
  }
  return data + length;
}

void GrowableText::Append(const char* text) {
  if (!text) return;
  const size_t n = std::strlen(text);
  if (n > size_t(INT32_MAX) - 1) return;
  char* at = Reserve(int32_t(n) + 1);
  if (!at) return;
  std::memcpy(at, text, n + 1);
  length += int32_t(n);
}

void GrowableText::Free() {
  MemoryManager::Free(data);
  data = nullptr;
  capacity = length = 0;
}

void FixedText::Init() {
  data = static_cast<char*>(MemoryManager::Alloc(kStartSize, "Javascript_Function", 118, true));
  capacity = kStartSize;
  length = 0;
}

int32_t FixedText::Append(const char* text) {
  if (!text) text = "";
  // The block is allocated on the first append, and again on the first one after Free.
  if (!data) Init();
  const size_t n = std::strlen(text);
  if (int64_t(length) + int64_t(n) + 1 > capacity) {
    int64_t grown = capacity;
    while (grown < int64_t(length) + int64_t(n) + 1) grown *= 2;
    // The size doubles from 32768, so the largest block is 2^30 bytes. Beyond that the text stays
    // as it was and 0 is returned, which cannot be confused with success because even an empty
    // append returns 1.
    if (grown > INT32_MAX) return 0;
    auto* block = static_cast<char*>(MEM_ALLOC(size_t(grown), true));
    std::memcpy(block, data, size_t(length) + 1);
    MemoryManager::Free(data);
    data = block;
    capacity = int32_t(grown);
  }
  std::memcpy(data + length, text, n + 1);
  length += int32_t(n);
  return int32_t(n) + 1;
}

int32_t FixedText::AppendChar(char c) {
  const char text[2] = {c, 0};
  return Append(text);
}

void FixedText::Free() {
  MemoryManager::Free(data);
  data = nullptr;
  capacity = length = 0;
}

UnicodeCharInfo Unicode_GetCharInfo(uint32_t codePoint) {
  // Values past the last code point get category 0 and no case maps, without asking the library.
  if (codePoint > 0x10FFFF) return UnicodeCharInfo{0, -1, -1};
  const utf8proc_property_t* p = utf8proc_get_property(utf8proc_int32_t(codePoint));
  const utf8proc_int32_t upper = utf8proc_toupper(utf8proc_int32_t(codePoint));
  const utf8proc_int32_t lower = utf8proc_tolower(utf8proc_int32_t(codePoint));
  // A mapping to itself is reported as -1: for 0x41 (A) upperCase is -1 and lowerCase is 0x61.
  return UnicodeCharInfo{uint16_t(p->category), upper == utf8proc_int32_t(codePoint) ? -1 : upper,
                         lower == utf8proc_int32_t(codePoint) ? -1 : lower};
}
