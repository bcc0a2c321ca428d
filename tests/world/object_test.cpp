// Objects read from OBJT: names and lookups, parents and inherited events, the collision rule,
// per-event object lists, layouts of older format versions and damaged chunks.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/world/world_model_fixture.h"

namespace {

TEST_F(WorldModelTest, ObjectsLoadWithNamesIndicesAndParents) {
  ASSERT_TRUE(BuildAndLoad());
  EXPECT_EQ(Object_Count(), kObjectSlots);
  EXPECT_TRUE(Object_Exists(kSolo));
  EXPECT_FALSE(Object_Exists(kMissing));
  EXPECT_STREQ(Object_GetName(kChild), "oChild");
  EXPECT_STREQ(Object_GetName(kMissing), "<undefined>");
  EXPECT_STREQ(Object_GetName(-1), "<undefined>");
  EXPECT_EQ(Object_Find("oOther"), kOther);
  EXPECT_EQ(Object_Find("oother"), -1);
  EXPECT_EQ(Object_Lookup(kGrandchild)->parent, Object_Lookup(kChild));
  EXPECT_EQ(Object_Lookup(kParent)->parent, nullptr);  // -100: no parent
  EXPECT_TRUE(Object_Lookup(kGrandchild)->IsDescendantOf(kParent));
  EXPECT_FALSE(Object_Lookup(kGrandchild)->IsDescendantOf(kGrandchild));
  EXPECT_FALSE(Object_Lookup(kParent)->IsDescendantOf(kChild));

  const CObject* solo = Object_Lookup(kSolo);
  EXPECT_EQ(solo->sprite, 7);
  EXPECT_EQ(solo->mask, 3);
  EXPECT_EQ(solo->depth, -5);
  EXPECT_EQ(solo->flags, kObjectSolid | kObjectPersistent);
  EXPECT_EQ(Object_Lookup(kParent)->sprite, -1);  // an all-ones sprite word stays -1

  EXPECT_TRUE(Printed("Preparing 6 objects:\n\tObjects 0: oParent\n\tObjects 1: oChild\n"));
}

TEST_F(WorldModelTest, SpriteWordDropsTheHighBitOnlyWhenBits28To30AreClear) {
  objects_[kSolo].spriteWord = 0x80000009u;
  objects_[kParent].spriteWord = 0xF0000001u;
  ASSERT_TRUE(BuildAndLoad());
  EXPECT_EQ(Object_Lookup(kSolo)->sprite, 9);
  EXPECT_EQ(Object_Lookup(kParent)->sprite, int32_t(0xF0000001u));
}

TEST_F(WorldModelTest, EventsAreInheritedAndRunWithTheAncestorAsEventObject) {
  ASSERT_TRUE(BuildAndLoad());
  CObject* grandchild = Object_Lookup(kGrandchild);
  EXPECT_EQ(grandchild->GetEvent(kEventStep, 0), nullptr);
  EXPECT_NE(grandchild->FindEvent(kEventStep, 0), nullptr);
  EXPECT_TRUE(grandchild->HasEvent(kEventStep, 0));
  EXPECT_FALSE(grandchild->HasEvent(kEventDraw, 0));

  CInstance* g = Make(kGrandchild);
  Event_Current() = CurrentEvent{kSolo, kEventAlarm, 4};
  EXPECT_TRUE(Perform_Event(g, g, kGrandchild, kEventStep, 0));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "parent_step self=100001 other=100001 object=0 type=3 number=0");
  // Restored after the handler.
  EXPECT_EQ(Event_Current().object, kSolo);
  EXPECT_EQ(Event_Current().type, kEventAlarm);
  EXPECT_EQ(Event_Current().number, 4);
  EXPECT_EQ(Event_Depth(), 0);
  // No handler anywhere: nothing runs, false.
  EXPECT_FALSE(Perform_Event(g, g, kGrandchild, kEventDraw, 0));
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(WorldModelTest, CollisionWithADescendantOfTheNamedObjectFindsTheHandler) {
  ASSERT_TRUE(BuildAndLoad());
  int32_t found = -1;
  EXPECT_NE(FindObjectEvent(kOther, kEventCollision, kGrandchild, &found), nullptr);
  EXPECT_EQ(found, kOther);
  EXPECT_EQ(FindObjectEvent(kOther, kEventCollision, kSolo, &found), nullptr);
  CInstance* a = Make(kOther);
  CInstance* b = Make(kGrandchild);
  EXPECT_TRUE(Perform_Event(a, b, kOther, kEventCollision, kGrandchild));
  EXPECT_EQ(log.back(), "hit self=100001 other=100002 object=3 number=2");
}

TEST_F(WorldModelTest, PerEventObjectListsAndCollisionPairs) {
  // oSolo collides with itself, oParent with oOther: one pair for the two directions.
  objects_[kSolo].events[kEventCollision] = {{kSolo, kOtherAlarm}};
  objects_[kParent].events[kEventCollision] = {{kOther, kOtherAlarm}};
  ASSERT_TRUE(BuildAndLoad());
  int32_t count = 0;
  const int32_t* step = ObjectList_Get(kEventStep, 0, &count);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(std::vector<int32_t>(step, step + count), (std::vector<int32_t>{kParent, kChild, kGrandchild, kOther}));
  const int32_t* create = ObjectList_Get(kEventCreate, 0, &count);
  EXPECT_EQ(std::vector<int32_t>(create, create + count), (std::vector<int32_t>{kChild, kGrandchild}));
  ObjectList_Get(kEventOther, 10, &count);
  EXPECT_EQ(count, 1);
  ObjectList_Get(kEventDraw, 64, &count);  // only Draw sub 0 is listed
  EXPECT_EQ(count, 0);

  const CollisionPair* pairs = CollisionPairs_Get(&count);
  std::vector<std::pair<int32_t, int32_t>> got;
  for (int32_t i = 0; i < count; ++i) got.emplace_back(pairs[i].a, pairs[i].b);
  // oParent-oOther (its own handler), oChild-oOther and oGrandchild-oOther (inherited), oSolo-oSolo.
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {kParent, kOther}, {kChild, kOther}, {kGrandchild, kOther}, {kSolo, kSolo}};
  EXPECT_EQ(got, expected);
}

