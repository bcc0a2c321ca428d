// Input through whole runs of a small compiled game. It logs, in every step, the keys that
// keyboard_check_pressed and keyboard_check report (recording files are written and read by an
// independent Python tool), and the gamepad events that reach it asynchronously.
#include "engine/platform/input_recording.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_registration.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/platform/dialogs.h"
#include "engine/platform/input.h"
#include "engine/world/command_line.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"
#include "engine/world/main_loop.h"
#include "engine/world/runner.h"
#include "tools/datapack/datapack.h"

namespace fs = std::filesystem;

namespace {

FunctionReference g_checkPressed{"keyboard_check_pressed", 0}, g_check{"keyboard_check", 0};
FunctionReference* g_functions[] = {&g_checkPressed, &g_check, nullptr};

std::vector<std::string> g_log;
int g_stepsToRun = 0;
// What the game does in a step after logging it (step number).
std::function<void(int)> g_inStep;

// The keys from 2 to 255 for which the built-in answers 1, as " K K ...".
std::string KeysWhere(FunctionReference& builtin, CInstance* self, CInstance* other) {
  std::string keys;
  for (int k = 2; k < 256; ++k) {
    Value key = Value::MakeReal(k), result = Value::MakeUndefined();
    Value* args[] = {&key};
    Function_CallByIndex(self, other, result, 1, builtin.id, args);
    if (result.real == 1) keys += " " + std::to_string(k);
  }
  return keys;
}

void Object_oPlayer_Step_0(CInstance* self, CInstance* other) {
  const int step = int(g_log.size());
  g_log.push_back(std::to_string(step) + " pressed" + KeysWhere(g_checkPressed, self, other) + " down" +
                  KeysWhere(g_check, self, other));
  if (g_inStep) g_inStep(step);
  if (step + 1 == g_stepsToRun) Game_End();
}

std::vector<std::string> g_asyncEvents;

// Other event 75: what async_load's map says.
void Object_oPlayer_Other_75(CInstance*, CInstance*) {
  const int map = OnlineService().AsyncLoadMap();
  Value type = Value::MakeUndefined(), pad = Value::MakeUndefined();
  DataService().DsMapFindValue(map, "event_type", &type);
  DataService().DsMapFindValue(map, "pad_index", &pad);
  const char* text = Value_GetStringText(&type);
  // The Step event has already logged this step.
  g_asyncEvents.push_back("step " + std::to_string(int(g_log.size()) - 1) + ": " + (text ? text : "?") + " " +
                          std::to_string(int(pad.real)));
  Value_Free(&type);
}

std::string g_traceNames[2];
CompiledCodeEntry g_code[2];
std::vector<uint8_t> g_image;

void Descriptor(GameCodeDescriptor* d) {
  *d = GameCodeDescriptor{};
  d->dataImage = g_image.data();
  d->dataImageSize = uint32_t(g_image.size());
  d->compiledCodeCount = 2;
  d->functionReferences = g_functions;
  d->codeTable = g_code;
}

std::vector<uint8_t> BuildGame() {
  datapack::GameDataWriter out;
  datapack::Header h;
  h.gameName = "input_recording";
  h.windowWidth = 64;
  h.windowHeight = 48;
  h.roomOrder = {0};
  h.lastInstanceId = 100001;
  h.featureSet = kFeatureGamepads;
  datapack::WriteHeader(out, h);
  datapack::Object player;
  player.name = "oPlayer";
  player.events[3] = {datapack::ObjectEvent{0, 0}};
  player.events[7] = {datapack::ObjectEvent{75, 1}};
  datapack::WriteObjects(out, {player});
  datapack::Room room;
  room.name = "rm_only";
  room.speed = 240;
  datapack::RoomInstance i;
  i.object = 0;
  i.id = 100001;
  room.instances = {i};
  datapack::WriteRooms(out, {room});
  return out.Build();
}

std::string RecorderTool() { return std::string(HOLDOUT_SOURCE_DIR) + "/tests/platform/input_frames.py"; }

// What the Python tool prints for a recording file, one entry per frame.
std::vector<std::string> ReadFrames(const fs::path& file) {
  std::vector<std::string> lines;
  FILE* p = popen(("python3 " + RecorderTool() + " read " + file.string()).c_str(), "r");
  if (!p) return lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, p)) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  pclose(p);
  return lines;
}

void PushKey(SDL_Scancode sc, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = sc;
  SDL_PushEvent(&e);
}

}  // namespace

