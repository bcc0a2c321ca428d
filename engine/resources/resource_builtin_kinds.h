// Shared by the files of the resource built-ins: the row type each kind's table is made of, the
// tables in registration order and the small result helpers every handler uses.
#pragma once

#include <cstdint>
#include <span>

#include "engine/core/function_table.h"
#include "engine/core/value.h"

struct ResourceBuiltin {
  const char* name;
  BuiltinHandler handler;
  int32_t argumentCount;
  bool readsArgumentsOnly = false;  // the handler never writes its arguments
};

// Each kind's rows, in the order they are registered.
std::span<const ResourceBuiltin> SpriteBuiltins();
std::span<const ResourceBuiltin> BackgroundBuiltins();
std::span<const ResourceBuiltin> SoundBuiltins();
std::span<const ResourceBuiltin> FontBuiltins();
std::span<const ResourceBuiltin> ScriptBuiltins();
std::span<const ResourceBuiltin> PathBuiltins();
std::span<const ResourceBuiltin> TimeLineBuiltins();
std::span<const ResourceBuiltin> ObjectBuiltins();
std::span<const ResourceBuiltin> RoomBuiltins();
std::span<const ResourceBuiltin> AssetBuiltins();

// An argument read as int and tested above 0 ("int>0").
inline bool ArgPositive(Value* args, int index) { return GetArgInt32(args, index) > 0; }
inline void ResultReal(Value& result, double v) { result.SetReal(v); }
inline void ResultBool(Value& result, bool v) { result.SetReal(v ? 1.0 : 0.0); }
inline void ResultText(Value& result, const char* text) { Value_SetString(&result, text); }
// Prefetches the texture a texture handle names (an id or a registered page entry); anything
// else names no texture and is skipped.
void PrefetchTextureHandle(int64_t handle);
// The one row of the array argument of a prefetch-multi built-in; null (after the console line
// that names the built-in) for any other argument.
const ArrayRow* PrefetchArrayRow(const Value& argument, const char* builtin);
// A 32-bit bitmap (bytes red, green, blue, alpha) written as a PNG file at its own size; false
// when it holds no pixels.
class TBitmap;
bool WriteBitmapPng(const char* file, TBitmap* bitmap);
// The console line of the built-ins kept only for old games.
void ReportUnsupportedFunction();
