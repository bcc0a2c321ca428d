// Text layout and drawing: the current font and alignment, the split of a text into lines (line
// breaks, '#' and wrapping at a width), measuring, and the plain, transformed and coloured draws
// of whole texts. Glyphs, advances and the drawing of one line are the font's (text_font.h); the
// built-in default font is made from the debug overlay's glyph image on first need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TextFont;

// The lines of one text: the decoded characters with a 0 written at the end of each line, and
// where each line starts.
struct TStringList {
  std::vector<uint16_t> buffer;
  std::vector<size_t> lines;

  int Count() const { return int(lines.size()); }
  const uint16_t* Line(int i) const { return buffer.data() + lines[size_t(i)]; }
  void Clear() {
    buffer.clear();
    lines.clear();
  }
};

struct TextState {
  int32_t currentFont = -1;       // -1: the default font
  TextFont* defaultFont = nullptr;  // owned; made on first need
  TextFont* fontInUse = nullptr;
  int32_t hAlign = 0;  // 0 left, 1 centre, 2 right
  int32_t vAlign = 0;  // 0 top, 1 middle, 2 bottom
};
TextState& GR_TextState();

// In place: each "#" becomes a line break (character 13), each "\#" a "#"; returns the number of
// bytes written (the new length).
int GR_Text_ConvertHashNewlines(char* text);

void GR_Text_SetFont(int32_t index);
void GR_Text_SetHAlign(int32_t align);
void GR_Text_SetVAlign(int32_t align);
// Font -1, alignments 0, draw colour opaque black and draw alpha 1.
void GR_Text_Reset();
// Forgets the overlay texture, deletes the default font, then resets.
void GR_Text_Shutdown();
void GR_Text_CreateDefaultFont();
// The font that measuring and drawing use now (the default font when the current one is gone).
TextFont* GR_Text_ResolveFont();

// Splits a UTF-8 text into lines; a width below 0 means no wrapping. A null text leaves the list
// as it is.
void GR_Text_SplitLines(const char* text, int32_t width, TStringList* list);
int32_t GR_Text_Width(const char* text, int32_t width);
// A separation below 0 is the height of a line of the font.
int32_t GR_Text_Height(const char* text, int32_t separation, int32_t width);

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xScale,
                             float yScale, float angle);
// Colours 1 to 4: top-left, top-right, bottom-right, bottom-left (blue-green-red).
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t colour1,
                        uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                   float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                                   uint32_t colour3, uint32_t colour4, float alpha);
