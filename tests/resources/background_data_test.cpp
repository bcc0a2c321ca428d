// The BGND reader through the chunk walk: the background table, sizes from the page entries'
// bounding sizes, and damaged chunks refused.
#include "engine/render/textures.h"
#include "tests/resources/resource_data_fixture.h"

namespace {

class BackgroundDataTest : public ResourceDataTest {
 protected:
  std::vector<uint8_t> WithPage(std::vector<datapack::Background> backgrounds, int pageOf) {
    return Game([&](datapack::GameDataWriter& out) {
      datapack::ChunkWriter& bgnd = out.AddChunk("BGND");
      datapack::TexturePage page;
      // Of the ten page fields, only the last two, 44 and 33, come back as the background's width
      // and height; the 30 x 20 pair earlier in the list is never read as its size.
      page.fields = {0, 0, 30, 20, 2, 3, 30, 20, 44, 33};
      const std::vector<datapack::Label> labels = datapack::WriteTexturePages(out, {page});
      // Only the background at index pageOf gets the page entry's label; the others keep their
      // default page, and a negative pageOf leaves every background without one.
      if (pageOf >= 0) backgrounds[size_t(pageOf)].page = labels[0];
      datapack::WriteBackgrounds(bgnd, backgrounds);
    });
  }
  static datapack::Background Named(const std::string& name) {
    datapack::Background b;
    b.name = name;
    return b;
  }
};

TEST_F(BackgroundDataTest, EntriesFillTheTable) {
  datapack::Background a = Named("bg_a");
  a.transparent = true;
  a.preload = true;
  datapack::Background absent;
  absent.present = false;
  datapack::Background b = Named("bg_b");  // no page entry
  b.smooth = true;
  // Four slots: slot 1 is absent, slot 2 has no page entry, and slot 3 has the same name as slot
  // 0.
  ASSERT_TRUE(Load(WithPage({a, absent, b, Named("bg_a")}, 0)));

  EXPECT_EQ(Background_Number(), 4);
  EXPECT_FALSE(Background_Exists(1));
  EXPECT_STREQ(Background_Name(1), "<undefined>");
  // Background_Find answers the first slot with the name, so the duplicate in slot 3 is found only
  // once slot 0 is deleted.
  EXPECT_EQ(Background_Find("bg_a"), 0);
  EXPECT_EQ(Background_Find("bg_b"), 2);
  const CBackground* ba = Background_Get(0);
  ASSERT_NE(ba, nullptr);
  // The size is the entry's bounding size, not its trimmed one.
  EXPECT_EQ(ba->GetWidth(), 44);
  EXPECT_EQ(ba->GetHeight(), 33);
  EXPECT_TRUE(ba->GetTransparent());
  EXPECT_FALSE(ba->GetSmooth());
  EXPECT_TRUE(ba->GetPreload());
  EXPECT_EQ(ba->GetTexture(), GR_Texture_EntryHandle(ba->entry));
  const CBackground* bb = Background_Get(2);
  // With no page entry there is nothing to take a size from, so width and height stay 0 and the
  // texture handle is -1.
  EXPECT_EQ(bb->GetWidth(), 0);
  EXPECT_EQ(bb->GetHeight(), 0);
  EXPECT_TRUE(bb->GetSmooth());
  EXPECT_EQ(bb->GetTexture(), -1);

  int32_t w = 0, h = 0;
  EXPECT_TRUE(ResourceService().Background_GetSize(0, &w, &h));
  EXPECT_EQ(w, 44);
  EXPECT_FALSE(ResourceService().Background_GetSize(1, &w, &h));
  EXPECT_EQ(ResourceService().Background_Find("bg_b"), 2);

  EXPECT_TRUE(Background_Delete(0));
  // A second delete of the same slot fails, and deleting keeps the slot in the table, so the count
  // stays 4.
  EXPECT_FALSE(Background_Delete(0));
  EXPECT_EQ(Background_Find("bg_a"), 3);
  EXPECT_EQ(Background_Number(), 4);
}

TEST_F(BackgroundDataTest, DamagedChunksFailTheLoad) {
  const std::vector<uint8_t> good = WithPage({Named("bg")}, 0);
  const size_t body = ChunkBody(good, "BGND");
  // The first entry's offset is the word right after the count at the start of the chunk body.
  const uint32_t entry = Get32(good, body + 4);
  ASSERT_TRUE(Load(good));
  // Each case overwrites one 32-bit word in a copy of the good image; every case must fail the
  // load with the damage message.
  const std::pair<size_t, uint32_t> cases[] = {
      {body, 0x40000000u},                    // count past the chunk
      {body + 4, uint32_t(good.size() - 6)},  // an entry that runs off the image
      {entry, uint32_t(good.size() + 1)},     // name outside the data
      {entry + 16, uint32_t(good.size() - 4)},  // page entry running off the image
  };
  for (const auto& [at, value] : cases) {
    std::vector<uint8_t> bad = good;
    Put32(&bad, at, value);
    // The damage message goes to standard output, so it is captured to check its text.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Load(bad)) << at << " " << value;
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Chunk BGND is damaged"), std::string::npos);
  }
}

}  // namespace
