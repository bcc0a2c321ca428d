// A survivor's reload request, the end of its one-shot animations (the reload filling the magazine
// from the squad's stock), its choice of the nearest enemy it can see, and its drawing surfaces.
#include <gtest/gtest.h>

#include <vector>

#include "tests/game/survivor_test_support.h"

namespace survivor_reload_test {

namespace {

using namespace survivor_test;

// Runs each scenario as a lambda inside the game process that GameHarness::Run starts, and expects
// that run to return 0. A scenario enters the test map, creates a survivor at one fixed spot, sets
// its weapon, magazine, stock and pose by hand, and then fires a single event at it or lets the
// game step. The results are read back from the instance's variables, its sprite, the stock, the
// bubbles and the recorded sounds. Table rows share one room, so each pass has to clear what it
// made before the next row is counted.
constexpr double kX = 858, kY = 154;
// GameMaker's noone value, which the target search must leave in zombie_target when nothing
// qualifies.
constexpr double kNoone = -4;
// GameMaker's numbers for event_perform: event type 7 is "other", and its subtype 7 is the end of
// an animation.
constexpr int kOther = 7, kAnimationEnd = 7;

// The avatar argument is a variable slot, not a sprite: the sprite is read from the survivor
// itself, so one pose name works for soldier, medic and engineer alike. Frame 3 is a deliberate
// non-zero start, which lets a later check tell a restarted animation from an untouched one.
void Pose(GameHarness& h, CInstance* s, int avatar) {
  h.OnGameThread([&] {
    s->SetSpriteIndex(int32_t(Real(h.Var(s, avatar))));
    s->image_index = 3;
  });
}

TEST(SurvivorReloadTest, TheReloadRequest) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    SoundLog sounds;
    Interface(h);
    // Both pose fields hold variable slots for Pose and h.Var. The first four rows differ in
    // weapon class and so in the sound; each row after them breaks one condition of a reload, and
    // all of those but "already reloading" must end standing.
    const struct Case {
      const char* what;
      int object;
      double weaponClass, ammo, stock;
      int poseBefore;
      int pose;
      int sound;  // -1: none
      bool bubble;
    } cases[] = {
        {"pistol, bullets in stock", res::obj_soldier, 1, 0, 3, var::avatar_stand, var::avatar_reload, res::snd_pistol_reload, false},
        {"rifle", res::obj_soldier, 2, 0, 3, var::avatar_fire, var::avatar_reload, res::snd_rifle_reload, false},
        {"shotgun", res::obj_soldier, 3, 0, 3, var::avatar_stand, var::avatar_reload, res::snd_shotgun_reload, false},
        {"launcher", res::obj_soldier, 4, 0, 3, var::avatar_stand, var::avatar_reload, res::snd_rpg_reload, false},
        {"already reloading", res::obj_soldier, 1, 0, 3, var::avatar_reload, var::avatar_reload, -1, false},
        {"rounds left", res::obj_soldier, 1, 2, 3, var::avatar_fire, var::avatar_stand, -1, false},
        {"a melee weapon", res::obj_soldier, 0, 0, 3, var::avatar_melee, var::avatar_stand, -1, false},
        {"no bullets in stock", res::obj_soldier, 1, 0, 0, var::avatar_fire, var::avatar_stand, -1, true},
        {"a medic", res::obj_medic, 1, 0, 3, var::avatar_walk, var::avatar_stand, -1, false},
        {"an engineer", res::obj_engineer, 1, 0, 3, var::avatar_walk, var::avatar_stand, -1, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CInstance* s = h.Create(c.object, kX, kY);
      h.SetVar(s, var::equip_current, 1);
      h.SetVar(s, var::equip_primary_type, c.weaponClass);
      h.SetVar(s, var::equip_primary_ammo, c.ammo);
      h.SetVar(s, var::ammo_alert, 0);
      // All three stocks get the same amount, so a row does not depend on which one its weapon
      // class draws from.
      for (int r = 0; r < 3; ++r) SetResource(h, r, c.stock);
      Pose(h, s, c.poseBefore);
      // The log is static and creating the survivor may have added to it, so it is emptied right
      // before the request.
      sounds.played().clear();
      // User event 0 is the reload request. Calling it directly, with no step between, keeps the
      // survivor's own step from changing the pose before it is checked.
      Builtin(h, "event_user", {0}, s);
      EXPECT_EQ(s->sprite_index, Real(h.Var(s, c.pose)));
      // The restart at frame 0 is checked just where the pose changes to reloading; the "already
      // reloading" row is left out because no new animation begins there.
      if (c.pose == var::avatar_reload && c.poseBefore != var::avatar_reload) {
        EXPECT_EQ(s->image_index, 0);
      }
      EXPECT_EQ(sounds.played(), c.sound < 0 ? std::vector<int>{} : std::vector<int>{c.sound});
      EXPECT_EQ(Bubbles(h, 59), c.bubble ? 1 : 0);
      EXPECT_EQ(Real(h.Var(s, var::ammo_alert)), c.bubble ? 1 : 0);
      Clear(h, res::abs_survivor);
      Clear(h, res::obj_bubble);
      // Destroyed instances leave the lists after a step; without it the bubble of one row would
      // be counted in the next.
      h.Step();
    }

    // "Out of bullets!" once until a reload succeeds.
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    h.SetVar(s, var::equip_current, 1);
    h.SetVar(s, var::equip_primary_type, 1);
    h.SetVar(s, var::equip_primary_ammo, 0);
    SetResource(h, 0, 0);
    // The first request sets ammo_alert, and the two that follow find it set and stay silent.
    for (int i = 0; i < 3; ++i) Builtin(h, "event_user", {0}, s);
    EXPECT_EQ(Bubbles(h, 59), 1);
    SetResource(h, 0, 5);
    // With 5 in stock the request is accepted and clears the alert. The magazine stays at 0, since
    // it is filled when the animation ends and not by the request.
    Builtin(h, "event_user", {0}, s);
    EXPECT_EQ(Real(h.Var(s, var::ammo_alert)), 0);
    SetResource(h, 0, 0);
    // The accepted request left the survivor in the reload pose, where another request changes
    // nothing, so it has to stand again first.
    Pose(h, s, var::avatar_stand);
    Builtin(h, "event_user", {0}, s);
    // The count is cumulative: the first bubble was never cleared, so one new bubble makes 2.
    EXPECT_EQ(Bubbles(h, 59), 2);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SurvivorReloadTest, TheAnimationsEnd) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    Interface(h);
    // The expected magazine is the smaller of stock and capacity, with one round more when the
    // matching mod is unlocked. Shotgun 1 with mod 10 holds 4 + 1 = 5, which leaves 10 - 5 = 5 in
    // stock; a pistol of 6 with 4 in stock takes all 4 and leaves 0. Classes 1 and 2 draw on
    // resource 0, shotguns on 1, launchers on 2.
    const struct Case {
      const char* what;
      double hand, weaponClass, level, capacity, stock;
      std::vector<int> unlockedMods;
      double magazine, stockAfter;
      int resource;
    } cases[] = {
        {"pistol, less in stock", 1, 1, 0, 6, 4, {}, 4, 0, 0},
        {"pistol, more in stock", 1, 1, 0, 6, 10, {}, 6, 4, 0},
        {"rifle in the second slot", 2, 2, 1, 20, 25, {}, 20, 5, 0},
        {"shotgun 1 with mod 10", 1, 3, 1, 4, 10, {10}, 5, 5, 1},
        {"shotgun 1, mod 13 is not its", 1, 3, 1, 4, 10, {13}, 4, 6, 1},
        {"shotgun 2 with mod 13", 2, 3, 2, 2, 10, {13}, 3, 7, 1},
        {"shotgun 2 without", 1, 3, 2, 2, 10, {10}, 2, 8, 1},
        {"launcher 2 with mod 25", 1, 4, 2, 1, 5, {25}, 2, 3, 2},
        {"launcher 1, mod 25 whatever", 1, 4, 1, 1, 5, {25}, 1, 4, 2},
        {"a melee weapon moves nothing", 1, 0, 0, 6, 5, {}, 0, 5, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CInstance* s = h.Create(res::obj_soldier, kX, kY);
      h.SetVar(s, var::equip_current, c.hand);
      h.SetVar(s, c.hand == 1 ? var::equip_primary_type : var::equip_secondary_type, c.weaponClass);
      h.SetVar(s, c.hand == 1 ? var::equip_primary : var::equip_secondary, c.level);
      h.SetVar(s, c.hand == 1 ? var::equip_primary_ammo : var::equip_secondary_ammo, 0);
      SetWeaponStat(h, s, "capacity", c.capacity);
      h.OnGameThread([&] {
        // A zero in mod_locked means unlocked.
        for (int m : c.unlockedMods) Slot(s, var::mod_locked).SetElement(m, 0);
      });
      // The other stocks are emptied so that drawing from the wrong one would leave the magazine
      // at 0 and fail the row.
      for (int r = 0; r < 3; ++r) SetResource(h, r, 0);
      SetResource(h, c.resource, c.stock);
      Pose(h, s, var::avatar_reload);
      Builtin(h, "event_perform", {kOther, kAnimationEnd}, s);
      EXPECT_EQ(Real(h.Var(s, c.hand == 1 ? var::equip_primary_ammo : var::equip_secondary_ammo)), c.magazine);
      EXPECT_EQ(Resource(h, c.resource), c.stockAfter);
      EXPECT_EQ(s->sprite_index, Real(h.Var(s, var::avatar_stand)));
      Clear(h, res::abs_survivor);
    }

    // The other poses: the shot ends on standing, a stopped walk stands, any other pose stays.
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    const struct {
      int pose;
      double canMove;
      int alarm10;
      int after;
    } poses[] = {{var::avatar_fire, 1, -1, var::avatar_stand}, {var::avatar_walk, 0, -1, var::avatar_stand},
                 {var::avatar_walk, 1, -1, var::avatar_walk},  {var::avatar_walk, 1, 20, var::avatar_stand},
                 {var::avatar_melee, 0, -1, var::avatar_melee}, {var::avatar_work, 0, -1, var::avatar_work}};
    // One soldier serves all rows, so each pass sets pose, can_move and alarm 10 anew; -1 leaves
    // the alarm idle. The two walking rows with can_move 1 show that a running alarm 10 alone is
    // enough to make it stand.
    for (const auto& p : poses) {
      Pose(h, s, p.pose);
      h.SetVar(s, var::can_move, p.canMove);
      h.OnGameThread([&] { s->SetAlarm(10, p.alarm10); });
      Builtin(h, "event_perform", {kOther, kAnimationEnd}, s);
      EXPECT_EQ(s->sprite_index, Real(h.Var(s, p.after))) << p.pose << " " << p.canMove << " " << p.alarm10;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The reload runs as an animation: from the request to its last frame, then the magazine is full.
TEST(SurvivorReloadTest, AnEmptySoldierReloadsOverItsAnimation) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    Interface(h);
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    h.SetVar(s, var::equip_current, 1);
    h.SetVar(s, var::equip_primary_type, 1);
    h.SetVar(s, var::equip_primary_ammo, 0);
    SetWeaponStat(h, s, "capacity", 6);
    SetResource(h, 0, 20);
    // No request is sent here: the soldier's own step must notice the empty magazine and begin the
    // reload.
    h.Step();
    ASSERT_EQ(s->sprite_index, Real(h.Var(s, var::avatar_reload)));
    // Read after the step, when the current sprite is the reload one, so the limit below follows
    // that animation's length.
    const int frames = s->GetImageNumber();
    ASSERT_TRUE(h.RunUntil([&] { return Real(h.Var(s, var::equip_primary_ammo)) == 6; }, frames + 2));
    EXPECT_EQ(Resource(h, 0), 14);
    EXPECT_EQ(s->sprite_index, Real(h.Var(s, var::avatar_stand)));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The nearest zombie or hostile soldier in sight and in range; on equal distances the first in the
// instance list; nothing (and no bubble) when none qualifies.
TEST(SurvivorReloadTest, TheNearestVisibleEnemyIsChosen) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    struct Placed {
      int object;
      double x, y, friendly;
    };
    // The wall row relies on distance: (682, 360) is about 271 pixels away, nearer than the other
    // zombie at 300, yet index 1 must win because the first is out of sight. At exactly 320 a
    // target is already out of range, unlike for the ordered shot, which accepts it.
    const struct Case {
      const char* what;
      std::vector<Placed> placed;
      int chosen;  // index into placed, -1 none
    } cases[] = {
        {"100 before 150", {{res::obj_zombie, kX + 150, kY, 0}, {res::obj_zombie, kX + 100, kY, 0}}, 1},
        {"a tie keeps the earlier", {{res::obj_zombie, kX + 100, kY, 0}, {res::obj_zombie, kX, kY + 100, 0}}, 0},
        {"out of range only", {{res::obj_zombie, kX + 330, kY, 0}}, -1},
        {"exactly at the range", {{res::obj_zombie, kX + 320, kY, 0}}, -1},
        {"behind a wall", {{res::obj_zombie, 682, 360, 0}, {res::obj_zombie, kX + 300, kY, 0}}, 1},
        {"a friend is no enemy", {{res::obj_soldier_encounter, kX + 50, kY, 1}, {res::obj_soldier_encounter, kX + 80, kY, 0}}, 1},
        {"a survivor is no enemy", {{res::obj_medic, kX + 44, kY, 0}}, -1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CInstance* s = h.Create(res::obj_soldier, kX, kY);
      SetWeaponStat(h, s, "range", 320);
      std::vector<CInstance*> made;
      for (const Placed& p : c.placed) {
        made.push_back(h.Create(p.object, p.x, p.y));
        // Set again after creation, so the distances in the table hold exactly.
        h.OnGameThread([&] { made.back()->SetPosition(float(p.x), float(p.y)); });
        if (p.object == res::obj_soldier_encounter) h.SetVar(made.back(), var::is_friendly, p.friendly);
      }
      // The survivor's own id is neither an enemy nor noone, so a search that leaves the variable
      // untouched fails every row.
      h.SetVar(s, var::zombie_target, double(s->id));
      Builtin(h, "event_user", {1}, s);
      EXPECT_EQ(Real(h.Var(s, var::zombie_target)), c.chosen < 0 ? kNoone : double(made[c.chosen]->id));
      EXPECT_TRUE(h.Instances(res::obj_bubble).empty());
      for (int object : {res::abs_survivor, res::obj_zombie, res::obj_soldier_encounter}) Clear(h, object);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The silhouette's two surfaces, 128 pixels square, made anew together.
TEST(SurvivorReloadTest, TheDrawingSurfacesAreMadeTogether) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    CInstance* s = h.Create(res::obj_medic, kX, kY);
    Builtin(h, "event_user", {2}, s);
    // The handles are copied now, because the second run of the event replaces both variables.
    const GameValue first = h.Var(s, var::shader_surface), white = h.Var(s, var::shader_surface_white);
    for (const GameValue& surface : {first, white}) {
      EXPECT_TRUE(Real(Builtin(h, "surface_exists", {surface})));
      EXPECT_EQ(Real(Builtin(h, "surface_get_width", {surface})), 128);
      EXPECT_EQ(Real(Builtin(h, "surface_get_height", {surface})), 128);
    }
    // One lost: both are made again, the one left over freed first.
    Builtin(h, "surface_free", {first});
    Builtin(h, "event_user", {2}, s);
    for (int slot : {var::shader_surface, var::shader_surface_white})
      EXPECT_TRUE(Real(Builtin(h, "surface_exists", {h.Var(s, slot)})));
    // Surface numbers can be reused. If a new surface received the old number, its existence would
    // say nothing about the old one, so the check is skipped then.
    if (Real(h.Var(s, var::shader_surface)) != Real(white) && Real(h.Var(s, var::shader_surface_white)) != Real(white)) {
      EXPECT_FALSE(Real(Builtin(h, "surface_exists", {white}))) << "the old one freed";
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace survivor_reload_test
