// The texture table and device textures: slots reused lowest first, power-of-two rounding,
// "RAW " image data, creation on demand, uploads from the system copy, and freeing that takes a
// texture out of every cache that points at it.
#include "engine/render/textures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "engine/core/console.h"
#include "engine/core/seams/particle_services.h"
#include "engine/render/batch.h"
#include "engine/render/debug_overlay.h"
#include "engine/render/graphics_device.h"
#include "engine/render/image_decode.h"
#include "engine/render/render_targets.h"
#include "engine/world/game_data.h"

namespace {

// The result code reported when the device refuses a texture (the original device's
// "invalid call").
constexpr uint32_t kDeviceCallFailed = 0x8876086C;
constexpr size_t kRawHeader = 16;
constexpr uint8_t kPngSignature[4] = {0x89, 0x50, 0x4E, 0x47};

TextureTableState g_textures;

uint32_t PackSize(int width, int height, int levels) {
  return uint32_t(width - 1) | uint32_t(height - 1) << 13 | uint32_t(levels - 1) << 26;
}

bool SizeFits(int width, int height) {
  return width >= 1 && height >= 1 && width <= kTextureSizeLimit && height <= kTextureSizeLimit;
}

TextureFormat DeviceFormat(uint32_t code) {
  switch (code) {
    case kTexFormatD32: return TextureFormat::Depth32;
    case kTexFormatD24S8: return TextureFormat::Depth24Stencil8;
    case kTexFormatR16F: return TextureFormat::R16F;
    case kTexFormatR32F: return TextureFormat::R32F;
    case kTexFormatARGB4444: return TextureFormat::ARGB4444;
    // Compressed and library-chosen formats are decoded to 32-bit pixels here.
    default: return TextureFormat::ARGB8;
  }
}

int BytesPerPixel(uint32_t format) { return format == kTexFormatARGB4444 ? 2 : 4; }

// A record linked at the head of the live list.
GRTexture* NewRecord(int width, int height, int levels, uint32_t format) {
  auto* t = new GRTexture;
  t->size = PackSize(width, height, levels);
  t->format = format;
  t->next = g_textures.list;
  if (t->next) t->next->previous = t;
  g_textures.list = t;
  return t;
}

void AllocateSystemCopy(GRTexture* t) {
  const size_t bytes = size_t(t->Width()) * size_t(t->Height()) * 4 + 16;
  t->systemBlock.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
  if (!t->systemBlock) throw std::bad_alloc();
  const uintptr_t address = reinterpret_cast<uintptr_t>(t->systemBlock.get());
  t->systemPixels = reinterpret_cast<uint32_t*>((address + 15) & ~uintptr_t(15));
}

// Source data that lies in the loaded game data stays there; anything else is copied, because
// the caller's buffer may be gone by the time the texture is first used.
void KeepSource(GRTexture* t, const uint8_t* data, size_t length) {
  const DataImage& image = GameData().image;
  const uint8_t* base = image.Data();
  if (base && data >= base && data + length <= base + image.Size()) {
    t->sourceData = data;
  } else {
    t->ownedSource.assign(data, data + length);
    t->sourceData = t->ownedSource.data();
  }
  t->sourceLength = int32_t(std::min<size_t>(length, INT32_MAX));
}

// The header of "RAW " data: false when it is not "RAW " data at all.
struct RawHeader {
  uint32_t width = 0, height = 0, pixelFormat = 0;
};
bool ReadRawHeader(const uint8_t* data, size_t length, RawHeader* out) {
  if (!data || length < kRawHeader || std::memcmp(data, "RAW ", 4) != 0) return false;
  auto u32 = [data](size_t at) {
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
  };
  out->width = u32(4);
  out->height = u32(8);
  out->pixelFormat = u32(12);
  return true;
}

// True when the pixels the header promises lie inside the data.
bool RawPixelsFit(const RawHeader& h, size_t length) {
  if (h.pixelFormat > 1 || h.width == 0 || h.height == 0 || h.width > uint32_t(kTextureSizeLimit) ||
      h.height > uint32_t(kTextureSizeLimit))
    return false;
  const uint64_t bytes = uint64_t(h.width) * h.height * (h.pixelFormat == 0 ? 4 : 2);
  return kRawHeader + bytes <= length;
}

// "RAW " pixels in the device's order: 32-bit R, G, B, A bytes become B, G, R, A; 16-bit words
// with alpha in the low nibble have their nibbles reversed (alpha on top).
std::vector<uint8_t> ConvertRawPixels(const RawHeader& h, const uint8_t* pixels) {
  const size_t count = size_t(h.width) * h.height;
  std::vector<uint8_t> out(count * (h.pixelFormat == 0 ? 4 : 2));
  if (h.pixelFormat == 0) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = pixels + 4 * i;
      uint8_t* q = out.data() + 4 * i;
      q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      const uint16_t w = uint16_t(pixels[2 * i] | pixels[2 * i + 1] << 8);
      const uint16_t r = uint16_t((w & 0xF) << 12 | (w & 0xF0) << 4 | (w & 0xF00) >> 4 | (w & 0xF000) >> 12);
      out[2 * i] = uint8_t(r), out[2 * i + 1] = uint8_t(r >> 8);
    }
  }
  return out;
}

