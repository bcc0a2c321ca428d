// Text layout and drawing: the current font and alignment, the split of a text into lines,
// measuring, and the four draw forms of whole texts over the font's one-line draws.
#include "engine/render/text.h"

#include <cmath>
#include <string>

#include "engine/core/seams/resource_services.h"
#include "engine/core/text.h"
#include "engine/core/utf8.h"
#include "engine/render/builtin_images.h"
#include "engine/render/debug_overlay.h"
#include "engine/render/primitives.h"
#include "engine/render/text_font.h"
#include "engine/render/textures.h"

namespace {

// A negative width is turned into this value, and any width at or above it takes the unwrapped
// path.
constexpr int32_t kNoWrap = 10000000;
constexpr uint16_t kCR = 13, kLF = 10, kSpace = 32;

TextState g_text;
// The slot is reused while it still wraps the same overlay texture object, so a new slot is added
// only when the overlay texture changes.
int g_defaultFontTexture = -1;  // the slot wrapping the overlay texture for the default font

// The draw colour as the fonts take it: blue-green-red with the alpha byte on top.
uint32_t DrawColourBGR() {
  const uint32_t argb = Primitives().draw.colour;
  // Red and blue swap places while alpha and green stay: 0x80112233 becomes 0x80332211.
  return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFF) | (argb & 0xFF) << 16;
}
// The 0 to 255 alpha becomes 0 to 1.
float DrawAlpha() { return float(Primitives().draw.alpha) / 255.0f; }

// Lines without wrapping: a CR, a LF, or a CR-LF or LF-CR pair ends a line. The second character
// of a pair is dropped; a pair at the end still leaves the empty line after it.
void SplitAtBreaks(TStringList* list) {
  std::vector<uint16_t>& b = list->buffer;
  const size_t end = b.size() - 1;
  size_t start = 0, pos = 0;
  bool afterPair = false;
  while (pos < end) {
    const uint16_t c = b[pos];
    if (c != kCR && c != kLF) {
      ++pos;
      continue;
    }
    b[pos] = 0;
    list->lines.push_back(start);
    const uint16_t next = b[pos + 1];
    afterPair = (c == kCR && next == kLF) || (c == kLF && next == kCR);
    if (afterPair) b[++pos] = 0;
    start = ++pos;
  }
  if (start < end || afterPair) list->lines.push_back(start);
}

// Lines wrapped at a width of summed advances; only a CR breaks a line by itself.
void SplitWrapped(TStringList* list, int32_t width, TextFont* font) {
  std::vector<uint16_t>& b = list->buffer;
  size_t s = 0;
  for (;;) {
    size_t p = s;
    while (b[p] == kSpace) ++p;  // leading spaces stay in the line but are not measured
    size_t q = p;
    int32_t sum = 0;
    while (b[q] != 0 && b[q] != kCR && sum < width) sum += font->GetCharShift(b[q++]);
    if (sum > width) --q;
    if (b[q] == kCR) {
      b[q] = 0;
      list->lines.push_back(s);
      s = q + 1;
      continue;
    }
    // This also ends the layout when only spaces or nothing remain, so a trailing CR adds no empty
    // line.
    if (q == s || q == p) return;  // nothing fits: the layout ends here
    size_t brk = q;
    // When the cut falls inside a word, the break moves back to the last space after the line's
    // first character: in "hello world", a cut at the "l" of "world" moves back to the space at
    // index 5, so the line is "hello" and the next starts at 6.
    if (b[q] != 0 && b[q] != kSpace) {
      size_t r = q;
      while (r > s + 1 && b[r - 1] != kSpace) --r;
      if (r > s + 1) {
        brk = r - 1;
      } else {
        // A word longer than the line: a space inserted where it overflows is the break.
        b.insert(b.begin() + std::ptrdiff_t(q), kSpace);
        brk = q;
      }
    }
    while (brk > s && b[brk - 1] == kSpace) --brk;
    // A line made only of spaces is not kept: its first character is skipped and the measurement
    // runs again.
    if (brk == s) {
      s = s + 1;
      continue;
    }
    const bool atEnd = b[brk] == 0 && brk == b.size() - 1;
    b[brk] = 0;
    list->lines.push_back(s);
    if (atEnd) return;
    s = brk + 1;
  }
}

// Resolves the font and splits the text; the separation below 0 becomes the line height.
TextFont* Layout(const char* text, int32_t width, TStringList* list, int32_t* separation) {
  TextFont* font = GR_Text_ResolveFont();
  GR_Text_SplitLines(text, width, list);
  // The separation is changed only through the pointer. Without a font, a negative separation
  // becomes 0.
  if (separation && *separation < 0) *separation = font ? font->TextHeight() : 0;
  return font;
}

int32_t LineWidth(TextFont* font, const uint16_t* line) { return font ? font->TextWidth(line) : 0; }

