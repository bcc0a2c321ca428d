// Display and window control: the rectangle the application surface occupies in the window,
// and the per-view rectangles that map window points to room points and back.
#pragma once

#include <cstdint>

struct ViewRect {
  bool active = false;
  float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;  // room coordinates
  float portX = 0, portY = 0, portWidth = 0, portHeight = 0;  // on the application surface
  float angle = 0;                                            // degrees
  int32_t surface = -1;  // the view's own target surface, -1 for the application surface
};
constexpr int kViewRectCount = 32;

struct DisplayState {
  ViewRect views[kViewRectCount];
  int activeViews = 0;
};
DisplayState& Display();
void GR_Display_Reset();

// The application surface's rectangle in the window: the whole window, or the letterboxed part
// when the aspect is kept and the surface is in use.
void GR_AppSurface_GetRect(int* left, int* top, int* right, int* bottom);

void GR_Window_InitViewRects();
void GR_Window_SetViewRect(int index, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int surface);
void GR_Window_ClearViewRect(int index);
