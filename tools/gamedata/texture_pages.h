// The texture pages of the game's image: every sprite frame, background and font glyph sheet is
// added as an RGBA image, laid out on pages of at most 2048 x 2048 pixels, and written as the
// page entries (TPAG) and the pages themselves as PNG images (TXTR).
//
// Use: Add() each image and keep its entry number; WritePageEntries() once, which lays the
// pages out and gives each entry's label (for SPRT, BGND and FONT); WriteTextures() once, after
// it. The layout depends only on the images and the order they were added in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/datapack/datapack.h"

namespace gamedata {

// An 8-bit RGBA image, row by row from the top.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
  uint8_t* At(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
  const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// Where an entry's image ended up.
struct PagePlace {
  int page = -1;
  int x = 0, y = 0;
};

class TexturePages {
 public:
  static constexpr int kPageSize = 2048;
  // Empty pixels kept between images, so that smooth sampling at an edge never reads a neighbour.
  static constexpr int kGap = 2;

  // Adds an image and returns its entry number (entries are numbered in the order added). An
  // image larger than a page is refused with std::invalid_argument naming `what`.
  int Add(Image image, const std::string& what);
  int EntryCount() const { return int(images_.size()); }

  // Lays the images out and writes the TPAG chunk; returns each entry's label by entry number.
  std::vector<datapack::Label> WritePageEntries(datapack::GameDataWriter& out);
  // Writes the TXTR chunk, one PNG image per page (after WritePageEntries).
  void WriteTextures(datapack::GameDataWriter& out);

  // After the layout: each entry's place and the pages' sizes (powers of two from 256).
  const PagePlace& Place(int entry) const { return places_[size_t(entry)]; }
  int PageCount() const { return int(pageSizes_.size()); }
  std::pair<int, int> PageSize(int page) const { return pageSizes_[size_t(page)]; }
  // The page's pixels as laid out (for tests and read-back).
  Image PageImage(int page) const;

 private:
  void Layout();
  std::vector<uint8_t> EncodePage(int page) const;

  std::vector<Image> images_;
  std::vector<PagePlace> places_;
  std::vector<std::pair<int, int>> pageSizes_;
  bool laidOut_ = false;
};

// Encodes an image as an 8-bit RGBA PNG; the second form takes the rows from a callback that
// fills row y (width x 4 bytes).
std::vector<uint8_t> EncodePng(const Image& image);
std::vector<uint8_t> EncodePngRows(int width, int height, const std::function<void(int, uint8_t*)>& rowAt);

}  // namespace gamedata
