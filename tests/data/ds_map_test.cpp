// Maps: the id tables and the common failure (shown on maps), keys found by hash and value even
// when their CRC-32 collide, bucket-order iteration, marks and the nested structures they own,
// the text form and the entry points that asynchronous events build their maps with.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/crc32.h"
#include "engine/core/seams/data_services.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/world/runner.h"
#include "tests/data/ds_test_support.h"

namespace {

class DsMapTest : public DsTest {
 protected:
  // Ids come back as doubles from the built-ins and are narrowed here.
  static int32_t NewMap() { return int32_t(Num("ds_map_create", {})); }
  static int32_t NewList() { return int32_t(Num("ds_list_create", {})); }
  // Kind 1 asks about maps and kind 2 about lists in ds_exists.
  static bool MapLive(int32_t id) { return Num("ds_exists", {R(id), R(1)}) == 1; }
  static bool ListLive(int32_t id) { return Num("ds_exists", {R(id), R(2)}) == 1; }
  // Keys in iteration order, through find_first and find_next (as a game walks a map).
  static std::vector<std::string> Keys(int32_t id) {
    std::vector<std::string> keys;
    Value key = Ds("ds_map_find_first", {R(id)});
    while (!key.Is(ValueKind::Undefined)) {
      keys.push_back(key.Is(ValueKind::String) ? Text(key) : std::to_string(key.real));
      Value next = Ds("ds_map_find_next", {R(id), key});
      key = next;
    }
    return keys;
  }
};

TEST_F(DsMapTest, IdsTakeTheFirstFreeSlotAndTheTableGrowsBySixteen) {
  // After 0, 1 and 2, freeing 1 makes the next create reuse 1 and the one after take 3.
  EXPECT_EQ(NewMap(), 0);
  EXPECT_EQ(NewMap(), 1);
  EXPECT_EQ(NewMap(), 2);
  Do("ds_map_destroy", {R(1)});
  EXPECT_EQ(NewMap(), 1);
  EXPECT_EQ(NewMap(), 3);
  EXPECT_EQ(DsMapTable().Capacity(), 16);
  // Ids 4 to 15 fill the first 16 slots, so id 16 forces growth to 32 while the count is 17.
  for (int i = 4; i < 16; ++i) NewMap();
  EXPECT_EQ(NewMap(), 16);
  EXPECT_EQ(DsMapTable().Capacity(), 32);
  EXPECT_EQ(DsMapTable().Count(), 17);
}

TEST_F(DsMapTest, ExistsAnswersPerKindWithoutReports) {
  // Id 5 does not exist before six maps are made; afterwards it exists as a map but not as a list.
  EXPECT_EQ(Num("ds_exists", {R(5), R(1)}), 0);
  for (int i = 0; i < 6; ++i) NewMap();
  EXPECT_EQ(Num("ds_exists", {R(5), R(1)}), 1);
  EXPECT_EQ(Num("ds_exists", {R(5), R(2)}), 0);
  // An unknown kind such as 7 answers 0 and reports nothing.
  EXPECT_EQ(Reports("ds_exists", {R(5), R(7)}), 0);
  EXPECT_EQ(Num("ds_exists", {R(5), R(7)}), 0);
  Do("ds_map_destroy", {R(5)});
  EXPECT_EQ(Num("ds_exists", {R(5), R(1)}), 0);
}

TEST_F(DsMapTest, MissingIdsReportTheCommonFailure) {
  // Maps 0 and 1 are made and 1 is freed, so the table ends at slot 1: id 2 lies beyond it even
  // though the capacity is 16.
  NewMap();
  NewMap();
  Do("ds_map_destroy", {R(1)});
  struct Case {
    const char* name;
    std::vector<Value> args;
    int reports;
  };
  const Case cases[] = {
      {"ds_map_size", {R(7)}, 1},
      {"ds_map_size", {R(1)}, 1},
      {"ds_map_destroy", {R(1)}, 0},   // a freed slot inside the table is passed over
      {"ds_map_destroy", {R(2)}, 1},   // beyond the table
      {"ds_map_destroy", {R(-1)}, 1},
      {"ds_map_copy", {R(0), R(1)}, 1},
      {"ds_map_copy", {R(1), R(0)}, 1},
      {"ds_map_clear", {R(0)}, 0},
  };
  for (const Case& c : cases) {
    std::vector<Value> args = c.args;
    std::vector<Value*> ptrs;
    for (Value& v : args) ptrs.push_back(&v);
    // Clearing the flag before each call ties every report to one call.
    ErrorSeen = false;
    Value result = Call(c.name, ptrs);
    Release(result);
    // The message streams the first argument so a failing case can be told apart.
    EXPECT_EQ(ErrorSeen ? 1 : 0, c.reports) << c.name << " " << c.args[0].real;
    if (c.reports) {
      EXPECT_TRUE(Reported("Data structure with index does not exist.")) << c.name;
    }
  }
  // The adds return 0 when the map is missing; set_pre returns the value all the same.
  EXPECT_EQ(Num("ds_map_add", {R(9), R(1), R(2)}), 0);
  EXPECT_EQ(Num("ds_map_replace", {R(9), R(1), R(2)}), 0);
  EXPECT_EQ(Num("ds_map_set_pre", {R(9), R(1), R(2)}), 2);
}

TEST_F(DsMapTest, AddSetReplaceAndDelete) {
  const int32_t m = NewMap();
  EXPECT_EQ(Num("ds_map_add", {R(m), Str("a"), R(1)}), 1);
  // ds_map_add refuses an existing key and keeps 1, while replace answers 0 for a new key and 1
  // for an existing one.
  EXPECT_EQ(Num("ds_map_add", {R(m), Str("a"), R(2)}), 0);
  EXPECT_EQ(Num("ds_map_find_value", {R(m), Str("a")}), 1);
  EXPECT_EQ(Num("ds_map_replace", {R(m), Str("b"), R(3)}), 0);
  EXPECT_EQ(Num("ds_map_replace", {R(m), Str("b"), R(4)}), 1);
  EXPECT_EQ(Num("ds_map_find_value", {R(m), Str("b")}), 4);
  EXPECT_EQ(Num("ds_map_set_post", {R(m), Str("c"), R(5)}), 5);  // new key: the new value
  EXPECT_EQ(Num("ds_map_set_post", {R(m), Str("c"), R(6)}), 5);  // the value it had
  // set_pre answers the value that was set.
  EXPECT_EQ(Txt("ds_map_set_pre", {R(m), Str("d"), Str("x")}), "x");
  EXPECT_EQ(Txt("ds_map_find_value", {R(m), Str("d")}), "x");
  EXPECT_EQ(Num("ds_map_size", {R(m)}), 4);
  // After the four keys a, b, c and d, deleting a leaves 3, and looking it up gives undefined.
  Do("ds_map_delete", {R(m), Str("a")});
  EXPECT_EQ(Num("ds_map_exists", {R(m), Str("a")}), 0);
  EXPECT_EQ(Num("ds_map_size", {R(m)}), 3);
  Value absent = Ds("ds_map_find_value", {R(m), Str("a")});
  EXPECT_TRUE(absent.Is(ValueKind::Undefined));
  Do("ds_map_clear", {R(m)});
  EXPECT_EQ(Num("ds_map_empty", {R(m)}), 1);
}

TEST_F(DsMapTest, KeysOfOtherKindsOrSignsStayApart) {
  const int32_t m = NewMap();
  // The real 1 and the text "1" are two keys, and 0.0 and -0.0 are kept apart too, so four keys
  // result.
  Do("ds_map_add", {R(m), R(1), Str("number")});
  Do("ds_map_add", {R(m), Str("1"), Str("text")});
  Do("ds_map_add", {R(m), R(0.0), Str("zero")});
  Do("ds_map_add", {R(m), R(-0.0), Str("minus zero")});
  EXPECT_EQ(Num("ds_map_size", {R(m)}), 4);
  EXPECT_EQ(Txt("ds_map_find_value", {R(m), R(1)}), "number");
  EXPECT_EQ(Txt("ds_map_find_value", {R(m), Str("1")}), "text");
  EXPECT_EQ(Txt("ds_map_find_value", {R(m), R(-0.0)}), "minus zero");
}

// "plumless" and "buckeroo" share a CRC-32: set and delete must still tell them apart.
TEST_F(DsMapTest, KeysWithTheSameHashStayTwoKeys) {
  // The assertion guards the premise: if the two strings stopped sharing a CRC-32 the test would
  // prove nothing.
  ASSERT_EQ(CRC32_String("plumless"), CRC32_String("buckeroo"));
  const int32_t m = NewMap();
  Do("ds_map_set", {R(m), Str("plumless"), R(1)});
  Do("ds_map_set", {R(m), Str("buckeroo"), R(2)});
  EXPECT_EQ(Num("ds_map_size", {R(m)}), 2);
  EXPECT_EQ(Num("ds_map_find_value", {R(m), Str("plumless")}), 1);
  EXPECT_EQ(Num("ds_map_find_value", {R(m), Str("buckeroo")}), 2);
  // Setting one colliding key must not overwrite the other, and deleting it must not remove the
  // survivor.
  Do("ds_map_set", {R(m), Str("buckeroo"), R(3)});
  EXPECT_EQ(Num("ds_map_find_value", {R(m), Str("plumless")}), 1);
  Do("ds_map_delete", {R(m), Str("buckeroo")});
  EXPECT_EQ(Num("ds_map_find_value", {R(m), Str("plumless")}), 1);
  EXPECT_EQ(Num("ds_map_exists", {R(m), Str("buckeroo")}), 0);
  Do("ds_map_delete", {R(m), Str("buckeroo")});  // absent: the other key stays
  EXPECT_EQ(Num("ds_map_size", {R(m)}), 1);
}

TEST_F(DsMapTest, IterationIsBucketOrderAndOneBucketKeepsInsertionOrder) {
  // A single bucket means every key shares one chain, so iteration is plain insertion order.
  const int32_t one = int32_t(Num("ds_map_create", {R(1)}));
  for (const char* k : {"zeta", "alpha", "mid"}) Do("ds_map_add", {R(one), Str(k), R(0)});
  EXPECT_EQ(Keys(one), (std::vector<std::string>{"zeta", "alpha", "mid"}));
  EXPECT_EQ(Txt("ds_map_find_last", {R(one)}), "mid");
  EXPECT_EQ(Txt("ds_map_find_previous", {R(one), Str("alpha")}), "zeta");
  // find_previous of the first key, find_next of the last, and find_next of a key not in the map
  // all give undefined.
  Value none = Ds("ds_map_find_previous", {R(one), Str("zeta")});
  EXPECT_TRUE(none.Is(ValueKind::Undefined));
  none = Ds("ds_map_find_next", {R(one), Str("mid")});
  EXPECT_TRUE(none.Is(ValueKind::Undefined));
  none = Ds("ds_map_find_next", {R(one), Str("absent")});
  EXPECT_TRUE(none.Is(ValueKind::Undefined));

  // With 4096 buckets the order follows the hashes' low 12 bits, whatever the insertion order.
  const int32_t m = NewMap();
  std::vector<std::pair<uint32_t, std::string>> expected;
  for (const char* k : {"apple", "pear", "plum", "fig", "kiwi", "lime"}) {
    Do("ds_map_add", {R(m), Str(k), R(0)});
    // Each key's bucket is its CRC-32 masked to 12 bits; the stable sort keeps insertion order
    // among keys in the same bucket, matching how one bucket keeps order.
    expected.emplace_back(CRC32_String(k) & 4095u, k);
  }
  std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<std::string> order;
  for (auto& e : expected) order.push_back(e.second);
  EXPECT_EQ(Keys(m), order);
  // An empty map answers undefined to find_first.
  Value empty = Ds("ds_map_find_first", {R(NewMap())});
  EXPECT_TRUE(empty.Is(ValueKind::Undefined));
}

// Long buckets are found through the lookup index; the buckets keep the order a game sees.
TEST_F(DsMapTest, LargeMapsFindThroughTheIndexAndKeepBucketOrder) {
  // One bucket gives a single 300-key chain whose order can be predicted; 16 buckets check lookup
  // across several chains.
  for (int buckets : {1, 16}) {
    const int32_t m = int32_t(Num("ds_map_create", {R(buckets)}));
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
      const std::string key = "k" + std::to_string(i);
      Do("ds_map_set", {R(m), Str(key.c_str()), R(i)});
      if (buckets == 1) expected.push_back(key);
    }
    Do("ds_map_set", {R(m), Str("plumless"), R(-1)});
    Do("ds_map_set", {R(m), Str("buckeroo"), R(-2)});
    // Deleting the even keys leaves only the odd ones, hence the expected i % 2.
    for (int i = 0; i < 300; i += 2) Do("ds_map_delete", {R(m), Str(("k" + std::to_string(i)).c_str())});
    for (int i = 0; i < 300; ++i)
      ASSERT_EQ(Num("ds_map_exists", {R(m), Str(("k" + std::to_string(i)).c_str())}), i % 2) << buckets << " " << i;
    for (int i = 300; i < 700; ++i) Do("ds_map_add", {R(m), Str(("k" + std::to_string(i)).c_str()), R(i)});
    EXPECT_EQ(Num("ds_map_find_value", {R(m), Str("k699")}), 699);
    EXPECT_EQ(Num("ds_map_find_value", {R(m), Str("k301")}), 301);
    EXPECT_EQ(Num("ds_map_find_value", {R(m), Str("buckeroo")}), -2);
    Do("ds_map_delete", {R(m), Str("plumless")});
    EXPECT_EQ(Num("ds_map_find_value", {R(m), Str("buckeroo")}), -2);
    // 300 keys, plus the 2 colliding ones, minus 150 deleted, plus 400 added, minus plumless,
    // gives 551.
    EXPECT_EQ(Num("ds_map_size", {R(m)}), 551);
    if (buckets == 1) {
      std::vector<std::string> order;
      // The surviving odd keys in insertion order, then buckeroo, then k300 to k699.
      for (size_t i = 1; i < expected.size(); i += 2) order.push_back(expected[i]);
      order.push_back("buckeroo");
      for (int i = 300; i < 700; ++i) order.push_back("k" + std::to_string(i));
      EXPECT_EQ(Keys(m), order);
    }
    // Repeated keys read from a text: the older pair is the one found, as in its bucket.
    std::string text;
    // Key k in hex, with 50 pairs whose value is 2.0 followed by 50 whose value is 1.0; reading
    // replaces the map's contents and keeps every repeated pair.
    for (int i = 0; i < 100; ++i) text += (i ? "," : "") + std::string("1:6B:") + (i < 50 ? "40" : "3FF0");
    Do("ds_map_read", {R(m), Str(text.c_str())});
    EXPECT_EQ(Num("ds_map_size", {R(m)}), 100);
    EXPECT_EQ(Num("ds_map_find_value", {R(m), Str("k")}), 2);
    // Whichever single pair the delete removes, a pair holding 2 is still found first.
    Do("ds_map_delete", {R(m), Str("k")});
    EXPECT_EQ(Num("ds_map_find_value", {R(m), Str("k")}), 2);
  }
}

