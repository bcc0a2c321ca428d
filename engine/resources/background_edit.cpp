// Backgrounds made while the game runs: from image files and URLs (JPEG, GIF and PNG told apart by
// their first bytes), from grabbed bitmaps, solid colours and gradients, duplicated from others
// (a background of the data file is read back from its texture page) and assigned.
#include <algorithm>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/core/memory_stream.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/render/read_back.h"
#include "engine/render/textures.h"
#include "engine/resources/background.h"
#include "engine/resources/bitmap.h"
#include "engine/resources/bitmap32.h"
#include "engine/resources/image_decoding.h"
#include "engine/resources/image_grab.h"

namespace {

// The event number every HTTP callback returns, whether or not the image decoded.
constexpr int kImageLoadedEvent = 60;
// The request kind given to HTTP_Get for background downloads.
constexpr int kHttpRequestKindBackground = 5;
// Flag bits of a URL request.
constexpr int32_t kUrlRemoveBack = 1, kUrlSmooth = 2, kUrlPreload = 4;

// What a URL request keeps until its image arrives (owned by the request).
struct BackgroundRequest {
  // The slot the downloaded image fills; it must still hold a background when the answer arrives,
  // or nothing is decoded.
  int32_t index;
  // A set of kUrl bits; removeBack and preload together give 1 | 4 = 5.
  int32_t flags;
};

bool IsUrl(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

// A name counts as found when either of the platform's two file lookups has it.
bool FileFound(const char* name) {
  PlatformServices& platform = PlatformService();
  return platform.LoadSave_SaveFileExists(name) || platform.LoadSave_FileExists(name);
}

// The decoders whose signature matches, in the order JPEG, GIF, PNG; true at the first success.
bool TryDecoders(CBackground* b, const uint8_t* d, size_t n, bool removeBack, bool smooth, bool preload,
                 bool keepAlpha) {
  // Each decoder runs only when its signature matches, and the length is checked before any byte
  // is read: FF D8 FF for JPEG, "GIF8" for GIF, 0x89 then "PNG" for PNG. A matching signature
  // whose decode fails falls through to the remaining tests, which then cannot match.
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF && b->LoadJPEG(d, n, removeBack, smooth, preload, keepAlpha))
    return true;
  if (n >= 4 && std::memcmp(d, "GIF8", 4) == 0 && b->LoadGIF(d, n, removeBack, smooth, preload, keepAlpha)) return true;
  return n >= 4 && d[0] == 0x89 && std::memcmp(d + 1, "PNG", 3) == 0 &&
         b->LoadPNG(d, n, removeBack, smooth, preload, keepAlpha);
}

// Starts the URL request for a slot; false when it could not be started.
bool StartUrlLoad(int32_t index, const char* url, bool removeBack, bool smooth, bool preload) {
  // Heap-allocated because it must outlive this call; once HTTP_Get accepts it,
  // Background_HTTPFree deletes it.
  auto* request = new BackgroundRequest{
      index, (removeBack ? kUrlRemoveBack : 0) | (smooth ? kUrlSmooth : 0) | (preload ? kUrlPreload : 0)};
  if (OnlineService().HTTP_Get(url, kHttpRequestKindBackground, Background_HTTPCallback, Background_HTTPFree, request))
    return true;
  // HTTP_Get did not take the request, so it is deleted here.
  delete request;
  return false;
}

}  // namespace

// CBackground ---------------------------------------------------------------------------------

void CBackground::Assign(const CBackground& other) {
  // Without this guard, bitmap.reset() would destroy the source's bitmap before it is copied.
  if (&other == this) return;
  bitmap.reset();
  FreeTexture();
  width = other.width;
  height = other.height;
  transparent = other.transparent;
  smooth = other.smooth;
  preload = other.preload;
  entry = other.entry;  // shared, never copied
  // The bitmap is copied deeply and gets its own texture. A source with only a page entry leaves
  // texture -1, and the copy draws through the shared entry.
  if (other.bitmap) bitmap = std::make_unique<CBitmap32>(*other.bitmap);
  CreateTexture();
}

