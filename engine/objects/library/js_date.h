// Time values and the Date constructor's bodies: a time value is a real number of milliseconds
// since 1970-01-01 00:00:00 UTC (NaN an invalid date). There are no time zones; everything is
// computed in UTC. The year, month and day arithmetic, the composition of times, the parsing of
// date texts, the current time and the constructor's three forms.
#pragma once

#include <cstdint>

#include "engine/core/value.h"

class CInstance;

constexpr double kJSMsPerDay = 86400000.0;
// The largest distance from 1970 a time value may have (TimeClip).
constexpr double kJSMaxTimeValue = 8.64e15;

// Year arithmetic. A year or time that is not finite gives NaN (JS_DaysInYear: 365).
int32_t JS_DaysInYear(double y);
double JS_DayFromYear(double y);
double JS_TimeFromYear(double y);
// Computed from the time directly (no search from 1970).
double JS_YearFromTime(double t);
// 0 to 11.
double JS_MonthFromTime(double t);
// 1 to 31.
double JS_DateFromTime(double t);

// Composition: NaN when any argument is not finite; fractions are taken down (floor).
double JS_MakeTime(double hour, double minute, double second, double ms);
double JS_MakeDay(double year, double month, double date);
double JS_MakeDate(double day, double time);
// NaN past 8.64e15 either way or when not finite, else floor(t).
double JS_TimeClip(double t);

// The time value of a date text read field by field ("YYYY-MM-DDTHH:MM:SS.mmm+HH:MM", any tail
// cut off); 0 for a text (or a null text) that does not begin with four digits.
double JS_Date_ParseText(const char* text);
// The current time in whole seconds, in milliseconds.
double JS_Date_NowTime();
// Date.UTC's time of up to seven arguments (year, month, date, hours, minutes, seconds, ms);
// years 0 to 99 count from 1900.
double JS_Date_UTCTime(int argc, Value* args);

// A Date object with the time value.
void JS_NewDateObject(Value* result, double time);

// The natives (built-in handler signature): the constructor's "parse", "now" and "UTC", its
// "[[Construct]]" (no argument: now; one: a text parsed or a number, clipped; more: as UTC),
// and Date called as a function (the string of such a Date object).
void JS_Date_Parse(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Date_Now(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Date_UTC(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Date_Construct(Value& result, CInstance* constructor, CInstance* other, int argc, Value* args);
void JS_Date_Call(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
