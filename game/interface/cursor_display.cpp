// The game's own mouse pointer, drawn last on every screen: in room coordinates, or in GUI
// coordinates (scaled to a full-screen display) while the post effect draws the frame. On the
// survival maps the map cursor stands in for it unless something holds the pointer. It also shows
// the yellow tip of a squad resource while the mouse rests on the resource's counter.
#include <algorithm>
#include <iterator>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(event_user);
GAME_BUILTIN(device_mouse_x_to_gui);
GAME_BUILTIN(device_mouse_y_to_gui);
GAME_BUILTIN(window_get_fullscreen);
GAME_BUILTIN(display_get_width);
GAME_BUILTIN(display_get_height);
GAME_BUILTIN(surface_get_width);
GAME_BUILTIN(surface_get_height);
GAME_BUILTIN(mouse_check_button);
GAME_BUILTIN(point_in_rectangle);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN_VAR(mouse_x);
GAME_BUILTIN_VAR(mouse_y);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(view_xview);
GAME_BUILTIN_VAR(view_yview);
GAME_BUILTIN_VAR(application_surface);

constexpr double kWhite = 16777215, kYellow = 65535;
constexpr double kMouseLeft = 1;

// The six resource counters of the HUD strip, 133 x 58 each, from the view's (or the GUI's)
// top-left corner, in the order they are tested.
constexpr double kCounterWidth = 133, kCounterHeight = 58;
struct Counter {
  double resource, left, top;
};
constexpr Counter kCounters[] = {{0, 0, 475}, {3, 135, 475}, {1, 0, 539}, {4, 135, 539}, {2, 0, 604}, {5, 135, 604}};

constexpr int kSurvivalMaps[] = {res::r_map_repair, res::r_map_survivor, res::r_map_test};
constexpr int kHudMaps[] = {res::r_map_repair, res::r_map_survivor, res::r_map_test, res::r_map_tutorial};
// Screens without the mission HUD, where the GUI layer shows no resource tip.
constexpr int kNoHudRooms[] = {res::r_menu,   res::r_menu_new_game, res::r_encounters, res::room_intro, res::room_intro2,
                               res::r_campaign, res::room_team,     res::rm_gameover,  res::rm_win};

template <size_t N>
bool InRooms(CInstance* self, const int (&rooms)[N]) {
  const GameValue room = GetBuiltin(self, builtin_room);
  return std::any_of(std::begin(rooms), std::end(rooms), [&](int r) { return CompareConstant(room, r) == 0; });
}
bool Exists(CInstance* self, CInstance* other, int object) {
  return Truth(CallBuiltin(self, other, builtin_instance_exists, {object}));
}
bool PostEffect() { return Truth(*Global(var::fullscreen_effect)); }

// No tip while the post effect draws the frame, a window or the pause screen is open, or the
// mouse is over the map.
bool TipPossible(CInstance* self, CInstance* other) {
  return !PostEffect() && !Exists(self, other, res::obj_popup_window) && !Exists(self, other, res::obj_pause) &&
         CompareConstant(GetBuiltin(self, builtin_mouse_x), 0) < 0;
}

// The tip of the first counter (x0, y0 being its layer's corner) that holds (px, py), edges
// included, 30 pixels right of and 70 above the pointer.
void ResourceTip(CInstance* self, CInstance* other, double px, double py, double x0, double y0) {
  CallBuiltin(self, other, builtin_draw_set_colour, {kYellow});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  for (const Counter& c : kCounters) {
    if (Truth(CallBuiltin(self, other, builtin_point_in_rectangle,
                          {px, py, x0 + c.left, y0 + c.top, x0 + c.left + kCounterWidth, y0 + c.top + kCounterHeight}))) {
      CallScript(self, other, res::tutorial_draw_yellow_popup, {px + 30, py - 70, c.resource});
      return;
    }
  }
}

}  // namespace

// The post effect starts off. Each visit of a menu places the pointer again; one that finds the
// pointer already kept goes, so a single pointer is drawn.
GAME_EVENT(obj_cursor_display, Create_0) {
  trace.Line(1);
  Global(var::fullscreen_effect) = 0;
  trace.Line(2);
  if (Compare(CallBuiltin(self, other, builtin_instance_number, {res::obj_cursor_display}), 1) > 0)
    CallBuiltin(self, other, builtin_instance_destroy);
}

// The pointer: at the mouse, or under the post effect at its place on the GUI layer, scaled on a
// full-screen display by the smaller ratio of display to frame; pressed while the left button is
// held.
GAME_EVENT(obj_cursor_display, Other_10) {
  trace.Line(1);
  GameValue px = GetBuiltin(self, builtin_mouse_x), py = GetBuiltin(self, builtin_mouse_y);
  double scale = 1;
  trace.Line(2);
  if (PostEffect()) {
    px = CallBuiltin(self, other, builtin_device_mouse_x_to_gui, {0});
    py = CallBuiltin(self, other, builtin_device_mouse_y_to_gui, {0});
    if (Truth(CallBuiltin(self, other, builtin_window_get_fullscreen))) {
      const GameValue frame = GetBuiltin(self, builtin_application_surface);
      const double fw = Number(CallBuiltin(self, other, builtin_surface_get_width, {frame}));
      const double fh = Number(CallBuiltin(self, other, builtin_surface_get_height, {frame}));
      // A frame without a size (lost with the device) leaves the pointer unscaled.
      if (fw > 0 && fh > 0)
        scale = std::min(Number(CallBuiltin(self, other, builtin_display_get_width)) / fw,
                         Number(CallBuiltin(self, other, builtin_display_get_height)) / fh);
    }
  }
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_sprite_ext,
              {res::spr_cursor, CallBuiltin(self, other, builtin_mouse_check_button, {kMouseLeft}), px, py, scale, scale, 0,
               kWhite, 1});
}

// Nothing while a screen freeze is pending. On the survival maps only while something holds the
// pointer (the pause screen, an upgrade menu, a popup window, a tool); the resource tip over the
// HUD strip, then the pointer unless the post effect draws it.
GAME_EVENT(obj_cursor_display, Draw_73) {
  trace.Line(1);
  if (Truth(*Global(var::interface_nocursors))) return;
  trace.Line(2);
  if (InRooms(self, kSurvivalMaps) && !Exists(self, other, res::obj_pause) &&
      !Truth(CallScript(self, other, res::upgrade_is_active)) && !Exists(self, other, res::obj_popup_window) &&
      !Truth(*Global(var::mouse_over)))
    return;
  trace.Line(3);
  if (TipPossible(self, other) && InRooms(self, kHudMaps))
    ResourceTip(self, other, Number(GetBuiltin(self, builtin_mouse_x)), Number(GetBuiltin(self, builtin_mouse_y)),
                Number(GetBuiltin(self, builtin_view_xview)), Number(GetBuiltin(self, builtin_view_yview)));
  trace.Line(4);
  if (!PostEffect()) CallBuiltin(self, other, builtin_event_user, {0});
}

// The resource tip on the GUI layer, wherever a mission HUD may be.
GAME_EVENT(obj_cursor_display, Draw_64) {
  trace.Line(1);
  if (!TipPossible(self, other) || InRooms(self, kNoHudRooms)) return;
  trace.Line(2);
  ResourceTip(self, other, Number(CallBuiltin(self, other, builtin_device_mouse_x_to_gui, {0})),
              Number(CallBuiltin(self, other, builtin_device_mouse_y_to_gui, {0})), 0, 0);
}
