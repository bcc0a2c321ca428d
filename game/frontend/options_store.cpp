// The three user options (music volume, effects volume, full screen): kept in the global
// options_data, stored in section "main" of the secure store "game_options.ini" and applied to
// the engine.
#include "game/foundation/game_support.h"
#include "game/foundation/persistence/secure_ini.h"

namespace {

GAME_BUILTIN(audio_sound_gain);
GAME_BUILTIN(window_set_fullscreen);

constexpr const char* kFile = "game_options.ini";
constexpr int kMusic = 0, kEffects = 1, kFullScreen = 2;

GameValue Option(int n) {
  GameValue value;
  Value whole = *Global(var::options_data);
  Value_GetArrayElement(&*value, &whole, n);
  return value;
}

}  // namespace

GAME_SCRIPT(options_value) {
  if (argc < 1) return result;
  const int n = int(Value_ToReal(args[0]));
  trace.Line(1);
  if (argc >= 2) {
    Global(var::options_data).SetElement(n, GameValue::CopyOf(*args[1]));
    return result;
  }
  trace.Line(2);
  result.Assign(&*Option(n));
  return result;
}

GAME_SCRIPT(options_apply) {
  trace.Line(1);
  switch (argc >= 1 ? int(Value_ToReal(args[0])) : -1) {
    case kMusic:
      CallScript(self, other, res::options_apply_music_volume, {Option(kMusic)});
      break;
    case kEffects:
      CallScript(self, other, res::options_apply_sfx_volume, {Option(kEffects)});
      break;
    case kFullScreen:
      trace.Line(2);
      CallBuiltin(self, other, builtin_window_set_fullscreen, {Option(kFullScreen)});
      trace.Line(3);
      CallScript(self, other, res::options_save);
      break;
    default:
      break;
  }
  return result;
}

GAME_SCRIPT(options_apply_music_volume) {
  const GameValue gain = Argument(argc, args, 0);
  trace.Line(1);
  for (const int sound : {res::snd_aggressive, res::snd_ambient, res::snd_tension, res::snd_encounters_1, res::snd_encounters_2})
    CallBuiltin(self, other, builtin_audio_sound_gain, {sound, gain, 0});
  return result;
}

// Effects take their gain when they start, so there is nothing to change now.
GAME_SCRIPT(options_apply_sfx_volume) {
  trace.Line(1);
  return result;
}

GAME_SCRIPT(options_load) {
  trace.Line(1);
  CallScript(self, other, res::ini_open_secure, {kFile});
  trace.Line(2);
  const GameValue fullScreen = CallScript(self, other, res::ini_read_real_secure, {"main", "full_screen", 0});
  const GameValue effects = CallScript(self, other, res::ini_read_real_secure, {"main", "sfx_volume", 0.5});
  const GameValue music = CallScript(self, other, res::ini_read_real_secure, {"main", "music_volume", 0.5});
  trace.Line(3);
  CallScript(self, other, res::options_value, {kMusic, music});
  CallScript(self, other, res::options_value, {kEffects, effects});
  CallScript(self, other, res::options_value, {kFullScreen, fullScreen});
  trace.Line(4);
  CallScript(self, other, res::ini_close_secure);
  // Applying the full-screen option saves the options, with the store closed again by then.
  trace.Line(5);
  for (const int n : {kMusic, kEffects, kFullScreen}) CallScript(self, other, res::options_apply, {n});
  return result;
}

// A store that other code holds open around the save is set aside and put back afterwards.
GAME_SCRIPT(options_save) {
  SecureStoreAside aside;
  trace.Line(1);
  CallScript(self, other, res::ini_open_secure, {kFile});
  trace.Line(2);
  CallScript(self, other, res::ini_write_real_secure, {"main", "full_screen", Option(kFullScreen)});
  CallScript(self, other, res::ini_write_real_secure, {"main", "sfx_volume", Option(kEffects)});
  CallScript(self, other, res::ini_write_real_secure, {"main", "music_volume", Option(kMusic)});
  trace.Line(3);
  CallScript(self, other, res::ini_close_secure);
  return result;
}
