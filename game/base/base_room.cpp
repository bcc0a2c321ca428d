// The shelter's furniture. A survivor that finishes work at a table or the door hands itself over
// in the tuple: the city-map table gives three more days once per campaign, the save table saves
// into the player's slot, the door only says the squad needs a plan. The status table is not
// worked at. Around them crawl insects on the room's paths, hint captions fade in under the mouse
// and the counter shows the nights left. Three attribute panels that no room places stand here too.
#include <algorithm>
#include <string>

#include "engine/core/value_operators.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(choose);
GAME_BUILTIN(draw_background);
GAME_BUILTIN(draw_circle_colour);
GAME_BUILTIN(draw_rectangle);
GAME_BUILTIN(draw_self);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(event_inherited);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_nearest);
GAME_BUILTIN(max);
GAME_BUILTIN(path_start);
GAME_BUILTIN(point_in_rectangle);
GAME_BUILTIN(random);
GAME_BUILTIN(random_range);
GAME_BUILTIN(sprite_get_height);
GAME_BUILTIN(sprite_get_width);
GAME_BUILTIN(texture_set_interpolation);
GAME_BUILTIN_VAR(direction);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(image_alpha);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(image_blend);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(image_xscale);
GAME_BUILTIN_VAR(image_yscale);
GAME_BUILTIN_VAR(mouse_x);
GAME_BUILTIN_VAR(mouse_y);
GAME_BUILTIN_VAR(path_position);
GAME_BUILTIN_VAR(path_speed);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kWhite = 16777215, kYellow = 65535, kMaroon = 128;
constexpr double kRight = 2, kMiddle = 1;
// The speech of the furniture: "Oh! We were given three more days", "we need a plan first".
constexpr double kMoreDays = 51, kNeedAPlan = 39;
constexpr double kBonusDays = 3;
constexpr double kInsectSpeed = 0.1;
constexpr int kAttributes = 6, kTicks = 5;

double X(CInstance* self) { return Number(GetBuiltin(self, builtin_x)); }
double Y(CInstance* self) { return Number(GetBuiltin(self, builtin_y)); }
double Own(CInstance* self, int slot) { return Number(*Slot(self, slot)); }

bool Exists(CInstance* self, CInstance* other, const GameValue& what) {
  return Truth(CallBuiltin(self, other, builtin_instance_exists, {what}));
}

// Under the mission cursor.
bool Hovered(CInstance* self, CInstance* other) {
  return Compare(GetBuiltin(self, builtin_id), CallScript(self, other, res::interface_cursor_target)) == 0;
}

// The survivor that finished its work here.
GameValue Worker(CInstance* self) { return Element(GameValue::CopyOf(*Slot(self, var::tuple)), 1); }

bool InRoom(CInstance* self, int room) { return CompareConstant(GetBuiltin(self, builtin_room), room) == 0; }

bool Debugging() { return Truth(*Global(var::debug)); }

void DrawExt(CInstance* self, CInstance* other, const GameValue& sprite, double frame, double x, double y, double angle,
             double alpha) {
  CallBuiltin(self, other, builtin_draw_sprite_ext, {sprite, frame, x, y, 1, 1, angle, kWhite, alpha});
}

// The attribute panels' icon for attribute i: its top-left corner.
struct Corner {
  double x, y;
};
Corner AttributeCorner(CInstance* self, CInstance* other, int i) {
  return {X(self) + 271 + Number(CallScript(self, other, res::skilldex_attribute_offsetx, {i})),
          Y(self) + 162 + Number(CallScript(self, other, res::skilldex_attribute_offsety, {i}))};
}

}  // namespace

// City-map table.

GAME_EVENT(obj_base_table_map, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::available) = 1;
}

// Three more days, once: the campaign's state file remembers that the bonus was given and the day
// it raised, so that neither a new visit nor a reloaded save gives it again.
GAME_EVENT(obj_base_table_map, Other_10) {
  trace.Line(1);
  const GameValue s = Worker(self);
  if (!Exists(self, other, s) || !Truth(*Slot(self, var::available))) return;
  trace.Line(2);
  CallScript(self, other, res::ini_open_secure, {"game_state.ini"});
  if (Truth(CallScript(self, other, res::ini_read_real_secure, {"game", "map_bonus", 0}))) {
    CallScript(self, other, res::ini_close_secure);
    return;
  }
  trace.Line(3);
  CallScript(self, other, res::bubble_create, {s, 20, -20, kMoreDays, 4});
  Slot(self, var::available) = 0;
  trace.Line(4);
  GameValue day, three(kBonusDays);
  Value_Add(&*day, &*Global(var::day), &*three);
  Global(var::day) = day;
  trace.Line(5);
  CallScript(self, other, res::ini_write_real_secure, {"game", "day", day});
  CallScript(self, other, res::ini_write_real_secure, {"game", "map_bonus", 1});
  CallScript(self, other, res::ini_close_secure);
}

// Save table.

