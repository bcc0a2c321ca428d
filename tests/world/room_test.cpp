// Rooms: the ROOM chunk written by datapack and read back, damaged chunks, the room table and
// order, run-time rooms and definitions, live instance lists, tiles and scrolling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "tests/world/game_data_fixture.h"

namespace {

// Background 2 is 640 x 375; nothing else exists.
struct Backgrounds : ResourceServices {
  bool Background_GetSize(int32_t index, int32_t* w, int32_t* h) override {
    if (index != 2) return false;
    *w = 640;
    *h = 375;
    return true;
  }
};

class RoomTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    World_RegisterServices();
    Code_Reset();
    Instance_Reset();
    MainLoop_Reset();
    ResourceServiceSlot().Set(&backgrounds_);
    header_.roomOrder = {0, 1};
    header_.lastInstanceId = 100010;
    header_.lastTileId = 10000010;
  }
  void TearDown() override {
    MainLoop_Reset();
    Room_Free();
    Instance_FreeAll();
    Instance_Reset();
    Object_Free();
    Code_Reset();
    ResourceServiceSlot().Set(nullptr);
    GameDataTest::TearDown();
  }

  bool BuildAndLoad(const std::vector<datapack::Room>& rooms, int formatVersion = 15) {
    datapack::GameDataWriter out;
    header_.formatVersion = uint8_t(formatVersion);
    datapack::WriteHeader(out, header_);
    datapack::WriteRooms(out, rooms, formatVersion);
    return Load(out.Build());
  }

  static datapack::Room Named(const char* name) {
    datapack::Room r;
    r.name = name;
    return r;
  }

  // Ids of a live list, front to back.
  static std::vector<int32_t> Ids(const RoomInstanceList& list) {
    std::vector<int32_t> ids;
    for (CInstance* i = list.first; i; i = i->next_instance) ids.push_back(i->id);
    return ids;
  }

  datapack::Header header_;
  Backgrounds backgrounds_;
};

datapack::Room FullRoom() {
  datapack::Room r;
  r.name = "rm_full";
  r.caption = "The Full Room";
  r.width = 1280;
  r.height = 750;
  r.speed = 45;
  r.persistent = true;
  r.colour = 0x112233;
  r.showColour = false;
  r.flags = 0x0005;
  r.backgrounds[0].visible = true;
  r.backgrounds[0].index = 2;
  r.backgrounds[0].stretch = true;
  r.backgrounds[1] = datapack::RoomBackground{true, true, 7, -3, 4, false, true, 2, -1, false};
  r.views[3] = datapack::RoomView{true, 10, 20, 300, 200, 1, 2, 600, 400, 8, 9, 3, 4, 5};
  r.instances = {datapack::RoomInstance{10, 20, 0, 100001, -1, 2.0f, 0.5f, 0x80102030u, 45.0f},
                 datapack::RoomInstance{-5, 7, -1, 100002, -1}};
  r.tiles = {datapack::RoomTile{1, 2, 3, 4, 5, 6, 7, 100, 10000001, 1.5f, 2.5f, 0x40ABCDEFu}};
  r.physics = true;
  r.gravityX = 2.75f;
  r.gravityY = -9.5f;
  r.pixelsToMetres = 0.25f;
  return r;
}

}  // namespace

