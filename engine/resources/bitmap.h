// Bitmaps of any of seven pixel formats (TBitmap behind IBitmap), read from BMP files or filled
// by the engine, and the single-image loader (BitmapLoader behind IBitmapLoader) that hands them
// out. Storage is a BMP file image without its "BM" signature: 52 header bytes, then the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class MemoryStream;

// Format codes: 1 (1 bit), 2 (4), 3 (8), 4 (15), 5 (16), 6 (24: blue, green, red), 7 (32).
constexpr int32_t kBitmapFormat32 = 7;
constexpr int32_t kBitmapFormat24 = 6;
constexpr int32_t kBitmapFormat8 = 3;
// Header bytes of a block the engine builds (the BMP file header less its signature, and the
// 40-byte info header); rows follow.
constexpr size_t kBitmapBlockHeader = 52;
// The most pixels one image may hold (a 256 MiB block of words) and the longest side: image
// files declare their size before their data, so a few bytes could otherwise ask for gigabytes.
constexpr int64_t kMaxImagePixels = int64_t(8192) * 8192;
constexpr int32_t kMaxImageSide = 32768;
// True when width x height pixels are a size the engine will allocate.
bool ImageSizeAllowed(int64_t width, int64_t height);
// The image decoders' test of a size read from a file, made before anything of that size is
// allocated: false, with a console line, past either cap. A side up to kMaxImageSide decodes, so
// that a run-time sprite wider than a texture can still be refused with its placeholder.
bool Image_DeclaredSizeAllowed(int64_t width, int64_t height);

// Maps a BMP bit count 1, 4, 8, 15, 16, 24 to the format codes 1 to 6; anything else is 7.
int32_t FormatFromBitCount(int32_t bitCount);
// Bytes a row of the format takes (integer division; rows are not padded).
int64_t BitmapStride(int32_t format, int32_t width);

class IBitmap {
 public:
  virtual ~IBitmap() = default;
  // Reads a BMP file from the stream's position; false when nothing was read.
  virtual bool LoadFromStream(MemoryStream* stream) = 0;
  virtual void SetWidth(int32_t width) = 0;
  virtual int32_t GetWidth() const = 0;
  virtual void SetHeight(int32_t height) = 0;
  virtual int32_t GetHeight() const = 0;
  virtual void SetFormat(int32_t format) = 0;
  virtual int32_t GetFormat() const = 0;
  // The pixel data (allocating a cleared block when there is none); rowPointer gets the start of
  // the row, stride the bytes a row. Null when no block can be made for the size.
  virtual uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) = 0;
  virtual void Unlock(uint8_t* bits) = 0;
  virtual void CopyFrom(const IBitmap* other) = 0;
  virtual void FreeBits() = 0;
  virtual bool IsDirty() const = 0;
  // Takes ownership of a block of 32-bit pixels built by the engine.
  virtual void Attach(std::unique_ptr<uint8_t[]> block, size_t size) = 0;
};

class TBitmap final : public IBitmap {
 public:
  TBitmap() = default;
  bool LoadFromStream(MemoryStream* stream) override;
  void SetWidth(int32_t width) override;
  int32_t GetWidth() const override { return width_; }
  void SetHeight(int32_t height) override;
  int32_t GetHeight() const override { return height_; }
  void SetFormat(int32_t format) override;
  int32_t GetFormat() const override { return format_; }
  uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) override;
  void Unlock(uint8_t*) override {}
  void CopyFrom(const IBitmap* other) override;
  void FreeBits() override;
  bool IsDirty() const override { return false; }
  void Attach(std::unique_ptr<uint8_t[]> block, size_t size) override;

  int32_t Stride() const { return stride_; }
  size_t BlockSize() const { return blockSize_; }
  const uint8_t* Block() const { return block_.get(); }

 private:
  // Takes data, size and format from the block's header; false (and the block freed) when the
  // header does not describe rows that lie inside the block.
  bool ReadHeader();
  void RecomputeStride();

  std::unique_ptr<uint8_t[]> block_;
  size_t blockSize_ = 0;
  uint8_t* data_ = nullptr;
  // Blocks read from a BMP file count their data offset from the missing signature.
  bool offsetCountsSignature_ = false;
  int32_t format_ = kBitmapFormat32;
  int32_t width_ = 0, height_ = 0;
  int32_t stride_ = 0;
};

std::unique_ptr<TBitmap> CreateTBitmap();

class IBitmapLoader {
 public:
  virtual ~IBitmapLoader() = default;
  virtual bool IsMultiFrame() const = 0;
  virtual int32_t GetCount() const = 0;
  // A new bitmap owned by the caller, or null when index is not below the count.
  virtual std::unique_ptr<TBitmap> GetBitmap(int32_t index) const = 0;
};

class BitmapLoader final : public IBitmapLoader {
 public:
  BitmapLoader(std::unique_ptr<uint8_t[]> block, size_t size) : block_(std::move(block)), size_(size) {}
  bool IsMultiFrame() const override { return false; }
  int32_t GetCount() const override { return 1; }
  std::unique_ptr<TBitmap> GetBitmap(int32_t index) const override;

 private:
  std::unique_ptr<uint8_t[]> block_;
  size_t size_;
};

// A loader over width x height pixel words; null when the size is negative or too large.
std::unique_ptr<BitmapLoader> CreateBitmapLoader(const uint32_t* pixels, int32_t width, int32_t height);
// The same pixels as a bitmap of their own, made in one block (no loader's copy between).
std::unique_ptr<TBitmap> CreateTBitmapFromPixels(const uint32_t* pixels, int32_t width, int32_t height);
