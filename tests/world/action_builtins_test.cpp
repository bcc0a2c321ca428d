// The action built-ins called by name: registration order, counts, flags and shared handlers;
// the relative flag on values and positions; the keypad move; the counters and their events;
// the tests (variables, dice, empty and collision); creating instances; the particle slots; and
// the drawing and the rest recorded by fake services.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/random.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/audio_services.h"
#include "engine/core/seams/particle_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/value.h"
#include "engine/world/action_builtins.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_options.h"
#include "engine/world/game_state.h"
#include "engine/world/room.h"
#include "tests/builtin_call.h"
#include "tests/world/world_model_fixture.h"

namespace {

// The one sprite index that Blocks knows. SetUp gives it to kHook and kOther, so instances of both
// collide as 16-pixel squares; another index, such as the 7 used in the drawing test, counts as a
// missing sprite.
constexpr int32_t kBlock = 1;  // 16 x 16, origin at the top left

// Takes the place of the resource services: it describes a single sprite and keeps each sprite
// draw as a line of text, so a test can compare what was drawn, and in which order, with plain
// strings.
struct Blocks : ResourceServices {
  bool Sprite_GetInfo(int32_t index, SpriteInfo* out) override {
    // On failure the output is left untouched and only the return value counts. The report of a
    // non-existing sprite is reached through this path.
    if (index != kBlock) return false;
    *out = SpriteInfo{16, 16, 0, 0, 0, 0, 15, 15, 1, false, 0};
    return true;
  }
  void Sprite_Draw(int32_t sprite, int32_t frame, float x, float y, float xs, float ys, float angle, uint32_t colour,
                   float alpha) override {
    // The fields are sprite, frame, position, the two scales, angle, colour and alpha, so "sprite
    // 1 2 3,4 1 1 0 16777215 1" is frame 2 of sprite 1 at 3,4, unscaled and not turned.
    calls.push_back("sprite " + std::to_string(sprite) + " " + std::to_string(frame) + " " + Num(x) + "," + Num(y) +
                    " " + Num(xs) + " " + Num(ys) + " " + Num(angle) + " " + std::to_string(colour) + " " + Num(alpha));
  }
  // The %g form drops needless decimals, so 3.0f is written as "3" and 0.5f as "0.5". The expected
  // strings depend on this form, and the other recorders use it too.
  static std::string Num(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
  }
  std::vector<std::string> calls;
};

// Records the drawing calls as text.
struct RecordingRender : RenderServices {
  static std::string Num(float v) { return Blocks::Num(v); }
  // The brackets mark where the text begins and ends, so stray spaces and the carriage returns
  // that replace "#" show up in a comparison.
  void GR_Text_Draw(float x, float y, const char* text, int separation, int width) override {
    calls.push_back("text " + Num(x) + "," + Num(y) + " [" + text + "] " + std::to_string(separation) + " " +
                    std::to_string(width));
  }
  // The colours are written in parameter order, and this alone tells the two gradients apart: with
  // colours 10 and 20 the horizontal one gives "10 20 20 10" and the vertical one "10 10 20 20".
  void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, bool outline) override {
    calls.push_back("rect " + Num(x1) + "," + Num(y1) + "," + Num(x2) + "," + Num(y2) + " " + std::to_string(c1) +
                    " " + std::to_string(c2) + " " + std::to_string(c3) + " " + std::to_string(c4) +
                    (outline ? " outline" : ""));
  }
  // Uses the same "rect" word as the coloured form but writes no colours, so a line without them
  // shows which of the two calls was made.
  void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) override {
    calls.push_back("rect " + Num(x1) + "," + Num(y1) + "," + Num(x2) + "," + Num(y2) + (outline ? " outline" : ""));
  }
  // The two closing flags are written without a space between them: "0 11" means direction 0 with
  // background and border both shown, and "0 01" means border only.
  void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minimum,
                         uint32_t middle, uint32_t maximum, int direction, bool showBack, bool showBorder) override {
    calls.push_back("health " + Num(x1) + "," + Num(y1) + "," + Num(x2) + "," + Num(y2) + " " + Num(amount) + " " +
                    std::to_string(back) + " " + std::to_string(minimum) + " " + std::to_string(middle) + " " +
                    std::to_string(maximum) + " " + std::to_string(direction) + " " + std::to_string(showBack) +
                    std::to_string(showBorder));
  }
  // The state is kept as well as recorded, because the toggling mode of action_fullscreen needs
  // GR_Window_GetFullscreen to answer with what was last set.
  void GR_Window_SetFullscreen(bool on) override {
    fullscreen = on;
    calls.push_back(on ? "fullscreen" : "windowed");
  }
  bool GR_Window_GetFullscreen() override { return fullscreen; }
  std::vector<std::string> calls;
  bool fullscreen = false;
};

// Particle systems, types and emitters numbered from 10, 20 and 30; every call recorded.
struct RecordingParticles : ParticleServices {
  // The fixed number 10 lets a test recognise the system in later lines such as "burst 10 0 0 5".
  int32_t ParticleSystem_Create() override {
    calls.push_back("system create");
    return 10;
  }
  void ParticleSystem_Clear(int32_t s) override { calls.push_back("system clear " + std::to_string(s)); }
  void ParticleSystem_Depth(int32_t s, float d) override {
    calls.push_back("system depth " + std::to_string(s) + " " + Blocks::Num(d));
  }
  void ParticleSystem_Destroy(int32_t s) override { calls.push_back("system destroy " + std::to_string(s)); }
  // Each new type gets the next number, 20 and then 21, so a slot that wrongly made a second type
  // would show a different number in its later calls.
  int32_t ParticleType_Create() override {
    calls.push_back("type create");
    return nextType++;
  }
  void ParticleType_Life(int32_t t, int32_t a, int32_t b) override {
    calls.push_back("life " + std::to_string(t) + " " + std::to_string(a) + " " + std::to_string(b));
  }
  int32_t ParticleSystem_EmitterCreate(int32_t s) override {
    calls.push_back("emitter create " + std::to_string(s));
    return 30;
  }
  // Written as system, emitter, type and count, in that order; emitter and type are the services'
  // numbers, not the action's slot numbers.
  void ParticleSystem_EmitterBurst(int32_t s, int32_t e, int32_t t, int32_t n) override {
    calls.push_back("burst " + std::to_string(s) + " " + std::to_string(e) + " " + std::to_string(t) + " " +
                    std::to_string(n));
  }
  std::vector<std::string> calls;
  int32_t nextType = 20;
};

