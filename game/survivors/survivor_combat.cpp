// The pieces of a shot that the survivor's step fire and its ordered shot have in common.
#include "game/survivors/survivor_combat.h"

#include <cmath>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"

namespace survivors {

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(object_is_ancestor);
GAME_BUILTIN(angle_difference);
GAME_BUILTIN(mouse_check_button_pressed);
GAME_BUILTIN(event_user);
GAME_BUILTIN(dcos);
GAME_BUILTIN(dsin);
GAME_BUILTIN(lengthdir_x);
GAME_BUILTIN(lengthdir_y);
GAME_BUILTIN(effect_create_above);
GAME_BUILTIN(random);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(direction);

// The launcher fires only while the interface cursor is the attack one (3) and the left button (1)
// was pressed in this step.
constexpr double kAttackCursor = 3;
constexpr double kLeftButton = 1;
// A launcher's empty magazine waits for the reload until this many steps of the timer are gone.
constexpr double kReloadLead = 17;
// The launcher's muzzle lies further out and turned from the gun's, and its flare turns further.
constexpr double kRocketReach = 16, kRocketTurn = 58, kFlareTurn = 25;
constexpr double kSmoke = 4, kSmokeSize = 1, kSmokeColour = 4210752;  // ef_smoke, medium, dark grey
// Casings leave within 45 degrees either side of the facing: random(90) - 45. A roll of 30 gives
// image_angle - 15.
constexpr double kCasingSpread = 90;

// Sound and casing by class 1 to 4; the launcher drops no casing.
struct ClassEffects {
  // sound plays with each shot. casing is the casing sprite, or -1 for none, which Casing tests
  // with < 0.
  int sound, casing;
};
// Indexed by class minus 1, so class 3 reads kEffects[2] and throws a shell casing.
constexpr ClassEffects kEffects[] = {{res::snd_pistol_fire, res::spr_casing_effect_bullet},
                                     {res::snd_rifle_fire, res::spr_casing_effect_bullet},
                                     {res::snd_shotgun_fire, res::spr_casing_effect_shell},
                                     {res::snd_rpg_explode, -1}};

// Matches w against 1 to 4 with CompareConstant. Any other value, such as -1 from an empty hand,
// gives nullptr, and ShotSound and Casing then do nothing.
const ClassEffects* EffectsOf(const GameValue& w) {
  for (int k = 1; k <= 4; ++k)
    if (CompareConstant(w, k) == 0) return &kEffects[k - 1];
  return nullptr;
}

// The survivor's instance id, passed as the argument of the weapon and ammo scripts.
GameValue Me(CInstance* self) { return GetBuiltin(self, builtin_id); }

}  // namespace

// A hand value other than 1 or 2, such as the 0 a medic or engineer starts with, gives (-1, -1).
Weapon WeaponInHand(CInstance* self) {
  const GameValue hand = Own(self, var::equip_current);
  if (CompareConstant(hand, 1) == 0) return {Own(self, var::equip_primary_type), Own(self, var::equip_primary)};
  if (CompareConstant(hand, 2) == 0) return {Own(self, var::equip_secondary_type), Own(self, var::equip_secondary)};
  return {-1, -1};
}

double Info(CInstance* self, CInstance* other, const char* key) {
  return Number(CallScript(self, other, res::weapon_get_info, {Own(self, var::weapon_info), key, Me(self)}));
}

// The noone test comes first, so instance_exists is never asked about noone.
bool Exists(CInstance* self, CInstance* other, const GameValue& instance) {
  return CompareConstant(instance, kNoone) != 0 && Truth(CallBuiltin(self, other, builtin_instance_exists, {instance}));
}

bool Descends(CInstance* self, CInstance* other, const GameValue& object, int parent) {
  return Truth(CallBuiltin(self, other, builtin_object_is_ancestor, {object, parent}));
}

// image_angle runs 90 degrees ahead of a direction: direction 0 is reached at image_angle 90.
// Facing subtracts the same 90.
void TurnToward(CInstance* self, CInstance* other, const GameValue& d) {
  const GameValue turned = CallScript(self, other, res::angle_lerp_limit,
                                      {GetBuiltin(self, builtin_image_angle), Number(d) + 90, 0.22, Own(self, var::turn_speed)});
  SetBuiltin(self, builtin_image_angle, turned);
}

bool Facing(CInstance* self, CInstance* other, const GameValue& d, double limit) {
  const GameValue off = CallBuiltin(self, other, builtin_angle_difference, {Number(GetBuiltin(self, builtin_image_angle)) - 90, d});
  return CompareConstant(std::fabs(Number(off)), limit) < 0;
}

