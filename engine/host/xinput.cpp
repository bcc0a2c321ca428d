// The XInput stand-in: controllers take the first free slot in the order SDL lists them and keep
// it until they are unplugged.
#include "engine/host/xinput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <iterator>

namespace {

// How long one vibration request lasts; the caller sends it again every step.
constexpr Uint32 kRumbleMilliseconds = 250;

// One user slot: the open controller, its SDL instance id (-1 while the slot is free) and a
// counter that grows on every successful XInputGetState for this slot, whether or not the input
// changed.
struct Slot {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID id = -1;
  uint32_t packet = 0;
};

// The slots are indexed by user number; loaded is set only by a successful start of the
// game-controller subsystem.
struct XInputHostState {
  bool loaded = false;
  Slot slots[kXInputUserCount];
};
XInputHostState g_host;

// Resetting to Slot{} frees the slot and zeroes its counter, so the next controller placed here
// starts its packet numbers again from 1.
void Close(Slot& slot) {
  if (slot.controller) SDL_GameControllerClose(slot.controller);
  slot = Slot{};
}

// Free slots hold id -1, so an id of -1 also counts as taken whenever any slot is free.
bool Taken(SDL_JoystickID id) {
  return std::any_of(std::begin(g_host.slots), std::end(g_host.slots), [id](const Slot& s) { return s.id == id; });
}

// Unplugged controllers leave their slots; new ones take the free slots; the state is latched.
void Refresh() {
  // Updates the state of the open controllers first, so the attached checks below and the reads
  // after this call see current values.
  SDL_GameControllerUpdate();
  // Detached controllers are closed before the scan, so new controllers can fill those slots in
  // this same pass.
  for (Slot& slot : g_host.slots)
    if (slot.controller && !SDL_GameControllerGetAttached(slot.controller)) Close(slot);
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (!SDL_IsGameController(i) || Taken(SDL_JoystickGetDeviceInstanceID(i))) continue;
    auto free = std::find_if(std::begin(g_host.slots), std::end(g_host.slots),
                             [](const Slot& s) { return s.controller == nullptr; });
    // All slots are full; the remaining devices get a slot only after one is freed by an unplug.
    if (free == std::end(g_host.slots)) break;
    // When opening fails the slot stays free and the device is tried again at the next refresh.
    if (SDL_GameController* c = SDL_GameControllerOpen(i)) {
      free->controller = c;
      // The stored id is the one Taken compares with SDL_JoystickGetDeviceInstanceID, which keeps
      // this controller from being opened into a second slot.
      free->id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    }
  }
}

// Null when the subsystem is not loaded or user is 4 or more; every query re-scans the devices
// before the slot is looked at.
Slot* Connected(uint32_t user) {
  if (!g_host.loaded || user >= kXInputUserCount) return nullptr;
  Refresh();
  Slot& slot = g_host.slots[user];
  return slot.controller ? &slot : nullptr;
}

int16_t Axis(SDL_GameController* c, SDL_GameControllerAxis axis) { return SDL_GameControllerGetAxis(c, axis); }
// SDL's stick y points down; XInput's points up. The ends stay ends: full down is -32768.
int16_t AxisUp(SDL_GameController* c, SDL_GameControllerAxis axis) {
  const int v = Axis(c, axis);
  // Worked values: SDL 32767 (full down) gives -32768, SDL -32768 (full up) gives 32768 clamped to
  // 32767, SDL 100 gives -100.
  return int16_t(v == 32767 ? -32768 : std::clamp(-v, -32768, 32767));
}
uint8_t Trigger(SDL_GameController* c, SDL_GameControllerAxis axis) {
  // Negative readings clamp to 0, then integer scaling maps 0..32767 to 0..255: 32767 gives 255,
  // 16384 gives 127.
  return uint8_t(std::clamp(int(Axis(c, axis)), 0, 32767) * 255 / 32767);
}

}  // namespace

bool XInputHost_Load() {
  // Controllers report their state whether or not the window has the focus, as XInput does.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // The subsystem starts once; a failed start leaves loaded false, so a later call tries again.
  if (!g_host.loaded) g_host.loaded = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  return g_host.loaded;
}

void XInputHost_Unload() {
  if (!g_host.loaded) return;
  for (Slot& slot : g_host.slots) Close(slot);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  // Clearing the whole state also drops loaded, so the next XInputHost_Load starts the subsystem
  // again with empty slots.
  g_host = XInputHostState{};
}

bool XInputHost_Loaded() { return g_host.loaded; }

uint32_t XInputGetState(uint32_t user, XInputState* state) {
  Slot* slot = Connected(user);
  if (!slot) return kXInputDeviceNotConnected;
  SDL_GameController* c = slot->controller;
  // Maps each SDL button to its bit in the button word; buttons not listed here never set a bit.
  static constexpr struct {
    SDL_GameControllerButton button;
    uint16_t bit;
  } kButtons[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, kXInputDpadUp},      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kXInputDpadDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kXInputDpadLeft},  {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kXInputDpadRight},
      {SDL_CONTROLLER_BUTTON_START, kXInputStart},         {SDL_CONTROLLER_BUTTON_BACK, kXInputBack},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, kXInputLeftThumb}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kXInputRightThumb},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kXInputLeftShoulder},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kXInputRightShoulder},
      {SDL_CONTROLLER_BUTTON_A, kXInputA},                 {SDL_CONTROLLER_BUTTON_B, kXInputB},
      {SDL_CONTROLLER_BUTTON_X, kXInputX},                 {SDL_CONTROLLER_BUTTON_Y, kXInputY},
  };
  XInputGamepad pad{};
  for (const auto& b : kButtons)
    if (SDL_GameControllerGetButton(c, b.button)) pad.buttons |= b.bit;
  pad.leftTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  pad.rightTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  pad.thumbLX = Axis(c, SDL_CONTROLLER_AXIS_LEFTX);
  pad.thumbLY = AxisUp(c, SDL_CONTROLLER_AXIS_LEFTY);
  pad.thumbRX = Axis(c, SDL_CONTROLLER_AXIS_RIGHTX);
  pad.thumbRY = AxisUp(c, SDL_CONTROLLER_AXIS_RIGHTY);
  // The counter is raised before it is stored, so the first read of a slot reports 1; on any
  // failure above, state is left untouched.
  state->packetNumber = ++slot->packet;
  state->gamepad = pad;
  return kXInputSuccess;
}

uint32_t XInputSetState(uint32_t user, const XInputVibration* vibration) {
  Slot* slot = Connected(user);
  if (!slot) return kXInputDeviceNotConnected;
  // The two 16-bit speeds go to SDL unchanged as low and high frequency strengths; without a new
  // call the rumble ends after kRumbleMilliseconds.
  SDL_GameControllerRumble(slot->controller, vibration->leftMotorSpeed, vibration->rightMotorSpeed,
                           kRumbleMilliseconds);
  return kXInputSuccess;
}

uint32_t XInputGetCapabilities(uint32_t user, uint32_t /*flags*/, XInputCapabilities* capabilities) {
  if (!Connected(user)) return kXInputDeviceNotConnected;
  *capabilities = XInputCapabilities{1, kXInputSubtypeGamepad, 0};
  return kXInputSuccess;
}

const char* XInputHost_ControllerName(uint32_t user) {
  // No refresh happens here, so the name reflects the slots as the last XInput query left them.
  if (!g_host.loaded || user >= kXInputUserCount || !g_host.slots[user].controller) return "";
  const char* name = SDL_GameControllerName(g_host.slots[user].controller);
  return name ? name : "";
}
