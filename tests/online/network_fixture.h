// Shared by the networking suites: the network built-ins over a world that records every
// networking event it is asked to perform, the runner's console captured in a file, a clock the
// reliable-UDP tests move by hand, and a Python peer on 127.0.0.1 that speaks the wire formats
// (written from their tables with struct and zlib.crc32) one command at a time.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/value.h"
#include "engine/data/buffer.h"
#include "engine/data/buffer_builtins.h"
#include "engine/data/ds_map.h"
#include "engine/data/ds_table.h"
#include "engine/online/net_socket.h"
#include "engine/online/network_builtins.h"
#include "engine/online/rely_udp.h"
#include "engine/online/request_list.h"
#include "tests/python_link.h"

// One networking event as the game saw it through async_load.
struct NetEvent {
  // These starting values are replaced when an event is recorded: a key the map lacks reads as -1,
  // type included.
  int type = 0;
  // The buffer id is of use only while the event runs; afterwards read payload, which is a copy.
  int id = -1, socket = -1, port = -1, succeeded = -1, size = -1, buffer = -1;
  std::string ip;
  std::string payload;  // the event buffer's first size bytes
};

// One list for the whole process, in order of arrival. SetUp empties it, and a test may clear it
// midway to count from zero again.
inline std::vector<NetEvent>& NetEvents() {
  static std::vector<NetEvent> events;
  return events;
}
// Run inside each event, after it was recorded.
inline std::function<void(const NetEvent&)>& NetEventHook() {
  static std::function<void(const NetEvent&)> hook;
  return hook;
}

// The world's side: reads the event map as a handler would.
class RecordingWorld final : public WorldServices {
 public:
  bool Headless() override { return true; }
  // Everything is copied out of the map and the buffer during the call, because neither can be
  // relied on after the event returns.
  void Async_PerformNow(int subNumber) override {
    EXPECT_EQ(subNumber, kAsyncNetworkingEvent);
    const int32_t map = AsyncLoad_Map();
    NetEvent e;
    const auto number = [map](const char* key) {
      Value v = Value::MakeUndefined();
      // A missing key and a value that is not a real both give -1, so a test cannot tell the two
      // apart by the number.
      if (!DsMapFindValue(map, key, &v) || !v.Is(ValueKind::Real)) return -1;
      return int(v.real);
    };
    e.type = number("type");
    e.id = number("id");
    e.socket = number("socket");
    e.port = number("port");
    e.succeeded = number("succeeded");
    e.size = number("size");
    e.buffer = number("buffer");
    Value ip = Value::MakeUndefined();
    if (DsMapFindValue(map, "ip", &ip) && Value_GetStringText(&ip)) e.ip = Value_GetStringText(&ip);
    if (ip.NeedsRelease()) Value_Free(&ip);
    // The size is checked against the buffer before copying. If the buffer is gone or too small,
    // payload stays empty while size keeps the announced number, so comparing both shows the
    // mismatch.
    if (IBuffer* b = GetBufferById(e.buffer); b && e.size >= 0 && e.size <= b->size)
      e.payload.assign(reinterpret_cast<const char*>(b->GetData()), size_t(e.size));
    // Recorded before the hook runs, so EventCount inside a hook already includes the current
    // event.
    NetEvents().push_back(e);
    // The hook gets a reference into the vector, which stays valid only until another event is
    // recorded.
    if (NetEventHook()) NetEventHook()(NetEvents().back());
  }
};

// The time the engine reads once UseFakeClock has been called. It moves only when a test assigns
// to it.
inline int64_t& FakeNow() {
  static int64_t now = 0;
  return now;
}

// The peer: commands on its standard input, one answer line each on its standard output.
inline const char* kPeerScript = R"PY(
import socket, struct, sys, zlib, select, time
A1, A2, C1, C2 = (int(x) for x in sys.argv[1:5])
MAGIC = 0xDEADC0DE
def crc(b): return zlib.crc32(b) ^ 0xFFFFFFFF   # the engine's CRC: no final inversion
def frame(p): return struct.pack('<III', MAGIC, 12, len(p)) + p
def rely(t, seq, body):
    rest = struct.pack('<II', t, seq) + body
    return struct.pack('<I', crc(rest)) + rest
