// Shaders: the SHDR chunk read through the chunk walk, compilation failures and their texts, the
// uniform lookups, the register layout of uploads, applying with the built-in uniforms, the
// shader built-ins through the function table, and the light table and its built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/world_services.h"
#include "engine/render/lights.h"
#include "engine/render/shader_builtins.h"
#include "engine/render/shaders.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"
#include "engine/world/runner.h"
#include "tests/render/render_test_support.h"
#include "tools/datapack/datapack.h"

namespace {

// Builds the reflection record the recording device reports for a uniform. Each element has
// columns × rows values, and unit stays -1 for non-samplers.
DeviceShaderUniform Uniform(const std::string& name, int columns, int rows, int elements, bool sampler = false,
                            int unit = -1) {
  DeviceShaderUniform u;
  u.name = name;
  u.columns = columns;
  u.rows = rows;
  u.elements = elements;
  u.sampler = sampler;
  u.unit = unit;
  return u;
}

// Fills only source slots 0 and 1, the GLSL ES pair. The first test clears slot 0 and fills slots
// 2 and 3 to test the plain GLSL pair, and fills slots 4 and 5 for HLSL.
datapack::Shader GLSLShader(const std::string& name) {
  datapack::Shader s;
  s.name = name;
  s.sources[0] = "attribute vec3 in_Position; void main() { gl_Position = vec4(in_Position, 1.0); }";
  s.sources[1] = "void main() { gl_FragColor = vec4(1.0); }";
  return s;
}

// Runs against the recording device, with the SHDR chunk reader and the shader built-ins
// registered afresh. Error dialogs are off, so fatal reports are only recorded in LastErrorText.
// TearDown undoes each registration and restores the dialog flag.
class ShaderTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    RuntimeError_Reset();
    ShowErrorDialogs = false;
    GameData_Reset();
    GameData_ResetChunkReaders();
    Shader_RegisterChunkReader();
    Shader_Reset();
    Lights_Reset();
    Function_Free();
    RegisterShaderFunctions();
    World_RegisterServices();  // the error report asks the world for the shader being reported
  }
  void TearDown() override {
    WorldServiceSlot().Set(nullptr);
    Runner_ClearBuiltinRegistrars();
    Shader_Reset();
    Lights_Reset();
    Function_Free();
    GameData_Reset();
    GameData_ResetChunkReaders();
    RuntimeError_Reset();
    ShowErrorDialogs = true;
    RecordingDeviceTest::TearDown();
  }

  // Reads a game holding these shaders; the console text is kept in console_.
  bool Load(const std::vector<datapack::Shader>& shaders) {
    datapack::GameDataWriter out;
    datapack::WriteHeader(out, datapack::Header{});
    datapack::WriteShaders(out, shaders);
    image_ = out.Build();
    GameData_Reset();
    GameData().loaded = true;
    testing::internal::CaptureStdout();
    const bool ok = ProcessChunks(image_.data(), image_.size());
    console_ = testing::internal::GetCapturedStdout();
    return ok;
  }

  // Looks the built-in up by name and calls it with pointers into the local copy of the arguments.
  // It returns result.real even after the Real check has failed.
  static double CallReal(const char* name, std::vector<Value> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    std::vector<Value*> pointers;
    for (Value& v : args) pointers.push_back(&v);
    Value result = Value::MakeUndefined();
    Function_CallByIndex(nullptr, nullptr, result, int(args.size()), id, pointers.data());
    EXPECT_TRUE(result.Is(ValueKind::Real)) << name;
    return result.real;
  }
  // Returns an empty string when no error has been recorded.
  static std::string LastReport() { return LastErrorText && LastErrorText->text ? LastErrorText->text : ""; }

  std::vector<uint8_t> image_;
  std::string console_;
};

