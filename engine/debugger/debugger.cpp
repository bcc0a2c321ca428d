#include "engine/debugger/debugger.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/core/profiler.h"
#include "engine/core/seams/debugger_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/vm_core.h"
#include "engine/core/vm_debug.h"
#include "engine/core/vm_diagnostics.h"
#include "engine/data/buffer.h"
#include "engine/debugger/debugger_readouts.h"
#include "engine/debugger/debugger_structure.h"
#include "engine/debugger/debugger_wire.h"
#include "engine/online/net_server.h"
#include "engine/online/net_socket.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/room.h"
#include "engine/world/runner.h"

namespace {

constexpr int64_t kAnnounceInterval = 500000;
constexpr char kAnnouncement[] = "RWS:Ping";  // sent without its zero byte
constexpr const char* kLoopback = "127.0.0.1";

struct LinkState {
  qxServer* server = nullptr;
  bool connected = false;
  bool paused = false;
  bool announce = false;
  qxSocket* announceSocket = nullptr;
  int32_t announcePort = 0;
  int64_t lastAnnounce = 0;
  std::string output;  // reserved to kDebugOutputBufferSize on first use
  std::string error;
  int32_t picked = -1;
  double fpsSum = 0;
  int32_t fpsCount = 0;
  float fpsReal = 0;
  int64_t lastFrame = 0;
  int64_t lastReply = 0;
  bool mouseWasDown = false;
  // The keep-alive thread and the lock under which every poll of the server runs.
  std::thread keepAlive;
  std::atomic<bool> keepAliveStop{false};
  std::recursive_mutex pollLock;
  std::thread::id gameThread;
};
LinkState g_link;

int64_t NowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void PollServer() {
  std::lock_guard<std::recursive_mutex> lock(g_link.pollLock);
  if (g_link.server) g_link.server->Process();
}

uint32_t WordAt(const uint8_t* p, int i) {
  uint32_t w;
  std::memcpy(&w, p + 4 * i, 4);
  return w;
}

// The reply's header {magic, length (later), command}.
void BeginReply(DebugReply& out, uint32_t command) {
  out.at = 0;
  out.U32(kDebugPacketMagic);
  out.U32(0);
  out.U32(command);
}

void SendReply(qxSocket* socket, DebugReply& out) {
  if (out.overflow) {
    RunnerConsole.Output("Debugger reply past %lld bytes not sent\n", static_cast<long long>(kDebugMaxReply));
    g_link.lastReply = 0;
    return;
  }
  out.Patch(4, uint32_t(out.at));
  g_link.lastReply = out.at;
  if (socket) socket->Send(out.buffer->data, out.at);
}

// Command 1: frame information.
void ReadFrameInfo(DebugReply& out, DebugRequest& in) {
  const uint32_t echo = in.U32();
  const int32_t flags = in.S32();
  out.U32(g_link.paused ? 1 : 0);
  out.U32(echo);
  // No step since the last report: nothing to average.
  out.S32(g_link.fpsCount > 0 ? int32_t(g_link.fpsSum / g_link.fpsCount) : 0);
  g_link.fpsSum = 0;
  g_link.fpsCount = 0;
  out.U32(Debug_HeapInUse());
  out.U64(0);
  Debug_WriteOutputText(out);
  Buffer_Standard frames(0, buffer_grow, 1);
  Profiler.WriteFrameInfo(&frames);
  out.Bytes(frames.data, frames.UsedSize());
  if (in.bad) return;  // a request cut short changes no setting
  Profiler.SetEnabled((flags & 1) != 0);
  MainLoop().framePacing = (flags & 2) == 0;
}

void ReadCommand(int32_t command, DebugReply& out, DebugRequest& in) {
  switch (command) {
    case 1: return ReadFrameInfo(out, in);
    case 7: return Debug_ReadInstances(out, in);
    case 8: return Debug_ReadObjects(out, in);
    case 10: return Debug_ReadWatches(out, in);
    case 11: return Debug_ReadContext(out, in);
    case 12: return Debug_ReadArrays(out, in);
    case 13: return Debug_ReadDataStructures(out, in);
    case 16: return Debug_ReadBuffers(out, in);
    case 17: return Debug_EditDataStructure(out, in);
    case 18: return Debug_ReadTextures(out, in);
    default:
      RunnerConsole.Output("Debug_ReadCommand: unknown command %d\n", command);
      return;
  }
}

void HandleRequest(int32_t command, qxSocket* socket, DebugReply& out, DebugRequest& in) {
  BeginReply(out, uint32_t(command));
  in.at = 16;  // magic, 44, length, command
  if (command == 19) {
    const int32_t n = in.S32();
    out.U32(uint32_t(n));
    // Each command of the batch needs at least its own word.
    for (int32_t i = 0; i < n && in.Has(4); ++i) {
      const int32_t inner = in.S32();
      out.U32(uint32_t(inner));
      ReadCommand(inner, out, in);
    }
  } else {
    ReadCommand(command, out, in);
  }
  SendReply(socket, out);
}

void Step(uint32_t kind) {
  DebuggerStateRecord& d = DebuggerState;
  d.stepMode = int32_t(kind) < 0 ? kVMStepOver : int32_t(kind);
  const VMContext* c = VMCurrentContext;
  if (c && c->code) {
    const VMBuffer* table = VM_DebugTable(c);
    d.stepSource = VM_DebugSource(c);
    d.stepLine = table && d.stepSource
                     ? Source_FindLineDirective(DebugInfo_FindEntry(table, c->pc), d.stepSource, nullptr)
                     : -1;
    d.stepDepth = c->depth;
  } else {
    d.stepSource = nullptr;
    d.stepLine = -1;
    d.stepDepth = 0;
  }
  g_link.paused = false;
  MainLoop().debuggerHold = false;
}

void SetBreakpoints(DebugRequest& in) {
  in.at = 16;
  const uint32_t n = in.U32();
  for (uint32_t i = 0; i < n && in.Has(12); ++i) {
    const uint64_t address = in.U64();
    const uint32_t set = in.U32();
    // The interpreter takes only instruction starts of loaded code; anything else changes nothing.
    const uint8_t* at = reinterpret_cast<const uint8_t*>(uintptr_t(address));
    if (set) VM_AddBreakpoint(at);
    else VM_RemoveBreakpoint(at);
  }
}

// While paused: a press of the left button picks the first live instance of the room, in its
// list order, whose precise mask holds the mouse's room position.
void PickInstance() {
  const bool down = PlatformService().IO_MouseButtonDown(1, 0);
  const bool pressed = down && !g_link.mouseWasDown;
  g_link.mouseWasDown = down;
  if (!pressed) return;
  g_link.picked = -1;
  CRoom* room = Room_GetCurrent();
  if (!room) return;
  const float x = RenderService().GR_Window_ViewsMouseX(0), y = RenderService().GR_Window_ViewsMouseY(0);
  for (CInstance* i = room->active.first; i; i = i->next_instance) {
    if (i->deactivated || i->Marked()) continue;
    if (i->CollisionPoint(x, y, true)) {
      g_link.picked = i->id;
      return;
    }
  }
}

void ClearStepAnchor() {
  DebuggerState.stepSource = nullptr;
  DebuggerState.stepLine = -1;
}

// The link's hooks on its server's sockets.
void OnConnected(qxSocket*) {
  Debug_DestroyIPSocket();
  Debug_SetConnected(true);
}

void OnDisconnected(qxSocket*) {
  VM_ClearBreakpoints();
  Debug_ReleaseHandedOut();
  Debug_SetPaused(false);
  Debug_SetConnected(false);
}

int64_t g_replyCount = 0;

}  // namespace

