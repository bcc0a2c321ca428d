// The honest peers of the runner's hot paths: heap objects whose classes are compiled in their
// own library, so the benchmarks call them through the virtual table exactly as a C++ game would
// and nothing is inlined into the timed loop.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class AnchorActor {
 public:
  virtual ~AnchorActor();
  virtual void Step() = 0;
  virtual void Draw() = 0;

  int32_t id = 0;
  float x = 0, y = 0;
  float xprevious = 0, yprevious = 0;
  float hspeed = 0, vspeed = 0;
};

// count actors, each allocated on its own, with ids from firstId and the given speeds.
std::vector<std::unique_ptr<AnchorActor>> Anchor_MakeActors(int count, int32_t firstId, float hspeed, float vspeed);
// The motion a step applies to every instance: previous position kept, then moved by its speed.
inline void Anchor_Move(AnchorActor* a) {
  a->xprevious = a->x;
  a->yprevious = a->y;
  a->x = float(double(a->x) + double(a->hspeed));
  a->y = float(double(a->y) + double(a->vspeed));
}
// What the actors' Step and Draw add up (read after a run so the work cannot be dropped).
int64_t Anchor_Work();
