// The debugger link against a Python client of its protocol on 127.0.0.1: the switch, the
// handshake, each command's reply bytes, batches and unknown commands, the read-outs' range
// counts, pausing, stepping and breakpoints, the keep-alive thread, disconnecting, and requests
// that lie about their lengths or references.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/profiler.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/debugger_services.h"
#include "engine/core/value.h"
#include "engine/core/vm_debug.h"
#include "engine/data/buffer.h"
#include "engine/data/ds_grid.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_table.h"
#include "engine/debugger/debugger.h"
#include "engine/debugger/debugger_readouts.h"
#include "tests/debugger/debugger_client.h"
#include "engine/online/net_socket.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/room.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "tests/world/game_data_program.h"
#include "tools/datapack/assembler.h"
#include "tools/datapack/datapack.h"

namespace debugger_link_test {

using namespace debugger_client;


TEST_F(DebuggerLinkTest, WithoutTheSwitchNothingListensAndTheTickReturnsAtOnce) {
  DebuggerService().Debug_InitRemoteInterface();  // no "-debugger" on the command line
  EXPECT_FALSE(Debug_LinkStarted());
  DebuggerState.lastTickMicros = 7;
  DebuggerService().Debug_Tick();
  EXPECT_EQ(DebuggerState.lastTickMicros, 7) << "no link, no tick";
  EXPECT_FALSE(DebuggerService().Debug_IsConnected());
  // fps_real is measured all the same.
  usleep(2000);
  DebuggerService().Debug_Tick();
  EXPECT_GT(DebuggerService().FpsReal(), 0.0f);

  const int port = FreePort();
  EXPECT_TRUE(Listeners(port).empty());
  ASSERT_TRUE(Debug_StartLink(port));
  const std::vector<std::string> listening = Listeners(port);
  ASSERT_EQ(listening.size(), 1u);
  EXPECT_EQ(listening[0].substr(0, 9), "0100007F:") << "127.0.0.1 only";
  Debug_StopLink();
  EXPECT_TRUE(Listeners(port).empty());
  for (int bad : {0, -1, 65536, INT32_MAX, INT32_MIN}) EXPECT_FALSE(Debug_StartLink(bad)) << bad;
}

TEST_F(DebuggerLinkTest, TheHandshakeConnectsAndFrameInformationReportsAndEmptiesTheOutput) {
  Connect();
  EXPECT_TRUE(Printed("Debugger connected\n"));
  EXPECT_TRUE(DebuggerState.attached);
  Debug_AppendOutput("hello ");
  Debug_AppendOutput("debugger");

  // No step yet: the average is 0, not a division by zero.
  Reader r = Request(1, Fields().U32(0x1234).S32(0));
  EXPECT_EQ(r.U32(), 0u) << "paused";
  EXPECT_EQ(r.U32(), 0x1234u) << "echo";
  const int32_t average = r.S32();
  EXPECT_GE(average, 0);
  r.U32();  // heap
  EXPECT_EQ(r.U64(), 0u);
  EXPECT_EQ(r.Str(), "hello debugger");
  EXPECT_EQ(r.S32(), 0) << "no profiled frame";
  EXPECT_TRUE(r.AtEnd());

  // Flags: bit 1 switches frame pacing off; the second report's text is empty.
  r = Request(1, Fields().U32(7).S32(2));
  r.U32();
  EXPECT_EQ(r.U32(), 7u);
  r.S32();
  r.U32();
  r.U64();
  EXPECT_EQ(r.Str(), "");
  EXPECT_FALSE(MainLoop().framePacing);
}

TEST_F(DebuggerLinkTest, TheOutputBufferDropsWhatWouldNotFit) {
  std::string big(kDebugOutputBufferSize - 10, 'x');
  Debug_AppendOutput(big.c_str());
  Debug_AppendOutput("0123456789");  // would reach the last byte: dropped
  Debug_AppendOutput("abc");
  Debug_AppendOutput("wxyz");  // 32765 and its zero
  EXPECT_EQ(Debug_OutputText().size(), big.size() + 7);
  Debug_AppendOutput("q");
  EXPECT_EQ(Debug_OutputText().size(), big.size() + 7) << "32767 with its zero is not below 32767";
}

TEST_F(DebuggerLinkTest, UnknownCommandsAreLoggedAndAnswerNothing) {
  Connect();
  for (uint32_t command : {5u, 20u, 0u, 0xFFFFFFFFu}) {
    EXPECT_EQ(client_.Ask("req " + std::to_string(command)), "ok");
    EXPECT_EQ(Quiet(), "quiet") << command;
    EXPECT_TRUE(Printed("ProcessDebugPacket called with unknown command " + std::to_string(int32_t(command)) + "\n"))
        << command;
  }
  EXPECT_TRUE(Debug_IsConnected());
}

TEST_F(DebuggerLinkTest, ABatchRunsEachReaderAndNamesTheOnesItDoesNotKnow) {
  Connect();
  Reader r = Request(19, Fields().S32(3).S32(1).U32(99).S32(0).S32(2).S32(13).U32(1).U32(0).U32(12345).S32(0));
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.U32(), 1u);
  r.U32();
  EXPECT_EQ(r.U32(), 99u) << "the batched frame information's echo";
  r.S32();
  r.U32();
  r.U64();
  r.Str();
  r.S32();
  EXPECT_EQ(r.U32(), 2u) << "command 2 adds its number only";
  EXPECT_EQ(r.U32(), 13u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 0u) << "kind";
  EXPECT_EQ(r.U32(), 12345u) << "id";
  EXPECT_EQ(r.U32(), 0u) << "first";
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu) << "no such list";
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(Printed("Debug_ReadCommand: unknown command 2\n"));

  // A batch that claims more commands than it holds stops at its end.
  r = Request(19, Fields().S32(1000000).S32(13).U32(0));
  EXPECT_EQ(r.U32(), 1000000u);
  EXPECT_EQ(r.U32(), 13u);
  EXPECT_EQ(r.U32(), 0u) << "no items: the count is what was read";
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(DebuggerLinkTest, RangeCountsOfListsGridsAndBufferPages) {
  Connect();
  const int32_t list = DsListCreate();
  for (int i = 0; i < 120; ++i) DsListAddInt64(list, i);
  struct Case {
    int32_t first;
    uint32_t sent;
    int32_t firstValue;
  };
  for (const Case& c : {Case{-1, 0, 0}, Case{100, 20, 100}, Case{130, 0, 0}, Case{0, 50, 0}, Case{INT32_MIN, 0, 0},
                        Case{INT32_MAX, 0, 0}}) {
    Reader r = Request(13, Fields().U32(1).U32(0).U32(uint32_t(list)).S32(c.first));
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), uint32_t(list));
    EXPECT_EQ(r.U32(), uint32_t(std::max(c.first, 0)));
    EXPECT_EQ(r.U32(), 120u) << c.first;
    ASSERT_EQ(r.U32(), c.sent) << c.first;
    for (uint32_t k = 0; k < c.sent; ++k) {
      EXPECT_EQ(r.U32(), uint32_t(ValueKind::Int64));
      EXPECT_EQ(int64_t(r.U64()), c.firstValue + int64_t(k));
    }
    EXPECT_TRUE(r.AtEnd()) << c.first;
  }
  // A short list is sent whole with a negative first.
  const int32_t small = DsListCreate();
  DsListAddInt64(small, 5);
  Reader r = Request(13, Fields().U32(1).U32(0).U32(uint32_t(small)).S32(-1));
  r.U32(), r.U32(), r.U32(), r.U32();
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 1u);

  // Grids: all columns within 400 cells, none past, one when asked for one.
  struct GridCase {
    int32_t w, h, first;
    uint32_t columns;
  };
  for (const GridCase& g : {GridCase{30, 10, -1, 30}, GridCase{30, 20, -1, 0}, GridCase{30, 20, 5, 1},
                            GridCase{30, 20, 30, 0}}) {
    const int32_t grid = DsGridTable().Allocate(new CDS_Grid(g.w, g.h));
    Reader q = Request(13, Fields().U32(1).U32(5).U32(uint32_t(grid)).S32(g.first));
    q.U32(), q.U32(), q.U32(), q.U32();
    EXPECT_EQ(q.U32(), uint32_t(g.w));
    EXPECT_EQ(q.U32(), uint32_t(g.h));
    ASSERT_EQ(q.U32(), g.columns) << g.w << "x" << g.h << " from " << g.first;
    for (uint32_t k = 0; k < g.columns * uint32_t(g.h); ++k) {
      EXPECT_EQ(q.U32(), uint32_t(ValueKind::Real));
      q.F64();
    }
    EXPECT_TRUE(q.AtEnd());
  }

  // A buffer of 2500 bytes: page 7 is moved back to the last page.
  const int32_t buffer = CreateBuffer(2500, buffer_grow, 1);
  struct PageCase {
    uint32_t page, offset, count;
  };
  for (const PageCase& p : {PageCase{7, 2048, 452}, PageCase{0, 0, 1024}, PageCase{1, 1024, 1024},
                            PageCase{0xFFFFFFFF, 2048, 452}}) {
    Reader q = Request(16, Fields().S32(2).S32(buffer).U32(p.page).S32(-5).U32(0));
    EXPECT_EQ(q.U32(), 2u);
    EXPECT_EQ(q.U32(), uint32_t(buffer));
    EXPECT_EQ(q.U32(), 2500u);
    q.U32(), q.U32(), q.U32();
    EXPECT_EQ(q.U32(), p.offset) << p.page;
    ASSERT_EQ(q.U32(), p.count) << p.page;
    q.at += p.count;
    EXPECT_EQ(q.U32(), uint32_t(-5));
    EXPECT_EQ(q.U32(), 0xFFFFFFFFu) << "no buffer -5";
    EXPECT_TRUE(q.AtEnd());
  }
}

