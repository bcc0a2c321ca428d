// Sprite fonts: one sprite frame a character, advances from the frames' bounds (proportional) or
// the sprite's width, and the four one-line draws through the sprite's own draws.
#include <algorithm>
#include <cmath>

#include "engine/render/colour.h"
#include "engine/render/textures.h"
#include "engine/resources/font.h"
#include "engine/resources/sprite.h"

namespace {

constexpr uint16_t kSpace = 32;

// The horizontal extent of frame j: the frame's bounds for a proportional font, else the sprite's
// whole width.
void FrameExtent(const CSprite& s, int j, bool proportional, int* left, int* right) {
  *left = 0;
  *right = s.width;
  if (!proportional || j >= s.frameCount) return;
  const TexturePageEntry* e =
      s.hasPageEntries && size_t(j) < s.pageEntries.size() ? s.pageEntries[size_t(j)] : nullptr;
  if (e) {
    *left = e->targetX;
    *right = e->targetX + e->targetWidth;
  } else {
    const CollisionRect bounds = s.GetFrameBounds(j);
    *left = bounds.left;
    *right = bounds.right;
  }
}

}  // namespace

CFontRW* CFontRW::CreateSprite(int spriteIndex, const std::vector<int32_t>& characters, bool proportional,
                               int separation) {
  const CSprite* s = Sprite_Get(spriteIndex);
  if (!s) return nullptr;
  auto* font = new CFontRW;
  font->sprite = spriteIndex;
  // Characters past the last frame have nothing to draw with; the added space takes the frame
  // after the last, which a glyph must still be able to name.
  const size_t n = std::min({characters.size(), size_t(std::max(s->frameCount, 0)), size_t(kSpriteFontFrames - 1)});
  bool hasSpace = false;
  int16_t widest = 0;
  auto addGlyph = [&](uint16_t character, int j) {
    int left, right;
    FrameExtent(*s, j, proportional, &left, &right);
    FontGlyph* g = font->NewGlyph(0);
    g->character = character;
    g->width = int16_t(j);  // the frame
    g->height = int16_t(s->height);
    g->shift = int16_t(separation + right - left);
    g->offset = int16_t(-left);
    font->glyphs.push_back(g);
    return g;
  };
  for (size_t j = 0; j < n; ++j) {
    if (characters[j] < 0 || characters[j] > 0xFFFF) continue;
    const FontGlyph* g = addGlyph(uint16_t(characters[j]), int(j));
    hasSpace |= g->character == kSpace;
    widest = std::max(widest, g->shift);
  }
  // A font always has a space, as wide as its widest glyph.
  if (!hasSpace) addGlyph(kSpace, int(n))->shift = widest;
  std::stable_sort(font->glyphs.begin(), font->glyphs.end(),
                   [](const FontGlyph* a, const FontGlyph* b) { return a->character < b->character; });
  font->textHeight = s->height;
  font->first = font->glyphs.front()->character;
  font->last = font->first + int32_t(font->glyphs.size());
  return font;
}

void CFontRW::DrawSpriteGlyphs(float x, float y, const uint16_t* text, float sx, float sy, float angle,
                               bool transformed, uint32_t colour, float alpha) {
  const CSprite* s = Sprite_Get(sprite);
  if (!s || !text) return;
  const bool rotated = transformed && std::fabs(angle) >= 0.001f;
  const float theta = angle * 0.017453292f;
  const float dx = rotated ? std::cos(theta) : 1, dy = rotated ? -std::sin(theta) : 0;
  float px = x, py = y;
  for (const uint16_t* c = text; *c; ++c) {
    const FontGlyph* g = FindGlyph(*c);
    if (!g) continue;
    if (g->character != kSpace) {
      // Axis-aligned transformed text places the frame at the unscaled offset.
      const float o = transformed && !rotated ? float(g->offset) : float(g->offset) * sx;
      s->Draw(g->width, px + o * dx, py + o * dy, sx, sy, transformed ? angle : 0, colour, alpha);
    }
    px += float(g->shift) * sx * dx;
    py += float(g->shift) * sx * dy;
  }
}

void CFontRW::DrawSpriteGlyphsColour(float x, float y, const uint16_t* text, float sx, float sy, float angle,
                                     bool transformed, const uint32_t colours[4], float alpha) {
  const CSprite* s = Sprite_Get(sprite);
  if (!s || !text) return;
  const float width = float(TextWidth(text));
  const float theta = transformed ? angle * 0.017453292f : 0;
  const float dx = std::cos(theta), dy = -std::sin(theta);
  float px = x, py = y, t = 0;
  for (const uint16_t* c = text; *c; ++c) {
    const FontGlyph* g = FindGlyph(*c);
    if (!g) continue;
    if (g->character == kSpace) {
      // Only the plain coloured form lets a space move the blend.
      if (!transformed) t += float(g->shift) * sx;
    } else {
      const float a = width > 0 ? t / width : 0, b = width > 0 ? (t + float(g->shift)) / width : 0;
      const float o = float(g->offset) * sx;
      s->DrawGeneral(g->width, 0, 0, float(s->width), float(s->height), px + o * dx, py + o * dy, sx, sy,
                     transformed ? angle : 0, GR_MergeColour(colours[0], colours[1], a),
                     GR_MergeColour(colours[0], colours[1], b), GR_MergeColour(colours[3], colours[2], b),
                     GR_MergeColour(colours[3], colours[2], a), alpha);
      t += float(g->shift);
    }
    px += float(g->shift) * sx * dx;
    py += float(g->shift) * sx * dy;
  }
}
