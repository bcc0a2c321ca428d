// The interpreter's instructions that move values between the stack and variables or constants,
// and the calls of built-ins, scripts and extension functions. A script call stays in the same
// run: a frame goes on the stack below the callee's arguments and its code takes over.
#pragma once

#include <cstdint>

#include "engine/core/vm_core.h"

// Variable references (the inline operand of push and pop of a value).
constexpr uint32_t kVarIdMask = 0x0fffffffu;
constexpr uint32_t kVarClearFlag = 1u << 28;
constexpr uint32_t kVarTargetInline = 1u << 29;
constexpr uint32_t kVarInstanceTarget = 1u << 30;
constexpr uint32_t kVarWholeValue = 1u << 31;

// Enters a bytecode script in the same run (or runs a script without bytecode at once); the
// arguments are argc values at sp, argument 0 first. Returns the new stack pointer.
uint8_t* CallScript(int32_t scriptIndex, int32_t argc, uint8_t* sp, VMContext* context, QXObjectBase* locals,
                    void* argumentsObject);

// A new string of the game data's string table (null for an empty entry); inRange is false, and
// nothing is made, for an index past the table.
RefString* VM_GameString(uint32_t index, bool* inRange);
