// Exceptions of script code: one current exception, a list of try hooks per interpreter call
// frame (pushed and popped by compiled code through entry points), the handler search that
// unwinds call frames and executions, and the error objects the runtime throws.
#pragma once

#include <cstdint>

#include "engine/core/value.h"
#include "engine/objects/js_object.h"

class CInstance;
struct VMContext;

// Entry points of compiled code (built-in handler signature).
void JS_TryHook(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_TryUnhook(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Throw(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_FinishCatch(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_FinishFinally(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// "$ERROR", "ERROR" and "testFailed": a fatal runtime error with the argument as the message.
void JS_TestFailed(Value& result, CInstance* self, CInstance* other, int argc, Value* args);

// Makes value the current exception (a counted copy) and searches for its handler.
void JS_ThrowValue(const Value* value);
void JS_FindExceptionHandler();

// The error constructors' shared body: an error object of the kind with its message.
void JS_ConstructError(const char* kindName, QXObjectBase* kindPrototype, Value* result, int argc, const Value* args);
void JS_ThrowError(JSErrorKind kind, const char* message);
inline void JS_ThrowTypeError(const char* message) { JS_ThrowError(JSErrorKind::TypeError, message); }
inline void JS_ThrowRangeError(const char* message) { JS_ThrowError(JSErrorKind::RangeError, message); }
inline void JS_ThrowSyntaxError(const char* message) { JS_ThrowError(JSErrorKind::SyntaxError, message); }
inline void JS_ThrowReferenceError(const char* message) { JS_ThrowError(JSErrorKind::ReferenceError, message); }
const char* JS_ErrorKindName(JSErrorKind kind);

// Exception state.
const Value* JS_CurrentException();
bool JS_ExceptionPending();
// Set while control travels to a handler (the interpreter's ScriptExceptionPending).
bool JS_ExceptionUnwinding();

// The interpreter's side. After an instruction with the unwinding flag set: true when context
// handles the exception: a copy of it is on the stack at *sp, the context's pc is the handler's,
// and *framesPopped tells whether the search left calls of this context.
bool JS_ResumeInHandler(VMContext* context, uint8_t** sp, bool* framesPopped);
// A call frame at depth of context ends (returned or popped): its try hooks are freed.
void JS_FrameLeft(const VMContext* context, int32_t depth);
// An execution ends: the hooks of every frame of it are freed.
void JS_ExecutionLeft(const VMContext* context);
// Number of try hooks of context's frame at depth (tests).
int32_t JS_TryHookCount(const VMContext* context, int32_t depth);

// Calls visit for every object the runtime keeps alive: the current exception (while it holds
// an object) and the prototypes.
void JS_ForEachRoot(void (*visit)(QXObjectBase* object, void* context), void* context);

// Test hook: the exception state and every hook freed.
void JS_ResetExceptions();
