// Display and window control.
#include "engine/render/display.h"

#include "engine/render/graphics_device.h"
#include "engine/render/surfaces.h"

namespace {

DisplayState g_display;

}  // namespace

DisplayState& Display() { return g_display; }
void GR_Display_Reset() { g_display = DisplayState{}; }

void GR_AppSurface_GetRect(int* left, int* top, int* right, int* bottom) {
  const GraphicsDeviceState& device = GR_DeviceState();
  const float W = float(device.backBufferWidth), H = float(device.backBufferHeight);
  const AppSurfaceState& app = AppSurface();
  *left = *top = 0;
  *right = device.backBufferWidth;
  *bottom = device.backBufferHeight;
  if (!device.keepAspect || !app.inUse || app.width <= 0 || app.height <= 0) return;
  const float a = float(app.width), b = float(app.height);
  if (H > W / (a / b)) {
    const float h = (b / a) * W;
    *top = int(float(H - h) * 0.5f);
    *bottom = int(float(*top) + h);
  } else {
    const float w = H * (a / b);
    *left = int((W - w) * 0.5f);
    *right = int(float(*left) + w);
  }
}

void GR_Window_InitViewRects() { g_display = DisplayState{}; }

void GR_Window_SetViewRect(int index, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int surface) {
  if (unsigned(index) >= unsigned(kViewRectCount)) return;
  ViewRect& rect = g_display.views[index];
  if (!rect.active) ++g_display.activeViews;
  rect = ViewRect{true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, surface};
}

void GR_Window_ClearViewRect(int index) {
  if (unsigned(index) >= unsigned(kViewRectCount)) return;
  ViewRect& rect = g_display.views[index];
  if (rect.active) --g_display.activeViews;
  rect.active = false;
}
