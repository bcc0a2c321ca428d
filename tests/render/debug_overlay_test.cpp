// The debug overlay: timing sections and their limits, the glyph text with tabs and codes outside
// its table, the print buffer, the tap sequences, the statistics and the per-frame drawing.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/console.h"
#include "engine/core/seams/platform_services.h"
#include "engine/render/builtin_images.h"
#include "engine/render/debug_overlay.h"
#include "engine/world/command_line.h"
#include "engine/world/room.h"
#include "tests/render/render_test_support.h"

namespace {

struct OV {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

class DebugOverlayTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    GR_Texture_SetEmbeddedTable(BuiltinImages_Table(), BuiltinImages_Size());
    DebugOverlay() = DebugOverlayState{};
    DebugOverlay_Reset();
    MainWindow().clientWidth = 200;
    MainWindow().clientHeight = 100;
    DebugOverlay_Flags() = kOverlayFPS;
    device_->keepAllVertices = true;
  }
  void TearDown() override {
    DebugOverlay() = DebugOverlayState{};
    DebugOverlay_Flags() = kOverlayFPS;
    MainWindow_Reset();
    Console_Reset();
    RecordingDeviceTest::TearDown();
  }
  // The vertices of every draw since the last call.
  std::vector<OV> Drawn() {
    GR_Batch_Flush();
    std::vector<OV> out;
    for (const std::vector<uint8_t>& draw : device_->drawnVertices) {
      const size_t at = out.size();
      out.resize(at + draw.size() / sizeof(OV));
      if (!draw.empty()) std::memcpy(out.data() + at, draw.data(), draw.size());
    }
    device_->drawnVertices.clear();
    return out;
  }
  static int GlyphWidth(char c) { return BuiltinImages_GlyphTable()[4 * (c - 32) + 2]; }
};

TEST_F(DebugOverlayTest, SectionsPastTheLimitsAreDroppedAndTheirEndsCloseTheOuterOne) {
  DebugOverlay_StartFrame();  // "Total" is section 0, open
  for (int i = 1; i < kOverlaySectionLimit - 1; ++i) {
    DebugOverlay_BeginSection(0xFF, "step");
    DebugOverlay_EndSection();
  }
  DebugOverlay_BeginSection(0x00FF00, "outer");  // record 1024
  EXPECT_EQ(DebugOverlay().sectionCount, kOverlaySectionLimit);
  DebugOverlay().sections[kOverlaySectionLimit - 1].end = 0;
  DebugOverlay_BeginSection(0x0000FF, "inner");  // the 1025th: not recorded
  EXPECT_EQ(DebugOverlay().sectionCount, kOverlaySectionLimit);
  EXPECT_EQ(DebugOverlay().depth, 2);
  DebugOverlay_EndSection();  // closes "outer"
  EXPECT_NE(DebugOverlay().sections[kOverlaySectionLimit - 1].end, 0u);
  EXPECT_EQ(DebugOverlay().depth, 1);
  EXPECT_STREQ(DebugOverlay().sections[kOverlaySectionLimit - 1].name, "outer");

  // Opened past 20 deep: dropped the same way.
  DebugOverlay_StartFrame();
  for (int i = 1; i < kOverlayOpenLimit; ++i) DebugOverlay_BeginSection(0xFF, "nested");
  EXPECT_EQ(DebugOverlay().depth, kOverlayOpenLimit);
  DebugOverlay_BeginSection(0xFF, "too deep");
  EXPECT_EQ(DebugOverlay().sectionCount, kOverlayOpenLimit);
  EXPECT_EQ(DebugOverlay().depth, kOverlayOpenLimit);
  for (int i = 0; i < kOverlayOpenLimit + 5; ++i) DebugOverlay_EndSection();
  EXPECT_EQ(DebugOverlay().depth, 0);
}

