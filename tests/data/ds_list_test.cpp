// Lists: growth, positions out of range, set past the end, finds within the precision, the
// insertion sort's order of equal elements, seeded shuffles, marks and the text form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/random.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_value.h"
#include "tests/data/ds_test_support.h"

namespace {

class DsListTest : public DsTest {
 protected:
  // The id comes back as a real and is truncated to int32.
  static int32_t NewList() { return int32_t(Num("ds_list_create", {})); }
  // The elements as display texts.
  static std::vector<std::string> Items(int32_t id) {
    std::vector<std::string> items;
    const int n = int(Num("ds_list_size", {R(id)}));
    for (int i = 0; i < n; ++i) {
      // Each fetched value is released once its display text has been taken.
      Value v = Ds("ds_list_find_value", {R(id), R(i)});
      items.push_back(Display(v));
      Release(v);
    }
    return items;
  }
  using Items_t = std::vector<std::string>;
};

TEST_F(DsListTest, AppendsGrowBySixteenThenAnEighth) {
  const int32_t l = NewList();
  std::vector<int32_t> capacities;
  // 163 appends are needed to pass a capacity of 162. Growth is 16 at a time up to 144; after that
  // each step adds an eighth: 144 + 18 = 162, then 162 + 20 = 182, with 20.25 cut to 20.
  for (int i = 0; i < 163; ++i) {
    Do("ds_list_add", {R(l), R(i)});
    const int32_t c = DsListTable().Get(l)->Capacity();
    // Only changes in capacity are recorded, so each capacity appears once.
    if (capacities.empty() || capacities.back() != c) capacities.push_back(c);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182}));
}

TEST_F(DsListTest, PositionsOutOfRangeChangeNothing) {
  const int32_t l = NewList();
  Do("ds_list_add", {R(l), R(1), R(2)});
  Do("ds_list_insert", {R(l), R(2), R(3)});  // at the length: appends
  EXPECT_EQ(Items(l), (Items_t{"1", "2", "3"}));
  // Position 4 lies past the length 3, and -1 is negative; neither inserts. Replace and delete at
  // 3, the length itself, also change nothing.
  Do("ds_list_insert", {R(l), R(4), R(9)});
  Do("ds_list_insert", {R(l), R(-1), R(9)});
  Do("ds_list_replace", {R(l), R(3), R(9)});
  Do("ds_list_delete", {R(l), R(3)});
  Do("ds_list_set", {R(l), R(-1), R(9)});
  EXPECT_EQ(Items(l), (Items_t{"1", "2", "3"}));
  Value none = Ds("ds_list_find_value", {R(l), R(3)});
  EXPECT_TRUE(none.Is(ValueKind::Undefined));
  // Marking a position outside the list yields undefined.
  none = Ds("ds_list_mark_as_map", {R(l), R(5)});
  EXPECT_TRUE(none.Is(ValueKind::Undefined));
  // Inserting "a" at 0 gives a 1 2 3. Deleting position 1 gives a 2 3, and replacing position 2
  // gives a 2 z.
  Do("ds_list_insert", {R(l), R(0), Str("a")});
  Do("ds_list_delete", {R(l), R(1)});
  Do("ds_list_replace", {R(l), R(2), Str("z")});
  EXPECT_EQ(Items(l), (Items_t{"a", "2", "z"}));
  // An add with the list id alone still gives exactly one report, with the text checked below.
  EXPECT_EQ(Reports("ds_list_add", {R(l)}), 1);  // no value to add
  EXPECT_TRUE(Reported("Data structure with index does not exist."));
}

TEST_F(DsListTest, SetPastTheEndExtendsWithZeros) {
  const int32_t l = NewList();
  // Positions 0..4 are filled with real 0 so that "five" can sit at 5.
  Do("ds_list_set", {R(l), R(5), Str("five")});
  EXPECT_EQ(Items(l), (Items_t{"0", "0", "0", "0", "0", "five"}));
  EXPECT_EQ(Txt("ds_list_set_post", {R(l), R(5), R(6)}), "five");
  // Setting position 7 extends the list to length 8. set_post returns the 0 that the extension
  // placed there.
  EXPECT_EQ(Num("ds_list_set_post", {R(l), R(7), R(8)}), 0);
  EXPECT_EQ(Txt("ds_list_set_pre", {R(l), R(0), Str("first")}), "first");
  EXPECT_EQ(Num("ds_list_size", {R(l)}), 8);
  // After a clear the vacated slots hold undefined.
  Do("ds_list_clear", {R(l)});
  Do("ds_list_set", {R(l), R(1), R(1)});
  Value first = Ds("ds_list_find_value", {R(l), R(0)});
  EXPECT_TRUE(first.Is(ValueKind::Undefined));
}

