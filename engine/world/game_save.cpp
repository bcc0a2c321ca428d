// Saved games: the snapshot layout, saving to buffers and files, and loads that are read whole
// into plain records and a detached set of rooms before anything of the running game changes.
#include "engine/world/game_save.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/variable_access.h"
#include "engine/world/game_state.h"
#include "engine/world/header_chunk.h"
#include "engine/world/instance.h"
#include "engine/world/layers.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/save_stream.h"

namespace {

// Constants ---------------------------------------------------------------------------------
constexpr int32_t kSaveBufferSize = 131072;
constexpr int32_t kBufferGrow = 1;
// The smallest records, for checking counts against the bytes left.
constexpr int32_t kTileBytes = 14 * 4;
constexpr int32_t kRoomSlotBytes = 4;

// Module state ------------------------------------------------------------------------------
struct LoadQueue {
  int32_t pendingBuffer = -1;    // the buffer a load takes at the next step
  int32_t temporaryBuffer = -1;  // made by a file load; deleted once the load was tried
  std::string pendingName;       // the file name or buffer id, for the warning
  std::string requestedFile;     // for the room request -300
  int32_t lastMarker = 0;
};
LoadQueue g_queue;

// The game-state block ------------------------------------------------------------------------
struct SavedState {
  int32_t gameId = 0, room = -1, roomRequest = -1, transitionKind = 0, score = 0;
  bool showScore = true, captionSet = false;
  std::string scoreCaption;
  int32_t lives = -1;
  bool showLives = false;
  std::string livesCaption;
  double health = 100;
  bool showHealth = false;
  std::string healthCaption;
  int32_t cursorSprite = -1, stepCounter = 0;
  bool drawEvent = true;
  bool runTime = false;  // the run-time variables follow the globals and each instance record
};

void WriteState(SaveWriter& out, int32_t marker) {
  const GameStateValues& g = GameState();
  out.S32(marker);
  out.S32(Header().gameId);
  out.S32(MainLoop().currentRoomIndex);
  out.S32(MainLoop().roomRequest);
  out.S32(g.transitionKind);
  out.S32(g.score);
  out.Flag(g.showScore);
  out.Flag(g.captionSet);
  out.Text(GameState_CaptionText(g.captionScore));
  out.S32(g.lives);
  out.Flag(g.showLives);
  out.Text(GameState_CaptionText(g.captionLives));
  out.F64(g.health);
  out.Flag(g.showHealth);
  out.Text(GameState_CaptionText(g.captionHealth));
  out.S32(g.cursorSprite);
  out.S32(MainLoop().stepCounter);
  out.Flag(MainLoop().drawingEnabled);
}

// False when the marker is not this format's (nothing else is read) or the block is short.
bool ReadState(SaveReader& in, SavedState* s) {
  g_queue.lastMarker = in.S32();
  if (!in.Ok() || (g_queue.lastMarker != kSaveFormatMarker && g_queue.lastMarker != kSaveFormatRunTimeMarker))
    return false;
  s->runTime = g_queue.lastMarker == kSaveFormatRunTimeMarker;
  s->gameId = in.S32();
  s->room = in.S32();
  s->roomRequest = in.S32();
  s->transitionKind = in.S32();
  s->score = in.S32();
  s->showScore = in.Flag();
  s->captionSet = in.Flag();
  s->scoreCaption = in.Text();
  s->lives = in.S32();
  s->showLives = in.Flag();
  s->livesCaption = in.Text();
  s->health = in.F64();
  s->showHealth = in.Flag();
  s->healthCaption = in.Text();
  s->cursorSprite = in.S32();
  s->stepCounter = in.S32();
  s->drawEvent = in.Flag();
  return in.Ok();
}

void ApplyState(const SavedState& s) {
  GameStateValues& g = GameState();
  Header().gameId = s.gameId;
  MainLoop().currentRoomIndex = s.room;
  MainLoop().roomRequest = s.roomRequest;
  g.transitionKind = s.transitionKind;
  g.score = s.score;
  g.showScore = s.showScore;
  g.captionSet = s.captionSet;
  GameState_SetCaption(&g.captionScore, s.scoreCaption.c_str());
  g.lives = s.lives;
  g.showLives = s.showLives;
  GameState_SetCaption(&g.captionLives, s.livesCaption.c_str());
  g.health = s.health;
  g.showHealth = s.showHealth;
  GameState_SetCaption(&g.captionHealth, s.healthCaption.c_str());
  g.cursorSprite = s.cursorSprite;
  MainLoop().stepCounter = s.stepCounter;
  MainLoop().drawingEnabled = s.drawEvent;
}

// Rooms ---------------------------------------------------------------------------------------
// A float as a whole number of a saved view field (out-of-range values are clamped).
int32_t WholeNumber(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

bool WriteInstances(SaveWriter& out, RoomInstanceList& list, bool runTime) {
  out.S32(list.count);
  for (CInstance* i = list.first; i && out.Ok(); i = i->next_instance) {
    if (!i->Serialise(out.Buffer())) out.Fail();
    if (runTime && out.Ok() && !Variable_WriteRunTimeSlots(out.Buffer(), i, Instance_DeclaredSlotCount())) out.Fail();
  }
  return out.Ok();
}

void WriteRoom(SaveWriter& out, CRoom* room, bool runTime) {
  // The physics world is not part of a saved game.
  if (room->physicsWorld) ShowError("ERROR: game_save unavailable for rooms using physics", true);
  out.Text(room->caption.value_or(""));
  out.S32(room->width);
  out.S32(room->height);
  out.S32(room->speed);
  out.Flag(room->persistent);
  out.U32(static_cast<uint32_t>(room->colour));
  out.Flag(room->showColour);
  out.Text(room->creationCodeText.value_or(""));
  for (const RoomBackground& b : room->backgrounds) {
    out.Flag(b.visible);
    out.Flag(b.foreground);
    out.S32(b.index);
    out.F32(b.x);
    out.F32(b.y);
    out.Flag(b.tileHorizontally);
    out.Flag(b.tileVertically);
    out.F32(b.hspeed);
    out.F32(b.vspeed);
    out.F32(b.xscale);
    out.F32(b.yscale);
    out.S32(b.blend);
    out.F32(b.alpha);
  }
  out.Flag(room->viewsEnabled);
  for (const RoomView& v : room->views) {
    out.Flag(v.visible);
    for (float f : {v.xview, v.yview, v.wview, v.hview}) out.S32(WholeNumber(f));
    for (int32_t p : {v.xport, v.yport, v.wport, v.hport}) out.S32(p);
    out.F32(v.angle);
    for (int32_t p : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.object, v.surfaceId}) out.S32(p);
  }
  out.S32(room->TileCount());
  for (int32_t k = 0; k < room->TileCount(); ++k) {
    const RoomTile& t = room->Tile(k);
    out.F32(t.x);
    out.F32(t.y);
    for (int32_t p : {t.background, t.left, t.top, t.width, t.height}) out.S32(p);
    out.F32(t.depth);
    out.S32(t.id);
    out.F32(t.xscale);
    out.F32(t.yscale);
    out.S32(t.blend);
    out.F32(t.alpha);
    out.Flag(t.visible);
  }
  WriteInstances(out, room->active, runTime);
  WriteInstances(out, room->deactivated, runTime);
}

void WriteRooms(SaveWriter& out, bool runTime) {
  const int32_t n = MainLoop_LiveRoomCount();
  out.S32(n);
  out.S32(Instance_LastId());
  out.S32(Room_LastTileId());
  for (int32_t i = 0; i < n && out.Ok(); ++i) {
    CRoom* room = MainLoop_LiveRoom(i);
    out.Flag(room != nullptr);
    if (room) WriteRoom(out, room, runTime);
  }
}

// Whether the game holds a variable made at run time anywhere a snapshot reaches.
bool HasRunTimeVariables() {
  if (Variable_HasRunTimeSlots(Variable_GlobalObject(), Variable_GlobalCount())) return true;
  for (int32_t r = 0; r < MainLoop_LiveRoomCount(); ++r) {
    CRoom* room = MainLoop_LiveRoom(r);
    for (RoomInstanceList* list : {room ? &room->active : nullptr, room ? &room->deactivated : nullptr})
      for (CInstance* i = list ? list->first : nullptr; i; i = i->next_instance)
        if (Variable_HasRunTimeSlots(i, Instance_DeclaredSlotCount())) return true;
  }
  return false;
}

// The run-time variables of a read instance, held until the snapshot is applied (their names may
// need ids, which is a change to the running game).
struct PendingRunTimeSlots {
  CInstance* instance;
  NamedValues values;
};

// Reads a list of instance records into a room; the instances stay outside every table and
// object list until the snapshot is applied.
bool ReadInstances(SaveReader& in, RoomInstanceList* list, bool deactivatedList, bool runTime,
                   std::vector<PendingRunTimeSlots>* pending) {
  const int32_t n = in.Count(Instance_SavedRecordMinimumBytes());
  for (int32_t k = 0; k < n && in.Ok(); ++k) {
    auto* instance = new CInstance(0, 0, 0, -1, false);
    NamedValues values;
    if (!instance->Deserialise(in.Buffer(), false) || (runTime && !Variable_ParseRunTimeSlots(in.Buffer(), &values))) {
      delete instance;
      in.Fail();
      break;
    }
    if (deactivatedList) RoomInstanceList_Append(list, instance);
    else RoomInstanceList_InsertByDepth(list, instance);
    if (!values.entries.empty()) pending->push_back({instance, std::move(values)});
  }
  return in.Ok();
}

std::unique_ptr<CRoom> ReadRoom(SaveReader& in, bool runTime, std::vector<PendingRunTimeSlots>* pending) {
  auto room = std::make_unique<CRoom>();
  room->caption = in.Text();
  room->width = in.S32();
  room->height = in.S32();
  room->speed = in.S32();
  room->persistent = in.Flag();
  room->colour = static_cast<int32_t>(in.U32());
  room->showColour = in.Flag();
  room->creationCodeText = in.Text();
  for (RoomBackground& b : room->backgrounds) {
    b.visible = in.Flag();
    b.foreground = in.Flag();
    b.index = in.S32();
    b.x = in.F32();
    b.y = in.F32();
    b.tileHorizontally = in.Flag();
    b.tileVertically = in.Flag();
    b.hspeed = in.F32();
    b.vspeed = in.F32();
    b.xscale = in.F32();
    b.yscale = in.F32();
    b.blend = in.S32();
    b.alpha = in.F32();
  }
  room->viewsEnabled = in.Flag();
  for (RoomView& v : room->views) {
    v.visible = in.Flag();
    for (float* f : {&v.xview, &v.yview, &v.wview, &v.hview}) *f = static_cast<float>(in.S32());
    for (int32_t* p : {&v.xport, &v.yport, &v.wport, &v.hport}) *p = in.S32();
    v.angle = in.F32();
    for (int32_t* p : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.object, &v.surfaceId}) *p = in.S32();
  }
  const int32_t tiles = in.Count(kTileBytes);
  for (int32_t k = 0; k < tiles && in.Ok(); ++k) {
    RoomTile t;
    t.x = in.F32();
    t.y = in.F32();
    for (int32_t* p : {&t.background, &t.left, &t.top, &t.width, &t.height}) *p = in.S32();
    t.depth = in.F32();
    t.id = in.S32();
    t.xscale = in.F32();
    t.yscale = in.F32();
    t.blend = in.S32();
    t.alpha = in.F32();
    t.visible = in.Flag();
    if (in.Ok()) room->AddTileKeepingId(t);
  }
  if (!in.Ok() || !ReadInstances(in, &room->active, false, runTime, pending) ||
      !ReadInstances(in, &room->deactivated, true, runTime, pending))
    return nullptr;
  return room;
}

