// A survivor's drawing read back from the frame: the body alone, the level-up flash's first frame
// (nothing shows), the white silhouette under the fading body both by the white shader and by the
// two surfaces, the end of the ten blinks, and the debug line with the magazine's rounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace survivor_drawing_test {

namespace {

using namespace survivor_test;

constexpr int kX = 946, kY = 154;

int Channel(uint32_t pixel, int shift) { return int(pixel >> shift & 0xFFu); }

// Each colour channel of a pixel within tolerance of the expected value.
void ExpectColour(uint32_t pixel, const int expected[3], int tolerance, const char* what) {
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(Channel(pixel, 16 - 8 * c), expected[c], tolerance) << what << " channel " << c;
}

// The map without darkness, drawn at full alpha, with the survivor's cell empty.
void Prepare(GameHarness& h) {
  ASSERT_TRUE(EnterTestMap(h));
  Interface(h);
  effects_test::WithoutDarkness(h);
  Builtin(h, "draw_set_alpha", {1});
  h.Step();
}

TEST(SurvivorDrawingTest, TheLevelUpFlashByShaderAndBySurfaces) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    ASSERT_EQ(Real(Builtin(h, "shader_is_compiled", {res::sh_white})), 1) << "the shader path needs the shader";
    const uint32_t floor = h.Pixel(kX, kY), floorCorner = h.Pixel(kX - 20, kY - 20);

