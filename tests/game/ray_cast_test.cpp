// Rays on the test map: where the march samples and what it collects, what stops sight and
// bullets and in which order, whom bullets pass, the sight tests with their bubbles, and the hit
// markers, gone a step later.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/grid_test_support.h"

namespace ray_cast_test {

namespace {

using namespace grid_test;

constexpr double kNoone = -4;

// A blocker standing in for the real ones: it notes every segment it is asked about and answers
// from a table by call (noone past its end).
struct Segment {
  double x, y, direction, length;
};
std::vector<Segment> g_segments;
std::vector<double> g_answers;

Value& RecordSegment(CInstance*, CInstance*, Value& result, int argc, Value** args) {
  EXPECT_EQ(argc, 4);
  g_segments.push_back({Value_ToReal(args[0]), Value_ToReal(args[1]), Value_ToReal(args[2]), Value_ToReal(args[3])});
  const size_t call = g_segments.size() - 1;
  result = Value::MakeReal(call < g_answers.size() ? g_answers[call] : kNoone);
  return result;
}

TEST(RayCastTest, TheMarchSamplesUpToTheLengthAndCollectsUpToTheCount) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    HandlerStandIn standIn("rwl_Script_collision_view_blocker", &RecordSegment);
    ASSERT_TRUE(standIn.Found());
    const double blocker = res::collision_view_blocker;

    // Where the segments start: every step, the last one ending exactly at the length; a ray
    // shorter than a step is one segment that starts behind the origin; none without a length.
    struct March {
      double x, y, direction, step, length;
      std::vector<Segment> segments;
    };
    const March marches[] = {
        {100, 50, 0, 10, 25, {{100, 50, 0, 10}, {110, 50, 0, 10}, {115, 50, 0, 10}}},
        {100, 50, 0, 10, 30, {{100, 50, 0, 10}, {110, 50, 0, 10}, {120, 50, 0, 10}}},
        {100, 50, 90, 5, 12, {{100, 50, 90, 5}, {100, 45, 90, 5}, {100, 43, 90, 5}}},
        {100, 50, 180, 10, 9, {{101, 50, 180, 10}}},
        {100, 50, 0, 10, 0, {}},
        {100, 50, 0, 10, -20, {}},
    };
    g_answers.clear();
    for (const March& m : marches) {
      for (bool multiply : {false, true}) {
        g_segments.clear();
        const GameValue got = multiply ? h.Call(res::collision_raycast_multiply, {m.x, m.y, m.direction, m.step, m.length, blocker, 10})
                                       : h.Call(res::collision_raycast, {m.x, m.y, m.direction, m.step, m.length, blocker});
        ASSERT_EQ(g_segments.size(), m.segments.size()) << m.length;
        for (size_t i = 0; i < m.segments.size(); ++i) {
          EXPECT_NEAR(g_segments[i].x, m.segments[i].x, 1e-9) << m.length << " #" << i;
          EXPECT_NEAR(g_segments[i].y, m.segments[i].y, 1e-9) << m.length << " #" << i;
          EXPECT_EQ(g_segments[i].direction, m.segments[i].direction);
          EXPECT_EQ(g_segments[i].length, m.segments[i].length);
        }
        if (multiply) {
          EXPECT_EQ(Reals(got), std::vector<double>{kNoone}) << "nothing hit";
        } else {
          EXPECT_EQ(Real(got), kNoone);
        }
      }
    }

    // What each march gives when the third and fifth of eight segments meet something.
    g_answers = {kNoone, kNoone, 301, kNoone, 302};
    struct Count {
      double count;
      std::vector<double> hits;
      size_t segments;  // how far the march went
    };
    const Count counts[] = {{1, {301}, 3}, {2, {301, 302}, 5}, {3, {301, 302}, 8}, {0, {301, 302}, 8}, {-1, {301, 302}, 8}};
    for (const Count& c : counts) {
      g_segments.clear();
      EXPECT_EQ(Reals(h.Call(res::collision_raycast_multiply, {0, 0, 0, 5, 40, blocker, c.count})), c.hits) << c.count;
      EXPECT_EQ(g_segments.size(), c.segments) << c.count;
    }
    g_segments.clear();
    EXPECT_EQ(Real(h.Call(res::collision_raycast, {0, 0, 0, 5, 40, blocker})), 301);
    EXPECT_EQ(g_segments.size(), 3u) << "the first hit ends the march";

