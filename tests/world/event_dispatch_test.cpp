// Event dispatch: the nesting guard, the room-change filter, the relative flag and performing for
// every instance; scripts found by name and run by index.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/dispatch_epoch.h"
#include "engine/core/script_arguments.h"
#include "engine/render/screen_drawing.h"
#include "engine/world/commands.h"
#include "engine/world/game_save.h"
#include "engine/world/room.h"
#include "engine/world/step.h"
#include "tests/world/world_model_fixture.h"

namespace {

TEST_F(WorldModelTest, TheThirtyThirdNestedEventIsAFatalErrorAndDoesNotRun) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* i = Make(kOther);
  EXPECT_TRUE(Perform_Event(i, i, kOther, kEventOther, 10));
  EXPECT_EQ(recursionRuns, kMaxEventDepth);
  ASSERT_NE(LastErrorText, nullptr);
  EXPECT_NE(std::string(LastErrorText->text)
                .find("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"),
            std::string::npos);
  EXPECT_TRUE(ErrorAborting);
  EXPECT_EQ(Event_Depth(), 0);
  EXPECT_EQ(Event_Current().object, -1);
}

// A frame's draw pass runs each answering instance's handler in the draw order; a pass no object
// answers runs nothing and clears nothing; a game loaded over the last one (a changed object
// graph) is asked again: its handlers run, and the one it no longer has does not.
TEST_F(WorldModelTest, DrawPassesRunTheHandlersTheObjectsOfTheGameNowHave) {
  const auto pass = [&](int32_t sub, bool clearFirst) {
    log.clear();
    const bool cleared = GR_PerformDrawEventWithClear(ViewBounds{0, 0, 64, 48}, kEventDraw, sub, clearFirst);
    return std::to_string(log.size()) + (cleared ? " cleared" : "");
  };
  struct Game {
    int32_t guiObject;  // the object whose Draw GUI runs kOtherStep's handler (-1: none)
    const char* gui;    // the GUI pass's runs with an instance of kOther and one of kSolo
  } games[] = {{-1, "0"}, {kOther, "1"}, {kSolo, "1"}, {-1, "0"}};
  for (const Game& g : games) {
    SCOPED_TRACE(testing::Message() << "the GUI handler on " << g.guiObject);
    for (auto& o : objects_) o.events[kEventDraw].clear();
    if (g.guiObject >= 0) objects_[size_t(g.guiObject)].events[kEventDraw] = {{kDrawEventGUI, kOtherStep}};
    ASSERT_TRUE(BuildAndLoad());
    CRoom room;
    Room_SetCurrent(&room);
    room.AddInstance(0, 0, kOther)->visible = true;
    room.AddInstance(0, 0, kSolo)->visible = true;
    EXPECT_EQ(pass(kDrawEventGUI, false), g.gui);
    EXPECT_EQ(pass(kDrawEventGUI, true), std::string(g.gui) == "0" ? "0" : "1 cleared");
    EXPECT_EQ(pass(kDrawEventPre, true), "0");  // nobody answers Pre-Draw: no clear
    Room_SetCurrent(nullptr);
    room.DeleteAllInstances();
  }
}

TEST_F(WorldModelTest, InvalidEventArgumentsAreFatal) {
  ASSERT_TRUE(BuildAndLoad());
  EXPECT_EQ(Object_Lookup(kOther)->GetEvent(12, 0), nullptr);
  ASSERT_NE(LastErrorText, nullptr);
  EXPECT_NE(std::string(LastErrorText->text).find("Invalid event argument"), std::string::npos);
  RuntimeError_Reset();
  ShowErrorDialogs = false;
  EXPECT_EQ(Object_Lookup(kOther)->FindEvent(kEventStep, -1), nullptr);
  EXPECT_TRUE(ErrorAborting);
}

TEST_F(WorldModelTest, RelativeFlagIsClearedForEachHandlerAndRestored) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* i = Make(kOther);
  ArgumentRelative = true;
  EXPECT_TRUE(Perform_Event(i, i, kOther, kEventStep, 0));
  EXPECT_EQ(log.back(), "other_step self=100001 relative=0");
  EXPECT_TRUE(ArgumentRelative);
}

