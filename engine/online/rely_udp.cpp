// Reliable UDP: one sequence counter, the peers heard from with the numbers they sent, and the
// datagrams sent and not yet acknowledged. Acknowledgements are batched per peer once a second;
// unacknowledged datagrams go again every three seconds, ten times at most.
#include "engine/online/rely_udp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/crc32.h"
#include "engine/online/net_socket.h"
#include "engine/online/network_builtins.h"

namespace {

constexpr int64_t kHeaderSize = 12;

struct RelyPeer {
  std::string address;
  int32_t port = 0;
  int32_t socket = -1;
  std::array<uint32_t, kRelyRing> ring{};
  uint8_t read = 0;   // first entry not yet acknowledged
  uint8_t write = 0;  // next entry to fill
  int64_t lastFlush = 0;
  int64_t lastHeard = 0;
};

struct RelyPending {
  uint32_t sequence = 0;
  std::vector<uint8_t> datagram;
  std::string address;
  int32_t port = 0;
  int32_t socket = -1;
  int64_t sent = 0;
  int32_t resends = 0;
};

struct RelyState {
  uint32_t counter = 1;
  std::list<RelyPeer> peers;       // in order of first contact
  std::list<RelyPending> pending;  // in send order, oldest first
};
RelyState g_rely;

uint32_t WordAt(const uint8_t* p, int64_t at) {
  uint32_t w;
  std::memcpy(&w, p + at, 4);
  return w;
}
void PutWord(std::vector<uint8_t>& v, int64_t at, uint32_t w) { std::memcpy(v.data() + at, &w, 4); }

float SecondsSince(int64_t then) { return float(double(Network_NowMicros() - then) / 1000000.0); }

// {CRC, type, sequence} and the body, the CRC over everything after its own word.
std::vector<uint8_t> BuildDatagram(uint32_t type, uint32_t sequence, const uint8_t* body, int64_t size) {
  std::vector<uint8_t> datagram(size_t(kHeaderSize + size));
  PutWord(datagram, 4, type);
  PutWord(datagram, 8, sequence);
  if (size > 0) std::memcpy(datagram.data() + kHeaderSize, body, size_t(size));
  PutWord(datagram, 0, CRC32_Buffer(datagram.data() + 4, int32_t(datagram.size() - 4)));
  return datagram;
}

int32_t Waiting(const RelyPeer& peer) { return (int32_t(peer.write) - int32_t(peer.read) + kRelyRing) % kRelyRing; }

// Sends the numbers waiting for acknowledgement in one datagram. Acknowledgements are not
// acknowledged in turn and never resent: a lost one is made good by the sender's resend, whose
// copy is acknowledged again.
void FlushAcks(RelyPeer& peer) {
  const int32_t waiting = Waiting(peer);
  if (waiting == 0) return;
  std::vector<uint8_t> list(size_t(waiting) * 4);
  for (int32_t i = 0; i < waiting; ++i) {
    const uint32_t number = peer.ring[size_t((peer.read + i) % kRelyRing)];
    std::memcpy(list.data() + 4 * i, &number, 4);
  }
  const std::vector<uint8_t> ack = BuildDatagram(kRelyAck, g_rely.counter++, list.data(), int64_t(list.size()));
  Network_SendUdpRaw(peer.socket, peer.address.c_str(), peer.port, ack.data(), int64_t(ack.size()));
  peer.read = peer.write;
  peer.lastFlush = Network_NowMicros();
}

RelyPeer* FindPeer(const char* address, int port, int32_t slot) {
  for (RelyPeer& peer : g_rely.peers)
    if (peer.port == port && peer.socket == slot && peer.address == address) return &peer;
  return nullptr;
}

RelyPeer& AddPeer(const char* address, int port, int32_t slot) {
  if (int32_t(g_rely.peers.size()) >= kRelyMaxPeers) {
    auto oldest = std::min_element(g_rely.peers.begin(), g_rely.peers.end(),
                                   [](const RelyPeer& a, const RelyPeer& b) { return a.lastHeard < b.lastHeard; });
    RunnerConsole.Output("RELY: forgetting %s:%d, the peer heard from longest ago\n", oldest->address.c_str(),
                         oldest->port);
    g_rely.peers.erase(oldest);
  }
  RelyPeer peer;
  peer.address = address;
  peer.port = port;
  peer.socket = slot;
  peer.lastFlush = peer.lastHeard = Network_NowMicros();
  g_rely.peers.push_back(std::move(peer));
  return g_rely.peers.back();
}

void Queue(RelyPeer& peer, uint32_t sequence) {
  peer.ring[peer.write] = sequence;
  peer.write = uint8_t((peer.write + 1) % kRelyRing);
  if (Waiting(peer) >= kRelyRing - 1) FlushAcks(peer);
}

}  // namespace

