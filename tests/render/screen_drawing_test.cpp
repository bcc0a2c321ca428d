// The frame's drawing over a recording device: the depth merge and its tie rules, how instances
// are drawn, view following, the port scale, the application surface's upkeep and window copy,
// and fitting the drawing size to a room.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/core/runtime_error.h"
#include "engine/render/display.h"
#include "engine/render/gui.h"
#include "engine/render/screen_drawing.h"
#include "engine/render/surfaces.h"
#include "engine/world/instance.h"
#include "engine/world/room.h"
#include "tests/render/fake_drawing_services.h"

namespace {

using Log = std::vector<std::string>;

class ScreenDrawingTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    GR_Surface_Reset();
    GR_GUI_Reset();
    GR_Display_Reset();
    GR_ScreenDrawing_Reset();
    Instance_Reset();
    Instance_SetLastId(100000);
    GR_DeviceState().backBufferWidth = 64;
    GR_DeviceState().backBufferHeight = 48;
    GR_DeviceState().keepAspect = false;
    GR_DeviceState().sceneDepth = 1;
    ResourceServiceSlot().Set(&resources_);
    ParticleServiceSlot().Set(&particles_);
    particles_.log = &resources_.log;
    room_ = std::make_unique<CRoom>();
    room_->width = 64, room_->height = 48;
    Room_SetCurrent(room_.get());
    ShowErrorDialogs = false;
    RuntimeError_Reset();
  }
  void TearDown() override {
    Room_SetCurrent(nullptr);
    room_.reset();
    Instance_Reset();
    ResourceServiceSlot().Set(nullptr);
    ParticleServiceSlot().Set(nullptr);
    GR_Surface_Reset();
    GR_GUI_Reset();
    GR_Display_Reset();
    GR_ScreenDrawing_Reset();
    GR_DeviceState().sceneDepth = 0;
    RuntimeError_Reset();
    ShowErrorDialogs = true;
    RecordingDeviceTest::TearDown();
  }

  // A visible instance without an object, at a depth, showing a sprite.
  CInstance* Add(float x, float y, float depth, int32_t sprite) {
    CInstance* instance = room_->AddInstance(x, y, -1);
    RoomInstanceList_Remove(&room_->active, instance);
    instance->depth = depth;
    RoomInstanceList_InsertByDepth(&room_->active, instance);
    instance->visible = true;
    instance->sprite_index = sprite;
    return instance;
  }
  void AddTile(float depth, int32_t background, float x = 0, float y = 0) {
    RoomTile tile;
    tile.depth = depth, tile.background = background, tile.x = x, tile.y = y;
    tile.width = tile.height = 8;
    room_->AddTile(tile);
  }
  Log Merge() {
    resources_.log.clear();
    GR_DrawView(ViewBounds{0, 0, 64, 48});
    return resources_.log;
  }

  FakeResources resources_;
  FakeParticles particles_;
  std::unique_ptr<CRoom> room_;
};

TEST_F(ScreenDrawingTest, TheMergeDrawsByDepthWithItsTieRules) {
  for (int32_t sprite : {0, 1, 2}) resources_.sprites[sprite] = FakeImage{};
  resources_.backgrounds[5] = FakeImage{};
  resources_.backgrounds[6] = FakeImage{};
  room_->backgrounds[0].visible = true, room_->backgrounds[0].index = 5;
  room_->backgrounds[1].visible = true, room_->backgrounds[1].index = 6, room_->backgrounds[1].foreground = true;
  room_->backgrounds[2].visible = true, room_->backgrounds[2].index = 99;  // no such background
  Add(0, 0, 10, 0);
  Add(0, 0, 20, 1);
  Add(0, 0, -5, 2);
  AddTile(10, 5);
  AddTile(30, 6);
  AddTile(-5, 5);
  particles_.systems = {{10, 0, 0, 1, 1, 0}, {-5, 0, 0, 1, 1, 0}};
  room_->SortTiles();
  EXPECT_EQ(Merge(), (Log{"background 5 area 0,0,64,48", "tile 6 at 0,0", "sprite 1 frame 0 simple",
                          "sprite 0 frame 0 simple", "particles 10", "tile 5 at 0,0", "sprite 2 frame 0 simple",
                          "particles -5", "tile 5 at 0,0", "background 6 area 0,0,64,48"}));

  // Without tiles: instances and particle systems merge, equal depths instance first.
  room_->DeleteTileAt(0), room_->DeleteTileAt(0), room_->DeleteTileAt(0);
  EXPECT_EQ(Merge(), (Log{"background 5 area 0,0,64,48", "sprite 1 frame 0 simple", "sprite 0 frame 0 simple",
                          "particles 10", "sprite 2 frame 0 simple", "particles -5", "background 6 area 0,0,64,48"}));
  // A particle system below every instance, and no instances at all.
  particles_.systems = {{-50, 0, 0, 1, 1, 0}};
  EXPECT_EQ(Merge()[4], "particles -50");
  room_->DeleteAllInstances();
  EXPECT_EQ(Merge(), (Log{"background 5 area 0,0,64,48", "particles -50", "background 6 area 0,0,64,48"}));
}

