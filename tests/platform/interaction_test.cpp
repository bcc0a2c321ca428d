// The interaction category: its registration order, the splash settings and show calls, the
// legacy console lines, the error call and the file-name dialogs answered through the hook.
#include "engine/platform/interaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/memory_manager.h"
#include "engine/host/dialog_window.h"
#include "engine/platform/dialogs.h"
#include "engine/platform/input.h"
#include "engine/platform/save_area.h"
#include "engine/world/header_chunk.h"
#include "tests/core/builtin_test_support.h"
#include "tests/platform/dialog_events.h"
#include "tests/platform/save_area_fixture.h"

namespace {

// The category as the runner registers it: every name with its argument count, in order.
constexpr const char* kExpectedOrder =
    "splash_set_caption (1), splash_set_fullscreen (1), splash_set_border (1), splash_set_size (2), "
    "splash_set_adapt (1), splash_set_top (1), splash_set_color (1), splash_set_main (1), splash_set_scale (1), "
    "splash_set_cursor (1), splash_set_interrupt (1), splash_set_stop_key (1), splash_set_stop_mouse (1), "
    "splash_show_video (2), splash_show_image (2), splash_show_text (2), show_image (3), show_video (3), "
    "show_text (4), show_message (1), show_question (1), show_message_async (1), show_question_async (1), "
    "show_error (2), show_info (0), load_info (1), highscore_show (1), highscore_set_background (1), "
    "highscore_set_border (1), highscore_set_font (3), highscore_set_strings (3), highscore_set_colors (3), "
    "highscore_show_ext (7), highscore_clear (0), highscore_add (2), highscore_add_current (0), "
    "highscore_value (1), highscore_name (1), draw_highscore (4), show_message_ext (4), message_background (1), "
    "message_button (1), message_alpha (1), message_text_font (4), message_button_font (4), "
    "message_input_font (4), message_mouse_color (1), message_input_color (1), message_position (2), "
    "message_size (2), message_caption (2), show_menu (2), show_menu_pos (4), get_integer (2), "
    "get_integer_async (2), get_string (2), get_string_async (2), get_login_async (2), get_color (1), "
    "get_open_filename (2), get_save_filename (2), get_open_filename_ext (4), get_save_filename_ext (4), "
    "get_directory (1), get_directory_alt (2), keyboard_get_numlock (0), keyboard_set_numlock (1), "
    "keyboard_key_press (1), keyboard_key_release (1), keyboard_set_map (2), keyboard_get_map (1), "
    "keyboard_unset_map (0), keyboard_check (1), keyboard_check_pressed (1), keyboard_check_released (1), "
    "keyboard_check_direct (1), mouse_check_button (1), mouse_check_button_pressed (1), "
    "mouse_check_button_released (1), mouse_wheel_up (0), mouse_wheel_down (0), joystick_exists (1), "
    "joystick_direction (1), joystick_name (1), joystick_axes (1), joystick_buttons (1), joystick_has_pov (1), "
    "joystick_check_button (2), joystick_xpos (1), joystick_ypos (1), joystick_zpos (1), joystick_rpos (1), "
    "joystick_upos (1), joystick_vpos (1), joystick_pov (1), keyboard_clear (1), mouse_clear (1), io_clear (0), "
    "io_handle (0), device_mouse_dbclick_enable (1), keyboard_wait (0), mouse_wait (0), "
    "browser_input_capture (1)";


// The query the hook received last, and the answer the hook will give next.
DialogQuery g_lastQuery;
DialogAnswer g_nextAnswer;
std::string g_hookMovesTo;  // a folder the hook makes current, as a real dialog may
// Stands in for a real dialog: it records the query, can change the working folder as a chooser
// might, and returns the prepared answer.
DialogAnswer FileHook(const DialogQuery& q) {
  g_lastQuery = q;
  if (!g_hookMovesTo.empty()) std::filesystem::current_path(g_hookMovesTo);
  return g_nextAnswer;
}

class InteractionTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // Empties the function table and registers only this category, so table positions start with
    // its first name.
    Function_Free();
    Interaction_Reset();
    Input_Reset();
    Dialog_Reset();
    RegisterInteractionFunctions();
    // Puts a known query in place, so a call that never reaches the hook cannot pass with a query
    // left over from an earlier test.
    g_lastQuery = DialogQuery{DialogKind::Message, "", "", ""};
    g_nextAnswer = DialogAnswer{};
    g_hookMovesTo.clear();
  }
  void TearDown() override {
    Dialog_Reset();
    Interaction_Reset();
    Input_Reset();
    BuiltinTest::TearDown();
  }
  static Value Str(const char* s) {
    Value v = Value::MakeUndefined();
    Value_SetString(&v, s);
    return v;
  }
  // Releases the value after reading it; "<not a string>" marks a result of another kind.
  static std::string TextOf(Value& v) {
    std::string out = Value_GetStringText(&v) ? Value_GetStringText(&v) : "<not a string>";
    Release(v);
    return out;
  }
  // A key held in the step state; the "clearing" built-ins must drop it.
  static void HoldKey() {
    IO_StartStep();  // the first step takes the pending state from the step state
    // Key 'A' goes into the pending state; the second step below moves it into the step state,
    // where IO_KeyDown sees it.
    IO_OnKeyDown('A', false);
    IO_StartStep();
    ASSERT_TRUE(IO_KeyDown('A'));
  }
  // Calls a setting built-in with reals; it gives no result.
  static void Set(const char* name, std::vector<double> numbers) {
    std::vector<Value> values;
    for (double n : numbers) values.push_back(Value::MakeReal(n));
    // The pointers are taken only after values is complete, because a push_back that reallocates
    // would leave pointers taken earlier dangling.
    std::vector<Value*> args;
    for (Value& v : values) args.push_back(&v);
    Value r = Call(name, args);
    EXPECT_TRUE(r.Is(ValueKind::Undefined)) << name;
  }
  // Runs a file dialog built-in with texts for its arguments.
  static std::string FileCall(const char* name, std::vector<std::string> texts) {
    std::vector<Value> values;
    for (const std::string& t : texts) values.push_back(Str(t.c_str()));
    std::vector<Value*> args;
    for (Value& v : values) args.push_back(&v);
    Value r = Call(name, args);
    for (Value& v : values) Release(v);
    return TextOf(r);
  }

  // A scratch folder for the files and dialogs below; Top() is its root.
  ScratchSaveArea area_;
};

