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

// A rectangle of room pixels, edges included.
struct CollisionRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Where a sprite frame stands in the room for a pixel test: the frame, the instance's box, its
// rounded position, its scales and its angle in degrees.
struct SpritePlacement {
  int32_t frame = 0;
  CollisionRect box;
  int32_t x = 0, y = 0;
  float xscale = 1, yscale = 1;
  float angle = 0;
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

  // Pixel tests of a sprite's collision mask placed in the room; false when the index names no
  // sprite. A sprite without masks is solid over its whole frame.
  virtual bool Sprite_PreciseCollision(int32_t /*sprite1*/, const SpritePlacement& /*at1*/, int32_t /*sprite2*/,
                                       const SpritePlacement& /*at2*/) {
    return false;
  }
  virtual bool Sprite_CollidePoint(int32_t /*sprite*/, const SpritePlacement& /*at*/, int32_t /*px*/, int32_t /*py*/) {
    return false;
  }
  virtual bool Sprite_CollideRectangle(int32_t /*sprite*/, const SpritePlacement& /*at*/, const CollisionRect& /*r*/) {
    return false;
  }
  // The ellipse inscribed in the rectangle.
  virtual bool Sprite_CollideEllipse(int32_t /*sprite*/, const SpritePlacement& /*at*/, const CollisionRect& /*r*/) {
    return false;
  }
  virtual bool Sprite_CollideLine(int32_t /*sprite*/, const SpritePlacement& /*at*/, int32_t /*x1*/, int32_t /*y1*/,
                                  int32_t /*x2*/, int32_t /*y2*/) {
    return false;
  }

  // Paths by index: whether the index names a path, its length in pixels, and the point and
  // speed factor (100 the normal speed) at a fraction 0 to 1 of its length (false, outs
  // untouched, when the index names no path).
  virtual bool Path_Exists(int32_t /*index*/) { return false; }
  virtual float Path_GetLength(int32_t /*index*/) { return 0; }
  virtual bool Path_GetPosition(int32_t /*index*/, float /*t*/, float* /*x*/, float* /*y*/, float* /*speed*/) {
    return false;
  }

  // Drawing by index; an index that names no sprite or background draws nothing. Angles are
  // degrees, colours 24-bit blue-green-red.
  virtual void Sprite_Draw(int32_t /*index*/, int32_t /*frame*/, float /*x*/, float /*y*/, float /*xScale*/,
                           float /*yScale*/, float /*angle*/, uint32_t /*colour*/, float /*alpha*/) {}
  // Frame at (x, y) with scales 1, angle 0, white and the current draw alpha.
  virtual void Sprite_DrawSimple(int32_t /*index*/, int32_t /*frame*/, float /*x*/, float /*y*/) {}
  // Tiled over the area (left, top, width, height) in the tiling directions given.
  virtual void Background_DrawTiled(int32_t /*index*/, float /*x*/, float /*y*/, float /*xScale*/, float /*yScale*/,
                                    bool /*horizontal*/, bool /*vertical*/, float /*areaLeft*/, float /*areaTop*/,
                                    float /*areaWidth*/, float /*areaHeight*/, uint32_t /*colour*/,
                                    float /*alpha*/) {}
  // The region (left, top, width, height) of the background drawn at (x, y).
  virtual void Background_DrawPart(int32_t /*index*/, float /*left*/, float /*top*/, float /*width*/,
                                   float /*height*/, float /*x*/, float /*y*/, float /*xScale*/, float /*yScale*/,
                                   uint32_t /*colour*/, float /*alpha*/) {}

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