struct SavedRooms {
  int32_t lastInstanceId = 0;
  int32_t lastTileId = 0;
  std::vector<std::unique_ptr<CRoom>> rooms;  // null for an empty slot
  std::vector<PendingRunTimeSlots> runTimeSlots;
};

bool ReadRooms(SaveReader& in, SavedRooms* s, bool runTime) {
  const int32_t n = in.Count(kRoomSlotBytes);
  s->lastInstanceId = in.S32();
  s->lastTileId = in.S32();
  for (int32_t i = 0; i < n && in.Ok(); ++i) {
    if (!in.Flag()) {
      s->rooms.emplace_back();
      continue;
    }
    std::unique_ptr<CRoom> room = ReadRoom(in, runTime, &s->runTimeSlots);
    if (!room) {
      in.Fail();
      break;
    }
    // Layer definitions are not part of a snapshot: a live room's are those of its resource, and
    // an instance the room placed goes back to the layer that placed it.
    if (const CRoom* resource = Room_Data(i)) {
      room->CopyLayerDefinitions(resource->layerDefinitions);
      for (RoomInstanceList* list : {&room->active, &room->deactivated})
        for (CInstance* instance = list->first; instance; instance = instance->next_instance)
          instance->layer_id = room->FindInstanceLayer(instance->id);
    }
    s->rooms.push_back(std::move(room));
  }
  return in.Ok();
}

