// The entry points through which compiled code makes script objects: objects from name and
// value pairs, Arrays from their elements, accessor records, and the function object of a script.
#pragma once

#include "engine/core/value.h"

class CInstance;

void JS_EntryNewObject(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_EntryNewArray(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// (setter, getter): an accessor record of the two function objects (one that is no object
// leaves its part absent).
void JS_EntryNewProperty(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_EntryScriptRef(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
