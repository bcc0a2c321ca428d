// Calls of platform built-ins with arguments given as numbers or texts, their results as display
// text ("undefined" when the call set none), and the console lines a call writes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/builtin_test_support.h"

class PlatformBuiltinTest : public BuiltinTest {
 protected:
  static std::string Do(const char* name, std::vector<Value> args = {}) {
    std::vector<Value*> pointers;
    for (Value& v : args) pointers.push_back(&v);
    Value r = Call(name, pointers);
    std::string out = r.Is(ValueKind::Undefined) ? "undefined" : r.Is(ValueKind::String) ? Text(r) : Display(r);
    Release(r);
    for (Value& v : args) Release(v);
    return out;
  }
  // The same, with what the call wrote to standard output (the consoles) in *console.
  static std::string DoLogged(std::string* console, const char* name, std::vector<Value> args = {}) {
    ::testing::internal::CaptureStdout();
    std::string out = Do(name, std::move(args));
    *console = ::testing::internal::GetCapturedStdout();
    return out;
  }
  static Value N(double v) { return Value::MakeReal(v); }
  static Value S(const char* t) { return Str(t); }
  // Forgets the last report, so that the next LastReport() is the next call's.
  static void ForgetReport() {
    if (LastErrorText) LastErrorText->Release();
    LastErrorText = nullptr;
  }
  static bool Reported(const char* text) { return LastReport().find(text) != std::string::npos; }
};
