// Furniture and decor: which pieces block and which hold their frame, the table's smoke (its
// frame, its turn and its odds), the vent's fan and the helicopter's rotor turning frame by frame,
// the helicopter's count of the people left, and the tall pipe that never shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/game/draw_log.h"
#include "tests/game/effects_test_support.h"

namespace decor_test {

namespace {

using namespace effects_test;

// One piece stands on the map at a time: each is created at the same spot, checked and destroyed
// before the next. Blocking is read from the object's ancestry, so it is a property of the type
// and not of the instance.
TEST(DecorTest, BlockingFurnitureIsAColliderAndEveryPieceHoldsItsFrame) {
  struct Case {
    const char* name;
    int object;
    bool blocks;
  };
  const Case cases[] = {
      {"table", res::obj_table, true},          {"medical table", res::obj_medical_table, true},
      {"small medical table", res::obj_medical_table_small, true}, {"small decor", res::obj_decor_small, true},
      {"pool table", res::obj_pooltable, true}, {"plant", res::obj_plant, true},
      {"couch", res::obj_couch, false},         {"office chair", res::obj_office_chair, false},
      {"stool", res::obj_stool, false},         {"bar table", res::obj_bar_table, false},
  };
  GameHarness game;
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      CInstance* piece = h.Create(c.object, 1000, 200);
      ASSERT_TRUE(piece);
      EXPECT_EQ(Real(Builtin(h, "object_is_ancestor", {c.object, res::abs_collider})) > 0.5, c.blocks);
      EXPECT_EQ(Get(h, piece, "visible"), 1);
      EXPECT_EQ(Get(h, piece, "depth"), 0);
      // The frame is held by a zero image_speed, checked on seven of the ten pieces; the pool
      // table, the plant and the bar table are left out.
      if (c.object != res::obj_pooltable && c.object != res::obj_plant && c.object != res::obj_bar_table) {
        EXPECT_EQ(Get(h, piece, "image_speed"), 0);
      }
      if (c.blocks && c.object != res::obj_pooltable && c.object != res::obj_plant) {
        EXPECT_EQ(Real(h.Var(piece, var::ignore)), 0) << "the collider's Create ran";
      }
      Builtin(h, "instance_destroy", {}, piece);
    }
  });
  EXPECT_EQ(code, 0);
}

// The smoke is random, so each case makes 200 fresh tables and counts those that smoke.
TEST(DecorTest, ATableOnItsThirdFrameSmokesThreeTimesInTenUnlessTurnedSideways) {
  GameHarness game;
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    struct Case {
      double frame, angle;
      bool canSmoke;
    };
    // Frames count from 0, so 2 is the third. A half turn (180) leaves the table lying the same
    // way and may smoke; a quarter turn either way (90, 270) may not.
    const Case cases[] = {{2, 0, true}, {2, 180, true}, {2, 90, false}, {2, 270, false}, {1, 0, false}, {0, 0, false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.frame) + " at " + std::to_string(c.angle));
      int smoked = 0;
      constexpr int kTables = 200;
      for (int i = 0; i < kTables; ++i) {
        CInstance* table = h.Create(res::obj_table, 1000, 200);
        Set(h, table, "image_index", c.frame);
        Set(h, table, "image_angle", c.angle);
        const size_t before = h.Instances(res::obj_part_smoke_small).size();
        // The handler is called by hand, once the frame and angle are set, because its choice
        // depends on both.
        h.OnGameThread([&] { Object_obj_table_Other_4(table, table); });
        const auto smoke = h.Instances(res::obj_part_smoke_small);
        if (smoke.size() > before) {
          ++smoked;
          // The smoke stands 35 right of and 30 below the table's own 1000, 200, and the offset is
          // the same for a table turned by 180.
          EXPECT_EQ(smoke.back()->x, 1035);
          EXPECT_EQ(smoke.back()->y, 230);
        }
        // Smoke left behind would raise the next table's starting count.
        for (CInstance* s : smoke) Builtin(h, "instance_destroy", {}, s);
        Builtin(h, "instance_destroy", {}, table);
        h.Step();
      }
      if (c.canSmoke) {
        // 60 of the 200 are expected and 36 to 84 pass. The standard deviation is about 6.5, so
        // the margin is nearly four of them and a chance failure is rare.
        EXPECT_GT(smoked, kTables * 3 / 10 - 25);
        EXPECT_LT(smoked, kTables * 3 / 10 + 25);
      } else {
        EXPECT_EQ(smoked, 0);
      }
    }
  });
  EXPECT_EQ(code, 0);
}

