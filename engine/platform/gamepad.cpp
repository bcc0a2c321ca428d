// Gamepads over the XInput stand-in, and their built-ins.
#include "engine/platform/gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <memory>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/host/xinput.h"
#include "engine/world/header_chunk.h"

namespace {

// One entry per bit of the XInput button word; entries 10 and 11 are then overwritten with the
// trigger values, so those two bits never reach the game.
constexpr int kPadButtons = 16;
constexpr int kPadAxes = 4;
constexpr int kLeftTriggerButton = 10, kRightTriggerButton = 11;

// Owns the pads; a pad's position in the vector is also its XInput user index, as SlotOf and the
// XInput calls assume. warned makes XInput_WarnMissing print only once until Gamepad_Shutdown
// resets it.
struct GamepadModule {
  std::vector<std::unique_ptr<CGamepad>> pads;
  bool warned = false;
};
GamepadModule g_module;

// Scanning and polling need both the XInput library and the gamepad feature bit in the game
// header; without either, pads stay as Init left them.
bool Enabled() { return XInput_IsLoaded() && (Header().featureSet & kFeatureGamepads) != 0; }

// Linear search by pointer; -1 for a pad not in the table, which would then be posted as pad_index
// -1.
int SlotOf(const CGamepad* pad) {
  for (size_t i = 0; i < g_module.pads.size(); ++i)
    if (g_module.pads[i].get() == pad) return int(i);
  return -1;
}

// Builds a two-pair map: event_type as "gamepad discovered" or "gamepad lost", and pad_index. A
// negative handle means no map was made, so nothing is posted.
void PostConnection(const CGamepad* pad, bool connected) {
  const int32_t map = DataService().CreateDsMap(2, "event_type", 0.0, connected ? "gamepad discovered" : "gamepad lost",
                                                "pad_index", double(SlotOf(pad)), static_cast<const char*>(nullptr));
  if (map >= 0) OnlineService().AsyncEvent_PostMap(map, kGamepadAsyncEvent);
}

// Out-of-range indices, negative or past the end, read as 0 instead of failing.
float At(const std::vector<float>& values, int index) {
  return index >= 0 && index < int(values.size()) ? values[size_t(index)] : 0.0f;
}

// Converts one XInput state into the pad's float arrays, then sends the pad's motor levels back.
// So vibration set by the game takes effect at the next poll.
void XInput_UpdatePad(CGamepad* pad, const XInputState& state) {
  float buttons[kPadButtons];
  for (int i = 0; i < kPadButtons; ++i) buttons[i] = (state.gamepad.buttons >> i) & 1 ? 1.0f : 0.0f;
  // Triggers run 0..255, so they scale to just under 1. For example, 128 gives 0.5, which meets
  // the default threshold of 0.5 and counts as down.
  buttons[kLeftTriggerButton] = float(state.gamepad.leftTrigger) / 256.0f;
  buttons[kRightTriggerButton] = float(state.gamepad.rightTrigger) / 256.0f;
  // Sticks run -32768..32767, giving -1 up to just under 1.
  const float axes[kPadAxes] = {float(state.gamepad.thumbLX) / 32768.0f, float(state.gamepad.thumbLY) / 32768.0f,
                                float(state.gamepad.thumbRX) / 32768.0f, float(state.gamepad.thumbRY) / 32768.0f};
  pad->Update(buttons, axes);
  // Motors are clamped to 0..1 by SetVibration, so 1.0 becomes 65535 and the cast cannot overflow.
  const XInputVibration vibration{uint16_t(pad->leftMotor * 65535.0f), uint16_t(pad->rightMotor * 65535.0f)};
  XInputSetState(uint32_t(SlotOf(pad)), &vibration);
}

// The description is cleared first. SetConnected then posts "gamepad lost" once and zeroes the
// values.
void Lost(CGamepad* pad) {
  pad->SetDescription("");
  pad->SetConnected(false);
}

}  // namespace

// CGamepad ----------------------------------------------------------------------------------------

void CGamepad::Init(int buttonCount, int axisCount) {
  threshold = 0.5f;
  connected_ = false;
  buttonCount_ = buttonCount;
  axisCount_ = axisCount;
  deadZone = 0.0f;
  // All four arrays are sized here and keep these sizes until FreeArrays. ClearValues and Update
  // rely on that.
  previousButtons_.assign(size_t(buttonCount), 0.0f);
  buttons_.assign(size_t(buttonCount), 0.0f);
  axes_.assign(size_t(axisCount), 0.0f);
  previousAxes_.assign(size_t(axisCount), 0.0f);
  RunnerConsole.Output("GAMEPAD: %d axis values (last) at 0x%x\n", axisCount,
                       unsigned(reinterpret_cast<uintptr_t>(previousAxes_.data())));
  ClearValues();
  leftMotor = rightMotor = 0.0f;
  description_.clear();
}

