// Vertex buffers: blocks of vertices a game writes element by element against a vertex format,
// then draws with vertex_submit, either through the batch (its bytes copied in each time) or,
// once frozen, from a device buffer of its own. Addressed by id (the table's slot, the first free
// one reused). The writing built-ins come in two sets: checked writers that verify every call
// against the format (the default) and unchecked writers that append blindly, chosen by
// rwl_release_mode. Even the unchecked ones never write outside a block, into a frozen buffer or
// into an empty slot.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/render/batch.h"
#include "engine/render/vertex_format.h"

// The largest data block of one vertex buffer; larger sizes are refused.
constexpr int64_t kVertexBufferMaxBytes = int64_t(1) << 30;
constexpr uint32_t kVertexBufferDefaultSize = 32768;
constexpr uint32_t kVertexBufferMinimumSize = 256;

struct Buffer_Vertex {
  // The vertex bytes (cleared when allocated); null once frozen.
  struct FreeBlock {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, FreeBlock> data;
  uint32_t capacity = 0;        // bytes of the data block
  uint32_t used = 0;            // bytes of written vertices (checked writers: complete ones only)
  uint32_t elementCounter = 0;  // unchecked writers: elements of the current vertex
  uint32_t elementCount = 0;    // elements of the format given to vertex_begin
  int32_t writtenMask = 0;      // checked writers: elements of the current vertex written
  int32_t vertexCount = 0;
  bool frozen = false;
  std::shared_ptr<VertexFormat> buildingFormat;  // from vertex_begin to vertex_end
  std::shared_ptr<VertexFormat> format;          // of the finished contents
  std::unique_ptr<GRVertexBuffer> deviceBuffer;  // made by freezing

  // The checked writing steps: room for one more vertex, and the slot of the first unwritten
  // element of that usage and type (usage 0: any usage), or null after reporting.
  bool Reserve();
  uint8_t* ElementSlot(int32_t usage, int32_t type);
  uint8_t* ElementSlotByType(int32_t type) { return ElementSlot(0, type); }
  // The whole vertices of the contents that lie inside the block.
  int32_t DrawableVertices() const;
};

// A new buffer with a cleared block of size bytes; -1 when size passes the cap or no memory.
int32_t VertexBuffer_Create(int64_t size);
// The buffer of an id, or null (outside the table, or deleted).
Buffer_Vertex* VertexBuffer_Get(int64_t id);
// Frees a buffer and its slot; false when the id names none.
bool VertexBuffer_Delete(int64_t id);
int32_t VertexBuffer_TableCapacity();
// Releases every buffer's device buffer (graphics shutdown); records and data stay.
void VertexBuffer_ReleaseDeviceBuffers();
// Every buffer freed and the table emptied (tests).
void VertexBuffer_Reset();

// Moves the vertices into a static device buffer; the data block goes.
void VertexBuffer_Freeze(Buffer_Vertex* buffer);
// Draws the buffer with a texture handle (a texture id, -1 for none, or a page entry).
void VertexBuffer_Submit(Buffer_Vertex* buffer, int primitiveType, int64_t texture);

// The handlers of the writers, vertex_submit and vertex_freeze: checked (true) or unchecked.
void VertexBuffer_RegisterWriters(bool checked);
void RegisterVertexFunctions();
