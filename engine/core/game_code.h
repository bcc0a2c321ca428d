// How the compiled game hands itself to the runner: one descriptor naming the embedded data
// image, the variable counts, the names it refers to and the table of its compiled functions.
#pragma once

#include <cstdint>

#include "engine/core/value.h"

class CInstance;

// The two shapes of compiled functions.
using CompiledScriptFunction = Value& (*)(CInstance* self, CInstance* other, Value& result, int argc, Value** args);
using CompiledCodeFunction = void (*)(CInstance* self, CInstance* other);

struct VariableReference {
  const char* name;
  int32_t id;  // filled in at load
};

struct FunctionReference {
  const char* name;
  int32_t id;  // filled in at load
};

// One entry per code id; exactly one of the two functions is set, by the entry's shape.
struct CompiledCodeEntry {
  const char* traceName;
  CompiledCodeFunction code;
  CompiledScriptFunction script;
};

struct GameCodeDescriptor {
  const uint8_t* dataImage = nullptr;  // null: the runner reads the game data from a file
  uint32_t dataImageSize = 0;
  int32_t globalVariableCount = 0;
  int32_t instanceVariableCount = 0;
  int32_t compiledCodeCount = 0;
  VariableReference** variableReferences = nullptr;  // null-terminated
  FunctionReference** functionReferences = nullptr;  // null-terminated
  CompiledCodeEntry* codeTable = nullptr;             // compiledCodeCount entries
  // The names of variable slots 0, 1, ... as the game code addresses them (null-terminated;
  // optional). Each must resolve to its own slot at load.
  const char* const* slotNames = nullptr;
};

// A local variable of a compiled function: undefined until assigned, released on every exit.
struct ScopedValue {
  Value value = Value::MakeUndefined();
  ScopedValue() = default;
  ~ScopedValue() {
    if (value.NeedsRelease()) Value_Free(&value);
  }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;
  Value* operator->() { return &value; }
  Value& operator*() { return value; }
};

// Supplied by the program: fills the descriptor. The bare runner supplies an empty one.
using GetGameCodeDescriptorFunction = void (*)(GameCodeDescriptor* descriptor);
