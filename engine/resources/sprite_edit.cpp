// Sprites made and changed from other images: empty sprites, duplicates (a sprite of the data
// file is read back from its texture pages), assignments, frames appended from a grabbed image,
// merges and alpha taken from another sprite's brightness.
#include <algorithm>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/render/read_back.h"
#include "engine/render/textures.h"
#include "engine/resources/bitmap.h"
#include "engine/resources/bitmap32.h"
#include "engine/resources/sprite.h"

namespace {

// One frame image from a grabbed bitmap, as sprites made from the screen or a surface take it.
std::unique_ptr<CBitmap32> FrameFromBitmap(TBitmap* bitmap, bool removeBack, bool smooth, bool keepAlpha) {
  return std::make_unique<CBitmap32>(bitmap, removeBack, smooth, keepAlpha);
}

}  // namespace

void CSprite::CreateFromBitmap(TBitmap* bitmap, bool isPrecise, bool removeBack, bool smoothEdges, bool isPreload,
                               int32_t xOrig, int32_t yOrig, bool keepAlpha) {
  Reset();
  if (!bitmap) return;
  frameCount = 1;
  width = bitmap->GetWidth();
  height = bitmap->GetHeight();
  transparent = removeBack;
  smooth = smoothEdges;
  preload = isPreload;
  bboxMode = kBBoxAutomatic;
  precise = isPrecise;
  xOrigin = xOrig;
  yOrigin = yOrig;
  bitmaps.push_back(FrameFromBitmap(bitmap, removeBack, smoothEdges, keepAlpha));
  RebuildFromBitmaps();
}

void CSprite::AddFrameFromBitmap(TBitmap* bitmap, bool removeBack, bool smoothEdges, bool keepAlpha) {
  // A sprite of the data file has no frame images to append to; it has to be duplicated first.
  if (!bitmap || kind != kSpriteBitmap || UsesDataPageEntries()) return;
  if (frameCount <= 0) {
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
  }
  std::unique_ptr<CBitmap32> frame = FrameFromBitmap(bitmap, removeBack, smoothEdges, keepAlpha);
  frame->Resize(width, height);
  bitmaps.push_back(std::move(frame));
  frameCount = int32_t(bitmaps.size());
  RebuildFromBitmaps();
}

void CSprite::CopyFrom(const CSprite& source) {
  if (&source == this || source.kind != kSpriteBitmap) return;
  Reset();
  width = source.width;
  height = source.height;
  bboxLeft = source.bboxLeft;
  bboxTop = source.bboxTop;
  bboxRight = source.bboxRight;
  bboxBottom = source.bboxBottom;
  transparent = source.transparent;
  smooth = source.smooth;
  preload = source.preload;
  bboxMode = source.bboxMode;
  precise = source.precise;
  xOrigin = source.xOrigin;
  yOrigin = source.yOrigin;
  frameCount = source.frameCount;
  radius = source.radius;
  if (source.UsesDataPageEntries()) {
    // The data file's entries are shared, never owned by a copy.
    pageEntries = source.pageEntries;
    hasPageEntries = true;
    ownsPageEntries = false;
  }
  for (const std::unique_ptr<CBitmap32>& frame : source.bitmaps)
    bitmaps.push_back(frame ? std::make_unique<CBitmap32>(*frame) : nullptr);
  CreateTextures();
  if (!source.UsesDataPageEntries()) BuildPageEntries();
  CreateMasks();
}

