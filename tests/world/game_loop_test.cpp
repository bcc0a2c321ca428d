// Whole games in C++ handlers: room start and end with their events in order, persistent rooms and
// carried instances, the step phases and their batch rules, frame pacing and "-headless".
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/object_registry.h"
#include "engine/core/profiler.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/seams/debugger_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_access.h"
#include "engine/core/variable_list.h"
#include "engine/world/commands.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_save.h"
#include "engine/world/game_options.h"
#include "engine/world/instance.h"
#include "engine/world/instance_variables.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/script.h"
#include "engine/world/step.h"
#include "tests/world/code_tables_fixture.h"

namespace {

// The test game ---------------------------------------------------------------------------

enum Obj : int32_t { kLogger = 0, kPersist = 1, kInput = 2 };
constexpr int32_t kFirstInstance = 100001;

// One entry per code id: owner, event (type, sub) or room, and the name the log uses.
struct Code {
  const char* owner;  // object or room name
  int type;           // -1 instance creation code, -2 room creation code
  int sub;
  const char* logName;
};
constexpr int kInstanceCode = -1, kRoomCode = -2;
constexpr std::array<Code, 25> kCodes = {{
    {"oLogger", kEventCreate, 0, "create"},
    {"oLogger", kEventAlarm, 0, "alarm0"},
    {"oLogger", kEventStep, 1, "begin_step"},
    {"oLogger", kEventStep, 0, "step"},
    {"oLogger", kEventStep, 2, "end_step"},
    {"oLogger", kEventOther, 2, "game_start"},
    {"oLogger", kEventOther, 3, "game_end"},
    {"oLogger", kEventOther, 4, "room_start"},
    {"oLogger", kEventOther, 5, "room_end"},
    {"oLogger", kEventOther, 7, "animation_end"},
    {"oLogger", kEventOther, 0, "outside_room"},
    {"oLogger", kEventCollision, kLogger, "collision"},
    {"oPersist", kEventCreate, 0, "create"},
    {"oPersist", kEventStep, 0, "step"},
    {"oPersist", kEventOther, 4, "room_start"},
    {"rm_first", kInstanceCode, 0, "instance_cc"},
    {"rm_first", kRoomCode, 0, "room_cc"},
    {"rm_second", kRoomCode, 0, "room_cc"},
    {"oInput", kEventKeyboard, 0, "keyboard_none"},
    {"oInput", kEventKeyPress, 65, "press_A"},
    {"oInput", kEventKeyPress, 1, "press_any"},
    {"oInput", kEventMouse, 0, "mouse_left"},
    {"oInput", kEventMouse, 10, "mouse_enter"},
    {"oInput", kEventMouse, 11, "mouse_leave"},
    {"oInput", kEventMouse, 50, "global_left"},
}};
constexpr int32_t kInstanceCodeId = 15, kFirstRoomCodeId = 16, kSecondRoomCodeId = 17;

std::vector<std::string> g_log;
std::string g_logFile;  // also written to a file (for runs in a child process)
// What a test does in an event, after the line is logged: code id, self, other.
std::function<void(int, CInstance*, CInstance*)> g_react;

void Record(const std::string& line) {
  g_log.push_back(line);
  if (g_logFile.empty()) return;
  std::ofstream out(g_logFile, std::ios::app);
  out << line << "\n";
}

template <int N>
void Handler(CInstance* self, CInstance* other) {
  const Code& c = kCodes[N];
  if (c.type == kRoomCode)
    Record(std::string(c.logName) + " " + Room_GetName(MainLoop().currentRoomIndex));
  else
    Record(std::string(c.logName) + " " + std::to_string(self->id) +
           (c.type == kEventCollision ? " with " + std::to_string(other->id) : ""));
  // Loggers stand still, so that Animation End fires only where a test asks for it.
  if (N == 0) self->image_speed = 0;
  if (g_react) g_react(N, self, other);
}

std::array<std::string, kCodes.size()> g_traceNames;
std::array<CompiledCodeEntry, kCodes.size()> g_entries;

template <size_t... N>
void FillEntries(std::index_sequence<N...>) {
  ((g_entries[N] = CompiledCodeEntry{g_traceNames[N].c_str(), Handler<int(N)>, nullptr}), ...);
}

GameCodeDescriptor BuildDescriptor() {
  for (size_t i = 0; i < kCodes.size(); ++i) {
    const Code& c = kCodes[i];
    g_traceNames[i] = c.type == kRoomCode       ? Code_RoomTraceName(c.owner)
                      : c.type == kInstanceCode ? Code_RoomInstanceTraceName(c.owner, int32_t(i))
                                                : Code_ObjectEventTraceName(c.owner, c.type, c.sub);
  }
  FillEntries(std::make_index_sequence<kCodes.size()>{});
  GameCodeDescriptor d;
  d.instanceVariableCount = 2;
  d.compiledCodeCount = int32_t(kCodes.size());
  d.codeTable = g_entries.data();
  return d;
}

std::vector<datapack::Object> Objects() {
  std::vector<datapack::Object> objects(3);
  objects[kLogger].name = "oLogger";
  objects[kLogger].spriteWord = 0;
  objects[kPersist].name = "oPersist";
  objects[kPersist].persistent = true;
  objects[kInput].name = "oInput";
  objects[kInput].spriteWord = 0;
  for (size_t i = 0; i < kCodes.size(); ++i) {
    const Code& c = kCodes[i];
    if (c.type < 0) continue;
    const std::string owner = c.owner;
    datapack::Object& o = objects[owner == "oLogger" ? kLogger : owner == "oPersist" ? kPersist : kInput];
    o.events[size_t(c.type)].push_back(datapack::ObjectEvent{c.sub, int32_t(i)});
  }
  return objects;
}

datapack::Room MakeRoom(const char* name, std::vector<datapack::RoomInstance> instances, int32_t creationCode = -1) {
  datapack::Room r;
  r.name = name;
  r.speed = 240;
  r.instances = std::move(instances);
  r.creationCode = creationCode;
  return r;
}

datapack::RoomInstance Placed(int32_t object, int32_t id, int32_t x = 0, int32_t y = 0, int32_t code = -1) {
  datapack::RoomInstance i;
  i.object = object;
  i.id = id;
  i.x = x;
  i.y = y;
  i.creationCode = code;
  return i;
}

std::vector<uint8_t> BuildGame(const std::vector<datapack::Room>& rooms) {
  datapack::GameDataWriter out;
  datapack::Header h;
  h.gameName = "loop";
  h.lastInstanceId = 100010;
  for (size_t i = 0; i < rooms.size(); ++i) h.roomOrder.push_back(int32_t(i));
  datapack::WriteHeader(out, h);
  datapack::WriteObjects(out, Objects());
  datapack::WriteRooms(out, rooms);
  return out.Build();
}

// Services the step asks of its neighbours ------------------------------------------------

// Sprite 0: 4 frames of 16 x 16 with the origin at the top left.
struct Sprites : ResourceServices {
  bool Sprite_GetInfo(int32_t index, SpriteInfo* out) override {
    if (index != 0) return false;
    out->width = out->height = 16;
    out->bboxLeft = out->bboxTop = 0;
    out->bboxRight = out->bboxBottom = 15;
    out->frameCount = 4;
    return true;
  }
};

struct Screen : RenderServices {
  void GR_DrawScreen() override {
    CRoom* room = Room_GetCurrent();
    Record("draw " + std::to_string(room ? room->active.count : -1));
  }
  bool GR_Window_IsActive() override { return active; }
  float GR_Window_ViewsMouseX(int) override { return mouseX; }
  float GR_Window_ViewsMouseY(int) override { return mouseY; }
  void GR_Window_ApplyPendingSize() override { ++sizesApplied; }
  bool GR_D3D_ResetDevice() override {
    ++resets;
    return true;
  }
  bool GR_EndFrame(bool present) override {
    presents.push_back(present);
    return true;
  }
  bool active = true;
  float mouseX = 0, mouseY = 0;
  int sizesApplied = 0, resets = 0;
  std::vector<bool> presents;
};

// Keys and the left button as a test sets them for the next step.
struct Input : PlatformServices {
  void IO_StartStep() override { ++steps; }
  bool IO_KeyDown(int key) override { return key == down; }
  bool IO_KeyPressed(int key) override { return key == pressed; }
  bool IO_MouseButtonDown(int button, int) override { return button == 1 && leftDown; }
  bool Extension_RunInit() override { return extensionsStart; }
  int steps = 0;
  bool extensionsStart = true;
  int down = -1, pressed = -1;
  bool leftDown = false;
};

// In-process games: loaded, prepared and started as start-up does, then run frame by frame.
class GameLoopTest : public CodeTablesTest {
 protected:
  void SetUp() override {
    CodeTablesTest::SetUp();
    ResetWorld();
    ShowErrorDialogs = false;
    g_log.clear();
    g_logFile.clear();
    g_react = nullptr;
    descriptor_ = BuildDescriptor();
    ResourceServiceSlot().Set(&sprites_);
    RenderServiceSlot().Set(&screen_);
    PlatformServiceSlot().Set(&input_);
    MainLoop_SetFrameHook([] { Record("--"); });
  }
  void TearDown() override {
    g_react = nullptr;
    MainLoop_SetFrameHook(nullptr);
    FreeWorld();
    Options_Reset();
    ResourceServiceSlot().Set(nullptr);
    RenderServiceSlot().Set(nullptr);
    PlatformServiceSlot().Set(nullptr);
    CodeTablesTest::TearDown();
  }

