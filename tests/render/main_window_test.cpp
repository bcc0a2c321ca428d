// The main window: its size at creation, and window events turned into input, focus, resize and
// quit. Events are pushed into SDL's queue and taken by the message pump, as real ones are.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/seams/platform_services.h"
#include "engine/render/graphics_device.h"
#include "engine/render/main_window.h"
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"
#include "engine/world/main_loop.h"

namespace {

// Input handed over by the window, as text lines.
class RecordingPlatform : public PlatformServices {
 public:
  // Each callback appends one line. Keys and characters are in uppercase hex without a prefix, as
  // Hex gives, and mouse lines read "press 1 5,6".
  std::vector<std::string> events;
  void IO_OnKeyDown(int key, bool repeat) override { Add("down " + Hex(key) + (repeat ? " repeat" : "")); }
  void IO_OnKeyUp(int key) override { Add("up " + Hex(key)); }
  void IO_OnChar(int c) override { Add("char " + Hex(c)); }
  void IO_OnMouseButtonDown(int b, int x, int y) override { Add(Mouse("press", b, x, y)); }
  void IO_OnMouseButtonUp(int b, int x, int y) override { Add(Mouse("release", b, x, y)); }
  void IO_OnMouseWheelUp() override { Add("wheel up"); }
  void IO_OnMouseWheelDown() override { Add("wheel down"); }
  void Joystick_Detect() override { Add("joysticks"); }
  void XInput_ScanDevices() override { Add("gamepads"); }
  void PlatformServices_RegisterPauseEvent() override { Add("pause"); }

 private:
  void Add(const std::string& s) { events.push_back(s); }
  static std::string Hex(int v) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", v);
    return text;
  }
  static std::string Mouse(const char* what, int b, int x, int y) {
    return std::string(what) + " " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y);
  }
};

// SetUp resets header, options, window and main loop state, then installs the recorder as the
// platform service so the window's input reaches it. TearDown removes the recorder before the
// fixture, which owns it, goes away, and clears full screen because one test turns it on.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Header_Reset();
    Options_Reset();
    MainWindow_Reset();
    MainLoop_Reset();
    PlatformServiceSlot().Set(&platform_);
  }
  void TearDown() override {
    GR_Window_Destroy();
    PlatformServiceSlot().Set(nullptr);
    GR_DeviceState().fullscreen = false;
    MainLoop_Reset();
  }

  // Events queued by creation are pumped and dropped, so a test sees only the events it pushed. A
  // failing ASSERT here returns only from this helper.
  void Create(int width = 64, int height = 48) {
    ASSERT_TRUE(GR_Window_Create(width, height));
    Pump();  // whatever the creation itself queued
    platform_.events.clear();
  }
  // Returns false when the pump was asked to end the loop, as a close or quit does.
  bool Pump() { return Window_PumpMessages(); }

  // Events go into SDL's queue and are handled only by the next Pump, in the order pushed.
  void Key(bool down, SDL_Scancode sc, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
  }
  void Window(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = Uint8(id);
    // Tagged with the main window's id; events carrying any other id are ignored.
    e.window.windowID = SDL_GetWindowID(MainWindow().window);
    SDL_PushEvent(&e);
  }
  void Button(bool down, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }

  RecordingPlatform platform_;
};

// The requested 5000 x 4000 is kept as asked, while the client area is cut to the desktop: the
// width exactly, the height to at most the desktop's.
TEST_F(MainWindowTest, ClientSizeIsClampedToTheScreen) {
  Create(5000, 4000);
  SDL_DisplayMode desktop{};
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  EXPECT_EQ(GR_Window_GetWidth(), desktop.w);
  EXPECT_LE(GR_Window_GetHeight(), desktop.h);
  EXPECT_EQ(MainWindow().requestedWidth, 5000);
  EXPECT_EQ(MainWindow().requestedHeight, 4000);
  EXPECT_TRUE(GR_Window_Exists());
  EXPECT_EQ(MainWindow().windowedStyle, kStyleFixedCaption);
}

TEST_F(MainWindowTest, StyleAndCursorFollowTheHeaderFlags) {
  // Resizable with the arrow cursor gives the overlapped style and cursor 0.
  Header().infoFlags = kInfoResizable | kInfoArrowCursor;
  Options().flags[kOptionShowCursor] = true;
  Create();
  EXPECT_EQ(MainWindow().windowedStyle, kStyleOverlappedWindow);
  EXPECT_EQ(MainWindow().cursorConstant, 0);
  GR_Window_Destroy();
  // Borderless together with resizable gives the popup style, and cursor -1.
  Header().infoFlags = kInfoBorderless | kInfoResizable;
  Create();
  EXPECT_EQ(MainWindow().windowedStyle, kStylePopup);
  EXPECT_EQ(MainWindow().cursorConstant, -1);
}

