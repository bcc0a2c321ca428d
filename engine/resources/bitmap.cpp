// TBitmap and BitmapLoader: BMP file images and engine-built pixel blocks.
#include "engine/resources/bitmap.h"

#include <bit>
#include <cstring>
#include <utility>

#include "engine/core/console.h"
#include "engine/core/data_image.h"
#include "engine/core/memory_stream.h"

// Holds images as one block of header and rows, reads BMP files into that form and builds the same
// form from pixel words. Whatever its source, a finished block goes through one header check that
// sets the data pointer, size, format and stride together, or frees the block. Files also have
// their rows turned top first, and 8-bit ones become 32-bit. The loader keeps one block and gives
// out copies, while the direct route hands its block over without copying.
static_assert(std::endian::native == std::endian::little, "pixel words are stored as their little-endian bytes");

namespace {

// Indexed by format code, the reverse of FormatFromBitCount for codes 1 to 7. Code 0 is not a
// format; its entry just fills the place.
constexpr int32_t kBitCounts[8] = {32, 1, 4, 8, 15, 16, 24, 32};

// The 52 header bytes of a block the engine builds.
void WriteBlockHeader(uint8_t* block, size_t size, int32_t width, int32_t height, int32_t format) {
  // Field offsets are those of a BMP file less 2 for the absent signature: the width, at 18 in a
  // file, is at 16 here.
  const DataImage header(block, size);
  header.WriteU32(0, 0);
  header.WriteU32(4, 0);
  // Counted from the start of the block, unlike a file's offset, so offsetCountsSignature_ must be
  // false for blocks built here.
  header.WriteU32(8, uint32_t(kBitmapBlockHeader));
  header.WriteU32(12, 40);
  header.WriteU32(16, uint32_t(width));
  header.WriteU32(20, uint32_t(height));
  header.WriteU16(24, 1);
  // The real bit count (32 for the engine's usual blocks), so that a copy re-reads its format.
  header.WriteU16(26, uint16_t(kBitCounts[format >= 1 && format <= 7 ? format : 7]));
  std::memset(block + 28, 0, kBitmapBlockHeader - 28);
}

}  // namespace

bool ImageSizeAllowed(int64_t width, int64_t height) {
  // The sides are tested before the product, which therefore stays small. 32768 x 2048 is exactly
  // the pixel cap and passes; 32768 x 2049 does not. A side of 0 is allowed.
  return width >= 0 && height >= 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

bool Image_DeclaredSizeAllowed(int64_t width, int64_t height) {
  if (ImageSizeAllowed(width, height)) return true;
  RunnerConsole.Output("Image of %lld x %lld pixels refused: the most is %d on a side and %lld pixels\n",
                       static_cast<long long>(width), static_cast<long long>(height), kMaxImageSide,
                       static_cast<long long>(kMaxImagePixels));
  return false;
}

int32_t FormatFromBitCount(int32_t bitCount) {
  switch (bitCount) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
  }
}

// Computed in 64 bits, since a width near the 32-bit limit times 4 would overflow an int32_t.
int64_t BitmapStride(int32_t format, int32_t width) {
  switch (format) {
    case 1: return width / 8;
    case 2: return width / 2;
    case 3: return width;
    case 4:
    case 5: return int64_t(width) * 2;
    case 6: return int64_t(width) * 3;
    default: return int64_t(width) * 4;
  }
}

void TBitmap::RecomputeStride() {
  const int64_t stride = BitmapStride(format_, width_);
  // A stride that does not fit becomes 0: a width of 600000000 at 4 bytes a pixel needs 2400000000
  // bytes, above INT32_MAX.
  stride_ = stride >= 0 && stride <= INT32_MAX ? int32_t(stride) : 0;
}

// The setters change the shape that the next Lock allocates. A block already held is not resized,
// so set width, height and format before the first Lock or after FreeBits.
void TBitmap::SetWidth(int32_t width) {
  width_ = width;
  RecomputeStride();
}

void TBitmap::SetHeight(int32_t height) {
  height_ = height;
  RecomputeStride();
}

void TBitmap::SetFormat(int32_t format) {
  format_ = format;
  RecomputeStride();
}

// Width, height and format stay, so a later Lock can allocate a cleared block of the same shape.
void TBitmap::FreeBits() {
  block_.reset();
  blockSize_ = 0;
  data_ = nullptr;
  offsetCountsSignature_ = false;
}

