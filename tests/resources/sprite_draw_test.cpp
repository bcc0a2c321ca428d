// Sprites and backgrounds of a data file drawn by the real device headless: their pixels come
// from the data's texture page, frames wrap, off-screen sprites are culled and a frame without a
// page entry reports the draw error.
#include <array>

#include "engine/core/seams/render_services.h"
#include "engine/render/render_state_cache.h"
#include "engine/resources/bitmap.h"
#include "engine/resources/bitmap32.h"
#include "tests/render/render_test_support.h"
#include "tests/resources/image_encoders.h"
#include "tests/resources/page_texels.h"
#include "tests/resources/resource_data_fixture.h"

namespace {

class SpriteDrawTest : public ResourceDataTestOn<HeadlessDeviceTest> {
 protected:
  void SetUp() override {
    ResourceDataTestOn<HeadlessDeviceTest>::SetUp();
    Render_RegisterServices();
    GR_Texture_SetInterpolation(false);
    // The room is the 64 x 48 target: the frame's view set-up marks the visible room stale.
    Transforms().transformChanged = true;
    // Sprite 0: 4 x 4 with origin (1, 1), frames on entries 0 and 1 and a third without one.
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
      s.frames = {entries[0], entries[1], datapack::Label{}};
      datapack::WriteSprites(sprt, {s});
      datapack::Background b;
      b.name = "bg_page";
      b.page = entries[2];
      datapack::WriteBackgrounds(bgnd, {b});
    })));
    sprite_ = Sprite_Get(0);
    ASSERT_NE(sprite_, nullptr);
  }
  void TearDown() override {
    GR_Batch_Flush();
    for (int id : GameData().textureIds) GR_Texture_Free(id);
    RenderServiceSlot().Set(nullptr);
    ResourceDataTestOn<HeadlessDeviceTest>::TearDown();
  }
  // The target holds the page's texels from (u0, v0) over [x0, x0 + w) x [y0, y0 + h), and
  // black around it.
  static void ExpectTexels(int x0, int y0, int w, int h, int u0, int v0) {
    const std::vector<uint32_t> p = ReadTarget();
    for (int y = y0 - 1; y <= y0 + h; ++y)
      for (int x = x0 - 1; x <= x0 + w; ++x) {
        const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
        ASSERT_EQ(At(p, x, y), inside ? Texel(u0 + x - x0, v0 + y - y0) : 0xFF000000u) << x << "," << y;
      }
  }
  int64_t DrawCalls() {
    GR_Batch_Flush();
    return Batch().drawCalls;
  }

  const CSprite* sprite_ = nullptr;
};

TEST_F(SpriteDrawTest, FramesComeFromTheirPageEntriesAtTheOrigin) {
  ResourceService().Sprite_DrawSimple(0, 0, 10, 10);
  ExpectTexels(9, 9, 4, 4, 0, 0);
}

