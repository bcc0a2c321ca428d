// Gamepads and legacy joysticks over SDL's virtual joysticks: discovery through the window's
// device-change messages, the per-step poll, the button and axis maps and flags, threshold, dead
// zone, triggers, vibration, the asynchronous events, and the joystick built-ins.
#include "engine/platform/gamepad.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/platform/input_builtins.h"
#include "engine/platform/interaction.h"
#include "tests/platform/input_test_support.h"

namespace {

// Each posted event as "sub-number: event_type pad_index"; the map is then destroyed.
struct PostedEvents : OnlineServices {
  std::vector<std::string> events;
  void AsyncEvent_PostMap(int map, int sub) override {
    // Both values start undefined, so a map missing either key still formats: a null string prints
    // as "?" and the pad number comes from whatever real the lookup leaves.
    Value type = Value::MakeUndefined(), pad = Value::MakeUndefined();
    DataService().DsMapFindValue(map, "event_type", &type);
    DataService().DsMapFindValue(map, "pad_index", &pad);
    const char* text = Value_GetStringText(&type);
    events.push_back(std::to_string(sub) + ": " + (text ? text : "?") + " " + std::to_string(int(pad.real)));
    // Only the type value is freed, because it alone holds a string.
    Value_Free(&type);
    DataService().DsMapDestroy(map);
  }
};

struct Rumble {
  int calls = 0;
  Uint16 low = 0, high = 0;
};
// SDL calls this for rumble on the virtual device. Plug passes rumble_ as userdata, so each call
// counts itself and keeps the last low and high strengths, and returning 0 reports success.
int SDLCALL RecordRumble(void* userdata, Uint16 low, Uint16 high) {
  auto* r = static_cast<Rumble*>(userdata);
  ++r->calls;
  r->low = low;
  r->high = high;
  return 0;
}

// Built-ins that return a string write it to text; the double they return is what the numeric
// checks compare.
double Call(const char* name, std::initializer_list<double> args = {}, std::string* text = nullptr) {
  return CallBuiltin(name, args, text);
}

class GamepadTest : public InputWindowTest {
 protected:
  // The function table is cleared before the gamepad built-ins are registered. Registration scans
  // for pads, so any events it posts are dropped and each test starts with an empty event list.
  void SetUp() override {
    Render_RegisterServices();
    InputWindowTest::SetUp();
    Data_RegisterServices();
    OnlineServiceSlot().Set(&posted_);
    Function_Free();
    RegisterGamepadFunctions();  // makes the pads and scans
    posted_.events.clear();
  }
  void TearDown() override {
    // The virtual pad is detached and closed before Gamepad_Shutdown, and the service slots are
    // emptied in the reverse order of SetUp.
    if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
    if (joystick_) SDL_JoystickClose(joystick_);
    Gamepad_Shutdown();
    Function_Free();
    OnlineServiceSlot().Set(nullptr);
    DataServiceSlot().Set(nullptr);
    InputWindowTest::TearDown();
    RenderServiceSlot().Set(nullptr);
  }

  // Plugs in a virtual controller with the standard buttons and axes, and opens it to drive it.
  void Plug() {
    // Value-initialising desc zeroes every field not set below, including unused callbacks.
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    // The button count runs through d-pad right, so the device has each standard button up to that
    // one.
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.name = "Holdout Test Pad";
    desc.userdata = &rumble_;
    desc.Rumble = RecordRumble;
    device_ = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device_, 0) << SDL_GetError();
    // The test keeps its own joystick handle because SDL's virtual setters need an open joystick.
    joystick_ = SDL_JoystickOpen(device_);
    ASSERT_NE(joystick_, nullptr);
  }
  void Unplug() {
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    SDL_JoystickDetachVirtual(device_);
    // Setting -1 makes TearDown skip the detach for a pad already pulled out.
    device_ = -1;
  }
  void SetAxis(SDL_GameControllerAxis axis, int value) { SDL_JoystickSetVirtualAxis(joystick_, axis, Sint16(value)); }
  // SDL reads a trigger's raw axis as 0 to 32767: finds the raw value it reads as the target.
  void SetTrigger(SDL_GameControllerAxis axis, int target) {
    // This binary search finds the lowest raw value whose controller reading is at least target.
    // The first mid is -32768 + 65535 / 2 = -1, and high always stays a value that reads at or
    // above target.
    SDL_GameController* c = SDL_GameControllerOpen(device_);
    ASSERT_NE(c, nullptr);
    int low = -32768, high = 32767;
    while (low < high) {
      const int mid = low + (high - low) / 2;
      SetAxis(axis, mid);
      // SDL_GameControllerUpdate makes the controller see the new raw value before it is read
      // back.
      SDL_GameControllerUpdate();
      if (SDL_GameControllerGetAxis(c, axis) < target)
        low = mid + 1;
      else
        high = mid;
    }
    SetAxis(axis, low);
    SDL_GameControllerUpdate();
    // The final check proves the reading equals target exactly, not just that it reaches it.
    EXPECT_EQ(SDL_GameControllerGetAxis(c, axis), target);
    SDL_GameControllerClose(c);
  }
  void SetButton(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
  }
  // Plugs the pad in and lets the window's device-change message find it.
  void Connect() {
    Plug();
    Step();
    ASSERT_EQ(Call("gamepad_is_connected", {0}), 1);
  }

