// The loot containers: supply crates and scavengeable wrecks. Each interaction takes loot units
// out of the stock and gives the squad its resources, with a floating icon and a little
// experience for the looter; an emptied crate goes and an emptied wreck is left as a plain
// obstacle of the same look. The kinds differ only by the table below.
//
// Emptied containers are remembered by their placed id (kept by the mission controller and
// saved with the map), so that a revisited map empties them again before the saved stocks, which
// follow the containers still standing, are matched up.
#include <algorithm>
#include <string>

#include "game/maps/interactive.h"

namespace {

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(instance_change);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(object_is_ancestor);
GAME_BUILTIN(irandom);
GAME_BUILTIN(random);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN(array_length_1d);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(image_angle);

using namespace maps;

constexpr double kBullets = 0, kShells = 1, kRocket = 2, kAntibiotics = 3, kWood = 4, kComponents = 5;
constexpr double kLootExperience = 1;  // 2.5 points
constexpr double kBarWidth = 55;
constexpr double kUnset = -1;
// The emptied containers a map's file may list; more is refused with a console line.
constexpr int kMostEmptied = 1000;

enum class Loot { Fixed, Components, Ammo, Trunk };
enum class Emptied { Destroy, DestroyOutsideTutorial, Change, Helicopter };

struct Kind {
  int object;
  int label;
  double length;
  double maximum, remaining, perUse;  // kUnset: the base's value stays
  Loot loot;
  double resource, frame;  // for Fixed and Components
  Emptied emptied;
  int wreck;         // for Change and Helicopter
  bool ownOverlay;
};

constexpr Kind kKinds[] = {
    {res::obj_ammo_crate, res::spr_bullet_text, 60, 5, 3, 5, Loot::Ammo, 0, 0, Emptied::Destroy, -1, true},
    {res::obj_accessory_crate, res::spr_accessory_text, 75, kUnset, kUnset, 1, Loot::Components, kComponents, 6,
     Emptied::DestroyOutsideTutorial, -1, true},
    {res::obj_medical_crate, res::spr_antibiotics_text, 60, kUnset, kUnset, kUnset, Loot::Fixed, kAntibiotics, 4,
     Emptied::Destroy, -1, false},
    {res::obj_wood_crate, res::spr_wood_text, 110, kUnset, kUnset, kUnset, Loot::Fixed, kWood, 5, Emptied::Destroy, -1, false},
    {res::obj_car_ambulance_back, res::spr_antibiotics_text, 60, kUnset, kUnset, kUnset, Loot::Fixed, kAntibiotics, 4,
     Emptied::Change, res::obj_car_ambulance_back_simple, false},
    {res::obj_car_ambulance_head, res::spr_accessory_text, 75, kUnset, kUnset, 1, Loot::Components, kComponents, 6,
     Emptied::Change, res::obj_car_ambulance_head_simple, true},
    {res::obj_car_tutorial_back, res::spr_bullet_text, 60, 5, 3, 5, Loot::Trunk, 0, 0, Emptied::Change,
     res::obj_car_tutorial_back_simple, true},
    {res::obj_car_helicopter, res::spr_bullet_text, 60, 5, 3, 5, Loot::Trunk, 0, 0, Emptied::Helicopter,
     res::obj_car_tutorial_back_simple, true},
};

const Kind* KindOf(CInstance* self) {
  const GameValue object = GetBuiltin(self, builtin_object_index);
  for (const Kind& k : kKinds)
    if (CompareConstant(object, k.object) == 0) return &k;
  return nullptr;
}

bool InTutorial(CInstance* self) { return CompareConstant(GetBuiltin(self, builtin_room), res::r_map_tutorial) == 0; }

// What one interaction gives: the resource, its amount and the icon's number.
struct Haul {
  double resource, amount, frame, number;
};

// The loot roll: bullets below 0.6, shells below 0.95, else a rocket (the trunks know no rocket).
Haul Roll(CInstance* self, CInstance* other, bool rocket) {
  const GameValue r = CallBuiltin(self, other, builtin_random, {1});
  if (CompareConstant(r, 0.6) < 0) return {kBullets, 5, 1, 5};
  if (CompareConstant(r, 0.95) < 0 || !rocket) return {kShells, 3, 7, 3};
  return {kRocket, 1, 8, 1};
}

void Give(CInstance* self, CInstance* other, const Haul& haul) {
  CallScript(self, other, res::interface_add_resource, {haul.resource, haul.amount});
}

// The looter sees the haul float up beside it and learns a little; a looter gone gets neither.
void Reward(CInstance* self, CInstance* other, const Haul& haul) {
  const GameValue looter = GameValue::CopyOf(*Slot(self, var::activator));
  if (CompareConstant(looter, kNoone) == 0 || !Truth(CallBuiltin(self, other, builtin_instance_exists, {looter}))) return;
  const int32_t l = Target(looter);
  const double j = Number(CallBuiltin(self, other, builtin_irandom, {40}));
  CallScript(self, other, res::new_fly,
             {Number(BuiltinOf(l, builtin_x)) + j - 20, Number(BuiltinOf(l, builtin_y)) - 30, haul.frame, haul.number});
  CallScript(self, other, res::survivor_gain_experience, {looter, kLootExperience});
}

// Takes one interaction's units out of the stock, never below 0; true when it is empty.
bool TakeFromStock(CInstance* self) {
  Slot(self, var::interactions_remaining) = std::max(0.0, Own(self, var::interactions_remaining) - Own(self, var::mined_at_one_time));
  return CompareConstant(*Slot(self, var::interactions_remaining), 0) <= 0;
}

// The emptied container goes, or leaves its wreck; the helicopter's wreck keeps its look, frozen.
void EmptiedAction(CInstance* self, CInstance* other, const Kind& kind) {
  switch (kind.emptied) {
    case Emptied::Destroy:
    case Emptied::DestroyOutsideTutorial:
      CallBuiltin(self, other, builtin_instance_destroy);
      return;
    case Emptied::Change:
      CallBuiltin(self, other, builtin_instance_change, {kind.wreck, 1});
      return;
    case Emptied::Helicopter: {
      const int32_t wreck = Target(CallBuiltin(self, other, builtin_instance_create,
                                               {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), kind.wreck}));
      SetBuiltinOf(wreck, builtin_image_angle, GetBuiltin(self, builtin_image_angle));
      SetBuiltinOf(wreck, builtin_sprite_index, GetBuiltin(self, builtin_sprite_index));
      SetBuiltinOf(wreck, builtin_image_speed, 0);
      SetBuiltinOf(wreck, builtin_image_index, 0);
      CallBuiltin(self, other, builtin_instance_destroy);
      return;
    }
  }
}

