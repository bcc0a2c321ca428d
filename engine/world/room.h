// Rooms: the room resources read from the ROOM chunk, the room order of the header, and CRoom,
// which is both a room resource (settings and the definitions of the instances, tiles and layers
// it creates) and a live room (the instances, tiles, backgrounds and views the step works on).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/world/instance.h"

class CCode;
struct ChunkView;

constexpr int32_t kRoomBackgroundCount = 8;
constexpr int32_t kRoomViewCount = 8;

// One background slot.
struct RoomBackground {
  bool visible = false;
  bool foreground = false;
  int32_t index = -1;
  float x = 0, y = 0;
  bool tileHorizontally = true, tileVertically = true;
  float hspeed = 0, vspeed = 0;
  float xscale = 1, yscale = 1;
  int32_t blend = 0xFFFFFF;
  float alpha = 1;
};

// One view.
struct RoomView {
  bool visible = false;
  float xview = 0, yview = 0, wview = 640, hview = 480;
  int32_t xport = 0, yport = 0, wport = 640, hport = 480;
  float angle = 0;
  int32_t hborder = 32, vborder = 32;
  int32_t hspeed = -1, vspeed = -1;
  int32_t object = -1;
  int32_t surfaceId = -1;  // kept by resets
};

// An instance the room creates when it starts (36 bytes in the data file). creationCode holds
// the code id in the file and, once loaded, the code-table index registered for it.
struct RoomInstanceRecord {
  int32_t x = 0, y = 0;
  int32_t objectIndex = -1;
  int32_t id = 0;
  int32_t creationCode = -1;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFFu;  // blend in the low 24 bits, alpha 0 to 255 in the top byte
  float angle = 0;
};
constexpr size_t kRoomInstanceRecordSize = 36;

// A tile the room creates when it starts (48 bytes in the data file).
struct RoomTileRecord {
  int32_t x = 0, y = 0;
  int32_t background = 0;
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t depth = 0;
  int32_t id = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFFu;
};
constexpr size_t kRoomTileRecordSize = 48;

// One live tile.
struct RoomTile {
  float x = 0, y = 0;
  int32_t background = 0;
  int32_t left = 0, top = 0, width = 0, height = 0;
  float depth = 0;
  int32_t id = 0;
  float xscale = 1, yscale = 1;
  int32_t blend = 0xFFFFFF;
  float alpha = 1;
  bool visible = true;
};

// The live tile a room's tile record starts as.
RoomTile TileFromRecord(const RoomTileRecord& record);

// A walk over a room's tiles that game code may interrupt (the frame's depth merge runs Draw
// events between its tiles): while it is registered with the room, deleting a tile before `next`
// moves `next` back, so the walk neither skips a tile nor reads past the list.
struct RoomTileWalk {
  int32_t next = 0;  // the index of the next tile to visit
  RoomTileWalk* outer = nullptr;
};

// Layer definitions (kinds: 1 background, 2 instances, 3 tiles).
struct RoomLayerElement {
  int32_t kind = 0;
  std::unique_ptr<RoomBackground> background;         // kind 1
  int32_t instanceId = -1;                            // kind 2
  std::unique_ptr<std::vector<RoomTileRecord>> tiles;  // kind 3
};
struct RoomLayerRecord {
  int32_t id = 0;
  int32_t kind = 0;
  int32_t depth = 0;
  std::vector<RoomLayerElement> elements;
};

// A list of instances linked through their own next/prev links, with an array view of it that
// the passes of a step walk (rebuilt when the links changed since).
struct RoomInstanceList {
  CInstance* first = nullptr;
  CInstance* last = nullptr;
  int32_t count = 0;
  uint64_t version = 0;  // bumped by every change of the links
  std::vector<CInstance*> view;
  uint64_t viewVersion = UINT64_MAX;
};
// Inserts before the first instance whose sort depth is greater than the instance's depth, so
// equal depths keep their insertion order; the instance's sort depth becomes its depth.
void RoomInstanceList_InsertByDepth(RoomInstanceList* list, CInstance* instance);
void RoomInstanceList_Append(RoomInstanceList* list, CInstance* instance);
void RoomInstanceList_Remove(RoomInstanceList* list, CInstance* instance);
// True when the instance sits in its room's active list with no activation change pending (an
// instance activated in this batch is still in the deactivated list until the batch ends).
bool RoomInstanceList_Settled(const CInstance* instance);
// The list as an array, in list order.
const std::vector<CInstance*>& RoomInstanceList_View(RoomInstanceList* list);

// How many instances ahead of the one visited a walk of the list asks the memory for, and where
// the two cache lines of an instance that the passes of a step read lie in it (the two after the
// base's; see CInstance): the first holds what the event passes and drawing read, the second what
// the motion reads.
constexpr ptrdiff_t kListWalkLookahead = 8;
constexpr uintptr_t kInstanceStepLines[2] = {64, 128};
// Which of those lines a walk asks the memory for: a bit for each.
constexpr unsigned kFirstStepLine = 1, kSecondStepLine = 2, kBothStepLines = 3;

