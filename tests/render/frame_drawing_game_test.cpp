// Whole games through the runner, read back from the window: a room of a background, tiles,
// instances at several depths and a particle system drawn in depth order into a letterboxed
// application surface with the GUI over it; nesting limits from Draw and Draw GUI and the
// unbalanced frame; two views side by side and a view drawn into a surface.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/render/main_window.h"
#include "engine/render/screen_drawing.h"
#include "engine/render/surfaces.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_data.h"
#include "engine/world/game_state.h"
#include "engine/world/room.h"
#include "engine/world/runner.h"
#include "tests/render/fake_drawing_services.h"
#include "tests/world/handler_code.h"
#include "tools/datapack/datapack.h"

namespace {

constexpr int kWindowW = 128, kWindowH = 64;
constexpr uint32_t kWindowColour = 0x0000FF;  // red, as blue-green-red
constexpr uint32_t kRoomColour = 0x00FFFF;    // yellow
// Colours as the window's pixels read (0xRRGGBB).
constexpr uint32_t kRed = 0xFF0000, kYellow = 0xFFFF00;
constexpr uint32_t kBack = 0x203040, kA = 0x00C000, kP = 0xC000C0, kT = 0x0000C0, kD = 0x808080, kS2 = 0x00FFFF,
                   kB = 0xFFFFFF, kFore = 0x400000, kGui = 0xF08000, kPre = 0x0080F0;

enum class Scene { Merge, Nesting, Views, Eraser };
enum Obj : int32_t { kSprite = 0, kSprite2 = 1, kDrawer = 2, kControl = 3, kEraser = 4 };

Scene g_scene;
FakeResources* g_resources = nullptr;
std::vector<std::string> g_log;
std::vector<uint32_t> g_window;  // the last frame, read in Draw GUI End
int g_frame = 0;
int g_inner = -1;
std::vector<int> g_nested;  // targets set before the device stack was full: from Draw, from Draw GUI
std::string g_error;

uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

void ControlCreate(CInstance*, CInstance*) {
  GR_AppSurface_RequestResize(32, 32);
  if (g_scene == Scene::Merge) {
    GameState().cursorSprite = 1;
    GameState().cursorImage = 2;
    MainWindow().mouseX = 100, MainWindow().mouseY = 40;
  }
  g_inner = GR_Surface_Create(16, 16, -1);
  if (g_scene == Scene::Views) Room_GetCurrent()->views[2].surfaceId = g_inner;
}
void ControlStep(CInstance*, CInstance*) {
  ++g_frame;
  g_log.push_back("step " + std::to_string(g_frame));
  if (LastErrorText) g_error = LastErrorText->text;
  if (g_frame == 4) WorldService().Game_End();
}
void Log(const char* what) { g_log.push_back(what); }
// On the window, which was cleared just before: nothing clears it again before Post-Draw.
void ControlPre(CInstance*, CInstance*) {
  Log("pre");
  if (g_scene == Scene::Merge) DrawRectangle(0, 0, 4, 4, Opaque(kPre));
}
void ControlBegin(CInstance*, CInstance*) { Log("begin"); }
void ControlEnd(CInstance*, CInstance*) { Log("end"); }
void ControlPost(CInstance*, CInstance*) { Log("post"); }
void ControlGUIBegin(CInstance*, CInstance*) { Log("gui begin"); }
// Sets the inner surface until the device refuses, then resets as many.
int NestAll() {
  int set = 0;
  while (set < 20 && GR_Surface_SetTarget(0, g_inner)) ++set;
  for (int i = 0; i < set; ++i) GR_Surface_ResetTarget();
  return set;
}
void ControlGUI(CInstance*, CInstance*) {
  Log("gui");
  if (g_scene == Scene::Merge) DrawRectangle(0, 0, 4, 4, Opaque(kGui));
  if (g_scene == Scene::Views) GR_Surface_Draw(g_inner, 0, 0);
  if (g_scene == Scene::Nesting && g_frame == 1) g_nested.push_back(NestAll());
}
void ReadWindow() {
  GR_Batch_Flush();
  g_window.assign(size_t(kWindowW) * kWindowH, 0);
  GR_Device()->ReadPixels(0, 0, kWindowW, kWindowH, g_window.data());
}
void ControlGUIEnd(CInstance*, CInstance*) {
  Log("gui end");
  ReadWindow();
}
// The cursor is the last thing a frame draws: read the window once more after it.
void AfterCursor() {
  if (!g_log.empty() && g_log.back() == "gui end") ReadWindow();
}
void ControlDraw(CInstance*, CInstance*) {
  if (g_frame == 1) g_nested.push_back(NestAll());
  if (g_frame == 2) GR_Surface_SetTarget(0, g_inner);  // never reset
}
void DrawerDraw(CInstance*, CInstance*) {
  Log("draw");
  DrawRectangle(0, 24, 8, 32, Opaque(kD));
}
// Drawn before the tiles (it is deeper): from the second frame on it deletes them mid-merge.
void EraserDraw(CInstance*, CInstance*) {
  if (g_frame < 2) return;
  CRoom* room = Room_GetCurrent();
  while (room->TileCount() > 0) room->DeleteTileAt(0);
}

HandlerCode g_handlers({
    {"oControl", kControl, kEventCreate, 0, ControlCreate},
    {"oControl", kControl, kEventStep, 0, ControlStep},
    {"oControl", kControl, kEventDraw, kDrawEventPre, ControlPre},
    {"oControl", kControl, kEventDraw, kDrawEventBegin, ControlBegin},
    {"oControl", kControl, kEventDraw, kDrawEventEnd, ControlEnd},
    {"oControl", kControl, kEventDraw, kDrawEventPost, ControlPost},
    {"oControl", kControl, kEventDraw, kDrawEventGUIBegin, ControlGUIBegin},
    {"oControl", kControl, kEventDraw, kDrawEventGUI, ControlGUI},
    {"oControl", kControl, kEventDraw, kDrawEventGUIEnd, ControlGUIEnd},
    {"oControl", kControl, kEventDraw, kDrawEventDraw, ControlDraw},
    {"oDrawer", kDrawer, kEventDraw, kDrawEventDraw, DrawerDraw},
    {"oEraser", kEraser, kEventDraw, kDrawEventDraw, EraserDraw},
});
std::vector<uint8_t> g_image;
GameCodeDescriptor g_descriptor;
void Descriptor(GameCodeDescriptor* d) { *d = g_descriptor; }

datapack::RoomInstance Placed(int32_t object, int32_t id, int32_t x, int32_t y) {
  datapack::RoomInstance i;
  i.object = object, i.id = id, i.x = x, i.y = y;
  return i;
}

std::vector<uint8_t> BuildGame(Scene scene) {
  datapack::GameDataWriter out;
  datapack::Header header;
  header.gameName = "frames";
  header.windowWidth = kWindowW, header.windowHeight = kWindowH;
  header.infoFlags = kInfoKeepAspectRatio;
  header.lastInstanceId = 100010;
  header.roomOrder = {0};
  datapack::WriteHeader(out, header);
  datapack::Options options;
  options.windowColour = kWindowColour;
  datapack::WriteOptions(out, options);

  std::vector<datapack::Object> objects(5);
  const char* names[] = {"oSprite", "oSprite2", "oDrawer", "oControl", "oEraser"};
  for (int i = 0; i < 5; ++i) objects[size_t(i)].name = names[i];
  objects[kSprite].spriteWord = 0, objects[kSprite].depth = 10;
  objects[kSprite2].spriteWord = 1, objects[kSprite2].depth = -20;
  objects[kDrawer].spriteWord = 2, objects[kDrawer].depth = 5;
  objects[kControl].depth = -100;
  objects[kEraser].depth = 30;
  g_handlers.AddEvents(objects,
                   [scene](const ObjectHandler& h) { return h.code != ControlDraw || scene == Scene::Nesting; });
  datapack::WriteObjects(out, objects);

  datapack::Room room;
  room.name = "rm_frames";
  room.speed = 240;
  room.colour = kRoomColour;
  room.width = 32, room.height = 32;
  room.instances = {Placed(kControl, 100001, 0, 0)};
  if (scene == Scene::Merge || scene == Scene::Eraser) {
    if (scene == Scene::Eraser) room.instances.push_back(Placed(kEraser, 100005, 0, 0));
    room.instances.push_back(Placed(kSprite, 100002, 0, 8));
    room.instances.push_back(Placed(kDrawer, 100003, 0, 24));
    room.instances.push_back(Placed(kSprite2, 100004, 20, 20));
    room.backgrounds[0].visible = true, room.backgrounds[0].index = 0;
    room.backgrounds[0].tileHorizontally = room.backgrounds[0].tileVertically = false;
    room.backgrounds[1].visible = true, room.backgrounds[1].index = 2, room.backgrounds[1].foreground = true;
    room.backgrounds[1].x = room.backgrounds[1].y = 24;
    room.backgrounds[1].tileHorizontally = room.backgrounds[1].tileVertically = false;
    datapack::RoomTile tile;
    tile.x = 12, tile.y = 8, tile.background = 1, tile.depth = 10;
    room.tiles = {tile};
  }
  if (scene == Scene::Views) {
    room.width = 64;
    room.flags = 1;  // views enabled
    room.instances.push_back(Placed(kSprite, 100002, 0, 0));
    room.instances.push_back(Placed(kSprite2, 100003, 40, 0));
    auto view = [](int32_t xview, int32_t wview, int32_t hview, int32_t xport) {
      datapack::RoomView v;
      v.visible = true;
      v.xview = xview, v.yview = 0, v.wview = wview, v.hview = hview;
      v.xport = xport, v.yport = 0, v.wport = wview, v.hport = hview;
      return v;
    };
    room.views[0] = view(0, 16, 32, 0);
    room.views[1] = view(40, 16, 32, 16);
    room.views[2] = view(40, 16, 16, 0);  // into the inner surface (set at creation)
  }
  datapack::WriteRooms(out, {room});
  return out.Build();
}

class FrameDrawingGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("frame_drawing_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    g_log.clear(), g_window.clear(), g_nested.clear(), g_error.clear();
    g_frame = 0, g_inner = -1;
    // Sprites and backgrounds as solid rectangles; a particle system at depth 10.
    resources_.sprites[0] = FakeImage{16, 16, Opaque(kA)};
    resources_.sprites[1] = FakeImage{8, 8, Opaque(kB)};
    resources_.sprites[2] = FakeImage{24, 8, Opaque(kS2)};
    resources_.backgrounds[0] = FakeImage{32, 8, Opaque(kBack)};
    resources_.backgrounds[1] = FakeImage{16, 16, Opaque(kT)};
    resources_.backgrounds[2] = FakeImage{8, 8, Opaque(kFore)};
    particles_.systems = {{10, 4, 12, 20, 20, Opaque(kP)}};
    g_resources = &resources_;
    resources_.afterSpriteDraw = AfterCursor;
  }
  void TearDown() override {
    RenderServiceSlot().Set(nullptr);
    ResourceServiceSlot().Set(nullptr);
    ParticleServiceSlot().Set(nullptr);
    GameData_ResetChunkReaders();
    GameData_Reset();
    GR_ScreenDrawing_Reset();
    GR_Surface_Reset();
    g_resources = nullptr;
    std::filesystem::remove_all(dir_);
  }