TEST_F(ShaderTest, ChunkEntriesOfEveryFormAreReadAndCompiledFromTheirGLSLPair) {
  // With no overrides, an entry gets type 1 and the three default attributes, as the checks below
  // show.
  datapack::Shader extended = GLSLShader("sh_es");
  datapack::Shader v1 = GLSLShader("sh_v1");
  v1.version = 1;
  v1.sources[0].clear();  // no GLSL ES pair: the GLSL pair is used
  v1.sources[2] = "void main() { gl_Position = vec4(0.0); }";
  v1.sources[3] = "void main() {}";
  datapack::Shader plain = GLSLShader("sh_plain");
  plain.extended = false;
  plain.type = 3;
  plain.attributes = {"in_Position"};
  datapack::Shader absent;
  // An entry marked not present is written as an empty slot.
  absent.present = false;
  datapack::Shader hlslOnly;
  hlslOnly.name = "sh_hlsl";
  hlslOnly.sources[4] = "float4 main() : POSITION { return 0; }";
  hlslOnly.sources[5] = "float4 main() : COLOR { return 1; }";
  ASSERT_TRUE(Load({extended, v1, absent, plain, hlslOnly}));

  // Dropping the absent slot shifts the later entries down, so sh_plain is index 2 and sh_hlsl is
  // index 3.
  ASSERT_EQ(Shader_Count(), 4);  // the empty slot is skipped
  EXPECT_STREQ(Shader_Get(0)->name, "sh_es");
  EXPECT_EQ(Shader_Get(0)->type, 1);
  ASSERT_EQ(Shader_Get(0)->attributes.size(), 3u);
  EXPECT_STREQ(Shader_Get(0)->attributes[2], "in_TextureCoord");
  EXPECT_EQ(Shader_Get(2)->type, 3);
  EXPECT_EQ(Shader_Get(2)->attributes.size(), 1u);
  EXPECT_STREQ(Shader_Get(3)->sources[kSourceHLSL9Pixel], "float4 main() : COLOR { return 1; }");
  EXPECT_EQ(Shader_Find("sh_plain"), 2);
  // Name lookup is case-sensitive.
  EXPECT_EQ(Shader_Find("SH_PLAIN"), -1);

  // Only three compiles reach the device, because the HLSL-only entry has no GLSL source. Compile
  // 1 is sh_v1's GLSL vertex text, taken from slot 2.
  ASSERT_EQ(device_->compiledSources.size(), 3u);
  EXPECT_EQ(device_->compiledSources[1].first, "void main() { gl_Position = vec4(0.0); }");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Shader_Get(i)->error) << i;
  // Without a GLSL pair the shader is kept, marked invalid.
  ASSERT_TRUE(Shader_Get(3)->error);
  EXPECT_EQ(*Shader_Get(3)->error, "Invalid shader");
  EXPECT_EQ(Shader_Get(3)->program, nullptr);
  EXPECT_NE(console_.find("Invalid shader (is it marked as incompatible type for this target?) \"sh_hlsl\":\n"),
            std::string::npos);
}

