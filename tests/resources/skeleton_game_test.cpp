// Skeletal sprites in a running game: the data file's skeletal sprite and one added from a
// ".json" file pair drawn onto a surface and read back (the region quad, the mesh, a skin),
// instances of a skeletal object colliding by their bounds (precise and not, against points,
// shapes, each other and a sprite's mask), instance_copy and instance_change, and the 23 skeleton
// built-ins with their results and messages, at their place among the graphics built-ins.
#include <cmath>

#include "engine/render/textures.h"
#include "engine/resources/skeleton.h"
#include "engine/world/instance.h"
#include "tests/resources/resource_game_fixture.h"

namespace resource_game {
namespace skeleton_game_test {

constexpr int kWidth = 48, kHeight = 32;
constexpr uint32_t kClear = 0x554433;  // blue, green, red
constexpr uint32_t kClearExt = 0xFF000000u | kClear;

// A pixel word 0xAARRGGBB as surface_getpixel_ext answers it: alpha, blue, green, red.
uint32_t AsExt(uint32_t argb) {
  return (argb & 0xFF000000u) | (argb & 0xFFu) << 16 | (argb & 0xFF00u) | (argb >> 16 & 0xFFu);
}

CInstance* Create(CInstance* self, float x, float y, int32_t object = kObjSkeleton) {
  return Instance_Lookup(int32_t(Number(self, "instance_create", {R(x), R(y), R(object)})));
}

class SkeletonGameTest : public ResourceGameTest {
 protected:
  void Draw(const Scenario& draws) { DrawOnSurface(kWidth, kHeight, kClear, draws, &pixels_); }
  uint32_t At(int x, int y) const { return pixels_[size_t(y * kWidth + x)]; }
  // The test skeleton drawn at (8, 16): the body region at 4..11 x 12..19 and the arm's mesh at
  // 18..25 x 16..23; the rest is the clear colour.
  void ExpectSkeletonAt(int ox, int oy, uint32_t body) const {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int dx = x - ox, dy = y - oy;
        uint32_t want = kClearExt;
        if (dx >= -4 && dx < 4 && dy >= -4 && dy < 4) want = AsExt(body);
        if (dx >= 10 && dx < 18 && dy >= 0 && dy < 8) want = AsExt(0xFF00FF00u);
        if (x >= ox - 4 && x < ox + 18) {
          ASSERT_EQ(At(x, y), want) << x << "," << y << ": " << std::hex << At(x, y);
        }
      }
  }
  std::vector<uint32_t> pixels_;
};

TEST_F(SkeletonGameTest, TheDataFilesSkeletalSpriteDrawsItsRegionAndItsMesh) {
  Draw([](CInstance* self) {
    EXPECT_EQ(Sprite_Get(kSprSkeleton)->frameCount, kSkeletalFrameCount);
    EXPECT_EQ(Number(self, "sprite_get_number", {R(kSprSkeleton)}), kSkeletalFrameCount);
    Call(self, "draw_sprite", {R(kSprSkeleton), R(0), R(8), R(16)});
  });
  ExpectSkeletonAt(8, 16, 0xFFFF0000u);
}

TEST_F(SkeletonGameTest, DrawSkeletonTakesASkinAndAnInstanceDrawsWithItsOwnSkeleton) {
  Draw([](CInstance* self) {
    EXPECT_EQ(Number(self, "draw_skeleton", {R(kSprSkeleton), S("spin"), S("blue"), R(0), R(8), R(16), R(1), R(1),
                                             R(0), R(0xFFFFFF), R(1)}),
              -1);
    // An instance whose own skeleton wears the other skin draws with it through draw_self.
    CInstance* i = Create(self, 30, 8);
    ASSERT_EQ(Number(i, "skeleton_skin_set", {S("blue")}), 1);
    i->x = 30, i->y = 16;
    Call(i, "draw_self", {});
  });
  ExpectSkeletonAt(8, 16, 0xFF0000FFu);
  // Drawn second (at 30): its body is blue too, and its mesh runs to the surface's edge.
  for (int x = 26; x < 34; ++x) EXPECT_EQ(At(x, 12), AsExt(0xFF0000FFu)) << x;
  EXPECT_EQ(At(40, 16), AsExt(0xFF00FF00u));
}

TEST_F(SkeletonGameTest, TheInstancesPoseEventShapesThePoseAboutToBeDrawn) {
  int events = 0;
  double pose = -1;
  g_onSkeletonPose = [&](CInstance* self) {
    ++events;
    // The arm lifted 8 up (y up) for this pose only: the animation has already been applied.
    EXPECT_EQ(Number(self, "skeleton_bone_state_set", {S("arm"), R(pose)}), 1);
  };
  Draw([&](CInstance* self) {
    pose = Number(self, "ds_map_create", {});
    Call(self, "ds_map_add", {R(pose), S("y"), R(8)});
    CInstance* i = Create(self, 8, 16);
    Call(i, "draw_self", {});
    EXPECT_EQ(events, 1);
    Call(i, "draw_self", {});  // the same pose, asked again by an instance: the event again
    EXPECT_EQ(events, 2);
    // draw_skeleton poses self's skeleton without the event.
    Call(i, "draw_skeleton", {R(kSprSkeleton), S("spin"), S("default"), R(0), R(8), R(16), R(1), R(1), R(0),
                              R(0xFFFFFF), R(1)});
    EXPECT_EQ(events, 2);
  });
  // The region where it was; the mesh 8 higher (drawn twice there by draw_self, and once more by
  // draw_skeleton, whose pose was not new).
  EXPECT_EQ(At(8, 12), AsExt(0xFFFF0000u));
  EXPECT_EQ(At(20, 9), AsExt(0xFF00FF00u));
  EXPECT_EQ(At(20, 21), kClearExt);
}

TEST_F(SkeletonGameTest, APoseEventThatDrawsOrChangesTheSpriteEndsThePoseSafely) {
  int events = 0;
  bool change = false;
  g_onSkeletonPose = [&](CInstance* self) {
    ++events;
    if (change) self->SetSpriteIndex(kSprData);  // takes the skeleton being posed
    else Call(self, "draw_self", {});             // poses again, without a second event
  };
  Draw([&](CInstance* self) {
    CInstance* i = Create(self, 8, 16);
    Call(i, "draw_self", {});
    EXPECT_EQ(events, 1);
    change = true;
    Call(i, "draw_self", {});
    EXPECT_EQ(events, 2);
    EXPECT_EQ(i->skeleton, nullptr);
  });
  EXPECT_EQ(At(8, 12), AsExt(0xFFFF0000u));  // the nested draw and the first one drew the body
}

TEST_F(SkeletonGameTest, AJsonFilePairAddedAtRunTimeDrawsAsTheDataFilesDoes) {
  WriteProgramFile("hero.json", std::vector<uint8_t>(skeleton_files::kJson.begin(), skeleton_files::kJson.end()));
  WriteProgramFile("hero.atlas", std::vector<uint8_t>(skeleton_files::kAtlas.begin(), skeleton_files::kAtlas.end()));
  WriteProgramFile("page.png", Png(2, 2, skeleton_files::PagePixel));
  // No atlas beside it: refused with the file named, then read as an image, which it is not.
  WriteProgramFile("lone.json", std::vector<uint8_t>(skeleton_files::kJson.begin(), skeleton_files::kJson.end()));
  double added = -1, lone = 0;
  Draw([&](CInstance* self) {
    added = Number(self, "sprite_add", {S("hero.json"), R(1), R(0), R(0), R(0), R(0)});
    lone = Number(self, "sprite_add", {S("lone.json"), R(1), R(0), R(0), R(0), R(0)});
    if (added < 0) return;
    Call(self, "draw_sprite", {R(added), R(0), R(8), R(16)});
    // Drawn from an instance whose skeleton is the data file's sprite's: a skeleton of its own
    // serves, the instance's stays as it was.
    CInstance* i = Create(self, 0, 0);
    Call(i, "draw_skeleton", {R(added), S("spin"), S("default"), R(15), R(40), R(16), R(1), R(1), R(0),
                              R(0xFFFFFF), R(1)});
    EXPECT_EQ(static_cast<CSkeletonInstance*>(i->skeleton)->LastFrame(), 0);
  });
  EXPECT_EQ(At(40, 16), AsExt(0xFFFF0000u));
  ASSERT_GE(added, 0) << Output();
  EXPECT_EQ(Sprite_Get(int32_t(added))->kind, kSpriteSkeletal);
  EXPECT_EQ(lone, -1);
  ExpectSkeletonAt(8, 16, 0xFFFF0000u);
  const std::string out = Output();
  EXPECT_NE(out.find("First region name: red, x: 0, y: 0"), std::string::npos) << out;
  EXPECT_NE(out.find("First page name: page.png, size: 2, 2"), std::string::npos) << out;
  EXPECT_NE(out.find("Default skin name: default"), std::string::npos) << out;
  EXPECT_NE(out.find("Error: lone.atlas could not be read"), std::string::npos) << out;
}

TEST_F(SkeletonGameTest, ASpriteDeletedUnderAnInstanceLeavesItsSkeletonUntilTheInstanceLetsGo) {
  WriteProgramFile("hero.json", std::vector<uint8_t>(skeleton_files::kJson.begin(), skeleton_files::kJson.end()));
  WriteProgramFile("hero.atlas", std::vector<uint8_t>(skeleton_files::kAtlas.begin(), skeleton_files::kAtlas.end()));
  WriteProgramFile("page.png", Png(2, 2, skeleton_files::PagePixel));
  Run([](CInstance* self) {
    const double added = Number(self, "sprite_add", {S("hero.json"), R(1), R(0), R(0), R(0), R(0)});
    ASSERT_GE(added, 0);
    const int32_t texture = Sprite_Get(int32_t(added))->skeleton->SharedAtlas()->pages[0]->texture;
    ASSERT_TRUE(GR_Texture_Exists(texture));
    CInstance* i = Create(self, 20, 20, kObjChild);
    i->SetSpriteIndex(int32_t(added));
    ASSERT_NE(i->skeleton, nullptr);
    Call(i, "draw_self", {});
    EXPECT_EQ(Number(self, "sprite_delete", {R(added)}), 1);
    // The instance's skeleton still answers (its sprite is gone, so the tests find no mask);
    // the page's texture stays for it.
    EXPECT_FALSE(i->CollisionPoint(20, 20, true));
    EXPECT_EQ(i->bbox_left, 14);
    EXPECT_EQ(i->GetImageNumber(), 0);
    EXPECT_EQ(Text(i, "skeleton_animation_get", {}), "spin");
    EXPECT_TRUE(GR_Texture_Exists(texture));
    i->SetSpriteIndex(kSprData);
    EXPECT_EQ(i->skeleton, nullptr);
    EXPECT_FALSE(GR_Texture_Exists(texture));
  });
}

TEST_F(SkeletonGameTest, InstancesCollideThroughTheirBoundsWhenPrecise) {
  Run([](CInstance* self) {
    CInstance* a = Create(self, 20, 20);
    CInstance* b = Create(self, 31, 31);
    CInstance* c = Create(self, 24, 24, kObjChild);
    c->SetSpriteIndex(kSprData);
    ASSERT_NE(a->skeleton, nullptr);
    EXPECT_EQ(c->skeleton, nullptr);
    // Before any pose the skeleton has no box: the sprite's own stands.
    EXPECT_FALSE(static_cast<CSkeletonInstance*>(a->skeleton)->GetBounds()->PolygonCount());
    for (CInstance* i : {a, b}) Call(i, "draw_self", {});
    a->bbox_dirty = true;
    EXPECT_TRUE(a->CollisionPoint(20, 20, true));
    EXPECT_EQ(a->bbox_left, 14);
    EXPECT_EQ(a->bbox_bottom, 26);
    EXPECT_TRUE(a->precise_mask);
    EXPECT_FALSE(a->bbox_dirty);
    // (25, 25) is in the box but off the diamond.
    EXPECT_TRUE(a->CollisionPoint(25, 25, false));
    EXPECT_FALSE(a->CollisionPoint(25, 25, true));
    EXPECT_TRUE(a->CollisionPoint(23, 22, true));
    EXPECT_FALSE(a->CollisionRectangle(19, 19, 21, 21, true));  // inside: nothing crossed
    EXPECT_TRUE(a->CollisionRectangle(19, 19, 21, 21, false));
    EXPECT_TRUE(a->CollisionLine(0, 20, 40, 20, true));
    EXPECT_FALSE(a->CollisionLine(24, 25, 26, 25, true));
    EXPECT_TRUE(a->CollisionEllipse(17, 17, 23, 23, true));
    EXPECT_FALSE(a->CollisionEllipse(24, 24, 26, 26, true));
    // Boxes that meet around diamonds that do not.
    EXPECT_TRUE(a->CollisionInstance(b, false));
    EXPECT_FALSE(a->CollisionInstance(b, true));
    EXPECT_FALSE(b->CollisionInstance(a, true));
    b->SetPosition(28, 20);
    EXPECT_TRUE(a->CollisionInstance(b, true));
    // Against a sprite's mask: its corner at (24, 24) is off the diamond, (21, 21) is on it.
    EXPECT_TRUE(a->CollisionInstance(c, false));
    EXPECT_FALSE(a->CollisionInstance(c, true));
    EXPECT_FALSE(c->CollisionInstance(a, true));
    c->SetPosition(21, 21);
    EXPECT_TRUE(a->CollisionInstance(c, true));
    EXPECT_TRUE(c->CollisionInstance(a, true));
    EXPECT_EQ(a->GetImageNumber(), 30);  // "spin": 1 s at the room's speed 30
    ASSERT_EQ(Number(a, "skeleton_animation_set", {S("wave")}), 1);
    EXPECT_EQ(a->GetImageNumber(), 60);
  });
}

TEST_F(SkeletonGameTest, CopiesTakeTheSkeletonAndAnObjectChangeTakesTheNewObjectsSprite) {
  Run([](CInstance* self) {
    CInstance* a = Create(self, 20, 20);
    ASSERT_EQ(Number(a, "skeleton_animation_set", {S("wave")}), 1);
    ASSERT_EQ(Number(a, "skeleton_skin_set", {S("blue")}), 1);
    ASSERT_EQ(Number(a, "skeleton_animation_set_ext", {S("spin"), R(1)}), 1);
    CInstance* copy = Instance_Lookup(int32_t(Number(a, "instance_copy", {R(0)})));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->skeleton, nullptr);
    EXPECT_NE(copy->skeleton, a->skeleton);
    EXPECT_EQ(Text(copy, "skeleton_animation_get", {}), "wave");
    EXPECT_EQ(Text(copy, "skeleton_animation_get_ext", {R(1)}), "spin");
    EXPECT_EQ(Text(copy, "skeleton_skin_get", {}), "blue");
    // Changing the copy leaves the original alone.
    Number(copy, "skeleton_skin_set", {S("default")});
    EXPECT_EQ(Text(a, "skeleton_skin_get", {}), "blue");
    // A bitmap-sprite instance copied over the skeletal copy keeps no skeleton.
    CInstance* plain = Create(self, 5, 5, kObjChild);
    const int32_t id = copy->id;
    copy->CopyFrom(plain, false);
    copy->id = id;  // the copy takes the source's id, which the table holds for the source
    EXPECT_EQ(copy->skeleton, nullptr);
    // An object change takes the new object's sprite: none, and so no skeleton; back to the
    // skeletal object, a fresh one on its first animation.
    Call(a, "instance_change", {R(kObjParent), R(0)});
    EXPECT_EQ(a->skeleton, nullptr);
    EXPECT_EQ(Text(a, "skeleton_animation_get", {}), "");
    EXPECT_EQ(Number(a, "skeleton_animation_set", {S("wave")}), 0);
    Call(a, "instance_change", {R(kObjSkeleton), R(0)});
    ASSERT_NE(a->skeleton, nullptr);
    EXPECT_EQ(Text(a, "skeleton_animation_get", {}), "spin");
    EXPECT_EQ(Text(a, "skeleton_skin_get", {}), "default");
  });
}

