// String objects and the String prototype's functions.
#include "engine/objects/library/js_string_lib.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/core/variable_list.h"
#include "engine/objects/js_array.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_library.h"
#include "engine/objects/library/js_natives.h"
#include "engine/objects/library/js_wrapper_lib.h"
#include "engine/objects/utf16.h"

namespace {

// Whether the placeholders' cap was reported since the set-up.
bool g_placeholderCapReported = false;

// Turns a null from Value_GetStringText into an empty text, so callers can hand the result to
// strlen, strcmp or a cursor without a check. Callers keep v unreleased for as long as they use
// the pointer.
const char* TextOf(const Value* v) {
  const char* t = Value_GetStringText(v);
  return t ? t : "";
}

// Releases what result held before overwriting it, so result must already be a valid Value when
// this is called.
void SetReal(Value& result, double d) {
  JS_Release(&result);
  result = Value::MakeReal(d);
}

// JS_ToString of value into text. False when it failed: the exception in flight stays, a plain
// failure becomes the TypeError with message.
bool ToText(const Value* value, Value* text, const char* message = "NoMessage") {
  *text = Value::MakeUndefined();
  // Three things must hold for success: return code 0, a String in text, and no exception
  // unwinding. On failure text is released here, so a caller can simply return.
  const int r = JS_ToString(text, value);
  if (r == 0 && text->Is(ValueKind::String) && !JS_ExceptionUnwinding()) return true;
  JS_Release(text);
  if (!JS_ExceptionUnwinding()) JS_ThrowTypeError(message);
  return false;
}

// The text of this (an object Value holding the receiver, converted with JS_ToString).
bool ThisText(Value* text) {
  QXObjectBase* self = JS_CurrentThis();
  if (!self) {
    *text = Value::MakeUndefined();
    // Without a receiver there is nothing to convert. text was set to undefined first, so a
    // caller's later release meets a defined Value.
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  const Value v = JS_ObjectValue(self);
  return ToText(&v, text);
}

// JS_ToInteger, false when it raised an exception.
bool ToInteger(const Value* v, double* out) {
  *out = JS_ToInteger(v);
  // JS_ToInteger returns just the number, so the unwinding state is what tells a failed conversion
  // from a real result. On false, *out is not to be used.
  return !JS_ExceptionUnwinding();
}

// A text longer than the cap is refused: a console line, then a RangeError.
bool WithinCap(int64_t bytes, const char* function) {
  // The count is 64-bit because callers add up several lengths before asking; the sum is checked
  // here before it is narrowed to int32 for GrowableText.
  if (bytes <= kJSMaxStringBytes) return true;
  OutputConsole.Output("String.prototype.%s: a result of %lld bytes passes the cap of %lld bytes, refused\n", function,
                       static_cast<long long>(bytes), static_cast<long long>(kJSMaxStringBytes));
  JS_ThrowRangeError("NoMessage");
  return false;
}

// Appends n bytes and writes a zero behind them that length does not count. Callers pass sizes
// already checked by WithinCap, which is what makes the int32 casts hold. If Reserve gives null,
// the text stays as it was.
void AppendBytes(GrowableText* out, const char* bytes, size_t n) {
  char* at = out->Reserve(int32_t(n));
  if (!at) return;
  std::memcpy(at, bytes, n);
  out->length += int32_t(n);
  out->data[out->length] = 0;
}

// Hands the built bytes to result and frees the buffer, so text is finished after this call. data
// may still be null when nothing was reserved, hence the fallback to an empty text.
void TakeText(Value& result, GrowableText* text) {
  Value_SetStringBytes(&result, text->data ? text->data : "", size_t(text->length));
  text->Free();
}

// The UTF-8 text of the units up to the first unit 0, surrogate pairs joined (as
// C_UTF16String::ToUtf8 joins them).
void UnitsToText(Value* result, const uint16_t* units, size_t n) {
  // Stopping at unit 0 is what turns the 0 that stands for "out of range" into an empty text. The
  // units 65, 0, 66 give "A".
  size_t end = 0;
  while (end < n && units[end] != 0) ++end;
  C_UTF16String s("");
  // The buffer made by the constructor is freed and replaced by one of the right size. At least
  // one unit is allocated, so an empty range still has a buffer.
  MemoryManager::Free(s.units);
  s.units = static_cast<uint16_t*>(MEM_ALLOC(sizeof(uint16_t) * (end > 0 ? end : 1), true));
  if (end > 0) std::memcpy(s.units, units, sizeof(uint16_t) * end);
  s.count = int32_t(end);
  s.ToUtf8(result, 0, s.count);
}

// The UTF-16 form a String object keeps, null on any other object.
const C_UTF16String* UnitsOf(QXObjectBase* object) {
  // The pointer is borrowed: the entry on the object owns the units, so it must not be freed or
  // kept beyond the object's life.
  RVariable* e = object ? JS_FindOwnEntry(object, "[[PrimitiveValue_UTF16]]") : nullptr;
  return e && e->value.Is(ValueKind::Pointer) ? static_cast<const C_UTF16String*>(e->value.ptr) : nullptr;
}

// A unit position of a double: -1 for one below 0 or past any text.
int64_t Position(double d) { return d >= 0 && d < 9007199254740992.0 ? int64_t(d) : -1; }

// Clamps a double to int32 (the "taken as a 32-bit integer" of indexOf's position).
int32_t ClampInt32(double d) {
  // The limits are tested before the cast because converting a double outside the int32 range is
  // undefined in C++. For example, 1e12 becomes INT32_MAX.
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return int32_t(d);
}

// Builds the wrapper object for text. It keeps the text twice: as a String for toString and
// valueOf, and as UTF-16 units for indexed reads. The characters themselves are produced on demand
// by the "[[GetOwnProperty]]" hook.
void StringObject(Value* result, const char* text) {
  QXObjectBase* o = JS_NewClassObject(result, "String", JS_StringPrototype());
  const Value hook = Value::MakePointer(reinterpret_cast<void*>(&JS_StringGetOwnProperty));
  JS_SetOwn(o, "[[GetOwnProperty]]", &hook, 0);
  Value primitive = Value::MakeUndefined();
  Value_SetString(&primitive, text);
  JS_SetOwn(o, "[[PrimitiveValue]]", &primitive, 0);
  JS_Release(&primitive);
  auto* units = new C_UTF16String(text);
  const Value owned = Value::MakePointer(units);
  // kValueFlagOwned marks the entry as owner of the units allocated just above, so this function
  // does not delete them.
  JS_SetOwn(o, "[[PrimitiveValue_UTF16]]", &owned, kValueFlagOwned);
  // One enumerable placeholder per unit (up to the cap); the names are new to this new object,
  // so they are linked without a lookup each.
  int32_t placeholders = units->count;
  if (placeholders > kJSMaxStringPlaceholders) {
    placeholders = kJSMaxStringPlaceholders;
    // The notice is printed for the first oversized object, then held back until JS_SetupString
    // resets the flag. The limit itself applies to each object.
    if (!g_placeholderCapReported)
      OutputConsole.Output("String object of %d code units: only the first %d indices are enumerable\n", units->count,
                           kJSMaxStringPlaceholders);
    g_placeholderCapReported = true;
  }
  char name[16];
  for (int32_t i = 0; i < placeholders; ++i) {
    std::snprintf(name, sizeof name, "%d", i);
    RVariable* entry = CVariableList::AllocNamedNode(name);
    // The value stays undefined on purpose: JS_StringGetOwnProperty takes an undefined result as
    // the sign to compute the character. A placeholder gives the index a name for enumeration.
    entry->value = Value::MakeUndefined();
    entry->value.flags = kPropAttributes;
    o->variables->Link(entry);
  }
  // Taken from the unit count and not from placeholders, so a text past the placeholder cap still
  // reports its full length. A character outside the 16-bit range counts as two units.
  const Value length = Value::MakeReal(units->count);
  JS_SetOwn(o, "length", &length, 0);
}

// The texts of this and of the first argument (indexOf, lastIndexOf, localeCompare, replace).
struct SearchPair {
  Value s = Value::MakeUndefined(), search = Value::MakeUndefined();
  // Releases both texts on each way out of the calling function, so those functions can return
  // early. Pointers from TextOf into s or search must not outlive the pair.
  ~SearchPair() {
    JS_Release(&s);
    JS_Release(&search);
  }
  // The receiver is converted first, and the argument is left alone if that fails. A missing first
  // argument is whatever JS_Arg supplies for it.
  bool Load(int argc, const Value* args) { return ThisText(&s) && ToText(JS_Arg(argc, args, 0), &search); }
};

// The whole text of this mapped code point by code point.
void MapCase(Value& result, bool upper) {
  Value s = Value::MakeUndefined();
  if (!ThisText(&s)) return;
  std::vector<char> out;
  Utf8Cursor c;
  Utf8Cursor::Init(&c, TextOf(&s));
  out.reserve(size_t(c.length));
  while (!c.AtEnd()) {
    const uint32_t cp = Utf8Cursor::Next(&c);
    const UnicodeCharInfo info = Unicode_GetCharInfo(cp);
    const int32_t mapped = upper ? info.upperCase : info.lowerCase;
    // A code point at or above 0x1FFFFF (a lead byte's most) is dropped.
    const uint32_t written = mapped >= 0 ? uint32_t(mapped) : cp;
    if (written < 0x1FFFFF) JS_AppendUtf8(&out, written);
  }
  // Released only here because the cursor reads straight from this text during the loop.
  JS_Release(&s);
  Value_SetStringBytes(&result, out.data(), out.size());
}

// The code unit of this at the first argument's position (0 out of range).
bool ThisUnitAt(int argc, Value* args, uint16_t* unit) {
  Value s = Value::MakeUndefined();
  double pos = 0;
  if (!ThisText(&s)) return false;
  // The receiver has been converted before the position is, so the order in which script
  // conversions run is fixed. s must stay alive until the unit has been read, and is released on
  // success and failure alike.
  const bool ok = ToInteger(JS_Arg(argc, args, 0), &pos);
  const int64_t at = Position(pos);
  *unit = ok && at >= 0 ? JS_CodeUnitAt(&s, at) : 0;
  JS_Release(&s);
  return ok;
}

// slice and substring: this in UTF-16 form (n units), start the first argument and end the
// second (n when it is undefined), both placed by place; the units between them as the result.
void UnitRange(Value& result, int argc, Value* args, void (*place)(double n, double* start, double* end)) {
  // place has to leave 0 <= start <= end <= n, since the two doubles are then cast to int32 and
  // passed to ToUtf8 as offset and count. If a conversion raises an exception, result is left
  // untouched.
  Value text = Value::MakeUndefined();
  if (!ThisText(&text)) return;
  const C_UTF16String s(TextOf(&text));
  JS_Release(&text);
  double start = 0, end = s.count;
  if (!ToInteger(JS_Arg(argc, args, 0), &start)) return;
  const Value* e = JS_Arg(argc, args, 1);
  // An undefined or unset end skips the conversion and keeps the preset s.count; converting
  // undefined would give 0 instead.
  if (!e->Is(ValueKind::Undefined) && !e->Is(ValueKind::Unset) && !ToInteger(e, &end)) return;
  place(s.count, &start, &end);
  s.ToUtf8(&result, int32_t(start), int32_t(end - start));
}

}  // namespace

double JS_ToUint16(const Value* value) {
  Value n = Value::MakeReal(0);
  const int r = JS_ToNumber(&n, value);
  const double d = r == 0 && n.Is(ValueKind::Real) ? n.real : 0;
  JS_Release(&n);
  if (!std::isfinite(d) || d == 0) return 0;
  const double t = std::trunc(d);
  // Keeps the cast to int64_t within its range, outside of which it is undefined. NaN, the
  // infinities and zero have already returned 0.
  if (std::fabs(t) >= 9223372036854775808.0) return 0;
  // Masking the two's complement form gives the value modulo 65536, for negative numbers too: -1
  // gives 65535 and 65601 gives 65.
  return double(uint64_t(int64_t(t)) & 0xFFFF);
}

void JS_NewStringObject(Value& result, CInstance* /*self*/, CInstance* /*other*/, int argc, Value* args) {
  Value text = Value::MakeUndefined();
  if (argc > 0) {
    // A failed conversion returns before any object is made. With no argument no conversion is run
    // at all.
    if (!ToText(&args[0], &text, "Could not convert argument to a string in new String")) return;
  }
  StringObject(&result, TextOf(&text));
  JS_Release(&text);
}

void JS_StringCharAt(QXObjectBase* object, Value* result, double index) {
  const C_UTF16String* units = UnitsOf(object);
  const int64_t at = Position(index);
  // An object without units, a negative index and one at or past the count all give unit 0, which
  // UnitsToText turns into an empty text.
  const uint16_t unit = units && at >= 0 && at < units->count ? units->units[at] : 0;
  UnitsToText(result, &unit, 1);
}

// The "[[GetOwnProperty]]" hook of String objects. Ordinary properties win; when the default
// lookup yields undefined or unset, the name is tried as a character position. The result is Unset
// for a name that is no position, and Undefined for a position past the end.
void JS_StringGetOwnProperty(QXObjectBase* object, Value* result, const char* name) {
  JS_DefaultGetOwnProperty(object, result, name);
  if (!result->Is(ValueKind::Undefined) && !result->Is(ValueKind::Unset)) return;
  *result = Value::MakeUnset();
  // Only the canonical decimal text of a non-negative integer names a position (so a name that
  // starts with no digit never does: the common case of a method looked up on the object).
  if (!name || name[0] < '0' || name[0] > '9') return;
  Value key = Value::MakeUndefined();
  Value_SetString(&key, name);
  const double index = JS_ToInteger(&key);
  JS_Release(&key);
  Value canonical = Value::MakeUndefined();
  const Value magnitude = Value::MakeReal(std::fabs(index));
  JS_ToString(&canonical, &magnitude);
  // Comparing the number's own text with the name rejects other spellings: "01" converts to 1,
  // whose text is "1", so it names no position, and neither does "1.5".
  const bool same = std::strcmp(TextOf(&canonical), name) == 0;
  JS_Release(&canonical);
  if (!same) return;
  const C_UTF16String* units = UnitsOf(object);
  if (units && index < units->count) {
    JS_StringCharAt(object, result, index);
    result->flags = kPropEnumerable;
  } else {
    *result = Value::MakeUndefined();
  }
}

void JS_StringCall(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // Handles the call without new, so the result is a plain text and not an object. An absent
  // argument gives an empty text, whereas an explicit undefined goes through ToText.
  if (argc == 0 || args[0].Is(ValueKind::Unset)) {
    Value_SetString(&result, "");
    return;
  }
  Value text = Value::MakeUndefined();
  if (!ToText(&args[0], &text)) return;
  result.Assign(&text);
  JS_Release(&text);
}

void JS_StringFromCharCode(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  std::vector<uint16_t> units;
  units.reserve(size_t(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) {
    units.push_back(uint16_t(JS_ToUint16(&args[i])));
    // Checked after each argument, because JS_ToUint16 returns 0 for a failed conversion and an
    // exception must stop the later arguments from being converted.
    if (JS_ExceptionUnwinding()) return;
  }
  // Converted in one go, so that two arguments forming a surrogate pair are joined: 0xD83D and
  // 0xDE00 give one code point.
  UnitsToText(&result, units.data(), units.size());
}

void JS_String_ToString(Value& result, CInstance*, CInstance*, int, Value*) {
  QXObjectBase* self = JS_CurrentThis();
  // The class is checked as well as the entry. No conversion is tried: any other receiver gets the
  // TypeError.
  RVariable* primitive = self && JS_HasClass(self, "String") ? JS_FindOwnEntry(self, "[[PrimitiveValue]]") : nullptr;
  if (!primitive) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  Value_SetString(&result, TextOf(&primitive->value));
}

void JS_String_CharAt(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  uint16_t unit = 0;
  if (ThisUnitAt(argc, args, &unit)) UnitsToText(&result, &unit, 1);
}

void JS_String_CharCodeAt(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  uint16_t unit = 0;
  if (ThisUnitAt(argc, args, &unit)) SetReal(result, unit);
}

void JS_String_Concat(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // Slot 0 is for the receiver and slot i + 1 for argument i. All start as undefined, so release
  // can run over the whole vector even when a conversion stopped halfway.
  std::vector<Value> texts(size_t(argc) + 1, Value::MakeUndefined());
  auto release = [&texts] {
    for (Value& t : texts) JS_Release(&t);
  };
  bool ok = ThisText(&texts[0]);
  for (int i = 0; ok && i < argc; ++i) ok = ToText(&args[i], &texts[size_t(i) + 1]);
  // Measured first, so that a result past the cap is refused before anything is built.
  int64_t total = 0;
  for (const Value& t : texts) total += int64_t(std::strlen(TextOf(&t)));
  if (!ok || !WithinCap(total, "concat")) return release();
  GrowableText out;
  // The extra byte leaves room for the terminating zero that AppendBytes writes.
  out.Reserve(int32_t(total) + 1);
  for (const Value& t : texts) AppendBytes(&out, TextOf(&t), std::strlen(TextOf(&t)));
  release();
  TakeText(result, &out);
}

void JS_String_IndexOf(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  SearchPair p;
  if (!p.Load(argc, args)) return;
  double pos = 0;
  if (argc >= 2 && !ToInteger(&args[1], &pos)) return;
  const C_UTF16String s(TextOf(&p.s)), search(TextOf(&p.search));
  const int32_t at = ClampInt32(pos);
  // Puts the start within the text: with 5 units, -3 becomes 0 and 9 becomes 5. Positions count
  // UTF-16 units, which is why both texts are converted first.
  const int32_t start = at < 0 ? 0 : at > s.count ? s.count : at;
  SetReal(result, s.IndexOf(search, start));
}

void JS_String_LastIndexOf(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  SearchPair p;
  if (!p.Load(argc, args)) return;
  const C_UTF16String s(TextOf(&p.s)), search(TextOf(&p.search));
  double pos = s.count;
  if (argc >= 2 && !ToInteger(&args[1], &pos)) return;
  // The highest position at which search still fits, which keeps memcmp inside the units. For
  // "abab" and "ab" it is 4 - 2 = 2, and the match is found there at once. A search longer than
  // the text makes it negative, so the loop does not run and the result is -1.
  const double last = double(s.count) - double(search.count);
  const double start = pos < last ? pos : last;
  double found = -1;
  for (int64_t k = start >= 0 ? int64_t(start) : -1; k >= 0; --k) {
    if (std::memcmp(s.units + k, search.units, sizeof(uint16_t) * size_t(search.count)) == 0) {
      found = double(k);
      break;
    }
  }
  SetReal(result, found);
}

void JS_String_LocaleCompare(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  SearchPair p;
  if (!p.Load(argc, args)) return;
  const int c = std::strcmp(TextOf(&p.s), TextOf(&p.search));
  // strcmp promises just the sign of its result, so it is reduced to -1, 0 or 1. The order is that
  // of the bytes; no locale is consulted.
  SetReal(result, c < 0 ? -1 : c > 0 ? 1 : 0);
}

void JS_String_Replace(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  SearchPair p;
  if (!p.Load(argc, args)) return;
  const char* s = TextOf(&p.s);
  const char* search = TextOf(&p.search);
  // Finds the first occurrence, and that one alone is replaced. An empty search matches at the
  // start, so the replacement is put in front. Without a match the second argument is neither
  // converted nor called.
  const char* hit = std::strstr(s, search);
  if (!hit) {
    result.Assign(&p.s);
    return;
  }
  const size_t before = size_t(hit - s), matched = std::strlen(search), length = std::strlen(s);
  const size_t after = before + matched;
  Value replacement = Value::MakeUndefined();
  const Value* replaceValue = JS_Arg(argc, args, 1);
  bool patterns = false;
  if (JS_AsObject(replaceValue) && JS_IsCallable(replaceValue)) {
    // The callback gets the matched text, the match's offset and the whole text. The two texts are
    // released after the call; the number needs no release.
    Value callArgs[3] = {Value::MakeUndefined(), Value::MakeReal(double(before)), Value::MakeUndefined()};
    callArgs[0].Assign(&p.search);
    callArgs[2].Assign(&p.s);
    Value returned = Value::MakeUndefined();
    const int r = JS_CallFunction(JS_CurrentThis(), &returned, replaceValue->obj, 3, callArgs);
    JS_Release(&callArgs[0]);
    JS_Release(&callArgs[2]);
    // The returned value is converted only if the call succeeded; it is released either way before
    // the function can return.
    const bool ok = r == 0 && !JS_ExceptionUnwinding() && ToText(&returned, &replacement);
    JS_Release(&returned);
    if (!ok) return;
  } else {
    if (!ToText(replaceValue, &replacement)) return;
    // Set for a replacement given as text. What a callback returns is inserted as it stands, so
    // "$&" from a callback stays "$&".
    patterns = true;
  }
  // The replacement's pieces: with a text, its two-character $ patterns expanded.
  const char* r = TextOf(&replacement);
  // Walks the replacement and passes each piece to visit. It runs twice, once to measure and once
  // to append, so the two passes cannot disagree about the size. Pieces point into s or the
  // replacement text, which both have to stay alive until the second pass is done.
  auto pieces = [&](auto&& visit) {
    if (!patterns) return visit(r, std::strlen(r));
    for (size_t i = 0; r[i];) {
      const char* piece = r + i;
      size_t n = 1;
      // A $ at the very end has no partner and is copied as an ordinary character. An unknown pair
      // such as "$x" is copied whole, with n = 2.
      if (r[i] == '$' && r[i + 1]) {
        switch (r[i + 1]) {
          case '$': n = 1; break;
          case '&': piece = hit, n = matched; break;
          case '`': piece = s, n = before; break;
          case '\'': piece = s + after, n = length - after; break;
          default: n = 2; break;
        }
        i += 2;
      } else {
        i += 1;
      }
      visit(piece, n);
    }
  };
  // Measured first, so that a result past the cap is refused before anything is built.
  int64_t total = int64_t(before) + int64_t(length - after);
  // For "abcabc", search "b" and replacement "[$&$&]", the kept parts are 1 + 4 bytes and the
  // pieces 1 + 1 + 1 + 1, so total is 9, the length of "a[bb]cabc".
  pieces([&](const char*, size_t n) { total += int64_t(n); });
  if (!WithinCap(total, "replace")) return JS_Release(&replacement);
  // Before the match, the replacement, after the match, in a text that grows as it needs.
  GrowableText out;
  out.Reserve(int32_t(total) + 1);
  AppendBytes(&out, s, before);
  pieces([&](const char* piece, size_t n) { AppendBytes(&out, piece, n); });
  AppendBytes(&out, s + after, length - after);
  JS_Release(&replacement);
  TakeText(result, &out);
}

void JS_String_Slice(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // A negative position counts from the end, and an end before the start is raised to it. With n =
  // 5, slice(-3, -1) covers units 2 to 4, and slice(4, 2) is empty.
  UnitRange(result, argc, args, [](double n, double* start, double* end) {
    auto place = [n](double v) { return v < 0 ? std::fmax(n + v, 0) : std::fmin(v, n); };
    *start = place(*start);
    *end = std::fmax(place(*end), *start);
  });
}

void JS_String_Substring(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // Both positions are limited to 0..n and then put in order, so with n = 5, substring(4, 1) gives
  // units 1 to 4, and a negative position counts as 0.
  UnitRange(result, argc, args, [](double n, double* start, double* end) {
    const double a = std::fmin(std::fmax(*start, 0), n), b = std::fmin(std::fmax(*end, 0), n);
    *start = std::fmin(a, b);
    *end = std::fmax(a, b);
  });
}

void JS_String_Split(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  Value text = Value::MakeUndefined();
  if (!ThisText(&text)) return;
  Value array = Value::MakeUndefined();
  JS_NewArray(&array, 0, nullptr);
  // -1 stands for no limit: count starts at 0 and grows, so it does not become equal to it.
  int64_t limit = -1;
  if (argc >= 2) {
    Value lim = Value::MakeReal(0);
    const int r = JS_ToUint32(&lim, &args[1]);
    const double d = lim.Is(ValueKind::Real) ? lim.real : 0;
    JS_Release(&lim);
    if (r != 0 || JS_ExceptionUnwinding()) {
      JS_Release(&text);
      if (!JS_ExceptionUnwinding()) JS_ThrowTypeError("NoMessage");
      return;
    }
    if (d < 2147483648.0) limit = int64_t(d);
  }
  Value separator = Value::MakeUndefined();
  if (!ToText(JS_Arg(argc, args, 0), &separator)) return JS_Release(&text);
  QXObjectBase* a = array.obj;
  int64_t count = 0;
  auto push = [&](const char* bytes, size_t n) {
    Value piece = Value::MakeUndefined();
    Value_SetStringBytes(&piece, bytes, n);
    piece.flags = kPropAttributes;
    char name[24];
    // The running count serves as the element's name and is raised here, so the limit test after a
    // push already includes the new piece.
    std::snprintf(name, sizeof name, "%lld", static_cast<long long>(count++));
    JS_ArrayPutByName(a, &piece, name);
    JS_Release(&piece);
  };
  const char* s = TextOf(&text);
  const char* r = TextOf(&separator);
  const size_t length = std::strlen(s), rn = std::strlen(r);
  if (limit == 0) {
    // the empty Array
  } else if (argc == 0) {
    push(s, length);
  } else if (length == 0) {
    // An empty text gives one empty piece, unless the separator is empty too, in which case the
    // Array stays empty.
    if (rn != 0) push(s, 0);
  } else {
    // p is where the current piece starts and q where a separator is being tried. Splitting "a,b,"
    // at "," pushes "a" and "b" in the loop, and the empty rest after it.
    size_t p = 0, q = 0;
    bool full = false;
    while (q != length && !full) {
      // The literal match at q (JS_MatchLiteralAt's test, without its length count per step).
      const bool match = q + rn <= length && std::memcmp(s + q, r, rn) == 0;
      const size_t e = q + rn;
      // With an empty separator each position matches; e != p rejects the match at the piece's own
      // start. So "abc" moves on one byte at a time and gives "a", "b" and "c".
      if (match && e != p) {
        push(s + p, q - p);
        full = count == limit;
        p = q = e;
      } else {
        ++q;
      }
    }
    // The rest after the last separator is a piece as well, unless the limit has been reached:
    // "a,b,c" with limit 2 stops after "b".
    if (!full) push(s + p, length - p);
  }
  JS_Release(&separator);
  JS_Release(&text);
  JS_Release(&result);
  // The Array passes to result here, so array is not released afterwards.
  result = array;
}

void JS_String_ToLowerCase(Value& result, CInstance*, CInstance*, int, Value*) { MapCase(result, false); }
void JS_String_ToUpperCase(Value& result, CInstance*, CInstance*, int, Value*) { MapCase(result, true); }

void JS_String_Trim(Value& result, CInstance*, CInstance*, int, Value*) {
  Value s = Value::MakeUndefined();
  if (!ThisText(&s)) return;
  Utf8Cursor c;
  Utf8Cursor::Init(&c, TextOf(&s));
  const char* begin = nullptr;
  const char* end = c.start;
  while (!c.AtEnd()) {
    const char* at = c.position;
    if (!JS_IsTrimSpace(Utf8Cursor::Next(&c))) {
      // begin is fixed at the first character that is no space, while end moves behind each such
      // character. Inner spaces are thus kept: "  a b " gives "a b".
      if (!begin) begin = at;
      end = c.position;
    }
  }
  // A text of nothing but spaces leaves end at the start, so the result is empty.
  if (!begin) begin = end;
  Value out = Value::MakeUndefined();
  Value_SetStringBytes(&out, begin, size_t(end - begin));
  // begin and end point into this text, so it is released only after out has been set.
  JS_Release(&s);
  JS_Release(&result);
  result = out;
}

void JS_SetupString() {
  // Makes the placeholder notice available again for each set-up.
  g_placeholderCapReported = false;
  // The prototype is no String object: its class is "[[String]]".
  Value made = Value::MakeUndefined();
  QXObjectBase* proto = JS_NewClassObject(&made, "[[String]]", JS_ObjectPrototype());
  struct Entry {
    const char* name;
    BuiltinHandler routine;
    int32_t length;
  };
  // toString and valueOf share one routine. Names bound to JS_UnimplementedFunction exist on the
  // prototype but have no working routine here.
  const Entry entries[] = {
      {"toString", JS_String_ToString, 0},
      {"valueOf", JS_String_ToString, 0},
      {"charAt", JS_String_CharAt, 1},
      {"charCodeAt", JS_String_CharCodeAt, 1},
      {"concat", JS_String_Concat, 1},
      {"indexOf", JS_String_IndexOf, 1},
      {"lastIndexOf", JS_String_LastIndexOf, 1},
      {"localeCompare", JS_String_LocaleCompare, 1},
      {"match", JS_UnimplementedFunction, 1},
      {"replace", JS_String_Replace, 1},
      {"search", JS_UnimplementedFunction, 1},
      {"slice", JS_String_Slice, 2},
      {"split", JS_String_Split, 2},
      {"substring", JS_String_Substring, 2},
      {"toLowerCase", JS_String_ToLowerCase, 0},
      {"toLocaleLowerCase", JS_UnimplementedFunction, 0},
      {"toUpperCase", JS_String_ToUpperCase, 0},
      {"toLocaleUpperCase", JS_UnimplementedFunction, 0},
      {"trim", JS_String_Trim, 0},
  };
  for (const Entry& e : entries) JS_AddNative(proto, e.name, e.routine, e.length, 6);
  const Value zero = Value::MakeReal(0);
  JS_SetOwn(proto, "length", &zero, 0);
  Value empty = Value::MakeUndefined();
  Value_SetString(&empty, "");
  JS_SetOwn(proto, "[[PrimitiveValue]]", &empty, 0);
  JS_Release(&empty);
  // StringObject reads this slot for each new object, so set-up has to come before the first
  // String object is made.
  JS_StringPrototype() = proto;

  // Calling String runs JS_StringCall and yields a text; constructing it runs JS_NewStringObject
  // and yields an object.
  QXObjectBase* ctor = JS_NewWrapperConstructor(JS_StringCall, 1, JS_NewStringObject, proto);
  JS_AddNative(ctor, "fromCharCode", JS_StringFromCharCode, 1, 0);
  // Unlike the other constructors' prototype slots, String's has flags 0.
  ctor->SlotForWrite(0);
  ctor->slots[0] = JS_ObjectValue(proto);
  // Set after the assignment, because assigning the Value replaces the slot's flags along with its
  // content.
  ctor->slots[0].flags = 0;
  JS_AddGlobalConstructor("String", ctor);
}