void CGamepad::FreeArrays() {
  previousButtons_.clear();
  buttons_.clear();
  axes_.clear();
  previousAxes_.clear();
}

// Zeroes every value but keeps each array's size, so Buttons().size() stays at the button count
// even while disconnected.
void CGamepad::ClearValues() {
  for (auto* values : {&previousButtons_, &buttons_, &axes_, &previousAxes_}) values->assign(values->size(), 0.0f);
}

// The event goes out only on an actual change, so repeated scans of an absent pad post nothing.
void CGamepad::SetConnected(bool connected) {
  if (connected != connected_) {
    connected_ = connected;
    PostConnection(this, connected);
  }
  // Values are zeroed on every call while disconnected, not only on the change, so stale input
  // cannot survive.
  if (!connected_) ClearValues();
}

// Null or unchanged text is ignored. Longer text is cut to 512 bytes, which may split a multi-byte
// character.
void CGamepad::SetDescription(const char* text) {
  if (!text || description_ == text) return;
  description_.assign(text, std::min<size_t>(std::strlen(text), 512));
}

// The caller must supply at least buttonCount_ and axisCount_ values. Copying current to previous
// first is what lets the pressed and released checks see edges.
void CGamepad::Update(const float* buttons, const float* axes) {
  previousButtons_ = buttons_;
  previousAxes_ = axes_;
  buttons_.assign(buttons, buttons + buttonCount_);
  axes_.assign(axes, axes + axisCount_);
}

// Both outputs start at 0, so a negative button reads as never down.
void CGamepad::ButtonPair(int button, float* current, float* previous) const {
  *current = *previous = 0.0f;
  if (button < 0) return;
  // A number carrying kGamepadAxisAsButton reads an axis side as a button, through AxisAsButton,
  // for both the current and the previous frame.
  if (button & kGamepadAxisAsButton) {
    *current = AxisAsButton(button, axes_);
    *previous = AxisAsButton(button, previousAxes_);
    return;
  }
  *current = At(buttons_, button);
  *previous = At(previousButtons_, button);
}

// A number that names nothing is never down, whatever the threshold.
static bool Names(const CGamepad& pad, int button) {
  // Plain numbers must be below the array size, which stays fixed when disconnected.
  // Axis-as-button numbers always count as named.
  if (button < 0) return false;
  return (button & kGamepadAxisAsButton) != 0 || button < int(pad.Buttons().size());
}

// Down means at or above the threshold. With the default 0.5, a value of exactly 0.5 is down.
bool CGamepad::ButtonCheck(int button) const {
  float current, previous;
  ButtonPair(button, &current, &previous);
  return Names(*this, button) && current >= threshold;
}

// True only on the step where the value crosses up: previous below the threshold, current at or
// above it.
bool CGamepad::ButtonCheckPressed(int button) const {
  float current, previous;
  ButtonPair(button, &current, &previous);
  return Names(*this, button) && current >= threshold && previous < threshold;
}

// The mirror of ButtonCheckPressed: previous at or above the threshold, current below it.
bool CGamepad::ButtonCheckReleased(int button) const {
  float current, previous;
  ButtonPair(button, &current, &previous);
  return Names(*this, button) && current < threshold && previous >= threshold;
}

// The raw current value, with no threshold or Names check; unknown numbers give 0 through At.
float CGamepad::ButtonValue(int button) const {
  float current, previous;
  ButtonPair(button, &current, &previous);
  return current;
}

// The flag bits are stripped and the rest is the axis index. For example, 0x1000|0x2000|1 with
// axis 1 at -0.7 and deadZone 0.2 gives 0.7, while the same axis at +0.7 gives 0.
float CGamepad::AxisAsButton(int flags, const std::vector<float>& values) const {
  flags &= ~(kGamepadAxisAsButton | kGamepadIgnored);
  if (flags & kGamepadNegativeSide) {
    const float v = At(values, flags & ~kGamepadNegativeSide);
    return v < -deadZone ? std::fabs(v) : 0.0f;
  }
  const float v = At(values, flags);
  return v > deadZone ? v : 0.0f;
}

