// The drawn figures and gear: every sprite of the squad, the zombies and combat, and the
// strangers' and civilians' poses of the campaign, is drawn (none falls back to a fill); each
// figure stands on its origin facing +x, its animations move and loop, kinds and armour
// families look apart; weapon pictures keep their proportions in any frame and leave room for
// the crafting lists' mod markers; and an entry's list of styles is laid on in order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/gamedata/art_book.h"
#include "tools/gamedata/art_render.h"
#include "tools/gamedata/manifest.h"

namespace figures_art_test {

namespace {

using gamedata::Image;
using gamedata::Manifest;
using gamedata::ManifestError;

const Manifest& RealManifest() {
  static const Manifest m = [] {
    Manifest loaded = gamedata::LoadManifest(HOLDOUT_SOURCE_DIR "/game/data");
    loaded.art = gamedata::LoadArtBook(HOLDOUT_SOURCE_DIR "/game/art", loaded);
    return loaded;
  }();
  return m;
}

const gamedata::Sprite& SpriteNamed(const std::string& name) {
  for (const gamedata::Sprite& s : RealManifest().sprites)
    if (s.name == name) return s;
  ADD_FAILURE() << "no sprite " << name;
  static const gamedata::Sprite none;
  return none;
}

// Frames are drawn once per run: several tests look at the same ones.
const Image& Frame(const std::string& name, int frame) {
  static std::map<std::pair<std::string, int>, Image> cache;
  static gamedata::ArtFaces faces;
  auto it = cache.find({name, frame});
  if (it != cache.end()) return it->second;
  const gamedata::Sprite& s = SpriteNamed(name);
  const Image image = gamedata::RenderArtFrame(*RealManifest().art, RealManifest().art->entries.at(name), frame, s.frames,
                                               s.width, s.height, faces);
  return cache.emplace(std::make_pair(name, frame), image).first->second;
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

bool Opaque(const Image& im, int x, int y) { return im.At(x, y)[3] > 200; }

// The figures: the sprites drawn as characters in the manifest's own words (44 x 44 poses).
std::vector<const gamedata::Sprite*> Figures() {
  std::vector<const gamedata::Sprite*> out;
  for (const gamedata::Sprite& s : RealManifest().sprites)
    if (!s.name.empty() && s.shape == gamedata::SpriteShape::Disc) out.push_back(&s);
  return out;
}

TEST(FiguresArtTest, EverySpriteOfTheSquadZombiesCombatAndTheStrangersIsDrawn) {
  const Manifest& m = RealManifest();
  const std::vector<std::string> fills = gamedata::FillOnlyArt(m);
  const std::set<std::string> fill(fills.begin(), fills.end());
  const std::set<std::string> families = {"survivors.yaml", "zombies.yaml", "combat.yaml"};
  int drawn = 0;
  for (const gamedata::Sprite& s : m.sprites) {
    if (s.name.empty()) continue;
    const bool ours = families.count(s.where.file) || (s.where.file == "campaign.yaml" && s.shape == gamedata::SpriteShape::Disc);
    if (!ours) continue;
    EXPECT_FALSE(fill.count(s.name)) << s.name << " is still a labelled fill";
    ++drawn;
  }
  EXPECT_GT(drawn, 170);
  // No character anywhere is left a disc.
  for (const gamedata::Sprite* s : Figures()) EXPECT_TRUE(m.art->entries.count(s->name)) << s->name;
}

// The game draws a figure at its origin and turns it by its facing: the origin is the figure's
// middle (opaque in every frame), the frame's corners stay clear so a turned figure is not cut,
// and an armed figure holds its weapon out toward +x.
TEST(FiguresArtTest, EachFigureStandsOnItsOriginAndFacesPlusX) {
  for (const gamedata::Sprite* s : Figures()) {
    ASSERT_EQ(s->width, 44) << s->name;
    for (int f = 0; f < s->frames; ++f) {
      const Image& im = Frame(s->name, f);
      EXPECT_TRUE(Opaque(im, s->xOrigin, s->yOrigin)) << s->name << " frame " << f;
      for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {43, 0}, {0, 43}, {43, 43}})
        EXPECT_EQ(im.At(x, y)[3], 0) << s->name << " frame " << f << " corner " << x << ", " << y;
    }
  }
  for (const char* armed : {"spr_soldier_0_rifle_stand", "spr_soldier_2_shotgun_stand", "spr_soldier_3_rpg_stand",
                            "spr_soldier_1_pistol_stand", "spr_punk_riffle_stand", "spr_civilian_pistol_stand",
                            "spr_human_riffle_stand"}) {
    const Image& im = Frame(armed, 0);
    int front = 0, back = 0;
    for (int y = 0; y < 44; ++y)
      for (int x = 0; x < 44; ++x)
        if (Opaque(im, x, y) && (x >= 34 || x <= 9)) (x >= 34 ? front : back) += 1;
    EXPECT_GT(front, back) << armed << ": the weapon is not held out toward +x";
    EXPECT_GT(front, 8) << armed;
  }
}

// At the game's speeds a walk, a shot's kick, a reload, a punch, a swing and a bite must move:
// frames differ from the first, and a cycle (walks, work) closes on itself no harder than it
// steps between its own frames.
TEST(FiguresArtTest, AnimationsMoveAndCyclesLoop) {
  int checked = 0;
  for (const gamedata::Sprite* s : Figures()) {
    if (s->frames < 3) continue;
    ++checked;
    int largest = 0, total = 0;
    for (int f = 1; f < s->frames; ++f) {
      const int step = Changed(Frame(s->name, f - 1), Frame(s->name, f));
      largest = std::max(largest, step);
      total += Changed(Frame(s->name, 0), Frame(s->name, f)) > 0;
    }
    EXPECT_GE(total, s->frames / 2) << s->name << ": most frames look like the first";
    const int peak = Changed(Frame(s->name, 0), Frame(s->name, s->frames / 2));
    EXPECT_GT(peak, 12) << s->name << ": the middle of the motion hardly differs from its start";
    const bool cycle = s->name.find("walk") != std::string::npos || s->name.find("work") != std::string::npos ||
                       s->name.rfind("spr_npc_", 0) == 0;
    if (cycle) {
      EXPECT_LE(Changed(Frame(s->name, s->frames - 1), Frame(s->name, 0)), 2 * largest + 4)
          << s->name << ": the cycle jumps where it loops";
    }
  }
  EXPECT_GT(checked, 90);
  // A shot kicks back at once and settles: its first frame is the hardest.
  for (const char* fire : {"spr_soldier_0_rifle_fire", "spr_soldier_1_pistol_fire", "spr_soldier_2_shotgun_fire"})
    EXPECT_GT(Changed(Frame(fire, 0), Frame(fire, 2)), Changed(Frame(fire, 1), Frame(fire, 2))) << fire;
}

// A player tells the armour families, the classes and the zombie kinds apart at a glance.
TEST(FiguresArtTest, FamiliesClassesAndKindsLookApart) {
  const std::vector<std::vector<std::string>> groups = {
      {"spr_soldier_0_rifle_stand", "spr_soldier_1_rifle_stand", "spr_soldier_2_rifle_stand", "spr_soldier_3_rifle_stand"},
      {"spr_soldier_0_stand", "spr_medic_stand", "spr_engineer_stand", "spr_engineer_arm_stand", "spr_engineer_radar_stand"},
      {"spr_punk_riffle_stand", "spr_human_riffle_stand", "spr_soldier_0_rifle_stand"},
      {"spr_npc_1", "spr_npc_2", "spr_npc_3"},
      {"spr_zomb_stand1", "spr_zomb_stand2", "spr_zomb_stand3", "spr_zomb_stand4", "spr_zomb_fast_stand", "spr_zomb_fat_stand",
       "spr_zomb_mutation_stand", "spr_zombie_armor_stand", "spr_zombie_crawl_1_stand"},
  };
  for (const auto& group : groups)
    for (size_t i = 0; i < group.size(); ++i)
      for (size_t j = i + 1; j < group.size(); ++j)
        EXPECT_GT(Changed(Frame(group[i], 0), Frame(group[j], 0)), 30) << group[i] << " looks like " << group[j];
}

// A weapon's own drawing keeps its proportions in frames of any shape, and leaves each of its
// level's mod markers (the crafting lists' offsets from the picture's origin, 12 pixels round)
// a clear ring.
TEST(FiguresArtTest, WeaponPicturesKeepTheirProportionsAndLeaveTheModMarkersClear) {
  // The drawing's box, the item pictures' model chip (their bottom-right corner) left out.
  auto box = [](const Image& im) {
    int left = im.width, right = -1, top = im.height, bottom = -1;
    for (int y = 0; y < im.height; ++y)
      for (int x = 0; x < im.width; ++x)
        if (im.At(x, y)[3] > 128 && (x < im.width - 14 || y < im.height - 12)) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    return std::pair<double, double>(right - left + 1, bottom - top + 1);
  };
  // The same axe in a 60 x 50 and in a 99 x 60 item picture; the revolver (76 x 32 in its
  // drawing) in an 81 x 42 one.
  {
    const auto [aw, ah] = box(Frame("spr_item_class6", 1));
    const auto [bw, bh] = box(Frame("spr_item_class19", 0));
    EXPECT_NEAR(aw / ah, bw / bh, 0.15 * aw / ah);
    const auto [cw, ch] = box(Frame("spr_item_class2", 0));
    EXPECT_NEAR(cw / ch, 76.0 / 32, 0.4);
  }
  struct Marker {
    int dx, dy;
  };
  const struct {
    const char* sprite;
    std::vector<std::vector<Marker>> levels;
  } weapons[] = {
      {"spr_melee_icon", {{{15, 14}}, {{21, 11}, {-48, 1}}, {{27, -16}, {-6, 19}}}},
      {"spr_pistol_icon", {{{-15, 6}}, {{-23, 7}, {-5, -23}, {-41, -6}}, {{-18, 10}, {-9, -23}}}},
      {"spr_rifle_icon", {{{-6, -28}, {-43, 4}}, {{-1, -29}, {-41, 11}}, {{-4, -25}, {-31, 6}, {-51, 14}}}},
      {"spr_shotgun_icon", {{{-8, -21}, {-33, 3}}, {{-25, 8}, {7, 16}, {4, -21}}, {{-38, 11}, {-8, 19}, {-9, -20}}}},
      {"spr_soldier_rpg_icon", {{{-3, -26}, {32, 5}}, {{-32, 6}, {-4, -23}}, {{-21, -21}, {10, -24}}}},
  };
  for (const auto& w : weapons) {
    const gamedata::Sprite& s = SpriteNamed(w.sprite);
    for (int level = 0; level < 3; ++level)
      for (int f = 2 * level; f <= 2 * level + 1; ++f) {
        const Image& im = Frame(w.sprite, f);
        int shown = 0;
        for (int y = 0; y < im.height; ++y)
          for (int x = 0; x < im.width; ++x) shown += im.At(x, y)[3] > 0;
        EXPECT_GT(shown, im.width * im.height / 10) << w.sprite << " frame " << f;
        for (const Marker& m : w.levels[size_t(level)])
          for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x)
              if (std::hypot(x + 0.5 - (s.xOrigin + m.dx), y + 0.5 - (s.yOrigin + m.dy)) < 13) {
                ASSERT_EQ(im.At(x, y)[3], 0) << w.sprite << " frame " << f << " touches the marker at " << m.dx << ", " << m.dy;
              }
      }
  }
}