TEST_F(DsMapTest, BucketCountsBelowOneMakeAUsableMap) {
  for (double count : {0.0, -5.0}) {
    const int32_t m = int32_t(Num("ds_map_create", {R(count)}));
    for (int i = 0; i < 50; ++i) Do("ds_map_add", {R(m), R(i), R(i * 2)});
    EXPECT_EQ(Num("ds_map_size", {R(m)}), 50);
    EXPECT_EQ(Num("ds_map_find_value", {R(m), R(49)}), 98);
    // Zero and negative counts fall back to the default bucket count.
    EXPECT_EQ(GetDsMap(m)->BucketCount(), kDsMapDefaultBuckets);
  }
}

TEST_F(DsMapTest, RoundedIdsOfFindValue) {
  // Map i holds its own id under "id", so each lookup shows which map was used.
  for (int i = 0; i < 5; ++i) {
    const int32_t m = NewMap();
    Do("ds_map_add", {R(m), Str("id"), R(m)});
  }
  // A lookup id is rounded half to even, so 2.5 reads map 2 and 3.5 reads map 4, while exists
  // truncates 2.7 to map 2 and find_value rounds it to map 3.
  EXPECT_EQ(Num("ds_map_find_value", {R(2.5), Str("id")}), 2);
  EXPECT_EQ(Num("ds_map_find_value", {R(3.5), Str("id")}), 4);
  EXPECT_EQ(Num("ds_map_exists", {R(2.7), Str("id")}), 1);  // truncated to map 2
  EXPECT_EQ(Num("ds_map_find_value", {R(2.7), Str("id")}), 3);
}