TEST_F(RoomTest, RoomChunkRoundTripsEveryField) {
  ASSERT_TRUE(BuildAndLoad({FullRoom()})) << Console();
  ASSERT_EQ(Room_Count(), 1);
  const CRoom* r = Room_Data(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name, "rm_full");
  EXPECT_EQ(r->caption.value_or(""), "The Full Room");
  EXPECT_EQ(r->width, 1280);
  EXPECT_EQ(r->height, 750);
  EXPECT_EQ(r->speed, 45);
  EXPECT_TRUE(r->persistent);
  EXPECT_EQ(r->colour, 0x112233);
  EXPECT_FALSE(r->showColour);
  EXPECT_TRUE(r->viewsEnabled);
  EXPECT_FALSE(r->clearWithWindowColour);
  EXPECT_FALSE(r->clearDisplay);

  // A stretched 640 x 375 background in a 1280 x 750 room.
  EXPECT_FLOAT_EQ(r->backgrounds[0].xscale, 2.0f);
  EXPECT_FLOAT_EQ(r->backgrounds[0].yscale, 2.0f);
  const RoomBackground& b = r->backgrounds[1];
  EXPECT_TRUE(b.visible && b.foreground && !b.tileHorizontally && b.tileVertically);
  EXPECT_EQ(b.index, 7);
  EXPECT_EQ(b.x, -3.0f);
  EXPECT_EQ(b.y, 4.0f);
  EXPECT_EQ(b.hspeed, 2.0f);
  EXPECT_EQ(b.vspeed, -1.0f);
  EXPECT_EQ(b.xscale, 1.0f);  // background 7 does not exist: not stretched anyway
  EXPECT_EQ(b.blend, 0xFFFFFF);

  const RoomView& v = r->views[3];
  EXPECT_TRUE(v.visible);
  EXPECT_EQ(v.xview, 10.0f);
  EXPECT_EQ(v.hview, 200.0f);
  EXPECT_EQ(v.xport, 1);
  EXPECT_EQ(v.wport, 600);
  EXPECT_EQ(v.hborder, 8);
  EXPECT_EQ(v.vspeed, 4);
  EXPECT_EQ(v.object, 5);
  EXPECT_FALSE(r->views[2].visible);

  ASSERT_TRUE(r->instanceDefinitions.has_value());
  ASSERT_EQ(r->instanceDefinitions->size(), 2u);
  const RoomInstanceRecord& i = (*r->instanceDefinitions)[0];
  EXPECT_EQ(i.x, 10);
  EXPECT_EQ(i.y, 20);
  EXPECT_EQ(i.id, 100001);
  EXPECT_EQ(i.xscale, 2.0f);
  EXPECT_EQ(i.yscale, 0.5f);
  EXPECT_EQ(i.colour, 0x80102030u);
  EXPECT_EQ(i.angle, 45.0f);
  EXPECT_EQ((*r->instanceDefinitions)[1].objectIndex, -1);

  ASSERT_TRUE(r->tileDefinitions.has_value());
  ASSERT_EQ(r->tileDefinitions->size(), 1u);
  const RoomTileRecord& t = (*r->tileDefinitions)[0];
  EXPECT_EQ(t.background, 3);
  EXPECT_EQ(t.height, 7);
  EXPECT_EQ(t.depth, 100);
  EXPECT_EQ(t.id, 10000001);
  EXPECT_EQ(t.yscale, 2.5f);
  EXPECT_EQ(t.colour, 0x40ABCDEFu);

  EXPECT_TRUE(r->physicsWorld);
  EXPECT_EQ(r->physicsGravityX, 2);   // truncated
  EXPECT_EQ(r->physicsGravityY, -9);
  EXPECT_EQ(r->physicsPixelsToMetres, 0.25f);
}

TEST_F(RoomTest, FlagsWordsAndFormatVersions) {
  datapack::Room a = Named("a"), b = Named("b");
  a.flags = 0x0002;
  a.physics = true;
  b.flags = 0x0005;
  // Before format version 6 there are no physics fields.
  ASSERT_TRUE(BuildAndLoad({a, b}, 5)) << Console();
  EXPECT_FALSE(Room_Data(0)->viewsEnabled);
  EXPECT_TRUE(Room_Data(0)->clearWithWindowColour);
  EXPECT_TRUE(Room_Data(0)->clearDisplay);
  EXPECT_FALSE(Room_Data(0)->physicsWorld);
  EXPECT_TRUE(Room_Data(1)->viewsEnabled);
  EXPECT_FALSE(Room_Data(1)->clearWithWindowColour);
  EXPECT_FALSE(Room_Data(1)->clearDisplay);
  // Without instances there are no instance definitions; tiles always have a (maybe empty) list.
  EXPECT_FALSE(Room_Data(1)->instanceDefinitions.has_value());
  ASSERT_TRUE(Room_Data(1)->tileDefinitions.has_value());
  EXPECT_TRUE(Room_Data(1)->tileDefinitions->empty());
}

