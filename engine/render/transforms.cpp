// Transforms, projections, the visible room rectangle, the transform stack and the 3-D switch.
#include "engine/render/transforms.h"

#include <cmath>

#include "engine/render/batch.h"
#include "engine/render/graphics_device.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/shaders.h"

namespace {

// Degrees-to-radians factor used by every builder and projection here that takes an angle in
// degrees.
constexpr float kDegToRad = 3.1415927f / 180.0f;

// The one shared transform state. Every function in this file reads or writes it, and Transforms()
// hands it out to other code.
TransformState g_transforms;

Matrix IdentityMatrix() {
  Matrix m;
  Matrix_Identity(&m);
  return m;
}

// Restores every field to its TransformState default, then sets all five matrices to identity,
// including the two product slots.
void ResetState() {
  g_transforms = TransformState{};
  for (Matrix& m : g_transforms.matrices) Matrix_Identity(&m);
}

// Runs ResetState during static initialisation. g_transforms is defined earlier in this file, so
// it is already constructed when this runs.
const bool g_initialised = (ResetState(), true);

// Sets the world matrix through the store and marks the transform changed.
void SetWorld(const Matrix& m) {
  // Going through GR_SetMatrix flushes the batch and updates the products, the device and the
  // shaders. The flag makes the next GR_ComputeVisibleRoomRect recompute.
  GR_SetMatrix(kMatrixWorld, m);
  g_transforms.transformChanged = true;
}

// World = world x m.
void MultiplyWorld(const Matrix& m) {
  // With the row-vector convention of GR_TransformVertex, v·(W·M) = (v·W)·M, so m is applied after
  // the existing world transform. Writing to a separate out keeps the multiply's inputs unchanged.
  Matrix out;
  Matrix_Multiply(&out, g_transforms.matrices[kMatrixWorld], m);
  SetWorld(out);
}

// The builders as values, for the world transform operations.
Matrix Built(void (*build)(Matrix*, float), float degrees) {
  // Turns one of the single-angle rotation builders into a returned matrix.
  Matrix m;
  build(&m, degrees);
  return m;
}
Matrix Translation(float x, float y, float z) {
  Matrix m;
  Matrix_BuildTranslation(&m, x, y, z);
  return m;
}
Matrix Scaling(float x, float y, float z) {
  Matrix m;
  Matrix_BuildScaling(&m, x, y, z);
  return m;
}
Matrix RotationAxis(float x, float y, float z, float degrees) {
  // The axis is a local copy, so the in-place normalising done by Matrix_BuildRotationAxis touches
  // only this copy.
  Vec3 axis{x, y, z};
  Matrix m;
  Matrix_BuildRotationAxis(&m, &axis, degrees);
  return m;
}

// The view looking straight down z at the centre of a rectangle, turned by the angle.
void SetCentredView(float x, float y, float width, float height, float angle, float eyeZ) {
  // The eye sits at (cx, cy, eyeZ) and looks at the rectangle's centre on z = 0.
  const float cx = x + width / 2, cy = y + height / 2;
  // The up vector is (sin a, cos a, 0) with a as the negated angle. Angle 0 gives up = (0, 1, 0).
  const float a = -angle * kDegToRad;
  Matrix view;
  Matrix_BuildLookAt(&view, Vec3{cx, cy, eyeZ}, Vec3{cx, cy, 0.0f}, Vec3{std::sin(a), std::cos(a), 0.0f});
  GR_SetMatrix(kMatrixView, view);
}

// static_cast truncates toward zero, not down, so -0.5 becomes 0 and 9.9 becomes 9.
int32_t Trunc(double v) { return static_cast<int32_t>(v); }

}  // namespace

TransformState& Transforms() {
  (void)g_initialised;
  return g_transforms;
}
// Also empties the world stack and turns 3-D mode off, because every field is reset.
void Transforms_Reset() { ResetState(); }

