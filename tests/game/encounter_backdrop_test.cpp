// The encounter screen's backdrop drawn only where it can show: the uncovered parts of a rectangle
// are exactly its pixels outside the hidden boxes; the interface picture and the city layers are
// opaque wherever the screen leaves the layers under them out; and a frame of the screen, drawn,
// shows what the layers and the fog drawn whole under the picture show outside its panels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "engine/render/read_back.h"
#include "engine/render/surfaces.h"
#include "game/foundation/utilities/encounter_backdrop.h"
#include "tests/game/encounter_test_support.h"

namespace encounter_backdrop_test {

namespace {

using encounter_backdrop::Box;
using encounter_backdrop::Uncovered;

bool Inside(const Box& b, double x, double y) { return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1; }

// Random areas less random boxes (overlapping, outside, empty, covering all): every pixel centre of
// a 40 x 30 field lies in one part exactly when it lies in the area and in no box.
TEST(EncounterBackdropTest, TheUncoveredPartsAreTheAreasPixelsOutsideEveryBox) {
  std::mt19937 random(87);
  std::uniform_int_distribution<int> coordinate(-5, 45);
  const auto box = [&] {
    int a = coordinate(random), b = coordinate(random), c = coordinate(random), d = coordinate(random);
    return Box{double(std::min(a, b)), double(std::min(c, d)), double(std::max(a, b)), double(std::max(c, d))};
  };
  for (int round = 0; round < 300; ++round) {
    const Box area = round == 0 ? Box{0, 0, 40, 30} : box();
    std::vector<Box> hidden;
    for (int k = round % 7; k > 0; --k) hidden.push_back(box());
    if (round == 1) hidden.push_back({-10, -10, 60, 60});
    const std::vector<Box> parts = Uncovered(area, hidden);
    for (int y = -6; y < 47; ++y)
      for (int x = -6; x < 47; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        bool shows = Inside(area, cx, cy);
        for (const Box& h : hidden) shows &= !Inside(h, cx, cy);
        int in = 0;
        for (const Box& p : parts) in += Inside(p, cx, cy);
        ASSERT_EQ(in, shows ? 1 : 0) << "round " << round << " at " << x << "," << y;
      }
    if (round == 1) {
      EXPECT_TRUE(parts.empty());
    }
  }
}

// The pixels of a picture drawn at (0, 0) over an opaque colour into a surface of the room's size.
std::vector<uint32_t> DrawnOver(int surface, int background, double colour) {
  game_test::BuiltinHere("surface_set_target", {surface});
  game_test::BuiltinHere("draw_clear_alpha", {colour, 1});
  game_test::BuiltinHere("draw_background", {background, 0, 0});
  game_test::BuiltinHere("surface_reset_target");
  std::vector<uint32_t> pixels(size_t(1280) * 688);
  EXPECT_TRUE(GR_Surface_ReadPixels(surface, reinterpret_cast<uint8_t*>(pixels.data())));
  return pixels;
}

int Worst(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int c = 0; c < 24; c += 8) worst = std::max(worst, std::abs(int(a >> c & 0xFF) - int(b >> c & 0xFF)));
  return worst;
}

TEST(EncounterBackdropTest, TheScreenLeavesOutOnlyWhatOpaquePartsHideAndItsFrameShowsTheWholeBackdrop) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(encounter_test::ReachMenu(h));
    ASSERT_NE(encounter_test::EnterEncounters(h), nullptr);
    // The board's solid parts and the layers' feet are opaque: the same over magenta and green.
    h.OnGameThread([&] {
      const int surface = int(Number(game_test::BuiltinHere("surface_create", {1280, 688})));
      ASSERT_GE(surface, 0);
      const std::vector<uint32_t> board[2] = {DrawnOver(surface, res::bg_encounters_ui, 0xFF00FF),
                                              DrawnOver(surface, res::bg_encounters_ui, 0x00FF00)};
      int checked = 0;
      for (const Box& b : encounter_backdrop::SolidBoard())
        for (int y = int(b.y0); y < int(b.y1); ++y)
          for (int x = int(b.x0); x < int(b.x1); ++x, ++checked)
            ASSERT_EQ(board[0][size_t(y) * 1280 + size_t(x)] & 0xFFFFFF, board[1][size_t(y) * 1280 + size_t(x)] & 0xFFFFFF)
                << "the board shows through at " << x << "," << y;
      EXPECT_GT(checked, 300000);
      for (const int layer : {res::bg_encounters_layer_1, res::bg_encounters_layer_2}) {
        const std::vector<uint32_t> a = DrawnOver(surface, layer, 0xFF00FF), b = DrawnOver(surface, layer, 0x00FF00);
        // From the row above the first full one: what interpolation there reads.
        for (int y = int(encounter_backdrop::kCityFootRow) - 1; y < 688; ++y)
          for (int x = 0; x < 1280; ++x)
            ASSERT_EQ(a[size_t(y) * 1280 + size_t(x)] & 0xFFFFFF, b[size_t(y) * 1280 + size_t(x)] & 0xFFFFFF)
                << "layer " << layer << " shows through at " << x << "," << y;
      }
      game_test::BuiltinHere("surface_free", {surface});
    });

