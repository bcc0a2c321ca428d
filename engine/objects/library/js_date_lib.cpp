// The Date constructor and prototype.
#include "engine/objects/library/js_date_lib.h"

#include <cmath>
#include <cstdio>

#include "engine/core/variable_list.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_date.h"

namespace {

QXObjectBase* g_datePrototype = nullptr;

// A field of a time value as the text shows it. Within the time values' range every field fits
// 32 bits; the clamp keeps the conversion defined for any double.
int32_t Field(double d) {
  if (!(d > -2147483648.0)) return INT32_MIN;
  if (d >= 2147483647.0) return INT32_MAX;
  return int32_t(d);
}

}  // namespace

QXObjectBase* JS_DatePrototype() { return g_datePrototype; }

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