TEST_F(InteractionTest, RegistersTheCategoryInItsOrderOnceEachWithItsFlags) {
  std::vector<std::string> expected;
  std::vector<int> counts;
  std::stringstream list(kExpectedOrder);
  std::string item;
  // Each item looks like " splash_set_size (2)". Cutting one character before "(" drops the space
  // before it, the erase drops the leading space, and stoi("2)") stops at ")" and gives 2.
  while (std::getline(list, item, ',')) {
    const size_t open = item.find('(');
    std::string name = item.substr(0, open - 1);
    name.erase(0, name.find_first_not_of(' '));
    expected.push_back(name);
    counts.push_back(std::stoi(item.substr(open + 1)));
  }
  // The parsed list must hold 103 entries, so a damaged kExpectedOrder cannot shrink what is
  // checked.
  ASSERT_EQ(expected.size(), 103u);

  // Every registered entry, in table order (the math registrar of the fixture comes first).
  Function_Free();
  RegisterInteractionFunctions();
  size_t at = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    // Values GetInfo never produces, so a field it fails to fill shows up as a mismatch.
    int32_t argc = -2, flag = -1;
    Function_GetInfo(int32_t(at), &entry, &handler, &argc, &flag);
    ASSERT_NE(entry, nullptr) << expected[i];
    EXPECT_EQ(std::string(entry->name), expected[i]) << "place " << at;
    EXPECT_EQ(argc, counts[i]) << expected[i];
    // Only the first 19 entries carry flag 1: the 13 splash_set_* calls, the three splash_show_*
    // calls, and show_image, show_video and show_text.
    EXPECT_EQ(flag, i < 19 ? 1 : 0) << expected[i];
    EXPECT_NE(handler, nullptr) << expected[i];
    ++at;
  }
  // Nothing else and nothing twice.
  EXPECT_EQ(Function_Count(), int32_t(at));
  EXPECT_EQ(Interaction_Order().size(), at);
}

