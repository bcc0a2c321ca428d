// The achievements panel over the main menu: the nine achievements as three rows of three tiles,
// an earned one with its picture, an unearned one as a pad that lights up under the pointer, and
// at rest a tooltip over an earned tile with its name, task, reward and what the reward gives.
#include <string>

#include "game/frontend/menu_slide.h"

namespace {

GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(draw_text_ext);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(mouse_x);
GAME_BUILTIN_VAR(mouse_y);

constexpr int kCount = 9, kColumns = 3;
// The grid from the panel's position: column spacing, first row's drop, row spacing, and a
// tile's reach around its centre (half the pad, truncated, plus 4 across and 3 up and down).
constexpr double kColumnStep = 118, kFirstRow = 57, kRowStep = 81, kReachX = 59, kReachY = 40;
constexpr double kBackDy = 303;
// The tooltip stands this far above the pointer; its reward text wraps at this width.
constexpr double kTipRise = 77, kRewardWidth = 300;
constexpr double kDarkRed = 128, kSilver = 12632256, kBlack = 0, kDarkGrey = 4210752, kWhite = 16777215;
constexpr double kLeft = 0, kCentre = 1, kTop = 0, kMiddle = 1;

double Get(CInstance* self, const VariableReference& v) { return Number(GetBuiltin(self, v)); }
double Var(CInstance* self, int slot) { return Number(*Slot(self, slot)); }

struct Centre {
  double x, y;
};
Centre TileCentre(double x, double y, int i) {
  return {x - kColumnStep + kColumnStep * (i % kColumns), y + kFirstRow + kRowStep * (i / kColumns)};
}

bool Earned(CInstance* self, CInstance* other, int i) {
  return CompareConstant(CallScript(self, other, res::ach_check, {i}), 1) == 0;
}

// The tooltip of earned achievement i at the pointer.
void DrawTooltip(CInstance* self, CInstance* other, int i) {
  const double tx = Get(self, builtin_mouse_x), ty = Get(self, builtin_mouse_y) - kTipRise;
  CallBuiltin(self, other, builtin_draw_sprite, {res::spr_rollover_background_long, 0, tx, ty});
  CallBuiltin(self, other, builtin_draw_set_colour, {kDarkRed});
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_valign, {kTop});
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_avenger_24});
  CallBuiltin(self, other, builtin_draw_text,
              {tx, ty - 32, Element(CallScript(self, other, res::ach_get_description_names), i)});
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_avenger_14});
  CallBuiltin(self, other, builtin_draw_set_halign, {kLeft});
  const std::string task = String(Element(CallScript(self, other, res::ach_get_description_task), i));
  CallBuiltin(self, other, builtin_draw_text, {tx - 152, ty - 1, ("Task: " + task).c_str()});
  const std::string reward = String(Element(CallScript(self, other, res::ach_get_description_reward), i));
  CallBuiltin(self, other, builtin_draw_text_ext, {tx - 152, ty + 17, ("Reward: " + reward).c_str(), -1, kRewardWidth});
  CallBuiltin(self, other, builtin_draw_set_font, {res::font_op_10});
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_colour, {kDarkGrey});
  CallBuiltin(self, other, builtin_draw_text,
              {tx, ty + 35, Element(CallScript(self, other, res::ach_get_description_reward_details), i)});
}

}  // namespace

GAME_EVENT(obj_menu_achievements, Create_0) {
  const double x = Get(self, builtin_x), y = Get(self, builtin_y);
  trace.Line(1);
  MenuSlide_Arrive(self);
  trace.Line(2);
  CallBuiltin(self, other, builtin_instance_create, {x, y + kBackDy, res::obj_menu_achievements_back});
  trace.Line(3);
  for (int i = 0; i < kCount; ++i) {
    const Centre c = TileCentre(x, y, i);
    const double edges[4] = {c.x - kReachX, c.y - kReachY, c.x + kReachX, c.y + kReachY};
    for (int e = 0; e < 4; ++e) Slot(self, var::areas).SetElement(i * kArrayRowStride + e, edges[e]);
  }
}

GAME_EVENT(obj_menu_achievements, Step_2) {
  trace.Line(1);
  MenuSlide_PanelStep(self, other);
}

GAME_EVENT(obj_menu_achievements, Draw_0) {
  const double x = Get(self, builtin_x), y = Get(self, builtin_y), alpha = Var(self, var::alpha);
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_alpha, {alpha});
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_horror_10});
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_valign, {kMiddle});
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_set_colour, {kDarkRed});
  CallBuiltin(self, other, builtin_draw_text, {x, y - 29, "achievements"});
  CallBuiltin(self, other, builtin_draw_set_colour, {kSilver});
  CallBuiltin(self, other, builtin_draw_text, {x, y - 4, "rewards for next new game"});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  trace.Line(3);
  const int hovered = int(Number(CallScript(self, other, res::area_is_contains,
                                            {GameValue::CopyOf(*Slot(self, var::areas)), GetBuiltin(self, builtin_mouse_x),
                                             GetBuiltin(self, builtin_mouse_y)})));
  trace.Line(4);
  for (int i = 0; i < kCount; ++i) {
    const Centre c = TileCentre(x, y, i);
    if (Earned(self, other, i)) {
      CallBuiltin(self, other, builtin_draw_sprite_ext, {res::spr_achievements, i, c.x, c.y, 1, 1, 0, kWhite, alpha});
    } else {
      CallBuiltin(self, other, builtin_draw_sprite_ext,
                  {res::spr_achiv_pad, hovered == i ? 1 : 0, c.x, c.y, 1, 1, 0, kWhite, alpha});
    }
  }
  // Unearned tiles only light their pad; nothing is shown while the panel moves.
  trace.Line(5);
  if (!MenuSlide_AtHome(self) || hovered < 0 || hovered >= kCount || !Earned(self, other, hovered)) return;
  DrawTooltip(self, other, hovered);
}

GAME_EVENT(obj_menu_achievements_back, Step_2) {
  trace.Line(1);
  MenuSlide_BackButtonStep(self);
}

GAME_EVENT(obj_menu_achievements_back, Other_10) {
  trace.Line(1);
  MenuButtons_ClosePanel(self, other, res::obj_menu_achievements);
  trace.Line(2);
  CallBuiltin(self, other, builtin_instance_destroy);
}