    // A step that would never end the march is refused with a console line.
    for (double step : {0.0, -5.0, 1e-9}) {
      g_segments.clear();
      const size_t mark = h.Console().size();
      EXPECT_EQ(Real(h.Call(res::collision_raycast, {0, 0, 0, step, 40, blocker})), kNoone);
      EXPECT_EQ(Reals(h.Call(res::collision_raycast_multiply, {0, 0, 0, step, 40, blocker, 10})), std::vector<double>{kNoone});
      EXPECT_TRUE(g_segments.empty()) << step;
      const std::string lines = ConsoleSince(h, mark);
      EXPECT_NE(lines.find("[collision_raycast] Refused: a ray of 40 pixels in steps of "), std::string::npos) << lines;
      EXPECT_NE(lines.find("[collision_raycast_multiply] Refused: "), std::string::npos) << lines;
    }
  });
}

// The march's sample points are x + lengthdir_x(sample, direction) and y + lengthdir_y(...) as the
// built-ins give them, bit for bit, over many directions and lengths, whichever blocker it asks.
TEST(RayCastTest, SamplePointsAreTheBuiltinsLengthdirsExactly) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    for (const char* name : {"rwl_Script_collision_view_blocker", "rwl_Script_collision_bullet_blocker"}) {
      SCOPED_TRACE(name);
      HandlerStandIn standIn(name, &RecordSegment);
      ASSERT_TRUE(standIn.Found());
      const double blocker = std::string(name).find("view") != std::string::npos ? res::collision_view_blocker
                                                                                  : res::collision_bullet_blocker;
      g_answers.clear();
      int cases = 0;
      for (double direction : {0.0, 1.0, 33.3, 45.0, 89.99, 90.0, 135.5, 180.0, 269.7, 359.9, -30.25, 721.0, 1e6, 0.1234567}) {
        for (double length : {9.0, 10.0, 37.5, 123.456, 400.0}) {
          const double x = 100.25, y = 77.125, step = 10;
          g_segments.clear();
          EXPECT_EQ(Real(h.Call(res::collision_raycast, {x, y, direction, step, length, blocker})), kNoone);
          size_t k = 0;
          for (double d = 0; d < length; d += step, ++k) {
            ASSERT_LT(k, g_segments.size());
            const double at = std::min(d, length - step);
            EXPECT_EQ(g_segments[k].x, x + Real(Builtin(h, "lengthdir_x", {at, direction}))) << direction << " " << length << " #" << k;
            EXPECT_EQ(g_segments[k].y, y + Real(Builtin(h, "lengthdir_y", {at, direction}))) << direction << " " << length << " #" << k;
            EXPECT_EQ(g_segments[k].direction, direction);
          }
          EXPECT_EQ(g_segments.size(), k);
          ++cases;
        }
      }
      EXPECT_EQ(cases, 70);
    }
  });
}

// What a case places on the segment from (900, 200) to (1000, 200), and what it expects back.
enum Thing { kWall, kClosedDoor, kOpenDoor, kWindow, kZombie, kSoldier, kOwner, kNpc, kHostile, kFriendly, kBarrel };
enum Answer { kMarker, kNothing, kFirstPlaced, kLastPlaced };

