// Fonts: the font table and its FONT chunk reader, glyph lookup with the substitute glyph, and
// the plain, transformed and coloured one-line draws of texture fonts as quads in the batch
// (sprite fonts draw through sprite_font.cpp).
#include "engine/resources/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/data_image.h"
#include "engine/core/utf8.h"
#include "engine/render/batch.h"
#include "engine/render/colour.h"
#include "engine/render/debug_overlay.h"
#include "engine/render/quads.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"
#include "engine/resources/sprite.h"
#include "engine/resources/truetype_font.h"
#include "engine/world/game_data.h"

namespace {

// The code table of a game whose data holds no FONT chunk: this game's own, in which the first
// 128 codes stand for themselves and the rest for a question mark.
std::array<uint16_t, 256> DefaultCodeTable() {
  std::array<uint16_t, 256> codes{};
  for (size_t c = 0; c < codes.size(); ++c) codes[c] = c < 128 ? uint16_t(c) : uint16_t('?');
  return codes;
}

// Fonts and names run in parallel, and a font's id is its index in both. A null font marks an
// absent or deleted slot; the slot stays so that later ids do not move.
struct FontTable {
  std::vector<std::unique_ptr<CFontRW>> fonts;
  std::vector<std::string> names;
  std::array<uint16_t, 256> codes = DefaultCodeTable();  // the FONT chunk's when there is one
};
FontTable g_fonts;

struct GlyphVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// The batch calls below pass 24 as the vertex size, so the struct must not gain a field or
// padding.
static_assert(sizeof(GlyphVertex) == 24);

// The vertex colour of the plain forms, with the corner ids when they are on.
void CornerColours(uint32_t colour, float alpha, uint32_t out[4]) {
  const uint32_t c = GR_ColourWithAlpha(colour, alpha);
  for (int i = 0; i < 4; ++i) out[i] = c;
  if (CornerIdEnabled) {
    // Bit 0 and bit 16 of the colour carry the corner number: 0 clears both, 1 sets bit 0, 2 sets
    // bit 16 and 3 sets both. The colour changes by at most one step in two of its channels.
    out[0] = c & ~0x00010001u;
    out[1] = (c & ~0x00010001u) | 0x00000001u;
    out[2] = (c & ~0x00010001u) | 0x00010000u;
    out[3] = c | 0x00010001u;
  }
}

// Corners run top left, top right, bottom right, bottom left, and the colours follow the same
// order. v must have room for six vertices.
void WriteQuad(GlyphVertex* v, const float corners[4][2], float z, const uint32_t colours[4], float u0, float v0,
               float u1, float v1) {
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  // Two triangles share the diagonal from corner 0 to corner 2, since a triangle list has no
  // shared vertices.
  static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; ++i) {
    const int k = kOrder[i];
    v[i] = GlyphVertex{corners[k][0], corners[k][1], z, colours[k], uv[k][0], uv[k][1]};
  }
}

// Tests the range alone. A deleted slot passes, which lets ReplaceFont fill it again; Font_Exists
// also asks for a font.
bool BadIndex(int index) { return index < 0 || size_t(index) >= g_fonts.fonts.size(); }

bool ChunkError(const ChunkView& chunk, const std::string& what) { return GameData_ChunkError(chunk, what.c_str()); }


}  // namespace

