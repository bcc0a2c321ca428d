// Keyboard, mouse and touch state: the window handlers, the per-step copy and the accessors.
#include "engine/platform/input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "engine/core/utf8.h"
#include "engine/host/joystick.h"
#include "engine/platform/gamepad.h"
#include "engine/platform/input_recording.h"
#include "engine/platform/virtual_buttons.h"
#include "engine/world/command_line.h"

namespace {

InputState g_state;
// A zeroed block is not enough for a new run: firstStep has to be true, or the first update would
// overwrite what the game set beforehand.
PendingInput FreshPending() {
  PendingInput p{};
  p.firstStep = true;
  return p;
}
PendingInput g_pending = FreshPending();
// Entry k: the key that physical key k stands for (identity at start).
struct KeyMap {
  int32_t entries[kInputKeyCount];
  // Filled on construction because a zeroed table would turn each key into key 0 until the first
  // reset.
  KeyMap() { Reset(); }
  void Reset() {
    for (int k = 0; k < kInputKeyCount; ++k) entries[k] = k;
  }
} g_keyMap;
// 1024 characters of up to three bytes and the terminator.
char g_keyboardText[kKeyboardStringMax * 3 + 1];

// Takes the array by reference so that sizeof covers the whole array rather than a pointer. Given
// one row, such as mouseDown[0], it clears that device only.
template <class T>
void Zero(T& block) {
  std::memset(&block, 0, sizeof block);
}

bool KeyInRange(int key) { return key >= 0 && key < kInputKeyCount; }
bool DeviceInRange(int device) { return device >= 0 && device < kMouseDeviceCount; }
bool ButtonInRange(int button) { return button >= 1 && button <= kMouseButtonCount; }

// The selectors of the keyboard checks: 0 no key set, 1 any key set, 2 to 255 that key.
bool CheckKeys(const uint8_t (&flags)[kInputKeyCount], int key) {
  // Because 0 and 1 are selectors, flags[0] and flags[1] cannot be asked for singly here, though
  // the scan for any key includes them.
  if (key == 0 || key == 1) {
    const bool any = std::any_of(std::begin(flags), std::end(flags), [](uint8_t f) { return f != 0; });
    return key == 1 ? any : !any;
  }
  return KeyInRange(key) && flags[key] != 0;
}

// The selectors of the mouse checks on device 0: 0 no button set, -1 any, 1 to 3 that button.
bool CheckButtons(const uint8_t (&flags)[kMouseButtonCount], int button) {
  // Button 1 is a real button, so "any" is -1 here and not 1 as for keys.
  if (button == 0 || button == -1) {
    const bool any = flags[0] || flags[1] || flags[2];
    return button == -1 ? any : !any;
  }
  // Buttons count from 1 and the flags from 0: button 3 reads flags[2].
  return ButtonInRange(button) && flags[button - 1] != 0;
}

// Clears the edges of all devices. The held keys and buttons stay, since they last longer than one
// step.
void ZeroEdges() {
  Zero(g_state.keysReleased);
  Zero(g_state.keysPressed);
  Zero(g_state.wheelUp);
  Zero(g_state.wheelDown);
  Zero(g_state.mousePressed);
  Zero(g_state.mouseReleased);
}

// Before the first step, whatever the game set in the step block becomes the live state too.
void CopyStepIntoPending() {
  g_pending.lastChar = g_state.lastChar;
  std::memcpy(g_pending.keyboardString, g_state.keyboardString, sizeof g_pending.keyboardString);
  g_pending.lastKey = g_state.lastKey;
  g_pending.currentKey = g_state.currentKey;
  std::memcpy(g_pending.down, g_state.keysDown, sizeof g_pending.down);
  std::memcpy(g_pending.pressed, g_state.keysPressed, sizeof g_pending.pressed);
  std::memcpy(g_pending.released, g_state.keysReleased, sizeof g_pending.released);
  // The pending block knows a single mouse, so the copies here and in IO_UpdateState use row 0,
  // the first device.
  std::memcpy(g_pending.mouseDown, g_state.mouseDown[0], sizeof g_pending.mouseDown);
  std::memcpy(g_pending.mousePressed, g_state.mousePressed[0], sizeof g_pending.mousePressed);
  std::memcpy(g_pending.mouseReleased, g_state.mouseReleased[0], sizeof g_pending.mouseReleased);
  g_pending.mouseButton = g_state.mouseButton[0];
  g_pending.mouseLastButton = g_state.mouseLastButton[0];
  g_pending.wheelUp = g_state.wheelUp[0];
  g_pending.wheelDown = g_state.wheelDown[0];
}

}  // namespace

