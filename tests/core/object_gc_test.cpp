// The collector of script objects under a runtime that is switched on: what the global object,
// the current room's instances (through their variables, arrays and value-keyed entries), other
// instances and the data structures hold survives; an unreachable cycle is freed; the query form
// frees nothing; with the runtime off nothing happens.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/object_gc.h"
#include "engine/core/object_registry.h"
#include "engine/core/script_object.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_access.h"
#include "engine/core/variable_list.h"

namespace object_gc_test {

namespace {

struct RuntimeOn : ObjectRuntimeServices {
  bool IsEnabled() override { return true; }
};

// Stands in for the room: the test fills the two lists, and both are appended to out without
// clearing it, so a deactivated instance is reported as a root just like an active one.
struct RoomWorld : WorldServices {
  std::vector<QXObjectBase*> active, deactivated;
  void Room_CollectionRoots(std::vector<QXObjectBase*>* out) override {
    out->insert(out->end(), active.begin(), active.end());
    out->insert(out->end(), deactivated.begin(), deactivated.end());
  }
};

// Hands the visitor the address of each top-level value only. An array stored here is passed as
// one value, so finding the objects inside it is left to the visitor.
struct HeldValues : DataServices {
  std::vector<Value> values;
  void ForEachHeldValue(void (*visit)(void* context, const Value* value), void* context) override {
    for (const Value& v : values) visit(context, &v);
  }
};

// Writes the pointer and the kind tag directly, without touching the object or the registry.
Value Ref(QXObjectBase* object) { return Value{{.obj = object}, 0, uint32_t(ValueKind::Object)}; }

// Starts each test from an empty registry, a reset collector and a new global object, with the
// three services pointing at the fixture's own members. A test can therefore fill world_ and data_
// after SetUp and the collector sees the change.
class ObjectGCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ObjectRegistry_Reset();
    ObjectGC_Reset();
    Variable_CreateGlobalObject(4, 4);
    ObjectRuntimeServiceSlot().Set(&runtime_);
    WorldServiceSlot().Set(&world_);
    DataServiceSlot().Set(&data_);
  }
  void TearDown() override {
    for (Value& v : data_.values)
      if (v.NeedsRelease()) Value_Free(&v);
    // Each instance leaves the list before its delete, so the sweep below, which frees whatever is
    // still listed, does not reach it a second time.
    for (QXObjectBase* each : instances_) {
      GlobalObjectList_Remove(each);
      delete each;
    }
    // The slots hold addresses of fixture members, so they are emptied before the fixture goes
    // away.
    ObjectRuntimeServiceSlot().Set(nullptr);
    WorldServiceSlot().Set(nullptr);
    DataServiceSlot().Set(nullptr);
    for (int32_t i = 0; i < GlobalObjectList_Capacity(); ++i)
      if (QXObjectBase* left = GlobalObjectList_Get(i)) QXObjectBase_Free(left);
    Variable_Reset();
    ObjectRegistry_Reset();
  }

  // A registered instance-kind object with slots for its variables.
  QXObjectBase* Instance() {
    auto* instance = new QXObjectBase(4, QXObjectBase::kInstance);
    GlobalObjectList_Add(instance);
    // The fixture owns the instance and deletes it in TearDown; a test must not.
    instances_.push_back(instance);
    return instance;
  }
  // Compares addresses without reading the object, so it can be asked about one that may have been
  // freed. The index has to be saved beforehand.
  static bool Live(QXObjectBase* object, int32_t index) { return GlobalObjectList_Get(index) == object; }

  RuntimeOn runtime_;
  RoomWorld world_;
  HeldValues data_;
  std::vector<QXObjectBase*> instances_;
};

}  // namespace

