// The skills screen: the controller runs the post effect, lays the backdrop and writes the
// survivor's unspent skill points; the digit keys rebuild the sheet for another survivor. Each skill
// button shows its skill's icon, label and five level ticks, spends a point on a press and describes
// its skill beside the pointer while hovered.
#include <string>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(draw_background);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(draw_text_ext);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(string_width);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(keyboard_check_pressed);
GAME_BUILTIN(device_mouse_x_to_gui);
GAME_BUILTIN(device_mouse_y_to_gui);
GAME_BUILTIN_VAR(view_xview);
GAME_BUILTIN_VAR(view_yview);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kGrey = 8421504, kBlack = 0;
constexpr double kLeft = 0, kCentre = 1, kMiddle = 1;
constexpr double kDigitOne = 49;
constexpr double kMaxLevel = 5;
constexpr int kTicks = 5;
constexpr double kDescriptionWidth = 250;

// Labels and descriptions by skill: the six general skills, then the class skills (soldier,
// engineer, medic).
constexpr struct {
  const char* label;
  const char* description;
} kSkills[12] = {
    {"health", "increase character hit points"},
    {"speed", "increase character moving speed"},
    {"hand combat", "increase damage made with bare hands"},
    {"looting", "increase looting speed"},
    {"barricading", "increase barricading speed"},
    {"resistance", "increase resistance to negative buffs"},
    {"ACCURACY", "Increase chance to hit target"},
    {"CRITICALS", "Increase critical DMG and critical chance"},
    {"FIXING", "Increase speed of fixing special objects"},
    {"BUILDING", "Decrease time for building"},
    {"REGEN", "Increase HP regeneration power"},
    {"CRITICAL", "Increase chance of critical heal with medkits"},
};

bool Exists(CInstance* self, CInstance* other, const GameValue& what) {
  return Truth(CallBuiltin(self, other, builtin_instance_exists, {what}));
}

double X(CInstance* self) { return Number(GetBuiltin(self, builtin_x)); }
double Y(CInstance* self) { return Number(GetBuiltin(self, builtin_y)); }

bool Bonus(CInstance* self) { return Truth(*Slot(self, var::is_bonus_skill)); }

// The button's skill number, when the button's kind has it: class buttons know 6-11, general ones
// 0-5; -1 otherwise.
int SkillOf(CInstance* self) {
  const double skill = Number(*Slot(self, var::skill));
  const int first = Bonus(self) ? 6 : 0;
  return skill >= first && skill < first + 6 && skill == double(int(skill)) ? int(skill) : -1;
}

// The survivor's level of the button's skill, from `attribute_bonus` for class skills.
GameValue LevelOf(CInstance* self, const GameValue& survivor) {
  return Element(SlotOf(Target(survivor), Bonus(self) ? var::attribute_bonus : var::attribute),
                 int64_t(Number(*Slot(self, var::skill))));
}

double Width(CInstance* self, CInstance* other, const char* text) {
  return Number(CallBuiltin(self, other, builtin_string_width, {text}));
}

}  // namespace

GAME_EVENT(obj_skilldex_controller, Create_0) {
  trace.Line(1);
  CallScript(self, other, res::effect_old_initialize);
}

GAME_EVENT(obj_skilldex_controller, Destroy_0) {
  trace.Line(1);
  CallScript(self, other, res::effect_old_finish);
}

// The backdrop, then "Skill Points" with its capitals in the larger font, and the number.
GAME_EVENT(obj_skilldex_controller, Draw_73) {
  trace.Line(1);
  const double x = X(self), y = Y(self);
  CallBuiltin(self, other, builtin_draw_background, {res::bg_skilldex, x, y});
  const GameValue s = CallScript(self, other, res::upgrade_get_survivor);
  if (!Exists(self, other, s)) return;
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_set_colour, {kGrey});
  CallBuiltin(self, other, builtin_draw_set_halign, {kLeft});
  CallBuiltin(self, other, builtin_draw_set_valign, {kMiddle});
  const std::string points = " " + String(CallScript(self, other, res::survivor_remaining_skill_points, {s}));
  const struct {
    int font;
    const char* text;
    const char* measured;
  } pieces[] = {{res::fnt_avenger_24, "S", "S"},
                {res::fnt_avenger_14, "kill ", "kill "},
                {res::fnt_avenger_24, "P", "P"},
                {res::fnt_avenger_14, "oints", "oints:"},
                {res::fnt_avenger_24, points.c_str(), nullptr}};
  double w = 0;
  for (const auto& piece : pieces) {
    CallBuiltin(self, other, builtin_draw_set_font, {piece.font});
    CallBuiltin(self, other, builtin_draw_text, {x + 436 + w, y + 455, piece.text});
    if (piece.measured) w += Width(self, other, piece.measured);
  }
}