float CGamepad::AxisValue(int flags) const {
  if (flags < 0) return 0.0f;
  // In an axis call, kGamepadAxisAsButton reads a button's value as the axis.
  if (flags & kGamepadAxisAsButton) return At(buttons_, flags & ~kGamepadAxisAsButton);
  const float s = (flags & kGamepadInvert) ? -1.0f : 1.0f;
  const int axis = flags & ~kGamepadInvert;
  // flags is non-negative here, so only indices past the end need rejecting.
  if (axis >= int(axes_.size())) return 0.0f;
  double v = axes_[size_t(axis)];
  const double d = deadZone;
  // Values inside the dead zone become 0 and the rest is rescaled to the full range. For example,
  // d 0.2 and v 0.6 give (0.6-0.2)/0.8 = 0.5; v -1 stays -1.
  if (d > 0) {
    const double sign = v < 0 ? -1.0 : 1.0;
    if (std::fabs(v) < d)
      v = 0;
    else if (d >= 1)
      v = sign;  // a full dead zone leaves only the ends, which read as full deflection
    else
      v = sign * (std::fabs(v) - d) / (1 - d);
  }
  return float(v * s);
}

// Clamping to 0..1 keeps the 65535 scaling in XInput_UpdatePad in range.
void CGamepad::SetVibration(float left, float right) {
  leftMotor = std::clamp(left, 0.0f, 1.0f);
  rightMotor = std::clamp(right, 0.0f, 1.0f);
}

void CGamepad::SetColour(int /*colour*/) {}

// The pad table ---------------------------------------------------------------------------------

CGamepad* Gamepad_Get(int pad) {
  // Null for indices outside the table and for slots that Gamepad_SetCount added but nobody
  // filled.
  return pad >= 0 && pad < int(g_module.pads.size()) ? g_module.pads[size_t(pad)].get() : nullptr;
}
int Gamepad_Count() { return int(g_module.pads.size()); }
// Negative counts become 0. Shrinking destroys the pads cut off, and growing adds null slots.
void Gamepad_SetCount(int count) { g_module.pads.resize(size_t(std::max(0, count))); }

// XInput is loaded first, so the scan at the end can see devices. If it is missing, Enabled is
// false and the scan returns at once.
void Gamepad_Init() {
  XInput_Load();
  Gamepad_SetCount(kGamepadCount);
  for (auto& pad : g_module.pads) {
    pad = std::make_unique<CGamepad>();
    pad->Init(kPadButtons, kPadAxes);
  }
  XInput_ScanDevices();
}

// Arrays are freed before the pads are destroyed, then the library is unloaded. Clearing warned
// lets a later missing library be reported again.
void Gamepad_Shutdown() {
  for (auto& pad : g_module.pads)
    if (pad) pad->FreeArrays();
  g_module.pads.clear();
  XInputHost_Unload();
  g_module.warned = false;
}

// Re-announces every pad already connected, with no change of state.
void Gamepad_PostDiscoveredEvents() {
  for (auto& pad : g_module.pads)
    if (pad && pad->IsConnected()) PostConnection(pad.get(), true);
}

// The first 16 numbers from 0x8001 index the table, so 0x8001 gives 12 and 0x8009 gives 5. Other
// numbers at or above 0x8000 give 0.
int Gamepad_MapButton(int button) {
  if (button < 0x8000) return button;
  static constexpr int kIndices[] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
  const int n = button - 0x8001;
  return n >= 0 && n < int(std::size(kIndices)) ? kIndices[n] : 0;
}

// Numbers at or above 0x8000 that are not listed fall to axis 0. The 0x8012 and 0x8014 mappings
// carry kGamepadInvert, so AxisValue negates those axes.
int Gamepad_MapAxis(int axis) {
  if (axis < 0x8000) return axis;
  switch (axis) {
    case 0x8011: return 0;
    case 0x8012: return kGamepadInvert | 1;
    case 0x8013: return 2;
    case 0x8014: return kGamepadInvert | 3;
    default: return 0;
  }
}

// XInput ----------------------------------------------------------------------------------------

bool XInput_Load() { return XInputHost_Load(); }
bool XInput_IsLoaded() { return XInputHost_Loaded(); }

// Prints at most once per Init/Shutdown cycle, and only when the library is absent.
void XInput_WarnMissing() {
  if (XInput_IsLoaded() || g_module.warned) return;
  g_module.warned = true;
  RunnerConsole.Output("!!!!! xinput1_3.dll not found. Gamepad support disabled\n");
}