// After a change of the list during a walk: the rest of the walk follows the links from next on.
template <class Visit>
void RoomInstanceList_FollowLinks(CInstance* next, Visit& visit) {
  while (next) {
    CInstance* const linked = next;
    next = linked->next_instance;
    visit(linked);
  }
}

// Whether a visit changed the list. A visit that returns a bool says with it whether it ran game
// code, which alone changes the list, so that the list is asked only after those.
template <class Visit>
[[gnu::always_inline]] inline bool RoomInstanceList_Visit(Visit& visit, CInstance* instance,
                                                          const RoomInstanceList* list, uint64_t version) {
  if constexpr (std::is_same_v<decltype(visit(instance)), bool>) {
    return visit(instance) && list->version != version;
  } else {
    visit(instance);
    return list->version != version;
  }
}

// The test of a walk that visits every instance.
struct RoomInstanceList_AllPass {
  bool operator()(const CInstance*) const { return true; }
};

// Calls visit on every instance of the list that passes the test (which runs no game code) in
// order, reading the next one before each visit as a walk of the links does (a visit may add
// instances; the list cannot change before it, so the next one is read only for the instances
// that pass). Walks the array view while the list is unchanged, and the links from the next one on
// once it changed. kLines: the step lines of the instances ahead that the walk asks the memory for
// (those its visits read).
template <unsigned kLines = kBothStepLines, class Passes, class Visit>
void RoomInstanceList_ForEachPassing(RoomInstanceList* list, Passes passes, Visit visit) {
  const std::vector<CInstance*>& view = RoomInstanceList_View(list);
  const uint64_t version = list->version;
  // While the version stands the view is neither rebuilt nor moved, so its bounds are read once,
  // and the links are the view's order, so the next instance is the view's next entry.
  CInstance* const* at = view.data();
  CInstance* const* const end = at + view.size();
  // Once the list changed: the rest of the walk through the links, tested as before.
  const auto followLinks = [&](CInstance* next) __attribute__((always_inline)) {
    if constexpr (std::is_same_v<Passes, RoomInstanceList_AllPass>) {
      RoomInstanceList_FollowLinks(next, visit);
    } else {
      auto passingVisit = [&](CInstance* instance) {
        if (passes(instance)) visit(instance);
      };
      RoomInstanceList_FollowLinks(next, passingVisit);
    }
  };
  // Up to the last kListWalkLookahead entries every visit has a next entry and one to ask the
  // memory for, so neither needs a test of the end.
  CInstance* const* const lookaheadEnd = end - std::min<ptrdiff_t>(end - at, kListWalkLookahead);
  for (; at != lookaheadEnd; ++at) {
    // The lines asked of the memory ahead, so that they arrive while others are visited. The
    // addresses are worked out as numbers: nothing is read through them.
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(at[kListWalkLookahead]);
    if constexpr ((kLines & kFirstStepLine) != 0)
      __builtin_prefetch(reinterpret_cast<const void*>(ahead + kInstanceStepLines[0]));
    if constexpr ((kLines & kSecondStepLine) != 0)
      __builtin_prefetch(reinterpret_cast<const void*>(ahead + kInstanceStepLines[1]));
    if (!passes(*at)) continue;
    CInstance* const next = at[1];
    if (RoomInstanceList_Visit(visit, *at, list, version)) [[unlikely]]
      return followLinks(next);
  }
  for (; at != end; ++at) {
    if (!passes(*at)) continue;
    CInstance* const next = at + 1 != end ? at[1] : nullptr;
    if (RoomInstanceList_Visit(visit, *at, list, version)) [[unlikely]]
      return followLinks(next);
  }
}

// Calls visit on every instance of the list in order (see RoomInstanceList_ForEachPassing).
template <unsigned kLines = kBothStepLines, class Visit>
void RoomInstanceList_ForEach(RoomInstanceList* list, Visit visit) {
  RoomInstanceList_ForEachPassing<kLines>(list, RoomInstanceList_AllPass{}, visit);
}

class CRoom {
 public:
  CRoom();
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // Resets every setting to its default and deletes the live contents.
  void Clear();
  // Fills the room from a ROOM entry at an offset of the image; false (with the reason) when the
  // entry or one of its lists does not fit in the image.
  bool LoadFromChunk(const ChunkView& chunk, size_t entry, std::string* why);
  // Makes this room a copy of source; with createInstances the source's definitions become live
  // instances and tiles of this room.
  void Assign(const CRoom* source, bool createInstances);
  void SetName(const char* text);
  int32_t GetSpeed() const { return speed; }
  void MakeBlankDefinition();
  int32_t AddInstanceData(double x, double y, int32_t objectIndex);
  int32_t AddTileData(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, int32_t x,
                      int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour);
  void ClearTileData();
  int32_t FindInstanceLayer(int32_t instanceId) const;
  void CopyLayerDefinitions(const std::vector<RoomLayerRecord>& source);
  void ClearLayerDefinitions();