// Counts 16-bit units up to the zero, so a surrogate pair counts as 2. Null gives 0.
int WideStringLength(const uint16_t* text) {
  int n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

// --- CFontRW -------------------------------------------------------------------------------------

CFontRW::CFontRW() { Reset(); }
CFontRW::~CFontRW() { Reset(); }

// Returns the font to its newly built state; the constructor, the destructor and the chunk loader
// rely on it.
void CFontRW::Reset() {
  // Has to come before the cache goes: while the cache is set, FreeTexture leaves the texture to
  // it. Run afterwards, it would free an id the cache had already released.
  FreeTexture();
  cells.clear();
  if (cache) ownTexture = -1;
  cache.reset();  // closes the face and frees the cache texture
  fileData.clear();
  glyphs.clear();
  ownedGlyphs_.clear();
  // The entry is taken out of the page register before its memory is released, so the register
  // does not keep a pointer to it.
  if (ownedEntry_) GR_TexturePage_Unregister(ownedEntry_.get());
  ownedEntry_.reset();
  entry = nullptr;
  displayName.clear();
  size = 12;
  bold = italic = false;
  charset = antialias = 0;
  first = 32;
  last = 128;
  xScale = yScale = 1;
  edgeMargin = 0;
  sprite = -1;
  textureWidth = textureHeight = 0;
  alphaBitmap.clear();
  textHeight = 0;
}

// Returns a zeroed record with its kerning pairs directly behind it, 4 bytes each: 2 pairs take
// sizeof(FontGlyph) + 8 bytes. The font owns the memory, but the caller must still add the pointer
// to glyphs, in ascending character order.
FontGlyph* CFontRW::NewGlyph(int kerningPairs) {
  const size_t bytes = sizeof(FontGlyph) + 4 * size_t(std::max(kerningPairs, 0));
  ownedGlyphs_.push_back(std::make_unique<uint8_t[]>(bytes));
  std::memset(ownedGlyphs_.back().get(), 0, bytes);
  auto* glyph = reinterpret_cast<FontGlyph*>(ownedGlyphs_.back().get());
  glyph->kerningCount = uint16_t(std::max(kerningPairs, 0));
  return glyph;
}

// Reads the fixed words, tests every offset and the count, and only then fills the font. On
// failure the font is left as Reset leaves it and why holds the reason, so why must not be null.
bool CFontRW::LoadFromChunk(const DataImage& image, size_t at, std::string* why) {
  Reset();
  ImageCursor in(image, at, image.Size());
  const uint32_t nameOffset = in.U32(), faceOffset = in.U32();
  const int32_t fontSize = in.S32();
  const uint32_t boldWord = in.U32(), italicWord = in.U32(), firstWord = in.U32();
  const int32_t lastChar = in.S32();
  const uint32_t entryOffset = in.U32();
  const uint32_t xBits = in.U32(), yBits = in.U32(), count = in.U32();
  const char *name = nullptr, *face = nullptr;
  if (!in.Ok()) return *why = "a font entry lies outside the data", false;
  if (!image.ReadText(nameOffset, &name) || !image.ReadText(faceOffset, &face))
    return *why = "a font's name lies outside the data", false;
  if (!image.Contains(entryOffset, sizeof(TexturePageEntry)))
    return *why = "a font's texture-page entry lies outside the data", false;
  // Tested before the reserve and the loop, so a false count cannot ask for a huge list.
  if (!in.Fits(count, 4)) return *why = "a font's glyph count does not fit in the data", false;

  // The entry and the glyphs below are used in place inside the data image, which must therefore
  // outlive the font.
  entry = reinterpret_cast<TexturePageEntry*>(image.Data() + entryOffset);
  displayName = face;
  size = fontSize;
  bold = boldWord != 0;
  italic = italicWord != 0;
  // This word packs three values: the first character in the low 16 bits, the charset in the next
  // 8 and the antialias level plus one in the top 8. 0x02010020 gives first 32, charset 1 and
  // antialias 1. A zero byte keeps the 0 set by Reset.
  first = int32_t(firstWord & 0xFFFF);
  if (const uint32_t set = firstWord >> 16 & 0xFF) charset = int32_t(set);
  if (const uint32_t level = firstWord >> 24 & 0xFF) antialias = int32_t(level) - 1;
  last = lastChar;
  textureWidth = entry->sourceWidth;
  textureHeight = entry->sourceHeight;
  // The scales are stored as the bit patterns of floats, so the bytes are copied rather than the
  // integers converted.
  std::memcpy(&xScale, &xBits, 4);
  std::memcpy(&yScale, &yBits, 4);
  glyphs.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = in.U32();
    // The pair count sits at byte 14 of the glyph record. The record is checked first, and then
    // the 4 bytes for each pair that follow it.
    uint16_t pairs = 0;
    if (!image.Contains(offset, sizeof(FontGlyph)) || !image.ReadU16(offset + 14, &pairs) ||
        !image.Contains(offset + sizeof(FontGlyph), 4 * size_t(pairs))) {
      // The entry, the names and some glyphs are already set by now, so they are cleared again.
      Reset();
      return *why = "a glyph lies outside the data", false;
    }
    FontGlyph* glyph = reinterpret_cast<FontGlyph*>(image.Data() + offset);
    glyphs.push_back(glyph);
    // The line height is the height of the tallest glyph.
    textHeight = std::max<int32_t>(textHeight, glyph->height);
  }
  return true;
}