// Records each request to open something and answers with the opens flag, so one object can play
// both the launcher that works and the one that fails.
struct RecordingPlatform : PlatformServices {
  bool ExecuteShell(const char* program, const char* arguments, const char*) override {
    // The line is recorded before the answer is given, so a failed opening still counts as a call.
    // The third parameter is not recorded.
    calls.push_back(std::string("open ") + program + " [" + arguments + "]");
    return opens;
  }
  std::vector<std::string> calls;
  bool opens = true;
};

// Builds on the world fixture with the action functions registered and an own room as the current
// one. The relative flag, service slots, options, game state, errors and function table are
// global, so whatever a test changes there has to be put back in TearDown.
class ActionBuiltinsTest : public WorldModelTest {
 protected:
  // The sprite service and the object definitions are set first and BuildAndLoad follows, so the
  // sprites and the extra event handlers are part of the world that gets loaded. Changes to
  // objects_ made after that call would come too late.
  void SetUp() override {
    WorldModelTest::SetUp();
    ResourceServiceSlot().Set(&sprites_);
    // With dialogs off, a reported error is simply left in LastErrorText, where Reported looks for
    // it.
    ShowErrorDialogs = false;
    AddHookObject();
    objects_[kHook].spriteWord = kBlock;
    objects_[kOther].spriteWord = kBlock;
    // The counters' events, on the hook object's create and destroy handlers.
    objects_[kHook].events[kEventOther] = {{6, kHookCreate}, {9, kHookDestroy}};
    // A fatal failure here ends SetUp and keeps the test body from running, but googletest still
    // calls TearDown, which therefore has to cope with a world that is only partly set up.
    ASSERT_TRUE(BuildAndLoad());
    // The table is emptied first so that it holds only what RegisterActionFunctions adds; the
    // order test compares the rows with exactly that.
    Function_Free();
    RegisterActionFunctions();
    Room_SetCurrent(&room_);
    Random_Reset();
    // Tests start with absolute arguments. One that sets the flag directly, or through
    // action_set_relative, keeps it for all its later calls until it is changed again.
    ArgumentRelative = false;
  }
  void TearDown() override {
    ArgumentRelative = false;
    // The room stops being the current one before its instances are deleted, so nothing can reach
    // it as the current room while it is being emptied.
    Room_SetCurrent(nullptr);
    room_.DeleteAllInstances();
    ResourceServiceSlot().Set(nullptr);
    // The render, particle, platform and audio slots were pointed at local objects of the test
    // bodies, which are gone by now. Clearing them keeps the next test from calling through a
    // dangling pointer.
    RenderServiceSlot().Set(nullptr);
    ParticleServiceSlot().Set(nullptr);
    PlatformServiceSlot().Set(nullptr);
    AudioServiceSlot().Set(nullptr);
    Options_Reset();
    GameState_Init();
    Function_Free();
    RuntimeError_Reset();
    WorldModelTest::TearDown();
  }
  // Places an instance without running its create event: after adding a kHook the log is still
  // empty. The room owns the instance, and TearDown deletes it with the others.
  CInstance* Add(int32_t object, float x, float y) { return room_.AddInstance(x, y, object); }

  // Calls the action with the given values; the result (undefined when the action left none).
  static Value CallValues(const char* name, CInstance* self, std::vector<Value> values) {
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    std::vector<Value*> args;
    // The pointers lead into the values vector itself, so it must not grow or shrink until the
    // call has returned.
    for (Value& v : values) args.push_back(&v);
    Value result = Value::MakeUndefined();
    // The same instance is passed as self and as other, which is why the inherited test expects
    // equal ids for both in its log line.
    Function_CallByIndex(self, self, result, int(args.size()), index, args.data());
    // The arguments are released here, so a text made only for the call needs no clean-up by the
    // caller. The result is not released: whoever receives a string back has to call SetUndefined
    // on it.
    for (Value& v : values) v.SetUndefined();
    return result;
  }
  // Shortcut for actions that take numbers only. A result that is not a real number comes back as
  // NaN, which equals nothing, so an EXPECT_EQ on an action that left no result fails instead of
  // passing by chance.
  static double Call(const char* name, CInstance* self, std::vector<double> numbers) {
    std::vector<Value> values;
    for (double n : numbers) values.push_back(Value::MakeReal(n));
    Value result = CallValues(name, self, std::move(values));
    const double out = result.Is(ValueKind::Real) ? result.real : std::nan("");
    result.SetUndefined();
    return out;
  }
  // Makes a new string value on each call; passed on to CallValues, it is released there.
  static Value Text(const char* text) {
    Value v = Value::MakeUndefined();
    Value_MakeString(&v, text);
    return v;
  }
  // Looks for a part of the last error, with case counting. "Particle" therefore matches the slot
  // errors but not "The particle emitter must first be created." No error at all gives false.
  static bool Reported(const char* text) {
    return LastErrorText && std::string(LastErrorText->text).find(text) != std::string::npos;
  }
  // Needed between cases that expect a report, since the last error stays until it is reset. The
  // dialog flag is set again so that it is off whatever the reset does to it.
  static void ClearErrors() {
    RuntimeError_Reset();
    ShowErrorDialogs = false;
  }

  // A member rather than a local, since the slot points at it from SetUp until TearDown clears it,
  // which is longer than a test body lasts.
  Blocks sprites_;
  CRoom room_;
};

