// The 3-D built-ins over the builder, the models, the transforms, the render-state cache and the
// lights.
#include "engine/render/d3d_builtins.h"

#include <cmath>
#include <cstdint>

#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value.h"
#include "engine/render/batch.h"
#include "engine/core/console.h"
#include "engine/render/lights.h"
#include "engine/render/model.h"
#include "engine/render/prim3d.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"

namespace {

// Planes in the order left, right, top, bottom, near, far, with normals pointing inwards.
// F_FrustumBuild fills them, F_FrustumTestSphere and D3D_FrustumPlanes read them, and D3D_Reset
// zeroes them. An all-zero plane rejects no sphere with a radius of 0 or more, so the sphere test
// answers 1 before the first build.
FrustumPlane g_frustum[6] = {};

// Gives a handler the signature that Row::handler holds. The two instance parameters are unnamed,
// so a body written with this macro cannot use them. A handler that does not touch result leaves
// it as the caller passed it in.
#define D3D_BUILTIN(name) \
  void name([[maybe_unused]] Value& result, CInstance*, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] Value* args)

// The thin wrappers check neither counts nor kinds: arguments are read as reals, and one the
// call did not pass reads as 0.
double R(int argc, Value* args, int i) { return i < argc ? GetArgReal(args, i) : 0.0; }
// Narrowing to float keeps about seven significant digits: 16777217 becomes 16777216. Ids, colours
// and textures are therefore read through I, Colour and Texture.
float F(int argc, Value* args, int i) { return float(R(argc, args, i)); }
// True from 0.5 up: 0.5 and 3 are true, while 0.49, -1 and an argument that was not passed are
// false.
bool B(int argc, Value* args, int i) { return R(argc, args, i) >= 0.5; }
// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t I(int argc, Value* args, int i) {
  const double v = std::round(R(argc, args, i));
  // Converting an out-of-range double to int32_t is undefined in C++, so the value is clamped
  // first: 3e9 gives INT32_MAX. NaN fails each comparison and ends as INT32_MIN.
  return v >= -2147483648.0 && v <= 2147483647.0 ? int32_t(v) : v > 0 ? INT32_MAX : INT32_MIN;
}
// A 24-bit engine colour passes unchanged. A negative number wraps, so -1 becomes 0xFFFFFFFF.
uint32_t Colour(int argc, Value* args, int i) { return uint32_t(I(argc, args, i)); }
// A texture argument: a pointer or a number, resolved (never dereferenced) by the builder.
int64_t Texture(int argc, Value* args, int i) {
  // The same -1 that F_D3DPrimitiveBegin passes when there is no texture.
  if (i >= argc) return -1;
  const Value& v = args[i];
  if (v.Is(ValueKind::Pointer)) return int64_t(reinterpret_cast<intptr_t>(v.ptr));
  // Integer kinds are taken directly: sent through a double, a 64-bit value above 2 to the 53rd
  // could lose its low bits.
  if (v.Is(ValueKind::Int32)) return v.i32;
  if (v.Is(ValueKind::Int64)) return v.i64;
  const double d = GetArgReal(args, i);
  // The limits lie just inside the int64_t range of about 9.22e18, which keeps the cast defined. A
  // fraction is cut off, and NaN fails the test and gives -1.
  return d >= -9.2e18 && d <= 9.2e18 ? int64_t(d) : -1;
}

// Needs argc and args in scope, so it works only inside a handler. It is undefined again after the
// last handler to keep so short a name out of the code below.
#define A(i) F(argc, args, i)

// 3-D mode and render state
D3D_BUILTIN(F_D3DStart) {
  GR_Set3DMode(true);
  result.SetReal(1);
}
D3D_BUILTIN(F_D3DEnd) {
  GR_Set3DMode(false);
  result.SetReal(1);
}
D3D_BUILTIN(F_D3DSetPerspective) { GR_SetPerspective(B(argc, args, 0)); }
// This sets the depth test; depth writes are a separate state, set by F_D3DSetZWriteEnable.
D3D_BUILTIN(F_D3DSetHidden) { GR_SetZEnable(B(argc, args, 0)); }
D3D_BUILTIN(F_D3DSetDepth) { GR_Set3DDepth(A(0)); }
D3D_BUILTIN(F_D3DSetShading) { GR_SetShading(B(argc, args, 0)); }
D3D_BUILTIN(F_D3DSetFog) {
  auto sixteen = [&](int i) {
    const double v = R(argc, args, i);
    return int(int16_t(v >= -2147483648.0 && v <= 2147483647.0 ? int32_t(v) : 0));
  };
  GR_SetFog(B(argc, args, 0), Colour(argc, args, 1), sixteen(2), sixteen(3));
}
D3D_BUILTIN(F_D3DSetCulling) { GR_SetCulling(B(argc, args, 0)); }
D3D_BUILTIN(F_D3DSetZWriteEnable) { GR_SetZWriteEnable(B(argc, args, 0)); }

