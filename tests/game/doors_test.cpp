// The rooms' doors, windows and exits as the squad meets them: a door a survivor opens (and its
// script), what a door and a window show under the cursor, a window's barricade against zombie
// blows, and an exit that takes the squad back to the world map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/map_objects_test_support.h"

namespace doors_test {

namespace {

using namespace map_objects_test;

constexpr double kX = 858, kY = 154;  // open floor of the test map, a cell beside (kX + 44, kY)
constexpr double kNoone = -4;

// The door's script: the ids it was run with.
std::vector<double>& ScriptRuns() {
  static std::vector<double> runs;
  return runs;
}
Value& RecordRun(CInstance*, CInstance*, Value& result, int argc, Value** args) {
  ScriptRuns().push_back(argc > 0 ? Value_ToReal(args[0]) : -1);
  return result;
}

TEST(DoorsTest, ASurvivorOpensAndClosesADoorAndItsScriptRunsOnlyWhenItExists) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    Interface(h);
    HandlerStandIn script("rwl_Script_array_print", &RecordRun);
    ASSERT_TRUE(script.Found());
    CInstance* door = h.Create(res::obj_door, kX + 44, kY);
    EXPECT_EQ(Real(h.Var(door, var::ignore)), 0);
    EXPECT_EQ(Real(h.Var(door, var::interaction_length)), 30);
    EXPECT_EQ(Real(h.Var(door, var::type)), 0);
    EXPECT_EQ(Real(h.Var(door, var::outside)), 0);
    EXPECT_EQ(Real(h.Var(door, var::special_action)), -1);
    EXPECT_EQ(Real(h.Var(door, var::sprite_rollover_text)), -1);

    // Thirty steps of a survivor's work open it; the next order closes it again.
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    h.SetVar(door, var::special_action, double(res::array_print));
    h.SetVar(s, var::interaction_target, double(door->id));
    h.Step(29);
    EXPECT_EQ(Real(h.Var(door, var::ignore)), 0);
    h.Step();
    EXPECT_EQ(Real(h.Var(door, var::ignore)), 1) << "opened";
    EXPECT_EQ(Real(h.Var(s, var::interaction_target)), kNoone) << "one use, no repeat";
    EXPECT_EQ(ScriptRuns(), std::vector<double>{double(door->id)});
    EXPECT_EQ(Real(h.Var(door, var::interactions_remaining)), 1) << "a door is never used up";

