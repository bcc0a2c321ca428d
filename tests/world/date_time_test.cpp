// The date_* built-ins: values made and read back against a table worked out independently (the
// expected values come from Python's datetime), the year ranges, the time-zone flag, the
// normalising increments and the failure defaults.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value.h"
#include "engine/world/date_time.h"

namespace {

// The fixture rebuilds the function table and the date state before every test and saves TZ, so
// that a test that switches zone through UseZone cannot leak its zone into later tests.
class DateTimeTest : public ::testing::Test {
 protected:
  // Function_Free empties the table before Date_RegisterFunctions fills it, so Function_Find in
  // Call sees exactly the date built-ins; Date_Reset also puts the time-zone flag back to local.
  void SetUp() override {
    Function_Free();
    Date_RegisterFunctions();
    Date_Reset();
    RuntimeError_Reset();
    CatchErrors = true;  // the conversion error is recorded, not shown
    // Both the value and the presence of TZ are kept, because an unset TZ and an empty TZ differ
    // to the C library; TearDown unsets it when it was absent instead of setting it to an empty
    // value.
    const char* tz = std::getenv("TZ");
    savedTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
  }
  void TearDown() override {
    // tzset after restoring makes the C library read TZ again; without it, local-time conversions
    // would keep the test's zone.
    if (hadTz_) setenv("TZ", savedTz_.c_str(), 1); else unsetenv("TZ");
    tzset();
    RuntimeError_Reset();
    Function_Free();
    Date_Reset();
  }
  // tzset is needed for the new TZ to take effect in the C library's local-time conversions that
  // the date built-ins use.
  static void UseZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

  // The arguments are taken by value so the pointers handed to Function_CallByIndex point into
  // this call's own vector; self and other are passed as null.
  static Value Call(const char* name, std::vector<Value> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    std::vector<Value*> pointers;
    for (Value& v : args) pointers.push_back(&v);
    Value result = Value::MakeUndefined();
    Function_CallByIndex(nullptr, nullptr, result, int(pointers.size()), id, pointers.data());
    return result;
  }
  // Each number becomes a real Value; a result that is not a real fails the expectation but its
  // real field is still returned.
  static double Real(const char* name, std::vector<double> numbers) {
    std::vector<Value> args;
    for (double n : numbers) args.push_back(Value::MakeReal(n));
    Value result = Call(name, args);
    EXPECT_TRUE(result.Is(ValueKind::Real)) << name;
    return result.real;
  }
  // The text is copied into a std::string before Value_Free releases the result; a null text gives
  // an empty string.
  static std::string Text(const char* name, double date) {
    Value result = Call(name, {Value::MakeReal(date)});
    EXPECT_TRUE(result.Is(ValueKind::String)) << name;
    std::string text = Value_GetStringText(&result) ? Value_GetStringText(&result) : "";
    Value_Free(&result);
    return text;
  }

