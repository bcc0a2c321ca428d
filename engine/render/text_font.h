// What text layout and drawing ask of a font. Rendering declares it; the font resources
// implement it, and the text module reaches their fonts through the resource services. Texts are
// zero-terminated 16-bit characters; colours are engine colours (blue-green-red); alpha 0 to 1.
#pragma once

#include <cstdint>

struct TextFont {
  virtual ~TextFont() = default;
  // The advance of a character (its substitute's when it has no glyph); 0 when it has neither.
  virtual int GetCharShift(int character) = 0;
  // The sum of the advances of a line's characters; 0 for a null text.
  virtual int TextWidth(const uint16_t* text) = 0;
  // The height of a line.
  virtual int TextHeight() = 0;
  // One line each, the pen starting at (x, y).
  virtual void DrawText(float x, float y, const uint16_t* text, uint32_t colour, float alpha) = 0;
  virtual void DrawTextTransformed(float x, float y, const uint16_t* text, float xScale, float yScale, float angle,
                                   uint32_t colour, float alpha) = 0;
  // Corner colours: top-left, top-right, bottom-right, bottom-left of the whole line.
  virtual void DrawTextColour(float x, float y, const uint16_t* text, const uint32_t colours[4], float alpha) = 0;
  virtual void DrawTextTransformedColour(float x, float y, const uint16_t* text, float xScale, float yScale,
                                         float angle, const uint32_t colours[4], float alpha) = 0;
};
