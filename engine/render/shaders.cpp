// The shader table, compilation on the device, uniform lookups and uploads, and applying a shader.
#include "engine/render/shaders.h"

#include <algorithm>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/runtime_error.h"
#include "engine/render/batch.h"
#include "engine/render/graphics_device.h"
#include "engine/render/lights.h"
#include "engine/render/transforms.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_data.h"

namespace {

// pending is the shader chosen by the built-ins, current is the one uploads and drawing use since
// the last apply, and bound is the one last handed to Shader_Bind. changed is true while pending
// differs from current.
struct ShaderState {
  std::vector<std::unique_ptr<Shader>> table;
  Shader* pending = nullptr;
  Shader* current = nullptr;
  bool changed = false;
  Shader* bound = nullptr;
};
ShaderState g_shaders;

// The entries are indexed by the builtin constants. The base texture is looked up as a sampler and
// the others as uniforms.
constexpr const char* kBuiltinNames[kShaderBuiltinCount] = {
    "rw_BaseTexture",   "rw_Matrices",       "rw_Lights_Direction", "rw_Lights_PosRange",
    "rw_Lights_Colour", "rw_AmbientColour", "rw_LightingEnabled"};

// The text at an offset of the image (null for 0); false when it lies outside the image.
bool TextAt(const ChunkView& chunk, uint32_t offset, const char** out) {
  *out = nullptr;
  // Offset 0 means the text is absent: null is given and the result is true. Any other offset must
  // fall inside the image.
  return offset == 0 || chunk.image.ReadText(offset, out);
}

bool Present(const char* text) { return text && *text; }

// The uniform of the current compiled shader a handle names, or null.
const ShaderUniform* CurrentUniform(int32_t handle) {
  Shader* s = g_shaders.current;
  // Handles always index the uniforms of the current shader; with no shader applied, or no
  // compiled program, every upload fails.
  if (!s || !s->program || handle < 0 || size_t(handle) >= s->program->uniforms.size()) return nullptr;
  return &s->program->uniforms[size_t(handle)];
}

// One register of four values; the first always, the others only as far as n reaches.
template <typename T>
bool UploadRegister(int32_t handle, int n, const double values[4], T (*convert)(double)) {
  const ShaderUniform* u = CurrentUniform(handle);
  RenderDevice* device = GR_Device();
  if (!u || !device) return false;
  T block[4] = {};
  // The first value is always converted; lane i is filled only when n > i. So n = 2 fills lanes 0
  // and 1, leaves lanes 2 and 3 at zero, and one register is sent.
  for (int i = 0; i < 4; ++i)
    if (i == 0 || n > i) block[i] = convert(values[i]);
  DeviceShader* program = g_shaders.current->program->device.get();
  if constexpr (std::is_same_v<T, float>)
    device->SetShaderConstantsF(program, handle, block, 1);
  else
    device->SetShaderConstantsI(program, handle, block, 1);
  return true;
}

// n values laid out in registers as the uniform's shape asks, cut to its register count.
template <typename T>
bool UploadArray(int32_t handle, int n, const T* values) {
  const ShaderUniform* u = CurrentUniform(handle);
  RenderDevice* device = GR_Device();
  if (!u || !device || n <= 0 || !values) return false;
  std::vector<T> block;
  int registers;
  // A vec4 uniform given a multiple of four values is copied straight: 8 values give 2 registers,
  // limited by the uniform's register count.
  if (u->columns == 4 && u->rows == 1 && n % 4 == 0) {
    registers = std::min(n / 4, u->registerCount);
    block.assign(values, values + size_t(registers) * 4);
  } else {
    // Otherwise each register takes one row of columns values. A vec3 with 6 values gives 2
    // elements and 2 registers, filled at lanes 0 to 2 and 4 to 6. A float with 4 values gives 4
    // registers, one value in the first lane of each.
    const int perElement = u->columns * u->rows;
    const int elements = (n + perElement - 1) / perElement;
    registers = elements * u->rows;
    block.assign(size_t(registers) * 4, T{});
    int used = 0;
    for (int r = 0; r < registers && used < n; ++r)
      for (int c = 0; c < u->columns && used < n; ++c) block[size_t(r) * 4 + size_t(c)] = values[used++];
    // The block is laid out in full and then cut, so values beyond the uniform's registers are
    // dropped.
    registers = std::min(registers, u->registerCount);
  }
  DeviceShader* program = g_shaders.current->program->device.get();
  if constexpr (std::is_same_v<T, float>)
    device->SetShaderConstantsF(program, handle, block.data(), registers);
  else
    device->SetShaderConstantsI(program, handle, block.data(), registers);
  return true;
}

float ToFloat(double v) { return float(v); }
int32_t ToInt(double v) { return int32_t(v); }

}  // namespace

