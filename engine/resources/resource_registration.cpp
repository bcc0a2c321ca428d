// The resource modules' side of the service interface that the world model and rendering call.
#include "engine/core/builtin_registrars.h"
#include "engine/core/memory_stream.h"
#include "engine/core/seams/resource_services.h"
#include "engine/resources/background.h"
#include "engine/resources/bitmap.h"
#include "engine/resources/bitmap32.h"
#include "engine/resources/font.h"
#include "engine/resources/image_decoding.h"
#include "engine/resources/path.h"
#include "engine/resources/resource_builtins.h"
#include "engine/resources/skeleton.h"
#include "engine/resources/skeleton_builtins.h"
#include "engine/resources/sprite.h"

namespace {

// A BMP file's pixels through TBitmap (24- and 32-bit files and 8-bit palettes).
bool DecodeBMP(const unsigned char* data, size_t length, std::vector<uint32_t>* pixels, int* width, int* height) {
  // The length is tested before the two letters are read, and its upper limit is there because the
  // stream counts in int32_t. The caller has to rule out null data.
  if (length < 2 || length > size_t(INT32_MAX) || data[0] != 'B' || data[1] != 'M') return false;
  MemoryStream stream{int32_t(length)};
  stream.WriteBytes(data, int32_t(length));
  // Writing left the position at the end; the bitmap has to be read from the start.
  stream.SetPosition(0);
  TBitmap bitmap;
  if (!bitmap.LoadFromStream(&stream)) return false;
  CBitmap32 converted(&bitmap, false, false, false);
  if (!converted.IsValid()) return false;
  const uint32_t* words = converted.GetBits();
  // The words are copied out because the converted bitmap is gone when the function returns. The
  // factors are widened first so that the product is not computed in int.
  pixels->assign(words, words + size_t(converted.GetWidth()) * size_t(converted.GetHeight()));
  *width = converted.GetWidth();
  *height = converted.GetHeight();
  return true;
}

// The interface passes skeletons as untyped pointers, and this cast checks nothing: the pointer
// must come from Skeleton_Create or Skeleton_Copy.
CSkeletonInstance* AsSkeleton(void* state) { return static_cast<CSkeletonInstance*>(state); }

// Adapter between the service interface and the resource tables. It holds no data of its own:
// resources are looked up by index on each call, so callers keep numbers rather than pointers.
// Where a lookup is tested here, a missing resource gives a neutral answer (false, null, 0 or -1)
// or the call does nothing.
class ResourceServicesImpl final : public ResourceServices {
 public:
  void* Skeleton_Create(int32_t sprite) override {
    const CSprite* s = Sprite_Get(sprite);
    // The tests run from left to right, so the skeleton is touched only for a skeletal sprite that
    // has one.
    if (!s || s->kind != kSpriteSkeletal || !s->skeleton || !s->skeleton->IsValid()) return nullptr;
    // The caller owns the new instance and gives it back through Skeleton_Delete.
    return new CSkeletonInstance(*s->skeleton);
  }
  // The cast back to the real type is needed for the destructor to run; deleting null does
  // nothing.
  void Skeleton_Delete(void* skeleton) override { delete AsSkeleton(skeleton); }
  void* Skeleton_Copy(const void* skeleton) override {
    if (!skeleton) return nullptr;
    // release() hands the copy over from its smart pointer, so the caller must delete it just like
    // a created one.
    return CSkeletonInstance::CopyOf(*static_cast<const CSkeletonInstance*>(skeleton)).release();
  }
  float Skeleton_GetDuration(const void* skeleton) override {
    // Two cases lead to duration 0: no skeleton, and a skeleton with no current animation.
    const skel::Animation* a = skeleton ? static_cast<const CSkeletonInstance*>(skeleton)->CurrentAnimation() : nullptr;
    return a ? a->duration : 0;
  }
  bool Skeleton_GetBoundingBox(void* skeleton, const SkeletonPose& pose, CollisionRect* out) override {
    // For a null skeleton the answer is false and the rectangle is left as it was; the collision
    // tests below guard null the same way.
    return skeleton && AsSkeleton(skeleton)->GetBoundingBox(out, pose);
  }
  bool Skeleton_CollidePoint(void* skeleton, const SkeletonPose& pose, float x, float y) override {
    return skeleton && AsSkeleton(skeleton)->CollidePoint(pose, x, y);
  }
  bool Skeleton_CollideLine(void* skeleton, const SkeletonPose& pose, float x1, float y1, float x2, float y2) override {
    return skeleton && AsSkeleton(skeleton)->CollideLine(pose, x1, y1, x2, y2);
  }
  bool Skeleton_CollideRectangle(void* skeleton, const SkeletonPose& pose, float x1, float y1, float x2,
                                 float y2) override {
    return skeleton && AsSkeleton(skeleton)->CollideRectangle(pose, x1, y1, x2, y2);
  }
  bool Skeleton_CollideEllipse(void* skeleton, const SkeletonPose& pose, const CollisionRect& r) override {
    return skeleton && AsSkeleton(skeleton)->CollideEllipse(pose, r);
  }
  bool Skeleton_CollideSkeleton(void* skeleton, const SkeletonPose& pose, void* other,
                                const SkeletonPose& otherPose) override {
    // Both skeletons must be present, and each is tested in its own pose.
    return skeleton && other && AsSkeleton(skeleton)->CollideSkeleton(pose, *AsSkeleton(other), otherPose);
  }
  bool Skeleton_CollideSprite(void* skeleton, const SkeletonPose& pose, int32_t sprite, const CollisionRect& box,
                              const SkeletonPose& otherPose) override {
    return skeleton && AsSkeleton(skeleton)->CollideSprite(pose, Sprite_Get(sprite), box, otherPose);
  }
  // The leading :: is essential in these forwards: without it the name would find this member
  // first and the call would recurse.
  void Path_Init() override { ::Path_Init(); }
  void Path_Free() override { ::Path_Free(); }
  void Sprite_Free() override { ::Sprite_Free(); }
  void Background_Free() override { ::Background_Free(); }
  void Background_InitTextures() override { ::Background_InitTextures(); }
  void Sprite_InitTextures() override { ::Sprite_InitTextures(); }

