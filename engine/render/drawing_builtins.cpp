// The drawing built-ins: draw colour and alpha, colour arithmetic, blending and the alpha test,
// clears, 2-D and user primitives, text, sprites, backgrounds, paths and the screen pixel.
#include <cmath>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/resource_services.h"
#include "engine/render/colour.h"
#include "engine/render/display.h"
#include "engine/render/graphics_builtins.h"
#include "engine/render/graphics_device.h"
#include "engine/render/graphics_handlers.h"
#include "engine/render/primitives.h"
#include "engine/render/read_back.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/screen_drawing.h"
#include "engine/render/text.h"
#include "engine/world/instance.h"
#include "engine/world/room.h"

namespace {

// Short readers for the argument list, indexed from 0; the built-ins below fetch nearly all their
// arguments through them.
int32_t I(Value* a, int n) { return GetArgInt32(a, n); }
// Goes through a signed integer, so -1 becomes 0xFFFFFFFF and all 32 bits are kept; callers that
// need a 24-bit colour must mask it.
uint32_t C(Value* a, int n) { return uint32_t(GetArgInt32(a, n)); }
float F(Value* a, int n) { return GetArgFloat(a, n); }
bool B(Value* a, int n) { return GetArgBool(a, n); }
// The outline flag two primitives read as a real: true above 0.
bool RealFlag(Value* a, int n) { return GetArgReal(a, n) > 0.0; }

constexpr const char* kNoSprite = "Trying to draw non-existing sprite.";
constexpr const char* kNoBackground = "Trying to draw non-existing background.";

// The sprite's kind (0 bitmap, 1 vector, 2 skeletal), or -1 when there is no sprite.
int SpriteKind(int32_t sprite) { return ResourceService().Sprite_Kind(sprite); }

// A subimage below 0 means floor(self's image_index), in double precision.
int32_t Subimage(CInstance* self, int32_t subimage) {
  // Without an instance a negative subimage is handed on unchanged. Otherwise an image_index of
  // 2.7 gives 2 and one of -0.5 gives -1, since floor rounds down and a plain cast would give 0.
  if (subimage >= 0 || !self) return subimage;
  return int32_t(std::floor(double(self->image_index)));
}

// The sprite and subimage of the draw_sprite family; false after reporting. Parts, general
// draws and free corners refuse vector and skeletal sprites under their own name.
bool SpriteArgs(CInstance* self, Value* args, const char* refusing, int32_t* sprite, int32_t* frame) {
  *frame = Subimage(self, I(args, 1));
  *sprite = I(args, 0);
  // Both outputs are already written at this point, even if the checks below fail, so callers must
  // use them only after a true result.
  const int kind = SpriteKind(*sprite);
  if (kind < 0) {
    ReportError(kNoSprite, false);
    return false;
  }
  // A null name means that every kind of sprite is accepted; a given name both turns the check on
  // and starts the message.
  if (refusing && kind != 0) {
    const std::string message = std::string(refusing) + (kind == 1 ? ": not supported for vector sprites"
                                                                     : ": not supported for skeleton based sprites");
    ReportError(message.c_str(), false);
    return false;
  }
  return true;
}

// The size query doubles as the existence test and the size itself is dropped. The error is
// reported here, so callers only have to return.
bool BackgroundExists(int32_t background) {
  int32_t w = 0, h = 0;
  if (ResourceService().Background_GetSize(background, &w, &h)) return true;
  ReportError(kNoBackground, false);
  return false;
}

// The room's area, for the tiled draws.
void RoomArea(float* width, float* height) {
  // With no current room the area is 0 by 0, so callers get defined values in either case.
  const CRoom* room = Room_GetCurrent();
  *width = room ? float(room->width) : 0.0f;
  *height = room ? float(room->height) : 0.0f;
}

// The display text of any value, as draw_text shows it.
std::string ValueText(const Value* value) {
  TextBuilder builder;
  builder.AppendValue(value);
  // The copy takes its length from the builder and does not look for a terminator. A null text,
  // which std::string must not be given with a length, becomes an empty string. The copy has to be
  // made before Free releases the buffer.
  std::string text = builder.text ? std::string(builder.text, size_t(builder.length)) : std::string();
  builder.Free();
  return text;
}

// The screen pixel under a room point, alpha on top (0xAABBGGRR); 0 when it cannot be read.
uint32_t ScreenPixel(float x, float y) {
  int px = 0, py = 0;
  // The point is mapped through the view being drawn now, so the same room point can mean another
  // pixel in another view.
  GR_Window_FromRoom(ViewDraw().viewCurrent, x, y, &px, &py);
  int width = 0, height = 0;
  GR_GetScreenSize(&width, &height);
  // Asks for a block of one pixel; the sizes are passed by address, so the call can change them.
  int readWidth = 1, readHeight = 1;
  uint32_t* block = GR_ReadScreenPixels(width, height, px, py, &readWidth, &readHeight);
  // A failed read looks the same to the script as a pixel whose four bytes are all 0.
  if (!block) return 0;
  uint32_t pixel = block[0];
  // The swap moves red into the low byte, where the script colours keep it: 0xFFFF0000 becomes
  // 0xFF0000FF. It works on the local copy, so the block can be freed straight after.
  GR_SwapRedBlue(&pixel, 1, 1);
  MemoryManager::Free(block);
  return pixel;
}

}  // namespace