  PostedEvents posted_;
  Rumble rumble_;
  int device_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

// These are engine codes passed to the built-ins. In the map test below, 0x8001 maps to slot 12
// and 0x8010 to slot 3.
constexpr double kFace1 = 0x8001, kPadR = 0x8010, kShoulderLB = 0x8007, kAxisLH = 0x8011, kAxisLV = 0x8012;

TEST_F(GamepadTest, ADeviceChangeFindsThePadAndPullingItOutLosesIt) {
  EXPECT_EQ(Call("gamepad_is_supported"), 1);
  // The table always reports four slots, whether or not any pad is plugged in.
  EXPECT_EQ(Call("gamepad_get_device_count"), 4);
  EXPECT_EQ(Call("gamepad_is_connected", {0}), 0);
  Connect();
  // Every pad event is posted with sub-number 75.
  EXPECT_EQ(posted_.events, (std::vector<std::string>{"75: gamepad discovered 0"}));
  std::string description;
  Call("gamepad_get_description", {0}, &description);
  EXPECT_EQ(description, "Holdout Test Pad");
  EXPECT_EQ(Call("gamepad_button_count", {0}), 16);
  EXPECT_EQ(Call("gamepad_axis_count", {0}), 4);

  SetButton(SDL_CONTROLLER_BUTTON_A, true);
  Step();
  EXPECT_EQ(Call("gamepad_button_value", {0, kFace1}), 1);
  // The next poll after the pad is pulled out loses it: values 0, no buttons, its slot reported.
  Unplug();
  Step();
  EXPECT_EQ(posted_.events.back(), "75: gamepad lost 0");
  EXPECT_EQ(Call("gamepad_is_connected", {0}), 0);
  EXPECT_EQ(Call("gamepad_button_value", {0, kFace1}), 0);
  EXPECT_EQ(Call("gamepad_button_count", {0}), 0);
  Call("gamepad_get_description", {0}, &description);
  EXPECT_EQ(description, "");
  // Plugged back, it is found again by the next device-change message.
  Connect();
  EXPECT_EQ(posted_.events.back(), "75: gamepad discovered 0");
  // A restarted game learns the pads that are already there.
  posted_.events.clear();
  // This posts a discovered event again for each pad already connected, without any device change.
  Gamepad_PostDiscoveredEvents();
  EXPECT_EQ(posted_.events, (std::vector<std::string>{"75: gamepad discovered 0"}));
  // Out of the table: 0 and the empty string.
  EXPECT_EQ(Call("gamepad_is_connected", {4}), 0);
  Call("gamepad_get_description", {-1}, &description);
  EXPECT_EQ(description, "");
}

TEST_F(GamepadTest, ButtonsAreEdgesAcrossPolls) {
  Connect();
  const struct {
    bool down;
    double check, pressed, released;
  } steps[] = {{true, 1, 1, 0}, {true, 1, 0, 0}, {false, 0, 0, 1}, {false, 0, 0, 0}};
  for (const auto& s : steps) {
    SetButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, s.down);
    Step();
    EXPECT_EQ(Call("gamepad_button_check", {0, kPadR}), s.check);
    EXPECT_EQ(Call("gamepad_button_check_pressed", {0, kPadR}), s.pressed);
    EXPECT_EQ(Call("gamepad_button_check_released", {0, kPadR}), s.released);
    // Raw index 3 reads the same button as kPadR, which maps to 3.
    EXPECT_EQ(Call("gamepad_button_check", {0, 3}), s.check);  // the raw index of d-pad right
  }
  EXPECT_EQ(Call("gamepad_button_check", {0, -1}), 0);
  EXPECT_EQ(Call("gamepad_button_check", {0, 16}), 0);
  // A threshold of 0 does not make numbers that name nothing count as down.
  Call("gamepad_set_button_threshold", {0, 0});
  // Index 16 is past the button count and stays 0. Face 1 was never pressed, yet its value 0 meets
  // a threshold of 0, so it reads as down.
  EXPECT_EQ(Call("gamepad_button_check", {0, 16}), 0);
  EXPECT_EQ(Call("gamepad_button_check", {0, kFace1}), 1);
}