bool CBackground::MakeOwnBitmap() {
  // Works only for a background that draws through a page entry and holds no bitmap; otherwise it
  // answers false and changes nothing.
  if (bitmap || !entry) return false;
  const int w = entry->sourceWidth, h = entry->sourceHeight;
  // Reads the entry's source rectangle, sourceX, sourceY, sourceWidth by sourceHeight, from its
  // texture page.
  uint32_t* pixels = GR_Texture_GetPixels(GR_Texture_GetObject(entry->texturePage), entry->sourceX, entry->sourceY, w, h);
  if (!pixels) return false;
  std::unique_ptr<TBitmap> image = TBitmap_FromPixels(pixels, w, h);
  // The read-back pixels are freed whether or not the conversion worked.
  MemoryManager::Free(pixels);
  if (!image) return false;
  // The size stays the entry's bounding size; the bitmap holds the trimmed rectangle only.
  bitmap = std::make_unique<CBitmap32>(image.get(), false, false, true);
  // With no page entry left, the draws use the own texture created next.
  entry = nullptr;
  CreateTexture();
  return true;
}

void CBackground::CreateFromBitmap(TBitmap* image, bool removeBack, bool smoothEdges, bool isPreload, bool keepAlpha) {
  // Everything is reset first, so a null image leaves a background of size 0 with no bitmap or
  // texture but with the new flags.
  bitmap.reset();
  FreeTexture();
  width = height = 0;
  entry = nullptr;
  transparent = removeBack;
  smooth = smoothEdges;
  preload = isPreload;
  if (!image) return;
  width = image->GetWidth();
  height = image->GetHeight();
  std::unique_ptr<TBitmap> placeholder;
  const int limit = GR_GetMaxTextureSize();
  // An oversized image is replaced, not scaled. With a limit of 4096, a 5000×300 image gives a
  // solid one-colour placeholder of 4096×300.
  if (width > limit || height > limit) {
    OutputConsole.Output("Error creating background: image width or height exceeds maximum texture size of %d\n", limit);
    width = std::min(width, limit);
    height = std::min(height, limit);
    placeholder = CBitmap32(width, height, 0xFFFF0000u).ToTBitmap();
    image = placeholder.get();
  }
  // removeBack, smoothEdges and keepAlpha are applied while the bitmap is built.
  bitmap = std::make_unique<CBitmap32>(image, removeBack, smoothEdges, keepAlpha);
  CreateTexture();
}

void CBackground::CreateColour(int32_t w, int32_t h, uint32_t colour, bool isPreload) {
  bitmap.reset();
  FreeTexture();
  entry = nullptr;
  transparent = smooth = false;
  preload = isPreload;
  width = w;
  height = h;
  // Size and colour are used as given, and the texture is made at once.
  bitmap = std::make_unique<CBitmap32>(w, h, colour);
  CreateTexture();
}

void CBackground::CreateGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind,
                                 bool isPreload) {
  bitmap.reset();
  FreeTexture();
  entry = nullptr;
  transparent = smooth = false;
  preload = isPreload;
  width = w;
  height = h;
  bitmap = std::make_unique<CBitmap32>();
  // kind is forwarded unchecked to the bitmap's gradient builder.
  bitmap->CreateGradient(w, h, colour1, colour2, kind);
  CreateTexture();
}

void CBackground::SetAlphaFromBackground(const CBackground& other) {
  // Both backgrounds need own bitmaps; a data-file background gets one only through
  // background_duplicate.
  if (!bitmap || !other.bitmap) {
    OutputConsole.Output("Both bitmaps need to be duplicated first\n");
    return;
  }
  const CBitmap32 from(*other.bitmap);  // a background may take alpha from itself
  bitmap->SetAlphaFrom(from);
  // The texture is rebuilt so the draws show the new alpha.
  CreateTexture();
}

