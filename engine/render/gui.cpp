// The GUI layer.
#include "engine/render/gui.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/render/display.h"
#include "engine/render/graphics_device.h"
#include "engine/render/transforms.h"

// Only GR_GUI_Reset writes it here; while true, size and maximise changes rebuild the GUI
// transform at once.
bool DrawingGUI = false;

namespace {

GUIState g_gui;

// GUI space is measured against the back buffer's size.
void WindowSize(float* width, float* height) {
  *width = float(GR_DeviceState().backBufferWidth);
  *height = float(GR_DeviceState().backBufferHeight);
}

// A GUI rectangle edge as a whole pixel: a tiny scale puts it past the 32-bit range (it stops at
// the ends) and a size of 0 over 0 leaves no number (0).
int32_t Edge(float value) {
  if (std::isnan(value)) return 0;
  // Clamped in double so a huge value such as 1e12 gives INT32_MAX instead of an out-of-range
  // conversion.
  return int32_t(std::clamp<double>(value, INT32_MIN, INT32_MAX));
}

// A scale of 0 (or no number) would leave nothing to divide by: the scale stays what it was.
float ScaleOr(float wanted, float previous) { return wanted == 0 || std::isnan(wanted) ? previous : wanted; }

}  // namespace

GUIState& GUI() { return g_gui; }

void GR_GUI_Reset() {
  g_gui = GUIState{};
  DrawingGUI = false;
}

void GR_GUI_SetProjection() {
  const GraphicsDeviceState& device = GR_DeviceState();
  GR_SetViewport(0, 0, device.backBufferWidth, device.backBufferHeight);
  Matrix projection;
  // The ortho projection gets a negative height, which flips the y axis.
  Matrix_BuildOrtho(&projection, float(device.backBufferWidth), -float(device.backBufferHeight), 1.0f, 32000.0f);
  GR_SetMatrix(kMatrixProjection, projection);
  GR_GUI_UpdateTransform();
}

void GR_GUI_BuildMatrices(Matrix* view, Matrix* inverse, float* xScale, float* yScale, float* xOffset,
                          float* yOffset) {
  float w, h;
  WindowSize(&w, &h);
  // A negative GUI size falls back to the window's size.
  const float gw = g_gui.width < 0 ? w : float(g_gui.width);
  const float gh = g_gui.height < 0 ? h : float(g_gui.height);
  float sx, sy, ox, oy;
  if (!g_gui.maximise) {
    int l, t, r, b;
    GR_AppSurface_GetRect(&l, &t, &r, &b);
    // The scale maps the GUI onto the surface rectangle, e.g. a 640-wide GUI over a 1280-wide
    // rectangle gives sx 2 and ox -640.
    sx = g_gui.width < 0 ? 1.0f : float(r - l) / gw;
    sy = g_gui.height < 0 ? 1.0f : float(b - t) / gh;
    ox = -std::floor(float(r - l) / 2);
    oy = -std::floor(float(b - t) / 2);
  } else {
    // Maximised, the game's scale applies and the centring offset shifts by any offset given.
    sx = g_gui.xScale;
    sy = g_gui.yScale;
    ox = -std::floor(w / 2);
    oy = -std::floor(h / 2);
    if (g_gui.xOffset != kGUINoOffset) ox += g_gui.xOffset;
    if (g_gui.yOffset != kGUINoOffset) oy += g_gui.yOffset;
  }
  Matrix scale, move;
  Matrix_BuildScaling(&scale, sx, sy, 1);
  Matrix_BuildTranslation(&move, ox, oy, 1);
  Matrix_Multiply(view, scale, move);
  // The inverse undoes scale and shift, taking window pixels back to GUI coordinates.
  Matrix_BuildScaling(&scale, 1 / sx, 1 / sy, 1);
  Matrix_BuildTranslation(&move, -(w / 2 + ox) / sx, -(h / 2 + oy) / sy, -1);
  Matrix_Multiply(inverse, scale, move);
  *xScale = sx, *yScale = sy, *xOffset = ox, *yOffset = oy;
}

void GR_GUI_UpdateTransform() {
  Matrix view;
  float sx, sy, ox, oy, w, h;
  GR_GUI_BuildMatrices(&view, &g_gui.inverse, &sx, &sy, &ox, &oy);
  GR_SetMatrix(kMatrixView, view);
  WindowSize(&w, &h);
  int32_t* bounds = Transforms().viewBounds;
  // Window edges mapped back into GUI space, rounded outward by floor and ceil.
  bounds[0] = Edge(std::floor((-w / 2 - ox) / sx));
  bounds[1] = Edge(std::floor((-h / 2 - oy) / sy));
  bounds[2] = Edge(std::ceil((w / 2 - ox) / sx));
  bounds[3] = Edge(std::ceil((h / 2 - oy) / sy));
  Transforms().transformChanged = true;
}

void GR_GUI_SetSize(int width, int height) {
  g_gui.width = width;
  g_gui.height = height;
  g_gui.maximise = false;
  g_gui.xOffset = g_gui.yOffset = kGUINoOffset;
  g_gui.xScale = g_gui.yScale = 1.0f;
  // A fixed size turns maximise off and drops any given offsets and scales.
  if (DrawingGUI) GR_GUI_UpdateTransform();
}

void GR_GUI_SetMaximise(float xScale, float yScale, float xOffset, float yOffset) {
  g_gui.maximise = true;
  g_gui.width = g_gui.height = -1;
  // A scale of 0 or NaN keeps the previous scale.
  g_gui.xScale = ScaleOr(xScale, g_gui.xScale), g_gui.yScale = ScaleOr(yScale, g_gui.yScale);
  g_gui.xOffset = xOffset, g_gui.yOffset = yOffset;
  if (DrawingGUI) GR_GUI_UpdateTransform();
}