TEST_F(ShaderTest, EntriesOrTextsOutsideTheDataFailTheLoad) {
  struct Case {
    const char* what;
    uint32_t entryWord;  // which word of the first entry is overwritten
    uint32_t value;
  };
  // Each value points far past the data, or is a count too large for the data to hold. Any one of
  // them must reject the whole chunk.
  const Case cases[] = {{"entry offset", 0, 0x7FFFFFF0u},
                        {"name offset", 1, 0x7FFFFFF0u},
                        {"source offset", 3, 0x7FFFFFF0u},
                        {"attribute count", 11, 0x40000000u},
                        {"attribute name", 12, 0x7FFFFFF0u}};
  for (const Case& c : cases) {
    datapack::GameDataWriter out;
    datapack::WriteHeader(out, datapack::Header{});
    datapack::WriteShaders(out, {GLSLShader("sh")});
    image_ = out.Build();
    // Find the SHDR chunk: its body holds the count, the entry offset, then the entry.
    size_t at = 8;
    while (at + 8 <= image_.size() && std::string(reinterpret_cast<char*>(&image_[at]), 4) != "SHDR") {
      uint32_t length;
      std::memcpy(&length, &image_[at + 4], 4);
      at += 8 + length;
    }
    // Fails the test if the walk ran off the end without finding SHDR.
    ASSERT_LT(at + 8, image_.size());
    // Skips the chunk header and the 4-byte count to reach the first entry offset.
    const size_t table = at + 8 + 4;
    uint32_t entry;
    std::memcpy(&entry, &image_[table], 4);
    // Entry offsets are positions within the whole image. Word 0 is the offset in the table
    // itself; word n is at entry + (n - 1) × 4, so word 3 is entry + 8.
    const size_t word = c.entryWord == 0 ? table : entry + (c.entryWord - 1) * 4;
    std::memcpy(&image_[word], &c.value, 4);
    // The registry is emptied before each damaged image is loaded, so earlier cases leave nothing
    // behind.
    Shader_Reset();
    GameData_Reset();
    GameData().loaded = true;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ProcessChunks(image_.data(), image_.size())) << c.what;
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("Chunk SHDR is damaged"), std::string::npos) << c.what << ": " << text;
  }
}

TEST_F(ShaderTest, CompilerLogsBecomeTheErrorAndApplyingReportsThemFatally) {
  for (int stage : {0, 1}) {
    Shader_Reset();
    RuntimeError_Reset();
    // Any compiler log counts as a failure, even one holding only a warning, and the log text
    // becomes the shader's error.
    device_->shaderError = DeviceShaderError{stage, "0:1(2): warning: unused"};
    ASSERT_TRUE(Load({GLSLShader("sh_bad")}));
    Shader* s = Shader_Get(0);
    ASSERT_TRUE(s->error);
    EXPECT_EQ(*s->error, "0:1(2): warning: unused");
    EXPECT_EQ(s->errorStage, stage);
    EXPECT_NE(console_.find(stage == 0 ? "Error in vertex shader \"sh_bad\":\n\n 0:1(2): warning: unused\n"
                                       : "Error in fragment shader \"sh_bad\"\n\n 0:1(2): warning: unused\n"),
              std::string::npos)
        << console_;
    EXPECT_EQ(Shader_FindUniform(s, "rw_Matrices"), -1);
    // A failed shader leaves every built-in slot at -1.
    for (int32_t b : s->builtins) EXPECT_EQ(b, -1);

    const int setsBefore = device_->shaderSets;
    EXPECT_EQ(CallReal("shader_is_compiled", {Value::MakeReal(0)}), 0);
    // Setting a failed shader still makes it current, but it raises a fatal report and the device
    // binding stays as it was.
    CallReal("shader_set", {Value::MakeReal(0)});
    const std::string expected = std::string(stage == 0 ? "FATAL ERROR in Vertex Shader compilation\n\nShaderName: "
                                                        : "FATAL ERROR in Fragment Shader compilation\n\nShaderName: ") +
                                 "sh_bad\n\n\n0:1(2): warning: unused\n";
    EXPECT_NE(LastReport().find(expected), std::string::npos) << LastReport();
    EXPECT_TRUE(ErrorAborting);
    EXPECT_EQ(device_->shaderSets, setsBefore);  // the device keeps what it had
    EXPECT_EQ(Shader_Current(), s);
  }
}