bool IsPng(const uint8_t* data, size_t length) { return length >= 4 && std::memcmp(data, kPngSignature, 4) == 0; }

// The bytes of a PNG through its IEND chunk (at most length): a page's data may be given with
// the rest of its chunk, which is not the image's to keep. The whole length when no IEND is met.
size_t PngLength(const uint8_t* data, size_t length) {
  size_t at = 8;
  while (length >= 12 && at <= length - 12) {
    const size_t chunk = size_t(data[at]) << 24 | size_t(data[at + 1]) << 16 | size_t(data[at + 2]) << 8 | data[at + 3];
    if (chunk > length - 12 - at) break;
    const size_t end = at + 12 + chunk;
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return end;
    at = end;
  }
  return length;
}

// A record of a PNG's size that keeps the encoded image, to be decoded when it is first used;
// null when the header gives no size a texture can have.
GRTexture* PendingPng(const uint8_t* data, size_t length, TextureImageInfo* info, uint32_t format) {
  int width = 0, height = 0;
  if (!IsPng(data, length) || !Render_PNGSize(data, length, &width, &height) || !SizeFits(width, height)) return nullptr;
  *info = TextureImageInfo{width, height, 32, 1, format};
  GRTexture* t = NewRecord(width, height, 1, kTexFormatARGB);
  KeepSource(t, data, PngLength(data, length));
  GRTexture_SetPoolFlags(t, 0);
  return t;
}

// Makes the device objects of a record that has none, without filling them.
bool CreateDeviceObjects(GRTexture* t, bool setupMessage, const void* pixels = nullptr) {
  RenderDevice* device = GR_Device();
  const TextureFormat format = DeviceFormat(t->format);
  if (device) {
    t->texture = t->renderTarget
                     ? device->CreateRenderTarget(t->Width(), t->Height(), format, GR_DeviceState().multisample)
                     : device->CreateTexture(t->Width(), t->Height(), format, pixels);
  }
  if (t->texture) return true;
  RunnerConsole.Output(setupMessage ? "SetupD3DTexture failed - %08x\n" : "CreateTexture failed - %08x\n",
                       kDeviceCallFailed);
  return false;
}

// Uploads the whole system copy into the device texture.
bool UploadSystemCopy(GRTexture* t) {
  RenderDevice* device = GR_Device();
  if (!device || !t->texture || !t->systemPixels) return false;
  return device->UpdateTexture(t->texture.get(), 0, 0, t->Width(), t->Height(), t->systemPixels);
}

// Fills a device texture with an image's rows as they are decoded, so that no copy of the whole
// image is ever made in memory.
class TextureRows final : public ImageRowSink {
 public:
  explicit TextureRows(RenderDevice* device) : device_(device) {}
  bool Begin(int width, int height) override {
    width_ = width;
    height_ = height;
    if (!(width > 0 && height > 0 && SizeFits(width, height))) return false;
    coverage_.Begin(width, height);
    return true;
  }
  bool Rows(int first, int count, const uint32_t* words) override {
    coverage_.Rows(first, count, words);
    if (!texture_) {
      // An image that comes whole makes its texture with its pixels: filled once, not cleared first.
      const bool whole = first == 0 && count == height_;
      texture_ = device_->CreateTexture(width_, height_, TextureFormat::ARGB8, whole ? words : nullptr);
      if (!texture_ || whole) return texture_ != nullptr;
    }
    return device_->UpdateTexture(texture_.get(), 0, first, width_, count, words);
  }
  std::unique_ptr<DeviceTexture> Take(int* width, int* height, TextureCoverage* coverage) {
    *width = width_;
    *height = height_;
    *coverage = texture_ ? coverage_.Take() : TextureCoverage{};
    return std::move(texture_);
  }

