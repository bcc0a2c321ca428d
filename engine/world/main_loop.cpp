// The main loop: frame pacing, the frame with its step, the room request, and the game and room
// start and end sequences with their persistent rooms and carried instances.
#include "engine/core/profiler.h"
#include "engine/world/game_data.h"
#include "engine/world/game_save.h"
#include "engine/world/main_loop.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/console.h"
#include "engine/core/object_gc.h"
#include "engine/core/seams/audio_services.h"
#include "engine/core/seams/debugger_services.h"
#include "engine/core/seams/particle_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/variable_access.h"
#include "engine/core/vm_debug.h"
#include "engine/world/command_line.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"
#include "engine/world/instance.h"
#include "engine/world/layers.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/runner.h"
#include "engine/world/step.h"

constinit MainLoopState main_loop_detail::state;

namespace {

// Constants ------------------------------------------------------------------
// Sub-numbers of the Other events that games and rooms raise
constexpr int32_t kOtherGameStart = 2;
constexpr int32_t kOtherGameEnd = 3;
constexpr int32_t kOtherRoomStart = 4;
constexpr int32_t kOtherRoomEnd = 5;

// Module state ---------------------------------------------------------------
MainLoopState& g_loop = main_loop_detail::state;
std::chrono::steady_clock::time_point g_timeBase = std::chrono::steady_clock::now();
PacingClock g_clock;  // null members: the steady clock and a real sleep
FrameHook g_frameHook = nullptr;
// One slot per room index: the live room of a persistent room that was left, or the current room.
std::vector<std::unique_ptr<CRoom>> g_liveRooms;
// Copies of the persistent instances of the room being left, owned until the next room starts.
std::vector<CInstance*> g_carried;

// Helpers --------------------------------------------------------------------

// The current room's speed; a speed of 0 or less is stored back as 1.
int CurrentRoomSpeed() {
  CRoom* room = Room_GetCurrent();
  if (!room) return kDefaultRoomSpeed;
  if (room->speed <= 0) room->speed = 1;
  return room->speed;
}

void PerformForAll(int32_t sub) {
  Perform_Event_All(kEventOther, sub);
  if (CRoom* room = Room_GetCurrent()) room->RemoveMarked();
}

// Takes the carried copies into the room that starts: each replaces the room's own instance of
// the same id, or becomes a new instance.
void TakeCarriedInstances(CRoom* room) {
  for (CInstance* copy : g_carried) {
    CInstance* instance = Instance_Lookup(copy->id);
    if (instance && !instance->deactivated) {
      instance->CopyFrom(copy, true);
    } else {
      instance = new CInstance(copy->x, copy->y, copy->id, copy->object_index, false);
      instance->CopyFrom(copy, true);
      RoomInstanceList_InsertByDepth(&room->active, instance);
      Instance_AddToIdTable(instance);
      Layer_AddInstance(instance);
    }
    instance->carried_over = true;
    delete copy;
  }
  g_carried.clear();
}

// Creates each instance of the creation list: Create event, then its creation code.
void CreateRoomInstances(CRoom* room) {
  for (int32_t id : room->creationList) {
    CInstance* instance = Instance_Lookup(id);
    if (!instance) continue;
    if (instance->carried_over) {
      instance->carried_over = false;
      continue;
    }
    if (instance->Marked()) continue;
    Perform_Event_Self(instance, instance, kEventCreate, 0);
    if (instance->creation_code) {
      Value result = Value::MakeUndefined();
      Code_Execute(instance, instance, instance->creation_code, &result, 0);
      result.SetUndefined();
    }
    instance->create_done = true;
  }
  room->creationList.clear();
  room->creationList.shrink_to_fit();
}

void RunRoomCreationCode(CRoom* room) {
  Value result = Value::MakeUndefined();
  if (QXObjectBase* global = Variable_GlobalObject(); global && Header().scriptObjects) {
    // Object code's room code runs on the global object, where its library and scripts live.
    auto* self = reinterpret_cast<CInstance*>(global);
    Code_Execute(self, self, room->creationCode.get(), &result, 0);
  } else {
    CInstance temporary(0, 0, 0, 0, false);
    Code_Execute(&temporary, &temporary, room->creationCode.get(), &result, 0);
  }
  result.SetUndefined();
}

}  // namespace

