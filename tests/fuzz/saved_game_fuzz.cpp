// libFuzzer target: any bytes as a saved game, queued and applied over a live room with
// instances and tiles; a snapshot that reads whole replaces the rooms, anything else must leave
// them as they were. Nothing may crash, leak or read outside the data. With
// FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus (saved games of that game) and ends.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/runtime_error.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/variable_access.h"
#include "engine/core/variable_names.h"
#include "engine/data/buffer.h"
#include "engine/world/game_save.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/room.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

// Two live rooms: a kept one and the current one with instances (no objects) and a tile.
void MakeGame() {
  std::vector<std::unique_ptr<CRoom>> rooms(2);
  rooms[0] = std::make_unique<CRoom>();
  rooms[0]->caption = "kept";
  RoomInstanceList_InsertByDepth(&rooms[0]->active, new CInstance(1, 2, Instance_NewId(), -1, false));
  rooms[1] = std::make_unique<CRoom>();
  CRoom* room = rooms[1].get();
  room->views[0].visible = true;
  RoomTile tile;
  tile.depth = 10;
  room->AddTile(tile);
  MainLoop_ReplaceLiveRooms(std::move(rooms));
  Room_SetCurrent(room);
  MainLoop().currentRoomIndex = 1;
  room->AddInstance(5, 6, -1);
  CInstance* i = room->AddInstance(7, 8, -1);
  i->alarm[0] = 3;
  Value v = Value::MakeReal(4);
  Variable_SetGlobal(100000, kArrayWholeValue, &v);
}

// The names this run has given ids, as a game's start-up gives them; loads of snapshots with
// variables made at run time add theirs, and every input starts again from these.
int32_t NameVariables() {
  Code_Variable_Reset();
  Code_Variable_FindOrAdd("declared");
  return Code_Variable_FindOrAdd("made_at_run_time");
}

std::vector<uint8_t> SaveBytes() {
  const int32_t id = CreateBuffer(64, buffer_grow, 1);
  GameSave_ToBuffer(id);
  IBuffer* b = GetBufferById(id);
  std::vector<uint8_t> bytes(b->data, b->data + b->Position());
  DeleteBufferById(id);
  return bytes;
}

// The rooms and their instances go before the program's own tables do at exit.
void FreeGame() {
  Room_SetCurrent(nullptr);
  MainLoop_ReplaceLiveRooms({});
  Instance_FreeAll();
}

void Setup() {
  std::atexit(FreeGame);
  // A snapshot with another number of globals raises a runtime error: caught, not the end.
  CatchErrors = true;
  Data_RegisterServices();
  Variable_CreateGlobalObject(1, 2);
  NameVariables();
  MakeGame();
}

std::vector<std::vector<uint8_t>> Seeds() {
  Setup();
  std::vector<std::vector<uint8_t>> seeds = {SaveBytes()};
  Variable_PrepareGlobalFlags();
  seeds.push_back(SaveBytes());
  // Variables made at run time, on the globals and on an instance: the second layout.
  const int32_t made = NameVariables();
  Value v = Value::MakeReal(11);
  Variable_SetGlobal(made, kArrayWholeValue, &v);
  Room_GetCurrent()->active.first->SlotForWrite(made - kVariableIdBase)->Assign(&v);
  seeds.push_back(SaveBytes());
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup("saved_game_", Seeds), Setup(), true);
  (void)ready;
  const int32_t id = size > 0 ? DataService().Buffer_FromBytes(data, int32_t(size)) : CreateBuffer(1, buffer_grow, 1);
  const int32_t rooms = MainLoop_LiveRoomCount();
  CRoom* current = Room_GetCurrent();
  GameLoad_QueueBuffer(id);
  const bool applied = GameLoad_ApplyPending();
  if (!applied && (MainLoop_LiveRoomCount() != rooms || Room_GetCurrent() != current)) std::abort();
  DeleteBufferById(id);
  // A loaded game may have no current room any more: start each input from the same game.
  if (applied) {
    FreeGame();
    NameVariables();
    MakeGame();
  }
  return 0;
}
