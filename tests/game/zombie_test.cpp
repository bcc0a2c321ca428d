// The zombie kinds and a zombie's life: the balance text against one built here from the kinds'
// tables, each kind read into a zombie (and a second reading over the first), the Create events'
// kind, timers and targets, the death's effects, sound and kill achievements, the crawler left
// behind by difficulty, the growl, blood and bleeding timers, and the lists freed at a death.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/game/zombie_test_support.h"

namespace zombie_lifecycle_test {

namespace {

using namespace zombie_test;

// The kinds' table as the balance sheet gives it: each section's keys in their order.
struct Key {
  const char* key;
  const char* value;
};
// Keys sit in a vector, not a map, because the sheet is compared as one text: two keys swapped
// within a section would fail the test.
struct Section {
  const char* name;
  std::vector<Key> keys;
};
// Values are strings so that the spelling counts as well as the number: the speed of z9 must
// appear as "0.30", although it reads as 0.3. The order of sections matters for the same reason.
const std::vector<Section> kSheet = {
    {"all_zombies", {{"bleeding_chance", "0.2"}, {"poison_chance", "0"}, {"infection_chance", "0.2"}}},
    {"z1", {{"speed", "0.25"}, {"hp", "200"}, {"attack", "12"}}},
    {"z2", {{"speed", "0.25"}, {"hp", "200"}, {"attack", "11"}}},
    {"z3", {{"speed", "0.25"}, {"hp", "200"}, {"attack", "12"}}},
    {"z4", {{"speed", "0.25"}, {"hp", "200"}, {"attack", "11"}}},
    {"z5", {{"name", "FAT GUY"}, {"speed", "0.15"}, {"hp", "1450"}, {"attack", "15"}, {"armor", "0"}, {"entry_door", "true"},
            {"hp_add", "3"}}},
    {"z6", {{"name", "FAST ONE"}, {"speed", "0.75"}, {"hp", "30"}, {"attack", "2"}, {"entry_door", "false"}, {"poison_chance", "0.2"}}},
    {"z7", {{"name", "CRAWLER"}, {"speed", "0.15"}, {"hp", "100"}, {"attack", "8"}}},
    {"z8", {{"name", "ARMOR"}, {"speed", "0.25"}, {"hp", "200"}, {"attack", "11"}, {"entry_door", "true"}, {"armor", "200"}}},
    {"z9", {{"name", "MUTATION BOSS"}, {"speed", "0.30"}, {"hp", "50000"}, {"attack", "25"}, {"armor", "0"}, {"entry_door", "true"},
            {"hp_add", "3"}, {"poison_chance", "0.2"}}},
};

// Builds the text line by line with CR LF ends and no blank line between sections, so it begins
// "[all_zombies]", "bleeding_chance=0.2", and runs straight on to "[z1]" after the third key.
std::string SheetText() {
  std::string text;
  for (const Section& s : kSheet) {
    text += std::string("[") + s.name + "]\r\n";
    for (const Key& k : s.keys) text += std::string(k.key) + "=" + k.value + "\r\n";
  }
  return text;
}

// What a zombie of each kind reads.
struct KindCase {
  // The entry field is the expected entry_point: 74 where the sheet has entry_door "true",
  // otherwise the 77 that the test puts there before the reading. The hp field serves for both hp
  // and hp_.
  double kind, velocity, hp, armor, hpAdd, entry, attack, bleed, poison, infect;
  int stand, walk, attack_sprite, special;
};
// Rows combine all_zombies with the kind's own section, which wins: kind 6 has poison 0.2 over the
// general 0, while kind 5 keeps 0. Keys absent from both appear as 0, such as armor for kind 1. A
// row's index is its kind less one, so kKinds[4] is kind 5. Kinds 6 and 7 share their sprites, and
// just kind 8 has a special one.
const KindCase kKinds[] = {
    {1, 0.25, 200, 0, 0, 77, 12, 0.2, 0, 0.2, res::spr_zomb_stand1, res::spr_zomb_walk1, res::spr_zomb_attack1, -1},
    {2, 0.25, 200, 0, 0, 77, 11, 0.2, 0, 0.2, res::spr_zomb_stand2, res::spr_zomb_walk2, res::spr_zomb_attack2, -1},
    {3, 0.25, 200, 0, 0, 77, 12, 0.2, 0, 0.2, res::spr_zomb_stand3, res::spr_zomb_walk3, res::spr_zomb_attack3, -1},
    {4, 0.25, 200, 0, 0, 77, 11, 0.2, 0, 0.2, res::spr_zomb_stand4, res::spr_zomb_walk4, res::spr_zomb_attack4, -1},
    {5, 0.15, 1450, 0, 3, 74, 15, 0.2, 0, 0.2, res::spr_zomb_fat_stand, res::spr_zomb_fat_walk, res::spr_zomb_fat_attack, -1},
    {6, 0.75, 30, 0, 0, 77, 2, 0.2, 0.2, 0.2, res::spr_zomb_fast_stand, res::spr_zomb_fast_walk, res::spr_zomb_fast_attack, -1},
    {7, 0.15, 100, 0, 0, 77, 8, 0.2, 0, 0.2, res::spr_zomb_fast_stand, res::spr_zomb_fast_walk, res::spr_zomb_fast_attack, -1},
    {8, 0.25, 200, 200, 0, 74, 11, 0.2, 0, 0.2, res::spr_zombie_armor_stand, res::spr_zombie_armor_walk,
     res::spr_zombie_armor_attack, res::spr_zombie_armor_burst},
    {9, 0.3, 50000, 0, 3, 74, 25, 0.2, 0.2, 0.2, res::spr_zomb_mutation_stand, res::spr_zomb_mutation_walk,
     res::spr_zomb_mutation_attack, -1},
};

// Fractions read from text are compared with EXPECT_DOUBLE_EQ, which allows a tiny rounding
// difference; whole numbers and sprite ids must match exactly.
void ExpectKind(GameHarness& h, CInstance* z, const KindCase& c) {
  EXPECT_DOUBLE_EQ(Real(h.Var(z, var::velocity)), c.velocity);
  EXPECT_EQ(Real(h.Var(z, var::hp)), c.hp);
  EXPECT_EQ(Real(h.Var(z, var::hp_)), c.hp);
  EXPECT_EQ(Real(h.Var(z, var::armor)), c.armor);
  EXPECT_EQ(Real(h.Var(z, var::hp_add)), c.hpAdd);
  EXPECT_EQ(Real(h.Var(z, var::entry_point)), c.entry);
  EXPECT_EQ(Real(h.Var(z, var::attack_dmg)), c.attack);
  EXPECT_DOUBLE_EQ(Real(h.Var(z, var::bleeding_chance)), c.bleed);
  EXPECT_DOUBLE_EQ(Real(h.Var(z, var::poison_chance)), c.poison);
  EXPECT_DOUBLE_EQ(Real(h.Var(z, var::infection_chance)), c.infect);
  EXPECT_EQ(Real(h.Var(z, var::spr_stand)), c.stand);
  EXPECT_EQ(Real(h.Var(z, var::spr_walk)), c.walk);
  EXPECT_EQ(Real(h.Var(z, var::spr_att)), c.attack_sprite);
  EXPECT_EQ(Real(h.Var(z, var::spr_special)), c.special);
  // The reading also has to put the stand sprite on the instance itself, not just store it in
  // spr_stand.
  EXPECT_EQ(z->sprite_index, c.stand);
}

TEST(ZombieKindsTest, TheBalanceTextAndEachKindReadIntoAZombie) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    const std::string text = Text(h.Call(res::ini_zombies));
    // The length counts both characters of each line end, so text that had lost its carriage
    // returns would already fail here.
    EXPECT_EQ(text.size(), 639u);
    EXPECT_EQ(text, SheetText());

