// The background music of a room: the menu's track, the encounter screen's tracks, and on the
// maps a calm track while no zombie is about and an aggressive one while any is. The music
// outlives the room; each room's instance decides at its start whether to keep it.
#include "game/foundation/game_support.h"
#include "game/foundation/sound/music.h"

namespace {

GAME_BUILTIN(audio_is_playing);
GAME_BUILTIN(audio_stop_sound);
GAME_BUILTIN(choose);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_number);
GAME_BUILTIN_VAR(room);

bool Playing(CInstance* self, CInstance* other, int sound) {
  return Truth(CallBuiltin(self, other, builtin_audio_is_playing, {sound}));
}

int Room(CInstance* self) { return int(Value_ToReal(&*GetBuiltin(self, builtin_room))); }

// Cuts whatever plays and starts one of the two tracks at the music volume at once.
void Switch(CInstance* self, CInstance* other, int stopScript, const char* tag, int first, int second) {
  CallScript(self, other, stopScript, {tag});
  CallScript(self, other, res::play_music, {CallBuiltin(self, other, builtin_choose, {first, second}), 0});
}

}  // namespace

GAME_EVENT(obj_bg_music, Create_0) {
  // One per room: a second instance leaves at once.
  trace.Line(1);
  if (Value_ToReal(&*CallBuiltin(self, other, builtin_instance_number, {res::obj_bg_music})) >= 2) {
    CallBuiltin(self, other, builtin_instance_destroy);
    return;
  }
  const int room = Room(self);
  trace.Line(2);
  if (room == res::r_menu && !Playing(self, other, res::snd_tension)) {
    CallScript(self, other, res::stop_audio_all, {"au8"});
    CallScript(self, other, res::play_music, {res::snd_tension, 0});
    return;
  }
  // Back from a mission the encounter music restarts with a fresh choice; otherwise a playing
  // encounter track is kept. A stopped voice plays on muted until the next audio tick, so the
  // fresh track is started as a new voice even when the choice falls on the track just stopped
  // (asking play_music would find it still playing and leave the screen silent).
  trace.Line(3);
  if (room == res::r_encounters) {
    const bool changed = Value_ToReal(&*Global(var::change_encounters_music)) >= 1;
    if (changed || (!Playing(self, other, res::snd_encounters_1) && !Playing(self, other, res::snd_encounters_2))) {
      Global(var::change_encounters_music) = 0;
      CallScript(self, other, res::stop_audio_all, {"au9"});
      StartMusic(self, other, CallBuiltin(self, other, builtin_choose, {res::snd_encounters_1, res::snd_encounters_2}), 0);
    }
    return;
  }
  trace.Line(4);
  if (!Playing(self, other, res::snd_tension) && !Playing(self, other, res::snd_tension_slow))
    Switch(self, other, res::stop_audio_all, "au10", res::snd_tension, res::snd_tension_slow);
  trace.Line(5);
  if (Playing(self, other, res::snd_aggressive)) CallBuiltin(self, other, builtin_audio_stop_sound, {res::snd_aggressive});
  if (Playing(self, other, res::snd_tension_fast))
    CallBuiltin(self, other, builtin_audio_stop_sound, {res::snd_tension_fast});
}

// Calm or aggressive by whether any zombie is on the map; a choice lasts while its track plays.
GAME_EVENT(obj_bg_music, Step_1) {
  trace.Line(1);
  const int room = Room(self);
  if (room == res::r_encounters || room == res::r_transition || room == res::r_ending) return;
  trace.Line(2);
  if (Truth(CallBuiltin(self, other, builtin_instance_exists, {res::abs_zombie}))) {
    if (!Playing(self, other, res::snd_aggressive) && !Playing(self, other, res::snd_tension_fast))
      Switch(self, other, res::stop_music_all, "snd1", res::snd_aggressive, res::snd_tension_fast);
    return;
  }
  trace.Line(3);
  if (!Playing(self, other, res::snd_tension) && !Playing(self, other, res::snd_tension_slow))
    Switch(self, other, res::stop_music_all, "snd2", res::snd_tension, res::snd_tension_slow);
}
