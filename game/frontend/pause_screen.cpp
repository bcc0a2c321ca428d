// The mission pause: the map's last frame, frozen and dimmed behind the pause title, with the
// in-game menu's three buttons (play, menu, quit) and an optional text link. The interface
// controller freezes the world, creates the pause and hands it the copied frame; it also ends it.
// The buttons are shared with the world-map pause.
#include "game/foundation/game_support.h"
#include "game/frontend/pause_menu.h"

namespace {

GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(surface_exists);
GAME_BUILTIN(surface_free);
GAME_BUILTIN(sprite_create_from_surface);
GAME_BUILTIN(sprite_exists);
GAME_BUILTIN(sprite_delete);
GAME_BUILTIN(window_get_width);
GAME_BUILTIN(draw_clear);
GAME_BUILTIN(draw_set_colour_write_enable);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_surface);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_rectangle);
GAME_BUILTIN(draw_background_ext);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(draw_text_colour);
GAME_BUILTIN(mouse_clear);
GAME_BUILTIN(event_perform);
GAME_BUILTIN(url_open);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);
GAME_BUILTIN_VAR(sprite_width);
GAME_BUILTIN_VAR(sprite_height);

constexpr double kNoone = -4, kNoSprite = -1;
constexpr double kPausedSpeed = 60, kMapSpeed = 30;
constexpr double kBlack = 0, kWhite = 16777215, kRed = 255, kDarkRed = 128;
constexpr double kCentre = 1, kMiddle = 1;
constexpr double kLeftButton = 1;
constexpr double kKeyPressEvent = 9, kSpace = 32, kEscape = 27;
// The veil's growth: it starts at 0.03 a frame and speeds up, and is drawn at 0.3 of its level.
constexpr double kFirstGrowth = 0.03, kGrowthStep = 0.006, kVeilShare = 0.3;
// The in-game menu on a tactical map (its middle button; the others 40 pixels above and below),
// the question windows' place there, and the pause title above the menu.
constexpr double kMenuX = 438, kMenuY = 418, kRowGap = 40, kQuestionY = 458, kTitleY = 322;

GameValue Own(CInstance* self, int slot) { return GameValue::CopyOf(*Slot(self, slot)); }

bool InRoom(CInstance* self, int room) { return CompareConstant(GetBuiltin(self, builtin_room), room) == 0; }

// Frees the frozen frame's surface and sprite, each once.
void FreePicture(CInstance* self, CInstance* other) {
  const GameValue surface = Own(self, var::sur);
  if (Truth(CallBuiltin(self, other, builtin_surface_exists, {surface}))) CallBuiltin(self, other, builtin_surface_free, {surface});
  Slot(self, var::sur) = kNoone;
  const GameValue sprite = Own(self, var::spr);
  if (CompareConstant(sprite, kNoSprite) != 0 && Truth(CallBuiltin(self, other, builtin_sprite_exists, {sprite})))
    CallBuiltin(self, other, builtin_sprite_delete, {sprite});
  Slot(self, var::spr) = kNoSprite;
}

// The button words white on the plain plate, black on the white one while hovered.
void DrawMenuButton(CInstance* self, CInstance* other, const char* word) {
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_valign, {kMiddle});
  CallBuiltin(self, other, builtin_draw_set_font, {res::font_op_16});
  const GameValue x = GetBuiltin(self, builtin_x), y = GetBuiltin(self, builtin_y);
  const bool hovered = CompareConstant(Own(self, var::hover), 0.5) > 0;
  CallBuiltin(self, other, builtin_draw_sprite, {hovered ? res::spr_hire_white : res::spr_hire, 0, x, y});
  CallBuiltin(self, other, builtin_draw_set_colour, {hovered ? kBlack : kWhite});
  CallBuiltin(self, other, builtin_draw_text, {x, y, CallScript(self, other, res::ft, {word})});
}

// A question window of the in-game menu: in the middle of the world map, else under the buttons.
void AskFirst(CInstance* self, CInstance* other, int window) {
  CallBuiltin(self, other, builtin_mouse_clear, {kLeftButton});
  if (InRoom(self, res::r_encounters)) {
    CallBuiltin(self, other, builtin_instance_create,
                {Div(Number(GetBuiltin(self, builtin_room_width)), 2), Div(Number(GetBuiltin(self, builtin_room_height)), 2), window});
  } else {
    CallBuiltin(self, other, builtin_instance_create, {kMenuX, kQuestionY, window});
  }
}

}  // namespace

