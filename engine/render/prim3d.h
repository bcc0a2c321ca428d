// The immediate 3-D builder: a primitive begun with a type and a texture, vertices added one at a
// time in eight forms, handed to the batch as 36-byte vertices (position, normal, colour, u, v)
// when it ends or whenever its store of 1001 vertices fills (strips and fans stay connected);
// and the six shapes built on it (block, cylinder, cone, ellipsoid, wall, floor).
#pragma once

#include <cstdint>

struct TexturePageEntry;

constexpr int kPrim3DStoreVertices = 1001;
constexpr int kShapeMinSteps = 3, kShapeMaxSteps = 128;

struct Prim3DVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(Prim3DVertex) == 36);

struct Prim3DState {
  Prim3DVertex vertices[kPrim3DStoreVertices] = {};
  int count = 0;
  int type = 0;
  int capacity = 0;
  int texture = -1;
  TexturePageEntry* entry = nullptr;  // texture coordinates are mapped onto its image
  float pageWidth = 1, pageHeight = 1;
};
Prim3DState& Prim3D();
void GR_Prim_Reset();

// Vertices a primitive of a type holds before it is handed on: 999 for triangle lists (whole
// triangles), 1000 for the other types, 0 for anything else (which draws nothing).
int GR_Prim_Capacity(int type);

// texture: a texture id, -1 for none, or a page entry's handle; anything else draws untextured.
void GR_Prim_Begin(int type, int64_t texture);
void GR_Prim_Vertex(float x, float y, float z);
void GR_Prim_VertexColour(float x, float y, float z, uint32_t colour, float alpha);
void GR_Prim_VertexTexture(float x, float y, float z, float u, float v);
void GR_Prim_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha);
void GR_Prim_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void GR_Prim_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha);
void GR_Prim_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_Prim_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                       uint32_t colour, float alpha);
void GR_Prim_End();
// Hands on the full store and keeps what the primitive continues from.
void GR_Prim_FlushKeep();

// Shapes: coordinates, texture as for GR_Prim_Begin, texture repeats across and down.
void GR_Shape_Block(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                    float vrepeat);
void GR_Shape_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                       float vrepeat, bool closed, int steps);
void GR_Shape_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat, bool closed, int steps);
void GR_Shape_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                        float vrepeat, int steps);
void GR_Shape_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);
void GR_Shape_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                    float vrepeat);
