// The vertex batch: all immediate drawing of a frame asks here for room for its vertices, and
// like requests (same texture, primitive list type and vertex layout, no state change pending)
// reach the device as one draw call. Vertices live in one growing ring buffer (method 0), a pool
// of buffers reused after five frames (method 1), or system memory (method 2).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/device/render_device.h"
#include "engine/render/vertex_format.h"

struct GRTexture;

// GRVertexBuffer flag bits.
constexpr int32_t kVBLocked = 1;
constexpr int32_t kVBDynamic = 2;
constexpr int32_t kVBLockedThisFrame = 4;
constexpr int32_t kVBCountsBytes = 8;
// Locked into the batch's host block rather than the device buffer (frames that are not submitted).
constexpr int32_t kVBLockedHost = 16;

// One device vertex buffer with its fill state (the batch's pool and frozen vertex buffers).
struct GRVertexBuffer {
  GRVertexBuffer* previous = nullptr;
  GRVertexBuffer* next = nullptr;
  int32_t flags = 0;
  std::unique_ptr<DeviceVertexBuffer> buffer;
  int32_t format = 0;     // FVF code or vertex-format id
  int32_t stride = 0;
  int32_t lockStart = 0;  // used count at the last lock
  int32_t used = 0;       // vertices (or bytes) written this frame
  int32_t capacity = 0;   // vertices (or bytes)
  uint8_t* lockPointer = nullptr;
  uint64_t frameStamp = 0;
  // The vertex format of a frozen vertex buffer (its own, which a delete leaves alive).
  std::shared_ptr<VertexFormat> vertexFormat;
};

constexpr int kBatchInitialCapacity = 294912;  // bytes of the ring buffer and the system block
constexpr int kPoolMinimumVertices = 16384;
constexpr int kPoolMinimumVerticesIntel = 4096;
constexpr uint32_t kVertexFormatIdBit = 0x1000000;

struct BatchState {
  int type = -1;  // -1: no open batch
  GRTexture* texture = nullptr;
  int key = 0;
  std::shared_ptr<VertexFormat> format;  // of a key naming a vertex format
  bool closed = true;
  int stride = 0;
  uint32_t fvf = 0;
  int method = 0;  // of the open batch
  uint8_t* base = nullptr;
  GRVertexBuffer* current = nullptr;
  GRVertexBuffer* single = nullptr;  // method 0
  int singleCapacity = kBatchInitialCapacity;
  std::unique_ptr<uint8_t[]> system;  // method 2
  int systemCapacity = kBatchInitialCapacity;
  int systemCount = 0;
  int stage = 0;
  uint64_t frame = 10;
  int minPoolSize = kPoolMinimumVertices;
  GRVertexBuffer* head = nullptr;
  GRVertexBuffer* tail = nullptr;
  // Statistics
  int buffersMade = 0;
  int64_t bytesMade = 0;
  int64_t drawCalls = 0;
  // Room handed out when no buffer could be mapped: what is written there is not drawn.
  std::vector<uint8_t> scratch;
  int dropped = 0;
  // Where a buffer locked while nothing is submitted takes its vertices: mapping the device buffer
  // for vertices the device never draws is the costly part of an unseen frame's batch.
  std::vector<uint8_t> host;
  // The open batch holds vertices GR_Batch_Skip counted without writing.
  bool unwritten = false;
};
BatchState& Batch();

// Room for n vertices of the key's layout (16, 24, 36 bytes, an FVF code, or a vertex-format
// id). Never null. The caller writes all n before its next renderer call that can flush.
void* GR_Batch_Reserve(PrimitiveType type, GRTexture* texture, int key, int n);
// The same for vertices of a vertex format held by the caller (which may have left the table).
void* GR_Batch_ReserveFormat(PrimitiveType type, GRTexture* texture, const std::shared_ptr<VertexFormat>& format, int n);
// For a frame that is not submitted, where nobody reads the vertices: n vertices counted as
// GR_Batch_Reserve would take them (the same batches open, join, wrap and count as draws) but
// never written. The open batch then holds unwritten vertices: switching submitting on closes it
// undrawn first.
void GR_Batch_Skip(PrimitiveType type, GRTexture* texture, int key, int n);
// As many GR_Batch_Skip calls of the same request one after another, the batch asked once for
// those of them that join it (a run of like quads counted at once).
void GR_Batch_SkipTimes(PrimitiveType type, GRTexture* texture, int key, int n, int64_t times);
// Whether flushes hand their vertices to the device (on by default). Off for frames nobody sees
// (a headless run, a test's undrawn frames): the draws are still built and counted, the buffers
// filled and released as usual, but the device neither transforms nor draws them.
void GR_Batch_SetSubmit(bool on);
// Read in line: every quad of a frame asks before it builds anything.
namespace batch_detail {
extern bool g_submit;  // set by GR_Batch_SetSubmit alone
}  // namespace batch_detail
inline bool GR_Batch_Submits() { return batch_detail::g_submit; }
// Draws the open batch, closes it, and sends the render and sampler states changed meanwhile.
void GR_Batch_Flush();
// Takes back the last n vertices reserved.
void GR_Batch_Unreserve(int n);
// End-of-frame upkeep: unlocks, stamps and empties the buffers used this frame.
void GR_VB_EndFrame();
void GR_VBPool_FreeAll();
// Drops the open batch and every buffer (device changes, tests).
void GR_Batch_Reset();
// A texture being freed: the open batch draws untextured instead.
void GR_Batch_ForgetTexture(GRTexture* texture);
// The FVF code of a key, and the bytes per vertex of an FVF code or a vertex-format id.
uint32_t GR_Batch_KeyFVF(int key);
int GR_FVFStride(uint32_t fvf);
// The method the settings ask for: 0 ring buffer, 1 pool, 2 system memory.
int GR_Batch_Method();

bool GRVertexBuffer_Create(GRVertexBuffer* record, int format, int size, int flags);
void GRVertexBuffer_Lock(GRVertexBuffer* record);
void GRVertexBuffer_Unlock(GRVertexBuffer* record);
void GRVertexBuffer_Update(GRVertexBuffer* record, const void* data, int size);
void GRVertexBuffer_Submit(PrimitiveType type, int n, GRTexture* texture, GRVertexBuffer* record);
void GRVertexBuffer_Release(GRVertexBuffer* record);
bool GRVertexBuffer_IsValid(GRVertexBuffer* record);
// A pool buffer of the format with room for n vertices of the stride (-1: the format's own).
GRVertexBuffer* GR_VBPool_Find(int n, uint32_t format, int stride = -1);
