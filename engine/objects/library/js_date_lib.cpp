// The Date constructor and prototype.
#include "engine/objects/library/js_date_lib.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/variable_list.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_date.h"
#include "engine/objects/library/js_library.h"
#include "engine/objects/library/js_wrapper_lib.h"
#include "engine/objects/library/js_natives.h"

namespace {

// The prototype's functions in their order; all but "toISOString" are names only.
constexpr const char* kDatePrototypeFunctions[] = {
    "toString", "toDateString", "toTimeString", "toLocaleString", "toLocaleDateString", "toLocaleTimeString",
    "valueOf", "getTime", "getFullYear", "getUTCFullYear", "getMonth", "getUTCMonth", "getDate", "getUTCDate",
    "getDay", "getUTCDay", "getHours", "getUTCHours", "getMinutes", "getUTCMinutes", "getSeconds",
    "getUTCSeconds", "getMilliseconds", "getUTCMilliseconds", "getTimezoneOffset", "setTime", "setMilliseconds",
    "setUTCMilliseconds", "setSeconds", "setUTCSeconds", "setMinutes", "setUTCMinutes", "setHours", "setUTCHours",
    "setDate", "setUTCDate", "setMonth", "setUTCMonth", "setFullYear", "setUTCFullYear", "toUTCString",
    "toISOString", "toJSON"};

// A field of a time value as the text shows it. Within the time values' range every field fits
// 32 bits; the clamp keeps the conversion defined for any double.
int32_t Field(double d) {
  if (!(d > -2147483648.0)) return INT32_MIN;
  if (d >= 2147483647.0) return INT32_MAX;
  return int32_t(d);
}

}  // namespace

void JS_LinkConstructor(QXObjectBase* constructor, QXObjectBase* prototype, const char* globalName) {
  const Value c = JS_ObjectValue(constructor);
  JS_AddValue(prototype, "constructor", &c, 0);
  JS_SetPrototypeSlot(constructor, prototype);
  JS_AddGlobalConstructor(globalName, constructor);
}

void JS_SetupDate() {
  Value made = Value::MakeUndefined();
  QXObjectBase* prototype = JS_NewClassObject(&made, "Date", JS_ObjectPrototype());
  for (const char* name : kDatePrototypeFunctions) {
    const bool implemented = std::strcmp(name, "toISOString") == 0;
    JS_AddNative(prototype, name, implemented ? JS_Date_ToISOString : JS_UnimplementedFunction, 0, 6);
  }
  JS_DatePrototype() = prototype;

  QXObjectBase* constructor = JS_MakeNativeFunction(JS_Date_Call, 7);
  const Value construct = Value::MakePointer(reinterpret_cast<void*>(&JS_Date_Construct));
  JS_SetOwn(constructor, "[[Construct]]", &construct, 0);
  JS_AddNative(constructor, "now", JS_Date_Now, 0, 0);
  JS_AddNative(constructor, "UTC", JS_Date_UTC, 7, 0);
  JS_AddNative(constructor, "parse", JS_Date_Parse, 0, 0);
  JS_LinkConstructor(constructor, prototype, "Date");
}

void JS_Date_ToISOString(Value& result, CInstance*, CInstance*, int, Value*) {
  QXObjectBase* self = JS_CurrentThis();
  RVariable* entry = self ? JS_FindOwnEntry(self, "[[PrimitiveValue]]") : nullptr;
  double t = std::nan("");
  if (entry) {
    Value n = Value::MakeReal(0);
    if (JS_ToNumber(&n, &entry->value) == 0 && n.Is(ValueKind::Real)) t = n.real;
  }
  // Any object with a primitive value gets here, a Number object's too: a time no Date can hold
  // (NaN, infinite, past 8.64e15) has no text.
  if (std::isnan(JS_TimeClip(t))) {
    JS_ThrowRangeError("NoMessage");
    return;
  }
  // Remainders keep the dividend's sign: the time fields of a time before 1970 are negative.
  const int32_t year = Field(JS_YearFromTime(t));
  const int32_t month = Field(JS_MonthFromTime(t) + 1);
  const int32_t day = Field(JS_DateFromTime(t));
  const int32_t hours = Field(std::fmod(std::floor(t / 3600000.0), 24));
  const int32_t minutes = Field(std::fmod(std::floor(t / 60000.0), 60));
  const int32_t seconds = Field(std::fmod(std::floor(t / 1000.0), 60));
  const int32_t ms = Field(std::fmod(t, 1000));
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, day, hours, minutes, seconds, ms);
  Value_SetString(&result, text);
}