// Each row gives a name, its argument count and its flag, in the order of registration. A new
// action needs its row at the matching place and a new total in the size check below.
TEST_F(ActionBuiltinsTest, RegisteredInOrderWithCountsFlagsAndSharedHandlers) {
  const ExpectedBuiltin rows[] = {
      {"action_path_old", 3, 0}, {"action_set_sprite", 2, 0}, {"action_draw_font", 1, 0},
      {"action_draw_font_old", 6, 0}, {"action_fill_color", 1, 0}, {"action_fill_colour", 1, 0},
      {"action_line_color", 1, 0}, {"action_line_colour", 1, 0}, {"action_highscore", 0, 0},
      {"action_set_relative", 1, 0}, {"action_move", 2, 0}, {"action_set_motion", 2, 0},
      {"action_set_hspeed", 1, 0}, {"action_set_vspeed", 1, 0}, {"action_set_gravity", 2, 0},
      {"action_set_friction", 1, 0}, {"action_move_point", 3, 0}, {"action_move_to", 2, 0},
      {"action_move_start", 0, 0}, {"action_move_random", 2, 0}, {"action_snap", 2, 0}, {"action_wrap", 1, 0},
      {"action_reverse_xdir", 0, 0}, {"action_reverse_ydir", 0, 0}, {"action_move_contact", 3, 0},
      {"action_bounce", 2, 0}, {"action_path", 4, 0}, {"action_path_end", 0, 0}, {"action_path_position", 1, 0},
      {"action_path_speed", 1, 0}, {"action_linear_step", 4, 0}, {"action_potential_step", 4, 0},
      {"action_kill_object", 0, 0}, {"action_create_object", 3, 0}, {"action_create_object_motion", 5, 0},
      {"action_create_object_random", 6, 0}, {"action_change_object", 2, 0}, {"action_kill_position", 2, 0},
      {"action_sprite_set", 3, 0}, {"action_sprite_transform", 4, 1}, {"action_sprite_color", 2, 1},
      {"action_sprite_colour", 2, 1}, {"action_sound", 2, 0}, {"action_end_sound", 1, 0},
      {"action_if_sound", 1, 0}, {"action_another_room", 1, 0}, {"action_current_room", 0, 0},
      {"action_previous_room", 0, 0}, {"action_next_room", 0, 0}, {"action_if_previous_room", 0, 0},
      {"action_if_next_room", 0, 0}, {"action_set_alarm", 2, 0}, {"action_sleep", 2, 0},
      {"action_set_timeline", 2, 0}, {"action_set_timeline_position", 1, 0}, {"action_set_timeline_speed", 1, 0},
      {"action_timeline_set", 4, 0}, {"action_timeline_start", 0, 0}, {"action_timeline_pause", 0, 0},
      {"action_timeline_stop", 0, 0}, {"action_message", 1, 0}, {"action_show_info", 0, 0}, {"action_show_video", 3, 1},
      {"action_end_game", 0, 0}, {"action_restart_game", 0, 0}, {"action_save_game", 1, 0},
      {"action_load_game", 1, 0}, {"action_replace_sprite", 3, 1}, {"action_replace_sound", 2, 1},
      {"action_replace_background", 2, 1}, {"action_if_empty", 3, 0},
      {"action_if_collision", 3, 0}, {"action_if", 1, 0}, {"action_if_number", 3, 0}, {"action_if_object", 3, 0},
      {"action_if_question", 1, 0}, {"action_if_dice", 1, 0}, {"action_if_mouse", 1, 0}, {"action_if_aligned", 2, 0},
      {"action_execute_script", 6, 0}, {"action_inherited", 0, 0}, {"action_if_variable", 3, 0},
      {"action_draw_variable", 3, 0},
      {"action_set_score", 1, 0}, {"action_if_score", 2, 0}, {"action_draw_score", 3, 0},
      {"action_highscore_show", 11, 0}, {"action_highscore_clear", 0, 0}, {"action_set_life", 1, 0}, {"action_if_life", 2, 0}, {"action_draw_life", 3, 0},
      {"action_draw_life_images", 3, 0}, {"action_set_health", 1, 0}, {"action_if_health", 2, 0},
      {"action_draw_health", 6, 0}, {"action_set_caption", 6, 0}, {"action_partsyst_create", 1, 1},
      {"action_partsyst_destroy", 0, 1}, {"action_partsyst_clear", 0, 1}, {"action_parttype_create_old", 6, 1},
      {"action_parttype_create", 6, 1}, {"action_parttype_color", 6, 1}, {"action_parttype_colour", 6, 1},
      {"action_parttype_life", 3, 1}, {"action_parttype_speed", 6, 1}, {"action_parttype_gravity", 3, 1},
      {"action_parttype_secondary", 5, 1}, {"action_partemit_create", 6, 1}, {"action_partemit_destroy", 1, 1},
      {"action_partemit_burst", 3, 1}, {"action_partemit_stream", 3, 1}, {"action_cd_play", 2, 1},
      {"action_cd_stop", 0, 1}, {"action_cd_pause", 0, 1}, {"action_cd_resume", 0, 1}, {"action_cd_present", 0, 1},
      {"action_cd_playing", 0, 1}, {"action_set_cursor", 2, 1},
      {"action_webpage", 1, 1}, {"action_draw_sprite", 4, 0}, {"action_draw_background", 4, 0},
      {"action_draw_text", 3, 0}, {"action_draw_text_transformed", 6, 1}, {"action_draw_rectangle", 5, 0},
      {"action_draw_gradient_hor", 6, 1}, {"action_draw_gradient_vert", 6, 1}, {"action_draw_ellipse", 5, 0},
      {"action_draw_ellipse_gradient", 6, 1}, {"action_draw_line", 4, 0}, {"action_draw_arrow", 5, 0},
      {"action_color", 1, 0}, {"action_colour", 1, 0}, {"action_font", 2, 0}, {"action_fullscreen", 1, 0},
      {"action_snapshot", 1, 1}, {"action_effect", 6, 1},
  };
  // Checking the total on its own makes a row lost or added in this table show up before the
  // longer comparison starts.
  ASSERT_EQ(std::size(rows), 136u);
  ASSERT_NO_FATAL_FAILURE(ExpectBuiltinRows(rows));
  const auto handlerOf = BuiltinHandlerOf;
  // These seven names are expected to lead to the very same handler as action_path_old, although
  // their argument counts run from 0 to 6.
  for (const char* name : {"action_draw_font", "action_draw_font_old", "action_fill_color", "action_fill_colour",
                           "action_line_color", "action_line_colour", "action_highscore"})
    EXPECT_EQ(handlerOf(name), handlerOf("action_path_old")) << name;
  EXPECT_EQ(handlerOf("action_sprite_color"), handlerOf("action_sprite_colour"));
  EXPECT_EQ(handlerOf("action_parttype_color"), handlerOf("action_parttype_colour"));
  EXPECT_EQ(handlerOf("action_color"), handlerOf("action_colour"));
  // Without an inequality the checks above would also pass if the lookup gave the same answer for
  // every name.
  EXPECT_NE(handlerOf("action_color"), handlerOf("action_path_old"));
}

