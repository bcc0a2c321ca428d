// A Python client of the debugger protocol (struct, 127.0.0.1) driven line by line from the
// tests, the request and reply field helpers, and the fixture that starts the link and connects.
#pragma once

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/profiler.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/debugger_services.h"
#include "engine/core/vm_debug.h"
#include "engine/data/buffer.h"
#include "engine/data/ds_table.h"
#include "engine/debugger/debugger.h"
#include "engine/debugger/debugger_readouts.h"
#include "engine/online/net_socket.h"
#include "engine/world/main_loop.h"
#include "tests/python_link.h"

namespace debugger_client {

// Each command line gets one answer line, flushed at once because the test waits for it; an
// exception becomes an "error" line, which keeps commands and answers in step. Connecting means
// reading an 18-byte greeting, sending 16 bytes that begin with A1 and A2, and checking 12 bytes
// that hold C1, C2 and their own length. Length words count the whole packet: a request with 8
// bytes of data says 24. The quiet command takes a byte from the stream if one arrives, so no
// reply can be read properly after a "data" answer.
inline constexpr const char* kClientScript = R"PY(
import socket, struct, sys
MAGIC = 0xBE11C0DE
A1, A2, C1, C2 = map(int, sys.argv[1:5])
tcp = None
def out(s):
    sys.stdout.write(s + '\n'); sys.stdout.flush()
def recvn(n):
    b = b''
    while len(b) < n:
        c = tcp.recv(n - len(b))
        if not c: return None
        b += c
    return b
for line in sys.stdin:
    w = line.split()
    c = w[0]
    try:
        if c == 'connect':  # tries for up to 10 s: a runner may still be starting
            for attempt in range(200):
                try:
                    tcp = socket.create_connection(('127.0.0.1', int(w[1])), 5); break
                except ConnectionRefusedError:
                    import time; time.sleep(0.05)
            g = recvn(18)
            tcp.sendall(struct.pack('<IIII', A1, A2, 16, 0))
            conf = recvn(12)
            out('ok' if g == b'Rivetwork-Connect\x00' and conf == struct.pack('<III', C1, C2, 12) else 'fail')
        elif c == 'req':  # req COMMAND [HEX]: one request packet
            data = bytes.fromhex(w[2]) if len(w) > 2 else b''
            tcp.sendall(struct.pack('<IIII', MAGIC, 44, 16 + len(data), int(w[1])) + data); out('ok')
        elif c == 'reply':
            h = recvn(8)
            if h is None: out('eof'); continue
            magic, n = struct.unpack('<II', h)
            rest = recvn(n - 8)
            out('reply ' + (h + rest).hex() if magic == MAGIC and rest is not None else 'bad ' + h.hex())
        elif c == 'quiet':  # nothing comes within the milliseconds given
            tcp.settimeout(int(w[1]) / 1000)
            try:
                d = tcp.recv(1); out('data ' + d.hex() if d else 'eof')
            except socket.timeout: out('quiet')
            tcp.settimeout(5)
        elif c == 'close':
            tcp.close(); out('ok')
    except Exception as e:
        out('error ' + str(e))
)PY";

// The runner on a game with "-debugger PORT", its output dropped; the child's id.
inline pid_t StartDebuggedRunner(const std::string& program, const std::string& game, int port) {
  // The caller owns the child and has to end it and wait for it. A failed fork is returned as -1.
  const pid_t runner = fork();
  if (runner == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const std::string portText = std::to_string(port);
    execl(program.c_str(), program.c_str(), "-game", game.c_str(), "-debugger", portText.c_str(), nullptr);
    // Reached only when execl fails. _exit leaves without running the exit handlers or flushing
    // the buffers that the child copied from the test process.
    _exit(127);
  }
  return runner;
}

// The handshake markers are handed to the script as arguments from the engine's constants, so the
// script has no copies of its own that could fall out of step.
class Client {
 public:
  Client()
      : link_(kClientScript, {std::to_string(kAnswerMarker1), std::to_string(kAnswerMarker2),
                              std::to_string(kConfirmMarker1), std::to_string(kConfirmMarker2)}) {}