// The immediate primitive
D3D_BUILTIN(F_D3DPrimitiveBegin) { GR_Prim_Begin(I(argc, args, 0), -1); }
// Called without its second argument, it passes -1 and does the same as F_D3DPrimitiveBegin.
D3D_BUILTIN(F_D3DPrimitiveBeginTexture) { GR_Prim_Begin(I(argc, args, 0), Texture(argc, args, 1)); }
D3D_BUILTIN(F_D3DPrimitiveEnd) { GR_Prim_End(); }
D3D_BUILTIN(F_D3DVertex) { GR_Prim_Vertex(A(0), A(1), A(2)); }
// The vertex handlers share one argument order: position, normal, texture coordinates, then colour
// and alpha, with the groups a variant lacks left out. Colour is read as an integer and alpha as a
// float, so a new variant must not read the colour through A.
D3D_BUILTIN(F_D3DVertexColour) { GR_Prim_VertexColour(A(0), A(1), A(2), Colour(argc, args, 3), A(4)); }
D3D_BUILTIN(F_D3DVertexTexture) { GR_Prim_VertexTexture(A(0), A(1), A(2), A(3), A(4)); }
D3D_BUILTIN(F_D3DVertexTextureColour) {
  GR_Prim_VertexTextureColour(A(0), A(1), A(2), A(3), A(4), Colour(argc, args, 5), A(6));
}
D3D_BUILTIN(F_D3DVertexNormal) { GR_Prim_VertexNormal(A(0), A(1), A(2), A(3), A(4), A(5)); }
D3D_BUILTIN(F_D3DVertexNormalColour) {
  GR_Prim_VertexNormalColour(A(0), A(1), A(2), A(3), A(4), A(5), Colour(argc, args, 6), A(7));
}
D3D_BUILTIN(F_D3DVertexNormalTexture) { GR_Prim_VertexNormalTexture(A(0), A(1), A(2), A(3), A(4), A(5), A(6), A(7)); }
D3D_BUILTIN(F_D3DVertexNormalTextureColour) {
  GR_Prim_VertexNormalTextureColour(A(0), A(1), A(2), A(3), A(4), A(5), A(6), A(7), Colour(argc, args, 8), A(9));
}

// Shapes
D3D_BUILTIN(F_D3DDrawBlock) { GR_Shape_Block(A(0), A(1), A(2), A(3), A(4), A(5), Texture(argc, args, 6), A(7), A(8)); }
// In the shape handlers argument 6 is the texture, so it goes through Texture rather than A, where
// a pointer would lose its low bits. The cylinder and the cone then have the closed flag at 9 and
// an integer at 10; the ellipsoid has no flag, so its integer is at 9.
D3D_BUILTIN(F_D3DDrawCylinder) {
  GR_Shape_Cylinder(A(0), A(1), A(2), A(3), A(4), A(5), Texture(argc, args, 6), A(7), A(8), B(argc, args, 9),
                    I(argc, args, 10));
}
D3D_BUILTIN(F_D3DDrawCone) {
  GR_Shape_Cone(A(0), A(1), A(2), A(3), A(4), A(5), Texture(argc, args, 6), A(7), A(8), B(argc, args, 9),
                I(argc, args, 10));
}
D3D_BUILTIN(F_D3DDrawEllipsoid) {
  GR_Shape_Ellipsoid(A(0), A(1), A(2), A(3), A(4), A(5), Texture(argc, args, 6), A(7), A(8), I(argc, args, 9));
}
D3D_BUILTIN(F_D3DDrawWall) { GR_Shape_Wall(A(0), A(1), A(2), A(3), A(4), A(5), Texture(argc, args, 6), A(7), A(8)); }
D3D_BUILTIN(F_D3DDrawFloor) { GR_Shape_Floor(A(0), A(1), A(2), A(3), A(4), A(5), Texture(argc, args, 6), A(7), A(8)); }

// Projections
D3D_BUILTIN(F_D3DSetProjection) { GR_SetViewLookAt(A(0), A(1), A(2), A(3), A(4), A(5), A(6), A(7), A(8)); }
D3D_BUILTIN(F_D3DSetProjectionExt) {
  GR_SetProjectionExt(A(0), A(1), A(2), A(3), A(4), A(5), A(6), A(7), A(8), A(9), A(10), A(11), A(12));
}
D3D_BUILTIN(F_D3DSetProjectionOrtho) { GR_SetProjectionOrtho(A(0), A(1), A(2), A(3), A(4)); }
D3D_BUILTIN(F_D3DSetProjectionPerspective) { GR_SetProjectionPerspective(A(0), A(1), A(2), A(3), A(4)); }

