// Paths: computed points straight and smooth, length and time, positions, edits and transforms,
// the table, and the PATH reader and writer.
#include <cmath>

#include "engine/core/runtime_error.h"
#include "tests/resources/resource_data_fixture.h"

namespace {

CPath Make(int32_t kind, bool closed, const std::vector<PathPoint>& points, int32_t precision = 4) {
  CPath p;
  p.SetKind(kind);
  p.SetClosed(closed);
  p.SetPrecision(precision);
  for (const PathPoint& q : points) p.AddPoint(q.x, q.y, q.speed);
  return p;
}

void ExpectPoint(const CPath& p, float t, float x, float y, float speed) {
  float px, py, ps;
  p.GetPosition(t, &px, &py, &ps);
  EXPECT_FLOAT_EQ(px, x) << t;
  EXPECT_FLOAT_EQ(py, y) << t;
  EXPECT_FLOAT_EQ(ps, speed) << t;
}

TEST(Paths, StraightPathsAndTheirMeasures) {
  // A closed square: five computed points, the last the first again; the perimeter as length.
  const CPath square = Make(0, true, {{0, 0, 100}, {10, 0, 100}, {10, 10, 100}, {0, 10, 100}});
  ASSERT_EQ(square.Computed().size(), 5u);
  EXPECT_FLOAT_EQ(square.Computed()[4].x, 0);
  EXPECT_FLOAT_EQ(square.Computed()[4].y, 0);
  EXPECT_FLOAT_EQ(square.GetLength(), 40);
  EXPECT_FLOAT_EQ(square.GetTime(), 40);
  EXPECT_FLOAT_EQ(square.Computed()[2].distance, 20);
  ExpectPoint(square, 0.375f, 10, 5, 100);
  ExpectPoint(square, 1.5f, 0, 0, 100);
  ExpectPoint(square, -1, 0, 0, 100);

  // Speeds 100 and 200: half way has speed 150; time is length over the mean speed factor.
  const CPath ramp = Make(0, false, {{0, 0, 100}, {30, 40, 200}});
  ExpectPoint(ramp, 0.5f, 15, 20, 150);
  EXPECT_FLOAT_EQ(ramp.GetLength(), 50);
  EXPECT_FLOAT_EQ(ramp.GetTime(), 50 / 1.5f);
  EXPECT_FLOAT_EQ(ramp.GetX(0.25f), 7.5f);
  EXPECT_FLOAT_EQ(ramp.GetY(1), 40);
  EXPECT_FLOAT_EQ(ramp.GetSpeed(0), 100);

  // No points: (0, 0) at speed 100 and nothing to measure; one point: that point everywhere.
  const CPath empty;
  ExpectPoint(empty, 0.5f, 0, 0, 100);
  EXPECT_EQ(empty.GetLength(), 0);
  const CPath single = Make(0, false, {{3, 4, 50}});
  ExpectPoint(single, 0.7f, 3, 4, 50);
  // Two computed points at the same place: the first of them.
  const CPath still = Make(0, false, {{5, 5, 100}, {5, 5, 100}, {8, 5, 100}});
  ExpectPoint(still, 0, 5, 5, 100);
  ExpectPoint(still, 0.5f, 6.5f, 5, 100);
}

TEST(Paths, SmoothPathsSubdivideTheirCorners) {
  // Two points: the straight segment, no curve pieces.
  const CPath two = Make(1, false, {{0, 0, 100}, {100, 0, 100}});
  ASSERT_EQ(two.Computed().size(), 2u);
  EXPECT_FLOAT_EQ(two.GetLength(), 100);

  // Control points within 4 pixels of their neighbours' midpoints: one midpoint a piece.
  const CPath tight = Make(1, false, {{0, 0, 100}, {4, 0, 100}, {8, 0, 100}, {12, 0, 100}});
  ASSERT_EQ(tight.Computed().size(), 4u);  // P0, one point for each of the two pieces, P3
  EXPECT_FLOAT_EQ(tight.Computed()[1].x, 4);
  EXPECT_FLOAT_EQ(tight.Computed()[2].x, 8);

  // Precision 0: an open path keeps only its end points.
  const CPath flat = Make(1, false, {{0, 0, 100}, {50, 80, 100}, {100, 0, 100}}, 0);
  ASSERT_EQ(flat.Computed().size(), 2u);
  EXPECT_FLOAT_EQ(flat.Computed()[1].x, 100);

  // A sharp corner: the curve runs between the midpoints through M = (S + 2C + E) / 4, and
  // deeper levels add points on both sides of it, never the piece's ends themselves.
  const CPath corner = Make(1, false, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, 1);
  ASSERT_EQ(corner.Computed().size(), 3u);
  EXPECT_FLOAT_EQ(corner.Computed()[1].x, 87.5f);
  EXPECT_FLOAT_EQ(corner.Computed()[1].y, 12.5f);
  const CPath deeper = Make(1, false, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, 2);
  ASSERT_EQ(deeper.Computed().size(), 5u);
  EXPECT_FLOAT_EQ(deeper.Computed()[1].x, (50 + 2 * 75 + 87.5f) / 4);
  EXPECT_FLOAT_EQ(deeper.Computed()[2].x, 87.5f);

  // Closed: pieces around every point, the first computed point repeated at the end.
  const CPath loop = Make(1, true, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}}, 1);
  ASSERT_EQ(loop.Computed().size(), 5u);
  EXPECT_FLOAT_EQ(loop.Computed()[0].x, 87.5f);
  EXPECT_FLOAT_EQ(loop.Computed()[4].x, loop.Computed()[0].x);
  EXPECT_FLOAT_EQ(loop.Computed()[4].y, loop.Computed()[0].y);
  // ... and with precision 0 it has no computed points at all.
  const CPath none = Make(1, true, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, 0);
  EXPECT_TRUE(none.Computed().empty());
  ExpectPoint(none, 0.5f, 0, 0, 100);
}