TEST(RayCastTest, WhatStopsSightAndBulletsAndInWhichOrder) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    CInstance* bullet = h.Create(res::obj_bullet, 880, 300);
    // Its own hitting done, its tracer lasting the whole test: the blockers read its owner and side.
    h.SetVar(bullet, var::initialized, 1);
    h.SetVar(bullet, var::life, 1e6);
    h.SetVar(bullet, var::life_remaining, 1e6);
    h.SetVar(bullet, var::hit_x, 880);
    h.SetVar(bullet, var::hit_y, 300);
    EXPECT_EQ(Real(h.Var(bullet, var::owner)), kNoone);
    EXPECT_EQ(Real(h.Var(bullet, var::bullet_parent)), 0);
    const int view = res::collision_view_blocker, zombies = res::collision_bullet_blocker, any = res::collision_bullet_blocker_any;
    const int anyButSurvivors = res::collision_bullet_blocker_any_except_survivor;
    struct Case {
      const char* what;
      int blocker;
      std::vector<Thing> things;  // placed along the segment, in this order, 20 pixels apart
      Answer answer;
      double bulletParent = 0;
    };
    const Case cases[] = {
        {"a wall stops sight", view, {kWall}, kMarker},
        {"a closed door stops sight", view, {kClosedDoor}, kMarker},
        {"an open door does not", view, {kOpenDoor}, kNothing},
        {"nor does a window", view, {kWindow}, kNothing},
        {"nor do characters", view, {kZombie, kSoldier}, kNothing},
        {"a window before a closed door", view, {kWindow, kClosedDoor}, kMarker},
        {"an open door before a closed door", view, {kOpenDoor, kClosedDoor}, kMarker},
        {"a zombie is hit", zombies, {kZombie}, kFirstPlaced},
        {"a wall before the zombie", zombies, {kZombie, kWall}, kMarker},
        {"a closed door before the zombie", zombies, {kZombie, kClosedDoor}, kMarker},
        {"through a window to the zombie", zombies, {kWindow, kZombie}, kLastPlaced},
        {"through an open door to the zombie", zombies, {kOpenDoor, kZombie}, kLastPlaced},
        {"only zombies for that bullet", zombies, {kSoldier, kBarrel}, kNothing},
        {"any character", any, {kSoldier}, kFirstPlaced},
        {"a character before an explosive", any, {kBarrel, kSoldier}, kLastPlaced},
        {"a wall before anything", any, {kSoldier, kBarrel, kWall}, kMarker},
        {"the window and the closed door for bullets", any, {kWindow, kClosedDoor, kSoldier}, kMarker},
        {"past the shooter to the explosive", any, {kOwner, kBarrel}, kLastPlaced},
        {"past a civilian", any, {kNpc}, kNothing},
        {"the explosive", any, {kBarrel}, kFirstPlaced},
        {"survivors passed", anyButSurvivors, {kSoldier}, kNothing},
        {"survivors passed to the explosive", anyButSurvivors, {kSoldier, kBarrel}, kLastPlaced},
        {"zombies hit", anyButSurvivors, {kZombie}, kFirstPlaced},
        {"a survivors' bullet hits hostile soldiers", any, {kHostile}, kFirstPlaced},
        {"a hostile soldier's bullet passes hostile soldiers", any, {kHostile}, kNothing, 1},
        {"... to the explosive behind", any, {kHostile, kBarrel}, kLastPlaced, 1},
        {"... and hits friendly ones", any, {kFriendly}, kFirstPlaced, 1},
        {"... and survivors", any, {kSoldier}, kFirstPlaced, 1},
        {"... but not through the other form", anyButSurvivors, {kSoldier}, kNothing, 1},
    };
    for (const Case& c : cases) {
      std::vector<CInstance*> placed;
      double x = 930;
      for (Thing t : c.things) {
        static const int objects[] = {res::obj_wall,   res::obj_door,   res::obj_door,    res::obj_window,
                                      res::obj_zombie, res::obj_soldier, res::obj_soldier, res::abs_npc,
                                      res::obj_soldier_encounter, res::obj_soldier_encounter, res::abs_explodable};
        // Walls are placed by their corner, the rest by their centre on the ray.
        CInstance* made = h.Create(objects[t], x, t == kWall ? 180 : 200);
        ASSERT_TRUE(made) << c.what;
        if (t == kClosedDoor || t == kOpenDoor) h.SetVar(made, var::ignore, t == kOpenDoor ? 1 : 0);
        if (t == kHostile || t == kFriendly) h.SetVar(made, var::is_friendly, t == kFriendly ? 1 : 0);
        if (t == kOwner) h.SetVar(bullet, var::owner, double(made->id));
        placed.push_back(made);
        x += 20;
      }
      h.SetVar(bullet, var::bullet_parent, c.bulletParent);
      const double got = Real(h.Call(c.blocker, {900, 200, 0, 100}, bullet));
      const auto markers = h.Instances(res::obj_hit_point);
      switch (c.answer) {
        case kMarker:
          ASSERT_EQ(markers.size(), 1u) << c.what;
          EXPECT_EQ(got, markers[0]->id) << c.what;
          EXPECT_EQ(markers[0]->x, 900) << c.what << ": at the segment's start";
          EXPECT_EQ(markers[0]->y, 200) << c.what;
          break;
        case kNothing:
          EXPECT_EQ(got, kNoone) << c.what;
          EXPECT_TRUE(markers.empty()) << c.what;
          break;
        case kFirstPlaced:
        case kLastPlaced:
          EXPECT_EQ(got, (c.answer == kFirstPlaced ? placed.front() : placed.back())->id) << c.what;
          EXPECT_TRUE(markers.empty()) << c.what;
          break;
      }
      for (CInstance* made : placed) Builtin(h, "instance_destroy", {}, made);
      h.SetVar(bullet, var::owner, kNoone);
      h.Step();
      EXPECT_TRUE(h.Instances(res::obj_hit_point).empty()) << c.what << ": the marker is gone a step later";
    }

    // The leak the window cases guard against: the door test alone reports the window.
    CInstance* window = h.Create(res::obj_window, 930, 200);
    CInstance* door = h.Create(res::obj_door, 950, 200);
    EXPECT_EQ(Real(Builtin(h, "collision_line", {900, 200, 1000, 200, res::obj_door, 0, 0})), window->id);
    const double blocked = Real(h.Call(view, {900, 200, 0, 100}, bullet));
    ASSERT_EQ(h.Instances(res::obj_hit_point).size(), 1u);
    EXPECT_EQ(blocked, h.Instances(res::obj_hit_point)[0]->id);
    // Nothing on the segment itself: a door beside it does not count.
    EXPECT_EQ(Real(h.Call(view, {900, 260, 0, 100}, bullet)), kNoone);
    Builtin(h, "instance_destroy", {}, door);
    Builtin(h, "instance_destroy", {}, window);
  });
}