TEST_F(SkeletonGameTest, TheBuiltInsActOnSelfsSkeletonAndAnswerTheirDefaultsWithoutOne) {
  Run([](CInstance* self) {
    CInstance* s = Create(self, 20, 20);
    CInstance* bitmap = Create(self, 5, 5, kObjChild);
    bitmap->SetSpriteIndex(kSprData);
    const double map = Number(self, "ds_map_create", {});
    const double list = Number(self, "ds_list_create", {});
    s->image_index = 3;
    struct Row {
      const char* name;
      std::vector<Value> args;
      const char* want;  // the result: a number or a text
      const char* withoutSkeleton;
    };
    std::vector<Row> rows = {
        {"skeleton_animation_set", {S("wave")}, "1", "0"},
        {"skeleton_animation_get", {}, "wave", ""},
        {"skeleton_animation_set_ext", {S("spin"), R(2)}, "1", "-1"},
        {"skeleton_animation_get_ext", {R(2)}, "spin", ""},
        {"skeleton_animation_get_ext", {R(1)}, "", ""},
        {"skeleton_animation_get_ext", {R(-2147483648.0)}, "", ""},
        {"skeleton_animation_set_ext", {S("spin"), R(2147483647)}, "1", "-1"},  // no such track: nothing
        {"skeleton_animation_get_duration", {S("wave")}, "2", "0"},
        {"skeleton_animation_get_duration", {S("nope")}, "0", "0"},
        {"skeleton_animation_clear", {R(2)}, "0", "0"},
        {"skeleton_animation_get_ext", {R(2)}, "", ""},
        {"skeleton_animation_mix", {S("wave"), S("spin"), R(0.5)}, "1", "-1"},
        {"skeleton_skin_set", {S("blue"), R(0)}, "1", "-1"},
        {"skeleton_skin_get", {R(0), R(0)}, "blue", ""},
        {"skeleton_attachment_get", {S("body"), R(0)}, "body", ""},
        {"skeleton_attachment_create", {S("spr_data"), R(kSprData), R(0), R(1), R(2), R(1), R(1), R(0)}, "1", "-1"},
        {"skeleton_attachment_create", {S("nope"), R(kSprData), R(-1), R(0), R(0), R(1), R(1), R(0)}, "-1", "-1"},
        {"skeleton_attachment_create", {S("nope"), R(99), R(0), R(0), R(0), R(1), R(1), R(0)}, "-1", "-1"},
        {"skeleton_attachment_set", {S("empty"), R(kSprData)}, "1", "-1"},
        {"skeleton_attachment_get", {S("empty"), R(0)}, "spr_data", ""},
        {"skeleton_attachment_set", {S("empty"), R(99)}, "1", "-1"},  // names no sprite: cleared
        {"skeleton_attachment_get", {S("empty"), R(0)}, "", ""},
        {"skeleton_attachment_set", {S("body"), S("hitbox")}, "1", "-1"},  // no skin has it for "body"
        {"skeleton_attachment_get", {S("body"), R(0)}, "body", ""},
        {"skeleton_collision_draw_set", {R(1)}, "1", "-1"},
        {"skeleton_bone_data_get", {S("arm"), R(map)}, "1", "-1"},
        {"skeleton_bone_data_get", {S("leg"), R(map)}, "0", "-1"},
        {"skeleton_bone_data_get", {S("arm"), R(list + 1000)}, "0", "-1"},  // no such map
        {"skeleton_bone_data_set", {S("arm"), R(-1)}, "0", "-1"},
        {"skeleton_bone_state_get", {S("arm"), R(map)}, "1", "-1"},
        {"skeleton_bone_state_set", {S("arm"), R(2147483647)}, "0", "-1"},
        {"skeleton_bone_state_set", {S("arm"), R(map)}, "1", "-1"},
        {"draw_skeleton", {R(kSprSkeleton), S("spin"), S("default"), R(0), R(0), R(0), R(1), R(1), R(0), R(0), R(1)}, "-1", "-1"},
        {"draw_skeleton_time", {R(kSprSkeleton), S("spin"), S("default"), R(0.5), R(0), R(0), R(1), R(1), R(0), R(0), R(1)}, "-1", "-1"},
        {"draw_skeleton_collision", {R(kSprSkeleton), S("spin"), R(0), R(0), R(0), R(1), R(1), R(0), R(0)}, "-1", "-1"},
        {"draw_skeleton", {R(kSprData), S("spin"), S("default"), R(0), R(0), R(0), R(1), R(1), R(0), R(0), R(1)}, "-1", "-1"},
    };
    for (CInstance* target : {s, bitmap}) {
      for (Row& row : rows) {
        std::vector<Value> args;
        for (const Value& v : row.args) args.push_back(v.Is(ValueKind::String) ? S(Value_GetStringText(&v)) : v);
        Value result = Call(target, row.name, std::move(args));
        const std::string got = result.Is(ValueKind::Real) ? std::to_string(int64_t(result.real))
                                                           : (Value_GetStringText(&result) ? Value_GetStringText(&result) : "?");
        if (result.NeedsRelease()) Value_Free(&result);
        EXPECT_EQ(got, target == s ? row.want : row.withoutSkeleton) << row.name << (target == s ? "" : " (bitmap)");
        if (target == s && std::string(row.name) == "skeleton_animation_set") {
          EXPECT_EQ(s->image_index, 0);
        }
      }
    }
    for (Row& row : rows)
      for (Value& v : row.args)
        if (v.NeedsRelease()) Value_Free(&v);
    EXPECT_TRUE(static_cast<CSkeletonInstance*>(s->skeleton)->drawBounds);
    // The bone data went into the map; image_index stayed for _ext.
    EXPECT_EQ(Number(self, "ds_map_find_value", {R(map), S("x")}), 10);
    EXPECT_EQ(Text(self, "ds_map_find_value", {R(map), S("parent")}), "root");
  });
  EXPECT_NE(Output().find("WARNING: Could not find animation \"nope\""), std::string::npos) << Output();
}

