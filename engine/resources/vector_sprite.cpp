// Vector sprite data: the block reader, the sprite's load from it (size, box, origin, radius and
// masks), the bitmap and gradient textures, and the release of the data. The block is outside
// input (a ".qxs" file is anyone's): every count is checked against the bytes left before it
// sizes anything, and an index that names nothing is dropped, never followed.
#include "engine/resources/vector_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <zlib.h>

#include "engine/core/console.h"
#include "engine/core/data_image.h"
#include "engine/core/memory_manager.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"
#include "engine/resources/image_decoding.h"
#include "engine/resources/sprite.h"

namespace {

// Applied to the sprite's bounds and each frame's bounds in ReadFrames, never to matrices or mesh
// points: a stored 640.0 becomes 32.
constexpr float kTwentieth = 0.05f;
// Caps on what a block may ask for beyond its own bytes: decoded bitmaps and masks are sized
// from their stated width and height, so those are bounded before anything is allocated.
constexpr int64_t kMaxBitmapPixels = int64_t(8192) * 8192;
// The bytes left say nothing about this size: a mask is stored as runs, so a few bytes can state a
// large one, and SetVectorMasks spends width x height bytes on each.
constexpr int64_t kMaxMaskPixels = int64_t(8192) * 8192;
constexpr uint32_t kMaxMaskCount = 4096;

// Copies the bits instead of converting the number, so any pattern can come out, NaN and infinity
// included. Callers that turn the result into an integer have to test it with InRange first.
float F32(ImageCursor& c) {
  const uint32_t bits = c.U32();
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Four bytes red, green, blue, alpha as 0xAARRGGBB.
uint32_t Colour(ImageCursor& c) {
  const uint32_t w = c.U32();
  // Red is the lowest byte of the word and alpha the highest, so only red and blue change places:
  // 0x80332211 becomes 0x80112233.
  const uint32_t r = w & 0xFF, g = (w >> 8) & 0xFF, b = (w >> 16) & 0xFF, a = w >> 24;
  return a << 24 | r << 16 | g << 8 | b;
}

// The stored 2 x 3 matrix as a 4 x 4 matrix for row vectors: (x, y) -> (m0 x + m1 y + m2,
// m3 x + m4 y + m5).
Matrix Matrix2x3(ImageCursor& c) {
  float m[6];
  for (float& v : m) v = F32(c);
  Matrix out;
  Matrix_Identity(&out);
  // The values are stored one output coordinate after the other, while the first index of out.m is
  // the input component, so they land transposed. The translation, m[2] and m[5], goes to row 3.
  out.m[0][0] = m[0];
  out.m[1][0] = m[1];
  out.m[3][0] = m[2];
  out.m[0][1] = m[3];
  out.m[1][1] = m[4];
  out.m[3][1] = m[5];
  return out;
}

// Reads count words as 16-bit indices; the count was checked against the bytes left.
bool Indices(ImageCursor& c, uint64_t count, std::vector<uint16_t>* out) {
  // The check comes before the resize so that a damaged count cannot size the vector. Each index
  // takes a whole 4-byte word in the block, of which the low 16 bits are kept.
  if (!c.Fits(count, 4)) return false;
  out->resize(size_t(count));
  for (uint16_t& v : *out) v = uint16_t(c.U32());
  return c.Ok();
}

// The count is 64 bits wide because callers pass a 32-bit count times two, which could wrap in 32
// bits. A count of 0 leaves an empty vector and still succeeds.
bool Floats(ImageCursor& c, uint64_t count, std::vector<float>* out) {
  if (!c.Fits(count, 4)) return false;
  out->resize(size_t(count));
  for (float& v : *out) v = F32(c);
  return c.Ok();
}

// Bounds become the sprite's size and box, which are int32: anything else is damage.
bool InRange(float v) { return v > -2147483648.0f && v < 2147483648.0f; }

// Walks the block once, front to back, with a single cursor: header, JPEG tables, items, frames,
// masks. Nothing is looked up by offset, so every field must be consumed, even one that is not
// used, or all that follows is misread. The reader keeps pointers into the image's bytes, which
// must outlive it.
class BlockReader {
 public:
  BlockReader(const DataImage& image, size_t offset, size_t end, VectorData* out)
      : c_(image, offset, end), out_(out) {}

  // On failure the output may be half filled and consumed is not written; VectorBlock_Read clears
  // the output in that case.
  bool Read(std::string* error, size_t* consumed) {
    const uint32_t header = c_.U32();
    version_ = 4;
    // The top bit says that a version word follows; without it the version is 4. A header of
    // 0x80000010 followed by 6 means version 6 with 16 bytes of JPEG tables.
    if (header & 0x80000000u) version_ = int32_t(c_.U32());
    const uint32_t tables = header & 0x7FFFFFFFu;
    if (!c_.Ok()) return Fail(error, "the vector block's header lies outside the data");
    if (tables > c_.Remaining()) return Fail(error, "the vector block's JPEG tables lie outside the data");
    jpegTables_ = c_.Image().Data() + c_.Position();
    jpegTableLength_ = tables;
    // The tables are padded to whole words: 5 bytes take up 8 in the block.
    c_.Skip((size_t(tables) + 3) & ~size_t(3));
    const uint32_t items = c_.U32();
    // Every item takes at least its kind and id.
    if (!c_.Ok() || !c_.Fits(items, 8)) return Fail(error, "the vector block's item list lies outside the data");
    // Sized once, before any item is read: ReadItem holds a reference to its element while the
    // fills search the same vector, so it must not grow during the loop.
    out_->items.resize(items);
    for (uint32_t i = 0; i < items; ++i)
      if (!ReadItem(i, error)) return false;
    if (!ReadFrames(error)) return false;
    *consumed = c_.Position() - c_.Begin();
    return true;
  }

 private:
  // Returns false in every case, so callers can write "return Fail(...)" or "Ok() || Fail(...)".
  // The first message is kept, which is the one nearest the damage.
  bool Fail(std::string* error, const char* why) {
    if (error->empty()) *error = why;
    return false;
  }

  // A kind other than shape or bitmap consists of its kind and id alone, which is why Read asks
  // for just 8 bytes an item.
  bool ReadItem(uint32_t index, std::string* error) {
    VectorItem& item = out_->items[index];
    item.kind = c_.S32();
    item.id = c_.S32();
    if (item.kind == kVectorShape) {
      for (int k = 0; k < 4; ++k) F32(c_);  // the shape's bounds: drawing does not use them
      const uint32_t subShapes = c_.U32();
      // The least a sub-shape can take is its three counts, 12 bytes.
      if (!c_.Ok() || !c_.Fits(subShapes, 12)) return Fail(error, "a vector shape's sub-shapes lie outside the data");
      item.subShapes.resize(subShapes);
      for (VectorSubShape& s : item.subShapes)
        if (!ReadSubShape(index, &s, error)) return false;
      return true;
    }
    if (item.kind == kVectorBitmap) return ReadBitmap(&item, error);
    if (!c_.Ok()) return Fail(error, "a vector item lies outside the data");
    return true;
  }

  bool ReadSubShape(uint32_t itemIndex, VectorSubShape* s, std::string* error) {
    // All three counts stand in front of the three lists, so each is checked only when its list is
    // reached, against the bytes left at that point.
    const uint32_t fills = c_.U32(), lines = c_.U32(), meshes = c_.U32();
    if (!c_.Ok() || !c_.Fits(fills, 4)) return Fail(error, "a vector shape's fill styles lie outside the data");
    s->fills.resize(fills);
    for (VectorFillStyle& f : s->fills)
      if (!ReadFill(itemIndex, &f, error)) return false;
    if (!c_.Fits(lines, 4)) return Fail(error, "a vector shape's line colours lie outside the data");
    s->lineColours.resize(lines);
    for (uint32_t& colour : s->lineColours) colour = Colour(c_);
    // 32 bytes are the eight words each mesh has in any version: the leading word, two styles and
    // five counts. Later versions add to that, so this stays a lower bound.
    if (!c_.Fits(meshes, 32)) return Fail(error, "a vector shape's meshes lie outside the data");
    s->meshes.resize(meshes);
    for (VectorMesh& m : s->meshes)
      if (!ReadMesh(&m, error)) return false;
    return c_.Ok() || Fail(error, "a vector shape lies outside the data");
  }

  bool ReadFill(uint32_t itemIndex, VectorFillStyle* f, std::string* error) {
    f->kind = c_.S32();
    switch (f->kind) {
      case kFillSolid:
        f->colour = Colour(c_);
        break;
      case kFillGradient: {
        f->gradientKind = c_.S32();
        f->matrix = Matrix2x3(c_);
        // These 12 bytes are passed over unread, but the cursor has to cross them to reach the
        // stop count.
        c_.Skip(12);
        const uint32_t stops = c_.U32();
        // A stop is a ratio and a colour, 8 bytes. No stops at all is accepted;
        // VectorGradient_ColourAt then answers 0.
        if (!c_.Ok() || !c_.Fits(stops, 8)) return Fail(error, "a vector gradient's stops lie outside the data");
        f->stops.resize(stops);
        for (VectorGradientStop& stop : f->stops) {
          stop.ratio = c_.S32();
          stop.colour = Colour(c_);
        }
        break;
      }
      case kFillBitmap:
        f->bitmapFillKind = c_.S32();
        f->bitmapId = c_.S32();
        f->matrix = Matrix2x3(c_);
        c_.Skip(12);
        // Only items before this shape are searched, and the first with the id wins: with ids 7,
        // 9, 7 ahead of it, a fill asking for 7 gets item 0. It stays -1 when none matches.
        f->bitmapItem = -1;
        for (uint32_t i = 0; i < itemIndex; ++i)
          if (out_->items[i].id == f->bitmapId) {
            f->bitmapItem = int32_t(i);
            break;
          }
        break;
      default:
        break;  // no fill: only the kind word
    }
    return c_.Ok() || Fail(error, "a vector fill style lies outside the data");
  }

  bool ReadMesh(VectorMesh* m, std::string* error) {
    c_.U32();  // leading word: not used by drawing
    m->fillStyle = c_.S32();
    m->lineStyle = c_.S32();
    // The counts are held in 64 bits because they are multiplied by 2 or 3 below before being
    // checked.
    const uint64_t points = c_.U32(), pairs = c_.U32(), fillTriangles = c_.U32();
    const uint64_t linePoints = c_.U32(), lineTriangles = c_.U32();
    uint64_t fillEdges = 0, fillOffsets = 0, lineEdges = 0, lineOffsets = 0;
    // In older versions these counts are not stored and stay 0, so the fringe lists below read
    // nothing and come out empty.
    if (version_ >= 5) fillEdges = c_.U32(), fillOffsets = c_.U32();
    if (version_ >= 6) lineEdges = c_.U32(), lineOffsets = c_.U32();
    if (!c_.Ok()) return Fail(error, "a vector mesh lies outside the data");
    // The order of the terms is the order of the arrays in the block, and && stops at the first
    // one that does not fit. The pairs have no use here and are only stepped over, but they still
    // need their own check.
    const bool read = Floats(c_, points * 2, &m->fillPoints) && c_.Fits(pairs, 4) &&
                      (c_.Skip(size_t(pairs) * 4), c_.Ok()) && Indices(c_, fillTriangles * 3, &m->fillTriangles) &&
                      Floats(c_, linePoints * 2, &m->linePoints) && Indices(c_, lineTriangles * 3, &m->lineTriangles) &&
                      Indices(c_, fillEdges * 2, &m->fillFringeEdges) && Floats(c_, fillOffsets * 2, &m->fillFringeOffsets) &&
                      Indices(c_, lineEdges * 2, &m->lineFringeEdges) && Floats(c_, lineOffsets * 2, &m->lineFringeOffsets);
    if (!read) return Fail(error, "a vector mesh's points or triangles lie outside the data");
    // Points are stored as x, y pairs, so the number of points is half the number of floats.
    DropMissingPoints(&m->fillTriangles, 3, m->fillPoints.size() / 2);
    DropMissingPoints(&m->lineTriangles, 3, m->linePoints.size() / 2);
    // A fringe edge's index picks both a point and an offset, so it must be below the smaller of
    // the two counts: with 10 points and 6 offsets, indices 0 to 5 are kept.
    DropMissingPoints(&m->fillFringeEdges, 2, std::min(m->fillPoints.size(), m->fillFringeOffsets.size()) / 2);
    DropMissingPoints(&m->lineFringeEdges, 2, std::min(m->linePoints.size(), m->lineFringeOffsets.size()) / 2);
    return true;
  }

  // A triangle or edge that names a point the mesh does not have is dropped.
  static void DropMissingPoints(std::vector<uint16_t>* indices, size_t group, size_t points) {
    // Compacts in place; kept never passes i, so no unread group is overwritten. With 4 points,
    // the triangles 0 1 2, 1 2 9, 2 3 0 become 0 1 2, 2 3 0.
    size_t kept = 0;
    for (size_t i = 0; i + group <= indices->size(); i += group) {
      bool ok = true;
      for (size_t k = 0; k < group; ++k) ok = ok && (*indices)[i + k] < points;
      if (!ok) continue;
      for (size_t k = 0; k < group; ++k) (*indices)[kept + k] = (*indices)[i + k];
      kept += group;
    }
    indices->resize(kept);
  }

  bool ReadBitmap(VectorItem* item, std::string* error) {
    const int32_t format = c_.S32();
    const int32_t width = c_.S32(), height = c_.S32();
    // Lengths of the three parts that follow back to back: image data, alpha, palette. They are 64
    // bits wide so that their sum cannot wrap.
    const uint64_t a = c_.U32(), b = c_.U32(), p = c_.U32();
    if (!c_.Ok()) return Fail(error, "a vector bitmap lies outside the data");
    const uint64_t total = a + b + p;
    // The padding comes once, after all three parts, not after each: 10 + 3 + 0 bytes take up 16.
    const uint64_t padded = (total + 3) & ~uint64_t(3);
    if (padded > c_.Remaining()) return Fail(error, "a vector bitmap's data lie outside the data");
    const uint8_t* data = c_.Image().Data() + c_.Position();
    c_.Skip(size_t(padded));
    DecodeBitmap(item, format, width, height, data, size_t(a), data + a, size_t(b), data + a + b, size_t(p));
    return true;
  }

  // Has no way to report failure: an image that does not decode leaves the item without pixels and
  // the block still loads. CreateVectorTextures then makes no texture for it.
  void DecodeBitmap(VectorItem* item, int32_t format, int32_t width, int32_t height, const uint8_t* data,
                    size_t length, const uint8_t* alpha, size_t alphaLength, const uint8_t* palette,
                    size_t paletteLength);

  bool ReadFrames(std::string* error) {
    c_.U32();  // kept word
    const uint32_t frames = c_.U32();
    out_->minX = F32(c_) * kTwentieth;
    out_->maxX = F32(c_) * kTwentieth;
    out_->minY = F32(c_) * kTwentieth;
    out_->maxY = F32(c_) * kTwentieth;
    // The mask count and size stand ahead of the frames, but the mask data come after them, so
    // these are kept until the frames have been read.
    const uint32_t masks = c_.U32();
    const int32_t maskWidth = c_.S32(), maskHeight = c_.S32();
    // NaN fails both comparisons in InRange and is refused here too. LoadVector casts these bounds
    // to int32, which is undefined for a float outside that range.
    if (!InRange(out_->minX) || !InRange(out_->maxX) || !InRange(out_->minY) || !InRange(out_->maxY))
      return Fail(error, "the vector block's bounds are out of range");
    // A frame takes at least its count and bounds.
    if (!c_.Ok() || !c_.Fits(frames, 20)) return Fail(error, "the vector block's frames lie outside the data");
    out_->frames.resize(frames);
    for (VectorFrame& f : out_->frames) {
      const uint32_t objects = c_.U32();
      f.minX = F32(c_) * kTwentieth;
      f.maxX = F32(c_) * kTwentieth;
      f.minY = F32(c_) * kTwentieth;
      f.maxY = F32(c_) * kTwentieth;
      // The 25 words are the ids, depths, colour terms, bounds and matrix read below; a field
      // added to that loop must be added to this size as well.
      if (!c_.Ok() || !c_.Fits(objects, 25 * 4)) return Fail(error, "a vector frame's objects lie outside the data");
      if (!InRange(f.minX) || !InRange(f.maxX) || !InRange(f.minY) || !InRange(f.maxY))
        return Fail(error, "a vector frame's bounds are out of range");
      f.objects.resize(objects);
      for (VectorObject& o : f.objects) {
        o.itemId = c_.S32();
        o.itemIndex = c_.S32();
        o.depth = c_.S32();
        o.clipDepth = c_.S32();
        for (int32_t& v : o.colourMultiply) v = c_.S32();
        for (int32_t& v : o.colourAdd) v = c_.S32();
        c_.Skip(16);  // bounds: drawing does not use them
        o.matrix = Matrix2x3(c_);
        c_.Skip(12);
      }
    }
    if (masks > 0) {
      // The product is taken in 64 bits, since two int32 sizes can overflow 32. When there are no
      // masks the stated size is not checked, and is stored as 0 below.
      if (masks > kMaxMaskCount || maskWidth <= 0 || maskHeight <= 0 ||
          int64_t(maskWidth) * int64_t(maskHeight) > kMaxMaskPixels)
        return Fail(error, "the vector block's masks are larger than a sprite may be");
      // Each mask has at least its length word, so this bounds the count before the resize.
      if (!c_.Fits(masks, 4)) return Fail(error, "the vector block's masks lie outside the data");
    }
    out_->maskWidth = masks > 0 ? maskWidth : 0;
    out_->maskHeight = masks > 0 ? maskHeight : 0;
    out_->maskRuns.resize(masks);
    for (std::vector<uint8_t>& runs : out_->maskRuns) {
      // Held in 64 bits so that rounding up a length near the 32-bit limit cannot wrap to a small
      // number and pass the check.
      const uint64_t n = c_.U32();
      const uint64_t padded = (n + 3) & ~uint64_t(3);
      if (!c_.Ok() || padded > c_.Remaining()) return Fail(error, "a vector mask lies outside the data");
      const uint8_t* at = c_.Image().Data() + c_.Position();
      // The runs are kept packed; SetVectorMasks expands them once the sprite's size is known.
      runs.assign(at, at + n);
      c_.Skip(size_t(padded));
    }
    return c_.Ok() || Fail(error, "the vector block ends early");
  }

  ImageCursor c_;
  VectorData* out_;
  int32_t version_ = 4;
  // Points into the image's bytes and is not owned. Read sets it before the first item because
  // bitmaps of format 0 need it.
  const uint8_t* jpegTables_ = nullptr;
  size_t jpegTableLength_ = 0;
};

// Inflates a zlib stream into at most capacity bytes; the count produced (what a damaged
// stream gave before it failed).
size_t InflateAtMost(const uint8_t* data, size_t length, uint8_t* out, size_t capacity) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return 0;
  zs.next_in = const_cast<Bytef*>(data);
  // zlib counts in 32-bit uInt, so longer sizes are held to what it can express.
  zs.avail_in = uInt(std::min(length, size_t(UINT32_MAX)));
  zs.next_out = out;
  zs.avail_out = uInt(std::min(capacity, size_t(UINT32_MAX)));
  // inflate answers Z_OK only while it makes progress. The end of the stream, damaged data and
  // input that has run out all give another code, so the loop ends.
  while (zs.avail_out > 0 && inflate(&zs, Z_NO_FLUSH) == Z_OK) {
  }
  const size_t produced = size_t(zs.total_out);
  inflateEnd(&zs);
  return produced;
}

// Decodes with one of the block decoders and takes its pixel words out of the memory-manager
// block it answers.
template <typename Decoder>
std::vector<uint32_t> Decoded(Decoder decode, const uint8_t* data, size_t length, int* w, int* h) {
  std::vector<uint32_t> words;
  // The block is freed whether or not its size is usable; a null block gives an empty vector,
  // which DecodeBitmap takes as no image.
  uint32_t* block = decode(data, length, w, h);
  if (block && *w > 0 && *h > 0) words.assign(block, block + size_t(*w) * size_t(*h));
  if (block) MemoryManager::Free(block);
  return words;
}

void BlockReader::DecodeBitmap(VectorItem* item, int32_t format, int32_t width, int32_t height, const uint8_t* data,
                               size_t length, const uint8_t* alpha, size_t alphaLength, const uint8_t* palette,
                               size_t paletteLength) {
  // The item is written only at the very end, and only if this is not empty, so a case gives up by
  // leaving it empty. The encoded formats take their size from the decoder; the raw ones use the
  // stated width and height.
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  switch (format) {
    case 0: {
      // Data that needs the shared tables: the tables go in front and the whole decodes as one.
      std::vector<uint8_t> whole(jpegTables_, jpegTables_ + jpegTableLength_);
      whole.insert(whole.end(), data, data + length);
      pixels = Decoded(DecodeJPEG, whole.data(), whole.size(), &w, &h);
      break;
    }
    case 1:
    case 2:
      pixels = Decoded(DecodeJPEG, data, length, &w, &h);
      if (format == 2 && !pixels.empty()) {
        // Alpha: a zlib stream of one byte a pixel, inflated into exactly that many bytes (no
        // more, whatever the stream would give); pixels past short data stay opaque.
        std::vector<uint8_t> bytes(pixels.size());
        const size_t n = InflateAtMost(alpha, alphaLength, bytes.data(), bytes.size());
        for (size_t i = 0; i < n; ++i) pixels[i] = (pixels[i] & 0x00FFFFFFu) | uint32_t(bytes[i]) << 24;
      }
      break;
    case 3:
      // Cleared on failure so that a partly decoded image is not kept.
      if (!DecodePNGWords(data, length, &pixels, &w, &h)) pixels.clear();
      break;
    case 4:
      pixels = Decoded(DecodeGIF, data, length, &w, &h);
      break;
    case 5:
    case 8: {
      if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxBitmapPixels) break;
      // Rows of palette indices are padded to 4 bytes: at width 5 a row takes 8, so pixel x = 2, y
      // = 1 is at byte 10.
      const size_t row = (size_t(width) + 3) & ~size_t(3);
      // A cut-off last entry does not count: 10 palette bytes hold 2 entries.
      const size_t entries = paletteLength / 4;
      w = width, h = height;
      pixels.assign(size_t(w) * size_t(h), 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const size_t at = size_t(y) * row + size_t(x);
          if (at >= length) continue;  // short data: transparent
          const size_t index = data[at];
          if (index >= entries) continue;  // past the palette: transparent
          // An entry is red, green, blue, alpha: bytes 11 22 33 FF in hex become 0xFF112233.
          const uint8_t* e = palette + index * 4;
          pixels[size_t(y) * size_t(w) + size_t(x)] =
              uint32_t(e[3]) << 24 | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
        }
      break;
    }
    case 6:
    case 7:
    case 9: {
      if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxBitmapPixels) break;
      w = width, h = height;
      pixels.assign(size_t(w) * size_t(h), 0);
      // Four-byte pixels need no row padding, so the data are one run of pixels. Those past short
      // data keep the 0 they were given above, which is transparent.
      const size_t n = std::min(pixels.size(), length / 4);
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = data + i * 4;
        pixels[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      }
      break;
    }
    default:
      break;  // no image
  }
  if (pixels.empty() || w <= 0 || h <= 0) return;
  item->width = w;
  item->height = h;
  item->pixels = std::move(pixels);
}

}  // namespace