void Shader_Reset() {
  // The device is told to drop its shader only when one was applied; the state then goes back to
  // empty and the batch's base texture stage to 0.
  if (g_shaders.current && GR_Device()) GR_Device()->SetShader(nullptr);
  g_shaders = ShaderState{};
  Batch().stage = 0;
}

Shader* Shader_Add(const char* name, int32_t type, const char* const sources[kShaderSourceCount],
                   const uint8_t* const blobs[6], const uint32_t blobSizes[4], std::vector<const char*> attributes) {
  auto shader = std::make_unique<Shader>();
  // A null name becomes the empty string so Shader_Find's strcmp never meets null.
  shader->name = name ? name : "";
  shader->type = type;
  for (int i = 0; i < kShaderSourceCount; ++i) shader->sources[i] = sources ? sources[i] : nullptr;
  for (int i = 0; i < 6; ++i) shader->blobs[i] = blobs ? blobs[i] : nullptr;
  for (int i = 0; i < 4; ++i) shader->blobSizes[i] = blobSizes ? blobSizes[i] : 0;
  shader->attributes = std::move(attributes);
  // The index is the shader's place in the table, which is the number shader_set and the lookups
  // take.
  shader->index = int32_t(g_shaders.table.size());
  g_shaders.table.push_back(std::move(shader));
  return g_shaders.table.back().get();
}

bool Shader_LoadChunk(const ChunkView& chunk) {
  // Loading replaces the whole table, so the indexes start again at 0.
  Shader_Reset();
  ImageCursor c = chunk.Cursor();
  const uint32_t count = c.U32();
  if (!c.Ok() || !c.Fits(count, 4)) return GameData_ChunkError(chunk, "the shader table lies outside the chunk");
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = c.U32();
    // A zero offset is an empty slot and adds no shader, so later shaders take lower indexes.
    if (offset == 0) continue;
    ImageCursor e(chunk.image, offset, chunk.image.Size());
    const uint32_t nameOffset = e.U32();
    const uint32_t typeWord = e.U32();
    uint32_t sourceOffsets[kShaderSourceCount];
    for (uint32_t& s : sourceOffsets) s = e.U32();
    const uint32_t attributeCount = e.U32();
    // The attribute count is checked against the remaining data before the vector is sized from
    // it.
    if (!e.Ok() || !e.Fits(attributeCount, 4)) return GameData_ChunkError(chunk, "a shader entry lies outside the data");
    const char* name = nullptr;
    if (!TextAt(chunk, nameOffset, &name)) return GameData_ChunkError(chunk, "a shader's name lies outside the data");
    const char* sources[kShaderSourceCount];
    for (int s = 0; s < kShaderSourceCount; ++s)
      if (!TextAt(chunk, sourceOffsets[s], &sources[s]))
        return GameData_ChunkError(chunk, "a shader's source lies outside the data");
    std::vector<const char*> attributes(attributeCount);
    for (const char*& a : attributes)
      if (!TextAt(chunk, e.U32(), &a)) return GameData_ChunkError(chunk, "a shader's attribute name lies outside the data");
    const uint8_t* blobs[6] = {};
    uint32_t blobSizes[4] = {};
    // The top bit of the type word marks an extra block with a version and blob descriptors; only
    // the low 31 bits are kept as the type. Version 1 brings four offset and size pairs, and
    // version 2 brings two more whose sizes are read but not used.
    if (typeWord & 0x80000000u) {
      const uint32_t version = e.U32();
      uint32_t descriptors[6][2] = {};
      if (version >= 1)
        for (int b = 0; b < 4; ++b) descriptors[b][0] = e.U32(), descriptors[b][1] = e.U32();
      if (version >= 2)
        for (int b = 4; b < 6; ++b) descriptors[b][0] = e.U32(), descriptors[b][1] = e.U32();
      if (!e.Ok()) return GameData_ChunkError(chunk, "a shader entry lies outside the data");
      for (int b = 0; b < 6; ++b) {
        const uint32_t at = descriptors[b][0];
        // Blobs are kept, not used; one whose bytes lie outside the data is left out.
        const uint32_t size = b < 4 ? descriptors[b][1] : 0;
        if (at != 0 && chunk.image.Contains(at, size)) blobs[b] = chunk.image.Data() + at;
        if (b < 4 && blobs[b]) blobSizes[b] = size;
      }
    }
    Shader* shader =
        Shader_Add(name, int32_t(typeWord & 0x7FFFFFFFu), sources, blobs, blobSizes, std::move(attributes));
    // A compile that fails without a log (no source pair, or no device) still gets an error text,
    // so shader_is_compiled answers 0 and binding reports it.
    if (!Shader_Compile(shader) && !shader->error) {
      OutputConsole.Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                           shader->name);
      shader->error = "Invalid shader";
    }
  }
  return true;
}

