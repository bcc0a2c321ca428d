// The program's built-in images: a table of 17 PNG images (count, then {size, offset} per entry,
// then the images). Entry 0 is clear, entries 1-14 are the 64 x 64 particle shapes 0-13 (white,
// the shape in the alpha), entry 15 the 256 x 128 character image of the debug overlay (white
// glyphs of the codes 32 to 136, the shape in the alpha) with the table of the glyphs'
// rectangles, and entry 16 the 1024 x 1024 splash with its 1024 x 768 picture at the top.
#pragma once

#include <cstddef>

constexpr int kBuiltinImageCount = 17;
constexpr int kBuiltinOverlayGlyphs = 15;
constexpr int kBuiltinSplash = 16;
constexpr int kOverlayGlyphFirst = 32, kOverlayGlyphLast = 136;

const unsigned char* BuiltinImages_Table();
size_t BuiltinImages_Size();
// Four bytes {x, y, width, height} per code from 32 to 136: the glyph's rectangle on image 15;
// the width is also its advance.
const unsigned char* BuiltinImages_GlyphTable();
