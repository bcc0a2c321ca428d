// The graphics built-ins' registration, the array maker, the display and window built-ins and
// the drawing switches.
#include "engine/render/graphics_builtins.h"

#include <cstdarg>
#include <cstdlib>

#include "engine/core/console.h"
#include "engine/render/batch.h"
#include "engine/render/display.h"
#include "engine/render/graphics_device.h"
#include "engine/render/graphics_handlers.h"
#include "engine/render/main_window.h"
#include "engine/render/quads.h"
#include "engine/world/command_line.h"
#include "engine/world/main_loop.h"

namespace {

DrawingSwitches g_switches;

// The registration table, in the fixed order of the built-in table (name, handler, count, and
// whether the handler only reads its arguments: the block call then hands it the caller's block).
constexpr struct {
  // Name as scripts spell it. The color and colour spellings are separate rows that share one
  // handler, so a change to either row usually needs the same change in its twin.
  const char* name;
  BuiltinHandler handler;
  // Number of script arguments, which has to cover the highest index the handler reads:
  // display_set_all is registered with 4 and reads args 0 to 3.
  int32_t count;
  // Set this only for a handler that leaves args untouched. Because such a handler works on the
  // caller's own block, a write to args would change the caller's values. Rows that leave it out
  // get false.
  bool readsArgumentsOnly = false;
} kGraphicsFunctions[] = {
    {"display_get_width", F_display_get_width, 0},
    {"display_get_height", F_display_get_height, 0},
    {"display_get_colordepth", F_display_get_colordepth, 0},
    {"display_get_frequency", F_display_get_frequency, 0},
    {"display_get_orientation", F_display_get_orientation, 0},
    {"display_set_size", F_display_set_size, 2},
    {"display_set_colordepth", F_display_set_colordepth, 1},
    {"display_set_frequency", F_display_set_frequency, 1},
    {"display_set_all", F_display_set_all, 4},
    {"display_test_all", F_display_test_all, 4},
    {"display_reset", F_display_reset, 2},
    {"display_mouse_get_x", F_display_mouse_get_x, 0},
    {"display_mouse_get_y", F_display_mouse_get_y, 0},
    {"display_mouse_set", F_display_mouse_set, 2},
    {"draw_enable_drawevent", F_draw_enable_drawevent, 1},
    {"display_get_windows_vertex_buffer_method", F_display_get_windows_vertex_buffer_method, 0},
    {"display_get_windows_alternate_sync", F_display_get_windows_alternate_sync, 0},
    {"display_set_windows_vertex_buffer_method", F_display_set_windows_vertex_buffer_method, 1},
    {"display_set_windows_alternate_sync", F_display_set_windows_alternate_sync, 1},
    {"window_set_visible", F_window_set_visible, 1},
    {"window_get_visible", F_window_get_visible, 0},
    {"window_set_fullscreen", F_window_set_fullscreen, 1},
    {"window_get_fullscreen", F_window_get_fullscreen, 0},
    {"window_set_showborder", F_window_set_showborder, 1},
    {"window_get_showborder", F_window_get_showborder, 0},
    {"window_set_showicons", F_window_set_showicons, 1},
    {"window_get_showicons", F_window_get_showicons, 0},
    {"window_set_stayontop", F_window_set_stayontop, 1},
    {"window_get_stayontop", F_window_get_stayontop, 0},
    {"window_set_sizeable", F_window_set_sizeable, 1},
    {"window_get_sizeable", F_window_get_sizeable, 0},
    {"window_set_caption", F_window_set_caption, 1},
    {"window_get_caption", F_window_get_caption, 0},
    {"window_set_cursor", F_window_set_cursor, 1},
    {"window_get_cursor", F_window_get_cursor, 0},
    {"window_set_color", F_window_set_colour, 1},
    {"window_set_colour", F_window_set_colour, 1},
    {"window_get_color", F_window_get_colour, 0},
    {"window_get_colour", F_window_get_colour, 0},
    {"window_set_min_width", F_window_set_min_width, 1},
    {"window_set_max_width", F_window_set_max_width, 1},
    {"window_set_min_height", F_window_set_min_height, 1},
    {"window_set_max_height", F_window_set_max_height, 1},
    {"window_set_position", F_window_set_position, 2},
    {"window_set_size", F_window_set_size, 2},
    {"window_set_rectangle", F_window_set_rectangle, 4},
    {"window_center", F_window_center, 0},
    {"window_default", F_window_default, 0},
    {"window_get_x", F_window_get_x, 0},
    {"window_get_y", F_window_get_y, 0},
    {"window_get_width", F_window_get_width, 0},
    {"window_get_height", F_window_get_height, 0},
    {"window_get_visible_rects", F_window_get_visible_rects, 4},
    {"window_mouse_get_x", F_window_mouse_get_x, 0},
    {"window_mouse_get_y", F_window_mouse_get_y, 0},
    {"window_mouse_set", F_window_mouse_set, 2},
    {"window_view_mouse_get_x", F_window_view_mouse_get_x, 1},
    {"window_view_mouse_get_y", F_window_view_mouse_get_y, 1},
    {"window_view_mouse_set", F_window_view_mouse_set, 3},
    {"window_views_mouse_get_x", F_window_views_mouse_get_x, 0},
    {"window_views_mouse_get_y", F_window_views_mouse_get_y, 0},
    {"window_views_mouse_set", F_window_views_mouse_set, 2},
    {"screen_save", F_screen_save, 1},
    {"screen_save_part", F_screen_save_part, 5},
    {"draw_getpixel", F_draw_getpixel, 2},
    {"draw_getpixel_ext", F_draw_getpixel_ext, 2},
    {"draw_set_color", F_draw_set_colour, 1, true},
    {"draw_set_colour", F_draw_set_colour, 1, true},
    {"draw_set_alpha", F_draw_set_alpha, 1, true},
    {"draw_get_color", F_draw_get_colour, 0},
    {"draw_get_colour", F_draw_get_colour, 0},
    {"draw_get_alpha", F_draw_get_alpha, 0},
    {"make_color", F_make_colour_rgb, 3},
    {"make_colour", F_make_colour_rgb, 3},
    {"make_color_rgb", F_make_colour_rgb, 3},
    {"make_colour_rgb", F_make_colour_rgb, 3},
    {"make_color_hsv", F_make_colour_hsv, 3},
    {"make_colour_hsv", F_make_colour_hsv, 3},
    {"color_get_red", F_colour_get_red, 1},
    {"colour_get_red", F_colour_get_red, 1},
    {"color_get_green", F_colour_get_green, 1},
    {"colour_get_green", F_colour_get_green, 1},
    {"color_get_blue", F_colour_get_blue, 1},
    {"colour_get_blue", F_colour_get_blue, 1},
    {"color_get_hue", F_colour_get_hue, 1},
    {"colour_get_hue", F_colour_get_hue, 1},
    {"color_get_saturation", F_colour_get_saturation, 1},
    {"colour_get_saturation", F_colour_get_saturation, 1},
    {"color_get_value", F_colour_get_value, 1},
    {"colour_get_value", F_colour_get_value, 1},
    {"merge_color", F_merge_colour, 3},
    {"merge_colour", F_merge_colour, 3},
    {"draw_set_blend_mode", F_draw_set_blend_mode, 1, true},
    {"draw_set_blend_mode_ext", F_draw_set_blend_mode_ext, 2, true},
    {"draw_set_color_write_enable", F_draw_set_colour_write_enable, 4},
    {"draw_set_colour_write_enable", F_draw_set_colour_write_enable, 4},
    {"draw_set_alpha_test", F_draw_set_alpha_test, 1},
    {"draw_set_alpha_test_ref_value", F_draw_set_alpha_test_ref_value, 1},
    {"draw_get_alpha_test", F_draw_get_alpha_test, 0},
    {"draw_get_alpha_test_ref_value", F_draw_get_alpha_test_ref_value, 0},
    {"draw_clear", F_draw_clear, 1},
    {"draw_clear_alpha", F_draw_clear_alpha, 2},
    {"draw_point", F_draw_point, 2},
    {"draw_line", F_draw_line, 4},
    {"draw_line_width", F_draw_line_width, 5},
    {"draw_rectangle", F_draw_rectangle, 5},
    {"draw_roundrect", F_draw_roundrect, 5},
    {"draw_roundrect_ext", F_draw_roundrect_ext, 7},
    {"draw_triangle", F_draw_triangle, 7},
    {"draw_circle", F_draw_circle, 4},
    {"draw_ellipse", F_draw_ellipse, 5},
    {"draw_arrow", F_draw_arrow, 5},
    {"draw_button", F_draw_button, 5},
    {"draw_healthbar", F_draw_healthbar, 11},
    {"draw_path", F_draw_path, 4},
    {"draw_point_color", F_draw_point_colour, 3},
    {"draw_point_colour", F_draw_point_colour, 3},
    {"draw_line_color", F_draw_line_colour, 6, true},
    {"draw_line_colour", F_draw_line_colour, 6, true},
    {"draw_line_width_color", F_draw_line_width_colour, 7},
    {"draw_line_width_colour", F_draw_line_width_colour, 7},
    {"draw_rectangle_color", F_draw_rectangle_colour, 9},
    {"draw_rectangle_colour", F_draw_rectangle_colour, 9},
    {"draw_roundrect_color", F_draw_roundrect_colour, 7},
    {"draw_roundrect_colour", F_draw_roundrect_colour, 7},
    {"draw_roundrect_color_ext", F_draw_roundrect_colour_ext, 9},
    {"draw_roundrect_colour_ext", F_draw_roundrect_colour_ext, 9},
    {"draw_triangle_color", F_draw_triangle_colour, 10},
    {"draw_triangle_colour", F_draw_triangle_colour, 10},
    {"draw_circle_color", F_draw_circle_colour, 6},
    {"draw_circle_colour", F_draw_circle_colour, 6},
    {"draw_ellipse_color", F_draw_ellipse_colour, 7},
    {"draw_ellipse_colour", F_draw_ellipse_colour, 7},
    {"draw_set_circle_precision", F_draw_set_circle_precision, 1},
    {"draw_primitive_begin", F_draw_primitive_begin, 1},
    {"draw_primitive_begin_texture", F_draw_primitive_begin_texture, 2},
    {"draw_primitive_end", F_draw_primitive_end, 0},
    {"draw_vertex", F_draw_vertex, 2},
    {"draw_vertex_color", F_draw_vertex_colour, 4},
    {"draw_vertex_colour", F_draw_vertex_colour, 4},
    {"draw_vertex_texture", F_draw_vertex_texture, 4},
    {"draw_vertex_texture_color", F_draw_vertex_texture_colour, 6},
    {"draw_vertex_texture_colour", F_draw_vertex_texture_colour, 6},
    {"sprite_get_uvs", F_sprite_get_uvs, 2},
    {"background_get_uvs", F_background_get_uvs, 2},
    {"font_get_uvs", F_font_get_uvs, 2},
    {"sprite_get_texture", F_sprite_get_texture, 2},
    {"background_get_texture", F_background_get_texture, 1},
    {"font_get_texture", F_font_get_texture, 1},
    {"texture_exists", F_texture_exists, 1},
    {"texture_set_interpolation", F_texture_set_interpolation, 1},
    {"texture_set_interpolation_ext", F_texture_set_interpolation_ext, 2},
    {"texture_set_blending", F_texture_set_blending, 1},
    {"texture_set_repeat", F_texture_set_repeat, 1},
    {"texture_set_repeat_ext", F_texture_set_repeat_ext, 2},
    {"texture_get_width", F_texture_get_width, 1},
    {"texture_get_height", F_texture_get_height, 1},
    {"texture_preload", F_texture_preload, 1},
    {"texture_set_priority", F_texture_set_priority, 2},
    {"draw_set_font", F_draw_set_font, 1, true},
    {"draw_set_halign", F_draw_set_halign, 1, true},
    {"draw_set_valign", F_draw_set_valign, 1, true},
    {"string_width", F_string_width, 1},
    {"string_height", F_string_height, 1},
    {"string_width_ext", F_string_width_ext, 3},
    {"string_height_ext", F_string_height_ext, 3},
    {"draw_text", F_draw_text, 3, true},
    {"draw_text_ext", F_draw_text_ext, 5},
    {"draw_text_transformed", F_draw_text_transformed, 6},
    {"draw_text_ext_transformed", F_draw_text_ext_transformed, 8},
    {"draw_text_color", F_draw_text_colour, 8, true},
    {"draw_text_colour", F_draw_text_colour, 8, true},
    {"draw_text_transformed_color", F_draw_text_transformed_colour, 11},
    {"draw_text_transformed_colour", F_draw_text_transformed_colour, 11},
    {"draw_text_ext_color", F_draw_text_ext_colour, 10},
    {"draw_text_ext_colour", F_draw_text_ext_colour, 10},
    {"draw_text_ext_transformed_color", F_draw_text_ext_transformed_colour, 13},
    {"draw_text_ext_transformed_colour", F_draw_text_ext_transformed_colour, 13},
    {"draw_self", F_draw_self, 0},
    {"draw_sprite", F_draw_sprite, 4, true},
    {"draw_sprite_ext", F_draw_sprite_ext, 9, true},
    {"draw_sprite_pos", F_draw_sprite_pos, 11},
    {"draw_sprite_stretched", F_draw_sprite_stretched, 6, true},
    {"draw_sprite_stretched_ext", F_draw_sprite_stretched_ext, 8, true},
    {"draw_sprite_part", F_draw_sprite_part, 8, true},
    {"draw_sprite_part_ext", F_draw_sprite_part_ext, 12, true},
    {"draw_sprite_general", F_draw_sprite_general, 16},
    {"draw_sprite_tiled", F_draw_sprite_tiled, 4},
    {"draw_sprite_tiled_ext", F_draw_sprite_tiled_ext, 8},
    {"draw_background", F_draw_background, 3},
    {"draw_background_ext", F_draw_background_ext, 8, true},
    {"draw_background_stretched", F_draw_background_stretched, 5},
    {"draw_background_stretched_ext", F_draw_background_stretched_ext, 7},
    {"draw_background_part", F_draw_background_part, 7},
    {"draw_background_part_ext", F_draw_background_part_ext, 11},
    {"draw_background_general", F_draw_background_general, 15},
    {"draw_background_tiled", F_draw_background_tiled, 3},
    {"draw_background_tiled_ext", F_draw_background_tiled_ext, 7},
    {"shader_enable_corner_id", F_shader_enable_corner_id, 1},
    {"tile_get_x", F_tile_get_x, 1},
    {"tile_get_y", F_tile_get_y, 1},
    {"tile_get_left", F_tile_get_left, 1},
    {"tile_get_top", F_tile_get_top, 1},
    {"tile_get_width", F_tile_get_width, 1},
    {"tile_get_height", F_tile_get_height, 1},
    {"tile_get_depth", F_tile_get_depth, 1},
    {"tile_get_visible", F_tile_get_visible, 1},
    {"tile_get_xscale", F_tile_get_xscale, 1},
    {"tile_get_yscale", F_tile_get_yscale, 1},
    {"tile_get_blend", F_tile_get_blend, 1},
    {"tile_get_alpha", F_tile_get_alpha, 1},
    {"tile_get_background", F_tile_get_background, 1},
    {"tile_set_visible", F_tile_set_visible, 2},
    {"tile_set_background", F_tile_set_background, 2},
    {"tile_set_region", F_tile_set_region, 5},
    {"tile_set_position", F_tile_set_position, 3},
    {"tile_set_depth", F_tile_set_depth, 2},
    {"tile_set_scale", F_tile_set_scale, 3},
    {"tile_set_blend", F_tile_set_blend, 2},
    {"tile_set_alpha", F_tile_set_alpha, 2},
    {"tile_get_count", F_tile_get_count, 0},
    {"tile_get_id", F_tile_get_id, 1},
    {"tile_get_ids", F_tile_get_ids, 0},
    {"tile_get_ids_at_depth", F_tile_get_ids_at_depth, 1},
    {"tile_add", F_tile_add, 8},
    {"tile_exists", F_tile_exists, 1},
    {"tile_delete", F_tile_delete, 1},
    {"tile_layer_hide", F_tile_layer_hide, 1},
    {"tile_layer_show", F_tile_layer_show, 1},
    {"tile_layer_delete", F_tile_layer_delete, 1},
    {"tile_layer_shift", F_tile_layer_shift, 3},
    {"tile_layer_find", F_tile_layer_find, 3},
    {"tile_layer_delete_at", F_tile_layer_delete_at, 3},
    {"tile_layer_depth", F_tile_layer_depth, 2},
    {"surface_create", F_surface_create, 2},
    {"surface_create_ext", F_surface_create_ext, 3},
    {"surface_resize", F_surface_resize, 3},
    {"surface_free", F_surface_free, 1},
    {"surface_exists", F_surface_exists, 1},
    {"surface_get_width", F_surface_get_width, 1},
    {"surface_get_height", F_surface_get_height, 1},
    {"surface_get_texture", F_surface_get_texture, 1},
    {"surface_set_target", F_surface_set_target, 1},
    {"surface_set_target_ext", F_surface_set_target_ext, 2},
    {"surface_reset_target", F_surface_reset_target, 0},
    {"draw_surface", F_draw_surface, 3},
    {"draw_surface_ext", F_draw_surface_ext, 8},
    {"draw_surface_stretched", F_draw_surface_stretched, 5},
    {"draw_surface_stretched_ext", F_draw_surface_stretched_ext, 7},
    {"draw_surface_part", F_draw_surface_part, 7},
    {"draw_surface_part_ext", F_draw_surface_part_ext, 11},
    {"draw_surface_general", F_draw_surface_general, 15},
    {"draw_surface_tiled", F_draw_surface_tiled, 3},
    {"draw_surface_tiled_ext", F_draw_surface_tiled_ext, 7},
    {"surface_save", F_surface_save, 2},
    {"surface_save_part", F_surface_save_part, 6},
    {"surface_getpixel", F_surface_getpixel, 3},
    {"surface_getpixel_ext", F_surface_getpixel_ext, 3},
    {"surface_copy", F_surface_copy, 4},
    {"surface_copy_part", F_surface_copy_part, 8},
}, kGraphicsLastFunctions[] = {
    // After the skeleton rows of the resource modules.
    {"draw_enable_swf_aa", F_draw_enable_swf_aa, 1},
    {"draw_set_swf_aa_level", F_draw_set_swf_aa_level, 1},
    {"draw_get_swf_aa_level", F_draw_get_swf_aa_level, 0},
};
// Integer form of argument n, counted from 0. The short name keeps the one-line handlers below
// readable.
int32_t I(Value* a, int n) { return GetArgInt32(a, n); }
// Boolean counterpart of I, used for the on/off arguments.
bool B(Value* a, int n) { return GetArgBool(a, n); }

// A display-mode change always ends in a device reset, whatever its outcome.
void SetDisplay(Value& result, int width, int height, int frequency, int depth) {
  // Callers pass 0 for the properties their built-in does not set, so display_set_size(1280, 720)
  // arrives here as width 1280, height 720, frequency 0, depth 0. Note that frequency comes before
  // depth.
  const bool changed = GR_Display_SetAll(width, height, frequency, depth);
  // The outcome is kept in changed before this call, so the script still learns whether the mode
  // change worked after the device has been reset.
  GR_D3D_ResetDevice();
  result.SetReal(changed ? 1 : 0);
}

}  // namespace

