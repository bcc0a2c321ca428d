// UTF-8 text routines over the engine's 16-bit characters (one to three bytes each): stepping,
// counting, writing, comparing and searching zero-terminated texts.
#pragma once

#include <cstdint>

// Decodes the character at pos and moves pos past it. The lead byte alone decides the length;
// a sequence cut short by the terminating zero stops at that zero.
uint16_t Utf8_DecodeChar(const char*& pos);
// Writes c as one to three bytes at pos and moves pos past them; writes no terminator.
void Utf8_EncodeChar(char*& pos, uint16_t c);
// Number of characters before the terminating zero (0 for a null text).
int32_t Utf8_Length(const char* text);
// Zero when the texts are equal ignoring the case of A to Z; otherwise the difference of the
// first differing characters, taken as they are (0 for a text that has ended).
int32_t Utf8_CompareNoCase(const char* a, const char* b);
// Compares at most n characters exactly; zero when they match.
int32_t Utf8_CompareN(const char* a, const char* b, int32_t n);
// The first character position of text at which pattern starts, or null.
const char* Utf8_FindText(const char* text, const char* pattern);