  // Live contents: instances
  CInstance* AddInstance(float x, float y, int32_t objectIndex);
  void DeleteInstance(CInstance* instance);
  void DeleteAllInstances();
  void DeleteAllDeactivated();
  void RemoveMarked();
  void ApplyActivation();

  // Live contents: tiles (depths compared exactly)
  int32_t AddTile(const RoomTile& tile);
  // A tile that keeps its own id (a loaded game); the id counter is left as it is.
  int32_t AddTileKeepingId(const RoomTile& tile);
  int32_t FindTileIndex(int32_t id);
  void DeleteTileAt(int32_t index);
  void SortTiles();
  void HideTileLayer(float depth);
  void ShowTileLayer(float depth);
  void ShiftTileLayer(float depth, float dx, float dy);
  int32_t FindTileLayerAt(float depth, float x, float y) const;
  void SetTileLayerDepth(float depth, float newDepth);
  void DeleteTileLayer(float depth);
  void DeleteTileLayerAt(float depth, float x, float y);
  int32_t TileCount() const { return int32_t(tiles.size()); }
  // Counts the changes of the tile array (tiles added, deleted or reordered; not a tile's own
  // fields): while it stands, an index into the array names the same tile.
  uint64_t TileArrayVersion() const { return tileArrayVersion; }
  // Registers a walk (walks nest: a Draw event may draw the screen again) and ends it.
  void BeginTileWalk(RoomTileWalk* walk);
  void EndTileWalk(RoomTileWalk* walk);
  const RoomTile& Tile(int32_t index) const { return tiles[size_t(index)]; }
  RoomTile& Tile(int32_t index) { return tiles[size_t(index)]; }

  // Moves every background slot by its scroll speeds (once per step).
  void Scroll();

  // Settings
  int32_t tileSearchHint = -1;
  std::optional<std::string> caption;
  int32_t speed = 30;
  int32_t width = 640;
  int32_t height = 480;
  bool persistent = false;
  int32_t colour = 0xC0C0C0;
  bool showColour = true;
  std::array<RoomBackground, kRoomBackgroundCount> backgrounds;
  bool viewsEnabled = false;
  bool clearWithWindowColour = false;
  bool clearDisplay = false;
  std::array<RoomView, kRoomViewCount> views;
  std::optional<std::string> creationCodeText;
  std::shared_ptr<CCode> creationCode;  // shared with the live rooms made from this one
  bool physicsWorld = false;
  int32_t physicsGravityX = 0, physicsGravityY = 0;
  float physicsPixelsToMetres = 0;
  // The room's physics world (engine/physics makes it through the physics seam; the room
  // deletes it), or null: a room resource's holds the settings its live rooms copy.
  void* physicsWorldObject = nullptr;

  // Live instances (the active list in depth order) and the ids the last creating copy made
  RoomInstanceList active;
  RoomInstanceList deactivated;
  std::vector<int32_t> creationList;

  // Definitions: what a start of this room creates
  bool hasDefinition = false;
  std::optional<std::vector<RoomInstanceRecord>> instanceDefinitions;
  std::optional<std::vector<RoomTileRecord>> tileDefinitions;
  std::vector<RoomLayerRecord> layerDefinitions;
  bool ownsDefinition = false;
  std::string name;

 private:
  // Removes the tiles at the marked indices, moving every registered walk back past them.
  void EraseTiles(const std::vector<bool>& doomed);
  template <class Doomed>
  void EraseTilesWhere(Doomed doomed);

  std::vector<RoomTile> tiles;
  int32_t tileCapacity = 0;  // grows in steps of 10, kept apart from the count
  RoomTileWalk* tileWalks = nullptr;  // the innermost walk under way
  uint64_t tileArrayVersion = 0;
};

// Room table
void Room_Init();
bool Room_LoadChunk(const ChunkView& chunk);
bool Room_Prepare();
int32_t Room_Count();
CRoom* Room_Data(int32_t index);
bool Room_Exists(int32_t index);
const char* Room_GetName(int32_t index);
int32_t Room_Find(const char* name);
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Previous(int32_t room);
int32_t Room_Next(int32_t room);
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t target, int32_t source);
void Room_Free();

// The live room the step works on (null before the first room and after the game).
void Room_SetCurrent(CRoom* room);
CRoom* Room_GetCurrent();
// instance_id[index]: the id of the current room's active instance at index, in list order;
// noone (-4) outside the list or without a room.
int32_t Room_ActiveInstanceId(int64_t index);

// The id counters of run-time instances and tiles (from the header).
void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);
int32_t Room_LastTileId();
int32_t Room_NewTileId();

// Registers the ROOM reader and the room prepare step with the game data loader.
void Room_Register();
