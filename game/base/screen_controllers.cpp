// The inventory and notebook screens' controllers: each runs the full-screen post effect for as
// long as it lives, lays its backdrop over the frozen map in the draw-end pass and hands the frame
// to the effect in the GUI pass. On the inventory the digit keys pick another survivor. The
// notebook's page draws itself above the backdrop; the tutorial's test message draws nothing.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(draw_background);
GAME_BUILTIN(draw_self);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(keyboard_check_pressed);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kDigitOne = 49;

void Backdrop(CInstance* self, CInstance* other, int background) {
  CallBuiltin(self, other, builtin_draw_background, {background, GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y)});
}

}  // namespace

#define SCREEN_CONTROLLER(object, background)                \
  GAME_EVENT(object, Create_0) {                             \
    trace.Line(1);                                           \
    CallScript(self, other, res::effect_old_initialize);     \
  }                                                          \
  GAME_EVENT(object, Destroy_0) {                            \
    trace.Line(1);                                           \
    CallScript(self, other, res::effect_old_finish);         \
  }                                                          \
  GAME_EVENT(object, Draw_73) {                              \
    trace.Line(1);                                           \
    Backdrop(self, other, background);                       \
  }                                                          \
  GAME_EVENT(object, Draw_64) {                              \
    trace.Line(1);                                           \
    CallScript(self, other, res::effect_old_draw);           \
  }

SCREEN_CONTROLLER(obj_inventory_controller, res::bg_inventory)
SCREEN_CONTROLLER(obj_notebook_controller, res::bg_skilldex)

// Digit key i + 1 shows survivor i (in instance order); of several pressed at once the highest
// wins. The menu stays: its panels read the survivor at their next draw.
GAME_EVENT(obj_inventory_controller, KeyPress_1) {
  trace.Line(1);
  for (double i = 0; Compare(GameValue(i), CallBuiltin(self, other, builtin_instance_number, {res::abs_survivor})) < 0; ++i) {
    const GameValue s = CallBuiltin(self, other, builtin_instance_find, {res::abs_survivor, i});
    if (Truth(CallBuiltin(self, other, builtin_instance_exists, {s})) &&
        Truth(CallBuiltin(self, other, builtin_keyboard_check_pressed, {kDigitOne + i}))) {
      trace.Line(2);
      CallScript(self, other, res::upgrade_set_target, {s});
    }
  }
}

GAME_EVENT(_obj_notebook, Draw_73) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_self);
}
