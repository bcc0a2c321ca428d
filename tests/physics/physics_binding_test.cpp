// Binding fixtures to instances: the fixture registry, shapes and their points, bodies from the
// objects' physics settings (circle scales, mirrored polygons), the collision categories the
// objects' collision pairs give, and the texts of a bind that cannot be made.
#include <string>

#include "tests/physics/physics_test_support.h"

namespace physics_binding_test {
using namespace physics_test;

// Each test builds a small game: it adds objects, gives them physics settings or event handlers,
// places instances and calls Start(). Create events run inside Start(), so expectations written in
// a handler are checked there, while those after it read the finished bodies, category slots and
// console text. Bodies come about in two ways, from an object's own shape settings or from fixture
// built-ins called in a handler. World lengths are a tenth of the pixel lengths, which is where
// the 0.1 factors come from. Refused binds form a parameterised table, each row preparing one
// fixture that must fail with its own text.
class PhysicsBindingTest : public PhysicsGameTest {
 public:
  // A physics object on sprite 0 with these shape points (pixels from the instance origin).
  int32_t ShapeObject(const char* name, int32_t kind, std::vector<std::array<float, 2>> points, float density = 1) {
    // Only settings are written here; the body is made from them once the game starts. In these
    // tests kind 0 is a circle, given as a centre and a point whose x is the radius, and kind 1 is
    // a polygon.
    const int32_t o = AddObject(name);
    Obj(o).spriteWord = 0;
    Obj(o).usesPhysics = true;
    Obj(o).shapeKind = kind;
    Obj(o).shapePoints = std::move(points);
    Obj(o).density = density;
    return o;
  }
  // Needs an instance that has a body with at least one fixture, as nothing is checked on the way.
  // Box2D puts new fixtures at the head of this list, so with several fixtures this is the newest
  // one.
  static const b2Shape* FirstShape(const CInstance* i) { return Body(i)->body->GetFixtureList()->GetShape(); }
};

TEST_F(PhysicsBindingTest, FixtureIdsCountFromOneAndAreNeverReused) {
  const int32_t o = AddObject("oControl");
  On(o, kEventCreate, 0, [](CInstance* self, CInstance*) {
    EXPECT_EQ(Call("physics_fixture_create", self, {}), 1);
    Call("physics_fixture_delete", self, {1});
    EXPECT_EQ(PhysicsFixture_Find(1), nullptr);
    // Fixture 1 is already gone, yet the new id is 2. A script that still holds a deleted id can
    // therefore not reach a later fixture by mistake.
    EXPECT_EQ(Call("physics_fixture_create", self, {}), 2);
    Call("physics_fixture_delete", self, {77});  // unknown: nothing happens
    EXPECT_EQ(PhysicsFixture_Count(), 1);
  });
  Place(o, 0, 0);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Count("The physics fixture does not exist"), 0);
}

TEST_F(PhysicsBindingTest, PolygonsTakeEightPointsAndChainsGrowByHalf) {
  const int32_t o = AddObject("oControl");
  On(o, kEventCreate, 0, [](CInstance* self, CInstance*) {
    const double polygon = Call("physics_fixture_create", self, {});
    Call("physics_fixture_set_polygon_shape", self, {polygon});
    // An octagon listed clockwise on the screen: every point passes the convexity check.
    for (int k = 0; k < 8; ++k) {
      // The angle runs backwards and y is negated, so k = 1 gives about (28, 28) and k = 2 gives
      // (0, 40). With y pointing down, that goes from the right to the bottom, which is clockwise
      // on screen.
      const double a = -k * 2 * 3.14159265358979 / 8;
      Call("physics_fixture_add_point", self, {polygon, 40 * std::cos(a), -40 * std::sin(a)});
    }
    EXPECT_EQ(PhysicsFixture_Find(int32_t(polygon))->PointCount(), 8);
    // A ninth point is refused and the eight already there stay as they were.
    Call("physics_fixture_add_point", self, {polygon, 0, 0});
    EXPECT_EQ(PhysicsFixture_Find(int32_t(polygon))->PointCount(), 8);

    const double chain = Call("physics_fixture_create", self, {});
    Call("physics_fixture_set_chain_shape", self, {chain, 0});
    CPhysicsFixture* c = PhysicsFixture_Find(int32_t(chain));
    std::vector<int32_t> capacities;
    // The 28th point is the first that does not fit in 27 places, so the loop runs just far enough
    // to show the last growth. The list records a capacity only when it changes.
    for (int k = 0; k < 28; ++k) {
      Call("physics_fixture_add_point", self, {chain, 10.0 * k, 0});
      if (capacities.empty() || capacities.back() != c->PointCapacity()) capacities.push_back(c->PointCapacity());
    }
    // Each step adds half of the old capacity, rounded down: 8 + 4 = 12, 12 + 6 = 18, 18 + 9 = 27,
    // 27 + 13 = 40.
    EXPECT_EQ(capacities, (std::vector<int32_t>{8, 12, 18, 27, 40}));
    EXPECT_EQ(c->PointCount(), 28);
    // Any other shape takes no points.
    Call("physics_fixture_set_circle_shape", self, {chain, 5});
    Call("physics_fixture_add_point", self, {chain, 1, 1});
    // The 28 chain points went when the shape became a circle, and the point offered to the circle
    // was not stored.
    EXPECT_EQ(c->PointCount(), 0);
  });
  Place(o, 0, 0);
  ASSERT_TRUE(Start());
  const std::string refused = "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";
  EXPECT_EQ(Count(refused), 2);  // the ninth polygon point and the circle's
  EXPECT_EQ(Count("is concave or ordered anti-clockwise"), 0);
}