 private:
  std::string savedTz_;
  bool hadTz_ = false;
};

// One row per moment: the fields passed to date_create_datetime and what each reader must give
// back.
struct CalendarCase {
  int year, month, day, hour, minute, second;
  // For 1970-01-01 00:00:00, t = 0, so value = 0.5 / 86400 + 25569 = 25569.000005787..., the first
  // row.
  double value;  // (t + 0.5) / 86400 + 25569 for the moment in UTC
  int weekday;   // 0 = Sunday
  int dayOfYear; // 1-based
};

// Worked out with Python's datetime in UTC.
constexpr CalendarCase kCalendar[] = {
    {1970, 1, 1, 0, 0, 0, 25569.000005787038, 4, 1},
    {1999, 12, 31, 23, 59, 59, 36525.999994212965, 5, 365},
    {2000, 2, 29, 12, 30, 15, 36585.521012731479, 2, 60},
    {2016, 2, 29, 0, 0, 0, 42429.000005787035, 1, 60},
    {2038, 1, 19, 3, 14, 8, 50424.134820601852, 2, 19},
    {2100, 3, 1, 6, 7, 8, 73110.254959490732, 1, 60},
    {3000, 12, 31, 23, 59, 59, 402133.99999421294, 3, 365},
    {1970, 1, 7, 0, 0, 0, 25575.000005787038, 3, 7},
    {1970, 1, 8, 0, 0, 0, 25576.000005787038, 4, 8},
    {2024, 7, 4, 5, 30, 0, 45477.229172453706, 4, 186},
};

// With the flag set to UTC, each row is made, compared with its value and read back field by
// field. The year-based counts are derived from dayOfYear: for 2000-02-29 12:30:15, 59 * 86400 +
// 45015 = 5142615 seconds, minute 85710, hour 1428.
TEST_F(DateTimeTest, UtcValuesMatchTheReferenceCalendarBothWays) {
  Real("date_set_timezone", {1});
  ASSERT_EQ(Real("date_get_timezone", {}), 1);
  for (const CalendarCase& c : kCalendar) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    const double v = Real("date_create_datetime", {double(c.year), double(c.month), double(c.day), double(c.hour),
                                                    double(c.minute), double(c.second)});
    EXPECT_DOUBLE_EQ(v, c.value);
    EXPECT_EQ(Real("date_get_year", {v}), c.year);
    EXPECT_EQ(Real("date_get_month", {v}), c.month);
    EXPECT_EQ(Real("date_get_day", {v}), c.day);
    EXPECT_EQ(Real("date_get_hour", {v}), c.hour);
    EXPECT_EQ(Real("date_get_minute", {v}), c.minute);
    EXPECT_EQ(Real("date_get_second", {v}), c.second);
    EXPECT_EQ(Real("date_get_weekday", {v}), c.weekday);
    EXPECT_EQ(Real("date_get_day_of_year", {v}), c.dayOfYear);
    // Integer division makes day 7 week 0 and day 8 week 1, the edge the 1970-01-07 and 1970-01-08
    // rows cover.
    EXPECT_EQ(Real("date_get_week", {v}), (c.dayOfYear - 1) / 7);
    const double secondOfYear = (c.dayOfYear - 1) * 86400.0 + c.hour * 3600 + c.minute * 60 + c.second;
    EXPECT_EQ(Real("date_get_second_of_year", {v}), secondOfYear);
    EXPECT_EQ(Real("date_get_minute_of_year", {v}), std::floor(secondOfYear / 60));
    EXPECT_EQ(Real("date_get_hour_of_year", {v}), std::floor(secondOfYear / 3600));
    // Gregorian rule: 2000 is a leap year and 2100 is not, so those rows expect 366 and 365 days.
    const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
    EXPECT_EQ(Real("date_leap_year", {v}), leap ? 1 : 0);
    EXPECT_EQ(Real("date_days_in_year", {v}), leap ? 366 : 365);
  }
  EXPECT_EQ(RuntimeError_CaughtCount(), 0);
}

// The zone is five hours behind UTC with a daylight-saving rule, so values made here are local
// times stored as their UTC moment.
TEST_F(DateTimeTest, LocalTimeFollowsTheZoneAndItsDaylightSaving) {
  UseZone("EST5EDT,M3.2.0,M11.1.0");
  // Zero means local; it is what Date_Reset leaves.
  ASSERT_EQ(Real("date_get_timezone", {}), 0);  // local is the start value
  struct LocalCase {
    int year, month, day, hour, minute;
    double value;  // from Python's time.mktime under the same zone
  };
  const LocalCase cases[] = {
      {2021, 7, 1, 12, 0, 44378.666672453706},  // daylight saving
      {2021, 1, 15, 8, 30, 44211.562505787035},
      {2021, 3, 14, 3, 30, 44269.312505787035},  // first hour of daylight saving
      {1970, 1, 1, 0, 0, 25569.208339120371},
  };
  // Each local time must give the same hour and day back when read in local. For example,
  // 1970-01-01 00:00 local is 05:00 UTC, so the value is 25569 + 18000.5 / 86400 = 25569.2083391.
  for (const LocalCase& c : cases) {
    SCOPED_TRACE(c.value);
    const double v =
        Real("date_create_datetime", {double(c.year), double(c.month), double(c.day), double(c.hour), double(c.minute), 0});
    EXPECT_DOUBLE_EQ(v, c.value);
    EXPECT_EQ(Real("date_get_hour", {v}), c.hour);
    EXPECT_EQ(Real("date_get_day", {v}), c.day);
  }
  // The same value read in UTC.
  Real("date_set_timezone", {1});
  // 12:00 local in July under daylight saving reads as 16:00 in UTC, a four-hour offset.
  EXPECT_EQ(Real("date_get_hour", {44378.666672453706}), 16);
  EXPECT_EQ(RuntimeError_CaughtCount(), 0);
}

