// The texture table: every image the renderer samples is a texture id, the index of a slot that
// holds a `GRTexture` (the device texture with its system-memory copy, or the encoded image it
// will be made from when textures are created on demand) and the factors that turn image pixels
// into texture coordinates. Also the texture-page entries of the game data, the one resolver of
// texture handles, the white texture and the built-in image table.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <queue>
#include <unordered_set>
#include <vector>

#include "engine/render/device/render_device.h"
#include "engine/render/texture_coverage.h"

// One image packed on a texture page: a 22-byte record of the game data used in place (sprites,
// backgrounds and fonts keep pointers into the loaded data). Little-endian signed 16-bit fields.
struct [[gnu::packed]] TexturePageEntry {
  int16_t sourceX, sourceY, sourceWidth, sourceHeight;
  int16_t targetX, targetY, targetWidth, targetHeight;
  int16_t boundingWidth, boundingHeight;
  int16_t texturePage;  // the page's texture id once the pages are made
};
static_assert(sizeof(TexturePageEntry) == 22);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "page entries are read in place");

// Engine texture format codes.
enum : uint32_t {
  kTexFormatLibrary = 0,
  kTexFormatDXT1 = 1,
  kTexFormatDXT5 = 5,
  kTexFormatARGB = 6,
  kTexFormatD32 = 7,
  kTexFormatD24S8 = 8,
  kTexFormatR16F = 9,
  kTexFormatR32F = 10,
  kTexFormatARGB4444 = 11,
};

// GRTexture flag bits.
constexpr int32_t kTexFlagDirtyTarget = 1;   // drawn into since its texture was last refreshed
constexpr int32_t kTexFlagDefaultPool = 8;
constexpr int32_t kTexFlagManagedPool = 16;

constexpr int kTextureSizeLimit = 8192;  // what the packed size holds

// A texture's system copy comes from calloc: a large one is fresh zero pages that cost nothing
// until written (a render target's copy is seldom written at all).
struct SystemBlockFree {
  void operator()(uint8_t* block) const { std::free(block); }
};

struct GRTexture {
  uint32_t format = 0;
  uint32_t size = 0;  // bits 0-12 width - 1, 13-25 height - 1, 26-31 levels - 1
  int32_t flags = 0;
  bool renderTarget = false;
  // The device texture; for a render target also its drawn surface and depth-stencil buffer.
  std::unique_ptr<DeviceTexture> texture;
  std::unique_ptr<uint8_t[], SystemBlockFree> systemBlock;  // width x height x 4 + 16 zeroed bytes
  uint32_t* systemPixels = nullptr;        // the block from its first 16-byte boundary
  // Encoded image ("RAW ", PNG, ...) for creation on demand: a pointer into the game data, or
  // the bytes of `ownedSource` when the caller's data cannot be relied on to stay.
  const uint8_t* sourceData = nullptr;
  int32_t sourceLength = 0;
  std::vector<uint8_t> ownedSource;
  GRTexture* next = nullptr;
  GRTexture* previous = nullptr;  // so that a texture leaves the live list at once
  // Where its image can show, for a texture made from a decoded image (the data's pages); unknown
  // for anything drawn into or written from pixels.
  TextureCoverage coverage;

  int Width() const { return int(size & 0x1FFF) + 1; }
  int Height() const { return int((size >> 13) & 0x1FFF) + 1; }
  int Levels() const { return int(size >> 26) + 1; }
};

struct TextureSlot {
  GRTexture* texture = nullptr;
  int16_t width = 0, height = 0;
  float uScale = 0.0f, vScale = 0.0f;
  bool valid = false;
};

// What a creation reports about the image.
struct TextureImageInfo {
  int width = 0, height = 0, bitsPerPixel = 0, levels = 1;
  uint32_t format = 0;
};

// Module state: the table, the live-texture list and the settings.
struct TextureTableState {
  std::vector<std::unique_ptr<TextureSlot>> slots;
  GRTexture* list = nullptr;
  bool onDemand = false;      // "CreateTexturesOnDemand"
  bool decodeDeferred = false;  // see GR_Texture_SetDecodeDeferred
  int whiteTexture = -1;
  GRTexture* whiteObject = nullptr;
  const uint8_t* embeddedTable = nullptr;
  size_t embeddedSize = 0;
  std::unordered_set<const TexturePageEntry*> pageEntries;  // made by resources at run time
  // The invalid slots, lowest on top: a game that makes and frees thousands of textures finds
  // a slot without walking the table.
  std::priority_queue<int, std::vector<int>, std::greater<int>> freeSlots;
};
TextureTableState& Textures();
// Frees every texture and forgets every setting (tests, shutdown).
void GR_Texture_Reset();

