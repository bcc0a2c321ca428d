// Objects of a class and the constructors of the wrapper family.
#include "engine/objects/library/js_wrapper_lib.h"

#include "engine/objects/js_object.h"
#include "engine/objects/library/js_natives.h"

// Builds the class-tagged objects and constructors of the wrapper family. Both helpers attach
// their links as own properties with flags 0, so a walk for enumerable names passes over
// "[[Prototype]]", "[[Class]]", "[[Construct]]" and "constructor".
QXObjectBase* JS_NewClassObject(Value* result, const char* cls, QXObjectBase* prototype) {
  JS_NewObject(result);
  QXObjectBase* o = result->obj;
  // No prototype: a "[[Prototype]]" of null.
  const Value proto = prototype ? JS_ObjectValue(prototype) : Value{{.i64 = 0}, 0, uint32_t(ValueKind::Null)};
  JS_SetOwn(o, "[[Prototype]]", &proto, 0);
  Value text = Value::MakeUndefined();
  Value_SetString(&text, cls);
  JS_SetOwn(o, "[[Class]]", &text, 0);
  JS_Release(&text);
  return o;
}

QXObjectBase* JS_NewWrapperConstructor(BuiltinHandler call, int32_t length, BuiltinHandler construct,
                                       QXObjectBase* prototype) {
  QXObjectBase* ctor = JS_MakeNativeFunction(call, length, false);
  const Value routine = Value::MakePointer(reinterpret_cast<void*>(construct));
  // The construct handler is stored as a raw pointer value beside the call handler, so calling and
  // constructing can run different natives.
  JS_SetOwn(ctor, "[[Construct]]", &routine, 0);
  const Value ctorValue = JS_ObjectValue(ctor);
  JS_SetOwn(prototype, "constructor", &ctorValue, 0);
  return ctor;
}
