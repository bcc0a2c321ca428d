// Variable access by id, by target and on the global object: built-in dispatch, slot growth,
// the not-found flag, the write error, global slot flags, global flags and the saved globals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_object.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_access.h"
#include "engine/core/variable_list.h"
#include "engine/core/variable_names.h"
#include "tests/core/item_buffer.h"

namespace {

// A room of objects standing in for instances: object index, id and the two flags that decide
// who a target reaches.
struct FakeInstance {
  std::unique_ptr<QXObjectBase> object;
  int32_t objectIndex;
  int32_t id;
  bool marked = false;
  bool deactivated = false;
};

struct RoomWorld : WorldServices {
  std::vector<FakeInstance> room;
  int selections = 0;

  RoomWorld() { room.reserve(16); }  // references handed out stay valid

  FakeInstance& Add(int32_t objectIndex, int32_t id, int32_t slots) {
    room.push_back(FakeInstance{std::make_unique<QXObjectBase>(slots, QXObjectBase::kInstance), objectIndex, id});
    return room.back();
  }
  const char* Object_GetName(int index) override { return index == 1 ? "obj_zombie" : "<undefined>"; }
  int Instances_Select(int target, InstanceSelect mode, std::vector<SelectedInstance>* out) override {
    ++selections;
    int n = 0;
    for (FakeInstance& i : room) {
      const bool live = !i.marked && !i.deactivated;
      const bool byId = target >= 100000 && i.id == target && !i.marked && (live || mode != InstanceSelect::With);
      if ((target == -3 && live) || (target >= 0 && target < 100000 && live && i.objectIndex == target) || byId) {
        out->push_back(SelectedInstance{reinterpret_cast<CInstance*>(&i), i.object.get(), i.objectIndex});
        ++n;
      }
    }
    return n;
  }
};

double g_x = 0;
bool GetX(QXObjectBase*, int32_t, Value* out) {
  *out = Value::MakeReal(g_x);
  return true;
}
bool SetX(QXObjectBase*, int32_t, Value* v) {
  g_x = v->real;
  return true;
}
bool GetId(QXObjectBase*, int32_t, Value* out) {
  *out = Value::MakeReal(100001);
  return true;
}

class VariableAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RuntimeError_Reset();
    Variable_Reset();
    Code_Variable_Reset();
    Variable_ClearBuiltins();
    Variable_AddBuiltin("x", GetX, SetX);
    Variable_AddBuiltin("id", GetId, nullptr);
    CatchErrors = true;
    WorldServiceSlot().Set(&world_);
    g_x = 0;
  }
  void TearDown() override {
    WorldServiceSlot().Set(nullptr);
    DataServiceSlot().Set(nullptr);
    Variable_Reset();
    Variable_ClearBuiltins();
    Code_Variable_Reset();
    RuntimeError_Reset();
  }
  static double Read(QXObjectBase* o, int32_t id) {
    Value out = Value::MakeUndefined();
    EXPECT_TRUE(Variable_GetValue(o, id, kArrayWholeValue, &out));
    return out.real;
  }
  RoomWorld world_;
};

}  // namespace

TEST_F(VariableAccessTest, ByIdServesBuiltinsSlotsAndTheNamedList) {
  QXObjectBase self(4, QXObjectBase::kInstance);
  Value v = Value::MakeReal(12);
  EXPECT_TRUE(Variable_SetValue(&self, 0, kArrayWholeValue, &v));
  EXPECT_EQ(g_x, 12.0);
  EXPECT_EQ(Read(&self, 0), 12.0);
  // A read-only built-in ignores the write.
  EXPECT_FALSE(Variable_SetValue(&self, 1, kArrayWholeValue, &v));
  EXPECT_EQ(Read(&self, 1), 100001.0);
  // Slots, growing for an id past the array (a name made at run time).
  EXPECT_TRUE(Variable_SetValue(&self, 100002, kArrayWholeValue, &v));
  EXPECT_EQ(Read(&self, 100002), 12.0);
  EXPECT_TRUE(Variable_SetValue(&self, 100040, 2, &v));
  EXPECT_GE(self.slot_count, 41);
  Value out = Value::MakeUndefined();
  EXPECT_TRUE(Variable_GetValue(&self, 100040, 2, &out));
  EXPECT_EQ(out.real, 12.0);
  EXPECT_TRUE(Variable_GetValue(&self, 100090, kArrayWholeValue, &out));  // never assigned
  EXPECT_TRUE(out.Is(ValueKind::Unset));
  // An object without slots keeps its variables in its list.
  QXObjectBase plain;
  EXPECT_TRUE(Variable_SetValue(&plain, 100003, kArrayWholeValue, &v));
  EXPECT_EQ(plain.variables->Count(), 1);
  EXPECT_EQ(Read(&plain, 100003), 12.0);
}

