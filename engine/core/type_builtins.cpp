// Type-test and array built-ins. Writes go into the array the argument shares, without a copy
// first, so every value that refers to that array sees them.
#include "engine/core/type_builtins.h"

#include <cstdint>

#include "engine/core/function_table.h"
#include "engine/core/math_builtins.h"
#include "engine/core/value.h"

namespace {

#define TYPE_HANDLER(name)                                                                         \
  void name([[maybe_unused]] Value& result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
            [[maybe_unused]] Value* args)

// The tests compare the whole kind word, so a word with anything above the kind tests false.
template <ValueKind K>
TYPE_HANDLER(F_IsKind) {
  result.SetReal(args[0].kind == uint32_t(K) ? 1.0 : 0.0);
}

// A value of kind 2 whose array record exists.
RefArray* ArrayOf(const Value& v) { return v.kind == uint32_t(ValueKind::Array) ? v.arr : nullptr; }

// Element index of the two-dimensional forms; wraps like the 32-bit arithmetic it stands for.
int32_t Index2D(int32_t row, int32_t column) { return int32_t(int64_t(row) * kArrayRowStride + column); }

// The element read into result (real 0 outside the array). The argument is a borrowed copy that
// lives only for the call, so it must not stay behind as the array's owner.
void ReadElement(Value& result, Value& array, int32_t index) {
  RefArray* record = ArrayOf(array);
  Value_GetArrayElement(&result, &array, index);
  if (record && record->owner == &array) record->owner = nullptr;
}

// Writes v into the shared array record; a negative row or column writes nothing.
void WriteElement(Value& array, const Value& v, int32_t index) {
  if (ArrayOf(array)) RefArray_Grow(&array, &v, index);
}

TYPE_HANDLER(F_ArrayLength1D) {
  const RefArray* a = ArrayOf(args[0]);
  result.SetReal(a && a->rows && a->rowCount > 0 ? a->rows[0].length : 0);
}
TYPE_HANDLER(F_ArrayLength2D) {
  const RefArray* a = ArrayOf(args[0]);
  const int32_t n = GetArgInt32(args, 1);
  result.SetReal(a && n >= 0 && n < a->rowCount ? a->rows[n].length : 0);
}
TYPE_HANDLER(F_ArrayHeight2D) {
  const RefArray* a = argc == 1 ? ArrayOf(args[0]) : nullptr;
  result.SetReal(a ? a->rowCount : 0);
}
TYPE_HANDLER(F_ArrayGet) {
  if (!ArrayOf(args[0])) return;
  ReadElement(result, args[0], GetArgInt32(args, 1));
}
TYPE_HANDLER(F_ArraySet) {
  if (argc != 3 || !ArrayOf(args[0])) return;
  WriteElement(args[0], args[2], GetArgInt32(args, 1));
}
TYPE_HANDLER(F_ArraySetPre) {
  if (argc != 3 || !ArrayOf(args[0])) return;
  WriteElement(args[0], args[2], GetArgInt32(args, 1));
  result.Assign(&args[2]);
}
TYPE_HANDLER(F_ArraySetPost) {
  // No condition: on a value that is not an array the read raises its error and nothing is written.
  const int32_t index = GetArgInt32(args, 1);
  ReadElement(result, args[0], index);
  WriteElement(args[0], args[2], index);
}
TYPE_HANDLER(F_ArrayGet2D) {
  if (argc != 3 || !ArrayOf(args[0])) return;
  ReadElement(result, args[0], Index2D(GetArgInt32(args, 1), GetArgInt32(args, 2)));
}
TYPE_HANDLER(F_ArraySet2D) {
  if (argc != 4 || !ArrayOf(args[0])) return;
  WriteElement(args[0], args[3], Index2D(GetArgInt32(args, 1), GetArgInt32(args, 2)));
}
TYPE_HANDLER(F_ArraySet2DPre) {
  if (argc != 4 || !ArrayOf(args[0])) return;
  WriteElement(args[0], args[3], Index2D(GetArgInt32(args, 1), GetArgInt32(args, 2)));
  result.Assign(&args[3]);
}
TYPE_HANDLER(F_ArraySet2DPost) {
  if (argc != 4 || !ArrayOf(args[0])) return;
  const int32_t index = Index2D(GetArgInt32(args, 1), GetArgInt32(args, 2));
  ReadElement(result, args[0], index);
  WriteElement(args[0], args[3], index);
}

#undef TYPE_HANDLER

constexpr BuiltinRegistration kTypeBuiltins[] = {
    {"is_bool", F_IsKind<ValueKind::Bool>, 1, false},
    {"is_real", F_IsKind<ValueKind::Real>, 1, false},
    {"is_string", F_IsKind<ValueKind::String>, 1, false},
    {"is_array", F_IsKind<ValueKind::Array>, 1, false},
    {"is_undefined", F_IsKind<ValueKind::Undefined>, 1, false},
    {"is_int32", F_IsKind<ValueKind::Int32>, 1, false},
    {"is_int64", F_IsKind<ValueKind::Int64>, 1, false},
    {"is_ptr", F_IsKind<ValueKind::Pointer>, 1, false},
    {"is_vec3", F_IsKind<ValueKind::Vec3>, 1, false},
    {"is_vec4", F_IsKind<ValueKind::Vec4>, 1, false},
    {"is_matrix", F_IsKind<ValueKind::Matrix>, 1, false},
    {"array_length_1d", F_ArrayLength1D, 1, false},
    {"array_length_2d", F_ArrayLength2D, 2, false},
    {"array_height_2d", F_ArrayHeight2D, 1, false},
    {"array_get", F_ArrayGet, 2, false},
    {"array_set", F_ArraySet, 3, false},
    {"array_set_pre", F_ArraySetPre, 3, false},
    {"array_set_post", F_ArraySetPost, 3, false},
    {"array_get_2D", F_ArrayGet2D, 3, false},
    {"array_set_2D", F_ArraySet2D, 4, false},
    {"array_set_2D_pre", F_ArraySet2DPre, 4, false},
    {"array_set_2D_post", F_ArraySet2DPost, 4, false},
};

}  // namespace

void TypeBuiltins_Register() {
  Builtins_AddAll(kTypeBuiltins);
}