TEST_F(GamepadTest, TriggersScaleTo255AndCountAsDownFromHalfWay) {
  Connect();
  const struct {
    int sdl;
    double check, value;
  } cases[] = {{16447, 0, 127.0 / 256}, {16448, 1, 0.5}, {32767, 1, 255.0 / 256}, {0, 0, 0}};
  for (const auto& c : cases) {
    SetTrigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, c.sdl);
    Step();
    EXPECT_EQ(Call("gamepad_button_check", {0, kShoulderLB}), c.check) << c.sdl;
    EXPECT_DOUBLE_EQ(Call("gamepad_button_value", {0, kShoulderLB}), c.value) << c.sdl;
  }
}

TEST_F(GamepadTest, AxesTheirMapFlagsAndDeadZone) {
  Connect();
  SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 32767);  // fully down
  SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 19661);  // 0.6 to the right
  Step();
  // kAxisLV maps to 0x8001, raw axis 1 with the 0x8000 flag. The flag flips the sign, so SDL's
  // fully down value reads 1 here and -1 through raw index 1.
  EXPECT_EQ(Call("gamepad_axis_value", {0, kAxisLV}), 1);
  EXPECT_EQ(Call("gamepad_axis_value", {0, 1}), -1);
  EXPECT_NEAR(Call("gamepad_axis_value", {0, kAxisLH}), 0.6, 1e-4);
  // Axes read as buttons: the positive side, then the negative side of the y axis.
  EXPECT_NEAR(Call("gamepad_button_value", {0, 0x1000}), 0.6, 1e-4);
  EXPECT_EQ(Call("gamepad_button_value", {0, 0x1000 | 0x2000 | 1}), 1);
  EXPECT_EQ(Call("gamepad_button_value", {0, 0x1000 | 1}), 0);
  // A button read as an axis.
  SetButton(SDL_CONTROLLER_BUTTON_A, true);
  Step();
  // With 0x1000 the index names a button, and slot 12 is face 1, which is down.
  EXPECT_EQ(Call("gamepad_axis_value", {0, 0x1000 | 12}), 1);

  Call("gamepad_set_axis_deadzone", {0, 0.2});
  EXPECT_NEAR(Call("gamepad_get_axis_deadzone", {0}), 0.2, 1e-7);
  // The dead zone rescales what lies beyond it: (0.6 - 0.2) / (1 - 0.2) = 0.5.
  EXPECT_NEAR(Call("gamepad_axis_value", {0, kAxisLH}), 0.5, 1e-4);
  SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 3277);  // 0.1
  Step();
  // 3277 / 32767 is about 0.1, inside the 0.2 dead zone, so it reads 0.
  EXPECT_EQ(Call("gamepad_axis_value", {0, kAxisLH}), 0);
  // A dead zone of 1 leaves only the ends, which read as full deflection (never 0 / 0).
  Call("gamepad_set_axis_deadzone", {0, 1});
  SetAxis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  Step();
  EXPECT_EQ(Call("gamepad_axis_value", {0, kAxisLH}), -1);
  // Left y is still fully down from earlier, so it reads full deflection as well.
  EXPECT_EQ(Call("gamepad_axis_value", {0, kAxisLV}), 1);
  SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
  Step();
  // 30000 is short of the end, so it falls inside the dead zone.
  EXPECT_EQ(Call("gamepad_axis_value", {0, kAxisLH}), 0);
}

