// Named variable lists: lookup by id, name and value, the shared pool, copying, iteration order
// and the saved record with names the running game does not know.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_list.h"
#include "engine/core/variable_names.h"
#include "tests/core/item_buffer.h"

namespace {

// A world whose UnsetVariablesAreErrors answers true; once it is installed, a read of an unknown
// id fails and gives the unset marker rather than 0.
struct StrictWorld : WorldServices {
  bool UnsetVariablesAreErrors() override { return true; }
};

// Each test starts and ends with fresh error state and a fresh name table, and errors are caught.
// TearDown also clears the world and data slots and the console so that settings made by one test
// do not reach the next.
class VariableListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RuntimeError_Reset();
    Code_Variable_Reset();
    CatchErrors = true;
  }
  void TearDown() override {
    WorldServiceSlot().Set(nullptr);
    DataServiceSlot().Set(nullptr);
    Code_Variable_Reset();
    Console_Reset();
    RuntimeError_Reset();
  }
  // Collects each entry's integer key in the list's own iteration order, bucket by bucket and then
  // along each chain, so tests can compare exact sequences.
  static std::vector<int32_t> Ids(const CVariableList& list) {
    std::vector<int32_t> ids;
    for (CVariableList::Iterator it = list.Begin(); it.current; it.Next()) ids.push_back(it.current->key.i32);
    return ids;
  }
  static Value Real(double d) { return Value::MakeReal(d); }
};

}  // namespace

// With the default world the read succeeds as 0; with StrictWorld it fails with 12345678.9.
// Neither read adds an entry, so Count stays 0.
TEST_F(VariableListTest, UnknownIdsReadAsZeroOrAsTheUnsetMarker) {
  CVariableList list;
  Value out = Value::MakeUndefined();
  EXPECT_TRUE(list.GetVar(100005, kArrayWholeValue, &out));
  EXPECT_EQ(out.real, 0.0);
  StrictWorld strict;
  WorldServiceSlot().Set(&strict);
  EXPECT_FALSE(list.GetVar(100005, kArrayWholeValue, &out));
  EXPECT_EQ(out.real, 12345678.9);
  EXPECT_EQ(list.Count(), 0);
}

// 100000 and 100064 land in the same bucket and must both stay reachable. Writing element 3 of an
// id that has no entry creates that entry as an array, so it counts toward the 3.
TEST_F(VariableListTest, IdsSharingABucketAreBothFoundAndElementsMakeArrays) {
  CVariableList list;
  Value a = Real(1), b = Real(2), c = Real(7);
  list.SetVar(100000, kArrayWholeValue, &a);
  list.SetVar(100064, kArrayWholeValue, &b);
  list.SetVar(100001, 3, &c);  // element 3 of an absent variable
  EXPECT_EQ(list.Count(), 3);
  Value out = Value::MakeUndefined();
  ASSERT_TRUE(list.GetVar(100000, kArrayWholeValue, &out));
  EXPECT_EQ(out.real, 1.0);
  ASSERT_TRUE(list.GetVar(100064, kArrayWholeValue, &out));
  EXPECT_EQ(out.real, 2.0);
  EXPECT_TRUE(list.Find(100001)->value.Is(ValueKind::Array));
  ASSERT_TRUE(list.GetVar(100001, 3, &out));
  EXPECT_EQ(out.real, 7.0);
  // Bucket 0 holds 100064 then 100000 (new entries go first), bucket 1 holds 100001.
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{100064, 100000, 100001}));
}

// Remove releases the entry's reference to the string and parks the node in a shared pool, and the
// next SetVar takes that node back. Clear and Value_Free at the end release the last references.
TEST_F(VariableListTest, RemovedEntriesGoToThePoolAndAreReused) {
  CVariableList list;
  Value v = Value::MakeUndefined();
  Value_SetString(&v, "held");
  list.SetVar(100002, kArrayWholeValue, &v);
  // Two references: one held by v and one by the list's copy.
  EXPECT_EQ(v.str->refCount, 2);
  const int32_t pooled = VariableList_PoolSize();
  list.Remove(list.Find(100002));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(v.str->refCount, 1);  // the entry's copy was released
  EXPECT_EQ(VariableList_PoolSize(), pooled + 1);
  list.SetVar(100003, kArrayWholeValue, &v);
  EXPECT_EQ(VariableList_PoolSize(), pooled);
  list.Clear();
  Value_Free(&v);
}

