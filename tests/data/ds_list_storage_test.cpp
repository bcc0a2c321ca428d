// Lists' storage against a plain model of their slots: every slot up to the capacity (the
// elements, and those past them that a set past the end or a copy exposes) through appends, sets,
// inserts, replaces, deletes, clears, copies and text reads of reals, strings, owned arrays and
// marked structures while the block moves many times; the arrays' owners following their values;
// and the structures that marks name destroyed by a clear or the end of the list, and by nothing
// else.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/data/ds_value.h"
#include "tests/data/ds_test_support.h"

namespace {

constexpr uint32_t kMarks = kDsListMark | kDsMapMark;

// A value as the model keeps it: its kind word and what it holds (a string's text, an array's
// first element, a real's digits).
std::string Record(const Value& v) {
  std::string out = std::to_string(v.kind) + ":";
  char digits[40];
  switch (v.Kind()) {
    case ValueKind::String: return out + (Value_GetStringText(&v) ? Value_GetStringText(&v) : "<null>");
    case ValueKind::Array:
      if (!v.arr || v.arr->rowCount < 1 || v.arr->rows[0].length < 1) return out + "[]";
      return out + "[" + Record(v.arr->rows[0].values[0]) + "]";
    case ValueKind::Undefined: return out;
    default: return out + std::string(digits, std::to_chars(digits, digits + sizeof digits, v.real).ptr);
  }
}

const std::string kZero = Record(Value::MakeReal(0));
const std::string kUndefined = Record(Value::MakeUndefined());

// The slots of a list by the rules the game sees: a full list grows by max(capacity / 8, 16) on
// an append and by 16 on a set or insert, new slots hold real 0, a delete leaves real 0 behind,
// a clear leaves undefined.
struct Model {
  std::vector<std::string> slots;  // one per slot of the capacity
  int32_t length = 0;

  int32_t Capacity() const { return int32_t(slots.size()); }
  void GrowTo(int32_t capacity) { slots.resize(size_t(capacity), kZero); }
  void Add(const std::string& record) {
    if (length >= Capacity()) GrowTo(length + std::max(Capacity() / 8, 16));
    slots[size_t(length++)] = record;
  }
  // The slot's record as it stood.
  std::string Set(int32_t i, const std::string& record) {
    length = std::max(length, i + 1);
    if (length >= Capacity()) GrowTo(length + 16);
    return std::exchange(slots[size_t(i)], record);
  }
  void Insert(int32_t i, const std::string& record) {
    if (i < 0 || i > length) return;
    if (length >= Capacity()) GrowTo(length + 16);
    for (int32_t k = length; k > i; --k) slots[size_t(k)] = slots[size_t(k - 1)];
    slots[size_t(i)] = record;
    ++length;
  }
  void Replace(int32_t i, const std::string& record) {
    if (i >= 0 && i < length) slots[size_t(i)] = record;
  }
  void Delete(int32_t i) {
    if (i < 0 || i >= length) return;
    for (int32_t k = i; k < length - 1; ++k) slots[size_t(k)] = slots[size_t(k + 1)];
    slots[size_t(length - 1)] = kZero;
    --length;
  }
  void Clear() {
    for (int32_t k = 0; k < length; ++k) slots[size_t(k)] = kUndefined;
    length = 0;
  }
};

class DsListStorageTest : public DsTest {
 protected:
  // An array of one real that the first slot storing it will own.
  static Value Array(double element) {
    Value array = Value::MakeUndefined();
    Value first = Value::MakeReal(element);
    Value_SetArrayElement(&array, &first, 0);
    array.arr->owner = nullptr;
    return array;
  }
  // A new nested list (holding a string) or map, as the marked real that names it; its liveness
  // is kept in alive_.
  Value Nested(bool map) {
    const int32_t id = map ? DsMapCreate() : DsListCreate();
    if (!map) {
      Value text = Str("nested");
      DsListTable().Get(id)->Add(&text);
      Release(text);
    }
    alive_[{map, id}] = true;
    Value v = Value::MakeReal(id);
    v.kind |= map ? kDsMapMark : kDsListMark;
    return v;
  }
  // A fresh value of a kind drawn from random, the caller's to release.
  Value Draw(std::mt19937& random) {
    const uint32_t r = random() % 20;
    const double n = double(random() % 100000) / 8;
    if (r < 10) return R(n);
    if (r < 14) return Str(("s" + std::to_string(int64_t(n * 8))).c_str());
    if (r < 18) return Array(n);
    return Nested(r == 19);
  }
  // The structures the model's elements name are gone (a clear, a text read, the list's end).
  void Destroyed(const Model& model) {
    for (int32_t k = 0; k < model.length; ++k) {
      const std::string& record = model.slots[size_t(k)];
      const uint32_t kind = uint32_t(std::stoul(record));
      if (!(kind & kMarks)) continue;
      const auto id = int32_t(std::stod(record.substr(record.find(':') + 1)));
      alive_[{(kind & kDsMapMark) != 0, id}] = false;
    }
  }
  void ExpectNestedAlive() {
    for (const auto& [key, alive] : alive_) {
      const bool exists = key.first ? DsMapTable().Get(key.second) != nullptr : DsListTable().Get(key.second) != nullptr;
      EXPECT_EQ(exists, alive) << (key.first ? "map " : "list ") << key.second;
    }
  }