// Runs each action twice from the same starting values, first absolute and then relative, and
// reads the changed value back. The relative result has to be the old value plus the argument.
TEST_F(ActionBuiltinsTest, TheRelativeFlagAddsSelfsValuesAndPositions) {
  CInstance* self = Add(kOther, 100, 50);
  self->SetHSpeed(2);
  self->friction = 0.5f;
  self->timeline_speed = 1;
  self->SetAlarm(0, -1);
  self->SetAlarm(1, 7);
  GameState().score = 10;
  struct Case {
    const char* action;
    std::vector<double> args;
    // A plain function pointer is enough because the lambdas in the table capture nothing; the
    // score case ignores its instance and reads the global game state.
    float (*read)(const CInstance*);
    float absolute, relative;
  };
  // With the starting values below, relative speed is 2 + 3 = 5 and alarm 1 is 7 + 5 = 12. The
  // move packs both coordinates into one number as x + 1000 * y: from (100, 50) by (10, 20) gives
  // 110 + 70000. The alarm action takes the steps first and the alarm number second.
  const std::vector<Case> cases = {
      {"action_set_hspeed", {3}, [](const CInstance* i) { return i->hspeed; }, 3, 5},
      {"action_set_friction", {0.25}, [](const CInstance* i) { return i->friction; }, 0.25f, 0.75f},
      {"action_set_timeline_speed", {2}, [](const CInstance* i) { return i->timeline_speed; }, 2, 3},
      {"action_set_alarm", {5, 0}, [](const CInstance* i) { return float(i->GetAlarm(0)); }, 5, 5},  // -1 adds nothing
      {"action_set_alarm", {5, 1}, [](const CInstance* i) { return float(i->GetAlarm(1)); }, 5, 12},
      {"action_set_score", {4}, [](const CInstance*) { return float(GameState().score); }, 4, 14},
      {"action_move_to", {10, 20}, [](const CInstance* i) { return i->x + 1000 * i->y; }, 10 + 20000, 110 + 70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    for (bool relative : {false, true}) {
      // Put back what the case changes, then run it absolutely or relatively.
      self->SetPosition(100, 50);
      // All values are put back before each run and not only once per case; otherwise the relative
      // run would add to what the absolute run had just set.
      self->SetHSpeed(2);
      self->friction = 0.5f;
      self->timeline_speed = 1;
      self->SetAlarm(0, -1);
      self->SetAlarm(1, 7);
      GameState().score = 10;
      // The flag is set through the action itself instead of by assignment, so each case also
      // tests action_set_relative.
      Call("action_set_relative", self, {relative ? 1.0 : 0.0});
      EXPECT_EQ(ArgumentRelative, relative);
      Call(c.action, self, c.args);
      EXPECT_FLOAT_EQ(c.read(self), relative ? c.relative : c.absolute) << (relative ? "relative" : "absolute");
    }
  }
}

TEST_F(ActionBuiltinsTest, MoveTakesAKeypadOfNineDirections) {
  CInstance* self = Add(kOther, 0, 0);
  self->SetDirection(90);
  self->SetSpeed(3);
  // The middle key means stop: direction and speed both become 0, whatever speed is passed.
  CallValues("action_move", self, {Text("000010000"), Value::MakeReal(4)});
  EXPECT_EQ(self->direction, 0.0f);
  EXPECT_EQ(self->speed, 0.0f);
  self->SetDirection(90);
  self->SetSpeed(3);
  // With no key chosen nothing happens, so the direction of 90 and the speed of 3 both stay; this
  // differs from the middle key.
  CallValues("action_move", self, {Text("000000000"), Value::MakeReal(4)});
  EXPECT_EQ(self->direction, 90.0f);
  EXPECT_EQ(self->speed, 3.0f);
  // The nine characters run from the bottom row to the top one, left to right: the first is
  // down-left (225 degrees), the last up-right (45). The middle key is left out because it gives
  // no direction.
  const struct {
    const char* keys;
    float direction;
  } keypad[] = {{"100000000", 225}, {"010000000", 270}, {"001000000", 315}, {"000100000", 180},
                {"000001000", 0},   {"000000100", 135}, {"000000010", 90},  {"000000001", 45}};
  for (const auto& k : keypad) {
    CallValues("action_move", self, {Text(k.keys), Value::MakeReal(4)});
    EXPECT_EQ(self->direction, k.direction) << k.keys;
    EXPECT_EQ(self->speed, 4.0f) << k.keys;
  }
  ArgumentRelative = true;
  // The relative flag acts on the speed: the loop left it at 4, and 4 + 1 = 5.
  CallValues("action_move", self, {Text("000000001"), Value::MakeReal(1)});
  EXPECT_EQ(self->speed, 5.0f);
  ArgumentRelative = false;
  // Eight characters instead of nine are refused with an error. The flag is off here, so an
  // accepted call would have set the speed to 1; the 5 that remains shows that nothing was
  // applied.
  CallValues("action_move", self, {Text("00000001"), Value::MakeReal(1)});
  EXPECT_TRUE(Reported("Wrong argument to action_move()."));
  EXPECT_EQ(self->speed, 5.0f);
}

TEST_F(ActionBuiltinsTest, LivesAndHealthRunTheirEventsWhenTheyRunOut) {
  CInstance* hook = Add(kHook, 0, 0);
  // The lines say create and destroy because SetUp attached the hook object's create and destroy
  // handlers to the two counter events, so these are the names that get logged.
  const std::string lives = "hook create self=" + std::to_string(hook->id);
  const std::string health = "hook destroy self=" + std::to_string(hook->id);
  GameState().lives = 1;
  ArgumentRelative = true;
  // The lives go from 1 to 0. The event belongs to this step from above zero to zero or below, not
  // to the state of having no lives, as the next call shows.
  Call("action_set_life", hook, {-1});
  EXPECT_EQ(GameState().lives, 0);
  EXPECT_EQ(log, std::vector<std::string>{lives});
  Call("action_set_life", hook, {-1});  // from 0: nothing
  EXPECT_EQ(GameState().lives, -1);
  EXPECT_EQ(log.size(), 1u);
  ArgumentRelative = false;
  // Health may hold fractions: going from 0.5 to 0 is a crossing too and runs the health event
  // once.
  GameState().health = 0.5;
  Call("action_set_health", hook, {0});
  EXPECT_EQ(log, (std::vector<std::string>{lives, health}));
  // The arguments are the value to compare with and the operation: 0 is equal, 1 less and 2
  // greater, with the counter on the left. So 7 against 7 with operation 2 gives 0.
  EXPECT_EQ(Call("action_if_health", hook, {0, 0}), 1);
  EXPECT_EQ(Call("action_if_life", hook, {0, 1}), 1);  // -1 < 0
  GameState().score = 7;
  EXPECT_EQ(Call("action_if_score", hook, {7, 0}), 1);
  EXPECT_EQ(Call("action_if_score", hook, {7, 2}), 0);
  EXPECT_EQ(Call("action_if_score", hook, {8, 1.4}), 1);  // the operation is rounded

  // The arguments are pairs of a show flag and a text, for score, lives and health in turn.
  CallValues("action_set_caption", hook,
             {Value::MakeReal(0), Text("S:"), Value::MakeReal(1), Text("L:"), Value::MakeReal(1), Text("H:")});
  EXPECT_TRUE(GameState().captionSet);
  EXPECT_FALSE(GameState().showScore);
  EXPECT_TRUE(GameState().showLives);
  // The score's text is stored even though its show flag is off, so hiding a caption does not lose
  // its text.
  EXPECT_STREQ(GameState_CaptionText(GameState().captionScore), "S:");
  EXPECT_STREQ(GameState_CaptionText(GameState().captionLives), "L:");
  EXPECT_STREQ(GameState_CaptionText(GameState().captionHealth), "H:");
}

TEST_F(ActionBuiltinsTest, VariableComparisonsNeedTheSameKind) {
  CInstance* self = Add(kOther, 0, 0);
  // The third value is the operation: 0 equal, 1 less, 2 greater, 3 less or equal, 4 greater or
  // equal. The last case passes 9, which is none of these, and still gives 1 for equal numbers.
  // Strings compare by their characters and not by length, so "b" is greater than "abd".
  const std::vector<std::pair<std::vector<Value>, double>> cases = {
      {{Text("abc"), Text("abd"), Value::MakeReal(1)}, 1},
      {{Text("abc"), Text("abd"), Value::MakeReal(2)}, 0},
      {{Text("b"), Text("abd"), Value::MakeReal(4)}, 1},
      {{Text("same"), Text("same"), Value::MakeReal(0)}, 1},
      {{Value::MakeReal(2), Value::MakeReal(3), Value::MakeReal(3)}, 1},
      {{Value::MakeReal(3), Value::MakeReal(3), Value::MakeReal(4)}, 1},
      {{Value::MakeReal(3), Value::MakeReal(2), Value::MakeReal(1)}, 0},
      {{Value::MakeReal(3), Value::MakeReal(3), Value::MakeReal(9)}, 1},
  };
  for (const auto& [values, expected] : cases) {
    Value result = CallValues("action_if_variable", self, values);
    EXPECT_EQ(result.real, expected);
  }
  // Checked before the mixed pair, so that the report found afterwards can only come from that
  // pair.
  EXPECT_FALSE(Reported("Cannot compare arguments."));
  // The number 2 and the text "2" are not converted to one kind: the answer is 0 and an error is
  // reported.
  Value result = CallValues("action_if_variable", self, {Value::MakeReal(2), Text("2"), Value::MakeReal(0)});
  EXPECT_EQ(result.real, 0);
  EXPECT_TRUE(Reported("Cannot compare arguments."));

  // Dice of one side or fewer always land.
  for (double sides : {1.0, 0.5, -3.0}) EXPECT_EQ(Call("action_if_dice", self, {sides}), 1);
  int hits = 0;
  // Four sides should hit about 50 times in 200. The limits of 20 and 90 are wide enough that the
  // exact random sequence does not matter, yet rule out dice that nearly always or hardly ever
  // land.
  for (int k = 0; k < 200; ++k) hits += int(Call("action_if_dice", self, {4}));
  EXPECT_GT(hits, 20);
  EXPECT_LT(hits, 90);
  // action_if copies its value, of any kind.
  Value copied = CallValues("action_if", self, {Text("kept")});
  EXPECT_STREQ(Value_GetStringText(&copied), "kept");
  // The copy is a string that CallValues handed over, so it is released here, after its text has
  // been read.
  copied.SetUndefined();
}

TEST_F(ActionBuiltinsTest, EmptyAndCollisionAreNotComplements) {
  CInstance* self = Add(kOther, 0, 0);
  // This instance covers x from 40 to 55. Self placed at 30 would cover 30 to 45, so the two
  // overlap whenever instances that are not solid are counted.
  Add(kOther, 40, 0);  // not solid
  EXPECT_EQ(Call("action_if_empty", self, {30, 0, 0}), 1);      // objects 0: solid ones only
  EXPECT_EQ(Call("action_if_empty", self, {30, 0, 1}), 0);      // any other: every instance
  EXPECT_EQ(Call("action_if_collision", self, {30, 0, 0}), 1);  // objects 0: every instance
  EXPECT_EQ(Call("action_if_collision", self, {30, 0, 1}), 0);  // any other: solid ones only
  ArgumentRelative = true;
  // From -30, the relative offset of 60 leads to 30 again, the same place as in the absolute
  // calls; the offset of 200 leads to 170, where nothing stands.
  self->SetPosition(-30, 0);
  EXPECT_EQ(Call("action_if_collision", self, {60, 0, 0}), 1);
  EXPECT_EQ(Call("action_if_object", self, {double(kOther), 60, 0}), 1);
  EXPECT_EQ(Call("action_if_object", self, {double(kOther), 200, 0}), 0);
  ArgumentRelative = false;
  // The arguments are object, number and operation. Two instances of kOther exist, so equal to 2
  // and less than 3 hold, and greater than 2 does not.
  EXPECT_EQ(Call("action_if_number", self, {double(kOther), 2, 0}), 1);
  EXPECT_EQ(Call("action_if_number", self, {double(kOther), 3, 1}), 1);
  EXPECT_EQ(Call("action_if_number", self, {double(kOther), 2, 2}), 0);
}

TEST_F(ActionBuiltinsTest, CreatingRunsTheCreateEventAfterTheMotionIsSet) {
  CInstance* self = Add(kOther, 100, 100);
  // Starts at -1, a speed no case here sets, so a create event that never ran would be noticed as
  // well as one that ran too early.
  float speedAtCreate = -1;
  hook = [&](const char* event, CInstance* i, CInstance*) {
    if (std::string(event) == "create") speedAtCreate = i->speed;
  };
  ArgumentRelative = true;
  Call("action_create_object_motion", self, {double(kHook), 5, 6, 3, 90});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(speedAtCreate, 3.0f);
  // A new instance goes to the end of the room's active list, which is how the test finds it
  // without the action returning it.
  CInstance* made = room_.active.last;
  ASSERT_EQ(made->object_index, kHook);
  EXPECT_EQ(made->x, 105.0f);
  EXPECT_EQ(made->y, 106.0f);
  EXPECT_EQ(made->direction, 90.0f);
  EXPECT_TRUE(made->create_done);
  ArgumentRelative = false;
  Call("action_create_object", self, {double(kMissing) + 40, 0, 0});
  EXPECT_TRUE(Reported("Creating instance for non-existing object: 45"));
  // None of four objects exists: nothing, and no report.
  ClearErrors();
  Call("action_create_object_random", self, {-1, 90, 91, 92, 0, 0});
  EXPECT_EQ(log.size(), 1u);
  EXPECT_FALSE(Reported("Creating"));
  // Only one of the four objects exists, and the create event is expected to run exactly once:
  // missing objects must not use up the choice.
  Call("action_create_object_random", self, {-1, double(kHook), 91, 92, 0, 0});
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(ActionBuiltinsTest, ParticleSlotsStartAtZeroAndAreCheckedAgainstTheirSixteen) {
  RecordingParticles particles;
  ParticleServiceSlot().Set(&particles);
  // Before any system is made every slot is 0: the burst uses emitter 0 and type 0, making the
  // system first.
  Call("action_partemit_burst", nullptr, {0, 0, 5});
  // The first number is the system just made; the two zeros are the untouched emitter and type
  // slots, passed on as they are.
  EXPECT_EQ(particles.calls, (std::vector<std::string>{"system create", "burst 10 0 0 5"}));
  particles.calls.clear();
  Call("action_partsyst_create", nullptr, {-50});
  // The system already exists, so it is cleared and given its depth, and no second one is created.
  EXPECT_EQ(particles.calls, (std::vector<std::string>{"system clear 10", "system depth 10 -50"}));
  // Creating the system also marks the emitter slots as empty with -1. This is why the same burst
  // that went through before is now reported and reaches no service.
  EXPECT_EQ(Action_Particles().emitters[0], -1);
  particles.calls.clear();
  Call("action_partemit_burst", nullptr, {0, 0, 5});
  EXPECT_TRUE(Reported("The particle emitter must first be created."));
  EXPECT_TRUE(particles.calls.empty());
  // Slots outside 0 to 15 are refused with an error and touch nothing.
  for (const auto& [action, args] : std::vector<std::pair<const char*, std::vector<double>>>{
           {"action_parttype_life", {16, 1, 2}},
           {"action_parttype_life", {-1, 1, 2}},
           {"action_partemit_burst", {16, 0, 5}},
           {"action_partemit_burst", {0, 99, 5}},
           {"action_parttype_secondary", {0, 1, 2, 17, 3}}}) {
    // The error is cleared for each case, or the report of an earlier one would satisfy the check.
    ClearErrors();
    Call(action, nullptr, args);
    EXPECT_TRUE(Reported("Particle")) << action;
  }
  EXPECT_TRUE(particles.calls.empty());
  // The type for slot 3 is made on first use and then kept: the second call changes the life of
  // type 20 again without another "type create".
  Call("action_parttype_life", nullptr, {3, 10, 20});
  Call("action_parttype_life", nullptr, {3, 11, 21});
  EXPECT_EQ(particles.calls, (std::vector<std::string>{"type create", "life 20 10 20", "life 20 11 21"}));
  particles.calls.clear();
  Call("action_partsyst_destroy", nullptr, {});
  // Destroying twice is harmless, since the first call sets the system to -1 and the second then
  // does nothing.
  Call("action_partsyst_destroy", nullptr, {});
  EXPECT_EQ(particles.calls, (std::vector<std::string>{"system destroy 10"}));
  EXPECT_EQ(Action_Particles().system, -1);
}

TEST_F(ActionBuiltinsTest, DrawingGoesThroughTheRenderServices) {
  RecordingRender render;
  RenderServiceSlot().Set(&render);
  CInstance* self = Add(kOther, 100, 200);
  // A fraction in the image index shows how the frame is chosen: 2.7 is drawn as frame 2.
  self->image_index = 2.7f;
  GameState().score = 42;
  GameState().lives = 3;
  GameState().health = 55;
  Call("action_draw_gradient_hor", self, {1, 2, 3, 4, 10, 20});
  Call("action_draw_gradient_vert", self, {1, 2, 3, 4, 10, 20});
  Call("action_draw_rectangle", self, {1, 2, 3, 4, 1});
  // The "#" becomes a carriage return and the score is appended to the caption, giving
  // "Score\rnow: 42".
  CallValues("action_draw_score", self, {Value::MakeReal(5), Value::MakeReal(6), Text("Score#now: ")});
  // The string holds a backslash before the "#", which keeps the sign as a plain character and
  // drops the backslash: the result is "a#b" without a line break.
  CallValues("action_draw_text", self, {Text("a\\#b"), Value::MakeReal(0), Value::MakeReal(0)});
  Call("action_draw_health", self, {0, 0, 50, 8, 11, 0});
  // Background choice 0 hides the background, so the flags read 01 where the call before gives 11.
  // Bar choice 5 uses one colour for all three levels, while choice 0 above gives three different
  // ones.
  Call("action_draw_health", self, {0, 0, 50, 8, 0, 5});
  ArgumentRelative = true;
  // Both corners move by the position of self, (100, 200), so the rectangle keeps its size:
  // 1,2,3,4 becomes 101,202,103,204.
  Call("action_draw_rectangle", self, {1, 2, 3, 4, 0});
  ArgumentRelative = false;
  EXPECT_EQ(render.calls, (std::vector<std::string>{
                              "rect 1,2,3,4 10 20 20 10",
                              "rect 1,2,3,4 10 10 20 20",
                              "rect 1,2,3,4 outline",
                              "text 5,6 [Score\rnow: 42] -1 -1",
                              "text 0,0 [a#b] -1 -1",
                              "health 0,0,50,8 55 255 255 65535 65280 0 11",
                              "health 0,0,50,8 55 0 16777215 16777215 16777215 0 01",
                              "rect 101,202,103,204",
                          }));
  render.calls.clear();
  // Mode 2 turns full screen on, mode 1 turns it off and mode 0 switches to the opposite of the
  // current state, so the two zeros give on and then off.
  for (double mode : {2.0, 1.0, 0.0, 0.0}) Call("action_fullscreen", self, {mode});
  EXPECT_EQ(render.calls, (std::vector<std::string>{"fullscreen", "windowed", "fullscreen", "windowed"}));

  // Sprites: the current image when the subimage is negative; missing sprites are reported.
  Call("action_draw_sprite", self, {double(kBlock), 3, 4, -1});
  // One image is drawn per life, each a sprite's width of 16 pixels to the right of the last: 3
  // lives from x = 10 land at 10, 26 and 42, all with frame 0.
  Call("action_draw_life_images", self, {10, 20, double(kBlock)});
  EXPECT_EQ(sprites_.calls, (std::vector<std::string>{"sprite 1 2 3,4 1 1 0 16777215 1",
                                                      "sprite 1 0 10,20 1 1 0 16777215 1",
                                                      "sprite 1 0 26,20 1 1 0 16777215 1",
                                                      "sprite 1 0 42,20 1 1 0 16777215 1"}));
  Call("action_draw_sprite", self, {7, 0, 0, 0});
  EXPECT_TRUE(Reported("Trying to draw a non-existing sprite."));
  Call("action_draw_background", self, {7, 0, 0, 0});
  EXPECT_TRUE(Reported("Trying to draw a non-existing background."));
}

TEST_F(ActionBuiltinsTest, WebpagesOpenThroughTheLauncher) {
  RecordingPlatform platform;
  PlatformServiceSlot().Set(&platform);
  CallValues("action_webpage", nullptr, {Text("https://example.org/a b")});
  // The address is passed on as it is, space included, and the arguments stay empty.
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"open https://example.org/a b []"}));
  EXPECT_FALSE(Reported("Failed to open the webpage."));
  platform.opens = false;
  CallValues("action_webpage", nullptr, {Text("nowhere")});
  EXPECT_TRUE(Reported("Failed to open the webpage."));
  ClearErrors();
  // A number is no address: it is reported with the same error but never reaches the launcher, so
  // the count stays at the two calls made before.
  CallValues("action_webpage", nullptr, {Value::MakeReal(3)});
  EXPECT_TRUE(Reported("Failed to open the webpage."));
  EXPECT_EQ(platform.calls.size(), 2u);
}