TEST_F(VariableAccessTest, GrowingSlotsKeepOwnedArraysWithTheirSlot) {
  QXObjectBase self(1);
  Value element = Value::MakeReal(5);
  Value_SetArrayElement(self.SlotForWrite(0), &element, 3);
  RefArray* array = self.slots[0].arr;
  ASSERT_EQ(array->owner, &self.slots[0]);
  self.SlotForWrite(500);
  EXPECT_EQ(self.slots[0].arr, array);
  EXPECT_EQ(array->owner, &self.slots[0]);  // the owner moved with the slot
  // Writing the element again writes in place: no copy for the owner.
  Value other = Value::MakeReal(6);
  Value_SetArrayElement(&self.slots[0], &other, 3);
  EXPECT_EQ(self.slots[0].arr, array);
}

TEST_F(VariableAccessTest, ByTargetReadsFindTheFirstQualifyingInstance) {
  FakeInstance& a = world_.Add(1, 100001, 2);
  FakeInstance& b = world_.Add(1, 100002, 2);
  Value v = Value::MakeReal(1);
  Variable_SetValue(a.object.get(), 100000, kArrayWholeValue, &v);
  v = Value::MakeReal(2);
  Variable_SetValue(b.object.get(), 100000, kArrayWholeValue, &v);
  Value out = Value::MakeUndefined();
  ASSERT_TRUE(Variable_GetValueOfTarget(1, 100000, kArrayWholeValue, &out));
  EXPECT_EQ(out.real, 1.0);
  EXPECT_FALSE(VariableNotFound);
  // Every instance of object 1 deactivated: not found by object, still found by id.
  a.deactivated = b.deactivated = true;
  EXPECT_FALSE(Variable_GetValueOfObject(1, 100000, kArrayWholeValue, &out));
  EXPECT_TRUE(VariableNotFound);
  ASSERT_TRUE(Variable_GetValueOfInstanceId(100002, 100000, kArrayWholeValue, &out));
  EXPECT_EQ(out.real, 2.0);
  EXPECT_FALSE(VariableNotFound);
  // Targets the caller serves find nothing here, without asking the world.
  const int asked = world_.selections;
  for (int32_t target : {-1, -2, -4, -5, -7}) {
    out = Value::MakeReal(77);
    EXPECT_FALSE(Variable_GetValueOfTarget(target, 100000, kArrayWholeValue, &out)) << target;
    EXPECT_TRUE(VariableNotFound);
    EXPECT_EQ(out.real, 77.0);  // out untouched
    EXPECT_FALSE(Variable_SetValueOfTarget(target, 100000, kArrayWholeValue, &v));
    EXPECT_FALSE(Variable_SetSlotOfTarget(target, 0, kArrayWholeValue, &v));
  }
  EXPECT_EQ(world_.selections, asked);
  EXPECT_EQ(RuntimeError_CaughtCount(), 0);
}

TEST_F(VariableAccessTest, ByTargetWritesReachEveryInstanceOrReportNone) {
  FakeInstance& a = world_.Add(1, 100001, 1);
  FakeInstance& b = world_.Add(1, 100002, 1);
  world_.Add(2, 100003, 1);
  Value v = Value::MakeReal(9);
  EXPECT_TRUE(Variable_SetValueOfTarget(1, 100000, kArrayWholeValue, &v));
  EXPECT_EQ(Read(a.object.get(), 100000), 9.0);
  EXPECT_EQ(Read(b.object.get(), 100000), 9.0);
  EXPECT_TRUE(world_.room[2].object->slots[0].Is(ValueKind::Unset));

  EXPECT_FALSE(Variable_SetValueOfTarget(5, 100000, kArrayWholeValue, &v));
  EXPECT_EQ(std::string(RuntimeError_LastCaught()), "Unable to find any instance for object index '5'");
  world_.room.clear();
  EXPECT_FALSE(Variable_SetValueOfTarget(-3, 100000, kArrayWholeValue, &v));
  EXPECT_EQ(std::string(RuntimeError_LastCaught()), "Unable to find any instance for object index '-3'");
  // The slot variant stays silent and answers true.
  EXPECT_TRUE(Variable_SetSlotOfTarget(5, 0, kArrayWholeValue, &v));
  EXPECT_TRUE(Variable_SetSlotOfTarget(-3, 0, kArrayWholeValue, &v));
  EXPECT_EQ(RuntimeError_CaughtCount(), 2);
}

