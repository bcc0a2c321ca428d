// Vertex buffers on the real device headless: a triangle of a game's own format gives the
// fixed layout's pixels, unfrozen and frozen alike, and a textured one those of the textured
// primitives.
#include <cstdint>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/render/vertex_buffer.h"
#include "engine/render/vertex_format.h"
#include "tests/render/render_test_support.h"

namespace vertex_pixel_test {

// Draws the same shape through the engine's own drawing calls and through the script-level vertex
// functions, then compares the two read-back images pixel for pixel. Set-up empties the function
// table before registering the vertex functions, because Call finds each one by name. Each test
// keeps its first image as the reference, then builds a format and a buffer, submits it, freezes
// it and submits it again. Tear-down flushes the batch before it resets buffers and formats.
class VertexPixelTest : public HeadlessDeviceTest {
 protected:
  void SetUp() override {
    HeadlessDeviceTest::SetUp();
    RuntimeError_Reset();
    ShowErrorDialogs = false;
    Function_Free();
    RegisterVertexFormatFunctions();
    RegisterVertexFunctions();
  }
  void TearDown() override {
    GR_Batch_Flush();
    VertexBuffer_Reset();
    VertexFormat_Shutdown();
    Function_Free();
    RuntimeError_Reset();
    HeadlessDeviceTest::TearDown();
  }
  static double Call(const char* name, std::vector<double> numbers = {}) {
    std::vector<Value> values;
    // All values go in before any address is taken, since a growing vector would move them and
    // leave args dangling.
    for (double n : numbers) values.push_back(Value::MakeReal(n));
    std::vector<Value*> args;
    for (Value& v : values) args.push_back(&v);
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    Value result = Value::MakeUndefined();
    Function_CallByIndex(nullptr, nullptr, result, int(args.size()), id, args.data());
    EXPECT_EQ(LastErrorText, nullptr) << name << ": " << LastErrorText->text;
    return result.real;
  }
  static void Clear() { GR_Clear(0xFF000000u, 1.0f, 0, 7); }
};

TEST_F(VertexPixelTest, ATriangleGivesTheFixedLayoutsPixelsUnfrozenAndFrozen) {
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  // The slanted edge lies on x + y = 48.5, so (12, 12) with sum 24 is inside and (36, 36) with sum
  // 72 is outside.
  const V corners[3] = {{8, 8, 0, 0xFFC08040u}, {40.5f, 8, 0, 0xFFC08040u}, {8, 40.5f, 0, 0xFFC08040u}};
  // The stride of 16 is the size of V: three floats and a 32-bit colour.
  auto* v = static_cast<V*>(GR_Batch_Reserve(PrimitiveType::TriangleList, nullptr, 16, 3));
  for (int i = 0; i < 3; ++i) v[i] = corners[i];
  const std::vector<uint32_t> fixed = ReadTarget();
  EXPECT_EQ(fixed[size_t(12) * kTestWidth + 12], 0xFFC08040u);
  EXPECT_EQ(fixed[size_t(36) * kTestWidth + 36], 0xFF000000u);

  Call("vertex_format_begin");
  Call("vertex_format_add_position");
  Call("vertex_format_add_colour");
  const double format = Call("vertex_format_end");
  const double b = Call("vertex_create_buffer");
  Call("vertex_begin", {b, format});
  for (const V& c : corners) {
    // Given before the position although the format lists position first. Blue 0x40, green 0x80
    // and red 0xC0 at alpha 1 make 0xFFC08040.
    Call("vertex_colour", {b, double(0x4080C0), 1.0});  // blue-green-red
    Call("vertex_position", {b, c.x, c.y});
  }
  Call("vertex_end", {b});

  Clear();
  Call("vertex_submit", {b, 4, -1});
  EXPECT_EQ(ReadTarget(), fixed);
  Call("vertex_freeze", {b});
  Clear();
  Call("vertex_submit", {b, 4, -1});
  EXPECT_EQ(ReadTarget(), fixed);
  // Drawn twice more, still the same.
  Call("vertex_submit", {b, 4, -1});
  EXPECT_EQ(ReadTarget(), fixed);
}

TEST_F(VertexPixelTest, ColourAndTextureCoordinatesGiveTheTexturedPrimitivesPixels) {
  const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF808080u};
  const int texture = GR_Texture_CreateFromPixels(2, 2, reinterpret_cast<const uint8_t*>(texels), sizeof texels);
  ASSERT_GE(texture, 0);
  // Unfiltered, each texel fills a flat 16 x 16 quarter of the 32-pixel quad, so (10, 10) reads
  // texel 0 and (38, 38) texel 3.
  GR_Texture_SetInterpolation(false);
  struct Corner {
    float x, y, u, v;
  };
  const Corner quad[6] = {{8, 8, 0, 0}, {40, 8, 1, 0}, {40, 40, 1, 1}, {8, 8, 0, 0}, {40, 40, 1, 1}, {8, 40, 0, 1}};
  // White leaves the texels unchanged, matching the 0xFFFFFF given to each buffer vertex below.
  GR_Draw_SetColour(0xFFFFFF);
  GR_Draw_PrimitiveBegin(4, texture);
  for (const Corner& c : quad) GR_Draw_VertexTexture(c.x, c.y, c.u, c.v);
  GR_Draw_PrimitiveEnd();
  const std::vector<uint32_t> expected = ReadTarget();
  EXPECT_EQ(expected[size_t(10) * kTestWidth + 10], 0xFF0000FFu);
  EXPECT_EQ(expected[size_t(38) * kTestWidth + 38], 0xFF808080u);

  Call("vertex_format_begin");
  Call("vertex_format_add_position");
  Call("vertex_format_add_colour");
  Call("vertex_format_add_textcoord");
  const double format = Call("vertex_format_end");
  const double b = Call("vertex_create_buffer");
  Call("vertex_begin", {b, format});
  for (const Corner& c : quad) {
    Call("vertex_position", {b, c.x, c.y});
    Call("vertex_texcoord", {b, c.u, c.v});
    Call("vertex_colour", {b, 0xFFFFFF, 1.0});
  }
  Call("vertex_end", {b});
  // Unfrozen has to come first: the same buffer serves both passes and stays frozen afterwards.
  for (bool frozen : {false, true}) {
    SCOPED_TRACE(frozen ? "frozen" : "unfrozen");
    if (frozen) Call("vertex_freeze", {b});
    Clear();
    Call("vertex_submit", {b, 4, double(texture)});
    EXPECT_EQ(ReadTarget(), expected);
  }
  GR_Batch_Flush();
  GR_Texture_Free(texture);
}

}  // namespace vertex_pixel_test
