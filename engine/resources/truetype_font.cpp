// TrueType fonts over FreeType: the glyph table of a font file and the glyph cache whose cells are
// rasterised on demand.
#include "engine/resources/truetype_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/core/seams/platform_services.h"
#include "engine/render/batch.h"
#include "engine/render/debug_overlay.h"
#include "engine/render/textures.h"
#include "engine/resources/font.h"

namespace {

FT_Library g_library = nullptr;

constexpr int64_t kPageSizeCeiling = int64_t(1) << 20;
constexpr uint32_t kClearTexel = 0x00FFFFFFu;  // white with alpha 0

// Whole pixels of a 26.6 value; a font file's metrics may be anything, so they are held where
// every sum of a few of them still fits an int.
int Ceil64(FT_Pos v) { return int((std::clamp<FT_Pos>(v, -(FT_Pos(1) << 34), FT_Pos(1) << 34) + 63) >> 6); }

// The frame counter the cells are stamped with.
uint64_t CurrentFrame() { return uint64_t(DebugOverlay().frames); }

// The whole file from the save area, else from the program's side; false when neither has it.
bool ReadFontFile(const char* name, std::vector<uint8_t>* out) {
  PlatformServices& platform = PlatformService();
  int32_t size = 0;
  void* block = nullptr;
  if (platform.LoadSave_SaveFileExists(name))
    block = platform.LoadSave_ReadSaveFile(name, &size);
  else if (platform.LoadSave_FileExists(name))
    block = platform.LoadSave_ReadBundleFile(name, &size);
  if (!block) return false;
  const auto* bytes = static_cast<const uint8_t*>(block);
  out->assign(bytes, bytes + size);
  MemoryManager::Free(block);
  return true;
}

void FreeTypeError(FT_Error error, const char* what, const char* name = nullptr) {
  if (name)
    OutputConsole.Output("FreeType :: error = %08x(%d) :: %s %s\n", unsigned(error), int(error), what, name);
  else
    OutputConsole.Output("FreeType :: error = %08x(%d) :: %s\n", unsigned(error), int(error), what);
}

}  // namespace

void TrueType_Init() {
  if (g_library) return;
  if (const FT_Error error = FT_Init_FreeType(&g_library)) {
    OutputConsole.Output("Error while initialising FreeType %d\n", int(error));
    g_library = nullptr;
  }
}

int TrueType_PageSize(int lineHeight, int maxAdvance) {
  const int64_t cell = (int64_t(lineHeight) + 4) * (int64_t(maxAdvance) + 4);
  if (cell <= 0 || 262144 / cell > 19) return 512;
  int64_t size = 1024;
  // Past the largest texture any device makes the answer only has to say "too large".
  while (size * size / cell < 20 && size < kPageSizeCeiling) size *= 2;
  return int(size);
}

// --- The glyph cache ---------------------------------------------------------------------------

GlyphCache::~GlyphCache() {
  FreeCells();
  GR_Texture_Free(textureId);
  if (face) FT_Done_Face(face);
}

int GlyphCache::CellsOnPage(int width, int height, int cellWidth, int cellHeight) {
  const int64_t across = std::max<int64_t>(0, (int64_t(width) - 4) / (int64_t(cellWidth) + 2));
  const int64_t down = std::max<int64_t>(0, (int64_t(height) - 4) / (int64_t(cellHeight) + 2));
  return int(across * down);
}

void GlyphCache::FreeCells() {
  for (GlyphCell* c = head; c;) {
    GlyphCell* next = c->next;
    delete c;
    c = next;
  }
  head = tail = nullptr;
  cellCount = 0;
}

void GlyphCache::Init(int width, int height, FT_FaceRec_* ftFace) {
  face = ftFace;
  textureId = GR_Texture_CreateEmpty(width, height, false);
  // Cells are laid out on the texture as made, which is never smaller than asked for but may be
  // larger (sizes are rounded up to a power of two).
  GRTexture* texture = GR_Texture_GetObject(textureId);
  pageWidth = texture ? std::min(width, texture->Width()) : width;
  pageHeight = texture ? std::min(height, texture->Height()) : height;
  if (texture && texture->systemPixels) {
    std::fill_n(texture->systemPixels, size_t(texture->Width()) * size_t(texture->Height()), kClearTexel);
    GRTexture_Upload(texture, 0, 0, texture->Width(), texture->Height());
  }
  const FT_Size_Metrics& m = face->size->metrics;
  cellWidth = std::max(Ceil64(m.max_advance), 1);
  cellHeight = std::max(Ceil64(m.height), 1);
  const int count = CellsOnPage(pageWidth, pageHeight, cellWidth, cellHeight);
  int x = 2, y = 2;
  for (int i = 0; i < count; ++i) {
    auto* cell = new GlyphCell;
    cell->x = x;
    cell->y = y;
    cell->previous = tail;
    (tail ? tail->next : head) = cell;
    tail = cell;
    x += cellWidth + paddingX;
    if (x > pageWidth - cellWidth) {
      x = 2;
      y += cellHeight + paddingY;
    }
  }
  cellCount = count;
}

