// Display and window control and the GUI layer: finding a mode, the displays SDL shows, the
// cursor table, window size and full-screen requests, the application surface's rectangle,
// window points to room points through the views and back, and the GUI mapping.
#include <cmath>
#include <string>

#include "engine/render/display.h"
#include "engine/render/gui.h"
#include "engine/render/screen_drawing.h"
#include "engine/render/surfaces.h"
#include "engine/world/main_loop.h"
#include "engine/world/room.h"
#include "tests/render/render_test_support.h"

namespace {

DisplayMode Mode(int w, int h, int bits, int frequency) {
  return DisplayMode{int16_t(w), int16_t(h), uint8_t(bits), uint8_t(frequency), 0, 0};
}

TEST(DisplayTest, FindModeTakesTheSmallestThatHoldsElseTheNearestArea) {
  GR_Display_Reset();
  EXPECT_EQ(GR_D3D_FindMode(640, 480), nullptr);  // no display
  struct Case {
    std::vector<DisplayMode> modes;
    int width, height;
    int expected;  // index of the mode, -1 none
  } cases[] = {
      {{Mode(1280, 720, 32, 60), Mode(1280, 1024, 32, 60)}, 1280, 688, 0},
      {{Mode(1024, 768, 32, 60), Mode(1280, 720, 32, 60), Mode(1280, 1024, 32, 60)}, 1280, 688, 1},
      {{Mode(1280, 720, 32, 60)}, 1280, 720, 0},
      // Nothing holds 2000 x 1500: the nearest area, 32 bits and then 60 Hz among equals.
      {{Mode(800, 600, 32, 60), Mode(1024, 768, 16, 60), Mode(1024, 768, 32, 75), Mode(1024, 768, 32, 60),
        Mode(1024, 768, 32, 85)},
       2000, 1500, 3},
      {{Mode(1024, 768, 16, 60), Mode(1024, 768, 16, 75)}, 2000, 1500, 0},
      {{}, 640, 480, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " of " + std::to_string(c.modes.size()));
    Display().displays.assign(1, DisplayRecord{});
    Display().displays[0].modes = c.modes;
    const DisplayMode* found = GR_D3D_FindMode(c.width, c.height);
    if (c.expected < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      EXPECT_EQ(found, &Display().displays[0].modes[size_t(c.expected)]);
    }
  }
  GR_Display_Reset();
}

TEST(DisplayTest, TheCursorTable) {
  const int expected[23] = {0, 1, 0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11, 11, 11, 11, 12, 13, 10, 14};
  for (int c = 0; c <= 22; ++c) EXPECT_EQ(GR_Window_CursorEntry(-c), expected[c]) << -c;
  EXPECT_EQ(GR_Window_CursorEntry(1), -1);
  EXPECT_EQ(GR_Window_CursorEntry(-23), -1);
}

TEST(DisplayTest, TheApplicationSurfaceRectangle) {
  struct Case {
    int surfaceW, surfaceH, windowW, windowH;
    bool keep, inUse;
    int left, top, right, bottom;
  } cases[] = {
      {1280, 720, 1280, 1024, true, true, 0, 152, 1280, 872},
      {1280, 720, 1600, 720, true, true, 160, 0, 1440, 720},
      {1280, 720, 1280, 1024, false, true, 0, 0, 1280, 1024},
      {1280, 720, 1280, 1024, true, false, 0, 0, 1280, 1024},
  };
  const GraphicsDeviceState saved = {};
  for (const Case& c : cases) {
    AppSurface().width = c.surfaceW, AppSurface().height = c.surfaceH, AppSurface().inUse = c.inUse;
    GR_DeviceState().backBufferWidth = c.windowW, GR_DeviceState().backBufferHeight = c.windowH;
    GR_DeviceState().keepAspect = c.keep;
    int l, t, r, b;
    GR_AppSurface_GetRect(&l, &t, &r, &b);
    EXPECT_EQ(l, c.left);
    EXPECT_EQ(t, c.top);
    EXPECT_EQ(r, c.right);
    EXPECT_EQ(b, c.bottom);
  }
  GR_DeviceState().backBufferWidth = saved.backBufferWidth, GR_DeviceState().backBufferHeight = saved.backBufferHeight;
  GR_DeviceState().keepAspect = false;
  AppSurface() = AppSurfaceState{};
}

// Window points to room points, over a 300 x 100 window without letterbox.
class MouseMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GR_Display_Reset();
    GR_ScreenDrawing_Reset();
    AppSurface().width = 300, AppSurface().height = 100, AppSurface().inUse = true;
    GR_DeviceState().backBufferWidth = 300, GR_DeviceState().backBufferHeight = 100;
    MainWindow().clientWidth = 300, MainWindow().clientHeight = 100;
    room_.width = 600, room_.height = 200;
  }
  void TearDown() override {
    Room_SetCurrent(nullptr);
    GR_Display_Reset();
    AppSurface() = AppSurfaceState{};
    GR_DeviceState().backBufferWidth = 640, GR_DeviceState().backBufferHeight = 480;
    MainWindow_Reset();
  }
  CRoom room_;
};

