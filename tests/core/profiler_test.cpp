// The frame profiler on a clock the test moves: the section tree and its merge in the dump, the
// profiler's own time subtracted, suspended and disabled frames, the debugger's stream and frame
// packet, and the dump's lines and names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/profiler.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/value.h"

namespace profiler_test {
namespace {

// Every reading costs readCost microseconds; the test moves the clock on with Advance.
int64_t g_now = 1000;
int64_t g_readCost = 0;
int64_t Clock() {
  const int64_t v = g_now;
  g_now += g_readCost;
  return v;
}
void Advance(int64_t us) { g_now += us; }

// Records what the frame packet writes: (type, value) in order.
struct PacketRecorder final : DataServices {
  int Buffer_Write(IBuffer*, int type, const Value* item) override {
    written.push_back({type, item->real});
    return 0;
  }
  std::vector<std::pair<int, double>> written;
};

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Profiler_ResetForTests();
    g_now = 1000;
    g_readCost = 0;
    Profiler_SetClock(Clock);
  }
  void TearDown() override {
    Profiler_ResetForTests();
    DataServiceSlot().Set(nullptr);
  }
  // Dump mode without an interval: frames are counted, nothing is written.
  static void StartDumping() {
    Profiler.Init("profile.txt", 0);
    ASSERT_TRUE(Profiler.enabled);
  }
  static void Section(uint32_t id, int64_t us) {
    Profiler.Push(kProfileEngine, id);
    Advance(us);
    Profiler.Pop();
  }
  static const ProfileRecord& Record(size_t i) { return Profiler.records.at(i); }
};

TEST_F(ProfilerTest, SectionsBuildATreeThatTheDumpMergesByKey) {
  StartDumping();
  Profiler.BeginFrame();
  ASSERT_TRUE(g_profilerActive);
  Profiler.Push(kProfileEngine, kProfHandleStep);  // 1
  Section(kProfSpriteDraw, 10);                     // 2, under HandleStep
  Section(kProfSpriteDraw, 5);                      // the same record again
  Advance(3);
  Profiler.Pop();
  Section(kProfSpriteDraw, 20);  // 3, under the root
  Profiler.EndFrame();

  ASSERT_EQ(Profiler.records.size(), 4u);
  EXPECT_EQ(Record(0).firstChild, 1);
  EXPECT_EQ(Record(1).firstChild, 2);
  EXPECT_EQ(Record(1).nextSibling, 3);
  EXPECT_EQ(Record(2).calls, 2u);
  EXPECT_EQ(Record(2).totalTime, 15u);
  EXPECT_EQ(Record(1).totalTime, 18u);
  EXPECT_EQ(Record(3).totalTime, 20u);
  EXPECT_EQ(Profiler.frames, 1);

  const std::vector<std::string> lines = Profiler.DumpLines();
  ASSERT_EQ(lines.size(), 9u);  // header, blank, column line, two merged sections
  // The two SpriteDraw records are one line: 3 calls, 35 us, sorted before HandleStep's 18.
  char want[256];
  std::snprintf(want, sizeof want, "%-50s %-12.3f %-12.3f %.3f", "[SpriteDraw]", 0.035, 35.0 / 3 * 0.001, 3.0);
  EXPECT_EQ(lines[7], want);
  std::snprintf(want, sizeof want, "%-50s %-12.3f %-12.3f %.3f", "[HandleStep]", 0.018, 0.018, 1.0);
  EXPECT_EQ(lines[8], want);
}

