// A survivor's small services: the reload request (user event 0), the choice of the nearest enemy
// it can see and reach (1), its two drawing surfaces (2), and the end of its one-shot animations,
// where a reload moves the squad's ammunition into the magazine.
#include <algorithm>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "game/grid/raycast/line_of_sight.h"
#include "game/survivors/survivor_combat.h"

namespace {

using namespace survivors;

GAME_BUILTIN(surface_exists);
GAME_BUILTIN(surface_create);
GAME_BUILTIN(surface_free);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(instance_count);

constexpr double kOutOfBullets = 59;  // "Out of bullets!"
constexpr double kSurfaceSize = 128;
constexpr int kStuckAlarm = 10;

// The reload's opening sound by class 1 to 4.
constexpr int kReloadSounds[] = {res::snd_pistol_reload, res::snd_rifle_reload, res::snd_shotgun_reload, res::snd_rpg_reload};

// A magazine holds one more round with these mods: a level-1 and a level-2 shotgun, a level-2 launcher.
struct CapacityMod {
  double weaponClass, level, mod;
};
constexpr CapacityMod kCapacityMods[] = {{3, 1, 10}, {3, 2, 13}, {4, 2, 25}};

GameValue Me(CInstance* self) { return GetBuiltin(self, builtin_id); }
bool IsPose(CInstance* self, int avatar) { return Compare(GetBuiltin(self, builtin_sprite_index), Own(self, avatar)) == 0; }
void Pose(CInstance* self, int avatar) { SetBuiltin(self, builtin_sprite_index, Own(self, avatar)); }

GameValue Stock(CInstance* self, CInstance* other, const GameValue& resource) {
  return CallScript(self, other, res::interface_get_resource, {resource});
}

bool IsEnemy(CInstance* self, CInstance* other, const GameValue& object, int32_t instance) {
  return Descends(self, other, object, res::abs_zombie) ||
         (CompareConstant(object, res::obj_soldier_encounter) == 0 && !Truth(SlotOf(instance, var::is_friendly)));
}

// Whether an entry of the instance list is a live enemy. An entry is an instance id: read from the
// instance itself, as instance_exists, object_index and object_is_ancestor read it; any other
// value through the built-ins.
// found is the live instance when the entry names one by its id.
bool IsLiveEnemy(CInstance* self, CInstance* other, const GameValue& entry, const CInstance** found) {
  *found = nullptr;
  const int32_t id = Target(entry);
  if (!entry->Is(ValueKind::Real) || id < kFirstInstanceId || double(id) != entry->real)
    return Exists(self, other, entry) && IsEnemy(self, other, BuiltinOf(id, builtin_object_index), id);
  const CInstance* instance = Instance_Lookup(id);
  if (!instance || !instance->Live()) return false;
  *found = instance;
  CObject* object = Object_Lookup(instance->object_index);
  return (object && object->IsDescendantOf(res::abs_zombie)) ||
         (instance->object_index == res::obj_soldier_encounter && !Truth(SlotOf(id, var::is_friendly)));
}

// Whether the instance at index i of the room's active list is, by its object, no enemy at all:
// then IsLiveEnemy of its id is false, whatever the lookup finds (an id names one instance).
// False whenever that cannot be told from the list, which leaves the question to IsLiveEnemy.
bool NoEnemyAt(CRoom* room, double i) {
  if (!room || !(i >= 0 && i < room->active.count)) return false;
  const std::vector<CInstance*>& view = RoomInstanceList_View(&room->active);
  if (!(i < double(view.size()))) return false;
  const CInstance* at = view[size_t(i)];
  if (at->id < kFirstInstanceId || at->object_index == res::obj_soldier_encounter) return false;
  CObject* object = Object_Lookup(at->object_index);
  return !(object && object->IsDescendantOf(res::abs_zombie));
}

}  // namespace

// A soldier whose gun is empty starts reloading when the squad has its ammunition, and says once
// that it has none until a reload succeeds; anyone else just stands.
GAME_EVENT(abs_survivor, Other_10) {
  trace.Line(1);
  const GameValue w = WeaponInHand(self).type;
  const GameValue stock = Stock(self, other, CallScript(self, other, res::weapon_ammo_resource, {w}));
  trace.Line(2);
  const bool soldier = CompareConstant(GetBuiltin(self, builtin_object_index), res::obj_soldier) == 0;
  if (!soldier || CompareConstant(CallScript(self, other, res::survivor_get_ammo, {Me(self)}), 0) > 0 ||
      CompareConstant(w, 0) <= 0) {
    Pose(self, var::avatar_stand);
    return;
  }
  if (IsPose(self, var::avatar_reload)) return;
  trace.Line(3);
  if (CompareConstant(stock, 0) > 0) {
    Slot(self, var::ammo_alert) = 0;
    for (int k = 1; k <= 4; ++k)
      if (CompareConstant(w, k) == 0) CallScript(self, other, res::play_sound, {kReloadSounds[k - 1]});
    Pose(self, var::avatar_reload);
    SetBuiltin(self, builtin_image_index, 0);
    return;
  }
  trace.Line(4);
  if (!Truth(Own(self, var::ammo_alert))) CallScript(self, other, res::bubble_create, {Me(self), 0, -20, kOutOfBullets, 2});
  Pose(self, var::avatar_stand);
  Slot(self, var::ammo_alert) = 1;
}