TEST_F(SkeletonGameTest, TheListBuiltInsFillListsOfSkeletalSpritesOnly) {
  std::vector<std::string> reports;
  Run([&](CInstance* self) {
    const double list = Number(self, "ds_list_create", {});
    const auto run = [&](const char* name, double sprite, double l) {
      EXPECT_EQ(Number(self, name, {R(sprite), R(l)}), -1) << name;
      reports.push_back(LastError());
      if (LastErrorText) LastErrorText->Release();
      LastErrorText = nullptr;
    };
    run("skeleton_animation_list", kSprSkeleton, list);
    run("skeleton_skin_list", kSprSkeleton, list);
    EXPECT_EQ(Number(self, "ds_list_size", {R(list)}), 4);
    EXPECT_EQ(Text(self, "ds_list_find_value", {R(list), R(3)}), "blue");
    run("skeleton_slot_data", kSprSkeleton, list);
    EXPECT_EQ(Number(self, "ds_list_size", {R(list)}), 8);
    const double slot = Number(self, "ds_list_find_value", {R(list), R(6)});
    EXPECT_EQ(Text(self, "ds_map_find_value", {R(slot), S("name")}), "flag");
    EXPECT_EQ(Text(self, "ds_map_find_value", {R(slot), S("bone")}), "arm");
    EXPECT_EQ(Text(self, "ds_map_find_value", {R(slot), S("attachment")}), "flag");
    run("skeleton_animation_list", kSprData, list);
    run("skeleton_skin_list", kSprVector, list);
    run("skeleton_slot_data", 99, list);
    run("skeleton_animation_list", kSprSkeleton, list + 5);
    run("skeleton_skin_list", kSprSkeleton, -1);
  });
  const std::vector<std::string> want = {"", "", "",
                                         "skeleton_animation_list: Sprite is not a Skeleton",
                                         "skeleton_skin_list: Sprite is not a Skeleton",
                                         "skeleton_slot_map: Sprite is not a Skeleton",
                                         "Data structure with index does not exist.",
                                         "Data structure with index does not exist."};
  ASSERT_EQ(reports.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NE(reports[i].find(want[i]), std::string::npos) << i << ": " << reports[i];
}

TEST_F(SkeletonGameTest, TheSkeletonBuiltInsStandBetweenTheSurfaceAndTheAntiAliasingRows) {
  Run([](CInstance*) {});
  const auto at = [](const char* name) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    return id;
  };
  const char* kOrder[] = {"surface_copy_part", "skeleton_animation_set", "skeleton_animation_get",
                          "skeleton_animation_mix", "skeleton_animation_set_ext", "skeleton_animation_get_ext",
                          "skeleton_animation_get_duration", "skeleton_animation_clear", "skeleton_skin_set",
                          "skeleton_skin_get", "skeleton_attachment_set", "skeleton_attachment_get",
                          "skeleton_attachment_create", "skeleton_collision_draw_set", "skeleton_bone_data_get",
                          "skeleton_bone_data_set", "skeleton_bone_state_get", "skeleton_bone_state_set",
                          "draw_skeleton", "draw_skeleton_time", "draw_skeleton_collision",
                          "skeleton_animation_list", "skeleton_skin_list", "skeleton_slot_data", "draw_enable_swf_aa"};
  const int32_t first = at(kOrder[0]);
  for (size_t i = 0; i < std::size(kOrder); ++i) EXPECT_EQ(at(kOrder[i]), first + int32_t(i)) << kOrder[i];
  const int kCounts[] = {1, 0, 3, 2, 1, 1, 1, 2, 2, 2, 2, 8, 1, 2, 2, 2, 2, 11, 11, 9, 2, 2, 2};
  for (size_t i = 0; i < std::size(kCounts); ++i) {
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr, getHandler = nullptr;
    int32_t count = -1, flag = 0;
    Function_GetInfo(first + 1 + int32_t(i), &entry, &handler, &count, &flag);
    EXPECT_EQ(count, kCounts[i]) << kOrder[i + 1];
    if (i == 4) {
      Function_GetInfo(first + 2, &entry, &getHandler, &count, &flag);
      EXPECT_EQ(handler, getHandler);  // skeleton_animation_get and _get_ext share one handler
    }
  }
}

}  // namespace skeleton_game_test
}  // namespace resource_game
