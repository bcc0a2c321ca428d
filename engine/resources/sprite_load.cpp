// Sprites loaded while the game runs: files from the save area or the program's side (PNG, JPEG
// and GIF told apart by their first bytes, cut into a strip of frames) and images fetched from
// URLs, which arrive with the image-loaded event. A failed addition gives its new slot back.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/core/memory_stream.h"
#include "engine/data/data_services.h"
#include "engine/online/online_services.h"
#include "engine/platform/platform_services.h"
#include "engine/resources/bitmap.h"
#include "engine/resources/bitmap32.h"
#include "engine/resources/image_decoding.h"
#include "engine/resources/sprite.h"

namespace {

constexpr int kImageLoadedEvent = 60;
constexpr int kHttpRequestKindSprite = 5;

// Option bits of a URL request.
constexpr int32_t kUrlPrecise = 1, kUrlRemoveBack = 2, kUrlSmooth = 4, kUrlPreload = 8;

// What a URL request keeps until its image arrives (owned by the request).
struct SpriteUrlRequest {
  int32_t slot;
  int32_t frames;
  int32_t xOrigin, yOrigin;
  int32_t options;
};

bool IsUrl(const char* path) { return std::strncmp(path, "http://", 7) == 0 || std::strncmp(path, "https://", 8) == 0; }

// True when the name ends with the extension, compared without regard to case.
bool HasExtension(const char* path, const char* extension) {
  const size_t n = std::strlen(path), e = std::strlen(extension);
  return n > e && strcasecmp(path + n - e, extension) == 0;
}

// A file is loadable when it is in the save area or on the program's side.
bool FileFound(const char* path) {
  PlatformServices& platform = PlatformService();
  return platform.LoadSave_SaveFileExists(path) || platform.LoadSave_FileExists(path);
}

bool IsJPEG(const uint8_t* d, size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }
bool IsGIF(const uint8_t* d, size_t n) { return n >= 4 && std::memcmp(d, "GIF8", 4) == 0; }
bool IsPNG(const uint8_t* d, size_t n) { return n >= 4 && d[0] == 0x89 && std::memcmp(d + 1, "PNG", 3) == 0; }

// Starts the URL request for a slot; false when it could not be started.
bool StartUrlLoad(int32_t slot, const char* url, const SpriteLoadOptions& o) {
  auto* request = new SpriteUrlRequest{slot, o.frames, o.xOrigin, o.yOrigin,
                                       (o.precise ? kUrlPrecise : 0) | (o.removeBack ? kUrlRemoveBack : 0) |
                                           (o.smooth ? kUrlSmooth : 0) | (o.preload ? kUrlPreload : 0)};
  if (OnlineService().HTTP_Get(url, kHttpRequestKindSprite, Sprite_HttpCallback, Sprite_HttpRelease, request))
    return true;
  delete request;
  return false;
}

SpriteLoadOptions Options(const char* path, int32_t frames, bool precise, bool removeBack, bool smooth, bool preload,
                          int32_t xOrigin, int32_t yOrigin, bool keepAlpha) {
  return SpriteLoadOptions{path, frames, precise, removeBack, smooth, preload, xOrigin, yOrigin, keepAlpha};
}

}  // namespace

// CSprite loaders ---------------------------------------------------------------------------

bool CSprite::LoadFromFile(const SpriteLoadOptions& o) {
  // Skeletal sprites (".json" with their atlas) are read by the skeletal module; without it a
  // skeleton file goes on as an image and fails to decode.
  MemoryStream file(0);
  file.LoadFromFile(o.path, 0);
  const auto* bytes = static_cast<const uint8_t*>(file.GetBuffer());
  const size_t length = size_t(file.GetSize());
  if (!bytes || length == 0) return false;
  if (IsJPEG(bytes, length) && LoadJPEG(bytes, length, o)) return true;
  if (IsGIF(bytes, length) && LoadGIF(bytes, length, o)) return true;
  return LoadPNG(bytes, length, o);
}

