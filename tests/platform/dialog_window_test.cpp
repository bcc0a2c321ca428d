// The dialog window of our own under the offscreen driver: typing, editing, the buttons by mouse,
// Enter and Escape, the login's two boxes with the masked password, the modal loop, and the
// events of a dialog kept away from the main window.
#include "engine/host/dialog_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/platform/input.h"
#include "tests/platform/dialog_events.h"
#include "tests/platform/input_test_support.h"

namespace {

using namespace dialog_events;

// Fills an input form with a fixed caption, the prompt, and the default in field 1; Open returns
// null when no window can be made, which the callers assert against.
std::unique_ptr<DialogWindow> OpenInput(const char* prompt, const char* dflt) {
  DialogWindowForm form;
  form.kind = DialogWindowKind::Input;
  form.caption = "Holdout";
  form.text = prompt;
  form.field1 = dflt;
  return DialogWindow::Open(form);
}

// The pixels of a part of the last frame drawn.
std::vector<uint32_t> Pixels(const DialogWindow& w, DialogPart part) {
  // Reads the part's rectangle row by row; pitch / 4 treats each row as 32-bit pixels.
  const SDL_Surface* f = w.Frame();
  const SDL_Rect r = w.PartRect(part);
  std::vector<uint32_t> out;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      out.push_back(static_cast<const uint32_t*>(f->pixels)[y * (f->pitch / 4) + x]);
  return out;
}
// Counts pixels whose lowest byte is below 0x60, the tests' measure of drawn text.
int DarkPixels(const std::vector<uint32_t>& pixels) {
  int n = 0;
  for (uint32_t p : pixels) n += (p & 0xFF) < 0x60;
  return n;
}

// Each case opens a new window, checks that a first Pump finds it open, sends its events and pumps
// once more. Worked: "12", then "abc", then Backspace gives "12ab"; Backspace after "Zo\xC3\xAB"
// removes both bytes of the last character, leaving "Zo". A press on OK released elsewhere leaves
// the window open, and events after Enter change nothing.
TEST(DialogWindow, InputAnswersByKeysAndMouse) {
  using Drive = std::function<void(DialogWindow&)>;
  const struct {
    const char* what;
    const char* dflt;
    Drive drive;
    DialogWindowState state;
    const char* text;
  } cases[] = {
      {"typed, edited, Enter", "",
       [](DialogWindow& w) {
         Type(w.WindowId(), "12");
         Type(w.WindowId(), "abc");
         Key(w.WindowId(), SDLK_BACKSPACE);
         Key(w.WindowId(), SDLK_RETURN);
       },
       DialogWindowState::Ok, "12ab"},
      {"the default kept, keypad Enter", "Ann", [](DialogWindow& w) { Key(w.WindowId(), SDLK_KP_ENTER); },
       DialogWindowState::Ok, "Ann"},
      {"Backspace takes a whole character", "Zo\xC3\xAB",
       [](DialogWindow& w) {
         Key(w.WindowId(), SDLK_BACKSPACE);
         Key(w.WindowId(), SDLK_RETURN);
       },
       DialogWindowState::Ok, "Zo"},
      {"Escape", "x", [](DialogWindow& w) { Key(w.WindowId(), SDLK_ESCAPE); }, DialogWindowState::Cancel, "x"},
      {"OK clicked", "", [](DialogWindow& w) { Click(w, DialogPart::Ok); }, DialogWindowState::Ok, ""},
      {"Cancel clicked", "", [](DialogWindow& w) { Click(w, DialogPart::Cancel); }, DialogWindowState::Cancel, ""},
      {"pressed on OK, released elsewhere", "",
       [](DialogWindow& w) {
         const SDL_Rect ok = w.PartRect(DialogPart::Ok);
         Button(w.WindowId(), true, ok.x + 2, ok.y + 2);
         Button(w.WindowId(), false, 1, 1);
       },
       DialogWindowState::Open, ""},
      {"window closed", "", [](DialogWindow& w) { Close(w.WindowId()); }, DialogWindowState::Cancel, ""},
      {"nothing after the end", "",
       [](DialogWindow& w) {
         Key(w.WindowId(), SDLK_RETURN);
         Type(w.WindowId(), "late");
         Key(w.WindowId(), SDLK_ESCAPE);
       },
       DialogWindowState::Ok, ""},
  };
  for (const auto& c : cases) {
    std::unique_ptr<DialogWindow> w = OpenInput("Your name?", c.dflt);
    ASSERT_NE(w, nullptr) << "no window (offscreen driver and DejaVu Sans needed)";
    EXPECT_EQ(w->Pump(), DialogWindowState::Open) << c.what;
    c.drive(*w);
    EXPECT_EQ(w->Pump(), c.state) << c.what;
    EXPECT_EQ(w->Field(1), c.text) << c.what;
  }
  // Each window is destroyed at the end of its iteration, so none stay open.
  EXPECT_EQ(DialogWindow_OpenCount(), 0);
}

// Both windows take events from one queue; a's Pump must leave b's events for b.
TEST(DialogWindow, EventsOfAnotherWindowAreNotTaken) {
  std::unique_ptr<DialogWindow> a = OpenInput("a", "");
  std::unique_ptr<DialogWindow> b = OpenInput("b", "");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(DialogWindow_OpenCount(), 2);
  Type(b->WindowId(), "for b");
  Key(b->WindowId(), SDLK_RETURN);
  EXPECT_EQ(a->Pump(), DialogWindowState::Open);
  EXPECT_EQ(a->Field(1), "");
  EXPECT_EQ(b->Pump(), DialogWindowState::Ok);
  EXPECT_EQ(b->Field(1), "for b");
}

// Limit of 8 bytes: "abcdef" is 6, "g" makes 7, the two-byte character would make 9 and is
// refused, and the test expects the "z" after it to be left out as well.
TEST(DialogWindow, TheTextIsLongerThanTheLimitNever) {
  DialogWindowForm form;
  form.kind = DialogWindowKind::Input;
  form.field1 = "abcdef";
  form.maxBytes = 8;
  std::unique_ptr<DialogWindow> w = DialogWindow::Open(form);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Field(1), "abcdef");
  Type(w->WindowId(), "g\xC3\xA9z");  // 'g' fits, the two-byte character would pass the limit
  w->Pump();
  EXPECT_EQ(w->Field(1), "abcdefg");
}