TEST_F(DebuggerLinkTest, EditsChangeExistingElementsOnly) {
  Connect();
  const int32_t list = DsListCreate();
  DsListAddInt64(list, 1);
  struct Case {
    uint32_t kind, id, index;
    uint32_t changed;
  };
  for (const Case& c : {Case{0, uint32_t(list), 0, 1}, Case{0, uint32_t(list), 1, 0}, Case{0, 999, 0, 0},
                        Case{9, uint32_t(list), 0, 0}, Case{0, 0xFFFFFFFF, 0, 0}}) {
    Reader r = Request(17, Fields().U32(c.kind).U32(c.id).U32(c.index).U32(0).U32(1).Str("new text"));
    EXPECT_EQ(r.U32(), c.changed) << c.kind << "/" << c.id << "/" << c.index;
    EXPECT_TRUE(r.AtEnd());
  }
  Reader r = Request(13, Fields().U32(1).U32(0).U32(uint32_t(list)).S32(0));
  r.at += 16 + 8;
  EXPECT_EQ(r.U32(), uint32_t(ValueKind::String));
  EXPECT_EQ(r.Str(), "new text");
}

TEST_F(DebuggerLinkTest, PauseResumeStepBreakpointsAndPicking) {
  Connect();
  EXPECT_EQ(client_.Ask("req 3"), "ok");
  EXPECT_EQ(Quiet(), "quiet");
  EXPECT_TRUE(Debug_IsPaused());
  EXPECT_TRUE(MainLoop().debuggerHold) << "the frame loop skips the step";
  Reader r = Request(1, Fields().U32(0).S32(0));
  EXPECT_EQ(r.U32(), 1u) << "paused";

  EXPECT_EQ(client_.Ask("req 6 " + Fields().U32(1).Hex()), "ok");
  EXPECT_EQ(Quiet(), "quiet");
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_EQ(DebuggerState.stepMode, 1);

  EXPECT_EQ(client_.Ask("req 3"), "ok");
  EXPECT_EQ(client_.Ask("req 4"), "ok");
  EXPECT_EQ(Quiet(), "quiet");
  EXPECT_FALSE(Debug_IsPaused());

  // Addresses that name no instruction of loaded code are refused.
  int local = 0;
  EXPECT_EQ(client_.Ask("req 9 " + Fields().U32(3).U64(uint64_t(uintptr_t(&local))).U32(1).U64(0).U32(1).U64(~0ull).U32(1).Hex()),
            "ok");
  EXPECT_EQ(Quiet(), "quiet");
  EXPECT_EQ(VM_BreakpointsUsed(), 0);

  r = Request(15, Fields());
  EXPECT_EQ(r.S32(), -1) << "nothing picked";
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(DebuggerLinkTest, TheKeepAliveThreadAnswersWhileTheMainThreadIsHeld) {
  Connect();
  Debug_StartKeepAliveThread();
  Reader r = Request(1, Fields().U32(42).S32(0), /*tick=*/false);
  r.U32();
  EXPECT_EQ(r.U32(), 42u);
  Debug_StopKeepAliveThread();
}

TEST_F(DebuggerLinkTest, DisconnectingClearsTheLinkAndResumes) {
  Connect();
  EXPECT_EQ(client_.Ask("req 3"), "ok");
  EXPECT_EQ(Quiet(), "quiet");
  ASSERT_TRUE(Debug_IsPaused());
  Profiler.SetEnabled(true);
  EXPECT_EQ(client_.Ask("close"), "ok");
  for (int i = 0; i < 1000 && Debug_IsConnected(); ++i) Debug_Tick();
  EXPECT_FALSE(Debug_IsConnected());
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_FALSE(DebuggerState.attached);
  EXPECT_TRUE(MainLoop().framePacing);
  EXPECT_TRUE(Printed("Debugger disconnected\n"));
}

std::vector<uint8_t> Assembled(const std::string& source) {
  datapack::AssembledCode a;
  std::string error;
  EXPECT_TRUE(datapack::Assemble("watch", source, &a, &error)) << error;
  return a.bytecode;
}

// One watch of command 10: id, name, code, fix-ups, strings and exits as given.
Fields Watch(uint32_t id, const std::vector<uint8_t>& code, const Fields& fixupsAndRest) {
  Fields f;
  f.U32(id).Str("w").U32(uint32_t(code.size()));
  f.bytes.insert(f.bytes.end(), code.begin(), code.end());
  f.bytes.insert(f.bytes.end(), fixupsAndRest.bytes.begin(), fixupsAndRest.bytes.end());
  return f;
}

TEST_F(DebuggerLinkTest, WatchesRunCheckedCodeAndAnswerUnableOtherwise) {
  Connect();
  const std::vector<uint8_t> product = Assembled("push.d 6\npush.d 7\nmul.d.d\nconv.d.v\nret.v");
  const std::vector<uint8_t> divide = Assembled("push.i 1\npush.i 0\ndiv.i.i\nconv.i.v\nret.v");
  const Fields none = Fields().U32(0).U32(0).U32(0).U32(0);  // no fix-ups, strings or exits
  Fields request;
  request.U32(6);
  auto add = [&](const Fields& w) { request.bytes.insert(request.bytes.end(), w.bytes.begin(), w.bytes.end()); };
  add(Watch(1, product, none));
  add(Watch(2, divide, none));
  // A fix-up inside an instruction, a function that does not exist, bytes that are no code.
  add(Watch(3, product, Fields().U32(1).Str("nothing_here").U32(1).U32(2).U32(0).U32(0).U32(0)));
  add(Watch(4, product, Fields().U32(0).U32(1).Str("no_such_function").U32(1).U32(0).U32(0).U32(0)));
  add(Watch(5, {0xff, 0xff, 0xff, 0x7f}, none));
  add(Watch(6, product, Fields().U32(0).U32(0).U32(0).U32(1).U32(3)));  // an exit off the instructions
  Reader r = Request(10, request);
  ASSERT_EQ(r.U32(), 6u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), uint32_t(ValueKind::Real));
  EXPECT_EQ(r.F64(), 42.0);
  for (uint32_t id = 2; id <= 6; ++id) {
    EXPECT_EQ(r.U32(), id);
    EXPECT_EQ(r.U32(), uint32_t(ValueKind::String)) << id;
    EXPECT_EQ(r.Str(), "Unable to evaluate") << id;
  }
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(Debug_IsConnected()) << "the game goes on";

  // Past 64 KiB nothing runs.
  std::vector<uint8_t> longCode;
  while (longCode.size() <= 64 * 1024) longCode.insert(longCode.end(), product.begin(), product.end() - 4);
  longCode.insert(longCode.end(), product.end() - 4, product.end());
  Fields big;
  big.U32(1);
  const Fields w = Watch(9, longCode, none);
  big.bytes.insert(big.bytes.end(), w.bytes.begin(), w.bytes.end());
  r = Request(10, big);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 9u);
  EXPECT_EQ(r.U32(), uint32_t(ValueKind::String));
  EXPECT_EQ(r.Str(), "Unable to evaluate");
}