// Rows are added in table order, so inserting or moving a row shifts the position of the functions
// after it.
void RegisterGraphicsFunctions() {
  for (const auto& f : kGraphicsFunctions) {
    // The returned value is the number of functions after the addition, so the new entry sits at
    // count - 1. If the call returns 58, the row just added is number 57.
    const int32_t count = Function_Add(f.name, f.handler, f.count, false);
    // Marking has to follow Function_Add directly, while count - 1 still refers to this row's
    // function.
    if (f.readsArgumentsOnly) Function_SetReadsArgumentsOnly(count - 1);
  }
}

// Kept apart from RegisterGraphicsFunctions so that its rows can land behind those of other
// modules; calling it earlier would change the function order. It does not look at
// readsArgumentsOnly, so setting that flag on a row of this table would have no effect.
void RegisterGraphicsLastFunctions() {
  for (const auto& f : kGraphicsLastFunctions) Function_Add(f.name, f.handler, f.count, false);
}

// Replaces result with an array of n reals taken from the variable arguments. Each of them must be
// a double, so write 1.0 and not 1: an int in that place is undefined behaviour, as is passing
// fewer than n values. A float is fine because it is promoted to double. With n equal to 0 the
// result is an empty array.
void ValueMakeRealArray(Value& result, int n, ...) {
  // The old content has to be released before the fields are overwritten, or whatever it held
  // could no longer be reached through result.
  Value_Free(&result);
  result = Value::MakeUndefined();
  // The kind and the array pointer are both in place before the first RefArray_Grow, which takes
  // the whole value and not just the pointer.
  result.kind = uint32_t(ValueKind::Array);
  result.arr = RefArray_New(&result);
  va_list list;
  va_start(list, n);
  for (int i = 0; i < n; ++i) {
    const Value v = Value::MakeReal(va_arg(list, double));
    // Element i is stored at index i, so the call (result, 3, 0.5, 1.0, 2.0) gives 0.5 at 0, 1.0
    // at 1 and 2.0 at 2.
    RefArray_Grow(&result, &v, i);
  }
  va_end(list);
}