// Direct entries ---------------------------------------------------------------------------------

int32_t Direct_make_colour_rgb(int32_t r, int32_t g, int32_t b) { return r + g * 256 + b * 65536; }
// These entries take typed arguments and no argument list, and make the same calls as the
// built-ins of the same names, so a change to one form belongs in the other too.
void Direct_draw_set_blend_mode(int32_t mode) { GR_SetBlendMode(mode); }
void Direct_draw_set_font(int32_t font) { GR_Text_SetFont(font); }
void Direct_draw_set_halign(int32_t align) { GR_Text_SetHAlign(align); }
void Direct_draw_set_valign(int32_t align) { GR_Text_SetVAlign(align); }

// Hands the sprite on without the kind check that draw_sprite_ext makes through SpriteArgs, so no
// missing-sprite message is reported from here.
void Direct_draw_sprite_ext(CInstance* self, int32_t sprite, int32_t subimage, float x, float y, float xscale,
                            float yscale, float angle, uint32_t colour, float alpha) {
  // The cast drops the fraction, so an image_index of 2.7 draws subimage 2.
  if (subimage < 0 && self) subimage = int32_t(self->image_index);
  ResourceService().Sprite_Draw(sprite, subimage, x, y, xscale, yscale, angle, colour, alpha);
}

// Draws an instance with its own image settings. It takes the instance as a parameter, so code
// outside the built-ins can call it; draw_self is a thin wrapper. A null instance is reported like
// a missing sprite.
void GR_DrawSelf(CInstance* self) {
  if (!self || SpriteKind(self->sprite_index) < 0) {
    ReportError(kNoSprite, false);
    return;
  }
  // Names the instance being drawn for the length of this one call. It goes back to null
  // afterwards, not to an earlier value, so a nested call would leave it cleared for the outer
  // one.
  GraphicsDrawInstance = self;
  ResourceService().Sprite_Draw(self->sprite_index, int32_t(std::floor(double(self->image_index))), self->x, self->y,
                                self->image_xscale, self->image_yscale, self->image_angle, self->image_blend,
                                self->image_alpha);
  GraphicsDrawInstance = nullptr;
}

// Colour, alpha and clearing -----------------------------------------------------------------------