 private:
  RenderDevice* device_;
  std::unique_ptr<DeviceTexture> texture_;
  CoverageBuilder coverage_;
  int width_ = 0, height_ = 0;
};

// A device texture of the decoded image's own size (every size is drawable here, so nothing is
// stretched to a power of two and the image keeps its texel-exact coordinates).
std::unique_ptr<DeviceTexture> TextureFromImage(const uint8_t* data, size_t length, int* width, int* height,
                                                TextureCoverage* coverage) {
  *coverage = TextureCoverage{};
  RenderDevice* device = GR_Device();
  if (!device) return nullptr;
  TextureRows rows(device);
  // A decode that fails part way leaves no half-filled texture behind.
  if (!Render_DecodeImageRows(data, length, &rows)) return nullptr;
  return rows.Take(width, height, coverage);
}

void ClearSlot(TextureSlot* slot) { *slot = TextureSlot{}; }

void SetScales(TextureSlot* slot, float width, float height) {
  slot->uScale = 1.0f / width;
  slot->vScale = 1.0f / height;
}

// Entries of the current game data's TPAG table, rebuilt when the data changes.
struct KnownEntries {
  const uint8_t* image = nullptr;
  size_t size = 0, table = 0;
  std::unordered_set<const void*> entries;
};
KnownEntries g_known;

const std::unordered_set<const void*>& GameDataEntries() {
  const GameDataState& data = GameData();
  if (g_known.image == data.image.Data() && g_known.size == data.image.Size() && g_known.table == data.texturePageTable)
    return g_known.entries;
  g_known.image = data.image.Data();
  g_known.size = data.image.Size();
  g_known.table = data.texturePageTable;
  g_known.entries.clear();
  uint32_t count = 0;
  if (g_known.image && g_known.table && data.image.ReadU32(g_known.table, &count)) {
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t offset = 0;
      if (!data.image.ReadU32(g_known.table + 4 + 4 * size_t(i), &offset)) break;
      if (data.image.Contains(offset, sizeof(TexturePageEntry))) g_known.entries.insert(g_known.image + offset);
    }
  }
  return g_known.entries;
}

bool KnownEntry(const void* p) {
  return g_textures.pageEntries.count(static_cast<const TexturePageEntry*>(p)) != 0 ||
         GameDataEntries().count(p) != 0;
}

}  // namespace

TextureTableState& Textures() { return g_textures; }

void GR_Texture_Reset() {
  GR_Texture_FreeAll();
  while (g_textures.list) GRTexture_Free(g_textures.list);
  g_textures = TextureTableState{};
  g_known = KnownEntries{};
}

int GR_Texture_RoundSize(int size) {
  const int limit = GR_GetMaxTextureSize();
  if (size <= 1) return 1;
  int value = 1;
  while (value < size) {
    value *= 2;
    if (value > limit) return limit;
  }
  return value;
}

int GR_GetMaxTextureSize() {
  RenderDevice* device = GR_Device();
  const int w = device ? device->Caps().maxTextureWidth : 0, h = device ? device->Caps().maxTextureHeight : 0;
  if (w == 0 || h == 0) return kTextureSizeLimit;
  return std::min({w, h, kTextureSizeLimit});
}

void GR_Texture_SetCreateOnDemand(bool on) { g_textures.onDemand = on; }

void GR_Texture_SetDecodeDeferred(bool on) { g_textures.decodeDeferred = on; }

// --- GRTexture ---------------------------------------------------------------------------------

void GRTexture_SetPoolFlags(GRTexture* texture, int pool) {
  texture->flags &= ~(kTexFlagDefaultPool | kTexFlagManagedPool);
  texture->flags |= pool == 0 ? kTexFlagDefaultPool : kTexFlagManagedPool;
}