tcp = None; listener = None; udp = {}
def out(s): sys.stdout.write(s + '\n'); sys.stdout.flush()
def recv_exact(n, t=5.0):
    data = b''; end = time.time() + t
    while len(data) < n and time.time() < end:
        r, _, _ = select.select([tcp], [], [], max(0, end - time.time()))
        if not r: break
        c = tcp.recv(n - len(data))
        if not c: break
        data += c
    return data
def drain(t):
    data = b''; end = time.time() + t
    while time.time() < end:
        r, _, _ = select.select([tcp], [], [], max(0, end - time.time()))
        if not r: break
        c = tcp.recv(65536)
        if not c: return data, True
        data += c
    return data, False
for line in sys.stdin:
    w = line.split()
    if not w: continue
    c = w[0]
    try:
        if c == 'listen':
            listener = socket.socket(); listener.bind(('127.0.0.1', 0)); listener.listen(5)
            out('port %d' % listener.getsockname()[1])
        elif c == 'accept':
            listener.settimeout(5); tcp, _ = listener.accept(); tcp.settimeout(None); out('ok')
        elif c == 'connect':
            tcp = socket.create_connection(('127.0.0.1', int(w[1])), 5); tcp.settimeout(None); out('ok')
        elif c == 'send':
            tcp.sendall(bytes.fromhex(w[1]) if len(w) > 1 else b''); out('ok')
        elif c == 'frame':
            tcp.sendall(frame(bytes.fromhex(w[1]) if len(w) > 1 else b'')); out('ok')
        elif c == 'recv':
            out('data ' + recv_exact(int(w[1])).hex())
        elif c == 'drain':
            d, eof = drain(float(w[1])); out(('eof ' if eof else 'data ') + d.hex())
        elif c == 'close':
            tcp.close(); tcp = None; out('ok')
        elif c == 'greet':   # the server's greeting, checked answer, confirmation
            g = recv_exact(18)
            if g != b'Rivetwork-Connect\x00': out('fail greeting ' + g.hex())
            else:
                tcp.sendall(struct.pack('<IIII', A1, A2, 16, 0))
                conf = recv_exact(12)
                out('ok' if conf == struct.pack('<III', C1, C2, 12) else 'fail confirmation ' + conf.hex())
        elif c == 'serve':   # the server's side: greeting, the answer checked, confirmation
            tcp.sendall(b'Rivetwork-Connect\x00')
            a = recv_exact(16)
            if len(a) == 16 and struct.unpack('<III', a[:12]) == (A1, A2, 16):
                tcp.sendall(struct.pack('<III', C1, C2, 12)); out('ok')
            else: out('fail answer ' + a.hex())
        elif c == 'answer':  # the client's answer, without waiting for anything
            tcp.sendall(struct.pack('<IIII', A1, A2, 16, 0)); out('ok')
        elif c == 'confirm':
            tcp.sendall(struct.pack('<III', C1, C2, 12)); out('ok')
        elif c == 'udp':
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('127.0.0.1', 0))
            udp[w[1]] = s; out('port %d' % s.getsockname()[1])
        elif c == 'udpsend':   # name port hex
            udp[w[1]].sendto(bytes.fromhex(w[3]) if len(w) > 3 else b'', ('127.0.0.1', int(w[2]))); out('ok')
        elif c == 'udprely':   # name port type seq hex [crcxor]
            d = bytearray(rely(int(w[3]), int(w[4]), bytes.fromhex(w[5]) if len(w) > 5 and w[5] != '-' else b''))
            if len(w) > 6: d[-1] ^= int(w[6])
            udp[w[1]].sendto(bytes(d), ('127.0.0.1', int(w[2]))); out('ok')
        elif c == 'udpplain':  # name port hex
            rest = struct.pack('<I', 0) + bytes.fromhex(w[3])
            udp[w[1]].sendto(struct.pack('<I', crc(rest)) + rest, ('127.0.0.1', int(w[2]))); out('ok')
        elif c == 'udprecv':   # name seconds: one datagram, its sender's port, checked
            s = udp[w[1]]; r, _, _ = select.select([s], [], [], float(w[2]))
            if not r: out('none')
            else:
                d, a = s.recvfrom(70000)
                ok = len(d) >= 8 and struct.unpack('<I', d[:4])[0] == crc(d[4:])
                out('from %d %s %s' % (a[1], 'crc' if ok else 'nocrc', d.hex()))
        elif c == 'relay':     # a b portA portB: what waits on a goes to portB from b, and back
            a, b = udp[w[1]], udp[w[2]]; n = 0
            for src, dst, port in ((a, b, int(w[4])), (b, a, int(w[3]))):
                while select.select([src], [], [], 0)[0]:
                    d, _ = src.recvfrom(70000); dst.sendto(d, ('127.0.0.1', port)); n += 1
            out('moved %d' % n)
        elif c == 'udpcount':  # name: datagrams waiting now
            s = udp[w[1]]; n = 0
            while select.select([s], [], [], 0)[0]: s.recvfrom(70000); n += 1
            out('count %d' % n)
        else:
            out('unknown')
    except Exception as e:
        out('error %s' % e)
)PY";

