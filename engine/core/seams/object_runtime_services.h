// What the runtime core and the world model ask of the script-object runtime. The runtime is
// switched on by a flag of the game data's header; while it is off none of this is reached.
// Implemented by engine/objects/, which registers it at start-up.
#pragma once

#include <cstdint>

#include "engine/core/function_table.h"
#include "engine/core/seams/service_slot.h"
#include "engine/core/value.h"

class CCode;
class CInstance;
struct VMContext;

// Set by the runtime while an exception of script code is pending; the interpreter reads it
// after every instruction.
inline bool ScriptExceptionPending = false;
// Set by the runtime while some call frame holds a try hook: the interpreter then tells it of
// every frame that ends.
inline bool ScriptTryHooksLive = false;

// What the runtime makes of a call through a function value ("callv"): a script function to
// enter (its code, the locals object to run it in, the Arguments object and the receiver as
// self), or a native that already ran (its result).
struct ObjectCallPlan {
  CCode* code = nullptr;
  QXObjectBase* locals = nullptr;
  QXObjectBase* argumentsObject = nullptr;
  CInstance* self = nullptr;
  Value result = Value::MakeUndefined();
};

struct ObjectRuntimeServices {
  virtual ~ObjectRuntimeServices() = default;

  virtual bool IsEnabled() { return false; }
  virtual void JS_InitStandardLibrary() {}
  // After the game data is read: the names of its resources become visible to the runtime.
  virtual void JS_DefineResourceNames() {}
  // Once the scripts have their code: a function object on the global object for every script
  // whose name has no "@".
  virtual void JS_DefineScriptFunctions() {}

  // The display text of values visits each object once per outermost call: true when the
  // object's mark is at least generation (already visited), else its mark becomes mark.
  virtual bool VisitObject(QXObjectBase* /*object*/, int64_t /*generation*/, int64_t /*mark*/) { return false; }
  // A property along the prototype chain; unset when no object of the chain has it.
  virtual void JS_GetProperty(QXObjectBase* /*object*/, Value* out, const char* /*name*/) { *out = Value::MakeUnset(); }
  virtual bool JS_IsCallable(const Value* /*value*/) { return false; }
  // Calls a function object with the given self; 1 when the value is no function.
  virtual int JS_CallValue(QXObjectBase* /*self*/, Value* /*result*/, Value* /*function*/, int /*argc*/, Value* /*args*/) {
    return 1;
  }
  // The numeric value of a script object (its valueOf); NaN without the runtime.
  virtual double JS_ObjectToNumber(QXObjectBase* /*object*/) { return __builtin_nan(""); }
  // The getter and setter of an accessor property (an object of kind 2) of the object self.
  virtual void JS_CallGetter(QXObjectBase* /*accessor*/, Value* out, QXObjectBase* /*self*/) {
    *out = Value::MakeUndefined();
  }
  virtual void JS_CallSetter(QXObjectBase* /*accessor*/, Value* /*value*/, QXObjectBase* /*self*/) {}
  // A new script object whose "[[Call_Cpp]]" property holds the built-in's handler; false (out
  // untouched) without the runtime.
  // The conversions the interpreter's script-object forms apply: 0 on success, 1 when the value
  // cannot be converted. Without the runtime numbers, bools and texts convert as plain values.
  virtual int JS_ToNumber(Value* out, const Value* in) {
    switch (in->Kind()) {
      case ValueKind::Real:
      case ValueKind::Bool:
        *out = Value::MakeReal(in->real);
        return 0;
      case ValueKind::Int32:
        *out = Value::MakeReal(in->i32);
        return 0;
      case ValueKind::Int64:
        *out = Value::MakeReal(double(in->i64));
        return 0;
      case ValueKind::String:
        *out = Value::MakeReal(ScriptTextToNumber(Value_GetStringText(in) ? Value_GetStringText(in) : ""));
        return 0;
      case ValueKind::Undefined:
        *out = Value::MakeReal(__builtin_nan(""));
        return 0;
      default:
        return 1;
    }
  }
  virtual bool JS_ToBoolean(const Value* in) {
    switch (in->Kind()) {
      case ValueKind::Real:
      case ValueKind::Bool:
        return in->real != 0 && in->real == in->real;
      case ValueKind::Int32:
        return in->i32 != 0;
      case ValueKind::Int64:
        return in->i64 != 0;
      case ValueKind::String:
        return Value_GetStringText(in) && *Value_GetStringText(in);
      case ValueKind::Object:
        return true;
      default:
        return false;
    }
  }
  // The instance an object stands for as self in a with-statement (none without the runtime).
  virtual CInstance* JS_ObjectAsInstance(QXObjectBase* /*object*/) { return nullptr; }
  virtual bool VM_MakeBuiltinFunctionObject(BuiltinHandler /*handler*/, Value* /*out*/) { return false; }

  // The interpreter's member forms while the runtime is on. Target -9: the member of object
  // named name (slot: its instance slot), key null; target -10: the member keyed by key.
  // unresolved is the message for an undefined or unset object. Failures are thrown as script
  // exceptions; the read then gives undefined.
  virtual void VM_GetMember(const Value* /*object*/, const Value* /*key*/, const char* /*name*/, int32_t /*slot*/,
                            const char* /*unresolved*/, Value* out) {
    *out = Value::MakeUndefined();
  }
  virtual void VM_PutMember(const Value* /*object*/, const Value* /*key*/, const char* /*name*/, int32_t /*slot*/,
                            const char* /*unresolved*/, const Value* /*value*/) {}
  virtual bool VM_DeleteMember(const Value* /*object*/, const Value* /*key*/, const char* /*name*/) { return false; }
  // A call through a function value with its receiver: 1 a script function to enter (plan),
  // 0 a native ran (plan->result), 2 nothing was called (an exception is in flight).
  virtual int VM_PrepareCallv(const Value* /*target*/, const Value* /*receiver*/, int /*argc*/, Value* /*args*/,
                              ObjectCallPlan* /*plan*/) {
    return 2;
  }
  // After an instruction with ScriptExceptionPending set: true when context holds the handler
  // (the exception is then on the stack at *sp and the context's pc is the handler's). Either
  // way *framesPopped tells whether the search left calls of this context.
  virtual bool VM_ResumeAfterException(VMContext* /*context*/, uint8_t** /*sp*/, bool* /*framesPopped*/) {
    return false;
  }
  // A call frame of context at depth ends; the execution context ends.
  virtual void VM_FrameLeft(const VMContext* /*context*/, int32_t /*depth*/) {}
  virtual void VM_ExecutionLeft(const VMContext* /*context*/) {}
  // A new game instance while the runtime is on: one accessor property per built-in variable
  // that is not a global one.
  virtual void JS_AddInstanceAccessors(QXObjectBase* /*instance*/) {}
  // The objects the runtime itself keeps alive (the current exception, the prototypes): the
  // collector marks from them as from the global object.
  virtual void JS_VisitRoots(void (*/*visit*/)(QXObjectBase* object, void* context), void* /*context*/) {}
};

inline ServiceSlot<ObjectRuntimeServices>& ObjectRuntimeServiceSlot() {
  static ServiceSlot<ObjectRuntimeServices> slot;
  return slot;
}
inline ObjectRuntimeServices& ObjectRuntimeService() { return ObjectRuntimeServiceSlot().Get(); }

// The script-object runtime's side: fills the slot and adds its entry points to start-up.
void Objects_RegisterServices();
