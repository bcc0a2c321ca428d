// Fonts: the font table (read from the FONT chunk or added at run time), `CFontRW` with its glyph
// lookup and the four one-line draw forms, and the debug font over the overlay's glyph image.
// Glyph images live on a texture-page entry of the game data, on a texture of the font's own, or
// in the glyph cache of a TrueType font (truetype_font.h); a sprite font draws the frames of a
// sprite (sprite_font.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/text_font.h"

class DataImage;
struct ChunkView;
struct TexturePageEntry;
struct GlyphCache;
struct GlyphCell;

// One glyph: 16 bytes followed by its kerning pairs {other character, amount}, read in place
// from the game data or owned by the font.
struct [[gnu::packed]] FontGlyph {
  uint16_t character;
  int16_t x, y;    // in the texture-page entry; a cached TrueType glyph's cell (-1 without one)
  int16_t width;   // in a sprite font the sprite frame
  int16_t height;
  int16_t shift;   // the advance
  int16_t offset;  // from the pen to the glyph's left edge
  uint16_t kerningCount;
};
static_assert(sizeof(FontGlyph) == 16);

constexpr int kFontSubstitute = 9647;  // U+25AF, drawn for characters a font lacks
// A sprite font's glyph names its frame in its 16-bit width field: frames 0 to 32767.
constexpr int kSpriteFontFrames = 32768;
constexpr size_t kFontCodeTableBytes = 512;

class CFontRW : public TextFont {
 public:
  CFontRW();
  ~CFontRW() override;
  CFontRW(const CFontRW&) = delete;
  CFontRW& operator=(const CFontRW&) = delete;

  // The defaults; frees everything the font owns.
  void Reset();
  // Fills the font from a FONT entry at entryOffset of the image; false (why filled) when the
  // entry, its texts, its page entry or a glyph lies outside the image.
  bool LoadFromChunk(const DataImage& image, size_t entryOffset, std::string* why);
  // The debug font: glyphs {x, y, width, height} for the codes first to last on a 256 x 128
  // texture id, advance = width, edge margin 0.5.
  static CFontRW* CreateDebugFont(const unsigned char* rectangles, int first, int last, int textureId);
  // A TrueType font read from a file of the save area or the program's side; a font that fails
  // to load has no glyphs (truetype_font.cpp). Null for a face whose glyph cells do not fit in
  // a texture, after a console line.
  static CFontRW* CreateTrueType(const char* fileName, int size, bool bold, bool italic, int first, int last);
  // False only when the font is refused for its size.
  bool LoadTrueType();
  // A font whose glyphs are the frames of a sprite: characters[j] is drawn by frame j (a negative
  // entry gives its frame no character); null when the sprite does not exist (sprite_font.cpp).
  static CFontRW* CreateSprite(int spriteIndex, const std::vector<int32_t>& characters, bool proportional,
                               int separation);

  FontGlyph* FindGlyph(int character);
  int GetCharShift(int character) override;
  int TextWidth(const uint16_t* text) override;
  int TextHeight() override { return textHeight; }
  void DrawText(float x, float y, const uint16_t* text, uint32_t colour, float alpha) override;
  void DrawTextTransformed(float x, float y, const uint16_t* text, float xScale, float yScale, float angle,
                           uint32_t colour, float alpha) override;
  void DrawTextColour(float x, float y, const uint16_t* text, const uint32_t colours[4], float alpha) override;
  void DrawTextTransformedColour(float x, float y, const uint16_t* text, float xScale, float yScale, float angle,
                                 const uint32_t colours[4], float alpha) override;

  const std::string& GetFontName() const { return displayName; }
  int GetSize() const { return size; }
  bool GetBold() const { return bold; }
  bool GetItalic() const { return italic; }
  int GetFirst() const { return first; }
  int GetLast() const { return last; }
  // The texture-page entry as a texture handle when there is one, else the own texture id.
  int64_t GetTexture() const;
  void CreateTexture();
  void FreeTexture();

  // Fields
  std::string displayName;
  int32_t size = 12;
  bool bold = false, italic = false;
  int32_t charset = 0, antialias = 0;
  int32_t first = 32, last = 128;
  int32_t sprite = -1;
  int32_t textureWidth = 0, textureHeight = 0;
  int32_t textHeight = 0;
  std::vector<uint8_t> alphaBitmap;
  int32_t ownTexture = -1;
  TexturePageEntry* entry = nullptr;
  std::vector<FontGlyph*> glyphs;  // sorted by character
  float xScale = 1, yScale = 1, edgeMargin = 0;
  std::vector<uint8_t> fileData;
  std::unique_ptr<GlyphCache> cache;
  std::vector<GlyphCell*> cells;  // one per glyph (TrueType fonts only)

 private:
  // Storage of glyphs that are not in the game data, and of a page entry made here.
  std::vector<std::unique_ptr<uint8_t[]>> ownedGlyphs_;
  std::unique_ptr<TexturePageEntry> ownedEntry_;

  // The texture the glyph quads sample, and the glyph rectangle's texture coordinates.
  int TextureId() const;
  void DrawGlyphs(float x, float y, const uint16_t* text, float xScale, float yScale, float angle, uint32_t colour,
                  float alpha);
  void DrawGlyphsColour(float x, float y, const uint16_t* text, float xScale, float yScale, float angle,
                        bool transformed, const uint32_t colours[4], float alpha);
  // The same through the frames of the font's sprite (angles in degrees).
  void DrawSpriteGlyphs(float x, float y, const uint16_t* text, float xScale, float yScale, float angle,
                        bool transformed, uint32_t colour, float alpha);
  void DrawSpriteGlyphsColour(float x, float y, const uint16_t* text, float xScale, float yScale, float angle,
                              bool transformed, const uint32_t colours[4], float alpha);

 public:
  // A new owned glyph record with room for its kerning pairs.
  FontGlyph* NewGlyph(int kerningPairs);
};

// Number of 16-bit units before the terminating 0.
int WideStringLength(const uint16_t* text);

// Font table
void Font_Init();
// The FONT chunk reader: false (after a message) for a damaged chunk.
bool Font_Load(const ChunkView& chunk);
int Font_Number();
bool Font_Exists(int index);
// The size of the font table (absent entries included).
int Font_Count();
const char* Font_Name(int index);
int Font_Find(const char* name);
CFontRW* Font_Get(int index);
int Font_Add(const char* fileName, int size, bool bold, bool italic, int first, int last);
bool Font_Replace(int index, const char* fileName, int size, bool bold, bool italic, int first, int last);
// Sprite fonts: frame i is the character code-table[first + i] (only codes of the table's 256
// entries), the character first + i (replace form), or the i-th character of a UTF-8 text. A
// missing sprite makes no font: the add forms answer -1, the replace forms false and keep the old one.
int Font_AddSprite(int sprite, int first, bool proportional, int separation);
int Font_AddSpriteExt(int sprite, const char* characters, bool proportional, int separation);
bool Font_ReplaceSprite(int index, int sprite, int first, bool proportional, int separation);
bool Font_ReplaceSpriteExt(int index, int sprite, const char* characters, bool proportional, int separation);
bool Font_Delete(int index);
void Font_InitTextures();
void Font_FreeTextures();
void Font_Free();
// The 256 character codes of the FONT chunk.
const std::array<uint16_t, 256>& Font_CodeTable();
// Registers the FONT chunk reader with the game data.
void Font_RegisterChunkReader();
