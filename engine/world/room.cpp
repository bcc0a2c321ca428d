// Rooms: the room table and the room order, the ROOM reader, and the CRoom resource operations
// (reset, copy, run-time definitions). The live contents are in room_contents.cpp.
#include "engine/world/room.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/core/code.h"
#include "engine/core/data_image.h"
#include "engine/core/seams/physics_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"
#include "engine/world/instance.h"
#include "engine/world/layers.h"
#include "engine/world/main_loop.h"

namespace {

// Constants ------------------------------------------------------------------
constexpr int kPhysicsFormatVersion = 6;     // header format version with the physics fields
constexpr int kLayerRoomVersion = 2;         // room format version with the layer list
// Ten 32-bit words, the ones ReadBackground takes; ElementAt checks this many bytes before the
// first of them is read.
constexpr size_t kBackgroundElementSize = 40;
// Fourteen 32-bit words, from visible to object in the view loop of LoadFromChunk. The view's
// angle is not among them.
constexpr size_t kViewElementSize = 56;
constexpr uint16_t kFlagViewsEnabled = 0x1;
constexpr uint16_t kFlagClearWithWindowColour = 0x2;
// Works the other way round from the two flags above: a set bit makes clearDisplay false.
constexpr uint16_t kFlagNoClearDisplay = 0x4;
// The values of a layer's kind word, also stored as the kind of its elements.
constexpr int32_t kLayerBackground = 1, kLayerInstances = 2, kLayerTiles = 3;

// Module state ---------------------------------------------------------------
struct RoomModule {
  // The position is the room index. The rooms are held by pointer, so a CRoom* stays valid when
  // Room_Add makes the vector grow.
  std::vector<std::unique_ptr<CRoom>> rooms;  // empty slots are null
  // Not owned. Room_Init and Room_Free set it to null before they empty the table.
  CRoom* current = nullptr;
  int32_t lastTileId = 0;
  // False until a last tile id has been given or taken from the header; the first question for one
  // fetches it.
  bool lastTileIdSet = false;
};
RoomModule g_rooms;

// Helpers --------------------------------------------------------------------

float F32(ImageCursor& in) {
  const uint32_t bits = in.U32();
  float f;
  // Copies the bit pattern; converting the word by value would turn 0x3F800000 into 1065353216
  // instead of 1.0.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A float of the file truncated to a whole number; one that is not a number, or beyond what an
// int32 holds, would make the conversion undefined: 0, or the nearest end of the range.
int32_t TruncatedF32(ImageCursor& in) {
  const float f = F32(in);
  if (std::isnan(f)) return 0;
  if (f <= -2147483648.0f) return INT32_MIN;
  // INT32_MAX has no exact float, but 2147483648 has, so >= catches the first value that does not
  // fit. The next float below it, 2147483520, still converts.
  if (f >= 2147483648.0f) return INT32_MAX;
  return int32_t(f);
}

// A list in the image: a count and that many element offsets. Reads the offsets; false when the
// list does not fit (an offset of 0 means no list: empty).
bool ReadOffsetList(const DataImage& image, uint32_t at, std::vector<uint32_t>* out) {
  // Emptied before the test for 0, since LoadFromChunk uses one vector for list after list and
  // would otherwise see the previous offsets again.
  out->clear();
  if (at == 0) return true;
  ImageCursor in(image, at, image.Size());
  const uint32_t count = in.U32();
  // The count is checked against the bytes that are left before it is used as a size, so a damaged
  // one cannot ask for a huge allocation.
  if (!in.Ok() || !in.Fits(count, 4)) return false;
  out->reserve(count);
  for (uint32_t i = 0; i < count; ++i) out->push_back(in.U32());
  return in.Ok();
}

// A cursor on one element, already failed when size bytes do not fit there. Callers can therefore
// read all the fields and test Ok() once at the end.
ImageCursor ElementAt(const DataImage& image, uint32_t at, size_t size) {
  ImageCursor in(image, at, image.Size());
  if (!in.Fits(1, size)) in.Fail();
  return in;
}

// Scales of a stretched background: the room's size over the background's.
void Stretch(RoomBackground* b, int32_t roomWidth, int32_t roomHeight) {
  int32_t w = 0, h = 0;
  // Without a known size the scales stay as they are; so does the scale of a side that is 0, which
  // could not be divided by.
  if (!ResourceService().Background_GetSize(b->index, &w, &h)) return;
  // A room 640 wide over a background 256 wide gives 2.5.
  if (w > 0) b->xscale = float(double(roomWidth) / double(w));
  if (h > 0) b->yscale = float(double(roomHeight) / double(h));
}

// The ten words of a background element (or of a background layer).
void ReadBackground(ImageCursor& in, RoomBackground* b, bool* stretch) {
  // The order of these reads is the layout of the data. Stretch is only handed back: the scales
  // need the room's size, and a background layer still has a colour word to read after these ten.
  b->visible = in.U32() != 0;
  b->foreground = in.U32() != 0;
  b->index = in.S32();
  b->x = float(in.S32());
  b->y = float(in.S32());
  b->tileHorizontally = in.U32() != 0;
  b->tileVertically = in.U32() != 0;
  b->hspeed = float(in.S32());
  b->vspeed = float(in.S32());
  *stretch = in.U32() != 0;
}

// The creation code is still the id from the data here; LoadFromChunk replaces it with what
// Code_Register returns. On false the record may be partly filled.
bool ReadInstanceRecord(const DataImage& image, uint32_t at, RoomInstanceRecord* r) {
  ImageCursor in = ElementAt(image, at, kRoomInstanceRecordSize);
  r->x = in.S32();
  r->y = in.S32();
  r->objectIndex = in.S32();
  r->id = in.S32();
  r->creationCode = in.S32();
  r->xscale = F32(in);
  r->yscale = F32(in);
  r->colour = in.U32();
  r->angle = F32(in);
  return in.Ok();
}

bool ReadTileRecord(const DataImage& image, uint32_t at, RoomTileRecord* r) {
  ImageCursor in = ElementAt(image, at, kRoomTileRecordSize);
  r->x = in.S32();
  r->y = in.S32();
  r->background = in.S32();
  r->left = in.S32();
  r->top = in.S32();
  r->width = in.S32();
  r->height = in.S32();
  r->depth = in.S32();
  r->id = in.S32();
  r->xscale = F32(in);
  r->yscale = F32(in);
  r->colour = in.U32();
  return in.Ok();
}

// On false, out already has its full length but not all its records, so the caller has to drop it;
// LoadFromChunk gives up the whole room.
bool ReadTileList(const DataImage& image, uint32_t at, std::vector<RoomTileRecord>* out) {
  std::vector<uint32_t> offsets;
  if (!ReadOffsetList(image, at, &offsets)) return false;
  out->resize(offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i)
    if (!ReadTileRecord(image, offsets[i], &(*out)[i])) return false;
  return true;
}

// Writes the message and returns false, so that a reader can leave with "return Fail(...)". The
// name is empty while the room's own name has not been read.
bool Fail(std::string* why, const char* what, const std::string& name) {
  *why = std::string(what) + " of room " + (name.empty() ? "<unnamed>" : name) + " lies outside the data";
  return false;
}

}  // namespace

RoomTile TileFromRecord(const RoomTileRecord& r) {
  RoomTile t;
  t.x = float(r.x);
  t.y = float(r.y);
  t.background = r.background;
  t.left = r.left;
  t.top = r.top;
  t.width = r.width;
  t.height = r.height;
  t.depth = float(r.depth);
  t.id = r.id;
  t.xscale = r.xscale;
  t.yscale = r.yscale;
  // The low 24 bits are the colour and the top 8 the alpha: 0x80FFFFFF gives blend 0xFFFFFF and
  // alpha 128/255, about 0.5.
  t.blend = int32_t(r.colour & 0xFFFFFFu);
  t.alpha = float(double(r.colour >> 24) / 255.0);
  t.visible = true;
  return t;
}

// CRoom: construction and reset -------------------------------------------------------

CRoom::CRoom() { Clear(); }

// The physics world is held by a plain pointer, so it takes Clear to delete it; no member's
// destructor would.
CRoom::~CRoom() { Clear(); }

// Puts the room back to its defaults but leaves name and ownsDefinition alone. Room_Duplicate
// relies on both: it sets them before Assign, which starts with this call.
void CRoom::Clear() {
  tileSearchHint = -1;
  caption.reset();
  creationCodeText.reset();
  creationCode.reset();
  hasDefinition = false;
  instanceDefinitions.reset();
  tileDefinitions.reset();
  width = 640;
  height = 480;
  speed = 30;
  persistent = false;
  colour = 0xC0C0C0;
  showColour = true;
  // The world goes before the instances: its bodies let go of them first.
  if (void* world = std::exchange(physicsWorldObject, nullptr)) PhysicsService().PhysicsWorld_Delete(world);
  physicsWorld = false;
  physicsGravityX = physicsGravityY = 0;
  physicsPixelsToMetres = 0;
  backgrounds.fill(RoomBackground{});
  for (RoomView& v : views) {
    // A view's surface outlives the reset; everything else in the view goes back to its default.
    const int32_t surface = v.surfaceId;
    v = RoomView{};
    v.surfaceId = surface;
  }
  viewsEnabled = clearWithWindowColour = clearDisplay = false;
  DeleteAllInstances();
  DeleteAllDeactivated();
  creationList.clear();
  tiles.clear();
  // clear() alone would keep the memory of the old tiles allocated.
  tiles.shrink_to_fit();
  tileCapacity = 0;
  // Counted up, not set back to 0, so that a version noted before the reset no longer matches.
  ++tileArrayVersion;
  ClearLayerDefinitions();
}

void CRoom::SetName(const char* text) { name = text ? text : ""; }

// Reading ------------------------------------------------------------------------------

bool CRoom::LoadFromChunk(const ChunkView& chunk, size_t entry, std::string* why) {
  // Reads the fixed part of the entry first, then the lists it points to. A false return leaves
  // the room half filled with the reason in why, and Room_LoadChunk then discards it.
  Clear();
  hasDefinition = true;
  const DataImage& image = chunk.image;
  ImageCursor in(image, entry, image.Size());
  const char* nameText = in.Text();
  const char* captionText = in.Text();
  if (!in.Ok()) return Fail(why, "the name or caption", "");
  SetName(nameText);
  if (captionText) caption = captionText;
  width = in.S32();
  height = in.S32();
  speed = in.S32();
  persistent = in.U32() != 0;
  colour = in.S32();
  showColour = in.U32() != 0;
  // Read whether or not there is code to run, because the cursor has to move past the word to
  // reach the flags.
  const int32_t codeId = in.S32();
  if (CompiledGamePresent || GameData().hasCode) {
    creationCodeText = std::string();
    if (codeId != -1) {
      creationCode = std::make_shared<CCode>(codeId, false);
      // The trace name is built from the room's name, so SetName has to come first.
      Code_NoteOwner(codeId, Code_RoomTraceName(name.c_str()));
    }
  }
  const uint16_t flags = in.U16();
  viewsEnabled = (flags & kFlagViewsEnabled) != 0;
  clearWithWindowColour = (flags & kFlagClearWithWindowColour) != 0;
  clearDisplay = (flags & kFlagNoClearDisplay) == 0;
  const int16_t roomVersion = int16_t(in.U16());
  // The four offsets are only collected here. The lists are followed once the whole entry has
  // proved readable.
  const uint32_t backgroundList = in.U32();
  const uint32_t viewList = in.U32();
  const uint32_t instanceList = in.U32();
  const uint32_t tileList = in.U32();
  uint32_t layerList = 0;
  // Entries of older formats do not have these words. The cursor then stays put, and the layer
  // list offset, if there is one, is read straight after the tile list's.
  if (Header().formatVersion >= kPhysicsFormatVersion) {
    physicsWorld = in.U32() != 0;
    in.Skip(16);  // the world's extent is not used
    physicsGravityX = TruncatedF32(in);
    physicsGravityY = TruncatedF32(in);
    physicsPixelsToMetres = F32(in);
  }
  // Ok() is tested here as well as below, so that no world is created from numbers read past the
  // end of the data.
  if (physicsWorld && in.Ok()) {
    physicsWorldObject = PhysicsService().PhysicsWorld_Create(physicsPixelsToMetres, speed);
    if (physicsWorldObject)
      PhysicsService().PhysicsWorld_SetGravity(physicsWorldObject, float(physicsGravityX), float(physicsGravityY));
  }
  if (roomVersion >= kLayerRoomVersion) layerList = in.U32();
  if (!in.Ok()) return Fail(why, "the entry", name);

  std::vector<uint32_t> offsets;
  if (!ReadOffsetList(image, backgroundList, &offsets)) return Fail(why, "the background list", name);
  // backgrounds has a fixed number of slots, so the count is checked before it serves as an index.
  // With a shorter list the remaining slots keep the defaults from Clear.
  if (offsets.size() > size_t(kRoomBackgroundCount)) {
    *why = "room " + name + " has more than 8 backgrounds";
    return false;
  }
  for (size_t i = 0; i < offsets.size(); ++i) {
    ImageCursor b = ElementAt(image, offsets[i], kBackgroundElementSize);
    RoomBackground& slot = backgrounds[i];
    bool stretch = false;
    ReadBackground(b, &slot, &stretch);
    if (!b.Ok()) return Fail(why, "a background", name);
    // Needs width and height, which were read with the fixed part above.
    if (stretch) Stretch(&slot, width, height);
  }

  if (!ReadOffsetList(image, viewList, &offsets)) return Fail(why, "the view list", name);
  if (offsets.size() > size_t(kRoomViewCount)) {
    *why = "room " + name + " has more than 8 views";
    return false;
  }
  for (size_t i = 0; i < offsets.size(); ++i) {
    ImageCursor v = ElementAt(image, offsets[i], kViewElementSize);
    RoomView& view = views[i];
    view.visible = v.U32() != 0;
    view.xview = float(v.S32());
    view.yview = float(v.S32());
    view.wview = float(v.S32());
    view.hview = float(v.S32());
    view.xport = v.S32();
    view.yport = v.S32();
    view.wport = v.S32();
    view.hport = v.S32();
    view.hborder = v.S32();
    view.vborder = v.S32();
    view.hspeed = v.S32();
    view.vspeed = v.S32();
    view.object = v.S32();
    // Not stored in the data: every view starts unrotated.
    view.angle = 0;
    if (!v.Ok()) return Fail(why, "a view", name);
  }

  if (!ReadOffsetList(image, instanceList, &offsets)) return Fail(why, "the instance list", name);
  // An empty list leaves instanceDefinitions unset, while tileDefinitions below is set even when
  // it holds nothing.
  if (!offsets.empty()) {
    instanceDefinitions.emplace(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
      RoomInstanceRecord& r = (*instanceDefinitions)[i];
      if (!ReadInstanceRecord(image, offsets[i], &r)) return Fail(why, "an instance", name);
      const int32_t instanceCode = r.creationCode;
      // Has to see the id from the data, which the next statement overwrites.
      if (instanceCode != -1) Code_NoteOwner(instanceCode, Code_RoomInstanceTraceName(name.c_str(), instanceCode));
      // From here on the record holds the value that Assign passes to Code_GetByIndex.
      r.creationCode = Code_Register(instanceCode, false);
    }
  }

  tileDefinitions.emplace();
  if (!ReadTileList(image, tileList, &*tileDefinitions)) return Fail(why, "the tile list", name);

  if (roomVersion >= kLayerRoomVersion && layerList != 0) {
    if (!ReadOffsetList(image, layerList, &offsets)) return Fail(why, "the layer list", name);
    for (uint32_t at : offsets) {
      // No size can be checked up front, since a layer's length depends on its kind; the cursor's
      // state is tested after the reads.
      ImageCursor l(image, at, image.Size());
      RoomLayerRecord layer;
      layer.id = l.S32();
      layer.kind = l.S32();
      // The depth word counts hundreds from -100; computed in 64 bits, a depth outside 32 bits is damage.
      const int64_t depth = (int64_t(l.S32()) + 1) * 100;
      // A stored -1 gives depth 0 and a stored 0 gives 100. A stored 21474836 gives 2147483700,
      // just above INT32_MAX, and is refused.
      if (depth < INT32_MIN || depth > INT32_MAX) {
        *why = "room " + name + " has a layer depth outside 32 bits";
        return false;
      }
      layer.depth = int32_t(depth);
      // Only ever raised here, whichever order the rooms and their layers come in.
      if (layer.id > Layer_NextId()) Layer_SetNextId(layer.id);
      if (layer.kind == kLayerBackground) {
        RoomLayerElement e;
        e.kind = kLayerBackground;
        e.background = std::make_unique<RoomBackground>();
        bool stretch = false;
        ReadBackground(l, e.background.get(), &stretch);
        // An eleventh word that plain room backgrounds do not have: colour in the low 24 bits,
        // alpha in the top 8.
        const uint32_t word = l.U32();
        e.background->blend = int32_t(word & 0xFFFFFFu);
        e.background->alpha = float(double(word >> 24) / 255.0);
        if (stretch) Stretch(e.background.get(), width, height);
        layer.elements.push_back(std::move(e));
      } else if (layer.kind == kLayerInstances) {
        const uint32_t count = l.U32();
        // Checked before the loop, so that a damaged count cannot make it add elements without
        // end.
        if (!l.Fits(count, 4)) return Fail(why, "a layer", name);
        for (uint32_t k = 0; k < count; ++k) {
          RoomLayerElement e;
          e.kind = kLayerInstances;
          // Only the id is kept; FindInstanceLayer searches these elements when Assign creates the
          // instance.
          e.instanceId = l.S32();
          layer.elements.push_back(std::move(e));
        }
      } else if (layer.kind == kLayerTiles) {
        const uint32_t list = l.U32();
        auto records = std::make_unique<std::vector<RoomTileRecord>>();
        if (l.Ok() && !ReadTileList(image, list, records.get())) return Fail(why, "a tile layer", name);
        // A tile layer without tiles is still kept as a layer, with no element in it.
        if (!records->empty()) {
          RoomLayerElement e;
          e.kind = kLayerTiles;
          e.tiles = std::move(records);
          layer.elements.push_back(std::move(e));
        }
      }
      // Covers the reads of all kinds, including a failed tile list offset, which the branch above
      // passes over. A layer of another kind gets this far with no elements.
      if (!l.Ok()) return Fail(why, "a layer", name);
      layerDefinitions.push_back(std::move(layer));
    }
  }
  return true;
}

// Copying -------------------------------------------------------------------------------

void CRoom::Assign(const CRoom* source, bool createInstances) {
  // Source has to be another room, since this would empty it before it is read. With a null source
  // the result is simply a cleared room.
  Clear();
  if (!source) return;
  caption = source->caption;
  width = source->width;
  height = source->height;
  speed = source->speed;
  persistent = source->persistent;
  colour = source->colour;
  showColour = source->showColour;
  creationCodeText = source->creationCodeText;
  // Both rooms refer to the same code object; it is not compiled or copied again.
  creationCode = source->creationCode;
  physicsWorld = source->physicsWorld;
  physicsGravityX = source->physicsGravityX;
  physicsGravityY = source->physicsGravityY;
  physicsPixelsToMetres = source->physicsPixelsToMetres;
  // The copy has the source's settings (scale, update speed, iterations, gravity), no bodies.
  if (source->physicsWorldObject) physicsWorldObject = PhysicsService().PhysicsWorld_Copy(source->physicsWorldObject);
  backgrounds = source->backgrounds;
  viewsEnabled = source->viewsEnabled;
  clearWithWindowColour = source->clearWithWindowColour;
  clearDisplay = source->clearDisplay;
  for (size_t v = 0; v < views.size(); ++v) {
    // The same exception as in Clear: this room's views keep their own surfaces and take the rest
    // from the source.
    const int32_t surface = views[v].surfaceId;
    views[v] = source->views[v];
    views[v].surfaceId = surface;
  }

  // A room that owns its definition, as a duplicate does, gets its own copies of the instance and
  // tile records. Any other room takes over just the flag, and its lists stay unset as Clear left
  // them.
  if (ownsDefinition) {
    hasDefinition = true;
    instanceDefinitions.emplace(source->instanceDefinitions.value_or(std::vector<RoomInstanceRecord>{}));
    tileDefinitions.emplace(source->tileDefinitions.value_or(std::vector<RoomTileRecord>{}));
  } else {
    hasDefinition = source->hasDefinition;
  }
  // Has to come before the instances are created, because FindInstanceLayer looks through this
  // room's copy of the layers.
  CopyLayerDefinitions(source->layerDefinitions);

  // Builds the live contents from the source's records. Room_Assign asks for this; Room_Duplicate
  // does not, so its room holds the records without instances made from them.
  if (createInstances && source->hasDefinition) {
    if (source->instanceDefinitions) {
      creationList.reserve(source->instanceDefinitions->size());
      for (const RoomInstanceRecord& r : *source->instanceDefinitions) {
        // A damaged file may repeat an id; a second entry would leave the id table pointing at
        // a deleted instance later.
        if (r.objectIndex < 0 || Instance_Lookup(r.id)) continue;
        auto* instance = new CInstance(float(r.x), float(r.y), r.id, r.objectIndex, true);
        instance->creation_code = Code_GetByIndex(r.creationCode);
        instance->SetImageXScale(r.xscale);
        instance->SetImageYScale(r.yscale);
        instance->SetImageAngle(r.angle);
        instance->image_blend = r.colour & 0xFFFFFFu;
        instance->image_alpha = float(double(r.colour >> 24) / 255.0);
        instance->CreatePhysicsBody(this);
        instance->layer_id = FindInstanceLayer(r.id);
        RoomInstanceList_InsertByDepth(&active, instance);
        // Entered at once, so that a later record with the same id is found by the lookup at the
        // top of the loop and skipped.
        Instance_AddToIdTable(instance);
        // Keeps the order of the records, which the active list loses by being sorted by depth.
        creationList.push_back(r.id);
      }
    }
    if (source->tileDefinitions)
      for (const RoomTileRecord& r : *source->tileDefinitions) {
        tiles.push_back(TileFromRecord(r));
        tileCapacity = int32_t(tiles.size());
      }
  } else if (!ownsDefinition) {
    // Nothing was built from records, so the live tiles are copied as they stand. A room with its
    // own definition gets none, having the tile records instead.
    tiles = source->tiles;
    tileCapacity = source->tileCapacity;
  }
  ++tileArrayVersion;

  // Runs whatever was done above and does nothing for a source without live instances. Each copy
  // starts with the source's id and object index -1, and CopyFrom fills in the rest.
  for (CInstance* i = source->active.first; i; i = i->next_instance) {
    auto* copy = new CInstance(i->x, i->y, i->id, -1, false);
    copy->CopyFrom(i, true);
    RoomInstanceList_InsertByDepth(&active, copy);
    Instance_AddToIdTable(copy);
  }
  for (CInstance* i = source->deactivated.first; i; i = i->next_instance) {
    auto* copy = new CInstance(i->x, i->y, i->id, -1, false);
    copy->CopyFrom(i, false);
    // Appended, so the deactivated instances keep the source's order; the active ones above are
    // placed by depth.
    RoomInstanceList_Append(&deactivated, copy);
    Instance_AddToIdTable(copy);
  }
}

// Run-time definitions -------------------------------------------------------------------

void CRoom::MakeBlankDefinition() {
  // The same state as a loaded room with empty lists: tile records set but empty, instance records
  // unset until AddInstanceData adds the first.
  hasDefinition = true;
  tileDefinitions.emplace();
  instanceDefinitions.reset();
}

int32_t CRoom::AddInstanceData(double x, double y, int32_t objectIndex) {
  if (!instanceDefinitions) instanceDefinitions.emplace();
  RoomInstanceRecord r;
  // Drops the fraction towards zero: 10.9 becomes 10 and -10.9 becomes -10.
  r.x = int32_t(x);
  r.y = int32_t(y);
  r.objectIndex = objectIndex;
  r.id = Instance_NewId();
  // No creation code, the same mark as in the data.
  r.creationCode = -1;
  instanceDefinitions->push_back(r);
  hasDefinition = true;
  return r.id;
}

int32_t CRoom::AddTileData(int32_t background, int32_t left, int32_t top, int32_t w, int32_t h, int32_t x, int32_t y,
                           int32_t depth, float xscale, float yscale, uint32_t colourWord) {
  if (!tileDefinitions) tileDefinitions.emplace();
  // Filled by position in the record's field order, which is not the order of the parameters: x
  // and y come first here. Two whole numbers swapped would still compile.
  const RoomTileRecord r{x, y, background, left, top, w, h, depth, Room_NewTileId(), xscale, yscale, colourWord};
  tileDefinitions->push_back(r);
  hasDefinition = true;
  return r.id;
}

// Leaves an empty list in place, not an unset one, and does not touch hasDefinition.
void CRoom::ClearTileData() { tileDefinitions.emplace(); }

// Searches the layers in order and returns the id of the first that lists the instance, or -1.
// Layers of other kinds are passed over because their elements name no instance.
int32_t CRoom::FindInstanceLayer(int32_t instanceId) const {
  for (const RoomLayerRecord& layer : layerDefinitions) {
    if (layer.kind != kLayerInstances) continue;
    for (const RoomLayerElement& e : layer.elements)
      if (e.instanceId == instanceId) return layer.id;
  }
  return -1;
}

// Copies element by element because the elements own their background and tiles through
// unique_ptr, so a layer cannot be copied by assignment. Adds to what is there; Assign calls it on
// a list just cleared.
void CRoom::CopyLayerDefinitions(const std::vector<RoomLayerRecord>& source) {
  for (const RoomLayerRecord& from : source) {
    RoomLayerRecord layer;
    layer.id = from.id;
    layer.kind = from.kind;
    layer.depth = from.depth;
    for (const RoomLayerElement& e : from.elements) {
      RoomLayerElement copy;
      copy.kind = e.kind;
      copy.instanceId = e.instanceId;
      if (e.background) copy.background = std::make_unique<RoomBackground>(*e.background);
      if (e.tiles) copy.tiles = std::make_unique<std::vector<RoomTileRecord>>(*e.tiles);
      layer.elements.push_back(std::move(copy));
    }
    layerDefinitions.push_back(std::move(layer));
  }
}

void CRoom::ClearLayerDefinitions() { layerDefinitions.clear(); }

// Room table ------------------------------------------------------------------------------

void Room_Init() {
  g_rooms.current = nullptr;
  g_rooms.rooms.clear();
  g_rooms.lastTileIdSet = false;
}

bool Room_LoadChunk(const ChunkView& chunk) {
  ImageCursor in = chunk.Cursor();
  const uint32_t count = in.U32();
  // The count is checked against the chunk before the table is resized to it.
  if (!in.Ok() || !in.Fits(count, 4)) return GameData_ChunkError(chunk, "its room count does not fit in the chunk");
  g_rooms.rooms.clear();
  g_rooms.rooms.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = in.U32();
    // An offset of 0 leaves the slot null, so the rooms after it keep their indices.
    if (entry == 0) continue;
    auto room = std::make_unique<CRoom>();
    std::string why;
    if (!room->LoadFromChunk(chunk, entry, &why)) return GameData_ChunkError(chunk, why.c_str());
    // A room enters the table only once it has been read completely; one that fails is destroyed
    // on the way out.
    g_rooms.rooms[i] = std::move(room);
  }
  return true;
}

