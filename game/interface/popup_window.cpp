// The modal popup window: a card that explains one thing (the scenario, a zombie kind, a survivor
// class, a wound) over a frozen photograph of the mission. It fades in, waits for a left press
// once fully shown, fades out and wakes what its freeze put to sleep. At most one is open; a
// request while one is open is dropped.
#include <cmath>
#include <string>

#include "game/foundation/game_support.h"
#include "game/foundation/utilities/screen_freeze.h"
#include "game/grid/grid_support.h"

namespace {

using grid::Own;

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(event_user);
GAME_BUILTIN(median);
GAME_BUILTIN(surface_create);
GAME_BUILTIN(surface_copy);
GAME_BUILTIN(surface_exists);
GAME_BUILTIN(surface_free);
GAME_BUILTIN(draw_clear);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_colour_write_enable);
GAME_BUILTIN(draw_surface);
GAME_BUILTIN(draw_rectangle_colour);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_text_colour);
GAME_BUILTIN(draw_text_ext_colour);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(view_xview);
GAME_BUILTIN_VAR(view_yview);
GAME_BUILTIN_VAR(view_wview);
GAME_BUILTIN_VAR(view_hview);
GAME_BUILTIN_VAR(application_surface);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_xscale);
GAME_BUILTIN_VAR(image_yscale);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(image_blend);

constexpr double kBlack = 0, kWhite = 16777215, kDarkRed = 128;
constexpr double kCentre = 1, kTop = 0;
constexpr double kFadeStep = 0.05;
constexpr double kVeilAlpha = 0.8;
// The veil reaches this far past every side of the view, so no edge of the frozen frame shows.
constexpr double kVeilMargin = 1000;
constexpr double kTutorialBegin = 12;

struct Entry {
  const char* caption;
  const char* text;
};

// By type. The scenario's welcome (type 0) is put together with its title.
constexpr Entry kEntries[] = {
    {"START SCENARIO", nullptr},
    {"ZOMBIES", "You see a crowd of living dead approaching, you know what they want: to consume flesh"},
    {"ARMOURED ZOMBIE",
     "You see a man in a armoured body suit approaching, after a closer inspection you realise he is coming for your flesh"},
    {"FAST ZOMBIE", "A man approaches fast to you, then you notice he is a fresh zombie running for meat."},
    {"FAT ZOMBIE", "The horror, you see a massive rotter approaching, the size of that thing..."},
    {"SOLDIER CLASS", "Can use range weapons and armor"},
    {"MEDIC CLASS", "Can heal himself and others"},
    {"ENGENIER CLASS", "Can build traps and turrets, also he can use melee weapons"},
    {"POISON", "While poisoned some stats are lowered, can be healed with cure"},
    {"BLEED", "While bleeding you lose HP in time, can be healed with cure"},
    {"INFECTED", "After countdown character turns into zombie, can be healed with cure"},
    {"MUTATION", "Heeeeeeelp..."},
    {"BEGIN",
     "It's been 5 hours since patient zero escaped the laboratory, town was set under quarantine and your team was sent "
     "on fast response to assist the situation"},
    {"BASE", "It's your base. Here you can rest, craft and select next mission"},
};
constexpr int kTypes = int(sizeof kEntries / sizeof kEntries[0]);
constexpr const char* kScenarioTitle = "Quarantine Zone";

bool InRoom(CInstance* self, int room) { return CompareConstant(GetBuiltin(self, builtin_room), room) == 0; }

// A view-sized photograph of the last frame drawn.
GameValue Photograph(CInstance* self, CInstance* other) {
  const GameValue surface =
      CallBuiltin(self, other, builtin_surface_create, {GetBuiltin(self, builtin_view_wview), GetBuiltin(self, builtin_view_hview)});
  CallBuiltin(self, other, builtin_surface_copy, {surface, 0, 0, GetBuiltin(self, builtin_application_surface)});
  return surface;
}

}  // namespace

