// The mission-end watcher of every map and the end screens' prompt: the loss when the squad is
// gone (its fade, its timing and the way to the main menu with the run's files deleted), what
// holds it back (a squad member in an escape car, a running leave countdown), the achievement for
// dying in the tutorial, the task check of every step until the leave countdown, the leave
// countdown's fade, the instruction image and the first hint by room, and the prompt of the end
// screens, which a held button takes back to the main menu once.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/save_files.h"
#include "tests/game/survivor_test_support.h"

namespace mission_end_test {

namespace {

using namespace survivor_test;
using game_test::DrawCall;
using game_test::DrawLog;

// The draw alpha is kept in 8 bits: what the log reads back is within one step of what was set.
constexpr double kAlphaStep = 1.0 / 255;

CInstance* Watcher(GameHarness& h) {
  const std::vector<CInstance*> all = h.Instances(res::obj_gameover);
  return all.size() == 1 ? all[0] : nullptr;
}

// The hints the watcher asks for while it lives (the hint script stands aside).
class HintLog {
 public:
  HintLog() : standIn_("rwl_Script_tutorial_event", &Record) { Asked().clear(); }
  bool Found() const { return standIn_.Found(); }
  const std::vector<double>& Hints() const { return Asked(); }
  void Clear() { Asked().clear(); }

 private:
  static std::vector<double>& Asked() {
    static std::vector<double> asked;
    return asked;
  }
  static Value& Record(CInstance*, CInstance*, Value& result, int argc, Value** args) {
    Asked().push_back(argc > 0 ? Value_ToReal(args[0]) : -1);
    return result;
  }
  HandlerStandIn standIn_;
};

// How often the task check ran while it lives (the check itself stands aside).
class TaskChecks {
 public:
  TaskChecks() : standIn_("rwl_Script_tasks_check", &Record) { Count() = 0; }
  bool Found() const { return standIn_.Found(); }
  int Calls() const { return Count(); }

 private:
  static int& Count() {
    static int count = 0;
    return count;
  }
  static Value& Record(CInstance*, CInstance*, Value& result, int, Value**) {
    ++Count();
    return result;
  }
  HandlerStandIn standIn_;
};

// The fade the watcher drew in the last step on the test map: the alpha of its black rectangle, or -1
// for none.
double FadeAlpha(const DrawLog& log, CInstance* watcher) {
  const std::vector<DrawCall> fades = log.Calls("draw_rectangle", watcher);
  if (fades.empty()) return -1;
  EXPECT_EQ(fades.size(), 1u);
  EXPECT_EQ((std::vector<double>{fades[0].Number(0), fades[0].Number(1), fades[0].Number(2), fades[0].Number(3),
                                 fades[0].Number(4)}),
            (std::vector<double>{-291, 43, 989, 43 + 688, 0}))
      << "over view 0 (the test map's, from y 43), filled";
  EXPECT_EQ(fades[0].colour, 0u);
  return fades[0].alpha;
}

// The squad lost on the test map: nothing for six frames, then a fade from 1 - 84/90 to 1 - 1/90,
// and when the countdown ends, 90 steps after the last member fell, the transition screen with the
// run's files deleted and then the main menu. A member made again during the countdown, or a
// click, changes nothing.
TEST(MissionEndTest, TheSquadLostFadesToBlackAndGoesToTheMenuThroughTheTransition) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MarkHintsSeen(h);  // the map's first hint window would freeze the countdown
    CInstance* watcher = Watcher(h);
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(effects_test::Get(h, watcher, "depth"), -999999);
    for (const char* file : {"game_state.ini", "survivors.ini", "r_encounters.ini"}) game_test::WriteBytes(h, file, "x");
    h.Step(3);
    EXPECT_EQ(watcher->GetAlarm(0), -1) << "a squad on the map";

