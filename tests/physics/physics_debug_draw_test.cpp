// Physics debug drawing through a recording render service: the flags the library sees, the
// colour rule, the world's shapes, centres and liquid particles, and one body's shapes and
// joints in the current draw colour.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/seams/render_services.h"
#include "engine/physics/debug_draw.h"
#include "engine/world/instance.h"
#include "tests/physics/physics_test_support.h"

namespace physics_debug_draw_test {
using namespace physics_test;

// Every primitive call in order, as text with coordinates to a tenth of a pixel.
struct RecordingRender : RenderServices {
  std::vector<std::string> calls;
  uint32_t colour = 0x123456;
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[256];
    va_list list;
    va_start(list, format);
    std::vsnprintf(text, sizeof text, format, list);
    va_end(list);
    calls.push_back(text);
  }
  void GR_Draw_SetColour(uint32_t c) override {
    colour = c;
    Add("colour %06X", c);
  }
  uint32_t GR_Draw_GetColour() override { return colour; }
  void GR_Draw_Line(float x1, float y1, float x2, float y2) override { Add("line %.1f %.1f %.1f %.1f", x1, y1, x2, y2); }
  void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) override {
    Add("triangle %.1f %.1f %.1f %.1f %.1f %.1f %d", x1, y1, x2, y2, x3, y3, int(outline));
  }
  void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) override {
    Add("ellipse %.1f %.1f %.1f %.1f %d", x1, y1, x2, y2, int(outline));
  }
  void GR_Draw_Point(float x, float y) override { Add("point %.1f %.1f", x, y); }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
};

class PhysicsDebugDrawTest : public PhysicsGameTest {
 public:
  void TearDown() override {
    RenderServiceSlot().Set(nullptr);
    PhysicsGameTest::TearDown();
  }
  // A dynamic 20 x 10 box at (100, 100), no gravity.
  void StartBox() {
    const int32_t box = AddObject("oBox");
    On(box, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 10, 5, 1); });
    room_.gravityY = 0;
    box_ = Place(box, 100, 100);
    ASSERT_TRUE(Start());
    RenderServiceSlot().Set(&render_);
  }
  CInstance* Box() const { return Instance_Lookup(box_); }
  RecordingRender render_;
  int32_t box_ = 0;
};

TEST(PhysicsDebugFlags, FlagsMapToTheLibrarysBitsAndColoursTruncateTimes256) {
  struct FlagRow {
    int32_t flags;
    uint32_t bits;
  };
  const FlagRow flags[] = {{1, b2Draw::e_shapeBit},        {2, b2Draw::e_jointBit}, {4, b2Draw::e_centerOfMassBit},
                           {8, b2Draw::e_aabbBit},         {16, 0},                 {32, 0},
                           {64, b2Draw::e_pairBit},        {127, 0x1F},             {0, 0}};
  for (const FlagRow& row : flags) EXPECT_EQ(PhysicsDebug_LibraryFlags(row.flags), row.bits) << row.flags;
  struct ColourRow {
    b2Color colour;
    uint32_t engine;  // blue-green-red
  };
  const ColourRow colours[] = {
      {b2Color(1, 0, 0), 0x000000},          // 256 keeps no bit: drawn black
      {b2Color(0.9f, 0.7f, 0.7f), 0xB3B3E6},  // red 230, green 179, blue 179
      {b2Color(0.5f, 0.25f, 0), 0x004080},
      {b2Color(0.999f, 1, 1), 0x0000FF},
      {b2Color(NAN, 0, 0), 0},
  };
  for (const ColourRow& row : colours) EXPECT_EQ(PhysicsDebug_Colour(row.colour), row.engine);
}

