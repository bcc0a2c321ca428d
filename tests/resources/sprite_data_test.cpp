// The SPRT reader through the chunk walk: the sprite table, entries of every kind, masks expanded
// from their packed rows, page entries pointing into the data, and damaged chunks refused.
#include <cstring>

#include "engine/render/textures.h"
#include "tests/resources/resource_data_fixture.h"
#include "tests/resources/vector_blocks.h"

namespace {

// A mask of width x height from rows of '#' (solid) and '.'.
std::vector<uint8_t> DataMask(const std::vector<const char*>& rows) {
  std::vector<uint8_t> m;
  for (const char* row : rows)
    for (const char* c = row; *c; ++c) m.push_back(*c == '#');
  return m;
}

// The mask a frame's collisions read, as the sprite gives it.
std::vector<uint8_t> MaskOfFrame(const CSprite* s, int frame) {
  const uint8_t* m = s->MaskOf(frame);
  return m ? std::vector<uint8_t>(m, m + size_t(s->width) * size_t(s->height)) : std::vector<uint8_t>();
}

datapack::Sprite Bitmap(const std::string& name, int32_t w, int32_t h) {
  datapack::Sprite s;
  s.name = name;
  s.width = w;
  s.height = h;
  return s;
}

class SpriteDataTest : public ResourceDataTest {
 protected:
  // Sprites with frames on page entries 0 .. n - 1 of a TPAG written after SPRT, as the data file
  // orders them.
  std::vector<uint8_t> WithPages(std::vector<datapack::Sprite> sprites, const std::vector<std::vector<int>>& frames,
                                 size_t pageCount) {
    return Game([&](datapack::GameDataWriter& out) {
      datapack::ChunkWriter& sprt = out.AddChunk("SPRT");
      std::vector<datapack::TexturePage> pages(pageCount);
      for (size_t i = 0; i < pageCount; ++i)
        pages[i].fields = {int16_t(i), 1, 2, 3, 4, 5, 6, 7, int16_t(10 + i), int16_t(20 + i)};
      const std::vector<datapack::Label> labels = datapack::WriteTexturePages(out, pages);
      for (size_t s = 0; s < sprites.size() && s < frames.size(); ++s)
        for (int f : frames[s]) sprites[s].frames.push_back(f < 0 ? datapack::Label{} : labels[size_t(f)]);
      datapack::WriteSprites(sprt, sprites);
    });
  }
};

TEST_F(SpriteDataTest, EntriesFillTheTableWithTheirFieldsFramesAndMasks) {
  datapack::Sprite a = Bitmap("spr_a", 9, 2);
  a.bboxLeft = 1, a.bboxTop = 2, a.bboxRight = 7, a.bboxBottom = 1;
  a.transparent = false, a.smooth = true, a.preload = false, a.bboxMode = 2, a.precise = true;
  a.xOrigin = 4, a.yOrigin = 1;
  // Width 9: each row takes two bytes, pixel 8 in the top bit of the second.
  a.masks = {DataMask({"#.......#", ".#......."})};
  datapack::Sprite absent;
  absent.present = false;
  datapack::Sprite b = Bitmap("spr_b", 3, 1);
  b.masks = {DataMask({"#.."}), DataMask({".#."}), DataMask({"..#"})};
  datapack::Sprite twin = Bitmap("spr_a", 1, 1);  // the same name as slot 0
  datapack::Sprite far = Bitmap("spr_far", 20, 20);
  far.xOrigin = -10, far.yOrigin = 5;  // stored without masks

  ASSERT_TRUE(Load(WithPages({a, absent, b, twin, far}, {{0, -1}, {}, {1, 2, 0}, {}, {}}, 3)));
  EXPECT_EQ(Sprite_Number(), 5);
  EXPECT_FALSE(Sprite_Exists(1));
  EXPECT_STREQ(Sprite_Name(1), "<undefined>");
  EXPECT_EQ(Sprite_Get(1), nullptr);
  EXPECT_STREQ(Sprite_Name(2), "spr_b");
  EXPECT_EQ(Sprite_Find("spr_a"), 0);
  EXPECT_EQ(Sprite_Find("SPR_A"), -1);
  EXPECT_EQ(Sprite_Get(5), nullptr);
  EXPECT_EQ(Sprite_Get(-1), nullptr);

  const CSprite* s = Sprite_Get(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->index, 0);
  EXPECT_EQ(s->name, "spr_a");
  EXPECT_EQ(s->width, 9);
  EXPECT_EQ(s->height, 2);
  EXPECT_EQ(s->bboxLeft, 1);
  EXPECT_EQ(s->bboxTop, 2);
  EXPECT_EQ(s->bboxRight, 7);
  EXPECT_EQ(s->bboxBottom, 1);
  EXPECT_FALSE(s->transparent);
  EXPECT_TRUE(s->smooth);
  EXPECT_FALSE(s->preload);
  EXPECT_EQ(s->bboxMode, 2);
  EXPECT_TRUE(s->precise);
  EXPECT_EQ(s->xOrigin, 4);
  EXPECT_EQ(s->yOrigin, 1);
  EXPECT_EQ(s->kind, kSpriteBitmap);
  EXPECT_EQ(s->frameCount, 2);
  // Frame 0 lies on page entry 0 in the image itself; frame 1 has none.
  ASSERT_EQ(s->pageEntries.size(), 2u);
  ASSERT_NE(s->pageEntries[0], nullptr);
  EXPECT_EQ(s->pageEntries[0]->boundingWidth, 10);
  EXPECT_GE(reinterpret_cast<const uint8_t*>(s->pageEntries[0]), image_.data());
  EXPECT_LT(reinterpret_cast<const uint8_t*>(s->pageEntries[0]), image_.data() + image_.size());
  EXPECT_EQ(s->pageEntries[1], nullptr);
  EXPECT_TRUE(s->UsesDataPageEntries());
  ASSERT_TRUE(s->hasMasks);
  ASSERT_EQ(s->masks.size(), 1u);
  // The masks stay packed in the data until a frame's mask is first read.
  EXPECT_TRUE(s->masks[0].empty());
  EXPECT_EQ(MaskOfFrame(s, 0), DataMask({"#.......#", ".#......."}));
  // One shared mask serves every frame.
  EXPECT_EQ(s->MaskOf(1), s->masks[0].data());
  EXPECT_EQ(s->MaskOf(-1), s->masks[0].data());

  const CSprite* three = Sprite_Get(2);
  ASSERT_EQ(three->masks.size(), 3u);
  EXPECT_TRUE(three->masks[2].empty());
  for (int f = 0; f < 3; ++f) EXPECT_EQ(MaskOfFrame(three, f), DataMask({f == 0 ? "#.." : f == 1 ? ".#." : "..#"}));
  EXPECT_EQ(three->MaskOf(4), three->masks[1].data());
  EXPECT_EQ(three->MaskOf(-1), three->masks[2].data());
  EXPECT_EQ(three->pageEntries[0]->boundingHeight, 21);
  EXPECT_EQ(three->pageEntries[2], s->pageEntries[0]);

  // The radius is set whether or not masks were stored: ceil(sqrt(30^2 + 15^2)) = 34.
  EXPECT_EQ(Sprite_Get(4)->radius, 34);
  EXPECT_FALSE(Sprite_Get(4)->hasMasks);
  // Sprite 0: the farthest corner from (4, 1) is (9, 2): ceil(sqrt(26)) = 6.
  EXPECT_EQ(s->radius, 6);
}

// The radius of any size and origin a script or a file can give, the largest held at the most
// an int32 holds; the sums are formed in single precision, the root in double.
TEST_F(SpriteDataTest, TheRadiusOfAnySizeAndOrigin) {
  struct Case {
    int32_t width, height, xOrigin, yOrigin, radius;
  } cases[] = {
      {4, 4, 1, 1, 5},                          // ceil(sqrt(18))
      {20, 20, -10, 5, 34},                     // the corner (30, 15)
      {0, 0, 0, 0, 0},
      {100000, 100000, 0, 0, 141422},           // ceil(sqrt(2e10))
      {16777217, 1, 0, 0, 16777216},            // 16777217 squared is rounded in single precision
      {32, 32, INT32_MIN, 0, INT32_MAX},        // 32 + 2^31 does not fit an int32
      {INT32_MAX, 1, -1, 0, INT32_MAX},
      {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX},
      {-5, -5, INT32_MAX, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    CSprite s;
    s.width = c.width, s.height = c.height, s.xOrigin = c.xOrigin, s.yOrigin = c.yOrigin;
    s.ComputeRadius();
    EXPECT_EQ(s.radius, c.radius) << c.width << " x " << c.height << " at " << c.xOrigin << ", " << c.yOrigin;
  }
  // An entry as wide as an int32 holds, its origin left of the frame, loads.
  datapack::Sprite wide = Bitmap("spr_wide", INT32_MAX, 1);
  wide.xOrigin = -1;
  ASSERT_TRUE(Load(Game([&](datapack::GameDataWriter& out) { datapack::WriteSprites(out, {wide}); })));
  EXPECT_EQ(Sprite_Get(0)->radius, INT32_MAX);
}

TEST_F(SpriteDataTest, VectorAndSkeletalEntriesKeepTheirData) {
  datapack::Sprite vector = Bitmap("spr_vector", 16, 16);
  vector.kind = 1;
  vector.vectorData = datapack::vector::Write(vector_blocks::RedSquare());
  datapack::Sprite skeleton = Bitmap("spr_skeleton", 32, 32);
  skeleton.kind = 2;
  skeleton.skeletonJson = "{\"bones\":[]}";
  skeleton.atlasText = "page.png\n";
  skeleton.pageImage = {0x89, 'P', 'N', 'G'};
  skeleton.pageWidth = 64, skeleton.pageHeight = 32;
  ASSERT_TRUE(Load(Game([&](datapack::GameDataWriter& out) { datapack::WriteSprites(out, {vector, skeleton}); })));

  const CSprite* v = Sprite_Get(0);
  EXPECT_EQ(v->kind, kSpriteVector);
  EXPECT_TRUE(v->vectorFromData);
  EXPECT_EQ(v->frameCount, 1);
  EXPECT_EQ(v->GetTexture(0), -1);
  ASSERT_NE(v->kindData.offset, 0u);
  EXPECT_EQ(0, std::memcmp(image_.data() + v->kindData.offset, vector.vectorData.data(), vector.vectorData.size()));
  // Not precise: the entry's own box and origin stay.
  EXPECT_EQ(v->width, 10);
  EXPECT_EQ(v->bboxRight, vector.bboxRight);

  const CSprite* k = Sprite_Get(1);
  EXPECT_EQ(k->kind, kSpriteSkeletal);
  EXPECT_EQ(k->frameCount, 2147483647);
  EXPECT_EQ(k->GetTexture(3), -1);
  EXPECT_EQ(k->kindData.jsonLength, skeleton.skeletonJson.size());
  EXPECT_EQ(k->kindData.atlasLength, skeleton.atlasText.size());
  EXPECT_EQ(k->kindData.imageLength, 4u);
  EXPECT_EQ(k->kindData.pageWidth, 64);
  EXPECT_EQ(k->kindData.pageHeight, 32);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image_.data() + k->kindData.offset), k->kindData.jsonLength),
            skeleton.skeletonJson);
}

