// Time values in UTC: the year, month and day arithmetic against Python's calendar.timegm and
// datetime (years 1 to 9999), the composition and clipping of times, the date texts read field
// by field, Date.UTC and the constructor's three forms. Rows are marked ES5.1 where they agree
// with the standard, "deviation" where this runtime departs from it on purpose.
#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

#include "engine/objects/js_function.h"
#include "engine/objects/library/js_date.h"
#include "tests/objects/objects_test_support.h"

namespace js_date_test {

using JSDateTest = ObjectsTest;

// Rows that expect no valid time hold this value. NaN never equals itself, so such a row passes
// only through SameNumber; a plain EXPECT_EQ against it would fail even on a right result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Checks a double against an expected one, NaN equal to NaN.
::testing::AssertionResult SameNumber(double got, double want) {
  // The comparison is exact, with no tolerance: time values are whole milliseconds that a double
  // holds exactly. 0 and -0 count as equal here.
  if ((std::isnan(got) && std::isnan(want)) || got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}

// Dates and times with their time value and ISO text, from Python:
//   calendar.timegm((y, m, d, h, mi, s)) * 1000 + ms
//   datetime.datetime(y, m, d, h, mi, s, ms * 1000).isoformat(timespec='milliseconds') + 'Z'
// (leap days and century years, the ends of the range, then random dates with seed 96).
struct OracleRow {
  // m counts months from 1 as Python does, while the functions under test count from 0, so the
  // test passes and expects m - 1.
  int y, m, d, h, mi, s, ms;
  double time;
  // The text serves twice, as the trace label and as input to JS_Date_ParseText, so a row needs a
  // four-digit year.
  const char* iso;
};
// Times before 1970 are negative and need rounding down rather than toward zero. The row for
// 1969-12-31T23:59:59.999 shows it: its time is -1, which must still fall in day -1 and not in day
// 0.
constexpr OracleRow kOracle[] = {
    {1, 1, 1, 0, 0, 0, 0, -62135596800000.0, "0001-01-01T00:00:00.000Z"},
    {1969, 12, 31, 23, 59, 59, 999, -1.0, "1969-12-31T23:59:59.999Z"},
    {1970, 1, 1, 0, 0, 0, 0, 0.0, "1970-01-01T00:00:00.000Z"},
    {1900, 2, 28, 12, 0, 0, 0, -2203934400000.0, "1900-02-28T12:00:00.000Z"},
    {1900, 3, 1, 0, 0, 0, 0, -2203891200000.0, "1900-03-01T00:00:00.000Z"},
    {2000, 2, 29, 0, 0, 0, 0, 951782400000.0, "2000-02-29T00:00:00.000Z"},
    {2000, 3, 1, 0, 0, 0, 0, 951868800000.0, "2000-03-01T00:00:00.000Z"},
    {2016, 12, 31, 23, 59, 59, 999, 1483228799999.0, "2016-12-31T23:59:59.999Z"},
    {2100, 2, 28, 0, 0, 0, 1, 4107456000001.0, "2100-02-28T00:00:00.001Z"},
    {1600, 2, 29, 6, 30, 0, 0, -11670975000000.0, "1600-02-29T06:30:00.000Z"},
    {9999, 12, 31, 23, 59, 59, 999, 253402300799999.0, "9999-12-31T23:59:59.999Z"},
    {1601, 1, 1, 0, 0, 0, 0, -11644473600000.0, "1601-01-01T00:00:00.000Z"},
    {1968, 2, 29, 0, 0, 0, 0, -58060800000.0, "1968-02-29T00:00:00.000Z"},
    {4, 2, 29, 1, 2, 3, 4, -62035887476996.0, "0004-02-29T01:02:03.004Z"},
    {100, 3, 1, 0, 0, 0, 0, -59006361600000.0, "0100-03-01T00:00:00.000Z"},
    {400, 12, 31, 0, 0, 0, 0, -49512902400000.0, "0400-12-31T00:00:00.000Z"},
    {6072, 6, 30, 21, 25, 59, 210, 129462355559210.0, "6072-06-30T21:25:59.210Z"},
    {1573, 6, 25, 1, 44, 56, 22, -12512960103978.0, "1573-06-25T01:44:56.022Z"},
    {2726, 7, 21, 10, 5, 16, 347, 23874429916347.0, "2726-07-21T10:05:16.347Z"},
    {5852, 5, 5, 16, 51, 0, 864, 122514915060864.0, "5852-05-05T16:51:00.864Z"},
    {9447, 8, 18, 15, 28, 20, 249, 235971156500249.0, "9447-08-18T15:28:20.249Z"},
    {5679, 9, 30, 16, 20, 1, 168, 117068343601168.0, "5679-09-30T16:20:01.168Z"},
    {1001, 2, 15, 16, 52, 13, 381, -30574739266619.0, "1001-02-15T16:52:13.381Z"},
    {1117, 3, 19, 23, 7, 35, 874, -26911356744126.0, "1117-03-19T23:07:35.874Z"},
    {4959, 10, 21, 8, 16, 43, 820, 94349089003820.0, "4959-10-21T08:16:43.820Z"},
    {3179, 7, 14, 19, 3, 17, 887, 38169169397887.0, "3179-07-14T19:03:17.887Z"},
    {8317, 6, 27, 20, 37, 41, 434, 200307328661434.0, "8317-06-27T20:37:41.434Z"},
    {6665, 2, 24, 19, 37, 12, 717, 148164665832717.0, "6665-02-24T19:37:12.717Z"},
    {7635, 6, 8, 1, 36, 19, 132, 178783810579132.0, "7635-06-08T01:36:19.132Z"},
    {3714, 10, 6, 9, 27, 1, 502, 55059384421502.0, "3714-10-06T09:27:01.502Z"},
    {2193, 3, 29, 2, 0, 52, 468, 7044804052468.0, "2193-03-29T02:00:52.468Z"},
    {4601, 11, 1, 5, 51, 45, 700, 83052625905700.0, "4601-11-01T05:51:45.700Z"},
    {872, 6, 6, 23, 40, 4, 521, -34635860395479.0, "0872-06-06T23:40:04.521Z"},
    {4410, 12, 7, 4, 11, 0, 120, 77028379860120.0, "4410-12-07T04:11:00.120Z"},
    {3358, 6, 10, 21, 58, 5, 571, 43814987885571.0, "3358-06-10T21:58:05.571Z"},
    {5183, 5, 28, 2, 14, 39, 598, 101405182479598.0, "5183-05-28T02:14:39.598Z"},
    {2583, 8, 29, 9, 10, 52, 338, 19365210652338.0, "2583-08-29T09:10:52.338Z"},
    {2245, 12, 2, 3, 32, 53, 810, 8707145573810.0, "2245-12-02T03:32:53.810Z"},
    {7823, 6, 14, 4, 2, 12, 21, 184716993732021.0, "7823-06-14T04:02:12.021Z"},
    {6926, 7, 22, 2, 18, 48, 572, 156413729928572.0, "6926-07-22T02:18:48.572Z"},
};

TEST(JSDateArithmetic, TimeValuesAgreeWithTheCalendarOracle) {
  for (const OracleRow& r : kOracle) {
    SCOPED_TRACE(r.iso);
    // The day number and the time within the day are built apart and then joined. For 2000-02-29
    // at midnight JS_MakeDay gives 11016 and JS_MakeTime 0, so the result is 11016 * 86400000 =
    // 951782400000.
    const double t = JS_MakeDate(JS_MakeDay(r.y, r.m - 1, r.d), JS_MakeTime(r.h, r.mi, r.s, r.ms));
    EXPECT_EQ(t, r.time);
    // The fields are taken from the expected time and not from t, so a mistake in composing shows
    // up apart from one in taking a time to pieces.
    EXPECT_EQ(JS_YearFromTime(r.time), r.y);
    EXPECT_EQ(JS_MonthFromTime(r.time), r.m - 1);
    EXPECT_EQ(JS_DateFromTime(r.time), r.d);
    // The year's first and last millisecond belong to it.
    EXPECT_EQ(JS_YearFromTime(JS_TimeFromYear(r.y)), r.y);
    // One millisecond before the next year starts is the last of this one: for 1969,
    // JS_TimeFromYear(1970) - 1 is -1, and its year must be 1969.
    EXPECT_EQ(JS_YearFromTime(JS_TimeFromYear(r.y + 1) - 1), r.y);
    // Python: calendar.isleap
    const bool leap = (r.y % 4 == 0 && r.y % 100 != 0) || r.y % 400 == 0;
    // The rule is worked out here independently of the engine: 1900 divides by 100 but not by 400
    // and has 365 days, while 2000 and 1600 divide by 400 and have 366.
    EXPECT_EQ(JS_DaysInYear(r.y), leap ? 366 : 365);
    // The same date read back from its text (four-digit years, UTC).
    EXPECT_EQ(JS_Date_ParseText(r.iso), r.time);
  }
}

// Every day of a leap year and of a common year maps to its month and date and back.
TEST(JSDateArithmetic, EveryDayOfTwoYearsRoundTrips) {
  for (int year : {1999, 2000}) {
    const int lengths[12] = {31, year == 2000 ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The day number is set once per year and then only counted up alongside d, never restarted at
    // a month. It starts at 10957 for 2000, so a month boundary that is off by one in the engine
    // shows at the first day it touches.
    double day = JS_DayFromYear(year);
    for (int m = 0; m < 12; ++m) {
      for (int d = 1; d <= lengths[m]; ++d, ++day) {
        // 43200000 ms is twelve hours, so each day is probed at noon, well inside it. The exact
        // boundaries are left to the midnight and last-millisecond rows of kOracle.
        const double t = day * kJSMsPerDay + 43200000;
        // ASSERT ends the test at the first wrong day; one shifted month would otherwise repeat
        // the same failure for the rest of the year.
        ASSERT_EQ(JS_MonthFromTime(t), m) << year << "-" << m + 1 << "-" << d;
        ASSERT_EQ(JS_DateFromTime(t), d) << year << "-" << m + 1 << "-" << d;
        ASSERT_EQ(JS_MakeDay(year, m, d), day);
      }
    }
  }
}

TEST(JSDateArithmetic, YearArithmeticEdges) {
  EXPECT_EQ(JS_DaysInYear(1900), 365);
  EXPECT_EQ(JS_DaysInYear(2000), 366);
  EXPECT_EQ(JS_DaysInYear(2016), 366);
  // The leap rule runs on below year 0: -4 divides by 4, while -100 divides by 100 but not by 400.
  EXPECT_EQ(JS_DaysInYear(-4), 366);
  EXPECT_EQ(JS_DaysInYear(-100), 365);
  EXPECT_EQ(JS_TimeFromYear(1970), 0);
  EXPECT_EQ(JS_TimeFromYear(1970.9), 0) << "the year is taken down";
  EXPECT_EQ(JS_YearFromTime(0), 1970);
  // Rounding toward zero would put -1 in 1970; the year has to come from rounding down.
  EXPECT_EQ(JS_YearFromTime(-1), 1969);
  EXPECT_EQ(JS_YearFromTime(951782400000.0), 2000);
  EXPECT_EQ(JS_MonthFromTime(951782400000.0), 1);
  EXPECT_EQ(JS_DateFromTime(951782400000.0), 29);
  // The ends of the time values' range: 13 September 275760 and 20 April -271821.
  EXPECT_EQ(JS_YearFromTime(8.64e15), 275760);
  // Months count from 0, so 8 is September, and 3 below is April. The limit 8.64e15 is 100,000,000
  // days of 86,400,000 ms on either side of 1970.
  EXPECT_EQ(JS_MonthFromTime(8.64e15), 8);
  EXPECT_EQ(JS_DateFromTime(8.64e15), 13);
  EXPECT_EQ(JS_YearFromTime(-8.64e15), -271821);
  EXPECT_EQ(JS_MonthFromTime(-8.64e15), 3);
  EXPECT_EQ(JS_DateFromTime(-8.64e15), 20);
}

// Mend: the year is computed, not searched for from 1970: an infinite time has no year (the
// search never ended), a NaN time none either (the search gave 1970), and times far past the
// range come back at once.
TEST(JSDateArithmetic, NonFiniteTimesHaveNaNFields) {
  // Each field function has to pass a non-finite time on as NaN by itself, since none of these
  // calls goes through JS_TimeClip first.
  for (double t : {kNaN, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    EXPECT_TRUE(std::isnan(JS_YearFromTime(t))) << t;
    EXPECT_TRUE(std::isnan(JS_MonthFromTime(t))) << t;
    EXPECT_TRUE(std::isnan(JS_DateFromTime(t))) << t;
  }
  const double huge = 1e300;
  const double y = JS_YearFromTime(huge);
  // A mean year of 365.2425 days has about 3.156e10 ms, so 1e300 ms is about 3.169e289 years. At
  // this size a double cannot tell neighbouring years apart, hence bounds in place of an exact
  // year.
  EXPECT_GT(y, 3e289);
  EXPECT_LT(y, 3.2e289);
  EXPECT_TRUE(std::isfinite(JS_DateFromTime(-huge)));
  const double aLot = 1e18;  // ~31.7 million years
  // These two checks bracket the time: the year found starts at or before it and the next one
  // starts after it. This proves the year right without a known answer. Doubles near 1e18 are 128
  // ms apart, far finer than a year, so the comparison still means something.
  EXPECT_LE(JS_TimeFromYear(JS_YearFromTime(aLot)), aLot);
  EXPECT_GT(JS_TimeFromYear(JS_YearFromTime(aLot) + 1), aLot);
}

// One row type serves three functions. a to d are the arguments in order, and the columns a
// function does not take are left at 0 and not read.
struct ComposeRow {
  double a, b, c, d;
  double want;
  const char* basis;
};

TEST(JSDateArithmetic, Composition) {
  const double inf = std::numeric_limits<double>::infinity();
  // Parts beyond their usual range carry over instead of being refused, so 25 hours and 61 minutes
  // simply add up. The first row is 3600000 + 120000 + 3000 + 4 = 3723004. One non-finite part
  // makes the whole time NaN.
  const ComposeRow makeTime[] = {
      {1, 2, 3, 4, 3723004, "ES5.1"},
      {0, 0, 0, 0.5, 0, "ES5.1"},
      {0, 0, 0, -0.5, -1, "deviation: floor, not ToInteger"},
      {25, 61, 61, 1001, 25 * 3600000.0 + 61 * 60000.0 + 61000 + 1001, "ES5.1"},
      {kNaN, 0, 0, 0, kNaN, "ES5.1"},
      {0, inf, 0, 0, kNaN, "ES5.1"},
  };
  for (const ComposeRow& r : makeTime)
    EXPECT_TRUE(SameNumber(JS_MakeTime(r.a, r.b, r.c, r.d), r.want)) << r.a << "," << r.b << "," << r.c << "," << r.d
                                                                     << " " << r.basis;
  // Months outside 0 to 11 move the year. In the row with month -13, 2000 goes back two years to
  // 1998 and the month becomes -13 + 24 = 11, December; the day number is 10957 - 365 - 31 =
  // 10561. Days carry in the same way, and fractions are dropped, so 1970.7, 0.9, 1.9 is day 0.
  const ComposeRow makeDay[] = {
      {2000, 2, 1, 0, 11017, "ES5.1"},
      {2001, -1, 1, 0, 11292, "ES5.1: 1 December 2000"},
      {2000, 12, 1, 0, 11323, "ES5.1: 1 January 2001"},
      {2000, -13, 1, 0, 10561, "ES5.1: 1 December 1998"},
      {2000, 0, 0, 0, 10956, "ES5.1: 31 December 1999"},
      {2000, 1, 30, 0, 11017, "ES5.1: 30 February is 1 March"},
      {1970.7, 0.9, 1.9, 0, 0, "ES5.1"},
      {2000, kNaN, 1, 0, kNaN, "ES5.1"},
      {-inf, 0, 1, 0, kNaN, "ES5.1"},
  };
  for (const ComposeRow& r : makeDay)
    EXPECT_TRUE(SameNumber(JS_MakeDay(r.a, r.b, r.c), r.want)) << r.a << "," << r.b << "," << r.c << " " << r.basis;
  // Day 1 plus 5 ms is 86400005. The next two checks need NaN from either argument, be it NaN or
  // infinite.
  EXPECT_EQ(JS_MakeDate(1, 5), kJSMsPerDay + 5);
  EXPECT_TRUE(std::isnan(JS_MakeDate(kNaN, 0)));
  EXPECT_TRUE(std::isnan(JS_MakeDate(0, inf)));
  // 8.64e15 + 1 lies below 2^53, so the double really differs from the limit and the row tests the
  // first millisecond outside it. Both limits themselves are still valid times.
  const ComposeRow clip[] = {
      {8.64e15, 0, 0, 0, 8.64e15, "ES5.1"},
      {8.64e15 + 1, 0, 0, 0, kNaN, "ES5.1"},
      {-8.64e15, 0, 0, 0, -8.64e15, "ES5.1"},
      {-8.64e15 - 1, 0, 0, 0, kNaN, "ES5.1"},
      {1.9, 0, 0, 0, 1, "ES5.1"},
      {-1.5, 0, 0, 0, -2, "deviation: floor, not ToInteger"},
      {inf, 0, 0, 0, kNaN, "ES5.1"},
      {kNaN, 0, 0, 0, kNaN, "ES5.1"},
  };
  for (const ComposeRow& r : clip) EXPECT_TRUE(SameNumber(JS_TimeClip(r.a), r.want)) << r.a << " " << r.basis;
}

struct ParseRow {
  const char* text;
  double want;
  const char* basis;
};

TEST(JSDateArithmetic, DateTextsAreReadFieldByField) {
  // An offset is taken off the written time to reach UTC: +02:00 gives 946684800000 - 7200000 =
  // 946677600000, and -02:30 adds 9000000. Reading stops at the first field that does not fit, and
  // what was read before it stands, with defaults for the rest; that is why "2000-1-01" and
  // "20001" both give 1 January 2000.
  const ParseRow rows[] = {
      {"2000-01-01T00:00:00.000+02:00", 946677600000.0, "ES5.1: 31 December 1999 22:00"},
      {"2000-01-01T00:00:00.000-02:30", 946693800000.0, "ES5.1"},
      {"2000-01-01", 946684800000.0, "ES5.1"},
      {"2000", 946684800000.0, "ES5.1"},
      {"2000-02", 949363200000.0, "ES5.1"},
      {"2000-01-01T10:00", 946720800000.0, "ES5.1"},
      {"2000-01-01T10:00Z", 946720800000.0, "ES5.1"},
      {"2000-01-01T10:00:00.000Z", 946720800000.0, "ES5.1"},
      {"hello", 0, "deviation: junk is 0, not NaN"},
      {"", 0, "deviation: junk is 0, not NaN"},
      {"200", 0, "deviation: junk is 0, not NaN"},
      {"\xef\xbc\x92\xef\xbc\x90\xef\xbc\x90\xef\xbc\x90", 0, "deviation: full-width digits are junk, 0"},
      {"2000-01-01T10:00:00+01:00", 946720800000.0, "deviation: the offset comes only after the milliseconds"},
      {"2000-13-01", 978307200000.0, "deviation: month 13 is January of the next year"},
      {"2000-00-01", 944006400000.0, "deviation: month 00 is December before"},
      {"2000-1-01", 946684800000.0, "deviation: a cut field keeps its default"},
      {"20001", 946684800000.0, "deviation: a tail is ignored"},
      {"2000-01-01T00:00:00.000+02", 946677600000.0, "deviation: the offset hours alone count"},
      {"2000-01-01 10:00", 946684800000.0, "deviation: no T ends the text"},
      {"0000-01-01", -62167219200000.0, "ES5.1: year 0"},
  };
  // Plain equality is enough, as no row expects NaN: junk reads as 0, the same value as the start
  // of 1970, so a caller cannot tell the two apart by the result.
  for (const ParseRow& r : rows) EXPECT_EQ(JS_Date_ParseText(r.text), r.want) << r.text << " " << r.basis;
  EXPECT_EQ(JS_Date_ParseText(nullptr), 0);
}

// The natives called as compiled code calls them (argument count and block).
struct NativeRow {
  std::vector<Value> args;
  double want;
  const char* basis;
};

// The arguments are released here after the call, so a caller may pass fresh texts such as
// Str("2000") and has nothing to clean up.
double CallNative(BuiltinHandler native, std::vector<Value> args) {
  Value result = Value::MakeUndefined();
  // With no arguments the block is null and the count 0, so a native must go by the count before
  // it touches the block.
  native(result, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : args.data());
  // A result that is not a number becomes -12345, which no row expects, so it fails the check
  // instead of being read as a real. The number is copied out before the result is released.
  const double d = result.Is(ValueKind::Real) ? result.real : -12345;
  JS_Release(&result);
  for (Value& a : args) JS_Release(&a);
  return d;
}

TEST_F(JSDateTest, DateUTCTable) {
  auto R = [](double d) { return Value::MakeReal(d); };
  // A year from 0 to 99, once its fraction is dropped, gets 1900 added: 99.9 becomes 1999, while
  // -1 and 100 stay as they are. The rows that read as 0 follow from this, since a missing or NaN
  // year is 0 and so 1900, and true is 1 and so 1901.
  const NativeRow rows[] = {
      {{R(99), R(0)}, 915148800000.0, "ES5.1: years 0-99 are 1900-1999"},
      {{R(99.9), R(0)}, 915148800000.0, "ES5.1"},
      {{R(100), R(0)}, -59011459200000.0, "ES5.1: year 100 is itself"},
      {{R(-1), R(0)}, -62198755200000.0, "ES5.1"},
      {{R(2000), R(0), R(1), R(0), R(0), R(0), R(0.5)}, 946684800000.0, "ES5.1"},
      {{R(2000), R(0), R(1), R(0), R(0), R(0), R(-0.5)}, 946684799999.0, "deviation: floor"},
      {{R(2001), R(-1), R(1)}, 975628800000.0, "ES5.1"},
      {{R(2000), R(1), R(29), R(23), R(59), R(59), R(999)}, 951868799999.0, "ES5.1"},
      {{R(275760), R(8), R(13)}, 8.64e15, "ES5.1"},
      {{R(275760), R(8), R(13), R(0), R(0), R(0), R(1)}, kNaN, "ES5.1: past the range"},
      {{R(1e300), R(0)}, kNaN, "ES5.1"},
      {{R(2000)}, 946684800000.0, "deviation: a missing month is 0, not NaN"},
      {{}, -2208988800000.0, "deviation: no year is 0, so 1900"},
      {{R(kNaN), R(0)}, -2208988800000.0, "deviation: a NaN argument reads as 0"},
      {{Str("2000"), R(0)}, 946684800000.0, "ES5.1: a text is its number"},
      {{Value::MakeBool(true), R(0)}, -2177452800000.0, "ES5.1: true is year 1, so 1901"},
  };
  // SameNumber is needed here, as the rows past the range expect NaN.
  for (const NativeRow& r : rows) EXPECT_TRUE(SameNumber(CallNative(JS_Date_UTC, r.args), r.want)) << r.basis;
}

TEST_F(JSDateTest, DateParseNative) {
  EXPECT_EQ(CallNative(JS_Date_Parse, {Str("2000-01-01")}), 946684800000.0);
  EXPECT_EQ(CallNative(JS_Date_Parse, {}), 0) << "deviation: nothing to read is 0";
}

// Only the count is read: a block holding more is not looked at past it (the values there would
// read as other dates, or, as undefined, be refused as arguments).
TEST_F(JSDateTest, NoNativeReadsPastTheCount) {
  // Two real numbers come first and undefined values fill the rest, so the same block serves both
  // calls below with different counts.
  Value block[7] = {Value::MakeReal(2000), Value::MakeReal(5), Value::MakeUndefined(), Value::MakeUndefined(),
                    Value::MakeUndefined(), Value::MakeUndefined(), Value::MakeUndefined()};
  Value result = Value::MakeUndefined();
  JS_Date_UTC(result, nullptr, nullptr, 2, block);
  EXPECT_EQ(result.real, 959817600000.0) << "1 June 2000: the date and time keep their defaults";
  // With a count of 1 the 2000 is a time in milliseconds. Had the 5 behind it been read as well,
  // the pair would have been year and month and the stored value that of June 2000.
  JS_Date_Construct(result, nullptr, nullptr, 1, block);
  ASSERT_TRUE(result.Is(ValueKind::Object));
  EXPECT_EQ(JS_FindOwnEntry(result.obj, "[[PrimitiveValue]]")->value.real, 2000) << "the one-argument form";
  Value text[2] = {Str("1999"), Str("2000")};
  result = Value::MakeUndefined();
  // Both texts are valid dates with times other than 0, so a result of 0 shows that neither was
  // read.
  JS_Date_Parse(result, nullptr, nullptr, 0, text);
  EXPECT_EQ(result.real, 0);
  JS_Release(&text[0]);
  JS_Release(&text[1]);
  // No exception may have been reported by the three calls, which is what an undefined value taken
  // as an argument would have caused.
  EXPECT_EQ(Caught(), 0) << LastError();
}

TEST_F(JSDateTest, NowIsInWholeSeconds) {
  // The clock is read on both sides of the call, so the test holds even when a second passes in
  // between. All three times are whole seconds times 1000.
  const double before = double(std::time(nullptr)) * 1000;
  const double now = CallNative(JS_Date_Now, {});
  const double after = double(std::time(nullptr)) * 1000;
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
  EXPECT_EQ(std::fmod(now, 1000), 0);
}

// The time value a construction gives ("[[PrimitiveValue]]" of the Date object).
double Constructed(std::vector<Value> args, QXObjectBase** made = nullptr) {
  Value result = Value::MakeUndefined();
  JS_Date_Construct(result, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : args.data());
  for (Value& a : args) JS_Release(&a);
  QXObjectBase* o = JS_AsObject(&result);
  if (made) *made = o;
  // The two odd numbers tell failures apart: -12345 means no object was made, -54321 an object
  // whose "[[PrimitiveValue]]" is missing or not a real. made is set before this return, so it may
  // receive null.
  if (!o) return -12345;
  RVariable* e = JS_FindOwnEntry(o, "[[PrimitiveValue]]");
  return e && e->value.Is(ValueKind::Real) ? e->value.real : -54321;
}

TEST_F(JSDateTest, ConstructorForms) {
  auto R = [](double d) { return Value::MakeReal(d); };
  // The count and the kind of the first argument choose the form. One number is a time and is
  // clipped, one text is read as a date, and two or more are fields from the year on, as in
  // Date.UTC. So 2000 alone would be 2000 ms after the start of 1970, but 2000 with month 0 is
  // 946684800000.
  const NativeRow rows[] = {
      {{R(0)}, 0, "ES5.1"},
      {{R(951782400000.0)}, 951782400000.0, "ES5.1"},
      {{R(1.5)}, 1, "ES5.1"},
      {{R(-1.5)}, -2, "deviation: floor"},
      {{R(8.64e15)}, 8.64e15, "ES5.1"},
      {{R(8.64e15 + 1)}, kNaN, "ES5.1 (mend: the time is clipped)"},
      {{R(-8.64e15 - 1)}, kNaN, "ES5.1 (mend: the time is clipped)"},
      {{R(1e300)}, kNaN, "ES5.1 (mend: the time is clipped)"},
      {{R(kNaN)}, 0, "deviation: a NaN argument reads as 0"},
      {{Value::MakeBool(true)}, 1, "ES5.1"},
      {{Str("2000-01-01")}, 946684800000.0, "ES5.1"},
      {{Str("junk")}, 0, "deviation: junk is 0"},
      {{R(2000), R(0)}, 946684800000.0, "ES5.1 (UTC: no time zones)"},
      {{R(99), R(11), R(31), R(23), R(59), R(59), R(999)}, 946684799999.0, "ES5.1"},
      {{R(2000), R(0), R(1), R(0), R(0), R(0), R(0), R(77)}, 946684800000.0, "ES5.1: an eighth is ignored"},
  };
  for (const NativeRow& r : rows) EXPECT_TRUE(SameNumber(Constructed(r.args), r.want)) << r.basis;
  const double before = double(std::time(nullptr)) * 1000;
  // With no arguments the constructor takes the current time, in whole seconds like JS_Date_Now.
  const double now = Constructed({});
  EXPECT_GE(now, before);
  EXPECT_EQ(std::fmod(now, 1000), 0);
}

TEST_F(JSDateTest, DateObjectLayout) {
  QXObjectBase* d = nullptr;
  // Only the object is wanted here; the time returned is dropped.
  Constructed({Value::MakeReal(5)}, &d);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(JS_HasClass(d, "Date"));
  const char* names[] = {"[[Prototype]]", "[[Class]]", "[[Extensible]]", "[[PrimitiveValue]]"};
  for (const char* name : names) {
    RVariable* e = JS_FindOwnEntry(d, name);
    ASSERT_NE(e, nullptr) << name;
    // Flags of 0 mean that none of the property permissions is set, so scripts can neither write
    // nor remove these internal entries.
    EXPECT_EQ(e->value.flags, 0u) << name;
  }
  EXPECT_EQ(JS_FindOwnEntry(d, "[[Extensible]]")->value.real, 1);
}

// An object argument is its number (valueOf).
void ValueOfFive(Value& result, CInstance*, CInstance*, int, Value*) { result = Value::MakeReal(5); }

TEST_F(JSDateTest, AnObjectArgumentIsItsNumber) {
  QXObjectBase* o = NewObject();
  const Value f = Obj(JS_NewNativeFunction(ValueOfFive, 0));
  JS_DefineOwnProperty(o, "valueOf", &f, false);
  // One argument, so the 5 from valueOf is a time in milliseconds. The same object is passed again
  // below after being released as an argument here, so it must outlive that release.
  EXPECT_EQ(Constructed({Obj(o)}), 5) << "ES5.1";
  EXPECT_EQ(CallNative(JS_Date_UTC, {Obj(o), Value::MakeReal(0)}), -2051222400000.0) << "ES5.1: year 5 is 1905";
}

}  // namespace js_date_test
