// The socket server: start, accept with the client limit, the server side of the handshake,
// departures and packet routing; polled with poll, so handles past 1023 work.
#include "engine/online/net_server.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/core/console.h"
#include "engine/online/network_builtins.h"

namespace {

// Copied in whole by qxServer_SetDebugLink; a pointer may be null, so each is tested before its
// call.
DebugLinkHooks g_debugLink;

constexpr int32_t kDatagramScratch = 65536;
constexpr int32_t kDatagramGrowStep = 32768;
// Caps one PollDatagrams call, so a steady stream of datagrams cannot hold up the caller; what is
// left waits for the next call.
constexpr int kDatagramsPerStep = 1024;

// Copied with memcpy because packet bytes need not be aligned; the word is read in host byte
// order. The caller checks the size first: index 2 reads bytes 8 to 11, hence the tests for at
// least 12.
uint32_t WordAt(const uint8_t* p, int index) {
  uint32_t w;
  std::memcpy(&w, p + 4 * index, 4);
  return w;
}

}  // namespace

void qxServer_SetDebugLink(const DebugLinkHooks& hooks) { g_debugLink = hooks; }

// ClientSet ------------------------------------------------------------------------------------

int ClientSet::Add(qxSocket* socket) {
  // Adding a socket twice counts as success and takes no second entry.
  if (Contains(socket)) return 0;
  for (qxSocket*& entry : sockets)
    if (!entry) {
      entry = socket;
      return 0;
    }
  return -1;
}

bool ClientSet::Remove(qxSocket* socket) {
  // Free entries are null, so without the socket test a null argument would match one and be
  // reported as removed.
  for (qxSocket*& entry : sockets)
    if (entry == socket && socket) {
      entry = nullptr;
      return true;
    }
  return false;
}

bool ClientSet::Contains(const qxSocket* socket) const {
  return socket && std::find(sockets.begin(), sockets.end(), socket) != sockets.end();
}

// qxServer -------------------------------------------------------------------------------------

qxServer::qxServer(bool raw_) : raw(raw_) {
  if (!Network_Settings().started) qxSocket_Startup();
  datagrams.Reserve(kDatagramScratch);
}

qxServer::~qxServer() {
  delete listening;
  datagrams.Free();
}

// Returns 0 when the server is up. A type other than 0 (TCP) or 1 (UDP) fails before a socket is
// made; each later failure deletes the socket and leaves listening null, which makes Process do
// nothing.
int qxServer::Start(int32_t type_, int port, int32_t maxClients_, bool debugger) {
  maxClients = maxClients_;
  type = type_;
  if (type != 0 && type != 1) return -1;
  listening = new qxSocket(type);
  listening->debugger = debugger;
  listening->CreateSocket();
  if (listening->handle < 0) {
    RunnerConsole.Output("Error: Can't open main server socket\n");
    delete listening;
    listening = nullptr;
    return -1;
  }
  // A debugger's server answers this machine only: its protocol has no authentication.
  int result = listening->Bind(port, debugger);
  if (result != 0) {
    RunnerConsole.Output("cannot bind port \n");
    delete listening;
    listening = nullptr;
    return result;
  }
  if (type == 0) {
    result = listening->Listen(5);
    if (result != 0) {
      RunnerConsole.Output("cannot listen on selected port\n");
      delete listening;
      listening = nullptr;
      return result;
    }
  } else {
    // A UDP server has no accepted clients, so its own socket gets the debug buffer; under TCP
    // each debugger client gets one in AcceptClient.
    listening->debugBuffer.Reserve(debugBufferSize);
  }
  listening->port = port;
  clients.Clear();
  // The listening socket sits in the set so that Poll watches it too, but clientCount leaves it
  // out.
  clients.Add(listening);
  return 0;
}

void qxServer::SetId(int32_t id_) {
  id = id_;
  if (listening) listening->id = id_;
}

