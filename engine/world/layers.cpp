// Layers of the current room: built from the room's layer definitions at room start, emptied at
// room end, with the instances joining and leaving them as they are made and deleted. Layers and
// elements come from pools used as stacks; tiles live in one growing block of records.
#include "engine/world/layers.h"

#include <memory>
#include <vector>

#include "engine/world/instance.h"
#include "engine/world/room.h"

namespace {

// Constants ------------------------------------------------------------------
constexpr int32_t kFirstLayers = 32;
constexpr int32_t kFirstBackgrounds = 32;
constexpr int32_t kFirstInstances = 256;
constexpr int32_t kFirstTileElements = 32;
constexpr int32_t kFirstTileRecords = 1024;
constexpr int32_t kLayerKindBackground = 1;
constexpr int32_t kLayerKindTiles = 3;

// Types ----------------------------------------------------------------------

// Free records, the one released last taken first; an empty pool first makes as many records as
// its current size, which then doubles.
template <class T>
class Pool {
 public:
  explicit Pool(int32_t firstSize) : size_(firstSize) {}
  T* Take() {
    if (free_.empty()) {
      blocks_.push_back(std::make_unique<T[]>(size_t(size_)));
      T* block = blocks_.back().get();
      for (int32_t k = size_ - 1; k >= 0; --k) free_.push_back(&block[k]);
      size_ *= 2;
    }
    T* record = free_.back();
    free_.pop_back();
    *record = T{};
    return record;
  }
  void Give(T* record) { free_.push_back(record); }
  int32_t FreeCount() const { return int32_t(free_.size()); }

 private:
  int32_t size_;
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::vector<T*> free_;
};

struct LayerState {
  Pool<CLayer> layers{kFirstLayers};
  Pool<LayerElement> backgrounds{kFirstBackgrounds};
  Pool<LayerElement> instances{kFirstInstances};
  Pool<LayerElement> tileElements{kFirstTileElements};
  // The tile storage: its size is the capacity; elements name their records by index, so growing
  // the block moves no element.
  std::vector<RoomTile> tiles;
  int32_t tilesInUse = 0;
  CLayer* first = nullptr;
  CLayer* last = nullptr;
  int32_t count = 0;
};

// Module state ---------------------------------------------------------------
std::unique_ptr<LayerState> g_state;
int32_t g_nextId = 0;

// Helpers --------------------------------------------------------------------

Pool<LayerElement>& PoolOf(LayerElementKind kind) {
  switch (kind) {
    case LayerElementKind::Background: return g_state->backgrounds;
    case LayerElementKind::Instance: return g_state->instances;
    case LayerElementKind::Tiles: break;
  }
  return g_state->tileElements;
}

void Append(CLayer* layer, LayerElement* e) {
  e->prev = layer->last;
  e->next = nullptr;
  if (layer->last) layer->last->next = e; else layer->first = e;
  layer->last = e;
  ++layer->count;
}

void Unlink(CLayer* layer, LayerElement* e) {
  if (e->prev) e->prev->next = e->next; else layer->first = e->next;
  if (e->next) e->next->prev = e->prev; else layer->last = e->prev;
  e->next = e->prev = nullptr;
  --layer->count;
}

// In front of the first layer of greater depth, else at the end: equal depths keep their order.
void InsertByDepth(CLayer* layer) {
  LayerState& s = *g_state;
  CLayer* at = s.first;
  while (at && !(at->depth > layer->depth)) at = at->next;
  layer->next = at;
  layer->prev = at ? at->prev : s.last;
  if (layer->prev) layer->prev->next = layer; else s.first = layer;
  if (at) at->prev = layer; else s.last = layer;
  ++s.count;
}

CLayer* FindLayer(int32_t id) {
  for (CLayer* layer = g_state ? g_state->first : nullptr; layer; layer = layer->next)
    if (layer->id == id) return layer;
  return nullptr;
}

void AddTileElement(CLayer* layer, const std::vector<RoomTileRecord>* records) {
  LayerState& s = *g_state;
  const int32_t n = int32_t(records->size());
  int64_t capacity = int64_t(s.tiles.size());
  if (s.tilesInUse + int64_t(n) > capacity) {
    while (s.tilesInUse + int64_t(n) > capacity) capacity *= 2;
    s.tiles.resize(size_t(capacity));
  }
  LayerElement* e = s.tileElements.Take();
  e->kind = LayerElementKind::Tiles;
  e->tiles = records;
  e->count = e->capacity = n;
  e->first = s.tilesInUse;
  for (int32_t k = 0; k < n; ++k) s.tiles[size_t(s.tilesInUse + k)] = TileFromRecord((*records)[size_t(k)]);
  s.tilesInUse += n;
  Append(layer, e);
}

}  // namespace

