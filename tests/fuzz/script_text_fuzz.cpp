// libFuzzer target: any bytes as a script text the object runtime reads: its number by the
// text grammar, its UTF-16 form and the way back, code-unit reads, the comparison of two texts
// a member lookup by that name, and the global functions parseInt (radix from the last byte) and
// parseFloat. Nothing may crash, read past a text or leak. With
// FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus and ends.
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/object_registry.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/value.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_natives.h"
#include "engine/objects/utf16.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (const char* text : {" 12 ", "0x1F", "-Infinity", "1e308", ".5", "\xF0\x9F\x98\x80x", "\xE2\x80\xA8 7",
                           "[[Prototype]]", "a\xF0\x9F", "007"})
    seeds.emplace_back(text, text + std::strlen(text));
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Fuzz_Setup("script_text_", Seeds);
    Objects_RegisterServices();
    ObjectRuntimeService().JS_InitStandardLibrary();
    ready = true;
  }
  // The library's objects live as long as the process (the set outlives the statics that die at
  // exit, the global object among them, so that they stay reachable).
  static const auto* library = [] {
    auto* kept = new std::unordered_set<QXObjectBase*>();
    for (int32_t i = 0; i < GlobalObjectList_Capacity(); ++i)
      if (QXObjectBase* o = GlobalObjectList_Get(i)) kept->insert(o);
    return kept;
  }();
  // The texts the runtime sees end at their first zero byte.
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));
  Value s = Value::MakeUndefined();
  Value_SetString(&s, text.c_str());
  Value n = Value::MakeUnset();
  JS_ToNumber(&n, &s);
  Value back = Value::MakeUnset();
  JS_ToString(&back, &n);
  C_UTF16String units(text.c_str());
  Value utf8 = Value::MakeUndefined();
  units.ToUtf8(&utf8, 0, units.count);
  units.ToUtf8(&utf8, units.count / 2, units.count);
  JS_CodeUnitAt(&s, units.count > 0 ? units.count - 1 : 0);
  C_UTF16String half(text.substr(0, text.size() / 2).c_str());
  units.IndexOf(half, 0);
  Value lt = Value::MakeUnset();
  const Value half8 = utf8;
  JS_AbstractRelationalComparison(&lt, &s, &half8, true);
  Value eq = Value::MakeReal(0);
  JS_AbstractEquals(&eq, &s, &n);
  // The text as a property name of a fresh object: defined, read and deleted.
  Value o = Value::MakeUndefined();
  JS_NewObject(&o);
  JS_PutValue(o.obj, &n, text.c_str(), false);
  Value got = Value::MakeUnset();
  JS_GetValue(o.obj, &got, text.c_str());
  Value deleted = Value::MakeUnset();
  JS_DeleteProperty(o.obj, &deleted, text.c_str(), false);
  Value parseArgs[2] = {s, Value::MakeReal(size > 0 ? double(data[size - 1] % 40) : 0)};
  Value parsed = Value::MakeUndefined();
  JS_Global_parseInt(parsed, nullptr, nullptr, 2, parseArgs);
  JS_Global_parseInt(parsed, nullptr, nullptr, 1, parseArgs);
  JS_Global_parseFloat(parsed, nullptr, nullptr, 1, parseArgs);
  JS_Release(&got);
  JS_Release(&back);
  JS_Release(&utf8);
  JS_Release(&s);
  // No collector runs here: every object the input made goes back (the library's stay).
  for (int32_t i = 0; i < GlobalObjectList_Capacity(); ++i) {
    QXObjectBase* object = GlobalObjectList_Get(i);
    if (object && !library->count(object)) QXObjectBase_Free(object);
  }
  return 0;
}