    Clear(h, res::abs_survivor);
    DrawLog log;
    h.Step();
    EXPECT_EQ(watcher->GetAlarm(0), 90);
    EXPECT_EQ(FadeAlpha(log, watcher), -1);
    std::vector<double> alphas;
    for (int i = 0; i < 89; ++i) {
      if (i == 10) {
        // A member made again, and a click: the countdown goes on.
        ASSERT_TRUE(h.Create(res::obj_soldier, 814, 66));
        h.Click(500, 300);
      }
      log.Clear();
      h.Step();
      ASSERT_EQ(h.Room(), res::r_map_test) << "step " << i;
      alphas.push_back(FadeAlpha(log, watcher));
    }
    ASSERT_EQ(watcher->GetAlarm(0), 1);
    for (int i = 0; i < 89; ++i) {
      const double left = 89 - i;  // the countdown when the frame was drawn
      if (left >= 85)
        EXPECT_EQ(alphas[size_t(i)], -1) << left;
      else
        EXPECT_NEAR(alphas[size_t(i)], 1 - left / 90, kAlphaStep) << left;
    }
    // The 90th step: the countdown ends, the run's files go and the transition screen comes next.
    h.Step();
    for (const char* file : {"game_state.ini", "survivors.ini", "r_encounters.ini"})
      EXPECT_FALSE(game_test::Exists(h, file)) << file << ": the run's files deleted";
    EXPECT_EQ(Real(h.Global(var::transition)), 9);
    EXPECT_EQ(Real(h.Global(var::transition_room)), res::r_menu);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_transition; }, 1));
    // The transition's card goes on to the menu after a click.
    h.Click(640, 344);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 60));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// No loss while a squad member sits in the tutorial's or the workshop's escape car; none starts
// while the leave countdown runs, which stops the task check (run every step before) and fades
// from its own value.
TEST(MissionEndTest, EscapeCarsAndTheLeaveCountdownHoldTheLossAndTheTaskCheckStops) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    TaskChecks checks;
    ASSERT_TRUE(checks.Found());
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* watcher = Watcher(h);
    ASSERT_NE(watcher, nullptr);
    const int before = checks.Calls();
    h.Step(5);
    EXPECT_EQ(checks.Calls(), before + 5) << "once a step";

    CInstance* tutorialCar = h.Create(res::obj_car_tutorial, 600, 400);
    CInstance* workshopCar = h.Create(res::obj_car_workshop, 800, 400);
    ASSERT_TRUE(tutorialCar && workshopCar);
    Clear(h, res::abs_survivor);
    const struct {
      double tutorialAboard, workshopAboard;
      bool lost;
    } cases[] = {{1, 0, false}, {0, 2, false}, {3, 1, false}, {0, 0, true}};
    for (const auto& c : cases) {
      h.SetVar(tutorialCar, var::survivors_number, c.tutorialAboard);
      h.SetVar(workshopCar, var::survivors_number, c.workshopAboard);
      h.Step(2);
      EXPECT_EQ(watcher->GetAlarm(0) >= 0, c.lost) << c.tutorialAboard << " " << c.workshopAboard;
    }
    h.OnGameThread([&] { watcher->SetAlarm(0, -1); });
    // A car that has gone with nobody aboard holds nothing either.
    Clear(h, res::obj_car_tutorial);
    h.SetVar(workshopCar, var::survivors_number, 1);
    h.Step(2);
    EXPECT_EQ(watcher->GetAlarm(0), -1);
    Clear(h, res::obj_car_workshop);

    // The leave countdown: no loss starts, no task check, and the fade follows its count.
    h.OnGameThread([&] { watcher->SetAlarm(1, 30); });
    const int atLeave = checks.Calls();
    DrawLog log;
    h.Step();
    EXPECT_EQ(watcher->GetAlarm(0), -1);
    EXPECT_EQ(watcher->GetAlarm(1), 29);
    EXPECT_NEAR(FadeAlpha(log, watcher), 1 - 29.0 / 90, kAlphaStep);
    h.Step(20);
    EXPECT_EQ(checks.Calls(), atLeave);
    EXPECT_EQ(watcher->GetAlarm(0), -1);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::rm_win; }, 10));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The loss countdown already running when the leave countdown starts: whichever ends first ends