namespace {

// A texture record of the rounded size with its device objects (unless made on demand), and a
// system copy when asked for. Pixels that fill the whole texture are its first content.
GRTexture* CreateRecord(int width, int height, bool renderTarget, uint32_t format, bool systemCopy,
                        const uint32_t* pixels = nullptr) {
  const int imageWidth = width, imageHeight = height;
  if (!g_textures.onDemand && !renderTarget) {
    width = GR_Texture_RoundSize(width);
    height = GR_Texture_RoundSize(height);
  }
  if (!SizeFits(width, height)) {
    RunnerConsole.Output("CreateTexture failed - %08x\n", kDeviceCallFailed);
    return nullptr;
  }
  GRTexture* t = NewRecord(width, height, 1, format);
  t->renderTarget = renderTarget;
  if (systemCopy) AllocateSystemCopy(t);
  const bool whole = pixels && t->Width() == imageWidth && t->Height() == imageHeight;
  if (!g_textures.onDemand && !CreateDeviceObjects(t, false, whole ? pixels : nullptr)) {
    GRTexture_Free(t);
    return nullptr;
  }
  // The device is of the kind whose textures live in its default pool.
  GRTexture_SetPoolFlags(t, 0);
  return t;
}

// Uploads width x height pixel words (rows width apart) to the device texture, cut to its size,
// and clears the rest of it.
bool UploadWhole(GRTexture* t, const uint32_t* pixels, int width, int height) {
  RenderDevice* device = GR_Device();
  if (!device || !t->texture) return false;
  const int tw = t->Width(), th = t->Height();
  const int columns = std::min(width, tw), rows = std::min(height, th);
  bool ok = true;
  if (columns == width) {
    ok = device->UpdateTexture(t->texture.get(), 0, 0, columns, rows, pixels);
  } else {
    std::vector<uint32_t> cut(size_t(columns) * size_t(rows));
    for (int y = 0; y < rows; ++y)
      std::memcpy(&cut[size_t(y) * size_t(columns)], pixels + size_t(y) * size_t(width), size_t(columns) * 4);
    ok = device->UpdateTexture(t->texture.get(), 0, 0, columns, rows, cut.data());
  }
  // The rounding's margin reads as transparent black, a band of rows at a time.
  constexpr int kBand = 64;
  const std::vector<uint32_t> zeros(size_t(tw) * kBand, 0);
  for (int y = 0; y < rows && columns < tw; y += kBand)
    ok &= device->UpdateTexture(t->texture.get(), columns, y, tw - columns, std::min(kBand, rows - y), zeros.data());
  for (int y = rows; y < th; y += kBand)
    ok &= device->UpdateTexture(t->texture.get(), 0, y, tw, std::min(kBand, th - y), zeros.data());
  return ok;
}

}  // namespace

GRTexture* GRTexture_Create(int width, int height, bool renderTarget, uint32_t format) {
  return CreateRecord(width, height, renderTarget, format, !(renderTarget && g_textures.onDemand));
}

GRTexture* GRTexture_CreateFromPixels(const uint32_t* pixels, int width, int height, TextureImageInfo* info) {
  // Made now, the texture keeps no copy of its pixels beside the device's: whoever made them
  // keeps them, and reading back goes to the device. Made on demand, the copy is what the device
  // texture is made from.
  const bool onDemand = g_textures.onDemand;
  GRTexture* t = CreateRecord(width, height, false, kTexFormatARGB, onDemand, onDemand ? nullptr : pixels);
  if (!t) return nullptr;
  // A texture of the image's own size was made with its pixels; a rounded one is filled now.
  const bool made = t->Width() == width && t->Height() == height;
  if (onDemand) GRTexture_SetPixels(t, 0, width, height, pixels);
  else if (pixels && !made && width > 0 && height > 0) UploadWhole(t, pixels, width, height);
  if (info) *info = TextureImageInfo{t->Width(), t->Height(), 32, 1, kTexFormatARGB};
  return t;
}

