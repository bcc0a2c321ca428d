// The walk over an object's property names for for-in and the library's name lists: the value
// slots from slot 2, then the elements, then the property list, then (when asked) the names of
// the prototypes that nearer objects do not shadow.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/script_object.h"
#include "engine/core/value.h"

class PropertyIterator {
 public:
  PropertyIterator() = default;
  ~PropertyIterator();
  PropertyIterator(const PropertyIterator&) = delete;
  PropertyIterator& operator=(const PropertyIterator&) = delete;

  // filter 1: enumerable properties only; 0: all.
  void Init(QXObjectBase* object, int32_t filter);
  // One raw step: a name (a counted string) and a counted copy of the value; false when done.
  bool Step(Value* name, Value* value);
  // The next accepted name (a counted string), false at the end.
  bool Next(Value* name);

  QXObjectBase* object = nullptr;
  int32_t phase = 3;  // 0 value slots, 1 elements, 2 property list, 3 finished
  int32_t position = 0;
  int32_t filter = 0;
  bool walkPrototypes = false;
  bool includeInternal = false;
  QXObjectBase* root = nullptr;
  // The property list's keys as they stood when the walk reached it: each is looked up again
  // when its turn comes, so a property deleted before its visit is passed over and the walk
  // never holds a removed entry.
  std::vector<Value> keys;
  PropertyIterator* prototype = nullptr;
};
