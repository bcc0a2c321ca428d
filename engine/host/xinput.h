// An XInput-shaped stand-in over SDL's game controllers: four user slots, each the state of one
// controller in XInput's terms (a button word, triggers of 0 to 255, signed 16-bit sticks with y
// pointing up), vibration and capabilities.
#pragma once

#include <cstdint>

constexpr uint32_t kXInputSuccess = 0;
constexpr uint32_t kXInputDeviceNotConnected = 1167;
constexpr uint32_t kXInputUserCount = 4;
constexpr uint8_t kXInputSubtypeGamepad = 1;

// Bits of the button word.
constexpr uint16_t kXInputDpadUp = 0x0001, kXInputDpadDown = 0x0002, kXInputDpadLeft = 0x0004,
                   kXInputDpadRight = 0x0008, kXInputStart = 0x0010, kXInputBack = 0x0020,
                   kXInputLeftThumb = 0x0040, kXInputRightThumb = 0x0080, kXInputLeftShoulder = 0x0100,
                   kXInputRightShoulder = 0x0200, kXInputA = 0x1000, kXInputB = 0x2000, kXInputX = 0x4000,
                   kXInputY = 0x8000;

struct XInputGamepad {
  uint16_t buttons;
  uint8_t leftTrigger, rightTrigger;
  int16_t thumbLX, thumbLY, thumbRX, thumbRY;
};
struct XInputState {
  uint32_t packetNumber;
  XInputGamepad gamepad;
};
struct XInputVibration {
  uint16_t leftMotorSpeed, rightMotorSpeed;
};
struct XInputCapabilities {
  uint8_t type, subType;
  uint16_t flags;
};

// Starts SDL's game-controller subsystem; false when it cannot start.
bool XInputHost_Load();
// Closes every controller and stops the subsystem.
void XInputHost_Unload();
bool XInputHost_Loaded();

uint32_t XInputGetState(uint32_t user, XInputState* state);
uint32_t XInputSetState(uint32_t user, const XInputVibration* vibration);
uint32_t XInputGetCapabilities(uint32_t user, uint32_t flags, XInputCapabilities* capabilities);
// SDL's name of the controller in the slot; empty when none.
const char* XInputHost_ControllerName(uint32_t user);
