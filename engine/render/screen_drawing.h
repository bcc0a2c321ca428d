// The frame's drawing: the room drawn through the application surface and its views (room
// colour, backgrounds, instances, tiles and particle systems merged by depth, foregrounds), the
// Pre- and Post-Draw events on the window, the letterboxed copy of the application surface into
// the window, the GUI events, the cursor sprite, and fitting the drawing size to a room.
#pragma once

#include <cstdint>

class CInstance;
struct GRTexture;

// Draw event sub-numbers (event type 8).
constexpr int32_t kDrawEventDraw = 0;
constexpr int32_t kDrawEventGUI = 64;
constexpr int32_t kDrawEventBegin = 72;
constexpr int32_t kDrawEventEnd = 73;
constexpr int32_t kDrawEventGUIBegin = 74;
constexpr int32_t kDrawEventGUIEnd = 75;
constexpr int32_t kDrawEventPre = 76;
constexpr int32_t kDrawEventPost = 77;

// A rectangle in room pixels: the bounds a view shows.
struct ViewBounds {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct ViewDrawState {
  float portScaleX = 1.0f, portScaleY = 1.0f;  // every view port is scaled by them
  GRTexture* viewTarget = nullptr;              // the texture of the surface a view draws into
  int32_t viewCurrent = 0;                      // view_current
};
ViewDrawState& ViewDraw();
// The instance whose sprite is being drawn by the default instance draw, or null.
extern CInstance* GraphicsDrawInstance;
// Back to the start state (tests).
void GR_ScreenDrawing_Reset();

// Draws the current room into the window; between the frame's begin and end.
void GR_DrawScreen();
// Draws the room through the current viewport and projection; bounds cull tiles and size the
// tiled backgrounds.
void GR_DrawView(const ViewBounds& bounds);
// The three forms of the depth merge.
void GR_DrawByDepth(const ViewBounds& bounds);
void GR_DrawInstancesAndParticles();
void GR_DrawInstances();
void GR_PerformDrawEvent(const ViewBounds& bounds, int32_t type, int32_t sub);
// As GR_PerformDrawEvent; with clearFirst the target is cleared with the window colour just
// before the first instance that runs the event. True when it cleared.
bool GR_PerformDrawEventWithClear(const ViewBounds& bounds, int32_t type, int32_t sub, bool clearFirst);
// Views follow their instances; the view rectangles for the mouse and the port scale.
void GR_UpdateViews();
// Copies a surface into the window area (x, y, w, h), keeping its aspect when asked; with
// restoreStates drawn with blending, depth, alpha test, fog, lighting, stencil and culling off.
void GR_AppSurface_DrawToWindow(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
                                bool restoreStates);
// The drawing size for the room that has just started (not the window's size).
void GR_Window_FitToRoom();

// Application-surface settings (application_surface_enable, application_surface_draw_enable,
// application_surface_is_enabled, and surface_resize on its id, which waits for the next frame).
void GR_AppSurface_Enable(bool on);
void GR_AppSurface_DrawEnable(bool on);
bool GR_AppSurface_IsEnabled();
void GR_AppSurface_RequestResize(int32_t width, int32_t height);