TEST_F(MainWindowTest, ClientSizeLimits) {
  Create();
  MainWindowState& w = MainWindow();
  // The test expects a minimum height of 0 to become 1, and a maximum of -1 to leave the height
  // uncapped, at 4096 or more.
  w.minWidth = 100, w.minHeight = 0, w.maxWidth = 800, w.maxHeight = -1;
  GR_Window_ApplySizeLimits();
  int minW = 0, minH = 0, maxW = 0, maxH = 0;
  SDL_GetWindowMinimumSize(w.window, &minW, &minH);
  SDL_GetWindowMaximumSize(w.window, &maxW, &maxH);
  EXPECT_EQ(minW, 100);
  EXPECT_EQ(minH, 1);
  EXPECT_EQ(maxW, 800);
  EXPECT_GE(maxH, 4096);
}

TEST_F(MainWindowTest, ShiftControlAndAltReportTheGenericThenTheSidedKey) {
  Create();
  Key(true, SDL_SCANCODE_RSHIFT);
  Key(false, SDL_SCANCODE_RSHIFT);
  Key(true, SDL_SCANCODE_LSHIFT);
  Key(false, SDL_SCANCODE_LSHIFT);
  Key(true, SDL_SCANCODE_RCTRL, KMOD_NONE, true);
  Key(true, SDL_SCANCODE_LALT);
  Key(true, SDL_SCANCODE_A);
  EXPECT_TRUE(Pump());
  // Each shift, control or alt key reports the generic code and then the sided one, and a repeat
  // flag is carried on both lines.
  EXPECT_EQ(platform_.events,
            (std::vector<std::string>{"down 10", "down A1", "up 10", "up A1", "down 10", "down A0", "up 10",
                                      "up A0", "down 11 repeat", "down A3 repeat", "down 12", "down A4",
                                      "down 41"}));
}

TEST_F(MainWindowTest, TextAndControlCharacters) {
  Create();
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", "a\xC3\xA9\xE2\x82\xAC");  // a, e acute, euro
  SDL_PushEvent(&e);
  Key(true, SDL_SCANCODE_BACKSPACE);
  Pump();
  // The UTF-8 text becomes one character per code point, 61, E9 and 20AC. Backspace gives both a
  // key down and the character 8.
  EXPECT_EQ(platform_.events,
            (std::vector<std::string>{"char 61", "char E9", "char 20AC", "down 8", "char 8"}));
}

TEST_F(MainWindowTest, MouseButtonsCaptureUntilTheLastIsReleased) {
  Create();
  Button(true, SDL_BUTTON_LEFT, 5, 6);
  Button(true, SDL_BUTTON_RIGHT, 7, 8);
  Pump();
  // Each press adds one capture and each release takes one away, down to 0.
  EXPECT_EQ(MainWindow().captureCount, 2);
  Button(false, SDL_BUTTON_LEFT, 9, 10);
  Pump();
  EXPECT_EQ(MainWindow().captureCount, 1);
  Button(false, SDL_BUTTON_RIGHT, 1, 2);
  Button(false, SDL_BUTTON_MIDDLE, 3, 4);  // more releases than presses
  Pump();
  // A third release at 0 leaves the count at 0, yet it is still reported as input.
  EXPECT_EQ(MainWindow().captureCount, 0);
  EXPECT_EQ(platform_.events, (std::vector<std::string>{"press 1 5,6", "press 2 7,8", "release 1 9,10",
                                                        "release 2 1,2", "release 3 3,4"}));
}

TEST_F(MainWindowTest, WheelMotionAndDevices) {
  Create();
  for (int y : {2, 0, -1}) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    SDL_PushEvent(&e);
  }
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 0x18000;  // taken as a signed 16-bit value
  motion.motion.y = 12;
  SDL_PushEvent(&motion);
  SDL_Event device{};
  device.type = SDL_CONTROLLERDEVICEADDED;
  SDL_PushEvent(&device);
  Pump();
  // Wheel y 2 reads as up, 0 gives nothing, and -1 reads as down. Adding a controller asks for
  // joystick detection and then a gamepad scan.
  EXPECT_EQ(platform_.events, (std::vector<std::string>{"wheel up", "wheel down", "joysticks", "gamepads"}));
  // 0x18000 keeps its low 16 bits, 0x8000, which as a signed 16-bit value is -32768.
  EXPECT_EQ(MainWindow().mouseX, -32768);
  EXPECT_EQ(MainWindow().mouseY, 12);
}

TEST_F(MainWindowTest, EventsOfAnotherWindowAreIgnored) {
  Create();
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(MainWindow().window) + 1;
  SDL_PushEvent(&e);
  // A close for another window id leaves the loop running.
  EXPECT_TRUE(Pump());
}

