// libFuzzer target: any bytes as the text of JSON.parse, as a document for JS_ObjectFromJson, and
// the object parse gives written back by JSON.stringify and parsed again. Nothing may crash, read
// past the text, nest without bound or leak. With FUZZ_WRITE_SEEDS=<folder> it writes a seed
// corpus and ends.
#include <json-c/json.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/object_registry.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/value.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_json.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (const char* text : {R"({"a": 1, "b": {"c": "x", "d": [1, 2]}, "e": null})", R"({"a":1} x)", "{", "123", "[[[]]]",
                           R"({"\u00e9\ud83d\ude00": true, "[[Class]]": "Array"})", R"({"n": 1e999, "i": -9223372036854775809})",
                           R"({'a': 1,})", "null", R"("\ud800")"})
    seeds.emplace_back(text, text + std::strlen(text));
  return seeds;
}

std::unordered_set<QXObjectBase*> g_library;

// Every object the input made goes back; the library's own stay.
void FreeMadeObjects() {
  JS_ResetExceptions();
  for (int32_t i = 0; i < GlobalObjectList_Capacity(); ++i) {
    QXObjectBase* object = GlobalObjectList_Get(i);
    if (object && !g_library.count(object)) QXObjectBase_Free(object);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Fuzz_Setup("json_parse_", Seeds);
    Objects_RegisterServices();
    ObjectRuntimeService().JS_InitStandardLibrary();
    for (int32_t i = 0; i < GlobalObjectList_Capacity(); ++i)
      if (QXObjectBase* object = GlobalObjectList_Get(i)) g_library.insert(object);
    // The library goes too before the leak check at exit.
    std::atexit([] {
      g_library.clear();
      FreeMadeObjects();
    });
    ready = true;
  }
  // A SyntaxError nothing catches is reported, not fatal.
  CatchErrors = true;
  // The texts the runtime sees end at their first zero byte.
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));
  Value arg = Value::MakeUndefined();
  Value_SetString(&arg, text.c_str());
  Value parsed = Value::MakeUndefined();
  JS_Json_Parse(parsed, nullptr, nullptr, 1, &arg);
  // Written back and read again.
  Value written = Value::MakeUndefined();
  JS_Json_Stringify(written, nullptr, nullptr, 1, &parsed);
  Value again = Value::MakeUndefined();
  if (written.Is(ValueKind::String)) JS_Json_Parse(again, nullptr, nullptr, 1, &written);
  // The bytes as a json-c document of any shape, and as one member of an object.
  json_object* document = json_tokener_parse(text.c_str());
  Value built = Value::MakeUndefined();
  JS_ObjectFromJson(document, &built);
  Value value = Value::MakeUndefined();
  JS_ValueFromJson(document, &value);
  json_object* wrapper = json_object_new_object();
  json_object_object_add(wrapper, text.c_str(), document);
  JS_ObjectFromJson(wrapper, &built);
  json_object_put(wrapper);
  for (Value* v : {&arg, &parsed, &written, &again, &built, &value}) JS_Release(v);
  RuntimeError_Reset();
  FreeMadeObjects();
  return 0;
}