  // The elements, their arrays' owners, and every other slot of the capacity, exposed on a copy
  // by a set at its last slot.
  static void ExpectSlots(const CDS_List& list, const Model& model) {
    ASSERT_EQ(list.Capacity(), model.Capacity());
    ASSERT_EQ(list.Size(), model.length);
    for (int32_t i = 0; i < list.Size(); ++i) {
      const Value* item = list.GetItem(i);
      ASSERT_EQ(Record(*item), model.slots[size_t(i)]) << "element " << i;
      if (!item->Is(ValueKind::Array) || !item->arr->owner) continue;
      // An owner in this list's block is the element itself; any owner holds the array.
      const Value* owner = item->arr->owner;
      if (owner >= list.GetItem(0) && owner <= list.GetItem(list.Size() - 1)) {
        EXPECT_EQ(owner, item) << "element " << i;
      }
      EXPECT_EQ(owner->arr, item->arr) << "element " << i;
    }
    CDS_List probe;
    probe.Copy(list);
    ASSERT_EQ(probe.Capacity(), model.Capacity());
    if (model.Capacity() > 0) {
      const Value marker = R(-1);
      Value old = Value::MakeUndefined();
      probe.Set(model.Capacity() - 1, &marker, &old);
      EXPECT_EQ(Record(old), model.slots.back());
      Release(old);
      for (int32_t i = 0; i < model.Capacity() - 1; ++i)
        ASSERT_EQ(Record(*probe.GetItem(i)), model.slots[size_t(i)]) << "slot " << i;
    }
    // The list names those structures, not its copy.
    for (int32_t i = 0; i < probe.Size(); ++i) probe.GetItem(i)->kind &= ~kMarks;
  }

