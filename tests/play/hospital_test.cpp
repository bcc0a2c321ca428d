// The hospital's dark ward, played: its healing station and antibiotics cannot be worked while
// the ward is dark; the door with the light switch is opened by a survivor sent to it, the lights
// come on, and then the station and the antibiotics are worked by survivors sent to them.
#include <gtest/gtest.h>

#include "tests/play/play_support.h"

namespace hospital_test {

namespace {

using namespace play;

constexpr int32_t kSwitchDoor = 101354, kStation = 101357, kAntibiotics = 101282;
constexpr int kWalkLimit = 1200;

TEST(DarkWardTest, TheWardIsLitByItsDoorAndThenItsStationAndAntibioticsAreWorked) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    WorkLog log;
    ASSERT_TRUE(BootToMenu(h));
    game_test::MarkHintsSeen(h);
    h.SetGlobal(var::spawn_position, 0);
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_hospital));
    ASSERT_TRUE(h.Step(2));
    ScriptedPlayer player(h);
    CInstance* station = ById(h, kStation);
    CInstance* antibiotics = ById(h, kAntibiotics);
    CInstance* door = ById(h, kSwitchDoor);
    ASSERT_TRUE(station && antibiotics && door);
    ASSERT_FALSE(h.Instances(res::obj_hospital_dark).empty());
    // In the dark the cursor offers no use of them.
    ASSERT_TRUE(player.Select(0));
    EXPECT_FALSE(player.PointAt(station));
    EXPECT_FALSE(player.PointAt(antibiotics));

    ASSERT_TRUE(player.OrderTo(door));
    ASSERT_TRUE(player.WaitUntil([&] { return log.Count(kSwitchDoor) > 0; }, kWalkLimit)) << "the door was never worked";
    EXPECT_TRUE(player.WaitUntil([&] { return Real(h.Var(station, var::disabled)) == 0; }, 30)) << "the lights stayed off";

    for (const int32_t id : {kStation, kAntibiotics}) {
      SCOPED_TRACE(id);
      ASSERT_TRUE(player.OrderTo(ById(h, id)));
      EXPECT_TRUE(player.WaitUntil([&] { return log.Count(id) > 0; }, kWalkLimit));
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace hospital_test