GR_BUILTIN(draw_set_colour) { GR_Draw_SetColour(C(args, 0)); }
// The mask removes the top byte, so scripts see a plain 24-bit colour between 0 and 16777215.
GR_BUILTIN(draw_get_colour) { result.SetReal(GR_Draw_GetColour() & 0xFFFFFF); }
GR_BUILTIN(draw_set_alpha) { GR_Draw_SetAlpha(F(args, 0)); }
GR_BUILTIN(draw_get_alpha) { result.SetReal(GR_Draw_GetAlpha()); }
// The colour comes opaque, whatever its top byte holds.
GR_BUILTIN(draw_clear) { GR_Draw_Clear(0xFF000000u | C(args, 0)); }
// Unlike draw_clear, this does not force the top byte of the colour; the alpha travels as a
// separate argument.
GR_BUILTIN(draw_clear_alpha) {
  const uint32_t colour = C(args, 0);
  GR_Draw_ClearAlpha(colour, F(args, 1));
}
GR_BUILTIN(make_colour_rgb) {
  // The channels are read in script order into locals, because C++ leaves the order in which call
  // arguments are evaluated open.
  const int32_t r = I(args, 0), g = I(args, 1), b = I(args, 2);
  // Red sits in the low byte: (255, 128, 0) gives 255 + 128 * 256 = 33023. The sum does not mask
  // its parts, so each channel has to lie within 0 to 255.
  result.SetReal(Direct_make_colour_rgb(r, g, b));
}
GR_BUILTIN(make_colour_hsv) {
  const int32_t h = I(args, 0), s = I(args, 1), v = I(args, 2);
  HSVTriple hsv;
  // Hue, saturation and value are all bytes here, hue included, and only the low 8 bits count: 256
  // wraps to 0.
  SetBytes3(&hsv, h & 255, s & 255, v & 255);
  result.SetReal(HSVToColour(hsv));
}
// The three channel readers undo make_colour_rgb by division and remainder. For 1122867 (0x112233)
// they give red 51, green 34 and blue 17.
GR_BUILTIN(colour_get_red) { result.SetReal(I(args, 0) % 256); }
GR_BUILTIN(colour_get_green) { result.SetReal((I(args, 0) / 256) % 256); }
GR_BUILTIN(colour_get_blue) { result.SetReal((I(args, 0) / 65536) % 256); }
// The three HSV readers each convert the whole colour and pick one byte, in the order hue,
// saturation, value, which matches the order make_colour_hsv stores them in.
GR_BUILTIN(colour_get_hue) {
  HSVTriple hsv;
  ColourToHSVBytes(&hsv, C(args, 0));
  result.SetReal(hsv.b[0]);
}
GR_BUILTIN(colour_get_saturation) {
  HSVTriple hsv;
  ColourToHSVBytes(&hsv, C(args, 0));
  result.SetReal(hsv.b[1]);
}
GR_BUILTIN(colour_get_value) {
  HSVTriple hsv;
  ColourToHSVBytes(&hsv, C(args, 0));
  result.SetReal(hsv.b[2]);
}
// The third argument is the blend amount; draw_healthbar uses the same helper with 0.5 for its
// middle colour.
GR_BUILTIN(merge_colour) {
  const uint32_t a = C(args, 0), b = C(args, 1);
  result.SetReal(GR_MergeColour(a, b, F(args, 2)));
}

// Blending, alpha test, colour write ---------------------------------------------------------------

GR_BUILTIN(draw_set_blend_mode) { GR_SetBlendMode(I(args, 0)); }
// The two blend factors go on as the script gave them; nothing is checked or translated here.
GR_BUILTIN(draw_set_blend_mode_ext) {
  const uint32_t source = C(args, 0);
  GR_SetBlendModeExt(source, C(args, 1));
}
GR_BUILTIN(draw_set_colour_write_enable) {
  const bool r = B(args, 0), g = B(args, 1), b = B(args, 2), a = B(args, 3);
  GR_SetColourWriteEnable(r, g, b, a);
}
GR_BUILTIN(draw_set_alpha_test) { GR_SetAlphaTest(B(args, 0)); }
// Results are reals, so the flag is returned as 1 or 0.
GR_BUILTIN(draw_get_alpha_test) { result.SetReal(GR_GetAlphaTest() ? 1 : 0); }
GR_BUILTIN(draw_set_alpha_test_ref_value) { GR_SetAlphaTestRef(C(args, 0)); }
GR_BUILTIN(draw_get_alpha_test_ref_value) { result.SetReal(GR_GetAlphaTestRef()); }

// 2-D primitives -----------------------------------------------------------------------------------