// Builds a font over a finished 256 x 128 texture from 4 bytes a character: x, y, width and
// height. The caller owns the returned font. Null rectangles give a font with no glyphs.
CFontRW* CFontRW::CreateDebugFont(const unsigned char* rectangles, int firstChar, int lastChar, int textureId) {
  auto* font = new CFontRW;
  font->displayName = "debug";
  font->size = 10;
  font->antialias = 3;
  font->first = firstChar;
  font->last = lastChar;
  for (int c = firstChar; rectangles && c <= lastChar; ++c) {
    // With firstChar 32, the character 65 is read at byte 4 x 33 = 132.
    const unsigned char* r = rectangles + 4 * (c - firstChar);
    FontGlyph* g = font->NewGlyph(0);
    g->character = uint16_t(c);
    g->x = r[0];
    g->y = r[1];
    g->width = r[2];
    g->height = r[3];
    // The advance equals the width, so neighbouring glyphs touch with no gap added.
    g->shift = r[2];
    g->offset = 0;
    font->glyphs.push_back(g);
    font->textHeight = std::max<int32_t>(font->textHeight, r[3]);
  }
  font->ownedEntry_ = std::make_unique<TexturePageEntry>(
      TexturePageEntry{0, 0, 256, 128, 0, 0, 256, 128, 256, 128, int16_t(textureId)});
  font->entry = font->ownedEntry_.get();
  // Paired with the unregister in Reset, which runs when the font is destroyed.
  GR_TexturePage_Register(font->entry);
  font->textureWidth = 256;
  font->textureHeight = 128;
  // DrawGlyphs widens both the quad and the texture rectangle by this half texel on every side.
  font->edgeMargin = 0.5f;
  return font;
}

// Binary search, so glyphs must be sorted by ascending character. A character that is not there is
// looked up again as the substitute.
FontGlyph* CFontRW::FindGlyph(int character) {
  int low = 0, high = int(glyphs.size()) - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    FontGlyph* g = glyphs[size_t(middle)];
    if (character < g->character) {
      high = middle - 1;
    } else if (character > g->character) {
      low = middle + 1;
    } else {
      // Measuring text reaches this line as well as drawing it, so width queries also place a
      // TrueType font's glyphs in the cache.
      if (cache) TrueType_PlaceGlyph(this, size_t(middle));
      return g;
    }
  }
  // The search for the substitute itself ends with null, which stops the recursion after one
  // further search.
  return character == kFontSubstitute ? nullptr : FindGlyph(kFontSubstitute);
}

int CFontRW::GetCharShift(int character) {
  const FontGlyph* g = FindGlyph(character);
  return g ? g->shift : 0;
}

// Unscaled sum of the advances up to the zero; null text gives 0. A missing character counts with
// the substitute's advance, or 0 when the font has none, just as the draws step.
int CFontRW::TextWidth(const uint16_t* text) {
  int width = 0;
  for (const uint16_t* c = text; c && *c; ++c) width += GetCharShift(*c);
  return width;
}

int64_t CFontRW::GetTexture() const {
  return entry ? GR_Texture_EntryHandle(entry) : int64_t(ownTexture);
}

// The plain texture number that GR_Texture_GetSlot takes, where GetTexture gives a handle for a
// font with a page entry.
int CFontRW::TextureId() const { return entry ? entry->texturePage : ownTexture; }

// Makes a texture from alphaBitmap, one byte a pixel: 256 x 128 needs at least 32768 bytes. A font
// read from the chunk has an empty alphaBitmap and leaves here, since it draws from its texture
// page.
void CFontRW::CreateTexture() {
  FreeTexture();
  if (sprite >= 0 || displayName.empty() || textureWidth <= 0 || textureHeight <= 0) return;
  if (alphaBitmap.size() < size_t(textureWidth) * size_t(textureHeight)) return;
  ownTexture = GR_Texture_CreateFromAlpha(textureWidth, textureHeight, alphaBitmap.data());
}

void CFontRW::FreeTexture() {
  // A TrueType font's own texture is its cache's, freed with the cache.
  if (ownTexture >= 0 && !cache) GR_Texture_Free(ownTexture);
  // With a cache the id is kept, because the cache's texture still exists and the font goes on
  // drawing from it.
  if (!cache) ownTexture = -1;
}

