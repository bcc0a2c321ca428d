// Step 10 of the library's set-up: the Date constructor ("now", "UTC", "parse") and the Date
// prototype, whose functions are names only except "toISOString".
#pragma once

#include "engine/core/script_object.h"
#include "engine/core/value.h"

class CInstance;

void JS_SetupDate();

// What steps 10 and 11 build their constructors with (their objects are JS_NewClassObject's): a
// constructor linked to its prototype both ways and named on the global object.
void JS_LinkConstructor(QXObjectBase* constructor, QXObjectBase* prototype, const char* globalName);

// "toISOString": the time value of this's "[[PrimitiveValue]]" (any object that has one) as
// "YYYY-MM-DDTHH:MM:SS.mmmZ"; RangeError "NoMessage" without one, or for a time no Date can hold.
void JS_Date_ToISOString(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
