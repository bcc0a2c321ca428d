// The vertex batch and the vertex-buffer pool.
#include "engine/core/profiler.h"
#include "engine/render/batch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/runtime_error.h"
#include "engine/render/graphics_device.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/render_targets.h"
#include "engine/world/command_line.h"

namespace batch_detail {
bool g_submit = true;  // whether flushes hand their vertices to the device
}  // namespace batch_detail

namespace {

BatchState g_batch;
bool& g_submit = batch_detail::g_submit;

// After a flush the batch's texture is this marker, which equals no texture.
GRTexture* const kNoBatchTexture = reinterpret_cast<GRTexture*>(&g_batch);

// Only list types are left open after a request. Later requests of the same kind can then add
// vertices to them, while any other type closes its batch at once.
bool IsListType(int type) {
  return type == int(PrimitiveType::PointList) || type == int(PrimitiveType::LineList) ||
         type == int(PrimitiveType::TriangleList);
}

// Vertices to primitives by type number. Type 4 with 7 vertices gives 2, and the extra vertex is
// not drawn. Type 5 or 6 with 2 vertices gives 0, which DrawVertices skips.
int PrimitiveCount(int type, int n) {
  switch (type) {
    case 1: return n;
    case 2: return n / 2;
    case 3: return n - 1;
    case 4: return n / 3;
    case 5:
    case 6: return n - 2;
    default: return n;  // drawn as points
  }
}

// The pool is a doubly linked list with its head and tail in g_batch; records are added at the
// tail.
void Append(GRVertexBuffer* record) {
  record->previous = g_batch.tail;
  record->next = nullptr;
  if (g_batch.tail)
    g_batch.tail->next = record;
  else
    g_batch.head = record;
  g_batch.tail = record;
}

// Each neighbour's link, or the list's head or tail when there is no neighbour, skips the record.
void Unlink(GRVertexBuffer* record) {
  (record->previous ? record->previous->next : g_batch.head) = record->next;
  (record->next ? record->next->previous : g_batch.tail) = record->previous;
  record->previous = record->next = nullptr;
}

// The device buffer: dynamic first when asked, then a plain one; a fatal error when neither can
// be made.
void MakeDeviceBuffer(GRVertexBuffer* record, bool dynamic) {
  RenderDevice* device = GR_Device();
  // A byte-counted record's capacity is already bytes; otherwise vertices times stride, e.g. 16384
  // × 24 = 393216.
  const int bytes = (record->flags & kVBCountsBytes) ? record->capacity : record->capacity * record->stride;
  if (device && dynamic) record->buffer = device->CreateVertexBuffer(bytes, true);
  // kVBDynamic is set only when the dynamic attempt produced a buffer.
  if (record->buffer) {
    record->flags |= kVBDynamic;
  } else if (device) {
    record->buffer = device->CreateVertexBuffer(bytes, false);
  }
  if (!record->buffer) {
    char message[256];
    std::snprintf(message, sizeof message,
                  "Fatal Error: Can not create vertex buffer of size %d bytes\n%d vertex buffers allocated with total "
                  "size of %d KB\n",
                  bytes, g_batch.buffersMade, int(g_batch.bytesMade / 1024));
    // The error is fatal, and the counters below count only buffers actually made.
    ReportError(message, true);
    return;
  }
  ++g_batch.buffersMade;
  g_batch.bytesMade += bytes;
}

// Draws n vertices of the batch or of a submitted buffer with one call; the vertices of a vertex
// format go through its declaration (none, none drawn).

void DrawVertices(int type, int n, GRVertexBuffer* record, uint32_t fvf, int stride, VertexFormat* format) {
  const int primitives = PrimitiveCount(type, n);
  if (primitives < 1) return;
  if (!g_submit) {
    if (record) GRVertexBuffer_Unlock(record);
    ++g_batch.drawCalls;
    return;
  }
  RenderDevice* device = GR_Device();
  if (fvf & kVertexFormatIdBit) {
    DeviceVertexDeclaration* declaration = format ? format->Declaration() : nullptr;
    if (!declaration) {
      if (record) GRVertexBuffer_Unlock(record);
      return;
    }
    if (device) device->SetVertexDeclaration(declaration);
    fvf = 0;
  }
  const PrimitiveType drawType = type >= 1 && type <= 6 ? PrimitiveType(type) : PrimitiveType::PointList;
  const int drawPrimitives = type >= 1 && type <= 6 ? primitives : n;
  if (!record) {
    if (device) device->DrawPrimitiveUP(drawType, drawPrimitives, g_batch.system.get(), stride, fvf);
  } else {
    GRVertexBuffer_Unlock(record);
    const int offset = (record->flags & kVBCountsBytes) ? record->lockStart : record->lockStart * record->stride;
    if (device && record->buffer)
      device->DrawPrimitive(drawType, record->buffer.get(), offset, stride, fvf, drawPrimitives);
  }
  ++g_batch.drawCalls;
}

// Room that is never drawn, for a batch whose buffer could not be mapped.
void* Scratch(int n, int stride) {
  // What is counted in dropped is reported at the next flush instead of drawn. The block has at
  // least 4 bytes per vertex plus 64, so a zero stride still gets room.
  g_batch.dropped += n;
  g_batch.scratch.assign(size_t(n) * size_t(std::max(stride, 4)) + 64, 0);
  return g_batch.scratch.data();
}

bool HasRoom(int n) {
  // Method 2 compares the bytes the batch would reach with the system block's size.
  if (g_batch.method == 2) return int64_t(g_batch.systemCount + n) * g_batch.stride <= g_batch.systemCapacity;
  const GRVertexBuffer* b = g_batch.current;
  if (!b) return false;
  // A byte-counted buffer compares bytes; the line below compares vertex counts.
  if ((b->flags & kVBCountsBytes) && int64_t(b->used) + int64_t(n) * g_batch.stride > b->capacity) return false;
  return int64_t(b->used) + n <= b->capacity;
}

// Doubles until the need is met, capped at INT32_MAX: 294912 with 700000 needed becomes 589824,
// then 1179648.
int Doubled(int capacity, int64_t needed) {
  int64_t c = capacity;
  while (c < needed) c *= 2;
  return int(std::min<int64_t>(c, INT32_MAX));
}

}  // namespace

