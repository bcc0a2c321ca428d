// The game's shaders, read from the embedded image, compile on the device the game runs on and
// offer the uniforms the post effect looks up; the empty shader slots stay empty.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/shaders.h"
#include "game_index.h"
#include "tests/game/game_harness.h"

namespace game_shaders_test {

TEST(GameShadersTest, EveryShaderCompilesWithTheUniformsTheGameLooksUp) {
  GameHarness game;
  const int code = game.Run([](GameHarness&) {
    EXPECT_EQ(Shader_Count(), res::kShaderSlots);
    EXPECT_EQ(res::sh_white, 3);
    struct Case {
      int index;
      const char* name;
      const char* uniforms[2];
    } cases[] = {
        {res::sh_white, "sh_white", {}},
        {res::shd_gaussian_horizontal, "shd_gaussian_horizontal", {"resolution", "blur_amount"}},
        {res::shd_gaussian_vertical, "shd_gaussian_vertical", {"resolution", "blur_amount"}},
        {res::shd_vignette_noise, "shd_vignette_noise", {"u_settings", "u_vignette_colour"}},
    };
    int present = 0;
    for (int i = 0; i < Shader_Count(); ++i) present += Shader_Exists(i) ? 1 : 0;
    EXPECT_EQ(present, 4);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Shader* s = Shader_Get(c.index);
      ASSERT_NE(s, nullptr);
      EXPECT_STREQ(s->name, c.name);
      EXPECT_FALSE(s->error) << *s->error;
      ASSERT_TRUE(s->program);
      EXPECT_GE(s->builtins[kBuiltinMatrices], 0);
      EXPECT_GE(Shader_FindSampler(s, "rw_BaseTexture"), 0);
      for (const char* u : c.uniforms) {
        if (!u) continue;
        EXPECT_GE(Shader_FindUniform(s, u), 0) << u;
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace game_shaders_test
