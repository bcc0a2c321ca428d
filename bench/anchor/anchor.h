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

// Whether two one-byte-a-pixel masks (1 = solid) placed at integer offsets in the room share a
// solid pixel over the rectangle [left, right] x [top, bottom]: the least work a pixel test can do.
bool Anchor_MasksMeet(const uint8_t* a, int aw, int ah, int ax, int ay, const uint8_t* b, int bw, int bh, int bx,
                      int by, int left, int top, int right, int bottom);
// The point at distance d along a polyline whose cumulative distances are given: binary search and
// linear interpolation.
void Anchor_PolylineAt(const std::vector<float>& xs, const std::vector<float>& ys, const std::vector<float>& dist,
                       float d, float* x, float* y);

// A particle as a plain struct, and one update of an array of them in one loop: ageing, the
// speed, direction and angle increments, gravity added to the motion vector, the move with the
// speed and direction wobbles, growth and the alpha for the age. What the particle update does
// to particles that neither die nor spawn.
struct AnchorParticle {
  int32_t age = 0, life = 0, seed = 0;
  float x = 0, y = 0, xprevious = 0, yprevious = 0;
  float speed = 0, direction = 0, orientation = 0, size = 1, alpha = 1;
};
struct AnchorParticleType {
  float speedIncrement = 0, directionIncrement = 0, orientationIncrement = 0;
  float gravity = 0, gravityDirection = 270;
  float speedWiggle = 0, directionWiggle = 0, sizeIncrement = 0;
  float alpha[3] = {1, 1, 1};
};
void Anchor_UpdateParticles(AnchorParticle* particles, size_t count, const AnchorParticleType& type);
