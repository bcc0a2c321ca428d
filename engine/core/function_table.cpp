// The built-in function table and the argument getters of the handlers.
#include "engine/core/function_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/world_services.h"

namespace {

// Module state ---------------------------------------------------------------
struct FunctionTable {
  // Function_Add reallocates this block to grow it, so the table may move. CurrentBuiltin and
  // entry pointers from Function_GetInfo should not be kept across an add that grows the table.
  BuiltinFunction* entries = nullptr;  // memory-manager block
  int32_t count = 0;
  int32_t capacity = 0;
};
FunctionTable g_functions;

// Arguments of a call beyond this many are copied into a block of their own.
constexpr int kInlineArguments = 16;
constexpr int64_t kNeverInPlace = INT64_MAX;  // more arguments than a call can have

// The mask keeps only the kind bits, which is the number that KindError reports.
uint32_t KindOf(const Value* v) { return v->kind & kValueKindMask; }
// Prefers the entry being called, and otherwise uses the name last recorded for runtime errors.
const char* CurrentName() { return CurrentBuiltin ? CurrentBuiltin->name : RuntimeError_BuiltinName(); }

bool Finite(double d) { return std::isfinite(d); }

// Truncation toward zero as the processor's 32- and 64-bit conversions give it: out of range
// (NaN included) is the lowest value.
int32_t TruncInt32(double d) {
  // The bounds admit every value whose truncation fits in int32: -2147483648.9 truncates to
  // INT32_MIN and is kept, while 2147483648.0 is refused. NaN fails both compares and also gives
  // INT32_MIN.
  return d > -2147483649.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : INT32_MIN;
}
int64_t TruncInt64(double d) {
  // -2^63 is exactly representable and kept. 2^63 and above, and NaN, give INT64_MIN.
  return d >= -9223372036854775808.0 && d < 9223372036854775808.0 ? static_cast<int64_t>(d) : INT64_MIN;
}

// The number that a string or object argument stands for.
double ConvertedNumber(const Value* v) {
  // Only string and object values reach here; anything that is not a string is treated as an
  // object.
  if (v->Is(ValueKind::String)) return ScriptTextToNumber(Value_GetStringText(v));
  return ObjectRuntimeService().JS_ObjectToNumber(v->obj);
}

bool IsConvertible(const Value* v) { return v->Is(ValueKind::String) || v->Is(ValueKind::Object); }

// A real argument, or the real a convertible argument stands for; false for any other kind.
bool AsReal(const Value* v, double* out) {
  // A bool carries its number in real, so it reads like a real.
  if (v->Is(ValueKind::Real) || v->Is(ValueKind::Bool)) {
    *out = v->real;
    return true;
  }
  if (IsConvertible(v)) {
    *out = ConvertedNumber(v);
    return true;
  }
  return false;
}

void KindError(const Value* v, int index, const char* expecting) {
  // index is 0-based, so it is printed plus one.
  RuntimeError("%s argument %d incorrect type (%d) expecting a %s", CurrentName(), index + 1, int(KindOf(v)), expecting);
}

}  // namespace

BuiltinFunction* CurrentBuiltin = nullptr;

int32_t Function_Add(const char* name, BuiltinHandler handler, int32_t argumentCount, bool flag) {
  FunctionTable& t = g_functions;
  if (t.count >= t.capacity) {
    t.capacity += kFunctionTableGrowth;
    t.entries = static_cast<BuiltinFunction*>(
        MemoryManager::ReAlloc(t.entries, sizeof(BuiltinFunction) * size_t(t.capacity), "Code_Function", 71));
  }
  BuiltinFunction& entry = t.entries[t.count];
  std::memset(&entry, 0, sizeof entry);
  if (name) std::strncpy(entry.name, name, sizeof entry.name - 1);
  entry.handler = handler;
  entry.argumentCount = argumentCount;
  entry.flag = flag ? 1 : 0;
  entry.fewestArgumentsInPlace = kNeverInPlace;
  entry.unused = -1;
  return ++t.count;
}

