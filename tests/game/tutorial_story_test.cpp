// The tutorial map's story through its eleven steps, post by post as the game's hooks make them
// (what each step shows, when it is complete, what it ignores), the steps passed over when the
// ambulance is gone, the timers held under an upgrade overlay; the base's crafting tips once per
// visit; and the tutorial's skip button.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace tutorial_story_test {

namespace {

using namespace survivor_test;
using effects_test::Get;
using game_test::DrawCall;
using game_test::DrawLog;

constexpr double kNoone = -4;

// What a bubble shows: its text row's words, the target it follows (noone: it stands still) and
// its offset from the target, or its place.
struct ShownBubble {
  std::string text;
  double parent, x, y;
  bool operator<(const ShownBubble& o) const { return std::tie(text, parent, x, y) < std::tie(o.text, o.parent, o.x, o.y); }
  bool operator==(const ShownBubble& o) const { return text == o.text && parent == o.parent && x == o.x && y == o.y; }
};
std::ostream& operator<<(std::ostream& out, const ShownBubble& b) {
  return out << "{\"" << b.text << "\", " << b.parent << ", " << b.x << ", " << b.y << "}";
}

std::string RowText(GameHarness& h, double row) { return Text(h.Call(res::data_popups, {row, 0})); }

// The bubbles not fading out.
std::vector<ShownBubble> Bubbles(GameHarness& h) {
  std::vector<ShownBubble> shown;
  for (CInstance* b : h.Instances(res::obj_bubble)) {
    if (!effects_test::Exists(h, b->id) || Real(h.Var(b, var::destroy)) != 0) continue;
    const double parent = Real(h.Var(b, var::parent));
    if (parent == kNoone)
      shown.push_back({Text(h.Var(b, var::text)), kNoone, b->x, b->y});
    else
      shown.push_back({Text(h.Var(b, var::text)), parent, Real(h.Var(b, var::deltax)), Real(h.Var(b, var::deltay))});
  }
  std::sort(shown.begin(), shown.end());
  return shown;
}

// The arrows as (anchor, dx, dy, angle).
std::vector<std::vector<double>> Arrows(GameHarness& h) {
  std::vector<std::vector<double>> all;
  for (CInstance* a : h.Instances(res::obj_tutorial_arrow))
    if (effects_test::Exists(h, a->id))
      all.push_back({Real(h.Var(a, var::parent)), Real(h.Var(a, var::dx)), Real(h.Var(a, var::dy)), Get(h, a, "image_angle")});
  std::sort(all.begin(), all.end());
  return all;
}

// The step lines the story wrote since a mark.
std::vector<int> StepLines(GameHarness& h, size_t mark) {
  const std::string text = ConsoleSince(h, mark), prefix = "tutorial step finished: ";
  std::vector<int> lines;
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
    lines.push_back(std::stoi(text.substr(at + prefix.size())));
  return lines;
}

void Post(GameHarness& h, double event, double code, double data) {
  h.Call(res::tuple_new, {res::obj_story_tutorial, event, code, data});
}

// The tutorial map without its squad and story: the test's own survivors (none selectable yet),
// the car's trunk and the ambulance, and a fresh story.
struct Street {
  CInstance *soldier, *engineer, *medic, *story;
};
bool EnterStreet(GameHarness& h, Street* street) {
  if (!EnterWithoutSquad(h, res::r_map_tutorial)) return false;
  MarkHintsSeen(h);
  for (int object : {res::obj_story_tutorial, res::abs_survivor, res::obj_car_tutorial_back, res::obj_car_ambulance_back,
                     res::obj_car_ambulance_head, res::obj_bubble, res::obj_tutorial_arrow, res::abs_zombie})
    Clear(h, object);
  h.Step();
  // The map's own waves wait for the story's.
  for (CInstance* spawner : h.Instances(res::obj_spawn_controller)) h.SetVar(spawner, var::disabled, 1);
  street->soldier = h.Create(res::obj_soldier, 330, 462);
  street->engineer = h.Create(res::obj_engineer, 638, 418);
  street->medic = h.Create(res::obj_medic, 330, 594);
  for (CInstance* s : {street->soldier, street->engineer, street->medic}) {
    if (!s) return false;
    h.SetVar(s, var::disabled, 1);
  }
  h.Create(res::obj_car_tutorial_back, 300, 200);
  h.Create(res::obj_car_ambulance_back, 550, 565);
  h.Create(res::obj_car_ambulance_head, 550, 508);
  street->story = h.Create(res::obj_story_tutorial, -44, 44);
  return street->story != nullptr;
}

// A fresh story begins at step 0 with nothing posted, four shells for the squad and no step flag.
TEST(TutorialStoryTest, AFreshStoryWaitsAtStepZero) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Street s;
    ASSERT_TRUE(EnterStreet(h, &s));
    EXPECT_EQ(Real(h.Var(s.story, var::current_step)), 0);
    EXPECT_EQ(Real(h.Var(s.story, var::current_step_finished)), 0);
    EXPECT_EQ(Real(h.Var(s.story, var::tuple)), -1);
    EXPECT_EQ(Reals(h.Var(s.story, var::finished_steps)), std::vector<double>(30, 0));
    EXPECT_EQ(Real(h.Var(s.story, var::check_zombies_number)), 0);
    EXPECT_EQ(s.story->sprite_index, -1);
    EXPECT_EQ(Resource(h, 1), 4);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The hooks post their codes to the story on the tutorial map only (the turret's hook asks no
// room: only the tutorial map's build button calls it); the order and weapon hooks post nothing.
TEST(TutorialStoryTest, TheHooksPostOnTheTutorialMapOnly) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct {
      const char* what;
      int hook;
      std::vector<double> args;
      std::vector<double> tuple;  // the last post's code and data; empty: no post
      bool anyRoom;
    } hooks[] = {
        {"selected", res::e_survivor_selected, {7}, {2, 7}, false},
        {"collected", res::e_resource_collected, {3}, {5, 3}, false},
        {"level-up", res::e_level_up, {8}, {6, 8}, false},
        {"portrait", res::e_enter_inventroy, {}, {6, -1}, false},
        {"overlay closed", res::e_close_inventory, {}, {7, -1}, false},
        {"number key", res::e_survivor_keyboard_pressed, {9}, {2, 9}, false},
        {"turret", res::e_survivor_turret_created, {}, {3, -1}, true},
        {"order", res::e_survivor_lmb, {7, 1, 300, 300}, {}, false},
        {"weapon", res::e_survivor_weapon_selected, {0}, {}, false},
    };
    for (const int room : {res::r_map_test, res::r_map_tutorial}) {
      ASSERT_TRUE(EnterWithoutSquad(h, room));
      MarkHintsSeen(h);
      Clear(h, res::obj_story_tutorial);
      h.Step();
      CInstance* story = h.Create(res::obj_story_tutorial, 0, 0);
      ASSERT_NE(story, nullptr);
      // At a step the story does not know, a post changes nothing but the slot.
      h.SetVar(story, var::current_step, 20);
      for (const auto& c : hooks) {
        SCOPED_TRACE(std::string(c.what) + " in room " + std::to_string(room));
        h.SetVar(story, var::tuple, -1);
        h.Call(c.hook, std::vector<GameValue>(c.args.begin(), c.args.end()));
        const bool posted = !c.tuple.empty() && (c.anyRoom || room == res::r_map_tutorial);
        EXPECT_EQ(Reals(h.Var(story, var::tuple)), posted ? c.tuple : std::vector<double>{});
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The whole story, one post (or wait) at a time: the step it leaves, whether that step is
// complete, the step lines written, and the bubbles and arrows then shown.
TEST(TutorialStoryTest, TheStepsFollowThePostsOfTheGame) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Street s;
    ASSERT_TRUE(EnterStreet(h, &s));
    const double S = s.soldier->id, E = s.engineer->id, M = s.medic->id;
    CInstance* spawner = h.Instances(res::obj_spawn_controller).at(0);
    CInstance* car = nullptr;
    // Waits out an alarm of n steps: nothing changes a step early.
    const auto wait = [&](int n) {
      return [&h, &s, n] {
        const double step = Real(h.Var(s.story, var::current_step));
        const auto bubbles = Bubbles(h);
        h.Step(n - 1);
        EXPECT_EQ(Real(h.Var(s.story, var::current_step)), step) << "a step early";
        EXPECT_EQ(Bubbles(h), bubbles) << "a step early";
        h.Step();
      };
    };
    using B = ShownBubble;
    const auto text = [&](double row) { return RowText(h, row); };
    const struct Row {
      const char* what;
      std::function<void()> act;
      double step, finished;
      std::vector<int> lines;
      std::vector<ShownBubble> bubbles;
      std::vector<std::vector<double>> arrows;
    } rows[] = {
        {"room start", [&] { Builtin(h, "event_perform", {7, 4}, s.story); }, 0, 0, {},
         {B{text(32), res::obj_soldier, 40, -47}}, {{0, -287, 286, 270}, {res::obj_soldier, 0, -50, 270}}},
        {"another code", [&] { Post(h, 3, 2, S); }, 0, 0, {}, {B{text(32), res::obj_soldier, 40, -47}},
         {{0, -287, 286, 270}, {res::obj_soldier, 0, -50, 270}}},
        {"another survivor", [&] { h.Call(res::e_survivor_selected, {M}); }, 0, 0, {},
         {B{text(32), res::obj_soldier, 40, -47}}, {{0, -287, 286, 270}, {res::obj_soldier, 0, -50, 270}}},
        {"the soldier selected", [&] { h.Call(res::e_survivor_selected, {S}); }, 1, 0, {0},
         {B{text(33), res::obj_car_tutorial_back, 40, -40}}, {{res::obj_car_tutorial_back, -33, -7, 0}}},
        {"antibiotics", [&] { h.Call(res::e_resource_collected, {3}); }, 1, 0, {},
         {B{text(33), res::obj_car_tutorial_back, 40, -40}}, {{res::obj_car_tutorial_back, -33, -7, 0}}},
        {"shells", [&] { h.Call(res::e_resource_collected, {1}); }, 2, 0, {1}, {B{text(34), res::obj_engineer, 40, -40}},
         {{res::obj_engineer, 0, -40, 270}}},
        {"the medic selected", [&] { h.Call(res::e_survivor_selected, {M}); }, 2, 0, {},
         {B{text(34), res::obj_engineer, 40, -40}}, {{res::obj_engineer, 0, -40, 270}}},
        {"key 2: the engineer",
         [&] {
           h.Key('2');
           h.Step();
         },
         3, 0, {2}, {B{text(35), kNoone, 383, 325}},
         {{kNoone, 332, 342, 270}}},
        {"a turret", [&] { h.Call(res::e_survivor_turret_created); }, 4, 1, {3}, {}, {}},
        {"antibiotics while complete", [&] { Post(h, 3, 4, 3); }, 4, 1, {}, {}, {}},
        {"three seconds", wait(90), 4, 0, {}, {B{text(36), res::obj_car_ambulance_back, -334, -43}},
         {{res::obj_car_ambulance_back, 0, -45, 270}}},
        {"antibiotics", [&] { h.Call(res::e_resource_collected, {3}); }, 5, 1, {4}, {}, {}},
        {"three seconds", wait(90), 5, 0, {}, {B{text(37), res::obj_car_ambulance_head, -336, -19}},
         {{res::obj_car_ambulance_head, 0, -35, 270}}},
        {"components", [&] { h.Call(res::e_resource_collected, {5}); }, 6, 1, {5}, {}, {}},
        {"a level-up", [&] { h.Call(res::e_level_up, {E}); }, 6, 0, {}, {B{text(4), kNoone, -282, 220}},
         {{kNoone, -161, 176, 180}}},
        {"the portrait", [&] { h.Call(res::e_enter_inventroy); }, 7, 1, {6}, {}, {}},
        {"the skills built", [&] { Post(h, 0, 7, -1); }, 7, 0, {}, {B{text(3), kNoone, 350, 0}, B{text(6), kNoone, 0, 0}}, {}},
        {"the overlay closed", [&] { h.Call(res::e_close_inventory); }, 8, 1, {7},
         {B{text(3), kNoone, 350, 0}, B{text(6), kNoone, 0, 0}}, {}},
        {"five seconds", wait(150), 8, 1, {}, {B{text(3), kNoone, 350, 0}, B{text(19), E, 20, -20}}, {}},
        // Alarm 1 is set from alarm 0's event, and runs down already in that step.
        {"two seconds", wait(59), 8, 1, {},
         {B{text(3), kNoone, 350, 0}, B{text(19), E, 20, -20}, B{text(41), S, 20, -20}}, {}},
        {"the wave gone",
         [&] {
           EXPECT_EQ(h.Instances(res::obj_zombie).size(), 4u);
           EXPECT_EQ(Real(h.Var(s.story, var::check_zombies_number)), 1);
           Clear(h, res::abs_zombie);
           h.RunUntil([&] { return Real(h.Var(s.story, var::current_step)) == 9; }, 3);
         },
         9, 1, {},
         {B{text(3), kNoone, 350, 0}, B{text(19), E, 20, -20}, B{text(38), kNoone, 585, 315}, B{text(41), S, 20, -20}},
         {{kNoone, 585, 297, 180}}},
        {"the car repaired",
         [&] {
           car = h.Create(res::obj_car_tutorial, 550, 337);
           h.SetVar(s.story, var::current_step, 10);
           Post(h, 0, 10, -1);
         },
         10, 1, {}, {}, {}},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.what);
      const size_t mark = h.Console().size();
      r.act();
      EXPECT_EQ(Real(h.Var(s.story, var::current_step)), r.step);
      EXPECT_EQ(Real(h.Var(s.story, var::current_step_finished)), r.finished);
      EXPECT_EQ(StepLines(h, mark), r.lines);
      if (r.step == 10) break;
      std::vector<ShownBubble> bubbles = r.bubbles;
      std::sort(bubbles.begin(), bubbles.end());
      EXPECT_EQ(Bubbles(h), bubbles);
      std::vector<std::vector<double>> arrows = r.arrows;
      std::sort(arrows.begin(), arrows.end());
      EXPECT_EQ(Arrows(h), arrows);
      // The survivors become selectable with their steps: the soldier at 0, the engineer at 2 and
      // the medic once the turret is built.
      EXPECT_EQ(Real(h.Var(s.soldier, var::disabled)), 0);
      EXPECT_EQ(Real(h.Var(s.engineer, var::disabled)), r.step >= 2 ? 0 : 1);
      EXPECT_EQ(Real(h.Var(s.medic, var::disabled)), r.step >= 4 ? 0 : 1);
    }
    // The level-up's survivor was selected for the portrait.
    EXPECT_EQ(Real(h.Global(var::tut_levelup_id)), E);
    EXPECT_EQ(Real(h.Var(Interface(h), var::soldier_selected)), E);
    // The wave: four plain zombies came, and the map's own waves began.
    EXPECT_EQ(Real(h.Var(spawner, var::disabled)), 0);
    EXPECT_EQ(Real(h.Var(spawner, var::wave)), 0);
    EXPECT_GE(spawner->GetAlarm(0), 30 * 80 - 2);
    EXPECT_EQ(Real(h.Var(s.story, var::check_zombies_number)), 0);
    // Step 10: the car's arrow stays, and one of the squad calls to get in.
    ASSERT_NE(car, nullptr);
    const auto arrows = Arrows(h);
    EXPECT_NE(std::find(arrows.begin(), arrows.end(), std::vector<double>{double(car->id), 0, -60, 270}), arrows.end());
    int calls = 0;
    for (const ShownBubble& b : Bubbles(h))
      if (b.text == RowText(h, 31)) {
        ++calls;
        EXPECT_TRUE(b.parent == S || b.parent == E || b.parent == M) << b;
        EXPECT_EQ((std::vector<double>{b.x, b.y}), (std::vector<double>{20, -20}));
      }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Reals(h.Var(s.story, var::finished_steps)),
              (std::vector<double>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The set-ups that depend on where the story stands: the ambulance steps passed over once their
// part is gone (whether or not they were set up), a level-up that comes too early, a set-up post
// that brings step 8 forward, and posts while a step is complete.
TEST(TutorialStoryTest, SetUpsThatPassOverOrWait) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct Case {
      const char* what;
      double step;                 // where the story stands
      std::vector<int> doneSteps;  // set-ups that already ran
      double finished;
      std::vector<int> gone;       // objects taken away first
      std::vector<double> post;    // event, code, data
      double stepAfter, finishedAfter;
      std::vector<double> rows;    // bubble rows then shown
      bool medicEnabled;
    } cases[] = {
        {"no ambulance back", 4, {0, 1, 2, 3}, 1, {res::obj_car_ambulance_back}, {0, 0, -1}, 5, 0, {37}, true},
        {"no ambulance at all", 4, {0, 1, 2, 3}, 1, {res::obj_car_ambulance_back, res::obj_car_ambulance_head}, {0, 0, -1}, 6, 1,
         {}, true},
        {"back gone after its set-up", 4, {0, 1, 2, 3, 4}, 0, {res::obj_car_ambulance_back}, {0, 6, -1}, 5, 0, {37}, true},
        {"cabin gone after its set-up", 5, {0, 1, 2, 3, 4, 5}, 0, {res::obj_car_ambulance_head}, {0, 6, -1}, 6, 1, {}, true},
        {"set-up ran, part there", 4, {0, 1, 2, 3, 4}, 0, {}, {0, 6, -1}, 4, 0, {}, false},
        {"a level-up before step 6", 5, {0, 1, 2, 3, 4, 5}, 0, {}, {0, 6, -1}, 5, 0, {}, false},
        {"step 7 posted at step 6", 6, {0, 1, 2, 3, 4, 5}, 1, {}, {0, 7, -1}, 6, 1, {}, false},
        {"step 8 brought forward", 8, {0, 1, 2, 3, 4, 5, 6, 7}, 1, {}, {0, 6, -1}, 8, 1, {19}, false},
        {"a check while complete", 4, {0, 1, 2, 3}, 1, {}, {3, 4, 3}, 4, 1, {}, false},
        {"a check of another step", 4, {0, 1, 2, 3, 4}, 0, {}, {3, 5, 5}, 4, 0, {}, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Street s;
      ASSERT_TRUE(EnterStreet(h, &s));
      for (int object : c.gone) Clear(h, object);
      h.Step();
      h.SetVar(s.story, var::current_step, c.step);
      h.SetVar(s.story, var::current_step_finished, c.finished);
      h.OnGameThread([&] {
        for (int n : c.doneSteps) Slot(s.story, var::finished_steps).SetElement(n, 1);
      });
      Post(h, c.post[0], c.post[1], c.post[2]);
      EXPECT_EQ(Real(h.Var(s.story, var::current_step)), c.stepAfter);
      EXPECT_EQ(Real(h.Var(s.story, var::current_step_finished)), c.finishedAfter);
      std::vector<std::string> texts, expected;
      for (const ShownBubble& b : Bubbles(h)) texts.push_back(b.text);
      for (double row : c.rows) expected.push_back(RowText(h, row));
      EXPECT_EQ(texts, expected);
      EXPECT_EQ(Real(h.Var(s.medic, var::disabled)), c.medicEnabled ? 0 : 1);
      if (std::string(c.what) == "step 8 brought forward") {
        EXPECT_EQ(s.story->GetAlarm(1), 60);
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Under an upgrade overlay (the post effect on) alarms 0 and 1 stand still while alarm 2, the wave
// timer, runs on; the wave timer brings the wave a step after it runs out.
TEST(TutorialStoryTest, TimersStandStillUnderAnOverlayButTheWaveTimer) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Street s;
    ASSERT_TRUE(EnterStreet(h, &s));
    h.SetVar(s.story, var::current_step, 9);
    h.SetVar(s.story, var::current_step_finished, 1);
    h.OnGameThread([&] {
      s.story->SetAlarm(0, 20);
      s.story->SetAlarm(1, 40);
      s.story->SetAlarm(2, 30);
    });
    h.SetGlobal(var::fullscreen_effect, 1);
    h.Step(10);
    EXPECT_EQ(s.story->GetAlarm(0), 20);
    EXPECT_EQ(s.story->GetAlarm(1), 40);
    EXPECT_EQ(s.story->GetAlarm(2), 20);
    h.SetGlobal(var::fullscreen_effect, 0);
    h.Step(5);
    EXPECT_EQ(s.story->GetAlarm(0), 15);
    EXPECT_EQ(s.story->GetAlarm(1), 35);
    EXPECT_EQ(s.story->GetAlarm(2), 15);
    EXPECT_TRUE(h.Instances(res::obj_zombie).empty());
    h.Step(15);
    EXPECT_EQ(s.story->GetAlarm(1), 1) << "the wave timer ran out";
    h.Step();
    EXPECT_EQ(h.Instances(res::obj_zombie).size(), 4u);
    EXPECT_EQ(Real(h.Var(s.story, var::check_zombies_number)), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The base's tips: the crafting pair on the first crafting of a visit, the barricading tip with
// its two arrows when the opening hint closes, each once; a new visit shows them again.
TEST(TutorialStoryTest, TheBaseShowsEachTipOncePerVisit) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_base));
    MarkHintsSeen(h);
    for (int object : {res::obj_base_tutorial, res::obj_bubble, res::obj_tutorial_arrow}) Clear(h, object);
    h.Create(res::obj_window, 400, 300);
    h.Create(res::obj_wood_crate, 500, 400);
    const std::vector<ShownBubble> crafting = {{RowText(h, 13), kNoone, 333, 22}, {RowText(h, 12), kNoone, 683, 430}};
    const std::vector<ShownBubble> barricade = {{RowText(h, 0), res::obj_window, -126, 23}};
    const std::vector<std::vector<double>> arrows = {{res::obj_window, 0, -20, 270}, {res::obj_wood_crate, 0, -20, 270}};
    const auto sorted = [](std::vector<ShownBubble> v) {
      std::sort(v.begin(), v.end());
      return v;
    };
    for (int visit = 0; visit < 2; ++visit) {
      SCOPED_TRACE(visit);
      Clear(h, res::obj_bubble);
      Clear(h, res::obj_tutorial_arrow);
      h.Step();
      CInstance* base = h.Create(res::obj_base_tutorial, 0, 88);
      ASSERT_NE(base, nullptr);
      EXPECT_EQ(base->sprite_index, -1);
      EXPECT_EQ(Reals(h.Var(base, var::finished_steps)), std::vector<double>(30, 0));
      EXPECT_EQ(Real(h.Var(base, var::tuple)), -1);
      EXPECT_EQ(Resource(h, 1), 4);
      for (int time = 0; time < 2; ++time) {
        h.Call(res::e_enter_craft);
        EXPECT_EQ(Bubbles(h), sorted(crafting)) << time;
        EXPECT_EQ(Real(h.Var(base, var::current_step_finished)), 1);
      }
      for (int time = 0; time < 2; ++time) {
        h.Call(res::tuple_new, {double(base->id), 0, 0, -1});
        std::vector<ShownBubble> both = crafting;
        both.insert(both.end(), barricade.begin(), barricade.end());
        EXPECT_EQ(Bubbles(h), sorted(both)) << time;
        EXPECT_EQ(Arrows(h), arrows) << time;
      }
      h.Call(res::tuple_new, {double(base->id), 0, 5, -1});
      EXPECT_EQ(Bubbles(h).size(), 3u) << "other codes show nothing";
      EXPECT_EQ(Real(h.Var(base, var::event)), 5);
      Builtin(h, "instance_destroy", {}, base);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The skip button lights under the pointer; a press without the pointer on it does nothing; two
// quick presses play one sound, take the tips away at once and end the tutorial once, a second
// later, in the craft map, with the next campaign's bonus written.
TEST(TutorialStoryTest, TheSkipButtonEndsTheTutorialOnce) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    SoundLog sounds;
    ASSERT_TRUE(h.GotoRoom(res::r_map_tutorial));
    MarkHintsSeen(h);
    Builtin(h, "draw_set_alpha", {1});
    if (h.Instances(res::abs_survivor).empty()) {
      ASSERT_TRUE(h.Create(res::obj_soldier, 330, 462));
    }
    ASSERT_EQ(h.Instances(res::obj_gameover).size(), 1u);
    CInstance* watcher = h.Instances(res::obj_gameover)[0];
    ASSERT_EQ(h.Instances(res::obj_tutorial_button_skip).size(), 1u);
    CInstance* skip = h.Instances(res::obj_tutorial_button_skip)[0];
    EXPECT_EQ((std::vector<double>{skip->x, skip->y}), (std::vector<double>{924, 53}));
    h.Call(res::bubble_create, {kNoone, 300, 300, 32, -1});
    h.Call(res::arrow_create, {kNoone, 300, 300, 270});
    Builtin(h, "file_delete", {Str("game_state.ini")});
    sounds.played().clear();
    // A press with the pointer elsewhere.
    h.MoveMouse(700, 400);
    h.Step();
    Builtin(h, "event_perform", {6, 4}, skip);
    EXPECT_EQ(Real(h.Var(skip, var::disabled)), 0);
    EXPECT_EQ(watcher->GetAlarm(1), -1);
    EXPECT_EQ(SoundLog::Count(res::snd_select), 0);
    // The image follows the pointer.
    for (const bool over : {true, false}) {
      h.MoveMouse(over ? 924 : 700, over ? 53 : 400);
      h.Step();
      DrawLog log;
      h.Step();
      const std::vector<DrawCall> drawn = log.Calls("draw_sprite_ext", skip);
      ASSERT_EQ(drawn.size(), 1u) << over;
      EXPECT_EQ((std::vector<double>{drawn[0].Number(0), drawn[0].Number(1), drawn[0].Number(2), drawn[0].Number(3)}),
                (std::vector<double>{double(res::spr_tutorial_button_skip), over ? 1.0 : 0.0, 924, 53}))
          << over;
    }
    h.MoveMouse(924, 53);
    h.Step();
    ASSERT_FALSE(h.Instances(res::obj_bubble).empty());
    h.Click();
    h.Step();
    const int pressed = h.Steps();
    EXPECT_EQ(Real(h.Var(skip, var::disabled)), 1);
    EXPECT_EQ(Real(Builtin(h, "instance_number", {res::obj_bubble})), 0);
    EXPECT_EQ(Real(Builtin(h, "instance_number", {res::obj_tutorial_arrow})), 0);
    h.Click();
    h.Step();
    EXPECT_EQ(SoundLog::Count(res::snd_select), 1);
    EXPECT_EQ(watcher->GetAlarm(1), 30 - 1) << "the second press changes nothing";
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_nmap_craft; }, 40));
    EXPECT_NEAR(h.Steps() - pressed, 30, 1) << "a second after the press";
    const auto bonus = h.ReadSecureIni("game_state.ini");
    ASSERT_TRUE(bonus.has_value());
    for (const char* key : {"bullet", "shell", "rocket", "health", "wood", "components"})
      EXPECT_EQ(bonus->count(std::string("[resources]") + key), 1u) << key;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace tutorial_story_test
