// Backgrounds: the record, its BGND entry reader, its texture, its six draws and the table.
#include "engine/resources/background.h"

#include <cstdio>

#include "engine/core/data_image.h"
#include "engine/render/quads.h"
#include "engine/render/textures.h"
#include "engine/resources/bitmap32.h"
#include "engine/resources/resource_table.h"
#include "engine/world/game_data.h"

namespace {

// Reads BGND entries into backgrounds, makes textures for those that hold pixels of their own, and
// draws them. A background reaches the screen by one of two routes: a texture-page entry inside
// the data image when it has one, otherwise the texture id it owns. The six draws pick the route
// by testing the entry pointer. The free functions at the end share one table: its reader fills
// the slots, and the texture pass then walks whatever slots exist at that moment, so it has to run
// after the chunk is read.
constexpr double kPi = 3.1415927410125732;
// Five 32-bit words: the name offset, three flags and the page-entry offset, 5 x 4 = 20 bytes.
constexpr size_t kEntrySize = 20;

// Worked in double and rounded once at the end, so 90 gives about 1.5707964. The header's draws
// take degrees, while the quad functions receive the result of this.
float Radians(float degrees) { return float(double(degrees) * kPi / 180.0); }

// Module state: the table of backgrounds and their names.
ResourceTable<CBackground> g_table;

}  // namespace

// The page entry is left alone because it points into the data image and is not owned here.
CBackground::~CBackground() { FreeTexture(); }

int64_t CBackground::GetTexture() const { return entry ? GR_Texture_EntryHandle(entry) : texture; }

// Everything held before is dropped first, so a refused entry leaves an empty background of size 0
// with no page entry. The flags wait in locals and are stored once the page offset has passed its
// test.
bool CBackground::LoadFromChunk(const DataImage& image, size_t at) {
  bitmap.reset();
  FreeTexture();
  width = height = 0;
  transparent = smooth = preload = false;
  entry = nullptr;
  ImageCursor c(image, at, image.Size());
  c.U32();  // the name, read by the table
  const bool isTransparent = c.U32() != 0, isSmooth = c.U32() != 0, isPreload = c.U32() != 0;
  const uint32_t page = c.U32();
  // One test covers the five reads above; none of their values is used before it.
  if (!c.Ok()) return false;
  // Offset 0 means no image and is no error: the background loads with its flags, size 0 and a
  // null entry.
  if (page != 0) {
    if (!image.Contains(page, sizeof(TexturePageEntry))) return false;
    // Points into the image without a copy, so the image must outlive the background.
    entry = reinterpret_cast<TexturePageEntry*>(image.Data() + page);
    // The size comes from the entry's bounding box, not from the rectangle it covers on its page.
    width = entry->boundingWidth;
    height = entry->boundingHeight;
  }
  transparent = isTransparent;
  smooth = isSmooth;
  preload = isPreload;
  return true;
}

void CBackground::FreeTexture() {
  // Id 0 is a valid texture; -1 stands for none, which makes a second call harmless.
  if (texture >= 0) GR_Texture_Free(texture);
  texture = -1;
}

// A background read from the chunk has no bitmap, so it leaves here without a texture of its own
// and goes on drawing through its entry.
void CBackground::CreateTexture() {
  FreeTexture();
  if (!bitmap || !bitmap->IsValid()) return;
  texture = GR_Texture_CreateFromPixels(bitmap->GetWidth(), bitmap->GetHeight(),
                                        reinterpret_cast<const uint8_t*>(bitmap->GetBits()), bitmap->GetByteSize());
  if (texture >= 0 && preload) GR_Texture_Preload(texture);
}

void CBackground::Draw(float x, float y) const {
  if (entry) GR_TPE_Draw(entry, x, y);
  else GR_Texture_Draw(texture, x, y);
}

void CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                          float alpha) const {
  const float a = Radians(angle);
  if (entry) GR_TPE_DrawExt(entry, 0, 0, x, y, xscale, yscale, a, colour, alpha);
  else GR_Texture_DrawExt(texture, 0, 0, x, y, xscale, yscale, a, colour, alpha);
}

void CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) const {
  // Besides skipping empty targets, this keeps the divisions below away from a zero width or
  // height.
  if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
  // A 64 x 32 background stretched to 128 x 16 gets the scales 2 and 0.5.
  const float xs = w / float(width), ys = h / float(height);
  if (entry) GR_TPE_DrawExt(entry, 0, 0, x, y, xs, ys, 0, colour, alpha);
  else GR_Texture_DrawExt(texture, 0, 0, x, y, xs, ys, 0, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                           uint32_t colour, float alpha) const {
  if (entry) GR_TPE_DrawPart(entry, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
  else GR_Texture_DrawPart(texture, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale,
                              float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha) const {
  const float a = Radians(angle);
  if (entry) GR_TPE_DrawGeneral(entry, left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
  else GR_Texture_DrawGeneral(texture, left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
}

void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool tileH, bool tileV, float areaLeft,
                            float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) const {
  if (entry)
    GR_TPE_DrawTiled(entry, 0, 0, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop, areaWidth, areaHeight,
                     colour, alpha);
  else
    GR_Texture_DrawTiled(texture, 0, 0, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop, areaWidth,
                         areaHeight, colour, alpha);
}

// The table ---------------------------------------------------------------------------------

void Background_Init() { g_table.Clear(); }

bool Background_Load(const ChunkView& chunk) {
  return g_table.LoadChunk(chunk, "the background table lies outside the chunk", kEntrySize,
                           "a background entry lies outside the data",
                           [&](CBackground& background, uint32_t, uint32_t offset, const char*, const char** error) {
                             *error = "a background's texture-page entry lies outside the data";
                             // The message is set before the attempt, so it is already in place
                             // when the entry is refused.
                             return background.LoadFromChunk(chunk.image, offset);
                           });
}

void Background_InitTextures() {
  for (std::unique_ptr<CBackground>& background : g_table.slots)
    if (background) background->CreateTexture();
}

int32_t Background_Number() { return g_table.Number(); }

CBackground* Background_Get(int32_t index) { return g_table.Get(index); }

bool Background_Exists(int32_t index) { return g_table.Exists(index); }
int32_t Background_Count() { return g_table.Number(); }

const char* Background_Name(int32_t index) { return g_table.Name(index); }

int32_t Background_Find(const char* name) { return g_table.Find(name); }

bool Background_Delete(int32_t index) { return g_table.Delete(index); }

void Background_DeleteAll() { g_table.slots.clear(); }

// Names and slots are separate lists, and both must be emptied here because deleting the
// backgrounds leaves the names.
void Background_Free() {
  g_table.names.clear();
  Background_DeleteAll();  // each background frees its own texture
}

int32_t Background_AddEmpty() {
  char name[256];
  // The count before the append equals the index the new slot takes: with 12 slots the name is
  // "__newbackground12".
  std::snprintf(name, sizeof name, "__newbackground%d", g_table.Number());
  return g_table.Add(name);
}

int32_t Background_CreateNew() { return Background_AddEmpty(); }

void Background_GiveBackSlot(int32_t index) { g_table.GiveBack(index); }

CBackground* Background_Ensure(int32_t index) { return g_table.Ensure(index); }

void Background_RegisterChunkReader() { GameData_RegisterChunkReader("BGND", Background_Load, Background_Init); }