// Both return the live block, so a write through the reference takes effect at once.
InputState& IO_State() { return g_state; }
PendingInput& IO_Pending() { return g_pending; }

void Input_Reset() {
  IO_RecordClose();
  IO_VirtualButtonsFree();
  g_state = InputState{};
  g_pending = FreshPending();
  IO_KeyMapReset();
}

// Window handlers ------------------------------------------------------------------------------

void IO_OnKeyDown(int key, bool repeat) {
  // The mapped key is what gets range-checked, because IO_KeyMapSet stores its value unchecked. A
  // key mapped to -1 is thereby ignored.
  const int k = IO_KeyMapGet(key);
  if (!KeyInRange(k)) return;
  // Press 65, then 66 while 65 is held: previousKey becomes 65 and currentKey 66. Releasing 66
  // makes 65 current again in IO_OnKeyUp.
  if (g_pending.currentKey != g_pending.previousKey) g_pending.previousKey = g_pending.currentKey;
  g_pending.lastKey = k;
  g_pending.currentKey = k;
  // Auto-repeat and a second key-down for a held key make no new edge, though they still update
  // lastKey and currentKey.
  if (g_pending.down[k] != 1 && !repeat) g_pending.pressed[k] = 1;
  g_pending.down[k] = 1;
}

void IO_OnKeyUp(int key) {
  const int k = IO_KeyMapGet(key);
  if (!KeyInRange(k)) return;
  // Must run before down[k] is cleared below. When previousKey is k itself, its flag is still 1
  // here, which is why the inner choice compares the two and gives 0.
  if (k == g_pending.currentKey) {
    const int previous = g_pending.previousKey;
    // Letting go of the newest of two held keys hands the current key back to the older one.
    if (KeyInRange(previous) && g_pending.down[previous] == 1)
      g_pending.currentKey = previous == k ? 0 : previous;
    else
      g_pending.currentKey = 0;
  }
  g_pending.down[k] = 0;
  // The pressed flag is left alone, so a key tapped between two steps shows both edges in the next
  // step while reading as not down.
  g_pending.released[k] = 1;
}

void IO_OnChar(int character) {
  const auto c = uint16_t(character);
  g_pending.lastChar = c;
  // At 1023 characters the text starts over: the last character moves to the front and the new one
  // lands behind it. This keeps the append and its terminator inside the array.
  if (g_pending.characterCount >= kKeyboardStringMax - 1) {
    g_pending.keyboardString[0] = g_pending.keyboardString[g_pending.characterCount - 1];
    g_pending.keyboardString[1] = 0;
    g_pending.characterCount = 1;
  }
  // 8 is backspace: it shortens the text by one character and is itself not stored.
  if (c == 8) {
    if (g_pending.characterCount > 0) {
      g_pending.characterCount = std::max(0, g_pending.characterCount - 1);
      g_pending.keyboardString[g_pending.characterCount] = 0;
    }
    return;
  }
  // Other control characters, such as 13 for Enter, reach lastChar above but not the text.
  if (c < 32) return;
  g_pending.keyboardString[g_pending.characterCount++] = c;
  g_pending.keyboardString[g_pending.characterCount] = 0;
}

void IO_OnMouseMove(int x, int y) {
  g_pending.mouseX = x;
  g_pending.mouseY = y;
}

void IO_OnMouseButtonDown(int button, int x, int y) {
  if (!ButtonInRange(button)) return;
  g_pending.mouseLastButton = button;
  g_pending.mouseButton = button;
  // The edge is set only when the button was up, so it has to be tested before mouseDown changes.
  if (g_pending.mouseDown[button - 1] == 0) g_pending.mousePressed[button - 1] = 1;
  g_pending.mouseDown[button - 1] = 1;
  if (button == 1) g_pending.touchPoints[0] = TouchPoint{kTouchActive, x, y};
}

