// The developers' debug object: placed once in the first room and persistent, it creates the
// debug switches and flips them with the function keys. Debug mode itself can be switched on only
// while the game's logic runs interpreted, which this build never does, so everything that needs
// it stays inert here.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(code_is_compiled);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(object_get_name);
GAME_BUILTIN(show_debug_overlay);
GAME_BUILTIN(show_message);
GAME_BUILTIN(window_set_caption);
GAME_BUILTIN_VAR(mouse_x);
GAME_BUILTIN_VAR(mouse_y);
GAME_BUILTIN_VAR(object_index);

constexpr double kAll = -3, kWhite = 16777215, kBlack = 0, kListAt = 10;
constexpr double kCheatAmount = 1000;
// The resources in the order the cheat sets them: components, bullets, wood, antibiotics, rockets,
// shells.
constexpr int kCheatOrder[] = {5, 0, 4, 3, 2, 1};

constexpr const char* kHint =
    "F1-debug overlay; F3-grid; F4-names; F5-cheat; F6-objects list; F7-mp grid; Num1-Num5-Pathfinding Mode; "
    "F10-Save game";

bool Compiled(CInstance* self, CInstance* other) { return Truth(CallBuiltin(self, other, builtin_code_is_compiled)); }

// A toggle always leaves 0 or 1.
GameValue Not(const Value& v) { return Truth(v) ? 0 : 1; }

void Flip(int global) { Global(global) = Not(*Global(global)); }

// Whole-number part at least 1.
bool AtLeastOne(const Value& v) { return Value_ToReal(&v) >= 1; }

}  // namespace

GAME_EVENT(obj_debug, Create_0) {
  trace.Line(1);
  Global(var::debug) = 0;
  Global(var::debug_show_grid) = 1;
  Slot(self, var::debug_overlay) = 1;
  Global(var::show_names) = 0;
  Global(var::show_objects_list) = 0;
  Global(var::show_mp_grid) = 0;
  trace.Line(2);
  CallScript(self, other, res::delta_init);
  trace.Line(3);
  Slot(self, var::hint) = kHint;
}

GAME_EVENT(obj_debug, Step_0) {
  trace.Line(1);
  CallScript(self, other, res::delta_step);
  trace.Line(2);
  if (!Truth(*Global(var::debug)) && !Compiled(self, other)) {
    const std::string caption = String(*Slot(self, var::hint)) + " Day: " + String(*Global(var::day));
    CallBuiltin(self, other, builtin_window_set_caption, {caption.c_str()});
  }
}

// The names of every live instance, one a line, itself included; the drawing state is left as set.
GAME_EVENT(obj_debug, Draw_75) {
  trace.Line(1);
  if (!Truth(*Global(var::show_objects_list))) return;
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_set_halign, {0});
  CallBuiltin(self, other, builtin_draw_set_valign, {0});
  CallBuiltin(self, other, builtin_draw_set_colour, {kWhite});
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_courier_16b});
  trace.Line(2);
  std::string text;
  for (int i = 0; Compare(GameValue(i), CallBuiltin(self, other, builtin_instance_number, {kAll})) < 0; ++i) {
    const GameValue instance = CallBuiltin(self, other, builtin_instance_find, {kAll, i});
    if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {instance}))) continue;
    text += String(CallBuiltin(self, other, builtin_object_get_name, {BuiltinOf(Target(instance), builtin_object_index)})) + "#";
  }
  Slot(self, var::txt) = text.c_str();
  trace.Line(3);
  CallScript(self, other, res::draw_text_outline, {kListAt, kListAt, text.c_str(), kBlack, kWhite});
}

// F1: the engine's overlay shows only while both debug mode and this switch are on.
GAME_EVENT(obj_debug, KeyPress_112) {
  trace.Line(1);
  Slot(self, var::debug_overlay) = Not(*Slot(self, var::debug_overlay));
  trace.Line(2);
  const bool show = AtLeastOne(*Global(var::debug)) && AtLeastOne(*Slot(self, var::debug_overlay));
  CallBuiltin(self, other, builtin_show_debug_overlay, {show ? 1 : 0});
}

// F2: debug mode, for interpreted runs only.
GAME_EVENT(obj_debug, KeyPress_113) {
  trace.Line(1);
  if (Compiled(self, other)) return;
  Flip(var::debug);
  trace.Line(2);
  const bool show = Truth(*Global(var::debug)) && AtLeastOne(*Slot(self, var::debug_overlay));
  CallBuiltin(self, other, builtin_show_debug_overlay, {show ? 1 : 0});
}

GAME_EVENT(obj_debug, KeyPress_114) {
  trace.Line(1);
  Flip(var::debug_show_grid);
}

GAME_EVENT(obj_debug, KeyPress_115) {
  trace.Line(1);
  Flip(var::show_names);
}

GAME_EVENT(obj_debug, KeyPress_116) {
  trace.Line(1);
  CallScript(self, other, res::cheat_on);
}

GAME_EVENT(obj_debug, KeyPress_117) {
  trace.Line(1);
  Flip(var::show_objects_list);
}

GAME_EVENT(obj_debug, KeyPress_118) {
  trace.Line(1);
  Flip(var::show_mp_grid);
}

GAME_EVENT(obj_debug, KeyPress_121) {
  trace.Line(1);
  if (!Truth(*Global(var::debug))) return;
  CallBuiltin(self, other, builtin_show_message, {"Saving"});
  trace.Line(2);
  CallScript(self, other, res::game_state_save);
}

// S, A and F: a zombie of a kind at the pointer, in debug mode.
void SpawnAtPointer(CInstance* self, CInstance* other, int object) {
  if (!Truth(*Global(var::debug))) return;
  CallBuiltin(self, other, builtin_instance_create, {GetBuiltin(self, builtin_mouse_x), GetBuiltin(self, builtin_mouse_y), object});
}

GAME_EVENT(obj_debug, KeyPress_83) {
  trace.Line(1);
  SpawnAtPointer(self, other, res::obj_zombie);
}

GAME_EVENT(obj_debug, KeyPress_65) {
  trace.Line(1);
  SpawnAtPointer(self, other, res::obj_zombie_armor);
}

GAME_EVENT(obj_debug, KeyPress_70) {
  trace.Line(1);
  SpawnAtPointer(self, other, res::obj_fatboy);
}

// Every squad resource at 1000; outside a mission each set only says that there is no interface.
GAME_SCRIPT(cheat_on) {
  trace.Line(1);
  if (!Truth(*Global(var::debug))) return result;
  CallBuiltin(self, other, builtin_show_message, {"Cheats!"});
  trace.Line(2);
  for (const int resource : kCheatOrder) CallScript(self, other, res::interface_set_resource, {resource, kCheatAmount});
  return result;
}