// Each nesting level has a frame of its own: a handler that performs another event finds its
// event, relative flag and depth as it left them, whether the nested event ran, was not answered
// or nested until the guard refused it.
TEST_F(WorldModelTest, AHandlerFindsItsOwnFrameAfterANestedEvent) {
  AddHookObject();
  ASSERT_TRUE(BuildAndLoad());
  CInstance* h = Make(kHook);
  CInstance* o = Make(kOther);
  auto frame = [] {
    const CurrentEvent& e = Event_Current();
    return "depth=" + std::to_string(Event_Depth()) + " object=" + std::to_string(e.object) +
           " type=" + std::to_string(e.type) + " number=" + std::to_string(e.number) +
           " relative=" + (ArgumentRelative ? "1" : "0");
  };
  std::vector<std::string> frames;
  hook = [&](const char* event, CInstance* self, CInstance*) {
    if (std::string(event) != "create") return;
    ArgumentRelative = true;
    frames.push_back(frame());
    Perform_Event_Self(o, self, kEventStep, 0);  // runs, and sets the flag at its own level
    frames.push_back(frame());
    Perform_Event_Self(o, self, kEventDraw, 0);  // not answered
    frames.push_back(frame());
    Perform_Event(o, o, kOther, kEventOther, 10);  // nests itself until the guard refuses
    frames.push_back(frame());
  };
  Event_Current() = CurrentEvent{kSolo, kEventAlarm, 4};
  EXPECT_TRUE(Perform_Event_Self(h, h, kEventCreate, 0));
  const std::string own = "depth=1 object=" + std::to_string(kHook) + " type=0 number=0 relative=1";
  EXPECT_EQ(frames, std::vector<std::string>(4, own));
  EXPECT_EQ(log, (std::vector<std::string>{"hook create self=100001", "other_step self=100002 relative=0"}));
  EXPECT_EQ(recursionRuns, kMaxEventDepth - 1);
  EXPECT_TRUE(ErrorAborting);
  EXPECT_EQ(frame(), "depth=0 object=" + std::to_string(kSolo) + " type=2 number=4 relative=0");
}

TEST_F(WorldModelTest, PendingRoomChangeFiltersEventsByPersistenceAndType) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* plain = Make(kOther);
  CInstance* kept = Make(kOther);
  kept->persistent = true;
  SetRoom({plain, kept});
  struct Case {
    bool pending, roomPersistent;
    CInstance* instance;
    int32_t type;
    bool runs;
  };
  const Case cases[] = {
      {false, false, plain, kEventStep, true},   {true, false, plain, kEventAlarm, false},
      {true, false, plain, kEventStep, false},   {true, false, kept, kEventAlarm, true},
      {true, false, kept, kEventStep, false},    {true, true, plain, kEventAlarm, true},
      {true, true, plain, kEventDraw, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pending << c.roomPersistent << (c.instance == kept) << c.type);
    MainLoop().roomRequest = c.pending ? 2 : kRoomRequestNone;
    SetRoom({plain, kept}, c.roomPersistent);
    log.clear();
    Perform_Event_Self(c.instance, c.instance, c.type, 0);
    EXPECT_EQ(log.size(), c.runs ? 1u : 0u);
  }
}

// A run sets the event up once per object, yet each handler sees what Perform_Event_Self gives
// it, and a change of the graph or a pending room change between two instances is honoured.
TEST_F(WorldModelTest, ARunPerformsAsSingleEventsWould) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* g1 = Make(kGrandchild);
  CInstance* o = Make(kOther);
  CInstance* g2 = Make(kGrandchild);
  SetRoom({g1, o, g2});
  Event_Current() = CurrentEvent{kSolo, kEventAlarm, 4};
  ArgumentRelative = true;
  {
    EventRun run(kEventStep, 0);
    run.Perform(g1);
    run.Perform(o);   // sets the relative flag, which the next handler must not see
    run.Perform(g2);
    run.Perform(o);
    Object_Lookup(kChild)->SetParent(kOther);
    run.Perform(g1);
    MainLoop().roomRequest = 1;
    run.Perform(g2);  // a Step is dropped while a room change is pending
    MainLoop().roomRequest = kRoomRequestNone;
    run.Perform(g1);  // and once it is gone the handler runs in its frame again
    run.Perform(g2);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"parent_step self=100001 other=100001 object=0 type=3 number=0",
                                           "other_step self=100002 relative=0",
                                           "parent_step self=100003 other=100003 object=0 type=3 number=0",
                                           "other_step self=100002 relative=0", "other_step self=100001 relative=0",
                                           "other_step self=100001 relative=0", "other_step self=100003 relative=0"}));
  EXPECT_EQ(Event_Depth(), 0);
  EXPECT_EQ(Event_Current().object, kSolo);
  EXPECT_EQ(Event_Current().type, kEventAlarm);
  EXPECT_EQ(Event_Current().number, 4);
  EXPECT_TRUE(ArgumentRelative);
}

