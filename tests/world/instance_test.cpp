// Instances: fields taken from the object, ids, the id table, the object lists, the batch stamp,
// selection by target and the with-statement over instances.
#include <gtest/gtest.h>

#include "engine/core/list.h"
#include "engine/core/object_registry.h"
#include "engine/core/variable_access.h"
#include "tests/world/world_model_fixture.h"

namespace {

TEST_F(WorldModelTest, NewInstanceTakesTheObjectsFieldsAndTheDefaults) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* i = Make(kSolo, 12.5f, -3);
  EXPECT_EQ(i->id, 100001);
  EXPECT_EQ(i->object, Object_Lookup(kSolo));
  EXPECT_EQ(i->sprite_index, 7);
  EXPECT_EQ(i->mask_index, 3);
  EXPECT_EQ(i->depth, -5.0f);
  EXPECT_TRUE(i->solid);
  EXPECT_FALSE(i->visible);
  EXPECT_TRUE(i->persistent);
  EXPECT_EQ(i->image_speed, 1.0f);
  EXPECT_EQ(i->image_blend, 0xFFFFFFu);
  EXPECT_EQ(i->gravity_direction, 270.0f);
  for (int32_t a = 0; a < kAlarmCount; ++a) EXPECT_EQ(i->alarm[a], -1);
  EXPECT_EQ(i->path_index, -1);
  EXPECT_EQ(i->path_scale, 1.0f);
  EXPECT_EQ(i->timeline_index, -1);
  EXPECT_EQ(i->timeline_speed, 1.0f);
  EXPECT_TRUE(i->bbox_dirty);
  EXPECT_EQ(i->mouse_over_state, 2);
  EXPECT_EQ(i->layer_id, -1);
  EXPECT_EQ(i->xstart, 12.5f);
  EXPECT_EQ(i->xprevious, 12.5f);
  EXPECT_EQ(i->ystart, -3.0f);
  EXPECT_EQ(i->yprevious, -3.0f);
  EXPECT_EQ(i->object_kind, QXObjectBase::kInstance);
  EXPECT_EQ(GlobalObjectList_Get(i->list_index), i);  // the collector finds it
  // One unset slot per instance variable of the game.
  ASSERT_EQ(i->slot_count, kTestInstanceVariables);
  EXPECT_TRUE(i->slots[0].Is(ValueKind::Unset));
  EXPECT_EQ(Make(kSolo)->id, 100002);
}

TEST_F(WorldModelTest, InstanceOfNoObjectStoresIndexZeroButHasNoObject) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* i = Make(-1);
  EXPECT_EQ(i->object_index, 0);
  EXPECT_EQ(i->object, nullptr);
  EXPECT_EQ(Object_Lookup(kParent)->instances.Count(), 0);
  EXPECT_EQ(i->depth, 0.0f);
  EXPECT_TRUE(i->visible == false && i->solid == false);
  EXPECT_EQ(i->sprite_index, -1);
}

TEST_F(WorldModelTest, InstancesEnterTheListsOfTheirObjectAndItsAncestors) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* g = Make(kGrandchild);
  for (int32_t o : {kParent, kChild, kGrandchild}) {
    EXPECT_EQ(Object_Lookup(o)->instancesRecursive.Count(), 1) << o;
    EXPECT_EQ(Object_Lookup(o)->instances.Count(), o == kGrandchild ? 1 : 0) << o;
  }
  EXPECT_EQ(Instance_Lookup(g->id), g);
  EXPECT_EQ(Instance_Lookup(-5), nullptr);
  // A marked instance keeps its id entry until it is removed.
  g->SetMarked(true);
  EXPECT_EQ(Instance_Lookup(g->id), g);
  Instance_RemoveFromIdTable(g->id);
  EXPECT_EQ(Instance_Lookup(g->id), nullptr);
  const int32_t entry = g->list_index;
  delete g;
  EXPECT_EQ(GlobalObjectList_Get(entry), nullptr);
  made_.clear();
  for (int32_t o : {kParent, kChild, kGrandchild}) EXPECT_EQ(Object_Lookup(o)->instancesRecursive.Count(), 0);
}

