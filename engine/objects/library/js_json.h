// The JSON object of script code: "parse" over one json-c tokener pass, turning a JSON object
// document into script objects, and "stringify" of an object's own enumerable properties.
#pragma once

#include "engine/core/value.h"

class CInstance;
struct json_object;

// The tokener's nesting limit: a document deeper than this does not parse.
constexpr int kJSJsonMaxDepth = 32;

// "stringify" (value): an object's own enumerable properties as json-c's text of an object; a
// primitive as the language's own text of it; undefined without an argument.
void JS_Json_Stringify(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// "parse" (text): the text's document as script values; SyntaxErrors for text that is no
// document.
void JS_Json_Parse(Value& result, CInstance* self, CInstance* other, int argc, Value* args);

// A new ordinary object of a json-c object's members in their order, each with flags 7: nulls
// are left out, objects nest, arrays become the real 0, the rest become their values. Members
// whose names are the runtime's own ("[[" names) are left out too.
void JS_ObjectFromJson(json_object* json, Value* result);
// A parsed document as parse gives it: an object through JS_ObjectFromJson, any other value as
// a member of that kind would be converted.
void JS_ValueFromJson(json_object* json, Value* result);

// Set-up: the JSON object on the global object (flags 0).
void JS_SetupJson();