bool Room_Prepare() { return true; }

int32_t Room_Count() { return int32_t(g_rooms.rooms.size()); }

CRoom* Room_Data(int32_t index) {
  // Null both for an index outside the table and for an empty slot, so callers need a single test.
  return index >= 0 && index < Room_Count() ? g_rooms.rooms[size_t(index)].get() : nullptr;
}

bool Room_Exists(int32_t index) { return Room_Data(index) != nullptr; }

const char* Room_GetName(int32_t index) {
  const CRoom* room = Room_Data(index);
  return room ? room->name.c_str() : "<undefined>";
}

int32_t Room_Find(const char* name) {
  if (!name) return -1;
  // Empty slots are skipped, and when two rooms share a name the lower index wins.
  for (int32_t i = 0; i < Room_Count(); ++i)
    if (const CRoom* room = Room_Data(i); room && room->name == name) return i;
  return -1;
}

int32_t Room_First() {
  // The order is a list of room indices from the header, apart from the table: with the order 3,
  // 1, 2 the first room is 3, not 0.
  const std::vector<int32_t>& order = Header().roomOrder;
  return order.empty() ? -1 : order.front();
}

int32_t Room_Last() {
  const std::vector<int32_t>& order = Header().roomOrder;
  return order.empty() ? -1 : order.back();
}

