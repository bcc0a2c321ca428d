// Display and window control over SDL.
#include "engine/render/display.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/seams/platform_services.h"
#include "engine/render/graphics_device.h"
#include "engine/render/main_window.h"
#include "engine/render/screen_drawing.h"
#include "engine/render/surfaces.h"
#include "engine/world/main_loop.h"
#include "engine/world/room.h"

namespace {

// GR_Window_SetSize pushes the display-change countdown to this many frames.
constexpr int kDisplayChangeFrames = 10;
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

// The single state that Display() returns; GR_Display_Reset replaces it with defaults.
DisplayState g_display;

// Each SDL query below checks this first, so with video not initialised the functions report
// nothing or failure.
bool VideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// Bits per pixel as the mode lists count them: a 4-byte format is a 32-bit mode.
int BitsOf(uint32_t format) { return format == 0 ? 0 : SDL_BYTESPERPIXEL(format) * 8; }

// Only the first display is asked.
bool CurrentMode(SDL_DisplayMode* mode) { return VideoUp() && SDL_GetCurrentDisplayMode(0, mode) == 0; }

// The cursor table entry of each constant from 0 down to -22.
constexpr int kCursorEntries[23] = {0, 1, 0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11, 11, 11, 11, 12, 13, 10, 14};

}  // namespace

DisplayState& Display() { return g_display; }
void GR_Display_Reset() { g_display = DisplayState{}; }

// The list is rebuilt from scratch, one record per SDL display, with the SDL index as its adapter.
void GR_D3D_EnumerateAdapters() {
  g_display.displays.clear();
  if (!VideoUp()) return;
  const int count = SDL_GetNumVideoDisplays();
  for (int index = 0; index < count; ++index) {
    DisplayRecord record;
    record.adapter = index;
    if (const char* name = SDL_GetDisplayName(index)) record.description = name;
    SDL_Rect bounds;
    SDL_DisplayMode current;
    // When either query fails, the desktop fields keep their defaults.
    if (SDL_GetDisplayBounds(index, &bounds) == 0 && SDL_GetCurrentDisplayMode(index, &current) == 0) {
      record.desktopX = bounds.x, record.desktopY = bounds.y;
      record.desktopWidth = bounds.w, record.desktopHeight = bounds.h;
      record.desktopBits = BitsOf(current.format);
      record.desktopFrequency = current.refresh_rate;
    }
    // SDL lists the largest mode first; the list is kept smallest first, as the mode search
    // expects (it takes the first of equal fit). A driver without real modes (the offscreen
    // one) lists a mode without a format: no mode.
    const int modes = SDL_GetNumDisplayModes(index);
    // The loop runs backwards to get smallest first; each mode keeps its SDL index m as its
    // number, which GR_Display_SetAll passes back to SDL_GetDisplayMode.
    for (int m = modes - 1; m >= 0; --m) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(index, m, &mode) != 0) continue;
      const int bits = BitsOf(mode.format);
      // This drops modes without a format (BitsOf gives 0) and any depth other than 16 or 32.
      if (bits != 16 && bits != 32) continue;
      // The refresh rate is clamped to 0..255 to fit its byte.
      record.modes.push_back(DisplayMode{int16_t(mode.w), int16_t(mode.h), uint8_t(bits),
                                         uint8_t(std::clamp(mode.refresh_rate, 0, 255)), int16_t(m), index});
    }
    // Flag bit 1 marks a desktop taller than it is wide.
    if (record.desktopWidth < record.desktopHeight) record.flags |= 1;
    g_display.displays.push_back(std::move(record));
  }
}