GlyphCell* GlyphCache::Place(FontGlyph* glyph, uint64_t frame) {
  GlyphCell* cell = tail;
  if (!cell) return nullptr;
  if (cell != head) {  // the oldest-placed cell moves to the head
    tail = cell->previous;
    tail->next = nullptr;
    cell->previous = nullptr;
    cell->next = head;
    head->previous = cell;
    head = cell;
  }
  if (cell->glyph) {
    if (cell->frame == frame) GR_Batch_Flush();  // quads already batched still show the old glyph
    cell->glyph->x = cell->glyph->y = -1;
  }
  cell->glyph = glyph;
  glyph->x = int16_t(cell->x);
  glyph->y = int16_t(cell->y);

  GRTexture* texture = GR_Texture_GetObject(textureId);
  if (!texture || !texture->systemPixels) return cell;
  const int stride = texture->Width();
  uint32_t* pixels = texture->systemPixels;
  for (int row = 0; row < cellHeight; ++row)
    std::fill_n(pixels + size_t(cell->y + row) * size_t(stride) + size_t(cell->x), size_t(cellWidth), kClearTexel);

  // A glyph drawn far larger than the page would only be rasterised to be cut away.
  const FT_UInt index = FT_Get_Char_Index(face, glyph->character);
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 && Ceil64(face->glyph->metrics.width) <= pageWidth &&
      Ceil64(face->glyph->metrics.height) <= pageHeight &&
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int top = Ceil64(face->size->metrics.ascender - face->glyph->metrics.horiBearingY);
    // The font file is outside input: a bitmap larger than its cell is cut to the cell.
    const int rows = std::min(int(bitmap.rows), cellHeight - std::max(top, 0));
    const int columns = std::min(int(bitmap.width), cellWidth);
    for (int r = 0; r < rows; ++r) {
      const int y = top + r;
      if (y < 0) continue;
      const uint8_t* src = bitmap.buffer + int64_t(r) * bitmap.pitch;
      uint32_t* dst = pixels + size_t(cell->y + y) * size_t(stride) + size_t(cell->x);
      for (int c = 0; c < columns; ++c) {
        uint32_t alpha;
        switch (bitmap.pixel_mode) {
          case FT_PIXEL_MODE_MONO: alpha = (src[c >> 3] >> (7 - (c & 7)) & 1) ? 255 : 0; break;
          case FT_PIXEL_MODE_GRAY2: alpha = uint32_t(src[c >> 2] >> (6 - 2 * (c & 3)) & 3) * 63; break;
          case FT_PIXEL_MODE_GRAY4: alpha = uint32_t(src[c >> 1] >> (4 - 4 * (c & 1)) & 15) * 7; break;
          default: alpha = src[c]; break;
        }
        dst[c] = kClearTexel | alpha << 24;
      }
    }
  }
  GRTexture_Upload(texture, cell->x, cell->y, cellWidth, cellHeight);
  return cell;
}

void TrueType_PlaceGlyph(CFontRW* font, size_t index) {
  FontGlyph* glyph = font->glyphs[index];
  if (index >= font->cells.size()) return;
  if (glyph->x == -1 && glyph->y == -1) font->cells[index] = font->cache->Place(glyph, CurrentFrame());
  if (GlyphCell* cell = font->cells[index]) cell->frame = CurrentFrame();
}

// --- Loading -----------------------------------------------------------------------------------

CFontRW* CFontRW::CreateTrueType(const char* fileName, int fontSize, bool isBold, bool isItalic, int firstChar,
                                 int lastChar) {
  auto* font = new CFontRW;
  font->displayName = fileName ? fileName : "";
  font->size = fontSize;
  font->bold = isBold;
  font->italic = isItalic;
  font->first = std::max(firstChar, 0);
  font->last = std::min(lastChar, 255);
  font->charset = 0;
  font->antialias = 3;
  if (!font->LoadTrueType()) {
    delete font;
    return nullptr;
  }
  if (font->ownTexture < 0) font->CreateTexture();
  return font;
}