// The sound actions choose their engine by the game option; a legacy sound must exist.
struct RecordingAudio : AudioServices {
  // The two engines record different words, "play" and "legacy play", so the log shows which of
  // them an action has used.
  int Audio_PlaySimpleSound(int sound, float priority, bool loop) override {
    calls.push_back("play " + std::to_string(sound) + " " + Blocks::Num(priority) + " " + std::to_string(loop));
    return 1;
  }
  void Audio_StopSound(int id) override { calls.push_back("stop " + std::to_string(id)); }
  // The new engine reports sound 4 as playing and the legacy one sound 3, so the answer of
  // action_if_sound tells which engine was asked.
  bool Audio_IsPlaying(int id) override { return id == 4; }
  bool Sound_Exists(int index) override { return index == 3; }
  void Sound_PlayByIndex(int index, bool loop) override {
    calls.push_back("legacy play " + std::to_string(index) + " " + std::to_string(loop));
  }
  void Sound_StopByIndex(int index) override { calls.push_back("legacy stop " + std::to_string(index)); }
  bool Sound_IsPlayingByIndex(int index) override { return index == 3; }
  bool CD_Present() override { return true; }
  std::vector<std::string> calls;
};

// Answers yes to each question and records the calls in order, so one list shows the question, the
// clearing of input and the score table in turn.
struct QuestionPlatform : PlatformServices {
  bool ShowQuestion(const char* caption, const char* question) override {
    calls.push_back(std::string("ask [") + caption + "] [" + question + "]");
    return true;
  }
  void IO_Clear() override { calls.push_back("clear"); }
  void Highscore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
    calls.push_back("table " + std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," +
                    std::to_string(y2));
  }
  std::vector<std::string> calls;
};