// The merge as it is written out step by step, over copies of the lists taken before it runs:
// the draw list from the highest depth, the sorted tiles and the particle depths. A tile deleted
// or hidden while the merge runs (by an instance drawn before) is passed over when its turn comes,
// and one outside the view takes its turn without drawing.
struct ReferenceInstance {
  float depth;
  int32_t sprite;
  bool drawn;                 // visible, neither marked nor deactivated
  std::vector<int32_t> kill;  // tile ids its drawing deletes
  float killLayer;            // a tile depth its drawing deletes, or NaN
  std::vector<int32_t> hide;  // tile ids its drawing hides
};
struct ReferenceTile {
  int32_t id;
  float depth, x, y;
  bool visible;
};
Log ReferenceMerge(const std::vector<ReferenceInstance>& instances, const std::vector<ReferenceTile>& tiles,
                   std::vector<float> particles) {
  Log log;
  std::vector<bool> deleted(tiles.size());
  size_t i = 0, t = 0, p = 0;
  std::sort(particles.begin(), particles.end(), std::greater<float>());
  for (;;) {
    while (i < instances.size() && !instances[i].drawn) ++i;
    while (t < tiles.size() && (deleted[t] || !tiles[t].visible)) ++t;
    const bool instanceLeft = i < instances.size(), tileLeft = t < tiles.size(), particlesLeft = p < particles.size();
    if (!instanceLeft && !tileLeft && !particlesLeft) return log;
    if (particlesLeft && (!instanceLeft || particles[p] > instances[i].depth) &&
        (!tileLeft || particles[p] >= tiles[t].depth)) {
      log.push_back("particles " + std::to_string(int(particles[p++])));
    } else if (instanceLeft && (!tileLeft || tiles[t].depth <= instances[i].depth)) {
      const ReferenceInstance& in = instances[i++];
      log.push_back("sprite " + std::to_string(in.sprite) + " frame 0 simple");
      for (size_t k = 0; k < tiles.size(); ++k)
        if (std::find(in.kill.begin(), in.kill.end(), tiles[k].id) != in.kill.end() ||
            std::find(in.hide.begin(), in.hide.end(), tiles[k].id) != in.hide.end() || tiles[k].depth == in.killLayer)
          deleted[k] = true;
    } else {
      const ReferenceTile& tile = tiles[t++];
      if (tile.x < 64) log.push_back("tile 5 at " + std::to_string(int(tile.x)) + "," + std::to_string(int(tile.y)));
    }
  }
}

TEST_F(ScreenDrawingTest, TheMergeDrawsWhatTheStepByStepMergeDrawsEvenWhenDrawsDeleteTiles) {
  resources_.backgrounds[5] = FakeImage{};
  std::mt19937 random(38);
  const auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  for (int scene = 0; scene < 60; ++scene) {
    SCOPED_TRACE("scene " + std::to_string(scene));
    room_->DeleteAllInstances();
    while (room_->TileCount() > 0) room_->DeleteTileAt(0);
    Instance_Reset();
    Instance_SetLastId(100000);
    // Few depths, so that ties between instances, tiles and particle systems are common, and now
    // and then an instance at a NaN depth, which compares with nothing.
    const int instances = pick(12), tiles = pick(12);
    std::vector<CInstance*> made;
    for (int k = 0; k < instances; ++k) {
      CInstance* instance = Add(0, 0, pick(10) == 0 ? std::nanf("") : float(pick(5)), k);
      switch (pick(6)) {
        case 0: instance->visible = false; break;
        case 1: instance->SetMarked(true); break;
        case 2: instance->deactivated = true; break;
        default: break;
      }
      made.push_back(instance);
    }
    for (int k = 0; k < tiles; ++k) {
      // Some right of the 64-pixel view.
      AddTile(float(pick(5)), 5, float(pick(4) == 0 ? 100 + k : k), float(scene % 7));
      room_->Tile(room_->TileCount() - 1).visible = pick(5) != 0;
    }
    room_->SortTiles();
    particles_.systems.clear();
    std::vector<float> particleDepths;
    for (int d = 0; d < 5; ++d)
      if (pick(4) == 0) particles_.systems.push_back({float(d) + (pick(2) ? 0.5f : 0.0f), 0, 0, 1, 1, 0});
    for (const auto& system : particles_.systems) particleDepths.push_back(system.depth);

    // What each instance's drawing deletes: some tiles by id (any of them, drawn or not), or a layer.
    std::vector<ReferenceInstance> expected;
    std::map<int32_t, ReferenceInstance> bySprite;
    for (CInstance* at = room_->active.last; at; at = at->prev_instance) {
      ReferenceInstance in{at->depth, at->sprite_index, !at->Marked() && !at->deactivated && at->visible, {},
                           std::nanf(""), {}};
      if (tiles > 0 && pick(3) == 0)
        for (int n = pick(3) + 1; n > 0; --n) in.kill.push_back(room_->Tile(pick(tiles)).id);
      if (pick(5) == 0) in.killLayer = float(pick(5));
      if (tiles > 0 && pick(3) == 0)
        for (int n = pick(3) + 1; n > 0; --n) in.hide.push_back(room_->Tile(pick(tiles)).id);
      expected.push_back(in);
      bySprite[in.sprite] = in;
    }
    std::vector<ReferenceTile> tileCopies;
    for (int32_t k = 0; k < room_->TileCount(); ++k) {
      const RoomTile& t = room_->Tile(k);
      tileCopies.push_back({t.id, t.depth, t.x, t.y, t.visible});
    }
    resources_.afterSimpleDraw = [&](int32_t sprite) {
      const ReferenceInstance& in = bySprite[sprite];
      for (int32_t id : in.kill) room_->DeleteTileAt(room_->FindTileIndex(id));
      if (!std::isnan(in.killLayer)) room_->DeleteTileLayer(in.killLayer);
      for (int32_t id : in.hide)
        if (const int32_t index = room_->FindTileIndex(id); index >= 0) room_->Tile(index).visible = false;
    };
    resources_.log.clear();
    GR_DrawByDepth(ViewBounds{0, 0, 64, 48});
    resources_.afterSimpleDraw = nullptr;
    EXPECT_EQ(resources_.log, ReferenceMerge(expected, tileCopies, particleDepths));
  }
}

