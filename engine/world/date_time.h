// Dates and times of the script: a date-time value is a real number of days since 1899-12-30
// 00:00:00 UTC (day 25569 is 1970-01-01), converted to and from the C library's calendar record
// in local time or UTC by one module-wide time-zone flag, with the year ranges the script
// promises enforced here rather than left to the C library.
#pragma once

#include <cstdint>
#include <ctime>

// Day of 1970-01-01 00:00:00 UTC in date-time values.
constexpr double kDateUnixEpochDay = 25569.0;

// The time-zone flag: set (the start value) reads and makes dates in local time, clear in UTC.
bool Date_TimezoneIsLocal();
void Date_SetTimezoneLocal(bool local);

// The value of a C-library time: (t + 0.5) / 86400 + 25569 (the half second makes the way back
// land inside the same second).
double Date_FromTime(int64_t t);
// The C-library time of a value: the whole seconds at or below it (within 0.0001 days of
// 1970-01-01 counts as exactly t = 0); false for a value that is not a number or lies beyond the
// 64-bit range.
bool Date_ToTime(double value, int64_t* t);

// t to calendar record in UTC (t from 1969-12-31 12:00:00 to 3001-01-01 20:59:59) or local time
// (t from 0 to 3001-01-01 07:59:59 UTC); false outside.
bool Date_TimeToTm(int64_t t, bool local, std::tm* out);
// Calendar record (years 1969 to 3001 before normalisation; fields out of range are normalised,
// month 12 being January of the next year) to t, from local time or UTC; false when the year is
// outside that range or t lies outside the range of the matching forward conversion. The record
// is rewritten with the normalised fields on success.
bool Date_TmToTime(std::tm* tm, bool local, int64_t* t);

// The current time in the active time zone; false when it cannot be converted.
bool Date_CurrentTm(std::tm* out);

bool Date_IsLeapYear(int32_t year);
// Days in month (1-12) of year; 0 for a month outside 1-12.
int32_t Date_DaysInMonth(int32_t year, int32_t month);
// False for a negative year; true for a year of 1970 or later with a real month and day.
bool Date_IsValidDate(int32_t day, int32_t month, int32_t year);
// Seconds from the start of the year to (month 1-12, day, hour, minute, second); 0 for a
// negative year.
int32_t Date_SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

// Adds the date_* built-ins to the built-in table, in their registration order.
void Date_RegisterFunctions();

// Test hook: the time-zone flag back to local time.
void Date_Reset();
