// Floating markers over the map: an icon of spr_fly with an amount and its prefix beside it, rising a
// pixel a step with a little sideways drift and fading out over 34 frames; and the script that puts
// the larger popup marker over a character.
#include <string>

#include "game/foundation/game_support.h"
#include "game/grid/grid_support.h"

namespace {

using grid::Own;

GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(random);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_text);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_speed);

constexpr double kFade = 0.03;  // alpha lost per drawn frame
constexpr double kWhite = 16777215;
constexpr double kRight = 2, kMiddle = 1;  // fa_right, fa_middle
constexpr double kTextOffset = 38;         // the amount ends this far right of the icon's origin
// Kinds drawn as their icon alone.
constexpr double kFirstIconOnly = 11, kLastIconOnly = 14;

bool IconOnly(const GameValue& type) {
  for (double k = kFirstIconOnly; k <= kLastIconOnly; ++k)
    if (CompareConstant(type, k) == 0) return true;
  return false;
}

}  // namespace

GAME_EVENT(obj_fly, Create_0) {
  trace.Line(1);
  Slot(self, var::type) = 0;
  Slot(self, var::points) = 0;
  Slot(self, var::al) = 1;
  trace.Line(2);
  Slot(self, var::dx) = (Number(CallBuiltin(self, other, builtin_random, {10})) - 5) / 10;
  SetBuiltin(self, builtin_image_speed, 0);
  Slot(self, var::prefix) = "+";
}

GAME_EVENT(obj_fly, Step_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_y, Number(GetBuiltin(self, builtin_y)) - 1);
  SetBuiltin(self, builtin_x, Number(GetBuiltin(self, builtin_x)) + Number(Own(self, var::dx)));
}

// Fades before it draws; below 0 it is gone, and this last frame is still drawn (transparent).
GAME_EVENT(obj_fly, Draw_0) {
  trace.Line(1);
  const GameValue al = Own(self, var::al);
  if (HoldsNumber(al))
    Slot(self, var::al) = Number(al) - kFade;
  if (CompareConstant(Own(self, var::al), 0) < 0) CallBuiltin(self, other, builtin_instance_destroy);
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_set_alpha, {Own(self, var::al)});
  const GameValue x = GetBuiltin(self, builtin_x), y = GetBuiltin(self, builtin_y);
  CallBuiltin(self, other, builtin_draw_sprite, {res::spr_fly, Own(self, var::type), x, y});
  if (!IconOnly(Own(self, var::type))) {
    trace.Line(3);
    CallBuiltin(self, other, builtin_draw_set_colour, {kWhite});
    CallBuiltin(self, other, builtin_draw_set_halign, {kRight});
    CallBuiltin(self, other, builtin_draw_set_valign, {kMiddle});
    CallBuiltin(self, other, builtin_draw_set_font, {res::font_op_12});
    const std::string text = String(Own(self, var::prefix)) + String(Own(self, var::points));
    CallBuiltin(self, other, builtin_draw_text, {Number(x) + kTextOffset, y, text.c_str()});
  }
  trace.Line(4);
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
}

// (x, y, kind, points [, prefix]): a marker at (x, y); the prefix stays "+" unless one is given.
GAME_SCRIPT(new_fly) {
  trace.Line(1);
  const int32_t fly = Target(CallBuiltin(self, other, builtin_instance_create,
                                         {Argument(argc, args, 0), Argument(argc, args, 1), res::obj_fly}));
  trace.Line(2);
  SetSlotOf(fly, var::points, Argument(argc, args, 3));
  SetSlotOf(fly, var::type, Argument(argc, args, 2));
  if (argc > 4) SetSlotOf(fly, var::prefix, Argument(argc, args, 4));
  return result;
}

// (frame, owner): a popup marker 20 pixels above its owner showing that frame of spr_popup.
GAME_SCRIPT(new_pop) {
  const GameValue picture = Argument(argc, args, 0), owner = Argument(argc, args, 1);
  trace.Line(1);
  const int32_t pop = Target(CallBuiltin(self, other, builtin_instance_create,
                                         {BuiltinOf(Target(owner), builtin_x),
                                          Number(BuiltinOf(Target(owner), builtin_y)) - 20, res::obj_popup}));
  trace.Line(2);
  SetSlotOf(pop, var::owner, owner);
  SetBuiltinOf(pop, builtin_image_index, picture);
  return result;
}