// Draws that change the draw list (an instance made, taken out, moved or hidden while another is
// drawn): the merge then draws what a walk of the links from the last instance, reading the one
// before each instance ahead of drawing it, draws.
TEST_F(ScreenDrawingTest, TheMergeFollowsTheLinksOnceADrawChangesTheList) {
  for (int32_t sprite = 0; sprite < 20; ++sprite) resources_.sprites[sprite] = FakeImage{};
  struct Change {
    const char* name;
    int32_t drawing;  // the change is made while the instance of this sprite is drawn
    int32_t changed;  // to the instance of this sprite (-1: a new one, of sprite 10)
    float depth;      // moved or made at this depth; NaN: taken out; infinity: hidden
  };
  const float kOut = std::nanf(""), kHidden = std::numeric_limits<float>::infinity();
  const Change changes[] = {
      {"one made deeper", 3, -1, 5},
      {"one made higher", 3, -1, 45},
      {"one made at the same depth", 3, -1, 20},
      {"the next taken out", 3, 2, kOut},
      {"a later one taken out", 3, 0, kOut},
      {"the drawn one taken out", 3, 3, kOut},
      {"the drawn one moved deeper", 3, 3, 1},
      {"the next moved higher", 3, 2, 50},
      {"a later one moved next", 4, 0, 35},
      {"the next hidden", 3, 2, kHidden},
      {"the first one taken out", 5, 5, kOut},
      {"the last one moved first", 0, 0, 99},
  };
  // Each form of the merge, with a particle system between the instances (at 25) and without,
  // against the walk of the links; the draw that changes the list also reads the list's array
  // again or not (reading it again rebuilds the array the merge walked).
  enum Form { kByDepth, kInstances, kInstancesAndParticles, kLinks, kFormCount };
  for (const Change& c : changes)
    for (const bool readAgain : {false, true})
      for (const bool particles : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (readAgain ? ", array read again" : "") +
                     (particles ? ", particles" : ""));
        Log drawn[kFormCount];
        for (int form = 0; form < kFormCount; ++form) {
          if (form == kInstances && particles) continue;
          if (form == kInstancesAndParticles && !particles) continue;
          room_->DeleteAllInstances();
          while (room_->TileCount() > 0) room_->DeleteTileAt(0);
          particles_.systems.clear();
          if (particles) particles_.systems.push_back({25, 0, 0, 1, 1, 0});
          std::map<int32_t, CInstance*> bySprite;
          for (int32_t sprite = 0; sprite < 6; ++sprite) bySprite[sprite] = Add(0, 0, float(sprite * 10), sprite);
          bool done = false;
          std::vector<CInstance*> takenOut;  // out of the list, freed after the walk
          const auto change = [&] {
            if (c.changed < 0) {
              Add(0, 0, c.depth, 10);
              return;
            }
            CInstance* changed = bySprite[c.changed];
            if (std::isinf(c.depth)) {
              changed->visible = false;
              return;
            }
            RoomInstanceList_Remove(&room_->active, changed);
            if (std::isnan(c.depth)) {
              takenOut.push_back(changed);
              return;
            }
            changed->depth = c.depth;
            RoomInstanceList_InsertByDepth(&room_->active, changed);
          };
          resources_.afterSimpleDraw = [&](int32_t sprite) {
            if (done || sprite != c.drawing) return;
            done = true;
            change();
            if (readAgain) RoomInstanceList_View(&room_->active);
          };
          resources_.log.clear();
          switch (form) {
            case kByDepth: GR_DrawByDepth(ViewBounds{0, 0, 64, 48}); break;
            case kInstances: GR_DrawInstances(); break;
            case kInstancesAndParticles: GR_DrawInstancesAndParticles(); break;
            default: {
              bool particlesLeft = particles;
              for (CInstance *i = room_->active.last, *next = nullptr; i; i = next) {
                next = i->prev_instance;
                if (i->Marked() || i->deactivated || !i->visible) continue;
                if (particlesLeft && 25 > i->depth) {
                  particles_.ParticleSystem_DrawAtDepth(25);
                  particlesLeft = false;
                }
                resources_.Sprite_DrawSimple(i->sprite_index, 0, i->x, i->y);
              }
              if (particlesLeft) particles_.ParticleSystem_DrawAtDepth(25);
            }
          }
          resources_.afterSimpleDraw = nullptr;
          drawn[form] = resources_.log;
          for (CInstance* out : takenOut) {
            Instance_RemoveFromIdTable(out->id);
            delete out;
          }
        }
        EXPECT_EQ(drawn[kByDepth], drawn[kLinks]);
        EXPECT_EQ(drawn[particles ? kInstancesAndParticles : kInstances], drawn[kLinks]);
      }
  particles_.systems.clear();
}

