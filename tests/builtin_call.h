// A built-in called by name through the function table with real arguments, as compiled code
// calls it (the arguments as pointers, the result arriving undefined); shared by the suites that
// drive the engine's built-ins directly.
#pragma once

#include <gtest/gtest.h>

#include <utility>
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

// Real arguments and, when text is given, a text argument after them.
inline Value CallBuiltinWithText(const char* name, const std::vector<double>& reals, const char* text,
                                 CInstance* self = nullptr) {
  std::vector<Value> args;
  for (double d : reals) args.push_back(Value::MakeReal(d));
  if (text) {
    args.emplace_back(Value::MakeUndefined());
    Value_MakeString(&args.back(), text);
  }
  return CallBuiltinWith(self, name, std::move(args));
}

// A row of the function table: the built-in's name, its argument count and its flag.
struct ExpectedBuiltin {
  const char* name;
  int32_t argc;
  int32_t flag;
};

// The handler registered at an index of the function table (null where there is none).
inline BuiltinHandler BuiltinHandlerAt(int32_t index) {
  const BuiltinFunction* entry = nullptr;
  BuiltinHandler handler = nullptr;
  int32_t argc = 0, flag = 0;
  Function_GetInfo(index, &entry, &handler, &argc, &flag);
  return handler;
}
inline BuiltinHandler BuiltinHandlerOf(const char* name) {
  int32_t index = -1;
  Function_Find(name, &index);
  return BuiltinHandlerAt(index);
}

// The function table holds exactly these rows, in this order, each with a handler.
template <size_t N>
void ExpectBuiltinRows(const ExpectedBuiltin (&rows)[N]) {
  ASSERT_EQ(Function_Count(), int32_t(N));
  for (int32_t i = 0; i < int32_t(N); ++i) {
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t argc = -9, flag = -9;
    Function_GetInfo(i, &entry, &handler, &argc, &flag);
    ASSERT_NE(entry, nullptr) << i;
    EXPECT_STREQ(entry->name, rows[i].name) << i;
    EXPECT_EQ(argc, rows[i].argc) << rows[i].name;
    EXPECT_EQ(flag, rows[i].flag) << rows[i].name;
    EXPECT_NE(handler, nullptr) << rows[i].name;
  }
}
