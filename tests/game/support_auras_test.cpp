// The auras at room speed 30: the engineer's bonus flags by kit and distance, two engineers, none;
// the medic's heal pulse by medkit, its timing, radius (at scale 1 and 1.5), critical heals by
// skill, the upgrade pause, its tints, its drawing, and the aura gone with its medic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/survivor_test_support.h"

namespace support_auras_test {

namespace {

using namespace survivor_test;

constexpr double kX = 946, kY = 154;

void Place(GameHarness& h, CInstance* s, double x, double y) {
  h.OnGameThread([&] { s->SetPosition(float(x), float(y)); });
}

CInstance* AuraOf(GameHarness& h, CInstance* owner, int slot) { return Instance_Lookup(int32_t(Real(h.Var(owner, slot)))); }

// A medic at (kX, kY) whose own regeneration is held off, so that only its aura heals.
CInstance* MedicWithoutRegeneration(GameHarness& h) {
  CInstance* medic = h.Create(res::obj_medic, kX, kY);
  h.OnGameThread([&] { medic->SetAlarm(7, 100000); });
  return medic;
}

// The heal markers (kind 0) showing an amount.
int Heals(GameHarness& h, double amount) {
  int n = 0;
  for (CInstance* f : h.Instances(res::obj_fly)) n += Real(h.Var(f, var::type)) == 0 && Real(h.Var(f, var::points)) == amount;
  return n;
}

void Flags(GameHarness& h, CInstance* s, double accuracy, double looting, double damage) {
  EXPECT_EQ(Real(h.Var(s, var::bonus_accuracy)), accuracy);
  EXPECT_EQ(Real(h.Var(s, var::bonus_looting)), looting);
  EXPECT_EQ(Real(h.Var(s, var::bonus_damage)), damage);
}

TEST(SupportAurasTest, EngineerAuraFlagsByKitAndDistance) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    Interface(h);
    CInstance* engineer = h.Create(res::obj_engineer, kX, kY);
    CInstance* soldier = h.Create(res::obj_soldier, kX + 88, kY);
    const struct {
      const char* what;
      double kit, gap;
      double accuracy, looting, damage;
    } cases[] = {
        {"kit 5 at 79", 5, 79, 0, 0, 1}, {"kit 5 at 80", 5, 80, 0, 0, 0}, {"kit 3 at 10", 3, 10, 1, 0, 0},
        {"kit 4 at 0", 4, 0, 0, 1, 0},   {"kit 6: nothing", 6, 10, 0, 0, 0}, {"no kit", -1, 10, 0, 0, 0},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // Boxes of 32 pixels from x - 16 to x + 15: the gap is the distance of the centres less 31.
      Place(h, soldier, kX + (c.gap > 0 ? 31 + c.gap : 20), kY);
      EXPECT_EQ(Real(Builtin(h, "distance_to_object", {double(engineer->id)}, soldier)), c.gap);
      h.SetVar(engineer, var::equip_primary, c.kit);
      // A flag set elsewhere is cleared whenever an engineer aura exists.
      h.SetVar(soldier, var::bonus_accuracy, 1);
      h.SetVar(soldier, var::bonus_looting, 1);
      h.Step();
      Flags(h, soldier, c.accuracy, c.looting, c.damage);
      // The engineer itself stands in its aura.
      EXPECT_EQ(Real(h.Var(engineer, var::bonus_damage)), c.kit == 5 ? 1 : 0);
    }

    // Two engineers both near the soldier: the aura handled last in the step decides.
    Place(h, soldier, kX + 52, kY);
    h.SetVar(engineer, var::equip_primary, 3);
    CInstance* second = h.Create(res::obj_engineer, kX + 104, kY);
    h.SetVar(second, var::equip_primary, 5);
    h.Step();
    Flags(h, soldier, 0, 0, 1);
    Flags(h, engineer, 0, 0, 1);

