// 2-D primitive drawing: the draw colour and alpha shared by all immediate drawing, clears, the
// circle tables, points, lines, triangles, rectangles, ellipses, arrows, buttons, health bars and
// the primitives games build vertex by vertex. Everything is written into the vertex batch.
#pragma once

#include <cstdint>

struct TexturePageEntry;

struct DrawColourState {
  uint32_t colour = 0xFF000000u;  // A8R8G8B8
  int alpha = 255;                // always the top byte of the colour
};

constexpr int kCirclePrecisionDefault = 24;
constexpr int kCirclePrecisionMax = 64;
constexpr int kUserPrimitiveVertices = 1001;

struct UserPrimitiveVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(UserPrimitiveVertex) == 24);

struct PrimitiveState {
  DrawColourState draw;
  int circlePrecision = kCirclePrecisionDefault;
  float circleCos[kCirclePrecisionMax + 1] = {};
  float circleSin[kCirclePrecisionMax + 1] = {};
  // The user primitive being built.
  int kind = 0;
  int texture = -1;
  TexturePageEntry* entry = nullptr;
  float textureWidth = 0, textureHeight = 0;
  UserPrimitiveVertex vertices[kUserPrimitiveVertices] = {};
  int count = 0;
};
PrimitiveState& Primitives();
// Draw colour, alpha, circle tables and user primitive back to their start-up values.
void GR_Primitives_Reset();

// Colours
uint32_t GR_MakeColour(int r, int g, int b);
int GR_AlphaToByte(float alpha);
uint32_t GR_MakeARGB(uint32_t colour, int alphaByte);
uint32_t GR_SetAlphaByte(uint32_t colour, int alphaByte);
uint32_t GR_MergeColourBytes(uint32_t a, uint32_t b, float t);
void GR_Draw_SetColour(uint32_t colour);
void GR_Draw_SetAlpha(float alpha);
uint32_t GR_Draw_GetColour();
float GR_Draw_GetAlpha();
// The current draw colour as a vertex colour.
uint32_t GR_Draw_VertexColour();

// Clears and circle precision
void GR_Draw_Clear(uint32_t colour);
void GR_Draw_ClearAlpha(uint32_t colour, float alpha);
void GR_Draw_SetCirclePrecision(int n);
void GR_Draw_ResetCirclePrecision();

// Primitives (colour arguments are engine colours taken with the current draw alpha)
void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, bool outline);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, bool outline);
// Vertex colours (A8R8G8B8) for the centre and the edge.
void GR_Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, bool outline);
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_CircleColour(float x, float y, float r, uint32_t colour1, uint32_t colour2, bool outline);
void GR_Draw_RoundRectCore(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
                           bool outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t colour1,
                             uint32_t colour2, bool outline);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t low,
                       uint32_t middle, uint32_t high, int direction, bool showBack, bool showBorder);

// User primitives. The texture is a texture handle: an id, -1 for none, or a page entry; any
// other value is a fatal error.
void GR_Draw_PrimitiveBegin(int kind, int64_t texture);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void GR_Draw_VertexTexture(float x, float y, float u, float v);
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void GR_Draw_PrimitiveEnd();
