// Placeholder sprites and backgrounds: labelled fills, discs and glows drawn into RGBA images,
// placed on the texture pages and written as SPRT and BGND.
#include "tools/gamedata/images.h"

#include "tools/gamedata/art_render.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace gamedata {

namespace {

// Label() starts from this size and never goes below kSmallestLabel, so a name still too wide at 6
// px runs past the margins and Draw() clips it at the image's edges.
constexpr int kLabelPixels = 24;  // the labels' largest size; long names shrink to fit
constexpr int kSmallestLabel = 6;
constexpr int kPlainCorner = 6;   // the bottom-right square left as the plain fill
constexpr int kMargin = 2;        // between the border and the label
// The drawing threads: the generator runs inside a build that has its own parallel jobs.
constexpr unsigned kDrawingThreads = 4;

uint8_t Clamp(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// The products are computed as int, so 255 * 3 does not wrap before the division; a channel of 200
// becomes 120.
Rgb Darker(Rgb c) { return Rgb{uint8_t(c.r * 3 / 5), uint8_t(c.g * 3 / 5), uint8_t(c.b * 3 / 5)}; }

// Each frame a step brighter, so that an animation can be seen to run.
Rgb FrameFill(Rgb c, int frame, int frames) {
  // The step shrinks as frames are added, so the last frame is at most 120 above the base: 5
  // frames step by 20 and end at +80, 10 frames step by 13 and end at +117. A single frame keeps
  // the base colour and avoids a division by zero.
  const int step = frames > 1 ? std::min(20, 120 / (frames - 1)) : 0;
  return Rgb{Clamp(c.r + frame * step), Clamp(c.g + frame * step), Clamp(c.b + frame * step)};
}

// Black on light fills, white on dark ones.
Rgb LabelColour(Rgb c) {
  // The weights add up to 1000, so the result stays within 0 to 255. A fill of (200, 100, 50)
  // gives 124 and takes white text.
  const int luminance = (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
  return luminance > 140 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
}

// Replaces the pixel, alpha included, without blending or a bounds check, so x and y must already
// lie inside the image.
void Put(Image& image, int x, int y, Rgb c, uint8_t alpha = 255) {
  uint8_t* p = image.At(x, y);
  p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = alpha;
}

// Right and bottom are exclusive. The rectangle is clipped to the image, so callers may pass
// negative or oversized edges, and an inverted rectangle draws nothing.
void FillRect(Image& image, int left, int top, int right, int bottom, Rgb c) {
  for (int y = std::max(0, top); y < std::min(image.height, bottom); ++y)
    for (int x = std::max(0, left); x < std::min(image.width, right); ++x) Put(image, x, y, c);
}

// A 1-px outline of a rectangle.
void Outline(Image& image, int left, int top, int right, int bottom, Rgb c) {
  FillRect(image, left, top, right, top + 1, c);
  FillRect(image, left, bottom - 1, right, bottom, c);
  FillRect(image, left, top, left + 1, bottom, c);
  FillRect(image, right - 1, top, right, bottom, c);
}

// Has to run after the border and label, since it paints over whatever they left in that corner.
// On an image under 6 px the left or top goes negative and FillRect clips it.
void PlainCorner(Image& image, Rgb fill) {
  FillRect(image, image.width - kPlainCorner, image.height - kPlainCorner, image.width, image.height, fill);
}

// The name, and below it the frame number when there is more than one frame, centred in the
// image at the largest size from 24 px down that fits its width.
void Label(Image& image, LabelFace& face, const std::string& name, const std::string& second, Rgb colour) {
  // The extra pixel on each side is the border, so a 64 px wide image leaves 58 px for text; the
  // floor of 1 keeps the room positive on tiny images.
  const int room = std::max(1, image.width - 2 * (kMargin + 1));
  int pixels = kLabelPixels;
  const int full = face.Width(name, pixels);
  // A proportional first guess: a name 120 px wide at size 24 with 58 px of room starts at 24 * 58
  // / 120 = 11. Glyph advances are whole pixels and do not scale exactly, so the loop below steps
  // down until the measured width fits.
  if (full > room) pixels = std::max(kSmallestLabel, kLabelPixels * room / full);
  while (pixels > kSmallestLabel && face.Width(name, pixels) > room) --pixels;
  const int lines = second.empty() ? 1 : 2;
  // Centres the block of lines by nominal size: two lines of 11 px in a 64 px image start at 21
  // and 32.
  int y = (image.height - lines * pixels) / 2;
  for (const std::string* text : {&name, &second}) {
    if (text->empty()) continue;
    face.Draw(image, *text, (image.width - face.Width(*text, pixels)) / 2, y, pixels, colour);
    y += pixels;
  }
}

void DrawBox(Image& image, Rgb fill, Rgb border) {
  FillRect(image, 0, 0, image.width, image.height, fill);
  Outline(image, 0, 0, image.width, image.height, border);
}

// A disc filling the frame, with a wedge cut out of its rim on the +x side (the facing).
void DrawDisc(Image& image, Rgb fill, Rgb border) {
  const double cx = image.width / 2.0, cy = image.height / 2.0;
  // Half the shorter side, so on a frame that is not square the disc is centred and leaves the
  // longer side's ends unpainted.
  const double radius = std::min(image.width, image.height) / 2.0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // Distances are taken from pixel centres, which keeps the disc symmetric for even and odd
      // sizes alike.
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double d = std::hypot(dx, dy);
      if (d > radius) continue;
      // The wedge opens about 20 degrees either side of +x and starts at 55% of the radius; in a
      // 64 px frame it cuts from 17.6 px out to the rim at 32.
      const bool notch = dx > 0 && std::abs(dy) < dx * 0.36 && d > radius * 0.55;
      if (notch) continue;
      Put(image, x, y, d > radius - 1.5 ? border : fill);
    }
}

// White, opaque at the origin and fading out toward the frame's edges.
void DrawGlow(Image& image, int ox, int oy, Rgb colour = Rgb{255, 255, 255}) {
  // Each radius reaches to the farther edge from the origin, so with an off-centre origin the glow
  // is still visible at the nearer edge. The 1 in each list rules out a division by zero.
  const double rx = std::max({ox, image.width - ox, 1}), ry = std::max({oy, image.height - oy, 1});
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const double d = std::hypot((x + 0.5 - ox) / rx, (y + 0.5 - oy) / ry);
      // Squared falloff: halfway out, d = 0.5 gives 0.25, an alpha of 64. From d = 1 on, the pixel
      // is fully clear.
      const double a = d >= 1 ? 0 : (1 - d) * (1 - d);
      Put(image, x, y, colour, Clamp(int(std::lround(a * 255))));
    }
}

// The drawn art of a sprite or background, when it has one.
const ArtEntry* FindArt(const Manifest& m, const std::string& name) {
  // Without an art book every name falls back to its placeholder. A non-null result also tells the
  // caller that m.art may be dereferenced.
  if (!m.art) return nullptr;
  auto it = m.art->entries.find(name);
  return it == m.art->entries.end() ? nullptr : &it->second;
}

}  // namespace

