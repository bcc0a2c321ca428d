// The action built-ins: each does one small thing to the calling instance or the game (motion,
// sprite, alarms and timeline, instances, rooms, tests, score, lives and health, the action
// particle system, drawing), mostly through an operation another built-in uses too. The relative
// flag of the running event adds self's position or current value to their arguments.
#include "engine/world/action_builtins.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/function_table.h"
#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/audio_services.h"
#include "engine/core/seams/particle_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/string_builtins.h"
#include "engine/core/text.h"
#include "engine/core/value.h"
#include "engine/world/commands.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_options.h"
#include "engine/world/game_save.h"
#include "engine/world/game_state.h"
#include "engine/world/instance.h"
#include "engine/world/instance_math.h"
#include "engine/world/main_loop.h"
#include "engine/world/misc_builtins.h"
#include "engine/world/motion_builtins.h"
#include "engine/world/motion_planning.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/script.h"

namespace {

// Constants ------------------------------------------------------------------
constexpr int32_t kOtherNoMoreLives = 6;
// This and kOtherNoMoreLives are subtypes of kEventOther. F_ActionSetHealth and F_ActionSetLife
// raise them when the value drops from above zero to zero or below.
constexpr int32_t kOtherNoMoreHealth = 9;
// The number of attempts handed to Instance_MoveRandom, which bounds the search for a place in a
// crowded room.
constexpr int32_t kMoveRandomTries = 99;
constexpr uint32_t kWhite = 0xFFFFFF;
// F_ActionExecuteScript passes exactly this many arguments on, read from args[1] to args[5]. Its
// table row must therefore keep an argument count of 6.
constexpr int32_t kScriptArguments = 5;
// The colours of the health bar's back and bar choices (24-bit blue-green-red).
constexpr uint32_t kColourList[16] = {0,     8421504, 12632256, 16777215, 128,      32768,    32896,   8388608,
                                      8388736, 8421376, 255,    65280,    65535, 16711680, 16711935, 16776960};
// Red is the low byte in this order, so 255 is pure red and 65535 (255 + 255 * 256) is red plus
// green, which is yellow. The first three form the default low, middle and high colours of the
// health bar.
constexpr uint32_t kRed = 255, kYellow = 65535, kLime = 65280, kGray = 8421504;

// Module state ---------------------------------------------------------------
ActionParticles g_particles;

// Helpers --------------------------------------------------------------------

#define HANDLER(name)                                                                           \
  void name([[maybe_unused]] Value& result, [[maybe_unused]] CInstance* self,                   \
            [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] Value* args)

// The flag is global rather than an argument. F_ActionSetRelative writes it, and it holds for each
// later action until it is written again.
bool Relative() { return ArgumentRelative; }
void SetResult(Value& result, double v) { result.SetReal(v); }

// A position argument pair with self's position added when the action is relative.
void RelativePosition(const CInstance* self, float* x, float* y) {
  // Without an instance there is no position to add, so the pair is left as given and counts as
  // absolute. Callers can therefore pass a null self, which lets creation and drawing actions work
  // without one.
  if (!Relative() || !self) return;
  *x += self->x;
  *y += self->y;
}

// The display text of a value with every "#" a line break (an escaped "\#" stays "#").
std::string DisplayText(const Value* value) {
  // Only a starting size: Value_AppendText receives the addresses of the buffer, the write
  // position and the capacity, so it can move the text to a larger block. The old pointer values
  // must not be kept across that call.
  size_t capacity = 64;
  char* buffer = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
  char* at = buffer;
  *at = '\0';
  Value_AppendText(&at, &buffer, &capacity, value);
  // The conversion works in place on the finished text, so it has to follow the append. It must
  // also come before the copy into the string, since the buffer is freed right after that.
  Text_ConvertHashNewlines(buffer);
  std::string text(buffer);
  MemoryManager::Free(buffer);
  return text;
}

bool SpriteExists(int32_t sprite) {
  // Filled by the lookup and then dropped, because only the return value matters here.
  // F_ActionDrawLifeImages makes the same lookup itself since it needs the width.
  SpriteInfo info;
  return ResourceService().Sprite_GetInfo(sprite, &info);
}

// Zero when there is no current room, so callers that centre on the room or tile over it get a
// size of 0 and not a null dereference.
int32_t RoomWidth() { return Room_GetCurrent() ? Room_GetCurrent()->width : 0; }
int32_t RoomHeight() { return Room_GetCurrent() ? Room_GetCurrent()->height : 0; }

// Operations 1 less, 2 greater, anything else equal.
bool Compare(double value, double against, int32_t operation) {
  // Only strict comparisons are offered here, so an operation of 3 or 4 tests equality.
  // F_ActionIfVariable has its own switch with the two inclusive ones. Equality is exact, without
  // a tolerance: 5 against 5 with operation 0 holds, 5 against 5.001 does not.
  if (operation == 1) return value < against;
  if (operation == 2) return value > against;
  return value == against;
}

// A new instance of an existing object with its Create event run (self and other the new
// instance); before is applied to it first.
template <class Before>
void CreateObject(int32_t object, float x, float y, Before before) {
  // The room is fetched before anything is made because the instance is added to it. When either
  // the object or the room is absent the error is reported and before is not called.
  CRoom* room = Room_GetCurrent();
  if (!Object_Exists(object) || !room) {
    ReportError(Command_Message("Creating instance for non-existing object: ", object), false);
    return;
  }
  CInstance* instance = room->AddInstance(x, y, object);
  // The order matters: the Create event sees the values set by before, such as a starting speed,
  // and may overwrite them. Swapping the two calls would let the action override what the object's
  // own Create code chose.
  before(instance);
  Perform_Event_Self(instance, instance, kEventCreate, 0);
  // Set only once the event has returned, so while the Create code runs the flag does not yet say
  // that creation is finished.
  instance->create_done = true;
}

// Motion ---------------------------------------------------------------------

// Does nothing: the actions of the old editor that no game needs any more.
HANDLER(F_ActionNothing) {}

// No shown action resets the flag after use, so an action that must not be relative needs this
// called with false before it.
HANDLER(F_ActionSetRelative) { ArgumentRelative = GetArgBool(args, 0); }

// The keypad of directions, bottom row first; position 4 stops.
constexpr float kKeypadDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};

HANDLER(F_ActionMove) {
  // Nine characters, one for each position of kKeypadDirections, where '1' marks an allowed
  // direction. For example "000000010" marks index 7 only, which is 90, straight up. A value that
  // is not a string becomes null here and fails the length test.
  const char* directions = args[0].Is(ValueKind::String) ? Value_GetStringText(&args[0]) : nullptr;
  float speed = GetArgFloat(args, 1);
  if (!directions || std::strlen(directions) != 9) {
    ReportError("Wrong argument to action_move().", false);
    return;
  }
  // With no '1' in the string the loop below would never end, so this test has to stay in front of
  // it. The current motion is then left as it was.
  if (!std::strchr(directions, '1') || !self) return;
  if (Relative()) speed += self->speed;
  self->SetSpeed(speed);
  int32_t k = 0;
  // Drawing again until a marked position comes up picks among the marked ones without building a
  // list of them. With "100000100" the draws repeat until 0 or 6 appears, giving 225 or 135. The
  // count of random numbers used varies from call to call.
  do {
    k = Random_Int(9);
  } while (directions[k] != '1');
  // The centre position means stand still, so it overrides the speed set above, even a relative
  // one. Its entry in the direction table is not used for movement.
  if (k == 4) {
    self->SetDirection(0);
    self->SetSpeed(0);
    return;
  }
  self->SetDirection(kKeypadDirections[k]);
}

HANDLER(F_ActionSetMotion) {
  const float direction = GetArgFloat(args, 0), speed = GetArgFloat(args, 1);
  if (!self) return;
  if (Relative()) {
    // A relative motion goes to AddMotion as a direction and speed pair, and neither number is
    // added to the instance's own fields here. This differs from F_ActionSetGravity, which adds
    // angle and amount separately.
    self->AddMotion(direction, speed);
    return;
  }
  self->SetDirection(direction);
  self->SetSpeed(speed);
}

HANDLER(F_ActionSetHSpeed) {
  const float v = GetArgFloat(args, 0);
  // The result goes through the setter and not straight into hspeed, as the instance also carries
  // a speed and a direction that describe the same movement.
  if (self) self->SetHSpeed(Relative() ? v + self->hspeed : v);
}

