// The test map's debug spawn pad: five buttons, each putting one zombie of its kind on the spawn
// queue per press, and the pad letting the queue into the map at the free entry points, first free
// point first, with no hold and the cap tested once a step.
#include <string>

#include "game/zombies/spawn_queue.h"
#include "game/zombies/zombie_support.h"

namespace {

using namespace zombies;

GAME_BUILTIN(ds_list_size);
GAME_BUILTIN(ds_list_find_value);
GAME_BUILTIN(draw_self);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_text);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(image_index);

constexpr double kWhite = 16777215;
constexpr int kButtons = 5;
// The buttons' row on the pad.
constexpr double kFirstButtonDx = -299, kButtonSpacing = 85, kButtonDy = -14;
// The debug line's place on the pad.
constexpr double kTextDx = 100, kTextDy = -50;

// The zombie a button of this kind queues; an unknown kind queues the common one.
int KindObject(const GameValue& type) {
  constexpr int kKinds[kButtons] = {res::obj_zombie, res::obj_rusher, res::obj_zombie_armor, res::obj_fatboy,
                                    res::obj_zombie_mutation};
  for (int k = 0; k < kButtons; ++k)
    if (CompareConstant(type, k) == 0) return kKinds[k];
  return res::obj_zombie;
}

}  // namespace

GAME_EVENT(obj_spawn_buttons_pad, Create_0) {
  trace.Line(1);
  for (int i = 0; i < kButtons; ++i) {
    const GameValue button =
        Create(self, other, X(self) + kFirstButtonDx + kButtonSpacing * i, Y(self) + kButtonDy, res::obj_spawn_button);
    SetSlotOf(Target(button), var::type, i);
  }
  trace.Line(2);
  SpawnQueue_Prepare(self, other);
}

GAME_EVENT(obj_spawn_buttons_pad, Other_4) {
  trace.Line(1);
  SpawnQueue_MakeOwnList(self, other);
}

GAME_EVENT(obj_spawn_buttons_pad, Other_5) {
  trace.Line(1);
  SpawnQueue_FreeOwnList(self, other);
}

// The cap is tested once, before the release: one step may take the count past it by the free
// points less one.
GAME_EVENT(obj_spawn_buttons_pad, Step_0) {
  trace.Line(1);
  if (SpawnQueue_Zombies(self, other) >= kZombieCap) return;
  trace.Line(2);
  if (SpawnQueue_Empty(self, other)) return;
  trace.Line(3);
  const GameValue points = SpawnQueue_FreePoints(self, other);
  trace.Line(4);
  for (double i = 0; i < Number(CallBuiltin(self, other, builtin_ds_list_size, {points})); ++i)
    if (!SpawnQueue_ReleaseAt(self, other, CallBuiltin(self, other, builtin_ds_list_find_value, {points, i}))) break;
}

GAME_EVENT(obj_spawn_buttons_pad, Draw_73) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_self);
  trace.Line(2);
  if (!grid::Debugging()) return;
  CallBuiltin(self, other, builtin_draw_set_colour, {kWhite});
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_courier_16b});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_set_halign, {0});
  trace.Line(3);
  const std::string text = "spawn list: " + String(GameValue(SpawnQueue_Size(self, other)));
  CallBuiltin(self, other, builtin_draw_text, {X(self) + kTextDx, Y(self) + kTextDy, text.c_str()});
}

GAME_EVENT(obj_spawn_button, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_speed, 0);
  Slot(self, var::mouse_over) = 0;
}

// The kind's picture, highlighted under the mouse.
GAME_EVENT(obj_spawn_button, Step_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_index, 2 * Number(*Slot(self, var::type)) + Number(*Slot(self, var::mouse_over)));
}

GAME_EVENT(obj_spawn_button, Mouse_10) {
  trace.Line(1);
  Slot(self, var::mouse_over) = 1;
}

GAME_EVENT(obj_spawn_button, Mouse_11) {
  trace.Line(1);
  Slot(self, var::mouse_over) = 0;
}

// One zombie of the button's kind joins the queue, unless the map already holds the cap.
GAME_EVENT(obj_spawn_button, Mouse_4) {
  trace.Line(1);
  if (SpawnQueue_Zombies(self, other) >= kZombieCap) return;
  SpawnQueue_Append(self, other, KindObject(Own(self, var::type)), 1);
}

GAME_EVENT(obj_spawn_button, Draw_73) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_self);
}
