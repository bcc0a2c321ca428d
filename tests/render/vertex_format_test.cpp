// Vertex formats: the builder's checks and texts in their order, offsets, stride and mask, the
// element limit of 32, ids and their reuse, the declaration of every type and usage with its
// usage indices and attribute locations, and the byte-order routine.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/render/vertex_test_support.h"

namespace vertex_format_test {

using VertexFormatTest = VertexTest;

TEST_F(VertexFormatTest, ElementBuiltinsCheckCountThenFormatThenRoom) {
  struct Case {
    const char* name;
    int argc;
  };
  const Case cases[] = {{"vertex_format_add_position", 0},  {"vertex_format_add_position_3d", 0},
                        {"vertex_format_add_colour", 0},    {"vertex_format_add_normal", 0},
                        {"vertex_format_add_textcoord", 0}, {"vertex_format_add_custom", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string prefix = std::string(c.name) + "(): ";
    std::vector<double> right(size_t(c.argc), 1.0), wrong(size_t(c.argc) + 1, 1.0);
    // The count comes first, even with no format being built.
    EXPECT_EQ(Call(c.name, wrong), -1);
    EXPECT_TRUE(Reported(prefix + "Illegal argument count")) << report_;
    Call(c.name, right);
    EXPECT_TRUE(Reported(prefix + "haven't started a new format.")) << report_;
    Call("vertex_format_begin");
    for (int i = 0; i < 32; ++i) {
      Call(c.name, right);
      ASSERT_EQ(report_, "") << i;
    }
    EXPECT_EQ(VertexFormat_Building()->ElementCount(), 32);
    EXPECT_EQ(VertexFormat_Building()->elementMask, 0xFFFFFFFFu);
    // The 33rd is refused and adds nothing.
    Call(c.name, right);
    EXPECT_TRUE(Reported(prefix + "Too many elements")) << report_;
    EXPECT_EQ(VertexFormat_Building()->ElementCount(), 32);
    EXPECT_GE(Call("vertex_format_end"), kVertexFormatIdBase);
  }
}

TEST_F(VertexFormatTest, CustomElementsReportWrongKindsAndGoOnToTheRangeChecks) {
  Call("vertex_format_begin");
  // Not a real: reported, and the checks go on (here the type, 1, is fine and the element is added).
  CallValues("vertex_format_add_custom", {NotReal(), Value::MakeReal(14)});
  EXPECT_TRUE(Reported("vertex_format_add_custom(): incorrect formats.")) << report_;
  EXPECT_EQ(VertexFormat_Building()->ElementCount(), 1);
  struct Case {
    double type, usage;
    const char* text;  // null: accepted
  };
  const double nan = std::nan("");
  const Case cases[] = {{0, 1, "illegal types"},     {7, 1, "illegal types"},      {-1, 1, "illegal types"},
                        {nan, 1, "illegal types"},   {6.9, 1, nullptr},            {1, 0, "illegal usage"},
                        {1, 15, "illegal usage"},    {1, 2147483647.0, "illegal usage"}, {1, -2147483648.0, "illegal usage"},
                        {1, 1e300, "illegal usage"}, {1, 14.5, nullptr}};
  for (const Case& c : cases) {
    const int before = VertexFormat_Building()->ElementCount();
    Call("vertex_format_add_custom", {c.type, c.usage});
    if (c.text) {
      EXPECT_TRUE(Reported(std::string("vertex_format_add_custom(): ") + c.text)) << c.type << " " << c.usage;
      EXPECT_EQ(VertexFormat_Building()->ElementCount(), before);
    } else {
      EXPECT_EQ(report_, "");
      EXPECT_EQ(VertexFormat_Building()->ElementCount(), before + 1);
    }
  }
  Call("vertex_format_end");
}

TEST_F(VertexFormatTest, BeginAndEndGuardTheOneFormatBeingBuilt) {
  Call("vertex_format_end");
  EXPECT_TRUE(Reported("vertex_format_end(): Can't end format, you haven't started one yet.")) << report_;
  Call("vertex_format_begin", {1});
  EXPECT_TRUE(Reported("vertex_format_begin(): Illegal argument count"));
  EXPECT_EQ(Call("vertex_format_begin"), -1);
  Call("vertex_format_begin");
  EXPECT_TRUE(Reported("vertex_format_begin(): Can't start a new format, still creating another one.")) << report_;
  Call("vertex_format_end", {1});
  EXPECT_TRUE(Reported("vertex_format_end(): Illegal argument count"));
  // A format without elements is accepted, of stride 0.
  const double id = Call("vertex_format_end");
  EXPECT_EQ(id, kVertexFormatIdBase);
  ASSERT_NE(VertexFormat_Find(int64_t(id)), nullptr);
  EXPECT_EQ(VertexFormat_Find(int64_t(id))->stride, 0);
  EXPECT_EQ(VertexFormat_Building(), nullptr);
}

TEST_F(VertexFormatTest, OffsetsStrideAndMaskFollowTheElements) {
  Call("vertex_format_begin");
  Call("vertex_format_add_position");
  Call("vertex_format_add_colour");
  Call("vertex_format_add_textcoord");
  const VertexFormat* f = VertexFormat_Find(int64_t(Call("vertex_format_end")));
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->ElementCount(), 3);
  EXPECT_EQ(f->elements[0].offset, 0);
  EXPECT_EQ(f->elements[1].offset, 8);
  EXPECT_EQ(f->elements[2].offset, 12);
  EXPECT_EQ(f->stride, 20);
  EXPECT_EQ(f->elementMask, 7u);
  EXPECT_EQ(f->elements[2].bit, 4u);

  Call("vertex_format_begin");
  Call("vertex_format_add_position_3d");
  Call("vertex_format_add_normal");
  Call("vertex_format_add_custom", {kVertexFloat4, 5});
  Call("vertex_format_add_custom", {kVertexFloat1, 12});
  Call("vertex_format_add_custom", {kVertexUByte4, 6});
  const VertexFormat* g = VertexFormat_Find(int64_t(Call("vertex_format_end")));
  ASSERT_NE(g, nullptr);
  const int32_t offsets[] = {0, 12, 24, 40, 44};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(g->elements[size_t(i)].offset, offsets[i]) << i;
  EXPECT_EQ(g->stride, 48);
}

TEST_F(VertexFormatTest, DeletedSlotsAreReusedAndDeleteReportsUnderItsOwnName) {
  const int32_t a = PositionColourUV(), b = PositionColourUV();
  EXPECT_EQ(a, kVertexFormatIdBase);
  EXPECT_EQ(b, kVertexFormatIdBase + 1);
  EXPECT_EQ(VertexFormat_Find(kVertexFormatIdBase - 1), nullptr);
  EXPECT_EQ(VertexFormat_Find(kVertexFormatIdBase + 2), nullptr);
  EXPECT_EQ(VertexFormat_Find(1), nullptr);
  EXPECT_EQ(Call("vertex_format_delete", {double(a)}), -1);
  EXPECT_EQ(report_, "");
  EXPECT_EQ(VertexFormat_Find(a), nullptr);
  Call("vertex_format_delete", {double(a)});  // names nothing now: nothing happens
  EXPECT_EQ(report_, "");
  EXPECT_EQ(Format({{kVertexFloat1, 1}}), a);
  EXPECT_EQ(VertexFormat_Find(a)->stride, 4);
  EXPECT_EQ(VertexFormat_TableCount(), 2);

  Call("vertex_format_delete");
  EXPECT_TRUE(Reported("vertex_format_delete: Illegal argument count")) << report_;
  EXPECT_TRUE(ErrorAborting);  // fatal
  CallValues("vertex_format_delete", {NotReal()});
  EXPECT_TRUE(Reported("vertex_format_delete: Illegal argument type")) << report_;
  EXPECT_NE(VertexFormat_Find(b), nullptr);
}

TEST_F(VertexFormatTest, DeclarationsMapEveryTypeAndUsageWithTheirIndices) {
  // The original device's numbers of every element type and usage.
  const int32_t types[] = {0, 0, 1, 2, 3, 4, 5, 0};
  for (int t = 0; t < 8; ++t) EXPECT_EQ(VertexElement_DeclType(t), types[t]) << t;
  const DeclUsage usages[] = {DeclUsage::Position, DeclUsage::Colour,      DeclUsage::Normal,
                              DeclUsage::TexCoord, DeclUsage::BlendWeight, DeclUsage::BlendWeight,
                              DeclUsage::Tangent,  DeclUsage::Tangent,     DeclUsage::Binormal,
                              DeclUsage::TessFactor, DeclUsage::PositionT, DeclUsage::Fog,
                              DeclUsage::Depth,    DeclUsage::Sample};
  for (int u = 1; u <= 14; ++u) EXPECT_EQ(VertexElement_DeclUsage(u), usages[u - 1]) << u;

  // One element of every usage, two texture coordinates, and usages 5 and 6, which share a
  // device usage but count their indices apart.
  std::vector<std::pair<int, int>> elements;
  for (int u = 1; u <= 14; ++u) elements.push_back({1 + (u - 1) % 6, u});
  elements.push_back({kVertexFloat2, kUsageTexCoord});
  testing::internal::CaptureStdout();
  Console_Settings().silenceStdout = false;
  const int32_t id = Format(elements);
  Console_Settings().silenceStdout = true;
  const std::string console = testing::internal::GetCapturedStdout();
  VertexFormat* f = VertexFormat_Find(id);
  ASSERT_NE(f, nullptr);
  const std::vector<int32_t> indices = VertexFormat_UsageIndices(*f);
  std::vector<int32_t> expectedIndices(14, 0);
  expectedIndices.push_back(1);
  EXPECT_EQ(indices, expectedIndices);

  auto* declaration = dynamic_cast<FakeDeclaration*>(f->Declaration());
  ASSERT_NE(declaration, nullptr);
  // Locations by element: position 0, colour 1, normal 2, texcoord 3 (and 4), blend weight 11
  // (usage 6 finds it taken), tangent 12 (usage 8 likewise), binormal 13, fog 14, depth 15;
  // tessellation factor, transformed position and sample have none.
  const std::vector<std::pair<int, int>> located = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 11}, {6, 12},
                                                    {8, 13}, {11, 14}, {12, 15}, {14, 4}};
  ASSERT_EQ(declaration->elements.size(), located.size());
  for (size_t i = 0; i < located.size(); ++i) {
    const VertexElement& e = f->elements[size_t(located[i].first)];
    EXPECT_EQ(declaration->elements[i].offset, e.offset) << i;
    EXPECT_EQ(int(declaration->elements[i].type), e.type) << i;
    EXPECT_EQ(declaration->elements[i].location, located[i].second) << i;
  }
  // One console line for each element left out.
  for (int element : {5, 7, 9, 10, 13}) {
    const std::string line = "element " + std::to_string(element) + " (usage " + std::to_string(element + 1);
    EXPECT_NE(console.find(line), std::string::npos) << line << "\n" << console;
  }
  EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 5) << console;
}

