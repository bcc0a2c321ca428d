// One network endpoint over POSIX sockets: a client socket, a server's listening socket or a
// client a server accepted. It frames game packets over TCP streams, collects partial packets,
// sends and receives datagrams, performs the client side of the connection handshake and hands
// every received payload to the game as a networking event.
#pragma once

#include <cstdint>

class qxServer;

// The wire: every word little-endian.
constexpr uint32_t kPacketMagic = 0xDEADC0DE;       // game packet header {magic, 12, payload length}
constexpr uint32_t kPacketHeaderSize = 12;
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;  // debugger header {magic, 44, total length}
constexpr uint32_t kDebugPacketHeaderSize = 44;
constexpr char kGreeting[] = "Rivetwork-Connect";  // sent with its zero byte
constexpr int32_t kGreetingSize = sizeof kGreeting;  // 18
constexpr char kRefusal[] = "RW:BYE";              // sent without its zero byte
constexpr int32_t kRefusalSize = sizeof kRefusal - 1;
// The handshake's marker words, fixed for every build of client and server.
constexpr uint32_t kAnswerMarker1 = 0xCAFEBABE;
constexpr uint32_t kAnswerMarker2 = 0xDEAFBEAD;
constexpr uint32_t kAnswerSize = 16;
constexpr uint32_t kConfirmMarker1 = 0xF00DBEEF;
constexpr uint32_t kConfirmMarker2 = 0xDEADB00B;
constexpr uint32_t kConfirmSize = 12;
// A peer's announced packet length above this closes the connection: nothing is allocated from
// a peer's number beyond it. Unframed data is delivered in chunks of at most this.
constexpr int64_t kMaxPacketSize = int64_t(16) << 20;

// A growable byte block of a socket (its capacity only grows).
struct SocketBuffer {
  uint8_t* data = nullptr;
  int32_t capacity = 0;
  void Reserve(int64_t bytes);  // grows to at least bytes
  void Free();
};

class qxSocket {
 public:
  explicit qxSocket(int32_t type);
  // An accepted handle with a 4 KB receive buffer.
  qxSocket(int handle, int32_t type, bool withBuffer);
  ~qxSocket();
  qxSocket(const qxSocket&) = delete;
  qxSocket& operator=(const qxSocket&) = delete;

  void AllocReceiveBuffer(int32_t capacity);
  void FreeBuffers();
  bool OpenHandle();
  int CreateSocket();
  // On every address, or with loopbackOnly on 127.0.0.1 alone.
  int Bind(int port, bool loopbackOnly = false);
  int Listen(int backlog);
  int Accept();
  // Reads what is there (never waits); bytes read, 0 at the end of the stream, -1 on failure.
  int64_t Recv(uint8_t* into, int64_t size, int flags);
  // Every byte, waiting in poll up to the send time-out where the kernel's buffer is full;
  // bytes sent, -1 when none went out.
  int64_t Send(const void* data, int64_t size);
  int64_t RecvFrom(uint8_t* into, int64_t size, int flags);
  int64_t BytesPending();
  void CloseHandle();
  void Close();
  int SetTimeouts(int64_t receiveMs, int64_t sendMs);

  int Connect(const char* host, int port);
  int ConnectWithHandshake(const char* host, int port);
  int HandshakeStep();
  void PollConnect();

  int64_t SendPacket(const void* data, int64_t size);
  int64_t SendToPacket(const char* host, int port, const void* data, int64_t size, bool withHeader);
  int SendTo(const char* host, int port, const void* data, int64_t size);
  int SendBroadcast(int port, const void* data, int64_t size);

  bool ReadPackets(qxServer* server);
  void ReceiveDatagrams();
  // One datagram from addressText and port: through the reliable layer when it is on, then
  // delivered.
  void ReceiveDatagramPayload(const uint8_t* data, int64_t size);
  // Posts the data event for the bytes (null: the receive buffer); the event's buffer lives only
  // while the event runs.
  void ReceivedPacket(int64_t size, const uint8_t* data);

  // Fields ------------------------------------------------------------------------------------
  int handle = -1;
  int broadcastHandle = -1;
  int32_t type = 0;  // 0 TCP, 1 UDP, 2 Bluetooth (no transport)
  int32_t ioFlags = 0;
  int32_t state = 0;  // server side: 0 new, 1 greeted, 2 connected, 3 gone
  bool debugger = false;
  bool connectPending = false;
  bool handshakeWanted = false;
  bool handshakePending = false;
  bool reliableUdp = false;
  bool destroyed = false;  // its slot let it go while an event ran; freed once the events are over
  int32_t handshakeStep = 0;
  int64_t handshakeStart = 0;
  int64_t connectStart = 0;
  SocketBuffer debugBuffer;
  SocketBuffer receive;
  SocketBuffer sendBuffer;
  SocketBuffer copy;
  int32_t id = -1;
  char addressText[16] = {};
  int32_t port = 0;
  int64_t receiveTimeout = 120;
  int64_t sendTimeout = 120;
  // Stream reader: 0 nothing, -1 unframed, else the packet's whole length; partialHeader: the
  // collected bytes are the start of a header still being completed.
  int64_t expected = 0;
  int64_t collected = 0;
  bool partialHeader = false;

 private:
  int64_t ReadAvailable(int64_t want, int64_t at);
  int64_t WaitRead(int64_t ms, int64_t want);
  void Deliver(qxServer* server, int64_t size);
  void FailStepwise();
};

// Module state and services -------------------------------------------------------------------
void qxSocket_Startup();
// Prints the text of the last socket error (mapped to its Winsock-style code) when it has one.
void qxSocket_ErrorText();
// The code of an errno value in the table ErrorText prints (10004 ...), 0 for none.
int32_t qxSocket_ErrorCode(int error);
const char* qxSocket_ErrorTextOf(int32_t code);
void qxSocket_HexDump(const uint8_t* data, int64_t size);
// "%d.%d.%d.%d" of the host, or false; "localhost" is 127.0.0.1.
bool qxSocket_ResolveText(const char* host, char out[16]);

struct NetworkSettings {
  int64_t connectTimeoutMs = 50000;
  bool nonBlockingConnect = false;
  int32_t lastError = 0;
  bool hexDump = false;  // "-networkdebug"
  bool started = false;
  // Where broadcasts go; tests keep it on the loopback address.
  char broadcastAddress[16] = "255.255.255.255";
  int64_t (*clock)() = nullptr;  // microseconds; null: the steady clock
};
NetworkSettings& Network_Settings();
int64_t Network_NowMicros();
