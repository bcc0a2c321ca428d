// JSON conversion: data-structure maps and lists (nested through their marks) to JSON text and
// back, over json-c, and the json_encode and json_decode built-ins.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/core/json_value.h"
#include "engine/core/value.h"
#include "engine/platform/builtin_list.h"

struct json_object;
class CDS_Map;
class CDS_List;

// Json_FromValue (engine/core/json_value.h) nests the map or list a marked real names once this
// has handed it the encoder; the encoding functions below do so themselves.
void Json_RegisterStructureEncoder();
// Null for a structure met again inside itself, or nested deeper than the encoder goes.
json_object* Json_FromDsMap(const CDS_Map& map);
json_object* Json_FromDsList(const CDS_List& list);

// The JSON text of a live map into *text; false (text untouched) when the id names no map.
bool Json_EncodeDsMap(int32_t mapId, std::string* text);
// Parses a JSON object text. With an id below 0 the object becomes a new map whose id is
// returned; with a live map's id its members are added to that map and -1 is returned. -1 for
// a text that does not parse, a top-level value that is no object, or a map that is not live.
int32_t Json_DecodeToDsMap(const char* text, int32_t mapId);

// New structures from parsed JSON: an object's members, or an array's elements.
int32_t Json_ToNewDsMap(json_object* object);
int32_t Json_ToNewDsList(json_object* array);

// The JSON text json_encode and secure map files carry for a map (the built-ins' text form).
std::string Json_Print(json_object* object);

// json_encode and json_decode in their registration order.
std::span<const NamedBuiltin> Json_Builtins();
