// The seven error kinds: prototypes and constructors as set-up makes them, construction, the
// chain instanceof walks, and "toString" of error objects.
#include "engine/objects/library/js_library.h"
#include "tests/objects/js_library_support.h"

namespace js_error_kinds_test {

using js_library_support::LibraryTest;

// Adds nothing to the library fixture; it gives these tests a suite name of their own.
class ErrorKindsTest : public LibraryTest {};

// The order must match JSErrorKind, because one index picks both the name here and the prototype
// in errorPrototypes. "Error" has to stay first, as index 0 is treated as the base of the others.
// The loop below runs to JSErrorKind::Count, so a new kind needs its name added here too.
const char* const kKinds[] = {"Error", "EvalError", "RangeError", "ReferenceError", "SyntaxError", "TypeError",
                              "URIError"};

std::string OwnText(QXObjectBase* o, const char* name) {
  RVariable* entry = JS_FindOwnEntry(o, name);
  return entry && entry->value.Is(ValueKind::String) ? ObjectsTest::Text(entry->value) : "<none>";
}

TEST_F(ErrorKindsTest, PrototypesAndConstructorsAsMade) {
  // Holds the "toString" of the kind before, so each one is compared with its neighbour; it starts
  // as null for the first kind.
  QXObjectBase* toStringRoutineOwner = nullptr;
  for (int k = 0; k < int(JSErrorKind::Count); ++k) {
    QXObjectBase* proto = JS_Runtime().errorPrototypes[k];
    ASSERT_NE(proto, nullptr) << kKinds[k];
    EXPECT_EQ(OwnText(proto, "[[Class]]"), "Error") << kKinds[k];
    // Kind 0 links to the object prototype and the other kinds link to kind 0. For TypeError the
    // chain is therefore TypeError's prototype, Error's, then Object's.
    EXPECT_EQ(JS_PrototypeOf(proto), k == 0 ? JS_Runtime().objectPrototype : JS_Runtime().errorPrototypes[0])
        << kKinds[k];
    EXPECT_EQ(OwnText(proto, "name"), kKinds[k]);
    EXPECT_EQ(OwnText(proto, "message"), "") << kKinds[k];
    for (const char* name : {"[[Class]]", "[[Prototype]]", "[[Extensible]]", "name", "message", "toString", "constructor"})
      EXPECT_EQ(JS_FindOwnEntry(proto, name)->value.flags, 0u) << kKinds[k] << " " << name;
    // Each kind's prototype has a "toString" of its own.
    QXObjectBase* toString = JS_AsObject(&JS_FindOwnEntry(proto, "toString")->value);
    ASSERT_TRUE(JS_IsCallableObject(toString));
    EXPECT_EQ(RealOf(toString, "length"), 0);
    EXPECT_NE(toString, toStringRoutineOwner);
    toStringRoutineOwner = toString;

    QXObjectBase* ctor = JS_AsObject(&JS_FindOwnEntry(proto, "constructor")->value);
    ASSERT_NE(ctor, nullptr);
    // A constructor keeps its prototype in slot 0. Unlike the entries checked above, whose flags
    // are 0, this one is configurable and writable.
    EXPECT_EQ(JS_AsObject(ctor->Slot(0)), proto);
    EXPECT_EQ(ctor->Slot(0)->flags, kPropConfigurable | kPropWritable);
    EXPECT_NE(JS_FindOwnEntry(ctor, "[[Construct]]"), nullptr);
    EXPECT_EQ(RealOf(ctor, "length"), 0);
    // On the global object under the kind's name, flags 0.
    RVariable* global = JS_FindOwnEntry(JS_GlobalObject(), kKinds[k]);
    ASSERT_NE(global, nullptr) << kKinds[k];
    // The global name and the prototype's "constructor" must lead to the same object, or
    // instanceof and a comparison of constructors could disagree.
    EXPECT_EQ(JS_AsObject(&global->value), ctor);
    EXPECT_EQ(global->value.flags, 0u);
  }
}

TEST_F(ErrorKindsTest, ConstructingAndInstanceOf) {
  QXObjectBase* typeError = Member(JS_Runtime().errorPrototypes[int(JSErrorKind::TypeError)], "constructor");
  QXObjectBase* error = Member(JS_Runtime().errorPrototypes[0], "constructor");
  QXObjectBase* rangeError = Member(JS_Runtime().errorPrototypes[int(JSErrorKind::RangeError)], "constructor");
  // Called and constructed alike.
  Value made = Value::MakeUndefined();
  Value message = Str("bad");
  ASSERT_EQ(JS_Construct(&made, typeError, 1, &message), 0);
  // The message is released before the error is looked at, so "bad" can only be read below if the
  // error holds the text itself.
  JS_Release(&message);
  QXObjectBase* e = JS_AsObject(&made);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(OwnText(e, "message"), "bad");
  EXPECT_EQ(OwnText(e, "name"), "TypeError");
  EXPECT_EQ(JS_HasInstance(typeError, &made), 1) << "ES5.1";
  EXPECT_EQ(JS_HasInstance(error, &made), 1) << "ES5.1: TypeError's prototype links to Error's";
  // The chain from the error passes TypeError's, Error's and Object's prototypes but never
  // RangeError's, so a sibling kind must answer 0.
  EXPECT_EQ(JS_HasInstance(rangeError, &made), 0);
  // A plain call without a receiver must also give an object, as construction does.
  EXPECT_EQ(CallFn(nullptr, typeError, {Str("called")}).result, "{obj}");
  // Without an argument the message is empty.
  EXPECT_EQ(CallFn(e, Member(e, "toString"), {}).result, "'TypeError: bad'");
  Value bare = Value::MakeUndefined();
  JS_Construct(&bare, error, 0, nullptr);
  EXPECT_EQ(OwnText(bare.obj, "message"), "");
  JS_Release(&bare);
  JS_Release(&made);
}

TEST_F(ErrorKindsTest, ToStringTable) {
  QXObjectBase* toString = Member(JS_Runtime().errorPrototypes[0], "toString");
  // Goes straight to JS_ConstructError with Error's prototype whatever the name, so a row can have
  // a name that belongs to no constructor, even an empty one. The error is returned as a bare
  // object pointer.
  auto errorWith = [](const char* name, const char* message) {
    Value v = Value::MakeUndefined();
    Value m = Str(message);
    JS_ConstructError(name, JS_Runtime().errorPrototypes[0], &v, 1, &m);
    JS_Release(&m);
    return v.obj;
  };
  // A row that succeeds has an empty error text; one that throws has the result "u", for
  // undefined, and the text of the error.
  const struct {
    QXObjectBase* self;
    const char* result;
    const char* error;
    const char* why;
  } rows[] = {
      {errorWith("TypeError", "NoMessage"), "'TypeError: NoMessage'", "", "ES5.1"},
      {JS_Runtime().errorPrototypes[0], "'Error'", "", "ES5.1: an empty message gives the name"},
      {JS_Runtime().errorPrototypes[int(JSErrorKind::URIError)], "'URIError'", "", "ES5.1"},
      {errorWith("", "only the message"), "'only the message'", "", "ES5.1: an empty name gives the message"},
      {NewObject(), "u", "TypeError: NoMessage", "deviation: a receiver of another class (ES5.1 allows any object)"},
      {nullptr, "u", "TypeError: NoMessage", "no receiver"},
  };
  for (const auto& row : rows) {
    const Outcome o = CallFn(row.self, toString, {});
    EXPECT_EQ(o.result, row.result) << row.why;
    EXPECT_EQ(o.error, row.error) << row.why;
  }
  // The name and message are read through the chain and converted.
  QXObjectBase* e = errorWith("RangeError", "x");
  const Value number = Real(42);
  // The number replaces the text as the error's own "message", so "toString" has to turn 42 into
  // text before joining it to the name.
  JS_SetOwn(e, "message", &number, 0);
  EXPECT_EQ(CallFn(e, toString, {}).result, "'RangeError: 42'");
}

TEST_F(ErrorKindsTest, PrototypePropertiesAreFixed) {
  QXObjectBase* proto = JS_Runtime().errorPrototypes[0];
  const Value text = Str("changed");
  // The value is read back below to show that the write had no effect.
  JS_PutValue(proto, &text, "message", false);
  EXPECT_EQ(OwnText(proto, "message"), "") << "not writable";
  Value deleted = Value::MakeUnset();
  JS_DeleteProperty(proto, &deleted, "name", false);
  // The result starts unset, so a real 0 shows that the call answered and refused; the next check
  // confirms that the name is still there.
  EXPECT_EQ(deleted.real, 0) << "not configurable";
  EXPECT_EQ(OwnText(proto, "name"), "Error");
  // JS_Release takes a pointer it may write through and text is const, so the reference is given
  // back through a copy. It must be released just this once.
  Value t = text;
  JS_Release(&t);
}

}  // namespace js_error_kinds_test
