// The graphics built-ins through the function table on a recording device: the registration
// order with its counts and shared handlers, colour arithmetic, the argument rules, the sprite,
// background and path families with their reports, tiles of the current room, texture handles
// and UVs, surfaces' argument checks, and the display and window settings.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/resource_services.h"
#include "engine/render/display.h"
#include "engine/render/graphics_builtins.h"
#include "engine/render/quads.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/screen_drawing.h"
#include "engine/render/surfaces.h"
#include "engine/render/text.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/room.h"
#include "tests/render/render_test_support.h"

namespace {

// The table as the built-in list fixes it (the resource modules' skeleton built-ins stand before the
// last three, between the two registrars): name and count.
constexpr const char* kExpectedOrder =
    "display_get_width 0 display_get_height 0 display_get_colordepth 0 display_get_frequency 0 "
    "display_get_orientation 0 display_set_size 2 display_set_colordepth 1 display_set_frequency 1 "
    "display_set_all 4 display_test_all 4 display_reset 2 display_mouse_get_x 0 display_mouse_get_y 0 "
    "display_mouse_set 2 draw_enable_drawevent 1 display_get_windows_vertex_buffer_method 0 "
    "display_get_windows_alternate_sync 0 display_set_windows_vertex_buffer_method 1 "
    "display_set_windows_alternate_sync 1 window_set_visible 1 window_get_visible 0 window_set_fullscreen 1 "
    "window_get_fullscreen 0 window_set_showborder 1 window_get_showborder 0 window_set_showicons 1 "
    "window_get_showicons 0 window_set_stayontop 1 window_get_stayontop 0 window_set_sizeable 1 "
    "window_get_sizeable 0 window_set_caption 1 window_get_caption 0 window_set_cursor 1 window_get_cursor 0 "
    "window_set_color 1 window_set_colour 1 window_get_color 0 window_get_colour 0 window_set_min_width 1 "
    "window_set_max_width 1 window_set_min_height 1 window_set_max_height 1 window_set_position 2 "
    "window_set_size 2 window_set_rectangle 4 window_center 0 window_default 0 window_get_x 0 window_get_y 0 "
    "window_get_width 0 window_get_height 0 window_get_visible_rects 4 window_mouse_get_x 0 "
    "window_mouse_get_y 0 window_mouse_set 2 window_view_mouse_get_x 1 window_view_mouse_get_y 1 "
    "window_view_mouse_set 3 window_views_mouse_get_x 0 window_views_mouse_get_y 0 window_views_mouse_set 2 "
    "screen_save 1 screen_save_part 5 draw_getpixel 2 draw_getpixel_ext 2 draw_set_color 1 draw_set_colour 1 "
    "draw_set_alpha 1 draw_get_color 0 draw_get_colour 0 draw_get_alpha 0 make_color 3 make_colour 3 "
    "make_color_rgb 3 make_colour_rgb 3 make_color_hsv 3 make_colour_hsv 3 color_get_red 1 colour_get_red 1 "
    "color_get_green 1 colour_get_green 1 color_get_blue 1 colour_get_blue 1 color_get_hue 1 colour_get_hue 1 "
    "color_get_saturation 1 colour_get_saturation 1 color_get_value 1 colour_get_value 1 merge_color 3 "
    "merge_colour 3 draw_set_blend_mode 1 draw_set_blend_mode_ext 2 draw_set_color_write_enable 4 "
    "draw_set_colour_write_enable 4 draw_set_alpha_test 1 draw_set_alpha_test_ref_value 1 "
    "draw_get_alpha_test 0 draw_get_alpha_test_ref_value 0 draw_clear 1 draw_clear_alpha 2 draw_point 2 "
    "draw_line 4 draw_line_width 5 draw_rectangle 5 draw_roundrect 5 draw_roundrect_ext 7 draw_triangle 7 "
    "draw_circle 4 draw_ellipse 5 draw_arrow 5 draw_button 5 draw_healthbar 11 draw_path 4 "
    "draw_point_color 3 draw_point_colour 3 draw_line_color 6 draw_line_colour 6 draw_line_width_color 7 "
    "draw_line_width_colour 7 draw_rectangle_color 9 draw_rectangle_colour 9 draw_roundrect_color 7 "
    "draw_roundrect_colour 7 draw_roundrect_color_ext 9 draw_roundrect_colour_ext 9 draw_triangle_color 10 "
    "draw_triangle_colour 10 draw_circle_color 6 draw_circle_colour 6 draw_ellipse_color 7 "
    "draw_ellipse_colour 7 draw_set_circle_precision 1 draw_primitive_begin 1 draw_primitive_begin_texture 2 "
    "draw_primitive_end 0 draw_vertex 2 draw_vertex_color 4 draw_vertex_colour 4 draw_vertex_texture 4 "
    "draw_vertex_texture_color 6 draw_vertex_texture_colour 6 sprite_get_uvs 2 background_get_uvs 2 "
    "font_get_uvs 2 sprite_get_texture 2 background_get_texture 1 font_get_texture 1 texture_exists 1 "
    "texture_set_interpolation 1 texture_set_interpolation_ext 2 texture_set_blending 1 texture_set_repeat 1 "
    "texture_set_repeat_ext 2 texture_get_width 1 texture_get_height 1 texture_preload 1 "
    "texture_set_priority 2 draw_set_font 1 draw_set_halign 1 draw_set_valign 1 string_width 1 "
    "string_height 1 string_width_ext 3 string_height_ext 3 draw_text 3 draw_text_ext 5 "
    "draw_text_transformed 6 draw_text_ext_transformed 8 draw_text_color 8 draw_text_colour 8 "
    "draw_text_transformed_color 11 draw_text_transformed_colour 11 draw_text_ext_color 10 "
    "draw_text_ext_colour 10 draw_text_ext_transformed_color 13 draw_text_ext_transformed_colour 13 "
    "draw_self 0 draw_sprite 4 draw_sprite_ext 9 draw_sprite_pos 11 draw_sprite_stretched 6 "
    "draw_sprite_stretched_ext 8 draw_sprite_part 8 draw_sprite_part_ext 12 draw_sprite_general 16 "
    "draw_sprite_tiled 4 draw_sprite_tiled_ext 8 draw_background 3 draw_background_ext 8 "
    "draw_background_stretched 5 draw_background_stretched_ext 7 draw_background_part 7 "
    "draw_background_part_ext 11 draw_background_general 15 draw_background_tiled 3 "
    "draw_background_tiled_ext 7 shader_enable_corner_id 1 tile_get_x 1 tile_get_y 1 tile_get_left 1 "
    "tile_get_top 1 tile_get_width 1 tile_get_height 1 tile_get_depth 1 tile_get_visible 1 tile_get_xscale 1 "
    "tile_get_yscale 1 tile_get_blend 1 tile_get_alpha 1 tile_get_background 1 tile_set_visible 2 "
    "tile_set_background 2 tile_set_region 5 tile_set_position 3 tile_set_depth 2 tile_set_scale 3 "
    "tile_set_blend 2 tile_set_alpha 2 tile_get_count 0 tile_get_id 1 tile_get_ids 0 tile_get_ids_at_depth 1 "
    "tile_add 8 tile_exists 1 tile_delete 1 tile_layer_hide 1 tile_layer_show 1 tile_layer_delete 1 "
    "tile_layer_shift 3 tile_layer_find 3 tile_layer_delete_at 3 tile_layer_depth 2 surface_create 2 "
    "surface_create_ext 3 surface_resize 3 surface_free 1 surface_exists 1 surface_get_width 1 "
    "surface_get_height 1 surface_get_texture 1 surface_set_target 1 surface_set_target_ext 2 "
    "surface_reset_target 0 draw_surface 3 draw_surface_ext 8 draw_surface_stretched 5 "
    "draw_surface_stretched_ext 7 draw_surface_part 7 draw_surface_part_ext 11 draw_surface_general 15 "
    "draw_surface_tiled 3 draw_surface_tiled_ext 7 surface_save 2 surface_save_part 6 surface_getpixel 3 "
    "surface_getpixel_ext 3 surface_copy 4 surface_copy_part 8 draw_enable_swf_aa 1 draw_set_swf_aa_level 1 "
    "draw_get_swf_aa_level 0";

// Resources answering from maps, logging every draw and path call.
class LoggingResources final : public ResourceServices {
 public:
  // A sprite exists exactly when its index is a key here. In the cases below kind 0 is drawn, kind
  // 1 is refused as a vector sprite and kind 2 as a skeleton based one.
  std::map<int32_t, int> spriteKinds;  // sprite index -> kind
  // The getters look these up with operator[], so an index that was not filled in yields handle 0
  // and leaves a zero entry behind in the map.
  std::map<int32_t, int64_t> spriteTextures, backgroundTextures, fontTextures;
  // Plain lists of the indices that exist. Their order does not matter, since they are searched
  // linearly.
  std::vector<int32_t> backgrounds, paths, fonts;
  // One line per draw or path call, in call order, so that a test can compare the whole sequence
  // at once or check that nothing was drawn.
  std::vector<std::string> log;