BatchState& Batch() { return g_batch; }

// Keys 16, 24 and 36 are the byte sizes of the three fixed layouts; any other key is taken as an
// FVF code itself.
uint32_t GR_Batch_KeyFVF(int key) {
  switch (key) {
    case 16: return kFVF_PositionColour;
    case 24: return kFVF_PositionColourUV;
    case 36: return kFVF_PositionNormalColourUV;
    default: return uint32_t(key);
  }
}

int GR_FVFStride(uint32_t fvf) {
  if (fvf & kVertexFormatIdBit) {
    const VertexFormat* format = VertexFormat_Find(int64_t(fvf));
    return format ? format->stride : 0;
  }
  int stride = 0;
  if ((fvf & 0xE) == 0x2) stride += 12;
  if ((fvf & 0xE) == 0x4) stride += 16;
  if (fvf & 0x10) stride += 12;
  if (fvf & 0x40) stride += 4;
  stride += 8 * int((fvf >> 8) & 0xF);
  return stride;
}

int GR_Batch_Method() {
  const RunnerSettings& s = Settings();
  // No-vertex-buffer wins over single-vertex-buffer when both are set.
  if (s.noVertexBuffer) return 2;
  return s.singleVertexBuffer ? 0 : 1;
}

bool GRVertexBuffer_Create(GRVertexBuffer* record, int format, int size, int flags) {
  record->format = format;
  record->stride = record->vertexFormat ? record->vertexFormat->stride : GR_FVFStride(uint32_t(format));
  record->capacity = size;
  record->frameStamp = 0;
  record->flags = flags & kVBCountsBytes;
  MakeDeviceBuffer(record, (flags & kVBDynamic) != 0);
  return record->buffer != nullptr;
}

void GRVertexBuffer_Lock(GRVertexBuffer* record) {
  if (!record || (record->flags & kVBLocked) || !record->buffer || !GR_Device()) return;
  record->lockStart = record->used;
  const bool bytes = (record->flags & kVBCountsBytes) != 0;
  const bool dynamic = (record->flags & kVBDynamic) != 0;
  const int offset = bytes ? record->used : record->used * record->stride;
  const int size = bytes ? record->capacity - record->used : (record->capacity - record->used) * record->stride;
  LockMode mode = LockMode::None;
  if (!bytes && !(record->flags & kVBLockedThisFrame)) {
    record->flags |= kVBLockedThisFrame;
    mode = dynamic ? LockMode::Discard : LockMode::None;
  } else if (dynamic) {
    mode = offset == 0 ? LockMode::Discard : LockMode::NoOverwrite;
  }
  if (size <= 0) return;
  if (!g_submit) {
    // Only one batch buffer is locked at a time (a batch is flushed before the next opens), so
    // one host block serves them all.
    if (g_batch.host.size() < size_t(size)) g_batch.host.resize(size_t(size));
    record->lockPointer = g_batch.host.data();
    record->flags |= kVBLocked | kVBLockedHost;
    return;
  }
  record->lockPointer = static_cast<uint8_t*>(GR_Device()->LockVertexBuffer(record->buffer.get(), offset, size, mode));
  if (record->lockPointer) record->flags |= kVBLocked;
}