// The caption is read from the header when the functions are registered, which is why the test
// registers again after setting the name.
TEST_F(InteractionTest, RegistrationTakesTheDialogCaptionFromTheHeader) {
  Header().displayName = "Holdout Survivors";
  Function_Free();
  RegisterInteractionFunctions();
  EXPECT_EQ(Dialog_Caption(), "Holdout Survivors");
}

TEST_F(InteractionTest, LegacyCallsWriteTheirLineExactly) {
  const struct {
    const char* name;
    int argc;
    const char* line;
    const char* result;  // "undefined", a number, or '' for the empty string
    bool clears;
  } cases[] = {
      {"show_info", 0, "show_info(str) not supported\n", "undefined", true},
      {"load_info", 1, "load_info(str) not supported\n", "0", false},
      {"show_message_ext", 4, "show_message_ext(str,but1,but2,but3) not impleneted\n", "1", true},
      {"show_menu", 2, "show_menu(str,default) not implemented.\n", "0", true},
      {"show_menu_pos", 4, "show_menu_pos(X,Y,str,default) not implemented.\n", "0", true},
      {"get_color", 1, "get_color(def) is not implemented\n", "0", true},
      {"get_directory", 1, "get_directory(dname) not implemented.\n", "''", true},
      {"get_directory_alt", 2, "get_directory_alt(capt,root) not implemented.\n", "''", true},
      {"message_background", 1, "message_background(back) not impleneted\n", "undefined", false},
      {"message_button", 1, "message_button(spr) not impleneted\n", "undefined", false},
      {"message_alpha", 1, "message_alpha(alpha) not impleneted\n", "undefined", false},
      {"message_text_font", 4, "message_text_font(name,size,color,style) not impleneted\n", "undefined", false},
      {"message_button_font", 4, "message_button_font(name,size,color,style) not impleneted\n", "undefined", false},
      {"message_input_font", 4, "message_input_font(name,size,color,style) not impleneted\n", "undefined", false},
      {"message_mouse_color", 1, "message_mouse_color(col) not impleneted\n", "undefined", false},
      {"message_input_color", 1, "message_input_color(col) not impleneted\n", "undefined", false},
      {"message_position", 2, "message_position(x,y) not impleneted\n", "undefined", false},
      {"message_size", 2, "message_size(w,h)not impleneted\n", "undefined", false},
      {"message_caption", 2, "message_caption(show,str) not impleneted\n", "undefined", false},
  };
  // Each legacy call gets all-1 real arguments while a key is held; the test checks its exact
  // console line, its result, and whether it empties the input state.
  for (const auto& c : cases) {
    HoldKey();
    std::vector<Value> values(size_t(c.argc), Value::MakeReal(1));
    std::vector<Value*> args;
    for (Value& v : values) args.push_back(&v);
    testing::internal::CaptureStdout();
    Value r = Call(c.name, args);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.name;
    // Renders the result the way the table writes it: "undefined", the integer of a real, or the
    // text in quotes.
    const std::string result = r.Is(ValueKind::Undefined) ? "undefined"
                               : r.Is(ValueKind::Real)    ? std::to_string(int(r.real))
                                                          : "'" + TextOf(r) + "'";
    EXPECT_EQ(result, c.result) << c.name;
    // A call that clears drops the held key; the others leave it down.
    EXPECT_EQ(IO_KeyDown('A'), !c.clears) << c.name;
    // Resets the input layer, so the next HoldKey again starts with a first step.
    Input_Reset();
  }
}

