// The collector of script objects: once per step and at the end of the game it frees the
// registered objects that nothing reachable holds, from the global object and the current
// room's instances. It acts only while the script-object runtime is on.
#pragma once

#include <cstdint>

class QXObjectBase;

// With no object: frees every unreachable script object and gives false. With an object: frees
// nothing and tells whether that object is unreachable. False at once while the runtime is off.
bool ObjectGC_Collect(QXObjectBase* object = nullptr);
// The number of the last collection (each one takes the next).
int32_t ObjectGC_CollectionNumber();
// Test hook: the collection number back to 0.
void ObjectGC_Reset();
