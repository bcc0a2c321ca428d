// Exceptions, the try-hook protocol and error objects.
#include "engine/objects/js_exception.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <map>
#include <string>
#include <utility>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/vm_check.h"
#include "engine/core/vm_core.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_function.h"

namespace {

// Keeps the current script exception and the try hooks, and moves control to a handler when
// something is thrown. Compiled code pushes and pops hooks through JS_TryHook and JS_TryUnhook,
// which list them by execution and call depth. JS_ThrowValue stores a copy in g_state and starts
// JS_FindExceptionHandler, which leaves frames without hooks and records where to resume. The
// interpreter then calls JS_ResumeInHandler to enter the handler, whose code ends with
// JS_FinishCatch or JS_FinishFinally. JS_FrameLeft and JS_ExecutionLeft must be called as frames
// and runs end, because the hooks are raw heap nodes that they free.
struct TryHook {
  TryHook* next;
  int32_t catchPosition;
  int32_t finallyPosition;
};

// Module state ---------------------------------------------------------------
struct ExceptionState {
  Value current = Value::MakeUndefined();
  // True from the throw until JS_FinishCatch. It stays true while a finally block runs, which is
  // how JS_FinishFinally knows that it has to go on searching.
  bool pending = false;
  // The execution the last search chose, or null when none was found. JS_ResumeInHandler compares
  // it by address, so the other runs on the machine stack return instead of resuming.
  VMContext* handling = nullptr;
  uint8_t* resumeStack = nullptr;
  int32_t resumePosition = -1;
  // The executions the last search left calls of: their stack positions are stale.
  std::vector<const VMContext*> popped;
  // The hooks of each live call frame, newest first, by (execution, call depth).
  std::map<std::pair<const VMContext*, int32_t>, TryHook*> hooks;
};
ExceptionState g_state;

// Indexing the map creates a null entry when the frame has none, so the caller has to fill it at
// once: an empty entry would still count as a live hook in NoteHooksLeft.
TryHook*& HooksOf(const VMContext* c, int32_t depth) {
  ScriptTryHooksLive = true;
  return g_state.hooks[{c, depth}];
}
void NoteHooksLeft() { ScriptTryHooksLive = !g_state.hooks.empty(); }
// Uses find rather than indexing, so that looking at a frame without hooks adds no entry to the
// map.
TryHook* PeekHooks(const VMContext* c, int32_t depth) {
  auto it = g_state.hooks.find({c, depth});
  return it == g_state.hooks.end() ? nullptr : it->second;
}

void FreeList(TryHook* h) {
  while (h) {
    TryHook* next = h->next;
    delete h;
    h = next;
  }
}

void SetUnwinding(bool on) { ScriptExceptionPending = on; }

// Indexed by int(kind), as is the runtime's errorPrototypes, so the order here must follow
// JSErrorKind.
constexpr const char* kKindNames[] = {"Error",       "EvalError", "RangeError", "ReferenceError",
                                      "SyntaxError", "TypeError", "URIError"};

// The text of an uncaught exception: its string form, else (an error object without a
// "toString" of its own) its name and message.
std::string ExceptionText(const Value* exception) {
  Value text = Value::MakeUnset();
  const bool wasUnwinding = ScriptExceptionPending;
  // The string conversion may call script functions, and JS_CallFunction reports 2 whenever this
  // flag is set. It is therefore lowered for the conversion and put back before returning.
  SetUnwinding(false);
  std::string out;
  if (JS_ToString(&text, exception) == 0 && text.Is(ValueKind::String)) {
    const char* t = Value_GetStringText(&text);
    out = t ? t : "";
  } else if (QXObjectBase* o = JS_AsObject(exception)) {
    Value name = Value::MakeUnset(), message = Value::MakeUnset();
    JS_GetValue(o, &name, "name");
    JS_GetValue(o, &message, "message");
    const char* n = name.Is(ValueKind::String) ? Value_GetStringText(&name) : nullptr;
    const char* m = message.Is(ValueKind::String) ? Value_GetStringText(&message) : nullptr;
    out = n ? n : "Error";
    // A name "TypeError" with message "bad index" gives "TypeError: bad index"; with an empty
    // message the name stands alone, without the colon.
    if (m && *m) out += std::string(": ") + m;
    JS_Release(&name);
    JS_Release(&message);
  }
  JS_Release(&text);
  SetUnwinding(wasUnwinding);
  return out;
}

}  // namespace

