// Timelines, curves, mix durations and the animation state's tracks.
#include "engine/host/skeleton/animation.h"

#include <algorithm>
#include <cmath>

#include "engine/host/skeleton/skeleton.h"

namespace skel {

namespace {

// The index of the last key at or before time (keys sorted by time), -1 before the first.
template <typename Keys>
int32_t KeyAt(const Keys& keys, float time) {
  // upper_bound finds the first key later than time, so the key before it is the answer. With keys
  // at 0, 0.5 and 1, time 0.5 gives 2 - 1 = 1; of several keys at the same time the last one
  // counts.
  const auto after = std::upper_bound(keys.begin(), keys.end(), time,
                                      [](float t, const auto& k) { return t < k.time; });
  return int32_t(after - keys.begin()) - 1;
}

// The eased fraction between key i and key i + 1 at time.
template <typename Keys>
float Fraction(const Keys& keys, int32_t i, float time) {
  // Key i + 1 must exist; the callers check this first. Two keys at the same time give 1, which
  // avoids a division by zero.
  const float t0 = keys[size_t(i)].time, t1 = keys[size_t(i) + 1].time;
  const float linear = t1 > t0 ? std::clamp((time - t0) / (t1 - t0), 0.0f, 1.0f) : 1.0f;
  return keys[size_t(i)].curve.Apply(linear);
}

// Brings an angle into -180..180, so that a difference turns the short way: 350 becomes -10 and
// -270 becomes 90.
float WrapAngle(float degrees) {
  degrees = std::fmod(degrees, 360.0f);
  if (degrees > 180) degrees -= 360;
  else if (degrees < -180) degrees += 360;
  return degrees;
}

}  // namespace

float Curve::Apply(float percent) const {
  if (kind == Linear) return percent;
  // Holds the earlier key's value until the next key is reached.
  if (kind == Stepped) return percent >= 1 ? 1.0f : 0.0f;
  // The cubic from (0, 0) to (1, 1) with control points (cx1, cy1), (cx2, cy2): find the curve
  // parameter whose x is the fraction by halving (x grows with the parameter while the controls'
  // x lie within 0..1, which the reader holds them to), then take its y.
  auto cubic = [](float p1, float p2, float t) {
    const float u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
  };
  float lo = 0, hi = 1;
  // 24 halvings narrow the parameter to about 6e-8, near the precision of a float.
  for (int k = 0; k < 24; ++k) {
    const float mid = (lo + hi) * 0.5f;
    if (cubic(cx1, cx2, mid) < percent) lo = mid;
    else hi = mid;
  }
  return cubic(cy1, cy2, (lo + hi) * 0.5f);
}

void Animation::Apply(Skeleton& skeleton, float time, bool loop, float alpha) const {
  // A looped time wraps: with duration 2, time 5 plays at 1, time 4 at 0 and time -0.5 at 1.5.
  // Without looping, the pose stays at the end once the duration has passed.
  if (loop && duration > 0) {
    time = std::fmod(time, duration);
    if (time < 0) time += duration;
  } else if (time > duration) {
    time = duration;
  }
  for (const auto& t : timelines) t->Apply(skeleton, time, alpha);
}

void BoneTimeline::Apply(Skeleton& skeleton, float time, float alpha) const {
  if (keys_.empty() || bone_ < 0 || size_t(bone_) >= skeleton.bones.size()) return;
  const int32_t i = KeyAt(keys_, time);
  if (i < 0) return;  // before the first key the timeline does not act
  float v1 = keys_[size_t(i)].v1, v2 = keys_[size_t(i)].v2;
  // After the last key its values hold, as there is nothing to ease towards.
  if (size_t(i) + 1 < keys_.size()) {
    const float f = Fraction(keys_, i, time);
    const Key& next = keys_[size_t(i) + 1];
    // From 170 to -170 the difference of -340 wraps to 20, so halfway is 180 and not 0.
    if (kind_ == Rotate) v1 += WrapAngle(next.v1 - v1) * f;
    else v1 += (next.v1 - v1) * f;
    v2 += (next.v2 - v2) * f;
  }
  Bone& bone = skeleton.bones[size_t(bone_)];
  const BoneData& d = *bone.data;
  // Keys are relative to the bone's data: added for rotation and translation, multiplied for
  // scale. Alpha then moves the bone from its present value towards that target: with d.x 10, key
  // 5, present x 11 and alpha 0.5, x becomes 13.
  switch (kind_) {
    case Rotate:
      bone.rotation += WrapAngle(d.rotation + v1 - bone.rotation) * alpha;
      break;
    case Translate:
      bone.x += (d.x + v1 - bone.x) * alpha;
      bone.y += (d.y + v2 - bone.y) * alpha;
      break;
    case Scale:
      bone.scaleX += (d.scaleX * v1 - bone.scaleX) * alpha;
      bone.scaleY += (d.scaleY * v2 - bone.scaleY) * alpha;
      break;
  }
}

void ColorTimeline::Apply(Skeleton& skeleton, float time, float alpha) const {
  if (keys_.empty() || slot_ < 0 || size_t(slot_) >= skeleton.slots.size()) return;
  const int32_t i = KeyAt(keys_, time);
  if (i < 0) return;
  float c[4];
  std::copy(std::begin(keys_[size_t(i)].rgba), std::end(keys_[size_t(i)].rgba), c);
  if (size_t(i) + 1 < keys_.size()) {
    const float f = Fraction(keys_, i, time);
    for (int k = 0; k < 4; ++k) c[k] += (keys_[size_t(i) + 1].rgba[k] - c[k]) * f;
  }
  Slot& slot = skeleton.slots[size_t(slot_)];
  // Colours, unlike bone keys, are absolute; alpha blends from whatever the slot holds now.
  float* present[4] = {&slot.r, &slot.g, &slot.b, &slot.a};
  for (int k = 0; k < 4; ++k) *present[k] += (c[k] - *present[k]) * alpha;
}

// An attachment cannot be blended, so the key takes effect whole, even at the very start of a
// fade.
void AttachmentTimeline::Apply(Skeleton& skeleton, float time, float /*alpha*/) const {
  if (keys_.empty() || slot_ < 0 || size_t(slot_) >= skeleton.slots.size()) return;
  const int32_t i = KeyAt(keys_, time);
  if (i < 0) return;
  const Key& k = keys_[size_t(i)];
  skeleton.slots[size_t(slot_)].attachment = k.has ? skeleton.GetAttachment(slot_, k.name) : nullptr;
}

// Mix durations ----------------------------------------------------------------------------------

bool AnimationStateData::SetMixByNames(const std::string& from, const std::string& to, float duration) {
  const Animation* a = data_->FindAnimation(from);
  const Animation* b = data_->FindAnimation(to);
  if (!a || !b) return false;
  SetMix(a, b, duration);
  return true;
}

// Keeps one entry per ordered pair; from A to B and from B to A are set separately.
void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration) {
  for (Mix& m : mixes_)
    if (m.from == from && m.to == to) {
      m.duration = duration;
      return;
    }
  mixes_.push_back({from, to, duration});
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
  for (const Mix& m : mixes_)
    if (m.from == from && m.to == to) return m.duration;
  // A pair never set switches without a fade.
  return 0;
}