// The world transform and its stack
D3D_BUILTIN(F_D3DTransformSetIdentity) { GR_Transform_SetIdentity(); }
D3D_BUILTIN(F_D3DTransformSetTranslation) { GR_Transform_SetTranslation(A(0), A(1), A(2)); }
D3D_BUILTIN(F_D3DTransformSetScaling) { GR_Transform_SetScaling(A(0), A(1), A(2)); }
D3D_BUILTIN(F_D3DTransformSetRotationX) { GR_Transform_SetRotationX(A(0)); }
D3D_BUILTIN(F_D3DTransformSetRotationY) { GR_Transform_SetRotationY(A(0)); }
D3D_BUILTIN(F_D3DTransformSetRotationZ) { GR_Transform_SetRotationZ(A(0)); }
D3D_BUILTIN(F_D3DTransformSetRotationAxis) { GR_Transform_SetRotationAxis(A(0), A(1), A(2), A(3)); }
D3D_BUILTIN(F_D3DTransformAddTranslation) { GR_Transform_AddTranslation(A(0), A(1), A(2)); }
D3D_BUILTIN(F_D3DTransformAddScaling) { GR_Transform_AddScaling(A(0), A(1), A(2)); }
D3D_BUILTIN(F_D3DTransformAddRotationX) { GR_Transform_AddRotationX(A(0)); }
D3D_BUILTIN(F_D3DTransformAddRotationY) { GR_Transform_AddRotationY(A(0)); }
D3D_BUILTIN(F_D3DTransformAddRotationZ) { GR_Transform_AddRotationZ(A(0)); }
D3D_BUILTIN(F_D3DTransformAddRotationAxis) { GR_Transform_AddRotationAxis(A(0), A(1), A(2), A(3)); }
D3D_BUILTIN(F_D3DTransformStackClear) { GR_TransformStack_Clear(); }
// From here on the stack handlers hand the bool of the stack call to the script as 1 or 0;
// F_D3DTransformStackClear above sets no result.
D3D_BUILTIN(F_D3DTransformStackEmpty) { result.SetReal(GR_TransformStack_Empty() ? 1 : 0); }
D3D_BUILTIN(F_D3DTransformStackPush) { result.SetReal(GR_TransformStack_Push() ? 1 : 0); }
D3D_BUILTIN(F_D3DTransformStackPop) { result.SetReal(GR_TransformStack_Pop() ? 1 : 0); }
D3D_BUILTIN(F_D3DTransformStackTop) { result.SetReal(GR_TransformStack_Top() ? 1 : 0); }
D3D_BUILTIN(F_D3DTransformStackDiscard) { result.SetReal(GR_TransformStack_Discard() ? 1 : 0); }

// Returns void, so a handler can write return Fatal(...) to report and leave in one statement. The
// handlers do this before they write result, which therefore stays as it was passed in.
void Fatal(const char* message) { ReportError(message, true); }
// Looks at the stored kind, not at whether the value could be converted: a Bool or an Int32 is
// refused here, although the thin wrappers would go on to read it as a number.
bool IsReal(const Value& v) { return v.Is(ValueKind::Real); }

// A new one-row array of the values.
void RealArray(Value& result, const float* values, int n) {
  // What result held is released before the fields are overwritten, since afterwards nothing would
  // refer to it. The callers pass values from their own locals, so freeing result cannot pull the
  // source away.
  Value_Free(&result);
  result = Value::MakeUndefined();
  result.kind = uint32_t(ValueKind::Array);
  result.arr = RefArray_New(&result);
  for (int i = n - 1; i >= 0; --i) {  // the last first: the row grows once
    const Value v = Value::MakeReal(values[i]);
    RefArray_Grow(&result, &v, i);
  }
}

// The 16 values of an array's first row; false when it is not exactly 16 long.
bool MatrixOf(const Value& v, Matrix* out) {
  // The length must be exactly 16, and rows after the first are ignored. On false nothing has been
  // written to out, so the caller must not use it.
  if (!v.arr || v.arr->rowCount < 1 || !v.arr->rows || v.arr->rows[0].length != 16) return false;
  const ArrayRow& row = v.arr->rows[0];
  for (int i = 0; i < 16; ++i) {
    const Value& e = row.values[i];
    // Element i goes to row i / 4 and column i % 4, so element 7 lands in m[1][3]. RealArray emits
    // a matrix in the same order, which lets an array from matrix_get go straight back into
    // matrix_set. Real and Bool values are both read from the real field; other kinds are
    // converted.
    out->m[i / 4][i % 4] = e.Is(ValueKind::Real) || e.Is(ValueKind::Bool) ? float(e.real) : float(Value_ToReal(&e));
  }
  return true;
}