  bool Start(const std::vector<datapack::Room>& rooms) {
    MainLoop().framePacing = false;
    return StartGame(descriptor_, BuildGame(rooms));
  }
  // Runs frames while the game runs; the end of each step is logged as "--".
  void Frames(int n) {
    for (int i = 0; i < n && MainLoop().running; ++i) RunFrame();
  }
  // See the Step pass tests below.
  bool RunWalkedFrame(const std::function<void(int code, int place)>& react,
                      const std::function<void()>& setUp = nullptr);
  static CInstance* Find(int32_t id) { return Instance_Lookup(id); }
  // The log from the first line that equals from.
  static std::vector<std::string> LogFrom(const std::string& from) {
    auto it = std::find(g_log.begin(), g_log.end(), from);
    return std::vector<std::string>(it, g_log.end());
  }

  GameCodeDescriptor descriptor_;
  Sprites sprites_;
  Screen screen_;
  Input input_;
};

using Log = std::vector<std::string>;

}  // namespace

// Room start and room changes ------------------------------------------------------------------

TEST_F(GameLoopTest, FirstRoomThatRequestsAnotherEndsBeforeTheLoop) {
  g_react = [](int code, CInstance*, CInstance*) {
    if (code == kFirstRoomCodeId) MainLoop().roomRequest = 1;
  };
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001)}, kFirstRoomCodeId),
                     MakeRoom("rm_second", {Placed(kLogger, 100003)})}))
      << Console();
  // The first room gets no Room Start; it ends before the loop; the second gets no Game Start.
  EXPECT_EQ(g_log, (Log{"create 100001", "game_start 100001", "room_cc rm_first", "room_end 100001",
                        "create 100003", "room_start 100003"}));
  EXPECT_EQ(MainLoop().currentRoomIndex, 1);
  EXPECT_EQ(MainLoop().roomRequest, kRoomRequestNone);
  EXPECT_EQ(Find(100001), nullptr);
}

TEST_F(GameLoopTest, PersistentRoomIsKeptAndNotCreatedAgain) {
  g_react = [](int code, CInstance* self, CInstance*) {
    if (code == 3 && MainLoop().currentRoomIndex == 0 && self->x == 0) {  // first visit: leave
      self->SetPosition(42, 0);
      MainLoop().roomRequest = 1;
    }
    if (code == 3 && MainLoop().currentRoomIndex == 1) MainLoop().roomRequest = 0;  // go back
  };
  datapack::Room first = MakeRoom("rm_first", {Placed(kLogger, 100001)}, kFirstRoomCodeId);
  first.persistent = true;
  ASSERT_TRUE(Start({first, MakeRoom("rm_second", {Placed(kLogger, 100003)})})) << Console();
  Frames(3);
  const Log expected = {"create 100001", "game_start 100001", "room_cc rm_first", "room_start 100001",
                        "begin_step 100001", "step 100001", "--",
                        "room_end 100001", "create 100003", "room_start 100003",
                        "begin_step 100003", "step 100003", "--",
                        "room_end 100003", "room_start 100001",  // kept: no Create, no creation code
                        "begin_step 100001", "step 100001", "end_step 100001", "draw 1", "--"};
  EXPECT_EQ(g_log, expected);
  ASSERT_NE(Find(100001), nullptr);
  EXPECT_EQ(Find(100001)->x, 42.0f);
  EXPECT_EQ(Find(100003), nullptr);  // the second room was not persistent
  EXPECT_NE(MainLoop_LiveRoom(0), nullptr);
  EXPECT_EQ(MainLoop_LiveRoom(1), nullptr);
}

TEST_F(GameLoopTest, RestartEndsAndStartsTheGameAgain) {
  static bool restarted;
  restarted = false;
  g_react = [](int code, CInstance*, CInstance*) {
    if (code == 3 && !restarted) {
      restarted = true;
      MainLoop().roomRequest = kRoomRequestRestart;
    }
  };
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001)})})) << Console();
  g_log.clear();
  Frames(1);
  EXPECT_EQ(g_log, (Log{"begin_step 100001", "step 100001", "--", "room_end 100001", "game_end 100001",
                        "create 100001", "game_start 100001", "room_start 100001"}));
  EXPECT_EQ(MainLoop().stepCounter, 0);
  EXPECT_TRUE(MainLoop().running);
}

// Changes asked for in Room End by instances that the room's end then frees: whichever way the
// room ends, the pending lists never reach the freed instances afterwards.
TEST_F(GameLoopTest, RoomEndChangesOfInstancesThatTheEndFrees) {
  static int32_t request;
  const int32_t requests[] = {1, kRoomRequestRestart, kRoomRequestEndGame};
  for (int32_t r : requests) {
    request = r;
    g_react = [](int code, CInstance* self, CInstance*) {
      if (code == 3 && MainLoop().currentRoomIndex == 0 && self->id == 100001) MainLoop().roomRequest = request;
      if (code != 8) return;
      // What depth, instance_change and instance_activate_* leave behind.
      self->depth = -5;
      PendingDepthChanges.AddUnique(self);
      self->pending_object = self->object;
      self->object = Object_Lookup(kInput);
      self->object_index = kInput;
      PendingObjectChanges.AddUnique(self);
      PendingActivations.AddUnique(self);
    };
    ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001), Placed(kLogger, 100002)}),
                       MakeRoom("rm_second", {Placed(kLogger, 100003)})}))
        << Console();
    Frames(2);
    if (r == kRoomRequestEndGame) EndGame();
    EXPECT_EQ(PendingDepthChanges.Count() + PendingObjectChanges.Count() + PendingActivations.Count(), 0) << r;
    if (CRoom* room = Room_GetCurrent()) {
      int32_t walked = 0;
      for (CInstance* i = room->active.first; i; i = i->next_instance) ++walked;
      EXPECT_EQ(walked, room->active.count) << r;
    }
    g_react = nullptr;
    EndGame();
    MainLoop_Reset();
  }
}