void PauseMenu_Create(CInstance* self, CInstance* other, double x, double y) {
  CallBuiltin(self, other, builtin_instance_create, {x, y - kRowGap, res::obj_btn_play});
  CallBuiltin(self, other, builtin_instance_create, {x, y, res::obj_btn_menu});
  CallBuiltin(self, other, builtin_instance_create, {x, y + kRowGap, res::obj_btn_quit});
}

void PauseMenu_CreateHere(CInstance* self, CInstance* other, double x) {
  if (InRoom(self, res::r_encounters))
    PauseMenu_Create(self, other, x, Div(Number(GetBuiltin(self, builtin_room_height)), 2));
  else
    PauseMenu_Create(self, other, kMenuX, kMenuY);
}

GAME_EVENT(obj_pause, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_room_speed, kPausedSpeed);
  Slot(self, var::show_tutorial) = 1;
  Global(var::mouse_over) = 1;
  trace.Line(2);
  Slot(self, var::sur) = kNoone;
  Slot(self, var::al) = 0;
  Slot(self, var::dif) = kFirstGrowth;
  Slot(self, var::spr) = kNoSprite;
  trace.Line(3);
  PauseMenu_Create(self, other, kMenuX, kMenuY);
}

// The copied frame becomes a sprite once, so that a lost surface does not lose the picture.
GAME_EVENT(obj_pause, Step_0) {
  trace.Line(1);
  Global(var::mouse_over) = 1;
  trace.Line(2);
  if (CompareConstant(Own(self, var::spr), kNoSprite) != 0 || CompareConstant(Own(self, var::sur), kNoone) == 0) return;
  trace.Line(3);
  Slot(self, var::spr) = CallBuiltin(self, other, builtin_sprite_create_from_surface,
                                     {Own(self, var::sur), 0, 0, GetBuiltin(self, builtin_room_width),
                                      GetBuiltin(self, builtin_room_height), 0, 0, 0, 0});
}

// The frozen frame in place of the map, the veil darkening over it, the survival maps' control
// help and the title. Alpha is not written, so the frame keeps the alpha of the clear.
GAME_EVENT(obj_pause, Draw_0) {
  trace.Line(1);
  const GameValue sprite = Own(self, var::spr), surface = Own(self, var::sur);
  const bool hasSurface = Truth(CallBuiltin(self, other, builtin_surface_exists, {surface}));
  if (!hasSurface && CompareConstant(sprite, kNoSprite) == 0) return;
  if (CompareConstant(CallBuiltin(self, other, builtin_window_get_width), 0) == 0) return;
  trace.Line(2);
  const double vx = Number(BuiltinOf(res::obj_interface_controller, builtin_x));
  const double vy = Number(BuiltinOf(res::obj_interface_controller, builtin_y));
  CallBuiltin(self, other, builtin_draw_clear, {kBlack});
  CallBuiltin(self, other, builtin_draw_set_colour_write_enable, {1, 1, 1, 0});
  trace.Line(3);
  if (CompareConstant(sprite, kNoSprite) > 0) {
    CallBuiltin(self, other, builtin_draw_sprite, {sprite, 0, vx, vy});
  } else if (hasSurface) {
    CallBuiltin(self, other, builtin_draw_surface, {surface, vx, vy});
  }
  trace.Line(4);
  if (CompareConstant(Own(self, var::al), 1) < 0) {
    Slot(self, var::al) = Number(Own(self, var::al)) + Number(Own(self, var::dif));
    Slot(self, var::dif) = Number(Own(self, var::dif)) + kGrowthStep;
  }
  CallBuiltin(self, other, builtin_draw_set_alpha, {Number(Own(self, var::al)) * kVeilShare});
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  CallBuiltin(self, other, builtin_draw_rectangle,
              {vx, vy, vx + Number(GetBuiltin(self, builtin_room_width)), vy + Number(GetBuiltin(self, builtin_room_height)), 0});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  trace.Line(5);
  if (CompareConstant(Own(self, var::show_tutorial), 0) > 0) {
    int help = -1;
    if (InRoom(self, res::r_map_repair)) help = res::bg_tutorial;
    if (InRoom(self, res::r_map_survivor)) help = res::bg_tutorial_new_map;
    if (help >= 0) CallBuiltin(self, other, builtin_draw_background_ext, {help, 0, 0, 1, 1, 0, kWhite, 1});
  }
  trace.Line(6);
  CallBuiltin(self, other, builtin_draw_sprite, {res::spr_pause, 0, kMenuX, kTitleY});
  CallBuiltin(self, other, builtin_draw_set_colour_write_enable, {1, 1, 1, 1});
}