TEST_F(InteractionTest, SplashSettingsAreStoredAndTheShowCallsSetScreenModes) {
  // A default-built SplashSettings shows the starting values: 640 wide, main window, not full
  // screen, scale -1.
  const SplashSettings start;
  EXPECT_EQ(start.width, 640);
  EXPECT_TRUE(start.mainWindow && !start.fullScreen && start.scale == -1);

  Value caption = Str("Intro");
  Call("splash_set_caption", {&caption});
  Release(caption);
  Set("splash_set_size", {320, 200});
  Set("splash_set_color", {0xFF00FF});
  Set("splash_set_scale", {1.5});
  Set("splash_set_border", {0});
  Set("splash_set_stop_mouse", {0});
  const SplashSettings& s = Splash_Settings();
  EXPECT_EQ(s.caption, "Intro");
  EXPECT_EQ(s.width, 320);
  EXPECT_EQ(s.height, 200);
  EXPECT_EQ(s.colour, 0xFF00FF);
  EXPECT_EQ(s.scale, 1.5);
  EXPECT_FALSE(s.border);
  EXPECT_FALSE(s.stopByMouse);
  // stop_key was never set, so it keeps its default while stop_mouse is turned off.
  EXPECT_TRUE(s.stopByKey);

  // show_image full screen: full screen on, main window off; show_video returns at once, sets
  // nothing and empties the input state.
  Value file = Str("intro.png"), on = Value::MakeReal(1), off = Value::MakeReal(0), delay = Value::MakeReal(100);
  // show_image(file, 1, 100): the second argument turns full screen on and the main window off.
  Value r = Call("show_image", {&file, &on, &delay});
  EXPECT_TRUE(r.Is(ValueKind::Undefined));
  EXPECT_TRUE(s.fullScreen);
  EXPECT_FALSE(s.mainWindow);
  HoldKey();
  // show_video(file, 0, 1) turns full screen off and the main window back on, then returns at
  // once.
  r = Call("show_video", {&file, &off, &on});
  EXPECT_TRUE(r.Is(ValueKind::Undefined));
  EXPECT_FALSE(s.fullScreen);
  EXPECT_TRUE(s.mainWindow);
  EXPECT_FALSE(IO_KeyDown('A'));
  Value colour = Value::MakeReal(0x123456);
  // show_text takes its colour into the splash settings and turns full screen on again.
  Call("show_text", {&file, &on, &colour, &delay});
  EXPECT_EQ(s.colour, 0x123456);
  EXPECT_TRUE(s.fullScreen);
  Release(file);
  EXPECT_TRUE(Platform_ShowVideo() && Platform_ShowImage() && Platform_ShowText());
  EXPECT_FALSE(Platform_NeedsByteSwap());
}

TEST_F(InteractionTest, ShowErrorReportsThroughTheErrorReport) {
  Value text = Str("Map file is damaged"), abort = Value::MakeReal(0);
  Call("show_error", {&text, &abort});
  EXPECT_NE(LastReport().find("Map file is damaged"), std::string::npos) << LastReport();
  Release(text);
}

