// Reliable UDP against Python peers that build and check datagrams with struct and zlib.crc32,
// on a clock the test moves: the layout, checks, duplicates, acknowledgement timing, resends,
// forged acknowledgements, and the quiet after one exchange between two reliable sockets.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/online/network_fixture.h"

namespace rely_udp_test {

// Checks the reliable layer from both ends: raw datagrams as a Python peer sees them, and events,
// console lines and pending counts on the engine's side. The fixture makes one reliable socket and
// asks the peer for a port named a; commands then go to the peer as text, and Parse and WordOf
// take its answers apart. A reliable datagram has a 12-byte header (checksum, type, number) with
// the payload or the acknowledged numbers behind it. The protocol's timers follow a fake clock, so
// a test has to call Advance before it looks for an acknowledgement or a resend.
struct Received {
  int port = -1;
  bool crcOk = false;
  std::string bytes;
};

// Expects "from <port> <crc word> <hex>". Any other first word gives the default result, with port
// -1 and no bytes. Two hex digits make one byte, so "6869" becomes "hi", and a single digit left
// at the end is dropped.
Received Parse(const std::string& answer) {
  Received r;
  std::istringstream in(answer);
  std::string word, crc, hex;
  in >> word >> r.port >> crc >> hex;
  if (word != "from") return Received{};
  r.crcOk = crc == "crc";
  for (size_t i = 0; i + 1 < hex.size(); i += 2) r.bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return r;
}

// Reads in the machine's own byte order. Where four bytes do not fit it returns 0, which could
// pass for a real value, so the tests assert the size before they trust a word near the end.
uint32_t WordOf(const std::string& bytes, size_t at) {
  uint32_t w = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&w, bytes.data() + at, 4);
  return w;
}

class RelyUdpTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    RelyUDP_Reset();
    // Comes before the socket is made, so that its whole life is on the test's clock.
    UseFakeClock();
    ownPort_ = FreePort(SOCK_DGRAM);
    socket_ = int(Number("network_create_socket_ext", {R(1), R(ownPort_)}));
    ASSERT_GE(socket_, 0);
    EXPECT_EQ(Number("network_set_config", {R(2), R(socket_)}), 0);
    peerPort_ = peer_.AskPort("udp a");
  }
  // Moves the clock, then lets a step run with the bytes that have arrived.
  static void Advance(double seconds) {
    // The fake clock counts microseconds: 0.25 s adds 250000. The sleep after it is real time, in
    // which datagrams on the loopback can arrive before the step reads them.
    FakeNow() += int64_t(seconds * 1e6);
    usleep(2000);
    Network_Process();
  }
  // Fields are separated by spaces, so an empty body is sent as "-" to keep its place. A nonzero
  // crcXor is added as a last field to spoil the checksum.
  std::string PeerSendsRely(uint32_t type, uint32_t sequence, const std::string& body, int crcXor = 0) {
    std::string command = "udprely a " + std::to_string(ownPort_) + " " + std::to_string(type) + " " +
                          std::to_string(sequence) + " " + (body.empty() ? "-" : Hex(body));
    if (crcXor) command += " " + std::to_string(crcXor);
    return peer_.Ask(command);
  }
  // The peer is addressed by name here, while its datagrams are reported as coming from 127.0.0.1.
  // Acknowledgements can match only if the pending datagram is kept under the resolved address.
  double Send(const std::string& payload) {
    return Number("network_send_udp", {R(socket_), S("localhost"), R(peerPort_), R(Bytes(payload)), R(payload.size())});
  }

  PythonPeer peer_;
  int ownPort_ = 0, peerPort_ = 0, socket_ = -1;
};

TEST_F(RelyUdpTest, AReliableDatagramCarriesItsChecksumTypeAndNumber) {
  EXPECT_EQ(Send("hello"), 5) << "the payload's size";
  EXPECT_EQ(Send("again"), 5);
  const Received first = Parse(peer_.Ask("udprecv a 2"));
  const Received second = Parse(peer_.Ask("udprecv a 2"));
  EXPECT_EQ(first.port, ownPort_);
  EXPECT_TRUE(first.crcOk) << "zlib's CRC-32, complemented, over bytes 4 to the end";
  // 12 header bytes and the 5 of "hello".
  ASSERT_EQ(first.bytes.size(), 17u);
  EXPECT_EQ(WordOf(first.bytes, 4), kRelyReliable);
  EXPECT_EQ(WordOf(second.bytes, 8), WordOf(first.bytes, 8) + 1) << "one counter";
  EXPECT_EQ(first.bytes.substr(12), "hello");
  // The peer has only read the datagrams and acknowledged neither, so both still wait.
  EXPECT_EQ(RelyUDP_PendingCount(), 2);
}