// Texture ids
int GR_Texture_AllocSlot();
int GR_Texture_CreateEmpty(int width, int height, bool renderTarget);
int GR_Texture_AddGRTexture(GRTexture* texture, int width, int height);
int GR_Texture_CreateFromPixels(int width, int height, const uint8_t* data, size_t length);
int GR_Texture_CreateFromImageData(const uint8_t* data, size_t length, uint32_t flags);
// An 8-bit alpha image (width bytes a row) as white pixels with that alpha; -1 on failure.
int GR_Texture_CreateFromAlpha(int width, int height, const uint8_t* alpha);
void GR_Texture_Free(int id);
bool GR_Texture_Exists(int id);
GRTexture* GR_Texture_GetObject(int id);
// The slot of a usable id, else null.
TextureSlot* GR_Texture_GetSlot(int id);
float GR_Texture_GetUVWidth(int id);
float GR_Texture_GetUVHeight(int id);
void GR_Texture_Preload(int id);
void GR_Texture_SetPriority(int id, int priority);
void GR_Texture_ReleaseAllDevice();
void GR_Texture_ClearTable();
void GR_Texture_FreeAll();
void GR_Texture_Shutdown();
int GR_GetMaxTextureSize();
void GR_Texture_SetCreateOnDemand(bool on);
// While on, a texture that waits to be made from its encoded image (creation on demand, a page of
// the game data) is not decoded when drawn, and draws nothing: for a headless run that discards
// every frame's pixels, where decoding and uploading pages that are never seen was half the cost
// of a short session. Turned off, the next draw of each such texture makes it as before.
void GR_Texture_SetDecodeDeferred(bool on);
// A size rounded up to a power of two, at most the texture size limit.
int GR_Texture_RoundSize(int size);

// GRTexture operations
GRTexture* GRTexture_Create(int width, int height, bool renderTarget, uint32_t format);
GRTexture* GRTexture_CreateFromPixels(const uint32_t* pixels, int width, int height, TextureImageInfo* info);
GRTexture* GR_Texture_CreateFromMemory(const uint8_t* data, size_t length, TextureImageInfo* info, uint32_t format);
bool GRTexture_SetPixels(GRTexture* texture, int level, int width, int height, const void* pixels);
bool GRTexture_Upload(GRTexture* texture, int x, int y, int width, int height);
void SetupD3DTexture(GRTexture* texture);
void GRTexture_EnsureCreated(GRTexture* texture);
// Makes the device texture of one that waits for its first use (creation on demand, or a page of
// the game data); anything else is left as it is.
void GR_Texture_Prefetch(GRTexture* texture);
void GRTexture_ReleaseDevice(GRTexture* texture);
void GRTexture_Free(GRTexture* texture);
void GRTexture_SetPoolFlags(GRTexture* texture, int pool);

// Texture handles (what the texture built-ins take and give): a texture id, -1 for none, or a
// page entry. Only entries of the loaded game data's TPAG table and entries registered by the
// resources that made them count as entries; anything else names no texture.
struct TextureHandle {
  int textureId = -1;
  TexturePageEntry* entry = nullptr;
};
// True when the handle names a usable texture (a page entry's page must be usable too).
bool GR_Texture_ResolveHandle(int64_t handle, TextureHandle* out);
// The handle value of a page entry.
int64_t GR_Texture_EntryHandle(const TexturePageEntry* entry);
void GR_TexturePage_Register(TexturePageEntry* entry);
void GR_TexturePage_Unregister(TexturePageEntry* entry);

// The white texture (device start-up) and the built-in image table.
int GR_Texture_White();
void GR_Texture_CreateWhite();
void GR_Texture_SetEmbeddedTable(const uint8_t* table, size_t size);
GRTexture* GR_Texture_CreateFromEmbedded(int index);
// The PNG bytes of entry index of the built-in image table; false outside the table.
bool GR_Texture_EmbeddedImage(int index, const uint8_t** data, size_t* length);