// The mission controller's list of emptied containers (an array of placed ids).
void Remember(CInstance* self, CInstance* other) {
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_session_survival}))) return;
  const GameValue list = SlotOf(res::obj_session_survival, var::emptied_containers);
  const double n = Number(CallBuiltin(self, other, builtin_array_length_1d, {list}));
  SetSlotOf(res::obj_session_survival, var::emptied_containers, GetBuiltin(self, builtin_id), int32_t(n));
}

void Empty(CInstance* self, CInstance* other, const Kind& kind) {
  Remember(self, other);
  EmptiedAction(self, other, kind);
}

}  // namespace

GAME_EVENT(abs_scavangable, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::activator) = kNoone;
  Slot(self, var::interaction_length) = 60;
  Slot(self, var::auto_repeat) = 1;
  // Placed containers get their units per interaction from their creation code; one made without
  // it takes one unit at a time.
  Slot(self, var::mined_at_one_time) = 1;
  trace.Line(3);
  const Kind* kind = KindOf(self);
  if (!kind) return;
  Slot(self, var::sprite_rollover_text) = kind->label;
  Slot(self, var::interaction_length) = kind->length;
  if (kind->maximum != kUnset) Slot(self, var::interactions_maximum) = kind->maximum;
  if (kind->remaining != kUnset) Slot(self, var::interactions_remaining) = kind->remaining;
  if (kind->perUse != kUnset) Slot(self, var::mined_at_one_time) = kind->perUse;
}

// (stock, units per interaction): the creation code's stock for this container.
GAME_SCRIPT(mining_set_start_value) {
  trace.Line(1);
  Slot(self, var::interactions_maximum) = Argument(argc, args, 0);
  Slot(self, var::interactions_remaining) = Argument(argc, args, 0);
  Slot(self, var::mined_at_one_time) = Argument(argc, args, 1);
  return result;
}

// One interaction done (activator names the looter).
GAME_EVENT(abs_scavangable, Other_10) {
  trace.Line(1);
  const Kind* kind = KindOf(self);
  if (!kind) return;
  if (kind->loot == Loot::Trunk) {
    // The trunks loot first, while stock is left, and reward even the emptying interaction.
    trace.Line(2);
    if (CompareConstant(*Slot(self, var::interactions_remaining), 0) > 0) {
      const Haul haul = Roll(self, other, false);
      Give(self, other, haul);
      Reward(self, other, haul);
    }
    if (TakeFromStock(self)) Empty(self, other, *kind);
    return;
  }
  trace.Line(3);
  Haul haul{kind->resource, 1, kind->frame, 1};
  if (kind->loot == Loot::Ammo) haul = Roll(self, other, true);
  if (kind->loot == Loot::Components) haul.amount = Own(self, var::mined_at_one_time);
  Give(self, other, haul);
  // The emptying interaction gives its loot but no icon and no experience; the tutorial's
  // accessory crate stays, empty.
  if (TakeFromStock(self) && !(kind->emptied == Emptied::DestroyOutsideTutorial && InTutorial(self))) {
    trace.Line(4);
    Empty(self, other, *kind);
    return;
  }
  trace.Line(5);
  Reward(self, other, haul);
}

