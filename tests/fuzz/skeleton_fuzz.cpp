// libFuzzer targets for the skeletal sprites' readers, built twice: fuzz_skeleton_atlas takes any
// bytes as an atlas text (and reads the tests' skeleton over what it read), fuzz_skeleton_json
// any bytes as a skeleton JSON over the tests' atlas, whose page has a texture on a recording
// device; a skeleton that reads is posed through every animation (two tracks, mixed), every skin,
// its bounds tested and its attachments drawn. Nothing may crash, leak or read outside the data.
// With FUZZ_WRITE_SEEDS=<folder> each writes its seed corpus and ends.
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
#include "engine/render/batch.h"
#include "engine/render/graphics_device.h"
#include "engine/render/textures.h"
#include "engine/resources/skeleton.h"
#include "tests/fuzz/fuzz_setup.h"
#include "tests/render/recording_device.h"
#include "tests/resources/skeleton_files.h"

namespace {

std::vector<DeviceCall> g_calls;
skel::Atlas g_atlas;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A skinned mesh, a turned region and curves besides the tests' skeleton.
const std::string kSkinned = R"({"bones": [{"name": "root"}, {"name": "a", "parent": "root", "x": 4, "inheritScale": false},
  {"name": "b", "parent": "a", "y": 3, "inheritRotation": false}],
 "slots": [{"name": "s", "bone": "a", "attachment": "m", "color": "ff8040c0"}, {"name": "t", "bone": "b", "attachment": "r"}],
 "skins": {"default": {"s": {"m": {"type": "skinnedmesh", "name": "green", "uvs": [0, 0, 1, 0, 0, 1],
   "triangles": [0, 1, 2, 2, 1, 7], "vertices": [1, 1, 0, 0, 1, 2, 1, 4, 0, 0.5, 2, 0, 4, 0.5, 1, 2, 0, 4, 1]}},
   "t": {"r": {"name": "red", "rotation": 30, "scaleX": -1, "width": 3, "height": 5}}}},
 "animations": {"go": {"bones": {"b": {"rotate": [{"time": 0, "angle": 10, "curve": [0.2, 0.1, 0.8, 0.9]}, {"time": 0.5, "angle": 350}],
   "scale": [{"time": 0, "x": 1, "y": 1, "curve": "stepped"}, {"time": 1, "x": -2, "y": 0.5}]}},
   "slots": {"t": {"attachment": [{"time": 0, "name": null}, {"time": 0.25, "name": "r"}]}}}}})";

#if defined(HOLDOUT_FUZZ_ATLAS)
std::vector<std::vector<uint8_t>> Seeds() {
  return {Bytes(skeleton_files::kAtlas), Bytes("p.png\nsize: 8,4\nturned\n rotate: true\n xy: 2, 0\n size: 4, 2\n\nq.png\nred\n xy: 0,0\n")};
}
#else
std::vector<std::vector<uint8_t>> Seeds() { return {Bytes(skeleton_files::kJson), Bytes(kSkinned)}; }
#endif

// Poses, tests and draws a skeleton read from the data through all its animations and skins.
void Exercise(skel::SkeletonData& data) {
  skel::Skeleton skeleton(data);
  skel::AnimationStateData mixes(data);
  skel::AnimationState state(mixes);
  skel::SkeletonBounds bounds;
  const size_t animations = std::min<size_t>(data.animations.size(), 4);
  for (size_t i = 0; i + 1 < animations; ++i) mixes.SetMix(data.animations[i].get(), data.animations[i + 1].get(), 0.5f);
  for (size_t i = 0; i < animations; ++i) {
    state.SetAnimation(int32_t(i % 2), data.animations[i].get(), i % 3 != 0);
    for (const float step : {0.0f, 0.3f, 1.7f}) {
      state.Update(step);
      state.Apply(skeleton);
      skeleton.flipX = step > 1;
      skeleton.UpdateWorldTransform();
      bounds.Update(skeleton, true);
      bounds.ContainsPoint(1, 2);
      bounds.IntersectsSegment(-5, -5, 5, 5);
      bounds.BoxIntersectsSegment(-5, 5, 5, -5);
      Skeleton_DrawSlots(skeleton, 0x80FF40, 0.5f);
      Skeleton_DrawBounds(bounds);
    }
  }
  for (size_t i = 0; i < std::min<size_t>(data.skins.size(), 4); ++i) {
    skeleton.SetSkin(data.skins[i].get());
    skeleton.SetSlotsToSetupPose();
    skeleton.UpdateWorldTransform();
    Skeleton_DrawSlots(skeleton, 0xFFFFFF, 1);
  }
  GR_Batch_Flush();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#if defined(HOLDOUT_FUZZ_ATLAS)
  Fuzz_Setup("atlas", Seeds);
#else
  Fuzz_Setup("skeleton", Seeds);
#endif
  GR_D3D_AttachDevice(std::make_unique<RecordingDevice>(&g_calls));
  Resources_RegisterServices();
  const uint32_t pixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  const int texture = GR_Texture_CreateFromPixels(2, 2, reinterpret_cast<const uint8_t*>(pixels), sizeof pixels);
  std::string error;
  skel::Atlas_Read(skeleton_files::kAtlas.data(), skeleton_files::kAtlas.size(), "",
                   [texture](skel::AtlasPage& page, const std::string&) { page.texture = texture; }, &g_atlas, &error);
  skel::Skeleton_SetYDown(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_calls.clear();
  std::string error;
#if defined(HOLDOUT_FUZZ_ATLAS)
  skel::Atlas atlas;
  int pages = 0;
  if (!skel::Atlas_Read(reinterpret_cast<const char*>(data), size, "folder/",
                        [&pages](skel::AtlasPage& page, const std::string&) { page.texture = pages++ % 2 ? -1 : 0; },
                        &atlas, &error))
    return 0;
  for (const auto& r : atlas.regions) atlas.FindRegion(r->name);
  if (auto d = skel::SkeletonJson_Read(skeleton_files::kJson.data(), skeleton_files::kJson.size(), atlas, &error))
    Exercise(*d);
#else
  if (auto d = skel::SkeletonJson_Read(reinterpret_cast<const char*>(data), size, g_atlas, &error)) Exercise(*d);
#endif
  return 0;
}
