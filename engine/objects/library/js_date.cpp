// Time values in UTC and the Date constructor's bodies.
#include "engine/objects/library/js_date.h"

#include <cmath>
#include <ctime>
#include <limits>

#include "engine/core/function_table.h"
#include "engine/core/utf8.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_date_lib.h"
#include "engine/objects/library/js_library.h"
#include "engine/objects/library/js_wrapper_lib.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
// The mean Gregorian year, for the first guess of a time's year.
constexpr double kMsPerMeanYear = kJSMsPerDay * 365.2425;

// Days before each month of a common year.
constexpr int32_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool Finite(double d) { return std::isfinite(d); }

double Day(double t) { return std::floor(t / kJSMsPerDay); }

// 1 in a leap year, else 0.
int32_t LeapOf(double year) { return JS_DaysInYear(year) == 366 ? 1 : 0; }

// The day within its year and whether that year is a leap year.
double DayWithinYear(double t, int32_t* leap) {
  const double year = JS_YearFromTime(t);
  *leap = LeapOf(year);
  return Day(t) - JS_DayFromYear(year);
}

}  // namespace

int32_t JS_DaysInYear(double y) {
  if (std::fmod(y, 4) != 0) return 365;
  if (std::fmod(y, 100) == 0 && std::fmod(y, 400) != 0) return 365;
  return 366;
}