// Each case either succeeds with its hour read back, or records exactly one caught error and
// returns the value of t = -1.
TEST_F(DateTimeTest, ConversionRangesAreEnforcedByYearAndByTime) {
  UseZone("EST5EDT,M3.2.0,M11.1.0");
  struct RangeCase {
    bool local;
    int year, month, day, hour;
    bool accepted;
  };
  const RangeCase cases[] = {
      {false, 1969, 12, 31, 12, true},   // the first second UTC reads
      {false, 1969, 12, 31, 11, false},
      {false, 1969, 12, 31, 23, true},   // t = -3600: a real date, not the failure mark
      {false, 3001, 1, 1, 20, true},
      {false, 3001, 1, 1, 21, false},
      {false, 1968, 12, 31, 36, false},  // the year is checked before normalising
      {true, 1969, 12, 31, 19, true},    // 1970-01-01 00:00 UTC
      {true, 1969, 12, 31, 18, false},
      {true, 3001, 1, 1, 2, true},       // 07:00 UTC
      {true, 3001, 1, 1, 3, false},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + " hour " + std::to_string(c.hour) + (c.local ? " local" : " utc"));
    // The flag is set per case because the rows alternate between UTC and local.
    Real("date_set_timezone", {c.local ? 0.0 : 1.0});
    // The error count is reset per case so it covers this case alone.
    RuntimeError_Reset();
    CatchErrors = true;
    const double v = Real("date_create_datetime", {double(c.year), double(c.month), double(c.day), double(c.hour), 0, 0});
    EXPECT_EQ(RuntimeError_CaughtCount(), c.accepted ? 0 : 1);
    if (!c.accepted) {
      EXPECT_STREQ(RuntimeError_LastCaught(),
                   "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
      // This equals Date_FromTime(-1), so a failed conversion and the real instant one second
      // before the epoch produce the same number.
      EXPECT_DOUBLE_EQ(v, (-1 + 0.5) / 86400 + 25569);  // made from t = -1
    } else {
      EXPECT_EQ(Real("date_get_hour", {v}), c.hour);
    }
  }
  // The last second before 1970 in UTC is t = -1, a date like any other.
  Real("date_set_timezone", {1});
  RuntimeError_Reset();
  CatchErrors = true;
  // In UTC, dates from 1969-12-31 12:00 are accepted (as the table shows), so this second converts
  // without an error.
  const double last = Real("date_create_datetime", {1969, 12, 31, 23, 59, 59});
  EXPECT_EQ(RuntimeError_CaughtCount(), 0);
  EXPECT_DOUBLE_EQ(last, Date_FromTime(-1));
  // Two seconds earlier is far enough from the epoch to read back as itself.
  EXPECT_EQ(Real("date_get_second", {Real("date_create_datetime", {1969, 12, 31, 23, 59, 50})}), 50);
}

