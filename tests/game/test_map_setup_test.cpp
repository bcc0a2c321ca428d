// The test map as its room places it: what each kind of placement counts, the controllers (the
// interface's before the mission's, the spawn pad in place of the wave controller), the view and
// the clear foreground, and each placed instance's creation code applied after its Create.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/game/effects_test_support.h"
#include "tests/game/grid_test_support.h"

namespace test_map_setup_test {

namespace {

using namespace grid_test;
using effects_test::Get;

// The instances of exactly this object (not its children).
std::vector<CInstance*> Exactly(GameHarness& h, int object) {
  std::vector<CInstance*> out;
  for (CInstance* i : h.Instances(object))
    if (Get(h, i, "object_index") == object) out.push_back(i);
  return out;
}

// The placements with creation code.
const std::set<double> kCoded = {100307, 100308, 100309, 100310, 100327, 100328, 100329,
                                 100332, 100337, 100339, 100342, 100343, 100344, 100359};

CInstance* ById(GameHarness& h, int object, double id) {
  for (CInstance* i : h.Instances(object))
    if (i->id == id) return i;
  return nullptr;
}

TEST(TestMapSetupTest, ThePlacementsByKindAndTheRoom) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    const struct Count {
      int object;
      size_t placed;
    } counts[] = {
        {res::obj_movement_controller, 1}, {res::obj_interface_controller, 1}, {res::obj_effects_controller, 1},
        {res::obj_session_survival, 1}, {res::obj_lighting_controller, 1}, {res::obj_bg_music, 1},
        {res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 14}, {res::obj_spawn_buttons_pad, 1}, {res::obj_zombie_killer, 3},
        {res::obj_wall, 13}, {res::obj_window, 1}, {res::obj_door, 1}, {res::obj_crafting_table, 1},
        {res::obj_table_terminal, 1}, {res::obj_monitor, 1}, {res::obj_medical_table, 2}, {res::obj_medical_table_small, 2},
        {res::obj_light, 7}, {res::obj_light_small, 2}, {res::obj_light_off, 1}, {res::obj_fg_wires, 2}, {res::obj_fg_camera, 1},
        {res::obj_enc_spawn_position, 4}, {res::obj_enc_turret_spawn_pos, 4}, {res::obj_survivor_extra_spawn_pos, 8},
        {res::obj_accessory_crate, 1}, {res::obj_wood_crate, 1}, {res::obj_medical_crate, 1}, {res::obj_ammo_crate, 1},
        {res::obj_office_chair, 3},
    };
    size_t total = 0;
    for (const Count& c : counts) {
      EXPECT_EQ(Exactly(h, c.object).size(), c.placed) << c.object;
      total += c.placed;
    }
    EXPECT_EQ(total, 88u);
    EXPECT_TRUE(h.Instances(res::obj_spawn_controller).empty()) << "the pad is the map's only source of zombies";

    // Placed in order: the interface controller before the mission controller.
    EXPECT_LT(h.Instances(res::obj_interface_controller).at(0)->id, h.Instances(res::obj_session_survival).at(0)->id);
    // The pad and its five buttons in a row below its middle.
    CInstance* pad = h.Instances(res::obj_spawn_buttons_pad).at(0);
    EXPECT_EQ(pad->x, 503);
    EXPECT_EQ(pad->y, 156);
    std::vector<double> buttons;
    for (CInstance* b : h.Instances(res::obj_spawn_button)) {
      EXPECT_EQ(b->y, 142);
      buttons.push_back(b->x);
    }
    EXPECT_EQ(buttons, (std::vector<double>{204, 289, 374, 459, 544}));
    // The placements' turns and scales.
    const struct Placed {
      int object;
      double x, y, angle, xscale, yscale;
    } placed[] = {
        {res::obj_crafting_table, 154, 374, 0, -1, -1}, {res::obj_medical_table, 836, 507, 90, 1, 1},
        {res::obj_medical_table_small, 682, 417, -90, 1, 1}, {res::obj_zombie_killer, 1100, 352, 0, 1, 5},
    };
    for (const Placed& p : placed) {
      CInstance* found = nullptr;
      for (CInstance* i : Exactly(h, p.object))
        if (i->x == p.x && i->y == p.y) found = i;
      ASSERT_TRUE(found) << p.object;
      EXPECT_EQ(Get(h, found, "image_angle"), p.angle) << p.object;
      EXPECT_EQ(Get(h, found, "image_xscale"), p.xscale) << p.object;
      EXPECT_EQ(Get(h, found, "image_yscale"), p.yscale) << p.object;
    }