// (type, data): opens the window of that type in the middle of view 0, unless one is open.
GAME_SCRIPT(popup_create) {
  trace.Line(1);
  if (Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_popup_window}))) return result;
  trace.Line(2);
  const double x = Number(GetBuiltin(self, builtin_view_xview)) + Div(*GetBuiltin(self, builtin_view_wview), Value::MakeReal(2));
  const double y = Number(GetBuiltin(self, builtin_view_yview)) + Div(*GetBuiltin(self, builtin_view_hview), Value::MakeReal(2));
  const GameValue window = CallBuiltin(self, other, builtin_instance_create, {x, y, res::obj_popup_window});
  trace.Line(3);
  SetSlotOf(Target(window), var::type, Argument(argc, args, 0));
  SetSlotOf(Target(window), var::data, Argument(argc, args, 1));
  trace.Line(4);
  WithLoop(self, other, Target(window), [&] { CallBuiltin(self, other, builtin_event_user, {0}); });
  return result;
}

// The map stops behind the window (the custom cursor and the debug object run on), and the window
// holds the pointer.
GAME_EVENT(obj_popup_window, Create_0) {
  trace.Line(1);
  Slot(self, var::surface) = Photograph(self, other);
  trace.Line(2);
  Slot(self, var::frozen) = ScreenFreeze_Begin(self, other, true, "deact 5");
  trace.Line(3);
  Slot(self, var::type) = 0;
  Slot(self, var::alpha) = 0;
  Slot(self, var::alpha_step) = kFadeStep;
  Slot(self, var::caption_dx) = 0;
  Slot(self, var::caption_dy) = -8;
  Slot(self, var::text_dx) = 0;
  Slot(self, var::text_dy) = 20;
  Slot(self, var::image_dx) = 0;
  Slot(self, var::image_dy) = -82;
  Slot(self, var::max_width) = 280;
  Slot(self, var::caption) = "";
  Slot(self, var::text) = "";
  trace.Line(4);
  Global(var::mouse_over) = 1;
}

// The caption and text of the window's type; the test map and the endless survival map say what
// they are about instead of the type's text.
GAME_EVENT(obj_popup_window, Other_10) {
  trace.Line(1);
  const double type = std::trunc(Number(Own(self, var::type)));
  if (type >= 0 && type < kTypes) {
    const Entry& entry = kEntries[int(type)];
    Slot(self, var::caption) = entry.caption;
    Slot(self, var::text) = entry.text ? GameValue(entry.text)
                                       : GameValue((std::string("Welcome to the scenario \"") + kScenarioTitle +
                                                    "\"#Main objective of this scenario is to fix the vehicle and escape "
                                                    "the city. Good luck!")
                                                       .c_str());
  }
  trace.Line(2);
  if (InRoom(self, res::r_map_test)) Slot(self, var::text) = "On this map you spam zombies yourself, here you can test features!";
  if (InRoom(self, res::r_map_survivor)) Slot(self, var::text) = "Survive as long as posible!";
}

// Fades in, or out until it is gone.
GAME_EVENT(obj_popup_window, Step_0) {
  trace.Line(1);
  Slot(self, var::alpha) =
      CallBuiltin(self, other, builtin_median, {0, 1, Number(Own(self, var::alpha)) + Number(Own(self, var::alpha_step))});
  trace.Line(2);
  if (CompareConstant(Own(self, var::alpha_step), 0) < 0 && CompareConstant(Own(self, var::alpha), 0) == 0)
    CallBuiltin(self, other, builtin_instance_destroy);
}

// A press closes the window once it is fully shown; while it fades in or out a press does nothing.
GAME_EVENT(obj_popup_window, Mouse_53) {
  trace.Line(1);
  if (CompareConstant(Own(self, var::alpha_step), 0) > 0 && CompareConstant(Own(self, var::alpha), 1) == 0)
    Slot(self, var::alpha_step) = -Number(Own(self, var::alpha_step));
}

// Drawn in Draw End only.
GAME_EVENT(obj_popup_window, Draw_0) { trace.Line(1); }

