// Image files held in memory (PNG over libpng, JPEG over libjpeg, GIF over giflib) turned into
// rows of pixel words 0xAARRGGBB, top row first, width x 4 bytes a row. The source bytes are
// never changed, and nothing is read outside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/seams/resource_services.h"

// The whole PNG: pixel words that belong to the shared decoder record and stay valid until
// FreePNG (or the next DecodePNG, which always decodes its own data afresh). Null with -1 x -1
// when the data is not a PNG libpng can read. The halve flag divides the reported size by the
// load scale, which is 1.
uint32_t* DecodePNG(const uint8_t* data, size_t length, int* width, int* height, bool halve);
// The whole PNG decoded straight into the caller's pixel words, width x height of them, with
// no record kept and nothing copied; false (the words empty) with -1 x -1 as DecodePNG.
bool DecodePNGWords(const uint8_t* data, size_t length, std::vector<uint32_t>* pixels, int* width, int* height);
// The size from the header alone; false with -1 x -1. Leaves a decoded image alone.
bool GetPNGSize(const uint8_t* data, size_t length, int* width, int* height, bool halve);
// Frees the decoder record of the last DecodePNG; nothing when there is none.
void FreePNG();

// The PNG handed to sink in bands of kPNGBandRows rows through one band-sized block (an
// interlaced image, whose rows come in passes, in one band); false when libpng cannot read it or
// the sink stopped, with the console texts DecodePNG gives.
constexpr int kPNGBandRows = 64;
bool DecodePNGRows(const uint8_t* data, size_t length, ImageRowSink* sink);

// A new memory-manager block of width x height pixel words (the caller frees it), or null. A
// truncated file gives what it holds; a corrupt one gives null.
uint32_t* DecodeJPEG(const uint8_t* data, size_t length, int* width, int* height);
// The first image on the logical screen, at its place and with its own colour table when it
// has one; the rest of the screen is transparent. A new memory-manager block, or null.
uint32_t* DecodeGIF(const uint8_t* data, size_t length, int* width, int* height);

// Image data from a file or a URL: JPEG, GIF or PNG recognised by their first bytes, in that
// order; false when none of them decodes (the pixels are left empty).
bool DecodeImageFile(const uint8_t* data, size_t length, std::vector<uint32_t>* pixels, int* width, int* height);
