// TrueType fonts: glyph records read through FreeType, and the glyph cache, a texture of cells
// into which each glyph is rasterised on its first lookup. Cells are reused oldest-placed first;
// a cell that was used in the current frame flushes the batch before it is drawn over.
#pragma once

#include <cstddef>
#include <cstdint>

struct FT_FaceRec_;
struct FontGlyph;
class CFontRW;

struct GlyphCell {
  GlyphCell* next = nullptr;
  GlyphCell* previous = nullptr;
  FontGlyph* glyph = nullptr;
  int32_t x = 0, y = 0;  // top-left in the page
  uint64_t frame = 0;    // last used
};

struct GlyphCache {
  GlyphCell* head = nullptr;  // most recently placed first
  GlyphCell* tail = nullptr;
  int textureId = -1;
  int cellCount = 0;
  FT_FaceRec_* face = nullptr;  // owned
  int cellWidth = 0, cellHeight = 0;
  int pageWidth = 0, pageHeight = 0;
  int paddingX = 2, paddingY = 2;

  GlyphCache() = default;
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;
  // Frees the cells and the texture and closes the face.
  ~GlyphCache();
  // A page of width x height, white with alpha 0, cut into cells sized by the face.
  void Init(int width, int height, FT_FaceRec_* face);
  // Puts the glyph into the oldest-placed cell and rasterises it there.
  GlyphCell* Place(FontGlyph* glyph, uint64_t frame);
  void FreeCells();
  // How many cells of that size a page of that size holds, with the padding of 2 around them.
  static int CellsOnPage(int width, int height, int cellWidth, int cellHeight);
};

// Starts FreeType (at font start-up); prints the error when it cannot.
void TrueType_Init();
// The page size for a face whose line height and widest advance are given in whole pixels.
int TrueType_PageSize(int lineHeight, int maxAdvance);
// The lookup side of the cache: places the font's glyph i when it has no cell and stamps its cell
// with the current frame.
void TrueType_PlaceGlyph(CFontRW* font, size_t index);