// Whatever out held is discarded at the start, and after a failure it is empty, never half read.
// consumed may be null; it gets 0 when the read fails.
bool VectorBlock_Read(const DataImage& image, size_t offset, size_t end, VectorData* out, std::string* error,
                      size_t* consumed) {
  *out = VectorData{};
  error->clear();
  size_t used = 0;
  BlockReader reader(image, offset, end, out);
  const bool ok = reader.Read(error, &used);
  if (consumed) *consumed = used;
  if (!ok) *out = VectorData{};
  return ok;
}

uint32_t VectorGradient_ColourAt(const VectorFillStyle& g, int32_t ratio) {
  if (g.stops.empty()) return 0;
  ratio = std::clamp(ratio, 0, 255);
  // Below the first stop and past the last one the end colours are held, so the search can start
  // at the second stop.
  if (ratio < g.stops[0].ratio) return g.stops[0].colour;
  size_t i = 1;
  while (i < g.stops.size() && g.stops[i].ratio < ratio) ++i;
  if (i >= g.stops.size()) return g.stops.back().colour;
  const int64_t r0 = g.stops[i - 1].ratio, r1 = g.stops[i].ratio;
  // Here r0 <= ratio <= r1, so t runs from 0 to 256. Stops at 0 and 200 with ratio 50 give t = 64,
  // a quarter of the way. Two stops at the same ratio take the earlier colour instead of dividing
  // by zero.
  const int64_t t = r1 == r0 ? 0 : (int64_t(ratio - r0) * 256) / (r1 - r0);
  const uint32_t a = g.stops[i - 1].colour, b = g.stops[i].colour;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int64_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    // Each product drops its fraction before the sum: a channel going from 0 to 255 gives 0 + 63
    // at t = 64, and one that is 255 at both stops gives 191 + 63 = 254.
    const uint32_t c = uint32_t(((ca * (256 - t)) >> 8) + ((cb * t) >> 8)) & 0xFF;
    out |= c << shift;
  }
  return out;
}

