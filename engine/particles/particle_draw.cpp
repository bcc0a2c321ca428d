// Drawing particle systems: one quad of two triangles per shape particle into the batch, sprite
// particles through the sprite service, additive types switching the blend mode as they come.
#include "engine/particles/particle_draw.h"

#include <algorithm>
#include <cmath>

#include "engine/core/seams/resource_services.h"
#include "engine/particles/particle_system.h"
#include "engine/render/batch.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"

namespace {

// Multiplies degrees into the radians that std::cos and std::sin take.
constexpr float kDegrees = 3.14159265358979f / 180.0f;
// Key of the vertex format handed to the batch. It equals the 24-byte Vertex size checked below,
// so the stride the batch assumes matches what DrawShape writes.
constexpr int kVertexKey = 24;  // x, y, z, colour, u, v

// One batch vertex. The field order and the packing to 24 bytes must match the format key.
struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(Vertex) == 24);

// One texture per shape, indexed by shape number. A slot is null until ParticleTextures_Create
// fills it, and again after Free or Forget.
GRTexture* g_shapes[kParticleShapeCount] = {};

// The particle's blue-green-red colour as alpha-red-green-blue with its alpha byte.
uint32_t VertexColour(int32_t colour, float alpha) {
  // The input is 0xBBGGRR. Red, 0x0000FF, with alpha 0.5 gives trunc(127.5) = 127, so the result
  // is 0x7FFF0000.
  const uint32_t c = uint32_t(colour);
  const float a = std::trunc(alpha * 255.0f);
  // Alpha at or below 0, or NaN, gives byte 0. Anything from 1 up is clamped to 255.
  const uint32_t byte = !(a > 0) ? 0 : a >= 255 ? 255 : uint32_t(a);
  return byte << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// Half-extent is 32 × scale × size, so at scale 1 and size 1 a shape covers 64 by 64 pixels around
// the particle.
void DrawShape(GRTexture* texture, const Particle& p, const ParticleType& t, const ParticleSystem& s, float angle,
               float size) {
  // Reserves six vertices of a triangle list. Every one of them is written below on both paths.
  auto* v = static_cast<Vertex*>(GR_Batch_Reserve(PrimitiveType::TriangleList, texture, kVertexKey, 6));
  // The system offset is added, then truncated toward zero onto whole pixels, so -1.5 becomes -1.
  const float px = std::trunc(p.x + s.x), py = std::trunc(p.y + s.y);
  const float hx = 32.0f * t.xScale * size, hy = 32.0f * t.yScale * size;
  const float z = GR_Get3DDepth();
  const uint32_t colour = VertexColour(p.colour, p.alpha);
  // Corners and texture coordinates of the two triangles.
  static constexpr float kCorner[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {1, 1}, {-1, 1}, {-1, -1}};
  // Below 0.01 degrees the corners stay unrotated and the cos/sin work is skipped.
  if (std::fabs(angle) < 0.01f) {
    for (int i = 0; i < 6; ++i)
      v[i] = Vertex{px + kCorner[i][0] * hx, py + kCorner[i][1] * hy, z, colour, (kCorner[i][0] + 1) / 2,
                    (kCorner[i][1] + 1) / 2};
    return;
  }
  // At angle 90, c = 0 and sn = 1, so the corner (hx, 0) moves to (px, py - hx), straight up.
  // Rotation is therefore counter-clockwise on a y-down screen.
  const float c = std::cos(angle * kDegrees), sn = std::sin(angle * kDegrees);
  for (int i = 0; i < 6; ++i) {
    const float dx = kCorner[i][0] * hx, dy = kCorner[i][1] * hy;
    v[i] = Vertex{px + dx * c + dy * sn, py - dx * sn + dy * c, z, colour, (kCorner[i][0] + 1) / 2,
                  (kCorner[i][1] + 1) / 2};
  }
}

// Draws one particle; false when the drawing of the system ends here.
bool DrawParticle(const Particle& p, const ParticleSystem& s, bool* additive) {
  // A particle whose life is zero or less ends the drawing of this system at this point.
  if (p.life <= 0) return false;
  const ParticleType* t = ParticleType_Get(p.type);
  // A particle whose type is gone is skipped, and drawing goes on with the next one.
  if (!t) return true;
  ResourceServices& resources = ResourceService();
  SpriteInfo sprite;
  // If the type's sprite is found, the sprite path is taken and the shape is ignored.
  const bool withSprite = resources.Sprite_GetInfo(t->sprite, &sprite);
  GRTexture* texture = nullptr;
  if (withSprite) {
    // A sprite with no frames, or a shape without a texture, ends the system's drawing just as a
    // lifeless particle does.
    if (sprite.frameCount <= 0) return false;
  } else {
    texture = ParticleTextures_Get(t->shape);
    if (!texture) return false;
  }
  const int64_t age = p.age, seed = p.seed;
  // The wobble index is (age + 2·seed) mod 16 here and (age + seed) mod 16 for size, so the two
  // wiggles of one particle run out of step. The int64 sums cannot overflow.
  const float angle = p.orientation + (t->orientationRelative ? p.direction : 0.0f) +
                      t->orientationWiggle * Particle_Wobble(int32_t((age + 2 * seed) % 16), 4);
  const float size = p.size + t->sizeWiggle * Particle_Wobble(int32_t((age + seed) % 16), 4);
  // The blend mode is switched only when a particle's additive flag differs from the last one set.
  // The flag starts false for each system draw.
  if (t->additive != *additive) {
    GR_SetBlendMode(t->additive ? 1 : 0);
    *additive = t->additive;
  }
  if (!withSprite) {
    DrawShape(texture, p, *t, s, angle, size);
    return true;
  }
  int64_t frame = p.frameOffset;
  // With stretch, the frames are spread over the life: life 30, 10 frames and age 15 give frame 5.
  // Without stretch, the frame advances one per step. frameOffset adds the random start frame.
  if (t->animate) frame += t->stretch ? age * sprite.frameCount / std::max(p.life, 1) : age;
  // Reducing modulo INT32_MAX keeps the frame within int32 for the sprite call.
  resources.Sprite_Draw(t->sprite, int32_t(frame % 2147483647), p.x + s.x, p.y + s.y, t->xScale * size,
                        t->yScale * size, angle, uint32_t(p.colour), p.alpha);
  return true;
}

}  // namespace