TEST_F(InteractionTest, FilterPairsAndDefaultExtensions) {
  const struct {
    const char *filter, *extension, *pairs;
  } cases[] = {
      {"Saves|*.sav", "sav", "Saves=*.sav;"},
      {"Text files|*.txt|All files|*.*", "txt", "Text files=*.txt;All files=*.*;"},
      {"*.sav", "", "*.sav=;"},
      {"", "", ""},
      {"Any|*", "", "Any=*;"},
      {"Maps|maps/*.map", "map", "Maps=maps/*.map;"},
      {"Odd|x|Text|*.txt", "txt", "Odd=x;Text=*.txt;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileDialog_DefaultExtension(c.filter), c.extension) << c.filter;
    std::string pairs;
    for (const auto& [description, pattern] : FileDialog_FilterPairs(c.filter)) pairs += description + "=" + pattern + ";";
    EXPECT_EQ(pairs, c.pairs) << c.filter;
  }
}

TEST_F(InteractionTest, AChosenPathIsReadableOutsideBothFoldersAndCancelAddsNothing) {
  Dialog_SetHook(FileHook);
  const std::string outside = area_.Top() + "/work/picked.txt";
  std::ofstream(outside) << "picked";
  const std::string other = area_.Top() + "/work/other.txt";
  std::ofstream(other) << "other";
  int32_t size = 0;
  // Before any dialog has picked the file, a file outside the game's folders cannot be read.
  void* block = LoadSave_ReadBundleFile(outside.c_str(), &size);
  ASSERT_EQ(block, nullptr);  // not yet picked

  // The first answer field false means cancelled: the call returns "" and the path is not
  // whitelisted.
  g_nextAnswer = DialogAnswer{false, outside, ""};
  EXPECT_EQ(FileCall("get_open_filename", {"Text|*.txt", "picked.txt"}), "");
  EXPECT_FALSE(Whitelist_Match(Whitelist::Open, outside.c_str()));

  g_nextAnswer = DialogAnswer{true, outside, ""};
  // The hook changes the working folder during the dialog, to check that the call puts it back
  // afterwards.
  g_hookMovesTo = area_.Top() + "/work";
  const auto before = std::filesystem::current_path();
  EXPECT_EQ(FileCall("get_open_filename", {"Text|*.txt", "picked.txt"}), outside);
  EXPECT_EQ(std::filesystem::current_path(), before);  // the dialog's folder change is undone
  EXPECT_EQ(g_lastQuery.kind, DialogKind::OpenFile);
  EXPECT_EQ(g_lastQuery.defaultText, "picked.txt");
  EXPECT_EQ(g_lastQuery.extension, "");  // open dialogs propose none
  // Once the file has been picked and accepted, it reads back whole through the bundle reader.
  block = LoadSave_ReadBundleFile(outside.c_str(), &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(block), size_t(size)), "picked");
  MemoryManager::Free(block);
  // An exact entry: the file beside it stays closed, and writing is not opened by reading.
  EXPECT_EQ(LoadSave_ReadBundleFile(other.c_str(), &size), nullptr);
  EXPECT_FALSE(Whitelist_Match(Whitelist::Save, outside.c_str()));
}

TEST_F(InteractionTest, SaveDialogsProposeAndAddTheDefaultExtension) {
  Dialog_SetHook(FileHook);
  const std::string folder = area_.Top() + "/work/";
  const struct {
    const char* filter;
    const char* typed;
    const char* chosen;
  } cases[] = {
      {"Saves|*.sav", "slot1", "slot1.sav"},
      {"Saves|*.sav", "slot2.bak", "slot2.bak"},
      {"Saves", "slot3", "slot3"},
  };
  // The arguments are filter, default name, start folder and caption. "slot1" gets ".sav" from the
  // filter, "slot2.bak" keeps its own extension, and a filter with no pattern adds nothing.
  for (const auto& c : cases) {
    g_nextAnswer = DialogAnswer{true, folder + c.typed, ""};
    const std::string path =
        FileCall("get_save_filename_ext", {c.filter, "game", area_.Top() + "/work", "Save the game"});
    EXPECT_EQ(path, folder + c.chosen) << c.filter;
    EXPECT_EQ(g_lastQuery.kind, DialogKind::SaveFile);
    EXPECT_EQ(g_lastQuery.caption, "Save the game");
    EXPECT_EQ(g_lastQuery.folder, area_.Top() + "/work");
    // The chosen save path was whitelisted for writing, so writing it succeeds.
    EXPECT_TRUE(LoadSave_WriteFile(path.c_str(), "x", 1)) << path;
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }
  // Without a hook there is no dialog here: cancelled, and nothing is whitelisted.
  Dialog_SetHook(nullptr);
  // Captures and discards the console output of the hookless call.
  testing::internal::CaptureStdout();
  EXPECT_EQ(FileCall("get_save_filename", {"Saves|*.sav", "x"}), "");
  testing::internal::GetCapturedStdout();
}