TEST_F(VariableAccessTest, SlotReadsAndObjectNamesOfTargets) {
  FakeInstance& a = world_.Add(1, 100001, 3);
  Value v = Value::MakeReal(4);
  ASSERT_TRUE(Variable_SetSlotOfTarget(100001, 2, kArrayWholeValue, &v));
  VariableNotFound = true;
  Value out = Value::MakeUndefined();
  EXPECT_TRUE(Variable_GetSlotOfTarget(-3, 2, kArrayWholeValue, &out));
  EXPECT_EQ(out.real, 4.0);
  EXPECT_TRUE(VariableNotFound);  // the slot routines leave the flag alone
  EXPECT_STREQ(Variable_GetTargetObjectName(-3), "obj_zombie");
  EXPECT_STREQ(Variable_GetTargetObjectName(100001), "obj_zombie");
  EXPECT_STREQ(Variable_GetTargetObjectName(1), "obj_zombie");
  EXPECT_STREQ(Variable_GetTargetObjectName(-2), "<unknown_object>");
  a.marked = true;
  EXPECT_FALSE(Variable_GetSlotOfTarget(100001, 2, kArrayWholeValue, &out));
  VariableNotFound = false;
  EXPECT_STREQ(Variable_GetTargetObjectName(-3), "<unknown_object>");
  EXPECT_TRUE(VariableNotFound);
}

TEST_F(VariableAccessTest, GlobalSlotsTakeFlagsSevenOnTheirFirstWrite) {
  Variable_CreateGlobalObject(3, 5);
  EXPECT_EQ(Variable_GlobalObject()->slot_count, 5);
  Value out = Value::MakeUndefined();
  Variable_GetGlobal(100001, kArrayWholeValue, &out);
  EXPECT_TRUE(out.Is(ValueKind::Unset));
  Value v = Value::MakeReal(3);
  Variable_SetGlobal(100001, kArrayWholeValue, &v);
  EXPECT_EQ(Variable_GlobalObject()->slots[1].flags, 7u);
  Variable_GlobalObject()->slots[1].flags = 2;
  Variable_SetGlobal(100001, kArrayWholeValue, &v);
  EXPECT_EQ(Variable_GlobalObject()->slots[1].flags, 2u);
  ASSERT_TRUE(Variable_GetGlobal(100001, kArrayWholeValue, &out));
  EXPECT_EQ(out.real, 3.0);
  // A never-assigned global falls back on a variable of that name made at run time.
  Code_Variable_FindOrAdd("first");
  Code_Variable_FindOrAdd("second");
  Code_Variable_FindOrAdd("made_later");
  RVariable* named = CVariableList::AllocNamedNode("made_later");
  named->value = Value::MakeReal(8);
  Variable_GlobalObject()->variables->Link(named);
  ASSERT_TRUE(Variable_GetGlobal(100002, kArrayWholeValue, &out));
  EXPECT_EQ(out.real, 8.0);
}

TEST_F(VariableAccessTest, GlobalFlagsAndSavedGlobalsRoundTrip) {
  ItemBuffer buffer;
  DataServiceSlot().Set(&buffer);
  Variable_CreateGlobalObject(2, 2);
  EXPECT_EQ(Variable_GetGlobalFlag(100000), 0);
  Variable_PrepareGlobalFlags();
  EXPECT_EQ(Variable_GlobalFlagCount(), 10000);
  Value text = Value::MakeUndefined();
  Value_SetString(&text, "saved");
  Variable_SetGlobal(100000, kArrayWholeValue, &text);
  Value n = Value::MakeReal(5);
  Variable_SetGlobal(100001, kArrayWholeValue, &n);
  ASSERT_TRUE(Variable_WriteGlobals(buffer.Handle()));

  // Change everything, then load: values and flags come back; a number slot reads a string.
  Variable_SetGlobal(100000, kArrayWholeValue, &n);
  Variable_SetGlobal(100001, kArrayWholeValue, &text);
  Value_Free(&text);
  ASSERT_TRUE(Variable_ReadGlobals(buffer.Handle()));
  Value out = Value::MakeUndefined();
  Variable_GetGlobal(100000, kArrayWholeValue, &out);
  EXPECT_STREQ(Value_GetStringText(&out), "saved");
  Value_Free(&out);
  Variable_GetGlobal(100001, kArrayWholeValue, &out);
  EXPECT_EQ(out.real, 5.0);
  EXPECT_EQ(Variable_GlobalFlagCount(), 10000);

  // A saved game with another number of globals is refused.
  Variable_CreateGlobalObject(3, 3);
  buffer.next = 0;
  EXPECT_FALSE(Variable_ReadGlobals(buffer.Handle()));
  EXPECT_EQ(std::string(RuntimeError_LastCaught()), "Save game format has changed");

  // A saved flag count of 0 leaves no flags: scope -6 then always means self.
  ItemBuffer empty;
  DataServiceSlot().Set(&empty);
  Variable_CreateGlobalObject(0, 1);
  Value zero = Value::MakeReal(0);
  empty.Buffer_Write(nullptr, kBufferTypeS32, &zero);
  empty.Buffer_Write(nullptr, kBufferTypeS32, &zero);
  ASSERT_TRUE(Variable_ReadGlobals(empty.Handle()));
  EXPECT_EQ(Variable_GlobalFlagCount(), 0);
  EXPECT_EQ(Variable_GetGlobalFlag(100000), 0);
}