// Draws one line from left to right, a quad for each glyph, with the angle in degrees. x, y is
// where the pen starts, at the top of the line. The slot gives the texture and the factors that
// turn texels into texture coordinates; without a slot nothing is drawn.
void CFontRW::DrawGlyphs(float x, float y, const uint16_t* text, float sx, float sy, float angle, uint32_t colour,
                         float alpha) {
  if (!text || !text[0]) return;
  const int id = TextureId();
  TextureSlot* slot = GR_Texture_GetSlot(id);
  if (!slot) return;
  if (!GR_Batch_Submits()) {
    // A frame that is not submitted: each glyph's quad is counted into the batch, never built
    // (the glyphs are still looked up, which places a TrueType font's in its cache).
    for (const uint16_t* c = text; *c; ++c)
      if (FindGlyph(*c)) GR_Batch_Skip(PrimitiveType::TriangleList, slot->texture, 24, 6);
    return;
  }
  uint32_t colours[4];
  CornerColours(colour, alpha, colours);
  const float m = edgeMargin, z = GR_Get3DDepth();
  // Tiny angles take the plain path, which needs no sine or cosine and keeps the quads upright.
  const bool rotated = std::fabs(angle) >= 0.001f;
  const float theta = angle * 0.017453292f;
  // (ux, uy) is one unit along the line and (nx, ny) one unit down the glyph, both scaled. At 90
  // degrees with scale 1 they are about (0, -1) and (1, 0), so the text climbs the screen.
  const float ux = rotated ? sx * std::cos(theta) : sx, uy = rotated ? -sx * std::sin(theta) : 0;
  const float nx = rotated ? sy * std::sin(theta) : 0, ny = rotated ? sy * std::cos(theta) : sy;
  float px = x, py = y;
  for (const uint16_t* c = text; *c; ++c) {
    const FontGlyph* g = FindGlyph(*c);
    // Neither the character nor the substitute exists: nothing is drawn and the pen stays where it
    // is.
    if (!g) continue;
    float u0, v0, u1, v1;
    if (entry) {
      // Glyph positions are relative to the entry's rectangle on the page. With sourceX 100, x 8,
      // width 10 and margin 0.5 the texels run from 107.5 to 118.5.
      u0 = (float(entry->sourceX + g->x) - m) * slot->uScale;
      v0 = (float(entry->sourceY + g->y) - m) * slot->vScale;
      u1 = (float(entry->sourceX + g->x + g->width) + m) * slot->uScale;
      v1 = (float(entry->sourceY + g->y + g->height) + m) * slot->vScale;
    } else {
      // An own texture holds just this font, so glyph positions count from its corner.
      u0 = float(g->x) * slot->uScale;
      v0 = float(g->y) * slot->vScale;
      u1 = float(g->x + g->width) * slot->uScale;
      v1 = float(g->y + g->height) * slot->vScale;
    }
    float corners[4][2];
    if (!rotated) {
      // The glyph's offset shifts its quad but not the pen, and it is scaled like the width.
      // Offset 2, width 10 and scale 3 put the edges at px + 6 and px + 36 before the margin.
      const float left = px + float(g->offset) * sx - m, right = px + float(g->offset) * sx + float(g->width) * sx + m;
      const float top = py - m, bottom = py + float(g->height) * sy + m;
      corners[0][0] = left, corners[0][1] = top;
      corners[1][0] = right, corners[1][1] = top;
      corners[2][0] = right, corners[2][1] = bottom;
      corners[3][0] = left, corners[3][1] = bottom;
    } else {
      // The top left corner is the pen moved along the line by the offset; the other corners add
      // the width vector, the height vector or both.
      const float tlx = px + float(g->offset) * ux, tly = py + float(g->offset) * uy;
      const float wx = float(g->width) * ux, wy = float(g->width) * uy;
      const float hx = float(g->height) * nx, hy = float(g->height) * ny;
      corners[0][0] = tlx - m, corners[0][1] = tly - m;
      corners[1][0] = tlx + wx - m, corners[1][1] = tly + wy - m;
      corners[2][0] = tlx + wx + hx + m, corners[2][1] = tly + wy + hy + m;
      corners[3][0] = tlx + hx + m, corners[3][1] = tly + hy + m;
    }
    auto* v = static_cast<GlyphVertex*>(GR_Batch_Reserve(PrimitiveType::TriangleList, slot->texture, 24, 6));
    WriteQuad(v, corners, z, colours, u0, v0, u1, v1);
    // The pen moves by the advance along the line's own direction, so rotated text stays on one
    // slanted line.
    px += float(g->shift) * ux;
    py += float(g->shift) * uy;
  }
}