// Each command produces one answer line, so every Tell needs its Answer before the next command's
// answer is read; otherwise all later answers are off by one.
class PythonPeer {
 public:
  // The order of the markers matters: the script reads them by position as A1, A2, C1 and C2, and
  // uses them in its handshake commands.
  PythonPeer()
      : link_(kPeerScript, {std::to_string(kAnswerMarker1), std::to_string(kAnswerMarker2),
                            std::to_string(kConfirmMarker1), std::to_string(kConfirmMarker2)}) {}

  // Hands the peer a command; the answer is taken by Answer.
  void Tell(const std::string& command) { ASSERT_TRUE(link_.Send(command)) << command; }
  // The answer line, running step between looks (the engine's side keeps working meanwhile);
  // "timeout" after 10 s.
  std::string Answer(const std::function<void()>& step = nullptr) { return link_.Receive(step, "peer gone"); }
  // Pass a step when the peer's answer depends on the engine, such as a greeting or a close:
  // without it nothing calls Network_Process while this thread waits.
  std::string Ask(const std::string& command, const std::function<void()>& step = nullptr) {
    Tell(command);
    return Answer(step);
  }
  // "port N" answers.
  int AskPort(const std::string& command) {
    const std::string a = Ask(command);
    // "port 40000" gives 40000, the text after the five characters of the prefix. Any other
    // answer, such as an error or a time-out, gives -1.
    return a.rfind("port ", 0) == 0 ? std::stoi(a.substr(5)) : -1;
  }

 private:
  PythonLink link_;
};

// Lowercase and without separators, to match what Python's hex() prints, so answers can be
// compared as text: "RW" becomes "5257".
inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string h;
  // The unsigned type matters: a byte such as 0xDE held in a signed char would be negative and
  // index before the digits.
  for (unsigned char c : bytes) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h;
}
inline std::string Words(std::initializer_list<uint32_t> words) {
  std::string s;
  // Copies each word in the host's byte order. The Python side packs little-endian, so the two
  // agree on a little-endian host.
  for (uint32_t w : words) s.append(reinterpret_cast<const char*>(&w), 4);
  return s;
}
// The third word counts the payload alone, without the header: "hello" gives 12 header bytes
// holding the length 5, then 5 bytes, 17 in all.
inline std::string Framed(const std::string& payload) {
  return Words({kPacketMagic, kPacketHeaderSize, uint32_t(payload.size())}) + payload;
}

// A port nobody holds now (bound and let go).
inline int FreePort(int type = SOCK_STREAM) {
  const int s = socket(AF_INET, type, 0);
  // Zeroing leaves the port at 0, which makes bind choose a free one; getsockname then reads back
  // which it was.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  close(s);
  return ntohs(a.sin_port);
}