void GR_GetMatrix(int index, Matrix* out) {
  // Reads any of the five slots, including the two products. For an index outside 0..4, out is
  // left untouched.
  if (index >= 0 && index < 5) *out = g_transforms.matrices[index];
}

void GR_SetMatrix(int index, const Matrix& matrix) {
  RenderDevice* device = GR_Device();
  // Only view, projection and world (0..2) can be set. The products are always derived. Without a
  // device, nothing changes.
  if (!device || index < 0 || index > 2) return;
  // Flushing first makes geometry already queued draw with the old matrices.
  GR_Batch_Flush();
  Matrix* m = g_transforms.matrices;
  m[index] = matrix;
  // The half-pixel shift moves the projection's translation by half a pixel, since one pixel spans
  // 2/width in clip space. With a 640-wide viewport, 1/640 = 0.0015625 is taken from x and
  // 1/height is added to y.
  if (index == kMatrixProjection && g_transforms.halfPixel) {
    const DeviceViewport& viewport = GR_GetViewport();
    m[1].m[3][0] -= 1.0f / float(viewport.width);
    m[1].m[3][1] += 1.0f / float(viewport.height);
  }
  // Both products are rebuilt on every set, so slots 3 and 4 always match the current three
  // matrices.
  Matrix_Multiply(&m[kMatrixWorldView], m[kMatrixWorld], m[kMatrixView]);
  Matrix_Multiply(&m[kMatrixWorldViewProjection], m[kMatrixWorldView], m[kMatrixProjection]);
  // Maps slot 0 to View, 1 to Projection and 2 to World for the device.
  device->SetTransform(index == 0 ? TransformKind::View : index == 1 ? TransformKind::Projection : TransformKind::World,
                       m[index]);
  // The fog range is applied again only when the projection changes.
  if (index == kMatrixProjection) GR_ApplyFogRange();
  Shader_MatricesChanged();
}

// Transforms the point in place as a row vector times the world matrix, with w taken as 1 and the
// fourth column ignored.
void GR_TransformVertex(float* x, float* y, float* z) {
  const Matrix& w = g_transforms.matrices[kMatrixWorld];
  const float px = *x, py = *y, pz = *z;
  *x = px * w.m[0][0] + py * w.m[1][0] + pz * w.m[2][0] + w.m[3][0];
  *y = px * w.m[0][1] + py * w.m[1][1] + pz * w.m[2][1] + w.m[3][1];
  *z = px * w.m[0][2] + py * w.m[1][2] + pz * w.m[2][2] + w.m[3][2];
}

void Matrix_Identity(Matrix* out) {
  *out = Matrix{};
  for (int i = 0; i < 4; ++i) out->m[i][i] = 1.0f;
}

void Matrix_Multiply(Matrix* out, const Matrix& a, const Matrix& b) {
  // The result is built in r, so out may be the same object as a or b.
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  *out = r;
}

bool Matrix_Invert(Matrix* matrix) {
  // The matrix is read as 16 floats in row order. Each inv entry is a cofactor, already arranged
  // as the adjugate.
  const float* a = &matrix->m[0][0];
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // The determinant is expanded along the first row using the cofactors already computed.
  const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // Only an exactly zero determinant is refused. The matrix is then left unchanged and false is
  // returned.
  if (det == 0.0f) return false;
  const float scale = 1.0f / det;
  float* out = &matrix->m[0][0];
  for (int i = 0; i < 16; ++i) out[i] = inv[i] * scale;
  return true;
}

void Vec3_Normalize(Vec3* v) { Vec3_Normalized(v, *v); }

void Vec3_Normalized(Vec3* out, const Vec3& in) {
  // The length is the Euclidean norm, and each component is divided by it.
  const float length = std::sqrt(in.x * in.x + in.y * in.y + in.z * in.z);
  *out = Vec3{in.x / length, in.y / length, in.z / length};
}