void Function_Replace(const char* name, BuiltinHandler handler) {
  for (int32_t i = 0; name && i < g_functions.count; ++i) {
    if (std::strcmp(g_functions.entries[i].name, name) == 0) {
      g_functions.entries[i].handler = handler;
      g_functions.entries[i].fewestArgumentsInPlace = kNeverInPlace;  // nothing is known of the new handler
      return;
    }
  }
}

bool Function_Find(const char* name, int32_t* id) {
  *id = -1;
  if (!name || !*name) return false;
  // The order sets precedence: a script hides an extension function, which hides script_execute
  // and any built-in of the same name.
  const int script = WorldService().Script_Find(name);
  if (script >= 0) {
    *id = kScriptFunctionBase + script;
    return true;
  }
  const int extension = PlatformService().Extension_FindFunction(name);
  if (extension >= 0) {
    *id = kExtensionFunctionBase + extension;
    return true;
  }
  if (!CompiledGamePresent && std::strcmp(name, "script_execute") == 0) {
    *id = kScriptExecuteId;
    return true;
  }
  for (int32_t i = 0; i < g_functions.count; ++i) {
    if (std::strcmp(g_functions.entries[i].name, name) == 0) {
      *id = i;
      return true;
    }
  }
  return false;
}

void Function_GetInfo(int32_t index, const BuiltinFunction** entry, BuiltinHandler* handler, int32_t* argumentCount,
                      int32_t* flag) {
  // Out-of-range indexes leave every output untouched, so callers must preset them.
  if (index < 0 || index >= g_functions.count) return;
  const BuiltinFunction& e = g_functions.entries[index];
  *entry = &e;
  *handler = e.handler;
  *argumentCount = e.argumentCount;
  *flag = e.flag;
}

// Resetting to an empty table lets Function_Add start again from capacity 0.
void Function_Free() {
  MemoryManager::Free(g_functions.entries);
  g_functions = FunctionTable{};
  CurrentBuiltin = nullptr;
}

void Function_SetReadsArgumentsOnly(int32_t index) {
  if (index < 0 || index >= g_functions.count) return;
  BuiltinFunction& entry = g_functions.entries[index];
  entry.fewestArgumentsInPlace = std::max(entry.argumentCount, 0);  // any count from none for a handler of any
}

int32_t Function_Count() { return g_functions.count; }
int32_t Function_Capacity() { return g_functions.capacity; }

namespace {

// Kept out of line so the check in Function_CallByIndex stays short; the result is undefined when
// the error returns.
[[gnu::noinline, gnu::cold]] Value& RefuseCall(Value& result, int32_t index) {
  result.SetUndefined();
  RuntimeError("Built-in function index %d does not exist", index);
  return result;
}

[[gnu::noinline]] void CallWithArgumentBlock(BuiltinFunction* entry, CInstance* self, CInstance* other, Value& result,
                                             int argc, Value** args) {
  // Used for more than 16 arguments. The copies are bitwise, so freeing the block leaves the
  // caller's values owning whatever they reference.
  auto* copies = static_cast<Value*>(MEM_ALLOC(sizeof(Value) * size_t(argc), false));
  for (int i = 0; i < argc; ++i) std::memcpy(&copies[i], args[i], sizeof(Value));
  entry->handler(result, self, other, argc, copies);
  MemoryManager::Free(copies);
}

// Every call the quick way below does not take: a refused index or count, more arguments than
// fit the frame, a result holding an array or a pointer to release.
[[gnu::noinline]] Value& CallInFull(CInstance* self, CInstance* other, Value& result, int argc, int32_t index,
                                    Value** args) {
  if (uint32_t(index) >= uint32_t(g_functions.count) || argc < 0) return RefuseCall(result, index);
  BuiltinFunction* entry = &g_functions.entries[index];
  CurrentBuiltin = entry;
  RuntimeError_SetBuiltinName(entry->name);
  // The result is cleared before the arguments are copied: an argument may be the result itself.
  if (!result.Is(ValueKind::Real) && result.NeedsRelease()) Value_Free(&result);
  result = Value::MakeUndefined();
  if (argc <= kInlineArguments) return Function_CallByIndex(self, other, result, argc, index, args);  // quick now
  CallWithArgumentBlock(entry, self, other, result, argc, args);
  return result;
}

}  // namespace

