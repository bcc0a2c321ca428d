// The standard library of the script-object runtime: JS_InitStandardLibrary builds the global
// object's own properties, the rw object (every built-in function, named constant and global
// built-in variable) and the library's prototypes and constructors, in a fixed order of steps;
// the fixed objects the constructors need afterwards are read through the accessors below.
//
// Each step is a JS_Setup<Name>() declared by the library file that owns it; a later step may
// rely on the objects of the earlier ones. Until the Object prototype exists (step 3) objects
// made with JS_NewObject carry a "[[Prototype]]" that holds null.
#pragma once

#include <cstdint>

#include "engine/core/script_object.h"
#include "engine/core/value.h"
#include "engine/objects/js_object.h"

// Builds the library (once per global object: a second call for the same one only switches the
// runtime on).
void JS_InitStandardLibrary();

// Steps 1 to 3 (this file's owners: js_function_lib.cpp, js_library.cpp, js_object_lib.cpp).
void JS_SetupFunction();
void JS_SetupGlobalObject();
void JS_SetupObject();

// The fixed objects (null until their step made them). Each step stores its objects here.
QXObjectBase*& JS_GlobalObject();
QXObjectBase*& JS_RwObject();
QXObjectBase*& JS_ObjectPrototype();
QXObjectBase*& JS_ObjectConstructor();
QXObjectBase*& JS_FunctionPrototype();
QXObjectBase*& JS_FunctionConstructor();
QXObjectBase*& JS_ArrayPrototype();
QXObjectBase*& JS_StringPrototype();
QXObjectBase*& JS_BooleanPrototype();
QXObjectBase*& JS_NumberPrototype();
QXObjectBase*& JS_DatePrototype();
QXObjectBase*& JS_RegExpPrototype();
QXObjectBase*& JS_ErrorPrototype(JSErrorKind kind);

// A constructor's global property (flags 0).
void JS_AddGlobalConstructor(const char* name, QXObjectBase* constructor);
// A constructor's prototype slot (value slot 0, flags 6).
void JS_SetPrototypeSlot(QXObjectBase* constructor, QXObjectBase* prototype);
// A new ordinary object (JS_NewObject) for a library prototype whose "[[Prototype]]" is parent
// (null for a root).
QXObjectBase* JS_NewLibraryObject(QXObjectBase* parent);

// Registers the 21 entry points of compiled code (flag 1), in their fixed order. The platform
// registration calls it as its last step, in every game.
void JS_RegisterBuiltins();

// After the game data is read: the "resource" object on the global object (one property per
// resource, named after it, holding its index; kinds in the order objects, sprites, sounds,
// audio assets, backgrounds, paths, fonts, timelines, scripts, rooms, shaders).
void JS_DefineResourceNames();
// While scripts load: a script function object on the global object (flags 0) for every script
// whose name has no "@".
void JS_DefineScriptFunctions();