TEST(DialogWindow, LoginHasTwoBoxesAndThePasswordShowsOnlyBullets) {
  // Two windows that differ only in the password's letters draw the same password box; user
  // names of the same length but other letters draw different user boxes.
  auto open = [](const char* user, const char* password) {
    DialogWindowForm form;
    form.kind = DialogWindowKind::Login;
    form.caption = "Login";
    form.field1 = user;
    form.field2 = password;
    return DialogWindow::Open(form);
  };
  std::unique_ptr<DialogWindow> one = open("ann", "abc"), two = open("bob", "xyz");
  ASSERT_TRUE(one && two);
  one->Pump();
  two->Pump();
  EXPECT_EQ(Pixels(*one, DialogPart::Field2), Pixels(*two, DialogPart::Field2));
  EXPECT_NE(Pixels(*one, DialogPart::Field1), Pixels(*two, DialogPart::Field1));
  EXPECT_GT(DarkPixels(Pixels(*one, DialogPart::Field2)), 10);  // the bullets are drawn

  // Tab moves between the boxes, a click into a box focuses it.
  const uint32_t id = one->WindowId();
  // Worked: "ie" goes to the name, giving "annie"; after Tab, "#d" goes to the password, giving
  // "abc#d"; the click returns focus to the name and Backspace leaves "anni".
  Type(id, "ie");
  Key(id, SDLK_TAB);
  Type(id, "#d");
  Click(*one, DialogPart::Field1);
  Key(id, SDLK_BACKSPACE);
  Key(id, SDLK_RETURN);
  EXPECT_EQ(one->Pump(), DialogWindowState::Ok);
  EXPECT_EQ(one->Field(1), "anni");
  EXPECT_EQ(one->Field(2), "abc#d");
}