TEST_F(RoomTest, LayerDefinitionsFromRoomVersionTwo) {
  datapack::Room r = Named("rm_layers");
  r.version = 2;
  r.width = 1280;
  r.height = 750;
  datapack::RoomLayer back;
  back.id = 7;
  back.kind = 1;
  back.depthIndex = 0;
  back.background.index = 2;
  back.background.stretch = true;
  back.colour = 0x33445566u;
  datapack::RoomLayer instances;
  instances.id = 3;
  instances.kind = 2;
  instances.depthIndex = 4;
  instances.instances = {100004, 100005};
  datapack::RoomLayer tiles;
  tiles.id = 9;
  tiles.kind = 3;
  tiles.tiles = {datapack::RoomTile{}, datapack::RoomTile{}};
  datapack::RoomLayer emptyTiles;
  emptyTiles.id = 10;
  emptyTiles.kind = 3;
  r.layers = {back, instances, tiles, emptyTiles};
  datapack::Room old = r;
  old.name = "rm_old";
  old.version = 1;
  ASSERT_TRUE(BuildAndLoad({r, old})) << Console();

  const std::vector<RoomLayerRecord>& layers = Room_Data(0)->layerDefinitions;
  ASSERT_EQ(layers.size(), 4u);
  EXPECT_EQ(layers[0].depth, 100);
  ASSERT_EQ(layers[0].elements.size(), 1u);
  const RoomBackground& b = *layers[0].elements[0].background;
  EXPECT_EQ(b.blend, 0x445566);
  EXPECT_FLOAT_EQ(b.alpha, float(0x33 / 255.0));
  EXPECT_FLOAT_EQ(b.xscale, 2.0f);
  EXPECT_EQ(layers[1].depth, 500);
  ASSERT_EQ(layers[1].elements.size(), 2u);
  EXPECT_EQ(layers[1].elements[1].instanceId, 100005);
  ASSERT_EQ(layers[2].elements.size(), 1u);
  EXPECT_EQ(layers[2].elements[0].tiles->size(), 2u);
  EXPECT_TRUE(layers[3].elements.empty());
  EXPECT_EQ(Room_Data(0)->FindInstanceLayer(100005), 3);
  EXPECT_EQ(Room_Data(0)->FindInstanceLayer(100006), -1);
  // Room version 1 has no layer list at all.
  EXPECT_TRUE(Room_Data(1)->layerDefinitions.empty());
}