    // No smoke, so that the frame is the layers, the fog and the picture alone; the mouse over the
    // sky, away from every tooltip, at a place where the layers stand off the pixel grid.
    const std::vector<CInstance*> fogs = h.Instances(res::obj_part_red_fog);  // the menu's may have come along
    ASSERT_FALSE(fogs.empty());
    CInstance* screen = h.Instances(res::obj_encounters)[0];
    for (const int slot : {var::psystem, var::psystem2}) {
      const GameValue system = h.Var(screen, slot);
      game_test::Builtin(h, "part_emitter_destroy_all", {system});
      game_test::Builtin(h, "part_particles_clear", {system});
    }
    const auto [mouseX, mouseY] = h.MoveMouse(437, 97);
    ASSERT_TRUE(h.Step(2));
    std::vector<uint32_t> frame(size_t(1280) * 688), whole(frame.size());
    double mx = 0, my = 0;
    std::vector<Box> hidden;
    h.OnGameThread([&] {
      ASSERT_TRUE(GR_Surface_ReadPixels(AppSurface().id, reinterpret_cast<uint8_t*>(frame.data())));
      mx = mouseX;
      my = mouseY;
      hidden = encounter_backdrop::BoardCover(screen);
      // The backdrop as the screen drew it before it left anything out: each layer whole, then
      // the picture where the room has it.
      const int surface = int(Number(game_test::BuiltinHere("surface_create", {1280, 688})));
      ASSERT_GE(surface, 0);
      const double ox = 256, oy = 128, fx = mx / 1280, fy = my / 688;
      game_test::BuiltinHere("surface_set_target", {surface});
      game_test::BuiltinHere("draw_clear_alpha", {0, 1});
      game_test::BuiltinHere("texture_set_interpolation", {1});
      game_test::BuiltinHere("draw_background_stretched", {res::bg_encounters_back, -ox * fx * 0.6, -oy * fy * 0.6, 1536, 1.1 * 688});
      game_test::BuiltinHere("draw_background_stretched", {res::bg_encounters_layer_2, -ox * fx * 0.8, -oy * fy * 0.8, 1536, 1.1 * 688});
      game_test::BuiltinHere("draw_background_stretched", {res::bg_encounters_layer_1, -ox * fx, -oy * fy, 1.4 * 1280, 1.3 * 688});
      // Each fog's last picture added over its band.
      game_test::BuiltinHere("draw_set_blend_mode", {1});
      for (CInstance* fog : fogs)
        game_test::BuiltinHere("draw_surface_ext", {GameValue::CopyOf(*Slot(fog, var::fog_surface)), 0, 688 - 260, 5, 5, 0, 16777215, 1});
      game_test::BuiltinHere("draw_set_blend_mode", {0});
      game_test::BuiltinHere("texture_set_interpolation", {0});
      game_test::BuiltinHere("draw_background", {res::bg_encounters_ui, 12, 200});
      game_test::BuiltinHere("surface_reset_target");
      ASSERT_TRUE(GR_Surface_ReadPixels(surface, reinterpret_cast<uint8_t*>(whole.data())));
      game_test::BuiltinHere("surface_free", {surface});
    });
    ASSERT_EQ(hidden.size(), encounter_backdrop::SolidBoard().size());
    // Outside the solid parts of the picture where the room has it (the screen writes its texts and
    // icons there) and the pointer, every pixel is the whole backdrop's.
    int compared = 0, worst = 0;
    for (int y = 0; y < 688; ++y)
      for (int x = 0; x < 1280; ++x) {
        bool solid = std::abs(x - mx) < 48 && std::abs(y - my) < 48;
        for (const Box& b : encounter_backdrop::SolidBoard()) solid |= Inside(b, x - 12 + 0.5, y - 200 + 0.5);
        if (solid) continue;
        ++compared;
        worst = std::max(worst, Worst(frame[size_t(y) * 1280 + size_t(x)], whole[size_t(y) * 1280 + size_t(x)]));
        ASSERT_LE(worst, 1) << "at " << x << "," << y;
      }
    EXPECT_GT(compared, 500000);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace encounter_backdrop_test
