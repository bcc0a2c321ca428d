// Animations and their playing: the timelines (bone rotate, translate and scale; slot attachment
// and colour) with linear, stepped and bezier keys, the mix durations between animations, and the
// animation state whose tracks play animations, each fading in over the one it replaced.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/host/skeleton/skeleton_data.h"

namespace skel {

constexpr int32_t kMaxTracks = 64;

// Keys of one bone value (rotate: angle; translate and scale: x and y).
class BoneTimeline : public Timeline {
 public:
  enum Kind : uint8_t { Rotate, Translate, Scale };
  BoneTimeline(Kind kind, int32_t bone) : kind_(kind), bone_(bone) {}
  void AddKey(float time, float v1, float v2, const Curve& curve) { keys_.push_back({time, v1, v2, curve}); }
  void Apply(Skeleton& skeleton, float time, float alpha) const override;

 private:
  struct Key {
    float time, v1, v2;
    Curve curve;  // towards the next key
  };
  Kind kind_;
  int32_t bone_;
  std::vector<Key> keys_;
};

class ColorTimeline : public Timeline {
 public:
  explicit ColorTimeline(int32_t slot) : slot_(slot) {}
  void AddKey(float time, const float rgba[4], const Curve& curve) {
    keys_.push_back({time, {rgba[0], rgba[1], rgba[2], rgba[3]}, curve});
  }
  void Apply(Skeleton& skeleton, float time, float alpha) const override;

 private:
  struct Key {
    float time;
    float rgba[4];
    Curve curve;
  };
  int32_t slot_;
  std::vector<Key> keys_;
};

class AttachmentTimeline : public Timeline {
 public:
  explicit AttachmentTimeline(int32_t slot) : slot_(slot) {}
  // An empty name with has = false clears the slot.
  void AddKey(float time, bool has, const std::string& name) { keys_.push_back({time, has, name}); }
  void Apply(Skeleton& skeleton, float time, float alpha) const override;

 private:
  struct Key {
    float time;
    bool has;
    std::string name;
  };
  int32_t slot_;
  std::vector<Key> keys_;
};

// Mix durations between animations, by pairs, in the order they were first set.
class AnimationStateData {
 public:
  explicit AnimationStateData(const SkeletonData& data) : data_(&data) {}
  const SkeletonData& Data() const { return *data_; }
  // False when either name is not an animation of the data.
  bool SetMixByNames(const std::string& from, const std::string& to, float duration);
  void SetMix(const Animation* from, const Animation* to, float duration);
  float GetMix(const Animation* from, const Animation* to) const;
  struct Mix {
    const Animation* from;
    const Animation* to;
    float duration;
  };
  const std::vector<Mix>& Mixes() const { return mixes_; }

 private:
  const SkeletonData* data_;
  std::vector<Mix> mixes_;
};

struct TrackEntry {
  const Animation* animation = nullptr;
  bool loop = false;
  float time = 0;
  float mixTime = 0, mixDuration = 0;
  std::unique_ptr<TrackEntry> previous;  // the entry being faded out
};

class AnimationState {
 public:
  explicit AnimationState(const AnimationStateData& data) : data_(&data) {}
  // Null for a track outside 0 .. kMaxTracks - 1 or no animation.
  TrackEntry* SetAnimation(int32_t track, const Animation* animation, bool loop);
  void ClearTrack(int32_t track);
  void Update(float delta);
  // Tracks in order, each over the ones below; a new entry fades in over the one it replaced for
  // the mix duration between them.
  void Apply(Skeleton& skeleton) const;
  int32_t TrackCount() const { return int32_t(tracks_.size()); }
  const TrackEntry* Track(int32_t track) const;
  const AnimationStateData& Data() const { return *data_; }

 private:
  const AnimationStateData* data_;
  std::vector<std::unique_ptr<TrackEntry>> tracks_;
};

}  // namespace skel