TEST(RayCastTest, ABulletsHitsAlongItsFlight) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    CInstance* bullet = h.Create(res::obj_bullet, 880, 300);
    // A zombie 32 pixels wide across 5-pixel segments, a wall 44 pixels thick behind it.
    CInstance* zombie = h.Create(res::obj_zombie, 1000, 200);
    h.Create(res::obj_wall, 1100, 180);
    auto flight = [&](double count) {
      return Reals(h.Call(res::collision_raycast_multiply, {900, 200, 0, 5, 250, res::collision_bullet_blocker, count}, bullet));
    };
    // Every segment that meets the zombie reports it; then every one that meets the wall gives
    // its own marker.
    const std::vector<double> all = flight(0);
    size_t onZombie = 0;
    while (onZombie < all.size() && all[onZombie] == zombie->id) ++onZombie;
    EXPECT_GE(onZombie, 6u);
    EXPECT_LE(onZombie, 8u);
    const auto markers = h.Instances(res::obj_hit_point);
    EXPECT_GE(markers.size(), 8u);
    ASSERT_EQ(all.size(), onZombie + markers.size());
    for (size_t i = 0; i < markers.size(); ++i) EXPECT_EQ(all[onZombie + i], markers[i]->id);
    EXPECT_EQ(markers.front()->x, 1095) << "the first segment that meets the wall";
    h.Step();
    EXPECT_TRUE(h.Instances(res::obj_hit_point).empty());

    // A bullet's ten hits, or one.
    EXPECT_EQ(flight(10).size(), 10u);
    EXPECT_EQ(flight(1), std::vector<double>{double(zombie->id)});
    EXPECT_EQ(flight(3), (std::vector<double>{double(zombie->id), double(zombie->id), double(zombie->id)}));
  });
}

