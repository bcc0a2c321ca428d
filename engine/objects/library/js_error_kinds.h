// The seven error kinds: Error and its six native kinds, each a constructor with a prototype
// whose "name", "message" and "toString" the error objects inherit.
#pragma once

#include "engine/core/function_table.h"
#include "engine/core/script_object.h"
#include "engine/core/value.h"

class CInstance;

// One kind: its prototype (into *prototype) under parent, and its constructor, whose routine is
// also its "[[Construct]]".
QXObjectBase* JS_MakeErrorKind(const char* name, BuiltinHandler constructor, QXObjectBase** prototype,
                               QXObjectBase* parent);
// Set-up: the seven kinds in their order, their constructors on the global object (flags 0).
void JS_SetupErrorKinds();

// "toString" of the error prototypes: name, ": " and message, or whichever of them is not empty.
void JS_Error_ToString(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
