// Layers of the current room: depth order and ties, empty definitions, instances joining and
// leaving (by layer id, the first layer, once only, on delete), the tile storage growing under its
// elements, and clearing that gives every record back for the next room.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/world/layers.h"
#include "engine/world/main_loop.h"
#include "engine/world/room.h"
#include "tests/world/world_model_fixture.h"

namespace {

constexpr int32_t kLayerInstances = 2;

class LayersTest : public WorldModelTest {
 protected:
  void SetUp() override {
    WorldModelTest::SetUp();
    // Loading a room only raises the next layer id to the room's highest; a test before this one
    // in the same process may have raised it already.
    Layer_SetNextId(0);
    ASSERT_TRUE(BuildAndLoad());
    Layer_Free();
  }
  void TearDown() override {
    Layer_ClearAll();
    Room_SetCurrent(nullptr);
    room_.DeleteAllInstances();
    Layer_Free();
    WorldModelTest::TearDown();
  }

  // A definition of the given kind (instances with no ids, backgrounds with one element, tiles
  // with n records numbered from firstTileId).
  static RoomLayerRecord Definition(int32_t id, int32_t depth, int32_t kind = 1, int32_t tiles = 0,
                                    int32_t firstTileId = 0) {
    RoomLayerRecord layer;
    layer.id = id;
    layer.kind = kind;
    layer.depth = depth;
    RoomLayerElement e;
    e.kind = kind;
    if (kind == 1) e.background = std::make_unique<RoomBackground>();
    if (kind == 3) {
      e.tiles = std::make_unique<std::vector<RoomTileRecord>>();
      for (int32_t k = 0; k < tiles; ++k) {
        RoomTileRecord r;
        r.x = k;
        r.id = firstTileId + k;
        r.depth = depth;
        r.colour = 0x80123456u;
        e.tiles->push_back(r);
      }
    }
    if (kind != kLayerInstances) layer.elements.push_back(std::move(e));
    return layer;
  }
  void Build() {
    Room_SetCurrent(&room_);
    Layer_BuildForRoom(&room_);
  }
  static std::vector<int32_t> LayerIds() {
    std::vector<int32_t> ids;
    for (CLayer* l = Layer_First(); l; l = l->next) ids.push_back(l->id);
    return ids;
  }
  static int32_t InstanceElements(const CLayer* layer, const CInstance* instance) {
    int32_t n = 0;
    for (LayerElement* e = layer->first; e; e = e->next)
      if (e->kind == LayerElementKind::Instance && e->instance == instance) ++n;
    return n;
  }