TEST_F(ObjectGCTest, ReachableObjectsSurviveAndACycleIsFreed) {
  QXObjectBase* active = Instance();
  QXObjectBase* deactivated = Instance();
  QXObjectBase* kept = Instance();  // of a room kept for a later visit: no root, still an instance
  world_.active = {active};
  world_.deactivated = {deactivated};

  struct Held {
    const char* how;
    QXObjectBase* object;
    int32_t index;
  };
  // Plain C++ pointers: being listed here keeps no object alive, as the last collection below
  // shows.
  std::vector<Held> held;
  auto make = [&](const char* how) {
    QXObjectBase* o = QXObjectBase_Alloc(2, uint32_t(ValueKind::Undefined));
    held.push_back({how, o, o->list_index});
    return o;
  };
  active->slots[0] = Ref(make("an active instance's variable"));
  Value listed = Ref(make("a deactivated one's list"));
  deactivated->variables->SetVar(100003, kArrayWholeValue, &listed);
  *Value_ArrayElementForWrite(&active->slots[1], 32000 * 2 + 5) = Ref(make("an element of a two-dimensional array (also inside another array)"));
  Value_ArrayElementForWrite(&active->slots[2], 0)->Assign(&active->slots[1]);  // the array again
  {
    // The object is the entry's key and is stored nowhere else, so it survives only if keys are
    // followed as well as values.
    const Value key = Ref(make("a value-keyed entry's key"));
    RVariable* entry = ValueMap_AllocNode(&key);
    active->variables->Link(entry);
  }
  Variable_GlobalObject()->slots[0] = Ref(make("the global object"));
  // kept is in neither room list, so this object survives only if registered instances count as
  // holders too.
  kept->slots[0] = Ref(make("an instance outside the room's lists"));
  data_.values.push_back(Ref(make("a data structure")));
  Value list = Value::MakeUndefined();
  *Value_ArrayElementForWrite(&list, 3) = Ref(make("an array in a data structure"));
  // The copy in the vector is the one TearDown releases; the local is not freed here.
  data_.values.push_back(list);
  QXObjectBase* chained = make("a chain from a held object");
  held[0].object->slots[1] = Ref(chained);
  const int32_t chainedIndex = chained->list_index;

  QXObjectBase* a = QXObjectBase_Alloc(1, uint32_t(ValueKind::Undefined));
  QXObjectBase* b = QXObjectBase_Alloc(1, uint32_t(ValueKind::Undefined));
  a->slots[0] = Ref(b);
  b->slots[0] = Ref(a);
  // Read now, because a and b must not be dereferenced once collected.
  const int32_t aIndex = a->list_index, bIndex = b->list_index;
  const int32_t before = GlobalObjectList_Count();

  // The query form tells, and frees nothing.
  EXPECT_TRUE(ObjectGC_Collect(a));
  // For a query, true means unreachable and false means held, directly or through a chain.
  EXPECT_FALSE(ObjectGC_Collect(held[0].object));
  EXPECT_FALSE(ObjectGC_Collect(chained));
  EXPECT_EQ(GlobalObjectList_Count(), before);

  // The full form returns false even though it frees a and b.
  EXPECT_FALSE(ObjectGC_Collect());
  for (const Held& h : held) EXPECT_TRUE(Live(h.object, h.index)) << h.how;
  for (QXObjectBase* instance : {active, deactivated, kept}) EXPECT_TRUE(Live(instance, instance->list_index));
  EXPECT_EQ(GlobalObjectList_Get(aIndex), nullptr);
  EXPECT_EQ(GlobalObjectList_Get(bIndex), nullptr);
  EXPECT_EQ(GlobalObjectList_Count(), before - 2);
  // The two freed objects, a and b, are now in the pool.
  EXPECT_EQ(ObjectPool_Count(), 2);

  // Once nothing holds it, an object goes at the next collection.
  active->slots[0] = Value::MakeUndefined();
  const int32_t formerIndex = held[0].index;
  ObjectGC_Collect();
  EXPECT_EQ(GlobalObjectList_Get(formerIndex), nullptr);
  EXPECT_EQ(GlobalObjectList_Get(chainedIndex), nullptr) << "the chain goes with its holder";
  EXPECT_TRUE(Live(held[1].object, held[1].index));
  // Queries count as well: three of them plus two full collections make 5.
  EXPECT_EQ(ObjectGC_CollectionNumber(), 5);
}

TEST_F(ObjectGCTest, NothingHappensWithTheRuntimeOff) {
  // Off here means no service at all, not one that answers false.
  ObjectRuntimeServiceSlot().Set(nullptr);
  QXObjectBase* lone = QXObjectBase_Alloc(1, uint32_t(ValueKind::Undefined));
  const int32_t index = lone->list_index;
  EXPECT_FALSE(ObjectGC_Collect());
  // Nothing holds lone, yet the answer is false: with the runtime off, false does not mean
  // reachable.
  EXPECT_FALSE(ObjectGC_Collect(lone));
  EXPECT_EQ(GlobalObjectList_Get(index), lone);
  EXPECT_EQ(ObjectGC_CollectionNumber(), 0);
}

}  // namespace object_gc_test
