// The built-in variables that do not depend on the instance: their ids in registration order,
// what each family writes and reads back with its rounding, and the side effects of the room,
// game-state, argument and input variables.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/console.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_arguments.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/value.h"
#include "engine/core/variable_access.h"
#include "engine/platform/system_info.h"
#include "engine/world/command_line.h"
#include "engine/world/date_time.h"
#include "engine/world/game_state.h"
#include "engine/world/global_variables.h"
#include "engine/world/header_chunk.h"
#include "engine/world/room.h"
#include "tests/world/world_model_fixture.h"

namespace {

// Records what the input rows ask of the platform and answers with what a test sets.
struct RecordingPlatform : PlatformServices {
  // Each setter call is appended as one text line, in call order, so InputRowsCallThePlatform can
  // compare the whole sequence at once, including calls that should not have happened.
  std::vector<std::string> calls;
  // The getters answer with lastChar, mouseButton and keyboardString, so a test sets these before
  // reading the matching input row.
  int lastChar = 0;
  int mouseButton = 0;
  std::string keyboardString = "typed";
  // Forwards to the global registration so that, once this platform is in the slot, the os_ rows
  // still appear after the input rows in the table order that the id test checks.
  void RegisterOSVariables() override { ::RegisterOSVariables(); }
  std::string GetSaveAreaPrefix() override { return "/save/area/"; }
  std::string GetTempDirectory() override { return "/tmp/run/"; }
  int IO_GetLastChar() override { return lastChar; }
  void IO_SetLastChar(int c) override { calls.push_back("IO_SetLastChar " + std::to_string(c)); }
  // The pointer refers to the member's buffer and stays valid only until keyboardString is
  // changed.
  const char* IO_GetKeyboardString() override { return keyboardString.c_str(); }
  void IO_SetKeyboardString(const char* text) override {
    calls.push_back(std::string("IO_SetKeyboardString ") + (text ? text : "<none>"));
  }
  // Adding 100 per device makes a read of any device other than 0 visible in the result: reading
  // mouse_button with mouseButton 2 gives 2 only for device 0.
  int IO_GetMouseButton(int device) override { return mouseButton + 100 * device; }
  void IO_SetMouseButton(int button, int device) override {
    calls.push_back("IO_SetMouseButton " + std::to_string(button) + " " + std::to_string(device));
  }
  void IO_SetMouseLastButton(int button, int device) override {
    calls.push_back("IO_SetMouseLastButton " + std::to_string(button) + " " + std::to_string(device));
  }
  void IO_SetCurrentKey(int key) override { calls.push_back("IO_SetCurrentKey " + std::to_string(key)); }
  void IO_SetLastKey(int key) override { calls.push_back("IO_SetLastKey " + std::to_string(key)); }
};

// Runs each test with the recording platform installed, three rooms loaded, room_ current and the
// game state freshly started.
class GlobalVariablesTest : public WorldModelTest {
 protected:
  void SetUp() override {
    WorldModelTest::SetUp();
    // The slot must be filled before Variable_InitBuiltins, because registration asks the current
    // platform for its variables.
    PlatformServiceSlot().Set(&platform_);
    Variable_InitBuiltins();  // again, with the recording platform's variables
    // Adds the object whose events append to log and call hook, which the lives, health and
    // nested-write tests rely on.
    AddHookObject();
    // With room order {2, 0, 1}, room_first reads 2 and room_last reads 1.
    header_.roomOrder = {2, 0, 1};
    // Only rooms 0 to 2 exist, so writing room 9 must fail.
    rooms_.resize(3);
    for (size_t r = 0; r < rooms_.size(); ++r) rooms_[r].name = "room" + std::to_string(r);
    // An assertion failure in SetUp ends the test before any of its body runs.
    ASSERT_TRUE(BuildAndLoad());
    Room_SetCurrent(&room_);
    // Restores score 0, lives -1, health 100 and the default captions that the state test expects
    // to read first.
    GameState_Init();
    ErrorSeen = false;
  }
  // Undoes SetUp roughly in reverse: the current room is unset before its instances are deleted,
  // and the platform slot is emptied only after the builtin table has been cleared.
  void TearDown() override {
    Room_SetCurrent(nullptr);
    room_.DeleteAllInstances();
    GameState_Init();
    GlobalVariables_Reset();
    RuntimeError_Reset();
    Variable_ClearBuiltins();
    PlatformServiceSlot().Set(nullptr);
    WorldModelTest::TearDown();
  }

