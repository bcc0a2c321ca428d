// The text built-ins of the script language and the conversions real, string, int64 and ptr.
// Positions count characters of UTF-8 text from 1; out-of-range positions and counts are clamped
// or give the empty text, never a read past the end.
#pragma once

#include "engine/core/value.h"

// The display text of value as the string built-in builds it, in a new memory-manager block
// that the caller frees.
char* Value_ToString(const Value* value);

// Registers real ... string_count, in table order.
void StringBuiltins_Register();