// A kept room's instances settle their Room End changes in their own room, not in the next one.
TEST_F(GameLoopTest, RoomEndDepthChangesOfAKeptRoomStayInIt) {
  g_react = [](int code, CInstance* self, CInstance*) {
    if (code == 3 && MainLoop().currentRoomIndex == 0) MainLoop().roomRequest = 1;
    if (code == 8 && MainLoop().currentRoomIndex == 0 && self->id == 100002) {
      self->depth = -5;
      PendingDepthChanges.AddUnique(self);
    }
  };
  datapack::Room first = MakeRoom("rm_first", {Placed(kLogger, 100001), Placed(kLogger, 100002)});
  first.persistent = true;
  ASSERT_TRUE(Start({first, MakeRoom("rm_second", {Placed(kLogger, 100003)})})) << Console();
  Frames(2);
  ASSERT_EQ(MainLoop().currentRoomIndex, 1);
  auto ids = [](const CRoom* room) {
    std::vector<int32_t> out;
    for (CInstance* i = room->active.first; i; i = i->next_instance) out.push_back(i->id);
    return out;
  };
  EXPECT_EQ(ids(Room_GetCurrent()), (std::vector<int32_t>{100003}));
  ASSERT_NE(MainLoop_LiveRoom(0), nullptr);
  EXPECT_EQ(ids(MainLoop_LiveRoom(0)), (std::vector<int32_t>{100002, 100001}));
}

// A collision handler that deletes the colliding objects' object: the walk over that object's
// instances goes on safely and no later step reaches the object.
TEST_F(GameLoopTest, DeletingAnObjectInItsOwnCollisionEvent) {
  g_react = [](int code, CInstance*, CInstance*) {
    if (code == 11 && Object_Exists(kLogger)) Object_Delete(kLogger);
  };
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001), Placed(kLogger, 100002, 4, 4)})})) << Console();
  Frames(3);
  EXPECT_FALSE(Object_Exists(kLogger));
  EXPECT_EQ(std::count_if(g_log.begin(), g_log.end(), [](const std::string& l) { return l.rfind("collision", 0) == 0; }),
            1);
  ASSERT_NE(Find(100001), nullptr);
  EXPECT_EQ(Find(100001)->object, nullptr);
}

TEST_F(GameLoopTest, RequestForARoomThatDoesNotExistKeepsTheRoom) {
  g_react = [](int code, CInstance*, CInstance*) {
    if (code == 3) MainLoop().roomRequest = 7;
  };
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001)})})) << Console();
  Frames(1);
  EXPECT_EQ(MainLoop().currentRoomIndex, 0);
  EXPECT_EQ(MainLoop().roomRequest, kRoomRequestNone);
  EXPECT_NE(Find(100001), nullptr);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "room_end 100001"), 0);
  EXPECT_TRUE(Printed("Room 7 does not exist")) << Console();
}

TEST_F(GameLoopTest, DepthAndActivationChangesAtTheEndOfABatch) {
  CRoom room;
  Room_SetCurrent(&room);
  CInstance* a = room.AddInstance(0, 0, -1);
  CInstance* b = room.AddInstance(0, 0, -1);
  CInstance* c = room.AddInstance(0, 0, -1);
  c->deactivated = true;
  room.ApplyActivation();
  // In one batch: b's depth changes; c is activated and its depth changes too.
  b->depth = -5;
  PendingDepthChanges.AddUnique(b);
  c->deactivated = false;
  c->depth = -10;
  PendingActivations.AddUnique(c);
  PendingDepthChanges.AddUnique(c);
  ProcessInstanceChanges();
  std::vector<CInstance*> order;
  for (CInstance* i = room.active.first; i; i = i->next_instance) order.push_back(i);
  EXPECT_EQ(order, (std::vector<CInstance*>{c, b, a}));
  EXPECT_EQ(room.active.count, 3);
  EXPECT_EQ(room.deactivated.count, 0);
  EXPECT_EQ(room.deactivated.first, nullptr);
  EXPECT_EQ(PendingDepthChanges.Count() + PendingActivations.Count(), 0);
  Room_SetCurrent(nullptr);
}

TEST_F(GameLoopTest, FailedExtensionsLeaveTheGameWithoutARoom) {
  input_.extensionsStart = false;
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001)})})) << Console();
  EXPECT_EQ(Room_GetCurrent(), nullptr);
  EXPECT_EQ(RunFrame(), kDefaultRoomSpeed);
  EXPECT_TRUE(MainLoop().running);
  EXPECT_EQ(g_log, (Log{"draw -1", "--"}));  // the frame is still drawn
}

// Step phases ------------------------------------------------------------------------------------

TEST_F(GameLoopTest, InstancesMadeOrDestroyedDuringTheStep) {
  g_react = [](int code, CInstance* self, CInstance*) {
    CRoom* room = Room_GetCurrent();
    if (code == 2 && self->id == 100002) self->SetMarked(true);  // destroyed in its Begin Step
    if (code == 3 && self->id == 100001 && room->active.count == 2) {
      CInstance* made = room->AddInstance(300, 300, kLogger);
      Perform_Event_Self(made, made, kEventCreate, 0);
    }
  };
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001), Placed(kLogger, 100002, 100, 0)})})) << Console();
  g_log.clear();
  Frames(1);
  // The new instance (the next id, 100011) misses this Step but gets End Step; the destroyed one
  // gets nothing more and has left the room before drawing.
  EXPECT_EQ(g_log, (Log{"begin_step 100001", "begin_step 100002", "step 100001", "create 100011",
                        "end_step 100001", "end_step 100011", "draw 2", "--"}));
  EXPECT_EQ(Find(100002), nullptr);
  EXPECT_EQ(MainLoop().stepCounter, 1);
}

