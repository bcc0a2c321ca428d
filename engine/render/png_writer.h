// The engine's one image writer: a block of 32-bit RGBA pixels saved as a PNG file in the save
// area.
#pragma once

#include <cstdint>

// Pixels: `height` rows, top row first, each `width` x 4 bytes in the order red, green, blue,
// alpha, no padding. True when the file was written.
bool write_png_file(const char* fileName, const uint8_t* pixels, int width, int height);