// Left-handed: the columns are the camera's axes, the fourth row moves the eye to the origin.
void Matrix_BuildLookAt(Matrix* out, const Vec3& eye, const Vec3& at, const Vec3& up) {
  Vec3 z, x;
  // z is the viewing direction, x = up × z and y = z × x. So x and z are unit vectors, and y is a
  // unit vector whenever up is not parallel to z.
  Vec3_Normalized(&z, Vec3{at.x - eye.x, at.y - eye.y, at.z - eye.z});
  Vec3_Normalized(&x, Vec3{up.y * z.z - up.z * z.y, up.z * z.x - up.x * z.z, up.x * z.y - up.y * z.x});
  const Vec3 y{z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x};
  auto dot = [](const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  *out = Matrix{{{x.x, y.x, z.x, 0.0f},
                 {x.y, y.y, z.y, 0.0f},
                 {x.z, y.z, z.z, 0.0f},
                 {-dot(x, eye), -dot(y, eye), -dot(z, eye), 1.0f}}};
}

void Matrix_BuildPerspectiveFov(Matrix* out, float fovRadians, float aspect, float nearPlane, float farPlane) {
  // yScale is the cotangent of half the field of view; 90 degrees gives tan 45° = 1, so yScale =
  // 1.
  const float yScale = 1.0f / std::tan(fovRadians / 2);
  *out = Matrix{};
  out->m[0][0] = yScale / aspect;
  out->m[1][1] = yScale;
  // Depth maps view z = near to 0 and z = far to 1 after the divide by w = z. At z = near, (n·f −
  // n·f)/(f − n) = 0.
  out->m[2][2] = farPlane / (farPlane - nearPlane);
  out->m[2][3] = 1.0f;
  out->m[3][2] = -nearPlane * farPlane / (farPlane - nearPlane);
}

void Matrix_BuildPerspective(Matrix* out, float width, float height, float nearPlane, float farPlane) {
  *out = Matrix{};
  // Width and height are the extent of the view at the near plane. The callers pass width 1 with
  // near 1, so m00 = 2. With the eye at −width, the room rectangle's edges at depth 0 land exactly
  // on ±1.
  out->m[0][0] = 2 * nearPlane / width;
  out->m[1][1] = 2 * nearPlane / height;
  out->m[2][2] = farPlane / (farPlane - nearPlane);
  out->m[2][3] = 1.0f;
  out->m[3][2] = -nearPlane * farPlane / (farPlane - nearPlane);
}

void Matrix_BuildOrtho(Matrix* out, float width, float height, float nearPlane, float farPlane) {
  *out = Matrix{};
  // Maps view z from near to far onto 0..1 through (z − near)/(far − near).
  out->m[0][0] = 2 / width;
  out->m[1][1] = 2 / height;
  out->m[2][2] = 1 / (farPlane - nearPlane);
  out->m[3][2] = nearPlane / (nearPlane - farPlane);
  out->m[3][3] = 1.0f;
}

// The rotations turn by the negated angle, so that a positive angle is counter-clockwise on a
// screen whose y grows downward.
void Matrix_BuildRotationX(Matrix* out, float degrees) {
  const float a = -degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
  // Each rotation starts from identity, so only its four entries differ from it.
  Matrix_Identity(out);
  out->m[1][1] = c;
  out->m[1][2] = s;
  out->m[2][1] = -s;
  out->m[2][2] = c;
}

void Matrix_BuildRotationY(Matrix* out, float degrees) {
  const float a = -degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
  Matrix_Identity(out);
  out->m[0][0] = c;
  out->m[0][2] = -s;
  out->m[2][0] = s;
  out->m[2][2] = c;
}

void Matrix_BuildRotationZ(Matrix* out, float degrees) {
  const float a = -degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
  Matrix_Identity(out);
  out->m[0][0] = c;
  out->m[0][1] = s;
  out->m[1][0] = -s;
  out->m[1][1] = c;
}

void Matrix_BuildRotationAxis(Matrix* out, Vec3* axis, float degrees) {
  // The axis is normalised in place before use. Unlike the single-axis builders, this one does not
  // negate the angle; its callers pass −degrees.
  Vec3_Normalize(axis);
  const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a), t = 1 - c;
  const float x = axis->x, y = axis->y, z = axis->z;
  Matrix_Identity(out);
  out->m[0][0] = c + x * x * t;
  out->m[0][1] = x * y * t + z * s;
  out->m[0][2] = x * z * t - y * s;
  out->m[1][0] = x * y * t - z * s;
  out->m[1][1] = c + y * y * t;
  out->m[1][2] = y * z * t + x * s;
  out->m[2][0] = x * z * t + y * s;
  out->m[2][1] = y * z * t - x * s;
  out->m[2][2] = c + z * z * t;
}

