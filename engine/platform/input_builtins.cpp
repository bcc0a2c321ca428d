// Keyboard, mouse and joystick built-ins: the keyboard and mouse ones read and clear the step
// state; direct key reads, synthesised keys and Num Lock go through SDL.
#include "engine/platform/input_builtins.h"

#include <SDL2/SDL.h>

#include <cmath>

#include "engine/core/function_table.h"
#include "engine/host/joystick.h"
#include "engine/platform/input.h"
#include "engine/render/main_window.h"
#include "engine/world/main_loop.h"
#include "engine/world/runner.h"

namespace {

// A virtual key code, so SynthesiseKey can search for its scan code just as it does for a key
// number given by a script.
constexpr int kNumLockKey = 0x90;

bool g_doubleClickEnabled = true;  // kept for the game; nothing here reads it

// Scripts get their truth values as reals, so a yes or no answer must become 1 or 0 before it is
// returned.
void SetTruth(Value& result, bool b) { result = Value::MakeReal(b ? 1.0 : 0.0); }

// Arguments that the handler takes as numbers without the getters' conversion.
double Number(const Value* args, int index) { return args[index].real; }
// Rounds to the nearest whole number, and in the default rounding mode a tie goes to the even one:
// 2.5 gives 2 and 3.5 gives 4. A plain cast, as in keyboard_check_direct, would cut 3.5 to 3.
int Rounded(const Value* args, int index) { return int(std::nearbyint(Number(args, index))); }

// Every SDL scan code the window hands over as the virtual key (the generic or the sided one).
template <class Visit>
void ForEachScancodeOf(int key, Visit&& visit) {
  // Walks the whole scan code range because several scan codes may stand for one key. A code that
  // matches in both its generic and its sided form is still visited once.
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
    if (GR_Window_VirtualKeyOf(sc, false) == key || GR_Window_VirtualKeyOf(sc, true) == key) visit(sc);
}

// A key event for the key, through SDL's queue, so it comes back like one from the keyboard.
void SynthesiseKey(int key, bool down) {
  // -1 means no scan code found yet. The walk cannot stop early, so the test in the visitor keeps
  // the first, and therefore lowest, match and ignores later ones.
  int scancode = -1;
  ForEachScancodeOf(key, [&](int sc) {
    if (scancode < 0) scancode = sc;
  });
  // A key number that no scan code maps to pushes nothing at all, neither the key event nor the
  // text.
  if (scancode < 0) return;
  // Zeroed so that the fields not set below, such as the repeat count, do not carry stray stack
  // contents into the queue.
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = SDL_Scancode(scancode);
  e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
  e.key.keysym.mod = Uint16(SDL_GetModState());
  // SDL copies the event into its queue, so this local one may go out of scope afterwards.
  SDL_PushEvent(&e);
  // A real key-down that types a character also brings that character.
  const SDL_Keycode typed = e.key.keysym.sym;
  // Only printable ASCII, 32 to 126, brings text. Enter (13) and Tab (9) lie below the range, and
  // the key codes SDL derives from scan codes, such as those of the arrows, lie far above it. A
  // key-up never brings text.
  if (down && typed >= 32 && typed < 127) {
    // Reads the modifiers SDL holds at this moment. Either Shift or Caps Lock selects the capital,
    // so 'a' (97) becomes 97 - 97 + 65 = 65, 'A'.
    const bool upper = (SDL_GetModState() & (KMOD_SHIFT | KMOD_CAPS)) != 0;
    // The zeroed text buffer also supplies the terminating null after the single character written
    // below.
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.text[0] = char(upper && typed >= 'a' && typed <= 'z' ? typed - 'a' + 'A' : typed);
    SDL_PushEvent(&text);
  }
}

// Reads the modifier state that F_KeyboardSetNumlock writes by hand, so the two agree right after
// a change.
bool NumLockOn() { return (SDL_GetModState() & KMOD_NUM) != 0; }

// Pumps until the test holds or the window closes.
template <class Done>
void WaitFor(Done&& done) {
  // Messages are handled before each test and the sleep comes last, so input already queued ends
  // the wait without a delay. The running check lets a closed window end it too. The game's steps
  // stand still meanwhile, so a test must look at something ProcessMessages changes.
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

// Asks SDL for the keys held now instead of the step state, so the answer can differ from
// keyboard_check within one step.
void F_KeyboardCheckDirect(Value& result, CInstance*, CInstance*, int, Value* args) {
  // The cast drops the fraction, so 65.9 asks for key 65.
  const int key = int(Number(args, 0));
  int count = 0;
  // The array belongs to SDL and must not be freed. Its length comes back in count, which bounds
  // the index below.
  const Uint8* state = SDL_GetKeyboardState(&count);
  bool down = false;
  // One held scan code is enough, so a generic key counts as down when either of its sided keys is
  // held.
  ForEachScancodeOf(key, [&](int sc) { down = down || (sc < count && state[sc] != 0); });
  SetTruth(result, down);
}

// Pushes the key-down alone. The matching key-up comes only from a separate keyboard_key_release
// call.
void F_KeyboardKeyPress(Value&, CInstance*, CInstance*, int, Value* args) { SynthesiseKey(Rounded(args, 0), true); }
void F_KeyboardKeyRelease(Value&, CInstance*, CInstance*, int, Value* args) { SynthesiseKey(Rounded(args, 0), false); }

void F_KeyboardGetNumlock(Value& result, CInstance*, CInstance*, int, Value*) { SetTruth(result, NumLockOn()); }

void F_KeyboardSetNumlock(Value&, CInstance*, CInstance*, int, Value* args) {
  // Values from 0.5 up ask for Num Lock on, lower ones for off.
  const bool on = Number(args, 0) >= 0.5;
  // The key toggles, so a press sent when the state is already right would turn it the wrong way.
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
  // Messages are handled before the clearing, so a press still waiting in the queue is cleared too
  // rather than turning up afterwards.
  ProcessMessages();
  IO_KeyClear(key);
}

void F_KeyboardWait(Value&, CInstance*, CInstance*, int, Value*) {
  // The wait ends as soon as the pending state holds a last key other than 0, so the last key is
  // set to 0 before the first look.
  IO_SetLastKey(0);
  WaitFor([] { return IO_Pending().lastKey != 0; });
}

void F_IoClear(Value&, CInstance*, CInstance*, int, Value*) {
  // The same order as in F_KeyboardClear: queued input has to arrive first to be cleared with the
  // rest.
  ProcessMessages();
  IO_Clear();
}
// Handles the waiting messages without clearing or sleeping, so a long script loop can keep taking
// input.
void F_IoHandle(Value&, CInstance*, CInstance*, int, Value*) { ProcessMessages(); }

// Mouse (device 0) -------------------------------------------------------------------------------

void F_MouseCheckButton(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetTruth(result, IO_MouseCheck(GetArgInt32(args, 0)));
}
void F_MouseCheckButtonPressed(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetTruth(result, IO_MouseCheckPressed(GetArgInt32(args, 0)));
}
// Rounds the raw number itself, while the down and pressed checks leave the conversion to
// GetArgInt32.
void F_MouseCheckButtonReleased(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetTruth(result, IO_MouseCheckReleased(Rounded(args, 0)));
}
void F_MouseWheelUp(Value& result, CInstance*, CInstance*, int, Value*) { SetTruth(result, IO_MouseWheelUp(0)); }
void F_MouseWheelDown(Value& result, CInstance*, CInstance*, int, Value*) { SetTruth(result, IO_MouseWheelDown(0)); }

void F_MouseClear(Value&, CInstance*, CInstance*, int, Value* args) {
  const int button = GetArgInt32(args, 0);
  ProcessMessages();
  // -1 stands for all buttons and goes to the loop below. Other numbers are passed on unchanged,
  // and button numbers start at 1, not 0.
  if (button != -1) {
    IO_MouseClear(button, 0);
    return;
  }
  for (int b = 1; b <= kMouseButtonCount; ++b) IO_MouseClear(b, 0);
}

void F_MouseWait(Value&, CInstance*, CInstance*, int, Value*) {
  // The wait tests the pending copy, so that one must start at 0. The step state's copy is reset
  // with it so that the two do not disagree.
  IO_State().mouseLastButton[0] = 0;
  IO_Pending().mouseLastButton = 0;
  WaitFor([] { return IO_Pending().mouseLastButton != 0; });
}

void F_DeviceMouseDbclickEnable(Value&, CInstance*, CInstance*, int, Value* args) {
  g_doubleClickEnabled = GetArgBool(args, 0);
}
// Does nothing and leaves the result as it was; the name is registered so that scripts calling it
// still find a function.
void F_BrowserInputCapture(Value&, CInstance*, CInstance*, int, Value*) {}

// Joysticks: 2 is the second, every other number the first; each call asks the device afresh.

uint32_t JoystickArg(const Value* args) { return Number(args, 0) == 2 ? 1 : 0; }

void F_JoystickExists(Value& result, CInstance*, CInstance*, int, Value* args) {
  JoyInfo info{};
  // A joystick exists when its position can be read. The script's number is compared exactly: 2
  // asks for device 1, while 1, 3 and 2.4 all ask for device 0.
  SetTruth(result, joyGetPos(JoystickArg(args), &info) == kJoyNoError);
}

// Queries the device and hands the reader null on failure, so each reader chooses its own
// fallback. The caps live in this call's frame, so a reader must take what it needs at once and
// not keep the pointer.
template <class Read>
void FromCaps(Value& result, const Value* args, Read read) {
  JoyCaps caps{};
  const bool ok = joyGetDevCaps(JoystickArg(args), &caps) == kJoyNoError;
  read(result, ok ? &caps : nullptr);
}
void F_JoystickName(Value& result, CInstance*, CInstance*, int, Value* args) {
  FromCaps(result, args, [](Value& r, const JoyCaps* c) { Value_SetString(&r, c ? c->productName : ""); });
}
void F_JoystickAxes(Value& result, CInstance*, CInstance*, int, Value* args) {
  FromCaps(result, args, [](Value& r, const JoyCaps* c) { r = Value::MakeReal(c ? c->numAxes : 0); });
}
void F_JoystickButtons(Value& result, CInstance*, CInstance*, int, Value* args) {
  FromCaps(result, args, [](Value& r, const JoyCaps* c) { r = Value::MakeReal(c ? c->numButtons : 0); });
}
void F_JoystickHasPov(Value& result, CInstance*, CInstance*, int, Value* args) {
  // Any nonzero capability word counts; no single bit is picked out.
  FromCaps(result, args, [](Value& r, const JoyCaps* c) { SetTruth(r, c && c->caps != 0); });
}

void F_JoystickCheckButton(Value& result, CInstance*, CInstance*, int, Value* args) {
  const int button = Rounded(args, 1);
  JoyInfoEx info{};
  const bool ok = joyGetPosEx(JoystickArg(args), &info) == kJoyNoError;
  // The range test must come before the shift, since shifting a 32-bit value by a negative count
  // or by 32 and more is undefined. Button 3 shifts right by 2 and looks at the lowest bit.
  SetTruth(result, ok && button >= 1 && button <= 32 && (info.buttons >> (button - 1) & 1) != 0);
}

// One axis position as -1 to 1 (0 at the centre), 0 when the joystick is not there.
template <uint32_t JoyInfoEx::*Axis>
void F_JoystickPos(Value& result, CInstance*, CInstance*, int, Value* args) {
  JoyInfoEx info{};
  if (joyGetPosEx(JoystickArg(args), &info) != kJoyNoError) {
    result = Value::MakeReal(0);
    return;
  }
  // A reading of 0 gives -1, 32767 gives 0 and 65534 gives 1. The template parameter picks the
  // field, so six table rows share this body.
  result = Value::MakeReal(float(info.*Axis) / 32767.0f - 1.0f);
}

void F_JoystickPov(Value& result, CInstance*, CInstance*, int, Value* args) {
  JoyInfoEx info{};
  const bool ok = joyGetPosEx(JoystickArg(args), &info) == kJoyNoError;
  // The reading is in hundredths of a degree: 9000 gives 90. A reading of 65535 gives 655.35,
  // which is above 360 and so becomes -1, the same answer as for a missing joystick.
  const double degrees = ok ? info.pov / 100.0 : -1;
  result = Value::MakeReal(degrees > 360 ? -1 : degrees);
}

// The stick's direction as the numeric-keypad key pointing the same way (5 in the centre).
void F_JoystickDirection(Value& result, CInstance*, CInstance*, int, Value* args) {
  JoyInfo info{};
  // The centre key is also the answer when the joystick cannot be read.
  int key = 101;
  if (joyGetPos(JoystickArg(args), &info) == kJoyNoError) {
    // Each axis splits into three bands: below 20000, up to 44000, and above. A small ypos picks
    // the top keypad row, so x and y both 0 give 97 + 6 = 103 (keypad 7), and both 32767 give 98 +
    // 3 = 101.
    const int row = info.ypos < 20000 ? 6 : info.ypos < 44001 ? 3 : 0;
    key = (info.xpos < 20000 ? 97 : info.xpos < 44001 ? 98 : 99) + row;
  }
  result = Value::MakeReal(key);
}

// Each row ties a script name to its handler and argument count. These handlers index their
// arguments without looking at the count passed in, so a row's count must cover the highest index
// read: joystick_check_button reads index 1 and needs 2.
constexpr NamedBuiltin kInputFunctions[] = {
    {"keyboard_check", F_KeyboardCheck, 1, true},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1, true},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1, true},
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
    {"joystick_exists", F_JoystickExists, 1},
    {"joystick_name", F_JoystickName, 1},
    {"joystick_axes", F_JoystickAxes, 1},
    {"joystick_buttons", F_JoystickButtons, 1},
    {"joystick_has_pov", F_JoystickHasPov, 1},
    {"joystick_direction", F_JoystickDirection, 1},
    {"joystick_check_button", F_JoystickCheckButton, 2},
    {"joystick_xpos", F_JoystickPos<&JoyInfoEx::xpos>, 1},
    {"joystick_ypos", F_JoystickPos<&JoyInfoEx::ypos>, 1},
    {"joystick_zpos", F_JoystickPos<&JoyInfoEx::zpos>, 1},
    {"joystick_rpos", F_JoystickPos<&JoyInfoEx::rpos>, 1},
    {"joystick_upos", F_JoystickPos<&JoyInfoEx::upos>, 1},
    {"joystick_vpos", F_JoystickPos<&JoyInfoEx::vpos>, 1},
    {"joystick_pov", F_JoystickPov, 1},
};

}  // namespace

// The span views a constant table with static lifetime, so callers may keep it.
std::span<const NamedBuiltin> Input_Builtins() { return kInputFunctions; }

// Puts back the default that a script may have changed through device_mouse_dbclick_enable.
void Input_BuiltinsInit() { g_doubleClickEnabled = true; }