// Unlike the thin wrappers, this one insists on exactly three Reals. The point is transformed in
// place in v and returned as a new array of three.
D3D_BUILTIN(F_D3DTransformVertex) {
  if (argc != 3) return Fatal("Illegal argument count or type");
  for (int i = 0; i < 3; ++i)
    if (!IsReal(args[i])) return Fatal("Illegal argument type");
  float v[3] = {float(args[0].real), float(args[1].real), float(args[2].real)};
  GR_TransformVertex(&v[0], &v[1], &v[2]);
  RealArray(result, v, 3);
}

D3D_BUILTIN(F_MatrixGet) {
  if (argc != 1) return Fatal("Illegal argument count");
  if (!IsReal(args[0])) return Fatal("Illegal argument type");
  const double type = args[0].real;
  // The negated form also refuses NaN, which would slip past a test for type <= -1 || type >= 3
  // and reach the cast. Values between -1 and 0 count as 0, and 2.9 counts as 2.
  if (!(type > -1 && type < 3)) return Fatal("Illegal matrix type");  // truncated into 0..2
  Matrix m;
  GR_GetMatrix(int(type), &m);
  RealArray(result, &m.m[0][0], 16);
}

D3D_BUILTIN(F_MatrixSet) {
  if (argc != 2) return Fatal("Illegal argument count");
  if (!IsReal(args[0]) || !args[1].Is(ValueKind::Array)) return Fatal("Illegal argument type");
  const double type = args[0].real;
  if (!(type > -1 && type < 3)) return Fatal("Illegal matrix type");  // truncated into 0..2
  Matrix m;
  // The array is converted completely before GR_SetMatrix runs, so a bad one leaves the current
  // matrix as it was.
  if (!MatrixOf(args[1], &m)) return Fatal("Illegal matrix");
  GR_SetMatrix(int(type), m);
}

// Arguments 0 to 2 are the translation, 3 to 5 the angles in degrees about x, y and z, and 6 to 8
// the scales. The translation sits in the last row, the layout for row vectors. With scales of 1,
// the upper 3 x 3 part turns about y first, then x, then z.
D3D_BUILTIN(F_MatrixBuild) {
  if (argc != 9) return Fatal("Illegal argument count or type");
  for (int i = 0; i < 9; ++i)
    if (!IsReal(args[i])) return Fatal("Illegal argument type");
  // Converts degrees to radians and flips the sign: 90 becomes about -1.5708. A z angle of 90
  // alone gives sz = -1 and cz near 0, so the first row is about (0, -1, 0): the x axis turns to
  // -y, which is up where y grows downwards.
  auto radians = [&](int i) { return -(float(args[i].real) * 0.01745329238474369f); };
  const float ax = radians(3), ay = radians(4), az = radians(5);
  const double sx = std::sin(ax), cx = std::cos(ax), sy = std::sin(ay), cy = std::cos(ay), sz = std::sin(az),
               cz = std::cos(az);
  // The factors are single precision; each product is formed in double and stored as a float.
  auto f = [](double v) { return double(float(v)); };
  // These and the scales are floats held in doubles. Using sx or cx directly in the products below
  // could change the last bits of the result.
  const double fsx = f(sx), fcx = f(cx), fsy = f(sy), fcy = f(cy), fsz = f(sz), fcz = f(cz);
  const double xs = f(args[6].real), ys = f(args[7].real), zs = f(args[8].real);
  const float m[16] = {float((fcy * fcz - fsy * fsx * fsz) * xs), float((fsy * fsx * fcz + fcy * fsz) * ys),
                       float(-fsy * fcx * zs),                      0,
                       float(-fsz * fcx * xs),                      float(fcz * fcx * ys),
                       float(fsx * zs),                             0,
                       float((fsx * fsz * fcy + fcz * fsy) * xs),   float((fsz * fsy - fsx * fcz * fcy) * ys),
                       float(fcy * fcx * zs),                       0,
                       float(args[0].real),                         float(args[1].real),
                       float(args[2].real),                         1};
  RealArray(result, m, 16);
}

D3D_BUILTIN(F_MatrixMultiply) {
  if (argc != 2) return Fatal("Illegal argument count");
  if (!args[0].Is(ValueKind::Array) || !args[1].Is(ValueKind::Array)) return Fatal("Illegal argument type");
  Matrix a, b, out;
  // Both arrays are copied into matrices first, so passing the same array twice is fine. The first
  // argument is the left factor, the place the view has in F_FrustumBuild.
  if (!MatrixOf(args[0], &a) || !MatrixOf(args[1], &b)) return Fatal("Illegal matrix");
  Matrix_Multiply(&out, a, b);
  RealArray(result, &out.m[0][0], 16);
}

