// Draws the program's 17 built-in images and writes them as engine/render/builtin_images_data.cpp:
// entry 0 clear, 1-14 the 64 x 64 particle shapes 0-13, 15 the 256 x 128 character image of the
// debug overlay (codes 32 to 136, with the table of their rectangles), 16 the 1024 x 1024 splash
// with its 1024 x 768 picture at the top. Run by make_builtin_images.sh; not part of the build.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Image {
  int w, h;
  std::vector<uint8_t> rgba;
  Image(int width, int height) : w(width), h(height), rgba(size_t(width) * height * 4, 0) {}
  uint8_t* At(int x, int y) { return &rgba[(size_t(y) * w + x) * 4]; }
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = At(x, y);
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  }
};

std::vector<uint8_t> EncodePng(const Image& image) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, image.w, image.h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < image.h; ++y) png_write_row(png, const_cast<png_bytep>(&image.rgba[size_t(y) * image.w * 4]));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Deterministic value noise in [0, 1): a hash of the lattice points, smoothly interpolated.
double Lattice(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return double((h ^ (h >> 16)) & 0xFFFF) / 65536.0;
}
double Noise(double x, double y, int seed) {
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const double fx = x - x0, fy = y - y0, sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double top = Lattice(x0, y0, seed) * (1 - sx) + Lattice(x0 + 1, y0, seed) * sx;
  const double bottom = Lattice(x0, y0 + 1, seed) * (1 - sx) + Lattice(x0 + 1, y0 + 1, seed) * sx;
  return top * (1 - sy) + bottom * sy;
}
// Two octaves of noise, centred on 0 (about -0.5 to 0.5).
double Cloudy(double x, double y, int seed) {
  return 0.65 * Noise(x / 9, y / 9, seed) + 0.35 * Noise(x / 4, y / 4, seed + 1) - 0.5;
}

// Distance from a point to the segment (ax, ay)-(bx, by).
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay, t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  return std::hypot(px - ax - t * vx, py - ay - t * vy);
}

// Inside the five-pointed star of outer radius 30 and inner radius 12, pointing up.
bool InStar(double x, double y) {
  constexpr double kPi = 3.14159265358979323846;
  double vx[10], vy[10];
  for (int i = 0; i < 10; ++i) {
    const double a = -kPi / 2 + i * kPi / 5, r = i % 2 ? 12 : 30;
    vx[i] = r * std::cos(a), vy[i] = r * std::sin(a);
  }
  bool inside = false;
  for (int i = 0, j = 9; i < 10; j = i++)
    if ((vy[i] > y) != (vy[j] > y) && x < (vx[j] - vx[i]) * (y - vy[i]) / (vy[j] - vy[i]) + vx[i]) inside = !inside;
  return inside;
}

// The coverage of particle shape k at the offset (x, y) from the image's centre, 0 to 1.
double ShapeCoverage(int k, double x, double y) {
  constexpr double kPi = 3.14159265358979323846;
  const double r = std::hypot(x, y), a = std::atan2(y, x);
  const double rim = std::clamp((31 - r) / 6, 0.0, 1.0);  // the noisy blobs fade out before the border
  switch (k) {
    case 0: return std::abs(x) < 2 && std::abs(y) < 2;                        // pixel: a 4 x 4 dot
    case 1: return r < 31;                                                    // disk
    case 2: return std::abs(x) < 29 && std::abs(y) < 29;                      // square, 3-pixel margin
    case 3: return std::abs(y) < 5;                                           // line: a 10-pixel bar
    case 4: return InStar(x, y) ? 0.5 : 0;                                    // star, half transparent
    case 5: return std::abs(r - 29) < 1;                                      // circle: a thin outline
    case 6: return r < 30 && r > 14 ? (r - 14) / 16 : 0;                      // ring: bright outer edge
    case 7: return std::max(0.0, 1 - r / 31);                                 // sphere
    case 8: return std::min(1.0, std::exp(-r * r / 18) + 0.45 * std::pow(std::max(0.0, 1 - r / 31), 2));  // flare
    case 9: {                                                                  // spark: twelve thin rays
      const double ray = std::fmod(a + 2 * kPi, kPi / 6), off = std::min(ray, kPi / 6 - ray) * r;
      const double fade = std::max(0.0, 1 - r / 31);
      return std::min(1.0, (off < 0.8 ? fade : 0) + std::exp(-r * r / 8));
    }
    case 10: return rim * std::clamp((1 - r / 27) * 1.6 + Cloudy(x, y, 10) * 0.9, 0.0, 1.0);  // explosion
    case 11: return rim * std::clamp(((1 - r / 30) * 0.9 + Cloudy(x, y, 20) * 1.2) * 0.45, 0.0, 1.0);  // cloud
    case 12: return 0.85 * std::pow(std::max(0.0, 1 - (r / 31) * (r / 31)), 2);  // smoke
    case 13: {                                                                 // snow: six arms with side twigs
      double d = 1e9;
      for (int arm = 0; arm < 6; ++arm) {
        const double t = -kPi / 2 + arm * kPi / 3, cx = std::cos(t), cy = std::sin(t);
        d = std::min(d, SegmentDistance(x, y, 0, 0, 28 * cx, 28 * cy));
        for (double at : {14.0, 21.0})
          for (double side : {-1.0, 1.0}) {
            const double bt = t + side * kPi / 4, len = at < 20 ? 7 : 5;
            d = std::min(d, SegmentDistance(x, y, at * cx, at * cy, at * cx + len * std::cos(bt), at * cy + len * std::sin(bt)));
          }
      }
      return d < 1.2;
    }
    default: return 0;
  }
}

