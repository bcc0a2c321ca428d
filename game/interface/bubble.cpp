// Speech bubbles: a short text box of the popup text table's row that hangs over its parent at an
// offset (or stands where it was made when it has none), fades in, lives its seconds, then fades
// out and removes itself. bubble_draw draws a box of any of the three styles on its own as well.
#include <algorithm>
#include <cmath>

#include "game/foundation/game_support.h"
#include "game/grid/grid_support.h"

namespace {

using grid::kNoone;
using grid::Own;

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(event_user);
GAME_BUILTIN(is_array);
GAME_BUILTIN(sprite_get_width);
GAME_BUILTIN(string_height_ext);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_text_ext_colour);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(room_speed);

constexpr double kBlack = 0, kWhite = 16777215;
constexpr double kLeft = 0, kTop = 0;  // fa_left, fa_top
constexpr double kFollowing = -1;      // a stopped alarm
// Styles 1 and 2 stand above their anchor with the box's tail; style 0 is a plain yellow box.
constexpr double kTailBox = 1, kTailLeft = 2, kPlain = 0;
constexpr double kPad = 10;          // text inset from the box's edge, on each side
constexpr double kTailHeight = 58;   // a tailed box's height beyond its text
constexpr double kPlainHeight = 20;  // a plain box's height beyond its text
constexpr double kTailOverhang = 6;  // the box reaches this far past its anchor on the tail's side

bool IsStyle(const GameValue& style, double which) { return CompareConstant(style, which) == 0; }

void DrawText(CInstance* self, CInstance* other, double x, double y, const GameValue& text, double wrap, const GameValue& alpha) {
  CallBuiltin(self, other, builtin_draw_text_ext_colour, {x, y, text, -1, wrap, kBlack, kBlack, kBlack, kBlack, alpha});
}

double TextHeight(CInstance* self, CInstance* other, const GameValue& text, double wrap) {
  return Number(CallBuiltin(self, other, builtin_string_height_ext, {text, -1, wrap}));
}

// The bubble's box where it belongs: at its parent (plus the offset) while the parent lives,
// else where it stands. A parent that is gone closes the bubble, and nothing is drawn.
void DrawBubble(CInstance* self, CInstance* other) {
  const GameValue parent = Own(self, var::parent);
  double ax = Number(GetBuiltin(self, builtin_x)), ay = Number(GetBuiltin(self, builtin_y));
  if (CompareConstant(parent, kNoone) != 0) {
    if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {parent}))) {
      Slot(self, var::destroy) = 1;
      return;
    }
    ax = Number(BuiltinOf(Target(parent), builtin_x)) + Number(Own(self, var::deltax));
    ay = Number(BuiltinOf(Target(parent), builtin_y)) + Number(Own(self, var::deltay));
  }
  CallScript(self, other, res::bubble_draw,
             {ax, ay, Own(self, var::text), Own(self, var::width), Own(self, var::font), Own(self, var::type),
              Own(self, var::alpha), Own(self, var::bubble_icon)});
}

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

// Fills the bubble from its text row: from here on type is the box's style.
GAME_EVENT(obj_bubble, Other_10) {
  trace.Line(1);
  Slot(self, var::bubble_data) = CallScript(self, other, res::tutorial_get_popup_data, {Own(self, var::type)});
  trace.Line(2);
  const GameValue data = Own(self, var::bubble_data);
  Slot(self, var::text) = Element(data, 0);
  Slot(self, var::width) = Element(data, 1);
  Slot(self, var::type) = Element(data, 2);
  Slot(self, var::font) = Element(data, 3);
  Slot(self, var::bubble_icon) = Element(data, 4);
}

GAME_EVENT(obj_bubble, Alarm_0) {
  trace.Line(1);
  Slot(self, var::destroy) = 1;
}

// Fading in, or out once closing (gone at nothing left); a closing bubble no longer times out.
GAME_EVENT(obj_bubble, Step_0) {
  trace.Line(1);
  const double alpha = Number(Own(self, var::alpha)), step = Number(Own(self, var::alpha_step));
  if (Number(Own(self, var::destroy)) > 0.5) {
    Slot(self, var::alpha) = std::max(0.0, alpha - step);
    if (CompareConstant(Own(self, var::alpha), 0) <= 0) CallBuiltin(self, other, builtin_instance_destroy);
  } else {
    trace.Line(2);
    Slot(self, var::alpha) = std::min(1.0, alpha + step);
  }
  trace.Line(3);
  if (Alarm(self, 0) != kFollowing && std::trunc(Number(Own(self, var::destroy))) > 0) SetAlarm(self, 0, kFollowing);
}

// Drawn by the full-screen post effect, which covers the Draw End.
GAME_EVENT(obj_bubble, Other_11) {
  trace.Line(1);
  DrawBubble(self, other);
}

GAME_EVENT(obj_bubble, Draw_73) {
  trace.Line(1);
  if (Number(*Global(var::fullscreen_effect)) > 0.5) return;
  trace.Line(2);
  DrawBubble(self, other);
}