// The link's side of the seam ------------------------------------------------------------------

bool DebugReply::Room(int64_t bytes) {
  if (overflow) return false;
  if (at + bytes > kDebugMaxReply) {
    overflow = true;
    return false;
  }
  if (at + bytes > buffer->capacity) {
    int64_t want = std::max<int64_t>(int64_t(buffer->capacity) * 2, at + bytes);
    buffer->Reserve(std::min<int64_t>(want, kDebugMaxReply));
  }
  return true;
}

void DebugReply::String(const char* text) {
  if (!text) text = "<null>";
  const int64_t n = int64_t(std::strlen(text));
  U32(uint32_t(n + 1));
  Bytes(text, n + 1);
}

std::string& Debug_OutputText() { return g_link.output; }
std::string& Debug_ErrorText() { return g_link.error; }

uint32_t Debug_HeapInUse() {
  int64_t used = MemoryManager::TotalBytes();
  used -= int64_t(g_link.output.capacity());
  if (g_link.server) used -= g_link.server->datagrams.capacity;
  if (used < 0) used = 0;
  return uint32_t(used);
}

int64_t Debug_LastReplySize() { return g_link.lastReply; }

void ProcessDebugPacket(qxSocket* socket, SocketBuffer* buffer, const uint8_t* packet, int64_t length) {
  ++g_replyCount;
  if (!buffer || !packet || length < 16) {
    RunnerConsole.Output("Debugger request of %lld bytes dropped: too short\n", static_cast<long long>(length));
    return;
  }
  const uint32_t total = WordAt(packet, 2);
  if (WordAt(packet, 0) != kDebugPacketMagic || WordAt(packet, 1) != kDebugPacketHeaderSize ||
      int64_t(total) != length || length > kDebugMaxRequest) {
    RunnerConsole.Output("Debugger request dropped: its length word says %u, %lld bytes came\n", total,
                         static_cast<long long>(length));
    return;
  }
  DebugRequest in{packet, length, 16, false};
  DebugReply out{buffer, 0, false};
  const int32_t command = int32_t(WordAt(packet, 3));
  switch (command) {
    case 1:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
    case 16:
    case 17:
    case 18:
    case 19:
      HandleRequest(command, socket, out, in);
      break;
    case 2:
      BeginReply(out, 2);
      Debug_WriteGameStructure(out);
      SendReply(socket, out);
      RunnerConsole.Output("Debug_SendGameStructure: packet size %d\n", int(out.at));
      break;
    case 3:
      Profiler.Suspend(true);
      g_link.paused = true;
      MainLoop().debuggerHold = true;
      ClearStepAnchor();
      break;
    case 4:
      Debug_SetPaused(false);
      break;
    case 6:
      Step(in.U32());
      break;
    case 9:
      SetBreakpoints(in);
      break;
    case 14:
      MainLoop().roomRequest = kRoomRequestRestart;
      break;
    case 15:
      BeginReply(out, 15);
      out.U32(uint32_t(g_link.picked));
      SendReply(socket, out);
      break;
    default:
      OutputConsole.Output("ProcessDebugPacket called with unknown command %d\n", command);
      break;
  }
}

