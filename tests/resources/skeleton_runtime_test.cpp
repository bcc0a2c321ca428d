// The skeletal-animation runtime on its own: the atlas and skeleton readers (what they read, and
// what they refuse with a reason), bone world transforms against hand-computed values (inherit
// flags, flips, the y-down switch), curves, the mix of one animation into another and a track
// over another, and the bounds' point and segment tests.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/host/skeleton/animation.h"
#include "engine/host/skeleton/atlas.h"
#include "engine/host/skeleton/skeleton.h"
#include "engine/host/skeleton/skeleton_bounds.h"
#include "engine/host/skeleton/skeleton_data.h"
#include "tests/resources/skeleton_files.h"

namespace skeleton_runtime_test {

using namespace skel;

// The atlas of the test files, each page given a 2 x 2 size and texture 7 by the hook.
Atlas TestAtlas(std::vector<std::string>* paths = nullptr) {
  // Every region points at its page, and the pages sit behind smart pointers, so those pointers
  // still hold once the atlas is handed back to the caller.
  Atlas atlas;
  std::string error;
  const bool ok = Atlas_Read(skeleton_files::kAtlas.data(), skeleton_files::kAtlas.size(), "art/",
                             [&](AtlasPage& page, const std::string& path) {
                               // The path comes in with the directory already joined to the page's
                               // name: "art/" and "page.png" give "art/page.png".
                               if (paths) paths->push_back(path);
                               // No image is loaded here. The number only has to be recognisable
                               // when a test looks for it on the page.
                               page.texture = 7;
                             },
                             &atlas, &error);
  // An ASSERT would not compile in a function that returns a value, so a failed read is reported
  // and the atlas is returned as it stands.
  EXPECT_TRUE(ok) << error;
  return atlas;
}

// Gives the reader's reason for refusing the text, or "read" if it took it, so a bad text that is
// wrongly accepted shows up as "read" in the failure message. Without a page hook the pages get no
// texture. A refusal must also leave the atlas empty, with no half-read pages or regions.
std::string AtlasError(const std::string& text) {
  Atlas atlas;
  std::string error;
  if (Atlas_Read(text.data(), text.size(), "", nullptr, &atlas, &error)) return "read";
  EXPECT_TRUE(atlas.pages.empty() && atlas.regions.empty());
  return error;
}

// The same convention for skeleton text: "read" or the reason. The skeleton data itself is dropped
// at once, since just the outcome matters here.
std::string JsonError(const std::string& text, const Atlas& atlas) {
  std::string error;
  return SkeletonJson_Read(text.data(), text.size(), atlas, &error) ? "read" : error;
}

TEST(SkeletonAtlasTest, ReadsPagesAndRegionsWithTheirTextureCoordinates) {
  std::vector<std::string> paths;
  const Atlas atlas = TestAtlas(&paths);
  ASSERT_EQ(atlas.pages.size(), 1u);
  EXPECT_EQ(paths, std::vector<std::string>{"art/page.png"});
  // The width comes from the text's "size: 2,2" line; the hook set nothing but the texture.
  EXPECT_EQ(atlas.pages[0]->width, 2);
  EXPECT_EQ(atlas.pages[0]->texture, 7);
  ASSERT_EQ(atlas.regions.size(), 3u);
  const AtlasRegion* green = atlas.FindRegion("green");
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(green->page, atlas.pages[0].get());
  EXPECT_EQ(green->x, 1);
  // Green starts at x 1 and is 1 x 1 on a 2 x 2 page: u = 1 / 2, u2 = (1 + 1) / 2 and v2 = (0 + 1)
  // / 2.
  EXPECT_FLOAT_EQ(green->u, 0.5f);
  EXPECT_FLOAT_EQ(green->u2, 1.0f);
  EXPECT_FLOAT_EQ(green->v2, 0.5f);
  EXPECT_EQ(atlas.FindRegion("purple"), nullptr);
  // A turned region takes its sides exchanged in the page; a blank line starts a new page.
  const std::string text = "p1.png\nsize: 8, 4\nturned\n rotate: true\n xy: 2, 0\n size: 4, 2\n\np2.png\nlone\n";
  Atlas two;
  std::string error;
  ASSERT_TRUE(Atlas_Read(text.data(), text.size(), "", nullptr, &two, &error)) << error;
  ASSERT_EQ(two.pages.size(), 2u);
  // Read without the exchange of sides, this 4 x 2 region would end at u2 = (2 + 4) / 8 = 0.75 and
  // v2 = 2 / 4 = 0.5, so the two values below tell the cases apart.
  const AtlasRegion* turned = two.FindRegion("turned");
  EXPECT_TRUE(turned->rotate);
  EXPECT_FLOAT_EQ(turned->u2, 0.5f);  // (2 + 2) / 8
  EXPECT_FLOAT_EQ(turned->v2, 1.0f);  // 4 / 4
  // A region belongs to the page opened last before it, even when it has no entries of its own.
  EXPECT_EQ(two.FindRegion("lone")->page, two.pages[1].get());
  // A page of no size gives coordinates of 0 rather than dividing by it.
  EXPECT_FLOAT_EQ(two.FindRegion("lone")->u2, 0.0f);
}

// Each case pairs a text with a part of the message it must bring. The loop for the pages runs up
// to and including the limit, which makes one page too many. The zero-byte case states its length
// of 10, because a string built from the bare literal would end at the zero and never hold the
// bytes after it.
TEST(SkeletonAtlasTest, RefusesTextPastItsBoundsOrNotOfItsForm) {
  std::string manyPages;
  for (size_t i = 0; i <= kAtlasMaxPages; ++i) manyPages += "p" + std::to_string(i) + ".png\n\n";
  const struct {
    std::string text;
    const char* reason;
  } kCases[] = {
      {"p.png\nr\n xy: 1\n", "\"xy\" is not of its form (line 3)"},
      {"p.png\nr\n xy: a, b\n", "\"xy\" is not of its form"},
      {"p.png\nr\n size: -1, 2\n", "\"size\" is not of its form"},
      {"p.png\nr\n xy: 2147483647, 0\n", "\"xy\" is not of its form"},
      {"p.png\nr\n offset: -2147483648, 0\n", "\"offset\" is not of its form"},
      {"p.png\nr\n rotate: perhaps\n", "\"rotate\" is not of its form"},
      {"p.png\nr\n index: -2\n", "\"index\" is not of its form"},
      {"p.png\nsize: 1,2,3\n", "\"size\" is not of its form"},
      {manyPages, "more than 64 pages"},
      {"p.png\n" + std::string(kAtlasMaxLineBytes + 1, 'r') + "\n", "longer than 1024 bytes"},
      {std::string("p.png\nr\0x\n", 10), "zero byte"},
  };
  // The reason is searched for inside the message, so wording around it may change. EXPECT lets
  // the remaining cases run after one fails.
  for (const auto& c : kCases) {
    const std::string error = AtlasError(c.text);
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text.substr(0, 40) << " -> " << error;
  }
  // One region over the limit, all of the same name: the answer shows that their number is what
  // gets them refused, not the repeated name.
  std::string regions = "p.png\n";
  for (size_t i = 0; i <= kAtlasMaxRegions; ++i) regions += "r\n";
  EXPECT_NE(AtlasError(regions).find("more than 16384 regions"), std::string::npos);
  // One byte over the limit and nothing but line ends, so no page, region or long line is there to
  // be refused first.
  const std::string huge(kAtlasMaxTextBytes + 1, '\n');
  EXPECT_NE(AtlasError(huge).find("larger than"), std::string::npos);
  // Empty text is an empty atlas.
  EXPECT_EQ(AtlasError(""), "read");
}

// Order matters because the rest of the data refers to bones and slots by index: a bone's parent
// and the first argument of GetAttachment are positions in these lists.
TEST(SkeletonJsonTest, ReadsBonesSlotsSkinsAttachmentsAndAnimationsInFileOrder) {
  const Atlas atlas = TestAtlas();
  std::string error;
  auto d = SkeletonJson_Read(skeleton_files::kJson.data(), skeleton_files::kJson.size(), atlas, &error);
  ASSERT_TRUE(d) << error;
  ASSERT_EQ(d->bones.size(), 2u);
  EXPECT_EQ(d->bones[1].parent, 0);
  EXPECT_FLOAT_EQ(d->bones[1].x, 10);
  ASSERT_EQ(d->slots.size(), 4u);
  EXPECT_EQ(d->slots[2].name, "flag");
  EXPECT_FALSE(d->slots[3].hasAttachment);
  ASSERT_EQ(d->skins.size(), 2u);
  EXPECT_EQ(d->skins[1]->name, "blue");
  // The default skin is a plain pointer into the skin list, which owns it.
  ASSERT_EQ(d->defaultSkin, d->skins[0].get());
  // The cast is unchecked, so it relies on the test file giving this slot a region; an
  // attachment's kind tells which type to cast to.
  const auto* body = static_cast<const RegionAttachment*>(d->defaultSkin->GetAttachment(0, "body"));
  ASSERT_NE(body, nullptr);
  // The attachment is called "body" but names "red", and that name is what is looked up. The
  // result points into the atlas, so the atlas has to outlive the skeleton data.
  EXPECT_EQ(body->region, atlas.FindRegion("red"));
  EXPECT_EQ(d->defaultSkin->GetAttachment(1, "hitbox")->kind, AttachmentKind::BoundingBox);
  const auto* flag = static_cast<const MeshAttachment*>(d->defaultSkin->GetAttachment(2, "flag"));
  ASSERT_EQ(flag->kind, AttachmentKind::Mesh);
  EXPECT_EQ(flag->triangles.size(), 9u);  // the triangle past the mesh is kept here, dropped in drawing
  EXPECT_FLOAT_EQ(flag->uvs[2], 1.0f);    // within the page: the green region's right edge
  ASSERT_EQ(d->animations.size(), 2u);
  EXPECT_EQ(d->animations[0]->name, "spin");
  // A duration is the time of the latest key in any timeline: "wave" has its last colour key at 1
  // but its last translate key at 2.
  EXPECT_FLOAT_EQ(d->FindAnimation("spin")->duration, 1);
  EXPECT_FLOAT_EQ(d->FindAnimation("wave")->duration, 2);
}

// The cases go from the bare syntax through bones, slots, skins and attachments to animations.
TEST(SkeletonJsonTest, RefusesTextPastItsBoundsOrNotOfTheFormat) {
  const Atlas atlas = TestAtlas();
  std::string deep = R"({"bones": [{"name": "r"}], "x": )";
  for (int i = 0; i < kJsonMaxDepth; ++i) deep += "[";
  deep += std::string(size_t(kJsonMaxDepth), ']') + "}";
  // The root plus kMaxBones children is one bone over the limit.
  std::string manyBones = R"({"bones": [{"name": "r"})";
  for (size_t i = 0; i < kMaxBones; ++i) manyBones += R"(, {"name": "b", "parent": "r"})";
  manyBones += "]}";
  // An opening shared by many cases: one bone "r" and a trailing comma. Each case adds the section
  // it is about and the closing brace.
  const std::string bone = R"({"bones": [{"name": "r"}], )";
  const struct {
    // The two skinnedmesh cases list, for a vertex, a bone count and then index, x, y and weight
    // per bone. So [1, 5, 0, 0, 1] is one bone with index 5, where just index 0 exists, and a
    // leading 17 claims 17 bones.
    std::string text;
    const char* reason;
  } kCases[] = {
      {"", "ends too soon"},
      {"{\"bones\": [", "ends too soon"},
      {"[1, 2]", "not a JSON object"},
      {deep, "nests deeper than 16"},
      {R"({"bones": [{"name": "r"}]} trailing)", "followed by more text"},
      {"{}", "has no bones"},
      {R"({"bones": []})", "has no bones"},
      {R"({"bones": [{"name": "r"}, {"name": "a", "parent": "q"}]})", "names a parent \"q\""},
      {R"({"bones": [{"name": "r"}, {"name": "a"}]})", "only the first bone is the root"},
      {R"({"bones": [{"name": "r", "x": "left"}]})", "\"x\" is not a number"},
      {R"({"bones": [{"name": "r", "x": 1e300}]})", "not a finite number"},
      {R"({"bones": [{"name": "r", "x": NaN}]})", "not a finite number"},
      {R"({"bones": [{"name": "r", "rotation": -Infinity}]})", "not a finite number"},
      {R"({"bones": [{"name": ")" + std::string(kMaxNameBytes + 1, 'n') + R"("}]})", "longer than 256 bytes"},
      {R"({"bones": [{"name": "a\u0000b"}]})", "zero byte"},
      {manyBones, "more than 1024 entries"},
      {bone + R"("slots": [{"name": "s", "bone": "nope"}]})", "names a bone \"nope\""},
      {bone + R"("slots": [{"name": "s", "bone": "r", "color": "fff"}]})", "8 hexadecimal digits"},
      {bone + R"("slots": [{"name": "s", "bone": "r"}], "skins": {"default": {"s": {"a": {"name": "gold"}}}}})",
       "region \"gold\" the atlas lacks"},
      {bone + R"("slots": [{"name": "s", "bone": "r"}], "skins": {"default": {"t": {}}}})", "slot \"t\""},
      {bone + R"("slots": [{"name": "s", "bone": "r"}], "skins": {"default": {"s": {"a": {"type": "spline"}}}}})",
       "unknown type \"spline\""},
      {bone + R"("slots": [{"name": "s", "bone": "r"}], "skins": {"default": {"s": {"a": {"type": "boundingbox", "vertices": [1, 2]}}}}})",
       "does not hold a polygon"},
      {bone + R"("slots": [{"name": "s", "bone": "r"}], "skins": {"default": {"s": {"a": {"type": "mesh", "name": "red", "uvs": [0, 0, 1, 1], "triangles": [0, 1, 1], "vertices": [0, 0]}}}}})",
       "not one x, y pair per uv pair"},
      {bone + R"("slots": [{"name": "s", "bone": "r"}], "skins": {"default": {"s": {"a": {"type": "skinnedmesh", "name": "red", "uvs": [0, 0], "triangles": [0, 0, 0], "vertices": [1, 5, 0, 0, 1]}}}}})",
       "bone index the skeleton lacks"},
      {bone + R"("slots": [{"name": "s", "bone": "r"}], "skins": {"default": {"s": {"a": {"type": "skinnedmesh", "name": "red", "uvs": [0, 0], "triangles": [0, 0, 0], "vertices": [17, 0, 0, 0, 1]}}}}})",
       "bone count out of 0..16"},
      {bone + R"("slots": [{"name": "s", "bone": "r"}], "skins": {"default": {"s": {"a": {"type": "mesh", "name": "red", "uvs": [0, 0], "triangles": [0.5], "vertices": [0, 0]}}}}})",
       "not a whole number"},
      {bone + R"("animations": {"a": {"bones": {"r": {"rotate": [{"time": 1}, {"time": 0.5}]}}}}})",
       "before the key it follows"},
      {bone + R"("animations": {"a": {"bones": {"r": {"rotate": [{"time": -1}]}}}}})", "before 0"},
      {bone + R"("animations": {"a": {"bones": {"r": {"shear": []}}}}})", "unknown bone timeline"},
      {bone + R"("animations": {"a": {"bones": {"q": {}}}}})", "names a bone \"q\""},
      {bone + R"("animations": {"a": {"bones": {"r": {"rotate": [{"time": 0, "curve": [0, 1]}]}}}}})",
       "neither a name nor four numbers"},
      {bone + R"("animations": {"a": {"slots": {"s": {}}}}})", "names a slot \"s\""},
  };
  for (const auto& c : kCases) {
    const std::string error = JsonError(c.text, atlas);
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text.substr(0, 60) << " -> " << error;
  }
  // Nesting up to the bound reads.
  std::string nested = R"({"bones": [{"name": "r"}], "x": )";
  // The arrays hang from a key the format does not know, "x" at the top level, so this also shows
  // that unknown keys are passed over instead of refused.
  for (int i = 0; i < kJsonMaxDepth - 2; ++i) nested += "[";
  nested += std::string(size_t(kJsonMaxDepth - 2), ']') + "}";
  EXPECT_EQ(JsonError(nested, atlas), "read");
  const std::string huge(kJsonMaxTextBytes + 1, ' ');
  EXPECT_NE(JsonError(huge, atlas).find("larger than"), std::string::npos);
}

// A skeleton of its own JSON (no attachments need the atlas).
struct Posed {
  // If the text does not read, the failure is reported and the skeleton stays null. The tests
  // dereference it without a check, so they must pass JSON that reads.
  explicit Posed(const std::string& json) {
    std::string error;
    data = SkeletonJson_Read(json.data(), json.size(), atlas, &error);
    EXPECT_TRUE(data) << error;
    if (data) skeleton = std::make_unique<Skeleton>(*data);
  }
  // Members are destroyed in reverse order, so the skeleton goes before the data it was built
  // from, and the data before the atlas. Keep this order.
  Atlas atlas;
  std::unique_ptr<SkeletonData> data;
  std::unique_ptr<Skeleton> skeleton;
};

TEST(SkeletonWorldTest, BonesTakeTheirParentsTransformByTheirInheritFlags) {
  // The inherit flags touch a bone's rotation and scale, not its place. "stiff" keeps its own 30
  // degrees and scale 3, yet its position is still turned and doubled by the root; "arm" adds up
  // to 90 + 30 = 120 and 2 * 1 = 2.
  Posed p(R"({"bones": [
    {"name": "root", "x": 3, "y": 4, "rotation": 90, "scaleX": 2, "scaleY": 2},
    {"name": "arm", "parent": "root", "x": 10, "rotation": 30},
    {"name": "stiff", "parent": "root", "x": 10, "y": 1, "rotation": 30, "scaleX": 3, "inheritRotation": false, "inheritScale": false}
  ]})");
  Skeleton& s = *p.skeleton;
  const auto expectBone = [](const Bone& b, float x, float y, float rotation, float scale, const char* what) {
    EXPECT_NEAR(b.worldX, x, 1e-4) << what;
    EXPECT_NEAR(b.worldY, y, 1e-4) << what;
    EXPECT_NEAR(b.worldRotation, rotation, 1e-4) << what;
    EXPECT_NEAR(b.worldScaleX, scale, 1e-4) << what;
  };
  // Root turned 90 and doubled: its x axis points up (y-up), (10, 0) lands at (3, 4 + 20);
  // (10, 1) lands at (3 - 2, 24).
  Skeleton_SetYDown(false);
  // World values change only here. Every change of a flip or of the y switch below needs another
  // update before the bones are read again.
  s.UpdateWorldTransform();
  expectBone(s.bones[0], 3, 4, 90, 2, "root");
  expectBone(s.bones[1], 3, 24, 120, 2, "arm");
  expectBone(s.bones[2], 1, 24, 30, 3, "stiff");
  // The matrix carries scale and rotation together: 2 * cos(120) = -1.
  EXPECT_NEAR(s.bones[1].m00, 2 * std::cos(120 * M_PI / 180), 1e-4);
  // Flipped in x the root's place and the x axis are mirrored.
  s.flipX = true;
  s.UpdateWorldTransform();
  // Only the sign of x changes among the values checked; the world rotation and scale are still
  // reported as 120 and 2.
  expectBone(s.bones[1], -3, 24, 120, 2, "arm flipped");
  s.flipX = false;
  // With y down the skeleton's y axis turns onto the screen's: up is negative y.
  Skeleton_SetYDown(true);
  s.UpdateWorldTransform();
  expectBone(s.bones[0], 3, -4, 90, 2, "root y down");
  expectBone(s.bones[1], 3, -24, 120, 2, "arm y down");
  // flipY undoes the switch.
  s.flipY = true;
  s.UpdateWorldTransform();
  expectBone(s.bones[1], 3, 24, 120, 2, "arm y down, flipped");
  // The y direction is set for all skeletons at once and outlives this test, so it is put back.
  Skeleton_SetYDown(false);
}

