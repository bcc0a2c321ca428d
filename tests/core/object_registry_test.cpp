// The registry of script-visible objects: list growth and reuse, the pool, marking and the
// property setters.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/object_registry.h"
#include "engine/core/variable_list.h"

namespace {

// Resetting both before and after each test keeps list capacity, counts and the pool from carrying
// over between tests; the first test depends on this, since it expects the capacity to be exactly
// 128 after 128 allocations.
class ObjectRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ObjectRegistry_Reset(); }
  void TearDown() override { ObjectRegistry_Reset(); }
};

// Worked numbers: 128 allocations fill a capacity of 128, and the 129th grows it by half, 128 + 64
// = 192, landing at index 128. Freeing entry 40 empties that list slot and sets list_index to -1.
// The next allocation takes that same object back from the pool and refills index 40 rather than
// appending at 129.
TEST_F(ObjectRegistryTest, ListGrowsByHalfAndReusesTheLastFreedEntry) {
  std::vector<QXObjectBase*> objects;
  for (int i = 0; i < 128; ++i) objects.push_back(QXObjectBase_Alloc(0, 5));
  EXPECT_EQ(GlobalObjectList_Capacity(), 128);
  objects.push_back(QXObjectBase_Alloc(0, 5));
  EXPECT_EQ(GlobalObjectList_Capacity(), 192);
  EXPECT_EQ(objects.back()->list_index, 128);
  EXPECT_EQ(GlobalObjectList_Count(), 129);
  QXObjectBase* freed = objects[40];
  QXObjectBase_Free(freed);
  EXPECT_EQ(freed->list_index, -1);
  EXPECT_EQ(GlobalObjectList_Get(40), nullptr);
  QXObjectBase* again = QXObjectBase_Alloc(0, 5);
  EXPECT_EQ(again, freed);  // from the pool
  EXPECT_EQ(again->list_index, 40);
  objects[40] = again;
  // Each of the 129 objects goes back to the pool, including the reused one, so the pool count
  // equals the number ever allocated.
  for (QXObjectBase* o : objects) QXObjectBase_Free(o);
  EXPECT_EQ(GlobalObjectList_Count(), 0);
  EXPECT_EQ(ObjectPool_Count(), 129);
}

TEST_F(ObjectRegistryTest, PooledObjectsKeepTheirArrayAndTakeTheNewKind) {
  QXObjectBase* o = QXObjectBase_Alloc(4, uint32_t(ValueKind::Unset));
  ASSERT_EQ(o->slot_count, 4);
  EXPECT_TRUE(o->slots[3].Is(ValueKind::Unset));
  // The string in slot 1 must be released by the free; the test sees the slot as Undefined
  // afterwards.
  Value_SetString(&o->slots[1], "released when freed");
  Value* array = o->slots;
  QXObjectBase_Free(o);
  EXPECT_TRUE(o->slots[1].Is(ValueKind::Undefined));

  // Asking for 2 slots from an object whose array holds 4 keeps the same array. Only slot_count
  // shrinks, and the slots take the newly requested kind.
  QXObjectBase* reused = QXObjectBase_Alloc(2, uint32_t(ValueKind::Undefined));
  ASSERT_EQ(reused, o);
  EXPECT_EQ(reused->slots, array);  // fewer slots: no new array
  EXPECT_EQ(reused->slot_count, 2);
  EXPECT_TRUE(reused->slots[0].Is(ValueKind::Undefined));
  QXObjectBase_Free(reused);

  // Six slots exceed the capacity of 4, so slot_capacity becomes 6, and all six slots, old and
  // new, take the requested kind Unset.
  QXObjectBase* grown = QXObjectBase_Alloc(6, uint32_t(ValueKind::Unset));
  ASSERT_EQ(grown, o);
  EXPECT_EQ(grown->slot_capacity, 6);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(grown->slots[i].Is(ValueKind::Unset)) << i;
  QXObjectBase_Free(grown);
}

