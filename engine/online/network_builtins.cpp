// The socket table, the network built-ins, the per-step processing and the networking events.
#include "engine/online/network_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/world_services.h"
#include "engine/data/buffer.h"
#include "engine/data/ds_map.h"
#include "engine/online/net_server.h"
#include "engine/online/net_socket.h"
#include "engine/online/rely_udp.h"
#include "engine/online/request_list.h"

namespace {

// Keeps the table of socket slots and turns the game's calls on slot ids into work on the sockets
// and servers those slots own. A built-in first writes the result that an early return leaves
// standing, then checks its arguments, finds the slot and does the work. Network_Process walks the
// slots to drive connects, servers and reads, and the Network_Post functions fill one shared map
// and run the game's event at once. As such an event may destroy the very socket being worked on,
// deletions wait in the retired lists until the busy count is back at zero.
constexpr int32_t kMaxServerClients = 1014;
constexpr int32_t kCreatedBufferSize = 65536;
// The longest connect time-out network_set_config takes: an hour.
constexpr double kMaxConnectTimeoutMs = 3600000;

// Module state.
struct NetworkState {
  // A slot owns what it points to: clearing one without handing its pointer to Network_Retire
  // leaks the object.
  NetworkSlot slots[kNetworkSlots];
  // One map serves all networking events; its entries hold only until the next one is posted. -1
  // until the first event.
  int32_t eventMap = -1;
  // A count, not a flag: an event run from Network_Process raises it from 1 to 2, and only the
  // return to 0 frees what was retired.
  int32_t busy = 0;  // network work or a networking event on the stack
  std::vector<qxSocket*> retiredSockets;
  std::vector<qxServer*> retiredServers;
};
NetworkState g_net;

// Runs only with busy at 0; at any other time a caller further up the stack may still hold one of
// these pointers.
void FlushRetired() {
  // Deleting may not run events, but take the lists first all the same.
  std::vector<qxSocket*> sockets;
  std::vector<qxServer*> servers;
  sockets.swap(g_net.retiredSockets);
  servers.swap(g_net.retiredServers);
  for (qxSocket* s : sockets) delete s;
  for (qxServer* s : servers) delete s;
}

// Holds deletions back while network code that may hold a socket runs.
struct NetworkBusy {
  NetworkBusy() { ++g_net.busy; }
  ~NetworkBusy() {
    if (--g_net.busy == 0) FlushRetired();
  }
  // A copy would lower the count without having raised it, and so free sockets still in use.
  NetworkBusy(const NetworkBusy&) = delete;
  NetworkBusy& operator=(const NetworkBusy&) = delete;
};

// Arguments --------------------------------------------------------------------------------------

void Report(const char* message) { ReportError(message, false); }

// 'n' a number, 's' a text.
bool CheckArguments(int argc, const Value* args, const char* signature) {
  // The signature's length is the expected count: "nsn" asks for three arguments, the second a
  // text.
  if (argc != int(std::strlen(signature))) {
    Report("Illegal argument count");
    return false;
  }
  for (int i = 0; i < argc; ++i) {
    const ValueKind want = signature[i] == 's' ? ValueKind::String : ValueKind::Real;
    if (!args[i].Is(want)) {
      Report("Illegal argument type");
      return false;
    }
  }
  return true;
}

// A number as a 64-bit whole number, truncated; NaN gives INT64_MIN, so that it is refused.
int64_t Whole(const Value& v) {
  // NaN compares false with both limits below and would reach the cast, which is undefined for it.
  if (std::isnan(v.real)) return INT64_MIN;
  // The limits lie just inside the 64-bit range (about 9.223e18), so the final cast has a value it
  // can represent.
  if (v.real >= 9.2e18) return INT64_MAX;
  if (v.real <= -9.2e18) return INT64_MIN;
  return int64_t(v.real);
}

// Never null, so that callers can build a std::string from it.
const char* Text(const Value& v) {
  const char* t = Value_GetStringText(&v);
  return t ? t : "";
}

// A port the game names: 0 .. 65535, else a console line and false.
bool PortOf(const Value& v, const char* builtin, int* port) {
  // Truncation comes first: 80.9 is port 80 and -0.5 is port 0, while 65536 is refused and *port
  // stays untouched.
  const int64_t p = Whole(v);
  if (p < 0 || p > 65535) {
    RunnerConsole.Output("%s: port %lld refused, a port is 0 to 65535\n", builtin, static_cast<long long>(p));
    return false;
  }
  *port = int(p);
  return true;
}

// The socket that sends for a slot: its own, or its server's listening socket.
qxSocket* SendingSocket(int64_t id) {
  // A server's id works here too, which lets the send built-ins take either kind. A bad id gives
  // null without a report, unlike ClientSocket.
  NetworkSlot* slot = Network_Slot(id);
  if (!slot || !slot->used) return nullptr;
  if (slot->socket) return slot->socket;
  return slot->server ? slot->server->listening : nullptr;
}

// The first size bytes of a live buffer (size above the buffer's: all of it); false when the
// buffer is missing or the size negative.
bool BufferBytes(const Value& id, const Value& size, const uint8_t** bytes, int64_t* length) {
  // Clamped before narrowing: 4294967296 would otherwise wrap to 0 and could name a live buffer.
  IBuffer* buffer = GetBufferById(int32_t(std::clamp<int64_t>(Whole(id), INT32_MIN, INT32_MAX)));
  if (!buffer) return false;
  // Asking for 100 bytes of a 40-byte buffer gives 40. The bytes are the buffer's own, not a copy,
  // so they are good only while the buffer lives and keeps its storage.
  const int64_t n = Whole(size);
  if (n < 0) return false;
  *bytes = buffer->GetData();
  *length = std::min<int64_t>(n, buffer->size);
  return true;
}

// A client socket of the table: used, not a server.
qxSocket* ClientSocket(const Value& v) {
  NetworkSlot* slot = Network_Slot(Whole(v));
  if (!slot || !slot->used || !slot->socket) {
    Report("Illegal socket index");
    return nullptr;
  }
  return slot->socket;
}

void StartIfNeeded() {
  // Socket start-up is put off until a built-in needs it; whatever creates, connects or resolves
  // calls this first.
  if (!Network_Settings().started) qxSocket_Startup();
}

// Events -----------------------------------------------------------------------------------------

// Where an event's "ip" and "port" come from: the slot's socket, or its server's listener.
const qxSocket* AddressSocket(int32_t id) {
  // Does not ask for used, unlike SendingSocket: a slot that Network_DestroySlot is taking down
  // has used false but its pointers still set, and still gives its address.
  NetworkSlot* slot = Network_Slot(id);
  if (!slot) return nullptr;
  if (slot->socket) return slot->socket;
  return slot->server ? slot->server->listening : nullptr;
}

int32_t ResetEventMap() {
  // The map is looked up again each time because its id may no longer name a live map; a new one
  // is then created.
  if (g_net.eventMap >= 0 && GetDsMap(g_net.eventMap)) DsMapClear(g_net.eventMap);
  else g_net.eventMap = DsMapCreate();
  return g_net.eventMap;
}

void PerformNetworkEvent(int32_t map) {
  // The game's handler may destroy the socket whose method posted this event; the guard keeps that
  // object alive until the stack has unwound.
  NetworkBusy busy;
  // The event can run inside another asynchronous event, which must find its own async_load map
  // again afterwards.
  const int32_t previous = AsyncLoad_Set(map);
  WorldService().Async_PerformNow(kAsyncNetworkingEvent);
  AsyncLoad_Set(previous);
}

void AddAddress(int32_t map, int32_t id) {
  // Both keys are added even without a socket, as "" and 0, so a handler finds them in either
  // case.
  const qxSocket* s = AddressSocket(id);
  DsMapAddString(map, "ip", s ? s->addressText : "");
  DsMapAddReal(map, "port", s ? s->port : 0);
}

// Built-ins ---------------------------------------------------------------------------------------

int32_t CreateSocketSlot(int64_t type) {
  if (type == 2) Report("Error: Bluetooth not yet implemented");
  if (type < 0 || type > 2) {
    RunnerConsole.Output("network_create_socket: socket type %lld refused, the types are 0 to 2\n",
                         static_cast<long long>(type));
    return -1;
  }
  StartIfNeeded();
  // The slot is taken before the socket is built, so a full table leaves nothing to undo.
  const int32_t id = Network_AllocSocketSlot();
  if (id < 0) {
    Report("Cannot allocate any more sockets");
    return -1;
  }
  auto* socket = new qxSocket(int32_t(type));
  socket->id = id;
  // Network_Process reads only sockets whose receive buffer has data storage.
  socket->AllocReceiveBuffer(kCreatedBufferSize);
  g_net.slots[id].socket = socket;
  return id;
}

void network_create_socket(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(-1);
  if (!CheckArguments(argc, args, "n")) return;
  const int32_t id = CreateSocketSlot(Whole(args[0]));
  if (id < 0) return;
  qxSocket* socket = g_net.slots[id].socket;
  // Type 1, the kind read as datagrams, can send without a connect, so it is created now; the
  // other types are not.
  if (socket->type == 1) socket->CreateSocket();
  result.SetReal(id);
}

void network_create_socket_ext(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(-1);
  int port = 0;
  // The port is checked before a slot is taken, so a refused port leaves the table as it was.
  if (!CheckArguments(argc, args, "nn") || !PortOf(args[1], "network_create_socket_ext", &port)) return;
  const int32_t id = CreateSocketSlot(Whole(args[0]));
  if (id < 0) return;
  qxSocket* socket = g_net.slots[id].socket;
  if (socket->CreateSocket() != 0 || socket->Bind(port) != 0) {
    // Frees the socket together with its slot, so a failed bind does not use up an id; the result
    // stays -1.
    Network_DestroySlot(id);
    return;
  }
  result.SetReal(id);
}

void CreateServer(Value& result, int argc, Value* args, bool raw) {
  result.SetReal(-1);
  int port = 0;
  if (!CheckArguments(argc, args, "nnn")) return;
  const int64_t type = Whole(args[0]);
  const int64_t maxClients = Whole(args[2]);
  // With the lower limit below this leaves 1 to 1014, so narrowing the count to int32_t for Start
  // loses nothing.
  if (maxClients > kMaxServerClients) {
    char text[128];
    std::snprintf(text, sizeof text, "Maximum number of clients for server must be less than %d on this platform",
                  kMaxServerClients);
    return Report(text);
  }
  if (maxClients < 1) return Report("Maximum number of clients for server cannot be less than 1");
  if (type == 2) Report("Error: Bluetooth not yet implemented");
  if (!PortOf(args[1], raw ? "network_create_server_raw" : "network_create_server", &port)) return;
  StartIfNeeded();
  const int32_t id = Network_AllocSocketSlot();
  if (id < 0) return Report("Cannot allocate anymore sockets");
  auto* server = new qxServer(raw);
  // The type is tested before it is narrowed, so Start sees only 0 or 1.
  if (type < 0 || type > 1 || server->Start(int32_t(type), port, int32_t(maxClients), false) != 0) {
    delete server;
    // The server was never put in the slot, so it is deleted directly and the slot only has to be
    // blanked to be free again.
    g_net.slots[id] = NetworkSlot{};
    return;
  }
  server->SetId(id);
  // Set only after Start returned 0, so a server in the table is one that has started.
  g_net.slots[id].server = server;
  result.SetReal(id);
}

void network_create_server(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  CreateServer(result, argc, args, false);
}
void network_create_server_raw(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  CreateServer(result, argc, args, true);
}

void Connect(Value& result, int argc, Value* args, bool handshake) {
  // A connect that cannot even start is a failure, not the 0 of success.
  result.SetReal(-1);
  int port = 0;
  if (!CheckArguments(argc, args, "nsn")) return;
  qxSocket* socket = ClientSocket(args[0]);
  if (!socket || !PortOf(args[2], handshake ? "network_connect" : "network_connect_raw", &port)) return;
  StartIfNeeded();
  // Should an event run during the connect and destroy this socket, the object must outlast the
  // call that is using it.
  NetworkBusy busy;
  // A copy, so the name stays valid whatever becomes of the argument during the connect.
  const std::string host = Text(args[1]);
  result.SetReal(handshake ? socket->ConnectWithHandshake(host.c_str(), port) : socket->Connect(host.c_str(), port));
}

void network_connect(Value& result, CInstance*, CInstance*, int argc, Value* args) { Connect(result, argc, args, true); }
void network_connect_raw(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  Connect(result, argc, args, false);
}

void SendStream(Value& result, int argc, Value* args, bool framed) {
  result.SetReal(-1);
  if (!CheckArguments(argc, args, "nnn")) return;
  qxSocket* socket = SendingSocket(Whole(args[0]));
  const uint8_t* bytes = nullptr;
  int64_t size = 0;
  // A missing buffer or negative size gives -1 without a report here, whereas
  // network_send_broadcast reports it.
  if (!socket || !BufferBytes(args[1], args[2], &bytes, &size)) return;
  result.SetReal(double(framed ? socket->SendPacket(bytes, size) : socket->Send(bytes, size)));
}

void network_send_packet(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  SendStream(result, argc, args, true);
}
void network_send_raw(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  SendStream(result, argc, args, false);
}

void network_send_broadcast(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(-1);
  if (!CheckArguments(argc, args, "nnnn")) return;
  const uint8_t* bytes = nullptr;
  int64_t size = 0;
  // Checked before the socket, so a bad buffer is reported even when the socket id is bad as well.
  if (!BufferBytes(args[2], args[3], &bytes, &size)) return Report("Illegal Buffer ID");
  int port = 0;
  qxSocket* socket = SendingSocket(Whole(args[0]));
  if (!socket || !PortOf(args[1], "network_send_broadcast", &port)) return;
  StartIfNeeded();
  const int sent = socket->SendBroadcast(port, bytes, size);
  // SendBroadcast answers 0 for success, which becomes the byte count after clipping to the
  // buffer; any other answer is passed on as it is.
  result.SetReal(sent == 0 ? double(size) : sent);
}

void SendUdp(Value& result, int argc, Value* args, bool raw) {
  result.SetReal(-1);
  if (!CheckArguments(argc, args, "nsnnn")) return;
  const int64_t id = Whole(args[0]);
  qxSocket* socket = SendingSocket(id);
  const uint8_t* bytes = nullptr;
  int64_t size = 0;
  int port = 0;
  if (!socket || !BufferBytes(args[3], args[4], &bytes, &size)) return;
  if (!PortOf(args[2], raw ? "network_send_udp_raw" : "network_send_udp", &port)) return;
  const std::string host = Text(args[1]);
  // The raw form bypasses reliable delivery even on a socket that has it on. RelyUDP_Send takes
  // the slot id rather than the socket because resends look the slot up again later; the id fits
  // int32_t, since SendingSocket accepted it.
  if (!raw && socket->reliableUdp) {
    result.SetReal(double(RelyUDP_Send(int32_t(id), host.c_str(), port, bytes, size)));
    return;
  }
  result.SetReal(double(socket->SendToPacket(host.c_str(), port, bytes, size, !raw)));
}

void network_send_udp(Value& result, CInstance*, CInstance*, int argc, Value* args) { SendUdp(result, argc, args, false); }
void network_send_udp_raw(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  SendUdp(result, argc, args, true);
}

void network_resolve(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  Value_SetString(&result, "");
  if (!CheckArguments(argc, args, "s")) return;
  StartIfNeeded();
  char dotted[16];
  if (qxSocket_ResolveText(Text(args[0]), dotted)) Value_SetString(&result, dotted);
}

void network_receive_packet(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(0);
  if (!CheckArguments(argc, args, "nnn")) return;
  if (!GetBufferById(int32_t(std::clamp<int64_t>(Whole(args[1]), INT32_MIN, INT32_MAX)))) Report("Illegal Buffer ID");
}

void network_destroy(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(-1);
  if (!CheckArguments(argc, args, "n")) return;
  // An id outside the table or of an unused slot is ignored there; the result is -1 either way.
  Network_DestroySlot(Whole(args[0]));
}

void network_set_timeout(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(0);
  if (!CheckArguments(argc, args, "nnn")) return;
  qxSocket* socket = SendingSocket(Whole(args[0]));
  if (!socket) return;
  // Beyond an hour is refused by the option call as any negative time is.
  const auto ms = [](const Value& v) {
    const int64_t n = Whole(v);
    // 3600000 passes unchanged, 3600001 becomes -1.
    return n > int64_t(kMaxConnectTimeoutMs) ? int64_t(-1) : n;
  };
  result.SetReal(socket->SetTimeouts(ms(args[1]), ms(args[2])));
}

void network_set_config(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(0);
  if (!CheckArguments(argc, args, "nn")) return;
  const int64_t parameter = Whole(args[0]);
  // Kept as a double, so the tests below see the fraction: -0.5 is refused as a time-out, though
  // Whole would make it 0.
  const double value = args[1].real;
  switch (parameter) {
    case 0:
      // Written as "not in range" so that NaN, which fails both comparisons, is refused too.
      if (!(value >= 0 && value <= kMaxConnectTimeoutMs)) {
        RunnerConsole.Output("network_set_config: a connect time-out of %g ms refused, it is 0 to %g\n", value,
                             kMaxConnectTimeoutMs);
        result.SetReal(-1);
        return;
      }
      Network_Settings().connectTimeoutMs = int64_t(value);
      return;
    // Held in the shared settings, not per socket.
    case 1: Network_Settings().nonBlockingConnect = value > 0.5; return;
    case 2:
    case 3:
      // Parameter 2 turns reliable UDP on and 3 turns it off. A server's id sets it on the
      // listening socket; an unknown id changes nothing and the result stays 0.
      if (qxSocket* socket = SendingSocket(Whole(args[1]))) socket->reliableUdp = parameter == 2;
      return;
    default:
      Report("network_set_config : unknown parameter");
      result.SetReal(-1);
  }
}

struct NetworkFunction {
  const char* name;
  BuiltinHandler handler;
  // Equals the length of the signature the handler gives CheckArguments; keep the two alike when
  // adding a row.
  int32_t argumentCount;
};

}  // namespace

