// The rooms' doors, windows and exits. A door opens and closes (an open one neither blocks nor
// shows) and may run its script each time; a window takes a barricade for wood, loses its glass
// to the first zombie blow and its barricade to the twentieth; an exit leaves the map.
#include "game/maps/interactive.h"

namespace {

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(script_exists);
GAME_BUILTIN(script_execute);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(irandom);
GAME_BUILTIN(random);
GAME_BUILTIN(choose);
GAME_BUILTIN(lengthdir_x);
GAME_BUILTIN(lengthdir_y);
GAME_BUILTIN(draw_self);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(direction);

using namespace maps;

constexpr double kBarricadeStrength = 100;
constexpr double kBlow = 5;
constexpr double kBarricadeBar = 57;
constexpr double kTheyTryToGetIn = 64;
constexpr int kTheyreComing[] = {res::snd_npc_theyre_coming_1, res::snd_npc_theyre_coming_2, res::snd_npc_theyre_coming_3};

bool Open(CInstance* self) { return Truth(*Slot(self, var::ignore)); }
bool Barricaded(CInstance* self) { return Truth(*Slot(self, var::is_barricaded)); }
GameValue SpriteOf(CInstance* self) { return GetBuiltin(self, builtin_sprite_index); }
bool HospitalBarricade(CInstance* self) { return CompareConstant(SpriteOf(self), res::spr_hospital_barricade) == 0; }

double Random(CInstance* self, CInstance* other, double n) { return Number(CallBuiltin(self, other, builtin_random, {n})); }

// The glass of a broken window: 8 to 13 shards along the 29 pixels from its origin towards its
// angle + 90, flying every way.
void Shatter(CInstance* self, CInstance* other) {
  const double a = Angle(self) - 90;
  const double dx = Number(CallBuiltin(self, other, builtin_lengthdir_x, {29, a})) -
                    Number(CallBuiltin(self, other, builtin_lengthdir_x, {58, a}));
  const double dy = Number(CallBuiltin(self, other, builtin_lengthdir_y, {29, a})) -
                    Number(CallBuiltin(self, other, builtin_lengthdir_y, {58, a}));
  const double shards = 8 + Number(CallBuiltin(self, other, builtin_irandom, {5}));
  for (double i = 0; i < shards; ++i) {
    const double sx = X(self) + dx * Random(self, other, 1);
    const double sy = Y(self) + dy * Random(self, other, 1);
    const GameValue shard = CallBuiltin(self, other, builtin_instance_create, {sx, sy, res::obj_glass_shard_effect});
    SetBuiltinOf(Target(shard), builtin_direction, Random(self, other, 360));
  }
}

// The squad hears the barricade fall: one survivor at random says so, and one of the three calls
// sounds unless one already does.
void BarricadeFalls(CInstance* self, CInstance* other) {
  const double count = Number(CallBuiltin(self, other, builtin_instance_number, {res::abs_survivor}));
  const GameValue survivor =
      CallBuiltin(self, other, builtin_instance_find, {res::abs_survivor, CallBuiltin(self, other, builtin_irandom, {count - 1})});
  if (Truth(CallBuiltin(self, other, builtin_instance_exists, {survivor})))
    CallScript(self, other, res::bubble_create, {survivor, 0, -20, kTheyTryToGetIn, 2});
  if (Truth(CallScript(self, other, res::is_playing, {kTheyreComing[0], kTheyreComing[1], kTheyreComing[2]}))) return;
  CallScript(self, other, res::play_sound,
             {CallBuiltin(self, other, builtin_choose, {kTheyreComing[0], kTheyreComing[1], kTheyreComing[2]})});
}

}  // namespace

GAME_EVENT(obj_door, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::ignore) = 0;
  Slot(self, var::interaction_length) = 30;
  Slot(self, var::type) = 0;
  Slot(self, var::outside) = 0;
  Slot(self, var::special_action) = -1;
}

// Opened or closed (by a survivor's work or a zombie's), then the door's script with its id.
GAME_EVENT(obj_door, Other_10) {
  trace.Line(1);
  Slot(self, var::ignore) = Open(self) ? 0 : 1;
  trace.Line(2);
  const GameValue action = GameValue::CopyOf(*Slot(self, var::special_action));
  if (CompareConstant(action, -1) == 0 || !Truth(CallBuiltin(self, other, builtin_script_exists, {action}))) return;
  trace.Line(3);
  CallBuiltin(self, other, builtin_script_execute, {action, GetBuiltin(self, builtin_id)});
}

GAME_EVENT(obj_door, Draw_0) {
  trace.Line(1);
  if (Open(self)) return;
  DrawPlaced(self, other, SpriteOf(self), 2 * Own(self, var::type) + (Hovered(self, other) ? 1 : 0), X(self), Y(self));
}

// Under the cursor: the highlighted door (faint while open, so an open door can be found) and its
// label.
GAME_EVENT(obj_door, Draw_73) {
  trace.Line(1);
  if (!Hovered(self, other)) return;
  DrawPlain(self, other, SpriteOf(self), 2 * Own(self, var::type) + 1, X(self), Y(self), Angle(self), Open(self) ? 0.3 : 1);
  DrawPlain(self, other, res::spr_door_text, 0, X(self), Y(self), Angle(self));
}

