// The keyboard and mouse built-ins over the real window: selectors, direct reads, synthesised
// keys, Num Lock, the key map, the clears that pump first and the waits.
#include "engine/platform/input_builtins.h"

#include <chrono>
#include <initializer_list>
#include <string>

#include "engine/core/function_table.h"
#include "engine/core/seams/render_services.h"
#include "engine/platform/interaction.h"
#include "engine/world/main_loop.h"
#include "tests/platform/input_test_support.h"

namespace {

// Fixture for the interaction built-ins. Every test starts with the built-ins freshly registered
// by name, the main loop marked running and SDL's modifier state cleared, so Num Lock starts off.
class InputBuiltinsTest : public InputWindowTest {
 protected:
  void SetUp() override {
    Render_RegisterServices();  // the built-ins pump the real window's messages
    InputWindowTest::SetUp();
    Function_Free();
    RegisterInteractionFunctions();
    MainLoop_Reset();
    // The waits end once this flag drops, which the window-closing test checks.
    MainLoop().running = true;
    // keyboard_get_numlock reads SDL's modifier state, so a Num Lock left on by an earlier test
    // would break the first check in NumLockFollowsSdlsModifierState.
    SDL_SetModState(KMOD_NONE);
  }
  void TearDown() override {
    MainLoop_Reset();
    Function_Free();
    SDL_SetModState(KMOD_NONE);
    InputWindowTest::TearDown();
    // Cleared after the base teardown, which may still use the render services that SetUp
    // registered first.
    RenderServiceSlot().Set(nullptr);
  }
  static double Call(const char* name, std::initializer_list<double> args = {}) { return CallBuiltin(name, args); }
  // SDL's own keyboard state, as the operating system would set it.
  static void PhysicalKey(SDL_Scancode sc, bool down) {
    int count = 0;
    // keyboard_check_direct reads this array straight away, without an SDL event or a Step.
    const_cast<Uint8*>(SDL_GetKeyboardState(&count))[sc] = down ? 1 : 0;
  }
};

TEST_F(InputBuiltinsTest, KeyboardChecksAndSelectors) {
  // With nothing down, key 0 answers 1 and key 1 answers 0; once A is down they swap, as the cases
  // below show.
  EXPECT_EQ(Call("keyboard_check", {0}), 1);
  EXPECT_EQ(Call("keyboard_check", {1}), 0);
  // Key only queues the event, and the built-ins see it after Step.
  Key(true, SDL_SCANCODE_A);
  Step();
  const struct {
    const char* name;
    double key, expected;
  } cases[] = {
      {"keyboard_check", 0, 0},          {"keyboard_check", 1, 1},         {"keyboard_check", 65, 1},
      {"keyboard_check", 66, 0},         {"keyboard_check", 256, 0},       {"keyboard_check", -1, 0},
      {"keyboard_check_pressed", 1, 1},  {"keyboard_check_pressed", 65, 1}, {"keyboard_check_released", 0, 1},
      {"keyboard_check_released", 65, 0},
  };
  // Codes outside 0 to 255 (256 and -1) always answer 0.
  for (const auto& c : cases) EXPECT_EQ(Call(c.name, {c.key}), c.expected) << c.name << " " << c.key;
  Key(false, SDL_SCANCODE_A);
  Step();
  EXPECT_EQ(Call("keyboard_check_released", {65}), 1);
  EXPECT_EQ(Call("keyboard_check", {0}), 1);
}

TEST_F(InputBuiltinsTest, DirectReadsAskSdlNowAndIgnoreTheStep) {
  PhysicalKey(SDL_SCANCODE_A, true);
  PhysicalKey(SDL_SCANCODE_RSHIFT, true);
  // 65.9 must act as 65 here, because 66 is not down. keyboard_check still answers 0 because no
  // Step has run.
  EXPECT_EQ(Call("keyboard_check_direct", {65.9}), 1);
  EXPECT_EQ(Call("keyboard_check", {65}), 0);
  // Code 16 answers for either Shift, while the sided codes tell them apart: the right one (161)
  // is down and the left one (160) is not.
  EXPECT_EQ(Call("keyboard_check_direct", {16}), 1);
  EXPECT_EQ(Call("keyboard_check_direct", {161}), 1);
  EXPECT_EQ(Call("keyboard_check_direct", {160}), 0);
  EXPECT_EQ(Call("keyboard_check_direct", {66}), 0);
  // The key map does not apply.
  Call("keyboard_set_map", {65, 66});
  EXPECT_EQ(Call("keyboard_check_direct", {66}), 0);
  PhysicalKey(SDL_SCANCODE_A, false);
  PhysicalKey(SDL_SCANCODE_RSHIFT, false);
  EXPECT_EQ(Call("keyboard_check_direct", {65}), 0);
}

TEST_F(InputBuiltinsTest, SynthesisedKeysArriveInALaterStep) {
  // The synthesised key is queued like a real one, so keyboard_check_pressed sees it only after
  // the next Step.
  Call("keyboard_key_press", {65.4});
  EXPECT_EQ(Call("keyboard_check_pressed", {65}), 0);
  Step();
  EXPECT_EQ(Call("keyboard_check_pressed", {65}), 1);
  EXPECT_STREQ(IO_GetKeyboardString(), "a");  // the key types its character, as a real one does
  Call("keyboard_key_press", {162});  // the left Control key: generic and sided codes
  // 64.6 must act as 65 for the release to show on A in the next Step.
  Call("keyboard_key_release", {64.6});
  Step();
  EXPECT_EQ(Call("keyboard_check_released", {65}), 1);
  // A sided press also sets the generic code: 162 is seen both as 17 and as 162.
  EXPECT_EQ(Call("keyboard_check", {17}), 1);
  EXPECT_EQ(Call("keyboard_check", {162}), 1);
}

TEST_F(InputBuiltinsTest, NumLockFollowsSdlsModifierState) {
  EXPECT_EQ(Call("keyboard_get_numlock"), 0);
  // 0.5 counts as on and 0.4 (below) as off. Turning Num Lock on sends a press and a release of
  // 144, and both show in the next Step.
  Call("keyboard_set_numlock", {0.5});
  EXPECT_EQ(Call("keyboard_get_numlock"), 1);
  Step();
  EXPECT_EQ(Call("keyboard_check_pressed", {144}), 1);
  EXPECT_EQ(Call("keyboard_check_released", {144}), 1);
  // Already on: nothing is sent.
  Call("keyboard_set_numlock", {1});
  Step();
  EXPECT_EQ(Call("keyboard_check_pressed", {144}), 0);
  Call("keyboard_set_numlock", {0.4});
  EXPECT_EQ(Call("keyboard_get_numlock"), 0);
}

TEST_F(InputBuiltinsTest, KeyMapAndClears) {
  Call("keyboard_set_map", {65, 66});
  EXPECT_EQ(Call("keyboard_get_map", {65}), 66);
  // A code with no mapping maps to itself, even above 255.
  EXPECT_EQ(Call("keyboard_get_map", {300}), 300);
  Key(true, SDL_SCANCODE_A);
  Step();
  // The held A is recorded under its mapped code 66, and 65 reads as up.
  EXPECT_EQ(Call("keyboard_check", {66}), 1);
  EXPECT_EQ(Call("keyboard_check", {65}), 0);
  Call("keyboard_unset_map");
  EXPECT_EQ(Call("keyboard_get_map", {65}), 65);

  // The clears pump first, so a key that waits in the queue is cleared too.
  Key(true, SDL_SCANCODE_C);
  Call("keyboard_clear", {67});
  Step();
  EXPECT_EQ(Call("keyboard_check", {67}), 0);
  // The A still holds code 66 after the map is unset, because only 67 was cleared.
  EXPECT_EQ(Call("keyboard_check", {66}), 1);
  Key(true, SDL_SCANCODE_D);
  Call("io_clear");
  Step();
  // io_clear drops everything, both the held 66 and the D still waiting in the queue, so code 1
  // (any key) reads 0.
  EXPECT_EQ(Call("keyboard_check", {1}), 0);
}

TEST_F(InputBuiltinsTest, MouseChecksAndClear) {
  Button(true, SDL_BUTTON_LEFT, 1, 1);
  Button(true, SDL_BUTTON_MIDDLE, 1, 1);
  Wheel(-2);
  Step();
  const struct {
    const char* name;
    double button, expected;
  } cases[] = {
      {"mouse_check_button", -1, 1},          {"mouse_check_button", 0, 0},
      {"mouse_check_button", 1, 1},           {"mouse_check_button", 2, 0},
      {"mouse_check_button", 4, 0},           {"mouse_check_button_pressed", 3, 1},
      {"mouse_check_button_released", -0.6, 0}, {"mouse_check_button_released", 0.4, 1},
  };
  // Button codes: -1 is any, 0 is none, 1 is left, 2 is right, 3 is middle. -0.6 must act as -1:
  // with nothing released, "any released" gives 0, while 0.4 acts as 0 and gives 1.
  for (const auto& c : cases) EXPECT_EQ(Call(c.name, {c.button}), c.expected) << c.name << " " << c.button;
  // Wheel(-2) reads as the wheel moving down.
  EXPECT_EQ(Call("mouse_wheel_down"), 1);
  EXPECT_EQ(Call("mouse_wheel_up"), 0);
  Button(false, SDL_BUTTON_LEFT, 1, 1);
  Step();
  EXPECT_EQ(Call("mouse_check_button_released", {-1}), 1);
  // Clearing every button leaves none down ("none" answers 1) and none released (0 answers 1).
  Call("mouse_clear", {-1});
  EXPECT_EQ(Call("mouse_check_button", {0}), 1);
  EXPECT_EQ(Call("mouse_check_button_released", {0}), 1);
}

TEST_F(InputBuiltinsTest, WaitsEndOnTheirMessageOrWhenTheWindowCloses) {
  const auto timed = [](const char* name) {
    const auto start = std::chrono::steady_clock::now();
    Call(name);
    return std::chrono::steady_clock::now() - start;
  };
  Key(true, SDL_SCANCODE_Q);
  // The Q is already queued, so the wait must return at once. The two-second limit only guards
  // against hanging.
  EXPECT_LT(timed("keyboard_wait"), std::chrono::seconds(2));
  EXPECT_EQ(IO_Pending().lastKey, 'Q');
  Button(true, SDL_BUTTON_RIGHT, 3, 3);
  EXPECT_LT(timed("mouse_wait"), std::chrono::seconds(2));
  // Right button is code 2, matching the selectors above.
  EXPECT_EQ(IO_Pending().mouseLastButton, 2);
  // Closing the window while waiting ends the wait and the run.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  EXPECT_LT(timed("keyboard_wait"), std::chrono::seconds(2));
  EXPECT_FALSE(MainLoop().running);
}

}  // namespace
