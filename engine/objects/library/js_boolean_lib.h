// Boolean: the constructor (the call and construct routines of the core natives) and the
// prototype, itself a Boolean object of false, with its toString and valueOf.
#pragma once

#include "engine/core/value.h"

class CInstance;

// Step 7 of the library's set-up: the Boolean prototype, the constructor and the global
// "Boolean".
void JS_SetupBoolean();

// The Boolean call routine: ToBoolean of the first argument (false without one) as a bool.
void JS_BooleanCall(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// The Boolean constructor's "[[Construct]]", also the wrapper F_JS_ToObject makes (one argument):
// a Boolean object of ToBoolean of the first argument, stored as the real 0 or 1, with a
// companion object in slot 0 whose "constructor" is the new object.
void JS_NewBooleanObject(Value& result, CInstance* self, CInstance* other, int argc, Value* args);

// The natives (built-in handler signature; this is JS_CurrentThis()).
void JS_Boolean_ToString(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Boolean_ValueOf(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