// Takes the planes from the view and projection set at this moment. They do not follow later
// changes, so a script has to call it again after moving the camera and before the sphere tests.
D3D_BUILTIN(F_FrustumBuild) {
  if (argc != 0) return Fatal("Illegal argument count or type");
  Matrix view, projection, m;
  GR_GetMatrix(kMatrixView, &view);
  GR_GetMatrix(kMatrixProjection, &projection);
  Matrix_Multiply(&m, view, projection);
  auto col = [&](int j, int r) { return m.m[r][j]; };  // entry of row r + 1, column j + 1
  for (int side = 0; side < 6; ++side) {
    FrustumPlane& p = g_frustum[side];
    float e[4];
    for (int r = 0; r < 4; ++r) {
      const float c1 = col(0, r), c2 = col(1, r), c3 = col(2, r), c4 = col(3, r);
      // For a row vector times m, the columns c1 to c4 yield clip x, y, z and w. A visible point
      // has -w <= x <= w, -w <= y <= w and 0 <= z <= w, and each bound is one plane: x >= -w gives
      // c4 + c1 (left), and z >= 0 gives c3 alone (near). The depth range starts at 0, so near is
      // not c4 + c3.
      const float values[6] = {c4 + c1, c4 - c1, c4 - c2, c4 + c2, c3, c4 - c3};
      // Row r supplies one coefficient of the plane: r = 0, 1 and 2 the normal, r = 3 the
      // distance.
      e[r] = values[side];
    }
    // The whole plane is scaled, d too: a, b, c alone would leave the distances of
    // frustum_test_sphere in the projection's units rather than the room's.
    const float s = 1.0f / std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    // A normal of (0, 0, 2) with d = 10 gives s = 0.5 and is stored as (0, 0, 1) with d = 5. With
    // unit normals, the plane equation yields a length that a radius can be added to.
    p = FrustumPlane{e[0] * s, e[1] * s, e[2] * s, e[3] * s};
  }
  result.SetReal(0);
}

// Answers 0 as soon as the sphere lies wholly outside one plane, otherwise 1. It reads the planes
// stored by F_FrustumBuild, not the current matrices.
D3D_BUILTIN(F_FrustumTestSphere) {
  if (argc != 4) return Fatal("Illegal argument count");
  if (!IsReal(args[0])) return Fatal("Illegal argument type");
  const float x = float(args[0].real), y = A(1), z = A(2), r = A(3);
  // The sum is the signed distance of the centre plus the radius. A centre 3 units outside a plane
  // gives 2 with radius 5 and passes, but -1 with radius 2 and fails. Near an edge or corner a
  // sphere can miss the frustum and still pass all six planes, so 1 means possibly visible.
  for (const FrustumPlane& p : g_frustum)
    if (p.a * x + p.b * y + p.c * z + p.d + r < 0.0f) {
      result.SetReal(0);
      return;
    }
  result.SetReal(1);
}

// Models: the id is rounded in every call; the record adders keep the values of the table.
ModelRecord MakeRecord(int32_t kind, int argc, Value* args, int count) {
  // Argument 0 is the model id, so slot i of the record is read from argument i + 1. An argument
  // that was not passed is stored as 0.
  ModelRecord r;
  r.kind = kind;
  for (int i = 0; i < count && i < 10; ++i) {
    if (ModelRecord_IsInteger(kind, i))
      r.integers[i] = I(argc, args, i + 1);
    else
      r.values[i] = F(argc, args, i + 1);
  }
  return r;
}
void AddRecord(int argc, Value* args, int32_t kind, int count) {
  // An id without a model is ignored without a message. The count leaves out the id:
  // d3d_model_vertex is registered with 4 arguments and stores 3 values.
  if (Graphics3DModel* m = Model_Get(I(argc, args, 0))) m->AddRecord(MakeRecord(kind, argc, args, count));
}