// White, the shape's coverage in the alpha (4 x 4 samples a pixel): the particles tint it with
// their colours. Entry k + 1 of the table holds shape k; entry 0 stays clear.
Image Shape(int index) {
  Image img(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      double v = 0;
      if (index > 0)
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) v += ShapeCoverage(index - 1, x + (sx + 0.5) / 4 - 32, y + (sy + 0.5) / 4 - 32);
      img.Set(x, y, 255, 255, 255, uint8_t(std::clamp(v / 16, 0.0, 1.0) * 255 + 0.5));
    }
  return img;
}

// Draws text with its baseline at (x, y); every covered pixel takes the colour with its coverage
// as alpha over what is there.
void DrawText(FT_Face face, Image* img, int x, int y, const std::string& text, uint8_t r, uint8_t g, uint8_t b) {
  for (unsigned char ch : text) {
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot s = face->glyph;
    for (unsigned row = 0; row < s->bitmap.rows; ++row)
      for (unsigned col = 0; col < s->bitmap.width; ++col) {
        const uint8_t cover = s->bitmap.buffer[row * s->bitmap.pitch + col];
        const int px = x + s->bitmap_left + int(col), py = y - s->bitmap_top + int(row);
        if (!cover || px < 0 || py < 0 || px >= img->w || py >= img->h) continue;
        uint8_t* p = img->At(px, py);
        const double a = cover / 255.0;
        p[0] = uint8_t(p[0] * (1 - a) + r * a), p[1] = uint8_t(p[1] * (1 - a) + g * a);
        p[2] = uint8_t(p[2] * (1 - a) + b * a), p[3] = std::max<uint8_t>(p[3], cover);
      }
    x += int(s->advance.x >> 6);
  }
}

// The overlay's character image and its glyph table: codes 32 to 136 packed in rows, each glyph
// a rectangle {x, y, width, height} whose width is also its advance. One transparent pixel
// separates neighbouring glyphs (the default font samples half a pixel around each) and column
// 255 stays clear, because the space's rectangle starts there.
constexpr int kGlyphFirst = 32, kGlyphLast = 136;
struct GlyphRect {
  int x, y, w, h;
};

// Codes 127 to 136 take the symbols of the old PC character set at those places.
uint32_t GlyphCodePoint(int code) {
  static const uint32_t kHigh[] = {0x2302, 0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA};
  return code < 127 ? uint32_t(code) : kHigh[code - 127];
}

Image Glyphs(FT_Face face, std::vector<GlyphRect>* table) {
  Image img(256, 128);
  FT_Set_Pixel_Sizes(face, 0, 12);
  table->assign(kGlyphLast - kGlyphFirst + 1, GlyphRect{});
  // Rows: the first code of each row, the row's top and the x of its first glyph.
  struct Row {
    int first, last, y, x;
  };
  const Row rows[] = {{33, 47, 2, 7}, {48, 63, 17, 0}, {64, 79, 32, 0}, {80, 95, 47, 0},
                      {96, 111, 65, 1}, {112, 127, 82, 0}, {128, 136, 99, 0}};
  // Rectangles that the engine's users rely on.
  const std::pair<int, GlyphRect> fixed[] = {{32, {255, 2, 7, 13}}, {33, {7, 2, 7, 13}},   {48, {0, 17, 11, 13}},
                                             {64, {0, 32, 13, 13}}, {65, {14, 32, 11, 13}}, {97, {11, 65, 9, 14}},
                                             {96, {1, 65, 9, 13}}};
  const int baseline = 10;
  (*table)[0] = GlyphRect{255, 2, 7, 13};
  for (const Row& row : rows) {
    int x = row.x;
    for (int code = row.first; code <= row.last; ++code) {
      if (FT_Load_Char(face, GlyphCodePoint(code), FT_LOAD_RENDER)) continue;
      const FT_GlyphSlot s = face->glyph;
      const bool descends = int(s->bitmap.rows) - s->bitmap_top > 0;
      GlyphRect r{x, row.y, int((s->advance.x + 32) >> 6) + 2, descends ? 15 : (code >= 'a' && code <= 'z' ? 14 : 13)};
      for (const auto& [c, rect] : fixed)
        if (c == code) r = rect;
      if (r.x + r.w > 254) {
        std::fprintf(stderr, "glyph %d does not fit its row\n", code);
        std::exit(1);
      }
      // The glyph's pixels, one pixel in from its left edge and cut to its rectangle.
      for (unsigned by = 0; by < s->bitmap.rows; ++by)
        for (unsigned bx = 0; bx < s->bitmap.width; ++bx) {
          const int px = r.x + 1 + s->bitmap_left + int(bx), py = r.y + baseline - s->bitmap_top + int(by);
          if (px < r.x || px >= r.x + r.w || py < r.y || py >= r.y + r.h) continue;
          const uint8_t cover = s->bitmap.buffer[by * unsigned(s->bitmap.pitch) + bx];
          if (cover) img.Set(px, py, 255, 255, 255, std::max(img.At(px, py)[3], cover));
        }
      (*table)[size_t(code - kGlyphFirst)] = r;
      x = r.x + r.w + 1;
    }
  }
  return img;
}