TEST_F(RoomTest, DamagedRoomChunksFailTheLoad) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>& image, size_t body);
  } cases[] = {
      {"room offset outside the data", [](std::vector<uint8_t>& image, size_t body) { PutU32(image, body + 4, 0x7FFFFFF0u); }},
      {"instance list outside the data",
       [](std::vector<uint8_t>& image, size_t body) {
         const uint32_t entry = GetU32(image, body + 4);
         PutU32(image, entry + 0x30, uint32_t(image.size()) - 2);
       }},
      {"huge background count",
       [](std::vector<uint8_t>& image, size_t body) {
         const uint32_t entry = GetU32(image, body + 4);
         PutU32(image, GetU32(image, entry + 0x28), 0x40000000u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    datapack::GameDataWriter out;
    datapack::WriteHeader(out, header_);
    datapack::Room r = Named("rm");
    r.instances = {datapack::RoomInstance{}};
    datapack::WriteRooms(out, {r});
    std::vector<uint8_t> image = out.Build();
    const size_t room = FindChunk(image, "ROOM");
    ASSERT_NE(room, std::string::npos);
    c.damage(image, room + 8);
    EXPECT_FALSE(Load(image));
    EXPECT_TRUE(Printed("Chunk ROOM is damaged")) << Console();
    Console_Reset();
    Console_Settings().silenceStdout = true;
    Console_Settings().debugOutputFile = (dir_ / "console.txt").string();
  }
}

// A layer's depth word and the physics gravity are outside input: the depth is counted in 64
// bits and a depth outside 32 bits is damage; a gravity that is no number reads 0, one beyond 32
// bits the nearest end.
TEST_F(RoomTest, LayerDepthsOutside32BitsAreDamageAndGravitiesAreKeptInRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct Case {
    int32_t depthIndex;
    float gravityX, gravityY;
    bool loads;
    int32_t depth = 0, gx = 0, gy = 0;
  } cases[] = {
      {0, 0, 10, true, 100, 0, 10},
      {-1, -2.5f, 2.5f, true, 0, -2, 2},
      {21474835, -2147483648.0f, 2147483520.0f, true, 2147483600, INT32_MIN, 2147483520},
      {-21474837, 0, 0, true, -2147483600, 0, 0},
      {21474836, 0, 0, false},     // (index + 1) * 100 passes 2^31 - 1
      {INT32_MAX, 0, 0, false},
      {INT32_MIN, 0, 0, false},
      {0, nan, inf, true, 100, 0, INT32_MAX},
      {0, -inf, 1.7e38f, true, 100, INT32_MIN, INT32_MAX},
      {0, -1.7e38f, 2147483648.0f, true, 100, INT32_MIN, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.depthIndex << " " << c.gravityX << " " << c.gravityY);
    datapack::Room r = Named("rm_hostile");
    r.version = 2;
    r.gravityX = c.gravityX;
    r.gravityY = c.gravityY;
    datapack::RoomLayer layer;
    layer.id = 1;
    layer.kind = 3;
    layer.depthIndex = c.depthIndex;
    r.layers = {layer};
    EXPECT_EQ(BuildAndLoad({r}), c.loads) << Console();
    if (c.loads) {
      ASSERT_EQ(Room_Data(0)->layerDefinitions.size(), 1u);
      EXPECT_EQ(Room_Data(0)->layerDefinitions[0].depth, c.depth);
      EXPECT_EQ(Room_Data(0)->physicsGravityX, c.gx);
      EXPECT_EQ(Room_Data(0)->physicsGravityY, c.gy);
    } else {
      EXPECT_TRUE(Printed("Chunk ROOM is damaged: room rm_hostile has a layer depth outside 32 bits")) << Console();
    }
    Console_Reset();
    Console_Settings().silenceStdout = true;
    Console_Settings().debugOutputFile = (dir_ / "console.txt").string();
  }
}

TEST_F(RoomTest, MoreThanEightBackgroundsIsDamage) {
  datapack::Room r = Named("rm_many");
  r.backgrounds.resize(9);
  EXPECT_FALSE(BuildAndLoad({r}));
  EXPECT_TRUE(Printed("more than 8 backgrounds")) << Console();
}

TEST_F(RoomTest, TableLookupsOrderAndRunTimeRooms) {
  datapack::Room absent;
  absent.present = false;
  header_.roomOrder = {3, 0, 5};
  ASSERT_TRUE(BuildAndLoad({Named("rm_a"), absent, Named("rm_c")})) << Console();
  EXPECT_FALSE(Room_Exists(1));
  EXPECT_EQ(Room_Data(1), nullptr);
  EXPECT_STREQ(Room_GetName(1), "<undefined>");
  EXPECT_STREQ(Room_GetName(-1), "<undefined>");
  EXPECT_STREQ(Room_GetName(2), "rm_c");
  EXPECT_EQ(Room_Find("rm_c"), 2);
  EXPECT_EQ(Room_Find("RM_C"), -1);

  EXPECT_EQ(Room_First(), 3);
  EXPECT_EQ(Room_Last(), 5);
  EXPECT_EQ(Room_Previous(0), 3);
  EXPECT_EQ(Room_Next(0), 5);
  EXPECT_EQ(Room_Previous(3), -1);
  EXPECT_EQ(Room_Next(5), -1);
  EXPECT_EQ(Room_Previous(7), -1);

  EXPECT_EQ(Room_Add(), 3);
  EXPECT_EQ(Room_Add(), 4);
  EXPECT_STREQ(Room_GetName(4), "__newroom4");
  EXPECT_EQ(Room_Duplicate(1), -1);
  EXPECT_FALSE(Room_Assign(0, 1));
}

TEST_F(RoomTest, AddedInstanceDataStartsWithTheRoom) {
  ASSERT_TRUE(BuildAndLoad({Named("rm_empty")})) << Console();
  CRoom* resource = Room_Data(0);
  EXPECT_FALSE(resource->instanceDefinitions.has_value());
  const int32_t id = resource->AddInstanceData(10.9, 20.2, 0);
  EXPECT_EQ(id, 100011);  // the header's last id + 1
  const int32_t tile = resource->AddTileData(1, 0, 0, 16, 16, 5, 6, 100, 1, 1, 0xFFFFFFFFu);
  EXPECT_EQ(tile, 10000011);

  CRoom live;
  live.Assign(resource, true);
  ASSERT_EQ(live.active.count, 1);
  CInstance* instance = live.active.first;
  EXPECT_EQ(instance->id, id);
  EXPECT_EQ(instance->x, 10.0f);
  EXPECT_EQ(instance->y, 20.0f);
  EXPECT_EQ(instance->creation_code, nullptr);
  EXPECT_EQ(Instance_Lookup(id), instance);
  EXPECT_EQ(live.creationList, std::vector<int32_t>{id});
  ASSERT_EQ(live.TileCount(), 1);
  EXPECT_EQ(live.Tile(0).id, tile);
  live.Clear();
  EXPECT_EQ(Instance_Lookup(id), nullptr);
}

TEST_F(RoomTest, DuplicateOwnsItsDefinitions) {
  datapack::Room r = FullRoom();
  ASSERT_TRUE(BuildAndLoad({r})) << Console();
  const int32_t copy = Room_Duplicate(0);
  ASSERT_EQ(copy, 1);
  Room_Data(0)->AddInstanceData(1, 2, 0);
  // The source's later change does not reach the duplicate, and the duplicate outlives it.
  EXPECT_EQ(Room_Data(copy)->instanceDefinitions->size(), 2u);
  EXPECT_EQ(Room_Data(copy)->width, 1280);
  EXPECT_EQ(Room_Data(copy)->caption.value_or(""), "The Full Room");
  EXPECT_TRUE(Room_Assign(0, copy));
  EXPECT_EQ(Room_Data(0)->instanceDefinitions, std::nullopt);
  EXPECT_EQ(Room_Data(copy)->tileDefinitions->size(), 1u);
}

TEST_F(RoomTest, ActiveListKeepsDepthOrderAndMovesBetweenLists) {
  CRoom room;
  Room_SetCurrent(&room);
  auto make = [&](float depth) {
    auto* i = new CInstance(0, 0, Instance_NewId(), -1, false);
    i->depth = depth;
    RoomInstanceList_InsertByDepth(&room.active, i);
    Instance_AddToIdTable(i);
    return i;
  };
  // b (-10) goes first, then a (0), then c (0, the newest of equal depth last).
  CInstance* a = make(0);
  CInstance* b = make(-10);
  CInstance* c = room.AddInstance(0, 0, -1);
  EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{b->id, a->id, c->id}));

  // Deactivating and reactivating within one batch leaves the instance where it was.
  a->deactivated = true;
  a->deactivated = false;
  room.ApplyActivation();
  EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{b->id, a->id, c->id}));

  a->deactivated = true;
  room.ApplyActivation();
  EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{b->id, c->id}));
  EXPECT_EQ(Ids(room.deactivated), std::vector<int32_t>{a->id});
  EXPECT_EQ(Instance_Lookup(a->id), a);  // still reached by its id

  // Marked instances stay until the removal pass, which also drops them from the depth list.
  c->SetMarked(true);
  PendingDepthChanges.AddUnique(c);
  EXPECT_EQ(room.active.count, 2);
  const int32_t cId = c->id;
  room.RemoveMarked();
  EXPECT_EQ(Ids(room.active), std::vector<int32_t>{b->id});
  EXPECT_EQ(Instance_Lookup(cId), nullptr);
  EXPECT_EQ(PendingDepthChanges.Count(), 0);

  a->deactivated = false;
  room.ApplyActivation();
  EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{b->id, a->id}));
  EXPECT_EQ(room.deactivated.count, 0);
  Room_SetCurrent(nullptr);
}