TEST_F(DsListTest, FindIndexUsesThePrecision) {
  const int32_t l = NewList();
  // 0.1 + 0.2 is not exactly 0.3 but lies within the precision. The search stops at that first
  // match, index 1, before the exact 0.3 at index 2.
  Do("ds_list_add", {R(l), Str("x"), R(0.1 + 0.2), R(0.3)});
  EXPECT_EQ(Num("ds_list_find_index", {R(l), R(0.3)}), 1);
  EXPECT_EQ(Num("ds_list_find_index", {R(l), Str("x")}), 0);
  EXPECT_EQ(Num("ds_list_find_index", {R(l), R(0.4)}), -1);
}

TEST_F(DsListTest, SortIsAnInsertionSortOverCompareValues) {
  struct Case {
    std::vector<Value> items;
    bool ascending;
    Items_t expected;
  };
  // Ascending puts reals before strings, and descending is the exact reverse.
  Case cases[] = {
      {{R(3), R(1), R(2)}, true, {"1", "2", "3"}},
      {{R(1), Str("a"), R(2)}, true, {"1", "2", "a"}},
      {{R(1), Str("a"), R(2)}, false, {"a", "2", "1"}},
  };
  for (Case& c : cases) {
    const int32_t l = NewList();
    for (Value& v : c.items) Do("ds_list_add", {R(l), v});
    Do("ds_list_sort", {R(l), Value::MakeBool(c.ascending)});
    EXPECT_EQ(Items(l), c.expected);
  }
  // Equal elements (within the precision) keep their order ascending and reverse it descending;
  // the marks travel with their elements.
  const int32_t l = NewList();
  // 1.0 and 1.000000001 are equal within the precision. The mark goes on 1.0, at position 1.
  Do("ds_list_add", {R(l), R(2), R(1.0), R(1.000000001), R(0)});
  Do("ds_list_mark_as_list", {R(l), R(1)});
  Do("ds_list_sort", {R(l), R(1)});
  EXPECT_EQ(DsListTable().Get(l)->GetItem(1)->real, 1.0);
  EXPECT_EQ(DsListTable().Get(l)->GetItem(1)->kind, kDsListMark);
  EXPECT_EQ(DsListTable().Get(l)->GetItem(2)->real, 1.000000001);
  Do("ds_list_sort", {R(l), R(0)});
  EXPECT_EQ(DsListTable().Get(l)->GetItem(1)->real, 1.000000001);
  EXPECT_EQ(DsListTable().Get(l)->GetItem(2)->real, 1.0);
  DsListTable().Get(l)->GetItem(2)->kind = 0;  // no list 1 to destroy at the reset
}

// The order an insertion sort over the data-structure comparison gives: each element moves left
// past every neighbour that compares as the order asks.
std::vector<Value> InsertionSorted(std::vector<Value> v, bool ascending) {
  // v is taken by value, so the caller's vector is left unsorted.
  for (size_t i = 1; i < v.size(); ++i) {
    const Value moving = v[i];
    size_t j = i;
    // Ascending moves an element left only past strictly greater neighbours, which keeps equal
    // elements in order. Descending moves it past every neighbour that is not greater, equal ones
    // included, which reverses them. The j >= 1 test must come first because j is unsigned.
    for (; j >= 1 && (CompareValues(&v[j - 1], &moving, DSPrecision) > 0) == ascending; --j) v[j] = v[j - 1];
    v[j] = moving;
  }
  return v;
}

