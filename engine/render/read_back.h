// Pixels between the device and main memory: a rectangle of the current target or of any
// texture read into a block of 32-bit pixels, a block written into a texture, and rectangles
// copied between textures. Blocks hold rows top first without padding, each pixel as the bytes
// blue, green, red, alpha; they come from the memory manager and the caller frees them.
#pragma once

#include <cstdint>

struct GRTexture;

// Reads from the current target (a surface, else the back buffer). x, y below 0 read from 0;
// width and height are cut to the limits and to the target and given back. Null when nothing
// is left or the read fails.
uint32_t* GR_ReadScreenPixels(int limitWidth, int limitHeight, int x, int y, int* width, int* height);
// A width x height block of a texture; what lies outside the texture reads as zero.
uint32_t* GR_Texture_ReadPixels(GRTexture* texture, int x, int y, int width, int height);
uint32_t* GR_Texture_GetPixels(GRTexture* texture, int x, int y, int width, int height);
// Writes a width x height block (rows width pixels apart) at (x, y), cut to the texture.
void GRTexture_WritePixels(const uint32_t* pixels, GRTexture* texture, int x, int y, int width, int height);
void GR_Texture_CopyRect(GRTexture* destination, int dx, int dy, GRTexture* source, int sx, int sy, int width,
                         int height);

// A surface's pixels as packed rows of its own size (the buffer built-ins).
bool GR_Surface_ReadPixels(int id, uint8_t* out);
bool GR_Surface_WritePixels(int id, const uint8_t* pixels);