// The frame layout, field by field, against the tool's reading of it.
// A played-back frame's pointer is the mouse the game reads (mouse_x and the views' mouse come
// from the first mouse device), as live input's is.
TEST(InputRecordFrame, PlaybackMovesTheMouseTheGameReads) {
  const fs::path file = fs::temp_directory_path() / ("pointer_" + std::to_string(::getpid()) + ".rec");
  InputState recorded{};
  recorded.mouseX = 123;
  recorded.mouseY = 45;
  uint8_t frame[kInputRecordFrameSize];
  InputRecord_Encode(recorded, frame);
  {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(frame, 1, sizeof frame, out), sizeof frame);
    std::fclose(out);
  }
  Input_Reset();
  IO_RecordOpen(InputRecordMode::Playback, file.c_str());
  IO_StartStep();
  EXPECT_EQ(IO_GetMouseX(0), 123);
  EXPECT_EQ(IO_GetMouseY(0), 45);
  IO_RecordClose();
  IO_RecordOpen(InputRecordMode::None, nullptr);
  Input_Reset();
  fs::remove(file);
}

TEST(InputRecordFrame, FieldsSitWhereTheFileFormatPutsThem) {
  InputState s{};
  s.lastChar = 0x20AC;
  s.keyboardString[1024] = 0x1234;
  s.lastKey = -2;
  s.keysPressed[255] = 1;
  s.mouseLastButton[9] = 3;
  s.mouseDown[9][2] = 1;
  s.wheelDown[9] = 1;
  s.cursor.y = -7;
  s.mouseY = 0x01020304;
  uint8_t frame[kInputRecordFrameSize];
  InputRecord_Encode(s, frame);
  const struct {
    size_t offset;
    std::vector<uint8_t> bytes;
  } expected[] = {{0, {0xAC, 0x20}},          {2050, {0x34, 0x12}}, {2052, {0xFE, 0xFF, 0xFF, 0xFF}},
                  {2827, {1}},                {2864, {3, 0, 0, 0}},       {2937, {1}},
                  {3017, {1}},                {3022, {0xF9, 0xFF, 0xFF, 0xFF}}, {3030, {4, 3, 2, 1}}};
  for (const auto& e : expected)
    EXPECT_EQ(std::vector<uint8_t>(frame + e.offset, frame + e.offset + e.bytes.size()), e.bytes) << e.offset;

  // Decoding gives the state back; a cut frame leaves the fields it does not reach alone.
  InputState back{};
  InputRecord_Decode(frame, sizeof frame, &back);
  EXPECT_EQ(std::memcmp(&back, &s, offsetof(InputState, deviceX)), 0);
  InputState cut{};
  cut.mouseY = 99;
  InputRecord_Decode(frame, 3031, &cut);
  EXPECT_EQ(cut.cursor.y, -7);
  EXPECT_EQ(cut.mouseY, 99);
}

class InputRecordingRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("input_recording_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    g_traceNames[0] = Code_ObjectEventTraceName("oPlayer", 3, 0);
    g_traceNames[1] = Code_ObjectEventTraceName("oPlayer", 7, 75);
    g_code[0] = CompiledCodeEntry{g_traceNames[0].c_str(), Object_oPlayer_Step_0, nullptr};
    g_code[1] = CompiledCodeEntry{g_traceNames[1].c_str(), Object_oPlayer_Other_75, nullptr};
    g_image = BuildGame();
    g_log.clear();
    g_asyncEvents.clear();
    g_inStep = nullptr;
    Render_RegisterServices();  // the real window, on SDL's offscreen driver
    Platform_RegisterServices();
    Data_RegisterServices();
    Online_RegisterServices();
    silenced_ = Console_Settings().silenceStdout;
    Console_Settings().silenceStdout = true;
  }
  void TearDown() override {
    Console_Settings().silenceStdout = silenced_;
    g_inStep = nullptr;
    Input_Reset();
    // The run leaves its descriptor source behind; later loads must not find the image.
    GameData_SetDescriptorSource(nullptr);
    GameData_Reset();
    Settings_Reset();
    PlatformServiceSlot().Set(nullptr);
    RenderServiceSlot().Set(nullptr);
    DataServiceSlot().Set(nullptr);
    OnlineServiceSlot().Set(nullptr);
    fs::remove_all(dir_);
  }

  int Run(std::vector<std::string> args, int steps) {
    g_stepsToRun = steps;
    args.insert(args.begin(), "holdout");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    const fs::path old = fs::current_path();
    fs::current_path(dir_);
    const int code = RunnerMain(int(argv.size()), argv.data(), Descriptor);
    fs::current_path(old);
    return code;
  }

  fs::path dir_;
  bool silenced_ = false;
};