// The table ---------------------------------------------------------------------------------------

NetworkSlot* Network_Slot(int64_t id) { return id >= 0 && id < kNetworkSlots ? &g_net.slots[id] : nullptr; }

void RegisterNetworkFunctions() {
  // Registering again starts from an empty table, with no reliable UDP state left over.
  Network_Shutdown();
  static const NetworkFunction kFunctions[] = {
      {"network_create_socket", network_create_socket, 1},
      {"network_create_socket_ext", network_create_socket_ext, 2},
      {"network_create_server", network_create_server, 3},
      {"network_create_server_raw", network_create_server_raw, 3},
      {"network_connect", network_connect, 3},
      {"network_connect_raw", network_connect_raw, 3},
      {"network_send_packet", network_send_packet, 3},
      {"network_send_raw", network_send_raw, 3},
      {"network_send_broadcast", network_send_broadcast, 4},
      {"network_send_udp", network_send_udp, 5},
      {"network_send_udp_raw", network_send_udp_raw, 5},
      {"network_resolve", network_resolve, 1},
      {"network_receive_packet", network_receive_packet, 3},
      {"network_destroy", network_destroy, 1},
      {"network_set_timeout", network_set_timeout, 3},
      {"network_set_config", network_set_config, 2},
  };
  for (const NetworkFunction& f : kFunctions) Function_Add(f.name, f.handler, f.argumentCount, false);
}

