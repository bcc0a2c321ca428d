// A simpler music rule a room may use: the fight track while any zombie is about, the calm track
// otherwise, switched with a crossfade (the new track in over 3 s, the old one out over 5 s and
// stopped when its alarm ends the switch). Only an idle instance starts a crossfade.
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(audio_is_playing);
GAME_BUILTIN(audio_sound_gain);
GAME_BUILTIN(audio_stop_sound);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN_VAR(alarm);
GAME_BUILTIN_VAR(room_speed);

constexpr double kFadeOutMs = 5000, kFadeInMs = 3000, kSwitchSeconds = 5;

// Fades one track out and the other in, and ends the switch with alarm 0.
void Crossfade(CInstance* self, CInstance* other, int from, int to) {
  CallBuiltin(self, other, builtin_audio_sound_gain, {from, 0, kFadeOutMs});
  CallScript(self, other, res::play_music, {to, kFadeInMs});
  Slot(self, var::to_off) = from;
  Value steps = Value::MakeReal(Number(GetBuiltin(self, builtin_room_speed)) * kSwitchSeconds);
  Variable_SetValue(self, builtin_alarm.id, 0, &steps);
  Slot(self, var::switching) = 1;
}

}  // namespace

GAME_EVENT(obj_music, Create_0) {
  trace.Line(1);
  Slot(self, var::switching) = 0;
}

GAME_EVENT(obj_music, Step_0) {
  const auto zombies = [&] { return Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_zombie})); };
  const auto playing = [&](int sound) { return Truth(CallBuiltin(self, other, builtin_audio_is_playing, {sound})); };
  trace.Line(1);
  if (zombies() && !playing(res::snd_fight) && !Truth(*Slot(self, var::switching)))
    Crossfade(self, other, res::snd_ambient, res::snd_fight);
  trace.Line(2);
  if (!zombies() && !playing(res::snd_ambient) && !Truth(*Slot(self, var::switching)))
    Crossfade(self, other, res::snd_fight, res::snd_ambient);
}

GAME_EVENT(obj_music, Alarm_0) {
  trace.Line(1);
  Slot(self, var::switching) = 0;
  trace.Line(2);
  CallBuiltin(self, other, builtin_audio_stop_sound, {GameValue::CopyOf(*Slot(self, var::to_off))});
}
