// Virtual buttons: the options file's buttons, the hit test of left clicks against them as the
// frame loop runs it, the saved state, and the overlay read back from the device.
#include "engine/platform/virtual_buttons.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/constants.h"
#include "engine/core/ini_document.h"
#include "engine/core/seams/data_services.h"
#include "engine/render/batch.h"
#include "engine/render/display.h"
#include "engine/render/graphics_device.h"
#include "engine/render/gui.h"
#include "engine/render/surfaces.h"
#include "engine/render/transforms.h"
#include "tests/platform/input_test_support.h"

namespace {

constexpr int kSpace = 32;

class VirtualButtonsTest : public InputWindowTest {
 protected:
  void SetUp() override {
    InputWindowTest::SetUp();
    Constant_InitBuiltins(false);
  }
  void TearDown() override {
    Constant_Free();
    InputWindowTest::TearDown();
  }
  static void Load(const std::string& text) {
    IniFile ini;
    ini.Parse(text);
    IO_LoadVirtualButtons(ini);
  }
  // One turn of the frame loop: the pending touch points over the step's, then the step.
  static void Frame() {
    Window_PumpMessages();
    IO_CopyTouchPoints();
    IO_StartStep();
  }
  static const VirtualButton& Slot(int i) { return IO_VirtualButtons()->slots[i]; }
  // Adds an active button the way the game does.
  static int Add(int x, int y, int w, int h, int key, int button = 0) {
    const int slot = IO_VirtualButtonAlloc();
    EXPECT_GE(slot, 0);
    VirtualButton& b = IO_VirtualButtons()->slots[slot];
    b = VirtualButton{kVirtualButtonActive, b.index, x, y, x + w, y + h, w, h, 0, 0, key, button};
    return slot;
  }
};

constexpr const char* kOptions =
    "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=5\nTEXTURE=buttons.png\n"
    "[IO_BUTTON_0]\nX=10\nY=10\nW=20\nH=20\nU=3\nV=4\nKEY=VK_SPACE\n"
    "[IO_BUTTON_1]\nX=40\nY=0\nW=8\nH=8\nKEY=a\n"
    "[IO_BUTTON_2]\nX=0\nY=40\nW=8\nH=8\nBUTTON=MB_RIGHT\n"
    "[IO_BUTTON_3]\nKEY=VK_NO_SUCH_KEY\nBUTTON=left\n"
    "[IO_BUTTON_4]\nX=2147483000\nW=1000\nY=-2147483000\nH=-1000\nKEY=MB_LEFT\n";

TEST_F(VirtualButtonsTest, OptionsFileButtons) {
  Load(kOptions);
  const VirtualButtonTable* t = IO_VirtualButtons();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->texture, "buttons.png");
  const struct {
    int x, y, right, bottom, u, v, key, button;
  } expected[] = {{10, 10, 30, 30, 3, 4, kSpace, 0}, {40, 0, 48, 8, 0, 0, 'a', 0}, {0, 40, 8, 48, 0, 0, 0, 2},
                  {0, 0, 0, 0, 0, 0, 0, 0},
                  // Edges past the 32-bit range stop at its ends.
                  {2147483000, -2147483000, INT32_MAX, INT32_MIN, 0, 0, 0, 0}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const VirtualButton& b = Slot(i);
    EXPECT_EQ(b.flags, kVirtualButtonActive);
    EXPECT_EQ(b.index, i);
    EXPECT_EQ((std::vector<int>{b.x, b.y, b.right, b.bottom, b.u, b.v, b.key, b.button}),
              (std::vector<int>{expected[i].x, expected[i].y, expected[i].right, expected[i].bottom, expected[i].u,
                                expected[i].v, expected[i].key, expected[i].button}));
  }
  EXPECT_EQ(Slot(5).flags, 0);
  EXPECT_EQ(IO_VirtualButtonAlloc(), 5);
  IO_VirtualButtonFree(1);
  IO_VirtualButtonFree(500);  // outside: ignored
  EXPECT_EQ(IO_VirtualButtonAlloc(), 1);
  IO_VirtualButtonsClear();
  EXPECT_EQ(IO_VirtualButtonAlloc(), 0);
}