// Hands out a reference to the single shared object, so a write through it is visible at once to
// the built-ins at the end of this file.
DrawingSwitches& GR_DrawingSwitches() { return g_switches; }

// Assigning a fresh object restores each switch to its default, including any member added to the
// struct later. CornerIdEnabled is a separate variable and needs its own line.
void GR_GraphicsBuiltins_Reset() {
  g_switches = DrawingSwitches{};
  CornerIdEnabled = false;
}

// Swaps the lowest byte of each pixel with the third one, in place, and leaves the other two
// alone. Running it twice restores the original pixels. The buffer must hold width * height pixels
// without padding between rows; a null buffer or an empty size is ignored.
void GR_SwapRedBlue(uint32_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  // Both sides are widened before the multiplication. A 50000 by 50000 image has 2,500,000,000
  // pixels, which would overflow a 32-bit int.
  for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) {
    const uint32_t p = pixels[i];
    // For 0xFF112233 the first mask keeps 0xFF002200, the low byte 0x33 moves up to 0x00330000 and
    // 0x11 moves down to the bottom, giving 0xFF332211.
    pixels[i] = (p & 0xFF00FF00u) | (p & 0xFF) << 16 | (p >> 16 & 0xFF);
  }
}

// Fills the top byte of each pixel, in place, with the same buffer layout and the same early exit
// as GR_SwapRedBlue.
void GR_SetAlphaOpaque(uint32_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  // The OR sets the top byte whatever it held and keeps the colour bits: 0x00123456 becomes
  // 0xFF123456.
  for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) pixels[i] |= 0xFF000000u;
}

