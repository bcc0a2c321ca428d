// The light sources: a light never draws itself; the lighting controller paints every lit one onto
// its light surface, its sprite the shape and its colour the tint. The kinds differ by their
// default shape and by how their strength moves: steady, shaking, flickering, blinking on and off
// by two alarms, or a flash that fades out in half a second. Only the shaking light runs the
// plain light's Create; the others keep the scales of their placement unless they set their own.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(make_colour_rgb);
GAME_BUILTIN(random);
GAME_BUILTIN(random_range);
GAME_BUILTIN(irandom_range);
GAME_BUILTIN(median);
GAME_BUILTIN(keyboard_check);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_text);
GAME_BUILTIN_VAR(image_alpha);
GAME_BUILTIN_VAR(image_xscale);
GAME_BUILTIN_VAR(image_yscale);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(alarm);

constexpr double kWhite = 16777215;
constexpr double kYellow = 65535;
constexpr int kNumpad7 = 103;  // held with debug on: the blinking light stays off
constexpr int kNumpad8 = 104;  // held with debug on: the blinking light stays on
constexpr double kFlashSteps = 15;
constexpr double kAlignLeft = 0, kAlignTop = 0;

double RoomSpeed(CInstance* self) { return Number(GetBuiltin(self, builtin_room_speed)); }

GameValue Random1(CInstance* self, CInstance* other) { return CallBuiltin(self, other, builtin_random, {1}); }

// Uniform between 0.6 and 1: the flicker of the static and the blinking light.
void Flicker(CInstance* self, CInstance* other) {
  SetBuiltin(self, builtin_image_alpha, 1 - 0.4 * Number(Random1(self, other)));
}

// The defaults of a child that does not run the plain light's Create.
void Defaults(CInstance* self, double alpha, double nodraw) {
  Slot(self, var::colour) = kWhite;
  SetBuiltin(self, builtin_image_alpha, alpha);
  Slot(self, var::nodraw) = nodraw;
}

}  // namespace

GAME_EVENT(obj_light, Create_0) {
  trace.Line(1);
  Slot(self, var::colour) = CallBuiltin(self, other, builtin_make_colour_rgb, {255, 245, 222});
  SetBuiltin(self, builtin_image_alpha, 0.8);
  SetBuiltin(self, builtin_image_xscale, 1.2);
  SetBuiltin(self, builtin_image_yscale, 1.2);
  Slot(self, var::nodraw) = 0;
  Slot(self, var::name) = "";
}

GAME_EVENT(obj_light_shaking, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  Slot(self, var::colour) = kWhite;
  Slot(self, var::nodraw) = 0;
  Slot(self, var::alpha) = 1;
  Slot(self, var::alpha_k) = 0.4;
}

// alpha less up to alpha_k, kept within 0..1.
GAME_EVENT(obj_light_shaking, Step_0) {
  trace.Line(1);
  const double shaken = Number(*Slot(self, var::alpha)) - Number(Random1(self, other)) * Number(*Slot(self, var::alpha_k));
  SetBuiltin(self, builtin_image_alpha, CallBuiltin(self, other, builtin_median, {0, 1, shaken}));
}

GAME_EVENT(obj_light_static, Create_0) {
  trace.Line(1);
  Defaults(self, 1, 0);
  SetBuiltin(self, builtin_image_xscale, 0.6);
  SetBuiltin(self, builtin_image_yscale, 0.6);
}

GAME_EVENT(obj_light_static, Step_0) {
  trace.Line(1);
  Flicker(self, other);
}

// Made off, lit after 10 to 20 seconds.
GAME_EVENT(obj_light_off, Create_0) {
  trace.Line(1);
  Defaults(self, 0.8, 1);
  SetAlarm(self, 0, Number(CallBuiltin(self, other, builtin_irandom_range, {10, 20})) * RoomSpeed(self));
}

GAME_EVENT(obj_light_off, Step_0) {
  trace.Line(1);
  Flicker(self, other);
  // Both alarms stopped (creation code, a paused world): start the cycle again.
  if (Alarm(self, 0) < 0 && Alarm(self, 1) < 0) SetAlarm(self, 0, 1);
  trace.Line(2);
  if (CompareConstant(*Global(var::debug), 0.5) > 0) {
    if (Truth(CallBuiltin(self, other, builtin_keyboard_check, {kNumpad7}))) Slot(self, var::nodraw) = 1;
    if (Truth(CallBuiltin(self, other, builtin_keyboard_check, {kNumpad8}))) Slot(self, var::nodraw) = 0;
  }
}

// On for half a second to two seconds.
GAME_EVENT(obj_light_off, Alarm_0) {
  trace.Line(1);
  Slot(self, var::nodraw) = 0;
  const double on = Number(CallBuiltin(self, other, builtin_random_range, {0.5, 2})) * RoomSpeed(self);
  SetAlarm(self, 1, std::max(2.0, std::round(on)));
}

// Off again: half the time for 1 to 15 steps, else for 15 to 40 seconds.
GAME_EVENT(obj_light_off, Alarm_1) {
  trace.Line(1);
  Slot(self, var::nodraw) = 1;
  double off;
  if (Number(Random1(self, other)) > 0.5)
    off = RoomSpeed(self) / 30 * Number(CallBuiltin(self, other, builtin_irandom_range, {1, 15}));
  else
    off = Number(CallBuiltin(self, other, builtin_irandom_range, {15, 40})) * RoomSpeed(self);
  SetAlarm(self, 0, std::max(1.0, off));
}

// With debug on, the two alarms as two lines in the top-left corner.
GAME_EVENT(obj_light_off, Draw_64) {
  trace.Line(1);
  if (CompareConstant(*Global(var::debug), 0.5) <= 0) return;
  CallBuiltin(self, other, builtin_draw_set_colour, {kYellow});
  CallBuiltin(self, other, builtin_draw_set_font, {res::font_ocr16});
  CallBuiltin(self, other, builtin_draw_set_halign, {kAlignLeft});
  CallBuiltin(self, other, builtin_draw_set_valign, {kAlignTop});
  GameValue a0, a1;
  Variable_GetValue(self, builtin_alarm.id, 0, &*a0);
  Variable_GetValue(self, builtin_alarm.id, 1, &*a1);
  const std::string text = String(a0) + "#" + String(a1);
  CallBuiltin(self, other, builtin_draw_text, {10, 10, text.c_str()});
}

GAME_EVENT(obj_light_sliced, Create_0) {
  trace.Line(1);
  Defaults(self, 0.8, 0);
}

GAME_EVENT(obj_light_small, Create_0) {
  trace.Line(1);
  Defaults(self, 0.8, 0);
}

GAME_EVENT(obj_flash_effect, Create_0) {
  trace.Line(1);
  Slot(self, var::colour) = CallBuiltin(self, other, builtin_make_colour_rgb, {249, 230, 188});
  SetBuiltin(self, builtin_image_alpha, 1);
  SetBuiltin(self, builtin_image_xscale, 0.3);
  SetBuiltin(self, builtin_image_yscale, 0.3);
  Slot(self, var::nodraw) = 0;
  SetAlarm(self, 0, kFlashSteps);
}

// Fades with its alarm: 14/15 in the step after its Create, 1/15 in its last.
GAME_EVENT(obj_flash_effect, Step_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_alpha, Alarm(self, 0) / kFlashSteps);
}

GAME_EVENT(obj_flash_effect, Alarm_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_instance_destroy);
}