TEST_F(MouseMappingTest, OneViewBothWaysRotatedOrNot) {
  struct Case {
    float viewX, viewY, viewW, viewH, portX, portY, portW, portH, angle;
    int windowX, windowY, roomX, roomY;
  } cases[] = {
      {100, 50, 320, 240, 0, 0, 150, 100, 0, 75, 50, 260, 170},
      {0, 0, 100, 100, 100, 0, 100, 100, 0, 150, 50, 50, 50},
      {0, 0, 100, 100, 0, 0, 100, 100, 90, 100, 50, 50, 100},
      {0, 0, 100, 100, 0, 0, 100, 100, -90, 100, 50, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.windowX) + "," + std::to_string(c.windowY) + " angle " + std::to_string(c.angle));
    GR_Window_SetViewRect(3, c.portX, c.portY, c.portW, c.portH, c.viewX, c.viewY, c.viewW, c.viewH, c.angle, -1);
    int x = -1, y = -1;
    ASSERT_TRUE(GR_Window_ToRoom(3, c.windowX, c.windowY, &x, &y));
    EXPECT_EQ(x, c.roomX);
    EXPECT_EQ(y, c.roomY);
    GR_Window_FromRoom(3, float(c.roomX), float(c.roomY), &x, &y);
    EXPECT_EQ(x, c.windowX);
    EXPECT_EQ(y, c.windowY);
  }
  // A scaled port: ports drawn at half size map twice as far.
  ViewDraw().portScaleX = ViewDraw().portScaleY = 0.5f;
  GR_Window_SetViewRect(3, 0, 0, 100, 100, 0, 0, 100, 100, 0, -1);
  int x, y;
  ASSERT_TRUE(GR_Window_ToRoom(3, 20, 10, &x, &y));
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 20);
  // No active entry, an index past the table, a port of width 0: no mapping; the way back
  // gives the room point rounded.
  GR_Window_ClearViewRect(3);
  EXPECT_FALSE(GR_Window_ToRoom(3, 1, 1, &x, &y));
  EXPECT_FALSE(GR_Window_ToRoom(32, 1, 1, &x, &y));
  GR_Window_SetViewRect(4, 0, 0, 0, 100, 0, 0, 100, 100, 0, -1);
  EXPECT_FALSE(GR_Window_ToRoom(4, 1, 1, &x, &y));
  GR_Window_FromRoom(3, 10.6f, -2.4f, &x, &y);
  EXPECT_EQ(x, 11);
  EXPECT_EQ(y, -2);
  EXPECT_EQ(Display().activeViews, 1);
}

TEST_F(MouseMappingTest, TheMouseThroughEveryView) {
  // Without a room the point stays; a room without views scales the window over it.
  int x, y;
  GR_Window_ViewsMouse(150, 50, &x, &y);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 50);
  Room_SetCurrent(&room_);
  GR_Window_ViewsMouse(150, 50, &x, &y);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 100);
  // Two views with a gap between their ports; a third draws into a surface and never counts.
  room_.views[0].visible = room_.views[1].visible = room_.views[2].visible = true;
  GR_Window_SetViewRect(0, 0, 0, 100, 100, 0, 0, 100, 100, 0, -1);
  GR_Window_SetViewRect(1, 200, 0, 100, 100, 500, 0, 100, 100, 0, -1);
  GR_Window_SetViewRect(2, 100, 0, 100, 100, 1000, 0, 100, 100, 0, 4);
  struct Case {
    int windowX, windowY, roomX, roomY;
  } cases[] = {
      {250, 50, 550, 50},  // in view 1
      {50, 20, 50, 20},    // in view 0
      {150, 50, 150, 50},  // over the gap: through view 0, the last tried
  };
  for (const Case& c : cases) {
    GR_Window_ViewsMouse(c.windowX, c.windowY, &x, &y);
    EXPECT_EQ(x, c.roomX) << c.windowX;
    EXPECT_EQ(y, c.roomY) << c.windowX;
  }
  // A view the room hides is not tried.
  room_.views[1].visible = false;
  GR_Window_ViewsMouse(250, 50, &x, &y);
  EXPECT_EQ(x, 250);
}

class GUILayerTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    GR_GUI_Reset();
    AppSurface() = AppSurfaceState{};
  }
  void TearDown() override {
    GR_GUI_Reset();
    AppSurface() = AppSurfaceState{};
    GR_DeviceState().backBufferWidth = 640, GR_DeviceState().backBufferHeight = 480;
    GR_DeviceState().keepAspect = false;
    RecordingDeviceTest::TearDown();
  }
  // Where a GUI point lands in window pixels, through the GUI view matrix.
  static void ToWindow(float gx, float gy, float* wx, float* wy) {
    Matrix view;
    GR_GetMatrix(kMatrixView, &view);
    *wx = gx * view.m[0][0] + gy * view.m[1][0] + view.m[3][0] + float(GR_DeviceState().backBufferWidth) / 2;
    *wy = gx * view.m[0][1] + gy * view.m[1][1] + view.m[3][1] + float(GR_DeviceState().backBufferHeight) / 2;
  }
  static void ToGUI(float wx, float wy, float* gx, float* gy) {
    const Matrix& m = GUI().inverse;
    *gx = wx * m.m[0][0] + wy * m.m[1][0] + m.m[3][0];
    *gy = wx * m.m[0][1] + wy * m.m[1][1] + m.m[3][1];
  }
};

TEST_F(GUILayerTest, SizeMaximiseAndTheLetterbox) {
  enum Setting { kNone, kSize, kMaximise };
  struct Case {
    Setting setting;
    float a, b, c, d;  // size (a, b) or maximise's scales and offsets
    int windowW, windowH;
    bool letterbox;  // a 1280 x 720 application surface with the aspect kept
    float gx, gy, wx, wy;
    int32_t left, top, right, bottom;
  } cases[] = {
      {kNone, 0, 0, 0, 0, 1280, 720, false, 0, 0, 0, 0, 0, 0, 1280, 720},
      {kNone, 0, 0, 0, 0, 1280, 1024, true, 0, 0, 0, 152, 0, -152, 1280, 872},
      {kSize, 640, 360, 0, 0, 1280, 720, false, 10, 10, 20, 20, 0, 0, 640, 360},
      {kMaximise, 1, 1, kGUINoOffset, kGUINoOffset, 1280, 720, false, 0, 0, 0, 0, 0, 0, 1280, 720},
      {kMaximise, 2, 2, kGUINoOffset, kGUINoOffset, 1280, 720, false, 10, 10, 20, 20, 0, 0, 640, 360},
      {kMaximise, 1, 1, 100, 0, 1280, 720, false, 0, 0, 100, 0, -100, 0, 1180, 720},
      // Maximised ignores the letterbox.
      {kMaximise, 1, 1, kGUINoOffset, kGUINoOffset, 1280, 1024, true, 0, 0, 0, 0, 0, 0, 1280, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.setting)) + " " + std::to_string(c.a) + " " + std::to_string(c.windowH));
    GR_GUI_Reset();
    GR_DeviceState().backBufferWidth = c.windowW, GR_DeviceState().backBufferHeight = c.windowH;
    GR_DeviceState().keepAspect = c.letterbox;
    AppSurface().width = 1280, AppSurface().height = 720, AppSurface().inUse = true;
    if (c.setting == kSize) GR_GUI_SetSize(int(c.a), int(c.b));
    if (c.setting == kMaximise) GR_GUI_SetMaximise(c.a, c.b, c.c, c.d);
    GR_GUI_SetProjection();
    float wx, wy;
    ToWindow(c.gx, c.gy, &wx, &wy);
    EXPECT_FLOAT_EQ(wx, c.wx);
    EXPECT_FLOAT_EQ(wy, c.wy);
    float gx, gy;
    ToGUI(wx, wy, &gx, &gy);
    EXPECT_NEAR(gx, c.gx, 1e-3);
    EXPECT_NEAR(gy, c.gy, 1e-3);
    const int32_t* bounds = Transforms().viewBounds;
    EXPECT_EQ(bounds[0], c.left);
    EXPECT_EQ(bounds[1], c.top);
    EXPECT_EQ(bounds[2], c.right);
    EXPECT_EQ(bounds[3], c.bottom);
    EXPECT_EQ(GR_GetViewport().width, c.windowW);
  }
}