bool CBackground::CreateFromPixels(const uint32_t* pixels, int32_t w, int32_t h, bool removeBack, bool smoothEdges,
                                   bool isPreload, bool keepAlpha) {
  // Always answers true: when no loader or bitmap can be made, CreateFromBitmap gets null and
  // leaves the background empty.
  std::unique_ptr<BitmapLoader> loader = CreateBitmapLoader(pixels, w, h);
  std::unique_ptr<TBitmap> image = loader ? loader->GetBitmap(0) : nullptr;
  CreateFromBitmap(image.get(), removeBack, smoothEdges, isPreload, keepAlpha);
  return true;
}

bool CBackground::LoadPNG(const uint8_t* data, size_t length, bool removeBack, bool smoothEdges, bool isPreload,
                          bool keepAlpha) {
  int w = 0, h = 0;
  const uint32_t* pixels = DecodePNG(data, length, &w, &h, false);
  if (!pixels) return false;
  CreateFromPixels(pixels, w, h, removeBack, smoothEdges, isPreload, keepAlpha);
  // PNG pixels are released with FreePNG, not MemoryManager::Free, and only after CreateFromPixels
  // has used them.
  FreePNG();
  return true;
}

bool CBackground::LoadJPEG(const uint8_t* data, size_t length, bool removeBack, bool smoothEdges, bool isPreload,
                           bool keepAlpha) {
  int w = 0, h = 0;
  uint32_t* pixels = DecodeJPEG(data, length, &w, &h);
  if (!pixels) return false;
  CreateFromPixels(pixels, w, h, removeBack, smoothEdges, isPreload, keepAlpha);
  // Decoded JPEG and GIF pixels belong to the caller and are freed once the background is built.
  MemoryManager::Free(pixels);
  return true;
}

bool CBackground::LoadGIF(const uint8_t* data, size_t length, bool removeBack, bool smoothEdges, bool isPreload,
                          bool keepAlpha) {
  int w = 0, h = 0;
  uint32_t* pixels = DecodeGIF(data, length, &w, &h);
  if (!pixels) return false;
  CreateFromPixels(pixels, w, h, removeBack, smoothEdges, isPreload, keepAlpha);
  MemoryManager::Free(pixels);
  return true;
}

bool CBackground::DecodeImage(const char* name, const uint8_t* data, size_t length, bool removeBack,
                              bool smoothEdges, bool isPreload, bool keepAlpha) {
  // TryDecoders picks decoders by signature; only when none of them succeeds is the failure
  // logged, with "" for a null name.
  if (TryDecoders(this, data, length, removeBack, smoothEdges, isPreload, keepAlpha)) return true;
  OutputConsole.Output("Failed to decode background data in %s\n", name ? name : "");
  return false;
}

bool CBackground::LoadFromFile(const char* path, bool removeBack, bool smoothEdges, bool isPreload, bool keepAlpha) {
  MemoryStream file(0);
  file.LoadFromFile(path, 0);
  // The old texture is freed before decoding, and a successful decode builds a new one.
  FreeTexture();
  const bool decoded = file.GetBuffer() && file.GetSize() > 0 &&
                       DecodeImage(path, file.GetBuffer(), size_t(file.GetSize()), removeBack, smoothEdges, isPreload,
                                   keepAlpha);
  // On failure, transparent, smooth and preload keep their old values; only the image and size are
  // cleared.
  if (!decoded) {
    // Left empty: no image of the old one stays behind without its texture.
    bitmap.reset();
    entry = nullptr;
    width = height = 0;
  }
  return true;
}

// The table's run-time operations ---------------------------------------------------------------

int32_t Background_Add(const char* name, bool removeBack, bool smooth, bool preload) {
  // -1 for a null name.
  if (!name) return -1;
  if (IsUrl(name)) {
    // The slot is appended before the request starts, so the callback has an index to fill. If the
    // start fails, it is still the newest slot and can be given back.
    const int32_t index = Background_AddEmpty();
    if (StartUrlLoad(index, name, removeBack, smooth, preload)) return index;
    Background_GiveBackSlot(index);
    return -1;
  }
  // A found file always yields a new index, even when it fails to decode and the background stays
  // empty.
  if (!FileFound(name)) return -1;
  const int32_t index = Background_AddEmpty();
  // Alpha is kept only when removeBack is false.
  Background_Get(index)->LoadFromFile(name, removeBack, smooth, preload, !removeBack);
  return index;
}