TEST(SkeletonWorldTest, AttachmentsTakeTheirBonesOrTheirWeightedBonesTransforms) {
  const Atlas atlas = TestAtlas();
  // Read the mesh's vertices as 1 bone: bone 1 at (1, 2), weight 1; then 2 bones: bone 1 at (4,
  // 0), weight 0.5, and bone 2 at (0, 4), weight 0.5.
  const std::string json = R"({"bones": [{"name": "root"}, {"name": "a", "parent": "root", "x": 4},
    {"name": "b", "parent": "a", "y": 3, "rotation": 90}],
   "slots": [{"name": "s", "bone": "a", "attachment": "m"}, {"name": "t", "bone": "b", "attachment": "r"}],
   "skins": {"default": {"s": {"m": {"type": "skinnedmesh", "name": "green", "uvs": [0, 0, 1, 0],
     "triangles": [0, 1, 1], "vertices": [1, 1, 1, 2, 1, 2, 1, 4, 0, 0.5, 2, 0, 4, 0.5]}},
     "t": {"r": {"name": "red", "x": 1, "width": 2, "height": 4}}}}})";
  std::string error;
  auto d = SkeletonJson_Read(json.data(), json.size(), atlas, &error);
  ASSERT_TRUE(d) << error;
  Skeleton s(*d);
  s.x = 10;
  Skeleton_SetYDown(false);
  s.UpdateWorldTransform();
  std::vector<float> world;
  // The vertices are built from the bones' world transforms, so the update has to come first.
  Attachment_ComputeWorldVertices(*s.slots[0].attachment, s, s.slots[0], &world);
  // Vertex 0: (1, 2) in a's space; vertex 1: half (4, 0) in a's, half (0, 4) in b's (turned 90).
  ASSERT_EQ(world.size(), 4u);
  EXPECT_NEAR(world[0], 10 + 4 + 1, 1e-4);
  EXPECT_NEAR(world[1], 2, 1e-4);
  // Bone a puts its point at (8, 0). Bone b, at (4, 3) and turned 90, puts its own at (4 - 4, 3 +
  // 0) = (0, 3). Half of each is (4, 1.5), and the skeleton's x of 10 makes it (14, 1.5).
  EXPECT_NEAR(world[2], 10 + 0.5f * (4 + 4) + 0.5f * (4 - 4), 1e-4);
  EXPECT_NEAR(world[3], 0.5f * 0 + 0.5f * 3, 1e-4);
  // A region's corners: bottom-left, top-left, top-right, bottom-right around (1, 0) in b's space,
  // b turned 90 at (4, 3): b's x runs up the world's y.
  Attachment_ComputeWorldVertices(*s.slots[1].attachment, s, s.slots[1], &world);
  // The vector is reused: 8 values and not 12 show that the call replaces what the mesh left in
  // it.
  ASSERT_EQ(world.size(), 8u);
  // Bottom-left is (0, -2) in b's space. Turned by 90 it becomes (2, 0), and with b at (14, 3) in
  // the world it lands on (16, 3).
  const float want[8] = {10 + 4 + 2, 3 + 0, 10 + 4 - 2, 3 + 0, 10 + 4 - 2, 3 + 2, 10 + 4 + 2, 3 + 2};
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(world[size_t(k)], want[k], 1e-4) << k;
}

