// The world map: its six placements with the three choosable buildings and their alerts, one
// selection by bounding box, the start button's routing through the transition cards, the face
// column from "survivors.ini" (broken files ending it), and no days left leading to game over.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/encounter_test_support.h"
#include "tests/game/menu_test_support.h"

namespace world_map_test {

namespace {

using namespace encounter_test;

CInstance* Only(GameHarness& h, int object) {
  const std::vector<CInstance*> found = h.Instances(object);
  return found.size() == 1 ? found[0] : nullptr;
}

bool EnterMap(GameHarness& h) {
  if (h.Room() == res::r_map_notebook && !h.GotoRoom(res::r_menu)) return false;
  return h.GotoRoom(res::r_map_notebook) && h.Step();
}

TEST(WorldMapTest, ThePlacedBuildingsSelectOneAtATimeAndTheStartButtonLeadsToTheirMissions) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    h.SetGlobal(var::day, 12);
    game_test::ClearRunFiles(h);
    ASSERT_TRUE(EnterMap(h));
    const struct {
      int object;
      double x, y, disabled, type;
    } placed[] = {{res::obj_nb_police, 472, 273, 0, 2},  {res::obj_nb_hospital, 805, 296, 0, 0},
                  {res::obj_nb_junkyard, 737, 164, 0, 1}, {res::obj_nb_bar, 408, 202, 1, -99},
                  {res::obj_nb_depozit, 804, 230, 1, -99}};
    for (const auto& p : placed) {
      CInstance* b = Only(h, p.object);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->x, p.x);
      EXPECT_EQ(b->y, p.y);
      EXPECT_EQ(Real(h.Var(b, var::disabled)), p.disabled);
      EXPECT_EQ(Real(h.Var(b, var::selected)), 0);
      if (p.type != -99) {
        EXPECT_EQ(Real(h.Var(b, var::type)), p.type);
      }
    }
    CInstance* start = Only(h, res::obj_nb_start_button);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->x, 1031);
    EXPECT_EQ(start->y, 513);
    // An alert on each choosable building, five frames a second.
    const std::vector<CInstance*> alerts = h.Instances(res::obj_nb_alert);
    ASSERT_EQ(alerts.size(), 3u);
    for (CInstance* a : alerts) {
      EXPECT_NEAR(a->image_speed, 5.0 / 60, 1e-6);
      EXPECT_EQ(a->depth, -2);
    }
    // The bar takes no selection; the police, then the junkyard: only the last stays selected.
    game_test::MenuSoundLog sounds;
    h.MoveMouse(408, 202);
    h.Click();
    ASSERT_TRUE(h.Step());
    for (CInstance* b : h.Instances(res::obj_nb_building)) EXPECT_EQ(Real(h.Var(b, var::selected)), 0);
    EXPECT_EQ(sounds.Count(res::snd_anvil), 0u);
    h.SetGlobal(var::spawn_position, 3);
    h.MoveMouse(472, 273);
    h.Click();
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(Real(h.Var(Only(h, res::obj_nb_police), var::selected)), 1);
    EXPECT_EQ(Only(h, res::obj_nb_police)->image_index, 1);
    EXPECT_EQ(Real(h.Global(var::spawn_position)), 0);
    // A press on the empty page changes nothing.
    h.MoveMouse(200, 600);
    h.Click();
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(Real(h.Var(Only(h, res::obj_nb_police), var::selected)), 1);
    h.MoveMouse(737, 164);
    h.Click();
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(Real(h.Var(Only(h, res::obj_nb_police), var::selected)), 0);
    EXPECT_EQ(Only(h, res::obj_nb_police)->image_index, 0);
    EXPECT_EQ(Real(h.Var(Only(h, res::obj_nb_junkyard), var::selected)), 1);
    EXPECT_EQ(sounds.Count(res::snd_anvil), 2u);
    // The start button lights under the mouse and leads to the junkyard with card 4.
    h.MoveMouse(1031, 513);
    ASSERT_TRUE(h.Step(2));
    EXPECT_EQ(start->image_index, 1);
    h.Click();
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_transition; }, 3));
    EXPECT_EQ(Real(h.Global(var::transition)), 4);
    EXPECT_EQ(Real(h.Global(var::transition_room)), res::r_map_junkyard);
    // The hospital: card 2 to the hospital hall; the police: card 3 to the station.
    for (const auto& [x, y, card, room] : {std::tuple<int, int, double, int>{805, 296, 2, res::r_map_hospital_hall},
                                           {472, 273, 3, res::r_map_police_1}}) {
      ASSERT_TRUE(EnterMap(h));
      h.MoveMouse(x, y);
      h.Click();
      ASSERT_TRUE(h.Step());
      h.MoveMouse(1031, 513);
      h.Click();
      ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_transition; }, 3));
      EXPECT_EQ(Real(h.Global(var::transition)), card);
      EXPECT_EQ(Real(h.Global(var::transition_room)), room);
    }
    // Without a selection the start button only sounds.
    ASSERT_TRUE(EnterMap(h));
    sounds.Clear();
    h.MoveMouse(1031, 513);
    h.Click();
    ASSERT_TRUE(h.Step(2));
    EXPECT_EQ(h.Room(), res::r_map_notebook);
    EXPECT_EQ(sounds.Count(res::snd_select), 1u);
    // No days left: the room gives way to the game-over room.
    h.SetGlobal(var::day, 0);
    ASSERT_TRUE(h.GotoRoom(res::r_menu));
    h.OnGameThread([] { game_test::BuiltinHere("room_goto", {res::r_map_notebook}); });
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::rm_gameover; }, 3));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(WorldMapTest, TheFaceColumnShowsTheSavedSquadAndEndsAtABrokenRecord) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    h.SetGlobal(var::day, 12);
    // Two soldiers and a medic in that order; then broken files.
    const struct {
      std::vector<UnitEntry> units;
      std::vector<std::pair<int, double>> faces;
    } cases[] = {
        {{{"obj_soldier", 0}, {"obj_soldier", 1}, {"obj_medic", 0}}, {{res::spr_face, 1}, {res::spr_face, 2}, {res::spr_face_med, 1}}},
        {{{"obj_engineer", 1}, {"obj_zombie", 0}, {"obj_medic", 0}}, {{res::spr_face_eng, 1}}},
        {{{"obj_medic", 0}, {"obj_medic", 5}}, {{res::spr_face_med, 1}}},
        {{{"", 0}, {"obj_medic", 0}}, {}},
        {{{"obj_soldier", 0}, {"obj_soldier", 1}, {"obj_soldier", 2}, {"obj_soldier", 3}, {"obj_medic", 0}, {"obj_medic", 1},
          {"obj_engineer", 0}},
         {{res::spr_face, 1}, {res::spr_face, 2}, {res::spr_face, 3}, {res::spr_face, 4}, {res::spr_face_med, 1}, {res::spr_face_med, 2}}},
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
      WriteCampaign(h, {}, 12, {}, cases[c].units);
      ASSERT_TRUE(EnterMap(h));
      SpriteLog sprites;
      ASSERT_TRUE(h.Step());
      std::vector<std::pair<int, double>> faces;
      std::vector<std::pair<double, double>> places;
      for (const DrawnSprite& d : sprites.Sprites())
        if (d.sprite == res::spr_face || d.sprite == res::spr_face_med || d.sprite == res::spr_face_eng) {
          faces.push_back({d.sprite, d.frame});
          places.push_back({d.rest[0], d.rest[1]});
        }
      EXPECT_EQ(faces, cases[c].faces) << c;
      for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i], (std::pair<double, double>{965, 288 + 34 * double(i)})) << c;
    }
    // Without the file, no faces.
    game_test::Builtin(h, "file_delete", {Str("survivors.ini")});
    ASSERT_TRUE(EnterMap(h));
    const GameValue faces = h.Var(Only(h, res::obj_nb_start_button), var::survivor_face);
    ASSERT_TRUE(faces->Is(ValueKind::Real));
    EXPECT_EQ(Real(faces), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace world_map_test