HANDLER(F_ActionSetVSpeed) {
  const float v = GetArgFloat(args, 0);
  if (self) self->SetVSpeed(Relative() ? v + self->vspeed : v);
}

HANDLER(F_ActionSetGravity) {
  const float direction = GetArgFloat(args, 0), gravity = GetArgFloat(args, 1);
  if (!self) return;
  // Angle and strength are summed as plain numbers, not as vectors. With gravity 0.5 at 270, a
  // relative call with direction 0 and gravity 0.25 gives 0.75 at 270.
  self->gravity_direction = Relative() ? direction + self->gravity_direction : direction;
  self->gravity = Relative() ? gravity + self->gravity : gravity;
}

HANDLER(F_ActionSetFriction) {
  const float friction = GetArgFloat(args, 0);
  if (self) self->friction = Relative() ? friction + self->friction : friction;
}

HANDLER(F_ActionMovePoint) {
  float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  const float speed = GetArgFloat(args, 2);
  if (!self) return;
  // Only the target point can be relative; the speed is used as given.
  RelativePosition(self, &x, &y);
  Command_MoveTowardsPoint(self, x, y, speed);
}

HANDLER(F_ActionMoveTo) {
  float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  if (!self) return;
  RelativePosition(self, &x, &y);
  self->SetPosition(x, y);
}

HANDLER(F_ActionMoveStart) {
  if (self) self->SetPosition(self->xstart, self->ystart);
}

HANDLER(F_ActionMoveRandom) {
  const int32_t hsnap = GetArgInt32(args, 0), vsnap = GetArgInt32(args, 1);
  if (self) Instance_MoveRandom(self, hsnap, vsnap, kMoveRandomTries);
}

HANDLER(F_ActionSnap) {
  const float hsnap = GetArgFloat(args, 0), vsnap = GetArgFloat(args, 1);
  if (self) Command_MoveSnap(self, hsnap, vsnap);
}

HANDLER(F_ActionWrap) {
  const int32_t direction = GetArgInt32(args, 0);
  // 0 turns on the first axis switch, 1 the second and 2 both. Any other number turns on neither,
  // and the command is still called.
  if (self) Command_MoveWrap(self, direction == 0 || direction == 2, direction == 1 || direction == 2);
}

HANDLER(F_ActionReverseXDir) {
  if (self) self->SetHSpeed(-self->hspeed);
}

HANDLER(F_ActionReverseYDir) {
  if (self) self->SetVSpeed(-self->vspeed);
}

HANDLER(F_ActionMoveContact) {
  const float direction = GetArgFloat(args, 0), maximum = GetArgFloat(args, 1);
  const bool all = GetArgBool(args, 2);
  if (self) Command_MoveContact(self, direction, maximum, all);
}

HANDLER(F_ActionBounce) {
  const bool advanced = GetArgBool(args, 0), all = GetArgBool(args, 1);
  if (self) Command_MoveBounce(self, advanced, all);
}

HANDLER(F_ActionPath) {
  const int32_t path = GetArgInt32(args, 0);
  const float speed = GetArgFloat(args, 1);
  const int32_t endAction = GetArgInt32(args, 2);
  const bool absolute = GetArgBool(args, 3);
  // The fourth argument has the opposite sense to the parameter of StartPath, so it is negated.
  // The event's relative flag plays no part here: whether the path is relative depends on that
  // argument alone.
  if (self) self->StartPath(path, speed, 1, 0, !absolute, endAction);
}

HANDLER(F_ActionPathEnd) {
  // A path is ended through the same call that starts one, with -1 as the path and a speed of 0.
  if (self) self->StartPath(-1, 0, 1, 0, false, 0);
}

HANDLER(F_ActionPathPosition) {
  const float position = GetArgFloat(args, 0);
  // Stepping along is possible with the relative flag: at position 0.25 an argument of 0.5 asks
  // for 0.75. Range handling is left to the setter.
  if (self) self->SetPathPosition(Relative() ? position + self->path_position : position);
}

HANDLER(F_ActionPathSpeed) {
  const float speed = GetArgFloat(args, 0);
  if (self) self->SetPathSpeed(Relative() ? speed + self->path_speed : speed);
}

HANDLER(F_ActionLinearStep) {
  float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  const float step = GetArgFloat(args, 2);
  const bool checkAll = GetArgBool(args, 3);
  if (!self) return;
  RelativePosition(self, &x, &y);
  // The target is moved by self's position first, so with the relative flag x and y are an offset
  // from the instance and not a room position. The step length is not affected.
  Motion_LinearStep(self, x, y, step, kMotionTargetAll, checkAll);
}

HANDLER(F_ActionPotentialStep) {
  float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  const float step = GetArgFloat(args, 2);
  const int32_t avoid = GetArgInt32(args, 3);
  if (!self) return;
  RelativePosition(self, &x, &y);
  // The choice arrives as a number and any value above zero turns the last switch on; zero and
  // negative values turn it off.
  Motion_PotentialStep(self, x, y, step, kMotionTargetAll, avoid > 0);
}

// Instances and sprites ------------------------------------------------------

HANDLER(F_ActionKillObject) {
  if (self) Command_InstanceDestroy(self);
}

HANDLER(F_ActionCreateObject) {
  const int32_t object = GetArgInt32(args, 0);
  float x = GetArgFloat(args, 1), y = GetArgFloat(args, 2);
  // No test of self is needed, because RelativePosition leaves the point alone when it is null. An
  // object can therefore be created without a calling instance.
  RelativePosition(self, &x, &y);
  CreateObject(object, x, y, [](CInstance*) {});
}

HANDLER(F_ActionCreateObjectMotion) {
  const int32_t object = GetArgInt32(args, 0);
  float x = GetArgFloat(args, 1), y = GetArgFloat(args, 2);
  const float speed = GetArgFloat(args, 3), direction = GetArgFloat(args, 4);
  RelativePosition(self, &x, &y);
  // The motion is set before the Create event runs, so the new object's code can read or replace
  // it. The relative flag moves only the point; speed and direction are taken as given.
  CreateObject(object, x, y, [&](CInstance* i) {
    i->SetSpeed(speed);
    i->SetDirection(direction);
  });
}

HANDLER(F_ActionCreateObjectRandom) {
  int32_t objects[4];
  for (int k = 0; k < 4; ++k) objects[k] = GetArgInt32(args, k);
  float x = GetArgFloat(args, 4), y = GetArgFloat(args, 5);
  // At least one of the four must exist, or the drawing loop below would run forever. When none
  // does, the action ends without an error, unlike F_ActionCreateObject.
  bool any = false;
  for (int32_t o : objects) any = any || Object_Exists(o);
  if (!any) return;
  int32_t object = -1;
  // Slots that name no object are skipped by drawing again, so the existing ones share the chance.
  // With objects 3, 3, 7 and -1, object 3 comes up twice as often as 7, and -1 is never used.
  do {
    object = objects[Random_Int(4)];
  } while (!Object_Exists(object));
  RelativePosition(self, &x, &y);
  CreateObject(object, x, y, [](CInstance*) {});
}

HANDLER(F_ActionChangeObject) {
  const int32_t object = GetArgInt32(args, 0);
  const bool performEvents = GetArgBool(args, 1);
  if (self) Command_InstanceChange(self, object, performEvents);
}

HANDLER(F_ActionKillPosition) {
  float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  RelativePosition(self, &x, &y);
  Command_PositionDestroy(x, y);
}

HANDLER(F_ActionSetSprite) {
  const int32_t sprite = GetArgInt32(args, 0);
  const float scale = GetArgFloat(args, 1);
  if (!self) return;
  Command_SetSprite(self, sprite);
  // Zero or a negative scale means keep the present scale. Mirroring is therefore not possible
  // here; F_ActionSpriteTransform does it.
  if (scale > 0) {
    self->SetImageXScale(scale);
    self->SetImageYScale(scale);
  }
}

HANDLER(F_ActionSpriteSet) {
  const int32_t sprite = GetArgInt32(args, 0);
  const float subimage = GetArgFloat(args, 1), speed = GetArgFloat(args, 2);
  if (!self) return;
  Command_SetSprite(self, sprite);
  // A negative subimage keeps the frame the instance is on, which lets the sprite change in the
  // middle of an animation. The speed has no such value and is always replaced, so 0 freezes the
  // animation.
  if (subimage >= 0) self->image_index = subimage;
  self->image_speed = speed;
}

