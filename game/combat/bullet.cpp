// A shot: who fired it and on which side, and what its shooter gives it (damage, tracer life,
// range, kind, critical rating, piercing, slowing, knockback, explosion, poison, the weapon it
// came from). Its flight, hits and tracer come with the bullet's own step; until then the ray
// casts read these.
#include "game/foundation/game_support.h"

namespace {

constexpr double kNoone = -4;

}  // namespace

GAME_EVENT(obj_bullet, Create_0) {
  trace.Line(1);
  Slot(self, var::owner) = kNoone;
  Slot(self, var::damage) = 1;
  Slot(self, var::life) = 1;
  Slot(self, var::range) = 25;
  Slot(self, var::type) = -1;
  Slot(self, var::explodable) = 0;
  Slot(self, var::bullet_parent) = 0;
  trace.Line(2);
  Slot(self, var::crit_chance) = 0;
  Slot(self, var::piercing) = 0;
  Slot(self, var::buff_slowdown) = 0;
  Slot(self, var::buff_knockback) = 0;
  Slot(self, var::explode) = 0;
  Slot(self, var::explode_radius) = 0;
  Slot(self, var::poison_chance) = 0;
  Slot(self, var::parent_weapon_type) = -1;
  Slot(self, var::parent_weapon_level) = 0;
}
