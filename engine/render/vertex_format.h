// Vertex formats: the layouts games describe for their own vertex buffers, an ordered list of
// elements (a type and a usage each), built between vertex_format_begin and vertex_format_end and
// kept in a table addressed by id (16777216 + slot; a freed slot is reused). Each format carries
// the device's declaration of its layout, which draws of the format read their vertices through.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/value.h"
#include "engine/render/device/render_device.h"

constexpr int32_t kVertexFormatIdBase = 16777216;  // bit 24: a batch key naming a format
constexpr int kVertexFormatMaxElements = 32;       // one bit of the written mask each

// Element types and usages, by the numbers the built-ins take.
enum VertexElementKind : int32_t { kVertexFloat1 = 1, kVertexFloat2, kVertexFloat3, kVertexFloat4, kVertexColour,
                                   kVertexUByte4 };
enum VertexUsage : int32_t { kUsagePosition = 1, kUsageColour, kUsageNormal, kUsageTexCoord, kUsageLastFurther = 14 };

struct VertexElement {
  int32_t offset = 0;  // the sizes of the elements before it
  int32_t type = 0;
  int32_t usage = 0;
  uint32_t bit = 0;  // 1 << its position in the format
};

struct VertexFormat {
  int32_t id = 0;
  std::vector<VertexElement> elements;
  uint32_t elementMask = 0;  // every element's bit: a vertex is complete when all are written
  int32_t stride = 0;
  // The device's layout (null when refused or when there is no device), and the device it
  // belongs to: a format outlives a device that is replaced, and builds its layout again.
  std::unique_ptr<DeviceVertexDeclaration> declaration;
  RenderDevice* declarationDevice = nullptr;

  int32_t ElementCount() const { return int32_t(elements.size()); }
  // Appends an element at the end of the vertex; the new stride.
  int32_t AddElement(int32_t type, int32_t usage, uint32_t bit);
  // The device declaration of the elements: the usage index of each, its attribute location
  // (an element without one is left out with a console line), then the device's layout.
  void BuildDeclaration();
  void ReleaseDeclaration();
  // The declaration of the current device, built again when the device changed.
  DeviceVertexDeclaration* Declaration();
  // Reverses in place the byte order of every 4-byte component of n vertices from byte start; a
  // negative size is unbounded, else n is cut to whole vertices before size, or with wrap the
  // positions are taken modulo size.
  void CopyVertices(uint8_t* data, int64_t n, int64_t start, int64_t size, bool wrap) const;
};

// The arguments of the vertex built-ins: a number of any numeric kind without raising an error
// (NaN for any other kind), and a number truncated to an integer, clamped to 64 bits, NaN being
// the lowest (it names nothing).
double Vertex_Number(const Value& value);
int64_t Vertex_Truncated(double value);

// Bytes of an element type (0 for an unknown one).
int32_t VertexElement_Size(int32_t type);
// The original device's type and usage numbers of an element (0 for an unknown one).
int32_t VertexElement_DeclType(int32_t type);
DeclUsage VertexElement_DeclUsage(int32_t usage);
// The usage index of every element: how many earlier elements have the same usage number.
std::vector<int32_t> VertexFormat_UsageIndices(const VertexFormat& format);

// The format of an id; null for a deleted format or an id outside the table.
VertexFormat* VertexFormat_Find(int64_t id);
// The same, shared: a vertex buffer keeps the format it was written with alive after a delete.
std::shared_ptr<VertexFormat> VertexFormat_Share(int64_t id);
// Stores a format in the first free slot (else a new one) and sets its id.
VertexFormat* VertexFormat_Add(std::shared_ptr<VertexFormat> format);
// Clears every slot holding the format; its slot is free at once.
void VertexFormat_Free(VertexFormat* format);
int32_t VertexFormat_TableCount();
// Every format's declaration released and the table emptied (process exit).
void VertexFormat_FreeAll();
// VertexFormat_FreeAll, and a format being built is dropped (the game's end).
void VertexFormat_Shutdown();
// The format being built, or null.
const VertexFormat* VertexFormat_Building();

void RegisterVertexFormatFunctions();
