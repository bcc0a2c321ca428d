// What the interface controller draws over everything else of the frame: the map cursor of the
// current hover kind, and in debug mode the grid of map cells and a mark at the mouse. Also two
// lookups of small codes to sprites (a weapon button, a zombie class picture).
#include <cmath>
#include <iterator>

#include "game/interface/hud/hud_support.h"

namespace {

using namespace hud;

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(position_meeting);
GAME_BUILTIN(draw_line);
GAME_BUILTIN(draw_circle_colour);
GAME_BUILTIN(draw_point_colour);
GAME_BUILTIN(irandom);
GAME_BUILTIN_VAR(mouse_x);
GAME_BUILTIN_VAR(mouse_y);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);

constexpr double kCell = 44;
constexpr double kYellow = 65535;
constexpr double kGridAlpha = 0.3;
constexpr double kMarkRadius = 5;
constexpr double kLastColour = 16777215;
constexpr double kDefault = 0, kMove = 2;  // the cursor kinds drawn at the centre of their cell

// The centre of the 44-pixel cell that holds coordinate v.
double CellCentre(const GameValue& v) { return Div(std::trunc(Number(v)), kCell) * kCell + kCell / 2; }

void Grid(CInstance* self, CInstance* other) {
  const double width = Number(GetBuiltin(self, builtin_room_width)), height = Number(GetBuiltin(self, builtin_room_height));
  SetAlpha(self, other, kGridAlpha);
  SetColour(self, other, kYellow);
  for (double gx = 0; gx < width - 1; gx += kCell) CallBuiltin(self, other, builtin_draw_line, {gx, 0, gx, height - 1});
  for (double gy = 0; gy < height; gy += kCell) CallBuiltin(self, other, builtin_draw_line, {0, gy, width - 1, gy});
  SetAlpha(self, other, 1);
}

// A code truncated to a whole number, or -1 when it is none that fits a table.
int Code(const GameValue& v) {
  const double code = std::trunc(Number(v));
  return code >= 0 && code < 1000 ? int(code) : -1;
}

constexpr int kButtons[] = {res::spr_but_empty_0, res::spr_but_pistol_0, res::spr_but_rifle_0, res::spr_but_shot_0,
                            res::spr_but_melee_0, res::spr_but_rpg_0,    res::spr_but_heal_0,  res::spr_but_repair_0};
constexpr int kClassImages[] = {
    res::spr_empty,          res::spr_item_class1,  res::spr_item_class2,  res::spr_item_class3,  res::spr_item_class4,
    res::spr_item_class5,    res::spr_item_class6,  res::spr_item_class7,  res::spr_item_class8,  res::spr_item_class9,
    res::spr_item_class10,   res::spr_item_class11, res::spr_item_class12, res::spr_item_class13, res::spr_item_class14,
    res::spr_item_class15,   res::spr_item_class16, res::spr_item_class17, res::spr_item_class18, res::spr_item_class19,
    res::spr_item_class20,   res::spr_item_class21, res::spr_item_class22};
constexpr int kInstanceIds = 1000;  // values above this name an instance when one has that id

}  // namespace

// Nothing while a screen freeze is pending. The map cursor over the map (not over the strip, an
// element holding the pointer or the tutorial's skip button): the default and move cursors at the
// centre of their cell, the others on what they point at.
GAME_EVENT(obj_interface_controller, Draw_73) {
  trace.Line(1);
  if (Truth(*Global(var::interface_nocursors))) return;
  trace.Line(2);
  const bool debug = Truth(*Global(var::debug));
  if (debug) Grid(self, other);
  trace.Line(3);
  const GameValue mx = GetBuiltin(self, builtin_mouse_x), my = GetBuiltin(self, builtin_mouse_y);
  if (CompareConstant(mx, 0) > 0 && !Truth(*Global(var::mouse_over)) &&
      !Truth(CallBuiltin(self, other, builtin_position_meeting, {mx, my, res::obj_tutorial_button_skip}))) {
    trace.Line(4);
    const GameValue kind = CallScript(self, other, res::interface_cursor_type);
    const GameValue cx = GameValue::CopyOf(*Slot(self, var::cursor_x)), cy = GameValue::CopyOf(*Slot(self, var::cursor_y));
    const bool centred = CompareConstant(kind, kDefault) == 0 || CompareConstant(kind, kMove) == 0;
    const GameValue image = Element(GameValue::CopyOf(*Slot(self, var::cursor_image)), int64_t(std::trunc(Number(kind))));
    Sprite(self, other, image, GameValue::CopyOf(*Slot(self, var::cursor_index)), centred ? CellCentre(cx) : Number(cx),
           centred ? CellCentre(cy) : Number(cy));
  }
  trace.Line(5);
  if (debug) {
    const GameValue colour = CallBuiltin(self, other, builtin_irandom, {kLastColour});
    CallBuiltin(self, other, builtin_draw_circle_colour, {mx, my, kMarkRadius, colour, colour, 1});
    CallBuiltin(self, other, builtin_draw_point_colour, {mx, my, CallBuiltin(self, other, builtin_irandom, {kLastColour})});
  }
}

// (code): the button sprite of a weapon or tool code, 1 pistol to 7 repair; the empty button else.
GAME_SCRIPT(get_icon_spr) {
  trace.Line(1);
  const int code = Code(Argument(argc, args, 0));
  result.SetReal(code >= 1 && code < int(std::size(kButtons)) ? kButtons[code] : kButtons[0]);
  return result;
}

// (value): the picture of a zombie class, 1 to 22; a value above 1000 that names an existing
// instance stands for that instance's class. Anything else gives the empty sprite.
GAME_SCRIPT(get_class_img) {
  trace.Line(1);
  GameValue value = Argument(argc, args, 0);
  if (CompareConstant(value, kInstanceIds) > 0 && Truth(CallBuiltin(self, other, builtin_instance_exists, {value})))
    value = SlotOf(Target(value), var::class_);
  trace.Line(2);
  const int code = Code(value);
  result.SetReal(code >= 1 && code < int(std::size(kClassImages)) ? kClassImages[code] : kClassImages[0]);
  return result;
}