TEST_F(VertexFormatTest, RefusedDeclarationsLeaveTheFormatStoredAndDrawNothing) {
  device_->failDeclarations = true;
  const int32_t id = PositionColourUV();
  ASSERT_NE(VertexFormat_Find(id), nullptr);
  EXPECT_EQ(VertexFormat_Find(id)->Declaration(), nullptr);
  auto* v = static_cast<uint8_t*>(GR_Batch_Reserve(PrimitiveType::TriangleList, nullptr, id, 3));
  std::memset(v, 0, 60);
  GR_Batch_Flush();
  EXPECT_TRUE(Calls(DeviceCall::Draw).empty());
}

TEST_F(VertexFormatTest, CopyVerticesReversesEachComponentWithinTheBounds) {
  // float2 (two components), colour (one word), ubyte4 (one word): 16 bytes a vertex.
  VertexFormat f;
  f.AddElement(kVertexFloat2, kUsagePosition, 1);
  f.AddElement(kVertexColour, kUsageColour, 2);
  f.AddElement(kVertexUByte4, 5, 4);
  ASSERT_EQ(f.stride, 16);
  std::vector<uint8_t> bytes(40);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
  auto reversed = [](std::vector<uint8_t> b, size_t from, size_t words, size_t size) {
    for (size_t w = 0; w < words; ++w)
      for (int k = 0; k < 2; ++k) std::swap(b[(from + 4 * w + size_t(k)) % size], b[(from + 4 * w + 3 - size_t(k)) % size]);
    return b;
  };
  // Unbounded: both vertices from byte 4.
  std::vector<uint8_t> data = bytes;
  f.CopyVertices(data.data(), 2, 4, -1, false);
  EXPECT_EQ(data, reversed(bytes, 4, 8, 1000));
  // Bounded without wrap: only the whole vertices before the size (one from byte 20 in 40).
  data = bytes;
  f.CopyVertices(data.data(), 5, 20, 40, false);
  EXPECT_EQ(data, reversed(bytes, 20, 4, 1000));
  // Wrapped: two vertices from byte 44 (= 4) run on past 40 to the beginning.
  data = bytes;
  f.CopyVertices(data.data(), 9, 44 + 16, 40, true);  // start 60 is 20; n is cut to 40 / 16 = 2
  EXPECT_EQ(data, reversed(bytes, 20, 8, 40));
}

}  // namespace vertex_format_test
