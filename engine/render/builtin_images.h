// The program's built-in images: a table of 17 PNG images (count, then {size, offset} per entry,
// then the images). Entries 0-14 are 64 x 64 particle shapes (white, the shape in the alpha),
// entry 15 the 256 x 128 character image of the debug overlay (codes 32 to 136 in 16 x 16 cells,
// 16 a row, from the top left) and entry 16 the 1024 x 1024 splash with its 1024 x 768 picture at
// the top.
#pragma once

#include <cstddef>

constexpr int kBuiltinImageCount = 17;
constexpr int kBuiltinSplash = 16;

const unsigned char* BuiltinImages_Table();
size_t BuiltinImages_Size();
