// The 3-D built-ins through the function table: their registration order, the matrix built-ins
// against hand arithmetic and their errors, the frustum planes, the transform of a vertex, the
// alpha-blend switch and the thin wrappers reaching the builder with hostile texture handles.
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/render/d3d_builtins.h"
#include "engine/render/lights.h"
#include "engine/render/prim3d.h"
#include "tests/render/render_test_support.h"

namespace d3d_builtins_test {

// Drives built-ins by name through the function table, the way a script call reaches them, and
// keeps what came back for the test to check. Call and CallValues look the name up, run the
// handler by its index, then leave the returned value in result_ and the error text in report_;
// Row, Kept and Reported read those two. Each call replaces both, so a test checks or copies them
// before its next call. Matrices, planes and the open primitive live outside the fixture, which is
// why SetUp and TearDown reset the modules around each test.
class D3DBuiltinsTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    RuntimeError_Reset();
    ShowErrorDialogs = false;
    // The table must be empty before the registration below: the order test expects index 0 to be
    // the first name and the count to be exactly that of its list.
    Function_Free();
    D3D_Reset();
    GR_Prim_Reset();
    Lights_Reset();
    RegisterD3DFunctions();
  }
  void TearDown() override {
    Function_Free();
    D3D_Reset();
    GR_Prim_Reset();
    Lights_Reset();
    RuntimeError_Reset();
    RecordingDeviceTest::TearDown();
  }
  // Calls with these arguments; the result is kept in result_ and the report in report_.
  void CallValues(const char* name, std::vector<Value> args) {
    // Clears the report of the previous call, so report_ and ErrorAborting describe this call
    // alone. The dialogs are switched off again after the reset, as in SetUp.
    RuntimeError_Reset();
    ShowErrorDialogs = false;
    int32_t id = -1;
    // A failed ASSERT in a helper returns from the helper only: the test goes on, with result_ and
    // report_ still those of the call before.
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    std::vector<Value*> pointers;
    for (Value& v : args) pointers.push_back(&v);
    // The old result may own an array, so it is released before being overwritten. A result needed
    // after another call has to be taken with Kept first.
    if (result_.NeedsRelease()) Value_Free(&result_);
    result_ = Value::MakeUndefined();
    Function_CallByIndex(nullptr, nullptr, result_, int(args.size()), id, pointers.data());
    report_ = LastErrorText && LastErrorText->text ? LastErrorText->text : "";
    // Arguments are used up by the call: those that own something are released here. A caller that
    // wants to pass the same array again must hand in a copy made with Assign.
    for (Value& v : args)
      if (v.NeedsRelease()) Value_Free(&v);
  }
  // Passes every number as a real. Booleans and arrays, which the type checks tell apart from
  // reals, need CallValues.
  void Call(const char* name, std::vector<double> numbers = {}) {
    std::vector<Value> args;
    for (double n : numbers) args.push_back(Value::MakeReal(n));
    CallValues(name, args);
  }
  // Reads the first row of an array result as plain numbers. Anything else, a null array or one
  // without rows gives an empty vector, so a size check before indexing catches a call that
  // returned no matrix.
  std::vector<double> Row() const {
    std::vector<double> out;
    if (!result_.Is(ValueKind::Array) || !result_.arr || result_.arr->rowCount < 1) return out;
    for (int i = 0; i < result_.arr->rows[0].length; ++i) out.push_back(result_.arr->rows[0].values[i].real);
    return out;
  }
  // A copy of the result to pass on as an argument.
  Value Kept() {
    Value copy = Value::MakeUndefined();
    copy.Assign(&result_);
    return copy;
  }
  // Looks for the text anywhere in the report, so words around the message do not matter. A short
  // text also matches a longer message that contains it: "Illegal matrix" is found in "Illegal
  // matrix type" too.
  bool Reported(const char* text) const { return report_.find(text) != std::string::npos; }

  Value result_ = Value::MakeUndefined();
  std::string report_;
};