TEST_F(GUILayerTest, ASettingTakesEffectAtOnceOnlyWhileTheGUIIsDrawn) {
  GR_DeviceState().backBufferWidth = 1280, GR_DeviceState().backBufferHeight = 720;
  GR_GUI_SetProjection();
  GR_GUI_SetSize(640, 360);  // from a Step event: waits for the GUI step
  EXPECT_EQ(Transforms().viewBounds[2], 1280);
  DrawingGUI = true;
  GR_GUI_SetSize(320, 180);  // from a Draw GUI event: at once
  DrawingGUI = false;
  EXPECT_EQ(Transforms().viewBounds[2], 320);
  EXPECT_EQ(Transforms().viewBounds[3], 180);
}

TEST_F(GUILayerTest, AScaleOfNothingKeepsThePreviousOneAndEdgesStopAtTheEndsOf32Bits) {
  GR_DeviceState().backBufferWidth = 1280, GR_DeviceState().backBufferHeight = 720;
  const auto bounds = [] {
    GR_GUI_SetProjection();
    const int32_t* b = Transforms().viewBounds;
    return std::vector<int32_t>{b[0], b[1], b[2], b[3]};
  };
  GR_GUI_SetMaximise(2, 2, kGUINoOffset, kGUINoOffset);
  EXPECT_EQ(bounds(), (std::vector<int32_t>{0, 0, 640, 360}));
  GR_GUI_SetMaximise(0, 0, kGUINoOffset, kGUINoOffset);
  EXPECT_EQ(GUI().xScale, 2.0f);
  EXPECT_EQ(bounds(), (std::vector<int32_t>{0, 0, 640, 360}));
  GR_GUI_SetMaximise(std::nanf(""), 4, kGUINoOffset, kGUINoOffset);
  EXPECT_EQ(bounds(), (std::vector<int32_t>{0, 0, 640, 180}));
  // A scale so small that the GUI reaches past 32 bits: the edges stop at the ends.
  GR_GUI_SetMaximise(1e-30f, 1e-30f, kGUINoOffset, kGUINoOffset);
  EXPECT_EQ(bounds(), (std::vector<int32_t>{0, 0, INT32_MAX, INT32_MAX}));
  GR_GUI_SetMaximise(1e-30f, 1e-30f, 100, 100);
  EXPECT_EQ(bounds(), (std::vector<int32_t>{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}));
}

// On the offscreen driver: one display of 1024 x 768 whose one mode has no format.
class DisplayDeviceTest : public HeadlessDeviceTest {
 protected:
  void TearDown() override {
    GR_DeviceState().fullscreen = false;
    MainLoop().displayChangeCountdown = 0;
    MainWindow().pendingWidth = MainWindow().pendingHeight = -1;
    HeadlessDeviceTest::TearDown();
  }
};

TEST_F(DisplayDeviceTest, TheOffscreenDisplay) {
  ASSERT_EQ(Display().displays.size(), 1u);
  const DisplayRecord& display = Display().displays[0];
  EXPECT_EQ(display.desktopWidth, 1024);
  EXPECT_EQ(display.desktopHeight, 768);
  EXPECT_TRUE(display.modes.empty());
  EXPECT_EQ(GR_D3D_FindMode(1280, 720), nullptr);
  int w = 0, h = 0;
  ASSERT_TRUE(GR_Display_GetSize(&w, &h));
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_EQ(GR_Display_GetColourDepth(), display.desktopBits);
  // No screen to change: every mode setter fails, the empty request too.
  EXPECT_FALSE(GR_Display_SetAll(1024, 768, 60, 32));
  EXPECT_FALSE(GR_Display_SetAll(0, 0, 0, 0, true));
  const std::vector<std::array<double, 8>> rects = GR_Display_VisibleRects(-10, 100, 50, 2000);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], (std::array<double, 8>{0, 100, 50, 768, 0, 0, 1024, 768}));
  EXPECT_EQ(GR_Display_VisibleRects(2000, 0, 3000, 10)[0][2], 0);
  // Fractions of the rectangle are kept; one that only touches an edge lies on no display.
  const struct {
    double x1, y1, x2, y2;
    std::array<double, 4> part;
  } kCases[] = {{-10.5, 100.25, 50.75, 2000, {0, 100.25, 50.75, 768}},
                {1023.5, 767.5, 1030, 770, {1023.5, 767.5, 1024, 768}},
                {1024, 0, 1100, 10, {0, 0, 0, 0}},
                {-20, 0, 0, 10, {0, 0, 0, 0}},
                {0, 768, 10, 800, {0, 0, 0, 0}},
                {10, -5, 20, 0, {0, 0, 0, 0}}};
  for (const auto& c : kCases) {
    const std::array<double, 8> r = GR_Display_VisibleRects(c.x1, c.y1, c.x2, c.y2)[0];
    EXPECT_EQ(r, (std::array<double, 8>{c.part[0], c.part[1], c.part[2], c.part[3], 0, 0, 1024, 768}))
        << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
  }
}