void ApplyRooms(SavedRooms* s, int32_t currentIndex) {
  // The layer list borrows records of the current room's definitions, which go with its room.
  Layer_ClearAll();
  // The running game's instances go first: the current room's, then anything left in the table.
  if (CRoom* current = Room_GetCurrent()) {
    current->DeleteAllInstances();
    current->DeleteAllDeactivated();
  }
  Instance_FreeAll();
  Room_SetCurrent(nullptr);
  Instance_SetLastId(s->lastInstanceId);
  Room_SetLastTileId(s->lastTileId);
  MainLoop_ReplaceLiveRooms(std::move(s->rooms));
  for (PendingRunTimeSlots& p : s->runTimeSlots) Variable_ApplyRunTimeSlots(p.instance, &p.values);
  s->runTimeSlots.clear();
  CRoom* room = MainLoop_LiveRoom(currentIndex);
  Room_SetCurrent(room);
  if (!room) return;
  RenderService().GR_Window_FitToRoom();
  // Only the current room's instances are live: in the id table and their objects' lists. Those
  // of rooms kept for later stay outside until their room starts again.
  for (RoomInstanceList* list : {&room->active, &room->deactivated}) {
    for (CInstance* i = list->first; i; i = i->next_instance) {
      if (!Instance_Lookup(i->id)) Instance_AddToIdTable(i);
      if (!i->deactivated && i->object) i->object->AddInstance(i);
    }
  }
  // The room's layers again, with every instance of the id table on its layer.
  Layer_BuildForRoom(room);
}

