// The mission controller's room start: the squad by map kind (the survival squad the builder saved,
// the tutorial's and the campaign's fixed squads, the campaign's saved squad), the campaign's
// resources, days, objectives, selection and door groups, and the map's own file: emptied and
// stocked containers, doors and windows, the waves and the objectives. Store files are written by
// the test through the game's own store.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "game_handlers.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/save_files.h"
#include "tests/game/survivor_test_support.h"

namespace session_restore_test {

namespace {

using namespace survivor_test;
using effects_test::Exists;
using effects_test::Get;
using effects_test::Set;

using Entries = std::map<std::string, GameHarness::IniValue>;  // "[section]key" -> value

// Writes a store file afresh through the game's secure store.
void Store(GameHarness& h, const std::string& file, const Entries& entries) {
  h.Call(res::ini_open_with_erase, {Str(file)});
  for (const auto& [name, value] : entries) {
    const size_t close = name.find(']');
    const GameValue section = Str(name.substr(1, close - 1)), key = Str(name.substr(close + 1));
    if (const double* number = std::get_if<double>(&value))
      h.Call(res::ini_write_real_secure, {section, key, *number});
    else
      h.Call(res::ini_write_string_secure, {section, key, Str(std::get<std::string>(value))});
  }
  h.Call(res::ini_close_secure);
}

// Enters a room afresh (by way of the empty game-over room, so that entering the same map again
// starts it again).
bool Enter(GameHarness& h, int room) { return h.GotoRoom(res::rm_gameover) && h.GotoRoom(room); }

// Runs the mission controller's room start again, as the map's start runs it.
void RoomStart(GameHarness& h, CInstance* session) {
  h.OnGameThread([&] { Object_obj_session_survival_Other_4(session, session); });
}

CInstance* Session(GameHarness& h) {
  const std::vector<CInstance*> found = h.Instances(res::obj_session_survival);
  return found.empty() ? nullptr : found[0];
}

struct Member {
  int object;
  double x, y, tag;
  bool operator==(const Member&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Member& m) {
  return out << "{" << m.object << " at " << m.x << "," << m.y << " tag " << m.tag << "}";
}

// The survivors in the order they were made.
std::vector<CInstance*> Survivors(GameHarness& h) {
  std::vector<CInstance*> all = h.Instances(res::abs_survivor);
  std::sort(all.begin(), all.end(), [](CInstance* a, CInstance* b) { return a->id < b->id; });
  return all;
}

std::vector<Member> Squad(GameHarness& h) {
  std::vector<Member> out;
  for (CInstance* s : Survivors(h)) out.push_back({s->object_index, s->x, s->y, Real(h.Var(s, var::tag_number))});
  return out;
}

std::vector<double> Disabled(GameHarness& h) {
  std::vector<double> out;
  for (CInstance* s : Survivors(h)) out.push_back(Real(h.Var(s, var::disabled)));
  return out;
}

std::vector<double> Resources(GameHarness& h) {
  std::vector<double> out;
  for (int i = 0; i < 6; ++i) out.push_back(Resource(h, i));
  return out;
}

constexpr int S = res::obj_soldier, M = res::obj_medic, E = res::obj_engineer;

// The start points of the test map and of the repair map, in their rooms' order.
const double kTest[6][2] = {{374, 374}, {374, 418}, {374, 506}, {462, 374}, {462, 418}, {462, 506}};
const double kRepair[6][2] = {{638, 594}, {726, 506}, {638, 506}, {726, 594}, {814, 506}, {814, 594}};
const double kBase[6][2] = {{330, 286}, {330, 374}, {462, 330}, {594, 462}, {286, 418}, {330, 462}};

Member At(int object, const double (&points)[6][2], int point, double tag) {
  return {object, points[point][0], points[point][1], tag};
}

constexpr const char* kNoPoint = "[session_survival] No spawn point to place the squad at\n";

// Keeps the room's first n start points, takes the squad away and runs the room start again: the
// squad it makes.
std::vector<Member> RestartWithPoints(GameHarness& h, size_t n) {
  Clear(h, res::abs_survivor);
  const std::vector<CInstance*> points = h.Instances(res::obj_soldier_spawn);
  for (size_t i = n; i < points.size(); ++i) Builtin(h, "instance_destroy", {}, points[i]);
  h.Step();
  RoomStart(h, Session(h));
  return Squad(h);
}

// The survival maps make the squad the builder saved, by class code (300 and up an engineer, 200 and
// up a medic, anything else or a missing code a soldier), each numbered within its class, on the
// start points in order; without a saved squad the default two soldiers, engineer and medic. They
// all take orders at once, and no campaign state is read or written.
TEST(SessionRestoreTest, TheSurvivalMapsMakeTheSavedSquad) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct Case {
      const char* name;
      int room;
      Entries survival;  // none: no file
      std::vector<Member> squad;
      const char* line;  // a console line, or null
    } cases[] = {
        {"no file: the default squad", res::r_map_test, {},
         {At(S, kTest, 0, 0), At(S, kTest, 1, 1), At(E, kTest, 2, 0), At(M, kTest, 3, 0)}, nullptr},
        {"size 0: the default squad", res::r_map_repair, {{"[squad]size", 0.0}, {"[squad]unit0", 300.0}},
         {At(S, kRepair, 0, 0), At(S, kRepair, 1, 1), At(E, kRepair, 2, 0), At(M, kRepair, 3, 0)}, nullptr},
        {"soldier, engineer, medic", res::r_map_repair,
         {{"[squad]size", 3.0}, {"[squad]unit0", 100.0}, {"[squad]unit1", 300.0}, {"[squad]unit2", 200.0}},
         {At(S, kRepair, 0, 0), At(E, kRepair, 1, 0), At(M, kRepair, 2, 0)}, nullptr},
        {"codes between and missing", res::r_map_test,
         {{"[squad]size", 5.0}, {"[squad]unit0", 250.0}, {"[squad]unit1", 99.0}, {"[squad]unit3", 299.5}, {"[squad]unit4", 301.0}},
         {At(M, kTest, 0, 0), At(S, kTest, 1, 0), At(S, kTest, 2, 1), At(M, kTest, 3, 1), At(E, kTest, 4, 0)}, nullptr},
        {"more members than places", res::r_map_test, {{"[squad]size", 9.0}},
         {At(S, kTest, 0, 0), At(S, kTest, 1, 1), At(S, kTest, 2, 2), At(S, kTest, 3, 3), At(S, kTest, 4, 4), At(S, kTest, 5, 5)},
         "[session_survival] The squad file lists 9 members; the first 6 are made"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ClearRunFiles(h);
      if (!c.survival.empty()) Store(h, "survival.ini", c.survival);
      h.SetGlobal(var::day, 77);
      const ConsoleMark mark(h);
      ASSERT_TRUE(Enter(h, c.room));
      EXPECT_EQ(Squad(h), c.squad);
      EXPECT_EQ(Disabled(h), std::vector<double>(c.squad.size(), 0));
      EXPECT_EQ(h.Instances(res::obj_gameover).size(), 1u);
      EXPECT_EQ(Real(h.Global(var::day)), 77) << "no campaign days";
      EXPECT_FALSE(game_test::Exists(h, "game_state.ini"));
      EXPECT_TRUE(game_test::Exists(h, "survival.ini")) << "closing the store writes it back";
      if (c.line) {
        EXPECT_EQ(Count(mark.Since(), c.line), 1u) << mark.Since();
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// With fewer start points than members the points are taken again from the first; with none there
// is no one to place, and the console says so for each member.
TEST(SessionRestoreTest, FewerStartPointsThanMembers) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    Store(h, "survival.ini", {{"[squad]size", 5.0}});
    ASSERT_EQ(h.Instances(res::obj_soldier_spawn).size(), 6u);
    EXPECT_EQ(RestartWithPoints(h, 2), (std::vector<Member>{At(S, kTest, 0, 0), At(S, kTest, 1, 1), At(S, kTest, 0, 2),
                                                            At(S, kTest, 1, 3), At(S, kTest, 0, 4)}));
    const ConsoleMark mark(h);
    EXPECT_TRUE(RestartWithPoints(h, 0).empty());
    EXPECT_EQ(Count(mark.Since(), kNoPoint), 5u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The tutorial's fixed squad (a shotgun soldier, an engineer and a medic on points 0, 2 and 3, with 4
// shells) waits for the tutorial to enable it and reads no campaign state. A campaign map without a
// saved squad makes a shotgun soldier on point 0 and a pistol soldier on the room's second start
// point (the first when it is the only one), both enabled at once; without any start point no one.
TEST(SessionRestoreTest, TheFixedSquads) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // The street's own four start points; its squad is made again once a saved squad is there.
    ASSERT_TRUE(Enter(h, res::r_map_tutorial));
    Clear(h, res::abs_survivor);
    h.Step();
    Store(h, "survivors.ini", {{"[unit_0]name", "obj_medic"}});  // the tutorial never loads it
    h.SetGlobal(var::day, 77);
    const std::vector<double> before = Resources(h);
    RoomStart(h, Session(h));
    ASSERT_EQ(Squad(h), (std::vector<Member>{{S, 330, 462, 0}, {E, 330, 594, 0}, {M, 682, 638, 0}}));
    EXPECT_EQ(Disabled(h), (std::vector<double>{1, 1, 1}));
    std::vector<double> shells = before;
    shells[1] += 4;
    EXPECT_EQ(Resources(h), shells);
    EXPECT_EQ(Real(h.Global(var::day)), 77);
    EXPECT_FALSE(game_test::Exists(h, "game_state.ini"));
    const std::vector<CInstance*> squad = Survivors(h);
    CInstance* soldier = squad[0];
    EXPECT_EQ(Real(h.Var(soldier, var::equip_primary_type)), 3);
    EXPECT_EQ(Real(h.Var(soldier, var::equip_primary)), 0);
    EXPECT_EQ(Real(h.Var(soldier, var::equip_current)), 1);
    EXPECT_EQ(Real(Element(h.Var(soldier, var::weapon_locked), 3, 0)), 0);
    CInstance* engineer = squad[1];
    EXPECT_EQ(Real(h.Var(engineer, var::equip_secondary)), 0);
    EXPECT_EQ(Real(h.Var(engineer, var::equip_current)), 2);
    CInstance* medic = squad[2];
    EXPECT_EQ(Real(Element(h.Var(medic, var::antidot_locked), 6)), 0);
    EXPECT_EQ(Real(h.Var(medic, var::equip_secondary)), 6);
    EXPECT_EQ(Real(h.Var(medic, var::equip_current)), 2);
    h.Step();
    EXPECT_EQ(Disabled(h), (std::vector<double>{1, 1, 1})) << "the tutorial enables them later";

    // The base, first visit: the fallback pair, enabled.
    ClearRunFiles(h);
    ASSERT_TRUE(Enter(h, res::r_map_base));
    ASSERT_EQ(Squad(h), (std::vector<Member>{At(S, kBase, 0, 0), At(S, kBase, 1, 1)}));
    EXPECT_EQ(Disabled(h), (std::vector<double>{0, 0}));
    const std::vector<CInstance*> pair = Survivors(h);
    EXPECT_EQ(Real(h.Var(pair[0], var::equip_primary_type)), 3);
    EXPECT_EQ(Real(h.Var(pair[1], var::equip_primary_type)), 1);
    EXPECT_EQ(Real(h.Var(pair[1], var::equip_primary)), 0);
    EXPECT_EQ(Real(h.Var(pair[1], var::equip_current)), 1);
    EXPECT_EQ(Real(Element(h.Var(pair[1], var::weapon_locked), 1, 0)), 0);

    // One start point: both on it; none: no one, a line for each.
    EXPECT_EQ(RestartWithPoints(h, 1), (std::vector<Member>{At(S, kBase, 0, 0), At(S, kBase, 0, 1)}));
    const ConsoleMark mark(h);
    EXPECT_TRUE(RestartWithPoints(h, 0).empty());
    EXPECT_EQ(Count(mark.Since(), kNoPoint), 2u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A campaign map with a saved squad makes it (enabled); the campaign's state comes from
// "game_state.ini": resources, days left by difficulty (the base takes one), objectives, the selected
// survivor by its place and the unlocked door groups.
TEST(SessionRestoreTest, TheCampaignSquadAndState) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // The squad saved as the game saves it.
    ASSERT_TRUE(EnterTestMap(h));
    h.Create(res::obj_medic, 100, 100);
    h.Create(res::obj_engineer, 200, 100);
    h.Call(res::ini_open_with_erase, {Str("survivors.ini")});
    h.Call(res::state_survivors_save);
    h.Call(res::ini_close_secure);
    Store(h, "game_state.ini",
          {{"[resources]bullet", 11.0}, {"[resources]shell", 12.0}, {"[resources]rocket", 13.0}, {"[resources]health", 14.0},
           {"[resources]wood", 15.0}, {"[resources]components", 16.0}, {"[game]day", 12.0},
           {"[endings]vaccine", 10.0}, {"[endings]escape_city", 20.0}, {"[endings]find_cure", 30.0}, {"[endings]medic", 40.0},
           {"[endings]find_cause", 50.0}, {"[endings]engineer", 60.0},
           {"[map]selected_survivor", 1.0}, {"[map]doors_police_unlocked", 1.0}, {"[map]doors_hospital_unlocked", 2.0}});
    ASSERT_TRUE(Enter(h, res::r_map_base));
    const std::vector<Member> saved = Squad(h);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].object, M);
    EXPECT_EQ(saved[1].object, E);
    EXPECT_EQ(std::vector<double>({saved[0].x, saved[0].y, saved[1].x, saved[1].y}),
              std::vector<double>({kBase[0][0], kBase[0][1], kBase[1][0], kBase[1][1]}));
    EXPECT_EQ(Disabled(h), (std::vector<double>{0, 0}));
    EXPECT_EQ(Resources(h), (std::vector<double>{11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(Real(h.Global(var::day)), 11) << "the base takes a day";
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Real(h.Call(res::task, {double(k)})), 10.0 * (k + 1)) << k;
    EXPECT_EQ(Real(h.Var(Interface(h), var::soldier_selected)), Real(Builtin(h, "instance_find", {res::abs_survivor, 1})));
    EXPECT_EQ(Real(h.Global(var::targets_police_doors_unlocked)), 1);
    EXPECT_EQ(Real(h.Global(var::targets_hospital_doors_unlocked)), 2);

    // A selection beyond the survivors, or none, selects no one; a map other than the base keeps the
    // days; without "game_state.ini" the defaults (6 bullets, 4 shells, days by difficulty).
    const struct Case {
      int room;
      double difficulty;
      Entries state;  // none: no file
      double day, selected;
      std::vector<double> resources;
    } cases[] = {
        {res::r_map_base, 1, {}, 39, -4, {6, 4, 0, 0, 0, 0}},
        {res::r_map_base, 2, {}, 29, -4, {6, 4, 0, 0, 0, 0}},
        {res::r_map_base, 3, {{"[map]selected_survivor", 2.0}}, 19, -4, {6, 4, 0, 0, 0, 0}},
        {res::r_nmap_shelter, 2, {{"[game]day", 12.0}, {"[map]selected_survivor", 0.0}}, 12, 0, {6, 4, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.room) + " difficulty " + std::to_string(c.difficulty));
      ClearRunFiles(h);
      if (!c.state.empty()) Store(h, "game_state.ini", c.state);
      h.SetGlobal(var::difficulty, c.difficulty);
      ASSERT_TRUE(Enter(h, c.room));
      CInstance* session = Session(h);
      if (!session) {
        // A map whose controller is not placed yet: one with two start points.
        h.Create(res::obj_soldier_spawn, 506, 506);
        h.Create(res::obj_soldier_spawn, 550, 506);
        session = h.Create(res::obj_session_survival, 0, 0);
        h.SetVar(Interface(h), var::soldier_selected, -4);
        RoomStart(h, session);
      }
      EXPECT_EQ(Real(h.Global(var::day)), c.day);
      EXPECT_EQ(Resources(h), c.resources);
      const double selected = Real(h.Var(Interface(h), var::soldier_selected));
      EXPECT_EQ(selected, c.selected < 0 ? c.selected : Real(Builtin(h, "instance_find", {res::abs_survivor, c.selected})));
      EXPECT_EQ(Disabled(h), (std::vector<double>{0, 0}));
      EXPECT_TRUE(game_test::Exists(h, "game_state.ini")) << "closing the store writes it back";
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

struct Containers {
  CInstance *crate, *ammo, *wreck, *medical, *wood, *last;
};

// A campaign map's containers in their room order: a crate and a wreck emptied on an earlier visit
// among four still stocked.
Containers PlaceContainers(GameHarness& h) {
  const auto place = [&](int object, double stock) {
    CInstance* c = h.Create(object, 1000, 400);
    h.Call(res::mining_set_start_value, {stock, 1}, c);
    return c;
  };
  Containers c;
  c.crate = place(res::obj_wood_crate, 5);
  c.ammo = place(res::obj_ammo_crate, 9);
  c.wreck = place(res::obj_car_ambulance_back, 5);
  c.medical = place(res::obj_medical_crate, 9);
  c.wood = place(res::obj_wood_crate, 9);
  c.last = place(res::obj_ammo_crate, 9);
  return c;
}

double Remaining(GameHarness& h, CInstance* c) { return Real(h.Var(c, var::interactions_remaining)); }

// The map's own file, written when the map was left: the containers emptied then are emptied again
// first, so that the stocks of the others line up (one saved empty goes; one of another kind keeps
// its stock with a console line; one destroyed on the way shifts nothing); an older file without the
// emptied list restores as before. Doors and windows share one sequence, a missing key keeping the
// instance's value; the spawn controller takes its wave; only the objective objects take a stored
// progress.
TEST(SessionRestoreTest, TheMapsOwnFile) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(Enter(h, res::r_map_base));
    CInstance* session = Session(h);
    ASSERT_NE(session, nullptr);
    // The base's own crate and window taken away: the file's records go to the test's.
    Clear(h, res::abs_scavangable);
    Clear(h, res::obj_door);
    h.Step();
    Containers c = PlaceContainers(h);
    CInstance* door = h.Create(res::obj_door, 600, 100);
    CInstance* window = h.Create(res::obj_window, 700, 100);
    CInstance* door2 = h.Create(res::obj_door, 800, 100);
    CInstance* door3 = h.Create(res::obj_door, 900, 100);
    CInstance* window2 = h.Create(res::obj_window, 1000, 100);
    h.SetVar(door2, var::hp, 12);
    h.SetVar(door3, var::type, 5);
    h.SetVar(window2, var::hp, 33);
    h.SetVar(window2, var::hit_points, 8);
    CInstance* doctor = h.Create(res::obj_int_doctor, 100, 600);
    CInstance* doctor2 = h.Create(res::obj_int_doctor, 200, 600);
    CInstance* spawner = h.Create(res::obj_spawn_controller, 0, 0);
    const Entries saved = {
        {"[scavangable_emptied]id_0", double(c.crate->id)}, {"[scavangable_emptied]id_1", double(c.wreck->id)},
        {"[scavangable]obj_0_name", "obj_ammo_crate"}, {"[scavangable]obj_0_value", 3.0},
        {"[scavangable]obj_1_name", "obj_medical_crate"}, {"[scavangable]obj_1_value", 0.0},
        {"[scavangable]obj_2_name", "obj_ammo_crate"}, {"[scavangable]obj_2_value", 4.0},
        {"[scavangable]obj_3_name", "obj_ammo_crate"}, {"[scavangable]obj_3_value", 2.0},
        {"[scavangable]obj_4_name", "obj_ammo_crate"}, {"[scavangable]obj_4_value", 1.0},
        {"[door_0]name", "obj_door"}, {"[door_0]type", 1.0}, {"[door_0]ignore", 1.0}, {"[door_0]sprite", 7.0},
        {"[door_1]name", "obj_window"}, {"[door_1]barricaded", 1.0}, {"[door_1]hp", 40.0}, {"[door_1]not_breaked", 1.0},
        {"[door_1]hit_points", 7.0},
        {"[door_2]name", "obj_window"}, {"[door_2]hp", 99.0},
        {"[door_3]name", "obj_door"}, {"[door_3]ignore", 1.0},
        {"[door_4]name", "obj_window"}, {"[door_4]barricaded", 1.0},
        {"[door_5]name", "obj_door"}, {"[door_5]type", 1.0},
        {"[spawn]wave", 4.0}, {"[spawn]disabled", 1.0}, {"[spawn]alarm_0", 90.0}, {"[spawn]zombies_number", 0.0},
        {"[interactive_0]name", "obj_int_doctor"}, {"[interactive_0]progress", 50.0}, {"[interactive_0]image", 2.0},
        {"[interactive_1]name", "obj_session_survival"}, {"[interactive_1]progress", 9.0},
        {"[interactive_2]name", "no_such_object"}, {"[interactive_2]progress", 9.0},
        {"[interactive_3]name", "obj_int_doctor"}, {"[interactive_3]image", 1.0},
    };
    Store(h, "r_map_base.ini", saved);
    const double crate = c.crate->id, wreck = c.wreck->id, medical = c.medical->id;
    const ConsoleMark mark(h);
    RoomStart(h, session);
    const std::string console = mark.Since();
    // (the objectives' frames as the room start left them, before any animation)
    const std::vector<double> frames = {Get(h, doctor, "image_index"), Get(h, doctor2, "image_index")};
    h.Step();

    // Emptied again first: the crate goes, the wreck is left; their ids are kept for the next save.
    EXPECT_FALSE(Exists(h, crate));
    ASSERT_TRUE(Exists(h, wreck));
    ASSERT_EQ(h.Instances(res::obj_car_ambulance_back_simple).size(), 1u);
    EXPECT_EQ(Reals(h.Var(session, var::emptied_containers)), (std::vector<double>{crate, wreck}));
    // Then the stocks line up.
    EXPECT_EQ(Remaining(h, c.ammo), 3);
    EXPECT_FALSE(Exists(h, medical)) << "saved empty";
    EXPECT_EQ(Remaining(h, c.wood), 9) << "another kind keeps its stock";
    EXPECT_EQ(Count(console, "Loading error. Incorrect object\n"), 1u) << console;
    EXPECT_EQ(Remaining(h, c.last), 2) << "the container after the destroyed one takes its own entry";

    EXPECT_EQ(Real(h.Var(door, var::type)), 1);
    EXPECT_EQ(Real(h.Var(door, var::ignore)), 1);
    EXPECT_EQ(Real(h.Var(window, var::is_barricaded)), 1);
    EXPECT_EQ(Real(h.Var(window, var::hp)), 40);
    EXPECT_EQ(Real(h.Var(window, var::not_breaked)), 1);
    EXPECT_EQ(Real(h.Var(window, var::hit_points)), 7);
    EXPECT_EQ(Count(console, "hp: 40\n"), 1u);
    EXPECT_EQ(Real(h.Var(door2, var::hp)), 12) << "a window's record does not fit a door";
    EXPECT_EQ(Real(h.Var(door3, var::type)), 5) << "a missing key keeps the door's value";
    EXPECT_EQ(Real(h.Var(door3, var::ignore)), 1);
    EXPECT_EQ(Real(h.Var(window2, var::is_barricaded)), 1);
    EXPECT_EQ(Real(h.Var(window2, var::hp)), 33);
    EXPECT_EQ(Real(h.Var(window2, var::hit_points)), 8);
    EXPECT_EQ(Count(console, "hp: 33\n"), 1u);

    EXPECT_EQ(Real(h.Var(spawner, var::wave)), 4);
    EXPECT_EQ(Real(h.Var(spawner, var::disabled)), 1);

    for (CInstance* d : {doctor, doctor2}) EXPECT_EQ(Real(h.Var(d, var::quest_progress)), 0) << "the last record of the object wins";
    EXPECT_EQ(frames, (std::vector<double>{1, 1}));
    EXPECT_FALSE(h.Var(session, var::quest_progress)->Is(ValueKind::Real)) << "the controller is no objective";
    EXPECT_EQ(Count(console, "[session_survival] Not an objective: obj_session_survival\n"), 1u) << console;
    EXPECT_EQ(Count(console, "[session_survival] Not an objective: no_such_object\n"), 1u);

    // An older file, without the emptied list: nothing is emptied, the stocks go by place.
    Clear(h, res::abs_scavangable);
    Clear(h, res::abs_survivor);
    Clear(h, res::obj_int_doctor);
    h.Step();
    c = PlaceContainers(h);
    Entries old;
    for (const auto& [key, value] : saved)
      if (key.rfind("[scavangable]", 0) == 0 || key.rfind("[interactive_", 0) == 0) old[key] = value;
    Store(h, "r_map_base.ini", old);
    const ConsoleMark oldMark(h);
    const double ammo = c.ammo->id;
    RoomStart(h, session);
    h.Step();
    EXPECT_EQ(Remaining(h, c.crate), 5) << "a wood crate under an ammo crate's entry";
    EXPECT_FALSE(Exists(h, ammo)) << "the medical crate's entry, saved empty";
    EXPECT_EQ(Remaining(h, c.wreck), 5) << "an ambulance under an ammo crate's entry";
    EXPECT_EQ(Remaining(h, c.medical), 9);
    EXPECT_EQ(Count(oldMark.Since(), "Loading error. Incorrect object\n"), 4u);
    EXPECT_EQ(Count(oldMark.Since(), "Not an objective"), 0u) << "without an objective object the records are not read";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace session_restore_test
