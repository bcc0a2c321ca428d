// The stream side of a socket against a Python peer: the 12-byte framing on the wire, packets
// collected over several steps, several in one read, unframed chunks, headers split across
// reads, and announced lengths past the cap.
#include <gtest/gtest.h>

#include "engine/world/command_line.h"
#include "tests/online/network_fixture.h"

namespace net_stream_test {

class NetStreamTest : public NetworkTest {
 protected:
  // A plain TCP socket of the table connected (no handshake) to the peer's listener.
  void ConnectToPeer() {
    const int port = peer_.AskPort("listen");
    ASSERT_GT(port, 0);
    socket_ = int(Number("network_create_socket", {R(0)}));
    ASSERT_GE(socket_, 0);
    peer_.Tell("accept");
    ASSERT_EQ(Number("network_connect_raw", {R(socket_), S("127.0.0.1"), R(port)}), 0);
    ASSERT_EQ(peer_.Answer(), "ok");
  }
  void PeerSends(const std::string& bytes) { ASSERT_EQ(peer_.Ask("send " + Hex(bytes)), "ok"); }
  std::vector<std::string> Payloads() const {
    std::vector<std::string> p;
    for (const NetEvent& e : NetEvents()) p.push_back(e.payload);
    return p;
  }

  PythonPeer peer_;
  int socket_ = -1;
};

TEST_F(NetStreamTest, APacketGoesOutWithItsHeaderAndRawBytesWithout) {
  ConnectToPeer();
  const int buffer = Bytes("hello");
  EXPECT_EQ(Number("network_send_packet", {R(socket_), R(buffer), R(5)}), 17);
  EXPECT_EQ(peer_.Ask("recv 17"), "data " + Hex(Framed("hello")));
  // A size past the buffer's end sends the buffer; a negative one sends nothing.
  EXPECT_EQ(Number("network_send_raw", {R(socket_), R(buffer), R(1e12)}), 5);
  EXPECT_EQ(peer_.Ask("recv 5"), "data " + Hex("hello"));
  EXPECT_EQ(Number("network_send_packet", {R(socket_), R(buffer), R(-1)}), -1);
  EXPECT_EQ(Number("network_send_packet", {R(socket_), R(buffer + 1), R(5)}), -1) << "no such buffer";
  EXPECT_EQ(Number("network_send_packet", {R(1023), R(buffer), R(5)}), -1) << "an unused slot";
}

TEST_F(NetStreamTest, APacketInPiecesIsOneEventAndTwoTogetherAreTwo) {
  ConnectToPeer();
  const std::string packet = Framed("abcdefghij");
  // The first piece stops inside the header: it could still be one, so it waits.
  PeerSends(packet.substr(0, 5));
  Steps();
  EXPECT_EQ(EventCount(), 0u);
  PeerSends(packet.substr(5, 10));
  Steps();
  EXPECT_EQ(EventCount(), 0u);
  PeerSends(packet.substr(15));
  ASSERT_TRUE(StepUntil([] { return EventCount() == 1; }));
  const NetEvent e = NetEvents()[0];
  EXPECT_EQ(e.type, 3);
  EXPECT_EQ(e.id, socket_);
  EXPECT_EQ(e.payload, "abcdefghij");
  EXPECT_EQ(e.size, 10);
  EXPECT_EQ(e.ip, "127.0.0.1");
  EXPECT_EQ(GetBufferById(e.buffer), nullptr) << "the event's buffer lives only while the event runs";

  PeerSends(Framed("first") + Framed("") + Framed("second"));
  ASSERT_TRUE(StepUntil([] { return EventCount() == 4; }));
  EXPECT_EQ(Payloads(), (std::vector<std::string>{"abcdefghij", "first", "", "second"}));
  EXPECT_EQ(NetEvents()[2].size, 0) << "an empty payload";
}

TEST_F(NetStreamTest, BytesThatCannotBeginAHeaderGoOutAsTheyCame) {
  ConnectToPeer();
  PeerSends("hello world");
  ASSERT_TRUE(StepUntil([] { return EventCount() == 1; }));
  EXPECT_EQ(NetEvents()[0].payload, "hello world");
  // Three bytes that start no header, then a header whose second word is wrong: both unframed.
  PeerSends("abc");
  ASSERT_TRUE(StepUntil([] { return EventCount() == 2; }));
  EXPECT_EQ(NetEvents()[1].payload, "abc");
  const std::string wrong = Words({kPacketMagic, 13, 2}) + "xy";
  PeerSends(wrong);
  ASSERT_TRUE(StepUntil([] { return EventCount() == 3; }));
  EXPECT_EQ(NetEvents()[2].payload, wrong);
  // A packet after all that is framed again.
  PeerSends(Framed("back"));
  ASSERT_TRUE(StepUntil([] { return EventCount() == 4; }));
  EXPECT_EQ(NetEvents()[3].payload, "back");
}

TEST_F(NetStreamTest, AnAnnouncedLengthPastTheCapClosesTheConnection) {
  for (const uint32_t announced : {uint32_t(0xFFFFFFFF), uint32_t(kMaxPacketSize + 1)}) {
    SCOPED_TRACE(announced);
    ConnectToPeer();
    PeerSends(Words({kPacketMagic, kPacketHeaderSize, announced}) + "tail");
    Steps();
    EXPECT_EQ(EventCount(), 0u);
    EXPECT_TRUE(Printed("Packet of " + std::to_string(announced) + " bytes from 127.0.0.1 refused"));
    EXPECT_EQ(peer_.Ask("drain 1"), "eof ") << "the peer sees the connection end";
    Network_DestroySlot(socket_);
    NetEvents().clear();
  }
}

TEST_F(NetStreamTest, ADebuggerHeaderLengthBelowItsHeaderIsRefused) {
  ConnectToPeer();
  PeerSends(Words({kDebugPacketMagic, kDebugPacketHeaderSize, 4}));
  Steps();
  EXPECT_EQ(EventCount(), 0u);
  EXPECT_TRUE(Printed("Packet of 4 bytes from 127.0.0.1 refused"));
}

}  // namespace net_stream_test