TEST_F(ShaderTest, UniformLookupsPreferTheTranslatedName) {
  // Reflection reports both colour and _colour. The lookup for colour returns index 1, so the
  // underscore-prefixed name wins.
  device_->shaderUniforms = {Uniform("colour", 4, 1, 1), Uniform("_colour", 4, 1, 1),
                             Uniform("gm_tex", 1, 1, 1, true, 3), Uniform("rw_BaseTexture", 1, 1, 1, true, 0)};
  ASSERT_TRUE(Load({GLSLShader("sh")}));
  Value name;
  Value_MakeString(&name, "colour");
  EXPECT_EQ(CallReal("shader_get_uniform", {Value::MakeReal(0), name}), 1);
  Value_Free(&name);
  Value_MakeString(&name, "gm_tex");
  // The sampler lookup returns the sampler's unit (3), not its uniform index (2).
  EXPECT_EQ(CallReal("shader_get_sampler_index", {Value::MakeReal(0), name}), 3);
  // Only one shader is loaded, so handle 1 is illegal.
  EXPECT_EQ(CallReal("shader_get_uniform", {Value::MakeReal(1), name}), -1);
  EXPECT_EQ(LastReport().find("Illegal shader handle") != std::string::npos, true);
  Value_Free(&name);
  // The base-texture slot holds 0, which equals the sampler's unit, while its uniform index is 3.
  EXPECT_EQ(Shader_Get(0)->builtins[kBuiltinBaseTexture], 0);
  EXPECT_EQ(Shader_Get(0)->builtins[kBuiltinMatrices], -1);
}

// The registers an upload writes, as four values each.
std::vector<double> Registers(std::initializer_list<double> values) { return std::vector<double>(values); }

// Shapes: v3 takes 1 register, v4s takes 8, m (4 × 4) takes 4, and f2 takes 3 registers with two
// values each.
TEST_F(ShaderTest, UploadsLayValuesIntoRegistersByTheUniformsShape) {
  device_->shaderUniforms = {Uniform("v3", 3, 1, 1), Uniform("v4s", 4, 1, 8), Uniform("m", 4, 4, 1),
                             Uniform("f2", 2, 1, 3)};
  ASSERT_TRUE(Load({GLSLShader("sh")}));
  // Applying first makes the shader current; clearing then drops whatever Apply itself uploaded.
  Shader_SetPending(Shader_Get(0));
  Shader_Apply();
  device_->shaderUploads.clear();

  const double x[4] = {2.5, 7, 8, 9};
  // A count of 1 takes only the first value, 2.5, and pads the register with zeros.
  EXPECT_TRUE(Shader_UploadFloat(0, 1, x));
  const float three[3] = {1, 2, 3};
  EXPECT_TRUE(Shader_UploadFloatArray(0, 3, three));
  std::vector<float> many(40);
  for (size_t i = 0; i < many.size(); ++i) many[i] = float(i);
  EXPECT_TRUE(Shader_UploadFloatArray(1, 32, many.data()));
  EXPECT_TRUE(Shader_UploadFloatArray(1, 40, many.data()));  // cut to the 8 registers it has
  EXPECT_TRUE(Shader_UploadFloatArray(3, 5, many.data()));   // two per register, three elements
  const int32_t ints[2] = {4, 5};
  EXPECT_TRUE(Shader_UploadIntArray(3, 2, ints));
  // The valid handles are 0 to 3, so -1 and 4 are both rejected without an upload.
  EXPECT_FALSE(Shader_UploadFloat(-1, 1, x));
  EXPECT_FALSE(Shader_UploadFloat(4, 1, x));

  const std::vector<ShaderUpload>& u = device_->shaderUploads;
  ASSERT_EQ(u.size(), 6u);
  EXPECT_EQ(u[0].registers, 1);
  EXPECT_EQ(u[0].values, Registers({2.5, 0, 0, 0}));
  EXPECT_EQ(u[1].registers, 1);
  EXPECT_EQ(u[1].values, Registers({1, 2, 3, 0}));
  EXPECT_EQ(u[2].registers, 8);
  EXPECT_EQ(u[2].values[31], 31);
  EXPECT_EQ(u[3].registers, 8);
  EXPECT_EQ(u[4].registers, 3);
  // Five values on f2 go two per register, each padded to four: 0 1 | 2 3 | 4, giving three
  // registers.
  EXPECT_EQ(u[4].values, Registers({0, 1, 0, 0, 2, 3, 0, 0, 4, 0, 0, 0}));
  EXPECT_TRUE(u[5].integer);
  EXPECT_EQ(u[5].values, Registers({4, 5, 0, 0}));

  // Without a current shader nothing is uploaded.
  Shader_SetPending(nullptr);
  Shader_Apply();
  EXPECT_FALSE(Shader_UploadFloat(0, 1, x));
}

