// The main window over SDL and its message pump.
#include "engine/render/main_window.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/seams/platform_services.h"
#include "engine/render/graphics_device.h"
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"
#include "engine/world/main_loop.h"
#include "engine/world/runner.h"

namespace {

// Turns SDL's window and input events into engine calls and keeps the state of the one window they
// belong to. Window_PumpMessages drains SDL's queue into GR_WindowProc, which drops input meant
// for other windows and passes the rest to the key, text, mouse and window handlers; these call
// the platform service or change g_window. Closing, resizing and switching full screen are only
// noted here: a close sets a flag that the pump reports, the other two set a countdown in the main
// loop's state. GR_Window_Create has to succeed before there is a window to act on, and after
// GR_Window_Destroy it can be called again.
constexpr int kDisplayChangeFrames = 10;
// The leading slash, with no other slash after it, is the portable form of a shared-memory name.
constexpr char kFocusBlockName[] = "/holdout-window-focus";

// The handlers below change this directly; MainWindow() hands out the same object, so a change
// made through it is seen here at once.
MainWindowState g_window;

// The focus byte lives in a block every process of the program maps; a process that cannot
// map it keeps its own.
uint8_t g_localFocus = 1;
// Null until the first FocusByte call; from then on it points at the shared byte or at
// g_localFocus and stays there for the life of the process.
uint8_t* g_focus = nullptr;

// The choice between shared and local byte is made once. The local byte is installed first, so
// each early exit or failed step below still leaves a valid pointer to return.
uint8_t* FocusByte() {
  if (g_focus) return g_focus;
  g_focus = &g_localFocus;
  const int fd = shm_open(kFocusBlockName, O_CREAT | O_RDWR, 0600);
  if (fd < 0) return g_focus;
  struct stat st {};
  // Has to be read before ftruncate gives the block its size. A size of 0 means nobody has set the
  // block up yet, and the byte that ftruncate adds reads as 0, which would mean no focus; so a
  // fresh block gets 1 written to it.
  const bool fresh = fstat(fd, &st) == 0 && st.st_size == 0;
  if (ftruncate(fd, 1) == 0) {
    void* block = mmap(nullptr, 1, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (block != MAP_FAILED) {
      g_focus = static_cast<uint8_t*>(block);
      if (fresh) *g_focus = 1;
    }
  }
  // The mapping stays valid after its descriptor is closed, so nothing is kept open.
  close(fd);
  return g_focus;
}

// Virtual-key codes of the keys, by SDL scan code (0: none).
int VirtualKeyOf(SDL_Scancode sc) {
  // SDL numbers the letters in one unbroken run, as the key codes do, so an offset is enough:
  // SDL_SCANCODE_C is 2 past A and gives 'A' + 2 = 'C'.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  // In SDL the 0 key comes after 9, while '0' comes before '1', so 0 cannot join this range and
  // has its own case. The keypad digits below are split in the same way.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  // F4 is 3 past F1 and gives 0x73, the value OnKey tests for Alt+F4.
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 0x70 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 0x61 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 0x0D;
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    case SDL_SCANCODE_SPACE: return 0x20;
    // Left and right modifiers share a generic code here; SidedModifier supplies the code that
    // tells them apart.
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return 0x10;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return 0x11;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return 0x12;
    case SDL_SCANCODE_PAUSE: return 0x13;
    case SDL_SCANCODE_CAPSLOCK: return 0x14;
    case SDL_SCANCODE_PAGEUP: return 0x21;
    case SDL_SCANCODE_PAGEDOWN: return 0x22;
    case SDL_SCANCODE_END: return 0x23;
    case SDL_SCANCODE_HOME: return 0x24;
    case SDL_SCANCODE_LEFT: return 0x25;
    case SDL_SCANCODE_UP: return 0x26;
    case SDL_SCANCODE_RIGHT: return 0x27;
    case SDL_SCANCODE_DOWN: return 0x28;
    case SDL_SCANCODE_PRINTSCREEN: return 0x2C;
    case SDL_SCANCODE_INSERT: return 0x2D;
    case SDL_SCANCODE_DELETE: return 0x2E;
    case SDL_SCANCODE_LGUI: return 0x5B;
    case SDL_SCANCODE_RGUI: return 0x5C;
    case SDL_SCANCODE_APPLICATION: return 0x5D;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_PERIOD: return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x90;
    case SDL_SCANCODE_SCROLLLOCK: return 0x91;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    case SDL_SCANCODE_BACKSLASH: return 0xDC;
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0xE2;
    case SDL_SCANCODE_CLEAR:
    case SDL_SCANCODE_KP_CLEAR: return 0x0C;
    case SDL_SCANCODE_SELECT: return 0x29;
    case SDL_SCANCODE_EXECUTE: return 0x2B;
    case SDL_SCANCODE_HELP: return 0x2F;
    case SDL_SCANCODE_SLEEP: return 0x5F;
    case SDL_SCANCODE_KP_COMMA: return 0x6C;
    case SDL_SCANCODE_AC_BACK: return 0xA6;
    case SDL_SCANCODE_AC_FORWARD: return 0xA7;
    case SDL_SCANCODE_AC_REFRESH: return 0xA8;
    case SDL_SCANCODE_AC_STOP: return 0xA9;
    case SDL_SCANCODE_AC_SEARCH: return 0xAA;
    case SDL_SCANCODE_AC_BOOKMARKS: return 0xAB;
    case SDL_SCANCODE_AC_HOME: return 0xAC;
    case SDL_SCANCODE_MUTE:
    case SDL_SCANCODE_AUDIOMUTE: return 0xAD;
    case SDL_SCANCODE_VOLUMEDOWN: return 0xAE;
    case SDL_SCANCODE_VOLUMEUP: return 0xAF;
    case SDL_SCANCODE_AUDIONEXT: return 0xB0;
    case SDL_SCANCODE_AUDIOPREV: return 0xB1;
    case SDL_SCANCODE_AUDIOSTOP: return 0xB2;
    case SDL_SCANCODE_AUDIOPLAY: return 0xB3;
    case SDL_SCANCODE_MAIL: return 0xB4;
    case SDL_SCANCODE_MEDIASELECT: return 0xB5;
    case SDL_SCANCODE_APP1: return 0xB6;
    case SDL_SCANCODE_APP2: return 0xB7;
    case SDL_SCANCODE_CRSEL: return 0xF7;
    case SDL_SCANCODE_EXSEL: return 0xF8;
    default:
      // F13 to F24 form a second run in SDL, apart from F1 to F12, though the key codes carry
      // straight on: F12 is 0x7B and F13 is 0x7C.
      if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return 0x7C + (sc - SDL_SCANCODE_F13);
      return 0;
  }
}

// The generic modifier code is followed by its left or right code.
int SidedModifier(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_LSHIFT: return 0xA0;
    case SDL_SCANCODE_RSHIFT: return 0xA1;
    case SDL_SCANCODE_LCTRL: return 0xA2;
    case SDL_SCANCODE_RCTRL: return 0xA3;
    case SDL_SCANCODE_LALT: return 0xA4;
    case SDL_SCANCODE_RALT: return 0xA5;
    default: return 0;
  }
}