void MainLoop_FreeLiveRooms() {
  Layer_ClearAll();
  Room_SetCurrent(nullptr);
  g_liveRooms.clear();
}

void MainLoop_Reset() {
  MainLoop_FreeLiveRooms();
  FreeCarriedInstances();
  g_loop = MainLoopState{};
}

void MainLoop_SetFrameHook(FrameHook hook) { g_frameHook = hook; }

CRoom* MainLoop_LiveRoom(int32_t index) {
  return index >= 0 && index < MainLoop_LiveRoomCount() ? g_liveRooms[size_t(index)].get() : nullptr;
}
int32_t MainLoop_LiveRoomCount() { return int32_t(g_liveRooms.size()); }

void MainLoop_ReplaceLiveRooms(std::vector<std::unique_ptr<CRoom>> rooms) {
  Room_SetCurrent(nullptr);
  g_liveRooms = std::move(rooms);
}
int32_t MainLoop_CarriedCount() { return int32_t(g_carried.size()); }

// Timing ---------------------------------------------------------------------------------

void Timing_Init() { g_timeBase = std::chrono::steady_clock::now(); }

void Timing_SetClock(const PacingClock& clock) { g_clock = clock; }

int64_t GetTimeMicros() {
  if (g_clock.nowMicros) return g_clock.nowMicros();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_timeBase).count();
}

int64_t Frame_Wait(int64_t now, int64_t due, int speed) {
  const double wait = 1000000.0 / double(speed) - double(now - due);
  const int64_t us = wait < 0 ? 0 : int64_t(wait);
  return us > kMaxFrameWait ? kMaxFrameWait : us;
}

namespace {

// Sleeps on the clock's absolute timer until the steady clock reads end; a test clock instead
// waits the microseconds left.
void WaitUntil(int64_t end, int64_t now) {
  if (g_clock.waitMicros) {
    g_clock.waitMicros(end - now);
    return;
  }
  timespec due{};
  clock_gettime(CLOCK_MONOTONIC, &due);
  const int64_t nanos = int64_t(due.tv_nsec) + (end - now) * 1000;
  due.tv_sec += time_t(nanos / 1000000000);
  due.tv_nsec = long(nanos % 1000000000);
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
}

}  // namespace

void SleepMicros(int64_t us) {
  if (us <= 0) return;
  if (us >= kMaxSleep) us = kMaxSleep;
  const int64_t start = GetTimeMicros();
  const int64_t end = start + us;
  // The messages first, then one sleep to the deadline. A wake more than the margin early (a
  // signal) sleeps again; within the margin the frame starts.
  ProcessMessages();
  const int64_t early = int64_t(std::max(0, Settings().sleepMargin)) * 1000;
  for (int wakes = 0; wakes < kMaxSleepWakes; ++wakes) {
    const int64_t now = GetTimeMicros();
    if (now < start || now >= end || (wakes > 0 && now >= end - early)) break;
    WaitUntil(end, now);
  }
}

void SleepMicroseconds(int64_t us) { SleepMicros(us); }

// The loop ------------------------------------------------------------------------------

void Run_Start() {
  if (!g_loop.running) {
    g_loop.running = true;
    StartGame();
  }
  g_loop.running = true;
  g_loop.debuggerHold = false;
  VM_SetDebugClock(GetTimeMicros);
  EnterMainLoop();
  if (!Settings().profileDumpFile.empty()) {
    Profiler_SetClock(GetTimeMicros);
    Profiler_SetGame(GameData().path.c_str(), PlatformService().GetOSType());
    Profiler.Init(Settings().profileDumpFile.c_str(), Settings().profileDumpSeconds);
  }
}

void EnterMainLoop() {
  g_loop.frameDue = g_loop.frameWindowStart = GetTimeMicros();
  g_loop.fps = 0;
  g_loop.framesCounted = 0;
  ProcessMessages();
  RunnerConsole.Output("**********************************.\n");
  RunnerConsole.Output("Entering main loop.\n");
  RunnerConsole.Output("**********************************.\n");
  g_loop.stepTime = GetTimeMicros();
}

