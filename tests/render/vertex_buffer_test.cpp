// Vertex buffers: the checked writers in their check order with every text, element order and
// completion, growth, the id table, begin and end, submitting through the batch and frozen, the
// conversions from byte buffers and back, a format deleted under a live buffer, and the unchecked
// writers of release mode against hostile ids and positions.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/seams/data_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/platform/unsupported_platform.h"
#include "engine/world/runner.h"
#include "tests/render/vertex_test_support.h"

namespace vertex_buffer_test {

class VertexBufferTest : public VertexTest {
 protected:
  // A buffer begun on the format.
  int32_t Begun(int32_t format, double size = 256) {
    const auto id = int32_t(Call("vertex_create_buffer_ext", {size}));
    Call("vertex_begin", {double(id), double(format)});
    EXPECT_EQ(report_, "");
    return id;
  }
  // One vertex of (position, colour, texcoord).
  void Vertex(int32_t b, float x, float y, uint32_t colour, double alpha, float u, float v) {
    Call("vertex_position", {double(b), x, y});
    Call("vertex_colour", {double(b), double(colour), alpha});
    Call("vertex_texcoord", {double(b), u, v});
  }
  static std::vector<uint8_t> Bytes(const Buffer_Vertex* b) {
    return std::vector<uint8_t>(b->data.get(), b->data.get() + b->used);
  }
  template <typename T>
  static T At(const Buffer_Vertex* b, size_t offset) {
    T value;
    std::memcpy(&value, b->data.get() + offset, sizeof value);
    return value;
  }
};

TEST_F(VertexBufferTest, CheckedWritersReportInTheirOrder) {
  const int32_t format = PositionColourUV();
  const int32_t b = Begun(format);
  const auto idle = int32_t(Call("vertex_create_buffer"));  // not begun
  struct Case {
    const char* name;
    std::vector<Value> args;
    const char* text;
  };
  auto R = [](double v) { return Value::MakeReal(v); };
  const double bd = b, id = idle;
  const Case cases[] = {
      {"vertex_position", {R(bd), R(1)}, "VERTEX BUILDER: Illegal argument count"},
      {"vertex_ubyte4", {R(bd), R(1), R(2), R(3)}, "VERTEX BUILDER: Illegal argument count"},
      // The count before the kinds, the kinds before the buffer.
      {"vertex_position", {R(-1), NotReal(), R(1)}, "VERTEX BUILDER: Illegal argument type"},
      {"vertex_position", {NotReal(), R(1), R(1)}, "VERTEX BUILDER: Illegal argument type"},
      {"vertex_position", {R(-1), R(1), R(1)}, "VERTEX BUILDER: Illegal vertex buffer specified."},
      {"vertex_position", {R(2147483647.0), R(1), R(1)}, "VERTEX BUILDER: Illegal vertex buffer specified."},
      {"vertex_position", {R(std::nan("")), R(1), R(1)}, "VERTEX BUILDER: Illegal vertex buffer specified."},
      {"vertex_texcoord", {R(id), R(1), R(1)}, "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
      {"vertex_normal", {R(bd), R(0), R(0), R(1)}, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
      {"vertex_float3", {R(bd), R(0), R(0), R(1)}, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
      {"vertex_position_3d", {R(bd), R(0), R(0), R(1)},
       "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
  };
  for (const Case& c : cases) {
    CallValues(c.name, c.args);
    EXPECT_TRUE(Reported(c.text)) << c.name << ": " << report_;
    EXPECT_TRUE(ErrorAborting) << c.name;  // every one is fatal
  }
  EXPECT_EQ(VertexBuffer_Get(b)->used, 0u);
  EXPECT_EQ(VertexBuffer_Get(b)->writtenMask, 0);
  // A second position before the colour: already written, nothing stored.
  Call("vertex_position", {bd, 1, 2});
  Call("vertex_position", {bd, 3, 4});
  EXPECT_TRUE(Reported("VERTEX BUILDER: element already written, must write the whole vertex first\n\n")) << report_;
  EXPECT_EQ(At<float>(VertexBuffer_Get(b), 0), 1.0f);
  // By type, the first unwritten element of that type: the texture coordinate.
  EXPECT_EQ(Call("vertex_float2", {bd, 5, 6}), 0);
  EXPECT_EQ(report_, "");
  EXPECT_EQ(At<float>(VertexBuffer_Get(b), 12), 5.0f);
}

TEST_F(VertexBufferTest, ElementsInAnyOrderCompleteOneVertex) {
  const int32_t b = Begun(PositionColourUV());
  Call("vertex_texcoord", {double(b), 0.25, 0.75});
  Call("vertex_position", {double(b), 10, -20});
  EXPECT_EQ(VertexBuffer_Get(b)->vertexCount, 0);
  EXPECT_EQ(VertexBuffer_Get(b)->used, 0u);
  // Colour 0x332211 (red 0x11, green 0x22, blue 0x33) with alpha 0.5: 0x7F112233.
  Call("vertex_colour", {double(b), double(0x332211), 0.5});
  const Buffer_Vertex* v = VertexBuffer_Get(b);
  EXPECT_EQ(v->vertexCount, 1);
  EXPECT_EQ(v->used, 20u);
  EXPECT_EQ(v->writtenMask, 0);
  EXPECT_EQ(At<float>(v, 0), 10.0f);
  EXPECT_EQ(At<float>(v, 4), -20.0f);
  EXPECT_EQ(At<uint32_t>(v, 8), 0x7F112233u);
  EXPECT_EQ(At<float>(v, 12), 0.25f);
  EXPECT_EQ(At<float>(v, 16), 0.75f);

  // The alpha byte at its edges, argb as given, bytes by their low byte.
  struct AlphaCase {
    double alpha;
    uint32_t byte;
  };
  const int32_t colours = Format({{kVertexColour, kUsageColour}});
  const int32_t c = Begun(colours);
  const AlphaCase alphas[] = {{1.0, 255}, {2.0, 255}, {-0.5, 0}, {std::nan(""), 0}, {0.999, 254}};
  for (size_t i = 0; i < std::size(alphas); ++i) {
    Call("vertex_colour", {double(c), 0xFFFFFF, alphas[i].alpha});
    EXPECT_EQ(At<uint32_t>(VertexBuffer_Get(c), 4 * i) >> 24, alphas[i].byte) << alphas[i].alpha;
  }
  Call("vertex_argb", {double(c), double(0x80FF0001u)});
  EXPECT_EQ(At<uint32_t>(VertexBuffer_Get(c), 20), 0x80FF0001u);
  const int32_t bytes = Format({{kVertexUByte4, 5}});
  const int32_t d = Begun(bytes);
  Call("vertex_ubyte4", {double(d), 1, 256 + 2, -1, 1e12});
  EXPECT_EQ(At<uint32_t>(VertexBuffer_Get(d), 0), 0x00FF0201u | uint32_t(uint8_t(int64_t(1e12))) << 24);

  // Two texture coordinates fill in format order.
  const int32_t two = Format({{kVertexFloat2, kUsageTexCoord}, {kVertexFloat2, kUsageTexCoord}});
  const int32_t e = Begun(two);
  Call("vertex_texcoord", {double(e), 1, 2});
  Call("vertex_texcoord", {double(e), 3, 4});
  EXPECT_EQ(VertexBuffer_Get(e)->vertexCount, 1);
  EXPECT_EQ(At<float>(VertexBuffer_Get(e), 8), 3.0f);
}

TEST_F(VertexBufferTest, GrowthTableAndSizes) {
  const int32_t format = PositionColourUV();
  // Sizes below 256 are raised to it; a vertex that no longer fits grows the block.
  const int32_t b = Begun(format, 10);
  EXPECT_EQ(Call("vertex_get_buffer_size", {double(b)}), 256);
  for (int i = 0; i < 12; ++i) Vertex(b, float(i), 0, 0, 1, 0, 0);
  EXPECT_EQ(VertexBuffer_Get(b)->capacity, 256u);  // 240 bytes
  Vertex(b, 12, 0, 0, 1, 0, 0);
  EXPECT_EQ(Call("vertex_get_buffer_size", {double(b)}), 256 + 128 + 20);
  EXPECT_EQ(Call("vertex_get_number", {double(b)}), 13);
  EXPECT_EQ(At<float>(VertexBuffer_Get(b), 12 * 20), 12.0f);  // contents kept
  EXPECT_EQ(At<float>(VertexBuffer_Get(b), 11 * 20), 11.0f);

  // Hostile sizes: no buffer, -1.
  for (double size : {-1.0, -2147483648.0, 1073741825.0, 1e300}) {
    EXPECT_EQ(Call("vertex_create_buffer_ext", {size}), -1) << size;
    EXPECT_TRUE(Reported("vertex_create_buffer: Illegal argument type")) << size;
  }
  EXPECT_EQ(Call("vertex_create_buffer", {1}), -1);
  EXPECT_TRUE(Reported("vertex_create_buffer: Illegal argument count"));
  EXPECT_EQ(Call("vertex_create_buffer_ext", {0}), 1);
  EXPECT_EQ(VertexBuffer_Get(1)->capacity, 256u);
  EXPECT_EQ(Call("vertex_get_buffer_size", {1}), 256);
  EXPECT_EQ(VertexBuffer_Get(int32_t(Call("vertex_create_buffer")))->capacity, 32768u);

  // The table: 32 slots, then doubled; a freed slot is taken first.
  while (VertexBuffer_Get(31) == nullptr) Call("vertex_create_buffer_ext", {0});
  EXPECT_EQ(VertexBuffer_TableCapacity(), 32);
  EXPECT_EQ(Call("vertex_create_buffer_ext", {0}), 32);
  EXPECT_EQ(VertexBuffer_TableCapacity(), 64);
  EXPECT_EQ(Call("vertex_delete_buffer", {5}), -1);
  EXPECT_EQ(report_, "");
  EXPECT_EQ(Call("vertex_create_buffer_ext", {0}), 5);
  Call("vertex_delete_buffer", {64});
  EXPECT_TRUE(Reported("vertex_delete_buffer: Invalid vertex buffer specified"));
  Call("vertex_delete_buffer", {40});  // inside the table, empty
  EXPECT_TRUE(Reported("vertex_delete_buffer: Invalid vertex buffer specified"));
  Call("vertex_get_number", {-1});
  EXPECT_TRUE(Reported("vertex_get_number: specified vertex buffer doesn't exists"));

  // An id naming no buffer: -1 and the runtime error.
  ResetReports();
  CatchErrors = true;
  int32_t index = -1;
  ASSERT_TRUE(Function_Find("vertex_get_buffer_size", &index));
  Value arg = Value::MakeReal(40), result = Value::MakeUndefined();
  Value* args[] = {&arg};
  Function_CallByIndex(nullptr, nullptr, result, 1, index, args);
  EXPECT_EQ(result.real, -1);
  EXPECT_STREQ(RuntimeError_LastCaught(), "Vertex Buffer index is out of range");
  CatchErrors = false;
}

TEST_F(VertexBufferTest, BeginEndAndSubmitChecks) {
  const int32_t format = PositionColourUV();
  const int32_t b = Begun(format);
  Call("vertex_position", {double(b), 1, 2});
  Call("vertex_end", {double(b)});
  EXPECT_TRUE(Reported("vertex_end: Must finish writing vertex before end.")) << report_;
  Call("vertex_colour", {double(b), 0, 1});
  Call("vertex_texcoord", {double(b), 0, 0});
  Call("vertex_end", {double(b)});
  EXPECT_EQ(report_, "");
  EXPECT_EQ(Call("vertex_submit", {double(b), 4, -1}), -1);
  EXPECT_EQ(report_, "");
  // Ended again without a begin: no format, nothing to submit.
  Call("vertex_end", {double(b)});
  Call("vertex_submit", {double(b), 4, -1});
  EXPECT_TRUE(Reported("vertex_submit: Must finish with vertex_end() before submitting.")) << report_;

  struct Case {
    const char* name;
    std::vector<Value> args;
    const char* text;
  };
  auto R = [](double v) { return Value::MakeReal(v); };
  const double bd = b;
  const Case cases[] = {
      {"vertex_begin", {R(bd)}, "vertex_begin: Illegal argument count"},
      {"vertex_begin", {R(bd), NotReal()}, "vertex_begin: Illegal argument type"},
      {"vertex_begin", {R(99), R(format)}, "vertex_begin: Illegal vertex buffer specified."},
      {"vertex_begin", {R(bd), R(format + 1)}, "vertex_create_buffer: Illegal vertex format specified"},
      {"vertex_begin", {R(bd), R(0)}, "vertex_create_buffer: Illegal vertex format specified"},
      {"vertex_end", {}, "vertex_end: Illegal argument count"},
      {"vertex_end", {NotReal()}, "vertex_end: Illegal argument type"},
      {"vertex_end", {R(-3)}, "vertex_end: Illegal vertex buffer specified."},
      {"vertex_submit", {R(bd), R(4)}, "vertex_submit: Illegal argument count"},
      {"vertex_submit", {R(bd), R(4), Value::MakeBool(true)}, "vertex_submit: Illegal argument type"},
      {"vertex_submit", {R(77), R(4), R(-1)}, "vertex_submit: Illegal vertex buffer specified."},
      {"vertex_freeze", {R(77)}, "vertex_freeze: Illegal vertex buffer specified."},
      {"vertex_freeze", {NotReal()}, "vertex_freeze: Illegal argument type"},
  };
  for (const Case& c : cases) {
    CallValues(c.name, c.args);
    EXPECT_TRUE(Reported(c.text)) << c.name << ": " << report_;
  }
  // Primitive types: 1..5 drawn; the fan and anything else refused.
  Call("vertex_begin", {bd, double(format)});
  for (int i = 0; i < 3; ++i) Vertex(b, 0, 0, 0, 1, 0, 0);
  Call("vertex_end", {bd});
  for (double type : {0.0, 6.0, -1.0, 1e10}) {
    CallValues("vertex_submit", {R(bd), R(type), Value::MakeInt64(-1)});
    EXPECT_TRUE(Reported("vertex_submit: Primitive type error.")) << type;
  }
  // Still building: no freezing.
  Call("vertex_begin", {bd, double(format)});
  Call("vertex_freeze", {bd});
  EXPECT_TRUE(Reported("vertex_freeze: must end the vertex builder first")) << report_;
}

TEST_F(VertexBufferTest, SubmitCopiesIntoTheBatchAndFrozenBuffersDrawFromTheirOwn) {
  const int32_t format = PositionColourUV();
  const int32_t b = Begun(format);
  Vertex(b, 1, 2, 0x0000FF, 1, 0, 0);
  Vertex(b, 3, 4, 0x00FF00, 1, 1, 0);
  Vertex(b, 5, 6, 0xFF0000, 1, 0, 1);
  Call("vertex_end", {double(b)});
  const std::vector<uint8_t> bytes = Bytes(VertexBuffer_Get(b));
  ASSERT_EQ(bytes.size(), 60u);
  // Twice through the batch: one draw of two triangles, the bytes as written.
  Call("vertex_submit", {double(b), 4, -1});
  Call("vertex_submit", {double(b), 4, -1});
  GR_Batch_Flush();
  std::vector<DeviceCall> draws = Calls(DeviceCall::Draw);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].b, 2);
  EXPECT_EQ(draws[0].value, 20u);
  EXPECT_EQ(device_->lastFVF, 0u);
  EXPECT_EQ(device_->lastDeclaration, VertexFormat_Find(format)->Declaration());
  ASSERT_EQ(device_->lastVertices.size(), 120u);
  EXPECT_EQ(std::vector<uint8_t>(device_->lastVertices.begin(), device_->lastVertices.begin() + 60), bytes);

  // Frozen: the block goes, the device buffer holds the bytes, each submit is one draw.
  Call("vertex_freeze", {double(b)});
  EXPECT_EQ(report_, "");
  const Buffer_Vertex* v = VertexBuffer_Get(b);
  EXPECT_TRUE(v->frozen);
  EXPECT_EQ(v->data, nullptr);
  ASSERT_NE(v->deviceBuffer, nullptr);
  calls_.clear();
  Call("vertex_submit", {double(b), 5, -1});
  draws = Calls(DeviceCall::Draw);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].a, 5);
  EXPECT_EQ(draws[0].b, 1);
  EXPECT_EQ(draws[0].object, v->deviceBuffer->buffer.get());
  EXPECT_EQ(device_->lastVertices, bytes);
  EXPECT_EQ(Call("vertex_get_number", {double(b)}), 3);
  EXPECT_EQ(Call("vertex_get_buffer_size", {double(b)}), 256);
  // A frozen buffer is written, begun, ended and frozen no more.
  Call("vertex_position", {double(b), 1, 1});
  EXPECT_TRUE(Reported("VERTEX BUILDER: Illegal vertex buffer specified."));
  Call("vertex_begin", {double(b), double(format)});
  EXPECT_TRUE(Reported("vertex_begin: Illegal vertex buffer specified."));
  Call("vertex_freeze", {double(b)});
  EXPECT_TRUE(Reported("vertex_freeze: Illegal vertex buffer specified."));
  // Its device buffer goes at shutdown; a submit then draws nothing.
  VertexBuffer_ReleaseDeviceBuffers();
  calls_.clear();
  Call("vertex_submit", {double(b), 4, -1});
  EXPECT_TRUE(Calls(DeviceCall::Draw).empty());
  // A buffer frozen empty draws nothing either.
  const auto empty = int32_t(Call("vertex_create_buffer"));
  Call("vertex_freeze", {double(empty)});
  EXPECT_EQ(report_, "");
  Call("vertex_submit", {double(empty), 4, -1});
  EXPECT_TRUE(Calls(DeviceCall::Draw).empty());
  EXPECT_EQ(Call("vertex_delete_buffer", {double(b)}), -1);
  EXPECT_EQ(report_, "");
}

TEST_F(VertexBufferTest, AFormatDeletedUnderALiveBufferLivesOnForIt) {
  const int32_t format = PositionColourUV();
  const int32_t b = Begun(format);
  for (int i = 0; i < 3; ++i) Vertex(b, float(i), 0, 0xFFFFFF, 1, 0, 0);
  Call("vertex_end", {double(b)});
  const int32_t frozen = Begun(format);
  for (int i = 0; i < 3; ++i) Vertex(frozen, float(i), 1, 0xFFFFFF, 1, 0, 0);
  Call("vertex_end", {double(frozen)});
  Call("vertex_freeze", {double(frozen)});
  Call("vertex_format_delete", {double(format)});
  EXPECT_EQ(VertexFormat_Find(format), nullptr);
  // Its slot is free at once: a format of another stride takes the same id.
  EXPECT_EQ(Format({{kVertexFloat4, kUsagePosition}}), format);
  calls_.clear();
  Call("vertex_submit", {double(b), 4, -1});
  GR_Batch_Flush();
  Call("vertex_submit", {double(frozen), 4, -1});
  const std::vector<DeviceCall> draws = Calls(DeviceCall::Draw);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].value, 20u);
  EXPECT_EQ(draws[1].value, 20u);
  auto* declaration = dynamic_cast<FakeDeclaration*>(device_->lastDeclaration);
  ASSERT_NE(declaration, nullptr);
  EXPECT_EQ(declaration->elements.size(), 3u);  // the old format's
  // The buffer can still be read back with its own stride.
  EXPECT_GE(Call("buffer_create_from_vertex_buffer", {double(b), buffer_fixed, 1}), 0);
  EXPECT_EQ(GetBufferById(0)->size, 60);
}