TEST_F(ScreenDrawingTest, InstancesChooseTheSimpleDrawOnlyForAnExactIdentity) {
  resources_.sprites[3] = FakeImage{};
  const float kNaN = std::nanf("");
  const float kTiny = std::numeric_limits<float>::denorm_min();
  const float kAboveOne = std::nextafter(1.0f, 2.0f);
  struct Case {
    float imageIndex, xscale, alpha;
    uint32_t blend;
    bool withTile;  // the tile merge rounds a simple frame down, the plain walk toward zero
    bool visible;
    const char* drawn;
    float yscale = 1, angle = 0;
  } cases[] = {
      {2.7f, 1, 1, 0xFFFFFF, false, true, "sprite 3 frame 2 simple"},
      {2.7f, 1, 0.999f, 0xFFFFFF, false, true, "sprite 3 frame 2 ext alpha 0.999"},
      {2.7f, 2, 1, 0xFFFFFF, false, true, "sprite 3 frame 2 ext alpha 1.000"},
      {0, 1, 1, 0xFFFFFE, false, true, "sprite 3 frame 0 ext alpha 1.000"},
      {-0.5f, 1, 1, 0xFFFFFF, false, true, "sprite 3 frame 0 simple"},
      {-0.5f, 1, 1, 0xFFFFFF, true, true, "sprite 3 frame -1 simple"},
      {-0.5f, 1, 0.5f, 0xFFFFFF, true, true, "sprite 3 frame 0 ext alpha 0.500"},
      {0, 1, 1, 0xFFFFFF, false, false, nullptr},
      // Each field at the edge of its identity value: only exact values are the identity, and a
      // zero angle of either sign.
      {0, 1, 1, 0xFFFFFF, true, true, "sprite 3 frame 0 simple", 1, -0.0f},
      {0, 1, 1, 0xFFFFFF, true, true, "sprite 3 frame 0 ext alpha 1.000", 1, kTiny},
      {0, 1, 1, 0xFFFFFF, true, true, "sprite 3 frame 0 ext alpha 1.000", 1, 360},
      {0, 1, 1, 0xFFFFFF, true, true, "sprite 3 frame 0 ext alpha 1.000", 1, kNaN},
      {0, -1, 1, 0xFFFFFF, true, true, "sprite 3 frame 0 ext alpha 1.000"},
      {0, kAboveOne, 1, 0xFFFFFF, true, true, "sprite 3 frame 0 ext alpha 1.000"},
      {0, 1, 1, 0xFFFFFF, true, true, "sprite 3 frame 0 ext alpha 1.000", kAboveOne},
      {0, 1, 1, 0xFFFFFF, true, true, "sprite 3 frame 0 ext alpha 1.000", kNaN},
      {0, 1, 1, 0xFFFFFF, true, true, "sprite 3 frame 0 ext alpha 1.000", -1},
      {0, 1, kNaN, 0xFFFFFF, true, true, "sprite 3 frame 0 ext alpha nan"},
      {0, 1, -1, 0xFFFFFF, true, true, "sprite 3 frame 0 ext alpha -1.00"},
      {0, 1, 1, 0x1FFFFFF, true, true, "sprite 3 frame 0 ext alpha 1.000"},
      {0, 1, 1, 0x7FFFFF, true, true, "sprite 3 frame 0 ext alpha 1.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.imageIndex) + " " + std::to_string(c.xscale) + " " + std::to_string(c.yscale) +
                 " " + std::to_string(c.angle) + " " + std::to_string(c.alpha) + " " + std::to_string(c.blend));
    room_->DeleteAllInstances();
    while (room_->TileCount() > 0) room_->DeleteTileAt(0);
    if (c.withTile) AddTile(-100, 77);  // a tile with no background draws nothing
    CInstance* instance = Add(0, 0, 0, 3);
    instance->image_index = c.imageIndex, instance->image_xscale = c.xscale, instance->image_alpha = c.alpha;
    instance->image_yscale = c.yscale, instance->image_angle = c.angle;
    instance->image_blend = c.blend;
    instance->visible = c.visible;
    const Log log = Merge();
    EXPECT_EQ(log, c.drawn ? Log{c.drawn} : Log{});
  }
  // Marked and deactivated instances are not drawn, nor is one without a sprite.
  room_->DeleteAllInstances();
  Add(0, 0, 0, 3)->SetMarked(true);
  Add(0, 0, 0, 3)->deactivated = true;
  Add(0, 0, 0, -1);
  EXPECT_TRUE(Merge().empty());
}