// Only the first display's modes are searched.
const DisplayMode* GR_D3D_FindMode(int width, int height) {
  if (g_display.displays.empty() || g_display.displays[0].modes.empty()) return nullptr;
  const std::vector<DisplayMode>& modes = g_display.displays[0].modes;
  // The smallest mode that holds the size...
  const DisplayMode* best = nullptr;
  int bestHeightGap = 999999999, bestWidthGap = 999999999;
  for (const DisplayMode& mode : modes) {
    const int dh = mode.height - height, dw = mode.width - width;
    // Both gaps must be non-negative and strictly below the best so far, so among equal fits the
    // first one, the smallest, is kept. A request for 800x600 picks 800x600 over 1024x768.
    if (dh >= 0 && dh < bestHeightGap && dw >= 0 && dw < bestWidthGap) {
      best = &mode;
      bestHeightGap = dh, bestWidthGap = dw;
    }
  }
  // The area search runs only when no mode is at least as large in both width and height.
  if (best) return best;
  // ...else the one nearest in area, 32 bits and 60 Hz preferred among equals.
  const double area = double(width) * double(height);
  double bestRatio = 99999999.0;
  for (const DisplayMode& mode : modes) {
    // The distance is the relative difference in area: a request of 2000x1500 (3,000,000) against
    // 1920x1080 (2,073,600) gives about 0.309.
    const double ratio = std::fabs(1.0 - double(mode.width) * double(mode.height) / area);
    if (ratio < bestRatio) {
      best = &mode, bestRatio = ratio;
    } else if (ratio == bestRatio && mode.bitsPerPixel == 32 &&
               (best->bitsPerPixel != 32 || std::abs(60 - mode.frequency) < std::abs(60 - best->frequency))) {
      best = &mode;
    }
  }
  return best;
}

bool GR_Display_GetSize(int* width, int* height) {
  SDL_DisplayMode mode;
  // This reads the desktop mode of display 0, not the mode in use.
  if (!VideoUp() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *width = mode.w, *height = mode.h;
  return true;
}

// A driver that does not know its mode's rate or format reports 0: unreadable.
int GR_Display_GetFrequency() {
  SDL_DisplayMode mode;
  // -1 means the rate is unreadable.
  return CurrentMode(&mode) && mode.refresh_rate > 0 ? mode.refresh_rate : -1;
}

int GR_Display_GetColourDepth() {
  SDL_DisplayMode mode;
  return CurrentMode(&mode) && BitsOf(mode.format) > 0 ? BitsOf(mode.format) : -1;
}

bool GR_Display_SetAll(int width, int height, int frequency, int depth, bool test) {
  // Modes change only on a real screen, and only for the window in full screen.
  if (!GR_Window_HasDisplay()) return false;
  SDL_DisplayMode current;
  if (!CurrentMode(&current)) return false;
  // With every criterion zero or negative nothing is asked for, so the call succeeds without a
  // change.
  if (width <= 0 && height <= 0 && frequency <= 0 && depth <= 0) return true;
  const DisplayRecord* first = g_display.displays.empty() ? nullptr : &g_display.displays[0];
  if (!first) return false;
  // The first mode matching every positive criterion wins, in smallest-first order: asking only
  // for width 1024 takes the lowest-listed 1024-wide mode.
  for (const DisplayMode& mode : first->modes) {
    if ((width > 0 && mode.width != width) || (height > 0 && mode.height != height) ||
        (frequency > 0 && mode.frequency != frequency) || (depth > 0 && mode.bitsPerPixel != depth))
      continue;
    // In a test the call only reports that a match exists.
    if (test) return true;
    SDL_DisplayMode chosen;
    if (SDL_GetDisplayMode(0, mode.number, &chosen) != 0) return false;
    // SDL applies this mode to the window when it is full screen.
    return SDL_SetWindowDisplayMode(MainWindow().window, &chosen) == 0;
  }
  return false;
}

void GR_Display_ResetMode(int samples, bool vsync) {
  GraphicsDeviceState& device = GR_DeviceState();
  // Any other sample count turns multisampling off.
  const bool multisample = samples == 2 || samples == 4 || samples == 8 || samples == 16;
  device.multisample = multisample ? samples : 0;
  device.swapEffect = multisample ? 1 : 3;
  device.vsync = vsync;
  // A countdown of 1 marks a pending mode reset, which GR_Window_SetSize leaves as it is.
  MainLoop().displayChangeCountdown = 1;
}

void GR_Display_GetMouse(int* x, int* y) {
  *x = *y = 0;
  // The outputs stay 0 when video is down.
  if (VideoUp()) SDL_GetGlobalMouseState(x, y);
}

void GR_Display_SetMouse(int x, int y) {
  // The pointer moves only when the focus flag is 1.
  if (GR_Window_GetFocusFlag() == 1 && VideoUp()) SDL_WarpMouseGlobal(x, y);
}

// Each display record gets one entry: [0..3] is the part of the rectangle on that display, [4..7]
// the display's bounds, and the entry is all zeros when the bounds are unreadable. A rectangle
// (100,100)-(2000,500) on a 1920x1080 display at the origin gives 100, 100, 1920, 500.
std::vector<std::array<double, 8>> GR_Display_VisibleRects(double x1, double y1, double x2, double y2) {
  std::vector<std::array<double, 8>> out(g_display.displays.size());
  for (size_t i = 0; i < out.size(); ++i) {
    SDL_Rect r;
    std::array<double, 8>& e = out[i];
    e.fill(0);
    if (!VideoUp() || SDL_GetDisplayBounds(g_display.displays[i].adapter, &r) != 0) continue;
    const double left = r.x, top = r.y, right = double(r.x) + r.w, bottom = double(r.y) + r.h;
    e[4] = left, e[5] = top, e[6] = right, e[7] = bottom;
    // The comparisons are strict, so a rectangle that only touches an edge gets a zero overlap.
    if (x2 > left && x1 < right && y2 > top && y1 < bottom) {
      e[0] = std::max(x1, left), e[1] = std::max(y1, top);
      e[2] = std::min(x2, right), e[3] = std::min(y2, bottom);
    }
  }
  return out;
}

void GR_Window_SetCaption(const char* text) { Window_SetCaption(text, true); }
const char* GR_Window_GetCaption() { return MainWindow().caption.c_str(); }

void GR_Window_SetPosition(int x, int y) {
  // SDL places the client area itself, so the frame needs no allowance.
  if (SDL_Window* window = MainWindow().window) SDL_SetWindowPosition(window, x, y);
}

void GR_Window_GetPosition(int* x, int* y) {
  *x = *y = 0;
  if (SDL_Window* window = MainWindow().window) SDL_GetWindowPosition(window, x, y);
}

void GR_Window_SetSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  MainWindowState& window = MainWindow();
  // The pending size is recorded even when no change is scheduled.
  window.pendingWidth = width, window.pendingHeight = height;
  if ((width == window.clientWidth && height == window.clientHeight) || GR_Window_GetFullscreen()) return;
  int32_t& countdown = MainLoop().displayChangeCountdown;
  // A pending reset (1) and a countdown above the limit are kept; any other value becomes 10, so
  // repeated calls restart the wait.
  if (countdown != 1 && countdown <= kDisplayChangeFrames) countdown = kDisplayChangeFrames;
}

