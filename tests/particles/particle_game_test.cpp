// A whole game through the runner: its control object makes a particle system at depth 0 through
// the particle built-ins, between an instance drawn behind it (depth 10) and one drawn in front
// (depth -10); the window read back in Draw GUI End shows the three in that order.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/particle_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/particles/particle_system.h"
#include "engine/render/screen_drawing.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_data.h"
#include "engine/world/runner.h"
#include "tests/builtin_call.h"
#include "tests/render/render_test_support.h"
#include "tests/world/handler_code.h"
#include "tools/datapack/datapack.h"

namespace {

// The window and the room share this size.
constexpr int kW = 64, kH = 48;
// The values are the objects' positions in the vector built by BuildGame.
enum Obj : int32_t { kBack = 0, kFront = 1, kControl = 2 };

// The handlers are plain functions, so they report back to the test through these globals.
// g_system stays -1 until the create event runs.
std::vector<uint32_t> g_window;
int g_steps = 0;
double g_system = -1, g_countAfterStep = -1;

double Call(const char* name, std::vector<double> reals) {
  return CallBuiltinByName(name, reals).real;
}

void ControlCreate(CInstance*, CInstance*) {
  g_system = Call("part_system_create", {});
  const double type = Call("part_type_create", {});
  Call("part_type_shape", {type, 2});  // a square, 32 x 32 at size 0.5
  Call("part_type_size", {type, 0.5, 0.5, 0, 0});
  Call("part_type_colour1", {type, 0x0000FF});  // red
  // A life of 2 lets this particle survive the first step's update.
  Call("part_type_life", {type, 2, 2});
  Call("part_particles_create", {g_system, 32, 24, type, 1});
  // A second, short-lived particle at the top right that the step's update removes.
  const double brief = Call("part_type_create", {});
  Call("part_type_life", {brief, 1, 1});
  // With a life of 1, the first step's update removes this particle before the frame is drawn.
  Call("part_particles_create", {g_system, 56, 4, brief, 1});
}
void ControlStep(CInstance*, CInstance*) {
  // The game ends on the second step, so the GUI End capture sees only the frame after the first
  // step.
  if (++g_steps == 2) WorldService().Game_End();
}
void ControlGUIEnd(CInstance*, CInstance*) {
  // Only the frame after step 1 is captured.
  if (g_steps != 1) return;
  g_countAfterStep = Call("part_particles_count", {g_system});
  // Queued draws are flushed first so that the read-back pixels include them.
  GR_Batch_Flush();
  g_window.assign(size_t(kW) * kH, 0);
  GR_Device()->ReadPixels(0, 0, kW, kH, g_window.data());
}
// The back instance fills the window and the front one covers only x below 32. The particle's 32 x
// 32 square around (32, 24) is therefore partly under the front instance and partly over the back
// one.
void BackDraw(CInstance*, CInstance*) { DrawRectangle(0, 0, kW, kH, 0xFF0000FFu); }   // blue
void FrontDraw(CInstance*, CInstance*) { DrawRectangle(0, 0, 32, kH, 0xFF00FF00u); }  // green

HandlerCode g_handlers({
    {"oControl", kControl, kEventCreate, 0, ControlCreate},
    {"oControl", kControl, kEventStep, 0, ControlStep},
    {"oControl", kControl, kEventDraw, kDrawEventGUIEnd, ControlGUIEnd},
    {"oBack", kBack, kEventDraw, kDrawEventDraw, BackDraw},
    {"oFront", kFront, kEventDraw, kDrawEventDraw, FrontDraw},
});
std::vector<uint8_t> g_image;
GameCodeDescriptor g_descriptor;
void Descriptor(GameCodeDescriptor* d) { *d = g_descriptor; }

std::vector<uint8_t> BuildGame() {
  datapack::GameDataWriter out;
  datapack::Header header;
  header.gameName = "particles";
  header.windowWidth = kW, header.windowHeight = kH;
  header.lastInstanceId = 100010;
  header.roomOrder = {0};
  datapack::WriteHeader(out, header);
  datapack::WriteOptions(out, datapack::Options{});
  std::vector<datapack::Object> objects(3);
  objects[kBack].name = "oBack", objects[kBack].depth = 10;
  objects[kFront].name = "oFront", objects[kFront].depth = -10;
  objects[kControl].name = "oControl", objects[kControl].depth = -100;
  g_handlers.AddEvents(objects);
  datapack::WriteObjects(out, objects);
  datapack::Room room;
  room.name = "rm_particles";
  room.speed = 240;
  room.width = kW, room.height = kH;
  for (int32_t object : {kControl, kFront, kBack}) {
    datapack::RoomInstance placed;
    placed.object = object, placed.id = 100001 + object;
    room.instances.push_back(placed);
  }
  datapack::WriteRooms(out, {room});
  return out.Build();
}

class ParticleGameTest : public ::testing::Test {
 protected:
  void TearDown() override {
    RenderServiceSlot().Set(nullptr);
    ResourceServiceSlot().Set(nullptr);
    ParticleServiceSlot().Set(nullptr);
    GameData_ResetChunkReaders();
    GameData_Reset();
    GR_ScreenDrawing_Reset();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_ = std::filesystem::temp_directory_path() / ("particle_game_" + std::to_string(::getpid()));
};

TEST_F(ParticleGameTest, ASystemIsDrawnBetweenTheInstancesAroundItsDepth) {
  g_image = BuildGame();
  g_descriptor = g_handlers.Descriptor();
  g_descriptor.dataImage = g_image.data();
  g_descriptor.dataImageSize = uint32_t(g_image.size());
  Render_RegisterServices();
  Resources_RegisterServices();
  Particles_RegisterServices();
  std::filesystem::create_directories(dir_);
  ASSERT_EQ(RunGame(Descriptor, (dir_ / "console.txt").string(), true), 0);

  ASSERT_EQ(g_window.size(), size_t(kW) * kH);
  auto at = [](int x, int y) { return g_window[size_t(y) * kW + size_t(x)] & 0xFFFFFF; };
  EXPECT_EQ(at(40, 24), 0xFF0000u);  // the particle over the instance behind it
  EXPECT_EQ(at(20, 24), 0x00FF00u);  // the instance in front over the particle
  EXPECT_EQ(at(60, 4), 0x0000FFu);   // only the instance behind
  EXPECT_EQ(at(40, 4), 0x0000FFu);   // outside the square
  EXPECT_EQ(at(56, 4), 0x0000FFu);   // where the short-lived particle was
  // The step's update took the particle of life 1 away before the frame was drawn.
  EXPECT_EQ(g_countAfterStep, 1);
  // The game's end freed every system.
  EXPECT_EQ(ParticleSystem_Count(), 0);
}

}  // namespace