TEST_F(VertexBufferTest, ByteBufferConversionsRoundTrip) {
  const int32_t format = PositionColourUV();
  const int32_t b = Begun(format);
  for (int i = 0; i < 4; ++i) Vertex(b, float(i), float(-i), 0x102030u * uint32_t(i), 0.5, 0.5f * float(i), 1);
  Call("vertex_end", {double(b)});
  const std::vector<uint8_t> bytes = Bytes(VertexBuffer_Get(b));
  const auto copy = int32_t(Call("buffer_create_from_vertex_buffer", {double(b), buffer_grow, 1}));
  ASSERT_GE(copy, 0);
  IBuffer* buffer = GetBufferById(copy);
  ASSERT_EQ(buffer->size, 80);
  EXPECT_EQ(std::vector<uint8_t>(buffer->data, buffer->data + 80), bytes);
  buffer->SetUsedSize(80);
  const auto back = int32_t(Call("vertex_create_buffer_from_buffer", {double(copy), double(format)}));
  ASSERT_GE(back, 0) << report_;
  const Buffer_Vertex* v = VertexBuffer_Get(back);
  EXPECT_EQ(v->vertexCount, 4);
  EXPECT_EQ(v->used, 80u);
  EXPECT_EQ(v->capacity, 256u);
  EXPECT_EQ(Bytes(v), bytes);
  EXPECT_EQ(v->format.get(), VertexFormat_Find(format));
  // Submittable as it is.
  Call("vertex_submit", {double(back), 4, -1});
  EXPECT_EQ(report_, "");

  // 100 bytes with a 24-byte format: 4 whole vertices, all 100 bytes used.
  const int32_t wide = Format({{kVertexFloat3, 1}, {kVertexFloat3, 3}});
  const auto hundred = CreateBuffer(100, buffer_fixed, 1);
  GetBufferById(hundred)->SetUsedSize(100);
  const auto four = int32_t(Call("vertex_create_buffer_from_buffer", {double(hundred), double(wide)}));
  EXPECT_EQ(VertexBuffer_Get(four)->vertexCount, 4);
  EXPECT_EQ(VertexBuffer_Get(four)->used, 100u);
  // A format of stride 0 holds no vertices.
  Call("vertex_format_begin");
  const auto none = Call("vertex_format_end");
  const auto zero = int32_t(Call("vertex_create_buffer_from_buffer", {double(hundred), none}));
  EXPECT_EQ(VertexBuffer_Get(zero)->vertexCount, 0);

  // The ranged one: a window from a start, wrapping round a wrap buffer.
  const auto wrap = CreateBuffer(80, buffer_wrap, 1);
  std::memcpy(GetBufferById(wrap)->data, bytes.data(), 80);
  const auto ranged = int32_t(Call("vertex_create_buffer_from_buffer_ext", {double(wrap), double(format), 60, 2}));
  ASSERT_GE(ranged, 0) << report_;
  std::vector<uint8_t> expected(bytes.begin() + 60, bytes.end());
  expected.insert(expected.end(), bytes.begin(), bytes.begin() + 20);
  EXPECT_EQ(Bytes(VertexBuffer_Get(ranged)), expected);
  EXPECT_EQ(VertexBuffer_Get(ranged)->capacity, 40u);  // no minimum
  // A plain buffer stops at its end; the rest stays zero.
  const auto clamped =
      int32_t(Call("vertex_create_buffer_from_buffer_ext", {double(copy), double(format), 60, 2}));
  expected.assign(bytes.begin() + 60, bytes.end());
  expected.resize(40, 0);
  EXPECT_EQ(Bytes(VertexBuffer_Get(clamped)), expected);
  // Hostile counts and starts.
  for (double n : {-1.0, 1e18, std::nan("")}) {
    const double result = Call("vertex_create_buffer_from_buffer_ext", {double(copy), double(format), 0, n});
    EXPECT_EQ(result, -1) << n;
    EXPECT_TRUE(Reported("vertex_create_buffer_from_buffer_ext: could not create vertex buffer")) << n;
  }
  EXPECT_GE(Call("vertex_create_buffer_from_buffer_ext", {double(copy), double(format), -1e300, 1}), 0);
  Call("vertex_create_buffer_from_buffer", {99, double(format)});
  EXPECT_TRUE(Reported("vertex_create_buffer_from_buffer: specified buffer doesn't exists"));
  Call("vertex_create_buffer_from_buffer", {double(copy), 5});
  EXPECT_TRUE(Reported("vertex_create_buffer_from_buffer: specified vertex format doesn't exist"));
  Call("vertex_create_buffer_from_buffer_ext", {99, double(format), 0, 1});
  EXPECT_TRUE(Reported("vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists"));
  Call("vertex_create_buffer_from_buffer_ext", {double(copy), 5, 0, 1});
  EXPECT_TRUE(Reported("vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist"));
  Call("vertex_create_buffer_from_buffer_ext", {double(copy), double(format), 0});
  EXPECT_TRUE(Reported("vertex_create_buffer_from_buffer_ext: Illegal argument count"));

  // The byte-buffer side refuses frozen and empty ones.
  Call("vertex_freeze", {double(back)});
  Call("buffer_create_from_vertex_buffer", {double(back), buffer_grow, 1});
  EXPECT_TRUE(Reported("buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.")) << report_;
  Call("buffer_create_from_vertex_buffer", {double(zero), buffer_grow, 1});
  EXPECT_TRUE(Reported("buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.")) << report_;
}