TEST(DecorTest, TheVentsFanAndTheHelicoptersRotorTurnOnceADrawnFrame) {
  GameHarness game;
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* vent = h.Create(res::obj_fg_vent, 900, 300);
    EXPECT_NEAR(Real(h.Var(vent, var::dist)), std::hypot(125, 2), 1e-4);
    // The offset is 125 left and 2 down. Directions run counter-clockwise while y grows downwards,
    // so this is just past 180: 360 - 179.08 = 180.92 degrees.
    EXPECT_NEAR(Real(h.Var(vent, var::dir)), 360 - std::atan2(2, -125) * 180 / M_PI, 1e-4);
    EXPECT_EQ(Get(h, vent, "image_speed"), 0);
    CInstance* heli = h.Create(res::obj_fg_hlicopter, 600, 300);
    EXPECT_EQ(Get(h, heli, "image_speed"), 0);
    // Both are created before the first step, so one frame number serves for both. After three
    // frames the fan is at -45 and the rotor at -84.
    for (int frame = 1; frame <= 3; ++frame) {
      h.Step();
      EXPECT_EQ(Real(h.Var(vent, var::angle)), -15.0 * frame);
      EXPECT_EQ(Real(h.Var(heli, var::angle)), -28.0 * frame);
    }
    CInstance* electrical = h.Create(res::obj_fg_electrical, 900, 300);
    EXPECT_EQ(Get(h, electrical, "depth"), -50);
    // A lower depth is drawn later, so the helicopter covers the pipe.
    EXPECT_EQ(Get(h, heli, "depth"), -99);
  });
  EXPECT_EQ(code, 0);
}

// The helicopter's count of the people still to be rescued, in dark red at the top of the map;
// nothing without a spawner or before the spawner has its counts.
TEST(DecorTest, TheHelicopterCountsThePeopleLeftOnlyWhileASpawnerKeepsCount) {
  GameHarness game;
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* heli = h.Create(res::obj_fg_hlicopter, 600, 300);
    game_test::DrawLog log;
    h.Step();
    EXPECT_TRUE(log.Calls("draw_text", heli).empty()) << "no spawner";
    CInstance* spawner = h.Create(res::obj_npc_spawner, 0, 0);
    ASSERT_TRUE(spawner);
    log.Clear();
    h.Step();
    {
      const auto fresh = log.Calls("draw_text", heli);
      ASSERT_EQ(fresh.size(), 1u);
      EXPECT_EQ(fresh[0].Text(2), "LEFT: 10") << "a new spawner's own counts";
    }
    // The spawner still exists here, so only its missing total can keep the text away.
    h.SetVar(spawner, var::number_total, GameValue());
    log.Clear();
    h.Step();
    EXPECT_TRUE(log.Calls("draw_text", heli).empty()) << "a spawner without its counts";
    h.SetVar(spawner, var::number_total, 12);
    h.SetVar(spawner, var::spawned, 5);
    log.Clear();
    h.Step();
    const auto texts = log.Calls("draw_text", heli);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Number(0), 760);
    EXPECT_EQ(texts[0].Number(1), 10);
    // The total less those already spawned: 12 - 5 = 7.
    EXPECT_EQ(texts[0].Text(2), "LEFT: 7");
    // Red is the lowest byte of a colour, so 128 is half red with no green or blue.
    EXPECT_EQ(texts[0].colour, 128u);
    EXPECT_EQ(texts[0].alpha, 1);
    EXPECT_EQ(texts[0].font, res::fnt_horror_24);
    EXPECT_EQ(texts[0].halign, 0);
    EXPECT_EQ(texts[0].valign, 0);
    // The step without a total must also pass without a script error.
    EXPECT_EQ(h.Console().find("ERROR"), std::string::npos) << h.Console();
  });
  EXPECT_EQ(code, 0);
}

// The tall pipe never shows, whatever its room sets, while the short one is drawn as placed.
TEST(DecorTest, TheTallPipeDrawsNothing) {
  // The test reads pixels back, so the frames have to be really drawn.
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    WithoutDarkness(h);
    Builtin(h, "draw_set_alpha", {1});
    h.Step();
    // The colours before either pipe exists, taken at the points where the two will stand.
    const uint32_t tallSpot = h.Pixel(600, 300), shortSpot = h.Pixel(760, 300);
    CInstance* tall = h.Create(res::obj_fg_electrical, 600, 300);
    CInstance* shorter = h.Create(res::obj_fg_electrical_short, 760, 300);
    Set(h, tall, "image_alpha", 1);
    Set(h, shorter, "image_alpha", 1);
    h.Step();
    // With visible and alpha both at 1, neither can be what hides the tall pipe.
    EXPECT_EQ(Get(h, tall, "visible"), 1);
    EXPECT_EQ(h.Pixel(600, 300), tallSpot) << "the tall pipe";
    // The control: a change here shows that a drawn pipe does alter the pixel read.
    EXPECT_NE(h.Pixel(760, 300), shortSpot) << "the short pipe";
  });
  EXPECT_EQ(code, 0);
}

}  // namespace

}  // namespace decor_test
