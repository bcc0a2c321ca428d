// What the standard library's tests share: calling a library function with a this and
// arguments, and one text for what came back (a result or the thrown error) so that a table
// row states its expectation in one string.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_library.h"
#include "tests/objects/objects_test_support.h"

class LibraryTest : public ObjectsTest {
 public:
  // "real 12", "real NaN", "real -0", "bool true", "string abc", "undefined", "null", "object
  // <class>", or "throws TypeError: message" when the call threw.
  static std::string Describe(const Value& v) {
    char text[64];
    switch (v.Kind()) {
      case ValueKind::Real:
        if (std::isnan(v.real)) return "real NaN";
        if (v.real == 0 && std::signbit(v.real)) return "real -0";
        std::snprintf(text, sizeof text, "real %.17g", v.real);
        return text;
      case ValueKind::Bool: return v.real != 0 ? "bool true" : "bool false";
      case ValueKind::String: return "string " + Text(v);
      case ValueKind::Undefined: return "undefined";
      case ValueKind::Null: return "null";
      case ValueKind::Unset: return "unset";
      case ValueKind::Object: {
        if (!v.obj) return "object null";
        RVariable* cls = JS_FindOwnEntry(v.obj, "[[Class]]");
        return "object " + (cls ? Text(cls->value) : std::string("<no class>"));
      }
      default: return "kind " + std::to_string(int(v.Kind()));
    }
  }
  // Calls f with this and the arguments (copies the call may keep); what came back.
  static std::string CallText(QXObjectBase* self, QXObjectBase* f, std::vector<Value> args, Value* keep = nullptr) {
    JS_ResetExceptions();
    const int before = Caught();
    Value result = Value::MakeUndefined();
    JS_CallFunction(self, &result, f, int(args.size()), args.empty() ? nullptr : args.data());
    std::string out = Caught() > before ? "throws " + ExceptionText() : Describe(result);
    if (keep) {
      *keep = result;
    } else {
      JS_Release(&result);
    }
    for (Value& a : args) JS_Release(&a);
    JS_ResetExceptions();
    return out;
  }
  // A property of an object as an object (null when it holds none).
  static QXObjectBase* Member(QXObjectBase* o, const char* name) {
    Value v = Value::MakeUnset();
    JS_GetValue(o, &v, name);
    QXObjectBase* f = JS_AsObject(&v);
    JS_Release(&v);
    return f;
  }
  static QXObjectBase* Global(const char* name) { return Member(JS_GlobalObject(), name); }
  static Value Undef() { return Value::MakeUndefined(); }
  static Value Bool(bool b) { return Value::MakeBool(b); }
};