GAME_EVENT(obj_window, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::sprite_rollover_text) = res::spr_barricade_text;
  Slot(self, var::interaction_length) = 150;
  Slot(self, var::hit_points) = 1;
  Slot(self, var::is_barricaded) = 0;
  Slot(self, var::not_breaked) = 1;
  Slot(self, var::delta_x) = 0;
  Slot(self, var::delta_y) = 0;
  SetBuiltin(self, builtin_image_speed, 0);
  SetBuiltin(self, builtin_image_index, 0);
  Slot(self, var::hp) = 30;
  Slot(self, var::sprite_hover) = res::spr_glass_hover;
  trace.Line(3);
  if (CompareConstant(GetBuiltin(self, builtin_room), res::r_map_survivor) == 0) {
    SetBuiltin(self, builtin_sprite_index, res::spr_glass_2);
    Slot(self, var::sprite_hover) = res::spr_glass_2_hover;
  }
}

GAME_EVENT(obj_window, Step_0) {
  trace.Line(1);
  if (Barricaded(self)) {
    SetBuiltin(self, builtin_image_index, 2);
    if (CompareConstant(*Slot(self, var::hp), 0) < 0) Slot(self, var::is_barricaded) = 0;
    return;
  }
  trace.Line(2);
  SetBuiltin(self, builtin_image_index, CompareConstant(*Slot(self, var::hp), 0) <= 0 ? 1 : 0);
}

// The barricade is up (its wood was paid when the work began); a standing one is renewed.
GAME_EVENT(obj_window, Other_10) {
  trace.Line(1);
  Slot(self, var::is_barricaded) = 1;
  Slot(self, var::hit_points) = kBarricadeStrength;
  CallScript(self, other, res::play_sound, {res::snd_voice_ready});
}

// A zombie's blow: the bare glass breaks at the first, a fresh barricade at the twentieth.
GAME_EVENT(obj_window, Other_11) {
  trace.Line(1);
  Slot(self, var::hit_points) = Own(self, var::hit_points) - kBlow;
  if (CompareConstant(*Slot(self, var::hit_points), 0) > 0) return;
  trace.Line(2);
  if (Barricaded(self)) {
    BarricadeFalls(self, other);
  } else if (!HospitalBarricade(self)) {
    trace.Line(3);
    Shatter(self, other);
  }
  trace.Line(4);
  Slot(self, var::is_barricaded) = 0;
  Slot(self, var::not_breaked) = 0;
}

GAME_EVENT(obj_window, Draw_0) {
  trace.Line(1);
  const double frame = Barricaded(self) ? 2 : Truth(*Slot(self, var::not_breaked)) ? 0 : 1;
  if (HospitalBarricade(self)) {
    CallBuiltin(self, other, builtin_draw_self);
    return;
  }
  trace.Line(2);
  DrawPlain(self, other, SpriteOf(self), frame, X(self) + Own(self, var::delta_x), Y(self) + Own(self, var::delta_y),
            Angle(self));
}

// Under the cursor: the highlighted window and its label, with the barricade's strength bar over it.
GAME_EVENT(obj_window, Draw_73) {
  trace.Line(1);
  if (!Hovered(self, other)) return;
  const bool barricaded = Barricaded(self);
  const double frame = barricaded ? 2 : 0;
  const bool hospital = HospitalBarricade(self);
  // The hospital's barricade has its hover sprite's origin in the corner.
  const double x = hospital ? X(self) - 78 : X(self) + Own(self, var::delta_x);
  const double y = hospital ? Y(self) - 19 : Y(self) + Own(self, var::delta_y);
  DrawPlaced(self, other, GameValue::CopyOf(*Slot(self, var::sprite_hover)), frame, x, y);
  const GameValue label = GameValue::CopyOf(*Slot(self, var::sprite_rollover_text));
  if (CompareConstant(label, 0) < 0) return;
  trace.Line(2);
  const double bx = hospital ? X(self) - 16 : x - 29, by = hospital ? Y(self) - 35 : y - 46;
  const double ly = hospital ? by : y - 45;
  if (barricaded) DrawBar(self, other, res::spr_text_bar, Own(self, var::hit_points) / 100 * kBarricadeBar, bx, by);
  DrawFrame(self, other, label, Own(self, var::is_barricaded), bx, ly);
}

GAME_EVENT(obj_room_door, Other_10) {
  trace.Line(1);
  CallScript(self, other, res::leave_room);
}

// Under the cursor: the highlighted exit and the exit icon.
GAME_EVENT(obj_room_door, Draw_73) {
  trace.Line(1);
  if (!Hovered(self, other)) return;
  const double x = X(self) + Own(self, var::visual_dx), y = Y(self) + Own(self, var::visual_dy);
  DrawPlaced(self, other, SpriteOf(self), Truth(*Slot(self, var::disabled)) ? 0 : 1, x, y);
  DrawPlain(self, other, res::s_int_icons, 2, x + 4, y - 27, 0);
}