// The removal pass skips its walk while nothing is marked; a mark made on a deactivated instance
// still counts once the instance is active again.
TEST_F(RoomTest, RemovalFollowsTheMarkCount) {
  CRoom room;
  Room_SetCurrent(&room);
  CInstance* a = room.AddInstance(0, 0, -1);
  CInstance* b = room.AddInstance(0, 0, -1);
  const int32_t before = Instance_MarkedCount();
  a->SetMarked(true);
  a->SetMarked(true);  // counted once
  EXPECT_EQ(Instance_MarkedCount(), before + 1);
  a->SetMarked(false);
  EXPECT_EQ(Instance_MarkedCount(), before);
  room.RemoveMarked();
  EXPECT_EQ(Ids(room.active), (std::vector<int32_t>{a->id, b->id}));

  b->deactivated = true;
  room.ApplyActivation();
  b->SetMarked(true);
  room.RemoveMarked();  // b sits in the deactivated list: kept
  EXPECT_EQ(Ids(room.deactivated), std::vector<int32_t>{b->id});
  b->deactivated = false;
  room.ApplyActivation();
  const int32_t bId = b->id;
  room.RemoveMarked();
  EXPECT_EQ(Ids(room.active), std::vector<int32_t>{a->id});
  EXPECT_EQ(Instance_Lookup(bId), nullptr);
  EXPECT_EQ(Instance_MarkedCount(), before);
  Room_SetCurrent(nullptr);
}

// The array walk visits what a walk of the links (reading the next one before each visit) visits
// when the visits insert instances: those inserted after the next one are visited, those inserted
// before it are not.
TEST_F(RoomTest, ListWalkFollowsTheLinksWhenTheListChanges) {
  CRoom room;
  std::vector<std::unique_ptr<CInstance>> owned;
  auto make = [&](float depth) {
    owned.push_back(std::make_unique<CInstance>(0, 0, int32_t(owned.size()), -1, false));
    owned.back()->depth = depth;
    RoomInstanceList_InsertByDepth(&room.active, owned.back().get());
    return owned.back().get();
  };
  CInstance* a = make(0);
  CInstance* b = make(10);
  CInstance* c = make(20);
  CInstance* later = nullptr;
  CInstance* earlier = nullptr;
  std::vector<CInstance*> visited;
  RoomInstanceList_ForEach(&room.active, [&](CInstance* i) {
    visited.push_back(i);
    if (i == a && !later) {
      later = make(15);
      earlier = make(-5);
    }
  });
  EXPECT_EQ(visited, (std::vector<CInstance*>{a, b, later, c}));
  // The view catches up with the links.
  EXPECT_EQ(RoomInstanceList_View(&room.active), (std::vector<CInstance*>{earlier, a, b, later, c}));
  RoomInstanceList_Remove(&room.active, b);
  EXPECT_EQ(RoomInstanceList_View(&room.active), (std::vector<CInstance*>{earlier, a, later, c}));
  while (room.active.first) RoomInstanceList_Remove(&room.active, room.active.first);
}

