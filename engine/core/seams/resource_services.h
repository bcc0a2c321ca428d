// What the world model and rendering ask of the resource modules (sprites, backgrounds, fonts,
// paths, image decoding). Implemented by engine/resources/ (resource_registration.cpp), which
// registers it with Resources_RegisterServices at start-up; until then the defaults below answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/seams/service_slot.h"

struct TextFont;
struct TexturePageEntry;

constexpr int32_t kSpriteKindSkeletal = 2;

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

// Where an instance stands for the pose of its skeleton: the frame (image_index truncated), its
// position, its scales and its angle in degrees.
struct SkeletonPose {
  int32_t frame = 0;
  float x = 0, y = 0;
  float xscale = 1, yscale = 1;
  float angle = 0;
};

// Takes a decoded image a band of rows at a time (pixel words 0xAARRGGBB, width words a row).
class ImageRowSink {
 public:
  virtual ~ImageRowSink() = default;
  // The image's size, before any rows; false stops the decode.
  virtual bool Begin(int width, int height) = 0;
  // Rows first .. first + count - 1, in order; false stops the decode. The words are valid only
  // during the call.
  virtual bool Rows(int first, int count, const uint32_t* words) = 0;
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
  // The sprite's kind alone (SpriteInfo::kind), or -1 when there is no such sprite: asked by
  // every sprite draw.
  virtual int32_t Sprite_Kind(int32_t index) {
    SpriteInfo info;
    return Sprite_GetInfo(index, &info) ? info.kind : -1;
  }
  // Resources by name (case-sensitive); -1 when absent.
  virtual int Sprite_Find(const char* /*name*/) { return -1; }
  // Table sizes and the name of an existing resource by index (null when none has it).
  virtual int Sprite_Count() { return 0; }
  virtual const char* Sprite_NameAt(int /*index*/) { return nullptr; }
  virtual int Background_Count() { return 0; }
  virtual const char* Background_NameAt(int /*index*/) { return nullptr; }
  virtual int Path_Count() { return 0; }
  virtual const char* Path_NameAt(int /*index*/) { return nullptr; }
  virtual int Font_Count() { return 0; }
  virtual const char* Font_NameAt(int /*index*/) { return nullptr; }
  virtual int Background_Find(const char* /*name*/) { return -1; }
  virtual int Path_Find(const char* /*name*/) { return -1; }
  virtual int Font_Find(const char* /*name*/) { return -1; }
  // Fonts as text drawing sees them: null when the index names no font.
  virtual bool Font_Exists(int32_t /*index*/) { return false; }
  virtual TextFont* Font_GetTextFont(int32_t /*index*/) { return nullptr; }
  // A new font (the caller owns it) over the glyph rectangles {x, y, width, height} of the codes
  // first to last on a 256 x 128 texture; null when fonts are not available.
  virtual TextFont* Font_CreateDebugFont(const unsigned char* /*rectangles*/, int /*first*/, int /*last*/,
                                         int /*textureId*/) {
    return nullptr;
  }
  // A background's size; false when the index names no background.
  virtual bool Background_GetSize(int32_t /*index*/, int32_t* /*width*/, int32_t* /*height*/) { return false; }
  // New images from a file for an existing sprite (frames images in a strip) or background, which
  // keep their own precise, transparent, smooth and preload settings (and the sprite its origin);
  // false when the index names nothing or the file gave no image.
  virtual bool Sprite_ReplaceKeepingSettings(int32_t /*index*/, const char* /*file*/, int32_t /*frames*/) {
    return false;
  }
  virtual bool Background_ReplaceKeepingSettings(int32_t /*index*/, const char* /*file*/) { return false; }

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