void IO_OnMouseButtonUp(int button, int x, int y) {
  if (!ButtonInRange(button)) return;
  // The current button becomes 0 even while another one is held; mouseLastButton keeps its value.
  g_pending.mouseButton = 0;
  g_pending.mouseDown[button - 1] = 0;
  g_pending.mousePressed[button - 1] = 0;
  g_pending.mouseReleased[button - 1] = 1;
  if (button == 1) g_pending.touchPoints[0] = TouchPoint{0, x, y};
}

bool IO_OnMouseWheelUp() {
  // A flag and not a counter: three notches between two steps read as one.
  g_pending.wheelUp = 1;
  return true;
}

bool IO_OnMouseWheelDown() {
  g_pending.wheelDown = 1;
  return true;
}

// Step operations ------------------------------------------------------------------------------

void IO_StartStep() {
  // Has to come first, because both ways of filling the step block follow, and IO_UpdateState adds
  // edges to those already there.
  ZeroEdges();
  // In playback the recorded frame replaces the live input: the pending block is not copied, and
  // gamepads and virtual buttons are not updated.
  if (IO_RecordGetMode() == InputRecordMode::Playback) {
    IO_PlaybackReadFrame();
    // The frame holds the pointer as the first mouse device's: the room's mouse reads it there,
    // as it does from live input.
    g_state.deviceX[0] = g_state.mouseX;
    g_state.deviceY[0] = g_state.mouseY;
    return;
  }
  IO_UpdateState();
  XInput_Poll();
  IO_UpdateVirtualButtons();
  // Written last, after the live input, the gamepads and the virtual buttons have had their turn
  // in this step.
  if (IO_RecordGetMode() == InputRecordMode::Record) IO_RecordWriteFrame();
}

void IO_UpdateState() {
  // The step block replaces the pending keys, buttons and text here, including events that arrived
  // before the first step. The pointer position is not part of that copy, so the pending one is
  // kept.
  if (g_pending.firstStep) {
    CopyStepIntoPending();
    g_pending.firstStep = false;
  }
  // SDL gives this position relative to the desktop, while mouseX and mouseY are client-area
  // pixels.
  SDL_GetGlobalMouseState(&g_state.cursor.x, &g_state.cursor.y);

  // Assigned from right to left: the pending pointer goes to touch point 0, device 0 and the
  // step's mouse. Touch point 0 therefore follows the pointer with no button held; only its flags
  // depend on the left button.
  g_state.mouseX = g_state.deviceX[0] = g_pending.touchPoints[0].x = g_pending.mouseX;
  g_state.mouseY = g_state.deviceY[0] = g_pending.touchPoints[0].y = g_pending.mouseY;

  g_state.lastChar = g_pending.lastChar;
  std::memcpy(g_state.keyboardString, g_pending.keyboardString, sizeof g_state.keyboardString);
  g_state.currentKey = g_pending.currentKey;
  std::memcpy(g_state.keysDown, g_pending.down, sizeof g_state.keysDown);
  g_state.lastKey = g_pending.lastKey;
  // The pending flags are 0 or 1, so OR-ing them in sets exactly the edges that arrived.
  for (int k = 0; k < kInputKeyCount; ++k) {
    // After IO_StartStep has cleared the edges this amounts to a copy. Called in the middle of a
    // step, it adds new edges without losing those already showing.
    g_state.keysPressed[k] |= g_pending.pressed[k];
    g_state.keysReleased[k] |= g_pending.released[k];
  }

  g_state.mouseButton[0] = g_pending.mouseButton;
  g_state.mouseLastButton[0] = g_pending.mouseLastButton;
  std::memcpy(g_state.mouseDown[0], g_pending.mouseDown, sizeof g_pending.mouseDown);
  g_state.wheelUp[0] = g_pending.wheelUp;
  g_state.wheelDown[0] = g_pending.wheelDown;
  for (int b = 0; b < kMouseButtonCount; ++b) {
    if (g_pending.mousePressed[b]) g_state.mousePressed[0][b] = 1;
    if (g_pending.mouseReleased[b]) g_state.mouseReleased[0][b] = 1;
  }

  // Cleared once handed over, so that the next step does not see the same edges again. Held keys,
  // held buttons and the current key stay pending because they last until a release.
  Zero(g_pending.pressed);
  Zero(g_pending.released);
  g_pending.wheelUp = g_pending.wheelDown = 0;
  Zero(g_pending.mousePressed);
  Zero(g_pending.mouseReleased);
}