TEST_F(DebuggerLinkTest, AnnouncementsGoToThisMachineUntilADebuggerConnects) {
  const int port = FreePort();
  const int listener = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_TRUE(Debug_StartLink(port));
  Debug_Tick();
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  uint8_t datagram[64];
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  const ssize_t n = recvfrom(listener, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
  ASSERT_EQ(n, 20);
  uint32_t header[3];
  std::memcpy(header, datagram, 12);
  EXPECT_EQ(header[0], kPacketMagic);
  EXPECT_EQ(header[1], 12u);
  EXPECT_EQ(header[2], 8u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(datagram + 12), 8), "RWS:Ping");
  EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_TRUE(Printed("PingIP 127.0.0.1 Port:" + std::to_string(port) + "\n"));
  Debug_Tick();
  EXPECT_EQ(poll(&p, 1, 50), 0) << "at most one every half second";
  close(listener);
  ASSERT_EQ(client_.Ask("connect " + std::to_string(port)), "ok");
  for (int i = 0; i < 1000 && !Debug_IsConnected(); ++i) Debug_Tick();
  EXPECT_TRUE(Printed("DebuggerDestroyIPSocket"));
}

TEST_F(DebuggerLinkTest, TheContextWhilePausedAndTheInstanceReadOut) {
  Connect();
  auto* instance = new CInstance(10, 20, 424242, 3, false);
  Instance_AddToIdTable(instance);
  instance->SetAlarm(2, 77);
  const Value half = Value::MakeReal(2.5);
  instance->SlotForWrite(4)->Assign(&half);
  Reader r = Request(7, Fields().U32(2).U32(424242).U32(999999));
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 424242u);
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 424242u);
  EXPECT_EQ(r.U32(), 3u) << "object_index";
  EXPECT_EQ(r.F32(), 10.0f);
  EXPECT_EQ(r.F32(), 20.0f);
  r.at += 9 * 4;  // the rest of group 2
  r.at += 9 * 4;  // group 3
  for (int k = 0; k < 12; ++k) EXPECT_EQ(r.U32(), k == 2 ? 77u : uint32_t(instance->GetAlarm(k))) << "alarm " << k;
  r.at += 7 * 4 + 2 * 4 + 5 * 4 + 4 * 4 + 4 * 4;  // groups 5 to 9
  for (int k = 0; k < 18; ++k) EXPECT_EQ(r.U32(), 0u) << "no body: physics field " << k;
  r.at += 5 * 4;  // group 11
  ASSERT_EQ(r.U32(), 1u) << "one variable set";
  EXPECT_EQ(r.S32(), 100004);
  EXPECT_EQ(r.U32(), uint32_t(ValueKind::Real));
  EXPECT_EQ(r.F64(), 2.5);
  EXPECT_EQ(r.U32(), 999999u);
  EXPECT_EQ(r.U32(), 0u) << "no such instance";
  EXPECT_TRUE(r.AtEnd());
  Instance_RemoveFromIdTable(424242);
  delete instance;

  // Not paused: the short context.
  r = Request(11, Fields().S32(-1));
  EXPECT_EQ(r.U32(), 0u);
  r.U32();  // globals
  for (int k = 0; k < 6; ++k) r.U32();
  EXPECT_EQ(r.U32(), 0u) << "no room: no instances";
  EXPECT_TRUE(r.AtEnd());

  // Paused by a runtime error: the full context reports its text once.
  DebuggerService().Debug_SetPendingError("the error");
  EXPECT_EQ(client_.Ask("req 3"), "ok");
  EXPECT_EQ(Quiet(), "quiet");
  Debug_AppendOutput("printed");
  r = Request(11, Fields().S32(-1));
  EXPECT_EQ(r.U32(), 1u);
  r.U32();
  EXPECT_EQ(r.U64(), 0u);
  EXPECT_EQ(r.U64(), ~uint64_t(0)) << "outside code";
  r.U32();  // globals
  EXPECT_EQ(r.Str(), "printed");
  for (int k = 0; k < 6; ++k) r.U32();
  EXPECT_EQ(r.U32(), 0u) << "instances";
  EXPECT_EQ(r.U32(), 35u) << "drawing state";
  r.at += 35 * 4;
  const int32_t textures = r.S32();
  if (textures >= 1) {
    r.S32();
    r.at += 4 * r.U32();
  }
  EXPECT_EQ(r.Str(), "the error");
  EXPECT_TRUE(r.AtEnd());
  r = Request(11, Fields().S32(0));
  r.at = r.bytes.size() - 5;
  EXPECT_EQ(r.Str(), "") << "reported once";
}