GRTexture* GR_Texture_CreateFromMemory(const uint8_t* data, size_t length, TextureImageInfo* info, uint32_t format) {
  TextureImageInfo ignored;
  if (!info) info = &ignored;
  *info = TextureImageInfo{};
  if (!data || length == 0) return nullptr;

  RawHeader raw;
  if (ReadRawHeader(data, length, &raw)) {
    if (!RawPixelsFit(raw, length)) return nullptr;
    const bool full = raw.pixelFormat == 0;
    *info = TextureImageInfo{int(raw.width), int(raw.height), full ? 32 : 16, 1,
                             full ? kTexFormatARGB : kTexFormatARGB4444};
    if (g_textures.onDemand) {
      GRTexture* t = NewRecord(int(raw.width), int(raw.height), 1, info->format);
      KeepSource(t, data, length);
      GRTexture_SetPoolFlags(t, 0);
      return t;
    }
    GRTexture* t = GRTexture_Create(int(raw.width), int(raw.height), false, info->format);
    if (!t) return nullptr;
    const std::vector<uint8_t> pixels = ConvertRawPixels(raw, data + kRawHeader);
    GRTexture_SetPixels(t, 0, int(raw.width), int(raw.height), pixels.data());
    return t;
  }

  if (g_textures.onDemand) {
    if (GRTexture* t = PendingPng(data, length, info, format)) return t;
    int width = 1, height = 1;
    if (IsPng(data, length)) {
      RunnerConsole.Output("an error occured");
      *info = TextureImageInfo{width, height, format == kTexFormatARGB ? 32 : 16, 1, format};
    } else {
      std::vector<uint32_t> pixels;
      if (!Render_DecodeImage(data, length, &pixels, &width, &height)) return nullptr;
      *info = TextureImageInfo{width, height, 32, 1, format};
      width = height = 1;  // the record keeps its 1 x 1 size until it is set up
    }
    GRTexture* t = NewRecord(width, height, 1, format);
    KeepSource(t, data, length);
    GRTexture_SetPoolFlags(t, 0);
    return t;
  }

  int width = 0, height = 0;
  TextureCoverage coverage;
  std::unique_ptr<DeviceTexture> texture = TextureFromImage(data, length, &width, &height, &coverage);
  if (!texture) return nullptr;
  *info = TextureImageInfo{width, height, 32, 1, format};
  GRTexture* t = NewRecord(width, height, 1, format == kTexFormatLibrary ? kTexFormatARGB : format);
  t->texture = std::move(texture);
  t->coverage = std::move(coverage);
  GRTexture_SetPoolFlags(t, 0);
  return t;
}

void SetupD3DTexture(GRTexture* t) {
  if (!t || t->texture || !GR_Device()) return;
  if (t->sourceData && g_textures.decodeDeferred) return;
  RawHeader raw;
  if (t->sourceData && ReadRawHeader(t->sourceData, size_t(t->sourceLength), &raw)) {
    if (!RawPixelsFit(raw, size_t(t->sourceLength)) || !CreateDeviceObjects(t, true)) return;
    const std::vector<uint8_t> pixels = ConvertRawPixels(raw, t->sourceData + kRawHeader);
    GR_Device()->UpdateTexture(t->texture.get(), 0, 0, t->Width(), t->Height(), pixels.data());
    return;
  }
  if (t->sourceData) {
    int width = 0, height = 0;
    t->texture = TextureFromImage(t->sourceData, size_t(t->sourceLength), &width, &height, &t->coverage);
    // Outside creation on demand only the data's pages wait for their first use: one that cannot
    // be decoded is not tried again at every draw.
    if (!t->texture && !g_textures.onDemand) {
      t->sourceData = nullptr;
      t->sourceLength = 0;
      t->ownedSource.clear();
    }
    return;
  }
  if (!CreateDeviceObjects(t, true)) return;
  if (t->systemPixels && !t->renderTarget) UploadSystemCopy(t);
}

void GRTexture_EnsureCreated(GRTexture* texture) {
  if (texture && !texture->texture) SetupD3DTexture(texture);
}

void GR_Texture_Prefetch(GRTexture* texture) {
  if (texture && (g_textures.onDemand || texture->sourceData)) GRTexture_EnsureCreated(texture);
}