TEST_F(DsMapTest, MarkedValuesOwnTheirNestedStructures) {
  const int32_t a = NewMap(), b = NewMap(), c = NewMap();
  const int32_t list = NewList();
  EXPECT_EQ(Num("ds_map_add_map", {R(a), Str("b"), R(b)}), 1);
  EXPECT_EQ(Num("ds_map_add_list", {R(a), Str("l"), R(list)}), 1);
  EXPECT_EQ(Num("ds_map_add_map", {R(a), Str("c"), R(c)}), 1);
  // Handed out without the mark.
  Value v = Ds("ds_map_find_value", {R(a), Str("b")});
  // The value is handed out with kind 0 and the map's id as its real.
  EXPECT_EQ(v.kind, 0u);
  EXPECT_EQ(v.real, b);
  // The copy carries the marks too.
  const int32_t copy = NewMap();
  Do("ds_map_copy", {R(copy), R(a)});
  Value key = Str("b");
  // Find is used directly because find_value strips the mark.
  EXPECT_EQ(GetDsMap(copy)->Find(&key)->value.kind, kDsMapMark);
  Release(key);
  // Deleting a marked pair leaves its map alive; destroying the holder destroys the rest.
  Do("ds_map_delete", {R(a), Str("c")});
  EXPECT_TRUE(MapLive(c));
  Do("ds_map_destroy", {R(a)});
  EXPECT_FALSE(MapLive(a));
  EXPECT_FALSE(MapLive(b));
  EXPECT_FALSE(ListLive(list));
  EXPECT_TRUE(MapLive(c));
}

