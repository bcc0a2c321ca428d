// The two questions that guard leaving a running game from the in-game menu: back to the main
// menu, or closing the program. While a question is open the menu's buttons are gone; no puts
// them back, yes stops every sound and leaves without saving anything.
#include "game/foundation/game_support.h"
#include "game/frontend/pause_menu.h"

namespace {

GAME_BUILTIN(instance_create);
GAME_BUILTIN(room_goto);
GAME_BUILTIN(game_end);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_text);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(sprite_index);

// Which window asked: the answer buttons carry it.
constexpr double kToMenu = 0, kCloseGame = 1;
constexpr double kAnswerDx = 85, kAnswerDy = 20, kTextAbove = 40;
constexpr double kBlack = 0, kCentre = 1, kMiddle = 1;

GameValue Own(CInstance* self, int slot) { return GameValue::CopyOf(*Slot(self, slot)); }

// Yes to the right of the window's centre, no to the left; the menu's buttons go meanwhile.
void Ask(CInstance* self, CInstance* other, double type) {
  const double x = Number(GetBuiltin(self, builtin_x)), y = Number(GetBuiltin(self, builtin_y));
  for (const auto& [dx, answer] : {std::pair{kAnswerDx, res::spr_yes}, std::pair{-kAnswerDx, res::spr_no}}) {
    const GameValue button = CallBuiltin(self, other, builtin_instance_create, {x + dx, y + kAnswerDy, res::obj_confirm_button});
    SetBuiltinOf(Target(button), builtin_sprite_index, answer);
    SetSlotOf(Target(button), var::confirmation_type, type);
  }
  CallScript(self, other, res::destroy_objects, {res::obj_btn_menu});
}

void DrawQuestion(CInstance* self, CInstance* other, const char* text) {
  const GameValue x = GetBuiltin(self, builtin_x), y = GetBuiltin(self, builtin_y);
  CallBuiltin(self, other, builtin_draw_sprite, {GetBuiltin(self, builtin_sprite_index), 0, x, y});
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  CallBuiltin(self, other, builtin_draw_set_font, {res::font_op_16});
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_valign, {kMiddle});
  CallBuiltin(self, other, builtin_draw_text, {x, Number(y) - kTextAbove, text});
}

// Whatever closes a question (its no, or the pause's end) puts the menu back and takes the
// answers away.
void Close(CInstance* self, CInstance* other) {
  PauseMenu_CreateHere(self, other, Number(GetBuiltin(self, builtin_x)));
  CallScript(self, other, res::destroy_objects, {res::obj_confirm_button});
}

}  // namespace

GAME_EVENT(obj_confirm_menu, Create_0) {
  trace.Line(1);
  Ask(self, other, kToMenu);
}
GAME_EVENT(obj_confirm_exit, Create_0) {
  trace.Line(1);
  Ask(self, other, kCloseGame);
}

GAME_EVENT(obj_confirm_menu, Draw_0) {
  trace.Line(1);
  DrawQuestion(self, other, "Exit to main menu?#Progress will not be saved!");
}
GAME_EVENT(obj_confirm_exit, Draw_0) {
  trace.Line(1);
  DrawQuestion(self, other, "Close Holdout?#Progress will not be saved!");
}

GAME_EVENT(obj_confirm_menu, Destroy_0) {
  trace.Line(1);
  Close(self, other);
}
GAME_EVENT(obj_confirm_exit, Destroy_0) {
  trace.Line(1);
  Close(self, other);
}

GAME_EVENT(obj_confirm_button, Create_0) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
  Slot(self, var::confirmation_type) = kToMenu;
}

GAME_EVENT(obj_confirm_button, Mouse_10) {
  trace.Line(1);
  Slot(self, var::hover) = 1;
}

GAME_EVENT(obj_confirm_button, Mouse_11) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}

// Frame 1 while the pointer is over it.
GAME_EVENT(obj_confirm_button, Draw_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_sprite,
              {GetBuiltin(self, builtin_sprite_index), Own(self, var::hover), GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y)});
}

// The answer is the button's sprite. Leaving for the menu goes straight there: nothing of the
// running map or campaign is saved on the way.
GAME_EVENT(obj_confirm_button, Mouse_4) {
  trace.Line(1);
  const bool toMenu = CompareConstant(Own(self, var::confirmation_type), kToMenu) == 0;
  if (CompareConstant(GetBuiltin(self, builtin_sprite_index), res::spr_no) == 0) {
    trace.Line(2);
    CallScript(self, other, res::destroy_objects, {toMenu ? res::obj_confirm_menu : res::obj_confirm_exit});
    return;
  }
  if (CompareConstant(GetBuiltin(self, builtin_sprite_index), res::spr_yes) != 0) return;
  trace.Line(3);
  CallScript(self, other, res::stop_audio_all, {"au5"});
  trace.Line(4);
  if (toMenu)
    CallBuiltin(self, other, builtin_room_goto, {res::r_menu});
  else
    CallBuiltin(self, other, builtin_game_end);
}
