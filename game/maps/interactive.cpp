// Everything a survivor can be sent to work at: one interaction of one step by default, no uses
// bar; drawn in its normal look, or highlighted while it is under the mission cursor (and not
// disabled), with the bar of the uses left over it. The tutorial car draws its own way, and the
// turret's highlight is its base and head (buildables draw themselves). Base actions (exits, save
// points, the drivable cars) are handed the survivor in a tuple.
#include "game/maps/interactive.h"

#include <algorithm>

namespace {

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(draw_sprite_part);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_xscale);
GAME_BUILTIN_VAR(image_yscale);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(image_blend);
GAME_BUILTIN_VAR(image_alpha);

// The full width in pixels of every uses or strength bar drawn below.
constexpr double kBarWidth = 55;

using namespace maps;

// The instance's sprite, passed on as a value so the draw calls get it unchanged.
GameValue SpriteOf(CInstance* self) { return GetBuiltin(self, builtin_sprite_index); }

}  // namespace

namespace maps {

bool Hovered(CInstance* self, CInstance* other) {
  return Compare(GetBuiltin(self, builtin_id), CallScript(self, other, res::interface_cursor_target)) == 0;
}

double X(CInstance* self) { return Number(GetBuiltin(self, builtin_x)); }
double Y(CInstance* self) { return Number(GetBuiltin(self, builtin_y)); }
double Angle(CInstance* self) { return Number(GetBuiltin(self, builtin_image_angle)); }
// An instance's own game variable in slot, as a number.
double Own(CInstance* self, int slot) { return Number(*Slot(self, slot)); }
bool IsObject(CInstance* self, int object) { return CompareConstant(GetBuiltin(self, builtin_object_index), object) == 0; }

// Only the sprite, frame and position come from the caller. Scale, angle, blend and alpha are read
// from the instance at each call, so a changed image_alpha shows at once.
void DrawPlaced(CInstance* self, CInstance* other, const GameValue& sprite, double frame, double x, double y) {
  CallBuiltin(self, other, builtin_draw_sprite_ext,
              {sprite, frame, x, y, GetBuiltin(self, builtin_image_xscale), GetBuiltin(self, builtin_image_yscale),
               GetBuiltin(self, builtin_image_angle), GetBuiltin(self, builtin_image_blend),
               GetBuiltin(self, builtin_image_alpha)});
}

void DrawPlain(CInstance* self, CInstance* other, const GameValue& sprite, double frame, double x, double y, double angle,
               double alpha) {
  CallBuiltin(self, other, builtin_draw_sprite_ext, {sprite, frame, x, y, 1, 1, angle, kWhite, alpha});
}

void DrawFrame(CInstance* self, CInstance* other, const GameValue& sprite, double frame, double x, double y) {
  CallBuiltin(self, other, builtin_draw_sprite, {sprite, frame, x, y});
}

void DrawBar(CInstance* self, CInstance* other, int sprite, double width, double x, double y) {
  // A bar filled to nothing shows nothing: the runner refuses a part of no width with an error line.
  if (!(width > 0)) return;
  CallBuiltin(self, other, builtin_draw_sprite_part, {sprite, 0, 0, 0, width, 6, x, y});
}

// For example, with QUEST_TOTAL 3 and progress 2, progress becomes 3 and interactions_remaining
// drops to 0. A further call keeps it at 3 through the min. A total of 0 ends the work on the
// first call.
void QuestCycle(CInstance* self) {
  const double total = Own(self, var::QUEST_TOTAL);
  Slot(self, var::quest_progress) = std::min(total, Own(self, var::quest_progress) + 1);
  if (CompareConstant(*Slot(self, var::quest_progress), total) >= 0) Slot(self, var::interactions_remaining) = 0;
}

// For example, 1 use left of 2 with full 55 gives 27.5 pixels. A whole of 0 gives 0, which DrawBar
// then skips.
double BarWidth(double part, double whole, double full) { return whole == 0 ? 0 : part / whole * full; }

}  // namespace maps