TEST_F(WorldModelTest, IdsCountUpFromTheHeadersLastInstanceId) {
  header_.lastInstanceId = 100500;
  ASSERT_TRUE(BuildAndLoad());
  EXPECT_EQ(Make(kSolo)->id, 100501);
  Instance_SetLastId(200000);  // a loaded game sets the counter
  EXPECT_EQ(Make(kSolo)->id, 200001);
  EXPECT_EQ(Instance_IdTableCount(), 2);
  // The end of a run deletes the instances; the next run counts from its own header again.
  Instance_FreeAll();
  made_.clear();
  EXPECT_EQ(Instance_IdTableCount(), 0);
  EXPECT_EQ(Object_Lookup(kSolo)->instances.Count(), 0);
  Header().lastInstanceId = 300000;
  EXPECT_EQ(Make(kSolo)->id, 300001);
}

TEST_F(WorldModelTest, BatchStampLeavesOutInstancesMadeDuringTheBatch) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* before = Make(kSolo);
  const int64_t batch = EventBatch_Begin();
  CInstance* during = Make(kSolo);
  EXPECT_TRUE(EventBatch_Takes(before, batch));
  EXPECT_FALSE(EventBatch_Takes(during, batch));
  EXPECT_TRUE(EventBatch_Takes(during, EventBatch_Begin()));
  // The full 64-bit value counts: a stamp past 2^32 is still above a small batch.
  during->SetCreationStamp(int64_t(1) << 32);
  EXPECT_FALSE(EventBatch_Takes(during, 5));
}

// The instances a with-statement over target visits, by id, in visiting order.
std::vector<int32_t> Visits(CInstance* self, CInstance* other, int target) {
  std::vector<int32_t> ids;
  WithLoop(self, other, target, [&] { ids.push_back(self ? self->id : -1); });
  return ids;
}

TEST_F(WorldModelTest, WithStatementVisitsInstancesLastCollectedFirst) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* a1 = Make(kChild);
  CInstance* a2 = Make(kChild);
  CInstance* a3 = Make(kChild);
  CInstance* g = Make(kGrandchild);
  CInstance* other = Make(kOther);
  EXPECT_EQ(Visits(other, nullptr, kChild), (std::vector<int32_t>{g->id, a3->id, a2->id, a1->id}));
  // Descendants count for a parent; the grandchild object alone has one.
  EXPECT_EQ(Visits(other, nullptr, kParent).size(), 4u);
  EXPECT_EQ(Visits(other, nullptr, kGrandchild), (std::vector<int32_t>{g->id}));
  EXPECT_TRUE(Visits(other, nullptr, kSolo).empty());
  EXPECT_TRUE(Visits(other, nullptr, kMissing).empty());
  EXPECT_TRUE(Visits(other, nullptr, kTargetNoone).empty());
  // Dead instances are passed over; an id visits its instance once.
  a2->SetMarked(true);
  a3->deactivated = true;
  EXPECT_EQ(Visits(other, nullptr, kChild), (std::vector<int32_t>{g->id, a1->id}));
  EXPECT_EQ(Visits(other, nullptr, a1->id), (std::vector<int32_t>{a1->id}));
  EXPECT_TRUE(Visits(other, nullptr, a3->id).empty());
  // Self and other come back after the statement.
  CInstance* self = other;
  CInstance* otherRef = a1;
  WithLoop(self, otherRef, kChild, [&] { EXPECT_EQ(otherRef, other); });
  EXPECT_EQ(self, other);
  EXPECT_EQ(otherRef, a1);
}