HANDLER(F_ActionSpriteTransform) {
  const float xscale = GetArgFloat(args, 0), yscale = GetArgFloat(args, 1), angle = GetArgFloat(args, 2);
  const int32_t mirror = GetArgInt32(args, 3);
  if (!self) return;
  self->SetImageXScale(xscale);
  self->SetImageYScale(yscale);
  self->SetImageAngle(angle);
  // The mirror codes work like two bits: 1 flips x, 2 flips y and 3 flips both. With scales 2 and
  // 1 and mirror 3 the result is -2 and -1. The flip negates the argument and not the stored
  // scale, so repeating the action does not flip the sprite back.
  if (mirror == 1 || mirror == 3) self->SetImageXScale(-xscale);
  if (mirror == 2 || mirror == 3) self->SetImageYScale(-yscale);
}

HANDLER(F_ActionSpriteColour) {
  const int32_t colour = GetArgInt32(args, 0);
  const float alpha = GetArgFloat(args, 1);
  if (!self) return;
  self->image_blend = uint32_t(colour);
  self->image_alpha = alpha;
}

// Sounds ---------------------------------------------------------------------

// The audio engine (the game option) plays by asset; otherwise the legacy sound of that index.
bool NewAudioEngine() { return Options().Flag(kOptionNewAudioEngine); }

HANDLER(F_ActionSound) {
  const int32_t sound = GetArgInt32(args, 0);
  const bool loop = GetArgBool(args, 1);
  AudioServices& audio = AudioService();
  // The two audio engines number their sounds separately, so the option has to pick the branch
  // before the index is looked up. Existence is tested here only for the legacy sounds.
  if (NewAudioEngine()) {
    audio.Audio_PlaySimpleSound(sound, 1, loop);
  } else if (!audio.Sound_Exists(sound)) {
    ReportError("Trying to play non-existing sound.", false);
  } else {
    audio.Sound_PlayByIndex(sound, loop);
  }
}

HANDLER(F_ActionEndSound) {
  const int32_t sound = GetArgInt32(args, 0);
  AudioServices& audio = AudioService();
  if (NewAudioEngine()) audio.Audio_StopSound(sound);
  else if (!audio.Sound_Exists(sound)) ReportError("Trying to stop non-existing sound.", false);
  else audio.Sound_StopByIndex(sound);
}

HANDLER(F_ActionIfSound) {
  const int32_t sound = GetArgInt32(args, 0);
  AudioServices& audio = AudioService();
  // For a legacy sound the existence test comes first and stops the playing query for an unknown
  // index. The answer is then false and, unlike starting or stopping such a sound, no error is
  // reported.
  SetResult(result, NewAudioEngine() ? audio.Audio_IsPlaying(sound)
                                     : audio.Sound_Exists(sound) && audio.Sound_IsPlayingByIndex(sound));
}

HANDLER(F_ActionCdPlay) { AudioService().CD_Play(GetArgInt32(args, 0), GetArgInt32(args, 1)); }
HANDLER(F_ActionCdStop) { AudioService().CD_Stop(); }
HANDLER(F_ActionCdPause) { AudioService().CD_Pause(); }
HANDLER(F_ActionCdResume) { AudioService().CD_Resume(); }
HANDLER(F_ActionCdPresent) { SetResult(result, AudioService().CD_Present()); }
HANDLER(F_ActionCdPlaying) { SetResult(result, AudioService().CD_IsPlaying()); }

// Rooms, timing and the game ---------------------------------------------------

HANDLER(F_ActionAnotherRoom) { Command_RoomGoto(GetArgInt32(args, 0)); }
HANDLER(F_ActionCurrentRoom) { Command_RoomRestart(); }
HANDLER(F_ActionPreviousRoom) { Command_RoomGotoPrevious(); }
HANDLER(F_ActionNextRoom) { Command_RoomGotoNext(); }
// Compares with the first room of the room order. It lets an action test this before
// F_ActionPreviousRoom asks to go back; F_ActionIfNextRoom does the same at the other end.
HANDLER(F_ActionIfPreviousRoom) { SetResult(result, MainLoop().currentRoomIndex != Room_First()); }
HANDLER(F_ActionIfNextRoom) { SetResult(result, MainLoop().currentRoomIndex != Room_Last()); }

HANDLER(F_ActionSetAlarm) {
  const int32_t steps = GetArgInt32(args, 0), alarm = GetArgInt32(args, 1);
  if (!self) return;
  int32_t value = steps;
  if (Relative()) {
    const int32_t current = self->GetAlarm(alarm);
    // A negative alarm is not running and counts as zero, so it must not be added. With 10 steps
    // left a relative 5 gives 15, but with the alarm at -1 it gives 5 and not 4.
    if (current >= 0) value += current;
  }
  self->SetAlarm(alarm, value);
}

HANDLER(F_ActionSleep) {
  const double milliseconds = GetArgReal(args, 0);
  const double redraw = args[1].real;
  // The picture is brought up to date first because the sleep blocks the game. Ending the frame
  // shows what was drawn, and a new one is started at once so that drawing after the sleep has an
  // open frame.
  if (redraw >= 0.5) {
    RenderServices& render = RenderService();
    render.GR_DrawScreen();
    render.GR_EndFrame(true);
    render.GR_StartFrame();
  }
  // Milliseconds become whole microseconds: 250 gives 250000, and 0.5 still gives a pause of 500.
  SleepMicros(int64_t(std::nearbyint(milliseconds * 1000)));
}

HANDLER(F_ActionSetTimeline) {
  const int32_t timeline = GetArgInt32(args, 0);
  const float position = GetArgFloat(args, 1);
  if (!self) return;
  self->timeline_index = timeline;
  self->timeline_position = position;
  // Setting a timeline also starts it. To assign one without running it, F_ActionTimelineSet takes
  // a separate start choice.
  self->timeline_running = true;
}

HANDLER(F_ActionSetTimelinePosition) {
  const float position = GetArgFloat(args, 0);
  if (self) self->timeline_position = Relative() ? position + self->timeline_position : position;
}

HANDLER(F_ActionSetTimelineSpeed) {
  const float speed = GetArgFloat(args, 0);
  if (self) self->timeline_speed = Relative() ? speed + self->timeline_speed : speed;
}

HANDLER(F_ActionTimelineSet) {
  const int32_t timeline = GetArgInt32(args, 0);
  const float position = GetArgFloat(args, 1);
  const int32_t start = GetArgInt32(args, 2), loop = GetArgInt32(args, 3);
  if (!self) return;
  self->timeline_index = timeline;
  self->timeline_position = position;
  // The choices are list positions and not booleans, and they run in opposite senses: start 0
  // means run at once, while loop 1 means repeat. Reading start as a plain true or false would
  // invert it.
  self->timeline_running = start == 0;
  self->timeline_loop = loop == 1;
}

HANDLER(F_ActionTimelineStart) {
  if (self) self->timeline_running = true;
}

HANDLER(F_ActionTimelinePause) {
  // The position is kept, so F_ActionTimelineStart goes on from the same point.
  // F_ActionTimelineStop rewinds as well.
  if (self) self->timeline_running = false;
}

HANDLER(F_ActionTimelineStop) {
  if (!self) return;
  // The timeline index stays assigned, so a later start plays the same timeline from the
  // beginning.
  self->timeline_position = 0;
  self->timeline_running = false;
}

HANDLER(F_ActionMessage) {
  const std::string text = DisplayText(&args[0]);
  PlatformService().ShowMessageBox(text.c_str(), "");
  // Cleared after the box has closed, so that input from the time it was open is not carried into
  // the game. The question and video actions do the same.
  PlatformService().IO_Clear();
}

HANDLER(F_ActionShowInfo) { PlatformService().IO_Clear(); }

HANDLER(F_ActionShowVideo) {
  const char* file = GetArgString(args, 0);
  const bool fullScreen = GetArgBool(args, 1), loop = GetArgBool(args, 2);
  // A failure is only reported: the input is cleared in both cases, and the game goes on.
  if (!PlatformService().ShowVideo(file, fullScreen, loop))
    ReportError("Video file not found (or name too long).", false);
  PlatformService().IO_Clear();
}
HANDLER(F_ActionEndGame) { Command_GameEnd(); }
HANDLER(F_ActionRestartGame) { Command_GameRestart(); }
HANDLER(F_ActionSaveGame) { GameSave_ToFile(GetArgString(args, 0)); }
HANDLER(F_ActionLoadGame) { GameLoad_QueueFile(GetArgString(args, 0)); }

