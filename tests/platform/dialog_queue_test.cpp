// Script dialogs answered through the dialog hook: the asynchronous queue and its result maps,
// the modal calls, the built-ins' display texts and the answers without a display.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_registration.h"
#include "engine/data/ds_table.h"
#include "engine/host/dialog_window.h"
#include "engine/online/request_list.h"
#include "engine/platform/dialogs.h"
#include "engine/platform/interaction.h"
#include "tests/core/builtin_test_support.h"
#include "tests/platform/dialog_events.h"

namespace {

std::deque<DialogAnswer> g_answers;  // what the hook answers next (OK when empty)
// Every query the hook sees, in order, so tests can check what was shown and how many dialogs were
// opened.
std::vector<DialogQuery> g_asked;

// The hook installed in SetUp: it records the query, then hands back the front queued answer or,
// with none left, a default-built DialogAnswer.
DialogAnswer Answer(const DialogQuery& q) {
  g_asked.push_back(q);
  if (g_answers.empty()) return DialogAnswer{};
  DialogAnswer a = g_answers.front();
  g_answers.pop_front();
  return a;
}

// One delivered event: the map's values as text ("-" for a missing key).
struct Delivered {
  int subNumber;
  std::string id, result, value, status, username, password;
};
std::vector<Delivered> g_delivered;

// Reals print through %g, so a status of 1 reads "1" and 12 reads "12"; a non-real value with no
// string text reads "?". The found value is freed when it owns storage, so nothing outlives the
// lookup.
std::string MapText(int32_t map, const char* key) {
  Value v = Value::MakeUndefined();
  if (!DataService().DsMapFindValue(map, key, &v)) return "-";
  std::string out;
  if (v.Is(ValueKind::Real)) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v.real);
    out = buffer;
  } else {
    out = Value_GetStringText(&v) ? Value_GetStringText(&v) : "?";
  }
  if (v.NeedsRelease()) Value_Free(&v);
  return out;
}

// Handle_AsyncRequests calls this for each delivered event; it reads the map AsyncLoad_Map names
// at that moment and keeps its fields as text for later checks.
void Perform(int subNumber) {
  const int32_t m = AsyncLoad_Map();
  g_delivered.push_back(Delivered{subNumber, MapText(m, "id"), MapText(m, "result"), MapText(m, "value"),
                                  MapText(m, "status"), MapText(m, "username"), MapText(m, "password")});
}

// SetUp rebuilds the function table with the interaction built-ins, which Call and Real look up by
// name, and empties the shared globals, because each test reads them from zero.
class DialogTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    Data_RegisterServices();
    Online_RegisterServices();
    // The reset comes before the hook so the queue starts empty and the hook applies to the first
    // dialog.
    Dialog_Reset();
    Dialog_SetHook(Answer);
    Function_Free();
    RegisterInteractionFunctions();
    g_answers.clear();
    g_asked.clear();
    g_delivered.clear();
  }
  void TearDown() override {
    // Requests go first, then the dialog queue and the data structures that hold the result maps;
    // g_delivered is left here, SetUp clears it.
    AsyncRequests_Reset();
    Dialog_Reset();
    DataStructures_Reset();
    g_answers.clear();
    g_asked.clear();
    BuiltinTest::TearDown();
  }
  // One step: the pump between frames, then the asynchronous phase.
  static void Deliver() {
    // A queued dialog is answered in Dialog_Pump and its event handed to Perform in the same step,
    // so one Deliver finishes one dialog.
    Dialog_Pump();
    Handle_AsyncRequests(Perform);
  }
  // The caller owns the string value and releases it.
  static Value Text(const char* s) {
    Value v = Value::MakeUndefined();
    Value_SetString(&v, s);
    return v;
  }
};