void Matrix_BuildTranslation(Matrix* out, float x, float y, float z) {
  Matrix_Identity(out);
  // The translation sits in the fourth row to match the row-vector convention.
  out->m[3][0] = x;
  out->m[3][1] = y;
  out->m[3][2] = z;
}

void Matrix_BuildScaling(Matrix* out, float x, float y, float z) {
  Matrix_Identity(out);
  out->m[0][0] = x;
  out->m[1][1] = y;
  out->m[2][2] = z;
}

void GR_SetViewLookAt(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float upX, float upY,
                      float upZ) {
  Matrix view;
  Matrix_BuildLookAt(&view, Vec3{fromX, fromY, fromZ}, Vec3{toX, toY, toZ}, Vec3{upX, upY, upZ});
  GR_SetMatrix(kMatrixView, view);
  g_transforms.transformChanged = true;
}

void GR_SetProjectionExt(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float upX,
                         float upY, float upZ, float angle, float aspect, float nearPlane, float farPlane) {
  // The view is set first, and then the perspective projection built from a field-of-view angle
  // given in degrees.
  GR_SetViewLookAt(fromX, fromY, fromZ, toX, toY, toZ, upX, upY, upZ);
  g_transforms.nearPlane = nearPlane;
  g_transforms.farPlane = farPlane;
  g_transforms.fogOrthographic = false;
  Matrix projection;
  Matrix_BuildPerspectiveFov(&projection, angle * kDegToRad, aspect, nearPlane, farPlane);
  GR_SetMatrix(kMatrixProjection, projection);
  g_transforms.gameProjection = false;
  g_transforms.transformChanged = true;
}

void GR_SetProjectionOrtho(float x, float y, float width, float height, float angle) {
  // The eye at z = −16000 with near 1 and far 32000 keeps view z from 1 to 32000, which is world z
  // from −15999 to 16000. World z = 0 maps to about 0.5.
  SetCentredView(x, y, width, height, angle, -16000.0f);
  g_transforms.nearPlane = 1.0f;
  g_transforms.farPlane = 32000.0f;
  g_transforms.fogOrthographic = true;
  Matrix projection;
  // The negated height flips y, so y grows downward on screen.
  Matrix_BuildOrtho(&projection, width, -height, 1.0f, 32000.0f);
  GR_SetMatrix(kMatrixProjection, projection);
  g_transforms.gameProjection = true;
  g_transforms.transformChanged = true;
}

void GR_SetProjectionPerspective(float x, float y, float width, float height, float angle) {
  // The eye at −width makes the rectangle exactly fill the view at z = 0, given this perspective
  // with width 1 and height height/width.
  SetCentredView(x, y, width, height, angle, -width);
  g_transforms.nearPlane = 1.0f;
  g_transforms.farPlane = 32000.0f;
  g_transforms.fogOrthographic = false;
  Matrix projection;
  Matrix_BuildPerspective(&projection, 1.0f, height / width, 1.0f, 32000.0f);
  GR_SetMatrix(kMatrixProjection, projection);
  g_transforms.gameProjection = false;
  g_transforms.transformChanged = true;
}