    // Without an engineer nothing clears the flags.
    Clear(h, res::obj_engineer);
    h.Step();
    EXPECT_TRUE(h.Instances(res::obj_engineer_aura).empty());
    h.SetVar(soldier, var::bonus_accuracy, 1);
    h.Step(2);
    Flags(h, soldier, 1, 0, 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SupportAurasTest, HealPulseByMedkitRadiusAndTiming) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    Interface(h);
    CInstance* medic = MedicWithoutRegeneration(h);
    CInstance* aura = AuraOf(h, medic, var::effect_heal_aura);
    ASSERT_NE(aura, nullptr);
    CInstance* nearer = h.Create(res::obj_soldier, kX + 88, kY);
    CInstance* edge = h.Create(res::obj_soldier, kX + 176, kY);
    h.OnGameThread([&] {
      for (int m = 35; m <= 37; ++m) Slot(medic, var::mod_locked).SetElement(m, 1);  // the aura at scale 1
      Slot(medic, var::attribute_bonus).SetElement(11, 0);                          // no critical heals
    });
    const struct {
      double kit, amount;
    } kits[] = {{6, 25}, {7, 45}, {8, 65}};
    for (const auto& k : kits) {
      SCOPED_TRACE(k.kit);
      // Centre distances 83.5 (healed) and 84 (not).
      Place(h, nearer, kX + 83.5, kY);
      Place(h, edge, kX, kY + 84);
      for (CInstance* s : {medic, nearer, edge}) h.SetVar(s, var::hp, 10);
      h.SetVar(medic, var::hp, 90);
      Clear(h, res::obj_fly);
      h.OnGameThread([&] { aura->SetAlarm(0, -1); });
      h.SetVar(medic, var::equip_current, 2);
      h.SetVar(medic, var::equip_secondary, k.kit);
      h.Step();
      EXPECT_EQ(Real(h.Var(aura, var::heal)), 1);
      EXPECT_EQ(Real(h.Var(aura, var::heal_value)), k.amount);
      EXPECT_EQ(Real(h.Var(nearer, var::hp)), 10 + k.amount);
      EXPECT_EQ(Real(h.Var(edge, var::hp)), 10);
      EXPECT_EQ(Real(h.Var(medic, var::hp)), 100) << "itself, capped";
      EXPECT_EQ(Heals(h, k.amount), 2) << "the medic's marker shows the whole amount";
      EXPECT_EQ(aura->GetAlarm(0), 150);
      // Tinted orange while the medkit is in hand.
      EXPECT_EQ(Real(h.Var(aura, var::color1)), 248 + 72 * 256);
      EXPECT_EQ(Real(h.Var(aura, var::color2)), 255 + 126 * 256);
    }

    // The next pulse comes 151 steps after the last.
    h.SetVar(nearer, var::hp, 10);
    int steps = 0;
    while (Real(h.Var(nearer, var::hp)) == 10 && steps < 400) {
      h.Step();
      ++steps;
    }
    EXPECT_EQ(steps, 151);

    // The upgrade pause holds the cooldown.
    CInstance* session = h.Instances(res::obj_session_survival)[0];
    h.Step(10);
    const int before = aura->GetAlarm(0);
    h.SetVar(session, var::upgrade_menu, 1);
    h.Step(40);
    EXPECT_EQ(aura->GetAlarm(0), before);
    h.SetVar(session, var::upgrade_menu, 0);
    h.Step(10);
    EXPECT_EQ(aura->GetAlarm(0), before - 10);

    // With the medkit's mod open the aura grows to 1.5 and reaches 126 pixels: at 125.5 healed.
    h.OnGameThread([&] {
      Slot(medic, var::mod_locked).SetElement(37, 0);
      aura->SetAlarm(0, 3);
    });
    Place(h, nearer, kX + 125.5, kY);
    Place(h, edge, kX, kY + 126);
    h.SetVar(nearer, var::hp, 10);
    h.SetVar(edge, var::hp, 10);
    h.Step(5);
    EXPECT_EQ(aura->image_xscale, 1.5f);
    EXPECT_EQ(Real(h.Var(nearer, var::hp)), 75);
    EXPECT_EQ(Real(h.Var(edge, var::hp)), 10);

    // An antidote in hand tints but never heals; a hand emptied keeps the last tints.
    h.SetVar(medic, var::equip_current, 1);
    h.SetVar(medic, var::equip_primary, 1);
    h.SetVar(nearer, var::hp, 10);
    h.OnGameThread([&] { aura->SetAlarm(0, -1); });
    h.Step(3);
    EXPECT_EQ(Real(h.Var(nearer, var::hp)), 10);
    EXPECT_EQ(Real(h.Var(aura, var::color1)), 165);
    EXPECT_EQ(Real(h.Var(aura, var::color2)), 5724133);
    h.SetVar(medic, var::equip_current, 0);
    h.Step();
    EXPECT_EQ(Real(h.Var(aura, var::color1)), 165);