// One key event can make up to three calls: the generic code, then the sided code of a modifier,
// then a character for a control key. Keys with no code are dropped before any of this.
void OnKey(const SDL_KeyboardEvent& key) {
  const int vk = VirtualKeyOf(key.keysym.scancode);
  if (vk == 0) return;
  PlatformServices& io = PlatformService();
  const bool down = key.type == SDL_KEYDOWN;
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  if (down) {
    const bool repeat = key.repeat != 0;
    // Alt+F4 ends a chained run's game; otherwise it is an ordinary key.
    if (vk == 0x73 && alt && Runner_ChainedRun()) Game_End();
    // Repeats are left out, or holding the keys down would flip the mode again and again. The
    // keypad's Enter works too, as it has the same code, and the key still goes on to the input
    // layer afterwards.
    if (vk == 0x0D && alt && Options().Flag(kOptionAltEnterFullScreen) && !repeat) GR_Window_SetFullscreen(!GR_Window_GetFullscreen());
    io.IO_OnKeyDown(vk, repeat);
    if (const int sided = SidedModifier(key.keysym.scancode)) io.IO_OnKeyDown(sided, repeat);
    // Keys that produce control characters (no text event carries them).
    if (vk == 0x08 || vk == 0x09 || vk == 0x0D || vk == 0x1B) io.IO_OnChar(vk);
  } else {
    // Releases follow the order of presses, generic code first and sided code second, so both
    // codes set by a press are let go again. No character is sent.
    io.IO_OnKeyUp(vk);
    if (const int sided = SidedModifier(key.keysym.scancode)) io.IO_OnKeyUp(sided);
  }
}