  bool Sprite_GetInfo(int32_t index, SpriteInfo* out) override {
    const CSprite* s = Sprite_Get(index);
    // A false return leaves the caller's structure untouched, so it must not be read then.
    if (!s) return false;
    *out = SpriteInfo{s->width,   s->height,     s->xOrigin,    s->yOrigin, s->bboxLeft, s->bboxTop,
                      s->bboxRight, s->bboxBottom, s->frameCount, s->precise, s->kind};
    return true;
  }
  int32_t Sprite_Kind(int32_t index) override {
    const CSprite* s = Sprite_Get(index);
    // A missing sprite reports -1.
    return s ? s->kind : -1;
  }
  int Sprite_Find(const char* name) override { return ::Sprite_Find(name); }
  int Sprite_Count() override { return ::Sprite_Number(); }
  // A table can have empty slots, so a caller that walks the indices has to expect null among the
  // names.
  const char* Sprite_NameAt(int index) override { return ::Sprite_Exists(index) ? ::Sprite_Name(index) : nullptr; }
  int Background_Count() override { return ::Background_Count(); }
  const char* Background_NameAt(int index) override {
    return ::Background_Exists(index) ? ::Background_Name(index) : nullptr;
  }
  int Path_Count() override { return ::Path_Count(); }
  // The path count includes absent entries, which is why existence is tested before the name is
  // asked for.
  const char* Path_NameAt(int index) override { return ::Path_Exists(index) ? ::Path_Name(index) : nullptr; }
  int Font_Count() override { return ::Font_Count(); }
  const char* Font_NameAt(int index) override { return ::Font_Exists(index) ? ::Font_Name(index) : nullptr; }
  int64_t Sprite_GetTexture(int32_t sprite, int32_t frame) override {
    const CSprite* s = Sprite_Get(sprite);
    // The value -1 stands for no texture, and PrefetchTextureHandle skips it.
    return s ? s->GetTexture(frame) : -1;
  }
  int64_t Background_GetTexture(int32_t background) override {
    const CBackground* b = Background_Get(background);
    return b ? b->GetTexture() : -1;
  }
  int64_t Font_GetTexture(int32_t font) override {
    const CFontRW* f = Font_Get(font);
    return f ? f->GetTexture() : -1;
  }
  int Background_Find(const char* name) override { return ::Background_Find(name); }
  int Path_Find(const char* name) override { return ::Path_Find(name); }
  bool Background_GetSize(int32_t index, int32_t* width, int32_t* height) override {
    const CBackground* b = Background_Get(index);
    // Width and height are written only for an existing background.
    if (!b) return false;
    *width = b->width;
    *height = b->height;
    return true;
  }