// For each unreadable value, every reader falls back to a fixed default: -1, 0, 365 or the text
// "invalid time". 25568.0 fails even in UTC because the UTC range starts only half a day before
// 25569.
TEST_F(DateTimeTest, UnreadableDatesGiveTheirDefaults) {
  Real("date_set_timezone", {1});
  for (double bad : {0.0, 25568.0, 500000.0, std::nan(""), 1e300}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Real("date_get_year", {bad}), -1);
    EXPECT_EQ(Real("date_get_weekday", {bad}), -1);
    EXPECT_EQ(Real("date_get_day_of_year", {bad}), 0);
    EXPECT_EQ(Real("date_get_second_of_year", {bad}), 0);
    EXPECT_EQ(Real("date_days_in_month", {bad}), 0);
    EXPECT_EQ(Real("date_days_in_year", {bad}), 365);
    EXPECT_EQ(Real("date_leap_year", {bad}), 0);
    EXPECT_EQ(Real("date_is_today", {bad}), 0);
    EXPECT_EQ(Real("date_inc_day", {bad, 1}), -1);
    EXPECT_EQ(Text("date_datetime_string", bad), "invalid time");
  }
  // Local reading starts at 1970-01-01 00:00 UTC; UTC reading half a day earlier.
  UseZone("UTC0");
  Real("date_set_timezone", {0});
  // In UTC0, 25568.75 is 18:00 on the day before the epoch: it is outside the local range but
  // inside the UTC range, which starts at 25568.5.
  EXPECT_EQ(Real("date_get_year", {25568.75}), -1);
  Real("date_set_timezone", {1});
  EXPECT_EQ(Real("date_get_year", {25568.75}), 1969);
}

// The increments split the value into fields, add to one field and build the value again, so
// overflow normalises. For example, 2015-01-31 plus one month is 2015-02-31, which becomes 03-03,
// while in 2016 it becomes 03-02.
TEST_F(DateTimeTest, IncrementsNormaliseInUtc) {
  UseZone("EST5EDT,M3.2.0,M11.1.0");
  Real("date_set_timezone", {1});
  const auto make = [](int y, int mo, int d, int h) {
    return Real("date_create_datetime", {double(y), double(mo), double(d), double(h), 0, 0});
  };
  struct IncCase {
    const char* name;
    int amount;
    int fromYear, fromMonth, fromDay, fromHour;
    int toYear, toMonth, toDay, toHour;
  };
  const IncCase cases[] = {
      {"date_inc_month", 1, 2015, 1, 31, 0, 2015, 3, 3, 0},
      {"date_inc_month", 1, 2016, 1, 31, 0, 2016, 3, 2, 0},
      {"date_inc_month", 12, 2015, 6, 1, 0, 2016, 6, 1, 0},
      {"date_inc_month", -7, 2015, 6, 1, 0, 2014, 11, 1, 0},
      {"date_inc_year", 1, 2016, 2, 29, 0, 2017, 3, 1, 0},
      {"date_inc_week", 2, 2020, 12, 25, 0, 2021, 1, 8, 0},
      {"date_inc_day", -1, 2000, 3, 1, 0, 2000, 2, 29, 0},
      {"date_inc_hour", 25, 2000, 1, 1, 0, 2000, 1, 2, 1},
      {"date_inc_minute", 60, 2000, 1, 1, 23, 2000, 1, 2, 0},
  };
  for (const IncCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.amount));
    // The flag does not matter to the increments: start from a value made in UTC either way.
    Real("date_set_timezone", {1});
    const double from = make(c.fromYear, c.fromMonth, c.fromDay, c.fromHour);
    Real("date_set_timezone", {0});
    const double to = Real(c.name, {from, double(c.amount)});
    Real("date_set_timezone", {1});
    EXPECT_DOUBLE_EQ(to, make(c.toYear, c.toMonth, c.toDay, c.toHour));
  }
  // 61 seconds past the last minute: one second carries into the next minute.
  const double last = make(2000, 1, 1, 0);
  // Exactly 61 / 86400 days is added, with the extra second carried into the next minute.
  EXPECT_DOUBLE_EQ(Real("date_inc_second", {last, 61}), last + 61.0 / 86400);
  // Beyond the range the way back fails: the value of t = -1.
  EXPECT_DOUBLE_EQ(Real("date_inc_year", {make(2000, 1, 1, 0), 2000}), (-1 + 0.5) / 86400 + 25569);
  EXPECT_DOUBLE_EQ(Real("date_inc_day", {make(2000, 1, 1, 0), 400000}), (-1 + 0.5) / 86400 + 25569);
}