// Each code point of the UTF-8 text becomes one character; one above U+FFFF arrives as its two
// UTF-16 units, as the characters of the input layer are 16-bit.
void OnText(const char* text) {
  // Read as unsigned, because with a signed char the bytes from 0x80 up would be negative and fail
  // the lead-byte tests.
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    // The lead byte gives the first bits and the number of bytes that follow. For E2 82 AC, c
    // starts as 0x02 with extra 2, becomes 0x82 after the second byte and 0x20AC after the third.
    int c = *p, extra = 0;
    if (c >= 0xF0) c &= 0x07, extra = 3;
    else if (c >= 0xE0) c &= 0x0F, extra = 2;
    else if (c >= 0xC0) c &= 0x1F, extra = 1;
    ++p;
    // Stops at the first byte that is not a continuation byte, the terminator included, so a
    // sequence cut short never reads past the end of the text.
    for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p) c = (c << 6) | (*p & 0x3F);
    // U+1F600 less 0x10000 is 0xF600; its upper bits, 0x3D, give 0xD83D and its lower ten, 0x200,
    // give 0xDE00.
    if (c > 0xFFFF && c <= 0x10FFFF) {
      c -= 0x10000;
      PlatformService().IO_OnChar(0xD800 | (c >> 10));
      PlatformService().IO_OnChar(0xDC00 | (c & 0x3FF));
    } else {
      PlatformService().IO_OnChar(c);
    }
  }
}

// The input layer's order is left, right, middle, while SDL numbers the middle button 2 and the
// right one 3. Other buttons give 0 and are ignored by OnMouseButton.
int ButtonOf(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
  }
}

// captureCount holds the number of buttons down. With left and then right pressed it reaches 2,
// and the mouse is let go only when both are up.
void OnMouseButton(const SDL_MouseButtonEvent& e) {
  const int button = ButtonOf(e.button);
  if (button == 0) return;
  if (e.type == SDL_MOUSEBUTTONDOWN) {
    // Capture keeps mouse events coming when the pointer leaves the window, so a button released
    // outside it is still reported.
    if (++g_window.captureCount == 1) SDL_CaptureMouse(SDL_TRUE);
    PlatformService().IO_OnMouseButtonDown(button, e.x, e.y);
  } else {
    // A release can arrive without its press, which would take the count to -1; the next press
    // would then make it 0 instead of 1 and start no capture. Setting it back to 0 prevents that.
    if (--g_window.captureCount <= 0) {
      g_window.captureCount = 0;
      SDL_CaptureMouse(SDL_FALSE);
    }
    PlatformService().IO_OnMouseButtonUp(button, e.x, e.y);
  }
}

// A new client size from the user: applied over the next frames, then the device is reset.
void OnSize() {
  // In full screen, or while sizing is set, a size event is no request from the user and leaves
  // the pending size alone.
  if (g_window.sizing || GR_Window_GetFullscreen()) return;
  if (g_window.skipNextSize) {
    g_window.skipNextSize = false;
    return;
  }
  g_window.userSized = true;
  int w = 0, h = 0;
  if (g_window.window) SDL_GetWindowSize(g_window.window, &w, &h);
  // A width of 0, also the result when there is no window, is stored as -1 for both sides, which
  // GR_Window_ResizeToPending takes as nothing to apply.
  g_window.pendingWidth = w == 0 ? -1 : w;
  g_window.pendingHeight = w == 0 ? -1 : h;
  // Each further size event starts the count at 10 again, so a window being dragged keeps putting
  // off the change.
  MainLoop().displayChangeCountdown = kDisplayChangeFrames;
}