TEST_F(VertexBufferTest, UncheckedWritersInReleaseModeWriteNothingOutside) {
  SetReleaseMode(true);  // as rwl_release_mode(1) does
  const int32_t format = PositionColourUV();
  const int32_t b = Begun(format, 0);
  // Appended blindly in call order; the vertex counts by elements; end always succeeds.
  Call("vertex_colour", {double(b), 0xFF, 1});
  Call("vertex_position", {double(b), 1, 2});
  EXPECT_EQ(report_, "");
  Call("vertex_end", {double(b)});
  EXPECT_EQ(report_, "");
  Buffer_Vertex* v = VertexBuffer_Get(b);
  EXPECT_EQ(v->used, 12u);
  EXPECT_EQ(v->elementCounter, 2u);
  EXPECT_EQ(At<uint32_t>(v, 0), 0xFFFF0000u);
  Call("vertex_begin", {double(b), double(format)});
  // Writes past the block grow it: capacity + capacity / 2 + stride.
  for (int i = 0; i < 64; ++i) Call("vertex_float4", {double(b), 1, 2, 3, 4});
  EXPECT_EQ(v->used, 1024u);
  EXPECT_GE(v->capacity, 1024u);
  EXPECT_EQ(v->capacity, 1458u);  // 256 -> 404 -> 626 -> 959 -> 1458
  EXPECT_EQ(v->vertexCount, 21);  // 64 elements of a three-element format
  // Hostile ids and a frozen buffer: nothing written anywhere, no report.
  const auto frozen = int32_t(Call("vertex_create_buffer"));
  Call("vertex_freeze", {double(frozen)});
  ASSERT_TRUE(VertexBuffer_Get(frozen)->frozen);
  const std::vector<uint8_t> before = Bytes(v);
  for (double id : {-1.0, 40.0, 64.0, 2147483647.0, -2147483648.0, 1e300, std::nan(""), double(frozen)}) {
    Call("vertex_position", {id, 1, 2});
    Call("vertex_ubyte4", {id, 1, 2, 3, 4});
    Call("vertex_float4", {id, 1, 2, 3, 4});
    Call("vertex_submit", {id, 4, -1});
    Call("vertex_freeze", {id});
    EXPECT_EQ(report_, "") << id;
  }
  // Too few arguments write nothing either.
  Call("vertex_float4", {double(b), 1});
  EXPECT_EQ(Bytes(v), before);
  EXPECT_EQ(VertexBuffer_Get(frozen)->data, nullptr);
  // Writing before any begin: appended, counted as nothing.
  const auto fresh = int32_t(Call("vertex_create_buffer_ext", {0}));
  Call("vertex_normal", {double(fresh), 1, 2, 3});
  EXPECT_EQ(VertexBuffer_Get(fresh)->used, 12u);
  EXPECT_EQ(VertexBuffer_Get(fresh)->vertexCount, 0);
  // A never-ended buffer freezes and submits nothing.
  Call("vertex_freeze", {double(fresh)});
  calls_.clear();
  Call("vertex_submit", {double(fresh), 4, -1});
  GR_Batch_Flush();
  EXPECT_TRUE(Calls(DeviceCall::Draw).empty());

  // Back to the checked writers.
  SetReleaseMode(false);
  Call("vertex_position", {-1, 1, 2});
  EXPECT_TRUE(Reported("VERTEX BUILDER: Illegal vertex buffer specified."));
}

}  // namespace vertex_buffer_test

