// The game's networking: the table of 1024 socket slots whose index is the id the game holds,
// the sixteen network built-ins, the per-step processing of every socket and server, and the
// networking events (asynchronous sub-number 68), which run at once.
#pragma once

#include <cstdint>

class qxSocket;
class qxServer;

constexpr int32_t kNetworkSlots = 1024;
constexpr int32_t kAsyncNetworkingEvent = 68;

struct NetworkSlot {
  bool used = false;
  bool accepted = false;  // a client a server accepted; the server reads it
  qxSocket* socket = nullptr;
  qxServer* server = nullptr;
};
NetworkSlot* Network_Slot(int64_t id);  // null outside 0 .. 1023

void RegisterNetworkFunctions();
int32_t Network_AllocSocketSlot();
// Clears the slot holding the socket and lets the socket go; its index, -1 when none holds it.
int32_t Network_FreeSocketSlot(qxSocket* socket);
void Network_DestroySlot(int64_t id);
void Network_Process();
void Network_PollSockets();
void Network_Shutdown();

// Lets a socket or server go: deleted now, or, while network code or a networking event is on
// the stack, marked destroyed and deleted once that work is over.
void Network_Retire(qxSocket* socket);
void Network_Retire(qxServer* server);

void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, const char* address, bool connected);
void Network_PostConnectResult(int32_t socketId, bool succeeded);
void Network_PostDataEvent(int32_t socketId, int32_t bufferId, int64_t size);

// A datagram as it is, from the slot's socket (or its server's listening socket): bytes sent or
// a negative result; an unused slot sends nothing.
int64_t Network_SendUdpRaw(int32_t slot, const char* host, int port, const uint8_t* data, int64_t size);