TEST(SkeletonAnimationTest, CurvesEaseBetweenKeys) {
  // A curve left as constructed is linear.
  Curve linear, stepped, ease;
  stepped.kind = Curve::Stepped;
  ease.kind = Curve::Bezier;
  // The two inner control points of a curve from (0, 0) to (1, 1): a slow start and a slow end.
  ease.cx1 = 0.42f, ease.cy1 = 0, ease.cx2 = 0.58f, ease.cy2 = 1;
  EXPECT_FLOAT_EQ(linear.Apply(0.25f), 0.25f);
  EXPECT_FLOAT_EQ(stepped.Apply(0.99f), 0.0f);
  EXPECT_FLOAT_EQ(stepped.Apply(1.0f), 1.0f);
  EXPECT_NEAR(ease.Apply(0.5f), 0.5f, 1e-4);  // symmetric
  // The curve lags early and leads late: about 0.08 at 0.2 and 0.92 at 0.8.
  EXPECT_LT(ease.Apply(0.2f), 0.2f);
  EXPECT_GT(ease.Apply(0.8f), 0.8f);
  EXPECT_NEAR(ease.Apply(0.0f), 0.0f, 1e-4);
  EXPECT_NEAR(ease.Apply(1.0f), 1.0f, 1e-4);
}