// The lists are built from each object's own handlers; they must answer exactly what the lookup
// through the parent chain answers, loops and collisions against ancestors included.
TEST_F(WorldModelTest, ListsAndPairsAnswerWhatTheLookupFinds) {
  objects_[kSolo].parent = kSolo;  // its own parent
  objects_[kSolo].events[kEventCollision] = {{kChild, kOtherAlarm}};
  objects_[kGrandchild].events[kEventCollision] = {{kSolo, kOtherAlarm}, {kMissing, kOtherAlarm}};
  objects_[kChild].events[kEventKeyPress] = {{65, kOtherAlarm}};
  // Out of sub order in the data; 200 is past the listed subs.
  objects_[kChild].events[kEventOther] = {{200, kOtherAlarm}, {10, kOtherAlarm}, {3, kOtherAlarm}};
  objects_[kParent].events[kEventAlarm] = {{0, kOtherAlarm}, {0, kOtherAlarm}};    // one handler, two entries
  ASSERT_TRUE(BuildAndLoad());
  const std::vector<std::pair<int32_t, std::vector<int32_t>>> listed = {
      {kEventCreate, {0}},   {kEventAlarm, {0, 12}}, {kEventStep, {0, 16}}, {kEventKeyboard, {65}},
      {kEventMouse, {0}},    {kEventOther, {3, 10, 128, 200}}, {kEventDraw, {0}}, {kEventKeyPress, {65, 66}}};
  // The last sub of each type that gets a list.
  const int32_t built[] = {0, 0, 12, 16, -1, 255, 128, 128, 0, 255, 255};
  for (const auto& [type, subs] : listed) {
    for (int32_t sub : subs) {
      SCOPED_TRACE(testing::Message() << type << "," << sub);
      std::vector<int32_t> expected;
      for (int32_t o = 0; o < Object_Count(); ++o)
        if (Object_Exists(o) && sub <= built[type] && Object_Lookup(o)->FindEvent(type, sub)) expected.push_back(o);
      int32_t count = 0;
      const int32_t* list = ObjectList_Get(type, sub, &count);
      EXPECT_EQ(std::vector<int32_t>(list, list + count), expected);
    }
  }
  std::vector<std::pair<int32_t, int32_t>> expected;
  for (int32_t a = 0; a < Object_Count(); ++a)
    for (int32_t b = 0; b < Object_Count(); ++b)
      if (Object_Exists(a) && Object_Exists(b) && Object_Lookup(a)->FindEvent(kEventCollision, b) &&
          std::find(expected.begin(), expected.end(), std::make_pair(std::min(a, b), std::max(a, b))) == expected.end() &&
          std::find(expected.begin(), expected.end(), std::make_pair(std::max(a, b), std::min(a, b))) == expected.end())
        expected.emplace_back(a, b);
  int32_t count = 0;
  const CollisionPair* pairs = CollisionPairs_Get(&count);
  std::vector<std::pair<int32_t, int32_t>> got;
  for (int32_t i = 0; i < count; ++i) {
    got.emplace_back(pairs[i].a, pairs[i].b);
    EXPECT_EQ(pairs[i].objectA, Object_Lookup(pairs[i].a));
    EXPECT_EQ(pairs[i].objectB, Object_Lookup(pairs[i].b));
  }
  EXPECT_EQ(got, expected);
  // oSolo against oChild and (through its parent) oGrandchild; oGrandchild against oSolo is the
  // same pair and comes first.
  EXPECT_NE(std::find(got.begin(), got.end(), std::make_pair(int32_t(kSolo), int32_t(kChild))), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), std::make_pair(int32_t(kGrandchild), int32_t(kSolo))), got.end());
  EXPECT_EQ(std::find(got.begin(), got.end(), std::make_pair(int32_t(kSolo), int32_t(kGrandchild))), got.end());
}

