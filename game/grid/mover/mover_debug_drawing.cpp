// What a mover shows about its movement while the game runs in debug mode: every zombie and the
// selected survivor draw their route, a marker while they walk and a block of text; the selected
// survivor can also show its whole motion grid. Drawn at Draw End, over the characters.
#include <initializer_list>
#include <string>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(draw_circle_colour);
GAME_BUILTIN(draw_path);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(mp_grid_draw);
GAME_BUILTIN(object_is_ancestor);
GAME_BUILTIN(point_distance);
GAME_BUILTIN_VAR(alarm);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kWhite = 16777215, kYellow = 65535, kRed = 255, kBlack = 0;
constexpr double kNoone = -4, kCell = 44;
constexpr double kRing = 40, kMarker = 5, kMarkerRise = 10, kTextRise = 50, kGridAlpha = 0.5;
constexpr int kCentre = 1, kBottom = 2;

// A switch counts as on when its whole part is 1 or more.
bool On(int global) { return Number(*Global(global)) >= 1; }

GameValue Build(CInstance* self, CInstance* other, std::initializer_list<GameValue> parts) {
  return CallScript(self, other, res::string_build, parts);
}

GameValue AlarmOf(CInstance* self, int alarm) {
  GameValue out;
  Variable_GetValue(self, builtin_alarm.id, alarm, &*out);
  return out;
}

// The selected survivor's lines: who it is, how it moves, where it goes and, while its target of
// work still exists, how far that is and whether it is within reach.
std::string SurvivorText(CInstance* self, CInstance* other) {
  const GameValue x = GetBuiltin(self, builtin_x), y = GetBuiltin(self, builtin_y);
  std::string text = String(Build(self, other, {"ID: ", GetBuiltin(self, builtin_id)})) +
                     String(Build(self, other, {"#can move: ", GameValue::CopyOf(*Slot(self, var::can_move))})) +
                     String(Build(self, other, {"#alarm10: ", AlarmOf(self, 10)})) +
                     String(Build(self, other, {"#alarm11: ", AlarmOf(self, 11)})) +
                     String(Build(self, other, {"#target: ", GameValue::CopyOf(*Slot(self, var::target))})) +
                     String(Build(self, other, {"#mov target: ", GameValue::CopyOf(*Slot(self, var::zombie_movement_target))})) +
                     String(Build(self, other, {"#cell: ", Div(*Slot(self, var::cell_x), Value::MakeReal(kCell)), ",",
                                                Div(*Slot(self, var::cell_y), Value::MakeReal(kCell))})) +
                     String(Build(self, other, {"#poisoned: ", GameValue::CopyOf(*Slot(self, var::is_poisoned))}));
  const GameValue target = GameValue::CopyOf(*Slot(self, var::interaction_target));
  if (CompareConstant(target, kNoone) != 0 && Truth(CallBuiltin(self, other, builtin_instance_exists, {target}))) {
    const int32_t t = Target(target);
    const GameValue distance = CallBuiltin(self, other, builtin_point_distance, {x, y, BuiltinOf(t, builtin_x), BuiltinOf(t, builtin_y)});
    const GameValue near = CallScript(self, other, res::grid_check_target_is_on_near_cell, {x, y, target});
    text += String(Build(self, other, {"#target dist: ", distance, " (", near, ")"}));
  }
  return text;
}

}  // namespace

GAME_EVENT(abs_mover, Draw_73) {
  trace.Line(1);
  if (!On(var::debug)) return;
  const bool zombie =
      Truth(CallBuiltin(self, other, builtin_object_is_ancestor, {GetBuiltin(self, builtin_object_index), res::abs_zombie}));
  const auto selected = [&] {
    return Compare(CallScript(self, other, res::interface_soldier_selected), GetBuiltin(self, builtin_id)) == 0;
  };
  if (!zombie && !selected()) return;
  const GameValue x = GetBuiltin(self, builtin_x), y = GetBuiltin(self, builtin_y);
  trace.Line(2);
  if (selected() && On(var::show_mp_grid)) {
    CallBuiltin(self, other, builtin_draw_set_alpha, {kGridAlpha});
    CallBuiltin(self, other, builtin_mp_grid_draw, {GameValue::CopyOf(*Slot(self, var::astar))});
    CallBuiltin(self, other, builtin_draw_set_alpha, {1});
    CallBuiltin(self, other, builtin_draw_circle_colour, {x, y, kRing, kWhite, kWhite, 1});
  }
  // The route the last plan left.
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_set_colour, {kYellow});
  CallBuiltin(self, other, builtin_draw_path, {GameValue::CopyOf(*Slot(self, var::astar_path)), x, y, 1});
  trace.Line(4);
  if (Truth(*Slot(self, var::can_move)))
    CallBuiltin(self, other, builtin_draw_circle_colour, {x, Number(y) - kMarkerRise, kMarker, kRed, kRed, 0});
  trace.Line(5);
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_courier_16b});
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_valign, {kBottom});
  trace.Line(6);
  const std::string text =
      zombie ? String(Build(self, other, {"is_stun: ", GameValue::CopyOf(*Slot(self, var::is_stun))})) +
                   String(Build(self, other, {"#is_knockback: ", GameValue::CopyOf(*Slot(self, var::is_knockback))}))
             : SurvivorText(self, other);
  trace.Line(7);
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallScript(self, other, res::draw_text_outline, {x, Number(y) - kTextRise, text.c_str(), kBlack, kYellow});
  trace.Line(8);
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_calibri_8});
}