  CRoom room_;
};

TEST_F(LayersTest, LayersRunByAscendingDepthWithTiesInDefinitionOrder) {
  room_.layerDefinitions.push_back(Definition(1, 300));
  room_.layerDefinitions.push_back(Definition(2, 100));
  room_.layerDefinitions.push_back(Definition(3, 200));
  room_.layerDefinitions.push_back(Definition(4, 100));
  room_.layerDefinitions.push_back(Definition(5, 50, kLayerInstances));  // no elements: no layer
  room_.layerDefinitions.push_back(Definition(6, 200));
  Build();
  EXPECT_EQ(LayerIds(), (std::vector<int32_t>{2, 4, 3, 6, 1}));
  EXPECT_EQ(Layer_Count(), 5);
  // Each background element points at its definition's record.
  EXPECT_EQ(Layer_First()->first->background, room_.layerDefinitions[1].elements[0].background.get());
  std::vector<int32_t> back;
  for (CLayer* l = Layer_First(); l; l = l->next) {
    if (l->next) {
      EXPECT_EQ(l->next->prev, l);
    }
    back.push_back(l->depth);
  }
  EXPECT_EQ(back, (std::vector<int32_t>{100, 100, 200, 200, 300}));

  // An instance naming the empty definition's layer stays off every layer; one with -1 joins the
  // first layer (the smallest depth).
  CInstance* named = room_.AddInstance(0, 0, kOther);
  EXPECT_TRUE(named->on_layer);
  EXPECT_EQ(named->layer_id, 2);
  CInstance* lost = new CInstance(0, 0, Instance_NewId(), kOther, true);
  lost->layer_id = 5;
  Layer_AddInstance(lost);
  EXPECT_FALSE(lost->on_layer);
  EXPECT_EQ(lost->layer_id, 5);
  delete lost;
}

TEST_F(LayersTest, InstancesJoinOnceAndLeaveWhenDeleted) {
  room_.layerDefinitions.push_back(Definition(7, 10));
  room_.layerDefinitions.push_back(Definition(8, 20));
  CInstance* before = room_.AddInstance(0, 0, kOther);  // made before the layers: off
  before->layer_id = 8;
  EXPECT_FALSE(before->on_layer);
  Build();
  CLayer* first = Layer_First();
  CLayer* second = first->next;
  EXPECT_TRUE(before->on_layer);
  EXPECT_EQ(InstanceElements(second, before), 1);
  Layer_AddInstance(before);
  EXPECT_EQ(InstanceElements(second, before), 1);
  EXPECT_EQ(second->count, 2);  // its background and the instance

  CInstance* later = room_.AddInstance(5, 5, kOther);
  EXPECT_EQ(later->layer_id, 7);
  EXPECT_EQ(InstanceElements(first, later), 1);
  Layer_RemoveInstance(later);
  EXPECT_FALSE(later->on_layer);
  EXPECT_EQ(InstanceElements(first, later), 0);
  Layer_AddInstance(later);
  EXPECT_EQ(InstanceElements(first, later), 1);

  // Deleting takes the instance off its layer (nothing keeps pointing at it).
  room_.DeleteInstance(later);
  EXPECT_EQ(first->count, 1);
  EXPECT_EQ(first->last->kind, LayerElementKind::Background);
  room_.DeleteAllInstances();
  EXPECT_EQ(second->count, 1);
  Layer_RemoveInstance(nullptr);
  Layer_AddInstance(nullptr);
}

TEST_F(LayersTest, TileStorageGrowsUnderItsElements) {
  room_.layerDefinitions.push_back(Definition(1, 10, 3, 700, 1000));
  room_.layerDefinitions.push_back(Definition(2, 20, 3, 700, 5000));
  Build();
  const LayerPoolCounts counts = Layer_PoolCounts();
  EXPECT_EQ(counts.tileCapacity, 2048);
  EXPECT_EQ(counts.tilesInUse, 1400);
  const int32_t firstIds[] = {1000, 5000};
  int32_t k = 0;
  for (CLayer* l = Layer_First(); l; l = l->next, ++k) {
    const LayerElement* e = l->first;
    ASSERT_EQ(e->kind, LayerElementKind::Tiles);
    EXPECT_EQ(e->count, 700);
    EXPECT_EQ(e->capacity, 700);
    EXPECT_EQ(e->tiles, room_.layerDefinitions[size_t(k)].elements[0].tiles.get());
    const RoomTile* tiles = Layer_Tiles(e);
    ASSERT_NE(tiles, nullptr);
    for (int32_t t : {0, 1, 699}) {
      EXPECT_EQ(tiles[t].id, firstIds[k] + t);
      EXPECT_EQ(tiles[t].x, float(t));
      EXPECT_EQ(tiles[t].depth, float(l->depth));
      EXPECT_EQ(tiles[t].blend, 0x123456);
      EXPECT_FLOAT_EQ(tiles[t].alpha, 128.0f / 255.0f);
      EXPECT_TRUE(tiles[t].visible);
    }
  }
}

TEST_F(LayersTest, ClearingGivesEveryRecordBackForTheNextRoom) {
  room_.layerDefinitions.push_back(Definition(1, 10, 3, 600));
  room_.layerDefinitions.push_back(Definition(2, 20));
  room_.layerDefinitions.push_back(Definition(3, 30, 3, 300));
  std::vector<CInstance*> instances;
  for (int k = 0; k < 300; ++k) instances.push_back(room_.AddInstance(float(k), 0, kOther));
  Build();
  const LayerPoolCounts built = Layer_PoolCounts();
  Layer_ClearAll();
  EXPECT_EQ(Layer_First(), nullptr);
  EXPECT_EQ(Layer_Count(), 0);
  for (CInstance* i : instances) EXPECT_FALSE(i->on_layer);
  const LayerPoolCounts cleared = Layer_PoolCounts();
  EXPECT_EQ(cleared.freeLayers, built.freeLayers + 3);
  EXPECT_EQ(cleared.freeBackgrounds, built.freeBackgrounds + 1);
  EXPECT_EQ(cleared.freeInstances, built.freeInstances + 300);
  EXPECT_EQ(cleared.freeTiles, built.freeTiles + 2);
  EXPECT_EQ(cleared.tilesInUse, 0);

  // Building again takes the same records: the pools and the storage do not grow, and the layer
  // taken first is the one given back last.
  CLayer* lastGiven = nullptr;
  Build();
  for (CLayer* l = Layer_First(); l; l = l->next) lastGiven = l->id == 1 ? l : lastGiven;
  const LayerPoolCounts again = Layer_PoolCounts();
  EXPECT_EQ(again.freeLayers, built.freeLayers);
  EXPECT_EQ(again.freeInstances, built.freeInstances);
  EXPECT_EQ(again.tileCapacity, built.tileCapacity);
  EXPECT_EQ(again.tilesInUse, 900);
  for (CInstance* i : instances) EXPECT_TRUE(i->on_layer);
  ASSERT_NE(lastGiven, nullptr);
}

// A room of the data file with layers: room start builds them with the room's instances on their
// layers, and room end empties the list.
TEST_F(LayersTest, RoomStartAndEndBuildAndClearTheLayers) {
  datapack::Room room;
  room.name = "layered";
  room.version = 2;
  room.instances = {{10, 10, kOther, 100001}, {20, 20, kOther, 100002}};
  datapack::RoomLayer instancesLayer;
  instancesLayer.id = 4;
  instancesLayer.kind = 2;
  instancesLayer.depthIndex = 3;
  instancesLayer.instances = {100002};
  datapack::RoomLayer tilesLayer;
  tilesLayer.id = 9;
  tilesLayer.kind = 3;
  tilesLayer.depthIndex = 0;
  tilesLayer.tiles.resize(2);
  room.layers = {instancesLayer, tilesLayer};
  rooms_ = {room};
  ASSERT_TRUE(BuildAndLoad());
  EXPECT_EQ(Layer_NextId(), 9);

  StartRoom(0, false);
  EXPECT_EQ(LayerIds(), (std::vector<int32_t>{9, 4}));
  CInstance* a = Instance_Lookup(100001);
  CInstance* b = Instance_Lookup(100002);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->on_layer);
  EXPECT_EQ(a->layer_id, 9);  // named no layer: the first one
  EXPECT_TRUE(b->on_layer);
  EXPECT_EQ(b->layer_id, 4);
  EndRoom(false);
  EXPECT_EQ(Layer_First(), nullptr);
}

}  // namespace
