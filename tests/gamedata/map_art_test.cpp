// The maps' drawn art: every sprite and background of the maps is drawn (but the fight's effects,
// which the characters' art draws); what a container or a blocking piece shows stays inside the
// box it blocks; a highlighted frame differs from the normal one; the floor tiles beside walls draw
// the wall's edge on the sides the generator picks them for; the maps' pictures follow their
// rooms' layouts; and the descriptions' {{each}} gives a part per placed instance.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tools/gamedata/art_book.h"
#include "tools/gamedata/art_render.h"
#include "tools/gamedata/manifest.h"
#include "tools/gamedata/maps.h"
#include "tests/gamedata/real_art.h"

namespace map_art_test {

namespace {

using gamedata::Manifest;

const Manifest& RealManifest() { return real_art::Manifest(); }

const gamedata::Sprite& SpriteOf(const std::string& name) {
  for (const gamedata::Sprite& s : RealManifest().sprites)
    if (s.name == name) return s;
  throw std::runtime_error("no sprite " + name);
}

gamedata::Image Frame(const std::string& name, int frame) {
  static gamedata::ArtFaces faces;
  const Manifest& m = RealManifest();
  for (const gamedata::Sprite& s : m.sprites)
    if (s.name == name) return gamedata::RenderArtFrame(*m.art, m.art->entries.at(name), frame, s.frames, s.width, s.height, faces);
  for (const gamedata::Background& b : m.backgrounds)
    if (b.name == name) return gamedata::RenderArtFrame(*m.art, m.art->entries.at(name), 0, 1, b.width, b.height, faces);
  throw std::runtime_error("no art " + name);
}

uint32_t Rgb(const gamedata::Image& image, int x, int y) {
  const uint8_t* p = image.At(x, y);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// The fight's effects that the maps declare and the characters' art draws.
bool FightEffect(const std::string& name) {
  for (const char* prefix : {"spr_blood_", "spr_glass_effect_", "spr_zombie_part", "spr_explosion", "spr_gun_flare", "spr_spark",
                             "spr_p_smoke", "spr_eritrocite"})
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

TEST(MapArtTest, EverySpriteAndBackgroundOfTheMapsIsDrawn) {
  const Manifest& m = RealManifest();
  const std::vector<std::string> fills = gamedata::FillOnlyArt(m);
  const std::set<std::string> fill(fills.begin(), fills.end());
  int drawn = 0;
  for (const gamedata::Sprite& s : m.sprites)
    if (!s.name.empty() && s.where.file == "maps.yaml" && !FightEffect(s.name) && s.shape != gamedata::SpriteShape::Glow) {
      EXPECT_FALSE(fill.count(s.name)) << s.name << " is still a labelled fill";
      ++drawn;
    }
  for (const gamedata::Background& b : m.backgrounds)
    if (!b.name.empty() && b.where.file == "maps.yaml") {
      EXPECT_FALSE(fill.count(b.name)) << b.name << " is still a labelled fill";
      ++drawn;
    }
  EXPECT_GT(drawn, 110);
}

// A container, car or workbench blocks the cells of its box: nothing solid of its drawing lies
// outside it (its soft shadow may, a pixel of edge may); and each shows something in it.
TEST(MapArtTest, WhatABoxedSpriteShowsStaysInsideItsBox) {
  const Manifest& m = RealManifest();
  int checked = 0;
  for (const gamedata::Sprite& s : m.sprites) {
    if (s.name.empty() || s.where.file != "maps.yaml" || !s.hasBBox || !m.art->entries.count(s.name)) continue;
    for (int f = 0; f < s.frames; ++f) {
      const gamedata::Image image = Frame(s.name, f);
      int outside = 0, inside = 0;
      for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
          const bool in = x >= s.bboxLeft - 1 && x <= s.bboxRight + 1 && y >= s.bboxTop - 1 && y <= s.bboxBottom + 1;
          const int alpha = image.At(x, y)[3];
          if (!in && alpha >= 128) ++outside;
          if (in && alpha >= 128) ++inside;
        }
      EXPECT_EQ(outside, 0) << s.name << " frame " << f << " shows " << outside << " solid pixels outside its box";
      EXPECT_GT(inside, (s.bboxRight - s.bboxLeft) * (s.bboxBottom - s.bboxTop) / 3) << s.name << " frame " << f;
    }
    ++checked;
  }
  EXPECT_GE(checked, 20);
}

// Frame 1 of what a survivor works at is its highlighted look: it must be told from frame 0.
TEST(MapArtTest, TheHighlightedFrameDiffersFromTheNormalOne) {
  for (const char* name : {"spr_bullets_normal", "spr_wood", "spr_kiosk_medic_1", "spr_accessory_1", "spr_crafting_table",
                           "spr_car_ambulance_head", "spr_car_tutorial_head", "spr_car_quest", "spr_int_computer_1",
                           "spr_int_chemical_plant", "s_int_doctor", "spr_hospital_door", "spr_door_lab"}) {
    const gamedata::Image normal = Frame(name, 0), lit = Frame(name, 1);
    int differing = 0;
    for (int y = 0; y < normal.height; ++y)
      for (int x = 0; x < normal.width; ++x) differing += Rgb(normal, x, y) != Rgb(lit, x, y);
    EXPECT_GT(differing, normal.width + normal.height) << name;
  }
  // A window's hover twin is drawn where the window is (their origins differ by a pixel or two).
  const gamedata::Sprite &glass = SpriteOf("spr_glass"), &hover = SpriteOf("spr_glass_hover");
  const gamedata::Image pane = Frame("spr_glass", 0), lit = Frame("spr_glass_hover", 0);
  const int dx = hover.xOrigin - glass.xOrigin, dy = hover.yOrigin - glass.yOrigin;
  EXPECT_EQ(Rgb(lit, glass.xOrigin + dx, glass.yOrigin + dy), Rgb(pane, glass.xOrigin, glass.yOrigin));
}

// Tile n of a floor set draws the wall's edge on the sides n names (north 1, east 2, south 4,
// west 8) and the plain floor elsewhere; the generator picks tile n for a cell whose sides meet
// walls or windows there (a doorway is an opening).
TEST(MapArtTest, FloorTilesBesideWallsDrawTheWallsEdgeOnTheirSides) {
  const gamedata::Image set = Frame("bg_hospital_tileset", 0);
  const uint32_t wall = 0x2a2f35;
  for (int n = 0; n < 16; ++n) {
    const int left = n % 10 * 44, top = n / 10 * 44;
    const struct {
      int bit, x, y;
    } sides[] = {{1, 22, 1}, {2, 42, 22}, {4, 22, 42}, {8, 1, 22}};
    for (const auto& side : sides)
      EXPECT_EQ(Rgb(set, left + side.x, top + side.y) == wall, (n & side.bit) != 0) << "tile " << n << " side " << side.bit;
    EXPECT_EQ(Rgb(set, left + 24, top + 24), Rgb(set, 24, 24)) << "tile " << n << " keeps the floor in its middle";
  }
  const gamedata::Legend legend = gamedata::ParseLegend(
      "maps/legend.yaml", "'#': {object: obj_wall, merge: true}\n'W': {object: obj_window, turn: true}\n'.': {floor: true}\n"
                          "'=': {object: obj_closed_area, merge: true}\n'a': {object: obj_ammo_crate, floor: true}\n"
                          "'D': {object: obj_door, turn: true}\n");
  const gamedata::PlacedGrid grid = gamedata::PlaceGrid("maps/m.txt",
                                                        "     \n"
                                                        " ###W\n"
                                                        " #.a.\n"
                                                        " #..=\n"
                                                        " #D##\n",
                                                        legend, {});
  std::vector<std::vector<int>> tiles;
  for (const gamedata::RoomTile& t : grid.floor) tiles.push_back({t.x, t.y, t.left, t.top});
  EXPECT_EQ(tiles, (std::vector<std::vector<int>>{
                       {44, 44, 9 * 44, 0},  // walls north and west: 1 + 8
                       {88, 44, 44, 0},      // the crate's cell, a wall north: 1
                       {132, 44, 44, 0},     // a window north: 1 (the closed area south is no wall)
                       {44, 88, 8 * 44, 0},  // a wall west, the doorway south: 8
                       {88, 88, 4 * 44, 0}}));  // a wall south: 4 (a closed area east is no wall)
}

// The bar's picture follows its room: its walls' colour where the room's walls stand, its floor
// between them, the ground outside.
TEST(MapArtTest, AMapsPictureIsDrawnFromItsRoomsLayout) {
  const Manifest& m = RealManifest();
  const gamedata::Image bar = Frame("bg_nmap_bar", 0);
  const std::vector<gamedata::ArtRect>& walls = m.art->rects.at({"r_nmap_bar", "obj_wall"});
  ASSERT_GE(walls.size(), 10u);
  int onWalls = 0;
  for (const gamedata::ArtRect& r : walls) {
    const int x = int(r.x + r.w / 2) - 67, y = int(r.y + r.h - 8) - 111;
    if (x >= 0 && y >= 0 && x < bar.width && y < bar.height) onWalls += Rgb(bar, x, y) == 0x75584c;
  }
  EXPECT_GE(onWalls, int(walls.size()) - 2);
  const gamedata::ArtRect& b = m.art->rects.at({"r_nmap_bar", "obj_wall:bounds"})[0];
  EXPECT_NE(Rgb(bar, int(b.x + b.w) - 67 + 100, 300), Rgb(bar, int(b.x) - 67 + 70, 150));  // ground outside, boards inside
}

// {{each ROOM OBJECT PART}}: the part once per placed instance, with its rectangle (scaled, turned)
// and number; the bounds round them; a parameter may name the room; refusals say what is wrong.
TEST(MapArtTest, EachGivesAPartForEveryInstanceTheRoomPlaces) {
  const Manifest m = gamedata::LoadManifestTexts(
      {{"game.yaml", "name: t\nrooms: 1\n"},
       {"a.yaml",
        "objects:\n  obj_box: {sprite: spr_box}\n"
        "sprites:\n  spr_box: {size: [44, 20], origin: [0, 0]}\n  spr_pic: {size: [8, 8]}\n"
        "rooms:\n  r_a: {index: 0, instances: [[obj_box, 10, 20], {object: obj_box, at: [100, 50], scale: [2, 1]},\n"
        "    {object: obj_box, at: [200, 200], angle: 90}]}\n"}});
  const char* svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">{{each @room obj_box box}}|{{each r_a obj_box:bounds box}}</svg>";
  const auto book = gamedata::LoadArtBookTexts(
      {{"parts.svg", "<svg><g id=\"box\"><r {{rx}},{{ry}},{{rw}},{{rh}},{{ri}}/></g></svg>"},
       {"a.yaml", std::string("parts: [parts.svg]\nsprites:\n  spr_pic: {svg: '") + svg + "', params: {room: r_a}}\n"}},
      m);
  const gamedata::ArtEntry& e = book->entries.at("spr_pic");
  const std::string out = gamedata::ExpandArtTemplate(*book, e, e.svg, 0, 1, 8, 8);
  EXPECT_NE(out.find("<r 10,20,44,20,0/></g><g id=\"box\"><r 100,50,88,20,1/></g><g id=\"box\"><r 200,156,20,44,2/>"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("|<g id=\"box\"><r 10,20,210,180,0/>"), std::string::npos) << out;
  for (const auto& [template_, message] : std::vector<std::pair<std::string, std::string>>{
           {"{{each r_b obj_box box}}", "no room r_b"},
           {"{{each r_a obj_box nothing}}", "no part nothing"},
           {"{{each r_a obj_box}}", "takes a room, an object and a part"},
           {"{{each @place obj_box box}}", "no parameter place"},
           {"{{each r_a obj_box box", "not closed"}}) {
    gamedata::ArtEntry bad = e;
    bad.svg = template_;
    try {
      gamedata::ExpandArtTemplate(*book, bad, bad.svg, 0, 1, 8, 8);
      ADD_FAILURE() << template_ << " was taken";
    } catch (const gamedata::ManifestError& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << template_ << ": " << error.what();
    }
  }
  // An object the room does not place gives nothing.
  gamedata::ArtEntry none = e;
  none.svg = "[{{each r_a obj_nothing box}}]";
  EXPECT_EQ(gamedata::ExpandArtTemplate(*book, none, none.svg, 0, 1, 8, 8), "[]");
}

}  // namespace

}  // namespace map_art_test
