// Game shaders on the real device headless: GLSL ES sources compiled with the clip fix-up, their
// uniforms reflected, drawing through them compared with the fixed pipeline's pixels, and the
// compiler's own messages for a broken source.
#include <string>

#include "engine/core/runtime_error.h"
#include "engine/render/shaders.h"
#include "tests/render/render_test_support.h"

namespace {

constexpr const char* kPassVertex = R"(attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec4 v_vColour;
uniform mat4 rw_Matrices[5];
void main() {
  gl_Position = rw_Matrices[4] * vec4(in_Position, 1.0);
  v_vColour = in_Colour;
})";
constexpr const char* kPassFragment = R"(precision mediump float;
varying vec4 v_vColour;
void main() { gl_FragColor = v_vColour; })";
constexpr const char* kUniformFragment = R"(precision mediump float;
varying vec4 v_vColour;
uniform vec4 u_colour;
void main() { gl_FragColor = u_colour; })";

// Each test starts and ends with an empty shader registry. TearDown flushes the batch before
// resetting shaders, so batched draws go out while their shader still exists.
class ShaderPixelTest : public HeadlessDeviceTest {
 protected:
  void SetUp() override {
    HeadlessDeviceTest::SetUp();
    Shader_Reset();
  }
  void TearDown() override {
    GR_Batch_Flush();
    Shader_Reset();
    HeadlessDeviceTest::TearDown();
  }
  // Only the first two source slots are filled; aggregate initialisation leaves every other slot
  // null. Callers judge success by the returned shader's error, not by a return code.
  static Shader* Make(const char* name, const char* vertex, const char* fragment) {
    const char* sources[kShaderSourceCount] = {vertex, fragment};
    Shader* s = Shader_Add(name, 1, sources, nullptr, nullptr, {});
    Shader_Compile(s);
    return s;
  }
  // Shader_Apply runs only when the pending shader differs from the current one, so using the
  // current shader again rebinds nothing.
  static void Use(Shader* s) {
    Shader_SetPending(s);
    if (Shader_Changed()) Shader_Apply();
  }
};

TEST_F(ShaderPixelTest, PassThroughShaderOnTheMatricesGivesTheFixedPipelinesPixels) {
  Shader* pass = Make("sh_pass", kPassVertex, kPassFragment);
  // The streamed message is evaluated only when the assertion fails, which is exactly when error
  // is set, so the dereference has a value to read.
  ASSERT_FALSE(pass->error) << *pass->error;
  // A built-in slot holds a non-negative value when the shader declares that uniform and -1 when
  // it does not; this shader has the matrices but no rw_BaseTexture.
  EXPECT_GE(pass->builtins[kBuiltinMatrices], 0);
  EXPECT_EQ(pass->builtins[kBuiltinBaseTexture], -1);

  auto scene = [] {
    DrawRectangle(5, 7, 23, 19, Argb(255, 0x40, 0x80, 0xC0));
    DrawRectangle(30.5f, 2, 41, 44.5f, Argb(255, 0xFF, 0x10, 0x20));
  };
  // The first pass runs with no shader, on the fixed pipeline; its read-back is the reference the
  // shaded pass must equal pixel for pixel.
  scene();
  const std::vector<uint32_t> fixed = ReadTarget();
  // Clears to opaque black so the shaded pass starts from the same background as the fixed one.
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  Use(pass);
  scene();
  const std::vector<uint32_t> shaded = ReadTarget();
  EXPECT_EQ(fixed, shaded);
  // Pixel (10, 10) lies inside the first rectangle, which spans x 5 to 23 and y 7 to 19.
  EXPECT_EQ(fixed[size_t(10) * kTestWidth + 10], Argb(255, 0x40, 0x80, 0xC0));

  // A matrix changed while the shader is current reaches it.
  Matrix moved;
  // A translation of 10 in x moves the rectangle to x 15 to 33, so x 14 turns black and x 32 is
  // covered. The shader sees this only if rw_Matrices[4] is re-sent after the world matrix
  // changes.
  Matrix_BuildTranslation(&moved, 10, 0, 0);
  GR_SetMatrix(kMatrixWorld, moved);
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  DrawRectangle(5, 7, 23, 19, Argb(255, 0x40, 0x80, 0xC0));
  const std::vector<uint32_t> shifted = ReadTarget();
  EXPECT_EQ(shifted[size_t(10) * kTestWidth + 14], 0xFF000000u);
  EXPECT_EQ(shifted[size_t(10) * kTestWidth + 32], Argb(255, 0x40, 0x80, 0xC0));
}

