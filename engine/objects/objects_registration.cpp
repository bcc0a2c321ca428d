// The runtime's side of the seam the interpreter and the world call, and its entry points.
#include <cmath>
#include <unordered_map>

#include "engine/core/builtin_registrars.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/variable_access.h"
#include "engine/objects/builtin_name_table.h"
#include "engine/objects/entry_points.h"
#include "engine/objects/interpreter_forms.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_library.h"

namespace {

// Connects the engine's object-runtime service slot to the functions of the script-object runtime.
// Most overrides only forward, turning object pointers into values where the runtime wants them.
// The conversions to number and boolean and the making of function objects first look at the
// enabled flag, and fall back to the base class or a plain failure while it is off. The one state
// kept here is the table of visit marks; everything else lives in the runtime.
// Objects_RegisterServices must run before calls through the slot can reach this object.
class ObjectRuntimeImpl final : public ObjectRuntimeServices {
 public:
  bool IsEnabled() override { return JS_Runtime().enabled; }

  // The leading :: picks the global function; without it the name would resolve to this member,
  // which would call itself without end. The same holds for the other forwards that share a name
  // with their target.
  void JS_InitStandardLibrary() override { ::JS_InitStandardLibrary(); }

  bool VisitObject(QXObjectBase* object, int64_t generation, int64_t mark) override {
    int64_t& seen = visits_[object];
    // A new map entry starts at 0, which means never visited, so the second test keeps generation
    // 0 from treating it as seen. With generation and mark both 5, the first call stores 5 and
    // gives false, the second gives true, and a call with generation 6 gives false again.
    if (seen >= generation && seen != 0) return true;
    seen = mark;
    return false;
  }
  // After the data is read: new objects get a slot for every variable the game compiled.
  void JS_DefineResourceNames() override {
    if (QXObjectBase* global = Variable_GlobalObject()) JS_SetObjectSlotCount(global->slot_count);
    ::JS_DefineResourceNames();
  }
  void JS_DefineScriptFunctions() override { ::JS_DefineScriptFunctions(); }
  void JS_GetProperty(QXObjectBase* object, Value* out, const char* name) override {
    ::JS_GetProperty(object, out, name);
  }
  bool JS_IsCallable(const Value* value) override { return ::JS_IsCallable(value); }
  int JS_CallValue(QXObjectBase* self, Value* result, Value* function, int argc, Value* args) override {
    return ::JS_CallValue(self, result, function, argc, args);
  }
  double JS_ObjectToNumber(QXObjectBase* object) override {
    if (!object || !IsEnabled()) return std::nan("");
    const Value v = JS_ObjectValue(object);
    Value n = Value::MakeReal(0);
    // Both a failed conversion (1) and one that threw (2) end as NaN, so the caller gets a number
    // but no sign of which happened.
    if (::JS_ToNumber(&n, &v) != 0) return std::nan("");
    return n.real;
  }
  void JS_CallGetter(QXObjectBase* accessor, Value* out, QXObjectBase* self) override {
    const Value a = JS_ObjectValue(accessor);
    *out = Value::MakeUndefined();
    ::JS_CallGetter(self, out, &a);
  }
  void JS_CallSetter(QXObjectBase* accessor, Value* value, QXObjectBase* self) override {
    const Value a = JS_ObjectValue(accessor);
    ::JS_CallSetter(self, value, &a);
  }
  void JS_AddInstanceAccessors(QXObjectBase* instance) override {
    JS_AddBuiltinAccessors(instance, BuiltinNameTable_Contains);
  }
  void JS_VisitRoots(void (*visit)(QXObjectBase* object, void* context), void* context) override {
    JS_ForEachRoot(visit, context);
  }
  int JS_ToNumber(Value* out, const Value* in) override {
    if (!IsEnabled()) return ObjectRuntimeServices::JS_ToNumber(out, in);
    // An unset value is answered here as NaN with success and never reaches the runtime's
    // conversion.
    if (in->Is(ValueKind::Unset)) {
      *out = Value::MakeReal(std::nan(""));
      return 0;
    }
    *out = Value::MakeReal(0);
    const int r = ::JS_ToNumber(out, in);
    // An exception in flight is no failure of the caller's: it unwinds after the instruction.
    if (r == 2) *out = Value::MakeReal(std::nan(""));
    // Only 1 is passed on as failure; a throw (2) has already put NaN in out and counts as success
    // here.
    return r == 1 ? 1 : 0;
  }
  bool JS_ToBoolean(const Value* in) override {
    if (!IsEnabled()) return ObjectRuntimeServices::JS_ToBoolean(in);
    return ::JS_ToBoolean(in);
  }
  bool VM_MakeBuiltinFunctionObject(BuiltinHandler handler, Value* out) override {
    // On refusal out is left untouched, so the caller must test the result before reading it.
    if (!IsEnabled() || !handler) return false;
    *out = JS_ObjectValue(JS_NewNativeFunction(handler, 0));
    return true;
  }

  void VM_GetMember(const Value* object, const Value* key, const char* name, int32_t slot, const char* unresolved,
                    Value* out) override {
    JS_VMGetMember(object, key, name, slot, unresolved, out);
  }
  void VM_PutMember(const Value* object, const Value* key, const char* name, int32_t slot, const char* unresolved,
                    const Value* value) override {
    JS_VMPutMember(object, key, name, slot, unresolved, value);
  }
  bool VM_DeleteMember(const Value* object, const Value* key, const char* name) override {
    return JS_VMDeleteMember(object, key, name);
  }
  int VM_PrepareCallv(const Value* target, const Value* receiver, int argc, Value* args,
                      ObjectCallPlan* plan) override {
    return JS_VMPrepareCallv(target, receiver, argc, args, plan);
  }
  bool VM_ResumeAfterException(VMContext* context, uint8_t** sp, bool* framesPopped) override {
    return JS_ResumeInHandler(context, sp, framesPopped);
  }
  void VM_FrameLeft(const VMContext* context, int32_t depth) override { JS_FrameLeft(context, depth); }
  void VM_ExecutionLeft(const VMContext* context) override { JS_ExecutionLeft(context); }

 private:
  // The last mark stored for each object, keyed by its address and kept between calls.
  std::unordered_map<QXObjectBase*, int64_t> visits_;
};

}  // namespace

void Objects_RegisterServices() {
  // A function-local static is built on the first call and lives until the program exits, so the
  // pointer given to the slot stays valid.
  static ObjectRuntimeImpl services;
  ObjectRuntimeServiceSlot().Set(&services);
}
