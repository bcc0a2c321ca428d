// Servers against Python clients and against a client of the same process: the handshake from
// the server's side, the client limit and "RW:BYE", wrong answers, departures, raw servers, UDP
// servers and sockets, events that destroy sockets, and handles past 1023.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>

#include "engine/online/net_server.h"
#include "tests/online/network_fixture.h"

namespace net_server_test {

class NetServerTest : public NetworkTest {
 protected:
  int Server(int type, int max, bool raw = false) {
    port_ = FreePort(type == 0 ? SOCK_STREAM : SOCK_DGRAM);
    return int(Number(raw ? "network_create_server_raw" : "network_create_server", {R(type), R(port_), R(max)}));
  }
  // A Python client that connects and completes the handshake.
  static std::string Join(PythonPeer& peer, int port) {
    const std::string connected = peer.Ask("connect " + std::to_string(port), Step);
    return connected == "ok" ? peer.Ask("greet", Step) : connected;
  }
  std::vector<int> Types() const {
    std::vector<int> t;
    for (const NetEvent& e : NetEvents()) t.push_back(e.type);
    return t;
  }
  int port_ = 0;
};

TEST_F(NetServerTest, AClientThatCompletesTheHandshakeIsConnectedTalksAndLeaves) {
  const int server = Server(0, 4);
  ASSERT_GE(server, 0) << Console();
  PythonPeer peer;
  ASSERT_EQ(Join(peer, port_), "ok");
  ASSERT_TRUE(StepUntil([] { return EventCount() == 1; }));
  const NetEvent joined = NetEvents()[0];
  EXPECT_EQ(joined.type, 1);
  EXPECT_EQ(joined.id, server);
  EXPECT_NE(joined.socket, server);
  EXPECT_EQ(joined.port, port_) << "the server's port";
  EXPECT_EQ(joined.ip, "127.0.0.1");
  EXPECT_TRUE(Printed("Client(" + std::to_string(joined.socket) + ") Connected: 127.0.0.1\n"));

  EXPECT_EQ(peer.Ask("frame " + Hex("ping")), "ok");
  ASSERT_TRUE(StepUntil([] { return EventCount() == 2; }));
  EXPECT_EQ(NetEvents()[1].type, 3);
  EXPECT_EQ(NetEvents()[1].id, joined.socket);
  EXPECT_EQ(NetEvents()[1].payload, "ping");
  EXPECT_EQ(NetEvents()[1].port, port_);

  const int buffer = Bytes("pong");
  EXPECT_EQ(Number("network_send_packet", {R(joined.socket), R(buffer), R(4)}), 16);
  EXPECT_EQ(peer.Ask("recv 16"), "data " + Hex(Framed("pong")));

  EXPECT_EQ(peer.Ask("close"), "ok");
  ASSERT_TRUE(StepUntil([] { return EventCount() == 3; }));
  const NetEvent left = NetEvents()[2];
  EXPECT_EQ(left.type, 2);
  EXPECT_EQ(left.id, server);
  EXPECT_EQ(left.socket, joined.socket) << "the freed slot";
  EXPECT_EQ(left.ip, "127.0.0.1");
  EXPECT_FALSE(Network_Slot(joined.socket)->used);
  EXPECT_EQ(Network_Slot(server)->server->clientCount, 0);
}

TEST_F(NetServerTest, AFullServerSaysByeAndADepartureMakesRoom) {
  const int server = Server(0, 1);
  PythonPeer first, second, third;
  ASSERT_EQ(Join(first, port_), "ok");
  ASSERT_EQ(second.Ask("connect " + std::to_string(port_)), "ok");
  Steps();
  EXPECT_EQ(second.Ask("drain 1", Step), "eof " + Hex("RW:BYE"));
  EXPECT_TRUE(Printed("Client Refused: 127.0.0.1\n"));
  EXPECT_EQ(Network_Slot(server)->server->clientCount, 1) << "a refused client is not counted";

  EXPECT_EQ(first.Ask("close"), "ok");
  ASSERT_TRUE(StepUntil([this] { return Types() == std::vector<int>{1, 2}; }));
  ASSERT_EQ(Join(third, port_), "ok");
  ASSERT_TRUE(StepUntil([this] { return Types() == std::vector<int>{1, 2, 1}; }));
}

TEST_F(NetServerTest, AWrongAnswerOrAnEarlyDepartureEndsTheClientWithoutAnEvent) {
  const int server = Server(0, 4);
  PythonPeer wrong, early;
  ASSERT_EQ(wrong.Ask("connect " + std::to_string(port_)), "ok");
  EXPECT_EQ(wrong.Ask("recv 18", Step), "data " + Hex(std::string(kGreeting, kGreetingSize)));
  EXPECT_EQ(wrong.Ask("send " + Hex(Words({kAnswerMarker2, kAnswerMarker1, 16, 0}))), "ok");
  EXPECT_EQ(wrong.Ask("drain 1", Step), "eof ");
  EXPECT_TRUE(Printed("ERROR: login failed\n"));

  ASSERT_EQ(early.Ask("connect " + std::to_string(port_)), "ok");
  EXPECT_EQ(early.Ask("recv 18", Step), "data " + Hex(std::string(kGreeting, kGreetingSize)));
  EXPECT_EQ(early.Ask("close"), "ok");
  Steps(50);
  EXPECT_TRUE(Printed("Disconnected: 127.0.0.1\n"));
  EXPECT_EQ(EventCount(), 0u);
  EXPECT_EQ(Network_Slot(server)->server->clientCount, 0);
  for (int i = 0; i < kNetworkSlots; ++i)
    if (i != server) {
      EXPECT_FALSE(Network_Slot(i)->used) << i;
    }
}

TEST_F(NetServerTest, ARawServerConnectsAtAcceptAndDeliversTheFirstBytes) {
  const int server = Server(0, 4, true);
  PythonPeer peer;
  ASSERT_EQ(peer.Ask("connect " + std::to_string(port_)), "ok");
  ASSERT_TRUE(StepUntil([] { return EventCount() == 1; }));
  EXPECT_EQ(NetEvents()[0].type, 1);
  EXPECT_EQ(NetEvents()[0].id, server);
  EXPECT_EQ(peer.Ask("send " + Hex("abc")), "ok");
  ASSERT_TRUE(StepUntil([] { return EventCount() == 2; }));
  EXPECT_EQ(NetEvents()[1].payload, "abc");
  EXPECT_EQ(NetEvents()[1].id, NetEvents()[0].socket);
}

TEST_F(NetServerTest, AServerOfThisProcessAnswersABlockingConnectInsideTheCall) {
  const int server = Server(0, 4);
  const int client = int(Number("network_create_socket", {R(0)}));
  bool inside = false;
  std::vector<bool> seenInside;
  NetEventHook() = [&](const NetEvent&) { seenInside.push_back(inside); };
  inside = true;
  EXPECT_EQ(Number("network_connect", {R(client), S("127.0.0.1"), R(port_)}), 0);
  inside = false;
  ASSERT_EQ(Types(), std::vector<int>{1});
  EXPECT_EQ(seenInside, std::vector<bool>{true}) << "the connect event ran inside network_connect";
  EXPECT_EQ(NetEvents()[0].id, server);
  const int accepted = NetEvents()[0].socket;

  // Both ways, framed; then the client goes and the server hears it.
  EXPECT_EQ(Number("network_send_packet", {R(client), R(Bytes("up")), R(2)}), 14);
  EXPECT_EQ(Number("network_send_packet", {R(accepted), R(Bytes("down")), R(4)}), 16);
  ASSERT_TRUE(StepUntil([this] { return Types().size() == 3; }));
  std::vector<std::pair<int, std::string>> data;
  for (size_t i = 1; i < 3; ++i) data.emplace_back(NetEvents()[i].id, NetEvents()[i].payload);
  std::sort(data.begin(), data.end());
  EXPECT_EQ(data, (std::vector<std::pair<int, std::string>>{{std::min(client, accepted), client < accepted ? "down" : "up"},
                                                           {std::max(client, accepted), client < accepted ? "up" : "down"}}));
  Number("network_destroy", {R(client)});
  ASSERT_TRUE(StepUntil([this] { return Types().size() == 4; }));
  EXPECT_EQ(NetEvents()[3].type, 2);
  EXPECT_EQ(NetEvents()[3].socket, accepted);
}

TEST_F(NetServerTest, AnEventMayDestroyItsOwnSocketOrServer) {
  const int server = Server(0, 4);
  PythonPeer peer;
  ASSERT_EQ(Join(peer, port_), "ok");
  ASSERT_TRUE(StepUntil([] { return EventCount() == 1; }));
  // The first data event destroys the client it came from, the next packet's never comes.
  NetEventHook() = [](const NetEvent& e) {
    if (e.type == 3) Number("network_destroy", {R(e.id)});
  };
  EXPECT_EQ(peer.Ask("send " + Hex(Framed("one") + Framed("two"))), "ok");
  Steps();
  ASSERT_EQ(Types(), (std::vector<int>{1, 3}));
  EXPECT_EQ(peer.Ask("drain 1"), "eof ");

  // A connect event that destroys the server.
  PythonPeer other;
  NetEventHook() = [server](const NetEvent& e) {
    if (e.type == 1) Number("network_destroy", {R(server)});
  };
  ASSERT_EQ(Join(other, port_), "ok");
  ASSERT_TRUE(StepUntil([this] { return Types().size() == 3; }));
  EXPECT_FALSE(Network_Slot(server)->used);
  Steps();
}

TEST_F(NetServerTest, UdpEventsCarryTheSendersPort) {
  PythonPeer peer;
  const int peerPort = peer.AskPort("udp a");
  const int server = Server(1, 1);
  ASSERT_GE(server, 0);
  EXPECT_EQ(peer.Ask("udpsend a " + std::to_string(port_) + " " + Hex(Framed("hey"))), "ok");
  ASSERT_TRUE(StepUntil([] { return EventCount() == 1; }));
  EXPECT_EQ(NetEvents()[0].id, server) << "the server's own slot";
  EXPECT_EQ(NetEvents()[0].port, peerPort);
  EXPECT_EQ(NetEvents()[0].payload, "hey");

  const int ownPort = FreePort(SOCK_DGRAM);
  const int socket = int(Number("network_create_socket_ext", {R(1), R(ownPort)}));
  ASSERT_GE(socket, 0);
  // A header that announces more than the datagram holds gives what is there.
  EXPECT_EQ(peer.Ask("udpsend a " + std::to_string(ownPort) + " " + Hex(Words({kPacketMagic, 12, 100}) + "four")), "ok");
  ASSERT_TRUE(StepUntil([] { return EventCount() == 2; }));
  EXPECT_EQ(NetEvents()[1].id, socket);
  EXPECT_EQ(NetEvents()[1].port, peerPort);
  EXPECT_EQ(NetEvents()[1].payload, "four");
  EXPECT_EQ(NetEvents()[1].size, 4);
  // An empty datagram is skipped, the next one still arrives.
  EXPECT_EQ(peer.Ask("udpsend a " + std::to_string(ownPort)), "ok");
  EXPECT_EQ(peer.Ask("udpsend a " + std::to_string(ownPort) + " " + Hex("raw")), "ok");
  ASSERT_TRUE(StepUntil([] { return EventCount() == 3; }));
  EXPECT_EQ(NetEvents()[2].payload, "raw");

  EXPECT_EQ(Number("network_send_udp", {R(socket), S("127.0.0.1"), R(peerPort), R(Bytes("out")), R(3)}), 15);
  EXPECT_EQ(peer.Ask("udprecv a 2"), "from " + std::to_string(ownPort) + " nocrc " + Hex(Framed("out")));
  EXPECT_EQ(Number("network_send_udp_raw", {R(socket), S("127.0.0.1"), R(peerPort), R(Bytes("bare")), R(4)}), 4);
  EXPECT_EQ(peer.Ask("udprecv a 2"), "from " + std::to_string(ownPort) + " nocrc " + Hex("bare"));
  // Broadcasts go where the setting points: the loopback address in tests.
  EXPECT_EQ(Number("network_send_broadcast", {R(socket), R(peerPort), R(Bytes("all")), R(3)}), 3);
  EXPECT_EQ(peer.Ask("udprecv a 2").substr(0, 5), "from ");
}

TEST_F(NetServerTest, AServerWorksWithHandlesPastTheSelectLimit) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit saved = limit;
  if (limit.rlim_max < 1200) GTEST_SKIP() << "the hard limit on descriptors is " << limit.rlim_max;
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2048);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::vector<int> held;
  for (int i = 0; i < 1100; ++i) held.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_GT(held.back(), 1023);

  const int server = Server(0, 4);
  ASSERT_GE(server, 0);
  EXPECT_GT(Network_Slot(server)->server->listening->handle, 1023);
  {
    PythonPeer peer;
    ASSERT_EQ(Join(peer, port_), "ok");
    ASSERT_TRUE(StepUntil([] { return EventCount() == 1; }));
    EXPECT_GT(Network_Slot(NetEvents()[0].socket)->socket->handle, 1023);
    EXPECT_EQ(peer.Ask("frame " + Hex("far")), "ok");
    ASSERT_TRUE(StepUntil([] { return EventCount() == 2; }));
    EXPECT_EQ(NetEvents()[1].payload, "far");
  }
  Network_Shutdown();
  for (int fd : held) close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace net_server_test

