// Black covers over the whole room: obj_fade_in lifts one over a second when a screen opens,
// obj_fade_out lowers one over twenty steps and then restarts the room.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_rectangle);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(median);
GAME_BUILTIN(room_restart);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);

constexpr double kBlack = 0;

// The cover over the room at the given alpha; the draw alpha goes back to 1, the colour stays black.
void Cover(CInstance* self, CInstance* other, const GameValue& alpha) {
  CallBuiltin(self, other, builtin_draw_set_alpha, {alpha});
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  CallBuiltin(self, other, builtin_draw_rectangle,
              {0, 0, GetBuiltin(self, builtin_room_width), GetBuiltin(self, builtin_room_height), 0});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
}

}  // namespace

GAME_EVENT(obj_fade_in, Create_0) {
  trace.Line(1);
  Slot(self, var::al) = 1;
}

// The fade runs once per drawn frame, so it lasts room_speed frames at any room speed.
GAME_EVENT(obj_fade_in, Draw_0) {
  trace.Line(1);
  Slot(self, var::al) = Number(*Slot(self, var::al)) - 1 / Number(GetBuiltin(self, builtin_room_speed));
  trace.Line(2);
  Cover(self, other, GameValue::CopyOf(*Slot(self, var::al)));
  trace.Line(3);
  // Thirtieths do not sum to exactly 1: the end is found within the script comparison's tolerance.
  if (CompareConstant(*Slot(self, var::al), 0) <= 0) CallBuiltin(self, other, builtin_instance_destroy);
}

GAME_EVENT(obj_fade_out, Create_0) {
  trace.Line(1);
  Slot(self, var::alpha) = 0;
  Slot(self, var::alpha_step) = 0.05;
}

// At full black the room restarts at once; the step ends there, so that frame is never drawn.
GAME_EVENT(obj_fade_out, Step_0) {
  trace.Line(1);
  Slot(self, var::alpha) = CallBuiltin(self, other, builtin_median,
                                       {0, 1, Number(*Slot(self, var::alpha)) + Number(*Slot(self, var::alpha_step))});
  trace.Line(2);
  if (CompareConstant(*Slot(self, var::alpha), 1) == 0) {
    Global(var::change_encounters_music) = 0;
    CallBuiltin(self, other, builtin_room_restart);
  }
}

GAME_EVENT(obj_fade_out, Draw_73) {
  trace.Line(1);
  Cover(self, other, GameValue::CopyOf(*Slot(self, var::alpha)));
}
