// Dates and times of the script: the value model, the time-zone flag, the conversions with their
// year ranges, and the date_* built-ins.
#include "engine/world/date_time.h"

#include <clocale>
#include <cmath>
#include <ctime>

#include "engine/core/function_table.h"
#include "engine/core/math_builtins.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value.h"

namespace {

// Constants ----------------------------------------------------------------------------
constexpr int64_t kSecondsPerDay = 86400;
// The ranges of the forward conversions (t in seconds since 1970-01-01 00:00:00 UTC).
constexpr int64_t kUtcFirst = -43200;             // 1969-12-31 12:00:00 UTC
// The bounds are inclusive. InForwardRange checks t against the UTC pair or the local pair.
// Reading a date (Date_TimeToTm) and building one (UtcFieldsInRange, Date_TmToTime) both go
// through that check.
constexpr int64_t kUtcLast = 32535291599;         // 3001-01-01 20:59:59 UTC
constexpr int64_t kLocalFirst = 0;                // 1970-01-01 00:00:00 UTC
constexpr int64_t kLocalLast = 32535244799;       // 3001-01-01 07:59:59 UTC
// These are inclusive years checked before any conversion. A year inside them can still give a t
// outside the zone's range, so the t check always follows.
constexpr int64_t kFirstYear = 1969;
constexpr int64_t kLastYear = 3001;
// February is listed with 28 days. Date_DaysInMonth gives 29 instead in leap years.
constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr size_t kDateTextBytes = 1024;
// MakeDate raises this message whenever Date_TmToTime refuses the fields, whatever the year was.
constexpr const char* kInvalidDateConversion = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";

// Module state ------------------------------------------------------------------------
bool g_timezoneLocal = true;

// Calendar arithmetic -------------------------------------------------------------------
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 to the proleptic Gregorian date (month 1-12).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // January and February count as months 13 and 14 of the year before, so a leap day falls at the
  // end of the shifted year. For example, month 2 moves the year down by one.
  year -= month <= 2;
  // FloorDiv rather than `/`, because C++ division truncates toward zero and would put year -1 in
  // era 0 instead of era -1.
  const int64_t era = FloorDiv(year, 400);
  // Always 0..399, because era was rounded down.
  const int64_t yearOfEra = year - era * 400;
  // Counts days from the first day of month 3. Month 3 gives (0+2)/5 = 0, month 4 gives (153+2)/5
  // = 31, and month 1 gives (1530+2)/5 = 306.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  // Adds one leap day every fourth year and removes one every hundredth. The four-hundredth-year
  // leap day is carried by the era's 146097 days.
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 146097 is the number of days in 400 Gregorian years. Subtracting 719468 moves day 0 to the
  // date the function's comment names.
  return era * 146097 + dayOfEra - 719468;
}