bool Debug_LinkStarted() { return g_link.server != nullptr; }

bool Debug_OnGameThread() {
  return g_link.gameThread == std::thread::id() || std::this_thread::get_id() == g_link.gameThread;
}

bool Debug_StartLink(int port) {
  if (g_link.server) return true;
  if (port <= 0 || port > 65535) {
    RunnerConsole.Output("Debugger port %d refused: 1 to 65535\n", port);
    return false;
  }
  DebugLinkHooks hooks;
  hooks.packet = ProcessDebugPacket;
  hooks.connected = OnConnected;
  hooks.disconnected = OnDisconnected;
  qxServer_SetDebugLink(hooks);
  auto* server = new qxServer(false);
  if (server->Start(0, port, 1, true) != 0) {
    RunnerConsole.Output("Debugger server could not listen on port %d\n", port);
    delete server;
    return false;
  }
  g_link.server = server;
  g_link.gameThread = std::this_thread::get_id();
  // Announcements go only to this machine.
  g_link.announceSocket = new qxSocket(1);
  g_link.announceSocket->CreateSocket();
  if (g_link.announceSocket->handle < 0) {
    delete g_link.announceSocket;
    g_link.announceSocket = nullptr;
  }
  g_link.announcePort = port;
  g_link.announce = true;
  g_link.lastAnnounce = 0;
  return true;
}

void Debug_StopLink() {
  Debug_StopKeepAliveThread();
  Debug_DestroyIPSocket();
  if (g_link.server) {
    // The clients go with their server.
    for (qxSocket*& s : g_link.server->clients.sockets)
      if (s && s != g_link.server->listening) {
        s->CloseHandle();
        delete s;
        s = nullptr;
      }
    delete g_link.server;
  }
  g_link.server = nullptr;
  qxServer_SetDebugLink(DebugLinkHooks{});
  if (g_link.connected) VM_ClearBreakpoints();
  Debug_ReleaseHandedOut();
  g_link.connected = false;
  g_link.paused = false;
  g_link.output.clear();
  g_link.error.clear();
  g_link.picked = -1;
  g_link.fpsSum = 0;
  g_link.fpsCount = 0;
  DebuggerState.attached = false;
  MainLoop().debuggerHold = false;
}

void Debug_MeasureFrame() {
  const int64_t now = NowMicros();
  if (g_link.lastFrame != 0 && now > g_link.lastFrame) g_link.fpsReal = float(1e6 / double(now - g_link.lastFrame));
  g_link.lastFrame = now;
}

float Debug_FpsReal() { return g_link.fpsReal; }