// Elements as records (kind word, payload): equal keys stay told apart, since equal reals differ
// in their digits past single precision and equal texts in their string records.
using Records = std::vector<std::pair<uint32_t, int64_t>>;
Records RecordsOf(const std::vector<Value>& values) {
  Records records;
  // The pair compares the kind word and the raw 64-bit payload, so every element's exact record is
  // checked and not just its compare order.
  for (const Value& v : values) records.emplace_back(v.kind, v.i64);
  return records;
}

TEST_F(DsListTest, SortGivesTheInsertionSortsOrderOverMixedLists) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const Value b1 = Value::MakeBool(true), b0 = Value::MakeBool(false);
  struct Case {
    const char* name;
    std::vector<Value> items;
    // The default 1e-8 matches the precision restored after the loop. The "no precision" case sets
    // it to 0.
    double precision = 1e-8;
  };
  std::vector<Case> cases = {
      {"reals with equal keys", {R(3), R(1), R(2), R(1.0000000001), R(3), R(0.5), R(0.9999999999), R(-2)}},
      {"equal in single precision", {R(1.0), R(1.00000001), R(0.99999999), R(2), R(1.000000001)}},
      {"within the precision but not equal", {R(2e-8), R(0.5e-8), R(1.2e-8), R(0), R(1.7e-8), R(0.5e-8)}},
      {"strings with equal texts", {Str("b"), Str("a"), Str("b"), Str("\xc3\xa9"), Str("a"), Str(""), Str("B")}},
      {"reals and strings", {Str("x"), R(2), Str("a"), R(1), R(2.0000000001), Str("x"), R(-1)}},
      {"reals and bools", {b1, R(1), b0, R(0), R(1.0000000001), b1}},
      {"bools and strings", {b1, Str("a"), b0, Str("b"), b1}},
      {"other kinds", {Value::MakeInt32(5), R(3), Value::MakeInt64(2), Value::MakeUndefined(), Str("s"), Value::MakeInt32(-7),
                       Value::MakeInt64(int64_t(1) << 40), R(5)}},
      {"NaN and infinities", {R(nan), R(1), R(inf), R(-inf), R(0), R(nan), R(inf), R(1)}},
      {"past the single range", {R(1e39), R(5), R(-1e39), R(3.4e38), R(1e39)}},
      {"no precision", {R(1), R(2), R(1), R(2), R(0)}, 0.0},
      {"one element", {R(4)}},
      {"empty", {}},
  };
  // Long lists with many equal keys, and one whose reals chain within the precision.
  std::mt19937 random(2024);
  Case mixed{"long mixed", {}}, chained{"long chained", {}};
  const char* texts[] = {"alpha", "beta", "gamma", "delta"};
  for (int i = 0; i < 3000; ++i) {
    const uint32_t r = random();
    // One element in five is one of four texts. The rest are reals 0..49, half of them shifted by
    // 1e-12: equal within the precision but unequal as records.
    mixed.items.push_back(r % 5 == 0 ? Str(texts[r / 5 % 4]) : R(double(r % 50) + (r / 64 % 2) * 1e-12));
    // Neighbouring steps of 0.6e-8 are within 1e-8 of each other, but two steps (1.2e-8) are not.
    // Equality within the precision does not chain here, and the sort must still match the
    // insertion sort exactly.
    chained.items.push_back(R(double(r % 1000) * 0.6e-8));
  }
  cases.push_back(std::move(mixed));
  cases.push_back(std::move(chained));

  for (Case& c : cases) {
    for (const bool ascending : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (ascending ? " ascending" : " descending"));
      DS_SetPrecision(c.precision);
      const int32_t l = NewList();
      // The values go in through the list's own Add. The expected order is built from the stored
      // elements read back, not from the case's values.
      for (const Value& v : c.items) DsListTable().Get(l)->Add(&v);
      std::vector<Value> before;
      for (int32_t i = 0; i < int32_t(c.items.size()); ++i) before.push_back(*DsListTable().Get(l)->GetItem(i));
      const Records expected = RecordsOf(InsertionSorted(before, ascending));
      Do("ds_list_sort", {R(l), Value::MakeBool(ascending)});
      std::vector<Value> after;
      for (int32_t i = 0; i < int32_t(c.items.size()); ++i) after.push_back(*DsListTable().Get(l)->GetItem(i));
      EXPECT_EQ(RecordsOf(after), expected);
      // Destroying each list keeps one case's structures out of the next.
      Do("ds_list_destroy", {R(l)});
    }
  }
  // The default precision is put back for later tests.
  DS_SetPrecision(1e-8);
  // The case values are released only here, after every list built from them is gone.
  for (Case& c : cases)
    for (Value& v : c.items) Release(v);
}