// A sight ray stops at the first segment that meets a wall or a closed door, as asking
// collision_line for every segment finds: rays from all round a wall and a closed door, aimed at
// them, beside them, grazing their corners, ending just short of them or inside them, and short
// rays whose one segment starts behind the origin.
TEST(RayCastTest, SightRaysStopWhereTheirSegmentsFirstMeetAWallOrAClosedDoor) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    const double step = 10;
    // Whether a segment meets a wall or a closed door, asked of each.
    auto stops = [&](double x1, double y1, double x2, double y2) {
      if (Real(Builtin(h, "collision_line", {x1, y1, x2, y2, res::obj_wall, 0, 1})) != kNoone) return true;
      for (CInstance* door : h.Instances(res::obj_door))
        if (door->object_index != res::obj_window && Real(h.Var(door, var::ignore)) == 0 &&
            Real(Builtin(h, "collision_line", {x1, y1, x2, y2, double(door->id), 0, 1})) != kNoone)
          return true;
      return false;
    };
    // Where the march should leave its marker (the segment's start), or nothing.
    struct Stop {
      bool hit = false;
      double x = 0, y = 0;
    };
    auto expected = [&](double x, double y, double direction, double length) {
      for (double d = 0; d < length; d += step) {
        const double at = std::min(d, length - step);
        const double sx = x + Real(Builtin(h, "lengthdir_x", {at, direction}));
        const double sy = y + Real(Builtin(h, "lengthdir_y", {at, direction}));
        if (stops(sx, sy, sx + Real(Builtin(h, "lengthdir_x", {step, direction})), sy + Real(Builtin(h, "lengthdir_y", {step, direction}))))
          return Stop{true, sx, sy};
      }
      return Stop{};
    };
    for (int fixture : {res::obj_wall, res::obj_door}) {
      SCOPED_TRACE(fixture == res::obj_wall ? "a wall" : "a closed door");
      CInstance* block = h.Create(fixture, 1400, 600);
      ASSERT_TRUE(block);
      if (fixture == res::obj_door) h.SetVar(block, var::ignore, 0);
      // Its box, as a collision test would make it.
      if (block->bbox_dirty) block->ComputeBoundingBox();
      const double left = block->bbox_left, right = block->bbox_right + 1.0, top = block->bbox_top, bottom = block->bbox_bottom + 1.0;
      const double cx = (left + right) / 2, cy = (top + bottom) / 2;
      const double reach = std::hypot(right - left, bottom - top) / 2;
      int hits = 0, misses = 0;
      auto check = [&](double x, double y, double direction, double length) {
        const Stop want = expected(x, y, direction, length);
        const double got = Real(h.Call(res::collision_raycast, {x, y, direction, step, length, res::collision_view_blocker}));
        std::vector<CInstance*> markers;  // those of this ray: the earlier ones are destroyed
        for (CInstance* m : h.Instances(res::obj_hit_point))
          if (m->Live()) markers.push_back(m);
        if (want.hit) {
          ++hits;
          ASSERT_EQ(markers.size(), 1u) << x << " " << y << " " << direction << " " << length;
          EXPECT_EQ(got, markers[0]->id) << x << " " << y << " " << direction << " " << length;
          EXPECT_EQ(markers[0]->x, float(want.x)) << x << " " << y << " " << direction << " " << length;
          EXPECT_EQ(markers[0]->y, float(want.y)) << x << " " << y << " " << direction << " " << length;
        } else {
          ++misses;
          EXPECT_EQ(got, kNoone) << x << " " << y << " " << direction << " " << length;
          EXPECT_TRUE(markers.empty()) << x << " " << y << " " << direction << " " << length;
        }
        for (CInstance* m : markers) Builtin(h, "instance_destroy", {}, m);
      };
      for (double around = 0; around < 360; around += 45) {
        const double r = around * M_PI / 180, far = reach + 60;
        const double ox = cx + far * std::cos(r), oy = cy - far * std::sin(r);
        const double toward = std::fmod(around + 180, 360);
        // Aimed at the centre and at angles that pass the corners by a pixel or two either way.
        for (double off : {0.0, -19.0, -16.0, -12.0, 12.0, 16.0, 19.0})
          for (double length : {far - reach - 3, far - reach + 1, far + reach + 30})
            check(ox, oy, toward + off, length);
      }
      // Rays along each edge, just inside and just outside it.
      for (double d : {-2.5, -0.25, 0.0, 1.5, 3.0}) {
        check(left - 40, top + d, 0, 120);
        check(left - 40, bottom + d, 0, 120);
        check(left + d, top - 40, 270, 120);
        check(right + d, bottom + 40, 90, 120);
      }
      // A ray shorter than a step: its one segment starts behind the origin, here in the block.
      for (double back : {1.0, 5.0, 9.5, 12.0}) {
        check(right + back, cy, 0, 4);
        check(cx, top - back, 90, 6);
        check(left - back, cy, 180, 2);
        check(cx, bottom + back, 270, 8);
      }
      EXPECT_GT(hits, 25);
      EXPECT_GT(misses, 40);
      Builtin(h, "instance_destroy", {}, block);
      h.Step();
    }
  });
}

