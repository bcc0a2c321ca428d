// Matrices, projections, the view bounds, the transform stack and the 3-D switch.
#include <cmath>

#include "tests/render/render_test_support.h"

namespace {

using TransformsTest = RecordingDeviceTest;

// (x, y, z, 1) times the matrix, with the perspective division.
std::array<float, 3> Project(const Matrix& m, float x, float y, float z) {
  float out[4];
  // Row-vector convention: output component j sums x, y and z times rows 0 to 2 plus row 3, so the
  // translation sits in m[3][0..2]; a w of 0 would give inf or NaN after the division.
  for (int j = 0; j < 4; ++j) out[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j];
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

void ExpectMatrixNear(const Matrix& a, const Matrix& b, float tolerance) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << i << "," << j;
}

TEST_F(TransformsTest, RotationZTurnsCounterClockwiseOnAYDownScreen) {
  GR_Transform_SetRotationZ(90);
  float x = 1, y = 0, z = 0;
  GR_TransformVertex(&x, &y, &z);
  // A 90 degree turn sends the x axis to y = -1, which is upward on a screen whose y grows
  // downward, so the turn is counter-clockwise there.
  EXPECT_NEAR(x, 0.0f, 1e-6f);
  EXPECT_NEAR(y, -1.0f, 1e-6f);
  EXPECT_NEAR(z, 0.0f, 1e-6f);
  EXPECT_TRUE(Transforms().transformChanged);

  // Rotations about x and y follow the same rule; the axis form matches them for the plain axes.
  Matrix rx, axis;
  Matrix_BuildRotationX(&rx, 30);
  Vec3 xAxis{2, 0, 0};
  // Negating the angle makes the axis form equal the plain x rotation, so the two forms turn in
  // opposite senses for the same angle.
  Matrix_BuildRotationAxis(&axis, &xAxis, -30);
  ExpectMatrixNear(rx, axis, 1e-6f);
  EXPECT_FLOAT_EQ(xAxis.x, 1.0f);  // normalised in place
  Matrix ry;
  Matrix_BuildRotationY(&ry, 90);
  // Turning 90 degrees about y carries (1, 0, 0) onto z = 1.
  const auto p = Project(ry, 1, 0, 0);
  EXPECT_NEAR(p[2], 1.0f, 1e-6f);
}

TEST_F(TransformsTest, AddOperationsMultiplyOnTheRight) {
  GR_Transform_SetTranslation(5, 0, 0);
  GR_Transform_AddScaling(2, 3, 1);
  GR_Transform_AddTranslation(1, 1, 0);
  float x = 1, y = 1, z = 0;
  GR_TransformVertex(&x, &y, &z);
  // Each Add multiplies on the right, so the vertex is first moved by 5, then scaled, then moved
  // by 1: x = (1 + 5) * 2 + 1 = 13 and y = 1 * 3 + 1 = 4.
  EXPECT_FLOAT_EQ(x, (1 + 5) * 2 + 1.0f);
  EXPECT_FLOAT_EQ(y, 1 * 3 + 1.0f);
  // The device got the same world matrix.
  const std::vector<DeviceCall> transforms = Calls(DeviceCall::Transform);
  ASSERT_FALSE(transforms.empty());
  Matrix world;
  GR_GetMatrix(kMatrixWorld, &world);
  // A tolerance of 0 requires the recorded device matrix to equal the stored world matrix exactly.
  ExpectMatrixNear(transforms.back().matrix, world, 0);
  EXPECT_EQ(transforms.back().a, int(TransformKind::World));
}

TEST_F(TransformsTest, InverseOfASingularMatrixFails) {
  Matrix m;
  // Scaling y by zero gives a zero determinant, so inversion fails, and the zero-tolerance check
  // below shows the matrix was left untouched.
  Matrix_BuildScaling(&m, 2, 0, 1);
  const Matrix before = m;
  EXPECT_FALSE(Matrix_Invert(&m));
  ExpectMatrixNear(m, before, 0);

  Matrix a, b, product, identity;
  Vec3 axis{1, 2, 3};
  Matrix_BuildRotationAxis(&a, &axis, 40);
  Matrix t;
  Matrix_BuildTranslation(&t, 3, -4, 5);
  // a becomes the rotation followed by the translation, so the inverse has to undo both; 1e-5
  // below allows for float rounding in the product.
  Matrix_Multiply(&a, a, t);
  b = a;
  ASSERT_TRUE(Matrix_Invert(&b));
  Matrix_Multiply(&product, a, b);
  Matrix_Identity(&identity);
  ExpectMatrixNear(product, identity, 1e-5f);
}

TEST_F(TransformsTest, TheStackHoldsFiftyMatrices) {
  EXPECT_TRUE(GR_TransformStack_Empty());
  EXPECT_FALSE(GR_TransformStack_Top());
  EXPECT_FALSE(GR_TransformStack_Pop());
  EXPECT_FALSE(GR_TransformStack_Discard());
  // Slot i holds a translation of x = i, so the last pushed entry, at kTransformStackSize - 1,
  // holds 49.
  for (int i = 0; i < kTransformStackSize; ++i) {
    GR_Transform_SetTranslation(float(i), 0, 0);
    ASSERT_TRUE(GR_TransformStack_Push());
  }
  GR_Transform_SetTranslation(99, 0, 0);
  // A full stack refuses the push, the current world keeps its 99, and stackTop stays at the last
  // index.
  EXPECT_FALSE(GR_TransformStack_Push());
  EXPECT_EQ(Transforms().stackTop, kTransformStackSize - 1);
  Matrix world;
  GR_GetMatrix(kMatrixWorld, &world);
  EXPECT_EQ(world.m[3][0], 99.0f);

  // Top copies the top entry (49) into the world without removing it, Discard then drops it, and
  // Pop restores and removes the next entry (48), which leaves stackTop three below the size.
  ASSERT_TRUE(GR_TransformStack_Top());
  GR_GetMatrix(kMatrixWorld, &world);
  EXPECT_EQ(world.m[3][0], 49.0f);
  ASSERT_TRUE(GR_TransformStack_Discard());
  ASSERT_TRUE(GR_TransformStack_Pop());
  GR_GetMatrix(kMatrixWorld, &world);
  EXPECT_EQ(world.m[3][0], 48.0f);
  EXPECT_EQ(Transforms().stackTop, kTransformStackSize - 3);
  GR_TransformStack_Clear();
  EXPECT_TRUE(GR_TransformStack_Empty());
}

TEST_F(TransformsTest, DepthOf2DPrimitivesIn3DMode) {
  // Outside 3-D mode the setter has no effect and the depth reads 0; in 3-D mode values are
  // clamped to plus or minus 16000, and values inside that range are kept exactly.
  GR_Set3DDepth(500);
  EXPECT_EQ(GR_Get3DDepth(), 0.0f);
  GR_Set3DMode(true);
  GR_Set3DDepth(20000);
  EXPECT_EQ(GR_Get3DDepth(), 16000.0f);
  GR_Set3DDepth(-20000);
  EXPECT_EQ(GR_Get3DDepth(), -16000.0f);
  GR_Set3DDepth(12.5f);
  EXPECT_EQ(GR_Get3DDepth(), 12.5f);
}

TEST_F(TransformsTest, ViewBounds) {
  // The view is rotated about its centre: at 45 degrees the 100-pixel square spans about 141, so
  // its bounds grow by about 20 on each side, from -20 to 120.
  struct Case {
    float x, y, w, h, angle;
    int32_t left, top, right, bottom;
  } cases[] = {
      {0, 0, 100, 100, 0, 0, 0, 100, 100},
      {10.5f, 20.25f, 64, 48, 0, 9, 19, 75, 69},
      {-10.5f, -5, 20, 10, 0, -11, -5, 10, 5},
      {0, 0, 100, 100, 45, -20, -20, 120, 120},
      {0.5f, 0.5f, 200, 100, 90, 50, -49, 150, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    GR_ComputeViewBounds(c.x, c.y, c.w, c.h, c.angle);
    // viewBounds holds left, top, right and bottom in that order.
    const int32_t* b = Transforms().viewBounds;
    EXPECT_EQ(b[0], c.left);
    EXPECT_EQ(b[1], c.top);
    EXPECT_EQ(b[2], c.right);
    EXPECT_EQ(b[3], c.bottom);
  }
}

TEST_F(TransformsTest, VisibleRoomRectFollowsTheInverseWorld) {
  GR_SetViewProjection(0, 0, 64, 48, 0);
  GR_Transform_SetTranslation(10, 20, 0);
  // Besides filling visibleRoom, the call clears transformChanged, and that is what turns the
  // later call into a no-op.
  GR_ComputeVisibleRoomRect();
  const int32_t* r = Transforms().visibleRoom;
  EXPECT_EQ(r[0], -10);  // bounds (0, 0)-(64, 48) moved back by the translation
  EXPECT_EQ(r[1], -20);
  EXPECT_EQ(r[2], 54);
  EXPECT_EQ(r[3], 28);
  EXPECT_FALSE(Transforms().transformChanged);
  // Only a change of the transform recomputes it.
  Transforms().viewBounds[2] = 1000;
  GR_ComputeVisibleRoomRect();
  EXPECT_EQ(r[2], 54);
}

TEST_F(TransformsTest, ProjectionsGetTheHalfPixelShift) {
  // In clip space one pixel of the 1280 x 688 viewport is 2/1280 wide and 2/688 high, so the
  // half-pixel shift is 1/1280 to the left and 1/688 upward.
  GR_DeviceState().viewport = DeviceViewport{0, 0, 1280, 688, 0.0f, 1.0f};
  Matrix ortho;
  Matrix_BuildOrtho(&ortho, 1280, 688, 1, 32000);
  GR_SetMatrix(kMatrixProjection, ortho);
  Matrix stored;
  GR_GetMatrix(kMatrixProjection, &stored);
  EXPECT_EQ(stored.m[3][0], ortho.m[3][0] - 1.0f / 1280);
  EXPECT_EQ(stored.m[3][1], ortho.m[3][1] + 1.0f / 688);
  EXPECT_EQ(Calls(DeviceCall::Transform).back().matrix.m[3][0], stored.m[3][0]);

  // With the adjustment turned off, the projection is stored exactly as given.
  GR_SetHalfPixelAdjust(false);
  GR_SetMatrix(kMatrixProjection, ortho);
  GR_GetMatrix(kMatrixProjection, &stored);
  EXPECT_EQ(stored.m[3][0], ortho.m[3][0]);
}

// The room rectangle lands on the viewport with y growing downward, moved by half a pixel.
TEST_F(TransformsTest, TheViewProjectionMapsTheRoomOntoTheViewport) {
  GR_SetViewProjection(100, 50, 64, 48, 0);
  Matrix wvp;
  GR_GetMatrix(kMatrixWorldViewProjection, &wvp);
  const auto topLeft = Project(wvp, 100, 50, 0);
  const auto bottomRight = Project(wvp, 164, 98, 0);
  // The room's corners land on -1 and +1, with y flipped, and are then shifted by 1/64 and 1/48
  // for the half pixel.
  EXPECT_NEAR(topLeft[0], -1.0f - 1.0f / 64, 1e-5f);
  EXPECT_NEAR(topLeft[1], 1.0f + 1.0f / 48, 1e-5f);
  EXPECT_NEAR(bottomRight[0], 1.0f - 1.0f / 64, 1e-5f);
  EXPECT_NEAR(bottomRight[1], -1.0f + 1.0f / 48, 1e-5f);
  // Depths from -15999 to 16000 are visible.
  EXPECT_GT(Project(wvp, 0, 0, -15998)[2], 0.0f);
  EXPECT_LT(Project(wvp, 0, 0, -16000)[2], 0.0f);
  EXPECT_LE(Project(wvp, 0, 0, 16000)[2], 1.0f + 1e-6f);
  // The orthographic setup sets fogOrthographic, and the 3-D perspective setup below clears it.
  EXPECT_TRUE(Transforms().fogOrthographic);

  GR_Set3DMode(true);
  GR_SetViewProjection(0, 0, 64, 48, 0);
  EXPECT_FALSE(Transforms().fogOrthographic);
  GR_GetMatrix(kMatrixWorldViewProjection, &wvp);
  // The eye stands one view width away; the half-pixel shift is divided by that depth.
  const auto centre = Project(wvp, 32, 24, 0);
  // At the view's centre, the only offset left is the half-pixel shift divided by the eye distance
  // of 64.
  EXPECT_NEAR(centre[0], -1.0f / 64 / 64, 1e-6f);
  EXPECT_NEAR(centre[1], 1.0f / 48 / 64, 1e-6f);
}

TEST_F(TransformsTest, GameProjectionSetUps) {
  // The ortho setup marks the projection as the game's and flags the transform as changed; the
  // perspective setup clears the game flag.
  GR_SetProjectionOrtho(0, 0, 64, 48, 0);
  EXPECT_TRUE(Transforms().gameProjection);
  EXPECT_TRUE(Transforms().transformChanged);
  GR_SetProjectionPerspective(0, 0, 64, 48, 0);
  EXPECT_FALSE(Transforms().gameProjection);
  // The arguments give an eye at (0, 0, -10) looking at the origin with y up, a 90 degree field,
  // aspect 1, near 1 and far 100; the checks below rely on these values.
  GR_SetProjectionExt(0, 0, -10, 0, 0, 0, 0, 1, 0, 90, 1, 1, 100);
  EXPECT_EQ(Transforms().farPlane, 100.0f);
  Matrix projection;
  GR_GetMatrix(kMatrixProjection, &projection);
  EXPECT_NEAR(projection.m[1][1], 1.0f, 1e-6f);  // 1 / tan(45 degrees)
  Matrix wvp;
  GR_GetMatrix(kMatrixWorldViewProjection, &wvp);
  EXPECT_NEAR(Project(wvp, 0, 0, 90)[2], 1.0f, 1e-5f);  // the far plane, 100 from the eye
}

TEST_F(TransformsTest, WithoutADeviceMatricesStayAsTheyAre) {
  // With no device attached, the translation is dropped, so the stored world keeps a zero x
  // translation.
  GR_D3D_AttachDevice(nullptr);
  GR_Transform_SetTranslation(5, 5, 5);
  Matrix world;
  GR_GetMatrix(kMatrixWorld, &world);
  EXPECT_EQ(world.m[3][0], 0.0f);
}

}  // namespace