GR_BUILTIN(draw_point) {
  // Reading x first fixes the order of the conversions. The single read left inside the call then
  // comes after it, and the other built-ins with one inline read rely on the same pattern.
  const float x = F(args, 0);
  GR_Draw_Point(x, F(args, 1));
}
GR_BUILTIN(draw_point_colour) {
  const float x = F(args, 0), y = F(args, 1);
  GR_Draw_PointColour(x, y, C(args, 2));
}
GR_BUILTIN(draw_line) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  GR_Draw_Line(x1, y1, x2, y2);
}
GR_BUILTIN(draw_line_width) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), w = F(args, 4);
  GR_Draw_LineWidth(x1, y1, x2, y2, w);
}
GR_BUILTIN(draw_line_colour) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  const uint32_t c1 = C(args, 4), c2 = C(args, 5);
  GR_Draw_LineColour(x1, y1, x2, y2, c1, c2);
}
GR_BUILTIN(draw_line_width_colour) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), w = F(args, 4);
  const uint32_t c1 = C(args, 5), c2 = C(args, 6);
  GR_Draw_LineWidthColour(x1, y1, x2, y2, w, c1, c2);
}
GR_BUILTIN(draw_rectangle) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  GR_Draw_Rectangle(x1, y1, x2, y2, B(args, 4));
}
// The four corner colours come before the outline flag, so the flag is argument 8 here but
// argument 4 in draw_rectangle.
GR_BUILTIN(draw_rectangle_colour) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  const uint32_t c1 = C(args, 4), c2 = C(args, 5), c3 = C(args, 6), c4 = C(args, 7);
  GR_Draw_RectangleColour(x1, y1, x2, y2, c1, c2, c3, c4, B(args, 8));
}
// The corner radii are fixed at 10 by 10; draw_roundrect_ext takes them from the script.
GR_BUILTIN(draw_roundrect) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  GR_Draw_RoundRect(x1, y1, x2, y2, 10, 10, B(args, 4));
}
GR_BUILTIN(draw_roundrect_ext) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), rx = F(args, 4), ry = F(args, 5);
  // The outline flag goes through RealFlag here, so 0.3 counts as true and a negative number as
  // false. draw_roundrect_colour_ext reads its flag with B, so the two readers should not be
  // swapped without checking such values.
  GR_Draw_RoundRect(x1, y1, x2, y2, rx, ry, RealFlag(args, 6));
}
GR_BUILTIN(draw_roundrect_colour) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  const uint32_t c1 = C(args, 4), c2 = C(args, 5);
  GR_Draw_RoundRectColour(x1, y1, x2, y2, 10, 10, c1, c2, B(args, 6));
}
GR_BUILTIN(draw_roundrect_colour_ext) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), rx = F(args, 4), ry = F(args, 5);
  const uint32_t c1 = C(args, 6), c2 = C(args, 7);
  GR_Draw_RoundRectColour(x1, y1, x2, y2, rx, ry, c1, c2, B(args, 8));
}
GR_BUILTIN(draw_triangle) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), x3 = F(args, 4), y3 = F(args, 5);
  // The other user of RealFlag; draw_triangle_colour reads its flag as a plain boolean.
  GR_Draw_Triangle(x1, y1, x2, y2, x3, y3, RealFlag(args, 6));
}
GR_BUILTIN(draw_triangle_colour) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), x3 = F(args, 4), y3 = F(args, 5);
  const uint32_t c1 = C(args, 6), c2 = C(args, 7), c3 = C(args, 8);
  GR_Draw_TriangleColour(x1, y1, x2, y2, x3, y3, c1, c2, c3, B(args, 9));
}
GR_BUILTIN(draw_circle) {
  const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
  GR_Draw_Circle(x, y, r, B(args, 3));
}
GR_BUILTIN(draw_circle_colour) {
  const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
  const uint32_t c1 = C(args, 3), c2 = C(args, 4);
  GR_Draw_CircleColour(x, y, r, c1, c2, B(args, 5));
}
GR_BUILTIN(draw_ellipse) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  GR_Draw_Ellipse(x1, y1, x2, y2, B(args, 4));
}
GR_BUILTIN(draw_ellipse_colour) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  const uint32_t c1 = C(args, 4), c2 = C(args, 5);
  GR_Draw_EllipseColour(x1, y1, x2, y2, c1, c2, B(args, 6));
}
GR_BUILTIN(draw_arrow) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), size = F(args, 4);
  GR_Draw_Arrow(x1, y1, x2, y2, size);
}
GR_BUILTIN(draw_button) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  GR_Draw_Button(x1, y1, x2, y2, B(args, 4));
}
// The script gives only the two end colours. The colour for the middle is made halfway between
// them and passed between low and high, so the callee receives back, low, middle and high in that
// order.
GR_BUILTIN(draw_healthbar) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), amount = F(args, 4);
  const uint32_t back = C(args, 5), low = C(args, 6), high = C(args, 7);
  const int32_t direction = I(args, 8);
  const bool showBack = B(args, 9), showBorder = B(args, 10);
  GR_Draw_Healthbar(x1, y1, x2, y2, amount, back, low, GR_MergeColour(low, high, 0.5f), high, direction, showBack,
                    showBorder);
}
GR_BUILTIN(draw_path) {
  const int32_t path = I(args, 0);
  // Tested before the remaining arguments are read, so a missing path ends the call with the error
  // alone.
  if (!ResourceService().Path_Exists(path)) {
    ReportError("Trying to drawn non-existing path.", false);
    return;
  }
  const float x = F(args, 1), y = F(args, 2);
  const bool absolute = B(args, 3);
  // In absolute mode the path is drawn at its own coordinates: x and y are still read, but 0 is
  // passed for both. Otherwise they are handed over as the position.
  ResourceService().Path_Draw(path, absolute ? 0.0f : x, absolute ? 0.0f : y, absolute);
}
GR_BUILTIN(draw_set_circle_precision) { GR_Draw_SetCirclePrecision(I(args, 0)); }

// User primitives ----------------------------------------------------------------------------------

