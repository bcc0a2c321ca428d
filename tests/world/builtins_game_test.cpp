// A small game run by the runner without a display: its compiled handlers call the instance,
// room, shape and score action built-ins through the ids its references resolved to at load, and
// read and write the room, game-state and folder variables, until it ends itself with game_end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/game_code.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/value.h"
#include "engine/core/variable_access.h"
#include "engine/platform/dialogs.h"
#include "engine/world/game_data.h"
#include "engine/world/game_state.h"
#include "engine/world/instance.h"
#include "engine/world/runner.h"
#include "tests/platform/save_area_fixture.h"
#include "tests/world/handler_code.h"
#include "tools/datapack/datapack.h"

namespace {

// BuildGame writes a data image with two rooms and three objects, and Run pairs it with the
// compiled handlers and the reference lists in a descriptor for RunGame. During the run the
// player's create, step and no-more-lives handlers act through Call, Get, Text and Set, and store
// what they observe in g_seen and g_texts. Those maps are globals, so the test can compare them
// once the run is over. The values below are also the positions of the objects in the vector
// BuildGame writes.
enum Objects : int32_t { kPlayer = 0, kCrate = 1, kGhost = 2 };

FunctionReference g_instanceNumber{"instance_number", 0}, g_instanceCreate{"instance_create", 0},
    g_instanceExists{"instance_exists", 0}, g_roomNext{"room_next", 0}, g_pointInRectangle{"point_in_rectangle", 0},
    g_deactivate{"instance_deactivate_object", 0}, g_activate{"instance_activate_object", 0},
    g_instanceFind{"instance_find", 0}, g_gameEnd{"game_end", 0}, g_actionSetScore{"action_set_score", 0},
    g_actionSetCaption{"action_set_caption", 0};
// The descriptor passes the references through this null-terminated list, so a new reference must
// be added here as well as declared above. The same holds for the variables.
FunctionReference* g_functions[] = {&g_instanceNumber, &g_instanceCreate, &g_instanceExists, &g_roomNext,
                                    &g_pointInRectangle, &g_deactivate, &g_activate, &g_instanceFind,
                                    &g_gameEnd, &g_actionSetScore, &g_actionSetCaption, nullptr};
VariableReference g_score{"score", 0}, g_lives{"lives", 0}, g_roomWidth{"room_width", 0},
    g_instanceCount{"instance_count", 0}, g_room{"room", 0}, g_hits{"hits", 0},
    g_tempDirectory{"temp_directory", 0}, g_captionScore{"caption_score", 0}, g_captionHealth{"caption_health", 0};
VariableReference* g_variables[] = {&g_score,         &g_lives,         &g_roomWidth,    &g_instanceCount,
                                    &g_room,          &g_hits,          &g_tempDirectory, &g_captionScore,
                                    &g_captionHealth, nullptr};
// Holds the one name the game defines itself. The test expects it to resolve to id 100000, while
// the built-in score stays below 10000.
const char* const g_slots[] = {"hits", nullptr};

std::map<std::string, double> g_seen;
std::map<std::string, std::string> g_texts;
int g_steps = 0;

// An argument: a number, or a text when it holds one.
struct Arg {
  // Implicit, so a braced list can mix numbers and texts. The int overload is needed: a literal 0
  // would otherwise be ambiguous between double and a null const char*.
  Arg(int n) : number(n) {}
  Arg(double n) : number(n) {}
  Arg(const char* t) : text(t) {}
  double number = 0;
  std::optional<std::string> text;
};

// Returns the built-in's real result, or -12345 when the result has another kind, which matches no
// expected value and so shows up as a failed comparison.
double Call(CInstance* self, const FunctionReference& f, std::vector<Arg> given) {
  std::vector<Value> values;
  for (const Arg& a : given) {
    values.push_back(Value::MakeReal(a.number));
    if (a.text) Value_SetString(&values.back(), a.text->c_str());
  }
  // Pointers are taken only after values is complete, because push_back may reallocate and leave
  // earlier pointers dangling.
  std::vector<Value*> args;
  for (Value& v : values) args.push_back(&v);
  Value result = Value::MakeUndefined();
  Function_CallByIndex(self, self, result, int(args.size()), f.id, args.data());
  for (Value& v : values) Value_Free(&v);
  return result.Is(ValueKind::Real) ? result.real : -12345;
}
double Get(CInstance* self, const VariableReference& v) {
  Value out = Value::MakeUndefined();
  return Variable_GetValue(self, v.id, kArrayWholeValue, &out) ? out.real : -12345;
}
std::string Text(CInstance* self, const VariableReference& v) {
  Value out = Value::MakeUndefined();
  const bool read = Variable_GetValue(self, v.id, kArrayWholeValue, &out) && out.Is(ValueKind::String);
  // The text is copied into a std::string before Value_Free releases the value.
  std::string text = read ? Value_GetStringText(&out) : "<not a string>";
  Value_Free(&out);
  return text;
}
void Set(CInstance* self, const VariableReference& v, double value) {
  Value in = Value::MakeReal(value);
  Variable_SetValue(self, v.id, kArrayWholeValue, &in);
}

void PlayerCreate(CInstance* self, CInstance*) {
  g_seen["crates"] = Call(self, g_instanceNumber, {kCrate});
  const double ghost = Call(self, g_instanceCreate, {5, 5, kGhost});
  // The room places ids up to 100003, so a created instance must have a higher one.
  g_seen["ghost is new"] = ghost > 100003 ? 1 : 0;
  g_seen["ghost exists"] = Call(self, g_instanceExists, {ghost});
  // The room order is {0, 1}, so the room after 0 is 1.
  g_seen["room after the first"] = Call(self, g_roomNext, {0});
  g_seen["in rectangle"] = Call(self, g_pointInRectangle, {5, 5, 0, 0, 10, 10});
  Call(self, g_deactivate, {kCrate});
  g_seen["crates while deactivated"] = Call(self, g_instanceNumber, {kCrate});
  // The crates must be active again before the step handler, which looks up the first crate and
  // expects an instance_count of 4.
  Call(self, g_activate, {kCrate});
  g_seen["crates reactivated"] = Call(self, g_instanceExists, {kCrate});
  // Score keeps whole numbers: 7.4 written here is read back as 7.
  Set(self, g_score, 7.4);
  g_seen["score"] = Get(self, g_score);
  // Lives start at 1 so that the step handler's 0 is a real drop to none, which brings on the
  // no-more-lives event.
  Set(self, g_lives, 1);
  Set(self, g_hits, 3);
  g_seen["hits"] = Get(self, g_hits);
  // Read before any caption is set, so this records the default "Health: ".
  g_texts["caption_health at start"] = Text(self, g_captionHealth);
  g_texts["temp_directory"] = Text(self, g_tempDirectory);
  // Checked while the game runs, since the folder is expected to be gone afterwards.
  g_seen["temp folder exists"] = std::filesystem::is_directory(g_texts["temp_directory"]) ? 1 : 0;
}

void PlayerStep(CInstance* self, CInstance*) {
  // Later steps would only raise the counter and leave the recorded values alone. The test expects
  // exactly 1, so game_end must stop the run before a second step.
  if (++g_steps > 1) return;
  g_seen["instance_count"] = Get(self, g_instanceCount);
  g_seen["room_width"] = Get(self, g_roomWidth);
  g_seen["room"] = Get(self, g_room);
  g_seen["first crate"] = Call(self, g_instanceFind, {kCrate, 0});
  // The action built-ins and the variables share one game state.
  Call(self, g_actionSetScore, {40});
  g_seen["score after the action"] = Get(self, g_score);
  // The arguments are number and text pairs for score, lives and health. The score caption reads
  // back as "Points: " even though its number is 0.
  Call(self, g_actionSetCaption, {0, "Points: ", 1, "Left: ", 1, "HP: "});
  g_texts["caption_score"] = Text(self, g_captionScore);
  g_texts["caption_health"] = Text(self, g_captionHealth);
  // Leaves a score other than 0, so the check after the run proves that the state was reset.
  Set(self, g_score, 41);
  Set(self, g_lives, 0);
  Call(self, g_gameEnd, {});
}

// A missing key starts at 0, so this counts calls; a second event would give 2 and fail the
// comparison.
void PlayerNoMoreLives(CInstance*, CInstance*) { g_seen["no more lives"] += 1; }

HandlerCode g_handlers({
    {"oPlayer", kPlayer, 0, 0, PlayerCreate},
    {"oPlayer", kPlayer, 3, 0, PlayerStep},
    {"oPlayer", kPlayer, 7, 6, PlayerNoMoreLives},
});
// The descriptor holds a raw pointer into this buffer, so it must outlive the run.
std::vector<uint8_t> g_image;
GameCodeDescriptor g_descriptor;
void Descriptor(GameCodeDescriptor* d) { *d = g_descriptor; }

std::vector<uint8_t> BuildGame() {
  datapack::GameDataWriter out;
  datapack::Header header;
  header.gameName = "builtins";
  header.lastInstanceId = 100010;
  header.roomOrder = {0, 1};
  datapack::WriteHeader(out, header);
  std::vector<datapack::Object> objects(3);
  objects[kPlayer].name = "oPlayer";
  objects[kCrate].name = "oCrate";
  objects[kGhost].name = "oGhost";
  // Must come before WriteObjects, so that the written objects carry the events.
  g_handlers.AddEvents(objects);
  datapack::WriteObjects(out, objects);
  auto placed = [](int32_t object, int32_t id, int32_t x) {
    datapack::RoomInstance i;
    i.object = object, i.id = id, i.x = x, i.y = 20;
    return i;
  };
  datapack::Room first, second;
  first.name = "rm_first";
  first.width = 320, first.height = 240, first.speed = 240;
  // Two crates and the player, plus the ghost made in PlayerCreate, give the instance_count of 4.
  first.instances = {placed(kCrate, 100001, 100), placed(kCrate, 100002, 200), placed(kPlayer, 100003, 10)};
  second.name = "rm_second";
  datapack::WriteRooms(out, {first, second});
  return out.Build();
}

class BuiltinsGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("builtins_game_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // The run makes its temporary folder here, through the platform layer.
    tmpDir_.Set(dir_.string());
    Platform_RegisterServices();
    g_seen.clear();
    g_texts.clear();
    g_steps = 0;
  }
  void TearDown() override {
    // The loaded data, game state and platform services are global, so they are cleared here to
    // keep them from reaching the next test.
    GameData_ResetChunkReaders();
    GameData_Reset();
    GameState_Init();
    PlatformServiceSlot().Set(nullptr);
    std::filesystem::remove_all(dir_);
  }
  int Run() {
    g_image = BuildGame();
    g_descriptor = g_handlers.Descriptor();
    g_descriptor.globalVariableCount = 1;
    g_descriptor.instanceVariableCount = 1;
    g_descriptor.dataImage = g_image.data();
    g_descriptor.dataImageSize = uint32_t(g_image.size());
    g_descriptor.functionReferences = g_functions;
    g_descriptor.variableReferences = g_variables;
    g_descriptor.slotNames = g_slots;
    return RunGame(Descriptor, (dir_ / "console.txt").string(), true);
  }
  ScratchSaveArea area_;
  EnvVar tmpDir_{"TMPDIR"};
  std::filesystem::path dir_;
};

