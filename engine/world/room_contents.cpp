// The live contents of a room: its instance lists (in depth order, with the removal of destroyed
// instances and the moves between active and deactivated), its run-time tiles and the scrolling
// of its background slots.
#include <algorithm>
#include <cmath>

#include "engine/core/list.h"
#include "engine/world/instance.h"
#include "engine/world/layers.h"
#include "engine/world/object.h"
#include "engine/world/room.h"

namespace {

// Growth is counted in tiles: the array reserves room for 10, then 20, then 30 as it fills.
constexpr int32_t kTileCapacityStep = 10;

// The box is half open: a tile 16 wide at x 100 with xscale 2 holds 100 up to but not including
// 132, so two tiles side by side never both claim their shared edge.
bool TileContains(const RoomTile& t, float x, float y) {
  return t.x <= x && x < t.x + float(t.width) * t.xscale && t.y <= y && y < t.y + float(t.height) * t.yscale;
}

// Takes an instance out of the id table and a list, then deletes it (its destructor leaves its
// object's lists and the pending change lists).
void DeleteFromList(RoomInstanceList* list, CInstance* instance) {
  // The lookup guards an entry that now names another instance under the same id; only the
  // instance's own entry is taken out.
  if (Instance_Lookup(instance->id) == instance) Instance_RemoveFromIdTable(instance->id);
  RoomInstanceList_Remove(list, instance);
  delete instance;
}

// Takes the head afresh on each pass instead of holding a next pointer, which a deletion could
// leave dangling.
void DeleteAll(RoomInstanceList* list) {
  while (list->first) DeleteFromList(list, list->first);
}

// An emptied tile array gives its memory back.
void ReleaseIfEmpty(std::vector<RoomTile>& tiles, int32_t* capacity) {
  if (!tiles.empty()) return;
  // The counted capacity goes back to 0 with the memory, so the next tile added reserves 10 again.
  tiles.shrink_to_fit();
  *capacity = 0;
}

}  // namespace

// Instance lists ---------------------------------------------------------------------

void RoomInstanceList_InsertByDepth(RoomInstanceList* list, CInstance* instance) {
  ++list->count;
  ++list->version;
  // The list's depths that are numbers stay in ascending order, so nothing greater lies before a
  // last element that is not greater: the common append needs no walk.
  CInstance* at = list->last && list->last->sort_depth <= instance->depth ? nullptr : list->first;
  while (at && !(at->sort_depth > instance->depth)) at = at->next_instance;
  // The search above compares the sort_depth of linked instances, so one whose depth changed after
  // linking still counts at its old place. With sort depths -5, 0, 0, 10, a new 0 goes before the
  // 10, while a new 10 goes straight to the tail.
  instance->sort_depth = instance->depth;
  instance->next_instance = at;
  // A null `at` means the tail: the old last becomes the predecessor, or null when the list was
  // empty.
  instance->prev_instance = at ? at->prev_instance : list->last;
  if (instance->prev_instance) instance->prev_instance->next_instance = instance; else list->first = instance;
  if (at) at->prev_instance = instance; else list->last = instance;
}

void RoomInstanceList_Append(RoomInstanceList* list, CInstance* instance) {
  ++list->count;
  ++list->version;
  instance->next_instance = nullptr;
  instance->prev_instance = list->last;
  if (list->last) list->last->next_instance = instance; else list->first = instance;
  list->last = instance;
}

bool RoomInstanceList_Settled(const CInstance* instance) {
  if (instance->deactivated) return false;
  // The flag can already be clear while ApplyActivation has yet to move the instance, so the
  // pending list has the last word.
  for (void* item : PendingActivations)
    if (item == instance) return false;
  return true;
}

// The instance must be linked in this very list, since at either end it is this list's first or
// last that gets rewritten. Its links are nulled, so a loop that removes as it goes has to read
// the next instance beforehand.
void RoomInstanceList_Remove(RoomInstanceList* list, CInstance* instance) {
  if (instance->prev_instance) instance->prev_instance->next_instance = instance->next_instance;
  else list->first = instance->next_instance;
  if (instance->next_instance) instance->next_instance->prev_instance = instance->prev_instance;
  else list->last = instance->prev_instance;
  instance->next_instance = instance->prev_instance = nullptr;
  --list->count;
  ++list->version;
}

// Returns the list's own vector, not a copy. A change of the links leaves it stale until the next
// call rebuilds it in place. viewVersion starts at UINT64_MAX and version at 0, so the first call
// builds.
const std::vector<CInstance*>& RoomInstanceList_View(RoomInstanceList* list) {
  if (list->viewVersion == list->version) return list->view;
  list->view.clear();
  for (CInstance* i = list->first; i; i = i->next_instance) list->view.push_back(i);
  list->viewVersion = list->version;
  return list->view;
}