bool Background_Replace(int32_t index, const char* name, bool removeBack, bool smooth, bool preload) {
  // A deleted slot inside the table may be replaced, but an index outside it may not.
  if (!name || index < 0 || index >= Background_Number()) return false;
  if (IsUrl(name)) {
    // Fills an empty slot so the callback, which skips ids without a background, can decode into
    // it. The answer is false even when the request starts.
    Background_Ensure(index);
    StartUrlLoad(index, name, removeBack, smooth, preload);
    return false;
  }
  if (!FileFound(name)) return false;
  // LoadFromFile answers true once the file was found, whether or not it decoded.
  return Background_Ensure(index)->LoadFromFile(name, removeBack, smooth, preload, !removeBack);
}

int32_t Background_AddAlpha(const char* name, bool preload) {
  // URLs are refused here; the file loads with removeBack on, no smoothing and alpha kept.
  if (!name || IsUrl(name) || !FileFound(name)) return -1;
  const int32_t index = Background_AddEmpty();
  Background_Get(index)->LoadFromFile(name, true, false, preload, true);
  return index;
}

bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload) {
  if (!name || index < 0 || index >= Background_Number() || IsUrl(name) || !FileFound(name)) return false;
  return Background_Ensure(index)->LoadFromFile(name, true, false, preload, true);
}

int32_t Background_Duplicate(int32_t index) {
  if (!Background_Exists(index)) return -1;
  // The copy is appended at the end of the table.
  const int32_t copy = Background_CreateNew();
  CBackground* b = Background_Get(copy);
  b->Assign(*Background_Get(index));
  // For a page-entry source, this reads the pixels back so the copy owns them. For a source with
  // its own bitmap, it answers false and the copied bitmap stays.
  b->MakeOwnBitmap();
  return copy;
}

bool Background_Assign(int32_t destination, int32_t source) {
  if (!Background_Exists(source) || destination < 0 || destination >= Background_Number()) return false;
  // An empty destination slot is filled first; a destination equal to the source is left unchanged
  // by Assign.
  Background_Ensure(destination)->Assign(*Background_Get(source));
  return true;
}

int32_t Background_HTTPCallback(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapId) {
  const auto* r = static_cast<const BackgroundRequest*>(userData);
  // Only bytes inside the block count, whatever length the transfer reported.
  const bool arrived = request->data && request->dataLength > 0 && request->dataCapacity > 0;
  // The map is built for every answer and holds four pairs: filename (the URL, "" when null), id,
  // http_status and status, which is 0 when bytes arrived and -1 otherwise.
  const char* url = request->url ? request->url : "";
  *mapId = DataService().CreateDsMap(4, "filename", 0.0, url, "id", double(r->index), nullptr, "http_status",
                                     double(request->httpStatus), nullptr, "status", arrived ? 0.0 : -1.0, nullptr);
  CBackground* b = Background_Get(r->index);
  // Decoding needs status 200, some bytes and a slot that still holds a background; a deleted id
  // gets only the map.
  if (request->httpStatus == 200 && arrived && b) {
    const bool removeBack = (r->flags & kUrlRemoveBack) != 0;
    // A dataLength of 5000 with a capacity of 4096 decodes 4096 bytes.
    const size_t length = size_t(std::min(request->dataLength, request->dataCapacity));
    if (!TryDecoders(b, request->data, length, removeBack, (r->flags & kUrlSmooth) != 0,
                     (r->flags & kUrlPreload) != 0, !removeBack))
      OutputConsole.Output("Failed to decode data in Sprite_Add %s\n", url);
  }
  // Event 60 is returned for every answer, decoded or not.
  return kImageLoadedEvent;
}

void Background_HTTPFree(HTTP_REQ_CONTEXT* request) {
  // Nulling userData makes a second call delete a null pointer, which does nothing.
  delete static_cast<BackgroundRequest*>(request->userData);
  request->userData = nullptr;
}
