// libFuzzer target: any bytes as a peer's TCP stream, cut into pieces that arrive one step after
// another (the cuts taken from the input's first bytes) and read by the stream reader, and every
// piece as a datagram for the reliable-UDP receive. Nothing may crash, leak, read outside a
// buffer or allocate from a peer's number; nothing is sent anywhere (the sockets have no slot).
// With FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus and ends.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/buffer.h"
#include "engine/data/ds_table.h"
#include "engine/online/net_socket.h"
#include "engine/online/network_builtins.h"
#include "engine/online/rely_udp.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

std::string Word(uint32_t w) { return std::string(reinterpret_cast<const char*>(&w), 4); }
std::string Framed(const std::string& p) { return Word(kPacketMagic) + Word(12) + Word(uint32_t(p.size())) + p; }

// Input: a cut count n (low 4 bits of byte 0), n cut lengths of one byte each, then the stream.
std::vector<uint8_t> Seed(std::vector<uint8_t> cuts, const std::string& stream) {
  std::vector<uint8_t> seed{uint8_t(cuts.size())};
  seed.insert(seed.end(), cuts.begin(), cuts.end());
  seed.insert(seed.end(), stream.begin(), stream.end());
  return seed;
}

std::vector<std::vector<uint8_t>> Seeds() {
  const std::string packet = Framed("abcdefghij");
  std::string reliable = Word(0) + Word(kRelyReliable) + Word(7) + "payload";
  return {
      Seed({5, 10}, packet + Framed("") + Framed("two")),
      Seed({3}, "unframed bytes"),
      Seed({2, 2}, Word(kPacketMagic) + Word(12) + Word(0xFFFFFFFF) + "tail"),
      Seed({12}, Word(kDebugPacketMagic) + Word(44) + Word(20) + "12345678"),
      Seed({}, reliable),
      Seed({8}, Word(0) + Word(kRelyAck) + Word(9) + Word(1) + Word(2)),
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    Fuzz_Setup("network_", Seeds);
    Network_Settings().clock = [] { return int64_t(0); };
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  const size_t cutCount = std::min<size_t>(data[0] & 15, size - 1);
  std::vector<size_t> cuts(data + 1, data + 1 + cutCount);
  const uint8_t* stream = data + 1 + cutCount;
  const size_t length = size - 1 - cutCount;

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  fcntl(pair[1], F_SETFL, O_NONBLOCK);
  auto* reader = new qxSocket(pair[0], 0, true);
  size_t at = 0;
  for (size_t i = 0; i <= cuts.size() && !reader->destroyed; ++i) {
    const size_t piece = i < cuts.size() ? std::min(cuts[i], length - at) : length - at;
    if (piece > 0) {
      [[maybe_unused]] const ssize_t written = send(pair[1], stream + at, piece, MSG_NOSIGNAL);
      RelyUDP_Receive(-1, stream + at, int64_t(piece), "127.0.0.1", 9);
    }
    at += piece;
    reader->ReadPackets(nullptr);
  }
  RelyUDP_Receive(-1, stream, int64_t(length), "127.0.0.1", 9);
  RelyUDP_Tick();
  close(pair[1]);
  reader->ReadPackets(nullptr);
  delete reader;
  RelyUDP_Reset();
  Network_Shutdown();
  Buffer_FreeAll();
  DataStructures_Reset();
  return 0;
}