void GR_SetViewProjection(float x, float y, float width, float height, float angle) {
  float* r = g_transforms.viewRect;
  // Stores the rectangle and angle, then recomputes the bounds used by GR_ComputeVisibleRoomRect.
  // gameProjection and transformChanged are left as they are.
  r[0] = x, r[1] = y, r[2] = width, r[3] = height, r[4] = angle;
  GR_ComputeViewBounds(x, y, width, height, angle);
  g_transforms.nearPlane = 1.0f;
  g_transforms.farPlane = 32000.0f;
  Matrix projection;
  // Perspective is used only when 3-D mode is on and the render settings ask for it. Otherwise the
  // projection is orthographic, with y flipped only while 3-D mode is off.
  if (g_transforms.mode3D && GR_RenderSettings().perspective) {
    SetCentredView(x, y, width, height, angle, -width);
    g_transforms.fogOrthographic = false;
    Matrix_BuildPerspective(&projection, 1.0f, height / width, 1.0f, 32000.0f);
  } else {
    SetCentredView(x, y, width, height, angle, -16000.0f);
    g_transforms.fogOrthographic = true;
    Matrix_BuildOrtho(&projection, width, g_transforms.mode3D ? height : -height, 1.0f, 32000.0f);
  }
  GR_SetMatrix(kMatrixProjection, projection);
}

void GR_Transform_SetIdentity() { SetWorld(IdentityMatrix()); }

void GR_Transform_SetTranslation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void GR_Transform_SetScaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }
void GR_Transform_SetRotationX(float degrees) { SetWorld(Built(Matrix_BuildRotationX, degrees)); }
void GR_Transform_SetRotationY(float degrees) { SetWorld(Built(Matrix_BuildRotationY, degrees)); }
void GR_Transform_SetRotationZ(float degrees) { SetWorld(Built(Matrix_BuildRotationZ, degrees)); }
void GR_Transform_SetRotationAxis(float x, float y, float z, float degrees) {
  // The angle is negated here, so that, as with the single-axis rotations, a positive angle turns
  // the same way.
  SetWorld(RotationAxis(x, y, z, -degrees));
}

void GR_Transform_AddTranslation(float x, float y, float z) { MultiplyWorld(Translation(x, y, z)); }
void GR_Transform_AddScaling(float x, float y, float z) { MultiplyWorld(Scaling(x, y, z)); }
void GR_Transform_AddRotationX(float degrees) { MultiplyWorld(Built(Matrix_BuildRotationX, degrees)); }
void GR_Transform_AddRotationY(float degrees) { MultiplyWorld(Built(Matrix_BuildRotationY, degrees)); }
void GR_Transform_AddRotationZ(float degrees) { MultiplyWorld(Built(Matrix_BuildRotationZ, degrees)); }
void GR_Transform_AddRotationAxis(float x, float y, float z, float degrees) {
  MultiplyWorld(RotationAxis(x, y, z, -degrees));
}

// Only resets the index; the stored matrices stay in the array.
void GR_TransformStack_Clear() { g_transforms.stackTop = -1; }
bool GR_TransformStack_Empty() { return g_transforms.stackTop < 0; }

bool GR_TransformStack_Push() {
  // Full at 50 entries, when stackTop is 49. The push then fails without storing anything.
  if (g_transforms.stackTop >= kTransformStackSize - 1) return false;
  ++g_transforms.stackTop;
  g_transforms.stack[g_transforms.stackTop] = g_transforms.matrices[kMatrixWorld];
  return true;
}

bool GR_TransformStack_Pop() {
  if (g_transforms.stackTop < 0) return false;
  // Pop restores the saved world and drops it. Top restores it and keeps it. Discard drops it
  // without restoring.
  SetWorld(g_transforms.stack[g_transforms.stackTop]);
  --g_transforms.stackTop;
  return true;
}