  // For an unknown sprite the answer is false and *out is left untouched. For a known one every
  // field except kind has its default value, so a handler under test can tell sprites apart by
  // kind alone.
  bool Sprite_GetInfo(int32_t index, SpriteInfo* out) override {
    auto it = spriteKinds.find(index);
    if (it == spriteKinds.end()) return false;
    *out = SpriteInfo{};
    out->kind = it->second;
    return true;
  }
  // The size is written as 8 by 8 even for a missing background; existence is told by the return
  // value alone.
  bool Background_GetSize(int32_t index, int32_t* w, int32_t* h) override {
    *w = *h = 8;
    return std::find(backgrounds.begin(), backgrounds.end(), index) != backgrounds.end();
  }
  bool Path_Exists(int32_t index) override { return std::find(paths.begin(), paths.end(), index) != paths.end(); }
  bool Font_Exists(int32_t index) override { return std::find(fonts.begin(), fonts.end(), index) != fonts.end(); }
  int64_t Sprite_GetTexture(int32_t sprite, int32_t) override { return spriteTextures[sprite]; }
  int64_t Background_GetTexture(int32_t b) override { return backgroundTextures[b]; }
  int64_t Font_GetTexture(int32_t f) override { return fontTextures[f]; }

  // The flag is logged as 1 or 0 after the position, so "path 5 0 0 1" reads as path 5 at (0, 0)
  // with absolute set.
  void Path_Draw(int32_t index, float x, float y, bool absolute) override {
    Log("path", index, {x, y, absolute ? 1.0f : 0.0f});
  }
  void Sprite_Draw(int32_t s, int32_t f, float x, float y, float xs, float ys, float a, uint32_t c,
                   float alpha) override {
    Log("sprite_draw", s, {float(f), x, y, xs, ys, a, float(c), alpha});
  }
  void Sprite_DrawSimple(int32_t s, int32_t f, float x, float y) override { Log("sprite_simple", s, {float(f), x, y}); }
  // Logs no more than the sprite and its subimage. The part and general calls made in these tests
  // are expected to be refused, so a line from here shows that a refused draw got through.
  void Sprite_DrawPart(int32_t s, int32_t f, float, float, float, float, float, float, float, float, uint32_t,
                       float) override {
    Log("sprite_part", s, {float(f)});
  }
  // The corners are dropped. The colour is logged as 1 when all 32 bits are set and 0 otherwise,
  // because 0xFFFFFFFF has no exact float value and would print rounded.
  void Sprite_DrawPos(int32_t s, int32_t f, float, float, float, float, float, float, float, float, uint32_t c,
                      float alpha) override {
    Log("sprite_pos", s, {float(f), float(c == 0xFFFFFFFFu), alpha});
  }
  // The scales are not logged, and both tiling directions share one value that is 1 only when h
  // and v are both set. The four numbers after it are the region to cover: left, top, width,
  // height.
  void Sprite_DrawTiled(int32_t s, int32_t f, float x, float y, float, float, bool h, bool v, float l, float t,
                        float w, float hh, uint32_t c, float alpha) override {
    Log("sprite_tiled", s, {float(f), x, y, float(h && v), l, t, w, hh, float(c), alpha});
  }
  // The position is not logged; the size is what shows that the handler passed on the stretched
  // dimensions.
  void Background_DrawStretched(int32_t b, float, float, float w, float h, uint32_t c, float alpha) override {
    Log("background_stretched", b, {w, h, float(c), alpha});
  }