int RunFrame() {
  Profiler.BeginFrame();
  const int64_t now = GetTimeMicros();
  if (now < g_loop.frameDue) g_loop.frameDue = now;
  // The profiler's own time of the last frame is not the game's.
  const int64_t measured = g_profilerActive ? now - g_profilerPreviousOverhead : now;
  const int64_t wait = Frame_Wait(measured, g_loop.frameDue, CurrentRoomSpeed());
  if (g_loop.framePacing) {
    const ProfileScope section(kProfileEngine, kProfRoomSpeedSync);
    SleepMicroseconds(wait);
  }
  g_loop.frameStarted = g_loop.framePacing ? GetTimeMicros() : now + wait;
  if (!g_loop.running) {
    Profiler.EndFrame();
    return kDefaultRoomSpeed;
  }

  g_loop.frameDue = now + wait;
  if (g_loop.frameDue / 1000000 > g_loop.frameWindowStart / 1000000) {
    g_loop.fps = g_loop.framesCounted;
    g_loop.framesCounted = 0;
    g_loop.frameWindowStart = g_loop.frameDue;
  } else if (g_loop.frameDue < g_loop.frameWindowStart) {
    g_loop.frameWindowStart = g_loop.frameDue;
  }
  ++g_loop.framesCounted;

  AudioService().Sound_Tick();

  if (!g_loop.debuggerHold) {
    if (g_loop.displayChangeCountdown > 1) {
      RenderService().GR_Window_ApplyPendingSize();
      --g_loop.displayChangeCountdown;
    } else if (g_loop.displayChangeCountdown == 1) {
      RenderService().GR_D3D_ResetDevice();
      g_loop.displayChangeCountdown = 0;
    }

    RenderService().GR_StartFrame();
    const bool profiled = g_profilerActive;
    if (profiled) Profiler.PushStep();
    DoAStep();
    if (profiled && g_profilerActive) Profiler.PopStep();
    PlatformService().IO_DrawVirtualButtons();
    if (g_frameHook) g_frameHook();
    RenderService().GR_EndFrame(g_loop.roomRequest < 0 && g_loop.drawingEnabled);

    if (Runner_RelaunchPending()) g_loop.roomRequest = kRoomRequestAbort;

    switch (g_loop.roomRequest) {
      case kRoomRequestNone:
        break;
      case kRoomRequestEndGame:
      case kRoomRequestAbort:
        g_loop.running = false;
        return kDefaultRoomSpeed;
      case kRoomRequestRestart:
        EndGame();
        PlatformService().Gamepad_PostDiscoveredEvents();
        StartGame();
        break;
      case kRoomRequestLoad:
        LoadGame();
        break;
      default:
        GotoRoom(g_loop.roomRequest);
        break;
    }
  }
  Profiler.EndFrame();
  DebuggerService().Debug_Tick();
  return CurrentRoomSpeed();
}

// Game and rooms ---------------------------------------------------------------------------

void StartGame() {
  RunnerConsole.Output("StartGame()\n");
  ObjectLists_Rebuild();
  g_loop.stepCounter = 0;
  // Without its extensions the game gets no first room; the frames still run.
  if (!PlatformService().Extension_RunInit()) return;
  RenderService().GR_Window_SetCursor(Options().Flag(kOptionShowCursor) ? 0 : -1);
  RenderService().GR_Texture_SetInterpolation((Header().infoFlags & kInfoInterpolate) != 0);
  MainLoop_FreeLiveRooms();
  g_liveRooms.resize(size_t(Room_Count()));
  FreeCarriedInstances();

  const int32_t first = Room_First();
  g_loop.roomRequest = first;
  if (Room_Exists(first)) {
    StartRoom(first, true);
    // The first room asked to leave at once.
    if (g_loop.roomRequest >= 0) GotoRoom(g_loop.roomRequest);
  } else {
    g_loop.roomRequest = kRoomRequestNone;
  }
  RunnerConsole.Output("StartGame() - DONE\n");
  ReportTotalMemory();
}