bool CFontRW::LoadTrueType() {
  TrueType_Init();
  const char* name = displayName.c_str();
  if (!ReadFontFile(name, &fileData)) {
    OutputConsole.Output("FreeType :: unable to find font file %s\n", name);
    return true;
  }
  if (!g_library) return true;
  FT_Face face = nullptr;
  FT_Error error = FT_New_Memory_Face(g_library, fileData.data(), FT_Long(fileData.size()), 0, &face);
  if (error) return FreeTypeError(error, "Unable to open font file", name), true;
  if ((error = FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 64, 0, 0))) {
    FT_Done_Face(face);
    return FreeTypeError(error, "Unable to set font pixel size"), true;
  }
  if ((error = FT_Select_Charmap(face, FT_ENCODING_UNICODE))) {
    FT_Done_Face(face);
    return FreeTypeError(error, "Unable to select unicode font character map"), true;
  }
  // The cache is one texture: a face whose cell does not fit in the largest page a texture can
  // be would ask for more memory than any device gives, and is refused.
  const FT_Size_Metrics& metrics = face->size->metrics;
  const int lineHeight = Ceil64(metrics.height), maxAdvance = Ceil64(metrics.max_advance);
  const int page = std::min(TrueType_PageSize(lineHeight, maxAdvance), GR_GetMaxTextureSize());
  if (GlyphCache::CellsOnPage(page, page, std::max(maxAdvance, 1), std::max(lineHeight, 1)) == 0) {
    OutputConsole.Output("FreeType :: font %s of size %d needs glyph cells of %d x %d, more than a %d x %d page holds\n",
                         name, size, maxAdvance, lineHeight, page, page);
    FT_Done_Face(face);
    return false;
  }

  std::vector<FT_ULong> characters;
  FT_UInt index = 0;
  // Glyph records hold 16-bit characters: the planes above are left out.
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index))
    if (c <= 0xFFFF) characters.push_back(c);

  FontGlyph* space = NewGlyph(0);
  space->character = 32;
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), FT_LOAD_DEFAULT) == 0)
    space->shift = int16_t(Ceil64(face->glyph->metrics.horiAdvance));
  glyphs.push_back(space);

  const FT_Pos ascender = face->size->metrics.ascender;
  const bool kerning = FT_HAS_KERNING(face);
  std::vector<FT_UInt> indices;
  std::vector<std::pair<uint16_t, int16_t>> pairs;
  for (FT_ULong c : characters) {
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, c);
    pairs.clear();
    if (kerning) {
      for (size_t e = 0; e < indices.size(); ++e) {
        FT_Vector delta{0, 0};
        if (FT_Get_Kerning(face, indices[e], glyphIndex, FT_KERNING_DEFAULT, &delta) == 0 && delta.x != 0)
          pairs.emplace_back(uint16_t(characters[e]), int16_t(Ceil64(delta.x)));
      }
    }
    indices.push_back(glyphIndex);
    FontGlyph* g = NewGlyph(int(pairs.size()));
    g->character = uint16_t(c);
    g->x = g->y = -1;
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT) == 0) {
      const FT_Glyph_Metrics& m = face->glyph->metrics;
      g->width = int16_t(Ceil64(m.width));
      g->height = int16_t(Ceil64(m.height + ascender - m.horiBearingY));
      g->shift = int16_t(Ceil64(m.horiAdvance));
      g->offset = int16_t(Ceil64(m.horiBearingX));
    }
    auto* pairWords = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(g) + sizeof(FontGlyph));
    for (size_t p = 0; p < pairs.size(); ++p) {
      pairWords[2 * p] = pairs[p].first;
      pairWords[2 * p + 1] = uint16_t(pairs[p].second);
    }
    glyphs.push_back(g);
  }
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const FontGlyph* a, const FontGlyph* b) { return a->character < b->character; });
  textHeight = lineHeight;

  cache = std::make_unique<GlyphCache>();
  cache->Init(page, page, face);
  cells.assign(glyphs.size(), nullptr);
  ownTexture = cache->textureId;
  edgeMargin = 0;
  return true;
}
