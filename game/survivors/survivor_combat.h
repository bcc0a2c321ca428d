// What a survivor's own fire in its step and its ordered shot share: the weapon in hand and its
// statistics, the turn toward a direction, the trigger (fire now, reload or stand), the start of a
// shot, the muzzle and its effects, a new bullet and each class's sound and casing.
#pragma once

#include <cstdint>

#include "game/survivors/survivor_support.h"

namespace survivors {

inline constexpr double kRocketLauncher = 4;

// The class and level of the weapon in hand: the primary slot's with equip_current 1, the
// secondary's with 2, (-1, -1) otherwise.
struct Weapon {
  GameValue type, level;
};
Weapon WeaponInHand(CInstance* self);

// The statistic under key in the survivor's weapon-info map (0 when missing).
double Info(CInstance* self, CInstance* other, const char* key);
// True for an instance id or object with an instance; false for noone and the gone.
bool Exists(CInstance* self, CInstance* other, const GameValue& instance);
// True when object (an index) descends from parent (not the parent itself).
bool Descends(CInstance* self, CInstance* other, const GameValue& object, int parent);

// The steps of work the survivor's interaction target takes it: the target's interaction_length,
// shortened by the survivor's skills (windows, crates with the looting bonus, an engineer's builds).
double WorkTime(CInstance* self, CInstance* other, const GameValue& target);

// The facing moves toward direction d: 0.22 of the way, at most turn_speed degrees.
void TurnToward(CInstance* self, CInstance* other, const GameValue& d);
// True when the survivor looks within limit degrees of direction d.
bool Facing(CInstance* self, CInstance* other, const GameValue& d, double limit);

// The trigger of the ranged weapon of class w aimed along r: true when a shot goes off now. When
// none can, an empty magazine asks for a reload once the timer allows (a launcher at once in a
// step of its click) and a launcher that waits stands.
bool PullTrigger(CInstance* self, CInstance* other, const GameValue& w, const GameValue& r);

// A shot starts: the timer takes the weapon's "attack", the firing pose starts over unless it is
// on, and the magazine in hand loses a round.
void BeginShot(CInstance* self, CInstance* other);

struct Point {
  double x, y;
};
// The point along the muzzle's line: the muzzle itself at 1, halfway at 0.5.
Point Muzzle(CInstance* self, CInstance* other, double fraction);
// The launcher's own muzzle, with its flare and smoke.
Point RocketMuzzle(CInstance* self, CInstance* other);
void Flash(CInstance* self, CInstance* other, const Point& at);
// A new bullet at a point; its id.
int32_t NewBullet(CInstance* self, CInstance* other, const Point& at);
void SetBulletAngle(int32_t bullet, double angle);
// The shot's sound and, for classes 1 to 3, its casing thrown beside the survivor.
void ShotSound(CInstance* self, CInstance* other, const GameValue& w);
void Casing(CInstance* self, CInstance* other, const GameValue& w);

// What every armed character of the map shares beyond the shot: below 60 % health a call for the
// medic once (the bubble and a cry only when calls), until healed back to 60 %; the flash surfaces
// made anew; infection's end as a zombie; a point of health bled every two seconds; the body,
// parts and blood left on death; the figure drawn with its level-up flash.
void LowHealth(CInstance* self, CInstance* other, bool calls);
void MakeFlashSurfaces(CInstance* self, CInstance* other);
void TurnIntoZombie(CInstance* self, CInstance* other);
void Bleed(CInstance* self, CInstance* other);
void LeaveRemains(CInstance* self, CInstance* other);
void DrawFigure(CInstance* self, CInstance* other);

}  // namespace survivors