int32_t Room_Previous(int32_t room) {
  const std::vector<int32_t>& order = Header().roomOrder;
  // Starts at 1 because the first room has none before it. With the order 3, 1, 2, the room before
  // 1 is 3, and asking for 3 gives -1.
  for (size_t i = 1; i < order.size(); ++i)
    if (order[i] == room) return order[i - 1];
  return -1;
}

int32_t Room_Next(int32_t room) {
  const std::vector<int32_t>& order = Header().roomOrder;
  // Also keeps size() - 1 below from wrapping around on an empty order.
  if (order.size() < 2) return -1;
  // Goes backwards from the last but one, as the last has no successor: with three rooms it tests
  // positions 1 and 0. A room listed twice is thus found at its later place, where Room_Previous
  // finds the earlier.
  for (size_t i = order.size() - 1; i-- > 0;)
    if (order[i] == room) return order[i + 1];
  return -1;
}

int32_t Room_Add() {
  // The count before the addition is the new room's index, and also the number in its name.
  const int32_t n = Room_Count();
  char name[128];
  std::snprintf(name, sizeof name, "__newroom%d", n);
  auto room = std::make_unique<CRoom>();
  room->SetName(name);
  room->MakeBlankDefinition();
  g_rooms.rooms.push_back(std::move(room));
  return n;
}

