// The data structures' side of the service interface that the areas below them call, and their
// place in the built-in registration at start-up.
#include <algorithm>

#include "engine/core/builtin_registrars.h"
#include "engine/core/seams/data_services.h"
#include "engine/data/buffer.h"
#include "engine/data/buffer_builtins.h"
#include "engine/data/ds_builtins.h"
#include "engine/data/ds_grid.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/data/ds_priority.h"
#include "engine/data/ds_queue.h"
#include "engine/data/ds_stack.h"

namespace {

// Calls visit(container) for every live structure of a table.
template <class T, class Visit>
void EveryLive(const DsIdTable<T>& table, Visit visit) {
  for (int32_t id = 0; id < table.Count(); ++id)
    if (const T* container = table.Get(id)) visit(*container);
}

class DataServicesImpl final : public DataServices {
 public:
  void SetGridReleaseMode(bool release) override { Grid_SetReleaseMode(release); }
  int32_t CreateDsMapV(int32_t count, va_list pairs) override { return ::CreateDsMapV(count, pairs); }
  void DsMapAddReal(int32_t id, const char* key, double value) override { ::DsMapAddReal(id, key, value); }
  void DsMapAddString(int32_t id, const char* key, const char* value) override { ::DsMapAddString(id, key, value); }
  bool DsMapFindValue(int32_t id, const char* key, Value* out) override { return ::DsMapFindValue(id, key, out); }
  bool DsMapExists(int32_t id) override { return GetDsMap(id) != nullptr; }
  void DsMapDestroy(int32_t id) override { ::DsMapDestroy(id); }
  bool DsGridSize(int32_t id, int32_t* width, int32_t* height) override {
    const CDS_Grid* grid = DsGridTable().Get(id);
    if (!grid) return false;
    *width = grid->Width();
    *height = grid->Height();
    return true;
  }
  void ForEachHeldValue(void (*visit)(void* context, const Value* value), void* context) override {
    auto each = [&](const Value& v) { visit(context, &v); };
    EveryLive(DsListTable(), [&](const CDS_List& list) {
      for (int32_t i = 0; i < list.Size(); ++i) each(*list.GetItem(i));
    });
    EveryLive(DsMapTable(), [&](const CDS_Map& map) {
      map.ForEach([&](const MapPair* pair) {
        each(pair->key);
        each(pair->value);
      });
    });
    EveryLive(DsGridTable(), [&](const CDS_Grid& grid) {
      for (int32_t y = 0; y < grid.Height(); ++y)
        for (int32_t x = 0; x < grid.Width(); ++x) each(*grid.Cell(x, y));
    });
    EveryLive(DsStackTable(), [&](const CDS_Stack& stack) { stack.ForEach(each); });
    EveryLive(DsQueueTable(), [&](const CDS_Queue& queue) { queue.ForEach(each); });
    EveryLive(DsPriorityTable(), [&](const CDS_Priority& priority) { priority.ForEach(each); });
  }
  void DsGridSetReal(int32_t id, int32_t x, int32_t y, double value) override {
    CDS_Grid* grid = DsGridTable().Get(id);
    if (!grid || !grid->Inside(x, y)) return;
    const Value v = Value::MakeReal(value);
    grid->SetCell(x, y, &v);
  }
  int Buffer_Write(IBuffer* buffer, int type, const Value* item) override {
    return buffer ? buffer->Write(type, item) : kBufferTypeNotUsable;
  }
  int Buffer_Read(IBuffer* buffer, int type, Value* out) override {
    return buffer ? buffer->Read(type, out) : kBufferTypeNotUsable;
  }
  int64_t Buffer_Remaining(IBuffer* buffer) override {
    return buffer && buffer->Position() >= 0 && buffer->Position() < buffer->size ? buffer->size - buffer->Position() : 0;
  }
  int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) override {
    return CreateBuffer(size, kind, alignment);
  }
  IBuffer* Buffer_Get(int32_t id) override { return GetBufferById(id); }
  void Buffer_Delete(int32_t id) override { DeleteBufferById(id); }
  int32_t Buffer_FromBytes(const void* bytes, int32_t size) override {
    const int32_t id = CreateBuffer(size > 0 ? size : 1, buffer_grow, 1);
    IBuffer* buffer = GetBufferById(id);
    if (!buffer) return -1;
    if (size > 0) buffer->WriteData(bytes, 1, size);
    buffer->Seek(0, 0);
    return id;
  }
  const uint8_t* Buffer_Written(IBuffer* buffer, int32_t* length) override {
    // A position seeked past the end holds no bytes beyond it.
    *length = buffer ? static_cast<int32_t>(std::clamp<int64_t>(buffer->Position(), 0, buffer->size)) : 0;
    return buffer ? buffer->data : nullptr;
  }
};

}  // namespace

// The static instance lives for the whole run; the slot is filled before the two registrars are
// added, and "DS" is added before "Buffers".
void Data_RegisterServices() {
  static DataServicesImpl services;
  DataServiceSlot().Set(&services);
  Runner_AddBuiltinRegistrar("DS", RegisterDataStructureFunctions);
  Runner_AddBuiltinRegistrar("Buffers", RegisterBufferFunctions);
}