// Handlers are resolved once and kept; every change of the object graph makes them resolve again.
TEST_F(WorldModelTest, ResolvedHandlersFollowEveryChangeOfTheGraph) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* g = Make(kGrandchild);
  auto step = [&] {
    log.clear();
    const bool ran = Perform_Event_Self(g, g, kEventStep, 0);
    return ran ? log.at(0).substr(0, log.at(0).find(' ')) : std::string("none");
  };
  int32_t found = -1;
  EXPECT_EQ(step(), "parent_step");
  EXPECT_NE(FindObjectEvent(kGrandchild, kEventStep, 0, &found), nullptr);
  EXPECT_EQ(found, kParent);
  Object_Lookup(kChild)->SetParent(kOther);
  EXPECT_EQ(step(), "other_step");
  EXPECT_NE(FindObjectEvent(kGrandchild, kEventStep, 0, &found), nullptr);
  EXPECT_EQ(found, kOther);
  Object_Lookup(kChild)->SetParent(-1);
  EXPECT_EQ(step(), "none");
  EXPECT_EQ(FindObjectEvent(kGrandchild, kEventStep, 0, &found), nullptr);
  EXPECT_EQ(found, kGrandchild);
  Object_Lookup(kChild)->SetParent(kParent);
  EXPECT_EQ(step(), "parent_step");
  EXPECT_TRUE(Object_Delete(kParent));
  EXPECT_EQ(step(), "none");
  // A new parent after the deletion, and a parent added at run time.
  Object_Lookup(kChild)->SetParent(kOther);
  EXPECT_EQ(step(), "other_step");
  Object_Lookup(kGrandchild)->SetParent(Object_Add());
  EXPECT_EQ(step(), "none");
  EXPECT_EQ(Event_Depth(), 0);
}

// The answers an object keeps, below and above the subs every object has a place for, and past
// the subs it keeps at all: each event runs exactly when the lookup finds a handler, when the
// answer is first made, when it is kept and after the graph changed.
TEST_F(WorldModelTest, KeptAnswersGiveWhatTheLookupFindsAtEverySub) {
  AddHookObject();
  ASSERT_TRUE(BuildAndLoad());
  CInstance* h = Make(kHook);
  struct Case {
    int32_t type, sub;
    bool answered;
  };
  const Case cases[] = {
      {kEventCreate, 0, true},  {kEventDestroy, 0, true},  {kEventStep, 0, false}, {kEventStep, 1, false},
      {kEventStep, 2, false},   {kEventOther, 2, false},   {kEventOther, 6, true}, {kEventOther, 7, false},
      {kEventOther, 8, true},   {kEventOther, 9, true},    {kEventOther, 300, false},
      {kEventCollision, kHook, true}, {kEventCollision, kOther, false},
  };
  for (int round = 0; round < 3; ++round) {
    if (round == 2) Object_GraphChanged();
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", type " << c.type << ", sub " << c.sub);
      EXPECT_EQ(FindObjectEvent(kHook, c.type, c.sub, nullptr) != nullptr, c.answered);
      log.clear();
      EXPECT_EQ(Perform_Event_Self(h, h, c.type, c.sub), c.answered);
      EXPECT_EQ(log.size(), c.answered ? 1u : 0u);
    }
  }
  EXPECT_EQ(Event_Depth(), 0);
}

