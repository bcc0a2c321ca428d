// Display and window control: the table of displays and their modes, display-mode changes, the
// window's caption, position, size, limits, colour and cursor, the mouse in screen, window and
// room coordinates, the rectangle the application surface occupies in the window, and the
// per-view rectangles that map window points to room points and back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct DisplayMode {
  int16_t width = 0, height = 0;
  uint8_t bitsPerPixel = 0, frequency = 0;
  int16_t number = 0;  // its index among the display's modes
  int32_t adapter = 0;
};

struct DisplayRecord {
  int32_t flags = 0;  // bit 0: the desktop is narrower than tall
  std::string description;
  std::vector<DisplayMode> modes;  // 16- and 32-bit modes only, in the display's order
  int32_t desktopX = 0, desktopY = 0, desktopWidth = 640, desktopHeight = 480, desktopBits = 8,
          desktopFrequency = 60;
  int32_t adapter = 0;
};

struct ViewRect {
  bool active = false;
  float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;  // room coordinates
  float portX = 0, portY = 0, portWidth = 0, portHeight = 0;  // on the application surface
  float angle = 0;                                            // degrees
  int32_t surface = -1;  // the view's own target surface, -1 for the application surface
};
constexpr int kViewRectCount = 32;

struct DisplayState {
  std::vector<DisplayRecord> displays;
  uint32_t windowColour = 0xFF000000u;
  ViewRect views[kViewRectCount];
  int activeViews = 0;
};
DisplayState& Display();
void GR_Display_Reset();

// The display table (built once with the device) and the mode nearest a size on the first
// display; null when that display lists no mode.
void GR_D3D_EnumerateAdapters();
const DisplayMode* GR_D3D_FindMode(int width, int height);

// The screen's size, frequency and colour depth; false (values untouched), -1 when unreadable.
bool GR_Display_GetSize(int* width, int* height);
int GR_Display_GetFrequency();
int GR_Display_GetColourDepth();
// Display-mode changes; a value of 0 or below leaves its field out. False without a display or
// when no mode matches; test only answers whether the change would succeed.
bool GR_Display_SetAll(int width, int height, int frequency, int depth, bool test = false);
// display_reset: multisampling (2, 4, 8 or 16 samples, else none) and vsync, applied by a reset
// before the next frame.
void GR_Display_ResetMode(int samples, bool vsync);
void GR_Display_GetMouse(int* x, int* y);
void GR_Display_SetMouse(int x, int y);
// Per display: the part of (x1, y1, x2, y2) on it (elements 0-3, zeros when none) and its own
// rectangle (elements 4-7), in screen pixels; fractions of the rectangle are kept.
std::vector<std::array<double, 8>> GR_Display_VisibleRects(double x1, double y1, double x2, double y2);

// The window
void GR_Window_SetCaption(const char* text);
const char* GR_Window_GetCaption();
void GR_Window_SetPosition(int x, int y);
// The client area's top-left corner on the screen.
void GR_Window_GetPosition(int* x, int* y);
void GR_Window_SetSize(int width, int height);
void GR_Window_SetRectangle(int x, int y, int width, int height);
// Centres the whole window on the first display, its size unchanged.
void GR_Window_Center();
// Client-size limits; 0 or below: none.
void GR_Window_SetMinWidth(int value);
void GR_Window_SetMaxWidth(int value);
void GR_Window_SetMinHeight(int value);
void GR_Window_SetMaxHeight(int value);
void GR_Window_SetColour(uint32_t colour);
uint32_t GR_Window_GetColour();
// Cursor constants from -22 to 0 pick a system cursor; any other value is only stored.
void GR_Window_SetCursor(int constant);
int GR_Window_GetCursor();
// The system cursor (0 arrow ... 14 size all; 1 is none) a constant shows, -1 when none.
int GR_Window_CursorEntry(int constant);
void GR_Window_GetMouse(int* x, int* y);
void GR_Window_SetMouse(int x, int y);

// The application surface's rectangle in the window: the whole window, or the letterboxed part
// when the aspect is kept and the surface is in use.
void GR_AppSurface_GetRect(int* left, int* top, int* right, int* bottom);

void GR_Window_InitViewRects();
void GR_Window_SetViewRect(int index, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int surface);
void GR_Window_ClearViewRect(int index);
// Window points (relative to the application surface's rectangle) to room points through one
// view, and back; false when the view has no active rectangle.
bool GR_Window_ToRoom(int index, int x, int y, int* roomX, int* roomY);
void GR_Window_FromRoom(int index, float roomX, float roomY, int* x, int* y);
// Through the view under the point (window client pixels).
void GR_Window_ViewsMouse(int x, int y, int* roomX, int* roomY);
void GR_Window_ViewMouse(int view, int* roomX, int* roomY);
int GR_Window_ViewsMouseX(int device);
int GR_Window_ViewsMouseY(int device);
