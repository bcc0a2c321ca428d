// The squad member's record: the abstract survivor's Create sets every variable the survivor code
// reads, its lock tables and its tag within its class, and hands the soldiers and the second
// engineer their starting weapons with a magazine for the squad.
#include "game/survivors/starting_kit.h"

namespace {

using survivors::kNoone;
using survivors::Own;

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(shader_is_compiled);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(alarm);

constexpr int kArmorAlarm = 0;

void StartingWeapons(CInstance* self, CInstance* other, const GameValue& me) {
  const GameValue object = GetBuiltin(self, builtin_object_index);
  double primary = -1, secondary = -1;
  // A soldier past the fourth, an engineer past the second or a member without a weapon by its
  // tag has no weapon, and so no lock to open.
  if (!survivors::StartingWeapons(object, Own(self, var::tag_number), &primary, &secondary) || primary < 0) return;
  Slot(self, var::equip_primary_type) = primary;
  Slot(self, var::equip_secondary_type) = secondary;
  if (CompareConstant(object, res::obj_engineer) == 0) {
    CallScript(self, other, res::weapon_apply_avatar, {me});
    survivors::AddMagazine(self, other, me);
    return;
  }
  CallScript(self, other, res::weapon_is_locked, {me, primary, 0, 0});
  if (primary <= 0) return;
  CallScript(self, other, res::weapon_apply_avatar, {me});
  // The soldier's class event puts this weapon, at level 0, in its hand; the map is filled for it
  // here so that the magazine handed out is that weapon's (nothing is in hand yet, so the avatar
  // leaves the map empty).
  CallScript(self, other, res::weapon_set_info, {Own(self, var::weapon_info), primary, 0});
  survivors::AddMagazine(self, other, me);
}

}  // namespace

GAME_EVENT(abs_survivor, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::sx) = 0;
  Slot(self, var::sy) = 0;
  trace.Line(3);
  const GameValue cell = CallScript(self, other, res::grid_align_pos, {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y)});
  SetBuiltin(self, builtin_x, Element(cell, 0));
  SetBuiltin(self, builtin_y, Element(cell, 1));
  trace.Line(4);
  Slot(self, var::name) = "Mr. Pickle";
  Slot(self, var::experience) = 0;
  Slot(self, var::level) = 1;
  Slot(self, var::level_up_alert) = 0;
  trace.Line(5);
  for (int i = 0; i < 6; ++i) Slot(self, var::attribute).SetElement(i, 0);
  for (int i = 6; i < 12; ++i) Slot(self, var::attribute_bonus).SetElement(i, 0);
  trace.Line(6);
  Slot(self, var::max_hit_points) = 100;
  Slot(self, var::hp) = Slot(self, var::max_hit_points);
  trace.Line(7);
  Slot(self, var::weapon_info) = CallScript(self, other, res::weapon_create_info);
  trace.Line(8);
  Slot(self, var::turn_speed) = 15;
  Slot(self, var::interaction_target) = kNoone;
  Slot(self, var::interaction_progress) = 0;
  Slot(self, var::initiated_move) = 0;
  Slot(self, var::has_hp_warned) = 0;
  Slot(self, var::zombie_target) = kNoone;
  Slot(self, var::ammo_alert) = 0;
  Slot(self, var::turret) = kNoone;
  Slot(self, var::mine) = kNoone;
  trace.Line(9);
  for (int script : {res::weapon_lock_list_init, res::armor_lock_list_init, res::antidot_list_init, res::kit_list_init,
                     res::mod_list_init})
    CallScript(self, other, script);
  trace.Line(10);
  const GameValue me = GetBuiltin(self, builtin_id);
  Slot(self, var::tag_number) = CallScript(self, other, res::instance_find_index_local, {me});
  trace.Line(11);
  for (int slot : {var::equip_current, var::equip_primary_ammo, var::equip_secondary_ammo, var::equip_special_ammo,
                   var::equip_armor, var::equip_armor_durability, var::weapon_fire_timer})
    Slot(self, slot) = 0;
  for (int slot : {var::equip_primary, var::equip_primary_type, var::equip_secondary, var::equip_secondary_type,
                   var::equip_special, var::equip_special_type, var::equip_armor_type})
    Slot(self, slot) = -1;
  trace.Line(12);
  StartingWeapons(self, other, me);
  trace.Line(13);
  Slot(self, var::is_poisoned) = 0;
  Slot(self, var::is_bleeding) = 0;
  Slot(self, var::is_infection) = 0;
  trace.Line(14);
  survivors::SetClassSprites(Target(me), survivors::kSoldierSprites);
  trace.Line(15);
  Slot(self, var::my_hp) = Slot(self, var::hp);
  trace.Line(16);
  survivors::SetAlarmSeconds(self, builtin_alarm, builtin_room_speed, kArmorAlarm, 5);
  trace.Line(17);
  Slot(self, var::icon) = 1;
  Slot(self, var::start_fire) = 8;
  Slot(self, var::stop_fire) = 16;
  trace.Line(18);
  Slot(self, var::flash) = 0;
  Slot(self, var::flash_alpha) = 0;
  Slot(self, var::flash_alpha_step) = -10 / Number(GetBuiltin(self, builtin_room_speed));
  Slot(self, var::flash_times) = 0;
  Slot(self, var::flash_times_max) = 10;
  trace.Line(19);
  Slot(self, var::to_zombie) = 0;
  trace.Line(20);
  Slot(self, var::shader) = CallBuiltin(self, other, builtin_shader_is_compiled, {res::sh_white});
  Slot(self, var::shader_surface) = -1;
  Slot(self, var::shader_surface_white) = -1;
  trace.Line(21);
  for (int slot : {var::bonus_accuracy, var::bonus_looting, var::bonus_damage, var::disabled, var::pure_destroy,
                   var::move_result})
    Slot(self, slot) = 0;
  Slot(self, var::explode_target_id) = kNoone;
}
