// A whole game, written with datapack and run frame by frame without a display: its object makes
// a server, connects to it from the same process with network_connect (the server's connect
// event runs inside that call), sends a packet, and reads the data event through async_load and
// the event's buffer; the packet's arrival ends the game.
#include <gtest/gtest.h>

#include <array>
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
#include "engine/data/ds_table.h"
#include "engine/online/network_builtins.h"
#include "engine/online/request_list.h"
#include "tests/online/network_fixture.h"
#include "tests/online/online_game_fixture.h"
#include "tests/builtin_call.h"
#include "tests/platform/save_area_fixture.h"
#include "tests/world/code_tables_fixture.h"
#include "tests/world/one_object_game.h"

namespace network_game_test {

// Runs a one-object game inside the test process and keeps what happened in one global record,
// through which the event handlers and the test body share their results. SetUp clears the record
// and picks a port, the create handler stores the handles and the connect result, and the
// networking handler adds an entry for each event and ends the game when a packet comes. The test
// steps frames until the main loop stops and only then compares the record.
struct GameState {
  int port = 0;
  int server = -1, client = -1;
  bool inConnect = false;
  // Neither 0, the success the test expects, nor the -1000 that Number gives for a result of
  // another kind, so a failed check shows when the connect call was never reached.
  double connectResult = -100;
  std::vector<std::string> events;  // "<type> inside|after ..."
  std::string received;
  int eventsAfterEnd = 0;
};
GameState g_game;

Value Call(CInstance* self, const char* name, std::vector<Value> args) {
  return CallBuiltinWith(self, name, std::move(args));
}
// Any result that is not a Real reads as -1000, and a value that needs releasing is released here,
// so callers may ignore the return.
double Number(CInstance* self, const char* name, std::vector<Value> args) {
  Value v = Call(self, name, std::move(args));
  const double n = v.Is(ValueKind::Real) ? v.real : -1000;
  if (v.NeedsRelease()) Value_Free(&v);
  return n;
}
Value R(double v) { return Value::MakeReal(v); }
Value S(const char* text) {
  Value v = Value::MakeUndefined();
  Value_SetString(&v, text);
  return v;
}

// oNet's Create: a server, a client of it, and a packet.
void NetCreate(CInstance* self, CInstance*) {
  g_game.server = int(Number(self, "network_create_server", {R(0), R(g_game.port), R(4)}));
  g_game.client = int(Number(self, "network_create_socket", {R(0)}));
  // The flag is up only while network_connect runs. An event delivered from within that call is
  // recorded with " inside", one from a later frame with " after".
  g_game.inConnect = true;
  g_game.connectResult = Number(self, "network_connect", {R(g_game.client), S("127.0.0.1"), R(g_game.port)});
  g_game.inConnect = false;
  const double buffer = Number(self, "buffer_create", {R(16), R(buffer_grow), R(1)});
  Call(self, "buffer_write", {R(buffer), R(buffer_string), S("over the wire")});
  // The size sent is the buffer's position after the write, so the packet holds the written text
  // and not the whole 16 bytes of the buffer.
  Number(self, "network_send_packet", {R(g_game.client), R(buffer), R(Number(self, "buffer_tell", {R(buffer)}))});
}

// oNet's asynchronous networking event.
void NetNetworking(CInstance* self, CInstance*) {
  Value map = Value::MakeUndefined();
  // The map has to be read during the event, since async_load names nothing once it is over.
  Variable_GetValue(self, Variable_FindBuiltin("async_load"), kArrayWholeValue, &map);
  const int type = int(Number(self, "ds_map_find_value", {map, S("type")}));
  g_game.events.push_back(std::to_string(type) + (g_game.inConnect ? " inside" : " after"));
  if (type == 3) {
    const double buffer = Number(self, "ds_map_find_value", {map, S("buffer")});
    Value text = Call(self, "buffer_read", {R(buffer), R(buffer_string)});
    g_game.received = Value_GetStringText(&text) ? Value_GetStringText(&text) : "<none>";
    if (text.NeedsRelease()) Value_Free(&text);
    WorldService().Game_End();
  }
}

one_object_game::ObjectCode g_code("oNet", {{kEventCreate, 0, NetCreate},
                                            {kEventOther, kAsyncNetworkingEvent, NetNetworking}});

std::vector<uint8_t> Image() {
  datapack::GameDataWriter out;
  datapack::WriteHeader(out, one_object_game::HeaderOfOne("netgame"));
  one_object_game::WriteObjectAndRoom(out, g_code, "rm_net", 60);
  return out.Build();
}

class NetworkGameTest : public OnlineGameTest {
 protected:
  void SetUp() override {
    OnlineGameTest::SetUp();
    g_game = GameState{};
    // Must follow the reset above, which sets the port back to 0.
    g_game.port = FreePort();
  }
  void TearDown() override {
    // The game's world and the network go first, while the services are still registered; the base
    // class then empties the buffers and clears the service slots.
    FreeWorld();
    Network_Shutdown();
    OnlineGameTest::TearDown();
  }
};

TEST_F(NetworkGameTest, ASameProcessServerMeetsNetworkConnectAndItsPacketArrives) {
  // Frames then run without waiting for the room's speed. The short sleep in the loop gives the
  // loopback time instead, and 600 rounds of 500 microseconds bound the wait to roughly 0.3 s plus
  // the frames' own time.
  MainLoop().framePacing = false;
  ASSERT_TRUE(StartGame(g_code.Descriptor(), Image())) << Console();
  for (int frame = 0; frame < 600 && MainLoop().running; ++frame) {
    RunFrame();
    usleep(500);
  }
  EXPECT_FALSE(MainLoop().running) << "the packet's arrival ends the game";
  EXPECT_GE(g_game.server, 0);
  EXPECT_EQ(g_game.connectResult, 0);
  // The whole list is compared, so a connect event delivered a second time, or one that came only
  // after the call, fails here too.
  EXPECT_EQ(g_game.events, (std::vector<std::string>{"1 inside", "3 after"}));
  EXPECT_EQ(g_game.received, "over the wire");
  EXPECT_EQ(OnlineService().AsyncLoadMap(), -1) << "async_load names nothing after the event";
}

}  // namespace network_game_test
