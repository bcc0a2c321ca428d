// What work on a map object costs and gives back: the costs by kind against the squad's holdings
// (the result, what is left, the refusal's bubble over the survivor), the refunds exactly as paid,
// and both without an interface controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/effects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace resource_costs_test {

namespace {

using namespace survivor_test;

constexpr int kAntibiotics = 3, kWood = 4, kComponents = 5;
constexpr double kX = 1000, kY = 400;

// The one bubble over the survivor: its text row, offset and lifetime in seconds.
struct Said {
  double row, dx, dy, seconds;
  bool operator==(const Said&) const = default;
};
std::vector<Said> BubblesOver(GameHarness& h, CInstance* survivor) {
  std::vector<Said> said;
  for (CInstance* b : h.Instances(res::obj_bubble))
    if (Real(h.Var(b, var::parent)) == survivor->id)
      said.push_back({BubbleRow(h, b), Real(h.Var(b, var::deltax)), Real(h.Var(b, var::deltay)),
                      effects_test::Get(h, b, "alarm", 0) / 30});
  return said;
}

TEST(ResourceCostsTest, WorkIsPaidWhenTheSquadHoldsEnoughElseTheSurvivorSaysWhatIsMissing) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    game_test::MarkHintsSeen(h);
    Interface(h);
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    ASSERT_TRUE(s);
    const struct {
      int kind, resource;
      double held, result, left;
      double row;  // the refusal's text, -1 for none
      double seconds;
    } cases[] = {
        {res::obj_window, kWood, 9, 0, 9, 65, 2},
        {res::obj_window, kWood, 10, 1, 0, -1, 0},
        {res::obj_window, kWood, 25, 1, 15, -1, 0},
        {res::obj_window, kWood, 10 - 1e-11, 1, -1e-11, -1, 0},  // within the tolerance: enough
        {res::obj_window, kWood, 10 - 1e-9, 0, 10 - 1e-9, 65, 2},
        {res::obj_int_computer_vaccine, kAntibiotics, 4, 0, 4, 24, 3},
        {res::obj_int_computer_vaccine, kAntibiotics, 5, 1, 0, -1, 0},
        {res::obj_int_vaccine_table, kAntibiotics, 4.5, 0, 4.5, 24, 3},
        {res::obj_int_vaccine_table, kAntibiotics, 7, 1, 2, -1, 0},
        {res::obj_car_quest, kComponents, 4, 0, 4, 67, 2},
        {res::obj_car_quest, kComponents, 5, 1, 0, -1, 0},
        {res::obj_car_tutorial_head, kComponents, 0, 0, 0, 67, 2},
        {res::obj_car_tutorial_head, kComponents, 6, 1, 1, -1, 0},
        {res::obj_turret, kComponents, 0, 1, 0, -1, 0},
        {res::obj_turret, kComponents, 50, 1, 50, -1, 0},
        {res::obj_mine, kComponents, 0, 1, 0, -1, 0},
        {res::obj_light_tower, kComponents, 3, 1, 3, -1, 0},
        {res::obj_door, kWood, 0, 1, 0, -1, 0},
        {res::obj_car_workshop_repair, kComponents, 0, 1, 0, -1, 0},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.kind) + " holding " + std::to_string(c.held));
      for (int r = 0; r < 6; ++r) SetResource(h, r, r == c.resource ? c.held : 7);
      EXPECT_EQ(Real(h.Call(res::resource_consume, {double(c.kind)}, s)), c.result);
      for (int r = 0; r < 6; ++r) EXPECT_NEAR(Resource(h, r), r == c.resource ? c.left : 7, 1e-13) << r;
      const std::vector<Said> said = BubblesOver(h, s);
      if (c.row < 0) {
        EXPECT_TRUE(said.empty());
      } else {
        EXPECT_EQ(said, (std::vector<Said>{{c.row, 0, -20, c.seconds}}));
      }
      Clear(h, res::obj_bubble);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A refund gives back what the work cost: the buildables started for nothing and give nothing, and
// the vaccine computer and table and the tutorial's car are never refunded.
TEST(ResourceCostsTest, ARefundGivesBackExactlyWhatWasPaid) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    Interface(h);
    const struct {
      int kind, resource;
      double back;
    } cases[] = {{res::obj_window, kWood, 10},
                 {res::obj_int_computer_vaccine, kAntibiotics, 0},
                 {res::obj_int_vaccine_table, kAntibiotics, 0},
                 {res::obj_car_quest, kComponents, 5},
                 {res::obj_car_tutorial_head, kComponents, 0},
                 {res::obj_turret, kComponents, 0},
                 {res::obj_light_tower, kComponents, 0},
                 {res::obj_mine, kComponents, 0},
                 {res::obj_door, kComponents, 0},
                 {res::obj_crafting_table, kComponents, 0}};
    CInstance* s = h.Create(res::obj_engineer, kX, kY);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.kind);
      for (int r = 0; r < 6; ++r) SetResource(h, r, 20);
      // Paid, then given back: the squad holds what it held, less what is never refunded.
      const double paid = Real(h.Call(res::resource_consume, {double(c.kind)}, s));
      EXPECT_EQ(paid, 1);
      const double kept = 20 - Resource(h, c.resource);
      h.Call(res::resource_refund, {double(c.kind)});
      for (int r = 0; r < 6; ++r) EXPECT_EQ(Resource(h, r), r == c.resource ? 20 - kept + c.back : 20) << r;
      for (int r = 0; r < 6; ++r) SetResource(h, r, 20);
      // A refund alone.
      h.Call(res::resource_refund, {double(c.kind)});
      for (int r = 0; r < 6; ++r) EXPECT_EQ(Resource(h, r), r == c.resource ? 20 + c.back : 20) << r;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Without an interface controller nothing is held: the costed work is refused with its bubble,
// the buildables are paid with nothing, and a refund adds nothing.
TEST(ResourceCostsTest, WithoutAnInterfaceControllerNothingIsHeld) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    Clear(h, res::obj_interface_controller);
    h.Step();
    ASSERT_TRUE(h.Instances(res::obj_interface_controller).empty());
    const size_t mark = h.Console().size();
    EXPECT_EQ(Real(h.Call(res::resource_consume, {double(res::obj_window)}, s)), 0);
    EXPECT_EQ(BubblesOver(h, s), (std::vector<Said>{{65, 0, -20, 2}}));
    EXPECT_EQ(Real(h.Call(res::resource_consume, {double(res::obj_turret)}, s)), 1);
    h.Call(res::resource_refund, {double(res::obj_car_quest)});
    const std::string said = ConsoleSince(h, mark);
    EXPECT_NE(said.find("Cannot get resource, an interface controller cannot be found."), std::string::npos) << said;
    EXPECT_NE(said.find("Cannot add resource, an interface controller cannot be found."), std::string::npos) << said;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace resource_costs_test