TEST_F(ShaderTest, ApplyingSendsMatricesLightsAndBindsTheBaseTextureStage) {
  device_->shaderUniforms = {Uniform("rw_Matrices", 4, 4, 5),        Uniform("rw_Lights_Direction", 4, 1, 8),
                             Uniform("rw_Lights_PosRange", 4, 1, 8), Uniform("rw_Lights_Colour", 4, 1, 8),
                             Uniform("rw_AmbientColour", 4, 1, 1),   Uniform("rw_LightingEnabled", 1, 1, 1),
                             Uniform("rw_BaseTexture", 1, 1, 1, true, 0)};
  // Both shaders reflect the full built-in list at load time.
  ASSERT_TRUE(Load({GLSLShader("sh_lit"), GLSLShader("sh_plain")}));
  // The second shader has no sampler: its draws bind no texture.
  device_->shaderUniforms.clear();
  Shader_Get(1)->program->device = device_->CreateShader("", "", nullptr);
  Shader_FindUniforms(Shader_Get(1));

  // Before any light: ambient (1, 1, 1, 1), eight zero lights, lighting off.
  Shader_SetPending(Shader_Get(0));
  EXPECT_TRUE(Shader_Changed());
  Shader_Apply();
  EXPECT_EQ(device_->shaderSet, Shader_Get(0)->program->device.get());
  EXPECT_EQ(Shader_BaseTextureStage(), 0);
  std::vector<ShaderUpload> u = device_->shaderUploads;
  // The six uploads are the 20 matrix registers (5 × mat4) to uniform 0, ambient to uniform 4, the
  // three light tables, and the lighting switch.
  ASSERT_EQ(u.size(), 6u);
  EXPECT_EQ(u[0].uniform, 0);
  EXPECT_EQ(u[0].registers, 20);
  EXPECT_EQ(u[1].uniform, 4);
  EXPECT_EQ(u[1].values, Registers({1, 1, 1, 1}));
  for (int i = 2; i <= 4; ++i)
    for (double v : u[size_t(i)].values) EXPECT_EQ(v, 0);
  EXPECT_EQ(u[5].values, Registers({0, 0, 0, 0}));

  // A defined but switched-off light reaches the shader black; switched on, with its colour.
  Value none = Value::MakeUndefined();
  // Five arguments are passed: light index 0, direction (0, 0, -2) and colour 0x0000FF.
  Value args[6] = {Value::MakeReal(0), Value::MakeReal(0), Value::MakeReal(0), Value::MakeReal(-2),
                   Value::MakeReal(0x0000FF), Value::MakeReal(0)};
  F_D3DLightDefineDirection(none, nullptr, nullptr, 5, args);
  Value ambient = Value::MakeReal(16777215);
  F_D3DLightDefineAmbient(none, nullptr, nullptr, 1, &ambient);
  Value lighting = Value::MakeReal(1);
  F_D3DSetLighting(none, nullptr, nullptr, 1, &lighting);
  device_->shaderUploads.clear();
  // Going through no shader first makes the next apply count as a change, so the built-ins are
  // sent again.
  Shader_SetPending(nullptr);
  Shader_Apply();
  Shader_SetPending(Shader_Get(0));
  Shader_Apply();
  u = device_->shaderUploads;
  ASSERT_EQ(u.size(), 6u);
  EXPECT_EQ(u[1].values, Registers({1, 1, 1, 0}));  // white given as 16777215 has alpha 0
  // Direction (0, 0, -2) arrives as (0, 0, 1) with w 1.
  EXPECT_EQ(std::vector<double>(u[2].values.begin(), u[2].values.begin() + 4), Registers({0, 0, 1, 1}));
  EXPECT_EQ(std::vector<double>(u[3].values.begin(), u[3].values.begin() + 4), Registers({0, 0, 0, 0}));
  // Lighting was switched on, so its register reads 1.
  EXPECT_EQ(u[5].values, Registers({1, 0, 0, 0}));
  Value enable[2] = {Value::MakeReal(0), Value::MakeReal(1)};
  F_D3DLightEnable(none, nullptr, nullptr, 2, enable);
  device_->shaderUploads.clear();
  Shader_SetPending(nullptr);
  Shader_Apply();
  Shader_SetPending(Shader_Get(0));
  Shader_Apply();
  // Once enabled, colour 0x0000FF arrives as red (1, 0, 0, 1): its low byte is red, and the alpha
  // is 1.
  EXPECT_EQ(std::vector<double>(device_->shaderUploads[3].values.begin(),
                                device_->shaderUploads[3].values.begin() + 4),
            Registers({1, 0, 0, 1}));

  // Making the current shader pending again changes nothing; another shader without a sampler
  // leaves batched draws unbound; none goes back to the fixed pipeline and stage 0.
  Shader_SetPending(Shader_Get(1));
  Shader_SetPending(Shader_Get(0));
  // Pending 1 and then pending 0 again ends on the current shader, so nothing counts as changed.
  EXPECT_FALSE(Shader_Changed());
  Shader_SetPending(Shader_Get(1));
  Shader_Apply();
  EXPECT_EQ(Shader_BaseTextureStage(), -1);
  CallReal("shader_reset", {});
  EXPECT_EQ(Shader_Current(), nullptr);
  EXPECT_EQ(device_->shaderSet, nullptr);
  EXPECT_EQ(Shader_BaseTextureStage(), 0);
}