void qxServer::Process() {
  if (!listening || destroyed) return;
  if (type == 0) Poll();
  else PollDatagrams();
}

void qxServer::Poll() {
  // The watched sockets as they stand now: the events run below may change the set.
  std::vector<qxSocket*> watched;
  // Kept parallel to watched: fds[i] holds the poll result of watched[i].
  std::vector<pollfd> fds;
  for (qxSocket* s : clients.sockets)
    if (s && s->handle >= 0) {
      watched.push_back(s);
      fds.push_back(pollfd{s->handle, POLLIN, 0});
    }
  if (fds.empty()) return;
  // A zero timeout: the call reports what is ready now and never waits.
  const int ready = poll(fds.data(), fds.size(), 0);
  if (ready == 0) return;
  if (ready < 0) {
    qxSocket_ErrorText();
    return;
  }
  for (size_t i = 0; i < watched.size() && !destroyed; ++i) {
    // poll reports POLLHUP and POLLERR unasked; they lead to a read as well, since a failed read
    // is what brings about Departed.
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    qxSocket* s = watched[i];
    if (s == listening) {
      // Takes one connection a pass; further ones stay in the backlog and make the next poll
      // report the socket again.
      AcceptClient();
      continue;
    }
    // An event run for an earlier socket in this pass may have taken this one out of the set.
    if (s->destroyed || !clients.Contains(s)) continue;
    // Checked again after the read: a client taken out during it has already been let go, and
    // Departed would release it a second time.
    if (!s->ReadPackets(this) && !s->destroyed && clients.Contains(s)) Departed(s);
  }
}

// Only for a client that has no slot and is not yet in the set or the count, which is why it can
// be deleted directly.
void qxServer::Refuse(qxSocket* client) {
  RunnerConsole.Output("Client Refused: %s\n", client->addressText);
  if (client->Send(kRefusal, kRefusalSize) != kRefusalSize) RunnerConsole.Output("send error\n");
  client->Close();
  delete client;
}

void qxServer::AcceptClient() {
  const int handle = listening->Accept();
  if (handle < 0) {
    qxSocket_ErrorText();
    return;
  }
  auto* client = new qxSocket(handle, type, true);
  std::memcpy(client->addressText, listening->addressText, sizeof client->addressText);
  // With maxClients 2, a third connection finds clientCount at 2 and is refused.
  if (clientCount >= maxClients) return Refuse(client);
  if (listening->debugger && std::strcmp(client->addressText, "127.0.0.1") != 0) return Refuse(client);
  // Stays -1 for a debugger's client, which takes no slot in the network table.
  int32_t slot = -1;
  if (listening->debugger) {
    client->debugger = true;
  } else {
    slot = Network_AllocSocketSlot();
    if (slot < 0) return Refuse(client);
    NetworkSlot* entry = Network_Slot(slot);
    entry->socket = client;
    entry->accepted = true;
    client->id = slot;
  }
  // Counted and added before the greeting, because RemoveClient undoes both if the send fails.
  ++clientCount;
  clients.Add(client);
  RunnerConsole.Output("Client(%d) Connected: %s\n", slot, client->addressText);
  client->port = listening->port;
  if (client->debugger) client->debugBuffer.Reserve(debugBufferSize);
  if (!raw) {
    // State 1 waits for the handshake answer, 2 is connected, 3 has departed. The connect event is
    // held back until HandlePacket sees the answer.
    client->state = 1;
    if (client->Send(kGreeting, kGreetingSize) != kGreetingSize) {
      // A client that cannot be greeted is let go at once, with its slot and its count.
      RunnerConsole.Output("send error\n");
      RemoveClient(client);
      if (slot >= 0) Network_FreeSocketSlot(client);
      else Network_Retire(client);
    }
    return;
  }
  client->state = 2;
  Network_PostConnectEvent(id, client->id, client->port, client->addressText, true);
}

