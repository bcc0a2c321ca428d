// Shared fixture of the built-in tests: the math registrar fills a fresh function table, and calls
// go by index with pointers to argument values, as compiled code makes them. Non-fatal reports
// are kept (no dialog) so that tests can read their text.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/math_builtins.h"
#include "engine/core/random.h"
#include "engine/core/runtime_error.h"
#include "value_test_support.h"

class BuiltinTest : public ValueTest {
 public:
  void SetUp() override {
    ValueTest::SetUp();
    ShowErrorDialogs = false;
    Function_Free();
    Random_Reset();
    RegisterMathFunctions();
  }
  void TearDown() override {
    Function_Free();
    Random_Reset();
    // The last report's text is a counted string: give it back before the leak check.
    if (LastErrorText) LastErrorText->Release();
    LastErrorText = nullptr;
    ValueTest::TearDown();
  }

  // Helpers that test bodies and shared case runners call.
  static int32_t IndexOf(const char* name) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    return id;
  }

  // Calls the built-in with the given arguments; the caller owns (and releases) the result.
  static Value Call(const char* name, std::vector<Value*> args) {
    Value result = Value::MakeUndefined();
    Function_CallByIndex(nullptr, nullptr, result, int(args.size()), IndexOf(name), args.data());
    return result;
  }
  // Calls with plain reals and gives the real result (failing when the result is not a real).
  static double Real(const char* name, std::initializer_list<double> numbers) {
    std::vector<Value> values;
    for (double n : numbers) values.push_back(Value::MakeReal(n));
    std::vector<Value*> args;
    for (Value& v : values) args.push_back(&v);
    Value result = Call(name, args);
    EXPECT_TRUE(result.Is(ValueKind::Real)) << name;
    return result.real;
  }
  static void Release(Value& v) {
    if (v.NeedsRelease()) Value_Free(&v);
    v = Value::MakeUndefined();
  }
  // The message of the last report shown (non-fatal ones included), or "".
  static std::string LastReport() { return LastErrorText && LastErrorText->text ? LastErrorText->text : ""; }
};
