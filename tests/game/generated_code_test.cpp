// The generator's two outputs agree when the real runner reads them: a manifest's image, loaded
// by the runner's chunk readers, names in its objects, placed instances and rooms exactly the code
// ids that the generated code table gives the handlers, so each handler runs where it belongs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/services.h"
#include "engine/core/seams/world_services.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/runner.h"
#include "tools/gamedata/emit.h"
#include "tools/gamedata/manifest.h"

namespace generated_code_test {

namespace {

// Each handler below appends one line here in call order, so the test compares the exact sequence
// of calls the runner made across both rooms.
std::vector<std::string> g_log;

// Labels a call with the calling instance's id, or -1 when the runner passes no instance.
void Note(const char* what, CInstance* self) { g_log.push_back(std::string(what) + " " + std::to_string(self ? self->id : -1)); }
void OnCreate(CInstance* self, CInstance*) { Note("create", self); }
void OnInstanceCode(CInstance* self, CInstance*) { Note("instance code", self); }
// The second room's code ends the run.
void OnRoomCode(CInstance*, CInstance*) {
  // Logs the room index rather than an instance, since room code is checked by where it runs;
  // ending the game in room 1 is what makes RunnerMain return.
  g_log.push_back("room code " + std::to_string(MainLoop().currentRoomIndex));
  if (MainLoop().currentRoomIndex == 1) WorldService().Game_End();
}
// obj_a's Step asks for room index 1, which is how the run leaves room 0 after room 0's code has
// been logged.
void OnStep(CInstance*, CInstance*) { WorldService().SetRoomRequest(1); }
// Returns the result untouched: the placed instances' creation code runs as OnInstanceCode, so the
// script only needs an entry in the table.
Value& OnScript(CInstance*, CInstance*, Value& result, int, Value**) { return result; }

// The image, names and table live in globals because Descriptor is a plain callback with no
// context to carry them; they must stay unchanged while RunnerMain runs.
std::vector<uint8_t> g_image;
// Owns the strings whose c_str() the table entries point to; it is filled completely before those
// pointers are taken, so no later push_back can move them.
std::vector<std::string> g_traceNames;
std::vector<CompiledCodeEntry> g_table;

// Called by RunnerMain to get the game: the descriptor is reset to its defaults, then pointed at
// the image and the code table built by the test.
void Descriptor(GameCodeDescriptor* d) {
  *d = GameCodeDescriptor{};
  d->dataImage = g_image.data();
  d->dataImageSize = uint32_t(g_image.size());
  d->compiledCodeCount = int32_t(g_table.size());
  d->codeTable = g_table.data();
}

// rfind from position 0 can only match at the start, so StartsWith("rwl_Room_0", "rwl_Room_") is
// true and StartsWith("x_rwl_Room_", "rwl_Room_") is false.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

TEST(GeneratedCodeTest, EveryHandlerRunsWhereTheImageNamesItsCodeId) {
  const gamedata::Manifest m = gamedata::LoadManifestTexts(
      {{"game.yaml", "name: t\nwindow: [64, 48]\nrooms: 2\n"},
       {"a.yaml",
        "objects:\n"
        "  obj_a: {events: [Create, Step]}\n"
        "  obj_b: {events: [Create]}\n"
        "scripts: [s_one]\n"
        "rooms:\n"
        "  r_second: {index: 1, size: [64, 48], creation: true, instances: [\n"
        "    {object: obj_b, at: [0, 0], code: 's_one()'}]}\n"
        "  r_first: {index: 0, size: [64, 48], creation: true, instances: [\n"
        "    {object: obj_a, at: [0, 0], code: 's_one()'},\n"
        "    [obj_b, 1, 1],\n"
        "    {object: obj_b, at: [2, 2], code: 's_one(1)'}]}\n"}});
  g_image = gamedata::BuildImage(m);
  // An earlier test of this process left its table behind.
  g_traceNames.clear();
  g_table.clear();
  for (const gamedata::CodeEntry& e : gamedata::CodeTable(m)) g_traceNames.push_back(e.traceName);
  for (const std::string& name : g_traceNames) {
    CompiledCodeEntry entry{name.c_str(), nullptr, nullptr};
    if (StartsWith(name, "rwl_Script_")) entry.script = OnScript;
    else if (StartsWith(name, "rwl_RoomCC_")) entry.code = OnInstanceCode;
    else if (StartsWith(name, "rwl_Room_")) entry.code = OnRoomCode;
    else if (name.find("_Step_") != std::string::npos) entry.code = OnStep;
    else entry.code = OnCreate;
    g_table.push_back(entry);
  }

  char pattern[] = "/tmp/holdout-generated-XXXXXX";
  const std::filesystem::path home = mkdtemp(pattern);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  std::vector<std::string> args = {"holdout", "-noerrors", "-debugoutput", (home / "console.txt").string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  App_RegisterServices();
  const int code = RunnerMain(int(argv.size()), argv.data(), Descriptor);
  std::ifstream in(home / "console.txt");
  const std::string console((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(home);

  EXPECT_EQ(code, 0) << console;
  // Each placed instance's Create, then its own creation code; the room's code after all of them.
  const std::vector<std::string> expected = {
      "create 100000", "instance code 100000", "create 100001", "create 100002", "instance code 100002", "room code 0",
      "create 100003", "instance code 100003", "room code 1"};
  EXPECT_EQ(g_log, expected) << console;
}

// An event the manifest declares without code takes the engine's default away as a handler
// would: the empty Create and Draw hide the parent's (so nothing of the parent's draws the
// sprite either), and the empty alarm counts down and goes off.
std::vector<std::string> g_quietLog;
// Counts Step calls, so the alarm is set only on the first one and the run ends on the sixth.
int g_quietSteps = 0;
void QuietNote(const char* what, CInstance* self) {
  g_quietLog.push_back(std::string(what) + " " + std::to_string(self ? self->id : -1));
}
void OnBaseCreate(CInstance* self, CInstance*) { QuietNote("create", self); }
void OnBaseDraw(CInstance* self, CInstance*) { QuietNote("draw", self); }
void OnQuietStep(CInstance* self, CInstance*) {
  // The log reads 3 after the first step, then one less on each later step, reaching 0 on the
  // fourth. Once the empty Alarm 0 has gone off, the alarm reads -1.
  if (++g_quietSteps == 1) self->SetAlarm(0, 3);
  g_quietLog.push_back("alarm " + std::to_string(self->GetAlarm(0)));
  if (g_quietSteps == 6) WorldService().Game_End();
}

TEST(GeneratedCodeTest, AnEventDeclaredWithoutCodeStillTakesThePlaceOfTheDefault) {
  const gamedata::Manifest m = gamedata::LoadManifestTexts(
      {{"game.yaml", "name: t\nwindow: [64, 48]\nrooms: 1\n"},
       {"a.yaml",
        "objects:\n"
        "  obj_base: {events: [Create, Draw]}\n"
        "  obj_plain: {parent: obj_base}\n"
        "  obj_quiet: {parent: obj_base, events: [{Create: empty}, {Alarm 0: empty}, Step, {Draw: empty}]}\n"
        "rooms:\n"
        "  r_first: {index: 0, size: [64, 48], instances: [[obj_plain, 0, 0], [obj_quiet, 0, 0]]}\n"}});
  g_image = gamedata::BuildImage(m);
  // An earlier test of this process left its table behind.
  g_traceNames.clear();
  g_table.clear();
  for (const gamedata::CodeEntry& e : gamedata::CodeTable(m)) g_traceNames.push_back(e.traceName);
  // The empty events have no entries of their own in the code table.
  EXPECT_EQ(g_traceNames, (std::vector<std::string>{"rwl_Object_obj_base_Create_0", "rwl_Object_obj_base_Draw_0",
                                                    "rwl_Object_obj_quiet_Step_0"}));
  for (const std::string& name : g_traceNames) {
    CompiledCodeEntry entry{name.c_str(), nullptr, nullptr};
    entry.code = name.find("_Create_") != std::string::npos ? OnBaseCreate
                 : name.find("_Draw_") != std::string::npos ? OnBaseDraw
                                                             : OnQuietStep;
    g_table.push_back(entry);
  }

  char pattern[] = "/tmp/holdout-generated-XXXXXX";
  const std::filesystem::path home = mkdtemp(pattern);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  std::vector<std::string> args = {"holdout", "-noerrors", "-debugoutput", (home / "console.txt").string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  App_RegisterServices();
  const int code = RunnerMain(int(argv.size()), argv.data(), Descriptor);
  std::ifstream in(home / "console.txt");
  const std::string console((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(home);

  EXPECT_EQ(code, 0) << console;
  std::vector<std::string> alarms, others;
  for (const std::string& line : g_quietLog) (line.rfind("alarm ", 0) == 0 ? alarms : others).push_back(line);
  EXPECT_EQ(alarms, (std::vector<std::string>{"alarm 3", "alarm 2", "alarm 1", "alarm 0", "alarm -1", "alarm -1"}));
  ASSERT_FALSE(others.empty());
  EXPECT_EQ(others.front(), "create 100000");
  for (size_t k = 1; k < others.size(); ++k) EXPECT_EQ(others[k], "draw 100000") << k;
}

}  // namespace

}  // namespace generated_code_test