Value& Function_CallByIndex(CInstance* self, CInstance* other, Value& result, int argc, int32_t index, Value** args) {
  // Indexes come from references resolved and checked at load; anything else is refused (the
  // full way) rather than calling through a stray pointer. One unsigned compare refuses negative
  // ones too.
  if (uint32_t(index) >= uint32_t(g_functions.count) || uint32_t(argc) > uint32_t(kInlineArguments)) [[unlikely]]
    return CallInFull(self, other, result, argc, index, args);
  // Most results need no call to be released. A string held by the result alone (a line read
  // into the variable that held the last one) is released here, before the built-in is named,
  // which nothing can observe; an array or a pointer goes the full way.
  if (!Value_ReleaseInLine(&result)) [[unlikely]] {
    if (!result.Is(ValueKind::String)) return CallInFull(self, other, result, argc, index, args);
    result.str->Free();  // its last count
  }
  BuiltinFunction* entry = &g_functions.entries[index];
  if (!entry) __builtin_unreachable();  // the index is inside an allocated table
  CurrentBuiltin = entry;
  RuntimeError_SetBuiltinName(entry->name);
  result = Value::MakeUndefined();
  Value copies[kInlineArguments];
  if (argc == 1) [[likely]] {  // the most common call copies its one argument without a loop
    std::memcpy(&copies[0], args[0], sizeof(Value));
  } else {
    for (int i = 0; i < argc; ++i) std::memcpy(&copies[i], args[i], sizeof(Value));
  }
  entry->handler(result, self, other, argc, copies);
  return result;
}

// The copy loop below stays a loop: as a block move (what the compiler would make of it) it
// starts slowly and waits for the caller's stores.
#if defined(__GNUC__) && !defined(__clang__)
#define HOLDOUT_KEEP_COPY_LOOPS [[gnu::optimize("no-tree-loop-distribute-patterns")]]
#else
#define HOLDOUT_KEEP_COPY_LOOPS
#endif

namespace {

// The block call's every other case the pointer way, which knows them all: pointers to the block's
// values on the stack while they fit the frame's count (out of line: the quick way keeps nothing).
[[gnu::noinline]] void CallBlockByPointers(Value& result, CInstance* self, CInstance* other, int argc,
                                           const Value* args, int32_t index) {
  const size_t count = size_t(argc > 0 ? argc : 0);
  Value* inFrame[kInlineArguments];
  std::vector<Value*> onHeap;
  Value** pointers = inFrame;
  if (count > size_t(kInlineArguments)) {
    onHeap.resize(count);
    pointers = onHeap.data();
  }
  for (size_t i = 0; i < count; ++i) pointers[i] = const_cast<Value*>(&args[i]);
  Function_CallByIndex(self, other, result, argc, index, pointers);
}

// The block call's handler given copies of the arguments, which it may write (out of line, so that
// the call that hands over the block itself keeps no frame); past the frame's count, or for a
// refused count, the pointer way.
HOLDOUT_KEEP_COPY_LOOPS [[gnu::noinline]] void CallWithCopies(Value& result, CInstance* self, CInstance* other,
                                                              int argc, const Value* args, int32_t index) {
  if (uint32_t(argc) > uint32_t(kInlineArguments)) [[unlikely]]
    return CallBlockByPointers(result, self, other, argc, args, index);
  Value copies[kInlineArguments];
  // Value by value, each as its two words, as the caller has just stored them (a 16-byte load of
  // two 8-byte stores is not forwarded from them but waits for the memory). The most common call,
  // with one argument, copies it without a loop.
  const auto copy = [&](int i) __attribute__((always_inline)) {
    uint64_t words[2];
    std::memcpy(words, &args[i], sizeof words);
    std::memcpy(&copies[i], words, sizeof words);
  };
  if (argc == 1) [[likely]] {
    copy(0);
  } else {
    for (int i = 0; i < argc; ++i) copy(i);
  }
  g_functions.entries[index].handler(result, self, other, argc, copies);
}

// The block call of a result that holds the only count of a string (released here, then the call
// made again) or an array or pointer to release (the pointer way). Out of line, so that the usual
// call keeps nothing across a call.
[[gnu::noinline]] void CallAfterReleasing(Value& result, CInstance* self, CInstance* other, int argc,
                                          const Value* args, int32_t index) {
  if (!result.Is(ValueKind::String)) return CallBlockByPointers(result, self, other, argc, args, index);
  result.str->Free();  // its last count
  result = Value::MakeUndefined();
  Function_CallWithBlock(result, self, other, argc, args, index);
}

}  // namespace