// The frame a simple draw is given: the image index rounded down in the merge with tiles and
// toward zero in the plain walk, and the lowest frame number for an index past 32 bits or a NaN.
TEST_F(ScreenDrawingTest, ImageIndicesAtTheEdgesGiveTheirFrames) {
  resources_.sprites[3] = FakeImage{};
  const float kBelow2To31 = std::nextafter(2147483648.0f, 0.0f);
  struct Case {
    float imageIndex;
    int32_t floored, truncated;
  } cases[] = {
      {0, 0, 0},
      {0.999f, 0, 0},
      {7, 7, 7},
      {kBelow2To31, int32_t(kBelow2To31), int32_t(kBelow2To31)},
      {2147483648.0f, INT32_MIN, INT32_MIN},
      {std::numeric_limits<float>::infinity(), INT32_MIN, INT32_MIN},
      {std::nanf(""), INT32_MIN, INT32_MIN},
      {-std::nanf(""), INT32_MIN, INT32_MIN},
      {-0.0f, 0, 0},
      {-0.5f, -1, 0},
      {-2, -2, -2},
      {-2147483648.0f, INT32_MIN, INT32_MIN},
      {-3e9f, INT32_MIN, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.imageIndex));
    for (const bool withTile : {true, false}) {
      room_->DeleteAllInstances();
      while (room_->TileCount() > 0) room_->DeleteTileAt(0);
      if (withTile) AddTile(-100, 77);  // a tile with no background draws nothing
      Add(0, 0, 0, 3)->image_index = c.imageIndex;
      EXPECT_EQ(Merge(), Log{"sprite 3 frame " + std::to_string(withTile ? c.floored : c.truncated) + " simple"});
    }
  }
}

TEST_F(ScreenDrawingTest, TilesOutsideTheViewAreCulled) {
  resources_.backgrounds[1] = FakeImage{};
  AddTile(0, 1, -8, 0);   // touches the left edge
  AddTile(0, 1, -9, 0);   // one pixel short of it
  AddTile(0, 1, 64, 40);  // touches the bottom-right corner
  AddTile(0, 1, 10, 49);
  RoomTile mirrored;  // a negative scale extends to the left of x
  mirrored.x = 70, mirrored.width = mirrored.height = 8, mirrored.xscale = -1, mirrored.background = 1;
  room_->AddTile(mirrored);
  room_->SortTiles();
  EXPECT_EQ(Merge(), (Log{"tile 1 at -8,0", "tile 1 at 64,40", "tile 1 at 70,0"}));
}