void GRVertexBuffer_Unlock(GRVertexBuffer* record) {
  if (!record || !(record->flags & kVBLocked)) return;
  if (record->flags & kVBLockedHost) {
    // Submitting came on while the vertices sat in the host block: they go to the device buffer
    // now, where the draw reads them.
    const int64_t unit = (record->flags & kVBCountsBytes) ? 1 : record->stride;
    const int64_t offset = int64_t(record->lockStart) * unit, bytes = int64_t(record->used - record->lockStart) * unit;
    if (g_submit && bytes > 0 && GR_Device() && record->buffer && offset + bytes <= record->buffer->Size() &&
        size_t(bytes) <= g_batch.host.size()) {
      const LockMode mode = (record->flags & kVBDynamic) ? LockMode::NoOverwrite : LockMode::None;
      if (void* memory = GR_Device()->LockVertexBuffer(record->buffer.get(), int(offset), int(bytes), mode)) {
        std::memcpy(memory, g_batch.host.data(), size_t(bytes));
        GR_Device()->UnlockVertexBuffer(record->buffer.get());
      }
    }
  } else if (GR_Device() && record->buffer) {
    GR_Device()->UnlockVertexBuffer(record->buffer.get());
  }
  record->flags &= ~(kVBLocked | kVBLockedHost);
  record->lockPointer = nullptr;
}

void GRVertexBuffer_Update(GRVertexBuffer* record, const void* data, int size) {
  if (!record || (record->flags & kVBLocked) || !data || !record->buffer || !GR_Device()) return;
  // Update is refused while the buffer is locked; the copy starts at the buffer's beginning and is
  // cut to its size.
  size = std::min(size, record->buffer->Size());
  if (size <= 0) return;
  RenderDevice* device = GR_Device();
  const LockMode mode = (record->flags & kVBDynamic) ? LockMode::Discard : LockMode::None;
  void* memory = device->LockVertexBuffer(record->buffer.get(), 0, size, mode);
  if (!memory) {
    ReportError("Error: Could not update vertex buffer", false);
    return;
  }
  std::memcpy(memory, data, size_t(size));
  if (!device->UnlockVertexBuffer(record->buffer.get())) ReportError("Error: Could not unlock vertex buffer", false);
}

void GRVertexBuffer_Submit(PrimitiveType type, int n, GRTexture* texture, GRVertexBuffer* record) {
  if (!record || n <= 0) return;
  GR_Batch_Flush();
  GR_SetStageTexture(g_batch.stage, texture);
  DrawVertices(int(type), n, record, GR_Batch_KeyFVF(record->format), record->stride, record->vertexFormat.get());
}

void GRVertexBuffer_Release(GRVertexBuffer* record) {
  if (!record) return;
  GRVertexBuffer_Unlock(record);
  record->buffer.reset();
}

// Every record counts as valid.
bool GRVertexBuffer_IsValid(GRVertexBuffer*) { return true; }

GRVertexBuffer* GR_VBPool_Find(int n, uint32_t format, int stride) {
  if (stride < 0) stride = GR_FVFStride(format);
  // Formats of one id may differ in stride (a format deleted under a buffer, its slot reused).
  for (GRVertexBuffer* b = g_batch.head; b; b = b->next)
    if (uint32_t(b->format) == format && b->stride == stride && b->capacity - b->used >= n &&
        b->frameStamp + 4 < g_batch.frame)
      return b;
  auto* record = new GRVertexBuffer;
  record->format = int32_t(format);
  record->stride = stride;
  record->capacity = std::max(n, g_batch.minPoolSize);
  MakeDeviceBuffer(record, true);
  Append(record);
  record->frameStamp = g_batch.frame - 7;  // usable at once
  return record;
}