// A replacement needs the resource and then the file; exists says whether the index names one.
bool ReplaceChecks(bool exists, const char* file) {
  // The resource is tested first, so a call with both a wrong index and a missing file reports
  // only the resource. At most one error comes from each call, and the caller replaces nothing on
  // false.
  if (!exists) {
    ReportError("Trying to replace non-existing resource.", false);
    return false;
  }
  if (!PlatformService().File_Exists(file)) {
    ReportError("File does not exist.", false);
    return false;
  }
  return true;
}

HANDLER(F_ActionReplaceSprite) {
  const int32_t sprite = GetArgInt32(args, 0);
  const char* file = GetArgString(args, 1);
  const int32_t images = GetArgInt32(args, 2);
  if (ReplaceChecks(SpriteExists(sprite), file)) ResourceService().Sprite_ReplaceKeepingSettings(sprite, file, images);
}

HANDLER(F_ActionReplaceSound) {
  const int32_t sound = GetArgInt32(args, 0);
  const char* file = GetArgString(args, 1);
  int kind = 0;
  bool preload = false;
  AudioServices& audio = AudioService();
  // The lookup does two jobs: its return value says whether the sound exists, and it fills kind
  // and preload. It runs as the argument of the check, so both are set before Sound_Replace hands
  // them back and the new file keeps the old sound's settings.
  if (ReplaceChecks(audio.Sound_GetKindAndPreload(sound, &kind, &preload), file))
    audio.Sound_Replace(sound, file, kind, preload);
}

HANDLER(F_ActionReplaceBackground) {
  const int32_t background = GetArgInt32(args, 0);
  const char* file = GetArgString(args, 1);
  int32_t width = 0, height = 0;
  // The size is fetched only because the lookup reports whether the background exists; neither
  // number is used afterwards.
  if (ReplaceChecks(ResourceService().Background_GetSize(background, &width, &height), file))
    ResourceService().Background_ReplaceKeepingSettings(background, file);
}

// Tests ----------------------------------------------------------------------

HANDLER(F_ActionIfEmpty) {
  float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  const int32_t objects = GetArgInt32(args, 2);
  if (!self) return;
  // The tested place may be an offset: with self at 100, 50 and the relative flag set, arguments 0
  // and 32 test 100, 82. The instance itself is not moved here.
  RelativePosition(self, &x, &y);
  SetResult(result, objects == 0 ? Command_PlaceFree(self, x, y) : Command_PlaceEmpty(self, x, y));
}

HANDLER(F_ActionIfCollision) {
  float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  const int32_t objects = GetArgInt32(args, 2);
  if (!self) return;
  RelativePosition(self, &x, &y);
  SetResult(result, objects == 0 ? !Command_PlaceEmpty(self, x, y) : !Command_PlaceFree(self, x, y));
}

// The value is passed on as it is, without turning it into true or false, so that decision belongs
// to whoever reads the result.
HANDLER(F_ActionIf) { result.Assign(&args[0]); }

HANDLER(F_ActionIfNumber) {
  const int32_t object = GetArgInt32(args, 0);
  const double number = GetArgReal(args, 1);
  const int32_t operation = GetArgInt32(args, 2);
  SetResult(result, Compare(Command_InstanceNumber(object), number, operation));
}

HANDLER(F_ActionIfObject) {
  const int32_t object = GetArgInt32(args, 0);
  float x = GetArgFloat(args, 1), y = GetArgFloat(args, 2);
  if (!self) return;
  RelativePosition(self, &x, &y);
  SetResult(result, Command_PlaceMeeting(self, x, y, object));
}

HANDLER(F_ActionIfQuestion) {
  const std::string question = DisplayText(&args[0]);
  SetResult(result, PlatformService().ShowQuestion("", question.c_str()));
  PlatformService().IO_Clear();
}

HANDLER(F_ActionIfDice) {
  const double sides = GetArgReal(args, 0);
  // One side or fewer always succeeds. This also keeps zero and negative counts away from the
  // random draw, which needs a positive range.
  if (sides <= 1) {
    SetResult(result, 1);
    return;
  }
  // Working in thousandths allows fractional sides: 2.5 sides give a range of 2500, of which about
  // 1000 outcomes succeed, a chance near 0.4. With 6 sides the range is 6000 and the chance about
  // one in six.
  const int32_t n = RoundToInt32(sides * 1000);
  SetResult(result, uint32_t(Random_Int(n)) < 1001u);
}

HANDLER(F_ActionIfMouse) {
  const int32_t button = GetArgInt32(args, 0);
  PlatformServices& io = PlatformService();
  // Buttons 1 to 3 pass while held and also when reported as released. Any other number asks the
  // opposite question and passes when no button is pressed.
  if (button >= 1 && button <= 3)
    SetResult(result, io.IO_MouseButtonDown(button, 0) || io.IO_MouseButtonReleased(button, 0));
  else
    SetResult(result, io.IO_GetMouseButton(0) == 0);
}

HANDLER(F_ActionIfAligned) {
  const double hsnap = GetArgReal(args, 0), vsnap = GetArgReal(args, 1);
  if (self) SetResult(result, Instance_PlaceSnapped(self, hsnap, vsnap));
}

HANDLER(F_ActionIfVariable) {
  const Value& a = args[0];
  const Value& b = args[1];
  const int32_t operation = GetArgInt32(args, 2);
  // Kinds must match exactly and no conversion is tried, so the text "5" against the number 5 is
  // an error with a false result, not a comparison of values.
  if (a.kind != b.kind) {
    ReportError("Cannot compare arguments.", false);
    SetResult(result, 0);
    return;
  }
  double d = 0;
  if (a.Is(ValueKind::String)) {
    const char* ta = Value_GetStringText(&a);
    const char* tb = Value_GetStringText(&b);
    // Two values that share one string are equal without reading the text, which also covers two
    // strings with no text at all. Otherwise the order is by byte: "Zebra" comes before "apple"
    // because capital letters have lower codes.
    if (a.str == b.str) d = 0;
    else if (!ta || !tb) d = 1;
    else d = std::strcmp(ta, tb) < 0 ? -1 : std::strcmp(ta, tb) > 0 ? 1 : 0;
  } else {
    // Only the sign of the difference is used below. If either side is NaN the difference is NaN
    // too, and each of the five operations then fails, equality included.
    d = Value_ToReal(&a) - Value_ToReal(&b);
  }
  bool holds = false;
  switch (operation) {
    case 1: holds = d < 0; break;
    case 2: holds = d > 0; break;
    case 3: holds = d <= 0; break;
    case 4: holds = d >= 0; break;
    // Any operation outside 1 to 4, normally 0, tests equality, the same default as Compare. For a
    // = 3 and b = 5, d is -2, so operations 1 and 3 hold and the others do not.
    default: holds = d == 0; break;
  }
  SetResult(result, holds);
}

HANDLER(F_ActionIfScore) {
  const double value = GetArgReal(args, 0);
  const int32_t operation = RoundToInt32(args[1].real);
  SetResult(result, Compare(GameState().score, value, operation));
}

HANDLER(F_ActionIfLife) {
  const int32_t value = GetArgInt32(args, 0), operation = GetArgInt32(args, 1);
  SetResult(result, Compare(GameState().lives, value, operation));
}

HANDLER(F_ActionIfHealth) {
  const double value = GetArgReal(args, 0);
  const int32_t operation = GetArgInt32(args, 1);
  SetResult(result, Compare(GameState().health, value, operation));
}

// Code -----------------------------------------------------------------------

HANDLER(F_ActionExecuteScript) {
  const int32_t script = GetArgInt32(args, 0);
  Value copies[kScriptArguments];
  // The script gets its own copies, so that assigning to its arguments cannot change the caller's
  // values. Each copy is made undefined before the assignment, so Assign starts from a valid
  // value. Slot k takes args[k + 1], since args[0] is the script.
  for (int k = 0; k < kScriptArguments; ++k) {
    copies[k] = Value::MakeUndefined();
    copies[k].Assign(&args[k + 1]);
  }
  const bool ok = Script_Perform(script, self, other, kScriptArguments, &result, copies);
  // An error raised inside the script is turned into a report here and the pending flag is
  // cleared, so it does not stay set for the code after this action. A failed call without a
  // pending error passes in silence.
  if (!ok && ErrorPending) {
    ErrorPending = false;
    ReportError(RuntimeError_LastCaught(), false);
  }
  // Releases what the copies hold. It runs after a failed script as well, so keep it on every way
  // out if an early return is added.
  for (Value& v : copies) v.SetUndefined();
}

