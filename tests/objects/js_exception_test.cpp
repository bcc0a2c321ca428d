// Exceptions from C++: the error objects, the report of an exception nothing catches, the
// current exception's lifetime, and the entry points outside any run. Handlers inside runs are
// exercised by the bytecode tests.
#include "engine/core/variable_list.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_object.h"
#include "tests/objects/objects_test_support.h"

namespace js_exception_test {

using JSExceptionTest = ObjectsTest;

TEST_F(JSExceptionTest, ErrorObjectsOfEachKind) {
  const JSErrorKind kinds[] = {JSErrorKind::TypeError, JSErrorKind::RangeError, JSErrorKind::SyntaxError,
                               JSErrorKind::ReferenceError};
  for (JSErrorKind kind : kinds) {
    JS_ResetExceptions();
    JS_ThrowError(kind, "NoMessage");
    EXPECT_EQ(ExceptionText(), std::string(JS_ErrorKindName(kind)) + ": NoMessage");
    QXObjectBase* e = JS_AsObject(JS_CurrentException());
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(JS_HasClass(e, "Error"));
    EXPECT_EQ(JS_PrototypeOf(e), JS_Runtime().errorPrototypes[int(kind)]);
    EXPECT_EQ(JS_FindOwnEntry(e, "message")->value.flags, 0u);
    QXObjectBase* companion = JS_AsObject(e->Slot(0));
    ASSERT_NE(companion, nullptr);
    Value ctor = Value::MakeUnset();
    JS_GetValue(companion, &ctor, "constructor");
    EXPECT_EQ(JS_AsObject(&ctor), e);
  }
  // The constructors' body: no argument gives the empty message.
  Value made = Value::MakeUndefined();
  JS_ConstructError("URIError", JS_Runtime().errorPrototypes[int(JSErrorKind::URIError)], &made, 0, nullptr);
  Value m = Value::MakeUnset();
  JS_GetValue(made.obj, &m, "message");
  EXPECT_EQ(Text(m), "");
  JS_Release(&m);
  const Value number = Real(12);
  JS_ConstructError("Error", nullptr, &made, 1, &number);
  JS_GetValue(made.obj, &m, "message");
  EXPECT_EQ(Text(m), "12");
  JS_Release(&m);
}

TEST_F(JSExceptionTest, AnExceptionNothingCatchesIsReportedWithItsText) {
  const Value three = Real(3);
  JS_ThrowValue(&three);
  EXPECT_EQ(LastError(), "Unable to find a handler for exception 3");
  EXPECT_TRUE(JS_ExceptionPending());
  EXPECT_FALSE(JS_ExceptionUnwinding());
  Value s = Str("boom");
  JS_ThrowValue(&s);
  EXPECT_EQ(LastError(), "Unable to find a handler for exception boom");
  // The current exception holds its own reference.
  JS_Release(&s);
  EXPECT_EQ(Text(*JS_CurrentException()), "boom");
  JS_ThrowTypeError("NoMessage");
  EXPECT_EQ(LastError(), "Unable to find a handler for exception TypeError: NoMessage");
  EXPECT_EQ(Caught(), 3);
}

TEST_F(JSExceptionTest, EntryPointsOutsideAnyRunDoNothing) {
  Value r = Value::MakeUndefined();
  Value args[2] = {Real(4), Real(-1)};
  JS_TryHook(r, nullptr, nullptr, 2, args);
  JS_TryUnhook(r, nullptr, nullptr, 0, nullptr);
  JS_FinishCatch(r, nullptr, nullptr, 0, nullptr);
  JS_FinishFinally(r, nullptr, nullptr, 0, nullptr);
  EXPECT_TRUE(r.Is(ValueKind::Undefined));
  EXPECT_EQ(Caught(), 0);
  Value text = Str("a %s format");
  JS_TestFailed(r, nullptr, nullptr, 1, &text);
  EXPECT_EQ(LastError(), "a %s format") << "the text is no format";
  JS_Release(&text);
}

TEST_F(JSExceptionTest, FinishCatchThenFinishFinallyDoesNotThrowAgain) {
  const Value one = Real(1);
  JS_ThrowValue(&one);
  const int reports = Caught();
  Value r = Value::MakeUndefined();
  JS_FinishCatch(r, nullptr, nullptr, 0, nullptr);
  JS_FinishFinally(r, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(Caught(), reports);
  EXPECT_FALSE(JS_ExceptionPending());
}

}  // namespace js_exception_test

namespace js_exception_test {

void Collect(QXObjectBase* object, void* context) { static_cast<std::vector<QXObjectBase*>*>(context)->push_back(object); }

// Mend: the current exception is kept alive by the runtime, as a collection root.
TEST_F(JSExceptionTest, TheCurrentExceptionIsACollectionRoot) {
  JS_ThrowTypeError("kept");
  QXObjectBase* error = JS_AsObject(JS_CurrentException());
  ASSERT_NE(error, nullptr);
  std::vector<QXObjectBase*> roots;
  ObjectRuntimeService().JS_VisitRoots(Collect, &roots);
  EXPECT_NE(std::find(roots.begin(), roots.end(), error), roots.end());
  EXPECT_NE(std::find(roots.begin(), roots.end(), JS_Runtime().objectPrototype), roots.end());
  // A thrown number holds no object: only the prototypes remain.
  const Value n = Real(1);
  JS_ThrowValue(&n);
  roots.clear();
  ObjectRuntimeService().JS_VisitRoots(Collect, &roots);
  EXPECT_EQ(std::find(roots.begin(), roots.end(), error), roots.end());
}

}  // namespace js_exception_test

#include "engine/core/object_gc.h"

namespace js_exception_test {

// The collector keeps what the runtime holds (the prototypes, the current exception) and frees
// an object nothing holds.
TEST_F(JSExceptionTest, TheCollectorKeepsTheRuntimesOwnObjects) {
  JS_ThrowTypeError("kept");
  QXObjectBase* error = JS_AsObject(JS_CurrentException());
  QXObjectBase* loose = NewObject();
  const int32_t looseIndex = loose->list_index;
  ASSERT_FALSE(ObjectGC_Collect(error)) << "the exception is reachable";
  ASSERT_FALSE(ObjectGC_Collect(JS_Runtime().objectPrototype));
  EXPECT_TRUE(ObjectGC_Collect(loose)) << "nothing holds this one";
  ObjectGC_Collect();
  EXPECT_EQ(GlobalObjectList_Get(looseIndex), nullptr);
  EXPECT_EQ(GlobalObjectList_Get(error->list_index), error);
  EXPECT_TRUE(JS_HasClass(error, "Error"));
  EXPECT_TRUE(JS_HasClass(JS_Runtime().errorPrototypes[0], "Error"));
  ObjectGC_Reset();
}

}  // namespace js_exception_test
