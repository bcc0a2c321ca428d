// The mute button: its frame is the master gain, 1 sounding and 0 muted. Hovering shows frame 1,
// so the first press over it mutes.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(audio_master_gain);
GAME_BUILTIN(draw_self);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_speed);

}  // namespace

GAME_EVENT(obj_snd_btn, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_speed, 0);
  SetBuiltin(self, builtin_image_index, 0);
}

GAME_EVENT(obj_snd_btn, Mouse_10) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_index, 1);
}

GAME_EVENT(obj_snd_btn, Mouse_11) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_index, 0);
}

GAME_EVENT(obj_snd_btn, Mouse_4) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_index, Truth(GetBuiltin(self, builtin_image_index)) ? 0 : 1);
  trace.Line(2);
  CallBuiltin(self, other, builtin_audio_master_gain, {GetBuiltin(self, builtin_image_index)});
}

GAME_EVENT(obj_snd_btn, Draw_73) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_self);
}
