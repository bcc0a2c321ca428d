// The collector: mark from the roots, then free what no mark reached.
#include "engine/core/object_gc.h"

#include <vector>

#include "engine/core/object_registry.h"
#include "engine/core/script_object.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_access.h"

namespace {

int32_t g_collection = 0;

struct MarkPass {
  int32_t collection;
  std::vector<uint8_t> marks;
};

void MarkHeldValue(void* context, const Value* value) {
  auto* pass = static_cast<MarkPass*>(context);
  QXObjectBase_MarkValue(value, pass->collection, pass->marks.data(), int32_t(pass->marks.size()));
}

void MarkRoot(QXObjectBase* root, void* context) {
  auto* pass = static_cast<MarkPass*>(context);
  QXObjectBase_Mark(root, pass->collection, pass->marks.data(), int32_t(pass->marks.size()));
}

}  // namespace

bool ObjectGC_Collect(QXObjectBase* object) {
  if (!ObjectRuntimeService().IsEnabled()) return false;
  MarkPass pass{++g_collection, std::vector<uint8_t>(size_t(GlobalObjectList_Capacity()), 0)};
  uint8_t* marks = pass.marks.data();
  const int32_t length = int32_t(pass.marks.size());

  QXObjectBase_Mark(Variable_GlobalObject(), pass.collection, marks, length);
  std::vector<QXObjectBase*> roots;
  WorldService().Room_CollectionRoots(&roots);
  for (QXObjectBase* root : roots) QXObjectBase_Mark(root, pass.collection, marks, length);
  // Instances are the rooms' to free: those of rooms kept for a later visit, and any other the
  // world holds, keep what they reach as the current room's do.
  for (int32_t i = 0; i < length; ++i) {
    QXObjectBase* each = GlobalObjectList_Get(i);
    if (each && each->object_kind == QXObjectBase::kInstance) QXObjectBase_Mark(each, pass.collection, marks, length);
  }
  // What the data structures hold is reachable through their ids.
  DataService().ForEachHeldValue(MarkHeldValue, &pass);
  // What the runtime itself holds: the current exception and the prototypes.
  ObjectRuntimeService().JS_VisitRoots(MarkRoot, &pass);

  if (object) return object->mark_stamp != pass.collection;
  for (int32_t i = 0; i < length; ++i) {
    QXObjectBase* each = GlobalObjectList_Get(i);
    if (each && !marks[i] && each->object_kind != QXObjectBase::kInstance) QXObjectBase_Free(each);
  }
  return false;
}

int32_t ObjectGC_CollectionNumber() { return g_collection; }
void ObjectGC_Reset() { g_collection = 0; }