GAME_EVENT(abs_interactive, Create_0) {
  trace.Line(1);
  // The parent's Create runs first, so the defaults below take the place of any values it gave the
  // same slots. A child's own Create that runs event_inherited can then override them in turn.
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::interactions_maximum) = 1;
  Slot(self, var::interactions_remaining) = 1;
  Slot(self, var::interaction_length) = 1;
  Slot(self, var::auto_repeat) = 0;
  // A negative label means no rollover sprite: the hover draw then shows neither the label nor the
  // uses bar.
  Slot(self, var::sprite_rollover_text) = -1;
  // The visual offsets move where the sprite is drawn without moving the instance itself.
  Slot(self, var::visual_dx) = 0;
  Slot(self, var::visual_dy) = 0;
  Slot(self, var::disabled) = 0;
}

GAME_EVENT(abs_interactive, Draw_0) {
  trace.Line(1);
  const double x = X(self) + Own(self, var::visual_dx), y = Y(self) + Own(self, var::visual_dy);
  // The tutorial car always shows frame 0 here, whether it is hovered or not.
  if (IsObject(self, res::obj_car_tutorial)) {
    DrawPlaced(self, other, SpriteOf(self), 0, x, y);
    return;
  }
  trace.Line(2);
  // Frame 1 is the highlighted look and frame 0 the normal one. A disabled object never shows
  // frame 1.
  const bool highlighted = Hovered(self, other) && !Truth(*Slot(self, var::disabled));
  DrawPlaced(self, other, SpriteOf(self), highlighted ? 1 : 0, x, y);
}

GAME_EVENT(abs_interactive, Draw_73) {
  trace.Line(1);
  // Everything in this event is drawn only for the hovered instance.
  if (!Hovered(self, other)) return;
  const double x = X(self), y = Y(self);
  const double vx = x + Own(self, var::visual_dx), vy = y + Own(self, var::visual_dy);
  if (IsObject(self, res::obj_car_tutorial)) {
    trace.Line(2);
    // The car's highlight frame is drawn only while its go flag is false.
    if (!Truth(*Slot(self, var::go))) DrawPlaced(self, other, SpriteOf(self), 1, vx, vy);
    return;
  }
  // The turret is drawn at its own x and y, without the visual offsets.
  if (IsObject(self, res::obj_turret)) {
    trace.Line(3);
    // The base is frame 1 at full alpha. The head frame is level * 3 + 2, so level 1 shows frame
    // 5.
    CallBuiltin(self, other, builtin_draw_sprite_ext,
                {res::spr_turret_base, 1, x, y, GetBuiltin(self, builtin_image_xscale), GetBuiltin(self, builtin_image_yscale),
                 GetBuiltin(self, builtin_image_angle), GetBuiltin(self, builtin_image_blend), 1});
    CallBuiltin(self, other, builtin_draw_sprite_ext,
                {SpriteOf(self), Own(self, var::level) * 3 + 2, x, y, GetBuiltin(self, builtin_image_xscale),
                 GetBuiltin(self, builtin_image_yscale), GetBuiltin(self, builtin_image_angle), kWhite, 1});
    // The bar shows strength. With hp 30 of max_hit_points 60 it is 27.5 pixels wide, starting at
    // (x - 29, y - 36), with frame 1 of the bar sprite drawn at (x - 34, y - 35).
    DrawBar(self, other, res::spr_text_bar, BarWidth(Own(self, var::hp), Own(self, var::max_hit_points), kBarWidth), x - 29,
            y - 36);
    DrawFrame(self, other, res::spr_text_bar, 1, x - 34, y - 35);
    return;
  }
  trace.Line(4);
  const bool disabled = Truth(*Slot(self, var::disabled));
  // A disabled object is drawn in frame 0 even while hovered, so the hover draw shows no
  // highlight.
  DrawPlaced(self, other, SpriteOf(self), disabled ? 0 : 1, vx, vy);
  const GameValue label = GameValue::CopyOf(*Slot(self, var::sprite_rollover_text));
  // Nothing more is drawn when there is no label or the object is disabled.
  if (CompareConstant(label, 0) < 0 || disabled) return;
  trace.Line(5);
  // The uses bar sits 46 pixels above the drawn position. One use left of one gives the full 55
  // pixels, and the label is drawn one pixel below the bar's top.
  DrawBar(self, other, res::spr_text_bar,
          BarWidth(Own(self, var::interactions_remaining), Own(self, var::interactions_maximum), kBarWidth), vx - 29, vy - 46);
  DrawFrame(self, other, label, 0, vx - 29, vy - 45);
}

GAME_EVENT(obj_base_action, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  // tuple starts at -1, after the inherited defaults, until something hands it the survivor.
  Slot(self, var::tuple) = -1;
}