TEST_F(PhysicsBindingTest, AnAntiClockwisePointIsReportedAndKept) {
  const int32_t o = AddObject("oControl");
  On(o, kEventCreate, 0, [](CInstance* self, CInstance*) {
    const double f = Call("physics_fixture_create", self, {});
    Call("physics_fixture_set_polygon_shape", self, {f});
    // These points go down and then right, so the turn is anti-clockwise on screen: the cross
    // product of the edges (0, 16) and (16, 0) is 0 * 0 - 16 * 16 = -256. Unlike a ninth point,
    // the offending one is still stored.
    for (auto [x, y] : {std::pair{0, 0}, {0, 16}, {16, 16}}) Call("physics_fixture_add_point", self, {f, double(x), double(y)});
    EXPECT_EQ(PhysicsFixture_Find(int32_t(f))->PointCount(), 3);
  });
  Place(o, 0, 0);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Count("ERROR: The polygon shape for fixture 1 is concave or ordered anti-clockwise"), 1);
}

TEST_F(PhysicsBindingTest, CirclesScaleWithTheInstanceOnlyWhenBothScalesAgree) {
  // Centre (8, 4) from the origin, radius 6.
  const int32_t circle = ShapeObject("oCircle", 0, {{8, 4}, {6, 0}});
  const int32_t even = Place(circle, 100, 100, 2, 2);
  const int32_t uneven = Place(circle, 300, 100, 2, 1);
  ASSERT_TRUE(Start());
  const CInstance* a = Instance_Lookup(even);
  ASSERT_NE(Body(a), nullptr) << Console();
  // Radius 6 pixels becomes 0.6 in world units, and the common scale of 2 makes it 1.2. The centre
  // scales too, so the offsets are -8 * 2 and -4 * 2, and the body lies at (100 + 16) * 0.1 =
  // 11.6.
  EXPECT_NEAR(FirstShape(a)->m_radius, 6 * 0.1 * 2, 1e-6);
  EXPECT_EQ(Body(a)->offsetX, -16);
  EXPECT_EQ(Body(a)->offsetY, -8);
  // The body origin is the circle's centre.
  EXPECT_NEAR(Body(a)->body->GetPosition().x, 11.6, 1e-5);
  const CInstance* b = Instance_Lookup(uneven);
  // Scales of 2 and 1 have no single radius, so both are ignored: the radius stays 0.6 and the
  // offset stays -8, even along the axis scaled by 2.
  EXPECT_NEAR(FirstShape(b)->m_radius, 0.6, 1e-6);
  EXPECT_EQ(Body(b)->offsetX, -8);
  EXPECT_EQ(Count("Image scale for physics object using circle collision should not vary across axes: oCircle\n"), 1);
}

// The radius is read from the second point, so a list of one point has none. The report names the
// object, the instance lives on without physics, and the game still starts.
TEST_F(PhysicsBindingTest, ACircleWithoutItsRadiusPointGetsNoBody) {
  const int32_t circle = ShapeObject("oCircle", 0, {{8, 4}});
  const int32_t id = Place(circle, 100, 100);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Instance_Lookup(id)->physics_object, nullptr);
  EXPECT_EQ(Count("Corrupt shape data for oCircle\n"), 1);
}