// Tiles drawn from page entries in a frame that is not submitted: runs of them between instances,
// from two pages, parts cut away to nothing and an entry of no target size, with the ring buffer
// nearly full so that it wraps mid-run. The frame counts the draw calls a submitted one draws,
// leaves the buffer where it leaves it and fixes the entries as it does.
TEST_F(ScreenDrawingTest, AnUndrawnFrameCountsTheTilesADrawnOneDraws) {
  const int pageA = GR_Texture_CreateEmpty(64, 64, false), pageB = GR_Texture_CreateEmpty(64, 64, false);
  TexturePageEntry a{0, 0, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(pageA)};
  TexturePageEntry trimmed{0, 0, 16, 16, 4, 6, 16, 16, 32, 32, int16_t(pageA)};  // parts left of 4 or above 6 are cut away
  TexturePageEntry b{0, 0, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(pageB)};
  TexturePageEntry zero{0, 0, 8, 8, 0, 0, 0, 0, 8, 8, int16_t(pageB)};
  TexturePageEntry gone{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(9999)};
  resources_.backgroundEntries = {{1, &a}, {2, &trimmed}, {3, &b}, {4, &zero}, {5, &gone}};
  resources_.sprites[9] = FakeImage{};
  std::mt19937 random(5);
  const auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  for (int k = 0; k < 1500; ++k) {
    RoomTile tile;
    tile.depth = float(pick(40)), tile.background = 1 + pick(5), tile.x = float(pick(60)), tile.y = float(pick(44));
    tile.left = pick(3) == 0 ? 0 : 8, tile.top = pick(3) == 0 ? 0 : 8;
    tile.width = tile.height = pick(4) == 0 ? 4 : 8;
    room_->AddTile(tile);
  }
  room_->SortTiles();
  for (int k = 0; k < 12; ++k) Add(float(pick(60)), float(pick(44)), float(pick(40)) + 0.5f, 9);
  struct Seen {
    int64_t draws;
    int used, type;
    std::vector<int16_t> sizes;
    bool operator==(const Seen&) const = default;
  };
  const auto frame = [&](bool submit) {
    zero.targetWidth = zero.targetHeight = 0;
    GR_Batch_Reset();
    GR_Batch_SetSubmit(submit);
    if (Batch().single) Batch().single->used = Batch().single->capacity - 20000;
    const int64_t start = Batch().drawCalls;
    Merge();
    Seen seen{Batch().drawCalls - start, Batch().current ? Batch().current->used : -1, Batch().type,
              {zero.targetWidth, zero.targetHeight}};
    GR_Batch_Flush();
    GR_VB_EndFrame();
    GR_Batch_SetSubmit(true);
    return seen;
  };
  const Seen drawn = frame(true), undrawn = frame(false);
  EXPECT_EQ(undrawn, drawn);
  EXPECT_GT(drawn.draws, 20);
  EXPECT_EQ(drawn.sizes, (std::vector<int16_t>{1, 1}));
  GR_Texture_Free(pageA);
  GR_Texture_Free(pageB);
}

// A view away from the room's origin: each tile, mirrored on either axis or not, is drawn when its
// rectangle touches the view, and one a half pixel further out is not.
TEST_F(ScreenDrawingTest, TilesAreCulledAgainstAViewAwayFromTheOrigin) {
  resources_.backgrounds[1] = FakeImage{};
  const ViewBounds view{10, 20, 74, 68};
  struct Case {
    float x, y, xscale, yscale;
    bool drawn;
  } cases[] = {
      {2, 30, 1, 1, true},       {1.5f, 31, 1, 1, false},   // the left edge
      {30, 12, 1, 1, true},      {31, 11.5f, 1, 1, false},  // the top edge
      {74, 40, 1, 1, true},      {74.5f, 41, 1, 1, false},  // the right edge
      {40, 68, 1, 1, true},      {41, 68.5f, 1, 1, false},  // the bottom edge
      {18, 50, -1, 1, true},     {9.5f, 51, -1, 1, false},  // mirrored, reaching left to the edge
      {50, 28, 1, -1, true},     {51, 19.5f, 1, -1, false}, // mirrored, reaching up to the edge
      {90, 60, -2, -3, true},    {90.5f, 61, -2, -3, false},  // mirrored and scaled on both axes
  };
  Log expected;
  for (const Case& c : cases) {
    RoomTile tile;
    tile.x = c.x, tile.y = c.y, tile.xscale = c.xscale, tile.yscale = c.yscale;
    tile.width = tile.height = 8, tile.background = 1;
    room_->AddTile(tile);
    if (c.drawn) expected.push_back("tile 1 at " + std::to_string(int(c.x)) + "," + std::to_string(int(c.y)));
  }
  room_->SortTiles();
  resources_.log.clear();
  GR_DrawByDepth(view);
  EXPECT_EQ(resources_.log, expected);
}

// The view-following cases: border 64, a 640-wide view in a 2000-wide room.
TEST_F(ScreenDrawingTest, ViewsFollowTheirInstance) {
  room_->width = 2000, room_->height = 2000;
  room_->viewsEnabled = true;
  struct Case {
    float viewX, instanceX, wview;
    int32_t roomWidth, hborder, hspeed;
    float expected;
  } cases[] = {
      {0, 100, 640, 2000, 64, -1, 0},       // inside the borders
      {0, 600, 640, 2000, 64, -1, 24},      // past the right border
      {0, 600, 640, 2000, 64, 10, 10},      // limited by the speed
      {500, 100, 640, 2000, 64, -1, 36},    // past the left border
      {500, 100, 640, 2000, 64, 20, 480},   // limited to the left too
      {0, 30, 640, 2000, 64, -1, 0},        // clamped at 0
      {0, 1990, 640, 2000, 64, -1, 1360},   // clamped at the room's end
      {0, 100, 640, 500, 64, -1, -140},     // a room narrower than the view
      {0, 1000.7f, 640, 2000, 320, -1, 680},  // a border of half the view centres it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.instanceX) + " from " + std::to_string(c.viewX));
    room_->DeleteAllInstances();
    room_->width = c.roomWidth;
    CInstance* followed = Add(c.instanceX, 10, 0, -1);
    RoomView& view = room_->views[0];
    view = RoomView{};
    view.visible = true;
    view.xview = c.viewX, view.wview = c.wview;
    view.hborder = c.hborder, view.hspeed = c.hspeed;
    view.object = followed->id;
    GR_UpdateViews();
    EXPECT_FLOAT_EQ(view.xview, c.expected);
  }
  // A marked instance, a negative object and an instance id that is gone leave the view alone.
  for (int32_t object : {-1, 123456}) {
    room_->views[0].xview = 5;
    room_->views[0].object = object;
    GR_UpdateViews();
    EXPECT_FLOAT_EQ(room_->views[0].xview, 5);
  }
  room_->DeleteAllInstances();
  CInstance* gone = Add(600, 10, 0, -1);
  gone->SetMarked(true);
  room_->views[0].object = gone->id;
  GR_UpdateViews();
  EXPECT_FLOAT_EQ(room_->views[0].xview, 5);
}

