// Function objects and calls: a function is a script object with a call hook ("[[Call_Script]]"
// bytecode, "[[Call_Cpp]]" a native with the built-in handler signature, "[[Call_Cpp_Builtin]]" a
// built-in variable's getter or setter). A call of a script function runs in a fresh locals
// object linked to the function's "[[Scope]]", with an Arguments object.
#pragma once

#include <cstdint>

#include "engine/core/builtin_variable.h"
#include "engine/core/function_table.h"
#include "engine/core/script_object.h"
#include "engine/core/value.h"

class CCode;

// The receiver of the native routine being called (natives get it as self only when it is a
// game instance, so that no plain object is taken for one).
QXObjectBase* JS_CurrentThis();
// The object as a game instance: itself when its kind marker says it is one, else null.
CInstance* JS_AsInstance(QXObjectBase* object);

bool JS_IsCallableObject(QXObjectBase* object);
bool JS_IsCallable(const Value* value);
// 0, or 2 when an exception is in flight after the call.
int JS_CallFunction(QXObjectBase* self, Value* result, QXObjectBase* function, int argc, Value* args);
// JS_CallFunction for an object value, else 1.
int JS_CallValue(QXObjectBase* self, Value* result, const Value* function, int argc, Value* args);
void JS_CallGetter(QXObjectBase* self, Value* result, const Value* accessor);
void JS_CallSetter(QXObjectBase* self, const Value* value, const Value* accessor);
void JS_CreateArgumentsObject(Value* result, QXObjectBase* callee, int argc, const Value* args, bool strict);
// The default "[[Construct]]".
void JS_ConstructObject(Value& result, CInstance* constructor, CInstance* other, int argc, Value* args);
// Runs a constructor through its "[[Construct]]" (the constructor as the function argument).
int JS_Construct(Value* result, QXObjectBase* constructor, int argc, Value* args);

// Function objects of each kind.
QXObjectBase* JS_NewScriptFunction(void* scriptRecord, CCode* code);
QXObjectBase* JS_NewNativeFunction(BuiltinHandler handler, int32_t length);
QXObjectBase* JS_NewBuiltinAccessorFunction(void* routine, int32_t length);
// Accessor records: of built-in variable routines, and of natives (either may be null).
QXObjectBase* JS_CreateAccessorProperty(BuiltinVariableGetter getter, BuiltinVariableSetter setter);
QXObjectBase* JS_NewNativeAccessor(BuiltinHandler getter, BuiltinHandler setter);
// Gives an instance one enumerable accessor per built-in variable that accepted(name) refuses.
void JS_AddBuiltinAccessors(QXObjectBase* instance, bool (*accepted)(const char* name));