  bool Sprite_ReplaceKeepingSettings(int32_t index, const char* file, int32_t frames) override {
    const CSprite* s = Sprite_Get(index);
    if (!s) return false;
    // The flags and the origin are read from the sprite as it is now and passed back in, so the
    // caller supplies just the file and the frame count.
    return ::Sprite_Replace(index, file, frames, s->precise, s->transparent, s->smooth, s->preload, s->xOrigin,
                            s->yOrigin);
  }
  bool Background_ReplaceKeepingSettings(int32_t index, const char* file) override {
    const CBackground* b = Background_Get(index);
    if (!b) return false;
    // As with sprites, the present transparency, smoothing and preload settings are passed along
    // with the new file.
    return ::Background_Replace(index, file, b->GetTransparent(), b->GetSmooth(), b->GetPreload());
  }

  bool Sprite_PreciseCollision(int32_t sprite1, const SpritePlacement& at1, int32_t sprite2,
                               const SpritePlacement& at2) override {
    const CSprite* a = Sprite_Get(sprite1);
    const CSprite* b = Sprite_Get(sprite2);
    // Both sprites must exist before the test, and each is judged at its own placement.
    return a && b && a->PreciseCollision(at1, b, at2);
  }
  bool Sprite_CollidePoint(int32_t sprite, const SpritePlacement& at, int32_t px, int32_t py) override {
    const CSprite* s = Sprite_Get(sprite);
    // A missing sprite collides with nothing; the rectangle, ellipse and line tests follow the
    // same rule.
    return s && s->CollidePoint(at, px, py);
  }
  bool Sprite_CollideRectangle(int32_t sprite, const SpritePlacement& at, const CollisionRect& r) override {
    const CSprite* s = Sprite_Get(sprite);
    return s && s->CollideRectangle(at, r);
  }
  bool Sprite_CollideEllipse(int32_t sprite, const SpritePlacement& at, const CollisionRect& r) override {
    const CSprite* s = Sprite_Get(sprite);
    return s && s->CollideEllipse(at, r);
  }
  bool Sprite_CollideLine(int32_t sprite, const SpritePlacement& at, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2) override {
    const CSprite* s = Sprite_Get(sprite);
    return s && s->CollideLine(at, x1, y1, x2, y2);
  }

