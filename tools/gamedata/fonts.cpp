/*
 * Chooses a face file and pixel size for each font from its name, rasterises characters 32 to 127
 * with FreeType, and packs the glyph bitmaps in rows onto one sheet per font. FontTable::AddSheets
 * must run first: it rasterises every named, recognised font and records its sheet's texture-page
 * entry number, or -1, by font index. WriteChunk then reads those two parallel vectors, with the
 * labels of the written page entries, to emit each font's glyph table, and marks fonts without an
 * entry absent.
 */
#include "tools/gamedata/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "tools/gamedata/manifest.h"

#ifndef GAMEDATA_FONT_DIR
// Used only when the environment variable that FontFolder reads is unset or empty.
#define GAMEDATA_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace gamedata {

namespace {

// Both ends inclusive, so 96 character codes are tried; WriteChunk records this same range as each
// font's first and last.
constexpr int kFirstCharacter = 32, kLastCharacter = 127;
// The width at which a row of glyphs wraps; the sheet's height grows with the number of rows
// needed.
constexpr int kSheetWidth = 512;
constexpr int kGlyphGap = 2;  // empty pixels around every glyph, so smooth sampling stays inside it

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// 26.6 fixed point rounded up to whole pixels, as the runtime's TrueType fonts round.
int Ceil64(FT_Pos v) { return int((v + 63) >> 6); }

// The first whole number in a name ("font_ocr_28" 28, "fnt_arial_7b" 7); 0 when none, and no
// more than 100000 however many digits follow.
int FirstNumber(const std::string& name) {
  auto digit = std::find_if(name.begin(), name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  int n = 0;
  // Clamping at each step keeps n from overflowing, because it is at most 100000 before the next
  // multiply; the loop stops at the first non-digit, so "fnt_arial_7b" yields 7.
  for (; digit != name.end() && std::isdigit(static_cast<unsigned char>(*digit)); ++digit) n = std::min(100000, n * 10 + (*digit - '0'));
  return n;
}

// Owns the FreeType library and the single face opened through it; the destructor releases the
// face before the library.
class FreeType {
 public:
  FreeType() {
    // A throwing constructor never runs the destructor, so a library that failed to start is never
    // released.
    if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("FreeType cannot start");
  }
  ~FreeType() {
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  FreeType(const FreeType&) = delete;
  FreeType& operator=(const FreeType&) = delete;

  FT_Face Open(const std::string& path, int size) {
    if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) throw std::runtime_error("cannot read the font face " + path);
    // The size is given in 26.6 units (pixels times 64) with both resolutions 0, the way the
    // runtime sets it.
    if (FT_Set_Char_Size(face_, 0, FT_F26Dot6(size) * 64, 0, 0) != 0)
      throw std::runtime_error("cannot set " + path + " to " + std::to_string(size) + " pixels");
    return face_;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// A glyph rendered, before it has its place on the sheet.
struct Rendered {
  datapack::FontGlyph glyph;
  int top = 0;  // the bitmap's first row below the line's top
  // The bitmap's size after any rows above the line's top have been cut off.
  int columns = 0, rows = 0;
  // Alpha per pixel, row by row with no padding: columns * rows bytes.
  std::vector<uint8_t> coverage;
};

}  // namespace

// The size is read before the name is matched; fnt_italic then replaces the whole face, size
// included, so its name needs no number. Any other name keeps the number from its name, and is
// refused when that number is 0 or over 256, as with a name that has no digits.
bool FontFaceOf(const std::string& name, FontFace* face) {
  FontFace f;
  f.size = FirstNumber(name);
  if (name == "fnt_italic") {
    f = FontFace{"DejaVuSans.ttf", 14, false, true};
  } else if (Contains(name, "avenger") || name == "fnt_arial_7b") {
    f.file = "DejaVuSans-Bold.ttf";
    f.bold = true;
  } else if (Contains(name, "horror")) {
    f.file = "DejaVuSerif-Bold.ttf";
    f.bold = true;
  } else if (StartsWith(name, "font_ocr")) {
    f.file = "DejaVuSansMono.ttf";
  } else if (name == "fnt_courier_16b") {
    f.file = "DejaVuSansMono-Bold.ttf";
    f.bold = true;
  } else if (StartsWith(name, "font_op_") || name == "fnt_calibri_8") {
    f.file = "DejaVuSans.ttf";
  } else {
    return false;
  }
  if (f.size <= 0 || f.size > 256) return false;
  *face = f;
  return true;
}

// A non-empty environment setting wins over the folder built in at compile time.
std::string FontFolder() {
  const char* folder = std::getenv("HOLDOUT_FONT_DIR");
  return folder && *folder ? folder : GAMEDATA_FONT_DIR;
}

FontSheet RasteriseFont(const FontFace& wanted) {
  FreeType freeType;
  // freeType owns face, so face is valid only until this function returns; everything kept is
  // copied into out.
  const FT_Face face = freeType.Open(FontFolder() + "/" + wanted.file, wanted.size);
  FontSheet out;
  out.displayName = face->family_name ? face->family_name : wanted.file;
  out.size = wanted.size;
  out.bold = wanted.bold;
  out.italic = wanted.slanted;
  // The ascender in whole pixels, rounded up; it is the distance from the line's top to the
  // baseline and places each glyph vertically.
  const int ascender = Ceil64(face->size->metrics.ascender);

  std::vector<Rendered> rendered;
  for (int c = kFirstCharacter; c <= kLastCharacter; ++c) {
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
    // Index 0 means the face lacks the character; the space is kept even then so that text still
    // gets a space advance.
    if (index == 0 && c != ' ') continue;  // the face has no such character
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) continue;
    // The outline is slanted before rendering, so the bitmap is already oblique.
    if (wanted.slanted) FT_GlyphSlot_Oblique(face->glyph);
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    Rendered r;
    r.glyph.character = uint16_t(c);
    r.glyph.shift = int16_t(Ceil64(slot->metrics.horiAdvance));
    r.glyph.offset = int16_t(slot->bitmap_left);
    // The rectangle starts at the line's top; a glyph rising above it is cut there.
    r.top = ascender - slot->bitmap_top;
    const int skip = std::max(0, -r.top);
    r.top = std::max(0, r.top);
    r.columns = int(bitmap.width);
    r.rows = std::max(0, int(bitmap.rows) - skip);
    r.glyph.width = int16_t(r.columns);
    // The height includes the empty space above the bitmap, so the rectangle runs from the line's
    // top to the glyph's foot; a glyph with no rows, such as the space, has height 0.
    r.glyph.height = int16_t(r.rows > 0 ? r.top + r.rows : 0);
    r.coverage.resize(size_t(r.columns) * size_t(r.rows));
    // Reads through pitch, starting skip rows down, so the cut rows and any padding at the end of
    // each bitmap row are dropped.
    for (int y = 0; y < r.rows; ++y)
      for (int x = 0; x < r.columns; ++x)
        r.coverage[size_t(y) * size_t(r.columns) + size_t(x)] = bitmap.buffer[(y + skip) * bitmap.pitch + x];
    rendered.push_back(std::move(r));
  }

  // Rows of glyphs, left to right.
  int x = kGlyphGap, y = kGlyphGap, rowHeight = 0, width = 0;
  for (Rendered& r : rendered) {
    // Wraps when this glyph plus its right gap would pass the sheet width. Example: x 500 and
    // width 12 give 500 + 12 + 2 = 514 > 512, so the glyph starts a new row.
    if (x + r.glyph.width + kGlyphGap > kSheetWidth) {
      x = kGlyphGap;
      // The next row starts one gap below the tallest glyph in this row.
      y += rowHeight + kGlyphGap;
      rowHeight = 0;
    }
    r.glyph.x = int16_t(x);
    r.glyph.y = int16_t(y);
    x += r.glyph.width + kGlyphGap;
    // width tracks the furthest right edge plus its gap, so the sheet is only as wide as its
    // widest row.
    width = std::max(width, x);
    rowHeight = std::max(rowHeight, int(r.glyph.height));
  }
  // At least 1 wide, so a font with no glyphs still gets an image; the height adds the last row
  // and the bottom gap.
  out.sheet = Image(std::max(width, 1), y + rowHeight + kGlyphGap);
  // The colour channels are set white everywhere; coverage is then written into alpha only.
  for (int p = 0; p < out.sheet.width * out.sheet.height; ++p) {
    uint8_t* px = &out.sheet.rgba[size_t(p) * 4];
    px[0] = px[1] = px[2] = 255;
  }
  for (const Rendered& r : rendered) {
    for (int row = 0; row < r.rows; ++row)
      for (int col = 0; col < r.columns; ++col)
        out.sheet.At(r.glyph.x + col, r.glyph.y + r.top + row)[3] = r.coverage[size_t(row) * size_t(r.columns) + size_t(col)];
    out.glyphs.push_back(r.glyph);
  }
  return out;
}

// Both vectors are rebuilt with one slot per font, so their indices match m.fonts; an unnamed or
// unrecognised font takes an empty sheet and -1, which keeps later fonts in place.
void FontTable::AddSheets(const Manifest& m, TexturePages& pages) {
  sheets_.clear();
  entries_.clear();
  for (const Font& f : m.fonts) {
    FontFace face;
    if (f.name.empty() || !FontFaceOf(f.name, &face)) {
      sheets_.emplace_back();
      entries_.push_back(-1);
      continue;
    }
    sheets_.push_back(RasteriseFont(face));
    // The entry number that pages.Add returns is kept so that WriteChunk can look up the label
    // written for it.
    entries_.push_back(pages.Add(sheets_.back().sheet, "font " + f.name));
  }
}

// Loops over m.fonts rather than entries_, so a font with no recorded entry is written absent
// instead of being read out of range.
void FontTable::WriteChunk(datapack::GameDataWriter& out, const Manifest& m, const std::vector<datapack::Label>& labels) const {
  std::vector<datapack::Font> fonts;
  for (size_t i = 0; i < m.fonts.size(); ++i) {
    datapack::Font d;
    if (i >= entries_.size() || entries_[i] < 0) {
      d.present = false;
      fonts.push_back(std::move(d));
      continue;
    }
    const FontSheet& s = sheets_[i];
    d.name = m.fonts[i].name;
    d.displayName = s.displayName;
    d.size = s.size;
    d.bold = s.bold;
    d.italic = s.italic;
    d.first = kFirstCharacter;
    d.last = kLastCharacter;
    // labels is indexed by the entry number that pages.Add returned in AddSheets.
    d.pageEntry = labels[size_t(entries_[i])];
    d.glyphs = s.glyphs;
    fonts.push_back(std::move(d));
  }
  datapack::WriteFonts(out, fonts);
}

}  // namespace gamedata