// However an instance is freed, no list keeps it: the pending change lists, the lists of the
// object it is leaving, and the with-statements under way.
TEST_F(WorldModelTest, AFreedInstanceLeavesEveryListThatHeldIt) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* kept = Make(kOther);
  CInstance* changing = Make(kChild);  // an object change to oSolo waiting for the batch's end
  changing->pending_object = changing->object;
  changing->object = Object_Lookup(kSolo);
  changing->object_index = kSolo;
  List* const lists[] = {&PendingObjectChanges, &PendingDepthChanges, &PendingActivations};
  for (List* list : lists) {
    list->AddUnique(changing);
    list->AddUnique(kept);
  }
  Free(changing);
  for (List* list : lists) {
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ((*list)[0], kept);
  }
  EXPECT_TRUE(Object_Lookup(kChild)->instances.Empty());
  EXPECT_TRUE(Object_Lookup(kParent)->instancesRecursive.Empty());

  CInstance* a = Make(kChild);
  CInstance* b = Make(kChild);
  CInstance* c = Make(kChild);
  std::vector<int32_t> visited;
  CInstance* self = kept;
  CInstance* other = nullptr;
  WithLoop(self, other, kChild, [&] {
    visited.push_back(self->id);
    if (self == c) Free(b);
  });
  EXPECT_EQ(visited, (std::vector<int32_t>{c->id, a->id}));
  EXPECT_EQ(self, kept);
}

TEST_F(WorldModelTest, PendingChangesAreMatchedOnTheExactObjectIndex) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* changed = Make(kOther);
  CInstance* reactivated = Make(kGrandchild);
  // An object change waiting for the end of the batch: still in oOther's lists, already oChild.
  changed->object_index = kChild;
  PendingObjectChanges.AddUnique(changed);
  // A reactivated instance not yet back in its object's lists.
  Object_Lookup(kGrandchild)->RemoveInstance(reactivated);
  PendingActivations.AddUnique(reactivated);

  EXPECT_EQ(Visits(nullptr, nullptr, kChild), (std::vector<int32_t>{changed->id}));
  // oParent is an ancestor of both, but pending entries match only their own object index.
  EXPECT_TRUE(Visits(nullptr, nullptr, kParent).empty());
  EXPECT_EQ(Visits(nullptr, nullptr, kGrandchild), (std::vector<int32_t>{reactivated->id}));

  // Writes search the object-change list but not the activation list.
  std::vector<SelectedInstance> found;
  EXPECT_EQ(Instance_Select(kChild, InstanceSelect::Write, &found), 1);
  EXPECT_EQ(Instance_Select(kGrandchild, InstanceSelect::Write, &found), 0);
  EXPECT_EQ(Instance_Select(kGrandchild, InstanceSelect::Read, &found), 1);
}

TEST_F(WorldModelTest, WithOverAllVisitsTheRoomsLiveInstancesInReverse) {
  ASSERT_TRUE(BuildAndLoad());
  CInstance* a = Make(kSolo);
  CInstance* b = Make(kOther);
  CInstance* c = Make(kChild);
  b->deactivated = true;
  SetRoom({a, b, c});
  EXPECT_EQ(Visits(nullptr, nullptr, kTargetAll), (std::vector<int32_t>{c->id, a->id}));
  SetRoom({});
  EXPECT_TRUE(Visits(nullptr, nullptr, kTargetAll).empty());
}

class VariableByTargetTest : public WorldModelTest {
 protected:
  void SetUp() override {
    WorldModelTest::SetUp();
    ASSERT_TRUE(BuildAndLoad());
    x_ = Variable_FindBuiltin("x");
    ASSERT_EQ(x_, 0);
  }
  double Read(int32_t target, int32_t id, bool* found) {
    Value v = Value::MakeReal(-999);
    *found = Variable_GetValueOfTarget(target, id, kArrayWholeValue, &v);
    return v.real;
  }
  int32_t x_ = -1;
};

