// The tutorial street played by input, step by step as its story asks, to the mission won: the
// soldier clicked, the car's back emptied, the engineer selected by its key and a turret built at a
// right click, the medic's antibiotics and the components fetched from the ambulance, then a
// member's level-up, its portrait pressed, a skill point spent on the skills sheet and the sheet
// closed; the story's wave fought, the car's 100 components fetched and its engine repaired, and
// the squad driven off the street to the campaign's first map.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/play/play_support.h"

namespace tutorial_test {

namespace {

using namespace play;

constexpr int kStepLimit = 900;
constexpr int kLevelUpLimit = 3000, kWaveLimit = 600;

double StoryStep(GameHarness& h) {
  const std::vector<CInstance*> story = h.Instances(res::obj_story_tutorial);
  return story.empty() ? -1 : Real(h.Var(story[0], var::current_step));
}

CInstance* First(GameHarness& h, int object) {
  const std::vector<CInstance*> all = h.Instances(object);
  return all.empty() ? nullptr : all[0];
}

constexpr int kFightLimit = 1500, kLootLimit = 6000, kRepairLimit = 3000;
constexpr double kRepairComponents = 100;  // 20 cycles at 5 components

// The medic and the engineer ordered to cells beside the soldier.
void GatherAtSoldier(GameHarness& h, ScriptedPlayer& player) {
  CInstance* soldier = First(h, res::obj_soldier);
  if (!soldier) return;
  const std::vector<CInstance*> squad = player.Squad();
  for (size_t k = 0; k < squad.size(); ++k)
    if (squad[k] != soldier && player.Select(int(k))) OrderNear(h, player, squad[k], soldier->x, soldier->y, 1);
}

// Steps until the condition holds, every member sent to the object `target` gives (none when it
// gives none), the soldier too unless it stands guard.
bool Guarding(GameHarness& h, ScriptedPlayer& player, const std::function<bool()>& condition, int steps,
              const std::function<CInstance*()>& target = nullptr, bool soldierGuards = false) {
  return GuardedWork(h, player, condition, steps, [&](CInstance* member) -> CInstance* {
    if (!target || (soldierGuards && member->object_index == res::obj_soldier)) return nullptr;
    return target();
  });
}

TEST(TutorialTest, TheStreetIsPlayedStepByStep) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ScriptedPlayer player(h);
    ASSERT_TRUE(StartCampaignToTutorial(h, player, 2)) << "stopped in room " << h.Room();
    // Step 0: the soldier is clicked.
    CInstance* soldier = First(h, res::obj_soldier);
    ASSERT_NE(soldier, nullptr);
    ASSERT_TRUE(player.PointAt(soldier->x, soldier->y));
    h.Click();
    ASSERT_TRUE(player.WaitUntil([&] { return StoryStep(h) >= 1; }, 30)) << StoryStep(h);
    // Step 1: the car's back emptied.
    CInstance* back = First(h, res::obj_car_tutorial_back);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(player.OrderTo(back));
    ASSERT_TRUE(player.WaitUntil([&] { return StoryStep(h) >= 2; }, kStepLimit)) << StoryStep(h);
    // Step 2: the engineer selected by its key.
    player.Press('2');
    ASSERT_TRUE(player.WaitUntil([&] { return StoryStep(h) >= 3; }, 30)) << StoryStep(h);
    // Step 3: a turret at a right click on free ground, by the toolkit's turret button.
    CInstance* engineer = First(h, res::obj_engineer);
    ASSERT_TRUE(player.PointAt(engineer->x + 88, engineer->y));
    h.Click(2);
    ASSERT_TRUE(player.WaitUntil([&] { return !h.Instances(res::obj_build_button).empty(); }, 30));
    CInstance* turretButton = nullptr;
    for (CInstance* b : h.Instances(res::obj_build_button))
      if (Real(h.Var(b, var::object)) == res::obj_turret) turretButton = b;
    ASSERT_NE(turretButton, nullptr);
    player.ClickAt(int(turretButton->x), int(turretButton->y));
    ASSERT_TRUE(player.WaitUntil([&] { return StoryStep(h) >= 4 && First(h, res::obj_bubble); }, kStepLimit)) << StoryStep(h);
    // Steps 4 and 5: the medic, selected by its key, fetches the antibiotics from the ambulance's
    // back, and the components from its cabin.
    player.Press('3');
    ASSERT_TRUE(player.Wait(2));
    ASSERT_EQ(player.Selected(), First(h, res::obj_medic));
    ASSERT_TRUE(player.OrderTo(First(h, res::obj_car_ambulance_back)));
    ASSERT_TRUE(player.WaitUntil([&] { return StoryStep(h) >= 5; }, kStepLimit)) << StoryStep(h);
    ASSERT_TRUE(player.WaitUntil([&] { return First(h, res::obj_car_ambulance_head) != nullptr; }, 200));
    ASSERT_TRUE(player.OrderTo(First(h, res::obj_car_ambulance_head)));
    ASSERT_TRUE(player.WaitUntil([&] { return StoryStep(h) >= 6; }, kStepLimit)) << StoryStep(h);
    // Step 6: a member levels up (the soldier loots on), and the portrait is pressed.
    ASSERT_TRUE(player.WaitUntil([&] { return Real(h.Global(var::tut_levelup_id)) >= 0; }, kLevelUpLimit))
        << "no member levelled up";
    const int32_t risen = int32_t(Real(h.Global(var::tut_levelup_id)));
    CInstance* ui = First(h, res::obj_interface_controller);
    ASSERT_NE(ui, nullptr);
    player.ClickAt(int(ui->x) + 74, int(ui->y) + 176);
    ASSERT_TRUE(player.WaitUntil([&] { return !h.Instances(res::obj_skilldex_button).empty(); }, 60)) << "no skills sheet";
    ASSERT_TRUE(player.WaitUntil([&] { return StoryStep(h) >= 7; }, 60)) << StoryStep(h);
    player.Wait(10);
    // A skill point spent on the first skill, then the sheet closed by its return button.
    CInstance* member = ById(h, risen);
    ASSERT_NE(member, nullptr);
    const double points = Real(h.Call(res::survivor_remaining_skill_points, {double(risen)}));
    ASSERT_GT(points, 0);
    ASSERT_TRUE(player.ClickButton(res::obj_skilldex_button));
    ASSERT_TRUE(player.Wait(2));
    EXPECT_EQ(Real(h.Call(res::survivor_remaining_skill_points, {double(risen)})), points - 1) << "the point was not spent";
    ASSERT_TRUE(player.ClickButton(res::obj_navigator_return));
    ASSERT_TRUE(player.WaitUntil([&] { return StoryStep(h) >= 8; }, 60)) << StoryStep(h);
    // Step 8: the wave the story sends comes into the street.
    ASSERT_TRUE(player.WaitUntil([&] { return !h.Instances(res::abs_zombie).empty(); }, kWaveLimit)) << "no wave";
    // The squad stands together by the soldier and fights it; the story moves on when it is dead.
    GatherAtSoldier(h, player);
    ASSERT_TRUE(Guarding(h, player, [&] { return StoryStep(h) >= 9; }, kFightLimit))
        << "the story's wave still stands: " << LiveZombies(h) << " zombies, squad " << player.Squad().size();
    // Step 9: components fetched from the ambulance's cabin for the car's 20 repair cycles, the
    // soldier breaking off to fight whatever zombie it sees near; then the car's engine repaired by
    // the engineer and the medic while the soldier stands guard (a cycle broken off is paid again).
    const auto components = [&] { return Real(h.Call(res::interface_get_resource, {5.0})); };
    ASSERT_TRUE(Guarding(h, player, [&] { return components() >= kRepairComponents; }, kLootLimit,
                         [&] { return First(h, res::obj_car_ambulance_head); }))
        << "components " << components();
    ASSERT_TRUE(Guarding(h, player, [&] { return First(h, res::obj_car_tutorial) != nullptr; }, kRepairLimit,
                         [&] { return First(h, res::obj_car_tutorial_head); }, true))
        << "the car is not repaired: components " << components() << ", cycles "
        << (First(h, res::obj_car_tutorial_head) ? Real(h.Var(First(h, res::obj_car_tutorial_head), var::quest_progress)) : -1)
        << ", squad " << player.Squad().size() << ", zombies " << LiveZombies(h) << ", step " << h.Steps();
    EXPECT_EQ(StoryStep(h), 10);
    // Step 10: every member gets in the car, which drives off the top of the street; the mission is
    // won and the campaign goes on to its first map.
    for (int guard = 0; guard < 8 && !player.Squad().empty(); ++guard) {
      const size_t aboard = player.Squad().size();
      ASSERT_TRUE(player.Select(0));
      ASSERT_TRUE(player.OrderTo(First(h, res::obj_car_tutorial)));
      ASSERT_TRUE(player.WaitUntil([&] { return player.Squad().size() < aboard; }, kStepLimit)) << "no one boarded";
    }
    ASSERT_TRUE(player.Squad().empty());
    ASSERT_TRUE(ThroughTransition(h, player, res::r_nmap_craft)) << "the escape went to room " << h.Room();
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace tutorial_test