// The frozen frame in place of the scene, a veil over it, then the card, its picture, caption and
// text at the window's opacity. The alpha channel of the target stays as the clear left it.
GAME_EVENT(obj_popup_window, Draw_73) {
  const GameValue vx = GetBuiltin(self, builtin_view_xview), vy = GetBuiltin(self, builtin_view_yview);
  const double vw = Number(GetBuiltin(self, builtin_view_wview)), vh = Number(GetBuiltin(self, builtin_view_hview));
  trace.Line(1);
  if (!Truth(CallBuiltin(self, other, builtin_surface_exists, {Own(self, var::surface)})))
    Slot(self, var::surface) = Photograph(self, other);
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_clear, {kBlack});
  CallBuiltin(self, other, builtin_draw_set_colour_write_enable, {1, 1, 1, 0});
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_surface, {Own(self, var::surface), vx, vy});
  trace.Line(4);
  const double alpha = Number(Own(self, var::alpha));
  CallBuiltin(self, other, builtin_draw_set_alpha, {alpha * kVeilAlpha});
  CallBuiltin(self, other, builtin_draw_rectangle_colour,
              {Number(vx) - kVeilMargin, Number(vy) - kVeilMargin, Number(vx) + vw + kVeilMargin, Number(vy) + vh + kVeilMargin,
               kBlack, kBlack, kBlack, kBlack, 0});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  trace.Line(5);
  const GameValue x = GetBuiltin(self, builtin_x), y = GetBuiltin(self, builtin_y);
  CallBuiltin(self, other, builtin_draw_sprite_ext,
              {GetBuiltin(self, builtin_sprite_index), GetBuiltin(self, builtin_image_index), x, y,
               GetBuiltin(self, builtin_image_xscale), GetBuiltin(self, builtin_image_yscale),
               GetBuiltin(self, builtin_image_angle), GetBuiltin(self, builtin_image_blend), alpha});
  trace.Line(6);
  CallBuiltin(self, other, builtin_draw_sprite_ext,
              {res::spr_popup_window_image, Own(self, var::type), Number(x) + Number(Own(self, var::image_dx)),
               Number(y) + Number(Own(self, var::image_dy)), 1, 1, 0, kWhite, alpha});
  trace.Line(7);
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_horror_10});
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_valign, {kTop});
  trace.Line(8);
  CallBuiltin(self, other, builtin_draw_text_colour,
              {Number(x) + Number(Own(self, var::caption_dx)), Number(y) + Number(Own(self, var::caption_dy)),
               Own(self, var::caption), kDarkRed, kDarkRed, kDarkRed, kDarkRed, alpha});
  trace.Line(9);
  CallBuiltin(self, other, builtin_draw_text_ext_colour,
              {Number(x) + Number(Own(self, var::text_dx)), Number(y) + Number(Own(self, var::text_dy)), Own(self, var::text),
               -1, Own(self, var::max_width), kBlack, kBlack, kBlack, kBlack, alpha});
  trace.Line(10);
  CallBuiltin(self, other, builtin_draw_set_colour_write_enable, {1, 1, 1, 1});
}

// The photograph goes and what the window's freeze put to sleep wakes (an instance another freeze
// holds stays asleep); the tutorials hear that their window closed.
GAME_EVENT(obj_popup_window, Destroy_0) {
  trace.Line(1);
  const GameValue surface = Own(self, var::surface);
  if (Truth(CallBuiltin(self, other, builtin_surface_exists, {surface}))) CallBuiltin(self, other, builtin_surface_free, {surface});
  ScreenFreeze_End(self, other, Own(self, var::frozen));
  trace.Line(2);
  if (CompareConstant(Own(self, var::type), kTutorialBegin) == 0 && InRoom(self, res::r_map_tutorial)) {
    CallScript(self, other, res::tuple_new, {res::obj_story_tutorial, 0, 0, -1});
    return;
  }
  trace.Line(3);
  if (InRoom(self, res::r_map_base)) CallScript(self, other, res::tuple_new, {res::obj_base_tutorial, 0, 0, -1});
}