// Worked: an input answered "12abc" yields result "12abc" and value 12 from its leading digits,
// and Cancel yields an empty result and 0. A login with an empty name gets status 0 with both
// fields emptied, and "-" marks keys a kind never sets, as result and value for messages and
// logins.
TEST_F(DialogTest, AsynchronousAnswersBecomeTheirMaps) {
  const struct {
    const char* what;
    DialogKind kind;
    DialogAnswer answer;
    const char *result, *value, *status, *username, *password;
  } cases[] = {
      {"input OK", DialogKind::Input, {true, "12abc", ""}, "12abc", "12", "1", "-", "-"},
      {"input Cancel", DialogKind::Input, {false, "typed", ""}, "", "0", "0", "-", "-"},
      {"question Yes", DialogKind::Question, {true, "", ""}, "1", "1", "1", "-", "-"},
      {"question No", DialogKind::Question, {false, "", ""}, "", "0", "0", "-", "-"},
      {"message", DialogKind::Message, {true, "", ""}, "-", "-", "1", "-", "-"},
      {"login OK", DialogKind::Login, {true, "abc", "p#ss"}, "-", "-", "4", "abc", "p#ss"},
      {"login empty name", DialogKind::Login, {true, "", "secret"}, "-", "-", "0", "", ""},
      {"login Cancel", DialogKind::Login, {false, "abc", "p"}, "-", "-", "0", "", ""},
  };
  for (const auto& c : cases) {
    // One answer per case, so each dialog gets exactly its own; the -1 in id is overwritten by
    // every branch.
    g_answers = {c.answer};
    g_delivered.clear();
    int32_t id = -1;
    switch (c.kind) {
      case DialogKind::Input: id = Dialog_InputQueryAsync("Cap", "Prompt", "dflt"); break;
      case DialogKind::Question: id = Dialog_QuestionAsync("Cap", "Sure?"); break;
      case DialogKind::Message: id = Dialog_MessageAsync("Cap", "Hello"); break;
      // Any kind not matched above is the login case.
      default: id = Dialog_LoginAsync("user", "pw"); break;
    }
    Deliver();
    ASSERT_EQ(g_delivered.size(), 1u) << c.what;
    const Delivered& d = g_delivered[0];
    // 63 is the sub number every dialog event in these cases is delivered with.
    EXPECT_EQ(d.subNumber, 63) << c.what;
    EXPECT_EQ(d.id, std::to_string(id)) << c.what;
    EXPECT_EQ(d.result, c.result) << c.what;
    EXPECT_EQ(d.value, c.value) << c.what;
    EXPECT_EQ(d.status, c.status) << c.what;
    EXPECT_EQ(d.username, c.username) << c.what;
    EXPECT_EQ(d.password, c.password) << c.what;
    EXPECT_EQ(Dialog_QueueLength(), 0) << c.what;
  }
  // What the hook was shown: the login's texts as given, the others with their caption.
  EXPECT_EQ(g_asked[0].defaultText, "dflt");
  EXPECT_EQ(g_asked[0].caption, "Cap");
  // The last query is the login's: its caption is fixed to "Login", and the user and password
  // arrive as text and default text.
  EXPECT_EQ(g_asked.back().caption, "Login");
  EXPECT_EQ(g_asked.back().text, "user");
  EXPECT_EQ(g_asked.back().defaultText, "pw");
}

// Only the head of the queue is shown; the rest wait, so the hook has seen one query though three
// requests are queued.
TEST_F(DialogTest, QueuedDialogsOpenOneAtATimeAsTheOneBeforeIsDelivered) {
  const int32_t a = Dialog_MessageAsync("c", "one");
  const int32_t b = Dialog_MessageAsync("c", "two");
  const int32_t c = Dialog_MessageAsync("c", "three");
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(g_asked[0].text, "one");
  EXPECT_EQ(Dialog_QueueLength(), 3);
  Deliver();  // the first's event; the second opens meanwhile
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].id, std::to_string(a));
  ASSERT_EQ(g_asked.size(), 2u);
  EXPECT_EQ(g_asked[1].text, "two");
  Deliver();
  ASSERT_EQ(g_delivered.size(), 2u);
  EXPECT_EQ(g_delivered[1].id, std::to_string(b));
  ASSERT_EQ(g_asked.size(), 3u);
  Deliver();
  ASSERT_EQ(g_delivered.size(), 3u);
  EXPECT_EQ(g_delivered[2].id, std::to_string(c));
  EXPECT_EQ(Dialog_QueueLength(), 0);
  // With the queue empty, a further step delivers nothing.
  Deliver();
  EXPECT_EQ(g_delivered.size(), 3u);
}