// The whole snapshot, read before anything is applied.
struct Snapshot {
  SavedState state;
  SavedGlobals globals;
  SavedRooms rooms;
};

enum class ReadResult { Complete, Damaged, FormatChanged };

ReadResult ReadSnapshot(IBuffer* buffer, Snapshot* s) {
  SaveReader in(buffer);
  if (!ReadState(in, &s->state)) return ReadResult::Damaged;
  if (!Variable_ParseGlobals(buffer, &s->globals, s->state.runTime))
    return s->globals.countDiffers ? ReadResult::FormatChanged : ReadResult::Damaged;
  if (!ReadRooms(in, &s->rooms, s->state.runTime)) return ReadResult::Damaged;
  // Read last and applied at once when whole: nothing of the game has changed before it.
  if (!PlatformService().IO_LoadState(buffer)) return ReadResult::Damaged;
  return ReadResult::Complete;
}

void ClearQueue() {
  g_queue.pendingBuffer = -1;
  g_queue.pendingName.clear();
}

}  // namespace

bool GameSave_Write(IBuffer* buffer) {
  SaveWriter out(buffer);
  const bool runTime = HasRunTimeVariables();
  WriteState(out, runTime ? kSaveFormatRunTimeMarker : kSaveFormatMarker);
  if (!out.Ok() || !Variable_WriteGlobals(buffer, runTime)) return false;
  WriteRooms(out, runTime);
  if (!out.Ok()) return false;
  PlatformService().IO_SaveState(buffer);
  return true;
}

