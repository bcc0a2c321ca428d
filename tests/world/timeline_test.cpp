// Timelines: the TMLN reader over datapack's writer (and damaged chunks refused), the firing rule
// of the timeline step for every speed and loop setting, the run-time operations, and moments that
// remove themselves while they run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/world/step.h"
#include "engine/world/timeline.h"
#include "tests/world/world_model_fixture.h"

namespace {

// Tests timelines on the WorldModelTest game. The fixture adds timeline registration and freeing.
// Logged builds a timeline whose moments all run the parent's step handler, which writes the
// current event to the log, and Fired reads the "number=" field back out of those lines. Each test
// fills timelines_ and calls BuildAndLoad, or patches a written TMLN chunk. It then drives
// TimeLine_StepInstance, Perform_TimelineMoment or Handle_Timelines and compares the fired times,
// positions and log lines.
class TimeLineTest : public WorldModelTest {
 protected:
  void SetUp() override {
    WorldModelTest::SetUp();
    // Registered after the base SetUp and before any test calls BuildAndLoad, so a loaded game can
    // carry timelines.
    TimeLine_Register();
  }
  void TearDown() override {
    // Timelines go first, before the base fixture frees objects, scripts and the rest.
    TimeLine_Free();
    WorldModelTest::TearDown();
  }

