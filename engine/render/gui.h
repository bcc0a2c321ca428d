// The GUI layer: the coordinate space of the GUI draw events, by default a fixed-size GUI
// stretched over the application surface's rectangle in the window, or when maximised the
// whole window with the game's scale and offset.
#pragma once

#include "engine/render/device/render_device.h"

// An offset of this value means none was given.
constexpr float kGUINoOffset = 2147483648.0f;

struct GUIState {
  int width = -1, height = -1;  // negative: the window's
  bool maximise = false;
  float xOffset = kGUINoOffset, yOffset = kGUINoOffset;
  float xScale = 1.0f, yScale = 1.0f;
  Matrix inverse{};  // window pixels to GUI coordinates
};
GUIState& GUI();
void GR_GUI_Reset();

// True while the GUI draw events run.
extern bool DrawingGUI;

void GR_GUI_SetProjection();
void GR_GUI_UpdateTransform();
void GR_GUI_BuildMatrices(Matrix* view, Matrix* inverse, float* xScale, float* yScale, float* xOffset,
                          float* yOffset);
// display_set_gui_size and display_set_gui_maximise.
void GR_GUI_SetSize(int width, int height);
void GR_GUI_SetMaximise(float xScale, float yScale, float xOffset, float yOffset);