void CFontRW::DrawText(float x, float y, const uint16_t* text, uint32_t colour, float alpha) {
  // A font with a sprite has no texture of its own to draw from; its glyphs are frames drawn by
  // the sprite font code.
  if (sprite >= 0) return DrawSpriteGlyphs(x, y, text, xScale, yScale, 0, false, colour, alpha);
  DrawGlyphs(x, y, text, xScale, yScale, 0, colour, alpha);
}

void CFontRW::DrawTextTransformed(float x, float y, const uint16_t* text, float sx, float sy, float angle,
                                  uint32_t colour, float alpha) {
  if (sprite >= 0) return DrawSpriteGlyphs(x, y, text, sx, sy, angle, true, colour, alpha);
  DrawGlyphs(x, y, text, sx, sy, angle, colour, alpha);
}

// Spreads four corner colours over the whole line. Colours 0 and 1 blend along the top edge, 3 and
// 2 along the bottom one. Unlike DrawGlyphs, this takes the angle in radians.
void CFontRW::DrawGlyphsColour(float x, float y, const uint16_t* text, float sx, float sy, float angle,
                               bool transformed, const uint32_t colours[4], float alpha) {
  if (!text || !text[0]) return;
  const int id = TextureId();
  if (!GR_Texture_GetSlot(id)) return;
  // Measured with the same advances that t adds up below, so the last glyph ends at fraction 1.
  const float width = float(TextWidth(text));
  const float theta = angle;  // radians
  const float dx = transformed ? sx * std::cos(theta) : 1, dy = transformed ? -sx * std::sin(theta) : 0;
  float px = x, py = y, t = 0;
  for (const uint16_t* c = text; *c; ++c) {
    const FontGlyph* g = FindGlyph(*c);
    if (!g) continue;
    // The fractions of the line at the glyph's left and right edges. Advances of 10 and 30 make a
    // width of 40: the first glyph covers 0 to 0.25 and the second 0.25 to 1, so neighbours meet
    // in the same colour. A line of width 0 uses the left colours throughout.
    const float a = width > 0 ? t / width : 0, b = width > 0 ? (t + float(g->shift)) / width : 0;
    const uint32_t c1 = GR_MergeColour(colours[0], colours[1], a), c2 = GR_MergeColour(colours[0], colours[1], b);
    const uint32_t c3 = GR_MergeColour(colours[3], colours[2], b), c4 = GR_MergeColour(colours[3], colours[2], a);
    const float gx = px + float(g->offset) * dx, gy = py + float(g->offset) * dy;
    if (entry) {
      const float scaleX = transformed ? sx : xScale, scaleY = transformed ? sy : yScale;
      GR_TPE_DrawGeneral(entry, g->x, g->y, g->width, g->height, gx, gy, scaleX, scaleY, transformed ? theta : 0, c1,
                         c2, c3, c4, alpha);
    } else {
      const float scaleX = transformed ? sx : 1, scaleY = transformed ? sy : 1;
      GR_Texture_DrawGeneral(id, g->x, g->y, g->width, g->height, gx, gy, scaleX, scaleY, transformed ? theta : 0,
                             c1, c2, c3, c4, alpha);
    }
    px += float(g->shift) * dx;
    py += float(g->shift) * dy;
    // Kept apart from px because it stays unscaled and unrotated, like the width it is divided by.
    t += float(g->shift);
  }
}

void CFontRW::DrawTextColour(float x, float y, const uint16_t* text, const uint32_t colours[4], float alpha) {
  if (sprite >= 0) return DrawSpriteGlyphsColour(x, y, text, xScale, yScale, 0, false, colours, alpha);
  DrawGlyphsColour(x, y, text, 1, 1, 0, false, colours, alpha);
}

