// Surfaces and the surface stack.
#include "engine/render/surfaces.h"

#include <cstring>

#include "engine/core/runtime_error.h"
#include "engine/render/batch.h"
#include "engine/render/graphics_device.h"
#include "engine/render/gui.h"
#include "engine/render/quads.h"
#include "engine/render/render_targets.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"

namespace {

// DrawExt and DrawGeneral take degrees, but the texture calls they forward to take radians, so the
// angle is multiplied by this factor.
constexpr float kDegreesToRadians = 0.017453292f;

SurfaceState g_surfaces;
AppSurfaceState g_appSurface;

// This removes and deletes the record only and leaves its texture alone, so GR_Surface_Free
// releases the texture before calling it. An unknown id does nothing.
void DeleteRecord(int id) {
  SurfaceRecord* record = g_surfaces.table.Find(id);
  if (!record) return;
  g_surfaces.table.Delete(id);
  delete record;
}

// The texture id of a surface that can be drawn, else -1.
int DrawableTexture(int id) {
  // A surface counts as drawable only when it has a record and its texture id still has a device
  // texture object behind it.
  const SurfaceRecord* record = g_surfaces.table.Find(id);
  return record && GR_Texture_GetObject(record->texture) ? record->texture : -1;
}

}  // namespace

SurfaceState& Surfaces() { return g_surfaces; }
AppSurfaceState& AppSurface() { return g_appSurface; }

// Unlike GR_Surface_FreeAll, this also restarts ids from 0, empties the surface stack, clears all
// four targets and returns the app surface settings to their defaults.
void GR_Surface_Reset() {
  GR_Surface_FreeAll();
  g_surfaces.nextId = 0;
  g_surfaces.depth = 0;
  for (int32_t& target : g_surfaces.currentTarget) target = -1;
  g_appSurface = AppSurfaceState{};
}

// depth counts int32 values, so 28 ints means 28 / 14 = 2 entries.
int GR_Surface_StackEntries() { return g_surfaces.depth / kSurfaceStackEntryInts; }

// With a negative id, the first free id at or after nextId is taken: if nextId is 5 and ids 5 and
// 6 are in use, the surface gets 7 and nextId becomes 8. With a given id, the existing record gets
// a new texture, as GR_Surface_Resize needs; an unknown id gives -1.
int GR_Surface_Create(int width, int height, int id) {
  SurfaceRecord* record = nullptr;
  if (id < 0) {
    id = g_surfaces.nextId;
    while (g_surfaces.table.Find(id)) ++id;
    record = new SurfaceRecord{id, 0, 0, 0};
    g_surfaces.nextId = id + 1;
    g_surfaces.table.Insert(id, record);
  } else {
    record = g_surfaces.table.Find(id);
    if (!record) return -1;
  }
  // The texture table keeps a slot even when the device made no texture; a surface without
  // one is no surface.
  int texture = GR_Texture_CreateEmpty(width, height, true);
  if (texture >= 0 && !GR_Texture_GetObject(texture)) {
    GR_Texture_Free(texture);
    texture = -1;
  }
  // The app surface's size mirrors its record. After a failed creation it becomes 1x1.
  const bool isApp = id == g_appSurface.id;
  if (texture >= 0) {
    *record = SurfaceRecord{id, texture, width, height};
    if (isApp) g_appSurface.width = width, g_appSurface.height = height;
    return id;
  }
  if (isApp) g_appSurface.width = g_appSurface.height = 1;
  // A failure deletes the record even on the given-id path, so a surface whose resize fails no
  // longer exists.
  DeleteRecord(id);
  return -1;
}

// If the surface is the target in any slot, one GR_Surface_ResetTarget is done first. The record
// is kept and returned, still holding its old texture id, so the caller either deletes it or
// overwrites it.
SurfaceRecord* GR_Surface_ReleaseTexture(int id) {
  SurfaceRecord* record = g_surfaces.table.Find(id);
  if (!record) return nullptr;
  for (int32_t target : g_surfaces.currentTarget)
    if (target == id) {
      GR_Surface_ResetTarget();
      break;
    }
  GR_Texture_Free(record->texture);
  return record;
}