// Instances ----------------------------------------------------------------------------

CInstance* CRoom::AddInstance(float x, float y, int32_t objectIndex) {
  auto* instance = new CInstance(x, y, Instance_NewId(), objectIndex, true);
  instance->CreatePhysicsBody(this);
  // The place in the list comes from the depth the instance has at this moment; a later change of
  // depth alone does not move it.
  RoomInstanceList_InsertByDepth(&active, instance);
  Instance_AddToIdTable(instance);
  Layer_AddInstance(instance);
  return instance;
}

void CRoom::DeleteInstance(CInstance* instance) {
  // The flag picks the list, so it has to agree with the list the instance is linked in.
  DeleteFromList(instance->deactivated ? &deactivated : &active, instance);
}

void CRoom::DeleteAllInstances() { DeleteAll(&active); }
void CRoom::DeleteAllDeactivated() { DeleteAll(&deactivated); }

void CRoom::RemoveMarked() {
  if (Instance_MarkedCount() == 0) return;
  CInstance* next = nullptr;
  for (CInstance* instance = active.first; instance; instance = next) {
    // Read before the deletion below, which frees the instance along with its links.
    next = instance->next_instance;
    if (!instance->Marked()) continue;
    // The instance sits in the active list whatever its flag says until activation is applied.
    DeleteFromList(&active, instance);
  }
}

// Brings each instance's list into line with its deactivated flag. Instances the first loop moves
// into the active list have a clear flag, so the second loop passes over them.
void CRoom::ApplyActivation() {
  CInstance* next = nullptr;
  for (CInstance* instance = deactivated.first; instance; instance = next) {
    next = instance->next_instance;
    if (instance->deactivated) continue;
    RoomInstanceList_Remove(&deactivated, instance);
    RoomInstanceList_InsertByDepth(&active, instance);
    // The object's own instances follow the active list: added here, taken out when the instance
    // is deactivated below.
    if (instance->object) instance->object->AddInstance(instance);
  }
  for (CInstance* instance = active.first; instance; instance = next) {
    next = instance->next_instance;
    if (!instance->deactivated) continue;
    RoomInstanceList_Remove(&active, instance);
    RoomInstanceList_Append(&deactivated, instance);
    if (instance->object) instance->object->RemoveInstance(instance);
  }
}

// Tiles ------------------------------------------------------------------------------------

int32_t CRoom::AddTile(const RoomTile& tile) {
  // Whatever id the caller's tile carries is overwritten with a fresh one.
  const int32_t index = AddTileKeepingId(tile);
  tiles[size_t(index)].id = Room_NewTileId();
  return index;
}

int32_t CRoom::AddTileKeepingId(const RoomTile& tile) {
  if (int32_t(tiles.size()) >= tileCapacity) {
    tileCapacity += kTileCapacityStep;
    tiles.reserve(size_t(tileCapacity));
  }
  tiles.push_back(tile);
  ++tileArrayVersion;
  // A lookup by id straight after an add then hits without a search.
  tileSearchHint = int32_t(tiles.size()) - 1;
  return tileSearchHint;
}

int32_t CRoom::FindTileIndex(int32_t id) {
  // The hint may be stale after deletions or a sort, so both its range and the id at it are
  // checked before it is believed.
  if (tileSearchHint >= 0 && tileSearchHint < TileCount() && tiles[size_t(tileSearchHint)].id == id)
    return tileSearchHint;
  for (int32_t i = 0; i < TileCount(); ++i) {
    if (tiles[size_t(i)].id == id) {
      tileSearchHint = i;
      return i;
    }
  }
  return -1;
}

void CRoom::DeleteTileAt(int32_t index) {
  if (index < 0 || index >= TileCount()) return;
  // With next at 5, deleting tile 3 makes it 4, the same tile as before. Deleting tile 5 leaves it
  // at 5, where the following tile slides in.
  for (RoomTileWalk* walk = tileWalks; walk; walk = walk->outer)
    if (index < walk->next) --walk->next;
  tiles.erase(tiles.begin() + index);
  ++tileArrayVersion;
  ReleaseIfEmpty(tiles, &tileCapacity);
}

// The room keeps only the pointer, so the walk object must stay alive until EndTileWalk.
void CRoom::BeginTileWalk(RoomTileWalk* walk) {
  walk->outer = tileWalks;
  tileWalks = walk;
}