TEST_F(VariableByTargetTest, ReadsFindTheFirstQualifyingInstance) {
  CInstance* child = Make(kChild, 10);
  CInstance* grandchild = Make(kGrandchild, 20);
  bool found = false;
  EXPECT_EQ(Read(kParent, x_, &found), 10);  // first in the parent's list of descendants
  EXPECT_TRUE(found);
  EXPECT_EQ(Read(grandchild->id, x_, &found), 20);
  // Deactivated: not found through its object, still found through its id.
  child->deactivated = true;
  grandchild->deactivated = true;
  EXPECT_EQ(Read(kParent, x_, &found), -999);
  EXPECT_FALSE(found);
  EXPECT_TRUE(VariableNotFound);
  EXPECT_EQ(Read(child->id, x_, &found), 10);
  EXPECT_TRUE(found);
  EXPECT_FALSE(VariableNotFound);
  // Marked: not even by its id.
  child->SetMarked(true);
  Read(child->id, x_, &found);
  EXPECT_FALSE(found);
  for (int32_t target : {kTargetSelf, kTargetOther, kTargetNoone, kTargetGlobal, kTargetLocal, -9}) {
    Read(target, x_, &found);
    EXPECT_FALSE(found) << target;
  }
}

TEST_F(VariableByTargetTest, WritesReachEveryInstanceOrReportNone) {
  CInstance* a = Make(kChild);
  CInstance* b = Make(kGrandchild);
  CInstance* solo = Make(kSolo);
  Value v = Value::MakeReal(42);
  EXPECT_TRUE(Variable_SetValueOfTarget(kParent, x_, kArrayWholeValue, &v));
  EXPECT_EQ(a->x, 42.0f);
  EXPECT_EQ(b->x, 42.0f);
  EXPECT_EQ(solo->x, 0.0f);
  EXPECT_TRUE(a->bbox_dirty);
  v = Value::MakeReal(7);
  EXPECT_TRUE(Variable_SetValueOfTarget(solo->id, x_, kArrayWholeValue, &v));
  EXPECT_EQ(solo->x, 7.0f);
  // Slots by bare number.
  v = Value::MakeReal(3);
  EXPECT_TRUE(Variable_SetSlotOfTarget(kChild, 1, kArrayWholeValue, &v));
  Value out = Value::MakeUndefined();
  EXPECT_TRUE(Variable_GetSlotOfTarget(a->id, 1, kArrayWholeValue, &out));
  EXPECT_EQ(out.real, 3);
  EXPECT_EQ(b->slots[1].real, 3);  // a descendant's instance
  EXPECT_TRUE(solo->slots[1].Is(ValueKind::Unset));

  // No instance at all: the value write reports it, the slot write stays silent.
  CatchErrors = true;
  EXPECT_FALSE(Variable_SetValueOfTarget(kOther, x_, kArrayWholeValue, &v));
  EXPECT_STREQ(RuntimeError_LastCaught(), "Unable to find any instance for object index '3'");
  EXPECT_EQ(RuntimeError_CaughtCount(), 1);
  EXPECT_TRUE(Variable_SetSlotOfTarget(kOther, 1, kArrayWholeValue, &v));
  EXPECT_FALSE(Variable_SetSlotOfTarget(kTargetNoone, 1, kArrayWholeValue, &v));
  EXPECT_EQ(RuntimeError_CaughtCount(), 1);
}