TEST(SkeletonAnimationTest, TimelinesKeyBonesAndSlotsAndAMixFadesOneAnimationIntoAnother) {
  Posed p(R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 5, "rotation": 10}],
    "slots": [{"name": "s", "bone": "arm"}],
    "animations": {
      "low": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}],
                               "translate": [{"time": 0, "x": 0, "y": 0}, {"time": 2, "x": 4, "y": 8, "curve": "stepped"}, {"time": 3, "x": 6, "y": 0}]}}},
      "high": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 90}],
                                "scale": [{"time": 0, "x": 2, "y": 3}]}},
               "slots": {"s": {"color": [{"time": 0, "color": "ff000080"}, {"time": 1, "color": "00ff00ff"}]}}},
      "turn": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 170}, {"time": 1, "angle": -170}]}}}
    }})");
  Skeleton& s = *p.skeleton;
  const SkeletonData& d = *p.data;
  AnimationStateData mixes(d);
  AnimationState state(mixes);
  // The mix is set for this pair in this direction. A name the skeleton lacks makes the call
  // answer false.
  ASSERT_TRUE(mixes.SetMixByNames("low", "high", 1.0f));
  EXPECT_FALSE(mixes.SetMixByNames("low", "none", 1.0f));
  Bone& arm = s.bones[1];
  state.SetAnimation(0, d.FindAnimation("low"), true);
  // Update only moves the tracks' time on; Apply writes the pose into the skeleton. A check made
  // between the two would see the old pose.
  state.Update(1.0f);
  state.Apply(s);
  EXPECT_FLOAT_EQ(arm.rotation, 10);  // setup + 0
  EXPECT_FLOAT_EQ(arm.x, 5 + 2);      // half-way to (4, 8)
  EXPECT_FLOAT_EQ(arm.y, 4);
  state.Update(1.5f);  // 2.5: the stepped key holds
  state.Apply(s);
  // Without the step, 2.5 would lie half-way between x 4 and x 6 and give 5 + 5.
  EXPECT_FLOAT_EQ(arm.x, 5 + 4);
  // "high" fades in over "low" for a second: half-way the rotation is half of each.
  state.SetAnimation(0, d.FindAnimation("high"), true);
  state.Update(0.5f);
  state.Apply(s);
  // "low" asks for 10 + 0 and "high" for 10 + 90; half-way between them is 55.
  EXPECT_NEAR(arm.rotation, 10 + 45, 1e-3);
  // "low" has no scale keys, so the scale fades in from the setup value of 1.
  EXPECT_NEAR(arm.scaleX, 1 + (2 - 1) * 0.5f, 1e-3);
  ASSERT_NE(state.Track(0)->previous, nullptr);
  state.Update(0.5f);  // the mix is over: "low" is dropped
  EXPECT_EQ(state.Track(0)->previous, nullptr);
  state.Apply(s);
  EXPECT_NEAR(arm.rotation, 100, 1e-3);
  EXPECT_NEAR(arm.scaleY, 3, 1e-3);
  // Colour keys: at 1.0 (wrapped to 0 by the loop of a 1 s animation) the first key.
  EXPECT_NEAR(s.slots[0].r, 1, 1e-3);
  // Without the wrap the second key, 00ff00ff, would apply and give red 0 and alpha 1.
  EXPECT_NEAR(s.slots[0].a, 128 / 255.0, 1e-3);
  // A track over another keys what it keys; the one below shows through elsewhere.
  state.SetAnimation(1, d.FindAnimation("low"), true);
  // Track 1 is applied after track 0, and its keys count from the setup pose, not from what the
  // lower track wrote: 10 + 0 replaces 100. "low" does not key the scale, so the 2 from "high"
  // stays.
  state.Apply(s);
  EXPECT_NEAR(arm.rotation, 10, 1e-3);
  EXPECT_NEAR(arm.scaleX, 2, 1e-3);
  state.ClearTrack(1);
  EXPECT_EQ(state.Track(1), nullptr);
  // kMaxTracks is itself out of range, as is a negative track; both are refused with null.
  EXPECT_EQ(state.SetAnimation(kMaxTracks, d.FindAnimation("low"), true), nullptr);
  EXPECT_EQ(state.SetAnimation(-1, d.FindAnimation("low"), true), nullptr);
  // Rotation keys turn the short way round: 170 to -170 passes 180, not 0.
  state.SetAnimation(0, d.FindAnimation("turn"), false);
  state.Update(0.5f);
  state.Apply(s);
  // Half-way along the 20 degrees from 170 to 190 is 180, plus the setup's 10. The long way round
  // would give 0 + 10. Adding 360 before fmod lets an arm left at -170 count as 190 as well.
  EXPECT_NEAR(std::fmod(arm.rotation + 360, 360), 190, 1e-3);
}