TEST_F(WorldModelTest, PhysicsFieldsFollowTheFormatVersion) {
  objects_[kSolo].usesPhysics = true;
  objects_[kSolo].friction = 0.7f;
  objects_[kSolo].awake = false;
  objects_[kSolo].kinematic = true;
  objects_[kSolo].density = 2.5f;
  objects_[kSolo].shapePoints = {{1, 2}, {3, 4}};
  struct Case {
    int version;
    bool physics;
    float friction;
    bool awake, kinematic;
    int32_t points;
  };
  for (const Case& c : {Case{15, true, 0.7f, false, true, 2}, Case{8, true, 0.2f, true, false, 2},
                        Case{5, false, 0.0f, false, false, 0}}) {
    SCOPED_TRACE(c.version);
    ASSERT_TRUE(BuildAndLoad(c.version));
    const CObject* solo = Object_Lookup(kSolo);
    EXPECT_EQ(solo->usesPhysics, c.physics);
    EXPECT_EQ(solo->friction, c.friction);
    EXPECT_EQ(solo->awake, c.awake);
    EXPECT_EQ(solo->kinematic, c.kinematic);
    ASSERT_EQ(solo->shapePointCount, c.points);
    if (c.points) {
      EXPECT_EQ(solo->shapePoints[1].y, 4.0f);
    }
    // The events come after the physics block in every layout.
    EXPECT_TRUE(Object_Lookup(kOther)->HasEvent(kEventOther, 10));
  }
}

TEST_F(WorldModelTest, ObjectAddAndDelete) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* solo = Make(kSolo);
  EXPECT_EQ(Object_Add(), kObjectSlots);
  EXPECT_STREQ(Object_GetName(kObjectSlots), "__newobject6");
  EXPECT_EQ(Object_Add(), kObjectSlots + 1);
  EXPECT_TRUE(Object_Delete(kSolo));
  EXPECT_STREQ(Object_GetName(kSolo), "<undefined>");
  EXPECT_EQ(Object_Count(), kObjectSlots + 2);
  // The instance no longer points at the deleted object; deleting a parent leaves no dangling
  // parent pointer for an instance of a child to walk.
  EXPECT_EQ(solo->object, nullptr);
  EXPECT_TRUE(Object_Delete(kParent));
  EXPECT_EQ(Object_Lookup(kChild)->parent, nullptr);
  CInstance* g = Make(kGrandchild);
  EXPECT_EQ(Object_Lookup(kChild)->instancesRecursive.Count(), 1);
  Free(g);
  EXPECT_EQ(Object_Lookup(kChild)->instancesRecursive.Count(), 0);
}

// After a deletion no list, instance or pair points at the deleted object, and no ancestor lists
// an instance it reached through it; freeing those instances later touches nothing freed.
TEST_F(WorldModelTest, DeletingAnObjectLeavesNothingPointingAtFreedMemory) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* child = Make(kChild);
  CInstance* grandchild = Make(kGrandchild);
  CInstance* asleep = Make(kChild);  // deactivated: out of its object's lists
  Object_Lookup(kChild)->RemoveInstance(asleep);
  asleep->deactivated = true;
  CInstance* leaving = Make(kChild);  // an object change to oSolo waiting for the batch's end
  leaving->pending_object = leaving->object;
  leaving->object = Object_Lookup(kSolo);
  leaving->object_index = kSolo;
  ObjectLists_Rebuild();
  auto pairsWith = [](int32_t index) {
    int32_t count = 0, with = 0;
    const CollisionPair* pairs = CollisionPairs_Get(&count);
    for (int32_t p = 0; p < count; ++p) with += pairs[p].a == index || pairs[p].b == index;
    return with;
  };
  ASSERT_GT(pairsWith(kChild), 0);  // oOther collides with oParent, so with oChild too

  EXPECT_TRUE(Object_Delete(kChild));
  EXPECT_EQ(Object_Lookup(kParent)->instancesRecursive.Count(), 0);
  EXPECT_EQ(Object_Lookup(kGrandchild)->instances.Count(), 1);
  EXPECT_EQ(child->object, nullptr);
  EXPECT_EQ(asleep->object, nullptr);
  EXPECT_EQ(leaving->pending_object, nullptr);
  EXPECT_EQ(leaving->object, Object_Lookup(kSolo));
  EXPECT_EQ(pairsWith(kChild), 0);

  for (CInstance* i : {child, grandchild, asleep, leaving}) Free(i);
  EXPECT_EQ(Object_Lookup(kGrandchild)->instancesRecursive.Count(), 0);
  EXPECT_EQ(Object_Lookup(kParent)->instancesRecursive.Count(), 0);
  EXPECT_EQ(Object_Lookup(kSolo)->instances.Count(), 0);
}