Rgb FillColour(const std::string& name) {
  // The hash depends only on the name's bytes and wraps as unsigned arithmetic, so a name keeps
  // its colour from run to run. Each channel takes different bits and lands in 48 to 207, which
  // leaves room for both darker borders and brighter frames.
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return Rgb{uint8_t(48 + h % 160), uint8_t(48 + (h >> 8) % 160), uint8_t(48 + (h >> 16) % 160)};
}

uint32_t FillEngineColour(const std::string& name) {
  const Rgb c = FillColour(name);
  // Red sits in the lowest byte: (50, 100, 150) becomes 0x966432.
  return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
}

std::string LabelFontFile() { return std::string(GAMEDATA_FONT_DIR) + "/DejaVuSans.ttf"; }

// ---------------------------------------------------------------------------------------------
// The label face: FreeType glyphs rendered once per size and kept.

struct LabelFace::Impl {
  struct Glyph {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> coverage;
  };
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The size the face is set to now, with the ascender that belongs to it; SetSize() changes both
  // together.
  int size = 0;
  int ascender = 0;
  // Keyed by size and character. Inserting into a std::map does not move its elements, so
  // references handed out by Get() stay valid as more glyphs are added.
  std::map<std::pair<int, unsigned char>, Glyph> glyphs;

  void SetSize(int pixels) {
    if (pixels == size) return;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels))) throw std::runtime_error("label face: bad size");
    size = pixels;
    // FreeType gives metrics and advances in 1/64 pixel, so the shift drops the fraction: 1408
    // becomes 22.
    ascender = int(face->size->metrics.ascender >> 6);
  }

  const Glyph& Get(unsigned char c, int pixels) {
    // A cached glyph returns without touching the face, so after Get() the face may still be set
    // to another size.
    auto it = glyphs.find({pixels, c});
    if (it != glyphs.end()) return it->second;
    SetSize(pixels);
    Glyph g;
    // A character that fails to load is cached as an empty glyph with no advance, so it vanishes
    // from the label instead of stopping the build.
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) == 0) {
      const FT_GlyphSlot slot = face->glyph;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.width = int(slot->bitmap.width);
      g.rows = int(slot->bitmap.rows);
      g.advance = int(slot->advance.x >> 6);
      for (int row = 0; row < g.rows; ++row) {
        // Rows are copied one at a time because the pitch can be larger than the width; the stored
        // coverage is packed with no padding.
        const uint8_t* line = slot->bitmap.buffer + row * slot->bitmap.pitch;
        g.coverage.insert(g.coverage.end(), line, line + g.width);
      }
    }
    return glyphs.emplace(std::pair{pixels, c}, std::move(g)).first->second;
  }
};

