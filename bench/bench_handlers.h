// Handlers the benchmarks give their objects directly (no data file): a compiled code id as
// the object's own handler of an event.
#pragma once

#include "engine/core/code.h"
#include "engine/core/text.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/object.h"

inline void Bench_AddHandler(CObject* object, int32_t type, int32_t sub, int32_t codeId) {
  auto* event = new CEvent();
  event->code = new CCode(codeId, false);
  event->name = StringDuplicate("");
  object->eventLists[type].entries.push_back(EventEntry{sub, event});
  Object_GraphChanged();
}