Image Splash(FT_Face bold, FT_Face mono) {
  Image img(1024, 1024);
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      // Dusk over a dark field, and a low sun behind the title.
      const double t = y / 767.0, sx = x - 512.0, sy = y - 470.0, sun = std::max(0.0, 1 - std::sqrt(sx * sx + sy * sy) / 260);
      const double rr = 40 + 150 * (1 - t) * 0.6 + 200 * sun, gg = 20 + 60 * (1 - t) + 90 * sun, bb = 60 + 40 * t;
      img.Set(x, y, uint8_t(std::min(255.0, rr)), uint8_t(std::min(255.0, gg)), uint8_t(std::min(255.0, bb)), 255);
    }
  for (int x = 0; x < 1024; ++x)  // a ragged horizon
    for (int y = 560 + int(20 * std::sin(x * 0.02) + 12 * std::sin(x * 0.07)); y < 768; ++y) img.Set(x, y, 18, 14, 20, 255);
  FT_Set_Pixel_Sizes(bold, 0, 120);
  DrawText(bold, &img, 185, 420, "HOLDOUT", 240, 230, 210);
  FT_Set_Pixel_Sizes(mono, 0, 24);
  DrawText(mono, &img, 390, 700, "survive the night", 200, 190, 180);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s MONO.ttf BOLD.ttf SANS.ttf OUT.cpp\n", argv[0]);
    return 2;
  }
  FT_Library ft;
  FT_Face mono, bold, sans;
  if (FT_Init_FreeType(&ft) || FT_New_Face(ft, argv[1], 0, &mono) || FT_New_Face(ft, argv[2], 0, &bold) ||
      FT_New_Face(ft, argv[3], 0, &sans))
    return 1;
  std::vector<std::vector<uint8_t>> images;
  for (int i = 0; i < 15; ++i) images.push_back(EncodePng(Shape(i)));
  std::vector<GlyphRect> glyphs;
  images.push_back(EncodePng(Glyphs(sans, &glyphs)));
  images.push_back(EncodePng(Splash(bold, mono)));

  // The table: count, {size, offset} per entry, then the images.
  std::vector<uint8_t> table;
  auto put = [&table](uint32_t v) {
    for (int i = 0; i < 4; ++i) table.push_back(uint8_t(v >> (8 * i)));
  };
  put(uint32_t(images.size()));
  uint32_t offset = 4 + 8 * uint32_t(images.size());
  for (const auto& image : images) {
    put(uint32_t(image.size()));
    put(offset);
    offset += uint32_t(image.size());
  }
  for (const auto& image : images) table.insert(table.end(), image.begin(), image.end());

  FILE* out = std::fopen(argv[4], "w");
  if (!out) return 1;
  std::fprintf(out,
               "// Generated by tools/builtin_images/make_builtin_images.sh: the built-in image table.\n"
               "#include \"engine/render/builtin_images.h\"\n\n"
               "namespace {\n\nalignas(4) const unsigned char kTable[%zu] = {\n",
               table.size());
  for (size_t i = 0; i < table.size(); ++i)
    std::fprintf(out, "%s%u,%s", i % 24 == 0 ? "  " : "", table[i], i % 24 == 23 || i + 1 == table.size() ? "\n" : "");
  std::fprintf(out, "};\n\n// {x, y, width, height} of codes %d to %d on image 15.\nconst unsigned char kGlyphs[%zu] = {\n",
               kGlyphFirst, kGlyphLast, glyphs.size() * 4);
  for (size_t i = 0; i < glyphs.size(); ++i)
    std::fprintf(out, "  %d, %d, %d, %d,  // %d\n", glyphs[i].x, glyphs[i].y, glyphs[i].w, glyphs[i].h,
                 int(i) + kGlyphFirst);
  std::fprintf(out,
               "};\n\n}  // namespace\n\nconst unsigned char* BuiltinImages_Table() { return kTable; }\n"
               "size_t BuiltinImages_Size() { return sizeof kTable; }\n"
               "const unsigned char* BuiltinImages_GlyphTable() { return kGlyphs; }\n");
  std::fclose(out);
  return 0;
}
