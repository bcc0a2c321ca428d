// Values to json-c values and back.
#include "engine/core/json_value.h"

#include <json-c/json.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/c_number.h"

namespace {

JsonStructureEncoder g_encoder = nullptr;

// Arrays met again inside themselves, or nested deeper than this, are written as null: either
// would otherwise recurse without end.
constexpr size_t kMaxArrayDepth = 512;
// The arrays being converted right now, outermost first. FromArray pushes on entry and pops on
// exit, so only an array's own ancestors count as a repeat: one array held twice side by side is
// written out twice.
std::vector<const RefArray*> g_openArrays;

std::string Shortest(double v) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// Six decimals are tried first and kept only if they parse back to the same number. 0.5 stays
// "0.500000", while 1e-7 would print as "0.000000" and so takes the shortest text, "1e-07".
json_object* NewDouble(double v) {
  if (!std::isfinite(v)) return json_object_new_double(v);
  const std::string six = CNumber_Format("%lf", v);
  if (CNumber_Parse(six.c_str(), nullptr) == v) return json_object_new_double_s(v, six.c_str());
  return json_object_new_double_s(v, Shortest(v).c_str());
}

json_object* FromArray(const Value* value) {
  const RefArray* a = value->arr;
  if (!a) return json_object_new_array();
  // A null return is how json-c represents JSON null, so the outer array still gets an element
  // here and the positions after it do not shift.
  if (g_openArrays.size() >= kMaxArrayDepth) return nullptr;
  for (const RefArray* open : g_openArrays)
    if (open == a) return nullptr;
  g_openArrays.push_back(a);
  json_object* array = json_object_new_array();
  // Rows run on without a separator: rows of 2 and 3 values become one array of 5. The recursion
  // through Json_FromValue is why the array had to be listed as open first.
  for (int32_t r = 0; r < a->rowCount; ++r)
    for (int32_t c = 0; c < a->rows[r].length; ++c) json_object_array_add(array, Json_FromValue(&a->rows[r].values[c]));
  g_openArrays.pop_back();
  return array;
}

// The number of a JSON integer, exact wherever a real can hold it.
double IntegerValue(json_object* o) {
  // json-c clamps an unsigned number too large for int64 to the int64 maximum. Meeting that
  // maximum therefore means "this or more", and the unsigned read gives the right number in both
  // cases.
  const int64_t v = json_object_get_int64(o);
  if (v == std::numeric_limits<int64_t>::max()) return double(json_object_get_uint64(o));
  return double(v);
}

}  // namespace

void Json_SetStructureEncoder(JsonStructureEncoder encoder) { g_encoder = encoder; }

json_object* Json_FromValue(const Value* value) {
  // Only a number names a nested structure; a marked value of another kind is itself.
  if ((value->kind & kValueKindMask) == uint32_t(ValueKind::Real) && (value->kind & kJsonStructureMarks))
    return g_encoder ? g_encoder(value) : nullptr;
  // The marks are masked off so that a string or array carrying them still reaches its own case.
  switch (value->kind & ~kJsonStructureMarks) {
    case uint32_t(ValueKind::Real): return NewDouble(value->real);
    case uint32_t(ValueKind::String): {
      const char* text = Value_GetStringText(value);
      return json_object_new_string(text ? text : "");
    }
    case uint32_t(ValueKind::Array): return FromArray(value);
    case uint32_t(ValueKind::Pointer): {
      char text[32];
      // At least eight upper-case digits, padded with zeros: address 0x1A2B becomes "00001A2B".
      std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(value->ptr)));
      return json_object_new_string(text);
    }
    case uint32_t(ValueKind::Undefined): return json_object_new_object();
    case uint32_t(ValueKind::Int32): return json_object_new_int(value->i32);
    case uint32_t(ValueKind::Int64): return json_object_new_int64(value->i64);
    case uint32_t(ValueKind::Bool): return json_object_new_boolean(value->real != 0);
    default: return nullptr;
  }
}

void Json_ToValue(json_object* json, Value* out) {
  switch (json_object_get_type(json)) {
    case json_type_boolean: *out = Value::MakeReal(json_object_get_boolean(json) ? 1 : 0); return;
    case json_type_double: *out = Value::MakeReal(json_object_get_double(json)); return;
    case json_type_int: *out = Value::MakeReal(IntegerValue(json)); return;
    case json_type_string:
      *out = Value::MakeUndefined();
      Value_SetString(out, json_object_get_string(json));
      return;
    // JSON null arrives as a null pointer, which json-c reports as its null type, so it ends up
    // here along with objects and arrays.
    default: *out = Value::MakeUndefined(); return;
  }
}
