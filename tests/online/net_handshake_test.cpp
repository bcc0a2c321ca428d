// The client side of the connection handshake against a Python server: the blocking form, the
// stepwise form as a table of what the server sends, and connects that fail.
#include <gtest/gtest.h>

#include "tests/online/network_fixture.h"

namespace net_handshake_test {

std::string Greeting() { return std::string(kGreeting, kGreetingSize); }
std::string Answer() { return Words({kAnswerMarker1, kAnswerMarker2, kAnswerSize, 0}); }
std::string Confirmation() { return Words({kConfirmMarker1, kConfirmMarker2, kConfirmSize}); }

class NetHandshakeTest : public NetworkTest {
 protected:
  PythonPeer peer_;
};

TEST_F(NetHandshakeTest, ABlockingConnectCompletesTheHandshakeInsideTheCall) {
  const int port = peer_.AskPort("listen");
  const int socket = int(Number("network_create_socket", {R(0)}));
  peer_.Tell("accept");
  peer_.Tell("serve");
  EXPECT_EQ(Number("network_connect", {R(socket), S("localhost"), R(port)}), 0);
  EXPECT_EQ(peer_.Answer(), "ok");
  EXPECT_EQ(peer_.Answer(), "ok") << "the peer checked the answer and confirmed";
  EXPECT_TRUE(Printed("Socket Connected.\n"));
  EXPECT_EQ(EventCount(), 0u) << "a blocking connect posts no result";
  // The stream is framed from here on.
  EXPECT_EQ(peer_.Ask("frame " + Hex("after")), "ok");
  ASSERT_TRUE(StepUntil([] { return EventCount() == 1; }));
  EXPECT_EQ(NetEvents()[0].payload, "after");
  EXPECT_EQ(NetEvents()[0].port, port);
}

TEST_F(NetHandshakeTest, ARefusedConnectFailsAtOnceAndTheNextOneOpensANewHandle) {
  const int socket = int(Number("network_create_socket", {R(0)}));
  const int nobody = FreePort();
  EXPECT_EQ(Number("network_connect", {R(socket), S("127.0.0.1"), R(nobody)}), -1);
  EXPECT_EQ(Number("network_connect_raw", {R(socket), S("127.0.0.1"), R(nobody)}), -1);
  const int port = peer_.AskPort("listen");
  peer_.Tell("accept");
  EXPECT_EQ(Number("network_connect_raw", {R(socket), S("127.0.0.1"), R(port)}), 0);
  EXPECT_EQ(peer_.Answer(), "ok");
}

TEST_F(NetHandshakeTest, ANonBlockingConnectReportsItsResultAsAnEvent) {
  EXPECT_EQ(Number("network_set_config", {R(1), R(1)}), 0);
  // Nobody listens: the failure is known on the next step, not after the 50 s time-out.
  const int refused = int(Number("network_create_socket", {R(0)}));
  EXPECT_EQ(Number("network_connect_raw", {R(refused), S("127.0.0.1"), R(FreePort())}), 0);
  ASSERT_TRUE(StepUntil([] { return EventCount() == 1; }, 500));
  EXPECT_EQ(NetEvents()[0].type, 4);
  EXPECT_EQ(NetEvents()[0].succeeded, 0);
  EXPECT_EQ(NetEvents()[0].socket, refused);
  EXPECT_EQ(NetEvents()[0].id, refused);

  const int port = peer_.AskPort("listen");
  const int socket = int(Number("network_create_socket", {R(0)}));
  peer_.Tell("accept");
  EXPECT_EQ(Number("network_connect_raw", {R(socket), S("127.0.0.1"), R(port)}), 0);
  EXPECT_EQ(peer_.Answer(Step), "ok");
  ASSERT_TRUE(StepUntil([] { return EventCount() == 2; }));
  EXPECT_EQ(NetEvents()[1].succeeded, 1);
  EXPECT_EQ(NetEvents()[1].port, port);
  EXPECT_EQ(NetEvents()[1].ip, "127.0.0.1");
}

// What the server sends at each stage of a stepwise handshake, and how it ends.
struct StepwiseCase {
  const char* name;
  std::string first;         // sent once the connection stands
  std::string second;        // sent after the answer arrived (none: no answer expected)
  bool shortTimeOut;         // the connect time-out is 100 ms
  int succeeded;             // the result event's "succeeded"
  const char* packetAfter;   // a data event that follows, or null
};

TEST_F(NetHandshakeTest, TheStepwiseHandshakeFollowsWhatIsPending) {
  const StepwiseCase cases[] = {
      {"greeting then confirmation", Greeting(), Confirmation(), false, 1, nullptr},
      {"confirmation and a first packet", Greeting(), Confirmation() + Framed("welcome"), false, 1, "welcome"},
      {"greeting and more bytes", Greeting() + "xy", "", false, 0, nullptr},
      {"a greeting of another text", std::string("Rivetwork-Connecx", kGreetingSize), "", false, 0, nullptr},
      {"wrong confirmation markers", Greeting(), Words({kConfirmMarker1, kConfirmMarker2 + 1, 12}), false, 0, nullptr},
      {"part of a greeting until the time-out", Greeting().substr(0, 10), "", true, 0, nullptr},
      {"part of a confirmation until the time-out", Greeting(), Confirmation().substr(0, 5), true, 0, nullptr},
  };
  EXPECT_EQ(Number("network_set_config", {R(1), R(1)}), 0);
  const int port = peer_.AskPort("listen");
  for (const StepwiseCase& c : cases) {
    SCOPED_TRACE(c.name);
    NetEvents().clear();
    EXPECT_EQ(Number("network_set_config", {R(0), R(c.shortTimeOut ? 100 : 5000)}), 0);
    const int socket = int(Number("network_create_socket", {R(0)}));
    peer_.Tell("accept");
    ASSERT_EQ(Number("network_connect", {R(socket), S("127.0.0.1"), R(port)}), 0);
    ASSERT_EQ(peer_.Answer(Step), "ok");
    Steps(5);
    EXPECT_EQ(EventCount(), 0u);
    ASSERT_EQ(peer_.Ask("send " + Hex(c.first)), "ok");
    if (!c.second.empty()) {
      EXPECT_EQ(peer_.Ask("recv 16", Step), "data " + Hex(Answer()));
      ASSERT_EQ(peer_.Ask("send " + Hex(c.second)), "ok");
    }
    ASSERT_TRUE(StepUntil([] { return EventCount() >= 1; })) << Console();
    EXPECT_EQ(NetEvents()[0].type, 4);
    EXPECT_EQ(NetEvents()[0].succeeded, c.succeeded);
    if (c.packetAfter) {
      ASSERT_TRUE(StepUntil([] { return EventCount() == 2; }));
      EXPECT_EQ(NetEvents()[1].payload, c.packetAfter);
    }
    Steps(5);
    EXPECT_EQ(EventCount(), c.packetAfter ? 2u : 1u) << "one result, no more";
    ASSERT_EQ(peer_.Ask("close"), "ok");
    Number("network_destroy", {R(socket)});
  }
  for (const char* line : {"handshake start ", "handshake wait1 peek ", "handshake wait1 10 < 18\n",
                           "handshake wait1 read 18\n", "handshake wait2 peek ", "handshake wait1 time_expired ",
                           "Socket Connected.\n"})
    EXPECT_TRUE(Printed(line)) << line;
}

}  // namespace net_handshake_test