  // The answer to a command, ticking the link (when tick) between looks; "timeout" after 10 s.
  std::string Ask(const std::string& command, bool tick = true) {
    // The link under test lives in this same process and is driven by Debug_Tick, so waiting
    // without ticking would leave the client without its answer. Pass false for tick when the
    // other side is a runner in its own process.
    if (!link_.Send(command)) return "write failed";
    return link_.Receive(tick ? std::function<void()>(Debug_Tick) : nullptr, "client gone");
  }

 private:
  PythonLink link_;
};

inline std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}
// A single digit left at the end is dropped: "be1" gives the one byte 0xBE.
inline std::vector<uint8_t> Unhex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

// Request fields, little-endian.
struct Fields {
  // Put appends the value's bytes as they lie in memory, so the little-endian form relies on a
  // little-endian host. The named methods fix the width of a field, and each returns the object
  // for chaining: U32(1).Str("ab") gives 01000000 02000000 6162.
  std::vector<uint8_t> bytes;
  template <class T>
  Fields& Put(T v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof v);
    return *this;
  }
  Fields& U32(uint32_t v) { return Put(v); }
  Fields& S32(int32_t v) { return Put(v); }
  Fields& U64(uint64_t v) { return Put(v); }
  Fields& F64(double v) { return Put(v); }
  // A request's length counts the characters only and no zero byte follows. Replies differ, see
  // Reader::Str.
  Fields& Str(const std::string& s) {
    U32(uint32_t(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  std::string Hex() const { return debugger_client::Hex(bytes); }
};

// Reads a reply's fields; reading past its end fails the test.
struct Reader {
  // Fields have no tags, so a test must read them in the order and width in which the reply holds
  // them.
  std::vector<uint8_t> bytes;
  size_t at = 0;
  template <class T>
  T Get() {
    T v{};
    // After an overrun the position moves to the end and a zero value is returned, so the test
    // goes on without touching memory outside the reply.
    if (at + sizeof v > bytes.size()) {
      ADD_FAILURE() << "read past the reply's " << bytes.size() << " bytes";
      at = bytes.size();
      return v;
    }
    // Copied because a field may lie at any offset, without the alignment its type needs.
    std::memcpy(&v, bytes.data() + at, sizeof v);
    at += sizeof v;
    return v;
  }
  uint32_t U32() { return Get<uint32_t>(); }
  int32_t S32() { return Get<int32_t>(); }
  uint64_t U64() { return Get<uint64_t>(); }
  double F64() { return Get<double>(); }
  float F32() { return Get<float>(); }
  std::string Str() {
    const uint32_t n = U32();
    // The length includes the closing zero byte: "ab" arrives as 3, 'a', 'b', 0. Even an empty
    // text has length 1, so 0 is an error.
    if (n == 0 || at + n > bytes.size()) {
      ADD_FAILURE() << "bad string length " << n;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(bytes.data() + at), n - 1);
    EXPECT_EQ(bytes[at + n - 1], 0) << "the zero byte";
    at += n;
    return s;
  }
  // Shows that a reply held nothing beyond what was read. It is also true after an overrun, which
  // has then been recorded as a failure already.
  bool AtEnd() const { return at == bytes.size(); }
};

// The port is left at 0, so bind has the system choose a free one, and getsockname reads it back.
// The socket is closed again so that the link can listen there; the number is meant to be used at
// once.
inline int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  close(s);
  return ntohs(a.sin_port);
}

// The listening entries of /proc/net/tcp for the port, as "address:port" in its hex form.
inline std::vector<std::string> Listeners(int port) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::vector<std::string> found;
  char suffix[8];
  // The table writes ports as four upper-case hex digits, so 8080 is looked for as ":1F90".
  std::snprintf(suffix, sizeof suffix, ":%04X", port);
  // The first line holds the column titles.
  std::getline(in, line);
  while (std::getline(in, line)) {
    char local[64], remote[64], state[8];
    // The entry number is skipped, then the local address, the remote address and the state are
    // taken.
    if (std::sscanf(line.c_str(), "%*s %63s %63s %7s", local, remote, state) != 3) continue;
    const std::string l = local;
    // 0A is the listening state. Connections on the same port have other states and are left out.
    // The size check comes first so that substr never starts before the text.
    if (std::string(state) == "0A" && l.size() > 5 && l.substr(l.size() - 5) == suffix) found.push_back(l);
  }
  return found;
}

