// The Boolean prototype and constructor.
#include "engine/objects/library/js_boolean_lib.h"

#include "engine/core/variable_list.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_library.h"
#include "engine/objects/library/js_natives.h"
#include "engine/objects/library/js_wrapper_lib.h"

namespace {

// this's own "[[PrimitiveValue]]" when this is a Boolean (null when it has none); false after
// the TypeError of another receiver.
bool ThisBoolean(const char* message, const Value** primitive) {
  QXObjectBase* self = JS_CurrentThis();
  // A null this and an object of another class end the same way. On false *primitive is left as it
  // was, so callers must return at once.
  if (!self || !JS_HasClass(self, "Boolean")) {
    JS_ThrowTypeError(message);
    return false;
  }
  RVariable* e = JS_FindOwnEntry(self, "[[PrimitiveValue]]");
  *primitive = e ? &e->value : nullptr;
  return true;
}

}  // namespace

void JS_BooleanCall(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // Converted before result is released, so the argument is still intact if result and args[0] are
  // the same Value.
  const bool b = argc > 0 && JS_ToBoolean(&args[0]);
  JS_Release(&result);
  result = Value::MakeBool(b);
}

void JS_NewBooleanObject(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  const bool b = argc > 0 && JS_ToBoolean(&args[0]);
  QXObjectBase* o = JS_NewClassObject(&result, "Boolean", JS_BooleanPrototype());
  const Value primitive = Value::MakeReal(b ? 1 : 0);
  JS_SetOwn(o, "[[PrimitiveValue]]", &primitive, 0);
  // The companion object in slot 0 (flags 6): {"constructor": the new object (flags 6)} on the
  // Object prototype.
  QXObjectBase* companion = JS_AllocObject(JS_Runtime().objectSlotCount);
  const Value self = JS_ObjectValue(o);
  JS_SetOwn(companion, "constructor", &self, 6);
  const Value objectProto = JS_ObjectValue(JS_ObjectPrototype());
  JS_SetOwn(companion, "[[Prototype]]", &objectProto, 0);
  o->SlotForWrite(0);
  o->slots[0] = JS_ObjectValue(companion);
  // Set after the assignment above, which replaces the whole Value, its flags included.
  o->slots[0].flags = 6;
}

void JS_Boolean_ToString(Value& result, CInstance*, CInstance*, int, Value*) {
  const Value* primitive = nullptr;
  if (!ThisBoolean("Boolean.toString : object is not a Boolean", &primitive)) return;
  // An object without a primitive value gives "unknown-bool"; valueOf returns in that case with
  // result as it was.
  Value_SetString(&result, !primitive ? "unknown-bool" : primitive->real != 0 ? "true" : "false");
}

void JS_Boolean_ValueOf(Value& result, CInstance*, CInstance*, int, Value*) {
  const Value* primitive = nullptr;
  if (!ThisBoolean("Boolean.valueOf : object is not a Boolean", &primitive) || !primitive) return;
  JS_Release(&result);
  // Tests the bits of the stored real, not its number: 0.0 is all zero bits and 1.0 is not, so for
  // the 0 and 1 stored here this agrees with toString's comparison.
  result = Value::MakeBool(primitive->i64 != 0);
}

void JS_SetupBoolean() {
  Value made = Value::MakeUndefined();
  QXObjectBase* proto = JS_NewClassObject(&made, "Boolean", JS_ObjectPrototype());
  const Value falseValue = Value::MakeReal(0);
  // Makes the prototype a receiver its own functions accept: its class passes ThisBoolean, and
  // toString on it gives "false".
  JS_SetOwn(proto, "[[PrimitiveValue]]", &falseValue, 0);
  // Unlike the other prototypes' functions, these two have flags 0.
  JS_AddNative(proto, "toString", JS_Boolean_ToString, 0, 0);
  JS_AddNative(proto, "valueOf", JS_Boolean_ValueOf, 0, 0);
  // JS_NewBooleanObject reads this each time it runs, so it has to be set before the first Boolean
  // object is made.
  JS_BooleanPrototype() = proto;

  QXObjectBase* ctor = JS_NewWrapperConstructor(JS_BooleanCall, 0, JS_NewBooleanObject, proto);
  JS_SetPrototypeSlot(ctor, proto);
  JS_AddGlobalConstructor("Boolean", ctor);
}