void GR_Window_SetRectangle(int x, int y, int width, int height) {
  GR_Window_SetPosition(x, y);
  GR_Window_SetSize(width, height);
  // userSized marks a rectangle set through this call.
  MainWindow().userSized = true;
}

void GR_Window_Center() {
  SDL_Window* window = MainWindow().window;
  if (!window || g_display.displays.empty()) return;
  const DisplayRecord& first = g_display.displays[0];
  int width = 0, height = 0, top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowSize(window, &width, &height);
  // The whole window: the client area with its frame.
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  const int outerWidth = width + left + right, outerHeight = height + top + bottom;
  // This centres the outer window on the first desktop. The position set is the client area's, so
  // the left and top borders are added back: a 1920 desktop, 800 client and 1-pixel borders give
  // outer 802, x 559 and the client at 560.
  const int x = (first.desktopWidth - outerWidth) / 2, y = (first.desktopHeight - outerHeight) / 2;
  SDL_SetWindowPosition(window, first.desktopX + x + left, first.desktopY + y + top);
}

void GR_Window_SetMinWidth(int value) {
  MainWindow().minWidth = value;
  GR_Window_ApplySizeLimits();
}
void GR_Window_SetMaxWidth(int value) {
  MainWindow().maxWidth = value;
  GR_Window_ApplySizeLimits();
}
void GR_Window_SetMinHeight(int value) {
  MainWindow().minHeight = value;
  GR_Window_ApplySizeLimits();
}
void GR_Window_SetMaxHeight(int value) {
  MainWindow().maxHeight = value;
  GR_Window_ApplySizeLimits();
}

// The colour is stored with opaque alpha; the getter returns only the RGB bits.
void GR_Window_SetColour(uint32_t colour) { g_display.windowColour = 0xFF000000u | colour; }
uint32_t GR_Window_GetColour() { return g_display.windowColour & 0xFFFFFFu; }

// Constants 0 down to -22 index the table by their negation, so -3 gives entry 2; anything else
// gives -1.
int GR_Window_CursorEntry(int constant) { return constant <= 0 && constant >= -22 ? kCursorEntries[-constant] : -1; }