// NUM_BUTTONS is read from a file the player can edit: a count past the slots fills them and
// stops at the first one it cannot have, whatever the number (2^31 - 1 sections would otherwise
// be tried one by one).
TEST_F(VirtualButtonsTest, AButtonCountPastTheSlotsStopsWhenTheyAreTaken) {
  struct Case {
    const char* count;
    int takenBefore;  // slots the game holds already
    int active;       // active slots afterwards
  };
  const Case cases[] = {{"2147483647", 0, kVirtualButtonCount}, {"2147483647", 100, kVirtualButtonCount},
                        {"-2147483648", 0, 0},                   {"-1", 0, 0},
                        {"0", 5, 5},                              {"130", 127, kVirtualButtonCount},
                        {"99999999999", 0, kVirtualButtonCount}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    IO_VirtualButtonsFree();
    IO_VirtualButtonsCreate();
    for (int i = 0; i < c.takenBefore; ++i) Add(0, 0, 1, 1, 0);
    const auto start = std::chrono::steady_clock::now();
    Load(std::string("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=") + c.count + "\n[IO_BUTTON_0]\nX=7\nW=3\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    int active = 0;
    for (int i = 0; i < kVirtualButtonCount; ++i) active += Slot(i).flags == kVirtualButtonActive;
    EXPECT_EQ(active, c.active);
    // The first section lands in the first free slot.
    if (c.active > c.takenBefore) {
      EXPECT_EQ(Slot(c.takenBefore).x, 7);
    }
  }
}

TEST_F(VirtualButtonsTest, ALeftClickActsAsTheButtonsKey) {
  Load(kOptions);
  // pressed, then down, then released after the button is let go; the key's own state is clean.
  const struct {
    std::function<void()> input;
    const char* seen;
  } frames[] = {
      {[] {
         Motion(15, 15);
         Button(true, SDL_BUTTON_LEFT, 15, 15);
       },
       "-p-"},
      {[] {}, "d--"},
      {[] {}, "d--"},
      {[] { Button(false, SDL_BUTTON_LEFT, 15, 15); }, "--r"},
      {[] {}, "---"},
  };
  for (const auto& f : frames) {
    f.input();
    Frame();
    std::string seen;
    seen += IO_KeyDown(kSpace) ? 'd' : '-';
    seen += IO_KeyPressed(kSpace) ? 'p' : '-';
    seen += IO_KeyReleased(kSpace) ? 'r' : '-';
    EXPECT_EQ(seen, f.seen);
  }
}

TEST_F(VirtualButtonsTest, OverlapsMouseButtonsMovingOutAndTheThirtyThirdSlot) {
  Add(0, 0, 20, 20, 'A');
  Add(10, 10, 20, 20, 'B');
  Add(30, 30, 10, 10, 0, 2);  // the right mouse button
  for (int i = 3; i < 32; ++i) Add(100, 100, 1, 1, 0);
  const int late = Add(0, 0, 64, 48, 'Z');
  EXPECT_EQ(late, 32);

  Motion(15, 15);
  Button(true, SDL_BUTTON_LEFT, 15, 15);
  Frame();
  EXPECT_TRUE(IO_KeyPressed('A'));
  EXPECT_TRUE(IO_KeyPressed('B'));
  EXPECT_FALSE(IO_KeyPressed('Z')) << "slots past 31 never react";
  // The held mouse moves out of A and B into the mouse button's rectangle; the touch point
  // takes the new position at the step's copy, so the buttons see it one frame later.
  Motion(35, 35);
  Frame();
  EXPECT_TRUE(IO_KeyDown('A'));
  Frame();
  EXPECT_TRUE(IO_KeyReleased('A'));
  EXPECT_TRUE(IO_KeyReleased('B'));
  EXPECT_TRUE(IO_MouseButtonPressed(2, 0));
  EXPECT_TRUE(IO_MouseButtonDown(1, 0));
  Frame();
  EXPECT_TRUE(IO_MouseButtonDown(2, 0));
}

// A byte buffer as the game's typed writes see it: one real per item, with its type.
struct ItemBuffer : DataServices {
  std::vector<std::pair<int, double>> items;
  size_t read = 0;
  int Buffer_Write(IBuffer*, int type, const Value* item) override {
    items.emplace_back(type, item->real);
    return 0;
  }
  int Buffer_Read(IBuffer*, int type, Value* out) override {
    if (read >= items.size() || items[read].first != type) return -1;
    *out = Value::MakeReal(items[read++].second);
    return 0;
  }
};

TEST_F(VirtualButtonsTest, SavedStateRoundTripsAndAnotherVersionChangesNothing) {
  ItemBuffer buffer;
  DataServiceSlot().Set(&buffer);
  Load(kOptions);
  IO_VirtualButtons()->slots[2].flags |= kVirtualButtonVisible;
  IO_SaveState(nullptr);
  ASSERT_EQ(buffer.items.size(), 2u + 128 * 12);
  EXPECT_EQ(buffer.items[0], (std::pair<int, double>{kBufferTypeS32, 851}));
  EXPECT_EQ(buffer.items[1], (std::pair<int, double>{kBufferTypeS32, 128}));
  EXPECT_EQ(buffer.items[2].first, 4);  // flags as a signed 16-bit item
  EXPECT_EQ(buffer.items[5], (std::pair<int, double>{kBufferTypeS32, 10}));  // slot 0's y

  const VirtualButtonTable saved = *IO_VirtualButtons();
  IO_VirtualButtonsClear();
  EXPECT_TRUE(IO_LoadState(nullptr));
  EXPECT_EQ(std::memcmp(IO_VirtualButtons()->slots, saved.slots, sizeof saved.slots), 0);
  EXPECT_EQ(Slot(2).flags, kVirtualButtonActive | kVirtualButtonVisible);

  // Another version, a negative count or a state cut short leaves the table alone.
  for (auto damage : {+[](ItemBuffer& b) { b.items[0].second = 850; }, +[](ItemBuffer& b) { b.items[1].second = -1; },
                      +[](ItemBuffer& b) { b.items.resize(100); }}) {
    ItemBuffer bad = buffer;
    damage(bad);
    bad.read = 0;
    DataServiceSlot().Set(&bad);
    IO_VirtualButtonsClear();
    EXPECT_FALSE(IO_LoadState(nullptr));
    EXPECT_EQ(Slot(0).flags, 0);
  }
  // More slots than the table holds: the first 128 are kept and the rest read past.
  ItemBuffer longer = buffer;
  longer.items[1].second = 130;
  for (int extra = 0; extra < 2 * 12; ++extra) longer.items.push_back(longer.items[2 + size_t(extra % 12)]);
  longer.read = 0;
  DataServiceSlot().Set(&longer);
  EXPECT_TRUE(IO_LoadState(nullptr));
  EXPECT_EQ(longer.read, longer.items.size());
  EXPECT_EQ(IO_VirtualButtons()->count, 128);
  EXPECT_EQ(Slot(2).flags, kVirtualButtonActive | kVirtualButtonVisible);
  DataServiceSlot().Set(nullptr);
}

// The overlay drawn over a frame of the real device, read back.
class VirtualButtonsDrawTest : public VirtualButtonsTest {
 protected:
  void SetUp() override {
    VirtualButtonsTest::SetUp();
    ASSERT_TRUE(GR_D3D_Init(64, 48, 0));
    GR_StartFrame();
    GR_Clear(0xFF000000u, 1.0f, 0, 7);
  }
  void TearDown() override {
    GR_EndFrame(false);
    GR_Shutdown();
    VirtualButtonsTest::TearDown();
  }
  static std::vector<uint32_t> Pixels() {
    GR_Batch_Flush();
    std::vector<uint32_t> pixels(64 * 48);
    EXPECT_TRUE(GR_Device()->ReadPixels(0, 0, 64, 48, pixels.data()));
    return pixels;
  }
};

TEST_F(VirtualButtonsDrawTest, VisibleButtonsAreWhiteRectanglesInWindowPixels) {
  const int shown = Add(8, 4, 10, 6, 'A');
  Add(40, 30, 10, 10, 'B');  // not visible
  for (int i = 2; i < 33; ++i) Add(0, 0, 0, 0, 0);
  const int late = Add(50, 0, 4, 4, 'C');
  IO_VirtualButtons()->slots[shown].flags |= kVirtualButtonVisible;
  IO_VirtualButtons()->slots[late].flags |= kVirtualButtonVisible;  // drawn though it never reacts
  IO_DrawVirtualButtons();
  const std::vector<uint32_t> pixels = Pixels();
  const auto at = [&](int x, int y) { return pixels[size_t(y) * 64 + size_t(x)] & 0xFFFFFFu; };
  EXPECT_EQ(at(8, 4), 0xFFFFFFu);
  EXPECT_EQ(at(17, 9), 0xFFFFFFu);
  EXPECT_EQ(at(18, 9), 0u);
  EXPECT_EQ(at(7, 4), 0u);
  EXPECT_EQ(at(12, 10), 0u);
  EXPECT_EQ(at(45, 35), 0u);
  EXPECT_EQ(at(51, 1), 0xFFFFFFu);
}

// Buttons stand in GUI coordinates: a press is mapped from the window through the GUI layer, and
// the overlay is drawn where the GUI layer puts the button.
TEST_F(VirtualButtonsDrawTest, PressesAndTheOverlayFollowTheGUILayer) {
  enum Setting { kSize, kLetterboxedSize, kMaximise };
  struct Case {
    Setting setting;
    int pressX, pressY;
    bool hit;
    int insideX, insideY, outsideX, outsideY;  // window pixels just inside and outside the overlay
  } cases[] = {
      // A 32 x 24 GUI over the 64 x 48 window: the button's GUI (0, 0)-(16, 12) is window (0, 0)-(32, 24).
      {kSize, 20, 20, true, 31, 23, 33, 25},
      {kSize, 33, 10, false, 31, 23, 33, 25},
      // The same GUI over a 32 x 48 application surface kept in the middle: GUI x 1:1 from window
      // x 16, GUI y 1:2.
      {kLetterboxedSize, 20, 20, true, 31, 23, 33, 25},
      {kLetterboxedSize, 10, 10, false, 31, 23, 33, 25},
      // Maximised at scale 2: GUI (10, 10) is window (20, 20).
      {kMaximise, 20, 20, true, 31, 23, 33, 25},
      {kMaximise, 40, 30, false, 31, 23, 33, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.setting)) + " at " + std::to_string(c.pressX) + "," + std::to_string(c.pressY));
    GR_GUI_Reset();
    GR_DeviceState().keepAspect = c.setting == kLetterboxedSize;
    AppSurface().width = 32, AppSurface().height = 48, AppSurface().inUse = true;
    if (c.setting == kMaximise)
      GR_GUI_SetMaximise(2, 2, kGUINoOffset, kGUINoOffset);
    else
      GR_GUI_SetSize(32, 24);
    IO_VirtualButtonsClear();
    const int slot = Add(0, 0, 16, 12, 'G');
    Motion(c.pressX, c.pressY);
    Button(true, SDL_BUTTON_LEFT, c.pressX, c.pressY);
    Frame();
    EXPECT_EQ(IO_KeyPressed('G'), c.hit);
    Button(false, SDL_BUTTON_LEFT, c.pressX, c.pressY);
    Frame();
    Frame();

    if (c.setting == kMaximise) continue;  // the overlay is placed by the GUI size alone
    IO_VirtualButtons()->slots[slot].flags |= kVirtualButtonVisible;
    GR_Clear(0xFF000000u, 1.0f, 0, 7);
    IO_DrawVirtualButtons();
    const std::vector<uint32_t> pixels = Pixels();
    const auto at = [&](int x, int y) { return pixels[size_t(y) * 64 + size_t(x)] & 0xFFFFFFu; };
    const int left = c.setting == kLetterboxedSize ? 16 : 0;
    EXPECT_EQ(at(left, 0), 0xFFFFFFu);
    if (left > 0) {
      EXPECT_EQ(at(left - 1, 0), 0u);
    }
    EXPECT_EQ(at(c.insideX, c.insideY), 0xFFFFFFu);
    EXPECT_EQ(at(c.outsideX, c.outsideY), 0u);
  }
  GR_GUI_Reset();
  GR_DeviceState().keepAspect = false;
  AppSurface() = AppSurfaceState{};
}

}  // namespace