struct SquareSprites : ResourceServices {
  bool Sprite_GetInfo(int32_t index, SpriteInfo* out) override {
    if (index != 0) return false;
    out->width = out->height = 16;
    out->bboxLeft = out->bboxTop = 0;
    out->bboxRight = out->bboxBottom = 15;
    out->frameCount = 1;
    return true;
  }
};
struct MouseAt : RenderServices {
  float GR_Window_ViewsMouseX(int) override { return 25; }
  float GR_Window_ViewsMouseY(int) override { return 27; }
};
struct LeftButton : PlatformServices {
  bool down = false;
  bool IO_MouseButtonDown(int button, int) override { return button == 1 && down; }
};

TEST_F(DebuggerLinkTest, AClickWhilePausedPicksTheInstanceUnderTheMouse) {
  SquareSprites sprites;
  MouseAt mouse;
  LeftButton button;
  ResourceServiceSlot().Set(&sprites);
  RenderServiceSlot().Set(&mouse);
  PlatformServiceSlot().Set(&button);
  auto* room = new CRoom();
  auto* far = new CInstance(0, 0, 500001, 0, false);
  auto* near = new CInstance(20, 20, 500002, 0, false);
  far->sprite_index = near->sprite_index = 0;
  RoomInstanceList_Append(&room->active, far);
  RoomInstanceList_Append(&room->active, near);
  Room_SetCurrent(room);
  Connect();

  button.down = true;
  Debug_Tick();  // not paused: no pick
  Reader r = Request(15, Fields());
  EXPECT_EQ(r.S32(), -1);
  button.down = false;
  EXPECT_EQ(client_.Ask("req 3"), "ok");
  EXPECT_EQ(Quiet(), "quiet");
  button.down = true;
  Debug_Tick();
  r = Request(15, Fields());
  EXPECT_EQ(r.S32(), 500002) << "the instance whose mask holds (25, 27)";

  Room_SetCurrent(nullptr);
  room->active.first = room->active.last = nullptr;
  room->active.view.clear();
  delete room;
  delete far;
  delete near;
  ResourceServiceSlot().Set(nullptr);
  RenderServiceSlot().Set(nullptr);
  PlatformServiceSlot().Set(nullptr);
}