LabelFace::LabelFace(const std::string& fontFile) : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library)) throw std::runtime_error("FreeType could not be started");
  if (FT_New_Face(impl_->library, fontFile.c_str(), 0, &impl_->face)) {
    // The destructor does not run when the constructor throws, so the library has to be released
    // here.
    FT_Done_FreeType(impl_->library);
    throw std::runtime_error("the label font " + fontFile + " cannot be read");
  }
}

LabelFace::~LabelFace() {
  // The face goes first, because closing the library also destroys the faces it still owns.
  FT_Done_Face(impl_->face);
  FT_Done_FreeType(impl_->library);
}

int LabelFace::Width(const std::string& text, int pixels) {
  int width = 0;
  for (unsigned char c : text) width += impl_->Get(c, pixels).advance;
  return width;
}

void LabelFace::Draw(Image& image, const std::string& text, int x, int y, int pixels, Rgb colour) {
  // Needed even when all glyphs are cached, since the ascender read next belongs to whichever size
  // was set last. The given y is the top of the line, not the baseline.
  impl_->SetSize(pixels);
  const int baseline = y + impl_->ascender;
  int pen = x;
  for (unsigned char c : text) {
    const Impl::Glyph& g = impl_->Get(c, pixels);
    for (int row = 0; row < g.rows; ++row)
      for (int col = 0; col < g.width; ++col) {
        const int px = pen + g.left + col, py = baseline - g.top + row;
        // Clipping is per pixel, so text may start left of the image or run off its right side.
        if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
        const int a = g.coverage[size_t(row) * size_t(g.width) + size_t(col)];
        if (a == 0) continue;
        // Straight-alpha "over": on an opaque pixel the plain blend, on a clear one the glyph.
        uint8_t* p = image.At(px, py);
        // Coverage 128 on an opaque pixel gives under = 127 and out = 255, so the pixel stays
        // opaque; on a clear pixel under is 0 and the glyph's colour is stored undimmed with alpha
        // 128.
        const int under = p[3] * (255 - a) / 255, out = a + under;
        if (out == 0) continue;
        p[0] = uint8_t((colour.r * a + p[0] * under) / out);
        p[1] = uint8_t((colour.g * a + p[1] * under) / out);
        p[2] = uint8_t((colour.b * a + p[2] * under) / out);
        p[3] = uint8_t(out);
      }
    pen += g.advance;
  }
}

// ---------------------------------------------------------------------------------------------

Image DrawSpriteFrame(const Sprite& sprite, int frame, LabelFace& face) {
  Image image(sprite.width, sprite.height);
  // A glow takes no label or corner, so all its frames look the same.
  if (sprite.shape == SpriteShape::Glow) {
    DrawGlow(image, sprite.xOrigin, sprite.yOrigin);
    return image;
  }
  const Rgb base = FillColour(sprite.name);
  const Rgb fill = FrameFill(base, frame, sprite.frames);
  if (sprite.shape == SpriteShape::Disc)
    DrawDisc(image, fill, Darker(fill));
  else
    DrawBox(image, fill, Darker(fill));
  Label(image, face, sprite.name, sprite.frames > 1 ? std::to_string(frame) : "", LabelColour(fill));
  // The corner uses the colour before brightening, so it is identical in every frame and matches
  // FillColour() for the name.
  PlainCorner(image, base);
  return image;
}