TEST_F(DsMapTest, MarkedAddsCheckTheirValue) {
  const int32_t m = NewMap();
  const int32_t list = NewList();
  struct Case {
    const char* name;
    Value value;
    const char* report;  // null: accepted
  };
  // Every failing case uses a fresh key and must answer 0 without adding the key; a text is
  // refused as a list index.
  const Case cases[] = {
      {"ds_map_add_list", R(list), nullptr},
      {"ds_map_add_list", R(5), "Invalid list index for value"},
      {"ds_map_add_list", Str("0"), "Invalid list index for value"},
      {"ds_map_add_map", R(m), nullptr},
      {"ds_map_add_map", R(3), "Invalid map index for value"},
      {"ds_map_replace_list", R(9), "Invalid list index for value"},
      // A map replaced in is checked against the map table and marked as a map.
      {"ds_map_replace_map", R(list + 7), "Invalid map index for value"},
      {"ds_map_replace_map", R(m), nullptr},
  };
  int k = 0;
  for (const Case& c : cases) {
    ErrorSeen = false;
    const std::string key = "k" + std::to_string(k++);
    Value v = c.value;
    const double result = Num(c.name, {R(m), Str(key.c_str()), v});
    EXPECT_EQ(ErrorSeen, c.report != nullptr) << c.name << " " << key;
    if (c.report) {
      EXPECT_TRUE(Reported(c.report)) << c.name << " " << LastReport();
      EXPECT_EQ(result, 0);
      EXPECT_EQ(Num("ds_map_exists", {R(m), Str(key.c_str())}), 0);
    }
  }
  Value last = Str("k7");
  // k7 was added by the last, accepted replace_map, so its stored value carries the map mark.
  EXPECT_EQ(GetDsMap(m)->Find(&last)->value.kind, kDsMapMark);
  Release(last);
}