 private:
  // Numbers use the stream's default six significant digits, so whole subimages and positions
  // print plainly, while white, 0xFFFFFF = 16777215, appears as 1.67772e+07 in the expected lines.
  // Two large colours that agree in six digits cannot be told apart in the log.
  void Log(const char* what, int32_t index, std::initializer_list<float> values) {
    std::ostringstream s;
    s << what << " " << index;
    for (float v : values) s << " " << v;
    log.push_back(s.str());
  }
};

// Fixture that gives each test a freshly registered function table, a 64 by 48 current room and
// the logging resources. The engine state it touches is global, so it is reset both before and
// after a test, and tests reach the built-ins by name through Call and its wrappers.
class GraphicsBuiltinsTest : public RecordingDeviceTest {
 protected:
  // The base class goes first and the table is emptied before the two registrars run, so that the
  // first registered name gets index 0. The registrars must run in this order, because the
  // registration test compares names by index.
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    RuntimeError_Reset();
    // Many cases provoke reports on purpose; they read the text from LastErrorText and want no
    // dialog. TearDown turns the setting back on.
    ShowErrorDialogs = false;
    Function_Free();
    RegisterGraphicsFunctions();
    RegisterGraphicsLastFunctions();
    GR_GraphicsBuiltins_Reset();
    GR_Surface_Reset();
    GR_ScreenDrawing_Reset();
    Instance_Reset();
    // Fixed starting points keep instance and tile ids independent of the tests that ran earlier
    // in the same process.
    Instance_SetLastId(100000);
    Room_SetLastTileId(10000000);
    // The slot is given the address of a fixture member, so it must be cleared in TearDown before
    // the fixture is destroyed.
    ResourceServiceSlot().Set(&resources_);
    room_ = std::make_unique<CRoom>();
    // This size reappears in the log: a tiled draw covers the region 0 0 64 48.
    room_->width = 64, room_->height = 48;
    Room_SetCurrent(room_.get());
  }
  // Undoes SetUp. The current room is unset before the room is destroyed and the resource slot is
  // cleared while resources_ still exists, so no global pointer outlives its object. The recording
  // device of the base class is taken down last.
  void TearDown() override {
    Room_SetCurrent(nullptr);
    room_.reset();
    Instance_Reset();
    ResourceServiceSlot().Set(nullptr);
    GR_Surface_Reset();
    GR_ScreenDrawing_Reset();
    GR_GraphicsBuiltins_Reset();
    Function_Free();
    RuntimeError_Reset();
    ShowErrorDialogs = true;
    RecordingDeviceTest::TearDown();
  }

  // Calls a built-in with the values given; the result is the caller's to release.
  static Value Call(const char* name, std::vector<Value> args, CInstance* self = nullptr) {
    // If the name is unknown, the expectation below records a failure but does not stop the call,
    // which then goes ahead with whatever id holds.
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    std::vector<Value*> pointers;
    // The pointers refer to elements of args, so args must not grow or shrink between this loop
    // and the end of the call.
    for (Value& v : args) pointers.push_back(&v);
    // The result starts as undefined. Tests rely on this to see that a handler which reports an
    // error, or has nothing to return, left the result alone.
    Value result = Value::MakeUndefined();
    // The same instance is passed as both self and other; with the default argument both are null.
    Function_CallByIndex(self, self, result, int(args.size()), id, pointers.data());
    return result;
  }
  // Calls a built-in with reals and expects a real back. Another result kind fails the test here,
  // and the number then returned means nothing.
  static double Real(const char* name, std::initializer_list<double> numbers, CInstance* self = nullptr) {
    std::vector<Value> args;
    for (double n : numbers) args.push_back(Value::MakeReal(n));
    Value result = Call(name, args, self);
    EXPECT_TRUE(result.Is(ValueKind::Real)) << name;
    return result.real;
  }
  // Calls with reals for the side effects; the result is dropped.
  static void Do(const char* name, std::initializer_list<double> numbers, CInstance* self = nullptr) {
    std::vector<Value> args;
    for (double n : numbers) args.push_back(Value::MakeReal(n));
    Value result = Call(name, args, self);
    // The result kind is not checked here, so one that holds storage is released instead of being
    // leaked.
    if (result.NeedsRelease()) Value_Free(&result);
  }
  // Gives an empty string when there is no report, so a test can search the text or compare it
  // with "" without a null check.
  static std::string LastReport() { return LastErrorText && LastErrorText->text ? LastErrorText->text : ""; }
  // Copies the first row of an array value; further rows are ignored and the elements are taken as
  // reals without checking their kinds. A value that is no array, or has no rows, gives an empty
  // vector, so an undefined result and an empty row look alike here.
  static std::vector<double> Reals(Value& v) {
    std::vector<double> out;
    if (v.Is(ValueKind::Array) && v.arr && v.arr->rowCount > 0)
      for (int32_t i = 0; i < v.arr->rows[0].length; ++i) out.push_back(v.arr->rows[0].values[i].real);
    return out;
  }
  static std::vector<double> RealArray(const char* name, std::initializer_list<double> numbers,
                                       CInstance* self = nullptr) {
    std::vector<Value> args;
    for (double n : numbers) args.push_back(Value::MakeReal(n));
    Value result = Call(name, args, self);
    // The numbers are copied out first, because the release below may free the array they are read
    // from.
    std::vector<double> out = Reals(result);
    if (result.NeedsRelease()) Value_Free(&result);
    return out;
  }

  // Lent to the engine through the resource slot between SetUp and TearDown; a test fills its maps
  // and lists to decide which resources exist.
  LoggingResources resources_;
  // Owns the room that the engine sees as current. Tests that switch to another room must switch
  // back before that other room goes out of scope.
  std::unique_ptr<CRoom> room_;
};

// Walks the expected list and the table in step: the nth pair of name and count must describe the
// entry at index n, counting from 0. Inserting or moving a registration therefore fails from that
// index onwards.
TEST_F(GraphicsBuiltinsTest, RegistersEveryNameInOrderWithItsCountAndSharedHandlers) {
  std::istringstream expected(kExpectedOrder);
  std::string name;
  int count = 0;
  int32_t index = 0;
  std::map<std::string, BuiltinHandler> handlers;
  // Reading stops at the end of the list or at the first malformed pair, which leaves index equal
  // to the number of pairs read.
  for (; expected >> name >> count; ++index) {
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t argumentCount = 0, flag = 0;
    Function_GetInfo(index, &entry, &handler, &argumentCount, &flag);
    // This has to stop the test, because the next line reads the entry's name.
    ASSERT_NE(entry, nullptr) << index;
    EXPECT_EQ(std::string(entry->name), name) << index;
    EXPECT_EQ(argumentCount, count) << name;
    handlers[name] = handler;
  }
  // The fixed number catches an expected list that was cut short or stopped parsing early. The
  // comparison with Function_Count then catches table entries beyond the list.
  EXPECT_EQ(index, 263);
  EXPECT_EQ(Function_Count(), index);
  // Every `color` name shares its `colour` twin's handler; the four colour makers share one.
  int twins = 0;
  for (const auto& [n, h] : handlers) {
    const size_t at = n.find("color");
    if (at == std::string::npos || n.find("colordepth") != std::string::npos) continue;
    std::string twin = n;
    twin.replace(at, 5, "colour");
    // Skipping a missing twin also keeps operator[] below from inserting into the map while it is
    // being iterated.
    if (!handlers.count(twin)) continue;
    EXPECT_EQ(h, handlers[twin]) << n;
    ++twins;
  }
  // A pair whose twin vanished would be skipped silently above, so the number of compared pairs is
  // checked as well.
  EXPECT_EQ(twins, 30);
  EXPECT_EQ(handlers["make_color"], handlers["make_colour_rgb"]);
  EXPECT_EQ(handlers["make_colour"], handlers["make_colour_rgb"]);
  // Guards against the comparisons above passing merely because unrelated names were all given one
  // handler.
  EXPECT_NE(handlers["make_colour_hsv"], handlers["make_colour_rgb"]);
}