bool CSprite::LoadVectorFile(const char* path, int32_t /*xOrigin*/, int32_t /*yOrigin*/) {
  MemoryStream file(0);
  file.LoadFromFile(path, 0);
  if (!file.GetBuffer() || file.GetSize() <= 0) return false;
  // Vector sprite data is not read by this runner yet: the load fails and the slot goes back.
  return false;
}

bool CSprite::LoadPNG(const uint8_t* data, size_t length, const SpriteLoadOptions& o) {
  int w = 0, h = 0;
  const uint32_t* pixels = DecodePNG(data, length, &w, &h, false);
  if (!pixels) return false;
  LoadFromPixels(pixels, w, h, o);
  FreePNG();
  return true;
}

bool CSprite::LoadJPEG(const uint8_t* data, size_t length, const SpriteLoadOptions& o) {
  int w = 0, h = 0;
  uint32_t* pixels = DecodeJPEG(data, length, &w, &h);
  if (!pixels) return false;
  LoadFromPixels(pixels, w, h, o);
  MemoryManager::Free(pixels);
  return true;
}

bool CSprite::LoadGIF(const uint8_t* data, size_t length, const SpriteLoadOptions& o) {
  int w = 0, h = 0;
  uint32_t* pixels = DecodeGIF(data, length, &w, &h);
  if (!pixels) return false;
  LoadFromPixels(pixels, w, h, o);
  MemoryManager::Free(pixels);
  return true;
}

bool CSprite::LoadFromPixels(const uint32_t* pixels, int32_t w, int32_t h, const SpriteLoadOptions& o) {
  std::unique_ptr<BitmapLoader> loader = CreateBitmapLoader(pixels, w, h);
  LoadStrip(loader.get(), o.removeBack, o.smooth, o.frames, o.keepAlpha);
  xOrigin = o.xOrigin;
  yOrigin = o.yOrigin;
  bboxMode = kBBoxAutomatic;
  preload = true;
  precise = o.precise;
  RebuildFromBitmaps();
  return true;
}

void CSprite::LoadStrip(IBitmapLoader* loader, bool removeBack, bool smoothEdges, int32_t frames, bool keepAlpha) {
  std::unique_ptr<TBitmap> image = loader ? loader->GetBitmap(0) : nullptr;
  Reset();
  transparent = removeBack;
  smooth = smoothEdges;
  if (!image) {
    OutputConsole.Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    return;
  }
  if (frames < 1) frames = 1;
  const int32_t frameWidth = image->GetWidth() / frames, frameHeight = image->GetHeight();
  const CBitmap32 whole = keepAlpha ? CBitmap32(image.get(), false, false, true)
                                    : CBitmap32(image.get(), removeBack, smoothEdges, false);
  image.reset();
  frameCount = frames;
  width = frameWidth;
  height = frameHeight;
  for (int32_t k = 0; k < frames; ++k)
    bitmaps.push_back(std::make_unique<CBitmap32>(whole, k * frameWidth, 0, frameWidth, frameHeight));
}

void CSprite::RebuildFromBitmaps() {
  CreateTextures();
  BuildPageEntries();
  ComputeBoundingBox();
  CreateMasks();
}

// The table's loads ---------------------------------------------------------------------------

int32_t Sprite_Add(const char* path, int32_t frames, bool precise, bool removeBack, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin) {
  if (!path) return -1;
  const SpriteLoadOptions o = Options(path, frames, precise, removeBack, smooth, preload, xOrigin, yOrigin, !removeBack);
  const int32_t id = Sprite_NewSlot();
  if (IsUrl(path)) {
    // The slot stays empty until the image arrives; a request that cannot start gives it back.
    if (StartUrlLoad(id, path, o)) return id;
    Sprite_GiveBackSlot(id);
    return -1;
  }
  CSprite* sprite = Sprite_Get(id);
  bool loaded = false;
  if (FileFound(path))
    loaded = HasExtension(path, ".qxs") ? sprite->LoadVectorFile(path, xOrigin, yOrigin) : sprite->LoadFromFile(o);
  if (!loaded) {
    Sprite_GiveBackSlot(id);
    return -1;
  }
  Sprite_Stamp(id);
  return id;
}

