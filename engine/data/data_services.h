// What the runtime core and the world model ask of the data structures and buffers.
#pragma once

#include <cstdint>

#include "engine/core/service_slot.h"
#include "engine/core/value.h"

class IBuffer;

// Buffer data types used by the runtime core's binary form of values.
constexpr int kBufferTypeS32 = 6;
constexpr int kBufferTypeF64 = 9;
constexpr int kBufferTypeString = 11;
constexpr int kBufferTypeU64 = 12;

struct DataServices {
  virtual ~DataServices() = default;

  // Switches the grid accessors between their checked and their fast handlers.
  virtual void SetGridReleaseMode(bool /*release*/) {}

  // One typed stream item on a buffer (IBuffer::Write, IBuffer::Read): 0 on success; a read
  // past the end fails. Without buffers every access fails.
  virtual int Buffer_Write(IBuffer* /*buffer*/, int /*type*/, const Value* /*item*/) { return -1; }
  virtual int Buffer_Read(IBuffer* /*buffer*/, int /*type*/, Value* /*out*/) { return -1; }
};

inline ServiceSlot<DataServices>& DataServiceSlot() {
  static ServiceSlot<DataServices> slot;
  return slot;
}
inline DataServices& DataService() { return DataServiceSlot().Get(); }

// A signed 32-bit item (type s32, carried as a real) written to or read from a buffer; false
// when the buffer refused it or held something else.
inline bool IBuffer_WriteS32(IBuffer* buffer, int32_t v) {
  const Value item = Value::MakeReal(v);
  return DataService().Buffer_Write(buffer, kBufferTypeS32, &item) == 0;
}
inline bool IBuffer_ReadS32(IBuffer* buffer, int32_t* out) {
  Value item = Value::MakeUndefined();
  const bool ok = DataService().Buffer_Read(buffer, kBufferTypeS32, &item) == 0 && item.Is(ValueKind::Real);
  if (ok) *out = static_cast<int32_t>(item.real);
  if (item.NeedsRelease()) Value_Free(&item);
  return ok;
}
