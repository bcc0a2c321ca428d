// Backgrounds: single images drawn behind or before a room's instances, tiled over views, used as
// tile sets or drawn by the game. Those of the data file (BGND chunk) draw through a page entry;
// those made at run time keep their own pixels and texture. The background table owns every
// background and its name; ids are slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBitmap32;
class DataImage;
class TBitmap;
struct HTTP_REQ_CONTEXT;
struct ChunkView;
struct TexturePageEntry;

class CBackground {
 public:
  CBackground() = default;
  ~CBackground();
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  bool GetTransparent() const { return transparent; }
  bool GetSmooth() const { return smooth; }
  bool GetPreload() const { return preload; }
  // The page entry's handle when there is one, else the own texture id.
  int64_t GetTexture() const;

  // One BGND entry at an offset of the image; false when it leaves the image.
  bool LoadFromChunk(const DataImage& image, size_t entry);
  // A texture of its own from its bitmap (-1 without one), preloaded when asked.
  void CreateTexture();
  void FreeTexture();

  // Images made at run time (background_edit.cpp); each replaces what the background held and
  // makes its texture.
  void Assign(const CBackground& other);
  // The page entry's rectangle read back from its texture page as an own bitmap; false when the
  // background has a bitmap already or nothing can be read.
  bool MakeOwnBitmap();
  void CreateFromBitmap(TBitmap* image, bool removeBack, bool smoothEdges, bool isPreload, bool keepAlpha);
  void CreateColour(int32_t w, int32_t h, uint32_t colour, bool isPreload);
  void CreateGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind, bool isPreload);
  void SetAlphaFromBackground(const CBackground& other);
  bool CreateFromPixels(const uint32_t* pixels, int32_t w, int32_t h, bool removeBack, bool smoothEdges,
                        bool isPreload, bool keepAlpha);
  bool LoadPNG(const uint8_t* data, size_t length, bool removeBack, bool smoothEdges, bool isPreload, bool keepAlpha);
  bool LoadJPEG(const uint8_t* data, size_t length, bool removeBack, bool smoothEdges, bool isPreload, bool keepAlpha);
  bool LoadGIF(const uint8_t* data, size_t length, bool removeBack, bool smoothEdges, bool isPreload, bool keepAlpha);
  // JPEG, GIF and PNG tried by their first bytes; "Failed to decode background data in <name>"
  // when none of them decodes.
  bool DecodeImage(const char* name, const uint8_t* data, size_t length, bool removeBack, bool smoothEdges,
                   bool isPreload, bool keepAlpha);
  // True whenever the file was found, decoded or not.
  bool LoadFromFile(const char* path, bool removeBack, bool smoothEdges, bool isPreload, bool keepAlpha);

  // The draws (angles in degrees, colours blue-green-red).
  void Draw(float x, float y) const;
  void DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) const;
  void DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) const;
  void DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                uint32_t colour, float alpha) const;
  void DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const;
  void DrawTiled(float x, float y, float xscale, float yscale, bool tileH, bool tileV, float areaLeft,
                 float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) const;

  int32_t width = 0, height = 0;
  bool transparent = false, smooth = false, preload = false;
  int32_t texture = -1;
  std::unique_ptr<CBitmap32> bitmap;
  TexturePageEntry* entry = nullptr;
};

// The background table.
void Background_Init();
// The BGND reader (registered with the chunk walk).
bool Background_Load(const ChunkView& chunk);
void Background_InitTextures();
int32_t Background_Number();
bool Background_Exists(int32_t index);
// The size of the background table (absent entries included).
int32_t Background_Count();
const char* Background_Name(int32_t index);
int32_t Background_Find(const char* name);
CBackground* Background_Get(int32_t index);
bool Background_Delete(int32_t index);
void Background_DeleteAll();
void Background_Free();
void Background_RegisterChunkReader();

// Run-time slots: appended, named "__newbackground<index>", holding an empty background.
int32_t Background_AddEmpty();
int32_t Background_CreateNew();
// Gives the newest slot back (a URL request that could not start).
void Background_GiveBackSlot(int32_t index);
// The slot's background, constructed when the slot is empty; null outside the table.
CBackground* Background_Ensure(int32_t index);

// Backgrounds added at run time (background_edit.cpp). A URL answers at once (a new index, or
// false for a replacement); its image arrives with the image-loaded event (60).
int32_t Background_Add(const char* name, bool removeBack, bool smooth, bool preload);
bool Background_Replace(int32_t index, const char* name, bool removeBack, bool smooth, bool preload);
int32_t Background_AddAlpha(const char* name, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload);
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t destination, int32_t source);
int32_t Background_HTTPCallback(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapId);
void Background_HTTPFree(HTTP_REQ_CONTEXT* request);
