// What the library objects of this family share (String, Number, Boolean and Date objects, their
// prototypes and constructors, and Math): an object of a class on a given prototype, and a
// constructor with its own "[[Construct]]" that its prototype names as "constructor".
#pragma once

#include <cstdint>

#include "engine/core/function_table.h"
#include "engine/core/script_object.h"
#include "engine/core/value.h"

// JS_NewObject's object in result, its "[[Class]]" cls and its "[[Prototype]]" prototype (null
// for none), its entries keeping JS_NewObject's places; gives the object.
QXObjectBase* JS_NewClassObject(Value* result, const char* cls, QXObjectBase* prototype);
// The native function of call (that length, not constructible) with "[[Construct]]" construct;
// the prototype's "constructor" is it (flags 0). The caller sets its prototype slot.
QXObjectBase* JS_NewWrapperConstructor(BuiltinHandler call, int32_t length, BuiltinHandler construct,
                                       QXObjectBase* prototype);