// Frees any earlier set first, so a second call replaces the textures rather than piling them up.
// Shape i is made from built-in image i + 1.
void ParticleTextures_Create() {
  ParticleTextures_Free();
  for (int shape = 0; shape < kParticleShapeCount; ++shape) g_shapes[shape] = GR_Texture_CreateFromEmbedded(shape + 1);
}

void ParticleTextures_Free() {
  for (GRTexture*& texture : g_shapes) {
    GRTexture* freeing = texture;
    texture = nullptr;  // before the free, which tells us about it again
    GRTexture_Free(freeing);
  }
}

void ParticleTextures_Forget(GRTexture* texture) {
  // Null is ignored outright instead of being matched against empty slots.
  if (!texture) return;
  for (GRTexture*& shape : g_shapes)
    if (shape == texture) shape = nullptr;
}

GRTexture* ParticleTextures_Get(int32_t shape) {
  return shape >= 0 && shape < kParticleShapeCount ? g_shapes[shape] : nullptr;
}

void ParticleSystem_Draw(int32_t id) {
  const ParticleSystem* s = ParticleSystem_Get(id);
  if (!s) return;
  // The interpolation setting is saved so it can be put back after the system draws.
  const bool interpolation = GR_Texture_GetInterpolation();
  bool additive = false;
  const size_t n = s->particles.size();
  for (size_t k = 0; k < n; ++k) {
    // With oldToNew set, the loop walks from index 0, the oldest particle. Otherwise it walks from
    // the end of the array.
    const Particle& p = s->particles[s->oldToNew ? k : n - 1 - k];
    if (!DrawParticle(p, *s, &additive)) break;
  }
  // Every system draw ends in normal blending, whatever the last particle used.
  GR_SetBlendMode(0);
  GR_Texture_SetInterpolation(interpolation);
}

void ParticleSystem_DrawAtDepth(float depth) {
  // Walks every slot index. Destroyed slots give null from ParticleSystem_Get and are passed over.
  for (int32_t id = 0; id < ParticleSystem_Count(); ++id) {
    const ParticleSystem* s = ParticleSystem_Get(id);
    if (s && s->automaticDraw && std::fabs(s->depth - depth) < 0.01f) ParticleSystem_Draw(id);
  }
}
