// The engine's containers: chained hash, pointer list, linked list, growable arrays.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/carray.h"
#include "engine/core/hash.h"
#include "engine/core/linked_list.h"
#include "engine/core/list.h"

namespace {

// Counts its own destruction through a shared counter so a test can tell which container ran
// delete on it; with a null counter the destructor counts nothing.
struct Tracked {
  explicit Tracked(int v, int* deaths = nullptr) : value(v), deathCount(deaths) {}
  ~Tracked() {
    if (deathCount) ++*deathCount;
  }
  int value;
  int* deathCount;
};

// Two entries under key 5: Find returns the one inserted first, and each Delete removes the
// earliest one still present. After two deletes a third returns false and Find gives nullptr.
TEST(Hash, DuplicateKeysFindFirstAndDeleteInInsertionOrder) {
  Hash<int> hash(8);
  int a = 1, b = 2;
  hash.Insert(5, &a);
  hash.Insert(5, &b);
  EXPECT_EQ(hash.Count(), 2);
  EXPECT_EQ(hash.Find(5), &a);
  EXPECT_TRUE(hash.Delete(5));
  EXPECT_EQ(hash.Find(5), &b);
  EXPECT_TRUE(hash.Delete(5));
  EXPECT_FALSE(hash.Delete(5));
  EXPECT_EQ(hash.Find(5), nullptr);
  EXPECT_EQ(hash.Count(), 0);
}

TEST(Hash, DeleteKeepsBucketLinksIntact) {
  // Keys 1, 9 and 17 share bucket 1 of an 8-bucket table: delete the middle, then the ends.
  Hash<int> hash(8);
  int v[3] = {10, 20, 30};
  hash.Insert(1, &v[0]);
  hash.Insert(9, &v[1]);
  hash.Insert(17, &v[2]);
  // Removing 9 from the middle of the 1, 9, 17 chain must leave both neighbours reachable.
  EXPECT_TRUE(hash.Delete(9));
  EXPECT_EQ(hash.Find(1), &v[0]);
  EXPECT_EQ(hash.Find(17), &v[2]);
  EXPECT_TRUE(hash.Delete(17));
  // 25 mod 8 is 1, so 25 joins the same bucket right after 17 was removed from the end of the
  // chain. This checks that the tail link was repaired.
  hash.Insert(25, &v[1]);
  EXPECT_EQ(hash.Find(25), &v[1]);
  // Removing the chain's first key, 1, must leave the later 25 reachable.
  EXPECT_TRUE(hash.Delete(1));
  EXPECT_EQ(hash.Find(25), &v[1]);
  EXPECT_EQ(hash.Count(), 1);
}

// With 4 buckets, -3 in two's complement ends in binary 01, so it falls in bucket 1 with key 1.
// Find must compare the whole key, not just the bucket.
TEST(Hash, NegativeKeysUseTheMask) {
  Hash<int> hash(4);
  int a = 7;
  hash.Insert(-3, &a);
  EXPECT_EQ(hash.Find(-3), &a);
  EXPECT_EQ(hash.Find(1), nullptr);  // same bucket, other key
}

// Bucket 0 is empty and skipped. Bucket 1 holds keys 1 then 5 (values 1, 3), bucket 2 holds 6 then
// 2 (values 0, 2), and bucket 3 holds 3 (value 4). That gives 1, 3, 0, 2, 4, and a finished walk
// reports bucket -1.
TEST(Hash, IteratesBucketByBucketThenInsertionOrder) {
  Hash<int> hash(4);
  int v[5] = {0, 1, 2, 3, 4};
  hash.Insert(6, &v[0]);  // bucket 2
  hash.Insert(1, &v[1]);  // bucket 1
  hash.Insert(2, &v[2]);  // bucket 2
  hash.Insert(5, &v[3]);  // bucket 1
  hash.Insert(3, &v[4]);  // bucket 3
  std::vector<int> seen;
  auto it = hash.GetIterator();
  for (int* p = it.Current(); p; p = it.Next()) seen.push_back(*p);
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 0, 2, 4}));
  EXPECT_EQ(it.BucketIndex(), -1);
}