// Checks the numbers the colour built-ins compute, then that each setting can be read back, and
// last how a wrongly typed argument is reported.
TEST_F(GraphicsBuiltinsTest, ColourArithmeticAndSettingsReadBack) {
  struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
  };
  // Colours hold red in the low byte, then green, then blue. Making one adds the channels without
  // masking, so a red of 300 spills over: 300 is 1 * 256 + 44, which reads back as red 44 and
  // green 1. The red of -1 is -1, not the 255 that masking would give. Halfway from 0 to 255 is
  // 127.5 and comes out as 128.
  const Case cases[] = {
      {"make_colour_rgb", {300, 0, 0}, 300},
      {"make_color", {1, 2, 3}, 1 + 2 * 256 + 3 * 65536},
      {"colour_get_red", {-1}, -1},
      {"colour_get_red", {300}, 44},
      {"colour_get_green", {300}, 1},
      {"color_get_blue", {0xFF0000}, 255},
      {"colour_get_hue", {0x0000FF}, 0},
      {"colour_get_saturation", {0x0000FF}, 255},
      {"colour_get_value", {0x808080}, 128},
      {"merge_colour", {0x000000, 0x0000FF, 0.5}, 128},
  };
  for (const Case& c : cases) {
    std::vector<Value> args;
    for (double a : c.args) args.push_back(Value::MakeReal(a));
    EXPECT_EQ(Call(c.name, args).real, c.expected) << c.name;
  }
  // Hue runs over 256 steps and wraps, so 256 gives the same colour as 0.
  EXPECT_EQ(Real("make_colour_hsv", {256, 255, 255}), Real("make_colour_hsv", {0, 255, 255}));
  // Pure red is 0x0000FF, since red is the low byte.
  EXPECT_EQ(Real("make_colour_hsv", {0, 255, 255}), 0x0000FF);

  Do("draw_set_alpha", {0.5});
  // Alpha is kept as a byte: 0.5 * 255 is 127.5, stored as 127. The quotient is formed in float
  // and then widened, because the same division in double would differ by more than
  // EXPECT_DOUBLE_EQ tolerates.
  EXPECT_DOUBLE_EQ(Real("draw_get_alpha", {}), double(127.0f / 255.0f));
  Do("draw_set_color", {0x123456});
  EXPECT_EQ(Real("draw_get_colour", {}), 0x123456);
  Do("draw_set_alpha_test", {1});
  Do("draw_set_alpha_test_ref_value", {40});
  EXPECT_EQ(Real("draw_get_alpha_test", {}), 1);
  EXPECT_EQ(Real("draw_get_alpha_test_ref_value", {}), 40);
  Do("draw_set_alpha_test", {0});

  // The level is clamped to the range 0 to 1: 2.5 is stored as 1 and -1 as 0, while 0.25 passes
  // unchanged. These values are exact in binary, so plain equality works.
  for (auto [given, stored] : {std::pair{2.5, 1.0}, {-1.0, 0.0}, {0.25, 0.25}}) {
    Do("draw_set_swf_aa_level", {given});
    EXPECT_EQ(Real("draw_get_swf_aa_level", {}), stored) << given;
  }
  Do("shader_enable_corner_id", {1});
  EXPECT_TRUE(CornerIdEnabled);
  Do("draw_enable_drawevent", {0.4});  // a flag is true only above 0.5
  EXPECT_FALSE(MainLoop().drawingEnabled);
  // Turns drawing back on, since the flag lives in the global main loop state.
  Do("draw_enable_drawevent", {1});
  EXPECT_TRUE(MainLoop().drawingEnabled);

  // string_width takes a string; a number raises the getter's type error (caught here).
  RuntimeError_Reset();
  // While this is set, an error is counted and its text kept for the checks below. It is cleared
  // right after the one call so that later errors take their usual route.
  CatchErrors = true;
  Do("string_width", {5});
  CatchErrors = false;
  EXPECT_EQ(RuntimeError_CaughtCount(), 1);
  // The message names the built-in and counts arguments from 1, so the first argument is "argument
  // 1".
  EXPECT_NE(std::string(RuntimeError_LastCaught()).find("string_width argument 1"), std::string::npos);
}

TEST_F(GraphicsBuiltinsTest, OutlineFlagsOfTwoPrimitivesAreReadAsReals) {
  // 0.3 is above 0 but not above 0.5: the _ext round rectangle and the triangle draw outlines.
  auto lastType = [this] {
    // Primitives are batched, so the flush is needed before the device has recorded the draw just
    // made.
    GR_Batch_Flush();
    const std::vector<DeviceCall> draws = Calls(DeviceCall::Draw);
    // The type of the most recent draw, or -1 if nothing was drawn at all. Earlier draws stay
    // recorded, so a call that drew nothing would show the type of the one before it.
    return draws.empty() ? -1 : draws.back().a;
  };
  Do("draw_roundrect_ext", {4, 4, 40, 30, 5, 5, 0.3});
  EXPECT_EQ(lastType(), int(PrimitiveType::LineStrip));
  // The plain round rectangle reads its last argument as a flag, for which 0.3 is false, so the
  // same value that outlined the _ext form fills this one.
  Do("draw_roundrect", {4, 4, 40, 30, 0.3});
  EXPECT_NE(lastType(), int(PrimitiveType::LineStrip));
  Do("draw_triangle", {0, 0, 10, 0, 0, 10, 0.3});
  const int triangle = lastType();
  // Exactly 0 gives the filled triangle; its primitive type must differ from that of the 0.3 call.
  Do("draw_triangle", {0, 0, 10, 0, 0, 10, 0});
  EXPECT_NE(lastType(), triangle);
}