GAME_EVENT(obj_skilldex_controller, Draw_64) {
  trace.Line(1);
  CallScript(self, other, res::effect_old_draw);
}

// Digit key i + 1 rebuilds the sheet for survivor i (in instance order); of several digits
// pressed at once the highest survivor wins, each rebuild replacing the one before.
GAME_EVENT(obj_skilldex_controller, KeyPress_1) {
  trace.Line(1);
  for (double i = 0; Compare(GameValue(i), CallBuiltin(self, other, builtin_instance_number, {res::abs_survivor})) < 0;
       ++i) {
    const GameValue s = CallBuiltin(self, other, builtin_instance_find, {res::abs_survivor, i});
    if (!Exists(self, other, s) || !Truth(CallBuiltin(self, other, builtin_keyboard_check_pressed, {kDigitOne + i})))
      continue;
    trace.Line(2);
    CallScript(self, other, res::upgrade_set_target, {s});
    if (!Exists(self, other, res::obj_skilldex_controller)) continue;
    GameValue vx, vy;
    Variable_GetValue(self, builtin_view_xview.id, 0, &*vx);
    Variable_GetValue(self, builtin_view_yview.id, 0, &*vy);
    CallScript(self, other, res::upgrade_create_menu_skilldex, {res::obj_session_survival, vx, vy});
  }
}

GAME_EVENT(obj_skilldex_button, Create_0) {
  trace.Line(1);
  Slot(self, var::skill) = -1;
  Slot(self, var::hover) = 0;
  Slot(self, var::is_bonus_skill) = 0;
}

GAME_EVENT(obj_skilldex_button, Mouse_10) {
  trace.Line(1);
  Slot(self, var::hover) = 1;
}

GAME_EVENT(obj_skilldex_button, Mouse_11) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}

// One point spent on the skill, below its top level and while points are left. Without a survivor
// nothing happens.
GAME_EVENT(obj_skilldex_button, Mouse_4) {
  trace.Line(1);
  const GameValue s = CallScript(self, other, res::upgrade_get_survivor);
  if (!Exists(self, other, s)) return;
  const double level = Number(LevelOf(self, s));
  if (level >= kMaxLevel || Number(CallScript(self, other, res::survivor_remaining_skill_points, {s})) <= 0) return;
  trace.Line(2);
  SetSlotOf(Target(s), Bonus(self) ? var::attribute_bonus : var::attribute, level + 1,
            int32_t(Number(*Slot(self, var::skill))));
}

// The icon (lit while hovered), the label in the grey the controller left, and the level's ticks.
GAME_EVENT(obj_skilldex_button, Draw_73) {
  trace.Line(1);
  const double x = X(self), y = Y(self);
  const GameValue s = CallScript(self, other, res::upgrade_get_survivor);
  CallBuiltin(self, other, builtin_draw_sprite,
              {res::spr_skilldex_icons, Number(*Slot(self, var::skill)) * 2 + Number(*Slot(self, var::hover)), x, y});
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_avenger_14});
  CallBuiltin(self, other, builtin_draw_set_halign, {kLeft});
  CallBuiltin(self, other, builtin_draw_set_valign, {kMiddle});
  const int skill = SkillOf(self);
  CallBuiltin(self, other, builtin_draw_text, {x + 37, y + 8, skill < 0 ? "" : kSkills[skill].label});
  if (!Exists(self, other, s)) return;
  trace.Line(2);
  const double level = Number(LevelOf(self, s));
  for (int k = 0; k < kTicks; ++k)
    CallBuiltin(self, other, builtin_draw_sprite,
                {res::spr_skilldex_level_tick, k < level ? 1 : 0, x + 37 + 21 * k, y + 20});
}

// The hovered skill's description in a box above and right of the pointer.
GAME_EVENT(obj_skilldex_button, Draw_75) {
  trace.Line(1);
  if (!Truth(*Slot(self, var::hover))) return;
  const int skill = SkillOf(self);
  if (skill < 0) return;
  trace.Line(2);
  const double mx = Number(CallBuiltin(self, other, builtin_device_mouse_x_to_gui, {0}));
  const double my = Number(CallBuiltin(self, other, builtin_device_mouse_y_to_gui, {0}));
  CallBuiltin(self, other, builtin_draw_sprite, {res::spr_rollover_background, 0, mx + 90, my - 76});
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_avenger_14});
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_valign, {kMiddle});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  CallBuiltin(self, other, builtin_draw_text_ext, {mx + 90, my - 76, kSkills[skill].description, -1, kDescriptionWidth});
}
