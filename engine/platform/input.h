// Keyboard, mouse and touch state. Window events land in the pending block at any time; the
// head of every step copies it into the step block, so a whole step sees one constant state and
// every pressed or released edge shows in exactly one step.
#pragma once

#include <cstdint>

constexpr int kInputKeyCount = 256;
constexpr int kMouseDeviceCount = 10;
constexpr int kMouseButtonCount = 3;
constexpr int kTouchPointCount = 128;
constexpr int kKeyboardStringUnits = 1025;  // 1024 characters and the terminator
constexpr int kKeyboardStringMax = 1024;
// A left button held on the mouse marks touch point 0 active with this value.
constexpr uint32_t kTouchActive = 0x80000003u;

struct TouchPoint {
  uint32_t flags;  // bit 31: active
  int32_t x, y;    // client-area pixels
};

struct CursorPosition {
  int32_t x, y;
};

// The step block: what the game reads during a step.
struct InputState {
  uint16_t lastChar;
  uint16_t keyboardString[kKeyboardStringUnits];
  int32_t lastKey;
  int32_t currentKey;
  uint8_t keysDown[kInputKeyCount];
  uint8_t keysReleased[kInputKeyCount];
  uint8_t keysPressed[kInputKeyCount];
  int32_t mouseLastButton[kMouseDeviceCount];
  int32_t mouseButton[kMouseDeviceCount];
  uint8_t mouseDown[kMouseDeviceCount][kMouseButtonCount];
  uint8_t mouseReleased[kMouseDeviceCount][kMouseButtonCount];
  uint8_t mousePressed[kMouseDeviceCount][kMouseButtonCount];
  uint8_t wheelUp[kMouseDeviceCount];
  uint8_t wheelDown[kMouseDeviceCount];
  CursorPosition cursor;
  int32_t mouseX, mouseY;
  int32_t deviceX[kMouseDeviceCount];
  int32_t deviceY[kMouseDeviceCount];
  TouchPoint touchPoints[kTouchPointCount];
};

// The block the window handlers write.
struct PendingInput {
  uint8_t down[kInputKeyCount];
  uint8_t pressed[kInputKeyCount];
  uint8_t released[kInputKeyCount];
  int32_t lastKey;
  int32_t currentKey;
  int32_t previousKey;  // the current key before the newest key-down; never cleared
  uint16_t lastChar;
  uint16_t keyboardString[kKeyboardStringUnits];
  int32_t characterCount;
  uint8_t mouseDown[kMouseButtonCount];
  uint8_t mousePressed[kMouseButtonCount];
  uint8_t mouseReleased[kMouseButtonCount];
  int32_t mouseButton;
  int32_t mouseLastButton;
  uint8_t wheelUp, wheelDown;
  int32_t mouseX, mouseY;
  TouchPoint touchPoints[kTouchPointCount];
  bool firstStep;
};

InputState& IO_State();
PendingInput& IO_Pending();
// Everything back to the start of a run (tests).
void Input_Reset();

// Window handlers
void IO_OnKeyDown(int key, bool repeat);
void IO_OnKeyUp(int key);
void IO_OnChar(int character);
void IO_OnMouseMove(int x, int y);
void IO_OnMouseButtonDown(int button, int x, int y);
void IO_OnMouseButtonUp(int button, int x, int y);
// Both report the wheel message as handled.
bool IO_OnMouseWheelUp();
bool IO_OnMouseWheelDown();

// Step operations
void IO_StartStep();
void IO_UpdateState();
void IO_Clear();
// The pending touch points over the step's, before every frame.
void IO_CopyTouchPoints();
void IO_Init();
void IO_End();

// Accessors: out-of-range arguments read as 0 or false, and setters then do nothing.
bool IO_KeyDown(int key);
bool IO_KeyPressed(int key);
bool IO_KeyReleased(int key);
// keyboard_check's test: 0 no key down, 1 any key down, 2 to 255 that key.
bool IO_KeyboardCheck(int key);
bool IO_KeyboardCheckPressed(int key);
bool IO_KeyboardCheckReleased(int key);
void IO_KeyClear(int key);
void IO_ClearKeys();
int IO_GetLastKey();
void IO_SetLastKey(int key);
int IO_GetCurrentKey();
void IO_SetCurrentKey(int key);
int IO_GetLastChar();
void IO_SetLastChar(int character);
// UTF-8, in a buffer of the input layer's that the next call overwrites.
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);
int IO_GetMouseButton(int device);
int IO_GetMouseLastButton(int device);
void IO_SetMouseButton(int button, int device);
void IO_SetMouseLastButton(int button, int device);
bool IO_MouseButtonDown(int button, int device);
bool IO_MouseButtonPressed(int button, int device);
bool IO_MouseButtonReleased(int button, int device);
// mouse_check_button's tests: 0 none down, -1 any, 1 to 3 that button (device 0).
bool IO_MouseCheck(int button);
bool IO_MouseCheckPressed(int button);
bool IO_MouseCheckReleased(int button);
void IO_MouseClear(int button, int device);
bool IO_MouseWheelUp(int device);
bool IO_MouseWheelDown(int device);
// The client-area position of a mouse device (0 outside 0 to 9).
int IO_GetMouseX(int device);
int IO_GetMouseY(int device);
int IO_KeyMapGet(int key);
void IO_KeyMapSet(int key, int value);
void IO_KeyMapReset();