// Walk 0 is the list's own walk, walk 1 a walk of the links that reads the next one before each
// visit, walk 2 the list's own walk with visits that say whether they changed the list (true only
// for the visit that set changed); the list is emptied after it.
constexpr int kWalks = 3;
template <class Visit>
void WalkAndEmpty(CRoom& room, int walk, Visit& visit, const bool& changed) {
  if (walk == 0) {
    RoomInstanceList_ForEach(&room.active, visit);
  } else if (walk == 2) {
    RoomInstanceList_ForEach(&room.active, [&](CInstance* i) {
      const bool before = changed;
      visit(i);
      return changed != before;
    });
  } else {
    for (CInstance *i = room.active.first, *next = nullptr; i; i = next) {
      next = i->next_instance;
      visit(i);
    }
  }
  while (room.active.first) RoomInstanceList_Remove(&room.active, room.active.first);
}

// Lists longer than the walk's lookahead, changed while each place is visited (in the part of the
// walk that asks the memory ahead, at its edge and in the last few): every change the visits can
// make to every instance, each walk against a walk of the links on a list built the same.
TEST_F(RoomTest, ListWalkOverLongListsVisitsWhatTheLinksDo) {
  enum class Op { kTakeOut, kMoveFirst, kMoveLast, kAddAfter };
  const Op ops[] = {Op::kTakeOut, Op::kMoveFirst, Op::kMoveLast, Op::kAddAfter};
  for (int n : {1, 2, int(kListWalkLookahead), int(kListWalkLookahead) + 1, int(kListWalkLookahead) + 2, 20}) {
    for (int visited = 0; visited < n; ++visited) {
      for (int changed = 0; changed < n; ++changed) {
        for (Op op : ops) {
          SCOPED_TRACE(testing::Message() << n << " instances, visiting " << visited << ", changing " << changed
                                          << ", change " << int(op));
          std::vector<int32_t> seen[kWalks];
          for (int walk = 0; walk < kWalks; ++walk) {
            CRoom room;
            std::vector<std::unique_ptr<CInstance>> owned;
            auto make = [&](float depth) {
              owned.push_back(std::make_unique<CInstance>(0, 0, int32_t(owned.size()), -1, false));
              owned.back()->depth = depth;
              RoomInstanceList_InsertByDepth(&room.active, owned.back().get());
            };
            for (int k = 0; k < n; ++k) make(float(k * 10));
            bool done = false;
            auto visit = [&](CInstance* i) {
              seen[walk].push_back(i->id);
              if (done || i->id != visited) return;
              done = true;
              CInstance* target = owned[size_t(changed)].get();
              if (op == Op::kAddAfter) return make(float(changed * 10) + 5);
              RoomInstanceList_Remove(&room.active, target);
              if (op == Op::kTakeOut) return;
              target->depth = op == Op::kMoveFirst ? -10.0f : 1000.0f;
              RoomInstanceList_InsertByDepth(&room.active, target);
            };
            WalkAndEmpty(room, walk, visit, done);
          }
          ASSERT_EQ(seen[0], seen[1]);
          ASSERT_EQ(seen[2], seen[1]);
        }
      }
    }
  }
}

// The same when the visits take instances out of the list or move them: each walk visits what a
// walk of the links that reads the next one before each visit visits on a list built the same.
TEST_F(RoomTest, ListWalkFollowsTheLinksWhenVisitsRemoveOrMoveInstances) {
  struct Change {
    const char* name;
    int visited;  // the change is made while this one (by its place in the list) is visited
    int changed;  // and is made to this one
    float depth;  // moved to this depth; NaN: taken out
  };
  const float kOut = std::nanf("");
  const Change changes[] = {
      {"the next one taken out", 0, 1, kOut},  {"a later one taken out", 0, 2, kOut},
      {"the visited one taken out", 1, 1, kOut}, {"the last one taken out", 1, 3, kOut},
      {"an earlier one moved after", 1, 0, 25},  {"the visited one moved after", 1, 1, 25},
      {"the next one moved first", 1, 2, -5},    {"the last one moved before", 0, 3, 5},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> seen[kWalks];
    for (int walk = 0; walk < kWalks; ++walk) {
      CRoom room;
      std::vector<std::unique_ptr<CInstance>> owned;
      for (int k = 0; k < 4; ++k) {
        owned.push_back(std::make_unique<CInstance>(0, 0, k, -1, false));
        owned.back()->depth = float(k * 10);
        RoomInstanceList_InsertByDepth(&room.active, owned.back().get());
      }
      bool done = false;
      auto visit = [&](CInstance* i) {
        seen[walk].push_back(i->id);
        if (done || i != owned[size_t(c.visited)].get()) return;
        done = true;
        CInstance* changed = owned[size_t(c.changed)].get();
        RoomInstanceList_Remove(&room.active, changed);
        if (std::isnan(c.depth)) return;
        changed->depth = c.depth;
        RoomInstanceList_InsertByDepth(&room.active, changed);
      };
      WalkAndEmpty(room, walk, visit, done);
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[2], seen[1]);
  }
}

