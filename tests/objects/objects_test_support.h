// Shared fixture of the script-object runtime's tests: the runtime switched on with its bare
// prototypes, runtime errors caught, and every object, hook and memory block given back at the
// end of each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/builtin_registrars.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object_registry.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/value.h"
#include "engine/core/variable_list.h"
#include "engine/core/variable_access.h"
#include "engine/core/variable_names.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_object.h"

class ObjectsTest : public ::testing::Test {
 public:
  void SetUp() override {
    RuntimeError_Reset();
    Value_ResetState();
    CatchErrors = true;
    blocksAtStart_ = MemoryManager::BlockCount();
    poolAtStart_ = VariableList_PoolSize();
    Objects_RegisterServices();
    Runner_ClearBuiltinRegistrars();
    JS_ResetRuntime();
    ObjectRuntimeService().JS_InitStandardLibrary();
  }
  void TearDown() override {
    JS_ResetExceptions();
    FreeAllObjects();
    JS_ResetRuntime();
    // The library lives on the global object: it goes with the rest.
    Variable_Reset();
    Code_Variable_Reset();
    ObjectRuntimeServiceSlot().Set(nullptr);
    // Property entries go back to their shared pool, which keeps its blocks.
    EXPECT_EQ(MemoryManager::BlockCount() - (VariableList_PoolSize() - poolAtStart_), blocksAtStart_)
        << "memory blocks leaked or freed twice";
    RuntimeError_Reset();
    Value_ResetState();
  }
  static void FreeAllObjects() {
    for (int32_t i = 0; i < GlobalObjectList_Capacity(); ++i)
      if (QXObjectBase* o = GlobalObjectList_Get(i)) QXObjectBase_Free(o);
    ObjectPool_FreeAll();
  }

  // A new ordinary object.
  static QXObjectBase* NewObject() {
    Value v = Value::MakeUndefined();
    JS_NewObject(&v);
    return v.obj;
  }
  static Value Str(const char* text) {
    Value v = Value::MakeUndefined();
    Value_SetString(&v, text);
    return v;
  }
  static Value Real(double d, uint32_t flags = 0) {
    Value v = Value::MakeReal(d);
    v.flags = flags;
    return v;
  }
  static Value Obj(QXObjectBase* o, uint32_t flags = 0) {
    Value v = JS_ObjectValue(o);
    v.flags = flags;
    return v;
  }
  static Value Null() { return Value{{.i64 = 0}, 0, uint32_t(ValueKind::Null)}; }
  static std::string Text(const Value& v) {
    const char* t = Value_GetStringText(&v);
    return t ? t : "<null>";
  }
  // A property read with JS_GetValue, as a real (NaN when it is none).
  static double RealOf(QXObjectBase* o, const char* name) {
    Value v = Value::MakeUnset();
    JS_GetValue(o, &v, name);
    const double d = v.Is(ValueKind::Real) ? v.real : __builtin_nan("");
    JS_Release(&v);
    return d;
  }
  static void Put(QXObjectBase* o, const char* name, double d, uint32_t flags = kPropAttributes) {
    const Value v = Real(d, flags);
    JS_DefineOwnProperty(o, name, &v, false);
  }
  // The name and message of the current exception.
  static std::string ExceptionText() {
    QXObjectBase* e = JS_AsObject(JS_CurrentException());
    if (!e) return "<no error object>";
    Value n = Value::MakeUnset(), m = Value::MakeUnset();
    JS_GetValue(e, &n, "name");
    JS_GetValue(e, &m, "message");
    std::string out = Text(n) + ": " + Text(m);
    JS_Release(&n);
    JS_Release(&m);
    return out;
  }
  static int Caught() { return RuntimeError_CaughtCount(); }
  static std::string LastError() { return RuntimeError_LastCaught(); }

 private:
  int32_t blocksAtStart_ = 0;
  int32_t poolAtStart_ = 0;
};