void OnWindowEvent(const SDL_WindowEvent& e) {
  // Events still queued for a window destroyed earlier (a previous run) are not ours.
  if (!g_window.window || e.windowID != SDL_GetWindowID(g_window.window)) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
      // Showing the window sends the first size message, which changes nothing.
      g_window.skipNextSize = false;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    // OnSize asks the window for its size instead of using the event, so two of these events for
    // one change store the same size twice and do no more.
    case SDL_WINDOWEVENT_RESTORED: OnSize(); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: *FocusByte() = 1; break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      *FocusByte() = 0;
      PlatformService().PlatformServices_RegisterPauseEvent();
      break;
    case SDL_WINDOWEVENT_CLOSE:
      // Closing ends the message loop; the window itself goes at shutdown, after the device.
      if (g_window.window) SDL_HideWindow(g_window.window);
      // Only a flag is set here, because this runs inside the pump's loop; Window_PumpMessages
      // reads it once the queue is empty.
      g_window.quit = true;
      break;
    default: break;
  }
}

// The index has to be from 0 to kCursorCount - 1. Index 1 stands for no cursor and gives null, so
// its table entry is just a filler. The caller owns the result, which is also null when SDL cannot
// make the cursor.
SDL_Cursor* SystemCursor(int index) {
  static constexpr SDL_SystemCursor kIds[kCursorCount] = {
      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
      SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,
      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
      SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,   SDL_SYSTEM_CURSOR_SIZEALL};
  return index == 1 ? nullptr : SDL_CreateSystemCursor(kIds[index]);
}

}  // namespace

// A null current cursor and a switched-off option both hide the pointer. It has to be called again
// after either one changes.
void GR_Window_ApplyCursor() {
  if (g_window.currentCursor && g_window.showCursorOption) {
    SDL_SetCursor(g_window.currentCursor);
    SDL_ShowCursor(SDL_ENABLE);
  } else {
    SDL_ShowCursor(SDL_DISABLE);
  }
}

namespace {

// The window's title from the stored caption.
void ApplyCaption() {
  // Without a window the caption just stays stored; GR_Window_Create calls this again once the
  // window exists.
  if (g_window.window) SDL_SetWindowTitle(g_window.window, g_window.caption.c_str());
}

}  // namespace

MainWindowState& MainWindow() { return g_window; }

int GR_Window_VirtualKeyOf(int scancode, bool sided) {
  const auto sc = static_cast<SDL_Scancode>(scancode);
  return sided ? SidedModifier(sc) : VirtualKeyOf(sc);
}

// videoStarted is carried over because SDL counts each start of a subsystem: forgetting it would
// make GR_Window_Create start video a second time, while GR_Window_Destroy stops it once. Nothing
// is freed here, so a window and its cursors have to be destroyed beforehand.
void MainWindow_Reset() {
  const bool video = g_window.videoStarted;
  g_window = MainWindowState{};
  g_window.videoStarted = video;
}

uint8_t GR_Window_GetFocusFlag() { return *FocusByte(); }
void GR_Window_SetFocusFlag(uint8_t focus) { *FocusByte() = focus; }

namespace {

// Kept apart from MainWindowState so that the icon outlives GR_Window_Destroy and MainWindow_Reset
// and goes onto the next window. The pixels are borrowed; shown is true only once a window has
// been given them.
struct WindowIcon {
  const uint8_t* rgba = nullptr;
  int width = 0, height = 0;
  bool shown = false;
};
WindowIcon& Icon() {
  static WindowIcon icon;
  return icon;
}

// Called both when the picture changes and when a window is made, as either can come first. shown
// is cleared at the start, so each early return leaves it false.
void ApplyIcon() {
  WindowIcon& icon = Icon();
  SDL_Window* window = MainWindow().window;
  icon.shown = false;
  if (!window || !icon.rgba || icon.width <= 0 || icon.height <= 0) return;
  // The surface wraps the caller's pixels without copying them, at 4 bytes a pixel and so width *
  // 4 a row. Freeing it leaves the pixels alone, and SDL only reads them, which is why the const
  // can be cast away.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.rgba), icon.width, icon.height, 32,
                                                            icon.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
  icon.shown = true;
  // Said once per window, so a run's console shows that the window carries its icon.
  RunnerConsole.Output("Window icon: %d x %d\n", icon.width, icon.height);
}

}  // namespace

