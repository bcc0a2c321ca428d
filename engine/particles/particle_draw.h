// Drawing particle systems: shape particles as textured quads through the vertex batch, sprite
// particles through the sprites, and the 14 shape textures made from the built-in images.
#pragma once

#include <cstdint>

struct GRTexture;

// The 14 shape textures from entries 1 to 14 of the built-in image table, and their release.
void ParticleTextures_Create();
void ParticleTextures_Free();
// A texture being freed elsewhere: a shape that used it has none from now on.
void ParticleTextures_Forget(GRTexture* texture);
// The texture of a shape; null outside 0 to 13 or when it was not made.
GRTexture* ParticleTextures_Get(int32_t shape);

// Draws a system now, whatever its automatic-draw switch says.
void ParticleSystem_Draw(int32_t id);
// Draws, in id order, every automatically drawn system within 0.01 of the depth.
void ParticleSystem_DrawAtDepth(float depth);
