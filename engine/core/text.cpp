// Text routines over engine blocks.
#include "engine/core/text.h"

#include <cstring>

#include "engine/core/memory_manager.h"

char* StringDuplicate(const char* text) {
  // Null in gives null out.
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(MemoryManager::Alloc(n + 1, "VM_Exec", 9015, true));
  std::memcpy(copy, text, n);
  return copy;
}

char* StringDuplicateLen(const char* text, size_t* length) {
  // length is optional; a null text reports 0.
  if (length) *length = text ? std::strlen(text) : 0;
  return StringDuplicate(text);
}

// Works like strnlen: the result is n when no zero byte lies in the first n bytes.
size_t String_LengthBounded(const char* text, size_t n) {
  if (!text) return 0;
  const void* zero = std::memchr(text, 0, n);
  return zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : n;
}

char* String_Concat(const char* a, const char* b) {
  // When one side is null, the other is copied alone, so only two nulls give null.
  if (!a && !b) return nullptr;
  if (!a) return StringDuplicate(b);
  if (!b) return StringDuplicate(a);
  const size_t la = std::strlen(a), lb = std::strlen(b);
  auto* joined = static_cast<char*>(MemoryManager::Alloc(la + lb + 1, "VM_Exec", 8995, true));
  std::memcpy(joined, a, la);
  std::memcpy(joined + la, b, lb);
  return joined;
}

void TextAppendGrow(char** writePos, char** buffer, size_t* capacity, const char* text) {
  if (!text) return;
  // The used length is measured before ReAlloc, because the buffer may move; writePos is then
  // rebuilt from the new buffer.
  const size_t used = *buffer ? static_cast<size_t>(*writePos - *buffer) : 0;
  const size_t n = std::strlen(text);
  const size_t needed = used + n + 1;
  if (*capacity < needed) {
    // Example: capacity 16, 10 bytes used and a 20-byte text: needed is 31, and doubling gives 32,
    // which is enough.
    size_t grown = *capacity * 2;
    if (needed + 1 > grown) grown = needed + 1;
    *buffer = static_cast<char*>(MemoryManager::ReAlloc(*buffer, grown, "Code_Main", 811));
    *capacity = grown;
  }
  std::memcpy(*buffer + used, text, n + 1);
  *writePos = *buffer + used + n;
}

int Text_ConvertHashNewlines(char* text) {
  if (!text) return 0;
  char* out = text;
  for (const char* in = text; *in; ++in) {
    // The escape is tested first, so "\#" yields a literal "#" and the loop steps over that "#".
    // Example: "a#b\#c" becomes "a\rb#c", length 5.
    if (in[0] == '\\' && in[1] == '#') {
      *out++ = '#';
      ++in;
    } else {
      *out++ = *in == '#' ? '\r' : *in;
    }
  }
  *out = '\0';
  return int(out - text);
}