namespace net_server_test {

// What the debugger link was handed.
struct DebugSeen {
  int connected = 0, disconnected = 0;
  std::vector<int64_t> packets;
};
DebugSeen g_debug;

TEST_F(NetServerTest, ADebuggerServersPacketsGoToTheHooksTheDebuggerInstalls) {
  g_debug = DebugSeen{};
  DebugLinkHooks hooks;
  hooks.packet = [](qxSocket* s, SocketBuffer* buffer, const uint8_t*, int64_t size) {
    EXPECT_EQ(buffer, &s->debugBuffer);
    EXPECT_GE(buffer->capacity, 0x20000);
    g_debug.packets.push_back(size);
  };
  hooks.connected = [](qxSocket*) { ++g_debug.connected; };
  hooks.disconnected = [](qxSocket*) { ++g_debug.disconnected; };
  qxServer_SetDebugLink(hooks);
  qxServer server(false);
  const int port = FreePort();
  ASSERT_EQ(server.Start(0, port, 4, true), 0);
  PythonPeer peer;
  const auto poll = [&server] { server.Process(); };
  ASSERT_EQ(peer.Ask("connect " + std::to_string(port), poll), "ok");
  ASSERT_EQ(peer.Ask("greet", poll), "ok");
  EXPECT_EQ(g_debug.connected, 1);
  EXPECT_TRUE(Printed("Client(-1) Connected: 127.0.0.1\n")) << "a debugger socket takes no slot";
  EXPECT_EQ(peer.Ask("send " + Hex(Words({kDebugPacketMagic, kDebugPacketHeaderSize, 20}) + "12345678")), "ok");
  for (int i = 0; i < 200 && g_debug.packets.empty(); ++i) {
    server.Process();
    usleep(1000);
  }
  EXPECT_EQ(g_debug.packets, std::vector<int64_t>{20});
  EXPECT_EQ(peer.Ask("close"), "ok");
  for (int i = 0; i < 200 && g_debug.disconnected == 0; ++i) {
    server.Process();
    usleep(1000);
  }
  EXPECT_EQ(g_debug.disconnected, 1);
  EXPECT_EQ(server.clientCount, 0);
  EXPECT_EQ(EventCount(), 0u) << "the game hears nothing of the debugger";
  qxServer_SetDebugLink(DebugLinkHooks{});
}

}  // namespace net_server_test
