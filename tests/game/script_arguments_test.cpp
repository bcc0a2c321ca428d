// A script called from game code gets its own copies of the arguments, side by side as the
// argument variables read them, and released after the call: the caller's values and the counts
// of their texts are as they were, whatever the script did with its copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/game_code.h"
#include "engine/core/script_arguments.h"
#include "engine/core/seams/world_services.h"
#include "game/foundation/game_support.h"
#include "tests/game/game_harness.h"

namespace script_arguments_test {

namespace {

// What the stand-in script saw of its call.
struct Seen {
  int argc = -1;
  bool blockIsTheArguments = false;  // the argument variables read the values handed over
  std::vector<std::string> texts;    // each argument as a text ("#n" for a real)
  std::vector<int32_t> counts;       // each text argument's count during the call
};
Seen g_seen;

Value& StandIn(CInstance*, CInstance*, Value& result, int argc, Value** args) {
  g_seen = Seen{};
  g_seen.argc = argc;
  g_seen.blockIsTheArguments = CurrentArguments.count == argc;
  for (int i = 0; i < argc; ++i) {
    if (CurrentArguments.values + i != args[i]) g_seen.blockIsTheArguments = false;
    if (args[i]->Is(ValueKind::String)) {
      g_seen.texts.push_back(Value_GetStringText(args[i]));
      g_seen.counts.push_back(args[i]->str->refCount);
    } else {
      g_seen.texts.push_back("#" + std::to_string(int(args[i]->real)));
    }
    // The script overwrites every other copy (a text copy released, a real replaced) and keeps
    // the rest for the call to release.
    if (i % 2 == 1) {
      Value_Free(args[i]);
      *args[i] = Value::MakeReal(-1);
    }
  }
  Value_SetString(&result, "done");
  return result;
}

TEST(ScriptArgumentsTest, EachCallGetsCopiesThatGoWhenItReturns) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    h.OnGameThread([] {
      auto* entry = const_cast<CompiledCodeEntry*>(WorldService().Script_CompiledEntry(res::angle_lerp_limit));
      ASSERT_TRUE(entry && entry->script);
      const CompiledScriptFunction original = entry->script;
      entry->script = &StandIn;
      const GameValue shared("shared");  // one text passed in several places
      for (const size_t count : {size_t(0), size_t(1), size_t(3), size_t(16), size_t(17), size_t(24)}) {
        std::vector<GameValue> arguments;
        std::vector<std::string> expected;
        for (size_t i = 0; i < count; ++i) {
          if (i % 3 == 0) {
            arguments.push_back(shared);
            expected.push_back("shared");
          } else if (i % 3 == 1) {
            arguments.push_back(GameValue(("own " + std::to_string(i)).c_str()));
            expected.push_back("own " + std::to_string(i));
          } else {
            arguments.push_back(double(i));
            expected.push_back("#" + std::to_string(i));
          }
        }
        const int32_t sharedBefore = shared->str->refCount;
        const GameValue result = CallScript(nullptr, nullptr, res::angle_lerp_limit, arguments);
        EXPECT_EQ(g_seen.argc, int(count));
        EXPECT_TRUE(g_seen.blockIsTheArguments) << count;
        EXPECT_EQ(g_seen.texts, expected) << count;
        // During the call each text was held by the caller and by the script's copy.
        for (size_t i = 0; i < g_seen.counts.size(); ++i)
          EXPECT_GE(g_seen.counts[i], 2) << count << " arguments, text " << i;
        ASSERT_TRUE(result->Is(ValueKind::String));
        EXPECT_STREQ(Value_GetStringText(&*result), "done");
        // The caller's values stand; every copy has gone.
        EXPECT_EQ(shared->str->refCount, sharedBefore) << count;
        for (size_t i = 0; i < count; ++i) {
          const std::string text = arguments[i]->Is(ValueKind::String) ? Value_GetStringText(&*arguments[i])
                                                                        : "#" + std::to_string(int(arguments[i]->real));
          EXPECT_EQ(text, expected[i]) << count << " arguments, argument " << i;
          if (i % 3 == 1) {
            EXPECT_EQ(arguments[i]->str->refCount, 1) << count << " arguments, argument " << i;
          }
        }
        EXPECT_EQ(CurrentArguments.count, 0);
      }
      entry->script = original;
    });
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace script_arguments_test