GAME_EVENT(obj_base_table_save, Other_10) {
  trace.Line(1);
  const GameValue s = Worker(self);
  if (!Exists(self, other, s)) return;
  trace.Line(2);
  CallScript(self, other, res::user_save_game, {s});
}

// Under the cursor: the outlined table above the scene and the save label over it.
GAME_EVENT(obj_base_table_save, Draw_73) {
  trace.Line(1);
  if (!Hovered(self, other)) return;
  trace.Line(2);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(3);
  DrawExt(self, other, res::s_int_icons, 1, X(self) + 11, Y(self) - 55, 0, 1);
}

// Exit door.

GAME_EVENT(obj_base_door, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::type) = 0;
}

// The door leads nowhere: the worker, or else the survivor nearest the door, says so.
GAME_EVENT(obj_base_door, Other_10) {
  trace.Line(1);
  GameValue speaker = Worker(self);
  if (!Exists(self, other, speaker)) {
    trace.Line(2);
    speaker = CallBuiltin(self, other, builtin_instance_nearest, {X(self), Y(self), res::abs_survivor});
    if (CompareConstant(speaker, -4) == 0 || !Exists(self, other, speaker)) return;
  }
  trace.Line(3);
  CallScript(self, other, res::bubble_create, {speaker, 20, -20, kNeedAPlan, 2});
}

GAME_EVENT(obj_base_door, Draw_0) {
  trace.Line(1);
  const double plain = 2 * Own(self, var::type);
  CallBuiltin(self, other, builtin_draw_sprite_ext,
              {GetBuiltin(self, builtin_sprite_index), Hovered(self, other) ? plain + 1 : plain,
               X(self) + Own(self, var::visual_dx), Y(self) + Own(self, var::visual_dy), GetBuiltin(self, builtin_image_xscale),
               GetBuiltin(self, builtin_image_yscale), GetBuiltin(self, builtin_image_angle),
               GetBuiltin(self, builtin_image_blend), GetBuiltin(self, builtin_image_alpha)});
}

// Under the cursor: the highlighted door where it stands (faint while it lets walkers through) and
// its label.
GAME_EVENT(obj_base_door, Draw_73) {
  trace.Line(1);
  if (!Hovered(self, other)) return;
  trace.Line(2);
  const double angle = Number(GetBuiltin(self, builtin_image_angle));
  DrawExt(self, other, GetBuiltin(self, builtin_sprite_index), 2 * Own(self, var::type) + 1, X(self), Y(self), angle,
          Truth(*Slot(self, var::ignore)) ? 0.3 : 1);
  DrawExt(self, other, res::spr_door_text, 0, X(self), Y(self), angle, 1);
}

// Status table: shown in its plain frame for good; nobody works at it.

GAME_EVENT(obj_base_table_statistic, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_speed, 0);
}

GAME_EVENT(obj_base_table_statistic, Other_10) {
  trace.Line(1);
  Worker(self);
}

// Insects.

// A random one of the room's paths, joined at a random point, crawled slowly round and round.
GAME_EVENT(obj_base_bug, Create_0) {
  trace.Line(1);
  GameValue path;
  if (InRoom(self, res::r_map_base) || InRoom(self, res::r_nmap_shelter))
    path = CallBuiltin(self, other, builtin_choose, {res::p_base_0, res::p_base_1, res::p_base_2, res::p_base_3});
  else if (InRoom(self, res::r_nmap_craft))
    path = CallBuiltin(self, other, builtin_choose, {res::p_craft_0, res::p_craft_1, res::p_craft_2});
  else
    return;  // no paths elsewhere: the insect stays where it was put
  trace.Line(2);
  CallBuiltin(self, other, builtin_path_start, {path, kInsectSpeed, 1, 1});
  SetBuiltin(self, builtin_path_position, CallBuiltin(self, other, builtin_random, {1}));
}

// A new pace now and then (nothing arms it at creation).
GAME_EVENT(obj_base_bug, Alarm_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_path_speed, Number(CallBuiltin(self, other, builtin_random_range, {-0.1, 0.05})) + kInsectSpeed);
  SetAlarm(self, 0, Number(CallBuiltin(self, other, builtin_random, {20})) * Number(GetBuiltin(self, builtin_room_speed)));
}

GAME_EVENT(obj_base_bug, Step_2) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_angle, GetBuiltin(self, builtin_direction));
}

GAME_EVENT(obj_base_bug, Draw_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_texture_set_interpolation, {1});
  CallBuiltin(self, other, builtin_draw_self);
  CallBuiltin(self, other, builtin_texture_set_interpolation, {0});
}

GAME_EVENT(obj_base_bug, Draw_73) {
  trace.Line(1);
  if (!Debugging()) return;
  CallBuiltin(self, other, builtin_draw_circle_colour, {X(self), Y(self), 50, kYellow, kYellow, 1});
}

// Hint captions.