D3D_BUILTIN(F_D3DModelCreate) { result.SetReal(Model_Create()); }
D3D_BUILTIN(F_D3DModelDestroy) { Model_Destroy(I(argc, args, 0)); }
D3D_BUILTIN(F_D3DModelClear) { Model_Clear(I(argc, args, 0)); }
D3D_BUILTIN(F_D3DModelLoad) {
  // The result tells three cases apart: -1 for wrong arguments, 0 when the model did not load, and
  // 1 when it did.
  if (argc < 2 || !IsReal(args[0]) || !args[1].Is(ValueKind::String)) {
    result.SetReal(-1);
    return;
  }
  const char* name = Value_GetStringText(&args[1]);
  bool found = false;
  // 1 only when the model loaded: a damaged file leaves it empty and answers 0.
  const bool loaded = Model_Load(I(argc, args, 0), name ? name : "", &found);
  // Only a missing file is reported here; one that was found but did not load shows up just as the
  // result 0.
  if (!found) RunnerConsole.Output("d3d_model_load - unable to find file %s\n", name ? name : "");
  result.SetReal(loaded ? 1 : 0);
}
D3D_BUILTIN(F_D3DModelSave) {
  result.SetReal(-1);
  if (argc < 2 || !IsReal(args[0]) || !args[1].Is(ValueKind::String)) return;
  const char* name = Value_GetStringText(&args[1]);
  // The result stays -1 whatever happens; a failure is said on the console.
  if (!Model_Save(I(argc, args, 0), name ? name : ""))
    RunnerConsole.Output("d3d_model_save - could not save the model to %s\n", name ? name : "");
}
// The texture is given when the model is drawn. The model shapes therefore take none, and the
// model handlers do not use Texture.
D3D_BUILTIN(F_D3DModelDraw) { Model_Draw(I(argc, args, 0), A(1), A(2), A(3), Texture(argc, args, 4)); }
D3D_BUILTIN(F_D3DModelPrimitiveBegin) {
  if (Graphics3DModel* m = Model_Get(I(argc, args, 0))) {
    ModelRecord r;
    r.kind = kModelBegin;
    // The primitive kind is rounded to an integer first and then kept as a float: 4.4 is recorded
    // as 4. AddRecord is not used because it would take the slot's type from
    // ModelRecord_IsInteger.
    r.values[0] = float(I(argc, args, 1));
    m->AddRecord(r);
  }
}
D3D_BUILTIN(F_D3DModelPrimitiveEnd) { AddRecord(argc, args, kModelEnd, 0); }
D3D_BUILTIN(F_D3DModelVertex) { AddRecord(argc, args, kModelVertex, 3); }
D3D_BUILTIN(F_D3DModelVertexColour) { AddRecord(argc, args, kModelVertexColour, 5); }
D3D_BUILTIN(F_D3DModelVertexTexture) { AddRecord(argc, args, kModelVertexTexture, 5); }
D3D_BUILTIN(F_D3DModelVertexTextureColour) { AddRecord(argc, args, kModelVertexTextureColour, 7); }
D3D_BUILTIN(F_D3DModelVertexNormal) { AddRecord(argc, args, kModelVertexNormal, 6); }
D3D_BUILTIN(F_D3DModelVertexNormalColour) { AddRecord(argc, args, kModelVertexNormalColour, 8); }
D3D_BUILTIN(F_D3DModelVertexNormalTexture) { AddRecord(argc, args, kModelVertexNormalTexture, 8); }
D3D_BUILTIN(F_D3DModelVertexNormalTextureColour) { AddRecord(argc, args, kModelVertexNormalTextureColour, 10); }
D3D_BUILTIN(F_D3DModelBlock) { AddRecord(argc, args, kModelBlock, 8); }
D3D_BUILTIN(F_D3DModelCylinder) {
  // The record is added first and its flag then replaced through records.back(), so nothing may
  // add to the model between the two steps. Argument 9 belongs to slot 8 because of the id in
  // front; a flag of 3 is stored as 1.
  AddRecord(argc, args, kModelCylinder, 10);
  // The closed flag is a truth value.
  if (Graphics3DModel* m = Model_Get(I(argc, args, 0))) m->records.back().integers[8] = B(argc, args, 9) ? 1 : 0;
}
D3D_BUILTIN(F_D3DModelCone) {
  AddRecord(argc, args, kModelCone, 10);
  // Same layout as the cylinder, so the same slot is reduced to 0 or 1 after the record is added.
  if (Graphics3DModel* m = Model_Get(I(argc, args, 0))) m->records.back().integers[8] = B(argc, args, 9) ? 1 : 0;
}
D3D_BUILTIN(F_D3DModelEllipsoid) { AddRecord(argc, args, kModelEllipsoid, 9); }
D3D_BUILTIN(F_D3DModelWall) { AddRecord(argc, args, kModelWall, 8); }
D3D_BUILTIN(F_D3DModelFloor) { AddRecord(argc, args, kModelFloor, 8); }