    // A medic gone: its aura removes itself.
    h.SetVar(aura, var::parent, -4);
    h.Step();
    EXPECT_TRUE(h.Instances(res::obj_heal_aura).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SupportAurasTest, TintsByTheHandAndTheDrawing) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    Interface(h);
    CInstance* medic = h.Create(res::obj_medic, kX, kY);
    CInstance* aura = AuraOf(h, medic, var::effect_heal_aura);
    EXPECT_EQ(Real(h.Var(aura, var::color1)), 8421504);
    EXPECT_EQ(Real(h.Var(aura, var::color2)), 12632256);
    EXPECT_EQ(aura->image_speed, 0);
    h.SetVar(medic, var::equip_current, 1);
    const struct {
      double item, first, second;
    } tints[] = {{0, 58704, 6152843}, {1, 165, 5724133}, {2, 58879, 3335167}, {3, 58704, 165},
                 {4, 58879, 58704},   {5, 58879, 165},     {6, 8421504, 12632256}, {-1, 8421504, 12632256}};
    for (const auto& t : tints) {
      h.SetVar(medic, var::equip_primary, t.item);
      h.Step();
      EXPECT_EQ(Real(h.Var(aura, var::color1)), t.first) << t.item;
      EXPECT_EQ(Real(h.Var(aura, var::color2)), t.second) << t.item;
    }
    // Shown for the selected medic: frame 0 in the first tint, frame 1 in the second, at half alpha.
    h.SetVar(medic, var::equip_primary, 2);
    Select(h, medic);
    game_test::DrawLog log;
    h.Step();
    const std::vector<game_test::DrawCall> calls = log.Calls("draw_sprite_ext", aura);
    ASSERT_EQ(calls.size(), 2u);
    for (int f = 0; f < 2; ++f) {
      EXPECT_EQ(calls[f].Number(0), res::spr_medic_aura);
      EXPECT_EQ(calls[f].Number(1), f);
      EXPECT_EQ(calls[f].Number(2), kX);
      EXPECT_EQ(calls[f].Number(3), kY);
      EXPECT_EQ(calls[f].Number(4), 1);
      EXPECT_EQ(calls[f].Number(7), f == 0 ? 58879 : 3335167);
      EXPECT_EQ(calls[f].Number(8), 0.5);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Critical heals come only with skill points; every healed one is a survivor, a friendly encounter
// soldier or a civilian.
TEST(SupportAurasTest, CriticalHealsAndWhoIsHealed) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    Interface(h);
    CInstance* medic = MedicWithoutRegeneration(h);
    CInstance* aura = AuraOf(h, medic, var::effect_heal_aura);
    h.OnGameThread([&] { for (int m = 35; m <= 37; ++m) Slot(medic, var::mod_locked).SetElement(m, 1); });
    h.SetVar(medic, var::equip_current, 2);
    h.SetVar(medic, var::equip_secondary, 6);
    const struct {
      double points;
      bool crits;
    } skills[] = {{0, false}, {20, true}};
    for (const auto& s : skills) {
      h.OnGameThread([&] { Slot(medic, var::attribute_bonus).SetElement(11, s.points); });
      int normal = 0, doubled = 0;
      for (int pulse = 0; pulse < 12; ++pulse) {
        Clear(h, res::obj_fly);
        h.SetVar(medic, var::hp, 10);
        h.OnGameThread([&] { aura->SetAlarm(0, -1); });
        h.Step();
        const double hp = Real(h.Var(medic, var::hp));
        normal += hp == 35;
        doubled += hp == 60;
        EXPECT_EQ(Heals(h, hp - 10), 1);
      }
      EXPECT_EQ(normal + doubled, 12);
      if (s.crits) {
        EXPECT_GT(doubled, 0) << "one in ~1.75 at 20 points";
      } else {
        EXPECT_EQ(doubled, 0);
      }
    }
    h.OnGameThread([&] { Slot(medic, var::attribute_bonus).SetElement(11, 0); });

    // Encounter soldiers on the squad's side are healed, others not.
    CInstance* friendly = h.Create(res::obj_soldier_encounter, kX + 44, kY);
    CInstance* hostile = h.Create(res::obj_soldier_encounter, kX - 44, kY);
    for (CInstance* e : {friendly, hostile}) {
      h.SetVar(e, var::hp, 10);
      h.SetVar(e, var::max_hit_points, 100);
    }
    h.SetVar(friendly, var::is_friendly, 1);
    h.SetVar(hostile, var::is_friendly, 0);
    h.OnGameThread([&] { aura->SetAlarm(0, -1); });
    h.Step();
    EXPECT_EQ(Real(h.Var(friendly, var::hp)), 35);
    EXPECT_EQ(Real(h.Var(hostile, var::hp)), 10);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace support_auras_test