TEST_F(DebugOverlayTest, TextTabsAndCodesOutsideTheTable) {
  // a, b, tab, c at x 10: c starts at 64.
  const int width = DebugOverlay_DrawText(10.7f, 5, 1, 1, 0x0000FF, "ab\tc", 100);
  std::vector<OV> v = Drawn();
  ASSERT_EQ(v.size(), 18u);
  EXPECT_EQ(v[0].x, 10);
  EXPECT_EQ(v[12].x, 64);
  EXPECT_EQ(v[14].x, 64 + GlyphWidth('c'));
  EXPECT_EQ(width, 64 + GlyphWidth('c') - 10);
  EXPECT_EQ(v[0].colour, 0x00FF0000u);  // red, the top byte kept
  EXPECT_FLOAT_EQ(v[0].z, 0.7f);

  // Spaces advance without a quad; codes outside 32 to 136 neither draw nor advance.
  EXPECT_EQ(DebugOverlay_DrawText(0, 0, 2, 1, 0xFFFFFFFF, "a \x01\xF0" "b", 100), 2 * (GlyphWidth('a') + 7 + GlyphWidth('b')));
  v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[6].x, 2 * (GlyphWidth('a') + 7));
  EXPECT_EQ(DebugOverlay_TextWidth("a \x01\xF0" "b", 100), GlyphWidth('a') + 7 + GlyphWidth('b'));
  EXPECT_EQ(DebugOverlay_TextWidth("ab", 1), GlyphWidth('a'));
  // The telling rows of the glyph table.
  const unsigned char* t = BuiltinImages_GlyphTable();
  const int rows[][5] = {{32, 255, 2, 7, 13}, {33, 7, 2, 7, 13},   {48, 0, 17, 11, 13},
                         {64, 0, 32, 13, 13}, {65, 14, 32, 11, 13}, {97, 11, 65, 9, 14}};
  for (const auto& r : rows)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t[4 * (r[0] - 32) + k], r[k + 1]) << r[0];
  EXPECT_EQ(DebugOverlay().lineHeight, 15);
}

TEST_F(DebugOverlayTest, PrintsAreCutAtTheBuffer) {
  const std::string longText(3000, 'a');
  DebugOverlay_Print(0, 0, 0xFFFFFFFF, "%s", longText.c_str());
  EXPECT_EQ(Drawn().size(), size_t(kOverlayPrintLimit - 1) * 6);
  EXPECT_EQ(DebugOverlay_PrintOutlined(0, 0, 0xFF000000, 0xFFFFFFFF, nullptr), 0);
  EXPECT_EQ(DebugOverlay_PrintOutlined(5, 5, 0xFF000000, 0xFFFFFFFF, "%s", "ab"),
            GlyphWidth('a') + GlyphWidth('b') + 2);
  EXPECT_EQ(Drawn().size(), 5u * 12);
}

TEST_F(DebugOverlayTest, TapSequencesAdvanceResetAndComplete) {
  int length = 0;
  const uint32_t* open = DebugOverlay_OpenSequence(&length);
  ASSERT_EQ(length, 7);
  // The centre of a step's cell on the 200 x 100 client.
  auto tap = [&](int* progress, const uint32_t* sequence, int n, int step) {
    const int column = int(sequence[step] & 0xFF), row = int(sequence[step] >> 8 & 0xFF);
    return DebugOverlay_MatchTapPattern(progress, sequence, n, column * 20 + 10, row * 10 + 5);
  };
  int progress = 0;
  EXPECT_FALSE(tap(&progress, open, 7, 0));
  EXPECT_EQ(progress, 1);
  EXPECT_FALSE(DebugOverlay_MatchTapPattern(&progress, open, 7, -30, 5));  // outside the grid
  EXPECT_FALSE(DebugOverlay_MatchTapPattern(&progress, open, 7, 250, 5));
  EXPECT_EQ(progress, 1);
  EXPECT_FALSE(DebugOverlay_MatchTapPattern(&progress, open, 7, 10, 95));  // a wrong cell
  EXPECT_EQ(progress, 0);
  for (int step = 0; step < 6; ++step) EXPECT_FALSE(tap(&progress, open, 7, step));
  EXPECT_TRUE(tap(&progress, open, 7, 6));
  EXPECT_EQ(progress, 0);
  const uint32_t* toggles = DebugOverlay_ToggleSequence(&length);
  ASSERT_EQ(length, 8);
  for (int step = 0; step < 7; ++step) EXPECT_FALSE(tap(&progress, toggles, 8, step));
  EXPECT_TRUE(tap(&progress, toggles, 8, 7));
}

// The left button of mouse device 0, released at a position or not.
class TappingPlatform : public PlatformServices {
 public:
  bool released = false;
  int x = 0, y = 0;
  bool IO_MouseButtonReleased(int button, int device) override { return released && button == 1 && device == 0; }
  int IO_GetMouseX(int device) override { return device == 0 ? x : -1000; }
  int IO_GetMouseY(int device) override { return device == 0 ? y : -1000; }
};

