// The placeholder sprites and backgrounds: the manifest's refusals for their sections, and the
// generated image read back by the runner's own chunk readers (sprites, backgrounds, page entries,
// objects and rooms) with the pages decoded by the runner's PNG decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/seams/resource_services.h"
#include "engine/render/textures.h"
#include "engine/resources/background.h"
#include "engine/resources/image_decoding.h"
#include "engine/resources/sprite.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "tools/gamedata/emit.h"
#include "tools/gamedata/images.h"
#include "tools/gamedata/manifest.h"

namespace {

using gamedata::LoadManifestTexts;
using gamedata::Manifest;
using gamedata::ManifestError;

std::string Refused(const std::vector<std::pair<std::string, std::string>>& files) {
  try {
    LoadManifestTexts(files);
  } catch (const ManifestError& e) {
    return e.what();
  }
  return "";
}

const char kImageGame[] = "rooms: 1\ntables: {backgrounds: 4}\n";
const char kImageRoom[] = "rooms:\n  r_a: {}\n";

TEST(ImageManifestTest, BadSpriteAndBackgroundEntriesAreRefusedWithTheirFileAndLine) {
  struct Case {
    const char* what;
    std::string a, b;
    std::string expected;
    std::string where;
  } cases[] = {
      {"sprite index claimed twice", "sprites:\n  spr_a: {index: 7}\n", "sprites:\n  spr_b: {index: 7}\n",
       "sprite index 7 is already claimed by \"spr_a\" at a.yaml:2", "b.yaml:2"},
      {"background index outside its fixed table", "backgrounds:\n  bg_a: {index: 4}\n", "",
       "background index 4 is outside the table (0-3)", "a.yaml:2"},
      {"more backgrounds than the table holds", "backgrounds:\n  bg_a: {}\n  bg_b: {}\n  bg_c: {}\n  bg_d: {}\n",
       "backgrounds:\n  bg_e: {}\n", "more backgrounds than the table's 4 slots", "b.yaml:2"},
      {"a sprite and an object of one name", "sprites:\n  spr_a: {}\n", "objects:\n  spr_a: {}\n",
       "\"spr_a\" is declared twice (first at a.yaml:2)", "b.yaml:2"},
      {"unknown sprite key", "sprites:\n  spr_a: {orgin: [1, 2]}\n", "", "unknown key \"orgin\"", "a.yaml:2"},
      {"sprite size not a pair", "sprites:\n  spr_a: {size: [4]}\n", "", "size is a list of 2 numbers", "a.yaml:2"},
      {"sprite of no size", "sprites:\n  spr_a: {size: [0, 5]}\n", "", "a sprite's size is positive", "a.yaml:2"},
      {"no frames", "sprites:\n  spr_a: {frames: 0}\n", "", "a sprite has 1 to 1000 frames", "a.yaml:2"},
      {"sprite larger than a page", "sprites:\n  spr_a: {size: [2049, 10]}\n", "",
       "a sprite's frames fit a texture page (at most 2048 x 2048)", "a.yaml:2"},
      {"background larger than a page", "backgrounds:\n  bg_a: {size: [1280, 4096]}\n", "",
       "a background fits a texture page (at most 2048 x 2048)", "a.yaml:2"},
      {"unknown shape", "sprites:\n  spr_a: {shape: star}\n", "", "a sprite's shape is box, disc or glow", "a.yaml:2"},
      {"bbox outside the frame", "sprites:\n  spr_a: {size: [10, 10], bbox: [2, 2, 10, 5]}\n", "",
       "bbox [left, top, right, bottom] lies inside the frame", "a.yaml:2"},
      {"bbox inside out", "sprites:\n  spr_a: {size: [10, 10], bbox: [6, 2, 3, 5]}\n", "",
       "bbox [left, top, right, bottom] lies inside the frame", "a.yaml:2"},
      {"object with no such sprite", "objects:\n  obj_a: {sprite: spr_z}\n", "", "no sprite \"spr_z\" for \"obj_a\"",
       "a.yaml:2"},
      {"object with no such mask", "sprites:\n  spr_a: {}\nobjects:\n  obj_a: {sprite: spr_a, mask: spr_z}\n", "",
       "no sprite \"spr_z\" for \"obj_a\"", "a.yaml:4"},
      {"tile set tile larger than the image", "backgrounds:\n  bg_a: {size: [40, 40], tile: 44}\n", "",
       "a tile set's tile fits the background", "a.yaml:2"},
      {"room background of no such background", "",
       "rooms:\n  r_a: {backgrounds: [{slot: 0, background: bg_z}]}\n", "no background \"bg_z\"", "b.yaml:2"},
      {"room background slot 8", "backgrounds:\n  bg_a: {}\n",
       "rooms:\n  r_a: {backgrounds: [{slot: 8, background: bg_a}]}\n", "background slot 8 is not 0-7", "b.yaml:2"},
      {"room view slot given twice", "", "rooms:\n  r_a: {views: [{slot: 1}, {slot: 1}]}\n",
       "view slot 1 is given twice", "b.yaml:2"},
      {"view following no object", "", "rooms:\n  r_a: {views: [{slot: 0, follow: obj_z}]}\n", "no object \"obj_z\"",
       "b.yaml:2"},
      {"view region not four numbers", "", "rooms:\n  r_a: {views: [{slot: 0, view: [0, 0, 9]}]}\n",
       "view is a list of 4 numbers", "b.yaml:2"},
      {"unknown background shape", "backgrounds:\n  bg_a: {shape: round}\n", "",
       "a background's shape is labelled, wall_mask, wall_highlight, soft_light, soft_shadow or clear", "a.yaml:2"},
      {"wall mask naming no room", "backgrounds:\n  bg_a: {shape: wall_mask}\n", "",
       "a wall mask or highlight names its room", "a.yaml:2"},
      {"soft light naming a room", "backgrounds:\n  bg_a: {shape: soft_light, room: r_a}\n", "",
       "only a wall mask or highlight names a room", "a.yaml:2"},
      {"wall highlight of no such room", "backgrounds:\n  bg_a: {shape: wall_highlight, room: r_z}\n", "",
       "no room \"r_z\" for the walls of \"bg_a\"", "a.yaml:2"},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> files = {{"game.yaml", kImageGame}, {"a.yaml", c.a}};
    files.emplace_back("b.yaml", c.b.empty() ? std::string(kImageRoom) : c.b);
    if (!c.b.empty() && c.b.find("rooms:") == std::string::npos) files.emplace_back("c.yaml", kImageRoom);
    const std::string message = Refused(files);
    ASSERT_FALSE(message.empty()) << c.what << ": accepted";
    EXPECT_EQ(message.rfind(c.where, 0), 0u) << c.what << ": " << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
  }
  EXPECT_NE(Refused({{"game.yaml", "rooms: 1\ntables: {sprites: -1}\n"}, {"a.yaml", kImageRoom}}).find("bad table size"),
            std::string::npos);
}

TEST(ImageManifestTest, DefaultsAndEmptySlots) {
  const Manifest m = LoadManifestTexts(
      {{"game.yaml", kImageGame},
       {"a.yaml",
        "sprites:\n  spr_a: {index: 3}\n  spr_b: {size: [44, 30]}\n  spr_c: {size: [9, 9], origin: [0, 1]}\n"
        "backgrounds:\n  bg_a: {index: 2}\n"
        "objects:\n  obj_a: {index: 2}\n"
        "rooms:\n  r_a: {}\n"}});
  ASSERT_EQ(m.sprites.size(), 4u);
  EXPECT_EQ(m.sprites[0].name, "spr_b");
  EXPECT_EQ(m.sprites[1].name, "spr_c");
  EXPECT_TRUE(m.sprites[2].name.empty());
  // No size: 64 x 64 centred, one frame; a size without an origin is centred too.
  EXPECT_EQ(m.sprites[3].width, 64);
  EXPECT_EQ(m.sprites[3].xOrigin, 32);
  EXPECT_EQ(m.sprites[3].frames, 1);
  EXPECT_EQ(m.sprites[0].xOrigin, 22);
  EXPECT_EQ(m.sprites[0].yOrigin, 15);
  EXPECT_EQ(m.sprites[1].yOrigin, 1);
  EXPECT_EQ(m.backgrounds.size(), 4u);
  EXPECT_EQ(m.backgrounds[2].width, 1280);
  EXPECT_EQ(m.backgrounds[2].height, 688);
  EXPECT_EQ(gamedata::EmptySlots(m),
            "empty object slots: 0-1\nempty sprite slots: 2\nempty background slots: 0-1, 3\n");
}

// ---------------------------------------------------------------------------------------------
// The image read back.

class ImageReadBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Header_Reset();
    GameData_Reset();
    GameData_ResetChunkReaders();
    Resources_RegisterServices();
    Object_Register();
    Room_Register();
  }
  void TearDown() override {
    Sprite_Free();
    Background_Free();
    Object_Free();
    Room_Free();
    GameData_Reset();
    GameData_ResetChunkReaders();
    Header_Reset();
  }

  // The body offset and length of the first chunk with the tag.
  static std::pair<size_t, size_t> Chunk(const std::vector<uint8_t>& image, const char* tag) {
    for (size_t at = 8; at + 8 <= image.size();) {
      uint32_t length = 0;
      std::memcpy(&length, &image[at + 4], 4);
      if (std::memcmp(&image[at], tag, 4) == 0) return {at + 8, length};
      at += 8 + length;
    }
    return {0, 0};
  }
  static uint32_t U32(const std::vector<uint8_t>& image, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, &image[at], 4);
    return v;
  }

  // Builds the image and walks it as start-up does, with the pages kept out of the walk (they
  // would need the display): the page entries keep their page numbers, which Pixel() decodes.
  void Load(const Manifest& m) {
    pages_ = gamedata::BuildImage(m);
    image_ = pages_;
    const auto [body, length] = Chunk(image_, "TXTR");
    ASSERT_GT(body, 0u);
    std::memcpy(&image_[body - 8], "DAFL", 4);
    GameData().loaded = true;
    PreScanChunks(image_.data(), image_.size());
    ASSERT_TRUE(ProcessChunks(image_.data(), image_.size()));
  }

  // A pixel (0xAARRGGBB) of a page entry's image, from its page decoded by the runner.
  uint32_t Pixel(const TexturePageEntry* e, int x, int y) {
    const auto [body, length] = Chunk(pages_, "TXTR");
    const uint32_t entry = U32(pages_, body + 4 + 4 * size_t(e->texturePage));
    const uint32_t data = U32(pages_, entry + 4);
    int w = 0, h = 0;
    const uint32_t* pixels = DecodePNG(pages_.data() + data, pages_.size() - data, &w, &h, false);
    EXPECT_NE(pixels, nullptr);
    if (!pixels) return 0;
    EXPECT_LE(e->sourceX + x, w);
    const uint32_t p = pixels[size_t(e->sourceY + y) * size_t(w) + size_t(e->sourceX + x)];
    FreePNG();
    return p;
  }
  static uint32_t Opaque(const std::string& name) {
    const gamedata::Rgb c = gamedata::FillColour(name);
    return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
  }

  std::vector<uint8_t> pages_, image_;
};

