// The start-up and menu rooms' creation code: the game-wide defaults set once per run in the
// first room, the language and hint flags set on every visit to a menu room.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(audio_master_gain);
GAME_BUILTIN(randomize);
GAME_BUILTIN(draw_set_alpha);

constexpr double kNoone = -4;

// Both menu rooms set the language and clear the hint flags whenever they are entered.
void MenuSetUp(CInstance* self, CInstance* other, StackTraceScope& trace) {
  trace.Line(1);
  Global(var::lng) = "en";
  trace.Line(2);
  CallScript(self, other, res::tutorial_initialize);
}

}  // namespace

// Once per run, after the logo's Create event.
GAME_ROOM(room_intro) {
  trace.Line(1);
  CallScript(self, other, res::ach_initialize);
  trace.Line(2);
  CallBuiltin(self, other, builtin_audio_master_gain, {1});
  trace.Line(3);
  Global(var::change_encounters_music) = 1;
  trace.Line(4);
  CallScript(self, other, res::options_load);
  trace.Line(5);
  CallBuiltin(self, other, builtin_randomize);
  trace.Line(6);
  Global(var::day) = 30;
  trace.Line(7);
  Global(var::mouse_over) = 0;
  trace.Line(8);
  Global(var::interface_nocursors) = 0;
  trace.Line(9);
  Global(var::map_debug_state) = -1;
  trace.Line(10);
  Global(var::new_encounter_type) = 3;
  trace.Line(11);
  Global(var::tut_levelup_id) = kNoone;
  trace.Line(12);
  CallScript(self, other, res::tasks_initialize);
  trace.Line(13);
  // No spawn queue yet (the first wave controller or spawn pad makes it); the squad starts on the
  // first group of start points.
  Global(var::spawn_list) = -1;
  Global(var::spawn_position) = 0;
}

GAME_ROOM(room_intro2) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
}

GAME_ROOM(r_menu) { MenuSetUp(self, other, trace); }

GAME_ROOM(r_menu_new_game) { MenuSetUp(self, other, trace); }