// Flushes and opens a new batch for a request of n vertices.
static void OpenBatch(int type, GRTexture* texture, int key, const std::shared_ptr<VertexFormat>& format, int n) {
  GR_Batch_Flush();
  g_batch.type = type;
  g_batch.texture = texture;
  g_batch.key = key;
  g_batch.format = format;
  g_batch.fvf = GR_Batch_KeyFVF(key);
  g_batch.stride = format ? format->stride : GR_FVFStride(g_batch.fvf);
  g_batch.method = GR_Batch_Method();
  g_batch.closed = !IsListType(type);
  g_batch.current = nullptr;
  g_batch.base = nullptr;
  if (g_batch.stride <= 0) return;
  const int64_t needed = int64_t(n) * g_batch.stride;
  if (g_batch.method == 2) {
    if (g_batch.systemCapacity < needed) {
      g_batch.system.reset();
      g_batch.systemCapacity = Doubled(g_batch.systemCapacity, needed);
    }
    if (!g_batch.system) g_batch.system = std::make_unique<uint8_t[]>(size_t(g_batch.systemCapacity));
    g_batch.base = g_batch.system.get();
    return;
  }
  if (g_batch.method == 0) {
    if (g_batch.single && g_batch.singleCapacity < needed) {
      Unlink(g_batch.single);
      GRVertexBuffer_Release(g_batch.single);
      delete g_batch.single;
      g_batch.single = nullptr;
    }
    if (g_batch.singleCapacity < needed) g_batch.singleCapacity = Doubled(g_batch.singleCapacity, needed);
    if (!g_batch.single) {
      g_batch.single = new GRVertexBuffer;
      GRVertexBuffer_Create(g_batch.single, 0, g_batch.singleCapacity, kVBCountsBytes | kVBDynamic);
      Append(g_batch.single);
      g_batch.single->frameStamp = g_batch.frame - 7;
    }
    if (int64_t(g_batch.single->used) + needed > g_batch.single->capacity) g_batch.single->used = 0;  // the ring wraps
    g_batch.current = g_batch.single;
  } else {
    g_batch.current = GR_VBPool_Find(n, g_batch.fvf, g_batch.stride);
  }
  GRVertexBuffer_Lock(g_batch.current);
  g_batch.base = g_batch.current->lockPointer;
}

static void* Reserve(PrimitiveType primitive, GRTexture* texture, int key, const std::shared_ptr<VertexFormat>& format,
                     int n) {
  const int type = int(primitive);
  if (n < 0) n = 0;
  const bool join = texture == g_batch.texture && type == g_batch.type && key == g_batch.key &&
                    format == g_batch.format && RenderStates().DirtyMask() == 0 && !g_batch.closed && HasRoom(n);
  if (!join) OpenBatch(type, texture, key, format, n);

  if (g_batch.method == 2 && g_batch.stride > 0) {
    uint8_t* room = g_batch.base + size_t(g_batch.stride) * size_t(g_batch.systemCount);
    g_batch.systemCount += n;
    return room;
  }
  GRVertexBuffer* b = g_batch.current;
  if (!b || !(b->flags & kVBLocked) || !g_batch.base) return Scratch(n, g_batch.stride);
  const int offset = b->used - b->lockStart;
  if (b->flags & kVBCountsBytes) {
    b->used += n * g_batch.stride;
    return g_batch.base + offset;
  }
  b->used += n;
  return g_batch.base + size_t(offset) * size_t(g_batch.stride);
}

void* GR_Batch_Reserve(PrimitiveType type, GRTexture* texture, int key, int n) {
  if (uint32_t(key) & kVertexFormatIdBit) return Reserve(type, texture, key, VertexFormat_Share(key), n);
  static const std::shared_ptr<VertexFormat> kNone;
  return Reserve(type, texture, key, kNone, n);
}

void* GR_Batch_ReserveFormat(PrimitiveType type, GRTexture* texture, const std::shared_ptr<VertexFormat>& format,
                             int n) {
  if (!format) return Scratch(std::max(n, 0), 4);
  return Reserve(type, texture, format->id, format, n);
}