// The engine's state here is global, so SetUp builds it anew and TearDown takes it apart for each
// test. A suite that overrides either must still call this one.
class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep the directories of tests running in parallel apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("network_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    // The reset comes first because it would discard the settings made after it. A test that
    // resets the console itself has to set both again, or Console() stops seeing new output.
    Console_Reset();
    Console_Settings().silenceStdout = true;
    Console_Settings().debugOutputFile = (dir_ / "console.txt").string();
    ShowErrorDialogs = false;
    RuntimeError_Reset();
    // The slot holds a pointer to a member of this fixture, so TearDown has to clear it before the
    // object goes away.
    WorldServiceSlot().Set(&world_);
    // Starts from an empty function table, so a lookup finds only the network and buffer built-ins
    // registered next.
    Function_Free();
    RegisterNetworkFunctions();
    RegisterBufferFunctions();
    NetEvents().clear();
    NetEventHook() = nullptr;
    Network_Settings() = NetworkSettings{};
    // Broadcasts go to loopback, where the peer can receive them. The 16 bytes hold the longest
    // dotted address, 15 characters, and its terminator.
    std::snprintf(Network_Settings().broadcastAddress, 16, "127.0.0.1");
    FakeNow() = 1000000;
  }
  void TearDown() override {
    // Cleared before the shutdown: the test body has returned, so a hook run from here on could
    // use locals that no longer exist.
    NetEventHook() = nullptr;
    Network_Shutdown();
    Network_Settings() = NetworkSettings{};
    Buffer_FreeAll();
    DataStructures_Reset();
    Function_Free();
    WorldServiceSlot().Set(nullptr);
    RuntimeError_Reset();
    ShowErrorDialogs = true;
    Console_Reset();
    // Comes after the console reset, so the log file is no longer the console's target when its
    // directory is removed.
    std::filesystem::remove_all(dir_);
  }

  // Call it from the test body or after the base SetUp, which replaces the settings and would drop
  // the clock. The lambda reads FakeNow at each call, so a later assignment takes effect at once.
  static void UseFakeClock() {
    Network_Settings().clock = [] { return FakeNow(); };
  }

  // Reads the whole file afresh on each call; a file that does not exist yet gives an empty
  // string.
  std::string Console() const {
    std::ifstream in(dir_ / "console.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Searches everything printed since the test began, so a match does not show that the latest
  // call printed it.
  bool Printed(const std::string& text) const { return Console().find(text) != std::string::npos; }
  std::string LastError() const { return LastErrorText ? LastErrorText->text : ""; }

  // A built-in called as compiled code calls it.
  static Value Call(const char* name, std::vector<Value> args) {
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    // The pointers refer to the elements of args, so args must not grow or shrink until the call
    // is over.
    std::vector<Value*> ptrs;
    for (Value& v : args) ptrs.push_back(&v);
    Value result = Value::MakeUndefined();
    Function_CallByIndex(nullptr, nullptr, result, int(args.size()), index, ptrs.data());
    for (Value& v : args)
      if (v.NeedsRelease()) Value_Free(&v);
    return result;
  }
  static double Number(const char* name, std::vector<Value> args) {
    Value v = Call(name, std::move(args));
    // -1000 stands for a result that is not a real, so it cannot be mistaken for the usual -1 or 0
    // of a refused call.
    const double n = v.Is(ValueKind::Real) ? v.real : -1000;
    if (v.NeedsRelease()) Value_Free(&v);
    return n;
  }
  static Value R(double v) { return Value::MakeReal(v); }
  // The text passes as a C string, so it ends at the first zero byte; use Bytes for binary data.
  // Call releases the value when it is passed as an argument.
  static Value S(const std::string& text) {
    Value v = Value::MakeUndefined();
    Value_SetString(&v, text.c_str());
    return v;
  }
  // A buffer holding the bytes.
  static int Bytes(const std::string& bytes) {
    // An empty string still gets a buffer of one byte, so the size asked for is never 0. The
    // buffer lasts until TearDown frees them all.
    const int id = CreateBuffer(int64_t(std::max<size_t>(bytes.size(), 1)), buffer_grow, 1);
    if (!bytes.empty()) std::memcpy(GetBufferById(id)->GetData(), bytes.data(), bytes.size());
    return id;
  }

  // Steps the network until the condition holds or about two seconds have passed.
  static bool StepUntil(const std::function<bool()>& done, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      Network_Process();
      if (done()) return true;
      usleep(1000);
    }
    return false;
  }
  // A few steps a millisecond apart: time for loopback bytes to arrive.
  static void Steps(int n = 20) {
    for (int i = 0; i < n; ++i) {
      Network_Process();
      usleep(1000);
    }
  }
  // Has the shape Ask and Answer expect for their step argument, so it can be passed by name.
  static void Step() { Network_Process(); }
  static size_t EventCount() { return NetEvents().size(); }

  std::filesystem::path dir_;
  RecordingWorld world_;
};
