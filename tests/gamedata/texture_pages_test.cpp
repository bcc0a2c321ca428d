// The texture-page layout: images never overlap, keep their gap, stay on their page, fill as
// few pages as the space allows, and come out the same for the same images.
#include <gtest/gtest.h>

#include <png.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tools/gamedata/texture_pages.h"

namespace {

using gamedata::Image;
using gamedata::TexturePages;

Image Filled(int w, int h, uint8_t shade) {
  Image image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image.At(x, y);
      p[0] = shade, p[1] = uint8_t(x), p[2] = uint8_t(y), p[3] = 255;
    }
  return image;
}

// Lays out a mix of sizes and returns the pages' writer for read-back.
std::vector<std::pair<int, int>> Mix() {
  std::vector<std::pair<int, int>> sizes;
  for (int i = 0; i < 6; ++i) sizes.emplace_back(1280, 688);  // screens
  for (int i = 0; i < 300; ++i) sizes.emplace_back(64, 64);
  for (int i = 0; i < 200; ++i) sizes.emplace_back(44, 44);
  for (int i = 0; i < 40; ++i) sizes.emplace_back(16 + i * 7, 8 + (i * 13) % 90);
  sizes.emplace_back(2048, 2048);
  return sizes;
}

TEST(TexturePagesTest, ImagesStayOnTheirPagesApartAndWhole) {
  TexturePages pages;
  const auto sizes = Mix();
  for (size_t i = 0; i < sizes.size(); ++i) pages.Add(Filled(sizes[i].first, sizes[i].second, uint8_t(i)), "image");
  datapack::GameDataWriter out;
  const std::vector<datapack::Label> labels = pages.WritePageEntries(out);
  ASSERT_EQ(labels.size(), sizes.size());

  std::vector<std::vector<int>> owner(size_t(pages.PageCount()));
  for (auto& page : owner) page.assign(size_t(TexturePages::kPageSize) * TexturePages::kPageSize, -1);
  for (size_t i = 0; i < sizes.size(); ++i) {
    const gamedata::PagePlace& p = pages.Place(int(i));
    ASSERT_GE(p.page, 0);
    const auto [pw, ph] = pages.PageSize(p.page);
    ASSERT_LE(p.x + sizes[i].first, pw) << i;
    ASSERT_LE(p.y + sizes[i].second, ph) << i;
    // Every pixel of the image, widened by the gap, belongs to it alone.
    for (int y = std::max(0, p.y - TexturePages::kGap + 1); y < std::min(ph, p.y + sizes[i].second + TexturePages::kGap - 1); ++y)
      for (int x = std::max(0, p.x - TexturePages::kGap + 1); x < std::min(pw, p.x + sizes[i].first + TexturePages::kGap - 1); ++x) {
        int& cell = owner[size_t(p.page)][size_t(y) * TexturePages::kPageSize + size_t(x)];
        ASSERT_EQ(cell, -1) << "image " << i << " comes within the gap of image " << cell;
        cell = int(i);
      }
  }
  // The whole pixel area is under 5 pages; the layout may waste some but not a page's worth.
  EXPECT_LE(pages.PageCount(), 6);
  // The pages hold the images' pixels where the entries say.
  const gamedata::PagePlace& p = pages.Place(7);
  const Image page = pages.PageImage(p.page);
  EXPECT_EQ(page.At(p.x + 10, p.y + 20)[0], 7);
  EXPECT_EQ(page.At(p.x + 10, p.y + 20)[1], 10);
  EXPECT_EQ(page.At(p.x + 10, p.y + 20)[2], 20);
}

TEST(TexturePagesTest, PageSizesArePowersOfTwoCoveringTheirImages) {
  struct Case {
    std::vector<std::pair<int, int>> sizes;
    std::pair<int, int> firstPage;
  } cases[] = {
      {{{10, 10}}, {256, 256}},
      {{{300, 20}}, {512, 256}},
      {{{20, 300}}, {256, 512}},
      {{{1280, 688}}, {2048, 1024}},
      {{{2048, 2048}}, {2048, 2048}},
  };
  for (const Case& c : cases) {
    TexturePages pages;
    for (auto [w, h] : c.sizes) pages.Add(Filled(w, h, 1), "image");
    datapack::GameDataWriter out;
    pages.WritePageEntries(out);
    EXPECT_EQ(pages.PageSize(0), c.firstPage) << c.sizes[0].first << "x" << c.sizes[0].second;
  }
}

TEST(TexturePagesTest, TheSameImagesGiveTheSameBytes) {
  auto build = [] {
    TexturePages pages;
    for (int i = 0; i < 50; ++i) pages.Add(Filled(20 + (i * 37) % 200, 10 + (i * 53) % 150, uint8_t(i)), "image");
    datapack::GameDataWriter out;
    pages.WritePageEntries(out);
    pages.WriteTextures(out);
    return out.Build();
  };
  EXPECT_EQ(build(), build());
}

TEST(TexturePagesTest, AnImageLargerThanAPageIsRefusedByName) {
  for (auto [w, h] : {std::pair{2049, 10}, std::pair{10, 2049}, std::pair{0, 5}}) {
    TexturePages pages;
    try {
      pages.Add(Image(w, h), "spr_huge");
      ADD_FAILURE() << w << "x" << h << " was taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("spr_huge"), std::string::npos);
    }
  }
}

// The PNG decodes (through libpng itself) to the same pixels.
TEST(TexturePagesTest, PngPagesDecodeToTheirPixels) {
  Image image = Filled(37, 19, 200);
  image.At(36, 18)[3] = 17;
  const std::vector<uint8_t> png = gamedata::EncodePng(image);
  png_image decoded{};
  decoded.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&decoded, png.data(), png.size()));
  decoded.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(decoded));
  ASSERT_TRUE(png_image_finish_read(&decoded, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(decoded.width, 37u);
  EXPECT_EQ(decoded.height, 19u);
  EXPECT_EQ(pixels, image.rgba);
}

}  // namespace