TEST_F(SpriteDataTest, DeletedSlotsStayCountedAndAreNotFound) {
  ASSERT_TRUE(Load(Game([&](datapack::GameDataWriter& out) {
    datapack::WriteSprites(out, {Bitmap("spr_x", 1, 1), Bitmap("spr_x", 2, 2)});
  })));
  EXPECT_TRUE(Sprite_Delete(0));
  EXPECT_FALSE(Sprite_Delete(0));
  EXPECT_FALSE(Sprite_Delete(7));
  EXPECT_EQ(Sprite_Number(), 2);
  EXPECT_STREQ(Sprite_Name(0), "<undefined>");
  EXPECT_EQ(Sprite_Find("spr_x"), 1);
  // A new walk starts from an empty table.
  ASSERT_TRUE(Load(Game([&](datapack::GameDataWriter& out) { datapack::WriteSprites(out, {Bitmap("spr_y", 1, 1)}); })));
  EXPECT_EQ(Sprite_Number(), 1);
  EXPECT_EQ(Sprite_Find("spr_x"), -1);
}

TEST_F(SpriteDataTest, DamagedChunksFailTheLoad) {
  datapack::Sprite a = Bitmap("spr_a", 9, 2);
  a.masks = {DataMask({"#........", "........#"})};
  const std::vector<uint8_t> good = WithPages({a}, {{0}}, 1);
  const size_t body = ChunkBody(good, "SPRT");
  ASSERT_NE(body, 0u);
  const uint32_t entry = Get32(good, body + 4);
  const uint32_t length = Get32(good, body - 4);
  ASSERT_TRUE(Load(good));

  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  const Case cases[] = {
      {"count past the chunk", body, 0x40000000u},
      {"entry outside the data", body + 4, uint32_t(good.size() - 8)},
      {"name outside the data", entry, uint32_t(good.size() + 100)},
      {"frame count past the data", entry + 56, 0x10000000u},
      {"frame count below -1", entry + 56, uint32_t(-2)},
      {"page entry outside the data", entry + 60, uint32_t(good.size() - 10)},
      {"mask count past the data", entry + 64, 1000},
      {"masks of a negative width", entry + 4, uint32_t(-9)},
      {"masks of no bytes beyond the frames", entry + 4, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    Put32(&bad, c.at, c.value);
    if (std::string(c.what) == "masks of no bytes beyond the frames") Put32(&bad, entry + 64, 5);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Load(bad)) << c.what;
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Chunk SPRT is damaged"), std::string::npos) << c.what << ": " << printed;
  }

  // Unknown kinds and skeletal data past the end, after a frame count of -1.
  datapack::Sprite k = Bitmap("spr_k", 4, 4);
  k.kind = 2;
  k.skeletonJson = "{}";
  const std::vector<uint8_t> skeletal = Game([&](datapack::GameDataWriter& out) { datapack::WriteSprites(out, {k}); });
  const size_t kBody = ChunkBody(skeletal, "SPRT");
  const uint32_t kEntry = Get32(skeletal, kBody + 4);
  for (const auto& [at, value] : std::vector<std::pair<size_t, uint32_t>>{{kEntry + 64, 3}, {kEntry + 72, 0x7FFFFFF0u}}) {
    std::vector<uint8_t> bad = skeletal;
    Put32(&bad, at, value);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Load(bad)) << at - kEntry;
    testing::internal::GetCapturedStdout();
  }
  // Every cut of the chunk short of its end: the entry runs past the chunk's last byte into the
  // chunks after it or off the image, and no read goes past the image.
  for (uint32_t cut = 0; cut + 1 < length; cut += 3) {
    std::vector<uint8_t> shortened(good.begin(), good.begin() + long(body + cut));
    testing::internal::CaptureStdout();
    Load(shortened);
    testing::internal::GetCapturedStdout();
  }
}

}  // namespace