TEST(Paths, SettingsEditsAndTransforms) {
  CPath p = Make(5, true, {}, 20);
  EXPECT_EQ(p.GetKind(), 0);
  EXPECT_EQ(p.GetPrecision(), 8);
  p.SetKind(-1);
  EXPECT_EQ(p.GetKind(), 0);
  p.SetPrecision(-3);
  EXPECT_EQ(p.GetPrecision(), 0);
  p.SetClosed(false);

  EXPECT_EQ(p.AddPoint(0, 0, 100), 0);
  EXPECT_EQ(p.AddPoint(10, 0, 100), 1);
  p.InsertPoint(1, 5, 5, 50);
  p.InsertPoint(4, 9, 9, 9);  // past the count: nothing
  p.InsertPoint(-1, 9, 9, 9);
  ASSERT_EQ(p.GetCount(), 3);
  EXPECT_FLOAT_EQ(p.GetPoint(1).speed, 50);
  p.ChangePoint(1, 5, -5, 60);
  p.ChangePoint(3, 1, 1, 1);
  EXPECT_FLOAT_EQ(p.GetPoint(1).y, -5);
  const PathPoint outside = p.GetPoint(3);
  EXPECT_EQ((std::array{outside.x, outside.y, outside.speed}), (std::array{0.0f, 0.0f, 1.0f}));
  p.DeletePoint(1);
  p.DeletePoint(5);
  ASSERT_EQ(p.GetCount(), 2);
  EXPECT_FLOAT_EQ(p.GetLength(), 10);  // every edit recomputes
  p.Append(&p);
  EXPECT_EQ(p.GetCount(), 4);
  p.Append(nullptr);
  EXPECT_EQ(p.GetCount(), 4);
  p.Clear();
  EXPECT_EQ(p.GetCount(), 0);
  EXPECT_EQ(p.GetLength(), 0);

  // Transforms about the centre of the box around the points; speeds never change.
  CPath t = Make(0, false, {{0, 0, 100}, {20, 10, 70}});  // centre (10, 5)
  float cx, cy;
  t.GetCentre(&cx, &cy);
  EXPECT_FLOAT_EQ(cx, 10);
  EXPECT_FLOAT_EQ(cy, 5);
  t.Rotate(90);  // the point right of the centre goes above it
  EXPECT_NEAR(t.GetPoint(1).x, 15, 1e-4);
  EXPECT_NEAR(t.GetPoint(1).y, -5, 1e-4);
  EXPECT_FLOAT_EQ(t.GetPoint(1).speed, 70);
  CPath m = Make(0, false, {{0, 0, 100}, {20, 10, 70}});
  m.Mirror();
  EXPECT_FLOAT_EQ(m.GetPoint(0).x, 20);
  EXPECT_FLOAT_EQ(m.GetPoint(0).y, 0);
  m.Flip();
  EXPECT_FLOAT_EQ(m.GetPoint(0).y, 10);
  m.Rescale(2, 3);
  EXPECT_FLOAT_EQ(m.GetPoint(0).x, 30);
  EXPECT_FLOAT_EQ(m.GetPoint(0).y, 20);
  m.Shift(1, -1);
  EXPECT_FLOAT_EQ(m.GetPoint(0).x, 31);
  m.Reverse();
  EXPECT_FLOAT_EQ(m.GetPoint(0).speed, 70);
  EXPECT_FLOAT_EQ(m.GetPoint(1).x, 31);
  float ex, ey;
  CPath().GetCentre(&ex, &ey);
  EXPECT_EQ(ex, 0);
  EXPECT_EQ(ey, 0);
}

class PathTableTest : public ResourceDataTest {};