// Each built-in checks its argument count, types and shader handle. The built-ins do not each use
// their own name in the report: shader_reset and shader_is_compiled use shader_set's count text,
// and the matrix-array call uses shader_set_uniform_matrix's.
TEST_F(ShaderTest, BuiltinsCheckTheirArgumentsWithTheirOwnTexts) {
  device_->shaderUniforms = {Uniform("u", 4, 1, 1), Uniform("m", 4, 4, 2)};
  ASSERT_TRUE(Load({GLSLShader("sh")}));
  Value text;
  Value_MakeString(&text, "a");
  Value array = Value::MakeUndefined();
  // Builds an array holding the reals 0 to 19.
  for (int i = 0; i < 20; ++i) {
    Value v = Value::MakeReal(i);
    if (i == 0) {
      array.kind = uint32_t(ValueKind::Array);
      array.arr = RefArray_New(&array);
    }
    RefArray_Grow(&array, &v, i);
  }
  struct Case {
    const char* name;
    std::vector<Value> args;
    const char* message;
    double result;
  };
  const Value r0 = Value::MakeReal(0);
  const std::vector<Case> cases = {
      {"shader_set", {Value::MakeReal(1)}, "Illegal shader handle", -1},
      {"shader_set", {text}, "Illegal argument type", -1},
      {"shader_set", {}, "shader_set: Illegal argument count", -1},
      {"shader_reset", {r0}, "shader_set: Illegal argument count", -1},
      {"shader_get_uniform", {r0}, "shader_get_uniform: Illegal argument count", -1},
      {"shader_get_sampler_index", {r0, r0}, "Illegal argument type", -1},
      {"shader_set_uniform_f", {r0}, "shader_set_uniform_f: Illegal argument count", -1},
      {"shader_set_uniform_i", {r0, text}, "Illegal argument type", -1},
      {"shader_set_uniform_f_array", {r0, r0}, "Illegal argument type", -1},
      {"shader_set_uniform_matrix", {text}, "Illegal argument type", -1},
      {"shader_set_uniform_matrix_array", {r0}, "shader_set_uniform_matrix: Illegal argument count", -1},
      {"shader_is_compiled", {Value::MakeReal(5)}, "Illegal shader handle", 0},
      {"shader_is_compiled", {}, "shader_set: Illegal argument count", 0},
      {"shaders_are_supported", {r0}, "shaders_are_supported: Illegal argument count", 0},
      {"texture_set_stage", {r0}, "texture_set_stage: Illegal argument count", -1},
      {"texture_set_stage", {r0, text}, "Illegal argument type", -1},
  };
  for (const Case& c : cases) {
    RuntimeError_Reset();
    EXPECT_EQ(CallReal(c.name, c.args), c.result) << c.name;
    EXPECT_NE(LastReport().find(c.message), std::string::npos) << c.name << ": " << LastReport();
  }

  // Through the table with a current shader: one value, a truncated int, arrays and matrices.
  CallReal("shader_set", {r0});
  device_->shaderUploads.clear();
  RuntimeError_Reset();
  CallReal("shader_set_uniform_f", {r0, Value::MakeReal(0.5)});
  // The reals are truncated toward zero: 2.9 becomes 2 and -3.9 becomes -3.
  CallReal("shader_set_uniform_i", {r0, Value::MakeReal(2.9), Value::MakeReal(-3.9)});
  // Uniform 1 holds two 4 × 4 matrices. Twenty values fill one whole matrix (16 values, 4
  // registers), and the 4 left over are not enough for a second.
  CallReal("shader_set_uniform_matrix_array", {Value::MakeReal(1), array});  // 20 values: one matrix
  CallReal("shader_set_uniform_f_array", {r0, array});
  EXPECT_EQ(LastReport(), "");
  const std::vector<ShaderUpload>& u = device_->shaderUploads;
  ASSERT_EQ(u.size(), 4u);
  EXPECT_EQ(u[0].values, Registers({0.5, 0, 0, 0}));
  EXPECT_TRUE(u[1].integer);
  EXPECT_EQ(u[1].values, Registers({2, -3, 0, 0}));
  EXPECT_EQ(u[2].registers, 4);
  EXPECT_EQ(u[2].values[15], 15);
  EXPECT_EQ(u[3].registers, 1);  // 20 values on a one-register uniform

  Value shortArray = Value::MakeUndefined();
  Value v = Value::MakeReal(1);
  shortArray.kind = uint32_t(ValueKind::Array);
  shortArray.arr = RefArray_New(&shortArray);
  for (int i = 0; i < 15; ++i) RefArray_Grow(&shortArray, &v, i);
  // Fifteen values are fewer than one matrix, so the call is rejected.
  CallReal("shader_set_uniform_matrix_array", {Value::MakeReal(1), shortArray});
  EXPECT_NE(LastReport().find("Illegal array count"), std::string::npos);
  EXPECT_EQ(CallReal("shader_is_compiled", {r0}), 1);
  EXPECT_EQ(CallReal("shaders_are_supported", {}), 0);  // the recording device has version 0
  // Both stages need version 2.0 or later, read from the low 16 bits (major x 256 + minor).
  const struct {
    uint32_t vertex, pixel;
    double supported;
  } kVersions[] = {{0xFFFE0200u, 0xFFFF0200u, 1}, {0x0300u, 0x0104u, 0}, {0x0104u, 0x0300u, 0},
                   {0x00020000u, 0x0300u, 0},     {0x01FFu, 0x0200u, 0},  {0x0300u, 0xFFFF0300u, 1}};
  for (const auto& v : kVersions) {
    device_->MutableCaps().vertexShaderVersion = v.vertex;
    device_->MutableCaps().pixelShaderVersion = v.pixel;
    EXPECT_EQ(CallReal("shaders_are_supported", {}), v.supported) << std::hex << v.vertex << " " << v.pixel;
  }
  // Caps go back to version 0 so later checks see the recording device's default.
  device_->MutableCaps().vertexShaderVersion = device_->MutableCaps().pixelShaderVersion = 0;

  // Setting the same shader twice binds only once.
  const int sets = device_->shaderSets;
  CallReal("shader_set", {r0});
  EXPECT_EQ(device_->shaderSets, sets);
  // Frees the string and the two arrays made by hand above.
  Value_Free(&shortArray);
  Value_Free(&array);
  Value_Free(&text);
}

