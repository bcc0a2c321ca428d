// Images taken from what has been drawn: a rectangle of the screen (the current target) or of a
// surface as a new 32-bit bitmap, for sprites and backgrounds made from them.
#pragma once

#include <cstdint>
#include <memory>

class TBitmap;

// The rectangle, started at 0 or more and cut to the current view's bounds; null when nothing
// is left or the read fails.
std::unique_ptr<TBitmap> GR_GrabScreenBitmap(int x, int y, int width, int height);
// w x h pixels of a surface at (x, y) (outside the surface reads as zero); null without a
// device, for a missing surface or when the read fails.
std::unique_ptr<TBitmap> GR_Surface_ToBitmap(int id, int x, int y, int width, int height);
// A 32-bit bitmap holding width x height pixel words (rows top first); null for a size the
// engine does not allocate.
std::unique_ptr<TBitmap> TBitmap_FromPixels(const uint32_t* pixels, int width, int height);