// The bare runner on a small game with "-debugger PORT": the client connects, reads the frame
// information, pauses and resumes the running game; without the switch nothing listens.
TEST_F(DebuggerLinkTest, TheRunnerListensOnlyWhenAskedAndAnswersItsDebugger) {
  datapack::GameDataWriter data;
  datapack::Header h;
  h.gameName = "debuggertest";
  h.roomOrder = {0};
  datapack::WriteHeader(data, h);
  std::vector<datapack::Object> objects(1);
  objects[0].name = "oThing";
  datapack::WriteObjects(data, objects);
  const std::string path = ::testing::TempDir() + "debugger_game_" + std::to_string(getpid()) + ".win";
  ASSERT_TRUE(datapack::WriteFile(path, data.Build()));
  const int port = FreePort();

  std::string out;
  // Without the switch: the game runs and nothing listens on the port.
  EXPECT_EQ(RunUntil(HoldoutBinary(), {"-game", path}, "Entering main loop.", &out), kStopped) << out;
  EXPECT_TRUE(Listeners(port).empty());

  const pid_t runner = StartDebuggedRunner(HoldoutBinary(), path, port);
  ASSERT_EQ(client_.Ask("connect " + std::to_string(port), false), "ok");
  const std::vector<std::string> listening = Listeners(port);
  ASSERT_EQ(listening.size(), 1u);
  EXPECT_EQ(listening[0].substr(0, 9), "0100007F:");
  Reader r = Request(1, Fields().U32(5).S32(0), false);
  EXPECT_EQ(r.U32(), 0u) << "running";
  EXPECT_EQ(r.U32(), 5u);
  EXPECT_GE(r.S32(), 0) << "the frame rate";
  r.U32();
  r.U64();
  EXPECT_NE(r.Str().find("Debugger connected"), std::string::npos) << "the console's lines are forwarded";
  EXPECT_EQ(client_.Ask("req 3", false), "ok");
  r = Request(1, Fields().U32(6).S32(0), false);
  EXPECT_EQ(r.U32(), 1u) << "paused";
  EXPECT_EQ(client_.Ask("req 4", false), "ok");
  r = Request(1, Fields().U32(7).S32(0), false);
  EXPECT_EQ(r.U32(), 0u) << "resumed";
  kill(runner, SIGKILL);
  waitpid(runner, nullptr, 0);
  std::remove(path.c_str());
}