bool TBitmap::ReadHeader() {
  // With 52 bytes present, the four header reads below stay inside the block and need no tests of
  // their own.
  if (!block_ || blockSize_ < kBitmapBlockHeader) {
    FreeBits();
    return false;
  }
  const DataImage header(block_.get(), blockSize_);
  uint32_t offset = 0;
  int32_t width = 0, height = 0;
  uint16_t bits = 0;
  header.ReadU32(8, &offset);
  header.ReadS32(16, &width);
  header.ReadS32(20, &height);
  header.ReadU16(26, &bits);
  // A file whose rows begin at byte 54 gives 54 - 2 = 52, the first byte after the header in this
  // block.
  const int64_t start = int64_t(offset) - (offsetCountsSignature_ ? 2 : 0);
  const int32_t format = FormatFromBitCount(bits);
  const int64_t stride = BitmapStride(format, width);
  // Rows stored bottom-up with a negative height, and rows that run past the block, are refused.
  if (start < int64_t(kBitmapBlockHeader) || !ImageSizeAllowed(width, height) ||
      !header.Contains(size_t(start), size_t(stride * height))) {
    FreeBits();
    return false;
  }
  // The members change only after all tests have passed, so they describe rows that lie inside the
  // block.
  data_ = block_.get() + start;
  width_ = width;
  height_ = height;
  format_ = format;
  stride_ = int32_t(stride);
  return true;
}

bool TBitmap::LoadFromStream(MemoryStream* stream) {
  if (!stream || stream->GetSize() == stream->GetPosition()) return false;
  char signature[2] = {0, 0};
  if (stream->ReadBytes(signature, 2) != 2 || signature[0] != 'B' || signature[1] != 'M') return false;
  const int64_t size = stream->GetSize() - 2;
  // The two signature bytes are already taken off, so this asks for a complete header. The upper
  // limit keeps the size within an int32_t.
  if (size < int64_t(kBitmapBlockHeader) || size > INT32_MAX) return false;
  FreeBits();
  block_ = std::make_unique<uint8_t[]>(size_t(size));
  blockSize_ = size_t(size);
  offsetCountsSignature_ = true;
  std::memcpy(block_.get(), stream->GetBuffer() + 2, blockSize_);
  // The whole stream counts as one image, and nothing is left to read after it.
  stream->SetPosition(int32_t(stream->GetSize()));
  // The size the file declares, judged before anything of that size is made from it.
  int32_t declaredWidth = 0, declaredHeight = 0;
  const DataImage header(block_.get(), blockSize_);
  header.ReadS32(16, &declaredWidth);
  header.ReadS32(20, &declaredHeight);
  // Negative sizes skip this test and its console line; ReadHeader refuses them just below.
  if (declaredWidth >= 0 && declaredHeight >= 0 && !Image_DeclaredSizeAllowed(declaredWidth, declaredHeight)) {
    FreeBits();
    return false;
  }
  if (!ReadHeader()) return false;

  // Files keep their rows bottom-up; the engine's rows are top first.
  std::unique_ptr<uint8_t[]> row = std::make_unique<uint8_t[]>(size_t(stride_) + 1);
  // Swaps rows from both ends inwards. With 5 rows it swaps 0 with 4 and 1 with 3, and row 2
  // stays; with 0 or 1 row it does nothing.
  for (int32_t j = 0; j < height_ - 1 - j; ++j) {
    uint8_t* a = data_ + size_t(j) * size_t(stride_);
    uint8_t* b = data_ + size_t(height_ - 1 - j) * size_t(stride_);
    std::memcpy(row.get(), a, size_t(stride_));
    std::memcpy(a, b, size_t(stride_));
    std::memcpy(b, row.get(), size_t(stride_));
  }

  if (format_ == kBitmapFormat8) {
    // Palette entries (blue, green, red, reserved) follow the info header and end where the rows
    // begin; an index past them reads as black.
    const DataImage block(block_.get(), blockSize_);
    uint32_t infoSize = 40;
    block.ReadU32(12, &infoSize);
    // With a 40-byte info header the palette starts at 52, so index 3 is read at 64. A full
    // palette of 256 entries ends at 52 + 1024 = 1076.
    const size_t palette = 12 + size_t(infoSize);
    const size_t paletteEnd = size_t(data_ - block_.get());
    const size_t newSize = size_t(width_) * size_t(height_) * 4 + kBitmapBlockHeader;
    std::unique_ptr<uint8_t[]> expanded = std::make_unique<uint8_t[]>(newSize);
    WriteBlockHeader(expanded.get(), newSize, width_, height_, kBitmapFormat32);
    uint8_t* out = expanded.get() + kBitmapBlockHeader;
    for (int32_t y = 0; y < height_; ++y) {
      for (int32_t x = 0; x < width_; ++x) {
        const size_t entry = palette + size_t(data_[size_t(y) * size_t(stride_) + size_t(x)]) * 4;
        uint32_t word = 0xFF000000u;
        if (entry + 4 <= paletteEnd) {
          const uint8_t* p = block_.get() + entry;
          word |= uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
        // Little-endian order stores the word as blue, green, red, alpha.
        std::memcpy(out, &word, 4);
        out += 4;
      }
    }
    const int32_t width = width_, height = height_;
    // The palette and indices live in the old block, so it can go only after the loop. This also
    // clears offsetCountsSignature_; left set, a copy of the new block would compute a start of 50
    // and be refused.
    FreeBits();
    block_ = std::move(expanded);
    blockSize_ = newSize;
    data_ = block_.get() + kBitmapBlockHeader;
    width_ = width;
    height_ = height;
    format_ = kBitmapFormat32;
    RecomputeStride();
  }
  return true;
}

uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) {
  // Allocation happens on the first Lock; later calls return the same data, so pixels written
  // earlier are kept.
  if (!block_) {
    if (!ImageSizeAllowed(width_, height_)) return nullptr;
    const size_t size = size_t(stride_) * size_t(height_) + kBitmapBlockHeader;
    block_ = std::make_unique<uint8_t[]>(size);  // cleared
    blockSize_ = size;
    offsetCountsSignature_ = false;
    WriteBlockHeader(block_.get(), size, width_, height_, format_);
    data_ = block_.get() + kBitmapBlockHeader;
  }
  // The row is not checked here; callers pass one from 0 to height - 1.
  if (rowPointer) *rowPointer = data_ + int64_t(row) * stride_;
  if (stride) *stride = stride_;
  return data_;
}