// Over more instances than the walks of a step ask the memory ahead for: instances made, destroyed
// and deactivated by Begin Step and Step handlers, and alarms at 0, 1 and 2, keep the order and
// the eligibility of every event of the step.
TEST_F(GameLoopTest, ManyInstancesMadeDestroyedAndDeactivatedDuringTheStep) {
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001)})})) << Console();
  CRoom* room = Room_GetCurrent();
  std::vector<int32_t> ids = {100001};
  for (int k = 1; k < 16; ++k) {
    CInstance* made = room->AddInstance(float(k * 20), 0, kLogger);
    Perform_Event_Self(made, made, kEventCreate, 0);
    ids.push_back(made->id);
  }
  static std::vector<int32_t> at;  // the instances by place, and the two the handlers make
  static int32_t madeInBeginStep, madeInStep;
  at = ids;
  madeInBeginStep = madeInStep = -1;
  Find(at[3])->alarm[0] = 1;  // fires in this step
  Find(at[5])->alarm[0] = 0;  // never fires
  Find(at[7])->alarm[0] = 2;  // fires in the next step
  const auto make = [] {
    // Apart from every other instance, so that no collision joins the log.
    CInstance* made = Room_GetCurrent()->AddInstance(madeInBeginStep < 0 ? 100.0f : 200.0f, 100, kLogger);
    Perform_Event_Self(made, made, kEventCreate, 0);
    return made->id;
  };
  const auto deactivate = [](int32_t id) {
    PendingActivations.AddUnique(Find(id));
    Find(id)->deactivated = true;
  };
  g_react = [&](int code, CInstance* self, CInstance*) {
    if (code == 2 && self->id == at[2]) madeInBeginStep = make();
    if (code == 2 && self->id == at[4]) Find(at[9])->SetMarked(true);
    if (code == 2 && self->id == at[6]) deactivate(at[12]);
    if (code == 3 && self->id == at[8]) madeInStep = make();
    if (code == 3 && self->id == at[10]) deactivate(at[11]);
  };
  g_log.clear();
  Frames(1);

  Log expected;
  const auto each = [&](const char* event, std::vector<int> skipped) {
    for (int k = 0; k < 16; ++k) {
      if (std::find(skipped.begin(), skipped.end(), k) != skipped.end()) continue;
      expected.push_back(std::string(event) + " " + std::to_string(at[size_t(k)]));
      if (std::string(event) == "begin_step" && k == 2) expected.push_back("create " + std::to_string(madeInBeginStep));
      if (std::string(event) == "step" && k == 8) expected.push_back("create " + std::to_string(madeInStep));
    }
  };
  each("begin_step", {9, 12});
  expected.push_back("alarm0 " + std::to_string(at[3]));
  each("step", {9, 12, 11});
  expected.push_back("step " + std::to_string(madeInBeginStep));
  each("end_step", {9, 12, 11});
  expected.push_back("end_step " + std::to_string(madeInBeginStep));
  expected.push_back("end_step " + std::to_string(madeInStep));
  expected.push_back("draw 15");
  expected.push_back("--");
  EXPECT_EQ(g_log, expected);
  EXPECT_EQ(Find(at[9]), nullptr);
  EXPECT_EQ(Find(at[3])->alarm[0], 0);
  EXPECT_EQ(Find(at[5])->alarm[0], -1);
  EXPECT_EQ(Find(at[7])->alarm[0], 1);
  EXPECT_EQ(room->deactivated.count, 2);

  g_react = nullptr;
  g_log.clear();
  Frames(1);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "alarm0 " + std::to_string(at[7])), 1);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "step " + std::to_string(at[11])), 0);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "step " + std::to_string(madeInStep)), 1);
}

// Ids of placed instances apart from those the game makes at run time (from 100011 on).
constexpr int32_t kPlacedIds = 200001;

// The Step pass walks each object's instances with a lookahead: a handler that makes instances of
// the same object (enough of them, in some cases, that the object's array moves) at each place of
// the walk, within the lookahead, at its edge and in the last few, leaves every instance that was
// there with one Step in order, and the new ones wait for End Step.
TEST_F(GameLoopTest, StepHandlersMakingInstancesOfTheirOwnObjectAtEachPlaceOfTheWalk) {
  struct Case {
    int instances, makerPlace, made;
  };
  const Case cases[] = {{1, 0, 1},   {8, 0, 1},   {8, 7, 40},  {9, 0, 40},  {9, 1, 1},
                        {10, 1, 40}, {20, 5, 1},  {20, 11, 1}, {20, 12, 40}, {20, 19, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.instances << " instances, made by place " << c.makerPlace << ": "
                                    << c.made);
    std::vector<datapack::RoomInstance> placed;
    for (int k = 0; k < c.instances; ++k) placed.push_back(Placed(kLogger, kPlacedIds + k, k * 20, 0));
    ASSERT_TRUE(Start({MakeRoom("rm_first", placed)})) << Console();
    static std::vector<int32_t> made;
    made.clear();
    const int32_t maker = kPlacedIds + c.makerPlace;
    const int count = c.made;
    g_react = [maker, count](int code, CInstance* self, CInstance*) {
      if (code != 3 || self->id != maker || !made.empty()) return;
      // Points apart from every other instance and inside the room: no collision, nothing outside.
      for (int j = 0; j < count; ++j)
        made.push_back(Room_GetCurrent()->AddInstance(float(10 + 15 * j), 300, kLogger)->id);
    };
    g_log.clear();
    Frames(1);
    Log steps, endSteps, expectedSteps, expectedEndSteps;
    for (const std::string& line : g_log) {
      if (line.rfind("step ", 0) == 0) steps.push_back(line);
      if (line.rfind("end_step ", 0) == 0) endSteps.push_back(line);
    }
    for (int k = 0; k < c.instances; ++k) expectedSteps.push_back("step " + std::to_string(kPlacedIds + k));
    expectedEndSteps = expectedSteps;
    for (std::string& line : expectedEndSteps) line = "end_" + line;
    for (int32_t id : made) expectedEndSteps.push_back("end_step " + std::to_string(id));
    EXPECT_EQ(int(made.size()), c.made);
    EXPECT_EQ(steps, expectedSteps);
    EXPECT_EQ(endSteps, expectedEndSteps);
    // The next step takes every instance.
    g_react = nullptr;
    g_log.clear();
    Frames(1);
    EXPECT_EQ(std::count_if(g_log.begin(), g_log.end(), [](const std::string& l) { return l.rfind("step ", 0) == 0; }),
              c.instances + c.made);
    FreeWorld();
    ResetWorld();
  }
}

// The animation follows the list's links once an Animation End handler changed the list: an
// instance made then at the end of the list is animated in the same pass when the handler ran
// before the last instance's turn (within the walk's lookahead, at its edge, in the last few), and
// not when the last one made it (nothing was next when its turn came).
TEST_F(GameLoopTest, AnimationEndHandlersMakingInstancesAtEachPlaceOfTheWalk) {
  constexpr int kInstances = 12;
  const int lookahead = int(kListWalkLookahead);
  for (int place : {0, kInstances - lookahead - 1, kInstances - lookahead, kInstances - 2, kInstances - 1}) {
    SCOPED_TRACE(testing::Message() << "made by place " << place);
    std::vector<datapack::RoomInstance> placed;
    for (int k = 0; k < kInstances; ++k) placed.push_back(Placed(kLogger, kPlacedIds + k, k * 20, 0));
    ASSERT_TRUE(Start({MakeRoom("rm_first", placed)})) << Console();
    static int32_t made;
    made = -1;
    const int32_t maker = kPlacedIds + place;
    g_react = [maker](int code, CInstance* self, CInstance*) {
      if (code != 9 || self->id != maker || made >= 0) return;
      // The logger's depth, so it goes last; no Create, which would stop its animation.
      CInstance* i = Room_GetCurrent()->AddInstance(300, 300, kLogger);
      i->SetSpriteIndex(-1);
      i->image_index = 0.5f;
      made = i->id;
    };
    for (int k = 0; k < kInstances; ++k) {
      // Without images every index passes the end: each instance ends its animation in each step.
      Find(kPlacedIds + k)->SetSpriteIndex(-1);
      Find(kPlacedIds + k)->image_speed = 0.25f;
    }
    g_log.clear();
    Frames(1);
    ASSERT_GE(made, 0);
    const bool animated = place < kInstances - 1;
    Log ends, expected;
    for (const std::string& line : g_log)
      if (line.rfind("animation_end ", 0) == 0) ends.push_back(line);
    for (int k = 0; k < kInstances; ++k) expected.push_back("animation_end " + std::to_string(kPlacedIds + k));
    if (animated) expected.push_back("animation_end " + std::to_string(made));
    EXPECT_EQ(ends, expected);
    EXPECT_EQ(Find(made)->image_index, animated ? 1.5f : 0.5f);  // its own speed of 1 added once, or not
    for (int k = 0; k < kInstances; ++k) EXPECT_EQ(Find(kPlacedIds + k)->image_index, 0.25f) << k;
    g_react = nullptr;
    FreeWorld();
    ResetWorld();
  }
}