// A gradient kind that is neither linear nor radial gives no texels and a size of 0 x 0, and
// VectorGradient_CreateTexture then makes no texture.
std::vector<uint32_t> VectorGradient_Texels(const VectorFillStyle& g, int32_t* width, int32_t* height) {
  std::vector<uint32_t> texels;
  *width = *height = 0;
  if (g.gradientKind == kGradientLinear) {
    *width = 256, *height = 1;
    for (int i = 0; i < 256; ++i) texels.push_back(VectorGradient_ColourAt(g, i));
  } else if (g.gradientKind == kGradientRadial) {
    *width = *height = 64;
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 64; ++c) {
        // Distance from texel (31, 31), where 31 texels make the full ratio of 255. The corners
        // lie beyond that, (63, 63) at about 372, and are clamped to 255 by
        // VectorGradient_ColourAt.
        const float d = std::sqrt(float((c - 31) * (c - 31) + (r - 31) * (r - 31)));
        texels.push_back(VectorGradient_ColourAt(g, int32_t(d / 31.0f * 255.0f)));
      }
  }
  return texels;
}

void VectorGradient_CreateTexture(VectorFillStyle* g) {
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> texels = VectorGradient_Texels(*g, &w, &h);
  if (texels.empty()) return;
  g->texture = GR_Texture_CreateFromPixels(w, h, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4);
  g->textureObject = GR_Texture_GetObject(g->texture);
}