GAME_EVENT(obj_pause, Destroy_0) {
  trace.Line(1);
  FreePicture(self, other);
  trace.Line(2);
  Global(var::mouse_over) = 0;
  SetBuiltin(self, builtin_room_speed, kMapSpeed);
}

// Leaving the room from the pause (the menu question's yes) runs no Destroy: the picture is freed
// and the mouse given back here, and the next room keeps its own speed.
GAME_EVENT(obj_pause, Other_5) {
  trace.Line(1);
  FreePicture(self, other);
  Global(var::mouse_over) = 0;
}

// The in-game menu's buttons: each keeps its own hover and acts on a left press over itself.
GAME_EVENT(obj_btn_menu, Create_0) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}
GAME_EVENT(obj_btn_play, Create_0) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}
GAME_EVENT(obj_btn_quit, Create_0) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}

GAME_EVENT(obj_btn_menu, Mouse_10) {
  trace.Line(1);
  Slot(self, var::hover) = 1;
}
GAME_EVENT(obj_btn_play, Mouse_10) {
  trace.Line(1);
  Slot(self, var::hover) = 1;
}
GAME_EVENT(obj_btn_quit, Mouse_10) {
  trace.Line(1);
  Slot(self, var::hover) = 1;
}

GAME_EVENT(obj_btn_menu, Mouse_11) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}
GAME_EVENT(obj_btn_play, Mouse_11) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}
GAME_EVENT(obj_btn_quit, Mouse_11) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}

GAME_EVENT(obj_btn_menu, Draw_0) {
  trace.Line(1);
  DrawMenuButton(self, other, "menu");
}
GAME_EVENT(obj_btn_play, Draw_0) {
  trace.Line(1);
  DrawMenuButton(self, other, "play");
}
GAME_EVENT(obj_btn_quit, Draw_0) {
  trace.Line(1);
  DrawMenuButton(self, other, "quit");
}

// Play resumes exactly as the keyboard does: Escape on the world map, Space on a tactical map.
GAME_EVENT(obj_btn_play, Mouse_4) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_mouse_clear, {kLeftButton});
  trace.Line(2);
  if (InRoom(self, res::r_encounters)) {
    WithLoop(self, other, res::obj_pause_encounters,
             [&] { CallBuiltin(self, other, builtin_event_perform, {kKeyPressEvent, kEscape}); });
  } else {
    WithLoop(self, other, res::obj_interface_controller,
             [&] { CallBuiltin(self, other, builtin_event_perform, {kKeyPressEvent, kSpace}); });
  }
}

GAME_EVENT(obj_btn_menu, Mouse_4) {
  trace.Line(1);
  AskFirst(self, other, res::obj_confirm_menu);
}

GAME_EVENT(obj_btn_quit, Mouse_4) {
  trace.Line(1);
  AskFirst(self, other, res::obj_confirm_exit);
}

// A two-line text link on the pause screen; red while idle, white under the pointer.
GAME_EVENT(obj_pause_link, Create_0) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
  Slot(self, var::width) = GetBuiltin(self, builtin_sprite_width);
  Slot(self, var::height) = GetBuiltin(self, builtin_sprite_height);
  Slot(self, var::dx) = 0;
  Slot(self, var::dy) = 0;
  Slot(self, var::text_name) = "";
  Slot(self, var::text_description) = "";
  Slot(self, var::link) = "";
}

GAME_EVENT(obj_pause_link, Mouse_10) {
  trace.Line(1);
  Slot(self, var::hover) = 1;
}

GAME_EVENT(obj_pause_link, Mouse_11) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}

GAME_EVENT(obj_pause_link, Mouse_4) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_url_open, {Own(self, var::link)});
}

GAME_EVENT(obj_pause_link, Draw_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_avenger_14});
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_valign, {kMiddle});
  trace.Line(2);
  const bool hovered = CompareConstant(Own(self, var::hover), 0.5) > 0;
  const double first = hovered ? kWhite : kRed, second = hovered ? kWhite : kDarkRed;
  const double x = Number(GetBuiltin(self, builtin_x)) + Number(Own(self, var::dx));
  const double y = Number(GetBuiltin(self, builtin_y)) + Number(Own(self, var::dy));
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_text_colour, {x, y - 10, Own(self, var::text_name), first, first, first, first, 1});
  CallBuiltin(self, other, builtin_draw_text_colour,
              {x, y + 10, Own(self, var::text_description), second, second, second, second, 1});
}