// Entry point for C++ callers that have a plain string and no script values; it ends in the same
// call as the window_set_caption built-in.
void Direct_window_set_caption(const char* text) { GR_Window_SetCaption(text); }

// Display ----------------------------------------------------------------------------------------

GR_BUILTIN(display_get_width) {
  // The size getter fills both values, so the unused one still needs a variable. Starting from 0
  // means the script gets 0 if the call leaves them unwritten. The paired getters for the mouse
  // and window position follow the same pattern.
  int w = 0, h = 0;
  GR_Display_GetSize(&w, &h);
  result.SetReal(w);
}
GR_BUILTIN(display_get_height) {
  int w = 0, h = 0;
  GR_Display_GetSize(&w, &h);
  result.SetReal(h);
}
GR_BUILTIN(display_get_colordepth) { result.SetReal(GR_Display_GetColourDepth()); }
GR_BUILTIN(display_get_frequency) { result.SetReal(GR_Display_GetFrequency()); }
GR_BUILTIN(display_get_orientation) { result.SetReal(0); }
// The three single-purpose setters go through SetDisplay like display_set_all, so each of them
// also resets the device and reports 1 or 0.
GR_BUILTIN(display_set_size) { SetDisplay(result, I(args, 0), I(args, 1), 0, 0); }
GR_BUILTIN(display_set_colordepth) { SetDisplay(result, 0, 0, 0, I(args, 0)); }
GR_BUILTIN(display_set_frequency) { SetDisplay(result, 0, 0, I(args, 0), 0); }
GR_BUILTIN(display_set_all) {
  // The values are read in separate declarators, which C++ evaluates from left to right. Inside a
  // call's argument list the order would be unspecified.
  const int w = I(args, 0), h = I(args, 1), frequency = I(args, 2), depth = I(args, 3);
  SetDisplay(result, w, h, frequency, depth);
}
GR_BUILTIN(display_test_all) {
  const int w = I(args, 0), h = I(args, 1), frequency = I(args, 2), depth = I(args, 3);
  // The extra true is what sets this apart from display_set_all. The call goes directly to
  // GR_Display_SetAll and not through SetDisplay, so testing a mode does not reset the device.
  result.SetReal(GR_Display_SetAll(w, h, frequency, depth, true) ? 1 : 0);
}
GR_BUILTIN(display_reset) {
  // Read ahead of the call so that argument 0 is converted before argument 1. The two-argument
  // setters for the mouse, window position and window size do the same.
  const int samples = I(args, 0);
  GR_Display_ResetMode(samples, B(args, 1));
}
GR_BUILTIN(display_mouse_get_x) {
  int x = 0, y = 0;
  GR_Display_GetMouse(&x, &y);
  result.SetReal(x);
}
GR_BUILTIN(display_mouse_get_y) {
  int x = 0, y = 0;
  GR_Display_GetMouse(&x, &y);
  result.SetReal(y);
}
GR_BUILTIN(display_mouse_set) {
  const int x = I(args, 0);
  GR_Display_SetMouse(x, I(args, 1));
}
// Stores the flag in the main loop's state and draws nothing itself.
GR_BUILTIN(draw_enable_drawevent) { MainLoop().drawingEnabled = B(args, 0); }
GR_BUILTIN(display_get_windows_vertex_buffer_method) { result.SetReal(GR_Batch_Method()); }
GR_BUILTIN(display_get_windows_alternate_sync) { result.SetReal(GR_DeviceState().manualSync ? 1 : 0); }
// Translates one number into two settings flags: 0 sets singleVertexBuffer, 2 sets noVertexBuffer,
// and 1 clears both.
GR_BUILTIN(display_set_windows_vertex_buffer_method) {
  const int method = I(args, 0);
  // Pending geometry is flushed while the old flags are still in force, so a batch is not started
  // under one method and finished under another.
  GR_Batch_Flush();
  RunnerSettings& s = Settings();
  // A number outside 0 to 2 leaves both flags as they were. The flush has already happened by
  // then, and the script gets 0 either way.
  if (method >= 0 && method <= 2) {
    s.noVertexBuffer = method == 2;
    s.singleVertexBuffer = method == 0;
  }
  result.SetReal(0);
}
GR_BUILTIN(display_set_windows_alternate_sync) {
  GR_DeviceState().manualSync = B(args, 0);
  // The new sync flag is stored immediately, but no device reset is issued from here; setting the
  // countdown to 1 hands the follow-up to the main loop.
  MainLoop().displayChangeCountdown = 1;
  result.SetReal(0);
}