void StartRoom(int32_t room, bool gameStart) {
  g_loop.roomRequest = kRoomRequestNone;
  if (gameStart) PlatformService().IO_Clear();
  ParticleService().Effects_Clear();

  if (room >= MainLoop_LiveRoomCount()) g_liveRooms.resize(size_t(room) + 1);
  g_loop.currentRoomIndex = room;
  std::unique_ptr<CRoom>& slot = g_liveRooms[size_t(room)];
  const bool isNew = !slot;
  if (isNew) {
    slot = std::make_unique<CRoom>();
    slot->Assign(Room_Data(room), true);
    Room_SetCurrent(slot.get());
  } else {
    Room_SetCurrent(slot.get());
    for (CInstance* i = slot->active.first; i; i = i->next_instance) {
      if (i->object) i->object->AddInstance(i);
      Instance_AddToIdTable(i);
    }
  }
  CRoom* current = slot.get();
  RenderService().GR_Window_FitToRoom();

  Layer_BuildForRoom(current);
  TakeCarriedInstances(current);
  if (isNew) CreateRoomInstances(current);
  current->RemoveMarked();

  if (gameStart) PerformForAll(kOtherGameStart);

  if (isNew && current->creationCodeText && current->creationCode) {
    RunRoomCreationCode(current);
    if (Settings().headless) {
      // The check run ends here; the world is left as it is, so no exit handlers run over it.
      std::fflush(nullptr);
      std::_Exit(0);
    }
  }
  PerformForAll(kOtherRoomStart);
}

void EndRoom(bool gameEnd) {
  CRoom* room = Room_GetCurrent();
  if (!room) return;
  Layer_ClearAll();

  room->RemoveMarked();
  const int32_t saved = g_loop.roomRequest;
  g_loop.roomRequest = kRoomRequestNone;  // the end events must not be filtered
  PerformForAll(kOtherRoomEnd);
  if (gameEnd) PerformForAll(kOtherGameEnd);
  g_loop.roomRequest = saved;
  // The end events' depth, object and activation changes are settled while their room is still
  // the current one: a kept room's instances must not be re-linked into the next room's lists.
  ProcessInstanceChanges();

  PlatformService().IO_VirtualButtonsClear();

  FreeCarriedInstances();
  CInstance* next = nullptr;
  for (CInstance* i = room->active.first; i; i = next) {
    next = i->next_instance;
    if (!i->Live() || !i->persistent) continue;
    auto* copy = new CInstance(i->x, i->y, i->id, i->object_index, false);
    copy->CopyFrom(i, false);
    g_carried.push_back(copy);
    i->SetMarked(true);
  }
  room->RemoveMarked();

  const int32_t index = g_loop.currentRoomIndex;
  Room_SetCurrent(nullptr);
  if (!room->persistent) {
    if (index >= 0 && index < MainLoop_LiveRoomCount() && g_liveRooms[size_t(index)].get() == room)
      g_liveRooms[size_t(index)].reset();
  } else {
    // A kept room holds its instances out of the world until it is entered again.
    for (CInstance* i = room->active.first; i; i = i->next_instance) {
      if (!i->Live() || i->persistent) continue;
      Layer_RemoveInstance(i);
      if (i->object) i->object->RemoveInstance(i);
      if (Instance_Lookup(i->id) == i) Instance_RemoveFromIdTable(i->id);
    }
  }
  PendingActivations.Clear();
}

void GotoRoom(int32_t room) {
  if (!Room_Exists(room)) {
    // A request that names no room (or an unknown negative one) keeps the game where it is
    // rather than starting a room that has no resource.
    RunnerConsole.Output("Room %d does not exist\n", room);
    g_loop.roomRequest = kRoomRequestNone;
    return;
  }
  EndRoom(false);
  StartRoom(room, false);
}

void EndGame() {
  EndRoom(true);
  MainLoop_FreeLiveRooms();
  g_loop.currentRoomIndex = -1;
  if (!PlatformService().Extension_RunFinal()) return;
  RenderService().GR_Window_SetCursor(0);
  AudioService().Sound_StopAll();
  RenderService().GR_Text_Reset();
  RenderService().RenderStateCache_Reset();
  RenderService().VertexFormat_Shutdown();
  ObjectGC_Collect();
}

void LoadGame() {
  g_loop.roomRequest = kRoomRequestNone;
  PlatformService().IO_Clear();
  // Applied at the start of the next step, like game_load.
  GameLoad_QueueRequested();
}

void Game_End() { g_loop.roomRequest = kRoomRequestEndGame; }

void FreeCarriedInstances() {
  for (CInstance* copy : g_carried) delete copy;
  g_carried.clear();
}