TEST_F(PhysicsBindingTest, AMirroredInstanceKeepsItsPolygonClockwise) {
  const int32_t box = ShapeObject("oBox", 1, {{0, 0}, {16, 0}, {16, 16}, {0, 16}});
  const int32_t plain = Place(box, 100, 100);
  // Mirroring one axis reverses the winding, so the points have to be put back in clockwise order.
  // The next instance mirrors both axes, which amounts to a half turn and leaves the winding
  // alone.
  const int32_t mirrored = Place(box, 300, 100, -1, 1);
  const int32_t flipped = Place(box, 500, 100, -2, -1);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Count("concave or ordered anti-clockwise"), 0);
  // Box2D may reorder the vertices while it builds the hull, so the shapes are compared by their
  // extent and not vertex by vertex. The cast inside holds only for polygon shapes.
  auto extent = [](const CInstance* i) {
    const auto* p = static_cast<const b2PolygonShape*>(FirstShape(i));
    b2AABB box{p->m_vertices[0], p->m_vertices[0]};
    for (int32_t k = 1; k < p->m_count; ++k) {
      box.lowerBound = b2Min(box.lowerBound, p->m_vertices[k]);
      box.upperBound = b2Max(box.upperBound, p->m_vertices[k]);
    }
    return box;
  };
  EXPECT_NEAR(extent(Instance_Lookup(plain)).upperBound.x, 1.6f, 1e-5);
  EXPECT_NEAR(extent(Instance_Lookup(mirrored)).lowerBound.x, -1.6f, 1e-5);
  EXPECT_NEAR(extent(Instance_Lookup(mirrored)).upperBound.x, 0, 1e-5);
  // 16 pixels at scale -2 reach -32 pixels, or -3.2 in world units; at scale -1 they reach -1.6.
  EXPECT_NEAR(extent(Instance_Lookup(flipped)).lowerBound.x, -3.2f, 1e-5);
  EXPECT_NEAR(extent(Instance_Lookup(flipped)).lowerBound.y, -1.6f, 1e-5);
  // Density 1 times the area of a square with sides of 1.6 gives 2.56.
  EXPECT_NEAR(Var(Instance_Lookup(plain), "phy_mass"), 1.6 * 1.6, 1e-4);
}

TEST_F(PhysicsBindingTest, ASecondFixtureKeepsTheBodyAndItsType) {
  const int32_t o = AddObject("oBox");
  On(o, kEventCreate, 0, [](CInstance* self, CInstance*) {
    EXPECT_EQ(BindBox(self, 4, 4, 1), 0);
    // A density of 0 would make a new body static. Here the body exists already, so the fixture
    // gets the next key, 1, and the body stays dynamic.
    EXPECT_EQ(BindBox(self, 4, 4, 0), 1);
    EXPECT_EQ(Body(self)->body->GetType(), b2_dynamicBody);
    EXPECT_EQ(Body(self)->fixtures.size(), 2u);
  });
  const int32_t id = Place(o, 100, 100);
  ASSERT_TRUE(Start());
  EXPECT_EQ(World()->World().GetBodyCount(), 1);
  CInstance* i = Instance_Lookup(id);
  // The target -1 is the calling instance and 1 is the key that the second bind returned. The
  // result is 1 when a fixture was removed and 0 when the key is no longer there.
  EXPECT_EQ(Call("physics_remove_fixture", i, {-1, 1}), 1);
  EXPECT_EQ(Call("physics_remove_fixture", i, {-1, 1}), 0);
  EXPECT_EQ(Body(i)->fixtures.size(), 1u);
}

// Categories ------------------------------------------------------------------------------------

TEST_F(PhysicsBindingTest, AnObjectThatCollidesWithItselfHasOneSlotThatMasksItself) {
  const int32_t ball = AddObject("oBall");
  On(ball, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 4, 4, 1); });
  // The handler is empty because its presence alone declares the collision pair, and the masks are
  // built from such pairs.
  On(ball, kEventCollision, ball, [](CInstance*, CInstance*) {});
  const int32_t a = Place(ball, 100, 100);
  Place(ball, 100, 200);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Body(Instance_Lookup(a))->categorySlot, 0);
  const CategorySlot& slot = World()->Slot(0);
  EXPECT_EQ(slot.objectIndex, ball);
  EXPECT_EQ(slot.categoryBits, 1u);
  EXPECT_EQ(slot.maskBits, 1u);
  const PhysicsFixtureRecord* r = Body(Instance_Lookup(a))->fixtures.begin()->second.get();
  EXPECT_EQ(r->categoryBits, 1u);
  EXPECT_EQ(r->maskBits, 1u);
  // An object index of -1 marks a free slot: both balls share slot 0, so nothing has claimed the
  // next one.
  EXPECT_EQ(World()->Slot(1).objectIndex, -1);
}