double JS_DayFromYear(double y) {
  return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

double JS_TimeFromYear(double y) { return kJSMsPerDay * JS_DayFromYear(std::floor(y)); }

double JS_YearFromTime(double t) {
  // A search year by year from 1970 would take ages for large times and never end for an
  // infinite one: guess from the mean year, then correct. Within the time values' range the
  // guess is off by at most one; the corrections are bounded for times far past it, where a
  // year and the next are the same double.
  if (!Finite(t)) return kNaN;
  double y = std::floor(t / kMsPerMeanYear) + 1970;
  for (int i = 0; i < 4 && JS_TimeFromYear(y) > t; ++i) y -= 1;
  for (int i = 0; i < 4 && JS_TimeFromYear(y + 1) <= t; ++i) y += 1;
  return y;
}

double JS_MonthFromTime(double t) {
  if (!Finite(t)) return kNaN;
  int32_t leap = 0;
  const double d = DayWithinYear(t, &leap);
  if (d < 0) return -1;
  if (d < 31) return 0;
  for (int m = 2; m <= 12; ++m) {
    const double end = (m == 12 ? 365 : kDaysBeforeMonth[m]) + leap;
    if (d < end) return m - 1;
  }
  return -1;
}

double JS_DateFromTime(double t) {
  if (!Finite(t)) return kNaN;
  int32_t leap = 0;
  const double d = DayWithinYear(t, &leap);
  const double m = JS_MonthFromTime(t);
  if (m == 0) return d + 1;
  if (m == 1) return d - 30;
  // Every later month (and a day outside the year) counts from the day before it began.
  const int32_t month = (m >= 2 && m <= 11) ? int32_t(m) : 11;
  return d - (kDaysBeforeMonth[month] - 1) - leap;
}

double JS_MakeTime(double hour, double minute, double second, double ms) {
  if (!Finite(hour) || !Finite(minute) || !Finite(second) || !Finite(ms)) return kNaN;
  return std::floor(hour) * kMsPerHour + std::floor(minute) * kMsPerMinute + std::floor(second) * kMsPerSecond +
         std::floor(ms);
}

double JS_MakeDay(double year, double month, double date) {
  if (!Finite(year) || !Finite(month) || !Finite(date)) return kNaN;
  const double y = std::floor(year), m = std::floor(month), dt = std::floor(date);
  const double ym = y + std::floor(m / 12);
  double mn = std::fmod(m, 12);
  if (mn < 0) mn += 12;
  const int32_t month0 = int32_t(mn);
  const int32_t leapDay = (month0 >= 2 && JS_DaysInYear(ym) == 366) ? 1 : 0;
  return JS_DayFromYear(ym) + kDaysBeforeMonth[month0] + leapDay + dt - 1;
}

double JS_MakeDate(double day, double time) {
  if (!Finite(day) || !Finite(time)) return kNaN;
  return day * kJSMsPerDay + time;
}

double JS_TimeClip(double t) {
  if (!Finite(t) || std::fabs(t) > kJSMaxTimeValue) return kNaN;
  return std::floor(t);
}

namespace {

// Reads the date text's fields in order; each field counts once all its characters are read.
class DateTextReader {
 public:
  explicit DateTextReader(const char* text) : at_(text) { Next(); }

  // A run of count decimal digits as a number.
  bool Digits(int count, double* out) {
    const char* saved = at_;
    const uint16_t savedChar = c_;
    double v = 0;
    for (int i = 0; i < count; ++i) {
      if (c_ < '0' || c_ > '9') {
        at_ = saved;
        c_ = savedChar;
        return false;
      }
      v = v * 10 + (c_ - '0');
      Next();
    }
    *out = v;
    return true;
  }
  bool Char(uint16_t expected) {
    if (c_ != expected) return false;
    Next();
    return true;
  }

 private:
  void Next() { c_ = *at_ ? Utf8_DecodeChar(at_) : 0; }
  const char* at_;
  uint16_t c_ = 0;
};

}  // namespace

double JS_Date_ParseText(const char* text) {
  if (!text) return 0;
  DateTextReader r(text);
  double year = 1970, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0, ms = 0;
  double sign = 0, offsetHours = 0, offsetMinutes = 0;
  // A text that is no date at all gives 0, not NaN: scripts have always seen 0 for it.
  if (!r.Digits(4, &year)) return 0;
  // Each step needs the ones before it: the first that does not fit ends the reading.
  [&] {
    if (!r.Char('-') || !r.Digits(2, &month)) return;
    if (!r.Char('-') || !r.Digits(2, &day)) return;
    if (!r.Char('T') || !r.Digits(2, &hours)) return;
    if (!r.Char(':') || !r.Digits(2, &minutes)) return;
    if (!r.Char(':') || !r.Digits(2, &seconds)) return;
    if (!r.Char('.') || !r.Digits(3, &ms)) return;
    if (r.Char('+')) {
      sign = 1;
    } else if (r.Char('-')) {
      sign = -1;
    } else {
      return;
    }
    if (!r.Digits(2, &offsetHours)) return;
    if (!r.Char(':')) return;
    r.Digits(2, &offsetMinutes);
  }();
  const double t = JS_MakeDate(JS_MakeDay(year, month - 1, day), JS_MakeTime(hours, minutes, seconds, ms));
  return t - sign * JS_MakeTime(offsetHours, offsetMinutes, 0, 0);
}

double JS_Date_NowTime() { return double(std::time(nullptr)) * 1000.0; }

double JS_Date_UTCTime(int argc, Value* args) {
  // year, month, date, hours, minutes, seconds, ms and their defaults
  double f[7] = {0, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < 7 && i < argc; ++i) f[i] = GetArgReal(args, i);
  const double yi = std::trunc(f[0]);
  if (!std::isnan(f[0]) && yi >= 0 && yi <= 99) f[0] = 1900 + yi;
  return JS_TimeClip(JS_MakeDate(JS_MakeDay(f[0], f[1], f[2]), JS_MakeTime(f[3], f[4], f[5], f[6])));
}

void JS_NewDateObject(Value* result, double time) {
  QXObjectBase* o = JS_NewClassObject(result, "Date", JS_DatePrototype());
  const Value primitive = Value::MakeReal(time);
  JS_SetOwn(o, "[[PrimitiveValue]]", &primitive, 0);
}

void JS_Date_Parse(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result = Value::MakeReal(JS_Date_ParseText(argc >= 1 ? GetArgString(args, 0) : nullptr));
}

void JS_Date_Now(Value& result, CInstance*, CInstance*, int, Value*) { result = Value::MakeReal(JS_Date_NowTime()); }

void JS_Date_UTC(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  const double t = JS_Date_UTCTime(argc, args);
  // An argument's valueOf may have thrown: the exception travels on, nothing is made.
  if (JS_ExceptionUnwinding()) return;
  result = Value::MakeReal(t);
}

void JS_Date_Construct(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  double t = 0;
  if (argc == 0) {
    t = JS_Date_NowTime();
  } else if (argc == 1) {
    // Clipped as every time value a Date holds is: nothing past 8.64e15 either way.
    t = JS_TimeClip(args[0].Is(ValueKind::String) ? JS_Date_ParseText(GetArgString(args, 0)) : GetArgReal(args, 0));
  } else {
    t = JS_Date_UTCTime(argc, args);
  }
  if (JS_ExceptionUnwinding()) return;
  JS_NewDateObject(&result, t);
}

void JS_Date_Call(Value& result, CInstance* self, CInstance* other, int argc, Value* args) {
  Value date = Value::MakeUndefined();
  JS_Date_Construct(date, self, other, argc, args);
  if (!date.Is(ValueKind::Object)) return;
  Value text = Value::MakeUndefined();
  if (JS_ToString(&text, &date) == 0) {
    result = text;
  } else {
    JS_Release(&text);
  }
  JS_Release(&date);
}