TEST(Hash, EmptyIteratorEndsAtOnce) {
  Hash<int> hash(16);
  auto it = hash.GetIterator();
  EXPECT_EQ(it.Current(), nullptr);
  EXPECT_EQ(it.BucketIndex(), -1);
  EXPECT_EQ(it.Next(), nullptr);
}

// Each Clear mode disposes of values differently: kDeleteObjects deletes them,
// kDestroyAndFreeBlocks runs the destructor and frees the block, and kKeepValues leaves them
// alone. Every mode empties the table but keeps its buckets.
TEST(Hash, ClearModesDisposeValuesAsAsked) {
  int deaths = 0;
  {
    Hash<Tracked> hash(8);
    hash.Insert(1, new Tracked(1, &deaths));
    hash.Insert(2, new Tracked(2, &deaths));
    hash.Clear(Hash<Tracked>::kDeleteObjects);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(hash.Count(), 0);
    EXPECT_TRUE(hash.HasBuckets());

    // The object is built by placement new inside a MEM_ALLOC block. Only the destroy-and-free
    // mode matches how it was made, so plain delete would not suit it.
    auto* block = static_cast<Tracked*>(MEM_ALLOC(sizeof(Tracked), true));
    new (block) Tracked(3, &deaths);
    hash.Insert(3, block);
    hash.Clear(Hash<Tracked>::kDestroyAndFreeBlocks);
    EXPECT_EQ(deaths, 3);

    // A stack object: only kKeepValues may hold it, and its one death comes at scope exit.
    Tracked kept(4, &deaths);
    hash.Insert(4, &kept);
    hash.Clear(Hash<Tracked>::kKeepValues);
    EXPECT_EQ(deaths, 3);
  }
  EXPECT_EQ(deaths, 4);  // only the stack object, at scope exit
}

// An empty List has room for 32. Adding an existing pointer returns its old index 7 and leaves the
// count at 32; the 33rd distinct pointer doubles the capacity to 64.
TEST(List, AddUniqueReturnsOldIndexAndDoublesWhenFull) {
  List list;
  std::vector<int> items(40);
  EXPECT_EQ(list.Capacity(), 32);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(list.AddUnique(&items[i]), i);
  EXPECT_EQ(list.Capacity(), 32);
  EXPECT_EQ(list.AddUnique(&items[7]), 7);
  EXPECT_EQ(list.Count(), 32);
  EXPECT_EQ(list.AddUnique(&items[32]), 32);
  EXPECT_EQ(list.Capacity(), 64);
  EXPECT_EQ(list[32], &items[32]);
  EXPECT_EQ(list[0], &items[0]);
}

TEST(List, RemoveKeepsTheOrderOfTheRest) {
  List list;
  int items[4];
  for (int& item : items) list.AddUnique(&item);
  // Remove shifts later entries down: [0,1,2,3] minus items[1] gives [0,2,3], and minus items[3]
  // gives [0,2]. Re-adding items[3] therefore lands at index 2.
  EXPECT_TRUE(list.Remove(&items[1]));
  EXPECT_FALSE(list.Remove(&items[1]));
  EXPECT_TRUE(list.Remove(&items[3]));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], &items[0]);
  EXPECT_EQ(list[1], &items[2]);
  EXPECT_EQ(list.AddUnique(&items[3]), 2);
}

TEST(SLinkedList, KeepsOrderAndRemovesFromAnyPosition) {
  SLinkedList<int> list;
  int v[4] = {1, 2, 3, 4};
  for (int& x : v) list.AddTail(&x);
  // Removing the head (v[0]), the tail (v[3]) and a middle node (v[1]) leaves v[2] alone, so head
  // and tail must be the same node. AddHead then gives 1, 3, and PopHead on an empty list returns
  // nullptr.
  EXPECT_TRUE(list.Remove(&v[0]));
  EXPECT_TRUE(list.Remove(&v[3]));
  EXPECT_TRUE(list.Remove(&v[1]));
  EXPECT_FALSE(list.Remove(&v[1]));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Head(), list.Tail());
  list.AddHead(&v[0]);
  std::vector<int> seen;
  for (int* p : list) seen.push_back(*p);
  EXPECT_EQ(seen, (std::vector<int>{1, 3}));
  EXPECT_EQ(list.PopHead(), &v[0]);
  EXPECT_EQ(list.PopHead(), &v[2]);
  EXPECT_EQ(list.PopHead(), nullptr);
  EXPECT_TRUE(list.Empty());
}