void TBitmap::CopyFrom(const IBitmap* other) {
  FreeBits();
  if (!other) return;
  width_ = other->GetWidth();
  height_ = other->GetHeight();
  RecomputeStride();
  const TBitmap* source = dynamic_cast<const TBitmap*>(other);
  // Another kind of IBitmap, or a TBitmap without a block, passes on its width and height but no
  // pixels.
  if (!source || !source->block_) return;
  block_ = std::make_unique<uint8_t[]>(source->blockSize_);
  std::memcpy(block_.get(), source->block_.get(), source->blockSize_);
  blockSize_ = source->blockSize_;
  // The flag must travel with the bytes, as it decides how ReadHeader reads their data offset.
  offsetCountsSignature_ = source->offsetCountsSignature_;
  // Finds data_ again inside the copy; the source's pointer would refer to the source's block.
  ReadHeader();
}

void TBitmap::Attach(std::unique_ptr<uint8_t[]> block, size_t size) {
  FreeBits();
  block_ = std::move(block);
  blockSize_ = size;
  if (ReadHeader()) {
    format_ = kBitmapFormat32;
    RecomputeStride();
  }
}

std::unique_ptr<TBitmap> CreateTBitmap() { return std::make_unique<TBitmap>(); }

std::unique_ptr<TBitmap> BitmapLoader::GetBitmap(int32_t index) const {
  if (index != 0 || !block_) return nullptr;
  // The loader keeps its own block, so GetBitmap can be called again and each bitmap may be
  // changed freely.
  std::unique_ptr<uint8_t[]> copy = std::make_unique<uint8_t[]>(size_);
  std::memcpy(copy.get(), block_.get(), size_);
  std::unique_ptr<TBitmap> bitmap = CreateTBitmap();
  bitmap->Attach(std::move(copy), size_);
  return bitmap;
}

namespace {

// A 32-bit block of width x height pixel words (zero without pixels) and its size; null when the
// size is negative or too large.
std::unique_ptr<uint8_t[]> PixelBlock(const uint32_t* pixels, int32_t width, int32_t height, size_t* size) {
  if (!ImageSizeAllowed(width, height)) return nullptr;
  const size_t count = size_t(width) * size_t(height);
  *size = count * 4 + kBitmapBlockHeader;
  // The block may start unset when pixels are given, because the header fills the first 52 bytes
  // and the copy fills the rest. Otherwise it must start cleared. A 2 x 3 image takes 24 + 52 = 76
  // bytes.
  std::unique_ptr<uint8_t[]> block =
      pixels && count ? std::make_unique_for_overwrite<uint8_t[]>(*size) : std::make_unique<uint8_t[]>(*size);
  WriteBlockHeader(block.get(), *size, width, height, kBitmapFormat32);
  if (pixels && count) std::memcpy(block.get() + kBitmapBlockHeader, pixels, count * 4);
  return block;
}

}  // namespace

std::unique_ptr<BitmapLoader> CreateBitmapLoader(const uint32_t* pixels, int32_t width, int32_t height) {
  size_t size = 0;
  std::unique_ptr<uint8_t[]> block = PixelBlock(pixels, width, height, &size);
  // The loader takes the block over; a refused size gives a null loader.
  return block ? std::make_unique<BitmapLoader>(std::move(block), size) : nullptr;
}

std::unique_ptr<TBitmap> CreateTBitmapFromPixels(const uint32_t* pixels, int32_t width, int32_t height) {
  size_t size = 0;
  std::unique_ptr<uint8_t[]> block = PixelBlock(pixels, width, height, &size);
  if (!block) return nullptr;
  std::unique_ptr<TBitmap> bitmap = CreateTBitmap();
  bitmap->Attach(std::move(block), size);
  return bitmap;
}