TEST_F(ImageReadBackTest, SpritesBackgroundsAndTheirUsersComeBackAsDeclared) {
  const Manifest m = LoadManifestTexts(
      {{"game.yaml", kImageGame},
       {"a.yaml",
        "sprites:\n"
        "  spr_pinned: {index: 6, size: [30, 20], origin: [3, 4], frames: 3}\n"
        "  spr_plain: {}\n"
        "  spr_boxed: {size: [44, 44], bbox: [10, 12, 30, 40]}\n"
        "  spr_char: {size: [44, 44], shape: disc, frames: 8}\n"
        "  spr_light: {size: [256, 256], shape: glow}\n"
        "  spr_tiny: {size: [5, 9]}\n"
        "backgrounds:\n"
        "  bg_screen: {index: 1}\n"
        "  bg_tiles: {size: [440, 440], tile: 44}\n"
        "objects:\n"
        "  obj_a: {sprite: spr_pinned, mask: spr_boxed}\n"
        "  obj_b: {}\n"
        "rooms:\n"
        "  r_a: {size: [1280, 750], backgrounds: [{slot: 0, background: bg_screen, at: [-309, 0]},\n"
        "        {slot: 7, background: bg_tiles, at: [-292, 0], tile: [false, true], foreground: true}],\n"
        "        views: [{slot: 0, view: [0, 0, 1280, 688], port: [0, 0, 1280, 688], follow: obj_b}]}\n"}});
  Load(m);

  // The sprite table by index, with the empty slot between the declared ones.
  ASSERT_EQ(Sprite_Number(), 7);
  EXPECT_FALSE(Sprite_Exists(5));
  struct Expected {
    const char* name;
    int width, height, xOrigin, yOrigin, frames;
    int bboxLeft, bboxTop, bboxRight, bboxBottom;
  } expected[] = {
      {"spr_plain", 64, 64, 32, 32, 1, 0, 0, 63, 63},   {"spr_boxed", 44, 44, 22, 22, 1, 10, 12, 30, 40},
      {"spr_char", 44, 44, 22, 22, 8, 0, 0, 43, 43},    {"spr_light", 256, 256, 128, 128, 1, 0, 0, 255, 255},
      {"spr_tiny", 5, 9, 2, 4, 1, 0, 0, 4, 8},          {"spr_pinned", 30, 20, 3, 4, 3, 0, 0, 29, 19},
  };
  const int indices[] = {0, 1, 2, 3, 4, 6};
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const CSprite* s = Sprite_Get(indices[i]);
    ASSERT_NE(s, nullptr) << e.name;
    EXPECT_STREQ(Sprite_Name(s->index), e.name);
    EXPECT_EQ(s->width, e.width) << e.name;
    EXPECT_EQ(s->height, e.height) << e.name;
    EXPECT_EQ(s->xOrigin, e.xOrigin) << e.name;
    EXPECT_EQ(s->yOrigin, e.yOrigin) << e.name;
    EXPECT_EQ(s->frameCount, e.frames) << e.name;
    EXPECT_EQ(s->bboxLeft, e.bboxLeft) << e.name;
    EXPECT_EQ(s->bboxTop, e.bboxTop) << e.name;
    EXPECT_EQ(s->bboxRight, e.bboxRight) << e.name;
    EXPECT_EQ(s->bboxBottom, e.bboxBottom) << e.name;
    ASSERT_EQ(int(s->pageEntries.size()), e.frames) << e.name;
    for (const TexturePageEntry* entry : s->pageEntries) {
      ASSERT_NE(entry, nullptr) << e.name;
      EXPECT_EQ(entry->boundingWidth, e.width) << e.name;
      EXPECT_EQ(entry->boundingHeight, e.height) << e.name;
    }
  }
  // The mask is solid exactly inside the box.
  const CSprite* boxed = Sprite_Get(Sprite_Find("spr_boxed"));
  const uint8_t* mask = boxed->MaskOf(0);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask[12 * 44 + 10], 1);
  EXPECT_EQ(mask[40 * 44 + 30], 1);
  EXPECT_EQ(mask[11 * 44 + 10], 0);
  EXPECT_EQ(mask[12 * 44 + 31], 0);

  // The plain corner holds the fill in every frame; the frames differ elsewhere.
  const CSprite* pinned = Sprite_Get(6);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(Pixel(pinned->pageEntries[size_t(f)], 29, 19), Opaque("spr_pinned")) << "frame " << f;
    EXPECT_EQ(Pixel(pinned->pageEntries[size_t(f)], 24, 14), Opaque("spr_pinned")) << "frame " << f;
  }
  EXPECT_NE(Pixel(pinned->pageEntries[0], 1, 1), Pixel(pinned->pageEntries[2], 1, 1));
  // The border is darker than the fill.
  EXPECT_LT(Pixel(pinned->pageEntries[0], 0, 10) & 0xFF, Opaque("spr_pinned") & 0xFF);
  const CSprite* tiny = Sprite_Get(Sprite_Find("spr_tiny"));
  EXPECT_EQ(Pixel(tiny->pageEntries[0], 4, 8), Opaque("spr_tiny"));
  // A disc leaves the frame's corners clear and its notch points along +x.
  const CSprite* character = Sprite_Get(Sprite_Find("spr_char"));
  EXPECT_EQ(Pixel(character->pageEntries[0], 0, 0) >> 24, 0u);
  EXPECT_EQ(Pixel(character->pageEntries[0], 41, 22) >> 24, 0u);
  EXPECT_EQ(Pixel(character->pageEntries[0], 2, 22) >> 24, 0xFFu);
  // A glow is white, opaque at the origin and clear at the edge.
  const CSprite* light = Sprite_Get(Sprite_Find("spr_light"));
  EXPECT_EQ(Pixel(light->pageEntries[0], 128, 128) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_GT(Pixel(light->pageEntries[0], 128, 128) >> 24, 0xF0u);
  EXPECT_EQ(Pixel(light->pageEntries[0], 0, 0) >> 24, 0u);

  // Backgrounds: sizes from their page entries, the empty slots kept.
  ASSERT_EQ(Background_Number(), 4);
  EXPECT_FALSE(Background_Exists(2));
  EXPECT_FALSE(Background_Exists(3));
  EXPECT_STREQ(Background_Name(1), "bg_screen");
  EXPECT_EQ(Background_Get(1)->GetWidth(), 1280);
  EXPECT_EQ(Background_Get(1)->GetHeight(), 688);
  EXPECT_STREQ(Background_Name(0), "bg_tiles");
  EXPECT_EQ(Background_Get(0)->GetWidth(), 440);
  EXPECT_EQ(Pixel(Background_Get(1)->entry, 1279, 687), Opaque("bg_screen"));
  // A tile set outlines each tile: the pixel left of the second tile's edge is the border.
  EXPECT_NE(Pixel(Background_Get(0)->entry, 44, 20), Opaque("bg_tiles"));
  EXPECT_EQ(Pixel(Background_Get(0)->entry, 20, 20), Opaque("bg_tiles"));

  // The object's sprite and mask, and the room's backgrounds and view.
  const CObject* a = Object_Lookup(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->sprite, 6);
  EXPECT_EQ(a->mask, Sprite_Find("spr_boxed"));
  EXPECT_EQ(Object_Lookup(1)->sprite, -1);
  const CRoom* room = Room_Data(0);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->backgrounds[0].index, 1);
  EXPECT_TRUE(room->backgrounds[0].visible);
  EXPECT_EQ(room->backgrounds[0].x, -309);
  EXPECT_FALSE(room->backgrounds[0].tileHorizontally);
  EXPECT_EQ(room->backgrounds[7].index, 0);
  EXPECT_TRUE(room->backgrounds[7].foreground);
  EXPECT_TRUE(room->backgrounds[7].tileVertically);
  EXPECT_FALSE(room->backgrounds[1].visible);
  EXPECT_TRUE(room->viewsEnabled);
  EXPECT_TRUE(room->views[0].visible);
  EXPECT_EQ(room->views[0].wview, 1280);
  EXPECT_EQ(room->views[0].object, 1);
}