void CRoom::EndTileWalk(RoomTileWalk* walk) {
  // Follows the links themselves, so a walk that is not the innermost can be taken out too; one
  // that is not registered changes nothing.
  for (RoomTileWalk** link = &tileWalks; *link; link = &(*link)->outer)
    if (*link == walk) {
      *link = walk->outer;
      return;
    }
}

void CRoom::EraseTiles(const std::vector<bool>& doomed) {
  // Must run before the tiles are compacted, as next and the marks refer to the old indices. With
  // next at 4 and tiles 1, 3 and 6 doomed, two lie before it and next becomes 2.
  for (RoomTileWalk* walk = tileWalks; walk; walk = walk->outer) {
    const int32_t end = std::min(walk->next, TileCount());
    walk->next -= int32_t(std::count(doomed.begin(), doomed.begin() + end, true));
  }
  size_t kept = 0;
  for (size_t i = 0; i < tiles.size(); ++i)
    if (!doomed[i]) tiles[kept++] = tiles[i];
  tiles.resize(kept);
  ++tileArrayVersion;
  ReleaseIfEmpty(tiles, &tileCapacity);
}

template <class Doomed>
void CRoom::EraseTilesWhere(Doomed doomed) {
  // Every tile is tested before one is removed, and with no match the array version and the walks
  // stay untouched.
  std::vector<bool> marks(tiles.size());
  bool any = false;
  for (size_t i = 0; i < tiles.size(); ++i) any |= marks[i] = doomed(tiles[i]);
  if (any) EraseTiles(marks);
}

void CRoom::SortTiles() {
  // Equal depths keep their order: a tile only passes predecessors of strictly smaller depth. The
  // tiles are sorted already on nearly every frame, and then the sort would leave them as they
  // are; a NaN depth, which compares with nothing, always takes the sort.
  bool sorted = true;
  for (size_t i = 0; sorted && i < tiles.size(); ++i)
    sorted = !std::isnan(tiles[i].depth) && (i == 0 || tiles[i].depth <= tiles[i - 1].depth);
  if (!sorted)
    std::stable_sort(tiles.begin(), tiles.end(), [](const RoomTile& a, const RoomTile& b) { return a.depth > b.depth; });
  ++tileArrayVersion;
}

void CRoom::HideTileLayer(float depth) {
  // Only the tile's own field changes, so the array version stands. A NaN depth equals nothing and
  // matches no tile.
  for (RoomTile& t : tiles)
    if (t.depth == depth) t.visible = false;
}

void CRoom::ShowTileLayer(float depth) {
  for (RoomTile& t : tiles)
    if (t.depth == depth) t.visible = true;
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy) {
  for (RoomTile& t : tiles) {
    if (t.depth != depth) continue;
    t.x += dx;
    t.y += dy;
  }
}

// Among the tiles of the depth that cover the point, picks the one whose centre is nearest, or -1
// if none does. For the point (20, 10) and 32 by 32 tiles at (0, 0) and (16, 0), the squared
// distances are 52 and 180, so the first wins.
int32_t CRoom::FindTileLayerAt(float depth, float x, float y) const {
  int32_t found = -1;
  float best = 0;
  for (int32_t i = 0; i < TileCount(); ++i) {
    const RoomTile& t = tiles[size_t(i)];
    if (t.depth != depth || !TileContains(t, x, y)) continue;
    const float cx = t.x + float(t.width) * t.xscale / 2 - x;
    const float cy = t.y + float(t.height) * t.yscale / 2 - y;
    const float d = cx * cx + cy * cy;
    // The strict comparison gives a tie to the lower index.
    if (found < 0 || d < best) {
      found = i;
      best = d;
    }
  }
  return found;
}

// The array order is left alone until SortTiles runs. If newDepth is already in use, the two
// layers merge and can no longer be told apart by depth.
void CRoom::SetTileLayerDepth(float depth, float newDepth) {
  for (RoomTile& t : tiles)
    if (t.depth == depth) t.depth = newDepth;
}

void CRoom::DeleteTileLayer(float depth) {
  EraseTilesWhere([&](const RoomTile& t) { return t.depth == depth; });
}

// Removes every covering tile of the depth, where FindTileLayerAt settles on one.
void CRoom::DeleteTileLayerAt(float depth, float x, float y) {
  EraseTilesWhere([&](const RoomTile& t) { return t.depth == depth && TileContains(t, x, y); });
}

// Backgrounds --------------------------------------------------------------------------------

void CRoom::Scroll() {
  // Hidden slots move too, and positions are not wrapped here, so they keep growing in the
  // direction of the speed.
  for (RoomBackground& b : backgrounds) {
    b.x = float(double(b.x) + double(b.hspeed));
    b.y = float(double(b.y) + double(b.vspeed));
  }
}