TEST(SkeletonBoundsTest, PolygonsAnswerPointAndSegmentTests) {
  // A point is inside when |x| + |y| is below 6, which makes the tables easy to check: (2, 2) sums
  // to 4, while (5, 5) sums to 10 although it lies within the diamond's box.
  const std::vector<float> diamond = {0, -6, 6, 0, 0, 6, -6, 0};
  const struct {
    float x, y;
    bool inside;
  } kPoints[] = {{0, 0, true}, {2, 2, true}, {5, 5, false}, {-5.9f, 0, true}, {7, 0, false}, {0, -7, false}};
  for (const auto& c : kPoints) EXPECT_EQ(Polygon_ContainsPoint(diamond, c.x, c.y), c.inside) << c.x << "," << c.y;
  const struct {
    float x1, y1, x2, y2;
    bool crosses;
  } kSegments[] = {
      {-10, 0, 10, 0, true},   // through
      {-1, 0, 1, 0, false},    // wholly inside: no edge crossed
      {5, 5, 10, 10, false},   // outside the corner
      {3, 3, 10, 10, true},    // out through an edge
      {0, -10, 0, -6, true},   // touching a vertex
      {7, -10, 7, 10, false},  // beside it
  };
  // The test is about edges alone, so a segment wholly inside answers false, and a caller who
  // wants overlap has to ask Polygon_ContainsPoint too. Touching counts: (3, 3) lies on an edge,
  // since 3 + 3 = 6.
  for (const auto& c : kSegments)
    EXPECT_EQ(Polygon_IntersectsSegment(diamond, c.x1, c.y1, c.x2, c.y2), c.crosses)
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  EXPECT_FALSE(Polygon_ContainsPoint({}, 0, 0));
  // The list is a single vertex at (1, 1). It lies right on the segment, but one point has no edge
  // to cross.
  EXPECT_FALSE(Polygon_IntersectsSegment({1, 1}, 0, 0, 2, 2));
}

}  // namespace skeleton_runtime_test