TEST_F(DsMapTest, MarkCyclesDestroyEachStructureOnce) {
  // A map that owns itself, two maps that own each other, and a list and map in a ring.
  const int32_t self = NewMap();
  // Clearing a map that owns itself must not destroy the map being cleared, yet destroying it
  // afterwards works once.
  Do("ds_map_add_map", {R(self), Str("me"), R(self)});
  Do("ds_map_clear", {R(self)});
  EXPECT_TRUE(MapLive(self));
  Do("ds_map_add_map", {R(self), Str("me"), R(self)});
  Do("ds_map_destroy", {R(self)});
  EXPECT_FALSE(MapLive(self));

  const int32_t a = NewMap(), b = NewMap();
  Do("ds_map_add_map", {R(a), Str("b"), R(b)});
  Do("ds_map_add_map", {R(b), Str("a"), R(a)});
  // Clearing a destroys b through its mark, and b's mark back on a does not take a with it.
  Do("ds_map_clear", {R(a)});
  EXPECT_TRUE(MapLive(a));
  EXPECT_FALSE(MapLive(b));

  const int32_t m = NewMap(), l = NewList();
  Do("ds_map_add_list", {R(m), Str("l"), R(l)});
  // The list's element 0 is marked as a map so the list owns m while m owns the list; destroying
  // the list ends both without a second destroy of either.
  Do("ds_list_add", {R(l), R(m)});
  Do("ds_list_mark_as_map", {R(l), R(0)});
  Do("ds_list_destroy", {R(l)});
  EXPECT_FALSE(MapLive(m));
  EXPECT_FALSE(ListLive(l));
}