namespace {

// A script-object runtime that answers accessors and makes built-in function objects.
struct FakeAccessRuntime : ObjectRuntimeServices {
  int getters = 0, setters = 0;
  BuiltinHandler made = nullptr;
  void JS_CallGetter(QXObjectBase*, Value* out, QXObjectBase*) override {
    ++getters;
    *out = Value::MakeReal(55);
  }
  void JS_CallSetter(QXObjectBase*, Value*, QXObjectBase*) override { ++setters; }
  bool VM_MakeBuiltinFunctionObject(BuiltinHandler handler, Value* out) override {
    made = handler;
    *out = Value::MakeReal(-1);
    return true;
  }
};

void ShowMessage(Value&, CInstance*, CInstance*, int, Value*) {}

}  // namespace

TEST_F(VariableAccessTest, ScopeChainReadsWritesAndDeletes) {
  Variable_CreateGlobalObject(4, 4);
  const int32_t speed = Code_Variable_FindOrAdd("speed");     // 100000
  const int32_t name = Code_Variable_FindOrAdd("name");       // 100001
  const int32_t fn = Code_Variable_FindOrAdd("show_message");  // 100002
  QXObjectBase inner;  // a script object: no slots, named variables only
  Variable_PushScope(&inner);
  EXPECT_EQ(Variable_ScopeHead(), &inner);

  // Nothing held anywhere: a write lands on the head, a read then finds it there.
  Value v = Value::MakeReal(3);
  Variable_SetInScope(speed, kArrayWholeValue, &v);
  EXPECT_EQ(inner.variables->Count(), 1);
  Value out = Value::MakeUndefined();
  ASSERT_TRUE(Variable_GetInScope(speed, kArrayWholeValue, &out));
  EXPECT_EQ(out.real, 3.0);

  // A global slot holding a value is the destination, behind the head; its flags are kept.
  Value g = Value::MakeReal(8);
  Variable_SetGlobal(name, kArrayWholeValue, &g);
  Variable_SetInScope(name, kArrayWholeValue, &v);
  EXPECT_EQ(Variable_GlobalObject()->slots[1].real, 3.0);
  EXPECT_EQ(Variable_GlobalObject()->slots[1].flags, 7u);

  // Deleting needs flag bit 2 on the holder; a name held nowhere deletes fine.
  Variable_GlobalObject()->slots[1].flags = 1;
  EXPECT_FALSE(Variable_DeleteInScope(name, kArrayWholeValue));
  Variable_GlobalObject()->slots[1].flags = 2;
  EXPECT_TRUE(Variable_DeleteInScope(name, kArrayWholeValue));
  EXPECT_TRUE(Variable_GlobalObject()->slots[1].Is(ValueKind::Unset));
  EXPECT_FALSE(Variable_GetInScope(name, kArrayWholeValue, &out));
  EXPECT_TRUE(Variable_DeleteInScope(fn, kArrayWholeValue));

  // Accessor properties answer through the runtime; an unassigned built-in name becomes a
  // function object of that built-in.
  FakeAccessRuntime runtime;
  ObjectRuntimeServiceSlot().Set(&runtime);
  QXObjectBase accessor(0, QXObjectBase::kAccessor);
  Value property = Value::MakeUndefined();
  property.kind = uint32_t(ValueKind::Object);
  property.obj = &accessor;
  Variable_SetGlobal(name, kArrayWholeValue, &property);
  ASSERT_TRUE(Variable_GetInScope(name, kArrayWholeValue, &out));
  EXPECT_EQ(out.real, 55.0);
  Variable_SetInScope(name, kArrayWholeValue, &v);
  EXPECT_EQ(runtime.setters, 1);
  Function_Add("show_message", ShowMessage, 1, false);
  EXPECT_TRUE(Variable_GetInScope(fn, kArrayWholeValue, &out));
  EXPECT_EQ(runtime.made, &ShowMessage);
  runtime.made = nullptr;
  EXPECT_TRUE(Variable_GetGlobal(fn, kArrayWholeValue, &out));
  EXPECT_EQ(runtime.made, &ShowMessage);
  ObjectRuntimeServiceSlot().Set(nullptr);
  Function_Free();

  Variable_PopScope();
  EXPECT_EQ(Variable_ScopeHead(), Variable_GlobalObject());
}