// Window -----------------------------------------------------------------------------------------

GR_BUILTIN(window_set_visible) {}
GR_BUILTIN(window_get_visible) { result.SetReal(1); }
GR_BUILTIN(window_set_fullscreen) { GR_Window_SetFullscreen(B(args, 0)); }
GR_BUILTIN(window_get_fullscreen) { result.SetReal(GR_Window_GetFullscreen() ? 1 : 0); }
GR_BUILTIN(window_set_showborder) {}
GR_BUILTIN(window_get_showborder) { result.SetReal(0); }
GR_BUILTIN(window_set_showicons) {}
GR_BUILTIN(window_get_showicons) { result.SetReal(0); }
GR_BUILTIN(window_set_stayontop) {}
GR_BUILTIN(window_get_stayontop) { result.SetReal(0); }
GR_BUILTIN(window_set_sizeable) {}
GR_BUILTIN(window_get_sizeable) { result.SetReal(0); }
GR_BUILTIN(window_set_caption) { GR_Window_SetCaption(GetArgString(args, 0)); }
GR_BUILTIN(window_get_caption) {
  const char* caption = GR_Window_GetCaption();
  // A null caption is turned into an empty string, so the script receives a string in either case.
  Value_MakeString(&result, caption ? caption : "");
}
GR_BUILTIN(window_set_cursor) { GR_Window_SetCursor(I(args, 0)); }
GR_BUILTIN(window_get_cursor) { result.SetReal(GR_Window_GetCursor()); }
// The top byte is forced to 0xFF whatever the script passed, so 255 is handed on as 0xFF0000FF.
// The getter below masks that byte off again.
GR_BUILTIN(window_set_colour) { GR_Window_SetColour(uint32_t(I(args, 0)) | 0xFF000000u); }
// Without the mask a stored 0xFF0000FF would reach the script as 4278190335 and would not compare
// equal to the 255 it had set.
GR_BUILTIN(window_get_colour) { result.SetReal(GR_Window_GetColour() & 0xFFFFFF); }
GR_BUILTIN(window_set_min_width) { GR_Window_SetMinWidth(I(args, 0)); }
GR_BUILTIN(window_set_max_width) { GR_Window_SetMaxWidth(I(args, 0)); }
GR_BUILTIN(window_set_min_height) { GR_Window_SetMinHeight(I(args, 0)); }
GR_BUILTIN(window_set_max_height) { GR_Window_SetMaxHeight(I(args, 0)); }
GR_BUILTIN(window_set_position) {
  const int x = I(args, 0);
  GR_Window_SetPosition(x, I(args, 1));
}
GR_BUILTIN(window_set_size) {
  const int w = I(args, 0);
  GR_Window_SetSize(w, I(args, 1));
}
GR_BUILTIN(window_set_rectangle) {
  const int x = I(args, 0), y = I(args, 1), w = I(args, 2), h = I(args, 3);
  GR_Window_SetRectangle(x, y, w, h);
}
GR_BUILTIN(window_center) { GR_Window_Center(); }
GR_BUILTIN(window_default) {}
GR_BUILTIN(window_get_x) {
  int x = 0, y = 0;
  GR_Window_GetPosition(&x, &y);
  result.SetReal(x);
}
GR_BUILTIN(window_get_y) {
  int x = 0, y = 0;
  GR_Window_GetPosition(&x, &y);
  result.SetReal(y);
}
GR_BUILTIN(window_get_width) {
  // With no window there is nothing to measure, so the width is reported as 0 along with a console
  // message. window_get_height has the same guard but stays silent.
  if (!MainWindow().window) {
    OutputConsole.Output("GetClientRect failed\n");
    result.SetReal(0);
    return;
  }
  result.SetReal(GR_Window_GetWidth());
}
GR_BUILTIN(window_get_height) { result.SetReal(MainWindow().window ? GR_Window_GetHeight() : 0); }
// Returns one flat array with eight reals per rectangle, so the second rectangle starts at index
// 8. Scripts get the number of rectangles by dividing the length by 8; no rectangles means an
// empty array.
GR_BUILTIN(window_get_visible_rects) {
  const double x1 = GetArgReal(args, 0), y1 = GetArgReal(args, 1), x2 = GetArgReal(args, 2),
               y2 = GetArgReal(args, 3);
  const std::vector<std::array<double, 8>> rects = GR_Display_VisibleRects(x1, y1, x2, y2);
  // The arguments have been copied into doubles and the rectangles computed by now, so releasing
  // the old result cannot disturb them.
  Value_Free(&result);
  result = Value::MakeUndefined();
  result.kind = uint32_t(ValueKind::Array);
  result.arr = RefArray_New(&result);
  // Runs on across both loops and does not restart for each rectangle: value k of rectangle r
  // lands at r * 8 + k, and two rectangles fill indices 0 to 15.
  int32_t index = 0;
  for (const std::array<double, 8>& r : rects)
    for (double v : r) {
      const Value element = Value::MakeReal(v);
      RefArray_Grow(&result, &element, index++);
    }
}
GR_BUILTIN(window_mouse_get_x) {
  int x = 0, y = 0;
  GR_Window_GetMouse(&x, &y);
  result.SetReal(x);
}
GR_BUILTIN(window_mouse_get_y) {
  int x = 0, y = 0;
  GR_Window_GetMouse(&x, &y);
  result.SetReal(y);
}
GR_BUILTIN(window_mouse_set) {
  const int x = I(args, 0);
  GR_Window_SetMouse(x, I(args, 1));
}
GR_BUILTIN(window_view_mouse_get_x) {
  int x = 0, y = 0;
  // The view number comes from the script and is passed on without a range check here. The
  // coordinates start at 0, which is what the script sees if the call does not write them.
  GR_Window_ViewMouse(I(args, 0), &x, &y);
  result.SetReal(x);
}
GR_BUILTIN(window_view_mouse_get_y) {
  int x = 0, y = 0;
  GR_Window_ViewMouse(I(args, 0), &x, &y);
  result.SetReal(y);
}
GR_BUILTIN(window_view_mouse_set) {}
GR_BUILTIN(window_views_mouse_get_x) { result.SetReal(GR_Window_ViewsMouseX(0)); }
GR_BUILTIN(window_views_mouse_get_y) { result.SetReal(GR_Window_ViewsMouseY(0)); }
GR_BUILTIN(window_views_mouse_set) {}

// Drawing switches ---------------------------------------------------------------------------------

GR_BUILTIN(shader_enable_corner_id) { CornerIdEnabled = B(args, 0); }
// Enabling and level are stored independently, so switching anti-aliasing off and on again keeps
// the level.
GR_BUILTIN(draw_enable_swf_aa) { g_switches.vectorSpriteAAEnabled = B(args, 0); }
// Read straight from the argument, without a getter.
GR_BUILTIN(draw_set_swf_aa_level) {
  // The value is narrowed to float before the limits are applied, so the comparisons work on
  // exactly what will be stored.
  float level = float(args[0].real);
  // Together the two checks keep the level between 0 and 1: -0.25 becomes 0, 1.5 becomes 1, and
  // 0.5 passes unchanged.
  if (level < 0.0f) level = 0.0f;
  if (level > 1.0f) level = 1.0f;
  g_switches.vectorSpriteAALevel = level;
}
// Reports the level after clamping, widened back from float. A script that sets 3 reads 1, and one
// that sets 0.1 reads about 0.1000000015, so an exact comparison with the value it set can fail.
GR_BUILTIN(draw_get_swf_aa_level) { result.SetReal(g_switches.vectorSpriteAALevel); }