  // A timeline whose moments run the parent's step handler, which logs the moment's time.
  static datapack::TimeLine Logged(const char* name, std::vector<int32_t> times) {
    datapack::TimeLine t;
    t.name = name;
    // Every moment is bound to kParentStep, so each firing shows up as one parent_step line
    // carrying the moment's time.
    for (int32_t time : times) t.moments.push_back({time, kParentStep});
    return t;
  }
  // The times of the moments logged since the last call.
  static std::vector<int32_t> Fired() {
    std::vector<int32_t> times;
    for (const std::string& line : log) {
      const size_t at = line.find("number=");
      // rfind(..., 0) == 0 is a prefix test, and at + 7 skips the 7 characters of "number=". A
      // line ending in "number=10" gives 10. Lines from scripts or hooks are ignored.
      if (line.rfind("parent_step", 0) == 0 && at != std::string::npos) times.push_back(std::stoi(line.substr(at + 7)));
    }
    // Clearing the log makes each call report only what fired since the previous call.
    log.clear();
    return times;
  }
};

TEST_F(TimeLineTest, LoadedTimelinesKeepTheirNamesMomentsAndIndices) {
  timelines_ = {Logged("tl_intro", {0, 10, 20}), datapack::TimeLine{}, Logged("tl_outro", {5})};
  // The absent middle slot still counts toward TimeLine_Count (3), but Exists and GetName treat it
  // like an index out of range.
  timelines_[1].present = false;
  ASSERT_TRUE(BuildAndLoad());
  EXPECT_EQ(TimeLine_Count(), 3);
  EXPECT_TRUE(TimeLine_Exists(0));
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_FALSE(TimeLine_Exists(3));
  EXPECT_FALSE(TimeLine_Exists(-1));
  EXPECT_STREQ(TimeLine_GetName(2), "tl_outro");
  EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
  EXPECT_STREQ(TimeLine_GetName(7), "<undefined>");
  EXPECT_EQ(TimeLine_Find("tl_outro"), 2);
  EXPECT_EQ(TimeLine_Find("tl_missing"), -1);

  CTimeLine* intro = TimeLine_Data(0);
  ASSERT_NE(intro, nullptr);
  ASSERT_EQ(intro->GetMomentCount(), 3);
  EXPECT_EQ(intro->GetMomentTime(1), 10);
  // An out-of-range moment index gives time 0 and a null event instead of failing.
  EXPECT_EQ(intro->GetMomentTime(3), 0);
  EXPECT_EQ(intro->GetMomentEvent(3), nullptr);
  EXPECT_EQ(intro->FindMoment(20), 2);
  EXPECT_EQ(intro->FindMoment(15), -1);
  // With times {0, 10, 20}, the first moment at or after 10.5 is the one at 20 (index 2). Nothing
  // lies at or after 21, so the answer is the moment count, 3. The last moment at or before 9.5 is
  // the one at 0, and nothing lies at or before -1, so that gives -1.
  EXPECT_EQ(intro->FirstMomentAtOrAfter(10.5), 2);
  EXPECT_EQ(intro->FirstMomentAtOrAfter(21), 3);
  EXPECT_EQ(intro->LastMomentAtOrBefore(9.5), 0);
  EXPECT_EQ(intro->LastMomentAtOrBefore(-1), -1);

  // A moment runs under the event (timeline, 100000, time) and puts the caller's event back.
  CInstance* self = Make(kOther);
  // A caller event is set beforehand so the test can check that the moment puts it back.
  Event_Current() = CurrentEvent{3, kEventStep, 0};
  // Runs moment 0 of timeline 2 (time 5). The log shows object=2, the timeline index, with type
  // 100000 and number 5, the moment's time.
  Perform_TimelineMoment(self, self, 2, 0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "parent_step self=" + std::to_string(self->id) + " other=" + std::to_string(self->id) +
                        " object=2 type=100000 number=5");
  EXPECT_EQ(Event_Current().object, 3);
  EXPECT_EQ(Event_Current().type, kEventStep);

  // Nothing runs while a room change is pending.
  log.clear();
  // With a room request pending, the same call must log nothing.
  MainLoop().roomRequest = 0;
  Perform_TimelineMoment(self, self, 2, 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(TimeLineTest, DamagedChunksAreRefused) {
  // Each case pairs a description with a patch applied to the built image at the TMLN chunk's
  // offset.
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>& image, size_t chunk);
  };
  // The chunk body starts 8 bytes into the chunk: {count, entry offset}; the entry {name, M,
  // time, record offset, ...}.
  const Case cases[] = {
      {"slot count beyond the chunk", [](std::vector<uint8_t>& image, size_t chunk) { PutU32(image, chunk + 8, 5000); }},
      {"entry beyond the image",
       [](std::vector<uint8_t>& image, size_t chunk) { PutU32(image, chunk + 12, uint32_t(image.size() + 4)); }},
      {"moment count beyond the image",
       [](std::vector<uint8_t>& image, size_t chunk) {
         // The word 4 bytes into the entry is the moment count. Setting it to 0x10000000 claims
         // far more moments than the image holds.
         PutU32(image, size_t(GetU32(image, chunk + 12)) + 4, 0x10000000u);
       }},
      {"event record beyond the image",
       [](std::vector<uint8_t>& image, size_t chunk) {
         // The first moment's record offset is pointed 2 bytes before the end, too little room for
         // a record.
         PutU32(image, size_t(GetU32(image, chunk + 12)) + 12, uint32_t(image.size() - 2));
       }},
      {"action record beyond the image",
       [](std::vector<uint8_t>& image, size_t chunk) {
         const size_t record = GetU32(image, size_t(GetU32(image, chunk + 12)) + 12);
         // Follows the first record offset and points the word 4 bytes into that record near the
         // end of the image.
         PutU32(image, record + 4, uint32_t(image.size() - 8));
       }},
      {"times that do not ascend",
       [](std::vector<uint8_t>& image, size_t chunk) { PutU32(image, size_t(GetU32(image, chunk + 12)) + 16, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    datapack::GameDataWriter out;
    // Each case builds a fresh image: the header plus a single two-moment timeline.
    datapack::WriteHeader(out, header_);
    datapack::WriteTimeLines(out, {Logged("tl", {0, 10})});
    std::vector<uint8_t> image = out.Build();
    // FindChunk returns npos when there is no TMLN chunk, which would leave nothing to patch.
    const size_t chunk = FindChunk(image, "TMLN");
    ASSERT_NE(chunk, std::string::npos);
    c.damage(image, chunk);
    EXPECT_FALSE(Load(image));
    EXPECT_TRUE(Printed("Chunk TMLN is damaged")) << Console();
    // Between cases the timelines are freed, the console is reset and its settings are set again,
    // and its output file is removed. Each case's message check then starts without the previous
    // case's output.
    TimeLine_Free();
    Console_Reset();
    Console_Settings().silenceStdout = true;
    Console_Settings().debugOutputFile = (dir_ / "console.txt").string();
    std::filesystem::remove(dir_ / "console.txt");
  }
}

TEST_F(TimeLineTest, MomentsFireAsThePositionPassesThem) {
  struct Case {
    const char* what;
    std::vector<int32_t> times;
    float speed;
    float position;
    bool loop;
    int steps;
    std::vector<std::vector<int32_t>> fired;  // per step
    float finalPosition;
  };
  // The cases show which moments a step fires. Going forward at speed 1 from 0, the first step
  // fires 0 and the eleventh fires 10, so a step fires moments from its position up to, but not
  // including, position + speed. At speed 2.5 over {0, 2, 5}, the first step fires 0 and 2, and 5
  // waits for the next step. Going backward at -3 from 4, the steps fire 4, 3, 2 and then 1, 0,
  // and without a loop the position ends at -2. With a loop, passing 20 brings the position back
  // to 0, and going below 0 brings it back to 10.
  const Case cases[] = {
      {"speed 1 from 0", {0, 10, 20}, 1, 0, false, 11, {{0}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {10}}, 11},
      {"speed 1 loops after the last moment", {0, 10, 20}, 1, 19, true, 3, {{}, {20}, {0}}, 1},
      {"speed 2 fires every passed moment", {0, 1, 2, 3}, 2, 0, false, 2, {{0, 1}, {2, 3}}, 4},
      {"speed 2.5 in single precision", {0, 2, 5}, 2.5f, 0, false, 2, {{0, 2}, {}}, 5},
      {"speed -1 from 10", {0, 5, 10}, -1, 10, false, 6, {{10}, {}, {}, {}, {}, {5}}, 4},
      {"speed -1 loops below 0", {0, 5, 10}, -1, 1, true, 3, {{}, {0}, {10}}, 9},
      {"speed 3 backwards over two moments", {0, 1, 2, 3, 4}, -3, 4, false, 2, {{4, 3, 2}, {1, 0}}, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    timelines_ = {Logged("tl", c.times)};
    ASSERT_TRUE(BuildAndLoad());
    CInstance* i = Make(kOther);
    i->timeline_index = 0;
    i->timeline_running = true;
    i->timeline_speed = c.speed;
    i->timeline_position = c.position;
    // Previous is set equal to the position so that the first step sees no jump.
    i->timeline_position_previous = c.position;
    i->timeline_loop = c.loop;
    log.clear();
    for (int s = 0; s < c.steps; ++s) {
      SCOPED_TRACE("step " + std::to_string(s));
      TimeLine_StepInstance(i);
      EXPECT_EQ(Fired(), c.fired[size_t(s)]);
    }
    // The exact float compare holds because every case's final position is a whole number reached
    // by adding the speed.
    EXPECT_EQ(i->timeline_position, c.finalPosition);
    Free(i);
    TimeLine_Free();
  }
}

TEST_F(TimeLineTest, StandingStillFiresWhatTheGameJumpedOver) {
  timelines_ = {Logged("tl", {0, 10, 20})};
  ASSERT_TRUE(BuildAndLoad());
  CInstance* i = Make(kOther);
  i->timeline_index = 0;
  i->timeline_running = true;
  // With speed 0 the step itself fires nothing, so anything that fires comes from a jump in
  // position.
  i->timeline_speed = 0;
  TimeLine_StepInstance(i);
  EXPECT_EQ(Fired(), std::vector<int32_t>{});
  // Moving the position from 0 to 15 between steps makes the next step fire the moments it jumped
  // over, 0 and 10. Both positions then rest at 15, and a third step fires nothing.
  i->timeline_position = 15;
  TimeLine_StepInstance(i);
  EXPECT_EQ(Fired(), (std::vector<int32_t>{0, 10}));
  EXPECT_EQ(i->timeline_position, 15);
  EXPECT_EQ(i->timeline_position_previous, 15);
  TimeLine_StepInstance(i);
  EXPECT_EQ(Fired(), std::vector<int32_t>{});
}

TEST_F(TimeLineTest, AMomentThatMovesThePositionKeepsIt) {
  timelines_.assign(1, datapack::TimeLine{});
  timelines_[0].name = "tl";
  timelines_[0].moments = {{3, kHookCreate}};
  AddHookObject();
  ASSERT_TRUE(BuildAndLoad());
  CInstance* i = Make(kOther);
  i->timeline_index = 0;
  i->timeline_running = true;
  i->timeline_position = 3;
  // The hook runs inside the step and moves the position. The step keeps 40 instead of advancing
  // it, and previous stays at 3, where the step began.
  hook = [](const char*, CInstance* self, CInstance*) { self->timeline_position = 40; };
  TimeLine_StepInstance(i);
  EXPECT_EQ(i->timeline_position, 40);
  EXPECT_EQ(i->timeline_position_previous, 3);
}

TEST_F(TimeLineTest, RunTimeTimelinesAndMoments) {
  ASSERT_TRUE(BuildAndLoad());
  // Added timelines take the next index and are named "__newtimeline" plus that index.
  EXPECT_EQ(TimeLine_Add(), 0);
  EXPECT_STREQ(TimeLine_GetName(0), "__newtimeline0");
  EXPECT_EQ(TimeLine_Add(), 1);
  EXPECT_EQ(TimeLine_Add(), 2);
  EXPECT_EQ(TimeLine_Find("__newtimeline1"), 1);

  CTimeLine* t = TimeLine_Data(0);
  t->AddScriptMoment(20, 0);
  t->AddScriptMoment(10, 0);
  t->AddScriptMoment(15, 0);
  // A second moment at an existing time is not added and does not replace the first: the moment at
  // 15 keeps script 0.
  t->AddScriptMoment(15, 1);  // that time has a moment already
  ASSERT_EQ(t->GetMomentCount(), 3);
  EXPECT_EQ(t->GetMomentTime(0), 10);
  EXPECT_EQ(t->GetMomentTime(1), 15);
  EXPECT_EQ(t->GetMomentTime(2), 20);
  EXPECT_EQ(t->GetMomentEvent(1)->script, 0);

  // A script moment runs the script with no arguments.
  CInstance* self = Make(kOther);
  // Moment 1 is the one at 15 after sorting; its script runs and logs argc=0.
  Perform_TimelineMoment(self, self, 0, 1);
  EXPECT_EQ(log, std::vector<std::string>{"sum argc=0"});

  t->SetMomentScript(15, 1);
  EXPECT_EQ(t->GetMomentEvent(1)->script, 1);
  t->DeleteMoment(10);
  // Deleting a time that has no moment (11) changes nothing.
  t->DeleteMoment(11);
  ASSERT_EQ(t->GetMomentCount(), 2);
  EXPECT_EQ(t->GetMomentTime(0), 15);
  EXPECT_EQ(t->GetMomentTime(1), 20);
  t->Clear();
  EXPECT_EQ(t->GetMomentCount(), 0);

  // Deleting keeps every other timeline at its index; the next one added goes to the end.
  EXPECT_TRUE(TimeLine_Delete(1));
  // A deleted index reports false on a second delete, just as an index out of range does.
  EXPECT_FALSE(TimeLine_Delete(1));
  EXPECT_FALSE(TimeLine_Delete(9));
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_EQ(TimeLine_Find("__newtimeline1"), -1);
  EXPECT_STREQ(TimeLine_GetName(2), "__newtimeline2");
  // The freed slot 1 is not reused; the new timeline takes index 3 and its name follows that
  // index.
  EXPECT_EQ(TimeLine_Add(), 3);
  EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
}

TEST_F(TimeLineTest, ScriptsReplaceLoadedHandlersAndMomentsMayRemoveThemselves) {
  timelines_ = {datapack::TimeLine{}, Logged("tl_parent", {0, 1})};
  timelines_[0].name = "tl_self";
  timelines_[0].moments = {{0, kHookCreate}, {1, kHookCreate}, {2, kHookCreate}};
  AddHookObject();
  ASSERT_TRUE(BuildAndLoad());

  // The loaded handler at 1 gives way to a script.
  TimeLine_Data(1)->SetMomentScript(1, 0);
  CInstance* i = Make(kOther);
  i->timeline_index = 1;
  i->timeline_running = true;
  // At speed 2 from position 0, one step fires both moments: the loaded one at 0, then the script
  // at 1.
  i->timeline_speed = 2;
  TimeLine_StepInstance(i);
  EXPECT_EQ(log, (std::vector<std::string>{"parent_step self=" + std::to_string(i->id) + " other=" +
                                                std::to_string(i->id) + " object=1 type=100000 number=0",
                                            "sum argc=0"}));
  log.clear();

  // Moments that clear their own moment, then delete their own timeline, while they run.
  int runs = 0;
  // The first run deletes moment 0 of timeline 0, the one that is running. Later runs delete
  // timeline 0 itself.
  hook = [&runs](const char*, CInstance*, CInstance*) {
    ++runs;
    if (runs == 1) TimeLine_Data(0)->DeleteMoment(0);
    else TimeLine_Delete(0);
  };
  i->timeline_index = 0;
  i->timeline_position = 0;
  // At speed 3 from 0, moments 0, 1 and 2 are all in range for this step.
  i->timeline_speed = 3;
  i->timeline_loop = true;
  TimeLine_StepInstance(i);
  // The moments after the removed one moved down a place; the timeline went with the second run.
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(TimeLine_Exists(0));
  // After the timeline is deleted, the position still ends at 0 + 3, and no wrap happens.
  EXPECT_EQ(i->timeline_position, 3);
}

TEST_F(TimeLineTest, TheTimelinePhaseWalksEligibleInstancesOfTheRoom) {
  timelines_ = {Logged("tl", {0})};
  ASSERT_TRUE(BuildAndLoad());
  struct Setup {
    const char* what;
    bool running;
    int32_t index;
    bool deactivated;
    bool fires;
  };
  // Only the first setup can fire. The others are stopped, have index -1, have index 5 (beyond the
  // single loaded timeline) or are deactivated.
  const Setup setups[] = {
      {"running", true, 0, false, true},
      {"stopped", false, 0, false, false},
      {"no timeline", true, -1, false, false},
      {"deleted timeline index", true, 5, false, false},
      {"deactivated", true, 0, true, false},
  };
  std::vector<CInstance*> room;
  for (const Setup& s : setups) {
    CInstance* i = Make(kOther);
    i->timeline_running = s.running;
    i->timeline_index = s.index;
    i->deactivated = s.deactivated;
    room.push_back(i);
  }
  // SetRoom chains these instances as the current room's active list, which Handle_Timelines
  // walks.
  SetRoom(room);
  Handle_Timelines();
  for (size_t k = 0; k < room.size(); ++k) {
    SCOPED_TRACE(setups[k].what);
    const bool fired = std::find(log.begin(), log.end(),
                                 "parent_step self=" + std::to_string(room[k]->id) + " other=" +
                                     std::to_string(room[k]->id) + " object=0 type=100000 number=0") != log.end();
    EXPECT_EQ(fired, setups[k].fires);
    // Instances that did not fire keep position 0, so they were not stepped at all.
    EXPECT_EQ(room[k]->timeline_position, setups[k].fires ? 1.0f : 0.0f);
  }
}

}  // namespace
