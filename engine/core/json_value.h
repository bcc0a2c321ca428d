// One conversion between the runtime's values and json-c's values, shared by the data-structure
// JSON of the platform (maps and lists nested through marked numbers) and the script objects'
// JSON. The structures a marked number names live above the core: their area hands in the
// encoder that turns such a number into JSON.
#pragma once

#include <cstdint>

#include "engine/core/value.h"

struct json_object;

// Kind-word bits by which a real stands for a nested map (bit 31) or list (bit 30).
constexpr uint32_t kJsonStructureMarks = 0xC0000000u;

// The JSON of a real carrying a structure mark, or null (written as null) when its number names
// no live structure.
using JsonStructureEncoder = json_object* (*)(const Value* marked);
// Without an encoder every marked real is written as null.
void Json_SetStructureEncoder(JsonStructureEncoder encoder);

// A value to a new json-c value, or null (written as null): real → double (six decimals when
// they read back as the same number, else the shortest text that does), string → string, array
// → one flat array of every row in order, pointer → its "%p" digits, undefined → an empty
// object, int32 and int64 → integers, bool → boolean; a marked real through the encoder; every
// other kind → null.
json_object* Json_FromValue(const Value* value);

// A json-c value to a value (which holds nothing on entry): null → undefined, boolean → real 1
// or 0, double → real, integer → real (exact wherever a real can hold it), string → string;
// objects and arrays are their callers' to build and give undefined here.
void Json_ToValue(json_object* json, Value* out);