int32_t Room_Duplicate(int32_t index) {
  const CRoom* source = Room_Data(index);
  if (!source) return -1;
  // Adding to the table may move its pointers but not the rooms, so source remains valid.
  const int32_t n = Room_Add();
  CRoom* room = Room_Data(n);
  // Has to be set before Assign, which decides by it whether to copy the records. Assign does not
  // copy the name, so the duplicate keeps its "__newroom" one.
  room->ownsDefinition = true;
  room->Assign(source, false);
  return n;
}

bool Room_Assign(int32_t target, int32_t source) {
  if (!Room_Exists(target) || !Room_Exists(source)) return false;
  // Built aside and put in place at the end, so the source can still be read when it is the target
  // itself. The target keeps its name, fetched before its old room is destroyed.
  auto room = std::make_unique<CRoom>();
  room->Assign(Room_Data(source), true);
  room->SetName(Room_GetName(target));
  g_rooms.rooms[size_t(target)] = std::move(room);
  return true;
}

void Room_Free() {
  // Done first, so that the functions linked in Room_SetCurrent report no room while the rooms are
  // being destroyed.
  Room_SetCurrent(nullptr);
  g_rooms.rooms.clear();
  g_rooms.lastTileIdSet = false;
  MainLoop().stepCounter = 0;
}