    const struct {
      const char* what;
      double shader;
    } paths[] = {{"white shader", 1}, {"two surfaces", 0}};
    for (const auto& p : paths) {
      SCOPED_TRACE(p.what);
      CInstance* s = h.Create(res::obj_soldier, kX, kY);
      h.SetVar(s, var::shader, p.shader);
      h.Step(2);
      // Not flashing: the body once, at full alpha, and nothing else of the flash.
      {
        game_test::DrawLog log;
        h.Step();
        const std::vector<game_test::DrawCall> body = log.Calls("draw_sprite_ext", s);
        ASSERT_EQ(body.size(), 1u);
        EXPECT_EQ(body[0].Number(1), s->image_index);
        EXPECT_EQ(body[0].Number(2), kX);
        EXPECT_EQ(body[0].Number(7), 16777215);
        EXPECT_EQ(body[0].Number(8), 1);
        EXPECT_TRUE(log.Calls("draw_self", s).empty());
        EXPECT_TRUE(log.Calls("draw_surface", s).empty());
      }
      const uint32_t body = h.Pixel(kX, kY);
      ASSERT_NE(body, floor) << "the body shows over the floor";
      EXPECT_EQ(h.Pixel(kX - 20, kY - 20), floorCorner) << "outside the disc the floor shows";

      // A level-up: in its first frame nothing of the survivor is visible.
      h.SetVar(s, var::flash, 1);
      h.SetVar(s, var::flash_alpha, 1);
      h.Step();
      EXPECT_EQ(h.Pixel(kX, kY), floor);
      EXPECT_NEAR(Real(h.Var(s, var::flash_alpha)), 2.0 / 3, 1e-9);
      // The next frame: the white silhouette under the body at alpha 1/3.
      h.Step();
      const int mixed[3] = {(Channel(body, 16) + 2 * 255) / 3, (Channel(body, 8) + 2 * 255) / 3,
                            (Channel(body, 0) + 2 * 255) / 3};
      ExpectColour(h.Pixel(kX, kY), mixed, 3, "silhouette under the body");
      EXPECT_EQ(h.Pixel(kX - 20, kY - 20), floorCorner) << "the silhouette covers only the sprite";
      // The next: the body at alpha 2/3 over the silhouette.
      h.Step();
      const int third[3] = {(Channel(body, 16) * 2 + 255) / 3, (Channel(body, 8) * 2 + 255) / 3,
                            (Channel(body, 0) * 2 + 255) / 3};
      ExpectColour(h.Pixel(kX, kY), third, 3, "at flash alpha 1/3");
      if (p.shader < 0.5) {
        EXPECT_NE(Real(h.Var(s, var::shader_surface)), -1);
        EXPECT_NE(Real(h.Var(s, var::shader_surface_white)), -1);
        EXPECT_TRUE(Real(Builtin(h, "surface_exists", {h.Var(s, var::shader_surface)})) > 0.5);
      } else {
        EXPECT_EQ(Real(h.Var(s, var::shader_surface)), -1) << "the shader needs no surfaces";
      }
      // Gone without a trace: no body left on the floor for the next case.
      h.SetVar(s, var::pure_destroy, 1);
      Clear(h, res::abs_survivor);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A lost surface is made again in the draw that needs it.
TEST(SurvivorDrawingTest, LostSurfacesAreMadeAgain) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    const uint32_t floor = h.Pixel(kX, kY);
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    h.SetVar(s, var::shader, 0);
    h.Step(2);
    const uint32_t body = h.Pixel(kX, kY);
    ASSERT_NE(body, floor);
    h.SetVar(s, var::flash, 1);
    h.SetVar(s, var::flash_alpha, 1);
    h.Step(2);
    const double first = Real(h.Var(s, var::shader_surface_white));
    Builtin(h, "surface_free", {first});
    h.Step();
    EXPECT_TRUE(Real(Builtin(h, "surface_exists", {h.Var(s, var::shader_surface_white)})) > 0.5);
    const int third[3] = {(Channel(body, 16) * 2 + 255) / 3, (Channel(body, 8) * 2 + 255) / 3,
                          (Channel(body, 0) * 2 + 255) / 3};
    ExpectColour(h.Pixel(kX, kY), third, 3, "silhouette from the new surfaces");
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SurvivorDrawingTest, TenBlinksThenTheFlashEnds) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    h.Step();
    EXPECT_NEAR(Real(h.Var(s, var::flash_alpha_step)), -1.0 / 3, 1e-12);
    h.SetVar(s, var::flash, 1);
    h.SetVar(s, var::flash_alpha, 1);
    std::vector<double> alphas;
    while (Real(h.Var(s, var::flash)) > 0.5 && alphas.size() < 200) {
      h.Step();
      alphas.push_back(Real(h.Var(s, var::flash_alpha)));
    }
    // Each blink goes down in three draws and up in three: the tenth return to 0 is draw 57.
    ASSERT_EQ(alphas.size(), 57u);
    const double expected[] = {2.0 / 3, 1.0 / 3, 0, 1.0 / 3, 2.0 / 3, 1, 2.0 / 3, 1.0 / 3, 0};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_NEAR(alphas[i], expected[i], 1e-9) << i;
    EXPECT_EQ(Real(h.Var(s, var::flash)), 0);
    EXPECT_EQ(Real(h.Var(s, var::flash_times)), 0);
    EXPECT_NEAR(Real(h.Var(s, var::flash_alpha)), 0, 1e-9);
    EXPECT_NEAR(Real(h.Var(s, var::flash_alpha_step)), -1.0 / 3, 1e-9) << "the step keeps its sign";
    h.Step(3);
    EXPECT_NEAR(Real(h.Var(s, var::flash_alpha)), 0, 1e-9) << "no flash, no change";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SurvivorDrawingTest, TheDebugLineShowsTheMagazine) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    h.SetVar(s, var::equip_current, 1);
    h.SetVar(s, var::equip_primary_ammo, 7);
    for (const double debug : {0.0, 1.0}) {
      h.SetGlobal(var::debug, debug);
      game_test::DrawLog log;
      h.Step();
      const std::vector<game_test::DrawCall> texts = log.Calls("draw_text", s);
      if (debug < 0.5) {
        EXPECT_TRUE(texts.empty());
        continue;
      }
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].Text(2), "ammo: 7");
      EXPECT_EQ(texts[0].Number(0), kX);
      EXPECT_EQ(texts[0].Number(1), kY - 30);
      EXPECT_EQ(texts[0].font, res::font_ocr12);
      EXPECT_EQ(texts[0].halign, 1);
      EXPECT_EQ(texts[0].valign, 2);
      EXPECT_EQ(texts[0].colour, 16777215u);
      EXPECT_EQ(texts[0].alpha, 1);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace survivor_drawing_test
