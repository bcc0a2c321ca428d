// Image files (PNG, JPEG, GIF) decoded into pixels for textures. The decoders belong to the
// resource modules, which rendering reaches only through their service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/seams/resource_services.h"

// Pixel words 0xAARRGGBB, rows top first; false when the data is no image the decoders know.
bool Render_DecodeImage(const uint8_t* data, size_t length, std::vector<uint32_t>* pixels, int* width, int* height);
// The same image handed to sink a band of rows at a time (a PNG never needs a block of its whole
// size); false when nothing decodes or the sink stopped.
bool Render_DecodeImageRows(const uint8_t* data, size_t length, ImageRowSink* sink);
// The size in a PNG's header; false when the header cannot be read.
bool Render_PNGSize(const uint8_t* data, size_t length, int* width, int* height);
