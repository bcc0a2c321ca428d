// Texture pages: a skyline layout of the images (tallest first), the TPAG entries and the pages
// encoded as PNG images, several pages at once.
#include "tools/gamedata/texture_pages.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <thread>

namespace gamedata {

namespace {

constexpr int kMinPageSize = 256;
// The encoder threads: pages are independent, and the generator runs inside a build that has its
// own parallel jobs, so a few are enough.
constexpr unsigned kMaxEncoders = 4;

// One page being filled: its skyline, the top edge of the filled area along x.
struct Skyline {
  struct Segment {
    int x, y, width;
  };
  std::vector<Segment> segments;
  int right = 0, bottom = 0;  // the extent of what was placed

  explicit Skyline(int size) : segments{{0, 0, size}} {}

  // The lowest (then leftmost) place for a w x h box inside size x size; false when none.
  bool Find(int w, int h, int size, int* bestX, int* bestY) const {
    bool found = false;
    for (size_t i = 0; i < segments.size(); ++i) {
      const int x = segments[i].x;
      if (x + w > size) break;
      int y = 0;
      for (size_t j = i; j < segments.size() && segments[j].x < x + w; ++j) y = std::max(y, segments[j].y);
      if (y + h > size) continue;
      if (!found || y < *bestY || (y == *bestY && x < *bestX)) {
        *bestX = x;
        *bestY = y;
        found = true;
      }
    }
    return found;
  }

  void Put(int x, int y, int w, int h) {
    std::vector<Segment> next;
    next.reserve(segments.size() + 2);
    for (const Segment& s : segments) {
      const int end = s.x + s.width;
      if (end <= x || s.x >= x + w) {
        next.push_back(s);
        continue;
      }
      if (s.x < x) next.push_back({s.x, s.y, x - s.x});
      if (s.x <= x) next.push_back({x, y + h, w});
      if (end > x + w) next.push_back({x + w, s.y, end - (x + w)});
    }
    // Neighbours at the same height become one segment.
    segments.clear();
    for (const Segment& s : next) {
      if (!segments.empty() && segments.back().y == s.y)
        segments.back().width += s.width;
      else
        segments.push_back(s);
    }
  }
};

int PowerOfTwoCover(int extent) {
  int size = kMinPageSize;
  while (size < extent) size *= 2;
  return size;
}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void PngFlush(png_structp) {}

}  // namespace

int TexturePages::Add(Image image, const std::string& what) {
  if (laidOut_) throw std::logic_error("texture pages: an image was added after the layout");
  if (image.width <= 0 || image.height <= 0 || image.width > kPageSize || image.height > kPageSize)
    throw std::invalid_argument(what + ": an image of " + std::to_string(image.width) + " x " +
                                std::to_string(image.height) + " does not fit a " + std::to_string(kPageSize) +
                                " x " + std::to_string(kPageSize) + " page");
  images_.push_back(std::move(image));
  return int(images_.size()) - 1;
}

void TexturePages::Layout() {
  // Tallest first, then widest, then in the order added: the same images give the same pages.
  std::vector<size_t> order(images_.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (images_[a].height != images_[b].height) return images_[a].height > images_[b].height;
    return images_[a].width > images_[b].width;
  });
  // Every box carries its gap on the right and below; the page is counted that much larger so
  // that an image may still touch the page's own edge.
  const int room = kPageSize + kGap;
  std::vector<Skyline> pages;
  places_.assign(images_.size(), PagePlace{});
  for (size_t index : order) {
    const int w = images_[index].width + kGap, h = images_[index].height + kGap;
    int x = 0, y = 0;
    size_t page = 0;
    for (; page < pages.size(); ++page)
      if (pages[page].Find(w, h, room, &x, &y)) break;
    if (page == pages.size()) {
      pages.emplace_back(room);
      pages.back().Find(w, h, room, &x, &y);
    }
    Skyline& s = pages[page];
    s.Put(x, y, w, h);
    s.right = std::max(s.right, x + images_[index].width);
    s.bottom = std::max(s.bottom, y + images_[index].height);
    places_[index] = PagePlace{int(page), x, y};
  }
  pageSizes_.clear();
  for (const Skyline& s : pages) pageSizes_.emplace_back(PowerOfTwoCover(s.right), PowerOfTwoCover(s.bottom));
  laidOut_ = true;
}

