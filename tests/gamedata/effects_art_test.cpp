// The fight's effects: blood stamps and spray, a zombie's pieces, glass, the blast, sparks, the
// muzzle flash, the smoke particle and the planning grid's cell are all drawn (none is a fill);
// each frame has something in it and keeps clear of its edges, so a turned or faded stamp is
// never cut; the spray and the blast change from frame to frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/gamedata/art_book.h"
#include "tools/gamedata/art_render.h"
#include "tools/gamedata/manifest.h"

namespace effects_art_test {

namespace {

using gamedata::Image;
using gamedata::Manifest;

const Manifest& RealManifest() {
  static const Manifest m = [] {
    Manifest loaded = gamedata::LoadManifest(HOLDOUT_SOURCE_DIR "/game/data");
    loaded.art = gamedata::LoadArtBook(HOLDOUT_SOURCE_DIR "/game/art", loaded);
    return loaded;
  }();
  return m;
}

const gamedata::Sprite* SpriteNamed(const std::string& name) {
  for (const gamedata::Sprite& s : RealManifest().sprites)
    if (s.name == name) return &s;
  return nullptr;
}

const Image& Frame(const std::string& name, int frame) {
  static std::map<std::pair<std::string, int>, Image> cache;
  static gamedata::ArtFaces faces;
  auto it = cache.find({name, frame});
  if (it != cache.end()) return it->second;
  const gamedata::Sprite& s = *SpriteNamed(name);
  const Image image = gamedata::RenderArtFrame(*RealManifest().art, RealManifest().art->entries.at(name), frame, s.frames,
                                               s.width, s.height, faces);
  return cache.emplace(std::make_pair(name, frame), image).first->second;
}

const std::vector<std::string>& Effects() {
  static const std::vector<std::string> names = {
      "spr_blood_effect_1", "spr_blood_effect_2", "spr_blood_effect_3", "spr_blood_effect_4", "spr_blood_effect_5",
      "spr_blood_effect_6", "spr_blood_effect_7", "spr_blood_spray",    "spr_zombie_part1",   "spr_zombie_part2",
      "spr_zombie_part3",   "spr_zombie_part4",   "spr_glass_effect_1", "spr_glass_effect_2", "spr_glass_effect_3",
      "spr_explosion",      "spr_spark",          "spr_gun_flare_effect", "spr_p_smoke",        "spr_eritrocite"};
  return names;
}

// Pixels whose colour or cover differs clearly between two frames.
int Changed(const Image& a, const Image& b) {
  int n = 0;
  for (size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
    n += d > 40;
  }
  return n;
}

TEST(EffectsArtTest, EveryEffectAndTheGridCellIsDrawn) {
  const std::vector<std::string> fills = gamedata::FillOnlyArt(RealManifest());
  const std::set<std::string> fill(fills.begin(), fills.end());
  std::vector<std::string> names = Effects();
  names.push_back("spr_grid");
  for (const std::string& name : names) {
    ASSERT_TRUE(SpriteNamed(name)) << name;
    EXPECT_FALSE(fill.count(name)) << name << " is still a labelled fill";
    EXPECT_TRUE(RealManifest().art->entries.count(name)) << name;
  }
}

// The effects are turned, scaled and faded in play: every frame holds something, and its
// outermost pixels are (nearly) clear so no edge of the picture shows as a cut.
TEST(EffectsArtTest, EachFrameHoldsSomethingAndKeepsClearOfItsEdges) {
  for (const std::string& name : Effects()) {
    const gamedata::Sprite& s = *SpriteNamed(name);
    for (int f = 0; f < s.frames; ++f) {
      const Image& im = Frame(name, f);
      ASSERT_EQ(im.width, s.width);
      ASSERT_EQ(im.height, s.height);
      int covered = 0, edge = 0;
      for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
          const int a = im.At(x, y)[3];
          covered += a > 32;
          if (x == 0 || y == 0 || x == im.width - 1 || y == im.height - 1) edge = std::max(edge, a);
        }
      EXPECT_GE(covered, 4) << name << " frame " << f << " is empty";
      EXPECT_LE(edge, 24) << name << " frame " << f << " reaches its edge";
    }
  }
}

// The spray flies outward: each frame differs from the one before, and its drops lie farther
// along +x (the direction it is turned to) in the last frame than in the first.
TEST(EffectsArtTest, TheSprayAndTheBlastChangeFromFrameToFrame) {
  for (const char* name : {"spr_blood_spray", "spr_explosion", "spr_gun_flare_effect"}) {
    const int frames = SpriteNamed(name)->frames;
    for (int f = 1; f < frames; ++f) EXPECT_GT(Changed(Frame(name, f - 1), Frame(name, f)), 10) << name << " frame " << f;
  }
  auto reach = [](const Image& im) {
    int far = 0;
    for (int y = 0; y < im.height; ++y)
      for (int x = 0; x < im.width; ++x)
        if (im.At(x, y)[3] > 128) far = std::max(far, x);
    return far;
  };
  EXPECT_GT(reach(Frame("spr_blood_spray", 7)), reach(Frame("spr_blood_spray", 0)) + 12);
  // Blood is dark red where it is opaque: red well above green and blue.
  for (const char* name : {"spr_blood_effect_1", "spr_blood_effect_4", "spr_blood_spray"}) {
    const Image& im = Frame(name, 0);
    const uint8_t* p = im.At(im.width / 2, im.height / 2);
    EXPECT_GT(p[0], 2 * std::max(p[1], p[2]) + 30) << name;
  }
}

}  // namespace

}  // namespace effects_art_test