TEST_F(ObjectRegistryTest, MarkReachesObjectsThroughSlotsAndNamedVariablesOnce) {
  QXObjectBase* root = QXObjectBase_Alloc(2, uint32_t(ValueKind::Undefined));
  QXObjectBase* child = QXObjectBase_Alloc(1, uint32_t(ValueKind::Undefined));
  QXObjectBase* named = QXObjectBase_Alloc(0, uint32_t(ValueKind::Undefined));
  QXObjectBase* loose = QXObjectBase_Alloc(0, uint32_t(ValueKind::Undefined));
  // Root and child point at each other, so a marker that revisited marked objects would never
  // stop; the test expects each to end with mark 1.
  root->slots[1] = Value{{.obj = child}, 0, uint32_t(ValueKind::Object)};
  child->slots[0] = Value{{.obj = root}, 0, uint32_t(ValueKind::Object)};  // a cycle
  // The named variable is reached only through child's variable list, not through a slot.
  QXObjectBase_AddObject(child, "friend", named, 0);
  // The mark array is indexed by list_index, so it is sized to the list capacity rather than the
  // count.
  std::vector<uint8_t> marks(size_t(GlobalObjectList_Capacity()), 0);
  QXObjectBase_Mark(root, 1, marks.data(), int32_t(marks.size()));
  EXPECT_EQ(marks[size_t(root->list_index)], 1);
  EXPECT_EQ(marks[size_t(child->list_index)], 1);
  EXPECT_EQ(marks[size_t(named->list_index)], 1);
  EXPECT_EQ(marks[size_t(loose->list_index)], 0);
  EXPECT_EQ(named->mark_stamp, 1);
  // A long chain is marked without deep recursion.
  std::vector<QXObjectBase*> chain;
  for (int i = 0; i < 100000; ++i) chain.push_back(QXObjectBase_Alloc(1, uint32_t(ValueKind::Undefined)));
  for (size_t i = 0; i + 1 < chain.size(); ++i)
    chain[i]->slots[0] = Value{{.obj = chain[i + 1]}, 0, uint32_t(ValueKind::Object)};
  // With a null array and size 0 only mark_stamp is written. The 100000-long chain exercises
  // marking without deep recursion.
  QXObjectBase_Mark(chain.front(), 2, nullptr, 0);
  EXPECT_EQ(chain.back()->mark_stamp, 2);
  for (QXObjectBase* o : {root, child, named, loose}) QXObjectBase_Free(o);
  for (QXObjectBase* o : chain) QXObjectBase_Free(o);
}

TEST_F(ObjectRegistryTest, PropertySettersStoreKindAndFlags) {
  QXObjectBase* o = QXObjectBase_Alloc(0, uint32_t(ValueKind::Undefined));
  QXObjectBase_AddReal(o, "speed", 2.5, 7);
  QXObjectBase_AddString(o, "name", "zed", 1);
  QXObjectBase_AddBool(o, "alive", true, 0);
  QXObjectBase_AddNull(o, "nothing", 0);
  // Setting "speed" again replaces both the value and the flags (7 becomes 3) without adding an
  // entry, so four names remain. The integer is then read through the real field as 4.
  QXObjectBase_AddInt(o, "speed", 4, 3);  // replaces the earlier value
  EXPECT_EQ(o->variables->Count(), 4);
  const Value* speed = QXObjectBase_GetPropertySlot(o, "speed");
  EXPECT_EQ(speed->real, 4);
  EXPECT_EQ(speed->flags, 3u);
  const Value* name = QXObjectBase_GetPropertySlot(o, "name");
  EXPECT_STREQ(Value_GetStringText(name), "zed");
  EXPECT_TRUE(QXObjectBase_GetPropertySlot(o, "nothing")->Is(ValueKind::Null));
  Value copy = Value::MakeUndefined();
  Value_SetString(&copy, "shared");
  // Adding a value takes its own reference to the shared string, raising the count from 1 to 2.
  QXObjectBase_AddValue(o, "copy", &copy, 2);
  EXPECT_EQ(copy.str->refCount, 2);
  copy.SetUndefined();
  // The object stays reachable through the pool after the free, so its emptied variable list can
  // still be read.
  QXObjectBase_Free(o);  // releases every property
  EXPECT_EQ(o->variables->Count(), 0);
}

}  // namespace