// Connects and disconnects pads by whether XInput answers for each slot; values are left to
// XInput_Poll.
void XInput_ScanDevices() {
  if (!Enabled()) return;
  for (int i = 0; i < Gamepad_Count(); ++i) {
    CGamepad* pad = Gamepad_Get(i);
    if (!pad) continue;
    XInputState state{};
    // The description is cleared only for a pad that was connected, then SetConnected posts
    // "gamepad lost" if the state changed.
    if (XInputGetState(uint32_t(i), &state) != kXInputSuccess) {
      if (pad->IsConnected()) pad->SetDescription("");
      pad->SetConnected(false);
      continue;
    }
    // Pads already connected are left alone, so the event and the description are set once per
    // connection.
    if (pad->IsConnected()) continue;
    pad->SetConnected(true);
    // Pads describe themselves by the name the controller gives, not by a maker's product name.
    XInputCapabilities caps{};
    // The discovered event is posted before the description is set. The description is filled only
    // when the capabilities query succeeds, otherwise it stays empty.
    if (XInputGetCapabilities(uint32_t(i), 0, &caps) == kXInputSuccess) pad->SetDescription(XInputHost_ControllerName(uint32_t(i)));
  }
}

// Once per step, this reads only connected pads. A read failure counts as the pad being lost, and
// the next scan can rediscover it.
void XInput_Poll() {
  if (!Enabled()) return;
  for (int i = 0; i < Gamepad_Count(); ++i) {
    CGamepad* pad = Gamepad_Get(i);
    if (!pad || !pad->IsConnected()) continue;
    XInputState state{};
    if (XInputGetState(uint32_t(i), &state) != kXInputSuccess)
      Lost(pad);
    else
      XInput_UpdatePad(pad, state);
  }
}

// Built-ins -------------------------------------------------------------------------------------