// allowed stays true for every class but the launcher. A shot goes off only with rounds left, the
// timer at or below 0, allowed set and the facing within 10 degrees. A ready shot that is not yet
// facing returns false without reloading or standing. With an empty magazine, user event 0 runs
// once the timer is at most attack - 17 (13 when attack is 30) or on a launcher click. Any other
// waiting launcher switches to its standing sprite.
bool PullTrigger(CInstance* self, CInstance* other, const GameValue& w, const GameValue& r) {
  bool allowed = true;
  if (CompareConstant(w, kRocketLauncher) == 0)
    allowed = CompareConstant(CallScript(self, other, res::interface_cursor_type), kAttackCursor) == 0 &&
              Truth(CallBuiltin(self, other, builtin_mouse_check_button_pressed, {kLeftButton}));
  const GameValue ammo = CallScript(self, other, res::survivor_get_ammo, {Me(self)});
  const GameValue timer = Own(self, var::weapon_fire_timer);
  if (CompareConstant(ammo, 0) > 0 && CompareConstant(timer, 0) <= 0 && allowed) return Facing(self, other, r, 10);
  if (CompareConstant(ammo, 0) <= 0 && (CompareConstant(timer, Info(self, other, "attack") - kReloadLead) <= 0 || allowed))
    CallBuiltin(self, other, builtin_event_user, {0});
  else if (CompareConstant(w, kRocketLauncher) == 0)
    SetBuiltin(self, builtin_sprite_index, Own(self, var::avatar_stand));
  return false;
}

// The frame restarts only when switching into the firing sprite, so repeated shots keep the
// animation running. The round comes off the slot named by equip_current.
void BeginShot(CInstance* self, CInstance* other) {
  Slot(self, var::weapon_fire_timer) = Info(self, other, "attack");
  if (Compare(GetBuiltin(self, builtin_sprite_index), Own(self, var::avatar_fire)) != 0)
    SetBuiltin(self, builtin_image_index, 0);
  SetBuiltin(self, builtin_sprite_index, Own(self, var::avatar_fire));
  const GameValue ammo = CallScript(self, other, res::survivor_get_ammo, {Me(self)});
  CallScript(self, other, res::survivor_set_ammo, {Me(self), Own(self, var::equip_current), Number(ammo) - 1});
}

Point Muzzle(CInstance* self, CInstance* other, double fraction) {
  const double m = Info(self, other, "muzzlex"), a = Info(self, other, "muzzley");
  const double turn = a - Number(GetBuiltin(self, builtin_image_angle));
  return {Number(GetBuiltin(self, builtin_x)) + fraction * m * Number(CallBuiltin(self, other, builtin_dcos, {turn})),
          Number(GetBuiltin(self, builtin_y)) + fraction * m * Number(CallBuiltin(self, other, builtin_dsin, {turn}))};
}

// Unlike Muzzle, this adds the angle to image_angle and goes through lengthdir. With muzzlex 20
// and muzzley 0, the point lies 36 pixels out along image_angle + 58. The flare is turned a
// further 25 degrees.
Point RocketMuzzle(CInstance* self, CInstance* other) {
  const double reach = Info(self, other, "muzzlex") + kRocketReach, turn = Info(self, other, "muzzley") + kRocketTurn;
  const double along = Number(GetBuiltin(self, builtin_image_angle)) + turn;
  const Point at{Number(GetBuiltin(self, builtin_x)) + Number(CallBuiltin(self, other, builtin_lengthdir_x, {reach, along})),
                 Number(GetBuiltin(self, builtin_y)) + Number(CallBuiltin(self, other, builtin_lengthdir_y, {reach, along}))};
  const int32_t flare = Target(CallBuiltin(self, other, builtin_instance_create, {at.x, at.y, res::obj_gun_flare_effect}));
  SetBuiltinOf(flare, builtin_image_angle, along + kFlareTurn);
  CallBuiltin(self, other, builtin_effect_create_above, {kSmoke, at.x, at.y, kSmokeSize, kSmokeColour});
  return at;
}

void Flash(CInstance* self, CInstance* other, const Point& at) {
  CallBuiltin(self, other, builtin_instance_create, {at.x, at.y, res::obj_gun_flash_effect});
}

int32_t NewBullet(CInstance* self, CInstance* other, const Point& at) {
  return Target(CallBuiltin(self, other, builtin_instance_create, {at.x, at.y, res::obj_bullet}));
}

void SetBulletAngle(int32_t bullet, double angle) { SetBuiltinOf(bullet, builtin_image_angle, angle); }

void ShotSound(CInstance* self, CInstance* other, const GameValue& w) {
  if (const ClassEffects* e = EffectsOf(w)) CallScript(self, other, res::play_sound, {e->sound});
}

// The casing starts halfway along the muzzle's line. Classes without a casing return before
// anything is created.
void Casing(CInstance* self, CInstance* other, const GameValue& w) {
  const ClassEffects* e = EffectsOf(w);
  if (!e || e->casing < 0) return;
  const Point at = Muzzle(self, other, 0.5);
  const int32_t casing = Target(CallBuiltin(self, other, builtin_instance_create, {at.x, at.y, res::obj_casing_effect}));
  const double spread = Number(CallBuiltin(self, other, builtin_random, {kCasingSpread}));
  SetBuiltinOf(casing, builtin_direction, Number(GetBuiltin(self, builtin_image_angle)) + spread - kCasingSpread / 2);
  SetBuiltinOf(casing, builtin_sprite_index, e->casing);
}

}  // namespace survivors