  std::map<std::pair<bool, int32_t>, bool> alive_;
};

TEST_F(DsListStorageTest, SlotsFollowTheModelThroughRandomOperations) {
  std::mt19937 random(20261228);
  // The source of the copies: a set past its end wrote zeros, and a few slots were never reached.
  CDS_List other;
  Model otherModel;
  for (int i = 0; i < 40; ++i) {
    Value v = i % 3 == 0 ? Str(("other" + std::to_string(i)).c_str()) : i % 3 == 1 ? Array(-i) : R(-i);
    if (i == 20) {
      other.Set(60, &v, nullptr);
      otherModel.Set(60, Record(v));
    } else {
      other.Add(&v);
      otherModel.Add(Record(v));
    }
    Release(v);
  }
  ExpectSlots(other, otherModel);

  auto list = std::make_unique<CDS_List>();
  Model model;
  // A position from -1 to the given distance past the end and a fresh value, for the list and
  // the model alike.
  const auto atPosition = [&](int32_t beyond, const auto& onBoth) {
    const int32_t i = int32_t(random() % uint32_t(model.length + beyond + 1)) - 1;
    Value v = Draw(random);
    onBoth(i, v);
    Release(v);
  };
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const uint32_t r = random() % 100;
    if (r < 40) {
      Value v = Draw(random);
      list->Add(&v);
      model.Add(Record(v));
      Release(v);
    } else if (r < 55) {
      // Mostly within the list or just past it, now and then far past the capacity.
      const int32_t i = int32_t(random() % uint32_t(model.length + (r == 54 ? 900 : 40)));
      Value v = Draw(random), old = Value::MakeUndefined();
      list->Set(i, &v, &old);
      EXPECT_EQ(Record(old), model.Set(i, Record(v)));
      Release(old);
      Release(v);
    } else if (r < 65) {
      atPosition(2, [&](int32_t i, const Value& v) {
        list->Insert(i, &v);
        model.Insert(i, Record(v));
      });
    } else if (r < 68) {
      atPosition(1, [&](int32_t i, const Value& v) {
        list->Replace(i, &v);
        model.Replace(i, Record(v));
      });
    } else if (r < 82) {
      const int32_t i = int32_t(random() % uint32_t(model.length + 2)) - 1;
      list->Delete(i);
      model.Delete(i);
    } else if (r < 84) {
      Destroyed(model);
      list->Clear();
      model.Clear();
    } else if (r < 85) {
      // The list's own text read back: marked reals come back as plain 0, arrays as new ones.
      Value text = Value::MakeUndefined();
      list->WriteText(&text);
      Destroyed(model);
      ASSERT_TRUE(list->ReadText(Value_GetStringText(&text), false));
      Release(text);
      model.slots.resize(size_t(model.length));
      for (std::string& record : model.slots)
        if (uint32_t(std::stoul(record)) & kMarks) record = kZero;
    } else if (r < 86) {
      // What the list named stays alive, unnamed.
      list->Copy(other);
      model = otherModel;
    } else if (r < 88) {
      // A new list in the old one's place, the old one's structures gone with it.
      Destroyed(model);
      list = std::make_unique<CDS_List>();
      model = Model();
    } else {
      // A run of plain reals, the appends' quick path.
      const int n = int(random() % 300);
      for (int k = 0; k < n; ++k) {
        const Value v = R(k * 0.5);
        list->Add(&v);
        model.Add(Record(v));
      }
    }
    ASSERT_EQ(list->Capacity(), model.Capacity());
    ASSERT_EQ(list->Size(), model.length);
    if (step % 25 == 0 || step == 3999) {
      ExpectSlots(*list, model);
      ExpectNestedAlive();
    }
  }
  Destroyed(model);
  list.reset();
  ExpectNestedAlive();
}

// Appends of every kind over many block moves, each capacity step as the game sees it; then a
// set far past the end, a clear and the list's end.
TEST_F(DsListStorageTest, LongGrowthKeepsElementsOwnersAndCapacitySteps) {
  auto list = std::make_unique<CDS_List>();
  Model model;
  std::vector<int32_t> steps, expectedSteps;
  for (int i = 0; i < 30000; ++i) {
    Value v = i % 7 == 1 ? Str(("t" + std::to_string(i)).c_str()) : i % 7 == 2 ? Array(i) : i % 3000 == 3 ? Nested(i % 2 == 0) : R(i);
    list->Add(&v);
    model.Add(Record(v));
    Release(v);
    if (steps.empty() || steps.back() != list->Capacity()) steps.push_back(list->Capacity());
    if (expectedSteps.empty() || expectedSteps.back() != model.Capacity()) expectedSteps.push_back(model.Capacity());
  }
  EXPECT_EQ(steps, expectedSteps);
  EXPECT_GT(steps.size(), 50u);
  ExpectSlots(*list, model);
  const Value far = R(7);
  list->Set(40000, &far, nullptr);
  model.Set(40000, Record(far));
  ExpectSlots(*list, model);
  Destroyed(model);
  list->Clear();
  model.Clear();
  ExpectNestedAlive();
  ExpectSlots(*list, model);
  for (int i = 0; i < 100; ++i) {
    Value v = Array(i);
    list->Add(&v);
    model.Add(Record(v));
    Release(v);
  }
  ExpectSlots(*list, model);
  list.reset();
  ExpectNestedAlive();
}