// Requests built here and handed to the dispatcher directly: lengths that lie and fields cut short.
TEST_F(DebuggerLinkTest, RequestsThatLieAboutTheirLengthAreDropped) {
  SocketBuffer reply;
  reply.Reserve(1024);
  auto packet = [](uint32_t total, uint32_t command, const Fields& data) {
    Fields f;
    f.U32(kDebugPacketMagic).U32(44).U32(total).U32(command);
    f.bytes.insert(f.bytes.end(), data.bytes.begin(), data.bytes.end());
    return f.bytes;
  };
  std::vector<uint8_t> p = packet(100, 1, Fields().U32(1).S32(0));
  ProcessDebugPacket(nullptr, &reply, p.data(), int64_t(p.size()));
  EXPECT_TRUE(Printed("Debugger request dropped: its length word says 100, 24 bytes came\n"));
  p = packet(12, 1, Fields());
  ProcessDebugPacket(nullptr, &reply, p.data(), 12);
  EXPECT_TRUE(Printed("Debugger request of 12 bytes dropped: too short\n"));

  // Cut short: every reader stops at the end and answers what it read.
  for (uint32_t command : {1u, 7u, 11u, 12u, 13u, 16u, 17u, 19u}) {
    p = packet(20, command, Fields().U32(0x7FFFFFFF));
    ProcessDebugPacket(nullptr, &reply, p.data(), 20);
    EXPECT_GE(Debug_LastReplySize(), 12) << command;
  }
  // A forged array reference is answered as absent.
  p = packet(32, 12, Fields().U32(1).U64(0xDEADBEEF).S32(0));
  ProcessDebugPacket(nullptr, &reply, p.data(), 32);
  ASSERT_EQ(Debug_LastReplySize(), 12 + 4 + 8 + 12);
  uint32_t rows;
  std::memcpy(&rows, reply.data + 24, 4);
  EXPECT_EQ(rows, 0u);
  reply.Free();
}

}  // namespace debugger_link_test
