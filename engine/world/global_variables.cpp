// The built-in variables that do not depend on the instance: arguments and value constants, the
// room and the game, backgrounds, views, input, captions, the clock, the event being performed
// and the error state. Their self argument is never used.
#include "engine/world/global_variables.h"

#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/console.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_arguments.h"
#include "engine/core/seams/debugger_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/utf8.h"
#include "engine/core/value.h"
#include "engine/world/command_line.h"
#include "engine/world/commands.h"
#include "engine/world/date_time.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_state.h"
#include "engine/world/header_chunk.h"
#include "engine/world/instance_math.h"
#include "engine/world/main_loop.h"
#include "engine/world/room.h"
#include "engine/world/runner.h"
#include "engine/world/variable_rules.h"

namespace {

// Constants ------------------------------------------------------------------
constexpr int32_t kArgumentVariables = 16;  // argument0 to argument15
// Length of the rows of # characters printed above and below the working folder announcement; it
// affects that console output and nothing else.
constexpr int kWorkingDirectoryRule = 73;
// Event numbers under kEventOther, performed by SV_Lives and SV_Health when their counter runs
// out.
constexpr int32_t kOtherNoMoreLives = 6;
constexpr int32_t kOtherNoMoreHealth = 9;

// Module state ---------------------------------------------------------------
// The folder of the game data file, ending in its separator; empty until one is found.
std::string g_workingDirectory;

// Helpers --------------------------------------------------------------------

double Real(const Value* value) { return Variable_RealOf(value); }
// Whole-number settings pass through here, so conversion to a real happens first and rounding
// second; setters that must keep fractions, such as health, call Real directly.
int32_t Rounded(const Value* value) { return RoundToInt32(Real(value)); }
// Flags of the room, its backgrounds and views: set when the rounded value is above 0.5.
bool RoundedFlag(const Value* value) { return Rounded(value) > 0.5; }
bool Put(Value* out, double v) { return Variable_PutReal(out, v); }

// Replaces what out holds with a value that owns nothing.
bool PutPlain(Value* out, Value v) {
  // The old content must be freed before the plain overwrite below, otherwise a string or array
  // held by out would lose its owner. The overwrite takes no reference of its own, so v must be a
  // kind that owns nothing: undefined, null or a raw pointer.
  if (out->NeedsRelease()) Value_Free(out);
  *out = v;
  return true;
}
// A null text is written as an empty string, so callers may pass on a pointer that can be null.
bool PutText(Value* out, const char* text) {
  Value_SetString(out, text ? text : "");
  return true;
}

// A kept string: the value's own record with a reference taken; any other value keeps none.
void KeepString(RefString** slot, const Value* value) {
  // A number, undefined or a null value pointer all end up as an empty slot, which PutKept later
  // reads back as an empty string.
  RefString* kept = value && value->Is(ValueKind::String) ? value->str : nullptr;
  // The new reference is taken before the old one is dropped because both can be the same record.
  // With a count of 1, writing a slot's own string back goes 1, 2, 1; in the other order it would
  // reach 0 while still needed.
  if (kept) ++kept->refCount;
  if (*slot) (*slot)->Release();
  *slot = kept;
}
// An empty slot and a slot holding an empty string look the same to the reader: both give "".
bool PutKept(Value* out, RefString* kept) {
  if (kept) {
    Value_SetStringShared(out, kept);
    return true;
  }
  return PutText(out, "");
}

// The result can be null, so each caller tests it before use; the room accessors below turn null
// into a false return and leave out unwritten.
CRoom* Room() { return Room_GetCurrent(); }

// Arguments and value constants ------------------------------------------------------------

bool GV_ArgumentRelative(QXObjectBase*, int32_t, Value* out) { return Put(out, ArgumentRelative ? 1 : 0); }

// Reads argument[i] with the index deciding which argument is meant, unlike GV_ArgumentN, where
// the argument is fixed and the index selects inside it. An index that is negative or not below
// the given count is reported as an error and yields undefined.
bool GV_Argument(QXObjectBase*, int32_t arrayIndex, Value* out) {
  const ArgumentBlock& block = CurrentArguments;
  if (arrayIndex < 0 || arrayIndex >= block.count || !block.values) {
    ReportError("illegal access of argument, argument is not provided to script", true);
    return PutPlain(out, Value::MakeUndefined());
  }
  // Assign is used rather than PutPlain because an argument may be a string or an array, which a
  // plain overwrite would not account for.
  out->Assign(&block.values[arrayIndex]);
  return true;
}
// The argument array holds only the arguments given: a write past them has nowhere to go.
bool SV_Argument(QXObjectBase*, int32_t arrayIndex, Value* value) {
  // An index outside 0 to 15 falls back to slot 0 before the count is checked. With three
  // arguments given, index 20 therefore writes argument0, while index 5 is kept as 5 and fails the
  // test below.
  const int32_t n = arrayIndex >= 0 && arrayIndex < kArgumentVariables ? arrayIndex : 0;
  const ArgumentBlock& block = CurrentArguments;
  // False tells the caller that nothing was stored; with no arguments at all even slot 0 is
  // refused.
  if (n >= block.count || !block.values) return false;
  block.values[n].Assign(value);
  return true;
}

// One getter is instantiated for each argument number. N picks the argument and arrayIndex an
// element within it, so argument2[4] reads element 4 of the third argument. An argument that was
// not given reads as undefined without the error GV_Argument reports.
template <int32_t N>
bool GV_ArgumentN(QXObjectBase*, int32_t arrayIndex, Value* out) {
  const ArgumentBlock& block = CurrentArguments;
  if (N >= block.count || !block.values) return PutPlain(out, Value::MakeUndefined());
  return Value_GetArrayElement(out, &block.values[N], arrayIndex);
}
// Counterpart of GV_ArgumentN: the write goes to element arrayIndex of argument N inside the
// caller's block, and is refused when that argument was not given.
template <int32_t N>
bool SV_ArgumentN(QXObjectBase*, int32_t arrayIndex, Value* value) {
  const ArgumentBlock& block = CurrentArguments;
  if (N >= block.count || !block.values) return false;
  Value_SetArrayElement(&block.values[N], value, arrayIndex);
  return true;
}

// This is the number of arguments really passed, not the 16 names registered, and it is the same
// bound the argument accessors check against.
bool GV_ArgumentCount(QXObjectBase*, int32_t, Value* out) { return Put(out, CurrentArguments.count); }
// The header bit has the opposite sense: bit 0 clear means debugging is on. A debugByte of 0 or 2
// reads as 1, a debugByte of 1 or 3 as 0.
bool GV_DebugMode(QXObjectBase*, int32_t, Value* out) { return Put(out, (Header().debugByte & 1) == 0 ? 1 : 0); }
// An address with all bits set serves as the invalid pointer, which keeps it distinct from
// pointer_null.
bool GV_PointerInvalid(QXObjectBase*, int32_t, Value* out) {
  return PutPlain(out, Value::MakePointer(reinterpret_cast<void*>(intptr_t(-1))));
}
bool GV_PointerNull(QXObjectBase*, int32_t, Value* out) { return PutPlain(out, Value::MakePointer(nullptr)); }
bool GV_Undefined(QXObjectBase*, int32_t, Value* out) { return PutPlain(out, Value::MakeUndefined()); }
bool GV_Null(QXObjectBase*, int32_t, Value* out) {
  // The value starts as a complete undefined value and then has its kind changed, so the other
  // members are set too and PutPlain can copy it.
  Value null = Value::MakeUndefined();
  null.kind = uint32_t(ValueKind::Null);
  return PutPlain(out, null);
}

// Room and game -----------------------------------------------------------------------------

bool GV_Room(QXObjectBase*, int32_t, Value* out) { return Put(out, MainLoop().currentRoomIndex); }
// Assigning room does not touch currentRoomIndex here; the rounded index is handed to the room
// command, which decides about the change.
bool SV_Room(QXObjectBase*, int32_t, Value* value) {
  Command_RoomGoto(Rounded(value));
  return true;
}
bool GV_RoomFirst(QXObjectBase*, int32_t, Value* out) { return Put(out, Room_First()); }
bool GV_RoomLast(QXObjectBase*, int32_t, Value* out) { return Put(out, Room_Last()); }

bool GV_TransitionKind(QXObjectBase*, int32_t, Value* out) { return Put(out, GameState().transitionKind); }
// Room transitions do not exist: the kind is taken, announced as unsupported and put back to 0.
bool SV_TransitionKind(QXObjectBase*, int32_t, Value* value) {
  GameState().transitionKind = Rounded(value);
  OutputConsole.Output(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  GameState().transitionKind = 0;
  return true;
}
// Always reads 0, and the setter accepts and drops any value, so scripts that assign
// transition_steps carry on without a failure.
bool GV_TransitionSteps(QXObjectBase*, int32_t, Value* out) { return Put(out, 0); }
bool SV_TransitionSteps(QXObjectBase*, int32_t, Value*) { return true; }

bool GV_Score(QXObjectBase*, int32_t, Value* out) { return Put(out, GameState().score); }
bool SV_Score(QXObjectBase*, int32_t, Value* value) {
  GameState().score = Rounded(value);
  return true;
}
bool GV_Lives(QXObjectBase*, int32_t, Value* out) { return Put(out, GameState().lives); }
// The event belongs to the crossing from above 0 to below 1, not to the value itself. Going from 1
// to 0 performs it; going from 0 to -1, or from the starting -1 to 0, does not.
bool SV_Lives(QXObjectBase*, int32_t, Value* value) {
  const int32_t before = GameState().lives;
  GameState().lives = Rounded(value);
  // The new count is stored before this test, so code run by the event reads the new value. If
  // that code lowers lives again, before is already below 1 and the event is not performed a
  // second time.
  if (before > 0 && GameState().lives < 1) Perform_Event_All(kEventOther, kOtherNoMoreLives);
  return true;
}
bool GV_Health(QXObjectBase*, int32_t, Value* out) { return Put(out, GameState().health); }
// Health keeps its fraction, unlike score and lives. A drop from 5 to 0.4 performs nothing, since
// 0.4 is still above 0; the next drop from 0.4 to 0 or below performs the event once.
bool SV_Health(QXObjectBase*, int32_t, Value* value) {
  const double before = GameState().health;
  GameState().health = Real(value);
  if (before > 0 && GameState().health <= 0) Perform_Event_All(kEventOther, kOtherNoMoreHealth);
  return true;
}

bool GV_GameId(QXObjectBase*, int32_t, Value* out) { return Put(out, Header().gameId); }
bool GV_GameGuid(QXObjectBase*, int32_t, Value* out) {
  Value_SetString(out, nullptr);
  return true;
}
bool GV_GameDisplayName(QXObjectBase*, int32_t, Value* out) { return PutText(out, Header().displayName.c_str()); }
bool GV_GameProjectName(QXObjectBase*, int32_t, Value* out) { return PutText(out, Header().gameName.c_str()); }
bool GV_GameSaveId(QXObjectBase*, int32_t, Value* out) {
  return PutText(out, PlatformService().GetSaveAreaPrefix().c_str());
}
bool GV_WorkingDirectory(QXObjectBase*, int32_t, Value* out) { return PutText(out, g_workingDirectory.c_str()); }
bool GV_TempDirectory(QXObjectBase*, int32_t, Value* out) {
  return PutText(out, PlatformService().GetTempDirectory().c_str());
}
bool GV_ProgramDirectory(QXObjectBase*, int32_t, Value* out) {
  const std::string& program = GetExecutablePath();
  const size_t slash = program.find_last_of("/\\");
  // The last separator itself is cut off, so /opt/game/run gives /opt/game, whereas
  // working_directory keeps its separator. The temporary from substr lives until the end of this
  // statement, long enough for PutText but no longer.
  return PutText(out, slash == std::string::npos ? "" : program.substr(0, slash).c_str());
}

bool GV_InstanceCount(QXObjectBase*, int32_t, Value* out) {
  CRoom* room = Room();
  // Between rooms, when there is no current one, the count reads as 0 instead of failing as the
  // room settings do.
  return Put(out, room ? room->active.count : 0);
}
// Every entry of the active list counts, marked and deactivated ones too.
bool GV_InstanceId(QXObjectBase*, int32_t arrayIndex, Value* out) { return Put(out, Room_ActiveInstanceId(arrayIndex)); }

// A room setting: read as a real, written through its own rule. Without a room there is
// nothing to read or write.
template <auto Field>
bool GetRoomField(QXObjectBase*, int32_t, Value* out) {
  // Field is a pointer to a member of the room, so one body serves whole numbers and flags alike;
  // a flag reads as 0 or 1. Without a room the && stops before Put and out keeps its old content.
  CRoom* room = Room();
  return room && Put(out, double(room->*Field));
}
// Accepts int32_t members alone, so using it for a flag or a float member fails to compile. The
// value is stored without a range check, which is why room_speed has a setter of its own.
template <int32_t CRoom::*Field>
bool SetRoomRounded(QXObjectBase*, int32_t, Value* value) {
  CRoom* room = Room();
  if (room) room->*Field = Rounded(value);
  return room != nullptr;
}
// The value is rounded before it is compared, so 0.7 becomes 1 and sets the flag, while 0.3 and
// any negative number clear it.
template <bool CRoom::*Field>
bool SetRoomFlag(QXObjectBase*, int32_t, Value* value) {
  CRoom* room = Room();
  if (room) room->*Field = RoundedFlag(value);
  return room != nullptr;
}
bool GV_RoomCaption(QXObjectBase*, int32_t, Value* out) {
  CRoom* room = Room();
  // The caption is optional in the room; one that was not set reads as an empty string.
  return room && PutText(out, room->caption ? room->caption->c_str() : "");
}
bool SV_RoomCaption(QXObjectBase*, int32_t, Value* value) {
  CRoom* room = Room();
  if (!room) return false;
  // Anything but a string counts as no caption: assigning a number clears the present one rather
  // than converting the number to text. Assigning an empty string still sets a caption, an empty
  // one.
  const char* text = value && value->Is(ValueKind::String) ? Value_GetStringText(value) : nullptr;
  if (text)
    room->caption = std::string(text);
  else
    room->caption.reset();
  return true;
}
bool SV_RoomSpeed(QXObjectBase*, int32_t, Value* value) {
  CRoom* room = Room();
  if (!room) return false;
  const int32_t speed = Rounded(value);
  // The test follows the rounding, so 0.7 is taken as speed 1 while 0.3 becomes 0 and is refused.
  // On refusal the old speed stays in force and the caller gets false.
  if (speed < 1) {
    ReportError("Trying to set the room speed to a value <= 0.", false);
    return false;
  }
  room->speed = speed;
  return true;
}
bool GV_BackgroundColour(QXObjectBase*, int32_t, Value* out) {
  CRoom* room = Room();
  // The colour is stored signed but must read as a positive number. Going through uint32_t makes
  // the bits FF000000 read as 4278190080; the plain GetRoomField would give -16777216. This is why
  // the colour has its own getter.
  return room && Put(out, double(uint32_t(room->colour)));
}

// Backgrounds and views: slots 0 to 7, any other index slot 0 ------------------------------------

RoomBackground* Background(int32_t arrayIndex) {
  CRoom* room = Room();
  // The pointer leads into the current room, so it is used within a single call and not kept: a
  // later room change could leave it pointing at the wrong slots.
  return room ? &room->backgrounds[size_t(Variable_Element(arrayIndex, kRoomBackgroundCount))] : nullptr;
}
RoomView* View(int32_t arrayIndex) {
  CRoom* room = Room();
  return room ? &room->views[size_t(Variable_Element(arrayIndex, kRoomViewCount))] : nullptr;
}
// A slot's field, read as a real and written as its type takes a value: a flag, a whole number
// or a single.
void Store(bool& field, const Value* value) { field = RoundedFlag(value); }
// The overload follows the declared type of the field: 2.7 written to an int32_t field becomes 3,
// to a float field it stays about 2.7, and to a flag it gives true. A slot field of another type,
// such as double, matches no overload and fails to compile.
void Store(int32_t& field, const Value* value) { field = Rounded(value); }
void Store(float& field, const Value* value) { field = float(Real(value)); }
// Slot is the function that finds the element, Background or View, and Field the member to read.
// Both are fixed at compile time, so each registered variable gets its own plain function pointer.
template <auto Slot, auto Field>
bool GetSlotField(QXObjectBase*, int32_t arrayIndex, Value* out) {
  const auto* slot = Slot(arrayIndex);
  return slot && Put(out, double(slot->*Field));
}
// Changing a field's type in the slot struct also changes how scripts' values are converted here,
// through the choice of Store.
template <auto Slot, auto Field>
bool SetSlotField(QXObjectBase*, int32_t arrayIndex, Value* value) {
  auto* slot = Slot(arrayIndex);
  if (slot) Store(slot->*Field, value);
  return slot != nullptr;
}
// The size of the slot's background resource; 0 when the index names none.
template <bool Width>
bool GetBackgroundSize(QXObjectBase*, int32_t arrayIndex, Value* out) {
  const RoomBackground* b = Background(arrayIndex);
  if (!b) return false;
  int32_t width = 0, height = 0;
  // Both sizes are reset on failure, so nothing written by a lookup that did not succeed reaches
  // the script.
  if (!ResourceService().Background_GetSize(b->index, &width, &height)) width = height = 0;
  return Put(out, Width ? width : height);
}

bool GV_ViewCurrent(QXObjectBase*, int32_t, Value* out) { return Put(out, RenderService().ViewCurrent()); }

// Input: the step state of the input layer (the mouse of device 0) ------------------------------

bool GV_MouseX(QXObjectBase*, int32_t, Value* out) { return Put(out, RenderService().GR_Window_ViewsMouseX(0)); }
bool GV_MouseY(QXObjectBase*, int32_t, Value* out) { return Put(out, RenderService().GR_Window_ViewsMouseY(0)); }
// The accessor of the platform layer is a template argument, which lets variables with the same
// shape share one body; the signature has no place to pass it at run time.
template <int (PlatformServices::*Get)()>
bool GetInput(QXObjectBase*, int32_t, Value* out) {
  return Put(out, (PlatformService().*Get)());
}
template <void (PlatformServices::*Set)(int)>
bool SetInput(QXObjectBase*, int32_t, Value* value) {
  (PlatformService().*Set)(Rounded(value));
  return true;
}
// The array index given by the script is ignored and the device number 0 is passed instead.
template <int (PlatformServices::*Get)(int)>
bool GetMouseInput(QXObjectBase*, int32_t, Value* out) {
  return Put(out, (PlatformService().*Get)(0));
}
template <void (PlatformServices::*Set)(int, int)>
bool SetMouseInput(QXObjectBase*, int32_t, Value* value) {
  (PlatformService().*Set)(Rounded(value), 0);
  return true;
}
bool GV_KeyboardLastChar(QXObjectBase*, int32_t, Value* out) {
  // A 16-bit code needs at most three bytes in UTF-8, and the fourth holds the terminator. The
  // code 20AC (hexadecimal), for example, becomes the three bytes E2 82 AC.
  char text[4] = {};
  char* end = text;
  // Code 0 means there is no character: the encoding is skipped, end still points at the start,
  // and the variable reads as an empty string.
  if (const int c = PlatformService().IO_GetLastChar()) Utf8_EncodeChar(end, uint16_t(c));
  *end = 0;
  return PutText(out, text);
}
bool SV_KeyboardLastChar(QXObjectBase*, int32_t, Value* value) {
  const char* text = value && value->Is(ValueKind::String) ? Value_GetStringText(value) : nullptr;
  // The cast keeps byte values above 127 positive where plain char is signed. An empty string or a
  // value that is not a string leaves the last character as it was, and the write still counts as
  // done.
  if (text && *text) PlatformService().IO_SetLastChar(static_cast<unsigned char>(text[0]));
  return true;
}
bool GV_KeyboardString(QXObjectBase*, int32_t, Value* out) {
  return PutText(out, PlatformService().IO_GetKeyboardString());
}
bool SV_KeyboardString(QXObjectBase*, int32_t, Value* value) {
  // A value that is not a string is handed on as a null pointer, not as an empty string, so the
  // platform layer's setter receives null in that case.
  PlatformService().IO_SetKeyboardString(value && value->Is(ValueKind::String) ? Value_GetStringText(value) : nullptr);
  return true;
}

// Game state: cursor, display flags and captions -------------------------------------------------

bool GV_CursorSprite(QXObjectBase*, int32_t, Value* out) { return Put(out, GameState().cursorSprite); }
bool SV_CursorSprite(QXObjectBase*, int32_t, Value* value) {
  GameState().cursorSprite = Rounded(value);
  return true;
}
template <bool GameStateValues::*Flag>
bool GetShowFlag(QXObjectBase*, int32_t, Value* out) {
  return Put(out, GameState().*Flag ? 1 : 0);
}
// Each flag gets its own instantiation, so the comparison below is settled at compile time and
// holds for show_score alone. Writing false to show_score marks the caption as set just as writing
// true does.
template <bool GameStateValues::*Flag>
bool SetShowFlag(QXObjectBase*, int32_t, Value* value) {
  GameState().*Flag = RoundedFlag(value);
  // The score flag decides the window caption, which is then no longer the game's own.
  if (Flag == &GameStateValues::showScore) GameState().captionSet = true;
  return true;
}
template <RefString* GameStateValues::*Caption>
bool GetCaption(QXObjectBase*, int32_t, Value* out) {
  return PutKept(out, GameState().*Caption);
}
// The slot owns one reference, which GameState_Init and GameState_SetCaption release as well.
// Writing it directly instead of through KeepString would upset that count.
template <RefString* GameStateValues::*Caption>
bool SetCaption(QXObjectBase*, int32_t, Value* value) {
  KeepString(&(GameState().*Caption), value);
  return true;
}

// Time, the event being performed and the error state ---------------------------------------------

bool GV_Fps(QXObjectBase*, int32_t, Value* out) { return Put(out, MainLoop().fps); }
// The detour through float cuts the rate to single precision, so scripts see a single widened back
// to a double.
bool GV_FpsReal(QXObjectBase*, int32_t, Value* out) { return Put(out, double(float(DebuggerService().FpsReal()))); }
// The clock counts in microseconds and scripts expect milliseconds, hence the division by 1000.
bool GV_CurrentTime(QXObjectBase*, int32_t, Value* out) { return Put(out, double(GetTimeMicros() / 1000)); }
// A field of the present date and time in the time zone the game chose; false when the clock
// cannot be read as a date.
template <int std::tm::*Field, int Offset>
bool GetDateField(QXObjectBase*, int32_t, Value* out) {
  // std::tm counts years from 1900 and months from 0, and Offset corrects for that: tm_year 124
  // with offset 1900 reads as 2024, tm_mon 0 with offset 1 as January, 1. When the clock cannot be
  // read, out is left alone.
  std::tm now{};
  return Date_CurrentTm(&now) && Put(out, now.*Field + Offset);
}
bool GV_EventType(QXObjectBase*, int32_t, Value* out) { return Put(out, Event_Current().type); }
bool GV_EventNumber(QXObjectBase*, int32_t, Value* out) { return Put(out, Event_Current().number); }
bool GV_EventObject(QXObjectBase*, int32_t, Value* out) { return Put(out, Event_Current().object); }
bool GV_EventAction(QXObjectBase*, int32_t, Value* out) { return Put(out, WorldService().CurrentActionNumber()); }
bool GV_SecureMode(QXObjectBase*, int32_t, Value* out) { return Put(out, 0); }
bool GV_ErrorOccurred(QXObjectBase*, int32_t, Value* out) { return Put(out, ErrorSeen ? 1 : 0); }
// Not rounded: 0.5 already sets the flag.
bool SV_ErrorOccurred(QXObjectBase*, int32_t, Value* value) {
  ErrorSeen = Real(value) >= 0.5;
  return true;
}
// The error text is kept the same way as the captions: no error text reads as "", and the setter
// drops the text when it is given something other than a string.
bool GV_ErrorLast(QXObjectBase*, int32_t, Value* out) { return PutKept(out, LastErrorText); }
bool SV_ErrorLast(QXObjectBase*, int32_t, Value* value) {
  KeepString(&LastErrorText, value);
  return true;
}
bool GV_ApplicationSurface(QXObjectBase*, int32_t, Value* out) {
  return Put(out, RenderService().ApplicationSurface());
}

}  // namespace

// The order of these calls is part of the contract, since it fixes the variable ids: adding,
// removing or moving a line shifts the ids of those after it. A nullptr in place of the setter
// marks a variable that offers no way to write it.
void Variable_RegisterArguments() {
  Variable_AddBuiltin("argument_relative", GV_ArgumentRelative, nullptr);
  Variable_AddBuiltin("argument", GV_Argument, SV_Argument);
  // The fold over the comma operator runs left to right, so argument0 to argument15 are registered
  // in ascending order. Each name is a temporary string, gone after this statement, so its pointer
  // must not be relied on later.
  [&]<int32_t... N>(std::integer_sequence<int32_t, N...>) {
    (Variable_AddBuiltin(("argument" + std::to_string(N)).c_str(), GV_ArgumentN<N>, SV_ArgumentN<N>), ...);
  }(std::make_integer_sequence<int32_t, kArgumentVariables>{});
  Variable_AddBuiltin("argument_count", GV_ArgumentCount, nullptr);
  Variable_AddBuiltin("debug_mode", GV_DebugMode, nullptr);
  Variable_AddBuiltin("pointer_invalid", GV_PointerInvalid, nullptr);
  Variable_AddBuiltin("pointer_null", GV_PointerNull, nullptr);
  Variable_AddBuiltin("undefined", GV_Undefined, nullptr);
  Variable_AddBuiltin("null", GV_Null, nullptr);

  Variable_AddBuiltin("room", GV_Room, SV_Room);
  Variable_AddBuiltin("room_first", GV_RoomFirst, nullptr);
  Variable_AddBuiltin("room_last", GV_RoomLast, nullptr);
  Variable_AddBuiltin("transition_kind", GV_TransitionKind, SV_TransitionKind);
  Variable_AddBuiltin("transition_steps", GV_TransitionSteps, SV_TransitionSteps);
  Variable_AddBuiltin("score", GV_Score, SV_Score);
  Variable_AddBuiltin("lives", GV_Lives, SV_Lives);
  Variable_AddBuiltin("health", GV_Health, SV_Health);
  Variable_AddBuiltin("game_id", GV_GameId, nullptr);
  Variable_AddBuiltin("game_guid", GV_GameGuid, nullptr);
  Variable_AddBuiltin("game_display_name", GV_GameDisplayName, nullptr);
  Variable_AddBuiltin("game_project_name", GV_GameProjectName, nullptr);
  Variable_AddBuiltin("game_save_id", GV_GameSaveId, nullptr);
  Variable_AddBuiltin("working_directory", GV_WorkingDirectory, nullptr);
  Variable_AddBuiltin("temp_directory", GV_TempDirectory, nullptr);
  Variable_AddBuiltin("program_directory", GV_ProgramDirectory, nullptr);
  Variable_AddBuiltin("instance_count", GV_InstanceCount, nullptr);
  Variable_AddBuiltin("instance_id", GV_InstanceId, nullptr);
  // Getter and setter must name the same member; nothing checks this, and a mismatch would compile
  // as long as the types fit.
  Variable_AddBuiltin("room_width", GetRoomField<&CRoom::width>, SetRoomRounded<&CRoom::width>);
  Variable_AddBuiltin("room_height", GetRoomField<&CRoom::height>, SetRoomRounded<&CRoom::height>);
  Variable_AddBuiltin("room_caption", GV_RoomCaption, SV_RoomCaption);
  Variable_AddBuiltin("room_speed", GetRoomField<&CRoom::speed>, SV_RoomSpeed);
  Variable_AddBuiltin("room_persistent", GetRoomField<&CRoom::persistent>, SetRoomFlag<&CRoom::persistent>);
  // The American and British spellings are two variables over the same room member, so a write
  // through one is read through the other. A change to one pair has to be made to its twin below.
  Variable_AddBuiltin("background_color", GV_BackgroundColour, SetRoomRounded<&CRoom::colour>);
  Variable_AddBuiltin("background_showcolor", GetRoomField<&CRoom::showColour>, SetRoomFlag<&CRoom::showColour>);
  Variable_AddBuiltin("background_colour", GV_BackgroundColour, SetRoomRounded<&CRoom::colour>);
  Variable_AddBuiltin("background_showcolour", GetRoomField<&CRoom::showColour>, SetRoomFlag<&CRoom::showColour>);

  using B = RoomBackground;
  Variable_AddBuiltin("background_visible", GetSlotField<Background, &B::visible>,
                      SetSlotField<Background, &B::visible>);
  Variable_AddBuiltin("background_foreground", GetSlotField<Background, &B::foreground>,
                      SetSlotField<Background, &B::foreground>);
  Variable_AddBuiltin("background_index", GetSlotField<Background, &B::index>, SetSlotField<Background, &B::index>);
  Variable_AddBuiltin("background_x", GetSlotField<Background, &B::x>, SetSlotField<Background, &B::x>);
  Variable_AddBuiltin("background_y", GetSlotField<Background, &B::y>, SetSlotField<Background, &B::y>);
  // The size comes from the background resource chosen by background_index, so it changes with
  // that index and has no setter; scaling is done through the scale variables.
  Variable_AddBuiltin("background_width", GetBackgroundSize<true>, nullptr);
  Variable_AddBuiltin("background_height", GetBackgroundSize<false>, nullptr);
  Variable_AddBuiltin("background_htiled", GetSlotField<Background, &B::tileHorizontally>,
                      SetSlotField<Background, &B::tileHorizontally>);
  Variable_AddBuiltin("background_vtiled", GetSlotField<Background, &B::tileVertically>,
                      SetSlotField<Background, &B::tileVertically>);
  Variable_AddBuiltin("background_xscale", GetSlotField<Background, &B::xscale>, SetSlotField<Background, &B::xscale>);
  Variable_AddBuiltin("background_yscale", GetSlotField<Background, &B::yscale>, SetSlotField<Background, &B::yscale>);
  Variable_AddBuiltin("background_hspeed", GetSlotField<Background, &B::hspeed>, SetSlotField<Background, &B::hspeed>);
  Variable_AddBuiltin("background_vspeed", GetSlotField<Background, &B::vspeed>, SetSlotField<Background, &B::vspeed>);
  Variable_AddBuiltin("background_blend", GetSlotField<Background, &B::blend>, SetSlotField<Background, &B::blend>);
  Variable_AddBuiltin("background_alpha", GetSlotField<Background, &B::alpha>, SetSlotField<Background, &B::alpha>);

  using V = RoomView;
  // This is a switch of the whole room, so it uses the room accessors and ignores an array index,
  // unlike the per-slot view variables after it.
  Variable_AddBuiltin("view_enabled", GetRoomField<&CRoom::viewsEnabled>, SetRoomFlag<&CRoom::viewsEnabled>);
  Variable_AddBuiltin("view_current", GV_ViewCurrent, nullptr);
  Variable_AddBuiltin("view_visible", GetSlotField<View, &V::visible>, SetSlotField<View, &V::visible>);
  Variable_AddBuiltin("view_xview", GetSlotField<View, &V::xview>, SetSlotField<View, &V::xview>);
  Variable_AddBuiltin("view_yview", GetSlotField<View, &V::yview>, SetSlotField<View, &V::yview>);
  Variable_AddBuiltin("view_wview", GetSlotField<View, &V::wview>, SetSlotField<View, &V::wview>);
  Variable_AddBuiltin("view_hview", GetSlotField<View, &V::hview>, SetSlotField<View, &V::hview>);
  Variable_AddBuiltin("view_xport", GetSlotField<View, &V::xport>, SetSlotField<View, &V::xport>);
  Variable_AddBuiltin("view_yport", GetSlotField<View, &V::yport>, SetSlotField<View, &V::yport>);
  Variable_AddBuiltin("view_wport", GetSlotField<View, &V::wport>, SetSlotField<View, &V::wport>);
  Variable_AddBuiltin("view_hport", GetSlotField<View, &V::hport>, SetSlotField<View, &V::hport>);
  Variable_AddBuiltin("view_angle", GetSlotField<View, &V::angle>, SetSlotField<View, &V::angle>);
  Variable_AddBuiltin("view_hborder", GetSlotField<View, &V::hborder>, SetSlotField<View, &V::hborder>);
  Variable_AddBuiltin("view_vborder", GetSlotField<View, &V::vborder>, SetSlotField<View, &V::vborder>);
  Variable_AddBuiltin("view_hspeed", GetSlotField<View, &V::hspeed>, SetSlotField<View, &V::hspeed>);
  Variable_AddBuiltin("view_vspeed", GetSlotField<View, &V::vspeed>, SetSlotField<View, &V::vspeed>);
  Variable_AddBuiltin("view_object", GetSlotField<View, &V::object>, SetSlotField<View, &V::object>);
  Variable_AddBuiltin("view_surface_id", GetSlotField<View, &V::surfaceId>, SetSlotField<View, &V::surfaceId>);

  using PS = PlatformServices;
  using G = GameStateValues;
  Variable_AddBuiltin("mouse_x", GV_MouseX, nullptr);
  Variable_AddBuiltin("mouse_y", GV_MouseY, nullptr);
  Variable_AddBuiltin("mouse_button", GetMouseInput<&PS::IO_GetMouseButton>, SetMouseInput<&PS::IO_SetMouseButton>);
  Variable_AddBuiltin("mouse_lastbutton", GetMouseInput<&PS::IO_GetMouseLastButton>,
                      SetMouseInput<&PS::IO_SetMouseLastButton>);
  Variable_AddBuiltin("keyboard_key", GetInput<&PS::IO_GetCurrentKey>, SetInput<&PS::IO_SetCurrentKey>);
  Variable_AddBuiltin("keyboard_lastkey", GetInput<&PS::IO_GetLastKey>, SetInput<&PS::IO_SetLastKey>);
  Variable_AddBuiltin("keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar);
  Variable_AddBuiltin("keyboard_string", GV_KeyboardString, SV_KeyboardString);
  Variable_AddBuiltin("cursor_sprite", GV_CursorSprite, SV_CursorSprite);
  Variable_AddBuiltin("show_score", GetShowFlag<&G::showScore>, SetShowFlag<&G::showScore>);
  Variable_AddBuiltin("show_lives", GetShowFlag<&G::showLives>, SetShowFlag<&G::showLives>);
  Variable_AddBuiltin("show_health", GetShowFlag<&G::showHealth>, SetShowFlag<&G::showHealth>);
  Variable_AddBuiltin("caption_score", GetCaption<&G::captionScore>, SetCaption<&G::captionScore>);
  Variable_AddBuiltin("caption_lives", GetCaption<&G::captionLives>, SetCaption<&G::captionLives>);
  Variable_AddBuiltin("caption_health", GetCaption<&G::captionHealth>, SetCaption<&G::captionHealth>);
  Variable_AddBuiltin("fps", GV_Fps, nullptr);
  Variable_AddBuiltin("fps_real", GV_FpsReal, nullptr);
  Variable_AddBuiltin("current_time", GV_CurrentTime, nullptr);
  Variable_AddBuiltin("current_year", GetDateField<&std::tm::tm_year, 1900>, nullptr);
  Variable_AddBuiltin("current_month", GetDateField<&std::tm::tm_mon, 1>, nullptr);
  Variable_AddBuiltin("current_day", GetDateField<&std::tm::tm_mday, 0>, nullptr);
  // No offset is needed: std::tm counts weekdays from 0 for Sunday to 6 for Saturday, and the
  // value is passed on as it is.
  Variable_AddBuiltin("current_weekday", GetDateField<&std::tm::tm_wday, 0>, nullptr);
  Variable_AddBuiltin("current_hour", GetDateField<&std::tm::tm_hour, 0>, nullptr);
  Variable_AddBuiltin("current_minute", GetDateField<&std::tm::tm_min, 0>, nullptr);
  Variable_AddBuiltin("current_second", GetDateField<&std::tm::tm_sec, 0>, nullptr);
  Variable_AddBuiltin("event_type", GV_EventType, nullptr);
  Variable_AddBuiltin("event_number", GV_EventNumber, nullptr);
  Variable_AddBuiltin("event_object", GV_EventObject, nullptr);
  Variable_AddBuiltin("event_action", GV_EventAction, nullptr);
  Variable_AddBuiltin("secure_mode", GV_SecureMode, nullptr);
  Variable_AddBuiltin("error_occurred", GV_ErrorOccurred, SV_ErrorOccurred);
  Variable_AddBuiltin("error_last", GV_ErrorLast, SV_ErrorLast);
  Variable_AddBuiltin("application_surface", GV_ApplicationSurface, nullptr);

  PlatformService().RegisterOSVariables();
}

void Variable_InitWorkingDirectory() {
  // The first folder found stays for good, even if the game file setting changes afterwards. If
  // none was found the string is still empty, so a later call tries again.
  if (!g_workingDirectory.empty()) return;
  const std::string& file = Settings().gameFile;
  size_t separator = file.find_last_of('/');
  if (separator == std::string::npos) separator = file.find_last_of('\\');
  // A bare file name has no folder part; working_directory then stays empty and nothing is
  // announced.
  if (separator == std::string::npos) return;
  // The + 1 keeps the separator, so a file name can be appended to the folder directly.
  g_workingDirectory = file.substr(0, separator + 1);
  const std::string rule(kWorkingDirectoryRule, '#');
  RunnerConsole.Output("%s\n", rule.c_str());
  RunnerConsole.Output("####!!!!$$$$$$ pwd - %s\n", g_workingDirectory.c_str());
  RunnerConsole.Output("%s\n", rule.c_str());
}

// Clearing the string is enough, because emptiness is what lets Variable_InitWorkingDirectory run
// again and read the game file setting afresh.
void GlobalVariables_Reset() { g_workingDirectory.clear(); }