  int Run(Scene scene) {
    g_scene = scene;
    if (scene == Scene::Views) resources_.sprites[1] = FakeImage{16, 32, Opaque(kB)}, resources_.sprites[0].height = 32;
    g_image = BuildGame(scene);
    g_descriptor = g_handlers.Descriptor();
    g_descriptor.dataImage = g_image.data();
    g_descriptor.dataImageSize = uint32_t(g_image.size());
    Render_RegisterServices();
    ResourceServiceSlot().Set(&resources_);
    ParticleServiceSlot().Set(&particles_);
    return RunGame(Descriptor, (dir_ / "console.txt").string(), true);
  }

  // The window's colour (0xRRGGBB) at the centre of a room pixel: the 32 x 32 application
  // surface is drawn twice its size from window x 32.
  static uint32_t Room(int x, int y) { return Window(32 + 2 * x + 1, 2 * y + 1); }
  static uint32_t Window(int x, int y) { return g_window[size_t(y) * kWindowW + size_t(x)] & 0xFFFFFF; }

  std::filesystem::path dir_;
  FakeResources resources_;
  FakeParticles particles_;
};

TEST_F(FrameDrawingGameTest, ARoomIsDrawnByDepthIntoALetterboxedApplicationSurface) {
  ASSERT_EQ(Run(Scene::Merge), 0);
  ASSERT_EQ(g_window.size(), size_t(kWindowW) * kWindowH);
  struct Case {
    int x, y;
    uint32_t colour;
    const char* what;
  } cases[] = {
      {2, 2, kBack, "background"},
      {30, 12, kYellow, "room colour"},
      {2, 10, kA, "instance at depth 10"},
      {6, 14, kP, "particles after the instance of their depth"},
      {14, 14, kT, "tile after the particles of its depth"},
      {14, 10, kT, "tile after the instance of its depth"},
      {22, 22, kB, "instance at depth -20 over the tile"},
      {26, 26, kFore, "foreground over everything"},
      {2, 28, kD, "the Draw event's own drawing"},
      {12, 28, kYellow, "no sprite for an object with a Draw event"},
  };
  for (const Case& c : cases) EXPECT_EQ(Room(c.x, c.y), c.colour) << c.what;
  // The bars beside the surface keep the window colour; the GUI starts at the surface's corner.
  EXPECT_EQ(Window(5, 30), kRed);
  EXPECT_EQ(Window(120, 30), kRed);
  EXPECT_EQ(Window(33, 1), kGui);
  EXPECT_EQ(Window(37, 1), kBack);
  EXPECT_EQ(Window(1, 1), kPre);
  // The cursor sprite at the mouse, in window pixels, over the bar.
  EXPECT_EQ(Window(102, 42), kB);
  EXPECT_EQ(Window(99, 42), kRed);
  // The events of one frame in their order.
  const std::vector<std::string> frame(g_log.begin() + 1, g_log.begin() + 10);
  EXPECT_EQ(frame, (std::vector<std::string>{"pre", "begin", "draw", "end", "post", "gui begin", "gui", "gui end",
                                             "step 2"}));
  for (const std::string& line : resources_.log) EXPECT_NE(line.rfind("sprite 2 ", 0), 0u) << line;
  // The cursor sprite (four frames, set at frame 2) shows the next frame every step, and after
  // its last its first again.
  std::vector<std::string> cursorFrames;
  for (const std::string& line : resources_.log)
    if (line.rfind("sprite 1 frame ", 0) == 0 && line.find(" ext ") != std::string::npos)
      cursorFrames.push_back(line.substr(15, 1));
  EXPECT_EQ(cursorFrames, (std::vector<std::string>{"3", "0", "1"}));
}

