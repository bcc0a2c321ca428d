// The error kinds and the "toString" of error objects.
#include "engine/objects/library/js_error_kinds.h"

#include <string>

#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_library.h"
#include "engine/objects/library/js_natives.h"

namespace {

void SetText(QXObjectBase* object, const char* name, const char* text) {
  Value v = Value::MakeUndefined();
  Value_SetString(&v, text);
  JS_SetOwn(object, name, &v, 0);
  JS_Release(&v);
}

void SetObject(QXObjectBase* object, const char* name, QXObjectBase* value, uint32_t flags) {
  const Value v = JS_ObjectValue(value);
  JS_SetOwn(object, name, &v, flags);
}

// One constructor routine per kind: called and constructed alike, it makes an error object.
template <JSErrorKind kKind>
void ConstructKind(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  JS_Release(&result);
  // The prototype is looked up at call time, so a constructor can be built before its prototype is
  // stored, but must not run until JS_SetupErrorKinds has filled that entry.
  JS_ConstructError(JS_ErrorKindName(kKind), JS_Runtime().errorPrototypes[int(kKind)], &result, argc, args);
}

// Indexed by the kind's number, as errorPrototypes and JS_ErrorKindName are, so the order must
// follow JSErrorKind. The size comes from Count: a kind added there without an entry here would
// get a null routine.
constexpr BuiltinHandler kConstructors[int(JSErrorKind::Count)] = {
    ConstructKind<JSErrorKind::Error>,          ConstructKind<JSErrorKind::EvalError>,
    ConstructKind<JSErrorKind::RangeError>,     ConstructKind<JSErrorKind::ReferenceError>,
    ConstructKind<JSErrorKind::SyntaxError>,    ConstructKind<JSErrorKind::TypeError>,
    ConstructKind<JSErrorKind::URIError>,
};

// The text of this's property; false when the conversion threw (2 in *code) or failed (1).
bool PropertyText(QXObjectBase* self, const char* name, std::string* text, int* code) {
  Value v = Value::MakeUnset();
  JS_GetValue(self, &v, name);
  // A property that was not found is converted as undefined, not treated as an empty text.
  if (v.Is(ValueKind::Unset)) v = Value::MakeUndefined();
  Value s = Value::MakeUnset();
  *code = JS_ToString(&s, &v);
  JS_Release(&v);
  if (*code == 0) {
    // The text is copied into the std::string before s is released below, as the pointer belongs
    // to s. A null text counts as empty.
    const char* t = Value_GetStringText(&s);
    *text = t ? t : "";
  }
  JS_Release(&s);
  return *code == 0;
}

}  // namespace

QXObjectBase* JS_MakeErrorKind(const char* name, BuiltinHandler constructor, QXObjectBase** prototype,
                               QXObjectBase* parent) {
  Value pv = Value::MakeUndefined();
  JS_NewObject(&pv);
  QXObjectBase* proto = pv.obj;
  SetText(proto, "[[Class]]", "Error");
  // Without a parent the prototype chain ends here with an explicit null.
  if (parent) {
    SetObject(proto, "[[Prototype]]", parent, 0);
  } else {
    const Value null = Value{{.i64 = 0}, 0, uint32_t(ValueKind::Null)};
    JS_SetOwn(proto, "[[Prototype]]", &null, 0);
  }
  const Value one = Value::MakeReal(1);
  JS_SetOwn(proto, "[[Extensible]]", &one, 0);
  SetText(proto, "name", name);
  SetText(proto, "message", "");
  JS_AddNative(proto, "toString", JS_Error_ToString, 0, 0);
  *prototype = proto;

  QXObjectBase* ctor = JS_MakeNativeFunction(constructor, 0);
  // The same routine serves calls and construction, so an error object results with or without
  // "new".
  const Value construct = Value::MakePointer(reinterpret_cast<void*>(constructor));
  JS_SetOwn(ctor, "[[Construct]]", &construct, 0);
  SetObject(proto, "constructor", ctor, 0);
  JS_SetPrototypeSlot(ctor, proto);
  return ctor;
}

void JS_SetupErrorKinds() {
  ObjectRuntime& rt = JS_Runtime();
  QXObjectBase* constructors[int(JSErrorKind::Count)] = {};
  for (int k = 0; k < int(JSErrorKind::Count); ++k) {
    // Kind 0 hangs under the Object prototype and the others under kind 0's. This relies on the
    // first pass having stored errorPrototypes[0] before the second reads it.
    QXObjectBase* parent = k == 0 ? rt.objectPrototype : rt.errorPrototypes[0];
    constructors[k] = JS_MakeErrorKind(JS_ErrorKindName(JSErrorKind(k)), kConstructors[k], &rt.errorPrototypes[k], parent);
  }
  // A second loop, so that no constructor becomes reachable by its global name until every kind is
  // complete.
  for (int k = 0; k < int(JSErrorKind::Count); ++k) JS_AddGlobalConstructor(JS_ErrorKindName(JSErrorKind(k)), constructors[k]);
}

void JS_Error_ToString(Value& result, CInstance*, CInstance*, int, Value*) {
  QXObjectBase* self = JS_CurrentThis();
  if (!JS_HasClass(self, "Error")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  std::string name, message;
  int code = 0;
  // "name" is converted first, and if that fails "message" is never read, so code belongs to the
  // conversion that failed.
  if (!PropertyText(self, "name", &name, &code) || !PropertyText(self, "message", &message, &code)) {
    // A conversion that threw has its exception in flight; one that failed quietly is the
    // receiver's fault, as for any other receiver that is no error.
    if (code == 1) JS_ThrowTypeError("NoMessage");
    return;
  }
  // "TypeError" and "bad" give "TypeError: bad". With an empty message, as the prototypes have,
  // the name stands alone; if both are empty the text is empty.
  std::string text = name.empty() ? message : message.empty() ? name : name + ": " + message;
  Value_SetString(&result, text.c_str());
}