TEST_F(D3DBuiltinsTest, NamesAreRegisteredInTheirOrder) {
  const char* names[] = {
      "d3d_start", "d3d_end", "d3d_set_perspective", "d3d_set_hidden", "d3d_set_depth", "d3d_set_lighting",
      "d3d_set_shading", "d3d_set_fog", "d3d_set_culling", "d3d_set_zwriteenable", "d3d_primitive_begin",
      "d3d_primitive_begin_texture", "d3d_primitive_end", "d3d_vertex", "d3d_vertex_color", "d3d_vertex_colour",
      "d3d_vertex_texture", "d3d_vertex_texture_color", "d3d_vertex_texture_colour", "d3d_vertex_normal",
      "d3d_vertex_normal_color", "d3d_vertex_normal_colour", "d3d_vertex_normal_texture",
      "d3d_vertex_normal_texture_color", "d3d_vertex_normal_texture_colour", "d3d_draw_block", "d3d_draw_cylinder",
      "d3d_draw_cone", "d3d_draw_ellipsoid", "d3d_draw_wall", "d3d_draw_floor", "d3d_set_projection",
      "d3d_set_projection_ext", "d3d_set_projection_ortho", "d3d_set_projection_perspective",
      "d3d_transform_set_identity", "d3d_transform_set_translation", "d3d_transform_set_scaling",
      "d3d_transform_set_rotation_x", "d3d_transform_set_rotation_y", "d3d_transform_set_rotation_z",
      "d3d_transform_set_rotation_axis", "d3d_transform_add_translation", "d3d_transform_add_scaling",
      "d3d_transform_add_rotation_x", "d3d_transform_add_rotation_y", "d3d_transform_add_rotation_z",
      "d3d_transform_add_rotation_axis", "d3d_transform_stack_clear", "d3d_transform_stack_empty",
      "d3d_transform_stack_push", "d3d_transform_stack_pop", "d3d_transform_stack_top", "d3d_transform_stack_discard",
      "d3d_transform_vertex", "matrix_get", "matrix_set", "matrix_build", "matrix_multiply", "frustum_build",
      "frustum_test_sphere", "d3d_light_define_ambient", "d3d_light_define_direction", "d3d_light_define_point",
      "d3d_light_enable", "d3d_model_create", "d3d_model_destroy", "d3d_model_clear", "d3d_model_load",
      "d3d_model_save", "d3d_model_draw", "d3d_model_primitive_begin", "d3d_model_primitive_end", "d3d_model_vertex",
      "d3d_model_vertex_color", "d3d_model_vertex_colour", "d3d_model_vertex_texture",
      "d3d_model_vertex_texture_color", "d3d_model_vertex_texture_colour", "d3d_model_vertex_normal",
      "d3d_model_vertex_normal_color", "d3d_model_vertex_normal_colour", "d3d_model_vertex_normal_texture",
      "d3d_model_vertex_normal_texture_color", "d3d_model_vertex_normal_texture_colour", "d3d_model_block",
      "d3d_model_cylinder", "d3d_model_cone", "d3d_model_ellipsoid", "d3d_model_wall", "d3d_model_floor",
      "Kibo_EnableAlphaBlend", "draw_enable_alphablend", "draw_texture_flush", "draw_flush"};
  ASSERT_EQ(std::size(names), 95u);
  // Has to stop the test when it fails: the loop below runs to Function_Count() and indexes names
  // with it, so a longer table would read past the list.
  ASSERT_EQ(Function_Count(), int32_t(std::size(names)));
  for (int32_t i = 0; i < Function_Count(); ++i) {
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t argc = 0, flag = 0;
    Function_GetInfo(i, &entry, &handler, &argc, &flag);
    // A name's position is its index in the table. A built-in inserted in the middle moves each
    // later one up by one and fails from there on.
    EXPECT_STREQ(entry->name, names[i]) << i;
  }
  // Twins share their handler.
  auto handlerOf = [](const char* name) {
    int32_t id = -1;
    Function_Find(name, &id);
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t argc = 0, flag = 0;
    Function_GetInfo(id, &entry, &handler, &argc, &flag);
    return handler;
  };
  EXPECT_EQ(handlerOf("d3d_vertex_color"), handlerOf("d3d_vertex_colour"));
  EXPECT_EQ(handlerOf("Kibo_EnableAlphaBlend"), handlerOf("draw_enable_alphablend"));
  EXPECT_EQ(handlerOf("d3d_set_lighting"), &F_D3DSetLighting);
}

