// Gamepads: four XInput pads with current and previous button and axis values, a button
// threshold, an axis dead zone and vibration; scanned on device changes, polled once per step and
// announced to the game as asynchronous events when they come and go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kGamepadCount = 4;
constexpr int kGamepadAsyncEvent = 75;
// Flags inside a button or axis number.
constexpr int kGamepadAxisAsButton = 0x1000;  // in an axis call: a button read as an axis
constexpr int kGamepadNegativeSide = 0x2000;
constexpr int kGamepadIgnored = 0x4000;
constexpr int kGamepadInvert = 0x8000;

class CGamepad {
 public:
  void Init(int buttonCount, int axisCount);
  void FreeArrays();
  void ClearValues();
  void SetConnected(bool connected);
  bool IsConnected() const { return connected_; }
  void SetDescription(const char* text);
  const std::string& Description() const { return description_; }
  int GetButtonCount() const { return connected_ ? buttonCount_ : 0; }
  int GetAxisCount() const { return connected_ ? axisCount_ : 0; }
  // The new values become current, the current ones previous.
  void Update(const float* buttons, const float* axes);
  bool ButtonCheck(int button) const;
  bool ButtonCheckPressed(int button) const;
  bool ButtonCheckReleased(int button) const;
  float ButtonValue(int button) const;
  float AxisValue(int axis) const;
  float AxisAsButton(int flags, const std::vector<float>& values) const;
  void SetVibration(float left, float right);
  void SetColour(int colour);

  float threshold = 0.5f;
  float deadZone = 0.0f;
  float leftMotor = 0.0f, rightMotor = 0.0f;
  // The raw arrays (for the poll and the tests).
  const std::vector<float>& Buttons() const { return buttons_; }
  const std::vector<float>& Axes() const { return axes_; }

 private:
  // The current and previous value of a mapped button (either may be an axis read as a button).
  void ButtonPair(int button, float* current, float* previous) const;

  bool connected_ = false;
  int buttonCount_ = 0, axisCount_ = 0;
  std::vector<float> previousButtons_, buttons_, axes_, previousAxes_;
  std::string description_;
};

// The pad of a slot; null outside the table.
CGamepad* Gamepad_Get(int pad);
int Gamepad_Count();
void Gamepad_SetCount(int count);
// The table of four pads, then a scan. Runs when the built-ins are registered.
void Gamepad_Init();
void Gamepad_Shutdown();
void Gamepad_PostDiscoveredEvents();
// Game numbers (gp_face1 ...) to pad indices; numbers below 0x8000 pass unchanged.
int Gamepad_MapButton(int button);
int Gamepad_MapAxis(int axis);

bool XInput_Load();
bool XInput_IsLoaded();
void XInput_WarnMissing();
void XInput_ScanDevices();
void XInput_Poll();

// Adds the gamepad built-ins and makes the pads.
void RegisterGamepadFunctions();
