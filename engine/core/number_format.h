// Number-to-text: the shortest (or correctly rounded to a digit count) decimal text of a double,
// laid out in plain or exponential notation.
#pragma once

#include <cstdint>

// Writes value into buffer (bufferSize bytes) and returns the address of the terminating zero,
// or null when the text does not fit. digits 0 gives the shortest text that reads back as the
// same double; a positive count gives at most that many significant digits, correctly rounded.
char* Dtoa_Format(char* buffer, double value, int32_t digits, int32_t bufferSize);