TEST_F(ShaderPixelTest, UniformColourShaderChangesExactlyThePixelsItCovers) {
  Shader* uniform = Make("sh_colour", kPassVertex, kUniformFragment);
  ASSERT_FALSE(uniform->error) << *uniform->error;
  // A negative handle would mean u_colour was not found by reflection.
  const int32_t handle = Shader_FindUniform(uniform, "u_colour");
  ASSERT_GE(handle, 0);
  // The loop below expects every pixel outside the inner rectangle to have this colour, so the
  // fill must span the whole target.
  DrawRectangle(0, 0, 64, 48, Argb(255, 0x10, 0x20, 0x30));
  Use(uniform);
  // 1.0, 0.5, 0.0 becomes 255, 128, 0 in the target: 0.5 × 255 = 127.5 is expected to round up to
  // 128.
  const double colour[4] = {1.0, 0.5, 0.0, 1.0};
  ASSERT_TRUE(Shader_UploadFloat(handle, 4, colour));
  // The vertex colour is black, but the fragment shader ignores v_vColour, so only the uniform
  // shows.
  DrawRectangle(8, 4, 20, 30, Argb(255, 0, 0, 0));
  const std::vector<uint32_t> p = ReadTarget();
  for (int y = 0; y < kTestHeight; ++y)
    for (int x = 0; x < kTestWidth; ++x) {
      // The bounds are half-open: columns 8 to 19 and rows 4 to 29.
      const bool inside = x >= 8 && x < 20 && y >= 4 && y < 30;
      ASSERT_EQ(p[size_t(y) * kTestWidth + size_t(x)], inside ? Argb(255, 255, 128, 0) : Argb(255, 0x10, 0x20, 0x30))
          << x << "," << y;
    }
}

TEST_F(ShaderPixelTest, BrokenSourcesKeepTheCompilersMessage) {
  // Compile failures print to stdout, so the console text is captured to check the printed
  // messages.
  testing::internal::CaptureStdout();
  Shader* vertex = Make("sh_vbad", "void main() { gl_Position = undefined_thing; }", kPassFragment);
  Shader* fragment = Make("sh_fbad", kPassVertex, "void main() { gl_FragColor = 1; }");
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(vertex->error);
  // errorStage is 0 for the vertex stage and 1 for the fragment stage.
  EXPECT_EQ(vertex->errorStage, 0);
  EXPECT_NE(vertex->error->find("undefined_thing"), std::string::npos) << *vertex->error;
  // The vertex header puts a colon after the quoted name; the fragment header below does not. Each
  // find looks for its own form.
  EXPECT_NE(console.find("Error in vertex shader \"sh_vbad\":\n\n " + *vertex->error), std::string::npos) << console;
  ASSERT_TRUE(fragment->error);
  EXPECT_EQ(fragment->errorStage, 1);
  EXPECT_NE(console.find("Error in fragment shader \"sh_fbad\"\n\n " + *fragment->error), std::string::npos)
      << console;
  // A shader that failed to compile reflects no uniforms.
  EXPECT_EQ(Shader_FindUniform(fragment, "rw_Matrices"), -1);
}

constexpr const char* kTextureVertex = R"(attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform mat4 rw_Matrices[5];
void main() {
  gl_Position = rw_Matrices[4] * vec4(in_Position, 1.0);
  v_vColour = in_Colour;
  v_vTexcoord = in_TextureCoord;
})";
constexpr const char* kTextureFragment = R"(precision mediump float;
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D rw_BaseTexture;
void main() { gl_FragColor = v_vColour * texture2D(rw_BaseTexture, v_vTexcoord); })";

TEST_F(ShaderPixelTest, BatchedTexturesReachTheBaseTextureSampler) {
  Shader* textured = Make("sh_texture", kTextureVertex, kTextureFragment);
  ASSERT_FALSE(textured->error) << *textured->error;
  EXPECT_EQ(textured->builtins[kBuiltinBaseTexture], 0);
  // A 2 × 2 texture. With point sampling, the quad's top-left quarter shows the first texel and
  // its bottom-right quarter shows the last.
  const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF808080u};
  const int texture = GR_Texture_CreateFromPixels(2, 2, reinterpret_cast<const uint8_t*>(texels), sizeof texels);
  ASSERT_GE(texture, 0);
  // Interpolation is switched off so every pixel is an exact texel value, which keeps the fixed
  // and shaded read-backs comparable.
  GR_Texture_SetInterpolation(false);
  auto scene = [texture] {
    // Six vertices make two triangles covering x and y 8 to 40, with texture coordinates running
    // from 0 to 1 across the square.
    GR_Draw_PrimitiveBegin(4, texture);
    GR_Draw_VertexTexture(8, 8, 0, 0);
    GR_Draw_VertexTexture(40, 8, 1, 0);
    GR_Draw_VertexTexture(40, 40, 1, 1);
    GR_Draw_VertexTexture(8, 8, 0, 0);
    GR_Draw_VertexTexture(40, 40, 1, 1);
    GR_Draw_VertexTexture(8, 40, 0, 1);
    GR_Draw_PrimitiveEnd();
  };
  // A white draw colour makes v_vColour × texel equal the texel itself.
  GR_Draw_SetColour(0xFFFFFF);
  scene();
  const std::vector<uint32_t> fixed = ReadTarget();
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  Use(textured);
  scene();
  const std::vector<uint32_t> shaded = ReadTarget();
  EXPECT_EQ(fixed, shaded);
  EXPECT_EQ(shaded[size_t(10) * kTestWidth + 10], 0xFF0000FFu);
  EXPECT_EQ(shaded[size_t(38) * kTestWidth + 38], 0xFF808080u);
  // The batched quad is flushed before its texture is freed.
  GR_Batch_Flush();
  GR_Texture_Free(texture);
}

}  // namespace
