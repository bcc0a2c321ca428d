// The built-in function table: every subsystem registers its built-ins by name at start-up, the
// game's references resolve to indexes, and calls go by index. The argument getters convert
// each argument to the machine type a handler needs and report a wrong kind.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/core/value.h"

class CInstance;

// The arguments are argc values one after the other; the result arrives undefined.
using BuiltinHandler = void (*)(Value& result, CInstance* self, CInstance* other, int argc, Value* args);

struct BuiltinFunction {
  char name[64];  // at most 63 characters, compared case-sensitively
  BuiltinHandler handler;
  int32_t argumentCount;  // -1 for any number
  uint8_t flag;           // handed back by Function_GetInfo, nothing acts on it
  int32_t unused;         // always -1
  // A handler that never writes its arguments is handed the block call's own block from this many
  // arguments on (its argument count: fewer would leave it reading past the block); past any
  // count a call can have for every other handler.
  int64_t fewestArgumentsInPlace;
};

constexpr int32_t kFunctionTableGrowth = 500;
// Ids that Function_Find gives besides table indexes.
constexpr int32_t kScriptFunctionBase = 100000;
constexpr int32_t kScriptExecuteId = 499999;
constexpr int32_t kExtensionFunctionBase = 500000;

// The entry being called; its name fills the argument messages.
extern BuiltinFunction* CurrentBuiltin;

// Appends an entry (a name registered twice stays in the table but only the first is found);
// returns the new count.
int32_t Function_Add(const char* name, BuiltinHandler handler, int32_t argumentCount, bool flag);
// A registration row, for the families that add their built-ins from a table in order.
struct BuiltinRow {
  const char* name;
  BuiltinHandler handler;
  int32_t arguments;
  bool flag;
};
template <size_t N>
void Function_AddRows(const BuiltinRow (&rows)[N]) {
  for (const BuiltinRow& r : rows) Function_Add(r.name, r.handler, r.arguments, r.flag);
}
// The first entry of that name gets the new handler (which is not taken to only read its
// arguments); nothing when there is none.
void Function_Replace(const char* name, BuiltinHandler handler);
// Marks entry index (when there is one) as a handler that never writes its arguments: the block
// call then hands it the caller's block itself rather than a copy, from its argument count on.
void Function_SetReadsArgumentsOnly(int32_t index);
// Script (100000 + n), then extension function (500000 + n), then "script_execute" (499999)
// without a compiled game, then a built-in's index; false with id -1 when none.
bool Function_Find(const char* name, int32_t* id);
// For a table index: the entry, handler, argument count and flag; other indexes write nothing.
void Function_GetInfo(int32_t index, const BuiltinFunction** entry, BuiltinHandler* handler, int32_t* argumentCount,
                      int32_t* flag);
void Function_Free();
int32_t Function_Count();
int32_t Function_Capacity();
// Calls entry index with bitwise copies of the arguments (no reference counts change).
Value& Function_CallByIndex(CInstance* self, CInstance* other, Value& result, int argc, int32_t index, Value** args);
// The same with the arguments side by side in one block (a compiled caller's own values), which
// the handler's copy takes in one move; a handler that only reads its arguments reads the block.
// Its first five parameters are the handler's, so that the usual call moves nothing on its way.
void Function_CallWithBlock(Value& result, CInstance* self, CInstance* other, int argc, const Value* args, int32_t index);

// Argument getters: index is 0-based; a wrong kind raises the getter's message with the
// built-in's name and the 1-based argument number, and the fallback is returned.
// A plain real, the usual argument, is read in line.
double GetArgRealOfKinds(Value* args, int index);
float GetArgFloatOfKinds(Value* args, int index);
int32_t GetArgInt32OfKinds(Value* args, int index);
inline double GetArgReal(Value* args, int index) {
  const Value& v = args[index];
  return v.Is(ValueKind::Real) && std::isfinite(v.real) ? v.real : GetArgRealOfKinds(args, index);
}
inline float GetArgFloat(Value* args, int index) {
  const Value& v = args[index];
  return v.Is(ValueKind::Real) && std::isfinite(v.real) ? static_cast<float>(v.real) : GetArgFloatOfKinds(args, index);
}
// Truncated toward zero; out of the 32-bit range (a real) the lowest value, NaN or an infinity 0.
inline int32_t GetArgInt32(Value* args, int index) {
  const Value& v = args[index];
  return v.Is(ValueKind::Real) && v.real > -2147483649.0 && v.real < 2147483648.0 ? static_cast<int32_t>(v.real)
                                                                                    : GetArgInt32OfKinds(args, index);
}
uint32_t GetArgUInt32(Value* args, int index);
int64_t GetArgInt64(Value* args, int index);
void* GetArgPtr(Value* args, int index);
bool GetArgBool(Value* args, int index);
const char* GetArgString(Value* args, int index);

// The number a text stands for as the script-object runtime reads it: decimal, "0x"
// hexadecimal, "Infinity"; blank is 0, anything else NaN.
double ScriptTextToNumber(const char* text);