    // View 0 shows the room from y 43; the room is cleared to black; layer 7 is the shadow mask as
    // a foreground.
    CInstance* session = h.Instances(res::obj_session_survival).at(0);
    EXPECT_EQ(Get(h, session, "view_yview", 0), 43);
    EXPECT_EQ(Get(h, session, "view_hview", 0), 688);
    EXPECT_EQ(Get(h, session, "background_colour"), 0);
    EXPECT_EQ(Get(h, session, "background_showcolour"), 1);
    EXPECT_EQ(Get(h, session, "background_index", 7), res::shadow_mask);
    EXPECT_EQ(Get(h, session, "background_foreground", 7), 1);
    EXPECT_EQ(Get(h, session, "background_visible", 7), 1);
    // The foreground is clear: the medical corner's table shows its frame 1 (its sheet's colour at
    // its art note's probe) through it, without the darkness.
    effects_test::WithoutDarkness(h);
    CInstance* table = ById(h, res::obj_medical_table, 100332);
    ASSERT_TRUE(table);
    h.Step();
    const res::Probe& sheet = res::probe::spr_medical_table;
    const int px = 198 - 19 + sheet.x, py = 529 - 37 + sheet.y;
    EXPECT_EQ(h.Pixel(px, py), game_test::ProbePixel(sheet, 1)) << std::hex << h.Pixel(px, py);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Each code row's values once the room has started: the containers' stock, the furniture's
// frames, and the lights' looks, the code winning over the Create and the Create over the
// placement.
TEST(TestMapSetupTest, TheCreationCodeAfterEachCreate) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    const struct Stock {
      double id;
      int object;
      double amount, perAction;
    } stock[] = {
        {100307, res::obj_accessory_crate, 50000, 1},
        {100308, res::obj_wood_crate, 5000, 1},
        {100309, res::obj_medical_crate, 5000, 1},
        {100310, res::obj_ammo_crate, 10000, 5},
    };
    for (const Stock& s : stock) {
      CInstance* crate = ById(h, s.object, s.id);
      ASSERT_TRUE(crate) << s.id;
      EXPECT_EQ(Real(h.Var(crate, var::interactions_maximum)), s.amount) << s.id;
      EXPECT_EQ(Real(h.Var(crate, var::interactions_remaining)), s.amount) << s.id;
      EXPECT_EQ(Real(h.Var(crate, var::mined_at_one_time)), s.perAction) << s.id;
    }
    EXPECT_EQ(Get(h, ById(h, res::obj_ammo_crate, 100310), "image_angle"), 90);

    const struct Frame {
      double id;
      int object;
      double frame, angle;
    } frames[] = {
        {100327, res::obj_office_chair, 1, 0},
        {100328, res::obj_office_chair, 2, 180},
        {100329, res::obj_office_chair, 2, 90},
        {100332, res::obj_medical_table, 1, 0},
        {100359, res::obj_medical_table_small, 1, 90},
    };
    for (const Frame& f : frames) {
      CInstance* piece = ById(h, f.object, f.id);
      ASSERT_TRUE(piece) << f.id;
      EXPECT_EQ(Get(h, piece, "image_index"), f.frame) << f.id;
      EXPECT_EQ(Get(h, piece, "image_angle"), f.angle) << f.id;
    }
    // The pieces without code keep the frame their Create gives.
    for (int object : {res::obj_medical_table, res::obj_medical_table_small})
      for (CInstance* piece : Exactly(h, object))
        if (!kCoded.count(piece->id)) {
          EXPECT_EQ(Get(h, piece, "image_index"), 0) << object;
        }

    const double warm = 222 * 65536 + 245 * 256 + 255;
    const struct Look {
      double id;
      int object, sprite;
      double colour, alpha, xscale, yscale, nodraw;
    } looks[] = {
        // Placed at 4 x 6: the code sets both scales.
        {100337, res::obj_light_small, res::spr_light_small, 16777215, 0.5, 4, 4, 0},
        // Placed at 6 x 7: its Create sets no scale (it flickers and blinks: alpha and nodraw vary).
        {100338, res::obj_light_off, res::spr_light_small, 16777215, -1, 6, 7, -1},
        // Placed at 0.3, 1.2 by its Create, 0.7 by its code: the monitor's glow.
        {100339, res::obj_light, res::spr_screen_linear, 16777215, 1, 0.7, 0.7, 0},
        // The warm default and the Create's scale, at half strength.
        {100342, res::obj_light, res::spr_light, warm, 0.5, 1.2, 1.2, 0},
        {100343, res::obj_light, res::spr_light, warm, 0.5, 1.2, 1.2, 0},
        {100344, res::obj_light, res::spr_light, warm, 0.5, 1.2, 1.2, 0},
    };
    for (const Look& l : looks) {
      CInstance* light = ById(h, l.object, l.id);
      ASSERT_TRUE(light) << l.id;
      EXPECT_EQ(Get(h, light, "object_index"), l.object) << l.id;
      EXPECT_EQ(Get(h, light, "sprite_index"), l.sprite) << l.id;
      EXPECT_EQ(Real(h.Var(light, var::colour)), l.colour) << l.id;
      if (l.alpha >= 0) {
        EXPECT_FLOAT_EQ(Get(h, light, "image_alpha"), l.alpha) << l.id;
      }
      EXPECT_FLOAT_EQ(Get(h, light, "image_xscale"), l.xscale) << l.id;
      EXPECT_FLOAT_EQ(Get(h, light, "image_yscale"), l.yscale) << l.id;
      if (l.nodraw >= 0) {
        EXPECT_EQ(Real(h.Var(light, var::nodraw)), l.nodraw) << l.id;
      }
    }
    // The plain lights without code keep their Create's look.
    for (CInstance* light : Exactly(h, res::obj_light)) {
      if (kCoded.count(light->id)) continue;
      EXPECT_EQ(Real(h.Var(light, var::colour)), warm);
      EXPECT_FLOAT_EQ(Get(h, light, "image_alpha"), 0.8);
      EXPECT_FLOAT_EQ(Get(h, light, "image_xscale"), 1.2);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace test_map_setup_test