GR_BUILTIN(draw_primitive_begin) { GR_Draw_PrimitiveBegin(I(args, 0), -1); }
GR_BUILTIN(draw_primitive_begin_texture) {
  const int32_t kind = I(args, 0);
  // The texture argument is a pointer value. It passes through intptr_t to fit the 64-bit
  // parameter that also carries the -1 of the untextured form; a null pointer becomes 0, which
  // differs from -1.
  GR_Draw_PrimitiveBegin(kind, int64_t(reinterpret_cast<intptr_t>(GetArgPtr(args, 1))));
}
GR_BUILTIN(draw_primitive_end) { GR_Draw_PrimitiveEnd(); }
GR_BUILTIN(draw_vertex) {
  const float x = F(args, 0);
  GR_Draw_Vertex(x, F(args, 1));
}
// Colour and alpha stay separate arguments all the way down; the colour's top byte is not filled
// in here.
GR_BUILTIN(draw_vertex_colour) {
  const float x = F(args, 0), y = F(args, 1);
  const uint32_t c = C(args, 2);
  GR_Draw_VertexColour(x, y, c, F(args, 3));
}
GR_BUILTIN(draw_vertex_texture) {
  const float x = F(args, 0), y = F(args, 1), u = F(args, 2), v = F(args, 3);
  GR_Draw_VertexTexture(x, y, u, v);
}
GR_BUILTIN(draw_vertex_texture_colour) {
  const float x = F(args, 0), y = F(args, 1), u = F(args, 2), v = F(args, 3);
  const uint32_t c = C(args, 4);
  GR_Draw_VertexTextureColour(x, y, u, v, c, F(args, 5));
}

// Text ---------------------------------------------------------------------------------------------

GR_BUILTIN(draw_set_font) { GR_Text_SetFont(I(args, 0)); }
GR_BUILTIN(draw_set_halign) { GR_Text_SetHAlign(I(args, 0)); }
GR_BUILTIN(draw_set_valign) { GR_Text_SetVAlign(I(args, 0)); }
// The text is fetched as a string argument, not through ValueText as in draw_text. The -1 says
// that no wrapping width was given.
GR_BUILTIN(string_width) { result.SetReal(GR_Text_Width(GetArgString(args, 0), -1)); }
GR_BUILTIN(string_height) { result.SetReal(GR_Text_Height(GetArgString(args, 0), -1, -1)); }
// The measure takes the widest line; the separation changes heights only.
GR_BUILTIN(string_width_ext) {
  const char* text = GetArgString(args, 0);
  // The separation is converted in its place between text and width, and the result is dropped, so
  // the argument is still read as in string_height_ext.
  I(args, 1);
  result.SetReal(GR_Text_Width(text, I(args, 2)));
}
// Here the separation does count, since it sets the distance between lines; the width decides
// where lines break and so how many there are.
GR_BUILTIN(string_height_ext) {
  const char* text = GetArgString(args, 0);
  const int32_t separation = I(args, 1);
  result.SetReal(GR_Text_Height(text, separation, I(args, 2)));
}
GR_BUILTIN(draw_text) {
  const float x = F(args, 0), y = F(args, 1);
  // The string made by ValueText lives until the end of this statement, so its c_str pointer holds
  // during the call and must not be kept beyond it. The two -1 values stand for default line
  // separation and no wrapping. The other text built-ins follow the same pattern.
  GR_Text_Draw(x, y, ValueText(&args[2]).c_str(), -1, -1);
}
GR_BUILTIN(draw_text_ext) {
  const float x = F(args, 0), y = F(args, 1);
  // Argument 2 is the text, so the numbers go on at 3. The text is turned into a string last,
  // inside the draw call.
  const int32_t separation = I(args, 3), width = I(args, 4);
  GR_Text_Draw(x, y, ValueText(&args[2]).c_str(), separation, width);
}
GR_BUILTIN(draw_text_transformed) {
  const float x = F(args, 0), y = F(args, 1), xs = F(args, 3), ys = F(args, 4), angle = F(args, 5);
  GR_Text_DrawTransformed(x, y, ValueText(&args[2]).c_str(), -1, -1, xs, ys, angle);
}
GR_BUILTIN(draw_text_ext_transformed) {
  const float x = F(args, 0), y = F(args, 1);
  const int32_t separation = I(args, 3), width = I(args, 4);
  const float xs = F(args, 5), ys = F(args, 6), angle = F(args, 7);
  GR_Text_DrawTransformed(x, y, ValueText(&args[2]).c_str(), separation, width, xs, ys, angle);
}
// This family takes its alpha from the script as the last argument, where draw_text passes none.
GR_BUILTIN(draw_text_colour) {
  const float x = F(args, 0), y = F(args, 1);
  const uint32_t c1 = C(args, 3), c2 = C(args, 4), c3 = C(args, 5), c4 = C(args, 6);
  const float alpha = F(args, 7);
  GR_Text_DrawColour(x, y, ValueText(&args[2]).c_str(), -1, -1, c1, c2, c3, c4, alpha);
}
GR_BUILTIN(draw_text_ext_colour) {
  const float x = F(args, 0), y = F(args, 1);
  const int32_t separation = I(args, 3), width = I(args, 4);
  const uint32_t c1 = C(args, 5), c2 = C(args, 6), c3 = C(args, 7), c4 = C(args, 8);
  const float alpha = F(args, 9);
  GR_Text_DrawColour(x, y, ValueText(&args[2]).c_str(), separation, width, c1, c2, c3, c4, alpha);
}
GR_BUILTIN(draw_text_transformed_colour) {
  const float x = F(args, 0), y = F(args, 1), xs = F(args, 3), ys = F(args, 4), angle = F(args, 5);
  const uint32_t c1 = C(args, 6), c2 = C(args, 7), c3 = C(args, 8), c4 = C(args, 9);
  const float alpha = F(args, 10);
  GR_Text_DrawTransformedColour(x, y, ValueText(&args[2]).c_str(), -1, -1, xs, ys, angle, c1, c2, c3, c4, alpha);
}
// The full form: it reads position, then layout, then scale and angle, then the four colours and
// alpha, with the text at index 2 as in the shorter forms. Adding an argument in the middle would
// shift every index after it.
GR_BUILTIN(draw_text_ext_transformed_colour) {
  const float x = F(args, 0), y = F(args, 1);
  const int32_t separation = I(args, 3), width = I(args, 4);
  const float xs = F(args, 5), ys = F(args, 6), angle = F(args, 7);
  const uint32_t c1 = C(args, 8), c2 = C(args, 9), c3 = C(args, 10), c4 = C(args, 11);
  const float alpha = F(args, 12);
  GR_Text_DrawTransformedColour(x, y, ValueText(&args[2]).c_str(), separation, width, xs, ys, angle, c1, c2, c3, c4,
                                alpha);
}