TEST_F(ProfilerTest, TheProfilersOwnTimeIsSubtractedFromEveryStoredTime) {
  StartDumping();
  g_readCost = 3;  // each clock reading inside the profiler takes 3 us
  Profiler.BeginFrame();
  const int64_t begin = Profiler.frameStart;
  Profiler.Push(kProfileEngine, kProfHandleStep);
  Profiler.Push(kProfileEngine, kProfSpriteDraw);
  Advance(10);
  Profiler.Pop();
  Advance(10);
  Profiler.Pop();
  Profiler.EndFrame();
  // Two pushes, each 3 us between its readings: 6 us of overhead by the end.
  EXPECT_EQ(Profiler.overhead, 6);
  // Readings at 1000 (frame), 1003/1006 and 1009/1012 (pushes), 1025 and 1038 (pops), 1041
  // (frame end). The child runs from 1012 - 6 to 1025 - 6: 13 us.
  EXPECT_EQ(Record(2).totalTime, 13u);
  // The parent from 1006 - 3 to 1038 - 6: the child's push cost (3 us) is left out.
  EXPECT_EQ(Record(1).totalTime, 29u);
  // The frame's time leaves the overhead out too, and the next frame hands it to the pacing.
  EXPECT_EQ(begin, 1000);
  EXPECT_EQ(Profiler.totalFrameTime, 1041 - 6 - 1000);
  Profiler.BeginFrame();
  EXPECT_EQ(g_profilerPreviousOverhead, 6);
  EXPECT_EQ(Profiler.overhead, 0);
}

TEST_F(ProfilerTest, SuspendedAndDisabledFramesAddNothing) {
  StartDumping();
  Profiler.BeginFrame();
  Advance(100);
  Profiler.EndFrame();
  Advance(50);
  Profiler.BeginFrame();  // 150 us from the first frame's start
  Profiler.EndFrame();
  EXPECT_EQ(Profiler.totalStartToStart, 150);

  Profiler.Suspend(true);
  Profiler.BeginFrame();
  EXPECT_FALSE(g_profilerActive);
  { const ProfileScope s(kProfileEngine, kProfHandleStep); }
  Advance(1000);
  Profiler.EndFrame();
  Profiler.Suspend(false);
  Advance(1000);
  Profiler.BeginFrame();  // the suspended interval is not a start-to-start interval
  Profiler.EndFrame();
  EXPECT_EQ(Profiler.frames, 3);
  EXPECT_EQ(Profiler.totalStartToStart, 150);
  EXPECT_EQ(Profiler.records.size(), 1u);

  // Disabled in the middle of a frame: the open section's pop is skipped, the frame not counted.
  Profiler.BeginFrame();
  {
    const ProfileScope s(kProfileEngine, kProfHandleAlarm);
    Profiler.SetEnabled(false);
  }
  Profiler.EndFrame();
  EXPECT_EQ(Profiler.frames, 3);
  EXPECT_EQ(Record(1).calls, 0u);
  Profiler.BeginFrame();
  EXPECT_FALSE(g_profilerActive);
  EXPECT_TRUE(Profiler.stack.size() <= 1);
}

TEST_F(ProfilerTest, TheStreamHoldsEachFramesTreeAndThePacketHandsItOver) {
  Profiler.Init(nullptr, 0);
  EXPECT_TRUE(Profiler.streaming);
  EXPECT_FALSE(Profiler.enabled);
  Profiler.BeginFrame();
  EXPECT_FALSE(g_profilerActive);  // idle until the debugger enables it
  Profiler.SetEnabled(true);
  Profiler.BeginFrame();
  Profiler.PushStep();
  Section(kProfHandleStep, 7);
  Advance(2);
  Profiler.PopStep();
  Advance(1);
  Profiler.EndFrame();
  // frame time, last step, record count, then per record: key, frame time, sibling << 16 | child.
  const auto links = [](uint32_t sibling, uint32_t child) { return int32_t(sibling * 65536u + child); };
  const std::vector<int32_t> want = {10, 9, 3, 0, 0, links(65535, 1), 600021, 9, links(65535, 2),
                                     600004, 7, links(65535, 65535)};
  EXPECT_EQ(Profiler.stream, want);
  EXPECT_EQ(Record(1).frameTime, 0u);  // handed to the stream

  PacketRecorder packet;
  DataServiceSlot().Set(&packet);
  Profiler.WriteFrameInfo(nullptr);
  const std::vector<std::pair<int, double>> head(packet.written.begin(), packet.written.begin() + 5);
  EXPECT_EQ(head, (std::vector<std::pair<int, double>>{{6, 1}, {8, 0.010}, {8, 0.009}, {8, 0}, {6, 3}}));
  // Record 1: DoAStep, one call of 9 us, first child 2, no sibling.
  const std::vector<std::pair<int, double>> step(packet.written.begin() + 10, packet.written.begin() + 15);
  EXPECT_EQ(step, (std::vector<std::pair<int, double>>{{5, 600021}, {5, 1}, {5, 9}, {6, 2}, {6, -1}}));
  // The stream follows its flag word, and is emptied; the totals start again.
  ASSERT_EQ(packet.written[20], (std::pair<int, double>{5, 1}));
  EXPECT_EQ(packet.written.size(), 21u + want.size());
  EXPECT_TRUE(Profiler.stream.empty());
  EXPECT_EQ(Profiler.frames, 0);
  EXPECT_EQ(Profiler.records.size(), 1u);
  // No frame counted since: a single 0.
  packet.written.clear();
  Profiler.WriteFrameInfo(nullptr);
  EXPECT_EQ(packet.written, (std::vector<std::pair<int, double>>{{6, 0}}));
}

