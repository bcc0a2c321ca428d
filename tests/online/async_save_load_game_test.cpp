// A whole game, written with datapack and run frame by frame without a display: its object saves
// a buffer asynchronously, waits for the Save-Load event (72) with status 1, loads the file back
// into a new buffer asynchronously and compares, all through the game's own built-in calls and
// async_load.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_registration.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/variable_access.h"
#include "engine/data/buffer.h"
#include "engine/data/buffer_async.h"
#include "engine/data/ds_table.h"
#include "engine/online/request_list.h"
#include "engine/platform/dialogs.h"
#include "tests/builtin_call.h"
#include "tests/online/online_game_fixture.h"
#include "tests/platform/save_area_fixture.h"
#include "tests/world/code_tables_fixture.h"
#include "tests/world/one_object_game.h"

namespace {

// What the game saw, for the test to check afterwards.
struct GameState {
  // These start at -1 and are set from the returned request ids; the Save-Load event compares
  // async_load's "id" against them.
  double saveRequest = -1, loadRequest = -1;
  int buffer = -1, loaded = -1;
  std::vector<std::string> events;  // "save <status>", "load <status>"
  std::string savedDigest, loadedDigest;
  double firstNumber = 0;
  std::string text;
  int stepsAfterLoad = 0;
};
// Global because the event functions are plain function pointers with no user data; SetUp resets
// it for each test.
GameState g_game;

Value R(double v) { return Value::MakeReal(v); }
Value S(const char* text) {
  Value v = Value::MakeUndefined();
  Value_SetString(&v, text);
  return v;
}

// A built-in call as compiled game code makes it; the arguments are released afterwards.
Value Call(CInstance* self, const char* name, std::vector<Value> args) {
  return CallBuiltinWith(self, name, std::move(args));
}
double Number(CInstance* self, const char* name, std::vector<Value> args) {
  Value v = Call(self, name, std::move(args));
  return v.Is(ValueKind::Real) ? v.real : -1000;
}
std::string Text(CInstance* self, const char* name, std::vector<Value> args) {
  Value v = Call(self, name, std::move(args));
  std::string t = Value_GetStringText(&v) ? Value_GetStringText(&v) : "<none>";
  if (v.NeedsRelease()) Value_Free(&v);
  return t;
}

// oSaver's Create: fill a buffer and save it in the background.
void SaverCreate(CInstance* self, CInstance*) {
  g_game.buffer = int(Number(self, "buffer_create", {R(32), R(buffer_fixed), R(4)}));
  Call(self, "buffer_write", {R(g_game.buffer), R(buffer_s32), R(-123456)});
  Call(self, "buffer_write", {R(g_game.buffer), R(buffer_string), S("holdout")});
  Call(self, "buffer_write", {R(g_game.buffer), R(buffer_f64), R(2.5)});
  // Offset 0 with size -1 digests the whole buffer; the load branch digests the loaded buffer the
  // same way, so equal digests mean an exact round trip.
  g_game.savedDigest = Text(self, "buffer_md5", {R(g_game.buffer), R(0), R(-1)});
  // The returned request id is what async_load's "id" carries in the Save-Load event, and the
  // event uses it to tell the save apart from the load.
  g_game.saveRequest = Number(self, "buffer_save_async", {R(g_game.buffer), S("slot.dat"), R(0), R(-1)});
}

// oSaver's asynchronous Save-Load event.
void SaverSaveLoad(CInstance* self, CInstance*) {
  Value map = Value::MakeUndefined();
  // async_load holds the index of a ds_map describing the finished request.
  Variable_GetValue(self, Variable_FindBuiltin("async_load"), kArrayWholeValue, &map);
  const double id = Number(self, "ds_map_find_value", {map, S("id")});
  const double status = Number(self, "ds_map_find_value", {map, S("status")});
  // One event serves both completions: the save's id starts the load, the load's id checks the
  // result and ends the game.
  if (id == g_game.saveRequest) {
    g_game.events.push_back("save " + std::to_string(int(status)));
    // A grow buffer of size 1, so loading the 32-byte file must enlarge it; the test checks its
    // final size is 32.
    g_game.loaded = int(Number(self, "buffer_create", {R(1), R(buffer_grow), R(4)}));
    // Issued right after the save completes, so its id is the next one and the test expects
    // saveRequest + 1.
    g_game.loadRequest = Number(self, "buffer_load_async", {R(g_game.loaded), S("slot.dat"), R(0), R(-1)});
  } else if (id == g_game.loadRequest) {
    g_game.events.push_back("load " + std::to_string(int(status)));
    g_game.loadedDigest = Text(self, "buffer_md5", {R(g_game.loaded), R(0), R(-1)});
    // Puts the read position at 0, so the values are read back in the order they were written.
    Call(self, "buffer_seek", {R(g_game.loaded), R(0), R(0)});
    g_game.firstNumber = Number(self, "buffer_read", {R(g_game.loaded), R(buffer_s32)});
    g_game.text = Text(self, "buffer_read", {R(g_game.loaded), R(buffer_string)});
    // Ending the game stops the main loop, which lets the frame loop in the test finish early.
    WorldService().Game_End();
  }
}

one_object_game::ObjectCode g_code("oSaver", {{kEventCreate, 0, SaverCreate},
                                              {kEventOther, kAsyncSaveLoadEvent, SaverSaveLoad}});

std::vector<uint8_t> Image() {
  datapack::GameDataWriter out;
  datapack::WriteHeader(out, one_object_game::HeaderOfOne("asyncgame"));
  one_object_game::WriteObjectAndRoom(out, g_code, "rm_save", 60);
  return out.Build();
}

class AsyncSaveLoadGameTest : public OnlineGameTest {
 protected:
  void SetUp() override {
    OnlineGameTest::SetUp();
    g_game = GameState{};
  }
  void TearDown() override {
    FreeWorld();
    BufferAsync_Reset();
    OnlineGameTest::TearDown();
  }
};

}  // namespace

TEST_F(AsyncSaveLoadGameTest, SavesThenLoadsBackThroughEventSeventyTwo) {
  MainLoop().framePacing = false;
  ASSERT_TRUE(StartGame(g_code.Descriptor(), Image())) << Console();
  for (int frame = 0; frame < 20 && MainLoop().running; ++frame) RunFrame();
  EXPECT_FALSE(MainLoop().running) << "the game ends itself after the load";

  EXPECT_EQ(g_game.events, (std::vector<std::string>{"save 1", "load 1"}));
  EXPECT_GE(g_game.saveRequest, 0);
  EXPECT_EQ(g_game.loadRequest, g_game.saveRequest + 1);
  // The file lies in the group folder of the game's save area and holds the whole buffer.
  const std::string file = area_.Top() + "/data/asyncgame/default/slot.dat";
  ASSERT_TRUE(std::filesystem::exists(file)) << Console();
  EXPECT_EQ(std::filesystem::file_size(file), 32u);
  EXPECT_EQ(g_game.loadedDigest, g_game.savedDigest);
  EXPECT_EQ(g_game.firstNumber, -123456);
  EXPECT_EQ(g_game.text, "holdout");
  EXPECT_EQ(GetBufferById(g_game.loaded)->size, 32) << "the grow buffer took the whole file";
}