// The light overlays must not hide the map they are drawn over: a wall mask is black and a wall
// highlight white exactly over the walls of its room (scaled runs included), clear elsewhere; the
// soft light and shadow are white or black glows, clear at their edges.
TEST_F(ImageReadBackTest, LightOverlaysCoverTheirRoomsWallsAndLeaveTheRestClear) {
  const Manifest m = LoadManifestTexts(
      {{"game.yaml", kImageGame},
       {"a.yaml",
        "sprites:\n  spr_wall: {size: [44, 44], origin: [0, 0]}\n"
        "objects:\n  obj_wall: {sprite: spr_wall}\n"
        "backgrounds:\n"
        "  bg_mask: {size: [200, 100], shape: wall_mask, room: r_a}\n"
        "  bg_white: {size: [200, 100], shape: wall_highlight, room: r_a}\n"
        "  bg_glow: {size: [100, 60], shape: soft_light}\n"
        "  bg_shade: {size: [100, 60], shape: soft_shadow}\n"
        "rooms:\n  r_a: {size: [200, 100], instances: [{object: obj_wall, at: [44, 0], scale: [2, 1]},\n"
        "                                           {object: obj_wall, at: [0, 44]}]}\n"}});
  Load(m);
  const TexturePageEntry* mask = Background_Get(Background_Find("bg_mask"))->entry;
  const TexturePageEntry* white = Background_Get(Background_Find("bg_white"))->entry;
  struct Point {
    int x, y;
    bool wall;
  } points[] = {{44, 0, true}, {131, 43, true}, {0, 44, true}, {43, 87, true},   // inside the two runs
                {43, 0, false}, {132, 10, false}, {44, 44, false}, {10, 88, false}, {199, 99, false}};
  for (const Point& p : points) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(Pixel(mask, p.x, p.y), p.wall ? 0xFF000000u : 0u);
    EXPECT_EQ(Pixel(white, p.x, p.y), p.wall ? 0xFFFFFFFFu : 0u);
  }
  for (const char* name : {"bg_glow", "bg_shade"}) {
    SCOPED_TRACE(name);
    const TexturePageEntry* e = Background_Get(Background_Find(name))->entry;
    const uint32_t centre = Pixel(e, 50, 30), rgb = std::string(name) == "bg_glow" ? 0xFFFFFFu : 0u;
    EXPECT_EQ(centre & 0xFFFFFF, rgb);
    EXPECT_GT(centre >> 24, 0xF0u);
    EXPECT_EQ(Pixel(e, 0, 0) >> 24, 0u);
    EXPECT_EQ(Pixel(e, 99, 59) >> 24, 0u);
    // Soft: half way to the edge it is neither clear nor solid.
    const uint32_t half = Pixel(e, 75, 30) >> 24;
    EXPECT_GT(half, 0x10u);
    EXPECT_LT(half, 0xC0u);
  }
}

