// Layers: for the current room, the layers its layer definitions describe, in ascending depth,
// with their background, instance and tile elements, and which layer each instance is on. The
// records come from pools, so that rebuilding the layers at every room start allocates little.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CRoom;
struct RoomBackground;
struct RoomTile;
struct RoomTileRecord;

enum class LayerElementKind : int32_t { Background = 1, Instance = 2, Tiles = 3 };

// One element of a layer's list. Backgrounds and tile definitions are the room's (borrowed);
// the tiles of a tile element are count records of the tile storage from index first.
struct LayerElement {
  LayerElementKind kind = LayerElementKind::Background;
  LayerElement* next = nullptr;
  LayerElement* prev = nullptr;
  const RoomBackground* background = nullptr;            // Background
  int32_t instanceId = -1;                               // Instance
  CInstance* instance = nullptr;                         // Instance
  const std::vector<RoomTileRecord>* tiles = nullptr;    // Tiles
  int32_t count = 0, capacity = 0, first = 0;            // Tiles
};

struct CLayer {
  int32_t id = -1;
  int32_t depth = 0;
  LayerElement* first = nullptr;
  LayerElement* last = nullptr;
  int32_t count = 0;
  CLayer* next = nullptr;
  CLayer* prev = nullptr;
};

// Creates the pools and the tile storage once.
void Layer_Init();
// The room's layers (definitions with at least one element, ascending depth, ties in definition
// order), then every instance of the id table on its layer.
void Layer_BuildForRoom(CRoom* room);
// Empties the layer list, giving every layer, element and tile record back.
void Layer_ClearAll();
// Puts the instance on the layer its layer id names (-1: the first layer); once only.
void Layer_AddInstance(CInstance* instance);
// Takes the instance off its layer.
void Layer_RemoveInstance(CInstance* instance);
int32_t Layer_SetNextId(int32_t id);
int32_t Layer_NextId();

// The layer list (first layer, null when empty) and a tile element's records.
CLayer* Layer_First();
int32_t Layer_Count();
const RoomTile* Layer_Tiles(const LayerElement* element);
// What the pools and the storage hold, for tests: free records per pool (layers, backgrounds,
// instances, tiles), the storage's capacity and records in use.
struct LayerPoolCounts {
  int32_t freeLayers = 0, freeBackgrounds = 0, freeInstances = 0, freeTiles = 0;
  int32_t tileCapacity = 0, tilesInUse = 0;
};
LayerPoolCounts Layer_PoolCounts();
// Frees the pools and the storage (shutdown and tests).
void Layer_Free();
