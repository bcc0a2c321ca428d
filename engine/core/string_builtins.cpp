// String and conversion built-ins. Texts are walked one character at a time with the UTF-8
// decoder, and rebuilt texts re-encode every kept character.
#include "engine/core/string_builtins.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>

#include "engine/core/function_table.h"
#include "engine/core/math_builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/utf8.h"

namespace {

// First capacity of the block that Value_ToString passes, together with that capacity, by address
// to Value_AppendText.
constexpr size_t kDisplayBlockSize = 256;
// Room for the printf format that string_format builds, such as "%7.2f".
constexpr size_t kFormatSize = 128;
// The formatted text of string_format; snprintf cuts anything longer than 255 characters.
constexpr size_t kFormattedSize = 256;
// Width and decimals of string_format are held to what its 256-byte text can show.
constexpr int32_t kFormatLimit = 255;

// Character walking ---------------------------------------------------------------

// The text of a string argument; "" for a string without text (or after a wrong-kind error).
const char* TextArg(Value* args, int index) {
  const char* text = GetArgString(args, index);
  return text ? text : "";
}

// Moves past count characters (stopping at the end of the text); gives how many were passed.
int32_t Skip(const char*& pos, int32_t count) {
  // Example: "héllo" with count 10 passes 5 characters and leaves pos on the terminator.
  int32_t passed = 0;
  while (passed < count && *pos != 0) {
    Utf8_DecodeChar(pos);
    ++passed;
  }
  return passed;
}

// Appends up to count characters from pos (all of them for a negative count), re-encoded.
void AppendChars(std::string& out, const char*& pos, int32_t count) {
  // Utf8_EncodeChar moves end past the bytes it wrote, so end - encoded is the byte count to
  // append.
  char encoded[3];
  for (int32_t i = 0; (count < 0 || i < count) && *pos != 0; ++i) {
    char* end = encoded;
    Utf8_EncodeChar(end, Utf8_DecodeChar(pos));
    out.append(encoded, size_t(end - encoded));
  }
}

// text is a by-value copy here, so AppendChars moves only that copy and the caller's pointer stays
// where it was.
void AppendAll(std::string& out, const char* text) { AppendChars(out, text, -1); }

// The 0-based character position at which sub first occurs in text, or -1 (also for an empty
// sub or text).
int32_t FindChars(const char* text, const char* sub) {
  if (*text == 0 || *sub == 0) return -1;
  const char* found = Utf8_FindText(text, sub);
  if (!found) return -1;
  // Utf8_FindText gives a byte pointer; decoding from the start turns that byte distance into a
  // character count. Example: for text "éa" and sub "a", found lies at byte 2, and one decode
  // passes "é", giving position 1.
  int32_t position = 0;
  while (text < found) {
    Utf8_DecodeChar(text);
    ++position;
  }
  return position;
}

void SetText(Value& result, const std::string& text) { Value_SetString(&result, text.c_str()); }

// Handlers ------------------------------------------------------------------------------
#define STRING_HANDLER(name)                                                                         \
  void name([[maybe_unused]] Value& result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
            [[maybe_unused]] Value* args)

STRING_HANDLER(F_Real) { result.SetReal(Value_ToReal(&args[0])); }

// The block from Value_ToString is a memory-manager block, so it is released with
// MemoryManager::Free once the result has been set.
STRING_HANDLER(F_String) {
  char* text = Value_ToString(&args[0]);
  Value_SetString(&result, text);
  MemoryManager::Free(text);
}

STRING_HANDLER(F_Int64) {
  const int64_t v = Value_ToInt64(&args[0]);
  result.SetUndefined();
  result = Value::MakeInt64(v);
}

STRING_HANDLER(F_Ptr) {
  void* p = Value_ToPointer(&args[0]);
  result.SetUndefined();
  result = Value::MakePointer(p);
}

// A string argument comes back as its own text, unformatted; any other argument is read as a real,
// with a total digit count and a number of decimals.
STRING_HANDLER(F_StringFormat) {
  if (args[0].Is(ValueKind::String)) {
    Value_SetString(&result, Value_GetStringText(&args[0]) ? Value_GetStringText(&args[0]) : "");
    return;
  }
  const double x = GetArgReal(args, 0);
  const int64_t total = GetArgInt32(args, 1);
  const int64_t decimals = std::clamp<int64_t>(GetArgInt32(args, 2), 0, kFormatLimit);
  // The sum is taken in 64 bits, so it cannot overflow before the clamp. Example: total 5 and
  // decimals 2 give width 7 and the format "%7.2f", so 3.14159 becomes "   3.14". A negative width
  // left-aligns the number under printf.
  const int64_t width = std::clamp<int64_t>(total + decimals, -kFormatLimit, kFormatLimit);
  char format[kFormatSize];
  std::snprintf(format, sizeof format, "%%%d.%df", int(width), int(decimals));
  char text[kFormattedSize];
  std::snprintf(text, sizeof text, format, x);
  Value_SetString(&result, text);
}

// Example: 233 takes the two-byte branch, and 0x20AC takes the three-byte branch and gives E2 82
// AC. Codes of 127 and below keep only their low 7 bits.
STRING_HANDLER(F_Chr) {
  const int32_t c = GetArgInt32(args, 0);
  char text[4] = {};
  char* end = text;
  if (c <= 127) {
    *end++ = char(c & 0x7F);
  } else if (c <= 2047) {
    Utf8_EncodeChar(end, uint16_t(c));
  } else {
    // Always three bytes, built from the low 16 bits.
    *end++ = char(0xE0 | ((c >> 12) & 0x0F));
    *end++ = char(0x80 | ((c >> 6) & 0x3F));
    *end++ = char(0x80 | (c & 0x3F));
  }
  *end = 0;
  Value_SetString(&result, text);
}

// Only the low byte is kept, so 0x141 gives "A" (0x41); a zero byte gives the empty text.
STRING_HANDLER(F_AnsiChar) {
  const char text[2] = {char(GetArgInt32(args, 0) & 0xFF), 0};
  Value_SetString(&result, text);
}

// Gives the code of the first character only.
STRING_HANDLER(F_Ord) {
  const char* text = TextArg(args, 0);
  result.SetReal(Utf8_DecodeChar(text));
}

// Characters against bytes: "é" has length 1 and byte length 2.
STRING_HANDLER(F_StringLength) { result.SetReal(Utf8_Length(TextArg(args, 0))); }
STRING_HANDLER(F_StringByteLength) { result.SetReal(double(std::strlen(TextArg(args, 0)))); }

// The character at position max(i, 1), or null past the last character.
const char* CharAt(Value* args) {
  // Example: string_char_at("abc", 0) reads "a"; position 4 lies past the end and gives null,
  // which the callers turn into "" and -1.
  const char* pos = TextArg(args, 0);
  const int32_t i = GetArgInt32(args, 1);
  Skip(pos, std::max(i, 1) - 1);
  return *pos != 0 ? pos : nullptr;
}

STRING_HANDLER(F_StringCharAt) {
  std::string out;
  if (const char* pos = CharAt(args)) AppendChars(out, pos, 1);
  SetText(result, out);
}

STRING_HANDLER(F_StringOrdAt) {
  const char* pos = CharAt(args);
  result.SetReal(pos ? Utf8_DecodeChar(pos) : -1);
}

// Unlike the character functions, the position is clamped at both ends: for "abc", 0 reads 'a' and
// 9 reads 'c'. The length is capped at INT32_MAX so that it fits the clamp.
STRING_HANDLER(F_StringByteAt) {
  const char* text = TextArg(args, 0);
  const int32_t length = int32_t(std::min<size_t>(std::strlen(text), INT32_MAX));
  const int32_t i = GetArgInt32(args, 1);
  if (length == 0) {
    result.SetReal(0);
    return;
  }
  const int32_t at = std::clamp(i, 1, length);
  // The byte is read as signed, so bytes of 0x80 and above come back negative; the first byte of
  // "é" (0xC3) gives -61.
  result.SetReal(int8_t(text[at - 1]));
}

STRING_HANDLER(F_StringSetByteAt) {
  std::string out = TextArg(args, 0);
  const int32_t i = GetArgInt32(args, 1);
  const int32_t b = GetArgInt32(args, 2);
  // Only positions 1..size name a byte; any other index writes nothing, and the copy is set as the
  // result.
  if (i < 1 || size_t(i) > out.size()) {
    ReportError("string_set_byte_at : index beyond end of string", false);
  } else {
    out[size_t(i - 1)] = char(b & 0xFF);  // a zero byte ends the text there
  }
  SetText(result, out);
}

STRING_HANDLER(F_StringPos) {
  const char* sub = TextArg(args, 0);
  const char* text = TextArg(args, 1);
  // FindChars gives -1 when sub is absent, so the 1-based result is then 0.
  result.SetReal(FindChars(text, sub) + 1);
}

STRING_HANDLER(F_StringCount) {
  const char* sub = TextArg(args, 0);
  const char* start = TextArg(args, 1);
  // An empty sub would match at every byte; it counts as occurring nowhere, as string_pos has it.
  int32_t count = 0;
  if (*sub != 0) {
    while (*start != 0) {
      // Example: "aa" in "aaa" counts 2, because the second search starts one character after the
      // first match.
      const char* found = Utf8_FindText(start, sub);
      if (!found) break;
      ++count;
      // One character on, so overlapping occurrences count; restarting one byte on would land
      // inside a multi-byte character and skip the occurrence after it.
      start = found;
      Utf8_DecodeChar(start);
    }
  }
  result.SetReal(count);
}

// Example: string_copy("héllo", 2, 3) skips one character and keeps "éll"; a start past the end,
// or a count of 0 or less, gives "".
STRING_HANDLER(F_StringCopy) {
  const char* pos = TextArg(args, 0);
  const int32_t i = GetArgInt32(args, 1);
  const int32_t n = GetArgInt32(args, 2);
  std::string out;
  Skip(pos, std::max(i, 1) - 1);
  AppendChars(out, pos, std::max(n, 0));
  SetText(result, out);
}

STRING_HANDLER(F_StringDelete) {
  const char* text = TextArg(args, 0);
  const int32_t i = GetArgInt32(args, 1);
  const int32_t n = GetArgInt32(args, 2);
  // A start outside 1..length, or a count of 0 or less, returns the text unchanged; a count that
  // runs past the end deletes up to the end.
  if (i < 1 || i > Utf8_Length(text) || n <= 0) {
    Value_SetString(&result, text);
    return;
  }
  std::string out;
  // text advances as characters are copied. Example: ("héllo", 2, 2) copies "h", skips "él" and
  // appends "lo", giving "hlo".
  AppendChars(out, text, i - 1);
  Skip(text, n);
  AppendAll(out, text);
  SetText(result, out);
}

STRING_HANDLER(F_StringInsert) {
  const char* sub = TextArg(args, 0);
  const char* text = TextArg(args, 1);
  const int32_t i = GetArgInt32(args, 2);
  // 0 prepends and a position past the end appends. Example: ("X", "abc", 2) gives "aXbc".
  const int32_t at = std::clamp(i, 1, Utf8_Length(text) + 1);
  std::string out;
  AppendChars(out, text, at - 1);
  AppendAll(out, sub);
  // AppendChars has already moved text past the first at-1 characters, so this appends only the
  // rest.
  AppendAll(out, text);
  SetText(result, out);
}

// string_replace (once) and string_replace_all (every occurrence, never searching inserted text).
void Replace(Value& result, Value* args, bool all) {
  const char* rest = TextArg(args, 0);
  const char* sub = TextArg(args, 1);
  const char* replacement = TextArg(args, 2);
  const int32_t subLength = Utf8_Length(sub);
  std::string out;
  while (*rest != 0) {
    const int32_t p = FindChars(rest, sub);
    if (p < 0) {
      AppendAll(out, rest);
      break;
    }
    AppendChars(out, rest, p);
    AppendAll(out, replacement);
    Skip(rest, subLength);
    if (!all) {
      AppendAll(out, rest);
      break;
    }
  }
  SetText(result, out);
}
STRING_HANDLER(F_StringReplace) { Replace(result, args, false); }
STRING_HANDLER(F_StringReplaceAll) { Replace(result, args, true); }

STRING_HANDLER(F_StringRepeat) {
  const char* text = TextArg(args, 0);
  const int32_t n = GetArgInt32(args, 1);
  std::string out;
  // A count of 0 or less gives ""; the reserve sizes the result in bytes up front.
  if (n > 0) {
    out.reserve(std::strlen(text) * size_t(n));
    for (int32_t i = 0; i < n; ++i) out += text;
  }
  SetText(result, out);
}

// Maps every character with the C library's wide-character case rules of the user's locale.
void MapCase(Value& result, Value* args, bool upper) {
  const char* text = TextArg(args, 0);
  // iswlower and towupper follow the global locale, so it is set to the user's setting for the
  // loop and put back to "C" afterwards.
  std::setlocale(LC_ALL, "");
  std::string out;
  char encoded[3];
  while (*text != 0) {
    const wint_t c = Utf8_DecodeChar(text);
    wint_t mapped = c;
    // A character is mapped only when it is of the opposite case; every other character passes
    // through unchanged.
    if (upper ? std::iswlower(c) : std::iswupper(c)) mapped = upper ? std::towupper(c) : std::towlower(c);
    char* end = encoded;
    Utf8_EncodeChar(end, uint16_t(mapped));
    out.append(encoded, size_t(end - encoded));
  }
  std::setlocale(LC_ALL, "C");
  SetText(result, out);
}
STRING_HANDLER(F_StringLower) { MapCase(result, args, false); }
STRING_HANDLER(F_StringUpper) { MapCase(result, args, true); }

// Only ASCII letters and digits count, so an accented letter such as "é" is dropped by
// string_letters.
bool IsLetter(uint16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint16_t c) { return c >= '0' && c <= '9'; }

// Keeps only the characters that pass the filter.
void Filter(Value& result, Value* args, bool letters, bool digits) {
  const char* text = TextArg(args, 0);
  std::string out;
  while (*text != 0) {
    const uint16_t c = Utf8_DecodeChar(text);
    // Every kept character is ASCII, so one byte per character is enough.
    if ((letters && IsLetter(c)) || (digits && IsDigit(c))) out += char(c);
  }
  SetText(result, out);
}
STRING_HANDLER(F_StringLetters) { Filter(result, args, true, false); }
STRING_HANDLER(F_StringDigits) { Filter(result, args, false, true); }
STRING_HANDLER(F_StringLettersDigits) { Filter(result, args, true, true); }

#undef STRING_HANDLER

// Each entry gives the script name, the handler and the argument count; Builtins_AddAll takes the
// entries in this order.
constexpr BuiltinRegistration kStringBuiltins[] = {
    {"real", F_Real, 1, false},
    {"string", F_String, 1, false},
    {"int64", F_Int64, 1, false},
    {"ptr", F_Ptr, 1, false},
    {"string_format", F_StringFormat, 3, false},
    {"chr", F_Chr, 1, false},
    {"ansi_char", F_AnsiChar, 1, false},
    {"ord", F_Ord, 1, false},
    {"string_length", F_StringLength, 1, false},
    {"string_pos", F_StringPos, 2, false},
    {"string_copy", F_StringCopy, 3, false},
    {"string_char_at", F_StringCharAt, 2, false},
    {"string_ord_at", F_StringOrdAt, 2, false},
    {"string_byte_length", F_StringByteLength, 1, false},
    {"string_byte_at", F_StringByteAt, 2, false},
    {"string_set_byte_at", F_StringSetByteAt, 3, false},
    {"string_delete", F_StringDelete, 3, false},
    {"string_insert", F_StringInsert, 3, false},
    {"string_lower", F_StringLower, 1, false},
    {"string_upper", F_StringUpper, 1, false},
    {"string_repeat", F_StringRepeat, 2, false},
    {"string_letters", F_StringLetters, 1, false},
    {"string_digits", F_StringDigits, 1, false},
    {"string_lettersdigits", F_StringLettersDigits, 1, false},
    {"string_replace", F_StringReplace, 3, false},
    {"string_replace_all", F_StringReplaceAll, 3, false},
    {"string_count", F_StringCount, 2, false},
};

}  // namespace

// Value_AppendText receives the block and its capacity by address and writes from end; the block
// returned is the one it leaves in place.
char* Value_ToString(const Value* value) {
  size_t capacity = kDisplayBlockSize;
  char* block = static_cast<char*>(MemoryManager::Alloc(capacity, "Function_Math", 0, true));
  char* end = block;
  Value_AppendText(&end, &block, &capacity, value);
  return block;
}

void StringBuiltins_Register() { Builtins_AddAll(kStringBuiltins); }