namespace {

// The places of a walk of 12 instances where a handler's change is tested: the first, the last
// two that have kListWalkLookahead instances after them, and the last.
constexpr int kWalked = 12;
constexpr std::array<int, 4> kWalkPlaces = {0, kWalked - int(kListWalkLookahead) - 1, kWalked - int(kListWalkLookahead),
                                            kWalked - 1};

// Twelve loggers apart from each other (no collision, inside the room), and an empty second room.
std::vector<datapack::Room> WalkedRooms() {
  std::vector<datapack::RoomInstance> placed;
  for (int k = 0; k < kWalked; ++k) placed.push_back(Placed(kLogger, kPlacedIds + k, k * 20, 0));
  return {MakeRoom("rm_first", placed), MakeRoom("rm_second", {})};
}

// The lines of the first frame's step (up to its "--") that start with one of the prefixes.
Log StepLines(std::initializer_list<const char*> prefixes) {
  Log lines;
  for (const std::string& line : g_log) {
    if (line == "--") break;
    for (const char* prefix : prefixes)
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

// "event id" for the placed instances at the given places, in order.
Log Lines(const char* event, const std::vector<int>& places) {
  Log lines;
  for (int k : places) lines.push_back(std::string(event) + " " + std::to_string(kPlacedIds + k));
  return lines;
}
std::vector<int> PlacesUpTo(int last) {
  std::vector<int> places;
  for (int k = 0; k <= last; ++k) places.push_back(k);
  return places;
}

// Starts the walked rooms, lets setUp change their instances, and runs one frame in which every
// handler of a placed instance is followed by react(code, the instance's place); then the game is
// left as it ended for the test to read. False when the game did not start.
bool GameLoopTest::RunWalkedFrame(const std::function<void(int code, int place)>& react,
                                  const std::function<void()>& setUp) {
  if (!Start(WalkedRooms())) return false;
  if (setUp) setUp();
  g_react = [react](int code, CInstance* self, CInstance*) {
    if (self && self->id >= kPlacedIds && self->id < kPlacedIds + kWalked) react(code, int(self->id - kPlacedIds));
  };
  g_log.clear();
  RunFrame();
  g_react = nullptr;
  return true;
}

}  // namespace

// A room request made by a Step handler, in each of the ways there are, at each place of the walk:
// the rest of the pass runs no Step (the request filters it) and the step ends there. Made and
// withdrawn in the same handler, it stops nothing.
TEST_F(GameLoopTest, RoomRequestsMadeDuringTheStepPassStopTheRestOfIt) {
  struct Writer {
    const char* name;
    void (*request)();
  };
  const Writer writers[] = {
      {"the field", [] { MainLoop().roomRequest = 1; }},
      {"the world service", [] { WorldService().SetRoomRequest(1); }},
      {"room_goto", [] { Command_RoomGoto(1); }},
      {"room_restart", [] { Command_RoomRestart(); }},
      {"game_end", [] { Command_GameEnd(); }},
      {"game_restart", [] { Command_GameRestart(); }},
      {"the world service's game end", [] { WorldService().Game_End(); }},
      {"game_load", [] { GameLoad_RequestFile("no such save"); }},
      {"made and withdrawn",
       [] {
         Command_RoomGoto(1);
         WorldService().SetRoomRequest(kRoomRequestNone);
       }},
  };
  for (const Writer& w : writers) {
    for (int place : kWalkPlaces) {
      SCOPED_TRACE(testing::Message() << w.name << " at place " << place);
      ASSERT_TRUE(RunWalkedFrame([&](int code, int at) {
        if (code == 3 && at == place) w.request();
      })) << Console();
      const bool withdrawn = std::string(w.name) == "made and withdrawn";
      Log expected = Lines("step", withdrawn ? PlacesUpTo(kWalked - 1) : PlacesUpTo(place));
      if (withdrawn) {
        const Log ends = Lines("end_step", PlacesUpTo(kWalked - 1));
        expected.insert(expected.end(), ends.begin(), ends.end());
        expected.push_back("draw 12");
      }
      EXPECT_EQ(StepLines({"step ", "end_step ", "draw "}), expected);
      FreeWorld();
      ResetWorld();
    }
  }
}

// A room request made by an Alarm handler: the rest of the pass still fires the alarms of
// persistent instances (Alarm events pass the filter for them) and of no others.
TEST_F(GameLoopTest, ARoomRequestMadeDuringTheAlarmPassLetsPersistentInstancesThrough) {
  for (int place : kWalkPlaces) {
    SCOPED_TRACE(testing::Message() << "requested at place " << place);
    const auto alarmsSet = [] {
      for (int k = 0; k < kWalked; ++k) {
        Find(kPlacedIds + k)->alarm[0] = 1;
        Find(kPlacedIds + k)->persistent = k % 2 == 1;
      }
    };
    ASSERT_TRUE(RunWalkedFrame(
        [&](int code, int at) {
          if (code == 1 && at == place) Command_RoomGoto(1);
        },
        alarmsSet))
        << Console();
    std::vector<int> fired = PlacesUpTo(place);
    for (int k = place + 1; k < kWalked; ++k)
      if (k % 2 == 1) fired.push_back(k);
    EXPECT_EQ(StepLines({"alarm0 ", "step "}), Lines("alarm0", fired));
    FreeWorld();
    ResetWorld();
  }
}

// Code switched off by a Step handler: no handler after it runs in the pass or the rest of the
// step, and once it is on again every handler runs in the next step.
TEST_F(GameLoopTest, CodeSwitchedOffDuringTheStepPassRunsNoMoreHandlers) {
  for (int place : kWalkPlaces) {
    SCOPED_TRACE(testing::Message() << "switched off at place " << place);
    ASSERT_TRUE(RunWalkedFrame([&](int code, int at) {
      if (code == 3 && at == place) CodeExecutionEnabled = false;
    })) << Console();
    CodeExecutionEnabled = true;
    Log expected = Lines("step", PlacesUpTo(place));
    expected.push_back("draw 12");
    EXPECT_EQ(StepLines({"step ", "end_step ", "draw "}), expected);
    g_log.clear();
    Frames(1);
    EXPECT_EQ(StepLines({"step ", "end_step "}).size(), size_t(2 * kWalked));
    FreeWorld();
    ResetWorld();
  }
}

// A Step handler changes the object of an instance before it, itself, the one after it or the
// last: one after it gets its new object's Step in its turn (it is still in the old object's list
// until the batch ends), one already visited gets no second Step, and the others keep theirs.
TEST_F(GameLoopTest, AnInstanceChangedDuringTheStepPassGetsItsNewObjectsStep) {
  for (int place : kWalkPlaces) {
    for (int offset : {-1, 0, 1, kWalked}) {
      const int changed = std::clamp(place + offset, 0, kWalked - 1);
      SCOPED_TRACE(testing::Message() << "place " << place << " changes place " << changed);
      ASSERT_TRUE(RunWalkedFrame([&](int code, int at) {
        if (code == 3 && at == place) Command_InstanceChange(Find(kPlacedIds + changed), kPersist, false);
        if (code == 13) Record("as persist");
      })) << Console();
      Log steps;
      for (int k = 0; k < kWalked; ++k) {
        steps.push_back("step " + std::to_string(kPlacedIds + k));
        if (k == changed && changed > place) steps.push_back("as persist");
      }
      EXPECT_EQ(StepLines({"step ", "as persist"}), steps);
      std::vector<int> ended;
      for (int k = 0; k < kWalked; ++k)
        if (k != changed) ended.push_back(k);
      EXPECT_EQ(StepLines({"end_step "}), Lines("end_step", ended));
      EXPECT_EQ(Find(kPlacedIds + changed)->object_index, kPersist);
      FreeWorld();
      ResetWorld();
    }
  }
}

// A pass resolves an object's handler only for an instance it performs the event on, as single
// events do: a Step pass that finds no live instance of the object leaves the handler unresolved,
// so that a code table entry replaced after it is the one the next pass calls.
TEST_F(GameLoopTest, APassThatPerformsNothingLeavesTheHandlerUnresolved) {
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001)})})) << Console();
  g_react = [](int code, CInstance* self, CInstance*) {
    if (code == 2) self->SetMarked(true);  // destroyed in its Begin Step: no Step to perform
  };
  g_log.clear();
  Frames(1);
  EXPECT_EQ(StepLines({"step "}), Log{});
  g_react = nullptr;
  g_entries[3].code = [](CInstance* self, CInstance*) { Record("stand-in " + std::to_string(self->id)); };
  const int32_t made = Room_GetCurrent()->AddInstance(0, 0, kLogger)->id;
  g_log.clear();
  Frames(1);
  EXPECT_EQ(StepLines({"step ", "stand-in "}), Log{"stand-in " + std::to_string(made)});
}

