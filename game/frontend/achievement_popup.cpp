// The "New achievement" panel: top right of the GUI layer for five seconds, across room changes,
// with the achievement's picture, name and task; popups in quick succession stack downwards.
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(display_get_gui_width);
GAME_BUILTIN(place_meeting);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_rectangle);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_text);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(sprite_xoffset);
GAME_BUILTIN_VAR(sprite_yoffset);
GAME_BUILTIN_VAR(sprite_height);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(alarm);

// Panel width, gap from the GUI's right and top edges, vertical gap between stacked popups, frame
// padding around the sprite, the text's offset right of the sprite origin, and the panel's
// lifetime in seconds.
constexpr double kPanelWidth = 370, kMargin = 20, kGap = 30, kPad = 10, kTextShift = 179, kSeconds = 5;
constexpr double kBlack = 0, kWhite = 16777215, kCentre = 1, kTop = 0;

double Get(CInstance* self, const VariableReference& v) { return Number(GetBuiltin(self, v)); }

}  // namespace

GAME_EVENT(obj_achievement_popup, Create_0) {
  trace.Line(1);
  // Stays 0 until ach_popup stores the achievement and fires user event 0, right after the
  // instance is created.
  Slot(self, var::ach_index) = 0;
  Slot(self, var::panel_width) = kPanelWidth;
  // A still frame, so image_index keeps showing the chosen achievement's picture.
  SetBuiltin(self, builtin_image_speed, 0);
  trace.Line(2);
  const double guiWidth = Number(CallBuiltin(self, other, builtin_display_get_gui_width));
  // The panel's right edge sits kMargin from the GUI's right edge: with a GUI width of 1280 and an
  // x offset of 0, x = 1280 - 370 - 20 = 890.
  SetBuiltin(self, builtin_x, guiWidth - kPanelWidth - kMargin + Get(self, builtin_sprite_xoffset));
  SetBuiltin(self, builtin_y, Get(self, builtin_sprite_yoffset) + kMargin);
  trace.Line(3);
  // Each popup already on screen at this spot pushes the new one down by a sprite height plus
  // kGap, until it reaches a free place.
  while (Truth(CallBuiltin(self, other, builtin_place_meeting,
                           {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), res::obj_achievement_popup})))
    SetBuiltin(self, builtin_y, Get(self, builtin_y) + Get(self, builtin_sprite_height) + kGap);
  trace.Line(4);
  // Counted in steps. At a room speed of 30 the alarm fires after 150 steps and destroys the
  // panel.
  Value steps = Value::MakeReal(Get(self, builtin_room_speed) * kSeconds);
  Variable_SetValue(self, builtin_alarm.id, 0, &steps);
  trace.Line(5);
  CallScript(self, other, res::play_sound, {res::snd_achievement});
}

// Shows the picture of the achievement ach_popup has just set.
GAME_EVENT(obj_achievement_popup, Other_10) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_index, GameValue::CopyOf(*Slot(self, var::ach_index)));
}

GAME_EVENT(obj_achievement_popup, Alarm_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_instance_destroy);
}

GAME_EVENT(obj_achievement_popup, Draw_75) {
  const double x = Get(self, builtin_x), y = Get(self, builtin_y);
  // The frame reaches kPad beyond the sprite's top-left corner.
  const double left = x - Get(self, builtin_sprite_xoffset) - kPad, top = y - Get(self, builtin_sprite_yoffset) - kPad;
  // The frame's height is the sprite height plus 18: the 10 of padding above and 8 below.
  const double right = left + Number(*Slot(self, var::panel_width)), bottom = top + Get(self, builtin_sprite_height) + 18;
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  CallBuiltin(self, other, builtin_draw_set_alpha, {0.8});
  // Fills the backdrop at 0.8 alpha. The outline drawn later uses the same corners with its last
  // argument set to 1.
  CallBuiltin(self, other, builtin_draw_rectangle, {left, top, right, bottom, 0});
  trace.Line(2);
  // The alpha is shared draw state, so it is set back to 1 before the sprite and the text are
  // drawn.
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_sprite,
              {GetBuiltin(self, builtin_sprite_index), GetBuiltin(self, builtin_image_index), x, y});
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_set_colour, {kWhite});
  CallBuiltin(self, other, builtin_draw_rectangle, {left, top, right, bottom, 1});
  trace.Line(4);
  CallBuiltin(self, other, builtin_draw_set_font, {res::font_op_12});
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_valign, {kTop});
  CallBuiltin(self, other, builtin_draw_text, {x + kTextShift, y - 40, "New achievement"});
  trace.Line(5);
  // The index is taken as a whole number. The names and task columns are built anew on every draw.
  const int64_t n = Value_ToInt64(&*Slot(self, var::ach_index));
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_avenger_24});
  CallBuiltin(self, other, builtin_draw_text,
              {x + kTextShift, y - 15, Element(CallScript(self, other, res::ach_get_description_names), n)});
  trace.Line(6);
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_avenger_14});
  CallBuiltin(self, other, builtin_draw_text,
              {x + kTextShift, y + 19, Element(CallScript(self, other, res::ach_get_description_task), n)});
}