const char* JS_ErrorKindName(JSErrorKind kind) { return kKindNames[int(kind)]; }
const Value* JS_CurrentException() { return &g_state.current; }
// Differs from JS_ExceptionUnwinding: pending lasts through the handler's code, while unwinding
// ends as soon as the handler is entered.
bool JS_ExceptionPending() { return g_state.pending; }
bool JS_ExceptionUnwinding() { return ScriptExceptionPending; }

// The arguments are the catch and the finally position, with -1 for a missing one. The new hook
// goes to the head of the list, so the innermost try of a frame is found first.
void JS_TryHook(Value&, CInstance*, CInstance*, int argc, Value* args) {
  VMContext* c = VMCurrentContext;
  if (!c || argc < 2) return;
  auto* hook = new TryHook{nullptr, GetArgInt32(args, 0), GetArgInt32(args, 1)};
  TryHook*& head = HooksOf(c, c->depth);
  hook->next = head;
  head = hook;
}

void JS_TryUnhook(Value&, CInstance*, CInstance*, int, Value*) {
  VMContext* c = VMCurrentContext;
  if (!c) return;
  auto it = g_state.hooks.find({c, c->depth});
  if (it == g_state.hooks.end() || !it->second) return;
  TryHook* top = it->second;
  it->second = top->next;
  delete top;
  // An emptied list takes its map entry with it, since NoteHooksLeft reads an empty map as no live
  // hooks.
  if (!it->second) g_state.hooks.erase(it);
  NoteHooksLeft();
}

void JS_ThrowValue(const Value* value) {
  // The copy is taken before the old exception is released, because value may be the current
  // exception itself or something only it keeps alive.
  Value copy = Value::MakeUndefined();
  copy.Assign(value);
  // The value may come from a property slot; that slot's attribute bits do not belong to the
  // exception.
  copy.flags = 0;
  JS_Release(&g_state.current);
  g_state.current = copy;
  // The exception's array is owned by no slot that could move.
  if (g_state.current.Is(ValueKind::Array) && g_state.current.arr && g_state.current.arr->owner == &copy)
    g_state.current.arr->owner = &g_state.current;
  g_state.pending = true;
  JS_FindExceptionHandler();
}

void JS_Throw(Value&, CInstance*, CInstance*, int argc, Value* args) {
  const Value undefined = Value::MakeUndefined();
  JS_ThrowValue(argc > 0 && args ? &args[0] : &undefined);
}

// Walks from the running execution out through its parents. In each one it pops call frames until
// one has hooks; depth 0 is not popped, only looked at. With a single hook at depth 1 and the
// throw at depth 3, frames 3 and 2 are popped and the search stops at 1.
void JS_FindExceptionHandler() {
  g_state.popped.clear();
  for (VMContext* c = VMCurrentContext; c; c = c->parent) {
    bool popped = false;
    while (c->depth >= 1 && !PeekHooks(c, c->depth)) {
      // The caller goes on after its call no more: what its stack held (the call's result, the
      // real 0, typed after the call) goes with it.
      uint8_t* slot = VM_PopFrame(nullptr, c);
      VM_ReleaseOperands(slot, c, c->pc);
      popped = true;
    }
    if (popped) g_state.popped.push_back(c);
    // The handler's operand stack starts empty, at its frame.
    g_state.resumeStack = c->framePointer;
    SetUnwinding(true);
    if (TryHook* h = PeekHooks(c, c->depth)) {
      // The catch position wins over the finally position: a hook of (96, 240) resumes at 96, one
      // of (-1, 240) at 240.
      const int32_t position = h->catchPosition != -1 ? h->catchPosition : h->finallyPosition;
      // The positions come from the game data: only an entry the load check's rules accept,
      // with the exception as the frame's one stack item, is taken.
      if (position != -1 && !VM_CheckHandlerEntry(c->code, uint32_t(c->codeSize), uint32_t(position), {kVMValue})) {
        OutputConsole.Output("try hook at %d is no valid handler position: passed over\n", position);
        continue;
      }
      if (position != -1) {
        g_state.resumePosition = position;
        g_state.handling = c;
        return;
      }
    }
  }
  g_state.handling = nullptr;
  const std::string text = ExceptionText(&g_state.current);
  // Runs still on the machine stack leave every frame and return (the report ends the game, or,
  // while errors are caught, the outermost run's end clears the flag).
  SetUnwinding(VMCurrentContext != nullptr);
  // The text goes in as an argument, not as the format, so percent signs in a script's message are
  // printed as they are.
  RuntimeError("Unable to find a handler for exception %s", text.c_str());
}