TEST_F(ProfilerTest, DumpLinesHaveTheirFormatsAndEveryCategoryItsName) {
  const int32_t builtin = Function_Add("profiled_builtin", nullptr, 0, false);
  StartDumping();
  Profiler_SetGame("/games/data.win", 0);
  Profiler.codeNames = {"gml_Script_first", ""};
  Profiler.BeginFrame();
  Profiler.PushStep();
  Profiler.Push(kProfileBuiltin, uint32_t(builtin - 1));
  Advance(4000);
  Profiler.Pop();
  Profiler.Push(kProfileCode, 0);
  Advance(2000);
  Profiler.Pop();
  for (const auto& [category, id] : {std::pair<uint32_t, uint32_t>{kProfileCode, 1u}, {kProfileCode, 99u}, {kProfileEngine, 27u},
                                     {kProfileBuiltin, 1u << 20}, {3u, 0u}}) {
    Profiler.Push(category, id);
    Advance(1);
    Profiler.Pop();
  }
  Profiler.PopStep();
  Profiler.EndFrame();
  const std::vector<std::string> lines = Profiler.DumpLines();
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[0], "/games/data.win (Win32)\n");
  char want[256];
  std::snprintf(want, sizeof want, "%-30s %d", "Frame Count:", 1);
  EXPECT_EQ(lines[1], want);
  std::snprintf(want, sizeof want, "%-30s %d", "Frame total ms:", 6);
  EXPECT_EQ(lines[2], want);
  std::snprintf(want, sizeof want, "%-30s %.2f", "Average frame time(ms):", 6005 * 0.001);
  EXPECT_EQ(lines[3], want);
  std::snprintf(want, sizeof want, "%-30s %.2f", "Average step time(ms):", 6005 * 0.001);
  EXPECT_EQ(lines[4], want);
  EXPECT_EQ(lines[5], "");
  std::snprintf(want, sizeof want, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  EXPECT_EQ(lines[6], want);
  EXPECT_EQ(lines[7].substr(0, 10), "[DoAStep] ");
  EXPECT_EQ(lines[8].substr(0, 17), "profiled_builtin ");
  EXPECT_EQ(lines[9].substr(0, 17), "gml_Script_first ");
  for (size_t i = 10; i < 15; ++i) EXPECT_EQ(lines[i].substr(0, 4), "<?> ") << lines[i];
  // Another system's type is not named.
  Profiler_SetGame("x", 3);
  EXPECT_EQ(Profiler.DumpLines()[0], "x (?)\n");
  // Nothing counted yet: averages of 0, not a division by zero.
  Profiler.Reset();
  Profiler.frames = 0;
  std::snprintf(want, sizeof want, "%-30s %.2f", "Average frame time(ms):", 0.0);
  EXPECT_EQ(Profiler.DumpLines()[3], want);
  Function_Free();
}

}  // namespace
}  // namespace profiler_test