TEST_F(ShaderTest, TextureStageAndTexelSizeResolveHandles) {
  const int id = GR_Texture_CreateEmpty(100, 20, false);  // packed as 128 x 32
  ASSERT_GE(id, 0);
  // Texel sizes use the packed size, so the width is 1/128 rather than 1/100.
  EXPECT_DOUBLE_EQ(CallReal("texture_get_texel_width", {Value::MakeReal(id)}), 1.0 / 128);
  EXPECT_DOUBLE_EQ(CallReal("texture_get_texel_height", {Value::MakeReal(id)}), 1.0 / 32);
  // An unknown texture id gives a texel size of 1.
  EXPECT_DOUBLE_EQ(CallReal("texture_get_texel_width", {Value::MakeReal(-1)}), 1);
  // The last field links the page entry to the texture id. Once registered, a pointer to the entry
  // resolves to that texture.
  TexturePageEntry entry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(id)};
  GR_TexturePage_Register(&entry);
  Value handle = Value::MakePointer(reinterpret_cast<void*>(GR_Texture_EntryHandle(&entry)));
  EXPECT_DOUBLE_EQ(CallReal("texture_get_texel_width", {handle}), 1.0 / 128);

  // Clears the recorded calls so only the texture binds below are counted.
  calls_.clear();
  CallReal("texture_set_stage", {Value::MakeReal(2), handle});
  CallReal("texture_set_stage", {Value::MakeReal(9), Value::MakeReal(id)});  // no such stage
  // Texture -1 binds a null texture to stage 0; stage 9 binds nothing.
  CallReal("texture_set_stage", {Value::MakeReal(0), Value::MakeReal(-1)});
  GR_TexturePage_Unregister(&entry);
  CallReal("texture_set_stage", {Value::MakeReal(1), handle});  // no longer a known entry
  const std::vector<DeviceCall> bound = Calls(DeviceCall::Texture);
  ASSERT_EQ(bound.size(), 2u);
  EXPECT_EQ(bound[0].a, 2);
  EXPECT_NE(bound[0].object, nullptr);
  EXPECT_EQ(bound[1].a, 0);
  EXPECT_EQ(bound[1].object, nullptr);
}

