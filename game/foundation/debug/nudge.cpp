// Two nudge counters moved by the arrow keys, for placing things on screen by hand: with Shift held
// they run while a key is held, otherwise one unit per press. F12 prints them, Shift+F12 zeroes them.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(keyboard_check);
GAME_BUILTIN(keyboard_check_pressed);
GAME_BUILTIN(show_debug_message);

constexpr int kShift = 16, kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kF12 = 123;

}  // namespace

GAME_SCRIPT(delta_init) {
  trace.Line(1);
  Global(var::_delta_dx) = 0;
  Global(var::_delta_dy) = 0;
  return result;
}

GAME_SCRIPT(delta_step) {
  trace.Line(1);
  const bool shift = Truth(CallBuiltin(self, other, builtin_keyboard_check, {kShift}));
  const FunctionReference& check = shift ? builtin_keyboard_check : builtin_keyboard_check_pressed;
  const auto down = [&](int key) { return Truth(CallBuiltin(self, other, check, {key})) ? 1.0 : 0.0; };
  trace.Line(2);
  Global(var::_delta_dx) = Value_ToReal(&*Global(var::_delta_dx)) + down(kRight) - down(kLeft);
  Global(var::_delta_dy) = Value_ToReal(&*Global(var::_delta_dy)) + down(kDown) - down(kUp);
  trace.Line(3);
  if (!Truth(CallBuiltin(self, other, builtin_keyboard_check_pressed, {kF12}))) return result;
  if (shift) {
    CallScript(self, other, res::delta_init);
  } else {
    const std::string line = "sx=" + String(CallScript(self, other, res::get_dx)) + ", sy=" + String(CallScript(self, other, res::get_dy));
    CallBuiltin(self, other, builtin_show_debug_message, {line.c_str()});
  }
  return result;
}

GAME_SCRIPT(get_dx) {
  trace.Line(1);
  result.Assign(&*Global(var::_delta_dx));
  return result;
}

GAME_SCRIPT(get_dy) {
  trace.Line(1);
  result.Assign(&*Global(var::_delta_dy));
  return result;
}