TEST_F(VariableByTargetTest, WritesVisitWhatTheWriteSelectionSelects) {
  CInstance* child = Make(kChild);
  CInstance* grandchild = Make(kGrandchild);
  CInstance* asleep = Make(kChild);
  asleep->deactivated = true;
  CInstance* gone = Make(kParent);
  gone->SetMarked(true);
  CInstance* changed = Make(kOther);  // changing into oChild in this batch
  changed->object_index = kChild;
  PendingObjectChanges.AddUnique(changed);
  CInstance* withinFamily = Make(kGrandchild);  // changing into oChild, still in its lists
  withinFamily->object_index = kChild;
  PendingObjectChanges.AddUnique(withinFamily);
  CInstance* solo = Make(kSolo);
  SetRoom({solo, child, asleep, grandchild});
  for (int32_t target : {kTargetAll, int32_t(kParent), int32_t(kChild), int32_t(kGrandchild), int32_t(kOther),
                         int32_t(kMissing), 99, asleep->id, gone->id, solo->id, 123456}) {
    std::vector<SelectedInstance> selected;
    Instance_Select(target, InstanceSelect::Write, &selected);
    std::vector<CInstance*> expected, visited;
    for (const SelectedInstance& s : selected) expected.push_back(s.instance);
    const int n = Instance_VisitForWrite(
        target, [](void* c, const SelectedInstance& each) { static_cast<std::vector<CInstance*>*>(c)->push_back(each.instance); },
        &visited);
    EXPECT_EQ(visited, expected) << target;
    EXPECT_EQ(n, int(visited.size())) << target;
  }
  std::vector<CInstance*> visited;
  Instance_VisitForWrite(
      kChild, [](void* c, const SelectedInstance& each) { static_cast<std::vector<CInstance*>*>(c)->push_back(each.instance); },
      &visited);
  EXPECT_EQ(visited, (std::vector<CInstance*>{child, grandchild, withinFamily, changed}));
  PendingObjectChanges.Clear();
  gone->SetMarked(false);
}

TEST_F(VariableByTargetTest, ReadsTakeTheFirstInstanceTheReadSelectionGives) {
  CInstance* asleep = Make(kChild);
  asleep->deactivated = true;
  CInstance* gone = Make(kParent);
  gone->SetMarked(true);
  CInstance* child = Make(kChild);
  CInstance* grandchild = Make(kGrandchild);
  CInstance* changed = Make(kOther);  // changing into oChild in this batch
  changed->object_index = kChild;
  PendingObjectChanges.AddUnique(changed);
  CInstance* waking = Make(kSolo);  // reactivated, not yet back in its object's lists
  Object_Lookup(kSolo)->RemoveInstance(waking);
  PendingActivations.AddUnique(waking);
  CInstance* goneWhileChanging = Make(kOther);  // a marked pending entry is passed over
  goneWhileChanging->object_index = kGrandchild;
  goneWhileChanging->SetMarked(true);
  PendingObjectChanges.AddUnique(goneWhileChanging);
  const auto check = [&](const char* state) {
    for (int32_t target : {kTargetAll, int32_t(kParent), int32_t(kChild), int32_t(kGrandchild), int32_t(kOther),
                           int32_t(kSolo), int32_t(kMissing), 99, 99999, asleep->id, gone->id, child->id, waking->id,
                           123456, kTargetSelf, kTargetOther, kTargetNoone, -7, INT32_MIN, INT32_MAX}) {
      std::vector<SelectedInstance> selected;
      Instance_Select(target, InstanceSelect::Read, &selected);
      CInstance* expected = selected.empty() ? nullptr : selected.front().instance;
      EXPECT_EQ(Instance_SelectFirst(target), expected) << state << ", target " << target;
    }
  };
  SetRoom({asleep, gone, child, grandchild});
  check("pending changes");
  // Only pending entries left for oChild; no live instance first in the room.
  child->SetMarked(true);
  grandchild->deactivated = true;
  SetRoom({gone, asleep});
  check("pending entries only");
  PendingObjectChanges.Clear();
  PendingActivations.Clear();
  check("nothing pending");
  NoRoom();
  check("no room");
  gone->SetMarked(false);
  child->SetMarked(false);
  goneWhileChanging->SetMarked(false);
}

TEST_F(VariableByTargetTest, ReadOnlyVariablesRefuseWrites) {
  CInstance* i = Make(kSolo);
  Value v = Value::MakeReal(5);
  EXPECT_FALSE(Variable_SetValue(i, Variable_FindBuiltin("id"), kArrayWholeValue, &v));
  EXPECT_FALSE(Variable_SetValue(i, Variable_FindBuiltin("object_index"), kArrayWholeValue, &v));
  EXPECT_EQ(i->id, 100001);
  EXPECT_EQ(i->object_index, kSolo);
}

}  // namespace
