// The C++ the generator writes for instance creation code, compiled and run: a one-room game of
// the tests' own goes through the generator and the runner like the real one, and each placed
// instance's routine sets its variables, its built-ins and the globals and calls its script with
// its arguments, right after the instance's Create event.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"
#include "engine/world/runner.h"
#include "tests/game_fixture/fixture_handlers.h"

void Game_GetCodeDescriptor(GameCodeDescriptor* descriptor);

namespace {

struct Seen {
  double amount = 0, seen = 0, imageIndex = -1;
  std::string label;
};
std::vector<Seen> g_boxes;
double g_total = 0;

double Real(const Value* v) { return v ? Value_ToReal(v) : NAN; }

std::string Text(const Value& v) {
  const char* text = Value_GetStringText(&v);
  return text ? text : "<not a text>";
}

// After the first step: what the boxes and the global hold, then the end.
void AtFirstStep() {
  CObject* box = Object_Lookup(res::obj_box);
  std::vector<CInstance*> boxes;
  for (auto* n = box ? box->instancesRecursive.Head() : nullptr; n; n = n->next) boxes.push_back(n->item);
  std::sort(boxes.begin(), boxes.end(), [](CInstance* a, CInstance* b) { return a->id < b->id; });
  for (CInstance* i : boxes) {
    Seen s;
    s.amount = Real(i->Slot(var::amount));
    s.seen = Real(i->Slot(var::seen));
    s.imageIndex = i->image_index;
    if (i->Slot(var::label) && i->Slot(var::label)->Is(ValueKind::String)) s.label = Text(*i->Slot(var::label));
    g_boxes.push_back(s);
  }
  g_total = Value_ToReal(&*Global(var::total));
  WorldService().Game_End();
}

TEST(FixtureGameTest, CreationCodeRoutinesRunAsWrittenRightAfterEachCreate) {
  char pattern[] = "/tmp/holdout-fixture-XXXXXX";
  const std::filesystem::path home = mkdtemp(pattern);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  std::vector<std::string> args = {"fixture", "-noerrors", "-debugoutput", (home / "console.txt").string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  App_RegisterServices();
  MainLoop_SetFrameHook(AtFirstStep);
  const int code = RunnerMain(int(argv.size()), argv.data(), Game_GetCodeDescriptor);
  MainLoop_SetFrameHook(nullptr);
  std::ifstream in(home / "console.txt");
  const std::string console((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(home);
  ASSERT_EQ(code, 0) << console;

  const std::vector<std::string> order = {"create", "remember", "create", "create", "room"};
  EXPECT_EQ(FixtureOrder, order);
  ASSERT_EQ(g_boxes.size(), 3u);
  // The first box: its routine overrode the Create event's amount, set a text with a ";" in it,
  // two built-ins (the frame stays, as the animation was stopped) and a global.
  EXPECT_EQ(g_boxes[0].amount, -2.5);
  EXPECT_EQ(g_boxes[0].label, "a; b");
  EXPECT_EQ(g_boxes[0].imageIndex, 3);
  EXPECT_EQ(g_boxes[0].seen, 1);
  EXPECT_EQ(g_total, 7);
  // The second has no routine; the third sets one variable.
  EXPECT_EQ(g_boxes[1].amount, 10);
  EXPECT_EQ(g_boxes[1].label, "");
  EXPECT_EQ(g_boxes[2].seen, 2);
  EXPECT_EQ(g_boxes[2].amount, 10);

  ASSERT_EQ(FixtureCalls.size(), 1u);
  const FixtureCall& call = FixtureCalls[0];
  ASSERT_EQ(call.arguments.size(), 3u);
  EXPECT_EQ(call.blockCount, 3);
  EXPECT_EQ(call.arguments[0]->real, res::obj_box);
  const double drawn = call.arguments[1]->real;
  EXPECT_GE(drawn, 20);
  EXPECT_LE(drawn, 60);
  EXPECT_EQ(drawn, double(int(drawn)));
  EXPECT_EQ(Text(*call.arguments[2]), "x");
  EXPECT_EQ(call.traceName.rfind("rwl_RoomCC_r_only_", 0), 0u) << call.traceName;
  FixtureCalls.clear();
}

}  // namespace