// A message has no Cancel button and no box, so their rectangles are zero wide; a question ignores
// typing.
TEST(DialogWindow, MessagesAndQuestionsHaveTheirButtons) {
  DialogWindowForm form;
  form.kind = DialogWindowKind::Message;
  form.text = "Saved.\rSee you.";
  std::unique_ptr<DialogWindow> message = DialogWindow::Open(form);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->PartRect(DialogPart::Cancel).w, 0);
  EXPECT_EQ(message->PartRect(DialogPart::Field1).w, 0);
  Key(message->WindowId(), SDLK_ESCAPE);  // a message ends with OK whatever closes it
  EXPECT_EQ(message->Pump(), DialogWindowState::Ok);

  form.kind = DialogWindowKind::Question;
  form.text = "Quit?";
  std::unique_ptr<DialogWindow> question = DialogWindow::Open(form);
  ASSERT_NE(question, nullptr);
  Type(question->WindowId(), "y");  // no box to type into
  Click(*question, DialogPart::Cancel);
  EXPECT_EQ(question->Pump(), DialogWindowState::Cancel);
  EXPECT_EQ(question->Field(1), "");

  // The text is drawn: a two-line message is taller than a one-line one.
  form.kind = DialogWindowKind::Message;
  form.text = "One line";
  std::unique_ptr<DialogWindow> shorter = DialogWindow::Open(form);
  ASSERT_NE(shorter, nullptr);
  EXPECT_GT(message->Frame()->h, shorter->Frame()->h);
  // The rows above the OK button are counted as the text area.
  SDL_Rect textArea{0, 0, shorter->Frame()->w, shorter->PartRect(DialogPart::Ok).y};
  int dark = 0;
  for (int y = textArea.y; y < textArea.h; ++y)
    for (int x = 0; x < textArea.w; ++x)
      dark += (static_cast<const uint32_t*>(shorter->Frame()->pixels)[y * (shorter->Frame()->pitch / 4) + x] & 0xFF) <
              0x60;
  EXPECT_GT(dark, 20);
}

// Pushed when the window opens, so the events are queued before RunModal starts.
void AnswerModal(DialogWindow& w) {
  Type(w.WindowId(), " Smith");
  Key(w.WindowId(), SDLK_RETURN);
}

TEST(DialogWindow, ModalLoopRunsUntilTheDialogEnds) {
  // The hook is cleared right after the open so that it answers this window only.
  DialogWindow_SetOpenHook(AnswerModal);
  std::unique_ptr<DialogWindow> w = OpenInput("Name?", "Ann");
  DialogWindow_SetOpenHook(nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->RunModal(), DialogWindowState::Ok);
  EXPECT_EQ(w->Field(1), "Ann Smith");
}

// The base fixture provides the game's own main window and input state.
class DialogBesideMainWindow : public InputWindowTest {};

// Events addressed to the dialog's window are read by its Pump and never by the game's input,
// while a key with window id 0 reaches the game as 'B'.
TEST_F(DialogBesideMainWindow, KeysAndClicksForTheDialogNeverReachTheGame) {
  std::unique_ptr<DialogWindow> w = OpenInput("Name?", "");
  ASSERT_NE(w, nullptr);
  dialog_events::Key(w->WindowId(), SDLK_a);
  dialog_events::Type(w->WindowId(), "a");
  dialog_events::Click(*w, DialogPart::Field1);
  Window_PumpMessages();
  IO_StartStep();
  EXPECT_FALSE(IO_KeyDown('A'));
  EXPECT_EQ(IO_GetLastChar(), 0);
  EXPECT_FALSE(IO_MouseButtonDown(1, 0));
  EXPECT_EQ(w->Pump(), DialogWindowState::Open);
  EXPECT_EQ(w->Field(1), "a");
  // The game's own keys still arrive.
  dialog_events::Key(0, SDLK_b);
  Window_PumpMessages();
  IO_StartStep();
  EXPECT_EQ(IO_GetLastKey(), 'B');
}

}  // namespace