bool GRTexture_SetPixels(GRTexture* t, int level, int width, int height, const void* pixels) {
  if (!t || !pixels || !t->systemPixels || width <= 0 || height <= 0) return false;
  t->coverage = TextureCoverage{};  // its image is another now
  const int tw = t->Width(), th = t->Height();
  if (t->format == kTexFormatARGB4444) {
    // 16-bit pixels are copied as one block of at most the texture's own size.
    const size_t bytes = size_t(std::min(width, tw)) * size_t(std::min(height, th)) * 2;
    std::memcpy(t->systemPixels, pixels, bytes);
  } else {
    const int rows = std::min(height, th), columns = std::min(width, tw);
    const auto* source = static_cast<const uint8_t*>(pixels);
    auto* destination = reinterpret_cast<uint8_t*>(t->systemPixels);
    for (int y = 0; y < rows; ++y)
      std::memcpy(destination + size_t(y) * size_t(tw) * 4, source + size_t(y) * size_t(width) * 4,
                  size_t(columns) * 4);
  }
  if (g_textures.onDemand && !t->texture) {
    SetupD3DTexture(t);
    return t->texture != nullptr;
  }
  if (!t->texture || !GR_Device()) return false;
  const int w = std::max(1, tw >> level), h = std::max(1, th >> level);
  return level == 0 && GR_Device()->UpdateTexture(t->texture.get(), 0, 0, w, h, t->systemPixels);
}

bool GRTexture_Upload(GRTexture* t, int x, int y, int width, int height) {
  if (!t || !t->systemPixels) return false;
  t->coverage = TextureCoverage{};
  if (!t->texture) return true;
  const int tw = t->Width(), th = t->Height();
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + width, tw), y1 = std::min(y + height, th);
  if (x0 >= tw || y0 >= th || x + width < 0 || y + height < 0 || x1 <= x0 || y1 <= y0) return true;
  const int bpp = BytesPerPixel(t->format);
  const auto* system = reinterpret_cast<const uint8_t*>(t->systemPixels);
  // Whole rows lie in the system copy as the device wants them: no copy of a large page.
  if (x0 == 0 && x1 == tw)
    return GR_Device() && GR_Device()->UpdateTexture(t->texture.get(), 0, y0, tw, y1 - y0,
                                                     system + size_t(y0) * size_t(tw) * size_t(bpp));
  std::vector<uint8_t> rect(size_t(x1 - x0) * size_t(y1 - y0) * size_t(bpp));
  for (int row = y0; row < y1; ++row)
    std::memcpy(rect.data() + size_t(row - y0) * size_t(x1 - x0) * size_t(bpp),
                system + (size_t(row) * size_t(tw) + size_t(x0)) * size_t(bpp), size_t(x1 - x0) * size_t(bpp));
  return GR_Device() && GR_Device()->UpdateTexture(t->texture.get(), x0, y0, x1 - x0, y1 - y0, rect.data());
}

// Takes a texture out of the batch, the stage statistics and the render-target stack.
static void ForgetEverywhere(GRTexture* texture) {
  GR_Batch_ForgetTexture(texture);
  DebugOverlay_ForgetTexture(texture);
  GR_RenderTarget_ForgetTexture(texture);
}

void GRTexture_ReleaseDevice(GRTexture* texture) {
  if (!texture || !g_textures.onDemand) return;
  ForgetEverywhere(texture);
  texture->texture.reset();
}

void GRTexture_Free(GRTexture* texture) {
  if (!texture) return;
  ForgetEverywhere(texture);
  ParticleService().Particle_ForgetTexture(texture);
  if (texture->previous) texture->previous->next = texture->next;
  else if (g_textures.list == texture) g_textures.list = texture->next;
  if (texture->next) texture->next->previous = texture->previous;
  if (g_textures.whiteObject == texture) g_textures.whiteObject = nullptr;
  delete texture;
}

// --- Texture ids -------------------------------------------------------------------------------

int GR_Texture_AllocSlot() {
  std::vector<std::unique_ptr<TextureSlot>>& slots = g_textures.slots;
  if (!g_textures.freeSlots.empty()) {
    const int id = g_textures.freeSlots.top();
    g_textures.freeSlots.pop();
    return id;
  }
  slots.push_back(std::make_unique<TextureSlot>());
  return int(slots.size() - 1);
}

TextureSlot* GR_Texture_GetSlot(int id) {
  if (id < 0 || size_t(id) >= g_textures.slots.size()) return nullptr;
  TextureSlot* slot = g_textures.slots[size_t(id)].get();
  return slot->valid ? slot : nullptr;
}

bool GR_Texture_Exists(int id) { return GR_Texture_GetSlot(id) != nullptr; }