    // One zombie serves for the whole test, so whatever a reading fails to overwrite shows up in
    // the next case.
    CInstance* z = StandingZombie(h, res::obj_zombie, kX, kY);
    ASSERT_NE(z, nullptr);
    for (const KindCase& c : kKinds) {
      SCOPED_TRACE(c.kind);
      h.SetVar(z, var::class_, c.kind);
      // Needed on each pass: kind 5 sets 74 and kind 6 does not undo it, so without the reset
      // kinds 6 and 7 would be seen with 74 instead of 77.
      h.SetVar(z, var::entry_point, 77);  // as the zombie's Create leaves it before the reading
      h.Call(res::init_zombie, {}, z);
      ExpectKind(h, z, c);
    }

    // A second reading replaces the first entirely (the door kept only where no kind says so).
    h.SetVar(z, var::entry_point, 77);
    h.SetVar(z, var::class_, 2);
    h.Call(res::init_zombie, {}, z);
    // Going from kind 2 to kind 5 must change hp from 200 to 1450, attack from 11 to 15, hp_add
    // from 0 to 3 and the entry point from 77 to 74.
    h.SetVar(z, var::class_, 5);
    h.Call(res::init_zombie, {}, z);
    ExpectKind(h, z, kKinds[4]);
    h.SetVar(z, var::class_, 6);
    h.Call(res::init_zombie, {}, z);
    EXPECT_EQ(Real(h.Var(z, var::entry_point)), 74) << "false is no way back to the window";