namespace {

// Argument 0 is the slot. Bad slots give null, and every built-in then returns 0, an empty string,
// or does nothing.
CGamepad* PadArg(Value* args) { return Gamepad_Get(GetArgInt32(args, 0)); }
void Real(Value& result, double v) { result = Value::MakeReal(v); }

void F_IsSupported(Value& r, CInstance*, CInstance*, int, Value*) { Real(r, XInput_IsLoaded() ? 1 : 0); }
void F_GetDeviceCount(Value& r, CInstance*, CInstance*, int, Value*) { Real(r, Gamepad_Count()); }
void F_IsConnected(Value& r, CInstance*, CInstance*, int, Value* args) {
  const CGamepad* pad = PadArg(args);
  Real(r, pad && pad->IsConnected() ? 1 : 0);
}
void F_GetDescription(Value& r, CInstance*, CInstance*, int, Value* args) {
  const CGamepad* pad = PadArg(args);
  Value_SetString(&r, pad ? pad->Description().c_str() : "");
}
void F_GetButtonThreshold(Value& r, CInstance*, CInstance*, int, Value* args) {
  const CGamepad* pad = PadArg(args);
  Real(r, pad ? pad->threshold : 0);
}
void F_GetAxisDeadzone(Value& r, CInstance*, CInstance*, int, Value* args) {
  const CGamepad* pad = PadArg(args);
  Real(r, pad ? pad->deadZone : 0);
}

// A setting of 0 to 1; anything else is reported and leaves the old value.
void SetUnitSetting(Value* args, float CGamepad::*field, const char* error) {
  CGamepad* pad = PadArg(args);
  // The value is read before the pad check. A NaN fails both comparisons and is reported as out of
  // range, and 0 and 1 themselves are accepted.
  const float v = GetArgFloat(args, 1);
  if (!pad) return;
  if (v >= 0.0f && v <= 1.0f)
    pad->*field = v;
  else
    ShowError(error, false);
}
void F_SetButtonThreshold(Value&, CInstance*, CInstance*, int, Value* args) {
  SetUnitSetting(args, &CGamepad::threshold, "Button threshold is outside the accepted range");
}
void F_SetAxisDeadzone(Value&, CInstance*, CInstance*, int, Value* args) {
  SetUnitSetting(args, &CGamepad::deadZone, "Axis dead zone is outside the accepted range");
}

void F_ButtonCount(Value& r, CInstance*, CInstance*, int, Value* args) {
  const CGamepad* pad = PadArg(args);
  Real(r, pad ? pad->GetButtonCount() : 0);
}
void F_AxisCount(Value& r, CInstance*, CInstance*, int, Value* args) {
  const CGamepad* pad = PadArg(args);
  Real(r, pad ? pad->GetAxisCount() : 0);
}

// The built-ins that warn once when there is no XInput: the pad and the mapped button.
template <class Read>
void ButtonBuiltin(Value& r, Value* args, Read read) {
  // The warning comes before the pad lookup, so it prints even for an invalid slot.
  XInput_WarnMissing();
  const CGamepad* pad = PadArg(args);
  // The game's button number goes through Gamepad_MapButton before any check, so numbers from
  // 0x8001 reach the pad as indices.
  const int button = Gamepad_MapButton(GetArgInt32(args, 1));
  Real(r, pad ? read(*pad, button) : 0);
}
void F_ButtonCheck(Value& r, CInstance*, CInstance*, int, Value* args) {
  ButtonBuiltin(r, args, [](const CGamepad& p, int b) { return p.ButtonCheck(b) ? 1.0 : 0.0; });
}
void F_ButtonCheckPressed(Value& r, CInstance*, CInstance*, int, Value* args) {
  ButtonBuiltin(r, args, [](const CGamepad& p, int b) { return p.ButtonCheckPressed(b) ? 1.0 : 0.0; });
}
void F_ButtonCheckReleased(Value& r, CInstance*, CInstance*, int, Value* args) {
  ButtonBuiltin(r, args, [](const CGamepad& p, int b) { return p.ButtonCheckReleased(b) ? 1.0 : 0.0; });
}
void F_ButtonValue(Value& r, CInstance*, CInstance*, int, Value* args) {
  ButtonBuiltin(r, args, [](const CGamepad& p, int b) { return double(p.ButtonValue(b)); });
}
void F_AxisValue(Value& r, CInstance*, CInstance*, int, Value* args) {
  XInput_WarnMissing();
  const CGamepad* pad = PadArg(args);
  // Axis numbers map through Gamepad_MapAxis, which may add the invert flag.
  const int axis = Gamepad_MapAxis(GetArgInt32(args, 1));
  Real(r, pad ? pad->AxisValue(axis) : 0);
}
void F_SetVibration(Value&, CInstance*, CInstance*, int, Value* args) {
  XInput_WarnMissing();
  CGamepad* pad = PadArg(args);
  // Both levels are read even when the slot is invalid; they are clamped inside SetVibration.
  const float left = GetArgFloat(args, 1), right = GetArgFloat(args, 2);
  if (pad) pad->SetVibration(left, right);
}
void F_SetColour(Value&, CInstance*, CInstance*, int, Value* args) {
  XInput_WarnMissing();
  CGamepad* pad = PadArg(args);
  const int colour = GetArgInt32(args, 1);
  if (!pad) return;
  const unsigned c = unsigned(colour);
  // The low three bytes are reversed and 0x01000000 is added. For example, 0x123456 prints as
  // 0x01563412.
  RunnerConsole.Output("setting pad color to 0x%x\n", 0x01000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
  pad->SetColour(colour);
}

// One built-in's name, handler and argument count, passed to Function_Add.
struct Entry {
  const char* name;
  BuiltinHandler handler;
  int argumentCount;
};
// gamepad_set_color and gamepad_set_colour are two names for the same handler.
constexpr Entry kGamepadFunctions[] = {
    {"gamepad_is_supported", F_IsSupported, 0},
    {"gamepad_get_device_count", F_GetDeviceCount, 0},
    {"gamepad_is_connected", F_IsConnected, 1},
    {"gamepad_get_description", F_GetDescription, 1},
    {"gamepad_get_button_threshold", F_GetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_SetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_SetAxisDeadzone, 2},
    {"gamepad_button_count", F_ButtonCount, 1},
    {"gamepad_button_check", F_ButtonCheck, 2},
    {"gamepad_button_check_pressed", F_ButtonCheckPressed, 2},
    {"gamepad_button_check_released", F_ButtonCheckReleased, 2},
    {"gamepad_button_value", F_ButtonValue, 2},
    {"gamepad_axis_count", F_AxisCount, 1},
    {"gamepad_axis_value", F_AxisValue, 2},
    {"gamepad_set_vibration", F_SetVibration, 3},
    {"gamepad_set_color", F_SetColour, 2},
    {"gamepad_set_colour", F_SetColour, 2},
};

}  // namespace

// The built-ins are added first, then Gamepad_Init builds the four pads and runs the first scan.
void RegisterGamepadFunctions() {
  for (const Entry& e : kGamepadFunctions) Function_Add(e.name, e.handler, e.argumentCount, true);
  Gamepad_Init();
}