// floor rounds down, not towards zero, so negative values wrap into the range from 0 to b as well:
// with b = 10, 23 gives 3 and -3 gives 7. A b that is not positive returns a unchanged.
float FloatWrap(float a, float b) { return b > 0 ? a - std::floor(a / b) * b : a; }

// The sprite's side ------------------------------------------------------------------------

bool CSprite::LoadVector(const DataImage& image, size_t offset, size_t end, int32_t xOrig, int32_t yOrig,
                         std::string* error) {
  // Read into a fresh object first, so a block that fails leaves the sprite as it was.
  auto data = std::make_unique<VectorData>();
  size_t used = 0;
  if (!VectorBlock_Read(image, offset, end, data.get(), error, &used)) return false;
  vector = std::move(data);
  const VectorData& v = *vector;
  // When vectorFromData is set, the sprite's own collision settings are kept: precise, bboxMode
  // and preload are not touched, and the box and origin are replaced only if it is precise.
  const bool fromFile = !vectorFromData;
  if (v.maskRuns.empty()) {
    // Without masks the size is the maximum bound itself, with the minimum not subtracted and the
    // fraction cut: a maxX of 31.8 gives a width of 31.
    width = int32_t(v.maxX);
    height = int32_t(v.maxY);
    if (fromFile) precise = false;
  } else {
    width = v.maskWidth;
    height = v.maskHeight;
    if (fromFile) precise = true;
    // Must come after the vector, width, height and precise are set: SetVectorMasks reads all four
    // and builds nothing for a sprite that is not precise.
    SetVectorMasks();
  }
  if (fromFile) {
    bboxMode = kBBoxAutomatic;
    preload = true;
  }
  if (fromFile || precise) {
    bboxLeft = int32_t(v.minX);
    bboxRight = int32_t(v.maxX);
    bboxTop = int32_t(v.minY);
    bboxBottom = int32_t(v.maxY);
    xOrigin = xOrig;
    yOrigin = yOrig;
  }
  frameCount = int32_t(v.frames.size());
  transparent = true;
  // The radius is the distance from the origin to the farthest corner of the box: a box from 0, 0
  // to 30, 40 with its origin at 0, 0 gives 50.
  float largest = 0;
  for (int32_t x : {bboxLeft, bboxRight})
    for (int32_t y : {bboxTop, bboxBottom}) {
      // Subtracted in 64 bits because a box edge and an origin far apart can differ by more than
      // an int32 holds.
      const float dx = float(int64_t(x) - xOrigin), dy = float(int64_t(y) - yOrigin);
      largest = std::max(largest, std::sqrt(dx * dx + dy * dy));
    }
  // The origin comes from scripts: the distance may pass what an int32 holds.
  radius = largest >= 2147483647.0f ? INT32_MAX : int32_t(largest);
  return true;
}

