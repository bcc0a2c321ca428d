// Sprites: the image resources through which instances draw and collide. A sprite holds frames of
// one size with an origin, a bounding box and optional one-byte-a-pixel collision masks; its frames
// are texture-page entries in the game data (SPRT chunk), or frame images with textures and page
// entries of its own. The sprite table owns every sprite and its name; ids are slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/seams/resource_services.h"

class CBitmap32;
class CSkeletonSprite;
class DataImage;
class TBitmap;
struct ChunkView;
struct TexturePageEntry;
struct VectorData;

enum SpriteKind : int32_t { kSpriteBitmap = 0, kSpriteVector = 1, kSpriteSkeletal = 2 };
enum BBoxMode : int32_t { kBBoxAutomatic = 0, kBBoxFullImage = 1, kBBoxManual = 2 };
// Shapes of CSprite::CreateCollisionMask.
enum MaskShape : int32_t { kMaskPrecise = 0, kMaskRectangle = 1, kMaskEllipse = 2, kMaskDiamond = 3 };

// What a load at run time takes besides the bytes.
struct SpriteLoadOptions {
  const char* path = nullptr;
  int32_t frames = 1;
  bool precise = false;
  bool removeBack = false;
  bool smooth = false;
  bool preload = false;  // accepted, not used: loaded images are always preloaded
  int32_t xOrigin = 0, yOrigin = 0;
  bool keepAlpha = false;  // the image's own alpha instead of the converted one
};

// The frame count a skeletal sprite reports.
constexpr int32_t kSkeletalFrameCount = 2147483647;

// Where the data file keeps a vector or skeletal sprite's own data (read by their modules).
struct SpriteKindData {
  size_t offset = 0;  // from the image's first byte; 0 = none
  // Skeletal: the JSON, atlas and page-image lengths and the page's size; the three byte runs
  // follow one another from offset.
  uint32_t jsonLength = 0, atlasLength = 0, imageLength = 0;
  int32_t pageWidth = 0, pageHeight = 0;
};