// Ancestry answers are kept per question: asked again and again, in turns, and after every change
// of the parents, each answer is the walk's.
TEST_F(WorldModelTest, AncestryAnswersFollowEveryParentChange) {
  ASSERT_TRUE(BuildAndLoad());
  const int32_t objects[] = {kParent, kChild, kGrandchild, kOther, kSolo};
  // Who descends from whom: the walk over the parent indices each answer must equal.
  const auto walked = [](int32_t object, int32_t ancestor) {
    int32_t steps = 0;
    for (const CObject* o = Object_Lookup(object)->parent; o && steps < 8; o = o->parent, ++steps)
      if (o->index == ancestor) return true;
    return false;
  };
  const auto check = [&](const char* state) {
    for (int round = 0; round < 2; ++round)
      for (int32_t object : objects)
        for (int32_t ancestor : objects) {
          EXPECT_EQ(Object_Lookup(object)->IsDescendantOf(ancestor), walked(object, ancestor))
              << state << ": " << object << " of " << ancestor;
          // The same question twice in a row, as a walk of instances asks it.
          EXPECT_EQ(Object_Lookup(object)->IsDescendantOf(ancestor), walked(object, ancestor)) << state;
        }
  };
  check("as loaded");
  Object_Lookup(kGrandchild)->SetParent(kOther);
  check("the grandchild under oOther");
  Object_Lookup(kOther)->SetParent(kSolo);
  check("oOther under oSolo");
  Object_Lookup(kGrandchild)->SetParent(-1);
  check("the grandchild without a parent");
  Object_Lookup(kChild)->SetParent(kMissing);
  check("the child under a missing object");
}

TEST_F(WorldModelTest, AParentLoopNeitherHangsLookupsNorListsAnInstanceTwice) {
  objects_[kParent].parent = kGrandchild;  // oParent -> oGrandchild -> oChild -> oParent
  ASSERT_TRUE(BuildAndLoad());
  EXPECT_EQ(Object_Lookup(kChild)->FindEvent(kEventDraw, 0), nullptr);
  EXPECT_TRUE(Object_Lookup(kChild)->IsDescendantOf(kChild));
  CInstance* c = Make(kChild);
  for (int32_t o : {kParent, kChild, kGrandchild}) EXPECT_EQ(Object_Lookup(o)->instancesRecursive.Count(), 1);
  Free(c);
  for (int32_t o : {kParent, kChild, kGrandchild}) EXPECT_EQ(Object_Lookup(o)->instancesRecursive.Count(), 0);
}

TEST_F(WorldModelTest, DamagedObjectChunksRefuseToLoad) {
  datapack::GameDataWriter out;
  datapack::WriteHeader(out, header_);
  datapack::WriteObjects(out, objects_);
  const std::vector<uint8_t> good = out.Build();
  const size_t body = FindChunk(good, "OBJT") + 8;

  struct Case {
    const char* what;
    size_t at;  // body-relative word to overwrite
    uint32_t value;
  };
  // The first event list of oParent: entry offset + 84 (no shape points) holds its offset.
  const size_t parentEntry = GetU32(good, body + 4);
  for (const Case& c : {Case{"object count past the chunk", 0, 0x40000000u},
                        Case{"entry offset past the data", 4, 0x7FFFFFF0u}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = good;
    PutU32(image, body + c.at, c.value);
    EXPECT_FALSE(Load(image));
    EXPECT_TRUE(Printed("Chunk OBJT is damaged"));
  }
  // An event list or an event entry outside the data, and a negative sub-number.
  std::vector<uint8_t> image = good;
  PutU32(image, parentEntry + 84, uint32_t(image.size() + 100));
  EXPECT_FALSE(Load(image));
  image = good;
  const size_t stepList = GetU32(good, parentEntry + 84 + 4 * kEventStep);
  const size_t stepEntry = GetU32(good, stepList + 4);
  PutU32(image, stepEntry, 0xFFFFFFFFu);
  EXPECT_FALSE(Load(image));
  ASSERT_TRUE(Load(good));
}

}  // namespace
