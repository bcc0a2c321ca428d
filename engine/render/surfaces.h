// Surfaces: off-screen images the game draws into and then draws like textures, each a
// render-target texture under an id the game holds. Setting a surface as the target saves the
// viewport, the view and the targets on the surface stack so that targets nest; the device
// side of that saving is the 8-level render-target stack.
#pragma once

#include <cstdint>

#include "engine/core/hash.h"

struct SurfaceRecord {
  int32_t id = 0;
  int32_t texture = -1;  // texture id of a render-target texture, -1 while it has none
  int32_t width = 0, height = 0;
};

// The surface the room is drawn into each frame: its id, its size and its settings.
constexpr int32_t kNoAppSurface = int32_t(0xFEEEDEAD);
struct AppSurfaceState {
  bool enabled = true;       // application_surface_enable
  bool inUse = true;         // enabled as it stood at the last upkeep
  bool drawToWindow = true;  // application_surface_draw_enable
  int32_t id = kNoAppSurface;
  int32_t width = -1, height = -1;  // the window size while disabled
  int32_t savedWidth = -1, savedHeight = -1;
  bool resizePending = false;
  int32_t pendingWidth = -1, pendingHeight = -1;
};
AppSurfaceState& AppSurface();

constexpr int kSurfaceStackEntries = 36;
constexpr int kSurfaceStackEntryInts = 14;

struct SurfaceState {
  Hash<SurfaceRecord> table{128};
  int32_t nextId = 0;  // ids are never given twice in a run
  int32_t currentTarget[4] = {-1, -1, -1, -1};
  // Each entry: viewport x, y, w, h; view x, y, w, h (whole numbers); view angle (float bits);
  // game projection flag; current target ids 0-3.
  int32_t stack[kSurfaceStackEntries * kSurfaceStackEntryInts] = {};
  int32_t depth = 0;  // in int32 units
};
SurfaceState& Surfaces();
// Frees every surface and forgets the ids given so far (tests).
void GR_Surface_Reset();
// Entries on the surface stack.
int GR_Surface_StackEntries();

int GR_Surface_Create(int width, int height, int id);
void GR_Surface_Free(int id, bool force);
bool GR_Surface_Resize(int id, int width, int height);
bool GR_Surface_Exists(int id);
SurfaceRecord* GR_Surface_Get(int id);
int GR_Surface_GetWidth(int id);
int GR_Surface_GetHeight(int id);
int GR_Surface_GetTexture(int id);
bool GR_Surface_SetTarget(int slot, int id);
bool GR_Surface_ResetTarget();
SurfaceRecord* GR_Surface_ReleaseTexture(int id);
void GR_Surface_FreeAll();

// Drawing a surface as a whole texture; a missing surface draws nothing.
void GR_Surface_Draw(int id, float x, float y);
void GR_Surface_DrawExt(int id, float x, float y, float xScale, float yScale, float degrees, uint32_t colour,
                        float alpha);
void GR_Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool GR_Surface_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float degrees, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha);
void GR_Surface_DrawTiled(int id, float x, float y, float xScale, float yScale, bool horizontal, bool vertical,
                          float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                          float alpha);