bool qxServer::RemoveClient(qxSocket* socket) {
  // The listening socket is in the set but was never counted, so it is turned away here; the count
  // drops only for a socket really found, which makes a repeated call harmless.
  if (socket == listening || !clients.Remove(socket)) return false;
  --clientCount;
  return true;
}

void qxServer::Departed(qxSocket* client) {
  RunnerConsole.Output("Client(%d) Disconnected: %s\n", client->id, client->addressText);
  // Address and port are copied first, as the event below is posted after the client's slot has
  // been freed.
  char address[16];
  std::memcpy(address, client->addressText, sizeof address);
  const int32_t port = client->port;
  if (client->debugger && g_debugLink.disconnected) g_debugLink.disconnected(client);
  RemoveClient(client);
  client->CloseHandle();
  // Read before the state is overwritten: a client that leaves in mid-handshake had no connect
  // event, so it gets no disconnect event either.
  const bool wasConnected = client->state == 2;
  client->state = 3;
  if (client->debugger) {
    Network_Retire(client);
    return;
  }
  const int32_t slot = Network_FreeSocketSlot(client);
  if (wasConnected) Network_PostConnectEvent(id, slot, port, address, false);
}

void qxServer::PollDatagrams() {
  qxSocket* s = listening;
  for (int taken = 0; taken < kDatagramsPerStep && !destroyed && !s->destroyed; ++taken) {
    pollfd p{s->handle, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
    const int64_t pending = s->BytesPending();
    // Grows in steps until the pending bytes fit or kMaxPacketSize is reached: 70000 pending
    // against 65536 asks for 98304.
    while (pending > datagrams.capacity && datagrams.capacity < kMaxPacketSize)
      datagrams.Reserve(int64_t(datagrams.capacity) + kDatagramGrowStep);
    const int64_t n = s->RecvFrom(datagrams.data, datagrams.capacity, 0);
    if (n < 0) return;
    if (n == 0) continue;  // an empty datagram carries nothing
    HandlePacket(s, datagrams.data, n);
  }
}

void qxServer::HandlePacket(qxSocket* socket, const uint8_t* data, int64_t size) {
  if (type == 0 && socket->state == 1) {
    // The size test comes first so that WordAt stays within the packet; bytes after the third word
    // are ignored.
    if (size >= 12 && WordAt(data, 0) == kAnswerMarker1 && WordAt(data, 1) == kAnswerMarker2 &&
        WordAt(data, 2) == kAnswerSize) {
      uint8_t confirmation[kConfirmSize];
      const uint32_t words[3] = {kConfirmMarker1, kConfirmMarker2, kConfirmSize};
      std::memcpy(confirmation, words, sizeof confirmation);
      socket->Send(confirmation, kConfirmSize);
      socket->state = 2;
      if (!socket->debugger) Network_PostConnectEvent(id, socket->id, socket->port, socket->addressText, true);
      else if (g_debugLink.connected) g_debugLink.connected(socket);
      return;
    }
    RunnerConsole.Output("ERROR: login failed\n");
    // Ends without a disconnect event, since the game was never told of this client.
    RemoveClient(socket);
    if (socket->debugger) Network_Retire(socket);
    else Network_FreeSocketSlot(socket);
    return;
  }
  // Drops TCP data for a client that is not connected; a UDP server's socket has no handshake, so
  // its state is not looked at.
  if (type == 0 && socket->state != 2) return;
  if (socket->debugger && size >= 12 && WordAt(data, 0) == kDebugPacketMagic &&
      WordAt(data, 1) == kDebugPacketHeaderSize) {
    // With no hook installed the packet is dropped, not passed on to the game.
    if (g_debugLink.packet) g_debugLink.packet(socket, &socket->debugBuffer, data, size);
    return;
  }
  if (type == 1 && socket->reliableUdp) {
    // The game switched reliable UDP on for the server's own socket.
    return socket->ReceiveDatagramPayload(data, size);
  }
  socket->ReceivedPacket(size, data);
}
