// The socket endpoint: handles, the client handshake, framing, the stream and datagram readers
// and the hand-over of received payloads as networking events.
#include "engine/online/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "engine/core/console.h"
#include "engine/data/buffer.h"
#include "engine/online/net_server.h"
#include "engine/online/network_builtins.h"
#include "engine/online/rely_udp.h"

namespace {

NetworkSettings g_settings;

constexpr int32_t kAcceptedBufferSize = 4096;
constexpr int64_t kBufferGrowSlack = 16384;
constexpr int64_t kDatagramGrowStep = 32768;
constexpr int64_t kHandshakeWaitMs = 5000;
// Datagrams taken from one socket in one step: a flood cannot hold the step.
constexpr int kDatagramsPerStep = 1024;

struct ErrorRow {
  int32_t code;
  const char* text;
};
constexpr ErrorRow kErrorTexts[] = {
    {10004, "Error (WSAEINTR): interrupted system call\n"},
    {10009, "Error (WSAEBADF): bad file number\n"},
    {10013, "Error (WSAEACCES): permission denied\n"},
    {10014, "Error (WSAEFAULT): bad address\n"},
    {10022, "Error (WSAEINVAL): invalid argument\n"},
    {10024, "Error (WSAEMFILE): too many open files\n"},
    {10035, "Error (WSAEWOULDBLOCK): operation would block\n"},
    {10036, "Error (WSAEINPROGRESS): operation now in progress\n"},
    {10037, "Error (WSAEALREADY): operation already in progress\n"},
    {10038, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
    {10039, "Error (WSAEDESTADDRREQ): destination address required\n"},
    {10041, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
    {10043, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
    {10045, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
    {10060, "Error (WSAETIMEDOUT): Connection timed out.\n"},
    {10061, "Error (WSAECONNREFUSED): Connection refused.\n"},
    {10108, "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n"},
};
// A look-up that found no host; it has no row, so it prints nothing.
constexpr int32_t kHostNotFound = 11001;

uint32_t WordAt(const uint8_t* p, int index) {
  uint32_t w;
  std::memcpy(&w, p + 4 * index, 4);
  return w;
}
void PutWord(uint8_t* p, int index, uint32_t w) { std::memcpy(p + 4 * index, &w, 4); }

void SetBlocking(int handle, bool blocking) {
  const int flags = fcntl(handle, F_GETFL, 0);
  if (flags < 0) return;
  fcntl(handle, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

bool SetNonBlocking(int handle) {
  int on = 1;
  return ioctl(handle, FIONBIO, &on) == 0;
}

void SetNoDelay(int handle) {
  int on = 1;
  setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The error a socket holds (SO_ERROR), as errno.
int PendingError(int handle) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

// Waits up to ms for the events on the handle; the events seen, 0 when none.
short WaitFor(int handle, short events, int ms) {
  if (handle < 0) return 0;
  pollfd p{handle, events, 0};
  return poll(&p, 1, ms) > 0 ? p.revents : short(0);
}

void DottedText(const sockaddr_in& address, char out[16]) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&address.sin_addr.s_addr);
  std::snprintf(out, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

bool ResolveAddress(const char* host, sockaddr_in* out) {
  std::memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  if (!host) return false;
  if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
  if (inet_pton(AF_INET, host, &out->sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  const int result = getaddrinfo(host, nullptr, &hints, &found);
  if (result != 0 || !found) {
    Network_Settings().lastError = result == EAI_SERVICE ? 10108 : kHostNotFound;
    return false;
  }
  out->sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

bool GreetingMatches(const uint8_t* bytes, int64_t size) {
  return size == kGreetingSize && std::strncmp(reinterpret_cast<const char*>(bytes), kGreeting, kGreetingSize) == 0;
}

// Whether the bytes held could still become a game or debugger header.
bool CouldBeginHeader(const uint8_t* bytes, int64_t size) {
  uint8_t game[8], debug[8];
  PutWord(game, 0, kPacketMagic);
  PutWord(game, 1, kPacketHeaderSize);
  PutWord(debug, 0, kDebugPacketMagic);
  PutWord(debug, 1, kDebugPacketHeaderSize);
  const size_t n = size_t(std::min<int64_t>(size, 8));
  return std::memcmp(bytes, game, n) == 0 || std::memcmp(bytes, debug, n) == 0;
}

enum class HeaderRead { None, Read, Refused };

}  // namespace

NetworkSettings& Network_Settings() { return g_settings; }

int64_t Network_NowMicros() {
  if (g_settings.clock) return g_settings.clock();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// SocketBuffer ---------------------------------------------------------------------------------

void SocketBuffer::Reserve(int64_t bytes) {
  if (bytes <= capacity) return;
  auto* grown = static_cast<uint8_t*>(std::realloc(data, size_t(bytes)));
  if (!grown) return;
  data = grown;
  capacity = int32_t(bytes);
}

void SocketBuffer::Free() {
  std::free(data);
  data = nullptr;
  capacity = 0;
}

// Module services ------------------------------------------------------------------------------

void qxSocket_Startup() {
  // POSIX sockets need no start-up: sends pass MSG_NOSIGNAL, so a closed peer never raises
  // SIGPIPE.
  g_settings.started = true;
}

int32_t qxSocket_ErrorCode(int error) {
  switch (error) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case EWOULDBLOCK: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EPROTOTYPE: return 10041;
    case EPROTONOSUPPORT: return 10043;
    case EOPNOTSUPP: return 10045;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    default: return 0;
  }
}

const char* qxSocket_ErrorTextOf(int32_t code) {
  for (const ErrorRow& row : kErrorTexts)
    if (row.code == code) return row.text;
  return nullptr;
}

void qxSocket_ErrorText() {
  if (const char* text = qxSocket_ErrorTextOf(qxSocket_ErrorCode(errno))) RunnerConsole.Output("%s", text);
}

void qxSocket_HexDump(const uint8_t* data, int64_t size) {
  for (int64_t line = 0; line < size; line += 16) {
    const int64_t n = std::min<int64_t>(16, size - line);
    char text[16 * 3 + 16 * 2 + 16];
    int at = std::snprintf(text, sizeof text, "%08x :: ", unsigned(line));
    for (int64_t i = 0; i < n; ++i) at += std::snprintf(text + at, sizeof text - size_t(at), " %02x", data[line + i]);
    at += std::snprintf(text + at, sizeof text - size_t(at), "\t");
    for (int64_t i = 0; i < n; ++i) {
      const unsigned char c = data[line + i];
      at += std::snprintf(text + at, sizeof text - size_t(at), " %c", std::isalnum(c) ? c : '.');
    }
    RunnerConsole.Output("%s\n", text);
  }
}

bool qxSocket_ResolveText(const char* host, char out[16]) {
  sockaddr_in address;
  if (!ResolveAddress(host, &address)) return false;
  DottedText(address, out);
  return true;
}

// Construction and handles ---------------------------------------------------------------------

qxSocket::qxSocket(int32_t type_) : type(type_) {}

qxSocket::qxSocket(int handle_, int32_t type_, bool withBuffer) : handle(handle_), type(type_) {
  if (withBuffer) AllocReceiveBuffer(kAcceptedBufferSize);
}

qxSocket::~qxSocket() {
  Close();
  sendBuffer.Free();
  debugBuffer.Free();
}

void qxSocket::AllocReceiveBuffer(int32_t capacity) { receive.Reserve(capacity); }

void qxSocket::FreeBuffers() {
  receive.Free();
  copy.Free();
}

bool qxSocket::OpenHandle() {
  if (type == 0) handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  else if (type == 1) handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return handle >= 0;
}

int qxSocket::CreateSocket() {
  if (type != 0 && type != 1) return -1;
  if (handle < 0 && !OpenHandle()) {
    RunnerConsole.Output("Error: Can't create socket\n");
    return -1;
  }
  if (type == 0) {
    int on = 1;
    if (setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
      RunnerConsole.Output("Error (0x%8x): Could not set socket option\n", unsigned(qxSocket_ErrorCode(errno)));
      return -1;
    }
    linger off{0, 0};
    if (setsockopt(handle, SOL_SOCKET, SO_LINGER, &off, sizeof off) != 0) {
      RunnerConsole.Output("Error (0x%08x): Could not set socket option\n", unsigned(qxSocket_ErrorCode(errno)));
      return -1;
    }
    // A server started again at once must not wait out the old connections' TIME_WAIT.
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  if (!SetNonBlocking(handle)) RunnerConsole.Output("Error: Can't put socket into ASYNC mode\n");
  SetTimeouts(receiveTimeout, sendTimeout);
  return 0;
}

int qxSocket::Bind(int port_, bool loopbackOnly) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
  address.sin_port = htons(uint16_t(port_));
  if (bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    RunnerConsole.Output("Error (0x%8x): Can't bind port\n", unsigned(qxSocket_ErrorCode(errno)));
    return -1;
  }
  return 0;
}

int qxSocket::Listen(int backlog) {
  if (listen(handle, backlog) != 0) {
    RunnerConsole.Output("Error: Can't listen to socket\n");
    return -1;
  }
  return 0;
}

int qxSocket::Accept() {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  const int accepted =
      accept4(handle, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (accepted >= 0) DottedText(peer, addressText);  // read by the server into the new socket
  return accepted;
}

int64_t qxSocket::Recv(uint8_t* into, int64_t size, int flags) {
  if (handle < 0 || size <= 0) return -1;
  return recv(handle, into, size_t(size), flags | ioFlags | MSG_DONTWAIT);
}

int64_t qxSocket::Send(const void* data, int64_t size) {
  if (handle < 0 || size < 0) return -1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  int64_t sent = 0;
  while (sent < size) {
    const ssize_t n = send(handle, bytes + sent, size_t(size - sent), ioFlags | MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += n;
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
    // The kernel's buffer is full: the send time-out bounds the wait for room.
    if (!(WaitFor(handle, POLLOUT, int(std::clamp<int64_t>(sendTimeout, 0, 60000))) & POLLOUT)) break;
  }
  return sent > 0 || size == 0 ? sent : -1;
}

int64_t qxSocket::RecvFrom(uint8_t* into, int64_t size, int flags) {
  if (handle < 0) return -1;
  sockaddr_in from{};
  socklen_t length = sizeof from;
  const ssize_t n = recvfrom(handle, into, size_t(std::max<int64_t>(size, 0)), flags | ioFlags | MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &length);
  if (n >= 0) {
    DottedText(from, addressText);
    port = ntohs(from.sin_port);
  }
  return n;
}

int64_t qxSocket::BytesPending() {
  if (handle < 0) return 0;
  int pending = 0;
  if (ioctl(handle, FIONREAD, &pending) != 0) return 0;
  return pending;
}

void qxSocket::CloseHandle() {
  if (handle < 0) return;
  shutdown(handle, SHUT_RDWR);
  close(handle);
  handle = -1;
}

void qxSocket::Close() {
  FreeBuffers();
  CloseHandle();
  if (broadcastHandle >= 0) {
    shutdown(broadcastHandle, SHUT_RDWR);
    close(broadcastHandle);
    broadcastHandle = -1;
  }
}

int qxSocket::SetTimeouts(int64_t receiveMs, int64_t sendMs) {
  receiveTimeout = receiveMs;
  sendTimeout = sendMs;
  const auto apply = [this](int option, int64_t ms) {
    if (ms < 0) return -1;
    timeval t{time_t(ms / 1000), suseconds_t((ms % 1000) * 1000)};
    return setsockopt(handle, SOL_SOCKET, option, &t, sizeof t);
  };
  const int result = apply(SO_RCVTIMEO, receiveMs);
  if (result != 0) return result;
  return apply(SO_SNDTIMEO, sendMs);
}

// Connecting -----------------------------------------------------------------------------------

int qxSocket::Connect(const char* host, int port_) {
  sockaddr_in address;
  if (!ResolveAddress(host, &address)) return -1;
  address.sin_port = htons(uint16_t(port_));
  DottedText(address, addressText);
  port = port_;
  if (handle < 0) {
    handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (handle < 0) return -1;
    SetNoDelay(handle);
    if (!SetNonBlocking(handle)) RunnerConsole.Output("ioctlsocket failed with error: %ld\n", long(-1));
  }
  if (connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS &&
      errno != EWOULDBLOCK) {
    g_settings.lastError = qxSocket_ErrorCode(errno);
    CloseHandle();
    return -1;
  }
  g_settings.lastError = 0;
  if (g_settings.nonBlockingConnect) {
    connectPending = true;
    connectStart = Network_NowMicros();
    return 0;
  }
  // Waits in poll, a millisecond at a time, so that servers of this process keep accepting.
  const int64_t deadline = Network_NowMicros() + g_settings.connectTimeoutMs * 1000;
  do {
    if (WaitFor(handle, POLLOUT | POLLIN, 1) != 0) {
      const int error = PendingError(handle);
      if (error != 0) {
        // Refused or unreachable: known now, not after the time-out.
        CloseHandle();
        g_settings.lastError = qxSocket_ErrorCode(error);
        return -1;
      }
      SetBlocking(handle, true);
      return 0;
    }
    Network_PollSockets();
  } while (Network_NowMicros() < deadline && handle >= 0 && !destroyed);
  RunnerConsole.Output("Socket timeout connecting\n");
  CloseHandle();
  g_settings.lastError = -1;
  return -1;
}

int64_t qxSocket::ReadAvailable(int64_t want, int64_t at) {
  if (!receive.data || want <= 0) return 0;
  int64_t read = 0;
  while (read < want) {
    const int64_t pending = BytesPending();
    if (pending <= 0) break;
    const int64_t n = std::min(want - read, pending);
    receive.Reserve(at + read + n + kBufferGrowSlack);
    if (receive.capacity < at + read + n) break;
    const int64_t got = Recv(receive.data + at + read, n, 0);
    if (got <= 0) break;
    read += got;
  }
  return read;
}

// Collects want bytes at the start of the receive buffer, for at most ms; the bytes held. Never
// reads past want, so what the peer sends after a handshake message stays for the reader.
int64_t qxSocket::WaitRead(int64_t ms, int64_t want) {
  const int64_t deadline = Network_NowMicros() + ms * 1000;
  int64_t held = 0;
  for (;;) {
    held += ReadAvailable(want - held, held);
    if (held >= want || destroyed || handle < 0 || Network_NowMicros() >= deadline) return held;
    Network_PollSockets();
    WaitFor(handle, POLLIN, 1);
  }
}

int qxSocket::ConnectWithHandshake(const char* host, int port_) {
  const int connected = Connect(host, port_);
  if (connected != 0) return connected;
  if (g_settings.nonBlockingConnect) {
    handshakeWanted = true;
    return 0;
  }
  if (!receive.data) AllocReceiveBuffer(kAcceptedBufferSize);
  bool ok = WaitRead(kHandshakeWaitMs, kGreetingSize) == kGreetingSize && GreetingMatches(receive.data, kGreetingSize);
  if (ok) {
    uint8_t answer[kAnswerSize] = {};
    PutWord(answer, 0, kAnswerMarker1);
    PutWord(answer, 1, kAnswerMarker2);
    PutWord(answer, 2, kAnswerSize);
    ok = Send(answer, kAnswerSize) == kAnswerSize;
  }
  if (ok) {
    ok = WaitRead(kHandshakeWaitMs, kConfirmSize) == kConfirmSize && WordAt(receive.data, 0) == kConfirmMarker1 &&
         WordAt(receive.data, 1) == kConfirmMarker2 && WordAt(receive.data, 2) == kConfirmSize;
  }
  if (!ok) {
    CloseHandle();
    return -1;
  }
  RunnerConsole.Output("Socket Connected.\n");
  return 0;
}

int qxSocket::HandshakeStep() {
  const int64_t now = Network_NowMicros();
  const bool expired = now - handshakeStart > g_settings.connectTimeoutMs * 1000;
  if (!receive.data) AllocReceiveBuffer(kAcceptedBufferSize);
  switch (handshakeStep) {
    case 0:
      handshakeStart = now;
      RunnerConsole.Output("handshake start %lld\n", static_cast<long long>(now));
      handshakeStep = 1;
      return 1;
    case 1: {
      const int64_t pending = BytesPending();
      RunnerConsole.Output("handshake wait1 peek %d\n", int(pending));
      if (expired && pending < kGreetingSize) {
        RunnerConsole.Output("handshake wait1 time_expired %lld %lld\n", static_cast<long long>(handshakeStart),
                             static_cast<long long>(now));
        CloseHandle();
        return 0;
      }
      if (pending < kGreetingSize) {
        RunnerConsole.Output("handshake wait1 %d < %d\n", int(pending), kGreetingSize);
        return 1;
      }
      // A server says nothing after its greeting until it has the answer.
      if (pending != kGreetingSize) {
        CloseHandle();
        return 0;
      }
      const int64_t read = ReadAvailable(kGreetingSize, 0);
      RunnerConsole.Output("handshake wait1 read %d\n", int(read));
      if (read < kGreetingSize || !GreetingMatches(receive.data, read)) {
        CloseHandle();
        return 0;
      }
      uint8_t answer[kAnswerSize] = {};
      PutWord(answer, 0, kAnswerMarker1);
      PutWord(answer, 1, kAnswerMarker2);
      PutWord(answer, 2, kAnswerSize);
      Send(answer, kAnswerSize);
      handshakeStart = now;
      handshakeStep = 3;
      return 1;
    }
    case 3: {
      const int64_t pending = BytesPending();
      RunnerConsole.Output("handshake wait2 peek %d\n", int(pending));
      // Fewer bytes than the confirmation once the time is up end the handshake (they would
      // otherwise hold it for ever); more than the confirmation are a first packet sent right
      // after it, which stays for the reader.
      if (pending < kConfirmSize) {
        if (!expired) return 1;
        CloseHandle();
        return 0;
      }
      const int64_t read = ReadAvailable(kConfirmSize, 0);
      if (read == kConfirmSize && WordAt(receive.data, 0) == kConfirmMarker1 &&
          WordAt(receive.data, 1) == kConfirmMarker2 && WordAt(receive.data, 2) == kConfirmSize) {
        RunnerConsole.Output("Socket Connected.\n");
        return 2;
      }
      CloseHandle();
      return 0;
    }
    default: return 1;
  }
}

void qxSocket::FailStepwise() {
  CloseHandle();
  connectPending = false;
  handshakePending = false;
  handshakeWanted = false;
  Network_PostConnectResult(id, false);
}

void qxSocket::PollConnect() {
  if (connectPending) {
    const short ready = WaitFor(handle, POLLOUT, 0);
    if (ready != 0) {
      if (PendingError(handle) != 0 || (ready & (POLLERR | POLLHUP))) {
        // Refused: the game hears it now rather than after the connect time-out.
        connectPending = false;
        connectStart = 0;
        FailStepwise();
        return;
      }
      connectPending = false;
      connectStart = 0;
      if (handshakeWanted) {
        handshakeWanted = false;
        handshakeStep = 0;
        handshakePending = true;
      } else {
        Network_PostConnectResult(id, true);
        return;
      }
    } else if (Network_NowMicros() - connectStart > g_settings.connectTimeoutMs * 1000) {
      FailStepwise();
      return;
    } else {
      return;
    }
  }
  if (handshakePending && !destroyed) {
    const int result = HandshakeStep();
    if (result == 0) {
      FailStepwise();
    } else if (result == 2) {
      handshakePending = false;
      Network_PostConnectResult(id, true);
    }
  }
}

// Sending --------------------------------------------------------------------------------------

int64_t qxSocket::SendPacket(const void* data, int64_t size) {
  if (size < 0 || size > kMaxPacketSize * 128) return -1;
  if (g_settings.hexDump) {
    RunnerConsole.Output("WRI : ");
    qxSocket_HexDump(static_cast<const uint8_t*>(data), size);
  }
  sendBuffer.Reserve(size + kPacketHeaderSize);
  if (sendBuffer.capacity < size + int64_t(kPacketHeaderSize)) return -1;
  PutWord(sendBuffer.data, 0, kPacketMagic);
  PutWord(sendBuffer.data, 1, kPacketHeaderSize);
  PutWord(sendBuffer.data, 2, uint32_t(size));
  if (size > 0) std::memcpy(sendBuffer.data + kPacketHeaderSize, data, size_t(size));
  return Send(sendBuffer.data, size + kPacketHeaderSize);
}

int64_t qxSocket::SendToPacket(const char* host, int port_, const void* data, int64_t size, bool withHeader) {
  if (size < 0 || size > kMaxPacketSize) return -1;
  const int64_t header = withHeader ? kPacketHeaderSize : 0;
  sendBuffer.Reserve(std::max<int64_t>(size + header, 1));
  if (sendBuffer.capacity < size + header) return -1;
  if (withHeader) {
    PutWord(sendBuffer.data, 0, kPacketMagic);
    PutWord(sendBuffer.data, 1, kPacketHeaderSize);
    PutWord(sendBuffer.data, 2, uint32_t(size));
  }
  if (size > 0) std::memcpy(sendBuffer.data + header, data, size_t(size));
  const int result = SendTo(host, port_, sendBuffer.data, size + header);
  return result < 0 ? result : size + header;
}

int qxSocket::SendTo(const char* host, int port_, const void* data, int64_t size) {
  sockaddr_in address;
  // A name that cannot be looked up is a failure (its code stays in the last error).
  if (!ResolveAddress(host, &address)) return -1;
  address.sin_port = htons(uint16_t(port_));
  const ssize_t n = sendto(handle, data, size_t(size), ioFlags | MSG_NOSIGNAL | MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&address), sizeof address);
  if (n < 0) return -2;
  if (n < size) return -3;
  return 0;
}

int qxSocket::SendBroadcast(int port_, const void* data, int64_t size) {
  if (broadcastHandle < 0) {
    broadcastHandle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (broadcastHandle < 0) return -1;
    int on = 1;
    setsockopt(broadcastHandle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (inet_pton(AF_INET, g_settings.broadcastAddress, &address.sin_addr) != 1) return -2;
  address.sin_port = htons(uint16_t(port_));
  const ssize_t n = sendto(broadcastHandle, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&address), sizeof address);
  if (n < 0) return -2;
  if (n < size) return -3;
  return 0;
}

// Reading --------------------------------------------------------------------------------------

namespace {
// The header step of the stream reader: the bytes of a header (completing one that arrived in
// pieces), then the packet's length from it.
HeaderRead ReadStreamHeader(qxSocket& s) {
  const int64_t pending = s.BytesPending();
  if (pending <= 0) return HeaderRead::None;
  const int64_t held = s.partialHeader ? s.collected : 0;
  const int64_t n = s.Recv(s.receive.data + held, std::min<int64_t>(kPacketHeaderSize - held, pending), 0);
  if (n <= 0) return HeaderRead::None;
  s.collected = held + n;
  if (s.collected < kPacketHeaderSize) {
    s.partialHeader = CouldBeginHeader(s.receive.data, s.collected);
    s.expected = s.partialHeader ? 0 : -1;
    return HeaderRead::Read;
  }
  s.partialHeader = false;
  const uint32_t w0 = WordAt(s.receive.data, 0), w1 = WordAt(s.receive.data, 1), w2 = WordAt(s.receive.data, 2);
  int64_t expected = -1;
  if (w0 == kPacketMagic && w1 == kPacketHeaderSize) expected = int64_t(w2) + kPacketHeaderSize;
  else if (w0 == kDebugPacketMagic && w1 == kDebugPacketHeaderSize) expected = w2;
  if (expected > kMaxPacketSize + kPacketHeaderSize || (expected >= 0 && expected < kPacketHeaderSize)) {
    RunnerConsole.Output("Packet of %lld bytes from %s refused: a packet holds at most %lld bytes\n",
                         static_cast<long long>(w2), s.addressText, static_cast<long long>(kMaxPacketSize));
    return HeaderRead::Refused;
  }
  s.expected = expected;
  if (expected > s.receive.capacity) s.receive.Reserve(expected);
  return HeaderRead::Read;
}
}  // namespace

void qxSocket::Deliver(qxServer* server, int64_t size) {
  expected = 0;
  collected = 0;
  if (server) server->HandlePacket(this, receive.data, size);
  else ReceivedPacket(size, receive.data);
}

bool qxSocket::ReadPackets(qxServer* server) {
  if (!receive.data) return false;
  bool progress = false;
  while (!destroyed && handle >= 0) {
    if (expected == 0) {
      const HeaderRead header = ReadStreamHeader(*this);
      if (header == HeaderRead::None) break;
      if (header == HeaderRead::Refused) {
        expected = collected = 0;
        partialHeader = false;
        if (!server) CloseHandle();
        return false;  // a server's client then leaves as any departed client does
      }
      progress = true;
      if (expected == 0) break;  // the rest of the header has not come yet
    }
    if (expected < 0 && collected >= receive.capacity) {
      if (receive.capacity >= kMaxPacketSize) break;  // an unframed chunk at its largest
      receive.Reserve(std::min<int64_t>(int64_t(receive.capacity) * 2, kMaxPacketSize));
      if (collected >= receive.capacity) break;
    }
    const int64_t room = expected > 0 ? expected - collected : receive.capacity - collected;
    const int64_t pending = BytesPending();
    if (pending > 0 && room > 0) {
      const int64_t n = Recv(receive.data + collected, std::min(room, pending), 0);
      if (n <= 0) break;
      collected += n;
      progress = true;
    } else if (!(expected > 0 && collected >= expected)) {
      break;
    }
    if (expected > 0 && collected >= expected) Deliver(server, expected);
  }
  if (!destroyed && expected < 0 && collected > 0) Deliver(server, collected);
  return progress;
}

void qxSocket::ReceiveDatagrams() {
  if (!receive.data) return;
  for (int taken = 0; taken < kDatagramsPerStep && !destroyed; ++taken) {
    // Readiness, not the pending count, says whether a datagram waits: an empty one counts 0.
    if (!(WaitFor(handle, POLLIN, 0) & POLLIN)) return;
    const int64_t pending = BytesPending();
    while (pending > receive.capacity && receive.capacity < kMaxPacketSize) receive.Reserve(receive.capacity + kDatagramGrowStep);
    const int64_t n = RecvFrom(receive.data, receive.capacity, 0);
    if (n < 0) return;
    if (n == 0) continue;
    ReceiveDatagramPayload(receive.data, n);
  }
}

void qxSocket::ReceiveDatagramPayload(const uint8_t* data, int64_t size) {
  if (!reliableUdp) return ReceivedPacket(size, data);
  const int64_t offset = RelyUDP_Receive(id, data, size, addressText, port);
  if (offset >= 0) ReceivedPacket(size - offset, data + offset);
}

void qxSocket::ReceivedPacket(int64_t size, const uint8_t* data) {
  if (!data) data = receive.data;
  if (size < 0 || !data) return;
  if (g_settings.hexDump) {
    RunnerConsole.Output("RCV : ");
    qxSocket_HexDump(data, size);
  }
  // The copy outlives what the event does to the receive buffer.
  copy.Reserve(std::max<int64_t>(size, 1));
  if (copy.capacity < size) return;
  if (size > 0) std::memcpy(copy.data, data, size_t(size));
  const uint8_t* payload = copy.data;
  int64_t length = size;
  if (size >= int64_t(kPacketHeaderSize) && WordAt(copy.data, 0) == kPacketMagic &&
      WordAt(copy.data, 1) == kPacketHeaderSize) {
    payload = copy.data + kPacketHeaderSize;
    // Never more than the bytes that are there, whatever the header says.
    length = std::min<int64_t>(WordAt(copy.data, 2), size - kPacketHeaderSize);
  }
  // An empty payload still gets a buffer (of one byte) to name; its size says 0.
  const int32_t bufferId = CreateBuffer(std::max<int64_t>(length, 1), buffer_fixed, 1);
  IBuffer* buffer = GetBufferById(bufferId);
  if (!buffer) return;
  if (length > 0) std::memcpy(buffer->GetData(), payload, size_t(length));
  Network_PostDataEvent(id, bufferId, length);
  // The event may have deleted the buffer and another may have its id now.
  if (GetBufferById(bufferId) == buffer) DeleteBufferById(bufferId);
}