// Empties text, keys, buttons and wheel in both blocks; clearing one alone would let the old input
// return with the next update. Of the mouse devices only the first is touched, and positions and
// touch points stay.
void IO_Clear() {
  g_state.keyboardString[0] = 0;
  std::memcpy(g_pending.keyboardString, g_state.keyboardString, sizeof g_pending.keyboardString);
  // Goes with the emptied text: with an old count the next character would land behind the
  // terminator and not be seen.
  g_pending.characterCount = 0;
  IO_ClearKeys();
  g_state.mouseButton[0] = g_state.mouseLastButton[0] = 0;
  g_pending.mouseButton = g_pending.mouseLastButton = 0;
  g_state.wheelUp[0] = g_state.wheelDown[0] = 0;
  g_pending.wheelUp = g_pending.wheelDown = 0;
  Zero(g_pending.mouseDown);
  Zero(g_pending.mousePressed);
  Zero(g_pending.mouseReleased);
  Zero(g_state.mouseDown[0]);
  Zero(g_state.mousePressed[0]);
  Zero(g_state.mouseReleased[0]);
}

// IO_UpdateState does not copy the touch points into the step block, so this call is what
// refreshes them there.
void IO_CopyTouchPoints() { std::memcpy(g_state.touchPoints, g_pending.touchPoints, sizeof g_state.touchPoints); }

void IO_Init() {
  Zero(g_state.touchPoints);
  g_pending.firstStep = true;  // every run, a relaunched one too, starts with its first step
  // Leaves firstStep alone, so the flag set above survives.
  IO_Clear();
  IO_KeyMapReset();
  // Playback wins over recording when both were asked for.
  const RunnerSettings& s = Settings();
  const InputRecordMode mode = s.playbackInput ? InputRecordMode::Playback
                               : s.recordInput ? InputRecordMode::Record
                                               : InputRecordMode::None;
  // The same file name serves both modes: it is read in playback and written when recording.
  IO_RecordOpen(mode, s.recordFile.c_str());
  IO_VirtualButtonsCreate();
}

void IO_End() {
  Gamepad_Shutdown();
  JoystickHost_Shutdown();
  IO_RecordClose();
  IO_VirtualButtonsFree();
}

// Accessors ---------------------------------------------------------------------------------

bool IO_KeyDown(int key) { return KeyInRange(key) && g_state.keysDown[key] != 0; }
bool IO_KeyPressed(int key) { return KeyInRange(key) && g_state.keysPressed[key] != 0; }
bool IO_KeyReleased(int key) { return KeyInRange(key) && g_state.keysReleased[key] != 0; }
// Unlike IO_KeyDown, these three treat 0 and 1 as selectors: IO_KeyDown(1) looks at slot 1,
// IO_KeyboardCheck(1) at every key.
bool IO_KeyboardCheck(int key) { return CheckKeys(g_state.keysDown, key); }
bool IO_KeyboardCheckPressed(int key) { return CheckKeys(g_state.keysPressed, key); }
bool IO_KeyboardCheckReleased(int key) { return CheckKeys(g_state.keysReleased, key); }

void IO_KeyClear(int key) {
  if (!KeyInRange(key)) return;
  // Both blocks are cleared; otherwise a key still held would be down again after the next update.
  // It comes back with its next key-down message, and if that is a repeat, without a pressed edge.
  g_state.keysDown[key] = g_state.keysPressed[key] = g_state.keysReleased[key] = 0;
  g_pending.down[key] = g_pending.pressed[key] = g_pending.released[key] = 0;
}

// Forgets the keys and the last character but keeps the typed text, which IO_Clear empties
// separately.
void IO_ClearKeys() {
  g_state.lastKey = g_state.currentKey = 0;
  g_pending.lastKey = g_pending.currentKey = 0;
  g_state.lastChar = g_pending.lastChar = 0;
  Zero(g_state.keysDown);
  Zero(g_state.keysPressed);
  Zero(g_state.keysReleased);
  Zero(g_pending.down);
  Zero(g_pending.pressed);
  Zero(g_pending.released);
}

int IO_GetLastKey() { return g_state.lastKey; }
void IO_SetLastKey(int key) {
  g_state.lastKey = g_pending.lastKey = key;
  // The step's current key keeps its value until the next update copies this 0 over it.
  g_pending.currentKey = 0;
}
int IO_GetCurrentKey() { return g_state.currentKey; }
void IO_SetCurrentKey(int key) {
  // Written to the step block only, so it lasts until the next update brings the pending key back.
  if (KeyInRange(key)) g_state.currentKey = key;
}
int IO_GetLastChar() { return g_state.lastChar; }
void IO_SetLastChar(int character) { g_state.lastChar = g_pending.lastChar = uint16_t(character); }

