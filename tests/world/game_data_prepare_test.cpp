// Module preparation and the texture step: the printed steps, the first failing step's message,
// and the display mode the option chunk's choices select.
#include <gtest/gtest.h>

#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "tests/world/game_data_fixture.h"

namespace {

// Collects each message box text; it is cleared before every check.
std::vector<std::string> g_messages;
struct MessagePlatform : PlatformServices {
  void ShowMessageBox(const char* text, const char*) override { g_messages.push_back(text); }
};
bool Fails() { return false; }
bool Works() { return true; }

TEST_F(GameDataTest, PrepareStopsAtTheFirstFailingStep) {
  MessagePlatform platform;
  PlatformServiceSlot().Set(&platform);
  g_messages.clear();
  // Constants succeeds and Scripts fails, so preparation stops after Script_Prepare with one
  // message, and later steps such as TimeLine_Prepare never print.
  GameData_SetPrepareStep(PrepareStep::Constants, Works);
  GameData_SetPrepareStep(PrepareStep::Scripts, Fails);
  EXPECT_FALSE(PrepareGame());
  EXPECT_EQ(g_messages, (std::vector<std::string>{"Failed to compile the scripts."}));
  EXPECT_TRUE(Printed("Extension_Prepare() \nCode_Constant_Prepare() \nScript_Prepare() \n")) << Console();
  EXPECT_FALSE(Printed("TimeLine_Prepare()"));

  // The room step never fails the preparation.
  GameData_SetPrepareStep(PrepareStep::Scripts, nullptr);
  // A failing room step still lets preparation finish, shows no message and prints every remaining
  // step.
  GameData_SetPrepareStep(PrepareStep::Rooms, Fails);
  g_messages.clear();
  EXPECT_TRUE(PrepareGame());
  EXPECT_TRUE(g_messages.empty());
  EXPECT_TRUE(Printed("Room_Prepare() \nSound_Prepare() \nInitGraphics() \nFinished PrepareGame() \n")) << Console();
  // Every step is cleared up to PrepareStep::Count, so later tests run with no stubbed steps.
  for (int step = 0; step < int(PrepareStep::Count); ++step) GameData_SetPrepareStep(PrepareStep(step), nullptr);
  PlatformServiceSlot().Set(nullptr);
}

// Keeps the last display mode and device arguments. deviceWorks sets what device creation returns.
struct ModeRender : RenderServices {
  std::vector<int> mode;
  std::vector<int> device;
  void GR_SetDisplayMode(int w, int h, int f, int d) override { mode = {w, h, f, d}; }
  bool GR_D3D_Init(int w, int h, unsigned flags) override {
    device = {w, h, int(flags)};
    return deviceWorks;
  }
  bool deviceWorks = true;
};

TEST_F(GameDataTest, InitTexturesSetsTheChosenDisplayModeAndMakesTheDevice) {
  ModeRender render;
  RenderServiceSlot().Set(&render);
  // The header's width, height and info flags are passed unchanged to device creation.
  Header().windowWidth = 1280;
  Header().windowHeight = 688;
  Header().infoFlags = 0x08D2;

  EXPECT_TRUE(InitTextures());
  EXPECT_TRUE(render.mode.empty());  // the options do not ask for a display mode
  EXPECT_EQ(render.device, (std::vector<int>{1280, 688, 0x08D2}));
  EXPECT_TRUE(Printed("GR_D3D_Init()\nBackground_InitTextures()\nSprite_InitTextures()\nFont_InitTextures()\n"));

  struct Case {
    int depth, resolution, frequency;
    std::vector<int> expected;
  };
  // Depth 1 gives 16 and 2 gives 32. Resolution 1, 4 and 6 give 320x240, 1024x768 and 1600x1200,
  // and frequency 1, 3 and 5 give 60, 85 and 120. Choices of 0, or of 3, 7 and 6, give -1
  // throughout, while a depth of -1 gives -1 only for depth.
  const Case cases[] = {{1, 1, 1, {320, 240, 60, 16}},   {2, 6, 5, {1600, 1200, 120, 32}},
                        {0, 0, 0, {-1, -1, -1, -1}},     {3, 7, 6, {-1, -1, -1, -1}},
                        {-1, 4, 3, {1024, 768, 85, -1}}};
  // Until this flag is set, no display mode is requested at all.
  Options().flags[kOptionSetDisplayMode] = true;
  for (const Case& c : cases) {
    Options().colourDepthChoice = c.depth;
    Options().resolutionChoice = c.resolution;
    Options().frequencyChoice = c.frequency;
    EXPECT_TRUE(InitTextures());
    EXPECT_EQ(render.mode, c.expected) << c.depth << " " << c.resolution << " " << c.frequency;
  }
  // A failing device creation makes the whole texture step fail.
  render.deviceWorks = false;
  EXPECT_FALSE(InitTextures());
  RenderServiceSlot().Set(nullptr);
}

}  // namespace