int32_t Network_AllocSocketSlot() {
  // The lowest free index wins, so ids are reused at once: with 0, 1 and 2 in use and 1 freed, the
  // next socket gets 1.
  for (int32_t i = 0; i < kNetworkSlots; ++i)
    if (!g_net.slots[i].used) {
      g_net.slots[i] = NetworkSlot{};
      // The slot is now taken though it holds nothing; a caller that then fails must blank it.
      g_net.slots[i].used = true;
      return i;
    }
  return -1;
}

void Network_Retire(qxSocket* socket) {
  if (!socket) return;
  // The connection closes at once even when the deletion has to wait. The destroyed mark tells
  // code still on the stack, such as Network_Process, to leave the socket alone.
  socket->Close();
  socket->destroyed = true;
  if (g_net.busy > 0) g_net.retiredSockets.push_back(socket);
  else delete socket;
}

void Network_Retire(qxServer* server) {
  if (!server) return;
  server->destroyed = true;
  // Only the listening socket is closed here; accepted clients are dealt with by
  // Network_DestroySlot.
  if (server->listening) server->listening->Close();
  if (g_net.busy > 0) g_net.retiredServers.push_back(server);
  else delete server;
}

int32_t Network_FreeSocketSlot(qxSocket* socket) {
  for (int32_t i = 0; i < kNetworkSlots; ++i) {
    NetworkSlot& slot = g_net.slots[i];
    if (!slot.used || slot.socket != socket) continue;
    qxServer* server = slot.server;
    // Blanked before anything is retired, so a lookup made during the closing no longer finds
    // these pointers.
    slot = NetworkSlot{};
    RelyUDP_DropSocket(i);
    Network_Retire(socket);
    Network_Retire(server);
    return i;
  }
  return -1;
}