// The distance a sight test gives is point_distance's of the two places, bit for bit, and one at
// exactly that range is out of it, over many places of viewer and target.
TEST(RayCastTest, TheSightDistanceIsPointDistancesOverManyPlaces) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* viewer = h.Create(res::obj_soldier, 902, 198);
    CInstance* target = h.Create(res::obj_zombie, 1002, 198);
    HoldStill(h, target);
    int cases = 0;
    for (double vx : {900.0, 902.0, 903.37, 905.5}) {
      for (double dx : {7.0, 9.0, 33.333, 64.1, 99.99}) {
        for (double dy : {-6.75, -1.0, 0.0, 0.125, 5.5}) {
          viewer->x = float(vx), viewer->y = float(198 + dy / 3);
          target->x = float(vx + dx), target->y = float(198 + dy);
          const double want = Real(Builtin(h, "point_distance", {double(viewer->x), double(viewer->y), double(target->x), double(target->y)}));
          const GameValue who = double(viewer->id), whom = double(target->id);
          EXPECT_EQ(Real(h.Call(res::zombie_check_viewable_manual, {who, whom, 1000, 0})), want) << vx << " " << dx << " " << dy;
          EXPECT_EQ(Real(h.Call(res::zombie_check_viewable_manual, {who, whom, want, 0})), -1) << vx << " " << dx << " " << dy;
          ++cases;
        }
      }
    }
    EXPECT_EQ(cases, 100);
  });
}