HANDLER(F_ActionInherited) { Event_PerformInherited(self, other); }

// Score, lives, health and captions ----------------------------------------------

HANDLER(F_ActionSetScore) {
  const int32_t value = GetArgInt32(args, 0);
  GameState().score = Relative() ? GameState().score + value : value;
}

HANDLER(F_ActionSetLife) {
  const int32_t value = GetArgInt32(args, 0);
  const int32_t before = GameState().lives;
  GameState().lives = Relative() ? before + value : value;
  // The event fires only on the step from above zero to zero or below. Going from 1 to 0 raises
  // it; going on from 0 to -1 does not. The new value is stored first, so the event's code sees it
  // and can give lives back.
  if (before > 0 && GameState().lives <= 0) Perform_Event_All(kEventOther, kOtherNoMoreLives);
}

HANDLER(F_ActionSetHealth) {
  const double value = GetArgReal(args, 0);
  const double before = GameState().health;
  GameState().health = Relative() ? before + value : value;
  // The same crossing rule as for lives, with fractions allowed. The value is not clamped: health
  // 5 with a relative -10 becomes -5 and raises the event once.
  if (before > 0 && GameState().health <= 0) Perform_Event_All(kEventOther, kOtherNoMoreHealth);
}

HANDLER(F_ActionSetCaption) {
  GameStateValues& game = GameState();
  // Records that the captions were chosen by the game. The six arguments come in pairs of a show
  // switch and a text, for score, lives and health in turn.
  game.captionSet = true;
  game.showScore = GetArgBool(args, 0);
  GameState_SetCaption(&game.captionScore, GetArgString(args, 1));
  game.showLives = GetArgBool(args, 2);
  GameState_SetCaption(&game.captionLives, GetArgString(args, 3));
  game.showHealth = GetArgBool(args, 4);
  GameState_SetCaption(&game.captionHealth, GetArgString(args, 5));
}

// The member pointer picks which counter is drawn, so the score and lives rows of the table share
// one body. Health is not an option because it is stored as a double.
template <int32_t GameStateValues::*Counter>
HANDLER(F_ActionDrawCounter) {
  float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  RelativePosition(self, &x, &y);
  // Large enough for any 32-bit number: the longest, -2147483648, takes 11 characters and the
  // closing zero.
  char number[16];
  std::snprintf(number, sizeof number, "%d", GameState().*Counter);
  // Only the caption goes through the "#" conversion. The number follows it directly, so a caption
  // "Score: " with 250 points draws "Score: 250"; any space between them must be part of the
  // caption.
  const std::string text = DisplayText(&args[2]) + number;
  RenderService().GR_Text_Draw(x, y, text.c_str(), -1, -1);
}

HANDLER(F_ActionDrawLifeImages) {
  float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  const int32_t sprite = GetArgInt32(args, 2);
  SpriteInfo info;
  if (!ResourceService().Sprite_GetInfo(sprite, &info)) return;
  RelativePosition(self, &x, &y);
  // The copies stand side by side, one sprite width apart. Three lives, a width of 32 and x at 10
  // place them at 10, 42 and 74. Zero or negative lives draw nothing, and a missing sprite has
  // already ended the action without an error.
  for (int32_t k = 0; k < GameState().lives; ++k)
    ResourceService().Sprite_Draw(sprite, 0, x + float(k) * float(info.width), y, 1, 1, 0, kWhite, 1);
}

HANDLER(F_ActionDrawHealth) {
  float x1 = GetArgFloat(args, 0), y1 = GetArgFloat(args, 1), x2 = GetArgFloat(args, 2), y2 = GetArgFloat(args, 3);
  const int32_t backColour = GetArgInt32(args, 4), barColour = GetArgInt32(args, 5);
  // Argument 4 is read twice: as a list position for the colour and as a switch. Position 0 means
  // no back at all, so the colours start at 1.
  const bool showBack = GetArgBool(args, 4);
  RelativePosition(self, &x1, &y1);
  RelativePosition(self, &x2, &y2);
  // Position 1 is the first entry of the list, so 11 takes kColourList[10], which is 255, red. A
  // number outside the list falls back to black.
  const uint32_t back = backColour >= 1 && backColour <= 16 ? kColourList[backColour - 1] : 0;
  uint32_t minimum = 0, middle = 0, maximum = 0;
  if (barColour == 0) {
    minimum = kRed, middle = kYellow, maximum = kLime;
  } else if (barColour == 1) {
    minimum = 0, middle = kGray, maximum = kWhite;
  } else if (barColour >= 2 && barColour <= 17) {
    minimum = middle = maximum = kColourList[barColour - 2];
  }
  RenderService().GR_Draw_Healthbar(x1, y1, x2, y2, float(GameState().health), back, minimum, middle, maximum, 0, showBack,
                                    true);
}

// The top-ten table in a 200 x 200 box at the middle of the room; the arguments are not read.
HANDLER(F_ActionHighscoreShow) {
  // In a 640 x 480 room the middle is 320, 240 and the box runs from 220, 140 to 420, 340. With no
  // room the middle is 0, 0.
  const int32_t cx = RoomWidth() / 2, cy = RoomHeight() / 2;
  PlatformService().Highscore_Draw(cx - 100, cy - 100, cx + 100, cy + 100);
}

HANDLER(F_ActionHighscoreClear) { PlatformService().Highscore_Clear(); }

// The action particle system ---------------------------------------------------

// A slot number the tables hold; anything else is reported and the action does nothing.
bool TypeSlot(int32_t slot) {
  // The slot indexes fixed arrays, so this has to be called before ParticleType or any direct
  // access to the table. EmitterSlot guards the emitters in the same way.
  if (slot >= 0 && slot < kActionSlots) return true;
  ReportError(Command_Message("Particle type slots are 0 to 15, not ", slot), false);
  return false;
}
bool EmitterSlot(int32_t slot) {
  if (slot >= 0 && slot < kActionSlots) return true;
  ReportError(Command_Message("Particle emitter slots are 0 to 15, not ", slot), false);
  return false;
}

// The system, made first when there is none.
int32_t ParticleSystem() {
  // A negative number means none. The check is repeated on each call, so the handlers can call
  // this freely and get the same system back once it exists.
  if (g_particles.system < 0) g_particles.system = ParticleService().ParticleSystem_Create();
  return g_particles.system;
}

// The type of the slot, made first when the slot has none.
int32_t ParticleType(int32_t slot) {
  // A reference, so that a newly made type is stored in the slot and the next action finds it. The
  // slot is not checked here: callers must have passed it through TypeSlot.
  int32_t& type = g_particles.types[slot];
  if (type < 0) type = ParticleService().ParticleType_Create();
  return type;
}

HANDLER(F_ActionPartSystCreate) {
  const float depth = GetArgFloat(args, 0);
  const int32_t system = ParticleSystem();
  // An existing system is emptied and reused, not replaced, so its number stays the same. Every
  // slot is then set back to -1, and the next action on a slot makes a new type or emitter.
  ParticleService().ParticleSystem_Clear(system);
  ParticleService().ParticleSystem_Depth(system, depth);
  for (int k = 0; k < kActionSlots; ++k) g_particles.types[k] = g_particles.emitters[k] = -1;
}

HANDLER(F_ActionPartSystDestroy) {
  if (g_particles.system >= 0) ParticleService().ParticleSystem_Destroy(g_particles.system);
  // Back to none, so the next action that needs a system makes a fresh one and does not use the
  // destroyed number.
  g_particles.system = -1;
}

HANDLER(F_ActionPartSystClear) {
  // Does not create a system just to clear it. The types and emitters in the slots keep their
  // numbers and can be used again at once.
  if (g_particles.system >= 0) ParticleService().ParticleSystem_ParticlesClear(g_particles.system);
}

HANDLER(F_ActionPartTypeCreateOld) {
  const int32_t slot = GetArgInt32(args, 0), shape = GetArgInt32(args, 1);
  const float sizeMin = GetArgFloat(args, 2), sizeMax = GetArgFloat(args, 3);
  const int32_t colour1 = GetArgInt32(args, 4), colour2 = GetArgInt32(args, 5);
  // Called only to make sure the system exists; the number is not needed to define a type. It
  // comes before the slot test, so even a rejected slot leaves a system behind. The other type
  // actions begin in the same way.
  ParticleSystem();
  if (!TypeSlot(slot)) return;
  const int32_t type = ParticleType(slot);
  ParticleServices& p = ParticleService();
  p.ParticleType_Shape(type, shape);
  p.ParticleType_Size(type, sizeMin, sizeMax, 0, 0);
  p.ParticleType_Colour2(type, colour1, colour2);
}