GRTexture* GR_Texture_GetObject(int id) {
  TextureSlot* slot = GR_Texture_GetSlot(id);
  return slot ? slot->texture : nullptr;
}

int GR_Texture_CreateEmpty(int width, int height, bool renderTarget) {
  const int id = GR_Texture_AllocSlot();
  TextureSlot* slot = g_textures.slots[size_t(id)].get();
  slot->texture = GRTexture_Create(width, height, renderTarget, kTexFormatARGB);
  slot->valid = true;
  slot->width = int16_t(width);
  slot->height = int16_t(height);
  if (slot->texture)
    SetScales(slot, float(slot->texture->Width()), float(slot->texture->Height()));
  else
    slot->uScale = slot->vScale = 1.0f;
  return id;
}

int GR_Texture_AddGRTexture(GRTexture* texture, int width, int height) {
  const int id = GR_Texture_AllocSlot();
  TextureSlot* slot = g_textures.slots[size_t(id)].get();
  slot->texture = texture;
  slot->valid = true;
  slot->width = int16_t(width);
  slot->height = int16_t(height);
  SetScales(slot, float(width), float(height));
  return id;
}

int GR_Texture_CreateFromPixels(int width, int height, const uint8_t* data, size_t length) {
  const int id = GR_Texture_AllocSlot();
  TextureSlot* slot = g_textures.slots[size_t(id)].get();
  TextureImageInfo info;
  if (data && width > 0 && height > 0 && length == size_t(width) * size_t(height) * 4) {
    if (reinterpret_cast<uintptr_t>(data) % alignof(uint32_t) == 0) {
      slot->texture = GRTexture_CreateFromPixels(reinterpret_cast<const uint32_t*>(data), width, height, &info);
    } else {
      // Pixel words may arrive on any boundary: copy them to aligned storage.
      std::vector<uint32_t> pixels(size_t(width) * size_t(height));
      std::memcpy(pixels.data(), data, length);
      slot->texture = GRTexture_CreateFromPixels(pixels.data(), width, height, &info);
    }
  } else {
    slot->texture = GR_Texture_CreateFromMemory(data, length, &info, kTexFormatARGB);
  }
  slot->valid = true;
  slot->width = int16_t(width);
  slot->height = int16_t(height);
  if (info.width > 0 && info.height > 0)
    SetScales(slot, float(info.width), float(info.height));
  else
    slot->uScale = slot->vScale = 1.0f;
  return id;
}

int GR_Texture_CreateFromImageData(const uint8_t* data, size_t length, uint32_t /*flags*/) {
  const int id = GR_Texture_AllocSlot();
  TextureSlot* slot = g_textures.slots[size_t(id)].get();
  TextureImageInfo info;
  // The data's PNG pages are decoded when first drawn or read: a game pays at start-up only for
  // their headers, and in memory only for the pages it shows (the decoded pixels live on the
  // device alone).
  slot->texture = data ? PendingPng(data, length, &info, kTexFormatARGB) : nullptr;
  if (!slot->texture) slot->texture = GR_Texture_CreateFromMemory(data, length, &info, kTexFormatARGB);
  slot->valid = true;
  slot->width = int16_t(info.width);
  slot->height = int16_t(info.height);
  if (info.width > 0 && info.height > 0)
    SetScales(slot, float(info.width), float(info.height));
  else
    slot->uScale = slot->vScale = 1.0f;
  return id;
}

int GR_Texture_CreateFromAlpha(int width, int height, const uint8_t* alpha) {
  if (!alpha || width <= 0 || height <= 0) return -1;
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x00FFFFFFu + (uint32_t(alpha[i]) << 24);
  const int id = GR_Texture_CreateEmpty(width, height, false);
  if (!GRTexture_SetPixels(GR_Texture_GetObject(id), 0, width, height, pixels.data())) {
    GR_Texture_Free(id);
    return -1;
  }
  return id;
}

void GR_Texture_Free(int id) {
  TextureSlot* slot = GR_Texture_GetSlot(id);
  if (!slot) return;
  GRTexture_Free(slot->texture);
  ClearSlot(slot);
  g_textures.freeSlots.push(id);
  if (g_textures.whiteTexture == id) g_textures.whiteTexture = -1;
}

