// Step 10 of the library's set-up: the Date constructor ("now", "UTC", "parse") and the Date
// prototype, whose functions are names only except "toISOString".
#pragma once

#include "engine/core/script_object.h"
#include "engine/core/value.h"

class CInstance;

void JS_SetupDate();
// The Date prototype, null before step 10.
QXObjectBase* JS_DatePrototype();

// "toISOString": the time value of this's "[[PrimitiveValue]]" (any object that has one) as
// "YYYY-MM-DDTHH:MM:SS.mmmZ"; RangeError "NoMessage" without one, or for a time no Date can hold.
void JS_Date_ToISOString(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
