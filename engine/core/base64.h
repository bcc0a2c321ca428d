// Base64 with the standard alphabet and "=" padding, for the base64 built-ins, byte buffers,
// secure map files and the network layer.
#pragma once

#include <cstdint>

// Writes the text of count bytes and a zero byte to out, which must hold
// 4 * ceil(count / 3) + 1 bytes. No bytes give the empty text.
void Base64_Encode(const void* bytes, int32_t count, char* out);
// Decodes text from its start up to the first "=", the first character outside the alphabet or
// the end. Writes at most capacity - 1 bytes; with terminate set, a zero byte follows them when
// fewer than capacity - 1 were written.
void Base64_Decode(const char* text, int32_t capacity, uint8_t* out, bool terminate);