// A small manifest for the styles' cases.
const Manifest& Small() {
  static const Manifest m = gamedata::LoadManifestTexts(
      {{"game.yaml", "name: t\nrooms: 1\n"},
       {"a.yaml", "sprites:\n  spr_a: {size: [20, 10], frames: 2}\nrooms:\n  r_a: {index: 0}\n"}});
  return m;
}

TEST(FiguresArtTest, AListOfStylesIsLaidOnInOrder) {
  const std::string styles =
      "styles:\n"
      "  base: {source: s.svg, params: {a: 1, b: 2, c: 3}}\n"
      "  look: {params: {b: 20, d: [4, 5]}}\n"
      "  pose: {params: {c: 30, d: 40}}\n";
  const auto book = gamedata::LoadArtBookTexts(
      {{"s.svg", "<svg/>"}, {"a.yaml", styles + "sprites:\n  spr_a: {style: [base, look, pose], params: {a: 100}}\n"}}, Small());
  const gamedata::ArtEntry& e = book->entries.at("spr_a");
  EXPECT_EQ(e.source, "s.svg");
  EXPECT_EQ(gamedata::ArtParam(e, "a", 0), "100");  // the entry wins
  EXPECT_EQ(gamedata::ArtParam(e, "b", 0), "20");   // a later style wins over an earlier one
  EXPECT_EQ(gamedata::ArtParam(e, "c", 1), "30");
  EXPECT_EQ(gamedata::ArtParam(e, "d", 1), "40");   // a list replaced by a single value
  const struct {
    const char* yaml;
    const char* message;
  } refused[] = {
      {"sprites:\n  spr_a: {style: [base, nothing]}\n", "no style nothing"},
      {"sprites:\n  spr_a: {style: []}\n", "one to 16 styles"},
      {"sprites:\n  spr_a: {style: [look, pose]}\n", "no source"},
      {"sprites:\n  spr_a: {style: [base, base, base, base, base, base, base, base, base, base, base, base, base, base, base, base, "
       "base]}\n",
       "one to 16 styles"},
  };
  for (const auto& r : refused) {
    try {
      gamedata::LoadArtBookTexts({{"s.svg", "<svg/>"}, {"a.yaml", styles + r.yaml}}, Small());
      ADD_FAILURE() << "accepted " << r.yaml;
    } catch (const ManifestError& x) {
      EXPECT_NE(std::string(x.what()).find(r.message), std::string::npos) << x.what();
    }
  }
}

}  // namespace

}  // namespace figures_art_test