// Where the lines of the transformed forms start and how each is offset by its alignment.
struct TransformedLayout {
  float x, y, stepX, stepY, s, c;
};
TransformedLayout PlaceTransformed(float x, float y, int lines, int32_t separation, float yScale, float angle) {
  const float a = angle * 3.1415927f / 180.0f;
  TransformedLayout t{x, y, 0, 0, std::sin(a), std::cos(a)};
  // Each line moves along the rotated down direction by the scaled separation. vAlign 1 moves the
  // start back by half the block and vAlign 2 by all of it: at angle 0 with three lines,
  // separation 20 and vAlign 2, the start moves up 60.
  t.stepX = t.s * yScale * float(separation);
  t.stepY = t.c * yScale * float(separation);
  if (g_text.vAlign == 1) {
    t.x -= float(lines) * t.stepX / 2;
    t.y -= float(lines) * t.stepY / 2;
  } else if (g_text.vAlign == 2) {
    t.x -= float(lines) * t.stepX;
    t.y -= float(lines) * t.stepY;
  }
  return t;
}
float AlignOffsetScaled(TextFont* font, const uint16_t* line, float xScale) {
  // Centring and right alignment use the line width scaled by xScale; left alignment (0) adds
  // nothing.
  if (g_text.hAlign == 1) return -(float(LineWidth(font, line)) * xScale / 2);
  if (g_text.hAlign == 2) return -(float(LineWidth(font, line)) * xScale);
  return 0;
}
int32_t AlignOffset(TextFont* font, const uint16_t* line) {
  // The unscaled form halves in integers, so a 15-pixel line centres at -7.
  if (g_text.hAlign == 1) return -(LineWidth(font, line) / 2);
  if (g_text.hAlign == 2) return -LineWidth(font, line);
  return 0;
}
float TopOfLines(float y, int lines, int32_t separation) {
  // Integer division here too: three lines with separation 15 and vAlign 1 move the top up 45 / 2
  // = 22.
  if (g_text.vAlign == 1) return y - float(lines * separation / 2);
  if (g_text.vAlign == 2) return y - float(lines * separation);
  return y;
}

// The plain and coloured forms share their layout: one line at a time at (x, y).
template <class DrawLine>
void DrawLines(float x, float y, const char* text, int32_t separation, int32_t width, DrawLine draw) {
  TStringList list;
  TextFont* font = Layout(text, width, &list, &separation);
  if (!font) return;
  y = TopOfLines(y, list.Count(), separation);
  for (int i = 0; i < list.Count(); ++i) {
    const uint16_t* line = list.Line(i);
    // Empty lines are not drawn but still move y down by one separation.
    if (line[0] != 0) draw(font, x + float(AlignOffset(font, line)), y, line);
    y += float(separation);
  }
}

template <class DrawLine>
void DrawLinesTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xScale,
                          float yScale, float angle, DrawLine draw) {
  TStringList list;
  TextFont* font = Layout(text, width, &list, &separation);
  if (!font) return;
  TransformedLayout t = PlaceTransformed(x, y, list.Count(), separation, yScale, angle);
  for (int i = 0; i < list.Count(); ++i) {
    const uint16_t* line = list.Line(i);
    const float o = AlignOffsetScaled(font, line, xScale);
    // The alignment offset is applied along the rotated line direction, (cos, -sin), so aligned
    // lines stay on their rotated baseline.
    if (line[0] != 0) draw(font, t.x + t.c * o, t.y - t.s * o, line);
    t.x += t.stepX;
    t.y += t.stepY;
  }
}

// Opens the overlay's "Text" timing bar for the length of one draw.
struct TextSection {
  // Tying the section to an object's lifetime closes it on every return path, including the early
  // return when there is no font.
  TextSection() { DebugOverlay_BeginSection(0xFFFF00, "Text"); }
  ~TextSection() { DebugOverlay_EndSection(); }
};

}  // namespace

TextState& GR_TextState() { return g_text; }

int GR_Text_ConvertHashNewlines(char* text) { return Text_ConvertHashNewlines(text); }

void GR_Text_CreateDefaultFont() {
  if (g_text.defaultFont) return;
  GRTexture* overlay = DebugOverlay_EnsureTexture();
  if (!overlay) {
    g_defaultFontTexture = -1;
  } else if (GR_Texture_GetObject(g_defaultFontTexture) != overlay) {
    // Without an overlay texture, the default font is still created, with texture slot -1.
    g_defaultFontTexture = GR_Texture_AddGRTexture(overlay, overlay->Width(), overlay->Height());
  }
  g_text.defaultFont = ResourceService().Font_CreateDebugFont(BuiltinImages_GlyphTable(), kOverlayGlyphFirst,
                                                              kOverlayGlyphLast, g_defaultFontTexture);
}

void GR_Text_ForgetOverlayTexture() {
  delete g_text.defaultFont;
  g_text.defaultFont = nullptr;
  // fontInUse is cleared only when no font index is set, so it does not keep pointing at the
  // default font that was just deleted.
  if (g_text.fontInUse && g_text.currentFont < 0) g_text.fontInUse = nullptr;
  g_defaultFontTexture = -1;
}