TEST_F(GamepadTest, SettingsOutsideTheirRangeAreReportedAndKeepTheOldValue) {
  // With dialogs off, the range error is printed to stdout, where the test can capture it.
  ShowErrorDialogs = false;
  ::testing::internal::CaptureStdout();
  Call("gamepad_set_button_threshold", {0, 1.5});
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Button threshold is outside the accepted range"), std::string::npos) << out;
  // The rejected 1.5 leaves the default threshold of 0.5.
  EXPECT_EQ(Call("gamepad_get_button_threshold", {0}), 0.5);
  // Both ends of the range are accepted.
  for (double accepted : {0.0, 1.0}) {
    Call("gamepad_set_button_threshold", {0, accepted});
    EXPECT_EQ(Call("gamepad_get_button_threshold", {0}), accepted);
  }
  ::testing::internal::CaptureStdout();
  Call("gamepad_set_axis_deadzone", {0, -0.1});
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Axis dead zone is outside the accepted range"),
            std::string::npos);
  // The rejected -0.1 leaves the default dead zone of 0.
  EXPECT_EQ(Call("gamepad_get_axis_deadzone", {0}), 0);
  ShowErrorDialogs = true;
}

TEST_F(GamepadTest, VibrationIsSentWithEveryPoll) {
  Connect();
  Call("gamepad_set_vibration", {0, 0.5, 2});
  Step();
  // Strengths scale to 0..65535 and are truncated: 0.5 gives 32767, and 2 is clamped to 65535.
  EXPECT_EQ(rumble_.low, 32767);
  EXPECT_EQ(rumble_.high, 65535);
  // A change reaches the controller with the next poll.
  Call("gamepad_set_vibration", {0, 0.25, -1});
  // Setting vibration sends nothing until the next poll.
  EXPECT_EQ(rumble_.low, 32767);
  Step();
  // 0.25 * 65535 = 16383.75 truncates to 16383, and -1 is clamped to 0.
  EXPECT_EQ(rumble_.low, 16383);
  EXPECT_EQ(rumble_.high, 0);
  ::testing::internal::CaptureStdout();
  // The virtual device has no LED callback, so only the printed message is checked.
  Call("gamepad_set_colour", {0, 0x00FF8040});
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("setting pad color to 0x14080ff"), std::string::npos);
}

TEST_F(GamepadTest, WithoutTheHeaderFlagPadsAreNeitherScannedNorPolled) {
  // With the feature flag cleared, neither the poll nor an explicit scan finds the plugged pad.
  Header().featureSet = 0;
  Plug();
  Step();
  XInput_ScanDevices();
  EXPECT_EQ(Call("gamepad_is_connected", {0}), 0);
  EXPECT_TRUE(posted_.events.empty());
  EXPECT_EQ(Call("gamepad_button_check", {0, kFace1}), 0);
}

TEST(GamepadMap, ButtonsAndAxes) {
  const std::pair<int, int> buttons[] = {{0x8001, 12}, {0x8004, 15}, {0x8005, 8},  {0x8008, 11}, {0x8009, 5},
                                         {0x800A, 4},  {0x800B, 6},  {0x800D, 0},  {0x8010, 3},  {0x8011, 0},
                                         {0x7FFF, 0x7FFF}, {3, 3}};
  // Codes without a map entry pass through unchanged, such as 0x7FFF and 3, and 0x8011 maps to
  // slot 0 like 0x800D.
  for (const auto& [in, out] : buttons) EXPECT_EQ(Gamepad_MapButton(in), out) << std::hex << in;
  // 0x8020 maps to 0, and a raw index such as 1 is left as it is.
  const std::pair<int, int> axes[] = {{0x8011, 0}, {0x8012, 0x8001}, {0x8013, 2}, {0x8014, 0x8003}, {0x8020, 0}, {1, 1}};
  for (const auto& [in, out] : axes) EXPECT_EQ(Gamepad_MapAxis(in), out) << std::hex << in;
}

// Legacy joysticks ------------------------------------------------------------------------------