  bool Path_Exists(int32_t index) override { return ::Path_Exists(index); }
  float Path_GetLength(int32_t index) override {
    const CPath* p = Path_Get(index);
    // A result of 0 can mean a missing path or one without extent; Path_Exists tells them apart.
    return p ? p->GetLength() : 0;
  }
  bool Path_GetPosition(int32_t index, float t, float* x, float* y, float* speed) override {
    const CPath* p = Path_Get(index);
    if (!p) return false;
    // An existing path without points still returns true, with position (0, 0) and speed 100. Only
    // a missing path returns false and leaves the outputs alone.
    p->GetPosition(t, x, y, speed);
    return true;
  }
  // Gives the same number as Path_Count, since both read the size of the path table.
  int32_t Path_Number() override { return ::Path_Number(); }
  void Path_Clear(int32_t index) override {
    // The path itself stays in the table with its settings; only its points go.
    if (CPath* p = Path_Get(index)) p->Clear();
  }
  void Path_AddPoint(int32_t index, float x, float y, float speed) override {
    // Each added point rebuilds the whole polyline, so a long series is cheaper through
    // Path_AddPoints, which rebuilds once.
    if (CPath* p = Path_Get(index)) p->AddPoint(x, y, speed);
  }
  void Path_AddPoints(int32_t index, const float* points, int32_t count) override {
    // The array must hold three floats per point, so count is a third of its length; a count of 0
    // or less changes nothing.
    if (CPath* p = Path_Get(index)) p->AddPoints(points, count);
  }
  void Path_SetKind(int32_t index, int32_t kind) override {
    // Kind 1 is smooth, and any other value becomes straight.
    if (CPath* p = Path_Get(index)) p->SetKind(kind);
  }
  void Path_SetClosed(int32_t index, bool closed) override {
    if (CPath* p = Path_Get(index)) p->SetClosed(closed);
  }
  void Path_Reverse(int32_t index) override {
    // This changes the stored path, so whatever uses the same index sees the new direction.
    if (CPath* p = Path_Get(index)) p->Reverse();
  }
  void Path_Draw(int32_t index, float x, float y, bool absolute) override {
    // With absolute false the start of the path is moved onto (x, y); with true, (x, y) is added
    // to each point.
    if (const CPath* p = Path_Get(index)) p->Draw(x, y, absolute);
  }

  void Sprite_Draw(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                   uint32_t colour, float alpha) override {
    // Drawing a missing sprite is silently skipped, here and in the variants below.
    if (const CSprite* s = Sprite_Get(sprite)) s->Draw(frame, x, y, xscale, yscale, angle, colour, alpha);
  }
  void Sprite_DrawSimple(int32_t sprite, int32_t frame, float x, float y) override {
    if (const CSprite* s = Sprite_Get(sprite)) s->DrawSimple(frame, x, y);
  }
  void Sprite_DrawStretched(int32_t sprite, int32_t frame, float x, float y, float width, float height,
                            uint32_t colour, float alpha) override {
    if (const CSprite* s = Sprite_Get(sprite)) s->DrawStretched(frame, x, y, width, height, colour, alpha);
  }
  void Sprite_DrawPart(int32_t sprite, int32_t frame, float left, float top, float width, float height, float x,
                       float y, float xscale, float yscale, uint32_t colour, float alpha) override {
    if (const CSprite* s = Sprite_Get(sprite))
      s->DrawPart(frame, left, top, width, height, x, y, xscale, yscale, colour, alpha);
  }
  void Sprite_DrawGeneral(int32_t sprite, int32_t frame, float left, float top, float width, float height, float x,
                          float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                          uint32_t c4, float alpha) override {
    // Unlike Sprite_DrawPart this passes an angle and four separate colours.
    if (const CSprite* s = Sprite_Get(sprite))
      s->DrawGeneral(frame, left, top, width, height, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha);
  }
  void Sprite_DrawPos(int32_t sprite, int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3,
                      float x4, float y4, uint32_t colour, float alpha) override {
    if (const CSprite* s = Sprite_Get(sprite)) s->DrawPos(frame, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha);
  }
  void Sprite_DrawTiled(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale, bool tileH,
                        bool tileV, float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                        float alpha) override {
    // tileH and tileV are separate switches for the two directions, and the area is given as a
    // corner plus a size.
    if (const CSprite* s = Sprite_Get(sprite))
      s->DrawTiled(frame, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop, areaWidth, areaHeight, colour,
                   alpha);
  }