void CSprite::SetVectorMasks() {
  if (!vector) return;
  // Runs before the tests below, so a sprite that is no longer precise gives up its old masks.
  FreeMasks();
  if (!precise || vector->maskRuns.empty() || width <= 0 || height <= 0) return;
  const size_t size = size_t(width) * size_t(height);
  masks.assign(vector->maskRuns.size(), std::vector<uint8_t>());
  for (size_t k = 0; k < masks.size(); ++k) {
    std::vector<uint8_t>& mask = masks[k];
    // Starts at zero, so pixels that short run data do not reach stay outside the mask.
    mask.assign(size, 0);
    size_t at = 0;
    for (uint8_t run : vector->maskRuns[k]) {
      // The low seven bits are the run's length less one and the top bit is its value: 0x84 is
      // five ones, 0x02 is three zeros. A run longer than what is left of the mask is cut there.
      const size_t n = std::min(size_t(run & 0x7F) + 1, size - at);
      std::memset(mask.data() + at, run >> 7, n);
      at += n;
      if (at >= size) break;
    }
  }
  hasMasks = true;
}

// Can be called again: whatever already has a texture is passed over, so only what is lacking one
// is made.
void CSprite::CreateVectorTextures() {
  if (!vector) return;
  for (VectorItem& item : vector->items) {
    if (item.kind == kVectorBitmap && item.texture < 0 && !item.pixels.empty()) {
      item.texture = GR_Texture_CreateFromPixels(item.width, item.height,
                                                 reinterpret_cast<const uint8_t*>(item.pixels.data()),
                                                 item.pixels.size() * 4);
      item.textureObject = GR_Texture_GetObject(item.texture);
      // Swapping with an empty vector gives the memory back, which clear() need not do. The pixels
      // are gone afterwards, so making this texture anew takes another load of the block.
      std::vector<uint32_t>().swap(item.pixels);
    }
    for (VectorSubShape& s : item.subShapes)
      for (VectorFillStyle& f : s.fills)
        if (f.kind == kFillGradient && f.texture < 0) VectorGradient_CreateTexture(&f);
  }
}

// The textures go first because their ids are held only in the data that reset() destroys. A
// second call finds no data and does nothing.
void CSprite::FreeVectorData() {
  if (!vector) return;
  for (VectorItem& item : vector->items) {
    if (item.texture >= 0) GR_Texture_Free(item.texture);
    for (VectorSubShape& s : item.subShapes)
      for (VectorFillStyle& f : s.fills)
        if (f.texture >= 0) GR_Texture_Free(f.texture);
  }
  vector.reset();
}