void Function_CallWithBlock(Value& result, CInstance* self, CInstance* other, int argc, const Value* args,
                            int32_t index) {
  if (uint32_t(index) >= uint32_t(g_functions.count)) [[unlikely]]
    return CallBlockByPointers(result, self, other, argc, args, index);
  // The compiled game's results arrive holding nothing to release (a new value each): that is
  // asked first, in one test. Otherwise as the pointer call: a string the result holds alone is
  // released here; an array or a pointer goes the full way.
  if (result.NeedsRelease() && !Value_ReleaseInLine(&result)) [[unlikely]]
    return CallAfterReleasing(result, self, other, argc, args, index);
  const BuiltinFunction* entry = &g_functions.entries[index];
  if (!entry) __builtin_unreachable();  // the index is inside an allocated table
  CurrentBuiltin = const_cast<BuiltinFunction*>(entry);
  RuntimeError_SetBuiltinName(entry->name);
  result = Value::MakeUndefined();
  // A handler that never writes its arguments reads the caller's block, and the call ends in it
  // (a negative count is not in place, and goes on to be refused).
  if (argc >= entry->fewestArgumentsInPlace) [[likely]]
    return entry->handler(result, self, other, argc, const_cast<Value*>(args));
  CallWithCopies(result, self, other, argc, args, index);
}

double GetArgRealOfKinds(Value* args, int index) {
  const Value* v = &args[index];
  switch (v->Kind()) {
    case ValueKind::Real:
    case ValueKind::Bool:
      return Finite(v->real) ? v->real : 0.0;
    case ValueKind::String:
    case ValueKind::Object:
      return ConvertedNumber(v);
    case ValueKind::Int32:
      return v->i32;
    case ValueKind::Int64:
      return static_cast<double>(v->i64);
    default:
      KindError(v, index, "Number (QXGR)");
      return 0.0;
  }
}

float GetArgFloatOfKinds(Value* args, int index) {
  const Value* v = &args[index];
  switch (v->Kind()) {
    case ValueKind::Real:
    case ValueKind::Bool:
      return Finite(v->real) ? static_cast<float>(v->real) : 0.0f;
    case ValueKind::Int32:
      return static_cast<float>(v->i32);
    case ValueKind::Int64:
      return static_cast<float>(v->i64);
    default:
      KindError(v, index, "Number (QXGF)");
      return 0.0f;
  }
}

int32_t GetArgInt32OfKinds(Value* args, int index) {
  const Value* v = &args[index];
  if (v->Is(ValueKind::Real)) return Finite(v->real) ? TruncInt32(v->real) : 0;  // the usual id or count
  double d = 0;
  if (AsReal(v, &d)) return Finite(d) ? TruncInt32(d) : 0;
  if (v->Is(ValueKind::Int32)) return v->i32;
  if (v->Is(ValueKind::Int64)) return static_cast<int32_t>(static_cast<uint32_t>(v->i64));
  KindError(v, index, "Number (QXGI32)");
  return 0;
}

uint32_t GetArgUInt32(Value* args, int index) {
  const Value* v = &args[index];
  double d = 0;
  // Truncates through int64 so values wrap modulo 2^32: -1.0 gives 0xFFFFFFFF and 4294967296.0
  // gives 0.
  if (AsReal(v, &d)) return Finite(d) ? static_cast<uint32_t>(static_cast<uint64_t>(TruncInt64(d))) : 0;
  if (v->Is(ValueKind::Int32)) return static_cast<uint32_t>(v->i32);
  if (v->Is(ValueKind::Int64)) return static_cast<uint32_t>(v->i64);
  KindError(v, index, "Number (QXGU32)");
  return 0;
}