HANDLER(F_ActionPartTypeCreate) {
  const int32_t slot = GetArgInt32(args, 0), shape = GetArgInt32(args, 1), sprite = GetArgInt32(args, 2);
  const float sizeMin = GetArgFloat(args, 3), sizeMax = GetArgFloat(args, 4), increment = GetArgFloat(args, 5);
  ParticleSystem();
  if (!TypeSlot(slot)) return;
  const int32_t type = ParticleType(slot);
  ParticleServices& p = ParticleService();
  p.ParticleType_Shape(type, shape);
  p.ParticleType_Sprite(type, sprite, true, false, false);
  p.ParticleType_Size(type, sizeMin, sizeMax, increment, 0);
}

HANDLER(F_ActionPartTypeColour) {
  const int32_t slot = GetArgInt32(args, 0), changing = GetArgInt32(args, 1);
  const int32_t colour1 = GetArgInt32(args, 2), colour2 = GetArgInt32(args, 3);
  const float alpha1 = GetArgFloat(args, 4), alpha2 = GetArgFloat(args, 5);
  ParticleSystem();
  if (!TypeSlot(slot)) return;
  const int32_t type = ParticleType(slot);
  ParticleServices& p = ParticleService();
  // Both calls take the same two colours; the switch decides only how they are combined. The
  // alphas are set in either case.
  if (changing != 0) p.ParticleType_Colour2(type, colour1, colour2);
  else p.ParticleType_ColourMix(type, colour1, colour2);
  p.ParticleType_Alpha2(type, alpha1, alpha2);
}

HANDLER(F_ActionPartTypeLife) {
  const int32_t slot = GetArgInt32(args, 0), minimum = GetArgInt32(args, 1), maximum = GetArgInt32(args, 2);
  ParticleSystem();
  // ParticleType may create a type, so it is evaluated only after the slot has passed the test.
  if (TypeSlot(slot)) ParticleService().ParticleType_Life(ParticleType(slot), minimum, maximum);
}

HANDLER(F_ActionPartTypeSpeed) {
  const int32_t slot = GetArgInt32(args, 0);
  const float speedMin = GetArgFloat(args, 1), speedMax = GetArgFloat(args, 2);
  const float directionMin = GetArgFloat(args, 3), directionMax = GetArgFloat(args, 4);
  const float friction = GetArgFloat(args, 5);
  ParticleSystem();
  if (!TypeSlot(slot)) return;
  const int32_t type = ParticleType(slot);
  // Friction is handed over as a negative change of speed: 0.25 becomes -0.25 for each step. A
  // negative friction therefore speeds the particles up.
  ParticleService().ParticleType_Speed(type, speedMin, speedMax, -friction, 0);
  ParticleService().ParticleType_Direction(type, directionMin, directionMax, 0, 0);
}

HANDLER(F_ActionPartTypeGravity) {
  const int32_t slot = GetArgInt32(args, 0);
  const float amount = GetArgFloat(args, 1), direction = GetArgFloat(args, 2);
  ParticleSystem();
  if (TypeSlot(slot)) ParticleService().ParticleType_Gravity(ParticleType(slot), amount, direction);
}

HANDLER(F_ActionPartTypeSecondary) {
  const int32_t slot = GetArgInt32(args, 0), stepSlot = GetArgInt32(args, 1), stepNumber = GetArgInt32(args, 2);
  const int32_t deathSlot = GetArgInt32(args, 3), deathNumber = GetArgInt32(args, 4);
  ParticleSystem();
  if (!TypeSlot(slot) || !TypeSlot(stepSlot) || !TypeSlot(deathSlot)) return;
  const int32_t type = ParticleType(slot);
  // The main type is made first, so a slot that names itself as its step or death type finds the
  // new number. The other two slots are read as they stand and pass -1 when they have no type yet,
  // so define them before this action.
  ParticleService().ParticleType_Step(type, stepNumber, g_particles.types[stepSlot]);
  ParticleService().ParticleType_Death(type, deathNumber, g_particles.types[deathSlot]);
}

HANDLER(F_ActionPartEmitCreate) {
  const int32_t slot = GetArgInt32(args, 0), shape = GetArgInt32(args, 1);
  const float xmin = GetArgFloat(args, 2), xmax = GetArgFloat(args, 3);
  const float ymin = GetArgFloat(args, 4), ymax = GetArgFloat(args, 5);
  const int32_t system = ParticleSystem();
  if (!EmitterSlot(slot)) return;
  int32_t& emitter = g_particles.emitters[slot];
  // Calling this again for the same slot keeps the emitter and only gives it a new region and
  // shape, so an emitter can be moved while in use.
  if (emitter < 0) emitter = ParticleService().ParticleSystem_EmitterCreate(system);
  ParticleService().ParticleSystem_EmitterRegion(system, emitter, xmin, xmax, ymin, ymax, shape, 0);
}

HANDLER(F_ActionPartEmitDestroy) {
  const int32_t slot = GetArgInt32(args, 0);
  const int32_t system = ParticleSystem();
  if (!EmitterSlot(slot)) return;
  if (g_particles.emitters[slot] >= 0) ParticleService().ParticleSystem_EmitterDestroy(system, g_particles.emitters[slot]);
}

template <bool Stream>
HANDLER(F_ActionPartEmit) {
  const int32_t slot = GetArgInt32(args, 0), typeSlot = GetArgInt32(args, 1), number = GetArgInt32(args, 2);
  const int32_t system = ParticleSystem();
  if (!EmitterSlot(slot) || !TypeSlot(typeSlot)) return;
  const int32_t emitter = g_particles.emitters[slot];
  // Emitters are not made on demand as types are, because they need a region that only
  // F_ActionPartEmitCreate supplies. An empty slot is therefore reported.
  if (emitter < 0) {
    ReportError("The particle emitter must first be created.", false);
    return;
  }
  // Read without creating one: a slot that was never defined passes -1 on. The type actions should
  // come before the emitter is used.
  const int32_t type = g_particles.types[typeSlot];
  if (Stream) ParticleService().ParticleSystem_EmitterStream(system, emitter, type, number);
  else ParticleService().ParticleSystem_EmitterBurst(system, emitter, type, number);
}

// Drawing and the rest --------------------------------------------------------------

HANDLER(F_ActionDrawSprite) {
  const int32_t sprite = GetArgInt32(args, 0);
  float x = GetArgFloat(args, 1), y = GetArgFloat(args, 2);
  const int32_t subimage = GetArgInt32(args, 3);
  if (!SpriteExists(sprite)) {
    ReportError("Trying to draw a non-existing sprite.", false);
    return;
  }
  RelativePosition(self, &x, &y);
  // A negative subimage means the frame self is showing now; image_index carries a fraction, so
  // 2.7 draws frame 2. Without an instance the negative number goes to the draw call unchanged.
  const int32_t frame = subimage < 0 && self ? int32_t(std::floor(self->image_index)) : subimage;
  ResourceService().Sprite_Draw(sprite, frame, x, y, 1, 1, 0, kWhite, 1);
}

HANDLER(F_ActionDrawBackground) {
  const int32_t background = GetArgInt32(args, 0);
  float x = GetArgFloat(args, 1), y = GetArgFloat(args, 2);
  const int32_t tiled = GetArgInt32(args, 3);
  int32_t width = 0, height = 0;
  // The sizes are not used: the lookup is there for its answer, so an unknown background is
  // reported and never reaches the draw call.
  if (!ResourceService().Background_GetSize(background, &width, &height)) {
    ReportError("Trying to draw a non-existing background.", false);
    return;
  }
  RelativePosition(self, &x, &y);
  // One argument switches tiling for both directions at once, and the room's size is passed as the
  // area. With no current room that area is 0 by 0.
  ResourceService().Background_DrawTiled(background, x, y, 1, 1, tiled > 0, tiled > 0, 0, 0, float(RoomWidth()),
                                         float(RoomHeight()), kWhite, 1);
}