namespace {

// A break of an unsubmitted frame's batch on the ring buffer (a request that cannot join the open
// batch): what GR_Batch_Flush and OpenBatch do there, the draw counted, the texture stage and the
// states taken as a flush takes them, the host lock moved on to where the buffer stands, without
// unlocking and locking again. False, with nothing done, for anything else (the ring to grow or
// nothing to lock, an empty batch, a vertex format, the pool or system memory), which goes the
// general way.
bool BreakUnsubmitted(int type, GRTexture* texture, int key, int n) {
  GRVertexBuffer* b = g_batch.current;
  constexpr int32_t kHostRing = kVBLocked | kVBLockedHost | kVBCountsBytes;
  if (g_submit || g_batch.type < 0 || g_batch.method != 0 || !b || b != g_batch.single || g_batch.format ||
      g_batch.dropped != 0 || !g_batch.base || (b->flags & kHostRing) != kHostRing || (uint32_t(key) & kVertexFormatIdBit) ||
      !b->buffer || g_batch.stride <= 0 || GR_Batch_Method() != 0 || !GR_Device())
    return false;
  const int stride = key == g_batch.key ? g_batch.stride : GR_FVFStride(GR_Batch_KeyFVF(key));
  const int64_t needed = int64_t(n) * stride;
  if (stride <= 0 || needed > g_batch.singleCapacity || needed > b->capacity) return false;
  if (PrimitiveCount(g_batch.type, (b->used - b->lockStart) / g_batch.stride) < 1) return false;  // keeps its lock
  const int start = int64_t(b->used) + needed > b->capacity ? 0 : b->used;  // the ring wraps
  if (b->capacity - start <= 0) return false;
  {
    const ProfileScope section(kProfileEngine, kProfGraphicsFlush);
    GR_SetStageTexture(g_batch.stage, g_batch.texture);
    ++g_batch.drawCalls;
    RenderStates().Apply();
  }
  g_batch.type = type;
  g_batch.texture = texture;
  g_batch.key = key;
  g_batch.fvf = GR_Batch_KeyFVF(key);
  g_batch.stride = stride;
  g_batch.closed = !IsListType(type);
  b->used = start;
  b->lockStart = start;
  if (g_batch.host.size() < size_t(b->capacity - start)) g_batch.host.resize(size_t(b->capacity - start));
  b->lockPointer = g_batch.host.data();
  g_batch.base = b->lockPointer;
  b->used += int32_t(needed);
  return true;
}

}  // namespace

namespace {

// The state cache the join test reads (its address, taken once: the test calls nothing).
RenderStateCache* const g_states = &RenderStates();

// A skipped request that does not join the open batch: the break in place, or the general way.
[[gnu::noinline]] void SkipBreaking(PrimitiveType primitive, GRTexture* texture, int key, int n) {
  if (!BreakUnsubmitted(int(primitive), texture, key, n)) {
    if (uint32_t(key) & kVertexFormatIdBit)
      Reserve(primitive, texture, key, VertexFormat_Share(key), n);
    else
      Reserve(primitive, texture, key, nullptr, n);
  }
  g_batch.unwritten = true;
}

}  // namespace

namespace {

// Whether a skipped request joins the open batch of a ring or pool buffer (as Reserve joins, with
// room as HasRoom finds it), but for the room; the buffer then, else null.
inline GRVertexBuffer* Joining(int type, GRTexture* texture, int key) {
  GRVertexBuffer* b = g_batch.current;
  if (texture == g_batch.texture && type == g_batch.type && key == g_batch.key && !g_batch.closed && b &&
      g_batch.method != 2 && !g_batch.format && g_batch.dropped == 0 && g_batch.base && (b->flags & kVBLocked) &&
      g_states->DirtyMask() == 0)
    return b;
  return nullptr;
}

}  // namespace

void GR_Batch_Skip(PrimitiveType primitive, GRTexture* texture, int key, int n) {
  if (n < 0) n = 0;
  // The usual case: the request joins the open batch. It calls nothing, so that it keeps no frame.
  if (GRVertexBuffer* b = Joining(int(primitive), texture, key)) {
    const int64_t taken = (b->flags & kVBCountsBytes) ? int64_t(n) * g_batch.stride : n;
    if (int64_t(b->used) + taken <= b->capacity) {
      b->used += int32_t(taken);
      g_batch.unwritten = true;
      return;
    }
  }
  SkipBreaking(primitive, texture, key, n);
}