    // Kind 3.7 reads no section ("z3.70") but takes kind 3's sprites; kind 10 only the defaults.
    for (const double odd : {10.0, 0.0, -3.0}) {
      SCOPED_TRACE(odd);
      // A reading of kind 1 first gives a known starting point: its stand sprite is what the odd
      // kind must leave in place.
      h.SetVar(z, var::class_, 1);
      h.Call(res::init_zombie, {}, z);
      // A planted value, so that the -1 expected below proves the reading writes this variable
      // even for a kind without sprites.
      h.SetVar(z, var::spr_special, 7);
      // spr_grid belongs to no row of the table, so finding it afterwards shows that the reading
      // left the instance's sprite alone.
      h.OnGameThread([&] { z->sprite_index = res::spr_grid; });
      h.SetVar(z, var::class_, odd);
      h.Call(res::init_zombie, {}, z);
      // With no section to read, speed, hp and attack take fallback values that differ from every
      // section's, so they cannot be leftovers of kind 1 (0.25, 200 and 12).
      EXPECT_EQ(Real(h.Var(z, var::velocity)), 15);
      EXPECT_EQ(Real(h.Var(z, var::hp)), 50);
      EXPECT_EQ(Real(h.Var(z, var::hp_)), 50);
      EXPECT_EQ(Real(h.Var(z, var::attack_dmg)), 100);
      EXPECT_EQ(Real(h.Var(z, var::armor)), 0);
      EXPECT_EQ(Real(h.Var(z, var::hp_add)), 0);
      EXPECT_DOUBLE_EQ(Real(h.Var(z, var::bleeding_chance)), 0.2);
      EXPECT_EQ(Real(h.Var(z, var::poison_chance)), 0);
      EXPECT_EQ(Real(h.Var(z, var::spr_special)), -1);
      EXPECT_EQ(Real(h.Var(z, var::spr_stand)), res::spr_zomb_stand1) << "sprites left as they were";
      EXPECT_EQ(z->sprite_index, res::spr_grid);
    }
    h.SetVar(z, var::class_, 3.7);
    h.Call(res::init_zombie, {}, z);
    EXPECT_EQ(Real(h.Var(z, var::hp)), 50) << "no section z3.70";
    // The fraction is dropped, not rounded: 3.7 gives the sprites of kind 3, where rounding would
    // give those of kind 4.
    EXPECT_EQ(Real(h.Var(z, var::spr_stand)), res::spr_zomb_stand3);
    EXPECT_EQ(z->sprite_index, res::spr_zomb_stand3);
  });
  EXPECT_EQ(code, 0);
}