// A list of plain reals that comes to hold an array or a marked structure by any way in: the
// array's owner follows it when the block moves, and the list's end destroys the structure.
TEST_F(DsListStorageTest, PlainRealListsTakingOtherValuesByEveryWay) {
  struct Way {
    const char* name;
    void (*put)(CDS_List& list, const Value* value);
  };
  const Way ways[] = {
      {"add", [](CDS_List& l, const Value* v) { l.Add(v); }},
      {"set", [](CDS_List& l, const Value* v) { l.Set(5, v, nullptr); }},
      {"set past the end", [](CDS_List& l, const Value* v) { l.Set(l.Size() + 3, v, nullptr); }},
      {"insert", [](CDS_List& l, const Value* v) { l.Insert(2, v); }},
      {"replace", [](CDS_List& l, const Value* v) { l.Replace(7, v); }},
      {"copy", [](CDS_List& l, const Value* v) {
         CDS_List source;
         source.Add(v);
         l.Copy(source);
         source.GetItem(0)->kind &= ~kMarks;  // the copy names it
       }},
  };
  for (const Way& way : ways) {
    for (const int kind : {0, 1, 2}) {
      SCOPED_TRACE(std::string(way.name) + (kind == 0 ? " an array" : kind == 1 ? " a marked list" : " a marked map"));
      auto list = std::make_unique<CDS_List>();
      for (int i = 0; i < 10; ++i) {
        const Value v = R(i);
        list->Add(&v);
      }
      Value v = kind == 0 ? Array(42) : Nested(kind == 2);
      way.put(*list, &v);
      Release(v);
      int32_t at = -1;
      for (int32_t i = 0; i < list->Size(); ++i)
        if (list->GetItem(i)->kind != 0) at = i;
      ASSERT_GE(at, 0);
      const Value held = *list->GetItem(at);
      for (int i = 0; i < 5000; ++i) {
        const Value r = R(i);
        list->Add(&r);
      }
      // A copy's array lost its owner with the source.
      if (kind == 0) {
        EXPECT_EQ(list->GetItem(at)->arr->owner, way.put == ways[5].put ? nullptr : list->GetItem(at));
      }
      list.reset();
      if (kind != 0) {
        const auto id = int32_t(held.real);
        EXPECT_EQ(kind == 2 ? DsMapTable().Get(id) : static_cast<void*>(DsListTable().Get(id)), nullptr);
      }
    }
  }
  // A mark put on a plain real in place.
  for (const bool map : {false, true}) {
    const char* mark = map ? "ds_list_mark_as_map" : "ds_list_mark_as_list";
    SCOPED_TRACE(mark);
    const int32_t id = map ? DsMapCreate() : DsListCreate();
    const int32_t l = int32_t(Num("ds_list_create", {}));
    for (int i = 0; i < 10; ++i) Do("ds_list_add", {R(l), R(i == 4 ? id : i)});
    Do(mark, {R(l), R(4)});
    Do("ds_list_destroy", {R(l)});
    EXPECT_EQ(map ? DsMapTable().Get(id) : static_cast<void*>(DsListTable().Get(id)), nullptr);
  }
}

}  // namespace
