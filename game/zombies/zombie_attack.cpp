// A zombie's bite, resolved when its attack animation ends: damage to a squad member or an
// encounter soldier (less by the victim's resistance and by the zombie's poison, taken by a
// soldier's armor first), blood, and bleeding, poison and infection by chance unless the victim is
// immune; damage to turrets and light towers, which fall at nothing left, and to characters.
#include <algorithm>
#include <cmath>

#include "game/zombies/zombie_support.h"

namespace {

using namespace zombies;

GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_number);
GAME_BUILTIN_VAR(object_index);

constexpr double kPoisonFactor = 0.7, kResistancePerPoint = 0.1, kSoundChance = 0.8;
constexpr double kBleedBubble = 56, kPoisonBubble = 62, kInfectionBubble = 58, kBubbleSeconds = 2;
constexpr int kResistance = 5;  // the infection-resistance attribute

// A cry for help, unless one is already heard.
void Cry(CInstance* self, CInstance* other) {
  // All six cries are passed to is_playing together, so any one of them still playing stops a new
  // cry.
  const std::initializer_list<GameValue> cries = {res::snd_npc_help_1, res::snd_npc_help_2, res::snd_npc_help_3,
                                                  res::snd_npc_dont_let_them_kill_me_1, res::snd_npc_dont_let_them_kill_me_2,
                                                  res::snd_npc_dont_let_them_kill_me_3};
  if (Truth(CallScript(self, other, res::is_playing, std::vector<GameValue>(cries)))) return;
  CallScript(self, other, res::play_sound, {Choose(self, other, cries)});
}

// A roll against the zombie's chance: random(1) > 1 - chance.
bool Roll(CInstance* self, CInstance* other, CInstance* zombie, int chance) {
  // chance is a slot id read from the zombie. With bleeding_chance 0.2 the roll passes when
  // random(1) > 0.8, about one bite in five. With 0 it needs random(1) > 1, which random(1) never
  // gives.
  return Random(self, other, 1) > 1 - Number(Own(zombie, chance));
}

void Bubble(CInstance* self, CInstance* other, double text) {
  // Puts a bubble 20 pixels above the victim for kBubbleSeconds; text is the number the caller
  // passes.
  CallScript(self, other, res::bubble_create, {GetBuiltin(self, builtin_id), 0, -20, text, kBubbleSeconds});
}

// The bite on a squad member or an encounter soldier; self is the victim, zombie the biter.
void BiteSurvivor(CInstance* self, CInstance* other, CInstance* zombie) {
  // Element 5 of the victim's attribute array; each point lowers damage by a tenth, scaled by r.
  const double resistance = Number(Element(Own(self, var::attribute), kResistance));
  const double r = CompareConstant(Own(self, var::is_poisoned), 0.5) > 0 ? kPoisonFactor : 1;
  const double z = CompareConstant(Own(zombie, var::is_poisoned), 0.5) > 0 ? kPoisonFactor : 1;
  // Example: attack 12, zombie not poisoned (z = 1), resistance 3. An unpoisoned victim takes 12 ×
  // (1 − 0.3) = 8.4. A poisoned victim (r = 0.7) takes 12 × (1 − 0.21) = 9.48. A poisoned zombie
  // also scales the attack by 0.7.
  double damage = Number(Own(zombie, var::attack_dmg)) * z * (1 - resistance * r * kResistancePerPoint);
  CallBuiltin(self, other, builtin_show_debug_message, {("damage: " + String(GameValue(damage))).c_str()});

  // A soldier's armor takes the bite first; a bite it cannot take breaks it.
  const GameValue type = Own(self, var::equip_armor_type), durability = Own(self, var::equip_armor_durability);
  // Only obj_soldier wears armor here, and only while the type is above -1 and durability is above
  // 0.
  if (ObjectIndex(self) == res::obj_soldier && CompareConstant(type, -1) > 0 && CompareConstant(durability, 0) > 0) {
    // Damage 10 on durability 4 breaks the armor and leaves 6 damage. Damage equal to durability
    // also breaks it and leaves 0. The avatar is redrawn once the armor is gone.
    if (CompareConstant(GameValue(damage), Number(durability)) >= 0) {
      damage -= Number(durability);
      Slot(self, var::equip_armor_durability) = 0;
      Slot(self, var::equip_armor_type) = -1;
      CallScript(self, other, res::weapon_apply_avatar, {GetBuiltin(self, builtin_id)});
    } else {
      // Durability 10 against damage 4 leaves 6 durability, and the bite does nothing else.
      Slot(self, var::equip_armor_durability) = Number(durability) - damage;
      damage = 0;
    }
  }

  // Blood and all three afflictions need damage left over, so armor that takes the whole bite
  // blocks them.
  if (CompareConstant(GameValue(damage), 0) > 0) {
    Create(self, other, X(self), Y(self), res::obj_blood_effect);
    if (Roll(self, other, zombie, var::bleeding_chance) &&
        CompareConstant(CallScript(self, other, res::imun_to_bleed), 0.5) <= 0) {
      Slot(self, var::is_bleeding) = 1;
      Bubble(self, other, kBleedBubble);
      Cry(self, other);
      // The timers start only when alarm 2 is idle (-1), so repeated bites do not restart a bleed
      // already running. Alarm 4 is set to fire on the next step.
      if (CompareConstant(GameValue(Alarm(self, 2)), -1) == 0) {
        SetAlarm(self, 2, RoomSpeed(self) * 2);
        SetAlarm(self, 4, 1);
      }
    }
    if (Roll(self, other, zombie, var::poison_chance) &&
        CompareConstant(CallScript(self, other, res::imun_to_poison), 0.5) <= 0) {
      Slot(self, var::is_poisoned) = 1;
      Bubble(self, other, kPoisonBubble);
      SetAlarm(self, 3, 1);
    }
    if (Roll(self, other, zombie, var::infection_chance) &&
        CompareConstant(CallScript(self, other, res::imun_to_infection), 0.5) <= 0) {
      Slot(self, var::is_infection) = 1;
      Bubble(self, other, kInfectionBubble);
      Cry(self, other);
      // Same idle check on alarm 1. Its length is (resistance × 5 + 15) seconds, so resistance 3
      // gives 30 seconds of steps.
      if (CompareConstant(GameValue(Alarm(self, 1)), -1) == 0) {
        SetAlarm(self, 1, RoomSpeed(self) * (resistance * 5 + 15));
        SetAlarm(self, 5, 1);
      }
    }
  }
  // Health is floored at 0; the remaining damage, possibly reduced by armor, is what gets
  // subtracted.
  Slot(self, var::hp) = std::max(0.0, Number(Own(self, var::hp)) - damage);
}

}  // namespace

