// The entry points through which compiled code reaches script objects: objects from name and
// value pairs, Arrays from their elements, accessor records, the function object of a script,
// typeof, new, delete, instanceof, this, the global scope and the for-in iterator.
#pragma once

#include "engine/core/value.h"

class CInstance;

void JS_EntryNewObject(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_EntryNewArray(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// (setter, getter): an accessor record of the two function objects (one that is no object
// leaves its part absent).
void JS_EntryNewProperty(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_EntryScriptRef(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// The typeof text of argument 0 as a new string.
void JS_EntryTypeOf(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// (constructor, arguments...): runs the constructor's own "[[Construct]]" (no prototype walk).
void JS_EntryNew(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// Releases the Value it was handed; it and the result become undefined.
void JS_EntryDelete(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// (constructor, value): the instanceof test through the constructor's "[[HasInstance]]".
void JS_EntryInstanceOf(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// An object Value of self; of the head of the scope chain.
void JS_EntryThis(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_EntryGlobalScope(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// A for-in iterator Value (kind 14, owning a PropertyIterator over the enumerable names along
// the prototype chain); undefined for undefined and null.
void JS_EntryForInIterator(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// The iterator's next name, undefined at the end.
void JS_EntryForInIteratorGetNext(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// Frees the iterator (an undefined argument: nothing).
void JS_EntryForInIteratorDelete(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