TEST_F(D3DBuiltinsTest, MatrixBuildMultiplyGetAndSet) {
  Call("matrix_build", {0, 0, 0, 0, 0, 90, 1, 1, 1});
  std::vector<double> m = Row();
  ASSERT_EQ(m.size(), 16u);
  // Row by row, element row * 4 + column counted from 0. The nine arguments are translation,
  // angles in degrees and scale; 90 about z puts -sin 90 = -1 at index 1 and +1 at index 4. The
  // cosine of 90 degrees may not come out as exactly 0, hence the tolerance.
  const double rotated[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[size_t(i)], rotated[i], 1e-6) << i;
  Call("matrix_build", {10, 20, 30, 0, 0, 0, 2, 3, 4});
  // The translation stays 10, 20, 30 although the scale is 2, 3, 4: scaling acts before the move.
  // Without rotation nothing is rounded, so the comparison is exact.
  const double scaled[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1};
  m = Row();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[size_t(i)], scaled[i]) << i;
  // A rotation about x by 90: y goes to -z (the angles are negated).
  Call("matrix_build", {0, 0, 0, 90, 0, 0, 1, 1, 1});
  m = Row();
  EXPECT_NEAR(m[6], -1, 1e-6);  // row 2, column 3: sx
  EXPECT_NEAR(m[9], 1, 1e-6);   // row 3, column 2: -sx cz cy

  // A translation times a scaling scales the translation too.
  Call("matrix_build", {1, 2, 3, 0, 0, 0, 1, 1, 1});
  Value translation = Kept();
  Call("matrix_build", {0, 0, 0, 0, 0, 0, 2, 2, 2});
  Value scaling = Kept();
  // The order of the arguments matters. Translation first gives a last row of (1, 2, 3) x 2 = (2,
  // 4, 6); with the scaling first it would remain (1, 2, 3).
  CallValues("matrix_multiply", {translation, scaling});
  m = Row();
  EXPECT_EQ(m[12], 2);
  EXPECT_EQ(m[13], 4);
  EXPECT_EQ(m[14], 6);
  EXPECT_EQ(m[0], 2);

  // matrix_set then matrix_get of the world matrix.
  Call("matrix_build", {5, 6, 7, 0, 0, 0, 1, 1, 1});
  Value world = Kept();
  CallValues("matrix_set", {Value::MakeReal(2), world});
  EXPECT_EQ(report_, "");
  // 2.9 must read the matrix just set under 2: the fraction is cut, not rounded up to 3, which is
  // refused as a type further down.
  Call("matrix_get", {2.9});
  m = Row();
  ASSERT_EQ(m.size(), 16u);
  EXPECT_EQ(m[12], 5);
  EXPECT_EQ(m[14], 7);
  Call("d3d_transform_vertex", {1, 1, 1});
  // The point (1, 1, 1) moved by the world translation (5, 6, 7). This also shows that matrix_set
  // changed the matrix used for transforming, not just the one matrix_get returns.
  EXPECT_EQ(Row(), (std::vector<double>{6, 7, 8}));

  struct Case {
    const char* name;
    std::vector<Value> args;
    const char* text;
  };
  Call("matrix_build", {0, 0, 0, 0, 0, 0, 1, 1, 1});
  Value good = Kept();
  Value fifteen = Value::MakeUndefined();
  // One element short of the 16 a matrix needs, so it passes as an array and fails as a matrix.
  for (int i = 0; i < 15; ++i) {
    Value v = Value::MakeReal(1);
    Value_SetArrayElement(&fifteen, &v, i);
  }
  auto R = [](double v) { return Value::MakeReal(v); };
  // Gives each case its own value, since CallValues releases what it is passed; good and fifteen
  // stay usable for the next case and are freed once at the end.
  auto copy = [](const Value& v) {
    Value c = Value::MakeUndefined();
    c.Assign(&v);
    return c;
  };
  const Case cases[] = {
      {"matrix_get", {R(3)}, "Illegal matrix type"},
      {"matrix_get", {R(-1)}, "Illegal matrix type"},
      {"matrix_get", {R(std::nan(""))}, "Illegal matrix type"},
      {"matrix_get", {}, "Illegal argument count"},
      {"matrix_get", {Value::MakeBool(true)}, "Illegal argument type"},
      {"matrix_set", {R(0), copy(fifteen)}, "Illegal matrix"},
      {"matrix_set", {R(0), R(1)}, "Illegal argument type"},
      {"matrix_set", {R(5), copy(good)}, "Illegal matrix type"},
      {"matrix_multiply", {copy(good), copy(fifteen)}, "Illegal matrix"},
      {"matrix_multiply", {copy(good)}, "Illegal argument count"},
      {"matrix_build", {R(0)}, "Illegal argument count or type"},
      {"d3d_transform_vertex", {R(0), R(0), Value::MakeBool(true)}, "Illegal argument type"},
      {"frustum_build", {R(1)}, "Illegal argument count or type"},
      {"frustum_test_sphere", {Value::MakeBool(true), R(0), R(0), R(0)}, "Illegal argument type"},
  };
  for (const Case& c : cases) {
    CallValues(c.name, c.args);
    EXPECT_TRUE(Reported(c.text)) << c.name << ": " << report_;
    // These errors stop the script as well as being reported, unlike those of the alpha-blend
    // switch in the last test.
    EXPECT_TRUE(ErrorAborting) << c.name;
  }
  Value_Free(&fifteen);
  Value_Free(&good);
}