TEST_F(ScreenDrawingTest, PortScaleAndViewRectangles) {
  room_->viewsEnabled = true;
  room_->views[0].visible = room_->views[1].visible = true;
  room_->views[0].xport = 0, room_->views[0].wport = 640, room_->views[0].hport = 360;
  room_->views[1].xport = 640, room_->views[1].wport = 640, room_->views[1].hport = 360;
  room_->views[1].surfaceId = 7;
  struct Case {
    int32_t width, height;
    float x, y;
  } cases[] = {{1280, 720, 1, 2}, {640, 360, 0.5f, 1}};
  for (const Case& c : cases) {
    AppSurface().width = c.width, AppSurface().height = c.height;
    GR_UpdateViews();
    EXPECT_FLOAT_EQ(ViewDraw().portScaleX, c.x);
    EXPECT_FLOAT_EQ(ViewDraw().portScaleY, c.y);
  }
  EXPECT_EQ(Display().activeViews, 2);
  EXPECT_FLOAT_EQ(Display().views[1].portX, 640);
  EXPECT_EQ(Display().views[1].surface, 7);
  // Views off: every rectangle goes and the scale is left alone.
  room_->viewsEnabled = false;
  GR_UpdateViews();
  EXPECT_EQ(Display().activeViews, 0);
  EXPECT_FLOAT_EQ(ViewDraw().portScaleX, 0.5f);
}

TEST_F(ScreenDrawingTest, TheWindowCopyLetterboxesAndBypassesTheStateCache) {
  struct Case {
    int surfaceW, surfaceH, windowW, windowH;
    bool keep;
    float left, top, width, height;
  } cases[] = {
      {1280, 720, 1280, 1024, true, 0, 152, 1280, 720},
      {1280, 720, 1600, 720, true, 160, 0, 1280, 720},
      {1280, 720, 1600, 720, false, 0, 0, 1600, 720},
      {1280, 720, 1280, 720, true, 0, 0, 1280, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.windowW) + "x" + std::to_string(c.windowH));
    GR_Surface_Reset();
    AppSurface().id = GR_Surface_Create(c.surfaceW, c.surfaceH, -1);
    ASSERT_GE(AppSurface().id, 0);
    AppSurface().width = c.surfaceW, AppSurface().height = c.surfaceH;
    RenderStates().ApplyAll();  // nothing left for the cache to send on its own
    calls_.clear();
    GR_AppSurface_DrawToWindow(AppSurface().id, 0, 0, c.windowW, c.windowH, c.keep, true);
    struct V {
      float x, y, z;
      uint32_t colour;
      float u, v;
    };
    ASSERT_GE(device_->lastVertices.size(), 6 * sizeof(V));
    const V* v = reinterpret_cast<const V*>(device_->lastVertices.data());
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (int i = 0; i < 6; ++i) {
      minX = std::min(minX, v[i].x), minY = std::min(minY, v[i].y);
      maxX = std::max(maxX, v[i].x), maxY = std::max(maxY, v[i].y);
    }
    EXPECT_FLOAT_EQ(minX, c.left);
    EXPECT_FLOAT_EQ(minY, c.top);
    EXPECT_FLOAT_EQ(maxX - minX, c.width);
    EXPECT_FLOAT_EQ(maxY - minY, c.height);
    // Culling (none is the device's 1), depth, lighting, fog, blending, alpha test and stencil go
    // off at the device before the copy, whatever the cache holds; then the cache is sent again.
    const std::vector<DeviceCall> states = Calls(DeviceCall::RenderState);
    calls_.clear();
    RenderStates().ApplyAll();
    ASSERT_EQ(states.size(), 7 + Calls(DeviceCall::RenderState).size());
    const uint32_t off[7] = {1, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(states[size_t(i)].value, off[i]) << i;
  }
  // Without an application surface nothing is drawn.
  GR_Surface_Reset();
  calls_.clear();
  GR_AppSurface_DrawToWindow(3, 0, 0, 64, 48, true, true);
  EXPECT_TRUE(Calls(DeviceCall::Draw).empty());
}