TEST(RayCastTest, SightWithinRangeAndTheBubblesThatSayWhyNot) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    // The viewer stands on the centre of its cell, as every survivor does.
    CInstance* viewer = h.Create(res::obj_soldier, 902, 198);
    CInstance* target = h.Create(res::obj_zombie, 1002, 198);
    HoldStill(h, target);
    // The caller keeps what the scripts found: a character without a step of its own.
    // The caller only lends the scripts its variables: its own step, which keeps a target of its
    // own, is held still.
    HandlerStandIn still("rwl_Object_obj_soldier_encounter_Step_0", [](CInstance*, CInstance*) {});
    ASSERT_TRUE(still.Found());
    CInstance* caller = h.Create(res::obj_soldier_encounter, 900, 600);
    h.SetVar(caller, var::is_friendly, 1);
    h.SetVar(caller, var::zombie_target, kNoone);
    struct Look {
      const char* what;
      double range;
      std::vector<std::pair<int, double>> between;  // objects placed at x, on the line
      double text;  // the bubble's popup text when the target is not seen; 0 when seen
    };
    const Look looks[] = {
        {"in range, nothing between", 150, {}, 0},
        {"characters never block", 150, {{res::obj_soldier, 946}, {res::obj_zombie, 972}}, 0},
        {"a wall behind the target", 150, {{res::obj_wall, 1012}}, 0},
        {"exactly at the range", 100, {}, 47},
        {"beyond it", 50, {}, 47},
        {"a wall between", 150, {{res::obj_wall, 942}}, 68},
        {"a closed door between", 150, {{res::obj_door, 952}}, 68},
        {"a window in front of a closed door", 150, {{res::obj_window, 942}, {res::obj_door, 962}}, 68},
        {"a window between", 150, {{res::obj_window, 952}}, 0},
    };
    for (const Look& l : looks) {
      std::vector<CInstance*> placed;
      for (const auto& [object, x] : l.between) placed.push_back(h.Create(object, x, object == res::obj_wall ? 178 : 198));
      for (bool bubble : {false, true}) {
        const double distance = Real(h.Call(res::zombie_check_viewable_manual, {double(viewer->id), double(target->id), l.range, bubble ? 1 : 0}, caller));
        h.Call(res::zombie_check_viewable_auto, {double(viewer->id), double(target->id), l.range, bubble ? 1 : 0}, caller);
        const double seen = Real(h.Var(caller, var::zombie_target));
        // The bubbles of sight (the survivors may say other things of their own).
        std::vector<CInstance*> bubbles;
        for (CInstance* b : h.Instances(res::obj_bubble))
          if (BubbleRow(h, b) == 47 || BubbleRow(h, b) == 68) bubbles.push_back(b);
        if (l.text == 0) {
          EXPECT_EQ(distance, 100) << l.what;
          EXPECT_EQ(seen, target->id) << l.what;
          EXPECT_TRUE(bubbles.empty()) << l.what;
        } else {
          EXPECT_EQ(distance, -1) << l.what;
          EXPECT_EQ(seen, kNoone) << l.what;
          // One bubble from each test when asked for, over the viewer, for two seconds.
          ASSERT_EQ(bubbles.size(), bubble ? 2u : 0u) << l.what;
          for (CInstance* b : bubbles) {
            EXPECT_EQ(BubbleRow(h, b), l.text) << l.what;
            EXPECT_EQ(Real(h.Var(b, var::parent)), viewer->id) << l.what;
            EXPECT_EQ(Real(h.Var(b, var::deltax)), 0);
            EXPECT_EQ(Real(h.Var(b, var::deltay)), -20);
            EXPECT_EQ(b->GetAlarm(0), 60);
            Builtin(h, "instance_destroy", {}, b);
          }
        }
        h.SetVar(caller, var::zombie_target, kNoone);
        h.Step();
      }
      for (CInstance* p : placed) Builtin(h, "instance_destroy", {}, p);
      h.Step();
    }

    // A viewer or target that is gone: not seen, nothing said, zombie_target kept.
    h.SetVar(caller, var::zombie_target, 77);
    const double gone = target->id;
    Builtin(h, "instance_destroy", {}, target);
    h.Step();
    for (const std::vector<GameValue>& args : {std::vector<GameValue>{double(viewer->id), gone, 500, 1},
                                               std::vector<GameValue>{gone, double(viewer->id), 500, 1}}) {
      EXPECT_EQ(Real(h.Call(res::zombie_check_viewable_manual, args, caller)), -1);
      h.Call(res::zombie_check_viewable_auto, args, caller);
      EXPECT_EQ(Real(h.Var(caller, var::zombie_target)), 77);
    }
    for (CInstance* b : h.Instances(res::obj_bubble)) EXPECT_NE(BubbleRow(h, b), 47);
    for (CInstance* b : h.Instances(res::obj_bubble)) EXPECT_NE(BubbleRow(h, b), 68);
  });
}

}  // namespace

}  // namespace ray_cast_test