// Clearing pending makes a JS_FinishFinally that follows do nothing, so the code after the try
// statement goes on normally.
void JS_FinishCatch(Value&, CInstance*, CInstance*, int, Value*) {
  g_state.pending = false;
  g_state.handling = nullptr;
}

void JS_FinishFinally(Value& result, CInstance*, CInstance*, int, Value*) {
  if (!g_state.pending) return;
  // The finally block was entered with the exception still uncaught, so the search goes on from
  // the current frame to the next handler.
  JS_FindExceptionHandler();
  // A counted copy: the interpreter releases the result it is given.
  result.Assign(&g_state.current);
  result.flags = 0;
}

void JS_TestFailed(Value&, CInstance*, CInstance*, int argc, Value* args) {
  const char* text = argc > 0 && args && args[0].Is(ValueKind::String) ? Value_GetStringText(&args[0]) : nullptr;
  RuntimeError("%s", text ? text : "");
}

void JS_ConstructError(const char* kindName, QXObjectBase* kindPrototype, Value* result, int argc, const Value* args) {
  JS_NewObject(result);
  QXObjectBase* e = result->obj;
  const Value proto = JS_ObjectValue(kindPrototype ? kindPrototype : JS_Runtime().objectPrototype);
  JS_SetOwn(e, "[[Prototype]]", &proto, 0);
  Value text = Value::MakeUndefined();
  Value_SetString(&text, "Error");
  JS_SetOwn(e, "[[Class]]", &text, 0);
  const Value one = Value::MakeReal(1);
  JS_SetOwn(e, "[[Extensible]]", &one, 0);
  // A string argument is used as it is and another value is converted, so 42 gives "42". A missing
  // or undefined argument, or a failed conversion, ends as the empty string.
  Value message = Value::MakeUnset();
  if (argc > 0 && args && args[0].Is(ValueKind::String)) {
    message.Assign(&args[0]);
  } else if (argc > 0 && args && !args[0].Is(ValueKind::Undefined)) {
    if (JS_ToString(&message, &args[0]) != 0) JS_Release(&message);
  }
  if (!message.Is(ValueKind::String)) Value_SetString(&message, "");
  JS_SetOwn(e, "message", &message, 0);
  Value_SetString(&text, kindName);
  JS_SetOwn(e, "name", &text, 0);
  JS_Release(&text);
  JS_Release(&message);
  // The companion object points back to the error through "constructor" and sits in slot 0, the
  // same layout that JS_NewScriptFunction gives a function.
  QXObjectBase* companion = JS_AllocObject(JS_Runtime().objectSlotCount);
  const Value self = JS_ObjectValue(e);
  JS_SetOwn(companion, "constructor", &self, kPropConfigurable | kPropWritable);
  const Value objectProto = JS_ObjectValue(JS_Runtime().objectPrototype);
  JS_SetOwn(companion, "[[Prototype]]", &objectProto, 0);
  Value* slot0 = e->SlotForWrite(0);
  *slot0 = JS_ObjectValue(companion);
  slot0->flags = kPropConfigurable | kPropWritable;
}