TEST_F(BuiltinsGameTest, HandlersCallTheBuiltinsByTheirResolvedIds) {
  ASSERT_EQ(Run(), 0);
  const std::map<std::string, double> expected = {
      {"crates", 2},
      {"ghost is new", 1},
      {"ghost exists", 1},
      {"room after the first", 1},
      {"in rectangle", 1},
      {"crates while deactivated", 0},
      {"crates reactivated", 1},
      {"score", 7},
      {"hits", 3},
      {"instance_count", 4},
      {"room_width", 320},
      {"room", 0},
      {"first crate", 100001},
      {"no more lives", 1},
      {"temp folder exists", 1},
      {"score after the action", 40},
  };
  // Whole maps are compared, so a handler that never ran fails through its missing keys.
  EXPECT_EQ(g_seen, expected);
  const std::map<std::string, std::string> texts = {
      {"caption_health at start", "Health: "},
      {"temp_directory", g_texts["temp_directory"]},
      {"caption_score", "Points: "},
      {"caption_health", "HP: "},
  };
  // The temp_directory entry is compared with itself because its full name varies; the checks
  // below test its prefix and its removal.
  EXPECT_EQ(g_texts, texts);
  // The run's own temporary folder, gone with the run.
  EXPECT_EQ(g_texts["temp_directory"].rfind((dir_ / "rw_ttt_").string(), 0), 0u) << g_texts["temp_directory"];
  EXPECT_FALSE(std::filesystem::exists(g_texts["temp_directory"]));
  // The end of the run put the game state back to its start.
  EXPECT_EQ(GameState().score, 0);
  EXPECT_FALSE(GameState().captionSet);
  EXPECT_STREQ(GameState_CaptionText(GameState().captionHealth), "Health: ");
  EXPECT_EQ(GameState().captionScore, nullptr);
  EXPECT_EQ(g_steps, 1);
  EXPECT_LT(g_score.id, 10000);
  EXPECT_EQ(g_hits.id, 100000);
}

}  // namespace
