// The survival mode's map picker: three map cards and a back button that fades in; a card keeps its
// map for the squad builder and gives way to the difficulty cards. Also the plain start button
// straight to the repair map, which no room places.
#include <cmath>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(draw_self);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(room_goto);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_alpha);

// The back button's spot near the top left corner, in room pixels.
constexpr double kBackX = 80, kBackY = 32;
constexpr double kWhite = 16777215, kBlack = 0;
constexpr double kCentre = 1, kMiddle = 1;

// Each card owns two frames of the picker's sprite, normal then hovered.
struct MapCard {
  // The card's normal frame. Its hovered frame is the next one, because CardDraw adds the 0 or 1
  // held in image_index.
  int frameBase;
  int room;
};
// The repair map uses frames 0–1, the survivor map 2–3 and the test map 4–5. For example, a
// hovered test card draws frame 4 + 1 = 5.
constexpr MapCard kOld{0, res::r_map_repair}, kNew{2, res::r_map_survivor}, kTest{4, res::r_map_test};

// With image_speed 0, image_index holds only the hover flag that CardHover writes, so the frames
// never animate on their own.
void CardCreate(CInstance* self, StackTraceScope& trace) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_speed, 0);
}

void CardHover(CInstance* self, StackTraceScope& trace, int frame) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_index, frame);
}

// The drawn frame is image_index + frameBase. If image_index ever went past 1, the card would show
// a frame belonging to a different card.
void CardDraw(CInstance* self, CInstance* other, StackTraceScope& trace, const MapCard& card) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_sprite,
              {res::spr_mission_select, Number(GetBuiltin(self, builtin_image_index)) + card.frameBase,
               GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y)});
}

// The map is kept for the squad builder; the difficulty title takes the cards' place.
void CardPress(CInstance* self, CInstance* other, StackTraceScope& trace, const MapCard& card) {
  trace.Line(1);
  // The map is stored before obj_dif is created, so it is already set when the difficulty title
  // starts.
  Global(var::selected_map) = card.room;
  trace.Line(2);
  CallBuiltin(self, other, builtin_instance_create, {0, 0, res::obj_dif});
  trace.Line(3);
  // This destroys all three cards, the pressed one included, so the picker cannot take a second
  // card.
  CallScript(self, other, res::destroy_objects, {res::obj_mission_old, res::obj_mission_new, res::obj_mission_test});
}

}  // namespace

GAME_EVENT(obj_mission_select, Create_0) {
  trace.Line(1);
  // Puts the draw alpha back to 1. The intro movie left it at the grain's 0.1 when its last draw
  // ran.
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  trace.Line(2);
  const GameValue back = CallBuiltin(self, other, builtin_instance_create, {kBackX, kBackY, res::obj_button_back});
  // The back button starts fully transparent.
  SetBuiltinOf(Target(back), builtin_image_alpha, 0);
  trace.Line(3);
  const double width = Number(GetBuiltin(self, builtin_room_width));
  // Each card is centred vertically. Across the room they sit at a quarter, a half and three
  // quarters of the width, floored. A 1280-wide room gives 320, 640 and 960. The survivor map is
  // on the left and the repair map in the middle.
  const double middle = Div(*GetBuiltin(self, builtin_room_height), Value::MakeReal(2));
  CallBuiltin(self, other, builtin_instance_create, {std::floor(width * 0.25), middle, res::obj_mission_new});
  CallBuiltin(self, other, builtin_instance_create, {std::floor(width * 0.5), middle, res::obj_mission_old});
  CallBuiltin(self, other, builtin_instance_create, {std::floor(width * 0.75), middle, res::obj_mission_test});
  trace.Line(4);
  // The picker only spawns the cards and back button, then destroys itself.
  CallBuiltin(self, other, builtin_instance_destroy);
}

GAME_EVENT(obj_mission_old, Create_0) { CardCreate(self, trace); }
GAME_EVENT(obj_mission_old, Mouse_10) { CardHover(self, trace, 1); }
GAME_EVENT(obj_mission_old, Mouse_11) { CardHover(self, trace, 0); }
GAME_EVENT(obj_mission_old, Draw_0) { CardDraw(self, other, trace, kOld); }
GAME_EVENT(obj_mission_old, Mouse_4) { CardPress(self, other, trace, kOld); }

GAME_EVENT(obj_mission_new, Create_0) { CardCreate(self, trace); }
GAME_EVENT(obj_mission_new, Mouse_10) { CardHover(self, trace, 1); }
GAME_EVENT(obj_mission_new, Mouse_11) { CardHover(self, trace, 0); }
GAME_EVENT(obj_mission_new, Draw_0) { CardDraw(self, other, trace, kNew); }
GAME_EVENT(obj_mission_new, Mouse_4) { CardPress(self, other, trace, kNew); }

GAME_EVENT(obj_mission_test, Create_0) { CardCreate(self, trace); }
GAME_EVENT(obj_mission_test, Mouse_10) { CardHover(self, trace, 1); }
GAME_EVENT(obj_mission_test, Mouse_11) { CardHover(self, trace, 0); }
GAME_EVENT(obj_mission_test, Draw_0) { CardDraw(self, other, trace, kTest); }
GAME_EVENT(obj_mission_test, Mouse_4) { CardPress(self, other, trace, kTest); }

GAME_EVENT(obj_start_game_btn, Create_0) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}

GAME_EVENT(obj_start_game_btn, Mouse_10) {
  trace.Line(1);
  Slot(self, var::hover) = 1;
}

GAME_EVENT(obj_start_game_btn, Mouse_11) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}

// This goes straight to the repair map without touching selected_map.
GAME_EVENT(obj_start_game_btn, Mouse_4) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_room_goto, {res::r_map_repair});
}

// White text on the button, black on its highlighted form.
GAME_EVENT(obj_start_game_btn, Draw_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_font, {res::font_op_16});
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_valign, {kMiddle});
  trace.Line(2);
  // Font and alignment are set first in both branches. Each branch then picks the colour that the
  // caption's draw_text uses.
  if (CompareConstant(*Slot(self, var::hover), 0) == 0) {
    CallBuiltin(self, other, builtin_draw_self);
    CallBuiltin(self, other, builtin_draw_set_colour, {kWhite});
  } else {
    trace.Line(3);
    CallBuiltin(self, other, builtin_draw_sprite,
                {res::spr_hire_white, GetBuiltin(self, builtin_image_index), GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y)});
    CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  }
  trace.Line(4);
  // The caption comes from ft. With lng "en" it reads "start", with "ru" "играть". Any other
  // language gives ft no result.
  CallBuiltin(self, other, builtin_draw_text,
              {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), CallScript(self, other, res::ft, {"start"})});
}