TEST_F(InteractionTest, TheFileFieldHoldsAtMost259Units) {
  Dialog_SetHook(FileHook);
  g_nextAnswer = DialogAnswer{false, "", ""};
  // A 300-character default name reaches the dialog cut to 259 units.
  FileCall("get_open_filename", {"", std::string(300, 'a')});
  EXPECT_EQ(g_lastQuery.defaultText, std::string(259, 'a'));
  // Whole characters: a four-byte character counts twice and is not split.
  std::string name = std::string(258, 'b') + "\xF0\x9F\x98\x80";
  FileCall("get_open_filename", {"", name});
  EXPECT_EQ(g_lastQuery.defaultText, std::string(258, 'b'));
  // 257 plus 2 makes exactly 259, so the name passes whole.
  name = std::string(257, 'c') + "\xF0\x9F\x98\x80";
  FileCall("get_open_filename", {"", name});
  EXPECT_EQ(g_lastQuery.defaultText, name);
}

// File dialogs with a display and no hook: the desktop's chooser when one is on PATH (here fake
// ones that record the arguments they get and answer what the test tells them), else a window
// of our own.
class DesktopFileDialogTest : public InteractionTest {
 protected:
  void SetUp() override {
    InteractionTest::SetUp();
    // The fixture's Dialog_Reset leaves windows off; these tests turn them on.
    Dialog_UseWindows(true);  // as with a display
    bin_ = area_.Top() + "/bin";
    std::filesystem::create_directories(bin_);
    // PATH points only at bin_, so only the fake choosers installed below can be found.
    path_.Set(bin_);
    record_.Set(area_.Top() + "/record");
    answer_.Set("");
    // Status 0 means each fake chooser reports a pick unless a test sets another status.
    status_.Set("0");
  }
  void TearDown() override {
    DialogWindow_SetOpenHook(nullptr);
    InteractionTest::TearDown();
  }
  // A chooser on PATH that writes its name and arguments (each ended by a zero byte) to
  // $CHOOSER_RECORD.<name>, prints $CHOOSER_ANSWER and ends with $CHOOSER_STATUS.
  void Install(const char* name) {
    const std::string file = bin_ + "/" + name;
    std::ofstream(file) << "#!/bin/sh\n"
                           "printf '%s\\0' \"${0##*/}\" \"$@\" > \"$CHOOSER_RECORD.${0##*/}\"\n"
                           "printf '%s\\n' \"$CHOOSER_ANSWER\"\n"
                           "exit \"$CHOOSER_STATUS\"\n";
    // The script must be executable for a lookup through PATH to run it.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  // What the chooser of that name received; empty when it did not run.
  std::vector<std::string> Received(const char* name) {
    // Splits the record on zero bytes and then deletes it, so the next call starts with no record.
    std::ifstream in(area_.Top() + "/record." + name, std::ios::binary);
    std::vector<std::string> out;
    std::string item;
    while (std::getline(in, item, '\0')) out.push_back(item);
    std::filesystem::remove(area_.Top() + "/record." + name);
    return out;
  }

  std::string bin_;
  EnvVar path_{"PATH"}, record_{"CHOOSER_RECORD"}, answer_{"CHOOSER_ANSWER"}, status_{"CHOOSER_STATUS"};
};

using Args = std::vector<std::string>;

TEST_F(DesktopFileDialogTest, ZenityGetsEachTextAsOneArgumentAndGivesThePath) {
  Install("zenity");
  const std::string work = area_.Top() + "/work";
  const std::string chosen = work + "/picked map.map";
  std::ofstream(chosen) << "map";
  answer_.Set(chosen);
  // Shell syntax in the name, the filter and a title starting with "-" must each reach the chooser
  // as one literal argument, with nothing run by a shell.
  const std::string hostileName = "$(touch pwned) a;b `id`.map";
  EXPECT_EQ(FileCall("get_open_filename_ext",
                     {"Maps; rm -rf ~|*.map;*.mp|All `id`|*.*", hostileName, work, "-Pick 'one'"}),
            chosen);
  // For zenity, the ";" between patterns becomes a space, each filter becomes "description |
  // patterns", and the start is the folder joined with the name.
  EXPECT_EQ(Received("zenity"), (Args{"zenity", "--file-selection", "--title=-Pick 'one'",
                                      "--filename=" + work + "/" + hostileName,
                                      "--file-filter=Maps; rm -rf ~ | *.map *.mp", "--file-filter=All `id` | *.*"}));
  EXPECT_TRUE(Whitelist_Match(Whitelist::Open, chosen.c_str()));
  // The command inside the name never ran, so no file named pwned was created.
  EXPECT_FALSE(std::filesystem::exists(area_.Top() + "/prog/pwned"));

  // A save: the chooser asks before overwriting; a name without an extension gets the filter's.
  answer_.Set(work + "/slot");
  // A save adds --save and --confirm-overwrite; the returned "slot" gets ".sav" from the filter.
  EXPECT_EQ(FileCall("get_save_filename", {"Saves|*.sav", "slot"}), work + "/slot.sav");
  EXPECT_EQ(Received("zenity"),
            (Args{"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=slot",
                  "--file-filter=Saves | *.sav"}));
  EXPECT_TRUE(Whitelist_Match(Whitelist::Save, (work + "/slot.sav").c_str()));

  // Cancelled (zenity ends with 1): nothing, and nothing is opened.
  status_.Set("1");
  answer_.Set(work + "/other.map");
  // With the filter and name both empty, only --file-selection is passed; exit status 1 is a
  // cancel, so the path is returned empty and stays off the whitelist.
  EXPECT_EQ(FileCall("get_open_filename", {"", ""}), "");
  EXPECT_EQ(Received("zenity"), (Args{"zenity", "--file-selection"}));
  EXPECT_FALSE(Whitelist_Match(Whitelist::Open, (work + "/other.map").c_str()));
}

TEST_F(DesktopFileDialogTest, KdialogServesWhenZenityIsMissingAndZenityWinsWhenBothAreThere) {
  Install("kdialog");
  const std::string work = area_.Top() + "/work";
  answer_.Set(work + "/a.map");
  EXPECT_EQ(FileCall("get_open_filename_ext", {"Maps|*.map;*.mp|All|*.*", "a.map", work, "Pick"}), work + "/a.map");
  // kdialog takes the title as two arguments and its filters as "patterns|description" lines
  // joined by newlines.
  EXPECT_EQ(Received("kdialog"), (Args{"kdialog", "--title", "Pick", "--getopenfilename", work + "/a.map",
                                       "*.map *.mp|Maps\n*.*|All"}));
  // A start that begins with "-" is never taken for an option; no start at all is the current folder.
  answer_.Set(work + "/s.sav");
  FileCall("get_save_filename", {"Saves|*.sav", "--help"});
  // "./" is put in front of "--help", so kdialog sees a path and not an option.
  EXPECT_EQ(Received("kdialog"), (Args{"kdialog", "--getsavefilename", "./--help", "*.sav|Saves"}));
  FileCall("get_open_filename", {"", ""});
  EXPECT_EQ(Received("kdialog"), (Args{"kdialog", "--getopenfilename", "."}));

  Install("zenity");
  FileCall("get_open_filename", {"", ""});
  // Two recorded items, the name and --file-selection, show that zenity ran.
  EXPECT_EQ(Received("zenity").size(), 2u);
  EXPECT_TRUE(Received("kdialog").empty());

  // Without a display the chooser is not started: the dialog answers as cancelled.
  Dialog_UseWindows(false);
  testing::internal::CaptureStdout();
  EXPECT_EQ(FileCall("get_open_filename", {"", "x"}), "");
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(Received("zenity").empty());
}

// The window of our own, driven as a player would: what each window the dialog opens is sent.
std::vector<std::function<void(DialogWindow&)>> g_drives;
std::vector<std::vector<std::string>> g_seenEntries;
// Records the window's entries and runs the next action; when no action is left it presses Escape,
// so the dialog cannot wait forever.
void Drive(DialogWindow& w) {
  g_seenEntries.push_back(w.Entries());
  if (g_drives.empty()) {
    dialog_events::Key(w.WindowId(), SDLK_ESCAPE);
    return;
  }
  const auto drive = g_drives.front();
  g_drives.erase(g_drives.begin());
  drive(w);
}
// Clicks the entry of that name.
void ClickEntry(DialogWindow& w, const std::string& name) {
  const auto& entries = w.Entries();
  // A name not in the list gives an index one past the end; the assert on the rectangle's width
  // stops the click in that case.
  const size_t i = size_t(std::find(entries.begin(), entries.end(), name) - entries.begin());
  const SDL_Rect r = w.EntryRect(i);
  ASSERT_GT(r.w, 0) << name;
  // Presses and releases near the left edge at the vertical middle of the entry.
  dialog_events::Button(w.WindowId(), true, r.x + 4, r.y + r.h / 2);
  dialog_events::Button(w.WindowId(), false, r.x + 4, r.y + r.h / 2);
}

TEST_F(DesktopFileDialogTest, WithoutAChooserAWindowOfOurOwnListsTheFolderAndTakesAPath) {
  const std::string work = area_.Top() + "/work";
  std::filesystem::create_directories(work + "/sub");
  // b.MAP is listed under the "*.map" filter below next to c.map, while a.txt is left out.
  for (const char* name : {"b.MAP", "a.txt", "sub/deep.map", "c.map"}) std::ofstream(work + "/" + name) << name;
  DialogWindow_SetOpenHook(Drive);
  g_seenEntries.clear();

  // Into the subfolder, then a file chosen by a click and taken with Enter.
  g_drives = {[](DialogWindow& w) {
    ClickEntry(w, "sub/");
    // Pumps the click so the window moves into sub/ before deep.map is looked up.
    w.Pump();
    ClickEntry(w, "deep.map");
    dialog_events::Key(w.WindowId(), SDLK_RETURN);
  }};
  EXPECT_EQ(FileCall("get_open_filename_ext", {"Maps|*.map|All|*.*", "", work, "Open a map"}), work + "/sub/deep.map");
  ASSERT_FALSE(g_seenEntries.empty());
  EXPECT_EQ(g_seenEntries[0], (Args{"../", "sub/", "b.MAP", "c.map"}));  // the first filter's files
  EXPECT_TRUE(Whitelist_Match(Whitelist::Open, (work + "/sub/deep.map").c_str()));

  // A typed name that does not exist keeps an open dialog open; Escape cancels.
  g_drives = {[](DialogWindow& w) {
    dialog_events::Type(w.WindowId(), "missing.map");
    dialog_events::Key(w.WindowId(), SDLK_RETURN);
    // Enter on a missing name leaves an open dialog in the Open state.
    EXPECT_EQ(w.Pump(), DialogWindowState::Open);
    dialog_events::Key(w.WindowId(), SDLK_ESCAPE);
  }};
  EXPECT_EQ(FileCall("get_open_filename_ext", {"", "", work, ""}), "");

  // Saving over a file asks; No goes back to the dialog, Yes takes it.
  g_seenEntries.clear();
  // Four windows in turn: the dialog, where Enter takes c.map; the overwrite question, where
  // Escape means No; the dialog again; and the question again, where Enter means Yes.
  g_drives = {[](DialogWindow& w) { dialog_events::Key(w.WindowId(), SDLK_RETURN); },  // the start: c.map
              [](DialogWindow& w) { dialog_events::Key(w.WindowId(), SDLK_ESCAPE); },  // No
              [](DialogWindow& w) { dialog_events::Key(w.WindowId(), SDLK_RETURN); },
              [](DialogWindow& w) { dialog_events::Key(w.WindowId(), SDLK_RETURN); }};  // Yes
  EXPECT_EQ(FileCall("get_save_filename_ext", {"Maps|*.map", "c.map", work, ""}), work + "/c.map");
  EXPECT_EQ(g_seenEntries.size(), 4u);
  EXPECT_TRUE(g_seenEntries[1].empty());  // the question has no entries
  // A new name in an existing folder needs no question.
  g_drives = {[](DialogWindow& w) {
    dialog_events::Type(w.WindowId(), "new");
    dialog_events::Key(w.WindowId(), SDLK_RETURN);
  }};
  // The typed "new" gets ".map" from the filter and needs no question, since no such file exists.
  EXPECT_EQ(FileCall("get_save_filename_ext", {"Maps|*.map", "", work + "/sub", ""}), work + "/sub/new.map");
}

}  // namespace
