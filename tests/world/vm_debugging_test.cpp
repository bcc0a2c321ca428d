// The interpreter's debugging state against the loaded game: breakpoints go with the game data
// and write nothing into freed code; the collector keeps what the data structures hold.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/object_gc.h"
#include "engine/core/object_registry.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/vm_core.h"
#include "engine/core/vm_debug.h"
#include "engine/data/ds_grid.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/data/ds_table.h"
#include "tests/world/code_tables_fixture.h"
#include "tools/datapack/assembler.h"

namespace vm_debugging_test {

namespace {

// Follows two kinds of global engine state through their life, working on the engine's tables
// directly. One test assembles a short script, loads it as game data and tracks a breakpoint past
// the freeing of that data. The other places objects in a list, a map and a grid and looks up
// which of them are still registered after a collection. Since this state outlives a test,
// TearDown and the second test's last lines put it back.
struct RuntimeOn : ObjectRuntimeServices {
  bool IsEnabled() override { return true; }
};

Value Ref(QXObjectBase* object) { return Value{{.obj = object}, 0, uint32_t(ValueKind::Object)}; }

class VMDebuggingTest : public CodeTablesTest {
 protected:
  // The breakpoint state is global, so it is reset after each test, before the base fixture takes
  // down its own part.
  void TearDown() override {
    VM_DebugReset();
    CodeTablesTest::TearDown();
  }
};

}  // namespace

TEST_F(VMDebuggingTest, BreakpointsGoWithTheGameData) {
  datapack::AssembledCode a;
  std::string error;
  ASSERT_TRUE(datapack::Assemble("gml_Script_walk", "push.d 1\npopz.d\npush.d 2\npopz.d\n", &a, &error)) << error;
  datapack::GameDataWriter out;
  datapack::Header h;
  h.roomOrder = {0};
  datapack::WriteHeader(out, h);
  datapack::WriteScripts(out, {datapack::Script{true, "walk", 0, ""}});
  datapack::WriteAssembledCode(out, {a}, true);
  ASSERT_TRUE(StartGame(GameCodeDescriptor{}, out.Build())) << Console();
  const CCode* code = Script_Data(0)->GetCode();
  ASSERT_TRUE(code && code->bytecode);
  // push.d is a 4-byte word with an 8-byte operand and popz.d is 4 bytes, so the second push.d
  // starts at 4 + 8 + 4 = 16.
  const uint8_t* second = code->bytecode->data + 16;
  EXPECT_FALSE(VM_AddBreakpoint(code->bytecode->data + 4));  // inside push.d's operand
  ASSERT_TRUE(VM_AddBreakpoint(second));
  VM_ApplyBreakpoints();
  ASSERT_EQ(VM_Read<uint32_t>(second), kVMBreakWord);

  GameData_Free();
  EXPECT_EQ(VM_BreakpointsUsed(), 0);
  // The image (still the test's) keeps the break word: nothing was written back into it.
  EXPECT_EQ(VM_Read<uint32_t>(second), kVMBreakWord);
  // The break word must outlast both calls: an entry left over from the freed game would give them
  // an address to write to.
  VM_RestoreBreakpoints();
  VM_ClearBreakpoints();
  EXPECT_EQ(VM_Read<uint32_t>(second), kVMBreakWord);
}

TEST_F(VMDebuggingTest, WhatTheDataStructuresHoldSurvivesACollection) {
  RuntimeOn runtime;
  ObjectRuntimeServiceSlot().Set(&runtime);
  Data_RegisterServices();
  ObjectRegistry_Reset();
  auto object = [] { return QXObjectBase_Alloc(1, uint32_t(ValueKind::Undefined)); };
  QXObjectBase* inList = object();
  QXObjectBase* mapKey = object();
  QXObjectBase* inGrid = object();
  QXObjectBase* loose = object();
  // Read now because the collection is expected to free this object, after which its fields must
  // not be touched.
  const int32_t looseIndex = loose->list_index;

  const int32_t list = DsListTable().Allocate(new CDS_List);
  const Value listed = Ref(inList);
  DsListTable().Get(list)->Add(&listed);
  const int32_t map = DsMapTable().Allocate(new CDS_Map);
  // The object is the key and the value a plain number, so this entry tests that a map's keys keep
  // objects alive.
  const Value key = Ref(mapKey), real = Value::MakeReal(1);
  DsMapTable().Get(map)->Add(&key, &real);
  const int32_t grid = DsGridTable().Allocate(new CDS_Grid(2, 2));
  const Value cell = Ref(inGrid);
  DsGridTable().Get(grid)->SetCell(1, 1, &cell);

  EXPECT_FALSE(ObjectGC_Collect());
  for (QXObjectBase* held : {inList, mapKey, inGrid}) EXPECT_EQ(GlobalObjectList_Get(held->list_index), held);
  EXPECT_EQ(GlobalObjectList_Get(looseIndex), nullptr);

  const int32_t listIndex = inList->list_index;
  DsListTable().Destroy(list);
  ObjectGC_Collect();
  EXPECT_EQ(GlobalObjectList_Get(listIndex), nullptr);
  EXPECT_EQ(GlobalObjectList_Get(mapKey->list_index), mapKey);

  DataStructures_Reset();
  DataServiceSlot().Set(nullptr);
  // The runtime is a local of this test, so the slot must let go of it before the function
  // returns.
  ObjectRuntimeServiceSlot().Set(nullptr);
  for (int32_t i = 0; i < GlobalObjectList_Capacity(); ++i)
    if (QXObjectBase* left = GlobalObjectList_Get(i)) QXObjectBase_Free(left);
  ObjectRegistry_Reset();
}

}  // namespace vm_debugging_test
