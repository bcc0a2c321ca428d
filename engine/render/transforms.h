// Transforms: the view, projection and world matrices with their products, the standard matrix
// builders, the engine's 2-D view projection, the visible room rectangle, the world-transform
// stack and the 3-D mode switch.
#pragma once

#include <cstdint>

#include "engine/render/device/render_device.h"

enum MatrixIndex : int {
  kMatrixView = 0,
  kMatrixProjection = 1,
  kMatrixWorld = 2,
  kMatrixWorldView = 3,
  kMatrixWorldViewProjection = 4,
};

struct Vec3 {
  float x, y, z;
};

constexpr int kTransformStackSize = 50;

struct TransformState {
  Matrix matrices[5];
  bool halfPixel = true;
  float primitiveOffsetX = 1.0f, primitiveOffsetY = 1.0f;
  bool transformChanged = false;
  bool fogOrthographic = false;
  bool gameProjection = false;
  float nearPlane = 1.0f, farPlane = 32000.0f;
  float viewRect[5] = {};  // x, y, width, height, angle
  int32_t viewBounds[4] = {};   // left, top, right, bottom
  int32_t visibleRoom[4] = {};  // left, top, right, bottom
  Matrix stack[kTransformStackSize];
  int stackTop = -1;
  bool mode3D = false;
  float depth3D = 0.0f;
};
TransformState& Transforms();
void Transforms_Reset();

// Matrix store
void GR_GetMatrix(int index, Matrix* out);
void GR_SetMatrix(int index, const Matrix& matrix);
void GR_TransformVertex(float* x, float* y, float* z);

// Matrix construction (angles in degrees unless said otherwise)
void Matrix_Identity(Matrix* out);
void Matrix_Multiply(Matrix* out, const Matrix& a, const Matrix& b);
bool Matrix_Invert(Matrix* matrix);
void Vec3_Normalize(Vec3* v);
void Vec3_Normalized(Vec3* out, const Vec3& in);
void Matrix_BuildLookAt(Matrix* out, const Vec3& eye, const Vec3& at, const Vec3& up);
void Matrix_BuildPerspectiveFov(Matrix* out, float fovRadians, float aspect, float nearPlane, float farPlane);
void Matrix_BuildPerspective(Matrix* out, float width, float height, float nearPlane, float farPlane);
void Matrix_BuildOrtho(Matrix* out, float width, float height, float nearPlane, float farPlane);
void Matrix_BuildRotationX(Matrix* out, float degrees);
void Matrix_BuildRotationY(Matrix* out, float degrees);
void Matrix_BuildRotationZ(Matrix* out, float degrees);
void Matrix_BuildRotationAxis(Matrix* out, Vec3* axis, float degrees);
void Matrix_BuildTranslation(Matrix* out, float x, float y, float z);
void Matrix_BuildScaling(Matrix* out, float x, float y, float z);

// Projection set-ups
void GR_SetViewLookAt(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float upX, float upY,
                      float upZ);
void GR_SetProjectionExt(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float upX,
                         float upY, float upZ, float angle, float aspect, float nearPlane, float farPlane);
void GR_SetProjectionOrtho(float x, float y, float width, float height, float angle);
void GR_SetProjectionPerspective(float x, float y, float width, float height, float angle);
void GR_SetViewProjection(float x, float y, float width, float height, float angle);

// World transform operations
void GR_Transform_SetIdentity();
void GR_Transform_SetTranslation(float x, float y, float z);
void GR_Transform_SetScaling(float x, float y, float z);
void GR_Transform_SetRotationX(float degrees);
void GR_Transform_SetRotationY(float degrees);
void GR_Transform_SetRotationZ(float degrees);
void GR_Transform_SetRotationAxis(float x, float y, float z, float degrees);
void GR_Transform_AddTranslation(float x, float y, float z);
void GR_Transform_AddScaling(float x, float y, float z);
void GR_Transform_AddRotationX(float degrees);
void GR_Transform_AddRotationY(float degrees);
void GR_Transform_AddRotationZ(float degrees);
void GR_Transform_AddRotationAxis(float x, float y, float z, float degrees);

// World transform stack
void GR_TransformStack_Clear();
bool GR_TransformStack_Empty();
bool GR_TransformStack_Push();
bool GR_TransformStack_Pop();
bool GR_TransformStack_Top();
bool GR_TransformStack_Discard();

// The 3-D switch
bool GR_Set3DMode(bool on);
bool GR_Get3DMode();
void GR_Set3DDepth(float depth);
// The depth GR_Set3DDepth keeps: the given one within +-16000 while 3-D is on, else 0 (inline for
// the frame's draw, which sets it for every instance and tile).
inline float GR_3DDepthFor(const TransformState& transforms, float depth) {
  if (!transforms.mode3D) return 0.0f;
  return depth < -16000.0f ? -16000.0f : depth > 16000.0f ? 16000.0f : depth;
}
float GR_Get3DDepth();

// Visible area
void GR_ComputeViewBounds(float x, float y, float width, float height, float angle);
void GR_ComputeVisibleRoomRect();

// The manual clear suspends the half-pixel shift while it draws with identity matrices.
void GR_SetHalfPixelAdjust(bool on);