TEST_F(InputRecordingRunTest, PlaybackFeedsTheGameTheRecordedKeys) {
  const fs::path file = dir_ / "keys.rec";
  // A held A from step 1, let go in step 3 while B goes down; Return and Space tapped in step 5.
  const std::string write = "python3 " + RecorderTool() + " write " + file.string() + " 7 1:65 3:-65,66 5:13,32";
  ASSERT_EQ(std::system(write.c_str()), 0);
  ASSERT_EQ(fs::file_size(file), 7 * kInputRecordFrameSize);

  // Live keys never reach a game that plays a recording back.
  g_inStep = [](int step) {
    if (step == 0) PushKey(SDL_SCANCODE_Z, true);
  };
  ASSERT_EQ(Run({"-playback", file.string()}, 9), 0);
  std::vector<std::string> expected = ReadFrames(file);
  ASSERT_EQ(expected.size(), 7u);
  EXPECT_EQ(expected[5], "5 pressed 13 32 down 13 32 66");
  // Past the end of the file the keys stay down, and nothing is pressed any more.
  expected.push_back("7 pressed down 13 32 66");
  expected.push_back("8 pressed down 13 32 66");
  EXPECT_EQ(g_log, expected);
}

TEST_F(InputRecordingRunTest, PlaybackOfAFileThatCannotBeOpenedGivesNoInput) {
  g_inStep = [](int step) {
    if (step == 0) PushKey(SDL_SCANCODE_Z, true);
  };
  ASSERT_EQ(Run({"-playback", (dir_ / "missing.rec").string()}, 3), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"0 pressed down", "1 pressed down", "2 pressed down"}));
}

TEST_F(InputRecordingRunTest, ARecordingHoldsWhatTheGameSawInEachStep) {
  const fs::path file = dir_ / "live.rec";
  // Keys typed while the game runs: each shows in the step after the one that typed it.
  g_inStep = [](int step) {
    if (step == 0) PushKey(SDL_SCANCODE_A, true);
    if (step == 2) {
      PushKey(SDL_SCANCODE_A, false);
      PushKey(SDL_SCANCODE_SPACE, true);
      PushKey(SDL_SCANCODE_SPACE, false);
    }
  };
  ASSERT_EQ(Run({"-record", file.string()}, 5), 0);
  EXPECT_EQ(fs::file_size(file), 5 * kInputRecordFrameSize);
  EXPECT_EQ(g_log, (std::vector<std::string>{"0 pressed down", "1 pressed 65 down 65", "2 pressed down 65",
                                             "3 pressed 32 down", "4 pressed down"}));
  EXPECT_EQ(ReadFrames(file), g_log);

  // Playing the recording back gives the same steps.
  const std::vector<std::string> recorded = g_log;
  g_log.clear();
  g_inStep = nullptr;
  ASSERT_EQ(Run({"-playback", file.string()}, 5), 0);
  EXPECT_EQ(g_log, recorded);
}

TEST_F(InputRecordingRunTest, PlaybackWinsWhenBothAreAsked) {
  const fs::path file = dir_ / "both.rec";
  ASSERT_EQ(std::system(("python3 " + RecorderTool() + " write " + file.string() + " 2 0:70").c_str()), 0);
  ASSERT_EQ(Run({"-record", file.string(), "-playback", file.string()}, 2), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"0 pressed 70 down 70", "1 pressed down 70"}));
  EXPECT_EQ(fs::file_size(file), 2 * kInputRecordFrameSize);  // read, never written
}

// Pads plugged in before the game starts are announced in its first step; one pulled out in
// step 1 is lost by step 2's poll and announced in that step. Both come as event 75 with async_load's map.
TEST_F(InputRecordingRunTest, GamepadEventsReachTheGame) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
  static int device = -1;
  device = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(device, 0) << SDL_GetError();
  g_inStep = [](int step) {
    if (step == 1) SDL_JoystickDetachVirtual(device);
  };
  ASSERT_EQ(Run({}, 4), 0);
  EXPECT_EQ(g_asyncEvents, (std::vector<std::string>{"step 0: gamepad discovered 0", "step 2: gamepad lost 0"}));
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}
