// Sprites: the sprite record, its SPRT entry reader, own textures and page entries, and the sprite
// table. Masks and pixel tests live in sprite_collision.cpp, the draws in sprite_draw.cpp.
#include "engine/resources/skeleton.h"
#include "engine/resources/sprite.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/data_image.h"
#include "engine/core/memory_manager.h"
#include "engine/render/textures.h"
#include "engine/resources/bitmap.h"
#include "engine/resources/bitmap32.h"
#include "engine/resources/resource_table.h"
#include "engine/resources/vector_sprite.h"
#include "engine/world/game_data.h"

namespace {

// Module state: the table of sprites and their names.
ResourceTable<CSprite> g_table;

// A flag fills a whole 32-bit word of the entry, and any non-zero value counts as set.
bool Flag(ImageCursor& c) { return c.U32() != 0; }

// Takes the places of M stored masks (rows of ceil(width / 8) bytes, most significant bit first)
// at the cursor; each is unpacked when first read.
bool ReadMasks(ImageCursor& c, int32_t count, int32_t width, int32_t height, const uint8_t** stored,
               std::vector<std::vector<uint8_t>>* masks) {
  // Worked in 64 bits. A mask 10 pixels wide and 4 high has rows of 2 bytes and takes 8 bytes, so
  // three of them take 24. The caller has to rule out negative sizes first, because they would
  // turn into huge unsigned ones.
  const uint64_t maskBytes = uint64_t(PackedMaskRowBytes(width)) * uint64_t(height);
  if (!c.Fits(uint64_t(count), maskBytes)) return false;
  *stored = c.Image().Data() + c.Position();
  // One empty vector for each mask marks it as not yet unpacked. The Fits test comes first, so a
  // damaged count is refused before it can size this array.
  masks->assign(size_t(count), std::vector<uint8_t>());
  c.Skip(size_t(uint64_t(count) * maskBytes));
  return c.Ok();
}

}  // namespace

CSprite::CSprite() { Reset(); }

CSprite::~CSprite() { Reset(); }

void CSprite::FreeOwnEntries() {
  // Unregistering comes before clear, which destroys the entries. pageEntries still holds plain
  // pointers to them afterwards, so both callers empty it next.
  for (std::unique_ptr<TexturePageEntry>& entry : ownEntries) GR_TexturePage_Unregister(entry.get());
  ownEntries.clear();
  ownEntryCount = 0;
}

// Order matters here: ownsPageEntries is read before it is cleared, and FreeTextures needs the ids
// that textures.clear throws away. Page entries and stored masks of the data file are only pointed
// to, so they are dropped, not freed. The index and name stay as they are, so a sprite loaded
// again keeps its place in the table.
void CSprite::Reset() {
  FreeVectorData();
  skeleton.reset();
  kindData = SpriteKindData{};
  vectorFromData = false;
  if (ownsPageEntries) FreeOwnEntries();
  pageEntries.clear();
  hasPageEntries = false;
  ownsPageEntries = false;
  bitmaps.clear();
  FreeTextures();
  textures.clear();
  masks.clear();
  storedMasks = nullptr;
  hasMasks = false;
  bboxMode = kBBoxAutomatic;
  bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
  frameCount = 0;
  width = height = 1;
  xOrigin = yOrigin = 0;
  precise = true;
  transparent = true;
  smooth = false;
  preload = true;
  kind = kSpriteBitmap;
}

void CSprite::ComputeRadius() {
  // Size and origin come from scripts and files: their differences may pass 32 bits, and so may
  // the distance, which is held at the largest radius.
  auto corner = [](double dx, double dy) {
    // For a 64 x 32 sprite with origin (16, 16) the corners on the right are 48 across and 16 up
    // or down: the root of 2560 is about 50.6, so the radius becomes 51.
    const float sum = float(dx) * float(dx) + float(dy) * float(dy);
    return std::min(std::ceil(std::sqrt(double(sum))), double(INT32_MAX));
  };
  const double w = width, h = height, x = xOrigin, y = yOrigin;
  radius = int32_t(std::max(std::max(corner(x, y), corner(w - x, y)), std::max(corner(x, h - y), corner(w - x, h - y))));
}

namespace {

// The entry's name for messages: at most 256 bytes of the text at the offset.
std::string EntryName(const DataImage& image, uint32_t offset) {
  // A bad name offset gives "?" instead of failing, because the name is only used in messages.
  // Near the end of the data the length shrinks to the bytes that are left, so the text needs no
  // closing zero byte.
  if (!image.Contains(offset, 1)) return "?";
  const size_t n = std::min<size_t>(image.Size() - offset, 256);
  const auto* text = reinterpret_cast<const char*>(image.Data() + offset);
  return std::string(text, strnlen(text, n));
}

}  // namespace