bool GR_TransformStack_Top() {
  if (g_transforms.stackTop < 0) return false;
  SetWorld(g_transforms.stack[g_transforms.stackTop]);
  return true;
}

bool GR_TransformStack_Discard() {
  if (g_transforms.stackTop < 0) return false;
  --g_transforms.stackTop;
  return true;
}

bool GR_Set3DMode(bool on) {
  // Work is done only on a real change, and the batch is flushed before perspective and depth
  // testing switch. The function always answers true.
  if (on != g_transforms.mode3D) {
    GR_Batch_Flush();
    g_transforms.mode3D = on;
    GR_SetPerspective(on);
    GR_SetZEnable(on);
  }
  return true;
}

bool GR_Get3DMode() { return g_transforms.mode3D; }

// GR_3DDepthFor keeps 0 while 3-D mode is off and otherwise clamps the depth to ±16000.
void GR_Set3DDepth(float depth) { g_transforms.depth3D = GR_3DDepthFor(g_transforms, depth); }

float GR_Get3DDepth() { return g_transforms.depth3D; }

void GR_ComputeViewBounds(float x, float y, float width, float height, float angle) {
  int32_t* b = g_transforms.viewBounds;
  // With no real rotation, the rectangle is widened by just under 1 on each side and then
  // truncated. With x = 10.5 and width 100, this gives left 9 and right 111.
  if (std::fabs(angle) < 0.001f) {
    const double margin = double(0.999f);
    b[0] = Trunc(double(x) - margin);
    b[1] = Trunc(double(y) - margin);
    b[2] = Trunc(double(x) + double(width) + margin);
    b[3] = Trunc(double(y) + double(height) + margin);
    return;
  }
  const float a = angle * kDegToRad;
  const float s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
  // A turned rectangle is replaced by its upright bounding box, centred where the rectangle's
  // centre is. For example, 100×50 at 90 degrees with x = y = 0 gives 25, −25, 75, 75.
  const float bw = c * width + s * height, bh = s * width + c * height;
  b[0] = Trunc(x + (width - bw) / 2);
  b[1] = Trunc(y + (height - bh) / 2);
  b[2] = Trunc(x + (width + bw) / 2);
  b[3] = Trunc(y + (height + bh) / 2);
}

void GR_ComputeVisibleRoomRect() {
  // Recomputes only after a world or view change has set the flag. GR_SetViewProjection alone does
  // not set it.
  if (!g_transforms.transformChanged) return;
  Matrix m = g_transforms.matrices[kMatrixWorld];
  Matrix_Invert(&m);  // a singular world matrix is used as it is
  const int32_t* b = g_transforms.viewBounds;
  const float corners[4][2] = {{float(b[0]), float(b[1])}, {float(b[2]), float(b[1])}, {float(b[2]), float(b[3])},
                               {float(b[0]), float(b[3])}};
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    // Each corner is mapped through the inverse world matrix in 2-D only, ignoring z and w.
    const float x = corners[i][0] * m.m[0][0] + corners[i][1] * m.m[1][0] + m.m[3][0];
    const float y = corners[i][0] * m.m[0][1] + corners[i][1] * m.m[1][1] + m.m[3][1];
    // The first corner seeds all four extremes, so the zero starting values never count.
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || x > maxX) maxX = x;
    if (i == 0 || y < minY) minY = y;
    if (i == 0 || y > maxY) maxY = y;
  }
  int32_t* r = g_transforms.visibleRoom;
  r[0] = Trunc(minX);
  r[1] = Trunc(minY);
  r[2] = Trunc(maxX);
  r[3] = Trunc(maxY);
  g_transforms.transformChanged = false;
}

// Only sets the flag. The shift takes effect at the next projection set and does not change the
// projection already in place.
void GR_SetHalfPixelAdjust(bool on) { g_transforms.halfPixel = on; }