// the map, and the fade is the loss's once it shows, the leave countdown's before.
TEST(MissionEndTest, BothCountdownsRunningTheFirstToEndDecides) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* watcher = Watcher(h);
    ASSERT_NE(watcher, nullptr);
    Clear(h, res::abs_survivor);
    h.Step();
    ASSERT_EQ(watcher->GetAlarm(0), 90);
    h.OnGameThread([&] { watcher->SetAlarm(1, 30); });
    DrawLog log;
    h.Step();
    EXPECT_NEAR(FadeAlpha(log, watcher), 1 - 29.0 / 90, kAlphaStep) << "the loss fade is not shown yet";
    h.Step(5);
    log.Clear();
    h.Step();
    EXPECT_EQ(watcher->GetAlarm(0), 83);
    EXPECT_NEAR(FadeAlpha(log, watcher), 1 - 83.0 / 90, kAlphaStep);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() != res::r_map_test; }, 30));
    EXPECT_EQ(h.Room(), res::rm_win);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Dying in the tutorial earns achievement 7 ("Noob"), stored in the user's file, and still ends
// at the main menu.
TEST(MissionEndTest, DeathInTheTutorialGrantsItsAchievement) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_tutorial));
    MarkHintsSeen(h);  // the map's first hint window would freeze the countdown
    // The tutorial's mission controller comes with the tutorial; the watcher it makes is made here.
    if (!Watcher(h)) {
      ASSERT_TRUE(h.Create(res::obj_gameover, 0, 0));
    }
    const auto before = h.ReadSecureIni("udata.ini");
    EXPECT_TRUE(!before || before->count("[data]7") == 0 || Real(before->at("[data]7")) == 0);
    Clear(h, res::abs_survivor);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_transition; }, 95));
    const auto udata = h.ReadSecureIni("udata.ini");
    ASSERT_TRUE(udata.has_value());
    ASSERT_EQ(udata->count("[data]7"), 1u);
    EXPECT_EQ(Real(udata->at("[data]7")), 1);
    EXPECT_EQ(Real(h.Global(var::transition_room)), res::r_menu);
    h.Click(640, 344);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 60));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The instruction image and the first hint by room: the survival maps show their image at full
