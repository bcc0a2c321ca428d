// Every effect and every music track starts here, so that the player's two volumes are applied in
// one place: effects at the effects volume from their first sample, music looped and faded in to
// the music volume. The stop scripts silence the tracks as groups.
#include <string>

#include "game/foundation/game_support.h"
#include "game/foundation/sound/music.h"

namespace {

GAME_BUILTIN(audio_play_sound);
GAME_BUILTIN(audio_sound_gain);
GAME_BUILTIN(audio_is_playing);
GAME_BUILTIN(audio_stop_sound);
GAME_BUILTIN(audio_stop_all);
GAME_BUILTIN(audio_get_name);
GAME_BUILTIN(show_debug_message);

constexpr int kMusicVolume = 0, kEffectsVolume = 1;
constexpr double kPriority = 50, kFadeInPriority = 1, kFadeInMs = 3000;

// The mission and menu tracks; the fight track is left to the music object's own crossfade.
constexpr int kMusicTracks[] = {res::snd_aggressive,   res::snd_ambient,      res::snd_tension,     res::snd_encounters_1,
                                res::snd_encounters_2, res::snd_tension_fast, res::snd_tension_slow};
// The ending screen's tracks; its opening track is not among them.
constexpr int kEndingTracks[] = {res::snd_ending_died,    res::snd_ending_escape,     res::snd_ending_no_escape,
                                 res::snd_ending_vaccine, res::snd_ending_no_vaccine, res::snd_ending_truth,
                                 res::snd_ending_no_truth};

void Log(CInstance* self, CInstance* other, const std::string& line) {
  CallBuiltin(self, other, builtin_show_debug_message, {line.c_str()});
}

bool Playing(CInstance* self, CInstance* other, const GameValue& sound) {
  return Truth(CallBuiltin(self, other, builtin_audio_is_playing, {sound}));
}

// The weapon classes' sounds, by the class cut to a whole number: 1 pistol, 2 rifle, 3 shotgun.
void PlayForClass(CInstance* self, CInstance* other, const GameValue& weaponClass, int pistol, int rifle, int shotgun) {
  const double whole = Value_ToReal(&*weaponClass);
  int sound = -1;
  if (whole >= 1 && whole < 2) sound = pistol;
  if (whole >= 2 && whole < 3) sound = rifle;
  if (whole >= 3 && whole < 4) sound = shotgun;
  if (sound >= 0) CallScript(self, other, res::play_sound, {sound});
}

}  // namespace

GameValue StartMusic(CInstance* self, CInstance* other, const GameValue& sound, const GameValue& fade) {
  const GameValue volume = CallScript(self, other, res::options_value, {kMusicVolume});
  const GameValue voice = CallBuiltin(self, other, builtin_audio_play_sound, {sound, kPriority, 1});
  CallBuiltin(self, other, builtin_audio_sound_gain, {voice, 0, 0});
  CallBuiltin(self, other, builtin_audio_sound_gain, {voice, volume, fade});
  return voice;
}

GAME_SCRIPT(play_sound) {
  trace.Line(1);
  const GameValue sound = Argument(argc, args, 0);
  const GameValue loop = argc >= 2 ? Argument(argc, args, 1) : GameValue(0);
  const std::string tag = argc >= 3 ? String(Argument(argc, args, 2)) : std::string();
  trace.Line(2);
  const GameValue voice = CallBuiltin(self, other, builtin_audio_play_sound, {sound, kPriority, loop});
  trace.Line(3);
  const GameValue volume = CallScript(self, other, res::options_value, {kEffectsVolume});
  trace.Line(4);
  CallBuiltin(self, other, builtin_audio_sound_gain, {voice, volume, 0});
  trace.Line(5);
  if (Truth(*Global(var::debug))) {
    const GameValue name = CallBuiltin(self, other, builtin_audio_get_name, {sound});
    Log(self, other, "play: " + String(name) + ", vol: " + String(volume) + ", msg: " + tag);
  }
  return result;
}

GAME_SCRIPT(play_music) {
  const GameValue sound = Argument(argc, args, 0);
  // A track that already plays keeps its voice and its gain.
  trace.Line(1);
  if (Playing(self, other, sound)) return result;
  trace.Line(2);
  result.Assign(&*StartMusic(self, other, sound, Argument(argc, args, 1)));
  return result;
}

GAME_SCRIPT(stop_music_all) {
  trace.Line(1);
  Log(self, other, "stop_music_all: " + String(Argument(argc, args, 0)));
  trace.Line(2);
  for (const int track : kMusicTracks) CallBuiltin(self, other, builtin_audio_stop_sound, {track});
  return result;
}

GAME_SCRIPT(stop_audio_endings) {
  trace.Line(1);
  for (const int track : kEndingTracks) CallBuiltin(self, other, builtin_audio_stop_sound, {track});
  return result;
}

GAME_SCRIPT(stop_audio_all) {
  trace.Line(1);
  Log(self, other, "stop_audio_all: " + String(Argument(argc, args, 0)));
  trace.Line(2);
  CallBuiltin(self, other, builtin_audio_stop_all);
  return result;
}

GAME_SCRIPT(is_playing) {
  trace.Line(1);
  for (int i = 0; i < argc; ++i) {
    if (Playing(self, other, Argument(argc, args, i))) {
      result.SetReal(1);
      return result;
    }
  }
  result.SetReal(0);
  return result;
}

GAME_SCRIPT(play_shoot) {
  trace.Line(1);
  PlayForClass(self, other, Argument(argc, args, 0), res::snd_pistol_fire, res::snd_rifle_fire, res::snd_shotgun_fire);
  return result;
}

GAME_SCRIPT(play_reload) {
  trace.Line(1);
  PlayForClass(self, other, Argument(argc, args, 0), res::snd_pistol_reload, res::snd_rifle_reload,
               res::snd_shotgun_reload);
  return result;
}

// The gain is set on the sound itself, so the voice starts silent and fades with it.
GAME_SCRIPT(play_fadein) {
  const GameValue sound = Argument(argc, args, 0);
  trace.Line(1);
  CallBuiltin(self, other, builtin_audio_sound_gain, {sound, 0, 0});
  trace.Line(2);
  CallBuiltin(self, other, builtin_audio_play_sound, {sound, kFadeInPriority, 1});
  trace.Line(3);
  CallBuiltin(self, other, builtin_audio_sound_gain, {sound, Argument(argc, args, 1), kFadeInMs});
  return result;
}

// The volumes are applied when each sound starts; these are kept for callers that ask anyway.
GAME_SCRIPT(apply_sfx_vol) {
  trace.Line(1);
  return result;
}

GAME_SCRIPT(apply_mus_vol) {
  trace.Line(1);
  return result;
}