// Reads fields strictly in stored order, since the cursor only moves forward, and checks the
// cursor after a group of reads instead of after each. A false return does not undo the fields
// already read.
bool CSprite::LoadFromChunk(const DataImage& image, size_t entry, const char** error) {
  Reset();
  ImageCursor c(image, entry, image.Size());
  const uint32_t nameOffset = c.U32();  // the name, read by the table
  width = c.S32();
  height = c.S32();
  // The stored order is left, right, bottom, top, which differs from the order of the members.
  bboxLeft = c.S32();
  bboxRight = c.S32();
  bboxBottom = c.S32();
  bboxTop = c.S32();
  transparent = Flag(c);
  smooth = Flag(c);
  preload = Flag(c);
  bboxMode = c.S32();
  precise = Flag(c);
  xOrigin = c.S32();
  yOrigin = c.S32();
  const int32_t frames = c.S32();
  if (!c.Ok()) {
    *error = "a sprite entry lies outside the data";
    return false;
  }
  // Every sprite gets its radius: view culling reads it whether or not masks were stored.
  ComputeRadius();

  // A frame count of -1 is a marker, not a count: a version and a kind follow in place of the
  // frame table. Any other negative number is refused.
  if (frames < 0) {
    if (frames != -1) {
      *error = "a sprite has a negative frame count";
      return false;
    }
    c.U32();  // version
    kind = c.S32();
    c.U32();
    kindData.offset = c.Position();
    if (!c.Ok()) {
      *error = "a sprite's kind data lies outside the data";
      return false;
    }
    if (kind == kSpriteVector) {
      vectorFromData = true;
      // *error is a plain pointer that the caller reads after this function has returned, so the
      // text must outlive it. It holds until a later vector load on the same thread writes a new
      // reason.
      static thread_local std::string reason;
      if (!LoadVector(image, kindData.offset, image.Size(), xOrigin, yOrigin, &reason)) {
        *error = reason.c_str();
        return false;
      }
      return true;
    }
    if (kind != kSpriteSkeletal) {
      *error = "a sprite has an unknown kind";
      return false;
    }
    kindData.jsonLength = c.U32();
    kindData.atlasLength = c.U32();
    kindData.imageLength = c.U32();
    kindData.pageWidth = c.S32();
    kindData.pageHeight = c.S32();
    kindData.offset = c.Position();
    // The first term is widened so that the sum is made in 64 bits: two lengths of 0x80000000
    // would add up to 0 in 32 bits and pass the test.
    const uint64_t bytes = uint64_t(kindData.jsonLength) + kindData.atlasLength + kindData.imageLength;
    if (!c.Ok() || bytes > c.Remaining()) {
      *error = "a skeletal sprite's data lies outside the data";
      return false;
    }
    frameCount = kSkeletalFrameCount;
    // A skeleton that does not read leaves the sprite without one (it draws nothing); the
    // console says why.
    skeleton = CSkeletonSprite::LoadFromData(image.Data() + kindData.offset, kindData.jsonLength, kindData.atlasLength,
                                             kindData.imageLength, kindData.pageWidth, kindData.pageHeight,
                                             EntryName(image, nameOffset));
    return true;
  }

  kind = kSpriteBitmap;
  // The extra word is the mask count behind the frame offsets: 3 frames need 4 words, 16 bytes.
  // Testing before the assign below keeps a damaged count from asking for a huge array.
  if (!c.Fits(uint64_t(frames) + 1, 4)) {
    *error = "a sprite's frame table lies outside the data";
    return false;
  }
  frameCount = frames;
  hasPageEntries = true;
  pageEntries.assign(size_t(frames), nullptr);
  for (int32_t j = 0; j < frames; ++j) {
    const uint32_t offset = c.U32();
    // A zero offset means the frame has no image. Its entry stays null, and readers such as
    // GetTexture and GetFrameBounds test for that.
    if (offset == 0) continue;
    if (!image.Contains(offset, sizeof(TexturePageEntry))) {
      *error = "a sprite's texture-page entry lies outside the data";
      return false;
    }
    // The entry is used in place, not copied, so the data image has to outlive the sprite. With
    // hasPageEntries set and ownsPageEntries left false, UsesDataPageEntries is true and the
    // texture and page builders leave the sprite alone.
    pageEntries[size_t(j)] = reinterpret_cast<TexturePageEntry*>(image.Data() + offset);
  }
  const int32_t maskCount = c.S32();
  // Zero or fewer means no masks: hasMasks stays false and no size check is made.
  if (maskCount > 0) {
    if (width < 0 || height < 0) {
      *error = "a sprite with masks has a negative size";
      return false;
    }
    // Masks of an empty frame take no bytes: only as many as there are frames (at least one).
    if (int64_t(width) * height == 0 && maskCount > std::max(frames, 1)) {
      *error = "a sprite has more masks than frames";
      return false;
    }
    if (!ReadMasks(c, maskCount, width, height, &storedMasks, &masks)) {
      *error = "a sprite's masks lie outside the data";
      return false;
    }
    hasMasks = true;
  }
  if (!c.Ok()) {
    *error = "a sprite's mask count lies outside the data";
    return false;
  }
  return true;
}