void Network_DestroySlot(int64_t id) {
  NetworkSlot* slot = Network_Slot(id);
  if (!slot || !slot->used) return;
  // Cleared first, so a nested call for the same id returns at the check above.
  slot->used = false;
  if (qxServer* server = slot->server) {
    // Its clients stay in their slots as plain sockets.
    for (NetworkSlot& other : g_net.slots)
      if (other.used && other.accepted && other.socket && server->clients.Remove(other.socket)) other.accepted = false;
    Network_Retire(server);
  } else if (qxSocket* socket = slot->socket) {
    // A server's client leaves that server's set and count.
    for (NetworkSlot& other : g_net.slots)
      if (other.used && other.server) other.server->RemoveClient(socket);
    socket->CloseHandle();
    socket->state = 3;
    Network_Retire(socket);
  }
  *slot = NetworkSlot{};
  // The id may be handed out again by the next allocation; a datagram still pending would then be
  // resent from a stranger's socket.
  RelyUDP_DropSocket(int32_t(id));
}

void Network_Process() {
  NetworkBusy busy;
  for (int32_t i = 0; i < kNetworkSlots; ++i) {
    NetworkSlot& slot = g_net.slots[i];
    if (!slot.used) continue;
    if (qxSocket* socket = slot.socket) {
      socket->PollConnect();
      // PollConnect may have led to an event that freed this slot or gave it to a new socket.
      // Comparing pointers is sound because the busy guard keeps the old object undeleted, so its
      // address cannot have been reused.
      if (!slot.used || slot.socket != socket || socket->destroyed) continue;
    }
    if (qxServer* server = slot.server) {
      server->Process();
    } else if (qxSocket* socket = slot.socket) {
      // Accepted clients are read by their server, and a socket still connecting or shaking hands
      // has no game packets to read yet.
      if (socket->receive.data && !slot.accepted && !socket->connectPending && !socket->handshakePending) {
        if (socket->type == 0) socket->ReadPackets(nullptr);
        else if (socket->type == 1) socket->ReceiveDatagrams();
      }
    }
  }
  // Comes after the reads, so an acknowledgement taken in during this step can still cancel a
  // resend.
  RelyUDP_Tick();
}