TEST_F(RelyUdpTest, IncomingDatagramsAreCheckedAndDuplicatesDropped) {
  ASSERT_EQ(PeerSendsRely(kRelyReliable, 7, "once"), "ok");
  ASSERT_EQ(PeerSendsRely(kRelyReliable, 7, "once"), "ok");
  // Four ways to be dropped follow the first good datagram: the same number again, a spoiled
  // checksum, an unknown type, and three bytes that cannot even hold the header. Of the six
  // datagrams sent, two become events.
  ASSERT_EQ(PeerSendsRely(kRelyReliable, 8, "bent", 0x40), "ok");
  ASSERT_EQ(PeerSendsRely(5, 9, "kind"), "ok");
  ASSERT_EQ(peer_.Ask("udpsend a " + std::to_string(ownPort_) + " " + Hex("abc")), "ok");
  ASSERT_EQ(peer_.Ask("udpplain a " + std::to_string(ownPort_) + " " + Hex("plain")), "ok");
  Steps();
  std::vector<std::string> payloads;
  for (const NetEvent& e : NetEvents()) payloads.push_back(e.payload);
  EXPECT_EQ(payloads, (std::vector<std::string>{"once", "plain"}));
  EXPECT_EQ(NetEvents()[0].port, peerPort_);
  const std::string from = "127.0.0.1:" + std::to_string(peerPort_);
  EXPECT_TRUE(Printed("Already received packet 7 from " + from + "\n"));
  EXPECT_TRUE(Printed("RELY: crc on incoming packet from " + from + " does not match, discarding!\n"));
  EXPECT_TRUE(Printed("RELY: malformed packet from " + from + " (unknown type).  discarding!\n"));
}

TEST_F(RelyUdpTest, AcknowledgementsGoOutOnceASecondAndADuplicateIsAcknowledgedAgain) {
  ASSERT_EQ(PeerSendsRely(kRelyReliable, 41, "a"), "ok");
  ASSERT_EQ(PeerSendsRely(kRelyReliable, 42, "b"), "ok");
  // These steps deliver the payloads but leave the clock where it is, so no acknowledgement is due
  // yet.
  Steps(5);
  EXPECT_EQ(EventCount(), 2u);
  // 0.9 s is short of the one-second interval; the 0.2 s added below makes 1.1 s and passes it.
  Advance(0.9);
  EXPECT_EQ(peer_.Ask("udpcount a"), "count 0");
  Advance(0.2);
  const Received ack = Parse(peer_.Ask("udprecv a 2"));
  EXPECT_TRUE(ack.crcOk);
  EXPECT_EQ(WordOf(ack.bytes, 4), kRelyAck);
  // 12 header bytes and two numbers of 4 bytes: one datagram acknowledges both.
  ASSERT_EQ(ack.bytes.size(), 20u);
  EXPECT_EQ(WordOf(ack.bytes, 12), 41u);
  EXPECT_EQ(WordOf(ack.bytes, 16), 42u);
  // Our acknowledgement was lost: the peer resends, the copy is dropped and acknowledged again.
  ASSERT_EQ(PeerSendsRely(kRelyReliable, 42, "b"), "ok");
  Steps(5);
  EXPECT_EQ(EventCount(), 2u);
  Advance(1.1);
  const Received again = Parse(peer_.Ask("udprecv a 2"));
  // 12 + 4 bytes: only the number that came again is listed, and 41 is not repeated.
  ASSERT_EQ(again.bytes.size(), 16u);
  EXPECT_EQ(WordOf(again.bytes, 12), 42u);
  Advance(5);
  EXPECT_EQ(peer_.Ask("udpcount a"), "count 0") << "nothing more to acknowledge";
  EXPECT_EQ(RelyUDP_PendingCount(), 0) << "acknowledgements wait for no acknowledgement";
}

TEST_F(RelyUdpTest, AnUnacknowledgedDatagramGoesAgainEveryThreeSecondsTenTimes) {
  ASSERT_EQ(Send("lost"), 4);
  const Received original = Parse(peer_.Ask("udprecv a 2"));
  // Just short of the three seconds; the next 0.2 s brings the total to 3.1 and the first resend.
  Advance(2.9);
  EXPECT_EQ(peer_.Ask("udpcount a"), "count 0");
  Advance(0.2);
  EXPECT_EQ(Parse(peer_.Ask("udprecv a 2")).bytes, original.bytes) << "the same datagram";
  // The first resend was already read above, so this loop makes the other nine, and the count
  // below is kRelyMaxResends - 1. Each step is 3.1 s because the wait starts again with every
  // resend.
  for (int i = 1; i < kRelyMaxResends; ++i) Advance(3.1);
  EXPECT_EQ(peer_.Ask("udpcount a"), "count " + std::to_string(kRelyMaxResends - 1));
  EXPECT_EQ(RelyUDP_PendingCount(), 1);
  // The next due time finds all resends used, so the datagram is dropped and nothing more is sent.
  Advance(3.1);
  EXPECT_EQ(RelyUDP_PendingCount(), 0);
  EXPECT_EQ(peer_.Ask("udpcount a"), "count 0");
  EXPECT_TRUE(Printed("dropped after 10 resends\n"));
}