TEST_F(FrameDrawingGameTest, NestingLimitsAndTheUnbalancedFrame) {
  ASSERT_EQ(Run(Scene::Nesting), 0);
  // From Draw the application surface holds one of the eight device levels.
  EXPECT_EQ(g_nested, (std::vector<int>{7, 8}));
  EXPECT_EQ(g_error, "Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
  // The frame left unbalanced (frame 2) and those after it show no GUI.
  int frame = 0;
  std::vector<int> withGui;
  for (const std::string& line : g_log) {
    if (line.rfind("step ", 0) == 0) frame = std::stoi(line.substr(5));
    if (line == "gui") withGui.push_back(frame);
  }
  EXPECT_EQ(withGui, (std::vector<int>{1}));
}

TEST_F(FrameDrawingGameTest, TwoViewsAndAViewIntoASurface) {
  ASSERT_EQ(Run(Scene::Views), 0);
  ASSERT_EQ(g_window.size(), size_t(kWindowW) * kWindowH);
  EXPECT_EQ(Window(56, 40), kA);   // view 0: room x 0..16 in the left port
  EXPECT_EQ(Window(80, 40), kB);   // view 1: room x 40..56 in the right port
  EXPECT_EQ(Window(40, 8), kB);    // the surface view 2 drew into, drawn in the GUI
  EXPECT_EQ(Window(56, 8), kA);
  EXPECT_EQ(Window(10, 40), kRed);
}

TEST_F(FrameDrawingGameTest, ADrawEventThatDeletesTheTilesStillToComeEndsTheMergeCleanly) {
  ASSERT_EQ(Run(Scene::Eraser), 0);
  ASSERT_EQ(g_window.size(), size_t(kWindowW) * kWindowH);
  EXPECT_EQ(Room(26, 10), kYellow) << "the tile is gone";
  EXPECT_EQ(Room(2, 10), kA);
  EXPECT_EQ(Room(6, 14), kP);
  EXPECT_EQ(Room(22, 22), kB);
  int tilesDrawn = 0;
  for (const std::string& line : resources_.log) tilesDrawn += line.rfind("tile ", 0) == 0;
  EXPECT_EQ(tilesDrawn, 1) << "only in the first frame";
}

}  // namespace