// The three answers go in order: the first to the asynchronous input, shown at once, the second to
// the question, the third to the modal input. The asynchronous answer is held until Deliver,
// untouched by the two modal calls.
TEST_F(DialogTest, AModalDialogLeavesAnAsynchronousAnswerAlone) {
  g_answers = {DialogAnswer{true, "first", ""}, DialogAnswer{false, "", ""}, DialogAnswer{true, "modal", ""}};
  Dialog_InputQueryAsync("c", "p", "");
  EXPECT_FALSE(ShowQuestion("c", "q"));
  std::string typed = "kept";
  EXPECT_TRUE(Dialog_ShowInputQuery("c", "p", "d", &typed));
  EXPECT_EQ(typed, "modal");
  Deliver();
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].result, "first");
  EXPECT_EQ(g_delivered[0].status, "1");
  g_answers = {DialogAnswer{false, "", ""}};
  // On Cancel the output string keeps its value from the call before.
  EXPECT_FALSE(Dialog_ShowInputQuery("c", "p", "d", &typed));
  EXPECT_EQ(typed, "modal");  // Cancel leaves the answer
}

TEST_F(DialogTest, RequestsDroppedUndeliveredLeaveTheQueue) {
  Dialog_MessageAsync("c", "one");
  Dialog_LoginAsync("u", "p");
  EXPECT_EQ(Dialog_QueueLength(), 2);
  // Freeing the requests drops both queued dialogs; the login was never shown, which is why the
  // hook's count is 2 after "again" and not 3.
  AsyncRequests_Free();
  EXPECT_EQ(Dialog_QueueLength(), 0);
  Dialog_MessageAsync("c", "again");  // the queue was empty: shown at once
  EXPECT_EQ(g_asked.size(), 2u);
}

// With no hook, modal calls return their defaults and print caption and text to standard output,
// and asynchronous ones complete in Deliver: the question as Yes, the login with status 7 and its
// given name and password.
TEST_F(DialogTest, WithoutADisplayEveryDialogTakesItsDefaultAndPrintsItsText) {
  Dialog_SetHook(nullptr);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(ShowQuestion("Cap", "Continue?"));
  std::string typed;
  EXPECT_TRUE(Dialog_ShowInputQuery("Cap", "Name?", "Ann", &typed));
  EXPECT_EQ(typed, "Ann");
  Dialog_QuestionAsync("Cap", "Again?");
  Dialog_LoginAsync("player", "hunter2");
  Deliver();
  Deliver();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Cap: Continue?\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Cap: Name?\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Finished dialog - IDOK\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;  // a password is never printed
  ASSERT_EQ(g_delivered.size(), 2u);
  EXPECT_EQ(g_delivered[0].result, "1");
  EXPECT_EQ(g_delivered[1].username, "player");
  EXPECT_EQ(g_delivered[1].password, "hunter2");
  EXPECT_EQ(g_delivered[1].status, "7");
}

// Worked: "a\\#b" keeps the escaped hash and drops the backslash, giving "a#b" and a return of 3;
// a lone or trailing backslash stays. The return is the converted length.
TEST_F(DialogTest, HashesBecomeLineBreaksAndLongTextsAreCut) {
  const struct {
    const char *in, *out;
  } cases[] = {{"a#b", "a\rb"}, {"a\\#b", "a#b"}, {"##", "\r\r"}, {"\\", "\\"}, {"x\\", "x\\"}, {"", ""}};
  for (const auto& c : cases) {
    std::string s = c.in;
    const int n = GR_Text_ConvertHashNewlines(s.data());
    EXPECT_EQ(std::string(s.c_str()), c.out) << c.in;
    EXPECT_EQ(n, int(std::string(c.out).size())) << c.in;
  }
  // A 9000-byte answer is cut to kDialogTextLimit bytes in the delivered result.
  g_answers = {DialogAnswer{true, std::string(9000, 'x'), ""}};
  Dialog_InputQueryAsync("c", "p", "");
  Deliver();
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].result.size(), kDialogTextLimit);
}