TEST_F(PhysicsBindingTest, AChildWithoutEventsSharesItsParentsSlot) {
  const int32_t parent = AddObject("oParent");
  const int32_t child = AddObject("oChild", parent);
  const int32_t wall = AddObject("oWall");
  On(parent, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 4, 4, 1); });
  On(parent, kEventCollision, wall, [](CInstance*, CInstance*) {});
  // The sizes are half extents, so the wall spans x from -100 to 300 and lies below both falling
  // instances. Density 0 keeps it static.
  On(wall, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 200, 4, 0); });
  const int32_t p = Place(parent, 100, 100);
  const int32_t c = Place(child, 200, 100);
  const int32_t w = Place(wall, 100, 300);
  ASSERT_TRUE(Start());
  const int32_t slot = Body(Instance_Lookup(p))->categorySlot;
  EXPECT_EQ(Body(Instance_Lookup(c))->categorySlot, slot);
  EXPECT_EQ(World()->Slot(slot).objectIndex, parent);
  const int32_t wallSlot = Body(Instance_Lookup(w))->categorySlot;
  ASSERT_GE(wallSlot, 0);
  EXPECT_NE(wallSlot, slot);
  // Only the parent declares the collision, yet both slots carry the other's bit. Box2D needs
  // agreement from both sides before two fixtures collide, so a mask set on one side alone would
  // let them pass.
  EXPECT_EQ(World()->Slot(slot).maskBits, World()->Slot(wallSlot).categoryBits);
  EXPECT_EQ(World()->Slot(wallSlot).maskBits, World()->Slot(slot).categoryBits);
  // The parent and the child land on the wall; neither passes through it.
  Steps(60);
  EXPECT_LT(Instance_Lookup(p)->y, 300);
  EXPECT_LT(Instance_Lookup(c)->y, 300);
}

// Category bits fill a 32-bit word, one bit per slot, so the 33rd object that needs its own slot
// finds none left.
TEST_F(PhysicsBindingTest, TheThirtyThirdOwnerGetsNoSlotAndCollidesWithNothing) {
  std::vector<int32_t> ids;
  for (int k = 0; k < 33; ++k) {
    const int32_t o = AddObject("o" + std::to_string(k));
    On(o, kEventCollision, o, [](CInstance*, CInstance*) {});
    ids.push_back(Place(o, 40 * k, 100));
  }
  const int32_t control = AddObject("oControl");
  On(control, kEventCreate, 0, [](CInstance* self, CInstance*) {
    // The loop counter doubles as the target object, which works because the 33 objects were added
    // first and have the indices 0 to 32. Slots are handed out as objects are bound, hence slot k
    // for object k.
    for (int32_t k = 0; k < 33; ++k) {
      const double f = Call("physics_fixture_create", self, {});
      Call("physics_fixture_set_box_shape", self, {f, 4, 4});
      Call("physics_fixture_bind", self, {f, double(k)});
    }
  });
  Place(control, 0, 0);
  ASSERT_TRUE(Start());
  for (int k = 0; k < 32; ++k) EXPECT_EQ(Body(Instance_Lookup(ids[size_t(k)]))->categorySlot, k);
  const CPhysicsObject* last = Body(Instance_Lookup(ids[32]));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->categorySlot, -1);
  // The body and its fixture are still made. A mask of 0 matches no category, so Box2D lets
  // nothing collide with it.
  EXPECT_EQ(last->fixtures.begin()->second->maskBits, 0u);
  EXPECT_EQ(Count("Unable to assign a collision category for object o32.\nConsider using parenting to reduce collision "
                  "overheads where possible."),
            1);
}

// A bind that cannot be made ---------------------------------------------------------------------

struct RefusedBind {
  // Also becomes the suffix of the generated test, so it must be unique and hold only characters
  // that GoogleTest accepts in a name.
  const char* name;
  // Gives the fixture its shape and points. The fixture has density 1 by then, and the bind
  // follows right after.
  std::function<void(CInstance* self, double fixture)> shape;
  const char* text;
  bool endsTheGame;
};
class PhysicsRefusedBindTest : public PhysicsGameTest, public ::testing::WithParamInterface<RefusedBind> {};