void GR_Window_SetIcon(const uint8_t* rgba, int width, int height) {
  // A picture larger than any icon is refused: the caller's numbers size the read.
  const bool usable = rgba && width > 0 && height > 0 && width <= 512 && height <= 512;
  // A refused picture replaces the earlier one with an empty record, so a later window does not
  // bring the old icon back.
  Icon() = WindowIcon{usable ? rgba : nullptr, usable ? width : 0, usable ? height : 0, false};
  ApplyIcon();
}

bool GR_Window_HasIcon() { return Icon().shown; }

// Returns false, with the reason on the console, when video or the window cannot be started. The
// steps run in a fixed order: video, size and style, caption, OpenGL attributes, window, and then
// whatever needs the window to exist.
bool GR_Window_Create(int width, int height) {
  MainWindowState& w = g_window;
  if (!w.videoStarted) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      OutputConsole.Output("Failed to create mainwindow\n");
      OutputConsole.Output("No video device: %s\n", SDL_GetError());
      return false;
    }
    w.videoStarted = true;
#ifdef HOLDOUT_SANITIZED
    // Destroying the last OpenGL window unloads the driver library, and Mesa's leaks then come
    // from an unknown module that no suppression can name. One extra reference, never dropped,
    // keeps the driver loaded so leak checking can stay on for our own code.
    static const bool driverPinned = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)driverPinned;
#endif
  }
  const uint32_t flags = Header().infoFlags;
  w.infoFlags = flags;

  // The client area fits the screen (less the frame when there is one).
  SDL_DisplayMode desktop{};
  // When the desktop size cannot be read, the requested size stands in for the screen and so
  // limits nothing.
  int screenW = width, screenH = height;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) screenW = desktop.w, screenH = desktop.h;
  SDL_Rect usable{0, 0, screenW, screenH};
  // Only the height gives way to the usable area. On a 1920 x 1080 desktop with 1040 usable rows,
  // a request for 2000 x 1200 becomes 1920 x 1040 with a frame and 1920 x 1080 without.
  if ((flags & kInfoBorderless) == 0 && SDL_GetDisplayUsableBounds(0, &usable) == 0) screenH = std::min(screenH, usable.h);
  w.clientWidth = std::min(width, screenW);
  w.clientHeight = std::min(height, screenH);

  // Cleared before the caption is set below, so that ApplyCaption finds no window and the text is
  // only stored.
  w.window = nullptr;
  w.fullscreenStyle = kStylePopup;
  // Borderless wins over resizable when both flags are set. The windowed style is kept even for a
  // full-screen start, where only the local style becomes a popup.
  w.windowedStyle = (flags & kInfoBorderless) ? kStylePopup : (flags & kInfoResizable) ? kStyleOverlappedWindow
                                                                                      : kStyleFixedCaption;
  const uint32_t style = (flags & kInfoFullScreen) ? kStylePopup : w.windowedStyle;
  w.requestedWidth = width;
  w.requestedHeight = height;

  // Forced, since otherwise the header's splash mode could keep the first caption from being
  // stored.
  Window_SetCaption(Header().displayName.c_str(), true);
  RunnerConsole.Output("CreateWindowEx\n");
  // SDL picks the window's pixel format from these attributes when it creates the window, so they
  // have to be set before SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Everything is drawn into the device's own back buffer and only its colour is copied to the
  // window: a depth or stencil buffer of the window would be memory made and cleared for nothing.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  // The window stays hidden until GR_Window_ShowOnce or GR_Window_BringToFront shows it.
  Uint32 sdlFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (style == kStylePopup) sdlFlags |= SDL_WINDOW_BORDERLESS;
  if (style == kStyleOverlappedWindow) sdlFlags |= SDL_WINDOW_RESIZABLE;
  w.window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w.clientWidth, w.clientHeight,
                              sdlFlags);
  if (!w.window) {
    OutputConsole.Output("Failed to create mainwindow\n");
    OutputConsole.Output("%s\n", SDL_GetError());
    return false;
  }
  ApplyCaption();
  ApplyIcon();
  GR_Window_ApplySizeLimits();

  w.showCursorOption = Options().Flag(kOptionShowCursor);
  // The arrow needs both the header's flag and the option. Without it the game starts with no
  // current cursor, and cursorConstant is -1.
  const bool arrow = (flags & kInfoArrowCursor) && w.showCursorOption;
  for (int i = 0; i < kCursorCount; ++i) w.cursors[i] = SystemCursor(i);
  w.currentCursor = arrow ? w.cursors[0] : nullptr;
  w.cursorConstant = arrow ? 0 : -1;
  GR_Window_ApplyCursor();
  // SDL sends text events only while text input is on, and OnText depends on them.
  SDL_StartTextInput();
  return true;
}