namespace net_stream_test {

TEST_F(NetStreamTest, NetworkDebugDumpsEveryPacketSentAndReceived) {
  ParseCommandLineTokens({"-networkdebug"});
  Settings_Reset();
  // The command line resets the console: back to the test's file.
  Console_Reset();
  Console_Settings().silenceStdout = true;
  Console_Settings().debugOutputFile = (dir_ / "console.txt").string();
  ASSERT_TRUE(Network_Settings().hexDump) << "the switch";
  ConnectToPeer();
  EXPECT_EQ(Number("network_send_packet", {R(socket_), R(Bytes("hello, world!...")), R(16)}), 28);
  EXPECT_TRUE(Printed("WRI : 00000000 ::  68 65 6c 6c 6f 2c 20 77 6f 72 6c 64 21 2e 2e 2e\t h e l l o . . w o r l d . . . .\n"))
      << Console();
  PeerSends(Framed("A1"));
  ASSERT_TRUE(StepUntil([] { return EventCount() == 1; }));
  EXPECT_TRUE(Printed("RCV : 00000000 ::  de c0 ad de 0c 00 00 00 02 00 00 00 41 31\t . . . . . . . . . . . . A 1\n"))
      << Console();
}

TEST(NetSocketErrors, ErrnoValuesPrintTheirWinsockTexts) {
  const std::pair<int, const char*> rows[] = {
      {ECONNREFUSED, "Error (WSAECONNREFUSED): Connection refused.\n"},
      {EWOULDBLOCK, "Error (WSAEWOULDBLOCK): operation would block\n"},
      {EMFILE, "Error (WSAEMFILE): too many open files\n"},
      {ETIMEDOUT, "Error (WSAETIMEDOUT): Connection timed out.\n"},
      {EPROTONOSUPPORT, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
  };
  for (const auto& [error, text] : rows) EXPECT_STREQ(qxSocket_ErrorTextOf(qxSocket_ErrorCode(error)), text);
  EXPECT_EQ(qxSocket_ErrorTextOf(qxSocket_ErrorCode(ENOENT)), nullptr) << "no row, nothing printed";
}

}  // namespace net_stream_test