TEST(ZombieLifecycleTest, CreateTimersDeathEffectsAchievementsAndCrawlers) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    SoundLog sounds;
    // Must exist before the zombies: their Create event fills targets_list, which is expected to
    // hold exactly this soldier's id.
    CInstance* soldier = h.Create(res::obj_soldier, kX - 300, kY);
    ASSERT_NE(soldier, nullptr);

    // Create: a kind of 1 to 4 with its statistics, its targets, a plan asked for, the timers.
    std::set<double> kinds;
    // Enough zombies to see four kinds: were they equally likely, 24 draws would miss one about
    // 0.4 percent of the time. No step runs inside the loop, so variables and alarms are read as
    // Create left them.
    for (int i = 0; i < 24; ++i) {
      CInstance* z = h.Create(res::obj_zombie, kX, kY + 2 * i);
      const double kind = Real(h.Var(z, var::class_));
      kinds.insert(kind);
      EXPECT_EQ(Real(h.Var(z, var::entry_point)), 77);
      EXPECT_EQ(Real(h.Var(z, var::hp)), 200);
      // -4 is GameMaker's noone: the zombie knows its possible targets but has not chosen one yet.
      EXPECT_EQ(Real(h.Var(z, var::target)), -4);
      EXPECT_EQ(Real(h.Var(z, var::new_target)), 1);
      EXPECT_EQ(Real(h.Var(z, var::is_bleeding)), 0);
      EXPECT_EQ(Real(h.Var(z, var::is_poisoned)), 0);
      EXPECT_EQ(Real(h.Var(z, var::is_slowdown)), 0);
      const double sound = Real(h.Var(z, var::att_sound));
      EXPECT_TRUE(sound == res::snd_zombie_attack_1 || sound == res::snd_zombie_attack_2 || sound == res::snd_zombie_attack_3 ||
                  sound == res::snd_zombie_attack_4);
      // Alarms count steps, 30 to the second: the growl comes after 450 to 1350 steps and the
      // first blood drop after 300 to 900.
      EXPECT_GE(z->GetAlarm(1), 15 * 30);
      EXPECT_LE(z->GetAlarm(1), 45 * 30);
      EXPECT_GE(z->GetAlarm(2), 10 * 30);
      EXPECT_LE(z->GetAlarm(2), 30 * 30);
      EXPECT_EQ(ListOf(h, h.Var(z, var::targets_list)), std::vector<double>{double(soldier->id)});
    }
    EXPECT_EQ(kinds, (std::set<double>{1, 2, 3, 4}));
    Clear(h, res::abs_zombie);
    h.Step();

    // Each death: 2 to 4 parts, 2 to 4 blood, one death sound, one kill on each counter; at
    // difficulty 0 no crawler.
    h.SetGlobal(var::difficulty, 0);
    // Distinct counts seen over the twelve deaths. As each count is held between 2 and 4, a set of
    // size 3 proves that 2, 3 and 4 occurred.
    std::set<size_t> partCounts, bloodCounts;
    for (int i = 0; i < 12; ++i) {
      Clear(h, res::obj_zombie_parts_effect);
      Clear(h, res::obj_blood_effect);
      h.Step();
      const int object = i % 2 ? res::obj_zombie : res::obj_fatboy;
      CInstance* z = h.Create(object, kX, kY);
      // Read before the death because the counts carry over from one death to the next; what is
      // checked is the rise by one.
      const double before[3] = {Achievement(h, 3), Achievement(h, 4), Achievement(h, 5)};
      // Cleared after the zombie is made, so that a sound from its creation cannot count as a
      // death sound.
      sounds.played().clear();
      // The Destroy event runs inside this call, so its effects can be counted at once, without a
      // step.
      Builtin(h, "instance_destroy", {}, z);
      const size_t parts = h.Instances(res::obj_zombie_parts_effect).size(), blood = h.Instances(res::obj_blood_effect).size();
      EXPECT_GE(parts, 2u);
      EXPECT_LE(parts, 4u);
      EXPECT_GE(blood, 2u);
      EXPECT_LE(blood, 4u);
      partCounts.insert(parts);
      bloodCounts.insert(blood);
      EXPECT_EQ(sounds.Count(res::snd_zombie_dead_1) + sounds.Count(res::snd_zombie_dead_2) + sounds.Count(res::snd_zombie_dead_3), 1);
      for (int a = 0; a < 3; ++a) EXPECT_EQ(Achievement(h, 3 + a), before[a] + 1) << a;
      EXPECT_TRUE(h.Instances(res::obj_crawler).empty());
    }
    EXPECT_EQ(partCounts.size(), 3u) << "2, 3 and 4 all come up";
    EXPECT_EQ(bloodCounts.size(), 3u);

    // Crawlers by difficulty: 0.13 a step of it (seeded; 150 deaths, four deviations either way).
    const struct {
      // Bounds on the number of crawlers in 150 deaths. At difficulty 1 the chance is 0.13, so
      // 19.5 are expected with a deviation of about 4.1; four of those either way give 4 to 36.
      double difficulty, low, high;
    } rates[] = {{1, 4, 36}, {2, 19, 59}, {3, 35, 82}};
    for (const auto& r : rates) {
      SCOPED_TRACE(r.difficulty);
      h.SetGlobal(var::difficulty, r.difficulty);
      int crawlers = 0;
      for (int i = 0; i < 150; ++i) {
        CInstance* z = h.Create(i % 3 ? res::obj_zombie : res::obj_fatboy, kX, kY);
        Builtin(h, "instance_destroy", {}, z);
        // The ids are copied out first, so destroying a crawler inside the loop does not disturb
        // the walk over them.
        for (const double crawlerId : Ids(h, res::obj_crawler)) {
          CInstance* c = InstanceOf(h, crawlerId, res::obj_crawler);
          ASSERT_NE(c, nullptr);
          ++crawlers;
          EXPECT_GE(Real(h.Var(c, var::class_)), 1);
          EXPECT_LE(Real(h.Var(c, var::class_)), 4);
          // A crawler starts with 10 to just under 20 points, while hp_ keeps the 200 that the
          // sheet gives kinds 1 to 4.
          EXPECT_GE(Real(h.Var(c, var::hp)), 10);
          EXPECT_LT(Real(h.Var(c, var::hp)), 20);
          EXPECT_EQ(Real(h.Var(c, var::hp_)), 200) << "the kind's maximum";
          EXPECT_EQ(Real(h.Var(c, var::spr_stand)), res::spr_zombie_crawl_1_stand);
          EXPECT_EQ(Real(h.Var(c, var::spr_walk)), res::spr_zombie_crawl_1_walk);
          EXPECT_EQ(Real(h.Var(c, var::spr_att)), res::spr_zombie_crawl_1_attack);
          EXPECT_NE(c->sprite_index, res::spr_zombie_crawl_1_stand) << "the kind's stand sprite until its step";
          // A crawler's death: effects and a sound, no kill and no other crawler.
          const double before = Achievement(h, 3);
          sounds.played().clear();
          // Parts of earlier deaths are still lying about, so the crawler's own are measured as a
          // rise of at least two.
          const size_t parts = h.Instances(res::obj_zombie_parts_effect).size();
          Builtin(h, "instance_destroy", {}, c);
          EXPECT_EQ(Achievement(h, 3), before);
          EXPECT_GE(h.Instances(res::obj_zombie_parts_effect).size(), parts + 2);
          EXPECT_EQ(sounds.played().size(), 1u);
        }
        EXPECT_TRUE(Ids(h, res::obj_crawler).empty()) << "no crawler of a crawler";
        // Clears the effects after every thirtieth death (i = 29, 59 and so on up to 149), so they
        // do not pile up over the 150.
        if (i % 30 == 29) {
          Clear(h, res::obj_zombie_parts_effect);
          Clear(h, res::obj_blood_effect);
          h.Step();
        }
      }
      EXPECT_GE(crawlers, r.low);
      EXPECT_LE(crawlers, r.high);
    }
  });
  EXPECT_EQ(code, 0);
}