float GR_Texture_GetUVWidth(int id) {
  TextureSlot* slot = GR_Texture_GetSlot(id);
  return slot ? slot->uScale * float(slot->width) : 1.0f;
}

float GR_Texture_GetUVHeight(int id) {
  TextureSlot* slot = GR_Texture_GetSlot(id);
  return slot ? slot->vScale * float(slot->height) : 1.0f;
}

// The device keeps every texture resident; preloading makes one that waits for its first use.
void GR_Texture_Preload(int id) { GRTexture_EnsureCreated(GR_Texture_GetObject(id)); }

// Residency priorities mean nothing to this device.
void GR_Texture_SetPriority(int /*id*/, int /*priority*/) {}

void GR_Texture_ReleaseAllDevice() {
  for (GRTexture* t = g_textures.list; t; t = t->next) GRTexture_ReleaseDevice(t);
}

void GR_Texture_ClearTable() {
  g_textures.slots.clear();
  g_textures.freeSlots = {};
  g_textures.whiteTexture = -1;
}

void GR_Texture_FreeAll() {
  for (std::unique_ptr<TextureSlot>& slot : g_textures.slots)
    if (slot->valid) GRTexture_Free(slot->texture);
  g_textures.slots.clear();
  g_textures.freeSlots = {};
  g_textures.whiteTexture = -1;
}

void GR_Texture_Shutdown() { GR_Texture_FreeAll(); }

// --- Handles -----------------------------------------------------------------------------------

bool GR_Texture_ResolveHandle(int64_t handle, TextureHandle* out) {
  *out = TextureHandle{};
  if (handle >= 0 && handle <= INT32_MAX && GR_Texture_Exists(int(handle))) {
    out->textureId = int(handle);
    return true;
  }
  if (handle == -1 || handle <= 0) return false;
  auto* entry = reinterpret_cast<TexturePageEntry*>(static_cast<uintptr_t>(handle));
  if (!KnownEntry(entry)) return false;
  out->entry = entry;
  out->textureId = entry->texturePage;
  return GR_Texture_Exists(out->textureId);
}

int64_t GR_Texture_EntryHandle(const TexturePageEntry* entry) {
  return static_cast<int64_t>(reinterpret_cast<uintptr_t>(entry));
}

void GR_TexturePage_Register(TexturePageEntry* entry) {
  if (entry && !KnownEntry(entry)) g_textures.pageEntries.insert(entry);
}

void GR_TexturePage_Unregister(TexturePageEntry* entry) { g_textures.pageEntries.erase(entry); }

// --- The white texture and the built-in images ------------------------------------------------

int GR_Texture_White() { return g_textures.whiteTexture; }

void GR_Texture_CreateWhite() {
  if (GR_Texture_Exists(g_textures.whiteTexture)) return;
  const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  const int id = GR_Texture_CreateFromPixels(1, 1, white, 4);
  g_textures.whiteTexture = id;
  g_textures.whiteObject = GR_Texture_GetObject(id);
}

void GR_Texture_SetEmbeddedTable(const uint8_t* table, size_t size) {
  g_textures.embeddedTable = table;
  g_textures.embeddedSize = size;
}

bool GR_Texture_EmbeddedImage(int index, const uint8_t** data, size_t* length) {
  const uint8_t* table = g_textures.embeddedTable;
  const size_t size = g_textures.embeddedSize;
  auto u32 = [table](size_t at) {
    return uint32_t(table[at]) | uint32_t(table[at + 1]) << 8 | uint32_t(table[at + 2]) << 16 |
           uint32_t(table[at + 3]) << 24;
  };
  if (!table || size < 4 || index < 0 || uint32_t(index) >= u32(0)) return false;
  const size_t entry = 4 + 8 * size_t(index);
  if (entry + 8 > size) return false;
  const uint32_t bytes = u32(entry), offset = u32(entry + 4);
  if (offset > size || bytes > size - offset) return false;
  *data = table + offset;
  *length = bytes;
  return true;
}

GRTexture* GR_Texture_CreateFromEmbedded(int index) {
  const uint8_t* data = nullptr;
  size_t length = 0;
  if (!GR_Texture_EmbeddedImage(index, &data, &length)) return nullptr;
  TextureImageInfo info;
  return GR_Texture_CreateFromMemory(data, length, &info, kTexFormatARGB);
}