bool GameSave_ToFile(const char* name) {
  if (!name) return false;
  DataServices& data = DataService();
  const int32_t id = data.Buffer_Create(kSaveBufferSize, kBufferGrow, 1);
  IBuffer* buffer = data.Buffer_Get(id);
  if (!buffer) return false;
  bool saved = GameSave_Write(buffer);
  if (saved) {
    int32_t length = 0;
    const uint8_t* bytes = data.Buffer_Written(buffer, &length);
    saved = PlatformService().LoadSave_WriteFile(name, bytes, length);
  }
  data.Buffer_Delete(id);
  return saved;
}

bool GameSave_ToBuffer(int32_t bufferId) {
  IBuffer* buffer = DataService().Buffer_Get(bufferId);
  if (!buffer) return false;
  GameSave_Write(buffer);
  return true;
}

bool GameLoad_QueueBuffer(int32_t bufferId) {
  if (g_queue.temporaryBuffer != -1) {
    OutputConsole.Output("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  if (!DataService().Buffer_Get(bufferId)) {
    OutputConsole.Output("WARNING: No buffer available for %d\n", bufferId);
    return false;
  }
  g_queue.pendingBuffer = bufferId;
  g_queue.pendingName = std::to_string(bufferId);
  return true;
}

bool GameLoad_QueueFile(const char* name) {
  if (!name) {
    OutputConsole.Output("WARNING: Game load failed, null filename passed\n");
    return false;
  }
  PlatformServices& platform = PlatformService();
  int32_t size = 0;
  void* bytes = nullptr;
  if (platform.LoadSave_SaveFileExists(name)) bytes = platform.LoadSave_ReadSaveFile(name, &size);
  else if (platform.LoadSave_FileExists(name)) bytes = platform.LoadSave_ReadBundleFile(name, &size);
  if (!bytes) {
    OutputConsole.Output("WARNING: Game load failed, %s not found\n", name);
    return false;
  }
  const int32_t id = DataService().Buffer_FromBytes(bytes, size);
  MemoryManager::Free(bytes);
  if (id < 0) return false;
  const bool queued = GameLoad_QueueBuffer(id);
  if (!queued) {
    DataService().Buffer_Delete(id);
    return false;
  }
  g_queue.temporaryBuffer = id;
  g_queue.pendingName = name;
  return true;
}

void GameLoad_RequestFile(const char* name) {
  g_queue.requestedFile = name ? name : "";
  MainLoop().roomRequest = kRoomRequestLoad;
}

void GameLoad_QueueRequested() {
  if (g_queue.requestedFile.empty()) return;
  const std::string name = g_queue.requestedFile;
  g_queue.requestedFile.clear();
  GameLoad_QueueFile(name.c_str());
}

bool GameLoad_ApplyPending() {
  if (g_queue.pendingBuffer < 0) return false;
  const int32_t id = g_queue.pendingBuffer;
  const std::string name = g_queue.pendingName;
  ClearQueue();
  bool applied = false;
  if (IBuffer* buffer = DataService().Buffer_Get(id)) {
    Snapshot snapshot;
    switch (ReadSnapshot(buffer, &snapshot)) {
      case ReadResult::Complete:
        ApplyState(snapshot.state);
        Variable_ApplyGlobals(&snapshot.globals);
        ApplyRooms(&snapshot.rooms, snapshot.state.room);
        applied = true;
        break;
      case ReadResult::FormatChanged:
        RuntimeError("Save game format has changed");
        break;
      case ReadResult::Damaged:
        OutputConsole.Output("WARNING: Game load failed, %s is damaged\n", name.c_str());
        break;
    }
  } else {
    OutputConsole.Output("WARNING: No buffer available for %d\n", id);
  }
  if (g_queue.temporaryBuffer != -1) {
    DataService().Buffer_Delete(g_queue.temporaryBuffer);
    g_queue.temporaryBuffer = -1;
  }
  return applied;
}

int32_t GameLoad_LastMarker() { return g_queue.lastMarker; }

void GameSave_Reset() {
  if (g_queue.temporaryBuffer != -1) DataService().Buffer_Delete(g_queue.temporaryBuffer);
  g_queue = LoadQueue{};
}
