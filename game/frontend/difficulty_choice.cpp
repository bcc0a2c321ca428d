// The difficulty title and its three cards. In the campaign's difficulty room a card starts a new
// run (the earlier run's files deleted, the tutorial map through the transition screen); after the
// survival map picker the title brings the cards itself and a card opens the squad builder.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(room_goto);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(sprite_index);

constexpr double kTitleY = 100;

bool InDifficultyRoom(CInstance* self) { return CompareConstant(GetBuiltin(self, builtin_room), res::r_campaign_difficult) == 0; }

// The choice is kept for the whole game; then a new campaign, or the survival squad.
void Choose(CInstance* self, CInstance* other, StackTraceScope& trace, int difficulty) {
  trace.Line(1);
  Global(var::difficulty) = difficulty;
  trace.Line(2);
  if (InDifficultyRoom(self)) {
    CallScript(self, other, res::clear_all_files);
    trace.Line(3);
    CallScript(self, other, res::room_change, {res::r_map_tutorial, 0});
    return;
  }
  trace.Line(4);
  CallBuiltin(self, other, builtin_room_goto, {res::room_team});
}

}  // namespace

// The difficulty room places the cards itself; anywhere else the title centres itself above them.
GAME_EVENT(obj_dif, Create_0) {
  trace.Line(1);
  if (InDifficultyRoom(self)) return;
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  const double width = Number(GetBuiltin(self, builtin_room_width));
  const double height = Number(GetBuiltin(self, builtin_room_height));
  trace.Line(3);
  SetBuiltin(self, builtin_x, width * 0.5);
  SetBuiltin(self, builtin_y, kTitleY);
  trace.Line(4);
  CallBuiltin(self, other, builtin_instance_create, {width * 0.25, height * 0.5, res::obj_dif_easy});
  CallBuiltin(self, other, builtin_instance_create, {width * 0.5, height * 0.5, res::obj_dif_normal});
  CallBuiltin(self, other, builtin_instance_create, {width * 0.75, height * 0.5, res::obj_dif_hard});
}

GAME_EVENT(obj_dif_easy, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_speed, 0);
  Slot(self, var::hover) = 0;
}

GAME_EVENT(obj_dif_easy, Mouse_10) {
  trace.Line(1);
  Slot(self, var::hover) = 1;
}

GAME_EVENT(obj_dif_easy, Mouse_11) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}

GAME_EVENT(obj_dif_easy, Draw_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_sprite,
              {GetBuiltin(self, builtin_sprite_index), GameValue::CopyOf(*Slot(self, var::hover)), GetBuiltin(self, builtin_x),
               GetBuiltin(self, builtin_y)});
}

GAME_EVENT(obj_dif_easy, Mouse_4) { Choose(self, other, trace, 1); }

GAME_EVENT(obj_dif_normal, Mouse_4) { Choose(self, other, trace, 2); }

GAME_EVENT(obj_dif_hard, Mouse_4) { Choose(self, other, trace, 3); }