Image DrawBackground(const Background& background, LabelFace& face) {
  Image image(background.width, background.height);
  switch (background.shape) {
    case BackgroundShape::WallMask:
    case BackgroundShape::WallHighlight: {
      const Rgb c = background.shape == BackgroundShape::WallMask ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
      // Only the wall rectangles are painted; the rest of the image is left as constructed.
      for (const WallRect& w : background.walls) FillRect(image, w.left, w.top, w.right, w.bottom, c);
      return image;
    }
    case BackgroundShape::SoftLight:
      DrawGlow(image, background.width / 2, background.height / 2, Rgb{255, 255, 255});
      return image;
    case BackgroundShape::SoftShadow:
      DrawGlow(image, background.width / 2, background.height / 2, Rgb{0, 0, 0});
      return image;
    case BackgroundShape::Clear:
      return image;
    case BackgroundShape::Labelled:
      break;
  }
  const Rgb fill = FillColour(background.name);
  DrawBox(image, fill, Darker(fill));
  // Only whole tiles are outlined: at tile 32 a width of 100 gets three columns and the last 4 px
  // stay plain. The grid goes down before the label so that its lines do not cross the text.
  if (background.tile > 0)
    for (int y = 0; y + background.tile <= background.height; y += background.tile)
      for (int x = 0; x + background.tile <= background.width; x += background.tile)
        Outline(image, x, y, x + background.tile, y + background.tile, Darker(fill));
  Label(image, face, background.name, "", LabelColour(fill));
  PlainCorner(image, fill);
  return image;
}

PlacedArt AddArt(const Manifest& m, TexturePages& pages) {
  PlacedArt art;
  art.spriteFrames.resize(m.sprites.size());
  // Empty slots keep -1 here, and an empty frame list among the sprites.
  art.backgrounds.assign(m.backgrounds.size(), -1);
  // Every frame and background is drawn on a few threads (each with a face of its own), then
  // added to the pages in declaration order, so the pages do not depend on the threads.
  struct Job {
    // Exactly one of the two pointers is set, and it points into the manifest, which has to stay
    // unchanged until the jobs are done.
    const Sprite* sprite = nullptr;
    int frame = 0;
    const Background* background = nullptr;
  };
  std::vector<Job> jobs;
  for (const Sprite& s : m.sprites)
    if (!s.name.empty())
      for (int f = 0; f < s.frames; ++f) jobs.push_back(Job{&s, f, nullptr});
  for (const Background& b : m.backgrounds)
    if (!b.name.empty()) jobs.push_back(Job{nullptr, 0, &b});
  if (jobs.empty()) return art;
  // Sized up front so that each worker writes only its own elements and the vector never
  // reallocates; that is why the images need no lock.
  std::vector<Image> drawn(jobs.size());
  // hardware_concurrency() may return 0 when the count is unknown, and the outer max turns that
  // into one thread.
  const unsigned threads = std::max(1u, std::min({kDrawingThreads, std::thread::hardware_concurrency(), unsigned(jobs.size())}));
  std::vector<std::thread> workers;
  std::exception_ptr failure;
  std::mutex failureMutex;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      try {
        LabelFace face(LabelFontFile());
        ArtFaces artFaces;
        // Workers take jobs by stride: with 10 jobs and 4 threads, thread 0 draws 0, 4 and 8.
        // Neighbouring frames of a long animation are thus shared out.
        for (size_t i = t; i < jobs.size(); i += threads) {
          const std::string& name = jobs[i].sprite ? jobs[i].sprite->name : jobs[i].background->name;
          const ArtEntry* drawnArt = FindArt(m, name);
          // Drawn art replaces the placeholder entirely; a background is rendered as a single
          // frame, number 0 of 1.
          if (drawnArt && jobs[i].sprite)
            drawn[i] = RenderArtFrame(*m.art, *drawnArt, jobs[i].frame, jobs[i].sprite->frames, jobs[i].sprite->width,
                                      jobs[i].sprite->height, artFaces);
          else if (drawnArt)
            drawn[i] = RenderArtFrame(*m.art, *drawnArt, 0, 1, jobs[i].background->width, jobs[i].background->height, artFaces);
          else
            drawn[i] = jobs[i].sprite ? DrawSpriteFrame(*jobs[i].sprite, jobs[i].frame, face)
                                      : DrawBackground(*jobs[i].background, face);
        }
      } catch (...) {
        // An exception leaving a thread's function would end the program, so the first one is kept
        // for the calling thread. The failing worker drops the rest of its share while the others
        // carry on.
        std::lock_guard lock(failureMutex);
        if (!failure) failure = std::current_exception();
      }
    });
  for (std::thread& w : workers) w.join();
  // Rethrown only after all workers have joined, since destroying a joinable std::thread
  // terminates the program, and before any page is touched.
  if (failure) std::rethrow_exception(failure);
  for (size_t i = 0; i < jobs.size(); ++i) {
    // Jobs were queued frame by frame, so appending here leaves each sprite's entry numbers in
    // frame order.
    if (jobs[i].sprite)
      art.spriteFrames[size_t(jobs[i].sprite->index)].push_back(pages.Add(std::move(drawn[i]), jobs[i].sprite->name));
    else
      art.backgrounds[size_t(jobs[i].background->index)] = pages.Add(std::move(drawn[i]), jobs[i].background->name);
  }
  return art;
}

