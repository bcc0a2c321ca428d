// Button captions by the interface language: the table's keys exactly as written, English or
// Russian by lng, unknown keys unchanged, and no caption in another language.
#include <gtest/gtest.h>

#include <string>

#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"

namespace interface_text_test {

namespace {

using game_test::Text;

TEST(InterfaceTextTest, CaptionsComeFromTheTableInTheLanguageOfLng) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct {
      const char* key;
      const char* english;
      const char* russian;
    } table[] = {
        {"play", "back", "\xd0\xbd\xd0\xb0\xd0\xb7\xd0\xb0\xd0\xb4"},
        {"menu", "menu", "\xd0\xbc\xd0\xb5\xd0\xbd\xd1\x8e"},
        {"quit", "quit", "\xd0\xb2\xd1\x8b\xd1\x85\xd0\xbe\xd0\xb4"},
        {"start", "start", "\xd0\xb8\xd0\xb3\xd1\x80\xd0\xb0\xd1\x82\xd1\x8c"},
        {"avail", "availible", "\xd0\xb4\xd0\xbe\xd1\x81\xd1\x82\xd1\x83\xd0\xbf\xd0\xbd\xd1\x8b"},
        {"fire", "fire", "\xd0\xb2\xd1\x8b\xd0\xb3\xd0\xbd\xd0\xb0\xd1\x82\xd1\x8c"},
        {"hire", "hire", "\xd0\xbd\xd0\xb0\xd0\xbd\xd1\x8f\xd1\x82\xd1\x8c"},
        {"armor", "armor", "\xd0\xb1\xd1\x80\xd0\xbe\xd0\xbd\xd1\x8f"},
        {"item", "item",
         "\xd0\xbe\xd0\xb1\xd0\xbe\xd1\x80\xd1\x83\xd0\xb4\xd0\xbe\xd0\xb2\xd0\xb0\xd0\xbd\xd0\xb8\xd0\xb5"},
        {"helmet", "helmet", "\xd1\x88\xd0\xbb\xd0\xb5\xd0\xbc"},
        {"main", "main", "\xd0\xbe\xd1\x81\xd0\xbd\xd0\xbe\xd0\xb2\xd0\xbd\xd0\xbe\xd0\xb9"},
        {"secondary", "second",
         "\xd0\xb4\xd0\xbe\xd0\xbf\xd0\xbe\xd0\xbb\xd0\xbd\xd0\xb8\xd1\x82\xd0\xb5\xd0\xbb\xd1\x8c\xd0\xbd\xd1\x8b\xd0\xb9"},
        {"cl_mil", "military", "\xd0\xb2\xd0\xbe\xd0\xb5\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb9"},
        {"cl_med", "medic", "\xd0\xbc\xd0\xb5\xd0\xb4\xd0\xb8\xd0\xba"},
        {"cl_eng", "engineer", "\xd0\xb8\xd0\xbd\xd0\xb6\xd0\xb5\xd0\xbd\xd0\xb5\xd1\x80"},
    };
    // No caption is a script's missing result, the real 0. Before any menu room lng is unset.
    auto none = [](const GameValue& v) { return v->Is(ValueKind::Real) && v->real == 0; };
    EXPECT_TRUE(none(h.Call(res::ft, {"menu"})));
    for (const auto& row : table) {
      h.SetGlobal(var::lng, "en");
      EXPECT_EQ(Text(h.Call(res::ft, {row.key})), row.english) << row.key;
      h.SetGlobal(var::lng, "ru");
      EXPECT_EQ(Text(h.Call(res::ft, {row.key})), row.russian) << row.key;
      h.SetGlobal(var::lng, "EN");
      EXPECT_TRUE(none(h.Call(res::ft, {row.key}))) << row.key;
    }
    // Keys are compared exactly; anything else comes back as it was given, in any language.
    for (const char* lng : {"en", "ru", "de"}) {
      h.SetGlobal(var::lng, lng);
      for (const char* key : {"Play", "play ", "", "hire\xd0"}) EXPECT_EQ(Text(h.Call(res::ft, {key})), key) << lng;
      const GameValue number = h.Call(res::ft, {7});
      EXPECT_TRUE(number->Is(ValueKind::Real));
      EXPECT_EQ(number->real, 7);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace interface_text_test
