// Backgrounds: the record, its BGND entry reader, its texture, its six draws and the table.
#include "engine/resources/background.h"

#include <cstdio>

#include "engine/core/data_image.h"
#include "engine/render/quads.h"
#include "engine/render/textures.h"
#include "engine/resources/bitmap32.h"
#include "engine/world/game_data.h"

namespace {

constexpr double kPi = 3.1415927410125732;
constexpr size_t kEntrySize = 20;

float Radians(float degrees) { return float(double(degrees) * kPi / 180.0); }

// Module state: the table of backgrounds and their names (a slot is empty when its background is
// null).
struct BackgroundTable {
  std::vector<std::unique_ptr<CBackground>> backgrounds;
  std::vector<std::string> names;
};
BackgroundTable g_table;

}  // namespace

CBackground::~CBackground() { FreeTexture(); }

int64_t CBackground::GetTexture() const { return entry ? GR_Texture_EntryHandle(entry) : texture; }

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
  if (!c.Ok()) return false;
  if (page != 0) {
    if (!image.Contains(page, sizeof(TexturePageEntry))) return false;
    entry = reinterpret_cast<TexturePageEntry*>(image.Data() + page);
    width = entry->boundingWidth;
    height = entry->boundingHeight;
  }
  transparent = isTransparent;
  smooth = isSmooth;
  preload = isPreload;
  return true;
}

void CBackground::FreeTexture() {
  if (texture >= 0) GR_Texture_Free(texture);
  texture = -1;
}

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
  if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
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

void Background_Init() {
  g_table.backgrounds.clear();
  g_table.names.clear();
}

bool Background_Load(const ChunkView& chunk) {
  ImageCursor c = chunk.Cursor();
  const uint32_t count = c.U32();
  if (!c.Ok() || !c.Fits(count, 4)) return GameData_ChunkError(chunk, "the background table lies outside the chunk");
  g_table.backgrounds.resize(count);
  g_table.names.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = c.U32();
    if (offset == 0) continue;
    uint32_t nameOffset = 0;
    const char* name = nullptr;
    if (!chunk.image.Contains(offset, kEntrySize) || !chunk.image.ReadU32(offset, &nameOffset) ||
        !chunk.image.ReadText(nameOffset, &name))
      return GameData_ChunkError(chunk, "a background entry lies outside the data");
    auto background = std::make_unique<CBackground>();
    if (!background->LoadFromChunk(chunk.image, offset))
      return GameData_ChunkError(chunk, "a background's texture-page entry lies outside the data");
    g_table.backgrounds[i] = std::move(background);
    g_table.names[i] = name;
  }
  return true;
}

void Background_InitTextures() {
  for (std::unique_ptr<CBackground>& background : g_table.backgrounds)
    if (background) background->CreateTexture();
}

int32_t Background_Number() { return int32_t(g_table.backgrounds.size()); }

CBackground* Background_Get(int32_t index) {
  if (index < 0 || size_t(index) >= g_table.backgrounds.size()) return nullptr;
  return g_table.backgrounds[size_t(index)].get();
}

bool Background_Exists(int32_t index) { return Background_Get(index) != nullptr; }
int32_t Background_Count() { return int32_t(g_table.backgrounds.size()); }

const char* Background_Name(int32_t index) {
  return Background_Exists(index) ? g_table.names[size_t(index)].c_str() : "<undefined>";
}

int32_t Background_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_table.backgrounds.size(); ++i)
    if (g_table.backgrounds[i] && g_table.names[i] == name) return int32_t(i);
  return -1;
}

bool Background_Delete(int32_t index) {
  if (!Background_Exists(index)) return false;
  g_table.backgrounds[size_t(index)].reset();
  g_table.names[size_t(index)].clear();
  return true;
}

void Background_DeleteAll() { g_table.backgrounds.clear(); }

void Background_Free() {
  g_table.names.clear();
  Background_DeleteAll();  // each background frees its own texture
}

int32_t Background_AddEmpty() {
  const int32_t index = int32_t(g_table.backgrounds.size());
  char name[256];
  std::snprintf(name, sizeof name, "__newbackground%d", index);
  g_table.backgrounds.push_back(std::make_unique<CBackground>());
  g_table.names.emplace_back(name);
  return index;
}

int32_t Background_CreateNew() { return Background_AddEmpty(); }

void Background_GiveBackSlot(int32_t index) {
  if (index < 0 || size_t(index) + 1 != g_table.backgrounds.size()) return;
  g_table.backgrounds.pop_back();
  g_table.names.pop_back();
}

CBackground* Background_Ensure(int32_t index) {
  if (index < 0 || size_t(index) >= g_table.backgrounds.size()) return nullptr;
  std::unique_ptr<CBackground>& slot = g_table.backgrounds[size_t(index)];
  if (!slot) slot = std::make_unique<CBackground>();
  return slot.get();
}

void Background_RegisterChunkReader() { GameData_RegisterChunkReader("BGND", Background_Load, Background_Init); }