// Drawing utilities
D3D_BUILTIN(F_DrawEnableAlphaBlend) {
  // Set before the checks, so both error paths answer 0. The errors here pass false to
  // ReportError, where Fatal passes true.
  result.SetReal(0);
  if (argc != 1) {
    ReportError("Illegal argument count", false);
    return;
  }
  if (!IsReal(args[0])) {
    ReportError("Illegal argument type: true/false expected", false);
    return;
  }
  const double v = args[0].real;
  // The number is truncated, not rounded: 0.7 gives 0, although B would call it true. NaN and
  // values outside 32 bits also give 0.
  GR_D3D_SetRenderState(12, v >= -2147483648.0 && v <= 2147483647.0 ? uint32_t(int32_t(v)) : 0);
}
D3D_BUILTIN(F_DrawTextureFlush) {
  result.SetReal(0);
  // Vertices still waiting in the batch may use the textures, so they are drawn before the device
  // textures are released.
  GR_Batch_Flush();
  GR_Texture_ReleaseAllDevice();
}
D3D_BUILTIN(F_DrawFlush) {
  result.SetReal(0);
  GR_Batch_Flush();
}

#undef A

// One script name with its handler and the argument count it is registered with.
struct Row {
  const char* name;
  BuiltinHandler handler;
  int32_t argc;
};

}  // namespace

// Points at the live array of six planes, so the next frustum_build or D3D_Reset changes what the
// caller sees.
const FrustumPlane* D3D_FrustumPlanes() { return g_frustum; }
// Puts the planes back to their state before any build, so that planes from an earlier camera no
// longer reject spheres.
void D3D_Reset() {
  for (FrustumPlane& p : g_frustum) p = FrustumPlane{0, 0, 0, 0};
}

