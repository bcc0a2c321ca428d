// CBitmap32: construction from other bitmaps and the pixel operations on it.
#include "engine/resources/bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/resources/bitmap.h"

namespace {

// A word counts as opaque from the first alpha step upward: any word below this has alpha byte 0,
// whatever its colour bits.
constexpr uint32_t kOpaqueFrom = 0x01000000u;

bool Transparent(uint32_t word) { return word < kOpaqueFrom; }

// Per channel colour1 x (1 - t) + colour2 x t, rounded; engine colours in, engine colour out.
uint32_t MixColour(uint32_t colour1, uint32_t colour2, double t) {
  // Only the three colour bytes are mixed, so the result's top byte is 0. For example, 0x0000FF
  // and 0xFF0000 at t 0.5 give 127.5 per channel, which rounds to 0x800080. The clamp stops a t
  // outside 0 to 1 from wrapping a channel.
  uint32_t result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double a = (colour1 >> shift) & 0xFF, b = (colour2 >> shift) & 0xFF;
    const long channel = std::lround(a * (1 - t) + b * t);
    result |= uint32_t(std::clamp(channel, 0L, 255L)) << shift;
  }
  return result;
}

// Writes an engine colour into a 24-bit pixel (bytes blue, green, red).
void PutColour24(uint8_t* pixel, uint32_t colour) {
  // Engine colours keep red in the low byte, so blue (bits 16 to 23) goes to byte 0.
  pixel[0] = uint8_t(colour >> 16);
  pixel[1] = uint8_t(colour >> 8);
  pixel[2] = uint8_t(colour);
}

}  // namespace

uint32_t ColourToPixel(uint32_t colour) {
  // Swaps the red and blue bytes and sets alpha 255: engine red 0x0000FF becomes 0xFFFF0000.
  return 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

void CBitmap32::Invalidate() {
  valid_ = false;
  width_ = height_ = 0;
  size_ = 0;
  pixels_.clear();
  // shrink_to_fit returns the pixel memory rather than only emptying the vector.
  pixels_.shrink_to_fit();
}

void CBitmap32::Allocate(int32_t width, int32_t height) {
  // A refused size leaves the bitmap invalid with no pixels, and every operation checks valid_.
  if (!ImageSizeAllowed(width, height)) {
    Invalidate();
    return;
  }
  valid_ = true;
  width_ = width;
  height_ = height;
  // This fits in 32 bits: the pixel cap times 4 is 256 MiB.
  size_ = uint32_t(width) * uint32_t(height) * 4;
  pixels_.assign(size_t(width) * size_t(height), 0);
}

CBitmap32::CBitmap32(const CBitmap32& other) { Assign(other); }

CBitmap32::CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height) {
  // The sums are taken in 64 bits so x + width cannot overflow. A width or height of 0 gives a
  // valid bitmap with no pixels.
  if (!source.valid_ || x < 0 || y < 0 || width < 0 || height < 0 || int64_t(x) + width > source.width_ ||
      int64_t(y) + height > source.height_)
    return;
  Allocate(width, height);
  // Copies one row span per row, starting at column x of source row y + row.
  for (int32_t row = 0; row < height; ++row)
    std::copy_n(source.pixels_.begin() + (size_t(y + row) * size_t(source.width_) + size_t(x)), size_t(width),
                pixels_.begin() + size_t(row) * size_t(width));
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour) {
  Allocate(std::max(width, 1), std::max(height, 1));
  // The fill does nothing on a bitmap that Allocate refused, since its pixel vector is empty.
  std::fill(pixels_.begin(), pixels_.end(), ColourToPixel(colour));
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBack, bool smooth) {
  // The flags apply only when the conversion produced pixels.
  if (FromAlphaDropped(bitmap)) ApplyFlags(removeBack, smooth);
}

