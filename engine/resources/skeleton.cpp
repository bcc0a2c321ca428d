// Skeletal sprites and the skeletons of instances: loading the file pair or the data-file entry
// (with the page-texture hook), posing by frame at the room's speed, drawing the attachments
// through the vertex batch, the lists, the bounds' collision tests and the track, skin,
// attachment, bone and copy operations.
#include "engine/resources/skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/console.h"
#include "engine/core/memory_stream.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/render/batch.h"
#include "engine/render/primitives.h"
#include "engine/render/screen_drawing.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"
#include "engine/resources/image_decoding.h"
#include "engine/resources/sprite.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/instance.h"
#include "engine/world/instance_math.h"
#include "engine/world/room.h"

namespace {

constexpr int32_t kSkeletonPoseEvent = 58;  // Other event: a skeleton is about to be made world
constexpr int32_t kDefaultRoomSpeed = 30;
// Pi / 180 cut to nine decimals. The sprite test and the ellipse test share it, so both turn a
// room pixel by the same amount for the same angle.
constexpr double kDegreesToRadians = 0.017453292;
// Pixels a mask or ellipse test may visit: bounds scaled past any screen do not stall the step.
constexpr int64_t kMaxTestedPixels = int64_t(1) << 24;

// The image CreatePageTexture uses while an atlas is being read. LoadFromData fills it before
// reading its atlas and leaves it set afterwards; LoadFromFile clears the bytes before it reads. A
// new loader must settle this value before calling ReadAtlas, or its pages take the image of an
// earlier load.
SkeletonPageImage g_pageImage;
int32_t g_poseEventDepth = 0;  // pose events running

struct SkeletonVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// The batch is asked for vertices of 24 bytes below and the memory it returns is written through
// this struct: 12 bytes of position, 4 of colour and 8 of texture coordinates. A changed field
// must change those calls as well.
static_assert(sizeof(SkeletonVertex) == 24);

// A texture for a page from PNG bytes; the decoded size when asked.
int32_t PageTexture(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height) {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  // The answer is -1, with width and height untouched, when there are no bytes or they do not
  // decode. Callers test for a negative id.
  if (!bytes || length == 0 || !DecodePNGWords(bytes, length, &pixels, &w, &h)) return -1;
  if (width) *width = w;
  if (height) *height = h;
  // The length is in bytes, four to a pixel word: a 64 by 32 image has 2048 words and passes 8192.
  return GR_Texture_CreateFromPixels(w, h, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
}

// The page-texture hook: the data entry's image for every page while one is set, else the page
// file, read as every file of the game is.
void CreatePageTexture(skel::AtlasPage& page, const std::string& path) {
  const SkeletonPageImage& image = g_pageImage;
  // With image bytes set, path is ignored and each page of the atlas gets a texture made from the
  // same image. The page takes the size recorded beside the bytes, not the decoded one.
  if (image.bytes) {
    page.texture = PageTexture(image.bytes, image.length, nullptr, nullptr);
    if (page.texture >= 0) page.width = image.width, page.height = image.height;
    return;
  }
  MemoryStream file(0);
  file.LoadFromFile(path.c_str(), 0);
  if (!file.GetBuffer() || file.GetSize() <= 0) {
    OutputConsole.Output("Skeleton page image %s could not be read\n", path.c_str());
    // The page keeps the texture id it came with. A page that ends up without a usable texture
    // does not fail the load; its attachments are skipped when drawing.
    return;
  }
  int32_t w = 0, h = 0;
  page.texture = PageTexture(file.GetBuffer(), size_t(file.GetSize()), &w, &h);
  if (page.texture >= 0) page.width = w, page.height = h;
  else OutputConsole.Output("Skeleton page image %s is not a PNG image\n", path.c_str());
}

// Outside a room the default of 30 steps a second lets animations still be measured in frames.
int32_t RoomSpeed() {
  const CRoom* room = Room_GetCurrent();
  return room ? room->GetSpeed() : kDefaultRoomSpeed;
}

// The frames one run of an animation spans at the room's speed.
int64_t FramesOf(const skel::Animation* animation) {
  // Rounds to the nearest frame: 1.25 seconds at speed 30 is 37.5, and adding 0.5 before the cut
  // gives 38. A null animation counts as a duration of 0 and gives 0 frames.
  const double n = std::trunc(double(RoomSpeed()) * (animation ? animation->duration : 0.0) + 0.5);
  // Negative and NaN products become 0 and anything from INT32_MAX up is held there, so the result
  // fits an int32_t, which FramesPerRun relies on. Callers must test for 0 before dividing by it.
  return n > 0 && n < double(INT32_MAX) ? int64_t(n) : (n >= double(INT32_MAX) ? INT32_MAX : 0);
}

// Keeps the low eight bits of the whole part, so values past a byte wrap instead of saturating:
// 127.5 gives 127, 255 stays 255 and 256 gives 0. Clamping first, with infinities and NaN turned
// into 0, keeps the conversion to an integer defined.
uint8_t Channel(double v) { return uint8_t(int64_t(std::isfinite(v) ? std::trunc(std::clamp(v, -1e9, 1e9)) : 0) & 255); }

// The pixel range of the box intersected with a rectangle; false when it is empty or too large.
struct PixelRange {
  int32_t left, top, right, bottom;
};
// Edges count on both sides: a box from 10 to 20 and a rectangle from 15 to 30 share 15 to 20,
// which is six columns. The range is written even when the answer is false, so callers must look
// at the answer first.
bool Intersect(const skel::SkeletonBounds& b, const CollisionRect& r, PixelRange* out) {
  out->left = std::max(TruncToInt32(b.minX), r.left);
  out->right = std::min(TruncToInt32(b.maxX), r.right);
  out->top = std::max(TruncToInt32(b.minY), r.top);
  out->bottom = std::min(TruncToInt32(b.maxY), r.bottom);
  if (out->left > out->right || out->top > out->bottom) return false;
  // The area is computed in 64 bits because the width of two int32_t edges can itself overflow 32.
  // The limit admits a range of exactly 4096 by 4096 pixels.
  return (int64_t(out->right) - out->left + 1) * (int64_t(out->bottom) - out->top + 1) <= kMaxTestedPixels;
}

// An atlas read for a sprite owns its pages' textures: they go with the last skeleton that shows
// it (a sprite replaced again and again would otherwise leave a texture behind each time).
std::shared_ptr<skel::Atlas> OwningAtlas(std::unique_ptr<skel::Atlas> atlas) {
  return std::shared_ptr<skel::Atlas>(atlas.release(), [](skel::Atlas* a) {
    // The textures go first because their ids are stored in the pages that the delete below
    // destroys. Pages with a negative id have nothing to free.
    for (const auto& page : a->pages)
      if (page->texture >= 0) GR_Texture_Free(page->texture);
    delete a;
  });
}

// Atlas_Read with the page hook; the textures of a read that fails part-way are freed.
bool ReadAtlas(const char* text, size_t length, const std::string& folder, skel::Atlas* atlas, std::string* error) {
  // Until OwningAtlas takes the atlas over, destroying it does not free its textures. The hook
  // therefore notes each id it made, and a failed read frees them from this list; after a
  // successful read the pages carry the ids and the list is dropped.
  std::vector<int32_t> made;
  const auto hook = [&made](skel::AtlasPage& page, const std::string& path) {
    CreatePageTexture(page, path);
    if (page.texture >= 0) made.push_back(page.texture);
  };
  if (skel::Atlas_Read(text, length, folder, hook, atlas, error)) return true;
  for (int32_t id : made) GR_Texture_Free(id);
  return false;
}

// Null for a null instance and for one without a skeleton. The cast rests on GetSkeletonInstance
// handing out a CSkeletonInstance.
CSkeletonInstance* SkeletonOf(CInstance* instance) {
  return instance ? static_cast<CSkeletonInstance*>(instance->GetSkeletonInstance()) : nullptr;
}

}  // namespace

// Gives the shared record itself, not a copy: what a caller writes is what the next atlas read
// uses, unless the loader sets it again.
SkeletonPageImage& Skeleton_PageImage() { return g_pageImage; }

// CSkeletonSprite ----------------------------------------------------------------------------

CSkeletonSprite::~CSkeletonSprite() = default;

// The extension is cut off, since the pair is found by its base name: "sprites/hero.json" has its
// dot at 12 and its slash at 7, giving the folder "sprites/" and the name "hero", and so
// hero.atlas and hero.json in that folder. A sprite is returned even when the load fails, so
// callers must ask whether it is valid.
std::unique_ptr<CSkeletonSprite> CSkeletonSprite::LoadFromFile(const char* path) {
  auto sprite = std::make_unique<CSkeletonSprite>();
  const std::string p = path ? path : "";
  const size_t dot = p.find_last_of('.');
  const size_t base = dot == std::string::npos ? p.size() : dot;
  const size_t slash = p.find_last_of("\\/", base == 0 ? 0 : base - 1);
  // The folder keeps its separator; a path without one has no folder.
  const std::string folder = slash == std::string::npos || slash >= base ? "" : p.substr(0, slash + 1);
  const std::string name = p.substr(folder.size(), base - folder.size());
  // Makes the page hook read the image files next to the atlas rather than an image left by an
  // earlier LoadFromData.
  g_pageImage.bytes = nullptr;
  sprite->LoadFromFiles(folder, name);
  return sprite;
}

// The atlas must be read before the JSON, because the JSON reader takes the atlas as input. Each
// failure prints its reason and returns false; data_ is then not filled from this pair.
bool CSkeletonSprite::LoadFromFiles(const std::string& folder, const std::string& name) {
  const std::string atlasPath = folder + name + ".atlas", jsonPath = folder + name + ".json";
  std::string error;
  MemoryStream atlasFile(0);
  atlasFile.LoadFromFile(atlasPath.c_str(), 0);
  if (!atlasFile.GetBuffer()) {
    OutputConsole.Output("Error: %s could not be read\n", atlasPath.c_str());
    return false;
  }
  auto atlas = std::make_unique<skel::Atlas>();
  if (!ReadAtlas(reinterpret_cast<const char*>(atlasFile.GetBuffer()), size_t(atlasFile.GetSize()), folder,
                 atlas.get(), &error)) {
    OutputConsole.Output("Error: %s: %s\n", atlasPath.c_str(), error.c_str());
    return false;
  }
  if (!atlas->regions.empty())
    OutputConsole.Output("First region name: %s, x: %d, y: %d\n", atlas->regions[0]->name.c_str(), atlas->regions[0]->x,
                         atlas->regions[0]->y);
  if (!atlas->pages.empty())
    OutputConsole.Output("First page name: %s, size: %d, %d\n", atlas->pages[0]->name.c_str(), atlas->pages[0]->width,
                         atlas->pages[0]->height);
  // From here the textures belong to atlas_. If the JSON below fails, atlas_ stays set and they
  // are freed when its last holder goes.
  atlas_ = OwningAtlas(std::move(atlas));
  MemoryStream jsonFile(0);
  jsonFile.LoadFromFile(jsonPath.c_str(), 0);
  if (!jsonFile.GetBuffer()) {
    OutputConsole.Output("Error: %s could not be read\n", jsonPath.c_str());
    return false;
  }
  data_ = skel::SkeletonJson_Read(reinterpret_cast<const char*>(jsonFile.GetBuffer()), size_t(jsonFile.GetSize()), *atlas_,
                                  &error);
  if (!data_) {
    OutputConsole.Output("Error: %s: %s\n", jsonPath.c_str(), error.c_str());
    return false;
  }
  OutputConsole.Output("Default skin name: %s\n", data_->defaultSkin ? data_->defaultSkin->name.c_str() : "(none)");
  return true;
}

// The entry is three blocks back to back: JSON, atlas text, page image. With jsonLength 1000 and
// atlasLength 200 the atlas starts at byte 1000 and the image at 1200. The lengths are taken as
// given, so the caller must have checked that the blocks lie inside its data. The sprite returned
// is not null, but it has no skeleton data when a read failed.
std::unique_ptr<CSkeletonSprite> CSkeletonSprite::LoadFromData(const uint8_t* data, uint32_t jsonLength,
                                                               uint32_t atlasLength, uint32_t imageLength,
                                                               int32_t pageWidth, int32_t pageHeight,
                                                               const std::string& name) {
  auto sprite = std::make_unique<CSkeletonSprite>();
  // Set before ReadAtlas, whose hook reads it. An imageLength of 0 leaves the bytes null, and the
  // hook then looks for page files by the names in the atlas.
  g_pageImage = SkeletonPageImage{imageLength > 0 ? data + jsonLength + atlasLength : nullptr, imageLength, pageWidth,
                                  pageHeight};
  // The JSON and the atlas are stored plain: the data file's writer keeps them as they are.
  const char* json = reinterpret_cast<const char*>(data);
  const char* atlasText = json + jsonLength;
  std::string error;
  auto atlas = std::make_unique<skel::Atlas>();
  if (!ReadAtlas(atlasText, atlasLength, "", atlas.get(), &error)) {
    OutputConsole.Output("Error: the atlas of skeletal sprite %s: %s\n", name.c_str(), error.c_str());
    return sprite;
  }
  sprite->atlas_ = OwningAtlas(std::move(atlas));
  sprite->data_ = skel::SkeletonJson_Read(json, jsonLength, *sprite->atlas_, &error);
  if (!sprite->data_) OutputConsole.Output("Error: the skeleton of skeletal sprite %s: %s\n", name.c_str(), error.c_str());
  return sprite;
}

void CSkeletonSprite::Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale,
                           float yscale, float angle, uint32_t colour, float alpha, CInstance* instance) {
  if (!IsValid()) return;
  skel::Skeleton_SetYDown(true);
  // An instance's own skeleton serves only when it was made from this sprite's skeleton.
  CSkeletonInstance* own = SkeletonOf(instance);
  // Skeletons are matched by the address of their data, not by name: animations, skins and slots
  // belong to one set of data, so a skeleton built from another sprite cannot show this one.
  if (own && own->GetSkeleton() && &own->GetSkeleton()->Data() != data_.get()) own = nullptr;
  // Declared outside the block because own points into it until the drawing at the end.
  std::unique_ptr<CSkeletonInstance> temporary;
  if (!own) {
    temporary = std::make_unique<CSkeletonInstance>(*this);
    own = temporary.get();
  }
  if (!own->GetSkeleton()) return;
  if (animation) {
    // The name is compared first because SetAnimation restarts track 0 and sets the last frame to
    // 0. Calling it on each draw would keep beginning the animation again.
    if (std::strcmp(animation, own->GetAnimation(0).c_str()) != 0) own->SetAnimation(animation);
  } else {
    own->SetAnimation(nullptr);
  }
  if (skin) {
    // Compared first for a similar reason: SetSkin puts the slots back to their setup pose, which
    // would undo attachments chosen through SetAttachment.
    if (own->GetSkin() != skin) own->SetSkin(skin);
  } else {
    own->SetSkin(nullptr);
  }
  // With a null instance no pose event runs, so this pose cannot be refused and the result needs
  // no test.
  own->Pose(frame, x, y, xscale, yscale, angle, nullptr);
  Skeleton_DrawSlots(*own->GetSkeleton(), colour, alpha);
}