TEST_F(DsListTest, ShuffleDrawsEightPairsPerElementFromTheSeededGenerator) {
  const int32_t one = NewList();
  Do("ds_list_add", {R(one), Str("only")});
  // A one-element shuffle changes nothing, yet it still consumes random numbers. The next value
  // after it must equal the 17th draw from the same seed, so it drew 16: eight pairs for its
  // single element.
  Random_SetSeed(42);
  Do("ds_list_shuffle", {R(one)});
  const uint32_t afterShuffle = Random_Next();
  Random_SetSeed(42);
  for (int i = 0; i < 16; ++i) Random_Next();
  EXPECT_EQ(afterShuffle, Random_Next());
  EXPECT_EQ(Items(one), (Items_t{"only"}));

  // The same seed shuffles the same way; every element is still there.
  auto shuffled = [&](int seed) {
    const int32_t l = NewList();
    for (int i = 0; i < 10; ++i) Do("ds_list_add", {R(l), R(i)});
    Random_SetSeed(seed);
    Do("ds_list_shuffle", {R(l)});
    return Items(l);
  };
  const Items_t a = shuffled(7), b = shuffled(7);
  EXPECT_EQ(a, b);
  Items_t sorted = a;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (Items_t{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  // For seed 7 the ten elements end up out of their starting order.
  EXPECT_NE(a, sorted);
}

TEST_F(DsListTest, MarkedElementsOwnTheirStructuresUntilDeleted) {
  const int32_t l = NewList();
  const int32_t m = int32_t(Num("ds_map_create", {}));
  const int32_t inner = NewList();
  Do("ds_list_add", {R(l), R(m), R(inner)});
  // The mark call hands back a value of kind 0.
  Value handed = Ds("ds_list_mark_as_map", {R(l), R(0)});
  EXPECT_EQ(handed.kind, 0u);
  Do("ds_list_mark_as_list", {R(l), R(1)});
  // set_post hands the element out as stored, marks included.
  Value stored = Ds("ds_list_set_post", {R(l), R(0), R(m)});
  EXPECT_EQ(stored.kind, kDsMapMark);
  Do("ds_list_mark_as_map", {R(l), R(0)});
  // A copy carries the marks; deleting an element leaves its structure alive.
  const int32_t copy = NewList();
  Do("ds_list_copy", {R(copy), R(l)});
  EXPECT_EQ(DsListTable().Get(copy)->GetItem(0)->kind, kDsMapMark);
  // Deleting both marked elements of the copy leaves map m alive.
  Do("ds_list_delete", {R(copy), R(0)});
  Do("ds_list_delete", {R(copy), R(0)});
  EXPECT_EQ(Num("ds_exists", {R(m), R(1)}), 1);
  // Destroying the list destroys the structures its marked elements name, both m and inner.
  Do("ds_list_destroy", {R(l)});
  EXPECT_EQ(Num("ds_exists", {R(m), R(1)}), 0);
  EXPECT_EQ(Num("ds_exists", {R(inner), R(2)}), 0);
  EXPECT_EQ(Reports("ds_list_destroy", {R(l)}), 0);  // a freed slot is passed over
  // Id 40 was never created and gives one report, unlike the freed slot above.
  EXPECT_EQ(Reports("ds_list_destroy", {R(40)}), 1);

  // A list that owns itself is cleared and destroyed once.
  const int32_t self = NewList();
  Do("ds_list_add", {R(self), R(self)});
  Do("ds_list_mark_as_list", {R(self), R(0)});
  // Clearing drops the element that names the list itself, but the list survives.
  Do("ds_list_clear", {R(self)});
  EXPECT_EQ(Num("ds_exists", {R(self), R(2)}), 1);
  Do("ds_list_add", {R(self), R(self)});
  Do("ds_list_mark_as_list", {R(self), R(0)});
  // The destroy runs through the self-marked element, and the list still goes away.
  Do("ds_list_destroy", {R(self)});
  EXPECT_EQ(Num("ds_exists", {R(self), R(2)}), 0);
}

TEST_F(DsListTest, TextFormExamplesAndRoundTrip) {
  const int32_t l = NewList();
  Do("ds_list_add", {R(l), R(1)});
  EXPECT_EQ(Txt("ds_list_write", {R(l)}), "2D0100000100000000000000000000000000F03F");
  // Hex digits are read in either case.
  for (const char* text : {"2D0100000100000000000000000000000000F03F", "2d0100000100000000000000000000000000f03f"}) {
    const int32_t back = NewList();
    Do("ds_list_read", {R(back), Str(text)});
    EXPECT_EQ(Items(back), (Items_t{"1"}));
  }
  const int32_t mixed = NewList();
  Do("ds_list_add", {R(mixed), Str("two words"), R(-0.25), Value::MakeInt64(77), Value::MakeUndefined()});
  const std::string text = Txt("ds_list_write", {R(mixed)});
  const int32_t back = NewList();
  Do("ds_list_add", {R(back), Str("old")});
  // Reading replaces the whole content, so "old" is gone, and writing again reproduces the text
  // exactly.
  Do("ds_list_read", {R(back), Str(text.c_str())});
  EXPECT_EQ(Txt("ds_list_write", {R(back)}), text);
  Value big = Ds("ds_list_find_value", {R(back), R(2)});
  EXPECT_TRUE(big.Is(ValueKind::Int64));
  EXPECT_EQ(big.i64, 0);
  // A wrong header changes nothing.
  Do("ds_list_read", {R(back), Str("650000000000000000")});
  EXPECT_EQ(Txt("ds_list_write", {R(back)}), text);
}

// A marked element's record holds no id: it reads back as a plain real 0, so clearing the list
// read from it destroys nothing (structure 0 least of all).
TEST_F(DsListTest, MarkedElementsReadBackAsPlainZero) {
  const int32_t zero = int32_t(Num("ds_map_create", {}));
  const int32_t owned = int32_t(Num("ds_map_create", {}));
  const int32_t l = NewList();
  Do("ds_list_add", {R(l), R(owned)});
  Do("ds_list_mark_as_map", {R(l), R(0)});
  const std::string text = Txt("ds_list_write", {R(l)});
  // The written element record carries no id, so the text is fixed whatever owned's id is.
  EXPECT_EQ(text, "2D0100000100000000000080");
  const int32_t back = NewList();
  Do("ds_list_read", {R(back), Str(text.c_str())});
  EXPECT_EQ(DsListTable().Get(back)->GetItem(0)->kind, 0u);
  EXPECT_EQ(DsListTable().Get(back)->GetItem(0)->real, 0);
  // The list read back holds an unmarked 0, so destroying it frees neither map.
  Do("ds_list_destroy", {R(back)});
  EXPECT_EQ(Num("ds_exists", {R(zero), R(1)}), 1);
  EXPECT_EQ(Num("ds_exists", {R(owned), R(1)}), 1);
}

TEST_F(DsListTest, EntryPoints) {
  const int32_t l = DsListCreate();
  const int32_t m = int32_t(Num("ds_map_create", {}));
  DsListAddInt64(l, int64_t(1) << 40);
  // DsList_AddValue appends m marked as a map. Clearing the list then destroys the map.
  DsList_AddValue(l, m);
  // The 2^40 value is stored as a 64-bit integer and kept exactly.
  EXPECT_EQ(DsListTable().Get(l)->GetItem(0)->i64, int64_t(1) << 40);
  EXPECT_EQ(DsListTable().Get(l)->GetItem(1)->kind, kDsMapMark);
  DsListClear(l);
  EXPECT_EQ(Num("ds_exists", {R(m), R(1)}), 0);
  ErrorSeen = false;
  // An id with no list raises the error flag.
  DsListAddInt64(l + 1, 1);
  EXPECT_TRUE(ErrorSeen);
}

}  // namespace
