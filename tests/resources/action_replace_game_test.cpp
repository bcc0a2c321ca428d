// The replace actions in a running game: a sprite and a background take a file's images and keep
// their own settings (the sprite also its origin); a resource that does not exist and a file that
// does not exist are reported with their texts and change nothing.
#include "tests/resources/resource_game_fixture.h"

namespace resource_game {
namespace {

class ActionReplaceGameTest : public ResourceGameTest {
 protected:
  void SetUp() override {
    ResourceGameTest::SetUp();
    WriteProgramFile("strip.png", Png(96, 32, [](int x, int y) { return 0xFF000000u | uint32_t(x << 8 | y); }));
  }
};

struct SpriteState {
  int32_t frames = 0, width = 0, height = 0, xOrigin = 0, yOrigin = 0;
  bool precise = false, transparent = false, smooth = false, preload = false;
  bool operator==(const SpriteState&) const = default;
};
SpriteState StateOf(const CSprite* s) {
  return {s->frameCount, s->width,       s->height, s->xOrigin, s->yOrigin,
          s->precise,    s->transparent, s->smooth, s->preload};
}

TEST_F(ActionReplaceGameTest, ResourcesTakeTheFilesImagesAndKeepTheirSettings) {
  SpriteState replaced, afterMissingFile;
  std::vector<std::string> errors;
  int32_t backgroundWidth = 0, backgroundWidthAfterErrors = 0;
  bool backgroundSettingsKept = false;
  Run([&](CInstance* self) {
    // Settings the data file did not give, so that keeping them shows.
    CSprite* sprite = Sprite_Get(kSprData);
    sprite->xOrigin = 3;
    sprite->yOrigin = 4;
    sprite->precise = false;
    sprite->transparent = false;
    sprite->smooth = true;
    CBackground* background = Background_Get(kBgData);
    background->transparent = true;
    background->smooth = true;
    background->preload = true;

    Call(self, "action_replace_sprite", {R(kSprData), S("strip.png"), R(3)});
    replaced = StateOf(Sprite_Get(kSprData));
    Call(self, "action_replace_background", {R(kBgData), S("strip.png")});
    background = Background_Get(kBgData);
    backgroundWidth = background->width;
    backgroundSettingsKept = background->transparent && background->smooth && background->preload;

    const auto reported = [&] {
      errors.push_back(LastError());
      RuntimeError_Reset();
      ShowErrorDialogs = false;
    };
    Call(self, "action_replace_sprite", {R(kSprCount + 3), S("strip.png"), R(1)});
    reported();
    Call(self, "action_replace_sprite", {R(kSprData), S("missing.png"), R(1)});
    reported();
    Call(self, "action_replace_background", {R(7), S("strip.png")});
    reported();
    Call(self, "action_replace_background", {R(kBgData), S("missing.png")});
    reported();
    afterMissingFile = StateOf(Sprite_Get(kSprData));
    backgroundWidthAfterErrors = Background_Get(kBgData)->width;
  });
  EXPECT_EQ(replaced, (SpriteState{3, 32, 32, 3, 4, false, false, true, true})) << Output();
  EXPECT_EQ(backgroundWidth, 96);
  EXPECT_TRUE(backgroundSettingsKept);
  ASSERT_EQ(errors.size(), 4u);
  for (size_t k : {0u, 2u}) EXPECT_NE(errors[k].find("Trying to replace non-existing resource."), std::string::npos) << k;
  for (size_t k : {1u, 3u}) EXPECT_NE(errors[k].find("File does not exist."), std::string::npos) << k;
  EXPECT_EQ(afterMissingFile, replaced);
  EXPECT_EQ(backgroundWidthAfterErrors, 96);
}

}  // namespace
}  // namespace resource_game
