// The argument block of the running script: its first argument value and the argument count,
// set and restored around every script call and read by the argument variables.
#pragma once

#include <cstdint>

struct Value;

struct ArgumentBlock {
  Value* values = nullptr;  // count values one after the other
  int32_t count = 0;
};

// The block of the innermost running script (empty outside scripts).
extern ArgumentBlock CurrentArguments;

// Installs a block for the length of a script call and puts the caller's back on every exit.
class ArgumentScope {
 public:
  ArgumentScope(Value* values, int32_t count) : saved_(CurrentArguments) { CurrentArguments = ArgumentBlock{values, count}; }
  ~ArgumentScope() { CurrentArguments = saved_; }
  ArgumentScope(const ArgumentScope&) = delete;
  ArgumentScope& operator=(const ArgumentScope&) = delete;

 private:
  ArgumentBlock saved_;
};