CBitmap32::CBitmap32(TBitmap* bitmap, bool removeBack, bool smooth, bool keepAlpha) {
  if (!bitmap) return;
  if (keepAlpha) {
    if (bitmap->GetFormat() != kBitmapFormat32) return;
    int32_t stride = 0;
    // Lock allocates a cleared block when the bitmap has none, so a bitmap that was never filled
    // reads as transparent black.
    const uint8_t* data = bitmap->Lock(0, nullptr, &stride);
    if (!data) return;
    Allocate(bitmap->GetWidth(), bitmap->GetHeight());
    if (!valid_) return;
    // The block's bytes, blue, green, red, alpha, read as little-endian words already form
    // 0xAARRGGBB, so each row is copied as it is.
    for (int32_t row = 0; row < height_; ++row)
      std::memcpy(pixels_.data() + size_t(row) * size_t(width_), data + size_t(row) * size_t(stride),
                  size_t(width_) * 4);
    bitmap->Unlock(const_cast<uint8_t*>(data));
  } else if (bitmap->GetFormat() == kBitmapFormat24 || bitmap->GetFormat() == kBitmapFormat32) {
    if (!FromAlphaDropped(bitmap)) return;
  } else {
    // Other formats go through a copy, so the caller's bitmap is neither locked nor given a block
    // here.
    TBitmap copy;
    copy.CopyFrom(bitmap);
    if (!FromAlphaDropped(&copy)) return;
  }
  ApplyFlags(removeBack, smooth);
}

CBitmap32::CBitmap32(std::vector<uint32_t>&& pixels, int32_t width, int32_t height, bool removeBack, bool smooth,
                     bool keepAlpha) {
  if (!ImageSizeAllowed(width, height) || pixels.size() != size_t(width) * size_t(height)) return;
  valid_ = true;
  width_ = width;
  height_ = height;
  size_ = uint32_t(width) * uint32_t(height) * 4;
  pixels_ = std::move(pixels);
  // Without keepAlpha every word becomes opaque and keeps its colour bits.
  if (!keepAlpha)
    for (uint32_t& word : pixels_) word |= 0xFF000000u;
  ApplyFlags(removeBack, smooth);
}

bool CBitmap32::FromAlphaDropped(IBitmap* bitmap) {
  if (!bitmap) return false;
  const int32_t format = bitmap->GetFormat();
  if (format != kBitmapFormat24 && format != kBitmapFormat32) return false;
  // Pixels are 3 bytes apart in 24-bit rows and 4 in 32-bit rows; the fourth byte of a 32-bit
  // pixel is ignored.
  const size_t bytes = format == kBitmapFormat24 ? 3 : 4;
  int32_t stride = 0;
  uint8_t* data = bitmap->Lock(0, nullptr, &stride);
  if (!data) return false;
  // Unlock below runs even when Allocate refuses the size, so the lock is released on that path as
  // well.
  Allocate(bitmap->GetWidth(), bitmap->GetHeight());
  if (valid_) {
    for (int32_t y = 0; y < height_; ++y) {
      const uint8_t* row = data + size_t(y) * size_t(stride);
      uint32_t* out = pixels_.data() + size_t(y) * size_t(width_);
      for (int32_t x = 0; x < width_; ++x, row += bytes)
        out[x] = 0xFF000000u | uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
    }
  }
  bitmap->Unlock(data);
  return valid_;
}

void CBitmap32::ApplyFlags(bool removeBack, bool smooth) {
  // Smoothing works on the transparent pixels that RemoveBackground makes, so it runs only with
  // removeBack.
  if (!removeBack) return;
  RemoveBackground();
  if (smooth) SmoothEdges();
}

void CBitmap32::Assign(const CBitmap32& other) {
  if (&other == this) return;
  valid_ = other.valid_;
  width_ = other.width_;
  height_ = other.height_;
  size_ = other.size_;
  pixels_ = other.pixels_;
}

void CBitmap32::RemoveBackground() {
  if (!valid_ || pixels_.empty()) return;
  // The key is the colour of the bottom-left pixel (last row, column 0), with alpha ignored. Every
  // pixel of that colour keeps its colour bits and gets alpha 0.
  const uint32_t key = pixels_[size_t(height_ - 1) * size_t(width_)] & 0xFFFFFF;
  for (uint32_t& word : pixels_)
    if ((word & 0xFFFFFF) == key) word &= 0xFFFFFF;
  FillTransparentColours();
}

