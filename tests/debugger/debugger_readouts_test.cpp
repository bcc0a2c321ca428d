// The debugger's read-outs through the Python client: script objects by the references handed
// out (forged and stale ones answered as absent), texture and surface pixels, watch strings, and
// on the bare runner the game structure section by section with a breakpoint's call stack.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/object_registry.h"
#include "engine/core/value.h"
#include "engine/data/ds_list.h"
#include "engine/render/graphics_device.h"
#include "engine/render/main_window.h"
#include "engine/render/read_back.h"
#include "engine/render/surfaces.h"
#include "engine/render/textures.h"
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"
#include "tests/debugger/debugger_client.h"
#include "tests/world/game_data_program.h"
#include "tools/datapack/assembler.h"
#include "tools/datapack/datapack.h"

namespace debugger_readouts_test {

using namespace debugger_client;

// A Value as the wire carries it.
struct WireValue {
  uint32_t kind = 0;
  double real = 0;
  std::string text;
  uint64_t word = 0;  // references, int64
  int32_t i32 = 0;
};
WireValue ReadValue(Reader& r) {
  WireValue v;
  v.kind = r.U32();
  switch (v.kind & 0xFFFFFFu) {
    case 0:
    case 13: v.real = r.F64(); break;
    case 1: v.text = r.Str(); break;
    case 2:
    case 3:
    case 6:
    case 10: v.word = r.U64(); break;
    case 7: v.i32 = r.S32(); break;
    default: break;
  }
  return v;
}

// The slots of a variable-slots read-out, by id.
std::map<int32_t, WireValue> ReadSlots(Reader& r) {
  std::map<int32_t, WireValue> slots;
  const uint32_t n = r.U32();
  for (uint32_t k = 0; k < n && !r.AtEnd(); ++k) {
    const int32_t id = r.S32();
    slots[id] = ReadValue(r);
  }
  return slots;
}

Value ObjectValue(QXObjectBase* object) { return Value{{.obj = object}, 0, uint32_t(ValueKind::Object)}; }

TEST_F(DebuggerLinkTest, ScriptObjectsAreReadThroughTheReferencesThisRunHandedOut) {
  Connect();
  ObjectRegistry_Reset();
  QXObjectBase* inner = QXObjectBase_Alloc(0, uint32_t(ValueKind::Undefined));
  QXObjectBase* object = QXObjectBase_Alloc(0, uint32_t(ValueKind::Undefined));
  QXObjectBase* doomed = QXObjectBase_Alloc(0, uint32_t(ValueKind::Undefined));
  QXObjectBase_AddReal(object, "hp", 12.5, 7);
  QXObjectBase_AddString(object, "name", "scout", 7);
  const Value innerValue = ObjectValue(inner);
  QXObjectBase_AddValue(object, "gear", &innerValue, 7);
  QXObjectBase_AddBool(inner, "loaded", true, 7);

  // The references go out in a list read-out.
  const int32_t list = DsListCreate();
  for (QXObjectBase* o : {object, doomed}) {
    const Value v = ObjectValue(o);
    DsListTable().Get(list)->Add(&v);
  }
  Reader r = Request(13, Fields().U32(1).U32(0).U32(uint32_t(list)).S32(0));
  r.at += 16 + 8;
  EXPECT_EQ(r.U32(), uint32_t(ValueKind::Object));
  const uint64_t objectRef = r.U64();
  EXPECT_EQ(r.U32(), uint32_t(ValueKind::Object));
  const uint64_t doomedRef = r.U64();
  EXPECT_EQ(objectRef, uint64_t(reinterpret_cast<uintptr_t>(object)));
  QXObjectBase_Free(doomed);  // gone before the debugger asks

  const uint64_t forged = objectRef + 16, innerRef = uint64_t(reinterpret_cast<uintptr_t>(inner));
  r = Request(8, Fields().U32(5).U64(objectRef).U64(0).U64(forged).U64(doomedRef).U64(innerRef));
  ASSERT_EQ(r.U32(), 5u);
  EXPECT_EQ(r.U64(), objectRef);
  ASSERT_EQ(r.U32(), 1u);
  ASSERT_EQ(r.U32(), 3u) << "three own properties";
  std::map<std::string, WireValue> properties;
  for (int k = 0; k < 3; ++k) {
    const std::string name = r.Str();
    properties[name] = ReadValue(r);
  }
  EXPECT_EQ(properties["hp"].kind, uint32_t(ValueKind::Real));
  EXPECT_EQ(properties["hp"].real, 12.5);
  EXPECT_EQ(properties["name"].text, "scout");
  EXPECT_EQ(properties["gear"].kind, uint32_t(ValueKind::Object));
  EXPECT_EQ(properties["gear"].word, innerRef);
  // Null, forged and stale references are absent; none is followed.
  for (uint64_t absent : {uint64_t(0), forged, doomedRef}) {
    EXPECT_EQ(r.U64(), absent);
    EXPECT_EQ(r.U32(), 0u) << std::hex << absent;
  }
  // The inner object went out inside the first read-out: it can be read now.
  EXPECT_EQ(r.U64(), innerRef);
  ASSERT_EQ(r.U32(), 1u);
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.Str(), "loaded");
  EXPECT_EQ(ReadValue(r).real, 1.0);
  EXPECT_TRUE(r.AtEnd());