TEST_F(GameLoopTest, AlarmsCountDownAndFire) {
  g_react = [](int code, CInstance* self, CInstance*) {
    if (code == 0 && self->id == 100001) self->alarm[0] = 2;
    if (code == 0 && self->id == 100002) self->alarm[0] = 0;  // never fires
  };
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001), Placed(kLogger, 100002, 100, 0)})})) << Console();
  Frames(3);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "alarm0 100001"), 1);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "alarm0 100002"), 0);
  // Set to 2 at creation: 1 after the first step, fires in the second.
  const Log second = LogFrom("--");
  EXPECT_EQ(second[3], "alarm0 100001");
  EXPECT_EQ(Find(100001)->alarm[0], -1);
}

TEST_F(GameLoopTest, AnimationWrapsAndEnds) {
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001), Placed(kLogger, 100002, 100, 0),
                                           Placed(kLogger, 100003, 200, 0)})}))
      << Console();
  CInstance* forward = Find(100001);
  CInstance* backward = Find(100002);
  CInstance* noSprite = Find(100003);
  forward->SetSpriteIndex(0);
  forward->image_index = 3.9f;
  forward->image_speed = 0.3f;
  backward->SetSpriteIndex(0);
  backward->image_index = 0.2f;
  backward->image_speed = -0.5f;
  noSprite->SetSpriteIndex(-1);
  noSprite->image_speed = 0.25f;
  g_log.clear();
  Frames(2);
  EXPECT_NEAR(forward->image_index, 0.5f, 1e-5);
  EXPECT_NEAR(backward->image_index, 3.2f, 1e-5);
  EXPECT_FLOAT_EQ(noSprite->image_index, 0.5f);
  // The forward one ends once, in the first step; an instance without frames in every step.
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "animation_end 100001"), 1);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "animation_end 100002"), 1);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "animation_end 100003"), 2);
  EXPECT_EQ(g_log[0], "animation_end 100001");  // animation comes before Begin Step
}

// An instance without images passes the end of its animation in every step whatever its index,
// unless the index is NaN, and the index stays as the image speed left it. No Animation End
// fires while no object answers it (the handler taken away at run time), and they fire again
// once it is back.
TEST_F(GameLoopTest, AnimationWithoutImagesAtTheEdgesOfTheIndex) {
  const float kInf = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float index, speed;
    float after;  // NaN: NaN
    bool ends;
  };
  const Case cases[] = {
      {0, 0, 0, true},          {-0.0f, -0.0f, -0.0f, true}, {-0.0f, 0, 0, true},   {-0.5f, 0, -0.5f, true},
      {-1, 0, -1, true},        {-3.5f, 0.25f, -3.25f, true}, {kInf, 0, kInf, true}, {-kInf, 0, -kInf, true},
      {1e30f, 1, 1e30f, true},  {kNaN, 0, kNaN, false},      {0, kNaN, kNaN, false}, {kInf, -kInf, kNaN, false},
  };
  std::vector<datapack::RoomInstance> placed;
  for (size_t k = 0; k < std::size(cases); ++k) placed.push_back(Placed(kLogger, 100001 + int32_t(k), int32_t(k) * 20, 0));
  ASSERT_TRUE(Start({MakeRoom("rm_first", placed)})) << Console();
  auto setUp = [&] {
    for (size_t k = 0; k < std::size(cases); ++k) {
      CInstance* i = Find(100001 + int32_t(k));
      i->SetSpriteIndex(-1);
      i->image_index = cases[k].index;
      i->image_speed = cases[k].speed;
    }
  };
  auto ended = [](size_t k) {
    return std::count(g_log.begin(), g_log.end(), "animation_end " + std::to_string(100001 + k));
  };
  setUp();
  g_log.clear();
  Frames(1);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(testing::Message() << "index " << c.index << " speed " << c.speed);
    const float after = Find(100001 + int32_t(k))->image_index;
    if (std::isnan(c.after))
      EXPECT_TRUE(std::isnan(after));
    else
      EXPECT_EQ(std::bit_cast<uint32_t>(after), std::bit_cast<uint32_t>(c.after)) << after;
    EXPECT_EQ(ended(k), c.ends ? 1 : 0);
  }

  std::vector<EventEntry>& others = Object_Lookup(kLogger)->eventLists[kEventOther].entries;
  const auto handler = std::find_if(others.begin(), others.end(), [](const EventEntry& e) { return e.sub == 7; });
  ASSERT_NE(handler, others.end());
  const EventEntry kept = *handler;
  others.erase(handler);
  Object_GraphChanged();
  setUp();
  g_log.clear();
  Frames(1);
  for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(ended(k), 0) << k;

  others.insert(std::upper_bound(others.begin(), others.end(), kept.sub,
                                 [](int32_t sub, const EventEntry& e) { return sub < e.sub; }),
                kept);
  Object_GraphChanged();
  setUp();
  g_log.clear();
  Frames(1);
  for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(ended(k), cases[k].ends ? 1 : 0) << k;
}

TEST_F(GameLoopTest, SolidInstancesMovingIntoEachOther) {
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001, 0, 0), Placed(kLogger, 100002, 20, 0)})}))
      << Console();
  CInstance* a = Find(100001);
  CInstance* b = Find(100002);
  for (CInstance* i : {a, b}) {
    i->SetSpriteIndex(0);
    i->image_speed = 0;
    i->solid = true;
  }
  a->SetHSpeed(10);
  b->SetHSpeed(-10);
  g_log.clear();
  Frames(1);
  // Both go back, both get the event, both move again, and go back again as they still meet.
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "collision 100001 with 100002"), 1);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "collision 100002 with 100001"), 1);
  EXPECT_EQ(a->x, 0.0f);
  EXPECT_EQ(b->x, 20.0f);
  // Apart, they pass without events.
  b->SetPosition(200, 0);
  b->SetHSpeed(0);
  g_log.clear();
  Frames(1);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "collision 100001 with 100002"), 0);
  EXPECT_EQ(a->x, 10.0f);
}

TEST_F(GameLoopTest, OutsideRoomFiresOnceUntilBackInside) {
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001, 630, 10)})})) << Console();
  CInstance* i = Find(100001);
  i->SetHSpeed(20);
  g_log.clear();
  Frames(2);  // 650, then 670: outside both times, one event
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "outside_room 100001"), 1);
  i->SetPosition(100, 10);
  i->SetHSpeed(0);
  Frames(1);
  i->SetPosition(700, 10);
  Frames(1);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "outside_room 100001"), 2);
}