// A room's placement colours, its colour flag and the floor tiles of its grid (one of them from a
// floor letter's own tile set), as the runner's room reader takes them.
TEST_F(ImageReadBackTest, PlacementColoursAndFloorTilesComeBackThroughTheRoomReader) {
  const Manifest m = LoadManifestTexts(
      {{"game.yaml", "rooms: 2\n"},
       {"a.yaml",
        "objects:\n  obj_a: {}\n  obj_wall: {}\n"
        "backgrounds:\n  bg_clear: {size: [100, 50], shape: clear}\n  bg_tiles: {size: [440, 440], tile: 44}\n"
        "  bg_other: {size: [440, 440], tile: 44}\n"
        "rooms:\n"
        "  r_a: {size: [132, 88], colour_drawn: false, map: maps/a.txt, tileset: bg_tiles, instances: [\n"
        "      {object: obj_a, at: [5, 6], colour: 0xAA000000}, {object: obj_a, at: [7, 8], colour: 0xFF123456}, [obj_a, 9, 9]]}\n"
        "  r_b: {map: maps/r.txt}\n"},
       {"maps/legend.yaml", "'#': {object: obj_wall, merge: true}\n'.': {floor: true}\n',': {floor: true, tileset: bg_other}\n"},
       {"maps/a.txt", "....\n.#,.\n....\n"},
       {"maps/r.txt", "....\n.#..\n....\n"}});
  Load(m);
  const CRoom* a = Room_Data(0);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->showColour);
  ASSERT_TRUE(a->instanceDefinitions.has_value());
  ASSERT_EQ(a->instanceDefinitions->size(), 4u);
  EXPECT_EQ((*a->instanceDefinitions)[0].colour, 0xAA000000u);
  EXPECT_EQ((*a->instanceDefinitions)[1].colour, 0xFF123456u);
  EXPECT_EQ((*a->instanceDefinitions)[2].colour, 0xFFFFFFFFu);
  ASSERT_TRUE(a->tileDefinitions.has_value());
  const std::vector<RoomTileRecord>& tiles = *a->tileDefinitions;
  ASSERT_EQ(tiles.size(), 5u);  // the floor of the 3 x 2 cells but the wall's
  const std::pair<int, int> expected[] = {{44, 0}, {88, 0}, {0, 44}, {44, 44}, {88, 44}};
  for (size_t k = 0; k < tiles.size(); ++k) {
    EXPECT_EQ(std::pair(tiles[k].x, tiles[k].y), expected[k]) << k;
    EXPECT_EQ(tiles[k].background, Background_Find(k == 0 ? "bg_other" : "bg_tiles")) << k;
    EXPECT_EQ(tiles[k].width, 44) << k;
    EXPECT_EQ(tiles[k].height, 44) << k;
    EXPECT_GT(tiles[k].depth, 0) << k;  // under the room's instances
    EXPECT_EQ(tiles[k].colour, 0xFFFFFFFFu) << k;
    for (size_t j = 0; j < k; ++j) EXPECT_NE(tiles[k].id, tiles[j].id);
  }
  // A room without a tile set lays no floor and clears with its colour.
  const CRoom* b = Room_Data(1);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->showColour);
  EXPECT_TRUE(!b->tileDefinitions || b->tileDefinitions->empty());
  // A clear background is transparent all over, its plain corner too.
  const CBackground* clear = Background_Get(Background_Find("bg_clear"));
  ASSERT_NE(clear, nullptr);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{50, 25}, std::pair{99, 49}}) EXPECT_EQ(Pixel(clear->entry, x, y) >> 24, 0u) << x << "," << y;
}

