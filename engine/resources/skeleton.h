// Skeletal sprites: the shared skeleton of a skeletal sprite (CSkeletonSprite: its atlas and
// skeleton data, loaded from a ".json" and ".atlas" file pair or from the data file) and the pose
// and animation state an instance keeps of it (CSkeletonInstance): posing by frame, drawing, the
// lists, the bounds' collision tests, tracks, mixes, skins, attachments, bones and copies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/seams/resource_services.h"
#include "engine/host/skeleton/animation.h"
#include "engine/host/skeleton/atlas.h"
#include "engine/host/skeleton/skeleton.h"
#include "engine/host/skeleton/skeleton_bounds.h"
#include "engine/host/skeleton/skeleton_data.h"

class CInstance;
class CSprite;

// The page image of the data-file entry being loaded (not owned); null while pages come from files.
struct SkeletonPageImage {
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  int32_t width = 0, height = 0;
};
SkeletonPageImage& Skeleton_PageImage();

class CSkeletonSprite {
 public:
  CSkeletonSprite() = default;
  ~CSkeletonSprite();
  CSkeletonSprite(const CSkeletonSprite&) = delete;
  CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

  // The ".atlas" of the same base name beside the ".json" path, both read as every file of the
  // game is (the save area, then the program's side); a file that is missing or refused leaves the
  // record not valid with a console line naming it.
  static std::unique_ptr<CSkeletonSprite> LoadFromFile(const char* path);
  bool LoadFromFiles(const std::string& folder, const std::string& name);
  // A data-file entry: the JSON, atlas and page-image bytes one after the other (stored plain).
  // name names the sprite in the console lines.
  static std::unique_ptr<CSkeletonSprite> LoadFromData(const uint8_t* data, uint32_t jsonLength, uint32_t atlasLength,
                                                       uint32_t imageLength, int32_t pageWidth, int32_t pageHeight,
                                                       const std::string& name);
  bool IsValid() const { return atlas_ && data_; }
  skel::SkeletonData* Data() const { return data_.get(); }
  // Skeletons of instances share the data and its atlas: a sprite deleted or replaced under them
  // leaves what they show alive until they go.
  const std::shared_ptr<skel::SkeletonData>& SharedData() const { return data_; }
  const std::shared_ptr<skel::Atlas>& SharedAtlas() const { return atlas_; }

  // Draws in a pose: with the instance's own skeleton when it has one, else with a temporary
  // one. Names may be null (the first animation, the default skin).
  void Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale, float yscale,
            float angle, uint32_t colour, float alpha, CInstance* instance);
  void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale,
                float angle, uint32_t colour, float alpha);
  void DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale, float angle);
  // The skeletal branch of sprite drawing: the instance being drawn, when it has a skeleton.
  void DrawForInstance(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                       float alpha);
  // Appends names (animations, skins) or one new map per slot to a list; nothing for no list.
  void GetAnimationList(int32_t list) const;
  void GetSkinList(int32_t list) const;
  void GetSlotList(int32_t list) const;

 private:
  std::shared_ptr<skel::Atlas> atlas_;
  std::shared_ptr<skel::SkeletonData> data_;
};

class CSkeletonInstance {
 public:
  explicit CSkeletonInstance(CSkeletonSprite& sprite);
  ~CSkeletonInstance();
  CSkeletonInstance(const CSkeletonInstance&) = delete;
  CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

  // Poses for a frame (counted at the room's speed through the animation on track 0), place,
  // scales and angle; with an instance its Other 58 event runs between the animation and the
  // world transform (not again from within that event). A pose that changed nothing is not
  // computed again unless an instance is given. False when the event took this skeleton from the
  // instance (it changed its sprite or object): the skeleton is gone and must not be touched.
  bool Pose(int32_t frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance);
  void Pose(const SkeletonPose& p) { Pose(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, nullptr); }
  // Frames one run of the current animation spans at the room's speed (30 without a room).
  int32_t FramesPerRun() const;

  bool GetBoundingBox(CollisionRect* out, const SkeletonPose& pose);
  bool CollideSkeleton(const SkeletonPose& pose, CSkeletonInstance& other, const SkeletonPose& otherPose);
  bool CollideSprite(const SkeletonPose& pose, const CSprite* sprite, const CollisionRect& box,
                     const SkeletonPose& otherPose);
  bool CollidePoint(const SkeletonPose& pose, float x, float y);
  bool CollideLine(const SkeletonPose& pose, float x1, float y1, float x2, float y2);
  bool CollideRectangle(const SkeletonPose& pose, float x1, float y1, float x2, float y2);
  bool CollideEllipse(const SkeletonPose& pose, const CollisionRect& rect);

  void SetAnimation(const char* name);
  void SetAnimationExt(const char* name, int32_t track);
  void SetMix(const char* from, const char* to, float duration);
  void ClearTrack(int32_t track);
  std::string GetAnimation(int32_t track) const;
  float GetAnimationDuration(const char* name) const;
  void SetSkin(const char* name);
  std::string GetSkin() const;
  void SetAttachment(const char* slot, const char* name);
  std::string GetAttachment(const char* slot) const;
  void CreateAttachment(const char* name, const CSprite& sprite, int32_t frame, float x, float y, float xscale,
                        float yscale, float angle);
  // Bone setup data (shared by every instance of the sprite) and bone pose through a ds map;
  // false for a bone the skeleton lacks or a map id that names no map.
  bool GetBoneData(const char* bone, int32_t map) const;
  bool SetBoneData(const char* bone, int32_t map);
  bool GetBoneState(const char* bone, int32_t map) const;
  bool SetBoneState(const char* bone, int32_t map);
  void CopyFrom(const CSkeletonInstance& other);
  static std::unique_ptr<CSkeletonInstance> CopyOf(const CSkeletonInstance& other);
  void MakeRegionAttachment(const std::string& name, const std::string& pageName, int32_t texture, float width,
                            float height, float u, float v, float u2, float v2, float x, float y, float xscale,
                            float yscale, float angle);

  skel::Skeleton* GetSkeleton() const { return skeleton_.get(); }
  const skel::SkeletonBounds* GetBounds() const { return bounds_.get(); }
  const skel::Animation* CurrentAnimation() const { return current_; }
  int32_t LastFrame() const { return lastFrame_; }
  bool drawBounds = false;

 private:
  CSkeletonInstance() = default;
  void Init(const std::shared_ptr<skel::SkeletonData>& data, const std::shared_ptr<skel::Atlas>& atlas);
  // The animation becomes the current one on track 0, from its start, looping.
  void StartCurrent(const skel::Animation* animation);

  int32_t lastFrame_ = 0;
  float rootScaleX_ = 1, rootScaleY_ = 1;
  std::vector<std::unique_ptr<skel::RegionAttachment>> created_;
  std::vector<std::unique_ptr<skel::Atlas>> createdAtlases_;
  std::unique_ptr<skel::Skeleton> skeleton_;
  std::unique_ptr<skel::SkeletonBounds> bounds_;
  const skel::Animation* current_ = nullptr;
  std::unique_ptr<skel::AnimationStateData> stateData_;
  std::unique_ptr<skel::AnimationState> state_;
  std::shared_ptr<skel::SkeletonData> data_;
  std::shared_ptr<skel::Atlas> atlas_;
};

// The drawing of a posed skeleton's attachments and of its bounds (in the draw colour).
void Skeleton_DrawSlots(const skel::Skeleton& skeleton, uint32_t colour, float alpha);
void Skeleton_DrawBounds(const skel::SkeletonBounds& bounds);