TEST_F(PhysicsDebugDrawTest, TheWorldDrawsItsShapesCentresAndParticlesAndOnlyForLibraryBits) {
  StartBox();
  Call("physics_world_draw_debug", Box(), {16});
  Call("physics_world_draw_debug", Box(), {32});
  EXPECT_TRUE(render_.calls.empty());

  Call("physics_world_draw_debug", Box(), {1});
  // The box's solid polygon: two filled triangles from vertex 0, in pixels.
  ASSERT_EQ(render_.Count("triangle"), 2);
  EXPECT_NE(std::find(render_.calls.begin(), render_.calls.end(), "triangle 90.0 95.0 110.0 95.0 110.0 105.0 0"),
            render_.calls.end());
  EXPECT_NE(std::find(render_.calls.begin(), render_.calls.end(), "triangle 90.0 95.0 110.0 105.0 90.0 105.0 0"),
            render_.calls.end());

  // Centres of mass: a red then a blue axis of 0.4 m (4 pixels at this scale).
  render_.calls.clear();
  Call("physics_world_draw_debug", Box(), {4});
  ASSERT_EQ(render_.calls.size(), 4u);
  EXPECT_EQ(render_.calls[0], "colour 0000FF");
  EXPECT_EQ(render_.calls[1], "line 100.0 100.0 104.0 100.0");
  EXPECT_EQ(render_.calls[2], "colour FF0000");
  EXPECT_EQ(render_.calls[3], "line 100.0 100.0 100.0 104.0");

  // Liquid particles with the shapes, each an outlined circle in its own colour; the draw
  // colour stays the last one set.
  render_.calls.clear();
  Call("physics_particle_create", Box(), {0, 300, 300, 0, 0, 0x00FF00, 0.5, 0});
  Call("physics_particle_create", Box(), {0, 400, 300, 0, 0, 0x112233, 1, 0});
  Call("physics_world_draw_debug", Box(), {1});
  ASSERT_GE(render_.calls.size(), 4u);
  const size_t n = render_.calls.size();
  EXPECT_EQ(render_.calls[n - 4], "colour 00FF00");
  EXPECT_EQ(render_.calls[n - 3], "ellipse 290.0 290.0 310.0 310.0 1");  // radius 1 m = 10 pixels
  EXPECT_EQ(render_.calls[n - 2], "colour 112233");
  EXPECT_EQ(render_.calls[n - 1], "ellipse 390.0 290.0 410.0 310.0 1");
  EXPECT_EQ(render_.colour, 0x112233u);
}

TEST_F(PhysicsDebugDrawTest, ABodyDrawsItsShapesAndJointsInTheDrawColour) {
  StartBox();
  CInstance* box = Box();
  // A circle (its own offset ignored) and an edge (not drawn) beside the box.
  const double circle = Call("physics_fixture_create", box, {});
  Call("physics_fixture_set_circle_shape", box, {circle, 3});
  Call("physics_fixture_bind", box, {circle, -1});
  const double edge = Call("physics_fixture_create", box, {});
  Call("physics_fixture_set_edge_shape", box, {edge, 0, 0, 50, 0});
  Call("physics_fixture_bind", box, {edge, -1});
  render_.calls.clear();
  Call("physics_draw_debug", box, {});
  EXPECT_EQ(render_.Count("colour"), 0);  // the current draw colour, never changed
  // Fixtures newest first, as the library lists them: the circle, then the box's four sides.
  ASSERT_EQ(render_.calls.size(), 5u);
  EXPECT_EQ(render_.calls[0], "ellipse 97.0 97.0 103.0 103.0 1");
  EXPECT_EQ(render_.Count("line"), 4);
  EXPECT_NE(std::find(render_.calls.begin(), render_.calls.end(), "line 110.0 105.0 90.0 105.0"), render_.calls.end());

  // A revolute joint to a second body crosses its anchor; a distance joint joins both anchors.
  CInstance* other = Instance_Lookup(int32_t(Call("instance_create", box, {200, 100, double(box->object_index)})));
  ASSERT_NE(other, nullptr);
  Call("physics_joint_revolute_create", box, {-1, double(other->id), 150, 100, 0, 0, 0, 0, 0, 0, 0});
  Call("physics_joint_distance_create", box, {-1, double(other->id), 100, 100, 200, 100, 0});
  render_.calls.clear();
  Call("physics_draw_debug", box, {});
  const std::vector<std::string> joints(render_.calls.end() - 3, render_.calls.end());
  EXPECT_EQ(joints[0], "line 100.0 100.0 200.0 100.0");  // newest joint first
  EXPECT_EQ(joints[1], "line 148.0 98.0 152.0 102.0");
  EXPECT_EQ(joints[2], "line 148.0 102.0 152.0 98.0");
}

}  // namespace physics_debug_draw_test