const char* IO_GetKeyboardString() {
  char* out = g_keyboardText;
  // Encoding moves out forward, so the terminator lands behind the last byte. A 16-bit unit takes
  // at most three bytes, which is what g_keyboardText is sized for.
  for (int i = 0; i < kKeyboardStringMax && g_state.keyboardString[i] != 0; ++i)
    Utf8_EncodeChar(out, g_state.keyboardString[i]);
  *out = 0;
  return g_keyboardText;
}

// A null text empties the string just as "" does. Longer texts are cut at 1024 units.
void IO_SetKeyboardString(const char* text) {
  int count = 0;
  if (text) {
    const char* p = text;
    while (count < kKeyboardStringMax && *p) g_state.keyboardString[count++] = Utf8_DecodeChar(p);
  }
  g_state.keyboardString[count] = 0;
  // Typing continues from the new text: after setting "ab", a typed c gives "abc".
  g_pending.characterCount = count;
  std::memcpy(g_pending.keyboardString, g_state.keyboardString, sizeof g_pending.keyboardString);
}

int IO_GetMouseButton(int device) { return DeviceInRange(device) ? g_state.mouseButton[device] : 0; }
int IO_GetMouseLastButton(int device) { return DeviceInRange(device) ? g_state.mouseLastButton[device] : 0; }
void IO_SetMouseButton(int button, int device) {
  // For device 0 this holds until the next update copies the pending button over it.
  if (ButtonInRange(button) && DeviceInRange(device)) g_state.mouseButton[device] = button;
}
void IO_SetMouseLastButton(int button, int device) {
  if (ButtonInRange(button) && DeviceInRange(device)) g_state.mouseLastButton[device] = button;
}

bool IO_MouseButtonDown(int button, int device) {
  return ButtonInRange(button) && DeviceInRange(device) && g_state.mouseDown[device][button - 1] != 0;
}
bool IO_MouseButtonPressed(int button, int device) {
  return ButtonInRange(button) && DeviceInRange(device) && g_state.mousePressed[device][button - 1] != 0;
}
bool IO_MouseButtonReleased(int button, int device) {
  return ButtonInRange(button) && DeviceInRange(device) && g_state.mouseReleased[device][button - 1] != 0;
}
bool IO_MouseCheck(int button) { return CheckButtons(g_state.mouseDown[0], button); }
bool IO_MouseCheckPressed(int button) { return CheckButtons(g_state.mousePressed[0], button); }
bool IO_MouseCheckReleased(int button) { return CheckButtons(g_state.mouseReleased[0], button); }

void IO_MouseClear(int button, int device) {
  if (!ButtonInRange(button) || !DeviceInRange(device)) return;
  const int b = button - 1;
  g_state.mouseDown[device][b] = g_state.mouseReleased[device][b] = g_state.mousePressed[device][b] = 0;
  // Only device 0 has a pending counterpart, and without this a held button would be down again
  // after the next update.
  if (device == 0) g_pending.mouseDown[b] = g_pending.mousePressed[b] = g_pending.mouseReleased[b] = 0;
}

bool IO_MouseWheelUp(int device) { return DeviceInRange(device) && g_state.wheelUp[device] != 0; }
bool IO_MouseWheelDown(int device) { return DeviceInRange(device) && g_state.wheelDown[device] != 0; }
int IO_GetMouseX(int device) { return DeviceInRange(device) ? g_state.deviceX[device] : 0; }
int IO_GetMouseY(int device) { return DeviceInRange(device) ? g_state.deviceY[device] : 0; }

// One lookup with no chaining: with 65 mapped to 66 and 66 to 67, key 65 gives 66. The window
// handlers apply the map; the key checks take the mapped number.
int IO_KeyMapGet(int key) { return KeyInRange(key) ? g_keyMap.entries[key] : key; }
void IO_KeyMapSet(int key, int value) {
  if (KeyInRange(key)) g_keyMap.entries[key] = value;
}
void IO_KeyMapReset() { g_keyMap.Reset(); }
