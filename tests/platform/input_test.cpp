// Keyboard and mouse state: window events between steps against what each step reads.
#include "engine/platform/input.h"

#include <functional>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/value.h"
#include "engine/world/instance_variables.h"
#include "tests/platform/input_test_support.h"

namespace {

// Character codes of the two test keys, so they read back as key=65 and key=66 in the Keys()
// trace.
constexpr int kA = 'A', kB = 'B';

// One key's three step flags as "d", "p", "r" or "-".
std::string Flags(int key) {
  // Builds a three-letter code from the step state of one key, for example "dp-" for a key that
  // went down this step and is still held, or "--r" for one released since the last step.
  std::string s;
  s += IO_KeyDown(key) ? 'd' : '-';
  s += IO_KeyPressed(key) ? 'p' : '-';
  s += IO_KeyReleased(key) ? 'r' : '-';
  return s;
}
// One line for both keys plus the current and last key, for example "Adp- B--- key=65 last=65"
// just after A goes down.
std::string Keys() {
  return "A" + Flags(kA) + " B" + Flags(kB) + " key=" + std::to_string(IO_GetCurrentKey()) +
         " last=" + std::to_string(IO_GetLastKey());
}
// Button 1 on mouse device 0, read with the same d/p/r code as keys, then the current and last
// button numbers of device 0.
std::string LeftButton() {
  std::string s;
  s += IO_MouseButtonDown(1, 0) ? 'd' : '-';
  s += IO_MouseButtonPressed(1, 0) ? 'p' : '-';
  s += IO_MouseButtonReleased(1, 0) ? 'r' : '-';
  return s + " button=" + std::to_string(IO_GetMouseButton(0)) + " last=" + std::to_string(IO_GetMouseLastButton(0));
}
// Prints "up-", "-down" or "--", so several notches in one direction within a step show only once.
std::string Wheels() {
  return std::string(IO_MouseWheelUp(0) ? "up" : "-") + (IO_MouseWheelDown(0) ? "down" : "-");
}
// The typed text, then the numeric code of the last character, for example "ab|9" after typing
// "ab" and pressing Tab.
std::string Typed() { return std::string(IO_GetKeyboardString()) + "|" + std::to_string(IO_GetLastChar()); }

// One scripted run: the loop below calls before[i], steps, and then records observe(), so expected
// needs exactly one string for each entry of before.
struct ScriptedCase {
  const char* name;
  // What arrives before each step, one entry per step.
  std::vector<std::function<void()>> before;
  std::function<std::string()> observe;
  std::vector<std::string> expected;
};

using T = InputWindowTest;

// Each case pushes real SDL events between steps and checks what the step state shows after every
// step, not what happens when an event arrives.
TEST_F(InputWindowTest, EventsBetweenStepsShowInTheStepState) {
  // Factories that return closures, so a case can list "A down, A repeat, A up" as data and push
  // each event only when its step comes.
  const auto down = [](SDL_Scancode sc) { return [sc] { T::Key(true, sc); }; };
  const auto repeat = [](SDL_Scancode sc) { return [sc] { T::Key(true, sc, true); }; };
  const auto up = [](SDL_Scancode sc) { return [sc] { T::Key(false, sc); }; };
  const auto nothing = [] {};
  // Cases to note: a repeat never sets pressed, but it does rewrite the current and last key; when
  // B is released while A is held, key=65 again but last stays 66; a key mapped to 300 leaves
  // every flag and code at zero; a tap inside one step is pressed and released but never down.
  const ScriptedCase cases[] = {
      {"a held key is pressed once and released the step after its key-up",
       {down(SDL_SCANCODE_A), repeat(SDL_SCANCODE_A), nothing, up(SDL_SCANCODE_A), nothing},
       Keys,
       {"Adp- B--- key=65 last=65", "Ad-- B--- key=65 last=65", "Ad-- B--- key=65 last=65",
        "A--r B--- key=0 last=65", "A--- B--- key=0 last=65"}},
      {"a repeat rewrites the last and current key but is never pressed",
       {down(SDL_SCANCODE_A), down(SDL_SCANCODE_B), repeat(SDL_SCANCODE_A)},
       Keys,
       {"Adp- B--- key=65 last=65", "Ad-- Bdp- key=66 last=66", "Ad-- Bd-- key=65 last=65"}},
      {"releasing the newer of two keys hands keyboard_key back to the older",
       {down(SDL_SCANCODE_A), down(SDL_SCANCODE_B), up(SDL_SCANCODE_B), up(SDL_SCANCODE_A)},
       Keys,
       {"Adp- B--- key=65 last=65", "Ad-- Bdp- key=66 last=66", "Ad-- B--r key=65 last=66",
        "A--r B--- key=0 last=66"}},
      {"a key mapped above 255 is inert",
       {[] { IO_KeyMapSet(kA, 300); T::Key(true, SDL_SCANCODE_A); }, up(SDL_SCANCODE_A)},
       Keys,
       {"A--- B--- key=0 last=0", "A--- B--- key=0 last=0"}},
      {"a key mapped to another acts as that key",
       {[] { IO_KeyMapSet(kA, kB); T::Key(true, SDL_SCANCODE_A); }},
       Keys,
       {"A--- Bdp- key=66 last=66"}},
      {"a tap between two steps is pressed and released but not down",
       {[] { T::Key(true, SDL_SCANCODE_A); T::Key(false, SDL_SCANCODE_A); }, nothing},
       Keys,
       {"A-pr B--- key=0 last=65", "A--- B--- key=0 last=65"}},
      {"a click between two steps shows only as released",
       {[] { T::Button(true, SDL_BUTTON_LEFT, 5, 6); T::Button(false, SDL_BUTTON_LEFT, 5, 6); }, nothing},
       LeftButton,
       {"--r button=0 last=1", "--- button=0 last=1"}},
      {"a held button: pressed, down, released",
       {[] { T::Button(true, SDL_BUTTON_LEFT, 5, 6); }, nothing, [] { T::Button(false, SDL_BUTTON_LEFT, 5, 6); }},
       LeftButton,
       {"dp- button=1 last=1", "d-- button=1 last=1", "--r button=0 last=1"}},
      {"several wheel notches count once",
       {[] { T::Wheel(1); T::Wheel(1); T::Wheel(2); }, nothing, [] { T::Wheel(-1); T::Wheel(-3); }},
       Wheels,
       {"up-", "--", "-down"}},
      {"backspace on an empty string; control characters only become the last char",
       {[] { T::Key(true, SDL_SCANCODE_BACKSPACE); }, [] { T::Text("ab"); T::Key(true, SDL_SCANCODE_TAB); },
        [] { T::Key(true, SDL_SCANCODE_BACKSPACE); }},
       Typed,
       {"|8", "ab|9", "a|8"}},
      {"characters beyond the first plane arrive as two units",
       {[] { T::Text("\xC3\xA9\xF0\x9F\x98\x80"); }},
       [] {
         // Reads the raw UTF-16 buffer, because the string getter would hide the unit count: the
         // two-byte character gives one unit (233), the four-byte one gives a surrogate pair, and
         // a zero ends the buffer.
         const uint16_t* s = IO_State().keyboardString;
         return std::to_string(s[0]) + "," + std::to_string(s[1]) + "," + std::to_string(s[2]) + "," +
                std::to_string(s[3]);
       },
       {"233,55357,56832,0"}},
  };
  // SCOPED_TRACE tags every failure with the case name, because all cases share one test body.
  for (const ScriptedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the input layer and takes its first step again, so keys, maps and text from the
    // previous case cannot leak into this one.
    StartRun();
    std::vector<std::string> seen;
    for (const auto& before : c.before) {
      // The events wait in SDL's queue until Step pumps them, so the step state changes only at
      // the Step below.
      before();
      Step();
      seen.push_back(c.observe());
    }
    // Compares the whole per-step trace at once, so a failure shows every step of the case.
    EXPECT_EQ(seen, c.expected);
  }
}

// The keyboard string holds 1023 characters; one more keeps only the last old character and adds
// the new one.
TEST_F(InputWindowTest, TypingPast1023CharactersKeepsTheLastOne) {
  std::string text(1023, 'x');
  // A distinct last character shows which old character survives the overflow.
  text.back() = 'y';
  // 33 events of 31 bytes make 1023. Each piece fits SDL's 32-byte text field together with its
  // terminator.
  for (size_t i = 0; i < text.size(); i += 31) Text(text.substr(i, 31).c_str());
  Step();
  EXPECT_EQ(std::string(IO_GetKeyboardString()), text);
  Text("z");
  Step();
  // The 1024th character overflows the string, leaving "y" followed by the new "z".
  EXPECT_EQ(std::string(IO_GetKeyboardString()), "yz");
}

TEST_F(InputWindowTest, IoClearEmptiesEverythingUntilTheKeyComesAgain) {
  Key(true, SDL_SCANCODE_A);
  Text("hi");
  Button(true, SDL_BUTTON_RIGHT, 1, 1);
  Wheel(1);
  // A first step takes in the key, text, right button and wheel, so IO_Clear has held state to
  // empty.
  Step();
  IO_Clear();
  // A step after the clear shows that the cleared state is not restored from what is still held.
  Step();
  EXPECT_EQ(Keys(), "A--- B--- key=0 last=0");
  EXPECT_EQ(Typed(), "|0");
  // Button 2 is the right button pushed above.
  EXPECT_FALSE(IO_MouseButtonDown(2, 0));
  EXPECT_EQ(IO_GetMouseButton(0), 0);
  EXPECT_EQ(Wheels(), "--");
  // The key is still held: its repeats bring it back down, but never as a new press.
  Key(true, SDL_SCANCODE_A, true);
  Step();
  EXPECT_EQ(Keys(), "Ad-- B--- key=65 last=65");
}

// The fixture has already run a first step, so this reinitialises the input layer without
// stepping, and the next Step becomes the first step again.
TEST_F(InputWindowTest, TheFirstStepKeepsWhatTheGameSetBeforeIt) {
  Input_Reset();
  IO_Init();
  IO_SetCurrentKey(70);
  IO_SetLastChar('q');
  Step();
  EXPECT_EQ(IO_GetCurrentKey(), 70);
  EXPECT_EQ(IO_GetLastChar(), 'q');
  // A second step with no key events keeps the game's value as well.
  Step();
  EXPECT_EQ(IO_GetCurrentKey(), 70);
}

TEST_F(InputWindowTest, MousePositionAndTouchPointZeroFollowTheMouse) {
  Motion(20, 30);
  Button(true, SDL_BUTTON_LEFT, 20, 30);
  Step();
  EXPECT_EQ(IO_GetMouseX(0), 20);
  EXPECT_EQ(IO_GetMouseY(0), 30);
  EXPECT_EQ(IO_State().mouseX, 20);
  // Touch point 0 is filled from the mouse only when IO_CopyTouchPoints runs, so it is called
  // after each step.
  IO_CopyTouchPoints();
  EXPECT_EQ(IO_State().touchPoints[0].flags, kTouchActive);
  EXPECT_EQ(IO_State().touchPoints[0].x, 20);
  Motion(7, 8);
  Button(false, SDL_BUTTON_LEFT, 7, 8);
  Step();
  IO_CopyTouchPoints();
  // After the button goes up, the touch point is no longer active, but it still follows the last
  // mouse position (y = 8).
  EXPECT_EQ(IO_State().touchPoints[0].flags, 0u);
  EXPECT_EQ(IO_State().touchPoints[0].y, 8);
  // Devices 1 to 9 stay still; out of range reads 0.
  EXPECT_EQ(IO_GetMouseX(1), 0);
  EXPECT_EQ(IO_GetMouseX(10), 0);
  EXPECT_FALSE(IO_MouseButtonReleased(1, 10));
}

// One SDL modifier key sets both a generic code and a sided code: right shift gives 16 and 161,
// and left control gives 17 and 162.
TEST_F(InputWindowTest, ModifiersPassTheGenericThenTheSidedKey) {
  Key(true, SDL_SCANCODE_RSHIFT);
  Key(true, SDL_SCANCODE_LCTRL);
  Step();
  EXPECT_TRUE(IO_KeyPressed(16));
  EXPECT_TRUE(IO_KeyPressed(161));
  // 160 stays unpressed: only the sided code for the shift that was actually pressed is set.
  EXPECT_FALSE(IO_KeyPressed(160));
  EXPECT_TRUE(IO_KeyDown(17));
  EXPECT_TRUE(IO_KeyDown(162));
  // The generic code goes in first and the sided one second, so the last key ends on the sided
  // code of the later event, left control.
  EXPECT_EQ(IO_GetLastKey(), 162);
}

// Selector 0 means "no key/button" and 1 (keyboard) or -1 (mouse) means "any". Codes outside 0 to
// 255 and buttons above 3 read false.
TEST_F(InputWindowTest, KeyboardAndMouseSelectors) {
  EXPECT_TRUE(IO_KeyboardCheck(0));
  EXPECT_FALSE(IO_KeyboardCheck(1));
  EXPECT_TRUE(IO_MouseCheck(0));
  EXPECT_FALSE(IO_MouseCheck(-1));
  Key(true, SDL_SCANCODE_SPACE);
  Button(true, SDL_BUTTON_MIDDLE, 0, 0);
  Step();
  EXPECT_FALSE(IO_KeyboardCheck(0));
  EXPECT_TRUE(IO_KeyboardCheck(1));
  EXPECT_TRUE(IO_KeyboardCheckPressed(1));
  EXPECT_TRUE(IO_KeyboardCheck(32));
  EXPECT_FALSE(IO_KeyboardCheck(256));
  EXPECT_FALSE(IO_KeyboardCheck(-2));
  EXPECT_TRUE(IO_MouseCheck(-1));
  EXPECT_TRUE(IO_MouseCheck(3));
  EXPECT_FALSE(IO_MouseCheck(4));
  // Nothing was released, so "any released" is false and "none released" (0) is true.
  EXPECT_FALSE(IO_MouseCheckReleased(-1));
  EXPECT_TRUE(IO_MouseCheckReleased(0));
}

// The built-in variables read and write the step state through the platform layer.
class InputVariablesTest : public InputWindowTest {
 protected:
  void SetUp() override {
    InputWindowTest::SetUp();
    // The built-ins are set up after the window fixture and cleared before its teardown, the
    // reverse order, so they never outlive the input layer they read.
    Variable_InitBuiltins();
  }
  void TearDown() override {
    Variable_ClearBuiltins();
    InputWindowTest::TearDown();
  }
  // Looks a built-in variable up by name; the EXPECT adds the name to the failure message when the
  // lookup fails.
  static const BuiltinVariable* Var(const char* name) {
    const BuiltinVariable* v = Variable_GetBuiltin(Variable_FindBuiltin(name));
    EXPECT_NE(v, nullptr) << name;
    return v;
  }
  // Calls the getter with no instance; the caller owns the returned value.
  static Value Get(const char* name) {
    Value out = Value::MakeUndefined();
    EXPECT_TRUE(Var(name)->getter(nullptr, -1, &out));
    return out;
  }
  static std::string GetText(const char* name) {
    Value v = Get(name);
    const char* text = Value_GetStringText(&v);
    std::string s = text ? text : "<none>";
    Value_Free(&v);
    return s;
  }
  // The helper releases the value once the setter returns. A refused write fails the test and
  // returns from the helper.
  static void Set(const char* name, Value v) {
    ASSERT_TRUE(Var(name)->setter(nullptr, -1, &v));
    Value_Free(&v);
  }
  static Value StringValue(const char* text) {
    Value v = Value::MakeUndefined();
    Value_MakeString(&v, text);
    return v;
  }
};

TEST_F(InputVariablesTest, KeyboardVariables) {
  EXPECT_EQ(GetText("keyboard_lastchar"), "");
  const struct {
    int character;
    const char* utf8;
  } chars[] = {{'a', "a"}, {0xE9, "\xC3\xA9"}, {0x20AC, "\xE2\x82\xAC"}};
  for (const auto& c : chars) {
    IO_SetLastChar(c.character);
    EXPECT_EQ(GetText("keyboard_lastchar"), c.utf8);
  }
  // Only the first character of a string is taken.
  Set("keyboard_lastchar", StringValue("xyz"));
  EXPECT_EQ(IO_GetLastChar(), 'x');
  Set("keyboard_lastchar", Value::MakeReal(5));  // not a string: nothing
  EXPECT_EQ(IO_GetLastChar(), 'x');

  // A string with a two-byte character reads back unchanged, and later typing is appended after
  // it.
  Set("keyboard_string", StringValue("h\xC3\xA9llo"));
  EXPECT_EQ(GetText("keyboard_string"), "h\xC3\xA9llo");
  Text("!");
  Step();
  EXPECT_EQ(GetText("keyboard_string"), "h\xC3\xA9llo!");
  // A non-string empties keyboard_string, whereas keyboard_lastchar above ignores one.
  Set("keyboard_string", Value::MakeReal(3));
  EXPECT_EQ(GetText("keyboard_string"), "");

  // A real key code is rounded: 65.6 reads back as 66.
  Set("keyboard_key", Value::MakeReal(65.6));
  EXPECT_EQ(Get("keyboard_key").real, 66);
  Set("keyboard_lastkey", Value::MakeReal(40));
  EXPECT_EQ(Get("keyboard_lastkey").real, 40);
}

TEST_F(InputVariablesTest, MouseVariables) {
  Button(true, SDL_BUTTON_RIGHT, 1, 1);
  Step();
  // The right button counts as button 2 for both the current and the last button.
  EXPECT_EQ(Get("mouse_button").real, 2);
  EXPECT_EQ(Get("mouse_lastbutton").real, 2);
  Set("mouse_button", Value::MakeReal(3));
  EXPECT_EQ(Get("mouse_button").real, 3);
  Set("mouse_lastbutton", Value::MakeReal(7));  // not a button: kept
  EXPECT_EQ(Get("mouse_lastbutton").real, 2);
}

}  // namespace
