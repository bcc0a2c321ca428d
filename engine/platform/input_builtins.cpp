// Keyboard, mouse and joystick built-ins: the keyboard and mouse ones read and clear the step
// state; direct key reads, synthesised keys and Num Lock go through SDL.
#include "engine/platform/input_builtins.h"

#include <SDL2/SDL.h>

#include <cmath>

#include "engine/core/function_table.h"
#include "engine/platform/input.h"
#include "engine/render/main_window.h"
#include "engine/world/main_loop.h"
#include "engine/world/runner.h"

namespace {

constexpr int kNumLockKey = 0x90;

bool g_doubleClickEnabled = true;  // kept for the game; nothing here reads it

void SetTruth(Value& result, bool b) { result = Value::MakeReal(b ? 1.0 : 0.0); }

// Arguments that the handler takes as numbers without the getters' conversion.
double Number(const Value* args, int index) { return args[index].real; }
int Rounded(const Value* args, int index) { return int(std::nearbyint(Number(args, index))); }

// Every SDL scan code the window hands over as the virtual key (the generic or the sided one).
template <class Visit>
void ForEachScancodeOf(int key, Visit&& visit) {
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
    if (GR_Window_VirtualKeyOf(sc, false) == key || GR_Window_VirtualKeyOf(sc, true) == key) visit(sc);
}

// A key event for the key, through SDL's queue, so it comes back like one from the keyboard.
void SynthesiseKey(int key, bool down) {
  int scancode = -1;
  ForEachScancodeOf(key, [&](int sc) {
    if (scancode < 0) scancode = sc;
  });
  if (scancode < 0) return;
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = SDL_Scancode(scancode);
  e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
  e.key.keysym.mod = Uint16(SDL_GetModState());
  SDL_PushEvent(&e);
}

bool NumLockOn() { return (SDL_GetModState() & KMOD_NUM) != 0; }

// Pumps until the test holds or the window closes.
template <class Done>
void WaitFor(Done&& done) {
  for (;;) {
    ProcessMessages();
    if (done() || !MainLoop().running) return;
    SDL_Delay(kInputWaitMilliseconds);
  }
}

// Keyboard ---------------------------------------------------------------------------------------

void F_KeyboardCheck(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetTruth(result, IO_KeyboardCheck(GetArgInt32(args, 0)));
}
void F_KeyboardCheckPressed(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetTruth(result, IO_KeyboardCheckPressed(GetArgInt32(args, 0)));
}
void F_KeyboardCheckReleased(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetTruth(result, IO_KeyboardCheckReleased(GetArgInt32(args, 0)));
}

void F_KeyboardCheckDirect(Value& result, CInstance*, CInstance*, int, Value* args) {
  const int key = int(Number(args, 0));
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  bool down = false;
  ForEachScancodeOf(key, [&](int sc) { down = down || (sc < count && state[sc] != 0); });
  SetTruth(result, down);
}

void F_KeyboardKeyPress(Value&, CInstance*, CInstance*, int, Value* args) { SynthesiseKey(Rounded(args, 0), true); }
void F_KeyboardKeyRelease(Value&, CInstance*, CInstance*, int, Value* args) { SynthesiseKey(Rounded(args, 0), false); }

void F_KeyboardGetNumlock(Value& result, CInstance*, CInstance*, int, Value*) { SetTruth(result, NumLockOn()); }

void F_KeyboardSetNumlock(Value&, CInstance*, CInstance*, int, Value* args) {
  const bool on = Number(args, 0) >= 0.5;
  if (on == NumLockOn()) return;
  SynthesiseKey(kNumLockKey, true);
  SynthesiseKey(kNumLockKey, false);
  // Synthesised events do not reach SDL's own modifier state, which the next look reads.
  SDL_SetModState(SDL_Keymod(on ? (SDL_GetModState() | KMOD_NUM) : (SDL_GetModState() & ~KMOD_NUM)));
}

void F_KeyboardSetMap(Value&, CInstance*, CInstance*, int, Value* args) {
  IO_KeyMapSet(GetArgInt32(args, 0), GetArgInt32(args, 1));
}
void F_KeyboardGetMap(Value& result, CInstance*, CInstance*, int, Value* args) {
  result = Value::MakeReal(IO_KeyMapGet(GetArgInt32(args, 0)));
}
void F_KeyboardUnsetMap(Value&, CInstance*, CInstance*, int, Value*) { IO_KeyMapReset(); }

void F_KeyboardClear(Value&, CInstance*, CInstance*, int, Value* args) {
  const int key = GetArgInt32(args, 0);
  ProcessMessages();
  IO_KeyClear(key);
}

void F_KeyboardWait(Value&, CInstance*, CInstance*, int, Value*) {
  IO_SetLastKey(0);
  WaitFor([] { return IO_Pending().lastKey != 0; });
}

void F_IoClear(Value&, CInstance*, CInstance*, int, Value*) {
  ProcessMessages();
  IO_Clear();
}
void F_IoHandle(Value&, CInstance*, CInstance*, int, Value*) { ProcessMessages(); }

// Mouse (device 0) -------------------------------------------------------------------------------

void F_MouseCheckButton(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetTruth(result, IO_MouseCheck(GetArgInt32(args, 0)));
}
void F_MouseCheckButtonPressed(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetTruth(result, IO_MouseCheckPressed(GetArgInt32(args, 0)));
}
void F_MouseCheckButtonReleased(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetTruth(result, IO_MouseCheckReleased(Rounded(args, 0)));
}
void F_MouseWheelUp(Value& result, CInstance*, CInstance*, int, Value*) { SetTruth(result, IO_MouseWheelUp(0)); }
void F_MouseWheelDown(Value& result, CInstance*, CInstance*, int, Value*) { SetTruth(result, IO_MouseWheelDown(0)); }

void F_MouseClear(Value&, CInstance*, CInstance*, int, Value* args) {
  const int button = GetArgInt32(args, 0);
  ProcessMessages();
  if (button != -1) {
    IO_MouseClear(button, 0);
    return;
  }
  for (int b = 1; b <= kMouseButtonCount; ++b) IO_MouseClear(b, 0);
}

void F_MouseWait(Value&, CInstance*, CInstance*, int, Value*) {
  IO_State().mouseLastButton[0] = 0;
  IO_Pending().mouseLastButton = 0;
  WaitFor([] { return IO_Pending().mouseLastButton != 0; });
}

void F_DeviceMouseDbclickEnable(Value&, CInstance*, CInstance*, int, Value* args) {
  g_doubleClickEnabled = GetArgBool(args, 0);
}
void F_BrowserInputCapture(Value&, CInstance*, CInstance*, int, Value*) {}

struct Entry {
  const char* name;
  BuiltinHandler handler;
  int argumentCount;
};
constexpr Entry kInputFunctions[] = {
    {"keyboard_check", F_KeyboardCheck, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_clear", F_KeyboardClear, 1},
    {"keyboard_wait", F_KeyboardWait, 0},
    {"io_clear", F_IoClear, 0},
    {"io_handle", F_IoHandle, 0},
    {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
    {"mouse_clear", F_MouseClear, 1},
    {"mouse_wait", F_MouseWait, 0},
    {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 1},
    {"browser_input_capture", F_BrowserInputCapture, 1},
};

}  // namespace

void RegisterInputFunctions() {
  g_doubleClickEnabled = true;
  for (const Entry& e : kInputFunctions) Function_Add(e.name, e.handler, e.argumentCount, false);
}
