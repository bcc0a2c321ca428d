// Liquid particles drawn with a sprite on the real device, headless: the plain draw in each
// particle's own colour, the ext draw scaled, turned and in its given colour, the selection by
// flags and category, and a zero target size drawn as 1 without writing the data's entry.
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/seams/render_services.h"
#include "engine/physics/physics_builtins.h"
#include "engine/physics/physics_world.h"
#include "engine/world/room.h"
#include "tests/builtin_call.h"
#include "tests/render/render_test_support.h"
#include "tests/resources/image_encoders.h"
#include "tests/resources/resource_data_fixture.h"

namespace physics_liquid_draw_test {

uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kTestWidth + size_t(x)]; }
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;

std::vector<uint8_t> WhitePage() {
  test_images::PngForm form;
  form.width = form.height = 16;
  for (int i = 0; i < 16 * 16; ++i) form.rows.insert(form.rows.end(), {255, 255, 255, 255});
  return test_images::EncodePng(form);
}

class LiquidDrawTest : public ResourceDataTestOn<HeadlessDeviceTest> {
 protected:
  void SetUp() override {
    ResourceDataTestOn<HeadlessDeviceTest>::SetUp();
    Render_RegisterServices();
    GR_Texture_SetInterpolation(false);
    Transforms().transformChanged = true;
    // Sprite 0: a 4 x 4 frame with origin (2, 2); sprite 1: an entry of target size 0 x 0.
    ASSERT_TRUE(Load(Game([](datapack::GameDataWriter& out) {
      datapack::ChunkWriter& sprt = out.AddChunk("SPRT");
      datapack::TexturePage square, empty;
      square.fields = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4};
      empty.fields = {0, 0, 1, 1, 0, 0, 0, 0, 1, 1};
      square.page = empty.page = 0;
      const std::vector<datapack::Label> entries = datapack::WriteTexturePages(out, {square, empty});
      datapack::WriteTextures(out, {{0, WhitePage()}});
      datapack::Sprite s;
      s.name = "spr_drop";
      s.width = s.height = 4;
      s.xOrigin = s.yOrigin = 2;
      s.frames = {entries[0]};
      datapack::Sprite dot;
      dot.name = "spr_dot";
      dot.width = dot.height = 1;
      dot.frames = {entries[1]};
      datapack::WriteSprites(sprt, {s, dot});
    })));
    Function_Free();
    RegisterPhysicsFunctions();
    room_.speed = 30;
    room_.physicsWorldObject = new CPhysicsWorld(0.1f, 30);
    Room_SetCurrent(&room_);
  }
  void TearDown() override {
    GR_Batch_Flush();
    Room_SetCurrent(nullptr);
    delete static_cast<CPhysicsWorld*>(room_.physicsWorldObject);
    room_.physicsWorldObject = nullptr;
    Function_Free();
    for (int id : GameData().textureIds) GR_Texture_Free(id);
    RenderServiceSlot().Set(nullptr);
    ResourceDataTestOn<HeadlessDeviceTest>::TearDown();
  }
  static void Particle(double flags, double x, double y, double colour, double category) {
    CallBuiltinByName("physics_particle_create", {flags, x, y, 0, 0, colour, 1, category});
  }
  CRoom room_;
};

TEST_F(LiquidDrawTest, ThePlainDrawUsesEachParticlesColourAndItsSelection) {
  Particle(0, 10, 10, 0x0000FF, 0);   // red, flags 0: always selected
  Particle(4, 30, 10, 0x00FF00, 5);   // green, wall
  Particle(32, 50, 10, 0x00FF00, 5);  // viscous: outside the typemask below
  CallBuiltinByName("physics_particle_draw", {4, 0, 0, 0});
  const std::vector<uint32_t> p = ReadTarget();
  for (int y = 7; y <= 13; ++y)
    for (int x = 7; x <= 13; ++x) {
      const bool inside = x >= 8 && x < 12 && y >= 8 && y < 12;
      ASSERT_EQ(At(p, x, y), inside ? kRed : kBlack) << x << "," << y;
    }
  EXPECT_EQ(At(p, 29, 9), kGreen);
  EXPECT_EQ(At(p, 49, 9), kBlack);
  // A category picks only its own.
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  CallBuiltinByName("physics_particle_draw", {0xFFFF, 5, 0, 0});
  const std::vector<uint32_t> q = ReadTarget();
  EXPECT_EQ(At(q, 9, 9), kBlack);
  EXPECT_EQ(At(q, 29, 9), kGreen);
  EXPECT_EQ(At(q, 49, 9), kGreen);
}

TEST_F(LiquidDrawTest, TheExtDrawScalesTurnsAndTakesItsOwnColour) {
  Particle(0, 30, 24, 0x0000FF, 0);
  // 3 x 1 scale turned 90 degrees: 4 wide and 12 high round the particle, green.
  CallBuiltinByName("physics_particle_draw_ext", {0, 0, 0, 0, 3, 1, 90, 0x00FF00, 1});
  const std::vector<uint32_t> p = ReadTarget();
  EXPECT_EQ(At(p, 29, 19), kGreen);
  EXPECT_EQ(At(p, 30, 28), kGreen);
  EXPECT_EQ(At(p, 35, 24), kBlack);  // where the unturned quad would reach
  EXPECT_EQ(At(p, 27, 24), kBlack);
  EXPECT_EQ(At(p, 30, 16), kBlack);
}

TEST_F(LiquidDrawTest, AZeroTargetSizeDrawsOnePixelAndLeavesTheEntry) {
  Particle(0, 20, 20, 0x0000FF, 0);
  CallBuiltinByName("physics_particle_draw", {0, 0, 1, 0});
  const std::vector<uint32_t> p = ReadTarget();
  EXPECT_EQ(At(p, 20, 20), kRed);
  EXPECT_EQ(At(p, 21, 20), kBlack);
  EXPECT_EQ(Sprite_Get(1)->pageEntries[0]->targetWidth, 0);
  // No sprite, no page, nothing selected: nothing drawn and no message.
  CallBuiltinByName("physics_particle_draw", {0, 0, 7, 0});
  CallBuiltinByName("physics_particle_draw", {0, 99, 0, 0});
}

}  // namespace physics_liquid_draw_test
