// The script, path and timeline built-ins: script names, texts and script_execute; path queries
// and edits; timelines and their moments.
#include <algorithm>

#include "engine/core/console.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/resources/path.h"
#include "engine/resources/resource_builtin_kinds.h"
#include "engine/world/instance.h"
#include "engine/world/script.h"
#include "engine/world/timeline.h"

namespace {

// Scripts -----------------------------------------------------------------------------------

// script_execute passes at most this many values, the script index included.
constexpr int kScriptExecuteMaxArguments = 16;

void ScriptName(Value& r, CInstance*, CInstance*, int, Value* a) { ResultText(r, Script_GetName(GetArgInt32(a, 0))); }
void ScriptExists(Value& r, CInstance*, CInstance*, int, Value* a) { ResultBool(r, Script_Exists(GetArgInt32(a, 0))); }

// The text goes to ResultText as null when no script has the index, so the lookup is tested before
// GetText is called on it.
void ScriptGetText(Value& r, CInstance*, CInstance*, int, Value* a) {
  CScript* script = Script_Data(GetArgInt32(a, 0));
  ResultText(r, script ? script->GetText() : nullptr);
}

// The first argument decides the route. A callable object is called directly with the arguments
// after it, as many as came; anything else is taken as a script index and goes through
// Script_Perform with a bounded copy of the arguments. With no argument at all r is left as it
// came in.
void ScriptExecute(Value& r, CInstance* self, CInstance* other, int argc, Value* a) {
  if (argc < 1) return;
  ObjectRuntimeServices& objects = ObjectRuntimeService();
  // The cheap tests stand first: JS_IsCallable is asked just when object support is enabled and
  // the value is an object. A non-callable object falls through and is read as an index.
  if (objects.IsEnabled() && a[0].Is(ValueKind::Object) && objects.JS_IsCallable(&a[0])) {
    objects.JS_CallValue(self, &r, &a[0], argc - 1, a + 1);
    return;
  }
  const int32_t index = GetArgInt32(a, 0);
  if (!Script_Exists(index)) {
    ReportError("Trying to execute non-existing script.", false);
    return;
  }
  // The count includes the script index. With argc 3, count is 3 and the script gets two values,
  // a[1] and a[2]; with argc 20, count is 16, so fifteen values are passed and the last four are
  // dropped.
  const int count = std::min(argc, kScriptExecuteMaxArguments);
  Value args[kScriptExecuteMaxArguments];
  // Slots past the passed arguments hold real 0, so the array handed to Script_Perform has sixteen
  // initialised values whatever argc was.
  for (Value& v : args) v = Value::MakeReal(0);
  // The shift by one leaves the script index out: a[1] becomes the script's argument 0.
  for (int i = 1; i < count; ++i) args[i - 1].Assign(&a[i]);
  // Real 0 is the answer of a script that sets no result.
  Value result = Value::MakeReal(0);
  Script_Perform(index, self, other, count - 1, &result, args);
  // An error left pending by the script is reported here with the text last caught; the result is
  // still handed to the caller afterwards.
  if (ErrorPending) ReportError(RuntimeError_LastCaught(), false);
  // r must take the result before the local is set undefined on the next line. The argument copies
  // are let go after that, once the script has finished with them.
  r.Assign(&result);
  result.SetUndefined();
  for (Value& v : args) v.SetUndefined();
}

// Each row gives the name scripts use, the function and its number of arguments. script_execute
// has -1 because its number varies, which is why ScriptExecute looks at argc itself while the
// others index their arguments without a test.
constexpr ResourceBuiltin kScriptBuiltins[] = {
    {"script_name", ScriptName, 1},
    {"script_get_name", ScriptName, 1},
    {"script_exists", ScriptExists, 1},
    {"script_get_text", ScriptGetText, 1},
    {"script_execute", ScriptExecute, -1},
};

// Paths -------------------------------------------------------------------------------------

CPath* PathArg(Value* args, int index) { return Path_Get(GetArgInt32(args, index)); }

void PathName(Value& r, CInstance*, CInstance*, int, Value* a) { ResultText(r, Path_Name(GetArgInt32(a, 0))); }
void PathExists(Value& r, CInstance*, CInstance*, int, Value* a) { ResultBool(r, Path_Exists(GetArgInt32(a, 0))); }

// A number of the path, or the given answer for a missing path.
template <auto Getter, int Missing>
void PathQuery(Value& r, CInstance*, CInstance*, int, Value* a) {
  // The getter is a template argument, so one body serves each numeric query in the table. The
  // cast to double lets getters of different return types share it, and Missing is chosen per row:
  // path_get_closed answers 0 for a missing path, the other queries -1.
  const CPath* p = PathArg(a, 0);
  ResultReal(r, p ? double((p->*Getter)()) : double(Missing));
}

// Scales a fraction by the whole path's time: a position of 0.5 on a path whose GetTime is 200
// gives 100. A missing path gives -1.
void PathGetTime(Value& r, CInstance*, CInstance*, int, Value* a) {
  const CPath* p = PathArg(a, 0);
  // The arguments are converted before the path is tested, here and in the edits below, so
  // whatever a conversion does happens for a missing path too.
  const double pos = GetArgReal(a, 1);
  ResultReal(r, p ? pos * double(p->GetTime()) : -1.0);
}

// A control point's x, y or speed; -1 for a missing path.
template <float PathPoint::*Field>
void PathPointField(Value& r, CInstance*, CInstance*, int, Value* a) {
  const CPath* p = PathArg(a, 0);
  // The point number goes to GetPoint as given; this function does no range test of its own, so
  // what an out-of-range n yields is decided there.
  const int32_t n = GetArgInt32(a, 1);
  ResultReal(r, p ? double(p->GetPoint(n).*Field) : -1.0);
}

// The position or speed at a fraction of the path; -1 for a missing path.
template <float (CPath::*At)(float) const>
void PathAt(Value& r, CInstance*, CInstance*, int, Value* a) {
  const CPath* p = PathArg(a, 0);
  const float pos = GetArgFloat(a, 1);
  ResultReal(r, p ? double((p->*At)(pos)) : -1.0);
}

// A setter on a missing path does nothing and reports nothing, as do the point and whole-path
// edits below. Duplicate, assign, append and delete report an error instead.
void PathSetKind(Value&, CInstance*, CInstance*, int, Value* a) {
  CPath* p = PathArg(a, 0);
  const int32_t kind = GetArgInt32(a, 1);
  if (p) p->SetKind(kind);
}

void PathSetClosed(Value&, CInstance*, CInstance*, int, Value* a) {
  CPath* p = PathArg(a, 0);
  const bool closed = GetArgBool(a, 1);
  if (p) p->SetClosed(closed);
}

void PathSetPrecision(Value&, CInstance*, CInstance*, int, Value* a) {
  CPath* p = PathArg(a, 0);
  const int32_t precision = GetArgInt32(a, 1);
  if (p) p->SetPrecision(precision);
}

void PathAdd(Value& r, CInstance*, CInstance*, int, Value*) { ResultReal(r, Path_Add()); }

// The index is checked first so that a missing path gives an error and the answer 0; otherwise the
// answer is the index of the copy.
void PathDuplicate(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t index = GetArgInt32(a, 0);
  if (!Path_Exists(index)) {
    ReportError("Trying to duplicate non-existing path.", false);
    ResultReal(r, 0);
    return;
  }
  ResultReal(r, Path_Duplicate(index));
}

void PathAssign(Value&, CInstance*, CInstance*, int, Value* a) {
  // The destination comes first and the source second. One message covers a failure of either.
  const int32_t destination = GetArgInt32(a, 0), source = GetArgInt32(a, 1);
  if (!Path_Assign(destination, source)) ReportError("Error assigning a path.", false);
}

void PathAppend(Value&, CInstance*, CInstance*, int, Value* a) {
  CPath* p = PathArg(a, 0);
  const CPath* other = PathArg(a, 1);
  if (p) {
    p->Append(other);
    return;
  }
  ReportError("Appending to non-existing path.", false);
  ReportError("Appending a non-existing path.", false);
}

// The result is 0 after the error for a missing path, otherwise the success of Path_Delete as a
// boolean.
void PathDelete(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t index = GetArgInt32(a, 0);
  if (!Path_Exists(index)) {
    ReportError("Trying to delete non-existing path.", false);
    ResultReal(r, 0);
    return;
  }
  ResultBool(r, Path_Delete(index));
}

void PathAddPoint(Value&, CInstance*, CInstance*, int, Value* a) {
  CPath* p = PathArg(a, 0);
  const float x = GetArgFloat(a, 1), y = GetArgFloat(a, 2), speed = GetArgFloat(a, 3);
  if (p) p->AddPoint(x, y, speed);
}

// path_insert_point and path_change_point: (ind, n, x, y, speed).
template <void (CPath::*Edit)(int32_t, float, float, float)>
void PathPointEdit(Value&, CInstance*, CInstance*, int, Value* a) {
  // Inserting and changing a point share this body because both take the point's number before x,
  // y and speed; Edit picks the method. Swapping the order here would change both built-ins.
  CPath* p = PathArg(a, 0);
  const int32_t n = GetArgInt32(a, 1);
  const float x = GetArgFloat(a, 2), y = GetArgFloat(a, 3), speed = GetArgFloat(a, 4);
  if (p) (p->*Edit)(n, x, y, speed);
}

void PathDeletePoint(Value&, CInstance*, CInstance*, int, Value* a) {
  CPath* p = PathArg(a, 0);
  const int32_t n = GetArgInt32(a, 1);
  if (p) p->DeletePoint(n);
}

// The edits of the whole path that take no argument.
template <void (CPath::*Edit)()>
void PathWhole(Value&, CInstance*, CInstance*, int, Value* a) {
  if (CPath* p = PathArg(a, 0)) (p->*Edit)();
}

void PathRotate(Value&, CInstance*, CInstance*, int, Value* a) {
  CPath* p = PathArg(a, 0);
  const float angle = GetArgFloat(a, 1);
  if (p) p->Rotate(angle);
}

// path_rescale and path_shift: (ind, x, y).
template <void (CPath::*Edit)(float, float)>
void PathPair(Value&, CInstance*, CInstance*, int, Value* a) {
  CPath* p = PathArg(a, 0);
  const float x = GetArgFloat(a, 1), y = GetArgFloat(a, 2);
  if (p) (p->*Edit)(x, y);
}

// Several rows are instances of one template, so the member pointer in the row decides what the
// built-in does. The number of arguments must match what the function reads: PathPointEdit reads
// a[0] to a[4] and is entered with 5.
constexpr ResourceBuiltin kPathBuiltins[] = {
    {"path_name", PathName, 1},
    {"path_get_name", PathName, 1},
    {"path_exists", PathExists, 1, true},
    {"path_get_length", PathQuery<&CPath::GetLength, -1>, 1},
    {"path_get_time", PathGetTime, 2},
    {"path_get_kind", PathQuery<&CPath::GetKind, -1>, 1},
    {"path_get_closed", PathQuery<&CPath::GetClosed, 0>, 1},
    {"path_get_precision", PathQuery<&CPath::GetPrecision, -1>, 1},
    {"path_get_number", PathQuery<&CPath::GetCount, -1>, 1, true},
    {"path_get_point_x", PathPointField<&PathPoint::x>, 2, true},
    {"path_get_point_y", PathPointField<&PathPoint::y>, 2, true},
    {"path_get_point_speed", PathPointField<&PathPoint::speed>, 2},
    {"path_get_x", PathAt<&CPath::GetX>, 2},
    {"path_get_y", PathAt<&CPath::GetY>, 2},
    {"path_get_speed", PathAt<&CPath::GetSpeed>, 2},
    {"path_set_kind", PathSetKind, 2},
    {"path_set_closed", PathSetClosed, 2},
    {"path_set_precision", PathSetPrecision, 2},
    {"path_add", PathAdd, 0},
    {"path_duplicate", PathDuplicate, 1},
    {"path_assign", PathAssign, 2, true},
    {"path_append", PathAppend, 2},
    {"path_delete", PathDelete, 1},
    {"path_add_point", PathAddPoint, 4},
    {"path_insert_point", PathPointEdit<&CPath::InsertPoint>, 5},
    {"path_change_point", PathPointEdit<&CPath::ChangePoint>, 5},
    {"path_delete_point", PathDeletePoint, 2, true},
    {"path_clear_points", PathWhole<&CPath::Clear>, 1},
    {"path_reverse", PathWhole<&CPath::Reverse>, 1},
    {"path_mirror", PathWhole<&CPath::Mirror>, 1},
    {"path_flip", PathWhole<&CPath::Flip>, 1},
    {"path_rotate", PathRotate, 2},
    {"path_rescale", PathPair<&CPath::Rescale>, 3},
    {"path_shift", PathPair<&CPath::Shift>, 3},
};

// Timelines ---------------------------------------------------------------------------------

CTimeLine* TimeLineArg(Value* args, int index) { return TimeLine_Data(GetArgInt32(args, index)); }

void TimeLineName(Value& r, CInstance*, CInstance*, int, Value* a) { ResultText(r, TimeLine_GetName(GetArgInt32(a, 0))); }
void TimeLineExists(Value& r, CInstance*, CInstance*, int, Value* a) {
  ResultBool(r, TimeLine_Exists(GetArgInt32(a, 0)));
}
void TimeLineAdd(Value& r, CInstance*, CInstance*, int, Value*) { ResultReal(r, TimeLine_Add()); }

// Works as PathDelete does: an error and 0 for a timeline that does not exist, otherwise the
// success of the deletion.
void TimeLineDelete(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t index = GetArgInt32(a, 0);
  if (!TimeLine_Exists(index)) {
    ReportError("Trying to delete non-existing timeline.", false);
    ResultReal(r, 0);
    return;
  }
  ResultBool(r, TimeLine_Delete(index));
}

void TimeLineMomentClear(Value&, CInstance*, CInstance*, int, Value* a) {
  CTimeLine* t = TimeLineArg(a, 0);
  const int32_t step = GetArgInt32(a, 1);
  if (t) t->DeleteMoment(step);
}

void TimeLineClear(Value&, CInstance*, CInstance*, int, Value* a) {
  if (CTimeLine* t = TimeLineArg(a, 0)) t->Clear();
}

// Takes three arguments in the table but reads none of them: a call prints the line and changes no
// timeline.
void TimeLineMomentAdd(Value&, CInstance*, CInstance*, int, Value*) {
  OutputConsole.Output("timeline_moment_add :: deprecated function\n");
}

void TimeLineMomentAddScript(Value&, CInstance*, CInstance*, int, Value* a) {
  CTimeLine* t = TimeLineArg(a, 0);
  const int32_t step = GetArgInt32(a, 1), script = GetArgInt32(a, 2);
  if (!t) return;
  // A step holds one script: adding at step 10 twice makes one moment, whose script the second
  // call replaces. A negative answer from FindMoment means the step has no moment yet.
  if (t->FindMoment(step) < 0)
    t->AddScriptMoment(step, script);
  else
    t->SetMomentScript(step, script);
}

void TimeLineSize(Value& r, CInstance*, CInstance*, int, Value* a) {
  const CTimeLine* t = TimeLineArg(a, 0);
  ResultReal(r, t ? t->GetMomentCount() : -1);
}

void TimeLineMaxMoment(Value& r, CInstance*, CInstance*, int, Value* a) {
  const CTimeLine* t = TimeLineArg(a, 0);
  // Takes the time of the last moment in the list, which is the greatest step as long as the
  // timeline keeps its moments in ascending order.
  ResultReal(r, t ? t->GetMomentTime(t->GetMomentCount() - 1) : -1);
}

constexpr ResourceBuiltin kTimeLineBuiltins[] = {
    {"timeline_name", TimeLineName, 1},
    {"timeline_get_name", TimeLineName, 1},
    {"timeline_exists", TimeLineExists, 1},
    {"timeline_add", TimeLineAdd, 0},
    {"timeline_delete", TimeLineDelete, 1},
    {"timeline_moment_clear", TimeLineMomentClear, 2},
    {"timeline_clear", TimeLineClear, 1},
    {"timeline_moment_add", TimeLineMomentAdd, 3},
    {"timeline_moment_add_script", TimeLineMomentAddScript, 3},
    {"timeline_size", TimeLineSize, 1},
    {"timeline_max_moment", TimeLineMaxMoment, 1},
};

}  // namespace

// The spans point at the constexpr tables above, which live as long as the program, so a caller
// may keep them.
std::span<const ResourceBuiltin> ScriptBuiltins() { return kScriptBuiltins; }
std::span<const ResourceBuiltin> PathBuiltins() { return kPathBuiltins; }
std::span<const ResourceBuiltin> TimeLineBuiltins() { return kTimeLineBuiltins; }
