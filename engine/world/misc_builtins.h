// The miscellaneous built-ins: events performed on the calling instance, external library
// functions, debug output and the overlay switch, alarms, variables by name, the platform's window
// and clipboard rows, and the date and time functions.
#pragma once

#include "engine/core/function_table.h"

struct Value;

// The rows whose handlers the platform layer provides (it hands them over at start-up); a row
// without a handler is left out of the table.
struct MiscPlatformHandlers {
  BuiltinHandler windowHandle = nullptr;
  BuiltinHandler windowDevice = nullptr;
  BuiltinHandler setProgramPriority = nullptr;
  BuiltinHandler setApplicationTitle = nullptr;
  BuiltinHandler clipboardHasText = nullptr;
  BuiltinHandler clipboardSetText = nullptr;
  BuiltinHandler clipboardGetText = nullptr;
};
void Misc_SetPlatformHandlers(const MiscPlatformHandlers& handlers);

// Adds the built-ins in their registration order (the external_* rows only while the Steam flag
// is clear).
void RegisterMiscFunctions();

// event_inherited: the running event's handler of the parent of the object that owns it,
// performed on self and other; nothing when that object has no parent.
void Event_PerformInherited(CInstance* self, CInstance* other);

// One line on the output console: a string's text as it is, any other value's display text.
void ShowDebugMessage(const Value* value);