// opacity until the first click, then it fades and the scenario's hint (0) is asked for once; the
// test map and the tutorial draw no image; elsewhere the image starts all but faded. The tutorial
// asks for hint 12, the base for 13.
TEST(MissionEndTest, TheInstructionImageAndTheFirstHintByRoom) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HintLog hints;
    ASSERT_TRUE(hints.Found());
    const struct {
      int room;
      int image;    // -1: none drawn
      bool shown;   // at full opacity until a click
      double hint;
    } cases[] = {
        {res::r_map_repair, res::bg_tutorial, true, 0},
        {res::r_map_survivor, res::bg_tutorial_new_map, true, 0},
        {res::r_map_test, -1, false, 0},
        {res::r_map_tutorial, -1, false, 12},
        {res::r_map_base, res::bg_tutorial, false, 13},
        {res::r_nmap_craft, res::bg_tutorial, false, 0},
    };
    for (const auto& c : cases) {
      const std::string k = "room " + std::to_string(c.room);
      ASSERT_TRUE(h.GotoRoom(c.room)) << k;
      CInstance* watcher = Watcher(h);
      if (!watcher) watcher = h.Create(res::obj_gameover, 0, 0);
      ASSERT_NE(watcher, nullptr) << k;
      // Whatever squad the map has, the watcher is kept from ending it meanwhile.
      if (h.Instances(res::abs_survivor).empty()) {
        ASSERT_TRUE(h.Create(res::obj_soldier, 814, 66)) << k;
      }
      hints.Clear();
      DrawLog log;
      h.Step();
      const double alpha = Real(h.Var(watcher, var::tutorial_alpha));
      const std::vector<DrawCall> images = log.Calls("draw_background_ext", watcher);
      if (c.image < 0) {
        EXPECT_TRUE(images.empty()) << k;
      } else {
        ASSERT_EQ(images.size(), 1u) << k;
        EXPECT_EQ((std::vector<double>{images[0].Number(0), images[0].Number(1), images[0].Number(2), images[0].Number(3),
                                       images[0].Number(4), images[0].Number(5), images[0].Number(6)}),
                  (std::vector<double>{double(c.image), 0, 0, 1, 1, 0, 16777215}))
            << k;
        EXPECT_NEAR(images[0].Number(7), alpha, 1e-12) << k;
      }
      if (c.shown) {
        EXPECT_EQ(alpha, 1) << k;
        h.Step(100);
        EXPECT_TRUE(hints.Hints().empty()) << k << ": not before a click";
        EXPECT_EQ(Real(h.Var(watcher, var::tutorial_alpha)), 1) << k;
        h.Click(500, 300);
        h.Step();
        EXPECT_EQ(Real(h.Var(watcher, var::tutorial_show)), 0) << k;
        EXPECT_NEAR(Real(h.Var(watcher, var::tutorial_alpha)), 0.7, 1e-9) << k;
      } else {
        EXPECT_GT(alpha, 0) << k;
        EXPECT_LT(alpha, 0.01) << k;
      }
      // The hint is asked for in the step after the image's opacity came within the comparison
      // tolerance of 0 (1e-10), not before.
      std::vector<double> opacities = {Real(h.Var(watcher, var::tutorial_alpha))};
      ASSERT_TRUE(h.RunUntil(
          [&] {
            if (!hints.Hints().empty()) return true;
            opacities.push_back(Real(h.Var(watcher, var::tutorial_alpha)));
            return false;
          },
          100))
          << k;
      ASSERT_GE(opacities.size(), 2u) << k;
      EXPECT_LE(opacities.back(), 1e-10) << k;
      EXPECT_GT(opacities[opacities.size() - 2], 1e-10) << k;
      EXPECT_EQ(hints.Hints(), std::vector<double>{c.hint}) << k;
      EXPECT_EQ(Real(h.Var(watcher, var::tutorial_finished)), 1) << k;
      h.Click(500, 300);
      h.Step(5);
      EXPECT_EQ(hints.Hints().size(), 1u) << k << ": once";
      EXPECT_EQ(Real(h.Var(watcher, var::tutorial_show)), 0) << k;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The end screens' prompt, in white monospace centred on its place; a held left button stops the
// music and changes the room to the main menu once.
TEST(MissionEndTest, TheEndScreensPromptGoesToTheMenuOnAHeldButton) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    for (const auto& [room, x, y] : std::vector<std::tuple<int, double, double>>{{res::rm_gameover, 616, 640}, {res::rm_win, 599, 641}}) {
      const std::string k = "room " + std::to_string(room);
      ASSERT_TRUE(h.GotoRoom(room)) << k;
      const std::vector<CInstance*> prompts = h.Instances(res::obj_click_to_continue);
      ASSERT_EQ(prompts.size(), 1u) << k;
      EXPECT_EQ(prompts[0]->x, x) << k;
      EXPECT_EQ(prompts[0]->y, y) << k;
      DrawLog log;
      h.Step();
      const std::vector<DrawCall> texts = log.Calls("draw_text", prompts[0]);
      ASSERT_EQ(texts.size(), 1u) << k;
      EXPECT_EQ(texts[0].Text(2), "- Click Anywhere To Continue -") << k;
      EXPECT_EQ((std::vector<double>{texts[0].Number(0), texts[0].Number(1)}), (std::vector<double>{x, y})) << k;
      EXPECT_EQ((std::vector<double>{double(texts[0].font), double(texts[0].halign), double(texts[0].valign),
                                     double(texts[0].colour), texts[0].alpha}),
                (std::vector<double>{res::font_ocr16, 1, 1, 16777215, 1}))
          << k;

      h.SetGlobal(var::debug, 1);
      const ConsoleMark mark(h);
      h.ButtonDown();
      EXPECT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 2)) << k;
      h.Step(3);
      h.ButtonUp();
      h.SetGlobal(var::debug, 0);
      EXPECT_EQ(Count(mark.Since(), "stop_music_all: m1"), 1u) << k;
      EXPECT_EQ(h.Room(), res::r_menu) << k;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace mission_end_test
