// CBitmap32: the 32-bit working bitmap that sprites and backgrounds keep as their editable pixels
// and from which textures are made. Pixel words are 0xAARRGGBB, rows top first, no padding; a
// word with alpha byte 0 is transparent. Every operation does nothing on an invalid bitmap.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class IBitmap;
class TBitmap;

// Bounds of the opaque pixels, inclusive; allocated through the memory manager, the caller frees.
struct OpaqueBounds {
  int32_t left, top, right, bottom;
};

// An engine colour (blue-green-red, red in the low byte) as an opaque pixel word.
uint32_t ColourToPixel(uint32_t colour);

class CBitmap32 {
 public:
  // An invalid bitmap.
  CBitmap32() = default;
  CBitmap32(const CBitmap32& other);
  // The rectangle of the source; invalid unless it lies inside a valid source.
  CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height);
  // Every pixel the colour with alpha 255; a width or height of 0 or less becomes 1.
  CBitmap32(int32_t width, int32_t height, uint32_t colour);
  // From a 24- or 32-bit bitmap, alpha dropped (255); then the remove-back and smooth flags.
  CBitmap32(IBitmap* bitmap, bool removeBack, bool smooth);
  // keepAlpha: a 32-bit bitmap with its alpha; else any format through the alpha-dropped form.
  CBitmap32(TBitmap* bitmap, bool removeBack, bool smooth, bool keepAlpha);
  // Takes over width x height pixel words and treats them as that constructor treats a 32-bit
  // bitmap of them, without a copy; invalid when the count or the size is wrong.
  CBitmap32(std::vector<uint32_t>&& pixels, int32_t width, int32_t height, bool removeBack, bool smooth,
            bool keepAlpha);
  virtual ~CBitmap32() = default;
  CBitmap32& operator=(const CBitmap32&) = delete;

  bool IsValid() const { return valid_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  uint32_t* GetBits() { return valid_ ? pixels_.data() : nullptr; }
  const uint32_t* GetBits() const { return valid_ ? pixels_.data() : nullptr; }
  uint32_t GetByteSize() const { return size_; }

  void Assign(const CBitmap32& other);
  // The bottom-left pixel's colour becomes transparent wherever it occurs, then the transparent
  // pixels take a neighbour's colour.
  void RemoveBackground();
  void FillTransparentColours();
  // Each transparent pixel takes 32 of alpha from every pixel of the 3 x 3 block around it.
  void SmoothEdges();
  // Alpha becomes the smaller of its own and the other bitmap's brightness, over the common area.
  void SetAlphaFrom(const CBitmap32& other);
  // Nearest-neighbour resize.
  void Resize(int32_t width, int32_t height);
  OpaqueBounds* GetOpaqueBounds() const;
  // A format-7 TBitmap with the bytes red, green, blue, alpha (for PNG writing); null when invalid.
  std::unique_ptr<TBitmap> ToTBitmap() const;
  // kind 0 horizontal, 1 vertical, 2 rectangle, 3 ellipse, 4 double horizontal, 5 double vertical.
  void CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind);

 private:
  // Converts 24- and 32-bit sources with alpha 255 (false for other formats).
  bool FromAlphaDropped(IBitmap* bitmap);
  void ApplyFlags(bool removeBack, bool smooth);
  void Allocate(int32_t width, int32_t height);
  void Invalidate();

  bool valid_ = false;
  int32_t width_ = 0, height_ = 0;
  uint32_t size_ = 0;
  std::vector<uint32_t> pixels_;
};
