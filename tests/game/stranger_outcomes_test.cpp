// What an answer to a stranger brings, on the test map with the mission interface: payments taken
// from the squad's resources, the message handed to the interface, each outcome's texts and
// effects over many seeds, the raiders and the joining man at free places, the merchant's offers
// and deal, and which outcome each dialog answer runs five steps after the choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "tests/game/survivor_test_support.h"

namespace stranger_outcomes_test {

namespace {

using namespace survivor_test;

constexpr double kX = 858, kY = 154;  // cell centres east of the squad's room, 44 pixels apart

void Prepare(GameHarness& h) {
  ASSERT_TRUE(EnterTestMap(h));
  Interface(h);
  RemoveKillerZones(h);
  Clear(h, res::obj_enc_spawn_position);
  h.Step();
}

// As Prepare, with the map's own places gone: only the test's markers count.
void PrepareWithOnlyTheTestsPlaces(GameHarness& h) {
  Prepare(h);
  MakeTextTable(h);
  for (int object : {res::obj_soldier_spawn, res::obj_survivor_extra_spawn_pos, res::obj_enc_turret_spawn_pos})
    Clear(h, object);
  h.Step();
}

void SetStock(GameHarness& h, const std::vector<double>& stock) {
  for (int r = 0; r < 6; ++r) SetResource(h, r, stock[r]);
}
std::vector<double> Stock(GameHarness& h) {
  std::vector<double> s;
  for (int r = 0; r < 6; ++r) s.push_back(Resource(h, r));
  return s;
}

constexpr const char* kSilent = "(no text)";

// Runs an outcome and answers the text it handed to the interface (kSilent when none); the
// result window it asks for is called off.
std::string Outcome(GameHarness& h, int script, std::vector<GameValue> args = {}) {
  CInstance* ui = Interface(h);
  h.SetVar(ui, var::enc_window_result_text, Str(kSilent));
  h.Call(script, std::move(args), ui);  // the outcome runs on an instance, as on the dialog's action
  std::string text = Text(h.Var(ui, var::enc_window_result_text));
  h.OnGameThread([&] { ui->SetAlarm(2, -1); });
  return text;
}

double AlarmOf(GameHarness& h, CInstance* i, int n) {
  double a = 0;
  h.OnGameThread([&] { a = i->GetAlarm(n); });
  return a;
}

void Seed(GameHarness& h, double seed) { Builtin(h, "random_set_seed", {seed}); }

void RemoveSurvivors(GameHarness& h) {
  for (CInstance* s : h.Instances(res::abs_survivor)) h.SetVar(s, var::pure_destroy, 1);
  Clear(h, res::abs_survivor);
  h.Step();
}

TEST(StrangerSupportTest, PaymentsTakeWhatTheSquadHolds) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    const struct Case {
      std::vector<double> stock, demand;
      double paid;
      std::vector<double> after;
    } cases[] = {
        {{25, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0}, 1, {15, 0, 0, 0, 0, 0}},
        {{4, 0, 0, 0, 0, 0}, {10, 0, 0, 5, 0, 0}, 0, {0, 0, 0, 0, 0, 0}},
        {{100, 20, 5, 50, 0, 0}, {100, 20, 5, 50, 50, 50}, 4, {0, 0, 0, 0, 0, 0}},
        {{500, 30, 1, 60, 10, 70}, {100, 20, 5, 50, 50, 50}, 4, {400, 10, 0, 10, 0, 20}},
        {{0, 0, 0, 0, 0, 0}, {100, 20, 5, 50, 50, 50}, 0, {0, 0, 0, 0, 0, 0}},
        {{7, 7, 7, 7, 7, 7}, {0, 0, 0, 0, 0, 0}, 0, {7, 7, 7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
      SetStock(h, c.stock);
      std::vector<GameValue> args(c.demand.begin(), c.demand.end());
      args.push_back(0);
      EXPECT_EQ(Real(h.Call(res::enc_subtract_resources, args)), c.paid);
      EXPECT_EQ(Stock(h), c.after);
    }
    // One resource only: exactly one of those demanded and held, chosen at random.
    std::set<int> chosen;
    for (double seed = 1; seed <= 60; ++seed) {
      Seed(h, seed);
      SetStock(h, {30, 0, 30, 0, 30, 30});
      const double paid = Real(h.Call(res::enc_subtract_resources, {10, 10, 10, 0, 50, 0, 1}));
      const std::vector<double> after = Stock(h);
      int lowered = 0;
      for (int r = 0; r < 6; ++r)
        if (after[r] != std::vector<double>{30, 0, 30, 0, 30, 30}[r]) {
          ++lowered;
          chosen.insert(r);
          EXPECT_EQ(paid, r == 4 ? 0 : 1) << "wood is short of the demand";
          EXPECT_EQ(after[r], r == 4 ? 0 : 20);
        }
      EXPECT_EQ(lowered, 1) << "seed " << seed;
    }
    EXPECT_EQ(chosen, (std::set<int>{0, 2, 4})) << "shells are demanded but not held, components held but not demanded";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(StrangerSupportTest, AMessageOpensFourStepsLaterWithTheLastText) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    CInstance* ui = Interface(h);
    h.Call(res::show_encounters_message, {Str("first")});
    EXPECT_EQ(AlarmOf(h, ui, 2), 4);
    h.OnGameThread([&] { ui->SetAlarm(2, 2); });
    h.Call(res::show_encounters_message, {Str("second")});
    EXPECT_EQ(AlarmOf(h, ui, 2), 4) << "a second message starts the wait again";
    EXPECT_EQ(Text(h.Var(ui, var::enc_window_result_text)), "second");
    h.Step(3);
    EXPECT_TRUE(h.Instances(res::obj_window_encounters).empty());
    h.Step(1);
    const std::vector<CInstance*> windows = h.Instances(res::obj_window_encounters);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(Text(h.Var(windows[0], var::result_text)), "second");
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The figure sprites the stranger table hands out.
TEST(StrangerSupportTest, TheSpriteSetAndTheFigureTable) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    CInstance* table = h.Create(res::abs_encounter, kX, kY);
    EXPECT_EQ(Real(h.Var(table, var::type)), 3);
    EXPECT_EQ(Real(h.Var(table, var::anim_stand)), -1);
    const struct {
      double type;
      std::vector<double> sprites;
    } cases[] = {{0, {res::spr_civilian_pistol_stand, res::spr_civilian_pistol_reload, res::spr_civilian_pistol_fire,
                      res::spr_civilian_pistol_punch}},
                 {3, {res::spr_punk_shotgun_stand, res::spr_punk_shotgun_reload, res::spr_punk_shotgun_fire,
                      res::spr_punk_shotgun_punch}},
                 {7, {res::spr_punk_shotgun_stand, res::spr_punk_shotgun_reload, res::spr_punk_shotgun_fire,
                      res::spr_punk_shotgun_punch}}};  // an unknown type changes nothing
    for (const auto& c : cases) {
      h.SetVar(table, var::type, c.type);
      Builtin(h, "event_user", {0}, table);
      EXPECT_EQ((std::vector<double>{Real(h.Var(table, var::avatar_stand)), Real(h.Var(table, var::avatar_reload)),
                                     Real(h.Var(table, var::avatar_fire)), Real(h.Var(table, var::avatar_melee))}),
                c.sprites)
          << c.type;
    }
    for (const double state : {1.0, 2.0}) {
      h.SetVar(table, var::state, state);
      Builtin(h, "event_user", {1}, table);
      EXPECT_EQ(Real(h.Var(table, var::state)), state == 1 ? 0 : 2);
    }
    CInstance* marker = h.Create(res::obj_encounter, kX, kY);
    for (const double type : {0.0, 1.0}) {
      h.SetVar(marker, var::type, type);
      h.SetVar(marker, var::s_stay, -1);
      Builtin(h, "event_user", {0}, marker);
      EXPECT_EQ(Real(h.Var(marker, var::s_stay)), type == 1 ? res::spr_medic_stand : -1);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The two scripts nothing in the game calls: the zombie chooser makes no zombie, and the start point
// finder answers the first start point's place while the caller's rectangle holds no mover, nothing
// while one stands there or when the room has no start point.
TEST(StrangerSupportTest, TheUncalledScriptsMakeNothingAndFindAStartPointByOneRectangle) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    const double zombies = Real(Builtin(h, "instance_number", {res::abs_zombie}));
    for (const double kind : {0.0, 1.0, 2.0, 3.0, -1.0}) h.Call(res::encounter_create, {kind});
    h.Step();
    EXPECT_EQ(Real(Builtin(h, "instance_number", {res::abs_zombie})), zombies);

    std::vector<CInstance*> points = h.Instances(res::obj_soldier_spawn);
    ASSERT_FALSE(points.empty());
    CInstance* mover = h.Create(res::obj_soldier, kX, kY);
    CInstance* caller = h.Create(res::obj_light, 0, 0);
    const auto rectangle = [&](double left, double top, double right, double bottom) {
      h.SetVar(caller, var::left, left);
      h.SetVar(caller, var::top, top);
      h.SetVar(caller, var::right, right);
      h.SetVar(caller, var::bottom, bottom);
      return h.Call(res::encounter_find_spawn_position, {}, caller);
    };
    // An empty corner of the map: the first start point in instance order.
    const GameValue found = rectangle(1200, 700, 1240, 740);
    ASSERT_EQ(Real(Builtin(h, "is_array", {found})), 1);
    ASSERT_EQ(Real(Builtin(h, "array_length_1d", {found})), 2);
    EXPECT_EQ(found->arr->rows[0].values[0].real, points.front()->x);
    EXPECT_EQ(found->arr->rows[0].values[1].real, points.front()->y);
    // A mover inside the rectangle: no start point is free, however many there are.
    const double mx = mover->x, my = mover->y;
    EXPECT_EQ(Real(Builtin(h, "is_array", {rectangle(mx - 5, my - 5, mx + 5, my + 5)})), 0);
    // No start point at all.
    Clear(h, res::obj_soldier_spawn);
    h.Step();
    EXPECT_EQ(Real(Builtin(h, "is_array", {rectangle(1200, 700, 1240, 740)})), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Fights, over many seeds: each text comes with its effect, and every branch turns up.
TEST(StrangerOutcomeTest, FightsAndIgnoringBySeed) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    MakeTextTable(h);
    const std::string won = "Survivors killed the encounter and found some resources";
    const struct Case {
      int script;
      const char* what;
      std::set<std::string> texts;
    } cases[] = {
        {res::enc_action_attack_soldier, "soldier",
         {won, "The encounter killed one of survivors and escaped"}},
        {res::enc_action_attack_medic, "medic",
         {won, "The encounter killed one survivor", "The encounter escaped. And he infected one survivor",
          "The encounter escaped. And he wounded one survivor"}},
        {res::enc_action_attack_engineer, "engineer",
         {won, "The encounter killed one of survivors and escaped", "The encounter escaped. And he wounded one survivor",
          "The encounter stolen some resources and escaped"}},
        {res::enc_action_ignore, "ignore",
         {"The encounter was out", "The encounter stolen some resources and escaped",
          "The encounter was infected and he was bitten one survivor"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::set<std::string> seen;
      for (double seed = 1; seed <= 200; ++seed) {
        RemoveSurvivors(h);
        CInstance* victim = h.Create(res::obj_soldier, kX, kY);
        h.Step();
        const std::vector<double> before = {200, 200, 200, 200, 200, 200};
        SetStock(h, before);
        Seed(h, seed);
        const std::string text = Outcome(h, c.script);
        ASSERT_TRUE(c.texts.count(text)) << "seed " << seed << ": " << text;
        seen.insert(text);
        const std::vector<double> after = Stock(h);
        int changed = 0;
        for (int r = 0; r < 6; ++r) changed += after[r] != before[r];
        const double hp = Real(h.Var(victim, var::hp));
        if (text == won) {
          EXPECT_EQ(changed, 1);
          EXPECT_EQ(hp, 100);
          for (int r = 0; r < 6; ++r) EXPECT_GE(after[r], before[r]);
        } else if (text.find("killed one") != std::string::npos) {
          EXPECT_EQ(hp, 0);
        } else if (text.find("wounded") != std::string::npos) {
          EXPECT_EQ(Real(h.Var(victim, var::is_bleeding)), 1);
          EXPECT_EQ(Bubbles(h, 56), 1);
        } else if (text.find("infected") != std::string::npos || text.find("bitten") != std::string::npos) {
          EXPECT_EQ(Real(h.Var(victim, var::is_infection)), 1);
          EXPECT_EQ(Bubbles(h, 58), 1);
          EXPECT_EQ(AlarmOf(h, victim, 1), 15 * 30) << "(5 x 0 + 15) seconds";
        } else if (text.find("stolen") != std::string::npos) {
          EXPECT_EQ(changed, 1);
          EXPECT_LT(after[5], 200) << "components come first";
          EXPECT_GE(after[5], 80);
        } else {
          EXPECT_EQ(changed, 0);
        }
        Clear(h, res::obj_bubble);
      }
      EXPECT_EQ(seen, c.texts);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Without survivors: a lost fight with a soldier still says he escaped; the medic, the engineer and
// ignoring say nothing. A theft takes nothing from 10 or fewer and never more than is held.
TEST(StrangerOutcomeTest, NoVictimAndPoorTheft) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    const std::string won = "Survivors killed the encounter and found some resources";
    const std::map<int, std::set<std::string>> texts = {
        {res::enc_action_attack_soldier, {won, "The encounter escaped"}},
        {res::enc_action_attack_medic, {won, kSilent}},
        {res::enc_action_attack_engineer, {won, kSilent}},
        {res::enc_action_ignore, {kSilent}},
    };
    for (const auto& [script, allowed] : texts) {
      std::set<std::string> seen;
      for (double seed = 1; seed <= 40; ++seed) {
        Seed(h, seed);
        seen.insert(Outcome(h, script));
      }
      EXPECT_EQ(seen, allowed) << script;
    }
    // Thefts from a poor squad, by ignoring a stranger.
    MakeTextTable(h);
    std::set<std::string> seen;
    for (double seed = 1; seed <= 300; ++seed) {
      RemoveSurvivors(h);
      h.Create(res::obj_soldier, kX, kY);
      SetStock(h, {10, 10, 0, 0, 0, 15});
      Seed(h, seed);
      const std::string text = Outcome(h, res::enc_action_ignore);
      seen.insert(text);
      const std::vector<double> after = Stock(h);
      if (text == "The encounter stolen some resources and escaped") {
        EXPECT_EQ(after, (std::vector<double>{10, 10, 0, 0, 0, 0})) << "all 15 components, no more";
      } else {
        EXPECT_EQ(after[5], 15);
      }
    }
    EXPECT_TRUE(seen.count("The encounter stolen some resources and escaped"));
    SetStock(h, {10, 10, 0, 0, 0, 10});
    for (double seed = 1; seed <= 300; ++seed) {
      Seed(h, seed);
      const std::string text = Outcome(h, res::enc_action_ignore);
      EXPECT_NE(text, "The encounter stolen some resources and escaped");
    }
    EXPECT_EQ(Stock(h), (std::vector<double>{10, 10, 0, 0, 0, 10}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Help for a payment: windows barricaded; everyone healed and cured (friendly strangers healed
// too); turrets built once, then repaired.
TEST(StrangerOutcomeTest, HelpForAPayment) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    MakeTextTable(h);
    // The soldier barricades every window and takes one resource.
    SetStock(h, {500, 500, 500, 500, 500, 500});
    for (CInstance* w : h.Instances(res::obj_window)) h.SetVar(w, var::is_barricaded, 0);
    EXPECT_EQ(Outcome(h, res::enc_action_help_soldier), "The encounter barricaded all windows");
    ASSERT_FALSE(h.Instances(res::obj_window).empty());
    for (CInstance* w : h.Instances(res::obj_window)) {
      EXPECT_EQ(Real(h.Var(w, var::is_barricaded)), 1);
      EXPECT_EQ(Real(h.Var(w, var::hit_points)), 100);
    }
    const std::vector<double> paid = Stock(h);
    EXPECT_EQ(std::count(paid.begin(), paid.end(), 500), 5);

    // The medic.
    CInstance* hurt = h.Create(res::obj_soldier, kX, kY);
    CInstance* sick = h.Create(res::obj_soldier, kX + 44, kY);
    h.SetGlobal(var::new_encounter_type, 0);
    CInstance* ally = h.Create(res::obj_soldier_encounter, kX + 88, kY);
    h.SetVar(ally, var::is_friendly, 1);
    CInstance* foe = h.Create(res::obj_soldier_encounter, kX + 132, kY);
    h.Step();
    h.SetVar(hurt, var::hp, 30);
    h.SetVar(sick, var::hp, 90);
    for (int flag : {var::is_poisoned, var::is_bleeding, var::is_infection}) h.SetVar(sick, flag, 1);
    h.OnGameThread([&] {
      sick->SetAlarm(1, 300);
      sick->SetAlarm(2, 20);
    });
    h.SetVar(ally, var::hp, 10);
    h.SetVar(foe, var::hp, 10);
    SetStock(h, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Outcome(h, res::enc_action_help_medic), "The encounter was healing all survivors");
    EXPECT_EQ(Real(h.Var(hurt, var::hp)), 100);
    EXPECT_EQ(Real(h.Var(sick, var::hp)), 100);
    EXPECT_EQ(Real(h.Var(ally, var::hp)), 100);
    EXPECT_EQ(Real(h.Var(foe, var::hp)), 10);
    for (int flag : {var::is_poisoned, var::is_bleeding, var::is_infection}) EXPECT_EQ(Real(h.Var(sick, flag)), 0);
    EXPECT_EQ(AlarmOf(h, sick, 1), -1);
    EXPECT_EQ(AlarmOf(h, sick, 2), -1);
    EXPECT_EQ(Stock(h), (std::vector<double>{0, 0, 0, 0, 0, 0})) << "nothing held, nothing paid";

    // The engineer: no turret place and no damaged turret; then a place; then his turret stands.
    Clear(h, res::obj_turret);
    Clear(h, res::obj_enc_turret_spawn_pos);
    h.Step();
    SetStock(h, {500, 500, 500, 500, 500, 500});
    EXPECT_EQ(Outcome(h, res::enc_action_help_engineer), "The encounter can't build one more turret now");
    EXPECT_EQ(Stock(h), (std::vector<double>(6, 500)));
    h.Create(res::obj_enc_turret_spawn_pos, kX + 22 * 0, kY + 88);
    EXPECT_EQ(Outcome(h, res::enc_action_help_engineer), "The encounter built a turret");
    std::vector<CInstance*> turrets = h.Instances(res::obj_turret);
    ASSERT_EQ(turrets.size(), 1u);
    EXPECT_EQ(Real(h.Var(turrets[0], var::is_extra_turret)), 1);
    EXPECT_EQ(turrets[0]->x, kX);
    EXPECT_EQ(turrets[0]->y, kY + 88);
    std::vector<double> after = Stock(h);
    EXPECT_EQ(std::count(after.begin(), after.end(), 500), 5);
    Clear(h, res::obj_enc_turret_spawn_pos);
    h.Create(res::obj_enc_turret_spawn_pos, kX + 176, kY + 88);  // free, but his turret stands
    SetStock(h, {500, 500, 500, 500, 500, 500});
    EXPECT_EQ(Outcome(h, res::enc_action_help_engineer), "The encounter can't build one more turret now");
    h.SetVar(turrets[0], var::hp, Real(h.Var(turrets[0], var::max_hit_points)) - 5);
    EXPECT_EQ(Outcome(h, res::enc_action_help_engineer), "The encounter checked and repaired all turrets");
    EXPECT_EQ(Real(h.Var(turrets[0], var::hp)), Real(h.Var(turrets[0], var::max_hit_points)));
    EXPECT_EQ(h.Instances(res::obj_turret).size(), 1u);
    after = Stock(h);
    EXPECT_EQ(std::count(after.begin(), after.end(), 500), 5);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Raiders: paid off when three resources are paid in full, else one survivor is wounded (an
// engineer in the hazard suit is not, and nothing is said); paid to join, two friendly raiders come
// out at free places; attacked, two hostile ones, as many as there are places.
TEST(StrangerOutcomeTest, Raiders) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    MakeTextTable(h);
    SetStock(h, {100, 20, 5, 0, 0, 0});
    EXPECT_EQ(Outcome(h, res::enc_action_pay_raiders), "Success. Raiders left you");
    EXPECT_EQ(Stock(h), (std::vector<double>(6, 0)));
    SetStock(h, {100, 20, 4, 0, 0, 0});
    EXPECT_EQ(Outcome(h, res::enc_action_pay_raiders), kSilent) << "no one to wound";
    CInstance* engineer = h.Create(res::obj_engineer, kX, kY);
    h.SetVar(engineer, var::equip_armor_type, 3);
    SetStock(h, {100, 20, 4, 0, 0, 0});
    EXPECT_EQ(Outcome(h, res::enc_action_pay_raiders), kSilent) << "the hazard suit";
    EXPECT_EQ(Real(h.Var(engineer, var::is_bleeding)), 0);
    h.SetVar(engineer, var::equip_armor_type, -1);
    SetStock(h, {100, 20, 4, 0, 0, 0});
    EXPECT_EQ(Outcome(h, res::enc_action_pay_raiders),
              "You didn't have enough required resources to pay. Raiders wounded one survivor");
    EXPECT_EQ(Real(h.Var(engineer, var::is_bleeding)), 1);
    EXPECT_EQ(AlarmOf(h, engineer, 2), 60);
    RemoveSurvivors(h);

    const struct Case {
      int script;
      bool friendly;
      int places;
      std::vector<double> kinds;
    } cases[] = {{res::enc_action_help_raiders, true, 2, {3, 2}},
                 {res::enc_action_attack_raiders, false, 2, {3, 2}},
                 {res::enc_action_attack_raiders, false, 1, {3}}};
    for (const Case& c : cases) {
      Clear(h, res::obj_soldier_encounter);
      Clear(h, res::obj_enc_spawn_position);
      h.Step();
      for (int p = 0; p < c.places; ++p) h.Create(res::obj_enc_spawn_position, kX + 88 * p, kY + 176);
      SetStock(h, {500, 500, 500, 500, 500, 500});
      EXPECT_EQ(Outcome(h, c.script), kSilent);
      const std::vector<CInstance*> raiders = h.Instances(res::obj_soldier_encounter);
      ASSERT_EQ(raiders.size(), c.kinds.size());
      std::vector<double> kinds;
      std::set<std::pair<float, float>> spots;
      for (CInstance* r : raiders) {
        kinds.push_back(Real(h.Var(r, var::tag_number)));
        spots.insert({r->x, r->y});
        EXPECT_EQ(Real(h.Var(r, var::is_friendly)), c.friendly ? 1 : 0);
      }
      EXPECT_EQ(kinds, c.kinds);
      EXPECT_EQ(spots.size(), raiders.size()) << "each at a place of its own";
      const std::vector<double> expected =
          c.friendly ? std::vector<double>{100, 400, 470, 300, 350, 300} : std::vector<double>(6, 500);
      EXPECT_EQ(Stock(h), expected);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A man joins under the squad's limits, at a free place, with the lowest free tag of his class,
// and takes one resource up to the joining price.
TEST(StrangerOutcomeTest, JoiningTheSquad) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    PrepareWithOnlyTheTestsPlaces(h);
    CInstance* marker = h.Create(res::obj_enc_spawn_position, kX, kY + 176);
    // Soldiers with tags 0 and 2: the newcomer gets 1.
    CInstance* first = h.Create(res::obj_soldier, kX, kY);
    CInstance* third = h.Create(res::obj_soldier, kX + 44, kY);
    h.SetVar(first, var::tag_number, 0);
    h.SetVar(third, var::tag_number, 2);
    SetStock(h, {0, 60, 0, 0, 0, 0});
    EXPECT_EQ(Outcome(h, res::enc_action_join, {0}), kSilent);
    std::vector<CInstance*> soldiers = h.Instances(res::obj_soldier);
    ASSERT_EQ(soldiers.size(), 3u);
    CInstance* newcomer = soldiers.back();
    EXPECT_EQ(Real(h.Var(newcomer, var::tag_number)), 1);
    EXPECT_EQ(newcomer->x, marker->x);
    EXPECT_EQ(newcomer->y, marker->y);
    EXPECT_EQ(Resource(h, 1), 10) << "the joining price in shells (his pistol's magazine came in bullets)";
    // His place is taken now; the other markers come in turn, and with none free he flees.
    EXPECT_EQ(Outcome(h, res::enc_action_join, {1}), "Too dangerous here, he fled");
    EXPECT_TRUE(h.Instances(res::obj_medic).empty());
    h.Create(res::obj_survivor_extra_spawn_pos, kX + 176, kY + 176);
    SetStock(h, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Outcome(h, res::enc_action_join, {1}), kSilent) << "no resources, still he joins";
    ASSERT_EQ(h.Instances(res::obj_medic).size(), 1u);
    EXPECT_EQ(Real(h.Var(h.Instances(res::obj_medic)[0], var::tag_number)), 0);
    // Limits.
    h.Create(res::obj_medic, kX + 88, kY);
    EXPECT_EQ(Outcome(h, res::enc_action_join, {1}), "You can't have more than 2 medics");
    h.Create(res::obj_soldier, kX + 132, kY);
    EXPECT_EQ(Outcome(h, res::enc_action_join, {2}), "You can't have more than 6 survivors") << "before the class";
    EXPECT_EQ(h.Instances(res::abs_survivor).size(), 6u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Limits of each class below six survivors.
TEST(StrangerOutcomeTest, ClassLimits) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    const struct Case {
      double kind;
      int object, count;
      const char* text;
    } cases[] = {{0, res::obj_soldier, 4, "You can't have more than 4 soldiers"},
                 {1, res::obj_medic, 2, "You can't have more than 2 medics"},
                 {2, res::obj_engineer, 2, "You can't have more than 2 engineers"}};
    for (const Case& c : cases) {
      RemoveSurvivors(h);
      for (int i = 0; i < c.count; ++i) h.Create(c.object, kX + 44 * i, kY);
      EXPECT_EQ(Outcome(h, res::enc_action_join, {c.kind}), c.text);
      EXPECT_EQ(h.Instances(c.object).size(), size_t(c.count));
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The texts of the modal messages shown while it lives (shown to no one).
class ShownMessages {
 public:
  explicit ShownMessages(GameHarness& h) : h_(h) {
    texts().clear();
    h_.OnGameThread([] {
      int32_t index = -1;
      if (!Function_Find("show_message", &index)) return;
      const BuiltinFunction* entry = nullptr;
      int32_t count = 0, flag = 0;
      Function_GetInfo(index, &entry, &original(), &count, &flag);
      Function_Replace("show_message", &Record);
    });
  }
  ~ShownMessages() {
    h_.OnGameThread([] {
      if (original()) Function_Replace("show_message", original());
      original() = nullptr;
    });
  }
  ShownMessages(const ShownMessages&) = delete;
  ShownMessages& operator=(const ShownMessages&) = delete;
  static std::vector<std::string>& texts() {
    static std::vector<std::string> shown;
    return shown;
  }

 private:
  static BuiltinHandler& original() {
    static BuiltinHandler handler = nullptr;
    return handler;
  }
  static void Record(Value&, CInstance*, CInstance*, int argc, Value* args) {
    texts().push_back(argc > 0 ? Text(GameValue::CopyOf(args[0])) : std::string());
  }
  GameHarness& h_;
};

// The tag errors the squad's limits keep from arising: with every tag of the class taken, the
// newcomer is refused by a message naming the class (or the tag it would have had), nobody comes
// in and nothing is paid; an object of no squad class is refused without a message.
TEST(StrangerOutcomeTest, ATagBeyondTheClassIsRefusedByAMessage) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    PrepareWithOnlyTheTestsPlaces(h);
    h.Create(res::obj_enc_spawn_position, kX, kY + 176);
    const struct Case {
      int object, members;
      const char* message;  // nullptr: none
    } cases[] = {{res::obj_soldier, 4, "[Error] Incorrect tag for object: obj_soldier"},
                 {res::obj_medic, 2, "[Error] Incorrect tag for medic: 2"},
                 {res::obj_engineer, 2, "[Error] Incorrect tag for engineer: 2"},
                 {res::obj_zombie, 0, nullptr}};
    ShownMessages shown(h);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.object);
      ShownMessages::texts().clear();
      RemoveSurvivors(h);
      for (int i = 0; i < c.members; ++i) h.SetVar(h.Create(c.object, kX + 44 * i, kY), var::tag_number, i);
      h.Step();
      SetStock(h, {500, 500, 500, 500, 500, 500});
      EXPECT_EQ(Real(h.Call(res::enc_create_survivor, {c.object}, Interface(h))), 0);
      EXPECT_EQ(h.Instances(c.object).size(), size_t(c.members)) << "nobody came in";
      EXPECT_EQ(Stock(h), std::vector<double>(6, 500)) << "nothing was paid";
      EXPECT_EQ(ShownMessages::texts(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The merchant's offers over many seeds: what the squad holds is given, capped by its holding; the
// three received resources differ from each other and from the one given; the received amount is
// the rate times the offer's factor, rounded up.
TEST(MerchantTest, OffersOverManySeeds) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    const double rates[6][6] = {{1, -5, -10, -2, -2, -5}, {5, 1, -2, 2, 2, 1},   {10, 2, 1, 5, 5, 2},
                                {2, -2, -5, 1, 1, -3},    {2, -2, -5, 1, 1, -3}, {5, 1, -2, 3, 3, 1}};
    const double factors[3][2] = {{1.2, 1.6}, {0.2, 0.6}, {0.9, 1.1}};
    const std::vector<std::vector<double>> stocks = {
        {80, 0, 0, 0, 0, 0}, {0, 0, 5, 0, 0, 0}, {300, 60, 20, 100, 50, 200}, {0, 0, 0, 0, 0, 1}};
    for (const auto& stock : stocks) {
      for (double seed = 1; seed <= 50; ++seed) {
        SetStock(h, stock);
        Seed(h, seed);
        const GameValue offers = h.Call(res::enc_get_merchant_offer);
        EXPECT_EQ(Stock(h), stock) << "offers change nothing";
        std::set<double> received;
        for (int n = 0; n < 3; ++n) {
          const double given = Real(Element(offers, n, 0)), gets = Real(Element(offers, n, 1));
          const double amount = Real(Element(offers, n, 2)), back = Real(Element(offers, n, 3));
          ASSERT_GE(given, 0);
          ASSERT_GT(stock[int(given)], 0) << "only what the squad holds is asked";
          EXPECT_NE(gets, given);
          received.insert(gets);
          EXPECT_LE(amount, std::min(120.0, stock[int(given)]));
          EXPECT_GE(amount, std::min(40.0, stock[int(given)]));
          const double rate = rates[int(given)][int(gets)];
          const double base = rate > 0 ? amount * rate : amount / -rate;
          EXPECT_GE(back, std::ceil(base * factors[n][0] - 1e-9));
          EXPECT_LE(back, std::ceil(base * factors[n][1] + 1e-9));
          EXPECT_GE(back, 1);
        }
        EXPECT_EQ(received.size(), 3u);
      }
    }
    SetStock(h, {0, 0, 0, 0, 0, 0});
    const GameValue none = h.Call(res::enc_get_merchant_offer);
    for (int n = 0; n < 3; ++n)
      for (int f = 0; f < 4; ++f) EXPECT_EQ(Real(Element(none, n, f)), -1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A deal trades the offer's row; one the squad can no longer pay is called off on the console and
// leaves the stock as it was, never below zero.
TEST(MerchantTest, TheDealAndOneTheSquadCannotPay) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    GameValue offers;
    const double rows[3][4] = {{0, 2, 80, 12}, {5, 3, 40, 120}, {-1, -1, -1, -1}};
    for (int r = 0; r < 3; ++r)
      for (int f = 0; f < 4; ++f) VariableRef(&*offers).SetElement(r * 32000 + f, rows[r][f]);
    h.SetGlobal(var::merchant_offer, offers);
    SetStock(h, {100, 0, 1, 0, 0, 30});
    h.Call(res::enc_action_make_deal, {0});
    EXPECT_EQ(Stock(h), (std::vector<double>{20, 0, 13, 0, 0, 30}));
    const size_t mark = h.Console().size();
    h.Call(res::enc_action_make_deal, {1});
    EXPECT_EQ(Stock(h), (std::vector<double>{20, 0, 13, 0, 0, 30})) << "30 components cannot pay 40";
    EXPECT_NE(ConsoleSince(h, mark).find("No deal"), std::string::npos);
    h.Call(res::enc_action_make_deal, {2});
    EXPECT_EQ(Stock(h), (std::vector<double>{20, 0, 13, 0, 0, 30})) << "an offer not drawn";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Which outcome each answer of each dialog runs, five steps after the choice.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
template <int N>
Value& Record(CInstance*, CInstance*, Value& result, int argc, Value** args) {
  static const char* const names[] = {"join",          "attack_soldier", "attack_medic", "attack_engineer",
                                      "help_soldier",  "help_medic",     "help_engineer", "ignore",
                                      "pay_raiders",   "help_raiders",   "attack_raiders", "make_deal",
                                      "message"};
  std::string call = names[N];
  for (int i = 0; i < argc; ++i)
    call += " " + (args[i]->Is(ValueKind::String) ? Text(GameValue::CopyOf(*args[i])) : std::to_string(int(Value_ToReal(args[i]))));
  Calls().push_back(call);
  return result;
}

TEST(EncountersActionTest, EachAnswerRunsItsOutcomeFiveStepsLater) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    HandlerStandIn s0("rwl_Script_enc_action_join", &Record<0>), s1("rwl_Script_enc_action_attack_soldier", &Record<1>),
        s2("rwl_Script_enc_action_attack_medic", &Record<2>), s3("rwl_Script_enc_action_attack_engineer", &Record<3>),
        s4("rwl_Script_enc_action_help_soldier", &Record<4>), s5("rwl_Script_enc_action_help_medic", &Record<5>),
        s6("rwl_Script_enc_action_help_engineer", &Record<6>), s7("rwl_Script_enc_action_ignore", &Record<7>),
        s8("rwl_Script_enc_action_pay_raiders", &Record<8>), s9("rwl_Script_enc_action_help_raiders", &Record<9>),
        s10("rwl_Script_enc_action_attack_raiders", &Record<10>), s11("rwl_Script_enc_action_make_deal", &Record<11>),
        s12("rwl_Script_show_encounters_message", &Record<12>);
    const std::vector<std::vector<std::string>> table = {
        {"join 0", "attack_soldier", "help_soldier", "ignore", ""},
        {"join 1", "attack_medic", "help_medic", "ignore", ""},
        {"join 2", "attack_engineer", "help_engineer", "ignore", ""},
        {"pay_raiders", "help_raiders", "(talk)", "attack_raiders", ""},
        {"make_deal 0", "make_deal 1", "make_deal 2", "attack_engineer", "ignore"},
    };
    for (int kind = 0; kind < 5; ++kind)
      for (int answer = 0; answer < 5; ++answer) {
        if (table[kind][answer] == "(talk)") continue;
        SCOPED_TRACE(testing::Message() << "kind " << kind << " answer " << answer);
        Calls().clear();
        CInstance* action = h.Create(res::obj_encounters_action, 0, 0);
        h.SetVar(action, var::parent_type, kind);
        h.SetVar(action, var::type, answer);
        h.Step(4);
        EXPECT_TRUE(Calls().empty());
        h.Step();
        EXPECT_EQ(Calls(), table[kind][answer].empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{table[kind][answer]});
        EXPECT_TRUE(h.Instances(res::obj_encounters_action).empty());
      }
    // The raiders' talk: out half the time, else they attack after the message.
    std::set<std::vector<std::string>> seen;
    for (double seed = 1; seed <= 30; ++seed) {
      Calls().clear();
      CInstance* action = h.Create(res::obj_encounters_action, 0, 0);
      h.SetVar(action, var::parent_type, 3);
      h.SetVar(action, var::type, 2);
      Seed(h, seed);
      h.Step(5);
      seen.insert(Calls());
    }
    EXPECT_EQ(seen, (std::set<std::vector<std::string>>{{"message Success. Raiders was out"},
                                                        {"message Failure. Raiders attack you", "attack_raiders"}}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace stranger_outcomes_test