  // Skeletons of instances whose sprite is skeletal (an opaque state the instance owns): made for
  // a skeletal sprite (null for any other index), deleted, and copied (null for null).
  virtual void* Skeleton_Create(int32_t /*sprite*/) { return nullptr; }
  virtual void Skeleton_Delete(void* /*skeleton*/) {}
  virtual void* Skeleton_Copy(const void* /*skeleton*/) { return nullptr; }
  // The duration in seconds of the animation the skeleton plays on track 0 (0 for none).
  virtual float Skeleton_GetDuration(const void* /*skeleton*/) { return 0; }
  // The skeleton's box at the pose (edges rounded); false while its bounds hold no polygon.
  virtual bool Skeleton_GetBoundingBox(void* /*skeleton*/, const SkeletonPose& /*pose*/, CollisionRect* /*out*/) {
    return false;
  }
  // Tests of the skeleton's bounds posed as given, against a point, a segment, a rectangle (its
  // diagonal and edges), the ellipse inscribed in a rectangle, another skeleton, and a sprite's
  // mask placed by the other instance's box and pose.
  virtual bool Skeleton_CollidePoint(void* /*skeleton*/, const SkeletonPose& /*pose*/, float /*x*/, float /*y*/) {
    return false;
  }
  virtual bool Skeleton_CollideLine(void* /*skeleton*/, const SkeletonPose& /*pose*/, float /*x1*/, float /*y1*/,
                                    float /*x2*/, float /*y2*/) {
    return false;
  }
  virtual bool Skeleton_CollideRectangle(void* /*skeleton*/, const SkeletonPose& /*pose*/, float /*x1*/, float /*y1*/,
                                         float /*x2*/, float /*y2*/) {
    return false;
  }
  virtual bool Skeleton_CollideEllipse(void* /*skeleton*/, const SkeletonPose& /*pose*/, const CollisionRect& /*r*/) {
    return false;
  }
  virtual bool Skeleton_CollideSkeleton(void* /*skeleton*/, const SkeletonPose& /*pose*/, void* /*other*/,
                                        const SkeletonPose& /*otherPose*/) {
    return false;
  }
  virtual bool Skeleton_CollideSprite(void* /*skeleton*/, const SkeletonPose& /*pose*/, int32_t /*sprite*/,
                                      const CollisionRect& /*box*/, const SkeletonPose& /*otherPose*/) {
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
  // The number of path slots (empty ones included).
  virtual int32_t Path_Number() { return 0; }
  // Edits that motion planning makes to a path it fills (nothing for a missing path).
  virtual void Path_Clear(int32_t /*index*/) {}
  virtual void Path_AddPoint(int32_t /*index*/, float /*x*/, float /*y*/, float /*speed*/) {}
  // count points of three floats each (x, y, speed), appended as one edit.
  virtual void Path_AddPoints(int32_t /*index*/, const float* /*points*/, int32_t /*count*/) {}
  virtual void Path_SetKind(int32_t /*index*/, int32_t /*kind*/) {}
  virtual void Path_SetClosed(int32_t /*index*/, bool /*closed*/) {}
  virtual void Path_Reverse(int32_t /*index*/) {}
  // Draws the path as a line strip: absolute puts its points where they lie offset by (x, y),
  // otherwise its start lands on (x, y). Nothing for an index that names no path.
  virtual void Path_Draw(int32_t /*index*/, float /*x*/, float /*y*/, bool /*absolute*/) {}

  // Texture handles (page-entry handles or texture ids, -1 for none) of a sprite frame (frames
  // wrap), a background and a font; -1 for an index that names nothing.
  virtual int64_t Sprite_GetTexture(int32_t /*sprite*/, int32_t /*frame*/) { return -1; }
  virtual int64_t Background_GetTexture(int32_t /*background*/) { return -1; }
  virtual int64_t Font_GetTexture(int32_t /*font*/) { return -1; }

  // Sprite drawing by index (frames wrap: -1 is the last); an index that names no sprite draws
  // nothing. Colours are 24-bit blue-green-red, angles degrees.
  virtual void Sprite_Draw(int32_t /*sprite*/, int32_t /*frame*/, float /*x*/, float /*y*/, float /*xscale*/,
                           float /*yscale*/, float /*angle*/, uint32_t /*colour*/, float /*alpha*/) {}
  // Frame at (x, y) with scales 1, angle 0, white and the current draw alpha.
  virtual void Sprite_DrawSimple(int32_t /*sprite*/, int32_t /*frame*/, float /*x*/, float /*y*/) {}
  virtual void Sprite_DrawStretched(int32_t /*sprite*/, int32_t /*frame*/, float /*x*/, float /*y*/, float /*width*/,
                                    float /*height*/, uint32_t /*colour*/, float /*alpha*/) {}
  virtual void Sprite_DrawPart(int32_t /*sprite*/, int32_t /*frame*/, float /*left*/, float /*top*/, float /*width*/,
                               float /*height*/, float /*x*/, float /*y*/, float /*xscale*/, float /*yscale*/,
                               uint32_t /*colour*/, float /*alpha*/) {}
  virtual void Sprite_DrawGeneral(int32_t /*sprite*/, int32_t /*frame*/, float /*left*/, float /*top*/,
                                  float /*width*/, float /*height*/, float /*x*/, float /*y*/, float /*xscale*/,
                                  float /*yscale*/, float /*angle*/, uint32_t /*c1*/, uint32_t /*c2*/, uint32_t /*c3*/,
                                  uint32_t /*c4*/, float /*alpha*/) {}
  // Four free corners: top-left, top-right, bottom-right, bottom-left.
  virtual void Sprite_DrawPos(int32_t /*sprite*/, int32_t /*frame*/, float /*x1*/, float /*y1*/, float /*x2*/,
                              float /*y2*/, float /*x3*/, float /*y3*/, float /*x4*/, float /*y4*/,
                              uint32_t /*colour*/, float /*alpha*/) {}
  // Repeated from (x, y) across the area (left, top, width, height) in the chosen directions.
  virtual void Sprite_DrawTiled(int32_t /*sprite*/, int32_t /*frame*/, float /*x*/, float /*y*/, float /*xscale*/,
                                float /*yscale*/, bool /*tileH*/, bool /*tileV*/, float /*areaLeft*/,
                                float /*areaTop*/, float /*areaWidth*/, float /*areaHeight*/, uint32_t /*colour*/,
                                float /*alpha*/) {}

  // Background drawing, as the sprite draws (origin 0, 0; no frames).
  virtual void Background_Draw(int32_t /*background*/, float /*x*/, float /*y*/) {}
  virtual void Background_DrawExt(int32_t /*background*/, float /*x*/, float /*y*/, float /*xscale*/,
                                  float /*yscale*/, float /*angle*/, uint32_t /*colour*/, float /*alpha*/) {}
  virtual void Background_DrawStretched(int32_t /*background*/, float /*x*/, float /*y*/, float /*width*/,
                                        float /*height*/, uint32_t /*colour*/, float /*alpha*/) {}
  // What a background is drawn from: its page entry, or (null) its own texture id in *texture;
  // false when there is no such background or the services cannot say (then draw through
  // Background_DrawPart). The room's tiles ask once a run of tiles.
  virtual bool Background_Source(int32_t /*background*/, TexturePageEntry** /*entry*/, int32_t* /*texture*/) {
    return false;
  }
  virtual void Background_DrawPart(int32_t /*background*/, float /*left*/, float /*top*/, float /*width*/,
                                   float /*height*/, float /*x*/, float /*y*/, float /*xscale*/, float /*yscale*/,
                                   uint32_t /*colour*/, float /*alpha*/) {}
  virtual void Background_DrawGeneral(int32_t /*background*/, float /*left*/, float /*top*/, float /*width*/,
                                      float /*height*/, float /*x*/, float /*y*/, float /*xscale*/, float /*yscale*/,
                                      float /*angle*/, uint32_t /*c1*/, uint32_t /*c2*/, uint32_t /*c3*/,
                                      uint32_t /*c4*/, float /*alpha*/) {}
  virtual void Background_DrawTiled(int32_t /*background*/, float /*x*/, float /*y*/, float /*xscale*/,
                                    float /*yscale*/, bool /*tileH*/, bool /*tileV*/, float /*areaLeft*/,
                                    float /*areaTop*/, float /*areaWidth*/, float /*areaHeight*/,
                                    uint32_t /*colour*/, float /*alpha*/) {}

  // Image decoding for textures
  // A PNG, JPEG or GIF (by their first bytes), else a BMP file, as pixel words 0xAARRGGBB (bytes
  // blue, green, red, alpha), rows top first; false (pixels empty) when nothing decodes. Only
  // the bytes the image needs are read, never past length.
  virtual bool Image_Decode(const unsigned char* /*data*/, size_t /*length*/, std::vector<uint32_t>* /*pixels*/,
                            int* /*width*/, int* /*height*/) {
    return false;
  }
  // The same image handed to sink a band of rows at a time, top band first: a PNG is decoded
  // through one block of a few rows, never one of the whole image. False when nothing decodes or
  // the sink stopped; bands may have been handed over by then.
  virtual bool Image_DecodeRows(const unsigned char* data, size_t length, ImageRowSink* sink) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    return Image_Decode(data, length, &pixels, &width, &height) && sink->Begin(width, height) &&
           sink->Rows(0, height, pixels.data());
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
