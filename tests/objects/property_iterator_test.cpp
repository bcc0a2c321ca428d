// Property iteration: the order of slots, elements, list entries and prototype names, the
// filter, shadowing, internal names, and deletion during the walk.
#include <algorithm>

#include "engine/objects/js_array.h"
#include "engine/objects/js_object.h"
#include "engine/objects/property_iterator.h"
#include "tests/objects/objects_test_support.h"

namespace property_iterator_test {

using PropertyIteratorTest = ObjectsTest;

// Walks objects with PropertyIterator and compares the names it yields with those expected, in
// phases: named slots, array elements, the property list, then prototypes when asked. The cases
// share ForIn, which gathers the names of a filtered walk up the prototype chain; cases that need
// another filter, a look at the phase or a change in mid-walk drive the iterator themselves. Init
// comes before any option is set, and each name Next hands out is released by the caller once its
// text is copied.
std::vector<std::string> ForIn(QXObjectBase* o) {
  PropertyIterator it;
  it.Init(o, 1);
  it.walkPrototypes = true;
  std::vector<std::string> names;
  Value n = Value::MakeUnset();
  while (it.Next(&n)) {
    names.push_back(Value_GetStringText(&n));
    JS_Release(&n);
  }
  return names;
}

TEST_F(PropertyIteratorTest, SlotsThenElementsThenListThenPrototypes) {
  Code_Variable_Init(0, 4);
  // Slot 1 gets no name, so the walk also has to pass over a gap between named slots.
  Code_Variable_SetName("zero", kScopeSelf, 0);
  Code_Variable_SetName("two", kScopeSelf, 2);
  Code_Variable_SetName("three", kScopeSelf, 3);
  Code_Variable_SetVersionMode(true);
  JS_SetObjectSlotCount(4);
  QXObjectBase* proto = NewObject();
  Put(proto, "inherited", 1);
  Put(proto, "shadowed", 1);
  // Lacks the enumerable flag, so the filter must drop it on the prototype too.
  Put(proto, "hidden", 1, kPropWritable);
  const Value values[] = {Real(1), Real(2)};
  Value av = Value::MakeUndefined();
  JS_NewArray(&av, 2, values);
  QXObjectBase* a = av.obj;
  const Value link = Obj(proto);
  // Flags 0 keep the link itself out of the filtered walk.
  JS_SetOwn(a, "[[Prototype]]", &link, 0);
  Put(a, "three", 3);
  Put(a, "two", 2, kPropWritable);  // not enumerable
  Put(a, "named", 1);
  Put(a, "shadowed", 2);
  const std::vector<std::string> names = ForIn(a);
  const std::vector<std::string> expectedStart = {"three", "0", "1"};
  ASSERT_GE(names.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), expectedStart);
  // Leaves out the three leading names and the last one. Since this middle part must equal two
  // names, the walk yields exactly six, and "shadowed" appears once although the prototype has it
  // too.
  std::vector<std::string> list(names.begin() + 3, names.end() - 1);
  // Sorted because the order within the property list is not part of the expectation.
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"named", "shadowed"}));
  EXPECT_EQ(names.back(), "inherited");
  Code_Variable_SetVersionMode(false);
}

TEST_F(PropertyIteratorTest, ElementsWrittenOneByOneAreNotVisited) {
  Value av = Value::MakeUndefined();
  JS_NewArray(&av, 0, nullptr);
  const Value k = Real(0), v = Real(1);
  JS_PutIndexedProperty(&av, &k, &v);
  // Element 0 exists but was stored through an indexed write, and the filtered walk leaves it out;
  // the unfiltered walk below does list it.
  EXPECT_TRUE(ForIn(av.obj).empty());
  // Without the filter every property but the runtime's own is listed.
  PropertyIterator it;
  it.Init(av.obj, 0);
  Value n = Value::MakeUnset();
  std::vector<std::string> all;
  while (it.Next(&n)) all.push_back(Value_GetStringText(&n)), JS_Release(&n);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"0", "length"}));
}

TEST_F(PropertyIteratorTest, ObjectWithoutSlotsStartsWithItsList) {
  QXObjectBase* bare = new QXObjectBase(0);
  // Registered so that TearDown's pass over the object list frees it.
  GlobalObjectList_Add(bare);
  QXObjectBase_AddReal(bare, "a", 1, kPropEnumerable);
  PropertyIterator it;
  it.Init(bare, 1);
  // With no slots to visit, Init already stands at the list phase.
  EXPECT_EQ(it.phase, 2);
  Value n = Value::MakeUnset();
  ASSERT_TRUE(it.Next(&n));
  EXPECT_EQ(Text(n), "a");
  JS_Release(&n);
  EXPECT_FALSE(it.Next(&n));
}

// Mend: deletion during the walk, of the name just visited or of one still to come.
TEST_F(PropertyIteratorTest, DeletionDuringTheWalkNeverSkipsNorRevisits) {
  QXObjectBase* o = NewObject();
  const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
  for (const char* name : names) Put(o, name, 1);
  PropertyIterator it;
  it.Init(o, 1);
  Value n = Value::MakeUnset();
  std::vector<std::string> seen;
  std::vector<std::string> deletedAhead;
  while (it.Next(&n)) {
    // Copied, since n is released at the end of the round while the name is still needed.
    const std::string name = Text(n);
    seen.push_back(name);
    Value r = Value::MakeUnset();
    // Delete the one just visited, and one not visited yet.
    JS_DeleteProperty(o, &r, name.c_str(), false);
    // Picks the first name neither visited nor already deleted, so each round uses up two of the
    // eight: four rounds give 4 seen and 4 deleted ahead.
    for (const char* other : names) {
      if (std::find(seen.begin(), seen.end(), other) != seen.end()) continue;
      if (std::find(deletedAhead.begin(), deletedAhead.end(), other) != deletedAhead.end()) continue;
      JS_DeleteProperty(o, &r, other, false);
      deletedAhead.push_back(other);
      break;
    }
    // Reuse the freed entries at once, as the pool would.
    Put(o, "fresh", 1);
    // Gone again before the next step, so "fresh" must never turn up in seen.
    JS_DeleteProperty(o, &r, "fresh", false);
    JS_Release(&n);
  }
  // A skipped name would make the sum fall short of 8, and a repeated one would push it over.
  EXPECT_EQ(seen.size() + deletedAhead.size(), 8u);
  for (const std::string& d : deletedAhead) EXPECT_EQ(std::count(seen.begin(), seen.end(), d), 0) << d;
}

TEST_F(PropertyIteratorTest, InternalNamesOnlyWhenAsked) {
  QXObjectBase* o = NewObject();
  PropertyIterator it;
  it.Init(o, 0);
  // Set after Init, which clears it, as the second walk below relies on.
  it.includeInternal = true;
  Value n = Value::MakeUnset();
  int count = 0;
  while (it.Next(&n)) ++count, JS_Release(&n);
  EXPECT_EQ(count, 6);
  // The same object now yields nothing: its six entries are all internal.
  it.Init(o, 0);
  EXPECT_FALSE(it.Next(&n));
}

}  // namespace property_iterator_test