void CSprite::FreeTextures() {
  for (int32_t& id : textures) {
    if (id >= 0) GR_Texture_Free(id);
    // The slot is kept but marked empty, so a second call frees nothing twice. Sprite_Free relies
    // on this, as the destructor calls here again.
    id = -1;
  }
}

void CSprite::CreateTextures() {
  FreeTextures();
  textures.clear();
  if (UsesDataPageEntries()) return;
  for (const std::unique_ptr<CBitmap32>& bitmap : bitmaps) {
    int32_t id = -1;
    if (bitmap && bitmap->IsValid())
      id = GR_Texture_CreateFromPixels(bitmap->GetWidth(), bitmap->GetHeight(),
                                       reinterpret_cast<const uint8_t*>(bitmap->GetBits()), bitmap->GetByteSize());
    // An image that is missing, invalid or refused by the texture call still adds -1 below, which
    // keeps textures[i] belonging to bitmaps[i].
    if (id >= 0 && preload) GR_Texture_Preload(id);
    textures.push_back(id);
  }
}

// Has to run after CreateTextures, because each entry stores its frame's texture id; without one
// it stores -1. It may run again: sprites with entries of their own pass the first test and have
// them replaced.
void CSprite::BuildPageEntries() {
  if (UsesDataPageEntries()) return;
  FreeOwnEntries();
  pageEntries.clear();
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    const CBitmap32* bitmap = bitmaps[i].get();
    auto entry = std::make_unique<TexturePageEntry>();
    // Entries hold 16-bit sizes, so a frame image must not be wider or higher than 32767 pixels.
    const int16_t w = int16_t(bitmap ? bitmap->GetWidth() : 0), h = int16_t(bitmap ? bitmap->GetHeight() : 0);
    *entry = TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(i < textures.size() ? textures[i] : -1)};
    GR_TexturePage_Register(entry.get());
    // The plain pointer stays valid when ownEntries grows or the unique_ptr is moved, because the
    // entry itself does not move.
    pageEntries.push_back(entry.get());
    ownEntries.push_back(std::move(entry));
  }
  ownEntryCount = int32_t(ownEntries.size());
  hasPageEntries = true;
  ownsPageEntries = true;
}

int32_t CSprite::WrapFrame(int32_t frame) const {
  if (frameCount <= 0) return -1;
  // The C++ remainder takes the sign of the frame, so negative ones are shifted up: with 4 frames,
  // 5 gives 1, -1 gives -1 and then 3, and -4 gives 0.
  int32_t f = frame % frameCount;
  if (f < 0) f += frameCount;
  return f;
}

int64_t CSprite::GetTexture(int32_t frame) const {
  if (kind == kSpriteVector || frameCount <= 0) return -1;
  // A skeletal sprite loaded from the data reports a huge frame count but has neither array
  // filled, so it ends here.
  if (pageEntries.empty() && textures.empty()) return -1;
  const int32_t f = WrapFrame(frame);
  if (UsesDataPageEntries()) {
    if (size_t(f) >= pageEntries.size() || !pageEntries[size_t(f)]) return -1;
    return GR_Texture_EntryHandle(pageEntries[size_t(f)]);
  }
  // Frame images have textures of their own, which scripts see as whole textures: the entries
  // the sprite made for them only serve its draws.
  return size_t(f) < textures.size() ? textures[size_t(f)] : -1;
}

