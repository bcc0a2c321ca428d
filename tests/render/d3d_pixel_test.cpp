// 3-D drawing on the real device headless: an unlit block under an orthographic projection
// covers what the same rectangle in 2-D does, a model drawn twice with one texture (the second
// time from its recording) gives the same pixels, and a floor lit by a directional and by a point
// light takes the light's arithmetic.
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/render/d3d_builtins.h"
#include "engine/render/lights.h"
#include "engine/render/model.h"
#include "engine/render/prim3d.h"
#include "tests/render/render_test_support.h"

namespace d3d_pixel_test {

class D3DPixelTest : public HeadlessDeviceTest {
 protected:
  void SetUp() override {
    HeadlessDeviceTest::SetUp();
    RuntimeError_Reset();
    ShowErrorDialogs = false;
    Function_Free();
    RegisterD3DFunctions();
    Model_Reset();
    GR_Prim_Reset();
  }
  void TearDown() override {
    Call("d3d_set_lighting", {0});
    for (int i = 0; i < 8; ++i) Call("d3d_light_enable", {double(i), 0});
    Call("d3d_end");
    GR_Batch_Flush();
    Model_Reset();
    Lights_Reset();
    Function_Free();
    RuntimeError_Reset();
    GR_Draw_SetColour(0xFFFFFF);
    HeadlessDeviceTest::TearDown();
  }
  static void Call(const char* name, std::vector<double> numbers = {}) {
    std::vector<Value> values;
    for (double n : numbers) values.push_back(Value::MakeReal(n));
    std::vector<Value*> args;
    for (Value& v : values) args.push_back(&v);
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    Value result = Value::MakeUndefined();
    Function_CallByIndex(nullptr, nullptr, result, int(args.size()), id, args.data());
  }
  static uint32_t Pixel(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kTestWidth + size_t(x)]; }
  static int Channel(uint32_t argb, int shift) { return int(argb >> shift & 0xFF); }
};

TEST_F(D3DPixelTest, AnUnlitBlockUnderAnOrthographicProjectionCoversItsRectangle) {
  DrawRectangle(8, 8, 24, 20, 0xFF0000FFu);
  const std::vector<uint32_t> flat = ReadTarget();
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  Call("d3d_start");
  Call("d3d_set_projection_ortho", {0, 0, kTestWidth, kTestHeight, 0});
  GR_Draw_SetColour(0xFF0000);  // blue
  Call("d3d_draw_block", {8, 8, -5, 24, 20, 5, -1, 1, 1});
  const std::vector<uint32_t> block = ReadTarget();
  EXPECT_EQ(Pixel(block, 16, 14), 0xFF0000FEu);  // the draw colour, bit 0 cleared
  int differing = 0;
  for (size_t i = 0; i < block.size(); ++i)
    if (block[i] != flat[i] && (block[i] | 1u) != flat[i]) ++differing;
  EXPECT_EQ(differing, 0);
}

TEST_F(D3DPixelTest, AModelDrawnTwiceWithOneTextureGivesTheSamePixels) {
  const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF808080u};
  const int texture = GR_Texture_CreateFromPixels(2, 2, reinterpret_cast<const uint8_t*>(texels), sizeof texels);
  ASSERT_GE(texture, 0);
  GR_Texture_SetInterpolation(false);
  Call("d3d_start");
  Call("d3d_set_projection_ortho", {0, 0, kTestWidth, kTestHeight, 0});
  GR_Draw_SetColour(0xFFFFFF);
  const int32_t model = Model_Create();
  ModelRecord block;
  block.kind = kModelBlock;
  const float values[8] = {4, 4, -2, 36, 36, 2, 1, 1};
  std::memcpy(block.values, values, sizeof values);
  Model_Get(model)->AddRecord(block);
  Model_Draw(model, 10, 2, 0, texture);
  const std::vector<uint32_t> first = ReadTarget();
  // The front face's texels: the block's (0, 0) corner at (14, 6) takes the first texel, times
  // the draw colour whose bit 0 (of blue) the builder cleared.
  EXPECT_EQ(Pixel(first, 16, 8), 0xFF0000FEu);
  EXPECT_EQ(Pixel(first, 8, 8), 0xFF000000u);  // left of the translated block
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  Model_Draw(model, 10, 2, 0, texture);
  EXPECT_EQ(ReadTarget(), first);
  EXPECT_EQ(Model_Get(model)->recorders.size(), 1u);
  GR_Batch_Flush();
  GR_Texture_Free(texture);
}

TEST_F(D3DPixelTest, AFloorTakesTheLightsArithmetic) {
  Call("d3d_start");
  Call("d3d_set_projection_ortho", {0, 0, kTestWidth, kTestHeight, 0});
  Call("d3d_set_lighting", {1});
  Call("d3d_light_define_ambient", {0});
  GR_Draw_SetColour(0xFFFFFF);
  // A directional light from (0, -0.8, 0.6) towards the floor's normal (0, 0, 1): N . -d = 0.6.
  Call("d3d_light_define_direction", {0, 0, 0.8, -0.6, 0xFFFFFF});
  Call("d3d_light_enable", {0, 1});
  Call("d3d_draw_floor", {4, 4, 0, 28, 44, 0, -1, 1, 1});
  std::vector<uint32_t> p = ReadTarget();
  for (int shift : {0, 8, 16}) EXPECT_NEAR(Channel(Pixel(p, 16, 24), shift), 153, 1) << shift;
  EXPECT_EQ(Pixel(p, 40, 24), 0xFF000000u);

  // A point light above the centre of a small floor, the same distance from every corner: every
  // corner, so every pixel, takes diffuse x (N . L) / (1 + d / range).
  Call("d3d_light_enable", {0, 0});
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  const float cx = 32, cy = 24, h = 3, half = 8;
  const double range = 100;
  Call("d3d_light_define_point", {1, cx, cy, h, range, 0xFFFFFF});
  Call("d3d_light_enable", {1, 1});
  Call("d3d_draw_floor", {cx - half, cy - half, 0, cx + half, cy + half, 0, -1, 1, 1});
  p = ReadTarget();
  const double d = std::sqrt(2.0 * half * half + h * h);
  const double expected = 255.0 * (h / d) / (1.0 + d / range);
  for (int shift : {0, 8, 16}) EXPECT_NEAR(Channel(Pixel(p, 32, 24), shift), expected, 1.5) << shift;
  EXPECT_NEAR(Channel(Pixel(p, 26, 19), 8), expected, 1.5);
}

}  // namespace d3d_pixel_test
