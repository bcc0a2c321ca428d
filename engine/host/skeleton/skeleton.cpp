// Skeletons: the bones' local poses made world, skins and slots, and attachments' world vertices.
#include "engine/host/skeleton/skeleton.h"

#include <cmath>

namespace skel {

namespace {

// Keeps a posable copy of shared skeleton data and turns its local bone values into world
// matrices, then into vertices. The constructor links bones and slots to the data and takes the
// setup pose. Callers then change local values, call UpdateWorldTransform, and only after that ask
// Attachment_ComputeWorldVertices for positions, since it reads the matrices as they stand.
// Attachments are looked up in the chosen skin first and then in the default one. The flag below
// is shared by all skeletons and read at each world update.
bool g_yDown = false;

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

}  // namespace

void Skeleton_SetYDown(bool on) { g_yDown = on; }
bool Skeleton_YDown() { return g_yDown; }

void Bone::SetToSetupPose() {
  x = data->x;
  y = data->y;
  rotation = data->rotation;
  scaleX = data->scaleX;
  scaleY = data->scaleY;
}

// Bones and slots are sized once here: parents, slot bones and drawOrder point into these vectors,
// so resizing either later would leave those pointers dangling.
Skeleton::Skeleton(SkeletonData& data) : data_(&data) {
  bones.resize(data.bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    bones[i].data = &data.bones[i];
    const int32_t p = data.bones[i].parent;
    // A parent is taken only from a lower index, so a single pass in order finds each parent's
    // world transform already made.
    bones[i].parent = p >= 0 && size_t(p) < i ? &bones[size_t(p)] : nullptr;
  }
  slots.resize(data.slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    slots[i].data = &data.slots[i];
    const int32_t b = data.slots[i].bone;
    slots[i].bone = b >= 0 && size_t(b) < bones.size() ? &bones[size_t(b)] : Root();
  }
  SetBonesToSetupPose();
  SetSlotsToSetupPose();
}

Bone* Skeleton::FindBone(const std::string& name) {
  const int32_t i = data_->FindBone(name);
  return i < 0 ? nullptr : &bones[size_t(i)];
}

Slot* Skeleton::FindSlot(const std::string& name) {
  const int32_t i = data_->FindSlot(name);
  return i < 0 ? nullptr : &slots[size_t(i)];
}

int32_t Skeleton::FindSlotIndex(const std::string& name) const { return data_->FindSlot(name); }

const Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const {
  if (skin)
    if (const Attachment* a = skin->GetAttachment(slot, name)) return a;
  return data_->defaultSkin ? data_->defaultSkin->GetAttachment(slot, name) : nullptr;
}

// A slot whose setup attachment the new skin lacks keeps what it shows, and a null skin changes no
// slot.
void Skeleton::SetSkin(const Skin* newSkin) {
  if (newSkin)
    for (size_t i = 0; i < slots.size(); ++i) {
      const SlotData& d = *slots[i].data;
      if (!d.hasAttachment) continue;
      if (const Attachment* a = newSkin->GetAttachment(int32_t(i), d.attachmentName)) slots[i].attachment = a;
    }
  skin = newSkin;
}

bool Skeleton::SetSkinByName(const std::string& name) {
  const Skin* s = data_->FindSkin(name);
  if (!s) return false;
  SetSkin(s);
  return true;
}

void Skeleton::SetBonesToSetupPose() {
  for (Bone& b : bones) b.SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
  drawOrder.clear();
  for (size_t i = 0; i < slots.size(); ++i) {
    Slot& s = slots[i];
    const SlotData& d = *s.data;
    s.r = d.r, s.g = d.g, s.b = d.b, s.a = d.a;
    // The lookup goes through the present skin, so a reset after SetSkin prefers that skin's
    // attachments.
    s.attachment = d.hasAttachment ? GetAttachment(int32_t(i), d.attachmentName) : nullptr;
    drawOrder.push_back(&s);
  }
}

void Skeleton::UpdateWorldTransform() {
  // With y down the y axis of the skeleton's space is flipped onto the screen's.
  const bool flipY2 = flipY != g_yDown;
  for (Bone& bone : bones) {
    const BoneData& d = *bone.data;
    if (const Bone* p = bone.parent) {
      bone.worldX = bone.x * p->m00 + bone.y * p->m01 + p->worldX;
      bone.worldY = bone.x * p->m10 + bone.y * p->m11 + p->worldY;
      bone.worldScaleX = d.inheritScale ? p->worldScaleX * bone.scaleX : bone.scaleX;
      bone.worldScaleY = d.inheritScale ? p->worldScaleY * bone.scaleY : bone.scaleY;
      bone.worldRotation = d.inheritRotation ? p->worldRotation + bone.rotation : bone.rotation;
    } else {
      // Only a bone without a parent has its position mirrored here; a child goes through its
      // parent's matrix, which is already mirrored. With flipX, a root at x 10 lands at -10, and a
      // child at x 5 under it, with no rotation or scale, at -5 - 10 = -15.
      bone.worldX = flipX ? -bone.x : bone.x;
      bone.worldY = flipY2 ? -bone.y : bone.y;
      bone.worldScaleX = bone.scaleX;
      bone.worldScaleY = bone.scaleY;
      bone.worldRotation = bone.rotation;
    }
    // The matrix is built from the world rotation and scale, not multiplied from the parent's, so
    // that a bone can leave out either one. The mirroring below must therefore be applied again to
    // each bone.
    const float radians = bone.worldRotation * kDegreesToRadians;
    const float c = std::cos(radians), s = std::sin(radians);
    bone.m00 = c * bone.worldScaleX;
    bone.m10 = s * bone.worldScaleX;
    bone.m01 = -s * bone.worldScaleY;
    bone.m11 = c * bone.worldScaleY;
    if (flipX) {
      bone.m00 = -bone.m00;
      bone.m01 = -bone.m01;
    }
    if (flipY2) {
      bone.m10 = -bone.m10;
      bone.m11 = -bone.m11;
    }
  }
}

void Attachment_ComputeWorldVertices(const Attachment& attachment, const Skeleton& skeleton, const Slot& slot,
                                     std::vector<float>* out) {
  out->clear();
  const Bone& bone = *slot.bone;
  const float ox = skeleton.x + bone.worldX, oy = skeleton.y + bone.worldY;
  auto place = [&](float px, float py) {
    out->push_back(px * bone.m00 + py * bone.m01 + ox);
    out->push_back(px * bone.m10 + py * bone.m11 + oy);
  };
  switch (attachment.kind) {
    case AttachmentKind::Region: {
      const auto& r = static_cast<const RegionAttachment&>(attachment);
      for (int k = 0; k < 4; ++k) place(r.offset[2 * k], r.offset[2 * k + 1]);
      break;
    }
    case AttachmentKind::BoundingBox: {
      const auto& b = static_cast<const BoundingBoxAttachment&>(attachment);
      for (size_t k = 0; k + 1 < b.vertices.size(); k += 2) place(b.vertices[k], b.vertices[k + 1]);
      break;
    }
    case AttachmentKind::Mesh: {
      const auto& m = static_cast<const MeshAttachment&>(attachment);
      for (size_t k = 0; k + 1 < m.vertices.size(); k += 2) place(m.vertices[k], m.vertices[k + 1]);
      break;
    }
    case AttachmentKind::SkinnedMesh: {
      // Each vertex is the weighted sum of its place in each of its bones' spaces.
      const auto& m = static_cast<const MeshAttachment&>(attachment);
      size_t bi = 0, wi = 0;
      // bones holds a count followed by that many indexes, and weights holds x, y and weight for
      // each index, so the two cursors must advance together.
      while (bi < m.bones.size()) {
        const int32_t n = m.bones[bi++];
        float wx = 0, wy = 0;
        for (int32_t k = 0; k < n && bi < m.bones.size() && wi + 2 < m.weights.size(); ++k) {
          const int32_t index = m.bones[bi++];
          const float vx = m.weights[wi], vy = m.weights[wi + 1], w = m.weights[wi + 2];
          wi += 3;
          // Skipped only after wi has moved on, so that the next bone still reads its own three
          // numbers.
          if (index < 0 || size_t(index) >= skeleton.bones.size()) continue;
          const Bone& b = skeleton.bones[size_t(index)];
          wx += (vx * b.m00 + vy * b.m01 + b.worldX) * w;
          wy += (vx * b.m10 + vy * b.m11 + b.worldY) * w;
        }
        // Added once, outside the sum, so that the weights do not scale the skeleton's position. A
        // vertex of no bones lands on that position.
        out->push_back(wx + skeleton.x);
        out->push_back(wy + skeleton.y);
      }
      break;
    }
  }
}

}  // namespace skel
