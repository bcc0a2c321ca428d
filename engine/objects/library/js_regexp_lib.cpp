// The RegExp constructor and prototype, names without an implementation.
#include "engine/objects/library/js_regexp_lib.h"

#include <initializer_list>

#include "engine/objects/js_object.h"
#include "engine/objects/library/js_date_lib.h"
#include "engine/objects/library/js_library.h"
#include "engine/objects/library/js_wrapper_lib.h"
#include "engine/objects/library/js_natives.h"

// Builds the RegExp prototype first and publishes it through JS_RegExpPrototype, then makes the
// constructor and links the two, as JS_LinkConstructor takes both. The "[[Construct]]" entry holds
// the address of the same routine that serves a plain call, so both uses end in
// JS_UnimplementedFunction.
void JS_SetupRegExp() {
  Value made = Value::MakeUndefined();
  QXObjectBase* prototype = JS_NewClassObject(&made, "RegExp", JS_ObjectPrototype());
  for (const char* name : {"toString", "exec", "test"}) JS_AddNative(prototype, name, JS_UnimplementedFunction, 0, 6);
  JS_RegExpPrototype() = prototype;

  QXObjectBase* constructor = JS_MakeNativeFunction(JS_UnimplementedFunction, 0);
  const Value construct = Value::MakePointer(reinterpret_cast<void*>(&JS_UnimplementedFunction));
  JS_SetOwn(constructor, "[[Construct]]", &construct, 0);
  JS_LinkConstructor(constructor, prototype, "RegExp");
}