class DebuggerLinkTest : public ::testing::Test {
 protected:
  // The console is reset before its settings are changed, and both of its outputs go to one file,
  // so Printed finds a line whichever of them it went to.
  void SetUp() override {
    log_ = ::testing::TempDir() + "debugger_link_test." + std::to_string(getpid()) + ".log";
    std::remove(log_.c_str());
    Console_Reset();
    Console_Settings().silenceStdout = true;
    Console_Settings().outputFile = log_;
    Console_Settings().debugOutputFile = log_;
    Data_RegisterServices();  // the profiler writes its frames through the buffers
    VM_DebugReset();
    Debugger_RegisterServices();
  }
  void TearDown() override {
    // The link is stopped first, while the services and buffers it may use are still in place.
    Debug_StopLink();
    DebuggerServiceSlot().Set(nullptr);
    DataServiceSlot().Set(nullptr);
    Buffer_FreeAll();
    DataStructures_Reset();
    VM_DebugReset();
    // Set back because a test may have turned it off, and the setting outlives the fixture.
    MainLoop().framePacing = true;
    Console_Reset();
    std::remove(log_.c_str());
  }
  std::string Log() const {
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Printed(const std::string& text) const { return Log().find(text) != std::string::npos; }

  // The link started and the client connected.
  void Connect() {
    // A failed ASSERT leaves only this method, not the test that called it, so a test that cannot
    // go on must check for the failure itself.
    port_ = FreePort();
    ASSERT_TRUE(Debug_StartLink(port_));
    ASSERT_EQ(client_.Ask("connect " + std::to_string(port_)), "ok");
    // The client's "ok" means that it has the confirmation, while the link may need more ticks to
    // count itself as connected. The limit of 1000 keeps a failure from hanging the test.
    for (int i = 0; i < 1000 && !Debug_IsConnected(); ++i) Debug_Tick();
    ASSERT_TRUE(Debug_IsConnected());
    Debug_OutputText().clear();  // the connection's own lines
  }
  // A request and its reply, the header checked and skipped.
  Reader Request(uint32_t command, const Fields& data, bool tick = true) {
    // Without data the command ends in a space, which the script's split ignores.
    EXPECT_EQ(client_.Ask("req " + std::to_string(command) + " " + data.Hex(), tick), "ok");
    const std::string answer = client_.Ask("reply", tick);
    Reader r;
    if (answer.rfind("reply ", 0) != 0) {
      ADD_FAILURE() << "no reply to " << command << ": " << answer;
      // The empty reader makes every later read fail as well, without a crash.
      return r;
    }
    // Cuts off "reply ", leaving the hex of the whole packet. The three header words are read
    // here, so the caller starts at byte 12 with the reply's own fields.
    r.bytes = Unhex(answer.substr(6));
    EXPECT_EQ(r.U32(), kDebugPacketMagic);
    EXPECT_EQ(r.U32(), r.bytes.size()) << "the length word";
    EXPECT_EQ(r.U32(), command);
    return r;
  }
  // Gives "quiet" when nothing came for 150 ms, "eof" when the link closed the connection, and
  // "data" with the byte that did arrive.
  std::string Quiet() { return client_.Ask("quiet 150"); }

  std::string log_;
  int port_ = 0;
  // Made together with the fixture, ahead of SetUp, but it opens no connection until it is sent a
  // connect command.
  Client client_;
};

}  // namespace debugger_client
