// Free places on the helicopter map: a marker is free while its 44-pixel cell lies in the movement
// controller's dynamic layer, does not hold -100 there and no character's box reaches into it (the
// box's edges on either side of the cell's); other objects do not count. Without markers, outside
// the layer or without the controller there is none. The markers come up in a random order.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/game/survivor_test_support.h"

namespace free_places_test {

namespace {

using namespace survivor_test;

double FreePlace(GameHarness& h) { return Real(h.Call(res::enc_find_empty_place, {res::obj_enc_spawn_position})); }

bool EnterHelicopterMap(GameHarness& h) {
  if (!EnterWithoutSquad(h, res::r_nmap_helicopter)) return false;
  game_test::MarkHintsSeen(h);
  Clear(h, res::obj_spawn_controller);
  Clear(h, res::obj_npc_spawner);
  h.Step();
  return true;
}

// Moves the instance so that one edge of its box (0 left, 1 top, 2 right, 3 bottom) lies at the
// given room coordinate, the other axis centred on the cell's middle row or column.
void PlaceEdge(GameHarness& h, CInstance* who, int edge, double at, double midX, double midY) {
  h.OnGameThread([&] {
    who->SetPosition(float(midX), float(midY));
    who->ComputeBoundingBox();
    const double offsets[4] = {who->bbox_left - midX, who->bbox_top - midY, who->bbox_right - midX, who->bbox_bottom - midY};
    const bool horizontal = edge == 0 || edge == 2;
    who->SetPosition(float(horizontal ? at - offsets[edge] : midX), float(horizontal ? midY : at - offsets[edge]));
    who->ComputeBoundingBox();
  });
}

TEST(FreePlaceTest, AMarkerIsFreeWhileItsCellIsOpenAndNoCharacterReachesIn) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterHelicopterMap(h));
    Clear(h, res::obj_enc_spawn_position);
    h.Step();
    EXPECT_EQ(FreePlace(h), -4) << "no markers";

    // The marker's cell: column 11, row 15, the pixels from (484, 660) to (527, 703).
    CInstance* marker = h.Create(res::obj_enc_spawn_position, 506, 682);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(FreePlace(h), marker->id);

    CInstance* soldier = h.Create(res::obj_soldier, 200, 200);
    ASSERT_NE(soldier, nullptr);
    const struct Case {
      int edge;
      double at;
      bool free;
    } cases[] = {{2, 483, true}, {2, 484, false}, {0, 527, false}, {0, 528, true},
                 {3, 659, true}, {3, 660, false}, {1, 703, false}, {1, 704, true}};
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << "edge " << k.edge << " at " << k.at);
      PlaceEdge(h, soldier, k.edge, k.at, 506, 682);
      EXPECT_EQ(FreePlace(h), k.free ? marker->id : -4);
    }
    // What is not a character does not take the place.
    PlaceEdge(h, soldier, 2, 300, 300, 300);
    h.Create(res::obj_zombie_spawn, 506, 682);
    EXPECT_EQ(FreePlace(h), marker->id);

    // A cell blocked in the dynamic layer, though no one stands there.
    const GameValue layer = h.Var(h.Instances(res::obj_movement_controller)[0], var::pp_grid_dynamic);
    Builtin(h, "ds_grid_set", {layer, 11 + 6, 15 + 6, -100});
    EXPECT_EQ(FreePlace(h), -4);
    Builtin(h, "ds_grid_set", {layer, 11 + 6, 15 + 6, 0});
    EXPECT_EQ(FreePlace(h), marker->id);

    // Far outside the room the cell lies outside the layer: never free, and never read.
    const size_t mark = h.Console().size();
    h.OnGameThread([&] { marker->SetPosition(-400, 682); });
    EXPECT_EQ(FreePlace(h), -4);
    h.OnGameThread([&] { marker->SetPosition(1280 + 400, 682); });
    EXPECT_EQ(FreePlace(h), -4);
    EXPECT_EQ(ConsoleSince(h, mark).find("ds_grid"), std::string::npos) << ConsoleSince(h, mark);

    // Without the movement controller there is no layer, and no place.
    h.OnGameThread([&] { marker->SetPosition(506, 682); });
    EXPECT_EQ(FreePlace(h), marker->id);
    Clear(h, res::obj_movement_controller);
    h.Step();
    EXPECT_EQ(FreePlace(h), -4);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A stranger that dies on a marker gives the place back at once, though no one walks afterwards to
// rebuild the controller's layer.
TEST(FreePlaceTest, AStrangerThatDiesOnAMarkerGivesThePlaceBackAtOnce) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterHelicopterMap(h));
    Clear(h, res::obj_enc_spawn_position);
    Clear(h, res::abs_mover);
    h.Step();
    CInstance* marker = h.Create(res::obj_enc_spawn_position, 506, 682);  // column 11, row 15
    CInstance* stranger = h.Create(res::obj_soldier_encounter, 506, 682);
    ASSERT_TRUE(marker && stranger);
    h.SetVar(stranger, var::can_move, 0);
    const GameValue layer = h.Var(h.Instances(res::obj_movement_controller)[0], var::pp_grid_dynamic);
    h.Call(res::pp_dynamic_refresh, {layer, res::abs_mover, -1, -4}, marker);  // as a mover's step leaves it
    const auto cell = [&] { return Real(Builtin(h, "ds_grid_get", {layer, 11 + 6, 15 + 6})); };
    ASSERT_EQ(cell(), -100);
    EXPECT_EQ(FreePlace(h), -4);
    const double id = stranger->id;
    h.SetVar(stranger, var::hp, 0);
    h.Step();
    ASSERT_EQ(Real(Builtin(h, "instance_exists", {id})), 0);
    EXPECT_EQ(cell(), 0);
    EXPECT_EQ(FreePlace(h), marker->id);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(FreePlaceTest, TheMarkersComeUpInARandomOrder) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterHelicopterMap(h));
    std::set<double> markers;
    for (CInstance* m : h.Instances(res::obj_enc_spawn_position)) markers.insert(m->id);
    ASSERT_EQ(markers.size(), 3u);
    std::set<double> seen;
    for (int i = 0; i < 60; ++i) seen.insert(FreePlace(h));
    EXPECT_EQ(seen, markers);

    // With the middle one taken, only the other two.
    CInstance* middle = nullptr;
    for (CInstance* m : h.Instances(res::obj_enc_spawn_position))
      if (m->x == 506) middle = m;
    ASSERT_NE(middle, nullptr);
    h.Create(res::obj_soldier, 506, 682);
    seen.clear();
    for (int i = 0; i < 60; ++i) seen.insert(FreePlace(h));
    markers.erase(middle->id);
    EXPECT_EQ(seen, markers);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace free_places_test