  // A count past what the request holds reads what is there; disconnecting forgets the table.
  r = Request(8, Fields().U32(1000000).U64(objectRef));
  EXPECT_EQ(r.U32(), 1u);
  r.U64();
  EXPECT_EQ(r.U32(), 1u);
  Debug_ReleaseHandedOut();
  r = Request(8, Fields().U32(1).U64(objectRef));
  r.at += 4 + 8;
  EXPECT_EQ(r.U32(), 0u) << "not handed out since";

  DataStructures_Reset();
  QXObjectBase_Free(object);
  QXObjectBase_Free(inner);
  ObjectRegistry_Reset();
}

TEST_F(DebuggerLinkTest, WatchStringsComeFromTheWatchsOwnTable) {
  Connect();
  datapack::AssembledCode a;
  std::string error;
  ASSERT_TRUE(datapack::Assemble("watch", "push.ds \"a\"\nret.ds", &a, &error))
      << error;
  std::vector<uint8_t> code = a.bytecode;
  code[4] = 1;  // push.ds names string 1
  auto watch = [&](uint32_t id, const std::vector<std::string>& strings) {
    Fields f;
    f.U32(id).Str("w").U32(uint32_t(code.size()));
    f.bytes.insert(f.bytes.end(), code.begin(), code.end());
    f.U32(0).U32(0).U32(uint32_t(strings.size()));
    for (const std::string& s : strings) f.Str(s);
    f.U32(0);
    return f;
  };
  Fields request;
  request.U32(2);
  for (const Fields& w : {watch(1, {"zero", "one"}), watch(2, {"only one"})})
    request.bytes.insert(request.bytes.end(), w.bytes.begin(), w.bytes.end());
  Reader r = Request(10, request);
  ASSERT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), uint32_t(ValueKind::String));
  EXPECT_EQ(r.Str(), "one");
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), uint32_t(ValueKind::String));
  EXPECT_EQ(r.Str(), "Unable to evaluate") << "string 1 does not exist";
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(DebuggerStringTable.texts, nullptr) << "the table goes with the watch";
}

// A 64 x 48 hidden window with the real device for the pixel read-outs.
class DebuggerPixelsTest : public DebuggerLinkTest {
 protected:
  static void SetUpTestSuite() {
    Header_Reset();
    Options_Reset();
    MainWindow_Reset();
    ASSERT_TRUE(GR_Window_Create(64, 48));
    ASSERT_TRUE(GR_D3D_Init(64, 48, 0));
  }
  static void TearDownTestSuite() {
    GR_Shutdown();
    GR_Window_Destroy();
  }
  void TearDown() override {
    GR_Surface_Reset();
    DebuggerLinkTest::TearDown();
  }
};