TEST_F(ActionBuiltinsTest, SoundsQuestionsAndTheTableGoThroughTheirServices) {
  RecordingAudio audio;
  AudioServiceSlot().Set(&audio);
  Options().flags[kOptionNewAudioEngine] = true;
  // Sound 7 does not exist by Sound_Exists, yet it is played: that check applies to the legacy
  // engine only, where sound 5 is refused further down.
  Call("action_sound", nullptr, {7, 1});
  Call("action_end_sound", nullptr, {7});
  EXPECT_EQ(Call("action_if_sound", nullptr, {4}), 1);
  EXPECT_EQ(Call("action_if_sound", nullptr, {3}), 0);
  Options().flags[kOptionNewAudioEngine] = false;
  Call("action_sound", nullptr, {3, 0});
  Call("action_end_sound", nullptr, {3});
  EXPECT_EQ(Call("action_if_sound", nullptr, {3}), 1);
  EXPECT_EQ(Call("action_if_sound", nullptr, {4}), 0);
  EXPECT_EQ(audio.calls, (std::vector<std::string>{"play 7 1 1", "stop 7", "legacy play 3 0", "legacy stop 3"}));
  Call("action_sound", nullptr, {5, 0});
  EXPECT_TRUE(Reported("Trying to play non-existing sound."));
  Call("action_end_sound", nullptr, {5});
  EXPECT_TRUE(Reported("Trying to stop non-existing sound."));
  // The count is still the four from before, so both refused calls ended before reaching the audio
  // services.
  EXPECT_EQ(audio.calls.size(), 4u);
  EXPECT_EQ(Call("action_cd_present", nullptr, {}), 1);
  EXPECT_EQ(Call("action_cd_playing", nullptr, {}), 0);
  AudioServiceSlot().Set(nullptr);
  EXPECT_EQ(Call("action_cd_present", nullptr, {}), 0);  // no drive

  QuestionPlatform platform;
  PlatformServiceSlot().Set(&platform);
  room_.width = 640;
  // The odd height shows the rounding. The table is 200 by 200 around the middle of the room: 640
  // / 2 = 320 gives 220 to 420, and 481 / 2 is cut to 240, which gives 140 to 340.
  room_.height = 481;
  Value answer = CallValues("action_if_question", nullptr, {Text("Go on?#Sure")});
  EXPECT_EQ(answer.real, 1);
  std::vector<Value> ignored;
  // The action is registered with eleven arguments, so eleven are passed, but none of them appears
  // in what is recorded.
  for (int k = 0; k < 11; ++k) ignored.push_back(Text("ignored"));
  CallValues("action_highscore_show", nullptr, std::move(ignored));
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"ask [] [Go on?\rSure]", "clear", "table 220,140,420,340"}));
}