// Sprites ------------------------------------------------------------------------------------------

GR_BUILTIN(draw_self) { GR_DrawSelf(self); }
GR_BUILTIN(draw_sprite) {
  int32_t sprite, frame;
  if (!SpriteArgs(self, args, nullptr, &sprite, &frame)) return;
  const float x = F(args, 2), y = F(args, 3);
  // The simple draw passes no colour or alpha, unlike the stretched, part and tiled forms below,
  // which hand over white and the current draw alpha.
  ResourceService().Sprite_DrawSimple(sprite, frame, x, y);
}
GR_BUILTIN(draw_sprite_ext) {
  int32_t sprite, frame;
  if (!SpriteArgs(self, args, nullptr, &sprite, &frame)) return;
  const float x = F(args, 2), y = F(args, 3), xs = F(args, 4), ys = F(args, 5), angle = F(args, 6);
  const uint32_t colour = C(args, 7);
  ResourceService().Sprite_Draw(sprite, frame, x, y, xs, ys, angle, colour, F(args, 8));
}
GR_BUILTIN(draw_sprite_stretched) {
  int32_t sprite, frame;
  if (!SpriteArgs(self, args, nullptr, &sprite, &frame)) return;
  const float x = F(args, 2), y = F(args, 3), w = F(args, 4), h = F(args, 5);
  // White leaves the sprite's colours as they are, and the alpha comes from draw_set_alpha. The
  // _ext form takes both from the script.
  ResourceService().Sprite_DrawStretched(sprite, frame, x, y, w, h, 0xFFFFFF, GR_Draw_GetAlpha());
}
GR_BUILTIN(draw_sprite_stretched_ext) {
  int32_t sprite, frame;
  if (!SpriteArgs(self, args, nullptr, &sprite, &frame)) return;
  const float x = F(args, 2), y = F(args, 3), w = F(args, 4), h = F(args, 5);
  const uint32_t colour = C(args, 6);
  ResourceService().Sprite_DrawStretched(sprite, frame, x, y, w, h, colour, F(args, 7));
}
GR_BUILTIN(draw_sprite_part) {
  int32_t sprite, frame;
  // The name passed here makes SpriteArgs refuse vector and skeletal sprites; it must match the
  // built-in, since it opens the error message.
  if (!SpriteArgs(self, args, "draw_sprite_part", &sprite, &frame)) return;
  const float l = F(args, 2), t = F(args, 3), w = F(args, 4), h = F(args, 5), x = F(args, 6), y = F(args, 7);
  // Left, top, width and height select the part; x and y say where it goes. The scale is fixed at
  // 1 by 1.
  ResourceService().Sprite_DrawPart(sprite, frame, l, t, w, h, x, y, 1, 1, 0xFFFFFF, GR_Draw_GetAlpha());
}
GR_BUILTIN(draw_sprite_part_ext) {
  int32_t sprite, frame;
  if (!SpriteArgs(self, args, "draw_sprite_part_ext", &sprite, &frame)) return;
  const float l = F(args, 2), t = F(args, 3), w = F(args, 4), h = F(args, 5), x = F(args, 6), y = F(args, 7);
  const float xs = F(args, 8), ys = F(args, 9);
  const uint32_t colour = C(args, 10);
  ResourceService().Sprite_DrawPart(sprite, frame, l, t, w, h, x, y, xs, ys, colour, F(args, 11));
}
GR_BUILTIN(draw_sprite_general) {
  int32_t sprite, frame;
  if (!SpriteArgs(self, args, "draw_sprite_general", &sprite, &frame)) return;
  const float l = F(args, 2), t = F(args, 3), w = F(args, 4), h = F(args, 5), x = F(args, 6), y = F(args, 7);
  const float xs = F(args, 8), ys = F(args, 9), angle = F(args, 10);
  const uint32_t c1 = C(args, 11), c2 = C(args, 12), c3 = C(args, 13), c4 = C(args, 14);
  // Each corner has its own colour, while a single alpha covers the whole part.
  ResourceService().Sprite_DrawGeneral(sprite, frame, l, t, w, h, x, y, xs, ys, angle, c1, c2, c3, c4, F(args, 15));
}
GR_BUILTIN(draw_sprite_tiled) {
  int32_t sprite, frame;
  if (!SpriteArgs(self, args, nullptr, &sprite, &frame)) return;
  const float x = F(args, 2), y = F(args, 3);
  float w, h;
  RoomArea(&w, &h);
  // The tiles cover the area from (0, 0) to the room's width and height, not the current view.
  ResourceService().Sprite_DrawTiled(sprite, frame, x, y, 1, 1, true, true, 0, 0, w, h, 0xFFFFFF, GR_Draw_GetAlpha());
}
GR_BUILTIN(draw_sprite_tiled_ext) {
  int32_t sprite, frame;
  if (!SpriteArgs(self, args, nullptr, &sprite, &frame)) return;
  const float x = F(args, 2), y = F(args, 3), xs = F(args, 4), ys = F(args, 5);
  const uint32_t colour = C(args, 6);
  const float alpha = F(args, 7);
  float w, h;
  RoomArea(&w, &h);
  ResourceService().Sprite_DrawTiled(sprite, frame, x, y, xs, ys, true, true, 0, 0, w, h, colour, alpha);
}
// Checks the sprite itself and not through SpriteArgs, since the subimage is used as given: a
// negative one is not replaced by the instance's image_index.
GR_BUILTIN(draw_sprite_pos) {
  const int32_t sprite = I(args, 0);
  const int kind = SpriteKind(sprite);
  if (kind < 0) {
    ReportError(kNoSprite, false);
    return;
  }
  if (kind != 0) {
    ReportError(kind == 1 ? "draw_sprite_pos: not supported for vector sprites"
                          : "draw_sprite_pos: not supported for skeleton based sprites",
                false);
    return;
  }
  const int32_t frame = I(args, 1);
  // Four free corners as x and y pairs, followed by the alpha.
  const float x1 = F(args, 2), y1 = F(args, 3), x2 = F(args, 4), y2 = F(args, 5), x3 = F(args, 6), y3 = F(args, 7),
              x4 = F(args, 8), y4 = F(args, 9), alpha = F(args, 10);
  ResourceService().Sprite_DrawPos(sprite, frame, x1, y1, x2, y2, x3, y3, x4, y4, 0xFFFFFFFFu, alpha);
}

