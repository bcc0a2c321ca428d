// The drawing actions on the real device headless, read back pixel by pixel: the colour and the
// shapes (filled and outlined, relative to self), the two gradients and the gradient ellipse, the
// health bar's colour choices and amount, sprites (self's frame, the life images) and backgrounds
// (placed and tiled over the room) from a data file's texture page, and the texts against the same
// text drawn directly.
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/render_services.h"
#include "engine/render/builtin_images.h"
#include "engine/render/text.h"
#include "engine/resources/font.h"
#include "engine/world/action_builtins.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/instance.h"
#include "engine/world/room.h"
#include "tests/render/render_test_support.h"
#include "tests/resources/image_encoders.h"
#include "tests/resources/page_texels.h"
#include "tests/resources/resource_data_fixture.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
// Colours as the actions take them (blue-green-red) and as the target holds them.
constexpr uint32_t kRedBgr = 0x0000FF, kBlueBgr = 0xFF0000;
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kYellow = 0xFFFFFF00u, kWhite = 0xFFFFFFFFu;

int Channel(uint32_t pixel, int shift) { return int(pixel >> shift & 0xFF); }

class ActionDrawingPixelTest : public ResourceDataTestOn<HeadlessDeviceTest> {
 protected:
  void SetUp() override {
    ResourceDataTestOn<HeadlessDeviceTest>::SetUp();
    Render_RegisterServices();
    RuntimeError_Reset();
    ShowErrorDialogs = false;
    GR_Texture_SetInterpolation(false);
    GR_Texture_SetEmbeddedTable(BuiltinImages_Table(), BuiltinImages_Size());
    Font_Init();
    GR_Primitives_Reset();
    Transforms().transformChanged = true;
    // Sprite 0: 4 x 4 with origin (1, 1), frames from (0, 0) and (4, 0) of the page.
    // Background 0: a 6 x 5 piece of the page from (8, 8).
    ASSERT_TRUE(Load(Game([](datapack::GameDataWriter& out) {
      datapack::ChunkWriter& sprt = out.AddChunk("SPRT");
      datapack::ChunkWriter& bgnd = out.AddChunk("BGND");
      const std::vector<datapack::Label> entries =
          datapack::WriteTexturePages(out, {Entry(0, 0, 4, 4), Entry(4, 0, 4, 4), Entry(8, 8, 6, 5)});
      datapack::WriteTextures(out, {{0, PagePng()}});
      datapack::Sprite s;
      s.name = "spr_page";
      s.width = s.height = 4;
      s.xOrigin = s.yOrigin = 1;
      s.frames = {entries[0], entries[1]};
      datapack::WriteSprites(sprt, {s});
      datapack::Background b;
      b.name = "bg_page";
      b.page = entries[2];
      datapack::WriteBackgrounds(bgnd, {b});
    })));
    Function_Free();
    RegisterActionFunctions();
    room_.width = kTestWidth;
    room_.height = kTestHeight;
    Room_SetCurrent(&room_);
    ArgumentRelative = false;
    GR_Draw_SetColour(0xFFFFFF);
  }
  void TearDown() override {
    GR_Batch_Flush();
    ArgumentRelative = false;
    Room_SetCurrent(nullptr);
    Function_Free();
    GR_Text_Reset();
    GR_Draw_SetColour(0);
    Font_Init();
    for (int id : GameData().textureIds) GR_Texture_Free(id);
    RenderServiceSlot().Set(nullptr);
    RuntimeError_Reset();
    ShowErrorDialogs = true;
    ResourceDataTestOn<HeadlessDeviceTest>::TearDown();
  }

