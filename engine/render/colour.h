// Colour arithmetic shared by the colour built-ins and the particle colours. Engine colours are
// 24-bit with red in the low byte.
#pragma once

#include <cstdint>

// Three bytes {blue, green, red}: as a little-endian word, red << 16 | green << 8 | blue.
struct RGBTriple {
  uint8_t b[3];
};
// Three bytes {hue, saturation, value}, each 0..255 (hue 255 is 360 degrees).
struct HSVTriple {
  uint8_t b[3];
};

// The triple becomes {c, b, a}: with red, green, blue an RGBTriple.
void SetRGBBytes(RGBTriple* triple, int a, int b, int c);
// The triple becomes {a, b, c}.
void SetBytes3(HSVTriple* triple, int a, int b, int c);
uint32_t ColourFromBytes(const RGBTriple& rgb);
void RGBToHSVBytes(HSVTriple* out, uint32_t rgb);
HSVTriple ColourToHSVBytes(HSVTriple* out, uint32_t colour);
void HSVBytesToRGB(RGBTriple* out, const HSVTriple& hsv);
uint32_t HSVToColour(const HSVTriple& hsv);
uint32_t GR_MergeColour(uint32_t colour1, uint32_t colour2, float amount);