TEST_F(GameLoopTest, PauseWhileInactiveRunsInputOnly) {
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001)})})) << Console();
  Options().flags[kOptionPauseWhileInactive] = true;
  screen_.active = false;
  g_log.clear();
  const int before = input_.steps;
  Frames(2);
  EXPECT_EQ(g_log, (Log{"--", "--"}));
  EXPECT_EQ(input_.steps, before + 2);
  screen_.active = true;
  Frames(1);
  ASSERT_GE(g_log.size(), 3u);
  EXPECT_EQ(g_log[2], "begin_step 100001");
}

TEST_F(GameLoopTest, AQuitPostedByAnEarlierRunDoesNotEndTheNext) {
  // A fatal error posts a quit to the window; a world reset between runs must drop it.
  PostQuitToMainWindow();
  FreeWorld();
  ResetWorld();
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001)})})) << Console();
  g_log.clear();
  Frames(2);
  EXPECT_TRUE(MainLoop().running);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "--"), 2);
}

TEST_F(GameLoopTest, KeyboardAndMouseEvents) {
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kInput, 100001, 0, 0), Placed(kInput, 100002, 100, 0)})}))
      << Console();
  screen_.mouseX = 5;
  screen_.mouseY = 5;
  g_log.clear();
  Frames(1);
  // No key: the no-key event. New instances count as not under the mouse: the one under it
  // enters, the other one does not leave.
  EXPECT_EQ(g_log, (Log{"keyboard_none 100001", "keyboard_none 100002", "mouse_enter 100001", "draw 2", "--"}));
  input_.down = input_.pressed = 65;
  input_.leftDown = true;
  g_log.clear();
  Frames(1);
  EXPECT_EQ(g_log, (Log{"press_A 100001", "press_A 100002", "press_any 100001", "press_any 100002",
                        "mouse_left 100001", "global_left 100001", "global_left 100002", "draw 2", "--"}));
  input_.pressed = -1;
  input_.leftDown = false;
  screen_.mouseX = 105;
  g_log.clear();
  Frames(1);
  EXPECT_EQ(g_log, (Log{"mouse_enter 100002", "mouse_leave 100001", "draw 2", "--"}));
}

// A handler that clears the button it was called for (as mouse_clear does) keeps that click from
// the step's later mouse events: the global ones of every instance.
TEST_F(GameLoopTest, AButtonClearedByAHandlerReachesNoLaterMouseEvent) {
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kInput, 100001, 0, 0), Placed(kInput, 100002, 100, 0)})}))
      << Console();
  screen_.mouseX = 5;
  screen_.mouseY = 5;
  Frames(1);
  constexpr int kMouseLeftCode = 21;
  g_react = [this](int code, CInstance*, CInstance*) {
    if (code == kMouseLeftCode) input_.leftDown = false;
  };
  input_.leftDown = true;
  g_log.clear();
  Frames(1);
  EXPECT_EQ(g_log, (Log{"keyboard_none 100001", "keyboard_none 100002", "mouse_left 100001", "draw 2", "--"}));
}

// Frame pacing --------------------------------------------------------------------------------------

TEST(FramePacing, WaitsAndSleeps) {
  struct Case {
    int64_t now, due;
    int speed;
    int64_t wait;
  } cases[] = {
      {100, 100, 60, 16666},          // on time: a whole frame
      {10100, 100, 60, 6666},         // part of the frame gone
      {20100, 100, 60, 0},            // late: no wait, the schedule restarts from now
      {0, 0, 1, 1000000},             // one second at most
      {500000, 100000, 1, 600000},
  };
  for (const Case& c : cases) EXPECT_EQ(Frame_Wait(c.now, c.due, c.speed), c.wait) << c.now << " " << c.speed;
  // The timer sleeps short of the wait by the margin; the rest is spent pumping messages.
  EXPECT_EQ(Sleep_TimerMillis(16000, 10), 6);
  EXPECT_EQ(Sleep_TimerMillis(9999, 10), 0);
  EXPECT_EQ(Sleep_TimerMillis(16666, 0), 16);
}

// A fake clock: every reading moves it on by 100 microseconds (the message pumping between
// readings), the timer wait by what it waits.
int64_t g_fakeNow = 0;
std::vector<int64_t> g_timerWaits;

TEST(FramePacing, SleepsOnTheTimerThenPumpsUpToThreeSecondsAtMost) {
  Timing_SetClock({[] { return g_fakeNow += 100; },
                   [](int64_t ms) {
                     g_timerWaits.push_back(ms);
                     g_fakeNow += ms * 1000;
                   }});
  const struct {
    int64_t us;
    int32_t margin;
    std::vector<int64_t> timer;
    int64_t slept;  // the clock's advance, less the pumping's last reading
  } cases[] = {
      {0, 10, {}, 0},
      {-5, 10, {}, 0},
      {9999, 10, {}, 9999},  // all of it within the margin: pumped only
      {16666, 10, {6}, 16666},
      {16666, 0, {16}, 16666},
      {2999999, 10, {2989}, 2999999},
      {3000000, 10, {2990}, 3000000},
      {10000000, 10, {2990}, 3000000},
      {INT64_MAX, 0, {3000}, 3000000},
  };
  for (const auto& c : cases) {
    Settings().sleepMargin = c.margin;
    g_timerWaits.clear();
    const int64_t before = g_fakeNow;
    SleepMicros(c.us);
    EXPECT_EQ(g_timerWaits, c.timer) << c.us;
    EXPECT_GE(g_fakeNow - before, c.slept) << c.us;
    EXPECT_LT(g_fakeNow - before, c.slept + 300) << c.us;
  }
  Timing_SetClock({});
  Settings_Reset();
}

namespace {

struct TickLog : DebuggerServices {
  void Debug_Tick() override { Record("tick"); }
};
struct ObjectsOn : ObjectRuntimeServices {
  bool IsEnabled() override { return true; }
};

// The step's end ("--") and the debugger's ticks, nothing else of the log.
Log StepsAndTicks() {
  Log kept;
  for (const std::string& line : g_log)
    if (line == "--" || line == "tick") kept.push_back(line);
  return kept;
}

}  // namespace

// The debugger ticks once a frame after its step, and not on the frame that ends the game; each
// step first collects the script objects that no instance of the room holds.
TEST_F(GameLoopTest, TheDebuggerTicksAfterEachStepAndTheStepCollects) {
  TickLog online;
  DebuggerServiceSlot().Set(&online);
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001)})})) << Console();
  ObjectsOn objects;
  ObjectRuntimeServiceSlot().Set(&objects);
  QXObjectBase* held = QXObjectBase_Alloc(1, uint32_t(ValueKind::Undefined));
  QXObjectBase* loose = QXObjectBase_Alloc(1, uint32_t(ValueKind::Undefined));
  const int32_t heldIndex = held->list_index, looseIndex = loose->list_index;
  Value reference{{.obj = held}, 0, uint32_t(ValueKind::Object)};
  Find(100001)->variables->SetVar(100007, kArrayWholeValue, &reference);

  g_log.clear();
  Frames(2);
  EXPECT_EQ(StepsAndTicks(), (Log{"--", "tick", "--", "tick"}));
  EXPECT_EQ(GlobalObjectList_Get(heldIndex), held);
  EXPECT_EQ(GlobalObjectList_Get(looseIndex), nullptr);
  MainLoop().roomRequest = kRoomRequestEndGame;
  RunFrame();
  EXPECT_EQ(StepsAndTicks(), (Log{"--", "tick", "--", "tick", "--"}));

  ObjectRuntimeServiceSlot().Set(nullptr);
  DebuggerServiceSlot().Set(nullptr);
  QXObjectBase_Free(held);
  ObjectPool_FreeAll();
}