GAME_EVENT(obj_zombie, Other_7) {
  trace.Line(1);
  // Truncation means only a whole positive value counts. The flag is cleared once the bite
  // animation has ended, so Stand's next attack uses spr_att unless the flag is set again.
  if (ObjectIndex(self) == res::obj_zombie_armor && std::trunc(Number(Own(self, var::zombie_bite_attack))) > 0)
    Slot(self, var::zombie_bite_attack) = 0;
  trace.Line(2);
  // Holds the extra attack on its last frame.
  if (CompareConstant(Own(self, var::zombie_extra_attack), 0.5) > 0)
    SetBuiltin(self, builtin_image_index, Number(GetBuiltin(self, builtin_image_number)) - 1);

  trace.Line(3);
  const GameValue sprite = GetBuiltin(self, builtin_sprite_index);
  const GameValue target = Own(self, var::target);
  // Every animation ends here. Only the attack sprite or the armoured bite sprite goes on to bite;
  // walking and standing return.
  if (Compare(sprite, Own(self, var::spr_att)) != 0 && CompareConstant(sprite, res::spr_zombie_armor_attack_bite) != 0) return;
  if (!Exists(self, other, target)) return;

  trace.Line(4);
  const GameValue sound = Own(self, var::att_sound);
  // random(1) > 0.8 plays the sound on about one bite in five, and never over itself.
  if (Random(self, other, 1) > kSoundChance && !Truth(CallScript(self, other, res::is_playing, {sound})))
    CallScript(self, other, res::play_sound, {sound});

  trace.Line(5);
  const GameValue object = BuiltinOf(Target(target), builtin_object_index);
  // Keeps the biter, because inside the loops below self is the victim whose slots are written.
  CInstance* const zombie = self;
  // Survivors match through descent, and the encounter soldier matches only as that exact object.
  if (Descends(self, other, object, res::abs_survivor) || CompareConstant(object, res::obj_soldier_encounter) == 0) {
    WithLoop(self, other, Target(target), [&] { BiteSurvivor(self, other, zombie); });
  } else if (Descends(self, other, object, res::abs_turret)) {
    WithLoop(self, other, Target(target), [&] {
      // Turrets take the full attack, with no resistance. Health floored at 0 destroys the turret
      // exactly at 0.
      Slot(self, var::hp) = std::max(0.0, Number(Own(self, var::hp)) - Number(Own(zombie, var::attack_dmg)));
      if (CompareConstant(Own(self, var::hp), 0) == 0) CallBuiltin(self, other, builtin_instance_destroy);
    });
  } else if (IsOrDescends(self, other, object, res::abs_npc)) {
    WithLoop(self, other, Target(target), [&] {
      Slot(self, var::hp) = Number(Own(self, var::hp)) - Number(Own(zombie, var::attack_dmg));
    });
  }
}
