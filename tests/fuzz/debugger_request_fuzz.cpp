// libFuzzer target: any bytes as the body of a debugger request (the header's length word made
// to agree, so that every reader runs), the command taken from the input's first byte, with a
// list (holding a script object), a map, a grid, a priority queue, a stack, a queue and a buffer
// for the readers to find; the game structure of an empty game.
// Nothing may crash, read outside the request or a structure, or follow a reference the run did
// not hand out; no socket: the reply is only built.
// With FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus and ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/object_registry.h"
#include "engine/core/seams/data_services.h"
#include "engine/data/buffer.h"
#include "engine/data/ds_grid.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/data/ds_priority.h"
#include "engine/data/ds_queue.h"
#include "engine/data/ds_stack.h"
#include "engine/debugger/debugger.h"
#include "engine/online/net_socket.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

void Word(std::vector<uint8_t>& out, uint32_t w) {
  const auto* p = reinterpret_cast<const uint8_t*>(&w);
  out.insert(out.end(), p, p + 4);
}

// Input: the command byte, then the request's data.
std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  auto seed = [&](uint8_t command, std::vector<uint32_t> words) {
    std::vector<uint8_t> s{command};
    for (uint32_t w : words) Word(s, w);
    seeds.push_back(s);
  };
  seed(1, {7, 3});
  seed(7, {2, 100000, 5});
  seed(12, {1, 0xDEADBEEF, 0, 0});
  seed(13, {3, 0, 0, 0xFFFFFFFF, 5, 0, 0xFFFFFFFF, 1, 0, 2});
  seed(16, {1, 0, 3});
  seed(17, {0, 0, 0, 0, 1, 4, 0x41414141});
  seed(19, {2, 13, 1, 2, 0, 1, 1, 0, 0});
  seed(9, {1, 0x1000, 0, 1});
  seed(6, {2});
  seed(15, {});
  seed(2, {});
  seed(8, {3, 0, 0, 0xDEADBEEF, 0, 0x1000, 0});
  seed(18, {3, 0, 0, 0, 1, 0xFFFFFFFF, 1});
  seed(19, {3, 13, 1, 0, 0, 20, 8, 1, 0, 0, 18, 1, 0, 0});
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SocketBuffer reply;
  static const bool ready = [] {
    Fuzz_Setup("debugger_", Seeds);
    Data_RegisterServices();
    reply.Reserve(0x20000);
    const int32_t list = DsListCreate();
    for (int i = 0; i < 60; ++i) DsListAddInt64(list, i);
    // A script object the list read-out hands out, so that object read-outs find one.
    static QXObjectBase* object = QXObjectBase_Alloc(0, uint32_t(ValueKind::Undefined));
    QXObjectBase_AddReal(object, "hp", 3, 7);
    QXObjectBase_AddString(object, "name", "fuzz", 7);
    const Value held{{.obj = object}, 0, uint32_t(ValueKind::Object)};
    DsListTable().Get(list)->Add(&held);
    DsGridTable().Allocate(new CDS_Grid(3, 4));
    DsStackTable().Allocate(new CDS_Stack());
    DsQueueTable().Allocate(new CDS_Queue());
    DsPriorityTable().Allocate(new CDS_Priority());
    DsMapTable().Allocate(new CDS_Map());
    CreateBuffer(3000, buffer_grow, 1);
    std::atexit([] {  // the fixture's buffer and object are no leak of a run
      Buffer_FreeAll();
      QXObjectBase_Free(object);
    });
    return true;
  }();
  (void)ready;
  if (size == 0 || size > (1u << 20)) return 0;
  std::vector<uint8_t> packet;
  Word(packet, kDebugPacketMagic);
  Word(packet, kDebugPacketHeaderSize);
  Word(packet, uint32_t(16 + size - 1));
  // Steps, restarts and pauses would only change the link's state: the readers are what is read.
  uint32_t command = data[0];
  if (command == 3 || command == 4 || command == 6 || command == 14) command = 1;
  Word(packet, command);
  packet.insert(packet.end(), data + 1, data + size);
  ProcessDebugPacket(nullptr, &reply, packet.data(), int64_t(packet.size()));
  return 0;
}
