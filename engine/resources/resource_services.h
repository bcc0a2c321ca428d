// What the world model and rendering ask of the resource modules (sprites, backgrounds, fonts,
// paths, image decoding). Resources registers its implementation with
// Resources_RegisterServices at start-up; until then the defaults below answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/service_slot.h"

// What instances read of a sprite: size, origin, bounding box, frames, precise flag and kind
// (2 = skeletal).
struct SpriteInfo {
  int32_t width = 0, height = 0;
  int32_t xOrigin = 0, yOrigin = 0;
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  int32_t frameCount = 0;
  bool precise = false;
  int32_t kind = 0;
};

struct ResourceServices {
  virtual ~ResourceServices() = default;

  virtual void Path_Init() {}
  virtual void Path_Free() {}
  virtual void Sprite_Free() {}
  virtual void Background_Free() {}
  virtual void Font_Free() {}
  // Texture set-up once the graphics device exists
  virtual void Background_InitTextures() {}
  virtual void Sprite_InitTextures() {}
  virtual void Font_InitTextures() {}
  // Sprites by index: false (out untouched) when the index names no sprite.
  virtual bool Sprite_GetInfo(int32_t /*index*/, SpriteInfo* /*out*/) { return false; }
  // Resources by name (case-sensitive); -1 when absent.
  virtual int Sprite_Find(const char* /*name*/) { return -1; }
  virtual int Background_Find(const char* /*name*/) { return -1; }
  virtual int Path_Find(const char* /*name*/) { return -1; }
  virtual int Font_Find(const char* /*name*/) { return -1; }
  // A background's size; false when the index names no background.
  virtual bool Background_GetSize(int32_t /*index*/, int32_t* /*width*/, int32_t* /*height*/) { return false; }

  // Image decoding for textures
  // A PNG, JPEG or GIF (by their first bytes), else a BMP file, as pixel words 0xAARRGGBB (bytes
  // blue, green, red, alpha), rows top first; false (pixels empty) when nothing decodes. Only
  // the bytes the image needs are read, never past length.
  virtual bool Image_Decode(const unsigned char* /*data*/, size_t /*length*/, std::vector<uint32_t>* /*pixels*/,
                            int* /*width*/, int* /*height*/) {
    return false;
  }
  // A PNG's size from its header alone; false with -1 x -1 when it is not a PNG libpng reads.
  virtual bool GetPNGSize(const unsigned char* /*data*/, size_t /*length*/, int* /*width*/, int* /*height*/) {
    return false;
  }
};

inline ServiceSlot<ResourceServices>& ResourceServiceSlot() {
  static ServiceSlot<ResourceServices> slot;
  return slot;
}
inline ResourceServices& ResourceService() { return ResourceServiceSlot().Get(); }

// Registers the resource modules' implementation (the program calls it before the runner
// starts).
void Resources_RegisterServices();