void GR_Batch_SkipTimes(PrimitiveType primitive, GRTexture* texture, int key, int n, int64_t times) {
  if (n < 0) n = 0;
  while (times > 0) {
    // As many of the requests at once as join the open batch and fit in what is left of its room;
    // the next one breaks it as a single request would.
    if (GRVertexBuffer* b = Joining(int(primitive), texture, key)) {
      const int64_t each = (b->flags & kVBCountsBytes) ? int64_t(n) * g_batch.stride : n;
      const int64_t room = int64_t(b->capacity) - int64_t(b->used);
      const int64_t fit = each > 0 ? std::min(times, room / each) : times;
      if (fit > 0) {
        b->used += int32_t(fit * each);
        g_batch.unwritten = true;
        times -= fit;
        continue;
      }
    }
    SkipBreaking(primitive, texture, key, n);
    --times;
  }
}

void GR_Batch_SetSubmit(bool on) {
  // Vertices never written cannot be drawn: their batch closes as an unsubmitted one.
  if (on && !g_submit && g_batch.unwritten && g_batch.type >= 0) GR_Batch_Flush();
  const bool resumed = on && !g_submit;
  g_submit = on;
  // The states applied meanwhile reach the device before anything more is drawn.
  if (resumed) RenderStates().SendOwed();
}

void GR_Batch_Flush() {
  const ProfileScope section(kProfileEngine, kProfGraphicsFlush);
  if (g_batch.type >= 0) {
    GR_SetStageTexture(g_batch.stage, g_batch.texture);
    if (g_batch.dropped > 0) {
      RunnerConsole.Output("Vertex buffer could not be mapped: %d vertices not drawn\n", g_batch.dropped);
      g_batch.dropped = 0;
    } else if (g_batch.method == 2) {
      DrawVertices(g_batch.type, g_batch.systemCount, nullptr, g_batch.fvf, g_batch.stride, g_batch.format.get());
      g_batch.systemCount = 0;
    } else if (GRVertexBuffer* b = g_batch.current) {
      int n = b->used - b->lockStart;
      if (b->flags & kVBCountsBytes) n /= g_batch.stride;
      DrawVertices(g_batch.type, n, b, g_batch.fvf, g_batch.stride, g_batch.format.get());
      if (GR_DeviceState().batchWorkaround && !(b->flags & kVBCountsBytes)) b->used = b->capacity;
    }
    g_batch.type = -1;
    g_batch.closed = true;
    g_batch.unwritten = false;
    g_batch.texture = kNoBatchTexture;
    g_batch.key = 0;
    g_batch.format.reset();
  }
  RenderStates().Apply();
}

void GR_Batch_Unreserve(int n) {
  if (n <= 0) return;
  if (g_batch.method == 2) {
    g_batch.systemCount = std::max(0, g_batch.systemCount - n);
  } else if (GRVertexBuffer* b = g_batch.current) {
    const int amount = (b->flags & kVBCountsBytes) ? n * g_batch.stride : n;
    // Room is never taken back past the current lock's start, or below zero in system memory.
    b->used = std::max(b->lockStart, b->used - amount);
  }
}

void GR_VB_EndFrame() {
  for (GRVertexBuffer* b = g_batch.head; b; b = b->next) {
    GRVertexBuffer_Unlock(b);
    if (b->flags & kVBLockedThisFrame) {
      if (!(b->flags & kVBCountsBytes)) b->used = 0;
      b->frameStamp = g_batch.frame;
      b->flags &= ~kVBLockedThisFrame;
    }
  }
  ++g_batch.frame;
  g_batch.current = nullptr;
  g_batch.type = -1;
  g_batch.closed = true;
  g_batch.unwritten = false;
  if (GR_DeviceState().batchWorkaround) g_batch.minPoolSize = kPoolMinimumVerticesIntel;
}

void GR_VBPool_FreeAll() {
  while (GRVertexBuffer* b = g_batch.head) {
    Unlink(b);
    GRVertexBuffer_Release(b);
    delete b;
  }
  // The ring buffer is in the list, so the loop has already freed it.
  g_batch.single = nullptr;
  g_batch.current = nullptr;
  g_batch.system.reset();
}

void GR_Batch_Reset() {
  GR_VBPool_FreeAll();
  const int64_t drawCalls = g_batch.drawCalls;
  // The draw-call count alone survives the reset.
  g_batch = BatchState{};
  g_batch.drawCalls = drawCalls;
}

void GR_Batch_ForgetTexture(GRTexture* texture) {
  // Leaving the texture null makes the flush draw the open batch untextured.
  if (texture && g_batch.texture == texture) g_batch.texture = nullptr;
}