// The tiles end in the order a stable sort by falling depth gives, whether they were sorted
// already (the usual frame) or not, with equal depths and NaN depths among them.
TEST_F(RoomTest, SortedTilesEndAsAStableSortLeavesThem) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::vector<float>> cases = {
      {}, {5}, {300, 200, 200, 100, -5}, {100, 100, 100}, {100, 200}, {1, 2, 3, 4},
      {200, 100, 300, 100, 200}, {300, nan, 100}, {nan, 5, 7}, {9, 8, nan}, {1, nan, 5},
  };
  std::vector<std::vector<float>> all = cases;
  uint32_t seed = 12345;
  for (int n = 0; n < 40; ++n) {  // random layers, some of them sorted
    std::vector<float> depths(size_t(1 + n % 17));
    for (float& d : depths) d = float((seed = seed * 1103515245u + 12345u) >> 28) * 50 - 200;
    if (n % 3 == 0) std::sort(depths.begin(), depths.end(), std::greater<float>());
    all.push_back(depths);
  }
  for (const std::vector<float>& depths : all) {
    CRoom room;
    for (float d : depths) {
      RoomTile t;
      t.depth = d;
      room.AddTile(t);
    }
    std::vector<RoomTile> want(depths.size());
    for (size_t i = 0; i < depths.size(); ++i) want[i] = room.Tile(int32_t(i));
    std::stable_sort(want.begin(), want.end(), [](const RoomTile& a, const RoomTile& b) { return a.depth > b.depth; });
    const uint64_t version = room.TileArrayVersion();
    room.SortTiles();
    EXPECT_GT(room.TileArrayVersion(), version);
    ASSERT_EQ(room.TileCount(), int32_t(want.size()));
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(room.Tile(int32_t(i)).id, want[i].id) << i << " of " << want.size();
  }
}

TEST_F(RoomTest, TileOperations) {
  Room_SetLastTileId(500);
  CRoom room;
  auto tile = [](float x, float y, float depth, int32_t w = 32, float xscale = 1) {
    RoomTile t;
    t.x = x;
    t.y = y;
    t.depth = depth;
    t.width = w;
    t.height = 32;
    t.xscale = xscale;
    return t;
  };
  EXPECT_EQ(room.AddTile(tile(0, 0, 100)), 0);
  EXPECT_EQ(room.Tile(0).id, 501);
  EXPECT_EQ(room.FindTileIndex(501), 0);
  room.AddTile(tile(0, 0, 200));
  room.AddTile(tile(5, 0, 100));
  room.SortTiles();
  EXPECT_EQ(room.Tile(0).depth, 200);
  EXPECT_EQ(room.Tile(1).id, 501);  // equal depths keep their order
  EXPECT_EQ(room.Tile(2).id, 503);
  EXPECT_EQ(room.FindTileIndex(503), 2);
  EXPECT_EQ(room.FindTileIndex(999), -1);

  // x = 10, width 32, x scale 2: contains 73, not 74; the nearer centre wins, a tie the earlier.
  CRoom layer;
  layer.AddTile(tile(10, 10, 5, 32, 2));
  EXPECT_EQ(layer.FindTileLayerAt(5, 73, 20), 0);
  EXPECT_EQ(layer.FindTileLayerAt(5, 74, 20), -1);
  EXPECT_EQ(layer.FindTileLayerAt(6, 20, 20), -1);
  layer.AddTile(tile(30, 10, 5));
  EXPECT_EQ(layer.FindTileLayerAt(5, 47, 26), 1);
  layer.AddTile(tile(10, 10, 5, 32, 2));
  EXPECT_EQ(layer.FindTileLayerAt(5, 20, 20), 0);

  layer.ShiftTileLayer(5, 1, -1);
  EXPECT_EQ(layer.Tile(1).x, 31.0f);
  layer.HideTileLayer(5);
  EXPECT_FALSE(layer.Tile(2).visible);
  layer.SetTileLayerDepth(5, 7);
  layer.DeleteTileLayerAt(7, 70, 20);  // both wide tiles contain it, the narrow one does not
  ASSERT_EQ(layer.TileCount(), 1);
  EXPECT_EQ(layer.Tile(0).x, 31.0f);
  layer.DeleteTileAt(5);  // ignored
  layer.DeleteTileAt(0);
  EXPECT_EQ(layer.TileCount(), 0);
  layer.AddTile(tile(0, 0, 1));
  EXPECT_EQ(layer.TileCount(), 1);
  layer.DeleteTileLayer(1);
  EXPECT_EQ(layer.TileCount(), 0);
}