void Debug_Tick() {
  if (!g_link.server) return;
  DebuggerState.lastTickMicros = NowMicros();
  VM_RestoreBreakpoints();
  PollServer();
  VM_ApplyBreakpoints();
  if (g_link.announce) Debug_PingIP();
  if (g_link.paused) {
    PickInstance();
    return;
  }
  g_link.fpsSum += g_link.fpsReal;
  ++g_link.fpsCount;
}

bool Debug_WaitWhilePaused() {
  DebuggerState.breakRequest = 0;
  g_link.paused = true;
  MainLoop().debuggerHold = true;
  for (;;) {
    PickInstance();
    DebuggerState.lastTickMicros = NowMicros();
    WorldService().ProcessMessages();
    PollServer();
    if (DebuggerState.stepMode >= 0) return true;
    if (!g_link.paused || !g_link.server) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool Debug_IsConnected() { return g_link.connected; }
bool Debug_IsPaused() { return g_link.paused; }

void Debug_SetConnected(bool on) {
  g_link.connected = on;
  DebuggerState.attached = on;
  if (on) {
    RunnerConsole.Output("Debugger connected\n");
    return;
  }
  RunnerConsole.Output("Debugger disconnected\n");
  MainLoop().framePacing = true;
  Profiler.SetEnabled(false);
}

void Debug_SetPaused(bool on) {
  Profiler.Suspend(on);
  g_link.paused = on;
  MainLoop().debuggerHold = on;
  ClearStepAnchor();
}

void Debug_AppendOutput(const char* text) {
  if (!text) return;
  std::string& out = g_link.output;
  if (out.capacity() < size_t(kDebugOutputBufferSize)) out.reserve(kDebugOutputBufferSize);
  const size_t n = std::strlen(text);
  // With its zero the text must stay below the buffer's last byte; else it is dropped.
  if (out.size() + n + 1 < size_t(kDebugOutputBufferSize - 1)) out.append(text, n);
}

void Debug_PingIP() {
  const int64_t now = NowMicros();
  if (now - g_link.lastAnnounce <= kAnnounceInterval) return;
  g_link.lastAnnounce = now;
  OutputConsole.Output("PingIP %s Port:%d\n", kLoopback, g_link.announcePort);
  if (!g_link.announceSocket) return;
  const int64_t sent =
      g_link.announceSocket->SendToPacket(kLoopback, g_link.announcePort, kAnnouncement, 8, true);
  RunnerConsole.Output("---sent= %d\n", int(sent));
}

void Debug_DestroyIPSocket() {
  if (g_link.announceSocket) {
    RunnerConsole.Output("DebuggerDestroyIPSocket %d\n", g_link.announceSocket->handle);
    g_link.announceSocket->Close();
    delete g_link.announceSocket;
    g_link.announceSocket = nullptr;
  }
  g_link.announce = false;
}

void Debug_StartKeepAliveThread() {
  Profiler.Suspend(true);
  if (g_link.keepAlive.joinable()) return;
  DebuggerState.breakRequest = 0;
  g_link.keepAliveStop = false;
  g_link.keepAlive = std::thread([] {
    PollServer();
    while (!g_link.keepAliveStop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
      PollServer();
    }
  });
}

void Debug_StopKeepAliveThread() {
  Profiler.Suspend(false);
  if (!g_link.keepAlive.joinable()) return;
  g_link.keepAliveStop = true;
  g_link.keepAlive.join();
}

// Registration ----------------------------------------------------------------------------------

namespace {

struct DebuggerServicesImpl : DebuggerServices {
  void Debug_InitRemoteInterface() override {
    const std::vector<std::string>& args = Runner_CommandLine();
    for (size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == "-debugger") Debug_StartLink(std::atoi(args[i + 1].c_str()));
  }
  bool Debug_IsConnected() override { return ::Debug_IsConnected(); }
  void Debug_AppendOutput(const char* text) override { ::Debug_AppendOutput(text); }
  bool Debug_WaitWhilePaused() override { return ::Debug_WaitWhilePaused(); }
  void Debug_Tick() override {
    // A tick from inside a run is not a frame.
    if (!VMCurrentContext) Debug_MeasureFrame();
    ::Debug_Tick();
  }
  void Debug_SetPendingError(const char* text) override {
    if (text) g_link.error = text;
    else g_link.error.clear();
  }
  void Debug_StartKeepAliveThread() override { ::Debug_StartKeepAliveThread(); }
  void Debug_StopKeepAliveThread() override { ::Debug_StopKeepAliveThread(); }
  float FpsReal() override { return Debug_FpsReal(); }
};

}  // namespace

void Debugger_RegisterServices() {
  static DebuggerServicesImpl services;
  DebuggerServiceSlot().Set(&services);
}