// The game's own manifest: sprites and backgrounds whose index, size, origin and frames the game's
// code relies on come back so from the generated image.
TEST_F(ImageReadBackTest, TheGamesPinnedSpritesAndBackgroundsComeBackAsTheGameUsesThem) {
  const Manifest m = gamedata::LoadManifest(HOLDOUT_SOURCE_DIR "/game/data");
  Load(m);
  struct Expected {
    int index;
    const char* name;
    int width, height, xOrigin, yOrigin, frames;
  } sprites[] = {
      {29, "spr_cursor", 43, 43, 16, 22, 2},          {44, "spr_casing_effect_bullet", 5, 9, 2, 4, 1},
      {51, "spr_medic_aura", 160, 155, 80, 77, 2},    {52, "spr_engineer_aura", 160, 155, 80, 77, 1},
      {376, "spr_tutor_popup", 76, 87, 38, 43, 2},    {375, "spr_tutor_popup_yellow", 52, 54, 26, 27, 1},
      {380, "spr_face", 39, 32, 0, 0, 4},             {382, "spr_face_eng", 39, 32, 0, 0, 2},
      {402, "spr_soldier_0_stand", 44, 44, 22, 22, 1}, {403, "spr_soldier_0_walk", 44, 44, 22, 22, 8},
      {391, "spr_soldier_0_pistol_reload", 44, 44, 22, 22, 10},
      {481, "spr_zombie_armor_attack_bite", 44, 44, 22, 22, 6},
  };
  for (const Expected& e : sprites) {
    const CSprite* s = Sprite_Get(e.index);
    ASSERT_NE(s, nullptr) << e.name;
    EXPECT_STREQ(Sprite_Name(e.index), e.name);
    EXPECT_EQ(s->width, e.width) << e.name;
    EXPECT_EQ(s->height, e.height) << e.name;
    EXPECT_EQ(s->xOrigin, e.xOrigin) << e.name;
    EXPECT_EQ(s->yOrigin, e.yOrigin) << e.name;
    EXPECT_EQ(s->frameCount, e.frames) << e.name;
  }
  // Sprites named without an index, found by name as the game's code finds them.
  const Expected named[] = {
      {0, "spr_grid", 44, 44, 0, 0, 1},        {0, "spr_main_menu", 835, 300, 417, 0, 1},
      {0, "spr_game_logo", 230, 230, 116, 114, 1}, {0, "spr_fly", 61, 35, 44, 17, 15},
      {0, "spr_mods", 48, 49, 24, 24, 30},     {0, "zombie_mask", 32, 32, 16, 16, 1},
      {0, "spr_explosion", 100, 100, 50, 50, 10},
  };
  for (const Expected& e : named) {
    const CSprite* s = Sprite_Get(Sprite_Find(e.name));
    ASSERT_NE(s, nullptr) << e.name;
    EXPECT_EQ(s->width, e.width) << e.name;
    EXPECT_EQ(s->height, e.height) << e.name;
    EXPECT_EQ(s->xOrigin, e.xOrigin) << e.name;
    EXPECT_EQ(s->yOrigin, e.yOrigin) << e.name;
    EXPECT_EQ(s->frameCount, e.frames) << e.name;
  }
  // The main menu's plain corner shows its fill, as the menu's pixel probe expects.
  const CSprite* menu = Sprite_Get(Sprite_Find("spr_main_menu"));
  EXPECT_EQ(Pixel(menu->pageEntries[0], 834, 299), Opaque("spr_main_menu"));
  // Backgrounds: the table's 55 slots, the two pinned tutorial pictures at screen size.
  EXPECT_EQ(Background_Number(), 55);
  EXPECT_STREQ(Background_Name(36), "bg_tutorial");
  EXPECT_STREQ(Background_Name(38), "bg_tutorial_new_map");
  EXPECT_EQ(Background_Get(36)->GetWidth(), 1280);
  EXPECT_EQ(Background_Get(36)->GetHeight(), 688);
  // The objects that draw with a sprite of their own, and the shared collision mask.
  EXPECT_EQ(Object_Lookup(Object_Find("obj_main_menu"))->sprite, Sprite_Find("spr_main_menu"));
  EXPECT_EQ(Object_Lookup(135)->mask, Sprite_Find("zombie_mask"));
}