// Tracks -----------------------------------------------------------------------------------------

TrackEntry* AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop) {
  if (track < 0 || track >= kMaxTracks || !animation) return nullptr;
  // Must come before the reference to the track's slot is taken below, since resizing may move the
  // elements. Skipped tracks stay null.
  if (size_t(track) >= tracks_.size()) tracks_.resize(size_t(track) + 1);
  auto entry = std::make_unique<TrackEntry>();
  entry->animation = animation;
  entry->loop = loop;
  if (std::unique_ptr<TrackEntry>& current = tracks_[size_t(track)]) {
    const float mix = current->animation ? data_->GetMix(current->animation, animation) : 0;
    if (mix > 0) {
      // Only the entry being left fades out: one it was itself fading from is dropped.
      current->previous.reset();
      entry->mixDuration = mix;
      // The old entry keeps its time and loop flag, so it plays on while fading. Without a mix it
      // is destroyed by the assignment below.
      entry->previous = std::move(current);
    }
  }
  tracks_[size_t(track)] = std::move(entry);
  // The track keeps ownership; the pointer dies with the entry, when it is cleared, replaced
  // without a mix or faded out.
  return tracks_[size_t(track)].get();
}

void AnimationState::ClearTrack(int32_t track) {
  // Drops the entry along with one it is fading from. The track count and the skeleton's pose stay
  // as they are.
  if (track >= 0 && size_t(track) < tracks_.size()) tracks_[size_t(track)].reset();
}

void AnimationState::Update(float delta) {
  for (auto& entry : tracks_) {
    if (!entry) continue;
    // Time grows without wrapping here; Animation::Apply loops or clamps it.
    entry->time += delta;
    if (entry->previous) {
      entry->previous->time += delta;
      entry->mixTime += delta;
      // With a mix of 0.2 and steps of 0.1, the first update leaves alpha at 0.5 and the second
      // frees the old entry, after which the new one applies at full strength.
      if (entry->mixTime >= entry->mixDuration) entry->previous.reset();
    }
  }
}

void AnimationState::Apply(Skeleton& skeleton) const {
  for (const auto& entry : tracks_) {
    if (!entry || !entry->animation) continue;
    if (const TrackEntry* previous = entry->previous.get()) {
      // The old animation must be applied first and in full, because the new one blends from the
      // values it finds in the skeleton.
      previous->animation->Apply(skeleton, previous->time, previous->loop, 1);
      const float alpha = entry->mixDuration > 0 ? std::min(1.0f, entry->mixTime / entry->mixDuration) : 1;
      entry->animation->Apply(skeleton, entry->time, entry->loop, alpha);
    } else {
      entry->animation->Apply(skeleton, entry->time, entry->loop, 1);
    }
  }
}

// Null for an index out of range as well as for an empty track.
const TrackEntry* AnimationState::Track(int32_t track) const {
  return track >= 0 && size_t(track) < tracks_.size() ? tracks_[size_t(track)].get() : nullptr;
}

}  // namespace skel
