// What the runtime core and the world model ask of the data structures and buffers. Implemented
// by engine/data/ (data_registration.cpp), which registers it at start-up.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "engine/core/seams/service_slot.h"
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

  // Maps that asynchronous events hand to the game. CreateDsMap takes count pairs, each
  // (const char* key, double real, const char* text or null): the value is the text when one is
  // given, else the real (pass a double, never an int). A repeated key keeps its first value.
  // Returns the new map's id; -1 without data structures.
  int32_t CreateDsMap(int32_t count, ...) {
    va_list pairs;
    va_start(pairs, count);
    const int32_t id = CreateDsMapV(count, pairs);
    va_end(pairs);
    return id;
  }
  virtual int32_t CreateDsMapV(int32_t /*count*/, va_list /*pairs*/) { return -1; }
  // Adds a pair with a string key unless the key is there; the common failure for a map that
  // is not live.
  virtual void DsMapAddReal(int32_t /*id*/, const char* /*key*/, double /*value*/) {}
  virtual void DsMapAddString(int32_t /*id*/, const char* /*key*/, const char* /*value*/) {}
  // A copy of the value under a string key (without marks) into out, which holds nothing; false
  // when the map is not live or has no such key.
  virtual bool DsMapFindValue(int32_t /*id*/, const char* /*key*/, Value* /*out*/) { return false; }
  // True while the id names a live map.
  virtual bool DsMapExists(int32_t /*id*/) { return false; }
  // Destroys the map with the structures its marked values own (the event is over).
  virtual void DsMapDestroy(int32_t /*id*/) {}
  // A grid's width and height; false when the id names no live grid.
  virtual bool DsGridSize(int32_t /*id*/, int32_t* /*width*/, int32_t* /*height*/) { return false; }
  // Writes a real into a cell of a live grid; nothing outside it.
  virtual void DsGridSetReal(int32_t /*id*/, int32_t /*x*/, int32_t /*y*/, double /*value*/) {}
  // Hands visit every value a live data structure holds (list elements, map keys and values,
  // grid cells, stack, queue and priority entries with their priorities), for the collector of
  // script objects. Nothing without data structures.
  virtual void ForEachHeldValue(void (*/*visit*/)(void* context, const Value* value), void* /*context*/) {}

  // One typed stream item on a buffer (IBuffer::Write, IBuffer::Read): 0 on success; a read
  // past the end fails. Without buffers every access fails.
  virtual int Buffer_Write(IBuffer* /*buffer*/, int /*type*/, const Value* /*item*/) { return -1; }
  virtual int Buffer_Read(IBuffer* /*buffer*/, int /*type*/, Value* /*out*/) { return -1; }
  // Bytes from the stream position to the end of the block (reads can take no more).
  virtual int64_t Buffer_Remaining(IBuffer* /*buffer*/) { return 0; }
  // Buffers by id for saved games: a new buffer (-1 when none could be made), the buffer of an
  // id (null when none), deletion, a new grow buffer (alignment 1, position 0) holding a copy of
  // bytes, and the bytes from the start up to the stream position.
  virtual int32_t Buffer_Create(int32_t /*size*/, int32_t /*kind*/, int32_t /*alignment*/) { return -1; }
  virtual IBuffer* Buffer_Get(int32_t /*id*/) { return nullptr; }
  virtual void Buffer_Delete(int32_t /*id*/) {}
  virtual int32_t Buffer_FromBytes(const void* /*bytes*/, int32_t /*size*/) { return -1; }
  virtual const uint8_t* Buffer_Written(IBuffer* /*buffer*/, int32_t* length) {
    *length = 0;
    return nullptr;
  }
};

inline ServiceSlot<DataServices>& DataServiceSlot() {
  static ServiceSlot<DataServices> slot;
  return slot;
}
inline DataServices& DataService() { return DataServiceSlot().Get(); }

// The data structures' side: fills the slot and adds the ds_* built-ins to start-up.
void Data_RegisterServices();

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