GAME_EVENT(obj_base_hints, Create_0) {
  trace.Line(1);
  Slot(self, var::type) = 0;
  Slot(self, var::alpha) = 0;
  Slot(self, var::dx) = 0;
  Slot(self, var::dy) = 0;
  Slot(self, var::width) = 50;
  Slot(self, var::height) = 100;
}

// The caption at its opacity; it fades in by a tenth a frame while the mouse is in its box (edges
// included) and out again when it leaves.
GAME_EVENT(obj_base_hints, Draw_73) {
  trace.Line(1);
  const double alpha = Own(self, var::alpha);
  DrawExt(self, other, res::spr_base_hints, Own(self, var::type), X(self), Y(self), 0, alpha);
  const double x1 = X(self) + Own(self, var::dx), y1 = Y(self) + Own(self, var::dy);
  const double x2 = x1 + Own(self, var::width), y2 = y1 + Own(self, var::height);
  if (Debugging()) {
    trace.Line(2);
    CallBuiltin(self, other, builtin_draw_set_colour, {kYellow});
    CallBuiltin(self, other, builtin_draw_rectangle, {x1, y1, x2, y2, 1});
  }
  trace.Line(3);
  const bool inside = Truth(CallBuiltin(self, other, builtin_point_in_rectangle,
                                        {GetBuiltin(self, builtin_mouse_x), GetBuiltin(self, builtin_mouse_y), x1, y1, x2, y2}));
  Slot(self, var::alpha) = inside ? std::min(1.0, alpha + 0.1) : std::max(0.0, alpha - 0.1);
}

// Nights-left counter: never below 0. Its text settings stay in force afterwards.

GAME_EVENT(obj_base_days_counter, Draw_73) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_self);
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_set_colour, {kMaroon});
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_horror_32_digits});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_set_halign, {kRight});
  CallBuiltin(self, other, builtin_draw_set_valign, {kMiddle});
  trace.Line(3);
  const GameValue shown = CallBuiltin(self, other, builtin_max, {0, GameValue::CopyOf(*Global(var::day))});
  CallBuiltin(self, other, builtin_draw_text, {X(self) - 175, Y(self) - 24, String(shown).c_str()});
}

// Attribute panels: the skills backdrop with a survivor's six attributes as icons and ticks, the
// one under the mouse lit.

#define ATTRIBUTE_PANEL(object)                                                                               \
  GAME_EVENT(object, Create_0) {                                                                              \
    trace.Line(1);                                                                                            \
    Slot(self, var::survivor) = -4;                                                                           \
    Slot(self, var::attribute_hover) = -1;                                                                    \
  }                                                                                                           \
  GAME_EVENT(object, Step_0) {                                                                                \
    trace.Line(1);                                                                                            \
    AttributePanelStep(self, other);                                                                          \
  }                                                                                                           \
  GAME_EVENT(object, Draw_0) {                                                                                \
    trace.Line(1);                                                                                            \
    AttributePanelDraw(self, other);                                                                          \
  }

namespace {

void AttributePanelStep(CInstance* self, CInstance* other) {
  Slot(self, var::attribute_hover) = -1;
  const double w = Number(CallBuiltin(self, other, builtin_sprite_get_width, {res::spr_skilldex_icons}));
  const double h = Number(CallBuiltin(self, other, builtin_sprite_get_height, {res::spr_skilldex_icons}));
  for (int i = 0; i < kAttributes; ++i) {
    const Corner c = AttributeCorner(self, other, i);
    if (Truth(CallBuiltin(self, other, builtin_point_in_rectangle,
                          {GetBuiltin(self, builtin_mouse_x), GetBuiltin(self, builtin_mouse_y), c.x, c.y, c.x + w, c.y + h})))
      Slot(self, var::attribute_hover) = i;
  }
}

void AttributePanelDraw(CInstance* self, CInstance* other) {
  CallBuiltin(self, other, builtin_draw_background, {res::bg_skilldex, X(self), Y(self)});
  const GameValue s = GameValue::CopyOf(*Slot(self, var::survivor));
  if (CompareConstant(s, -4) == 0 || !Exists(self, other, s)) return;
  const GameValue attributes = SlotOf(Target(s), var::attribute);
  for (int i = 0; i < kAttributes; ++i) {
    const Corner c = AttributeCorner(self, other, i);
    const bool lit = CompareConstant(*Slot(self, var::attribute_hover), i) == 0;
    CallBuiltin(self, other, builtin_draw_sprite, {res::spr_skilldex_icons, 2 * i + (lit ? 1 : 0), c.x, c.y});
    const GameValue level = Element(attributes, i);
    for (int j = 0; j < kTicks; ++j)
      CallBuiltin(self, other, builtin_draw_sprite,
                  {res::spr_skilldex_level_tick, CompareConstant(level, j) > 0 ? 1 : 0, c.x + 37 + 21 * j, c.y + 20});
  }
}

}  // namespace

ATTRIBUTE_PANEL(obj_skilldex)
ATTRIBUTE_PANEL(obj_inventory)
ATTRIBUTE_PANEL(obj_crafting)