// What a run keeps between its instances stands only while the dispatch epoch does: each change
// of it moves the epoch (the graph, an instance list, an instance's object, the room request by
// each of its writers, code switched off or on), and a write that changes nothing leaves it. A run
// then honours code switched off and on between two instances.
TEST_F(WorldModelTest, EveryChangeARunKeepsMovesTheDispatchEpoch) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* a = Make(kOther);
  CInstance* b = Make(kOther);
  CInstance* doomed = nullptr;
  struct Case {
    const char* name;
    std::function<void()> change;
    bool moves;
  };
  const Case cases[] = {
      {"a parent set", [] { Object_Lookup(kChild)->SetParent(kOther); }, true},
      {"the graph marked changed", [] { Object_GraphChanged(); }, true},
      {"an instance made", [&] { doomed = Make(kSolo); }, true},
      {"an instance freed", [&] { Free(doomed); }, true},
      {"an instance's object changed", [&] { b->ChangeObject(kSolo); }, true},
      {"the pending changes ended", [] { ProcessInstanceChanges(); }, true},
      {"a room request in the field", [] { MainLoop().roomRequest = 3; }, true},
      {"the same request again", [] { MainLoop().roomRequest = 3; }, false},
      {"the request withdrawn", [] { MainLoop().roomRequest = kRoomRequestNone; }, true},
      {"no request again", [] { MainLoop().roomRequest = kRoomRequestNone; }, false},
      {"game_end", [] { Command_GameEnd(); }, true},
      {"game_restart", [] { Command_GameRestart(); }, true},
      {"the game's end", [] { Game_End(); }, true},
      {"a saved game asked for", [] { GameLoad_RequestFile("no such save"); }, true},
      {"a whole state put back",
       [] {
         MainLoopState state;
         state.roomRequest = 4;
         MainLoop() = state;
       },
       true},
      {"the loop reset", [] { MainLoop_Reset(); }, true},
      {"code switched off", [] { CodeExecutionEnabled = false; }, true},
      {"code switched off again", [] { CodeExecutionEnabled = false; }, false},
      {"code switched on", [] { CodeExecutionEnabled = true; }, true},
  };
  for (const Case& c : cases) {
    const uint64_t before = DispatchEpoch();
    c.change();
    EXPECT_EQ(DispatchEpoch() != before, c.moves) << c.name;
  }
  EXPECT_EQ(MainLoop().roomRequest, kRoomRequestNone);

  SetRoom({a, b});
  log.clear();
  {
    EventRun run(kEventStep, 0);
    run.Perform(a);
    CodeExecutionEnabled = false;
    run.Perform(a);  // nothing runs while code is off
    CodeExecutionEnabled = true;
    run.Perform(a);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"other_step self=100001 relative=0", "other_step self=100001 relative=0"}));
  EXPECT_EQ(Event_Depth(), 0);
}

// Single events answered from the object's kept handler: a change of the graph (a parent set, a
// parent set to none) is seen by the next event, and the caller's globals come back every time.
TEST_F(WorldModelTest, SingleEventsFollowTheGraphAndRestoreTheCallersGlobals) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* g = Make(kGrandchild);
  Event_Current() = CurrentEvent{kSolo, kEventAlarm, 4};
  ArgumentRelative = true;
  const std::string parentStep = "parent_step self=100001 other=100001 object=0 type=3 number=0";
  struct Step {
    int32_t childParent;  // kChild's parent before the event (-2: left alone)
    bool codeRuns;
    bool answered;
    const char* logged;  // null: nothing
  };
  const Step steps[] = {
      {-2, true, true, parentStep.c_str()},  {-2, true, true, parentStep.c_str()},
      {kOther, true, true, "other_step self=100001 relative=0"}, {-1, true, false, nullptr},
      {kParent, true, true, parentStep.c_str()}, {-2, false, true, nullptr},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.childParent << s.codeRuns);
    if (s.childParent != -2) Object_Lookup(kChild)->SetParent(s.childParent);
    CodeExecutionEnabled = s.codeRuns;
    log.clear();
    EXPECT_EQ(Perform_Event_Self(g, g, kEventStep, 0), s.answered);
    CodeExecutionEnabled = true;
    EXPECT_EQ(log, s.logged ? std::vector<std::string>{s.logged} : std::vector<std::string>{});
    EXPECT_EQ(Event_Depth(), 0);
    EXPECT_EQ(Event_Current().object, kSolo);
    EXPECT_EQ(Event_Current().type, kEventAlarm);
    EXPECT_EQ(Event_Current().number, 4);
    EXPECT_TRUE(ArgumentRelative);
  }
}

