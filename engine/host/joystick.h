// A stand-in for the multimedia joystick interface over SDL's joysticks: joystick 0 and 1 are
// the first two joysticks SDL lists; positions are 0 to 65535 per axis and the hat is reported
// in hundredths of a degree (65535 when centred).
#pragma once

#include <cstdint>

constexpr uint32_t kJoyNoError = 0;
constexpr uint32_t kJoyErrorParameters = 165;
constexpr uint32_t kJoyErrorUnplugged = 167;
constexpr uint32_t kJoyPovCentred = 65535;
constexpr uint16_t kJoyCapsHasPov = 0x10;

struct JoyInfo {
  uint32_t xpos, ypos, zpos;
  uint32_t buttons;
};
struct JoyInfoEx {
  uint32_t xpos, ypos, zpos, rpos, upos, vpos;
  uint32_t buttons;
  uint32_t pov;
};
struct JoyCaps {
  char productName[32];
  uint16_t numAxes, numButtons;
  uint16_t caps;
};

uint32_t joyGetPos(uint32_t joystick, JoyInfo* info);
uint32_t joyGetPosEx(uint32_t joystick, JoyInfoEx* info);
uint32_t joyGetDevCaps(uint32_t joystick, JoyCaps* caps);
// Closes the joysticks and stops SDL's joystick subsystem, when it was started here.
void JoystickHost_Shutdown();