// Bytes in a row of a packed mask (one bit a pixel).
inline size_t PackedMaskRowBytes(int32_t width) { return (size_t(width) + 7) / 8; }

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // Frees everything the sprite holds and gives the fields their first values.
  void Reset();
  // One SPRT entry at an offset of the image; false (with the reason in *error) when any of its
  // offsets, counts or masks leaves the image.
  bool LoadFromChunk(const DataImage& image, size_t entry, const char** error);

  // Own textures and page entries of the frame images (not for sprites of the data file).
  void CreateTextures();
  void FreeTextures();
  void BuildPageEntries();
  // A frame's texture handle: its page entry's handle, or its own texture id; -1 for none.
  int64_t GetTexture(int32_t frame) const;
  CollisionRect GetFrameBounds(int32_t frame) const;
  // The frame image as a new bitmap; null without frame images or for a frame out of range.
  std::unique_ptr<TBitmap> GetBitmap(int32_t frame) const;
  // True when the frames draw from page entries the sprite did not make (the data file's).
  bool UsesDataPageEntries() const { return hasPageEntries && !ownsPageEntries; }
  // The largest distance from the origin to a frame corner, each rounded up.
  void ComputeRadius();

  // Loading at run time (sprite_load.cpp). Each load resets the sprite first; the frames of an
  // image strip are cut at the image width divided by the frame count (below 1 counts as 1).
  bool LoadFromFile(const SpriteLoadOptions& options);
  bool LoadVectorFile(const char* path, int32_t xOrigin, int32_t yOrigin);
  // Vector data (vector_sprite.cpp): the block at [offset, end) of an image read with the origin;
  // false with the reason in *error when it is damaged (the sprite is then left as it was).
  bool LoadVector(const DataImage& image, size_t offset, size_t end, int32_t xOrigin, int32_t yOrigin,
                  std::string* error);
  // The run-length masks of the vector data expanded (precise sprites only).
  void SetVectorMasks();
  // The bitmap and gradient textures of the vector data (made once).
  void CreateVectorTextures();
  void FreeVectorData();
  bool LoadPNG(const uint8_t* data, size_t length, const SpriteLoadOptions& options);
  bool LoadJPEG(const uint8_t* data, size_t length, const SpriteLoadOptions& options);
  bool LoadGIF(const uint8_t* data, size_t length, const SpriteLoadOptions& options);
  // The decoded pixel words are taken over: a one-frame strip keeps them as its frame.
  bool LoadFromPixels(std::vector<uint32_t>&& pixels, int32_t w, int32_t h, const SpriteLoadOptions& options);
  // At most one frame a column; a frame larger than a texture or page entry holds is refused
  // with a message and becomes a red placeholder of the largest size they hold.
  void LoadStrip(std::vector<uint32_t>&& pixels, int32_t imageWidth, int32_t imageHeight, bool removeBack,
                 bool smoothEdges, int32_t frames, bool keepAlpha);

  // Copies and edits (sprite_edit.cpp). Edits need frame images: a sprite of the data file has
  // to be duplicated first.
  void CopyFrom(const CSprite& source);
  bool ReadBitmapsFromPages();
  void CreateFromBitmap(TBitmap* bitmap, bool isPrecise, bool removeBack, bool smoothEdges, bool isPreload,
                        int32_t xOrig, int32_t yOrig, bool keepAlpha);
  void AddFrameFromBitmap(TBitmap* bitmap, bool removeBack, bool smoothEdges, bool keepAlpha);
  void Merge(const CSprite& source);
  void SetAlphaFromSprite(const CSprite& source);
  // Textures, page entries, bounding box and masks made again from the frame images.
  void RebuildFromBitmaps();

  // Bounding box and masks.
  void SetBBox(const CollisionRect& box);
  void SetBBoxMode(int32_t mode);
  void ComputeBoundingBox();
  void CreateMasks();
  void SetPrecise(bool on);
  void CreateCollisionMask(bool separate, int32_t mode, const CollisionRect& box, int32_t shape, int32_t tolerance);
  void BuildMask(const std::vector<uint8_t>* other, std::vector<uint8_t>* target, const CBitmap32* frame,
                 int32_t shape, int32_t tolerance) const;
  void FreeMasks();
  // The mask a frame uses (frame mod mask count); null without masks.
  const uint8_t* MaskOf(int32_t frame) const;

  // Pixel tests (the instance code has compared the boxes first).
  bool PreciseCollision(const SpritePlacement& mine, const CSprite* other, const SpritePlacement& theirs) const;
  bool CollidePoint(const SpritePlacement& at, int32_t px, int32_t py) const;
  bool CollideRectangle(const SpritePlacement& at, const CollisionRect& rect) const;
  bool CollideEllipse(const SpritePlacement& at, const CollisionRect& rect) const;
  bool CollideLine(const SpritePlacement& at, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;

  // The seven draws (angles in degrees, colours blue-green-red).
  void Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
            float alpha) const;
  void DrawSimple(int32_t frame, float x, float y) const;
  void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour,
                     float alpha) const;
  void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                float yscale, uint32_t colour, float alpha) const;
  void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                   float alpha) const;
  void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               uint32_t colour, float alpha) const;
  void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                 float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                 float alpha) const;
  // Vector frames (vector_sprite_draw.cpp); the angle in degrees.
  void DrawVector(int32_t frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha) const;
  void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, float areaLeft, float areaTop,
                       float areaWidth, float areaHeight, uint32_t colour, float alpha) const;

  int32_t bboxMode = kBBoxAutomatic;
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  int32_t frameCount = 0;
  int32_t width = 1, height = 1;
  int32_t xOrigin = 0, yOrigin = 0;
  int32_t radius = 0;
  bool precise = true;
  bool hasMasks = false;
  bool transparent = true;
  bool smooth = false;
  bool preload = true;
  bool ownsPageEntries = false;
  int32_t ownEntryCount = 0;
  // width x height bytes each, 1 = solid. A sprite of the data file keeps its masks packed in
  // the data (rows of ceil(width / 8) bytes, most significant bit first, from storedMasks) and
  // unpacks a frame's mask when it is first read: start-up touches none of them.
  mutable std::vector<std::vector<uint8_t>> masks;
  const uint8_t* storedMasks = nullptr;
  std::vector<std::unique_ptr<CBitmap32>> bitmaps;
  std::vector<int32_t> textures;  // -1 once freed
  bool hasPageEntries = false;    // the page-entry array is present (possibly empty)
  std::vector<TexturePageEntry*> pageEntries;
  std::vector<std::unique_ptr<TexturePageEntry>> ownEntries;
  SpriteKindData kindData;
  std::string name;
  int32_t index = 0;
  int32_t kind = kSpriteBitmap;
  bool vectorFromData = false;
  std::unique_ptr<VectorData> vector;  // kind 1: items and frames
  std::unique_ptr<CSkeletonSprite> skeleton;  // kind 2: absent when its data did not read

 private:
  void FreeOwnEntries();
  // The frame index by the frame rule; -1 when the sprite has no frames.
  int32_t WrapFrame(int32_t frame) const;
  void ReportDrawError() const;
  template <typename EntryDraw, typename TextureDraw>
  void DrawFrame(int32_t f, EntryDraw entryDraw, TextureDraw textureDraw) const;
};