// Input for another window (a dialog of the runner's own) is not the game's. Events pushed by
// the program itself name no window and are the main window's.
static bool ForMainWindow(uint32_t windowId) {
  return windowId == 0 || (g_window.window && windowId == SDL_GetWindowID(g_window.window));
}

// The first switch turns away input for other windows but still answers true, so the caller does
// not treat it as unhandled. The second does the work and answers false only for event types it
// has no case for.
bool GR_WindowProc(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (!ForMainWindow(event.key.windowID)) return true;
      break;
    case SDL_TEXTINPUT:
      if (!ForMainWindow(event.text.windowID)) return true;
      break;
    case SDL_MOUSEMOTION:
      if (!ForMainWindow(event.motion.windowID)) return true;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (!ForMainWindow(event.button.windowID)) return true;
      break;
    case SDL_MOUSEWHEEL:
      if (!ForMainWindow(event.wheel.windowID)) return true;
      break;
    default: break;
  }
  switch (event.type) {
    case SDL_QUIT: g_window.quit = true; return true;
    case SDL_WINDOWEVENT: OnWindowEvent(event.window); return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: OnKey(event.key); return true;
    case SDL_TEXTINPUT: OnText(event.text.text); return true;
    case SDL_MOUSEMOTION:
      // Narrowed to signed 16 bits, which keeps the negative positions that a captured mouse
      // reports left of or above the window.
      g_window.mouseX = int16_t(event.motion.x);
      g_window.mouseY = int16_t(event.motion.y);
      PlatformService().IO_OnMouseMove(g_window.mouseX, g_window.mouseY);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: OnMouseButton(event.button); return true;
    case SDL_MOUSEWHEEL:
      // One call for each event, however far the wheel moved: a y of 3 counts as a single step up.
      // Sideways movement alone calls nothing.
      if (event.wheel.y > 0) PlatformService().IO_OnMouseWheelUp();
      if (event.wheel.y < 0) PlatformService().IO_OnMouseWheelDown();
      return true;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      PlatformService().Joystick_Detect();
      PlatformService().XInput_ScanDevices();
      return true;
    default: return false;
  }
}

// The queue is emptied even after a quit has been seen. Without video only the polling is skipped,
// so a quit that is already flagged is still reported.
bool Window_PumpMessages() {
  if (g_window.videoStarted) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) GR_WindowProc(event);
  }
  if (g_window.quit) {
    g_window.quit = false;  // the quit message is taken once, like any message
    return false;
  }
  return true;
}

// True only for the call that does the showing. Messages are handled after each pass so that the
// events caused by showing the window are taken in before the caller goes on.
bool GR_Window_ShowOnce() {
  if (!g_window.notYetShown) return false;
  const int passes = (g_window.infoFlags & kInfoBorderless) ? 1 : 10;
  for (int i = 0; i < passes; ++i) {
    if (g_window.window) SDL_ShowWindow(g_window.window);
    ProcessMessages();
  }
  g_window.notYetShown = false;
  return true;
}

