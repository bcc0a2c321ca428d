// The texture and surface built-ins: texture handles and UVs of sprites, backgrounds and fonts,
// sampler settings, surfaces (create, resize, free, target, draw, copy, save, pixel) and saving
// the screen.
#include <algorithm>
#include <cmath>

#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/resource_services.h"
#include "engine/render/batch.h"
#include "engine/render/graphics_builtins.h"
#include "engine/render/graphics_device.h"
#include "engine/render/graphics_handlers.h"
#include "engine/render/png_writer.h"
#include "engine/render/primitives.h"
#include "engine/render/read_back.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/render_targets.h"
#include "engine/render/screen_drawing.h"
#include "engine/render/surfaces.h"
#include "engine/render/textures.h"
#include "engine/world/instance.h"
#include "engine/world/room.h"

namespace {

// Reads argument n as a 32-bit integer; C below converts that same integer to unsigned, so a
// colour of -1 becomes 0xFFFFFFFF.
int32_t I(Value* a, int n) { return GetArgInt32(a, n); }
uint32_t C(Value* a, int n) { return uint32_t(GetArgInt32(a, n)); }
float F(Value* a, int n) { return GetArgFloat(a, n); }
bool B(Value* a, int n) { return GetArgBool(a, n); }

constexpr const char* kNoSurface = "Trying to use non-existing surface.";

// Frees whatever result held before it is overwritten. The handle travels as a pointer-typed value
// whose bits are the integer: either a texture id or the address of a page entry, as
// GR_Texture_ResolveHandle tells them apart.
void SetHandle(Value& result, int64_t handle) {
  Value_Free(&result);
  result = Value::MakePointer(reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
}

// A texture argument as a texture id; -1 unless it names a texture of the table.
int TextureId(Value* args, int n) {
  // The pointer argument is turned back into the integer handle. The range is checked before
  // narrowing to int, so a page-entry address above INT32_MAX is never cut down into an unrelated
  // id and yields -1.
  const int64_t handle = int64_t(reinterpret_cast<intptr_t>(GetArgPtr(args, n)));
  return handle >= 0 && handle <= INT32_MAX && GR_Texture_Exists(int(handle)) ? int(handle) : -1;
}

// The UVs of a handle: page entries give their place on the page, anything else the whole image.
void Uvs(Value& result, int64_t handle, bool sprite) {
  TextureHandle resolved;
  TextureSlot* slot = nullptr;
  // A plain texture id resolves with a null entry, so only page entries reach the page arithmetic.
  // Ids, unknown handles and failed lookups all fall through to the full 0..1 rectangle.
  if (GR_Texture_ResolveHandle(handle, &resolved) && resolved.entry) slot = GR_Texture_GetSlot(resolved.textureId);
  if (!slot) {
    if (sprite)
      ValueMakeRealArray(result, 8, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0);
    else
      ValueMakeRealArray(result, 4, 0.0, 0.0, 1.0, 1.0);
    return;
  }
  // The sprite array is left, top, right, bottom, then the entry's target offset and the
  // source-to-bounding fractions; backgrounds and fonts get only the first four.
  const TexturePageEntry& e = *resolved.entry;
  const float u = slot->uScale, v = slot->vScale;  // 1 / the page's size
  // For example, on a 1024-wide page uScale is 1/1024, so an entry with sourceX 256 and
  // targetWidth 128 gives left 0.25 and right 0.375.
  const double left = float(e.sourceX) * u, top = float(e.sourceY) * v;
  const double right = float(e.sourceX + e.targetWidth) * u, bottom = float(e.sourceY + e.targetHeight) * v;
  if (!sprite) {
    ValueMakeRealArray(result, 4, left, top, right, bottom);
    return;
  }
  // The fraction of the bounding box the source covers, e.g. source 30 over bounding 40 gives
  // 0.75. A zero bounding size gives 1 instead of dividing by zero.
  const double xFraction = e.boundingWidth ? double(e.sourceWidth) / double(e.boundingWidth) : 1.0;
  const double yFraction = e.boundingHeight ? double(e.sourceHeight) / double(e.boundingHeight) : 1.0;
  ValueMakeRealArray(result, 8, left, top, right, bottom, double(e.targetX), double(e.targetY), xFraction, yFraction);
}

// The sprite and subimage of the two sprite texture built-ins; false after reporting.
bool SpriteTextureArgs(CInstance* self, Value* args, int32_t* sprite, int32_t* frame, int* kind) {
  *sprite = I(args, 0);
  *frame = I(args, 1);
  // A negative subimage with a calling instance takes that instance's current image index rounded
  // down, e.g. 2.7 becomes 2. With no instance the negative value is passed on as it is.
  if (*frame < 0 && self) *frame = int32_t(std::floor(double(self->image_index)));
  SpriteInfo info;
  // The sprite's kind is all that is kept from the info; callers accept only kind 0.
  if (!ResourceService().Sprite_GetInfo(*sprite, &info)) {
    ReportError("Trying to get texture from non-existing sprite.", false);
    return false;
  }
  *kind = info.kind;
  return true;
}

bool BackgroundExists(int32_t background) {
  // The size is thrown away; the call serves only as the existence test.
  int32_t w = 0, h = 0;
  if (ResourceService().Background_GetSize(background, &w, &h)) return true;
  ReportError("Trying to get texture from non-existing background.", false);
  return false;
}

bool FontExists(int32_t font) {
  if (ResourceService().Font_Exists(font)) return true;
  ReportError("trying to get texture from non-existing font", false);
  return false;
}

bool SurfaceExists(int32_t id) {
  if (GR_Surface_Exists(id)) return true;
  ReportError(kNoSurface, false);
  return false;
}

GRTexture* SurfaceTexture(int32_t id) { return GR_Texture_GetObject(GR_Surface_GetTexture(id)); }

// With no current room the tiled draws get a 0 x 0 area.
void RoomArea(float* width, float* height) {
  const CRoom* room = Room_GetCurrent();
  *width = room ? float(room->width) : 0.0f;
  *height = room ? float(room->height) : 0.0f;
}

// The w x h rectangle at (x, y) of a surface written as a PNG file, its own alpha kept. The part
// is cut to the surface first, so a script's size never decides how much memory is taken.
void SaveSurface(int32_t id, const char* name, int64_t x, int64_t y, int64_t w, int64_t h) {
  // Cut as the screen's parts are: a negative start narrows the part, so every pixel saved is
  // the one at its own place.
  if (x < 0) w += x, x = 0;
  // For example, x -10 and w 50 become x 0 and w 40.
  if (y < 0) h += y, y = 0;
  // The part is then cut to the surface's right and bottom edges, e.g. surface width 100, x 80, w
  // 40 gives w 20.
  w = std::min<int64_t>(w, GR_Surface_GetWidth(id) - x);
  h = std::min<int64_t>(h, GR_Surface_GetHeight(id) - y);
  // A part that is empty or lies wholly outside the surface writes no file.
  if (w <= 0 || h <= 0) return;
  uint32_t* pixels = GR_Texture_ReadPixels(SurfaceTexture(id), int(x), int(y), int(w), int(h));
  if (!pixels) return;
  // Red and blue are exchanged before the words are written as bytes. Unlike SaveScreen, alpha is
  // left as read.
  GR_SwapRedBlue(pixels, w, h);
  write_png_file(name, reinterpret_cast<const uint8_t*>(pixels), w, h);
  // The read-back block belongs to this caller and goes back through the memory manager.
  MemoryManager::Free(pixels);
}

// The w x h rectangle at (x, y) of the current target, opaque.
void SaveScreen(const char* name, int x, int y, int w, int h) {
  int width = w, height = h;
  // The arguments are right, bottom, left, top. The PNG is written with the width and height the
  // read reports back, not the ones requested.
  uint32_t* pixels = GR_ReadScreenPixels(x + w, y + h, x, y, &width, &height);
  if (!pixels) return;
  GR_SwapRedBlue(pixels, width, height);
  // Alpha is forced opaque after the swap, so the file never shows whatever alpha the target held.
  GR_SetAlphaOpaque(pixels, width, height);
  write_png_file(name, reinterpret_cast<const uint8_t*>(pixels), width, height);
  MemoryManager::Free(pixels);
}

// The pixel at (x, y) of a surface with red and blue exchanged and alpha on top; 0 unread.
uint32_t SurfacePixel(int32_t id, int x, int y) {
  // A 1 x 1 read. The word is copied out and the block freed before the swap, so every path past
  // the null test frees it.
  uint32_t* pixel = GR_Texture_ReadPixels(SurfaceTexture(id), x, y, 1, 1);
  if (!pixel) return 0;
  uint32_t p = pixel[0];
  MemoryManager::Free(pixel);
  GR_SwapRedBlue(&p, 1, 1);
  return p;
}

}  // namespace

// Always targets index 0, the same call the surface_set_target built-in makes.
bool Direct_surface_set_target(int32_t surface) { return GR_Surface_SetTarget(0, surface); }

// Texture handles and UVs --------------------------------------------------------------------------

GR_BUILTIN(sprite_get_texture) {
  int32_t sprite, frame;
  int kind;
  if (!SpriteTextureArgs(self, args, &sprite, &frame, &kind)) return;
  // Kind 1 is reported as a vector sprite and any other nonzero kind as a skeleton sprite. Only
  // this built-in also sets -1; sprite_get_uvs leaves result untouched.
  if (kind != 0) {
    result.SetReal(-1);
    ReportError(kind == 1 ? "sprite_get_texture: not supported for vector sprites"
                          : "sprite_get_texture: not supported for skeleton based sprites",
                false);
    return;
  }
  SetHandle(result, ResourceService().Sprite_GetTexture(sprite, frame));
}
GR_BUILTIN(sprite_get_uvs) {
  int32_t sprite, frame;
  int kind;
  if (!SpriteTextureArgs(self, args, &sprite, &frame, &kind)) return;
  if (kind != 0) {
    ReportError("sprite_get_uvs: not supported for vector sprites", false);
    return;
  }
  Uvs(result, ResourceService().Sprite_GetTexture(sprite, frame), true);
}
GR_BUILTIN(background_get_texture) {
  const int32_t b = I(args, 0);
  if (BackgroundExists(b)) SetHandle(result, ResourceService().Background_GetTexture(b));
}
GR_BUILTIN(background_get_uvs) {
  const int32_t b = I(args, 0);
  if (BackgroundExists(b)) Uvs(result, ResourceService().Background_GetTexture(b), false);
}
GR_BUILTIN(font_get_texture) {
  const int32_t font = I(args, 0);
  if (FontExists(font)) SetHandle(result, ResourceService().Font_GetTexture(font));
}
GR_BUILTIN(font_get_uvs) {
  const int32_t font = I(args, 0);
  if (FontExists(font)) Uvs(result, ResourceService().Font_GetTexture(font), false);
}
// No existence test here; whatever GR_Surface_GetTexture returns for the id becomes the handle.
GR_BUILTIN(surface_get_texture) { SetHandle(result, GR_Surface_GetTexture(I(args, 0))); }

// Texture settings ---------------------------------------------------------------------------------

GR_BUILTIN(texture_set_interpolation) { GR_Texture_SetInterpolation(B(args, 0)); }
GR_BUILTIN(texture_set_interpolation_ext) {
  const int32_t stage = I(args, 0);
  const bool on = B(args, 1);
  // Stages outside 0 to kTextureStages - 1 are ignored without a report.
  if (stage >= 0 && stage < kTextureStages) GR_Texture_SetInterpolationStage(stage, on);
}
GR_BUILTIN(texture_set_repeat) { GR_Texture_SetRepeat(B(args, 0)); }
GR_BUILTIN(texture_set_repeat_ext) {
  const int32_t stage = I(args, 0);
  const bool on = B(args, 1);
  if (stage >= 0 && stage < kTextureStages) GR_Texture_SetRepeatStage(stage, on);
}
GR_BUILTIN(texture_set_blending) {
  const bool on = B(args, 0);
  // The batch is flushed first, so geometry already queued draws under the old combine setting.
  GR_Batch_Flush();
  GR_SetTextureCombine(on);
}
GR_BUILTIN(texture_exists) {
  const int64_t handle = int64_t(reinterpret_cast<intptr_t>(GetArgPtr(args, 0)));
  // The same range-then-exists test as TextureId, giving 1 or 0.
  result.SetReal(handle >= 0 && handle <= INT32_MAX && GR_Texture_Exists(int(handle)) ? 1 : 0);
}
GR_BUILTIN(texture_get_width) {
  const int id = TextureId(args, 0);
  // An unknown texture answers 1, the full UV span.
  result.SetReal(id >= 0 ? GR_Texture_GetUVWidth(id) : 1.0f);
}
GR_BUILTIN(texture_get_height) {
  const int id = TextureId(args, 0);
  result.SetReal(id >= 0 ? GR_Texture_GetUVHeight(id) : 1.0f);
}
GR_BUILTIN(texture_preload) {
  const int id = TextureId(args, 0);
  if (id >= 0) GR_Texture_Preload(id);
}
GR_BUILTIN(texture_set_priority) {
  const int id = TextureId(args, 0);
  const int32_t priority = I(args, 1);
  if (id >= 0) GR_Texture_SetPriority(id, priority);
}

// Surfaces -----------------------------------------------------------------------------------------

GR_BUILTIN(surface_create) {
  const int32_t w = I(args, 0), h = I(args, 1);
  result.SetReal(GR_Surface_Create(w, h, -1));
}
GR_BUILTIN(surface_create_ext) {
  result.SetReal(-1);
  ReportError("surface_create_ext() not supported", false);
}
GR_BUILTIN(surface_resize) {
  const int32_t id = I(args, 0), w = I(args, 1), h = I(args, 2);
  // Sizes above 8192 in either direction are reported and leave result as it was.
  if (w < 0 || h <= 0 || w > 8192 || h > 8192) {
    ReportError("Invalid surface dimensions", false);
    return;
  }
  // The application surface bypasses the existence test; its resize is requested and 1 is returned
  // at once.
  if (id == AppSurface().id) {
    GR_AppSurface_RequestResize(w, h);
    result.SetReal(1);
    return;
  }
  if (!GR_Surface_Exists(id)) {
    ReportError("Surface does not exist", false);
    return;
  }
  // Result becomes 1 only when the resize succeeds.
  if (GR_Surface_Resize(id, w, h)) result.SetReal(1);
}
GR_BUILTIN(surface_free) { GR_Surface_Free(I(args, 0), false); }
GR_BUILTIN(surface_exists) { result.SetReal(GR_Surface_Exists(I(args, 0)) ? 1 : 0); }
GR_BUILTIN(surface_get_width) { result.SetReal(GR_Surface_GetWidth(I(args, 0))); }
GR_BUILTIN(surface_get_height) { result.SetReal(GR_Surface_GetHeight(I(args, 0))); }
GR_BUILTIN(surface_set_target) { result.SetReal(GR_Surface_SetTarget(0, I(args, 0)) ? 1 : 0); }
GR_BUILTIN(surface_set_target_ext) {
  const int32_t index = I(args, 0);
  result.SetReal(GR_Surface_SetTarget(index, I(args, 1)) ? 1 : 0);
}
GR_BUILTIN(surface_reset_target) { result.SetReal(GR_Surface_ResetTarget() ? 1 : 0); }

GR_BUILTIN(draw_surface) {
  const int32_t id = I(args, 0);
  if (!SurfaceExists(id)) return;
  const float x = F(args, 1), y = F(args, 2);
  GR_Surface_Draw(id, x, y);
}
GR_BUILTIN(draw_surface_ext) {
  const int32_t id = I(args, 0);
  if (!SurfaceExists(id)) return;
  const float x = F(args, 1), y = F(args, 2), xs = F(args, 3), ys = F(args, 4), angle = F(args, 5);
  const uint32_t colour = C(args, 6);
  GR_Surface_DrawExt(id, x, y, xs, ys, angle, colour, F(args, 7));
}
GR_BUILTIN(draw_surface_stretched) {
  const int32_t id = I(args, 0);
  if (!SurfaceExists(id)) return;
  const float x = F(args, 1), y = F(args, 2), w = F(args, 3), h = F(args, 4);
  // White 0xFFFFFF leaves the surface untinted, drawn with the current draw alpha.
  GR_Surface_DrawStretched(id, x, y, w, h, 0xFFFFFF, GR_Draw_GetAlpha());
}
GR_BUILTIN(draw_surface_stretched_ext) {
  const int32_t id = I(args, 0);
  if (!SurfaceExists(id)) return;
  const float x = F(args, 1), y = F(args, 2), w = F(args, 3), h = F(args, 4);
  const uint32_t colour = C(args, 5);
  GR_Surface_DrawStretched(id, x, y, w, h, colour, F(args, 6));
}
// The two part draws leave the existence test to the back end, which reports it once.
GR_BUILTIN(draw_surface_part) {
  const int32_t id = I(args, 0);
  const float l = F(args, 1), t = F(args, 2), w = F(args, 3), h = F(args, 4), x = F(args, 5), y = F(args, 6);
  // Unscaled, untinted, at the current draw alpha.
  GR_Surface_DrawPart(id, l, t, w, h, x, y, 1, 1, 0xFFFFFF, GR_Draw_GetAlpha());
}
GR_BUILTIN(draw_surface_part_ext) {
  const int32_t id = I(args, 0);
  const float l = F(args, 1), t = F(args, 2), w = F(args, 3), h = F(args, 4), x = F(args, 5), y = F(args, 6);
  const float xs = F(args, 7), ys = F(args, 8);
  const uint32_t colour = C(args, 9);
  GR_Surface_DrawPart(id, l, t, w, h, x, y, xs, ys, colour, F(args, 10));
}
GR_BUILTIN(draw_surface_general) {
  const int32_t id = I(args, 0);
  if (!SurfaceExists(id)) return;
  const float l = F(args, 1), t = F(args, 2), w = F(args, 3), h = F(args, 4), x = F(args, 5), y = F(args, 6);
  const float xs = F(args, 7), ys = F(args, 8), angle = F(args, 9);
  const uint32_t c1 = C(args, 10), c2 = C(args, 11), c3 = C(args, 12), c4 = C(args, 13);
  GR_Surface_DrawGeneral(id, l, t, w, h, x, y, xs, ys, angle, c1, c2, c3, c4, F(args, 14));
}
GR_BUILTIN(draw_surface_tiled) {
  const int32_t id = I(args, 0);
  if (!SurfaceExists(id)) return;
  const float x = F(args, 1), y = F(args, 2);
  float w, h;
  RoomArea(&w, &h);
  // Tiles in both directions over the room's area from its origin, unscaled and untinted.
  GR_Surface_DrawTiled(id, x, y, 1, 1, true, true, 0, 0, w, h, 0xFFFFFF, GR_Draw_GetAlpha());
}
GR_BUILTIN(draw_surface_tiled_ext) {
  const int32_t id = I(args, 0);
  if (!SurfaceExists(id)) return;
  const float x = F(args, 1), y = F(args, 2), xs = F(args, 3), ys = F(args, 4);
  const uint32_t colour = C(args, 5);
  const float alpha = F(args, 6);
  float w, h;
  RoomArea(&w, &h);
  GR_Surface_DrawTiled(id, x, y, xs, ys, true, true, 0, 0, w, h, colour, alpha);
}

GR_BUILTIN(surface_copy) {
  const int32_t destination = I(args, 0);
  const int32_t x = I(args, 1), y = I(args, 2), source = I(args, 3);
  if (!SurfaceExists(destination) || !SurfaceExists(source)) return;
  // Queued draws may target or sample either surface, so they are flushed before the device copy
  // reads and writes them.
  GR_Batch_Flush();
  // The whole source, from its origin, lands with its top-left at (x, y) of the destination.
  GR_Texture_CopyRect(SurfaceTexture(destination), x, y, SurfaceTexture(source), 0, 0, GR_Surface_GetWidth(source),
                      GR_Surface_GetHeight(source));
}
GR_BUILTIN(surface_copy_part) {
  const int32_t destination = I(args, 0);
  const int32_t x = I(args, 1), y = I(args, 2), source = I(args, 3);
  const int32_t xs = I(args, 4), ys = I(args, 5), w = I(args, 6), h = I(args, 7);
  if (!SurfaceExists(destination) || !SurfaceExists(source)) return;
  GR_Batch_Flush();
  GR_Texture_CopyRect(SurfaceTexture(destination), x, y, SurfaceTexture(source), xs, ys, w, h);
}
GR_BUILTIN(surface_getpixel_ext) {
  const int32_t id = I(args, 0);
  if (!SurfaceExists(id)) return;
  const int32_t x = I(args, 1), y = I(args, 2);
  result.SetReal(0);
  result.SetReal(SurfacePixel(id, x, y));
}
GR_BUILTIN(surface_getpixel) {
  const int32_t id = I(args, 0);
  if (!SurfaceExists(id)) {
    result.SetReal(0);
    return;
  }
  const int32_t x = I(args, 1), y = I(args, 2);
  // The mask drops alpha, e.g. 0x80FF0000 becomes 0xFF0000; surface_getpixel_ext keeps it.
  result.SetReal(SurfacePixel(id, x, y) & 0xFFFFFF);
}
GR_BUILTIN(surface_save) {
  const int32_t id = I(args, 0);
  if (!SurfaceExists(id)) return;
  const char* name = GetArgString(args, 1);
  SaveSurface(id, name, 0, 0, GR_Surface_GetWidth(id), GR_Surface_GetHeight(id));
}
GR_BUILTIN(surface_save_part) {
  const int32_t id = I(args, 0);
  if (!SurfaceExists(id)) return;
  const char* name = GetArgString(args, 1);
  const int32_t x = I(args, 2), y = I(args, 3), w = I(args, 4), h = I(args, 5);
  SaveSurface(id, name, x, y, w, h);
}

// Screen -------------------------------------------------------------------------------------------

GR_BUILTIN(screen_save) {
  const char* name = GetArgString(args, 0);
  const GraphicsDeviceState& device = GR_DeviceState();
  // The whole back buffer, from (0, 0).
  SaveScreen(name, 0, 0, device.backBufferWidth, device.backBufferHeight);
}
GR_BUILTIN(screen_save_part) {
  const char* name = GetArgString(args, 0);
  // In 64 bits: a start and a size each within 32 bits may sum past them.
  int64_t x = I(args, 1), y = I(args, 2), w = I(args, 3), h = I(args, 4);
  const GraphicsDeviceState& device = GR_DeviceState();
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  // For example, a 640-wide back buffer with x 600 and w 100 cuts w to 40.
  if (x + w > device.backBufferWidth) w = device.backBufferWidth - x;
  if (y + h > device.backBufferHeight) h = device.backBufferHeight - y;
  // Nothing is saved when the cut leaves no pixels, e.g. a start past the buffer's edge.
  if (w <= 0 || h <= 0) return;
  SaveScreen(name, int(x), int(y), int(w), int(h));
}
