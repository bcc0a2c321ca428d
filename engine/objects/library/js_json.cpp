// JSON.parse and JSON.stringify over json-c.
#include "engine/objects/library/js_json.h"

#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/json_value.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_library.h"
#include "engine/objects/library/js_natives.h"
#include "engine/objects/property_iterator.h"

namespace {

// The language's quoted form of a text: quotes, backslashes and control characters escaped.
std::string Quote(const char* text) {
  std::string out = "\"";
  // A null text gives an empty pair of quotes. Bytes of 0x80 and above are copied unchanged, so
  // UTF-8 sequences stay whole.
  for (const char* p = text ? text : ""; *p; ++p) {
    // Without the cast a signed char would make those high bytes negative, and the test against
    // 0x20 would escape them.
    const unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char u[8];
          std::snprintf(u, sizeof u, "\\u%04x", c);
          out += u;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

// The text stringify gives a primitive; false for a value that has none (undefined).
bool PrimitiveText(const Value* v, std::string* text) {
  switch (v->Kind()) {
    case ValueKind::Null: *text = "null"; return true;
    case ValueKind::Bool: *text = v->real != 0 ? "true" : "false"; return true;
    case ValueKind::String: *text = Quote(Value_GetStringText(v)); return true;
    case ValueKind::Real:
    case ValueKind::Int32:
    case ValueKind::Int64: {
      Value n = Value::MakeReal(0);
      // The integer kinds go through the same number conversion as reals, so 5 has the same text
      // whichever kind holds it.
      JS_ToNumber(&n, v);
      // JSON has no spelling for NaN or the infinities.
      if (!std::isfinite(n.real)) {
        *text = "null";
        return true;
      }
      Value s = Value::MakeUnset();
      JS_ToString(&s, &n);
      const char* t = Value_GetStringText(&s);
      *text = t ? t : "";
      // Released only after the text was copied out, since t points into s.
      JS_Release(&s);
      return true;
    }
    default: return false;
  }
}

// Objects nest no deeper than the tokener parses: a json-c object made some other way (or
// deeper) has its deeper members as arrays are, the real 0.
void FromJsonObject(json_object* json, Value* result, int depth);

void MemberValue(json_object* member, Value* out, int depth) {
  // The outermost object has depth 1 and each nested one adds 1. An object at depth 32 is still
  // converted, but an object inside it fails this test and becomes 0.
  if (json_object_get_type(member) == json_type_object && depth < kJSJsonMaxDepth) {
    FromJsonObject(member, out, depth + 1);
  } else if (json_object_get_type(member) == json_type_object || json_object_get_type(member) == json_type_array) {
    *out = Value::MakeReal(0);
  } else {
    Json_ToValue(member, out);
  }
}

void FromJsonObject(json_object* json, Value* result, int depth) {
  JS_NewObject(result);
  QXObjectBase* o = result->obj;
  json_object_object_foreach(json, name, member) {
    // json-c hands a JSON null over as a null pointer, so {"a":null,"b":1} gives an object with
    // only b. Internal names are skipped because they would overwrite properties the runtime
    // itself reads, such as "[[Prototype]]".
    if (!member || JS_IsInternalName(name)) continue;
    Value v = Value::MakeUndefined();
    MemberValue(member, &v, depth);
    JS_SetOwn(o, name, &v, kPropAttributes);
    JS_Release(&v);
  }
}

void ThrowSyntax(const char* message) { JS_ThrowSyntaxError(message); }

}  // namespace

void JS_ObjectFromJson(json_object* json, Value* result) {
  JS_Release(result);
  // A document that is no object still gives the caller an object, an empty one.
  if (json_object_get_type(json) != json_type_object) {
    JS_NewObject(result);
    return;
  }
  FromJsonObject(json, result, 1);
}

void JS_ValueFromJson(json_object* json, Value* result) {
  JS_Release(result);
  if (json_object_get_type(json) == json_type_object) {
    FromJsonObject(json, result, 1);
    return;
  }
  // The value is not an object here, so the depth passed has no effect; an array such as [1,2]
  // becomes 0.
  MemberValue(json, result, kJSJsonMaxDepth);
}

void JS_Json_Stringify(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  JS_Release(&result);
  result = Value::MakeUndefined();
  // The result was already set to undefined above, and stays so here, for a primitive without text
  // and when a getter throws.
  if (argc < 1 || !args) return;
  QXObjectBase* object = JS_AsObject(&args[0]);
  if (!object) {
    std::string text;
    if (PrimitiveText(&args[0], &text)) Value_SetString(&result, text.c_str());
    return;
  }
  json_object* json = json_object_new_object();
  PropertyIterator it;
  it.Init(object, 1);
  Value name = Value::MakeUnset();
  while (it.Next(&name)) {
    const char* text = Value_GetStringText(&name);
    Value v = Value::MakeUnset();
    JS_GetProperty(object, &v, text ? text : "");
    // A getter that threw ends the walk: the exception goes on to the caller.
    const bool threw = JS_ExceptionUnwinding();
    // json takes ownership of the added value, so releasing json later frees its members too.
    if (!threw) json_object_object_add(json, text ? text : "", Json_FromValue(&v));
    JS_Release(&v);
    // Released each round before Next writes the following name into the same Value.
    JS_Release(&name);
    if (threw) {
      json_object_put(json);
      return;
    }
  }
  JS_Release(&name);
  // The text belongs to json, so it has to be taken before json is released.
  Value_SetString(&result, json_object_to_json_string(json));
  json_object_put(json);
}

void JS_Json_Parse(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  const Value undefined = Value::MakeUndefined();
  Value text = Value::MakeUnset();
  // A missing argument is converted as undefined, whose text is no JSON document, so it ends in
  // the SyntaxError for position 0.
  const int code = JS_ToString(&text, argc > 0 && args ? &args[0] : &undefined);
  if (code == 2) {
    JS_Release(&text);
    return;
  }
  if (code != 0 || !text.Is(ValueKind::String)) {
    JS_Release(&text);
    JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
    return;
  }
  const char* bytes = Value_GetStringText(&text);
  if (!bytes) bytes = "";
  const size_t length = std::strlen(bytes);
  json_tokener* tokener = json_tokener_new_ex(kJSJsonMaxDepth);
  if (!tokener) {
    JS_Release(&text);
    ThrowSyntax("JSON.parse - error parsing input data");
    return;
  }
  // The terminator goes in with the text: it ends a number or a word at the end of the document,
  // which the tokener would otherwise wait to see continued.
  json_object* document = nullptr;
  // The tokener takes its length as an int, and this bound keeps length + 1 within it. A longer
  // text is not parsed and ends in the general SyntaxError below.
  const bool sized = length < size_t(INT32_MAX);
  if (sized) document = json_tokener_parse_ex(tokener, bytes, int(length + 1));
  // End position and error are both read before the tokener is freed.
  const size_t end = sized ? json_tokener_get_parse_end(tokener) : 0;
  const json_tokener_error error = sized ? json_tokener_get_error(tokener) : json_tokener_error_size;
  json_tokener_free(tokener);
  // Covers an error inside the text as well as characters left over after a complete document: {}x
  // stops at 2 with length 3. In the second case a document exists and must be released. Trailing
  // blanks are consumed, so they pass.
  if (sized && end < length) {
    char message[96];
    std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                  int(end));
    json_object_put(document);
    JS_Release(&text);
    ThrowSyntax(message);
    return;
  }
  // Kept until now because bytes points into it while the tokener reads.
  JS_Release(&text);
  if (error != json_tokener_success) {
    json_object_put(document);
    ThrowSyntax("JSON.parse - error parsing input data");
    return;
  }
  // The result is replaced only here, so each failing path leaves it as the caller passed it.
  JS_ValueFromJson(document, &result);
  json_object_put(document);
}

void JS_SetupJson() {
  Value jv = Value::MakeUndefined();
  JS_NewObject(&jv);
  JS_AddNative(jv.obj, "parse", JS_Json_Parse, 0, kPropConfigurable | kPropWritable);
  JS_AddNative(jv.obj, "stringify", JS_Json_Stringify, 0, kPropConfigurable | kPropWritable);
  JS_AddGlobalConstructor("JSON", jv.obj);
}