class JoystickTest : public InputWindowTest {
 protected:
  void SetUp() override {
    InputWindowTest::SetUp();
    Function_Free();
    RegisterInteractionFunctions();
    // The joystick subsystem is started here because this fixture does not go through the gamepad
    // layer.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    desc.naxes = 3;
    desc.nbuttons = 12;
    desc.nhats = 1;
    desc.name = "Holdout Stick";
    device_ = SDL_JoystickAttachVirtualEx(&desc);
    // The built-ins read the first device, so the test needs its stick at index 0.
    ASSERT_EQ(device_, 0) << "another joystick is plugged in";
    joystick_ = SDL_JoystickOpen(device_);
  }
  void TearDown() override {
    SDL_JoystickClose(joystick_);
    SDL_JoystickDetachVirtual(device_);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    Function_Free();
    InputWindowTest::TearDown();  // closes the input layer's joysticks
  }
  int device_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

TEST_F(JoystickTest, TheFirstJoystickAnswersAndTheSecondIsMissing) {
  std::string name;
  EXPECT_EQ(Call("joystick_exists", {1}), 1);
  EXPECT_EQ(Call("joystick_exists", {7}), 1);  // any number but 2 is the first
  EXPECT_EQ(Call("joystick_exists", {2}), 0);
  Call("joystick_name", {1}, &name);
  EXPECT_EQ(name, "Holdout Stick");
  Call("joystick_name", {2}, &name);
  EXPECT_EQ(name, "");
  EXPECT_EQ(Call("joystick_axes", {1}), 3);
  EXPECT_EQ(Call("joystick_axes", {2}), 0);
  EXPECT_EQ(Call("joystick_buttons", {1}), 12);
  EXPECT_EQ(Call("joystick_has_pov", {1}), 1);
  EXPECT_EQ(Call("joystick_has_pov", {2}), 0);
  // 101 is the direction reported when no stick answers, the same as a centred stick.
  EXPECT_EQ(Call("joystick_direction", {2}), 101);
  EXPECT_EQ(Call("joystick_pov", {2}), -1);
  EXPECT_EQ(Call("joystick_xpos", {2}), 0);
}

TEST_F(JoystickTest, PositionsButtonsHatAndDirection) {
  const struct {
    int x, y;
    Uint8 hat;
    double xpos, pov, direction;
  } cases[] = {
      {0, 0, SDL_HAT_CENTERED, 1.0 / 32767, -1, 101},   {-32768, -32768, SDL_HAT_RIGHT, -1, 90, 103},
      {32767, 32767, SDL_HAT_LEFTUP, 65535.0 / 32767 - 1, 315, 99}, {-1, 0, SDL_HAT_DOWN, 0, 180, 101},
  };
  for (const auto& c : cases) {
    SDL_JoystickSetVirtualAxis(joystick_, 0, Sint16(c.x));
    SDL_JoystickSetVirtualAxis(joystick_, 1, Sint16(c.y));
    SDL_JoystickSetVirtualHat(joystick_, 0, c.hat);
    EXPECT_NEAR(Call("joystick_xpos", {1}), c.xpos, 1e-6) << c.x;
    EXPECT_EQ(Call("joystick_pov", {1}), c.pov) << int(c.hat);
    EXPECT_EQ(Call("joystick_direction", {1}), c.direction) << c.x << "," << c.y;
  }
  SDL_JoystickSetVirtualButton(joystick_, 0, 1);
  SDL_JoystickSetVirtualButton(joystick_, 11, 1);
  // Button numbers start at 1, so 1 reads SDL button 0 and 12.4 reads button 11. Numbers 0 and 33
  // name no button.
  EXPECT_EQ(Call("joystick_check_button", {1, 1}), 1);
  EXPECT_EQ(Call("joystick_check_button", {1, 12.4}), 1);
  EXPECT_EQ(Call("joystick_check_button", {1, 2}), 0);
  EXPECT_EQ(Call("joystick_check_button", {1, 33}), 0);
  EXPECT_EQ(Call("joystick_check_button", {1, 0}), 0);
  // The step's joystick events read the same device.
  int x = 0, y = 0;
  unsigned buttons = 0;
  ASSERT_TRUE(PlatformService().Joystick_Read(0, &x, &y, &buttons));
  // SDL buttons 0 and 11 set bits 0 and 11, which makes 0x801.
  EXPECT_EQ(buttons, 0x801u);
  // Device 1 does not exist, so the read fails.
  EXPECT_FALSE(PlatformService().Joystick_Read(1, &x, &y, &buttons));
}

}  // namespace
