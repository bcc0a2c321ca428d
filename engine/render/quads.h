// Textured quads: every sprite frame, background, glyph page and surface reaches the screen as
// quads written into the batch, either from a texture-page entry (an image packed on a page,
// perhaps with its empty border trimmed) or from a whole texture id. Angles are radians,
// counter-clockwise on the screen; colours are engine colours (blue-green-red).
#pragma once

#include <cstdint>

struct GRTexture;
struct TexturePageEntry;

// While on, the members that say so mark each vertex colour with its corner (bits 0 and 16).
extern bool CornerIdEnabled;

// An engine colour and an alpha as a vertex colour (alpha x 255 truncated, clamped to 0..255).
uint32_t GR_ColourWithAlpha(uint32_t colour, float alpha);
// The most vertices one reservation of GR_TPE_DrawTiled takes.
int GR_TiledMaxVertices();

bool GR_TPE_DrawExt(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                    float yScale, float angle, uint32_t colour, float alpha);
bool GR_TPE_Draw(TexturePageEntry* entry, float x, float y);
bool GR_Texture_Draw(int id, float x, float y);
bool GR_Texture_DrawExt(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                        float angle, uint32_t colour, float alpha);
bool GR_TPE_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                    float y4, uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour, float alpha);
bool GR_TPE_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t colour, float alpha);
// Parts of one page entry counted into a frame that is not submitted, as GR_TPE_DrawPart counts
// each of them (the entry's target size fixed, a quad for a part of which anything shows), the
// batch asked once for them all at End. Nothing else may be drawn between Begin and End.
class GR_TPE_PartCount {
 public:
  // False, with nothing to count, when the entry's page is not usable (GR_TPE_DrawPart draws nothing).
  bool Begin(TexturePageEntry* entry);
  void Add(float left, float top, float width, float height);
  void End();

 private:
  TexturePageEntry* entry_ = nullptr;
  GRTexture* texture_ = nullptr;
  int64_t shown_ = 0;
};
bool GR_Texture_DrawGeneral(int id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha);
bool GR_TPE_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                        float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                        uint32_t colour3, uint32_t colour4, float alpha);
// Tiles the view being drawn; the four area values are not read.
bool GR_TPE_DrawTiled(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                      float yScale, bool horizontal, bool vertical, float, float, float, float, uint32_t colour,
                      float alpha);
// Tiles the given area, one draw call a tile.
bool GR_Texture_DrawTiled(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool horizontal, bool vertical, float areaLeft, float areaTop, float areaWidth,
                          float areaHeight, uint32_t colour, float alpha);
// Six vertices from four corners (top-left, top-right, bottom-right, bottom-left) with their
// texture coordinates and vertex colours.
void GR_Quad4Corners(GRTexture* texture, const float corners[4][2], float u0, float u1, float v0, float v1,
                     const uint32_t colours[4]);