TEST_F(GameLoopTest, RoomSpeedPacesFramesAndZeroIsCorrected) {
  datapack::Room r = MakeRoom("rm_first", {Placed(kLogger, 100001)});
  r.speed = 50;
  ASSERT_TRUE(Start({r})) << Console();
  MainLoop().framePacing = true;
  const int64_t start = GetTimeMicros();
  EnterMainLoop();
  Frames(5);  // the first frame waits too: 5 x 20 ms
  const int64_t spent = GetTimeMicros() - start;
  EXPECT_GE(spent, 95000);
  EXPECT_LT(spent, 400000);
  MainLoop().framePacing = false;
  Room_GetCurrent()->speed = 0;
  EXPECT_EQ(RunFrame(), 1);
  EXPECT_EQ(Room_GetCurrent()->speed, 1);
}

TEST_F(GameLoopTest, DisplayChangeCountdownAndPresenting) {
  g_react = [](int code, CInstance*, CInstance*) {
    if (code == 3 && MainLoop().stepCounter == 1) MainLoop().roomRequest = 1;
  };
  ASSERT_TRUE(Start({MakeRoom("rm_first", {Placed(kLogger, 100001)}), MakeRoom("rm_second", {})})) << Console();
  // A window size change: the pending size on nine frames, then the device reset.
  MainLoop().displayChangeCountdown = 10;
  Frames(12);
  EXPECT_EQ(screen_.sizesApplied, 9);
  EXPECT_EQ(screen_.resets, 1);
  EXPECT_EQ(MainLoop().displayChangeCountdown, 0);
  // The frame that asks for another room is not presented.
  ASSERT_EQ(screen_.presents.size(), 12u);
  EXPECT_TRUE(screen_.presents[0]);
  EXPECT_FALSE(screen_.presents[1]);
  EXPECT_TRUE(screen_.presents[2]);
  EXPECT_EQ(MainLoop().currentRoomIndex, 1);
}

// Whole games through the runner ------------------------------------------------------------------

namespace {

std::vector<uint8_t> g_embedded;
GameCodeDescriptor g_runDescriptor;
void RunDescriptor(GameCodeDescriptor* d) { *d = g_runDescriptor; }

// Two rooms: an alarm in the first asks for the second, where a Step ends the game. The
// persistent instance is carried over and replaces the second room's instance of its id.
std::vector<datapack::Room> TwoRooms() {
  return {MakeRoom("rm_first", {Placed(kLogger, 100001, 0, 0, kInstanceCodeId), Placed(kPersist, 100002)},
                   kFirstRoomCodeId),
          MakeRoom("rm_second", {Placed(kLogger, 100003), Placed(kPersist, 100002, 5, 5)})};
}

void TwoRoomReactions(int code, CInstance* self, CInstance*) {
  if (code == 0) self->alarm[0] = 2;
  if (code == 12) self->SetPosition(77, 0);  // the persistent instance's Create
  if (code == 14) Record("persist x " + std::to_string(int(self->x)));
  if (code == 1 && MainLoop().currentRoomIndex == 0) WorldService().SetRoomRequest(1);
  if (code == 3 && MainLoop().currentRoomIndex == 1 && MainLoop().stepCounter == 2) WorldService().Game_End();
}

class WholeGameTest : public GameLoopTest {
 protected:
  int RunGame(std::vector<std::string> args) {
    g_embedded = BuildGame(TwoRooms());
    g_runDescriptor = descriptor_;
    g_runDescriptor.dataImage = g_embedded.data();
    g_runDescriptor.dataImageSize = uint32_t(g_embedded.size());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    const int code = RunnerMain(int(argv.size()), argv.data(), RunDescriptor);
    std::filesystem::current_path(old);
    return code;
  }
};

}  // namespace

TEST_F(WholeGameTest, TwoRoomsRunAndGameEndEndsTheProcessWell) {
  Render_RegisterServices();  // the real window and device, on SDL's offscreen driver in tests
  g_react = TwoRoomReactions;
  const int code = RunGame({"holdout"});
  EXPECT_EQ(code, 0) << Console();
  const Log expected = {
      // Room start: every Create with its creation code, Game Start, the room's code, Room Start
      "create 100001", "instance_cc 100001", "create 100002", "game_start 100001", "room_cc rm_first",
      "room_start 100001", "room_start 100002", "persist x 77",
      // Step 0, then step 1 where the alarm asks for the next room and ends the step
      "begin_step 100001", "step 100001", "step 100002", "end_step 100001", "--",
      "begin_step 100001", "alarm0 100001", "--",
      // The carried instance replaces the room's own 100002 and gets no Create
      "room_end 100001", "create 100003", "room_start 100003", "room_start 100002", "persist x 77",
      "begin_step 100003", "step 100003", "step 100002", "end_step 100003", "--",
      // Step 2: the Step event ends the game; End Step is not reached
      "begin_step 100003", "alarm0 100003", "step 100003", "--",
      "room_end 100003", "game_end 100003"};
  EXPECT_EQ(g_log, expected);
}

TEST_F(WholeGameTest, HeadlessEndsRightAfterTheFirstRoomCreationCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again: it writes where the parent reads.
  if (!std::getenv("GAME_LOOP_EVENTS")) setenv("GAME_LOOP_EVENTS", (dir_ / "events.log").c_str(), 1);
  g_logFile = std::getenv("GAME_LOOP_EVENTS");
  g_react = TwoRoomReactions;
  EXPECT_EXIT(RunGame({"holdout", "-headless"}), ::testing::ExitedWithCode(0), "");
  unsetenv("GAME_LOOP_EVENTS");
  std::ifstream in(g_logFile);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, (Log{"create 100001", "instance_cc 100001", "create 100002", "game_start 100001",
                        "room_cc rm_first"}));
}

// "-profiledump" with a bare name: the table is written as the game runs, at its interval, and
// once more at exit; a file that cannot be written gives its line and the game goes on.
TEST_F(WholeGameTest, AProfileDumpIsWrittenAtItsIntervalAndAtExit) {
  // Every reading moves the clock on by 150 ms, so a one-second interval passes within frames.
  Timing_SetClock({[] { return g_fakeNow += 150000; }, [](int64_t ms) { g_fakeNow += ms * 1000; }});
  g_react = TwoRoomReactions;
  const std::string log = (dir_ / "console.txt").string();
  EXPECT_EQ(RunGame({"holdout", "-debugoutput", log, "-profiledump", "profile.txt", "1"}), 0) << Console();
  std::ifstream in(dir_ / "profile.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 9u) << Console();
  EXPECT_NE(lines[0].find(" (Win32)"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2].rfind("Frame Count:", 0), 0u);
  // The final dump counts the frames that closed: the one that ends the game closes none.
  EXPECT_EQ(std::stoi(lines[2].substr(30)), 3) << lines[2];
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("[DoAStep] ", 0) == 0; }));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("[HandleStep] ", 0) == 0; }));
  const std::string console = Console();
  size_t dumps = 0;
  for (size_t at = console.find("Dumping profile data to profile.txt"); at != std::string::npos;
       at = console.find("Dumping profile data to profile.txt", at + 1))
    ++dumps;
  EXPECT_GE(dumps, 2u) << console;  // at least one interval, and the exit
  Profiler_ResetForTests();

  // A path through a plain file cannot be written: the line, and the game still ends well.
  std::ofstream(dir_ / "plain") << "x";
  EXPECT_EQ(RunGame({"holdout", "-debugoutput", log, "-profiledump", (dir_ / "plain" / "profile.txt").string(), "1"}),
            0);
  EXPECT_NE(Console().find("...FAILED to open file"), std::string::npos) << Console();
  Profiler_ResetForTests();
  Timing_SetClock({});
}