// The reset callback lets the game-data loader clear the table together with the other chunks.
void Shader_RegisterChunkReader() { GameData_RegisterChunkReader("SHDR", Shader_LoadChunk, Shader_Reset); }

int32_t Shader_Count() { return int32_t(g_shaders.table.size()); }

Shader* Shader_Get(int32_t index) {
  if (index < 0 || index >= Shader_Count()) return nullptr;
  return g_shaders.table[size_t(index)].get();
}

bool Shader_Exists(int32_t index) { return Shader_Get(index) != nullptr; }

int32_t Shader_Find(const char* name) {
  if (!name) return -1;
  // Table order decides: the first shader with the name wins.
  for (const auto& s : g_shaders.table)
    if (s && std::strcmp(s->name, name) == 0) return s->index;
  return -1;
}

bool Shader_Compile(Shader* shader) {
  // The GLSL ES pair is preferred; if either of its sources is null or empty, the plain GLSL pair
  // is used instead, and if either of those is missing nothing is compiled.
  const char* vertex = shader->sources[kSourceGLSLESVertex];
  const char* fragment = shader->sources[kSourceGLSLESFragment];
  if (!Present(vertex) || !Present(fragment)) {
    vertex = shader->sources[kSourceGLSLVertex];
    fragment = shader->sources[kSourceGLSLFragment];
  }
  RenderDevice* device = GR_Device();
  if (!Present(vertex) || !Present(fragment) || !device) return false;
  DeviceShaderError failure;
  std::unique_ptr<DeviceShader> compiled = device->CreateShader(vertex, fragment, &failure);
  if (!compiled) {
    if (failure.stage == 0)
      OutputConsole.Output("Error in vertex shader \"%s\":\n\n %s\n", shader->name, failure.log.c_str());
    else
      OutputConsole.Output("Error in fragment shader \"%s\"\n\n %s\n", shader->name, failure.log.c_str());
    shader->error = failure.log;
    // Stage 0 is the vertex stage; any other failed stage is recorded as 1, the fragment stage.
    shader->errorStage = failure.stage == 0 ? 0 : 1;
    return false;
  }
  shader->program = std::make_unique<ShaderProgram>();
  shader->program->device = std::move(compiled);
  Shader_FindUniforms(shader);
  return true;
}

void Shader_FindUniforms(Shader* shader) {
  if (!shader->program) return;
  std::vector<ShaderUniform>& table = shader->program->uniforms;
  table.clear();
  const std::vector<DeviceShaderUniform>& reflected = shader->program->device->Uniforms();
  for (size_t i = 0; i < reflected.size(); ++i) {
    const DeviceShaderUniform& d = reflected[i];
    ShaderUniform u;
    u.name = d.name;
    u.columns = d.columns;
    u.rows = d.rows;
    u.elements = d.elements;
    u.integer = d.integer;
    u.sampler = d.sampler;
    // A uniform's handle is its position in the table. Samplers keep their texture unit as
    // register index and count one register; other uniforms count elements times rows registers,
    // so a mat4 array of 2 counts 8.
    u.registerIndex = d.sampler ? d.unit : int32_t(i);
    u.registerCount = d.sampler ? 1 : d.elements * d.rows;
    table.push_back(std::move(u));
  }
  // The base texture keeps the sampler's unit, which becomes the batch's texture stage on apply,
  // while the other builtins keep uniform handles; a name not found gives -1 and uploads to it
  // fail.
  shader->builtins[kBuiltinBaseTexture] = Shader_FindSampler(shader, kBuiltinNames[kBuiltinBaseTexture]);
  for (int b = kBuiltinMatrices; b < kShaderBuiltinCount; ++b)
    shader->builtins[b] = Shader_FindUniform(shader, kBuiltinNames[b]);
}

int32_t Shader_FindUniform(const Shader* shader, const char* name) {
  if (!shader || !shader->program || !name) return -1;
  const std::vector<ShaderUniform>& table = shader->program->uniforms;
  // A translated shader names its uniforms with a leading "_": that form is tried first.
  const std::string translated = std::string("_") + name;
  // When both "_x" and "x" exist, "_x" is the one found.
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].name == translated) return int32_t(i);
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].name == name) return int32_t(i);
  return -1;
}

int32_t Shader_FindSampler(const Shader* shader, const char* name) {
  const int32_t handle = Shader_FindUniform(shader, name);
  // The handle found is turned into the sampler's texture unit; this is only meaningful for
  // sampler uniforms.
  return handle < 0 ? -1 : shader->program->uniforms[size_t(handle)].registerIndex;
}

void Shader_SetPending(Shader* shader) {
  if (g_shaders.pending == shader) return;
  g_shaders.pending = shader;
  // Choosing the current shader again clears changed: set A, apply, set B, then set A back, and
  // nothing is left to apply.
  g_shaders.changed = shader != g_shaders.current;
}

