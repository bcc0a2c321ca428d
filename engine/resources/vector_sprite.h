// Vector sprites: pre-tessellated vector art (shapes of triangle meshes with solid, gradient or
// bitmap fills, and bitmaps) placed per frame by display lists with depths, clipping layers,
// colour transforms and matrices. The same block comes from the data file and from ".qxs" files;
// coordinates are twentieths of a pixel. This module reads the block (every count and length
// checked against the bytes it has), makes the gradient and bitmap textures and expands the
// run-length masks; vector_sprite_draw.cpp draws a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/device/render_device.h"

class DataImage;
struct GRTexture;

enum VectorItemKind : int32_t { kVectorShape = 1, kVectorBitmap = 2 };
enum VectorFillKind : int32_t { kFillSolid = 1, kFillGradient = 2, kFillBitmap = 3 };
enum VectorGradientKind : int32_t { kGradientLinear = 0, kGradientRadial = 1 };

struct VectorGradientStop {
  int32_t ratio = 0;      // 0..255
  uint32_t colour = 0;    // 0xAARRGGBB
};

struct VectorFillStyle {
  int32_t kind = 0;
  uint32_t colour = 0;                 // solid
  int32_t gradientKind = 0;            // gradient
  std::vector<VectorGradientStop> stops;
  int32_t bitmapFillKind = 0;          // bitmap: 0 and 2 repeat, 1 and 3 clamp
  int32_t bitmapId = 0;
  int32_t bitmapItem = -1;             // index of the earlier bitmap item with that id
  Matrix matrix{};                     // from the stored 2 x 3 matrix
  int32_t texture = -1;                // gradient texture id, -1 until made
  GRTexture* textureObject = nullptr;
};

struct VectorMesh {
  int32_t fillStyle = -1, lineStyle = -1;
  std::vector<float> fillPoints;       // x, y pairs
  std::vector<uint16_t> fillTriangles; // three point indices each
  std::vector<float> linePoints;
  std::vector<uint16_t> lineTriangles;
  std::vector<uint16_t> fillFringeEdges;   // two fill-point indices each
  std::vector<float> fillFringeOffsets;    // one pair per fill point
  std::vector<uint16_t> lineFringeEdges;
  std::vector<float> lineFringeOffsets;
};

struct VectorSubShape {
  std::vector<VectorFillStyle> fills;
  std::vector<uint32_t> lineColours;   // 0xAARRGGBB
  std::vector<VectorMesh> meshes;
};

struct VectorItem {
  int32_t kind = 0;
  int32_t id = 0;
  std::vector<VectorSubShape> subShapes;   // shape
  int32_t texture = -1;                    // bitmap
  GRTexture* textureObject = nullptr;
  int32_t width = 0, height = 0;
  // A bitmap's decoded pixels wait here until the textures are made (data-file sprites are read
  // before the device has its textures).
  std::vector<uint32_t> pixels;
};

struct VectorObject {
  int32_t itemId = 0;
  int32_t itemIndex = 0;
  int32_t depth = 0;
  int32_t clipDepth = 0;   // above 0: a clipping layer
  int32_t colourMultiply[4] = {256, 256, 256, 256};  // red, green, blue, alpha
  int32_t colourAdd[4] = {0, 0, 0, 0};
  Matrix matrix{};
};

struct VectorFrame {
  float minX = 0, maxX = 0, minY = 0, maxY = 0;  // pixels
  std::vector<VectorObject> objects;
};

struct VectorData {
  std::vector<VectorItem> items;
  float minX = 0, maxX = 0, minY = 0, maxY = 0;  // all frames, pixels
  std::vector<VectorFrame> frames;
  int32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> maskRuns;    // run-length bytes per mask
};

// Reads one vector block from [offset, end) of the image. False with the reason in *error when a
// count, length or index does not fit the bytes there; *consumed is the block's length.
bool VectorBlock_Read(const DataImage& image, size_t offset, size_t end, VectorData* out, std::string* error,
                      size_t* consumed);

// The colour of a gradient at a ratio (clamped to 0..255), as 0xAARRGGBB.
uint32_t VectorGradient_ColourAt(const VectorFillStyle& gradient, int32_t ratio);
// The gradient's texels: 256 x 1 for a linear gradient, 64 x 64 for a radial one; empty for
// other kinds.
std::vector<uint32_t> VectorGradient_Texels(const VectorFillStyle& gradient, int32_t* width, int32_t* height);
// Makes the gradient's texture (nothing for other kinds).
void VectorGradient_CreateTexture(VectorFillStyle* gradient);

// a - floor(a / b) * b for b > 0, else a.
float FloatWrap(float a, float b);