// Sprites drawn twice come out the same, and a name's fill is the same colour every time.
TEST(ImageDrawingTest, FramesAreTheSameForTheSameSprite) {
  gamedata::LabelFace face(gamedata::LabelFontFile());
  gamedata::Sprite s;
  s.name = "spr_same";
  s.width = 50, s.height = 40, s.frames = 2;
  EXPECT_EQ(gamedata::DrawSpriteFrame(s, 1, face).rgba, gamedata::DrawSpriteFrame(s, 1, face).rgba);
  EXPECT_NE(gamedata::DrawSpriteFrame(s, 0, face).rgba, gamedata::DrawSpriteFrame(s, 1, face).rgba);
  EXPECT_EQ(gamedata::FillEngineColour("spr_same"), gamedata::FillEngineColour("spr_same"));
  EXPECT_NE(gamedata::FillEngineColour("spr_same"), gamedata::FillEngineColour("spr_other"));
  // The label's ink is in the frame: some pixels of the middle row differ from the fill.
  const gamedata::Image frame = gamedata::DrawSpriteFrame(s, 0, face);
  const gamedata::Rgb fill = gamedata::FillColour("spr_same");
  int ink = 0;
  for (int y = 5; y < 35; ++y)
    for (int x = 3; x < 47; ++x) ink += frame.At(x, y)[0] != fill.r;
  EXPECT_GT(ink, 20);
}

}  // namespace
