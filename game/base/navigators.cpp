// The overlay's navigators: a button that builds its menu at view 0's corner, lit while the mouse
// is over it or while its screen is open, and the return button, which closes the overlay on a
// press and release both on it, or on Escape.
#include <cmath>
#include <cstdint>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(mouse_clear);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(view_xview);
GAME_BUILTIN_VAR(view_yview);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kAnyButton = -1;  // mb_any

// Element 0 of a built-in array variable (view 0's corner).
GameValue FirstOf(CInstance* self, const VariableReference& variable) {
  GameValue v;
  Variable_GetValue(self, variable.id, 0, &*v);
  return v;
}

void Hover(CInstance* self, double on) { Slot(self, var::hover) = on; }

void DrawFrame(CInstance* self, CInstance* other, double frame) {
  CallBuiltin(self, other, builtin_draw_sprite,
              {GetBuiltin(self, builtin_sprite_index), frame, GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y)});
}

// A press on a menu's button: the press is used up, then the menu is built afresh.
void Open(CInstance* self, CInstance* other, int menu) {
  CallBuiltin(self, other, builtin_mouse_clear, {kAnyButton});
  CallScript(self, other, menu,
             {res::obj_session_survival, FirstOf(self, builtin_view_xview), FirstOf(self, builtin_view_yview)});
}

// Lit while hovered or while an instance of the screen's controller exists.
void DrawLit(CInstance* self, CInstance* other, int controller) {
  const double hover = std::trunc(Number(*Slot(self, var::hover)));
  const bool open = Truth(CallBuiltin(self, other, builtin_instance_exists, {controller}));
  DrawFrame(self, other, double(int64_t(hover) | (open ? 1 : 0)));
}

}  // namespace

#define MENU_NAVIGATOR(object, menu, controller)   \
  GAME_EVENT(object, Create_0) {                   \
    trace.Line(1);                                 \
    Hover(self, 0);                                \
  }                                                \
  GAME_EVENT(object, Mouse_10) {                   \
    trace.Line(1);                                 \
    Hover(self, 1);                                \
  }                                                \
  GAME_EVENT(object, Mouse_11) {                   \
    trace.Line(1);                                 \
    Hover(self, 0);                                \
  }                                                \
  GAME_EVENT(object, Mouse_4) {                    \
    trace.Line(1);                                 \
    Open(self, other, menu);                       \
  }                                                \
  GAME_EVENT(object, Draw_73) {                    \
    trace.Line(1);                                 \
    DrawLit(self, other, controller);              \
  }

MENU_NAVIGATOR(obj_navigator_inventory, res::upgrade_create_menu_inventory, res::obj_inventory_controller)
MENU_NAVIGATOR(obj_navigator_skilldex, res::upgrade_create_menu_skilldex, res::obj_skilldex_controller)
MENU_NAVIGATOR(obj_navigator_information, res::upgrade_create_menu_notebook, res::obj_notebook_controller)

GAME_EVENT(obj_navigator_return, Create_0) {
  trace.Line(1);
  Hover(self, 0);
  Slot(self, var::pressed) = 0;
}

GAME_EVENT(obj_navigator_return, Mouse_10) {
  trace.Line(1);
  Hover(self, 1);
}

GAME_EVENT(obj_navigator_return, Mouse_11) {
  trace.Line(1);
  Hover(self, 0);
}

GAME_EVENT(obj_navigator_return, Mouse_4) {
  trace.Line(1);
  Slot(self, var::pressed) = 1;
}

// The button's own release comes before the global one of the same step, so the press made on it
// still counts here.
GAME_EVENT(obj_navigator_return, Mouse_7) {
  trace.Line(1);
  if (!Truth(*Slot(self, var::pressed))) return;
  trace.Line(2);
  CallBuiltin(self, other, builtin_mouse_clear, {kAnyButton});
  CallScript(self, other, res::upgrade_close);
}

GAME_EVENT(obj_navigator_return, Mouse_56) {
  trace.Line(1);
  Slot(self, var::pressed) = 0;
}

GAME_EVENT(obj_navigator_return, KeyRelease_27) {
  trace.Line(1);
  CallScript(self, other, res::upgrade_close);
}

GAME_EVENT(obj_navigator_return, Draw_73) {
  trace.Line(1);
  DrawFrame(self, other, std::trunc(Number(*Slot(self, var::hover))));
}