void Layer_Init() {
  if (g_state) return;
  g_state = std::make_unique<LayerState>();
  g_state->tiles.resize(kFirstTileRecords);
}

void Layer_BuildForRoom(CRoom* room) {
  if (!room) return;
  Layer_Init();
  // A list left from a room that did not end properly would name another room's records.
  if (g_state->first) Layer_ClearAll();
  for (const RoomLayerRecord& definition : room->layerDefinitions) {
    if (definition.elements.empty()) continue;
    CLayer* layer = g_state->layers.Take();
    layer->id = definition.id;
    layer->depth = definition.depth;
    for (const RoomLayerElement& element : definition.elements) {
      if (element.kind == kLayerKindBackground && element.background) {
        LayerElement* e = g_state->backgrounds.Take();
        e->kind = LayerElementKind::Background;
        e->background = element.background.get();
        Append(layer, e);
      } else if (element.kind == kLayerKindTiles && element.tiles) {
        AddTileElement(layer, element.tiles.get());
      }
    }
    InsertByDepth(layer);
  }
  Instance_ForEachInIdTable([](CInstance* instance) { Layer_AddInstance(instance); });
}

void Layer_ClearAll() {
  if (!g_state) return;
  LayerState& s = *g_state;
  while (CLayer* layer = s.first) {
    while (LayerElement* e = layer->first) {
      Unlink(layer, e);
      // The element's instance is alive: deleting an instance takes it off its layer first.
      if (e->kind == LayerElementKind::Instance && e->instance) e->instance->on_layer = false;
      PoolOf(e->kind).Give(e);
    }
    s.first = layer->next;
    if (s.first) s.first->prev = nullptr; else s.last = nullptr;
    --s.count;
    s.layers.Give(layer);
  }
  // No element names a tile record any more.
  s.tilesInUse = 0;
}

void Layer_AddInstance(CInstance* instance) {
  if (!instance || instance->on_layer) return;
  if (!g_state) return;
  if (instance->layer_id == -1 && g_state->first) instance->layer_id = g_state->first->id;
  CLayer* layer = FindLayer(instance->layer_id);
  if (!layer) return;
  LayerElement* e = g_state->instances.Take();
  e->kind = LayerElementKind::Instance;
  e->instance = instance;
  e->instanceId = instance->id;
  instance->layer_id = layer->id;
  instance->on_layer = true;
  Append(layer, e);
}

void Layer_RemoveInstance(CInstance* instance) {
  if (!instance || !instance->on_layer) return;
  instance->on_layer = false;
  CLayer* layer = FindLayer(instance->layer_id);
  if (!layer) return;
  for (LayerElement* e = layer->first; e; e = e->next) {
    if (e->kind != LayerElementKind::Instance || e->instance != instance) continue;
    Unlink(layer, e);
    g_state->instances.Give(e);
    return;
  }
}

int32_t Layer_SetNextId(int32_t id) {
  g_nextId = id;
  return g_nextId;
}

int32_t Layer_NextId() { return g_nextId; }

CLayer* Layer_First() { return g_state ? g_state->first : nullptr; }
int32_t Layer_Count() { return g_state ? g_state->count : 0; }

const RoomTile* Layer_Tiles(const LayerElement* element) {
  if (!g_state || !element || element->kind != LayerElementKind::Tiles || element->count == 0) return nullptr;
  return &g_state->tiles[size_t(element->first)];
}

LayerPoolCounts Layer_PoolCounts() {
  LayerPoolCounts c;
  if (!g_state) return c;
  c.freeLayers = g_state->layers.FreeCount();
  c.freeBackgrounds = g_state->backgrounds.FreeCount();
  c.freeInstances = g_state->instances.FreeCount();
  c.freeTiles = g_state->tileElements.FreeCount();
  c.tileCapacity = int32_t(g_state->tiles.size());
  c.tilesInUse = g_state->tilesInUse;
  return c;
}

void Layer_Free() {
  if (!g_state) return;
  Layer_ClearAll();
  g_state.reset();
}