    const struct Case {
      const char* what;
      double action;
      double ignoreAfter;
      size_t runs;
    } cases[] = {
        {"the script again on closing", double(res::array_print), 0, 2},
        {"no script", -1, 1, 2},
        {"a script that does not exist", 9999, 0, 2},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      h.SetVar(door, var::special_action, c.action);
      UserEvent(h, door, 0);
      EXPECT_EQ(Real(h.Var(door, var::ignore)), c.ignoreAfter);
      EXPECT_EQ(ScriptRuns().size(), c.runs);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// spr_door is 11 x 46 with its origin at (5, 23), four frames; spr_door_text 53 x 34 at (51, 17).
TEST(DoorsTest, AClosedDoorShowsItsTypesFramesAnOpenOneOnlyItsFaintHighlightUnderTheCursor) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    effects_test::WithoutDarkness(h);
    Hover hover;
    constexpr int x = 858, y = 154;
    const Probe door = ArtProbe(x, y, 5, 23, res::probe::spr_door);
    const Probe label{x - 51 + res::probe::spr_door_text.x, y - 17 + res::probe::spr_door_text.y};  // its art note's point
    h.Step();
    const uint32_t floor = PixelAt(h, door);
    CInstance* d = h.Create(res::obj_door, x, y);
    const auto frame = [](int f) { return game_test::ProbePixel(res::probe::spr_door, f); };
    const struct Case {
      const char* what;
      double type, open;
      bool hovered;
      uint32_t corner;
    } cases[] = {
        {"closed", 0, 0, false, frame(0)},
        {"closed, under the cursor", 0, 0, true, frame(1)},
        {"the second look", 1, 0, false, frame(2)},
        {"the second look under the cursor", 1, 0, true, frame(3)},
        {"open", 0, 1, false, floor},
        {"open, under the cursor", 0, 1, true, Over(floor, frame(1), 0.3)},
    };
    const uint32_t text = game_test::ProbePixel(res::probe::spr_door_text);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      h.SetVar(d, var::type, c.type);
      h.SetVar(d, var::ignore, c.open);
      hover.Set(c.hovered, d->id);
      h.Step();
      EXPECT_TRUE(Near(PixelAt(h, door), c.corner)) << std::hex << PixelAt(h, door) << " " << c.corner;
      if (c.hovered) {
        EXPECT_EQ(PixelAt(h, label), text) << "the label over the door";
      } else {
        EXPECT_NE(PixelAt(h, label), text);
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A window's life against zombie blows (user event 1) and barricades (user event 0), case by case
// from a fresh window; a survivor stands by to hear the barricade fall.
TEST(DoorsTest, AWindowBreaksAtTheFirstBlowItsBarricadeAtTheTwentieth) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    Interface(h);
    SoundLog sounds;
    CInstance* s = h.Create(res::obj_soldier, 1000, 154);
    const struct Case {
      const char* what;
      bool barricade;
      int blows;
      bool hospital;
      bool voicePlaying;
      double hitPoints, barricaded, notBroken;
      bool shards, bubble;
      int voices;
    } cases[] = {
        {"bare glass, one blow", false, 1, false, false, -4, 0, 0, true, false, 0},
        {"a barricade, 19 blows", true, 19, false, false, 5, 1, 1, false, false, 0},
        {"a barricade, 20 blows", true, 20, false, false, 0, 0, 0, false, true, 1},
        {"a barricade, 20 blows while a call sounds", true, 20, false, true, 0, 0, 0, false, true, 0},
        {"the hospital's barricade, bare, one blow", false, 1, true, false, -4, 0, 0, false, false, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SoundLog::played().clear();
      HandlerStandIn playing("rwl_Script_is_playing", c.voicePlaying ? +[](CInstance*, CInstance*, Value& r, int, Value**) -> Value& {
        r.SetReal(1);
        return r;
      } : +[](CInstance*, CInstance*, Value& r, int, Value**) -> Value& {
        r.SetReal(0);
        return r;
      });
      CInstance* w = h.Create(res::obj_window, 900, 300);
      if (c.hospital) Set(h, w, "sprite_index", res::spr_hospital_barricade);
      if (c.barricade) UserEvent(h, w, 0);
      if (c.barricade) {
        EXPECT_EQ(Real(h.Var(w, var::hit_points)), 100);
        EXPECT_EQ(SoundLog::Count(res::snd_voice_ready), 1);
      }
      const size_t shardsBefore = h.Instances(res::obj_glass_shard_effect).size();
      for (int b = 0; b < c.blows; ++b) UserEvent(h, w, 1);
      EXPECT_EQ(Real(h.Var(w, var::hit_points)), c.hitPoints);
      EXPECT_EQ(Real(h.Var(w, var::is_barricaded)), c.barricaded);
      EXPECT_EQ(Real(h.Var(w, var::not_breaked)), c.notBroken);
      const size_t shards = h.Instances(res::obj_glass_shard_effect).size() - shardsBefore;
      if (c.shards) {
        EXPECT_GE(shards, 8u);
        EXPECT_LE(shards, 13u);
      } else {
        EXPECT_EQ(shards, 0u);
      }
      EXPECT_EQ(Bubbles(h, 64), c.bubble ? 1 : 0);
      if (c.bubble) {
        EXPECT_EQ(Real(h.Var(h.Instances(res::obj_bubble)[0], var::parent)), s->id) << "over the only survivor";
      }
      const int voices = SoundLog::Count(res::snd_npc_theyre_coming_1) + SoundLog::Count(res::snd_npc_theyre_coming_2) +
                         SoundLog::Count(res::snd_npc_theyre_coming_3);
      EXPECT_EQ(voices, c.voices);
      Clear(h, res::obj_bubble);
      Clear(h, res::obj_glass_shard_effect);
      Builtin(h, "instance_destroy", {}, w);
      h.Step();
    }

    // The shards lie on the 29 pixels from the origin towards the window's angle + 90.
    CInstance* w = h.Create(res::obj_window, 950, 400);
    Set(h, w, "image_angle", 90);
    UserEvent(h, w, 1);
    ASSERT_FALSE(h.Instances(res::obj_glass_shard_effect).empty());
    for (CInstance* shard : h.Instances(res::obj_glass_shard_effect)) {
      EXPECT_LE(Get(h, shard, "x"), 950.001);
      EXPECT_GE(Get(h, shard, "x"), 950 - 29.001);
      EXPECT_NEAR(Get(h, shard, "y"), 400, 1e-3);
    }

    // A standing barricade renewed: back to full strength; the step keeps its frame and lets it go
    // when the window's own hit points fall below 0.
    h.SetVar(w, var::hp, 30);
    UserEvent(h, w, 0);
    for (int b = 0; b < 12; ++b) UserEvent(h, w, 1);
    EXPECT_EQ(Real(h.Var(w, var::hit_points)), 40);
    UserEvent(h, w, 0);
    EXPECT_EQ(Real(h.Var(w, var::hit_points)), 100);
    h.Step();
    EXPECT_EQ(Get(h, w, "image_index"), 2);
    h.SetVar(w, var::hp, -1);
    h.Step();
    EXPECT_EQ(Real(h.Var(w, var::is_barricaded)), 0);
    EXPECT_EQ(Real(h.Var(w, var::not_breaked)), 0) << "broken by the blow before";
    h.Step();
    EXPECT_EQ(Get(h, w, "image_index"), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(DoorsTest, ASurvivorBarricadesAWindowForTenWood) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    Interface(h);
    SoundLog sounds;
    CInstance* w = h.Create(res::obj_window, kX + 44, kY);
    EXPECT_EQ(Real(h.Var(w, var::interaction_length)), 150);
    EXPECT_EQ(Real(h.Var(w, var::sprite_hover)), res::spr_glass_hover);
    EXPECT_EQ(Get(h, w, "sprite_index"), res::spr_glass);
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    SetResource(h, 4, 13);
    h.SetVar(s, var::interaction_target, double(w->id));
    h.Step(149);
    EXPECT_EQ(Resource(h, 4), 3) << "paid as the work began";
    EXPECT_EQ(Real(h.Var(w, var::is_barricaded)), 0);
    h.Step();
    EXPECT_EQ(Real(h.Var(w, var::is_barricaded)), 1);
    EXPECT_EQ(Real(h.Var(w, var::hit_points)), 100);
    EXPECT_EQ(Real(h.Var(w, var::not_breaked)), 1);
    EXPECT_EQ(SoundLog::Count(res::snd_voice_ready), 1);
    EXPECT_EQ(Real(h.Var(s, var::interaction_target)), kNoone);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// In the survivor map every window is the wide glass; elsewhere the narrow one stays.
TEST(DoorsTest, WindowsOfTheSurvivorMapAreTheWideGlass) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_survivor));
    CInstance* w = h.Create(res::obj_window, 500, 300);
    EXPECT_EQ(Get(h, w, "sprite_index"), res::spr_glass_2);
    EXPECT_EQ(Real(h.Var(w, var::sprite_hover)), res::spr_glass_2_hover);
    EXPECT_EQ(Get(h, w, "image_speed"), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// spr_glass is 24 x 82 at (13, 41) and spr_glass_hover 32 x 85 at (14, 43), three frames each:
// intact, broken, barricaded; the hospital's barricade draws itself at its image_index.
TEST(DoorsTest, AWindowShowsItsGlassBreakageAndBarricadeAndItsHoverTwin) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    effects_test::WithoutDarkness(h);
    Hover hover;
    constexpr int x = 858, y = 200;
    CInstance* w = h.Create(res::obj_window, x, y);
    h.SetVar(w, var::sprite_rollover_text, -1);  // the label would cover the corners probed
    const auto glass = [](int f) { return game_test::ProbePixel(res::probe::spr_glass, f); };
    const auto twin = [](int f) { return game_test::ProbePixel(res::probe::spr_glass_hover, f); };
    // The twin's probe lies beside the window's frame, where the window itself draws nothing.
    const Probe g = ArtProbe(x, y, 13, 41, res::probe::spr_glass), t = ArtProbe(x, y, 14, 43, res::probe::spr_glass_hover);
    const struct Case {
      const char* what;
      double barricaded, intact, dx;
      bool hovered;
      uint32_t glass, twin;
    } cases[] = {
        {"intact", 0, 1, 0, false, glass(0), 0},
        {"broken", 0, 0, 0, false, glass(1), 0},
        {"barricaded", 1, 0, 0, false, glass(2), 0},
        {"intact, moved by its offset", 0, 1, -5, false, glass(0), 0},
        {"broken, under the cursor: the twin's intact frame", 0, 0, 0, true, 0, twin(0)},
        {"barricaded, under the cursor", 1, 1, 0, true, 0, twin(2)},
    };
    h.Step();
    const uint32_t floorTwin = PixelAt(h, t);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      h.SetVar(w, var::is_barricaded, c.barricaded);
      h.SetVar(w, var::not_breaked, c.intact);
      h.SetVar(w, var::delta_x, c.dx);
      hover.Set(c.hovered, w->id);
      h.Step();
      // Under the cursor the twin covers the glass.
      if (!c.hovered) {
        EXPECT_EQ(h.Pixel(g.x + int(c.dx), g.y), c.glass);
      }
      EXPECT_EQ(PixelAt(h, t), c.hovered ? c.twin : floorTwin);
    }

    // The hospital's barricade (173 x 43 at (78, 19)) shows the frame its step chose.
    h.SetVar(w, var::delta_x, 0);
    hover.Off();
    Set(h, w, "sprite_index", res::spr_hospital_barricade);
    h.SetVar(w, var::is_barricaded, 1);
    h.SetVar(w, var::hp, 30);
    h.Step(2);
    EXPECT_EQ(PixelAt(h, ArtProbe(x, y, 78, 19, res::probe::spr_hospital_barricade)),
              game_test::ProbePixel(res::probe::spr_hospital_barricade, 2));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// An exit used by a survivor leaves for the world map, saving the map (here its one door) on the way.
TEST(DoorsTest, ASurvivorAtAnExitLeavesForTheWorldMap) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_nmap_shelter));
    Interface(h);
    // The shelter's own doors, windows and exits taken away: the map saved holds the test's door.
    for (const int placed : {res::obj_door, res::obj_window, res::obj_room_door}) Clear(h, placed);
    h.Step();
    CInstance* door = h.Create(res::obj_door, 500, 300);
    h.SetVar(door, var::type, 1);
    CInstance* exit = h.Create(res::obj_room_door, kX + 44, kY);
    EXPECT_EQ(Real(h.Var(exit, var::tuple)), -1);
    EXPECT_EQ(Real(h.Var(exit, var::interaction_length)), 1);
    CInstance* s = h.Create(res::obj_medic, kX, kY);
    h.SetVar(s, var::interaction_target, double(exit->id));
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_encounters; }, 5));
    const auto saved = h.ReadSecureIni("r_nmap_shelter.ini");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(Text(saved->at("[door_0]name")), "obj_door");
    EXPECT_EQ(Real(saved->at("[door_0]type")), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace doors_test