HANDLER(F_ActionDrawText) {
  float x = GetArgFloat(args, 1), y = GetArgFloat(args, 2);
  RelativePosition(self, &x, &y);
  // The string made by DisplayText lives until the end of this statement, so its text stays valid
  // for the draw call. Keeping the pointer in a variable for a later line would leave it dangling.
  RenderService().GR_Text_Draw(x, y, DisplayText(&args[0]).c_str(), -1, -1);
}

HANDLER(F_ActionDrawTextTransformed) {
  float x = GetArgFloat(args, 1), y = GetArgFloat(args, 2);
  const float xscale = GetArgFloat(args, 3), yscale = GetArgFloat(args, 4), angle = GetArgFloat(args, 5);
  RelativePosition(self, &x, &y);
  RenderService().GR_Text_DrawTransformed(x, y, DisplayText(&args[0]).c_str(), -1, -1, xscale, yscale, angle);
}

HANDLER(F_ActionDrawVariable) {
  float x = GetArgFloat(args, 1), y = GetArgFloat(args, 2);
  RelativePosition(self, &x, &y);
  // Returns a buffer that this handler owns and must free after drawing. The text is not passed
  // through DisplayText, so a "#" in the value is drawn as it is and does not break the line.
  char* text = Value_ToString(&args[0]);
  RenderService().GR_Text_Draw(x, y, text ? text : "", -1, -1);
  MemoryManager::Free(text);
}

// A rectangle's four position arguments with relative applied to both corners.
void Corners(const CInstance* self, Value* args, float* c) {
  for (int k = 0; k < 4; ++k) c[k] = GetArgFloat(args, k);
  // Both corners move by the same amount, so a relative shape keeps its size and follows the
  // instance. With self at 100, 50 the corners 0, 0, 20, 10 become 100, 50, 120, 60. The order in
  // c is x1, y1, x2, y2.
  RelativePosition(self, &c[0], &c[1]);
  RelativePosition(self, &c[2], &c[3]);
}

HANDLER(F_ActionDrawRectangle) {
  float c[4];
  Corners(self, args, c);
  const int32_t outline = GetArgInt32(args, 4);
  RenderService().GR_Draw_Rectangle(c[0], c[1], c[2], c[3], outline > 0);
}

template <bool Horizontal>
HANDLER(F_ActionDrawGradient) {
  float c[4];
  Corners(self, args, c);
  const uint32_t c1 = uint32_t(GetArgInt32(args, 4)), c2 = uint32_t(GetArgInt32(args, 5));
  // The four colours go round the corners from the top left. Horizontal gives both left corners c1
  // and both right corners c2; vertical gives c1 to the top pair and c2 to the bottom pair. Keep
  // this order, as swapping the last two would twist the blend.
  if (Horizontal) RenderService().GR_Draw_RectangleColour(c[0], c[1], c[2], c[3], c1, c2, c2, c1, false);
  else RenderService().GR_Draw_RectangleColour(c[0], c[1], c[2], c[3], c1, c1, c2, c2, false);
}

HANDLER(F_ActionDrawEllipse) {
  float c[4];
  Corners(self, args, c);
  const bool outline = GetArgBool(args, 4);
  RenderService().GR_Draw_Ellipse(c[0], c[1], c[2], c[3], outline);
}

HANDLER(F_ActionDrawEllipseGradient) {
  float c[4];
  Corners(self, args, c);
  const uint32_t c1 = uint32_t(GetArgInt32(args, 4)), c2 = uint32_t(GetArgInt32(args, 5));
  RenderService().GR_Draw_EllipseColour(c[0], c[1], c[2], c[3], c1, c2, false);
}

HANDLER(F_ActionDrawLine) {
  float c[4];
  Corners(self, args, c);
  RenderService().GR_Draw_Line(c[0], c[1], c[2], c[3]);
}

HANDLER(F_ActionDrawArrow) {
  float c[4];
  Corners(self, args, c);
  const float size = GetArgFloat(args, 4);
  RenderService().GR_Draw_Arrow(c[0], c[1], c[2], c[3], size);
}

HANDLER(F_ActionColour) { RenderService().GR_Draw_SetColour(uint32_t(GetArgInt32(args, 0))); }

HANDLER(F_ActionFont) {
  const int32_t font = GetArgInt32(args, 0), align = GetArgInt32(args, 1);
  RenderService().GR_Text_SetFont(font);
  RenderService().GR_Text_SetHAlign(align);
}

HANDLER(F_ActionFullscreen) {
  const int32_t mode = GetArgInt32(args, 0);
  RenderServices& render = RenderService();
  // 1 asks for a window and 2 for full screen; any other number switches from the present state to
  // the other.
  if (mode == 1) render.GR_Window_SetFullscreen(false);
  else if (mode == 2) render.GR_Window_SetFullscreen(true);
  else render.GR_Window_SetFullscreen(!render.GR_Window_GetFullscreen());
}

HANDLER(F_ActionSnapshot) { Command_SaveScreen(GetArgString(args, 0)); }

HANDLER(F_ActionEffect) {
  const int32_t kind = GetArgInt32(args, 0);
  float x = GetArgFloat(args, 1), y = GetArgFloat(args, 2);
  const int32_t size = GetArgInt32(args, 3), colour = GetArgInt32(args, 4);
  const bool above = GetArgBool(args, 5);
  RelativePosition(self, &x, &y);
  ParticleService().Effect_Create(above, kind, x, y, size, colour);
}

HANDLER(F_ActionSetCursor) {
  const int32_t sprite = GetArgInt32(args, 0), show = GetArgInt32(args, 1);
  GameState().cursorSprite = sprite;
  // The choice is stored in the option as well as applied to the window below, so both agree. The
  // cursor sprite is set independently of it: a sprite can be shown with or without the system
  // cursor.
  Options().flags[kOptionShowCursor] = show > 0;
  RenderService().GR_Window_SetCursor(show > 0 ? 0 : -1);
}

HANDLER(F_ActionWebpage) {
  // An address that is not a string becomes null and is reported as a failure without starting
  // anything.
  const char* address = args[0].Is(ValueKind::String) ? Value_GetStringText(&args[0]) : nullptr;
  std::error_code error;
  // This form of current_path reports a failure through error and does not throw. The folder is
  // then empty and the attempt still goes ahead.
  const std::string folder = std::filesystem::current_path(error).string();
  if (!address || !PlatformService().ExecuteShell(address, "", folder.c_str()))
    ReportError("Failed to open the webpage.", false);
}

}  // namespace

// Read-only access from outside; the numbers are changed only by the handlers above and by
// registration.
const ActionParticles& Action_Particles() { return g_particles; }