TEST_F(RelyUdpTest, OnlyThePeerADatagramWentToCanAcknowledgeIt) {
  ASSERT_EQ(Send("mine"), 4);
  // Taken from the wire, so the test does not depend on where the counter starts.
  const uint32_t sequence = WordOf(Parse(peer_.Ask("udprecv a 2")).bytes, 8);
  const int otherPort = peer_.AskPort("udp b");
  ASSERT_GT(otherPort, 0);
  // Right number, wrong sender. The next attempt has the right sender and a wrong number, and only
  // the third has both right; its success shows that the first two failed for just those reasons.
  ASSERT_EQ(peer_.Ask("udprely b " + std::to_string(ownPort_) + " 2 900 " + Hex(Words({sequence}))), "ok");
  Steps(5);
  EXPECT_EQ(RelyUDP_PendingCount(), 1) << "a forged acknowledgement from another port";
  ASSERT_EQ(PeerSendsRely(kRelyAck, 901, Words({sequence + 1})), "ok");
  Steps(5);
  EXPECT_EQ(RelyUDP_PendingCount(), 1) << "another number";
  ASSERT_EQ(PeerSendsRely(kRelyAck, 902, Words({sequence})), "ok");
  Steps(5);
  EXPECT_EQ(RelyUDP_PendingCount(), 0);
  EXPECT_EQ(EventCount(), 0u);
}

TEST_F(RelyUdpTest, ADestroyedSocketTakesItsPendingDatagramsAndPeersWithIt) {
  ASSERT_EQ(Send("gone"), 4);
  // Gives the layer a record of the peer, so that the destroy below has both a pending datagram
  // and a peer to clear.
  ASSERT_EQ(PeerSendsRely(kRelyReliable, 3, "in"), "ok");
  Steps(5);
  EXPECT_EQ(RelyUDP_PeerCount(), 1);
  Number("network_destroy", {R(socket_)});
  EXPECT_EQ(RelyUDP_PendingCount(), 0);
  EXPECT_EQ(RelyUDP_PeerCount(), 0);
  EXPECT_TRUE(Printed("dropped, its socket is gone\n"));
}

TEST_F(RelyUdpTest, OneExchangeBetweenTwoReliableSocketsEndsInQuiet) {
  // The second socket talks to the first through the peer, which counts what passes.
  const int secondPort = FreePort(SOCK_DGRAM);
  const int second = int(Number("network_create_socket_ext", {R(1), R(secondPort)}));
  EXPECT_EQ(Number("network_set_config", {R(2), R(second)}), 0);
  const int relayPort = peer_.AskPort("udp b");
  int moved = 0;
  // Moves waiting datagrams along once and adds up how many passed: "moved 1" adds 1. Any other
  // answer adds 1000, so a relay error cannot look like silence.
  const auto relay = [&] {
    const std::string answer = peer_.Ask("relay b a " + std::to_string(ownPort_) + " " + std::to_string(secondPort));
    moved += answer.rfind("moved ", 0) == 0 ? std::stoi(answer.substr(6)) : 1000;
  };
  EXPECT_EQ(Number("network_send_udp", {R(socket_), S("127.0.0.1"), R(relayPort), R(Bytes("hi")), R(2)}), 2);
  // 16 rounds of 0.25 s are 4 s, longer than both the acknowledgement interval and the resend
  // wait. A lost acknowledgement would therefore show up as a third datagram.
  for (int i = 0; i < 16; ++i) {
    relay();
    Advance(0.25);
  }
  EXPECT_EQ(moved, 2) << "the datagram and one acknowledgement";
  ASSERT_EQ(EventCount(), 1u);
  // The one event belongs to the receiving socket; the acknowledgement raised none on the sender.
  EXPECT_EQ(NetEvents()[0].id, second);
  EXPECT_EQ(NetEvents()[0].payload, "hi");
  EXPECT_EQ(RelyUDP_PendingCount(), 0);
  moved = 0;
  // Acknowledgements that were themselves acknowledged would keep passing through the relay and be
  // counted here.
  for (int i = 0; i < 40; ++i) {
    relay();
    Advance(0.25);
  }
  EXPECT_EQ(moved, 0) << "ten quiet seconds";
}

}  // namespace rely_udp_test