void JS_ThrowError(JSErrorKind kind, const char* message) {
  Value text = Value::MakeUndefined();
  Value_SetString(&text, message);
  Value error = Value::MakeUndefined();
  JS_ConstructError(JS_ErrorKindName(kind), JS_Runtime().errorPrototypes[int(kind)], &error, 1, &text);
  JS_ThrowValue(&error);
  // JS_ThrowValue holds its own counted copy by now, so both locals can be released.
  JS_Release(&text);
  JS_Release(&error);
}

bool JS_ResumeInHandler(VMContext* context, uint8_t** sp, bool* framesPopped) {
  *framesPopped = std::find(g_state.popped.begin(), g_state.popped.end(), context) != g_state.popped.end();
  if (!ScriptExceptionPending || context != g_state.handling || !g_state.resumeStack) return false;
  // The operand stack grows downwards, so the exception lies one Value below the frame pointer.
  // That is the single stack item the search checked the handler entry against.
  uint8_t* at = g_state.resumeStack - sizeof(Value);
  Value copy = Value::MakeUndefined();
  copy.Assign(&g_state.current);
  copy.flags = 0;
  VM_Write(at, copy);
  *sp = at;
  context->pc = g_state.resumePosition;
  // Only the unwinding flag falls here; pending stays set until the handler's code finishes the
  // catch.
  SetUnwinding(false);
  return true;
}

// Without this, a later call at the same depth would inherit the hooks of the frame that ended.
void JS_FrameLeft(const VMContext* context, int32_t depth) {
  auto it = g_state.hooks.find({context, depth});
  if (it == g_state.hooks.end()) return;
  FreeList(it->second);
  g_state.hooks.erase(it);
  NoteHooksLeft();
}

void JS_ExecutionLeft(const VMContext* context) {
  // Keys sort by execution first and depth second, so starting at the lowest possible depth
  // reaches all frames of this execution as one contiguous run.
  auto it = g_state.hooks.lower_bound({context, INT32_MIN});
  while (it != g_state.hooks.end() && it->first.first == context) {
    FreeList(it->second);
    it = g_state.hooks.erase(it);
  }
  NoteHooksLeft();
  // Done before the test below, so an outermost run that was itself the chosen handler also lowers
  // the flag as it leaves.
  if (g_state.handling == context) g_state.handling = nullptr;
  // The outermost run has left: an exception nothing caught stops no later run.
  if (!context->parent && !g_state.handling) SetUnwinding(false);
}

int32_t JS_TryHookCount(const VMContext* context, int32_t depth) {
  int32_t n = 0;
  for (TryHook* h = PeekHooks(context, depth); h; h = h->next) ++n;
  return n;
}

void JS_ForEachRoot(void (*visit)(QXObjectBase* object, void* context), void* context) {
  if (QXObjectBase* o = JS_AsObject(&g_state.current)) visit(o, context);
  const ObjectRuntime& rt = JS_Runtime();
  for (QXObjectBase* p : {rt.objectPrototype, rt.functionPrototype, rt.arrayPrototype, rt.rwObject,
                          rt.objectConstructor, rt.functionConstructor, rt.stringPrototype, rt.booleanPrototype,
                          rt.numberPrototype, rt.datePrototype, rt.regexpPrototype})
    if (p) visit(p, context);
  for (QXObjectBase* p : rt.errorPrototypes)
    if (p) visit(p, context);
}

void JS_ResetExceptions() {
  // The map holds raw pointers, so the lists have to be freed before it is cleared.
  for (auto& [key, list] : g_state.hooks) FreeList(list);
  g_state.hooks.clear();
  JS_Release(&g_state.current);
  g_state.current = Value::MakeUndefined();
  g_state.pending = false;
  g_state.handling = nullptr;
  g_state.resumeStack = nullptr;
  g_state.resumePosition = -1;
  g_state.popped.clear();
  ScriptTryHooksLive = false;
  SetUnwinding(false);
}
