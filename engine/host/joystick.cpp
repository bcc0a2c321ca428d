// The multimedia-joystick stand-in: each query opens (or keeps) the SDL joystick of that number
// and reads it afresh.
#include "engine/host/joystick.h"

#include <SDL2/SDL.h>

#include <cstdio>

namespace {

// Only joystick numbers 0 and 1 are served, and each has one slot in the handle table below.
constexpr int kJoystickCount = 2;

// Shared by every query and reset by JoystickHost_Shutdown; started stays false after a failed
// start, so the next query tries SDL's joystick subsystem again.
struct JoystickHostState {
  bool started = false;
  SDL_Joystick* open[kJoystickCount] = {};
};
JoystickHostState g_joysticks;

// Returns the slot's handle, or null with *error set: the parameters error for a number past the
// table, the unplugged error when the subsystem is down or SDL lists no joystick at that number.
SDL_Joystick* Open(uint32_t joystick, uint32_t* error) {
  *error = kJoyErrorParameters;
  if (joystick >= kJoystickCount) return nullptr;
  if (!g_joysticks.started) {
    // Joysticks report their state whether or not the window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    g_joysticks.started = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  }
  *error = kJoyErrorUnplugged;
  if (!g_joysticks.started) return nullptr;
  // Refreshes the state of the open joysticks, so the reads that follow are current even when no
  // event loop has pumped them.
  SDL_JoystickUpdate();
  SDL_Joystick*& j = g_joysticks.open[joystick];
  // A handle whose device was unplugged is dropped before the slot is checked against SDL's list.
  if (j && !SDL_JoystickGetAttached(j)) {
    SDL_JoystickClose(j);
    j = nullptr;
  }
  // The slot follows SDL's list: a joystick that moved to another number is opened anew.
  const SDL_JoystickID wanted =
      int(joystick) < SDL_NumJoysticks() ? SDL_JoystickGetDeviceInstanceID(int(joystick)) : -1;
  if (j && SDL_JoystickInstanceID(j) != wanted) {
    SDL_JoystickClose(j);
    j = nullptr;
  }
  if (!j && wanted >= 0) j = SDL_JoystickOpen(int(joystick));
  if (j) *error = kJoyNoError;
  return j;
}

// SDL's signed axis as the 0 to 65535 position.
uint32_t Position(SDL_Joystick* j, int axis) {
  // Example: SDL's -32768 gives 0, 0 gives 32768 and 32767 gives 65535; an axis the joystick lacks
  // reads 32767.
  return axis < SDL_JoystickNumAxes(j) ? uint32_t(int(SDL_JoystickGetAxis(j, axis)) + 32768) : 32767;
}

// Bit b is set while button b is down; buttons past the 32nd have no bit.
uint32_t Buttons(SDL_Joystick* j) {
  uint32_t mask = 0;
  const int count = SDL_JoystickNumButtons(j);
  for (int b = 0; b < count && b < 32; ++b)
    if (SDL_JoystickGetButton(j, b)) mask |= 1u << b;
  return mask;
}

// Only the first hat is read, in hundredths of a degree clockwise from up: right-up is 4500, left
// is 27000.
uint32_t Pov(SDL_Joystick* j) {
  if (SDL_JoystickNumHats(j) < 1) return kJoyPovCentred;
  switch (SDL_JoystickGetHat(j, 0)) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kJoyPovCentred;
  }
}

}  // namespace

uint32_t joyGetPos(uint32_t joystick, JoyInfo* info) {
  uint32_t error = 0;
  SDL_Joystick* j = Open(joystick, &error);
  if (!j) return error;
  *info = JoyInfo{Position(j, 0), Position(j, 1), Position(j, 2), Buttons(j)};
  return kJoyNoError;
}

uint32_t joyGetPosEx(uint32_t joystick, JoyInfoEx* info) {
  uint32_t error = 0;
  SDL_Joystick* j = Open(joystick, &error);
  if (!j) return error;
  *info = JoyInfoEx{Position(j, 0), Position(j, 1), Position(j, 2), Position(j, 3), Position(j, 4),
                    Position(j, 5), Buttons(j),     Pov(j)};
  return kJoyNoError;
}

uint32_t joyGetDevCaps(uint32_t joystick, JoyCaps* caps) {
  uint32_t error = 0;
  SDL_Joystick* j = Open(joystick, &error);
  if (!j) return error;
  *caps = JoyCaps{};
  const char* name = SDL_JoystickName(j);
  // snprintf cuts a longer name to fit the field and ends it with a NUL.
  std::snprintf(caps->productName, sizeof caps->productName, "%s", name ? name : "");
  caps->numAxes = uint16_t(SDL_JoystickNumAxes(j));
  caps->numButtons = uint16_t(SDL_JoystickNumButtons(j));
  // The axes beyond x and y, then the hat, as the capability bits.
  for (int axis = 2; axis < 6 && axis < caps->numAxes; ++axis) caps->caps |= uint16_t(1u << (axis - 2));
  // Example: four axes and a hat give bits 0x1 and 0x2 for axes 2 and 3, plus 0x10, so caps is
  // 0x13.
  if (SDL_JoystickNumHats(j) > 0) caps->caps |= kJoyCapsHasPov;
  return kJoyNoError;
}

void JoystickHost_Shutdown() {
  for (SDL_Joystick*& j : g_joysticks.open) {
    if (j) SDL_JoystickClose(j);
    j = nullptr;
  }
  if (g_joysticks.started) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  // Clearing started makes the next query start the subsystem again.
  g_joysticks = JoystickHostState{};
}