// A legacy sound with its own kind and preload flag, replaced through the audio services.
struct ReplacingAudio : AudioServices {
  // Only sound 3 exists. Its kind 2 and set preload flag are expected again as the closing "2 1"
  // of the replace line, which proves that the action handed them on unchanged.
  bool Sound_GetKindAndPreload(int index, int* kind, bool* preload) override {
    if (index != 3) return false;
    *kind = 2;
    *preload = true;
    return true;
  }
  bool Sound_Replace(int index, const char* file, int kind, bool preload) override {
    calls.push_back("replace " + std::to_string(index) + " " + file + " " + std::to_string(kind) + " " +
                    std::to_string(preload));
    return true;
  }
  std::vector<std::string> calls;
};

// The sound keeps its kind and preload flag; a missing sound, then a missing file, is reported in
// that order and replaces nothing.
TEST_F(ActionBuiltinsTest, ReplacingASoundKeepsItsKindAndPreloadFlag) {
  ReplacingAudio audio;
  AudioServiceSlot().Set(&audio);
  const std::string file = (dir_ / "new.wav").string();
  // The temporary stream is closed at the end of this statement, so the file is on disk before the
  // first case looks for it.
  std::ofstream(file) << "RIFF";
  const struct {
    double sound;
    std::string file;
    const char* error;  // null: replaced
  } cases[] = {
      {3, file, nullptr},
      {4, file, "Trying to replace non-existing resource."},
      {4, (dir_ / "none.wav").string(), "Trying to replace non-existing resource."},
      {3, (dir_ / "none.wav").string(), "File does not exist."},
      {3, dir_.string(), "File does not exist."},  // a folder is no file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + std::to_string(c.sound));
    ClearErrors();
    audio.calls.clear();
    CallValues("action_replace_sound", nullptr, {Value::MakeReal(c.sound), Text(c.file.c_str())});
    if (c.error) {
      EXPECT_TRUE(Reported(c.error));
      EXPECT_TRUE(audio.calls.empty());
    } else {
      // A replacement that works has to leave no error at all, a stricter check than the absence
      // of one particular text.
      EXPECT_EQ(LastErrorText, nullptr);
      EXPECT_EQ(audio.calls, (std::vector<std::string>{"replace 3 " + file + " 2 1"}));
    }
  }
}