TEST(SLinkedList, ClearDeletesOwnedItemsOnlyWhenAsked) {
  int deaths = 0;
  Tracked kept(0, &deaths);
  SLinkedList<Tracked> list;
  list.AddTail(new Tracked(1, &deaths));
  list.AddTail(new Tracked(2, &deaths));
  // Clear(true) deletes the items. Clear(false) at 168 only unlinks, so the stack object survives
  // the list.
  list.Clear(true);
  EXPECT_EQ(deaths, 2);
  list.AddTail(&kept);
  list.Clear(false);
  EXPECT_EQ(deaths, 2);
}

TEST(CArray, ClassArrayDeletesWhatItDropsAndReplaces) {
  int deaths = 0;
  {
    cARRAY_CLASS<Tracked> array;
    EXPECT_EQ(array.Length(), 0);
    // Set past the end grows the length to index + 1 with null gaps, and Get outside 0..Length-1
    // gives nullptr. Set over an occupied slot deletes the old object, Tracked 1, so deaths
    // reaches 1.
    array.Add(new Tracked(1, &deaths));
    array.Set(3, new Tracked(2, &deaths));
    EXPECT_EQ(array.Length(), 4);
    EXPECT_EQ(array.Get(1), nullptr);
    EXPECT_EQ(array.Get(-1), nullptr);
    EXPECT_EQ(array.Get(4), nullptr);
    array.Set(0, new Tracked(3, &deaths));  // replaces and deletes the first
    EXPECT_EQ(deaths, 1);
    // Detach takes Tracked 2 out of slot 3, so SetLength(1) deletes nothing. Deleting it by hand
    // makes 2, and the array's destructor deletes Tracked 3 in slot 0, making 3.
    Tracked* detached = array.Detach(3);
    array.SetLength(1);
    EXPECT_EQ(deaths, 1);
    delete detached;
    EXPECT_EQ(deaths, 2);
  }
  EXPECT_EQ(deaths, 3);
}

TEST(CArray, NoDeleteArrayLeavesItsObjects) {
  int deaths = 0;
  Tracked a(1, &deaths), b(2, &deaths);
  {
    // Neither SetLength(0) nor the destructor deletes anything, and the same pointer may be added
    // again.
    cARRAY_CLASS_NO_DELETE<Tracked> array;
    array.Add(&a);
    array.Add(&b);
    array.SetLength(0);
    array.Add(&a);
  }
  EXPECT_EQ(deaths, 0);
}

// The array's destructor frees the 10-byte block, so the block count returns to its start. The
// stack buffer was never handed out by the memory manager.
TEST(CArray, MemoryArrayFreesOnlyTrackedBlocks) {
  const int32_t blocks = MemoryManager::BlockCount();
  char local[8];
  {
    cARRAY_MEMORY<char> array;
    array.Add(static_cast<char*>(MEM_ALLOC(10, true)));
    array.Add(local);  // not ours: must not be freed
    EXPECT_EQ(array.Length(), 2);
  }
  EXPECT_EQ(MemoryManager::BlockCount(), blocks);
}

TEST(CArray, StructureArrayGrowsWithZeroedRecords) {
  struct Rec {
    int a;
    float b;
  };
  cARRAY_STRUCTURE<Rec> array;
  // Setting index 2 on an empty array gives length 3 with zeroed records at 0 and 1.
  array.Set(2, Rec{5, 1.5f});
  EXPECT_EQ(array.Length(), 3);
  EXPECT_EQ(array.Get(0).a, 0);
  EXPECT_EQ(array.Get(2).b, 1.5f);
  // At past the end gives nullptr, while Get past the end (index 7 below) reads as a zeroed
  // record.
  EXPECT_EQ(array.At(3), nullptr);
  // Shrinking then growing again must not bring the old record back.
  array.SetLength(1);
  array.SetLength(3);
  EXPECT_EQ(array.Get(2).a, 0);
  EXPECT_EQ(array.Get(7).a, 0);
}

}  // namespace