// Only a forced free can remove the app surface. The flush draws any queued work that may sample
// this texture before the texture is freed.
void GR_Surface_Free(int id, bool force) {
  if (!force && id == g_appSurface.id) return;
  GR_Batch_Flush();
  if (!GR_Surface_ReleaseTexture(id)) return;
  DeleteRecord(id);
}

bool GR_Surface_Resize(int id, int width, int height) {
  GR_Batch_Flush();
  SurfaceRecord* record = GR_Surface_ReleaseTexture(id);
  if (!record) return false;
  // The fields are cleared so the record looks empty until GR_Surface_Create below gives it a
  // texture of the new size under the same id.
  record->texture = -1;
  record->width = record->height = 0;
  if (id == g_appSurface.id) g_appSurface.width = g_appSurface.height = 1;
  return GR_Surface_Create(width, height, id) >= 0;
}

bool GR_Surface_Exists(int id) { return g_surfaces.table.Find(id) != nullptr; }
SurfaceRecord* GR_Surface_Get(int id) { return g_surfaces.table.Find(id); }

// The app surface answers from AppSurfaceState, which holds the window size while that surface is
// disabled. An unknown id gives -1.
int GR_Surface_GetWidth(int id) {
  if (id == g_appSurface.id) return g_appSurface.width;
  const SurfaceRecord* record = g_surfaces.table.Find(id);
  return record ? record->width : -1;
}

int GR_Surface_GetHeight(int id) {
  if (id == g_appSurface.id) return g_appSurface.height;
  const SurfaceRecord* record = g_surfaces.table.Find(id);
  return record ? record->height : -1;
}

int GR_Surface_GetTexture(int id) {
  const SurfaceRecord* record = g_surfaces.table.Find(id);
  return record ? record->texture : -1;
}

bool GR_Surface_SetTarget(int slot, int id) {
  // Slots run from 0 to 3. The stack-room check covers every slot, but only slot 0 pushes an
  // entry; slots 1 to 3 just record the id and bind the texture.
  if (unsigned(slot) > 3u || !GR_Device()) return false;
  GR_Batch_Flush();
  const SurfaceRecord* record = g_surfaces.table.Find(id);
  GRTexture* texture = record ? GR_Texture_GetObject(record->texture) : nullptr;
  if (!texture || g_surfaces.depth >= kSurfaceStackEntries * kSurfaceStackEntryInts) return false;
  if (slot != 0) {
    g_surfaces.currentTarget[slot] = id;
    return GR_SetRenderTarget(slot, texture);
  }

  const DeviceViewport& viewport = GR_GetViewport();
  const TransformState& transforms = Transforms();
  int32_t* entry = &g_surfaces.stack[g_surfaces.depth];
  entry[0] = viewport.x, entry[1] = viewport.y, entry[2] = viewport.width, entry[3] = viewport.height;
  // The view rectangle is stored as truncated whole numbers, while its fifth float, the angle, is
  // copied bit for bit so it can be restored exactly.
  for (int i = 0; i < 4; ++i) entry[4 + i] = int32_t(transforms.viewRect[i]);
  std::memcpy(&entry[8], &transforms.viewRect[4], sizeof(float));
  entry[9] = transforms.gameProjection ? 1 : 0;
  // All four target ids are saved, so a reset also restores any slot 1 to 3 binding made while
  // this level was active.
  std::memcpy(&entry[10], g_surfaces.currentTarget, sizeof g_surfaces.currentTarget);
  g_surfaces.depth += kSurfaceStackEntryInts;

  if (!GR_PushRenderTarget()) {
    // Keep the two stacks in step: the entry just saved has no device level to go with it.
    g_surfaces.depth -= kSurfaceStackEntryInts;
    ShowError("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().",
              false);
    return false;
  }
  if (!GR_SetRenderTarget(0, texture)) return false;
  // The viewport and view cover the whole surface without rotation: a 256x128 surface gets
  // viewport 0,0,256,128 and a view of the same rectangle.
  GR_SetViewport(0, 0, record->width, record->height);
  GR_SetViewProjection(0, 0, float(record->width), float(record->height), 0);
  g_surfaces.currentTarget[0] = id;
  Transforms().transformChanged = true;
  return true;
}