int32_t Sprite_AddAlpha(const char* path, int32_t frames, bool precise, bool preload, int32_t xOrigin,
                        int32_t yOrigin) {
  if (!path || !FileFound(path)) return -1;
  const int32_t id = Sprite_NewSlot();
  if (!Sprite_Get(id)->LoadFromFile(Options(path, frames, precise, true, false, preload, xOrigin, yOrigin, true))) {
    Sprite_GiveBackSlot(id);
    return -1;
  }
  Sprite_Stamp(id);
  return id;
}

namespace {

bool ReplaceFromFile(int32_t id, const SpriteLoadOptions& o) {
  if (!FileFound(o.path)) return false;
  const bool loaded = Sprite_Ensure(id)->LoadFromFile(o);
  Sprite_Stamp(id);
  return loaded;
}

}  // namespace

bool Sprite_Replace(int32_t id, const char* path, int32_t frames, bool precise, bool removeBack, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin) {
  if (id < 0 || id >= Sprite_Number() || !path) return false;
  const SpriteLoadOptions o = Options(path, frames, precise, removeBack, smooth, preload, xOrigin, yOrigin, !removeBack);
  if (IsUrl(path)) {
    // The image arrives later: the call answers false either way.
    Sprite_Ensure(id);
    Sprite_Stamp(id);
    StartUrlLoad(id, path, o);
    return false;
  }
  return ReplaceFromFile(id, o);
}

bool Sprite_ReplaceAlpha(int32_t id, const char* path, int32_t frames, bool precise, bool preload, int32_t xOrigin,
                         int32_t yOrigin) {
  if (id < 0 || id >= Sprite_Number() || !path) return false;
  return ReplaceFromFile(id, Options(path, frames, precise, true, false, preload, xOrigin, yOrigin, true));
}

// URL completion ----------------------------------------------------------------------------

int32_t Sprite_HttpCallback(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapId) {
  const auto* r = static_cast<const SpriteUrlRequest*>(userData);
  // Only bytes inside the block count, whatever length the transfer reported.
  const bool arrived = request->data && request->dataLength > 0 && request->dataCapacity > 0;
  *mapId = DataService().CreateDsMap(4, "filename", 0.0, request->url ? request->url : "", "id", double(r->slot),
                                     nullptr, "http_status", double(request->httpStatus), nullptr, "status",
                                     arrived ? 0.0 : -1.0, nullptr);
  CSprite* sprite = Sprite_Get(r->slot);
  if (request->httpStatus == 200 && arrived && sprite) {
    const bool removeBack = (r->options & kUrlRemoveBack) != 0;
    const SpriteLoadOptions o = Options(request->url, r->frames, (r->options & kUrlPrecise) != 0, removeBack,
                                        (r->options & kUrlSmooth) != 0, (r->options & kUrlPreload) != 0, r->xOrigin,
                                        r->yOrigin, !removeBack);
    const uint8_t* bytes = request->data;
    const size_t length = size_t(std::min(request->dataLength, request->dataCapacity));
    const bool loaded = (IsJPEG(bytes, length) && sprite->LoadJPEG(bytes, length, o)) ||
                        (IsGIF(bytes, length) && sprite->LoadGIF(bytes, length, o)) ||
                        (IsPNG(bytes, length) && sprite->LoadPNG(bytes, length, o));
    if (loaded)
      Sprite_Stamp(r->slot);
    else
      OutputConsole.Output("Failed to decode data in Sprite_Add %s\n", request->url ? request->url : "");
  }
  return kImageLoadedEvent;
}

void Sprite_HttpRelease(HTTP_REQ_CONTEXT* request) {
  delete static_cast<SpriteUrlRequest*>(request->userData);
  request->userData = nullptr;
}