  // A missing name records a failure but still returns the negative id, so the test continues and
  // the failing access shows up as well.
  static int32_t Id(const char* name) {
    const int32_t id = Variable_FindBuiltin(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  // The value read (the caller releases it); reads that fail give an unset value.
  static Value Read(const char* name, int32_t index = kArrayWholeValue) {
    Value out = Value::MakeUndefined();
    if (!Variable_GetValue(nullptr, Id(name), index, &out)) return Value::MakeUnset();
    return out;
  }
  // Returns v.real even when the kind check fails; reals hold nothing to release.
  static double Real(const char* name, int32_t index = kArrayWholeValue) {
    Value v = Read(name, index);
    EXPECT_TRUE(v.Is(ValueKind::Real)) << name;
    return v.real;
  }
  // A string value whose text is null reads as "", and the value is released after its text has
  // been copied.
  static std::string Text(const char* name) {
    Value v = Read(name);
    EXPECT_TRUE(v.Is(ValueKind::String)) << name;
    const char* text = Value_GetStringText(&v);
    std::string result = text ? text : "";
    Value_Free(&v);
    return result;
  }
  static bool Write(const char* name, double value, int32_t index = kArrayWholeValue) {
    Value v = Value::MakeReal(value);
    return Variable_SetValue(nullptr, Id(name), index, &v);
  }
  // Frees only this function's reference; a setter that keeps the string holds its own, as the
  // caption_lives refCount of 2 shows.
  static bool WriteText(const char* name, const char* text) {
    Value v = Value::MakeUndefined();
    Value_SetString(&v, text);
    const bool written = Variable_SetValue(nullptr, Id(name), kArrayWholeValue, &v);
    Value_Free(&v);
    return written;
  }
  // Empty when no error text has been recorded.
  static std::string LastError() { return LastErrorText && LastErrorText->text ? LastErrorText->text : ""; }
  // Reads the whole file; a missing file gives an empty string, so a find on it fails.
  std::string OutputLog() const {
    std::ifstream in(dir_ / "output.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  RecordingPlatform platform_;
  CRoom room_;
};

// Global rows come after the 84 instance variables, so the first global row, argument_relative,
// has id 84 and each later name one more.
TEST_F(GlobalVariablesTest, IdsFollowTheInstanceVariablesInTableOrder) {
  std::vector<std::string> names = {"argument_relative", "argument"};
  // argument, then argument0 to argument15, gives 18 argument rows before argument_count.
  for (int n = 0; n < 16; ++n) names.push_back("argument" + std::to_string(n));
  const char* rest[] = {
      "argument_count", "debug_mode", "pointer_invalid", "pointer_null", "undefined", "null",
      "room", "room_first", "room_last", "transition_kind", "transition_steps", "score", "lives", "health",
      "game_id", "game_guid", "game_display_name", "game_project_name", "game_save_id", "working_directory",
      "temp_directory", "program_directory", "instance_count", "instance_id", "room_width", "room_height",
      "room_caption", "room_speed", "room_persistent", "background_color", "background_showcolor",
      "background_colour", "background_showcolour",
      "background_visible", "background_foreground", "background_index", "background_x", "background_y",
      "background_width", "background_height", "background_htiled", "background_vtiled", "background_xscale",
      "background_yscale", "background_hspeed", "background_vspeed", "background_blend", "background_alpha",
      "view_enabled", "view_current", "view_visible", "view_xview", "view_yview", "view_wview", "view_hview",
      "view_xport", "view_yport", "view_wport", "view_hport", "view_angle", "view_hborder", "view_vborder",
      "view_hspeed", "view_vspeed", "view_object", "view_surface_id",
      "mouse_x", "mouse_y", "mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey",
      "keyboard_lastchar", "keyboard_string", "cursor_sprite", "show_score", "show_lives", "show_health",
      "caption_score", "caption_lives", "caption_health", "fps", "fps_real", "current_time", "current_year",
      "current_month", "current_day", "current_weekday", "current_hour", "current_minute", "current_second",
      "event_type", "event_number", "event_object", "event_action", "secure_mode", "error_occurred",
      "error_last", "application_surface",
      "os_type", "os_device", "os_version", "os_browser", "browser_width", "browser_height",
  };
  names.insert(names.end(), std::begin(rest), std::end(rest));
  constexpr int32_t kInstanceVariables = 84;
  // Checks the total first, so a missing or extra row fails here before any name is compared out
  // of place.
  ASSERT_EQ(Variable_BuiltinCount(), kInstanceVariables + int32_t(names.size()));
  for (size_t k = 0; k < names.size(); ++k)
    EXPECT_EQ(Variable_GetBuiltinName(kInstanceVariables + int32_t(k)), names[k]) << k;
  // The read-only rows have no setter.
  for (const char* name : {"argument_count", "room_first", "instance_id", "view_current", "fps", "os_type"})
    EXPECT_FALSE(Variable_GetBuiltin(Id(name))->settable) << name;
  for (const char* name : {"argument", "argument15", "room", "transition_steps", "caption_lives", "error_last"})
    EXPECT_TRUE(Variable_GetBuiltin(Id(name))->settable) << name;
}

TEST_F(GlobalVariablesTest, WritesReadBackWithTheirRounding) {
  // Integer rows round half to even (100.5 to 100, 3.5 to 4, 2.5 to 2, -2.5 to -2), float rows
  // keep float precision (0.1 reads as double(0.1f)), and health stays unrounded. Flags such as
  // room_persistent and view_visible are set by the rounded value, so 0.5 clears them, while
  // error_occurred compares the raw value, so 0.5 sets it and 0.49 does not. transition_steps
  // reads back 0 after a write of 5.
  const struct {
    const char* name;
    int32_t index;
    double written;
    double read;
  } cases[] = {
      {"room_width", kArrayWholeValue, 100.5, 100},  // ties to even
      {"room_height", kArrayWholeValue, 3.5, 4},
      {"room_speed", kArrayWholeValue, 0.6, 1},
      {"room_persistent", kArrayWholeValue, 0.6, 1},
      {"room_persistent", kArrayWholeValue, 0.5, 0},
      {"background_color", kArrayWholeValue, 16711935.4, 16711935},
      {"background_showcolor", kArrayWholeValue, 1.5, 1},
      {"background_visible", 3, 1, 1},
      {"background_index", 7, 4.5, 4},
      {"background_x", 2, 2.25, 2.25},
      {"background_alpha", 1, 0.1, double(0.1f)},  // single
      {"background_blend", 1, 255.5, 256},
      {"background_htiled", 4, 0.5, 0},
      {"view_enabled", kArrayWholeValue, 0.7, 1},
      {"view_visible", 2, 0.5, 0},  // rounds to 0 and clears
      {"view_xview", 1, 10.1, double(10.1f)},
      {"view_xport", 1, 10.5, 10},
      {"view_hborder", 6, -2.5, -2},
      {"view_object", 0, 100001.4, 100001},
      {"view_surface_id", 7, 3, 3},
      {"score", kArrayWholeValue, 2.5, 2},
      {"health", kArrayWholeValue, 0.25, 0.25},  // not rounded
      {"transition_steps", kArrayWholeValue, 5, 0},
      {"cursor_sprite", kArrayWholeValue, 3.7, 4},
      {"show_lives", kArrayWholeValue, 0.6, 1},
      {"show_health", kArrayWholeValue, 0.4, 0},
      {"error_occurred", kArrayWholeValue, 0.5, 1},  // not rounded: 0.5 sets it
      {"error_occurred", kArrayWholeValue, 0.49, 0},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Write(c.name, c.written, c.index)) << c.name;
    // The comparison is exact, so every expected value above is the precise double that the getter
    // returns.
    EXPECT_EQ(Real(c.name, c.index), c.read) << c.name << " " << c.written;
  }
  // Slots outside 0 to 7 (and no index) are slot 0.
  Write("background_visible", 1, 9);
  EXPECT_TRUE(room_.backgrounds[0].visible);
  // Index -1 writes view 0, and a read with no index then reads the same slot, giving 77.
  Write("view_wport", 77, -1);
  EXPECT_EQ(room_.views[0].wport, 77);
  EXPECT_EQ(Real("view_wport"), 77);
  // The second colour names are the first ones.
  EXPECT_EQ(Real("background_colour"), 16711935);
  // Writing the second name changes both background_showcolor and the room's showColour field.
  Write("background_showcolour", 0);
  EXPECT_EQ(Real("background_showcolor"), 0);
  EXPECT_FALSE(room_.showColour);
}

TEST_F(GlobalVariablesTest, RoomSpeedBelowOneIsRefused) {
  // The speed is preset so a refused write can be seen to leave it unchanged.
  room_.speed = 30;
  // 0.4 rounds to 0, which is refused with an error that does not abort; 0.6 rounds to 1 and is
  // accepted.
  EXPECT_FALSE(Write("room_speed", 0.4));
  EXPECT_EQ(room_.speed, 30);
  EXPECT_NE(LastError().find("Trying to set the room speed to a value <= 0."), std::string::npos) << LastError();
  EXPECT_FALSE(ErrorAborting);
  EXPECT_TRUE(Write("room_speed", 0.6));
  EXPECT_EQ(room_.speed, 1);
}

TEST_F(GlobalVariablesTest, RoomAssignmentAsksForTheRoomAndTransitionsStayOff) {
  // 1.4 rounds to 1 and only records a room request; the room itself is not changed here.
  EXPECT_TRUE(Write("room", 1.4));
  EXPECT_EQ(MainLoop().roomRequest, 1);
  EXPECT_EQ(Real("room_first"), 2);
  EXPECT_EQ(Real("room_last"), 1);
  // room reads the main loop's current index, not the pending request.
  MainLoop().currentRoomIndex = 0;
  EXPECT_EQ(Real("room"), 0);

  const std::string output = (dir_ / "output.txt").string();
  // Sends console output to a file in the test folder so the logged line can be searched.
  Console_Settings().outputFile = output;
  // The write returns true, yet the stored kind reads back 0 and a line naming the setter is
  // logged.
  EXPECT_TRUE(Write("transition_kind", 5));
  EXPECT_EQ(Real("transition_kind"), 0);
  EXPECT_NE(OutputLog().find("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                             "SV_TransitionKind() .\n"),
            std::string::npos)
      << OutputLog();

  // Room 9 is past the three loaded rooms, so the write reports an error and turns the request
  // into kRoomRequestAbort.
  Write("room", 9);
  EXPECT_NE(LastError().find("Unexisting room number: 9"), std::string::npos) << LastError();
  EXPECT_EQ(MainLoop().roomRequest, kRoomRequestAbort);
}

// The no_more_ events run only when a value crosses from above 0 to 0 or below; they run once on
// each hook instance, in creation order.
TEST_F(GlobalVariablesTest, LivesAndHealthRunningOutPerformTheirEventsOnEveryInstance) {
  CInstance* a = room_.AddInstance(0, 0, kHook);
  CInstance* b = room_.AddInstance(0, 0, kHook);
  const std::string onA = "self=" + std::to_string(a->id), onB = "self=" + std::to_string(b->id);
  Write("lives", 3);
  EXPECT_TRUE(log.empty());
  // 0.4 rounds to 0, and 3 to 0 is a crossing, so both a and b get the event.
  Write("lives", 0.4);  // rounds to 0
  EXPECT_EQ(log, (std::vector<std::string>{"hook no_more_lives " + onA, "hook no_more_lives " + onB}));
  log.clear();
  Write("lives", -1);  // from 0: nothing
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Real("lives"), -1);

  // Health is not rounded, so 0.5 to -0.25 is also a crossing and adds the two events counted
  // below.
  Write("health", 1);
  Write("health", 0);
  EXPECT_EQ(log, (std::vector<std::string>{"hook no_more_health " + onA, "hook no_more_health " + onB}));
  log.clear();
  Write("health", -5);
  EXPECT_TRUE(log.empty());
  Write("health", 0.5);
  Write("health", -0.25);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(GlobalVariablesTest, ASetterMayWriteByTargetAgainWhileAWriteByTargetGoesOn) {
  CInstance* a = room_.AddInstance(0, 0, kHook);
  CInstance* b = room_.AddInstance(0, 0, kHook);
  CInstance* c = room_.AddInstance(0, 0, kOther);
  int nested = 0;
  // On no_more_lives, each call writes x on every hook instance, 5 the first time and 6 the
  // second, and adds a new kOther instance to the room.
  hook = [&](const char* event, CInstance*, CInstance*) {
    if (std::string(event) != "no_more_lives") return;
    // Every hook writes x of every hook, and a new instance joins the room.
    Value x = Value::MakeReal(5 + nested++);
    EXPECT_TRUE(Variable_SetValueOfTarget(kHook, Id("x"), kArrayWholeValue, &x));
    room_.AddInstance(0, 0, kOther);
  };
  Write("lives", 3);
  Value zero = Value::MakeReal(0);
  // Only the write that takes lives from 3 to 0 crosses; every later write goes from 0 to 0 and
  // runs no event.
  EXPECT_TRUE(Variable_SetValueOfTarget(-3, Id("lives"), kArrayWholeValue, &zero));
  // The first instance's write ran out of lives: two events, each writing both hooks.
  EXPECT_EQ(nested, 2);
  // The second event's write of 6 overwrites the first one's 5 on both hooks.
  EXPECT_EQ(a->x, 6.0f);
  EXPECT_EQ(b->x, 6.0f);
  EXPECT_EQ(c->x, 0.0f);
  // Three instances made here plus one added by each of the two events.
  EXPECT_EQ(room_.active.count, 5);
  EXPECT_EQ(Real("lives"), 0);
}

TEST_F(GlobalVariablesTest, StateStartsFromItsInitialValuesAndCaptionsKeepTheirStrings) {
  EXPECT_EQ(Real("score"), 0);
  EXPECT_EQ(Real("lives"), -1);
  EXPECT_EQ(Real("health"), 100);
  EXPECT_EQ(Real("show_score"), 1);
  EXPECT_EQ(Real("show_lives"), 0);
  EXPECT_EQ(Real("cursor_sprite"), -1);
  EXPECT_EQ(Text("caption_score"), "");
  EXPECT_EQ(Text("caption_lives"), "");
  EXPECT_EQ(Text("caption_health"), "Health: ");

  // Writing show_score sets captionSet as well as the flag itself.
  EXPECT_FALSE(GameState().captionSet);
  Write("show_score", 0);
  EXPECT_TRUE(GameState().captionSet);
  // Writing show_lives leaves showScore at the 0 written just before.
  Write("show_lives", 1);
  EXPECT_FALSE(GameState().showScore);

  Value caption = Value::MakeUndefined();
  Value_SetString(&caption, "Lives: ");
  Variable_SetValue(nullptr, Id("caption_lives"), kArrayWholeValue, &caption);
  // The setter keeps the caller's string and takes a reference rather than copying, so refCount is
  // 2 until the caller frees its own.
  EXPECT_EQ(GameState().captionLives, caption.str);  // the same string, with a reference taken
  EXPECT_EQ(caption.str->refCount, 2);
  // After the caller's reference is released, the game state's reference still holds the text.
  Value_Free(&caption);
  EXPECT_EQ(Text("caption_lives"), "Lives: ");
  WriteText("caption_lives", "Left: ");
  EXPECT_EQ(Text("caption_lives"), "Left: ");
  // A number clears the kept caption, so it reads as "".
  Write("caption_lives", 3);  // not a string: none kept
  EXPECT_EQ(Text("caption_lives"), "");

  WriteText("error_last", "something broke");
  EXPECT_EQ(Text("error_last"), "something broke");
  WriteText("caption_health", "Health");  // released by the next start
  Write("score", 12);
  // GameState_Init releases the written caption and restores the defaults: "Health: ", no lives
  // caption, score 0 and showScore set.
  GameState_Init();
  EXPECT_EQ(Text("caption_health"), "Health: ");
  EXPECT_EQ(GameState().captionLives, nullptr);
  EXPECT_EQ(Real("score"), 0);
  EXPECT_TRUE(GameState().showScore);
}

TEST_F(GlobalVariablesTest, ArgumentsOfTheRunningScript) {
  Value values[3] = {Value::MakeReal(10), Value::MakeReal(20), Value::MakeUndefined()};
  Value_SetString(&values[2], "three");
  {
    // The scope binds these three values as the running script's arguments; once it ends,
    // argument_count reads 0.
    ArgumentScope scope(values, 3);
    EXPECT_EQ(Real("argument_count"), 3);
    EXPECT_EQ(Real("argument0"), 10);
    EXPECT_EQ(Real("argument", 1), 20);
    EXPECT_EQ(Text("argument2"), "three");
    // Reading argument3 past the count gives Undefined without any error, unlike the indexed read
    // of argument further down.
    Value past = Read("argument3");
    EXPECT_TRUE(past.Is(ValueKind::Undefined));
    EXPECT_TRUE(LastError().empty());

    // Writes go straight into the caller's array.
    EXPECT_TRUE(Write("argument1", 21));
    EXPECT_EQ(values[1].real, 21);
    // Index 20 is outside 0 to 15, so the write goes to argument 0.
    EXPECT_TRUE(Write("argument", 5, 20));  // outside 0 to 15: argument 0
    EXPECT_EQ(values[0].real, 5);
    // Index 7 and argument9 both name arguments beyond the three given, so the writes are refused.
    EXPECT_FALSE(Write("argument", 5, 7));  // no argument 7 to take it
    EXPECT_FALSE(Write("argument9", 5));
    // Element 2 of argument 1 makes it an array.
    EXPECT_TRUE(Write("argument1", 8, 2));
    EXPECT_EQ(Real("argument1", 2), 8);

    // Index 3 is past the three given; this read records an error and sets ErrorAborting.
    Value beyond = Read("argument", 3);
    EXPECT_TRUE(beyond.Is(ValueKind::Undefined));
    EXPECT_NE(LastError().find("illegal access of argument, argument is not provided to script"),
              std::string::npos);
    EXPECT_TRUE(ErrorAborting);  // fatal
  }
  EXPECT_EQ(Real("argument_count"), 0);
  // Frees the string, and the array that argument1 became, once the scope no longer refers to
  // them.
  for (Value& v : values)
    if (v.NeedsRelease()) Value_Free(&v);
}

TEST_F(GlobalVariablesTest, ValueConstantsAndTheGame) {
  Value v = Read("pointer_invalid");
  EXPECT_TRUE(v.Is(ValueKind::Pointer));
  // pointer_invalid is a pointer whose bits are -1; pointer_null is a null pointer.
  EXPECT_EQ(reinterpret_cast<intptr_t>(v.ptr), -1);
  v = Read("pointer_null");
  EXPECT_TRUE(v.Is(ValueKind::Pointer));
  EXPECT_EQ(v.ptr, nullptr);
  EXPECT_TRUE(Read("undefined").Is(ValueKind::Undefined));
  EXPECT_TRUE(Read("null").Is(ValueKind::Null));
  // debugByte 2 reads as debug_mode 1 and debugByte 3 as 0.
  Header().debugByte = 2;
  EXPECT_EQ(Real("debug_mode"), 1);
  Header().debugByte = 3;
  EXPECT_EQ(Real("debug_mode"), 0);
  Header().gameId = 4242;
  EXPECT_EQ(Real("game_id"), 4242);
  EXPECT_EQ(Text("game_display_name"), "Made with Rivetwork");
  Header().gameName = "holdout";
  EXPECT_EQ(Text("game_project_name"), "holdout");
  // Both come from the platform, here the recording platform's fixed paths.
  EXPECT_EQ(Text("game_save_id"), "/save/area/");
  EXPECT_EQ(Text("temp_directory"), "/tmp/run/");
  // The GUID is a string value with null text, and it is still released.
  Value guid = Read("game_guid");
  EXPECT_TRUE(guid.Is(ValueKind::String));
  EXPECT_EQ(Value_GetStringText(&guid), nullptr);
  Value_Free(&guid);
  EXPECT_EQ(Real("secure_mode"), 0);
  EXPECT_EQ(Real("application_surface"), -17899859);  // before the surface exists
  EXPECT_EQ(Real("os_type"), 0);
  EXPECT_EQ(Real("os_browser"), -1);
  // Unlike working_directory, program_directory does not end with a separator.
  const std::string program = Text("program_directory");
  EXPECT_FALSE(program.empty());
  EXPECT_NE(program.back(), '/');
}

TEST_F(GlobalVariablesTest, ClockFieldsFollowTheTimeZoneFlag) {
  const struct {
    bool local;
  } zones[] = {{false}, {true}};
  for (const auto& zone : zones) {
    // The flag selects whether the clock rows read local time or UTC.
    Date_SetTimezoneLocal(zone.local);
    // Read the fields between two readings of the clock that agree on the minute, so that a
    // minute turning over in between cannot make them disagree.
    std::tm before{}, after{};
    double fields[7] = {};
    // Repeats until the hour and minute agree before and after, so every field belongs to the same
    // minute.
    do {
      ASSERT_TRUE(Date_CurrentTm(&before));
      const char* names[] = {"current_year", "current_month", "current_day", "current_weekday",
                             "current_hour", "current_minute", "current_second"};
      for (int k = 0; k < 7; ++k) fields[k] = Real(names[k]);
      ASSERT_TRUE(Date_CurrentTm(&after));
    } while (before.tm_min != after.tm_min || before.tm_hour != after.tm_hour);
    // Year and month follow struct tm with offsets (year + 1900, month + 1); weekday counts from 0
    // like tm_wday.
    EXPECT_EQ(fields[0], after.tm_year + 1900);
    EXPECT_EQ(fields[1], after.tm_mon + 1);
    EXPECT_GE(fields[1], 1);
    EXPECT_LE(fields[1], 12);
    EXPECT_EQ(fields[2], after.tm_mday);
    EXPECT_EQ(fields[3], after.tm_wday);
    EXPECT_EQ(fields[4], after.tm_hour);
    EXPECT_EQ(fields[5], after.tm_min);
    // Seconds may only be at or before the second reading.
    EXPECT_LE(fields[6], after.tm_sec);
  }
  // UTC against the C library's own reading of the same clock.
  Date_SetTimezoneLocal(false);
  const std::time_t t = std::time(nullptr);
  std::tm utc{};
  // Compares only the year with the C library's UTC reading, since a year change between the two
  // readings is the only way it could differ.
  gmtime_r(&t, &utc);
  EXPECT_EQ(Real("current_year"), utc.tm_year + 1900);
  // After a reset, current_time is a whole number of milliseconds and does not go backwards on the
  // next read.
  Date_Reset();
  const double ms = Real("current_time");
  EXPECT_EQ(ms, std::floor(ms));
  EXPECT_GE(Real("current_time"), ms);
}

TEST_F(GlobalVariablesTest, InstanceIdsByPositionInTheActiveList) {
  CInstance* a = room_.AddInstance(0, 0, kOther);
  CInstance* b = room_.AddInstance(0, 0, kOther);
  CInstance* c = room_.AddInstance(0, 0, kOther);
  // Neither a deactivated nor a marked instance is left out of instance_count or instance_id.
  b->deactivated = true;  // still in the list until the batch ends: counted and listed
  c->SetMarked(true);
  EXPECT_EQ(Real("instance_count"), 3);
  EXPECT_EQ(Real("instance_id", 0), a->id);
  EXPECT_EQ(Real("instance_id", 1), b->id);
  EXPECT_EQ(Real("instance_id", 2), c->id);
  // Indexes past the end, negative indexes and no index all read -4.
  EXPECT_EQ(Real("instance_id", 3), -4);
  EXPECT_EQ(Real("instance_id", -1), -4);
  EXPECT_EQ(Real("instance_id"), -4);  // no index
  // The mark is cleared before TearDown deletes the room's instances.
  c->SetMarked(false);
}

TEST_F(GlobalVariablesTest, RoomCaptionCopiesStringsOnly) {
  EXPECT_EQ(Text("room_caption"), "");
  WriteText("room_caption", "Level one");
  // The room keeps its own copy of the text in an optional.
  EXPECT_EQ(room_.caption.value_or("<none>"), "Level one");
  EXPECT_EQ(Text("room_caption"), "Level one");
  // A number leaves the caption empty rather than converting it.
  Write("room_caption", 1);
  EXPECT_FALSE(room_.caption.has_value());
  // Without a room there is nothing to read or write.
  Room_SetCurrent(nullptr);
  EXPECT_TRUE(Read("room_width").Is(ValueKind::Unset));
  EXPECT_FALSE(Write("view_xview", 1, 0));
}

TEST_F(GlobalVariablesTest, InputRowsCallThePlatform) {
  const struct {
    int character;
    const char* utf8;
  } chars[] = {{0, ""}, {'a', "a"}, {0xE9, "\xC3\xA9"}, {0x7FF, "\xDF\xBF"}, {0x20AC, "\xE2\x82\xAC"}};
  // keyboard_lastchar reads the platform's character code as UTF-8 text of one to three bytes
  // here; code 0 reads as "".
  for (const auto& c : chars) {
    platform_.lastChar = c.character;
    EXPECT_EQ(Text("keyboard_lastchar"), c.utf8) << c.character;
  }
  platform_.mouseButton = 2;
  EXPECT_EQ(Real("mouse_button"), 2);  // device 0
  EXPECT_EQ(Text("keyboard_string"), "typed");
  // 2.5 rounds to 2 and 65.6 to 66, and each is passed with device 0.
  Write("mouse_button", 2.5);
  Write("mouse_lastbutton", 1);
  Write("keyboard_key", 65.6);
  Write("keyboard_lastkey", 40);
  // A string passes only its first byte, 195; an empty string and a number make no call at all.
  WriteText("keyboard_lastchar", "\xC3\xA9x");  // the first byte only
  WriteText("keyboard_lastchar", "");
  Write("keyboard_lastchar", 66);  // not a string: nothing
  WriteText("keyboard_string", "abc");
  Write("keyboard_string", 1);
  EXPECT_EQ(platform_.calls, (std::vector<std::string>{
                                 "IO_SetMouseButton 2 0", "IO_SetMouseLastButton 1 0", "IO_SetCurrentKey 66",
                                 "IO_SetLastKey 40", "IO_SetLastChar 195", "IO_SetKeyboardString abc",
                                 "IO_SetKeyboardString <none>"}));
}

TEST_F(GlobalVariablesTest, WorkingDirectoryIsTheGameFilesFolder) {
  const struct {
    const char* file;
    const char* folder;
  } cases[] = {{"/games/holdout/data.win", "/games/holdout/"}, {"C:\\games\\data.win", "C:\\games\\"},
               {"data.win", ""}};
  for (const auto& c : cases) {
    // Each case starts from a reset folder and an empty console file, so the banner check sees
    // only this case's output.
    GlobalVariables_Reset();
    Console_Reset();
    Console_Settings().silenceStdout = true;
    Console_Settings().debugOutputFile = (dir_ / "console.txt").string();
    std::filesystem::remove(dir_ / "console.txt");
    Settings().gameFile = c.file;
    // The folder is the game file path up to and including its last '/' or '\\'; with no separator
    // it is "".
    Variable_InitWorkingDirectory();
    EXPECT_EQ(Text("working_directory"), c.folder);
    const std::string rule(73, '#');
    const std::string lines = rule + "\n####!!!!$$$$$$ pwd - " + c.folder + "\n" + rule + "\n";
    // The pwd banner is printed only when a folder was found.
    EXPECT_EQ(Printed(lines), *c.folder != 0) << Console();
  }
  // Once found, the folder stays.
  Settings().gameFile = "/games/holdout/data.win";
  // The loop ended with an empty folder, so this call sets it; the next call with another path
  // leaves it unchanged.
  Variable_InitWorkingDirectory();
  Settings().gameFile = "/elsewhere/other.win";
  Variable_InitWorkingDirectory();
  EXPECT_EQ(Text("working_directory"), "/games/holdout/");
}

}  // namespace