namespace {

// A temporary skeleton of the sprite with the named animation (or the first) on track 0.
std::unique_ptr<CSkeletonInstance> Temporary(CSkeletonSprite& sprite, const char* animation) {
  // The constructor already starts the first animation, so a name the data does not hold leaves
  // that one running. Callers check IsValid beforehand, since the data is used here without a null
  // test.
  auto t = std::make_unique<CSkeletonInstance>(sprite);
  const skel::SkeletonData* d = sprite.Data();
  if (animation ? d->FindAnimation(animation) != nullptr : !d->animations.empty()) t->SetAnimation(animation);
  return t;
}

}  // namespace

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                               float yscale, float angle, uint32_t colour, float alpha) {
  if (!IsValid()) return;
  skel::Skeleton_SetYDown(true);
  std::unique_ptr<CSkeletonInstance> t = Temporary(*this, animation);
  if (!t->GetSkeleton()) return;
  t->SetSkin(skin);
  // A duration of 0 draws frame 0 rather than dividing by it.
  const int64_t n = t->FramesPerRun();
  const float duration = t->CurrentAnimation() ? t->CurrentAnimation()->duration : 0;
  // Turns the time into the frame of a run, rounded to the nearest: a 2 second animation at speed
  // 30 has 60 frames, so a time of 0.5 gives 60 * 0.25 + 0.5 = 15.5, cut to 15.
  const int32_t frame = duration > 0 ? TruncToInt32(double(n) * (double(time) / duration) + 0.5) : 0;
  t->Pose(frame, x, y, xscale, yscale, angle, nullptr);
  Skeleton_DrawSlots(*t->GetSkeleton(), colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale,
                                    float yscale, float angle) {
  if (!IsValid()) return;
  skel::Skeleton_SetYDown(true);
  std::unique_ptr<CSkeletonInstance> t = Temporary(*this, animation);
  if (!t->GetSkeleton()) return;
  t->Pose(frame, x, y, xscale, yscale, angle, nullptr);
  // The bounds exist whenever the skeleton does, because Init makes them together; the test above
  // covers both.
  Skeleton_DrawBounds(*t->GetBounds());
}

// Uses the skeleton of the instance being drawn when it was built from this sprite's data, so its
// animation, skin and bone changes show. Otherwise the sprite is drawn with its first animation
// and default skin through a temporary skeleton.
void CSkeletonSprite::DrawForInstance(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                      uint32_t colour, float alpha) {
  CInstance* instance = GraphicsDrawInstance;
  CSkeletonInstance* own = SkeletonOf(instance);
  if (own && own->GetSkeleton() && &own->GetSkeleton()->Data() == data_.get()) {
    skel::Skeleton_SetYDown(true);
    // Passing the instance lets the pose event run. False means that event gave the instance
    // another skeleton, so own may be gone and must not be touched again.
    if (!own->Pose(frame, x, y, xscale, yscale, angle, instance)) return;
    Skeleton_DrawSlots(*own->GetSkeleton(), colour, alpha);
    if (own->drawBounds) Skeleton_DrawBounds(*own->GetBounds());
    return;
  }
  Draw(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
}

namespace {

void AppendString(CDS_List* list, const std::string& text) {
  Value v = Value::MakeUndefined();
  Value_SetString(&v, text.c_str());
  list->Add(&v);
  Value_Free(&v);
}

}  // namespace

// Names are appended in the order of the data after whatever the list already holds. An unknown
// list or a sprite without data changes nothing.
void CSkeletonSprite::GetAnimationList(int32_t listId) const {
  CDS_List* list = DsListTable().Get(listId);
  if (!list || !data_) return;
  for (const auto& a : data_->animations) AppendString(list, a->name);
}

void CSkeletonSprite::GetSkinList(int32_t listId) const {
  CDS_List* list = DsListTable().Get(listId);
  if (!list || !data_) return;
  for (const auto& s : data_->skins) AppendString(list, s->name);
}

void CSkeletonSprite::GetSlotList(int32_t listId) const {
  // Tested before the loop so that no maps are created when there is no list to hold their ids.
  if (!DsListTable().Get(listId) || !data_) return;
  for (const skel::SlotData& s : data_->slots) {
    // Each slot gets a map of its own and the list receives the map's number. Nothing here
    // destroys the maps, so that is left to whoever asked for the list.
    const int32_t map = DsMapCreate();
    DsMapAddString(map, "name", s.name.c_str());
    DsMapAddString(map, "bone", data_->bones[size_t(s.bone)].name.c_str());
    DsMapAddString(map, "attachment", s.hasAttachment ? s.attachmentName.c_str() : "(none)");
    // The map may have grown the table: the list is looked up again.
    if (CDS_List* list = DsListTable().Get(listId)) {
      const Value id = Value::MakeReal(map);
      list->Add(&id);
    }
  }
}

// Drawing -------------------------------------------------------------------------------------

void Skeleton_DrawSlots(const skel::Skeleton& skeleton, uint32_t colour, float alpha) {
  // Refilled for each slot by Attachment_ComputeWorldVertices and kept outside the loop so its
  // storage can be reused.
  std::vector<float> world;
  const float z = GR_Get3DDepth();
  // The incoming colour has red in its low byte and blue in its third, while the vertex colour
  // below wants alpha, red, green, blue from the top byte down. With slot and skeleton at 1,
  // colour 0x0000FF and alpha 0.5 give 0x7FFF0000.
  const double cr = double(colour & 255) / 255, cg = double((colour >> 8) & 255) / 255,
               cb = double((colour >> 16) & 255) / 255;
  for (const skel::Slot* slot : skeleton.drawOrder) {
    const skel::Attachment* a = slot->attachment;
    // Bounding boxes serve collisions and have no picture. Whatever is neither a box nor a region
    // is cast to a mesh further down, so a new kind of attachment needs its own branch before that
    // cast.
    if (!a || a->kind == skel::AttachmentKind::BoundingBox) continue;
    const uint32_t vertexColour = uint32_t(Channel(double(slot->a) * skeleton.a * alpha * 255)) << 24 |
                                  uint32_t(Channel(double(slot->r) * skeleton.r * cr * 255)) << 16 |
                                  uint32_t(Channel(double(slot->g) * skeleton.g * cg * 255)) << 8 |
                                  uint32_t(Channel(double(slot->b) * skeleton.b * cb * 255));
    skel::Attachment_ComputeWorldVertices(*a, skeleton, *slot, &world);
    if (a->kind == skel::AttachmentKind::Region) {
      const auto& r = static_cast<const skel::RegionAttachment&>(*a);
      // A page without a texture draws nothing rather than a plain quad.
      if (!r.region || !r.region->page || !GR_Texture_Exists(r.region->page->texture)) continue;
      auto* v = static_cast<SkeletonVertex*>(GR_Batch_Reserve(PrimitiveType::TriangleList,
                                                              GR_Texture_GetObject(r.region->page->texture), 24, 6));
      // Two triangles cover the quad's four corners: 1, 2, 3 and 3, 0, 1, sharing the edge from 1
      // to 3. Corner k lies at 2k and 2k + 1 in both the world positions and the uvs, so corner 3
      // reads elements 6 and 7.
      static constexpr int kCorners[6] = {1, 2, 3, 3, 0, 1};
      for (int i = 0; i < 6; ++i) {
        const int k = kCorners[i];
        v[i] = SkeletonVertex{world[size_t(2 * k)], world[size_t(2 * k + 1)], z, vertexColour, r.uvs[2 * k], r.uvs[2 * k + 1]};
      }
      continue;
    }
    const auto& m = static_cast<const skel::MeshAttachment&>(*a);
    if (!m.region || !m.region->page || !GR_Texture_Exists(m.region->page->texture)) continue;
    // Each vertex goes through its triangle index; a triangle that names a vertex past the mesh's
    // (or the uvs') is dropped.
    const size_t vertices = std::min(world.size(), m.uvs.size()) / 2;
    auto fits = [&](size_t t) {
      for (size_t k = 0; k < 3; ++k)
        if (m.triangles[t + k] < 0 || size_t(m.triangles[t + k]) >= vertices) return false;
      return true;
    };
    // The triangles are counted before the reservation, because the batch must be asked for
    // exactly the vertices that get written. Both loops use the same test, so w ends at kept * 3.
    // One or two indices left over at the end of the list are ignored.
    size_t kept = 0;
    for (size_t t = 0; t + 2 < m.triangles.size(); t += 3) kept += fits(t) ? 1 : 0;
    // A mesh with no usable triangle reserves nothing.
    if (kept == 0) continue;
    auto* v = static_cast<SkeletonVertex*>(GR_Batch_Reserve(PrimitiveType::TriangleList,
                                                            GR_Texture_GetObject(m.region->page->texture), 24,
                                                            int(kept * 3)));
    size_t w = 0;
    for (size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
      if (!fits(t)) continue;
      for (size_t k = 0; k < 3; ++k) {
        const size_t i = size_t(m.triangles[t + k]);
        v[w++] = SkeletonVertex{world[2 * i], world[2 * i + 1], z, vertexColour, m.uvs[2 * i], m.uvs[2 * i + 1]};
      }
    }
  }
}

// Draws the box around the polygons first, then each polygon's outline, in the room coordinates of
// the last update of the bounds.
void Skeleton_DrawBounds(const skel::SkeletonBounds& b) {
  GR_Draw_Line(b.minX, b.minY, b.minX, b.maxY);
  GR_Draw_Line(b.minX, b.maxY, b.maxX, b.maxY);
  GR_Draw_Line(b.maxX, b.maxY, b.maxX, b.minY);
  GR_Draw_Line(b.maxX, b.minY, b.minX, b.minY);
  for (size_t i = 0; i < b.PolygonCount(); ++i) {
    const std::vector<float>& p = b.Polygon(i);
    const size_t n = p.size() / 2;
    for (size_t j = 0; j < n; ++j) {
      // The modulo closes the outline: with four points the last edge runs from point 3 to point
      // 0.
      const size_t k = (j + 1) % n;
      GR_Draw_Line(p[2 * j], p[2 * j + 1], p[2 * k], p[2 * k + 1]);
    }
  }
}

// CSkeletonInstance -----------------------------------------------------------------------------

CSkeletonInstance::CSkeletonInstance(CSkeletonSprite& sprite) { Init(sprite.SharedData(), sprite.SharedAtlas()); }

CSkeletonInstance::~CSkeletonInstance() = default;

// Rebuilds the instance over the given data, which it shares with the sprite. Afterwards the
// skeleton, state, mix data and bounds either all exist or are all null; the other methods rely on
// this when they test one and use another.
void CSkeletonInstance::Init(const std::shared_ptr<skel::SkeletonData>& data,
                             const std::shared_ptr<skel::Atlas>& atlas) {
  data_ = data;
  atlas_ = atlas;
  // The state goes before the mix data because it was built over it.
  state_.reset();
  stateData_.reset();
  bounds_.reset();
  skeleton_.reset();
  current_ = nullptr;
  // A skeleton needs a root bone, as the next lines read it. Without one skeleton_ stays null and
  // the instance answers posing and collision calls without doing anything.
  if (!data || data->bones.empty()) return;
  skeleton_ = std::make_unique<skel::Skeleton>(*data);
  // The root's own scale is saved once, because Pose overwrites it with the scale of the draw
  // times this value. Reading it back from the root later would multiply the scales again at each
  // pose.
  rootScaleX_ = skeleton_->Root()->scaleX;
  rootScaleY_ = skeleton_->Root()->scaleY;
  stateData_ = std::make_unique<skel::AnimationStateData>(*data);
  state_ = std::make_unique<skel::AnimationState>(*stateData_);
  if (!data->animations.empty()) StartCurrent(data->FindAnimation(data->animations[0]->name));
  // The skin is chosen before the slots are set up, the order SetSkin and CopyFrom keep too.
  if (data->defaultSkin) skeleton_->SetSkinByName(data->defaultSkin->name);
  skeleton_->SetSlotsToSetupPose();
  bounds_ = std::make_unique<skel::SkeletonBounds>();
}

// Keeps three things in step: the animation by which frames are counted, the last frame and track
// 0 of the state. Whatever starts an animation on track 0 must come through here, or Pose would
// advance by the length of another animation. The state and the skeleton must already exist.
void CSkeletonInstance::StartCurrent(const skel::Animation* animation) {
  current_ = animation;
  lastFrame_ = 0;
  state_->SetAnimation(0, animation, true);
}

int32_t CSkeletonInstance::FramesPerRun() const { return int32_t(FramesOf(current_)); }

bool CSkeletonInstance::Pose(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                             CInstance* instance) {
  // True although there is nothing to pose: false is kept for the one case where the event
  // replaced the skeleton.
  if (!skeleton_) return true;
  skel::Bone* root = skeleton_->Root();
  // A scale is split into size and direction: xscale -2 on a root scale of 0.5 gives a root scale
  // of 1, with flipX set further down.
  const float sx = float(std::fabs(double(xscale) * rootScaleX_));
  const float sy = float(std::fabs(double(rootScaleY_) * yscale));
  const bool changed = frame != lastFrame_ || skeleton_->x != x || skeleton_->y != y || root->scaleX != sx ||
                       root->scaleY != sy || root->rotation != angle;
  if (changed) {
    // Without an animation, or one of no frames at this speed, the state does not advance.
    const int64_t n = FramesOf(current_);
    if (n > 0) {
      // The state is moved forward by the frames since the last pose, within one run. With 30
      // frames a run, going from 28 to 3 makes f 33 and advances 5 / 30 of the duration; going
      // back from 10 to 5 advances 25 frames. The step is thus not negative even when the frame
      // number falls.
      int64_t f = frame % n;
      const int64_t g = lastFrame_ % n;
      if (g > f) f += n;
      state_->Update(float(double(f - g) / double(n) * current_->duration));
      state_->Apply(*skeleton_);
    }
    // Recorded even when the state did not advance, so that the next comparison is made against
    // the frame last asked for.
    lastFrame_ = frame;
    skeleton_->x = x;
    skeleton_->y = y;
    skeleton_->flipX = double(xscale) * rootScaleX_ < 0;
    skeleton_->flipY = double(rootScaleY_) * yscale < 0;
    root->scaleX = sx;
    root->scaleY = sy;
    root->rotation = angle;
  }
  // Nothing moved and no event can change the bones, so the world transforms and bounds of the
  // last pose still hold. With an instance the work goes on, since its event may edit bones at an
  // unchanged place.
  if (!changed && !instance) return true;
  // A pose event that draws the instance again poses it without a second event.
  if (instance && g_poseEventDepth == 0) {
    // The counter is shared by all skeletons, so while one pose event runs, no pose it causes
    // starts another, whichever instance it belongs to.
    ++g_poseEventDepth;
    // The event stands after the animation and placement are applied and before the world
    // transforms are computed. Bone values it sets therefore override the animation and show in
    // this very pose.
    Perform_Event(instance, instance, instance->object_index, kEventOther, kSkeletonPoseEvent);
    --g_poseEventDepth;
    // The event may have destroyed this object, so the test reads the instance's pointer and no
    // member is used before it.
    if (instance->skeleton != this) return false;
  }
  // The bounds are computed from the bones' world transforms and must be updated after them.
  skeleton_->UpdateWorldTransform();
  bounds_->Update(*skeleton_, true);
  return true;
}

// The box of the posed bounds, each edge rounded by adding a half and cutting: 10.4 becomes 10 and
// 10.5 becomes 11. out is untouched when the answer is false.
bool CSkeletonInstance::GetBoundingBox(CollisionRect* out, const SkeletonPose& pose) {
  if (!bounds_ || bounds_->PolygonCount() == 0) return false;
  Pose(pose);
  *out = CollisionRect{TruncToInt32(double(bounds_->minX) + 0.5), TruncToInt32(double(bounds_->minY) + 0.5),
                       TruncToInt32(double(bounds_->maxX) + 0.5), TruncToInt32(double(bounds_->maxY) + 0.5)};
  return true;
}

// Both skeletons are posed at their own places first, so the polygons share room coordinates. Each
// edge of the other's polygons is then tried against this one's, and the first hit ends the
// search.
bool CSkeletonInstance::CollideSkeleton(const SkeletonPose& pose, CSkeletonInstance& other,
                                        const SkeletonPose& otherPose) {
  if (!skeleton_ || !other.skeleton_) return false;
  Pose(pose);
  other.Pose(otherPose);
  for (size_t i = 0; i < other.bounds_->PolygonCount(); ++i) {
    const std::vector<float>& p = other.bounds_->Polygon(i);
    const size_t n = p.size() / 2;
    for (size_t j = 0; j < n; ++j) {
      const size_t k = (j + 1) % n;
      if (bounds_->IntersectsSegment(p[2 * j], p[2 * j + 1], p[2 * k], p[2 * k + 1])) return true;
    }
  }
  return false;
}

// Goes over the room pixels common to the skeleton's bounds and the sprite's box. A pixel is a hit
// when it maps to a solid pixel of the sprite's frame and also lies inside one of the skeleton's
// polygons.
bool CSkeletonInstance::CollideSprite(const SkeletonPose& pose, const CSprite* sprite, const CollisionRect& box,
                                      const SkeletonPose& o) {
  if (!skeleton_) return false;
  Pose(pose);
  if (!sprite || sprite->frameCount <= 0) return false;
  // A null mask has two meanings, told apart by hasMasks: a sprite without masks is solid over its
  // whole frame, while a sprite that has masks but none for this frame does not collide.
  const uint8_t* mask = sprite->hasMasks ? sprite->MaskOf(o.frame) : nullptr;
  if (sprite->hasMasks && !mask) return false;
  PixelRange r;
  if (!Intersect(*bounds_, box, &r)) return false;
  const double a = double(o.angle) * kDegreesToRadians, c = std::cos(a), s = std::sin(a);
  const double rx = 1.0 / double(o.xscale), ry = 1.0 / double(o.yscale);
  for (int64_t i = r.left; i <= r.right; ++i)
    for (int64_t j = r.top; j <= r.bottom; ++j) {
      // Carries a room pixel back into the frame: the offset from the sprite's position is turned,
      // divided by the scale and added to the origin. At angle 0 with xscale 2, position 100 and
      // origin 8, room pixel 110 gives 10 * 0.5 + 8 = 13.
      const double lx = std::trunc((c * double(i - double(o.x)) - s * double(j - double(o.y))) * rx + sprite->xOrigin);
      const double ly = std::trunc((c * double(j - double(o.y)) + s * double(i - double(o.x))) * ry + sprite->yOrigin);
      // Written as a negated test so that NaN, which a scale of 0 can produce, is rejected too. It
      // must precede the mask lookup, which has no bounds check.
      if (!(lx >= 0 && lx < sprite->width && ly >= 0 && ly < sprite->height)) continue;
      // One byte a pixel, row by row: column 5 of row 3 in a frame 16 wide is byte 53, and 0 means
      // empty. The polygon test comes after this lookup, so pixels ruled out here do not pay for
      // it.
      if (mask && mask[size_t(ly) * size_t(sprite->width) + size_t(lx)] == 0) continue;
      if (bounds_->ContainsPoint(float(i), float(j))) return true;
    }
  return false;
}

bool CSkeletonInstance::CollidePoint(const SkeletonPose& pose, float x, float y) {
  if (!skeleton_) return false;
  Pose(pose);
  return bounds_->ContainsPoint(x, y) != nullptr;
}

bool CSkeletonInstance::CollideLine(const SkeletonPose& pose, float x1, float y1, float x2, float y2) {
  if (!skeleton_) return false;
  Pose(pose);
  return bounds_->IntersectsSegment(x1, y1, x2, y2) != nullptr;
}

bool CSkeletonInstance::CollideRectangle(const SkeletonPose& pose, float x1, float y1, float x2, float y2) {
  if (!skeleton_) return false;
  Pose(pose);
  // The diagonal is tried as well as the four sides, because it can meet a polygon that lies
  // inside the rectangle and touches no side. The corners may come in either order, as they are
  // used just as ends of segments.
  const float segments[5][4] = {{x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
  for (const auto& s : segments)
    if (bounds_->IntersectsSegment(s[0], s[1], s[2], s[3])) return true;
  return false;
}

// Visits the pixels common to the bounds and the rectangle. Those outside the ellipse are dropped
// first, then those outside the skeleton's box once turned and scaled back, and the polygons are
// asked last.
bool CSkeletonInstance::CollideEllipse(const SkeletonPose& pose, const CollisionRect& rect) {
  if (!skeleton_) return false;
  Pose(pose);
  PixelRange r;
  if (!Intersect(*bounds_, rect, &r)) return false;
  // Centre and radii are whole numbers, so an odd span is cut: edges 10 and 21 give centre 15 and
  // radius 5. The sums use 64 bits because two int32_t edges can overflow 32.
  const float cx = float((int64_t(rect.left) + rect.right) / 2), cy = float((int64_t(rect.top) + rect.bottom) / 2);
  const float ex = float((int64_t(rect.right) - rect.left) / 2), ey = float((int64_t(rect.bottom) - rect.top) / 2);
  const skel::SkeletonBounds& b = *bounds_;
  // The skeleton's position measured from the corner of its box, which plays the part an origin
  // has in a sprite. It must be read after Pose, which sets both.
  const double ox = double(skeleton_->x) - b.minX, oy = double(skeleton_->y) - b.minY;
  const double boxWidth = double(b.maxX) - b.minX, boxHeight = double(b.maxY) - b.minY;
  const bool plain = pose.xscale == 1 && pose.yscale == 1 && std::fabs(pose.angle) < 0.0001f;
  const double a = double(pose.angle) * kDegreesToRadians, c = std::cos(a), s = std::sin(a);
  for (int64_t i = r.left; i <= r.right; ++i)
    for (int64_t j = r.top; j <= r.bottom; ++j) {
      // A zero radius makes the quotient infinite or undefined: such pixels are outside.
      const float u = (float(i) - cx) / ex, v = (float(j) - cy) / ey;
      if (!(u * u + v * v <= 1)) continue;
      double lx, ly;
      if (plain) {
        lx = double(i) - std::trunc(double(pose.x) - ox - 0.5);
        ly = double(j) - std::trunc(double(pose.y) - oy - 0.5);
      } else {
        // The same inverse mapping as in CollideSprite, with the box's corner as zero. The plain
        // branch above leaves the turning out for an unscaled, unturned pose.
        lx = std::floor((c * (double(i) - pose.x) - s * (double(j) - pose.y)) / pose.xscale + ox);
        ly = std::floor((c * (double(j) - pose.y) + s * (double(i) - pose.x)) / pose.yscale + oy);
      }
      // Negated so that a NaN from a zero scale counts as outside.
      if (!(lx >= 0 && lx < boxWidth && ly >= 0 && ly < boxHeight)) continue;
      if (b.ContainsPoint(float(i), float(j))) return true;
    }
  return false;
}

// Tracks, mixes and skins -------------------------------------------------------------------------

void CSkeletonInstance::SetAnimation(const char* name) {
  // A null name means the first animation in the data. An unknown name leaves the running one
  // alone, while the name of the running one starts it again from frame 0.
  if (!skeleton_) return;
  const skel::Animation* a =
      name ? data_->FindAnimation(name) : (data_->animations.empty() ? nullptr : data_->animations[0].get());
  if (a) StartCurrent(a);
}

void CSkeletonInstance::SetAnimationExt(const char* name, int32_t track) {
  // The range is checked here before the track number reaches the state. A null name means the
  // first animation on track 0 and does nothing on the other tracks.
  if (!skeleton_ || track < 0 || track >= skel::kMaxTracks) return;
  const skel::Animation* a = name ? data_->FindAnimation(name)
                                  : (track == 0 && !data_->animations.empty() ? data_->animations[0].get() : nullptr);
  if (!a) return;
  // Track 0 decides how many frames a run has, so it goes through StartCurrent. The other tracks
  // move by the same time that Pose works out from track 0.
  if (track == 0) StartCurrent(a);
  else state_->SetAnimation(track, a, true);
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
  if (stateData_ && from && to) stateData_->SetMixByNames(from, to, duration);
}

void CSkeletonInstance::ClearTrack(int32_t track) {
  // Clearing track 0 leaves current_ as it was, so frames are still counted by that animation.
  if (state_ && track >= 0 && track < state_->TrackCount()) state_->ClearTrack(track);
}

std::string CSkeletonInstance::GetAnimation(int32_t track) const {
  const skel::TrackEntry* e = state_ ? state_->Track(track) : nullptr;
  return e && e->animation ? e->animation->name : std::string();
}

// In seconds, the unit FramesOf multiplies by the room speed. An unknown or null name prints a
// warning and gives 0.
float CSkeletonInstance::GetAnimationDuration(const char* name) const {
  const skel::Animation* a = data_ && name ? data_->FindAnimation(name) : nullptr;
  if (!a) {
    OutputConsole.Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  return a->duration;
}

void CSkeletonInstance::SetSkin(const char* name) {
  if (!skeleton_) return;
  // Null asks for the default skin; data without one keeps the present skin. Either way the slots
  // then return to their setup pose, so attachments set by hand must be set again.
  if (!name) {
    if (data_->defaultSkin) skeleton_->SetSkinByName(data_->defaultSkin->name);
  } else {
    skeleton_->SetSkinByName(name);
  }
  skeleton_->SetSlotsToSetupPose();
}

std::string CSkeletonInstance::GetSkin() const { return skeleton_ && skeleton_->skin ? skeleton_->skin->name : std::string(); }

// Attachments ---------------------------------------------------------------------------------

void CSkeletonInstance::SetAttachment(const char* slotName, const char* name) {
  if (!skeleton_ || !slotName) return;
  skel::Slot* slot = skeleton_->FindSlot(slotName);
  if (!slot) return;
  // A null name empties the slot, whereas a name that is found nowhere leaves it as it is.
  if (!name) {
    slot->attachment = nullptr;
    return;
  }
  const int32_t index = skeleton_->FindSlotIndex(slotName);
  const skel::Attachment* found = nullptr;
  // All skins are searched in order, not just the one worn, and the first that has the name for
  // this slot wins. Attachments made by CreateAttachment are tried afterwards, so one that shares
  // its name with the data's own is not reached in that slot.
  for (const auto& skin : data_->skins)
    if ((found = skin->GetAttachment(index, name))) break;
  if (!found)
    for (const auto& c : created_)
      if (c->name == name) {
        found = c.get();
        break;
      }
  if (found) slot->attachment = found;
}

std::string CSkeletonInstance::GetAttachment(const char* slotName) const {
  const skel::Slot* slot = skeleton_ && slotName ? skeleton_->FindSlot(slotName) : nullptr;
  return slot && slot->attachment ? slot->attachment->name : std::string();
}

void CSkeletonInstance::CreateAttachment(const char* name, const CSprite& sprite, int32_t frame, float x, float y,
                                         float xscale, float yscale, float angle) {
  const TexturePageEntry* entry = nullptr;
  // An attachment needs a place on a texture page of the data file, so sprites that do not use
  // such entries end in the error below.
  if (sprite.UsesDataPageEntries() && sprite.frameCount > 0 && !sprite.pageEntries.empty()) {
    // Wraps the frame into range, negative numbers too: frame -1 of 4 gives (-1 + 4) % 4 = 3.
    const int64_t f = ((int64_t(frame) % sprite.frameCount) + sprite.frameCount) % sprite.frameCount;
    if (size_t(f) < sprite.pageEntries.size()) entry = sprite.pageEntries[size_t(f)];
  }
  const TextureSlot* slot = entry ? GR_Texture_GetSlot(entry->texturePage) : nullptr;
  if (!slot || !name) {
    RunnerConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", sprite.name.c_str());
    return;
  }
  // Turns the entry's pixel rectangle into texture coordinates: sourceX 64 with a uScale of 1/256
  // gives 0.25.
  const float u = float(entry->sourceX) * slot->uScale, v = float(entry->sourceY) * slot->vScale;
  const float u2 = float(entry->sourceX + entry->sourceWidth) * slot->uScale;
  const float v2 = float(entry->sourceY + entry->sourceHeight) * slot->vScale;
  MakeRegionAttachment(name, sprite.name, entry->texturePage, float(sprite.width), float(sprite.height), u, v, u2, v2, x, y,
                       xscale, yscale, angle);
}

// Builds a one-page, one-region atlas around a texture that already exists, because an attachment
// is drawn through its region and page. CreateAttachment and CopyFrom both use it.
void CSkeletonInstance::MakeRegionAttachment(const std::string& name, const std::string& pageName, int32_t texture,
                                             float width, float height, float u, float v, float u2, float v2, float x,
                                             float y, float xscale, float yscale, float angle) {
  auto atlas = std::make_unique<skel::Atlas>();
  auto page = std::make_unique<skel::AtlasPage>();
  page->name = pageName;
  // The texture is borrowed: this atlas does not go through OwningAtlas, so destroying it leaves
  // the texture alone.
  page->texture = texture;
  if (const TextureSlot* slot = GR_Texture_GetSlot(texture)) page->width = slot->width, page->height = slot->height;
  auto region = std::make_unique<skel::AtlasRegion>();
  region->name = name;
  region->width = TruncToInt32(width), region->height = TruncToInt32(height);
  region->u = u, region->v = v, region->u2 = u2, region->v2 = v2;
  region->originalWidth = region->width, region->originalHeight = region->height;
  region->index = 0;
  // Region and attachment hold plain pointers to their page and region. They stay good when the
  // unique_ptrs are moved below, since the objects themselves do not move, but the atlas must live
  // as long as the attachment.
  region->page = page.get();
  auto attachment = std::make_unique<skel::RegionAttachment>();
  attachment->name = name;
  attachment->path = name;
  attachment->region = region.get();
  attachment->width = width, attachment->height = height;
  attachment->scaleX = xscale, attachment->scaleY = yscale;
  attachment->x = x, attachment->y = y, attachment->rotation = angle;
  attachment->SetUVs(u, v, u2, v2, false);
  // Called once size, scale, place and angle are set; a later change to any of these would need it
  // again.
  attachment->UpdateOffset();
  atlas->pages.push_back(std::move(page));
  atlas->regions.push_back(std::move(region));
  // created_ and createdAtlases_ grow together here and are cleared together in CopyFrom.
  created_.push_back(std::move(attachment));
  createdAtlases_.push_back(std::move(atlas));
}

// Bones ------------------------------------------------------------------------------------------

namespace {

// Keys of the bone values and where they live in the setup data or the pose.
struct BoneField {
  // One key stands for a field of the setup data and for its counterpart in the pose, so the four
  // bone functions share one list and a new row reaches them all. The length is handled apart
  // because it is read from the setup data alone.
  const char* key;
  float skel::BoneData::*setup;
  float skel::Bone::*pose;
};
constexpr BoneField kBoneFields[] = {
    {"x", &skel::BoneData::x, &skel::Bone::x},
    {"y", &skel::BoneData::y, &skel::Bone::y},
    {"angle", &skel::BoneData::rotation, &skel::Bone::rotation},
    {"xscale", &skel::BoneData::scaleX, &skel::Bone::scaleX},
    {"yscale", &skel::BoneData::scaleY, &skel::Bone::scaleY},
};

// The real of a map's key, when the map holds it, as a float (held to the float range; NaN
// stays NaN).
bool MapReal(int32_t map, const char* key, float* out) {
  // A key the map lacks gives false and leaves out alone, which lets the setters change just the
  // values the map names.
  Value v = Value::MakeUndefined();
  if (!DsMapFindValue(map, key, &v)) return false;
  const double d = Value_ToReal(&v);
  Value_Free(&v);
  // A double past the float range has no defined conversion, so 1e300 becomes the largest float.
  // NaN is handled apart, since clamping cannot order it.
  constexpr double kMax = std::numeric_limits<float>::max();
  *out = std::isnan(d) ? std::numeric_limits<float>::quiet_NaN() : float(std::clamp(d, -kMax, kMax));
  return true;
}

void MapParent(CDS_Map* map, const skel::Bone& bone) {
  // The root has no parent, so its map gets no such key.
  if (bone.parent) map->AddNamed("parent", 0, bone.parent->data->name.c_str());
}

}  // namespace

// Reports the setup values behind the bone, not where the animation has put it; GetBoneState gives
// those.
bool CSkeletonInstance::GetBoneData(const char* name, int32_t mapId) const {
  skel::Bone* bone = skeleton_ && name ? skeleton_->FindBone(name) : nullptr;
  CDS_Map* map = DsMapTable().Get(mapId);
  if (!bone || !map) return false;
  map->AddNamed("length", bone->data->length, nullptr);
  for (const BoneField& f : kBoneFields) map->AddNamed(f.key, bone->data->*f.setup, nullptr);
  MapParent(map, *bone);
  return true;
}

// Writes the setup data, which instances of the same sprite share, so the change is not limited to
// this one. The pose's own values are not written here.
bool CSkeletonInstance::SetBoneData(const char* name, int32_t mapId) {
  skel::Bone* bone = skeleton_ && name ? skeleton_->FindBone(name) : nullptr;
  if (!bone || !DsMapTable().Get(mapId)) return false;
  float v;
  if (MapReal(mapId, "length", &v)) bone->data->length = v;
  for (const BoneField& f : kBoneFields)
    if (MapReal(mapId, f.key, &v)) bone->data->*f.setup = v;
  return true;
}

bool CSkeletonInstance::GetBoneState(const char* name, int32_t mapId) const {
  skel::Bone* bone = skeleton_ && name ? skeleton_->FindBone(name) : nullptr;
  CDS_Map* map = DsMapTable().Get(mapId);
  if (!bone || !map) return false;
  for (const BoneField& f : kBoneFields) map->AddNamed(f.key, bone->*f.pose, nullptr);
  // The world values are those of the last UpdateWorldTransform. During a pose event they still
  // describe the pose before it.
  map->AddNamed("worldX", bone->worldX, nullptr);
  map->AddNamed("worldY", bone->worldY, nullptr);
  map->AddNamed("worldAngle", bone->worldRotation, nullptr);
  map->AddNamed("worldScaleX", bone->worldScaleX, nullptr);
  map->AddNamed("worldScaleY", bone->worldScaleY, nullptr);
  MapParent(map, *bone);
  return true;
}

// Sets the local pose alone; world keys in the map are ignored. The values take effect at the next
// world transform, and an animation applied before then can overwrite them, which is why the pose
// event is the fitting moment.
bool CSkeletonInstance::SetBoneState(const char* name, int32_t mapId) {
  skel::Bone* bone = skeleton_ && name ? skeleton_->FindBone(name) : nullptr;
  if (!bone || !DsMapTable().Get(mapId)) return false;
  float v;
  for (const BoneField& f : kBoneFields)
    if (MapReal(mapId, f.key, &v)) bone->*f.pose = v;
  return true;
}

// Copies -----------------------------------------------------------------------------------------

void CSkeletonInstance::CopyFrom(const CSkeletonInstance& other) {
  // This instance's own made attachments go, as the skeleton whose slots may show them is replaced
  // on the next line.
  created_.clear();
  createdAtlases_.clear();
  Init(other.data_, other.atlas_);
  if (!skeleton_ || !other.skeleton_) return;
  for (int32_t t = 0; t < other.state_->TrackCount(); ++t) {
    const skel::TrackEntry* e = other.state_->Track(t);
    const skel::Animation* a = e && e->animation ? data_->FindAnimation(e->animation->name) : nullptr;
    if (!a) continue;
    if (t == 0) StartCurrent(a);
    else state_->SetAnimation(t, a, true);
  }
  if (const skel::Skin* skin = other.skeleton_->skin) skeleton_->SetSkinByName(skin->name);
  skeleton_->SetSlotsToSetupPose();
  // Made attachments are built anew instead of shared, because the other instance owns its own and
  // may be destroyed first. The texture id is passed on, so both show the same texture.
  for (const auto& c : other.created_) {
    const skel::AtlasRegion* r = c->region;
    if (!r || !r->page) continue;
    MakeRegionAttachment(r->name, r->page->name, r->page->texture, float(r->width), float(r->height), r->u, r->v, r->u2,
                         r->v2, c->x, c->y, c->scaleX, c->scaleY, c->rotation);
  }
  // Slot i is the same slot on both sides, since both skeletons were built from the same data.
  for (size_t i = 0; i < data_->slots.size(); ++i) {
    const skel::Slot& theirs = other.skeleton_->slots[i];
    if (theirs.attachment) SetAttachment(data_->slots[i].name.c_str(), theirs.attachment->name.c_str());
  }
  for (const skel::AnimationStateData::Mix& m : other.stateData_->Mixes())
    stateData_->SetMixByNames(m.from->name, m.to->name, m.duration);
  drawBounds = other.drawBounds;
  // The copy's place differs from the other's, so that the pose below counts as new.
  skeleton_->x = -other.skeleton_->x;
  const skel::Bone& root = other.skeleton_->bones[0];
  // Starting the tracks set the last frame to 0, so this pose advances from there to the other's
  // frame: frame 12 of a 30 frame run moves the state by 12 / 30 of the duration. No instance is
  // passed, so copying runs no pose event.
  Pose(other.lastFrame_, other.skeleton_->x, other.skeleton_->y, root.scaleX, root.scaleY, root.rotation, nullptr);
}

// The result is not null, but it has no skeleton when the other has none.
std::unique_ptr<CSkeletonInstance> CSkeletonInstance::CopyOf(const CSkeletonInstance& other) {
  std::unique_ptr<CSkeletonInstance> copy(new CSkeletonInstance());
  copy->CopyFrom(other);
  return copy;
}