// Names match case-sensitively. The node keyed by the real 42 is not found by the integer id 42.
TEST_F(VariableListTest, NamedAndValueKeyedEntries) {
  CVariableList list;
  list.Link(CVariableList::AllocNamedNode("speed"));
  Value key = Value::MakeReal(42);
  RVariable* byValue = ValueMap_AllocNode(&key);
  list.Link(byValue);
  ASSERT_NE(list.FindByName("speed"), nullptr);
  EXPECT_EQ(list.FindByName("Speed"), nullptr);
  EXPECT_EQ(list.FindByKey(&key), byValue);
  EXPECT_EQ(list.Find(42), nullptr);  // a real key is no id
}

// All three ids share one chain, which iterates newest first in the source. CopyFrom drops what
// the copy held before (100005) and builds each chain in reverse.
TEST_F(VariableListTest, CopyReversesEachBucketChain) {
  CVariableList source;
  for (int32_t id : {100000, 100064, 100128}) {
    Value v = Real(id);
    source.SetVar(id, kArrayWholeValue, &v);
  }
  CVariableList copy;
  Value stale = Real(1);
  copy.SetVar(100005, kArrayWholeValue, &stale);
  copy.CopyFrom(source);
  EXPECT_EQ(Ids(source), (std::vector<int32_t>{100128, 100064, 100000}));
  EXPECT_EQ(Ids(copy), (std::vector<int32_t>{100000, 100064, 100128}));
  Value out = Value::MakeUndefined();
  ASSERT_TRUE(copy.GetVar(100064, kArrayWholeValue, &out));
  EXPECT_EQ(out.real, 100064.0);
}

TEST_F(VariableListTest, SavedRecordSkipsUnknownNamesWithAWarning) {
  ItemBuffer buffer;
  DataServiceSlot().Set(&buffer);
  const int32_t hp = Code_Variable_FindOrAdd("hp");
  const int32_t gone = Code_Variable_FindOrAdd("gone");
  const int32_t name = Code_Variable_FindOrAdd("name");
  CVariableList list;
  Value v = Real(9);
  list.SetVar(hp, kArrayWholeValue, &v);
  list.SetVar(gone, kArrayWholeValue, &v);
  Value text = Value::MakeUndefined();
  Value_SetString(&text, "Ada");
  list.SetVar(name, kArrayWholeValue, &text);
  Value_Free(&text);
  list.Remove(list.Find(gone));
  list.SetVar(gone, kArrayWholeValue, &v);  // back again
  // The first item written is the entry count. It is 3 after the remove and re-add, so the removed
  // entry is not counted twice.
  ASSERT_TRUE(list.Serialise(buffer.Handle()));
  EXPECT_EQ(buffer.items.front().second.real, 3.0);

  // The running game no longer knows "gone".
  Code_Variable_Reset();
  // Only two names are registered again, in another order, so the ids at load differ from those at
  // save. Loading must match entries by name, and "gone" finds none.
  Code_Variable_FindOrAdd("name");
  Code_Variable_FindOrAdd("hp");
  const std::string log = ::testing::TempDir() + "variable_list_test.log";
  std::remove(log.c_str());
  // Console output goes to a temporary file, with stdout silenced, so that the warning can be
  // compared as exact text.
  Console_Settings().debugOutputFile = log;
  Console_Settings().silenceStdout = true;
  CVariableList loaded;
  ASSERT_TRUE(loaded.Deserialise(buffer.Handle()));
  EXPECT_EQ(loaded.Count(), 2);
  Value out = Value::MakeUndefined();
  ASSERT_TRUE(loaded.GetVar(Code_Variable_Lookup("hp"), kArrayWholeValue, &out));
  EXPECT_EQ(out.real, 9.0);
  ASSERT_TRUE(loaded.GetVar(Code_Variable_Lookup("name"), kArrayWholeValue, &out));
  EXPECT_STREQ(Value_GetStringText(&out), "Ada");
  Value_Free(&out);
  std::ifstream in(log);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "WARNING: Load game failed to find variable \"gone\"\n");
  std::remove(log.c_str());

  // A record cut short fails without leaving half an entry.
  Value_Free(&buffer.items.back().second);
  // Dropping the last item and rewinding makes the record end early, so Deserialise runs out of
  // items partway through.
  buffer.items.pop_back();
  buffer.next = 0;
  EXPECT_FALSE(loaded.Deserialise(buffer.Handle()));
  EXPECT_LE(loaded.Count(), 2);
}
