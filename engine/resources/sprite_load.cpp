// Sprites loaded while the game runs: files from the save area or the program's side (PNG, JPEG
// and GIF told apart by their first bytes, cut into a strip of frames) and images fetched from
// URLs, which arrive with the image-loaded event. A failed addition gives its new slot back.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/data_image.h"
#include "engine/core/memory_manager.h"
#include "engine/core/memory_stream.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/render/textures.h"
#include "engine/resources/bitmap32.h"
#include "engine/resources/image_decoding.h"
#include "engine/resources/skeleton.h"
#include "engine/resources/sprite.h"

namespace {

constexpr int kImageLoadedEvent = 60;
constexpr uint32_t kPlaceholderRed = 0x0000FF;  // an engine colour (blue, green, red)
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
  // A skeleton (".json" with its ".atlas") that does not read goes on as an image.
  if (HasExtension(o.path, ".json")) {
    std::unique_ptr<CSkeletonSprite> s = CSkeletonSprite::LoadFromFile(o.path);
    if (s->IsValid()) {
      Reset();
      skeleton = std::move(s);
      frameCount = kSkeletalFrameCount;
      kind = kSpriteSkeletal;
      return true;
    }
  }
  MemoryStream file(0);
  file.LoadFromFile(o.path, 0);
  const auto* bytes = static_cast<const uint8_t*>(file.GetBuffer());
  const size_t length = size_t(file.GetSize());
  if (!bytes || length == 0) return false;
  if (IsJPEG(bytes, length) && LoadJPEG(bytes, length, o)) return true;
  if (IsGIF(bytes, length) && LoadGIF(bytes, length, o)) return true;
  return LoadPNG(bytes, length, o);
}

bool CSprite::LoadVectorFile(const char* path, int32_t xOrig, int32_t yOrig) {
  MemoryStream file(0);
  file.LoadFromFile(path, 0);
  if (!file.GetBuffer() || file.GetSize() <= 0) return false;
  const DataImage bytes(file.GetBuffer(), size_t(file.GetSize()));
  std::string error;
  if (!LoadVector(bytes, 0, bytes.Size(), xOrig, yOrig, &error)) {
    OutputConsole.Output("Unable to load vector sprite %s: %s\n", path, error.c_str());
    return false;
  }
  kind = kSpriteVector;
  CreateVectorTextures();
  return true;
}

bool CSprite::LoadPNG(const uint8_t* data, size_t length, const SpriteLoadOptions& o) {
  // Decoded straight into the words the frame keeps: a large image is not copied on its way.
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!DecodePNGWords(data, length, &pixels, &w, &h)) return false;
  return LoadFromPixels(std::move(pixels), w, h, o);
}

namespace {

// The words of a decoder's memory-manager block, which is freed.
std::vector<uint32_t> TakeBlock(uint32_t* block, int w, int h) {
  std::vector<uint32_t> words(block, block + size_t(w) * size_t(h));
  MemoryManager::Free(block);
  return words;
}

}  // namespace

bool CSprite::LoadJPEG(const uint8_t* data, size_t length, const SpriteLoadOptions& o) {
  int w = 0, h = 0;
  uint32_t* pixels = DecodeJPEG(data, length, &w, &h);
  if (!pixels) return false;
  return LoadFromPixels(TakeBlock(pixels, w, h), w, h, o);
}

bool CSprite::LoadGIF(const uint8_t* data, size_t length, const SpriteLoadOptions& o) {
  int w = 0, h = 0;
  uint32_t* pixels = DecodeGIF(data, length, &w, &h);
  if (!pixels) return false;
  return LoadFromPixels(TakeBlock(pixels, w, h), w, h, o);
}

bool CSprite::LoadFromPixels(std::vector<uint32_t>&& pixels, int32_t w, int32_t h, const SpriteLoadOptions& o) {
  LoadStrip(std::move(pixels), w, h, o.removeBack, o.smooth, o.frames, o.keepAlpha);
  xOrigin = o.xOrigin;
  yOrigin = o.yOrigin;
  bboxMode = kBBoxAutomatic;
  preload = true;
  precise = o.precise;
  RebuildFromBitmaps();
  return true;
}

void CSprite::LoadStrip(std::vector<uint32_t>&& pixels, int32_t imageWidth, int32_t imageHeight, bool removeBack,
                        bool smoothEdges, int32_t frames, bool keepAlpha) {
  Reset();
  transparent = removeBack;
  smooth = smoothEdges;
  if (imageWidth < 1 || imageHeight < 1) {
    OutputConsole.Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    return;
  }
  if (frames < 1) frames = 1;
  // A frame is at least one column wide: a larger count would only make empty frames, each with
  // a texture of its own.
  if (frames > imageWidth) {
    OutputConsole.Output("CSprite::LoadStrip :: %d frames asked of an image %d pixels wide, %d made\n", frames,
                         imageWidth, imageWidth);
    frames = imageWidth;
  }
  const int32_t frameWidth = imageWidth / frames;
  // Each frame becomes a texture and a page entry of its own: a frame larger than either holds
  // is refused, as backgrounds are, with a red placeholder of the size that fits. The test comes
  // before the background removal and the smoothing, which would otherwise pass over the whole
  // image only for it to be thrown away.
  const int32_t limit = std::min<int32_t>(GR_GetMaxTextureSize(), INT16_MAX);
  if (frameWidth > limit || imageHeight > limit) {
    OutputConsole.Output("Error creating sprite: image width or height exceeds maximum texture size of %d\n", limit);
    std::vector<uint32_t>().swap(pixels);
    frameCount = frames;
    width = std::min(frameWidth, limit);
    height = std::min(imageHeight, limit);
    for (int32_t k = 0; k < frames; ++k) bitmaps.push_back(std::make_unique<CBitmap32>(width, height, kPlaceholderRed));
    return;
  }
  // Alpha kept is the image's own: neither flag touches it.
  auto whole = std::make_unique<CBitmap32>(std::move(pixels), imageWidth, imageHeight, removeBack && !keepAlpha,
                                           smoothEdges && !keepAlpha, keepAlpha);
  if (!whole->IsValid()) {
    OutputConsole.Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    return;
  }
  frameCount = frames;
  width = frameWidth;
  height = imageHeight;
  if (frames == 1) {
    bitmaps.push_back(std::move(whole));
    return;
  }
  for (int32_t k = 0; k < frames; ++k)
    bitmaps.push_back(std::make_unique<CBitmap32>(*whole, k * width, 0, width, height));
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