TEST_F(RoomTest, DeletionsMoveTheWalksUnderWayBackPastTheTilesTheyTake) {
  // Eight tiles at depths 0..7 (ids 1..8 in order). Each case: where the walk stands, what is
  // deleted, and the id of the tile it visits next (0: none is left).
  struct Case {
    int32_t at;
    std::function<void(CRoom&)> del;
    int32_t nextId;
  } cases[] = {
      {3, [](CRoom& r) { r.DeleteTileAt(1); }, 4},     // before the walk
      {3, [](CRoom& r) { r.DeleteTileAt(3); }, 5},     // the tile it would visit next
      {3, [](CRoom& r) { r.DeleteTileAt(6); }, 4},     // after it
      {3, [](CRoom& r) { r.DeleteTileLayer(0); }, 4},  // a layer before it
      {3, [](CRoom& r) { r.DeleteTileLayer(3); }, 5},
      {8, [](CRoom& r) { r.DeleteTileLayer(7); }, 0},  // past the end stays past the end
      {5, [](CRoom& r) { r.DeleteTileLayerAt(2, 1, 1); }, 6},
      {5,
       [](CRoom& r) {
         for (float d = 0; d < 8; ++d) r.DeleteTileLayer(d);
       },
       0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n++);
    Room_SetLastTileId(0);
    CRoom room;
    for (int i = 0; i < 8; ++i) {
      RoomTile t;
      t.depth = float(i), t.width = t.height = 4;
      room.AddTile(t);
    }
    RoomTileWalk outer, inner;
    outer.next = c.at;
    inner.next = 0;
    room.BeginTileWalk(&outer);
    room.BeginTileWalk(&inner);  // a walk nested in another (a frame drawn from a Draw event)
    c.del(room);
    room.EndTileWalk(&inner);
    const int32_t next = outer.next < room.TileCount() ? room.Tile(outer.next).id : 0;
    EXPECT_EQ(next, c.nextId);
    EXPECT_EQ(inner.next, 0);
    room.EndTileWalk(&outer);
    // A walk that has ended is not moved any more.
    const int32_t ended = outer.next;
    room.DeleteTileAt(0);
    EXPECT_EQ(outer.next, ended);
  }
}

TEST_F(RoomTest, BackgroundsScrollWithoutBound) {
  CRoom room;
  room.backgrounds[4].hspeed = 1.5f;
  room.backgrounds[4].vspeed = -2;
  for (int i = 0; i < 1000; ++i) room.Scroll();
  EXPECT_EQ(room.backgrounds[4].x, 1500.0f);
  EXPECT_EQ(room.backgrounds[4].y, -2000.0f);
  EXPECT_EQ(room.backgrounds[0].x, 0.0f);
}

TEST_F(RoomTest, InsertByDepthMatchesTheWalkFromTheFirst) {
  // The reference: before the first element whose depth is greater, else at the end.
  const float depths[] = {0, 5, -5, 5, std::nanf(""), 2, -5, 0, 100, std::nanf(""), -100, 2, 5};
  RoomInstanceList list;
  std::vector<CInstance*> reference;
  std::vector<std::unique_ptr<CInstance>> owned;
  for (int round = 0; round < 20; ++round) {
    for (float d : depths) {
      owned.push_back(std::make_unique<CInstance>(0, 0, int32_t(owned.size()), -1, false));
      CInstance* i = owned.back().get();
      i->depth = d + float(round % 3);
      auto at = std::find_if(reference.begin(), reference.end(), [&](CInstance* r) { return r->sort_depth > i->depth; });
      RoomInstanceList_InsertByDepth(&list, i);
      reference.insert(at, i);
    }
  }
  std::vector<CInstance*> order;
  for (CInstance* i = list.first; i; i = i->next_instance) order.push_back(i);
  EXPECT_EQ(order, reference);
  EXPECT_EQ(list.count, int32_t(reference.size()));
}