// Valid light indices are 0 to 7, so 8 and -1 are both reported.
TEST_F(ShaderTest, LightBuiltinsCheckTheIndexAndFillTheTable) {
  Value none = Value::MakeUndefined();
  for (double index : {8.0, -1.0}) {
    RuntimeError_Reset();
    Value args[2] = {Value::MakeReal(index), Value::MakeReal(1)};
    F_D3DLightEnable(none, nullptr, nullptr, 2, args);
    EXPECT_EQ(LastReport().find("Light index out of range - must be between 0 and 7 (inclusive)") !=
                  std::string::npos,
              true);
  }
  // Arguments: light 3, position (1, 2, 3), range 0 and colour 0x00FF00, which lands in the green
  // channel.
  Value point[6] = {Value::MakeReal(3), Value::MakeReal(1), Value::MakeReal(2), Value::MakeReal(3),
                    Value::MakeReal(0), Value::MakeReal(0x00FF00)};
  Value result = Value::MakeUndefined();
  F_D3DLightDefinePoint(result, nullptr, nullptr, 6, point);
  EXPECT_EQ(result.real, -1);
  const LightTable& t = Lights();
  EXPECT_EQ(t.positionRange[3][0], 1);
  // The range is stored as the fourth component of the position.
  EXPECT_EQ(t.positionRange[3][3], 0);
  EXPECT_EQ(t.colours[3][1], 1);
  EXPECT_EQ(t.colours[3][3], 1);
  EXPECT_EQ(t.enabled[3], 0);  // defining does not switch on
  EXPECT_EQ(t.directions[3][3], 0);
}

}  // namespace