TEST_F(D3DBuiltinsTest, FrustumPlanesAreKeptUntilTheNextBuild) {
  // Before any build every plane is zero: any sphere of radius 0 or more passes.
  Call("frustum_test_sphere", {1e9, -1e9, 0, 0});
  EXPECT_EQ(result_.real, 1);
  // An orthographic view of 64 x 48 centred on (32, 24): x from 0 to 64 inside.
  Call("d3d_set_projection_ortho", {0, 0, 64, 48, 0});
  // Takes the planes from the projection set just before; the order of these two calls decides
  // what the spheres are tested against.
  Call("frustum_build");
  EXPECT_EQ(result_.real, 0);
  // Whole planes are normalised, d too, so that distances are in room units: the left plane
  // is x >= 0 (up to the half-pixel offset of the projection).
  const FrustumPlane* p = D3D_FrustumPlanes();
  EXPECT_NEAR(std::sqrt(p[0].a * p[0].a + p[0].b * p[0].b + p[0].c * p[0].c), 1.0, 1e-6);
  EXPECT_NEAR(p[0].a, 1, 1e-6);
  // Half a pixel, plus a little for rounding.
  EXPECT_LE(std::fabs(p[0].d), 0.501f);
  struct Sphere {
    double x, y, z, r, inside;
  };
  // A sphere passes while its centre is no further outside a plane than its radius. At x = -10 the
  // left plane is 10 away: radius 1 fails, 20 passes. At x = 70 the right plane is 6 away: 1
  // fails, 7 passes. The passing margins exceed the half-pixel offset. The last two lie beyond the
  // depth range on either side.
  const Sphere spheres[] = {{32, 24, 100, 1, 1},  {-10, 24, 100, 1, 0}, {-10, 24, 100, 20, 1}, {70, 24, 100, 1, 0},
                            {70, 24, 100, 7, 1},  {32, 60, 100, 1, 0}, {32, -20, 100, 1, 0}, {32, 24, -20000, 1, 0},
                            {32, 24, 20000, 1, 0}};
  for (const Sphere& s : spheres) {
    Call("frustum_test_sphere", {s.x, s.y, s.z, s.r});
    EXPECT_EQ(result_.real, s.inside) << s.x << "," << s.y << " r " << s.r;
  }
  // A later projection does not move the planes.
  Call("d3d_set_projection_ortho", {1000, 1000, 64, 48, 0});
  // (32, 24) is far outside the new view, which starts at 1000, so it passes only if the planes of
  // the earlier build are still in use.
  Call("frustum_test_sphere", {32, 24, 100, 1});
  EXPECT_EQ(result_.real, 1);
}