int64_t GetArgInt64(Value* args, int index) {
  const Value* v = &args[index];
  double d = 0;
  if (AsReal(v, &d)) return Finite(d) ? TruncInt64(d) : 0;
  if (v->Is(ValueKind::Int32)) return v->i32;
  if (v->Is(ValueKind::Int64)) return v->i64;
  // This message omits the kind number that KindError reports.
  RuntimeError("%s argument %d incorrect type expecting a Number", CurrentName(), index + 1);
  return 0;
}

void* GetArgPtr(Value* args, int index) {
  const Value* v = &args[index];
  switch (v->Kind()) {
    case ValueKind::Real:
      // Reals and Int64 values are narrowed to int32 and then sign-extended, so -1.0 gives an
      // all-ones pointer.
      return reinterpret_cast<void*>(static_cast<intptr_t>(Finite(v->real) ? TruncInt32(v->real) : 0));
    case ValueKind::Pointer:
      return v->ptr;
    case ValueKind::Int32:
      return reinterpret_cast<void*>(static_cast<intptr_t>(v->i32));
    case ValueKind::Int64:
      return reinterpret_cast<void*>(static_cast<intptr_t>(static_cast<int32_t>(static_cast<uint32_t>(v->i64))));
    default:
      KindError(v, index, "Number or Pointer");
      // A wrong kind gives the all-ones pointer, not null.
      return reinterpret_cast<void*>(intptr_t(-1));
  }
}

bool GetArgBool(Value* args, int index) {
  const Value* v = &args[index];
  switch (v->Kind()) {
    case ValueKind::Real:
      // A real counts only above 0.5, so 0.5 is false and 0.51 true. A bool is true when nonzero,
      // and integers must be positive, so -1 is false.
      return v->real > 0.5;
    case ValueKind::Bool:
      return v->real != 0.0;
    case ValueKind::Int32:
      return v->i32 > 0;
    case ValueKind::Int64:
      return v->i64 > 0;
    default:
      KindError(v, index, "Number (QXGB)");
      return false;
  }
}

const char* GetArgString(Value* args, int index) {
  const Value* v = &args[index];
  if (v->Is(ValueKind::String)) return Value_GetStringText(v);
  // An object is accepted without an error, but it has no text, so the caller gets null, as after
  // a kind error.
  if (v->Is(ValueKind::Object)) return nullptr;
  KindError(v, index, "String (QXGS)");
  return nullptr;
}

double ScriptTextToNumber(const char* text) {
  if (!text) return 0.0;
  const char* begin = text;
  while (*begin && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
  if (begin == end) return 0.0;
  const std::string body(begin, end);
  // A hex form needs a digit after the prefix and cannot carry a sign: "0x1F" gives 31, while "0x"
  // and "-0x1" fall through and fail the character filter as NaN.
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    double value = 0;
    for (size_t i = 2; i < body.size(); ++i) {
      const char c = body[i];
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : (c >= 'a' && c <= 'f')                      ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F')                      ? c - 'A' + 10
                                                                     : -1;
      if (digit < 0) return std::nan("");
      // The value builds in a double, so very long hex texts lose low digits instead of
      // overflowing.
      value = value * 16 + digit;
    }
    return value;
  }
  const char* digits = body.c_str() + ((body[0] == '+' || body[0] == '-') ? 1 : 0);
  // Matches "Infinity", "+Infinity" and "-Infinity" exactly, so "infinity" is NaN.
  if (std::strcmp(digits, "Infinity") == 0) return body[0] == '-' ? -INFINITY : INFINITY;
  // Only plain decimal forms: the C library's "inf", "nan" and hexadecimal floats are not numbers here.
  for (const char* p = digits; *p; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p)) && *p != '.' && *p != 'e' && *p != 'E' && *p != '+' && *p != '-')
      return std::nan("");
  char* stop = nullptr;
  const double value = std::strtod(body.c_str(), &stop);
  // The filter still lets malformed forms like "1e" or "1-2" through. strtod stops early on them
  // and the text becomes NaN, while "1e999" is fully consumed and gives infinity.
  return stop == body.c_str() + body.size() ? value : std::nan("");
}
