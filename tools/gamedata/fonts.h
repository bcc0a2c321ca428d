// The game's fonts: DejaVu faces rasterised by FreeType at the pixel size in each font's name
// (the character size set as the runtime sets it, at resolution 0), characters 32 to 127 on one
// glyph sheet per font, each sheet its own texture-page entry.
#pragma once

#include <string>
#include <vector>

#include "tools/datapack/datapack.h"
#include "tools/gamedata/texture_pages.h"

namespace gamedata {

struct Manifest;
struct Font;

// The face and size a font's name asks for: "*avenger*" and fnt_arial_7b Sans Bold, "*horror*"
// Serif Bold, "font_ocr*" Sans Mono, fnt_courier_16b Sans Mono Bold, "font_op_*" and
// fnt_calibri_8 Sans, fnt_italic Sans 14 slanted; the size is the first number in the name.
struct FontFace {
  std::string file;  // the face's file name in the DejaVu folder
  int size = 0;      // pixels
  bool bold = false, slanted = false;
};
// False when the name asks for no face this game knows.
bool FontFaceOf(const std::string& name, FontFace* face);

// The folder the DejaVu faces are read from.
std::string FontFolder();

// One font rasterised: its sheet (white, the glyphs' coverage as alpha) and its glyphs, whose
// rectangles lie in the sheet; each glyph's rectangle runs from the line's top to the glyph's
// foot, its shift is the advance and its offset the distance from the pen to its left edge.
struct FontSheet {
  std::string displayName;  // the face's family name
  int size = 0;
  bool bold = false, italic = false;
  Image sheet;
  std::vector<datapack::FontGlyph> glyphs;
};
// Throws std::runtime_error when the face cannot be read or set to its size.
FontSheet RasteriseFont(const FontFace& face);

// Adds every font's sheet to the texture pages (in index order), keeping each entry number.
class FontTable {
 public:
  void AddSheets(const Manifest& m, TexturePages& pages);
  // FONT: every font by index on its entry (labels by entry number, from WritePageEntries).
  void WriteChunk(datapack::GameDataWriter& out, const Manifest& m, const std::vector<datapack::Label>& labels) const;

 private:
  std::vector<FontSheet> sheets_;  // by font index (absent fonts: empty)
  std::vector<int> entries_;       // by font index; -1 for an empty slot
};

}  // namespace gamedata