  // An argument: a number or a text.
  struct Arg {
    template <class N, std::enable_if_t<std::is_arithmetic_v<N>, int> = 0>
    Arg(N n) : value(Value::MakeReal(double(n))) {}
    Arg(const char* s) : value(Value::MakeUndefined()) { Value_MakeString(&value, s); }
    Value value;
  };
  void Act(const char* name, std::vector<Arg> args) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    std::vector<Value*> pointers;
    for (Arg& a : args) pointers.push_back(&a.value);
    Value result = Value::MakeUndefined();
    Function_CallByIndex(self_, self_, result, int(args.size()), id, pointers.data());
    result.SetUndefined();
    for (Arg& a : args) Value_Free(&a.value);
  }
  static void Clear() { GR_Clear(kBlack, 1.0f, 0, 7); }

  CRoom room_;
  CInstance* self_ = nullptr;
};

// A filled and an outlined rectangle, a line, an ellipse and an arrow in the action's colour; the
// relative flag moves every corner by self's position.
TEST_F(ActionDrawingPixelTest, ShapesInTheActionColourAndRelativeToSelf) {
  Act("action_color", {double(kRedBgr)});
  Act("action_draw_rectangle", {4, 6, 19, 15, 0});
  Act("action_draw_rectangle", {30, 6, 50, 20, 1});
  Act("action_draw_line", {2, 40, 60, 40});
  std::vector<uint32_t> p = ReadTarget();
  for (int y = 5; y <= 16; ++y)
    for (int x = 3; x <= 20; ++x) {
      const bool inside = x >= 4 && x <= 19 && y >= 6 && y <= 15;
      ASSERT_EQ(At(p, x, y), inside ? kRed : kBlack) << x << "," << y;
    }
  EXPECT_EQ(At(p, 30, 12), kRed);  // the outline's left edge
  EXPECT_EQ(At(p, 50, 12), kRed);
  EXPECT_EQ(At(p, 40, 6), kRed);
  EXPECT_EQ(At(p, 40, 12), kBlack);  // its inside stays clear
  EXPECT_EQ(At(p, 30, 40), kRed);
  EXPECT_EQ(At(p, 30, 38), kBlack);

  // Filled and outlined ellipses: the centre is coloured only when filled; the corners never.
  Clear();
  Act("action_color", {double(kBlueBgr)});
  Act("action_draw_ellipse", {2, 2, 30, 22, 0});
  Act("action_draw_ellipse", {34, 2, 62, 22, 1});
  p = ReadTarget();
  EXPECT_EQ(At(p, 16, 12), kBlue);
  EXPECT_EQ(At(p, 3, 3), kBlack);
  EXPECT_EQ(At(p, 48, 12), kBlack);
  EXPECT_EQ(At(p, 35, 3), kBlack);
  // Down the outline's middle column: its top and its bottom only.
  std::vector<int> lit;
  for (int y = 0; y < kTestHeight; ++y)
    if (At(p, 48, y) == kBlue) lit.push_back(y);
  ASSERT_EQ(lit.size(), 2u);
  EXPECT_NEAR(lit[0], 2, 1);
  EXPECT_NEAR(lit[1], 22, 1);

  // An arrow: its shaft and a head wider than the shaft at the tip.
  Clear();
  Act("action_draw_arrow", {4, 24, 60, 24, 12});
  p = ReadTarget();
  EXPECT_EQ(At(p, 20, 24), kBlue);
  EXPECT_EQ(At(p, 20, 20), kBlack);
  EXPECT_EQ(At(p, 50, 21), kBlue);
  EXPECT_EQ(At(p, 50, 26), kBlue);
  EXPECT_EQ(At(p, 56, 21), kBlack);  // narrower towards the tip

  // Relative: self at (10, 20) moves both corners.
  CInstance self(10, 20, 1, -1, false);
  self_ = &self;
  Clear();
  Act("action_set_relative", {1});
  Act("action_draw_rectangle", {4, 6, 19, 15, 0});
  p = ReadTarget();
  EXPECT_EQ(At(p, 14, 26), kBlue);
  EXPECT_EQ(At(p, 29, 35), kBlue);
  EXPECT_EQ(At(p, 13, 26), kBlack);
  EXPECT_EQ(At(p, 30, 35), kBlack);
  EXPECT_EQ(At(p, 4, 6), kBlack);
  self_ = nullptr;
}