TEST_F(DsMapTest, TextFormExamples) {
  const int32_t m = NewMap();
  // Each pair is written as a kind digit, the key in hex and the value in hex; the digit is 1 for
  // a text key with a real value, 3 when both are texts, and an empty map writes as nothing.
  EXPECT_EQ(Txt("ds_map_write", {R(m)}), "");
  Do("ds_map_add", {R(m), Str("a"), R(1)});
  EXPECT_EQ(Txt("ds_map_write", {R(m)}), "1:61:3FF0");
  Do("ds_map_replace", {R(m), Str("a"), Str("x")});
  EXPECT_EQ(Txt("ds_map_write", {R(m)}), "3:61:78");

  struct Case {
    Value key, value;
    const char* text;
  };
  const Case cases[] = {
      {R(2), R(0), "0:40:"},
      {R(-0.0), R(1), "0:80:3FF0"},
      {R(0), Str(""), "2::"},
  };
  for (const Case& c : cases) {
    const int32_t one = NewMap();
    Value k = c.key, v = c.value;
    Do("ds_map_add", {R(one), k, v});
    EXPECT_EQ(Txt("ds_map_write", {R(one)}), c.text);
  }
}

TEST_F(DsMapTest, TextFormRoundTripKeepsStringsAndRealBitsAndDropsMarks) {
  const int32_t m = NewMap(), nested = NewMap();
  Do("ds_map_add", {R(m), Str("name"), Str("Ann\xC3\xA9")});
  Do("ds_map_add", {R(m), R(3.25), R(-7.5)});
  // The int64 pair tests whether the 64-bit pattern survives the text form.
  Do("ds_map_add", {R(m), Value::MakeInt64(5), Value::MakeInt64(1) });
  Do("ds_map_add_map", {R(m), Str("child"), R(nested)});
  const std::string text = Txt("ds_map_write", {R(m)});
  const int32_t back = NewMap();
  // The "old" pair is gone after the read, which shows that reading replaces the contents; four
  // pairs remain.
  Do("ds_map_add", {R(back), Str("old"), R(1)});
  Do("ds_map_read", {R(back), Str(text.c_str())});
  EXPECT_EQ(Num("ds_map_size", {R(back)}), 4);
  EXPECT_EQ(Txt("ds_map_find_value", {R(back), Str("name")}), "Ann\xC3\xA9");
  EXPECT_EQ(Num("ds_map_find_value", {R(back), R(3.25)}), -7.5);
  // An int64 comes back as the real with the same bits.
  Value key = Value::MakeReal(0);
  key.i64 = 5;
  Value v = Ds("ds_map_find_value", {R(back), key});
  ASSERT_TRUE(v.Is(ValueKind::Real));
  EXPECT_EQ(v.i64, 1);
  Value child = Str("child");
  // The nested map comes back as a plain value with kind 0, without the mark, so clearing back
  // cannot destroy it.
  EXPECT_EQ(GetDsMap(back)->Find(&child)->value.kind, 0u);
  Release(child);
  EXPECT_EQ(Txt("ds_map_write", {R(back)}), text);
  // Clearing the read map leaves the map its text named alone.
  Do("ds_map_clear", {R(back)});
  EXPECT_TRUE(MapLive(nested));
  // An empty text leaves the map empty.
  Do("ds_map_read", {R(back), Str("")});
  EXPECT_EQ(Num("ds_map_empty", {R(back)}), 1);
}

