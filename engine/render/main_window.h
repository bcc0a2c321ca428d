// The runner's one main window over SDL: creation from the header's size and flags, the
// message pump that turns window events into input, focus, resize and quit, the cursor, the
// caption, and showing the window on the first present.
#pragma once

#include <cstdint>
#include <string>

union SDL_Event;
struct SDL_Window;
struct SDL_Cursor;

constexpr uint32_t kStylePopup = 0x80000000;
constexpr uint32_t kStyleOverlappedWindow = 0x00CF0000;
constexpr uint32_t kStyleFixedCaption = 0x00CA0000;

constexpr int kCursorCount = 15;

struct MainWindowState {
  SDL_Window* window = nullptr;
  uint32_t infoFlags = 0;
  uint32_t windowedStyle = kStyleFixedCaption;
  uint32_t fullscreenStyle = kStylePopup;
  int requestedWidth = 0, requestedHeight = 0;
  int clientWidth = 640, clientHeight = 480;
  int pendingWidth = -1, pendingHeight = -1;
  bool sizing = false;
  bool skipNextSize = true;
  bool userSized = false;
  int minWidth = -1, maxWidth = -1, minHeight = -1, maxHeight = -1;
  bool notYetShown = true;
  int captureCount = 0;
  int mouseX = 0, mouseY = 0;
  SDL_Cursor* currentCursor = nullptr;
  int cursorConstant = -1;
  SDL_Cursor* cursors[kCursorCount] = {};
  bool showCursorOption = true;  // from the option chunk at creation (and action_set_cursor)
  std::string caption;
  bool quit = false;             // a close request waits for the pump
  bool videoStarted = false;
};
MainWindowState& MainWindow();
// The virtual-key code the window hands over for an SDL scan code (0: none); with sided, the
// left or right code that follows a modifier's generic one (0 for other keys).
int GR_Window_VirtualKeyOf(int scancode, bool sided);
// Forgets everything but an SDL video subsystem that is already running (tests).
void MainWindow_Reset();

// The focus flag, shared by every running process of the program.
uint8_t GR_Window_GetFocusFlag();
void GR_Window_SetFocusFlag(uint8_t focus);

bool GR_Window_Create(int width, int height);
// Handles one event as the window procedure does; true when it was the window's.
bool GR_WindowProc(const SDL_Event& event);
// Handles every waiting event; false once a quit was asked for.
bool Window_PumpMessages();
bool GR_Window_ShowOnce();
bool GR_Window_BringToFront();
void GR_Window_Destroy();
// Puts the client-size limits (minimum and maximum width and height; 0 or below: none) on the
// window; called whenever they change.
void GR_Window_ApplySizeLimits();
bool GR_Window_Exists();
// Shows the current cursor, or none, as the show-cursor option says.
void GR_Window_ApplyCursor();
// The picture the window shows as its icon (RGBA rows from the top, kept by the caller for the
// program's life), set before the window is made or at any time after; a size of 0 clears it.
void GR_Window_SetIcon(const uint8_t* rgba, int width, int height);
// Whether the window carries an icon.
bool GR_Window_HasIcon();
int GR_Window_GetWidth();
int GR_Window_GetHeight();
// Re-reads the client size from the window (every scene start).
void GR_Window_ReadClientSize();
bool GR_Window_GetFullscreen();
void GR_Window_SetFullscreen(bool fullscreen);
void GR_Window_ResizeToPending();
void Window_SetCaption(const char* text, bool force);
// True when windows can be seen (a real display, not the offscreen driver).
bool GR_Window_HasDisplay();
