// A shot: who fired it and on which side. Its flight, hits and tracer come with the bullet's own
// step; until then the ray casts read these.
#include "game/foundation/game_support.h"

namespace {

constexpr double kNoone = -4;

}  // namespace

GAME_EVENT(obj_bullet, Create_0) {
  trace.Line(1);
  Slot(self, var::owner) = kNoone;
  Slot(self, var::bullet_parent) = 0;
}