void CBitmap32::FillTransparentColours() {
  if (!valid_) return;
  const int32_t w = width_, h = height_;
  uint32_t* p = pixels_.data();
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& word = p[size_t(y) * size_t(w) + size_t(x)];
      // Neighbours are tried left, right, above and below, and the first opaque one wins. The
      // copied colour has alpha 0, so a filled pixel stays transparent and never feeds a later
      // pixel in the same pass; a transparent pixel with no opaque neighbour keeps its colour.
      if (!Transparent(word)) continue;
      const uint32_t* here = &word;
      const uint32_t* source = nullptr;
      if (x > 0 && !Transparent(here[-1])) source = here - 1;
      else if (x < w - 1 && !Transparent(here[1])) source = here + 1;
      else if (y > 0 && !Transparent(here[-w])) source = here - w;
      else if (y < h - 1 && !Transparent(here[w])) source = here + w;
      if (source) word = *source & 0xFFFFFF;
    }
  }
}

void CBitmap32::SmoothEdges() {
  if (!valid_) return;
  const int32_t w = width_, h = height_;
  uint32_t* p = pixels_.data();
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // Each transparent pixel lowers by 32 every pixel in its 3 x 3 block whose alpha is at least
      // 32. A pixel starting at 255 falls through 223, 191 and so on no lower than 31, so it never
      // turns transparent during the pass.
      if (!Transparent(p[size_t(y) * size_t(w) + size_t(x)])) continue;
      for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny) {
        for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
          uint32_t& word = p[size_t(ny) * size_t(w) + size_t(nx)];
          if ((word >> 24) >= 32) word -= 32u << 24;
        }
      }
    }
  }
}

void CBitmap32::SetAlphaFrom(const CBitmap32& other) {
  if (!valid_ || !other.valid_) return;
  const int32_t w = std::min(width_, other.width_), h = std::min(height_, other.height_);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& word = pixels_[size_t(y) * size_t(width_) + size_t(x)];
      const uint32_t o = other.pixels_[size_t(y) * size_t(other.width_) + size_t(x)];
      // Brightness is the plain mean of the three colour bytes: pure 0xFF0000 gives 85, so alpha
      // becomes at most 85. Pixels outside the common area keep their alpha.
      const uint32_t brightness = (((o >> 16) & 0xFF) + ((o >> 8) & 0xFF) + (o & 0xFF)) / 3;
      const uint32_t alpha = std::min(word >> 24, brightness);
      word = (word & 0xFFFFFF) | alpha << 24;
    }
  }
}

void CBitmap32::Resize(int32_t width, int32_t height) {
  // An invalid bitmap, an unchanged size or a refused size leaves the pixels as they are.
  if (!valid_ || (width == width_ && height == height_) || !ImageSizeAllowed(width, height)) return;
  std::vector<uint32_t> resized(size_t(width) * size_t(height), 0);
  for (int32_t y = 0; y < height; ++y) {
    // The source row is y x oldHeight / newHeight, rounded down, so halving 4 rows picks rows 0
    // and 2; columns are chosen the same way.
    const int64_t sy = int64_t(y) * height_ / height;
    for (int32_t x = 0; x < width; ++x) {
      const int64_t sx = int64_t(x) * width_ / width;
      if (sx < width_ && sy < height_)
        resized[size_t(y) * size_t(width) + size_t(x)] = pixels_[size_t(sy) * size_t(width_) + size_t(sx)];
    }
  }
  pixels_ = std::move(resized);
  width_ = width;
  height_ = height;
  size_ = uint32_t(width) * uint32_t(height) * 4;
}

OpaqueBounds* CBitmap32::GetOpaqueBounds() const {
  // For an invalid or empty bitmap the bounds are whatever MEM_ALLOC returned.
  auto* bounds = static_cast<OpaqueBounds*>(MEM_ALLOC(sizeof(OpaqueBounds), true));
  if (!valid_ || pixels_.empty()) return bounds;
  *bounds = {width_ - 1, height_ - 1, 0, 0};
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      if (Transparent(pixels_[size_t(y) * size_t(width_) + size_t(x)])) continue;
      bounds->left = std::min(bounds->left, x);
      bounds->top = std::min(bounds->top, y);
      bounds->right = std::max(bounds->right, x);
      bounds->bottom = std::max(bounds->bottom, y);
    }
  }
  return bounds;
}