  void Background_Draw(int32_t background, float x, float y) override {
    // The background calls mirror the sprite ones but take no frame.
    if (const CBackground* b = Background_Get(background)) b->Draw(x, y);
  }
  void Background_DrawExt(int32_t background, float x, float y, float xscale, float yscale, float angle,
                          uint32_t colour, float alpha) override {
    if (const CBackground* b = Background_Get(background)) b->DrawExt(x, y, xscale, yscale, angle, colour, alpha);
  }
  void Background_DrawStretched(int32_t background, float x, float y, float width, float height, uint32_t colour,
                                float alpha) override {
    if (const CBackground* b = Background_Get(background)) b->DrawStretched(x, y, width, height, colour, alpha);
  }
  bool Background_Source(int32_t background, TexturePageEntry** entry, int32_t* texture) override {
    const CBackground* b = Background_Get(background);
    // Tested before the outputs are set, so on false both keep their old values. On success the
    // entry is handed out as a pointer, not as a copy of its contents.
    if (!b) return false;
    *entry = b->entry;
    *texture = b->texture;
    return true;
  }
  void Background_DrawPart(int32_t background, float left, float top, float width, float height, float x, float y,
                           float xscale, float yscale, uint32_t colour, float alpha) override {
    if (const CBackground* b = Background_Get(background))
      b->DrawPart(left, top, width, height, x, y, xscale, yscale, colour, alpha);
  }
  void Background_DrawGeneral(int32_t background, float left, float top, float width, float height, float x,
                              float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                              uint32_t c4, float alpha) override {
    // The four colours and the angle are passed on in the same order as for sprites.
    if (const CBackground* b = Background_Get(background))
      b->DrawGeneral(left, top, width, height, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha);
  }
  void Background_DrawTiled(int32_t background, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                            float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                            float alpha) override {
    if (const CBackground* b = Background_Get(background))
      b->DrawTiled(x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
  }

  bool Image_Decode(const unsigned char* data, size_t length, std::vector<uint32_t>* pixels, int* width,
                    int* height) override {
    // The general decoder goes first, and the BMP route is tried only when it fails.
    if (DecodeImageFile(data, length, pixels, width, height)) return true;
    // DecodeBMP reads the first bytes directly, so null data is stopped here.
    if (data && DecodeBMP(data, length, pixels, width, height)) return true;
    // A decoder may have left pixels behind before it failed; clearing them and setting both sizes
    // to -1 gives failure one clear shape.
    pixels->clear();
    *width = *height = -1;
    return false;
  }
  bool Image_DecodeRows(const unsigned char* data, size_t length, ImageRowSink* sink) override {
    // These are the first four bytes of the PNG signature, 0x89 then "PNG"; the length is tested
    // before they are read.
    if (data && length >= 4 && data[0] == 0x89 && data[1] == 0x50 && data[2] == 0x4E && data[3] == 0x47)
      return DecodePNGRows(data, length, sink);
    // Other formats use the base class's row reading. The qualified name calls that version
    // directly instead of coming back to this override.
    return ResourceServices::Image_DecodeRows(data, length, sink);
  }
  bool GetPNGSize(const unsigned char* data, size_t length, int* width, int* height) override {
    return ::GetPNGSize(data, length, width, height, false);
  }

  void Font_Free() override { ::Font_Free(); }
  void Font_InitTextures() override { ::Font_InitTextures(); }
  int Font_Find(const char* name) override { return ::Font_Find(name); }
  bool Font_Exists(int32_t index) override { return ::Font_Exists(index); }
  // The caller sees the font through its TextFont base, so the interface need not know CFontRW.
  TextFont* Font_GetTextFont(int32_t index) override { return ::Font_Get(index); }
  TextFont* Font_CreateDebugFont(const unsigned char* rectangles, int first, int last, int textureId) override {
    return CFontRW::CreateDebugFont(rectangles, first, last, textureId);
  }
};

}  // namespace

// Connects the resource modules to the engine: the service object goes into its slot, then the
// chunk readers and the built-in registrars are added. The PATH reader has to be registered before
// a game's chunks are walked, or its paths are not loaded.
void Resources_RegisterServices() {
  // Static because the slot is given its address, which has to stay valid after this function
  // returns.
  static ResourceServicesImpl services;
  ResourceServiceSlot().Set(&services);
  Sprite_RegisterChunkReader();
  Background_RegisterChunkReader();
  Path_RegisterChunkReader();
  Font_RegisterChunkReader();
  // The function is handed over here, not called; the built-ins are added when the registrar is
  // run.
  Runner_AddBuiltinRegistrar("Resource", RegisterResourceFunctions);
  // The skeleton rows stand in "Graphic" between rendering's surface rows and its anti-aliasing rows.
  Runner_AddBuiltinRegistrar("Graphic", RegisterSkeletonFunctions, kGraphicRankSkeleton);
}
