// The start-up logo: fades in over the black first room, holds, fades out at twice the speed and
// then leaves for the main menu; a left press anywhere leaves at once.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(event_user);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(room_goto);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);

constexpr double kRise = 0.015, kFall = 0.03, kTop = 3;

bool Set(const VariableRef& v) { return Value_ToReal(&*v) > 0.5; }

}  // namespace

GAME_EVENT(obj_logo, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_x, Value_ToReal(&*GetBuiltin(self, builtin_room_width)) * 0.5);
  SetBuiltin(self, builtin_y, Value_ToReal(&*GetBuiltin(self, builtin_room_height)) * 0.5);
  trace.Line(2);
  Slot(self, var::al) = 0;
  Slot(self, var::logo_fading) = 0;
}

GAME_EVENT(obj_logo, Step_0) {
  trace.Line(1);
  if (Value_ToReal(&*Slot(self, var::al)) >= kTop || Set(Slot(self, var::logo_fading))) {
    Slot(self, var::logo_fading) = 1;
  } else {
    Slot(self, var::al) = Value_ToReal(&*Slot(self, var::al)) + kRise;
  }
  trace.Line(2);
  if (Set(Slot(self, var::logo_fading))) Slot(self, var::al) = Value_ToReal(&*Slot(self, var::al)) - kFall;
  trace.Line(3);
  if (Set(Slot(self, var::logo_fading)) && Value_ToReal(&*Slot(self, var::al)) <= 0) {
    CallBuiltin(self, other, builtin_event_user, {0});
    CallBuiltin(self, other, builtin_instance_destroy);
  }
}

// A left press anywhere in the window.
GAME_EVENT(obj_logo, Mouse_53) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_user, {0});
}

// The leave, for both ways out.
GAME_EVENT(obj_logo, Other_10) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  trace.Line(2);
  CallBuiltin(self, other, builtin_room_goto, {res::r_menu});
}

// The draw alpha stays set after the logo is drawn; the leave puts it back.
GAME_EVENT(obj_logo, Draw_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_alpha, {Value_ToReal(&*Slot(self, var::al)) - 1});
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_sprite,
              {GetBuiltin(self, builtin_sprite_index), GetBuiltin(self, builtin_image_index), GetBuiltin(self, builtin_x),
               GetBuiltin(self, builtin_y)});
}