void RegisterActionFunctions() {
  // Registering again starts with fresh slots. The old numbers are simply forgotten, with no call
  // to the particle service.
  g_particles = ActionParticles{};
  // One built-in: its script name, its handler, the argument count and a flag passed on unchanged.
  // Handlers index args without checking argc, so the count must cover the highest index they
  // read. For example, F_ActionDrawHealth reads args[5] and so needs 6.
  struct Row {
    const char* name;
    BuiltinHandler handler;
    int32_t argc;
    bool flag;
  };
  // Both spellings of colour need a row each and share one handler, so a change to one row's count
  // or flag belongs in the other too. Rows that use F_ActionNothing keep old games' calls valid.
  static const Row kRows[] = {
      {"action_path_old", F_ActionNothing, 3, false},
      {"action_set_sprite", F_ActionSetSprite, 2, false},
      {"action_draw_font", F_ActionNothing, 1, false},
      {"action_draw_font_old", F_ActionNothing, 6, false},
      {"action_fill_color", F_ActionNothing, 1, false},
      {"action_fill_colour", F_ActionNothing, 1, false},
      {"action_line_color", F_ActionNothing, 1, false},
      {"action_line_colour", F_ActionNothing, 1, false},
      {"action_highscore", F_ActionNothing, 0, false},
      {"action_set_relative", F_ActionSetRelative, 1, false},
      {"action_move", F_ActionMove, 2, false},
      {"action_set_motion", F_ActionSetMotion, 2, false},
      {"action_set_hspeed", F_ActionSetHSpeed, 1, false},
      {"action_set_vspeed", F_ActionSetVSpeed, 1, false},
      {"action_set_gravity", F_ActionSetGravity, 2, false},
      {"action_set_friction", F_ActionSetFriction, 1, false},
      {"action_move_point", F_ActionMovePoint, 3, false},
      {"action_move_to", F_ActionMoveTo, 2, false},
      {"action_move_start", F_ActionMoveStart, 0, false},
      {"action_move_random", F_ActionMoveRandom, 2, false},
      {"action_snap", F_ActionSnap, 2, false},
      {"action_wrap", F_ActionWrap, 1, false},
      {"action_reverse_xdir", F_ActionReverseXDir, 0, false},
      {"action_reverse_ydir", F_ActionReverseYDir, 0, false},
      {"action_move_contact", F_ActionMoveContact, 3, false},
      {"action_bounce", F_ActionBounce, 2, false},
      {"action_path", F_ActionPath, 4, false},
      {"action_path_end", F_ActionPathEnd, 0, false},
      {"action_path_position", F_ActionPathPosition, 1, false},
      {"action_path_speed", F_ActionPathSpeed, 1, false},
      {"action_linear_step", F_ActionLinearStep, 4, false},
      {"action_potential_step", F_ActionPotentialStep, 4, false},
      {"action_kill_object", F_ActionKillObject, 0, false},
      {"action_create_object", F_ActionCreateObject, 3, false},
      {"action_create_object_motion", F_ActionCreateObjectMotion, 5, false},
      {"action_create_object_random", F_ActionCreateObjectRandom, 6, false},
      {"action_change_object", F_ActionChangeObject, 2, false},
      {"action_kill_position", F_ActionKillPosition, 2, false},
      {"action_sprite_set", F_ActionSpriteSet, 3, false},
      {"action_sprite_transform", F_ActionSpriteTransform, 4, true},
      {"action_sprite_color", F_ActionSpriteColour, 2, true},
      {"action_sprite_colour", F_ActionSpriteColour, 2, true},
      {"action_sound", F_ActionSound, 2, false},
      {"action_end_sound", F_ActionEndSound, 1, false},
      {"action_if_sound", F_ActionIfSound, 1, false},
      {"action_another_room", F_ActionAnotherRoom, 1, false},
      {"action_current_room", F_ActionCurrentRoom, 0, false},
      {"action_previous_room", F_ActionPreviousRoom, 0, false},
      {"action_next_room", F_ActionNextRoom, 0, false},
      {"action_if_previous_room", F_ActionIfPreviousRoom, 0, false},
      {"action_if_next_room", F_ActionIfNextRoom, 0, false},
      {"action_set_alarm", F_ActionSetAlarm, 2, false},
      {"action_sleep", F_ActionSleep, 2, false},
      {"action_set_timeline", F_ActionSetTimeline, 2, false},
      {"action_set_timeline_position", F_ActionSetTimelinePosition, 1, false},
      {"action_set_timeline_speed", F_ActionSetTimelineSpeed, 1, false},
      {"action_timeline_set", F_ActionTimelineSet, 4, false},
      {"action_timeline_start", F_ActionTimelineStart, 0, false},
      {"action_timeline_pause", F_ActionTimelinePause, 0, false},
      {"action_timeline_stop", F_ActionTimelineStop, 0, false},
      {"action_message", F_ActionMessage, 1, false},
      {"action_show_info", F_ActionShowInfo, 0, false},
      {"action_show_video", F_ActionShowVideo, 3, true},
      {"action_end_game", F_ActionEndGame, 0, false},
      {"action_restart_game", F_ActionRestartGame, 0, false},
      {"action_save_game", F_ActionSaveGame, 1, false},
      {"action_load_game", F_ActionLoadGame, 1, false},
      {"action_replace_sprite", F_ActionReplaceSprite, 3, true},
      {"action_replace_sound", F_ActionReplaceSound, 2, true},
      {"action_replace_background", F_ActionReplaceBackground, 2, true},
      {"action_if_empty", F_ActionIfEmpty, 3, false},
      {"action_if_collision", F_ActionIfCollision, 3, false},
      {"action_if", F_ActionIf, 1, false},
      {"action_if_number", F_ActionIfNumber, 3, false},
      {"action_if_object", F_ActionIfObject, 3, false},
      {"action_if_question", F_ActionIfQuestion, 1, false},
      {"action_if_dice", F_ActionIfDice, 1, false},
      {"action_if_mouse", F_ActionIfMouse, 1, false},
      {"action_if_aligned", F_ActionIfAligned, 2, false},
      {"action_execute_script", F_ActionExecuteScript, 6, false},
      {"action_inherited", F_ActionInherited, 0, false},
      {"action_if_variable", F_ActionIfVariable, 3, false},
      {"action_draw_variable", F_ActionDrawVariable, 3, false},
      {"action_set_score", F_ActionSetScore, 1, false},
      {"action_if_score", F_ActionIfScore, 2, false},
      {"action_draw_score", F_ActionDrawCounter<&GameStateValues::score>, 3, false},
      {"action_highscore_show", F_ActionHighscoreShow, 11, false},
      {"action_highscore_clear", F_ActionHighscoreClear, 0, false},
      {"action_set_life", F_ActionSetLife, 1, false},
      {"action_if_life", F_ActionIfLife, 2, false},
      {"action_draw_life", F_ActionDrawCounter<&GameStateValues::lives>, 3, false},
      {"action_draw_life_images", F_ActionDrawLifeImages, 3, false},
      {"action_set_health", F_ActionSetHealth, 1, false},
      {"action_if_health", F_ActionIfHealth, 2, false},
      {"action_draw_health", F_ActionDrawHealth, 6, false},
      {"action_set_caption", F_ActionSetCaption, 6, false},
      {"action_partsyst_create", F_ActionPartSystCreate, 1, true},
      {"action_partsyst_destroy", F_ActionPartSystDestroy, 0, true},
      {"action_partsyst_clear", F_ActionPartSystClear, 0, true},
      {"action_parttype_create_old", F_ActionPartTypeCreateOld, 6, true},
      {"action_parttype_create", F_ActionPartTypeCreate, 6, true},
      {"action_parttype_color", F_ActionPartTypeColour, 6, true},
      {"action_parttype_colour", F_ActionPartTypeColour, 6, true},
      {"action_parttype_life", F_ActionPartTypeLife, 3, true},
      {"action_parttype_speed", F_ActionPartTypeSpeed, 6, true},
      {"action_parttype_gravity", F_ActionPartTypeGravity, 3, true},
      {"action_parttype_secondary", F_ActionPartTypeSecondary, 5, true},
      {"action_partemit_create", F_ActionPartEmitCreate, 6, true},
      {"action_partemit_destroy", F_ActionPartEmitDestroy, 1, true},
      {"action_partemit_burst", F_ActionPartEmit<false>, 3, true},
      {"action_partemit_stream", F_ActionPartEmit<true>, 3, true},
      {"action_cd_play", F_ActionCdPlay, 2, true},
      {"action_cd_stop", F_ActionCdStop, 0, true},
      {"action_cd_pause", F_ActionCdPause, 0, true},
      {"action_cd_resume", F_ActionCdResume, 0, true},
      {"action_cd_present", F_ActionCdPresent, 0, true},
      {"action_cd_playing", F_ActionCdPlaying, 0, true},
      {"action_set_cursor", F_ActionSetCursor, 2, true},
      {"action_webpage", F_ActionWebpage, 1, true},
      {"action_draw_sprite", F_ActionDrawSprite, 4, false},
      {"action_draw_background", F_ActionDrawBackground, 4, false},
      {"action_draw_text", F_ActionDrawText, 3, false},
      {"action_draw_text_transformed", F_ActionDrawTextTransformed, 6, true},
      {"action_draw_rectangle", F_ActionDrawRectangle, 5, false},
      {"action_draw_gradient_hor", F_ActionDrawGradient<true>, 6, true},
      {"action_draw_gradient_vert", F_ActionDrawGradient<false>, 6, true},
      {"action_draw_ellipse", F_ActionDrawEllipse, 5, false},
      {"action_draw_ellipse_gradient", F_ActionDrawEllipseGradient, 6, true},
      {"action_draw_line", F_ActionDrawLine, 4, false},
      {"action_draw_arrow", F_ActionDrawArrow, 5, false},
      {"action_color", F_ActionColour, 1, false},
      {"action_colour", F_ActionColour, 1, false},
      {"action_font", F_ActionFont, 2, false},
      {"action_fullscreen", F_ActionFullscreen, 1, false},
      {"action_snapshot", F_ActionSnapshot, 1, true},
      {"action_effect", F_ActionEffect, 6, true},
  };
  // The table is static and its names are literals, so the name pointers stay valid after this
  // function returns.
  for (const Row& row : kRows) Function_Add(row.name, row.handler, row.argc, row.flag);
}