void GR_Window_SetCursor(int constant) {
  MainWindowState& window = MainWindow();
  window.cursorConstant = constant;
  const int entry = GR_Window_CursorEntry(constant);
  // The constant is kept even when it has no entry or the cursor is hidden; the shown cursor
  // changes only for a valid entry with the show option on.
  if (entry < 0 || !window.showCursorOption) return;
  window.currentCursor = window.cursors[entry];
  GR_Window_ApplyCursor();
}

int GR_Window_GetCursor() { return MainWindow().cursorConstant; }

void GR_Window_GetMouse(int* x, int* y) {
  *x = MainWindow().mouseX;
  *y = MainWindow().mouseY;
}

void GR_Window_SetMouse(int x, int y) {
  if (GR_Window_GetFocusFlag() == 1 && MainWindow().window) SDL_WarpMouseInWindow(MainWindow().window, x, y);
}

// The rectangle of the back buffer that the application surface fills at its own aspect ratio, or
// the whole buffer when aspect is not kept or no surface is in use.
void GR_AppSurface_GetRect(int* left, int* top, int* right, int* bottom) {
  const GraphicsDeviceState& device = GR_DeviceState();
  const float W = float(device.backBufferWidth), H = float(device.backBufferHeight);
  const AppSurfaceState& app = AppSurface();
  *left = *top = 0;
  *right = device.backBufferWidth;
  *bottom = device.backBufferHeight;
  if (!device.keepAspect || !app.inUse || app.width <= 0 || app.height <= 0) return;
  const float a = float(app.width), b = float(app.height);
  // A back buffer relatively taller than the surface gets bars above and below: 1280x1024 against
  // 640x480 gives h 960, top 32 and bottom 992.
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

void GR_Window_InitViewRects() {
  for (ViewRect& rect : g_display.views) rect = ViewRect{};
  g_display.activeViews = 0;
}

void GR_Window_SetViewRect(int index, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int surface) {
  // The unsigned cast rejects negative and too-large indices in one comparison.
  if (unsigned(index) >= unsigned(kViewRectCount)) return;
  ViewRect& rect = g_display.views[index];
  // Only a slot that was inactive raises the count, so setting a view twice counts it once.
  if (!rect.active) ++g_display.activeViews;
  rect = ViewRect{true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, surface};
}

void GR_Window_ClearViewRect(int index) {
  if (unsigned(index) >= unsigned(kViewRectCount)) return;
  ViewRect& rect = g_display.views[index];
  if (rect.active) --g_display.activeViews;
  rect.active = false;
}

bool GR_Window_ToRoom(int index, int x, int y, int* roomX, int* roomY) {
  if (unsigned(index) >= unsigned(kViewRectCount)) return false;
  const ViewRect& v = g_display.views[index];
  if (!v.active || v.portWidth == 0 || v.portHeight == 0) return false;
  int left, top, right, bottom;
  GR_AppSurface_GetRect(&left, &top, &right, &bottom);
  const AppSurfaceState& app = AppSurface();
  const ViewDrawState& scale = ViewDraw();
  // Twice each letterbox offset comes off the client size, which assumes equal bars on both sides.
  const float clientW = float(MainWindow().clientWidth - 2 * left), clientH = float(MainWindow().clientHeight - 2 * top);
  // The window x goes to application-surface pixels, is divided by the port scale and truncated,
  // then is made relative to the port's origin.
  const float sx = std::trunc(float(app.width) / clientW / scale.portScaleX * float(x)) - std::trunc(v.portX);
  const float sy = std::trunc(float(app.height) / clientH / scale.portScaleY * float(y)) - std::trunc(v.portY);
  // Angles below 0.01 degree count as no rotation.
  if (std::fabs(v.angle) < 0.01f) {
    *roomX = int(std::rint(v.viewX + sx * v.viewWidth / v.portWidth));
    *roomY = int(std::rint(v.viewY + sy * v.viewHeight / v.portHeight));
    return true;
  }
  // The offset from the view's centre is rotated by the negative angle back into room space.
  const float cx = sx * v.viewWidth / v.portWidth - v.viewWidth / 2;
  const float cy = sy * v.viewHeight / v.portHeight - v.viewHeight / 2;
  const float r = -v.angle * kDegreesToRadians;
  *roomX = int(std::rint(v.viewX + v.viewWidth / 2 + std::cos(r) * cx + std::sin(r) * cy));
  *roomY = int(std::rint(v.viewY + v.viewHeight / 2 - std::sin(r) * cx + std::cos(r) * cy));
  return true;
}

void GR_Window_FromRoom(int index, float roomX, float roomY, int* x, int* y) {
  *x = int(std::rint(roomX));
  *y = int(std::rint(roomY));
  // An index out of range, or an inactive or empty view, leaves the rounded room coordinates as
  // the result.
  if (unsigned(index) >= unsigned(kViewRectCount)) return;
  const ViewRect& v = g_display.views[index];
  if (!v.active || v.viewWidth == 0 || v.viewHeight == 0) return;
  const float ox = (roomX - v.viewX) * v.portWidth / v.viewWidth;
  const float oy = (roomY - v.viewY) * v.portHeight / v.viewHeight;
  if (std::fabs(v.angle) < 0.01f) {
    *x = int(std::rint(v.portX + ox));
    *y = int(std::rint(v.portY + oy));
    return;
  }
  const float ax = ox - v.portWidth / 2, ay = oy - v.portHeight / 2;
  // The positive angle undoes the rotation that GR_Window_ToRoom applies.
  const float r = v.angle * kDegreesToRadians;
  *x = int(std::rint(v.portX + v.portWidth / 2 + std::cos(r) * ax + std::sin(r) * ay));
  *y = int(std::rint(v.portY + v.portHeight / 2 - std::sin(r) * ax + std::cos(r) * ay));
}

void GR_Window_ViewsMouse(int x, int y, int* roomX, int* roomY) {
  int left, top, right, bottom;
  GR_AppSurface_GetRect(&left, &top, &right, &bottom);
  const CRoom* room = Room_GetCurrent();
  // Views that draw to the application surface are the ones the mouse can be over.
  auto qualifies = [&](int v) {
    // Only called once room is known to be non-null, since it reads the room's views.
    return v < kRoomViewCount && g_display.views[v].active && room->views[size_t(v)].visible &&
           g_display.views[v].surface == -1;
  };
  if (room) {
    bool any = false;
    for (int v = 0; v < kRoomViewCount && !any; ++v) any = qualifies(v);
    if (any) {
      // Views are tried from the highest index down, returning at the first whose view contains
      // the point. When none contains it, the result of the last conversion, the lowest qualifying
      // view, stays in the outputs.
      for (int v = kViewRectCount - 1; v >= 0; --v) {
        if (!qualifies(v)) continue;
        GR_Window_ToRoom(v, x - left, y - top, roomX, roomY);
        const ViewRect& r = g_display.views[v];
        if (r.viewX <= float(*roomX) && float(*roomX) < r.viewX + r.viewWidth && r.viewY <= float(*roomY) &&
            float(*roomY) < r.viewY + r.viewHeight)
          return;
      }
      return;
    }
  }
  // Without a qualifying view, window coordinates are scaled to the room's size: a 1280-wide room
  // in a 640 client with no bars maps x 100 to 200. Without a room the factor is 1.
  const float fx = room ? float(room->width) / float(MainWindow().clientWidth - 2 * left) : 1.0f;
  const float fy = room ? float(room->height) / float(MainWindow().clientHeight - 2 * top) : 1.0f;
  *roomX = int(std::trunc(float(x - left) * fx));
  *roomY = int(std::trunc(float(y - top) * fy));
}

void GR_Window_ViewMouse(int view, int* roomX, int* roomY) {
  int left, top, right, bottom;
  GR_AppSurface_GetRect(&left, &top, &right, &bottom);
  GR_Window_ToRoom(view, MainWindow().mouseX - left, MainWindow().mouseY - top, roomX, roomY);
}

int GR_Window_ViewsMouseX(int device) {
  // Only devices 0 to 9 are read; others give 0.
  if (device < 0 || device > 9) return 0;
  PlatformServices& io = PlatformService();
  const int x = io.IO_GetMouseX(device), y = io.IO_GetMouseY(device);
  // Without a room the device's raw coordinate is returned.
  if (!Room_GetCurrent()) return x;
  int roomX = 0, roomY = 0;
  GR_Window_ViewsMouse(x, y, &roomX, &roomY);
  return roomX;
}

int GR_Window_ViewsMouseY(int device) {
  if (device < 0 || device > 9) return 0;
  PlatformServices& io = PlatformService();
  const int x = io.IO_GetMouseX(device), y = io.IO_GetMouseY(device);
  if (!Room_GetCurrent()) return y;
  int roomX = 0, roomY = 0;
  GR_Window_ViewsMouse(x, y, &roomX, &roomY);
  return roomY;
}