std::vector<datapack::Label> TexturePages::WritePageEntries(datapack::GameDataWriter& out) {
  if (!laidOut_) Layout();
  std::vector<datapack::TexturePage> entries;
  entries.reserve(images_.size());
  for (size_t i = 0; i < images_.size(); ++i) {
    const Image& image = images_[i];
    const PagePlace& p = places_[i];
    const int16_t w = int16_t(image.width), h = int16_t(image.height);
    datapack::TexturePage e;
    // Source rectangle, target rectangle (the whole frame: nothing is trimmed), bounding size.
    e.fields = {int16_t(p.x), int16_t(p.y), w, h, 0, 0, w, h, w, h};
    e.page = int16_t(p.page);
    entries.push_back(e);
  }
  return datapack::WriteTexturePages(out, entries);
}

Image TexturePages::PageImage(int page) const {
  const auto [width, height] = pageSizes_.at(size_t(page));
  Image result(width, height);
  for (size_t i = 0; i < images_.size(); ++i) {
    if (places_[i].page != page) continue;
    const Image& image = images_[i];
    for (int row = 0; row < image.height; ++row)
      std::memcpy(result.At(places_[i].x, places_[i].y + row), image.At(0, row), size_t(image.width) * 4);
  }
  return result;
}

void TexturePages::WriteTextures(datapack::GameDataWriter& out) {
  if (!laidOut_) throw std::logic_error("texture pages: the textures were written before the page entries");
  std::vector<datapack::Texture> textures(pageSizes_.size());
  const unsigned threads =
      std::max(1u, std::min({kMaxEncoders, std::thread::hardware_concurrency(), unsigned(textures.size())}));
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (size_t page = t; page < textures.size(); page += threads) textures[page].image = EncodePage(int(page));
    });
  for (std::thread& w : workers) w.join();
  datapack::WriteTextures(out, textures);
}

// A page is encoded row by row from the images on it, so that no whole page is ever held.
std::vector<uint8_t> TexturePages::EncodePage(int page) const {
  // Plain names, not a structured binding: the row lambda captures the width.
  const int width = pageSizes_[size_t(page)].first;
  const int height = pageSizes_[size_t(page)].second;
  std::vector<size_t> on;
  for (size_t i = 0; i < images_.size(); ++i)
    if (places_[i].page == page) on.push_back(i);
  std::sort(on.begin(), on.end(), [&](size_t a, size_t b) { return places_[a].y < places_[b].y; });
  return EncodePngRows(width, height, [&](int y, uint8_t* out) {
    std::fill(out, out + size_t(width) * 4, uint8_t(0));
    for (size_t i : on) {
      const PagePlace& p = places_[i];
      if (p.y > y) break;
      const Image& image = images_[i];
      if (y >= p.y + image.height) continue;
      std::memcpy(out + size_t(p.x) * 4, image.At(0, y - p.y), size_t(image.width) * 4);
    }
  });
}

std::vector<uint8_t> EncodePng(const Image& image) {
  return EncodePngRows(image.width, image.height,
                       [&](int y, uint8_t* row) { std::memcpy(row, image.At(0, y), size_t(image.width) * 4); });
}

std::vector<uint8_t> EncodePngRows(int width, int height, const std::function<void(int, uint8_t*)>& rowAt) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> row(size_t(width) * 4);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) throw std::runtime_error("png: out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png: the image could not be encoded");
  }
  png_set_write_fn(png, &bytes, PngWrite, PngFlush);
  // Placeholder art is flat colour: the fastest level and the "up" filter keep it small and quick.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    rowAt(y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

}  // namespace gamedata
