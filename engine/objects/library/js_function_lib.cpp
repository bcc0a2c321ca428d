// The Function prototype with apply and call, and the Function constructor (library step 1).
#include <string>
#include <vector>

#include "engine/core/variable_access.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/library/js_library.h"
#include "engine/objects/library/js_natives.h"

namespace {

// Builds the Function prototype and constructor and the natives that let a script call a function
// with a receiver of its choice. apply and call take the same path: they check that the current
// this can be called, turn the first argument into a receiver, gather the arguments and hand over
// to CallWith. A failure on the way throws and returns before the target runs, leaving the result
// slot as it was. Set-up publishes the prototype before it adds the first native, and needs the
// global object in place for its last step.
constexpr uint32_t kMethod = kPropConfigurable | kPropWritable;
// An argument list apply spreads from an array-like object: past this many arguments it throws
// a RangeError rather than allocate what a hostile "length" asks for (no call instruction passes
// more than 65535).
constexpr uint32_t kMostApplyArguments = 65535;

void SetOwnValue(QXObjectBase* o, const char* name, const Value& v, uint32_t flags) { JS_SetOwn(o, name, &v, flags); }
void SetOwnPointer(QXObjectBase* o, const char* name, void* p) { SetOwnValue(o, name, Value::MakePointer(p), 0); }
void SetOwnText(QXObjectBase* o, const char* name, const char* text) {
  Value v = Value::MakeUndefined();
  Value_SetString(&v, text);
  JS_SetOwn(o, name, &v, 0);
  JS_Release(&v);
}

// The this object of apply and call: an object as it is, a primitive as its wrapper, anything
// else the current global scope object. Null when the conversion threw.
QXObjectBase* ReceiverOf(const Value* thisArg) {
  // For example call(5) reaches the Real case and gets a Number wrapper, while call(undefined)
  // falls to the default and gets the scope object.
  switch (thisArg->Kind()) {
    case ValueKind::Object: return thisArg->obj;
    case ValueKind::Real:
    case ValueKind::String:
    case ValueKind::Int32:
    case ValueKind::Int64:
    case ValueKind::Bool: {
      Value wrapped = Value::MakeUndefined();
      const int r = F_JS_ToObject(&wrapped, thisArg);
      QXObjectBase* o = r == 0 ? JS_AsObject(&wrapped) : nullptr;
      JS_Release(&wrapped);
      // Code 2 means the conversion threw. Another code that gives no object is treated like
      // undefined and falls back to the scope object.
      return r == 2 ? nullptr : o ? o : Variable_ScopeHead();
    }
    default: return Variable_ScopeHead();
  }
}

// The result is reset to undefined before the call, so a callee that writes nothing leaves
// undefined. The arguments stay the caller's to release.
void CallWith(Value& result, QXObjectBase* function, QXObjectBase* receiver, int argc, Value* args) {
  JS_Release(&result);
  result = Value::MakeUndefined();
  JS_CallFunction(receiver, &result, function, argc, args);
}

void FunctionToString(Value& result, CInstance*, CInstance*, int, Value*) {
  if (!JS_HasClass(JS_CurrentThis(), "Function")) return JS_ThrowTypeError("NoMessage");
  JS_Release(&result);
  result = Value::MakeUndefined();
  Value_SetString(&result, "function () {}");
}

void FunctionApply(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* function = JS_CurrentThis();
  // Checked before the receiver is converted, so a wrong this throws without running the
  // conversion.
  if (!function || !JS_IsCallableObject(function))
    return JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
  QXObjectBase* receiver = ReceiverOf(JS_Arg(argc, args, 0));
  // A conversion that threw shows in the exception state, and returning here keeps the null
  // receiver away from the call.
  if (JS_ExceptionUnwinding()) return;
  const Value* list = JS_Arg(argc, args, 1);
  if (list->Is(ValueKind::Undefined) || list->Is(ValueKind::Null)) return CallWith(result, function, receiver, 0, nullptr);
  QXObjectBase* source = JS_AsObject(list);
  if (!source) return JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
  Value length = Value::MakeUnset();
  JS_GetValue(source, &length, "length");
  // Reading "length" can run a getter, so an exception is looked for before the value is used.
  if (JS_ExceptionUnwinding()) return JS_Release(&length);
  Value n = Value::MakeReal(0);
  const int converted = JS_ToUint32(&n, &length);
  JS_Release(&length);
  if (converted == 2) return;
  // ToUint32 wraps: a length of 2.7 gives 2, and -1 gives 4294967295, which the next line rejects.
  // A conversion that failed without throwing counts as 0 arguments.
  const uint32_t count = converted == 0 && n.Is(ValueKind::Real) ? uint32_t(n.real) : 0;
  if (count > kMostApplyArguments) return JS_ThrowRangeError("Function.prototype.apply: too many arguments");
  // Every element starts as undefined, so the release loop at the end can run over the whole
  // vector even when reading stopped half way.
  std::vector<Value> arguments(count, Value::MakeUndefined());
  bool threw = false;
  for (uint32_t i = 0; i < count && !threw; ++i) {
    const std::string name = std::to_string(i);
    JS_GetValue(source, &arguments[i], name.c_str());
    // Unset must not reach the callee: a source with length 3 that gives Unset for "1" passes
    // undefined as its second argument.
    if (arguments[i].Is(ValueKind::Unset)) arguments[i] = Value::MakeUndefined();
    threw = JS_ExceptionUnwinding();
  }
  if (!threw) CallWith(result, function, receiver, int(count), arguments.data());
  // Runs on both paths, after the call has finished with the arguments or after a getter threw.
  for (Value& a : arguments) JS_Release(&a);
}

void FunctionCall(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* function = JS_CurrentThis();
  if (!function || !JS_IsCallableObject(function))
    return JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
  QXObjectBase* receiver = ReceiverOf(JS_Arg(argc, args, 0));
  if (JS_ExceptionUnwinding()) return;
  // Drops the receiver by stepping one Value on: call(o, 1, 2) has argc 3 and passes 2 arguments.
  // With argc 0 or 1 the callee gets a count of 0 and a null pointer.
  CallWith(result, function, receiver, argc > 1 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
}

}  // namespace

void JS_SetupFunction() {
  // The parent is null because this is step 1 and the Object prototype is not made until step 3.
  QXObjectBase* prototype = JS_NewLibraryObject(nullptr);
  // Every native made from here on links to it.
  JS_FunctionPrototype() = prototype;
  SetOwnText(prototype, "[[Class]]", "[[Function]]");
  SetOwnValue(prototype, "[[Extensible]]", Value::MakeReal(1), 0);
  JS_AddNative(prototype, "toString", FunctionToString, 0, kMethod);
  JS_AddNative(prototype, "apply", FunctionApply, 1, kMethod);
  JS_AddNative(prototype, "call", FunctionCall, 1, kMethod);
  JS_AddNative(prototype, "bind", JS_UnimplementedFunction, 0, kMethod);
  // Makes the prototype itself callable, through a native of its own.
  SetOwnPointer(prototype, "[[Call_Cpp]]", reinterpret_cast<void*>(&JS_ReturnUndefined));
  SetOwnValue(prototype, "length", Value::MakeReal(0), 0);

  // Calling or constructing Function makes no function: the result stays as the caller left it.
  QXObjectBase* constructor = JS_AllocObject(JS_Runtime().objectSlotCount);
  JS_FunctionConstructor() = constructor;
  SetOwnValue(constructor, "[[Prototype]]", JS_ObjectValue(prototype), 0);
  SetOwnText(constructor, "[[Class]]", "Function");
  SetOwnValue(constructor, "[[Extensible]]", Value::MakeReal(1), 0);
  SetOwnPointer(constructor, "[[Call_Cpp]]", reinterpret_cast<void*>(&JS_EmptyNative));
  SetOwnPointer(constructor, "[[HasInstance]]", reinterpret_cast<void*>(&JS_HasInstance));
  SetOwnValue(constructor, "length", Value::MakeReal(0), 0);
  SetOwnPointer(constructor, "[[Construct]]", reinterpret_cast<void*>(&JS_EmptyNative));
  // The constructor's slot 0 and the prototype's "constructor" property below tie the two objects
  // to each other.
  JS_SetPrototypeSlot(constructor, prototype);
  SetOwnValue(prototype, "constructor", JS_ObjectValue(constructor), 0);
  JS_AddGlobalConstructor("Function", constructor);
}