TEST_F(ScreenDrawingTest, TheApplicationSurfaceIsKeptFrameByFrame) {
  AppSurface().width = 32, AppSurface().height = 16;
  const int early = GR_Surface_Create(4, 4, -1);  // made in a Create event before the first frame
  GR_DrawScreen();
  const int first = AppSurface().id;
  EXPECT_EQ(first, early + 1);
  EXPECT_EQ(GR_Surface_GetWidth(first), 32);
  EXPECT_EQ(MainWindow().requestedWidth, 32);
  EXPECT_EQ(GR_Surface_StackEntries(), 0);
  // A resize waits for the next frame and keeps the id.
  GR_AppSurface_RequestResize(20, 10);
  EXPECT_EQ(GR_Surface_GetWidth(first), 32);
  GR_DrawScreen();
  EXPECT_EQ(AppSurface().id, first);
  EXPECT_EQ(GR_Surface_GetWidth(first), 20);
  EXPECT_EQ(GR_Surface_GetHeight(first), 10);
  // A device reset frees it; the next frame makes it again under a new id.
  GR_Surface_FreeAll();
  EXPECT_EQ(AppSurface().id, kNoAppSurface);
  GR_DrawScreen();
  EXPECT_GT(AppSurface().id, first);
  EXPECT_EQ(GR_Surface_GetWidth(AppSurface().id), 20);
  // Disabled: freed, the window's size; enabled again: the size it had when disabled.
  const int before = AppSurface().id;
  GR_AppSurface_Enable(false);
  EXPECT_FALSE(GR_AppSurface_IsEnabled());
  GR_DrawScreen();
  EXPECT_FALSE(GR_Surface_Exists(before));
  EXPECT_EQ(AppSurface().id, kNoAppSurface);
  EXPECT_EQ(AppSurface().width, 64);
  GR_AppSurface_Enable(true);
  GR_DrawScreen();
  EXPECT_EQ(GR_Surface_GetWidth(AppSurface().id), 20);
  EXPECT_EQ(GR_Surface_GetHeight(AppSurface().id), 10);
  // A surface the device cannot make: the room goes straight to the window, no copy.
  GR_Surface_FreeAll();
  device_->failTextures = true;
  calls_.clear();
  GR_DrawScreen();
  device_->failTextures = false;
  EXPECT_LT(AppSurface().id, 0);
  EXPECT_EQ(GR_Surface_StackEntries(), 0);
  EXPECT_TRUE(Calls(DeviceCall::Target).empty());
  GR_DrawScreen();
  EXPECT_GE(AppSurface().id, 0);
}

TEST_F(ScreenDrawingTest, ARoomWithoutViewsIsDrawnOnceOverTheWholeSurface) {
  room_->width = 200, room_->height = 100;
  room_->colour = 0x123456;
  AppSurface().width = 40, AppSurface().height = 20;
  ViewDraw().viewCurrent = 5;
  resources_.backgrounds[1] = FakeImage{};
  room_->backgrounds[0].visible = true, room_->backgrounds[0].index = 1;
  calls_.clear();
  GR_DrawScreen();
  EXPECT_EQ(resources_.log, Log{"background 1 area 0,0,200,100"});
  EXPECT_EQ(ViewDraw().viewCurrent, 0);
  // The room colour clear went to the application surface's viewport.
  bool clearedInSurface = false;
  const std::vector<DeviceCall> viewports = Calls(DeviceCall::Viewport);
  for (const DeviceCall& c : calls_)
    if (c.kind == DeviceCall::Clear && (c.a & 1) && c.value == 0xFF563412u) clearedInSurface = true;
  EXPECT_TRUE(clearedInSurface);
  EXPECT_FALSE(viewports.empty());
}

TEST_F(ScreenDrawingTest, FittingToARoom) {
  struct Case {
    bool views;
    std::vector<std::array<int, 4>> ports;  // x, y, w, h of the visible views
    int width, height;
  } cases[] = {
      {false, {}, 64 * 3, 48 * 2},
      {true, {}, 8, 8},
      {true, {{10, 20, 100, 50}, {200, 0, 40, 30}}, 240, 70},
  };
  for (const Case& c : cases) {
    room_->width = 64 * 3, room_->height = 48 * 2;
    room_->viewsEnabled = c.views;
    for (RoomView& view : room_->views) view.visible = false;
    for (size_t i = 0; i < c.ports.size(); ++i) {
      RoomView& view = room_->views[i];
      view.visible = true;
      view.xport = c.ports[i][0], view.yport = c.ports[i][1], view.wport = c.ports[i][2], view.hport = c.ports[i][3];
    }
    MainWindow().requestedWidth = MainWindow().requestedHeight = 1;
    GR_Window_FitToRoom();
    int w, h;
    GR_GetScreenSize(&w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(GR_GetViewport().width, c.width);
  }
}

}  // namespace