Shader* Shader_Pending() { return g_shaders.pending; }
Shader* Shader_Current() { return g_shaders.current; }
bool Shader_Changed() { return g_shaders.changed; }

void Shader_Bind(Shader* shader) {
  g_shaders.bound = shader;
  RenderDevice* device = GR_Device();
  if (!shader) {
    if (device) device->SetShader(nullptr);
    return;
  }
  // A shader with an error is never handed to the device, so the device goes on drawing with
  // whatever it had.
  if (shader->error) {
    // The report names the shader and the stage that failed; the device keeps what it had.
    ShaderErrorContext& context = Event_ShaderContext();
    // The report runs as a shader-compilation event naming the shader and stage; the saved event
    // and context are put back afterwards so the running event is left undisturbed.
    const ShaderErrorContext savedContext = context;
    CurrentEvent& event = Event_Current();
    const CurrentEvent savedEvent = event;
    context.name = shader->name;
    context.fragment = shader->errorStage == 1;
    event.type = kEventShaderCompilation;
    ReportError(shader->error->c_str(), true);
    event = savedEvent;
    context = savedContext;
    return;
  }
  if (device && shader->program) device->SetShader(shader->program->device.get());
}

void Shader_Apply() {
  // Batched geometry is drawn under the outgoing shader before current changes.
  GR_Batch_Flush();
  g_shaders.current = g_shaders.pending;
  g_shaders.changed = false;
  Shader* s = g_shaders.current;
  Shader_Bind(s);
  if (!s) {
    Batch().stage = 0;
    return;
  }
  // A newly applied shader gets the current transforms and lights at once, since earlier uploads
  // went to the previous program.
  Shader_MatricesChanged();
  Batch().stage = s->builtins[kBuiltinBaseTexture];

  const LightTable& lights = Lights();
  float colours[kLightCount][4];
  for (int i = 0; i < kLightCount; ++i)
    for (int c = 0; c < 4; ++c) colours[i][c] = lights.colours[i][c] * lights.enabled[i];
  // The ambient colour is unpacked from the low byte upward into red, green, blue and alpha, each
  // divided by 255, so a byte of 255 gives 1.0.
  const uint32_t a = uint32_t(lights.ambient);
  const float ambient[4] = {float(a & 255) / 255.0f, float(a >> 8 & 255) / 255.0f, float(a >> 16 & 255) / 255.0f,
                            float(a >> 24 & 255) / 255.0f};
  Shader_UploadFloatArray(s->builtins[kBuiltinAmbientColour], 4, ambient);
  Shader_UploadFloatArray(s->builtins[kBuiltinLightsDirection], 32, &lights.directions[0][0]);
  Shader_UploadFloatArray(s->builtins[kBuiltinLightsColour], 32, &colours[0][0]);
  Shader_UploadFloatArray(s->builtins[kBuiltinLightsPosRange], 32, &lights.positionRange[0][0]);
  const double lighting[4] = {lights.lighting ? 1.0 : 0.0, 0, 0, 0};
  // Lighting on is sent as 1 in the first lane of an integer register.
  Shader_UploadBool(s->builtins[kBuiltinLightingEnabled], 1, lighting);
}

bool Shader_UploadInt(int32_t handle, int n, const double values[4]) { return UploadRegister(handle, n, values, ToInt); }
bool Shader_UploadFloat(int32_t handle, int n, const double values[4]) {
  return UploadRegister(handle, n, values, ToFloat);
}
// Booleans go up as integer registers.
bool Shader_UploadBool(int32_t handle, int n, const double values[4]) { return UploadRegister(handle, n, values, ToInt); }
bool Shader_UploadIntArray(int32_t handle, int n, const int32_t* values) { return UploadArray(handle, n, values); }
bool Shader_UploadFloatArray(int32_t handle, int n, const float* values) { return UploadArray(handle, n, values); }

bool Shader_UploadMatrices(int32_t handle, int n, const Matrix* matrices) {
  const ShaderUniform* u = CurrentUniform(handle);
  RenderDevice* device = GR_Device();
  if (!u || !device || n <= 0) return false;
  // Row after row, four registers a matrix; the device hands them to the program untransposed.
  device->SetShaderConstantsF(g_shaders.current->program->device.get(), handle, &matrices[0].m[0][0], 4 * n);
  return true;
}

void Shader_MatricesChanged() {
  Shader* s = g_shaders.current;
  if (!s) return;
  // Stored in the order view, projection, world, world-view, world-view-projection.
  Shader_UploadMatrices(s->builtins[kBuiltinMatrices], 5, Transforms().matrices);
}

// This is the sampler unit set by the last apply, 0 when no shader is applied, and -1 for a shader
// without the base texture sampler.
int32_t Shader_BaseTextureStage() { return Batch().stage; }
