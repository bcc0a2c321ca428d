// Shared by the tests of the Array, error-kind and JSON libraries (over the standard library the
// fixture sets up): calls of natives with a this and arguments, and a short text of any value.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/objects/js_array.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_function.h"
#include "engine/objects/library/js_array_lib.h"
#include "engine/objects/library/js_error_kinds.h"
#include "engine/objects/library/js_json.h"
#include "tests/objects/library_test_support.h"

namespace js_library_support {

class LibraryTest : public ::LibraryTest {
 public:

  // What a call gave: the result's text, and the error it raised ("" for none): a thrown error as
  // "Kind: message", an engine runtime error as its text.
  struct Outcome {
    std::string result;
    std::string error;
    bool operator==(const Outcome&) const = default;
  };
  friend std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "{" << o.result << " | " << o.error << "}";
  }

  // The call takes the arguments over: it releases them.
  static Outcome CallFn(QXObjectBase* self, QXObjectBase* fn, std::vector<Value> args) {
    const int before = Caught();
    Value r = Value::MakeUndefined();
    JS_CallFunction(self, &r, fn, int(args.size()), args.empty() ? nullptr : args.data());
    for (Value& v : args) JS_Release(&v);
    Outcome o{Show(r), ""};
    JS_Release(&r);
    if (Caught() > before) {
      o.error = LastError();
      const std::string prefix = "Unable to find a handler for exception ";
      if (o.error.rfind(prefix, 0) == 0) o.error = o.error.substr(prefix.size());
    }
    return o;
  }
  // Counted copies of values (for a second call with the same arguments).
  static std::vector<Value> Copies(const std::vector<Value>& values) {
    std::vector<Value> out;
    for (const Value& v : values) {
      Value c = Value::MakeUnset();
      c.Assign(&v);
      c.flags = v.flags;
      out.push_back(c);
    }
    return out;
  }
  // A method of the Array prototype called on self.
  static Outcome Method(QXObjectBase* self, const char* name, std::vector<Value> args = {}) {
    return CallFn(self, Member(JS_Runtime().arrayPrototype, name), std::move(args));
  }
  static QXObjectBase* ArrayConstructor() { return Member(JS_Runtime().arrayPrototype, "constructor"); }

  // An Array of the elements a text lists: numbers, 'text', u (undefined), n (null), t and f
  // (bools), _ (a hole).
  static QXObjectBase* Arr(const std::string& listed) {
    std::vector<Value> values;
    size_t at = 0;
    while (at < listed.size()) {
      size_t end = listed.find(',', at);
      if (end == std::string::npos) end = listed.size();
      values.push_back(Element(listed.substr(at, end - at)));
      at = end + 1;
    }
    Value a = Value::MakeUndefined();
    JS_NewArray(&a, int32_t(values.size()), values.data());
    for (Value& v : values) JS_Release(&v);
    return a.obj;
  }
  static Value Element(const std::string& e) {
    if (e == "_") return Value::MakeUnset();
    if (e == "u") return Value::MakeUndefined();
    if (e == "n") return Null();
    if (e == "t" || e == "f") return Value::MakeBool(e == "t");
    if (!e.empty() && e[0] == '\'') return Str(e.substr(1, e.size() - 2).c_str());
    return Value::MakeReal(std::stod(e));
  }
  // Numbers in shortest form, 'text', u, n, t/f, _ (unset), [elements] for an Array, {obj} else.
  static std::string Show(const Value& v) {
    switch (v.Kind()) {
      case ValueKind::Unset: return "_";
      case ValueKind::Undefined: return "u";
      case ValueKind::Null: return "n";
      case ValueKind::Bool: return v.real != 0 ? "t" : "f";
      case ValueKind::String: return "'" + Text(v) + "'";
      case ValueKind::Real: {
        char b[32];
        std::snprintf(b, sizeof b, "%.17g", v.real);
        return b;
      }
      case ValueKind::Object: {
        if (!JS_HasClass(v.obj, "Array")) return "{obj}";
        QXObjectBase* store = JS_ElementStore(v.obj);
        std::string out = "[";
        for (int32_t i = 0; store && i < store->slot_count; ++i) out += (i ? "," : "") + Show(store->slots[i]);
        return out + "]";
      }
      default: return "?";
    }
  }
  static std::string ShowArray(QXObjectBase* a) { return Show(Obj(a)); }
  static QXObjectBase* Fn(BuiltinHandler handler, int32_t length = 0) { return JS_NewNativeFunction(handler, length); }
};

}  // namespace js_library_support
