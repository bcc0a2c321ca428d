// The menu rooms' logo strip (obj_main_menu) with the shading that fades in as the column rises,
// the tag and the version line; the three link buttons in the lower left corner that open the
// game's pages; and the placeholder campaign room's message and its way back to the menu.
#include <algorithm>
#include <string>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(draw_background_ext);
GAME_BUILTIN(draw_rectangle);
GAME_BUILTIN(draw_self);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(draw_text_colour);
GAME_BUILTIN(event_user);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(room_goto);
GAME_BUILTIN(url_open);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(sprite_height);

constexpr double kWhite = 16777215, kBlack = 0;
constexpr double kAllBits = -1;
constexpr double kCentre = 1, kRightAlign = 2, kMiddle = 1;
// The version line's parts, joined into one line.
constexpr const char* kVersion = "0.9.6.8";
// The shading reaches full strength over the first 30 % of the pointer band.
constexpr double kShadingBand = 0.3;

// The game's pages that the link buttons open, one per button object.
struct LinkPage {
  int object;
  const char* address;
};
const LinkPage kLinkPages[] = {
    {res::obj_soc_fb, "https://www.facebook.com/holdoutgame"},
    {res::obj_soc_tw, "https://twitter.com/holdoutgame"},
    {res::obj_soc_yt, "https://www.youtube.com/@holdoutgame"},
};
// Where the link buttons stand, left to right, from the strip's y.
constexpr double kLinkX[] = {10, 68, 127}, kLinkDy = 635;

double Get(CInstance* self, const VariableReference& v) { return Number(GetBuiltin(self, v)); }

void OpenPage(CInstance* self, CInstance* other, int object) {
  for (const LinkPage& page : kLinkPages)
    if (page.object == object) CallBuiltin(self, other, builtin_url_open, {page.address});
}

// A hover flag shown as the frame: the link buttons and the campaign room's return button.
void DrawHover(CInstance* self, CInstance* other) {
  CallBuiltin(self, other, builtin_draw_sprite,
              {GetBuiltin(self, builtin_sprite_index), GameValue::CopyOf(*Slot(self, var::hover)), GetBuiltin(self, builtin_x),
               GetBuiltin(self, builtin_y)});
}

}  // namespace

// The title menu starts from silence and both menus keep a music track that already plays; the
// campaign menu starts none, so the title's track carries on into it.
GAME_EVENT(obj_main_menu, Create_0) {
  trace.Line(1);
  const double room = Get(self, builtin_room);
  if (room == res::r_menu) CallScript(self, other, res::stop_audio_all, {"m3"});
  trace.Line(2);
  SetBuiltin(self, builtin_y, 0);
  SetBuiltin(self, builtin_x, Div(Get(self, builtin_room_width), 2));
  trace.Line(3);
  const int links[] = {res::obj_soc_fb, res::obj_soc_tw, res::obj_soc_yt};
  for (int i = 0; i < 3; ++i)
    CallBuiltin(self, other, builtin_instance_create, {kLinkX[i], Get(self, builtin_y) + kLinkDy, links[i]});
  trace.Line(4);
  if (room != res::r_menu_new_game) CallScript(self, other, res::play_music, {res::snd_ambient, 3000});
}

GAME_EVENT(obj_main_menu, Draw_0) {
  const double x = Get(self, builtin_x), y = Get(self, builtin_y), width = Get(self, builtin_room_width);
  trace.Line(1);
  const GameValue first = CallBuiltin(self, other, builtin_instance_find, {res::obj_menu_button, 0});
  const double shading = std::min(Number(SlotOf(Target(first), var::logical_pos)), kShadingBand) / kShadingBand;
  CallBuiltin(self, other, builtin_draw_background_ext, {res::bg_menu_shading_top, x - 445, y + 300, 1, 1, 0, kWhite, shading});
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  CallBuiltin(self, other, builtin_draw_rectangle, {-1000, 0, width + 1000, GetBuiltin(self, builtin_sprite_height), 0});
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_self);
  trace.Line(4);
  CallBuiltin(self, other, builtin_draw_set_colour, {kAllBits});
  CallBuiltin(self, other, builtin_draw_set_font, {res::font_ocr12});
  CallBuiltin(self, other, builtin_draw_set_valign, {kMiddle});
  CallBuiltin(self, other, builtin_draw_sprite, {res::spr_tag, 0, width - 10, 598});
  trace.Line(5);
  CallBuiltin(self, other, builtin_draw_set_halign, {kRightAlign});
  CallBuiltin(self, other, builtin_draw_text, {width - 10, 672, (std::string("Version ") + kVersion + " - [Field Test]").c_str()});
}

GAME_EVENT(obj_soc_fb, Create_0) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}

GAME_EVENT(obj_soc_fb, Mouse_10) {
  trace.Line(1);
  Slot(self, var::hover) = 1;
  CallScript(self, other, res::play_sound, {res::snd_anvil});
}

GAME_EVENT(obj_soc_fb, Mouse_11) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}

GAME_EVENT(obj_soc_fb, Draw_0) {
  trace.Line(1);
  DrawHover(self, other);
}

GAME_EVENT(obj_soc_fb, Mouse_4) {
  trace.Line(1);
  OpenPage(self, other, res::obj_soc_fb);
}

GAME_EVENT(obj_soc_tw, Mouse_4) {
  trace.Line(1);
  OpenPage(self, other, res::obj_soc_tw);
}

GAME_EVENT(obj_soc_yt, Mouse_4) {
  trace.Line(1);
  OpenPage(self, other, res::obj_soc_yt);
}

GAME_EVENT(obj_menu_campaign_message, Draw_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_horror_24});
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_valign, {kMiddle});
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_text_colour,
              {Div(Get(self, builtin_room_width), 2), 595, "Campaign under construction!", kWhite, kWhite, kWhite, kWhite, 1});
}

GAME_EVENT(obj_menu_campaign_return, Create_0) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}

GAME_EVENT(obj_menu_campaign_return, Mouse_10) {
  trace.Line(1);
  Slot(self, var::hover) = 1;
}

GAME_EVENT(obj_menu_campaign_return, Mouse_11) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}

GAME_EVENT(obj_menu_campaign_return, Draw_0) {
  trace.Line(1);
  DrawHover(self, other);
}

// A release anywhere counts while the pointer is over the button.
GAME_EVENT(obj_menu_campaign_return, Mouse_56) {
  trace.Line(1);
  if (Truth(*Slot(self, var::hover))) CallBuiltin(self, other, builtin_event_user, {0});
}

GAME_EVENT(obj_menu_campaign_return, KeyRelease_27) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_user, {0});
}

GAME_EVENT(obj_menu_campaign_return, Other_10) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_room_goto, {res::r_menu});
}
