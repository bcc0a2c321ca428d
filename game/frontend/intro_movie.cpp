// The survival mode's intro: a still picture under a faint film grain with white noise and a
// voice-over, for twelve seconds or until a click; then the map picker with the menu's red fog.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_sprite_stretched);
GAME_BUILTIN(event_user);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(image_index);

constexpr double kSeconds = 12;
// The grain changes frame this many times a second whatever the room speed.
constexpr double kGrainRate = 30;
constexpr double kGrainTop = 50, kGrainTrim = 110, kGrainAlpha = 0.1;

}  // namespace

GAME_EVENT(obj_movie, Create_0) {
  const double speed = Number(GetBuiltin(self, builtin_room_speed));
  trace.Line(1);
  SetAlarm(self, 0, speed * kSeconds);
  trace.Line(2);
  CallScript(self, other, res::play_sound, {res::snd_white_noise});
  CallScript(self, other, res::play_sound, {res::snd_voice_intro});
  trace.Line(3);
  SetBuiltin(self, builtin_image_speed, kGrainRate / speed);
  trace.Line(4);
  CallScript(self, other, res::destroy_objects, {res::obj_particles});
}

GAME_EVENT(obj_movie, Alarm_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_user, {0});
}

// A left press anywhere ends the picture early.
GAME_EVENT(obj_movie, Mouse_53) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_user, {0});
}

// The end, for both ways: the picture destroys itself, so a click and the timer in one step make
// one picker.
GAME_EVENT(obj_movie, Other_10) {
  trace.Line(1);
  CallScript(self, other, res::stop_audio_all, {"au7"});
  trace.Line(2);
  CallBuiltin(self, other, builtin_instance_destroy);
  trace.Line(3);
  CallBuiltin(self, other, builtin_instance_create, {0, 0, res::obj_mission_select});
  CallBuiltin(self, other, builtin_instance_create, {0, 0, res::obj_part_red_fog});
}

// Leaving while the picture plays.
GAME_EVENT(obj_movie, Other_5) {
  trace.Line(1);
  CallScript(self, other, res::stop_audio_all, {"au6"});
}

// The draw alpha is left at the grain's; the picker sets it back when it starts.
GAME_EVENT(obj_movie, Draw_0) {
  const GameValue frame = GetBuiltin(self, builtin_image_index);
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_sprite, {res::spr_intro_, frame, 0, 0});
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_set_alpha, {kGrainAlpha});
  CallBuiltin(self, other, builtin_draw_sprite_stretched,
              {res::spr_old_effect, frame, 0, kGrainTop, GetBuiltin(self, builtin_room_width),
               Number(GetBuiltin(self, builtin_room_height)) - kGrainTrim});
}