TEST_F(DebugOverlayTest, TapsOfTheMouseOpenTheMenuAndSwitchItsToggles) {
  TappingPlatform mouse;
  PlatformServiceSlot().Set(&mouse);
  // Drawing 400 x 200 on the 200 x 100 client; without a room the mouse is taken as it is.
  GR_DeviceState().backBufferWidth = 400;
  GR_DeviceState().backBufferHeight = 200;
  auto frame = [&](int x, int y, bool released = true) {
    mouse.x = x, mouse.y = y, mouse.released = released;
    DebugOverlay_HandleInput();
    return DebugOverlay_Flags();
  };
  auto cell = [&](const uint32_t* sequence, int step) {
    return frame(int(sequence[step] & 0xFF) * 20 + 10, int(sequence[step] >> 8 & 0xFF) * 10 + 5);
  };
  int length = 0;
  const uint32_t* open = DebugOverlay_OpenSequence(&length);
  for (int step = 0; step < length; ++step) {
    // A frame without a release neither advances nor resets the sequence.
    frame(0, 0, false);
    EXPECT_EQ(cell(open, step), step + 1 < length ? kOverlayFPS : kOverlayFPS | kOverlayMenu) << step;
  }
  // Toggles are refused until the second sequence is tapped.
  EXPECT_EQ(frame(40, 18), kOverlayFPS | kOverlayMenu);
  const uint32_t* toggles = DebugOverlay_ToggleSequence(&length);
  for (int step = 0; step < length; ++step) cell(toggles, step);
  ASSERT_EQ(DebugOverlay_Flags(), kOverlayFPS | kOverlayMenu | kOverlayToggles);
  struct Case {
    int x, y;
    uint32_t flags;
  };
  const uint32_t shown = kOverlayMenu | kOverlayToggles;
  const Case taps[] = {
      {40, 18, shown},                            // "FPS" off
      {73, 25, shown | kOverlayFPS},              // and on again, at the corner of its box
      {40, 35, shown | kOverlayFPS | kOverlayAudio},  // "AUDIO"
      {74, 35, shown | kOverlayFPS | kOverlayAudio},  // just outside it
      {40, 50, shown | kOverlayFPS | kOverlayAudio},
      {150, 90, kOverlayFPS | kOverlayAudio},    // "CLOSE" hides the menu and its toggles
  };
  for (const Case& t : taps) EXPECT_EQ(frame(t.x, t.y), t.flags) << t.x << "," << t.y;

  // With a room the mouse is scaled to the room's size, or to the first view's port.
  DebugOverlay_Flags() = kOverlayMenu | kOverlayToggles;
  CRoom room;
  room.width = 100;
  room.height = 50;
  Room_SetCurrent(&room);
  EXPECT_EQ(frame(160, 72), kOverlayMenu | kOverlayToggles | kOverlayFPS);  // (40, 18)
  room.viewsEnabled = true;
  room.views[0].visible = true;
  room.views[0].wport = 200;
  room.views[0].hport = 100;
  EXPECT_EQ(frame(80, 36), kOverlayMenu | kOverlayToggles);  // (40, 18) again
  EXPECT_EQ(frame(160, 72), kOverlayMenu | kOverlayToggles);  // (80, 36): outside both
  Room_SetCurrent(nullptr);
  PlatformServiceSlot().Set(nullptr);
}

TEST_F(DebugOverlayTest, StatisticsWaitForAHundredFramesAndDump) {
  const auto dir = std::filesystem::temp_directory_path() / ("overlay_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Console_Settings().debugOutputFile = (dir / "console.txt").string();
  for (int i = 0; i < 100; ++i) {
    DebugOverlay_StartFrame();
    DebugOverlay_Draw();
  }
  DebugOverlay_DumpStats();
  std::ifstream in(dir / "console.txt");
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(printed.find(std::string(63, '-') + "\nminFPS, maxFPS, avgFPS\n2147483647, -2147483648, 30\n" +
                         std::string(63, '-') + "\n"),
            std::string::npos);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(DebugOverlay().frames, 100);
  DebugOverlay_Draw();  // the 101st frame still does not count
  EXPECT_EQ(DebugOverlay().minFPS, 2147483647);
  DebugOverlay_Draw();
  EXPECT_NE(DebugOverlay().minFPS, 2147483647);
  EXPECT_EQ(DebugOverlay().minFPS, DebugOverlay().maxFPS);
  EXPECT_GT(DebugOverlay().lastFPS, 0);
}

TEST_F(DebugOverlayTest, FrameDrawsTheFPSLineOnlyWithItsFlag) {
  DebugOverlay_Flags() = 0;
  DebugOverlay_StartFrame();
  DebugOverlay_Draw();
  EXPECT_TRUE(Drawn().empty());
  EXPECT_FALSE(DebugOverlay().started);
  DebugOverlay_Flags() = kOverlayFPS;
  DebugOverlay_StartFrame();
  DebugOverlay_BeginSection(0x00FF00, "Step");
  DebugOverlay_EndSection();
  DebugOverlay_Draw();
  const std::vector<OV> v = Drawn();
  // The text flushes before the bars' reservation ends: both reach the device.
  EXPECT_GT(v.size(), 12u);
  Matrix view;
  GR_GetMatrix(kMatrixView, &view);
  EXPECT_NE(view.m[3][2], 16000.0f);  // the matrices are given back
  DebugOverlay_Flags() = kOverlayFPS | kOverlayMenu;
  DebugOverlay_StartFrame();
  DebugOverlay_Draw();
  EXPECT_GT(Drawn().size(), v.size());
}

}  // namespace