// The date column is expected from both date_valid_date and date_valid_datetime at 23:59:59, while
// 24:00:00 is rejected every time. The 1969 row shows the year range is checked too.
TEST_F(DateTimeTest, ValidityChecks) {
  struct Case {
    int a, b, c;
    double date, time;
  };
  const Case cases[] = {
      {1969, 12, 31, 0, 0}, {2016, 2, 29, 1, 0}, {2015, 2, 29, 0, 0}, {2015, 4, 31, 0, 0},
      {2015, 13, 1, 0, 0},  {2015, 0, 1, 0, 0},  {2015, 1, 0, 0, 1},  {1970, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b) + "," + std::to_string(c.c));
    EXPECT_EQ(Real("date_valid_date", {double(c.a), double(c.b), double(c.c)}), c.date);
    EXPECT_EQ(Real("date_valid_datetime", {double(c.a), double(c.b), double(c.c), 23, 59, 59}), c.date);
    EXPECT_EQ(Real("date_valid_datetime", {double(c.a), double(c.b), double(c.c), 24, 0, 0}), 0);
  }
  EXPECT_EQ(Real("date_valid_time", {24, 0, 0}), 0);
  EXPECT_EQ(Real("date_valid_time", {-1, 0, 0}), 0);
  EXPECT_EQ(Real("date_valid_time", {23, 59, 59}), 1);
  EXPECT_EQ(Real("date_valid_time", {0, 60, 0}), 0);
  // A year of -1 gives 0; 2016-03-01 is 31 + 29 = 60 days into its year.
  EXPECT_EQ(Date_SecondsIntoYear(-1, 3, 1, 0, 0, 0), 0);
  EXPECT_EQ(Date_SecondsIntoYear(2016, 3, 1, 0, 0, 0), 60 * 86400);
}

TEST_F(DateTimeTest, ComparisonsSpansAndParts) {
  // compare_date looks only at whole days, so 10.9 and 10.1 are equal; compare_time looks only at
  // the fraction, so 0.9 against 0.1 gives 1.
  EXPECT_EQ(Real("date_compare_date", {10.9, 10.1}), 0);
  EXPECT_EQ(Real("date_compare_date", {11.1, 10.9}), 1);
  EXPECT_EQ(Real("date_compare_time", {10.9, 11.1}), 1);
  EXPECT_EQ(Real("date_compare_time", {10.5, 11.5}), 0);
  EXPECT_EQ(Real("date_compare_datetime", {2, 1}), 1);
  EXPECT_EQ(Real("date_compare_datetime", {1, 1}), 0);
  EXPECT_EQ(Real("date_date_of", {40000.75}), 40000);
  EXPECT_DOUBLE_EQ(Real("date_time_of", {40000.75}), 0.75);
  // The fraction keeps the sign of the value: -2.25 gives -0.25, not 0.75.
  EXPECT_DOUBLE_EQ(Real("date_time_of", {-2.25}), -0.25);
  EXPECT_DOUBLE_EQ(Real("date_day_span", {10, 13.5}), 3.5);
  EXPECT_DOUBLE_EQ(Real("date_week_span", {0, 14}), 2);
  // From 1.5 to 1 is half a day, giving 12 hours, so the span is positive whichever argument is
  // later.
  EXPECT_DOUBLE_EQ(Real("date_hour_span", {1.5, 1}), 12);
  EXPECT_DOUBLE_EQ(Real("date_minute_span", {1, 2}), 1440);
  EXPECT_DOUBLE_EQ(Real("date_second_span", {1, 2}), 86400);
  // A year is taken as 365.25 days and a month as a twelfth of that.
  EXPECT_DOUBLE_EQ(Real("date_year_span", {0, 365.25}), 1);
  EXPECT_DOUBLE_EQ(Real("date_month_span", {0, 365.25}), 12);
}

