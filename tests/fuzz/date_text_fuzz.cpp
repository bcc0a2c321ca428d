// libFuzzer target: any bytes as a date text the Date constructor parses, and as up to seven
// numbers (any double: NaN, infinities, huge) for Date.UTC, the year, month and day of a time and
// toISOString of a Date holding it. Nothing may crash, hang on a year search or convert a double
// out of range. With FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus and ends.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/object_registry.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/value.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_date.h"
#include "engine/objects/library/js_date_lib.h"
#include "engine/objects/library/js_natives.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (const char* text : {"2000-01-01T00:00:00.000+02:00", "2000-13-00T99:99:99.999-99:99", "0000", "1970-01-01Z",
                           "\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90", "9999-12-31T23:59:59.999"})
    seeds.emplace_back(text, text + std::strlen(text));
  const double numbers[] = {8.64e15, -8.64e15, std::numeric_limits<double>::infinity(), 1e300, -1, 99, 0.5};
  const auto* bytes = reinterpret_cast<const uint8_t*>(numbers);
  seeds.emplace_back(bytes, bytes + sizeof numbers);
  return seeds;
}

// The objects the library made: every other object an input makes goes back after it. Never
// destroyed, so the library stays reachable to the leak check at exit, after the registry's list.
std::vector<QXObjectBase*>& g_library = *new std::vector<QXObjectBase*>;

void FreeWhatTheInputMade() {
  for (int32_t i = 0; i < GlobalObjectList_Capacity(); ++i) {
    QXObjectBase* object = GlobalObjectList_Get(i);
    if (object && (size_t(i) >= g_library.size() || g_library[size_t(i)] != object)) QXObjectBase_Free(object);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QXObjectBase* toISO = nullptr;
  if (!toISO) {
    Fuzz_Setup("date_text_", Seeds);
    Objects_RegisterServices();
    ObjectRuntimeService().JS_InitStandardLibrary();
    // A RangeError with no script to catch it is a caught runtime error here, not the end.
    CatchErrors = true;
    toISO = JS_MakeNativeFunction(JS_Date_ToISOString, 0);
    for (int32_t i = 0; i < GlobalObjectList_Capacity(); ++i) g_library.push_back(GlobalObjectList_Get(i));
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));
  const double parsed = JS_Date_ParseText(text.c_str());

  Value numbers[7];
  int count = 0;
  for (; count < 7 && size_t(count + 1) * sizeof(double) <= size; ++count) {
    double d = 0;
    std::memcpy(&d, data + size_t(count) * sizeof(double), sizeof d);
    numbers[count] = Value::MakeReal(d);
  }
  const double utc = JS_Date_UTCTime(count, numbers);
  for (double t : {parsed, utc, count > 0 ? numbers[0].real : 0.0}) {
    (void)JS_MonthFromTime(t);
    (void)JS_DateFromTime(t);
    Value date = Value::MakeUndefined();
    JS_NewDateObject(&date, t);
    Value iso = Value::MakeUndefined();
    JS_CallFunction(date.obj, &iso, toISO, 0, nullptr);
    JS_Release(&iso);
  }
  JS_ResetExceptions();
  FreeWhatTheInputMade();
  RuntimeError_Reset();
  CatchErrors = true;
  return 0;
}
