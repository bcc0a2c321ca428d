// Speech bubbles over the map: a bubble follows its owner at an offset (or stands still without
// one), shows a row of the popup text table and times out after its seconds. The text, the box
// and the fading come with the mission interface's drawing.
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_text_ext);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(alarm);

constexpr double kNoone = -4;

}  // namespace

GAME_EVENT(obj_bubble, Create_0) {
  trace.Line(1);
  Slot(self, var::type) = 0;
  Slot(self, var::parent) = kNoone;
  Slot(self, var::deltax) = 0;
  Slot(self, var::deltay) = 0;
  Slot(self, var::alpha) = 0;
  Slot(self, var::alpha_step) = 0.1;
  Slot(self, var::destroy) = 0;
}

// (owner or noone, x, y, text row, seconds) -> the bubble; with an owner x and y are offsets.
GAME_SCRIPT(bubble_create) {
  const GameValue owner = Argument(argc, args, 0), bx = Argument(argc, args, 1), by = Argument(argc, args, 2);
  const GameValue row = Argument(argc, args, 3), seconds = Argument(argc, args, 4);
  trace.Line(1);
  const bool follows = CompareConstant(owner, kNoone) != 0 && Truth(CallBuiltin(self, other, builtin_instance_exists, {owner}));
  GameValue bubble;
  if (follows) {
    trace.Line(2);
    bubble = CallBuiltin(self, other, builtin_instance_create,
                         {BuiltinOf(Target(owner), builtin_x), BuiltinOf(Target(owner), builtin_y), res::obj_bubble});
    SetSlotOf(Target(bubble), var::parent, owner);
    SetSlotOf(Target(bubble), var::deltax, bx);
    SetSlotOf(Target(bubble), var::deltay, by);
  } else {
    trace.Line(3);
    bubble = CallBuiltin(self, other, builtin_instance_create, {bx, by, res::obj_bubble});
  }
  trace.Line(4);
  SetSlotOf(Target(bubble), var::type, row);
  Value steps = Value::MakeReal(Number(GetBuiltin(self, builtin_room_speed)) * Number(seconds));
  Variable_SetValue(Instance_Lookup(Target(bubble)), builtin_alarm.id, 0, &steps);
  result.Assign(&*bubble);
  return result;
}

// Stand-in until the interface draws the bubble boxes: the text alone, in the row's font, where
// the box's text would stand.
GAME_SCRIPT(bubble_draw) {
  const double x = Number(Argument(argc, args, 0)), y = Number(Argument(argc, args, 1));
  const double font = Number(Argument(argc, args, 4));
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_font,
              {font == 1 ? res::fnt_avenger_14 : font == 2 ? res::fnt_avenger_20 : res::fnt_tutor_avenger_11});
  CallBuiltin(self, other, builtin_draw_set_alpha, {Argument(argc, args, 6)});
  CallBuiltin(self, other, builtin_draw_set_colour, {0});
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_text_ext,
              {x + 10, y + 10, Argument(argc, args, 2), -1, Number(Argument(argc, args, 3)) - 20});
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  return result;
}