TEST_F(PathTableTest, ReaderWriterAndTable) {
  datapack::Path a;
  a.name = "path_a";
  a.kind = 0;
  a.closed = false;
  a.precision = 3;
  a.points = {{0, 0, 100}, {30, 40, 200}};
  datapack::Path absent;
  absent.present = false;
  datapack::Path b;
  b.name = "path_b";
  b.kind = 7;  // stored as it is: straight
  b.closed = true;
  b.points = {{1, 2, 100}, {3, 4, 100}, {5, 6, 100}};
  ASSERT_TRUE(Load(Game([&](datapack::GameDataWriter& out) { datapack::WritePaths(out, {a, absent, b, a}); })));

  EXPECT_EQ(Path_Number(), 4);
  EXPECT_FALSE(Path_Exists(1));
  EXPECT_STREQ(Path_Name(1), "<undefined>");
  EXPECT_EQ(Path_Find("path_a"), 0);
  EXPECT_EQ(Path_Find("path_b"), 2);
  const CPath* pa = Path_Get(0);
  ASSERT_NE(pa, nullptr);
  EXPECT_EQ(pa->GetKind(), 0);
  EXPECT_FALSE(pa->GetClosed());
  EXPECT_EQ(pa->GetPrecision(), 3);
  EXPECT_FLOAT_EQ(pa->GetLength(), 50);
  ExpectPoint(*pa, 0.5f, 15, 20, 150);
  const CPath* pb = Path_Get(2);
  EXPECT_EQ(pb->GetKind(), 7);
  EXPECT_TRUE(pb->GetClosed());
  EXPECT_EQ(pb->Computed().size(), 4u);

  // Run-time paths, copies and assignment.
  const int32_t added = Path_Add();
  EXPECT_EQ(added, 4);
  EXPECT_STREQ(Path_Name(added), "__newpath4");
  const int32_t copy = Path_Duplicate(0);
  EXPECT_EQ(copy, 5);
  EXPECT_FLOAT_EQ(Path_Get(copy)->GetLength(), 50);
  EXPECT_EQ(Path_Duplicate(1), -1);
  EXPECT_TRUE(Path_Assign(1, 2));  // an empty slot first gets a path
  EXPECT_EQ(Path_Get(1)->GetCount(), 3);
  EXPECT_FALSE(Path_Assign(9, 2));
  EXPECT_FALSE(Path_Assign(0, 9));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Path_Assign(2, 2));
  const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("ERROR: Can not assign a path to itself!"), std::string::npos) << printed;
  EXPECT_TRUE(Path_Delete(0));
  EXPECT_FALSE(Path_Delete(0));
  EXPECT_EQ(Path_Find("path_a"), 3);
  EXPECT_EQ(Path_Number(), 6);

  // Through the services the world uses.
  float x, y, speed;
  EXPECT_TRUE(ResourceService().Path_GetPosition(3, 1, &x, &y, &speed));
  EXPECT_FLOAT_EQ(x, 30);
  EXPECT_FALSE(ResourceService().Path_GetPosition(0, 1, &x, &y, &speed));
  EXPECT_FLOAT_EQ(ResourceService().Path_GetLength(3), 50);
  ResourceService().Path_AddPoint(added, 0, 0, 100);
  ResourceService().Path_AddPoint(added, 0, 7, 100);
  // A new path is closed: there and back again.
  EXPECT_FLOAT_EQ(ResourceService().Path_GetLength(added), 14);

  Path_ClearTable();
  EXPECT_EQ(Path_Number(), 0);
  EXPECT_EQ(Path_Add(), 0);
}

TEST_F(PathTableTest, DamagedChunksFailTheLoad) {
  datapack::Path a;
  a.name = "path_a";
  a.points = {{0, 0, 100}, {30, 40, 200}};
  const std::vector<uint8_t> good = Game([&](datapack::GameDataWriter& out) { datapack::WritePaths(out, {a}); });
  const size_t body = ChunkBody(good, "PATH");
  const uint32_t entry = Get32(good, body + 4);
  ASSERT_TRUE(Load(good));
  const std::pair<size_t, uint32_t> cases[] = {
      {body, 0x40000000u},                          // count past the chunk
      {body + 4, uint32_t(good.size() - 2)},        // entry outside the data
      {entry, uint32_t(good.size() + 5)},           // name outside the data
      {entry + 16, 0x20000000u},                    // point count past the data
  };
  for (const auto& [at, value] : cases) {
    std::vector<uint8_t> bad = good;
    Put32(&bad, at, value);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Load(bad)) << at << " " << value;
    testing::internal::GetCapturedStdout();
  }
  // A precision far past the largest is held to it, so that the curve pieces stay bounded.
  std::vector<uint8_t> deep = good;
  Put32(&deep, entry + 12, 1000000);
  ASSERT_TRUE(Load(deep));
  EXPECT_EQ(Path_Get(0)->GetPrecision(), 8);
}

}  // namespace