// The horizontal gradient runs colour 1 to colour 2 left to right, the vertical one top to bottom,
// and the gradient ellipse from colour 1 at its centre to colour 2 at its edge.
TEST_F(ActionDrawingPixelTest, GradientsRunFromTheFirstColourToTheSecond) {
  Act("action_draw_gradient_hor", {0, 0, 63, 47, double(kRedBgr), double(kBlueBgr)});
  std::vector<uint32_t> p = ReadTarget();
  EXPECT_GT(Channel(At(p, 1, 10), 16), 240);  // red at the left
  EXPECT_LT(Channel(At(p, 1, 10), 0), 16);
  EXPECT_GT(Channel(At(p, 62, 10), 0), 240);  // blue at the right
  EXPECT_LT(Channel(At(p, 62, 10), 16), 16);
  EXPECT_EQ(At(p, 20, 2), At(p, 20, 45));  // the same down a column
  EXPECT_GT(Channel(At(p, 20, 2), 16), Channel(At(p, 40, 2), 16));

  Clear();
  Act("action_draw_gradient_vert", {0, 0, 63, 47, double(kRedBgr), double(kBlueBgr)});
  p = ReadTarget();
  EXPECT_GT(Channel(At(p, 10, 1), 16), 240);  // red at the top
  EXPECT_GT(Channel(At(p, 10, 46), 0), 240);  // blue at the bottom
  EXPECT_EQ(At(p, 2, 20), At(p, 61, 20));     // the same along a row
  EXPECT_GT(Channel(At(p, 2, 12), 16), Channel(At(p, 2, 36), 16));

  Clear();
  Act("action_draw_ellipse_gradient", {2, 2, 62, 46, double(kRedBgr), double(kBlueBgr)});
  p = ReadTarget();
  EXPECT_GT(Channel(At(p, 32, 24), 16), 200);  // the centre is colour 1
  EXPECT_LT(Channel(At(p, 32, 24), 0), 56);
  EXPECT_GT(Channel(At(p, 4, 24), 0), Channel(At(p, 4, 24), 16));  // near the edge colour 2 leads
  EXPECT_EQ(At(p, 3, 3), kBlack);
}

// The health bar: the back colour from the list (4 is white), bar colour 0's middle (yellow) at
// half health over the left half, and a full bar of the list's colour for 2 to 17.
TEST_F(ActionDrawingPixelTest, TheHealthBarTakesItsColoursFromTheListAndItsLengthFromHealth) {
  Act("action_set_health", {50});
  Act("action_draw_health", {4, 10, 44, 20, 4, 0});
  std::vector<uint32_t> p = ReadTarget();
  EXPECT_EQ(At(p, 5, 15), kYellow);
  EXPECT_EQ(At(p, 24, 15), kYellow);
  EXPECT_EQ(At(p, 25, 15), kBlack);  // the bar's border at half the width
  EXPECT_EQ(At(p, 26, 15), kWhite);
  EXPECT_EQ(At(p, 44, 15), kWhite);
  EXPECT_EQ(At(p, 45, 15), kBlack);

  // Bar colour 12 is list entry 10 (red) at every amount; back colour 0 is black.
  Clear();
  Act("action_set_health", {100});
  Act("action_draw_health", {4, 10, 44, 20, 0, 12});
  p = ReadTarget();
  EXPECT_EQ(At(p, 10, 15), kRed);
  EXPECT_EQ(At(p, 40, 15), kRed);
}