TEST_F(DateTimeTest, EpochAndCurrentTime) {
  Real("date_set_timezone", {1});
  // Within 0.0001 days of the epoch the value reads as the epoch itself.
  const double epoch = Real("date_create_date", {1970, 1, 1});
  EXPECT_EQ(Real("date_get_year", {epoch}), 1970);
  // The tolerance is 0.0001 days: 0.00009 below the epoch still reads as 1970, 0.0002 below reads
  // as 1969.
  EXPECT_EQ(Real("date_get_year", {25569 - 0.00009}), 1970);
  EXPECT_EQ(Real("date_get_year", {25569 - 0.0002}), 1969);

  // The current value must fall between the values for the whole seconds read just before and just
  // after the call.
  const int64_t before = std::time(nullptr);
  const double now = Real("date_current_datetime", {});
  const int64_t after = std::time(nullptr);
  EXPECT_GE(now, Date_FromTime(before));
  EXPECT_LE(now, Date_FromTime(after));
  // The date and time forms give the full date-time too.
  EXPECT_NEAR(Real("date_current_date", {}), now, 2.0 / 86400);
  EXPECT_NEAR(Real("date_current_time", {}), now, 2.0 / 86400);
  EXPECT_EQ(Real("date_is_today", {now}), 1);
  // One day earlier is not today.
  EXPECT_EQ(Real("date_is_today", {now - 1}), 0);

  std::tm tm{};
  ASSERT_TRUE(Date_CurrentTm(&tm));
  EXPECT_EQ(tm.tm_year + 1900, Real("date_get_year", {now}));
  // Setting the flag returns 0, and afterwards Date_TimezoneIsLocal reports the local setting.
  EXPECT_EQ(Real("date_set_timezone", {0}), 0);
  EXPECT_TRUE(Date_TimezoneIsLocal());
}

// A time alone is placed on day 1 with the half-second offset the full values use, whatever the
// flag: 13:30 gives 1 + 48600.5 / 86400.
TEST_F(DateTimeTest, TimeOnlyValuesKeepTheirTimeOfDay) {
  for (bool utc : {true, false}) {
    Real("date_set_timezone", {utc ? 1.0 : 0.0});
    const double v = Real("date_create_time", {13, 30, 0});
    EXPECT_NEAR(v, 1 + (13 * 3600 + 30 * 60 + 0.5) / 86400, 1e-9);
    EXPECT_NEAR(Real("date_time_of", {v}) * 24, 13.5, 1e-3);
    EXPECT_EQ(RuntimeError_CaughtCount(), 0);
  }
  // Fields beyond their range carry over like the other makers.
  EXPECT_NEAR(Real("date_create_time", {25, 0, 0}), 2 + 3600.5 / 86400, 1e-9);
}

// The expected texts come from strftime with %c, %x and %X applied to gmtime of the same moment,
// 2021-07-04 13:05:09 UTC.
TEST_F(DateTimeTest, TextFormsComeFromTheCLibraryAndTheLocaleIsPutBack) {
  UseZone("UTC0");
  Real("date_set_timezone", {1});
  setenv("LC_ALL", "C", 1);
  const double v = Real("date_create_datetime", {2021, 7, 4, 13, 5, 9});
  std::tm tm{};
  const std::time_t t = 1625403909;
  gmtime_r(&t, &tm);
  for (auto [name, format] : {std::pair{"date_datetime_string", "%c"}, {"date_date_string", "%x"}, {"date_time_string", "%X"}}) {
    char expected[128];
    std::strftime(expected, sizeof expected, format, &tm);
    EXPECT_EQ(Text(name, v), expected) << name;
  }
  EXPECT_EQ(Text("date_time_string", v), "13:05:09");
  // After the text calls the program's locale must read "C" again, so any locale the built-ins
  // switch to is restored.
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
  unsetenv("LC_ALL");
}

}  // namespace