// (target or noone, x, y, text row, seconds) -> the bubble. Over a target that exists the bubble
// follows it and x, y are offsets; otherwise it stands at (x, y).
GAME_SCRIPT(bubble_create) {
  const GameValue target = Argument(argc, args, 0), bx = Argument(argc, args, 1), by = Argument(argc, args, 2);
  const GameValue row = Argument(argc, args, 3), seconds = Argument(argc, args, 4);
  trace.Line(1);
  const bool follows =
      CompareConstant(target, kNoone) != 0 && Truth(CallBuiltin(self, other, builtin_instance_exists, {target}));
  GameValue bubble;
  if (follows) {
    trace.Line(2);
    bubble = CallBuiltin(self, other, builtin_instance_create,
                         {BuiltinOf(Target(target), builtin_x), BuiltinOf(Target(target), builtin_y), res::obj_bubble});
    SetSlotOf(Target(bubble), var::parent, target);
    SetSlotOf(Target(bubble), var::deltax, bx);
    SetSlotOf(Target(bubble), var::deltay, by);
  } else {
    trace.Line(3);
    bubble = CallBuiltin(self, other, builtin_instance_create, {bx, by, res::obj_bubble});
  }
  trace.Line(4);
  const double steps = Number(GetBuiltin(self, builtin_room_speed)) * Number(seconds);
  WithLoop(self, other, Target(bubble), [&] {
    Slot(self, var::type) = row;
    SetAlarm(self, 0, steps);
    CallBuiltin(self, other, builtin_event_user, {0});
  });
  result.Assign(&*bubble);
  return result;
}

// (bubble or object, ...): closes those bubbles, or every bubble without arguments; they fade out.
GAME_SCRIPT(bubble_destroy) {
  trace.Line(1);
  const auto close = [&] { Slot(self, var::destroy) = 1; };
  if (argc == 0) {
    WithLoop(self, other, res::obj_bubble, close);
    return result;
  }
  trace.Line(2);
  for (int i = 0; i < argc; ++i) WithLoop(self, other, Target(Argument(argc, args, i)), close);
  return result;
}

// (x, y, text, width, font, style, alpha, icon): one box. Styles 1 and 2 stand above the anchor
// (bottom edge a pixel below it), the tail on the anchor's left or right side; style 0's anchor is
// its top-left corner, with an optional icon column left of the text. Other styles draw nothing.
// The font, the alignment and black stay set.
GAME_SCRIPT(bubble_draw) {
  const double x = Number(Argument(argc, args, 0)), y = Number(Argument(argc, args, 1));
  // A text that is no string (a row the table never had) is measured and drawn as its number's
  // text, as draw_text would show it, rather than stopping the game.
  GameValue text = Argument(argc, args, 2);
  if (!text->Is(ValueKind::String)) text = GameValue(String(text).c_str());
  const double width = Number(Argument(argc, args, 3));
  const GameValue font = Argument(argc, args, 4), style = Argument(argc, args, 5), alpha = Argument(argc, args, 6);
  const GameValue icon = Argument(argc, args, 7);
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_font,
              {IsStyle(font, 1) ? res::fnt_avenger_14 : IsStyle(font, 2) ? res::fnt_avenger_20 : res::fnt_tutor_avenger_11});
  CallBuiltin(self, other, builtin_draw_set_alpha, {alpha});
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  CallBuiltin(self, other, builtin_draw_set_halign, {kLeft});
  CallBuiltin(self, other, builtin_draw_set_valign, {kTop});
  const double wrap = width - 2 * kPad;
  if (IsStyle(style, kTailLeft) || IsStyle(style, kTailBox)) {
    trace.Line(2);
    const double h = TextHeight(self, other, text, wrap) + kTailHeight;
    const bool left = IsStyle(style, kTailLeft);
    const double bx = left ? x - (width - kTailOverhang) : x - kTailOverhang, by = y - (h - 1);
    if (left)
      CallScript(self, other, res::draw_sprite_stretched_9, {res::spr_tutor_popup, 0, bx, by, width, h, alpha, 10, 10, 36, 48});
    else
      CallScript(self, other, res::draw_sprite_stretched_9, {res::spr_tutor_popup, 1, bx, by, width, h, alpha, 36, 10, 10, 48});
    DrawText(self, other, bx + kPad, by + kPad, text, wrap, alpha);
  } else if (IsStyle(style, kPlain) && Truth(CallBuiltin(self, other, builtin_is_array, {icon}))) {
    trace.Line(3);
    const GameValue sprite = Element(icon, 0);
    const double iw = Number(CallBuiltin(self, other, builtin_sprite_get_width, {sprite})) - Number(Element(icon, 2));
    const double h = TextHeight(self, other, text, wrap) + kPlainHeight;
    CallScript(self, other, res::draw_sprite_stretched_9,
               {res::spr_tutor_popup_yellow, 0, x, y, width + iw + kPad, h, alpha});
    DrawText(self, other, x + iw + 2 * kPad, y + kPad, text, wrap, alpha);
    CallBuiltin(self, other, builtin_draw_sprite_ext,
                {sprite, Element(icon, 1), x + kPad + Div(iw, 2), y + Div(h, 2), 1, 1, 0, kWhite, alpha});
  } else if (IsStyle(style, kPlain)) {
    trace.Line(4);
    const double h = TextHeight(self, other, text, wrap) + kPlainHeight;
    CallScript(self, other, res::draw_sprite_stretched_9, {res::spr_tutor_popup_yellow, 0, x, y, width, h, alpha});
    DrawText(self, other, x + kPad, y + kPad, text, wrap, alpha);
  }
  trace.Line(5);
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  return result;
}