void CFontRW::DrawTextTransformedColour(float x, float y, const uint16_t* text, float sx, float sy, float angle,
                                        const uint32_t colours[4], float alpha) {
  if (sprite >= 0) return DrawSpriteGlyphsColour(x, y, text, sx, sy, angle, true, colours, alpha);
  // The degrees become radians here, for DrawGlyphsColour; the sprite route above gets them
  // unchanged.
  DrawGlyphsColour(x, y, text, sx, sy, angle * 3.1415927f / 180.0f, true, colours, alpha);
}

// --- The table ---------------------------------------------------------------------------------

void Font_Init() {
  TrueType_Init();
  g_fonts.fonts.clear();
  g_fonts.names.clear();
  g_fonts.codes = DefaultCodeTable();
}

bool Font_Load(const ChunkView& chunk) {
  const DataImage& image = chunk.image;
  // The chunk ends with the code table and begins with a 4-byte count, so anything shorter cannot
  // hold both.
  if (chunk.length < 4 + kFontCodeTableBytes) return ChunkError(chunk, "it is too short for its code table");
  // The cursor stops where the code table starts, so a false count cannot have table bytes read as
  // font offsets.
  ImageCursor in(image, chunk.bodyOffset, chunk.bodyOffset + chunk.length - kFontCodeTableBytes);
  const uint32_t count = in.U32();
  if (!in.Fits(count, 4)) return ChunkError(chunk, "its entry count does not fit in the chunk");
  // Everything is built in local lists and moved into the table at the end; an error on the way
  // leaves the fonts, names and codes as they were.
  std::vector<std::unique_ptr<CFontRW>> fonts(count);
  std::vector<std::string> names(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = in.U32();
    // A zero offset is an absent font. Its slot stays null, so the fonts after it keep their ids.
    if (offset == 0) continue;
    uint32_t nameOffset = 0;
    const char* name = nullptr;
    // The entry's first word is the offset of its name, read here because the font itself keeps
    // only the face name.
    if (!image.ReadU32(offset, &nameOffset) || !image.ReadText(nameOffset, &name))
      return ChunkError(chunk, "font " + std::to_string(i) + " lies outside the data");
    auto font = std::make_unique<CFontRW>();
    std::string why;
    if (!font->LoadFromChunk(image, offset, &why)) return ChunkError(chunk, why + " (font " + name + ")");
    names[i] = name;
    fonts[i] = std::move(font);
  }
  const size_t codes = chunk.bodyOffset + chunk.length - kFontCodeTableBytes;
  for (size_t c = 0; c < g_fonts.codes.size(); ++c) image.ReadU16(codes + 2 * c, &g_fonts.codes[c]);
  g_fonts.fonts = std::move(fonts);
  g_fonts.names = std::move(names);
  return true;
}

int Font_Number() { return int(g_fonts.fonts.size()); }
bool Font_Exists(int index) { return !BadIndex(index) && g_fonts.fonts[size_t(index)] != nullptr; }
int Font_Count() { return int(g_fonts.fonts.size()); }
// An absent font gets a fixed text, never null. The pointer for a present one lasts until its name
// or the table changes.
const char* Font_Name(int index) { return Font_Exists(index) ? g_fonts.names[size_t(index)].c_str() : "<undefined>"; }
CFontRW* Font_Get(int index) { return Font_Exists(index) ? g_fonts.fonts[size_t(index)].get() : nullptr; }

// The lowest index with that exact name, or -1. Empty slots are passed over, and null finds
// nothing.
int Font_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_fonts.fonts.size(); ++i)
    if (g_fonts.fonts[i] && g_fonts.names[i] == name) return int(i);
  return -1;
}

namespace {
// A font made nowhere (a sprite font of a missing sprite) takes no slot.
int AddFont(CFontRW* font) {
  if (!font) return -1;
  // New fonts go at the end, so a deleted slot is not used again. With 5 slots the new font gets
  // index 5 and the name "__newfont5".
  const int index = int(g_fonts.fonts.size());
  g_fonts.fonts.emplace_back(font);
  g_fonts.names.push_back("__newfont" + std::to_string(index));
  return index;
}
bool ReplaceFont(int index, CFontRW* font) {
  // Takes ownership before the tests, so a font that is refused is destroyed rather than leaked.
  std::unique_ptr<CFontRW> made(font);
  if (BadIndex(index) || !made) return false;
  // The old font is destroyed by this assignment; the slot keeps its name.
  g_fonts.fonts[size_t(index)] = std::move(made);
  return true;
}
}  // namespace

