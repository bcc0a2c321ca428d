// A built-in called by name through the function table with real arguments, as compiled code
// calls it (the arguments as pointers, the result arriving undefined); shared by the suites that
// drive the engine's built-ins directly.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/value.h"

class CInstance;

inline Value CallBuiltinByName(const char* name, const std::vector<double>& reals, CInstance* self = nullptr) {
  int32_t id = -1;
  EXPECT_TRUE(Function_Find(name, &id)) << name;
  std::vector<Value> args;
  for (double d : reals) args.push_back(Value::MakeReal(d));
  std::vector<Value*> pointers;
  for (Value& v : args) pointers.push_back(&v);
  Value result = Value::MakeUndefined();
  if (id >= 0) Function_CallByIndex(self, self, result, int(args.size()), id, pointers.data());
  return result;
}

// The same with arguments of any kind, as an instance's event calls it; the arguments are released
// afterwards.
inline Value CallBuiltinWith(CInstance* self, const char* name, std::vector<Value> args) {
  int32_t id = -1;
  EXPECT_TRUE(Function_Find(name, &id)) << name;
  std::vector<Value*> pointers;
  for (Value& v : args) pointers.push_back(&v);
  Value result = Value::MakeUndefined();
  if (id >= 0) Function_CallByIndex(self, self, result, int(args.size()), id, pointers.data());
  for (Value& v : args)
    if (v.NeedsRelease()) Value_Free(&v);
  return result;
}