// Under the cursor: the highlight and the stock bar with its label. Most kinds draw them where the
// container stands; the shared overlay honours the visual offset and draws nothing while disabled.
GAME_EVENT(abs_scavangable, Draw_73) {
  trace.Line(1);
  if (!Hovered(self, other)) return;
  const Kind* kind = KindOf(self);
  const bool own = kind && kind->ownOverlay;
  if (!own && Truth(*Slot(self, var::disabled))) return;
  trace.Line(2);
  const double dx = own ? 0 : Own(self, var::visual_dx), dy = own ? 0 : Own(self, var::visual_dy);
  DrawPlain(self, other, GetBuiltin(self, builtin_sprite_index), 1, X(self) + dx, Y(self) + dy, Angle(self));
  const GameValue label = GameValue::CopyOf(*Slot(self, var::sprite_rollover_text));
  if (CompareConstant(label, 0) < 0) return;
  trace.Line(3);
  DrawBar(self, other, res::spr_text_bar,
          BarWidth(Own(self, var::interactions_remaining), Own(self, var::interactions_maximum), kBarWidth), X(self) - 29,
          Y(self) - 36);
  DrawFrame(self, other, label, 0, X(self) - 29 + dx, Y(self) - 35 + dy);
}

// An emptied wreck stands still on its frame.
namespace {

void Settle(CInstance* self, CInstance* other, bool firstFrame) {
  CallBuiltin(self, other, builtin_event_inherited);
  SetBuiltin(self, builtin_image_speed, 0);
  if (firstFrame) SetBuiltin(self, builtin_image_index, 0);
}

}  // namespace

GAME_EVENT(obj_car_ambulance_back_simple, Create_0) {
  trace.Line(1);
  Settle(self, other, true);
}

GAME_EVENT(obj_car_ambulance_head_simple, Create_0) {
  trace.Line(1);
  Settle(self, other, false);
}

GAME_EVENT(obj_car_tutorial_back_simple, Create_0) {
  trace.Line(1);
  Settle(self, other, false);
}

// With the map's file open: the containers emptied on earlier visits take their emptied action
// again, and the mission controller keeps their ids for the next save.
GAME_SCRIPT(scavangable_emptied_load) {
  trace.Line(1);
  for (int n = 0;; ++n) {
    const std::string key = "id_" + std::to_string(n);
    if (!Truth(CallScript(self, other, res::ini_key_exists_secure, {"scavangable_emptied", key.c_str()}))) break;
    if (n == kMostEmptied) {
      trace.Line(2);
      CallBuiltin(self, other, builtin_show_debug_message,
                  {("Loading error. More than " + std::to_string(kMostEmptied) + " emptied containers").c_str()});
      break;
    }
    const GameValue id = CallScript(self, other, res::ini_read_real_secure, {"scavangable_emptied", key.c_str(), kNoone});
    if (Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_session_survival})))
      SetSlotOf(res::obj_session_survival, var::emptied_containers, id, n);
    trace.Line(3);
    const int32_t container = Target(id);
    if (container < 0 || !Truth(CallBuiltin(self, other, builtin_instance_exists, {container}))) continue;
    const GameValue object = BuiltinOf(container, builtin_object_index);
    if (!Truth(CallBuiltin(self, other, builtin_object_is_ancestor, {object, res::abs_scavangable}))) continue;
    WithLoop(self, other, container, [&] {
      if (const Kind* kind = KindOf(self)) EmptiedAction(self, other, *kind);
    });
  }
  return result;
}

// With the map's file open: the ids the mission controller keeps of the emptied containers.
GAME_SCRIPT(scavangable_emptied_save) {
  trace.Line(1);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_session_survival}))) return result;
  const GameValue list = SlotOf(res::obj_session_survival, var::emptied_containers);
  const double count = Number(CallBuiltin(self, other, builtin_array_length_1d, {list}));
  trace.Line(2);
  for (int32_t n = 0; n < count; ++n) {
    const std::string key = "id_" + std::to_string(n);
    CallScript(self, other, res::ini_write_real_secure, {"scavangable_emptied", key.c_str(), Element(list, n)});
  }
  return result;
}