// Backgrounds --------------------------------------------------------------------------------------

GR_BUILTIN(draw_background) {
  // Each background built-in reads the index and tests it before reading anything else.
  // Backgrounds have no subimage, so their later arguments sit one index lower than in the
  // matching sprite call.
  const int32_t b = I(args, 0);
  if (!BackgroundExists(b)) return;
  const float x = F(args, 1), y = F(args, 2);
  ResourceService().Background_Draw(b, x, y);
}
GR_BUILTIN(draw_background_ext) {
  const int32_t b = I(args, 0);
  if (!BackgroundExists(b)) return;
  const float x = F(args, 1), y = F(args, 2), xs = F(args, 3), ys = F(args, 4), angle = F(args, 5);
  const uint32_t colour = C(args, 6);
  ResourceService().Background_DrawExt(b, x, y, xs, ys, angle, colour, F(args, 7));
}
GR_BUILTIN(draw_background_stretched) {
  const int32_t b = I(args, 0);
  if (!BackgroundExists(b)) return;
  const float x = F(args, 1), y = F(args, 2), w = F(args, 3), h = F(args, 4);
  // As with sprites, the short forms use white and the current draw alpha.
  ResourceService().Background_DrawStretched(b, x, y, w, h, 0xFFFFFF, GR_Draw_GetAlpha());
}
GR_BUILTIN(draw_background_stretched_ext) {
  const int32_t b = I(args, 0);
  if (!BackgroundExists(b)) return;
  const float x = F(args, 1), y = F(args, 2), w = F(args, 3), h = F(args, 4);
  const uint32_t colour = C(args, 5);
  ResourceService().Background_DrawStretched(b, x, y, w, h, colour, F(args, 6));
}
GR_BUILTIN(draw_background_part) {
  const int32_t b = I(args, 0);
  if (!BackgroundExists(b)) return;
  const float l = F(args, 1), t = F(args, 2), w = F(args, 3), h = F(args, 4), x = F(args, 5), y = F(args, 6);
  ResourceService().Background_DrawPart(b, l, t, w, h, x, y, 1, 1, 0xFFFFFF, GR_Draw_GetAlpha());
}
GR_BUILTIN(draw_background_part_ext) {
  const int32_t b = I(args, 0);
  if (!BackgroundExists(b)) return;
  const float l = F(args, 1), t = F(args, 2), w = F(args, 3), h = F(args, 4), x = F(args, 5), y = F(args, 6);
  const float xs = F(args, 7), ys = F(args, 8);
  const uint32_t colour = C(args, 9);
  ResourceService().Background_DrawPart(b, l, t, w, h, x, y, xs, ys, colour, F(args, 10));
}
GR_BUILTIN(draw_background_general) {
  const int32_t b = I(args, 0);
  if (!BackgroundExists(b)) return;
  const float l = F(args, 1), t = F(args, 2), w = F(args, 3), h = F(args, 4), x = F(args, 5), y = F(args, 6);
  const float xs = F(args, 7), ys = F(args, 8), angle = F(args, 9);
  const uint32_t c1 = C(args, 10), c2 = C(args, 11), c3 = C(args, 12), c4 = C(args, 13);
  ResourceService().Background_DrawGeneral(b, l, t, w, h, x, y, xs, ys, angle, c1, c2, c3, c4, F(args, 14));
}
GR_BUILTIN(draw_background_tiled) {
  const int32_t b = I(args, 0);
  if (!BackgroundExists(b)) return;
  const float x = F(args, 1), y = F(args, 2);
  float w, h;
  RoomArea(&w, &h);
  // Tiles over the room's area at scale 1 by 1, in the same way as draw_sprite_tiled.
  ResourceService().Background_DrawTiled(b, x, y, 1, 1, true, true, 0, 0, w, h, 0xFFFFFF, GR_Draw_GetAlpha());
}
GR_BUILTIN(draw_background_tiled_ext) {
  const int32_t b = I(args, 0);
  if (!BackgroundExists(b)) return;
  const float x = F(args, 1), y = F(args, 2), xs = F(args, 3), ys = F(args, 4);
  const uint32_t colour = C(args, 5);
  const float alpha = F(args, 6);
  float w, h;
  RoomArea(&w, &h);
  ResourceService().Background_DrawTiled(b, x, y, xs, ys, true, true, 0, 0, w, h, colour, alpha);
}

// Screen pixel -------------------------------------------------------------------------------------

GR_BUILTIN(draw_getpixel_ext) {
  const float x = F(args, 0), y = F(args, 1);
  // The pixel is unsigned, so an opaque one stays positive: opaque red, 0xFF0000FF, is returned as
  // 4278190335.
  result.SetReal(ScreenPixel(x, y));
}
GR_BUILTIN(draw_getpixel) {
  const float x = F(args, 0), y = F(args, 1);
  // Drops the alpha byte, which leaves a value that the colour_get built-ins can take apart.
  result.SetReal(ScreenPixel(x, y) & 0xFFFFFF);
}