// First checks what the handlers pass on for resources that exist, then that missing or
// unsupported ones are reported and not drawn, and last draw_self.
TEST_F(GraphicsBuiltinsTest, SpriteBackgroundAndPathDrawsCheckTheirResources) {
  resources_.spriteKinds = {{1, 0}, {2, 1}, {3, 2}};
  resources_.backgrounds = {4};
  resources_.paths = {5};
  CInstance* self = room_->AddInstance(0, 0, -1);
  // A subimage of -1 means the instance's image_index, rounded down: 2.7 draws subimage 2.
  self->image_index = 2.7f;
  Do("draw_sprite", {1, -1, 10, 20}, self);
  // The floor matters below zero: -0.5 becomes -1, where truncation would give 0. The
  // draw_sprite_pos call below takes the same path.
  self->image_index = -0.5f;
  Do("draw_sprite", {1, -1, 10, 20}, self);
  Do("draw_sprite_pos", {1, -1, 0, 0, 1, 0, 1, 1, 0, 1, 0.5}, self);
  Do("draw_sprite_tiled", {1, 0, 3, 4});
  Do("draw_background_stretched", {4, 0, 0, 16, 8});
  // With the last argument 1 the path is drawn absolute and the given position is replaced by (0,
  // 0); with 0 the position (100, 100) is handed on.
  Do("draw_path", {5, 100, 100, 1});
  Do("draw_path", {5, 100, 100, 0});
  const std::vector<std::string> expected = {
      "sprite_simple 1 2 10 20",  "sprite_simple 1 -1 10 20", "sprite_pos 1 -1 1 0.5",
      "sprite_tiled 1 0 3 4 1 0 0 64 48 1.67772e+07 1", "background_stretched 4 16 8 1.67772e+07 1",
      "path 5 0 0 1", "path 5 100 100 0"};
  EXPECT_EQ(resources_.log, expected);

  struct Case {
    const char* name;
    std::vector<double> args;
    const char* message;
  };
  // Sprite 2 has kind 1 and sprite 3 has kind 2, while index 9 exists in none of the resource
  // lists. The refusals by kind carry the built-in's own name in the message, the ones for missing
  // resources a shared text.
  const std::vector<Case> cases = {
      {"draw_sprite", {9, 0, 0, 0}, "Trying to draw non-existing sprite."},
      {"draw_sprite_ext", {9, 0, 0, 0, 1, 1, 0, 0, 1}, "Trying to draw non-existing sprite."},
      {"draw_sprite_pos", {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "Trying to draw non-existing sprite."},
      {"draw_sprite_part", {2, 0, 0, 0, 1, 1, 0, 0}, "draw_sprite_part: not supported for vector sprites"},
      {"draw_sprite_part_ext", {3, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1},
       "draw_sprite_part_ext: not supported for skeleton based sprites"},
      {"draw_sprite_general", {2, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1},
       "draw_sprite_general: not supported for vector sprites"},
      {"draw_sprite_pos", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "draw_sprite_pos: not supported for skeleton based sprites"},
      {"draw_background", {9, 0, 0}, "Trying to draw non-existing background."},
      {"draw_background_tiled_ext", {9, 0, 0, 1, 1, 0, 1}, "Trying to draw non-existing background."},
      {"draw_path", {9, 0, 0, 0}, "Trying to drawn non-existing path."},
  };
  // Drops the lines of the successful draws, so that the log must still be empty after all the
  // refusals.
  resources_.log.clear();
  for (const Case& c : cases) {
    // Without this, the report of an earlier row with the same text could satisfy the next one.
    RuntimeError_Reset();
    std::vector<Value> args;
    for (double a : c.args) args.push_back(Value::MakeReal(a));
    Call(c.name, args);
    EXPECT_NE(LastReport().find(c.message), std::string::npos) << c.name << ": " << LastReport();
    // These reports let the program go on; none of them may start an abort.
    EXPECT_FALSE(ErrorAborting) << c.name;
  }
  EXPECT_TRUE(resources_.log.empty());

  // draw_self draws self's sprite with its own settings, marking the instance being drawn.
  self->sprite_index = 1;
  // The subimage is rounded down again, so 3.9 is logged as 3.
  self->image_index = 3.9f;
  self->x = 5, self->y = 6;
  self->image_alpha = 0.5f;
  Do("draw_self", {}, self);
  ASSERT_EQ(resources_.log.size(), 1u);
  // Reads as sprite 1, subimage 3, position (5, 6), scales 1 and 1, angle 0, white and alpha 0.5;
  // what the test did not set comes from the new instance's defaults.
  EXPECT_EQ(resources_.log[0], "sprite_draw 1 3 5 6 1 1 0 1.67772e+07 0.5");
  // The mark is taken off again once the draw is over.
  EXPECT_EQ(GraphicsDrawInstance, nullptr);
  self->sprite_index = 9;
  RuntimeError_Reset();
  // Calling the function directly, without the table, must make the same existence check.
  GR_DrawSelf(self);
  EXPECT_NE(LastReport().find("Trying to draw non-existing sprite."), std::string::npos);
}

// Compares two sorts of texture handle: one for an entry, which is a region of a page, and one
// that is the plain id of a whole texture. The built-ins accept both but answer differently for
// them.
TEST_F(GraphicsBuiltinsTest, TextureHandlesAndUvsOfResources) {
  const int page = GR_Texture_CreateEmpty(64, 32, false);
  ASSERT_GE(page, 0);
  // A 6 by 4 pixel region at (16, 8) on the 64 by 32 page, trimmed from a 12 by 8 image with
  // offsets 2 and 1. The expected UVs below follow from these numbers.
  TexturePageEntry entry{16, 8, 6, 4, 2, 1, 6, 4, 12, 8, int16_t(page)};
  // Registration goes by the address of this local variable, so it must be unregistered before the
  // test returns.
  GR_TexturePage_Register(&entry);
  const int64_t handle = GR_Texture_EntryHandle(&entry);
  resources_.spriteKinds = {{0, 0}, {1, 0}, {2, 1}, {3, 2}};
  // Sprite 0 answers with the entry's handle and sprite 1 with the bare texture id, which lets one
  // test cover both paths.
  resources_.spriteTextures = {{0, handle}, {1, page}};
  resources_.backgrounds = {0};
  resources_.backgroundTextures = {{0, handle}};
  resources_.fonts = {0};
  resources_.fontTextures = {{0, page}};

  // Left 16/64, top 8/32, right (16 + 6)/64 and bottom (8 + 4)/32, then the trim offsets 2 and 1,
  // then the share of the untrimmed image that remains: 6/12 and 4/8.
  EXPECT_EQ(RealArray("sprite_get_uvs", {0, 0}),
            (std::vector<double>{16.0 / 64, 8.0 / 32, 22.0 / 64, 12.0 / 32, 2, 1, 0.5, 0.5}));
  // A bare texture has no region or trimming, so it spans 0 to 1 with zero offsets and full
  // shares.
  EXPECT_EQ(RealArray("sprite_get_uvs", {1, 0}), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
  // Backgrounds and fonts return the four edges without the trim values. The second argument plays
  // no part for this background: 99 gives the normal result.
  EXPECT_EQ(RealArray("background_get_uvs", {0, 99}), (std::vector<double>{0.25, 0.25, 22.0 / 64, 0.375}));
  EXPECT_EQ(RealArray("font_get_uvs", {0, 0}), (std::vector<double>{0, 0, 1, 1}));

  Value texture = Call("sprite_get_texture", {Value::MakeReal(0), Value::MakeReal(0)});
  ASSERT_TRUE(texture.Is(ValueKind::Pointer));
  EXPECT_EQ(reinterpret_cast<intptr_t>(texture.ptr), handle);
  EXPECT_EQ(Call("texture_exists", {texture}).real, 0);  // a page entry is not a texture id
  Value own = Call("sprite_get_texture", {Value::MakeReal(1), Value::MakeReal(0)});
  EXPECT_EQ(Call("texture_exists", {own}).real, 1);
  // The width is in texture coordinates, not pixels, so the 64 pixel wide page answers 1.
  EXPECT_FLOAT_EQ(float(Call("texture_get_width", {own}).real), 1.0f);
  // An entry handle gives 1 as well, not the fraction of the page that its region covers.
  EXPECT_EQ(Call("texture_get_width", {texture}).real, 1);

  struct Case {
    const char* name;
    std::vector<double> args;
    const char* message;
    // True where the refusal returns a real -1; the other refusals leave the result undefined, so
    // a caller cannot test them all the same way.
    bool realMinusOne;
  };
  const std::vector<Case> cases = {
      {"sprite_get_texture", {9, 0}, "Trying to get texture from non-existing sprite.", false},
      {"sprite_get_uvs", {9, 0}, "Trying to get texture from non-existing sprite.", false},
      {"sprite_get_texture", {2, 0}, "sprite_get_texture: not supported for vector sprites", true},
      {"sprite_get_texture", {3, 0}, "sprite_get_texture: not supported for skeleton based sprites", true},
      {"sprite_get_uvs", {3, 0}, "sprite_get_uvs: not supported for vector sprites", false},
      {"background_get_texture", {9}, "Trying to get texture from non-existing background.", false},
      {"background_get_uvs", {9, 0}, "Trying to get texture from non-existing background.", false},
      {"font_get_texture", {9}, "trying to get texture from non-existing font", false},
      {"font_get_uvs", {9, 0}, "trying to get texture from non-existing font", false},
  };
  for (const Case& c : cases) {
    RuntimeError_Reset();
    std::vector<Value> args;
    for (double a : c.args) args.push_back(Value::MakeReal(a));
    Value result = Call(c.name, args);
    EXPECT_NE(LastReport().find(c.message), std::string::npos) << c.name << ": " << LastReport();
    if (c.realMinusOne) {
      // The kind is tested first, so that the number is read only from a real.
      EXPECT_TRUE(result.Is(ValueKind::Real) && result.real == -1) << c.name;
    } else {
      EXPECT_TRUE(result.Is(ValueKind::Undefined)) << c.name;  // the result stays as prepared
    }
  }
  GR_TexturePage_Unregister(&entry);
}

// Follows two tiles through adding, reading, changing, finding and deleting. Ids are unique across
// rooms, while counts, searches and deletions concern the current room's tiles.
TEST_F(GraphicsBuiltinsTest, TilesOfTheCurrentRoom) {
  resources_.backgrounds = {0};
  // The arguments are background, left, top, width, height, x, y and depth, as the getters below
  // confirm.
  const double a = Real("tile_add", {0, 1, 2, 16, 8, 10, 20, 5});
  const double b = Real("tile_add", {0, 0, 0, 10, 10, 0, 0, 5});
  EXPECT_EQ(b, a + 1);
  // Background 7 does not exist. The failed call returns -1 and uses up no id, which the b + 1 in
  // the other room shows.
  EXPECT_EQ(Real("tile_add", {7, 0, 0, 1, 1, 0, 0, 0}), -1);
  EXPECT_NE(LastReport().find("Background does not exist."), std::string::npos);
  // Ids go on across rooms.
  CRoom other;
  Room_SetCurrent(&other);
  EXPECT_EQ(Real("tile_add", {0, 0, 0, 1, 1, 0, 0, 0}), b + 1);
  Room_SetCurrent(room_.get());

  struct Field {
    const char* name;
    double expected;
  };
  // Visibility, scale, blend and alpha were not given to tile_add, so these are the defaults of a
  // new tile: visible, scale 1, white and opaque.
  for (const Field& f : {Field{"tile_get_x", 10}, {"tile_get_y", 20}, {"tile_get_left", 1}, {"tile_get_top", 2},
                         {"tile_get_width", 16}, {"tile_get_height", 8}, {"tile_get_depth", 5},
                         {"tile_get_visible", 1}, {"tile_get_xscale", 1}, {"tile_get_blend", 0xFFFFFF},
                         {"tile_get_alpha", 1}, {"tile_get_background", 0}})
    EXPECT_EQ(Real(f.name, {a}), f.expected) << f.name;
  RuntimeError_Reset();
  // A getter for an unknown tile still returns a real, 0, so the report alone tells a missing tile
  // from one at position 0.
  EXPECT_EQ(Real("tile_get_x", {12345}), 0);
  EXPECT_NE(LastReport().find("Tile does not exist."), std::string::npos);
  RuntimeError_Reset();
  Do("tile_set_alpha", {12345, 0.5});
  EXPECT_NE(LastReport().find("Tile does not exist."), std::string::npos);

  Do("tile_set_background", {a, 99});  // not tested for existence
  EXPECT_EQ(Real("tile_get_background", {a}), 99);
  Do("tile_set_scale", {a, 2, 0.5});
  Do("tile_set_region", {a, 3, 4, 5, 6});
  EXPECT_EQ(Real("tile_get_yscale", {a}), 0.5);
  EXPECT_EQ(Real("tile_get_top", {a}), 4);
  // The tile added to the other room is not counted here.
  EXPECT_EQ(Real("tile_get_count", {}), 2);
  // Positions count from 0 in the order of adding, so 1 is the second tile and 2 is already past
  // the end, which gives -1.
  EXPECT_EQ(Real("tile_get_id", {1}), b);
  EXPECT_EQ(Real("tile_get_id", {2}), -1);
  EXPECT_EQ(RealArray("tile_get_ids", {}), (std::vector<double>{a, b}));
  EXPECT_EQ(RealArray("tile_get_ids_at_depth", {5}), (std::vector<double>{a, b}));
  // When no tile has this depth, the result is an array with the single element 0, not an empty
  // one. A script must therefore not take the length as the number of matches.
  EXPECT_EQ(RealArray("tile_get_ids_at_depth", {6}), (std::vector<double>{0}));
  RuntimeError_Reset();
  // The built-in takes no arguments, so one extra is reported instead of ignored.
  Call("tile_get_ids", {Value::MakeReal(0)});
  EXPECT_NE(LastReport().find("Incorrect argument count"), std::string::npos);

  // 0.1 as a float on both sides: the layer is found; depth 0 stays visible.
  Do("tile_set_depth", {b, 0.1});
  Do("tile_set_depth", {a, 0});
  Do("tile_layer_hide", {0.1});
  EXPECT_EQ(Real("tile_get_visible", {b}), 0);
  // At depth 0 the first tile is on another layer and keeps its visibility.
  EXPECT_EQ(Real("tile_get_visible", {a}), 1);

  // Overlapping tiles of one layer: the nearer centre wins; the right edge is outside.
  Do("tile_set_depth", {a, 0.1});
  Do("tile_set_position", {a, 0, 0});
  Do("tile_set_scale", {a, 1, 1});
  // With its scale reset to 1, the first tile now covers 0 to 4 on both axes, inside the 10 by 10
  // area of the second.
  Do("tile_set_region", {a, 0, 0, 4, 4});
  EXPECT_EQ(Real("tile_layer_find", {0.1, 1, 1}), a);   // centres (2, 2) and (5, 5)
  // The point (6, 6) lies outside the 4 by 4 tile, which leaves only the larger one.
  EXPECT_EQ(Real("tile_layer_find", {0.1, 6, 6}), b);
  EXPECT_EQ(Real("tile_layer_find", {0.1, 10, 5}), -1);  // x + width of the second tile
  EXPECT_EQ(Real("tile_exists", {a}), 1);
  // Unlike the search, which picks one tile, this deletes every tile of the layer under the point,
  // so both are gone.
  Do("tile_layer_delete_at", {0.1, 1, 1});
  EXPECT_EQ(Real("tile_exists", {a}), 0);
  EXPECT_EQ(Real("tile_exists", {b}), 0);
  Room_SetCurrent(&other);
  // Empties the other room's layer 0. The current room has to be switched back afterwards, because
  // the local room is destroyed when the test ends.
  Do("tile_layer_delete", {0});
  Room_SetCurrent(room_.get());
  EXPECT_EQ(Real("tile_get_count", {}), 0);
  // In a room without tiles no array is made at all and the result stays undefined.
  Value prepared = Call("tile_get_ids", {});
  EXPECT_TRUE(prepared.Is(ValueKind::Undefined));
}

// Checks the reports for bad sizes and unknown surfaces, then the special treatment of the surface
// registered as the application surface, whose resize is put off and which cannot be freed by a
// script.
TEST_F(GraphicsBuiltinsTest, SurfaceArgumentChecksAndTheApplicationSurface) {
  const double surface = Real("surface_create", {16, 8});
  ASSERT_GE(surface, 0);
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* message;
  };
  // The id 777 belongs to no surface. A height of 0, a width of 8193 and a negative width are each
  // refused, and surface_copy is refused when its source is missing although the destination
  // exists.
  const std::vector<Case> cases = {
      {"surface_resize", {surface, 100, 0}, "Invalid surface dimensions"},
      {"surface_resize", {surface, 8193, 10}, "Invalid surface dimensions"},
      {"surface_resize", {surface, -1, 10}, "Invalid surface dimensions"},
      {"surface_resize", {777, 10, 10}, "Surface does not exist"},
      {"draw_surface", {777, 0, 0}, "Trying to use non-existing surface."},
      {"draw_surface_part", {777, 0, 0, 1, 1, 0, 0}, "Trying to use non-existing surface."},
      {"draw_surface_tiled_ext", {777, 0, 0, 1, 1, 0, 1}, "Trying to use non-existing surface."},
      {"surface_getpixel", {777, 0, 0}, "Trying to use non-existing surface."},
      {"surface_copy", {surface, 0, 0, 777}, "Trying to use non-existing surface."},
  };
  for (const Case& c : cases) {
    RuntimeError_Reset();
    std::vector<Value> args;
    for (double a : c.args) args.push_back(Value::MakeReal(a));
    Call(c.name, args);
    EXPECT_NE(LastReport().find(c.message), std::string::npos) << c.name << ": " << LastReport();
  }
  RuntimeError_Reset();
  // The test owns this string and frees it itself after the call.
  Value name;
  Value_MakeString(&name, "s");
  Value result = Call("surface_create_ext", {name, Value::MakeReal(1), Value::MakeReal(1)});
  EXPECT_EQ(result.real, -1);
  EXPECT_NE(LastReport().find("surface_create_ext() not supported"), std::string::npos);
  Value_Free(&name);

  // The refused sizes above left the surface usable, and an accepted resize answers 1.
  EXPECT_EQ(Real("surface_resize", {surface, 20, 100}), 1);
  EXPECT_EQ(Real("surface_get_height", {surface}), 100);
  // A width of 0 passes the dimension test (what the recreation then makes is the back end's).
  const double other = Real("surface_create", {4, 4});
  // Clears the previous report, so that the empty text below proves that this call made none.
  RuntimeError_Reset();
  Do("surface_resize", {other, 0, 100});
  EXPECT_EQ(LastReport(), "");

  const int32_t app = GR_Surface_Create(64, 48, -1);
  // From here the surface counts as the application surface, so the built-ins must take their
  // special path for it.
  AppSurface().id = app;
  // The call answers 1 at once, but the new size is just noted as pending; 32 is waiting in
  // pendingWidth.
  EXPECT_EQ(Real("surface_resize", {double(app), 32, 24}), 1);
  EXPECT_TRUE(AppSurface().resizePending);
  EXPECT_EQ(AppSurface().pendingWidth, 32);
  // Freeing the application surface has no effect, as the next line shows, while the ordinary
  // surface below does disappear.
  Do("surface_free", {double(app)});
  EXPECT_EQ(Real("surface_exists", {double(app)}), 1);
  Do("surface_free", {surface});
  EXPECT_EQ(Real("surface_exists", {surface}), 0);
  // This id is global state, so it is put back for the tests that follow.
  AppSurface().id = kNoAppSurface;
}

TEST_F(GraphicsBuiltinsTest, DisplayAndWindowSettings) {
  // A sample count of 3 is not taken over and becomes 0, but the reset is still scheduled through
  // the countdown.
  Do("display_reset", {3, 0});
  EXPECT_EQ(GR_DeviceState().multisample, 0);
  EXPECT_EQ(MainLoop().displayChangeCountdown, 1);
  // Cleared by hand, so that the 1 seen after the second reset must come from that call.
  MainLoop().displayChangeCountdown = 0;
  Do("display_reset", {8, 1});
  EXPECT_EQ(GR_DeviceState().multisample, 8);
  EXPECT_TRUE(GR_DeviceState().vsync);
  EXPECT_EQ(MainLoop().displayChangeCountdown, 1);

  // An unknown method flushes what is batched and keeps the method.
  const double method = Real("display_get_windows_vertex_buffer_method", {});
  // Leaves one primitive waiting in the batch; the draw count is taken before anything has flushed
  // it.
  DrawRectangle(0, 0, 4, 4, 0xFFFFFFFFu);
  const size_t drawsBefore = Calls(DeviceCall::Draw).size();
  EXPECT_EQ(Real("display_set_windows_vertex_buffer_method", {5}), 0);
  // Exactly one more draw shows that the rectangle was sent even though method 5 was rejected.
  EXPECT_EQ(Calls(DeviceCall::Draw).size(), drawsBefore + 1);
  EXPECT_EQ(Real("display_get_windows_vertex_buffer_method", {}), method);
  Do("display_set_windows_vertex_buffer_method", {2});
  EXPECT_EQ(Real("display_get_windows_vertex_buffer_method", {}), 2);
  Do("display_set_windows_vertex_buffer_method", {method});

  Do("window_set_colour", {0x102030});
  EXPECT_EQ(Real("window_get_color", {}), 0x102030);
  // The stored colour has its top byte set to opaque, while the getter returns the 24 bits that
  // were given.
  EXPECT_EQ(Display().windowColour >> 24, 0xFFu);
  Value caption;
  Value_MakeString(&caption, "Holdout");
  Call("window_set_caption", {caption});
  Value_Free(&caption);
  Value read = Call("window_get_caption", {});
  // Stops here if the result is no string, since the text is read from it next.
  ASSERT_TRUE(read.Is(ValueKind::String));
  EXPECT_STREQ(Value_GetStringText(&read), "Holdout");
  // Results of Call belong to the caller, so the returned string is released here.
  Value_Free(&read);
  EXPECT_EQ(Real("window_get_visible", {}), 1);
  EXPECT_EQ(Real("window_get_stayontop", {}), 0);
  EXPECT_EQ(Real("display_get_orientation", {}), 0);
}

// Calls the Direct_ functions without the table and compares them with the handlers where the two
// differ, then checks that per-stage texture settings stay within their stage.
TEST_F(GraphicsBuiltinsTest, DirectEntriesAndTextureSettings) {
  resources_.spriteKinds = {{1, 0}};
  CInstance* self = room_->AddInstance(0, 0, -1);
  // The direct entry truncates image_index toward zero; the handler takes its floor.
  self->image_index = -1.5f;
  // With an image_index of -1.5 this call logs subimage -1, and the same draw through the table
  // logs -2.
  Direct_draw_sprite_ext(self, 1, -1, 3, 4, 2, 1, 0, 0xFF, 1);
  Do("draw_sprite_ext", {1, -1, 3, 4, 2, 1, 0, 0xFF, 1}, self);
  EXPECT_EQ(resources_.log, (std::vector<std::string>{"sprite_draw 1 -1 3 4 2 1 0 255 1",
                                                      "sprite_draw 1 -2 3 4 2 1 0 255 1"}));
  // The channels are added unmasked here as well: 300 + 0 * 256 + 1 * 65536.
  EXPECT_EQ(Direct_make_colour_rgb(300, 0, 1), 300 + 65536);
  Direct_draw_set_halign(1);
  Direct_draw_set_valign(2);
  EXPECT_EQ(GR_TextState().hAlign, 1);
  EXPECT_EQ(GR_TextState().vAlign, 2);
  // Alignment is global text state, so it is set back to 0 for later tests.
  Direct_draw_set_halign(0);
  Direct_draw_set_valign(0);
  Direct_window_set_caption("direct");
  EXPECT_STREQ(GR_Window_GetCaption(), "direct");
  // An unknown surface is refused with a false result.
  EXPECT_FALSE(Direct_surface_set_target(777));
  Direct_draw_set_blend_mode(1);
  // The factor is read through the render state cache and kept, so that the change back to mode 0
  // can be seen as a different value.
  const uint32_t additive = RenderStates().GetRenderState(RS_DestinationBlend);
  Do("draw_set_blend_mode", {0});
  EXPECT_NE(RenderStates().GetRenderState(RS_DestinationBlend), additive);

  // A stage above 7 changes nothing; a stage in range changes only itself.
  Do("texture_set_interpolation", {0});
  Do("texture_set_interpolation_ext", {8, 1});
  for (int stage = 0; stage < kTextureStages; ++stage) EXPECT_FALSE(GR_RenderSettings().interpolation[stage]);
  // Stage 3 changes while its neighbour 2 keeps the value set for all.
  Do("texture_set_interpolation_ext", {3, 1});
  EXPECT_TRUE(GR_RenderSettings().interpolation[3]);
  EXPECT_FALSE(GR_RenderSettings().interpolation[2]);
  // The same pattern for the repeat setting: clear all stages, set stage 2, and check that stage 1
  // did not follow.
  Do("texture_set_repeat", {0});
  Do("texture_set_repeat_ext", {2, 1});
  EXPECT_TRUE(GR_RenderSettings().repeat[2]);
  EXPECT_FALSE(GR_RenderSettings().repeat[1]);
}

}  // namespace
