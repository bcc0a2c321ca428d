// Shared fixture of the value tests: runtime errors are caught instead of ending the run, the
// value globals start fresh, and every test must give back every memory block it took.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value.h"

class ValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RuntimeError_Reset();
    Value_ResetState();
    CatchErrors = true;
    blocksAtStart_ = MemoryManager::BlockCount();
  }
  void TearDown() override {
    EXPECT_EQ(MemoryManager::BlockCount(), blocksAtStart_) << "memory blocks leaked or freed twice";
    RuntimeError_Reset();
    Value_ResetState();
  }

  static Value Str(const char* text) {
    Value v = Value::MakeUndefined();
    Value_SetString(&v, text);
    return v;
  }
  static std::string Text(const Value& v) {
    const char* t = Value_GetStringText(&v);
    return t ? t : "<null>";
  }
  // The display text of a value.
  static std::string Display(const Value& v) {
    TextBuilder b;
    b.AppendValue(&v);
    std::string s = b.text ? b.text : "";
    b.Free();
    return s;
  }
  static int Caught() { return RuntimeError_CaughtCount(); }
  static std::string LastError() { return RuntimeError_LastCaught(); }

 private:
  int32_t blocksAtStart_ = 0;
};