TextFont* GR_Text_ResolveFont() {
  ResourceServices& resources = ResourceService();
  // The font is checked again on every call, so a font that no longer exists falls back to the
  // default font.
  if (resources.Font_Exists(g_text.currentFont)) {
    g_text.fontInUse = resources.Font_GetTextFont(g_text.currentFont);
  } else {
    GR_Text_CreateDefaultFont();
    g_text.fontInUse = g_text.defaultFont;
  }
  return g_text.fontInUse;
}

void GR_Text_SetFont(int32_t index) {
  if (ResourceService().Font_Exists(index)) {
    g_text.currentFont = index;
    return;
  }
  // An unknown index selects the default font, which is built now so it is ready for the next
  // draw.
  GR_Text_CreateDefaultFont();
  g_text.currentFont = -1;
}

// Any value other than 1 or 2 becomes 0.
void GR_Text_SetHAlign(int32_t align) { g_text.hAlign = align == 1 || align == 2 ? align : 0; }
void GR_Text_SetVAlign(int32_t align) { g_text.vAlign = align == 1 || align == 2 ? align : 0; }

void GR_Text_Reset() {
  g_text.currentFont = -1;
  g_text.hAlign = g_text.vAlign = 0;
  g_text.fontInUse = nullptr;
  // The draw colour goes back to opaque black.
  Primitives().draw.colour = 0xFF000000u;
  Primitives().draw.alpha = 255;
}

void GR_Text_Shutdown() {
  // The overlay texture is detached before the default font that uses it is deleted, and only then
  // is the text state reset.
  DebugOverlay_SetTexture(nullptr);
  GR_Text_ForgetOverlayTexture();
  GR_Text_Reset();
}

void GR_Text_SplitLines(const char* text, int32_t width, TStringList* list) {
  // A null text returns before the list is cleared, so the list keeps any earlier content.
  if (!text) return;
  if (width < 0) width = kNoWrap;
  list->Clear();
  // The hash newlines are converted in a copy, so the caller's text is not changed; a count of 0
  // leaves the list empty.
  std::string bytes = text;
  const int n = GR_Text_ConvertHashNewlines(bytes.data());
  if (n == 0) return;
  list->buffer.reserve(size_t(n) + 1);
  // The UTF-8 text is decoded into 16-bit units, and the 0 pushed after them is the terminator
  // both splitters rely on.
  for (const char* pos = bytes.c_str(); *pos;) list->buffer.push_back(Utf8_DecodeChar(pos));
  list->buffer.push_back(0);
  if (width >= kNoWrap)
    SplitAtBreaks(list);
  else if (TextFont* font = GR_Text_ResolveFont())
    SplitWrapped(list, width, font);
}

int32_t GR_Text_Width(const char* text, int32_t width) {
  TStringList list;
  TextFont* font = Layout(text, width, &list, nullptr);
  int32_t widest = 0;
  // The width is that of the widest line. With no font, every line measures 0.
  for (int i = 0; i < list.Count(); ++i) widest = std::max(widest, LineWidth(font, list.Line(i)));
  return widest;
}

int32_t GR_Text_Height(const char* text, int32_t separation, int32_t width) {
  TStringList list;
  TextFont* font = Layout(text, width, &list, nullptr);
  const int32_t h = font ? font->TextHeight() : 0;
  if (separation < 0) separation = h;
  // The first line counts its full font height and each later line adds one separation: three
  // lines with height 16 and separation 20 give 16 + 2 * 20 = 56.
  return list.Count() == 0 ? 0 : h + (list.Count() - 1) * separation;
}

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width) {
  TextSection section;
  // The colour and alpha are read once, before layout, and shared by every line.
  const uint32_t colour = DrawColourBGR();
  const float alpha = DrawAlpha();
  DrawLines(x, y, text, separation, width, [&](TextFont* font, float lx, float ly, const uint16_t* line) {
    font->DrawText(lx, ly, line, colour, alpha);
  });
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xScale,
                             float yScale, float angle) {
  TextSection section;
  const uint32_t colour = DrawColourBGR();
  const float alpha = DrawAlpha();
  DrawLinesTransformed(x, y, text, separation, width, xScale, yScale, angle,
                       [&](TextFont* font, float lx, float ly, const uint16_t* line) {
                         font->DrawTextTransformed(lx, ly, line, xScale, yScale, angle, colour, alpha);
                       });
}

void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t colour1,
                        uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha) {
  // The four colours are passed as given, without the channel swap that DrawColourBGR applies to
  // the draw colour.
  const uint32_t colours[4] = {colour1, colour2, colour3, colour4};
  DrawLines(x, y, text, separation, width, [&](TextFont* font, float lx, float ly, const uint16_t* line) {
    font->DrawTextColour(lx, ly, line, colours, alpha);
  });
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                   float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                                   uint32_t colour3, uint32_t colour4, float alpha) {
  // As in GR_Text_DrawColour, the colours and the alpha come from the arguments, not from the draw
  // state.
  const uint32_t colours[4] = {colour1, colour2, colour3, colour4};
  DrawLinesTransformed(x, y, text, separation, width, xScale, yScale, angle,
                       [&](TextFont* font, float lx, float ly, const uint16_t* line) {
                         font->DrawTextTransformedColour(lx, ly, line, xScale, yScale, angle, colours, alpha);
                       });
}