namespace vertex_registration_test {

int32_t IndexOf(const char* name) {
  int32_t id = -1;
  EXPECT_TRUE(Function_Find(name, &id)) << name;
  return id;
}

// Rendering registers its services before the byte buffers: the ranks still put the vertex rows
// after the buffer rows, and the vertex-format rows after the shader rows and before the
// push-notification rows the platform adds later.
TEST(VertexRegistration, RowsTakeTheirPlacesInTheirCategories) {
  Console_Settings().silenceStdout = true;
  Runner_ClearBuiltinRegistrars();
  Function_Free();
  Render_RegisterServices();
  Data_RegisterServices();
  Runner_AddBuiltinRegistrar("Shaders", InitPushFunctions, kPushRegistrarRank);
  Runner_CallBuiltinRegistrars("Buffers");
  Runner_CallBuiltinRegistrars("Shaders");
  EXPECT_LT(IndexOf("buffer_copy_from_vertex_buffer"), IndexOf("vertex_create_buffer"));
  EXPECT_EQ(IndexOf("vertex_create_buffer_from_buffer_ext") - IndexOf("vertex_create_buffer"), 21);
  EXPECT_LT(IndexOf("shader_set"), IndexOf("vertex_format_begin"));
  EXPECT_EQ(IndexOf("vertex_format_add_custom") - IndexOf("vertex_format_begin"), 8);
  EXPECT_LT(IndexOf("vertex_format_add_custom"), IndexOf("push_local_notification"));
  Function_Free();
  Runner_ClearBuiltinRegistrars();
  RenderServiceSlot().Set(nullptr);
  DataServiceSlot().Set(nullptr);
  Console_Settings().silenceStdout = false;
}

}  // namespace vertex_registration_test