// show_message prints a whole real without decimals and any other with two (2.5 becomes "2.50"),
// converts hashes in strings, uses the caption set here and returns undefined.
TEST_F(DialogTest, BuiltinsShowDisplayTextsAndGiveTheirResults) {
  Dialog_SetCaption("Holdout");
  Value three = Value::MakeReal(3), half = Value::MakeReal(2.5), hashes = Text("a#b\\#c");
  for (Value* v : {&three, &half, &hashes}) {
    Value r = Call("show_message", {v});
    EXPECT_TRUE(r.Is(ValueKind::Undefined));
  }
  ASSERT_EQ(g_asked.size(), 3u);
  EXPECT_EQ(g_asked[0].text, "3");
  EXPECT_EQ(g_asked[1].text, "2.50");
  EXPECT_EQ(g_asked[2].text, "a\rb#c");
  EXPECT_EQ(g_asked[0].caption, "Holdout");

  g_answers = {DialogAnswer{false, "", ""}};
  // A No answer makes show_question return 0.
  EXPECT_EQ(Real("show_question", {1}), 0);
  Value prompt = Text("Your age?");
  Value dflt = Value::MakeReal(7);
  g_answers = {DialogAnswer{true, "41 years", ""}};
  // "41 years" gives 41 from its leading digits, and the real default 7 is offered as the text
  // "7"; Cancel makes get_integer undefined but get_string an empty string.
  Value r = Call("get_integer", {&prompt, &dflt});
  EXPECT_TRUE(r.Is(ValueKind::Real) && r.real == 41);
  EXPECT_EQ(g_asked.back().defaultText, "7");
  g_answers = {DialogAnswer{false, "", ""}};
  r = Call("get_integer", {&prompt, &dflt});
  EXPECT_TRUE(r.Is(ValueKind::Undefined));
  g_answers = {DialogAnswer{false, "", ""}};
  r = Call("get_string", {&prompt, &dflt});
  EXPECT_EQ(std::string(Value_GetStringText(&r) ? Value_GetStringText(&r) : "?"), "");
  Release(r);
  g_answers = {DialogAnswer{true, "Ann", ""}};
  r = Call("get_string", {&prompt, &dflt});
  EXPECT_EQ(std::string(Value_GetStringText(&r) ? Value_GetStringText(&r) : "?"), "Ann");
  Release(r);

  Value user = Text("u"), pass = Text("p");
  // Asynchronous built-ins return the request id as a real at once; each of the two queued
  // requests then takes one Deliver.
  r = Call("get_login_async", {&user, &pass});
  EXPECT_TRUE(r.Is(ValueKind::Real) && r.real >= 0);
  r = Call("get_string_async", {&prompt, &dflt});
  EXPECT_TRUE(r.Is(ValueKind::Real));
  Deliver();
  Deliver();
  EXPECT_EQ(g_delivered.size(), 2u);
  // Releases the string values made by Text; the reals need none.
  for (Value* v : {&hashes, &prompt, &user, &pass}) Release(*v);
}

}  // namespace

// The same dialogs in windows of our own, driven by SDL events as a player would answer them.
namespace {

using namespace dialog_events;

// No hook and windows on: each dialog opens an actual window that the tests drive with SDL events.
// The open hook some tests install is cleared before the base teardown.
class DialogWindowQueueTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    Dialog_SetHook(nullptr);
    Dialog_UseWindows(true);
  }
  void TearDown() override {
    DialogWindow_SetOpenHook(nullptr);
    DialogTest::TearDown();
  }
};