TEST_F(DebuggerPixelsTest, TexturesAndSurfacesSendTheirPixelsRowByRow) {
  ASSERT_NE(GR_Device(), nullptr);
  Connect();
  const int texture = GR_Texture_CreateEmpty(4, 2, false);
  std::vector<uint32_t> pixels(8);
  for (uint32_t k = 0; k < 8; ++k) pixels[k] = 0xFF000000u | k << 16 | (7 - k);
  GRTexture_WritePixels(pixels.data(), GR_Texture_GetObject(texture), 0, 0, 4, 2);
  const int surface = GR_Surface_Create(3, 2, -1);
  std::vector<uint32_t> surfacePixels(6, 0x80402010u);
  surfacePixels[5] = 0xFF00FF00u;
  ASSERT_TRUE(GR_Surface_WritePixels(surface, reinterpret_cast<const uint8_t*>(surfacePixels.data())));

  Reader r = Request(18, Fields()
                             .S32(5)
                             .U32(uint32_t(texture)).U32(1)
                             .U32(uint32_t(surface)).U32(0)
                             .U32(999).U32(0)
                             .U32(999).U32(7)
                             .U32(0xFFFFFFFFu).U32(1));
  ASSERT_EQ(r.U32(), 5u);
  EXPECT_EQ(r.S32(), texture);
  EXPECT_EQ(r.S32(), -1) << "a texture has no surface";
  EXPECT_EQ(r.U32(), 4u);
  EXPECT_EQ(r.U32(), 2u);
  ASSERT_EQ(r.U32(), 32u);
  for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(r.U32(), pixels[k]) << k;
  EXPECT_EQ(r.S32(), GR_Surface_GetTexture(surface));
  EXPECT_EQ(r.S32(), surface);
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.U32(), 2u);
  ASSERT_EQ(r.U32(), 24u);
  for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(r.U32(), surfacePixels[k]) << k;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(r.S32(), -1) << "nothing by that id, kind " << k;
  EXPECT_TRUE(r.AtEnd());

  // During a modal dialog the keep-alive thread answers: the device is not its to read.
  Debug_StartKeepAliveThread();
  r = Request(18, Fields().S32(1).U32(uint32_t(texture)).U32(1), /*tick=*/false);
  Debug_StopKeepAliveThread();
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.S32(), -1);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(Printed("Debugger read-out of texture " + std::to_string(texture) + " refused while a dialog holds the game\n"));
  GR_Texture_Free(texture);
}

// Without game data: compiled code has no bytecode (length 0, no bytes), every other section is
// empty, and the size of the packet is logged.
TEST_F(DebuggerLinkTest, TheGameStructureOfCompiledCodeReportsNoBytecode) {
  Connect();
  CCode compiled(3, false);
  compiled.name = "rwl_Script_compiled";
  Reader r = Request(2, Fields());
  EXPECT_EQ(r.U32(), 0x5645525Fu);
  EXPECT_EQ(r.U32(), 4u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0x434F4445u);
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.Str(), "rwl_Script_compiled");
  EXPECT_EQ(r.U32(), 0u) << "no bytecode";
  for (uint32_t tag : {0x4F424A5Fu, 0x53435254u}) {
    EXPECT_EQ(r.U32(), tag);
    EXPECT_EQ(r.U32(), 0u);
  }
  EXPECT_EQ(r.U32(), 0x46554E43u);
  for (uint32_t n = r.U32(), k = 0; k < n; ++k) r.Str();  // built-in functions
  for (uint32_t n = r.U32(), k = 0; k < n; ++k) r.Str();  // built-in variables
  for (int table = 0; table < 3; ++table) EXPECT_EQ(r.U32(), 0u) << "no variable names " << table;
  EXPECT_EQ(r.U64(), 0u) << "no string table";
  EXPECT_EQ(r.U32(), 0u);
  for (uint32_t tag : {0x43434F44u, 0x544D4C4Eu}) {
    EXPECT_EQ(r.U32(), tag);
    EXPECT_EQ(r.U32(), 0u);
  }
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(Printed("Debug_SendGameStructure: packet size " + std::to_string(r.bytes.size()) + "\n"));
}

