// The shader built-ins over the shader table and the texture table.
#include "engine/render/shader_builtins.h"

#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value.h"
#include "engine/render/batch.h"
#include "engine/render/graphics_device.h"
#include "engine/render/render_targets.h"
#include "engine/render/shaders.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"

namespace {

// Each built-in fills result and reads argc arguments from args; the two instance pointers are
// never used by these built-ins.
#define SHADER_BUILTIN(name) void name(Value& result, CInstance*, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] Value* args)

bool IsReal(const Value& v) { return v.Is(ValueKind::Real); }

// Reports and answers false when the count is not the expected one.
bool CountIs(int argc, int expected, const char* message) {
  // A wrong count reports a non-fatal error and the caller returns with whatever it has already
  // put in result.
  if (argc == expected) return true;
  ReportError(message, false);
  return false;
}

bool TypeError() {
  ReportError("Illegal argument type", false);
  return false;
}

// The shader a real argument names, or null after reporting.
Shader* ShaderArg(const Value& v) {
  // The real argument is truncated toward zero, so 2.9 names shader 2; a negative or too-large
  // index gives null and the report.
  Shader* shader = Shader_Get(int32_t(v.real));
  if (!shader) ReportError("Illegal shader handle", false);
  return shader;
}

// Uniform setters draw what was batched for the old values, then bring a pending shader in.
void BeforeUpload() {
  // Geometry already batched must be drawn with the uniform values it was queued under, so the
  // batch is drawn before any upload. Uploads go to the current shader, not the pending one, so a
  // shader chosen by shader_set but not yet applied is applied here first.
  GR_Batch_Flush();
  if (Shader_Changed()) Shader_Apply();
}

// The first row of an array argument, or null (no array or no row).
const ArrayRow* FirstRow(const Value& v) {
  // Only row 0 is read; a non-array value, a missing array, zero rows or a null row list all give
  // null.
  if (!v.Is(ValueKind::Array) || !v.arr || v.arr->rowCount <= 0 || !v.arr->rows) return nullptr;
  return &v.arr->rows[0];
}

// A texture argument's handle: pointers as they are, numbers truncated.
int64_t HandleOf(const Value& v) {
  switch (v.Kind()) {
    // Pointer handles keep their bit pattern; every other kind goes through Value_ToReal and is
    // truncated, so 3.7 becomes 3.
    case ValueKind::Pointer: return int64_t(reinterpret_cast<intptr_t>(v.ptr));
    case ValueKind::Int32: return v.i32;
    case ValueKind::Int64: return v.i64;
    default: return int64_t(Value_ToReal(&v));
  }
}

// What a handle names: a texture id (true with the object), no texture (true with null), or
// nothing usable (false).
bool ResolveTexture(int64_t handle, GRTexture** out) {
  *out = nullptr;
  // Handles below the slot count are texture ids. A negative or empty slot still answers true with
  // null, so the caller binds no texture.
  const int64_t count = int64_t(Textures().slots.size());
  if (handle < count) {
    if (handle >= 0 && GR_Texture_Exists(int(handle))) *out = GR_Texture_GetObject(int(handle));
    return true;
  }
  // Handles at or above the slot count go through the handle table; an unresolved handle answers
  // false and the caller leaves the stage as it was.
  TextureHandle resolved;
  if (!GR_Texture_ResolveHandle(handle, &resolved) || !resolved.entry) return false;
  *out = GR_Texture_GetObject(resolved.textureId);
  return *out != nullptr;
}

// The result stays -1 on every path, including success.
SHADER_BUILTIN(F_ShaderSet) {
  result.SetReal(-1);
  if (!CountIs(argc, 1, "shader_set: Illegal argument count")) return;
  if (!IsReal(args[0])) {
    TypeError();
    return;
  }
  const int32_t index = int32_t(args[0].real);
  // -1 clears the pending shader instead of being looked up, so the default drawing returns.
  if (index == -1) {
    Shader_SetPending(nullptr);
  } else {
    Shader* shader = ShaderArg(args[0]);
    if (!shader) return;
    Shader_SetPending(shader);
  }
  // Applying happens at once only when the pending shader differs from the current one, so setting
  // the same shader twice costs nothing.
  if (Shader_Changed()) Shader_Apply();
}

SHADER_BUILTIN(F_ShaderReset) {
  result.SetReal(-1);
  if (!CountIs(argc, 0, "shader_set: Illegal argument count")) return;
  // Geometry queued under the old shader is drawn before the pending shader is cleared.
  GR_Batch_Flush();
  Shader_SetPending(nullptr);
  if (Shader_Changed()) Shader_Apply();
}

// Both lookups: count, kinds, shader, then the name.
void Lookup(Value& result, int argc, Value* args, const char* countMessage, bool sampler) {
  result.SetReal(-1);
  if (!CountIs(argc, 2, countMessage)) return;
  if (!IsReal(args[0]) || !args[1].Is(ValueKind::String)) {
    TypeError();
    return;
  }
  Shader* shader = ShaderArg(args[0]);
  if (!shader) return;
  const char* name = Value_GetStringText(&args[1]);
  // A uniform lookup gives the uniform's handle (its place in the uniform table); a sampler lookup
  // gives the texture unit it is bound to. Both give -1 when the name is not found.
  result.SetReal(sampler ? Shader_FindSampler(shader, name) : Shader_FindUniform(shader, name));
}

SHADER_BUILTIN(F_ShaderGetUniform) { Lookup(result, argc, args, "shader_get_uniform: Illegal argument count", false); }
SHADER_BUILTIN(F_ShaderGetSamplerIndex) {
  Lookup(result, argc, args, "shader_get_sampler_index: Illegal argument count", true);
}

// shader_set_uniform_i and _f: a handle and one to four reals.
void SetUniform(Value& result, int argc, Value* args, const char* countMessage, bool integer) {
  result.SetReal(-1);
  BeforeUpload();
  // The handle plus one to four values: with 3 arguments, n is 2 and values holds two numbers
  // followed by zeros.
  if (argc < 2 || argc > 5) {
    ReportError(countMessage, false);
    return;
  }
  // Every argument must be real, including the handle.
  for (int i = 0; i < argc; ++i)
    if (!IsReal(args[i])) {
      TypeError();
      return;
    }
  double values[4] = {};
  for (int i = 1; i < argc; ++i) values[i - 1] = args[i].real;
  const int32_t handle = int32_t(args[0].real);
  if (integer)
    Shader_UploadInt(handle, argc - 1, values);
  else
    Shader_UploadFloat(handle, argc - 1, values);
}

SHADER_BUILTIN(F_ShaderSetUniformI) { SetUniform(result, argc, args, "shader_set_uniform_i: Illegal argument count", true); }
SHADER_BUILTIN(F_ShaderSetUniformF) {
  SetUniform(result, argc, args, "shader_set_uniform_f: Illegal argument count", false);
}

// The array setters: a handle and an array whose first row holds the values.
const ArrayRow* ArrayArgs(Value* args) {
  // The row is fetched before the kinds are checked; FirstRow itself gives null for a non-array,
  // so the order does no harm.
  const ArrayRow* row = FirstRow(args[1]);
  if (!IsReal(args[0]) || !args[1].Is(ValueKind::Array)) {
    TypeError();
    return nullptr;
  }
  if (!row || row->length <= 0) {
    ReportError("Illegal array count", false);
    return nullptr;
  }
  return row;
}

SHADER_BUILTIN(F_ShaderSetUniformIArray) {
  result.SetReal(-1);
  BeforeUpload();
  const ArrayRow* row = ArrayArgs(args);
  if (!row) return;
  // Each element is converted with Value_ToReal and then truncated, so 1.9 uploads as 1.
  std::vector<int32_t> values(size_t(row->length));
  for (int32_t i = 0; i < row->length; ++i) values[size_t(i)] = int32_t(Value_ToReal(&row->values[i]));
  Shader_UploadIntArray(int32_t(args[0].real), row->length, values.data());
}

SHADER_BUILTIN(F_ShaderSetUniformFArray) {
  result.SetReal(-1);
  BeforeUpload();
  const ArrayRow* row = ArrayArgs(args);
  if (!row) return;
  std::vector<float> values(size_t(row->length));
  // Elements are narrowed from double to float; the count uploaded is the row's length, and the
  // upload cuts it to the uniform's registers.
  for (int32_t i = 0; i < row->length; ++i) values[size_t(i)] = float(Value_ToReal(&row->values[i]));
  Shader_UploadFloatArray(int32_t(args[0].real), row->length, values.data());
}

SHADER_BUILTIN(F_ShaderSetUniformMatrix) {
  result.SetReal(-1);
  BeforeUpload();
  if (!IsReal(args[0])) {
    TypeError();
    return;
  }
  // The matrix uploaded is the current world matrix from the transform state, not a value taken
  // from the arguments.
  Matrix world;
  GR_GetMatrix(kMatrixWorld, &world);
  Shader_UploadMatrices(int32_t(args[0].real), 1, &world);
}

SHADER_BUILTIN(F_ShaderSetUniformMatrixArray) {
  result.SetReal(-1);
  BeforeUpload();
  if (!CountIs(argc, 2, "shader_set_uniform_matrix: Illegal argument count")) return;
  if (!IsReal(args[0]) || !args[1].Is(ValueKind::Array)) {
    TypeError();
    return;
  }
  const ArrayRow* row = FirstRow(args[1]);
  const int32_t n = row ? row->length : 0;
  // Fewer than 16 values cannot fill one matrix.
  if (n < 16) {
    ReportError("Illegal array count", false);
    return;
  }
  // Only whole matrices are taken: 40 values give 2 matrices, and the last 8 values are ignored.
  std::vector<Matrix> matrices(size_t(n / 16));
  for (size_t m = 0; m < matrices.size(); ++m)
    for (int i = 0; i < 16; ++i)
      matrices[m].m[i / 4][i % 4] = float(Value_ToReal(&row->values[m * 16 + size_t(i)]));
  Shader_UploadMatrices(int32_t(args[0].real), int(matrices.size()), matrices.data());
}

SHADER_BUILTIN(F_ShaderIsCompiled) {
  result.SetReal(0);
  if (!CountIs(argc, 1, "shader_set: Illegal argument count")) return;
  if (!IsReal(args[0])) {
    TypeError();
    return;
  }
  Shader* shader = ShaderArg(args[0]);
  if (!shader) return;
  // A shader counts as compiled when no error text was recorded; the loader records "Invalid
  // shader" even when compiling failed without a log.
  result.SetReal(shader->error ? 0 : 1);
}

SHADER_BUILTIN(F_ShadersAreSupported) {
  result.SetReal(0);
  if (!CountIs(argc, 0, "shaders_are_supported: Illegal argument count")) return;
  // Answers 0 when the argument count is wrong, otherwise whatever the device reports.
  result.SetReal(GR_D3D_ShadersSupported() ? 1 : 0);
}

bool TextureKind(const Value& v) {
  // A texture argument may be a real, a pointer or either integer kind; strings and arrays are
  // rejected.
  return v.Is(ValueKind::Real) || v.Is(ValueKind::Pointer) || v.Is(ValueKind::Int32) || v.Is(ValueKind::Int64);
}

SHADER_BUILTIN(F_TextureSetStage) {
  result.SetReal(-1);
  if (!CountIs(argc, 2, "texture_set_stage: Illegal argument count")) return;
  if (!IsReal(args[0]) || !TextureKind(args[1])) {
    TypeError();
    return;
  }
  const int stage = int(args[0].real);
  // Stages outside 0 to 8 are ignored without a report, and the batch is left as it was.
  if (stage < 0 || stage > 8) return;
  GR_Batch_Flush();
  GRTexture* texture = nullptr;
  // A handle that does not resolve leaves the stage unchanged; a resolved id with no texture binds
  // null.
  if (!ResolveTexture(HandleOf(args[1]), &texture)) return;
  GR_SetStageTexture(stage, texture);
}

// 1 / the packed texture size (the power-of-two size), 1 without a texture.
void TexelSize(Value& result, Value* args, bool height) {
  GRTexture* texture = nullptr;
  if (!TextureKind(args[0]) || !ResolveTexture(HandleOf(args[0]), &texture) || !texture) {
    result.SetReal(1);
    return;
  }
  // For a 256-pixel-wide texture the width answer is 1/256 = 0.00390625; a bad argument or a
  // missing texture answers 1 instead.
  result.SetReal(1.0 / (height ? texture->Height() : texture->Width()));
}

SHADER_BUILTIN(F_TextureGetTexelWidth) { TexelSize(result, args, false); }
SHADER_BUILTIN(F_TextureGetTexelHeight) { TexelSize(result, args, true); }

}  // namespace

void RegisterShaderFunctions() {
  Function_Add("shader_set", F_ShaderSet, 1, false);
  Function_Add("shader_reset", F_ShaderReset, 0, false);
  Function_Add("shader_get_uniform", F_ShaderGetUniform, 2, false);
  Function_Add("shader_get_sampler_index", F_ShaderGetSamplerIndex, 2, false);
  // The two single-value setters are registered with -1 and check their own count, allowing 2 to 5
  // arguments.
  Function_Add("shader_set_uniform_i", F_ShaderSetUniformI, -1, false);
  Function_Add("shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2, false);
  Function_Add("shader_set_uniform_f", F_ShaderSetUniformF, -1, false);
  Function_Add("shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2, false);
  Function_Add("shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1, false);
  Function_Add("shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2, false);
  Function_Add("shader_is_compiled", F_ShaderIsCompiled, 1, false);
  Function_Add("shaders_are_supported", F_ShadersAreSupported, 0, false);
  Function_Add("texture_set_stage", F_TextureSetStage, 2, false);
  Function_Add("texture_get_texel_width", F_TextureGetTexelWidth, 1, false);
  Function_Add("texture_get_texel_height", F_TextureGetTexelHeight, 1, false);
}