// The dispatcher reaches an instance's object through the pointer the instance keeps: deleting
// the object, or freeing every object while instances live on, must leave nothing pointing at
// freed memory (the sanitizers catch a stale pointer here).
TEST_F(WorldModelTest, AnInstanceWhoseObjectIsGoneAnswersNothing) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* deleted = Make(kOther);
  CInstance* freed = Make(kChild);
  ASSERT_TRUE(Perform_Event_Self(deleted, deleted, kEventStep, 0));
  ASSERT_TRUE(Perform_Event_Self(freed, freed, kEventStep, 0));
  log.clear();
  ASSERT_TRUE(Object_Delete(kOther));
  EXPECT_EQ(deleted->object, nullptr);
  EXPECT_FALSE(Perform_Event_Self(deleted, deleted, kEventStep, 0));
  Object_Free();
  EXPECT_EQ(freed->object, nullptr);
  EXPECT_FALSE(Perform_Event_Self(freed, freed, kEventStep, 0));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Event_Depth(), 0);
}

TEST_F(WorldModelTest, PerformEventAllVisitsLiveInstancesAndStopsForARoomChange) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* a = Make(kOther);
  CInstance* b = Make(kOther);
  CInstance* c = Make(kOther);
  b->deactivated = true;
  SetRoom({a, b, c});
  Perform_Event_All(kEventAlarm, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"alarm self=100001", "alarm self=100003"}));
  log.clear();
  MainLoop().roomRequest = 0;
  Perform_Event_All(kEventAlarm, 0);
  EXPECT_TRUE(log.empty());
  MainLoop().roomRequest = kRoomRequestNone;
  NoRoom();
  Perform_Event_All(kEventAlarm, 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(WorldModelTest, ScriptsAreFoundByExactNameAndRunByIndex) {
  ASSERT_TRUE(BuildAndLoad());
  EXPECT_EQ(Script_Count(), 2);
  EXPECT_EQ(Script_Find("scr_sum"), 0);
  EXPECT_EQ(Script_Find("SCR_SUM"), -1);
  EXPECT_EQ(Script_Find(nullptr), -1);
  EXPECT_FALSE(Script_Exists(1));
  EXPECT_STREQ(Script_GetName(0), "scr_sum");
  for (int32_t bad : {-1, 1, 2}) EXPECT_STREQ(Script_GetName(bad), "<undefined>");
  EXPECT_STREQ(Script_Data(0)->GetText(), "");

  Value args[2] = {Value::MakeReal(2), Value::MakeUndefined()};
  Value_SetString(&args[1], "keep");
  Value result = Value::MakeUndefined();
  // An empty slot: false, the arguments left alone.
  EXPECT_FALSE(Script_Perform(1, nullptr, nullptr, 2, &result, args));
  EXPECT_TRUE(args[1].Is(ValueKind::String));
  args[1].SetReal(40);
  Value_SetString(&args[0], "2");  // strings are released after the call
  args[0].SetReal(2);
  const ArgumentBlock before = CurrentArguments;
  EXPECT_TRUE(Script_Perform(0, nullptr, nullptr, 2, &result, args));
  EXPECT_EQ(log.back(), "sum argc=2");
  EXPECT_EQ(result.real, 42);
  EXPECT_TRUE(args[0].Is(ValueKind::Undefined));
  EXPECT_TRUE(args[1].Is(ValueKind::Undefined));
  EXPECT_EQ(CurrentArguments.values, before.values);
  // Compiled callers reach the same script through the world's services.
  EXPECT_EQ(Script_Data(0)->compiledEntry, &Code_CompiledGame()->codeTable[kScriptSum]);
}

TEST_F(WorldModelTest, AScriptBoundToNoCodeStopsThePreparation) {
  scripts_[0].codeId = kCodeCount + 5;
  EXPECT_FALSE(BuildAndLoad());
  ASSERT_NE(LastErrorText, nullptr);
  EXPECT_NE(std::string(LastErrorText->text).find("COMPILATION ERROR in Script: scr_sum"), std::string::npos);
}

}  // namespace