bool CSprite::ReadBitmapsFromPages() {
  if (kind != kSpriteBitmap) return false;
  std::vector<std::unique_ptr<CBitmap32>> frames;
  for (int32_t f = 0; f < frameCount; ++f) {
    const TexturePageEntry* e = size_t(f) < pageEntries.size() ? pageEntries[size_t(f)] : nullptr;
    if (!e) return false;
    const int sw = e->sourceWidth, sh = e->sourceHeight;
    uint32_t* rect = GR_Texture_GetPixels(GR_Texture_GetObject(e->texturePage), e->sourceX, e->sourceY, sw, sh);
    if (!rect) return false;
    // The trimmed rectangle goes back to its place in a frame of the full size; the rest is
    // transparent. Rows and columns that would fall outside the frame are dropped.
    auto frame = std::make_unique<CBitmap32>(e->boundingWidth, e->boundingHeight, 0);
    uint32_t* bits = frame->GetBits();
    const int fw = frame->GetWidth(), fh = frame->GetHeight();
    if (bits) {
      std::fill(bits, bits + size_t(fw) * size_t(fh), 0u);
      const int x0 = std::max(0, int(e->targetX)), x1 = std::min(fw, e->targetX + sw);
      for (int row = 0; row < sh && x0 < x1; ++row) {
        const int y = e->targetY + row;
        if (y < 0 || y >= fh) continue;
        std::memcpy(bits + size_t(y) * size_t(fw) + size_t(x0), rect + size_t(row) * size_t(sw) + (x0 - e->targetX),
                    size_t(x1 - x0) * 4);
      }
    }
    MemoryManager::Free(rect);
    frames.push_back(std::move(frame));
  }
  bitmaps = std::move(frames);
  return true;
}

void CSprite::Merge(const CSprite& source) {
  if (frameCount <= 0) {
    width = source.width;
    height = source.height;
  }
  if (bitmaps.empty()) {
    ReportError("sprite_merge() requires the destination sprite to have been duplicated", false);
    return;
  }
  if (source.bitmaps.empty()) {
    ReportError("sprite_merge() requires the source sprite to have been duplicated", false);
    return;
  }
  // Copied before appending: a sprite merged into itself reads the frames it had.
  std::vector<std::unique_ptr<CBitmap32>> added;
  for (const std::unique_ptr<CBitmap32>& frame : source.bitmaps) {
    auto copy = frame ? std::make_unique<CBitmap32>(*frame) : std::make_unique<CBitmap32>();
    copy->Resize(width, height);
    added.push_back(std::move(copy));
  }
  for (std::unique_ptr<CBitmap32>& frame : added) bitmaps.push_back(std::move(frame));
  frameCount = int32_t(bitmaps.size());
  RebuildFromBitmaps();
}

void CSprite::SetAlphaFromSprite(const CSprite& source) {
  if (source.frameCount <= 0) return;
  if (UsesDataPageEntries()) {
    ReportError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated", false);
    return;
  }
  if (source.UsesDataPageEntries()) {
    ReportError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
    return;
  }
  if (source.bitmaps.empty()) return;
  const size_t count = source.bitmaps.size();
  // The source's images are read through a copy when a sprite takes alpha from itself.
  std::vector<CBitmap32> from;
  for (const std::unique_ptr<CBitmap32>& frame : source.bitmaps) from.emplace_back(frame ? *frame : CBitmap32());
  for (size_t k = 0; k < bitmaps.size(); ++k)
    if (bitmaps[k]) bitmaps[k]->SetAlphaFrom(from[k % count]);
  CreateTextures();
  BuildPageEntries();
}

// The table's copies --------------------------------------------------------------------------

int32_t Sprite_CreateEmpty() { return Sprite_NewSlot(); }

int32_t Sprite_Duplicate(int32_t id) {
  const CSprite* source = Sprite_Get(id);
  if (!source) return -1;
  const int32_t copyId = Sprite_NewSlot();
  CSprite* copy = Sprite_Get(copyId);
  copy->CopyFrom(*Sprite_Get(id));
  if (copy->bitmaps.empty() && copy->frameCount > 0 && copy->ReadBitmapsFromPages()) {
    // Now a sprite of its own: its frames draw from its own textures.
    copy->pageEntries.clear();
    copy->hasPageEntries = false;
    copy->CreateTextures();
    copy->BuildPageEntries();
  }
  Sprite_Stamp(copyId);
  return copyId;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
  if (destination < 0 || destination >= Sprite_Number() || !Sprite_Exists(source)) return false;
  if (destination == source) return true;
  Sprite_Ensure(destination)->CopyFrom(*Sprite_Get(source));
  Sprite_Stamp(destination);
  return true;
}