// The color and colour spellings share one handler, so an edit to it reaches both names. A row's
// count has to cover the highest argument index the handler reads: d3d_draw_cylinder reads index
// 10 and is registered with 11. Handlers that compare argc themselves, such as F_MatrixBuild, need
// the same number in both places.
void RegisterD3DFunctions() {
  static const Row kRows[] = {
      {"d3d_start", F_D3DStart, 0},
      {"d3d_end", F_D3DEnd, 0},
      {"d3d_set_perspective", F_D3DSetPerspective, 1},
      {"d3d_set_hidden", F_D3DSetHidden, 1},
      {"d3d_set_depth", F_D3DSetDepth, 1},
      {"d3d_set_lighting", F_D3DSetLighting, 1},
      {"d3d_set_shading", F_D3DSetShading, 1},
      {"d3d_set_fog", F_D3DSetFog, 4},
      {"d3d_set_culling", F_D3DSetCulling, 1},
      {"d3d_set_zwriteenable", F_D3DSetZWriteEnable, 1},
      {"d3d_primitive_begin", F_D3DPrimitiveBegin, 1},
      {"d3d_primitive_begin_texture", F_D3DPrimitiveBeginTexture, 2},
      {"d3d_primitive_end", F_D3DPrimitiveEnd, 0},
      {"d3d_vertex", F_D3DVertex, 3},
      {"d3d_vertex_color", F_D3DVertexColour, 5},
      {"d3d_vertex_colour", F_D3DVertexColour, 5},
      {"d3d_vertex_texture", F_D3DVertexTexture, 5},
      {"d3d_vertex_texture_color", F_D3DVertexTextureColour, 7},
      {"d3d_vertex_texture_colour", F_D3DVertexTextureColour, 7},
      {"d3d_vertex_normal", F_D3DVertexNormal, 6},
      {"d3d_vertex_normal_color", F_D3DVertexNormalColour, 8},
      {"d3d_vertex_normal_colour", F_D3DVertexNormalColour, 8},
      {"d3d_vertex_normal_texture", F_D3DVertexNormalTexture, 8},
      {"d3d_vertex_normal_texture_color", F_D3DVertexNormalTextureColour, 10},
      {"d3d_vertex_normal_texture_colour", F_D3DVertexNormalTextureColour, 10},
      {"d3d_draw_block", F_D3DDrawBlock, 9},
      {"d3d_draw_cylinder", F_D3DDrawCylinder, 11},
      {"d3d_draw_cone", F_D3DDrawCone, 11},
      {"d3d_draw_ellipsoid", F_D3DDrawEllipsoid, 10},
      {"d3d_draw_wall", F_D3DDrawWall, 9},
      {"d3d_draw_floor", F_D3DDrawFloor, 9},
      {"d3d_set_projection", F_D3DSetProjection, 9},
      {"d3d_set_projection_ext", F_D3DSetProjectionExt, 13},
      {"d3d_set_projection_ortho", F_D3DSetProjectionOrtho, 5},
      {"d3d_set_projection_perspective", F_D3DSetProjectionPerspective, 5},
      {"d3d_transform_set_identity", F_D3DTransformSetIdentity, 0},
      {"d3d_transform_set_translation", F_D3DTransformSetTranslation, 3},
      {"d3d_transform_set_scaling", F_D3DTransformSetScaling, 3},
      {"d3d_transform_set_rotation_x", F_D3DTransformSetRotationX, 1},
      {"d3d_transform_set_rotation_y", F_D3DTransformSetRotationY, 1},
      {"d3d_transform_set_rotation_z", F_D3DTransformSetRotationZ, 1},
      {"d3d_transform_set_rotation_axis", F_D3DTransformSetRotationAxis, 4},
      {"d3d_transform_add_translation", F_D3DTransformAddTranslation, 3},
      {"d3d_transform_add_scaling", F_D3DTransformAddScaling, 3},
      {"d3d_transform_add_rotation_x", F_D3DTransformAddRotationX, 1},
      {"d3d_transform_add_rotation_y", F_D3DTransformAddRotationY, 1},
      {"d3d_transform_add_rotation_z", F_D3DTransformAddRotationZ, 1},
      {"d3d_transform_add_rotation_axis", F_D3DTransformAddRotationAxis, 4},
      {"d3d_transform_stack_clear", F_D3DTransformStackClear, 0},
      {"d3d_transform_stack_empty", F_D3DTransformStackEmpty, 0},
      {"d3d_transform_stack_push", F_D3DTransformStackPush, 0},
      {"d3d_transform_stack_pop", F_D3DTransformStackPop, 0},
      {"d3d_transform_stack_top", F_D3DTransformStackTop, 0},
      {"d3d_transform_stack_discard", F_D3DTransformStackDiscard, 0},
      {"d3d_transform_vertex", F_D3DTransformVertex, 3},
      {"matrix_get", F_MatrixGet, 1},
      {"matrix_set", F_MatrixSet, 2},
      {"matrix_build", F_MatrixBuild, 9},
      {"matrix_multiply", F_MatrixMultiply, 2},
      {"frustum_build", F_FrustumBuild, 0},
      {"frustum_test_sphere", F_FrustumTestSphere, 4},
      {"d3d_light_define_ambient", F_D3DLightDefineAmbient, 1},
      {"d3d_light_define_direction", F_D3DLightDefineDirection, 5},
      {"d3d_light_define_point", F_D3DLightDefinePoint, 6},
      {"d3d_light_enable", F_D3DLightEnable, 2},
      {"d3d_model_create", F_D3DModelCreate, 0},
      {"d3d_model_destroy", F_D3DModelDestroy, 1},
      {"d3d_model_clear", F_D3DModelClear, 1},
      {"d3d_model_load", F_D3DModelLoad, 2},
      {"d3d_model_save", F_D3DModelSave, 2},
      {"d3d_model_draw", F_D3DModelDraw, 5},
      {"d3d_model_primitive_begin", F_D3DModelPrimitiveBegin, 2},
      {"d3d_model_primitive_end", F_D3DModelPrimitiveEnd, 1},
      {"d3d_model_vertex", F_D3DModelVertex, 4},
      {"d3d_model_vertex_color", F_D3DModelVertexColour, 6},
      {"d3d_model_vertex_colour", F_D3DModelVertexColour, 6},
      {"d3d_model_vertex_texture", F_D3DModelVertexTexture, 6},
      {"d3d_model_vertex_texture_color", F_D3DModelVertexTextureColour, 8},
      {"d3d_model_vertex_texture_colour", F_D3DModelVertexTextureColour, 8},
      {"d3d_model_vertex_normal", F_D3DModelVertexNormal, 7},
      {"d3d_model_vertex_normal_color", F_D3DModelVertexNormalColour, 9},
      {"d3d_model_vertex_normal_colour", F_D3DModelVertexNormalColour, 9},
      {"d3d_model_vertex_normal_texture", F_D3DModelVertexNormalTexture, 9},
      {"d3d_model_vertex_normal_texture_color", F_D3DModelVertexNormalTextureColour, 11},
      {"d3d_model_vertex_normal_texture_colour", F_D3DModelVertexNormalTextureColour, 11},
      {"d3d_model_block", F_D3DModelBlock, 9},
      {"d3d_model_cylinder", F_D3DModelCylinder, 11},
      {"d3d_model_cone", F_D3DModelCone, 11},
      {"d3d_model_ellipsoid", F_D3DModelEllipsoid, 10},
      {"d3d_model_wall", F_D3DModelWall, 9},
      {"d3d_model_floor", F_D3DModelFloor, 9},
      {"Kibo_EnableAlphaBlend", F_DrawEnableAlphaBlend, 1},
      {"draw_enable_alphablend", F_DrawEnableAlphaBlend, 1},
      {"draw_texture_flush", F_DrawTextureFlush, 0},
      {"draw_flush", F_DrawFlush, 0},
  };
  for (const Row& row : kRows) Function_Add(row.name, row.handler, row.argc, false);
}
