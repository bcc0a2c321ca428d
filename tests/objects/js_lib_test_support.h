// Calls of library natives for the String, Number, Boolean and Math tests: arguments described
// in a row of a table, the receiver given as a primitive (wrapped with ToObject, as a call on a
// primitive is) or an object, and the outcome rendered as one comparable text: "\"text\"" for a
// string, %.17g for a number ("-0" and "nan" included), true/false, undefined, [elements] for an
// Array, or "Kind: message" when the call threw.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/vm_core.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_library.h"
#include "engine/objects/library/js_natives.h"
#include "tests/objects/library_test_support.h"

namespace js_lib_test {

// An argument or receiver of a table row.
struct Arg {
  enum Kind { kStr, kNum, kUndef, kNull, kBool, kThrows, kObject, kBare } kind = kUndef;
  std::string s;
  double d = 0;
  QXObjectBase* object = nullptr;
};
inline Arg S(const std::string& s) { return Arg{Arg::kStr, s, 0, nullptr}; }
inline Arg N(double d) { return Arg{Arg::kNum, "", d, nullptr}; }
inline Arg U() { return Arg{}; }
inline Arg Nul() { return Arg{Arg::kNull, "", 0, nullptr}; }
inline Arg B(bool b) { return Arg{Arg::kBool, "", b ? 1.0 : 0.0, nullptr}; }
// An object whose toString and valueOf throw the TypeError "thrown by the argument".
inline Arg T() { return Arg{Arg::kThrows, "", 0, nullptr}; }
inline Arg O(QXObjectBase* o) { return Arg{Arg::kObject, "", 0, o}; }
// An object without prototype, so without toString and valueOf: its conversions fail without
// an exception.
inline Arg X() { return Arg{Arg::kBare, "", 0, nullptr}; }

inline void ThrowingNative(Value&, CInstance*, CInstance*, int, Value*) { JS_ThrowTypeError("thrown by the argument"); }

class LibTest : public LibraryTest {
 public:
  // The natives run inside a run, as from bytecode: a throw then unwinds (no handler catches it
  // and the report is caught), which is how a native sees that a conversion threw.
  void SetUp() override {
    LibraryTest::SetUp();
    context_ = VMContext{};
    VMCurrentContext = &context_;
  }
  void TearDown() override {
    VMCurrentContext = nullptr;
    LibraryTest::TearDown();
  }

 private:
  VMContext context_{};

 protected:
  // A counted Value of the argument.
  static Value Make(const Arg& a) {
    switch (a.kind) {
      case Arg::kStr: return Str(a.s.c_str());
      case Arg::kNum: return Value::MakeReal(a.d);
      case Arg::kNull: return Null();
      case Arg::kBool: return Value::MakeBool(a.d != 0);
      case Arg::kObject: return JS_ObjectValue(a.object);
      case Arg::kThrows: {
        QXObjectBase* o = NewObject();
        const Value f = JS_ObjectValue(JS_MakeNativeFunction(ThrowingNative, 0, false));
        JS_SetOwn(o, "toString", &f, 6);
        JS_SetOwn(o, "valueOf", &f, 6);
        return JS_ObjectValue(o);
      }
      case Arg::kBare: return JS_ObjectValue(JS_NewLibraryObject(nullptr));
      case Arg::kUndef: break;
    }
    return Value::MakeUndefined();
  }

  static std::string Number(double d) {
    if (d == 0) return std::signbit(d) ? "-0" : "0";
    if (std::isnan(d)) return "nan";
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", d);
    return text;
  }

  static std::string Render(const Value& v) {
    switch (v.Kind()) {
      case ValueKind::String: return "\"" + Text(v) + "\"";
      case ValueKind::Real: return Number(v.real);
      case ValueKind::Bool: return v.real != 0 ? "true" : "false";
      case ValueKind::Undefined: return "undefined";
      case ValueKind::Unset: return "unset";
      case ValueKind::Null: return "null";
      case ValueKind::Object: {
        if (!v.obj) return "object(null)";
        if (!JS_HasClass(v.obj, "Array")) return "object";
        const double n = RealOf(v.obj, "length");
        std::string out = "[";
        for (int i = 0; i < n; ++i) {
          Value e = Value::MakeUnset();
          JS_GetValue(v.obj, &e, std::to_string(i).c_str());
          out += (i ? "," : "") + Render(e);
          JS_Release(&e);
        }
        return out + "]";
      }
      default: return "kind " + std::to_string(int(v.Kind()));
    }
  }

  // Calls function with this (a primitive is wrapped with ToObject first) and the arguments,
  // passed in an array of exactly their count (nothing at all for none), so that a read past
  // the count is an out-of-bounds read.
  static std::string Call(QXObjectBase* function, const Arg& self, const std::vector<Arg>& args) {
    Value thisValue = Make(self);
    Value wrapped = Value::MakeUndefined();
    QXObjectBase* receiver = nullptr;
    if (self.kind != Arg::kUndef && self.kind != Arg::kNull) {
      if (F_JS_ToObject(&wrapped, &thisValue) != 0) return "ToObject failed";
      receiver = wrapped.obj;
    }
    Value* argv = args.empty() ? nullptr : new Value[args.size()];
    for (size_t i = 0; i < args.size(); ++i) argv[i] = Make(args[i]);
    Value result = Value::MakeUndefined();
    const int r = JS_CallFunction(receiver, &result, function, int(args.size()), argv);
    std::string out = r == 2 || JS_ExceptionUnwinding() ? ExceptionText() : Render(result);
    JS_ResetExceptions();
    JS_Release(&result);
    for (size_t i = 0; i < args.size(); ++i) JS_Release(&argv[i]);
    delete[] argv;
    JS_Release(&wrapped);
    JS_Release(&thisValue);
    return out;
  }

  // A property of an object as stored (no getter call).
  static QXObjectBase* ObjectOf(QXObjectBase* o, const char* name) {
    Value* v = JS_OwnStorage(o, name);
    return v ? JS_AsObject(v) : nullptr;
  }
  static QXObjectBase* Method(QXObjectBase* holder, const char* name) { return ObjectOf(holder, name); }

  // The flags and "length" of a function property, as "flags/length".
  static std::string FunctionShape(QXObjectBase* holder, const char* name) {
    Value* v = JS_OwnStorage(holder, name);
    if (!v) return "missing";
    QXObjectBase* f = JS_AsObject(v);
    if (!f || !JS_IsCallableObject(f)) return "not a function";
    return std::to_string(v->flags & kPropAttributes) + "/" + Number(RealOf(f, "length"));
  }
};

}  // namespace js_lib_test