int64_t RelyUDP_Send(int32_t slot, const char* host, int port, const uint8_t* payload, int64_t size) {
  if (size < 0 || size > kMaxPacketSize) return -1;
  const uint32_t sequence = g_rely.counter++;
  RelyPending record;
  record.sequence = sequence;
  record.datagram = BuildDatagram(kRelyReliable, sequence, payload, size);
  // The acknowledgement comes from the dotted address, whatever name the game gave.
  char dotted[16];
  record.address = qxSocket_ResolveText(host, dotted) ? dotted : (host ? host : "");
  record.port = port;
  record.socket = slot;
  record.sent = Network_NowMicros();
  const int64_t sent =
      Network_SendUdpRaw(slot, host, port, record.datagram.data(), int64_t(record.datagram.size()));
  g_rely.pending.push_back(std::move(record));
  if (sent > kHeaderSize) return sent - kHeaderSize;
  return sent < 0 ? sent : -4;
}

int64_t RelyUDP_Receive(int32_t slot, const uint8_t* datagram, int64_t size, const char* address, int port) {
  if (size < 8) {
    RunnerConsole.Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
    return -1;
  }
  if (CRC32_Buffer(datagram + 4, int32_t(size - 4)) != WordAt(datagram, 0)) {
    RunnerConsole.Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
    return -1;
  }
  const uint8_t type = datagram[4];
  if (type == kRelyPlain) return 8;
  if ((type == kRelyReliable || type == kRelyAck) && size >= kHeaderSize) {
    const uint32_t sequence = WordAt(datagram, 8);
    if (type == kRelyReliable) return RelyUDP_RecordSequence(slot, address, port, sequence) ? kHeaderSize : -1;
    for (int64_t at = kHeaderSize; at + 4 <= size; at += 4) RelyUDP_Acknowledge(WordAt(datagram, at), address, port, slot);
    return -1;
  }
  RunnerConsole.Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
  return -1;
}

bool RelyUDP_RecordSequence(int32_t slot, const char* address, int port, uint32_t sequence) {
  RelyPeer* peer = FindPeer(address, port, slot);
  if (!peer) peer = &AddPeer(address, port, slot);
  peer->lastHeard = Network_NowMicros();
  if (std::find(peer->ring.begin(), peer->ring.end(), sequence) != peer->ring.end()) {
    RunnerConsole.Output("Already received packet %d from %s:%d\n", int(sequence), address, port);
    // The sender resends because our acknowledgement went missing: it is owed another.
    Queue(*peer, sequence);
    return false;
  }
  Queue(*peer, sequence);
  return true;
}

bool RelyUDP_Acknowledge(uint32_t sequence, const char* address, int port, int32_t slot) {
  // Only the peer a datagram went to can acknowledge it.
  for (auto it = g_rely.pending.begin(); it != g_rely.pending.end(); ++it)
    if (it->sequence == sequence && it->port == port && it->socket == slot && it->address == address) {
      g_rely.pending.erase(it);
      return true;
    }
  return false;
}

void RelyUDP_Tick() {
  for (RelyPeer& peer : g_rely.peers)
    if (SecondsSince(peer.lastFlush) > kRelyAckInterval) FlushAcks(peer);
  // Every overdue datagram goes once (and to the tail); the walk stops at the first not due.
  size_t left = g_rely.pending.size();
  while (left-- > 0 && !g_rely.pending.empty()) {
    auto front = g_rely.pending.begin();
    if (!(SecondsSince(front->sent) > kRelyResendInterval)) break;
    if (front->resends >= kRelyMaxResends) {
      RunnerConsole.Output("RELY: packet %u to %s:%d dropped after %d resends\n", front->sequence,
                           front->address.c_str(), front->port, front->resends);
      g_rely.pending.erase(front);
      continue;
    }
    ++front->resends;
    front->sent = Network_NowMicros();
    Network_SendUdpRaw(front->socket, front->address.c_str(), front->port, front->datagram.data(),
                       int64_t(front->datagram.size()));
    g_rely.pending.splice(g_rely.pending.end(), g_rely.pending, front);
  }
}

void RelyUDP_DropSocket(int32_t slot) {
  for (auto it = g_rely.pending.begin(); it != g_rely.pending.end();) {
    if (it->socket != slot) {
      ++it;
      continue;
    }
    RunnerConsole.Output("RELY: packet %u to %s:%d dropped, its socket is gone\n", it->sequence, it->address.c_str(),
                         it->port);
    it = g_rely.pending.erase(it);
  }
  g_rely.peers.remove_if([slot](const RelyPeer& peer) { return peer.socket == slot; });
}

void RelyUDP_Reset() { g_rely = RelyState{}; }

int32_t RelyUDP_PendingCount() { return int32_t(g_rely.pending.size()); }
int32_t RelyUDP_PeerCount() { return int32_t(g_rely.peers.size()); }
