// Numbers in files are always read and written in the C locale, whatever locale the process has
// switched to for other work: a file written on one machine reads the same on every other.
#pragma once

#include <cstddef>
#include <string>

// strtod in the C locale; *end (when given) points past the characters used.
double CNumber_Parse(const char* text, char** end);
// snprintf in the C locale with one real argument.
std::string CNumber_Format(const char* format, double value);
