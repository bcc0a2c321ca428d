// The medic and the engineer at room speed 30: the medic's cures by kit, antibiotics and distance
// (the shortage told once), its own cure, its regeneration timer (never slower than at nine
// points), the auras kept on their owners and shown for the selected one, the heal aura's size,
// and End Steps without the mover's stuck timer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/survivor_test_support.h"

namespace medic_engineer_test {

namespace {

using namespace survivor_test;

constexpr double kMedicX = 946, kY = 154;

int Markers(GameHarness& h, double kind, double points = -1) {
  int n = 0;
  for (CInstance* f : h.Instances(res::obj_fly))
    n += Real(h.Var(f, var::type)) == kind && (points < 0 || Real(h.Var(f, var::points)) == points);
  return n;
}

void Place(GameHarness& h, CInstance* s, double x, double y) {
  h.OnGameThread([&] { s->SetPosition(float(x), float(y)); });
}

// Bounding-box distance from a to b as the game measures it.
double Distance(GameHarness& h, CInstance* a, CInstance* b) {
  return Real(Builtin(h, "distance_to_object", {double(b->id)}, a));
}

void ClearAll(GameHarness& h) {
  for (int object : {res::abs_survivor, res::obj_fly, res::obj_bubble}) Clear(h, object);
  h.Step();
}

TEST(MedicEngineerTest, CuresByKitAntibioticsAndDistance) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    Interface(h);
    struct Case {
      const char* what;
      double kit;
      bool poisoned, bleeding, infected;
      double antibiotics;
      double gap;  // bounding-box distance to the medic
      bool poisonedAfter, bleedingAfter, infectedAfter;
      double antibioticsAfter;
      int bubbles;
    };
    const Case cases[] = {
        {"Bleed at 63", 1, false, true, false, 10, 63, false, false, false, 5, 0},
        {"Poison & Bleed at 63", 3, false, true, false, 10, 63, false, false, false, 5, 0},
        {"Infection & Bleed at 63", 5, false, true, false, 10, 63, false, false, false, 5, 0},
        {"Bleed at 64: out of range", 1, false, true, false, 10, 64, false, true, false, 10, 0},
        {"Poison kit on bleeding: nothing, no bubble", 0, false, true, false, 10, 20, false, true, false, 10, 0},
        {"no kit: nothing, no bubble", -1, true, true, true, 0, 20, true, true, true, 0, 0},
        {"Infection & Poison, 10: both, none left", 4, true, false, true, 10, 20, false, false, false, 0, 0},
        {"Infection & Poison, 7: poison, then the bubble", 4, true, false, true, 7, 20, false, false, true, 2, 1},
        {"Infection & Poison, 4: one bubble", 4, true, false, true, 4, 20, true, false, true, 4, 1},
        {"Infection alone", 2, false, false, true, 5, 20, false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CInstance* medic = h.Create(res::obj_medic, kMedicX, kY);
      CInstance* patient = h.Create(res::obj_soldier, kMedicX + 44, kY);
      // The patient right of the medic at the case's gap between their boxes.
      Place(h, patient, kMedicX, kY);
      const double zero = Distance(h, patient, medic);
      Place(h, patient, kMedicX + 31 + c.gap, kY);
      ASSERT_EQ(Distance(h, patient, medic), c.gap) << "boxes overlapped at " << zero;
      h.SetVar(medic, var::equip_primary, c.kit);
      h.SetVar(patient, var::is_poisoned, c.poisoned ? 1 : 0);
      h.SetVar(patient, var::is_bleeding, c.bleeding ? 1 : 0);
      h.SetVar(patient, var::is_infection, c.infected ? 1 : 0);
      // The afflictions' own timers far off: a cure stops them.
      h.OnGameThread([&] {
        patient->SetAlarm(1, 5000);
        patient->SetAlarm(2, 5000);
      });
      SetResource(h, 3, c.antibiotics);
      h.Step();
      EXPECT_EQ(Real(h.Var(patient, var::is_poisoned)), c.poisonedAfter ? 1 : 0);
      EXPECT_EQ(Real(h.Var(patient, var::is_bleeding)), c.bleedingAfter ? 1 : 0);
      EXPECT_EQ(Real(h.Var(patient, var::is_infection)), c.infectedAfter ? 1 : 0);
      EXPECT_EQ(Resource(h, 3), c.antibioticsAfter);
      if (c.bleeding) {
        EXPECT_EQ(patient->GetAlarm(2), c.bleedingAfter ? 4999 : -1);
      }
      if (c.infected) {
        EXPECT_EQ(patient->GetAlarm(1), c.infectedAfter ? 4999 : -1);
      }
      EXPECT_EQ(Markers(h, 11), c.poisoned && !c.poisonedAfter ? 1 : 0);
      EXPECT_EQ(Markers(h, 13), c.bleeding && !c.bleedingAfter ? 1 : 0);
      EXPECT_EQ(Markers(h, 12), c.infected && !c.infectedAfter ? 1 : 0);
      EXPECT_EQ(Bubbles(h, 60), c.bubbles);
      // The shortage is told once while it lasts.
      h.Step(3);
      EXPECT_EQ(Bubbles(h, 60), c.bubbles);
      ClearAll(h);
    }

    // After a cure the next shortage is told again.
    CInstance* medic = h.Create(res::obj_medic, kMedicX, kY);
    CInstance* patient = h.Create(res::obj_soldier, kMedicX + 44, kY);
    h.OnGameThread([&] { patient->SetAlarm(2, 5000); });
    h.SetVar(medic, var::equip_primary, 1);
    h.SetVar(patient, var::is_bleeding, 1);
    SetResource(h, 3, 0);
    h.Step();
    EXPECT_EQ(Bubbles(h, 60), 1);
    SetResource(h, 3, 5);
    h.Step();
    EXPECT_EQ(Real(h.Var(patient, var::is_bleeding)), 0);
    EXPECT_EQ(Real(h.Var(patient, var::pop_med_showed)), 0);
    h.SetVar(patient, var::is_bleeding, 1);
    h.Step();
    EXPECT_EQ(Bubbles(h, 60), 2);
    ClearAll(h);

    // The medic cures itself wherever it stands; a poisoned soldier far off is left.
    medic = h.Create(res::obj_medic, kMedicX, kY);
    patient = h.Create(res::obj_soldier, kMedicX + 220, kY);
    h.SetVar(medic, var::equip_primary, 0);
    h.SetVar(medic, var::is_poisoned, 1);
    h.SetVar(patient, var::is_poisoned, 1);
    SetResource(h, 3, 20);
    h.Step();
    EXPECT_EQ(Real(h.Var(medic, var::is_poisoned)), 0);
    EXPECT_EQ(Real(h.Var(patient, var::is_poisoned)), 1);
    EXPECT_EQ(Resource(h, 3), 15);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(MedicEngineerTest, SelfRegenerationPeriods) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    // The first mend comes a second after the medic is made.
    CInstance* medic = h.Create(res::obj_medic, kMedicX, kY);
    h.SetVar(medic, var::hp, 50);
    int steps = 0;
    while (Real(h.Var(medic, var::hp)) == 50 && steps < 100) {
      h.Step();
      ++steps;
    }
    EXPECT_EQ(steps, 30);
    EXPECT_EQ(Real(h.Var(medic, var::hp)), 60);
    EXPECT_EQ(Markers(h, 0, 10), 1);
    EXPECT_EQ(medic->GetAlarm(7), 150);

    // The period by regeneration points; from nine on it stays at half a second.
    const struct {
      double points;
      int period;
      double hp, after;
    } cases[] = {{0, 150, 50, 60}, {4, 90, 95, 100}, {8, 30, 100, 100}, {9, 15, 20, 30}, {10, 15, 20, 30}, {14, 15, 20, 30}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.points);
      Clear(h, res::obj_fly);
      h.OnGameThread([&] { Slot(medic, var::attribute_bonus).SetElement(10, c.points); });
      h.SetVar(medic, var::hp, c.hp);
      h.OnGameThread([&] { medic->SetAlarm(7, 1); });
      h.Step();
      EXPECT_EQ(Real(h.Var(medic, var::hp)), c.after);
      EXPECT_EQ(medic->GetAlarm(7), c.period);
      EXPECT_EQ(Markers(h, 0, 10), 1) << "shown even at full health";
      // It keeps firing at that period.
      h.SetVar(medic, var::hp, 10);
      int n = 0;
      while (Real(h.Var(medic, var::hp)) == 10 && n < 400) {
        h.Step();
        ++n;
      }
      EXPECT_EQ(n, c.period);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(MedicEngineerTest, AurasFollowTheirOwnersAndShowForTheSelectedOne) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    Interface(h);
    CInstance* medic = h.Create(res::obj_medic, kMedicX, kY);
    CInstance* e1 = h.Create(res::obj_engineer, kMedicX + 88, kY);
    CInstance* e2 = h.Create(res::obj_engineer, kMedicX + 176, kY);
    auto aura = [&](CInstance* owner, int slot) { return Instance_Lookup(int32_t(Real(h.Var(owner, slot)))); };
    CInstance* heal = aura(medic, var::effect_heal_aura);
    CInstance* a1 = aura(e1, var::aura);
    CInstance* a2 = aura(e2, var::aura);
    ASSERT_TRUE(heal && a1 && a2);
    EXPECT_EQ(heal->image_alpha, 0.5f);
    EXPECT_EQ(a1->image_alpha, 0.5f);

    const struct {
      CInstance* selected;
      bool heal, a1, a2;
    } selections[] = {{medic, true, false, false}, {e1, false, true, false}, {e2, false, false, true}, {nullptr, false, false, false}};
    for (const auto& s : selections) {
      h.SetVar(Interface(h), var::soldier_selected, s.selected ? double(s.selected->id) : -4.0);
      h.Step();
      EXPECT_EQ(heal->visible, s.heal);
      EXPECT_EQ(a1->visible, s.a1);
      EXPECT_EQ(a2->visible, s.a2);
    }
    // Moved, the owners take their auras along at the end of the step.
    Place(h, medic, 500, 600);
    Place(h, e2, 510, 610);
    h.Step();
    EXPECT_EQ(heal->x, 500);
    EXPECT_EQ(heal->y, 600);
    EXPECT_EQ(a2->x, 510);
    EXPECT_EQ(a2->y, 610);

    // The heal aura grows while a medkit whose mod is open is in hand.
    const struct {
      const char* what;
      double hand, kit, mod;
      bool locked;
      double scale;
    } scales[] = {{"MK II, mod open", 2, 7, 36, false, 1.5},
                  {"MK II, mod locked", 2, 7, 36, true, 1},
                  {"MK I, its mod open", 2, 6, 35, false, 1.5},
                  {"MK III, another mod open", 2, 8, 36, false, 1},
                  {"MK III, its mod open", 2, 8, 37, false, 1.5},
                  {"primary in hand", 1, 7, 36, false, 1},
                  {"no medkit", 2, -1, 36, false, 1}};
    for (const auto& s : scales) {
      SCOPED_TRACE(s.what);
      h.OnGameThread([&] {
        for (int m = 35; m <= 37; ++m) Slot(medic, var::mod_locked).SetElement(m, 1);
        Slot(medic, var::mod_locked).SetElement(int32_t(s.mod), s.locked ? 1 : 0);
      });
      h.SetVar(medic, var::equip_current, s.hand);
      h.SetVar(medic, var::equip_secondary, s.kit);
      h.Step();
      EXPECT_EQ(heal->image_xscale, float(s.scale));
      EXPECT_EQ(heal->image_yscale, float(s.scale));
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The mover's stuck check arms alarm 10 for a soldier that should walk but did not move; the
// medic's and the engineer's own End Steps take its place.
TEST(MedicEngineerTest, NoStuckTimerForMedicsAndEngineers) {
  HandlerStandIn stands("rwl_Object_abs_mover_Step_0", [](CInstance*, CInstance*) {});
  ASSERT_TRUE(stands.Found());
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    Interface(h);
    CInstance* soldier = h.Create(res::obj_soldier, kMedicX, kY);
    CInstance* medic = h.Create(res::obj_medic, kMedicX + 88, kY);
    CInstance* engineer = h.Create(res::obj_engineer, kMedicX + 176, kY);
    for (CInstance* s : {soldier, medic, engineer}) h.SetVar(s, var::can_move, 1);
    h.Step();
    EXPECT_EQ(soldier->GetAlarm(10), 60);
    EXPECT_EQ(medic->GetAlarm(10), -1);
    EXPECT_EQ(engineer->GetAlarm(10), -1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace medic_engineer_test
