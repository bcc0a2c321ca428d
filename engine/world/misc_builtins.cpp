// The miscellaneous built-ins and the debug-message entry of compiled code.
#include "engine/world/misc_builtins.h"

#include <cmath>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/math_builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/value.h"
#include "engine/core/variable_access.h"
#include "engine/core/variable_names.h"
#include "engine/world/command_line.h"
#include "engine/world/date_time.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/instance.h"
#include "engine/world/object.h"

namespace {

// Constants ------------------------------------------------------------------------------
constexpr size_t kDebugTextStart = 256;
// The bit that show_debug_overlay sets or clears; every other bit of the overlay flags keeps its
// value.
constexpr uint32_t kOverlayFrameRate = 2;  // the debug options bit that shows the frame rate
// event_user(n) performs the other event numbered n plus this base: user event 0 is other event 10
// and user event 5 is other event 15.
constexpr int32_t kUserEventBase = 10;
// Both the first index the variable-by-name forms refuse and the row stride of a two-index
// element: element [2][5] is addressed as 2 * 32000 + 5 = 64005.
constexpr int32_t kVariableIndexLimit = 32000;
// The limits DefineExternal checks: at most 16 arguments in all, and text kinds only while the
// count is 4 or less.
constexpr int32_t kExternalMaxArguments = 16;
constexpr int32_t kExternalMaxMixedArguments = 4;

// Module state ---------------------------------------------------------------------------
MiscPlatformHandlers g_platform;

// Events ---------------------------------------------------------------------------------
void F_EventPerform(Value&, CInstance* self, CInstance* other, int, Value* args) {
  // The type and number come from the first two arguments; the event runs on self, with other
  // passed along.
  const int32_t type = GetArgInt32(args, 0);
  const int32_t number = GetArgInt32(args, 1);
  Perform_Event_Self(self, other, type, number);
}

void F_EventUser(Value&, CInstance* self, CInstance* other, int, Value* args) {
  // The single argument is the user event's number, offset into the other events by
  // kUserEventBase.
  Perform_Event_Self(self, other, kEventOther, GetArgInt32(args, 0) + kUserEventBase);
}

// The object comes first, then the type and number; that object's handler runs on self and other.
void F_EventPerformObject(Value&, CInstance* self, CInstance* other, int, Value* args) {
  const int32_t object = GetArgInt32(args, 0);
  const int32_t type = GetArgInt32(args, 1);
  const int32_t number = GetArgInt32(args, 2);
  Perform_Event_Object(self, other, object, type, number);
}

void F_EventInherited(Value&, CInstance* self, CInstance* other, int, Value*) { Event_PerformInherited(self, other); }

// External library functions ----------------------------------------------------------------
// A kind argument: 1 (ty_string) means text, anything else real.
int32_t KindOf(int32_t value) { return value == 1 ? 1 : 0; }

// The checks and the definition shared by every define form; the result is the id as a real.
void DefineExternal(Value& result, const char* library, const char* name, int32_t convention, int32_t count,
                    const int32_t* kinds, int32_t resultKind) {
  // The overall limit is checked first, so a call with 17 arguments reports only that error,
  // whatever its kinds are.
  if (count > kExternalMaxArguments) {
    ReportError("DLL functions can have at most 16 arguments", false);
    return;
  }
  // With five or more arguments every kind must be real (0): five kinds with a 1 in third place
  // stop here with the text error and define nothing.
  for (int32_t i = 0; i < count; ++i) {
    if (count > kExternalMaxMixedArguments && kinds[i] != 0) {
      ReportError("DLL functions with more than 4 arguments cannot have string arguments", false);
      return;
    }
  }
  // Only the result kind is folded to a flag, true when it is 1 (text); the argument kinds go
  // through as the 0 and 1 KindOf produced.
  const int32_t id =
      PlatformService().Extension_DefineFunction(library, name, convention, count, kinds, KindOf(resultKind) == 1);
  // The id is stored before the check, so a failed definition leaves -1 in the result as well as
  // reporting the error.
  result.SetReal(id);
  if (id == -1) ReportError("Error defining an external function.", false);
}

// external_define takes library, name, convention, result kind, count and then count argument
// kinds, so argc must equal count plus 5: a count of 2 needs 7 arguments. Because argc is at least
// 5 and matches count + 5, the count is never negative when the vector is sized.
void F_ExternalDefine(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // The count is the game's number: compared in 64 bits, a huge one is a mismatch, not an overflow.
  if (argc < 5 || int64_t(argc) != int64_t(GetArgInt32(args, 4)) + 5) {
    ReportError("Wrong number of arguments to external_define()", false);
    return;
  }
  const char* library = GetArgString(args, 0);
  const char* name = GetArgString(args, 1);
  const int32_t convention = GetArgInt32(args, 2);
  const int32_t resultKind = GetArgInt32(args, 3);
  const int32_t count = GetArgInt32(args, 4);
  // The kinds start at argument 5; each one is folded by KindOf before DefineExternal checks it.
  std::vector<int32_t> kinds(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) kinds[size_t(i)] = KindOf(GetArgInt32(args, 5 + i));
  DefineExternal(result, library, name, convention, count, kinds.data(), resultKind);
}

// external_define0 to external_define3: library, name, N argument kinds, result kind.
template <int32_t N>
void F_ExternalDefineN(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* library = GetArgString(args, 0);
  const char* name = GetArgString(args, 1);
  // The array has at least one element because a zero-length array is not allowed; with N of 0 the
  // loop does not run and no kind is read.
  int32_t kinds[N > 0 ? N : 1] = {};
  for (int32_t i = 0; i < N; ++i) kinds[i] = KindOf(GetArgInt32(args, 2 + i));
  // The fixed forms always pass convention 0, and the result kind is the argument after the N
  // kinds: argument 4 for external_define2.
  DefineExternal(result, library, name, 0, N, kinds, GetArgInt32(args, 2 + N));
}

// external_define4 reads its kinds as raw reals rounded to the nearest integer, halves to even.
void F_ExternalDefine4(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* library = GetArgString(args, 0);
  const char* name = GetArgString(args, 1);
  int32_t kinds[4];
  // Rounding comes before folding: 1.4 rounds to 1 and means text, 1.5 rounds to 2 and means real,
  // 0.5 rounds to 0 and means real.
  for (int32_t i = 0; i < 4; ++i) kinds[i] = KindOf(static_cast<int32_t>(std::nearbyint(args[2 + i].real)));
  // The result kind is argument 6, read the same raw way.
  DefineExternal(result, library, name, 0, 4, kinds, static_cast<int32_t>(std::nearbyint(args[6].real)));
}

// external_define5 to external_define8: library, name, result kind; all arguments real.
template <int32_t N>
void F_ExternalDefineReals(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* library = GetArgString(args, 0);
  const char* name = GetArgString(args, 1);
  // All N kinds are zero (real), so the more-than-four test in DefineExternal never rejects these
  // forms; the result kind is argument 2.
  const int32_t kinds[N] = {};
  DefineExternal(result, library, name, 0, N, kinds, GetArgInt32(args, 2));
}

void F_ExternalCall(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // With no arguments nothing is called and the result is left as it was.
  if (argc < 1) return;
  // The id is the first argument's real rounded to nearest, and every argument after it is handed
  // on, argc - 1 of them.
  const int32_t id = static_cast<int32_t>(std::nearbyint(args[0].real));
  PlatformService().Extension_ExternalCall(id, argc - 1, args + 1, &result);
}

// external_callN: the id is argument 0 and exactly N arguments follow it, matching the N + 1 each
// row registers.
template <int32_t N>
void F_ExternalCallN(Value& result, CInstance*, CInstance*, int, Value* args) {
  PlatformService().Extension_ExternalCall(GetArgInt32(args, 0), N, args + 1, &result);
}

void F_ExternalFree(Value&, CInstance*, CInstance*, int, Value* args) {
  PlatformService().Extension_ExternalFree(GetArgString(args, 0));
}

// Debug output, overlay and alarms ---------------------------------------------------------
void F_ShowDebugMessage(Value&, CInstance*, CInstance*, int, Value* args) { ShowDebugMessage(&args[0]); }

void F_ShowDebugOverlay(Value&, CInstance*, CInstance*, int, Value* args) {
  // Only the frame-rate bit changes; a true argument sets it, anything else clears it.
  uint32_t& flags = Settings().debugOverlayFlags;
  if (GetArgBool(args, 0)) flags |= kOverlayFrameRate;
  else flags &= ~kOverlayFrameRate;
}

void F_AlarmSet(Value&, CInstance* self, CInstance*, int, Value* args) {
  const int32_t index = GetArgInt32(args, 0);
  const int32_t steps = GetArgInt32(args, 1);
  // Without self the call does nothing; the index and steps go to the instance without a check
  // here.
  if (self) self->SetAlarm(index, steps);
}

void F_AlarmGet(Value& result, CInstance* self, CInstance*, int, Value* args) {
  const int32_t index = GetArgInt32(args, 0);
  // Without self the answer is -1.
  result.SetReal(self ? self->GetAlarm(index) : -1);
}

// Variables by name -------------------------------------------------------------------------
// Reads the name and the indices of a form with `indices` of them (0, 1 or 2) into an id and an
// array index; false after "Array index >= 32000".
bool NameAndIndex(Value* args, int indices, int32_t* id, int32_t* arrayIndex) {
  const char* name = GetArgString(args, 0);
  int32_t i = 0, j = 0;
  // Index arguments a form does not have stay 0, so the plain form only ever tests 0 against the
  // limit.
  if (indices >= 1) i = GetArgInt32(args, 1);
  if (indices >= 2) j = GetArgInt32(args, 2);
  // Only indices at or above the limit are refused, and this happens before the name is looked up.
  if (i >= kVariableIndexLimit || j >= kVariableIndexLimit) {
    ReportError("Array index >= 32000", false);
    return false;
  }
  *id = Code_Variable_Find(name);
  // The plain forms take the whole value: element 0 of a value that is not an array is an error
  // of the variable access.
  *arrayIndex = indices == 2 ? i * kVariableIndexLimit + j : (indices == 1 ? i : kArrayWholeValue);
  return true;
}

template <bool global, int indices>
void F_VariableGet(Value& result, CInstance* self, CInstance*, int, Value* args) {
  int32_t id = 0, index = 0;
  if (!NameAndIndex(args, indices, &id, &index)) return;
  // Starting as undefined, the read stays undefined when a local form has no self, and that is
  // what the result receives.
  Value read = Value::MakeUndefined();
  if (global) Variable_GetGlobal(id, index, &read);
  else if (self) Variable_GetValue(self, id, index, &read);
  result.Assign(&read);
  // The read is released after the result has been assigned from it, and only when it holds
  // something that needs release.
  if (read.NeedsRelease()) Value_Free(&read);
}

template <bool global, int indices>
void F_VariableSet(Value&, CInstance* self, CInstance*, int, Value* args) {
  int32_t id = 0, index = 0;
  if (!NameAndIndex(args, indices, &id, &index)) return;
  // The value follows the name and indices: argument 1 for the plain set, 2 for array_set, 3 for
  // array2_set.
  Value* value = &args[1 + indices];
  if (global) Variable_SetGlobal(id, index, value);
  else if (self) Variable_SetValue(self, id, index, value);
}

template <bool global>
void F_VariableExists(Value& result, CInstance* self, CInstance*, int, Value* args) {
  const int32_t id = Code_Variable_Find(GetArgString(args, 0));
  Value read = Value::MakeUndefined();
  bool found = false;
  // Existence is always tested on the whole value, never on an element.
  if (global) found = Variable_GetGlobal(id, kArrayWholeValue, &read);
  else if (self) found = Variable_GetValue(self, id, kArrayWholeValue, &read);
  // The whole value of a variable never assigned reads as unset.
  found = found && !read.Is(ValueKind::Unset);
  if (read.NeedsRelease()) Value_Free(&read);
  // 1 only when the getter reported the variable and its value is not unset; a local test without
  // self answers 0.
  result.SetReal(found ? 1 : 0);
}

// Registration ------------------------------------------------------------------------------
constexpr BuiltinRegistration kEventBuiltins[] = {
    {"event_inherited", F_EventInherited, 0, false, true},
    {"event_perform", F_EventPerform, 2, false},
    {"event_user", F_EventUser, 1, false, true},
    {"event_perform_object", F_EventPerformObject, 3, false},
};

// Added only while the Steam setting is clear; external_define and external_call register -1 as
// their count because their length varies.
constexpr BuiltinRegistration kExternalBuiltins[] = {
    {"external_define", F_ExternalDefine, -1, true},
    {"external_call", F_ExternalCall, -1, true},
    {"external_free", F_ExternalFree, 1, true},
    {"external_define0", F_ExternalDefineN<0>, 3, true},
    {"external_call0", F_ExternalCallN<0>, 1, true},
    {"external_define1", F_ExternalDefineN<1>, 4, true},
    {"external_call1", F_ExternalCallN<1>, 2, true},
    {"external_define2", F_ExternalDefineN<2>, 5, true},
    {"external_call2", F_ExternalCallN<2>, 3, true},
    {"external_define3", F_ExternalDefineN<3>, 6, true},
    {"external_call3", F_ExternalCallN<3>, 4, true},
    {"external_define4", F_ExternalDefine4, 7, true},
    {"external_call4", F_ExternalCallN<4>, 5, true},
    {"external_define5", F_ExternalDefineReals<5>, 3, true},
    {"external_call5", F_ExternalCallN<5>, 6, true},
    {"external_define6", F_ExternalDefineReals<6>, 3, true},
    {"external_call6", F_ExternalCallN<6>, 7, true},
    {"external_define7", F_ExternalDefineReals<7>, 3, true},
    {"external_call7", F_ExternalCallN<7>, 8, true},
    {"external_define8", F_ExternalDefineReals<8>, 3, true},
    {"external_call8", F_ExternalCallN<8>, 9, true},
};

// Each row has a fixed count: the name, the indices and, for the set forms, the value.
constexpr BuiltinRegistration kVariableBuiltins[] = {
    {"variable_global_exists", F_VariableExists<true>, 1, false},
    {"variable_global_get", F_VariableGet<true, 0>, 1, false},
    {"variable_global_array_get", F_VariableGet<true, 1>, 2, false},
    {"variable_global_array2_get", F_VariableGet<true, 2>, 3, false},
    {"variable_global_set", F_VariableSet<true, 0>, 2, false},
    {"variable_global_array_set", F_VariableSet<true, 1>, 3, false},
    {"variable_global_array2_set", F_VariableSet<true, 2>, 4, false},
    {"variable_local_exists", F_VariableExists<false>, 1, false},
    {"variable_local_get", F_VariableGet<false, 0>, 1, false},
    {"variable_local_array_get", F_VariableGet<false, 1>, 2, false},
    {"variable_local_array2_get", F_VariableGet<false, 2>, 3, false},
    {"variable_local_set", F_VariableSet<false, 0>, 2, false},
    {"variable_local_array_set", F_VariableSet<false, 1>, 3, false},
    {"variable_local_array2_set", F_VariableSet<false, 2>, 4, false},
};

void AddPlatformRow(const char* name, BuiltinHandler handler, int32_t argumentCount) {
  // A null handler means the platform offers no such row, so the name is not added at all.
  if (handler) Function_Add(name, handler, argumentCount, false);
}

}  // namespace

