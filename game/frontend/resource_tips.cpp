// The yellow tip box that names a squad resource and says what uses it, drawn while the pointer
// rests on the resource's counter.
#include "game/foundation/game_support.h"

namespace {

// Draws the yellow tip box for one squad resource: the resource argument picks a row of kTips, or
// kUnknown when it is not an integer from 0 to 5 of a numeric kind. The nine-slice popup sprite is
// stretched to that row's width and the fixed height, then the name is drawn at the top left, the
// resource's icon below it, and the use text beside the icon, wrapped to the box.
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(draw_text_ext);
GAME_BUILTIN(draw_sprite);

// width is both the box width and, less the 40-pixel icon column, the wrap width of the use text;
// shift moves the use text down by that many pixels.
struct Tip {
  const char* name;
  const char* use;
  double width, shift;
};

// By resource index: bullets, shells, rockets, antibiotics, wood, components.
constexpr Tip kTips[] = {
    {"9 MM", "USED BY PISTOLS, RIFFLES AND TURRETS", 207, 0},
    {"12 GAUGE", "USED BY SHOTGUNS", 193, 8},
    {"ROCKETS", "USED BY RPG", 143, 8},
    {"ANTIBIOTICS", "USED BY MEDICS FOR HEALING", 203, 0},
    {"WOOD & NAILS", "USED FOR BARRICADING WINDOWS", 219, 0},
    {"COMPONENTS", "USED FOR CRAFTING", 196, 8},
};
constexpr Tip kUnknown = {"UNKNOWN", "UNKNOWN", 227, 0};
constexpr double kHeight = 54, kBlack = 0, kLeft = 0, kTop = 0;

}  // namespace

// (x, y, resource)
GAME_SCRIPT(tutorial_draw_yellow_popup) {
  const double x = Number(Argument(argc, args, 0)), y = Number(Argument(argc, args, 1));
  const GameValue resource = Argument(argc, args, 2);
  trace.Line(1);
  const double r = Number(resource);
  // The kind test and the integer range test together keep kTips from being indexed out of range:
  // 2.5, -1, 6 or a string all fall back to kUnknown.
  const bool known = (resource->Is(ValueKind::Real) || resource->Is(ValueKind::Int32) || resource->Is(ValueKind::Int64)) &&
                     r >= 0 && r < 6 && r == double(int(r));
  const Tip& tip = known ? kTips[int(r)] : kUnknown;
  trace.Line(2);
  CallScript(self, other, res::draw_sprite_stretched_9, {res::spr_tutor_popup_yellow, 0, x, y, tip.width, kHeight, 1});
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_tutor_avenger_11});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  CallBuiltin(self, other, builtin_draw_set_halign, {kLeft});
  CallBuiltin(self, other, builtin_draw_set_valign, {kTop});
  trace.Line(4);
  CallBuiltin(self, other, builtin_draw_text, {x + 3, y + 3, tip.name});
  trace.Line(5);
  // The icon frame is the raw argument, not the checked index, so an unknown resource still passes
  // its own value as the frame.
  CallBuiltin(self, other, builtin_draw_sprite, {res::spr_tutor_popups, resource, x + 20, y + 35});
  trace.Line(6);
  // With -1 as the separation the font's own line spacing is used; for 9 MM the text starts at x +
  // 40 and wraps at 207 - 40 = 167 pixels.
  CallBuiltin(self, other, builtin_draw_text_ext, {x + 40, y + 19 + tip.shift, tip.use, -1, tip.width - 40});
  return result;
}