// The bare runner with a small game of bytecode: objects with events, scripts, a room with
// creation code for itself and two of its instances, a timeline, and a debug file naming
// instances. The game structure is checked section by section; then a breakpoint in the script
// that the Step event calls pauses the game, and the context reports the call stack.
TEST_F(DebuggerLinkTest, TheGameStructureAndTheCallStackAtABreakpointOnTheRunner) {
  struct Entry {
    std::string name, source;
  };
  const std::vector<Entry> entries = {
      {"gml_Script_scr_inner", "pushbltn.v argument0\npush.d 1\nadd.d.v\nret.v"},
      {"gml_Script_scr_plain", "push.d 1\npopz.d\npush.d 2\npopz.d\n"},
      {"gml_Object_oA_Create_0", "push.d 3\npop.v.d self.hp\npush.d 9\npop.v.d global.points\n"},
      {"gml_Object_oA_Step_0",
       "push.d 3\npop.v.d local.i\npush.d 5\npush.d 7\nconv.d.v\ncall.i scr_inner 1\nadd.v.d\npopz.v\n"
       "pushglb.v points\npush.d 1\nadd.d.v\npop.v.v global.points\n"},
      {"gml_RoomCC_room0_Create", "push.s \"room text\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n"},
      {"gml_RoomCC_inst_first", "push.d 1\npopz.d\n"},
      {"gml_RoomCC_inst_second", "push.d 2\npopz.d\n"},
      {"gml_Timeline_tl0_0", "push.d 0\npopz.d\n"},
      {"gml_Timeline_tl0_30", "push.d 30\npopz.d\n"},
  };
  std::vector<datapack::AssembledCode> code;
  for (const Entry& e : entries) {
    datapack::AssembledCode a;
    std::string error;
    ASSERT_TRUE(datapack::Assemble(e.name, e.source, &a, &error)) << e.name << ": " << error;
    code.push_back(a);
  }
  datapack::GameDataWriter data;
  datapack::Header h;
  h.gameName = "structuretest";
  h.roomOrder = {0};
  datapack::WriteHeader(data, h);
  std::vector<datapack::Object> objects(3);
  objects[0].name = "oA";
  objects[0].solid = objects[0].persistent = true;
  objects[0].depth = 5;
  objects[0].events[0].push_back(datapack::ObjectEvent{0, 2});
  objects[0].events[3].push_back(datapack::ObjectEvent{0, 3});
  objects[1].name = "oB";
  objects[1].parent = 0;
  objects[1].visible = false;
  objects[2].name = "oC";
  datapack::WriteObjects(data, objects);
  datapack::WriteScripts(data, {datapack::Script{true, "scr_inner", 0, ""}, datapack::Script{true, "scr_plain", 1, ""}});
  datapack::TimeLine line;
  line.name = "tl0";
  line.moments = {datapack::TimeLineMoment{0, 7}, datapack::TimeLineMoment{30, 8}};
  datapack::WriteTimeLines(data, {line});
  datapack::Room room;
  room.name = "room0";
  room.creationCode = 4;
  room.instances = {datapack::RoomInstance{0, 0, 0, 100001, 5}, datapack::RoomInstance{0, 0, 2, 100002, 6},
                    datapack::RoomInstance{0, 0, 2, 100003, -1}};
  datapack::WriteRooms(data, {room});
  datapack::WriteAssembledCode(data, code, true);
  const std::string dir = ::testing::TempDir() + "debugger_structure_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/game.win";
  ASSERT_TRUE(datapack::WriteFile(path, data.Build()));
  // The debug file: the sources and line tables, and an INST table naming instances 100001 and
  // 100003 (100002 has none), its texts after the table in its own chunk.
  std::vector<uint8_t> debug = datapack::BuildAssembledDebugInfo(code);
  {
    const std::vector<std::string> names = {"inst_first", "", "inst_third"};
    std::vector<uint8_t> body;
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) body.push_back(uint8_t(v >> (8 * i)));
    };
    const uint32_t bodyAt = uint32_t(debug.size()) + 8, textsAt = bodyAt + 4 + 4 * uint32_t(names.size());
    put(uint32_t(names.size()));
    std::string texts;
    for (const std::string& n : names) {
      put(n.empty() ? 0 : textsAt + uint32_t(texts.size()));
      if (!n.empty()) texts += n + '\0';
    }
    body.insert(body.end(), texts.begin(), texts.end());
    while (body.size() % 4) body.push_back(0);
    debug.insert(debug.end(), {'I', 'N', 'S', 'T'});
    const uint32_t length = uint32_t(body.size());
    for (int i = 0; i < 4; ++i) debug.push_back(uint8_t(length >> (8 * i)));
    debug.insert(debug.end(), body.begin(), body.end());
    const uint32_t size = uint32_t(debug.size() - 8);
    for (int i = 0; i < 4; ++i) debug[4 + size_t(i)] = uint8_t(size >> (8 * i));
  }
  ASSERT_TRUE(datapack::WriteFile(dir + "/game.qxdebug", debug));

  const int port = FreePort();
  const pid_t runner = StartDebuggedRunner(HoldoutBinary(), path, port);
  struct Cleanup {
    pid_t pid;
    std::string dir;
    ~Cleanup() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      std::filesystem::remove_all(dir);
    }
  } cleanup{runner, dir};
  ASSERT_EQ(client_.Ask("connect " + std::to_string(port), false), "ok");

  Reader r = Request(2, Fields(), false);
  // VER_
  EXPECT_EQ(r.U32(), 0x5645525Fu);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bytes.data() + r.at - 4), 4), "_REV") << "packed backwards";
  EXPECT_EQ(r.U32(), 4u);
  EXPECT_EQ(r.U32(), 0u);
  // CODE: every entry with its bytecode, padded to 4 bytes.
  ASSERT_EQ(r.U32(), 0x434F4445u);
  const uint32_t codeCount = r.U32();
  ASSERT_EQ(codeCount, entries.size());
  std::map<std::string, uint32_t> codeIndex;
  std::vector<uint8_t> innerBytes;
  for (uint32_t k = 0; k < codeCount; ++k) {
    const uint32_t index = r.U32();
    const std::string name = r.Str();
    const uint32_t length = r.U32();
    codeIndex[name] = index;
    size_t e = 0;
    while (e < entries.size() && entries[e].name != name) ++e;
    ASSERT_LT(e, entries.size()) << name;
    EXPECT_EQ(length, code[e].bytecode.size()) << name;
    if (name == "gml_Script_scr_inner") innerBytes.assign(r.bytes.begin() + long(r.at), r.bytes.begin() + long(r.at + length));
    if (name == "gml_Script_scr_plain") {
      EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin() + long(r.at), r.bytes.begin() + long(r.at + length)),
                code[e].bytecode)
          << "nothing in it is patched by the loader";
    }
    r.at += length;
    for (uint32_t pad = length; pad % 4; ++pad) EXPECT_EQ(r.bytes[r.at++], 0);
  }
  // OBJ_
  ASSERT_EQ(r.U32(), 0x4F424A5Fu);
  ASSERT_EQ(r.U32(), 3u);
  uint64_t stepAddress = 0;
  struct ObjectCase {
    uint32_t flags, depth, parent;
    std::string name;
    std::vector<uint32_t> counts;  // of the 11 event types
  };
  const ObjectCase expected[] = {{7, 5, uint32_t(-100), "oA", {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
                                 {0, 0, 0, "oB", std::vector<uint32_t>(11, 0)},
                                 {2, 0, uint32_t(-100), "oC", std::vector<uint32_t>(11, 0)}};
  for (uint32_t k = 0; k < 3; ++k) {
    const ObjectCase& o = expected[k];
    EXPECT_EQ(r.U32(), k) << "object index";
    EXPECT_EQ(r.U32(), o.flags) << o.name;
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu) << "sprite";
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu) << "mask";
    EXPECT_EQ(r.U32(), o.depth);
    EXPECT_EQ(r.U32(), o.parent) << o.name;
    EXPECT_EQ(r.Str(), o.name);
    for (int type = 0; type < 11; ++type) {
      ASSERT_EQ(r.U32(), o.counts[size_t(type)]) << o.name << " type " << type;
      for (uint32_t n = 0; n < o.counts[size_t(type)]; ++n) {
        EXPECT_EQ(r.U32(), 0u) << "sub-number";
        const uint32_t index = r.U32();
        const uint64_t address = r.U64();
        const std::string name = r.Str();
        EXPECT_EQ(name, type == 0 ? "gml_Object_oA_Create_0" : "gml_Object_oA_Step_0");
        EXPECT_EQ(index, codeIndex[name]);
        EXPECT_NE(address, 0u);
        if (type == 3) stepAddress = address;
      }
    }
  }
  // SCRT
  ASSERT_EQ(r.U32(), 0x53435254u);
  ASSERT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), codeIndex["gml_Script_scr_inner"]);
  const uint64_t innerAddress = r.U64();
  EXPECT_EQ(r.Str(), "scr_inner");
  EXPECT_EQ(r.U32(), codeIndex["gml_Script_scr_plain"]);
  EXPECT_NE(r.U64(), innerAddress);
  EXPECT_EQ(r.Str(), "scr_plain");
  // FUNC: built-in functions and variables, then globals, instance variables and locals by id.
  ASSERT_EQ(r.U32(), 0x46554E43u);
  std::set<std::string> functions, builtins;
  for (uint32_t n = r.U32(), k = 0; k < n; ++k) functions.insert(r.Str());
  for (uint32_t n = r.U32(), k = 0; k < n; ++k) builtins.insert(r.Str());
  EXPECT_TRUE(functions.count("show_debug_message"));
  EXPECT_TRUE(builtins.count("argument0"));
  std::map<std::string, int32_t> globals, instanceVariables, locals;
  for (auto* table : {&globals, &instanceVariables, &locals})
    for (uint32_t n = r.U32(), k = 0; k < n; ++k) {
      const int32_t id = r.S32();
      (*table)[r.Str()] = id;
    }
  ASSERT_TRUE(globals.count("points"));
  EXPECT_LT(globals["points"], 100000);
  ASSERT_TRUE(instanceVariables.count("hp"));
  EXPECT_GE(instanceVariables["hp"], 100000);
  EXPECT_LT(instanceVariables["hp"], 200000);
  EXPECT_TRUE(locals.empty()) << "the data names no locals";
  EXPECT_NE(r.U64(), 0u) << "the string table's address";
  std::set<std::string> strings;
  for (uint32_t n = r.U32(), k = 0; k < n; ++k) strings.insert(r.Str());
  EXPECT_TRUE(strings.count("room text"));
  // CCOD: the room's creation code, then the instances that have an id and creation code.
  ASSERT_EQ(r.U32(), 0x43434F44u);
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.Str(), "room0");
  EXPECT_EQ(r.U32(), codeIndex["gml_RoomCC_room0_Create"]);
  EXPECT_NE(r.U64(), 0u);
  ASSERT_EQ(r.U32(), 2u) << "100003 has no creation code";
  EXPECT_EQ(r.U32(), codeIndex["gml_RoomCC_inst_first"]);
  EXPECT_NE(r.U64(), 0u);
  EXPECT_EQ(r.Str(), "inst_first") << "from the debug file";
  EXPECT_EQ(r.U32(), 100001u);
  EXPECT_EQ(r.U32(), codeIndex["gml_RoomCC_inst_second"]);
  EXPECT_NE(r.U64(), 0u);
  EXPECT_EQ(r.Str(), "<null>") << "the debug file names no 100002";
  EXPECT_EQ(r.U32(), 100002u);
  // TMLN
  ASSERT_EQ(r.U32(), 0x544D4C4Eu);
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.Str(), "tl0");
  ASSERT_EQ(r.U32(), 2u);
  for (uint32_t step : {0u, 30u}) {
    EXPECT_EQ(r.U32(), step);
    EXPECT_EQ(r.U32(), codeIndex["gml_Timeline_tl0_" + std::to_string(step)]);
    EXPECT_NE(r.U64(), 0u);
  }
  EXPECT_TRUE(r.AtEnd());

  // A breakpoint on the script's first instruction: the Step event's call stops there.
  EXPECT_EQ(client_.Ask("req 9 " + Fields().U32(1).U64(innerAddress).U32(1).Hex(), false), "ok");
  bool paused = false;
  for (int tries = 0; tries < 200 && !paused; ++tries) {
    r = Request(1, Fields().U32(0).S32(0), false);
    paused = r.U32() == 1;
    if (!paused) usleep(20000);
  }
  ASSERT_TRUE(paused);
  // The code as loaded, not the break word standing in it now.
  r = Request(2, Fields(), false);
  r.at += 12 + 4 + 4;  // VER_, the CODE tag and count
  for (uint32_t k = 0; k < codeCount; ++k) {
    r.U32();
    const std::string name = r.Str();
    const uint32_t length = r.U32();
    if (name == "gml_Script_scr_inner") {
      EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin() + long(r.at), r.bytes.begin() + long(r.at + length)), innerBytes);
    }
    r.at += (length + 3) / 4 * 4;
  }
  // Flags: locals (16) and the call stack (64).
  r = Request(11, Fields().S32(16 | 64), false);
  EXPECT_EQ(r.U32(), 1u);
  r.U32();
  EXPECT_EQ(r.U64(), 0u);
  EXPECT_EQ(r.U64(), innerAddress) << "inside the script";
  EXPECT_EQ(r.U32(), 0u) << "at its first instruction";
  EXPECT_EQ(r.U32(), 100001u) << "self";
  EXPECT_EQ(r.U32(), 100001u) << "other";
  ReadSlots(r);  // the script's locals
  EXPECT_EQ(r.U32(), 0u) << "no self read-out without flag 32";
  // The call stack: the script's argument, then the Step event's frame.
  ASSERT_EQ(r.U32(), 1u) << "arguments";
  WireValue argument = ReadValue(r);
  EXPECT_EQ(argument.kind, uint32_t(ValueKind::Real));
  EXPECT_EQ(argument.real, 7.0);
  ASSERT_EQ(r.U32(), 1u) << "frames";
  EXPECT_EQ(r.U64(), stepAddress);
  const uint32_t returnOffset = r.U32();
  EXPECT_EQ(returnOffset, 56u) << "just past the call";
  EXPECT_EQ(r.U32(), 100001u);
  EXPECT_EQ(r.U32(), 100001u);
  ASSERT_EQ(r.U32(), 1u) << "the 5 the Step event holds under the call";
  WireValue held = ReadValue(r);
  EXPECT_EQ(held.kind, uint32_t(ValueKind::Real));
  EXPECT_EQ(held.real, 5.0);
  std::map<int32_t, WireValue> frameLocals = ReadSlots(r);
  ASSERT_TRUE(frameLocals.count(200000)) << "the Step event's own local i, its slot 0";
  EXPECT_EQ(frameLocals[200000].real, 3.0);
  EXPECT_EQ(r.U32(), 0u) << "globals off";
  r.Str();  // output
  r.at += 6 * 4;
  EXPECT_EQ(r.U32(), 0u) << "instances off";
  EXPECT_EQ(r.U32(), 0u) << "drawing state off";
  EXPECT_EQ(r.U32(), 0u) << "surfaces off";
  r.Str();
  EXPECT_TRUE(r.AtEnd());

  // The call stack off is the single word.
  r = Request(11, Fields().S32(0), false);
  r.at += 4 + 4 + 8 + 8 + 4 + 4 + 4;
  EXPECT_EQ(r.U32(), 0u) << "locals off";
  EXPECT_EQ(r.U32(), 0u) << "self off";
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu) << "call stack off";

  // Stepping by source line. The breakpoint moves to the Step event's call of the script.
  auto waitPaused = [&] {
    for (int tries = 0; tries < 200; ++tries) {
      Reader f = Request(1, Fields().U32(0).S32(0), false);
      if (f.U32() == 1) return true;
      usleep(20000);
    }
    return false;
  };
  auto where = [&] {
    Reader c = Request(11, Fields().S32(0), false);
    c.at += 4 + 4 + 8;
    const uint64_t address = c.U64();
    return std::make_pair(address, c.U32());
  };
  constexpr uint32_t kCallAt = 48;
  EXPECT_EQ(client_.Ask("req 9 " + Fields().U32(2).U64(innerAddress).U32(0).U64(stepAddress + kCallAt).U32(1).Hex(), false),
            "ok");
  EXPECT_EQ(client_.Ask("req 4", false), "ok");
  ASSERT_TRUE(waitPaused());
  EXPECT_EQ(where(), std::make_pair(stepAddress, kCallAt)) << "stopped before the call";
  EXPECT_EQ(client_.Ask("req 9 " + Fields().U32(1).U64(stepAddress + kCallAt).U32(0).Hex(), false), "ok");
  struct StepCase {
    uint32_t kind;
    uint64_t address;
    uint32_t offset;
    const char* what;
  };
  const StepCase steps[] = {
      {0, innerAddress, 0, "step into: the script's first line"},
      {1, innerAddress, 8, "step over: the script's next line"},
      {2, stepAddress, 56, "step out: back in the Step event after the call"},
      {1, stepAddress, 60, "step over: the Step event's next line"},
  };
  for (const StepCase& step : steps) {
    EXPECT_EQ(client_.Ask("req 6 " + Fields().U32(step.kind).Hex(), false), "ok");
    ASSERT_TRUE(waitPaused()) << step.what;
    EXPECT_EQ(where(), std::make_pair(step.address, step.offset)) << step.what;
  }
  // Over a script call: from the call's line to the next, the script runs through.
  EXPECT_EQ(client_.Ask("req 9 " + Fields().U32(1).U64(stepAddress + kCallAt).U32(1).Hex(), false), "ok");
  EXPECT_EQ(client_.Ask("req 4", false), "ok");
  ASSERT_TRUE(waitPaused());
  EXPECT_EQ(where(), std::make_pair(stepAddress, kCallAt));
  EXPECT_EQ(client_.Ask("req 9 " + Fields().U32(1).U64(stepAddress + kCallAt).U32(0).Hex(), false), "ok");
  EXPECT_EQ(client_.Ask("req 6 " + Fields().U32(1).Hex(), false), "ok");
  ASSERT_TRUE(waitPaused());
  EXPECT_EQ(where(), std::make_pair(stepAddress, 56u)) << "the line after the call, the script run";
  EXPECT_EQ(client_.Ask("req 4", false), "ok");
  r = Request(1, Fields().U32(0).S32(0), false);
  EXPECT_EQ(r.U32(), 0u) << "resumed, no breakpoint left";

  // The Step event counts the steps in a global: it goes on while running, stops while paused.
  auto stepCount = [&] {
    Reader c = Request(11, Fields().S32(8), false);
    if (c.U32() == 1) {  // paused: the full context, between steps outside any code
      c.at += 4 + 8;
      if (c.U64() != ~uint64_t(0)) c.at += 6 * 4;
    }
    const std::map<int32_t, WireValue> slots = ReadSlots(c);
    auto it = slots.find(globals["points"]);
    return it == slots.end() ? -1.0 : it->second.real;
  };
  const double running = stepCount();
  usleep(300000);
  EXPECT_GT(stepCount(), running) << "the steps go on";
  EXPECT_EQ(client_.Ask("req 3", false), "ok");
  const double pausedAt = stepCount();
  EXPECT_GT(pausedAt, 9.0);
  usleep(300000);
  EXPECT_EQ(stepCount(), pausedAt) << "no step while paused";
  EXPECT_EQ(client_.Ask("req 4", false), "ok");
  usleep(300000);
  EXPECT_GT(stepCount(), pausedAt) << "and on again";
}

}  // namespace debugger_readouts_test
