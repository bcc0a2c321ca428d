// Shared fixture of the data-structure tests: the ds_* built-ins in a fresh function table,
// every table emptied after each test (before the leak check), calls by name with values.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/data/ds_builtins.h"
#include "engine/data/ds_table.h"
#include "tests/core/builtin_test_support.h"

class DsTest : public BuiltinTest {
 public:
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterDataStructureFunctions();
  }
  void TearDown() override {
    DataStructures_Reset();
    BuiltinTest::TearDown();
  }

  static Value R(double v) { return Value::MakeReal(v); }

  // Calls the built-in; the argument values are released after the call, the result is the
  // caller's.
  static Value Ds(const char* name, std::initializer_list<Value> args) {
    std::vector<Value> values(args);
    return CallValues(name, values);
  }
  // The real result of a call (NaN when the result is no real).
  static double Num(const char* name, std::initializer_list<Value> args) {
    Value result = Ds(name, args);
    const double v = result.Is(ValueKind::Real) ? result.real : std::nan("");
    Release(result);
    return v;
  }
  // The text result of a call ("<kind N>" when the result is no string).
  static std::string Txt(const char* name, std::initializer_list<Value> args) {
    Value result = Ds(name, args);
    const std::string t = result.Is(ValueKind::String) ? Text(result) : "<kind " + std::to_string(result.kind) + ">";
    Release(result);
    return t;
  }
  // A call whose result is not looked at.
  static void Do(const char* name, std::initializer_list<Value> args) {
    Value result = Ds(name, args);
    Release(result);
  }
  // How many reports the call made, the last one's message kept in LastReport().
  static int Reports(const char* name, std::initializer_list<Value> args) {
    const bool before = ErrorSeen;
    ErrorSeen = false;
    if (LastErrorText) LastErrorText->Release();
    LastErrorText = nullptr;
    Do(name, args);
    const int n = ErrorSeen ? 1 : 0;
    ErrorSeen = before || ErrorSeen;
    return n;
  }
  static bool Reported(const std::string& text) { return LastReport().find(text) != std::string::npos; }

 private:
  static Value CallValues(const char* name, std::vector<Value>& values) {
    std::vector<Value*> ptrs;
    for (Value& v : values) ptrs.push_back(&v);
    Value result = Call(name, ptrs);
    for (Value& v : values) Release(v);
    return result;
  }
};