// Sprites from the page: a frame at its origin, self's frame for a negative subimage, and one copy
// of image 0 per life side by side.
TEST_F(ActionDrawingPixelTest, SpritesDrawTheirFramesAndTheLivesSideBySide) {
  Act("action_draw_sprite", {0, 10, 10, 1});
  // Self's frame 0, where -1 taken as a frame would wrap to the last one.
  CInstance self(0, 0, 1, -1, false);
  self.image_index = 0;
  self_ = &self;
  Act("action_draw_sprite", {0, 30, 10, -1});
  self_ = nullptr;
  std::vector<uint32_t> p = ReadTarget();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      ASSERT_EQ(At(p, 9 + x, 9 + y), Texel(4 + x, y)) << x << "," << y;
      ASSERT_EQ(At(p, 29 + x, 9 + y), Texel(x, y)) << x << "," << y;
    }
  EXPECT_EQ(At(p, 8, 9), kBlack);

  Clear();
  Act("action_set_life", {3});
  Act("action_draw_life_images", {20, 30, 0});
  p = ReadTarget();
  for (int x = 0; x < 12; ++x) ASSERT_EQ(At(p, 19 + x, 29), Texel(x % 4, 0)) << x;
  EXPECT_EQ(At(p, 31, 29), kBlack);  // three copies, no fourth
  EXPECT_EQ(At(p, 18, 29), kBlack);
}

// A background placed once, and tiled from its position over the whole room.
TEST_F(ActionDrawingPixelTest, BackgroundsArePlacedOrTiledOverTheRoom) {
  Act("action_draw_background", {0, 5, 7, 0});
  std::vector<uint32_t> p = ReadTarget();
  for (int y = 6; y <= 12; ++y)
    for (int x = 4; x <= 11; ++x) {
      const bool inside = x >= 5 && x < 11 && y >= 7 && y < 12;
      ASSERT_EQ(At(p, x, y), inside ? Texel(8 + x - 5, 8 + y - 7) : kBlack) << x << "," << y;
    }

  Clear();
  Act("action_draw_background", {0, 5, 7, 1});
  p = ReadTarget();
  for (int y = 0; y < kTestHeight; y += 7)
    for (int x = 0; x < kTestWidth; x += 5)
      ASSERT_EQ(At(p, x, y), Texel(8 + ((x - 5) % 6 + 6) % 6, 8 + ((y - 7) % 5 + 5) % 5)) << x << "," << y;
}

// The texts match the same text drawn directly: "#" becomes a line break, the variable is its
// value's text, the score follows its caption, and the transformed text keeps its scales.
TEST_F(ActionDrawingPixelTest, TextsMatchTheSameTextDrawnDirectly) {
  struct Case {
    const char* action;
    std::vector<double> numbers;
    const char* text;      // the action's text argument (first, or third for the score)
    const char* expected;  // what GR_Text_Draw is given for the same pixels
  };
  const Case cases[] = {
      {"action_draw_text", {8, 4}, "Ab#c", "Ab\nc"},
      {"action_draw_score", {8, 4}, "S:", "S:42"},
      {"action_draw_text_transformed", {8, 4, 2, 1, 0}, "Hi", "Hi"},
  };
  Act("action_set_score", {42});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Clear();
    std::vector<Arg> args;
    if (std::string(c.action) != "action_draw_score") args.emplace_back(c.text);
    for (double n : c.numbers) args.emplace_back(n);
    if (std::string(c.action) == "action_draw_score") args.emplace_back(c.text);
    Act(c.action, std::move(args));
    const std::vector<uint32_t> drawn = ReadTarget();
    Clear();
    if (c.numbers.size() > 2) GR_Text_DrawTransformed(8, 4, c.expected, -1, -1, 2, 1, 0);
    else GR_Text_Draw(8, 4, c.expected, -1, -1);
    const std::vector<uint32_t> direct = ReadTarget();
    int lit = 0;
    for (uint32_t pixel : direct) lit += pixel != kBlack;
    EXPECT_GT(lit, 10);
    EXPECT_EQ(drawn, direct);
  }
  // A real variable: its value's text.
  Clear();
  Act("action_draw_variable", {12.5, 8, 4});
  const std::vector<uint32_t> drawn = ReadTarget();
  Clear();
  GR_Text_Draw(8, 4, "12.50", -1, -1);
  EXPECT_EQ(drawn, ReadTarget());
}

}  // namespace