// Broken-down UTC fields, any of them out of range, to t (no range check).
int64_t UtcFieldsToTime(int64_t year, int64_t month0, int64_t day, int64_t hour, int64_t minute, int64_t second) {
  // Carries whole years out of month0 so it ends in 0..11. For example, month0 13 becomes year+1
  // and month0 1, and month0 -1 becomes year-1 and month0 11.
  year += FloorDiv(month0, 12);
  month0 -= FloorDiv(month0, 12) * 12;
  // Day 0 lands on the last day of the previous month, and day 32 spills into the next one.
  const int64_t days = DaysFromCivil(year, month0 + 1, 1) + day - 1;
  // Hours, minutes and seconds out of range simply add seconds, so hour 25 is one hour into the
  // next day.
  return days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

// Which pair applies depends only on `local`, not on the module flag.
bool InForwardRange(int64_t t, bool local) {
  return local ? (t >= kLocalFirst && t <= kLocalLast) : (t >= kUtcFirst && t <= kUtcLast);
}

// Fields that may be beyond int (the increments add script amounts) to t in UTC.
bool UtcFieldsInRange(int64_t year, int64_t month0, int64_t day, int64_t hour, int64_t minute, int64_t second, int64_t* t) {
  // The year must pass before the other fields are looked at. A year outside the range fails even
  // if another field would pull t back.
  if (year < kFirstYear || year > kLastYear) return false;
  // Beyond these no field can bring t back into range, and the arithmetic stays far from
  // overflowing.
  constexpr int64_t kFieldLimit = int64_t(1) << 40;
  for (int64_t f : {month0, day, hour, minute, second})
    if (f < -kFieldLimit || f > kFieldLimit) return false;
  const int64_t result = UtcFieldsToTime(year, month0, day, hour, minute, second);
  // The UTC range is used even though the fields may have come from a local reading.
  if (!InForwardRange(result, false)) return false;
  *t = result;
  return true;
}

// Seconds since the epoch as std::time reports them, widened to 64 bits.
int64_t CurrentTime() { return static_cast<int64_t>(std::time(nullptr)); }

// Reading a date argument: value to t to calendar record in the active zone.
bool ReadDate(double value, std::tm* out) {
  int64_t t = 0;
  // Fails when the value is NaN or too large, when t falls outside the active zone's range, or
  // when the C library gives no fields.
  return Date_ToTime(value, &t) && Date_TimeToTm(t, g_timezoneLocal, out);
}

// Making a value from calendar fields in the active zone; a failed conversion raises the
// conversion error and the value is made from t = -1 as the C library reports it.
double MakeDate(std::tm tm) {
  // -1 tells mktime to work out daylight saving itself. Left at the 0 from tm{}, it would be told
  // daylight saving is off, and local summer times would move by an hour. The UTC path ignores the
  // field.
  tm.tm_isdst = -1;
  int64_t t = 0;
  if (!Date_TmToTime(&tm, g_timezoneLocal, &t)) {
    RuntimeError("%s", kInvalidDateConversion);
    // The handlers still return a value after the error is raised, namely the value of t = -1.
    t = -1;
  }
  return Date_FromTime(t);
}

// Handlers --------------------------------------------------------------------------------
void F_DateCurrentDateTime(Value& result, CInstance*, CInstance*, int, Value*) {
  // date_current_date and date_current_time are registered with this same handler, so they return
  // the full date and time too.
  result.SetReal(Date_FromTime(CurrentTime()));
}

void F_DateCreateDateTime(Value& result, CInstance*, CInstance*, int, Value* args) {
  // Zero-initialised, so tm_isdst and the other unset fields start at 0. MakeDate then sets
  // tm_isdst.
  std::tm tm{};
  // Fields out of range are passed as they are. mktime normalises them in the local zone, and
  // UtcFieldsToTime does so in UTC.
  tm.tm_year = GetArgInt32(args, 0) - 1900;
  tm.tm_mon = GetArgInt32(args, 1) - 1;
  tm.tm_mday = GetArgInt32(args, 2);
  tm.tm_hour = GetArgInt32(args, 3);
  tm.tm_min = GetArgInt32(args, 4);
  tm.tm_sec = GetArgInt32(args, 5);
  result.SetReal(MakeDate(tm));
}

void F_DateCreateDate(Value& result, CInstance*, CInstance*, int, Value* args) {
  std::tm tm{};
  tm.tm_year = GetArgInt32(args, 0) - 1900;
  tm.tm_mon = GetArgInt32(args, 1) - 1;
  tm.tm_mday = GetArgInt32(args, 2);
  result.SetReal(MakeDate(tm));
}

// A time of day without a date: the day before 1900-01-01 (day 1 of the value scale) at that
// time, worked out in UTC so that date_time_of gives back the time that was asked for. The C
// library refuses a date that early, which would end every call in the conversion error.
void F_DateCreateTime(Value& result, CInstance*, CInstance*, int, Value* args) {
  // Widened to 64 bits before any arithmetic. The result is not range-checked, so hour 30 simply
  // lands 6 hours into the following day.
  const int64_t hour = GetArgInt32(args, 0);
  const int64_t minute = GetArgInt32(args, 1);
  const int64_t second = GetArgInt32(args, 2);
  result.SetReal(Date_FromTime(UtcFieldsToTime(1900, 0, 0, hour, minute, second)));
}

// Second 60 is rejected.
bool ValidTime(int32_t hour, int32_t minute, int32_t second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

void F_DateValidDateTime(Value& result, CInstance*, CInstance*, int, Value* args) {
  const int32_t year = GetArgInt32(args, 0), month = GetArgInt32(args, 1), day = GetArgInt32(args, 2);
  const int32_t hour = GetArgInt32(args, 3), minute = GetArgInt32(args, 4), second = GetArgInt32(args, 5);
  // Date_IsValidDate takes day, month, year, which is the reverse of the script's argument order.
  result.SetReal(Date_IsValidDate(day, month, year) && ValidTime(hour, minute, second) ? 1 : 0);
}

void F_DateValidDate(Value& result, CInstance*, CInstance*, int, Value* args) {
  const int32_t year = GetArgInt32(args, 0), month = GetArgInt32(args, 1), day = GetArgInt32(args, 2);
  result.SetReal(Date_IsValidDate(day, month, year) ? 1 : 0);
}

void F_DateValidTime(Value& result, CInstance*, CInstance*, int, Value* args) {
  result.SetReal(ValidTime(GetArgInt32(args, 0), GetArgInt32(args, 1), GetArgInt32(args, 2)) ? 1 : 0);
}

// The increments work in UTC whatever the flag says.
enum class DateField { Year, Month, Week, Day, Hour, Minute, Second };

template <DateField field>
void F_DateInc(Value& result, CInstance*, CInstance*, int, Value* args) {
  const double date = GetArgReal(args, 0);
  // Kept as int64, so year + amount and 7 * amount cannot overflow even at the int32 extremes.
  const int64_t amount = GetArgInt32(args, 1);
  int64_t t = 0;
  std::tm tm{};
  // The fields are read in UTC whatever g_timezoneLocal says. A failed read returns a raw -1, not
  // a date value.
  if (!Date_ToTime(date, &t) || !Date_TimeToTm(t, false, &tm)) {
    result.SetReal(-1);
    return;
  }
  // The month stays 0-based, as UtcFieldsToTime expects. Example: month0 0, day 31, plus one month
  // gives month0 1, day 31, which in a 28-day February lands on day 3 of the next month.
  int64_t year = int64_t(tm.tm_year) + 1900, month = tm.tm_mon, day = tm.tm_mday;
  int64_t hour = tm.tm_hour, minute = tm.tm_min, second = tm.tm_sec;
  switch (field) {
    case DateField::Year: year += amount; break;
    case DateField::Month: month += amount; break;
    case DateField::Week: day += 7 * amount; break;
    case DateField::Day: day += amount; break;
    case DateField::Hour: hour += amount; break;
    case DateField::Minute: minute += amount; break;
    case DateField::Second: second += amount; break;
  }
  int64_t back = -1;
  if (!UtcFieldsInRange(year, month, day, hour, minute, second, &back)) back = -1;
  result.SetReal(Date_FromTime(back));
}

enum class DatePart { Year, Month, Week, Day, Hour, Minute, Second, Weekday };

template <DatePart part>
void F_DateGet(Value& result, CInstance*, CInstance*, int, Value* args) {
  std::tm tm{};
  // The date is read in the active zone. A failed read returns -1.
  if (!ReadDate(GetArgReal(args, 0), &tm)) {
    result.SetReal(-1);
    return;
  }
  int32_t v = 0;
  switch (part) {
    case DatePart::Year: v = tm.tm_year + 1900; break;
    case DatePart::Month: v = tm.tm_mon + 1; break;
    // Weeks start at 0, so days of the year 0 to 6 give week 0 and day 7 gives week 1.
    case DatePart::Week: v = tm.tm_yday / 7; break;
    case DatePart::Day: v = tm.tm_mday; break;
    case DatePart::Hour: v = tm.tm_hour; break;
    case DatePart::Minute: v = tm.tm_min; break;
    case DatePart::Second: v = tm.tm_sec; break;
    // The C library's numbering, with 0 for Sunday.
    case DatePart::Weekday: v = tm.tm_wday; break;
  }
  result.SetReal(v);
}

// The day-of-year reading counts January 1 as day 1, the others count from 0.
void F_DateGetDayOfYear(Value& result, CInstance*, CInstance*, int, Value* args) {
  std::tm tm{};
  if (!ReadDate(GetArgReal(args, 0), &tm)) {
    // A failed read returns 0 here, where the F_DateGet readings return -1.
    result.SetReal(0);
    return;
  }
  // Passing tm_mday + 1 adds one whole day before the integer division. For example, the first day
  // of the year at 12:00 gives (86400 + 43200) / 86400 = 1.
  result.SetReal(Date_SecondsIntoYear(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday + 1, tm.tm_hour, tm.tm_min, tm.tm_sec) /
                 86400);
}

// Integer division that counts from 0. For example, 05:30 on the first day of the year gives 19800
// / 3600 = 5 for the hour of year.
template <int32_t divisor>
void F_DateGetOfYear(Value& result, CInstance*, CInstance*, int, Value* args) {
  std::tm tm{};
  if (!ReadDate(GetArgReal(args, 0), &tm)) {
    result.SetReal(0);
    return;
  }
  result.SetReal(Date_SecondsIntoYear(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec) /
                 divisor);
}

// Spans: the distance in days times the unit's factor (no rounding).
template <int unit>
void F_DateSpan(Value& result, CInstance*, CInstance*, int, Value* args) {
  // Indexed by `unit`, which follows the registration order from years (0) to seconds (6).
  static constexpr double kFactors[] = {0.0027378507871321013, 0.03285420944558522, 1.0 / 7.0, 1.0, 24.0, 1440.0, 86400.0};
  // fabs makes the span the same whichever date comes first.
  const double distance = std::fabs(GetArgReal(args, 0) - GetArgReal(args, 1));
  // Weeks divide, as a product with 1/7 would differ in the last bit.
  result.SetReal(unit == 2 ? distance / 7.0 : distance * kFactors[unit]);
}

// A NaN operand is neither equal nor greater, so it compares as -1.
double CompareReals(double a, double b) {
  if (a == b) return 0;
  return a > b ? 1 : -1;
}

void F_DateCompareDateTime(Value& result, CInstance*, CInstance*, int, Value* args) {
  result.SetReal(CompareReals(GetArgReal(args, 0), GetArgReal(args, 1)));
}

void F_DateCompareDate(Value& result, CInstance*, CInstance*, int, Value* args) {
  // Only the whole parts that GetArgInt32 gives are compared, so two times on the same day compare
  // as 0.
  result.SetReal(CompareReals(GetArgInt32(args, 0), GetArgInt32(args, 1)));
}

double Fraction(double v) {
  double whole = 0;
  // modf keeps the sign, so -1.25 gives -0.25.
  return std::modf(v, &whole);
}

void F_DateCompareTime(Value& result, CInstance*, CInstance*, int, Value* args) {
  result.SetReal(CompareReals(Fraction(GetArgReal(args, 0)), Fraction(GetArgReal(args, 1))));
}

void F_DateDateOf(Value& result, CInstance*, CInstance*, int, Value* args) { result.SetReal(GetArgInt32(args, 0)); }

void F_DateTimeOf(Value& result, CInstance*, CInstance*, int, Value* args) {
  result.SetReal(Fraction(GetArgReal(args, 0)));
}

// The text forms follow the user's locale for the moment of formatting only; the program
// otherwise runs in the "C" locale, whose number formatting the rest of the engine relies on.
template <char conversion>
void F_DateString(Value& result, CInstance*, CInstance*, int, Value* args) {
  std::tm tm{};
  if (!ReadDate(GetArgReal(args, 0), &tm)) {
    Value_SetString(&result, "invalid time");
    return;
  }
  // Built from the template argument: 'c' for date and time, 'x' for date, 'X' for time.
  static constexpr char kFormat[] = {'%', conversion, '\0'};
  char text[kDateTextBytes];
  // The empty name selects the locale that the environment sets.
  std::setlocale(LC_ALL, "");
  const size_t n = std::strftime(text, sizeof text, kFormat, &tm);
  std::setlocale(LC_ALL, "C");
  // strftime returns 0 when the text does not fit and leaves the buffer's contents unspecified.
  // Writing at n then gives an empty string. On success the byte is already the terminator.
  text[n] = '\0';
  Value_SetString(&result, text);
}

void F_DateDaysInMonth(Value& result, CInstance*, CInstance*, int, Value* args) {
  std::tm tm{};
  // A failed read gives 0 days.
  result.SetReal(ReadDate(GetArgReal(args, 0), &tm) ? Date_DaysInMonth(tm.tm_year + 1900, tm.tm_mon + 1) : 0);
}

void F_DateDaysInYear(Value& result, CInstance*, CInstance*, int, Value* args) {
  std::tm tm{};
  // A failed read short-circuits to 365.
  result.SetReal(ReadDate(GetArgReal(args, 0), &tm) && Date_IsLeapYear(tm.tm_year + 1900) ? 366 : 365);
}

void F_DateLeapYear(Value& result, CInstance*, CInstance*, int, Value* args) {
  std::tm tm{};
  result.SetReal(ReadDate(GetArgReal(args, 0), &tm) && Date_IsLeapYear(tm.tm_year + 1900) ? 1 : 0);
}

void F_DateIsToday(Value& result, CInstance*, CInstance*, int, Value* args) {
  std::tm date{}, now{};
  // The month check is redundant next to the day of year, but both readings use the active zone.
  const bool same = ReadDate(GetArgReal(args, 0), &date) && Date_CurrentTm(&now) && date.tm_year == now.tm_year &&
                    date.tm_mon == now.tm_mon && date.tm_yday == now.tm_yday;
  result.SetReal(same ? 1 : 0);
}

void F_DateSetTimezone(Value& result, CInstance*, CInstance*, int, Value* args) {
  // Any non-zero argument selects UTC.
  g_timezoneLocal = GetArgInt32(args, 0) == 0;
  result.SetReal(0);
}

void F_DateGetTimezone(Value& result, CInstance*, CInstance*, int, Value*) { result.SetReal(g_timezoneLocal ? 0 : 1); }

// Each entry gives the script name, the handler and the argument count. Date_RegisterFunctions
// installs all of them at once.
constexpr BuiltinRegistration kDateBuiltins[] = {
    {"date_current_datetime", F_DateCurrentDateTime, 0, false},
    {"date_current_date", F_DateCurrentDateTime, 0, false},
    {"date_current_time", F_DateCurrentDateTime, 0, false},
    {"date_create_datetime", F_DateCreateDateTime, 6, false},
    {"date_create_date", F_DateCreateDate, 3, false},
    {"date_create_time", F_DateCreateTime, 3, false},
    {"date_valid_datetime", F_DateValidDateTime, 6, false},
    {"date_valid_date", F_DateValidDate, 3, false},
    {"date_valid_time", F_DateValidTime, 3, false},
    {"date_inc_year", F_DateInc<DateField::Year>, 2, false},
    {"date_inc_month", F_DateInc<DateField::Month>, 2, false},
    {"date_inc_week", F_DateInc<DateField::Week>, 2, false},
    {"date_inc_day", F_DateInc<DateField::Day>, 2, false},
    {"date_inc_hour", F_DateInc<DateField::Hour>, 2, false},
    {"date_inc_minute", F_DateInc<DateField::Minute>, 2, false},
    {"date_inc_second", F_DateInc<DateField::Second>, 2, false},
    {"date_get_year", F_DateGet<DatePart::Year>, 1, false},
    {"date_get_month", F_DateGet<DatePart::Month>, 1, false},
    {"date_get_week", F_DateGet<DatePart::Week>, 1, false},
    {"date_get_day", F_DateGet<DatePart::Day>, 1, false},
    {"date_get_hour", F_DateGet<DatePart::Hour>, 1, false},
    {"date_get_minute", F_DateGet<DatePart::Minute>, 1, false},
    {"date_get_second", F_DateGet<DatePart::Second>, 1, false},
    {"date_get_weekday", F_DateGet<DatePart::Weekday>, 1, false},
    {"date_get_day_of_year", F_DateGetDayOfYear, 1, false},
    {"date_get_hour_of_year", F_DateGetOfYear<3600>, 1, false},
    {"date_get_minute_of_year", F_DateGetOfYear<60>, 1, false},
    {"date_get_second_of_year", F_DateGetOfYear<1>, 1, false},
    {"date_year_span", F_DateSpan<0>, 2, false},
    {"date_month_span", F_DateSpan<1>, 2, false},
    {"date_week_span", F_DateSpan<2>, 2, false},
    {"date_day_span", F_DateSpan<3>, 2, false},
    {"date_hour_span", F_DateSpan<4>, 2, false},
    {"date_minute_span", F_DateSpan<5>, 2, false},
    {"date_second_span", F_DateSpan<6>, 2, false},
    {"date_compare_datetime", F_DateCompareDateTime, 2, false},
    {"date_compare_date", F_DateCompareDate, 2, false},
    {"date_compare_time", F_DateCompareTime, 2, false},
    {"date_date_of", F_DateDateOf, 1, false},
    {"date_time_of", F_DateTimeOf, 1, false},
    {"date_datetime_string", F_DateString<'c'>, 1, false},
    {"date_date_string", F_DateString<'x'>, 1, false},
    {"date_time_string", F_DateString<'X'>, 1, false},
    {"date_days_in_month", F_DateDaysInMonth, 1, false},
    {"date_days_in_year", F_DateDaysInYear, 1, false},
    {"date_leap_year", F_DateLeapYear, 1, false},
    {"date_is_today", F_DateIsToday, 1, false},
    {"date_set_timezone", F_DateSetTimezone, 1, false},
    {"date_get_timezone", F_DateGetTimezone, 0, false},
};

}  // namespace

bool Date_TimezoneIsLocal() { return g_timezoneLocal; }
void Date_SetTimezoneLocal(bool local) { g_timezoneLocal = local; }
// Puts the flag back to local, the value it starts with.
void Date_Reset() { g_timezoneLocal = true; }

// The 0.5 puts the value in the middle of its second, so Date_ToTime's floor recovers t despite
// rounding. For example, t = 100 gives 100.5 seconds and floors back to 100.
double Date_FromTime(int64_t t) { return (static_cast<double>(t) + 0.5) / kSecondsPerDay + kDateUnixEpochDay; }

bool Date_ToTime(double value, int64_t* t) {
  const double days = value - kDateUnixEpochDay;
  // 0.0001 days is 8.64 seconds, so any value that close to the epoch day reads as t = 0. That
  // includes Date_FromTime(-1).
  if (std::fabs(days) <= 0.0001) {
    *t = 0;
    return true;
  }
  // Rounded down rather than toward zero: the half second a value carries must land inside its
  // own second before 1970 too.
  const double seconds = std::floor(days * kSecondsPerDay);
  // NaN fails both comparisons; 2^63 itself does not fit.
  if (!(seconds >= -9223372036854775808.0 && seconds < 9223372036854775808.0)) return false;
  *t = static_cast<int64_t>(seconds);
  return true;
}

bool Date_TimeToTm(int64_t t, bool local, std::tm* out) {
  // Checked first, so the C library never sees a t outside the zone's range.
  if (!InForwardRange(t, local)) return false;
  const std::time_t time = static_cast<std::time_t>(t);
  // The POSIX reentrant forms fill the caller's record and return null on failure.
  return (local ? localtime_r(&time, out) : gmtime_r(&time, out)) != nullptr;
}

bool Date_TmToTime(std::tm* tm, bool local, int64_t* t) {
  const int64_t year = int64_t(tm->tm_year) + 1900;
  // Checks the year before normalisation, so tm_mon 24 can still push the fields past it. The t
  // checks below catch that case.
  if (year < kFirstYear || year > kLastYear) return false;
  int64_t result = 0;
  if (local) {
    std::tm copy = *tm;
    // mktime normalises a copy. Its failure value of -1 lies below kLocalFirst and is refused by
    // the range check.
    result = static_cast<int64_t>(std::mktime(&copy));
    // On failure the caller's record is left as it was.
    if (!InForwardRange(result, true)) return false;
    *tm = copy;
  } else {
    if (!UtcFieldsInRange(year, tm->tm_mon, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec, &result)) return false;
    const std::time_t time = static_cast<std::time_t>(result);
    // Rewrites the caller's record with the normalised fields, for example month0 12 becomes
    // month0 0 of the next year.
    gmtime_r(&time, tm);
  }
  *t = result;
  return true;
}

bool Date_CurrentTm(std::tm* out) { return Date_TimeToTm(CurrentTime(), g_timezoneLocal, out); }

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool Date_IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t Date_DaysInMonth(int32_t year, int32_t month) {
  // Months outside 1..12 give 0, so Date_IsValidDate then rejects every day.
  if (month < 1 || month > 12) return 0;
  return month == 2 && Date_IsLeapYear(year) ? 29 : kMonthDays[month - 1];
}

bool Date_IsValidDate(int32_t day, int32_t month, int32_t year) {
  // Rejects years before 1970 and has no upper bound.
  if (year < 1970 || month < 1 || month > 12) return false;
  return day >= 1 && day <= Date_DaysInMonth(year, month);
}

int32_t Date_SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  // Negative years give 0.
  if (year < 0) return 0;
  int64_t days = int64_t(day) - 1;
  // Adds the lengths of the months before `month`, never more than twelve of them, so month 14
  // counts as a full year of months.
  for (int32_t m = 1; m < month && m <= 12; ++m) days += Date_DaysInMonth(year, m);
  const int64_t seconds = second + 60 * (minute + 60 * (hour + 24 * days));
  // The narrowing is lossless within a year, since a whole year of seconds is about 31.6 million.
  return static_cast<int32_t>(seconds);
}

void Date_RegisterFunctions() { Builtins_AddAll(kDateBuiltins); }