TEST_P(PhysicsRefusedBindTest, TheBindGivesMinusOneWithItsText) {
  const RefusedBind& row = GetParam();
  const int32_t o = AddObject("oThing");
  // Capturing the row by reference is fine here, since the parameter outlives the test body and
  // the handler runs within it.
  On(o, kEventCreate, 0, [&row](CInstance* self, CInstance*) {
    const double f = Call("physics_fixture_create", self, {});
    Call("physics_fixture_set_density", self, {f, 1});
    row.shape(self, f);
    EXPECT_EQ(Call("physics_fixture_bind", self, {f, -1}), -1);
    EXPECT_EQ(self->physics_object, nullptr);
  });
  Place(o, 100, 100);
  ASSERT_TRUE(Start());
  Steps(1);
  EXPECT_EQ(Count(row.text), 1) << Console();
  // A fatal error shows either as a stopped main loop or as a pending request to abort, so both
  // count as the end of the game. In the table polygon and box errors are fatal while chain errors
  // are not.
  EXPECT_EQ(!MainLoop().running || MainLoop().roomRequest == kRoomRequestAbort, row.endsTheGame);
}

void Points(CInstance* self, double f, std::vector<std::pair<double, double>> points) {
  for (auto [x, y] : points) PhysicsGameTest::Call("physics_fixture_add_point", self, {f, x, y});
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PhysicsRefusedBindTest,
    ::testing::Values(
        RefusedBind{"NoShape", [](CInstance*, double) {}, "No fixture shape data present for oThing\n", true},
        RefusedBind{"TwoPoints",
                    [](CInstance* self, double f) {
                      PhysicsGameTest::Call("physics_fixture_set_polygon_shape", self, {f});
                      Points(self, f, {{0, 0}, {10, 0}});
                    },
                    "Too few vertices in polygon shape fixture for oThing", true},
        // The library would assert on these: they are refused before it is called.
        RefusedBind{"CollinearPoints",
                    [](CInstance* self, double f) {
                      PhysicsGameTest::Call("physics_fixture_set_polygon_shape", self, {f});
                      // Three points, but all on one line: the hull has no area and fewer than
                      // three corners remain.
                      Points(self, f, {{0, 0}, {10, 0}, {20, 0}});
                    },
                    "Too few vertices in polygon shape fixture for oThing", true},
        RefusedBind{"PointsWeldedTogether",
                    [](CInstance* self, double f) {
                      PhysicsGameTest::Call("physics_fixture_set_polygon_shape", self, {f});
                      // 0.001 pixels is 0.0001 in world units, so the four points are close enough
                      // to merge into one.
                      Points(self, f, {{0, 0}, {0.001, 0}, {0, 0.001}, {0.001, 0.001}});
                    },
                    "Too few vertices in polygon shape fixture for oThing", true},
        RefusedBind{"ABoxWithNoExtent",
                    [](CInstance* self, double f) {
                      PhysicsGameTest::Call("physics_fixture_set_box_shape", self, {f, 0, 10});
                    },
                    "Too few vertices in polygon shape fixture for oThing", true},
        RefusedBind{"AChainOfOnePoint",
                    [](CInstance* self, double f) {
                      PhysicsGameTest::Call("physics_fixture_set_chain_shape", self, {f, 0});
                      // The points are 0.001 apart in world units and count as one, while an open
                      // chain needs two.
                      Points(self, f, {{0, 0}, {0.01, 0}});
                    },
                    "Too few vertices in chain shape fixture for oThing", false},
        RefusedBind{"ALoopOfTwoPoints",
                    [](CInstance* self, double f) {
                      PhysicsGameTest::Call("physics_fixture_set_chain_shape", self, {f, 1});
                      // Both points are distinct, so as an open chain they would do; the 1 above
                      // asks for a closed loop, which needs three.
                      Points(self, f, {{0, 0}, {10, 0}});
                    },
                    "Too few vertices in chain shape fixture for oThing", false}),
    [](const ::testing::TestParamInfo<RefusedBind>& info) { return std::string(info.param.name); });

TEST_F(PhysicsBindingTest, AZeroExtentBoxWithoutDensityMakesAStaticBody) {
  const int32_t o = AddObject("oLine");
  // The same kind of flat box is refused at density 1 in the table above. Without density no mass
  // has to be worked out from its empty area, so it binds and gets key 0.
  On(o, kEventCreate, 0, [](CInstance* self, CInstance*) { EXPECT_EQ(BindBox(self, 10, 0, 0), 0); });
  const int32_t id = Place(o, 100, 100);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Body(Instance_Lookup(id))->body->GetType(), b2_staticBody);
  // Giving it a density later is refused: the library would assert on its mass.
  Call("physics_set_density", Instance_Lookup(id), {0, 1});
  EXPECT_EQ(Call("physics_get_density", Instance_Lookup(id), {0}), 0);
  EXPECT_EQ(Count("cannot take that density"), 1);
}

}  // namespace physics_binding_test
