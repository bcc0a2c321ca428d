// Events, keys and mouse events in words, as the error report names them.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/seams/world_services.h"
#include "engine/world/event_names.h"

namespace {

// Index 7 answers "W" and every other index answers "<undefined>", so the type 4 case shows that
// the object name comes through the installed WorldServices.
struct NamedObjects : WorldServices {
  const char* Object_GetName(int index) override { return index == 7 ? "W" : "<undefined>"; }
};

}  // namespace

// Event_Describe picks its text by event type; the sub-number then supplies the alarm number,
// object, key, mouse, other or async name.
TEST(EventNamesTest, DescribesEveryEventType) {
  NamedObjects world;
  WorldServiceSlot().Set(&world);
  struct Case {
    int type, sub;
    const char* text;
  } cases[] = {
      {0, 0, "Create Event"},
      {1, 0, "Destroy Event"},
      {2, 11, "Alarm Event for alarm 11"},
      {3, 2, " Step Event2"},
      {4, 7, " Step EventW"},
      {5, 65, "Keyboard Event for A-key Key"},
      {5, 1, "Keyboard Event for <any key> Key"},
      {6, 54, "Mouse Event for Glob Right Pressed"},
      {6, 12, "Mouse Event for <unknown>"},
      {7, 62, "Async Event: HTTP"},
      {7, 59, "Other Event: <unknown>"},
      {7, 14, "Other Event: User Defined 4"},
      {7, 58, "Other Event: Animation Update"},
      {8, 64, "Draw Event"},
      {9, 112, "Key Press Event for F1 Key"},
      {10, 96, "Key Release Event for Keypad-0 Key"},
      {11, 0, "<Unknown Event>"},
      {-1, 0, "<Unknown Event>"},
  };
  // Types outside the known set, such as 11 and -1, give "<Unknown Event>".
  for (const Case& c : cases) EXPECT_EQ(std::string(Event_Describe(c.type, c.sub)), c.text) << c.type << "/" << c.sub;
  // The slot is cleared so it does not keep pointing at this test's stack object.
  WorldServiceSlot().Set(nullptr);
}

// Codes that fall in gaps between the named ranges (91, 108, 124 for keys, 13 for the mouse, 64
// for async) give "<unknown>".
TEST(EventNamesTest, KeyMouseOtherAndAsyncNames) {
  struct Case {
    int code;
    const char* text;
  } keys[] = {{0, "<no key>"},   {13, "<Enter>"},     {48, "0-key"},     {90, "Z-key"},    {91, "<unknown>"},
              {105, "Keypad-9"}, {106, "Keypad *"},   {108, "<unknown>"}, {111, "Keypad /"}, {112, "F1"},
              {123, "F12"},      {124, "<unknown>"},  {46, "<Delete>"}};
  for (const Case& c : keys) EXPECT_STREQ(KeyName(c.code), c.text) << c.code;
  EXPECT_STREQ(MouseEventName(28), "Joystick 1 Button 8");
  EXPECT_STREQ(MouseEventName(36), "Joystick 2 Button 1");
  EXPECT_STREQ(MouseEventName(61), "Mouse Wheel Down");
  EXPECT_STREQ(MouseEventName(13), "<unknown>");
  EXPECT_STREQ(OtherEventName(25), "User Defined 15");
  EXPECT_STREQ(OtherEventName(47), "Outside View 7");
  EXPECT_STREQ(OtherEventName(50), "Boundary View 0");
  EXPECT_STREQ(AsyncEventName(75), "System Event");
  EXPECT_STREQ(AsyncEventName(64), "<unknown>");
}
