// The network built-ins' checks: argument counts and kinds, limits and their texts, hostile
// numbers, and a table with every slot taken.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/online/network_fixture.h"

namespace network_builtins_test {

// Calls the network built-ins by name and compares each result with a fixed number, and for
// refusals also the error report or the console text. One test walks a table of refused calls, one
// checks the registered argument counts, and one fills the socket table. The slot numbers expected
// in that last test hold only because the base fixture shuts the network down after each test, so
// a test starts with no sockets.
class NetworkBuiltinsTest : public NetworkTest {};

// One refused call. The loop moves args out, so a row can be run only once.
struct Refusal {
  const char* name;
  std::vector<Value> args;
  double result;
  const char* text;  // the error report, or the console line when it starts with '>'
};

TEST_F(NetworkBuiltinsTest, RefusalsGiveTheirDefaultResultAndTheirText) {
  const double nan = std::nan("");
  // The only buffer this test makes, so buffer + 50 in the rows below names no buffer.
  const int buffer = Bytes("x");
  // A live socket, so the rows that use it are refused for their other arguments and not for the
  // slot.
  const int udp = int(Number("network_create_socket", {R(1)}));
  std::vector<Refusal> table;
  table.push_back({"network_create_server", {R(0), R(FreePort()), R(1015)}, -1,
                   "Maximum number of clients for server must be less than 1014 on this platform"});
  table.push_back({"network_create_server", {R(0), R(FreePort()), R(2147483647.0)}, -1, "must be less than 1014"});
  table.push_back({"network_create_server", {R(0), R(FreePort()), R(0)}, -1,
                   "Maximum number of clients for server cannot be less than 1"});
  table.push_back({"network_create_server", {R(0), R(FreePort()), R(-2147483648.0)}, -1, "cannot be less than 1"});
  // NaN is neither above nor below a limit, so a plain comparison would let it through; it has to
  // be reported with the lower limit's text, as 0 is.
  table.push_back({"network_create_server", {R(0), R(FreePort()), R(nan)}, -1, "cannot be less than 1"});
  table.push_back({"network_create_server_raw", {R(0), R(70000), R(4)}, -1, ">port 70000 refused"});
  // This refusal answers 1, while the other socket types refused here answer -1.
  table.push_back({"network_create_socket", {R(2)}, 1, "Error: Bluetooth not yet implemented"});
  table.push_back({"network_create_socket", {R(7)}, -1, ">socket type 7 refused"});
  table.push_back({"network_create_socket", {S("tcp")}, -1, "Illegal argument type"});
  table.push_back({"network_create_socket", {R(0), R(0)}, -1, "Illegal argument count"});
  table.push_back({"network_set_config", {R(4), R(0)}, -1, "network_set_config : unknown parameter"});
  table.push_back({"network_set_config", {R(0), R(-1)}, -1, ">a connect time-out of -1 ms refused"});
  table.push_back({"network_set_config", {R(0), R(nan)}, -1, ">a connect time-out of nan ms refused"});
  table.push_back({"network_connect", {R(-1), S("127.0.0.1"), R(1)}, -1, "Illegal socket index"});
  table.push_back({"network_connect", {R(1023), S("127.0.0.1"), R(1)}, -1, "Illegal socket index"});
  // 1e300 fits no integer type, so it must be turned away as an index instead of being converted
  // to some slot number.
  table.push_back({"network_connect_raw", {R(1e300), S("127.0.0.1"), R(1)}, -1, "Illegal socket index"});
  table.push_back({"network_connect", {R(udp), R(5), R(1)}, -1, "Illegal argument type"});
  table.push_back({"network_send_broadcast", {R(udp), R(FreePort(SOCK_DGRAM)), R(buffer + 50), R(1)}, -1,
                   "Illegal Buffer ID"});
  table.push_back({"network_receive_packet", {R(udp), R(buffer + 50), R(1)}, 0, "Illegal Buffer ID"});
  table.push_back({"network_send_udp", {R(udp), S("127.0.0.1"), R(-1), R(buffer), R(1)}, -1, ">port -1 refused"});
  // A null text means that only the result is checked.
  table.push_back({"network_send_udp", {R(udp), S(""), R(9), R(buffer), R(1)}, -1, nullptr});
  table.push_back({"network_send_packet", {R(-2147483648.0), R(buffer), R(1)}, -1, nullptr});
  table.push_back({"network_destroy", {R(500)}, -1, nullptr});
  table.push_back({"network_destroy", {R(-1)}, -1, nullptr});
  table.push_back({"network_set_timeout", {R(udp), R(-5), R(10)}, -1, nullptr});
  table.push_back({"network_set_timeout", {R(udp), R(200), R(4e12)}, -1, nullptr});
  // An unused slot gives 0 here, while the two rows above give -1 for bad times on a live socket.
  table.push_back({"network_set_timeout", {R(900), R(200), R(200)}, 0, nullptr});
  for (Refusal& r : table) {
    SCOPED_TRACE(r.name + std::string(" ") + (r.text ? r.text : ""));
    // Clears the last error so that a row cannot pass on the text of the row before. The console
    // file is not cleared, so each '>' text has to be unique in the table.
    RuntimeError_Reset();
    EXPECT_EQ(Number(r.name, std::move(r.args)), r.result);
    if (!r.text) continue;
    // The '>' only selects the console check; r.text + 1 skips it before the search.
    if (r.text[0] == '>') EXPECT_TRUE(Printed(r.text + 1)) << Console();
    else EXPECT_NE(LastError().find(r.text), std::string::npos) << LastError();
  }
  // After two refused calls the same socket still accepts valid times.
  EXPECT_EQ(Number("network_set_timeout", {R(udp), R(200), R(300)}), 0);
  Value resolved = Call("network_resolve", {S("localhost")});
  EXPECT_STREQ(Value_GetStringText(&resolved), "127.0.0.1");
  Value_Free(&resolved);
  Value none = Call("network_resolve", {S("")});
  EXPECT_STREQ(Value_GetStringText(&none), "");
  Value_Free(&none);
  Value whole = Call("network_resolve", {S("255.255.255.255")});
  EXPECT_STREQ(Value_GetStringText(&whole), "255.255.255.255") << "fifteen characters kept whole";
  Value_Free(&whole);
}

TEST_F(NetworkBuiltinsTest, EveryBuiltinIsRegisteredWithItsCount) {
  const std::pair<const char*, int> names[] = {
      {"network_create_socket", 1}, {"network_create_socket_ext", 2}, {"network_create_server", 3},
      {"network_create_server_raw", 3}, {"network_connect", 3}, {"network_connect_raw", 3},
      {"network_send_packet", 3}, {"network_send_raw", 3}, {"network_send_broadcast", 4},
      {"network_send_udp", 5}, {"network_send_udp_raw", 5}, {"network_resolve", 1},
      {"network_receive_packet", 3}, {"network_destroy", 1}, {"network_set_timeout", 3},
      {"network_set_config", 2}};
  for (const auto& [name, count] : names) {
    int32_t index = -1;
    ASSERT_TRUE(Function_Find(name, &index)) << name;
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    // -2 equals no count in the table, so an entry whose count was never filled in fails the
    // comparison.
    int32_t argumentCount = -2, flag = 0;
    Function_GetInfo(index, &entry, &handler, &argumentCount, &flag);
    EXPECT_EQ(argumentCount, count) << name;
  }
}

TEST_F(NetworkBuiltinsTest, WithEverySlotTakenNothingMoreIsMade) {
  // Slots are handed out in ascending order from 0, so each result equals the loop index.
  for (int i = 0; i < kNetworkSlots; ++i) ASSERT_EQ(Number("network_create_socket", {R(0)}), i);
  EXPECT_EQ(Number("network_create_socket", {R(0)}), -1);
  EXPECT_NE(LastError().find("Cannot allocate any more sockets"), std::string::npos);
  EXPECT_EQ(Number("network_create_server", {R(0), R(FreePort()), R(4)}), -1);
  EXPECT_NE(LastError().find("Cannot allocate anymore sockets"), std::string::npos);
  // Slot 700 becomes the only gap in a full table, so the next socket has to land there.
  Number("network_destroy", {R(700)});
  EXPECT_EQ(Number("network_create_socket", {R(1)}), 700) << "the first free slot";

  // A full table refuses a server's client with the same "RW:BYE".
  Number("network_destroy", {R(10)});
  // The server takes the slot just freed, so the table is full again and has no room for the
  // client that connects next.
  const int port = FreePort();
  ASSERT_EQ(Number("network_create_server", {R(0), R(port), R(4)}), 10);
  PythonPeer peer;
  ASSERT_EQ(peer.Ask("connect " + std::to_string(port)), "ok");
  // Step keeps the server running while the peer waits, because both the accept and the refusal
  // happen inside Network_Process on this thread. The "eof " prefix shows that the connection was
  // closed after the six bytes.
  EXPECT_EQ(peer.Ask("drain 1", Step), "eof " + Hex("RW:BYE"));
  EXPECT_EQ(Network_Slot(10)->server->clientCount, 0);
}

}  // namespace network_builtins_test