// Only the input's window opens and the question waits. Typing "e" after the default "Ann" and
// Enter delivers "Anne"; Escape on the question prints IDCANCEL, delivers an empty result with
// status 0 and leaves no window open. Steps with nothing answered deliver nothing and do not
// block.
TEST_F(DialogWindowQueueTest, AsynchronousWindowsAreModelessAndOpenOneAtATime) {
  const int32_t input = Dialog_InputQueryAsync("Cap", "Name?", "Ann");
  const int32_t question = Dialog_QuestionAsync("Cap", "Sure?");
  EXPECT_EQ(DialogWindow_OpenCount(), 1);
  const uint32_t first = Dialog_OpenWindowId();
  ASSERT_NE(first, 0u);
  Deliver();  // nothing answered yet: the game goes on, nothing is delivered
  Deliver();
  EXPECT_TRUE(g_delivered.empty());
  Type(first, "e");
  Key(first, SDLK_RETURN);
  Deliver();
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].id, std::to_string(input));
  EXPECT_EQ(g_delivered[0].result, "Anne");
  EXPECT_EQ(g_delivered[0].status, "1");
  // The question opened while the input's event was delivered.
  const uint32_t second = Dialog_OpenWindowId();
  ASSERT_NE(second, 0u);
  EXPECT_EQ(DialogWindow_OpenCount(), 1);
  Key(second, SDLK_ESCAPE);
  testing::internal::CaptureStdout();
  Deliver();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Finished dialog - IDCANCEL\n");
  ASSERT_EQ(g_delivered.size(), 2u);
  EXPECT_EQ(g_delivered[1].id, std::to_string(question));
  EXPECT_EQ(g_delivered[1].result, "");
  EXPECT_EQ(g_delivered[1].status, "0");
  EXPECT_EQ(DialogWindow_OpenCount(), 0);
}

// The modal dialog's window gets its answer as soon as it opens; the asynchronous one stays.
uint32_t g_asyncWindow = 0;
// Installed as the open hook: it leaves the asynchronous window alone and types into and confirms
// any other window as it opens.
void AnswerTheModalOne(DialogWindow& w) {
  if (w.WindowId() == g_asyncWindow) return;
  Type(w.WindowId(), "modal");
  Key(w.WindowId(), SDLK_RETURN);
}

// The asynchronous window's id is stored before the hook is installed, so the hook answers only
// the modal window. The typed but unconfirmed "async" is delivered only after Enter, unchanged by
// the modal one.
TEST_F(DialogWindowQueueTest, AModalWindowNeverCompletesTheAsynchronousRequest) {
  const int32_t id = Dialog_InputQueryAsync("Cap", "First?", "");
  g_asyncWindow = Dialog_OpenWindowId();
  Type(g_asyncWindow, "async");  // typed, not yet confirmed
  DialogWindow_SetOpenHook(AnswerTheModalOne);
  std::string typed;
  EXPECT_TRUE(Dialog_ShowInputQuery("Cap", "Second?", "", &typed));
  EXPECT_EQ(typed, "modal");
  Deliver();
  EXPECT_TRUE(g_delivered.empty());
  Key(g_asyncWindow, SDLK_RETURN);
  Deliver();
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].id, std::to_string(id));
  EXPECT_EQ(g_delivered[0].result, "async");
}

// Tab moves to the password box, so "#1" is appended to "pw" as typed, its hash not turned into a
// line break; the name stays "ann" and the status is 4.
TEST_F(DialogWindowQueueTest, LoginWindowDeliversNameAndPasswordAndDropsTheWindowWithTheRequest) {
  const int32_t id = Dialog_LoginAsync("ann", "pw");
  const uint32_t window = Dialog_OpenWindowId();
  ASSERT_NE(window, 0u);
  Key(window, SDLK_TAB);
  Type(window, "#1");
  Key(window, SDLK_RETURN);
  Deliver();
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].id, std::to_string(id));
  EXPECT_EQ(g_delivered[0].username, "ann");
  EXPECT_EQ(g_delivered[0].password, "pw#1");
  EXPECT_EQ(g_delivered[0].status, "4");
  // A request dropped before it was answered takes its window with it.
  Dialog_MessageAsync("Cap", "Bye");
  EXPECT_EQ(DialogWindow_OpenCount(), 1);
  // Freeing the requests closes the message's open window and leaves no open window id.
  AsyncRequests_Free();
  EXPECT_EQ(DialogWindow_OpenCount(), 0);
  EXPECT_EQ(Dialog_OpenWindowId(), 0u);
}

}  // namespace