TEST_F(MainWindowTest, CloseEndsTheLoopOnce) {
  Create();
  Window(SDL_WINDOWEVENT_CLOSE);
  // A close ends the loop only on the pump that handles it; the next pump runs on, and SDL_QUIT
  // also ends it.
  EXPECT_FALSE(Pump());
  EXPECT_TRUE(Pump());
  EXPECT_TRUE(GR_Window_Exists());  // the window itself goes at shutdown
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_FALSE(Pump());
}

TEST_F(MainWindowTest, FocusIsTrackedAndLosingItAsksForAPause) {
  Create();
  Window(SDL_WINDOWEVENT_FOCUS_LOST);
  Pump();
  EXPECT_EQ(GR_Window_GetFocusFlag(), 0);
  // Losing focus clears the flag and asks the platform for a pause.
  EXPECT_EQ(platform_.events, (std::vector<std::string>{"pause"}));
  Window(SDL_WINDOWEVENT_FOCUS_GAINED);
  Pump();
  EXPECT_EQ(GR_Window_GetFocusFlag(), 1);
}

// The first size message only clears the skip flag; later ones schedule the resize.
TEST_F(MainWindowTest, ResizeSchedulesAPendingSizeAndTheCountdown) {
  Create();
  Window(SDL_WINDOWEVENT_SIZE_CHANGED);
  Pump();
  EXPECT_EQ(MainWindow().pendingWidth, -1);
  EXPECT_EQ(MainLoop().displayChangeCountdown, 0);
  Window(SDL_WINDOWEVENT_SIZE_CHANGED);
  Pump();
  // The pending size is the window's current 64 x 48, and the countdown starts at 10.
  EXPECT_EQ(MainWindow().pendingWidth, 64);
  EXPECT_EQ(MainWindow().pendingHeight, 48);
  EXPECT_TRUE(MainWindow().userSized);
  EXPECT_EQ(MainLoop().displayChangeCountdown, 10);

  // Ignored while in full screen.
  MainLoop().displayChangeCountdown = 0;
  GR_DeviceState().fullscreen = true;
  Window(SDL_WINDOWEVENT_SIZE_CHANGED);
  Pump();
  EXPECT_EQ(MainLoop().displayChangeCountdown, 0);
}

TEST_F(MainWindowTest, AltEnterTogglesFullScreenOnlyWhenTheOptionIsOn) {
  Create();
  Options().flags[kOptionAltEnterFullScreen] = false;
  Key(true, SDL_SCANCODE_RETURN, KMOD_LALT);
  Pump();
  // With the option off, Alt+Enter changes nothing and sets no countdown.
  EXPECT_FALSE(GR_Window_GetFullscreen());
  EXPECT_EQ(MainLoop().displayChangeCountdown, 0);
  Options().flags[kOptionAltEnterFullScreen] = true;
  Key(true, SDL_SCANCODE_RETURN, KMOD_LALT);
  Pump();
  EXPECT_TRUE(GR_Window_GetFullscreen());
  EXPECT_EQ(MainLoop().displayChangeCountdown, 1);  // taken up at the reset of the next frame
}

// Outside a chained run Alt+F4 is an ordinary key.
TEST_F(MainWindowTest, AltF4IsAKeyOutsideAChainedRun) {
  Create();
  Key(true, SDL_SCANCODE_F4, KMOD_LALT);
  EXPECT_TRUE(Pump());
  // No room change is asked for, and F4 arrives as an ordinary key down.
  EXPECT_EQ(MainLoop().roomRequest, -1);
  EXPECT_EQ(platform_.events, (std::vector<std::string>{"down 73"}));
}

TEST_F(MainWindowTest, TheWindowIsTitledWithTheDisplayName) {
  // The caption is the display name, even when that is empty.
  for (const char* name : {"Zombie Days", ""}) {
    Header().displayName = name;
    Create();
    EXPECT_EQ(MainWindow().caption, name);
    EXPECT_STREQ(SDL_GetWindowTitle(MainWindow().window), name);
    GR_Window_Destroy();
  }
  Header_Reset();
  Create();
  // With the header reset, the window gets its default title.
  EXPECT_STREQ(SDL_GetWindowTitle(MainWindow().window), "Made with Rivetwork");
}

TEST_F(MainWindowTest, CaptionIsKeptWhenForcedOrBySplashMode) {
  Header().displayName = "Shown";
  Create();
  Header().splashMode = 0;
  // Splash mode 0 ignores a caption that is not forced, while a forced one is applied.
  Window_SetCaption("ignored", false);
  EXPECT_EQ(MainWindow().caption, "Shown");
  Window_SetCaption("Forced", true);
  EXPECT_STREQ(SDL_GetWindowTitle(MainWindow().window), "Forced");
  Header().splashMode = 2;
  // With splash mode 2, an unforced caption is taken.
  Window_SetCaption("Kept", false);
  EXPECT_EQ(MainWindow().caption, "Kept");
}

}  // namespace