int Font_Add(const char* fileName, int size, bool bold, bool italic, int first, int last) {
  return AddFont(CFontRW::CreateTrueType(fileName, size, bold, italic, first, last));
}

bool Font_Replace(int index, const char* fileName, int size, bool bold, bool italic, int first, int last) {
  // Tested here too, so that no font is built for an index that would be refused.
  if (BadIndex(index)) return false;
  return ReplaceFont(index, CFontRW::CreateTrueType(fileName, size, bold, italic, first, last));
}

namespace {

// The characters of a sprite font over a sprite's frames: code-table entries first + i, or the
// codes first + i themselves; -1 where the table has no entry. Frames past the last code that
// can be a character, or past the frames a glyph can name, are left out (a skeletal sprite
// counts 2^31 - 1 frames).
std::vector<int32_t> FrameCharacters(int spriteIndex, int first, bool throughCodeTable) {
  std::vector<int32_t> out;
  const CSprite* s = Sprite_Get(spriteIndex);
  const int64_t codes = throughCodeTable ? int64_t(g_fonts.codes.size()) : 0x10000;
  // The smallest of three limits, worked out in 64 bits. Through the table with first 250, at most
  // 256 - 250 = 6 frames get a character, however many the sprite has. A missing sprite gives
  // none.
  const int64_t frames =
      std::min({int64_t(s ? std::max(s->frameCount, 0) : 0), codes - first, int64_t(kSpriteFontFrames)});
  for (int64_t i = 0; i < frames; ++i) {
    const int64_t code = first + i;
    // With a negative first the early frames have no code, but they keep a -1 entry so that
    // position i still means frame i.
    if (code < 0) out.push_back(-1);
    else out.push_back(throughCodeTable ? g_fonts.codes[size_t(code)] : int32_t(code));
  }
  return out;
}

std::vector<int32_t> TextCharacters(const char* text) {
  std::vector<int32_t> out;
  // The decoder moves p past the bytes it reads, which is what ends the loop. A character of
  // several bytes makes one entry, so the entries match frames by character.
  for (const char* p = text ? text : ""; *p;) out.push_back(Utf8_DecodeChar(p));
  return out;
}

}  // namespace

int Font_AddSprite(int sprite, int first, bool proportional, int separation) {
  // Adding goes through the code table, while Font_ReplaceSprite takes first + i as the character
  // itself; above code 127 the two can differ.
  return AddFont(CFontRW::CreateSprite(sprite, FrameCharacters(sprite, first, true), proportional, separation));
}

int Font_AddSpriteExt(int sprite, const char* characters, bool proportional, int separation) {
  return AddFont(CFontRW::CreateSprite(sprite, TextCharacters(characters), proportional, separation));
}

bool Font_ReplaceSprite(int index, int sprite, int first, bool proportional, int separation) {
  if (BadIndex(index)) return false;
  return ReplaceFont(index,
                     CFontRW::CreateSprite(sprite, FrameCharacters(sprite, first, false), proportional, separation));
}

bool Font_ReplaceSpriteExt(int index, int sprite, const char* characters, bool proportional, int separation) {
  if (BadIndex(index)) return false;
  return ReplaceFont(index, CFontRW::CreateSprite(sprite, TextCharacters(characters), proportional, separation));
}

bool Font_Delete(int index) {
  if (!Font_Exists(index)) return false;
  // Only the contents go; the slot stays in both lists, and Font_Exists then answers false for it.
  g_fonts.fonts[size_t(index)].reset();
  g_fonts.names[size_t(index)].clear();
  return true;
}

void Font_InitTextures() {
  for (auto& font : g_fonts.fonts)
    if (font) font->CreateTexture();
}

void Font_FreeTextures() {
  for (auto& font : g_fonts.fonts)
    if (font) font->FreeTexture();
}

void Font_Free() {
  // The textures are released while the fonts still hold their ids; Font_Init then empties the
  // table and restores the default codes.
  Font_FreeTextures();
  Font_Init();
}

// A reference to the live table, so its contents change when a FONT chunk is loaded or the module
// is initialised again.
const std::array<uint16_t, 256>& Font_CodeTable() { return g_fonts.codes; }

void Font_RegisterChunkReader() {
  GameData_RegisterChunkReader("FONT", Font_Load, [] { Font_Init(); });
}
