// Shaders of the game data: the SHDR chunk's records, each compiled from its GLSL pair when the
// chunk is read; the pending and current shader; the uniform table and the lookups by name; the
// uploads of uniform values; and applying a shader with the built-in uniforms the engine keeps
// up to date (matrices, lights, ambient colour, lighting flag) and the stage batched draws bind
// their texture to.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/device/render_device.h"

struct ChunkView;

// One uniform of a compiled shader; a uniform handle is its index in the table. Stage 1 is the
// vertex stage (a linked pair has one table, listed as the vertex stage's). The register of a
// sampler is its texture stage.
struct ShaderUniform {
  std::string name;
  int32_t stage = 1;
  int32_t registerIndex = 0, registerCount = 1;
  int32_t columns = 1, rows = 1, elements = 1;
  bool integer = false, sampler = false;
};

struct ShaderProgram {
  std::unique_ptr<DeviceShader> device;
  std::vector<ShaderUniform> uniforms;
};

enum ShaderSource : int {
  kSourceGLSLESVertex,
  kSourceGLSLESFragment,
  kSourceGLSLVertex,
  kSourceGLSLFragment,
  kSourceHLSL9Vertex,
  kSourceHLSL9Pixel,
  kSourceFourthVertex,
  kSourceFourthPixel,
  kShaderSourceCount
};

enum ShaderBuiltin : int {
  kBuiltinBaseTexture,
  kBuiltinMatrices,
  kBuiltinLightsDirection,
  kBuiltinLightsPosRange,
  kBuiltinLightsColour,
  kBuiltinAmbientColour,
  kBuiltinLightingEnabled,
  kShaderBuiltinCount
};

struct Shader {
  int32_t index = -1;
  const char* name = "";
  int32_t type = 0;  // 1: written in GLSL ES
  const char* sources[kShaderSourceCount] = {};
  const uint8_t* blobs[6] = {};
  uint32_t blobSizes[4] = {};
  std::optional<std::string> error;  // none when the shader compiled
  int32_t errorStage = 0;            // 0 vertex, 1 fragment
  std::vector<const char*> attributes;
  std::unique_ptr<ShaderProgram> program;
  int32_t builtins[kShaderBuiltinCount] = {-1, -1, -1, -1, -1, -1, -1};
};

// Reads the SHDR chunk (replacing every record); false when an entry lies outside the data.
bool Shader_LoadChunk(const ChunkView& chunk);
void Shader_RegisterChunkReader();
// Forgets every record and the pending and current shader (tests, a new load).
void Shader_Reset();

Shader* Shader_Add(const char* name, int32_t type, const char* const sources[kShaderSourceCount],
                   const uint8_t* const blobs[6], const uint32_t blobSizes[4], std::vector<const char*> attributes);
int32_t Shader_Count();
Shader* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
int32_t Shader_Find(const char* name);

// Compiles the GLSL pair (GLSL ES, else GLSL); false with the error set, or without an error
// when the shader has no pair at all.
bool Shader_Compile(Shader* shader);
void Shader_FindUniforms(Shader* shader);
int32_t Shader_FindUniform(const Shader* shader, const char* name);
int32_t Shader_FindSampler(const Shader* shader, const char* name);

void Shader_SetPending(Shader* shader);
Shader* Shader_Pending();
Shader* Shader_Current();
bool Shader_Changed();
void Shader_Apply();
void Shader_Bind(Shader* shader);

// Uploads to the current shader; false (nothing done) without a current compiled shader or for
// a handle outside its table.
bool Shader_UploadInt(int32_t handle, int n, const double values[4]);
bool Shader_UploadFloat(int32_t handle, int n, const double values[4]);
bool Shader_UploadBool(int32_t handle, int n, const double values[4]);
bool Shader_UploadIntArray(int32_t handle, int n, const int32_t* values);
bool Shader_UploadFloatArray(int32_t handle, int n, const float* values);
bool Shader_UploadMatrices(int32_t handle, int n, const Matrix* matrices);

// After a matrix change: the five matrices to the current shader's `rw_Matrices`.
void Shader_MatricesChanged();

// The stage batched draws bind their texture to: 0 without a shader, else the shader's
// `rw_BaseTexture` stage (-1: none).
int32_t Shader_BaseTextureStage();