std::unique_ptr<TBitmap> CBitmap32::ToTBitmap() const {
  if (!valid_) return nullptr;
  std::unique_ptr<TBitmap> bitmap = CreateTBitmap();
  bitmap->SetFormat(kBitmapFormat32);
  bitmap->SetWidth(width_);
  bitmap->SetHeight(height_);
  int32_t stride = 0;
  uint8_t* data = bitmap->Lock(0, nullptr, &stride);
  // If Lock cannot allocate, the unique_ptr frees the new bitmap.
  if (!data) return nullptr;
  for (int32_t y = 0; y < height_; ++y) {
    uint8_t* out = data + size_t(y) * size_t(stride);
    for (int32_t x = 0; x < width_; ++x, out += 4) {
      const uint32_t word = pixels_[size_t(y) * size_t(width_) + size_t(x)];
      // Bytes go out red, green, blue, alpha, unlike the blue-first order that FromAlphaDropped
      // reads.
      out[0] = uint8_t(word >> 16);
      out[1] = uint8_t(word >> 8);
      out[2] = uint8_t(word);
      out[3] = uint8_t(word >> 24);
    }
  }
  bitmap->Unlock(data);
  return bitmap;
}

void CBitmap32::CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind) {
  // Sizes below 1 become 1. A refused size or a failed Lock leaves this bitmap unchanged.
  const int32_t w = std::max(width, 1), h = std::max(height, 1);
  if (!ImageSizeAllowed(w, h)) return;
  TBitmap bitmap;
  bitmap.SetFormat(kBitmapFormat24);
  bitmap.SetWidth(w);
  bitmap.SetHeight(h);
  int32_t stride = 0;
  uint8_t* data = bitmap.Lock(0, nullptr, &stride);
  if (!data) return;
  auto pixel = [&](int32_t x, int32_t y) { return data + size_t(y) * size_t(stride) + size_t(x) * 3; };
  // g is half the shorter side: the number of rings in the ellipse kind and the divisor in the
  // rectangle kind.
  const double g = std::min(w, h) * 0.5;
  if (kind == 3) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) PutColour24(pixel(x, y), colour1);
    // Ring i is a filled ellipse inset i pixels on each side, drawn over the larger one before it.
    // For 10 x 10, g is 5 and rings 0 to 4 take t 0, 0.2 and so on up to 0.8, so the centre never
    // reaches colour2 exactly.
    for (int32_t i = 0; i < g; ++i) {
      const uint32_t colour = MixColour(colour1, colour2, i / g);
      const double rx = (w - 2.0 * i) / 2, ry = (h - 2.0 * i) / 2;
      for (int32_t y = i; y <= h - 1 - i; ++y) {
        for (int32_t x = i; x <= w - 1 - i; ++x) {
          const double dx = (x - w / 2.0) / rx, dy = (y - h / 2.0) / ry;
          if (dx * dx + dy * dy <= 1) PutColour24(pixel(x, y), colour);
        }
      }
    }
  } else if (kind >= 0 && kind <= 5) {
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        // Kinds 0 and 1 run from colour1 at the left or top edge to (w-1)/w of the way at the far
        // edge. Kind 2 uses the distance to the nearest edge, so the centre of 10 x 10 (distance
        // 4) gets t 0.8. Kinds 4 and 5 are colour1 at both sides and go toward colour2 in the
        // middle: width 10 gives t 0.8 at x 4 and 0 at x 9.
        double t = 0;
        switch (kind) {
          case 0: t = double(x) / w; break;
          case 1: t = double(y) / h; break;
          case 2: t = std::min({x, w - 1 - x, y, h - 1 - y}) / g; break;
          case 4: t = std::min(x, w - 1 - x) / (w * 0.5); break;
          case 5: t = std::min(y, h - 1 - y) / (h * 0.5); break;
        }
        PutColour24(pixel(x, y), MixColour(colour1, colour2, t));
      }
    }
  }
  // Any other kind keeps the cleared block, so the result is opaque black.
  bitmap.Unlock(data);
  // Converting through the 24-bit path gives every pixel alpha 255 and takes this bitmap's size
  // and validity from the result.
  CBitmap32 converted(static_cast<IBitmap*>(&bitmap), false, false);
  Assign(converted);
}