void WriteSpriteChunk(datapack::ChunkWriter& chunk, const Manifest& m, const PlacedArt& art,
                      const std::vector<datapack::Label>& entries) {
  std::vector<datapack::Sprite> sprites;
  for (const Sprite& s : m.sprites) {
    datapack::Sprite d;
    if (s.name.empty()) {
      // An empty slot is still written, as absent, so that the sprites after it keep their index.
      d.present = false;
      sprites.push_back(std::move(d));
      continue;
    }
    d.name = s.name;
    d.width = s.width;
    d.height = s.height;
    d.xOrigin = s.xOrigin;
    d.yOrigin = s.yOrigin;
    d.transparent = true;
    d.smooth = false;
    d.preload = true;
    d.precise = false;
    // The mask is the whole frame, or the given box.
    d.bboxMode = s.hasBBox ? 2 : 1;
    // All four edges are inclusive: a 32 px wide sprite without a box of its own runs from 0 to
    // 31. A given box must lie inside the frame, because its coordinates index the mask directly.
    d.bboxLeft = s.hasBBox ? s.bboxLeft : 0;
    d.bboxTop = s.hasBBox ? s.bboxTop : 0;
    d.bboxRight = s.hasBBox ? s.bboxRight : s.width - 1;
    d.bboxBottom = s.hasBBox ? s.bboxBottom : s.height - 1;
    // One byte per pixel, row by row, 1 inside the box. A single mask is written however many
    // frames the sprite has.
    std::vector<uint8_t> mask(size_t(s.width) * size_t(s.height), 0);
    for (int y = d.bboxTop; y <= d.bboxBottom; ++y)
      for (int x = d.bboxLeft; x <= d.bboxRight; ++x) mask[size_t(y) * size_t(s.width) + size_t(x)] = 1;
    d.masks.push_back(std::move(mask));
    // The stored numbers are page entries, and the label at the same position in entries is what
    // the frame refers to.
    for (int entry : art.spriteFrames[size_t(s.index)]) d.frames.push_back(entries[size_t(entry)]);
    sprites.push_back(std::move(d));
  }
  datapack::WriteSprites(chunk, sprites);
}

void WriteBackgroundChunk(datapack::ChunkWriter& chunk, const Manifest& m, const PlacedArt& art,
                          const std::vector<datapack::Label>& entries) {
  std::vector<datapack::Background> backgrounds;
  for (const Background& b : m.backgrounds) {
    datapack::Background d;
    // Testing the name first also keeps the -1 of an empty slot from being used as an index into
    // entries.
    if (b.name.empty()) {
      d.present = false;
    } else {
      d.name = b.name;
      d.page = entries[size_t(art.backgrounds[size_t(b.index)])];
    }
    backgrounds.push_back(std::move(d));
  }
  datapack::WriteBackgrounds(chunk, backgrounds);
}

}  // namespace gamedata