void Room_SetCurrent(CRoom* room) {
  g_rooms.current = room;
  CurrentRoomLink link;
  // These functions capture nothing and read g_rooms.current when called, so they answer for the
  // room that is current then. Without one they give false or null.
  link.present = [] { return g_rooms.current != nullptr; };
  link.firstActive = [] { return g_rooms.current ? g_rooms.current->active.first : nullptr; };
  link.persistent = [] { return g_rooms.current && g_rooms.current->persistent; };
  Instance_SetCurrentRoomLink(link);
}

CRoom* Room_GetCurrent() { return g_rooms.current; }

int32_t Room_ActiveInstanceId(int64_t index) {
  constexpr int32_t kNoone = -4;
  CRoom* room = g_rooms.current;
  if (!room || index < 0 || index >= room->active.count) return kNoone;
  // The list is seen as an array, so that an index can be looked up directly; its size is tested
  // again, apart from the list's count.
  const std::vector<CInstance*>& view = RoomInstanceList_View(&room->active);
  return uint64_t(index) < view.size() ? view[size_t(index)]->id : kNoone;
}

void Room_SetLastInstanceId(int32_t id) { Instance_SetLastId(id); }

void Room_SetLastTileId(int32_t id) {
  g_rooms.lastTileId = id;
  g_rooms.lastTileIdSet = true;
}

int32_t Room_LastTileId() {
  // The header's value counts only while none has been set; an earlier Room_SetLastTileId takes
  // precedence.
  if (!g_rooms.lastTileIdSet) Room_SetLastTileId(Header().lastTileId);
  return g_rooms.lastTileId;
}

int32_t Room_NewTileId() {
  if (!g_rooms.lastTileIdSet) Room_SetLastTileId(Header().lastTileId);
  // Counts up first, so the last id itself is not given out again: after 100 the next tile gets
  // 101.
  return ++g_rooms.lastTileId;
}

void Room_Register() {
  GameData_RegisterChunkReader("ROOM", Room_LoadChunk, Room_Init);
  GameData_SetPrepareStep(PrepareStep::Rooms, Room_Prepare);
}