// action_inherited runs the parent's handler of the running event, as event_inherited does.
TEST_F(ActionBuiltinsTest, InheritedRunsTheParentsHandlerOfTheRunningEvent) {
  CInstance* child = Add(kChild, 0, 0);
  CInstance* other = Add(kOther, 0, 0);
  const std::string childId = std::to_string(child->id);
  // Starts from an empty log, so the final comparison covers just the lines written by the calls
  // below.
  log.clear();
  // The running event names the object whose handler is at work, and the search for a parent
  // starts from there and not from the instance's own object. That lets the kChild instance stand
  // in below for a handler of kGrandchild.
  Event_Current() = CurrentEvent{kChild, kEventStep, 0};
  Call("action_inherited", child, {});
  Event_Current() = CurrentEvent{kGrandchild, kEventStep, 0};  // the child has no step of its own
  Call("action_inherited", child, {});
  Event_Current() = CurrentEvent{kOther, kEventStep, 0};  // no parent: nothing
  Call("action_inherited", other, {});
  // The current event is global and the fixture's own TearDown does not reset it, so it is put
  // back here.
  Event_Current() = CurrentEvent{};
  // Both calls have to log the same line with object 0, although the event named kChild once and
  // kGrandchild once: while the inherited handler runs, the event's object is the one that owns
  // the handler.
  const std::string line = "parent_step self=" + childId + " other=" + childId + " object=0 type=3 number=0";
  EXPECT_EQ(log, (std::vector<std::string>{line, line}));
}

}  // namespace
