// A skeleton: one posable copy of a SkeletonData (bones with their local pose and world
// transform, slots with their colour and attachment, the skin), and the world vertices of its
// attachments. Positions are world units with y up, or y down (screen) once the process-wide
// y-down switch is on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/host/skeleton/skeleton_data.h"

namespace skel {

// The y-down switch: off at start. Bones made world after it is set use screen coordinates.
void Skeleton_SetYDown(bool on);
bool Skeleton_YDown();

struct Bone {
  BoneData* data = nullptr;  // the setup values may be changed through it
  Bone* parent = nullptr;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  // The world transform: columns (m00, m10) and (m01, m11), and the origin, without the
  // skeleton's position.
  float m00 = 1, m01 = 0, m10 = 0, m11 = 1;
  float worldX = 0, worldY = 0, worldRotation = 0, worldScaleX = 1, worldScaleY = 1;
  void SetToSetupPose();
};

struct Slot {
  const SlotData* data = nullptr;
  Bone* bone = nullptr;
  float r = 1, g = 1, b = 1, a = 1;
  const Attachment* attachment = nullptr;
};

class Skeleton {
 public:
  // The data outlives the skeleton.
  explicit Skeleton(SkeletonData& data);
  Skeleton(const Skeleton&) = delete;
  Skeleton& operator=(const Skeleton&) = delete;

  SkeletonData& Data() const { return *data_; }
  Bone* Root() { return bones.empty() ? nullptr : &bones[0]; }
  Bone* FindBone(const std::string& name);
  Slot* FindSlot(const std::string& name);
  int32_t FindSlotIndex(const std::string& name) const;
  // The skin's attachment of that slot and name, else the data's default skin's; null for none.
  const Attachment* GetAttachment(int32_t slot, const std::string& name) const;
  // Taking a skin also attaches, to every slot whose setup attachment the new skin has, that one.
  void SetSkin(const Skin* skin);
  bool SetSkinByName(const std::string& name);
  void SetBonesToSetupPose();
  void SetSlotsToSetupPose();
  void UpdateWorldTransform();

  std::vector<Bone> bones;
  std::vector<Slot> slots;
  std::vector<Slot*> drawOrder;
  const Skin* skin = nullptr;
  float r = 1, g = 1, b = 1, a = 1;
  float x = 0, y = 0;
  bool flipX = false, flipY = false;

 private:
  SkeletonData* data_;
};

// The attachment's vertices in the room (the skeleton's position added), x, y pairs into *out:
// four corners for a region (the order of RegionAttachment::offset), one per vertex otherwise.
void Attachment_ComputeWorldVertices(const Attachment& attachment, const Skeleton& skeleton, const Slot& slot,
                                     std::vector<float>* out);

}  // namespace skel
