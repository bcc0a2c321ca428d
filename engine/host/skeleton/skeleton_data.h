// The shared data of a skeletal sprite, read from its skeleton JSON over its atlas: bones (with
// their inherit flags), slots, skins holding the four kinds of attachment, and animations whose
// timelines turn, move and scale bones and change slots' attachments and colours. One
// SkeletonData serves every skeleton made from it, read-only but for the bones' setup values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/host/skeleton/atlas.h"

namespace skel {

class Skeleton;

// Bounds of what a skeleton JSON may hold; a text past one of them is refused.
constexpr size_t kJsonMaxTextBytes = 16u << 20;
constexpr int kJsonMaxDepth = 16;  // the format nests 7 deep
constexpr size_t kMaxBones = 1024;
constexpr size_t kMaxSlots = 1024;
constexpr size_t kMaxSkins = 256;
constexpr size_t kMaxAttachments = 65536;  // over all skins
constexpr size_t kMaxAnimations = 1024;
constexpr size_t kMaxMeshVertices = 65536;
constexpr size_t kMaxMeshTriangleIndices = 3 * 65536;
constexpr size_t kMaxBoneWeights = 16;  // bones a skinned-mesh vertex leans on
constexpr size_t kMaxKeyframes = 1u << 20;  // over all timelines
constexpr size_t kMaxNameBytes = 256;
constexpr double kMaxMagnitude = 1e9;  // positions, sizes, angles, times

enum class AttachmentKind : int32_t { Region = 0, BoundingBox = 1, Mesh = 2, SkinnedMesh = 3 };

struct Attachment {
  explicit Attachment(AttachmentKind k) : kind(k) {}
  virtual ~Attachment() = default;
  AttachmentKind kind;
  std::string name;
};

// A rectangle of an atlas region placed on its bone.
struct RegionAttachment : Attachment {
  RegionAttachment() : Attachment(AttachmentKind::Region) {}
  std::string path;
  float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
  const AtlasRegion* region = nullptr;
  // The corners in the bone's space and their texture coordinates, in the order bottom-left,
  // top-left, top-right, bottom-right (y up): x, y pairs.
  float offset[8] = {};
  float uvs[8] = {};
  // The corners again from the placement (after any field above changed).
  void UpdateOffset();
  void SetUVs(float u, float v, float u2, float v2, bool rotate);
};

// A polygon on its bone that only collision tests see.
struct BoundingBoxAttachment : Attachment {
  BoundingBoxAttachment() : Attachment(AttachmentKind::BoundingBox) {}
  std::vector<float> vertices;  // x, y pairs in the bone's space
};

// Triangles of an atlas region whose vertices lie in one bone's space (a mesh) or lean on several
// bones with weights (a skinned mesh).
struct MeshAttachment : Attachment {
  explicit MeshAttachment(AttachmentKind k) : Attachment(k) {}
  std::string path;
  const AtlasRegion* region = nullptr;
  std::vector<float> regionUVs;  // within the region, 0..1
  std::vector<float> uvs;        // within the page
  std::vector<int32_t> triangles;
  // Mesh: x, y pairs. Skinned mesh: per vertex a bone count n, then n bone indices in bones and n
  // (x, y, weight) triples in weights.
  std::vector<float> vertices;
  std::vector<int32_t> bones;
  std::vector<float> weights;
  size_t VertexCount() const { return regionUVs.size() / 2; }
  // The page coordinates from the region's place.
  void UpdateUVs();
};

struct BoneData {
  std::string name;
  int32_t parent = -1;  // index of an earlier bone
  float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  bool inheritScale = true, inheritRotation = true;
};

struct SlotData {
  std::string name;
  int32_t bone = 0;
  float r = 1, g = 1, b = 1, a = 1;
  bool hasAttachment = false;
  std::string attachmentName;  // the setup attachment
};

struct Skin {
  std::string name;
  struct Entry {
    int32_t slot;
    std::string name;
    std::unique_ptr<Attachment> attachment;
  };
  std::vector<Entry> entries;
  const Attachment* GetAttachment(int32_t slot, const std::string& name) const;
};

// How a timeline eases from one key to the next.
struct Curve {
  enum Kind : uint8_t { Linear, Stepped, Bezier } kind = Linear;
  float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
  // The eased fraction of a linear fraction 0..1.
  float Apply(float percent) const;
};

class Timeline {
 public:
  virtual ~Timeline() = default;
  // Poses the skeleton at time; alpha 1 sets the keyed values, less mixes them over the present.
  virtual void Apply(Skeleton& skeleton, float time, float alpha) const = 0;
};

struct Animation {
  std::string name;
  float duration = 0;
  std::vector<std::unique_ptr<Timeline>> timelines;
  // At time (wrapped into the duration when looping, else held at its end).
  void Apply(Skeleton& skeleton, float time, bool loop, float alpha) const;
};

struct SkeletonData {
  std::vector<BoneData> bones;
  std::vector<SlotData> slots;
  std::vector<std::unique_ptr<Skin>> skins;
  const Skin* defaultSkin = nullptr;
  std::vector<std::unique_ptr<Animation>> animations;
  float width = 0, height = 0;
  int32_t FindBone(const std::string& name) const;
  int32_t FindSlot(const std::string& name) const;
  const Skin* FindSkin(const std::string& name) const;
  const Animation* FindAnimation(const std::string& name) const;
};

// Reads a skeleton JSON whose region, mesh and skinned-mesh attachments take their regions from
// the atlas (an attachment whose region the atlas lacks is refused); null with the reason in
// *error for text past the bounds above or not of the format.
std::unique_ptr<SkeletonData> SkeletonJson_Read(const char* text, size_t length, const Atlas& atlas,
                                                std::string* error);

}  // namespace skel