TEST_F(D3DBuiltinsTest, WrappersReachTheBuilderAndTheRenderStates) {
  Call("d3d_start");
  EXPECT_EQ(result_.real, 1);
  EXPECT_TRUE(GR_Get3DMode());
  device_->keepAllVertices = true;
  // A hostile texture number is resolved, never read as a pointer: drawn untextured.
  Call("d3d_primitive_begin_texture", {4, 123456789012.0});
  Call("d3d_vertex_normal_texture_colour", {1, 2, 3, 0, 0, 1, 0.5, 0.5, 0x0000FF, 1});
  Call("d3d_vertex_colour", {4, 5, 6, 0, 0.5});
  Call("d3d_vertex", {7, 8, 9});
  Call("d3d_primitive_end");
  // Vertices wait in the batch until it is flushed; before this the device has recorded no draw.
  GR_Batch_Flush();
  ASSERT_EQ(device_->drawnVertices.size(), 1u);
  // Checked before the copy below, which takes three whole vertices out of this buffer.
  ASSERT_EQ(device_->lastVertices.size(), 3u * 36);
  Prim3DVertex v[3];
  std::memcpy(v, device_->lastVertices.data(), sizeof v);
  // The script colour has red in its low byte, the vertex has it in bits 16 to 23. The builder
  // also sets bit 16, which a red of 0xFF already has.
  EXPECT_EQ(v[0].colour, 0xFFFF0000u | 1u << 16);
  EXPECT_EQ(v[0].nz, 1.0f);
  // Alpha 0.5 x 255 = 127.5 is cut to 0x7F, and black shows the bit 16 that the builder sets.
  EXPECT_EQ(v[1].colour, 0x7F010000u);
  EXPECT_EQ(v[2].z, 9.0f);
  EXPECT_EQ(Calls(DeviceCall::Texture).back().object, nullptr);
  // Too few arguments read as 0 rather than past the call.
  Call("d3d_draw_cylinder", {0, 0, 0, 10, 10});
  Call("d3d_end");
  EXPECT_FALSE(GR_Get3DMode());

  Call("draw_enable_alphablend", {0});
  EXPECT_EQ(result_.real, 0);
  EXPECT_EQ(report_, "");
  Call("draw_enable_alphablend");
  EXPECT_TRUE(Reported("Illegal argument count"));
  // A wrong call of this switch is reported but lets the script carry on.
  EXPECT_FALSE(ErrorAborting);
  CallValues("Kibo_EnableAlphaBlend", {Value::MakeBool(true)});
  // A boolean value is refused in spite of the wording: the switch takes a real, as the 0 above.
  EXPECT_TRUE(Reported("Illegal argument type: true/false expected"));
  EXPECT_FALSE(ErrorAborting);
  Call("draw_flush");
  EXPECT_EQ(result_.real, 0);
  Call("d3d_transform_stack_push");
  EXPECT_EQ(result_.real, 1);
  Call("d3d_transform_stack_pop");
  EXPECT_EQ(result_.real, 1);
  Call("d3d_transform_stack_pop");
  // One push allows one pop; the second finds the stack empty and returns 0 without needing an
  // error.
  EXPECT_EQ(result_.real, 0);
}

}  // namespace d3d_builtins_test