TEST_F(DsMapTest, DamagedMapTextsReadWhatTheyCan) {
  struct Case {
    const char* text;
    int size;
  };
  const Case cases[] = {
      {"1:61:3FF0,1:61:4000", 2},  // repeated keys make repeated pairs
      {"1:61", 1},                 // the value is missing: real 0
      {"1", 1},
      {",,,", 2},
      {"3:6:7", 1},                  // odd digit counts drop the last digit
      {"0:0102030405060708090A:1", 1},  // more than 8 bytes of a number
      {"1:zz:qq", 1},
      {"\xff:\xff", 1},
  };
  const int32_t m = NewMap();
  // Each read replaces the map's contents, so every size applies to that text alone, not to a sum.
  for (const Case& c : cases) {
    Do("ds_map_read", {R(m), Str(c.text)});
    EXPECT_EQ(Num("ds_map_size", {R(m)}), c.size) << c.text;
  }
}

TEST_F(DsMapTest, CreateDsMapBuildsEventMapsThroughTheService) {
  Data_RegisterServices();
  DataServices& data = DataService();
  // The arguments come in threes after the count: key, real and text, where a null text stores the
  // real; the repeated "status" is not stored, so only two keys result.
  const int32_t first = data.CreateDsMap(3, "status", 1.0, static_cast<const char*>(nullptr), "id", 0.0, "abc", "status",
                                    2.0, static_cast<const char*>(nullptr));
  EXPECT_EQ(Num("ds_map_size", {R(first)}), 2);
  EXPECT_EQ(Num("ds_map_find_value", {R(first), Str("status")}), 1);  // the first value stays
  EXPECT_EQ(Txt("ds_map_find_value", {R(first), Str("id")}), "abc");

  const int32_t id = data.CreateDsMap(1, "url", 0.0, "http://127.0.0.1/");
  // Event maps take ids from the same table, so the next map is first + 1.
  EXPECT_EQ(id, first + 1);
  data.DsMapAddReal(id, "http_status", 200.0);
  data.DsMapAddString(id, "result", "ok");
  Value out = Value::MakeUndefined();
  ASSERT_TRUE(data.DsMapFindValue(id, "http_status", &out));
  EXPECT_EQ(out.real, 200);
  ASSERT_TRUE(data.DsMapFindValue(id, "result", &out));
  EXPECT_EQ(Text(out), "ok");
  Release(out);
  EXPECT_FALSE(data.DsMapFindValue(id, "absent", &out));
  EXPECT_TRUE(data.DsMapExists(id));
  data.DsMapDestroy(id);
  EXPECT_FALSE(data.DsMapExists(id));
  // Lookups on a destroyed map answer false rather than reporting.
  EXPECT_FALSE(data.DsMapFindValue(id, "url", &out));
  // The service slot and the registered built-ins are cleared so later tests start without them.
  DataServiceSlot().Set(nullptr);
  Runner_ClearBuiltinRegistrars();
}

TEST_F(DsMapTest, EntryPointsCheckAsTheBuiltInsDo) {
  const int32_t m = DsMapCreate();
  const int32_t list = DsListCreate();
  DsMapAddInt(m, "i", 7);
  DsMapAddInt64(m, "big", int64_t(1) << 40);
  DsMapAddList(m, "list", list);
  // The bad list id is refused with the same message as the built-in, so m ends with i, big, list,
  // r and s: five keys.
  DsMapAddList(m, "bad", 99);
  EXPECT_TRUE(Reported("Invalid list index for value"));
  EXPECT_TRUE(DsMapAddRealUnchecked(m, "r", 1.5));
  // The unchecked add answers false for a key that is already there and keeps the first value.
  EXPECT_FALSE(DsMapAddRealUnchecked(m, "r", 2.5));
  EXPECT_TRUE(DsMapAddStringUnchecked(m, "s", "t"));
  EXPECT_EQ(Num("ds_map_size", {R(m)}), 5);
  ErrorSeen = false;
  // m + 1 names no map, so the checked add reports the common failure.
  DsMapAddReal(m + 1, "x", 1);
  EXPECT_TRUE(ErrorSeen);
  // Clearing destroys the list that m owned through its mark.
  DsMapClear(m);
  EXPECT_FALSE(ListLive(list));
  DsMapDestroy(m);
  EXPECT_EQ(GetDsMap(m), nullptr);
}

}  // namespace