TEST_F(SpriteDrawTest, FrameIndicesWrap) {
  struct Case {
    int32_t frame;
    int u0;
  };
  for (const Case c : {Case{1, 4}, Case{-2, 4}, Case{3, 0}, Case{4, 4}}) {
    GR_Clear(0xFF000000u, 1.0f, 0, 7);
    ResourceService().Sprite_Draw(0, c.frame, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    ExpectTexels(19, 19, 4, 4, c.u0, 0);
    GR_Clear(0xFF000000u, 1.0f, 0, 7);
    ResourceService().Sprite_DrawStretched(0, c.frame, 20, 20, 4, 4, 0xFFFFFF, 1);
    ExpectTexels(20, 20, 4, 4, c.u0, 0);
  }
}

TEST_F(SpriteDrawTest, AFrameWithoutAPageEntryReportsTheDrawError) {
  testing::internal::CaptureStdout();
  ResourceService().Sprite_DrawSimple(0, -1, 10, 10);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error attempting to draw sprite spr_page\n");
  // A stretch to no width draws nothing and says nothing.
  testing::internal::CaptureStdout();
  const int64_t before = DrawCalls();
  ResourceService().Sprite_DrawStretched(0, 0, 10, 10, 0, 4, 0xFFFFFF, 1);
  ResourceService().Background_DrawStretched(0, 10, 10, 0, 4, 0xFFFFFF, 1);
  ResourceService().Sprite_DrawSimple(7, 0, 10, 10);  // no such sprite
  EXPECT_EQ(DrawCalls(), before);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(SpriteDrawTest, SpritesBeyondTheirRadiusOfTheVisibleRoomAreCulled) {
  // The farthest corner from the origin (1, 1) is (4, 4): radius ceil(sqrt(18)) = 5.
  ASSERT_EQ(sprite_->radius, 5);
  GR_ComputeVisibleRoomRect();
  const float left = float(Transforms().visibleRoom[0]);
  const float y = 20;
  int64_t calls = DrawCalls();
  ResourceService().Sprite_Draw(0, 0, left - 6, y, 1, 1, 0, 0xFFFFFF, 1);
  ResourceService().Sprite_DrawSimple(0, 0, left - 6, y);
  EXPECT_EQ(DrawCalls(), calls);
  ResourceService().Sprite_Draw(0, 0, left - 5, y, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(DrawCalls(), ++calls);
  // Twice the scale, twice the reach.
  ResourceService().Sprite_Draw(0, 0, left - 6, y, 2, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(DrawCalls(), ++calls);
  // With the 3-D mode on nothing is culled.
  GR_Set3DMode(true);
  ResourceService().Sprite_Draw(0, 0, left - 60, y, 1, 1, 0, 0xFFFFFF, 1);
  GR_Set3DMode(false);
  EXPECT_EQ(DrawCalls(), ++calls);
}

TEST_F(SpriteDrawTest, BackgroundsDrawTheirPieceOfThePage) {
  EXPECT_TRUE(Background_Exists(0));
  EXPECT_EQ(Background_Find("bg_page"), 0);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(ResourceService().Background_GetSize(0, &w, &h));
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 5);
  ResourceService().Background_Draw(0, 30, 20);
  ExpectTexels(30, 20, 6, 5, 8, 8);
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  ResourceService().Background_DrawPart(0, 2, 1, 3, 3, 40, 30, 1, 1, 0xFFFFFF, 1);
  ExpectTexels(40, 30, 3, 3, 10, 9);
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  ResourceService().Background_DrawExt(0, 5, 6, 1, 1, 0, 0xFFFFFF, 1);
  ExpectTexels(5, 6, 6, 5, 8, 8);
}

TEST_F(SpriteDrawTest, FrameImagesGetTexturesAndPageEntriesOfTheirOwn) {
  // A run-time sprite: two 2 x 2 frame images, drawn through entries it made itself.
  auto sprite = std::make_unique<CSprite>();
  sprite->width = sprite->height = 2;
  sprite->frameCount = 2;
  for (uint32_t colour : {0xFF2040A0u, 0xFF60C020u}) {
    auto frame = std::make_unique<CBitmap32>(2, 2, 0);
    std::fill(frame->GetBits(), frame->GetBits() + 4, colour);
    sprite->bitmaps.push_back(std::move(frame));
  }
  sprite->CreateTextures();
  ASSERT_EQ(sprite->textures.size(), 2u);
  EXPECT_TRUE(GR_Texture_Exists(sprite->textures[1]));
  // Without entries a frame's bounds are its opaque pixels; with them, the entry's rectangle.
  CollisionRect bounds = sprite->GetFrameBounds(0);
  EXPECT_EQ((std::array{bounds.left, bounds.top, bounds.right, bounds.bottom}), (std::array{0, 0, 1, 1}));
  sprite->BuildPageEntries();
  bounds = sprite->GetFrameBounds(0);
  EXPECT_EQ((std::array{bounds.left, bounds.top, bounds.right, bounds.bottom}), (std::array{0, 0, 2, 2}));
  ASSERT_TRUE(sprite->ownsPageEntries);
  EXPECT_EQ(sprite->ownEntryCount, 2);
  // Scripts are handed the frame's own texture; the entries serve the sprite's draws.
  const int64_t handle = sprite->GetTexture(-1);
  TextureHandle resolved;
  ASSERT_TRUE(GR_Texture_ResolveHandle(handle, &resolved));
  EXPECT_EQ(resolved.textureId, sprite->textures[1]);
  EXPECT_EQ(resolved.entry, nullptr);
  sprite->DrawSimple(1, 30, 30);
  const std::vector<uint32_t> p = ReadTarget();
  EXPECT_EQ(At(p, 30, 30), 0xFF60C020u);
  EXPECT_EQ(At(p, 31, 31), 0xFF60C020u);
  EXPECT_EQ(At(p, 32, 30), 0xFF000000u);
  // Its frame images as bitmaps.
  EXPECT_NE(sprite->GetBitmap(1), nullptr);
  EXPECT_EQ(sprite->GetBitmap(2), nullptr);

  // Gone with the sprite: its textures and its entries.
  const int texture = sprite->textures[0];
  const int64_t entry = GR_Texture_EntryHandle(sprite->pageEntries[0]);
  ASSERT_TRUE(GR_Texture_ResolveHandle(entry, &resolved));
  sprite.reset();
  EXPECT_FALSE(GR_Texture_ResolveHandle(handle, &resolved));
  EXPECT_FALSE(GR_Texture_ResolveHandle(entry, &resolved));
  EXPECT_FALSE(GR_Texture_Exists(texture));
}

// Whether any of the pixels of column x in rows y - 1 .. y + 1 is lit.
bool Lit(const std::vector<uint32_t>& p, int x, int y) {
  for (int r = y - 1; r <= y + 1; ++r)
    if (At(p, x, r) != 0xFF000000u) return true;
  return false;
}

TEST_F(SpriteDrawTest, PathsDrawAsLineStrips) {
  const int32_t index = Path_Add();
  CPath* path = Path_Get(index);
  path->SetClosed(false);
  path->AddPoint(0, 0, 100);
  path->AddPoint(40, 0, 100);
  GR_Draw_SetColour(0xFFFFFF);
  // Not absolute: the start lands on (10, 20).
  ResourceService().Path_Draw(index, 10, 20, false);
  std::vector<uint32_t> p = ReadTarget();
  EXPECT_TRUE(Lit(p, 30, 20));
  EXPECT_FALSE(Lit(p, 30, 1));
  EXPECT_FALSE(Lit(p, 55, 20));

  // Some five thousand pixels, of which only the last few dozen are on screen: they come after
  // the first thousand segments, so the path must go on in a further strip.
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  path->Clear();
  path->AddPoint(5000, 30, 100);
  path->AddPoint(5, 30, 100);
  ResourceService().Path_Draw(index, 0, 0, true);
  p = ReadTarget();
  EXPECT_TRUE(Lit(p, 30, 30));
  EXPECT_TRUE(Lit(p, 60, 30));
  GR_Draw_SetColour(0);
}

}  // namespace