TEST(ZombieLifecycleTest, GrowlBloodAndBleedingTimers) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    SoundLog sounds;
    CInstance* z = StandingZombie(h, res::obj_zombie, kX, kY);
    h.SetVar(z, var::is_stun, 2);

    // The growl: a sound, a popup of picture 1 to 4 over the zombie, again in 30 to 90 seconds.
    std::set<double> pictures;
    for (int i = 0; i < 30; ++i) {
      Clear(h, res::obj_popup);
      // An alarm of 1 runs out in the next step, so the growl comes at once instead of after many
      // seconds.
      h.OnGameThread([&] { z->SetAlarm(1, 1); });
      sounds.played().clear();
      h.Step();
      EXPECT_EQ(sounds.Count(res::snd_zomb1) + sounds.Count(res::snd_zomb2) + sounds.Count(res::snd_zomb3), 1);
      const std::vector<CInstance*> pops = h.Instances(res::obj_popup);
      ASSERT_EQ(pops.size(), 1u);
      EXPECT_EQ(Real(h.Var(pops[0], var::owner)), z->id);
      pictures.insert(pops[0]->image_index);
      // Read after the growl has set the alarm anew: 900 to 2700 steps.
      EXPECT_GE(z->GetAlarm(1), 30 * 30);
      EXPECT_LE(z->GetAlarm(1), 90 * 30);
    }
    EXPECT_EQ(pictures, (std::set<double>{1, 2, 3, 4}));

    // A blood drop where it stands, the next in 10 to 30 seconds; a crawler's within 5 steps (the
    // alarms run at once here: a drop settles into the ground layer within its first steps).
    CInstance* crawler = StandingZombie(h, res::obj_crawler, kX, kY + 60);
    h.SetVar(crawler, var::is_stun, 2);
    for (CInstance* dripping : {z, crawler}) {
      const size_t blood = h.Instances(res::obj_blood_effect).size();
      // Event type 2 is GameMaker's alarm event, so this runs alarm 2 directly, without counting
      // down or running a step.
      Builtin(h, "event_perform", {2, 2}, dripping);
      const std::vector<CInstance*> drops = h.Instances(res::obj_blood_effect);
      ASSERT_EQ(drops.size(), blood + 1);
      EXPECT_EQ(drops.back()->x, dripping->x);
      EXPECT_EQ(drops.back()->y, dripping->y);
    }
    EXPECT_GE(z->GetAlarm(2), 300);
    EXPECT_LE(z->GetAlarm(2), 900);
    EXPECT_LE(crawler->GetAlarm(2), 5);

    // Bleeding: the step starts the tick, which takes a point every two seconds with a "-1".
    h.SetVar(z, var::is_bleeding, 1);
    h.SetVar(z, var::hp, 150);
    Clear(h, res::obj_fly);
    // The first step arms alarm 7 with 1, the second runs it: hp goes from 150 to 149 and the
    // alarm is set to 60.
    h.Step();
    EXPECT_EQ(z->GetAlarm(7), 1) << "armed by the step";
    h.Step();
    EXPECT_EQ(Real(h.Var(z, var::hp)), 149);
    EXPECT_EQ(z->GetAlarm(7), 60);
    std::vector<CInstance*> flies = h.Instances(res::obj_fly);
    ASSERT_EQ(flies.size(), 1u);
    EXPECT_EQ(Real(h.Var(flies[0], var::type)), 10);
    EXPECT_EQ(Text(h.Var(flies[0], var::prefix)) + String(h.Var(flies[0], var::points)), "-1");
    // Sixty steps use up exactly one tick, so hp is 148, neither 149 nor 147.
    h.Step(60);
    EXPECT_EQ(Real(h.Var(z, var::hp)), 148);
    // Less than a whole tick is left: 0.5 - 1 would be -0.5, which must be held at 0.
    h.SetVar(z, var::hp, 0.5);
    // Kept because the pointer must not be used once the step has removed the zombie. The search
    // goes by id since this test makes a crawler too.
    const double zombieId = z->id;
    Builtin(h, "event_perform", {2, 7}, z);
    EXPECT_EQ(Real(h.Var(z, var::hp)), 0) << "never below 0";
    h.Step();
    const std::vector<double> left = Ids(h, res::abs_zombie);
    EXPECT_EQ(std::find(left.begin(), left.end(), zombieId), left.end()) << "and dead in its next step";
  });
  EXPECT_EQ(code, 0);
}