bool GR_Surface_ResetTarget() {
  if (!GR_Device()) return false;
  GR_Batch_Flush();
  // The device level is popped first; if that fails, the surface stack is left as it is.
  if (!GR_PopRenderTarget()) return false;
  // With no saved entry, only target 0 is cleared, and false is returned.
  if (g_surfaces.depth <= 0) {
    g_surfaces.currentTarget[0] = -1;
    return false;
  }
  g_surfaces.depth -= kSurfaceStackEntryInts;
  const int32_t* entry = &g_surfaces.stack[g_surfaces.depth];
  std::memcpy(g_surfaces.currentTarget, &entry[10], sizeof g_surfaces.currentTarget);
  Transforms().gameProjection = entry[9] != 0;
  // While the GUI is being drawn, its projection is built again rather than restoring the saved
  // viewport and view.
  if (DrawingGUI) {
    GR_GUI_SetProjection();
  } else {
    float angle;
    std::memcpy(&angle, &entry[8], sizeof angle);
    GR_SetViewport(entry[0], entry[1], entry[2], entry[3]);
    GR_SetViewProjection(float(entry[4]), float(entry[5]), float(entry[6]), float(entry[7]), angle);
  }
  Transforms().transformChanged = true;
  return true;
}

void GR_Surface_FreeAll() {
  // Each texture is released while the table is still whole, which can also reset a target; the
  // records are then deleted all at once by the clear.
  for (HashIterator<SurfaceRecord> it = g_surfaces.table.GetIterator(); it.Current(); it.Next())
    GR_Surface_ReleaseTexture(it.Current()->id);
  g_surfaces.table.Clear(Hash<SurfaceRecord>::kDeleteObjects);
  g_appSurface.id = kNoAppSurface;
}

void GR_Surface_Draw(int id, float x, float y) {
  if (const int texture = DrawableTexture(id); texture >= 0) GR_Texture_Draw(texture, x, y);
}

void GR_Surface_DrawExt(int id, float x, float y, float xScale, float yScale, float degrees, uint32_t colour,
                        float alpha) {
  if (const int texture = DrawableTexture(id); texture >= 0)
    GR_Texture_DrawExt(texture, 0, 0, x, y, xScale, yScale, degrees * kDegreesToRadians, colour, alpha);
}

void GR_Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha) {
  // The scale is the requested size over the surface size: a 64-pixel-wide surface drawn 128 wide
  // gets xScale 2. Zero or negative sizes return early, which also keeps the division away from
  // zero.
  const int texture = DrawableTexture(id);
  if (texture < 0 || width <= 0 || height <= 0) return;
  const SurfaceRecord* record = g_surfaces.table.Find(id);
  if (record->width <= 0 || record->height <= 0) return;
  GR_Texture_DrawExt(texture, 0, 0, x, y, width / float(record->width), height / float(record->height), 0, colour,
                     alpha);
}

bool GR_Surface_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, uint32_t colour, float alpha) {
  const int texture = DrawableTexture(id);
  // Of the draw forms, only this one reports a missing surface and returns a result.
  if (texture < 0) {
    ReportError("Trying to use non-existing surface.", false);
    return false;
  }
  GR_Texture_DrawPart(texture, left, top, width, height, x, y, xScale, yScale, 0, colour, alpha);
  return true;
}

void GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float degrees, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha) {
  if (const int texture = DrawableTexture(id); texture >= 0)
    GR_Texture_DrawGeneral(texture, left, top, width, height, x, y, xScale, yScale, degrees * kDegreesToRadians,
                           colour1, colour2, colour3, colour4, alpha);
}

void GR_Surface_DrawTiled(int id, float x, float y, float xScale, float yScale, bool horizontal, bool vertical,
                          float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                          float alpha) {
  if (const int texture = DrawableTexture(id); texture >= 0)
    GR_Texture_DrawTiled(texture, 0, 0, x, y, xScale, yScale, horizontal, vertical, areaLeft, areaTop, areaWidth,
                         areaHeight, colour, alpha);
}
