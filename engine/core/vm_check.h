// The load-time check of bytecode from a data file, which is untrusted: every instruction lies
// inside its entry, every branch lands on an instruction start, every index names something, and
// the typed stack agrees along every path (no item taken as another type, no underflow, joins
// equal). Code that passes may still raise runtime errors, never read or write outside its stack.
// Also the rewrite of the older opcode numbering to the current one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VMCheckLimits {
  int64_t stringCount = 0;
  int64_t builtinVariableCount = 0;
  int64_t functionCount = 0;
  int64_t scriptCount = 0;
  // Variable ids from 100000 up to (not including) 100000 + this.
  int64_t variableSlots = 0;
};

// Items the typed stack of one entry may hold at once.
constexpr int32_t kVMCheckMaxDepth = 4096;

// False with the reason ("at 12: ...") when the code cannot run safely.
bool VM_CheckCode(const uint8_t* code, uint32_t length, const VMCheckLimits& limits, std::string* why);

// The typed stack (stack type codes bottom first; 20 a with frame) with which the instruction at
// pc starts, for code that passes the check; false when pc is no instruction start that a path
// reaches. A run that stops early releases what its stack holds by it.
constexpr uint8_t kVMCheckWithItem = 20;
bool VM_StackTypesAt(const uint8_t* code, uint32_t length, uint32_t pc, std::vector<uint8_t>* types);

// Whether code entered at pc with the typed stack given (bottom first) runs as safely as the
// load check proves for the rest: pc is an instruction start, and everything reachable from it
// keeps to the stack and agrees with the paths it joins. For entries no branch reaches (the
// handler of a try hook, entered with the exception on the stack).
bool VM_CheckHandlerEntry(const uint8_t* code, uint32_t length, uint32_t pc, const std::vector<uint8_t>& stack);

// Rewrites older-form bytecode in place; false when an instruction runs past the end.
bool VM_TranslateOldBytecode(uint8_t* code, uint32_t length);