// A zombie's death frees the lists, grids and route its mover made, whichever way it dies, and
// its step ends there (it used to refill the freed target list).
TEST(ZombieLifecycleTest, ADeathFreesTheMoversListsAndEndsTheStep) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    h.Create(res::obj_soldier, kX - 300, kY);
    // Difficulty 0 leaves no crawler behind, which would otherwise spoil the check that no zombie
    // remains.
    h.SetGlobal(var::difficulty, 0);
    for (const int object : {res::obj_zombie, res::obj_crawler, res::obj_fatboy, res::obj_zombie_armor}) {
      for (const bool byStep : {false, true}) {
        SCOPED_TRACE(std::to_string(object) + (byStep ? " by its step" : " destroyed"));
        CInstance* z = StandingZombie(h, object, kX, kY);
        // The handles are copied while the zombie lives, since its variables cannot be read after
        // its death.
        const GameValue lists[] = {h.Var(z, var::targets_list), h.Var(z, var::last_pos_x), h.Var(z, var::last_pos_y),
                                   h.Var(z, var::nearest_cells)};
        // Checked beforehand, because a list that was never made would pass the check after the
        // death as well.
        for (const GameValue& l : lists) ASSERT_TRUE(ListExists(h, l));
        const GameValue path = h.Var(z, var::astar_path);
        if (byStep) {
          // With hp and armor both at 0 the zombie dies through its own step, the second way out
          // that must free the same things.
          h.SetVar(z, var::hp, 0);
          h.SetVar(z, var::armor, 0);
          h.Step();
        } else {
          Builtin(h, "instance_destroy", {}, z);
        }
        EXPECT_TRUE(Ids(h, res::abs_zombie).empty());
        // Asked before the next zombie is made, since GameMaker can give a freed list's number to
        // a new list, which would then seem to be the old one.
        for (const GameValue& l : lists) EXPECT_FALSE(ListExists(h, l));
        EXPECT_EQ(Real(Builtin(h, "path_exists", {path})), 0);
      }
    }
  });
  EXPECT_EQ(code, 0);
}

}  // namespace

}  // namespace zombie_lifecycle_test