CollisionRect CSprite::GetFrameBounds(int32_t frame) const {
  CollisionRect r;
  // Frames are not wrapped here, unlike in GetTexture: one out of range gives the default
  // rectangle.
  if (frame < 0 || frame >= frameCount) return r;
  if (kind == kSpriteVector) {
    if (vector && size_t(frame) < vector->frames.size()) {
      const VectorFrame& f = vector->frames[size_t(frame)];
      // The casts cut towards zero: -2.5 becomes -2 and 7.9 becomes 7.
      r = {int32_t(f.minX), int32_t(f.minY), int32_t(f.maxX), int32_t(f.maxY)};
    }
    return r;
  }
  if (kind != kSpriteBitmap) return r;
  // Page entries come first. With targetX 3 and sourceWidth 10 the box runs from 3 to 13. The
  // pixels of a frame image are looked at only while the sprite has no entry array.
  if (hasPageEntries) {
    const TexturePageEntry* e = size_t(frame) < pageEntries.size() ? pageEntries[size_t(frame)] : nullptr;
    if (e) r = {e->targetX, e->targetY, e->targetX + e->sourceWidth, e->targetY + e->sourceHeight};
    return r;
  }
  if (size_t(frame) < bitmaps.size() && bitmaps[size_t(frame)]) {
    OpaqueBounds* b = bitmaps[size_t(frame)]->GetOpaqueBounds();
    r = {b->left, b->top, b->right, b->bottom};
    // The box was allocated for the caller, so it is freed here once its four values are copied.
    MemoryManager::Free(b);
  }
  return r;
}

std::unique_ptr<TBitmap> CSprite::GetBitmap(int32_t frame) const {
  if (kind == kSpriteVector || frame < 0 || size_t(frame) >= bitmaps.size() || !bitmaps[size_t(frame)]) return nullptr;
  return bitmaps[size_t(frame)]->ToTBitmap();
}

void CSprite::SetBBox(const CollisionRect& box) {
  // In the other two modes the call is ignored without a message, so a caller who wants its own
  // box must set the manual mode first.
  if (bboxMode != kBBoxManual) return;
  bboxLeft = box.left;
  bboxTop = box.top;
  bboxRight = box.right;
  bboxBottom = box.bottom;
}

// The table ---------------------------------------------------------------------------------

void Sprite_Init() { g_table.Clear(); }

bool Sprite_Load(const ChunkView& chunk) {
  return g_table.LoadChunk(chunk, "the sprite table lies outside the chunk", 4, "a sprite's name lies outside the data",
                           [&](CSprite& sprite, uint32_t i, uint32_t offset, const char* name, const char** error) {
                             if (!sprite.LoadFromChunk(chunk.image, offset, error)) return false;
                             // Index and name are written only once the entry has read well. The
                             // loader itself does not set them.
                             sprite.index = int32_t(i);
                             sprite.name = name;
                             return true;
                           });
}

// For each sprite the textures come before the page entries, which store their ids. Sprites
// drawing from the data file's entries pass through the last two calls unchanged, and empty slots
// are skipped.
void Sprite_InitTextures() {
  for (std::unique_ptr<CSprite>& sprite : g_table.slots) {
    if (!sprite) continue;
    sprite->CreateVectorTextures();
    sprite->CreateTextures();
    sprite->BuildPageEntries();
  }
}

int32_t Sprite_Number() { return g_table.Number(); }

bool Sprite_Exists(int32_t id) { return g_table.Exists(id); }

CSprite* Sprite_Get(int32_t id) { return g_table.Get(id); }

const char* Sprite_Name(int32_t id) { return g_table.Name(id); }

int32_t Sprite_Find(const char* name) { return g_table.Find(name); }

bool Sprite_Delete(int32_t id) { return g_table.Delete(id); }

// Destroys every sprite through its destructor but leaves the names; Sprite_Free clears those too.
void Sprite_DeleteAll() { g_table.slots.clear(); }

void Sprite_Free() {
  g_table.names.clear();
  for (std::unique_ptr<CSprite>& sprite : g_table.slots)
    if (sprite) sprite->FreeTextures();
  Sprite_DeleteAll();
}

void Sprite_Quit() {}

int32_t Sprite_NewSlot() {
  char name[256];
  // The name is made before the slot is added, so Number() is still the index the new slot will
  // get: with 12 slots it is "__newsprite12".
  std::snprintf(name, sizeof name, "__newsprite%d", g_table.Number());
  const int32_t id = g_table.Add(name);
  Sprite_Stamp(id);
  return id;
}

void Sprite_GiveBackSlot(int32_t id) { g_table.GiveBack(id); }

CSprite* Sprite_Ensure(int32_t id) { return g_table.Ensure(id); }

void Sprite_Stamp(int32_t id) {
  CSprite* sprite = Sprite_Get(id);
  if (!sprite) return;
  sprite->index = id;
  // A sprite in the slot means the id is in the table, so the null test above also guards this
  // index.
  sprite->name = g_table.names[size_t(id)];
}

void Sprite_RegisterChunkReader() { GameData_RegisterChunkReader("SPRT", Sprite_Load, Sprite_Init); }