// The handlers are copied whole; RegisterMiscFunctions reads this copy, so only handlers set
// before it runs get registered.
void Misc_SetPlatformHandlers(const MiscPlatformHandlers& handlers) { g_platform = handlers; }

void Event_PerformInherited(CInstance* self, CInstance* other) {
  // The running event names the object whose handler is executing, which is not necessarily self's
  // own object.
  const CurrentEvent current = Event_Current();
  const CObject* object = Object_Lookup(current.object);
  // Nothing happens when that object is unknown or its parent index names no existing object.
  if (!object || !Object_Exists(object->parentIndex)) return;
  // The parent's handler runs with the same type and number as the current event.
  Perform_Event_Object(self, other, object->parentIndex, current.type, current.number);
}

void ShowDebugMessage(const Value* value) {
  if (value->kind == uint32_t(ValueKind::String)) {
    // A string with no text prints as an empty line.
    const char* text = Value_GetStringText(value);
    OutputConsole.Output("%s\n", text ? text : "");
    return;
  }
  // Other values are turned into text in a block that starts at 256 bytes; block, end and capacity
  // go by address so the append can move or enlarge the block.
  size_t capacity = kDebugTextStart;
  char* block = static_cast<char*>(MemoryManager::Alloc(capacity, "Function_Misc", 0, true));
  char* end = block;
  Value_AppendText(&end, &block, &capacity, value);
  *end = '\0';
  OutputConsole.Output("%s\n", block);
  // The block is freed after printing, whatever size it grew to.
  MemoryManager::Free(block);
}

void RegisterMiscFunctions() {
  Builtins_AddAll(kEventBuiltins);
  if (!Settings().steam) Builtins_AddAll(kExternalBuiltins);
  // Platform rows appear only for the handlers Misc_SetPlatformHandlers provided.
  AddPlatformRow("window_handle", g_platform.windowHandle, 0);
  AddPlatformRow("window_device", g_platform.windowDevice, 0);
  Function_Add("show_debug_message", F_ShowDebugMessage, 1, false);
  Function_Add("show_debug_overlay", F_ShowDebugOverlay, 1, false);
  AddPlatformRow("set_program_priority", g_platform.setProgramPriority, 1);
  AddPlatformRow("set_application_title", g_platform.setApplicationTitle, 1);
  Function_Add("alarm_set", F_AlarmSet, 2, false);
  Function_Add("alarm_get", F_AlarmGet, 1, false);
  Builtins_AddAll(kVariableBuiltins);
  AddPlatformRow("clipboard_has_text", g_platform.clipboardHasText, 0);
  AddPlatformRow("clipboard_set_text", g_platform.clipboardSetText, 1);
  AddPlatformRow("clipboard_get_text", g_platform.clipboardGetText, 0);
  // The date and time functions are added last.
  Date_RegisterFunctions();
}