TEST_F(DisplayDeviceTest, WindowRequestsGoThroughTheDisplayChangeCounter) {
  int32_t& countdown = MainLoop().displayChangeCountdown;
  MainWindowState& window = MainWindow();
  // Full screen: the same state schedules nothing; a change saves the windowed size first.
  GR_Window_SetFullscreen(false);
  EXPECT_EQ(countdown, 0);
  GR_Window_SetFullscreen(true);
  EXPECT_EQ(countdown, 1);
  EXPECT_EQ(GR_DeviceState().savedWindowedWidth, kTestWidth);
  GR_DeviceState().fullscreen = false;
  GR_DeviceState().savedWindowedWidth = GR_DeviceState().savedWindowedHeight = -1;
  struct Case {
    int width, height, countdownBefore;
    int pending, countdownAfter;
  } cases[] = {
      {0, 40, 0, -1, 0},                          // nothing below 1
      {kTestWidth, kTestHeight, 0, kTestWidth, 0},  // the current size: only recorded
      {100, 80, 0, 100, 10},
      {100, 80, 1, 100, 1},    // a reset already waits
      {100, 80, 15, 100, 15},  // counts down from further away
      {100, 80, 4, 100, 10},
  };
  for (const Case& c : cases) {
    window.pendingWidth = window.pendingHeight = -1;
    countdown = c.countdownBefore;
    GR_Window_SetSize(c.width, c.height);
    EXPECT_EQ(window.pendingWidth, c.pending) << c.width << " from " << c.countdownBefore;
    EXPECT_EQ(countdown, c.countdownAfter) << c.width << " from " << c.countdownBefore;
  }
  countdown = 0;
  window.userSized = false;
  GR_Window_SetRectangle(10, 20, 100, 80);
  EXPECT_TRUE(window.userSized);
  // Caption and colour.
  GR_Window_SetCaption("Holdout \xC3\xA9");
  EXPECT_STREQ(GR_Window_GetCaption(), "Holdout \xC3\xA9");
  GR_Window_SetCaption(nullptr);
  EXPECT_STREQ(GR_Window_GetCaption(), "");
  GR_Window_SetColour(0x123456);
  EXPECT_EQ(GR_Window_GetColour(), 0x123456u);
  EXPECT_EQ(Display().windowColour, 0xFF123456u);
}

TEST_F(DisplayDeviceTest, FittingToARoomStopsAtTheScreen) {
  CRoom room;
  room.viewsEnabled = true;
  room.views[1].visible = true;
  room.views[1].xport = 100, room.views[1].wport = 2000, room.views[1].hport = 300;
  Room_SetCurrent(&room);
  MainWindow().requestedWidth = MainWindow().requestedHeight = 1;
  GR_Window_FitToRoom();
  Room_SetCurrent(nullptr);
  int w, h;
  GR_GetScreenSize(&w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 300);
  GR_SetScreenSize(kTestWidth, kTestHeight);
}

TEST_F(DisplayDeviceTest, CursorConstantsPickSystemCursors) {
  MainWindowState& window = MainWindow();
  window.showCursorOption = true;
  GR_Window_SetCursor(-20);
  EXPECT_EQ(window.currentCursor, window.cursors[13]);
  EXPECT_EQ(GR_Window_GetCursor(), -20);
  GR_Window_SetCursor(-30);  // stored only
  EXPECT_EQ(GR_Window_GetCursor(), -30);
  EXPECT_EQ(window.currentCursor, window.cursors[13]);
  GR_Window_SetCursor(-1);
  EXPECT_EQ(window.currentCursor, nullptr);
  window.showCursorOption = false;  // without the option the constant is only kept
  GR_Window_SetCursor(-3);
  EXPECT_EQ(window.currentCursor, nullptr);
  EXPECT_EQ(GR_Window_GetCursor(), -3);
  window.showCursorOption = true;
  GR_Window_SetCursor(0);
  EXPECT_EQ(window.currentCursor, window.cursors[0]);
}

}  // namespace
