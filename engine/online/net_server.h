// A TCP or UDP server: its listening socket, the clients it accepted up to its limit, the
// server side of the connection handshake, departures, and the routing of every received packet
// to the game or, for debugger sockets, to the debugger link.
#pragma once

#include <array>
#include <cstdint>

#include "engine/online/net_socket.h"

// The sockets a server watches: pointer entries in a fixed order (null = free).
struct ClientSet {
  static constexpr int kCapacity = 1024;
  std::array<qxSocket*, kCapacity> sockets{};
  int Add(qxSocket* socket);      // 0, or -1 when every entry is taken
  bool Remove(qxSocket* socket);  // whether it was there
  bool Contains(const qxSocket* socket) const;
  void Clear() { sockets.fill(nullptr); }
};

// What the debugger link (a higher area) installs to receive its sockets' traffic.
struct DebugLinkHooks {
  // A debugger packet; the socket's debugger buffer is rewound for the reply.
  void (*packet)(qxSocket* socket, SocketBuffer* buffer, const uint8_t* data, int64_t size) = nullptr;
  void (*connected)(qxSocket* socket) = nullptr;     // its handshake completed
  void (*disconnected)(qxSocket* socket) = nullptr;  // it left
};
void qxServer_SetDebugLink(const DebugLinkHooks& hooks);

class qxServer {
 public:
  explicit qxServer(bool raw);
  ~qxServer();
  qxServer(const qxServer&) = delete;
  qxServer& operator=(const qxServer&) = delete;

  int Start(int32_t type, int port, int32_t maxClients, bool debugger);
  void SetId(int32_t id_);
  void Process();
  void HandlePacket(qxSocket* socket, const uint8_t* data, int64_t size);
  // Takes a client out of the set and the count; whether it was there.
  bool RemoveClient(qxSocket* socket);

  qxSocket* listening = nullptr;
  ClientSet clients;
  SocketBuffer datagrams;
  int32_t debugBufferSize = 0x20000;
  int32_t id = -1;
  bool raw = false;
  int32_t type = 0;
  int32_t maxClients = 1014;
  int32_t clientCount = 0;
  bool destroyed = false;  // its slot let it go while an event ran

 private:
  void Poll();
  void PollDatagrams();
  void AcceptClient();
  void Refuse(qxSocket* client);
  void Departed(qxSocket* client);
};