// Setting always-on-top and clearing it straight away lifts the window above the others without
// pinning it there.
bool GR_Window_BringToFront() {
  if (!g_window.window) return false;
  SDL_ShowWindow(g_window.window);
  SDL_RaiseWindow(g_window.window);
  SDL_SetWindowAlwaysOnTop(g_window.window, SDL_TRUE);
  SDL_SetWindowAlwaysOnTop(g_window.window, SDL_FALSE);
  return true;
}

// Everything made from the video subsystem is released before that subsystem is stopped. A second
// call finds null pointers and a cleared flag and releases nothing more.
void GR_Window_Destroy() {
  MainWindowState& w = g_window;
  for (SDL_Cursor*& cursor : w.cursors) {
    if (cursor) SDL_FreeCursor(cursor);
    cursor = nullptr;
  }
  // This pointed at one of the cursors just freed.
  w.currentCursor = nullptr;
  if (w.window) {
    SDL_StopTextInput();
    SDL_DestroyWindow(w.window);
  }
  w.window = nullptr;
  // Lets GR_Window_ShowOnce work again for the next window.
  w.notYetShown = true;
#ifndef HOLDOUT_SANITIZED
  // Sanitizer builds keep the video driver loaded: unloading Mesa's driver library makes its
  // leaks unattributable, and leak checking must stay on for our own code.
  if (w.videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  w.videoStarted = false;
#endif
}

void GR_Window_ApplySizeLimits() {
  MainWindowState& w = g_window;
  if (!w.window) return;
  // Limits of 0 or below leave the size free.
  constexpr int kNoMaximum = 16384;
  // SDL takes only sizes above 0 here, so a missing minimum becomes 1 and a missing maximum 16384.
  // Each side is handled alone: a minWidth of 320 with a minHeight of -1 gives 320 x 1.
  SDL_SetWindowMinimumSize(w.window, w.minWidth > 0 ? w.minWidth : 1, w.minHeight > 0 ? w.minHeight : 1);
  SDL_SetWindowMaximumSize(w.window, w.maxWidth > 0 ? w.maxWidth : kNoMaximum,
                           w.maxHeight > 0 ? w.maxHeight : kNoMaximum);
}

bool GR_Window_Exists() { return g_window.window != nullptr; }
int GR_Window_GetWidth() { return g_window.clientWidth; }
int GR_Window_GetHeight() { return g_window.clientHeight; }

// Without a window the last known size is kept.
void GR_Window_ReadClientSize() {
  if (!g_window.window) return;
  SDL_GetWindowSize(g_window.window, &g_window.clientWidth, &g_window.clientHeight);
}

bool GR_Window_GetFullscreen() { return GR_DeviceState().fullscreen; }

// Changes only the flag and the countdown; the window itself is not touched here. Leaving full
// screen does not overwrite the saved size, so it is still there to be restored.
void GR_Window_SetFullscreen(bool fullscreen) {
  GraphicsDeviceState& device = GR_DeviceState();
  if (fullscreen == device.fullscreen) return;
  // The windowed size comes back when full screen is left.
  if (fullscreen) {
    device.savedWindowedWidth = device.backBufferWidth;
    device.savedWindowedHeight = device.backBufferHeight;
  }
  device.fullscreen = fullscreen;
  MainLoop().displayChangeCountdown = 1;
}

// Checking the width is enough, as OnSize sets both sides to -1 together. The pending size is not
// cleared, so another call applies it again.
void GR_Window_ResizeToPending() {
  MainWindowState& w = g_window;
  if (GR_Window_GetFullscreen() || w.pendingWidth < 0 || !w.window) return;
  SDL_SetWindowSize(w.window, w.pendingWidth, w.pendingHeight);
  GR_SetScreenSize(w.pendingWidth, w.pendingHeight);
}

// Unless forced, a caption is taken only with splash mode 2 or 3 and is otherwise dropped without
// being stored. A null text gives an empty title.
void Window_SetCaption(const char* text, bool force) {
  const int splash = Header().splashMode;
  if (!(splash == 2 || splash == 3 || force)) return;
  g_window.caption = text ? text : "";
  ApplyCaption();
}

// SDL returns a null driver name while video is not running, so that is tested before the name is
// compared.
bool GR_Window_HasDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return g_window.window && driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}
