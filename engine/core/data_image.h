// Bounds-checked little-endian access to a game data image (or any container read into memory):
// every read names its offset from the image's first byte and fails instead of reading past the
// end, so chunk readers never trust an offset or a count they found in the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class DataImage {
 public:
  DataImage() = default;
  DataImage(uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

  // True when [offset, offset + length) lies inside the image (no overflow for huge values).
  bool Contains(size_t offset, size_t length) const { return offset <= size_ && length <= size_ - offset; }

  bool ReadU8(size_t offset, uint8_t* out) const {
    if (!Contains(offset, 1)) return false;
    *out = data_[offset];
    return true;
  }
  bool ReadU16(size_t offset, uint16_t* out) const {
    if (!Contains(offset, 2)) return false;
    *out = uint16_t(data_[offset] | data_[offset + 1] << 8);
    return true;
  }
  bool ReadU32(size_t offset, uint32_t* out) const {
    if (!Contains(offset, 4)) return false;
    const uint8_t* p = data_ + offset;
    *out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return true;
  }
  bool ReadS32(size_t offset, int32_t* out) const {
    uint32_t u;
    if (!ReadU32(offset, &u)) return false;
    *out = static_cast<int32_t>(u);
    return true;
  }
  bool WriteU16(size_t offset, uint16_t value) const {
    if (!Contains(offset, 2)) return false;
    data_[offset] = uint8_t(value);
    data_[offset + 1] = uint8_t(value >> 8);
    return true;
  }
  bool WriteU32(size_t offset, uint32_t value) const {
    if (!Contains(offset, 4)) return false;
    for (int i = 0; i < 4; ++i) data_[offset + size_t(i)] = uint8_t(value >> (8 * i));
    return true;
  }
  // The zero-terminated text at offset; false when the offset lies outside the image or the text
  // has no terminator before the image ends.
  bool ReadText(size_t offset, const char** out) const {
    if (offset >= size_) return false;
    if (!std::memchr(data_ + offset, 0, size_ - offset)) return false;
    *out = reinterpret_cast<const char*>(data_ + offset);
    return true;
  }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Sequential reads over one range of an image (a chunk body). The first failed read marks the
// cursor as failed and every later read answers 0, so a reader can read a whole record and test
// Ok() once before it uses anything.
class ImageCursor {
 public:
  ImageCursor(const DataImage& image, size_t begin, size_t end)
      : image_(image),
        end_(end <= image.Size() ? end : image.Size()),
        begin_(begin <= end_ ? begin : end_),
        pos_(begin_) {}

  const DataImage& Image() const { return image_; }
  bool Ok() const { return ok_; }
  size_t Position() const { return pos_; }
  size_t Begin() const { return begin_; }
  size_t End() const { return end_; }
  size_t Remaining() const { return pos_ <= end_ ? end_ - pos_ : 0; }
  void Fail() { ok_ = false; }

  // Moves to an offset counted from the range's start.
  void Seek(size_t relative) {
    if (relative > end_ - begin_) ok_ = false;
    else pos_ = begin_ + relative;
  }
  void Skip(size_t n) {
    if (n > Remaining()) ok_ = false;
    else pos_ += n;
  }
  // True when count records of size bytes each still fit in the range (checked before anything is
  // allocated for them).
  bool Fits(uint64_t count, uint64_t size) {
    if (size != 0 && count > Remaining() / size) ok_ = false;
    return ok_;
  }

  uint8_t U8() {
    uint8_t v = 0;
    Take(1, [&](size_t at) { return image_.ReadU8(at, &v); });
    return v;
  }
  uint16_t U16() {
    uint16_t v = 0;
    Take(2, [&](size_t at) { return image_.ReadU16(at, &v); });
    return v;
  }
  uint32_t U32() {
    uint32_t v = 0;
    Take(4, [&](size_t at) { return image_.ReadU32(at, &v); });
    return v;
  }
  int32_t S32() { return static_cast<int32_t>(U32()); }
  // Two 32-bit words, low word first.
  uint64_t U64() {
    const uint64_t low = U32();
    return low | uint64_t(U32()) << 32;
  }
  // A 32-bit offset of a zero-terminated text anywhere in the image; 0 gives null (no text).
  const char* Text() {
    const uint32_t offset = U32();
    if (!ok_ || offset == 0) return nullptr;
    const char* text = nullptr;
    if (!image_.ReadText(offset, &text)) ok_ = false;
    return text;
  }

 private:
  template <class Read>
  void Take(size_t n, Read read) {
    if (!ok_ || n > Remaining() || !read(pos_)) {
      ok_ = false;
      return;
    }
    pos_ += n;
  }

  DataImage image_;
  size_t end_;
  size_t begin_;
  size_t pos_;
  bool ok_ = true;
};