void Network_PollSockets() {
  NetworkBusy busy;
  // Servers only: no connects are polled, no client sockets read and no reliable UDP timers run.
  for (NetworkSlot& slot : g_net.slots)
    if (slot.used && slot.server) slot.server->Process();
}

void Network_Shutdown() {
  for (int32_t i = 0; i < kNetworkSlots; ++i) Network_DestroySlot(i);
  RelyUDP_Reset();
  // Called from inside an event, this leaves the deletion to the outermost NetworkBusy.
  if (g_net.busy == 0) FlushRetired();
}

// Events -------------------------------------------------------------------------------------------

void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, const char* address, bool connected) {
  const int32_t map = ResetEventMap();
  DsMapAddReal(map, "type", connected ? 1 : 2);
  // "id" is the server's slot and "socket" the client's. The address comes from the caller, not
  // from the slot as in the other two events.
  DsMapAddReal(map, "id", serverId);
  DsMapAddReal(map, "socket", socketId);
  DsMapAddReal(map, "port", port);
  DsMapAddString(map, "ip", address ? address : "");
  PerformNetworkEvent(map);
}

void Network_PostConnectResult(int32_t socketId, bool succeeded) {
  const int32_t map = ResetEventMap();
  DsMapAddReal(map, "type", 4);
  DsMapAddReal(map, "socket", socketId);
  // The same slot under both keys, as no server is involved.
  DsMapAddReal(map, "id", socketId);
  DsMapAddReal(map, "succeeded", succeeded ? 1 : 0);
  AddAddress(map, socketId);
  PerformNetworkEvent(map);
}

void Network_PostDataEvent(int32_t socketId, int32_t bufferId, int64_t size) {
  const int32_t map = ResetEventMap();
  DsMapAddReal(map, "type", 3);
  DsMapAddReal(map, "id", socketId);
  // The buffer is passed by id, so the handler reads it during the event.
  DsMapAddReal(map, "buffer", bufferId);
  DsMapAddReal(map, "size", double(size));
  AddAddress(map, socketId);
  PerformNetworkEvent(map);
}

int64_t Network_SendUdpRaw(int32_t slot, const char* host, int port, const uint8_t* data, int64_t size) {
  // Looked up at each send: a resend for a slot emptied meanwhile gives -1 instead of reaching a
  // deleted socket.
  qxSocket* socket = SendingSocket(slot);
  if (!socket) return -1;
  return socket->SendToPacket(host, port, data, size, false);
}