// The sprite table.
void Sprite_Init();
// The SPRT reader (registered with the chunk walk).
bool Sprite_Load(const ChunkView& chunk);
void Sprite_InitTextures();
int32_t Sprite_Number();
bool Sprite_Exists(int32_t id);
const char* Sprite_Name(int32_t id);
int32_t Sprite_Find(const char* name);
CSprite* Sprite_Get(int32_t id);
bool Sprite_Delete(int32_t id);
void Sprite_DeleteAll();
void Sprite_Free();
void Sprite_Quit();
// Registers the SPRT reader with the game-data walk.
void Sprite_RegisterChunkReader();

// Run-time slots. A new slot is appended, named "__newsprite<index>" and given an empty sprite;
// a failed load gives it back, so the next addition reuses the index and the name.
int32_t Sprite_NewSlot();
void Sprite_GiveBackSlot(int32_t id);
// The slot's sprite, constructed when the slot is empty; null outside the table.
CSprite* Sprite_Ensure(int32_t id);
// Writes the slot's index and name into its sprite.
void Sprite_Stamp(int32_t id);

// Sprites loaded at run time (sprite_load.cpp): files from the save area or the program's side,
// or URLs, whose images arrive later with the image-loaded event (60).
int32_t Sprite_Add(const char* path, int32_t frames, bool precise, bool removeBack, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_AddAlpha(const char* path, int32_t frames, bool precise, bool preload, int32_t xOrigin,
                        int32_t yOrigin);
bool Sprite_Replace(int32_t id, const char* path, int32_t frames, bool precise, bool removeBack, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin);
bool Sprite_ReplaceAlpha(int32_t id, const char* path, int32_t frames, bool precise, bool preload, int32_t xOrigin,
                         int32_t yOrigin);
struct HTTP_REQ_CONTEXT;
// The completion of a URL load: builds the event map (its id through mapId), decodes the image
// into the slot when it arrived, and answers the event sub-number 60.
int32_t Sprite_HttpCallback(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapId);
void Sprite_HttpRelease(HTTP_REQ_CONTEXT* request);

// Copies (sprite_edit.cpp).
int32_t Sprite_CreateEmpty();
int32_t Sprite_Duplicate(int32_t id);
bool Sprite_Assign(int32_t destination, int32_t source);
