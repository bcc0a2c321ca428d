// Text routines over engine blocks: copies, bounded lengths, joining, and appending into a
// growing buffer. Every result is a memory-manager block; null in gives null out.
#pragma once

#include <cstddef>

char* StringDuplicate(const char* text);
char* StringDuplicateLen(const char* text, size_t* length);
size_t String_LengthBounded(const char* text, size_t n);
char* String_Concat(const char* a, const char* b);
// Appends text at *writePos inside *buffer (capacity *capacity), growing the buffer when needed;
// *writePos then points at the copied terminator.
void TextAppendGrow(char** writePos, char** buffer, size_t* capacity, const char* text);
// Turns every "#" of the text into a line break ('\r') and every "\#" into "#", in place; the new
// length.
int Text_ConvertHashNewlines(char* text);