// The nearest zombie or hostile soldier in sight and within the weapon's range; on a tie the one
// met first in the instance list.
GAME_EVENT(abs_survivor, Other_11) {
  trace.Line(1);
  Slot(self, var::zombie_target) = kNoone;
  double best = -1;
  const GameValue me = Me(self);
  const double count = Number(GetBuiltin(self, builtin_instance_count));
  // The weapon's range is read once, at the first enemy: the sight checks change nothing it reads.
  double range = 0;
  bool rangeRead = false;
  trace.Line(2);
  CRoom* const room = Room_GetCurrent();
  for (double i = 0; i < count; ++i) {
    if (NoEnemyAt(room, i)) continue;
    // instance_id[i], read as the built-in variable reads it.
    const GameValue inst = double(Room_ActiveInstanceId(int32_t(i)));
    const CInstance* enemy = nullptr;
    if (!IsLiveEnemy(self, other, inst, &enemy)) continue;
    if (!rangeRead) range = Info(self, other, "range");
    rangeRead = true;
    // zombie_check_viewable_manual, asked for every enemy of every survivor each step, made
    // directly; the enemy found live by its id is not looked up again.
    const CInstance* viewer = enemy && grid::NamesLiveById(*inst) ? grid::LiveById(me) : nullptr;
    const double d = viewer ? grid::SightDistanceBetween(self, other, viewer, enemy, me, range, 0)
                            : grid::SightDistance(self, other, me, inst, range, 0);
    if (CompareConstant(d, 0) >= 0 && (best < 0 || CompareConstant(d, best) < 0)) {
      best = d;
      Slot(self, var::zombie_target) = inst;
    }
  }
}

// The two surfaces of the white silhouette, made anew; one still there is freed first.
GAME_EVENT(abs_survivor, Other_12) {
  trace.Line(1);
  survivors::MakeFlashSurfaces(self, other);
}

namespace survivors {

void MakeFlashSurfaces(CInstance* self, CInstance* other) {
  for (const int surface : {var::shader_surface, var::shader_surface_white})
    if (Truth(CallBuiltin(self, other, builtin_surface_exists, {Own(self, surface)})))
      CallBuiltin(self, other, builtin_surface_free, {Own(self, surface)});
  Slot(self, var::shader_surface) = CallBuiltin(self, other, builtin_surface_create, {kSurfaceSize, kSurfaceSize});
  Slot(self, var::shader_surface_white) = CallBuiltin(self, other, builtin_surface_create, {kSurfaceSize, kSurfaceSize});
}

}  // namespace survivors

// The shot's pose ends on standing; a finished reload fills the magazine in hand from the squad's
// stock, up to the weapon's capacity (and the mods' extra round); a walk that has stopped stands.
GAME_EVENT(abs_survivor, Other_7) {
  trace.Line(1);
  if (IsPose(self, var::avatar_fire)) {
    Pose(self, var::avatar_stand);
    return;
  }
  trace.Line(2);
  const GameValue hand = Own(self, var::equip_current);
  const Weapon weapon = WeaponInHand(self);
  if (IsPose(self, var::avatar_reload) && CompareConstant(hand, 0) != 0 && CompareConstant(weapon.type, -1) != 0 &&
      (CompareConstant(hand, 1) == 0 || CompareConstant(hand, 2) == 0)) {
    bool known = false;
    for (int k = 1; k <= 4; ++k) known = known || CompareConstant(weapon.type, k) == 0;
    if (known) {
      trace.Line(3);
      const GameValue me = Me(self);
      double capacity = Info(self, other, "capacity");
      for (const CapacityMod& m : kCapacityMods)
        if (CompareConstant(weapon.type, m.weaponClass) == 0 && CompareConstant(weapon.level, m.level) == 0 &&
            !Truth(CallScript(self, other, res::mod_is_locked_by_id, {me, m.mod})))
          capacity += 1;
      const GameValue resource = CallScript(self, other, res::weapon_ammo_resource, {weapon.type});
      const double n = std::min(capacity, Number(Stock(self, other, resource)));
      CallScript(self, other, res::survivor_set_ammo, {me, hand, n});
      CallScript(self, other, res::interface_subtract_resource, {resource, n});
    }
    Pose(self, var::avatar_stand);
    return;
  }
  trace.Line(4);
  if (IsPose(self, var::avatar_walk) &&
      (!Truth(Own(self, var::can_move)) || Alarm(self, kStuckAlarm) != -1))
    Pose(self, var::avatar_stand);
}
